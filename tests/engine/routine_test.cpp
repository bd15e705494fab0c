// Routine timelines on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/scene_fixture.h"

namespace strata::engine {
namespace {

using strata::testing::SceneFixture;

// A component that records what its routines do, with the frame clock at each event.
class Recorder : public Component {
  STRATA_COMPONENT(Recorder)
 public:
  std::vector<std::pair<std::string, double>> events;
  // The time is that of the frame, not of the call, so all marks made in one frame carry the same
  // value.
  void Mark(std::string what) { events.emplace_back(std::move(what), GetScene().FrameTimeSeconds()); }
  // Gives the first event of that name; later ones with the same tag are ignored. The value -1 can
  // stand for "not found" because the clock in these tests starts at 0 and only goes up.
  double TimeOf(const std::string& what) const {
    for (auto& [w, t] : events)
      if (w == what) return t;
    return -1;
  }
  bool Has(const std::string& what) const { return TimeOf(what) >= 0; }
};

// The layer set's enable-all shape: switch off, wait 0.2 s, then on one by one 0.1 s apart.
Routine EnableAllShape(Recorder* r, int n) {
  r->Mark("off");
  co_await WaitSeconds(0.2);
  for (int i = 0; i < n; ++i) {
    r->Mark("on" + std::to_string(i));
    // The wait also follows the last switch, so "end" comes 0.1 s after it: for n = 3 the ideal
    // times are 0.2, 0.3, 0.4 and 0.5 s.
    co_await WaitSeconds(0.1);
  }
  r->Mark("end");
}

Routine WaitThen(Recorder* r, int kind) {
  r->Mark("begin");
  if (kind == 0) co_await WaitSeconds(0.0);
  if (kind == 1) co_await NextFrame();
  if (kind == 2) {
    // True from the outset, to show that even a condition already met costs one frame.
    auto always = [] { return true; };
    co_await WaitUntil(always);
  }
  r->Mark("after");
}

Routine StopsItself(Recorder* r) {
  r->Mark("begin");
  co_await NextFrame();
  // The routine is running at this moment, so it can't be taken down here. The stop takes hold at
  // the next co_await, and the mark in between is still made.
  r->StopRoutine("self");
  r->Mark("same step goes on");
  co_await NextFrame();
  r->Mark("never");
}

// The tag is taken by value because a coroutine copies its parameters into its own frame; a
// reference to the caller's temporary string would dangle after the first wait.
Routine Forever(Recorder* r, std::string tag) {
  for (;;) {
    r->Mark(tag);
    co_await NextFrame();
  }
}

class RoutineTest : public SceneFixture {
 protected:
  Recorder* NewRecorder() { return scene->CreateObject("r")->AddComponent<Recorder>(); }
};

TEST_F(RoutineTest, TimedWaitsCountFromTheFrameTheyBeginIn) {
  // Each wait ends on the first frame at or after its due time, counted from the frame clock of
  // the frame it began in: with frames that divide 0.1 s the switches land on 0.2, 0.3 and 0.4 s.
  struct Case {
    double frame;
    std::vector<double> expected;  // on0, on1, on2, end
  } cases[] = {
      {0.01, {0.2, 0.3, 0.4, 0.5}},
      {0.05, {0.2, 0.3, 0.4, 0.5}},
      {0.03, {0.21, 0.33, 0.45, 0.57}},  // up to a frame of drift per wait
      {0.25, {0.25, 0.5, 0.75, 1.0}},    // slow frames: at most one step per frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    // The expected times are absolute, so each case starts the clock again from 0.
    clock.Set(0);
    auto* r = NewRecorder();
    FirstFrame();
    r->StartRoutine(EnableAllShape(r, 3), "enable");
    EXPECT_EQ(r->TimeOf("off"), 0.0) << "the first step runs inside the starting call";
    // With frames of 0.03 s the first wait is due at 0.20 and ends at 0.21. The next is counted
    // from there, so it is due at 0.31 and ends at 0.33, and the lateness adds up.
    RunUntil(1.2, c.frame);
    ASSERT_TRUE(r->Has("end"));
    EXPECT_NEAR(r->TimeOf("on0"), c.expected[0], 1e-9);
    EXPECT_NEAR(r->TimeOf("on1"), c.expected[1], 1e-9);
    EXPECT_NEAR(r->TimeOf("on2"), c.expected[2], 1e-9);
    EXPECT_NEAR(r->TimeOf("end"), c.expected[3], 1e-9);
  }
}

// A periodic loop that keeps its own due time does not drift.
Routine Ticks(Recorder* r, int n) {
  Nanos due = r->GetScene().FrameTime();
  for (int i = 0; i < n; ++i) {
    // Adds to the previous due time and not to the current frame time, so a late frame doesn't
    // push back the ticks after it.
    due += Seconds(0.1);
    co_await WaitUntilTime(due);
    r->Mark("tick" + std::to_string(i));
  }
}

TEST_F(RoutineTest, PeriodicLoopOnItsOwnDueTimesDoesNotDrift) {
  auto* r = NewRecorder();
  FirstFrame();
  r->StartRoutine(Ticks(r, 5));
  RunUntil(0.8, 0.03);
  // The due times are 0.1 to 0.5 s, each rounded up to a multiple of 0.03. The third falls exactly
  // on a frame, and the last is only 0.01 s late.
  double expected[] = {0.12, 0.21, 0.30, 0.42, 0.51};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(r->TimeOf("tick" + std::to_string(i)), expected[i], 1e-9) << i;
}

TEST_F(RoutineTest, NoWaitEndsInTheFrameThatStartedIt) {
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    auto* r = NewRecorder();
    FirstFrame();
    auto frame = scene->FrameIndex();
    int marksAtStart = 0;
    r->StartRoutine(WaitThen(r, kind));
    marksAtStart = static_cast<int>(r->events.size());
    EXPECT_EQ(marksAtStart, 1);
    // Run by hand without moving the frame on: a routine that began its wait in this frame must
    // not resume here, whichever of the three waits it uses.
    scene->RunRoutines();  // the same frame's routine phase
    EXPECT_FALSE(r->Has("after"));
    StepSeconds(0.01);
    EXPECT_EQ(scene->FrameIndex(), frame + 1);
    EXPECT_TRUE(r->Has("after"));
  }
}

TEST_F(RoutineTest, StoppingItselfEndsAfterTheCurrentStep) {
  auto* r = NewRecorder();
  FirstFrame();
  // The start runs the routine up to its first wait; the stop by name then happens inside the step
  // below.
  auto h = r->StartRoutine(StopsItself(r), "self");
  StepSeconds(0.01);
  EXPECT_TRUE(r->Has("same step goes on"));
  EXPECT_FALSE(r->IsRoutineRunning(h));
  StepSeconds(0.01);
  StepSeconds(0.01);
  EXPECT_FALSE(r->Has("never"));
  EXPECT_EQ(scene->Routines().Count(), 0u);
}

TEST_F(RoutineTest, StopByNameHandleAndOwner) {
  auto* r = NewRecorder();
  auto* other = NewRecorder();
  FirstFrame();
  // Two routines may share a name, and one stop by that name ends both.
  auto a1 = r->StartRoutine(Forever(r, "a"), "A");
  auto a2 = r->StartRoutine(Forever(r, "a"), "A");
  auto b = r->StartRoutine(Forever(r, "b"), "B");
  auto foreign = other->StartRoutine(Forever(other, "a"), "A");
  r->StopRoutine("A");
  EXPECT_FALSE(r->IsRoutineRunning(a1));
  EXPECT_FALSE(r->IsRoutineRunning(a2));
  EXPECT_TRUE(r->IsRoutineRunning(b));
  EXPECT_TRUE(other->IsRoutineRunning(foreign)) << "a name stops only its owner's routines";
  r->StopRoutine(b);
  EXPECT_FALSE(r->IsRoutineRunning(b));
  other->StopAllRoutines();
  // No frame has run since the stops, so stopped routines leave the count at once.
  EXPECT_EQ(scene->Routines().Count(), 0u);
}

TEST_F(RoutineTest, DeactivationStopsRoutinesAndInactiveObjectsStartNone) {
  auto* r = NewRecorder();
  FirstFrame();
  auto h = r->StartRoutine(Forever(r, "tick"));
  r->Object().SetActive(false);
  EXPECT_FALSE(r->IsRoutineRunning(h));
  // A refused start gives an empty handle and a warning in the log; it doesn't throw.
  auto refused = r->StartRoutine(Forever(r, "tick"));
  EXPECT_FALSE(refused);
  EXPECT_TRUE(log.Contains(base::LogLevel::Warning, "couldn't be started"));
}

struct Holder {
  explicit Holder(int* counter) : counter(counter) {}
  // Counting in the destructor makes the release of the routine's frame visible from outside.
  ~Holder() { ++*counter; }
  int* counter;
};

Routine HoldsLocal(int* destroyed) {
  Holder h(destroyed);
  // The loop has no exit, so h can only be destroyed together with the suspended coroutine.
  for (;;) co_await NextFrame();
}

TEST_F(RoutineTest, StoppedRoutineReleasesItsLocals) {
  auto* r = NewRecorder();
  FirstFrame();
  // The routine keeps this variable's address, so it has to be stopped before the test returns.
  int destroyed = 0;
  auto h = r->StartRoutine(HoldsLocal(&destroyed));
  StepSeconds(0.01);
  EXPECT_EQ(destroyed, 0);
  r->StopRoutine(h);
  // The release happens inside StopRoutine, not at a later frame.
  EXPECT_EQ(destroyed, 1);
}

Routine Throws(Recorder* r) {
  r->Mark("begin");
  co_await NextFrame();
  // Comes after a wait, so the error arises while the scene runs its routines and not inside
  // StartRoutine.
  throw std::runtime_error("bad data");
}

TEST_F(RoutineTest, AnErrorEndsOnlyThatRoutine) {
  auto* r = NewRecorder();
  FirstFrame();
  r->StartRoutine(Throws(r));
  auto ok = r->StartRoutine(Forever(r, "ok"));
  StepSeconds(0.01);
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "bad data"));
  EXPECT_TRUE(r->IsRoutineRunning(ok));
}

}  // namespace
}  // namespace strata::engine
