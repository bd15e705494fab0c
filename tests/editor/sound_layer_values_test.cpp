// The metronome and binaural panels over real layers: the fill, the change tables on the manual
// clock, the binaural number notation (reading table, locale, digit by digit, what never reaches
// the layer) and the tone heard in rendered samples.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <numbers>

#include "editor/binural_layer_values.h"
#include "editor/metronome_layer_values.h"
#include "layer_panel_fixture.h"
#include "layers/binaural_layer.h"
#include "layers/metronome_layer.h"

namespace strata::editor {
namespace {

using layers::LayerTypes;
using layers::MetronomeClickType;

// Amplitude of the component at `hz` in one channel of interleaved stereo, by Goertzel.
double ToneAmplitude(const std::vector<float>& s, int channel, std::size_t count, double hz, double rate) {
  // `w` is the phase advance per sample and `c` the recurrence factor. For 330 Hz at 44100 samples
  // a second, `w` is about 0.047 radians.
  const double w = 2 * std::numbers::pi * hz / rate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Frame i holds its left sample at 2 * i and its right one at 2 * i + 1, so `s` must contain
    // at least 2 * count values.
    const double s0 = s[2 * i + static_cast<std::size_t>(channel)] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
  // The factor 2 / count turns the sum into the sine's own amplitude. That is accurate when the
  // window holds whole cycles, as one second does for any whole number of hertz; other whole
  // frequencies then add almost nothing.
  return 2 * std::sqrt(re * re + im * im) / static_cast<double>(count);
}

class SoundPanelsTest : public testing::LayerPanelFixture {
 protected:
  layers::MetronomeLayer* AddMetronome() {
    auto* layer = scene->CreateObject("Click", container)->AddComponent<layers::MetronomeLayer>();
    layer->SetLayerName("Click");
    // Switched off before its first frame, so no beat runs until a test enables the layer and
    // thereby chooses when the first interval begins.
    layer->SetLayerEnabled(false);
    FirstFrame();
    return layer;
  }
  layers::BinauralLayer* AddBinaural() {
    auto* layer = scene->CreateObject("Beat", container)->AddComponent<layers::BinauralLayer>();
    layer->SetLayerName("Beat");
    FirstFrame();
    return layer;
  }
  // Returns sample positions instead of seconds, so beats can be compared exactly, without a
  // tolerance.
  std::vector<std::int64_t> ShotTimes(layers::MetronomeLayer* layer) {
    std::vector<std::int64_t> out;
    for (const auto& s : layer->GetAudioSource()->OneShots()) out.push_back(s.sampleTime);
    return out;
  }
};

TEST_F(SoundPanelsTest, MetronomeFillsFromTheLayerWithinItsDeclaredRanges) {
  auto* layer = AddMetronome();
  layer->_tempo = 90;
  layer->_volume = 0.25f;
  layer->_beatsPerBar = 3;
  layer->_clickType = MetronomeClickType::Triangle;
  // Taken before the panel opens. Filling sets every widget, and if one of those changes came back
  // through a listener, the second snapshot would differ.
  const auto before = Snapshot(*layer);
  auto* panel = OpenFilled<MetronomeLayerValues>(layer, LayerTypes::Metronome);
  ASSERT_TRUE(panel->Listening());
  EXPECT_EQ(Snapshot(*layer), before);
  EXPECT_EQ(panel->RowWidget<ui::Dropdown>("_clickType")->SelectedText(), "Triangle");
  struct Row {
    const char* field;
    float value, lo, hi;
    bool whole;
  } rows[] = {{"_volume", 0.25f, 0, 1, false}, {"_tempo", 90, 20, 300, false}, {"_beatsPerBar", 3, 2, 8, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.field);
    auto* slider = panel->RowWidget<ui::Slider>(r.field);
    ASSERT_TRUE(slider);
    EXPECT_FLOAT_EQ(slider->Value(), r.value);
    EXPECT_FLOAT_EQ(slider->Min(), r.lo);
    EXPECT_FLOAT_EQ(slider->Max(), r.hi);
    EXPECT_EQ(slider->WholeNumbers(), r.whole);
  }
}

// Tempo 60 -> 120 while a 1 s interval runs: that interval still lasts 1 s, the next 0.5 s.
// Volume and click type act at once through the layer; beats count from the next beat.
TEST_F(SoundPanelsTest, MetronomeChangesActAsItsTableSays) {
  auto* layer = AddMetronome();
  layer->_tempo = 60;
  auto* panel = OpenFilled<MetronomeLayerValues>(layer, LayerTypes::Metronome);
  layer->SetLayerEnabled(true);
  const double start = Now();
  // The tempo changes a quarter of the way into the first one-second interval, so a beat
  // rescheduled at once would show up as an early second shot.
  StepSeconds(0.25);
  panel->RowWidget<ui::Slider>("_tempo")->UserSetValue(120);
  EXPECT_EQ(layer->_tempo, 120);
  // Together with the first 0.25 s this reaches 2.25 s: past the beats at 0, 1, 1.5 and 2 s, but
  // short of the one at 2.5 s.
  for (int i = 0; i < 200; ++i) StepSeconds(0.01);  // to start + 2.25 s
  auto shots = ShotTimes(layer);
  ASSERT_GE(shots.size(), 4u);
  const double rate = layer->SampleRate();
  // Rounds to the nearest sample; plain truncation could land one sample early when the product
  // falls just below a whole number.
  const auto at = [&](double s) { return static_cast<std::int64_t>(std::llround(s * rate)); };
  EXPECT_EQ(shots[0], at(start));
  EXPECT_EQ(shots[1], at(start + 1.0));
  EXPECT_EQ(shots[2], at(start + 1.5));
  EXPECT_EQ(shots[3], at(start + 2.0));

  panel->RowWidget<ui::Slider>("_volume")->UserSetValue(0.8f);
  EXPECT_FLOAT_EQ(layer->GetAudioSource()->Volume(), 0.8f);
  auto* list = panel->RowWidget<ui::Dropdown>("_clickType");
  list->UserChoose(list->IndexOf("Square"));
  EXPECT_EQ(layer->_clickType, MetronomeClickType::Square);
  EXPECT_EQ(log.Count(base::LogLevel::Info, "Setting click type to Square"), 1);

  // The slider takes whole numbers only, so 3.4 reaches the layer as 3.
  panel->RowWidget<ui::Slider>("_beatsPerBar")->UserSetValue(3.4f);
  EXPECT_EQ(layer->_beatsPerBar, 3);
  // A File click without its two clips falls back to Sine; the list keeps showing File.
  list->UserChoose(list->IndexOf("File"));
  EXPECT_EQ(layer->_clickType, MetronomeClickType::Sine);
  EXPECT_EQ(list->SelectedText(), "File");
}

// Commas before the decimal point are skipped wherever they stand after a digit, so "1,5" reads as
// 15 and not 1.5; a leading comma or one after the point makes the text invalid. An exponent too
// small gives 0, while one too large gives no value, so an infinity never comes out. Comparing
// whole optionals keeps "no number" apart from 0.
TEST(ReadInvariantNumberTest, ReadsTheNotationAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"220", 220},       {"  220.5 ", 220.5}, {"+4", 4},           {"-4.25", -4.25},  {"1e3", 1000},
      {"2.5E-1", 0.25},   {"1,000", 1000},     {"1,234.5", 1234.5}, {"5.", 5},         {".5", 0.5},
      {"1e-999", 0},      {"", {}},            {"   ", {}},        {"-", {}},         {"+", {}},
      {".", {}},          {"-.", {}},          {"1e", {}},          {"1e-", {}},       {"abc", {}},
      {"12a", {}},        {"0x10", {}},        {"1.2.3", {}},       {",5", {}},        {"1.5,0", {}},
      {"1e999", {}},      {"-1e999", {}},      {"inf", {}},         {"nan", {}},       {"- 4", {}},
      {"4 4", {}},        {"1,5", 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << '"');
    EXPECT_EQ(ReadInvariantNumber(c.text), c.value);
  }
}

TEST_F(SoundPanelsTest, BinauralShowsItsDefaultsWithAPointWhateverTheLocale) {
  // A locale that writes a decimal comma, where the machine has one.
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that the pointer
  // refers to.
  const std::string saved = old ? old : "C";
  // Returns null and leaves the locale unchanged where the machine lacks it; the checks below
  // still run, just without a decimal comma in force.
  const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  auto* layer = AddBinaural();
  const auto before = Snapshot(*layer);
  // Kept to compare by identity: generating a tone replaces the clip, so an unchanged one shows
  // that the fill did not regenerate it.
  const auto clip = layer->Clip();
  auto* panel = OpenFilled<BinuralLayerValues>(layer, LayerTypes::Binaural);
  ASSERT_TRUE(panel->Listening());
  EXPECT_EQ(Snapshot(*layer), before) << "the fill writes nothing";
  EXPECT_EQ(layer->Clip(), clip) << "and plays no new tone";
  EXPECT_EQ(panel->BaseFrequencyInput().Text(), "220");
  EXPECT_EQ(panel->FrequencyOffsetInput().Text(), "4");
  EXPECT_EQ(panel->AmplitudeInput().Text(), "0.5");
  // Reading must ignore the locale as well as writing: with a decimal comma in force, a
  // locale-aware parser could stop at the point and yield 0.
  panel->AmplitudeInput().UserEdit("0.25");
  EXPECT_FLOAT_EQ(layer->amplitude, 0.25f);
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_ALL, saved.c_str());
  if (!comma) GTEST_LOG_(INFO) << "no de_DE locale here: checked in the C locale only";
  // One range slider holds both ends of the volume, and its row is found under the name of the
  // lower end.
  auto* volume = panel->RowWidget<ui::RangeSlider>("minVolume");
  EXPECT_FLOAT_EQ(volume->LowValue(), 0.5f);
  EXPECT_FLOAT_EQ(volume->HighValue(), 1);
}

// Each keystroke that leaves a number writes it (kept inside the field's range) and plays the
// tone anew, switched on or not; anything else leaves the value and the tone alone.
TEST_F(SoundPanelsTest, BinauralNumberFieldsWriteEveryNumberTypedAndNothingElse) {
  auto* layer = AddBinaural();
  ASSERT_FALSE(layer->IsLayerEnabled());
  auto* panel = OpenFilled<BinuralLayerValues>(layer, LayerTypes::Binaural);
  // The rows build on each other: the three numbers are the layer's full state after that edit,
  // including what earlier rows left. Values are clamped, so "2" becomes 20, "99999" becomes
  // 20000, and amplitudes 3 and -1 become 1 and 0. "220." changes nothing in value but still makes
  // a new tone, since it reads as a number.
  struct Step {
    const char* field;  // which input
    const char* text;
    float base, offset, amplitude;
    bool regenerated;
  } steps[] = {
      {"base", "", 220, 4, 0.5f, false},        {"base", "2", 20, 4, 0.5f, true},
      {"base", "22", 22, 4, 0.5f, true},        {"base", "220", 220, 4, 0.5f, true},
      {"base", "220.", 220, 4, 0.5f, true},     {"base", "220.5", 220.5f, 4, 0.5f, true},
      {"base", "1e999", 220.5f, 4, 0.5f, false}, {"base", "1,000", 1000, 4, 0.5f, true},
      {"base", "99999", 20000, 4, 0.5f, true},  {"offset", "-", 20000, 4, 0.5f, false},
      {"offset", "-4.25", 20000, -4.25f, 0.5f, true}, {"amp", "3", 20000, -4.25f, 1, true},
      {"amp", "abc", 20000, -4.25f, 1, false},  {"amp", "-1", 20000, -4.25f, 0, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.field << " \"" << s.text << '"');
    // Wrapped in std::string to compare text and not literal addresses. Any name other than "base"
    // or "offset" selects the amplitude input.
    ui::InputField& input = std::string(s.field) == "base"     ? panel->BaseFrequencyInput()
                            : std::string(s.field) == "offset" ? panel->FrequencyOffsetInput()
                                                               : panel->AmplitudeInput();
    auto clip = layer->Clip();
    // Silenced before each edit, so a playing source afterwards can only come from that edit and
    // not from the previous row.
    layer->GetAudioSource()->Stop();
    input.UserEdit(s.text);
    EXPECT_FLOAT_EQ(layer->baseFrequency, s.base);
    EXPECT_FLOAT_EQ(layer->frequencyOffset, s.offset);
    EXPECT_FLOAT_EQ(layer->amplitude, s.amplitude);
    EXPECT_EQ(layer->Clip() != clip, s.regenerated);
    EXPECT_EQ(layer->GetAudioSource()->IsPlaying(), s.regenerated) << "the new tone sounds, switched off or not";
  }
  for (float v : layer->Clip()->Samples()) ASSERT_TRUE(std::isfinite(v));
  EXPECT_FALSE(layer->IsLayerEnabled());
}

TEST_F(SoundPanelsTest, BinauralToneTypedIsHeardAndTheVolumeRangeActsAtOnce) {
  UseMixer(44100);
  auto* layer = AddBinaural();
  auto* panel = OpenFilled<BinuralLayerValues>(layer, LayerTypes::Binaural);
  panel->EnabledSwitch().UserToggle();
  ASSERT_TRUE(layer->IsLayerEnabled());
  // Both ends are set to the same value, which pins the volume at 0.4 and makes the rendered
  // amplitude predictable.
  panel->RowWidget<ui::RangeSlider>("minVolume")->UserSetValues(0.4f, 0.4f);
  EXPECT_FLOAT_EQ(layer->GetAudioSource()->Volume(), 0.4f);
  // Typed as a user would, digit by digit, so three tones are made in turn (the first at the lower
  // limit of 20 Hz) and only the last, 330 Hz, may remain audible.
  for (const char* typed : {"3", "33", "330"}) panel->BaseFrequencyInput().UserEdit(typed);
  // Renders exactly one second, so 220, 330 and 334 Hz each complete whole cycles and can be
  // measured apart from one another.
  auto out = device->Render(44100);
  // The left channel carries the base frequency and the right one base plus offset, 330 + 4 = 334
  // Hz. The default amplitude 0.5 times the volume 0.4 gives 0.2 in each.
  EXPECT_NEAR(ToneAmplitude(out, 0, 44100, 330, 44100), 0.5 * 0.4, 2e-3);
  EXPECT_NEAR(ToneAmplitude(out, 1, 44100, 334, 44100), 0.5 * 0.4, 2e-3);
  // 220 Hz is the default base frequency, the tone from before the typing; a level here would mean
  // the replaced clip was still being mixed.
  EXPECT_LT(ToneAmplitude(out, 0, 44100, 220, 44100), 1e-3) << "the old tone is gone";
}

}  // namespace
}  // namespace strata::editor
