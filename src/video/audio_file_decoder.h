// Decodes a whole audio file (mp3, ogg, wav, flac, aif, m4a) into float samples for the mixer's
// clips. Called from any thread; blocking; no shared state.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace strata::video {

struct DecodedAudio {
  std::vector<float> interleaved;  // frames * channels samples, in [-1, 1]
  int channels = 0;                // 1 or 2 (more are downmixed to 2)
  int sampleRate = 0;              // Hz, the file's own rate

  size_t Frames() const { return channels ? interleaved.size() / channels : 0; }
  double Seconds() const { return sampleRate ? static_cast<double>(Frames()) / sampleRate : 0; }
};

// Longest audio we decode; longer input is refused rather than filling memory.
inline constexpr double kMaxDecodedAudioSeconds = 30 * 60;
// Largest in-memory input accepted by DecodeAudioBytes.
inline constexpr size_t kMaxAudioBytes = 512u * 1024 * 1024;

// `cancel`, when given, is looked at between packets: once set, the decode stops with an error.
base::Result<DecodedAudio> DecodeAudioFile(const std::filesystem::path& path,
                                           const std::atomic<bool>* cancel = nullptr);

// `nameHint` is the file name the bytes came from (its ending helps format probing).
base::Result<DecodedAudio> DecodeAudioBytes(std::vector<uint8_t> bytes, std::string_view nameHint,
                                            const std::atomic<bool>* cancel = nullptr);

}  // namespace strata::video
