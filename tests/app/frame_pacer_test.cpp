#include "app/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace strata::app {
namespace {

using engine::Millis;
using engine::Nanos;

// A loop on a fake clock: each frame works for a while, may present, then the pacer sleeps.
// The sleeper moves the clock on by the time asked plus a fixed oversleep, as a loaded machine
// would.
struct FakeLoop {
  explicit FakeLoop(double hz, bool swapWaits, Nanos oversleep = 0)
      : oversleep(oversleep),
        pacer(clock, [this](Nanos d) { Sleep(d); }, hz, swapWaits) {}

  void Sleep(Nanos d) {
    ASSERT_GT(d, 0) << "a sleep of nothing is a spin";
    sleeps.push_back(d);
    clock.Advance(d + oversleep);
  }
  // One frame: `work` of drawing, then a swap of `swap` (none: not presented). Returns when
  // the frame ended (before the pacer's sleep).
  Nanos Frame(Nanos work, std::optional<Nanos> swap) {
    starts.push_back(clock.Now());
    clock.Advance(work + swap.value_or(0));
    const Nanos end = clock.Now();
    ends.push_back(end);
    pacer.EndFrame(swap);
    return end;
  }

  engine::ManualTime clock;
  Nanos oversleep;
  std::vector<Nanos> sleeps;
  std::vector<Nanos> starts, ends;
  FramePacer pacer;
};

TEST(FramePacerTest, FastFramesEndOnTheTicksWithoutDrift) {
  // Quick frames that present at once, and frames that are not presented at all (nothing
  // changed), both sleep to the tick; oversleeping does not move the later ticks.
  for (bool presented : {true, false}) {
    SCOPED_TRACE(presented ? "presented" : "not presented");
    FakeLoop loop(60, /*swapWaits=*/false, /*oversleep=*/Millis(1) / 2);
    const Nanos period = loop.pacer.Period();
    const Nanos first = loop.Frame(Millis(2), Millis(0));
    constexpr int kFrames = 600;
    for (int i = 1; i <= kFrames; ++i)
      loop.Frame(Millis(2), presented ? std::optional<Nanos>(Millis(1) / 10) : std::nullopt);
    ASSERT_EQ(loop.sleeps.size(), static_cast<size_t>(kFrames));
    // Frame i is due at first + i * period; the half-millisecond oversleep each frame is not
    // carried on (600 of them would be 300 ms).
    const Nanos due = first + kFrames * period;
    EXPECT_EQ(loop.pacer.NextDue(), due + period);
    EXPECT_EQ(loop.clock.Now(), due + loop.oversleep);
    for (size_t i = 3; i < loop.starts.size(); ++i) ASSERT_EQ(loop.starts[i] - loop.starts[i - 1], period) << i;
  }
}

TEST(FramePacerTest, ASlowFrameDoesNotMakeTheNextOnesFast) {
  FakeLoop loop(60, /*swapWaits=*/false);
  const Nanos period = loop.pacer.Period();
  for (int i = 0; i < 5; ++i) loop.Frame(Millis(3), Millis(1));
  const Nanos slowEnd = loop.Frame(Millis(50), Millis(1));  // three ticks missed
  const size_t sleepsBefore = loop.sleeps.size();
  EXPECT_EQ(loop.pacer.NextDue(), slowEnd + period) << "ticks start again from the late frame";
  for (int i = 0; i < 5; ++i) loop.Frame(Millis(3), Millis(1));
  // The frame after the late one starts at once; each later one a whole tick after it, with no
  // run of quick frames to catch up the ticks that were missed.
  const size_t after = loop.starts.size() - 5;
  EXPECT_EQ(loop.starts[after], slowEnd);
  for (size_t i = after + 1; i < loop.starts.size(); ++i) EXPECT_EQ(loop.starts[i] - loop.starts[i - 1], period);
  EXPECT_EQ(loop.sleeps.size(), sleepsBefore + 5);
}

TEST(FramePacerTest, ASwapThatWaitsForTheDisplayPacesTheLoopAlone) {
  struct Case {
    const char* name;
    bool swapWaits;
    Nanos swap;
    bool sleeps;
  };
  const Case cases[] = {
      {"the display waits", true, Millis(14), false},
      // The driver took the interval yet returned at once: the loop sleeps.
      {"interval taken, swap quick", true, Millis(1), true},
      // No interval: a long swap is a slow copy, not the display, so the ticks still rule.
      {"no interval, swap slow", false, Millis(8), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop(60, c.swapWaits);
    for (int i = 0; i < 10; ++i) loop.Frame(Millis(2), c.swap);
    EXPECT_EQ(loop.sleeps.empty(), !c.sleeps);
  }
}

TEST(FramePacerTest, RefreshRates) {
  const std::pair<double, double> cases[] = {{0, 60},   {-1, 60},  {144, 144}, {59.94, 59.94},
                                             {1, 60},   {1e6, 60}, {NAN, 60},  {INFINITY, 60}};
  for (auto [hz, used] : cases) {
    SCOPED_TRACE(hz);
    EXPECT_DOUBLE_EQ(UsableRefreshRate(hz), used);
    engine::ManualTime clock;
    FramePacer pacer(clock, [](Nanos) {}, hz, false);
    EXPECT_EQ(pacer.Period(), engine::Seconds(1.0 / used));
  }
}

}  // namespace
}  // namespace strata::app
