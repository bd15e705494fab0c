// FailureBackoff: how long a media layer waits before its next attempt once every item of its
// folder has failed in a row, and how its failure lines read when one repeats.
// Thread: main thread (one per layer).
#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace strata::layers {

class FailureBackoff {
 public:
  static constexpr double kFirstDelay = 1.0;  // seconds
  static constexpr double kMaxDelay = 30.0;

  // Item `item` failed with `message`; `listSize` items are in the folder. Returns the seconds
  // to wait before the next attempt: 0 while some item of the list has not failed in this run.
  double Failed(const std::string& item, const std::string& message, std::size_t listSize);
  // An item showed or played; also a new folder. The next failure starts a fresh run.
  void Reset();

  // The log line for the last failure: its message, with a count when it repeats the one before.
  std::string Line() const;

 private:
  std::set<std::string> failedItems_;  // of this run
  int failuresSinceAll_ = 0;            // since every item had failed
  std::string lastMessage_;
  int repeats_ = 0;  // times in a row lastMessage_ came
};

}  // namespace strata::layers
