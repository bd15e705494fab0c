// The secret-service store against a real service; skipped where none runs (CI has none).
#include "os/secret_service_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "base/log.h"

namespace strata::os {
namespace {

TEST(SecretServiceStoreTest, AvailabilityProbeReturnsQuicklyWithoutABus) {
  // Whatever the machine has, the probe must answer (not hang) within its timeout.
  (void)SecretServiceStore::Available(200);
  SUCCEED();
}

TEST(SecretServiceStoreTest, RoundTripWhenAServiceAnswers) {
  if (!SecretServiceStore::Available()) GTEST_SKIP() << "no secret service on the session bus";
  base::CaptureSink capture;
  SecretServiceStore store;
  std::random_device rd;
  std::string key = "strata-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd());

  auto missing = store.Get(key);
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_FALSE(missing->has_value());
  ASSERT_TRUE(store.Set(key, "first").ok());
  ASSERT_TRUE(store.Set(key, "second-value").ok());
  EXPECT_EQ(store.Get(key)->value_or(""), "second-value");
  ASSERT_TRUE(store.Delete(key).ok());
  EXPECT_FALSE(store.Get(key)->has_value());
  ASSERT_TRUE(store.Delete(key).ok());
  EXPECT_FALSE(store.Set(key, std::string("a\0b", 3)).ok());
  for (const auto& line : capture.Lines()) {
    EXPECT_EQ(line.text.find("second-value"), std::string::npos);
  }
}

}  // namespace
}  // namespace strata::os
