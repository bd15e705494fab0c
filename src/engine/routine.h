// Routines: C++20 coroutines that wait (seconds, one frame, a condition) and resume on the main
// loop. The first step runs inside the call that starts it. A wait never ends in the frame it
// began. A wait of seconds counts from the frame clock of the frame it begins in and ends on the
// first frame at or after its due time, so a chain of waits drifts by up to a frame each; a
// periodic loop that must not drift keeps its own due time and waits with WaitUntilTime.
//
// Coroutine rules for g++ 12: take parameters by value; no capturing lambda is itself a
// coroutine; build a predicate lambda in a named variable, never inside the co_await expression.
// Main thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/time.h"

namespace strata::engine {

class Scheduler;

class [[nodiscard]] Routine {
 public:
  struct promise_type {
    Scheduler* scheduler = nullptr;
    std::uint64_t id = 0;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();

 private:
  friend class Scheduler;
  explicit Routine(Handle h) : h_(h) {}
  Handle Release() { return std::exchange(h_, {}); }
  Handle h_;
};

// Identifies one started routine; reads as not running once it ended or was stopped.
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

enum class WaitKind { None, Seconds, Frame, Until };

class Scheduler {
  struct Entry {
    std::uint64_t id = 0;
    Routine::Handle handle;
    const void* owner = nullptr;
    std::string name;
    WaitKind kind = WaitKind::None;
    std::int64_t waitFrame = 0;  // frame in which the current wait began
    Nanos due = 0;
    std::function<bool()> until;
    int running = 0;       // >0 while a step of this routine executes
    bool stopped = false;
    bool done = false;
  };

 public:
  // `frameIndex` and `frameTime` are read when a wait begins and when routines are resumed.
  Scheduler(const std::int64_t* frameIndex, const Nanos* frameTime)
      : frameIndex_(frameIndex), frameTime_(frameTime) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs the first step now. `owner` groups routines for StopAll / by-name stops.
  RoutineHandle Start(Routine routine, const void* owner, std::string name);
  void Stop(RoutineHandle h);
  void StopByName(const void* owner, std::string_view name);
  void StopAll(const void* owner);
  bool IsRunning(RoutineHandle h) const;
  size_t Count() const { return entries_.size(); }
  size_t CountFor(const void* owner) const;

  // Resumes every routine whose wait is over in this frame, in the order they were started.
  void ResumeDue();

  // Used by the awaiters below.
  // Seconds: `time` is the due time on the frame clock.
  void BeginWait(std::uint64_t id, WaitKind kind, Nanos time, std::function<bool()> until);
  Nanos Now() const { return *frameTime_; }

 private:
  void Finish(std::uint64_t id);
  void Destroy(std::unique_ptr<Entry> entry);
  void RunStep(std::uint64_t id);

  const std::int64_t* frameIndex_;
  const Nanos* frameTime_;
  std::uint64_t nextId_ = 1;
  std::unordered_map<std::uint64_t, std::unique_ptr<Entry>> entries_;
  std::vector<std::uint64_t> order_;  // start order, compacted lazily
};

// Awaitables -------------------------------------------------------------------------------

namespace detail {
template <typename Derived>
struct AwaitBase {
  bool await_ready() const noexcept { return false; }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Rounded to the microsecond, so single-precision delays (0.2f is 0.2000000030) land on the
// frame they name.
struct WaitSeconds : detail::AwaitBase<WaitSeconds> {
  explicit WaitSeconds(double seconds) : duration(Seconds(std::round(seconds * 1e6) / 1e6)) {}
  void await_suspend(Routine::Handle h) {
    auto* s = h.promise().scheduler;
    s->BeginWait(h.promise().id, WaitKind::Seconds, s->Now() + std::max<Nanos>(0, duration), nullptr);
  }
  Nanos duration;
};

// Until the frame clock reaches `due` (never in the frame the wait begins).
struct WaitUntilTime : detail::AwaitBase<WaitUntilTime> {
  explicit WaitUntilTime(Nanos t) : due(t) {}
  void await_suspend(Routine::Handle h) {
    h.promise().scheduler->BeginWait(h.promise().id, WaitKind::Seconds, due, nullptr);
  }
  Nanos due;
};

struct NextFrame : detail::AwaitBase<NextFrame> {
  void await_suspend(Routine::Handle h) {
    h.promise().scheduler->BeginWait(h.promise().id, WaitKind::Frame, 0, nullptr);
  }
};

// Checked once per frame, from the frame after the wait began.
struct WaitUntil : detail::AwaitBase<WaitUntil> {
  explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  void await_suspend(Routine::Handle h) {
    h.promise().scheduler->BeginWait(h.promise().id, WaitKind::Until, 0, std::move(predicate));
  }
  std::function<bool()> predicate;
};

}  // namespace strata::engine
