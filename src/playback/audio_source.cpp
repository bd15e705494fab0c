/*
 * Plays clips through a mixer when the scene has one, and otherwise imitates playback by
 * arithmetic on the frame clock. Awake looks up the mixer and creates the source in it; playback
 * calls then test both and take the mixer branch or the clock branch. Before Awake and after
 * OnDestroy they take the clock branch too. Volume, loop and clip are kept in the component, so
 * values set early reach the mixer in Awake.
 */
#include "playback/audio_source.h"

#include <cmath>

namespace strata::playback {

std::shared_ptr<AudioClip> AudioClip::FromPcm(audio::Mixer* mixer, std::vector<float> interleaved, int channels,
                                              int sampleRate) {
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->channels_ = channels;
  clip->sampleRate_ = sampleRate;
  // Counted before the vector is moved away. 7 floats in 2 channels give 3 frames; a channel count
  // of 0 gives 0 instead of a division by zero.
  clip->frames_ = channels > 0 ? interleaved.size() / static_cast<std::size_t>(channels) : 0;
  clip->mixer_ = mixer;
  if (mixer)
    clip->id_ = mixer->CreateClip(std::move(interleaved), channels, sampleRate);
  else
    clip->samples_ = std::move(interleaved);
  return clip;
}

void AudioClip::Release() {
  if (released_) return;
  released_ = true;
  // The mixer is held by plain pointer, so it must still exist when an unreleased clip is dropped.
  if (mixer_ && id_.Valid()) mixer_->ReleaseClip(id_);
  samples_.clear();
  samples_.shrink_to_fit();
}

AudioSource::~AudioSource() = default;

const engine::FieldTable& AudioSource::Fields() const {
  static const engine::FieldTable table = engine::FieldTableBuilder<AudioSource>()
                                              .Field("playOnAwake", &AudioSource::playOnAwake)
                                              .Field("loop", &AudioSource::loop)
                                              .Field("volume", &AudioSource::volume_)
                                              .Range(0, 1)
                                              .Build();
  return table;
}

void AudioSource::Awake() {
  mixer_ = GetScene().Backends().Find<audio::Mixer>();
  if (mixer_) {
    source_ = mixer_->CreateSource();
    mixer_->SetVolume(source_, volume_);
    mixer_->SetLoop(source_, loop);
    // A clip set before the source woke reaches the mixer now.
    if (clip_ && !clip_->Released()) mixer_->SetClip(source_, clip_->Id());
  }
  if (playOnAwake && clip_) Play();
}

void AudioSource::OnDestroy() {
  if (mixer_ && source_.Valid()) mixer_->DestroySource(source_);
  // An empty id sends later calls to the clock branch instead of to a destroyed source.
  source_ = {};
  playing_ = false;
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  // Stopping first keeps the old clip's clock from running on under the new one; the caller has to
  // call Play again.
  Stop();
  clip_ = std::move(clip);
  if (mixer_ && source_.Valid()) mixer_->SetClip(source_, clip_ && !clip_->Released() ? clip_->Id() : audio::ClipId{});
}

void AudioSource::PlayFrom(double seconds) {
  if (mixer_ && source_.Valid()) {
    mixer_->PlayFrom(source_, seconds);
    return;
  }
  playing_ = true;
  startOffset_ = seconds;
  startFrameTime_ = GetScene().FrameTimeSeconds();
}

void AudioSource::Stop() {
  if (mixer_ && source_.Valid()) mixer_->Stop(source_);
  playing_ = false;
  oneShots_.clear();
}

bool AudioSource::IsPlaying() const {
  if (mixer_ && source_.Valid()) return mixer_->IsPlaying(source_);
  if (!playing_) return false;
  // A looping or clipless source counts as playing until Stop. Otherwise the end is computed: a 2
  // s clip started at 1.5 s ends after 0.5 s of frame time, while playing_ stays true.
  if (loop || !clip_) return playing_;
  return Time() < clip_->Length();
}

double AudioSource::Time() const {
  if (mixer_ && source_.Valid()) return mixer_->Time(source_);
  if (!playing_) return 0;
  double t = startOffset_ + (GetScene().FrameTimeSeconds() - startFrameTime_);
  // A 2 s loop at 2.5 s reads 0.5 s. The length test keeps fmod from dividing by zero and
  // returning NaN.
  if (loop && clip_ && clip_->Length() > 0) t = std::fmod(t, clip_->Length());
  return t;
}

void AudioSource::SetVolume(float volume) {
  volume_ = volume;
  if (mixer_ && source_.Valid()) mixer_->SetVolume(source_, volume);
}

void AudioSource::SetLoop(bool on) {
  loop = on;
  if (mixer_ && source_.Valid()) mixer_->SetLoop(source_, on);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
  if (!clip || clip->Released()) return;
  if (mixer_ && source_.Valid()) {
    mixer_->PlayOneShot(source_, clip->Id(), volumeScale);
    return;
  }
  Remember({clip, volumeScale, -1, GetScene().FrameTimeSeconds()});
}

void AudioSource::PlayOneShotAt(const std::shared_ptr<AudioClip>& clip, float volumeScale, std::int64_t sampleTime) {
  if (!clip || clip->Released()) return;
  if (mixer_ && source_.Valid()) {
    mixer_->PlayOneShotAt(source_, clip->Id(), volumeScale, sampleTime);
    return;
  }
  Remember({clip, volumeScale, sampleTime, GetScene().FrameTimeSeconds()});
}

void AudioSource::CancelScheduledOneShots(std::int64_t notBefore) {
  if (mixer_ && source_.Valid()) {
    mixer_->CancelScheduledOneShots(source_, notBefore);
    return;
  }
  // With notBefore 48000, shots at 48000 and later go; 47999 stays, and so does an immediate shot,
  // marked -1.
  std::erase_if(oneShots_, [notBefore](const OneShot& s) { return s.sampleTime >= notBefore; });
}

void AudioSource::Remember(OneShot shot) {
  constexpr std::size_t kKept = 256;
  // The oldest entry makes room, so the list holds at most 256 and does not keep clips alive
  // without bound.
  if (oneShots_.size() >= kKept) oneShots_.erase(oneShots_.begin());
  oneShots_.push_back(std::move(shot));
}

void AudioSource::SetStream(audio::StreamId stream) {
  // The stream id is not stored, so a call before Awake has no effect.
  if (mixer_ && source_.Valid()) mixer_->SetSourceStream(source_, stream);
}

}  // namespace strata::playback
