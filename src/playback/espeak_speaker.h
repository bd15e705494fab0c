// EspeakSpeaker: reads lines aloud with libespeak-ng for the text layer's TextToSpeech mode.
// A worker thread owns every espeak-ng call (initialisation included) and synthesises each line
// to 16-bit PCM; finished lines come back through a queue that Update() polls on the main thread
// and are played in order on one audio source of the speaker's own.
//
// Threads: every public method belongs to the main thread; the main thread never waits for
// synthesis (the destructor waits for the line being synthesised to stop, which is cut short).
// Failure: when espeak-ng cannot start (no voice data at the given path), Update() logs one
// warning and every line is dropped silently.
// Lifetime: espeak-ng is one global engine, started by the first speaker and kept until the
// process ends (the installed library cannot be restarted); use one speaker at a time, and the
// first one's data path is the engine's. Clips are made on the host scene's mixer: destroy the
// speaker before that mixer. The host object may go first; its lines then wait unplayed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene.h"
#include "playback/audio_source.h"

namespace strata::playback {

class EspeakSpeaker {
 public:
  struct Options {
    std::string dataPath;      // folder with espeak-ng-data (or the data itself); empty: default
    std::string voice = "en";  // espeak-ng voice name
  };

  static constexpr std::size_t kMaxLineBytes = 4000;       // longer lines are cut (UTF-8 safe)
  static constexpr std::size_t kMaxQueuedLines = 8;        // further lines are dropped
  static constexpr double kMaxSecondsPerLine = 120;        // synthesis stops there

  EspeakSpeaker();
  explicit EspeakSpeaker(Options options);
  ~EspeakSpeaker();
  EspeakSpeaker(const EspeakSpeaker&) = delete;
  EspeakSpeaker& operator=(const EspeakSpeaker&) = delete;

  // Adds the speaker's audio source to `host` (once; a later call moves to the new host).
  void AttachTo(engine::GameObject& host);
  // Queues `line` to be read out at `volume` (0..1). Returns at once.
  void Speak(const std::string& line, float volume);
  // Once per frame: takes finished lines and starts the next one when the last has ended.
  void Update();

  // True once Update() has seen that espeak-ng could not start.
  bool Failed() const { return failedReported_; }
  AudioSource* Source() const { return source_.get(); }
  // Lines synthesised and waiting to be played.
  std::size_t ReadyLines() const { return ready_.size(); }

 private:
  struct Request {
    std::string text;
    float volume = 1;
  };
  struct Spoken {
    std::vector<float> samples;  // mono
    int sampleRate = 0;
    float volume = 1;
  };

  void Run();
  void Synthesise(const Request& request);

  Options options_;

  // Shared with the worker, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> requests_;
  std::deque<Spoken> finished_;
  bool stop_ = false;
  std::atomic<bool> abort_{false};
  std::atomic<int> state_{0};  // 0 starting, 1 ready, -1 failed

  // Main thread only.
  std::deque<Spoken> ready_;
  engine::Ref<AudioSource> source_;
  std::shared_ptr<AudioClip> playing_;
  bool failedReported_ = false;

  // Worker only.
  std::vector<short> pcm_;
  int workerRate_ = 0;

  std::thread worker_;
};

}  // namespace strata::playback
