#include "layers/media_backoff.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace strata::layers {

double FailureBackoff::Failed(const std::string& message, std::size_t listSize) {
  ++failures_;
  if (message == lastMessage_) {
    ++repeats_;
  } else {
    lastMessage_ = message;
    repeats_ = 1;
  }
  const int past = failures_ - static_cast<int>(std::max<std::size_t>(listSize, 1));
  if (past < 0) return 0;
  // Doubling from the first delay; the exponent is capped before it can overflow.
  return std::min(kMaxDelay, kFirstDelay * std::ldexp(1.0, std::min(past, 16)));
}

void FailureBackoff::Reset() {
  failures_ = 0;
  lastMessage_.clear();
  repeats_ = 0;
}

std::string FailureBackoff::Line() const {
  if (repeats_ <= 1) return lastMessage_;
  return fmt::format("{} ({} times in a row)", lastMessage_, repeats_);
}

}  // namespace strata::layers
