// The null window options and the opacity clamp every backend shares.
#include "os/window_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/log.h"

namespace strata::os {
namespace {

TEST(WindowOptionsTest, OpacityIsClampedAndNanIsOpaque) {
  struct Case {
    float in;
    float out;
  } cases[] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {-0.2f, 0.0f}, {7.0f, 1.0f},
               {std::numeric_limits<float>::quiet_NaN(), 1.0f},
               {std::numeric_limits<float>::infinity(), 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ClampOpacity(c.in), c.out);
    NullWindowOptions window;
    ASSERT_TRUE(window.SetWindowTransparency(c.in).ok());
    EXPECT_EQ(window.opacity(), c.out);
  }
}

TEST(WindowOptionsTest, NullBackendAcceptsEveryOperation) {
  NullWindowOptions window;
  WindowOptions& options = window;
  EXPECT_TRUE(options.SetFullScreen(true).ok());
  EXPECT_TRUE(options.SetAlwaysOnTop(true).ok());
  EXPECT_TRUE(options.SetClickThrough(true).ok());
  EXPECT_TRUE(window.fullScreen());
  EXPECT_TRUE(window.alwaysOnTop());
  EXPECT_TRUE(window.clickThrough());
  EXPECT_TRUE(options.SetFullScreen(false).ok());
  EXPECT_FALSE(window.fullScreen());
  EXPECT_EQ(window.calls(), 4);
}

// Without a window (SDL not even started) every SDL operation fails cleanly; click-through
// cannot be switched on whatever the window (switching it off holds), and the backend leaves
// the reporting to its caller.
TEST(WindowOptionsTest, SdlBackendWithoutAWindowFailsWithoutCrashing) {
  base::Log::Get().SetConsole(false);
  base::CaptureSink capture;
  SdlWindowOptions window(nullptr);
  EXPECT_FALSE(window.SetFullScreen(true).ok());
  EXPECT_FALSE(window.SetAlwaysOnTop(true).ok());
  EXPECT_FALSE(window.SetWindowTransparency(0.5f).ok());
  auto first = window.SetClickThrough(true);
  auto second = window.SetClickThrough(false);
  EXPECT_FALSE(first.ok());
  EXPECT_TRUE(second.ok());
  EXPECT_NE(first.error().find("not supported"), std::string::npos);
  EXPECT_TRUE(capture.Lines().empty());
}

}  // namespace
}  // namespace strata::os
