// The audio source component over a real mixer: a clip given before the source wakes plays.
#include "playback/audio_source.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/null_audio_device.h"
#include "fixtures/scene_fixture.h"

namespace strata::playback {
namespace {

class AudioSourceTest : public strata::testing::SceneFixture {
 protected:
  void SetUp() override { scene->Backends().Provide<audio::Mixer>(&mixer); }
  void TearDown() override { scene.reset(); }
  static double Peak(const std::vector<float>& samples) {
    double p = 0;
    for (float s : samples) p = std::max(p, static_cast<double>(std::fabs(s)));
    return p;
  }
  audio::Mixer mixer{48000};
  audio::NullAudioDevice device{mixer};
};

TEST_F(AudioSourceTest, AClipSetBeforeTheSourceWakesIsHeard) {
  auto* holder = scene->CreateObject("asleep");
  holder->SetActive(false);  // components of an inactive object wake on activation
  auto* source = holder->AddComponent<AudioSource>();
  std::vector<float> tone(4800);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(i * 0.1));
  auto clip = AudioClip::FromPcm(&mixer, tone, 1, 48000);
  source->SetClip(clip);
  holder->SetActive(true);
  source->Play();
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_GT(Peak(device.Render(2400)), 0.4);
  clip->Release();
  clip->Release();  // a second release does nothing
}

}  // namespace
}  // namespace strata::playback
