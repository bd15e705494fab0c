// HTTP GET for the program's remote pictures, audio files and theme packages, on libcurl's
// multi interface. Callers start a request, then look at IsDone() once per frame.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace strata::net {

namespace detail {
struct Transfers;  // the client's multi handle and its live requests; private to the .cpp
}

enum class RequestState {
  Pending,          // not finished yet; look again after the next Poll()
  Succeeded,        // the server answered 2xx; Bytes() holds the whole body
  ConnectionError,  // no complete answer: refused address, network, TLS, timeout, body cap
  ProtocolError,    // the server answered with a status outside 2xx
  Cancelled,        // Cancel() was called, or the client went away first
};

// "Pending", "Succeeded", ... for log lines and test messages.
const char* RequestStateName(RequestState state);

struct RequestOptions {
  // Time allowed to establish the connection (TCP and TLS).
  std::chrono::milliseconds connectTimeout{10'000};
  // Time allowed for the whole transfer, connection and redirects included.
  std::chrono::milliseconds totalTimeout{60'000};
  // The largest body accepted, in bytes. A larger body (announced or streamed) fails the
  // request before more than this much is held in memory.
  std::size_t maxBodyBytes = std::size_t{64} << 20;
  // PEM file of the certificate authorities to trust instead of the system's; empty for the
  // system's. Peer and host are verified either way (tests trust an authority of their own).
  std::string caFile;
};

// One GET. Made by HttpClient::Get and shared with the caller; main thread only.
// Dropping the last shared_ptr (or calling Cancel) stops the transfer at once.
// Results (StatusCode, Bytes, Text, ErrorText) are final once IsDone() is true.
class HttpRequest {
 public:
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  bool IsDone() const { return state_ != RequestState::Pending; }
  RequestState State() const { return state_; }
  bool Succeeded() const { return state_ == RequestState::Succeeded; }

  // The last response's status (after redirects); 0 when no response arrived.
  long StatusCode() const { return statusCode_; }
  // The response body; for a protocol error the error page, for other failures whatever
  // arrived before the transfer stopped (never more than the body cap).
  const std::vector<uint8_t>& Bytes() const { return body_; }
  // The body as text, bytes copied unchanged (no charset conversion).
  std::string Text() const;
  // Why the request did not succeed ("HTTP/1.1 404 Not Found", curl's own message for a
  // connection failure, ...); empty on success. Never holds the address's query or user info.
  const std::string& ErrorText() const { return errorText_; }

  // Stops a pending transfer now: the state becomes Cancelled. No effect once done.
  void Cancel();

 private:
  friend class HttpClient;
  struct Token {};

 public:
  // Only the client makes requests (the token is private to it).
  HttpRequest(Token, RequestOptions options);

 private:
  void Finish(RequestState state, std::string errorText);
  // Reads the outcome of an ended transfer (a CURLcode) and finishes.
  void Complete(int curlCode);
  // Removes the transfer from the client, if it still has one, and frees the handle.
  void Detach();

  // libcurl callbacks; `user` is the request.
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);

  RequestOptions options_;
  RequestState state_ = RequestState::Pending;
  long statusCode_ = 0;
  std::vector<uint8_t> body_;
  std::string errorText_;
  std::string statusLine_;  // the last "HTTP/..." line seen, trimmed and made printable
  bool bodyTooLarge_ = false;
  void* easy_ = nullptr;    // CURL*; null before start, after the end, and for refused addresses
  detail::Transfers* transfers_ = nullptr;  // null once no longer known to the client
  char errorBuffer_[256] = {};              // CURL_ERROR_SIZE
};

// Runs GET requests side by side. Owned by the main loop, which calls Poll() once per frame;
// every method is for the main thread. Poll never blocks; transfers move on only inside it.
// Destroying the client cancels every request still pending (their state becomes Cancelled).
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a GET of an http or https address. Any other address fails with ConnectionError;
  // like every outcome, that failure shows no earlier than the next Poll(). Redirects are
  // followed (at most 10), to http and https addresses only, and from https only to https. TLS
  // peer and host are verified.
  std::shared_ptr<HttpRequest> Get(std::string url, RequestOptions options = {});

  // Moves every transfer on as far as it can go without waiting, and finishes those that
  // ended. Requests finish only here.
  void Poll();

  // Blocks up to `maxWait` until a transfer has something to do (or returns at once when a
  // request is waiting to be finished). For tools and tests; the main loop never calls it.
  void WaitForActivity(std::chrono::milliseconds maxWait);

  // Requests not yet finished.
  std::size_t PendingCount() const;

 private:
  std::unique_ptr<detail::Transfers> transfers_;
};

}  // namespace strata::net
