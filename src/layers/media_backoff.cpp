/*
 * Collects the distinct items that failed since the last reset to work out a retry delay, and
 * counts repeated messages separately for the log.
 */
#include "layers/media_backoff.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace strata::layers {

// With three items, the first two distinct failures return 0, the third 1, and later ones 2, 4, 8,
// 16 and then 30.
double FailureBackoff::Failed(const std::string& item, const std::string& message, std::size_t listSize) {
  if (message == lastMessage_) {
    ++repeats_;
  } else {
    lastMessage_ = message;
    repeats_ = 1;
  }
  if (failedItems_.size() < listSize) failedItems_.insert(item);
  if (failedItems_.size() < listSize) return 0;
  // Doubling from the first delay; the exponent is capped before it can overflow.
  return std::min(kMaxDelay, kFirstDelay * std::ldexp(1.0, std::min(failuresSinceAll_++, 16)));
}

void FailureBackoff::Reset() {
  failedItems_.clear();
  failuresSinceAll_ = 0;
  lastMessage_.clear();
  repeats_ = 0;
}

std::string FailureBackoff::Line() const {
  if (repeats_ <= 1) return lastMessage_;
  return fmt::format("{} ({} times in a row)", lastMessage_, repeats_);
}

}  // namespace strata::layers
