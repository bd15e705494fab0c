// The program's video backend: the FFmpeg player behind the VideoPlayer component, and the
// mixer behind the global audio listener. Main thread only.
#pragma once

#include <memory>

#include "audio/mixer.h"
#include "engine/audio_listener.h"
#include "playback/video_player.h"

namespace strata::playback {

// A factory for the scene's backends: each VideoPlayer component gets its own FFmpeg player.
VideoBackendFactory FfmpegVideoBackendFactory();

class MixerListener final : public engine::AudioListener {
 public:
  explicit MixerListener(audio::Mixer& mixer) : mixer_(mixer) {}
  void SetVolume(float volume) override { mixer_.SetListenerVolume(volume); }
  float Volume() const override { return mixer_.ListenerVolume(); }
  void SetPaused(bool paused) override { mixer_.SetListenerPaused(paused); }
  bool Paused() const override { return mixer_.ListenerPaused(); }

 private:
  audio::Mixer& mixer_;
};

}  // namespace strata::playback
