/*
 * Checks a media file from three sides: raw bytes, container packets and decoded content.
 * ProbeFile walks the container without decoding, while the two decode functions share
 * StreamDecoder, which owns the demuxer and decoder, and both send packets, receive frames, then
 * flush with a null packet. Failure shows only in the result, as an unopened Probe or an empty
 * vector. Functions that take a path open the file anew, so no state passes between calls.
 */
#include "recording/mp4_probe.h"

#include <fstream>
#include <iterator>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace strata::recording::testing {

namespace fs = std::filesystem;

namespace {

// A stream without a start time gives -1, the same value Probe starts with. Otherwise ticks become
// seconds: 1024 ticks of 1/48000 s give about 0.021.
double StartSeconds(const AVStream* stream) {
  if (stream->start_time == AV_NOPTS_VALUE) return -1;
  return static_cast<double>(stream->start_time) * av_q2d(stream->time_base);
}

// The file opened with a decoder for its best stream of `type`; `decoder` stays null when
// there is none or it does not open.
struct StreamDecoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  int index = -1;

  StreamDecoder(const fs::path& file, AVMediaType type) {
    // An early return still leaves a constructed object, so the destructor runs and frees whatever
    // was opened.
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    index = av_find_best_stream(format, type, -1, -1, &codec, 0);
    if (index < 0) return;
    decoder = avcodec_alloc_context3(codec);
    if (decoder && (avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) < 0 ||
                    avcodec_open2(decoder, codec, nullptr) < 0))
      avcodec_free_context(&decoder);
  }
  // Both calls accept a pointer to null, which covers every point where the constructor can stop.
  ~StreamDecoder() {
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
  }
  // A copy would free the same contexts twice.
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;
};

}  // namespace

// Looks for the box type that opens a movie fragment. An unreadable file yields no bytes and so
// false.
bool HasFragments(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find("moof") != std::string::npos;
}

Probe ProbeFile(const fs::path& file) {
  Probe probe;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return probe;
  if (avformat_find_stream_info(format, nullptr) < 0) {
    avformat_close_input(&format);
    return probe;
  }
  probe.opened = true;
  // libavformat counts duration in microseconds, so 1500000 gives 1.5. An unknown duration is
  // negative and becomes 0.
  probe.duration = format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE : 0;
  int videoIndex = -1;
  int audioIndex = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* par = format->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      videoIndex = static_cast<int>(i);
      probe.video = par->codec_id;
      probe.width = par->width;
      probe.height = par->height;
      probe.videoStart = StartSeconds(format->streams[i]);
      probe.frameRate = av_q2d(format->streams[i]->avg_frame_rate);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      audioIndex = static_cast<int>(i);
      probe.audio = par->codec_id;
      probe.channels = par->ch_layout.nb_channels;
      probe.sampleRate = par->sample_rate;
      probe.audioStart = StartSeconds(format->streams[i]);
    }
  }
  AVPacket* packet = av_packet_alloc();
  // Counts come from reading the whole file. An index still at -1 matches no packet, so a missing
  // stream counts 0.
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == videoIndex) ++probe.videoPackets;
    if (packet->stream_index == audioIndex) ++probe.audioPackets;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return probe;
}

std::vector<uint8_t> DecodeFirstPicture(const fs::path& file, int& width, int& height) {
  std::vector<uint8_t> rgba;
  const StreamDecoder input(file, AVMEDIA_TYPE_VIDEO);
  if (AVCodecContext* decoder = input.decoder) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool got = false;
    // A decoder may take several packets before it returns a picture; until then receive fails and
    // the loop reads on.
    while (!got && av_read_frame(input.format, packet) >= 0) {
      if (packet->stream_index == input.index && avcodec_send_packet(decoder, packet) >= 0)
        got = avcodec_receive_frame(decoder, frame) >= 0;
      av_packet_unref(packet);
    }
    // The null packet starts draining, which releases a picture the decoder was still holding at
    // the end of a short file.
    if (!got) {
      avcodec_send_packet(decoder, nullptr);
      got = avcodec_receive_frame(decoder, frame) >= 0;
    }
    // Without a picture, width and height keep the caller's values.
    if (got) {
      width = frame->width;
      height = frame->height;
      rgba.resize(static_cast<size_t>(width) * height * 4);
      SwsContext* sws = sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format),
                                       width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                       nullptr, nullptr);
      uint8_t* out[4] = {rgba.data(), nullptr, nullptr, nullptr};
      const int outStride[4] = {width * 4, 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, height, out, outStride);
      sws_freeContext(sws);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  return rgba;
}

std::vector<float> DecodeLeftChannel(const fs::path& file, int& sampleRate) {
  std::vector<float> left;
  const StreamDecoder input(file, AVMEDIA_TYPE_AUDIO);
  if (AVCodecContext* decoder = input.decoder) {
    sampleRate = decoder->sample_rate;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet can yield no frame or several, so receive repeats until it fails. Frames in
    // another sample format add nothing.
    auto drain = [&] {
      while (avcodec_receive_frame(decoder, frame) >= 0) {
        // The AAC decoder gives planar floats.
        if (frame->format == AV_SAMPLE_FMT_FLTP) {
          const auto* samples = reinterpret_cast<const float*>(frame->data[0]);
          left.insert(left.end(), samples, samples + frame->nb_samples);
        }
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(input.format, packet) >= 0) {
      if (packet->stream_index == input.index && avcodec_send_packet(decoder, packet) >= 0) drain();
      av_packet_unref(packet);
    }
    // Flushes the frames still held, or the end of the sound would be missing.
    avcodec_send_packet(decoder, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  return left;
}

double EstimateFrequency(const std::vector<float>& s, int sampleRate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    // The strict test on one side counts a sample of exactly zero once and keeps the divisor below
    // positive.
    if (s[i - 1] < 0 && s[i] >= 0) {
      // Interpolates between samples: -0.25 at 9 and 0.75 at 10 cross at 9.25.
      const double t = static_cast<double>(i - 1) + (-s[i - 1]) / (s[i] - s[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // n crossings span n - 1 periods: 441 crossings over 48000 samples at 48000 Hz give 440.
  return (crossings - 1) * static_cast<double>(sampleRate) / (last - first);
}

}  // namespace strata::recording::testing
