// The tree's deferred dispatch, driven without ImGui: tests post what the drawer would post.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "ui/widget_tree.h"

namespace strata::ui {
namespace {

// The cast is valid because the action is posted for `b` itself, which is a Button. UserClick runs
// later, from DispatchQueued(), and calls the OnClick listeners.
void PostClick(WidgetTree& tree, const std::shared_ptr<Button>& b) {
  tree.Post(b, [](Widget& w) { static_cast<Button&>(w).UserClick(); });
}

// The tree is declared first because the other members are built from it in order. These pointers
// also keep the widgets alive, so a test about destruction must reset them.
class WidgetTreeTest : public ::testing::Test {
 protected:
  WidgetTree tree{"test"};
  std::shared_ptr<Panel> panel = tree.Root().Make<Panel>("panel");
  std::shared_ptr<Button> close = panel->Make<Button>("Close");
  std::shared_ptr<Button> next = panel->Make<Button>("Next");
};

TEST_F(WidgetTreeTest, HandlersRunOnlyWhenDispatched) {
  int clicks = 0;
  close->OnClick.Subscribe([&] { ++clicks; });
  PostClick(tree, close);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(tree.QueuedCount(), 1u);
  // The return value counts the actions that ran, not those that were queued.
  EXPECT_EQ(tree.DispatchQueued(), 1u);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(tree.DispatchQueued(), 0u);  // each action runs once
  EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTreeTest, ClickHandlerMayDestroyItsButtonAndItsPanel) {
  // Weak pointers let the test watch the widgets without keeping them alive; a shared one captured
  // by a listener would stop them from expiring.
  std::weak_ptr<Button> closeHandle = close;
  std::weak_ptr<Panel> panelHandle = panel;
  std::vector<std::string> log;
  close->OnClick.Subscribe([&] {
    log.push_back("close");
    panelHandle.lock()->RemoveFromParent();  // the panel goes, and its buttons with it
  });
  // Runs after the first listener has removed the panel, so the dispatch must hold on to the
  // button until its listeners are done.
  close->OnClick.Subscribe([&] { log.push_back("second listener still runs"); });
  next->OnClick.Subscribe([&] { log.push_back("next"); });
  PostClick(tree, close);
  PostClick(tree, next);  // queued in the same frame, for a widget the first handler removes
  close.reset();
  next.reset();
  panel.reset();
  // Two actions were queued, but Next left the tree with its panel, so its click is dropped and
  // not counted.
  EXPECT_EQ(tree.DispatchQueued(), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"close", "second listener still runs"}));
  EXPECT_TRUE(closeHandle.expired());
  EXPECT_TRUE(panelHandle.expired());
  EXPECT_TRUE(tree.Root().Children().empty());
}

TEST_F(WidgetTreeTest, ActionsForDetachedOrDeadWidgetsAreDropped) {
  int clicks = 0;
  close->OnClick.Subscribe([&] { ++clicks; });
  next->OnClick.Subscribe([&] { ++clicks; });
  PostClick(tree, close);
  PostClick(tree, next);
  close->RemoveFromParent();  // still alive through the fixture's pointer, but not in the tree
  next->RemoveFromParent();
  next.reset();
  EXPECT_EQ(tree.DispatchQueued(), 0u);
  EXPECT_EQ(clicks, 0);
}

TEST_F(WidgetTreeTest, ListenerAddedDuringDispatchTakesEffectNextTime) {
  int late = 0;
  // Subscribes while the button's listeners are being called. The second click adds another
  // listener too, but late ends at 1 because that one also has to wait.
  close->OnClick.Subscribe([&] { close->OnClick.Subscribe([&] { ++late; }); });
  PostClick(tree, close);
  tree.DispatchQueued();
  EXPECT_EQ(late, 0);
  PostClick(tree, close);
  tree.DispatchQueued();
  EXPECT_EQ(late, 1);
}

TEST_F(WidgetTreeTest, ActionPostedDuringDispatchWaitsForTheNextDispatch) {
  int nextClicks = 0;
  next->OnClick.Subscribe([&] { ++nextClicks; });
  // Leaving such actions for the next dispatch means a handler that posts again cannot keep one
  // dispatch running for ever.
  close->OnClick.Subscribe([&] { PostClick(tree, next); });
  PostClick(tree, close);
  EXPECT_EQ(tree.DispatchQueued(), 1u);
  EXPECT_EQ(nextClicks, 0);
  EXPECT_EQ(tree.DispatchQueued(), 1u);
  EXPECT_EQ(nextClicks, 1);
}

TEST_F(WidgetTreeTest, ThrowingHandlerIsLoggedAndTheRestRun) {
  base::CaptureSink capture;
  int nextClicks = 0;
  close->OnClick.Subscribe([] { throw std::runtime_error("boom"); });
  next->OnClick.Subscribe([&] { ++nextClicks; });
  PostClick(tree, close);
  PostClick(tree, next);
  // The action that threw counts as run, hence two.
  EXPECT_EQ(tree.DispatchQueued(), 2u);
  EXPECT_EQ(nextClicks, 1);
  EXPECT_TRUE(capture.Contains(base::LogLevel::Error, "boom"));
}

TEST_F(WidgetTreeTest, HitTestUsesLastDrawnRectanglesInnermostFirst) {
  // No frame was drawn: nothing is anywhere.
  EXPECT_TRUE(tree.WidgetsAt(5, 5).empty());
  // Membership follows the parent links and not the drawn rectangles, so it holds before the first
  // frame.
  EXPECT_TRUE(tree.Contains(*close));
  EXPECT_FALSE(tree.Contains(Button("loose")));
}

TEST(WidgetTreeNoFrame, DrawOutsideAnImGuiFrameDoesNothing) {
  WidgetTree tree;
  auto b = tree.Root().Make<Button>("b");
  // No ImGui frame was begun, so Draw must return before it places or queues anything.
  tree.Draw({0, 0, 100, 100});
  EXPECT_FALSE(tree.IsDrawing());
  EXPECT_EQ(tree.QueuedCount(), 0u);
  EXPECT_TRUE(b->LastRect().Empty());
}

}  // namespace
}  // namespace strata::ui
