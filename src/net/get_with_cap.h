// The GET a routine waits for: starts a request with a body cap and resumes the routine once it
// is done, handing the finished request over. Serves every routine that fetches a file, a theme
// package or a web-service reply. Main thread only.
//
//   net::GetWithCap fetch(*client, url, kMaxBytes);
//   auto request = co_await fetch;
//   if (!request->Succeeded()) ...
//
// Name it, as above: g++ 12 frees a temporary of it inside the co_await expression wrongly.
// While the routine waits, the request is held by its wait: stopping the routine (or ending the
// scene) cancels the transfer, and no reply lands on the routine afterwards.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/routine.h"
#include "net/http_client.h"

namespace strata::net {

class GetWithCap {
 public:
  // Starts the GET now, with `options` and the body cap `maxBodyBytes`.
  GetWithCap(HttpClient& client, std::string url, std::size_t maxBodyBytes, RequestOptions options = {});

  // A request finishes only in a later Poll(), so the wait always suspends.
  bool await_ready() const noexcept { return false; }
  void await_suspend(engine::Routine::Handle h);
  std::shared_ptr<HttpRequest> await_resume() { return std::move(request_); }

 private:
  std::shared_ptr<HttpRequest> request_;
};

}  // namespace strata::net
