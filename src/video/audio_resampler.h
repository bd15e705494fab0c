// Converts decoded FFmpeg audio frames to float32 interleaved samples at a chosen rate and
// channel count (1 or 2; more input channels are downmixed). Used by the player and the
// audio-file decoder on whichever thread owns them; not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"

struct AVFrame;
struct SwrContext;

namespace strata::video {

class AudioResampler {
 public:
  // outChannels is 1 or 2; outRate in Hz.
  AudioResampler(int outChannels, int outRate);
  ~AudioResampler();
  AudioResampler(const AudioResampler&) = delete;
  AudioResampler& operator=(const AudioResampler&) = delete;

  // Appends the frame's samples to `out`. Rebuilds the converter when the input format changes.
  base::Status Convert(const AVFrame& frame, std::vector<float>& out);
  // Appends what the converter still holds (call at the end of a stream).
  void Drain(std::vector<float>& out);
  // Drops buffered samples (after a seek).
  void Reset();

  int OutChannels() const { return outChannels_; }
  int OutRate() const { return outRate_; }

 private:
  base::Status Configure(const AVFrame& frame);

  int outChannels_;
  int outRate_;
  SwrContext* swr_ = nullptr;
  int inRate_ = 0;
  int inFormat_ = -1;
  uint64_t inLayoutMask_ = 0;
  int inChannels_ = 0;
};

}  // namespace strata::video
