// A copy of the mixer's output for the screen recorder: the audio thread writes every block it
// renders (the very samples the device plays, silence included); the main thread reads them.
//
// Threads: Write() on the audio thread only, Read()/Discard() on the main thread only. Neither
// waits or allocates; the ring is sized once. When the reader falls behind, the newest samples
// that do not fit are dropped and counted, so the reader can put silence in their place.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace strata::audio {

class OutputTap {
 public:
  // capacityFrames: stereo frames the ring holds (rounded up to a power of two).
  explicit OutputTap(size_t capacityFrames);
  OutputTap(const OutputTap&) = delete;
  OutputTap& operator=(const OutputTap&) = delete;

  // Audio thread: `frames` interleaved stereo frames.
  void Write(const float* interleaved, size_t frames);

  // Main thread: up to `maxFrames` frames into `out` (interleaved stereo); returns how many.
  size_t Read(float* out, size_t maxFrames);
  // Main thread: drops what is waiting and forgets the drop count.
  void Discard();
  // Frames waiting to be read.
  size_t Available() const;
  // Frames dropped because the ring was full, since the last Discard or TakeDropped.
  uint64_t TakeDropped() { return dropped_.exchange(0, std::memory_order_relaxed); }
  size_t CapacityFrames() const { return mask_ + 1; }

 private:
  std::vector<float> ring_;  // (mask_ + 1) stereo frames
  size_t mask_ = 0;
  alignas(64) std::atomic<size_t> head_{0};  // frames read (reader owns)
  alignas(64) std::atomic<size_t> tail_{0};  // frames written (writer owns)
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace strata::audio
