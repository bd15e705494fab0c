/*
 * Checks that GlRenderer::Create returns an error naming the missing context when no GL context is
 * current.
 */
#include <gtest/gtest.h>

#include "render/gl_renderer.h"

namespace strata::render {
namespace {

TEST(GlRendererWithoutContextTest, CreateFailsCleanly) {
  auto renderer = GlRenderer::Create();
  ASSERT_FALSE(renderer.ok());
  EXPECT_NE(renderer.error().find("No current GL context"), std::string::npos) << renderer.error();
}

}  // namespace
}  // namespace strata::render
