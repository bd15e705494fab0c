// The owner of one widget tree: draws it with ImGui into a window region and queues the user's
// actions during drawing, to be applied after it (DispatchQueued), so a handler may destroy the
// very widgets that were drawn. The editor owns one per screen area. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/widgets.h"

namespace strata::ui {

class WidgetTree;

// Keys a modal tree hands to its owner while none of its text fields holds the keyboard
// (Escape always).
enum class NavKey { Up, Down, Enter, Backspace, Escape };

// What a widget's Draw sees: the tree to post actions to. ImGui side only.
struct DrawContext {
  WidgetTree& tree;
  // Queues `action` on `widget` (see WidgetTree::Post).
  void Post(Widget& widget, std::function<void(Widget&)> action);
};

class WidgetTree {
 public:
  // `windowName` must be unique among the ImGui windows of the program.
  explicit WidgetTree(std::string windowName = "Widgets");
  ~WidgetTree();
  WidgetTree(const WidgetTree&) = delete;
  WidgetTree& operator=(const WidgetTree&) = delete;

  Panel& Root() { return *root_; }
  // A modal tree is drawn as a dialog over everything else, which takes no input while it is
  // drawn; it reports navigation keys through OnNavKey (queued like every user action).
  void SetModal(bool modal) { modal_ = modal; }
  bool IsModal() const { return modal_; }
  engine::Event<NavKey> OnNavKey;
  const std::shared_ptr<Panel>& RootPtr() const { return root_; }
  // Whether `widget` is (still) attached below the root.
  bool Contains(const Widget& widget) const;

  // Draws every visible widget in one borderless ImGui window at `region` (display units).
  // Needs an open ImGui frame (between ImGuiLayer::NewFrame and Render). Applies nothing: user
  // actions are queued.
  void Draw(const Rect& region);
  bool IsDrawing() const { return drawing_; }
  // The region of the last Draw.
  const Rect& Region() const { return region_; }

  // Queues a user action. It runs in the next DispatchQueued only if the widget is still alive
  // and attached to this tree by then. Used by the drawer, and by tests standing in for it.
  void Post(const std::shared_ptr<Widget>& widget, std::function<void(Widget&)> action);
  size_t QueuedCount() const { return queue_.size(); }
  // Runs the actions queued so far, in order, and returns how many ran. Actions posted while
  // dispatching wait for the next call. Must not be called while drawing.
  size_t DispatchQueued();

  // Visible widgets whose last drawn rectangle holds the point, innermost first (display units).
  std::vector<std::shared_ptr<Widget>> WidgetsAt(float x, float y) const;
  // A text field of this tree held the keyboard in the last frame drawn. The program-wide answer
  // (any ImGui text input) is ImGuiLayer::TextFieldHasFocus; this one is per tree.
  bool TextFieldHasFocus() const { return textFocus_; }

 private:
  friend struct DrawContext;
  friend class InputField;
  void PostNavKeys(DrawContext& ctx);
  struct Queued {
    std::weak_ptr<Widget> widget;
    std::function<void(Widget&)> action;
  };
  std::string windowName_;
  std::shared_ptr<Panel> root_;
  std::vector<Queued> queue_;
  Rect region_;
  bool drawing_ = false;
  bool dispatching_ = false;
  bool textFocus_ = false;
  bool modal_ = false;
};

}  // namespace strata::ui
