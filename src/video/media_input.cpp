/*
 * Opens FFmpeg demuxers over local files, web addresses or bytes in memory, limiting which
 * protocols and formats each may use. ClassifyUrl turns an address into a MediaSource, OpenSource
 * picks the protocols for its kind, and both OpenSource and MemoryInput::Open end in OpenWith,
 * which opens and probes. While a call blocks, FFmpeg polls Interrupter::Callback, which reads
 * atomics that other threads may set. A context from MemoryInput reads through that object, so it
 * must be closed before the object is destroyed.
 */
#include "video/media_input.h"

#include <cstring>
#include <mutex>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "base/log.h"

namespace strata::video {
namespace {

constexpr std::string_view kFilePrefix = "file://";

// Demuxers we accept. Keeps playlist and concat style demuxers (which open further inputs)
// away from outside files.
constexpr const char* kVideoFormats =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,ogg,avi,mpeg,mpegts,mpegvideo,m4v";
constexpr const char* kAudioFormats =
    "mp3,ogg,wav,flac,aiff,mov,mp4,m4a,3gp,3g2,mj2,aac,matroska,webm";

// Only `text` is lowered, and only its ASCII letters, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// FFmpeg's own console lines would repeat what our results already carry, and may name
// addresses unredacted; silence them.
void QuietFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Takes over `ctx` whatever the outcome: a failed open frees it, a successful one puts it in a
// FormatPtr. `logName` stands in for the address in the timeout messages.
base::Result<FormatPtr> OpenWith(AVFormatContext* ctx, const char* url, const char* protocols,
                                 ContentKind kind, Interrupter* interrupter,
                                 const std::string& logName) {
  QuietFfmpegLog();
  // Set before the open, because opening and probing can both block on the network. The context
  // keeps the raw pointer, so the interrupter must outlive it.
  if (interrupter) {
    ctx->interrupt_callback.callback = &Interrupter::Callback;
    ctx->interrupt_callback.opaque = interrupter;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", protocols, 0);
  av_dict_set(&options, "format_whitelist",
              kind == ContentKind::Video ? kVideoFormats : kAudioFormats, 0);
  // FFmpeg's TLS checks nothing unless asked: verify the peer's chain (the system's trust store)
  // and its name, as every other download of ours does. Reaches the tls layer under https.
  av_dict_set(&options, "tls_verify", "1", 0);
  // avformat_open_input frees the context on failure.
  int rc = avformat_open_input(&ctx, url, nullptr, &options);
  // The open leaves the options it did not use in the dictionary, so it is freed on both paths.
  av_dict_free(&options);
  if (rc < 0) {
    if (interrupter && interrupter->TimedOut()) return base::Fail("timed out opening " + logName);
    return base::Fail(AvErrorText(rc));
  }
  // Owned from here on, so a failed probe below closes the input as well.
  FormatPtr format(ctx);
  rc = avformat_find_stream_info(format.get(), nullptr);
  if (rc < 0) {
    if (interrupter && interrupter->TimedOut()) return base::Fail("timed out probing " + logName);
    return base::Fail(AvErrorText(rc));
  }
  return format;
}

}  // namespace

base::Result<MediaSource> ClassifyUrl(std::string_view url) {
  if (url.empty()) return base::Fail("empty video address");
  if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) {
    return MediaSource{MediaSource::Kind::Web, std::string(url)};
  }
  std::string_view path = url;
  if (StartsWithNoCase(url, kFilePrefix)) {
    path.remove_prefix(kFilePrefix.size());
  } else if (auto p = url.find("://"); p != std::string_view::npos) {
    return base::Fail("unsupported address scheme: " + base::RedactUrl(url));
  }
  if (path.empty()) return base::Fail("empty video path");
  // An absolute path begins with '/', which FFmpeg never mistakes for a protocol name.
  std::error_code ec;
  auto absolute = std::filesystem::absolute(std::filesystem::path(std::string(path)), ec);
  if (ec) return base::Fail("bad path: " + std::string(path));
  return MediaSource{MediaSource::Kind::LocalFile, absolute.string()};
}

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

void Interrupter::Arm(double seconds) {
  if (seconds <= 0) {
    Disarm();
    return;
  }
  deadlineNs_.store(NowNs() + static_cast<int64_t>(seconds * 1e9));
}

// Polled by FFmpeg from inside blocking calls; a non-zero result makes the call give up. A
// deadline of 0 means disarmed. timedOut_ lets the caller tell a passed deadline from other
// errors.
int Interrupter::Callback(void* self) {
  auto* me = static_cast<Interrupter*>(self);
  if (me->aborted_.load()) return 1;
  int64_t deadline = me->deadlineNs_.load();
  if (deadline != 0 && NowNs() > deadline) {
    me->timedOut_.store(true);
    return 1;
  }
  return 0;
}

void FormatCloser::operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }

base::Result<FormatPtr> OpenSource(const MediaSource& source, ContentKind kind,
                                   Interrupter* interrupter) {
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return base::Fail("out of memory");
  if (source.kind == MediaSource::Kind::Web) {
    return OpenWith(ctx, source.location.c_str(), "http,https,tcp,tls", kind, interrupter,
                    base::RedactUrl(source.location));
  }
  return OpenWith(ctx, source.location.c_str(), "file", kind, interrupter, source.location);
}

MemoryInput::MemoryInput(std::span<const uint8_t> bytes, std::string nameHint)
    : bytes_(bytes), nameHint_(std::move(nameHint)) {}

// Closing a context with custom I/O leaves its AVIOContext alone, so it is freed here. The buffer
// is taken from io_ because FFmpeg may have replaced the one allocated in Open, and
// avio_context_free does not free it.
MemoryInput::~MemoryInput() {
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

int MemoryInput::Read(void* opaque, uint8_t* buf, int size) {
  auto* me = static_cast<MemoryInput*>(opaque);
  // Seek keeps pos_ within the size, so this cannot wrap. With 40,000 bytes and 32,768 asked each
  // time, the calls return 32,768, then 7,232, then end of file.
  size_t left = me->bytes_.size() - me->pos_;
  if (left == 0) return AVERROR_EOF;
  size_t n = std::min(left, static_cast<size_t>(size));
  std::memcpy(buf, me->bytes_.data() + me->pos_, n);
  me->pos_ += n;
  return static_cast<int>(n);
}

int64_t MemoryInput::Seek(void* opaque, int64_t offset, int whence) {
  auto* me = static_cast<MemoryInput*>(opaque);
  auto size = static_cast<int64_t>(me->bytes_.size());
  // A size query, which must not move the position.
  if (whence & AVSEEK_SIZE) return size;
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(me->pos_); break;
    case SEEK_END: base = size; break;
    default: return AVERROR(EINVAL);
  }
  int64_t target = base + offset;
  // A target equal to the size is allowed and makes the next Read report the end. With 1,000
  // bytes, SEEK_END and -100 gives 900.
  if (target < 0 || target > size) return AVERROR(EINVAL);
  me->pos_ = static_cast<size_t>(target);
  return target;
}

base::Result<FormatPtr> MemoryInput::Open(ContentKind kind) {
  if (io_) return base::Fail("memory input opened twice");
  constexpr int kBufferSize = 32 * 1024;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  if (!buffer) return base::Fail("out of memory");
  io_ = avio_alloc_context(buffer, kBufferSize, 0, this, &MemoryInput::Read, nullptr,
                           &MemoryInput::Seek);
  if (!io_) {
    av_free(buffer);
    return base::Fail("out of memory");
  }
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return base::Fail("out of memory");
  // With pb set before the open, FFmpeg reads through Read and Seek instead of opening `name`.
  ctx->pb = io_;
  ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  // No protocol may be opened from inside memory data (nested references are refused).
  std::string name = nameHint_.empty() ? std::string("memory") : nameHint_;
  return OpenWith(ctx, name.c_str(), "none", kind, nullptr, name);
}

}  // namespace strata::video
