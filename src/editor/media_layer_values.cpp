/*
 * Lists the media layer's settings as panel rows, each naming the field or pair of fields it edits
 * and, where a change must act at once, the MediaLayer call that follows it. BuildControls then
 * adds the path selector and the amount texts to widgets it finds by those same field names, so a
 * renamed field has to change in both places. UpdateFields lets the base class fill the panel only
 * while a MediaLayer stands behind it.
 */
#include "editor/media_layer_values.h"

#include <filesystem>

#include "base/log.h"
#include "editor/folder_input_field.h"
#include "editor/layer_panels.h"

namespace strata::editor {

namespace fs = std::filesystem;
using layers::MediaLayer;

namespace {

constexpr float kMaxShownDisplayTime = 120;

}  // namespace

// With /pics/a.png on disk the result is /pics. A folder named /pics/v1.2 has an extension too but
// is no regular file, so it stays as typed, as does a file without an extension.
std::string MediaLayerValues::MediaFolderFor(const std::string& text) {
  if (text.empty()) return text;
  const fs::path path(text);
  std::error_code ec;
  // The error_code overload answers false for a path that cannot be queried, where the plain one
  // would throw on odd typed text.
  if (path.has_extension() && fs::is_regular_file(path, ec)) return path.parent_path().string();
  return text;
}

std::vector<PanelRow> MediaLayerValues::Rows() const {
  return KeptInDeclaredRanges({
      PanelRow::Choice("_depthPos", "Depth", OnLayer<MediaLayer>([](MediaLayer& l) { l.UpdateDepth(l._depthPos); })),
      PanelRow::Text("_mediaPath", "Media folder", OnLayer<MediaLayer>([](MediaLayer& l) {
                       // Written back before loading, so the field already holds the folder when
                       // LoadImages runs.
                       l._mediaPath = MediaFolderFor(l._mediaPath);
                       l.LoadImages();
                       // A layer that is switched off loads its images but does not start playing.
                       if (l.IsLayerEnabled()) l.PlayNext();
                     })),
      PanelRow::Choice("_resizeType", "Resize", Then(&MediaLayer::UpdateImageSize)),
      PanelRow::Range("_minOpacity", "_maxOpacity", "Opacity",
                      OnLayer<MediaLayer>([](MediaLayer& l) { l.UpdateOpacity(); })),
      // Over the declared 0 to 3600 s a handle could not tell 5 s from 10 s; two minutes keeps
      // the usual times a few pixels apart.
      PanelRow::Range("_imageDisplayMinLength", "_imageDisplayMaxLength", "Display time").Shown(0, kMaxShownDisplayTime),
      // Replays under the new timing and moves on, switched on or not.
      PanelRow::Choice("_videoPlayType", "Play type", OnLayer<MediaLayer>([](MediaLayer& l) {
                         l.SetVideoPlayType(l._videoPlayType);
                         l.PlayNext();
                       })),
      PanelRow::OnOff("_playAudio", "Sound"),
      PanelRow::Range("_minVolume", "_maxVolume", "Volume"),
      PanelRow::OnOff("_useSpiralEffect", "Spiral effect", Then(&MediaLayer::UpdateImageSize)),
      PanelRow::Slider("_spiralStrength", "Spiral strength", Then(&MediaLayer::UpdateSpiralParameters)),
      PanelRow::Slider("_spiralTightness", "Spiral tightness", Then(&MediaLayer::UpdateSpiralParameters)),
      PanelRow::Slider("_spiralTimeScale", "Spiral time scale", Then(&MediaLayer::UpdateSpiralParameters)),
  });
}

void MediaLayerValues::BuildControls() {
  auto* selector = Object().AddComponent<FolderInputField>();
  selector->_pickMode = engine::PickMode::FilesAndFolders;
  selector->_textField = RowWidgetPtr<ui::InputField>("_mediaPath");
  _mediaPathSelector = engine::Ref<FolderInputField>(selector);
  ShowAmounts(*this, "_minOpacity", AmountUnit::Percent);
  ShowAmounts(*this, "_imageDisplayMinLength", AmountUnit::Seconds);
  ShowAmounts(*this, "_minVolume", AmountUnit::Percent);
}

bool MediaLayerValues::UpdateFields() {
  base::LogInfo("Updating Fields...");
  if (!LayerAs<MediaLayer>()) return false;
  return LayerValues::UpdateFields();
}

void MediaLayerValues::CreateEventHandlers() {
  base::LogInfo("Creating Event Handlers");
  LayerValues::CreateEventHandlers();
}

}  // namespace strata::editor
