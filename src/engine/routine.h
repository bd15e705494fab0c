// Routines: C++20 coroutines that wait (seconds, one frame, a condition) and resume on the main
// loop. The first step runs inside the call that starts it. A wait never ends in the frame it
// began. Consecutive timed waits chain from the previous due time, so "wait 0.2, then 0.1, 0.1"
// lands on 0.2, 0.3 and 0.4 s exactly (rounded up to frames), with no drift.
//
// Coroutine rules for g++ 12: take parameters by value; no capturing lambda is itself a
// coroutine; build a predicate lambda in a named variable, never inside the co_await expression.
// Main thread only.
#pragma once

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
    bool chained = false;  // resumed from a timed wait: the next timed wait starts from `due`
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
  void BeginWait(std::uint64_t id, WaitKind kind, Nanos duration, std::function<bool()> until);
  Nanos ChainBase(std::uint64_t id) const;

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

struct WaitSeconds : detail::AwaitBase<WaitSeconds> {
  explicit WaitSeconds(double seconds) : duration(Seconds(seconds)) {}
  explicit WaitSeconds(Nanos d, int) : duration(d) {}
  void await_suspend(Routine::Handle h) {
    h.promise().scheduler->BeginWait(h.promise().id, WaitKind::Seconds, duration, nullptr);
  }
  Nanos duration;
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
