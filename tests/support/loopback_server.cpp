// A loopback HTTP server for tests; see loopback_server.h.
#include "support/loopback_server.h"

namespace strata::test {

namespace {
constexpr auto kStartDeadline = std::chrono::seconds(5);
constexpr auto kSleepStep = std::chrono::milliseconds(5);
// Enough workers that parallel tests never wait for a kept-alive connection to close.
constexpr std::size_t kWorkers = 32;
}  // namespace

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) { Configure(); }

LoopbackServer::LoopbackServer(const TlsFiles& tls)
    : server_(std::make_unique<httplib::SSLServer>(tls.certPath.c_str(), tls.keyPath.c_str())),
      tls_(true) {
  Configure();
}

void LoopbackServer::Configure() {
  server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  // An idle kept-alive connection holds a worker, and Stop() waits for workers.
  server_->set_keep_alive_timeout(1);
  server_->set_read_timeout(2);
  server_->set_write_timeout(2);
}

LoopbackServer::~LoopbackServer() { Stop(); }

bool LoopbackServer::Start() {
  if (thread_.joinable()) return port_ > 0;
  if (!server_->is_valid()) return false;  // a TLS server whose files did not load
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    finished_ = true;
  });
  // The bound socket already queues connections; waiting for the accept loop makes a
  // broken server show here rather than as a client timeout.
  auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (!server_->is_running() && !finished_) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return server_->is_running();
}

void LoopbackServer::Stop() {
  stopping_ = true;
  if (!thread_.joinable()) return;
  // stop() does nothing before the accept loop runs; repeat until the loop has ended.
  while (!finished_) {
    server_->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  thread_.join();
}

std::string LoopbackServer::Url(std::string_view path) const {
  std::string url = std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
  if (!path.starts_with('/')) url += '/';
  url += path;
  return url;
}

bool LoopbackServer::SleepUnlessStopping(std::chrono::milliseconds duration) const {
  auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    if (stopping_.load()) return false;
    std::this_thread::sleep_for(kSleepStep);
  }
  return !stopping_.load();
}

}  // namespace strata::test
