#include "app/viewer_editor.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "editor/add_layer_button.h"
#include "editor/dynamic_dropdown.h"
#include "editor/folder_input_field.h"
#include "editor/layer_info.h"
#include "editor/panel_template.h"
#include "editor/small_widgets.h"
#include "editor/widget_node.h"
#include "engine/button.h"
#include "engine/input.h"
#include "engine/layout.h"
#include "recording/video_recorder.h"
#include "settings/save_load_button.h"

namespace strata::app {

using engine::GameObject;
using engine::Ref;
using layers::LayerTypes;

namespace {

// Canvas units of the side panel's width: a quarter of the 1920-wide reference.
constexpr float kPanelWidth = 480;
// The editor's text at the reference size; 16 px at 1280 x 720.
constexpr float kFontPixels = 24;
constexpr float kMargin = 8;

GameObject* Node(engine::Scene& scene, const char* name, GameObject* parent, bool sameLine = false) {
  auto* obj = scene.CreateObject(name, parent);
  auto* node = obj->AddComponent<editor::WidgetNode>();
  node->sameLine = sameLine;
  return obj;
}

GameObject* FileButton(engine::Scene& scene, GameObject* parent, const char* caption, bool save) {
  auto* obj = Node(scene, caption, parent, /*sameLine=*/true);
  obj->AddComponent<engine::Button>()->label = caption;
  obj->AddComponent<settings::SaveLoadButton>()->_isSave = save;
  obj->AddComponent<editor::ButtonWidget>();
  return obj;
}

}  // namespace

EditorLayout LayoutEditor(float width, float height, float scale, bool shown) {
  EditorLayout l;
  l.fontPixels = std::max(8.0f, kFontPixels * scale);
  const float panelWidth = std::min(width, kPanelWidth * scale);
  l.panel = {0, 0, panelWidth, height};
  const float margin = kMargin * scale;
  // Room for the longer caption and the window's padding around it (the spacing scales with
  // the font).
  const ui::Rect button{0, 0, l.fontPixels * 12, l.fontPixels * 2.9f};
  l.toggle = {(shown ? panelWidth : 0) + margin, margin, button.width, button.height};
  return l;
}

EditorView::EditorView(engine::GameObject& host) {
  panelTree_.Root().AddChild(editor::WidgetNode::PanelOf(host).shared_from_this());
  toggleButton_ = toggleTree_.Root().Make<ui::Button>(kHideCaption);
  toggleButton_->OnClick.Subscribe([this] { Toggle(); });
}

void EditorView::SetShown(bool shown) {
  shown_ = shown;
  // Hidden widgets are no hit for the pointer tests (the add group, the tips), though the
  // rectangles of their last frame stay.
  panelTree_.Root().SetVisible(shown);
  toggleButton_->SetLabel(shown ? kHideCaption : kShowCaption);
}

void EditorView::Draw(const EditorLayout& layout) {
  if (shown_) panelTree_.Draw(layout.panel);
  toggleTree_.Draw(layout.toggle);
}

void EditorView::DispatchQueued() {
  panelTree_.DispatchQueued();
  toggleTree_.DispatchQueued();
}

ViewerEditor BuildViewerEditor(engine::Scene& scene, engine::Scene& templates, const ViewerScene& viewer) {
  ViewerEditor e;
  auto* manager = viewer.layerManager;

  // Templates: one row, and the base panel for every layer type no panel kind has claimed.
  auto* row = templates.CreateObject("LayerRow");
  row->AddComponent<editor::WidgetNode>();
  row->AddComponent<editor::LayerInfo>();
  for (auto type : {LayerTypes::Media, LayerTypes::Audio, LayerTypes::Binaural, LayerTypes::Texts,
                    LayerTypes::Spirals, LayerTypes::Metronome})
    if (!manager->GetSettingsPrefab(type)) editor::RegisterPanelTemplate<editor::LayerValues>(templates, *manager, type);

  e.host = scene.CreateObject("LayerEditor");
  e.host->SetTag(editor::LayerManagerValues::kTag);
  e.host->AddComponent<editor::WidgetNode>();
  e.layerList = e.host->AddComponent<editor::LayerManagerValues>();

  // The tool line: the add-layer group, then saving and loading the layer set.
  auto* tools = Node(scene, "Tools", e.host);
  auto* add = Node(scene, "AddLayer", tools);
  auto mainButton = editor::WidgetNode::PanelOf(*add).Make<ui::Button>("+ Add layer");
  auto* group = Node(scene, "AddLayerGroup", add);
  struct Kind {
    LayerTypes type;
    const char* caption;
  };
  // Audio and Spirals make media layers that open their own panels.
  const Kind kinds[] = {{LayerTypes::Media, "Media"},         {LayerTypes::Texts, "Texts"},
                        {LayerTypes::Binaural, "Binaural"},   {LayerTypes::Metronome, "Metronome"},
                        {LayerTypes::Audio, "Audio"},         {LayerTypes::Spirals, "Spirals"}};
  for (size_t i = 0; i < std::size(kinds); ++i) {
    auto* obj = Node(scene, kinds[i].caption, group, /*sameLine=*/i % 3 != 0);
    auto* button = obj->AddComponent<editor::AddLayerButton>();
    button->_ltype = kinds[i].type;
    button->caption = kinds[i].caption;
  }
  auto* multi = add->AddComponent<editor::MultiButton>();
  multi->mainButton = mainButton;
  multi->buttonGroup = editor::WidgetNode::PanelOf(*group).shared_from_this();
  FileButton(scene, tools, "Save", true);
  FileButton(scene, tools, "Load", false);

  // The theme folder (a pick also sets the settings manager's) and the themes found in it.
  auto* themes = Node(scene, "Themes", e.host);
  auto& themePanel = editor::WidgetNode::PanelOf(*themes);
  auto folderInput = themePanel.Make<ui::InputField>("Theme folder");
  auto* folder = themes->AddComponent<editor::FolderInputField>();
  folder->_textField = folderInput;
  folder->_updateThemeFolder = true;
  folder->_pickMode = engine::PickMode::Folders;
  auto themeList = themePanel.Make<ui::Dropdown>("Theme");
  auto* dropdown = themes->AddComponent<editor::DynamicDropdown>();
  dropdown->_dropdownType = editor::DropdownTypes::ThemeList;
  dropdown->_dropdown = themeList;

  auto* heading = Node(scene, "LayersHeading", e.host);
  editor::WidgetNode::PanelOf(*heading).Make<ui::Label>("Layers");
  e.leftPane = Node(scene, "LeftPane", e.host);
  e.rightPane = Node(scene, "RightPane", e.host);
  e.notice = Node(scene, "NoLayerOpen", e.host);
  auto notice = editor::WidgetNode::PanelOf(*e.notice).Make<ui::Label>(
      "No layer is open. Press \u270E on a layer to change its settings, or add a layer.");
  notice->SetWrap(true);
  e.settingsSlot = Node(scene, "SettingsSlot", e.host);

  auto* lmv = e.layerList;
  lmv->_layerInfoPrefab = Ref<GameObject>(row);
  lmv->_leftPane = Ref<GameObject>(e.leftPane);
  lmv->_rightPane = Ref<GameObject>(e.rightPane);
  lmv->_noLayerOpenMessage = Ref<GameObject>(e.notice);

  e.view = std::make_shared<EditorView>(*e.host);
  return e;
}

SceneHooks EditorHooks(Program& program, engine::Scene& scene, const ViewerScene& viewer, const ViewerEditor& editor) {
  auto view = editor.view;
  engine::Ref<engine::Canvas> canvas(viewer.canvas ? viewer.canvas->GetComponent<engine::Canvas>() : nullptr);
  auto layout = [&program, view, canvas] {
    int w = 0, h = 0;
    SDL_GetWindowSize(program.Context().Window(), &w, &h);
    const float scale = canvas ? canvas->ScaleFactor(w, h) : engine::Canvas().ScaleFactor(w, h);
    return LayoutEditor(static_cast<float>(w), static_cast<float>(h), scale, view->Shown());
  };
  // The first frame already in the editor's font.
  if (auto* imgui = program.ImGui()) imgui->SetFontPixels(layout().fontPixels);

  SceneHooks hooks;
  engine::Scene* s = &scene;
  hooks.drawUi = [view, layout, s] {
    // Tab reaches the scene's input only while ImGui does not want the keyboard.
    if (s->GetInput().GetKeyDown(engine::Key::Tab)) view->Toggle();
    view->Draw(layout());
  };
  hooks.afterUi = [view, layout, &program] {
    view->DispatchQueued();
    // Outside the frame: a new window size gives the next frame its font.
    if (auto* imgui = program.ImGui()) imgui->SetFontPixels(layout().fontPixels);
  };
  return hooks;
}

void AddRecorderHooks(Program& program, const ViewerScene& viewer, SceneHooks& hooks) {
  engine::Ref<recording::VideoRecorder> recorder(viewer.videoRecorder);
  hooks.wantsFrame = [recorder] {
    auto* r = recorder.get();
    return r && r->IsRecording();
  };
  hooks.afterDraw = [&program, recorder] {
    auto* r = recorder.get();
    if (!r || !program.FrameDrawn()) return;
    const auto size = program.Context().DrawableSize();
    r->CaptureFrame(size.width, size.height);
  };
}

}  // namespace strata::app
