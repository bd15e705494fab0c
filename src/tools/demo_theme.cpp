// The demo theme: what is drawn into each file and which layers the demo layer set holds.
#include "tools/demo_theme.h"

#include <array>
#include <cmath>
#include <fmt/format.h>

#include "base/log.h"
#include "engine/scene.h"
#include "layers/binaural_layer.h"
#include "layers/media_layer.h"
#include "layers/text_layer.h"
#include "playback/audio_source.h"
#include "playback/video_player.h"
#include "settings/layer_set_file.h"
#include "tools/demo_media.h"

namespace strata::tools {

namespace fs = std::filesystem;
using demo::Canvas;
using demo::Rgb;

namespace {

// The painters below use absolute pixel positions, such as the centre (640, 360), so a change of
// size here also needs new coordinates in them.
constexpr int kPictureWidth = 1280;
constexpr int kPictureHeight = 720;
// One full turn in radians, for stepping angles by i / count.
constexpr float kTau = 6.28318530718f;

// Pictures -------------------------------------------------------------------------------------

Canvas DawnPicture() {
  Canvas c(kPictureWidth, kPictureHeight);
  demo::FillVerticalGradient(c, {0.99f, 0.80f, 0.62f}, {0.42f, 0.36f, 0.62f});
  demo::DrawSoftDisc(c, 900, 300, 120, 60, {1.0f, 0.95f, 0.80f}, 0.85f);
  // Centres run x = 150, 390, 630, 870, 1110 while y alternates between 620 and 595. The radius of
  // 160 exceeds half the 240 spacing, so neighbours overlap into one uneven ridge along the
  // bottom.
  for (int i = 0; i < 5; ++i)
    demo::DrawSoftDisc(c, 150.0f + 240.0f * static_cast<float>(i), 620.0f - 25.0f * static_cast<float>(i % 2), 160, 90,
                       {0.30f, 0.27f, 0.50f}, 0.55f);
  // Grain goes on last so that it covers the discs as well as the gradient. The seed is fixed, and
  // different for each picture that has grain.
  demo::AddGrain(c, 101, 0.012f);
  return c;
}

Canvas TidePicture() {
  Canvas c(kPictureWidth, kPictureHeight);
  demo::FillDiagonalGradient(c, {0.16f, 0.62f, 0.60f}, {0.07f, 0.14f, 0.33f});
  // Radii grow 90, 175, 260, 345 while alpha falls 0.5, 0.4, 0.3, 0.2, so the rings fade outwards.
  // The largest radius stays below 360, half the canvas height.
  for (int i = 0; i < 4; ++i)
    demo::DrawSoftRing(c, 640, 360, 90.0f + 85.0f * static_cast<float>(i), 16, {0.85f, 0.97f, 0.95f},
                       0.5f - 0.1f * static_cast<float>(i));
  demo::DrawSoftDisc(c, 640, 360, 50, 25, {0.95f, 0.98f, 0.90f}, 0.8f);
  demo::AddGrain(c, 202, 0.012f);
  return c;
}

// Shapes on a transparent ground, so the layers below show through around them.
Canvas PetalsPicture() {
  Canvas c(kPictureWidth, kPictureHeight);
  const Rgb colours[] = {{0.98f, 0.55f, 0.45f}, {0.95f, 0.78f, 0.40f}, {0.55f, 0.80f, 0.65f}, {0.55f, 0.65f, 0.95f}};
  for (int i = 0; i < 8; ++i) {
    // Eight steps of 45 degrees; i = 2 puts the centre at (640, 550), below the middle because y
    // grows downwards. Neighbouring centres are about 145 apart, less than two radii of 95, so the
    // petals overlap. With colours taken by i % 4, opposite petals match.
    float angle = kTau * static_cast<float>(i) / 8.0f;
    demo::DrawSoftDisc(c, 640 + 190 * std::cos(angle), 360 + 190 * std::sin(angle), 95, 30, colours[i % 4], 0.7f);
  }
  demo::DrawSoftDisc(c, 640, 360, 80, 20, {1.0f, 0.97f, 0.88f}, 0.9f);
  return c;
}

Canvas HazePicture() {
  Canvas c(kPictureWidth, kPictureHeight);
  // This picture is saved as JPEG, which has no alpha channel, so its ground is painted over the
  // whole canvas.
  demo::FillRadialGradient(c, 420, 260, {0.96f, 0.90f, 0.78f}, {0.36f, 0.20f, 0.30f});
  demo::DrawSoftDisc(c, 980, 520, 200, 140, {0.85f, 0.45f, 0.40f}, 0.45f);
  demo::AddGrain(c, 303, 0.02f);
  return c;
}

// A glowing dot circling over a dusk gradient.
std::vector<Canvas> OrbitFrames() {
  constexpr int kW = 480, kH = 270, kFrames = 12;
  Canvas ground(kW, kH);
  demo::FillVerticalGradient(ground, {0.12f, 0.15f, 0.35f}, {0.45f, 0.25f, 0.45f});
  demo::DrawSoftRing(ground, 240, 135, 80, 3, {0.8f, 0.8f, 1.0f}, 0.35f);
  std::vector<Canvas> frames;
  for (int i = 0; i < kFrames; ++i) {
    // The ground is drawn once and copied, so only the dot differs from frame to frame.
    Canvas f = ground;
    // Dividing by kFrames, not kFrames - 1, ends the list at 330 degrees. The jump back to frame 0
    // is then one more 30 degree step, with no repeated frame at the loop.
    float angle = kTau * static_cast<float>(i) / kFrames;
    float x = 240 + 80 * std::cos(angle), y = 135 + 80 * std::sin(angle);
    // The wide, faint halo comes first; drawn after the opaque core it would tint it.
    demo::DrawSoftDisc(f, x, y, 26, 18, {1.0f, 0.85f, 0.55f}, 0.5f);
    demo::DrawSoftDisc(f, x, y, 14, 4, {1.0f, 0.95f, 0.85f}, 1.0f);
    frames.push_back(std::move(f));
  }
  return frames;
}

// A disc that swells and fades, on a transparent ground.
std::vector<Canvas> PulseFrames() {
  constexpr int kW = 640, kH = 360, kFrames = 6;
  std::vector<Canvas> frames;
  for (int i = 0; i < kFrames; ++i) {
    Canvas f(kW, kH);
    // Maps the sine from -1..1 to 0..1. The six frames give about 0.5, 0.93, 0.93, 0.5, 0.07,
    // 0.07, so the ring's radius moves between about 113 and 147 and the disc's alpha between
    // about 0.53 and 0.87.
    float phase = std::sin(kTau * static_cast<float>(i) / kFrames) * 0.5f + 0.5f;
    demo::DrawSoftRing(f, 320, 180, 110 + 40 * phase, 20, {0.60f, 0.85f, 1.0f}, 0.6f);
    demo::DrawSoftDisc(f, 320, 180, 60 + 30 * phase, 30, {0.95f, 0.75f, 0.95f}, 0.5f + 0.4f * phase);
    frames.push_back(std::move(f));
  }
  return frames;
}

// One string feeds both the Lines layer and calm_lines.txt, so the two cannot drift apart.
constexpr char kLines[] =
    "Breathe in slowly\n"
    "Let the colours drift\n"
    "Every layer keeps its own time\n"
    "Soft light, low sound\n"
    "Nothing to hurry\n"
    "Watch the shapes return\n";

// Layers -----------------------------------------------------------------------------------------

struct LayerPlan {
  // Used both as the scene object's name and as the layer name.
  const char* name;
  const char* subFolder;  // below the theme folder "Demo"
  layers::DepthPosition depth;
  layers::ResizeType resize;
  float minOpacity, maxOpacity;
  float minShow, maxShow;  // seconds
  layers::VideoPlayType playType;
  float minVolume, maxVolume;
  layers::MediaType mediaType;
  // Turns the spiral effect on, with a strength and time scale that WriteDemoLayerSet sets for
  // such rows.
  bool spiral;
};

using layers::DepthPosition;
using layers::MediaType;
using layers::ResizeType;
using layers::VideoPlayType;

// Rows are filled by position, so their values must follow the field order of LayerPlan. Objects
// are created in row order. The Video row is the one that may be left out, picked by its media
// type and not by its name.
constexpr std::array kLayers = {
    LayerPlan{"Backdrop", "Images", DepthPosition::Bottom, ResizeType::Fill, 0.6f, 1.0f, 3, 5,
              VideoPlayType::FromStart, 0.5f, 1.0f, MediaType::Image, false},
    LayerPlan{"Pictures", "Images", DepthPosition::Middle, ResizeType::Fit, 0.5f, 0.9f, 2, 4,
              VideoPlayType::FromStart, 0.5f, 1.0f, MediaType::Image, false},
    LayerPlan{"Video", "Videos", DepthPosition::UpperMiddle, ResizeType::Fit, 0.55f, 0.85f, 4, 6,
              VideoPlayType::FromStart, 0.25f, 0.4f, MediaType::Video, false},
    // Sound only; FullLength lets each chord fade out on its own.
    LayerPlan{"Tone", "Audios", DepthPosition::LowerMiddle, ResizeType::Fit, 1.0f, 1.0f, 4, 6,
              VideoPlayType::FullLength, 0.3f, 0.6f, MediaType::Audio, false},
    // A veil over the backdrop, below the pictures: the top plane is the lines'.
    LayerPlan{"Swirl", "Images", DepthPosition::LowerMiddle, ResizeType::Stretch, 0.2f, 0.4f, 3, 4,
              VideoPlayType::FromStart, 0.5f, 1.0f, MediaType::Image, true},
};

// _layerType is the layer's own (set at its start); a file written before any start carries it
// through the field table, as a save from the program would.
void SetLayerType(layers::BaseLayer& layer, layers::LayerTypes type) {
  // The lookup is by name; if the table has no such field, the layer is left as it was and nothing
  // is reported.
  if (const auto* field = layer.Fields().Find("_layerType"))
    field->set(layer, engine::FieldValue(static_cast<std::int64_t>(type)));
}

// The lines of the Texts folder, on the top plane, light on a dark outline so they read over any
// picture. They are the text area's: a text layer stores its path as typed, never relative to the
// layer set, so a file path would break when the theme folder moves.
void AddTextLayer(engine::Scene& store, engine::GameObject& container) {
  auto* object = store.CreateObject("Lines", &container);
  auto* layer = object->AddComponent<layers::TextLayer>();
  SetLayerType(*layer, layers::LayerTypes::Texts);
  layer->SetLayerName("Lines");
  layer->_textInputType = layers::TextInputType::TextArea;
  layer->_inputText = kLines;
  layer->_lineOrder = layers::TextLinesOrder::Ascending;
  layer->_depthPos = DepthPosition::Top;
  layer->_concurrentTexts = 2;
  layer->_minDuration = 4;
  layer->_maxDuration = 7;
  layer->_minOpacity = 0.8f;
  layer->_maxOpacity = 1;
  layer->_textColor = {1, 0.97f, 0.9f, 1};
  layer->_outlineColor = {0.08f, 0.06f, 0.16f, 1};
  layer->minX = -600;
  layer->maxX = 600;
  layer->minY = -350;
  layer->maxY = 350;
}

// A slow beat well under the music: alpha-range offset, low volume.
void AddBinauralLayer(engine::Scene& store, engine::GameObject& container) {
  auto* object = store.CreateObject("Beat", &container);
  auto* layer = object->AddComponent<layers::BinauralLayer>();
  // The beat gets an audio source but no video player, unlike the media layers.
  object->AddComponent<playback::AudioSource>();
  SetLayerType(*layer, layers::LayerTypes::Binaural);
  layer->SetLayerName("Beat");
  layer->baseFrequency = 200;
  layer->frequencyOffset = 8;
  layer->amplitude = 0.5f;
  layer->minVolume = 0.1f;
  // Even this upper limit lies below 0.25, the lowest minimum volume in kLayers.
  layer->maxVolume = 0.15f;
}

// Puts the path in front of an error, in the same "path: reason" form that WriteDemoTheme uses for
// media files, and hands a success back unchanged.
base::Status Check(base::Status status, std::string_view what) {
  if (!status) return base::Fail(fmt::format("{}: {}", what, status.error()));
  return status;
}

}  // namespace

base::Status WriteDemoLayerSet(const fs::path& themeFolder, bool withVideo) {
  // WriteDemoTheme passes a folder it has already made absolute, so this check is for direct
  // callers.
  if (!themeFolder.is_absolute()) return base::Fail("the theme folder must be an absolute path");
  // WriteDemoTheme creates the Saves folder before it calls here.
  const fs::path file = themeFolder / "Saves" / kDemoLayerSetName;
  const fs::path demoFolder = themeFolder / kDemoThemeName;

  // A template store: the objects are only serialized, so no layer starts, loads or plays.
  engine::Scene store("DemoLayerSet", engine::SceneServices{}, /*live=*/false);
  // Saving is given this container alone, so each layer object must be created with it as parent
  // to be part of the set.
  auto* container = store.CreateObject("LayerContainer");
  container->SetTag("LayerContainer");
  for (const LayerPlan& plan : kLayers) {
    // Without a clip the layer is dropped, so the set holds no layer for a video that was not
    // made.
    if (plan.mediaType == MediaType::Video && !withVideo) continue;
    // The same make-up as the program's media layer template.
    auto* object = store.CreateObject(plan.name, container);
    auto* layer = object->AddComponent<layers::MediaLayer>();
    // Both players are added whatever the row's media type, so image rows carry them too.
    object->AddComponent<playback::VideoPlayer>();
    object->AddComponent<playback::AudioSource>();
    SetLayerType(*layer, layers::LayerTypes::Media);
    layer->SetLayerName(plan.name);
    // Set as an absolute path first; ConvertToRelativePaths below needs it in place. Seen from
    // Themes/Saves, the Images folder lies at ../Demo/Images.
    layer->_mediaPath = (demoFolder / plan.subFolder).string();
    layer->_depthPos = plan.depth;
    layer->_resizeType = plan.resize;
    layer->_minOpacity = plan.minOpacity;
    layer->_maxOpacity = plan.maxOpacity;
    layer->_imageDisplayMinLength = plan.minShow;
    layer->_imageDisplayMaxLength = plan.maxShow;
    layer->_videoPlayType = plan.playType;
    layer->_minVolume = plan.minVolume;
    layer->_maxVolume = plan.maxVolume;
    layer->_mediaType = plan.mediaType;
    layer->_useSpiralEffect = plan.spiral;
    // Rows without the spiral keep the layer's own defaults for these two values.
    if (plan.spiral) {
      layer->_spiralStrength = 1.2f;
      layer->_spiralTimeScale = 0.35f;
    }
    layer->ConvertToRelativePaths(file.string());
  }
  // The text and beat layers use no file from the Demo folder, so they are added whether or not
  // there is a video.
  AddTextLayer(store, *container);
  AddBinauralLayer(store, *container);
  return Check(settings::SaveLayerContainer(*container, file), file.string());
}

base::Result<DemoThemeResult> WriteDemoTheme(const fs::path& outputRoot, const DemoThemeOptions& options) {
  std::error_code ec;
  // Normalising works on the text of the path alone, so the folder need not exist: "out/../build"
  // becomes "build" below the working folder. If absolute fails it gives an empty path, and the
  // test of ec below catches that.
  fs::path root = fs::absolute(outputRoot, ec).lexically_normal();
  if (ec) return base::Fail(fmt::format("cannot resolve {}: {}", outputRoot.string(), ec.message()));
  DemoThemeResult result;
  result.themeFolder = root / "Themes";
  // WriteDemoLayerSet builds this same path again from themeFolder, so the two expressions must
  // stay alike.
  result.layerSetFile = result.themeFolder / "Saves" / kDemoLayerSetName;
  const fs::path demoFolder = result.themeFolder / kDemoThemeName;
  for (const char* sub : {"Images", "Videos", "Audios", "Texts"}) {
    fs::create_directories(demoFolder / sub, ec);
    // The error code is tested, not the return value, because create_directories also returns
    // false for a folder that already exists.
    if (ec) return base::Fail(fmt::format("cannot create {}: {}", (demoFolder / sub).string(), ec.message()));
  }
  fs::create_directories(result.themeFolder / "Saves", ec);
  if (ec) return base::Fail(fmt::format("cannot create {}: {}", (result.themeFolder / "Saves").string(), ec.message()));

  const fs::path images = demoFolder / "Images";
  // The file is already written when this runs, as the writer is called to make the argument. A
  // success is recorded in mediaFiles, in writing order; a failure gains the path and ends the run
  // at the caller, leaving earlier files on disk.
  auto step = [&](const fs::path& file, base::Status status) -> base::Status {
    if (!status) return base::Fail(fmt::format("{}: {}", file.string(), status.error()));
    result.mediaFiles.push_back(file);
    return status;
  };
  // Holding the painter as a function pointer delays drawing until the row's turn, so only one
  // canvas of 1280 x 720 x 4 bytes, about 3.7 MB, is alive at a time.
  struct Picture {
    const char* name;
    Canvas (*draw)();
  };
  for (const Picture& p : {Picture{"dawn_gradient.png", DawnPicture}, Picture{"tide_rings.png", TidePicture},
                           Picture{"petals.png", PetalsPicture}}) {
    if (auto s = step(images / p.name, demo::WritePng(p.draw(), images / p.name)); !s) return base::Fail(s.error());
  }
  if (auto s = step(images / "haze.jpg", demo::WriteJpeg(HazePicture(), images / "haze.jpg", 90)); !s)
    return base::Fail(s.error());
  // Twelve frames of 8 hundredths make one orbit last 0.96 s.
  if (auto s = step(images / "orbit.gif", demo::WriteAnimatedGif(OrbitFrames(), 8, images / "orbit.gif")); !s)
    return base::Fail(s.error());
  // Six frames of 150 ms make one pulse last 0.9 s.
  if (auto s = step(images / "pulse.webp", demo::WriteAnimatedWebp(PulseFrames(), 150, images / "pulse.webp")); !s)
    return base::Fail(s.error());

  const fs::path audios = demoFolder / "Audios";
  // An A major chord, then a low open fifth: both gentle, a few seconds each.
  if (auto s = step(audios / "soft_chord.wav", demo::WriteChordWav(audios / "soft_chord.wav", {220.0, 277.18, 329.63}, 5));
      !s)
    return base::Fail(s.error());
  // 164.81 is about one and a half times 110, the fifth, and 220 doubles it, the octave.
  if (auto s = step(audios / "low_fifth.wav", demo::WriteChordWav(audios / "low_fifth.wav", {110.0, 164.81, 220.0}, 4));
      !s)
    return base::Fail(s.error());

  const fs::path texts = demoFolder / "Texts" / "calm_lines.txt";
  if (auto s = step(texts, demo::WriteTextFile(texts, kLines)); !s) return base::Fail(s.error());

  const fs::path video = demoFolder / "Videos" / "drift.mp4";
  // Size, length and time limit keep the defaults of VideoJob; only the program name comes from
  // the options.
  demo::VideoJob job;
  job.ffmpegProgram = options.ffmpegProgram;
  // This result bypasses step on purpose: a failure here becomes a warning and the run goes on.
  if (auto s = demo::WriteVideo(job, video); s) {
    result.mediaFiles.push_back(video);
    result.videoMade = true;
  } else {
    result.warnings.push_back("Demo video skipped: " + s.error());
    base::LogWarning(result.warnings.back());
  }

  // Must follow the video attempt, since videoMade decides whether the set gets its Video layer.
  if (auto s = WriteDemoLayerSet(result.themeFolder, result.videoMade); !s) return base::Fail(s.error());
  return result;
}

}  // namespace strata::tools
