/*
 * Converts decoded audio frames of whatever format, rate and layout into interleaved floats,
 * appended to the caller's vector. Convert calls Configure for each frame, which keeps the current
 * converter while the input looks the same and builds a new one when it changes. Drain is for the
 * end of the stream and fetches what the converter still holds. A null swr_ means "not
 * configured", and the methods share that state without locking.
 */
#include "video/audio_resampler.h"

#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "video/media_input.h"

namespace strata::video {

AudioResampler::AudioResampler(int outChannels, int outRate)
    : outChannels_(outChannels == 1 ? 1 : 2), outRate_(outRate) {}

AudioResampler::~AudioResampler() { swr_free(&swr_); }

base::Status AudioResampler::Configure(const AVFrame& frame) {
  // Only a native-order layout has a meaningful mask; other orders compare as 0 and are told apart
  // by channel count alone.
  uint64_t mask = frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame.ch_layout.u.mask : 0;
  if (swr_ && frame.sample_rate == inRate_ && frame.format == inFormat_ &&
      frame.ch_layout.nb_channels == inChannels_ && mask == inLayoutMask_) {
    return base::Ok{};
  }
  // Freed before any check can fail. swr_free nulls the pointer, so after a failure the next frame
  // is configured afresh instead of matching old values.
  swr_free(&swr_);
  if (frame.sample_rate <= 0 || frame.ch_layout.nb_channels <= 0) {
    return base::Fail("audio frame without rate or channels");
  }
  AVChannelLayout inLayout{};
  // A frame that gives only a channel count gets FFmpeg's default layout for it, such as stereo
  // for 2, so that the converter knows how to mix.
  if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&inLayout, frame.ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&inLayout, &frame.ch_layout) < 0) {
    return base::Fail("bad channel layout");
  }
  AVChannelLayout outLayout{};
  av_channel_layout_default(&outLayout, outChannels_);
  int rc = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_FLT, outRate_, &inLayout,
                               static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                               nullptr);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (rc >= 0) rc = swr_init(swr_);
  if (rc < 0) {
    swr_free(&swr_);
    return base::Fail("audio converter: " + AvErrorText(rc));
  }
  // Remembered only once the converter is ready, so these fields describe a working swr_.
  inRate_ = frame.sample_rate;
  inFormat_ = frame.format;
  inChannels_ = frame.ch_layout.nb_channels;
  inLayoutMask_ = mask;
  return base::Ok{};
}

base::Status AudioResampler::Convert(const AVFrame& frame, std::vector<float>& out) {
  if (auto status = Configure(frame); !status) return status;
  // An upper bound per channel that includes samples buffered earlier. If out holds 2000 floats
  // and capacity is 1100 in stereo, it grows to 4200; when 1024 come back, it is cut to 4048.
  int capacity = swr_get_out_samples(swr_, frame.nb_samples);
  if (capacity < 0) return base::Fail("audio converter: " + AvErrorText(capacity));
  size_t old = out.size();
  out.resize(old + static_cast<size_t>(capacity) * outChannels_);
  auto* dst = reinterpret_cast<uint8_t*>(out.data() + old);
  int got = swr_convert(swr_, &dst, capacity, const_cast<const uint8_t**>(frame.extended_data),
                        frame.nb_samples);
  if (got < 0) {
    // Removes the unfilled tail, so a failed call leaves the caller's earlier samples as they
    // were.
    out.resize(old);
    return base::Fail("audio converter: " + AvErrorText(got));
  }
  out.resize(old + static_cast<size_t>(got) * outChannels_);
  return base::Ok{};
}

void AudioResampler::Drain(std::vector<float>& out) {
  if (!swr_) return;
  int capacity = swr_get_out_samples(swr_, 0);
  if (capacity <= 0) return;
  size_t old = out.size();
  out.resize(old + static_cast<size_t>(capacity) * outChannels_);
  auto* dst = reinterpret_cast<uint8_t*>(out.data() + old);
  // Null input with a count of 0 asks for the buffered remainder. An error counts as zero samples,
  // which restores the old size.
  int got = swr_convert(swr_, &dst, capacity, nullptr, 0);
  out.resize(old + static_cast<size_t>(std::max(got, 0)) * outChannels_);
}

// Drops anything still buffered; the next Convert builds a new converter because swr_ is null.
void AudioResampler::Reset() { swr_free(&swr_); }

}  // namespace strata::video
