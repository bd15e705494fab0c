// Which addresses and folders reach xdg-open, and in what argv; the real spawner uses no shell.
#include "os/url_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "base/log.h"

namespace strata::os {
namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

class UrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override { base::Log::Get().SetConsole(false); }

  // Builds an opener whose spawner starts no program. The lambda captures the fixture and reads
  // failSpawn_ on every call, so a test can switch to failure after the opener exists. The argv is
  // recorded before that check, so calls_ also holds failed attempts.
  UrlOpener MakeOpener() {
    return UrlOpener([this](const Argv& argv) -> base::Status {
      calls_.push_back(argv);
      if (failSpawn_) return base::Fail("spawn failed");
      return base::Ok{};
    });
  }

  std::vector<Argv> calls_;
  bool failSpawn_ = false;
};

TEST_F(UrlOpenerTest, AcceptedAddressesArePassedAsOneArgument) {
  const char* good[] = {
      "https://host/path?q=1",
      "http://example.com",
      "HTTPS://Example.COM/",
      "https://a.b.c:8443/x/y.html#frag",
      "https://host/p%20q?a=b&c=d;e",
      "http://127.0.0.1:8080/",
      "http://[::1]:80/x",
      "https://host?only=query",
  };
  for (const char* url : good) {
    SCOPED_TRACE(url);
    // calls_ belongs to the fixture and outlives each pass, so without this the size check would
    // fail from the second address on.
    calls_.clear();
    auto opener = MakeOpener();
    EXPECT_TRUE(opener.Open(url).ok());
    ASSERT_EQ(calls_.size(), 1u);
    // Comparing the whole argv shows that the address arrives unchanged, including upper-case
    // letters, percent escapes and characters such as & and ; that a shell would act on.
    EXPECT_EQ(calls_[0], (Argv{"xdg-open", url}));
  }
}

TEST_F(UrlOpenerTest, HostileOrMalformedAddressesNeverReachTheSpawner) {
  const std::string hostile[] = {
      "javascript:alert(1)",
      "file:///etc/passwd",
      "file://host/x",
      "http://x y",
      "http://a\n",
      "http://a\r\nHost: b",
      std::string("http://a\0b", 10),
      "-flag",
      "--help",
      "http://",
      "https:///path",
      "http://:80/",
      "http:/host",
      "http:host",
      "ftp://host/",
      "mailto:a@b",
      "",
      " https://host/",
      "https://host/\t",
      "https://user:pw@host/",
      "https://good.com@evil.com/",
      "https://host:0/",
      "https://host:99999/",
      "https://host:8x/",
      "https://host:/",
      "https://ho_st/",
      "https://-host/",
      "https://host/a%2",
      "https://host/a%zz",
      "https://host/<script>",
      "https://host/\"q\"",
      "https://host/a`b",
      "https://host/\xc3\xa9",
      "https://host/\x7f",
      "http://[::1/",
      "http://[zz]/",
      "https://host/" + std::string(UrlOpener::kMaxUrlLength, 'a'),
  };
  for (const auto& url : hostile) {
    SCOPED_TRACE(testing::PrintToString(url));
    // A new sink for each address, so a warning logged for an earlier one cannot satisfy the check
    // below.
    base::CaptureSink capture;
    auto opener = MakeOpener();
    auto status = opener.Open(url);
    EXPECT_FALSE(status.ok());
    // calls_ is not cleared in this loop, so one address that slips through also fails every later
    // pass; look at the first failure.
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(capture.Contains(base::LogLevel::Warning, "not opened"));
  }
}

TEST_F(UrlOpenerTest, LogShowsNoQueryAndSpawnFailureIsReturned) {
  base::CaptureSink capture;
  auto opener = MakeOpener();
  ASSERT_TRUE(opener.Open("https://host/login?access_token=SECRET").ok());
  failSpawn_ = true;
  EXPECT_FALSE(opener.Open("https://host/other?access_token=SECRET").ok());
  EXPECT_TRUE(capture.Contains(base::LogLevel::Info, "https://host/login"));
  // Covers the lines from both calls, so the failure path must leave out the query as well.
  for (const auto& line : capture.Lines()) EXPECT_EQ(line.text.find("SECRET"), std::string::npos);
}

class UrlOpenerFolderTest : public UrlOpenerTest {
 protected:
  void SetUp() override {
    // This override replaces the base version, so the console is silenced only because it is
    // called here.
    UrlOpenerTest::SetUp();
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("strata-open-" + std::to_string(rd()));
    fs::create_directories(root_ / "Recordings");
  }
  void TearDown() override {
    std::error_code ec;
    // The working directory belongs to the whole process and one test moves it into root_.
    // Stepping out first keeps later tests from running in a deleted folder.
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

TEST_F(UrlOpenerFolderTest, ExistingFolderIsPassedAbsolute) {
  auto opener = MakeOpener();
  ASSERT_TRUE(opener.OpenFolder(root_ / "Recordings").ok());
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0], (Argv{"xdg-open", (root_ / "Recordings").string()}));
}

// A folder whose name looks like an option still reaches xdg-open as a path.
TEST_F(UrlOpenerFolderTest, RelativeFolderNamedLikeAnOptionIsMadeAbsolute) {
  fs::create_directories(root_ / "-flag");
  fs::current_path(root_);
  auto opener = MakeOpener();
  ASSERT_TRUE(opener.OpenFolder("-flag").ok());
  ASSERT_EQ(calls_.size(), 1u);
  ASSERT_EQ(calls_[0].size(), 2u);
  // An absolute path starts with a slash, so it cannot be read as an option the way a leading dash
  // would be.
  EXPECT_EQ(calls_[0][1].front(), '/');
  // Compares the folders themselves and not their spelling, since the temporary path may contain
  // symbolic links.
  EXPECT_TRUE(fs::equivalent(calls_[0][1], root_ / "-flag"));
}

TEST_F(UrlOpenerFolderTest, MissingFolderOrPlainFileIsRefused) {
  std::ofstream(root_ / "file.txt") << "x";
  auto opener = MakeOpener();
  EXPECT_FALSE(opener.OpenFolder(root_ / "nope").ok());
  EXPECT_FALSE(opener.OpenFolder(root_ / "file.txt").ok());
  EXPECT_FALSE(opener.OpenFolder("").ok());
  // One check after all three refusals: none of them may have reached the spawner.
  EXPECT_TRUE(calls_.empty());
}

// The real spawner hands each argument over as it is: shell syntax inside one stays text.
TEST_F(UrlOpenerFolderTest, RealSpawnerRunsNoShell) {
  // A shell would split this at the semicolon and run a second command, touch injected. Passed as
  // one argument, it is simply a file name with a semicolon and spaces in it.
  fs::path literal = root_ / "a; touch injected";
  ASSERT_TRUE(SpawnDetached({"touch", literal.string()}).ok());
  // The test does not count on touch having finished when SpawnDetached returns, so it polls for
  // up to 500 × 10 ms, about 5 seconds, and stops as soon as the file appears.
  for (int i = 0; i < 500 && !fs::exists(literal); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fs::exists(literal));
  EXPECT_FALSE(fs::exists(root_ / "injected"));
  // A relative name, because a command split off by a shell would create its file in the working
  // directory and not in root_.
  EXPECT_FALSE(fs::exists("injected"));
}

TEST(SpawnDetachedTest, MissingProgramOrEmptyArgvIsAnError) {
  // The program cannot be found, and that must show in the returned status even though the child
  // is detached.
  EXPECT_FALSE(SpawnDetached({"strata-no-such-program-xyz"}).ok());
  EXPECT_FALSE(SpawnDetached({}).ok());
}

}  // namespace
}  // namespace strata::os
