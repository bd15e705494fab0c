/*
 * Checks the frame counts, timing figures and report text of FrameStats, first on a hand-countable
 * mix of frames and then on none at all.
 */
#include "app/frame_stats.h"

#include <gtest/gtest.h>

namespace strata::app {
namespace {

using engine::Millis;

TEST(FrameStatsTest, TimesAndCountsOverMixedFrames) {
  FrameStats stats;
  // 200 frames: 198 of 4 ms, one of 10 ms (the 99th percentile is still a 4 ms frame at 198
  // of 200) and one of 30 ms; every fourth frame was skipped.
  for (int i = 0; i < 198; ++i) stats.AddFrame(i % 4 != 0, Millis(4));
  // The loop skips i = 0, 4, up to 196, which is 50 frames; these two slow ones bring the drawn
  // count from 148 to 150.
  stats.AddFrame(true, Millis(10));
  stats.AddFrame(true, Millis(30));
  EXPECT_EQ(stats.Drawn(), 150);
  EXPECT_EQ(stats.Skipped(), 50);
  EXPECT_DOUBLE_EQ(stats.MeanMillis(), (198 * 4 + 10 + 30) / 200.0);
  EXPECT_DOUBLE_EQ(stats.PercentileMillis(0.99), 4);
  // Rank 199 of 200 in ascending order is the 10 ms frame.
  EXPECT_DOUBLE_EQ(stats.PercentileMillis(0.995), 10);
  EXPECT_DOUBLE_EQ(stats.PercentileMillis(1), 30);
  EXPECT_DOUBLE_EQ(stats.MaxMillis(), 30);

  // Four seconds elapsed and one of CPU time give 150 / 4 = 37.5 drawn a second and 1 / 4 = 0.25
  // cores.
  const std::string report = stats.Report(4, 1, {{"Clip", 110, 3}});
  EXPECT_NE(report.find("150 drawn, 50 skipped in 4.0 s (37.5 drawn a second)"), std::string::npos) << report;
  EXPECT_NE(report.find("mean 4.16 ms, p99 4.00 ms, max 30.00 ms"), std::string::npos) << report;
  EXPECT_NE(report.find("CPU: 0.25 cores"), std::string::npos) << report;
  EXPECT_NE(report.find("Video layer \"Clip\": 110 frames shown, 3 dropped"), std::string::npos) << report;
}

TEST(FrameStatsTest, NoFramesReportsNothingToDivide) {
  FrameStats stats;
  EXPECT_EQ(stats.PercentileMillis(0.99), 0);
  const std::string report = stats.Report(0, 0, {});
  EXPECT_NE(report.find("0 drawn, 0 skipped"), std::string::npos) << report;
  // The frame time line is left out entirely when there are no frames to average.
  EXPECT_EQ(report.find("Frame time"), std::string::npos) << report;
  EXPECT_EQ(report.find("nan"), std::string::npos) << report;
}

}  // namespace
}  // namespace strata::app
