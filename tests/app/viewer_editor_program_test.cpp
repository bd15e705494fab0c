// The editor as a person uses it in the real window: "Viewer" starts with the side panel beside
// the composition; the pointer (through ImGui's input) adds a media layer, whose row and panel
// appear; typing renames it; its row duplicates and deletes it; the button hides the editor and
// Tab shows it again. Then the demo layer set edited in its panels. Each stage is saved under
// test-output/app/editor_*.png.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/appearance_scene.h"
#include "app/program.h"
#include "app/viewer_assembly.h"
#include "app/viewer_editor.h"
#include "app/viewer_scene.h"
#include "audio/mixer.h"
#include "editor/add_layer_button.h"
#include "editor/binural_layer_values.h"
#include "editor/file_browser.h"
#include "editor/media_layer_values.h"
#include "editor/text_layer_values.h"
#include "editor/layer_info.h"
#include "editor/small_widgets.h"
#include "editor/widget_node.h"
#include "fixtures/scene_fixture.h"
#include "layers/binaural_layer.h"
#include "layers/media_layer.h"
#include "layers/text_layer.h"
#include "recording/video_recorder.h"
#include "render/render_test_util.h"
#include "app/viewer_program_fixture.h"
#include "tools/demo_theme.h"

namespace strata::app {
namespace {

namespace fs = std::filesystem;

class ViewerEditorProgramTest : public test::ViewerProgramTest {
 protected:
  ViewerEditorProgramTest() { drawEveryFrame = true; }  // the steps read pixels back

  std::vector<editor::LayerInfo*> Rows() const {
    std::vector<editor::LayerInfo*> out;
    for (auto& c : built.leftPane->Children())
      if (!c->BeingDestroyed()) out.push_back(c->GetComponent<editor::LayerInfo>());
    return out;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (auto* r : Rows()) out.push_back(r->Title().Text());
    return out;
  }
  editor::LayerValues* Panel() const { return built.layerList->OpenPanel(); }
  static void PushKey(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) PushKeyEvent(key, type);
  }
  void EachFrame(Program& p) override {
    if (p.CurrentScene()->GetInput().GetKeyDown(engine::Key::Up)) upReachedTheScene = true;
  }

  float fontPixels = 0;
  bool upReachedTheScene = false;
  ui::Rect panelRect;
};

TEST_F(ViewerEditorProgramTest, AddRenameDuplicateDeleteAndHideTheEditor) {
  editor::AddLayerButton* media = nullptr;
  std::vector<Step> steps = {
      {"editor shown",
       [&] { return frames >= 3 && Drawn(editor::WidgetNode::PanelOf(*built.host)); },
       [&] {
         Shot("editor_start");
         fontPixels = program->ImGui()->FontPixels();
         panelRect = built.view->PanelTree().Region();
         for (auto& c : built.host->GetComponentsInChildren<editor::AddLayerButton>(true))
           if (c->_ltype == layers::LayerTypes::Media) media = c;
         auto* add = built.host->GetComponentsInChildren<editor::MultiButton>(true).front();
         Tap(*add->mainButton.lock());
       }},
      {"add group open", [&] { return media && Drawn(media->GetButton()); }, [&] { Tap(media->GetButton()); }},
      {"row and panel",
       [&] { return Rows().size() == 1 && Panel() && Panel()->Listening() && Drawn(Panel()->NameInput()); },
       [&] {
         Shot("editor_media_added");
         Tap(Panel()->NameInput());
       }},
      // An arrow key while the field holds the keyboard is the field's, not the layer manager's.
      {"name field focused",
       [&] { return Panel()->NameInput().HasFocus() && program->ImGui()->WantsKeyboard(); },
       [&] {
         PushKey(SDLK_UP);
         PushText(" 2");
       }},
      {"renamed row",
       [&] { return Titles() == std::vector<std::string>{"New Layer 2"}; },
       [&] {
         Shot("editor_renamed");
         Tap(Rows()[0]->DuplicateButton());
       }},
      {"duplicated",
       [&] {
         return Titles() == std::vector<std::string>{"New Layer 2", "New Layer 2 (Copy)"} && Panel() &&
                Panel()->Listening() && Panel()->NameInput().Text() == "New Layer 2 (Copy)" &&
                Drawn(Rows()[1]->DeleteButton());
       },
       [&] {
         Shot("editor_duplicated");
         Tap(Rows()[1]->DeleteButton());
       }},
      {"deleted",
       [&] {
         return Titles() == std::vector<std::string>{"New Layer 2"} && !Panel() && built.notice->ActiveSelf() &&
                Drawn(built.view->ToggleButton());
       },
       [&] {
         Shot("editor_deleted");
         Tap(built.view->ToggleButton());
       }},
      {"hidden",
       // Once the click has let go of the keyboard: Tab is a shortcut only then.
       [&] {
         return !built.view->Shown() && !Drawn(editor::WidgetNode::PanelOf(*built.host)) &&
                !program->ImGui()->WantsKeyboard();
       },
       [&] {
         Shot("editor_hidden");
         PushKey(SDLK_TAB);
       }},
      {"shown by Tab",
       [&] { return built.view->Shown() && Drawn(editor::WidgetNode::PanelOf(*built.host)); },
       [&] { Shot("editor_shown_again"); }},
  };
  EXPECT_EQ(Run(steps), 0);
  EXPECT_EQ(reached.size(), steps.size()) << "stopped before: " << (reached.size() < steps.size() ? steps[reached.size()].name : "");
  // DejaVu Sans, at least 16 px in the 1280 x 720 window; the panel a quarter of the reference
  // width at the window's canvas scale (480 x 2/3).
  EXPECT_FALSE(upReachedTheScene);
  EXPECT_GE(fontPixels, 16);
  EXPECT_NEAR(panelRect.width, 320, 1);
  EXPECT_NEAR(panelRect.height, 720, 1);
  // The layers themselves: the copy is gone, the renamed layer stays switched off.
  ASSERT_EQ(viewer.layerContainer->ChildCount(), 1u);
  auto* layer = viewer.layerContainer->Child(0)->GetComponent<layers::BaseLayer>();
  EXPECT_EQ(layer->GetLayerName(), "New Layer 2");
  EXPECT_FALSE(layer->IsLayerEnabled());
}

TEST(EditorLayoutTest, PanelAndTextFollowTheWindowAndTheCanvasScale) {
  struct Case {
    float width, height, scale;
    bool shown;
    float panelWidth, fontPixels, toggleX;
  };
  const Case cases[] = {
      {1920, 1080, 1, true, 480, 24, 488},
      {1280, 720, 2.0f / 3, true, 320, 16, 320 + 8.0f * 2 / 3},
      {1280, 720, 2.0f / 3, false, 320, 16, 8.0f * 2 / 3},
      {3840, 2160, 2, true, 960, 48, 976},
      // A window narrower than the panel: the panel takes it all.
      {300, 1080, 0.72f, true, 300, 24 * 0.72f, 300 + 8 * 0.72f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (c.shown ? " shown" : " hidden"));
    auto l = LayoutEditor(c.width, c.height, c.scale, c.shown);
    EXPECT_FLOAT_EQ(l.panel.x, 0);
    EXPECT_FLOAT_EQ(l.panel.width, c.panelWidth);
    EXPECT_FLOAT_EQ(l.panel.height, c.height);
    EXPECT_FLOAT_EQ(l.fontPixels, c.fontPixels);
    EXPECT_FLOAT_EQ(l.toggle.x, c.toggleX);
    EXPECT_GT(l.toggle.width, 0);
  }
}

// The demo layer set as a new user finds it, edited in its panels with the pointer and the
// keyboard: the media layer's opacity range moves and the shown picture's opacity follows at
// once; a folder picked in the file browser and the layer moves on to its files; the text
// layer's colour chosen and the lines on screen take it; a base frequency typed into the
// binaural panel and the mixer's output carries the new beat.
class ViewerDemoProgramTest : public ViewerEditorProgramTest {
 protected:
  void SetUp() override {
    const fs::path root = temp.path() / "root";
    tools::DemoThemeOptions options;
    options.ffmpegProgram = "strata-test-no-such-program";  // no video: quicker, and not needed
    auto demo = tools::WriteDemoTheme(root, options);
    ASSERT_TRUE(demo.ok()) << demo.error();
    // The theme folder lies two levels above the data path.
    setenv("STRATA_DATA_PATH", (root / "bin" / "strata_data").c_str(), 1);
    pick = temp.path() / "pick";
    fs::create_directories(pick / "More");
    for (const char* name : {"tide_rings.png", "petals.png"})
      fs::copy_file(root / "Themes" / "Demo" / "Images" / name, pick / "More" / name);
    maxFrames = 200000;
    maxSeconds = 120;
    ViewerEditorProgramTest::SetUp();
  }
  void TearDown() override {
    ViewerEditorProgramTest::TearDown();
    unsetenv("STRATA_DATA_PATH");
  }

  editor::LayerInfo* Row(const std::string& name) const {
    for (auto* r : Rows())
      if (r && r->Layer() && r->Layer()->GetLayerName() == name) return r;
    return nullptr;
  }
  template <typename L>
  L* LayerNamed(const std::string& name) const {
    auto* row = Row(name);
    return row ? dynamic_cast<L*>(row->Layer()) : nullptr;
  }
  template <typename P>
  P* PanelAs() const {
    auto* panel = dynamic_cast<P*>(Panel());
    return panel && panel->Listening() ? panel : nullptr;
  }
  editor::FileBrowser* Browser() const {
    return dynamic_cast<editor::FileBrowser*>(viewer.manager->GetScene().Backends().Find<engine::FileDialog>());
  }
  // Strongly red pixels of the composition, right of the side panel.
  int RedPixels() {
    auto image = program->GetRenderer().ReadPixels();
    if (!image) return -1;
    int n = 0;
    for (int y = 0; y < image->height; ++y)
      for (int x = static_cast<int>(panelRect.x + panelRect.width) + 10; x < image->width; ++x) {
        const uint8_t* p = image->Pixel(x, y);
        if (p[0] > 200 && p[1] < 70 && p[2] < 70) ++n;
      }
    return n;
  }
  // Amplitude of the component at `hz` in one channel of interleaved stereo, by Goertzel.
  static double ToneAmplitude(const std::vector<float>& s, int channel, double hz, double rate) {
    const size_t count = s.size() / 2;
    const double w = 2 * std::numbers::pi * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
      const double s0 = s[2 * i + static_cast<size_t>(channel)] + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
    return 2 * std::sqrt(re * re + im * im) / static_cast<double>(count);
  }

  double Now() const { return viewer.manager->GetScene().FrameTimeSeconds(); }
  // The pointer over a point of `w` as it is drawn in the frame the state is set (a row's tool
  // tip takes a line of the list while shown, so the layout can move between frames).
  void PointAt(std::shared_ptr<const ui::Widget> w, float fx, float dx, bool down) {
    inputs.push_back([this, w, fx, dx, down] {
      const auto r = w->LastRect();
      program->ImGui()->OverridePointer(r.x + r.width * fx + dx, r.y + r.height / 2, down);
    });
  }
  void TapLive(const ui::Widget& w) {
    auto shared = std::static_pointer_cast<const ui::Widget>(w.shared_from_this());
    for (bool down : {false, true, false}) PointAt(shared, 0.5f, 0, down);
  }
  // A tap on a row or panel button, then the pointer away from the editor.
  void TapAndSettle(const ui::Widget& w) {
    TapLive(w);
    inputs.push_back([this] { program->ImGui()->OverridePointer(1200, 700, false); });
    settleAt = Now() + 1.0;
  }
  bool Settled() const { return Now() >= settleAt; }

  fs::path pick;
  double settleAt = 0;
};

TEST_F(ViewerDemoProgramTest, DemoLayersAreEditedInTheirPanels) {
  layers::MediaLayer* pictures = nullptr;
  layers::TextLayer* lines = nullptr;
  layers::BinauralLayer* beat = nullptr;
  float opacityBefore = -1;
  int redBefore = -1, redAfter = -1, waitUntil = 0;
  audio::OutputTap* tap = nullptr;
  std::vector<float> heard;
  const ui::Rgba red{0.95f, 0.1f, 0.1f, 1};
  std::vector<Step> steps = {
      {"demo loaded and playing",
       [&] {
         pictures = LayerNamed<layers::MediaLayer>("Pictures");
         lines = LayerNamed<layers::TextLayer>("Lines");
         beat = LayerNamed<layers::BinauralLayer>("Beat");
         const bool playing = pictures && lines && beat && pictures->IsLayerEnabled() && beat->IsLayerEnabled() &&
                              lines->IsLayerEnabled() && pictures->DisplayImage() && pictures->DisplayImage()->texture;
         // The load clears the right pane 0.2 s after the last layer is on: open panels after that.
         if (playing && settleAt == 0) settleAt = Now() + 1.0;
         return playing && Settled() && Drawn(Row("Pictures")->EditButton());
       },
       [&] {
         panelRect = built.view->PanelTree().Region();
         Shot("editor_demo");
         TapAndSettle(Row("Pictures")->EditButton());
       }},
      {"media panel",
       [&] {
         auto* panel = PanelAs<editor::MediaLayerValues>();
         return Settled() && panel && Drawn(*panel->RowWidget<ui::RangeSlider>("_minOpacity"));
       },
       [&] {
         Shot("editor_demo_media_panel");
         opacityBefore = pictures->DisplayImage()->color.a;
         // Press at the track's left end (the low handle is the nearer) and drag past its right
         // end: the low handle meets the high one at 0.9.
         auto* slider = PanelAs<editor::MediaLayerValues>()->RowWidget<ui::RangeSlider>("_minOpacity");
         auto shared = std::static_pointer_cast<const ui::Widget>(slider->shared_from_this());
         PointAt(shared, 0, 3, false);
         PointAt(shared, 0, 3, true);
         PointAt(shared, 0.5f, 0, true);
         PointAt(shared, 1, 40, true);
         PointAt(shared, 1, 40, false);
       }},
      {"opacity moved",
       [&] { return pictures->_minOpacity == pictures->_maxOpacity; },
       [&] {
         EXPECT_FLOAT_EQ(pictures->_minOpacity, 0.9f);
         // At once: the picture on show took a new opacity from the new range.
         EXPECT_FLOAT_EQ(pictures->DisplayImage()->color.a, 0.9f);
         EXPECT_NE(pictures->DisplayImage()->color.a, opacityBefore);
         Shot("editor_demo_opacity");
         viewer.manager->GetScene().GetPreferences().SetString("last_browser_path", pick.string());
         settleAt = Now() + 0.5;
       }},
      {"settled", [&] { return Settled(); }, [&] { TapLive(*PanelAs<editor::MediaLayerValues>()->PathField()); }},
      {"file browser open",
       [&] { return Browser() && Browser()->IsOpen() && Browser()->list->Count() == 1 && Drawn(*Browser()->submit); },
       [&] { QueueKey(SDLK_DOWN); }},
      {"folder selected", [&] { return Browser()->list->Selected() == 0; },
       [&] {
         Shot("editor_demo_file_browser");
         TapLive(*Browser()->submit);
       }},
      {"moved on to the folder's files",
       [&] {
         std::error_code ec;
         return !Browser()->IsOpen() && fs::equivalent(pictures->_mediaPath, pick / "More", ec) &&
                fs::equivalent(fs::path(pictures->CurrentImage()).parent_path(), pick / "More", ec);
       },
       [&] {
         EXPECT_EQ(pictures->FileList().size(), 2u);
         Shot("editor_demo_folder_picked");
         TapAndSettle(Row("Lines")->EditButton());
       }},
      {"text panel",
       [&] {
         auto* panel = PanelAs<editor::TextLayerValues>();
         return Settled() && panel && Drawn(panel->TextColorPicker());
       },
       [&] {
         redBefore = RedPixels();
         TapLive(PanelAs<editor::TextLayerValues>()->TextColorPicker());
         waitUntil = frames + 8;
       }},
      {"colour picker open",
       [&] { return frames >= waitUntil; },
       [&] {
         Shot("editor_demo_colour_picker");
         // The choice in the wheel, as the picker reports it.
         auto& picker = PanelAs<editor::TextLayerValues>()->TextColorPicker();
         built.view->PanelTree().Post(std::static_pointer_cast<ui::Widget>(picker.shared_from_this()),
                                      [red](ui::Widget& w) { static_cast<ui::ColorPicker&>(w).UserSetColor(red); });
         waitUntil = frames + 4;
       }},
      {"lines in the new colour",
       [&] { return frames >= waitUntil && lines->_textColor == engine::Color{red.r, red.g, red.b, 1}; },
       [&] {
         redAfter = RedPixels();
         Shot("editor_demo_text_colour");
         for (bool down : {false, true, false})  // a tap beside the picker closes it
           inputs.push_back([this, down] { program->ImGui()->OverridePointer(1200, 700, down); });
         TapAndSettle(Row("Beat")->EditButton());
       }},
      {"binaural panel",
       [&] {
         auto* panel = PanelAs<editor::BinuralLayerValues>();
         return Settled() && panel && Drawn(panel->BaseFrequencyInput());
       },
       [&] { TapLive(PanelAs<editor::BinuralLayerValues>()->BaseFrequencyInput()); }},
      {"base frequency field focused",
       [&] { return PanelAs<editor::BinuralLayerValues>()->BaseFrequencyInput().HasFocus(); },
       [&] {
         for (int i = 0; i < 3; ++i) QueueKey(SDLK_BACKSPACE);  // "200"
         inputs.push_back([this] { PushText("415"); });
       }},
      {"typed", [&] { return beat->baseFrequency == 415; },
       [&] {
         Shot("editor_demo_binaural");
         tap = &program->GetMixer().EnableOutputTap();
       }},
      {"a second of sound", [&] { return tap->Available() >= 48000; },
       [&] {
         heard.resize(48000 * 2);
         heard.resize(tap->Read(heard.data(), 48000) * 2);
         program->GetMixer().DisableOutputTap();
       }},
  };
  EXPECT_EQ(Run(steps), 0);
  ASSERT_EQ(reached.size(), steps.size()) << "stopped before: " << steps[reached.size()].name;
  EXPECT_GT(redAfter, redBefore + 100) << "before " << redBefore << ", after " << redAfter;
  // The beat: 415 Hz on the left, 423 Hz on the right, well above what lies between.
  ASSERT_EQ(heard.size(), 48000u * 2);
  const double left = ToneAmplitude(heard, 0, 415, 48000), right = ToneAmplitude(heard, 1, 423, 48000);
  const double between = std::max(ToneAmplitude(heard, 0, 405, 48000), ToneAmplitude(heard, 1, 431, 48000));
  EXPECT_GT(left, 0.01);
  EXPECT_GT(right, 0.01);
  EXPECT_GT(std::min(left, right), 5 * between) << left << " " << right << " " << between;
}

// A still viewer is drawn once and then left on screen; while the recorder runs every frame is
// drawn again, so each slot of the recording gets a picture of its own.
TEST_F(ViewerEditorProgramTest, AStillViewerIsNotRedrawnExceptWhileRecording) {
  std::filesystem::create_directories(temp.path() / "no-theme");
  program->Prefs().SetString("theme_folder", (temp.path() / "no-theme").string());  // no demo
  struct Counts {
    int frames = 0, drawn = 0;
  } still, recorded;
  int frame = 0;
  recording::VideoRecorder::Stats stats;
  program->RegisterScene("Viewer", [&](Program& p, engine::Scene& scene, engine::Scene& templates) {
    ViewerParts parts;
    auto hooks = BuildViewer(p, scene, templates, &parts);
    viewer = parts.viewer;
    built = parts.editor;
    auto capture = hooks.afterDraw;
    hooks.afterDraw = [&, capture] {
      capture();
      auto* recorder = viewer.videoRecorder;
      ++frame;
      Counts& counts = recorder->IsRecording() ? recorded : still;
      if (frame > 30) {  // after the start-up fades
        ++counts.frames;
        counts.drawn += p.FrameDrawn() ? 1 : 0;
      }
      if (frame == 90) recorder->StartRecording(temp.path() / "still.mp4");
      if (frame == 150) {
        stats = recorder->GetStats();
        recorder->StopRecording();
        p.RequestQuit();
      }
    };
    return hooks;
  });
  EXPECT_EQ(program->Run("Viewer"), 0);
  EXPECT_GT(still.frames, 50);
  EXPECT_LT(still.drawn, still.frames / 4) << still.drawn << " of " << still.frames << " still frames drawn";
  ASSERT_GT(recorded.frames, 50);
  EXPECT_EQ(recorded.drawn, recorded.frames);
  EXPECT_GT(stats.slots, 0);
  EXPECT_GT(stats.captured, stats.slots / 2) << stats.captured << " of " << stats.slots;
}

}  // namespace
}  // namespace strata::app
