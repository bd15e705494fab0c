// Usage analytics: named events with text parameters, kept only after the user has agreed.
// Serves the opening screen (consent starts collection) and widgets that report clicks.
//
// Nothing leaves the machine: this system has no analytics endpoint, so the real service
// (LocalAnalytics) only appends JSON lines to a file in the persistent data folder, and only
// after consent. Events before consent are dropped, neither queued nor written.
// Thread: main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace strata::os {

using EventParams = std::map<std::string, std::string>;

class Analytics {
 public:
  virtual ~Analytics() = default;

  // Prepares the service; gives no consent and never blocks. Safe to call more than once.
  virtual void Initialize() = 0;
  // The user agreed (now or earlier): events from here on are kept. Idempotent.
  virtual void StartDataCollection() = 0;
  // A custom event; dropped while collection has not started. Results are not reported:
  // analytics never changes what the caller does.
  virtual void Event(const std::string& name, const EventParams& params) = 0;

  virtual bool collecting() const = 0;
};

// Test double: remembers what a real service would have kept.
class RecordingAnalytics final : public Analytics {
 public:
  struct Recorded {
    std::string name;
    EventParams params;
  };

  void Initialize() override { ++initializeCalls_; }
  void StartDataCollection() override { collecting_ = true; }
  void Event(const std::string& name, const EventParams& params) override;
  bool collecting() const override { return collecting_; }

  const std::vector<Recorded>& events() const { return events_; }
  int initializeCalls() const { return initializeCalls_; }
  int dropped() const { return dropped_; }

 private:
  std::vector<Recorded> events_;
  int initializeCalls_ = 0;
  int dropped_ = 0;
  bool collecting_ = false;
};

// The real service: one JSON line per event, {"time_ms":…,"event":…,"params":{…}}, appended to
// `logFile` (created 0600, its folder 0700 when missing). Parameter values that are web
// addresses are stored redacted (no user info, query or fragment); names and values are capped.
// A write failure is logged once and the program goes on.
class LocalAnalytics final : public Analytics {
 public:
  // Milliseconds since the Unix epoch; injectable so tests are deterministic.
  using Clock = std::function<std::int64_t()>;

  explicit LocalAnalytics(std::filesystem::path logFile, Clock clock = {});

  void Initialize() override;
  void StartDataCollection() override;
  void Event(const std::string& name, const EventParams& params) override;
  bool collecting() const override { return collecting_; }

  static constexpr std::size_t kMaxNameLength = 64;
  static constexpr std::size_t kMaxValueLength = 1024;
  static constexpr std::size_t kMaxParams = 32;

 private:
  std::filesystem::path logFile_;
  Clock clock_;
  bool initialized_ = false;
  bool collecting_ = false;
  bool writeFailureLogged_ = false;
};

// <persistentDataPath>/analytics.jsonl
std::filesystem::path DefaultAnalyticsFile(const std::filesystem::path& persistentDataPath);

}  // namespace strata::os
