// A "Viewer"-like scene with the real layer panels registered, a right pane to open them in, the
// recording renderer, and small helpers to open a panel on a layer and wait for its fill.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "editor/layer_panels.h"
#include "editor/layer_values.h"
#include "editor/widget_node.h"
#include "engine/layout.h"
#include "fixtures/layer_fixture.h"
#include "render/null_renderer.h"

namespace strata::testing {

class LayerPanelFixture : public LayerSceneFixture {
 protected:
  void SetUp() override {
    scene->Backends().Provide<render::Renderer>(&renderer);
    BuildScene();
    scene->FindWithTag("MainCanvas")->AddComponent<engine::Canvas>();
    editor::RegisterLayerPanels(Templates(), *manager);
    pane = scene->CreateObject("RightPane");
    pane->AddComponent<editor::WidgetNode>();
  }

  // A fresh copy of the layer type's panel template in the right pane, bound to `layer`.
  template <typename Panel>
  Panel* Open(layers::BaseLayer* layer, layers::LayerTypes type) {
    auto prefab = manager->GetSettingsPrefab(type);
    auto* panel = scene->Instantiate(*prefab.get(), pane)->template GetComponent<Panel>();
    panel->SetValues(layer);
    return panel;
  }
  // As Open, and the frames until the panel has filled and listens.
  template <typename Panel>
  Panel* OpenFilled(layers::BaseLayer* layer, layers::LayerTypes type) {
    auto* panel = Open<Panel>(layer, type);
    for (int i = 0; i < 5; ++i) StepSeconds(0.05);
    return panel;
  }

  // Every field of `component` as its table reads it, by name, but the clock of the running
  // item, which moves on with the frames.
  static std::map<std::string, engine::FieldValue> Snapshot(const engine::Component& component) {
    std::map<std::string, engine::FieldValue> out;
    for (const auto& f : component.Fields().Fields())
      if (f.get && f.name != "_timeSinceLastCycle") out[f.name] = f.get(component);
    return out;
  }

  // A small 24-bit BMP of one colour, written by hand (the still-image decoder reads it).
  static void WriteBmp(const std::filesystem::path& file, int w, int h, std::uint8_t r = 200, std::uint8_t g = 100,
                       std::uint8_t b = 50) {
    const int row = (w * 3 + 3) / 4 * 4;
    const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * h);
    std::string bytes(size, '\0');
    auto put = [&](size_t at, std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(w), 4);
    put(22, static_cast<std::uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, static_cast<std::uint32_t>(row * h), 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t at = 54 + static_cast<size_t>(y * row + x * 3);
        bytes[at] = static_cast<char>(b);
        bytes[at + 1] = static_cast<char>(g);
        bytes[at + 2] = static_cast<char>(r);
      }
    std::ofstream(file, std::ios::binary) << bytes;
  }

  render::NullRenderer renderer;
  engine::GameObject* pane = nullptr;
};

}  // namespace strata::testing
