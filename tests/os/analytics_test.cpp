// Analytics keeps nothing before consent and everything (redacted, capped) after it.
#include "os/analytics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "base/log.h"

namespace strata::os {
namespace {

namespace fs = std::filesystem;

// Uses the in-memory recorder, so what was kept and what was dropped can be read straight off the
// object.
TEST(RecordingAnalyticsTest, DropsEventsBeforeConsentAndKeepsThemAfter) {
  RecordingAnalytics analytics;
  analytics.Initialize();
  analytics.Event("ButtonLink_Click", {{"url", "https://a/"}});
  EXPECT_TRUE(analytics.events().empty());
  EXPECT_EQ(analytics.dropped(), 1);
  EXPECT_FALSE(analytics.collecting());

  // Consent is given twice on purpose: the repeat must neither fail nor disturb collection, so the
  // one event sent next still gives a list of exactly one.
  analytics.StartDataCollection();
  analytics.StartDataCollection();
  analytics.Event("ButtonLink_Click", {{"url", "https://b/"}});
  ASSERT_EQ(analytics.events().size(), 1u);  // the early event was not queued
  EXPECT_EQ(analytics.events()[0].name, "ButtonLink_Click");
  EXPECT_EQ(analytics.events()[0].params.at("url"), "https://b/");
}

class LocalAnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Log::Get().SetConsole(false);
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("strata-analytics-" + std::to_string(rd()));
    // Only the path is worked out here. The tests that check for missing files rely on neither
    // root_ nor the folder under it having been made yet.
    file_ = DefaultAnalyticsFile(root_ / "persistent");
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload does not throw, so a test that created nothing under root_ still
    // ends cleanly.
    fs::remove_all(root_, ec);
  }
  // Reads the file afresh on each call. A missing file gives an empty list, while a line that is
  // not complete JSON makes parse throw and fails the test.
  std::vector<nlohmann::json> Lines() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(file_);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  fs::path root_;
  fs::path file_;
  // The fake clock. The lambdas handed to LocalAnalytics capture the fixture and read this at call
  // time, so assigning to it moves the time for later events.
  std::int64_t now_ = 1000;
};

TEST_F(LocalAnalyticsTest, WritesNothingBeforeConsent) {
  LocalAnalytics analytics(file_, [this] { return now_; });
  analytics.Initialize();
  analytics.Event("ButtonLink_Click", {{"url", "https://a/"}});
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_FALSE(fs::exists(file_.parent_path())) << "not even the folder is made before consent";
}

TEST_F(LocalAnalyticsTest, AppendsOneJsonLinePerEventAfterConsent) {
  LocalAnalytics analytics(file_, [this] { return now_; });
  analytics.Initialize();
  analytics.Event("Before", {});
  analytics.StartDataCollection();
  analytics.Event("ButtonLink_Click", {{"url", "https://host/page?token=SECRET#f"}});
  now_ = 2500;
  analytics.Event("Other", {{"a", "1"}, {"b", "two words"}});

  auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["event"], "ButtonLink_Click");
  EXPECT_EQ(lines[0]["time_ms"], 1000);
  EXPECT_EQ(lines[0]["params"]["url"], "https://host/page");
  EXPECT_EQ(lines[1]["event"], "Other");
  EXPECT_EQ(lines[1]["time_ms"], 2500);
  EXPECT_EQ(lines[1]["params"]["b"], "two words");

  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  // The mask removes the file-type bits from st_mode, leaving the permissions: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second run appends to the same file.
  LocalAnalytics again(file_, [this] { return now_; });
  again.StartDataCollection();
  again.Event("Third", {});
  EXPECT_EQ(Lines().size(), 3u);
}

TEST_F(LocalAnalyticsTest, OutsideSizedInputIsCapped) {
  LocalAnalytics analytics(file_, [this] { return now_; });
  analytics.StartDataCollection();
  EventParams many;
  // Zero-padded keys run from p000 to p099, so text order equals numeric order and p000, checked
  // below, is the smallest.
  for (int i = 0; i < 100; ++i) many[fmt::format("p{:03}", i)] = std::string(5000, 'v');
  analytics.Event(std::string(500, 'n'), many);
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // These checks ask for equality, so long input must be cut to the limit and not dropped. They
  // also need the input to be at least as large as the limits: 500 for the name, 100 parameters,
  // 5000 per value.
  EXPECT_EQ(lines[0]["event"].get<std::string>().size(), LocalAnalytics::kMaxNameLength);
  EXPECT_EQ(lines[0]["params"].size(), LocalAnalytics::kMaxParams);
  EXPECT_EQ(lines[0]["params"]["p000"].get<std::string>().size(), LocalAnalytics::kMaxValueLength);
}

TEST_F(LocalAnalyticsTest, UnwritableFileWarnsOnceAndGoesOn) {
  fs::create_directories(file_);  // a folder where the file should be
  base::CaptureSink capture;
  LocalAnalytics analytics(file_, [this] { return now_; });
  analytics.StartDataCollection();
  analytics.Event("A", {});
  analytics.Event("B", {});
  // Both events hit the same failure, yet only the first may log it.
  EXPECT_EQ(capture.Count(base::LogLevel::Warning, "cannot be written"), 1);
}

}  // namespace
}  // namespace strata::os
