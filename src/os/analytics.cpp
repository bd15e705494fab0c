// The local-only analytics service and its recording double.
#include "os/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/log.h"

namespace strata::os {

namespace {

std::string Capped(const std::string& text, std::size_t limit) {
  return text.size() <= limit ? text : text.substr(0, limit);
}

bool LooksLikeWebAddress(const std::string& value) {
  auto lower = value.substr(0, 8);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

void RecordingAnalytics::Event(const std::string& name, const EventParams& params) {
  if (!collecting_) {
    ++dropped_;
    return;
  }
  events_.push_back({name, params});
}

LocalAnalytics::LocalAnalytics(std::filesystem::path logFile, Clock clock)
    : logFile_(std::move(logFile)), clock_(std::move(clock)) {
  if (!clock_) {
    clock_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
}

void LocalAnalytics::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  base::LogInfo("Analytics ready; events are kept on this machine only, after consent");
}

void LocalAnalytics::StartDataCollection() {
  if (collecting_) return;
  collecting_ = true;
  base::LogInfo("Analytics data collection started");
}

void LocalAnalytics::Event(const std::string& name, const EventParams& params) {
  if (!collecting_) return;

  nlohmann::json line;
  line["time_ms"] = clock_();
  line["event"] = Capped(name, kMaxNameLength);
  nlohmann::json fields = nlohmann::json::object();
  std::size_t count = 0;
  for (const auto& [key, value] : params) {
    if (++count > kMaxParams) break;
    std::string kept = LooksLikeWebAddress(value) ? base::RedactUrl(value) : value;
    fields[Capped(key, kMaxNameLength)] = Capped(kept, kMaxValueLength);
  }
  line["params"] = std::move(fields);
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  std::error_code ec;
  auto dir = logFile_.parent_path();
  if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    if (!ec) std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  }
  int fd = ::open(logFile_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = fd >= 0;
  if (ok) {
    // O_APPEND with one write per line keeps lines whole even if two programs share the file.
    ssize_t n = ::write(fd, text.data(), text.size());
    ok = n == static_cast<ssize_t>(text.size());
    ::close(fd);
  }
  if (!ok && !writeFailureLogged_) {
    writeFailureLogged_ = true;
    base::LogWarning(fmt::format("Analytics events cannot be written to {}: {}",
                                 logFile_.string(), std::strerror(errno)));
  }
}

std::filesystem::path DefaultAnalyticsFile(const std::filesystem::path& persistentDataPath) {
  return persistentDataPath / "analytics.jsonl";
}

}  // namespace strata::os
