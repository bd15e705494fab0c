// The layer list on the manual clock: rows 0.2 s after every structural change, the right pane
// with its notice, the add, edit, delete and duplicate handlers, and rows whose layer is gone.
#include <gtest/gtest.h>

#include "editor/add_layer_button.h"
#include "editor/layer_info.h"
#include "editor/layer_manager_values.h"
#include "editor/panel_template.h"
#include "editor/widget_node.h"
#include "fixtures/layer_fixture.h"

namespace strata::editor {
namespace {

using layers::LayerTypes;
using testing::FakeLayer;

class LayerListTest : public testing::LayerSceneFixture {
 protected:
  // The editor as the scene assembles it: host, panes, notice, row template, panel templates.
  void BuildEditor(bool withPanels = true) {
    // Comes first: the manager, the scene and the layer container used below are made here.
    BuildScene();
    auto& store = Templates();
    // Both branches cover the same six types. The second sets each settings prefab to null, so
    // that opening a panel finds no template for any layer type a test uses.
    if (withPanels)
      for (auto type : {LayerTypes::Media, LayerTypes::Audio, LayerTypes::Binaural, LayerTypes::Texts,
                        LayerTypes::Spirals, LayerTypes::Metronome})
        RegisterPanelTemplate(store, *manager, type);
    else
      for (auto type : {LayerTypes::Media, LayerTypes::Audio, LayerTypes::Binaural, LayerTypes::Texts,
                        LayerTypes::Spirals, LayerTypes::Metronome})
        SetSettingsPrefab(*manager, type, nullptr);
    // Made in the template store and not under the left pane, so the template itself is never
    // counted by Rows().
    auto* row = store.CreateObject("LayerRow");
    row->AddComponent<WidgetNode>();
    row->AddComponent<LayerInfo>();

    host = scene->CreateObject("Editor");
    // settings::RefreshLayerList is given only the scene and finds the list through this tag.
    host->SetTag("LayerManagerValues");
    host->AddComponent<WidgetNode>();
    lmv = host->AddComponent<LayerManagerValues>();
    auto child = [&](const char* name) {
      auto* o = scene->CreateObject(name, host);
      o->AddComponent<WidgetNode>();
      return o;
    };
    left = child("LeftPane");
    right = child("RightPane");
    notice = child("NoLayerOpen");
    // These references must be set before the first frame, when the list starts and builds its
    // rows. _layerContainer is left unset on purpose, since the list has to find it by itself.
    lmv->_layerInfoPrefab = engine::Ref<engine::GameObject>(row);
    lmv->_leftPane = engine::Ref<engine::GameObject>(left);
    lmv->_rightPane = engine::Ref<engine::GameObject>(right);
    lmv->_noLayerOpenMessage = engine::Ref<engine::GameObject>(notice);
  }
  // The new button starts in the next frame, so a test must step the clock before clicking it.
  AddLayerButton* AddButton(LayerTypes type) {
    auto* b = scene->CreateObject("Add", host)->AddComponent<AddLayerButton>();
    b->_ltype = type;
    return b;
  }

  // Rows already marked for destruction are skipped, because old and new rows share the pane until
  // the frame of a rebuild ends. Rows are replaced by each rebuild, so call this again afterwards
  // and do not keep the pointers.
  std::vector<LayerInfo*> Rows() const {
    std::vector<LayerInfo*> out;
    for (auto& c : left->Children())
      if (!c->BeingDestroyed()) out.push_back(c->GetComponent<LayerInfo>());
    return out;
  }
  std::vector<std::string> RowTitles() const {
    std::vector<std::string> out;
    for (auto* r : Rows()) out.push_back(r->Title().Text());
    return out;
  }
  // Children without a layer are skipped, as the list does. Children being destroyed are not, so
  // step the clock after a Destroy before comparing.
  std::vector<std::string> ContainerNames() const {
    std::vector<std::string> out;
    for (auto& c : container->Children())
      if (auto* l = c->GetComponent<layers::BaseLayer>()) out.push_back(l->GetLayerName());
    return out;
  }
  // Needs a container with at least one child. Adding and duplicating both append, so right after
  // either click this is the new layer.
  layers::BaseLayer* LastLayer() const {
    return container->Children().back()->GetComponent<layers::BaseLayer>();
  }
  // A click as the drawer delivers it (the buttons listen from their start).
  void Click(ui::Button& b) { b.UserClick(); }

  // Null until BuildEditor has run; the scene owns the objects.
  engine::GameObject* host = nullptr;
  engine::GameObject *left = nullptr, *right = nullptr, *notice = nullptr;
  LayerManagerValues* lmv = nullptr;
};

TEST_F(LayerListTest, StartBuildsTheBarAtOnceFromTheContainer) {
  BuildEditor();
  AddLayer("One");
  // Stands between the two layers to show that the list goes by the layer component and not by the
  // number of children.
  scene->CreateObject("Not a layer", container);
  AddLayer("Two");
  FirstFrame();
  EXPECT_EQ(RowTitles(), (std::vector<std::string>{"One", "Two"}));
  // Counts widgets as well as objects: each row must also have its panel inside the left pane's
  // panel.
  EXPECT_EQ(WidgetNode::PanelOf(*left).Children().size(), 2u);
  EXPECT_TRUE(notice->ActiveSelf());
  EXPECT_EQ(lmv->_layerContainer.get(), container);
}

TEST_F(LayerListTest, EmptyContainerGivesAnEmptyBar) {
  BuildEditor();
  FirstFrame();
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(right->ChildCount(), 0u);
}

TEST_F(LayerListTest, AddMakesASwitchedOffLayerListedAfterTheWaitWithItsPanelOpen) {
  BuildEditor();
  AddLayer("First");
  auto* add = AddButton(LayerTypes::Media);
  FirstFrame();
  // Taken before the click, so the 0.2 s wait is measured from the moment the change was made.
  const double clicked = Now();
  Click(add->GetButton());
  EXPECT_TRUE(log.Contains(base::LogLevel::Info, "Create new Layer clicked Media"));
  auto* layer = LastLayer();
  EXPECT_EQ(layer->GetLayerName(), "New Layer");
  EXPECT_FALSE(layer->IsLayerEnabled());
  ASSERT_NE(lmv->OpenPanel(), nullptr);  // at once
  EXPECT_FALSE(notice->ActiveSelf());
  // Just short of the wait: the panel is already open, but the row and the panel's title are still
  // to come.
  RunUntil(clicked + 0.19);
  EXPECT_EQ(RowTitles(), (std::vector<std::string>{"First"}));
  EXPECT_EQ(lmv->OpenPanel()->Title().Text(), "");
  // Brings the clock from 0.19 s to the 0.2 s at which the rebuild is due.
  StepSeconds(0.01);
  StepSeconds(0.01);  // the old rows go at the end of the rebuild's frame
  EXPECT_EQ(RowTitles(), (std::vector<std::string>{"First", "New Layer"}));
  EXPECT_EQ(lmv->OpenPanel()->Title().Text(), "Editing New Layer [ Media Layer ]");
  EXPECT_FALSE(lmv->OpenPanel()->EnabledSwitch().IsOn());
}

TEST_F(LayerListTest, AudioAndSpiralsButtonsMakeMediaLayersAndOpenTheirOwnPanels) {
  BuildEditor();
  for (auto type : {LayerTypes::Audio, LayerTypes::Spirals}) {
    SCOPED_TRACE(static_cast<int>(type));
    auto* add = AddButton(type);
    // Starts the button just added and, on the first pass, the editor too, as this test has no
    // FirstFrame.
    StepSeconds(0.01);
    Click(add->GetButton());
    EXPECT_NE(dynamic_cast<testing::FakeMediaLayer*>(LastLayer()), nullptr);
    // The panel's object name tells which template was used; the title cannot, since it reads
    // "Media Layer" for both types.
    EXPECT_EQ(lmv->OpenPanel()->Object().Name(), manager->GetSettingsPrefab(type)->Name());
    RunUntil(Now() + 0.25);
    // The fake media layer takes its kind at start, as the real one does.
    EXPECT_EQ(lmv->OpenPanel()->Title().Text(), "Editing New Layer [ Media Layer ]");
  }
}

TEST_F(LayerListTest, DuplicateAppendsCopyAndOpensTheCopysPanel) {
  BuildEditor();
  auto* original = AddLayer("Rain");
  FirstFrame();
  Click(Rows()[0]->DuplicateButton());
  auto* copy = LastLayer();
  EXPECT_EQ(copy->GetLayerName(), "Rain (Copy)");
  // The copy starts switched off although the original is on, and the original must not be changed
  // by the copying.
  EXPECT_FALSE(copy->IsLayerEnabled());
  EXPECT_TRUE(original->IsLayerEnabled());
  RunUntil(Now() + 0.25);
  EXPECT_EQ(RowTitles(), (std::vector<std::string>{"Rain", "Rain (Copy)"}));
  EXPECT_EQ(lmv->OpenPanel()->Layer(), copy);
  EXPECT_EQ(lmv->OpenPanel()->NameInput().Text(), "Rain (Copy)");
  // The row is fetched again because the rebuild replaced it. Copying a copy adds the suffix once
  // more instead of reusing it.
  Click(Rows()[1]->DuplicateButton());
  RunUntil(Now() + 0.25);
  EXPECT_EQ(RowTitles(), (std::vector<std::string>{"Rain", "Rain (Copy)", "Rain (Copy) (Copy)"}));
}

TEST_F(LayerListTest, DeleteClosesWhicheverPanelIsOpenAndLeavesTheNotice) {
  BuildEditor();
  AddLayer("Keep");
  AddLayer("Drop");
  FirstFrame();
  // Keep's panel is open when Drop is deleted, which shows that a delete closes any open panel and
  // not just that of its own layer.
  Click(Rows()[0]->EditButton());  // the other layer's panel
  EXPECT_FALSE(notice->ActiveSelf());
  StepSeconds(0.01);
  Click(Rows()[1]->DeleteButton());
  EXPECT_TRUE(log.Contains(base::LogLevel::Info, "Delete button Clicked for Drop"));
  // Checked before any step: the notice returns at once, while the row goes only with the rebuild.
  EXPECT_TRUE(notice->ActiveSelf());
  RunUntil(Now() + 0.25);
  EXPECT_EQ(lmv->OpenPanel(), nullptr);
  EXPECT_EQ(ContainerNames(), (std::vector<std::string>{"Keep"}));
  EXPECT_EQ(RowTitles(), ContainerNames());
  EXPECT_EQ(manager->AllLayers().size(), 1u);

  // Deletes the last layer with no panel open, which must leave an empty bar and the notice still
  // showing.
  Click(Rows()[0]->DeleteButton());
  RunUntil(Now() + 0.25);
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(notice->ActiveSelf());
  EXPECT_EQ(right->ChildCount(), 0u);
}

TEST_F(LayerListTest, EditReplacesTheOpenPanelWithAFreshOne) {
  BuildEditor();
  // Switched off so that the fresh panel has to take its switch from the layer; a default of on
  // would be noticed.
  AddLayer("Only")->SetLayerEnabled(false);
  FirstFrame();
  Click(Rows()[0]->EditButton());
  RunUntil(Now() + 0.25);
  auto* first = lmv->OpenPanel();
  ASSERT_NE(first, nullptr);
  // The new name goes to the layer and not just to this panel, which is why the second panel's
  // title says "Only!".
  first->NameInput().UserEdit("Only!");
  Click(Rows()[0]->EditButton());
  auto* second = lmv->OpenPanel();
  // Compared before the next step, after which the first panel is gone and its pointer must not be
  // used.
  EXPECT_NE(second, first);
  RunUntil(Now() + 0.25);
  EXPECT_EQ(right->ChildCount(), 1u);
  EXPECT_EQ(second->Title().Text(), "Editing Only! [ Media Layer ]");
  EXPECT_FALSE(second->EnabledSwitch().IsOn());
}

TEST_F(LayerListTest, RenameRebuildsAfterEachKeystrokeAndQuickChangesEndMatching) {
  BuildEditor();
  AddLayer("Sea");
  auto* add = AddButton(LayerTypes::Texts);
  FirstFrame();
  Click(Rows()[0]->EditButton());
  RunUntil(Now() + 0.25);
  auto* panel = lmv->OpenPanel();
  const double typed = Now();
  panel->NameInput().UserEdit("S");
  RunUntil(typed + 0.19);
  EXPECT_EQ(RowTitles(), (std::vector<std::string>{"Sea"}));
  RunUntil(typed + 0.22);
  EXPECT_EQ(RowTitles(), (std::vector<std::string>{"S"}));
  // Typed at about 0.22 s, so its rebuild is due at about 0.42 s and is over by the check at 0.45
  // s.
  panel->NameInput().UserEdit("Sk");
  RunUntil(typed + 0.45);
  EXPECT_EQ(RowTitles(), (std::vector<std::string>{"Sk"}));
  // The title is written when the panel opens and does not follow the typing, so it still says
  // Sea.
  EXPECT_EQ(panel->Title().Text(), "Editing Sea [ Media Layer ]");

  // Several adds within 0.2 s: the bar ends up matching the container.
  Click(add->GetButton());
  StepSeconds(0.05);
  Click(add->GetButton());
  StepSeconds(0.05);
  // No rebuild has run since the first add, 0.1 s ago, so the first row is still the one for "Sk".
  Click(Rows()[0]->DuplicateButton());
  RunUntil(Now() + 0.3);
  EXPECT_EQ(RowTitles(), ContainerNames());
  // One layer, two added and one copied make four. The count matters because two equally short
  // lists would also match.
  EXPECT_EQ(RowTitles().size(), 4u);
}

TEST_F(LayerListTest, WithoutAPanelTemplateLayersAreStillMadeAndTheOpenPanelStays) {
  BuildEditor(/*withPanels=*/false);
  AddLayer("Here");
  auto* add = AddButton(LayerTypes::Metronome);
  FirstFrame();
  Click(add->GetButton());
  // No step lies between the three clicks, so the first row is still that of "Here".
  Click(Rows()[0]->DuplicateButton());
  Click(Rows()[0]->EditButton());
  RunUntil(Now() + 0.25);
  // The copy comes last and not beside its original, because rows follow the order of the
  // container.
  EXPECT_EQ(RowTitles(), (std::vector<std::string>{"Here", "New Layer", "Here (Copy)"}));
  EXPECT_EQ(right->ChildCount(), 0u);
  EXPECT_TRUE(notice->ActiveSelf());
}

TEST_F(LayerListTest, RowsOfADestroyedLayerDoNothing) {
  BuildEditor();
  auto* layer = AddLayer("Old");
  FirstFrame();
  // Fetched while the layer still exists; destroying a layer directly asks for no rebuild, so the
  // row stays valid.
  auto* row = Rows()[0];
  scene->Destroy(&layer->Object());  // a load replaced it; the row stays until the next rebuild
  StepSeconds(0.01);
  // Cleared so that messages from setting up are not taken for messages from the clicks.
  log.Clear();
  for (auto* b : {&row->EditButton(), &row->VisibilityButton(), &row->DeleteButton(), &row->DuplicateButton()})
    Click(*b);
  // Longer than the 0.2 s wait, so a rebuild or panel wrongly asked for by a click would have
  // appeared by now.
  RunUntil(Now() + 0.25);
  EXPECT_TRUE(log.Texts(base::LogLevel::Info).empty());
  EXPECT_TRUE(container->Children().empty());
  EXPECT_EQ(right->ChildCount(), 0u);
}

// The row's icons say nothing by themselves: each shows its tip while pointed at.
TEST_F(LayerListTest, EachRowIconShowsItsTipWhilePointedAt) {
  BuildEditor();
  AddLayer("Tips");
  FirstFrame();
  StepSeconds(0.01);  // the tips start
  auto* row = Rows()[0];
  // Finds a tip by its text among the widgets of the row's own panel, and gives null if there is
  // none.
  auto tipText = [&](const std::string& text) -> ui::Widget* {
    for (auto& w : WidgetNode::PanelOf(row->Object()).Children())
      if (w->Label() == text) return w.get();
    return nullptr;
  };
  struct Case {
    ui::Button* button;
    const char* tip;
  };
  for (Case c : {Case{&row->EditButton(), "Edit this layer's settings"}, Case{&row->VisibilityButton(), "Visibility"},
                 Case{&row->DeleteButton(), "Delete this layer"},
                 Case{&row->DuplicateButton(), "Duplicate this layer"}}) {
    SCOPED_TRACE(c.tip);
    auto* tip = tipText(c.tip);
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(tip->IsVisible());
    // Nothing is drawn in this test, so the pointer events are raised by hand.
    c.button->OnPointerEnter.Raise();
    EXPECT_TRUE(tip->IsVisible());
    c.button->OnPointerExit.Raise();
    // A tip stays for half a second after the pointer leaves; 0.6 s is just past that.
    RunUntil(Now() + 0.6);
    EXPECT_FALSE(tip->IsVisible());
  }
}

TEST_F(LayerListTest, VisibilityOnlyLogs) {
  BuildEditor();
  auto* layer = AddLayer("Fog");
  FirstFrame();
  Click(Rows()[0]->VisibilityButton());
  EXPECT_TRUE(log.Contains(base::LogLevel::Info, "Visibility button Clicked for Fog"));
  // Despite its name the button leaves the layer switched on, and it opens no panel.
  EXPECT_TRUE(layer->IsLayerEnabled());
  EXPECT_EQ(right->ChildCount(), 0u);
}

// A layer-set load reaches the list only through the tag and the settings subsystem's view of it.
TEST_F(LayerListTest, ALoadRefreshesTheListAndClosesThePanel) {
  BuildEditor();
  auto* old = AddLayer("Before");
  FirstFrame();
  Click(Rows()[0]->EditButton());
  StepSeconds(0.01);
  // The old layer is destroyed and the new one added within one frame, so the rebuild must list
  // only Loaded.
  scene->Destroy(&old->Object());
  AddLayer("Loaded");
  settings::RefreshLayerList(*scene);
  // The panel is closed by the refresh itself, without waiting for the rebuild.
  EXPECT_TRUE(notice->ActiveSelf());
  RunUntil(Now() + 0.25);
  EXPECT_EQ(RowTitles(), (std::vector<std::string>{"Loaded"}));
  EXPECT_EQ(lmv->OpenPanel(), nullptr);
}

TEST_F(LayerListTest, RebuildAskedWhileTheHostIsInactiveIsNotLost) {
  BuildEditor();
  AddLayer("A");
  FirstFrame();
  // Starts the 0.2 s wait, which the deactivation on the next line interrupts before any rebuild.
  lmv->ReloadLeftBar();  // cut short by the deactivation
  host->SetActive(false);
  AddLayer("B");
  lmv->ReloadLeftBar();  // asked while inactive
  // Well past the wait, so the request has to outlast the time it would normally have taken.
  RunUntil(Now() + 0.5);
  host->SetActive(true);
  // One short step after reactivation is enough: the kept request is carried out without a new 0.2
  // s wait and takes in B, added meanwhile.
  StepSeconds(0.01);
  EXPECT_EQ(RowTitles(), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace strata::editor
