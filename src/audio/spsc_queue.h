// A bounded lock-free queue for exactly one producer thread and one consumer thread.
// The mixer uses it to pass commands to the audio thread and finished objects back.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace strata::audio {

// Capacity is rounded up to a power of two. TryPush is called by the producer only, TryPop by
// the consumer only; neither blocks or allocates. A popped slot is left moved-from, so a slot
// holding shared pointers releases nothing on the consumer side until the value is dropped.
template <typename T>
class SpscQueue {
 public:
  explicit SpscQueue(size_t capacity) {
    size_t size = 1;
    while (size < capacity) size <<= 1;
    mask_ = size - 1;
    slots_ = std::make_unique<T[]>(size);
  }
  SpscQueue(const SpscQueue&) = delete;
  SpscQueue& operator=(const SpscQueue&) = delete;

  // Producer thread. Returns false (and leaves `value` untouched) when the queue is full.
  bool TryPush(T& value) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) > mask_) return false;
    slots_[tail & mask_] = std::move(value);
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer thread. Returns false when the queue is empty.
  bool TryPop(T& out) {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    out = std::move(slots_[head & mask_]);
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

 private:
  std::unique_ptr<T[]> slots_;
  size_t mask_ = 0;
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace strata::audio
