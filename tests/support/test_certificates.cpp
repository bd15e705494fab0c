/*
 * Makes short-lived TLS certificates by running the openssl command as a child process. RunProgram
 * starts the child and polls it up to a time limit; the other functions build argument lists for
 * it. A TestAuthority writes its own key and certificate when constructed, and Sign reads both
 * files again for the certificates it issues, so Sign gives nullopt when that first step failed.
 */
#include "support/test_certificates.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

extern char** environ;

namespace strata::test {

namespace {

using namespace std::chrono_literals;

// `head` must start with the program and its subcommand, which openssl expects before any option.
// -nodes writes the key without a passphrase, so openssl has nothing to prompt for.
std::vector<std::string> WithNewKey(std::vector<std::string> head, const std::vector<std::string>& tail) {
  for (const char* a : {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"}) head.push_back(a);
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

}  // namespace

bool RunProgram(std::vector<std::string> args, std::chrono::milliseconds limit) {
  std::vector<char*> argv;
  // argv points into the strings of `args`, so `args` must stay unchanged until the spawn has
  // happened.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    // After SIGKILL the blocking waitpid collects the child, so no zombie is left behind.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  // A child ended by a signal has no exit code and counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<LoopbackServer::TlsFiles> MakeSelfSignedTls(const std::filesystem::path& dir) {
  LoopbackServer::TlsFiles files{(dir / "cert.pem").string(), (dir / "key.pem").string()};
  bool made = RunProgram(WithNewKey({"openssl", "req", "-x509"},
                                    {"-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                     "subjectAltName=IP:127.0.0.1", "-keyout", files.keyPath, "-out",
                                     files.certPath}),
                         20s);
  if (!made) return std::nullopt;
  return files;
}

TestAuthority::TestAuthority(std::filesystem::path dir) : dir_(std::move(dir)) {
  ready_ = RunProgram(WithNewKey({"openssl", "req", "-x509"},
                                 {"-days", "1", "-subj", "/CN=Strata Test Authority", "-keyout",
                                  (dir_ / "ca.key").string(), "-out", CaFile()}),
                      20s);
}

std::optional<LoopbackServer::TlsFiles> TestAuthority::Sign(const std::string& altName, const std::string& tag) {
  if (!ready_) return std::nullopt;
  auto path = [&](const std::string& suffix) { return (dir_ / (tag + suffix)).string(); };
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openssl reads it.
  std::ofstream(path(".cnf")) << "subjectAltName=" << altName << "\n";
  LoopbackServer::TlsFiles files{path("-cert.pem"), path("-key.pem")};
  if (!RunProgram(WithNewKey({"openssl", "req"}, {"-subj", "/CN=" + tag, "-keyout", files.keyPath, "-out",
                                                  path(".csr")}),
                  20s)) {
    return std::nullopt;
  }
  // The alternative name enters here through -extfile, not through the request. -CAcreateserial
  // makes the serial number file when there is none yet.
  if (!RunProgram({"openssl", "x509", "-req", "-in", path(".csr"), "-CA", CaFile(), "-CAkey",
                   (dir_ / "ca.key").string(), "-CAcreateserial", "-days", "1", "-extfile", path(".cnf"), "-out",
                   files.certPath},
                  20s)) {
    return std::nullopt;
  }
  return files;
}

}  // namespace strata::test
