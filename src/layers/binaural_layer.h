// BinauralLayer: the layer kind that plays a binaural beat, a stereo loop with a sine at
// baseFrequency on the left and at baseFrequency + frequencyOffset on the right, at a volume
// drawn within the layer's volume range each time it is switched on. The binaural panel edits
// its numbers; layer-set files save them. Main thread only.
#pragma once

#include <memory>

#include "layers/base_layer.h"
#include "playback/audio_source.h"

namespace strata::layers {

class BinauralLayer : public BaseLayer {
  STRATA_COMPONENT(BinauralLayer)
 public:
  ~BinauralLayer() override;

  // Makes sure the audio source exists, gives it a newly generated clip (releasing the one this
  // layer made before), draws a volume and plays from the start, whether or not the layer is on.
  void PlayBinaural();
  // A volume drawn between minVolume and maxVolume; playback is neither started nor stopped.
  void SetVolume();
  // The audio source's volume (linear, 0..1), when the source exists.
  void SetVolume(float volume);

  // Saved settings, written by the binaural panel. Hertz, and linear gains for the rest.
  float baseFrequency = 220;
  float frequencyOffset = 4;
  float amplitude = 0.5f;  // peak sample value before volume, 0..1: above 1 the tone would clip
  float minVolume = 0.5f;
  float maxVolume = 1;
  // Rate of the generated clip in hertz; fixed. The loop (one second for whole hertz, at most
  // ten) holds whole periods of both channels, so it joins without a click.
  static constexpr float sampleRate = 44100;

  playback::AudioSource* GetAudioSource() const { return audioSource.get(); }
  // The clip this layer generated and owns (the one its source holds).
  const std::shared_ptr<playback::AudioClip>& Clip() const { return clip_; }

  const engine::FieldTable& Fields() const override;
  void Start() override;

 protected:
  void OnLayerEnabled() override;
  void OnLayerDisabled() override;
  void OnLayerDestroyed() override;

 private:
  void EnsureAudioSource();
  void AssignNewClip();
  float DrawVolume();
  std::shared_ptr<playback::AudioClip> CreateBinauralClip();

  engine::Ref<playback::AudioSource> audioSource;
  std::shared_ptr<playback::AudioClip> clip_;
};

}  // namespace strata::layers
