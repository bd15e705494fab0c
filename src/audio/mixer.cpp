/*
 * Mixes clips, streams and one-shot voices into one stereo output, split between a main thread
 * that controls and an audio thread that renders. Main-side calls update their own SourceState at
 * once and send a Command through a lock-free queue; Render applies the commands, mixes the active
 * sources and publishes positions through atomics. Objects the audio side is done with travel back
 * in a second queue and are freed on the main side. Serial numbers tie each published position or
 * end to the request it answers, so the main side can ignore reports that are out of date.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/mix_kernels.h"
#include "audio/mixer_parts.h"
#include "base/log.h"

namespace strata::audio {

using detail::ClipData;
using detail::Command;
using detail::Garbage;
using detail::Op;
using detail::RenderSource;
using detail::StreamBuffer;
using detail::Voice;

namespace {

// A full command queue makes further commands wait in pending_; a full garbage queue makes the
// audio side free things itself. This number also limits the commands applied in one Render.
constexpr size_t kCommandCapacity = 1024;
constexpr size_t kGarbageCapacity = 1024;
constexpr int kMaxSampleRate = 768000;
// 2^24 is 16777216 frames, about 350 seconds at 48000 Hz.
constexpr size_t kMaxStreamFrames = size_t{1} << 24;
// Marks a voice without a start time still to come: one played at once, or a scheduled one that
// has begun.
constexpr int64_t kStartNow = std::numeric_limits<int64_t>::min();

double ClipSeconds(const ClipData& clip) { return static_cast<double>(clip.frames) / clip.rate; }

double Clamp(double v, double lo, double hi) {
  if (!(v >= lo)) return lo;  // NaN too
  return v > hi ? hi : v;
}

// Splits the time into a whole frame and a fraction: 0.25 s at 11025 Hz is 2756.25, so index 2756
// and frac 0.25. A seek to the very end wraps to the start in a looping clip; otherwise index
// equals the frame count and the next mix ends the source.
void SeekTo(RenderSource& s, double seconds) {
  s.index = 0;
  s.frac = 0;
  if (!s.clip || s.clip->frames == 0) return;
  const double pos = Clamp(seconds, 0, ClipSeconds(*s.clip)) * s.clip->rate;
  s.index = static_cast<int64_t>(std::floor(pos));
  s.frac = pos - static_cast<double>(s.index);
  if (s.loop && s.index >= s.clip->frames) s.index %= s.clip->frames;
}

}  // namespace

// A rate out of range is replaced and logged, so sampleRate_ can always be used as a divisor.
Mixer::Mixer(int sampleRate)
    : sampleRate_(sampleRate > 0 && sampleRate <= kMaxSampleRate ? sampleRate : 48000),
      commands_(std::make_unique<SpscQueue<Command>>(kCommandCapacity)),
      garbage_(std::make_unique<SpscQueue<Garbage>>(kGarbageCapacity)) {
  if (sampleRate != sampleRate_) {
    base::LogError(
        fmt::format("Mixer: bad output rate {} Hz, using {} Hz", sampleRate, sampleRate_));
  }
}

// Commands carry raw pointers to nodes and voices, so they are applied rather than dropped: a node
// whose AddSource never ran would not be in the active list and would leak. Garbage is collected
// last because applying commands produces more of it.
Mixer::~Mixer() {
  // The device is closed by now, so this thread may act as the audio side too.
  while (!pending_.empty()) {
    FlushPending();
    ApplyCommands();
  }
  ApplyCommands();
  while (active_) {
    RenderSource* s = active_;
    active_ = s->next;
    delete s;
  }
  CollectGarbage();
}

// ---------------------------------------------------------------------------------------
// Main side

Mixer::SourceState* Mixer::FindSource(SourceId source) {
  auto it = sources_.find(source.value);
  return it == sources_.end() ? nullptr : &it->second;
}

const Mixer::SourceState* Mixer::FindSource(SourceId source) const {
  auto it = sources_.find(source.value);
  return it == sources_.end() ? nullptr : &it->second;
}

// Returns a shared reference, which keeps the samples alive for the caller even if the id is
// released meanwhile.
std::shared_ptr<const ClipData> Mixer::FindClip(ClipId clip) const {
  auto it = clips_.find(clip.value);
  return it == clips_.end() ? nullptr : it->second;
}

// A command goes straight to the queue only when nothing waits before it. Otherwise a Play could
// overtake the SetClip it depends on.
void Mixer::Send(Command command) {
  CollectGarbage();
  FlushPending();
  if (pending_.empty() && commands_->TryPush(command)) return;
  pending_.push_back(std::move(command));
}

// Stops at the first push that fails, so the order is kept, then drops the part that was sent.
void Mixer::FlushPending() {
  size_t sent = 0;
  while (sent < pending_.size() && commands_->TryPush(pending_[sent])) ++sent;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(sent));
}

// The reset after each item drops its clip and stream references, so sample memory is freed here
// when they were the last ones.
void Mixer::CollectGarbage() {
  Garbage g;
  while (garbage_->TryPop(g)) {
    delete g.source;
    delete g.voice;
    g = Garbage{};
  }
}

// Retries waiting commands even when no new one is sent; without this call they would stay in
// pending_ until the next Send.
void Mixer::Update() {
  FlushPending();
  CollectGarbage();
}

// An empty vector makes a valid clip of zero frames, which ends as soon as it is mixed.
ClipId Mixer::CreateClip(std::vector<float> interleaved, int channels, int sampleRate) {
  if (channels != 1 && channels != 2) {
    base::LogError(fmt::format("Audio clip: {} channels (1 or 2 allowed)", channels));
    return {};
  }
  if (sampleRate <= 0 || sampleRate > kMaxSampleRate) {
    base::LogError(fmt::format("Audio clip: bad sample rate {} Hz", sampleRate));
    return {};
  }
  // Seven samples in two channels would leave half a frame, so they are refused.
  if (interleaved.size() % static_cast<size_t>(channels) != 0) {
    base::LogError(fmt::format("Audio clip: {} samples do not make whole frames of {} channels",
                               interleaved.size(), channels));
    return {};
  }
  auto clip = std::make_shared<ClipData>();
  clip->frames = static_cast<int64_t>(interleaved.size() / static_cast<size_t>(channels));
  clip->samples = std::move(interleaved);
  clip->channels = channels;
  clip->rate = sampleRate;
  // Clips, sources and streams draw from one counter, so a number is not shared between kinds.
  const ClipId id{nextId_++};
  clips_.emplace(id.value, std::move(clip));
  return id;
}

// Only the id goes. Sources, voices and queued commands hold their own references, so a clip that
// is sounding plays on.
void Mixer::ReleaseClip(ClipId clip) { clips_.erase(clip.value); }

bool Mixer::HasClip(ClipId clip) const { return clips_.count(clip.value) != 0; }

double Mixer::ClipLength(ClipId clip) const {
  auto c = FindClip(clip);
  return c ? ClipSeconds(*c) : 0.0;
}

size_t Mixer::ClipFrames(ClipId clip) const {
  auto c = FindClip(clip);
  return c ? static_cast<size_t>(c->frames) : 0;
}

int Mixer::ClipChannels(ClipId clip) const {
  auto c = FindClip(clip);
  return c ? c->channels : 0;
}

int Mixer::ClipSampleRate(ClipId clip) const {
  auto c = FindClip(clip);
  return c ? c->rate : 0;
}

// The node is allocated here but belongs to the audio side once the command is applied. From then
// on the main side reads only its atomics, until RemoveSource sends it back to be deleted.
SourceId Mixer::CreateSource() {
  const SourceId id{nextId_++};
  SourceState state;
  state.node = new RenderSource();
  sources_.emplace(id.value, state);
  Command c;
  c.op = Op::AddSource;
  c.source = state.node;
  Send(std::move(c));
  return id;
}

void Mixer::DestroySource(SourceId source) {
  SourceState* s = FindSource(source);
  if (!s) return;
  Command c;
  // The node pointer is copied into the command before the erase, because `s` points into the map
  // entry.
  c.op = Op::RemoveSource;
  c.source = s->node;
  sources_.erase(source.value);
  Send(std::move(c));
}

bool Mixer::HasSource(SourceId source) const { return FindSource(source) != nullptr; }

// A source that stops or is given new content rewinds; the command carries the new time serial so
// positions reported for the old content are ignored.
Command Mixer::ContentChange(SourceState& s, Op op) {
  // The main-side state changes at once, so IsPlaying and Time give the new answer before the
  // audio thread has applied the command.
  s.playing = false;
  s.timeSerial = nextSerial_++;
  s.pendingTime = 0;
  Command c;
  c.op = op;
  c.source = s.node;
  c.timeSerial = s.timeSerial;
  return c;
}

// An invalid id clears the source's content. A valid id that is not found returns false and leaves
// the source as it was.
bool Mixer::SetClip(SourceId source, ClipId clip) {
  SourceState* s = FindSource(source);
  if (!s) return false;
  std::shared_ptr<const ClipData> data;
  if (clip.Valid()) {
    data = FindClip(clip);
    if (!data) return false;
  }
  // The main side keeps its own reference, from which PlayFrom and Seek take the length to clamp
  // against.
  s->clip = data;
  s->clipId = data ? clip : ClipId{};
  s->hasStream = false;
  Command c = ContentChange(*s, Op::SetClip);
  c.clip = std::move(data);
  Send(std::move(c));
  return true;
}

ClipId Mixer::Clip(SourceId source) const {
  const SourceState* s = FindSource(source);
  return s ? s->clipId : ClipId{};
}

// Follows the same rules as SetClip. A source holds either a clip or a stream, so setting one
// drops the other.
bool Mixer::SetSourceStream(SourceId source, StreamId stream) {
  SourceState* s = FindSource(source);
  if (!s) return false;
  std::shared_ptr<StreamBuffer> buffer;
  if (stream.Valid()) {
    auto it = streams_.find(stream.value);
    if (it == streams_.end()) return false;
    buffer = it->second;
  }
  s->clip = nullptr;
  s->clipId = {};
  s->hasStream = buffer != nullptr;
  Command c = ContentChange(*s, Op::SetStream);
  c.stream = std::move(buffer);
  Send(std::move(c));
  return true;
}

// Each play gets a new serial, so the end of an earlier play is not taken for the end of this one.
Command Mixer::PlayCommand(SourceState& s) {
  s.playing = true;
  s.playSerial = nextSerial_++;
  Command c;
  c.op = Op::Play;
  c.source = s.node;
  c.serial = s.playSerial;
  return c;
}

// Goes on from the current position. Content that was stopped, replaced or played to its end has
// been rewound and starts from the beginning.
void Mixer::Play(SourceId source) {
  SourceState* s = FindSource(source);
  if (!s || (!s->clip && !s->hasStream)) return;
  Send(PlayCommand(*s));
}

void Mixer::PlayFrom(SourceId source, double seconds) {
  SourceState* s = FindSource(source);
  if (!s || (!s->clip && !s->hasStream)) return;
  Command c = PlayCommand(*s);
  // A stream has no position to seek to, so it plays from what its ring holds and `seconds` is
  // ignored. For a clip the seek travels in the same command, so no block can sound from the old
  // position in between.
  if (s->clip) {
    s->timeSerial = s->playSerial;
    s->pendingTime = Clamp(seconds, 0, ClipSeconds(*s->clip));
    c.flag = true;
    c.seconds = s->pendingTime;
    c.timeSerial = s->timeSerial;
  }
  Send(std::move(c));
}

void Mixer::Stop(SourceId source) {
  SourceState* s = FindSource(source);
  if (!s) return;
  Send(ContentChange(*s, Op::Stop));  // stopped and rewound, as for new content
}

void Mixer::SetLoop(SourceId source, bool loop) {
  SourceState* s = FindSource(source);
  if (!s) return;
  s->loop = loop;
  Command c;
  c.op = Op::SetLoop;
  c.source = s->node;
  c.flag = loop;
  Send(std::move(c));
}

bool Mixer::Loop(SourceId source) const {
  const SourceState* s = FindSource(source);
  return s && s->loop;
}

void Mixer::SetVolume(SourceId source, float volume) {
  SourceState* s = FindSource(source);
  if (!s) return;
  // The clamped value is kept, so Volume reports what will be heard: 1.5 reads back as 1.
  s->volume = static_cast<float>(Clamp(volume, 0, 1));
  Command c;
  c.op = Op::SetVolume;
  c.source = s->node;
  c.value = s->volume;
  Send(std::move(c));
}

float Mixer::Volume(SourceId source) const {
  const SourceState* s = FindSource(source);
  return s ? s->volume : 0.0f;
}

// True from the call to Play, even before the audio thread has seen it, until that thread reports
// this very serial as ended.
bool Mixer::IsPlaying(SourceId source) const {
  const SourceState* s = FindSource(source);
  return s && s->playing && s->node->endedSerial.load(std::memory_order_acquire) != s->playSerial;
}

double Mixer::Time(SourceId source) const {
  const SourceState* s = FindSource(source);
  if (!s) return 0;
  // Until the audio side has applied the latest seek or content change, its published time belongs
  // to the old position, so the requested time is returned. After a seek to 10 s, Time says 10 at
  // once.
  if (s->node->appliedTimeSerial.load(std::memory_order_acquire) >= s->timeSerial) {
    return s->node->time.load(std::memory_order_relaxed);
  }
  return s->pendingTime;
}

// Moves the position without starting or stopping the source; streams are left alone.
void Mixer::Seek(SourceId source, double seconds) {
  SourceState* s = FindSource(source);
  if (!s || !s->clip) return;
  s->timeSerial = nextSerial_++;
  s->pendingTime = Clamp(seconds, 0, ClipSeconds(*s->clip));
  Command c;
  c.op = Op::Seek;
  c.source = s->node;
  c.seconds = s->pendingTime;
  c.timeSerial = s->timeSerial;
  Send(std::move(c));
}

bool Mixer::PlayOneShot(SourceId source, ClipId clip, float volumeScale) {
  return PlayOneShotAt(source, clip, volumeScale, kStartNow);
}

// The voice has its own position and clip reference, so one-shots overlap freely and sound without
// the source being played. `sampleTime` is on the SampleTime clock; a time already past starts
// with the next rendered block.
bool Mixer::PlayOneShotAt(SourceId source, ClipId clip, float volumeScale, int64_t sampleTime) {
  SourceState* s = FindSource(source);
  auto data = FindClip(clip);
  if (!s || !data) return false;
  auto* voice = new Voice();
  voice->clip = std::move(data);
  // Unlike a source's volume, the scale may exceed 1: 2 doubles the level.
  voice->scale = static_cast<float>(Clamp(volumeScale, 0, std::numeric_limits<float>::max()));
  voice->start = sampleTime;
  Command c;
  c.op = Op::OneShot;
  c.source = s->node;
  c.voice = voice;
  Send(std::move(c));
  return true;
}

void Mixer::CancelScheduledOneShots(SourceId source, int64_t notBefore) {
  SourceState* s = FindSource(source);
  if (!s) return;
  Command c;
  c.op = Op::CancelScheduled;
  c.source = s->node;
  // The signed time travels in an unsigned field and is cast back in Apply.
  c.mark = static_cast<uint64_t>(notBefore);
  Send(std::move(c));
}

// Counts output frames rendered and stands still while the listener is paused, so scheduled
// one-shots are put off by the length of the pause.
int64_t Mixer::SampleTime() const { return sampleTime_.load(std::memory_order_acquire); }

StreamId Mixer::CreateStream(int channels, int sampleRate, size_t capacityFrames) {
  if ((channels != 1 && channels != 2) || sampleRate <= 0 || sampleRate > kMaxSampleRate ||
      capacityFrames == 0 || capacityFrames > kMaxStreamFrames) {
    base::LogError(fmt::format("Audio stream: bad format ({} channels, {} Hz, {} frames)", channels,
                               sampleRate, capacityFrames));
    return {};
  }
  const StreamId id{nextId_++};
  streams_.emplace(id.value, std::make_shared<StreamBuffer>(channels, sampleRate, capacityFrames));
  return id;
}

// A source that still uses the stream holds its own reference and plays out what is queued;
// nothing more can be pushed under this id.
void Mixer::DestroyStream(StreamId stream) {
  streams_.erase(stream.value);
  CollectGarbage();
}

// Takes only what fits and returns that number, so the caller must keep the rest and offer it
// again.
size_t Mixer::PushStream(StreamId stream, const float* interleaved, size_t frames) {
  auto it = streams_.find(stream.value);
  if (it == streams_.end() || !interleaved) return 0;
  StreamBuffer& b = *it->second;
  const uint64_t w = b.written.load(std::memory_order_relaxed);
  const uint64_t r = b.read.load(std::memory_order_acquire);
  // With capacity 8, written 14 and read 9, five frames are queued and three are free. They start
  // at slot 6, so two fill the end of the ring and one goes to slot 0.
  const size_t n = std::min<size_t>(frames, static_cast<size_t>(b.capacity - (w - r)));
  const size_t ch = static_cast<size_t>(b.channels);
  const size_t start = static_cast<size_t>(w % b.capacity);
  const size_t first = std::min(n, static_cast<size_t>(b.capacity) - start);
  std::memcpy(b.data.get() + start * ch, interleaved, first * ch * sizeof(float));
  std::memcpy(b.data.get(), interleaved + first * ch, (n - first) * ch * sizeof(float));
  // Published after the copies with release order, so the audio thread cannot count frames whose
  // samples are not there yet.
  b.written.store(w + n, std::memory_order_release);
  return n;
}

size_t Mixer::StreamQueuedFrames(StreamId stream) const {
  auto it = streams_.find(stream.value);
  if (it == streams_.end()) return 0;
  const StreamBuffer& b = *it->second;
  return static_cast<size_t>(b.written.load(std::memory_order_relaxed) -
                             b.read.load(std::memory_order_acquire));
}

void Mixer::ClearStream(StreamId stream) {
  auto it = streams_.find(stream.value);
  if (it == streams_.end()) return;
  Command c;
  c.op = Op::ClearStream;
  c.stream = it->second;
  // Remembers how far the stream was written at this call, so frames pushed afterwards survive the
  // clear. The work is left to the audio side because only that side moves `read`.
  c.mark = it->second->written.load(std::memory_order_relaxed);
  Send(std::move(c));
}

uint64_t Mixer::StreamUnderrunFrames(StreamId stream) const {
  auto it = streams_.find(stream.value);
  return it == streams_.end() ? 0 : it->second->underruns.load(std::memory_order_relaxed);
}

void Mixer::SetListenerVolume(float volume) {
  listenerVolumeMain_ = static_cast<float>(Clamp(volume, 0, 1));
  // Bypasses the command queue, so the next Render uses it even while commands are waiting.
  listenerVolume_.store(listenerVolumeMain_, std::memory_order_relaxed);
}

void Mixer::SetListenerPaused(bool paused) {
  listenerPausedMain_ = paused;
  listenerPaused_.store(paused, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------
// Audio side

void Mixer::Discard(Garbage garbage) {
  // Freeing memory can stall the audio thread, so it is normally left to CollectGarbage on the
  // main side.
  if (garbage_->TryPush(garbage)) return;
  // The main side is not collecting: free here rather than lose memory.
  delete garbage.source;
  delete garbage.voice;
}

// Each voice is unlinked before it is handed over, because the main side may delete it right away.
void Mixer::CutVoices(RenderSource& source) {
  while (source.voices) {
    Voice* v = source.voices;
    source.voices = v->next;
    v->next = nullptr;
    Garbage g;
    g.voice = v;
    Discard(std::move(g));
  }
}

void Mixer::ApplyCommands() {
  Command c;
  // Bounded so a main side that floods commands cannot hold the audio thread.
  for (size_t i = 0; i < kCommandCapacity && commands_->TryPop(c); ++i) {
    Apply(c);
    // Apply moves a new clip or stream into the source but leaves the reference of a ClearStream
    // here. Passing it on keeps the last release off the audio thread.
    if (c.clip || c.stream) {
      Garbage g;
      g.clip = std::move(c.clip);
      g.stream = std::move(c.stream);
      Discard(std::move(g));
    }
    c = Command{};
  }
}

void Mixer::Apply(Command& c) {
  RenderSource* s = c.source;
  switch (c.op) {
    case Op::None:
      break;
    case Op::AddSource:
      s->next = active_;
      active_ = s;
      break;
    case Op::RemoveSource: {
      // Walking the links rather than the nodes lets the first source be removed in the same way
      // as one further on.
      for (RenderSource** p = &active_; *p; p = &(*p)->next) {
        if (*p == s) {
          *p = s->next;
          break;
        }
      }
      s->next = nullptr;
      Garbage g;
      g.source = s;
      Discard(std::move(g));
      break;
    }
    case Op::SetClip:
    case Op::SetStream: {
      // The old content is handed back before it is replaced; plain assignment could free its
      // samples on this thread. One-shots are not touched and sound on.
      Garbage old;
      old.clip = std::move(s->clip);
      old.stream = std::move(s->stream);
      if (old.clip || old.stream) Discard(std::move(old));
      s->clip = std::move(c.clip);
      s->stream = std::move(c.stream);
      // The fraction is kept in the buffer, so a leftover from earlier use must go. Queued frames
      // stay.
      if (s->stream) s->stream->frac = 0;
      s->playing = false;
      s->index = 0;
      s->frac = 0;
      s->streamFrames = 0;
      s->timeSerial = c.timeSerial;
      break;
    }
    case Op::Play:
      if (c.flag) {
        SeekTo(*s, c.seconds);
        s->timeSerial = c.timeSerial;
      }
      s->playSerial = c.serial;
      s->playing = s->clip || s->stream;
      // With nothing to play the end is reported at once, or IsPlaying would stay true.
      if (!s->playing) s->endedSerial.store(c.serial, std::memory_order_release);
      break;
    case Op::Stop:
      s->playing = false;
      s->index = 0;
      s->frac = 0;
      s->streamFrames = 0;
      s->timeSerial = c.timeSerial;
      // Stop also silences one-shots, including those scheduled for later.
      CutVoices(*s);
      break;
    case Op::SetLoop:
      s->loop = c.flag;
      break;
    case Op::SetVolume:
      s->volume = c.value;
      break;
    case Op::Seek:
      SeekTo(*s, c.seconds);
      s->timeSerial = c.timeSerial;
      break;
    case Op::OneShot: {
      Voice** tail = &s->voices;
      while (*tail) tail = &(*tail)->next;
      *tail = c.voice;
      break;
    }
    case Op::CancelScheduled: {
      const auto notBefore = static_cast<int64_t>(c.mark);
      for (Voice** p = &s->voices; *p;) {
        Voice* v = *p;
        // Voices that have begun carry kStartNow and are kept, as are earlier ones: with notBefore
        // 48000, a start at 47999 stays and one at 48000 goes.
        if (v->start == kStartNow || v->start < notBefore) {
          p = &v->next;
          continue;
        }
        *p = v->next;
        v->next = nullptr;
        Garbage g;
        g.voice = v;
        Discard(std::move(g));
      }
      break;
    }
    case Op::ClearStream: {
      StreamBuffer& b = *c.stream;
      // Only ever moves forward. Frames pushed after the call may already have been played, and
      // going back would repeat them.
      if (b.read.load(std::memory_order_relaxed) < c.mark) {
        b.read.store(c.mark, std::memory_order_release);
      }
      b.frac = 0;
      break;
    }
  }
}

void Mixer::MixSource(RenderSource& s, float* out, size_t frames, float gain) {
  if (s.playing) {
    if (s.stream) {
      // The step is source rate over output rate: 44100 Hz into 48000 Hz reads 0.91875 source
      // frames per output frame.
      s.streamFrames += detail::MixStream(
          *s.stream, static_cast<double>(s.stream->rate) / sampleRate_, gain, out, frames);
    } else if (!s.clip || !detail::MixClip(*s.clip, s.index, s.frac,
                                           static_cast<double>(s.clip->rate) / sampleRate_, s.loop,
                                           gain, out, frames)) {
      // A finished clip is rewound, so a later Play starts at the beginning, and its serial is
      // published for IsPlaying.
      s.playing = false;
      s.index = 0;
      s.frac = 0;
      s.endedSerial.store(s.playSerial, std::memory_order_release);
    }
  }
  const int64_t blockEnd = clock_ + static_cast<int64_t>(frames);
  for (Voice** p = &s.voices; *p;) {
    Voice* v = *p;
    size_t offset = 0;
    if (v->start != kStartNow) {
      if (v->start >= blockEnd) {
        p = &v->next;
        continue;
      }
      // Places the start to the exact frame: with the clock at 96000 and 512 frames, a start at
      // 96100 gives offset 100, while 96512 waits for the next block. After that the voice counts
      // as started and fills later blocks from their first frame.
      if (v->start > clock_) offset = static_cast<size_t>(v->start - clock_);
      v->start = kStartNow;
    }
    // One-shots never loop, whatever the source's setting, and follow the source's current volume
    // in each block.
    const bool alive = detail::MixClip(*v->clip, v->index, v->frac,
                                       static_cast<double>(v->clip->rate) / sampleRate_, false,
                                       gain * v->scale, out + 2 * offset, frames - offset);
    if (alive) {
      p = &v->next;
    } else {
      *p = v->next;
      v->next = nullptr;
      Garbage g;
      g.voice = v;
      Discard(std::move(g));
    }
  }
}

// The time is stored before its serial, and the serial with release order, so a main thread that
// sees the serial also sees a time at least that new.
void Mixer::Publish() {
  for (RenderSource* s = active_; s; s = s->next) {
    double t = 0;
    if (s->stream) {
      // Stream time counts frames consumed, not time passed, so it stands still during an
      // underrun.
      t = static_cast<double>(s->streamFrames) / s->stream->rate;
    } else if (s->clip) {
      t = (static_cast<double>(s->index) + s->frac) / s->clip->rate;
    }
    s->time.store(t, std::memory_order_relaxed);
    s->appliedTimeSerial.store(s->timeSerial, std::memory_order_release);
  }
  sampleTime_.store(clock_, std::memory_order_release);
}

// Commands are applied first, so they take effect from the first frame of this block. While paused
// they are still applied and positions still published, but nothing is mixed.
void Mixer::Render(float* out, size_t frames) {
  ApplyCommands();
  std::fill(out, out + frames * kOutputChannels, 0.0f);
  if (!listenerPaused_.load(std::memory_order_acquire)) {
    const float listener = listenerVolume_.load(std::memory_order_relaxed);
    for (RenderSource* s = active_; s; s = s->next)
      MixSource(*s, out, frames, s->volume * listener);
    clock_ += static_cast<int64_t>(frames);
  }
  // The tap also receives the silent blocks of a pause, so what it records keeps its length.
  if (OutputTap* tap = tapLive_.load(std::memory_order_acquire)) tap->Write(out, frames);
  Publish();
}

// The tap is made on first use and kept until the mixer goes, so the returned reference outlives
// DisableOutputTap. Each enabling drops what was left from before.
OutputTap& Mixer::EnableOutputTap() {
  // Two seconds: the main thread may stall that long without losing any sound.
  if (!tap_) tap_ = std::make_unique<OutputTap>(static_cast<size_t>(sampleRate_) * 2);
  tapLive_.store(nullptr, std::memory_order_release);
  tap_->Discard();
  tapLive_.store(tap_.get(), std::memory_order_release);
  return *tap_;
}

// Only the pointer is cleared; the audio thread may still be writing to the tap, so the object
// stays.
void Mixer::DisableOutputTap() { tapLive_.store(nullptr, std::memory_order_release); }

}  // namespace strata::audio
