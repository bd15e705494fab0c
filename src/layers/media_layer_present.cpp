// MediaLayer: layout against the canvas, opacity, depth plane, volume and mute, the spiral
// effect, the media folder around a save, and the teardown that releases each texture once.
#include <fmt/format.h>

#include <filesystem>

#include "base/log.h"
#include "engine/random.h"
#include "layers/media_layer.h"
#include "layers/depth_planes.h"
#include "layers/media_rules.h"

namespace strata::layers {

namespace rules = media_rules;

// Looked up on each call, not cached. The result can be null, so callers test it before use.
render::Renderer* MediaLayer::Renderer() const { return GetScene().Backends().Find<render::Renderer>(); }

render::TextureId MediaLayer::ShownTexture() const {
  auto* image = _displayImage.get();
  return image ? render::TextureId{image->texture} : render::TextureId{};
}

// Changes only the reference on the display and releases nothing: whoever replaces a texture must
// release the old one.
void MediaLayer::ShowTexture(render::TextureId texture) {
  if (auto* image = _displayImage.get()) image->texture = texture.value;
}

// The texture on the display goes: a still picture is released, the video's render texture is
// released and forgotten, a GIF frame stays for ReleaseGifFrames. The display reference is
// cleared first.
void MediaLayer::ReleaseShownTexture() {
  auto shown = ShownTexture();
  if (!shown) return;
  // Cleared before the renderer test, so the display lets go of the texture even when there is no
  // renderer to release it.
  ShowTexture({});
  for (const auto& f : _currentGifFrames)
    if (f.texture == shown) return;
  auto* renderer = Renderer();
  if (!renderer) return;
  if (shown == _renderTexture) {
    // The player must stop drawing into the render texture before it is released below.
    if (auto* player = _videoPlayer.get()) player->targetTexture = 0;
    _renderTexture = {};
  }
  renderer->ReleaseTexture(shown);
}

void MediaLayer::ReleaseGifFrames() {
  // The layer's share of the decoder goes before the textures that it fills.
  _gifPictures.reset();
  if (_currentGifFrames.empty()) return;
  auto shown = ShownTexture();
  auto* renderer = Renderer();
  for (size_t i = 0; i < _currentGifFrames.size(); ++i) {
    const auto texture = _currentGifFrames[i].texture;
    if (texture == shown) ShowTexture({});
    // Frames take turns in a few textures: each is released once.
    bool earlier = false;
    // With textures 7, 8, 7, 8 the first two frames release 7 and 8; the third finds 7 at j = 0
    // and the fourth finds 8 at j = 1, so neither is released again.
    for (size_t j = 0; j < i && !earlier; ++j) earlier = _currentGifFrames[j].texture == texture;
    if (renderer && !earlier) renderer->ReleaseTexture(texture);
  }
  _currentGifFrames.clear();
}

// Call after ShowTexture, since the size is read from the texture on display. It also sets or
// removes the spiral material. When no layout can be worked out, the rectangle stays as it was but
// the material is still updated.
void MediaLayer::UpdateImageSize() {
  auto* image = _displayImage.get();
  auto* renderer = Renderer();
  if (!image || !image->texture || !renderer) return;
  auto* rect = image->Object().GetComponent<engine::RectTransform>();
  if (!rect) return;
  auto size = renderer->GetTextureSize(render::TextureId{image->texture});
  engine::Rect canvas = _canvas ? _canvas->rect : engine::Rect{0, 0, 1920, 1080};
  auto layout = rules::ComputeLayout(_resizeType, canvas.width, canvas.height, size.width, size.height);
  if (!layout) {
    base::LogWarning(fmt::format("Cannot lay out a {}x{} picture on a {}x{} canvas", size.width, size.height,
                                 canvas.width, canvas.height));
  } else if (layout->stretch) {
    rect->Stretch();
  } else {
    // With both anchors on one point, sizeDelta is the full width and height of the picture, not
    // an offset from its parent's size.
    rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 0.5f};
    rect->sizeDelta = layout->size;
    rect->anchoredPosition = {0, 0};
  }
  if (_useSpiralEffect) InitializeSpiralEffect();
  // The flag is read again because InitializeSpiralEffect turns it off when no material can be
  // made; 0 then leaves the picture without the spiral.
  image->material = _useSpiralEffect ? _spiralMaterial.value : 0;
}

void MediaLayer::InitializeSpiralEffect() {
  auto* renderer = Renderer();
  if (!renderer) return;
  // Made on first use and kept for later pictures; only the parameters are written again each
  // time.
  if (!_spiralMaterial) {
    auto shader = render::FindShader("Shaders/SpiralEffect");
    std::string name = shader ? std::string(*shader) : "Custom/SpiralEffect";
    auto material = renderer->CreateMaterial(name);
    if (!material) {
      base::LogError(
          "Spiral shader not found! Make sure it's in a Resources folder or included in the Graphics settings.");
      // Turned off so that the next picture does not try again and log the same error.
      _useSpiralEffect = false;
      return;
    }
    _spiralMaterial = *material;
  }
  UpdateSpiralParameters();
}

void MediaLayer::UpdateSpiralParameters() {
  auto* renderer = Renderer();
  if (!renderer || !_spiralMaterial) return;
  renderer->SetFloat(_spiralMaterial, "_SpiralStrength", _spiralStrength);
  renderer->SetFloat(_spiralMaterial, "_SpiralTightness", _spiralTightness);
  renderer->SetFloat(_spiralMaterial, "_TimeScale", _spiralTimeScale);
}

void MediaLayer::UpdateOpacity() {
  // Only the alpha is drawn anew; the picture's colour stays.
  if (auto* image = _displayImage.get()) image->color.a = GetScene().GetRandom().Range(_minOpacity, _maxOpacity);
}

void MediaLayer::UpdateDepth(DepthPosition pos) {
  // Stored even when there is no picture or plane to move to; in that case the parent stays
  // unchanged.
  _depthPos = pos;
  auto* picture = _imageObject.get();
  if (!picture) return;
  auto* plane = DepthPlanes::Find(GetScene(), pos);
  if (plane) engine::SetParent(*picture, plane, /*keepPlacement=*/true);
}

void MediaLayer::SetVolume(float volume) {
  // Keeps the wanted volume even when muted: SetVolume(0.7) with audio off leaves CurrentVolume at
  // 0.7 while source and player both get 0.
  _currentVolume = volume;
  float heard = _playAudio ? volume : 0.0f;
  if (auto* source = _audioSource.get()) source->SetVolume(heard);
  if (auto* player = _videoPlayer.get()) player->SetDirectAudioVolume(0, heard);
}

void MediaLayer::UpdateMuteState(bool playAudio) {
  // Set before SetVolume, which reads it. Unmuting draws a new random volume and does not bring
  // back the earlier one.
  _playAudio = playAudio;
  SetVolume(GetScene().GetRandom().Range(_minVolume, _maxVolume));
}

// Pairs with ConvertToAbsolutePaths, which gives the current item back after the save. An empty
// folder or a content address is left alone, and the current item with it.
void MediaLayer::ConvertToRelativePaths(const std::string& savePath) {
  if (_mediaPath.empty() || rules::IsSAFContentUri(_mediaPath)) return;
  std::string error;
  auto folder = std::filesystem::path(savePath).parent_path().string();
  _mediaPath = rules::MakeRelativePath(folder, _mediaPath, &error);
  if (!error.empty()) base::LogError("Error making relative path: " + error);
  // The file holds no current item, but the layer on screen keeps it: Left and a new play type
  // need it after the save.
  _currentImageBeforeSave = std::move(_currentImage);
  // A moved-from string has no guaranteed content, so it is emptied explicitly;
  // ConvertToAbsolutePaths tests for empty.
  _currentImage.clear();
}

void MediaLayer::ConvertToAbsolutePaths(const std::string& savePath) {
  _mediaPath = rules::MakeAbsolutePath(savePath, _mediaPath);
  // An item that started in the meantime wins: the kept name returns only while the current one is
  // still empty.
  if (_currentImageBeforeSave && _currentImage.empty()) _currentImage = std::move(*_currentImageBeforeSave);
  // The optional still holds a value after the move, so it is reset to keep a later call from
  // using it.
  _currentImageBeforeSave.reset();
}

void MediaLayer::OnLayerDestroyed() {
  ReleaseGifFrames();
  StopAllRoutines();
  auto* renderer = Renderer();
  if (auto* player = _videoPlayer.get()) {
    player->Stop();
    player->targetTexture = 0;
    // Without this the player could still report errors to a layer that is gone.
    if (_errorSubscription) player->errorReceived.Unsubscribe(_errorSubscription);
  }
  if (auto* source = _audioSource.get()) {
    source->Stop();
    if (auto clip = source->Clip()) clip->Release();
  }
  // Read before the display is cleared, or a still picture's texture would be lost without
  // release.
  auto shown = ShownTexture();
  ShowTexture({});
  if (renderer) {
    // A playing video's render texture is also the one on display; the comparison leaves it to the
    // next line, so it is released once.
    if (shown && shown != _renderTexture) renderer->ReleaseTexture(shown);
    if (_renderTexture) renderer->ReleaseTexture(_renderTexture);
    if (_spiralMaterial) renderer->ReleaseMaterial(_spiralMaterial);
  }
  // Emptied ids keep a second call from releasing the same texture or material again.
  _renderTexture = {};
  _spiralMaterial = {};
  // Comes after the display has been read and cleared above.
  if (auto* picture = _imageObject.get()) GetScene().Destroy(picture);
  _imageObject.reset();
  _displayImage.reset();
}

}  // namespace strata::layers
