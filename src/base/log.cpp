/*
 * Fans each log line out to the console and to a list of numbered sinks, under one mutex that
 * keeps lines in the same order for all of them. CaptureSink registers itself as such a sink and
 * stores lines under a second mutex of its own, taken after the log's. RedactUrl lets curl parse
 * an address first and falls back to a hand-made split when curl finds no user info; both results
 * pass through Printable.
 */
#include "base/log.h"

#include <curl/curl.h>

#include <cstdio>

#include "base/untrusted_text.h"

namespace strata::base {

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

Log& Log::Get() {
  static Log log;
  return log;
}

// Ids count up from 1 and are not handed out again after a removal, so a stale id cannot remove a
// later sink.
int Log::AddSink(LogSink sink) {
  std::lock_guard lock(mutex_);
  sinks_.emplace_back(nextId_, std::move(sink));
  return nextId_++;
}

// Waits for a Write in progress, so once this returns the sink is no longer being called. An
// unknown id removes nothing. Calling it from inside a sink would deadlock, as mutex_ is not
// recursive.
void Log::RemoveSink(int id) {
  std::lock_guard lock(mutex_);
  std::erase_if(sinks_, [id](const auto& s) { return s.first == id; });
}

void Log::SetConsole(bool on) {
  std::lock_guard lock(mutex_);
  console_ = on;
}

void Log::Write(LogLevel level, std::string text) {
  LogLine line{level, std::move(text)};
  std::lock_guard lock(mutex_);
  // Reads line.text because `text` has already been moved from.
  if (console_) std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), line.text.c_str());
  for (auto& [id, sink] : sinks_) sink(line);
}

CaptureSink::CaptureSink() {
  id_ = Log::Get().AddSink([this](const LogLine& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  });
}

// The destructor body runs before the members are destroyed, so no sink call can reach a dead
// mutex_ or lines_.
CaptureSink::~CaptureSink() { Log::Get().RemoveSink(id_); }

std::vector<LogLine> CaptureSink::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> CaptureSink::Texts(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.level == level) out.push_back(l.text);
  return out;
}

// Takes no lock itself: Count locks mutex_, and locking it twice on one thread would deadlock.
bool CaptureSink::Contains(LogLevel level, std::string_view fragment) const {
  return Count(level, fragment) > 0;
}

// An empty fragment is found in any text, so it counts all lines of the level.
int CaptureSink::Count(LogLevel level, std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& l : lines_)
    if (l.level == level && l.text.find(fragment) != std::string::npos) ++n;
  return n;
}

void CaptureSink::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

namespace {

// The address without query and fragment, and without anything up to an '@' of the authority.
std::string RedactByHand(std::string_view url) {
  std::string_view rest = url;
  std::string scheme;
  if (auto p = rest.find("://"); p != std::string_view::npos) {
    scheme = std::string(rest.substr(0, p + 3));
    rest.remove_prefix(p + 3);
  }
  if (auto p = rest.find_first_of("?#"); p != std::string_view::npos) rest = rest.substr(0, p);
  // user info sits before an '@' in the authority (before the first '/').
  auto slash = rest.find('/');
  auto authority = rest.substr(0, slash);
  // The last '@' counts, so "u:a@b@host" leaves "host". Without a '/', the authority is the whole
  // rest.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return scheme + std::string(rest);
}

// Whether curl, reading `url` as it would for a transfer, finds user info in it; when it does,
// `redacted` gets curl's own form of the address without user info, query and fragment. curl
// reads forms such as "http:/u:p@host/" and "http:///u:p@host/" that no hand-made split sees.
bool CurlFindsUserInfo(const std::string& url, std::string& redacted) {
  CURLU* handle = curl_url();
  if (!handle) return false;
  bool found = false;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) ==
      CURLUE_OK) {
    char* user = nullptr;
    char* password = nullptr;
    char* options = nullptr;
    // Return codes are ignored: a part that is absent leaves its pointer null, which is what
    // `found` tests.
    curl_url_get(handle, CURLUPART_USER, &user, 0);
    curl_url_get(handle, CURLUPART_PASSWORD, &password, 0);
    curl_url_get(handle, CURLUPART_OPTIONS, &options, 0);
    found = user || password || options;
    curl_free(user);
    curl_free(password);
    curl_free(options);
    if (found) {
      for (auto part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY,
                        CURLUPART_FRAGMENT}) {
        // Setting a part to null removes it, so the address read back below is built without it.
        curl_url_set(handle, part, nullptr, 0);
      }
      char* out = nullptr;
      if (curl_url_get(handle, CURLUPART_URL, &out, 0) == CURLUE_OK && out) redacted = out;
      else redacted = "(address)";
      curl_free(out);
    }
  }
  curl_url_cleanup(handle);
  return found;
}

}  // namespace

std::string RedactUrl(std::string_view url) {
  // Cut at the first NUL, where c_str() would end for curl, so both ways of redacting see the same
  // text.
  std::string text(url.substr(0, url.find('\0')));
  std::string redacted;
  if (CurlFindsUserInfo(text, redacted)) return Printable(redacted, 2048);
  return Printable(RedactByHand(text), 2048);
}

}  // namespace strata::base
