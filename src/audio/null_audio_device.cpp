/*
 * Pulls sound from the mixer on the calling thread into a new stereo vector, in one call or block
 * by block.
 */
#include "audio/null_audio_device.h"

#include <algorithm>

namespace strata::audio {

std::vector<float> NullAudioDevice::Render(size_t frames) {
  std::vector<float> out(frames * Mixer::kOutputChannels);
  mixer_.Render(out.data(), frames);
  return out;
}

std::vector<float> NullAudioDevice::RenderInBlocks(size_t frames, size_t block) {
  std::vector<float> out(frames * Mixer::kOutputChannels);
  // A block of 0 would never advance the loop. 10 frames in blocks of 4 render as 4, 4 and 2.
  block = std::max<size_t>(block, 1);
  for (size_t done = 0; done < frames;) {
    const size_t n = std::min(block, frames - done);
    mixer_.Render(out.data() + done * Mixer::kOutputChannels, n);
    done += n;
  }
  return out;
}

}  // namespace strata::audio
