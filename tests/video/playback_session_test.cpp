// The decode worker's frame queue, driven by a scripted playback position: it never holds
// more than two frames, a due frame is dropped only for a newer one well late, and frames far
// behind the clock are not queued.
#include "video/playback_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

#include "base/log.h"
#include "video/media_fixtures.h"

namespace strata::video::detail {
namespace {

using namespace std::chrono_literals;

// Polls `done` for up to 10 s, checking the queue bound at every look.
template <typename Pred>
bool WaitFor(PlaybackSession& session, Pred done) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    EXPECT_LE(session.QueuedFrames(), 2u);
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

constexpr double kFrame = 0.04;  // clip.mp4: 25 fps, 4 s

// A session on clip.mp4 whose position the test publishes; the worker has filled its queue.
class SessionQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Log::Get().SetConsole(false);
    if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    auto path = test::Media("clip.mp4");
    ASSERT_FALSE(path.empty());
    auto source = ClassifyUrl(path.string());
    ASSERT_TRUE(source);
    SessionParams params;
    params.source = std::move(*source);
    session_ = std::make_unique<PlaybackSession>(std::move(params));
  }

  // Publishes `position` first: the worker judges lateness by it.
  void Start(double position) {
    session_->PublishPosition(position);
    bool prepared = false;
    ASSERT_TRUE(WaitFor(*session_, [&] {
      for (auto& e : session_->TakeEvents()) prepared |= e.kind == SessionEvent::Kind::Prepared;
      return prepared && session_->QueuedFrames() == 2;
    }));
  }

  // Once the worker has filled the queue again, the frame handed out at `position`
  // (-1: none).
  double TakeWhenFull(double position, double early = 0) {
    session_->PublishPosition(position);
    EXPECT_TRUE(WaitFor(*session_, [&] { return session_->QueuedFrames() == 2; }));
    auto frame = session_->TakeDueFrame(0, position, early);
    return frame ? frame->pts : -1;
  }

  std::unique_ptr<PlaybackSession> session_;
};

TEST_F(SessionQueue, HoldsTwoFramesAndHandsOutOrDropsEachFrameOnce) {
  Start(0);
  // Nobody takes frames: the worker waits with a full queue instead of decoding on.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(session_->QueuedFrames(), 2u);
  EXPECT_EQ(session_->TakeDroppedFrames().Total(), 0u);

  // The scripted clock runs three frames a step, and updates come as fast as they go. Each
  // step ends with the newest due frame handed out; every frame decoded up to it was either
  // handed out or dropped, none twice, and the queue never grows past its bound.
  uint64_t taken = 0, dropped = 0;
  double lastPts = -1;
  for (double position = 3 * kFrame; position < 2.0; position += 3 * kFrame) {
    session_->PublishPosition(position);
    ASSERT_TRUE(WaitFor(*session_, [&] {
      if (auto frame = session_->TakeDueFrame(0, position)) {
        EXPECT_GT(frame->pts, lastPts);
        EXPECT_LE(frame->pts, position + 1e-6);
        lastPts = frame->pts;
        ++taken;
      }
      dropped += session_->TakeDroppedFrames().Total();
      return lastPts > position - kFrame - 1e-6;
    })) << "no frame due at " << position;
    EXPECT_EQ(taken + dropped, static_cast<uint64_t>(std::lround(lastPts / kFrame)) + 1) << "at " << position;
  }
  // How many frames a step hands out before the newest is decoded depends on how the decoder
  // and this thread interleave, but frames well behind a newer due one are dropped.
  EXPECT_GT(dropped, 0u);
}

// When updates come late, a due frame is passed over only for a decoded frame that is itself
// well late (half a frame), never for one that is due only by the early allowance or by a
// little: the late update then shows the older frame and the next update the newer one.
struct TakeCase {
  const char* name;
  double early;
  std::vector<double> positions;  // of the updates after the first frame was taken at 0
  std::vector<double> taken;      // pts handed out at each of them
  uint64_t dropped;
};

class SessionTake : public SessionQueue, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(SessionTake, PassesOverAFrameOnlyForAWellLateOne) {
  const TakeCase& c = GetParam();
  Start(0);
  ASSERT_EQ(TakeWhenFull(0, c.early), 0);
  for (size_t i = 0; i < c.positions.size(); ++i) {
    EXPECT_NEAR(TakeWhenFull(c.positions[i], c.early), c.taken[i], 1e-3) << "at " << c.positions[i];
  }
  FrameDrops drops = session_->TakeDroppedFrames();
  EXPECT_EQ(drops.Total(), c.dropped);
  // Each passed-over frame was queued in time: the updates were late, not the decoder.
  EXPECT_EQ(drops.missed, c.dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionTake,
    ::testing::Values(
        // Frame 2 (0.08) is 15 ms late at the late update: frame 1 is still shown.
        TakeCase{"LittleLate", 0.01, {0.095, 0.1}, {kFrame, 2 * kFrame}, 0},
        // Frame 2 is due only by the allowance for rounded timestamps.
        TakeCase{"DueByTheAllowance", 0.01, {0.075, 0.085}, {kFrame, 2 * kFrame}, 0},
        // Frame 2 is 25 ms late: frame 1 is dropped.
        TakeCase{"WellLate", 0.01, {0.105, 0.105}, {2 * kFrame, -1}, 1},
        // Three frames late: the queue holds two, the older is dropped, the newest of them shown.
        TakeCase{"StepOfThree", 0, {0.121, 0.121}, {2 * kFrame, 3 * kFrame}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The worker does not queue a frame that ended well before the clock once something was
// queued: the first frame goes in (nothing was shown yet), the second, ended 0.12 s behind
// the clock, is dropped, the third, 0.08 s behind, is queued.
TEST_F(SessionQueue, DoesNotQueueFramesFarBehindTheClock) {
  Start(0.2);
  // Taken at earlier positions, so that neither passes over the other.
  auto first = session_->TakeDueFrame(0, 0);
  auto second = session_->TakeDueFrame(0, 0.09);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->pts, 0);
  EXPECT_NEAR(second->pts, 2 * kFrame, 1e-3);
  FrameDrops drops = session_->TakeDroppedFrames();
  EXPECT_EQ(drops.late, 1u);
  EXPECT_EQ(drops.Total(), 1u);
}

}  // namespace
}  // namespace strata::video::detail
