// The program's log: information, warning and error lines, sent to every attached sink.
// Serves all code; thread-safe so backends may log from their worker threads.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace strata::base {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string text;
};

// A sink receives each line once. Sinks are called under the log's lock: keep them short.
using LogSink = std::function<void(const LogLine&)>;

class Log {
 public:
  // The process-wide log. Tests attach a CaptureSink to it.
  static Log& Get();

  int AddSink(LogSink sink);
  void RemoveSink(int id);

  void Write(LogLevel level, std::string text);
  void Info(std::string text) { Write(LogLevel::Info, std::move(text)); }
  void Warning(std::string text) { Write(LogLevel::Warning, std::move(text)); }
  void Error(std::string text) { Write(LogLevel::Error, std::move(text)); }

  // Writes to stderr unless turned off (tests keep the console quiet).
  void SetConsole(bool on);

 private:
  std::mutex mutex_;
  std::vector<std::pair<int, LogSink>> sinks_;
  int nextId_ = 1;
  bool console_ = true;
};

inline void LogInfo(std::string text) { Log::Get().Info(std::move(text)); }
inline void LogWarning(std::string text) { Log::Get().Warning(std::move(text)); }
inline void LogError(std::string text) { Log::Get().Error(std::move(text)); }

// Booleans as the program prints them in log lines.
inline const char* BoolText(bool v) { return v ? "True" : "False"; }

// Keeps every line written while it lives; for tests.
class CaptureSink {
 public:
  CaptureSink();
  ~CaptureSink();
  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;

  std::vector<LogLine> Lines() const;
  std::vector<std::string> Texts(LogLevel level) const;
  bool Contains(LogLevel level, std::string_view fragment) const;
  int Count(LogLevel level, std::string_view fragment) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
  int id_;
};

// An address fit for a log line: scheme, host, port and path, never user info, query or fragment.
std::string RedactUrl(std::string_view url);

}  // namespace strata::base
