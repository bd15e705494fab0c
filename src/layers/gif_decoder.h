// GifDecoder: a GIF file or its bytes as timed whole-canvas frames, each its own texture, with
// the delay rules of the media layer (file delays clamped, frames without one carrying the last
// one forward, evenly spaced frames when the file gives none). GifPictures: the same frames for
// playing, in two textures that the frames take turns in, each filled when its frame is due.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "media/gif_animation.h"
#include "render/renderer.h"

namespace strata::layers {

struct GifFrame {
  GifFrame(render::TextureId tex, float delay, bool customDelay)
      : texture(tex), frameDelay(delay), hasCustomDelay(customDelay) {}
  render::TextureId texture;
  float frameDelay;     // seconds
  bool hasCustomDelay;  // the file gave this frame a delay above 0
};

class GifDecoder {
 public:
  static constexpr float DEFAULT_FRAME_DELAY = 0.1f;
  static constexpr float MIN_FRAME_DELAY = 0.02f;
  static constexpr float MAX_FRAME_DELAY = 0.5f;
  static constexpr float BROWSER_SPEED_MULTIPLIER = 0.1f;

  // Frames in file order; the caller owns their textures. `maxSize` > 0 scales larger frames
  // down to fit. Decoded straight from memory: no temporary file. An error names the reason;
  // on error every texture made so far is released.
  static base::Result<std::vector<GifFrame>> GetFrames(render::Renderer& renderer, std::vector<std::uint8_t> data,
                                                       int maxSize);
  static base::Result<std::vector<GifFrame>> GetFrames(render::Renderer& renderer, const std::string& filePath,
                                                       int maxSize);
};

// A GIF being played. Memory stays at a few pictures of the canvas size whatever the number of
// frames, and no frame of the main loop decodes more than one small frame (see GifAnimation).
// The frames' textures belong to whoever takes Frames(); frame i is in texture i % 2.
class GifPictures {
 public:
  // Canvases over this area are composed scaled down (1080p GIFs keep their size).
  static constexpr int64_t kMaxPicturePixels = int64_t{1920} * 1080;

  GifPictures(render::Renderer& renderer, std::vector<std::uint8_t> bytes);
  // From a file, read off the main thread when it is large; over `maxFileBytes` is an error.
  GifPictures(render::Renderer& renderer, const std::string& filePath, std::size_t maxFileBytes);
  // False while the first frame is still being decoded off the main thread.
  bool Ready() const { return animation_.Ready(); }
  // Once ready: the frames, with the first one's picture in its texture, or the error (a file
  // with no frame that decodes). Called once.
  base::Result<std::vector<GifFrame>> Frames();

  enum class Put { Shown, Waiting, ListEnded };
  // Fills frame `index`'s texture with its picture. Waiting: not decoded yet, ask again next
  // frame. ListEnded: frames from `index` on turned out damaged; Count() frames remain.
  Put Prepare(std::size_t index);
  std::size_t Count() const { return count_; }
  // A line about frames lost to damage, once.
  std::string TakeWarning() { return animation_.TakeWarning(); }

 private:
  render::Renderer& renderer_;
  media::GifAnimation animation_;
  render::TextureId textures_[2];
  std::size_t count_ = 0;
  long uploaded_ = -1;  // the frame whose picture was put up last
};

}  // namespace strata::layers
