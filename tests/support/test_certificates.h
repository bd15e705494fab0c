// Certificates for TLS tests, made with the openssl command into a folder of the test's own:
// self-signed ones, and an authority that signs certificates for any name.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace strata::test {

// Runs a program (no shell) and waits for it, at most `limit`; true when it exited with 0.
bool RunProgram(std::vector<std::string> args, std::chrono::milliseconds limit);

// A self-signed certificate and key for 127.0.0.1; nullopt when openssl could not make them.
std::optional<LoopbackServer::TlsFiles> MakeSelfSignedTls(const std::filesystem::path& dir);

// An authority in `dir` ("ca.pem" is the file a client trusts); Sign makes a certificate for
// `altName` ("IP:127.0.0.1", "DNS:name") signed by it, under files named after `tag`.
class TestAuthority {
 public:
  // False from Ready() when openssl could not make the authority.
  explicit TestAuthority(std::filesystem::path dir);
  bool Ready() const { return ready_; }
  std::string CaFile() const { return (dir_ / "ca.pem").string(); }
  std::optional<LoopbackServer::TlsFiles> Sign(const std::string& altName, const std::string& tag);

 private:
  std::filesystem::path dir_;
  bool ready_ = false;
};

}  // namespace strata::test
