#include "app/viewer_scene.h"

#include <filesystem>

#include "app/scene_parts.h"
#include "base/log.h"
#include "editor/layer_panels.h"
#include "engine/layout.h"
#include "engine/paths.h"
#include "layers/binaural_layer.h"
#include "layers/media_layer.h"
#include "layers/metronome_layer.h"
#include "layers/text_layer.h"
#include "playback/audio_source.h"
#include "playback/video_player.h"
#include "video/audio_file_decoder.h"

namespace strata::app {

using engine::GameObject;
using engine::Ref;

namespace {

// A holder of one click file for the metronome template, in the template store. A file that is
// missing or unreadable leaves the holder empty: the File click type then falls back to Sine.
layers::SoundClipHolder* ClickHolder(engine::Scene& scene, engine::Scene& templates, const char* name,
                                     const char* file) {
  auto* holder = templates.CreateObject(name)->AddComponent<layers::SoundClipHolder>();
  const auto path = std::filesystem::path(scene.Paths().dataPath) / file;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    base::LogWarning("Metronome click file not found: " + path.string());
    return holder;
  }
  auto decoded = video::DecodeAudioFile(path);
  if (!decoded) {
    base::LogWarning("Metronome click file not read: " + path.string() + ": " + decoded.error());
    return holder;
  }
  holder->clip = playback::AudioClip::FromPcm(scene.Backends().Find<audio::Mixer>(), std::move(decoded->interleaved),
                                              decoded->channels, decoded->sampleRate);
  return holder;
}

}  // namespace

GameObject* BuildTextObjectTemplate(engine::Scene& templates) {
  // Centred anchors and pivot: the text layer places a text object by its centre.
  auto* obj = templates.CreateObject("TextObject");
  obj->AddComponent<engine::RectTransform>()->sizeDelta = {400, 100};
  auto* label = obj->AddComponent<engine::TextLabel>();
  label->fontSize = kTextObjectFontSize;
  label->color = kTextLayerColor;
  label->outlineColor = kTextLayerOutline;
  label->outlineMeasure = engine::OutlineMeasure::FontSize;
  label->alignment = engine::TextAlignment::Center;
  return obj;
}

ViewerScene BuildViewerScene(engine::Scene& scene, engine::Scene& templates) {
  ViewerScene v;
  auto [camera, canvas] = BuildCameraAndCanvas(scene, kViewerBackground);
  v.camera = camera;
  v.canvas = canvas;
  // Depth planes are stacked children of the canvas: the first child (Bottom) is drawn first.
  const char* planeNames[] = {"Bottom", "LowerMiddle", "Middle", "UpperMiddle", "Top"};
  GameObject* planes[5];
  for (int i = 0; i < 5; ++i) planes[i] = StretchedChild(scene, planeNames[i], v.canvas);
  v.uiLayer = StretchedChild(scene, "UILayer", v.canvas);
  v.uiLayer->SetTag("UILayer");

  v.layerContainer = scene.CreateObject("LayerContainer");
  v.layerContainer->SetTag("LayerContainer");

  // The settings manager wakes first and restores volume, mute and theme folder before any
  // other component of the scene starts.
  v.manager = scene.CreateObject("Manager");
  v.manager->SetTag("Manager");
  v.settings = v.manager->AddComponent<settings::SettingsManager>();
  for (int i = 0; i < 5; ++i) v.settings->_layerPosiitons[static_cast<size_t>(i)] = Ref<GameObject>(planes[i]);
  v.layerManager = v.manager->AddComponent<layers::LayerManager>();
  v.layerManager->_layerContainer = Ref<GameObject>(v.layerContainer);
  // Layer templates: copied under the layer container by the add buttons and the loads.
  auto* media = templates.CreateObject("MediaLayer");
  media->AddComponent<layers::MediaLayer>();
  media->AddComponent<playback::VideoPlayer>();
  media->AddComponent<playback::AudioSource>();
  v.layerManager->_mediaLayerPrefab = Ref<GameObject>(media);
  auto* text = templates.CreateObject("TextLayer");
  // Light lines on a dark outline read over any picture; the layer itself starts transparent.
  auto* textLayer = text->AddComponent<layers::TextLayer>();
  textLayer->_textObjectPrefab = Ref<GameObject>(BuildTextObjectTemplate(templates));
  textLayer->_textColor = kTextLayerColor;
  textLayer->_outlineColor = kTextLayerOutline;
  v.layerManager->_textLayerPrefab = Ref<GameObject>(text);
  auto* binaural = templates.CreateObject("BinauralLayer");
  binaural->AddComponent<layers::BinauralLayer>();
  binaural->AddComponent<playback::AudioSource>();
  v.layerManager->_binuralLayerPrefab = Ref<GameObject>(binaural);
  auto* metronome = templates.CreateObject("MetronomeLayer");
  auto* metronomeLayer = metronome->AddComponent<layers::MetronomeLayer>();
  metronome->AddComponent<playback::AudioSource>();
  metronomeLayer->_regularClickFile =
      engine::Ref<layers::SoundClipHolder>(ClickHolder(scene, templates, "RegularClick", kRegularClickFile));
  metronomeLayer->_accentClickFile =
      engine::Ref<layers::SoundClipHolder>(ClickHolder(scene, templates, "AccentClick", kAccentClickFile));
  v.layerManager->_metronomeLayerPrefab = Ref<GameObject>(metronome);
  // The settings panel of each layer type, which the layer list opens in its right pane.
  editor::RegisterLayerPanels(templates, *v.layerManager);

  auto* recorder = scene.CreateObject("ScreenRecorder");
  v.videoRecorder = recorder->AddComponent<recording::VideoRecorder>();
  v.screenRecorder = recorder->AddComponent<recording::ScreenRecorder>();
  v.screenRecorder->_messageParent = Ref<GameObject>(v.uiLayer);
  v.screenRecorder->LinkRecorder(Ref<recording::VideoRecorder>(v.videoRecorder));
  return v;
}

}  // namespace strata::app
