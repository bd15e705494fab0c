/*
 * Turns RGBA pictures and interleaved float sound into an H.264 and AAC MP4 through FFmpeg, and
 * can check or rewrite such a file without re-encoding it. Open builds the muxer, both encoders
 * and the reusable frames; adding is refused until the header is written. Pictures are scaled
 * straight into one frame, while sound collects in a buffer until it fills AAC frames. Both end in
 * Encode, which moves packets from a codec to the muxer. Finish comes last, because the encoders
 * still hold data that must precede the trailer.
 */
#include "recording/mp4_encoder.h"

#include <algorithm>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace strata::recording {
namespace {

// av_strerror fills the buffer with a generic message even for a code it does not know, so its own
// result needs no check.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

base::Error AvFail(const std::string& what, int code) {
  return base::Fail(what + ": " + AvError(code));
}

// Bits per second for both channels together: 160000 / 8 is 20000 bytes a second, or about 1.2 MB
// a minute.
constexpr int kAudioBitRate = 160000;

// The encoders' own console chatter repeats what our results carry; the video player silences
// FFmpeg's log the same way.
void QuietFfmpegLog() {
  // The log level is global to the process and recordings run on worker threads, so call_once
  // keeps two threads from setting it at the same moment.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

Mp4Encoder::~Mp4Encoder() { Release(); }

// Works on a half-built encoder, since the FFmpeg free functions used here accept null. That lets
// Open return from any step on failure and leave the cleanup to the next Open or the destructor.
void Mp4Encoder::Release() {
  // Unlike the calls below, sws_freeContext takes the pointer by value and cannot clear it, hence
  // the reset by hand.
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  av_packet_free(&packet_);
  av_frame_free(&videoFrame_);
  av_frame_free(&audioFrame_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  if (format_) {
    // The file handle was opened separately with avio_open, and avformat_free_context does not
    // close it, so it has to go first.
    if (format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
  }
  // The streams belong to the format context and were freed with it; only the pointers are left to
  // clear.
  videoStream_ = audioStream_ = nullptr;
}

base::Status Mp4Encoder::Open(const Settings& settings) {
  Release();
  QuietFfmpegLog();
  const std::string file = settings.file.string();
  int rc = avformat_alloc_output_context2(&format_, nullptr, "mp4", file.c_str());
  if (rc < 0 || !format_) return AvFail("no MP4 muxer", rc);
  // MP4 keeps the codec headers once in the file's index instead of in the packets. The encoders
  // must be told through their flags before avcodec_open2, which is when they produce those
  // headers.
  const bool globalHeader = (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (!h264) return base::Fail("the libx264 encoder is not available");
  videoStream_ = avformat_new_stream(format_, nullptr);
  video_ = avcodec_alloc_context3(h264);
  if (!videoStream_ || !video_) return base::Fail("out of memory setting up the video stream");
  video_->width = settings.width;
  video_->height = settings.height;
  video_->time_base = AVRational{1, settings.fps};
  video_->framerate = AVRational{settings.fps, 1};
  video_->pix_fmt = AV_PIX_FMT_YUV420P;
  // A key frame at least every two seconds, for example every 60 frames at 30 fps. Fragments are
  // cut at key frames, so this also bounds how much picture time an unfinished fragment can lose.
  video_->gop_size = settings.fps * 2;
  if (globalHeader) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // The encoder shares the machine with a program drawing at full rate: the fast presets
  // keep it ahead of the frames at the cost of some size.
  av_opt_set(video_->priv_data, "preset", "veryfast", 0);
  rc = avcodec_open2(video_, h264, nullptr);
  if (rc < 0) return AvFail("cannot open the H.264 encoder", rc);
  // Has to follow avcodec_open2: the codec headers copied into the stream description exist only
  // once the encoder is open.
  rc = avcodec_parameters_from_context(videoStream_->codecpar, video_);
  if (rc < 0) return AvFail("cannot describe the video stream", rc);
  videoStream_->time_base = video_->time_base;

  const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!aac) return base::Fail("the AAC encoder is not available");
  audioStream_ = avformat_new_stream(format_, nullptr);
  audio_ = avcodec_alloc_context3(aac);
  if (!audioStream_ || !audio_) return base::Fail("out of memory setting up the audio stream");
  // Planar float, one plane per channel, which is why EncodePending splits the interleaved samples
  // into left and right.
  audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  audio_->sample_rate = settings.audioRate;
  av_channel_layout_default(&audio_->ch_layout, 2);
  audio_->bit_rate = kAudioBitRate;
  audio_->time_base = AVRational{1, settings.audioRate};
  if (globalHeader) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  rc = avcodec_open2(audio_, aac, nullptr);
  if (rc < 0) return AvFail("cannot open the AAC encoder", rc);
  rc = avcodec_parameters_from_context(audioStream_->codecpar, audio_);
  if (rc < 0) return AvFail("cannot describe the audio stream", rc);
  audioStream_->time_base = audio_->time_base;

  videoFrame_ = av_frame_alloc();
  audioFrame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!videoFrame_ || !audioFrame_ || !packet_) return base::Fail("out of memory for frames");
  videoFrame_->format = AV_PIX_FMT_YUV420P;
  videoFrame_->width = settings.width;
  videoFrame_->height = settings.height;
  rc = av_frame_get_buffer(videoFrame_, 0);
  if (rc < 0) return AvFail("cannot allocate a picture", rc);
  audioFrame_->format = AV_SAMPLE_FMT_FLTP;
  audioFrame_->sample_rate = settings.audioRate;
  // The encoder sets frame_size when it opens. The buffer below is allocated for that many
  // samples, so no later frame may hold more.
  audioFrame_->nb_samples = audio_->frame_size;
  rc = av_channel_layout_copy(&audioFrame_->ch_layout, &audio_->ch_layout);
  if (rc < 0) return AvFail("cannot set the channel layout", rc);
  rc = av_frame_get_buffer(audioFrame_, 0);
  if (rc < 0) return AvFail("cannot allocate a sound frame", rc);

  rc = avio_open(&format_->pb, file.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) return AvFail("cannot create " + file, rc);
  AVDictionary* options = nullptr;
  // A fragment per key-frame interval, each written out with its packets, so whatever is on
  // disk when the program dies plays. The index waits for the first fragment so it can carry
  // the edit lists (the encoders' start delays); without them picture and sound drift apart
  // by the delays.
  av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof+delay_moov", 0);
  format_->flush_packets = 1;
  rc = avformat_write_header(format_, &options);
  // Frees the entries the muxer did not consume, and comes before the check so that a failure does
  // not leak them.
  av_dict_free(&options);
  if (rc < 0) return AvFail("cannot write the MP4 header", rc);
  // Set only after every step above has succeeded; the public calls test this flag before they
  // touch the codecs or the muxer.
  headerWritten_ = true;
  havePicture_ = false;
  pending_.clear();
  pendingStart_ = 0;
  audioPts_ = 0;
  return base::Ok{};
}

// Sends one frame and then takes out every packet the codec has ready. A null frame starts the
// final drain. An encoder may hold back several frames before giving a packet, so one call can
// write none, one or many.
base::Status Mp4Encoder::Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  int rc = avcodec_send_frame(codec, frame);
  // End of file here means the codec was already told to drain, which is not treated as a failure.
  if (rc < 0 && rc != AVERROR_EOF) return AvFail("encoding failed", rc);
  for (;;) {
    rc = avcodec_receive_packet(codec, packet_);
    // EAGAIN means the codec wants another frame first, and EOF that it is fully drained. Emptying
    // it each time leaves room for the next send.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return base::Ok{};
    if (rc < 0) return AvFail("encoding failed", rc);
    // The muxer may replace the stream's time base when it writes the header. With 1/30 in the
    // codec and 1/15360 in the stream, picture 3 becomes 3 * 512 = 1536.
    av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    rc = av_interleaved_write_frame(format_, packet_);  // takes the packet's reference
    if (rc < 0) return AvFail("writing the recording failed", rc);
  }
}

base::Status Mp4Encoder::AddVideo(const uint8_t* rgba, int width, int height, int64_t pts) {
  if (!headerWritten_) return base::Fail("the recording is not open");
  // The encoder may still hold a reference to the buffer from the last call; this gives the frame
  // a fresh one in that case, so the scaler does not overwrite a picture in use.
  int rc = av_frame_make_writable(videoFrame_);
  if (rc < 0) return AvFail("cannot reuse the picture", rc);
  // Returns the same scaler while the source size stays the same and builds a new one when it
  // changes, so pictures may change size in mid-recording.
  scaler_ = sws_getCachedContext(scaler_, width, height, AV_PIX_FMT_RGBA, video_->width,
                                 video_->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                 nullptr, nullptr);
  if (!scaler_) return base::Fail("cannot convert a " + std::to_string(width) + "x" +
                                  std::to_string(height) + " picture");
  const uint8_t* source[4] = {rgba, nullptr, nullptr, nullptr};
  // Rows are taken as tightly packed, four bytes a pixel: a 1920 wide picture has a stride of 7680
  // bytes.
  const int sourceStride[4] = {width * 4, 0, 0, 0};
  sws_scale(scaler_, source, sourceStride, 0, height, videoFrame_->data, videoFrame_->linesize);
  videoFrame_->pts = pts;
  havePicture_ = true;
  return Encode(video_, videoStream_, videoFrame_);
}

base::Status Mp4Encoder::RepeatVideo(int64_t pts) {
  if (!headerWritten_) return base::Fail("the recording is not open");
  if (!havePicture_) return base::Ok{};
  // The encoder copied the picture when it took it, so the frame still holds it unchanged.
  videoFrame_->pts = pts;
  return Encode(video_, videoStream_, videoFrame_);
}

base::Status Mp4Encoder::AddAudio(const float* interleaved, size_t frames) {
  if (!headerWritten_) return base::Fail("the recording is not open");
  pending_.insert(pending_.end(), interleaved, interleaved + frames * 2);
  return EncodePending(false);
}

// Zeros go through the same buffer as real samples, so they take up time in the track and later
// sound keeps its place.
base::Status Mp4Encoder::AddSilence(size_t frames) {
  if (!headerWritten_) return base::Fail("the recording is not open");
  pending_.resize(pending_.size() + frames * 2, 0.0f);
  return EncodePending(false);
}

// Cuts the buffered sound into frames of the encoder's size. With a frame size of 1024, 1500
// buffered sample frames give one full frame and leave 476 waiting; with `flush` those 476 go out
// as a short last frame.
base::Status Mp4Encoder::EncodePending(bool flush) {
  const size_t frameSize = static_cast<size_t>(audio_->frame_size);
  for (;;) {
    const size_t available = (pending_.size() - pendingStart_) / 2;
    if (available == 0 || (available < frameSize && !flush)) break;
    const size_t count = std::min(available, frameSize);
    int rc = av_frame_make_writable(audioFrame_);
    if (rc < 0) return AvFail("cannot reuse the sound frame", rc);
    auto* left = reinterpret_cast<float*>(audioFrame_->data[0]);
    auto* right = reinterpret_cast<float*>(audioFrame_->data[1]);
    const float* in = pending_.data() + pendingStart_;
    for (size_t i = 0; i < count; ++i) {
      left[i] = in[2 * i];
      right[i] = in[2 * i + 1];
    }
    pendingStart_ += count * 2;
    // Only the last frame may be short (the AAC encoder accepts that).
    audioFrame_->nb_samples = static_cast<int>(count);
    audioFrame_->pts = audioPts_;
    // The audio time base is one sample, so the time stamp advances by the samples sent: 0, 1024,
    // 2048 and so on.
    audioPts_ += static_cast<int64_t>(count);
    auto status = Encode(audio_, audioStream_, audioFrame_);
    if (!status) return status;
  }
  // Consumed samples are erased only once they make up at least half of the buffer, so the
  // remainder is not moved for every frame. After 2048 of 3000 floats are used, the 952 left move
  // to the front.
  if (pendingStart_ > 0 && pendingStart_ * 2 >= pending_.size()) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingStart_));
    pendingStart_ = 0;
  }
  return base::Ok{};
}

base::Status Mp4Encoder::Finish() {
  if (!headerWritten_) return base::Fail("the recording is not open");
  // The order matters: the short last sound frame must enter the encoder before the null frame
  // that starts its drain, and both encoders must be empty before the trailer is written.
  auto status = EncodePending(true);
  if (!status) return status;
  status = Encode(audio_, audioStream_, nullptr);
  if (!status) return status;
  status = Encode(video_, videoStream_, nullptr);
  if (!status) return status;
  headerWritten_ = false;
  int rc = av_write_trailer(format_);
  if (rc < 0) return AvFail("cannot finish the MP4 file", rc);
  // Closed here rather than left to Release because closing writes out buffered bytes, and an
  // error at that point has to reach the caller.
  rc = avio_closep(&format_->pb);
  if (rc < 0) return AvFail("cannot close the recording", rc);
  Release();
  return base::Ok{};
}

}  // namespace strata::recording

namespace strata::recording {
namespace {

// Opens a recording this program wrote and reads its streams' descriptions. Only the file
// muxer's own output is read, so no protocol but "file" is needed. On failure (< 0) `*input`
// is left null.
int OpenRecording(const std::filesystem::path& file, AVFormatContext** input) {
  QuietFfmpegLog();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  int rc = avformat_open_input(input, file.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) return rc;
  rc = avformat_find_stream_info(*input, nullptr);
  // avformat_open_input frees the context itself when it fails, so only a failure after it needs
  // this close.
  if (rc < 0) avformat_close_input(input);
  return rc;
}

}  // namespace

// Reads packets without decoding them and stops at the first one from a video stream. A file that
// cannot be opened, or that holds sound alone, gives false.
bool HoldsPictures(const std::filesystem::path& file) {
  AVFormatContext* input = nullptr;
  if (OpenRecording(file, &input) < 0) return false;
  bool pictures = false;
  AVPacket* packet = av_packet_alloc();
  if (packet) {
    while (!pictures && av_read_frame(input, packet) >= 0) {
      pictures = input->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
      av_packet_unref(packet);
    }
  }
  av_packet_free(&packet);
  avformat_close_input(&input);
  return pictures;
}

base::Status RemuxToPlainMp4(const std::filesystem::path& in, const std::filesystem::path& out) {
  AVFormatContext* input = nullptr;
  AVFormatContext* output = nullptr;
  AVPacket* packet = av_packet_alloc();
  // Every exit passes through here. The pointers are captured by reference, so it frees whatever
  // exists by then, and the FFmpeg calls accept those still null.
  auto finish = [&](base::Status status) {
    av_packet_free(&packet);
    avformat_close_input(&input);
    if (output) {
      if (output->pb) avio_closep(&output->pb);
      avformat_free_context(output);
    }
    return status;
  };
  if (!packet) return finish(base::Fail("out of memory"));
  int rc = OpenRecording(in, &input);
  if (rc < 0) return finish(AvFail("cannot read back the recording", rc));
  rc = avformat_alloc_output_context2(&output, nullptr, "mp4", out.c_str());
  if (rc < 0 || !output) return finish(AvFail("no MP4 muxer", rc));
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream) return finish(base::Fail("out of memory"));
    rc = avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar);
    if (rc < 0) return finish(AvFail("cannot copy a stream", rc));
    // The tag names the codec in the input's container; zero lets the output muxer choose its own.
    stream->codecpar->codec_tag = 0;
    stream->time_base = input->streams[i]->time_base;
  }
  rc = avio_open(&output->pb, out.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) return finish(AvFail("cannot create " + out.string(), rc));
  AVDictionary* options = nullptr;
  // The index goes to the front so the file plays while it is still being copied or fetched.
  av_dict_set(&options, "movflags", "+faststart", 0);
  rc = avformat_write_header(output, &options);
  av_dict_free(&options);
  if (rc < 0) return finish(AvFail("cannot write the MP4 header", rc));
  while ((rc = av_read_frame(input, packet)) >= 0) {
    const unsigned index = static_cast<unsigned>(packet->stream_index);
    // The demuxer can add streams while reading. Packets of a stream with no counterpart in the
    // output are dropped, and must be released here because no write takes them over.
    if (index >= output->nb_streams) {
      av_packet_unref(packet);
      continue;
    }
    av_packet_rescale_ts(packet, input->streams[index]->time_base, output->streams[index]->time_base);
    // The byte position refers to the input file and means nothing in the output; -1 marks it
    // unknown.
    packet->pos = -1;
    rc = av_interleaved_write_frame(output, packet);
    if (rc < 0) return finish(AvFail("writing the recording failed", rc));
  }
  // The loop ends on any negative code, and only end of file means that everything was copied.
  if (rc != AVERROR_EOF) return finish(AvFail("cannot read back the recording", rc));
  rc = av_write_trailer(output);
  if (rc < 0) return finish(AvFail("cannot finish the MP4 file", rc));
  rc = avio_closep(&output->pb);
  if (rc < 0) return finish(AvFail("cannot close the recording", rc));
  return finish(base::Ok{});
}

}  // namespace strata::recording
