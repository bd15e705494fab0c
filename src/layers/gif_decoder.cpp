#include "layers/gif_decoder.h"

#include "layers/media_rules.h"
#include "media/gif_stream.h"
#include "media/still_image.h"

namespace strata::layers {

namespace {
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
    if (!next->has_value()) break;
    auto& frame = **next;
    auto tex = renderer.CreateTexture(frame.image.width, frame.image.height);
    if (!tex || !renderer.Upload(tex, frame.image.rgba.data(), frame.image.width, frame.image.height)) {
      renderer.ReleaseTexture(tex);
      releaseAll();
      return base::Fail("could not make a texture for GIF frame " + std::to_string(textures.size()));
    }
    auto [w, h] = media_rules::DownscaledSize(frame.image.width, frame.image.height, maxSize);
    if (w != frame.image.width || h != frame.image.height) {
      auto scaled = renderer.CopyTexture(tex, w, h);
      renderer.ReleaseTexture(tex);
      tex = scaled;
    }
    textures.push_back(tex);
    delays.push_back(frame.delayMs);
  }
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

}  // namespace strata::layers
