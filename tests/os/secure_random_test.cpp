// Version 4 GUIDs from the secure random source: the 36-character form with the version and
// variant bits set whatever the bytes, and no repeats.
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <set>

#include "os/secure_random.h"

namespace strata::os {
namespace {

TEST(SecureRandomTest, GuidsHaveTheVersionFourFormAndDoNotRepeat) {
  std::array<std::uint8_t, 16> zeros{}, ones;
  ones.fill(0xFF);
  EXPECT_EQ(FormatGuidV4(zeros), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(FormatGuidV4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");

  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto guid = NewGuid();
    ASSERT_TRUE(guid) << guid.error();
    EXPECT_TRUE(std::regex_match(*guid, form)) << *guid;
    seen.insert(*guid);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace strata::os
