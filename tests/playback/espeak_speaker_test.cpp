// The espeak-ng speaker: a line is synthesised off the main thread and played on the speaker's
// own audio source at its volume, lines play one after another, and a speaker whose voice data
// cannot be found stays silent with one warning.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "audio/mixer.h"
#include "audio/null_audio_device.h"
#include "fixtures/scene_fixture.h"
#include "playback/espeak_speaker.h"

namespace strata::playback {
namespace {

using base::LogLevel;

class EspeakSpeakerTest : public strata::testing::SceneFixture {
 protected:
  void TearDown() override { scene.reset(); }

  // Frames of the manual clock, with real waits between them, until `done` or ~20 s.
  template <typename F>
  bool PollUntil(EspeakSpeaker& speaker, F done) {
    for (int i = 0; i < 2000; ++i) {
      speaker.Update();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      StepSeconds(0.01);
    }
    return false;
  }
};

TEST_F(EspeakSpeakerTest, SpeaksALineOnItsOwnSourceAtTheGivenVolume) {
  audio::Mixer mixer(48000);
  audio::NullAudioDevice device(mixer);
  scene->Backends().Provide<audio::Mixer>(&mixer);
  {
    EspeakSpeaker speaker;
    auto* host = scene->CreateObject("Speaker");
    speaker.AttachTo(*host);
    ASSERT_TRUE(speaker.Source());
    const auto before = std::chrono::steady_clock::now();
    speaker.Speak("Hello there, this is a test.", 0.5f);
    // Speak only queues the line.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
    ASSERT_TRUE(PollUntil(speaker, [&] { return speaker.Source()->IsPlaying(); }));
    EXPECT_FALSE(speaker.Failed());
    auto* source = speaker.Source();
    EXPECT_FLOAT_EQ(source->Volume(), 0.5f);
    auto clip = source->Clip();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Channels(), 1);
    EXPECT_GT(clip->SampleRate(), 8000);
    EXPECT_GT(clip->Length(), 0.5);
    EXPECT_LT(clip->Length(), 10);
    // Heard through the mixer: speech-like energy, within full scale.
    auto out = device.Render(static_cast<std::size_t>(clip->Length() * 48000));
    double energy = 0;
    float peak = 0;
    for (float v : out) {
      energy += static_cast<double>(v) * v;
      peak = std::max(peak, std::abs(v));
    }
    EXPECT_GT(std::sqrt(energy / static_cast<double>(out.size())), 0.005);
    EXPECT_LE(peak, 0.5f);
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "espeak"));
  }
  scene.reset();  // before the mixer
}

TEST_F(EspeakSpeakerTest, LinesPlayOneAfterAnotherEachAtItsVolume) {
  EspeakSpeaker speaker;
  speaker.AttachTo(*scene->CreateObject("Speaker"));
  speaker.Speak("One.", 0.25f);
  speaker.Speak("Two.", 0.75f);
  ASSERT_TRUE(PollUntil(speaker, [&] { return speaker.Source()->IsPlaying(); }));
  auto first = speaker.Source()->Clip();
  EXPECT_FLOAT_EQ(speaker.Source()->Volume(), 0.25f);
  // The second line waits until the first has ended.
  ASSERT_TRUE(PollUntil(speaker, [&] { return speaker.Source()->Clip() != first; }));
  EXPECT_FLOAT_EQ(speaker.Source()->Volume(), 0.75f);
  EXPECT_TRUE(first->Released());
  EXPECT_GE(Now(), first->Length() - 0.02);
}

TEST_F(EspeakSpeakerTest, MissingVoiceDataFailsSoftWithOneWarning) {
  std::filesystem::create_directories(temp.path() / "empty");
  for (const char* folder : {"no-such-folder", "empty"}) {
    SCOPED_TRACE(folder);
    log.Clear();
    EspeakSpeaker::Options options;
    options.dataPath = (temp.path() / folder).string();
    EspeakSpeaker speaker(options);
    speaker.AttachTo(*scene->CreateObject("Speaker"));
    speaker.Speak("Nobody hears this.", 1);
    ASSERT_TRUE(PollUntil(speaker, [&] { return speaker.Failed(); }));
    speaker.Speak("Nor this.", 1);
    for (int i = 0; i < 20; ++i) speaker.Update();
    EXPECT_EQ(log.Count(LogLevel::Warning, "espeak-ng could not start"), 1);
    EXPECT_FALSE(speaker.Source()->IsPlaying());
    EXPECT_FALSE(speaker.Source()->Clip());
  }
}

TEST_F(EspeakSpeakerTest, GoesQuietlyWithALineStillBeingSynthesised) {
  std::string longLine;
  for (int i = 0; i < 200; ++i) longLine += "This sentence is here to keep the synthesiser busy. ";
  auto speaker = std::make_unique<EspeakSpeaker>();
  speaker->AttachTo(*scene->CreateObject("Speaker"));
  speaker->Speak(longLine, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto before = std::chrono::steady_clock::now();
  speaker.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
}

TEST_F(EspeakSpeakerTest, HostGoneBeforeTheLineIsReadyDropsIt) {
  EspeakSpeaker speaker;
  auto* host = scene->CreateObject("Speaker");
  speaker.AttachTo(*host);
  speaker.Speak("Too late.", 1);
  scene->Destroy(host);
  StepSeconds(0.01);
  EXPECT_FALSE(speaker.Source());
  ASSERT_TRUE(PollUntil(speaker, [&] { return speaker.ReadyLines() > 0; }));
  speaker.Update();  // nothing to play it on: no crash, nothing played
  EXPECT_EQ(speaker.ReadyLines(), 1u);
}

}  // namespace
}  // namespace strata::playback
