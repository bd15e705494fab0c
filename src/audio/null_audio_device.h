// An ideal audio device for tests: nothing plays on its own; the test pulls samples by hand
// and analyses them. The output rate is the mixer's (make the mixer with 44100 or 48000).
#pragma once

#include <cstddef>
#include <vector>

#include "audio/audio_device.h"

namespace strata::audio {

// Main thread only: Render() runs the mixer's audio side on the calling thread.
class NullAudioDevice final : public AudioDevice {
 public:
  explicit NullAudioDevice(Mixer& mixer) : AudioDevice(mixer) {}

  bool IsSilent() const override { return true; }

  // Renders `frames` frames of interleaved stereo, in one mixer call.
  std::vector<float> Render(size_t frames);
  // Renders `frames` frames in calls of at most `block` frames each, as a device would.
  std::vector<float> RenderInBlocks(size_t frames, size_t block);
};

}  // namespace strata::audio
