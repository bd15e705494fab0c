// The audio output seen by the program: something that pulls the mixer's output and says at
// which rate. Implementations: SdlAudioDevice (speakers), SilentAudioDevice (no output
// available: renders in real time into nothing), NullAudioDevice (tests render by hand).
#pragma once

#include "audio/mixer.h"

namespace strata::audio {

// Holds a reference to a mixer it does not own; the device must be destroyed before the mixer.
// Methods are called on the main thread.
class AudioDevice {
 public:
  explicit AudioDevice(Mixer& mixer) : mixer_(mixer) {}
  virtual ~AudioDevice() = default;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // The output rate in Hz: the rate the mixer renders at.
  int SampleRate() const { return mixer_.SampleRate(); }
  // True when no sound reaches a speaker (silent and null devices).
  virtual bool IsSilent() const = 0;
  Mixer& GetMixer() { return mixer_; }

 protected:
  Mixer& mixer_;
};

}  // namespace strata::audio
