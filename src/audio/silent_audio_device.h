// The device used when no audio output can be opened: a thread renders the mixer in real time
// and throws the samples away, so playback positions, clip ends and the sample clock move on
// exactly as with speakers and the program behaves the same, only silently.
#pragma once

#include <atomic>
#include <thread>

#include "audio/audio_device.h"

namespace strata::audio {

// Construct and destroy on the main thread; the render thread is internal.
class SilentAudioDevice final : public AudioDevice {
 public:
  // blockFrames: frames rendered per wake-up.
  explicit SilentAudioDevice(Mixer& mixer, size_t blockFrames = 512);
  ~SilentAudioDevice() override;

  bool IsSilent() const override { return true; }

 private:
  void Run();

  const size_t blockFrames_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace strata::audio
