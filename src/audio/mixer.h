// The program's software mixer: clips made from PCM, sources that play them (loop, seek,
// volume, one-shots, sample-exact scheduled one-shots), push streams for decoded video sound
// and the global listener. Audio devices pull float stereo from it; layers drive it.
//
// Threads
// - Every method except Render() belongs to the main thread (one thread, the "main" side).
// - Render() belongs to the audio thread (one thread at a time; a test may call it from the
//   main thread instead). It never waits for the main thread and never allocates.
// - The main side never blocks on the audio thread: commands go through a lock-free
//   single-producer/single-consumer queue (commands that do not fit wait on the main side
//   and are passed on by the next call or by Update()). Objects the audio thread has finished
//   with (sources, one-shots, clip references) come back through a second queue and are
//   freed on the main side by Update() or by the next command.
// - Reads (IsPlaying, Time, SampleTime) report the state after the last Render(), except
//   that what the main side has just commanded shows at once: IsPlaying() is true straight
//   after Play(), Time() reads the new position straight after Seek()/PlayFrom()/Stop().
//
// Units: times in seconds (double); sample rates in Hz; sample times and capacities in
// frames (one frame = one sample per channel); volumes are linear gains, 0..1 for sources
// and the listener. Output is interleaved float stereo at SampleRate().
//
// Lifetime: an audio device that renders this mixer must be closed before the mixer is
// destroyed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "audio/output_tap.h"
#include "audio/spsc_queue.h"

namespace strata::audio {

// Handles. Zero is "none"; a released or destroyed handle simply reads as unknown.
struct ClipId {
  uint64_t value = 0;
  bool Valid() const { return value != 0; }
  friend bool operator==(ClipId, ClipId) = default;
};
struct SourceId {
  uint64_t value = 0;
  bool Valid() const { return value != 0; }
  friend bool operator==(SourceId, SourceId) = default;
};
struct StreamId {
  uint64_t value = 0;
  bool Valid() const { return value != 0; }
  friend bool operator==(StreamId, StreamId) = default;
};

namespace detail {
struct ClipData;
struct StreamBuffer;
struct RenderSource;
struct Voice;
struct Command;
struct Garbage;
enum class Op : uint8_t;
}  // namespace detail

class Mixer {
 public:
  static constexpr int kOutputChannels = 2;

  // sampleRate: the output rate in Hz (the device's rate); must be positive.
  explicit Mixer(int sampleRate);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int SampleRate() const { return sampleRate_; }

  // --- Clips ---------------------------------------------------------------------------
  // A clip from interleaved samples (channels 1 or 2, sampleRate > 0, whole frames). Bad
  // arguments are logged as an error and give an invalid id.
  ClipId CreateClip(std::vector<float> interleaved, int channels, int sampleRate);
  // Drops the caller's claim on the clip. A source that plays it (or a one-shot of it) keeps
  // the samples alive until it stops or takes another clip. Releasing twice does nothing.
  void ReleaseClip(ClipId clip);
  bool HasClip(ClipId clip) const;
  double ClipLength(ClipId clip) const;  // seconds; 0 when unknown
  size_t ClipFrames(ClipId clip) const;
  int ClipChannels(ClipId clip) const;
  int ClipSampleRate(ClipId clip) const;

  // --- Sources -------------------------------------------------------------------------
  SourceId CreateSource();
  // Silences the source at once, one-shots included. Unknown ids are ignored.
  void DestroySource(SourceId source);
  bool HasSource(SourceId source) const;

  // Gives the source a clip (an invalid id clears it). Stops the source and rewinds it to
  // 0; the source's one-shots go on. Returns false for an unknown source or clip.
  bool SetClip(SourceId source, ClipId clip);
  ClipId Clip(SourceId source) const;
  // Makes the source play a push stream instead of a clip (an invalid id clears it). Stops
  // the source. One stream feeds one source.
  bool SetSourceStream(SourceId source, StreamId stream);

  // Plays from the current position (0 after Stop(), after the clip ended or after a new
  // clip; a Seek() moves it). Already playing: goes on. Without a clip or stream: nothing.
  void Play(SourceId source);
  // Seek(seconds) and Play() in one step.
  void PlayFrom(SourceId source, double seconds);
  // Stops the clip and rewinds it to 0, and cuts every one-shot of this source, scheduled
  // ones included.
  void Stop(SourceId source);
  void SetLoop(SourceId source, bool loop);
  bool Loop(SourceId source) const;
  // Clamped to 0..1. Applies to the clip and to this source's one-shots.
  void SetVolume(SourceId source, float volume);
  float Volume(SourceId source) const;
  // The clip or stream is playing (one-shots do not count). True from Play() on; false once
  // a Render() has passed the end of a non-looping clip.
  bool IsPlaying(SourceId source) const;
  // Seconds into the clip (for a stream: seconds consumed since it was set or stopped).
  double Time(SourceId source) const;
  // Clamped to 0..clip length. Ignored for streams.
  void Seek(SourceId source, double seconds);

  // Mixes the clip once, on top of whatever the source plays, at source volume x
  // volumeScale (volumeScale >= 0, not limited above). Starts with the next Render().
  bool PlayOneShot(SourceId source, ClipId clip, float volumeScale);
  // As PlayOneShot, but its first sample lands on mixer sample time `sampleTime` exactly
  // (see SampleTime()). A time already past when the audio thread sees it starts at once.
  bool PlayOneShotAt(SourceId source, ClipId clip, float volumeScale, int64_t sampleTime);

  // Cuts the source's one-shots that wait for a sample time at or after `notBefore` and have
  // not begun; those already sounding, and those given without a time, play on.
  void CancelScheduledOneShots(SourceId source, int64_t notBefore);

  // The mixer's clock: output frames rendered while not paused. Advanced by Render().
  int64_t SampleTime() const;

  // --- Push streams --------------------------------------------------------------------
  // A ring of capacityFrames frames (channels 1 or 2). Bad arguments give an invalid id.
  StreamId CreateStream(int channels, int sampleRate, size_t capacityFrames);
  // A source still playing the stream keeps it alive until it takes another.
  void DestroyStream(StreamId stream);
  // Copies up to `frames` interleaved frames; returns how many fit. Never blocks. The main
  // side is the stream's only producer.
  size_t PushStream(StreamId stream, const float* interleaved, size_t frames);
  // Frames pushed but not yet played.
  size_t StreamQueuedFrames(StreamId stream) const;
  // Drops everything pushed so far (after a seek); frames pushed after this call stay. The
  // dropped frames leave the ring at the next Render().
  void ClearStream(StreamId stream);
  // Output frames in which the stream's source wanted samples and found none.
  uint64_t StreamUnderrunFrames(StreamId stream) const;

  // --- Listener ------------------------------------------------------------------------
  // Scales all output; clamped to 0..1.
  void SetListenerVolume(float volume);
  float ListenerVolume() const { return listenerVolumeMain_; }
  // Paused: Render() outputs silence and no position or clock advances; commands still apply.
  void SetListenerPaused(bool paused);
  bool ListenerPaused() const { return listenerPausedMain_; }

  // Main thread, once per frame: passes on waiting commands and frees what the audio
  // thread has finished with.
  void Update();

  // --- Output tap (recording) -----------------------------------------------------------
  // From the next Render() on, every rendered block is also copied into the returned tap
  // (what was waiting in it is dropped). The tap lives as long as the mixer; read it on the
  // main thread. There is one tap: a second call restarts it.
  OutputTap& EnableOutputTap();
  void DisableOutputTap();
  bool OutputTapEnabled() const { return tapLive_.load(std::memory_order_relaxed) != nullptr; }

  // --- Audio thread --------------------------------------------------------------------
  // Writes `frames` interleaved stereo frames to `out` (overwriting it).
  void Render(float* out, size_t frames);

 private:
  struct SourceState {
    detail::RenderSource* node = nullptr;
    std::shared_ptr<const detail::ClipData> clip;
    ClipId clipId;
    bool hasStream = false;
    bool playing = false;
    bool loop = false;
    float volume = 1;
    uint64_t playSerial = 0;
    uint64_t timeSerial = 0;  // last command that set the position
    double pendingTime = 0;   // that position, until the audio thread has applied it
  };

  SourceState* FindSource(SourceId source);
  const SourceState* FindSource(SourceId source) const;
  std::shared_ptr<const detail::ClipData> FindClip(ClipId clip) const;
  void Send(detail::Command command);
  detail::Command ContentChange(SourceState& s, detail::Op op);
  detail::Command PlayCommand(SourceState& s);
  void FlushPending();
  void CollectGarbage();

  // Audio-thread side.
  void ApplyCommands();
  void Apply(detail::Command& command);
  void Discard(detail::Garbage garbage);
  void CutVoices(detail::RenderSource& source);
  void MixSource(detail::RenderSource& source, float* out, size_t frames, float gain);
  void Publish();

  const int sampleRate_;

  // Main side.
  uint64_t nextId_ = 1;
  uint64_t nextSerial_ = 1;
  std::unordered_map<uint64_t, std::shared_ptr<const detail::ClipData>> clips_;
  std::unordered_map<uint64_t, SourceState> sources_;
  std::unordered_map<uint64_t, std::shared_ptr<detail::StreamBuffer>> streams_;
  std::vector<detail::Command> pending_;  // commands that did not fit the queue, oldest first
  float listenerVolumeMain_ = 1;
  bool listenerPausedMain_ = false;

  // Between the threads.
  std::unique_ptr<SpscQueue<detail::Command>> commands_;
  std::unique_ptr<SpscQueue<detail::Garbage>> garbage_;
  std::atomic<float> listenerVolume_{1};
  std::atomic<bool> listenerPaused_{false};
  std::atomic<int64_t> sampleTime_{0};
  std::unique_ptr<OutputTap> tap_;            // made on the main side, freed with the mixer
  std::atomic<OutputTap*> tapLive_{nullptr};  // what Render() copies into; none when off

  // Audio side.
  detail::RenderSource* active_ = nullptr;  // intrusive list of live sources
  int64_t clock_ = 0;
};

}  // namespace strata::audio
