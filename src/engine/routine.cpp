/*
 * Drives coroutines from their first step to the destruction of their frames. Start takes the
 * frame out of the Routine and runs it to its first wait; the awaiters record each wait through
 * BeginWait, and ResumeDue hands entries whose wait is over back to RunStep. Entries live in a map
 * by id, while order_ keeps the start order and may hold ids already gone. Stop only marks a
 * routine whose step is executing, and RunStep finishes it when the step returns.
 */
#include "engine/routine.h"

#include <algorithm>
#include <exception>

#include "base/log.h"

namespace strata::engine {


// Runs inside the coroutine's catch handler, so the bare throw rethrows the current exception.
// Returning normally leads to the final suspend, so an error ends this routine alone.
void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    base::LogError(std::string("Routine ended by an error: ") + e.what());
  } catch (...) {
    base::LogError("Routine ended by an unknown error");
  }
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = std::exchange(o.h_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (h_) h_.destroy();
}

Scheduler::~Scheduler() {
  // Moved to a local so that a frame's destructors calling Stop don't touch the map being
  // iterated.
  auto entries = std::move(entries_);
  for (auto& [id, e] : entries)
    if (e->handle) e->handle.destroy();
}

RoutineHandle Scheduler::Start(Routine routine, const void* owner, std::string name) {
  // Release empties the Routine, so its destructor leaves the frame alone; the entry is
  // responsible for it from here.
  auto h = routine.Release();
  if (!h) return {};
  auto entry = std::make_unique<Entry>();
  entry->id = nextId_++;
  entry->handle = h;
  entry->owner = owner;
  entry->name = std::move(name);
  // The awaiters read both promise fields when they suspend, so they must be set before the first
  // resume.
  h.promise().scheduler = this;
  h.promise().id = entry->id;
  std::uint64_t id = entry->id;
  entries_.emplace(id, std::move(entry));
  order_.push_back(id);
  RunStep(id);
  return RoutineHandle{id};
}

void Scheduler::RunStep(std::uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Entry* e = it->second.get();
  e->kind = WaitKind::None;
  ++e->running;
  e->handle.resume();
  // The entry may have been stopped from inside the step; it is still in the map until now.
  it = entries_.find(id);
  if (it == entries_.end()) return;
  e = it->second.get();
  --e->running;
  if (e->handle.done()) e->done = true;
  // Destroying the frame while an outer step of it still executes would pull it from under that
  // step.
  if (e->running == 0 && (e->done || e->stopped)) Finish(id);
}

void Scheduler::Finish(std::uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  auto entry = std::move(it->second);
  entries_.erase(it);
  Destroy(std::move(entry));
}

void Scheduler::Destroy(std::unique_ptr<Entry> entry) {
  // Destroying the frame runs the destructors of the routine's locals (which may cancel
  // requests); the entry is already out of the map so they cannot reach it.
  if (entry->handle) entry->handle.destroy();
}

void Scheduler::Stop(RoutineHandle h) {
  auto it = entries_.find(h.id);
  if (it == entries_.end()) return;
  if (it->second->running > 0) {
    it->second->stopped = true;  // ended when its current step returns
    return;
  }
  Finish(h.id);
}

void Scheduler::StopByName(const void* owner, std::string_view name) {
  std::vector<std::uint64_t> ids;
  // Ids are collected first because Stop can run destructors that start routines and so grow
  // order_.
  for (auto id : order_) {
    auto it = entries_.find(id);
    if (it != entries_.end() && it->second->owner == owner && it->second->name == name)
      ids.push_back(id);
  }
  for (auto id : ids) Stop(RoutineHandle{id});
}

void Scheduler::StopAll(const void* owner) {
  std::vector<std::uint64_t> ids;
  for (auto id : order_) {
    auto it = entries_.find(id);
    if (it != entries_.end() && it->second->owner == owner) ids.push_back(id);
  }
  for (auto id : ids) Stop(RoutineHandle{id});
}

bool Scheduler::IsRunning(RoutineHandle h) const {
  auto it = entries_.find(h.id);
  return it != entries_.end() && !it->second->stopped && !it->second->done;
}

size_t Scheduler::CountFor(const void* owner) const {
  size_t n = 0;
  for (const auto& [id, e] : entries_)
    if (e->owner == owner && !e->stopped) ++n;
  return n;
}

void Scheduler::BeginWait(std::uint64_t id, WaitKind kind, Nanos time, std::function<bool()> until) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Entry* e = it->second.get();
  if (kind == WaitKind::Seconds) e->due = time;
  e->kind = kind;
  e->waitFrame = *frameIndex_;
  e->until = std::move(until);
}

void Scheduler::ResumeDue() {
  // Routines started while resuming wait at least until the next frame: take the list now.
  std::vector<std::uint64_t> ids;
  ids.reserve(order_.size());
  std::erase_if(order_, [this](std::uint64_t id) { return !entries_.contains(id); });
  ids = order_;
  const auto frame = *frameIndex_;
  const auto now = *frameTime_;
  for (auto id : ids) {
    auto it = entries_.find(id);
    if (it == entries_.end()) continue;
    Entry* e = it->second.get();
    // A wait begun in frame 10 is skipped while frame is 10 and can end from frame 11 on.
    if (e->stopped || e->running > 0 || e->waitFrame >= frame) continue;
    bool ready = false;
    switch (e->kind) {
      case WaitKind::None: break;
      case WaitKind::Frame: ready = true; break;
      case WaitKind::Seconds: ready = now >= e->due; break;
      case WaitKind::Until: {
        auto predicate = e->until;  // the predicate may stop this routine; keep it alive
        ready = !predicate || predicate();
        it = entries_.find(id);
        if (it == entries_.end() || it->second->stopped) ready = false;
        break;
      }
    }
    if (!ready) continue;
    RunStep(id);
  }
}

}  // namespace strata::engine

