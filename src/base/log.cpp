#include "base/log.h"

#include <cstdio>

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

int Log::AddSink(LogSink sink) {
  std::lock_guard lock(mutex_);
  sinks_.emplace_back(nextId_, std::move(sink));
  return nextId_++;
}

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
  if (console_) std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), line.text.c_str());
  for (auto& [id, sink] : sinks_) sink(line);
}

CaptureSink::CaptureSink() {
  id_ = Log::Get().AddSink([this](const LogLine& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  });
}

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

bool CaptureSink::Contains(LogLevel level, std::string_view fragment) const {
  return Count(level, fragment) > 0;
}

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

std::string RedactUrl(std::string_view url) {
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
  if (auto at = authority.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return scheme + std::string(rest);
}

}  // namespace strata::base
