// MetronomeLayer: the layer kind that clicks at a tempo, one click per beat with a louder accent
// on the first beat of each bar. Clicks are synthesised at 1000 Hz in one of six waveforms or
// taken from two sound clips linked in the layer template. It also starts and stops with the
// activation of its own object. The metronome panel edits it; layer-set files save it.
//
// Timing: the beat loop keeps its own due times on the frame clock (it never drifts) and hands
// each click to the mixer a little ahead, at the exact mixer sample of its beat; without a mixer
// (headless tests) the audio source records the one-shot with that sample time. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "layers/base_layer.h"
#include "playback/audio_source.h"

namespace strata::layers {

// A sound clip kept on an object of the layer template, so that the template and every copy of
// it can link the same file click. The clip belongs to whoever filled the holder (scene assembly)
// and is never released by a layer.
class SoundClipHolder : public engine::Component {
  STRATA_COMPONENT(SoundClipHolder)
 public:
  std::shared_ptr<playback::AudioClip> clip;
};

class MetronomeLayer : public BaseLayer {
  STRATA_COMPONENT(MetronomeLayer)
 public:
  MetronomeLayer();
  ~MetronomeLayer() override;

  // Logs "Setting click type to <name>", stores it and rebuilds both clicks.
  void SetClickType(MetronomeClickType type);
  // Clamped to 0..1; also the audio source's volume; rebuilds both clicks.
  void SetVolume(float volume);
  // Clamped to 20..300 beats per minute; a running beat loop restarts and clicks at once.
  void SetTempo(float tempo);
  // Builds the regular and accent click (synthesised, or the linked file clips for File, falling
  // back to Sine when one is missing). Clips this layer synthesised before are released.
  void CreateClickSounds();

  // Settings, saved with the layer set. The panel writes _tempo and _beatsPerBar directly; they
  // are brought into their declared ranges when the beat loop uses them.
  float _tempo = 120;  // beats per minute
  float _volume = 0.5f;
  float _minVolume = 0.3f;  // stored only
  float _maxVolume = 0.7f;  // stored only
  MetronomeClickType _clickType = MetronomeClickType::Sine;
  engine::Ref<SoundClipHolder> _regularClickFile;
  engine::Ref<SoundClipHolder> _accentClickFile;
  float _clickDuration = 0.05f;  // seconds
  float _accentVolume = 0.8f;
  int _beatsPerBar = 4;
  bool _isPlaying = false;

  // Run state, for tests and the editor.
  playback::AudioSource* GetAudioSource() const { return _audioSource.get(); }
  const std::shared_ptr<playback::AudioClip>& ClickClip() const { return _clickClip; }
  const std::shared_ptr<playback::AudioClip>& AccentClickClip() const { return _accentClickClip; }
  int CurrentBeat() const { return _currentBeat; }
  float SampleRate() const { return _sampleRate; }
  bool BeatLoopRunning() const { return IsRoutineRunning(_metronomeCoroutine); }

  const engine::FieldTable& Fields() const override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 protected:
  void OnLayerEnabled() override;
  void OnLayerDisabled() override;
  void OnLayerDestroyed() override;

 private:
  struct Click {
    std::shared_ptr<playback::AudioClip> clip;
    float volumeScale = 0;
    std::int64_t sampleTime = 0;
  };

  std::shared_ptr<playback::AudioClip> GenerateClickSound(float volume);
  void StartBeatLoop();
  engine::Routine MetronomeCoroutine();
  std::int64_t SampleClock() const;
  int OutputRate() const;
  void PlayClick(Click click);
  void ReleaseOwnedClips();

  engine::Ref<playback::AudioSource> _audioSource;
  int _currentBeat = 0;
  float _sampleRate = 48000;  // the output rate, read at creation
  engine::RoutineHandle _metronomeCoroutine;
  std::shared_ptr<playback::AudioClip> _clickClip;
  std::shared_ptr<playback::AudioClip> _accentClickClip;
  // Who releases a clip follows who made it, not the click type of the moment.
  bool _clickClipOwned = false;
  bool _accentClickClipOwned = false;
  // A click given before the audio source woke (a copied object wakes the layer first).
  std::optional<Click> _pendingClick;
};

}  // namespace strata::layers
