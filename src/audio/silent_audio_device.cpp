#include "audio/silent_audio_device.h"

#include <chrono>
#include <vector>

namespace strata::audio {

SilentAudioDevice::SilentAudioDevice(Mixer& mixer, size_t blockFrames)
    : AudioDevice(mixer), blockFrames_(blockFrames > 0 ? blockFrames : 512) {
  thread_ = std::thread([this] { Run(); });
}

SilentAudioDevice::~SilentAudioDevice() {
  stop_.store(true, std::memory_order_relaxed);
  thread_.join();
}

void SilentAudioDevice::Run() {
  using Clock = std::chrono::steady_clock;
  std::vector<float> scratch(blockFrames_ * Mixer::kOutputChannels);
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(blockFrames_) / mixer_.SampleRate()));
  // Each block's due time follows from the one before, so the pace does not drift.
  auto due = Clock::now();
  while (!stop_.load(std::memory_order_relaxed)) {
    mixer_.Render(scratch.data(), blockFrames_);
    due += period;
    const auto now = Clock::now();
    if (due < now - period * 8) due = now;  // after a stall, do not race to catch up
    std::this_thread::sleep_until(due);
  }
}

}  // namespace strata::audio
