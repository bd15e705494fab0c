// An HTTP server on 127.0.0.1 for tests that fetch over the network (HTTP client, remote
// pictures, theme packages). It listens on an ephemeral loopback port only, never elsewhere.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace strata::test {

// Usage: register handlers on Server(), then Start(), then build addresses with Url().
// Handlers run on the server's worker threads; Stop() (also run by the destructor) waits for
// running handlers, so a handler that waits must do so through SleepUnlessStopping() or
// return once the client has gone.
class LoopbackServer {
 public:
  // PEM files for a TLS server; the certificate is whatever the test made (self-signed).
  struct TlsFiles {
    std::string certPath;
    std::string keyPath;
  };

  // Plain HTTP.
  LoopbackServer();
  // HTTPS with the given certificate; Start() fails when the files do not load.
  explicit LoopbackServer(const TlsFiles& tls);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // For registering handlers, before Start().
  httplib::Server& Server() { return *server_; }

  // Binds 127.0.0.1 on a free port and serves on a thread; false when it could not.
  // Returns once the server accepts connections (bounded wait).
  bool Start();
  // Stops serving and joins the thread. Safe to call more than once.
  void Stop();

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT" (https for a TLS server) followed by `path` ("/" added when missing).
  std::string Url(std::string_view path) const;

  bool IsStopping() const { return stopping_.load(); }
  // Sleeps `duration` in short steps; false when the server began stopping meanwhile.
  bool SleepUnlessStopping(std::chrono::milliseconds duration) const;

 private:
  void Configure();

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> finished_{false};
  int port_ = -1;
};

}  // namespace strata::test
