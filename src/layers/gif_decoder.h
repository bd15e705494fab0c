// GifDecoder: a GIF file or its bytes as timed whole-canvas frames, each its own texture, with
// the delay rules of the media layer (file delays clamped, frames without one carrying the last
// one forward, evenly spaced frames when the file gives none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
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

}  // namespace strata::layers
