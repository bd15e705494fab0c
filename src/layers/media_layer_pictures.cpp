// MediaLayer: the picture loader (local files and web addresses), still images, GIF pictures
// with their frame routine, and WebP pictures (the first frame of an animated one).
#include <fmt/format.h>

#include <filesystem>

#include "base/log.h"
#include "engine/random.h"
#include "layers/media_layer.h"
#include "layers/media_rules.h"
#include "media/still_image.h"
#include "media/webp_image.h"
#include "net/get_with_cap.h"
#include "net/http_client.h"

namespace strata::layers {

namespace rules = media_rules;

namespace {
// Bytes: 256u << 20 is 268,435,456 for a local file, and the web limit below is a quarter of that.
// Local reads, GIFs included, get the first limit; GetWithCap gets the second.
constexpr std::size_t kMaxPictureFileBytes = 256u << 20;
constexpr std::size_t kMaxRemotePictureBytes = 64u << 20;

// A decoded picture (or its decoder's error) as a new texture of the layer's renderer.
base::Result<render::TextureId> MakeTexture(render::Renderer& renderer, const base::Result<media::Image>& decoded) {
  // A failed decode passes straight through as this function's own error, so callers decode, call
  // this and test one result for both steps.
  if (!decoded) return base::Fail(decoded.error());
  const media::Image& image = *decoded;
  auto tex = renderer.CreateTexture(image.width, image.height);
  if (!tex) return base::Fail("no texture for a " + std::to_string(image.width) + "x" + std::to_string(image.height) + " picture");
  auto up = renderer.Upload(tex, image.rgba.data(), image.width, image.height);
  if (!up) {
    // The caller gets only the error, not the texture id, so the texture has to go here or nobody
    // could release it.
    renderer.ReleaseTexture(tex);
    return base::Fail(up.error());
  }
  return tex;
}
}  // namespace

// First clears away the previous picture, then takes one of three ways: web address, WebP file,
// other local file. Each reported failure goes through ItemFailed, which gives the wait, and then
// MoveOnAfterFailure; each picture shown resets the back-off. The path is taken by value because
// the routine outlives the call that starts it.
engine::Routine MediaLayer::LoadImage(std::string path) {
  auto* picture = _imageObject.get();
  if (!picture) co_return;
  picture->SetActive(true);
  // PlayGif has to stop before the releases below, or it could put a released frame texture back
  // on the display.
  StopRoutine(_currentGifCoroutine);
  _currentGifCoroutine = {};
  // If a GIF frame is on display this only clears the display; the frame textures themselves go in
  // ReleaseGifFrames.
  ReleaseShownTexture();
  ReleaseGifFrames();
  auto* renderer = Renderer();
  if (!renderer) {
    MoveOnAfterFailure(ItemFailed("Error loading file: no renderer"), false);
    co_return;
  }

  // The prefix test covers both http and https addresses.
  if (path.rfind("http", 0) == 0) {
    auto* client = GetScene().Backends().Find<net::HttpClient>();
    if (!client) {
      MoveOnAfterFailure(ItemFailed("Failed to load remote image: no HTTP client"), false);
      co_return;
    }
    // The request lives in this routine: stopping the routine (a new item) cancels it.
    net::GetWithCap fetch(*client, path, kMaxRemotePictureBytes);
    auto request = co_await fetch;
    if (!request->Succeeded()) {
      MoveOnAfterFailure(ItemFailed("Failed to load remote image: " + request->ErrorText()), false);
      co_return;
    }
    auto image = media::DecodeStillImage(request->Bytes(), path);
    auto tex = MakeTexture(*renderer, image);
    if (!tex) {
      MoveOnAfterFailure(ItemFailed("Error loading remote image: " + tex.error()), false);
      co_return;
    }
    // Reset only once the texture exists: a download that succeeds but does not decode still
    // counts as a failed item.
    _backoff.Reset();
    ShowTexture(*tex);
    UpdateImageSize();
    co_return;
  }

  if (rules::IsWebPFormat(path)) {
    if (!media_rules::FileExists(path)) {
      MoveOnAfterFailure(ItemFailed("WebP file not found: " + path), false);
      co_return;
    }
    // A WebP that cannot be shown moves the layer on at the next frame, never from inside this
    // call: a folder of broken files must not recurse.
    auto enabled = [this]() -> bool { return _layerEnabled; };
    auto bytes = media::ReadFileBytes(path, kMaxPictureFileBytes);
    if (!bytes) {
      // The failure is logged and its wait worked out now; only the move to the next item is put
      // off by a frame.
      const double wait = ItemFailed("Error reading WebP file: " + bytes.error());
      co_await engine::NextFrame();
      // The layer can be switched off during the frame just waited, so the flag is read again
      // before another item is started.
      if (enabled()) MoveOnAfterFailure(wait, true);
      co_return;
    }
    if (bytes->empty()) {
      const double wait = ItemFailed("Failed to read WebP file data from: " + path);
      co_await engine::NextFrame();
      if (enabled()) MoveOnAfterFailure(wait, true);
      co_return;
    }
    bool animated = rules::IsAnimatedWebP(*bytes);
    // Only a starting value: either the first-frame decode or the still decode below overwrites
    // it.
    base::Result<media::Image> decoded = base::Fail("");
    if (animated) {
      decoded = media::DecodeWebpFirstFrame(*bytes);
      if (!decoded) {
        base::LogError("Error loading animated WebP: " + decoded.error());
        // Falls back to the still decoder. With the flag cleared, the picture also keeps the show
        // time it already had, as a still WebP does.
        animated = false;
      }
    }
    if (!animated) decoded = media::DecodeWebpStill(*bytes);
    auto tex = MakeTexture(*renderer, decoded);
    if (!tex) {
      const double wait = ItemFailed("Failed to load WebP from: " + path);
      co_await engine::NextFrame();
      if (enabled()) MoveOnAfterFailure(wait, true);
      co_return;
    }
    _backoff.Reset();
    ShowTexture(*tex);
    UpdateImageSize();
    // Only the first frame is shown, so there is no running time to follow: FullLength gets a
    // fixed 3 seconds, the other play types a random time within the display limits.
    if (animated)
      _timeNextCycle = _videoPlayType == VideoPlayType::FullLength
                           ? 3.0f
                           : GetScene().GetRandom().Range(_imageDisplayMinLength, _imageDisplayMaxLength);
    co_return;
  }

  if (!media_rules::FileExists(path)) {
    MoveOnAfterFailure(ItemFailed("File not found: " + path), false);
    co_return;
  }
  if (rules::IsImageFormat(path)) {
    auto bytes = media::ReadFileBytes(path, kMaxPictureFileBytes);
    if (!bytes) {
      MoveOnAfterFailure(ItemFailed("Error loading file: " + bytes.error()), false);
      co_return;
    }
    LoadImageData(*bytes, path);
  } else if (rules::IsAnimatedFormat(path)) {
    // A large GIF is read and its first frame composed off the main thread; stopping this
    // routine (a new item) stops that work too.
    auto gif = std::make_shared<GifPictures>(*renderer, path, kMaxPictureFileBytes);
    // A GIF that is ready at once skips the wait and starts without giving up a frame.
    if (!gif->Ready()) {
      auto ready = [gif] { return gif->Ready(); };
      co_await engine::WaitUntil(ready);
    }
    auto frames = gif->Frames();
    if (!frames) {
      MoveOnAfterFailure(ItemFailed("Error loading file: " + frames.error()), false);
      co_return;
    }
    // StartGif takes the front frame without a test, so an empty list has to end here.
    if (frames->empty()) {
      MoveOnAfterFailure(ItemFailed("Failed to load GIF frames from: " + path), false);
      co_return;
    }
    if (auto warning = gif->TakeWarning(); !warning.empty()) base::LogWarning(warning + ": " + path);
    // Must be stored before StartGif: PlayGif takes its decoder from this member, and without one
    // it would show the textures without having them filled.
    _gifPictures = std::move(gif);
    StartGif(std::move(*frames));
  }
}

// Runs to the end in one call, without waiting. ShowTexture comes before UpdateImageSize because
// the layout is worked out from the texture on display.
void MediaLayer::LoadImageData(const std::vector<std::uint8_t>& fileData, const std::string& nameHint) {
  auto* renderer = Renderer();
  if (!renderer) return;
  auto image = media::DecodeStillImage(fileData, nameHint);
  auto tex = MakeTexture(*renderer, image);
  if (!tex) {
    MoveOnAfterFailure(ItemFailed("Error loading file: " + tex.error()), false);
    return;
  }
  _backoff.Reset();
  ShowTexture(*tex);
  UpdateImageSize();
}

void MediaLayer::StartGif(std::vector<GifFrame> frames) {
  _backoff.Reset();
  // The layer keeps its own list so that ReleaseGifFrames can find the textures after the
  // routine's copy is gone.
  _currentGifFrames = frames;
  // Has to come before the next line, which moves the list away.
  ShowTexture(frames.front().texture);
  _currentGifCoroutine = StartRoutine(PlayGif(std::move(frames)), "PlayGif");
  if (_videoPlayType == VideoPlayType::FullLength) {
    // A rate of zero or less is replaced by 0.03, which keeps the division below valid. Each frame
    // adds its delay divided by the rate: ten frames of 0.06 at rate 0.03 add 2 each, giving 20.
    float rate = _gifFrameRate > 0 ? _gifFrameRate : 0.03f;
    float sum = 0;
    for (const auto& f : _currentGifFrames) sum += f.frameDelay / rate;
    _timeNextCycle = sum;
  } else {
    _timeNextCycle = GetScene().GetRandom().Range(_imageDisplayMinLength, _imageDisplayMaxLength);
  }
}

// Each turn of the loop checks the show time, wraps or ends the pass, has the frame's texture
// filled, shows it and waits out its delay. A turn that gets no picture goes back to the top, so
// the show time still ends a GIF whose next frame is late.
engine::Routine MediaLayer::PlayGif(std::vector<GifFrame> gifFrames) {
  if (gifFrames.empty()) {
    base::LogError("No frames found in GIF");
    co_return;
  }
  size_t n = gifFrames.size();
  const auto pictures = _gifPictures;  // fills each frame's texture when it is due
  auto clock = [this] { return static_cast<float>(GetScene().FrameTimeSeconds()); };
  bool first = true;
  size_t currentFrame = 0;
  const float startTime = clock();
  bool hasCustomDelays = false;
  // One frame with a custom delay switches the whole GIF to the frames' own delays; with none,
  // every frame uses ownDelay.
  for (const auto& f : gifFrames) hasCustomDelays = hasCustomDelays || f.hasCustomDelay;
  const float ownDelay = media_rules::RoutineDelay(n);
  // StartGif writes this too, and the later write counts, since the loop reads the member afresh
  // on each turn. With 20 frames and an ownDelay of 0.05, FullLength gives 1 second.
  _timeNextCycle = _videoPlayType == VideoPlayType::FullLength
                       ? static_cast<float>(n) * ownDelay
                       : GetScene().GetRandom().Range(_imageDisplayMinLength, _imageDisplayMaxLength);
  float elapsedTime = 0;
  float lastFrameTime = clock();
  float lastDebugTime = clock();
  for (;;) {
    // When time runs out during a pass, the cycle timer is set to its limit, which marks the show
    // time as used up; PlayNext is called directly only if a FullLength pass has just ended.
    if (clock() - startTime >= _timeNextCycle) {
      if (_videoPlayType == VideoPlayType::FullLength && currentFrame >= n)
        PlayNext();
      else
        _timeSinceLastCycle = _timeNextCycle;
      co_return;
    }
    // Must precede Prepare and the frame lookup, which use currentFrame as an index. FullLength
    // ends after one pass; other play types start again at frame 0.
    if (currentFrame >= n) {
      if (_videoPlayType == VideoPlayType::FullLength) {
        PlayNext();
        co_return;
      }
      currentFrame = 0;
      elapsedTime = 0;
      lastFrameTime = clock();
    }
    if (pictures) {
      const auto put = pictures->Prepare(currentFrame);
      if (put != GifPictures::Put::Shown) {
        if (auto warning = pictures->TakeWarning(); !warning.empty()) base::LogWarning(warning);
        // The shorter count goes to the wrap test at the top of the loop, so later passes use it
        // as well.
        if (put == GifPictures::Put::ListEnded) n = pictures->Count();  // a shorter pass
        else co_await engine::NextFrame();  // the previous frame stays up meanwhile
        continue;
      }
    }
    // Frames share textures, so this one holds the right picture only after Prepare has filled it.
    ShowTexture(gifFrames[currentFrame].texture);
    if (first) {
      first = false;
      // Laid out once, from the first frame shown; later frames keep that size.
      UpdateImageSize();
    }
    float delay = hasCustomDelays ? gifFrames[currentFrame].frameDelay : ownDelay;
    // Time already spent since the last frame is taken off the delay. With a delay of 0.10, a last
    // frame at 5.00 and the clock at 5.03, the wait is 0.07; at 5.12 it is -0.02.
    float wait = delay + lastFrameTime - clock();
    // Logs at most once a second, not for each frame.
    if (clock() - lastDebugTime >= 1.0f) {
      base::LogInfo(fmt::format("Frame {0} - Delay: {1:.3f}s, Wait: {2:.3f}s, Elapsed: {3:.3f}s", currentFrame, delay,
                                wait, elapsedTime));
      lastDebugTime = clock();
    }
    co_await engine::WaitSeconds(wait);
    // Read after the wait, so a wait that ran long is not taken off the next frame's delay.
    lastFrameTime = clock();
    elapsedTime = clock() - startTime;
    ++currentFrame;
  }
}

}  // namespace strata::layers
