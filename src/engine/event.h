// Multicast events. Raising calls the listeners subscribed at that moment, in order of
// subscription; a listener added or removed while raising takes effect from the next raise.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace strata::engine {

template <typename... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  int Subscribe(Listener listener) {
    listeners_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
  }
  void Unsubscribe(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
  }
  void Clear() { listeners_.clear(); }
  size_t ListenerCount() const { return listeners_.size(); }

  void Raise(Args... args) const {
    auto snapshot = listeners_;
    for (auto& [id, fn] : snapshot) fn(args...);
  }

 private:
  std::vector<std::pair<int, Listener>> listeners_;
  int nextId_ = 1;
};

}  // namespace strata::engine
