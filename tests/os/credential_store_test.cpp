// The 0600 credential file: round trip, permissions, distrust of wider files, atomic replace;
// and the store picker.
#include "os/credential_store.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <cstdlib>
#include <fstream>
#include <random>

#include "base/log.h"

namespace strata::os {
namespace {

namespace fs = std::filesystem;

class FileCredentialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Log::Get().SetConsole(false);
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("strata-cred-" + std::to_string(rd()));
    file_ = root_ / "data" / "strata" / "credentials.json";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }

  void WriteRaw(const std::string& text, mode_t mode) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << text;
    ASSERT_EQ(::chmod(file_.c_str(), mode), 0);
  }

  // The files an untrusted credential file was moved aside to, with their contents.
  std::vector<std::string> AsideContents() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(file_.parent_path())) {
      if (!e.path().filename().string().starts_with("credentials.json.untrusted-")) continue;
      std::ifstream in(e.path());
      out.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return out;
  }

  fs::path root_;
  fs::path file_;
};

TEST_F(FileCredentialStoreTest, RoundTripThroughAFreshStoreOnTheSameFile) {
  {
    FileCredentialStore store(file_);
    auto missing = store.Get("discord_accesstoken");
    ASSERT_TRUE(missing.ok()) << missing.error();
    EXPECT_FALSE(missing->has_value());
    ASSERT_TRUE(store.Set("discord_accesstoken", "tok-1").ok());
    ASSERT_TRUE(store.Set("other", "quote \" and\nnewline \xc3\xa9").ok());
    ASSERT_TRUE(store.Set("discord_accesstoken", "tok-2").ok());  // replace
  }
  FileCredentialStore reopened(file_);
  auto token = reopened.Get("discord_accesstoken");
  ASSERT_TRUE(token.ok()) << token.error();
  EXPECT_EQ(token->value_or(""), "tok-2");
  EXPECT_EQ(reopened.Get("other")->value_or(""), "quote \" and\nnewline \xc3\xa9");

  ASSERT_TRUE(reopened.Delete("discord_accesstoken").ok());
  ASSERT_TRUE(reopened.Delete("never-set").ok());
  EXPECT_FALSE(reopened.Get("discord_accesstoken")->has_value());
  EXPECT_TRUE(reopened.Get("other")->has_value());
}

TEST_F(FileCredentialStoreTest, FileIs0600AndTheFoldersItMakes0700) {
  FileCredentialStore store(file_);
  ASSERT_TRUE(store.Set("k", "v").ok());
  EXPECT_EQ(ModeOf(file_), 0600u);
  EXPECT_EQ(ModeOf(file_.parent_path()), 0700u);
  EXPECT_EQ(ModeOf(file_.parent_path().parent_path()), 0700u);
}

TEST_F(FileCredentialStoreTest, ValuesNeverReachTheLog) {
  base::CaptureSink capture;
  FileCredentialStore store(file_);
  ASSERT_TRUE(store.Set("k", "s3cr3t-value").ok());
  ASSERT_TRUE(store.Get("k").ok());
  ::chmod(file_.c_str(), 0644);
  ASSERT_TRUE(store.Get("k").ok());
  for (const auto& line : capture.Lines()) EXPECT_EQ(line.text.find("s3cr3t"), std::string::npos);
}

// A file others could read is not trusted; a Set afterwards keeps it aside and writes a
// private file again.
TEST_F(FileCredentialStoreTest, WiderModeReadsAsEmptyWithAWarning) {
  int n = 0;
  for (mode_t mode : {0644, 0640, 0604, 0700, 0666}) {
    SCOPED_TRACE(mode);
    WriteRaw(R"({"k": "leaked"})", mode);
    base::CaptureSink capture;
    FileCredentialStore store(file_);
    auto value = store.Get("k");
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_FALSE(value->has_value());
    EXPECT_TRUE(capture.Contains(base::LogLevel::Warning, "not trusted"));

    ASSERT_TRUE(store.Set("n", "fresh").ok());
    EXPECT_EQ(ModeOf(file_), 0600u);
    FileCredentialStore reopened(file_);
    EXPECT_FALSE(reopened.Get("k")->has_value());  // the exposed entry is not in the new file
    EXPECT_EQ(reopened.Get("n")->value_or(""), "fresh");
    // ... but kept, with whatever else it held, under another name.
    EXPECT_TRUE(capture.Contains(base::LogLevel::Warning, "Moved the untrusted credential file aside"));
    auto kept = AsideContents();
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(++n));
    for (const auto& text : kept) EXPECT_EQ(text, R"({"k": "leaked"})");
  }
}

TEST_F(FileCredentialStoreTest, SymlinkIsNotFollowed) {
  fs::create_directories(file_.parent_path());
  auto target = root_ / "elsewhere.json";
  std::ofstream(target) << R"({"k": "planted"})";
  ::chmod(target.c_str(), 0600);
  fs::create_symlink(target, file_);
  FileCredentialStore store(file_);
  auto value = store.Get("k");
  ASSERT_TRUE(value.ok());
  EXPECT_FALSE(value->has_value());
  // A Set moves the link itself aside and writes a file of our own; the target is untouched.
  ASSERT_TRUE(store.Set("k", "mine").ok());
  EXPECT_FALSE(fs::is_symlink(file_));
  EXPECT_EQ(store.Get("k")->value_or(""), "mine");
  std::ifstream in(target);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            R"({"k": "planted"})");
}

// A damaged file is an error for reads and is left in place by writes.
TEST_F(FileCredentialStoreTest, DamagedFileIsReportedAndNotOverwritten) {
  for (std::string text : {std::string("{not json"), std::string("[1,2]"), std::string("\"s\"")}) {
    SCOPED_TRACE(text);
    WriteRaw(text, 0600);
    FileCredentialStore store(file_);
    EXPECT_FALSE(store.Get("k").ok());
    EXPECT_FALSE(store.Set("k", "v").ok());
    std::ifstream in(file_);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, text);
  }
}

TEST_F(FileCredentialStoreTest, OversizedFileIsRefusedBeforeReading) {
  WriteRaw(std::string(FileCredentialStore::kMaxFileBytes + 1, ' '), 0600);
  FileCredentialStore store(file_);
  EXPECT_FALSE(store.Get("k").ok());
}

// The new content arrives by rename: a reader holding the old file keeps seeing the old
// content whole, the path shows the new content whole, and no temporary is left behind.
TEST_F(FileCredentialStoreTest, ReplaceIsAtomicByRename) {
  FileCredentialStore store(file_);
  ASSERT_TRUE(store.Set("k", "old").ok());
  struct stat before {};
  ASSERT_EQ(::stat(file_.c_str(), &before), 0);
  std::ifstream oldReader(file_);

  ASSERT_TRUE(store.Set("k", std::string(4096, 'n')).ok());
  struct stat after {};
  ASSERT_EQ(::stat(file_.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "the file was rewritten in place";

  std::string oldText((std::istreambuf_iterator<char>(oldReader)), std::istreambuf_iterator<char>());
  EXPECT_NE(oldText.find("\"old\""), std::string::npos);
  EXPECT_EQ(store.Get("k")->value_or(""), std::string(4096, 'n'));

  int entries = 0;
  for (const auto& e : fs::directory_iterator(file_.parent_path())) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "credentials.json");
  }
  EXPECT_EQ(entries, 1);
}

// Runs `body` in a forked child and returns its exit status (0 when every step held). As root
// the child first becomes the unprivileged user "nobody", after `tree` is handed to that user:
// root ignores permission bits, and CI runs as root, so the failure paths would never be taken.
int RunUnprivileged(const fs::path& tree, const std::function<int()>& body) {
  constexpr uid_t kNobody = 65534;
  const bool drop = ::geteuid() == 0;
  fs::create_directories(tree);
  if (drop && ::chown(tree.c_str(), kNobody, kNobody) != 0) return 101;
  pid_t pid = ::fork();
  if (pid == 0) {
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(102);
    }
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return 103;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whatever makes the new file impossible to write, Set reports the failure and the old value
// stays. Each case returns the number of the step that went wrong.
TEST_F(FileCredentialStoreTest, FailedWriteIsReportedAndKeepsTheOldFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> breakWrites;
    std::function<void(const fs::path& folder)> mend;
  };
  const Case cases[] = {
      {"folder not writable", [](const fs::path& f) { ::chmod(f.c_str(), 0500); },
       [](const fs::path& f) { ::chmod(f.c_str(), 0700); }},
      {"disk full part-way (file size limit)",
       [](const fs::path&) {
         ::signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit {64, 64};
         ::setrlimit(RLIMIT_FSIZE, &limit);
       },
       [](const fs::path&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    const fs::path file = file_;
    int failedStep = RunUnprivileged(root_, [&] {
      base::Log::Get().SetConsole(false);
      FileCredentialStore store(file);
      if (!store.Set("k", "old").ok()) return 1;
      c.breakWrites(file.parent_path());
      if (store.Set("k", std::string(4096, 'n')).ok()) return 2;
      c.mend(file.parent_path());
      if (FileCredentialStore(file).Get("k")->value_or("") != "old") return 3;
      int leftovers = 0;
      for (const auto& e : fs::directory_iterator(file.parent_path())) {
        if (e.path().filename() != "credentials.json") ++leftovers;
      }
      return leftovers == 0 ? 0 : 4;
    });
    EXPECT_EQ(failedStep, 0) << "1: first write failed, 2: failed write reported as success, "
                                "3: old value lost, 4: temporary file left behind";
  }
}

// A private-looking file that another user owns is not ours to trust.
TEST_F(FileCredentialStoreTest, FileOwnedBySomeoneElseIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another user";
  WriteRaw(R"({"k": "planted"})", 0600);
  ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
  base::CaptureSink capture;
  FileCredentialStore store(file_);
  auto value = store.Get("k");
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_FALSE(value->has_value());
  EXPECT_TRUE(capture.Contains(base::LogLevel::Warning, "not trusted"));
  // Not ours to drop: Delete leaves it alone, Set keeps it aside first.
  ASSERT_TRUE(store.Delete("k").ok());
  EXPECT_TRUE(AsideContents().empty());
  ASSERT_TRUE(store.Set("k", "mine").ok());
  EXPECT_EQ(AsideContents(), std::vector<std::string>{R"({"k": "planted"})"});
  EXPECT_EQ(store.Get("k")->value_or(""), "mine");
}

TEST_F(FileCredentialStoreTest, PickerFallsBackToTheFileWithoutAService) {
  base::CaptureSink capture;
  auto store = OpenCredentialStore(file_, [] { return false; });
  ASSERT_NE(store, nullptr);
  EXPECT_STREQ(store->Name(), "file");
  EXPECT_TRUE(capture.Contains(base::LogLevel::Info, "credentials.json"));
  ASSERT_TRUE(store->Set("k", "v").ok());
  EXPECT_TRUE(fs::exists(file_));
}

TEST(DefaultCredentialFileTest, FollowsTheDataFolderVariables) {
  const char* oldPersistent = std::getenv("STRATA_PERSISTENT_PATH");
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  std::string savedPersistent = oldPersistent ? oldPersistent : "";
  std::string savedXdg = oldXdg ? oldXdg : "";

  ::unsetenv("STRATA_PERSISTENT_PATH");
  ::setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(DefaultCredentialFile(), fs::path("/x/data/strata/credentials.json"));
  ::setenv("STRATA_PERSISTENT_PATH", "/p", 1);
  EXPECT_EQ(DefaultCredentialFile(), fs::path("/p/credentials.json"));

  if (oldPersistent) ::setenv("STRATA_PERSISTENT_PATH", savedPersistent.c_str(), 1);
  else ::unsetenv("STRATA_PERSISTENT_PATH");
  if (oldXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace strata::os
