// The HTTP client against a loopback server: outcomes, refusals, caps, cancellation, timeouts.
#include "net/http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/scene_fixture.h"
#include "net/get_with_cap.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

namespace strata::net {

// Readable states in failure messages.
void PrintTo(RequestState state, std::ostream* os) { *os << RequestStateName(state); }

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Frames as the main loop runs them (a short sleep, then Poll) until the request is done,
// bounded so a regression fails instead of hanging.
bool PollUntilDone(HttpClient& client, const HttpRequest& request,
                   std::chrono::milliseconds limit = 5s) {
  auto deadline = Clock::now() + limit;
  while (!request.IsDone()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
    client.Poll();
  }
  return true;
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 5s) {
  auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A loopback TCP socket. Listening with nothing accepting, or closed to leave a dead port.
class RawSocket {
 public:
  explicit RawSocket(bool listen, int backlog = 16) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (listen) ::listen(fd_, backlog);
  }
  ~RawSocket() { Close(); }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  int Port() const { return port_; }
  int Fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // True when a client has connected (the connection is taken and closed).
  bool SomeoneConnected() {
    int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return false;
    ::close(client);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.Server();
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello, world", "text/plain");
    });
    s.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
      std::string all;
      for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
      res.set_content(all, "application/octet-stream");
    });
    s.Get("/utf8", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93", "text/plain; charset=utf-8");
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/ua", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("User-Agent"), "text/plain");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such thing", "text/plain");
    });
    s.Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    s.Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(Repeat('x', std::stoul(req.matches[1])), "application/octet-stream");
    });
    // Streams N bytes in chunks without announcing a length.
    s.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      std::size_t total = std::stoul(req.matches[1]);
      res.set_chunked_content_provider(
          "application/octet-stream", [total, sent = std::size_t{0}](std::size_t,
                                                                     httplib::DataSink& sink) mutable {
            if (sent >= total) {
              sink.done();
              return true;
            }
            std::size_t n = std::min<std::size_t>(512, total - sent);
            sent += n;
            return sink.write(Repeat('c', n).data(), n);
          });
    });
    s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/ok");
    });
    s.Get(R"(/hops/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      int left = std::stoi(req.matches[1]);
      res.set_redirect(left == 0 ? "/ok" : "/hops/" + std::to_string(left - 1));
    });
    s.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/loop");
    });
    s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd?token=secret");
    });
    s.Get("/to-ftp", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("ftp://127.0.0.1:" + std::to_string(rawPort_.load()) + "/secret");
    });
    // Answers nothing for a long while (bounded), to run into the total timeout.
    s.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
      server_.SleepUnlessStopping(3s);
      res.set_content("late", "text/plain");
    });
    // Trickles a byte every few milliseconds for at most 5 s, noting when the client goes.
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      slowStarted_ = true;
      auto start = Clock::now();
      res.set_chunked_content_provider(
          "application/octet-stream", [this, start](std::size_t, httplib::DataSink& sink) {
            if (!sink.write("a", 1)) {
              slowClientGone_ = true;
              return false;
            }
            if (!server_.SleepUnlessStopping(10ms)) return false;
            if (Clock::now() - start > 5s) sink.done();
            return true;
          });
    });
    s.Get(R"(/n/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("reply " + std::string(req.matches[1]), "text/plain");
    });
    ASSERT_TRUE(server_.Start());
  }

  std::shared_ptr<HttpRequest> Fetch(const std::string& path, RequestOptions options = {}) {
    auto request = client_.Get(server_.Url(path), options);
    EXPECT_TRUE(PollUntilDone(client_, *request)) << path;
    return request;
  }

  // Read by handlers on server threads: declared before the server so they outlive it.
  std::atomic<bool> slowStarted_{false};
  std::atomic<bool> slowClientGone_{false};
  std::atomic<int> rawPort_{0};  // where /to-ftp sends the client
  test::LoopbackServer server_;
  HttpClient client_;
};

RequestOptions WithCap(std::size_t cap) {
  RequestOptions options;
  options.maxBodyBytes = cap;
  return options;
}

struct SuccessCase {
  const char* name;
  const char* path;
  RequestOptions options;
  long status;
  std::string body;
};

TEST_F(HttpClientTest, SuccessfulRepliesDeliverStatusAndBody) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
  const SuccessCase cases[] = {
      {"text", "/ok", {}, 200, "hello, world"},
      {"every byte value, NUL included", "/bytes", {}, 200, allBytes},
      {"utf-8 text unchanged", "/utf8", {}, 200, "Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93"},
      {"no content", "/empty", {}, 204, ""},
      {"user agent", "/ua", {}, 200, "Strata"},
      {"redirect followed", "/redirect", {}, 200, "hello, world"},
      {"ten redirects are allowed", "/hops/9", {}, 200, "hello, world"},
      {"body exactly at the cap", "/sized/1000", WithCap(1000), 200, Repeat('x', 1000)},
      {"streamed body exactly at the cap", "/chunked/1000", WithCap(1000), 200,
       Repeat('c', 1000)},
      {"streamed body of many chunks", "/chunked/200000", {}, 200, Repeat('c', 200000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = Fetch(c.path, c.options);
    EXPECT_EQ(request->State(), RequestState::Succeeded) << request->ErrorText();
    EXPECT_TRUE(request->Succeeded());
    EXPECT_EQ(request->StatusCode(), c.status);
    EXPECT_EQ(request->Text(), c.body);
    EXPECT_EQ(request->Bytes(), std::vector<uint8_t>(c.body.begin(), c.body.end()));
    EXPECT_EQ(request->ErrorText(), "");
  }
}

TEST_F(HttpClientTest, SchemeLetterCaseDoesNotMatter) {
  auto url = server_.Url("/ok");
  url.replace(0, 4, "HtTp");
  auto request = client_.Get(url);
  ASSERT_TRUE(PollUntilDone(client_, *request));
  EXPECT_EQ(request->State(), RequestState::Succeeded) << request->ErrorText();
  EXPECT_EQ(request->Text(), "hello, world");
}

struct FailureCase {
  const char* name;
  const char* path;
  RequestOptions options;
  RequestState state;
  long status;
  std::string error;  // the whole error text, or a fragment when `exact` is false
  bool exact;
};

RequestOptions WithTotalTimeout(std::chrono::milliseconds timeout) {
  RequestOptions options;
  options.totalTimeout = timeout;
  return options;
}

TEST_F(HttpClientTest, FailuresCarryStateStatusAndErrorText) {
  const FailureCase cases[] = {
      {"not found", "/missing", {}, RequestState::ProtocolError, 404, "HTTP/1.1 404 Not Found",
       true},
      {"server error", "/broken", {}, RequestState::ProtocolError, 500,
       "HTTP/1.1 500 Internal Server Error", true},
      {"announced length over the cap", "/sized/2000", WithCap(1000),
       RequestState::ConnectionError, 200, "response body exceeds 1000 bytes", true},
      {"one byte over the cap", "/sized/1001", WithCap(1000), RequestState::ConnectionError,
       200, "response body exceeds 1000 bytes", true},
      {"streamed body over the cap", "/chunked/5000", WithCap(1000),
       RequestState::ConnectionError, 200, "response body exceeds 1000 bytes", true},
      {"redirect loop", "/loop", {}, RequestState::ConnectionError, 302, "redirects", false},
      {"eleven redirects", "/hops/10", {}, RequestState::ConnectionError, 302, "redirects",
       false},
      {"silent server past the total timeout", "/silent", WithTotalTimeout(200ms),
       RequestState::ConnectionError, 0, "timed out", false},
      // Within 1 ms curl may still be resolving the loopback name on a busy machine, and then
      // says so instead of "timed out": what matters is that the request ends, and fails.
      {"a zero total timeout still limits", "/silent", WithTotalTimeout(0ms),
       RequestState::ConnectionError, 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = Fetch(c.path, c.options);
    EXPECT_EQ(request->State(), c.state) << RequestStateName(request->State());
    EXPECT_FALSE(request->Succeeded());
    EXPECT_EQ(request->StatusCode(), c.status);
    if (c.exact) {
      EXPECT_EQ(request->ErrorText(), c.error);
    } else {
      EXPECT_NE(request->ErrorText().find(c.error), std::string::npos) << request->ErrorText();
    }
    EXPECT_LE(request->Bytes().size(), c.options.maxBodyBytes);
  }
}

TEST_F(HttpClientTest, ProtocolErrorKeepsTheErrorPage) {
  auto request = Fetch("/missing");
  EXPECT_EQ(request->Text(), "no such thing");
}

TEST_F(HttpClientTest, RedirectToAnotherSchemeIsRefused) {
  RawSocket listener(/*listen=*/true);
  rawPort_ = listener.Port();
  for (const char* path : {"/to-file", "/to-ftp"}) {
    SCOPED_TRACE(path);
    auto request = Fetch(path);
    EXPECT_EQ(request->State(), RequestState::ConnectionError);
    EXPECT_FALSE(request->ErrorText().empty());
    EXPECT_EQ(request->ErrorText().find("secret"), std::string::npos) << request->ErrorText();
    EXPECT_EQ(request->Text().find("root:"), std::string::npos);
  }
  EXPECT_FALSE(listener.SomeoneConnected()) << "the ftp redirect was followed";
}

TEST_F(HttpClientTest, RefusedConnectionCarriesCurlsTextWithoutSecrets) {
  RawSocket dead(/*listen=*/false);
  int port = dead.Port();
  dead.Close();
  auto request = client_.Get("http://user:secret@127.0.0.1:" + std::to_string(port) +
                             "/x?token=secret#secret");
  ASSERT_TRUE(PollUntilDone(client_, *request));
  EXPECT_EQ(request->State(), RequestState::ConnectionError);
  EXPECT_EQ(request->StatusCode(), 0);
  EXPECT_NE(request->ErrorText().find("connect"), std::string::npos) << request->ErrorText();
  EXPECT_EQ(request->ErrorText().find("secret"), std::string::npos) << request->ErrorText();
  EXPECT_TRUE(request->Bytes().empty());
}

TEST_F(HttpClientTest, OtherAddressesFailOnTheNextPollWithoutATransfer) {
  RawSocket listener(/*listen=*/true);
  std::string port = std::to_string(listener.Port());
  struct Case {
    std::string url;
    std::string error;  // fragment
  };
  const Case cases[] = {
      {"file:///etc/passwd", "\"file\""},
      {"ftp://127.0.0.1:" + port + "/x", "\"ftp\""},
      {"gopher://127.0.0.1:" + port + "/", "\"gopher\""},
      {"data:text/plain;base64,aGVsbG8=", "\"data\""},
      {"localhost:" + port + "/ok", "\"localhost\""},
      {"127.0.0.1:" + port + "/ok", "Not an http or https address"},
      {"", "Not an http or https address"},
      {"http://", "Malformed address"},
      {"http://127.0.0.1:" + port + "/a b", "Malformed address"},
      {std::string("http://127.0.0.1:") + port + std::string("/a\0b", 4), "Malformed address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = client_.Get(c.url);
    EXPECT_FALSE(request->IsDone()) << "a refusal shows no earlier than the next Poll";
    EXPECT_EQ(client_.PendingCount(), 1u);
    client_.Poll();
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(request->State(), RequestState::ConnectionError);
    EXPECT_NE(request->ErrorText().find(c.error), std::string::npos) << request->ErrorText();
    EXPECT_TRUE(request->Bytes().empty());
    EXPECT_EQ(client_.PendingCount(), 0u);
  }
  // Give a stray transfer the time to arrive before looking.
  for (int i = 0; i < 20; ++i) {
    client_.Poll();
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_FALSE(listener.SomeoneConnected());
}

TEST_F(HttpClientTest, DroppingARefusedRequestBeforePollIsSafe) {
  auto request = client_.Get("ftp://127.0.0.1/x");
  request.reset();
  EXPECT_EQ(client_.PendingCount(), 0u);
  client_.Poll();
}

enum class StopBy { DroppingTheRequest, Cancel, DestroyingTheClient };

TEST_F(HttpClientTest, StoppingASlowReplyEndsTheTransferAtOnce) {
  for (StopBy way : {StopBy::DroppingTheRequest, StopBy::Cancel, StopBy::DestroyingTheClient}) {
    SCOPED_TRACE(static_cast<int>(way));
    slowStarted_ = false;
    slowClientGone_ = false;
    auto client = std::make_unique<HttpClient>();
    auto request = client->Get(server_.Url("/slow"));
    auto deadline = Clock::now() + 5s;
    while (!slowStarted_ && Clock::now() < deadline) {
      client->WaitForActivity(10ms);
      client->Poll();
    }
    ASSERT_TRUE(slowStarted_);
    // Let some of the body arrive, so the transfer is stopped in the middle of it.
    for (int i = 0; i < 5; ++i) {
      client->WaitForActivity(20ms);
      client->Poll();
    }
    ASSERT_FALSE(request->IsDone());

    switch (way) {
      case StopBy::DroppingTheRequest:
        request.reset();
        break;
      case StopBy::Cancel:
        request->Cancel();
        EXPECT_EQ(request->ErrorText(), "Request cancelled");
        break;
      case StopBy::DestroyingTheClient:
        client.reset();
        EXPECT_EQ(request->ErrorText(), "HTTP client shut down");
        break;
    }
    if (request) {
      EXPECT_TRUE(request->IsDone());
      EXPECT_EQ(request->State(), RequestState::Cancelled);
    }
    if (client) {
      EXPECT_EQ(client->PendingCount(), 0u);
      client->Poll();
      if (request) {
        EXPECT_EQ(request->State(), RequestState::Cancelled);
      }
    }
    // The server sees the connection go, long before its reply would have ended.
    EXPECT_TRUE(WaitFor([this] { return slowClientGone_.load(); }, 3s));
  }
}

// A routine that fetches through GetWithCap and keeps what it got.
engine::Routine FetchInRoutine(HttpClient* client, std::string url, std::size_t cap,
                               std::shared_ptr<HttpRequest>* out, std::int64_t* resumedFrame,
                               const std::int64_t* frame) {
  GetWithCap get(*client, std::move(url), cap);
  auto request = co_await get;
  *resumedFrame = *frame;
  *out = std::move(request);
}

// Routines on a scheduler of their own, one frame per Poll, as the main loop runs them.
class GetWithCapTest : public HttpClientTest {
 protected:
  engine::RoutineHandle Start(const std::string& path, std::size_t cap) {
    return scheduler.Start(FetchInRoutine(&client_, server_.Url(path), cap, &got, &resumedFrame, &frame), this, "");
  }
  bool RunUntil(const std::function<bool()>& done) {
    auto deadline = Clock::now() + 5s;
    while (!done() && Clock::now() < deadline) {
      client_.WaitForActivity(10ms);
      ++frame;
      client_.Poll();
      scheduler.ResumeDue();
    }
    return done();
  }
  std::int64_t frame = 0;
  engine::Nanos time = 0;
  engine::Scheduler scheduler{&frame, &time};
  std::shared_ptr<HttpRequest> got;
  std::int64_t resumedFrame = -1;
};

TEST_F(GetWithCapTest, ResumesWithTheFinishedRequestUnderItsCap) {
  struct Case {
    const char* path;
    std::size_t cap;
    RequestState state;
    std::size_t bytes;
  } cases[] = {{"/ok", 1000, RequestState::Succeeded, 12},
               {"/sized/4096", 4096, RequestState::Succeeded, 4096},
               {"/sized/4097", 4096, RequestState::ConnectionError, 0},
               {"/chunked/9000", 4096, RequestState::ConnectionError, 0},
               {"/missing", 1000, RequestState::ProtocolError, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    got.reset();
    resumedFrame = -1;
    const std::int64_t startFrame = frame;
    Start(c.path, c.cap);
    EXPECT_EQ(resumedFrame, -1) << "never in the frame that started it";
    ASSERT_TRUE(RunUntil([this] { return got != nullptr; }));
    EXPECT_GT(resumedFrame, startFrame);
    EXPECT_EQ(got->State(), c.state);
    if (c.state != RequestState::ConnectionError) {
      EXPECT_EQ(got->Bytes().size(), c.bytes);
    }
    EXPECT_LE(got->Bytes().size(), c.cap);
  }
}

TEST_F(GetWithCapTest, StoppingTheRoutineEndsTheTransfer) {
  auto handle = Start("/slow", 1 << 20);
  ASSERT_TRUE(RunUntil([this] { return slowStarted_.load(); }));
  EXPECT_EQ(client_.PendingCount(), 1u);
  scheduler.Stop(handle);
  EXPECT_EQ(client_.PendingCount(), 0u);
  EXPECT_TRUE(WaitFor([this] { return slowClientGone_.load(); }, 3s));
  EXPECT_EQ(got, nullptr);
}

TEST_F(HttpClientTest, CancelAfterTheEndChangesNothing) {
  auto request = Fetch("/ok");
  request->Cancel();
  EXPECT_EQ(request->State(), RequestState::Succeeded);
  EXPECT_EQ(request->Text(), "hello, world");
}

TEST_F(HttpClientTest, ConnectTimeoutOnAServerThatNeverAccepts) {
  // A listener whose queue is full: the kernel drops further handshakes, so connect hangs.
  RawSocket listener(/*listen=*/true, /*backlog=*/0);
  std::vector<std::unique_ptr<RawSocket>> fillers;
  for (int i = 0; i < 4; ++i) {
    auto filler = std::make_unique<RawSocket>(/*listen=*/false);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(listener.Port()));
    ::connect(filler->Fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(std::move(filler));
  }
  RequestOptions options;
  options.connectTimeout = 200ms;
  auto start = Clock::now();
  auto request = client_.Get("http://127.0.0.1:" + std::to_string(listener.Port()) + "/",
                             options);
  ASSERT_TRUE(PollUntilDone(client_, *request, 5s));
  EXPECT_EQ(request->State(), RequestState::ConnectionError);
  EXPECT_NE(request->ErrorText().find("imeout"), std::string::npos) << request->ErrorText();
  EXPECT_LT(Clock::now() - start, 3s);
}

TEST_F(HttpClientTest, ManyRequestsInParallelAllComplete) {
  constexpr int kCount = 40;
  std::vector<std::shared_ptr<HttpRequest>> requests;
  for (int i = 0; i < kCount; ++i) requests.push_back(client_.Get(server_.Url("/n/" + std::to_string(i))));
  EXPECT_EQ(client_.PendingCount(), static_cast<std::size_t>(kCount));
  auto deadline = Clock::now() + 10s;
  auto allDone = [&] {
    for (const auto& r : requests)
      if (!r->IsDone()) return false;
    return true;
  };
  while (!allDone() && Clock::now() < deadline) {
    client_.WaitForActivity(10ms);
    client_.Poll();
  }
  ASSERT_TRUE(allDone());
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(requests[i]->State(), RequestState::Succeeded) << i << ": " << requests[i]->ErrorText();
    EXPECT_EQ(requests[i]->Text(), "reply " + std::to_string(i));
  }
  EXPECT_EQ(client_.PendingCount(), 0u);
}

TEST(HttpClientTls, SelfSignedCertificateIsRejected) {
  strata::testing::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  auto made = test::MakeSelfSignedTls(dir);
  if (!made) {
    GTEST_SKIP() << "the openssl command could not make a certificate";
  }
  const auto& files = *made;
  {
    test::LoopbackServer server(files);
    server.Server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello over tls", "text/plain");
    });
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.Url("/ok").starts_with("https://127.0.0.1:"));
    HttpClient client;
    auto request = client.Get(server.Url("/ok"));
    ASSERT_TRUE(PollUntilDone(client, *request));
    // Only verification stands between this server and a success: its name matches.
    EXPECT_EQ(request->State(), RequestState::ConnectionError);
    EXPECT_NE(request->ErrorText().find("certificate"), std::string::npos)
        << request->ErrorText();
    EXPECT_TRUE(request->Bytes().empty());
  }
}

// A certificate from an authority the client trusts, for the name in `altName`: only the host
// check tells the server at 127.0.0.1 with a certificate for another name from the right one.
TEST(HttpClientTls, TrustedAuthorityStillNeedsTheRightHostName) {
  strata::testing::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  test::TestAuthority authority(dir);
  if (!authority.Ready()) {
    GTEST_SKIP() << "the openssl command could not make an authority";
  }

  struct Case {
    const char* altName;
    bool succeeds;
  };
  int n = 0;
  for (const Case& c : {Case{"IP:127.0.0.1", true}, Case{"DNS:wrong.example", false},
                        Case{"DNS:127.0.0.1.wrong.example", false}}) {
    SCOPED_TRACE(c.altName);
    auto files = authority.Sign(c.altName, "leaf" + std::to_string(n++));
    ASSERT_TRUE(files);
    test::LoopbackServer server(*files);
    server.Server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello over tls", "text/plain");
    });
    ASSERT_TRUE(server.Start());
    HttpClient client;
    RequestOptions options;
    options.caFile = authority.CaFile();
    auto request = client.Get(server.Url("/ok"), options);
    ASSERT_TRUE(PollUntilDone(client, *request));
    if (c.succeeds) {
      EXPECT_EQ(request->State(), RequestState::Succeeded) << request->ErrorText();
      EXPECT_EQ(request->Text(), "hello over tls");
    } else {
      EXPECT_EQ(request->State(), RequestState::ConnectionError);
      EXPECT_NE(request->ErrorText().find("127.0.0.1"), std::string::npos) << request->ErrorText();
      EXPECT_TRUE(request->Bytes().empty());
    }
  }
}

// A request begun over https may be redirected to https only; plain http may go either way.
TEST(HttpClientTls, RedirectsFromHttpsStayOnHttps) {
  strata::testing::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  test::TestAuthority authority(dir);
  auto files = authority.Sign("IP:127.0.0.1", "leaf");
  if (!files) {
    GTEST_SKIP() << "the openssl command could not make certificates";
  }
  test::LoopbackServer plain;
  plain.Server().Get("/target", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("in the clear", "text/plain");
  });
  ASSERT_TRUE(plain.Start());
  test::LoopbackServer secure(*files);
  secure.Server().Get("/target", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("still secure", "text/plain");
  });
  ASSERT_TRUE(secure.Start());
  secure.Server().Get("/to-plain", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.Url("/target"));
  });
  secure.Server().Get("/to-secure", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(secure.Url("/target"));
  });
  plain.Server().Get("/to-secure", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(secure.Url("/target"));
  });

  struct Case {
    std::string from;
    const char* body;  // nullptr: refused
  } cases[] = {
      {secure.Url("/to-plain"), nullptr},
      {secure.Url("/to-secure"), "still secure"},
      {plain.Url("/to-secure"), "still secure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    HttpClient client;
    RequestOptions options;
    options.caFile = authority.CaFile();
    auto request = client.Get(c.from, options);
    ASSERT_TRUE(PollUntilDone(client, *request));
    if (c.body) {
      EXPECT_EQ(request->State(), RequestState::Succeeded) << request->ErrorText();
      EXPECT_EQ(request->Text(), c.body);
    } else {
      EXPECT_FALSE(request->Succeeded());
      EXPECT_TRUE(request->Bytes().empty());
    }
  }
}

}  // namespace
}  // namespace strata::net
