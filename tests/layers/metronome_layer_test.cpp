// The metronome layer: the click waveforms and sizes, beat timing and accents on the manual clock
// and in samples rendered by the mixer (a click starts on the exact sample of its beat), the
// settings and their clamps, file clicks, and who releases which clip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "audio/mixer.h"
#include "audio/null_audio_device.h"
#include "engine/random.h"
#include "fixtures/layer_fixture.h"
#include "layers/metronome_layer.h"
#include "layers/sound_synth.h"

namespace strata::layers {
namespace {

using base::LogLevel;
using Type = MetronomeClickType;

// Output samples from the start of the frame clock to `t`, rounded to nearest.
std::int64_t SamplesAt(engine::Nanos t, int rate) {
  return static_cast<std::int64_t>(std::llround(static_cast<long double>(t) * rate / 1e9L));
}
engine::Nanos BeatNanos(float tempo) { return engine::Seconds(static_cast<double>(60.0f / tempo)); }

TEST(ClickWaveformTest, EachTypeHasItsShapeUnderTheFallingEnvelope) {
  // 1000 Hz at 48 kHz: 48 samples per cycle, so sample 12 is a quarter cycle.
  struct Case {
    Type type;
    std::size_t index;
    float wave;
  } cases[] = {
      {Type::Sine, 0, 0},          {Type::Sine, 12, 1},          {Type::Sine, 36, -1},
      {Type::Square, 0, 1},        {Type::Square, 12, 1},        {Type::Square, 30, -1},
      {Type::Triangle, 0, -1},     {Type::Triangle, 12, 0},      {Type::Triangle, 24, 1},
      {Type::Triangle, 36, 0},     {Type::Sawtooth, 0, -1},      {Type::Sawtooth, 24, 0},
      {Type::Sawtooth, 47, 47.0f / 24 - 1},                      {Type::Custom, 0, 0},
      {Type::Custom, 12, 0.5f},    {Type::Custom, 8, 0.9f * 0.8660254f},
      {Type::Sine, 2399, 0},  // the last sample: envelope 1/2400, the cycle back at 0
  };
  engine::SeededRandom random(1);
  const float volume = 0.5f;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << EnumInfoFor(c.type).NameOf(static_cast<int>(c.type)) << "[" << c.index
                                      << "]");
    auto s = sound_synth::ClickSamples(c.type, 0.05f, 48000, volume, random);
    ASSERT_EQ(s.size(), 2400u);
    const float envelope = 1.0f - static_cast<float>(c.index) / 2400.0f;
    EXPECT_NEAR(s[c.index], c.wave * envelope * volume, 2e-4);
  }
  // The envelope falls linearly from full height: peaks of successive cycles of a square click.
  auto square = sound_synth::ClickSamples(Type::Square, 0.05f, 48000, 1, random);
  EXPECT_FLOAT_EQ(square[0], 1);
  EXPECT_NEAR(square[1200], 0.5f, 1e-6);
  EXPECT_TRUE(sound_synth::ClickSamples(Type::File, 0.05f, 48000, 1, random).empty());
}

TEST(ClickWaveformTest, NoiseDrawsEverySampleFromTheInjectedSource) {
  engine::ScriptedRandom random;
  random.QueueUnit(0);
  random.QueueUnit(1);
  random.QueueUnit(0.5);
  random.fallbackUnit = 0.75;
  auto s = sound_synth::ClickSamples(Type::Noise, 0.01f, 44100, 0.5f, random);
  ASSERT_EQ(s.size(), 441u);
  EXPECT_FLOAT_EQ(s[0], -0.5f);
  EXPECT_FLOAT_EQ(s[1], 1.0f * (1 - 1.0f / 441) * 0.5f);
  EXPECT_FLOAT_EQ(s[2], 0);
  EXPECT_FLOAT_EQ(s[3], 0.5f * (1 - 3.0f / 441) * 0.5f);
}

TEST(ClickWaveformTest, SampleCountIsTheDurationRoundedUpInSinglePrecision) {
  struct Case {
    float duration, rate;
    std::size_t count;
  } cases[] = {{0.05f, 48000, 2400}, {0.05f, 44100, 2205}, {0.01f, 44100, 441},
               {0.5f, 48000, 24000}, {0.033f, 44100, 1456}, {0.021f, 48000, 1008}};
  for (const auto& c : cases) {
    EXPECT_EQ(sound_synth::ClickSampleCount(c.duration, c.rate), c.count) << c.duration << " s at " << c.rate;
  }
}

class MetronomeLayerTest : public strata::testing::LayerSceneFixture {
 protected:
  void SetUp() override { BuildScene(); }
  // A metronome made as scene data is: it starts clicking when made, so it is switched off and
  // its recorded clicks dropped before the test switches it on.
  MetronomeLayer* AddMetronome(const std::string& name = "Click") {
    auto* obj = scene->CreateObject(name, container);
    auto* layer = obj->AddComponent<MetronomeLayer>();
    layer->SetLayerName(name);
    layer->SetLayerEnabled(false);
    return layer;
  }
  // A new scene whose mixer renders at `rate`, for a case of its own; nothing rendered yet.
  void RebuildWithMixer(int rate) {
    scene.reset();
    device.reset();
    rendered.clear();
    scene = std::make_unique<engine::Scene>("Viewer", Services());
    engine::Scene::SetCurrent(scene.get());
    UseMixer(rate);
    BuildScene();
  }
  const std::vector<playback::AudioSource::OneShot>& Shots(MetronomeLayer* layer) {
    return layer->GetAudioSource()->OneShots();
  }
  // Frames of `dt` seconds until `seconds` have passed; with a mixer the device renders in
  // step, one frame ahead of the clock, as a real device buffer runs ahead.
  void Run(double seconds, double dt = 1.0 / 60) {
    const engine::Nanos end = clock.Now() + engine::Seconds(seconds);
    while (clock.Now() < end) {
      Step(engine::Seconds(dt));
      if (device) RenderUntil(clock.Now() + engine::Seconds(dt));
    }
  }
  void RenderUntil(engine::Nanos t) {
    const std::int64_t want = SamplesAt(t, mixer->SampleRate()) - mixer->SampleTime();
    if (want <= 0) return;
    auto block = device->Render(static_cast<std::size_t>(want));
    rendered.insert(rendered.end(), block.begin(), block.end());
  }
  // Output sample indices where a click starts (left channel turns non-zero after silence).
  std::vector<std::int64_t> Onsets() const {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < rendered.size() / 2; ++i)
      if (rendered[2 * i] != 0 && (i == 0 || rendered[2 * (i - 1)] == 0)) out.push_back(static_cast<std::int64_t>(i));
    return out;
  }

  std::vector<float> rendered;
};

TEST_F(MetronomeLayerTest, BeatsFallOnTheirSampleWithAnAccentOnEachBarStart) {
  struct Case {
    float tempo;
    int beatsPerBar;
  } cases[] = {{120, 4}, {140, 3}, {300, 2}, {20, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tempo << " bpm, " << c.beatsPerBar << " per bar");
    auto* layer = AddMetronome();
    layer->_tempo = c.tempo;
    layer->_beatsPerBar = c.beatsPerBar;
    const double start = Now();
    layer->SetLayerEnabled(true);
    const int beats = 9;
    const double interval = engine::ToSeconds(BeatNanos(c.tempo));
    Run(interval * (beats - 1) + 0.01);
    const auto& shots = Shots(layer);
    ASSERT_EQ(shots.size(), static_cast<std::size_t>(beats));
    for (int k = 0; k < beats; ++k) {
      SCOPED_TRACE(k);
      const bool accent = k % c.beatsPerBar == 0;
      EXPECT_EQ(shots[k].clip, accent ? layer->AccentClickClip() : layer->ClickClip());
      EXPECT_FLOAT_EQ(shots[k].volumeScale, accent ? 0.8f : 0.5f);
      // Not rounded to a frame: the sample of the beat itself.
      const engine::Nanos beat = engine::Seconds(start) + BeatNanos(c.tempo) * k;
      EXPECT_EQ(shots[k].sampleTime, SamplesAt(beat, 48000));
      // Handed over ahead of its beat, never after it.
      EXPECT_LE(shots[k].frameTime, engine::ToSeconds(beat) + 1e-9);
    }
    // The first (accent) click sounds at once.
    EXPECT_DOUBLE_EQ(shots[0].frameTime, start);
    scene->Destroy(&layer->Object());
    Run(0.02);
  }
}

TEST_F(MetronomeLayerTest, RenderedClicksStartOnTheExactSampleOfTheirBeat) {
  struct Case {
    int rate;
    float tempo;
    double frame;
  } cases[] = {{48000, 120, 1.0 / 60}, {44100, 120, 1.0 / 60}, {44100, 140, 1.0 / 144}, {48000, 300, 0.021}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.tempo << " bpm, frame " << c.frame);
    RebuildWithMixer(c.rate);
    auto* layer = AddMetronome();
    layer->_tempo = c.tempo;
    layer->SetClickType(Type::Square);  // its first sample is at full height
    EXPECT_EQ(layer->SampleRate(), static_cast<float>(c.rate));
    EXPECT_EQ(layer->ClickClip()->Frames(), sound_synth::ClickSampleCount(0.05f, static_cast<float>(c.rate)));
    EXPECT_EQ(layer->ClickClip()->SampleRate(), c.rate);
    Run(0.3, c.frame);
    const std::int64_t anchor = mixer->SampleTime();
    layer->SetLayerEnabled(true);
    Run(engine::ToSeconds(BeatNanos(c.tempo)) * 6 + 0.01, c.frame);
    auto onsets = Onsets();
    ASSERT_EQ(onsets.size(), 7u);
    for (std::size_t k = 0; k < onsets.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(onsets[k], anchor + SamplesAt(BeatNanos(c.tempo) * static_cast<engine::Nanos>(k), c.rate));
      // A regular click reaches volume cubed, an accent accent volume squared times volume.
      EXPECT_FLOAT_EQ(rendered[2 * onsets[k]], k % 4 == 0 ? 0.8f * 0.8f * 0.5f : 0.5f * 0.5f * 0.5f);
    }
  }
}

// The device plays on in real time whatever the mixer's clock does: a paused listener holds that
// clock while the device gives silence, and a stalled device takes a big block at once. Either
// way what is heard stays one beat apart on the exact sample (none stored up for the restart,
// none late after the clock jumped), and every click handed over is heard soon after.
TEST_F(MetronomeLayerTest, ClicksStayOnTheBeatWhenTheMixerClockLeavesTheFrameClock) {
  struct Case {
    const char* what;
    double pauseSeconds;
    double stallSeconds;
  } cases[] = {{"listener paused for 1.3 s", 1.3, 0}, {"device stalls and takes 0.37 s at once", 0, 0.37}};
  constexpr int kRate = 48000;
  constexpr double kFrame = 0.021;  // not a divisor of the beat, so late clicks show
  const std::int64_t beat = SamplesAt(BeatNanos(120), kRate);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RebuildWithMixer(kRate);
    auto* layer = AddMetronome();
    layer->_tempo = 120;
    layer->SetClickType(Type::Square);
    Run(0.3, kFrame);
    // From here the device renders its own real-time share each frame.
    double heard = engine::ToSeconds(clock.Now());
    auto frames = [&](double seconds) {
      const engine::Nanos end = clock.Now() + engine::Seconds(seconds);
      while (clock.Now() < end) {
        Step(engine::Seconds(kFrame));
        const auto from = static_cast<std::int64_t>(std::llround(heard * kRate));
        heard += kFrame;
        auto block = device->Render(static_cast<std::size_t>(std::llround(heard * kRate) - from));
        rendered.insert(rendered.end(), block.begin(), block.end());
      }
    };
    layer->SetLayerEnabled(true);
    frames(1.2);
    const std::size_t before = Onsets().size();
    if (c.pauseSeconds > 0) {
      mixer->SetListenerPaused(true);
      frames(c.pauseSeconds);
      mixer->SetListenerPaused(false);
    } else {
      auto block = device->Render(static_cast<std::size_t>(c.stallSeconds * kRate));
      rendered.insert(rendered.end(), block.begin(), block.end());
    }
    frames(3.0);

    auto onsets = Onsets();
    ASSERT_GE(onsets.size(), before + 5);
    for (std::size_t k = 1; k < onsets.size(); ++k) {
      SCOPED_TRACE(k);
      if (k == before) {
        EXPECT_GT(onsets[k] - onsets[k - 1], beat * 9 / 10);  // across the gap: no burst
      } else {
        EXPECT_EQ(onsets[k] - onsets[k - 1], beat);
      }
    }
    // Handed over at most a schedule-ahead and a frame before it sounds: the last clicks given
    // more than that before the end have all been heard.
    const double end = engine::ToSeconds(clock.Now());
    std::size_t due = 0;
    for (const auto& shot : Shots(layer)) due += shot.frameTime < end - 0.15 ? 1 : 0;
    EXPECT_GE(onsets.size(), due);
  }
}

TEST_F(MetronomeLayerTest, ClicksOverlapWhenTheyOutlastTheBeat) {
  UseMixer(48000);
  auto* layer = AddMetronome();
  layer->_clickDuration = 0.5f;
  layer->_tempo = 300;
  layer->_accentVolume = 0.5f;
  layer->SetClickType(Type::Square);
  FirstFrame();
  RenderUntil(clock.Now());
  const std::int64_t anchor = mixer->SampleTime();
  layer->SetLayerEnabled(true);
  Run(0.25);
  // At the second beat the first click (0.5 s) still sounds: both add up.
  const auto second = static_cast<std::size_t>(anchor + 9600);
  const float tail = rendered[2 * (second - 1)];
  EXPECT_NEAR(rendered[2 * second], tail + 0.125f, 1e-4);
}

// A restart 50 ms before a beat: the old loop already handed that beat's click to the mixer; only
// the new loop's click sounds, at once, and the new loop goes on from there.
TEST_F(MetronomeLayerTest, ARestartCancelsTheClickTheOldLoopHadHandedOn) {
  struct Case {
    const char* what;
    bool tempoChange;
    double next;  // seconds from the restart to the click after it
  } cases[] = {{"tempo change", true, 0.6}, {"switched on again", false, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RebuildWithMixer(48000);
    auto* layer = AddMetronome();
    layer->_clickDuration = 0.02f;  // short enough that no two clicks run into each other
    layer->SetClickType(Type::Square);
    Run(0.1, 0.01);
    const std::int64_t anchor = mixer->SampleTime();
    layer->SetLayerEnabled(true);
    Run(0.95, 0.01);  // beats at 0 and 0.5; the one at 1.0 is with the mixer already
    const std::int64_t restart = mixer->SampleTime();
    if (c.tempoChange)
      layer->SetTempo(100);
    else
      layer->SetLayerEnabled(true);
    Run(0.8, 0.01);
    auto onsets = Onsets();
    ASSERT_EQ(onsets.size(), 4u);
    EXPECT_EQ(onsets[0], anchor);
    EXPECT_EQ(onsets[1], anchor + 24000);
    EXPECT_EQ(onsets[2], restart);
    EXPECT_EQ(onsets[3], restart + SamplesAt(engine::Seconds(c.next), 48000));
  }
}

TEST_F(MetronomeLayerTest, SwitchingRestartsTheBarAndKeepsOneLoop) {
  auto* layer = AddMetronome();
  FirstFrame();
  EXPECT_EQ(layer->GetLayerType(), LayerTypes::Metronome);
  EXPECT_FALSE(layer->_isPlaying);
  EXPECT_FALSE(layer->BeatLoopRunning());
  layer->SetLayerEnabled(true);
  Run(1.1);  // beats 0, 1, 2
  EXPECT_EQ(layer->CurrentBeat(), 3);
  EXPECT_EQ(Shots(layer).size(), 3u);
  layer->SetLayerEnabled(false);
  EXPECT_FALSE(layer->_isPlaying);
  EXPECT_FALSE(layer->GetAudioSource()->IsPlaying());
  Run(1);
  EXPECT_TRUE(Shots(layer).empty());
  layer->SetLayerEnabled(true);
  ASSERT_EQ(Shots(layer).size(), 1u);
  EXPECT_EQ(Shots(layer)[0].clip, layer->AccentClickClip());
  // Switched on again while running (a load after the activation did it): still one loop.
  layer->SetLayerEnabled(true);
  EXPECT_EQ(scene->Routines().CountFor(layer), 1u);
  Run(1.1);
  EXPECT_EQ(Shots(layer).size(), 4u);

  // The object's activation starts and stops it too, without touching the enabled flag.
  layer->Object().SetActive(false);
  EXPECT_FALSE(layer->_isPlaying);
  EXPECT_FALSE(layer->BeatLoopRunning());
  EXPECT_TRUE(layer->IsLayerEnabled());
  layer->Object().SetActive(true);
  EXPECT_TRUE(layer->BeatLoopRunning());
  EXPECT_EQ(layer->CurrentBeat(), 1);
}

TEST_F(MetronomeLayerTest, TempoChangesActAsTheirCallerSays) {
  auto* layer = AddMetronome();
  FirstFrame();
  layer->SetLayerEnabled(true);
  Run(0.6);  // beats at 0 and 0.5
  ASSERT_EQ(Shots(layer).size(), 2u);
  // The panel writes the field: the wait under way keeps its length, the next one is 1 s.
  layer->_tempo = 60;
  Run(1.6);  // to 2.2: beats at 1.0 and 2.0
  ASSERT_EQ(Shots(layer).size(), 4u);
  EXPECT_EQ(Shots(layer)[2].sampleTime, SamplesAt(engine::Seconds(1.0), 48000));
  EXPECT_EQ(Shots(layer)[3].sampleTime, SamplesAt(engine::Seconds(2.0), 48000));

  // SetTempo clamps and restarts the loop, which clicks at once and keeps the beat count.
  struct Case {
    float given, stored;
  } cases[] = {{10, 20}, {400, 300}, {90, 90}};
  for (const auto& c : cases) {
    const int beat = layer->CurrentBeat();
    const auto before = Shots(layer).size();
    layer->SetTempo(c.given);
    EXPECT_EQ(layer->_tempo, c.stored);
    EXPECT_EQ(Shots(layer).size(), before + 1);
    EXPECT_EQ(layer->CurrentBeat(), (beat + 1) % 4);
  }
  layer->SetLayerEnabled(false);
  layer->SetTempo(100);  // stopped: stored only
  EXPECT_EQ(layer->_tempo, 100);
  EXPECT_FALSE(layer->BeatLoopRunning());
}

TEST_F(MetronomeLayerTest, VolumeIsClampedAndRebuildsBothClicks) {
  auto* layer = AddMetronome();
  struct Case {
    float given, stored;
  } cases[] = {{1.7f, 1}, {-0.2f, 0}, {0.25f, 0.25f}};
  for (const auto& c : cases) {
    auto regular = layer->ClickClip(), accent = layer->AccentClickClip();
    log.Clear();
    layer->SetVolume(c.given);
    EXPECT_EQ(layer->_volume, c.stored);
    EXPECT_EQ(layer->GetAudioSource()->Volume(), c.stored);
    EXPECT_NE(layer->ClickClip(), regular);
    EXPECT_NE(layer->AccentClickClip(), accent);
    EXPECT_TRUE(regular->Released());
    EXPECT_TRUE(accent->Released());
    EXPECT_EQ(log.Count(LogLevel::Info, "Created click Started"), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "Created click sounds"), 1);
    float peak = 0;
    for (float s : layer->ClickClip()->Samples()) peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(peak, c.stored, 0.01f);  // the first crest comes under an envelope of 0.995
  }
}

class FileClicks : public MetronomeLayerTest {
 protected:
  // Clips linked in a layer template, owned by the template's holders.
  SoundClipHolder* Holder(const char* name, float value) {
    auto* holder = Templates().CreateObject(name)->AddComponent<SoundClipHolder>();
    holder->clip = playback::AudioClip::FromPcm(nullptr, std::vector<float>(100, value), 1, 48000);
    return holder;
  }
};

TEST_F(FileClicks, PlayAsTheyAreOrFallBackToSine) {
  auto* regular = Holder("Tick", 0.1f);
  auto* accent = Holder("Tock", 0.9f);
  auto* layer = AddMetronome();
  layer->_regularClickFile = engine::Ref<SoundClipHolder>(regular);
  layer->_accentClickFile = engine::Ref<SoundClipHolder>(accent);
  log.Clear();
  layer->SetClickType(Type::File);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Setting click type to File"));
  EXPECT_EQ(layer->ClickClip(), regular->clip);
  EXPECT_EQ(layer->AccentClickClip(), accent->clip);
  FirstFrame();
  layer->SetLayerEnabled(true);
  Run(0.6);
  ASSERT_EQ(Shots(layer).size(), 2u);
  EXPECT_EQ(Shots(layer)[0].clip, accent->clip);
  EXPECT_EQ(Shots(layer)[1].clip, regular->clip);

  // One file missing: an error, and Sine clicks.
  layer->_accentClickFile = nullptr;
  log.Clear();
  layer->SetClickType(Type::File);
  EXPECT_EQ(layer->_clickType, Type::Sine);
  EXPECT_EQ(log.Count(LogLevel::Error, "Audio files not set for File click type! Falling back to Sine wave."), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "Created click Started"), 2);
  EXPECT_EQ(log.Count(LogLevel::Info, "Created click sounds"), 1);
  ASSERT_TRUE(layer->ClickClip());
  EXPECT_EQ(layer->ClickClip()->Frames(), 2400u);
  EXPECT_FALSE(regular->clip->Released());
}

TEST_F(FileClicks, ReleasesFollowWhoMadeTheClipNotTheClickTypeOfTheMoment) {
  auto* regular = Holder("Tick", 0.1f);
  auto* accent = Holder("Tock", 0.9f);

  // Synthesised clicks, then a restore writes File without a rebuild: the layer's own clips
  // are still its to release.
  auto* a = AddMetronome("A");
  auto synthRegular = a->ClickClip(), synthAccent = a->AccentClickClip();
  a->_clickType = Type::File;
  // File clicks in use, then Sine written directly: the template's clips are not the layer's.
  auto* b = AddMetronome("B");
  b->_regularClickFile = engine::Ref<SoundClipHolder>(regular);
  b->_accentClickFile = engine::Ref<SoundClipHolder>(accent);
  b->SetClickType(Type::File);
  b->_clickType = Type::Sine;
  FirstFrame();
  scene->Destroy(&a->Object());
  scene->Destroy(&b->Object());
  StepSeconds(0.01);
  EXPECT_TRUE(synthRegular->Released());
  EXPECT_TRUE(synthAccent->Released());
  EXPECT_FALSE(regular->clip->Released());
  EXPECT_FALSE(accent->clip->Released());

  // Going from file clicks back to synthesised ones releases nothing of the template's either.
  auto* c = AddMetronome("C");
  c->_regularClickFile = engine::Ref<SoundClipHolder>(regular);
  c->_accentClickFile = engine::Ref<SoundClipHolder>(accent);
  auto cSynth = c->ClickClip();
  c->SetClickType(Type::File);
  EXPECT_TRUE(cSynth->Released());
  c->SetClickType(Type::Triangle);
  EXPECT_FALSE(regular->clip->Released());
  EXPECT_FALSE(accent->clip->Released());
}

TEST_F(MetronomeLayerTest, DuplicateMakesAndReleasesItsOwnClips) {
  UseMixer(48000);
  auto* layer = AddMetronome("Original");
  layer->SetClickType(Type::Square);
  FirstFrame();
  auto* copyObject = scene->Instantiate(layer->Object(), container);
  auto* copy = copyObject->GetComponent<MetronomeLayer>();
  EXPECT_EQ(copyObject->GetComponents<playback::AudioSource>().size(), 1u);
  EXPECT_NE(copy->GetAudioSource(), layer->GetAudioSource());
  EXPECT_EQ(copy->_clickType, Type::Square);
  ASSERT_TRUE(copy->ClickClip());
  EXPECT_NE(copy->ClickClip(), layer->ClickClip());
  EXPECT_NE(copy->AccentClickClip(), layer->AccentClickClip());
  // The copy starts clicking when made (its object is active), on its own source.
  Run(0.05);
  EXPECT_TRUE(copy->BeatLoopRunning());
  auto onsets = Onsets();
  ASSERT_FALSE(onsets.empty());
  EXPECT_FLOAT_EQ(rendered[2 * onsets[0]], 0.32f);

  auto own = layer->ClickClip(), ownAccent = layer->AccentClickClip();
  scene->Destroy(&layer->Object());
  Run(0.02);
  EXPECT_TRUE(own->Released());
  EXPECT_TRUE(ownAccent->Released());
  EXPECT_FALSE(copy->ClickClip()->Released());
  EXPECT_FALSE(copy->AccentClickClip()->Released());
  EXPECT_TRUE(copy->BeatLoopRunning());
}

TEST_F(MetronomeLayerTest, SettingsFromFilesAndPanelsAreClampedWithOneWarning) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* field;
    float MetronomeLayer::*member;
    float bad, corrected;
  } floats[] = {
      {"_clickDuration", &MetronomeLayer::_clickDuration, 100, 0.5f},
      {"_clickDuration", &MetronomeLayer::_clickDuration, nan, 0.05f},
      {"_clickDuration", &MetronomeLayer::_clickDuration, -1, 0.01f},
      {"_tempo", &MetronomeLayer::_tempo, 0, 20},
      {"_tempo", &MetronomeLayer::_tempo, -5, 20},
      {"_tempo", &MetronomeLayer::_tempo, nan, 120},
      {"_tempo", &MetronomeLayer::_tempo, 1e9f, 300},
      {"_accentVolume", &MetronomeLayer::_accentVolume, nan, 0.8f},
      {"_volume", &MetronomeLayer::_volume, 4, 1},
  };
  for (const auto& c : floats) {
    SCOPED_TRACE(::testing::Message() << c.field << " = " << c.bad);
    auto* layer = AddMetronome();
    layer->*c.member = c.bad;
    log.Clear();
    layer->CreateClickSounds();
    layer->SetLayerEnabled(true);
    Run(3.1);  // at least two beats even at the slowest tempo
    EXPECT_EQ(layer->*c.member, c.corrected);
    EXPECT_EQ(log.Count(LogLevel::Warning, c.field), 1);
    EXPECT_GE(Shots(layer).size(), 2u);
    EXPECT_EQ(layer->ClickClip()->Frames(), sound_synth::ClickSampleCount(layer->_clickDuration, 48000));
    scene->Destroy(&layer->Object());
    Run(0.02);
  }
  struct BarCase {
    int bad, corrected;
  } bars[] = {{0, 2}, {-3, 2}, {1, 2}, {100, 8}};
  for (const auto& c : bars) {
    SCOPED_TRACE(::testing::Message() << "_beatsPerBar = " << c.bad);
    auto* layer = AddMetronome();
    layer->_beatsPerBar = c.bad;
    log.Clear();
    layer->SetLayerEnabled(true);
    Run(4.6);  // ten beats
    EXPECT_EQ(layer->_beatsPerBar, c.corrected);
    EXPECT_EQ(log.Count(LogLevel::Warning, "_beatsPerBar"), 1);
    const auto& shots = Shots(layer);
    ASSERT_EQ(shots.size(), 10u);
    for (std::size_t k = 0; k < shots.size(); ++k)
      EXPECT_EQ(shots[k].clip == layer->AccentClickClip(), k % static_cast<std::size_t>(c.corrected) == 0) << k;
    scene->Destroy(&layer->Object());
    Run(0.02);
  }
}

TEST_F(MetronomeLayerTest, BeatWithoutAClipWarnsAndGoesOn) {
  auto* layer = AddMetronome();
  FirstFrame();
  // A click type written directly to File with no file clips, and no rebuild: nothing to play.
  layer->_clickType = Type::File;
  layer->SetVolume(0.5f);  // rebuilds, falls back to Sine
  EXPECT_EQ(layer->_clickType, Type::Sine);
  log.Clear();
  layer->SetLayerEnabled(true);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Click sound is null!"), 0);
  EXPECT_EQ(Shots(layer).size(), 1u);
}

}  // namespace
}  // namespace strata::layers
