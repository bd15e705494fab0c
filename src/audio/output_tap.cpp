/*
 * Moves stereo frames through a power-of-two ring between one writer and one reader. Head and tail
 * are running frame counts that are not reduced to the ring size; the mask turns them into slots,
 * and their difference is the number waiting. Each side stores only its own counter, after its
 * copy.
 */
#include "audio/output_tap.h"

#include <algorithm>
#include <cstring>

namespace strata::audio {

OutputTap::OutputTap(size_t capacityFrames) {
  size_t size = 1;
  while (size < capacityFrames) size <<= 1;
  mask_ = size - 1;
  ring_.assign(size * 2, 0.0f);
}

void OutputTap::Write(const float* interleaved, size_t frames) {
  const size_t tail = tail_.load(std::memory_order_relaxed);
  const size_t used = tail - head_.load(std::memory_order_acquire);
  const size_t room = CapacityFrames() - used;
  const size_t count = std::min(frames, room);
  if (count < frames) dropped_.fetch_add(frames - count, std::memory_order_relaxed);
  for (size_t done = 0; done < count;) {
    const size_t at = (tail + done) & mask_;
    // A copy stops at the ring's end and goes on at slot 0: with a capacity of 8, a start at 6 and
    // a count of 5 give runs of 2 and 3.
    const size_t run = std::min(count - done, CapacityFrames() - at);
    std::memcpy(&ring_[at * 2], interleaved + done * 2, run * 2 * sizeof(float));
    done += run;
  }
  // Released after the copy, so a reader that sees the new tail also sees the samples.
  tail_.store(tail + count, std::memory_order_release);
}

size_t OutputTap::Read(float* out, size_t maxFrames) {
  const size_t head = head_.load(std::memory_order_relaxed);
  const size_t count = std::min(maxFrames, tail_.load(std::memory_order_acquire) - head);
  for (size_t done = 0; done < count;) {
    const size_t at = (head + done) & mask_;
    const size_t run = std::min(count - done, CapacityFrames() - at);
    std::memcpy(out + done * 2, &ring_[at * 2], run * 2 * sizeof(float));
    done += run;
  }
  head_.store(head + count, std::memory_order_release);
  return count;
}

void OutputTap::Discard() {
  head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
  dropped_.store(0, std::memory_order_relaxed);
}

size_t OutputTap::Available() const {
  return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_relaxed);
}

}  // namespace strata::audio
