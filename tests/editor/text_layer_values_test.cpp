// The text layer panel over a real text layer: the input rows and pick mode by input type, the
// fill (which writes nothing), the change table on the manual clock (what shows at once, what
// from the next refresh) and the colour swatches with their pickers.
#include "editor/text_layer_values.h"

#include <gtest/gtest.h>

#include <functional>

#include "editor/folder_input_field.h"
#include "layer_panel_fixture.h"
#include "layers/text_layer.h"

namespace strata::editor {
namespace {

namespace fs = std::filesystem;
using engine::TextLabel;
using layers::DepthPosition;
using layers::LayerTypes;
using layers::TextInputType;
using layers::TextLayer;

// Each test makes its own layer with AddText and then a panel over it with OpenOn. The static
// helpers read the layer's text objects rather than the panel, so a check passes only when an edit
// has reached those objects.
class TextLayerValuesTest : public testing::LayerPanelFixture {
 protected:
  // The fields are set before the first frame and the layer is switched on or off after it,
  // because a component's Start runs in its first frame and has to find these values. The text
  // colour has alpha 0.5 so that a later write of an opaque colour shows up as a difference.
  TextLayer* AddText(TextInputType input, bool enabled = true) {
    auto* layer = scene->CreateObject("Words", container)->AddComponent<TextLayer>();
    layer->SetLayerName("Words");
    layer->_textInputType = input;
    layer->_inputText = "L0\nL1\nL2";
    layer->_lineOrder = layers::TextLinesOrder::Ascending;
    layer->_textColor = {1, 0.5f, 0.25f, 0.5f};
    layer->_outlineColor = {0, 0, 0, 1};
    // Equal bounds leave one possible duration, so a refresh comes after exactly one second on the
    // manual clock. The change table counts its steps on this.
    layer->_minDuration = layer->_maxDuration = 1;
    FirstFrame();
    layer->SetLayerEnabled(enabled);
    return layer;
  }
  // The panel is filled from the layer as it opens, so a test that needs other field values must
  // set them before this call.
  TextLayerValues* OpenOn(TextLayer* layer) { return OpenFilled<TextLayerValues>(layer, LayerTypes::Texts); }
  // Goes by the option's text and turns it into an index, so the cases don't depend on the order
  // of the list.
  static void Choose(ui::Dropdown* list, const char* option) { list->UserChoose(list->IndexOf(option)); }
  // One entry per text object, in the layer's order. The predicates use the entries without a null
  // check, so each text object must carry a TextLabel.
  static std::vector<TextLabel*> Labels(TextLayer& l) {
    std::vector<TextLabel*> out;
    for (auto* o : l.TextObjects()) out.push_back(o->GetComponent<TextLabel>());
    return out;
  }
  template <typename F>
  static bool AllSized(TextLayer& l, F f) {
    auto objects = l.TextObjects();
    // std::all_of is true for an empty range, so without the first test a layer that had lost its
    // texts would pass as correctly sized.
    return !objects.empty() && std::all_of(objects.begin(), objects.end(), [&](engine::GameObject* o) {
      return f(o->GetComponent<engine::RectTransform>()->sizeDelta);
    });
  }
  template <typename F>
  static bool All(TextLayer& l, F f) {
    // The same guard against an empty layer as in AllSized.
    auto labels = Labels(l);
    return !labels.empty() && std::all_of(labels.begin(), labels.end(), f);
  }
};

// The text area and the path row are alternatives: TextArea shows only the first, and the two file
// types show only the second and differ in what may be picked, a folder or a file.
TEST_F(TextLayerValuesTest, InputRowsAndPickModeFollowTheInputType) {
  struct Case {
    TextInputType type;
    bool areaShown, pathShown;
    engine::PickMode pick;
  } cases[] = {
      {TextInputType::TextArea, true, false, engine::PickMode::FilesAndFolders},
      {TextInputType::RandomFileInFolder, false, true, engine::PickMode::Folders},
      {TextInputType::SpecificFile, false, true, engine::PickMode::Files},
      // None leaves the rows as the template has them, and the folder field's own mode.
      {TextInputType::None, true, true, engine::PickMode::Folders},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    auto* panel = OpenOn(AddText(c.type));
    EXPECT_EQ(panel->TextAreaField()->IsVisible(), c.areaShown);
    EXPECT_EQ(panel->PathField()->IsVisible(), c.pathShown);
    EXPECT_EQ(panel->PathSelector()->_pickMode, c.pick);
    // Holds for each type, also while the row is hidden.
    EXPECT_TRUE(panel->TextAreaField()->Multiline());
    // Only the panel goes. The layers of earlier cases stay in the container, which does no harm
    // to the checks since each panel is opened on its own layer.
    scene->Destroy(&panel->Object());
  }
}

// The type only switches the rows: the layer keeps its lines until its next load, which a pick
// in the file browser brings (through the path field, once).
TEST_F(TextLayerValuesTest, SwitchingTheInputTypeChangesTheRowsAndTheLinesOnlyAtTheNextLoad) {
  const fs::path folder = temp.path() / "texts";
  fs::create_directories(folder);
  // The file has to exist before the pick below, because the pick loads it at once, with no frame
  // step in between.
  std::ofstream(folder / "a.txt") << "from the folder\n";
  auto* layer = AddText(TextInputType::TextArea);
  auto* panel = OpenOn(layer);
  // A copy, so the check after the switch compares with the old lines and not with the same list.
  const auto lines = layer->LinesList();
  Choose(panel->RowWidget<ui::Dropdown>("_textInputType"), "RandomFileInFolder");
  EXPECT_EQ(layer->_textInputType, TextInputType::RandomFileInFolder);
  EXPECT_FALSE(panel->TextAreaField()->IsVisible());
  EXPECT_TRUE(panel->PathField()->IsVisible());
  EXPECT_EQ(panel->PathSelector()->_pickMode, engine::PickMode::Folders);
  EXPECT_EQ(layer->LinesList(), lines);

  // Cleared so that the count below covers only the pick: the lines must be replaced without the
  // layer being enabled a second time.
  log.Clear();
  panel->PathSelector()->OnChangeValue({folder.string()});
  EXPECT_EQ(layer->_path, folder.string());
  // The newline at the end of the file adds no empty second line.
  EXPECT_EQ(layer->LinesList(), (std::vector<std::string>{"from the folder"}));
  EXPECT_EQ(log.Count(base::LogLevel::Info, "Text Layer Enabled"), 0);
  EXPECT_TRUE(All(*layer, [](TextLabel* t) { return t->text == "from the folder"; }));
}

TEST_F(TextLayerValuesTest, FillShowsTheLayerWithinTheRangesAndWritesNothing) {
  auto* layer = AddText(TextInputType::TextArea);
  layer->_concurrentTexts = 4;
  layer->minWidth = 120;
  layer->maxHeight = 300;
  // Taken after the last field edit and just before the panel opens, so a difference can only come
  // from opening and filling the panel.
  const auto before = Snapshot(*layer);
  auto* panel = OpenOn(layer);
  ASSERT_TRUE(panel->Listening());
  EXPECT_EQ(Snapshot(*layer), before);
  EXPECT_EQ(panel->TextAreaField()->Text(), "L0\nL1\nL2");
  EXPECT_EQ(panel->RowWidget<ui::Dropdown>("_textInputType")->SelectedText(), "TextArea");
  auto* count = panel->RowWidget<ui::Slider>("_concurrentTexts");
  EXPECT_EQ(count->Value(), 4);
  EXPECT_TRUE(count->WholeNumbers());
  EXPECT_EQ(count->Max(), TextLayer::kMaxConcurrentTexts);
  // One range slider carries a pair of fields under the name of the lower one: the low end is the
  // minWidth set above, the high end the upper width, which this test leaves alone. The minHeight
  // row shows maxHeight as its high end in the same way.
  auto* width = panel->RowWidget<ui::RangeSlider>("minWidth");
  EXPECT_EQ(width->LowValue(), 120);
  EXPECT_EQ(width->HighValue(), 2000);
  EXPECT_EQ(panel->RowWidget<ui::RangeSlider>("minHeight")->HighValue(), 300);
  EXPECT_EQ(panel->RowWidget<ui::RangeSlider>("_minDuration")->Max(), TextLayer::kMaxDuration);
  // The swatches show the layer's colours.
  EXPECT_EQ(panel->TextColorPicker().Color(), (ui::Rgba{1, 0.5f, 0.25f, 0.5f}));
  EXPECT_EQ(panel->OutlineColorPicker().Color(), (ui::Rgba{0, 0, 0, 1}));
}

// Each row of the change table, with a refresh every second.
TEST_F(TextLayerValuesTest, EachChangeActsAtOnceOrFromTheNextRefresh) {
  struct Case {
    const char* control;
    // Makes the edit through the widget, as a user would, and never writes to the layer itself.
    std::function<void(TextLayerValues&)> act;
    // Tells from the layer alone whether the edit has arrived. It must be false before the edit,
    // or the case would prove nothing.
    std::function<bool(TextLayer&)> seen;
    // What seen must return right after act, before any frame has run. After the next refresh it
    // must be true in both kinds of case.
    bool atOnce;
  } cases[] = {
      {"opacity", [](TextLayerValues& p) { p.RowWidget<ui::RangeSlider>("_minOpacity")->UserSetValues(0.02f, 0.03f); },
       [](TextLayer& l) { return All(l, [](TextLabel* t) { return t->color.a >= 0.02f && t->color.a <= 0.03f; }); },
       true},
      {"count", [](TextLayerValues& p) { p.RowWidget<ui::Slider>("_concurrentTexts")->UserSetValue(5); },
       [](TextLayer& l) { return l.TextObjects().size() == 5; }, true},
      {"depth", [](TextLayerValues& p) { Choose(p.RowWidget<ui::Dropdown>("_depthPos"), "Bottom"); },
       [this](TextLayer& l) { return l.TextContainer()->Parent() == settings->GetDepthLayer(DepthPosition::Bottom); },
       true},
      {"presentation", [](TextLayerValues& p) { Choose(p.RowWidget<ui::Dropdown>("_textPresentationType"), "Center"); },
       [](TextLayer& l) {
         // An empty layer would pass this loop; the check on TextObjects() before the edit makes
         // sure that the case starts with texts.
         for (auto* o : l.TextObjects())
           if (o->GetComponent<engine::RectTransform>()->anchoredPosition != engine::Vec2{0, 0}) return false;
         return true;
       },
       true},
      {"text area", [](TextLayerValues& p) { p.TextAreaField()->UserEdit("only this"); },
       [](TextLayer& l) { return All(l, [](TextLabel* t) { return t->text == "only this"; }); }, true},
      {"text colour",
       [](TextLayerValues& p) {
         // Opening already writes the shown colour to the layer, so the value that counts is the
         // one set on the next line.
         p.TextColorPicker().UserOpen();
         p.TextColorPicker().UserSetColor({0, 1, 0, 0.3f});
       },
       [](TextLayer& l) {
         // The alpha of 0.3 chosen in the picker is stored as 1. The labels are compared by red,
         // green and blue only, since their alpha follows the opacity range, as the first case
         // shows.
         return l._textColor == engine::Color{0, 1, 0, 1} &&
                All(l, [](TextLabel* t) { return t->color.r == 0 && t->color.g == 1 && t->color.b == 0; });
       },
       true},
      {"outline colour",
       [](TextLayerValues& p) {
         // The outline starts black, so a red channel of 1 can only come from this edit.
         p.OutlineColorPicker().UserOpen();
         p.OutlineColorPicker().UserSetColor({1, 1, 1, 1});
       },
       [](TextLayer& l) { return All(l, [](TextLabel* t) { return t->outlineColor.r == 1; }); }, true},
      {"duration", [](TextLayerValues& p) { p.RowWidget<ui::RangeSlider>("_minDuration")->UserSetValues(3, 3); },
       [](TextLayer& l) { return l._timeNextCycle == 3; }, false},
      {"width", [](TextLayerValues& p) { p.RowWidget<ui::RangeSlider>("minWidth")->UserSetValues(90, 90); },
       [](TextLayer& l) { return AllSized(l, [](engine::Vec2 size) { return size.x == 90; }); },
       false},
      {"height", [](TextLayerValues& p) { p.RowWidget<ui::RangeSlider>("minHeight")->UserSetValues(33, 33); },
       [](TextLayer& l) { return AllSized(l, [](engine::Vec2 size) { return size.y == 33; }); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    auto* layer = AddText(TextInputType::TextArea);
    auto* panel = OpenOn(layer);
    ASSERT_FALSE(layer->TextObjects().empty());
    ASSERT_FALSE(c.seen(*layer)) << "already so before the change";
    c.act(*panel);
    EXPECT_EQ(c.seen(*layer), c.atOnce) << "right after the change";
    // Twelve steps of 0.1 s make 1.2 s, which passes the refresh at one second but not a second
    // one. In the duration case the running cycle keeps its old length, and the 3 appears only
    // when the next cycle begins.
    for (int i = 0; i < 12; ++i) StepSeconds(0.1);  // past the next refresh
    EXPECT_TRUE(c.seen(*layer)) << "from the next refresh on";
    scene->Destroy(&layer->Object());
    scene->Destroy(&panel->Object());
    // Destroy waits for the end of a frame, so this step clears away the layer and panel before
    // the next case adds its own.
    StepSeconds(0.01);
  }
}

// Opening alone is enough, with no colour chosen: the alpha goes from 0.5 to 1 while the other
// channels stay as shown.
TEST_F(TextLayerValuesTest, OpeningAPickerWritesTheShownColourAtOnceOpaque) {
  auto* layer = AddText(TextInputType::TextArea);
  auto* panel = OpenOn(layer);
  panel->TextColorPicker().UserOpen();
  EXPECT_EQ(layer->_textColor, (engine::Color{1, 0.5f, 0.25f, 1}));
  for (auto* label : Labels(*layer)) EXPECT_EQ(label->color.r, 1);
  // Count 0 removes every text object; the panel keeps working on the empty layer.
  panel->RowWidget<ui::Slider>("_concurrentTexts")->UserSetValue(0);
  // Checked without a frame step, as a change of the count acts at once.
  EXPECT_TRUE(layer->TextObjects().empty());
  panel->TextColorPicker().UserSetColor({0.2f, 0.2f, 0.2f, 1});
  EXPECT_EQ(layer->_textColor, (engine::Color{0.2f, 0.2f, 0.2f, 1}));
}

}  // namespace
}  // namespace strata::editor
