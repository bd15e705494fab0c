// A synchronous MP4 writer (H.264 through libx264, AAC stereo) for the screen recorder's
// worker thread. The file is a fragmented MP4, each fragment (one key-frame interval) on disk
// as soon as it is complete, so a file cut off mid-way still plays. Not thread-safe: one
// thread owns an encoder from Open to Finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/result.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace strata::recording {

class Mp4Encoder {
 public:
  struct Settings {
    std::filesystem::path file;  // written as MP4 whatever its ending
    int width = 0;               // even, at least 2
    int height = 0;              // even, at least 2
    int fps = 30;                // video time base is 1/fps
    int audioRate = 48000;       // one of the AAC sample rates
  };

  Mp4Encoder() = default;
  // Releases everything; a file that was not finished stays as it is (the caller removes it).
  ~Mp4Encoder();
  Mp4Encoder(const Mp4Encoder&) = delete;
  Mp4Encoder& operator=(const Mp4Encoder&) = delete;

  // Creates the file and writes its header.
  base::Status Open(const Settings& settings);
  // One picture, top row first RGBA of any size (scaled to the encoder's size); `pts` counts
  // frames from 0 and must grow.
  base::Status AddVideo(const uint8_t* rgba, int width, int height, int64_t pts);
  // The last picture again, at frame `pts` (a slot the program had no picture for). Nothing
  // before the first picture.
  base::Status RepeatVideo(int64_t pts);
  // Interleaved stereo float samples at the audio rate, following the ones before.
  base::Status AddAudio(const float* interleaved, size_t frames);
  // Silence of `frames` sample frames, to keep the sound in step where samples were dropped.
  base::Status AddSilence(size_t frames);
  // Drains both encoders, writes the index and closes the file.
  base::Status Finish();

 private:
  base::Status EncodePending(bool flush);
  base::Status Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
  void Release();

  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  AVFrame* videoFrame_ = nullptr;
  AVFrame* audioFrame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  std::vector<float> pending_;  // interleaved stereo not yet a full AAC frame
  size_t pendingStart_ = 0;     // consumed samples (floats) at the front of pending_
  int64_t audioPts_ = 0;        // in samples
  bool headerWritten_ = false;
  bool havePicture_ = false;
};

// Whether the MP4 `file` opens and holds at least one picture (what a recording cut off
// mid-way left on disk).
bool HoldsPictures(const std::filesystem::path& file);

// Rewrites the MP4 `in` (fragmented or not) as an ordinary MP4 `out` with its index in front,
// copying the streams as they are.
base::Status RemuxToPlainMp4(const std::filesystem::path& in, const std::filesystem::path& out);

}  // namespace strata::recording
