// The panel base: the 0.2 s bind-then-listen protocol, the rows read from the field table, the
// checked cast to the panel's own layer class, handles that read as gone, and ParseEnum.
#include <gtest/gtest.h>

#include "editor/layer_values.h"
#include "editor/panel_template.h"
#include "editor/widget_node.h"
#include "fixtures/scene_fixture.h"
#include "settings/layer_list_view.h"

namespace strata::editor {
namespace {

using layers::DepthPosition;
using layers::LayerTypes;

// A layer with one field for each kind of row.
class RowsLayer : public layers::BaseLayer {
  STRATA_COMPONENT(RowsLayer)
 public:
  // The first test repeats these starting values when it checks the filled controls, and the
  // number row's test expects count to show as "4", so they have to change together.
  float level = 0.5f;
  int count = 4;
  bool sound = true;
  DepthPosition depth = DepthPosition::Middle;
  std::string path = "a/b";
  engine::Color tint{0.2f, 0.4f, 0.6f, 1};
  float low = 0.25f, high = 0.75f;
  // Counts the hook runs. It must stay 0 through a fill; one edit of level and one of the low/high
  // range bring it to 2.
  int opacityCalls = 0;
  void UpdateOpacity() { ++opacityCalls; }
  // Sets the base fields directly instead of going through the setters, and lets a test choose the
  // type: with Media the panel title ends in "[ Media Layer ]" although the class is RowsLayer.
  void Become(LayerTypes type, std::string name, bool enabled) {
    _layerType = type;
    _layerName = std::move(name);
    _layerEnabled = enabled;
  }
  const engine::FieldTable& Fields() const override {
    // Built once, on the first call, and shared by all RowsLayer objects. Each Range belongs to
    // the field named just before it, so count is held to 2..8, while sound, depth, path and tint
    // declare none.
    static const engine::FieldTable table = engine::FieldTableBuilder<RowsLayer>()
                                                .Inherit(BaseFields())
                                                .Field("level", &RowsLayer::level)
                                                .Range(0, 1)
                                                .Field("count", &RowsLayer::count)
                                                .Range(2, 8)
                                                .Field("sound", &RowsLayer::sound)
                                                .Field("depth", &RowsLayer::depth)
                                                .Field("path", &RowsLayer::path)
                                                .Field("tint", &RowsLayer::tint)
                                                .Field("low", &RowsLayer::low)
                                                .Range(0, 1)
                                                .Field("high", &RowsLayer::high)
                                                .Range(0, 1)
                                                .Build();
    return table;
  }
};

// Another layer class: a RowsPanel must not take it as its own.
class OtherLayer : public layers::BaseLayer {
  STRATA_COMPONENT(OtherLayer)
 public:
  // Adds nothing to the base table, so the fields that RowsPanel's rows name do not exist on this
  // layer.
  const engine::FieldTable& Fields() const override { return BaseFields(); }
};

// LayerFields and Rows describe the controls without needing a layer object, so the row widgets
// already exist during the wait. UpdateFields then decides whether the bound layer fits them.
class RowsPanel : public LayerValues {
  STRATA_COMPONENT(RowsPanel)
 public:
  // Counts the fills that got past the cast, so it stays 0 when the panel is bound to another
  // layer class.
  int fills = 0;

 protected:
  const engine::FieldTable* LayerFields() const override { return &FieldsOf<RowsLayer>(); }
  // "count" has two rows on purpose. RowWidget("count") gives the first, the slider, so the text
  // row has to be found by its label. The two-handle row is looked up by its low field.
  std::vector<PanelRow> Rows() const override {
    return {PanelRow::Heading("Look"),
            PanelRow::Slider("level", "Level", Then(&RowsLayer::UpdateOpacity)),
            PanelRow::Slider("count", "Count"),
            PanelRow::OnOff("sound", "Sound"),
            PanelRow::Choice("depth", "Depth"),
            PanelRow::Text("path", "Path"),
            PanelRow::Number("count", "Count as text"),
            PanelRow::Colour("tint", "Tint"),
            PanelRow::Range("low", "high", "Opacity", Then(&RowsLayer::UpdateOpacity))};
  }
  // Returning false stops the panel before it listens, so no control is connected to a layer of
  // the wrong class. The title bar part, such as the name and the enabled switch, does not depend
  // on this result and is filled anyway.
  bool UpdateFields() override {
    _layer = LayerAs<RowsLayer>();
    if (!_layer) return false;
    ++fills;
    return LayerValues::UpdateFields();
  }

 private:
  RowsLayer* _layer = nullptr;
};

// The layer list as the name field sees it.
class CountingList : public engine::Component, public settings::LayerListView {
  STRATA_COMPONENT(CountingList)
 public:
  // One per rebuild request from the name field.
  int reloads = 0;
  void ReloadLeftBar() override { ++reloads; }
  void ClearRightPane() override {}
};

class LayerValuesTest : public testing::SceneFixture {
 protected:
  // Builds what the tests share: a pane for the panels, a container for the layers, and a panel
  // template that Open copies, so no test works on the template itself.
  LayerValuesTest() {
    pane = scene->CreateObject("RightPane");
    pane->AddComponent<WidgetNode>();
    container = scene->CreateObject("LayerContainer");
    auto* t = Templates().CreateObject("RowsPanel");
    t->AddComponent<WidgetNode>();
    t->AddComponent<RowsPanel>();
    panelTemplate = t;
    FirstFrame();
  }

  // A RowsLayer gets its state through Become, without running the setters. Other classes have no
  // Become, so they go through the public setters and keep their default enabled state unless the
  // caller asks for off.
  template <typename L = RowsLayer>
  L* MakeLayer(const std::string& name, bool enabled = true) {
    auto* l = scene->CreateObject(name, container)->AddComponent<L>();
    if constexpr (std::is_same_v<L, RowsLayer>) {
      l->Become(LayerTypes::Media, name, enabled);
    } else {
      l->SetLayerName(name);
      if (!enabled) l->SetLayerEnabled(false);
    }
    return l;
  }
  // A fresh panel in the right pane, bound to `layer`.
  RowsPanel* Open(layers::BaseLayer* layer) {
    // SetValues only binds; the fill follows 0.2 s later. A test must run the clock that far
    // before it reads filled controls or expects an edit to reach the layer.
    auto* panel = scene->Instantiate(*panelTemplate, pane)->GetComponent<RowsPanel>();
    panel->SetValues(layer);
    return panel;
  }

  engine::GameObject* pane = nullptr;
  engine::GameObject* container = nullptr;
  engine::GameObject* panelTemplate = nullptr;
};

// The switched-off case matters most: the fill has to move the switch from on to off, and if the
// panel listened by then, that move would be taken for a user's edit.
TEST_F(LayerValuesTest, FillsAfterTheWaitAndOnlyThenListens) {
  struct Case {
    bool enabled;
    bool switchAfterFill;
  };
  for (Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.enabled);
    auto* layer = MakeLayer("Clouds", c.enabled);
    // Read before the panel opens, so the wait is measured from the binding: nothing may show at
    // 0.19 s, and the 0.01 s step after it reaches 0.2 s.
    const double opened = Now();
    auto* panel = Open(layer);
    EXPECT_TRUE(panel->EnabledSwitch().IsOn());  // switches start ON
    RunUntil(opened + 0.19);
    EXPECT_EQ(panel->Title().Text(), "");
    EXPECT_FALSE(panel->Listening());
    StepSeconds(0.01);
    EXPECT_EQ(panel->Title().Text(), "Editing Clouds [ Media Layer ]");
    EXPECT_EQ(panel->EnabledSwitch().IsOn(), c.switchAfterFill);
    EXPECT_EQ(panel->NameInput().Text(), "Clouds");
    EXPECT_TRUE(panel->Listening());
    // The fill set every control, and nothing went back into the layer.
    EXPECT_FLOAT_EQ(panel->RowWidget<ui::Slider>("level")->Value(), 0.5f);
    EXPECT_EQ(panel->RowWidget<ui::Dropdown>("depth")->SelectedText(), "Middle");
    EXPECT_EQ(panel->RowWidget<ui::RangeSlider>("low")->LowValue(), 0.25f);
    EXPECT_EQ(panel->RowWidget<ui::RangeSlider>("low")->HighValue(), 0.75f);
    EXPECT_EQ(panel->RowWidget<ui::InputField>("path")->Text(), "a/b");
    // The fill sets both level and the low/high range, whose rows carry this hook. A count above 0
    // would mean that a control reported the fill as an edit.
    EXPECT_EQ(layer->opacityCalls, 0);
    EXPECT_EQ(layer->IsLayerEnabled(), c.enabled);
    // The first tap flips the switch, and the layer follows the new position.
    panel->EnabledSwitch().UserToggle();
    EXPECT_EQ(layer->IsLayerEnabled(), !c.enabled);
    // Clears the pane before the next case; the extra frame lets the removal finish.
    scene->Destroy(&panel->Object());
    StepSeconds(0.01);
  }
}

TEST_F(LayerValuesTest, RowsWriteTheirFieldsAndCallTheirHook) {
  auto* layer = MakeLayer("Rows");
  auto* panel = Open(layer);
  RunUntil(Now() + 0.2);
  ASSERT_TRUE(panel->Listening());

  auto* level = panel->RowWidget<ui::Slider>("level");
  EXPECT_EQ(level->Min(), 0);
  EXPECT_EQ(level->Max(), 1);
  // The row writes the field and then its hook runs, once for this edit.
  level->UserSetValue(0.8f);
  EXPECT_FLOAT_EQ(layer->level, 0.8f);
  EXPECT_EQ(layer->opacityCalls, 1);

  auto* count = panel->RowWidget<ui::Slider>("count");  // the first row of "count"
  // The field is an int, so the slider moves in whole steps and 6.4 is stored as 6.
  EXPECT_TRUE(count->WholeNumbers());
  count->UserSetValue(6.4f);
  EXPECT_EQ(layer->count, 6);

  panel->RowWidget<ui::Toggle>("sound")->UserToggle();
  EXPECT_FALSE(layer->sound);

  // The choice is carried by the option text: another order still writes the right member.
  auto* depth = panel->RowWidget<ui::Dropdown>("depth");
  depth->SetOptions({"bottom", "Top", "Middle"});
  // Moves the selection to "Middle" silently, so that picking index 0 is a real change. The option
  // reads "bottom" in lower case and still gives Bottom.
  depth->SetValueWithoutNotify(2);
  depth->UserChoose(0);
  EXPECT_EQ(layer->depth, DepthPosition::Bottom);
  depth->SetOptions({"Sideways", "Top"});
  depth->SetValueWithoutNotify(1);
  depth->UserChoose(0);  // names no member: dropped
  EXPECT_EQ(layer->depth, DepthPosition::Bottom);

  panel->RowWidget<ui::InputField>("path")->UserEdit("c/d");
  EXPECT_EQ(layer->path, "c/d");

  panel->RowWidget<ui::ColorPicker>("tint")->UserSetColor({1, 0, 0, 1});
  EXPECT_EQ(layer->tint, (engine::Color{1, 0, 0, 1}));

  // One edit of the two handles writes both fields but runs the hook once, taking the count from 1
  // to 2.
  auto* range = panel->RowWidget<ui::RangeSlider>("low");
  range->UserSetValues(0.1f, 0.9f);
  EXPECT_FLOAT_EQ(layer->low, 0.1f);
  EXPECT_FLOAT_EQ(layer->high, 0.9f);
  EXPECT_EQ(layer->opacityCalls, 2);
}

TEST_F(LayerValuesTest, NumberRowKeepsTheDeclaredRangeAndIgnoresHalfTypedText) {
  auto* layer = MakeLayer("Numbers");
  auto* panel = Open(layer);
  RunUntil(Now() + 0.2);
  ui::InputField* text = nullptr;
  // RowWidget("count") would return the slider, so the text row is picked out by its label.
  for (auto& w : panel->Controls().Children())
    if (w->Label() == "Count as text") text = dynamic_cast<ui::InputField*>(w.get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text(), "4");
  struct Case {
    const char* typed;
    int count;
  };
  // The cases share one layer, so each starts from the last result: "7" is stored, "-" is no
  // number and leaves 7, "50" is cut to 8, "" leaves 8, and "-3" is raised to 2.
  for (Case c : {Case{"7", 7}, Case{"-", 7}, Case{"50", 8}, Case{"", 8}, Case{"-3", 2}}) {
    SCOPED_TRACE(c.typed);
    text->UserEdit(c.typed);
    EXPECT_EQ(layer->count, c.count);
  }
}

TEST_F(LayerValuesTest, PanelReplacedDuringTheWaitNeverFills) {
  auto* first = MakeLayer("First");
  auto* second = MakeLayer("Second");
  auto* early = Open(first);
  auto title = early->Controls().Children().front();  // outlives the panel
  RunUntil(Now() + 0.1);
  scene->Destroy(&early->Object());
  auto* late = Open(second);
  // The first panel was closed 0.1 s into its wait. This runs to 0.4 s after it opened, past the
  // moment its fill was due and past the second panel's own wait.
  RunUntil(Now() + 0.3);
  EXPECT_EQ(static_cast<ui::Label&>(*title).Text(), "");
  EXPECT_EQ(late->Title().Text(), "Editing Second [ Media Layer ]");
  EXPECT_EQ(pane->ChildCount(), 1u);
  // The destroyed panel must leave the pane's widget tree as well as its object tree, or its
  // controls would still be drawn beside the new ones.
  EXPECT_EQ(WidgetNode::PanelOf(*pane).Children().size(), 1u);
}

TEST_F(LayerValuesTest, PanelOfAnotherKindFillsTheBaseAndAttachesNothing) {
  auto* other = MakeLayer<OtherLayer>("Stranger", /*enabled=*/false);
  auto* panel = Open(other);
  RunUntil(Now() + 0.2);
  EXPECT_EQ(panel->fills, 0);
  EXPECT_EQ(panel->NameInput().Text(), "Stranger");
  EXPECT_FALSE(panel->EnabledSwitch().IsOn());
  EXPECT_FALSE(panel->Listening());
  EXPECT_TRUE(log.Contains(base::LogLevel::Warning, "cannot edit layer 'Stranger'"));
  // The switch shows off, so this tap would turn the layer on if the panel were connected. The
  // layer staying off shows that it is not.
  panel->EnabledSwitch().UserToggle();
  panel->NameInput().UserEdit("Renamed");
  EXPECT_FALSE(other->IsLayerEnabled());
  EXPECT_EQ(other->GetLayerName(), "Stranger");
}

TEST_F(LayerValuesTest, ControlsOfADestroyedLayerDoNothing) {
  auto* layer = MakeLayer("Gone");
  auto* panel = Open(layer);
  RunUntil(Now() + 0.2);
  scene->Destroy(&layer->Object());
  StepSeconds(0.01);
  EXPECT_EQ(panel->Layer(), nullptr);
  // Nothing is checked after these edits: the test passes if they run without touching the
  // destroyed layer. The last frame also runs whatever they may have put off.
  panel->EnabledSwitch().UserToggle();
  panel->NameInput().UserEdit("x");
  panel->RowWidget<ui::Slider>("level")->UserSetValue(0.1f);
  StepSeconds(0.01);
}

TEST_F(LayerValuesTest, EveryKeystrokeRenamesTheLayerAndAsksTheListToRebuild) {
  auto* host = scene->CreateObject("Editor");
  // The panel finds the list through this tag, so the host has to carry it before the name is
  // edited.
  host->SetTag("LayerManagerValues");
  auto* list = host->AddComponent<CountingList>();
  auto* layer = MakeLayer("Old");
  auto* panel = Open(layer);
  RunUntil(Now() + 0.2);
  EXPECT_EQ(list->reloads, 0);  // the fill set the name without asking
  // Four edits give four rebuilds. The empty text counts too and is stored as the name, while the
  // title keeps the name it was filled with.
  for (const char* typed : {"N", "Ne", "New", ""}) panel->NameInput().UserEdit(typed);
  EXPECT_EQ(layer->GetLayerName(), "");
  EXPECT_EQ(list->reloads, 4);
  EXPECT_EQ(panel->Title().Text(), "Editing Old [ Media Layer ]");
}

TEST_F(LayerValuesTest, DropdownWithoutTheLayersValueShowsNoChoice) {
  auto* layer = MakeLayer("Unlisted");
  auto* panel = Open(layer);
  // Emptied during the wait, so the fill looks for "Middle" in a list without it and must select
  // nothing (-1) instead of some other option.
  panel->RowWidget<ui::Dropdown>("depth")->SetOptions({});
  RunUntil(Now() + 0.2);
  EXPECT_EQ(panel->RowWidget<ui::Dropdown>("depth")->Value(), -1);
}

TEST(ParseEnumTest, MatchesMemberNamesIgnoringCase) {
  using layers::TextLinesOrder;
  // Letter case is ignored, but the rest must match the whole member name: a trailing space gives
  // no value, and neither does "Descending", as the member is spelt Decending.
  EXPECT_EQ(LayerValues::ParseEnum<DepthPosition>("top"), DepthPosition::Top);
  EXPECT_EQ(LayerValues::ParseEnum<DepthPosition>("UPPERmiddle"), DepthPosition::UpperMiddle);
  EXPECT_EQ(LayerValues::ParseEnum<TextLinesOrder>("decending"), TextLinesOrder::Decending);
  EXPECT_EQ(LayerValues::ParseEnum<LayerTypes>("Texts"), LayerTypes::Texts);
  EXPECT_EQ(LayerValues::ParseEnum<DepthPosition>("Top "), std::nullopt);
  EXPECT_EQ(LayerValues::ParseEnum<DepthPosition>(""), std::nullopt);
  EXPECT_EQ(LayerValues::ParseEnum<TextLinesOrder>("Descending"), std::nullopt);
}

TEST(PanelTemplateTest, RegisteredTemplateIsTheLayerManagersPanelOfItsType) {
  engine::ManualTime clock;
  engine::Scene templates("Templates", engine::SceneServices{&clock}, /*live=*/false);
  layers::LayerManager manager;
  for (auto type : {LayerTypes::Media, LayerTypes::Audio, LayerTypes::Binaural, LayerTypes::Texts,
                    LayerTypes::Spirals, LayerTypes::Metronome}) {
    auto* root = RegisterPanelTemplate<RowsPanel>(templates, manager, type);
    // The manager must hand out the registered object itself, not a copy, hence the comparison of
    // addresses.
    EXPECT_EQ(manager.GetSettingsPrefab(type).get(), root);
    EXPECT_NE(root->GetComponent<RowsPanel>(), nullptr);
    EXPECT_NE(root->GetComponent<WidgetNode>(), nullptr);
  }
}

}  // namespace
}  // namespace strata::editor
