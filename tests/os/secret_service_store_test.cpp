// The secret-service store against a real service: CTest runs these cases on a private session
// bus with GNOME Keyring (tests/support/run_with_keyring.sh), where a missing service is a failure.
#include "os/secret_service_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "base/log.h"
#include "os/credential_store.h"

namespace strata::os {
namespace {

namespace fs = std::filesystem;

class SecretServiceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Log::Get().SetConsole(false);
    if (SecretServiceStore::Available()) return;
    if (std::getenv("STRATA_TEST_SECRET_SERVICE")) {
      FAIL() << "the test's secret service did not answer";
    }
    GTEST_SKIP() << "no secret service on the session bus (run through CTest to get one)";
  }

  static std::string FreshKey() {
    std::random_device rd;
    return "strata-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
  }
};

TEST_F(SecretServiceStoreTest, RoundTripReplaceAndDelete) {
  base::CaptureSink capture;
  SecretServiceStore store;
  std::string key = FreshKey();

  auto missing = store.Get(key);
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_FALSE(missing->has_value());
  ASSERT_TRUE(store.Set(key, "first").ok());
  ASSERT_TRUE(store.Set(key, "second-value").ok());
  EXPECT_EQ(store.Get(key)->value_or(""), "second-value");
  // A second store (a later start of the program) finds what the first one kept.
  EXPECT_EQ(SecretServiceStore().Get(key)->value_or(""), "second-value");
  ASSERT_TRUE(store.Delete(key).ok());
  EXPECT_FALSE(store.Get(key)->has_value());
  ASSERT_TRUE(store.Delete(key).ok());
  // Values are text: an embedded NUL would be cut short by the service, so it is refused.
  EXPECT_FALSE(store.Set(key, std::string("a\0b", 3)).ok());
  for (const auto& line : capture.Lines()) {
    EXPECT_EQ(line.text.find("second-value"), std::string::npos) << line.text;
  }
}

TEST_F(SecretServiceStoreTest, KeysAreKeptApart) {
  SecretServiceStore store;
  std::string a = FreshKey() + "-a";
  std::string b = FreshKey() + "-b";
  ASSERT_TRUE(store.Set(a, "value-a").ok());
  ASSERT_TRUE(store.Set(b, "value-b").ok());
  EXPECT_EQ(store.Get(a)->value_or(""), "value-a");
  EXPECT_EQ(store.Get(b)->value_or(""), "value-b");
  ASSERT_TRUE(store.Delete(a).ok());
  EXPECT_EQ(store.Get(b)->value_or(""), "value-b");
  ASSERT_TRUE(store.Delete(b).ok());
}

TEST_F(SecretServiceStoreTest, PickerTakesTheServiceAndWritesNoFile) {
  base::CaptureSink capture;
  fs::path file = fs::temp_directory_path() / ("strata-cred-" + FreshKey()) / "credentials.json";
  auto store = OpenCredentialStore(file);
  ASSERT_NE(store, nullptr);
  EXPECT_STREQ(store->Name(), "secret service");
  std::string key = FreshKey();
  ASSERT_TRUE(store->Set(key, "v").ok());
  EXPECT_EQ(SecretServiceStore().Get(key)->value_or(""), "v");
  EXPECT_FALSE(fs::exists(file.parent_path()));
  EXPECT_TRUE(capture.Contains(base::LogLevel::Info, "secret service"));
  ASSERT_TRUE(store->Delete(key).ok());
}

// The probe must answer false, quickly, whatever is wrong with the bus.
TEST(SecretServiceProbeTest, NoUsableBusAnswersFalseWithinTheTimeout) {
  const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string saved = old ? old : "";
  for (const char* address : {"", "unix:path=/nonexistent/strata-bus", "not-an-address"}) {
    SCOPED_TRACE(address);
    if (*address) ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SecretServiceStore::Available(300));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
  if (old) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace strata::os
