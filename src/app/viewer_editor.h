// The editor's place in the main scene "Viewer": the host tagged "LayerManagerValues" with its
// add-layer group, save and load buttons, theme folder and theme list, the left and right panes
// and the notice; the row template and a panel template for each layer type that has none yet;
// and the side panel that draws it all beside the composition, hidden and shown by one button
// and the Tab key. Scene data. Main thread only.
#pragma once

#include <memory>

#include "app/program.h"
#include "app/viewer_scene.h"
#include "editor/layer_manager_values.h"
#include "engine/scene.h"
#include "ui/widget_tree.h"

namespace strata::app {

// Where the side panel and its show/hide button go in a window of `width` x `height` display
// units whose canvas scale is `scale` (1 at 1920 x 1080).
struct EditorLayout {
  ui::Rect panel;   // the side panel: the left edge, full height, 480 canvas units wide
  ui::Rect toggle;  // the show/hide button, beside the panel or, while it is hidden, in the corner
  float fontPixels = 24;
};
EditorLayout LayoutEditor(float width, float height, float scale, bool shown);

// Draws the editor: the side panel's widget tree and the show/hide button's, and keeps whether
// the side panel is shown. Hiding only stops the drawing: the host stays active, so its rebuilds
// and a panel's fill go on, and the bar matches the container when it is shown again.
class EditorView {
 public:
  static constexpr const char* kHideCaption = "\u25C0 Hide editor (Tab)";
  static constexpr const char* kShowCaption = "\u25B6 Editor (Tab)";

  explicit EditorView(engine::GameObject& host);
  bool Shown() const { return shown_; }
  void SetShown(bool shown);
  void Toggle() { SetShown(!shown_); }

  // Inside an ImGui frame: both trees at their places for the window.
  void Draw(const EditorLayout& layout);
  // After the frame: the queued clicks, which may destroy what was drawn.
  void DispatchQueued();

  ui::WidgetTree& PanelTree() { return panelTree_; }
  ui::WidgetTree& ToggleTree() { return toggleTree_; }
  ui::Button& ToggleButton() { return *toggleButton_; }

 private:
  ui::WidgetTree panelTree_{"Editor"};
  ui::WidgetTree toggleTree_{"EditorToggle"};
  std::shared_ptr<ui::Button> toggleButton_;
  bool shown_ = true;
};

struct ViewerEditor {
  engine::GameObject* host = nullptr;
  editor::LayerManagerValues* layerList = nullptr;
  engine::GameObject* leftPane = nullptr;
  engine::GameObject* rightPane = nullptr;
  engine::GameObject* notice = nullptr;
  // The place of the settings panel, last in the side panel.
  engine::GameObject* settingsSlot = nullptr;
  std::shared_ptr<EditorView> view;
};

ViewerEditor BuildViewerEditor(engine::Scene& scene, engine::Scene& templates, const ViewerScene& viewer);

// The frame hooks that draw the editor in `program`'s window and hide or show it on Tab.
SceneHooks EditorHooks(Program& program, engine::Scene& scene, const ViewerScene& viewer, const ViewerEditor& editor);

// Gives the viewer's recorder what the window shows (the drawn frame with the overlay on it),
// and keeps every frame drawn while it records, so a still picture still fills each slot.
void AddRecorderHooks(Program& program, const ViewerScene& viewer, SceneHooks& hooks);

}  // namespace strata::app
