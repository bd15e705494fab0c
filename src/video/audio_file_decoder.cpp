/*
 * Turns a file or a block of bytes into one interleaved float buffer at the source's own sample
 * rate. Both entry points check their input, open a container and hand it to DecodeOpened, which
 * feeds packets to the codec and passes each decoded frame through an AudioResampler that appends
 * to the result. At the end the codec is flushed first and the resampler second, because the
 * codec's last frames still have to go through the resampler. Failures come back as results with a
 * message.
 */
#include "video/audio_file_decoder.h"

#include <memory>
#include <string>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "video/audio_resampler.h"
#include "video/media_input.h"

namespace strata::video {
namespace {

constexpr int kMaxSampleRate = 384000;

// FFmpeg's free functions take the address of the pointer so they can null it; here they null only
// the deleter's own parameter, which is harmless as unique_ptr is letting go anyway.
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

base::Result<DecodedAudio> DecodeOpened(AVFormatContext* format, const std::atomic<bool>* cancel) {
  const AVCodec* codec = nullptr;
  int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (index < 0 || !codec) return base::Fail("no audio stream");
  const AVCodecParameters* par = format->streams[index]->codecpar;
  // The rate multiplies into the sample limit and sets up the resampler, so zero, negative and
  // absurdly high values are refused first.
  if (par->sample_rate <= 0 || par->sample_rate > kMaxSampleRate) {
    return base::Fail("unsupported sample rate " + std::to_string(par->sample_rate));
  }
  std::unique_ptr<AVCodecContext, CodecCloser> ctx(avcodec_alloc_context3(codec));
  if (!ctx) return base::Fail("out of memory");
  int rc = avcodec_parameters_to_context(ctx.get(), par);
  if (rc >= 0) rc = avcodec_open2(ctx.get(), codec, nullptr);
  if (rc < 0) return base::Fail("audio decoder: " + AvErrorText(rc));

  DecodedAudio result;
  result.channels = par->ch_layout.nb_channels == 1 ? 1 : 2;
  result.sampleRate = par->sample_rate;
  // Output rate equals input rate, so for a stream that keeps its rate this converts only the
  // sample format and the channel count.
  AudioResampler resampler(result.channels, result.sampleRate);
  // Counts floats, not frames: 1800 seconds of stereo at 44100 Hz allow 158,760,000.
  const size_t maxSamples =
      static_cast<size_t>(kMaxDecodedAudioSeconds * result.sampleRate) * result.channels;

  std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
  if (!packet || !frame) return base::Fail("out of memory");

  auto receiveAll = [&]() -> base::Status {
    for (;;) {
      int r = avcodec_receive_frame(ctx.get(), frame.get());
      // EAGAIN means the codec wants another packet and EOF that it is fully flushed; both end
      // this round normally.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return base::Ok{};
      if (r < 0) return base::Fail("audio decode: " + AvErrorText(r));
      auto status = resampler.Convert(*frame, result.interleaved);
      av_frame_unref(frame.get());
      if (!status) return status;
      // Tested after each frame is appended, so the buffer can pass the limit by no more than one
      // converted frame before the decode stops.
      if (result.interleaved.size() > maxSamples) {
        return base::Fail("audio longer than " +
                          std::to_string(static_cast<int>(kMaxDecodedAudioSeconds / 60)) +
                          " minutes");
      }
    }
  };

  bool decodedAny = false;
  for (;;) {
    // Relaxed order is enough, as the flag stands alone and no other data is read on the strength
    // of it.
    if (cancel && cancel->load(std::memory_order_relaxed)) return base::Fail("audio decode cancelled");
    rc = av_read_frame(format, packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) {
      if (decodedAny) break;  // a damaged tail still leaves what was decoded
      return base::Fail(AvErrorText(rc));
    }
    if (packet->stream_index == index) {
      int sent = avcodec_send_packet(ctx.get(), packet.get());
      // A damaged packet is skipped; the rest of the file may still decode.
      if (sent >= 0) decodedAny = true;
      if (auto status = receiveAll(); !status) return base::Fail(status.error());
    }
    av_packet_unref(packet.get());
  }
  // A null packet puts the codec into flush mode, which releases frames it was holding back.
  avcodec_send_packet(ctx.get(), nullptr);
  if (auto status = receiveAll(); !status) return base::Fail(status.error());
  resampler.Drain(result.interleaved);
  if (result.interleaved.empty()) return base::Fail("no audio decoded");
  result.interleaved.shrink_to_fit();
  return result;
}

}  // namespace

base::Result<DecodedAudio> DecodeAudioFile(const std::filesystem::path& path, const std::atomic<bool>* cancel) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  // The error_code overload reports a failure here instead of throwing.
  if (ec || path.empty()) return base::Fail("bad path: " + path.string());
  MediaSource source{MediaSource::Kind::LocalFile, absolute.string()};
  auto format = OpenSource(source, ContentKind::Audio, nullptr);
  if (!format) return base::Fail(format.error());
  return DecodeOpened(format->get(), cancel);
}

base::Result<DecodedAudio> DecodeAudioBytes(std::vector<uint8_t> bytes, std::string_view nameHint,
                                            const std::atomic<bool>* cancel) {
  if (bytes.empty()) return base::Fail("no audio data");
  if (bytes.size() > kMaxAudioBytes) return base::Fail("audio data too large");
  MemoryInput input(bytes, std::string(nameHint));
  // Declared after input, so the opened format is destroyed before the input it came from.
  auto format = input.Open(ContentKind::Audio);
  if (!format) return base::Fail(format.error());
  return DecodeOpened(format->get(), cancel);
}

}  // namespace strata::video
