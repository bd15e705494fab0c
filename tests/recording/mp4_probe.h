// Reads recorded MP4 files back with libavformat/libavcodec for the recording tests: streams,
// packets, start times, the first picture and the decoded sound.
#pragma once

#include <filesystem>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace strata::recording::testing {

struct Probe {
  bool opened = false;
  AVCodecID video = AV_CODEC_ID_NONE;
  AVCodecID audio = AV_CODEC_ID_NONE;
  int width = 0;
  int height = 0;
  int channels = 0;
  int sampleRate = 0;
  double duration = 0.0;
  double frameRate = 0.0;  // the video stream's average
  int videoPackets = 0;
  int audioPackets = 0;
  double videoStart = -1;  // seconds, after the edit lists
  double audioStart = -1;
};

Probe ProbeFile(const std::filesystem::path& file);
// Whether the file holds movie fragments (a fragmented MP4) rather than one index.
bool HasFragments(const std::filesystem::path& file);
// The first picture of the file as packed RGBA; empty when it cannot be decoded.
std::vector<uint8_t> DecodeFirstPicture(const std::filesystem::path& file, int& width, int& height);
// The left channel of the whole sound track at its own rate; empty when it cannot be decoded.
std::vector<float> DecodeLeftChannel(const std::filesystem::path& file, int& sampleRate);
// Frequency from the spacing of rising zero crossings.
double EstimateFrequency(const std::vector<float>& samples, int sampleRate);

}  // namespace strata::recording::testing
