// DecodeAudioFile / DecodeAudioBytes over every audio format the media layer plays.
#include "video/audio_file_decoder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "video/media_fixtures.h"

namespace strata::video {
namespace {

// What the decoder must report, which can differ from the file: surround.wav is written with six
// channels and must come out with 2.
struct DecodeCase {
  const char* file;
  int channels;
  int rate;
};

// Takes all channels together and sums in double, because 1.5 s of 44.1 kHz stereo is over 130000
// small terms. No samples give 0, which the caller's lower bound then rejects.
double Rms(const DecodedAudio& a) {
  double sum = 0;
  for (float v : a.interleaved) sum += double(v) * v;
  return a.interleaved.empty() ? 0 : std::sqrt(sum / a.interleaved.size());
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, FileAndBytesGiveTheTone) {
  const auto& c = GetParam();
  // This check comes before Media, which returns an empty path without ffmpeg; the test would then
  // fail instead of being skipped.
  if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  auto path = test::Media(c.file);
  ASSERT_FALSE(path.empty());

  auto fromFile = DecodeAudioFile(path);
  ASSERT_TRUE(fromFile) << fromFile.error();
  EXPECT_EQ(fromFile->channels, c.channels);
  EXPECT_EQ(fromFile->sampleRate, c.rate);
  // Encoders pad a little (mp3, vorbis); 1.5 s within 60 ms.
  EXPECT_NEAR(fromFile->Seconds(), 1.5, 0.06);
  // ffmpeg's sine source has amplitude 1/8: RMS 0.088 (downmix keeps it in the same range).
  EXPECT_GT(Rms(*fromFile), 0.05);
  EXPECT_LT(Rms(*fromFile), 0.2);

  auto fromBytes = DecodeAudioBytes(test::ReadBytes(path), path.filename().string());
  ASSERT_TRUE(fromBytes) << fromBytes.error();
  EXPECT_EQ(fromBytes->channels, fromFile->channels);
  EXPECT_EQ(fromBytes->sampleRate, fromFile->sampleRate);
  // Both routes read the same data, so the samples must match exactly, with no tolerance.
  EXPECT_EQ(fromBytes->interleaved, fromFile->interleaved);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeTest,
                         ::testing::Values(DecodeCase{"tone.mp3", 2, 44100}, DecodeCase{"tone.ogg", 1, 48000},
                                           DecodeCase{"tone.flac", 1, 22050}, DecodeCase{"tone.wav", 2, 16000},
                                           DecodeCase{"tone.aif", 2, 32000}, DecodeCase{"surround.wav", 2, 48000},
                                           DecodeCase{"audio_only.mp4", 2, 44100}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           // Test names may hold only letters, digits and underscores, so tone.mp3
                           // becomes tone_mp3. The cast is needed because isalnum is undefined for
                           // negative char values.
                           for (char& ch : name) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(DecodeAudioErrors, BadInputIsRefusedWithAMessage) {
  // Media writes this file itself, so the test needs no ffmpeg and no skip.
  auto random = test::Media("random.mp4");
  auto bytes = test::ReadBytes(random);
  ASSERT_FALSE(bytes.empty());

  auto fromRandomBytes = DecodeAudioBytes(bytes, "noise.mp3");
  ASSERT_FALSE(fromRandomBytes);
  EXPECT_FALSE(fromRandomBytes.error().empty());

  auto fromRandomFile = DecodeAudioFile(random);
  ASSERT_FALSE(fromRandomFile);
  EXPECT_NE(fromRandomFile.error().find("Invalid data"), std::string::npos) << fromRandomFile.error();

  EXPECT_FALSE(DecodeAudioBytes({}, "empty.mp3"));
  // Builds the path by hand: Media would return an empty path for a name it has no recipe for.
  auto missing = DecodeAudioFile(test::MediaFolder() / "missing.mp3");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

TEST(DecodeAudioErrors, AVideoWithoutSoundHasNoAudioStream) {
  if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  // The file is a valid video, so the error must come from the absent sound and not from a broken
  // container.
  auto silent = test::Media("video_only.mp4");
  ASSERT_FALSE(silent.empty());
  auto result = DecodeAudioFile(silent);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("no audio stream"), std::string::npos) << result.error();
}

TEST(DecodeAudioErrors, AudioLongerThanTheCapIsRefused) {
  if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  // 31 minutes (1860 s) of silence, one over the cap; 8 kHz mono at 8 bits keeps it near 15 MB.
  auto path = test::Media("long.wav");
  ASSERT_FALSE(path.empty());
  auto result = DecodeAudioFile(path);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("30 minutes"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace strata::video
