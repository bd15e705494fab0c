#include "app/appearance_scene.h"

#include <filesystem>

#include "base/log.h"
#include "engine/camera.h"
#include "engine/layout.h"
#include "engine/paths.h"
#include "media/still_image.h"
#include "render/renderer.h"

namespace strata::app {

using engine::GameObject;
using engine::Ref;

namespace {

// The logo file is ours, but it lies on disk beside the program: cap what it can make us read.
constexpr size_t kLogoFileCap = 16u << 20;
constexpr std::int64_t kLogoPixelCap = std::int64_t{4096} * 4096;

}  // namespace

void FilePicture::Start() {
  auto* renderer = GetScene().Backends().Find<render::Renderer>();
  auto* image = Object().GetComponent<engine::RawImage>();
  if (!renderer || !image) return;
  auto bytes = media::ReadFileBytes(file, kLogoFileCap);
  if (!bytes) {
    base::LogWarning("Background logo not loaded: " + bytes.error());
    return;
  }
  auto decoded = media::DecodeStillImage(*bytes, file, kLogoPixelCap);
  if (!decoded) {
    base::LogWarning("Background logo not loaded: " + decoded.error() + " " + file);
    return;
  }
  auto tex = renderer->CreateTexture(decoded->width, decoded->height);
  if (!tex || !renderer->Upload(tex, decoded->rgba.data(), decoded->width, decoded->height)) {
    renderer->ReleaseTexture(tex);
    base::LogWarning("Background logo not loaded: no texture for " + file);
    return;
  }
  texture_ = tex.value;
  image->texture = texture_;
  image->SetEnabled(true);
}

void FilePicture::OnDestroy() {
  if (!texture_) return;
  if (auto* image = Object().GetComponent<engine::RawImage>()) image->texture = 0;
  if (auto* renderer = GetScene().Backends().Find<render::Renderer>()) renderer->ReleaseTexture(render::TextureId{texture_});
  texture_ = 0;
}

std::string DefaultLogoFile(const engine::Scene& scene) {
  return (std::filesystem::path(scene.Paths().dataPath) / "logo.png").string();
}

AppearanceScene BuildAppearance(engine::Scene& scene, const ViewerScene& viewer, std::string logoFile) {
  AppearanceScene a;
  // The logo is the canvas's first child, so the bottom depth plane and everything above it
  // draw over it.
  a.logo = scene.CreateObject("BGLogo", viewer.canvas);
  a.logo->SetAsFirstSibling();
  auto* logoRect = a.logo->AddComponent<engine::RectTransform>();
  logoRect->sizeDelta = {440, 440};
  auto* logoImage = a.logo->AddComponent<engine::RawImage>();
  logoImage->color = engine::Color::White(0.55f);
  logoImage->raycastTarget = false;
  // Drawn only once its picture is loaded: without one it would be a plain grey square.
  logoImage->SetEnabled(false);
  a.logo->AddComponent<FilePicture>()->file = std::move(logoFile);

  // The watermark: the program's name, small, in the lower right corner over everything.
  a.watermark = scene.CreateObject("Watermark", viewer.canvas);
  auto* markRect = a.watermark->AddComponent<engine::RectTransform>();
  markRect->anchorMin = markRect->anchorMax = markRect->pivot = {1, 0};
  markRect->anchoredPosition = {-24, 16};
  markRect->sizeDelta = {320, 40};
  auto* mark = a.watermark->AddComponent<engine::TextLabel>();
  mark->text = kWatermarkText;
  mark->fontSize = 24;
  mark->color = engine::Color::White(0.6f);
  mark->outlineColor = {0, 0, 0, 0.6f};
  mark->outlineWidth = 1;
  mark->alignment = engine::TextAlignment::Right;

  a.background = viewer.camera->AddComponent<editor::BackgroundChanger>();
  a.background->colors.assign(std::begin(kBackgroundCycle), std::end(kBackgroundCycle));

  auto* options = scene.CreateObject("DisplayOptions");
  a.display = options->AddComponent<editor::DisplayOptions>();
  a.display->_bgChanger = Ref<editor::BackgroundChanger>(a.background);
  a.display->_watermark = Ref<GameObject>(a.watermark);
  a.display->_bgLogo = Ref<GameObject>(a.logo);
  return a;
}

editor::SettingsValues* BuildSettingsPanel(engine::Scene& scene, engine::GameObject* sidePanel) {
  // Active from the start, so the stored window options come back with the scene; its button
  // shows the controls.
  return scene.CreateObject("SettingsPanel", sidePanel)->AddComponent<editor::SettingsValues>();
}

}  // namespace strata::app
