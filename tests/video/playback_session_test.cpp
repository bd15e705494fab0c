// The decode worker's frame queue, driven by a scripted playback position: it never holds
// more than two frames, and frames already late are dropped instead of queued or handed out.
#include "video/playback_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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

TEST(PlaybackSessionQueue, HoldsTwoFramesAndDropsLateOnesBeforeQueueingThem) {
  base::Log::Get().SetConsole(false);
  if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  auto path = test::Media("clip.mp4");  // 25 fps, 4 s
  ASSERT_FALSE(path.empty());
  auto source = ClassifyUrl(path.string());
  ASSERT_TRUE(source);
  SessionParams params;
  params.source = std::move(*source);
  PlaybackSession session(std::move(params));

  bool prepared = false;
  ASSERT_TRUE(WaitFor(session, [&] {
    for (auto& e : session.TakeEvents()) prepared |= e.kind == SessionEvent::Kind::Prepared;
    return prepared && session.QueuedFrames() == 2;
  }));
  // Nobody takes frames: the worker waits with a full queue instead of decoding on.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(session.QueuedFrames(), 2u);
  EXPECT_EQ(session.TakeDroppedFrames(), 0u);

  // The scripted clock runs three frames a step. Each step hands out the newest due frame;
  // every frame decoded up to it was either handed out or dropped, none twice, and the queue
  // never grows past its bound.
  constexpr double kFrame = 0.04;
  uint64_t taken = 0, dropped = 0;
  double lastPts = -1;
  for (double position = 3 * kFrame; position < 2.0; position += 3 * kFrame) {
    session.PublishPosition(position);
    ASSERT_TRUE(WaitFor(session, [&] {
      if (auto frame = session.TakeDueFrame(0, position)) {
        EXPECT_GT(frame->pts, lastPts);
        EXPECT_LE(frame->pts, position + 1e-6);
        lastPts = frame->pts;
        ++taken;
      }
      dropped += session.TakeDroppedFrames();
      return lastPts > position - kFrame - 1e-6;
    })) << "no frame due at " << position;
    EXPECT_EQ(taken + dropped, static_cast<uint64_t>(std::lround(lastPts / kFrame)) + 1) << "at " << position;
  }
  // Two of three frames are late at each step. How many of them the worker drops before queueing
  // and how many a step still hands out depends on how the decoder and this thread interleave
  // (a slow, sanitized build hands out more), but late frames are dropped, never all shown.
  EXPECT_GE(dropped, taken / 2);
  EXPECT_GT(dropped, 0u);
}

}  // namespace
}  // namespace strata::video::detail
