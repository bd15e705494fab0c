// Audio clips and the audio source component: what layers play sound through. A source plays
// one clip (or a video's sound stream) with a volume, loop and seek, plus one-shots. With a
// mixer among the scene's backends the sound is heard; without one (headless tests) the source
// keeps time on the frame clock so playback state and timing behave the same. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/mixer.h"
#include "engine/scene.h"

namespace strata::playback {

// PCM samples made into a clip. Whoever makes a clip owns it and releases it once; a second
// release does nothing, and the destructor releases a clip that is still held.
class AudioClip {
 public:
  static std::shared_ptr<AudioClip> FromPcm(audio::Mixer* mixer, std::vector<float> interleaved, int channels,
                                            int sampleRate);
  ~AudioClip() { Release(); }
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  double Length() const { return sampleRate_ > 0 ? static_cast<double>(frames_) / sampleRate_ : 0; }
  std::size_t Frames() const { return frames_; }
  int Channels() const { return channels_; }
  int SampleRate() const { return sampleRate_; }
  audio::ClipId Id() const { return id_; }
  // The samples, kept only when no mixer holds them (tests read them).
  const std::vector<float>& Samples() const { return samples_; }
  void Release();
  bool Released() const { return released_; }

 private:
  AudioClip() = default;
  audio::Mixer* mixer_ = nullptr;
  audio::ClipId id_;
  std::vector<float> samples_;
  std::size_t frames_ = 0;
  int channels_ = 0;
  int sampleRate_ = 0;
  bool released_ = false;
};

class AudioSource : public engine::Component {
  STRATA_COMPONENT(AudioSource)
 public:
  ~AudioSource() override;

  bool playOnAwake = false;
  bool loop = false;

  void SetClip(std::shared_ptr<AudioClip> clip);
  const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
  void Play() { PlayFrom(0); }
  void PlayFrom(double seconds);
  void Stop();
  bool IsPlaying() const;
  double Time() const;
  void SetVolume(float volume);
  float Volume() const { return volume_; }
  void SetLoop(bool on);
  // Mixes `clip` once over the source at volume × scale; Stop cuts it.
  void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale);
  // The same, starting exactly at a mixer sample time (metronome clicks on the beat).
  void PlayOneShotAt(const std::shared_ptr<AudioClip>& clip, float volumeScale, std::int64_t sampleTime);
  // Cuts one-shots given a sample time at or after `notBefore` (mixer samples) that have not
  // begun; one sounding now plays on.
  void CancelScheduledOneShots(std::int64_t notBefore);
  // The sound of a video: the source plays the stream instead of its clip.
  void SetStream(audio::StreamId stream);
  audio::Mixer* Mixer() const { return mixer_; }

  // Recent one-shots, kept only without a mixer (for tests).
  struct OneShot {
    std::shared_ptr<AudioClip> clip;
    float volumeScale;
    std::int64_t sampleTime;  // -1: at once
    double frameTime;         // the frame clock when it was given
  };
  const std::vector<OneShot>& OneShots() const { return oneShots_; }

  void Awake() override;
  void OnDestroy() override;
  const engine::FieldTable& Fields() const override;

 private:
  void Remember(OneShot shot);
  audio::Mixer* mixer_ = nullptr;
  audio::SourceId source_;
  std::shared_ptr<AudioClip> clip_;
  float volume_ = 1;
  // Without a mixer: playback follows the frame clock.
  bool playing_ = false;
  double startFrameTime_ = 0;
  double startOffset_ = 0;
  std::vector<OneShot> oneShots_;
};

}  // namespace strata::playback
