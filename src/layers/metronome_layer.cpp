#include "layers/metronome_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/log.h"
#include "engine/random.h"
#include "layers/sound_synth.h"

namespace strata::layers {

namespace {

// Without a mixer the clicks are made at the program's usual output rate.
constexpr int kRateWithoutMixer = 48000;
// How far ahead of its beat a click goes to the mixer: more than a late frame plus one device
// buffer, so its sample time is still ahead when the audio thread sees it.
constexpr engine::Nanos kScheduleAhead = 100 * 1000 * 1000;
// A gap between the frame clock and the mixer's clock beyond this is drift or a paused
// listener, not buffering: the beat clock is re-anchored on the mixer.
constexpr engine::Nanos kResyncTolerance = 50 * 1000 * 1000;

// Whole output samples in a span of the frame clock, rounded to nearest; exact for long runs.
std::int64_t SamplesIn(engine::Nanos span, int rate) {
  span = std::max<engine::Nanos>(0, span);
  const std::int64_t whole = span / engine::kNanosPerSecond;
  const std::int64_t rest = span % engine::kNanosPerSecond;
  return whole * rate + (rest * rate + engine::kNanosPerSecond / 2) / engine::kNanosPerSecond;
}

void Replace(std::shared_ptr<playback::AudioClip>& slot, bool& owned, std::shared_ptr<playback::AudioClip> next,
             bool nextOwned) {
  if (owned && slot && slot != next) slot->Release();
  slot = std::move(next);
  owned = nextOwned;
}

}  // namespace

MetronomeLayer::MetronomeLayer() { _layerType = LayerTypes::Metronome; }

MetronomeLayer::~MetronomeLayer() = default;

const engine::FieldTable& MetronomeLayer::Fields() const {
  using engine::Persist;
  static const engine::FieldTable table =
      engine::FieldTableBuilder<MetronomeLayer>()
          .Inherit(BaseFields())
          .Field("_tempo", &MetronomeLayer::_tempo).Range(20, 300)
          .Field("_volume", &MetronomeLayer::_volume).Range(0, 1)
          .Field("_minVolume", &MetronomeLayer::_minVolume).Range(0, 1)
          .Field("_maxVolume", &MetronomeLayer::_maxVolume).Range(0, 1)
          .Field("_clickType", &MetronomeLayer::_clickType)
          .Field("_regularClickFile", &MetronomeLayer::_regularClickFile)
          .Field("_accentClickFile", &MetronomeLayer::_accentClickFile)
          .Field("_clickDuration", &MetronomeLayer::_clickDuration).Range(0.01, 0.5)
          .Field("_accentVolume", &MetronomeLayer::_accentVolume).Range(0, 1)
          .Field("_beatsPerBar", &MetronomeLayer::_beatsPerBar).Range(2, 8)
          .Field("_audioSource", &MetronomeLayer::_audioSource, Persist::SceneOnly)
          .Field("_isPlaying", &MetronomeLayer::_isPlaying)
          .Build();
  return table;
}

// Lifecycle ----------------------------------------------------------------------------------

void MetronomeLayer::Awake() {
  auto* mixer = GetScene().Backends().Find<audio::Mixer>();
  _sampleRate = static_cast<float>(mixer ? mixer->SampleRate() : kRateWithoutMixer);
  auto* source = _audioSource.get();
  if (!source) source = Object().GetComponent<playback::AudioSource>();
  if (!source) source = Object().AddComponent<playback::AudioSource>();
  _audioSource = engine::Ref<playback::AudioSource>(source);
  source->playOnAwake = false;
  ClampToDeclaredRanges({"_volume"});
  source->SetVolume(_volume);
  CreateClickSounds();
}

void MetronomeLayer::OnEnable() { OnLayerEnabled(); }

void MetronomeLayer::OnDisable() { OnLayerDisabled(); }

void MetronomeLayer::Update() {
  if (!_pendingClick) return;
  auto click = std::move(*_pendingClick);
  _pendingClick.reset();
  PlayClick(std::move(click));
}

void MetronomeLayer::OnLayerEnabled() {
  _isPlaying = true;
  _currentBeat = 0;
  StartBeatLoop();
}

void MetronomeLayer::OnLayerDisabled() {
  _isPlaying = false;
  StopRoutine(_metronomeCoroutine);
  _metronomeCoroutine = {};
  _pendingClick.reset();
  if (auto* source = _audioSource.get()) source->Stop();
}

void MetronomeLayer::OnLayerDestroyed() {
  if (auto* source = _audioSource.get()) source->Stop();
  _pendingClick.reset();
  ReleaseOwnedClips();
}

void MetronomeLayer::ReleaseOwnedClips() {
  Replace(_clickClip, _clickClipOwned, nullptr, false);
  Replace(_accentClickClip, _accentClickClipOwned, nullptr, false);
}

// Settings -----------------------------------------------------------------------------------

void MetronomeLayer::SetClickType(MetronomeClickType type) {
  base::LogInfo("Setting click type to " + std::string(EnumInfoFor(type).NameOf(static_cast<int>(type))));
  _clickType = type;
  CreateClickSounds();
}

void MetronomeLayer::SetVolume(float volume) {
  if (!std::isnan(volume)) {
    _volume = volume;
    ClampToDeclaredRanges({"_volume"}, /*quiet=*/true);
  }
  if (auto* source = _audioSource.get()) source->SetVolume(_volume);
  CreateClickSounds();
}

void MetronomeLayer::SetTempo(float tempo) {
  if (!std::isnan(tempo)) {
    _tempo = tempo;
    ClampToDeclaredRanges({"_tempo"}, /*quiet=*/true);
  }
  if (_isPlaying) StartBeatLoop();
}

// Clicks -------------------------------------------------------------------------------------

void MetronomeLayer::CreateClickSounds() {
  for (;;) {
    base::LogInfo("Created click Started");
    if (_clickType != MetronomeClickType::File) {
      ClampToDeclaredRanges({"_volume", "_accentVolume"});
      Replace(_clickClip, _clickClipOwned, GenerateClickSound(_volume), true);
      Replace(_accentClickClip, _accentClickClipOwned, GenerateClickSound(_accentVolume), true);
      break;
    }
    auto* regular = _regularClickFile.get();
    auto* accent = _accentClickFile.get();
    if (regular && regular->clip && accent && accent->clip) {
      // The template's clips: played as they are, never released here.
      Replace(_clickClip, _clickClipOwned, regular->clip, false);
      Replace(_accentClickClip, _accentClickClipOwned, accent->clip, false);
      break;
    }
    base::LogError("Audio files not set for File click type! Falling back to Sine wave.");
    _clickType = MetronomeClickType::Sine;
  }
  base::LogInfo("Created click sounds");
}

std::shared_ptr<playback::AudioClip> MetronomeLayer::GenerateClickSound(float volume) {
  if (_clickType == MetronomeClickType::File) return nullptr;
  // The duration sizes the clip: a file's value must not allocate without bound.
  ClampToDeclaredRanges({"_clickDuration"});
  auto samples = sound_synth::ClickSamples(_clickType, _clickDuration, _sampleRate, volume, GetScene().GetRandom());
  auto* mixer = GetScene().Backends().Find<audio::Mixer>();
  return playback::AudioClip::FromPcm(mixer, std::move(samples), 1, static_cast<int>(_sampleRate));
}

// Beat loop ----------------------------------------------------------------------------------

int MetronomeLayer::OutputRate() const {
  auto* source = _audioSource.get();
  auto* mixer = source && source->Mixer() ? source->Mixer() : GetScene().Backends().Find<audio::Mixer>();
  return mixer ? mixer->SampleRate() : kRateWithoutMixer;
}

std::int64_t MetronomeLayer::SampleClock() const {
  auto* mixer = GetScene().Backends().Find<audio::Mixer>();
  if (mixer) return mixer->SampleTime();
  return SamplesIn(GetScene().FrameTime(), kRateWithoutMixer);
}

void MetronomeLayer::StartBeatLoop() {
  StopRoutine(_metronomeCoroutine);
  _metronomeCoroutine = {};
  // The old loop hands each click to the mixer ahead of its beat; one still waiting would sound
  // beside the new loop's first click.
  _pendingClick.reset();
  if (auto* source = _audioSource.get(); source && source->Awoken()) source->CancelScheduledOneShots(SampleClock() + 1);
  // An inactive object gets its loop from the activation hook.
  if (!Object().ActiveInHierarchy() || BeingDestroyed()) return;
  _metronomeCoroutine = StartRoutine(MetronomeCoroutine(), "MetronomeCoroutine");
}

void MetronomeLayer::PlayClick(Click click) {
  auto* source = _audioSource.get();
  if (!source) return;
  if (!source->Awoken()) {
    _pendingClick = std::move(click);
    return;
  }
  // A paused listener holds the mixer's clock: clicks given now would all land on its restart.
  if (auto* mixer = source->Mixer(); mixer && mixer->ListenerPaused()) return;
  source->PlayOneShotAt(click.clip, click.volumeScale, click.sampleTime);
}

engine::Routine MetronomeLayer::MetronomeCoroutine() {
  const int rate = OutputRate();
  const engine::Nanos anchorTime = GetScene().FrameTime();
  std::int64_t anchorSample = SampleClock();
  engine::Nanos due = anchorTime;
  while (_isPlaying) {
    const engine::Nanos now = GetScene().FrameTime();
    const std::int64_t drift = SampleClock() - (anchorSample + SamplesIn(now - anchorTime, rate));
    if (std::llabs(drift) > SamplesIn(kResyncTolerance, rate)) anchorSample += drift;

    const bool accent = _currentBeat == 0;
    if (accent)
      ClampToDeclaredRanges({"_accentVolume"});
    else
      ClampToDeclaredRanges({"_volume"});
    const auto& clip = accent ? _accentClickClip : _clickClip;
    const float scale = accent ? _accentVolume : _volume;
    if (clip)
      PlayClick({clip, scale, anchorSample + SamplesIn(due - anchorTime, rate)});
    else
      base::LogWarning("Click sound is null! Check audio file settings.");

    // A bar of 0 beats would divide by zero, a tempo of 0 would never wake.
    ClampToDeclaredRanges({"_beatsPerBar"});
    _currentBeat = (_currentBeat + 1) % _beatsPerBar;
    ClampToDeclaredRanges({"_tempo"});
    due += engine::Seconds(static_cast<double>(60.0f / _tempo));
    co_await engine::WaitUntilTime(due - kScheduleAhead);
  }
}

}  // namespace strata::layers
