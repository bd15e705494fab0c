// The appearance content of the main scene "Viewer": the background colour cycler on the camera,
// the background logo centred behind the depth planes, the watermark in a corner above them, and
// the appearance component linking the three. Scene data, called by the Viewer builder after
// BuildViewerScene and before the editor, whose settings panel uses the appearance component.
#pragma once

#include <string>

#include "app/viewer_scene.h"
#include "editor/background_changer.h"
#include "editor/display_options.h"
#include "editor/settings_values.h"
#include "engine/scene.h"

namespace strata::app {

// The cycle of background colours: slots 0 and 1 are the user's two colours, the rest the
// scene's own, dark enough for light pictures and text on top.
inline constexpr engine::Color kBackgroundCycle[] = {
    kViewerBackground, {0.04f, 0.10f, 0.14f, 1}, {0.12f, 0.05f, 0.10f, 1}, {0.05f, 0.09f, 0.07f, 1}};

inline constexpr const char* kWatermarkText = "Strata";

struct AppearanceScene {
  engine::GameObject* watermark = nullptr;
  engine::GameObject* logo = nullptr;
  editor::BackgroundChanger* background = nullptr;
  editor::DisplayOptions* display = nullptr;
};

// `logoFile`: the picture the logo shows (loaded when the logo first shows; a missing or broken
// file leaves it empty with a warning).
AppearanceScene BuildAppearance(engine::Scene& scene, const ViewerScene& viewer, std::string logoFile);

// The settings panel, under `sidePanel` (the editor object whose widget panel takes it; nullptr:
// at the scene's root, for whoever draws it). Built after BuildAppearance, so the appearance
// component starts before the panel does.
editor::SettingsValues* BuildSettingsPanel(engine::Scene& scene, engine::GameObject* sidePanel);

// The logo picture beside the program: "logo.png" in the data folder.
std::string DefaultLogoFile(const engine::Scene& scene);

// A picture loaded from a file into a texture of the scene's renderer, shown by the RawImage on
// the same object (enabled once the picture is in it) and released when the object goes.
class FilePicture : public engine::Component {
  STRATA_COMPONENT(FilePicture)
 public:
  std::string file;
  void Start() override;
  void OnDestroy() override;
  bool Loaded() const { return texture_ != 0; }

 private:
  std::uint32_t texture_ = 0;
};

}  // namespace strata::app
