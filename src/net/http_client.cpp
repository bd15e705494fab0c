// HTTP GET on libcurl's multi interface; see http_client.h.
#include "net/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

#include "base/untrusted_text.h"

static_assert(CURL_ERROR_SIZE <= 256, "HttpRequest::errorBuffer_ is too small");

namespace strata::net {

namespace detail {

struct Refused {
  HttpRequest* request;
  std::string errorText;
};

// What the client owns and its requests point back to. A request removes itself from here
// when it goes; the client clears the requests' back pointers when it goes first.
struct Transfers {
  CURLM* multi = nullptr;
  std::vector<HttpRequest*> live;  // each holds an easy handle added to `multi`
  std::vector<Refused> refused;    // failed before any transfer; finished by the next Poll

  void Forget(HttpRequest* request) {
    std::erase(live, request);
    std::erase_if(refused, [request](const Refused& r) { return r.request == request; });
  }
};

}  // namespace detail

namespace {

constexpr long kMaxRedirects = 10;
constexpr std::size_t kMaxStatusLine = 200;
constexpr std::size_t kMaxSchemeShown = 32;
// Keeps a server that opens many connections at once from taking every socket we have.
constexpr long kMaxHostConnections = 8;
constexpr long kMaxTotalConnections = 32;

void EnsureCurlGlobal() {
  // curl_global_init is not thread-safe; a function-local static runs it exactly once.
  static const CURLcode kInit = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)kInit;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Why an address must not be fetched, or empty when it may. The message names at most the
// scheme: the rest of the address may hold secrets.
std::string RefusalReason(const std::string& url) {
  if (url.find('\0') != std::string::npos) return "Malformed address";
  std::string_view view(url);
  auto colon = view.find(':');
  bool hasScheme = colon != std::string_view::npos && colon > 0 &&
                   std::isalpha(static_cast<unsigned char>(view[0]));
  for (std::size_t i = 0; hasScheme && i < colon; ++i) {
    auto c = static_cast<unsigned char>(view[i]);
    hasScheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
  }
  if (!hasScheme) return "Not an http or https address";
  std::string scheme = Lower(view.substr(0, colon));
  if (scheme != "http" && scheme != "https") {
    return fmt::format("Unsupported address scheme \"{}\": only http and https are fetched",
                       base::Printable(scheme, kMaxSchemeShown));
  }
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return "Out of memory";
  CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
  curl_url_cleanup(parsed);
  if (rc != CURLUE_OK) return fmt::format("Malformed address: {}", curl_url_strerror(rc));
  return {};
}

// Loopback addresses never go through a proxy, whatever the environment says.
const std::string& NoProxyList() {
  static const std::string kList = [] {
    std::string list = "127.0.0.1,localhost,::1";
    const char* fromEnv = std::getenv("no_proxy");
    if (fromEnv == nullptr) fromEnv = std::getenv("NO_PROXY");
    if (fromEnv != nullptr && *fromEnv != '\0') list = std::string(fromEnv) + "," + list;
    return list;
  }();
  return kList;
}

long ClampedMillis(std::chrono::milliseconds value) {
  // curl reads 0 as "no limit"; a caller asking for 0 ms means "as short as possible".
  auto ms = std::clamp<std::chrono::milliseconds::rep>(
      value.count(), 1, std::numeric_limits<long>::max());
  return static_cast<long>(ms);
}

}  // namespace

const char* RequestStateName(RequestState state) {
  switch (state) {
    case RequestState::Pending: return "Pending";
    case RequestState::Succeeded: return "Succeeded";
    case RequestState::ConnectionError: return "ConnectionError";
    case RequestState::ProtocolError: return "ProtocolError";
    case RequestState::Cancelled: return "Cancelled";
  }
  return "Unknown";
}

// ---- HttpRequest ----

HttpRequest::HttpRequest(Token, RequestOptions options) : options_(options) {}

HttpRequest::~HttpRequest() { Detach(); }

std::string HttpRequest::Text() const { return std::string(body_.begin(), body_.end()); }

void HttpRequest::Cancel() {
  if (IsDone()) return;
  Detach();
  Finish(RequestState::Cancelled, "Request cancelled");
}

void HttpRequest::Finish(RequestState state, std::string errorText) {
  state_ = state;
  errorText_ = std::move(errorText);
}

void HttpRequest::Detach() {
  auto* easy = static_cast<CURL*>(easy_);
  if (transfers_ != nullptr) {
    if (easy != nullptr) curl_multi_remove_handle(transfers_->multi, easy);
    transfers_->Forget(this);
    transfers_ = nullptr;
  }
  if (easy != nullptr) curl_easy_cleanup(easy);
  easy_ = nullptr;
}

void HttpRequest::Complete(int curlCode) {
  auto code = static_cast<CURLcode>(curlCode);
  long status = 0;
  curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &status);
  statusCode_ = status;
  std::string curlMessage = errorBuffer_[0] != '\0' ? std::string(errorBuffer_)
                                                    : std::string(curl_easy_strerror(code));
  Detach();

  if (bodyTooLarge_ || code == CURLE_FILESIZE_EXCEEDED) {
    Finish(RequestState::ConnectionError,
           fmt::format("response body exceeds {} bytes", options_.maxBodyBytes));
  } else if (code != CURLE_OK) {
    Finish(RequestState::ConnectionError, base::Printable(curlMessage, CURL_ERROR_SIZE));
  } else if (status >= 200 && status <= 299) {
    Finish(RequestState::Succeeded, {});
  } else {
    Finish(RequestState::ProtocolError,
           statusLine_.empty() ? fmt::format("HTTP {}", status) : statusLine_);
  }
}

std::size_t HttpRequest::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* self = static_cast<HttpRequest*>(user);
  std::size_t n = size * count;
  // Checked before growing, so an endless stream never holds more than the cap.
  if (n > self->options_.maxBodyBytes - self->body_.size()) {
    self->bodyTooLarge_ = true;
    return 0;  // anything but n aborts the transfer
  }
  self->body_.insert(self->body_.end(), data, data + n);
  return n;
}

std::size_t HttpRequest::OnHeader(char* data, std::size_t size, std::size_t count,
                                  void* user) {
  auto* self = static_cast<HttpRequest*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim reply): forget the earlier one.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
      line.remove_suffix(1);
    self->statusLine_ = base::Printable(line, kMaxStatusLine);
    self->body_.clear();
  }
  return n;
}

// ---- HttpClient ----

HttpClient::HttpClient() : transfers_(std::make_unique<detail::Transfers>()) {
  EnsureCurlGlobal();
  transfers_->multi = curl_multi_init();
  if (transfers_->multi != nullptr) {
    curl_multi_setopt(transfers_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxHostConnections);
    curl_multi_setopt(transfers_->multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, kMaxTotalConnections);
  }
}

HttpClient::~HttpClient() {
  // Requests may outlive the client: cut them loose before the multi handle goes.
  auto live = transfers_->live;
  for (HttpRequest* request : live) {
    request->Detach();
    request->Finish(RequestState::Cancelled, "HTTP client shut down");
  }
  auto refused = transfers_->refused;
  for (const detail::Refused& r : refused) {
    r.request->Detach();
    r.request->Finish(RequestState::Cancelled, "HTTP client shut down");
  }
  if (transfers_->multi != nullptr) curl_multi_cleanup(transfers_->multi);
}

std::shared_ptr<HttpRequest> HttpClient::Get(std::string url, RequestOptions options) {
  auto request = std::make_shared<HttpRequest>(HttpRequest::Token{}, options);
  request->transfers_ = transfers_.get();
  auto refuse = [&](std::string reason) {
    transfers_->refused.push_back({request.get(), std::move(reason)});
    return request;
  };

  if (std::string reason = RefusalReason(url); !reason.empty()) return refuse(reason);
  if (transfers_->multi == nullptr) return refuse("HTTP client unavailable");
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return refuse("HTTP client unavailable");
  request->easy_ = easy;

  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());  // curl copies every string option
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A request begun over TLS never continues in the clear: its redirects stay on https.
  const bool beganSecure = Lower(std::string_view(url).substr(0, 8)) == "https://";
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, beganSecure ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ClampedMillis(options.connectTimeout));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ClampedMillis(options.totalTimeout));
  if (options.maxBodyBytes > 0) {
    // Lets curl refuse an announced Content-Length over the cap before any body arrives.
    auto cap = static_cast<curl_off_t>(std::min<std::size_t>(
        options.maxBodyBytes, static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max())));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, cap);
  }
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Strata");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, NoProxyList().c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorBuffer_);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpRequest::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpRequest::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());

  if (curl_multi_add_handle(transfers_->multi, easy) != CURLM_OK) {
    curl_easy_cleanup(easy);
    request->easy_ = nullptr;
    return refuse("HTTP client could not start the transfer");
  }
  transfers_->live.push_back(request.get());
  return request;
}

void HttpClient::Poll() {
  auto refused = std::move(transfers_->refused);
  transfers_->refused.clear();
  for (detail::Refused& r : refused) {
    r.request->transfers_ = nullptr;
    r.request->Finish(RequestState::ConnectionError, std::move(r.errorText));
  }
  if (transfers_->multi == nullptr) return;

  int running = 0;
  curl_multi_perform(transfers_->multi, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(transfers_->multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    char* privateData = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &privateData);
    auto* request = reinterpret_cast<HttpRequest*>(privateData);
    // Removes the handle; `msg` is not used after this.
    if (request != nullptr) request->Complete(msg->data.result);
  }
}

void HttpClient::WaitForActivity(std::chrono::milliseconds maxWait) {
  if (!transfers_->refused.empty() || transfers_->multi == nullptr) return;
  int ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(maxWait.count(), 0,
                                                                       std::numeric_limits<int>::max()));
  curl_multi_poll(transfers_->multi, nullptr, 0, ms, nullptr);
}

std::size_t HttpClient::PendingCount() const {
  return transfers_->live.size() + transfers_->refused.size();
}

}  // namespace strata::net
