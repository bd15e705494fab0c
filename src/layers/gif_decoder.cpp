/*
 * Turns GIF data into textures with delays in two ways. GetFrames() decodes the whole file and
 * gives each frame its own texture. GifPictures makes at most two: Frames() puts up the first
 * picture, then Prepare() fills a texture as its frame falls due. Frames() has to come first,
 * because the frame count is zero until then and Prepare() would report the list as ended.
 */
#include "layers/gif_decoder.h"

#include "layers/media_rules.h"
#include "media/gif_stream.h"
#include "media/still_image.h"

namespace strata::layers {

namespace {
// 256 << 20 is 268,435,456 bytes (256 MiB); it applies only to the GetFrames() overload that reads
// a path.
constexpr std::size_t kMaxGifFileBytes = 256u << 20;
}

base::Result<std::vector<GifFrame>> GifDecoder::GetFrames(render::Renderer& renderer, std::vector<std::uint8_t> data,
                                                          int maxSize) {
  auto stream = media::GifStream::Open(std::move(data));
  if (!stream) return base::Fail(stream.error());
  std::vector<render::TextureId> textures;
  std::vector<int> delays;
  auto releaseAll = [&] {
    for (auto t : textures) renderer.ReleaseTexture(t);
  };
  for (;;) {
    auto next = stream->Next();
    if (!next) {
      releaseAll();
      return base::Fail(next.error());
    }
    // An empty value is the normal end of the stream, whereas an error above discards even the
    // frames already decoded.
    if (!next->has_value()) break;
    auto& frame = **next;
    auto tex = renderer.CreateTexture(frame.image.width, frame.image.height);
    if (!tex || !renderer.Upload(tex, frame.image.rgba.data(), frame.image.width, frame.image.height)) {
      renderer.ReleaseTexture(tex);
      releaseAll();
      return base::Fail("could not make a texture for GIF frame " + std::to_string(textures.size()));
    }
    auto [w, h] = media_rules::DownscaledSize(frame.image.width, frame.image.height, maxSize);
    // The full-size texture is needed only as the source of the scaled copy, so it is released at
    // once and the list holds one texture per frame.
    if (w != frame.image.width || h != frame.image.height) {
      auto scaled = renderer.CopyTexture(tex, w, h);
      renderer.ReleaseTexture(tex);
      tex = scaled;
    }
    textures.push_back(tex);
    delays.push_back(frame.delayMs);
  }
  // Worked out after the loop because a frame's timing can depend on the delays of other frames.
  auto timing = media_rules::FrameDelays(delays);
  std::vector<GifFrame> frames;
  frames.reserve(textures.size());
  for (std::size_t i = 0; i < textures.size(); ++i)
    frames.emplace_back(textures[i], timing[i].frameDelay, timing[i].hasCustomDelay);
  return frames;
}

base::Result<std::vector<GifFrame>> GifDecoder::GetFrames(render::Renderer& renderer, const std::string& filePath,
                                                          int maxSize) {
  auto bytes = media::ReadFileBytes(filePath, kMaxGifFileBytes);
  if (!bytes) return base::Fail(bytes.error());
  return GetFrames(renderer, std::move(*bytes), maxSize);
}

namespace {
media::GifPlayOptions PlayOptions(const render::Renderer& renderer) {
  media::GifPlayOptions options;
  options.limits.maxOutputSide = renderer.MaxTextureSide();
  options.limits.maxOutputPixels = GifPictures::kMaxPicturePixels;
  return options;
}
}  // namespace

GifPictures::GifPictures(render::Renderer& renderer, std::vector<std::uint8_t> bytes)
    : renderer_(renderer), animation_(std::move(bytes), PlayOptions(renderer)) {}

GifPictures::GifPictures(render::Renderer& renderer, const std::string& filePath, std::size_t maxFileBytes)
    : renderer_(renderer), animation_(filePath, maxFileBytes, PlayOptions(renderer)) {}

base::Result<std::vector<GifFrame>> GifPictures::Frames() {
  if (!animation_.OpenStatus()) return base::Fail(animation_.OpenStatus().error());
  const auto& delays = animation_.DelaysMs();
  // A single frame has nothing to alternate with, so the second slot stays unused.
  const std::size_t textureCount = delays.size() > 1 ? 2 : 1;
  for (std::size_t i = 0; i < textureCount; ++i) {
    textures_[i] = renderer_.CreateTexture(animation_.Width(), animation_.Height());
    if (!textures_[i]) {
      for (auto t : textures_) renderer_.ReleaseTexture(t);
      return base::Fail("could not make a texture for a GIF frame");
    }
  }
  // Set before Prepare(0), which would otherwise see index 0 as past the end.
  count_ = delays.size();
  if (Prepare(0) != Put::Shown) {
    for (auto t : textures_) renderer_.ReleaseTexture(t);
    return base::Fail("GIF frame 0 could not be put up");
  }
  auto timing = media_rules::FrameDelays(delays);
  std::vector<GifFrame> frames;
  frames.reserve(delays.size());
  for (std::size_t i = 0; i < delays.size(); ++i)
    frames.emplace_back(textures_[i % 2], timing[i].frameDelay, timing[i].hasCustomDelay);
  return frames;
}

GifPictures::Put GifPictures::Prepare(std::size_t index) {
  if (index >= count_) return Put::ListEnded;
  if (uploaded_ == static_cast<long>(index)) return Put::Shown;  // a one-frame GIF's next pass
  int got = 0;
  const media::Image* picture = animation_.TakeNext(&got);
  // Nothing has changed at this point, so the caller can ask for the same index again.
  if (!picture) return Put::Waiting;
  // A failed upload leaves the texture's older picture up for this frame; the order goes on.
  (void)renderer_.Upload(textures_[got % 2], picture->rgba.data(), picture->width, picture->height);
  // Records the frame that arrived, not the one asked for. If frame 5 is requested and frame 0
  // comes back, count_ becomes 5 and frame 0 is already in its texture, so the following
  // Prepare(0) returns Shown without taking another picture.
  uploaded_ = got;
  if (static_cast<std::size_t>(got) != index) {
    // The animation went back to the first frame: the one asked for was damaged.
    count_ = index;
    return Put::ListEnded;
  }
  return Put::Shown;
}

}  // namespace strata::layers
