// Opening FFmpeg inputs safely: source classification, protocol and format whitelists,
// a deadline/abort interrupt, and reading from memory. Shared by the player and the audio decoder.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

struct AVFormatContext;
struct AVIOContext;

namespace strata::video {

// Where a player URL points. Local files are opened by absolute path with only the "file"
// protocol allowed; web addresses with only http/https (and what they run on).
struct MediaSource {
  enum class Kind { LocalFile, Web };
  Kind kind = Kind::LocalFile;
  std::string location;  // absolute path or the address as given
};

// Accepts a plain path, "file://" followed by a path (taken literally, no decoding) and
// http/https addresses; anything else (other schemes, empty) is an error.
base::Result<MediaSource> ClassifyUrl(std::string_view url);

// FFmpeg's text for an error code.
std::string AvErrorText(int code);

// Lets a worker give up on a blocking FFmpeg call: the call returns when Abort() is called
// or the armed deadline passes. Thread-safe; lives as long as the format context using it.
class Interrupter {
 public:
  void Abort() { aborted_.store(true); }
  bool Aborted() const { return aborted_.load(); }
  // Arms the deadline `seconds` from now (<= 0 disarms).
  void Arm(double seconds);
  void Disarm() { deadlineNs_.store(0); }
  bool TimedOut() const { return timedOut_.load(); }
  static int Callback(void* self);

 private:
  std::atomic<bool> aborted_{false};
  std::atomic<bool> timedOut_{false};
  std::atomic<int64_t> deadlineNs_{0};
};

struct FormatCloser {
  void operator()(AVFormatContext* ctx) const;
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

enum class ContentKind { Video, Audio };

// Opens and probes (avformat_find_stream_info) a source. `interrupter` may be null.
base::Result<FormatPtr> OpenSource(const MediaSource& source, ContentKind kind,
                                   Interrupter* interrupter);

// An input over bytes held in memory; the bytes must outlive the returned context.
// `nameHint` (a file name) only helps format probing; nothing is opened by that name.
class MemoryInput {
 public:
  MemoryInput(std::span<const uint8_t> bytes, std::string nameHint);
  ~MemoryInput();
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;

  base::Result<FormatPtr> Open(ContentKind kind);

 private:
  static int Read(void* opaque, uint8_t* buf, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  std::string nameHint_;
  AVIOContext* io_ = nullptr;
};

}  // namespace strata::video
