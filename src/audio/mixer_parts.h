// The objects the mixer's main side and audio side share: clip samples, stream rings, voices,
// per-source render state, and the commands and leftovers passed between the two threads.
// Internal to the mixer (and its kernels); not for other folders.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/mixer.h"

namespace strata::audio {

namespace detail {

struct ClipData {
  std::vector<float> samples;
  int channels = 1;
  int rate = 0;
  int64_t frames = 0;
};

struct StreamBuffer {
  StreamBuffer(int channelCount, int sampleRate, size_t capacityFrames)
      : channels(channelCount),
        rate(sampleRate),
        capacity(capacityFrames),
        data(std::make_unique<float[]>(capacityFrames * static_cast<size_t>(channelCount))) {}
  const int channels;
  const int rate;
  const uint64_t capacity;  // frames
  std::unique_ptr<float[]> data;
  std::atomic<uint64_t> written{0};  // frames ever pushed; main side stores
  std::atomic<uint64_t> read{0};     // frames ever consumed or dropped; audio side stores
  std::atomic<uint64_t> underruns{0};
  double frac = 0;  // audio side: position between frame `read` and the next
};

// One-shot voice. Made on the main side, linked into its source by the audio thread, and
// handed back to the main side to be freed.
struct Voice {
  Voice* next = nullptr;
  std::shared_ptr<const ClipData> clip;
  float scale = 1;
  int64_t start = 0;  // mixer sample time, or kStartNow
  int64_t index = 0;
  double frac = 0;
};

struct RenderSource {
  ~RenderSource() {
    while (voices) {
      Voice* v = voices;
      voices = v->next;
      delete v;
    }
  }
  RenderSource* next = nullptr;
  // Audio side.
  std::shared_ptr<const ClipData> clip;
  std::shared_ptr<StreamBuffer> stream;
  bool playing = false;
  bool loop = false;
  float volume = 1;
  int64_t index = 0;
  double frac = 0;
  uint64_t streamFrames = 0;
  uint64_t playSerial = 0;
  uint64_t timeSerial = 0;
  Voice* voices = nullptr;
  // Published by the audio side after each Render().
  std::atomic<double> time{0};
  std::atomic<uint64_t> appliedTimeSerial{0};
  std::atomic<uint64_t> endedSerial{0};
};

enum class Op : uint8_t {
  None,
  AddSource,
  RemoveSource,
  SetClip,
  SetStream,
  Play,
  Stop,
  SetLoop,
  SetVolume,
  Seek,
  OneShot,
  CancelScheduled,
  ClearStream,
};

struct Command {
  Op op = Op::None;
  RenderSource* source = nullptr;
  Voice* voice = nullptr;
  std::shared_ptr<const ClipData> clip;
  std::shared_ptr<StreamBuffer> stream;
  double seconds = 0;
  float value = 0;
  bool flag = false;
  uint64_t serial = 0;
  uint64_t timeSerial = 0;
  uint64_t mark = 0;
};

struct Garbage {
  RenderSource* source = nullptr;
  Voice* voice = nullptr;
  std::shared_ptr<const ClipData> clip;
  std::shared_ptr<StreamBuffer> stream;
};

}  // namespace detail

}  // namespace strata::audio
