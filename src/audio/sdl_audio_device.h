// Sound through SDL's default audio driver and output: SDL's audio thread pulls float stereo
// from the mixer at the mixer's rate (SDL converts to whatever the hardware wants).
// Feature list: default device only; float32 stereo; no capture; no hot-plug handling.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/audio_device.h"

namespace strata::audio {

// Open and destroy on the main thread. The callback runs on SDL's audio thread and only calls
// Mixer::Render.
class SdlAudioDevice final : public AudioDevice {
 public:
  // The default output, or, when SDL audio cannot start or no device opens, a
  // SilentAudioDevice after exactly one warning line. Never fails.
  static std::unique_ptr<AudioDevice> Open(Mixer& mixer, int bufferFrames = 512);
  ~SdlAudioDevice() override;

  bool IsSilent() const override { return false; }
  const std::string& DriverName() const { return driver_; }

 private:
  SdlAudioDevice(Mixer& mixer, uint32_t device, std::string driver);

  uint32_t device_;
  std::string driver_;
};

}  // namespace strata::audio
