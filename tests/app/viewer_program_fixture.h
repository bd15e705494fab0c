// The real program on the "Viewer" as main() builds it, driven frame by frame for end-to-end
// tests: a list of steps (each waits for its moment, then acts), and pointer states and queued
// input handed to the window one per frame, as Dear ImGui needs to see them.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/viewer_assembly.h"
#include "fixtures/scene_fixture.h"
#include "render/render_test_util.h"

namespace strata::app::test {

class ViewerProgramTest : public ::testing::Test {
 protected:
  struct Step {
    const char* name;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  struct PointerState {
    float x, y;
    bool down;
  };

  void SetUp() override {
    setenv("STRATA_PREFERENCES_FILE", (temp.path() / "config" / "preferences.json").c_str(), 1);
    setenv("STRATA_PERSISTENT_PATH", (temp.path() / "data").c_str(), 1);
    setenv("STRATA_CACHE_PATH", (temp.path() / "cache").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Options options;
    options.maxFrames = maxFrames;  // a bound, should a step never come
    options.maxSeconds = maxSeconds;
    program = Program::Create(options);
    ASSERT_TRUE(program);
    ASSERT_NE(program->ImGui(), nullptr);
  }
  void TearDown() override {
    if (program && program->ImGui()) program->ImGui()->ReleasePointerOverride();
    program.reset();
  }

  static bool Drawn(const ui::Widget& w) { return w.IsVisibleInHierarchy() && !w.LastRect().Empty(); }

  // A tap on `w`: pointer over it, pressed, released, one frame each; in its middle, or for a
  // switch near its left end, where the knob is drawn.
  void Tap(const ui::Widget& w, bool atLeft = false) {
    const auto r = w.LastRect();
    const float x = atLeft ? r.x + r.height / 2 : r.x + r.width / 2, y = r.y + r.height / 2;
    pointer.push_back({x, y, false});
    pointer.push_back({x, y, true});
    pointer.push_back({x, y, false});
  }
  // The frame on screen as test-output/app/<name>.png.
  void Shot(const std::string& name) {
    auto image = program->GetRenderer().ReadPixels();
    ASSERT_TRUE(image) << image.error();
    render::testing::SavePng(*image, name, "app");
    shots.push_back(name);
  }
  void PushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(program->Context().Window());
    SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
    SDL_PushEvent(&e);
  }
  // A key pressed in one frame and released in the next, as ImGui needs to see it.
  void QueueKey(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) inputs.push_back([key, type] { PushKeyEvent(key, type); });
  }
  static void PushKeyEvent(SDL_Keycode key, Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
  }

  // Runs the program on "Viewer" until the last step has acted (or the frame bound is reached).
  int Run(std::vector<Step> steps) {
    program->RegisterScene("Viewer", [this, steps](Program& p, engine::Scene& scene, engine::Scene& templates) {
      ViewerParts parts;
      auto hooks = BuildViewer(p, scene, templates, &parts);
      viewer = parts.viewer;
      appearance = parts.appearance;
      built = parts.editor;
      panel = parts.settings;
      if (drawEveryFrame) hooks.wantsFrame = [] { return true; };
      hooks.afterDraw = [this, steps, &p] {
        ++frames;
        EachFrame(p);
        // The pointer moves first: one state per frame, seen by ImGui from the next frame on.
        if (!pointer.empty()) {
          p.ImGui()->OverridePointer(pointer.front().x, pointer.front().y, pointer.front().down);
          pointer.erase(pointer.begin());
          return;
        }
        // Then queued input, one piece per frame (a key's press and release in one frame would
        // be lost to ImGui).
        if (!inputs.empty()) {
          auto input = std::move(inputs.front());
          inputs.erase(inputs.begin());
          input();
          return;
        }
        if (next >= steps.size()) return;
        if (!steps[next].ready()) return;
        reached.push_back(steps[next].name);
        steps[next].act();
        ++next;
        if (next == steps.size()) p.RequestQuit();
      };
      return hooks;
    });
    return program->Run("Viewer");
  }
  // Called after each frame, before the pointer, the input and the steps.
  virtual void EachFrame(Program&) {}

  strata::testing::TempDir temp;
  std::unique_ptr<Program> program;
  ViewerScene viewer;
  AppearanceScene appearance;
  ViewerEditor built;
  editor::SettingsValues* panel = nullptr;
  std::vector<PointerState> pointer;
  std::vector<std::function<void()>> inputs;
  long maxFrames = 3000;
  double maxSeconds = -1;
  // For steps that read pixels back: every frame is drawn, not only changed ones.
  bool drawEveryFrame = false;
  size_t next = 0;
  int frames = 0;
  std::vector<std::string> reached, shots;
};

}  // namespace strata::app::test
