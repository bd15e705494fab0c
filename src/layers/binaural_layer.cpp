/*
 * Generates a stereo loop from the layer's settings and plays it through an audio source on the
 * same object. Start() prepares source and clip and leaves the layer off; the shared switch then
 * reaches the hooks here, which play or stop the source. The layer keeps its own reference to the
 * clip, so that it can release the clip when it is replaced or the layer is destroyed.
 */
#include "layers/binaural_layer.h"

#include <cmath>

#include "base/log.h"
#include "engine/random.h"
#include "layers/sound_synth.h"

namespace strata::layers {

BinauralLayer::~BinauralLayer() = default;

const engine::FieldTable& BinauralLayer::Fields() const {
  using engine::Persist;
  // The frequency ranges keep both channels audible and below the Nyquist frequency of the
  // clip; nothing unbounded is allocated from them, but a NaN would silence the whole mix.
  static const engine::FieldTable table = engine::FieldTableBuilder<BinauralLayer>()
                                              .Inherit(BaseFields())
                                              .Field("baseFrequency", &BinauralLayer::baseFrequency)
                                              .Range(20, 20000)
                                              .Field("frequencyOffset", &BinauralLayer::frequencyOffset)
                                              .Range(-1000, 1000)
                                              .Field("amplitude", &BinauralLayer::amplitude)
                                              .Range(0, 1)
                                              .Field("minVolume", &BinauralLayer::minVolume)
                                              .Range(0, 1)
                                              .Field("maxVolume", &BinauralLayer::maxVolume)
                                              .Range(0, 1)
                                              .Field("audioSource", &BinauralLayer::audioSource, Persist::SceneOnly)
                                              .Build();
  return table;
}

void BinauralLayer::Start() {
  _layerType = LayerTypes::Binaural;
  EnsureAudioSource();
  AssignNewClip();
  // Overrides a saved enabled flag, so the layer is off after starting. Since the clip is already
  // made, a later switch on normally just draws a volume and plays.
  SetLayerEnabled(false);
}

void BinauralLayer::EnsureAudioSource() {
  // A source that is already linked keeps its own loop and awake settings; only one found on the
  // object or added here is configured.
  if (audioSource) return;
  auto* source = Object().GetComponent<playback::AudioSource>();
  if (!source) source = Object().AddComponent<playback::AudioSource>();
  source->playOnAwake = false;
  source->SetLoop(true);
  audioSource = engine::Ref<playback::AudioSource>(source);
}

void BinauralLayer::AssignNewClip() {
  auto previous = std::move(clip_);
  clip_ = CreateBinauralClip();
  // The source gets the new clip before the old one is released, so it is not left holding a
  // released clip.
  if (auto* source = audioSource.get()) source->SetClip(clip_);
  if (previous) previous->Release();
}

std::shared_ptr<playback::AudioClip> BinauralLayer::CreateBinauralClip() {
  // Above full scale the tone would clip into a louder, harsher sound on headphones.
  ClampToDeclaredRanges({"baseFrequency", "frequencyOffset", "amplitude"});
  auto samples = sound_synth::BinauralSamples(baseFrequency, frequencyOffset, amplitude, sampleRate);
  audio::Mixer* mixer = GetScene().Backends().Find<audio::Mixer>();
  return playback::AudioClip::FromPcm(mixer, std::move(samples), 2, static_cast<int>(sampleRate));
}

float BinauralLayer::DrawVolume() {
  // Corrects the bounds before drawing: a maxVolume of 1.5 is written back as 1, and the draw uses
  // that.
  ClampToDeclaredRanges({"minVolume", "maxVolume"});
  return GetScene().GetRandom().Range(minVolume, maxVolume);
}

void BinauralLayer::PlayBinaural() {
  EnsureAudioSource();
  AssignNewClip();
  SetVolume(DrawVolume());
  if (auto* source = audioSource.get()) source->Play();
}

void BinauralLayer::SetVolume() { SetVolume(DrawVolume()); }

void BinauralLayer::SetVolume(float volume) {
  if (auto* source = audioSource.get()) source->SetVolume(volume);
}

void BinauralLayer::OnLayerEnabled() {
  auto* source = audioSource.get();
  if (!source || !source->Clip()) {
    PlayBinaural();
    return;
  }
  // Reuses the existing clip, so a frequency or amplitude changed since it was generated is heard
  // only after PlayBinaural() makes a new one. The volume is drawn afresh.
  SetVolume(DrawVolume());
  source->Play();
}

void BinauralLayer::OnLayerDisabled() {
  if (auto* source = audioSource.get()) source->Stop();
}

void BinauralLayer::OnLayerDestroyed() {
  if (auto* source = audioSource.get()) {
    // Stops and detaches the source before the clip is released, because the source may still be
    // playing it.
    source->Stop();
    source->SetClip(nullptr);
  }
  if (clip_) clip_->Release();
  clip_.reset();
}

}  // namespace strata::layers
