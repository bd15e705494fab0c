// Assembly of the main scene "Viewer" in code: the camera, the canvas with its five depth planes
// and the UI layer, the layer container, the "Manager" object with the settings manager and
// the layer manager, linked to the templates in the template store, and the screen recorder
// with its video recorder. This is the scene data.
#pragma once

#include "engine/scene.h"
#include "layers/layer_manager.h"
#include "recording/screen_recorder.h"
#include "recording/video_recorder.h"
#include "settings/settings_manager.h"

namespace strata::app {

struct ViewerScene {
  engine::GameObject* camera = nullptr;
  engine::GameObject* canvas = nullptr;
  engine::GameObject* uiLayer = nullptr;
  engine::GameObject* layerContainer = nullptr;
  engine::GameObject* manager = nullptr;
  settings::SettingsManager* settings = nullptr;
  layers::LayerManager* layerManager = nullptr;
  recording::ScreenRecorder* screenRecorder = nullptr;
  recording::VideoRecorder* videoRecorder = nullptr;  // the frame loop hands it each frame
};

// The scene's own background before any colour cycling.
inline constexpr engine::Color kViewerBackground{0.07f, 0.05f, 0.12f, 1};

// What a text layer made in the program starts with: light text on a dark outline, readable over
// the dark background and over pictures.
inline constexpr engine::Color kTextLayerColor{1, 1, 1, 1};
inline constexpr engine::Color kTextLayerOutline{0.05f, 0.04f, 0.09f, 1};
inline constexpr float kTextObjectFontSize = 48;

// The metronome's click files, below the data path (made by the build's strata_make_clicks).
inline constexpr const char* kRegularClickFile = "Sounds/MetronomeClick.wav";
inline constexpr const char* kAccentClickFile = "Sounds/MetronomeAccent.wav";

// The text layer's text-object template, made in `templates`: a centred rectangle with a label in
// the program's font at kTextObjectFontSize.
engine::GameObject* BuildTextObjectTemplate(engine::Scene& templates);

// Builds the objects into `scene`; `templates` is the store the template links point into.
ViewerScene BuildViewerScene(engine::Scene& scene, engine::Scene& templates);

}  // namespace strata::app
