/*
 * Drives one video backend for a scene component and carries its output onward: pictures to the
 * target texture, sound to an audio source. Awake obtains the backend and hooks up its callbacks,
 * Prepare hands over the settings, and Update runs it. With no backend, the playback commands do
 * nothing.
 */
#include "playback/video_player.h"

#include "playback/picture_upload.h"
#include "render/renderer.h"

namespace strata::playback {

VideoPlayer::~VideoPlayer() = default;

const engine::FieldTable& VideoPlayer::Fields() const {
  static const engine::FieldTable table = engine::FieldTableBuilder<VideoPlayer>()
                                              .Field("url", &VideoPlayer::url)
                                              .Field("playOnAwake", &VideoPlayer::playOnAwake)
                                              .Field("isLooping", &VideoPlayer::isLooping)
                                              .Field("skipOnDrop", &VideoPlayer::skipOnDrop)
                                              .Build();
  return table;
}

void VideoPlayer::Awake() {
  if (auto* factory = GetScene().Backends().Find<VideoBackendFactory>(); factory && *factory) backend_ = (*factory)();
  if (!backend_) return;
  backend_->onError = [this](const std::string& message) { errorReceived.Raise(*this, message); };
  backend_->onFrame = [this](const video::Picture& picture) {
    // Renderer and texture are looked up for each picture, so the target may change during
    // playback; with either missing, the picture is dropped.
    auto* renderer = GetScene().Backends().Find<render::Renderer>();
    if (!renderer || !targetTexture) return;
    (void)UploadPicture(*renderer, render::TextureId{targetTexture}, picture);
  };
  backend_->SetLoop(isLooping);
}

void VideoPlayer::OnDestroy() {
  // The backend goes before the stream, because its sound callback pushes into that stream.
  if (backend_) backend_->Stop();
  backend_.reset();
  if (streamMixer_ && stream_.Valid()) streamMixer_->DestroyStream(stream_);
  stream_ = {};
}

void VideoPlayer::Update() {
  if (backend_) backend_->Update();
}

void VideoPlayer::Prepare() {
  if (!backend_) return;
  // Sound is connected first because the backend reads audioRate in its own Prepare. The url and
  // isLooping fields are read here too, so a new url needs another Prepare.
  ConnectAudio();
  backend_->SetLoop(isLooping);
  backend_->SetUrl(url);
  backend_->Prepare();
}

void VideoPlayer::Play() {
  if (backend_) backend_->Play();
}

void VideoPlayer::Stop() {
  if (backend_) backend_->Stop();
}

void VideoPlayer::Seek(double seconds) {
  if (backend_) backend_->Seek(seconds);
}

void VideoPlayer::SetLooping(bool on) {
  isLooping = on;
  if (backend_) backend_->SetLoop(on);
}

void VideoPlayer::SetTargetAudioSource(int track, AudioSource* source) {
  if (track != 0) return;
  audioTarget_ = engine::Ref<AudioSource>(source);
  routesToSource_ = source != nullptr;
  // With a track volume of 0.3, routing sets the backend to 1.0 and a null source brings back 0.3.
  // The stream itself is connected at the next Prepare.
  if (backend_) backend_->SetVolume(routesToSource_ ? 1.0f : trackVolume_);
}

void VideoPlayer::SetDirectAudioVolume(int track, float volume) {
  if (track != 0) return;
  trackVolume_ = volume;
  // Routed through an audio source, the source's volume is the one heard; scaling the track as
  // well would apply the volume twice.
  if (backend_) backend_->SetVolume(routesToSource_ ? 1.0f : volume);
}

// The video's sound goes through the target audio source: a push stream in the source's mixer.
void VideoPlayer::ConnectAudio() {
  auto* source = audioTarget_.get();
  auto* mixer = source ? source->Mixer() : nullptr;
  if (!backend_ || !mixer) return;
  // Repeated Prepare calls on the same mixer reuse the stream.
  if (!stream_.Valid() || streamMixer_ != mixer) {
    // Two channels at the mixer's own rate; the last argument is half that rate, 24000 at 48000
    // Hz.
    stream_ = mixer->CreateStream(2, mixer->SampleRate(), static_cast<std::size_t>(mixer->SampleRate()) / 2);
    streamMixer_ = mixer;
  }
  // Done on each Prepare, since the target may now be a different source on the same mixer.
  source->SetStream(stream_);
  backend_->audioRate = mixer->SampleRate();
  backend_->onAudio = [mixer, stream = stream_](const float* samples, std::size_t frames) {
    return mixer->PushStream(stream, samples, frames);
  };
}

}  // namespace strata::playback
