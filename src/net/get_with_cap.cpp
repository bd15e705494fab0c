#include "net/get_with_cap.h"

#include <utility>

namespace strata::net {

GetWithCap::GetWithCap(HttpClient& client, std::string url, std::size_t maxBodyBytes, RequestOptions options) {
  options.maxBodyBytes = maxBodyBytes;
  request_ = client.Get(std::move(url), std::move(options));
}

void GetWithCap::await_suspend(engine::Routine::Handle h) {
  // The wait's check holds the request too: a stopped routine drops it with its wait.
  std::shared_ptr<HttpRequest> request = request_;
  h.promise().scheduler->BeginWait(h.promise().id, engine::WaitKind::Until, 0,
                                   [request] { return request->IsDone(); });
}

}  // namespace strata::net
