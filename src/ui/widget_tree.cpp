// The tree's queue and hit test; the ImGui drawing is in widgets_imgui.cpp.
#include "ui/widget_tree.h"

#include <exception>
#include <utility>

#include "base/log.h"

namespace strata::ui {

void DrawContext::Post(Widget& widget, std::function<void(Widget&)> action) {
  tree.Post(widget.shared_from_this(), std::move(action));
}

WidgetTree::WidgetTree(std::string windowName)
    : windowName_(std::move(windowName)), root_(std::make_shared<Panel>(windowName_)) {}

WidgetTree::~WidgetTree() = default;

bool WidgetTree::Contains(const Widget& widget) const { return widget.IsSelfOrDescendantOf(*root_); }

void WidgetTree::Post(const std::shared_ptr<Widget>& widget, std::function<void(Widget&)> action) {
  if (!widget || !action) return;
  queue_.push_back({widget, std::move(action)});
}

size_t WidgetTree::DispatchQueued() {
  if (drawing_ || dispatching_) return 0;
  dispatching_ = true;
  auto batch = std::move(queue_);
  queue_.clear();
  size_t ran = 0;
  for (auto& item : batch) {
    // Hold the widget for the length of its own handler: a handler that removes it (or its
    // panel) from the tree must not pull the object out from under the running call.
    auto widget = item.widget.lock();
    if (!widget || !Contains(*widget)) continue;
    // A throwing listener must not cost the actions behind it, nor leave this frame.
    try {
      item.action(*widget);
    } catch (const std::exception& e) {
      base::LogError("A widget handler of '" + widget->Label() + "' failed: " + e.what());
    } catch (...) {
      base::LogError("A widget handler of '" + widget->Label() + "' failed");
    }
    ++ran;
  }
  dispatching_ = false;
  return ran;
}

namespace {

void CollectAt(const std::shared_ptr<Widget>& w, float x, float y, std::vector<std::shared_ptr<Widget>>& out) {
  if (!w->IsVisible()) return;
  if (auto* panel = dynamic_cast<Panel*>(w.get())) {
    for (auto it = panel->Children().rbegin(); it != panel->Children().rend(); ++it) CollectAt(*it, x, y, out);
  }
  if (w->LastRect().Contains(x, y)) out.push_back(w);
}

}  // namespace

std::vector<std::shared_ptr<Widget>> WidgetTree::WidgetsAt(float x, float y) const {
  std::vector<std::shared_ptr<Widget>> out;
  CollectAt(root_, x, y, out);
  return out;
}

}  // namespace strata::ui
