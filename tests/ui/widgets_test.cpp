// The widget model without ImGui: who is notified by code and by user changes, the range
// slider's order invariant, number and option-text parsing.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ui/widgets.h"

namespace strata::ui {
namespace {

// Holds seven widgets, each with a listener that writes to the shared log. GoogleTest builds a new
// fixture for every test, so state carries over between the rows of one test but not between
// tests.
class NotificationTable : public ::testing::Test {
 protected:
  std::shared_ptr<Toggle> toggle = std::make_shared<Toggle>("On");
  std::shared_ptr<Slider> slider = std::make_shared<Slider>("S", 0, 10);
  std::shared_ptr<RangeSlider> range = std::make_shared<RangeSlider>("R", 0, 10);
  std::shared_ptr<InputField> input = std::make_shared<InputField>("I");
  std::shared_ptr<Dropdown> dropdown = std::make_shared<Dropdown>("D");
  std::shared_ptr<ColorPicker> picker = std::make_shared<ColorPicker>("C");
  std::shared_ptr<Button> button = std::make_shared<Button>("B");
  std::vector<std::string> seen;  // what each listener call saw: its argument | the widget's value

  // The options go in before the dropdown's listener is attached, so this first fill cannot reach
  // the log. Each listener records its argument and then reads the widget's getter, which exposes
  // a widget that notifies before it stores: such a toggle would log "on|off".
  void SetUp() override {
    dropdown->SetOptions({"A", "B", "C"});
    toggle->OnValueChanged.Subscribe([this](bool v) { seen.push_back(Str(v) + "|" + Str(toggle->IsOn())); });
    slider->OnValueChanged.Subscribe(
        [this](float v) { seen.push_back(FormatFloat(v) + "|" + FormatFloat(slider->Value())); });
    range->OnValueChanged.Subscribe([this](float lo, float hi) {
      seen.push_back(FormatFloat(lo) + "," + FormatFloat(hi) + "|" + FormatFloat(range->LowValue()) + "," +
                     FormatFloat(range->HighValue()));
    });
    input->OnValueChanged.Subscribe([this](const std::string& t) { seen.push_back(t + "|" + input->Text()); });
    dropdown->OnValueChanged.Subscribe(
        [this](int i) { seen.push_back(std::to_string(i) + "|" + std::to_string(dropdown->Value())); });
    picker->OnValueChanged.Subscribe(
        [this](const Rgba& c) { seen.push_back(FormatFloat(c.r) + "|" + FormatFloat(picker->Color().r)); });
    button->OnClick.Subscribe([this] { seen.push_back("click|"); });
  }
  static std::string Str(bool b) { return b ? "on" : "off"; }
};

// The rows run in order on the same widgets, so each starts from what earlier rows left and cannot
// be moved freely. The dropdown goes to 2, then silently to 1, so choosing 1 is silent while
// choosing 0 notifies; this also shows that the silent setter did store its value.
TEST_F(NotificationTable, CodeAndUserChangesNotifyAsTheConventionsSay) {
  struct Row {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> expected;  // listener calls, "argument|value seen inside"
  };
  // An empty expected list means the change must reach no listener. The slider's path is 4, 4
  // again, 6 silently, then a drag to 15 that is clamped to the maximum 10 before the listener
  // runs.
  const std::vector<Row> rows = {
      {"toggle by code is silent", [&] { toggle->SetIsOn(false); }, {}},
      {"toggle tap flips first, then notifies", [&] { toggle->UserToggle(); }, {"on|on"}},
      {"second tap", [&] { toggle->UserToggle(); }, {"off|off"}},
      {"slider by code notifies on change", [&] { slider->SetValue(4); }, {"4|4"}},
      {"slider same value is silent", [&] { slider->SetValue(4); }, {}},
      {"slider without notify", [&] { slider->SetValueWithoutNotify(6); }, {}},
      {"slider drag, clamped first", [&] { slider->UserSetValue(15); }, {"10|10"}},
      {"range low by code", [&] { range->SetLowValue(2); }, {"2,10|2,10"}},
      {"range without notify", [&] { range->SetHighValueWithoutNotify(8); }, {}},
      {"range drag of both handles is one change", [&] { range->UserSetValues(3, 7); }, {"3,7|3,7"}},
      {"input by code notifies", [&] { input->SetText("abc"); }, {"abc|abc"}},
      {"input same text is silent", [&] { input->SetText("abc"); }, {}},
      {"input without notify", [&] { input->SetTextWithoutNotify("x"); }, {}},
      {"input keystroke", [&] { input->UserEdit("xy"); }, {"xy|xy"}},
      {"dropdown by code", [&] { dropdown->SetValue(2); }, {"2|2"}},
      {"dropdown without notify", [&] { dropdown->SetValueWithoutNotify(1); }, {}},
      {"dropdown choosing the selected option is silent", [&] { dropdown->UserChoose(1); }, {}},
      {"dropdown user choice", [&] { dropdown->UserChoose(0); }, {"0|0"}},
      {"dropdown refill is silent", [&] { dropdown->SetOptions({"X", "Y"}); }, {}},
      {"colour by code", [&] { picker->SetColor({0.5f, 0, 0, 1}); }, {"0.5|0.5"}},
      {"colour without notify", [&] { picker->SetColorWithoutNotify({0.25f, 0, 0, 1}); }, {}},
      {"colour user change, clamped", [&] { picker->UserSetColor({2, 0, 0, 1}); }, {"1|1"}},
      {"button tap", [&] { button->UserClick(); }, {"click|"}},
  };
  for (const auto& row : rows) {
    // The log is cleared per row, so a stray call is blamed on the row that caused it.
    seen.clear();
    row.change();
    EXPECT_EQ(seen, row.expected) << row.name;
  }
  EXPECT_FALSE(toggle->IsOn());
  EXPECT_EQ(dropdown->Value(), 0);
}

TEST(ToggleTest, StartsOnAndAPanelFillToOffReachesNoListener) {
  Toggle t("Enabled");
  int calls = 0;
  t.OnValueChanged.Subscribe([&](bool) { ++calls; });
  EXPECT_TRUE(t.IsOn());
  t.SetIsOn(false);  // the panel's fill for a switched-off layer
  EXPECT_EQ(calls, 0);
  // Starts false, so it turns true just when the listener runs after the toggle has flipped.
  bool seenInside = false;
  t.OnValueChanged.Subscribe([&](bool) { seenInside = t.IsOn(); });
  t.UserToggle();  // the first tap afterwards switches the layer on
  EXPECT_TRUE(seenInside);
  EXPECT_EQ(calls, 1);
}

TEST(SliderTest, ClampsRoundsAndOrdersItsRange) {
  Slider s("Beats", 8, 2, /*wholeNumbers=*/true);  // reversed on purpose
  EXPECT_EQ(s.Min(), 2);
  EXPECT_EQ(s.Max(), 8);
  // A new slider starts at its low end, taken after the bounds were swapped: 2, not 8.
  EXPECT_EQ(s.Value(), 2);
  s.SetValue(3.6f);
  EXPECT_EQ(s.Value(), 4);
  s.SetWholeNumbers(false);
  s.SetValue(3.9f);
  EXPECT_FLOAT_EQ(s.Value(), 3.9f);
  s.SetRange(0, 1);  // the value follows the range without a notification
  EXPECT_EQ(s.Value(), 1);
  // NaN is neither below nor above a bound, so a plain comparison clamp can let it through. The
  // value was 1, so reading 0 shows that NaN is turned into the minimum and not merely ignored.
  s.SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s.Value(), 0);
}

// The fill of a panel sets the low value before the high one; the slider must end where asked
// from its starting position, whatever the pair, and never show low above high.
TEST(RangeSliderTest, LowFirstFillLandsOnEveryValidPair) {
  const std::array<std::array<float, 2>, 5> pairs = {{{0.2f, 0.3f}, {0.9f, 1.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 1.0f}}};
  for (auto [lo, hi] : pairs) {
    // A new slider per pair matters: its high end starts at 1, so every low in the table fits
    // below it. If the slider were reused, the high of 0.3 from the first pair would hold the next
    // low of 0.9 down to 0.3.
    RangeSlider r("Opacity", 0, 1);
    r.SetLowValue(lo);
    r.SetHighValue(hi);
    EXPECT_FLOAT_EQ(r.LowValue(), lo) << lo << "-" << hi;
    EXPECT_FLOAT_EQ(r.HighValue(), hi) << lo << "-" << hi;
  }
}

TEST(RangeSliderTest, KeepsLowAtOrBelowHigh) {
  RangeSlider r("Volume", 0, 1);
  r.SetLowValue(0.2f);
  r.SetHighValue(0.3f);
  // A second fill in the wrong order: high first, below the current low, is held at low.
  r.SetHighValue(0.1f);
  EXPECT_FLOAT_EQ(r.HighValue(), 0.2f);
  r.SetLowValue(0.9f);  // low is held at high
  EXPECT_FLOAT_EQ(r.LowValue(), 0.2f);
  r.SetLowValue(-5);
  EXPECT_FLOAT_EQ(r.LowValue(), 0.0f);
  r.SetHighValue(5);
  EXPECT_FLOAT_EQ(r.HighValue(), 1.0f);
  // A drag that crosses the handles meets them in order.
  r.UserSetValues(0.8f, 0.4f);
  EXPECT_FLOAT_EQ(r.LowValue(), 0.4f);
  EXPECT_FLOAT_EQ(r.HighValue(), 0.8f);
  // Shrinking the range keeps the order.
  r.SetRange(0.9f, 0.95f);
  // The ends were 0.4 and 0.8, both below the new minimum, so both move up to 0.9 and meet there.
  EXPECT_LE(r.LowValue(), r.HighValue());
  EXPECT_FLOAT_EQ(r.LowValue(), 0.9f);
  EXPECT_FLOAT_EQ(r.HighValue(), 0.9f);
}

TEST(RangeSliderTest, WholeNumbersRound) {
  RangeSlider r("Width", 1, 10, /*wholeNumbers=*/true);
  r.SetLowValue(2.4f);
  r.SetHighValue(7.6f);
  EXPECT_EQ(r.LowValue(), 2);
  EXPECT_EQ(r.HighValue(), 8);
}

TEST(InputFieldTest, ContentTypesFilterUserEditsButNotCode) {
  struct Row {
    ContentType type;
    const char* typed;
    const char* kept;
  };
  // The filter drops the characters that do not fit and keeps the rest. A minus stays just at the
  // front, so 1-2 becomes 12. The first dot stays and a second goes, so -1.5.2 becomes -1.52. A
  // comma is removed, not read as a decimal point, so 4,40 becomes 440.
  const Row rows[] = {
      {ContentType::Any, "Beach 1", "Beach 1"},
      {ContentType::Any, "two\nlines", "twolines"},  // single line field
      {ContentType::Integer, "-12a3", "-123"},
      {ContentType::Integer, "1-2", "12"},
      {ContentType::Decimal, "-1.5.2", "-1.52"},
      {ContentType::Decimal, "4,40", "440"},
      {ContentType::Decimal, "", ""},
  };
  for (const auto& row : rows) {
    InputField f("f", row.type);
    f.UserEdit(row.typed);
    EXPECT_EQ(f.Text(), row.kept) << row.typed;
  }
  InputField f("f", ContentType::Integer);
  f.SetText("not checked");  // code writes what it likes
  EXPECT_EQ(f.Text(), "not checked");
  InputField area("area");
  area.SetMultiline(true);
  area.UserEdit("a\nb");
  EXPECT_EQ(area.Text(), "a\nb");
}

TEST(InputFieldTest, CharacterLimitCutsUserEdits) {
  InputField f("f");
  f.SetCharacterLimit(4);
  f.UserEdit("abcdef");
  EXPECT_EQ(f.Text(), "abcd");
}

TEST(InputFieldTest, EndEditAndSelectCarryTheCurrentText) {
  InputField f("path");
  std::vector<std::string> events;
  f.OnSelect.Subscribe([&](const std::string& t) { events.push_back("select:" + t); });
  f.OnEndEdit.Subscribe([&](const std::string& t) { events.push_back("end:" + t); });
  // A silent write still changes the text that the select event carries. The keystroke edit raises
  // neither event, so two entries are expected in all.
  f.SetTextWithoutNotify("/a");
  f.UserSelect();
  f.UserEdit("/ab");
  f.UserEndEdit();
  EXPECT_EQ(events, (std::vector<std::string>{"select:/a", "end:/ab"}));
}

TEST(NumberTextTest, ParsesCultureIndependentNumbersOnly) {
  EXPECT_EQ(ParseInt("42"), 42);
  EXPECT_EQ(ParseInt(" -7 "), -7);
  EXPECT_EQ(ParseInt("+3"), 3);
  // The whole text must be a number: 12x is refused, not read as 12. 99999999999 does not fit a
  // 32-bit int and gives no value instead of a wrapped one.
  for (const char* bad : {"", "4.5", "12x", "++3", "99999999999", "-"}) EXPECT_FALSE(ParseInt(bad)) << bad;
  EXPECT_FLOAT_EQ(*ParseFloat("440.5"), 440.5f);
  EXPECT_FLOAT_EQ(*ParseFloat("-0.25"), -0.25f);
  EXPECT_FLOAT_EQ(*ParseFloat("1e2"), 100.0f);
  // inf and nan are refused although common C parsers read them, and 1e99 is beyond the largest
  // float, about 3.4e38.
  for (const char* bad : {"", "1,5", "abc", "1.5x", "inf", "nan", "1e99"}) EXPECT_FALSE(ParseFloat(bad)) << bad;
  for (float v : {0.5f, 440.0f, -1.25f, 0.1f}) EXPECT_FLOAT_EQ(*ParseFloat(FormatFloat(v)), v);
  EXPECT_EQ(FormatFloat(440.0f), "440");
}

enum class LinesOrder { Random, Ascending, Decending };
// Name i belongs to the enum member with value i, so both lists must keep the same order when a
// member is added.
constexpr std::array<std::string_view, 3> kLinesOrderNames = {"Random", "Ascending", "Decending"};

TEST(DropdownTest, SelectsByExactTextAndParsesBackIgnoringCase) {
  Dropdown d("Order");
  EXPECT_EQ(d.Value(), -1);  // not filled yet: nothing selected
  EXPECT_EQ(d.IndexOf("Random"), -1);
  d.SetOptions({kLinesOrderNames.begin(), kLinesOrderNames.end()});
  EXPECT_EQ(d.Value(), 0);
  EXPECT_EQ(d.IndexOf("Decending"), 2);
  EXPECT_EQ(d.IndexOf("decending"), -1);  // the fill compares exactly
  d.SetValue(d.IndexOf("Ascending"));
  EXPECT_EQ(d.SelectedText(), "Ascending");
  EXPECT_EQ(ParseEnumName<LinesOrder>(d.SelectedText(), kLinesOrderNames), LinesOrder::Ascending);
  EXPECT_EQ(ParseEnumName<LinesOrder>("DECENDING", kLinesOrderNames), LinesOrder::Decending);
  EXPECT_FALSE(ParseEnumName<LinesOrder>("Descending", kLinesOrderNames));
  EXPECT_FALSE(ParseEnumName<LinesOrder>("", kLinesOrderNames));
  // The choice is carried by the text: another order still reads back the right member.
  d.SetOptions({"Decending", "Random", "Ascending"});
  d.UserChoose(0);
  // Index 2 shows Ascending in this order, while the enum member with value 2 is Decending.
  // Reading the choice back by index would therefore give the wrong member.
  d.UserChoose(2);
  EXPECT_EQ(ParseEnumName<LinesOrder>(d.SelectedText(), kLinesOrderNames), LinesOrder::Ascending);
}

TEST(DropdownTest, OutOfRangeIndexSelectsNothing) {
  Dropdown d("d");
  d.SetOptions({"a", "b"});
  for (int bad : {2, -1, -7, 100}) {
    // A valid selection comes first in each round, so the -1 read afterwards must come from the
    // bad index and is not left over. Index 2 is the first one past the two options.
    d.SetValue(1);
    d.SetValue(bad);
    EXPECT_EQ(d.Value(), -1) << bad;
    EXPECT_EQ(d.SelectedText(), "");
  }
  d.SetOptions({});
  EXPECT_EQ(d.Value(), -1);
}

TEST(PanelTest, OwnsChildrenAndHandlesReadAsGone) {
  auto root = std::make_shared<Panel>("root");
  auto group = root->Make<Panel>("group");
  // The weak pointer does not keep the button alive; after this statement its panel is the owner.
  // That makes expired() at the end a test of ownership.
  std::weak_ptr<Button> handle = group->Make<Button>("ok");
  auto other = root->Make<Panel>("other");
  EXPECT_TRUE(handle.lock()->IsSelfOrDescendantOf(*root));
  // Moving a widget takes it out of its old container.
  other->AddChild(handle.lock());
  EXPECT_TRUE(group->Children().empty());
  EXPECT_EQ(handle.lock()->Parent(), other.get());
  // A container cannot take its own ancestor.
  group->AddChild(root);
  // The request is dropped and both sides stay unchanged. Accepting it would make root and group
  // hold each other through shared pointers, a cycle that never frees itself.
  EXPECT_EQ(root->Parent(), nullptr);
  EXPECT_TRUE(group->Children().empty());
  other->SetVisible(false);
  EXPECT_FALSE(handle.lock()->IsVisibleInHierarchy());
  // The panel has two owners, root and the local variable. Both must let go before the panel, and
  // the button inside it, are destroyed.
  other->RemoveFromParent();
  other.reset();
  EXPECT_TRUE(handle.expired());
}

}  // namespace
}  // namespace strata::ui

namespace strata::ui {
namespace {

TEST(InputFieldTest, HoldsTextsOfAnyLengthUnlessALimitIsSet) {
  InputField f("Lines", ContentType::Any);
  const std::string longText(100000, 'x');
  f.UserEdit(longText);
  EXPECT_EQ(f.Text().size(), 100000u);
  // A new limit also trims the text already held: 100000 characters become 10 with no further
  // edit.
  f.SetCharacterLimit(10);
  EXPECT_EQ(f.Text().size(), 10u);
  f.SetCharacterLimit(0);
  f.SetText(longText);
  EXPECT_EQ(f.Text(), longText);
}

TEST(ColorPickerTest, TheUsersChoiceIsOpaque) {
  ColorPicker picker("Colour", {0.2f, 0.4f, 0.6f, 0.5f});
  std::vector<Rgba> seen;
  picker.OnValueChanged.Subscribe([&](const Rgba& c) { seen.push_back(c); });
  // The user's colour arrives with alpha 0.25 and leaves with 1, while red, green and blue pass
  // unchanged.
  picker.UserSetColor({0.1f, 0.2f, 0.3f, 0.25f});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (Rgba{0.1f, 0.2f, 0.3f, 1}));
  picker.SetColor({0.1f, 0.2f, 0.3f, 0.5f});  // by code a colour keeps its alpha
  EXPECT_EQ(picker.Color().a, 0.5f);
}

TEST(RichTextTest, ColourTagsSplitRunsAndOtherTagsStayAsWritten) {
  struct Row {
    const char* text;
    std::vector<std::pair<std::string, std::string>> runs;  // text, colour as "r,g,b,a" or ""
  };
  auto str = [](const std::optional<Rgba>& c) {
    return c ? FormatFloat(c->r) + "," + FormatFloat(c->g) + "," + FormatFloat(c->b) + "," + FormatFloat(c->a)
             : std::string();
  };
  // Six hex digits give an opaque colour; eight add alpha, where 80 is 128 of 255, or 0.5019608.
  // Colours nest, so z returns to the outer green after the inner tag closes. Bold and italic tags
  // vanish without splitting the run. The size tag, a closing tag with no opener and bad hex stay
  // as text. Empty text gives no runs.
  const Row rows[] = {
      {"30 - 80", {{"30 - 80", ""}}},
      {"a<color=#ff0000>b</color>c", {{"a", ""}, {"b", "1,0,0,1"}, {"c", ""}}},
      {"<color=#00ff0080>x<color=#0000ff>y</color>z</color>", {{"x", "0,1,0,0.5019608"}, {"y", "0,0,1,1"}, {"z", "0,1,0,0.5019608"}}},
      {"<b>bold</b> <i>it</i>", {{"bold it", ""}}},
      {"1 < 2 <size=3> </color> <color=#zz0000>", {{"1 < 2 <size=3> </color> <color=#zz0000>", ""}}},
      {"", {}},
  };
  for (const auto& row : rows) {
    auto runs = ParseRichText(row.text);
    std::vector<std::pair<std::string, std::string>> got;
    for (auto& r : runs) got.push_back({r.text, str(r.color)});
    EXPECT_EQ(got, row.runs) << row.text;
  }
}

TEST(ListViewTest, SelectionStaysInsideItsItemsAndResetsWithNewOnes) {
  ListView list("entries");
  auto items = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a/", "b", "c"});
  list.SetItems(items);
  std::vector<std::string> seen;
  list.OnSelect.Subscribe([&](int i) { seen.push_back("select " + std::to_string(i) + "|" + std::to_string(list.Selected())); });
  list.OnActivate.Subscribe([&](int i) { seen.push_back("activate " + std::to_string(i)); });
  list.UserSelect(2);
  list.UserActivate(0);
  list.UserSelect(3);  // past the end: ignored
  list.SetSelected(7);
  // An index out of range from code clears the selection, and the log below shows that no listener
  // hears of it.
  EXPECT_EQ(list.Selected(), -1);
  // Selects a real item again so that the reset by the new list can be seen.
  list.SetSelected(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"select 2|2", "activate 0"}));
  list.SetItems(std::make_shared<const std::vector<std::string>>());
  EXPECT_EQ(list.Selected(), -1);
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
}  // namespace strata::ui
