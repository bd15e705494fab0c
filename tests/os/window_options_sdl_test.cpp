// SDL window operations on a real (Xvfb) window: each call returns and reports its outcome.
#include <SDL.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "os/window_options.h"

namespace strata::os {
namespace {

class SdlWindowOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Log::Get().SetConsole(false);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no video: " << SDL_GetError();
    window_ = SDL_CreateWindow("strata os test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               320, 240, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SDL_ShowWindow(window_);
    Pump();
  }
  void TearDown() override {
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  static void Pump() {
    SDL_Event e;
    for (int i = 0; i < 20; ++i) {
      while (SDL_PollEvent(&e)) {
      }
      SDL_Delay(5);
    }
  }
  SDL_Window* window_ = nullptr;
};

TEST_F(SdlWindowOptionsTest, FullScreenGoesOnAndOff) {
  SdlWindowOptions options(window_);
  auto on = options.SetFullScreen(true);
  ASSERT_TRUE(on.ok()) << on.error();
  Pump();
  EXPECT_NE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  auto off = options.SetFullScreen(false);
  ASSERT_TRUE(off.ok()) << off.error();
  Pump();
  EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN, 0u);
}

// The window itself carries the request (the window manager may still ignore it).
TEST_F(SdlWindowOptionsTest, AlwaysOnTopReachesTheWindowAndGoesAgain) {
  SdlWindowOptions options(window_);
  ASSERT_TRUE(options.SetAlwaysOnTop(true).ok());
  Pump();
  EXPECT_NE(SDL_GetWindowFlags(window_) & SDL_WINDOW_ALWAYS_ON_TOP, 0u);
  ASSERT_TRUE(options.SetAlwaysOnTop(false).ok());
  Pump();
  EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_ALWAYS_ON_TOP, 0u);
}

// Plain Xvfb has no compositor; SDL may still accept the opacity hint. Either way the call
// returns a result, and on success the window reports the clamped value back.
TEST_F(SdlWindowOptionsTest, OpacityIsAppliedOrRefusedWithAReason) {
  SdlWindowOptions options(window_);
  auto status = options.SetWindowTransparency(0.5f);
  if (!status.ok()) {
    EXPECT_FALSE(status.error().empty());
    GTEST_SKIP() << "this display refuses opacity: " << status.error();
  }
  float opacity = 0.0f;
  ASSERT_EQ(SDL_GetWindowOpacity(window_, &opacity), 0);
  EXPECT_NEAR(opacity, 0.5f, 0.01f);
  ASSERT_TRUE(options.SetWindowTransparency(3.0f).ok());
  ASSERT_EQ(SDL_GetWindowOpacity(window_, &opacity), 0);
  EXPECT_NEAR(opacity, 1.0f, 0.01f);
}

TEST_F(SdlWindowOptionsTest, ClickThroughIsNotSupported) {
  SdlWindowOptions options(window_);
  auto status = options.SetClickThrough(true);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("not supported"), std::string::npos);
}

}  // namespace
}  // namespace strata::os
