// The widget model without ImGui: values, constraints and notifications.
#include "ui/widgets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "engine/math.h"

namespace strata::ui {

// ---- Widget ---------------------------------------------------------------------------------

bool Widget::IsVisibleInHierarchy() const {
  // The walk costs one step per nesting level. A widget without a container is judged by its own
  // flag alone.
  for (const Widget* w = this; w; w = w->parent_)
    if (!w->visible_) return false;
  return true;
}

// The container may hold the last reference, in which case this object is destroyed before
// RemoveChild returns. Touch no member after that call.
void Widget::RemoveFromParent() {
  if (parent_) parent_->RemoveChild(*this);
}

bool Widget::IsSelfOrDescendantOf(const Widget& ancestor) const {
  // Compares addresses, not labels. The walk ends because AddChild refuses to build cycles.
  for (const Widget* w = this; w; w = w->parent_)
    if (w == &ancestor) return true;
  return false;
}

// ---- Toggle ---------------------------------------------------------------------------------

void Toggle::UserToggle() {
  isOn_ = !isOn_;
  // SetIsOn raises nothing, so a listener may put the switch back from here without being called
  // again.
  OnValueChanged.Raise(isOn_);
}

// ---- Slider ---------------------------------------------------------------------------------

Slider::Slider(std::string label, float min, float max, bool wholeNumbers)
    : Widget(std::move(label)), min_(std::min(min, max)), max_(std::max(min, max)), wholeNumbers_(wholeNumbers) {
  value_ = Constrain(min_);
}

float Slider::Constrain(float value) const {
  // std::clamp lets NaN through, and a NaN value equals nothing, so SetValue would then notify on
  // every call.
  if (std::isnan(value)) value = min_;
  if (wholeNumbers_) value = std::round(value);
  // For whole numbers the bounds move inward to integers, since rounding can step outside the
  // range: in 0.4 to 3.6, the value 3.6 rounds to 4 and is brought back to 3.
  return std::clamp(value, wholeNumbers_ ? std::ceil(min_) : min_, wholeNumbers_ ? std::floor(max_) : max_);
}

void Slider::SetRange(float min, float max) {
  min_ = std::min(min, max);
  max_ = std::max(min, max);
  value_ = Constrain(value_);
}

void Slider::SetWholeNumbers(bool wholeNumbers) {
  wholeNumbers_ = wholeNumbers;
  value_ = Constrain(value_);
}

void Slider::SetValue(float value) {
  // Constrain before comparing: with the value at 10 in a 0 to 10 range, asking for 15 yields 10
  // again and raises nothing.
  float v = Constrain(value);
  if (v == value_) return;
  // Stored before raising, so a listener that sets the same value again returns early instead of
  // recursing.
  value_ = v;
  OnValueChanged.Raise(value_);
}

void Slider::SetValueWithoutNotify(float value) { value_ = Constrain(value); }

// ---- RangeSlider ----------------------------------------------------------------------------

RangeSlider::RangeSlider(std::string label, float min, float max, bool wholeNumbers)
    : Widget(std::move(label)), min_(std::min(min, max)), max_(std::max(min, max)), wholeNumbers_(wholeNumbers) {
  low_ = Snap(min_);
  high_ = Snap(max_);
}

float RangeSlider::Snap(float value) const {
  if (std::isnan(value)) value = min_;
  if (!wholeNumbers_) return std::clamp(value, min_, max_);
  return std::clamp(std::round(value), std::ceil(min_), std::floor(max_));
}

void RangeSlider::SetRange(float min, float max) {
  min_ = std::min(min, max);
  max_ = std::max(min, max);
  // The high value settles first because the low value is capped by it. Moving the pair 2, 8 to
  // the range 10 to 20 leaves both at 10.
  high_ = Snap(high_);
  low_ = std::min(Snap(low_), high_);
}

bool RangeSlider::ApplyLow(float value) {
  // The low handle stops at the high one instead of pushing it. To move the pair 2, 3 up to 5, 9,
  // set the high value first; low first would stop at 3 and end as 3, 9.
  float v = std::min(Snap(value), high_);
  if (v == low_) return false;
  low_ = v;
  return true;
}

bool RangeSlider::ApplyHigh(float value) {
  float v = std::max(Snap(value), low_);
  if (v == high_) return false;
  high_ = v;
  return true;
}

void RangeSlider::SetLowValue(float value) {
  if (ApplyLow(value)) OnValueChanged.Raise(low_, high_);
}
void RangeSlider::SetHighValue(float value) {
  if (ApplyHigh(value)) OnValueChanged.Raise(low_, high_);
}
// The changed flag that ApplyLow returns is dropped on purpose; it only decides whether to raise.
void RangeSlider::SetLowValueWithoutNotify(float value) { ApplyLow(value); }
void RangeSlider::SetHighValueWithoutNotify(float value) { ApplyHigh(value); }

void RangeSlider::UserSetValues(float low, float high) {
  // Both ends are snapped against the range but not against the old pair, so 2, 3 can jump
  // straight to 5, 9. A reversed 9, 4 becomes 4, 9.
  float a = Snap(std::min(low, high)), b = Snap(std::max(low, high));
  if (a == low_ && b == high_) return;
  low_ = a;
  high_ = b;
  OnValueChanged.Raise(low_, high_);
}

// ---- Number text ----------------------------------------------------------------------------

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<int> ParseInt(std::string_view text) {
  text = Trim(text);
  // std::from_chars accepts a leading minus but no plus, so one plus is removed here: "+5" reads
  // as 5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that does not fit, so the end must be reached too: "12a"
  // stops at the a and is refused. Overflow arrives through ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<float> ParseFloat(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') return std::nullopt;
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // from_chars also reads "inf" and "nan" as numbers; isfinite turns them away. An exponent such
  // as "1e3" is accepted.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string FormatFloat(float value) {
  char buf[64];
  // Without a precision argument, to_chars writes the shortest text that reads back exactly,
  // whatever the locale.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// ---- InputField -----------------------------------------------------------------------------

InputField::InputField(std::string label, ContentType type) : Widget(std::move(label)), type_(type) {}

void InputField::SetCharacterLimit(size_t limit) {
  characterLimit_ = limit;
  // The limit counts bytes. The size test keeps resize from padding a shorter text with null
  // characters. The cut raises nothing.
  if (characterLimit_ > 0 && text_.size() > characterLimit_) text_.resize(characterLimit_);
}

void InputField::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  // Set before raising, so the mark is already there whatever the listeners do.
  setByCode_ = true;
  OnValueChanged.Raise(text_);
}

void InputField::SetTextWithoutNotify(std::string text) {
  // Must compare before the move below empties the argument. An equal text leaves an earlier mark
  // as it was.
  if (text != text_) setByCode_ = true;
  text_ = std::move(text);
}

bool InputField::AcceptsChar(char c, size_t pos, std::string_view current) const {
  switch (type_) {
    case ContentType::Any:
      // The unsigned cast lets bytes from 0x80 up, as in UTF-8 text, pass the control character
      // test; as signed chars they would be negative and refused.
      return c == '\n' ? multiline_ : (static_cast<unsigned char>(c) >= 0x20 || c == '\t');
    case ContentType::Integer:
      return std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && pos == 0 && current.find('-') == std::string_view::npos);
    case ContentType::Decimal:
      if (std::isdigit(static_cast<unsigned char>(c))) return true;
      if (c == '-') return pos == 0 && current.find('-') == std::string_view::npos;
      if (c == '.') return current.find('.') == std::string_view::npos;
      return false;
  }
  return false;
}

std::string InputField::Filter(std::string_view text) const {
  std::string out;
  for (char c : text) {
    if (characterLimit_ > 0 && out.size() >= characterLimit_) break;
    // Position and context come from the output so far, not the input. For an integer field "a-5"
    // gives "-5": the a is dropped, so the minus still stands at position 0.
    if (AcceptsChar(c, out.size(), out)) out.push_back(c);
  }
  return out;
}

void InputField::UserEdit(std::string_view text) {
  std::string filtered = Filter(text);
  // Typing a refused character changes nothing: "12a" over "12" in an integer field filters back
  // to "12" and raises nothing.
  if (filtered == text_) return;
  text_ = std::move(filtered);
  OnValueChanged.Raise(text_);
}

// ---- Enumeration names ----------------------------------------------------------------------

std::optional<size_t> MatchNameIgnoreCase(std::string_view text, std::span<const std::string_view> names) {
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  for (size_t i = 0; i < names.size(); ++i) {
    const auto& n = names[i];
    // The size test must come first, because std::equal reads as many characters of the text as
    // the name has.
    if (n.size() == text.size() &&
        std::equal(n.begin(), n.end(), text.begin(), [&](char a, char b) { return lower(a) == lower(b); }))
      return i;
  }
  return std::nullopt;
}

// ---- Dropdown -------------------------------------------------------------------------------

int Dropdown::Normalize(int index) const {
  // Every index set by code or by the user passes through here, so value_ is either -1 or a valid
  // position. SelectedText relies on that.
  return index >= 0 && index < static_cast<int>(options_.size()) ? index : -1;
}

void Dropdown::SetOptions(std::vector<std::string> options) {
  options_ = std::move(options);
  value_ = options_.empty() ? -1 : 0;
}

void Dropdown::SetValue(int index) {
  int v = Normalize(index);
  if (v == value_) return;
  value_ = v;
  OnValueChanged.Raise(value_);
}

void Dropdown::SetValueWithoutNotify(int index) { value_ = Normalize(index); }

int Dropdown::IndexOf(std::string_view text) const {
  // With duplicate texts the first position wins, so a later duplicate can be reached only by
  // index.
  for (size_t i = 0; i < options_.size(); ++i)
    if (options_[i] == text) return static_cast<int>(i);
  return -1;
}

std::string Dropdown::SelectedText() const { return value_ >= 0 ? options_[static_cast<size_t>(value_)] : std::string(); }

// ---- Colours --------------------------------------------------------------------------------

Rgba ColorPicker::Clamp(Rgba c) {
  // NaN is tested first because std::clamp would return it, and a colour holding NaN never equals
  // itself, so SetColor would always notify.
  auto one = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  return {one(c.r), one(c.g), one(c.b), one(c.a)};
}

void ColorPicker::SetColor(Rgba color) {
  Rgba c = Clamp(color);
  if (c == color_) return;
  color_ = c;
  OnValueChanged.Raise(color_);
}

// ---- ListView -------------------------------------------------------------------------------

void ListView::SetItems(Items items) {
  items_ = std::move(items);
  // The old index would point at an unrelated text in the new list.
  selected_ = -1;
  scrollToTop_ = true;
}

void ListView::SetSelected(int index) {
  selected_ = index >= 0 && static_cast<size_t>(index) < Count() ? index : -1;
  // An index outside the list clears the selection and also cancels a pending scroll to it.
  scrollToSelected_ = selected_ >= 0;
}

void ListView::UserSelect(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Count()) return;
  selected_ = index;
  // Raised even when the row was already selected, unlike the value setters.
  OnSelect.Raise(index);
}

void ListView::UserActivate(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Count()) return;
  // Selects the row itself, so activation does not depend on an earlier UserSelect. A bad index
  // leaves the selection alone.
  selected_ = index;
  OnActivate.Raise(index);
}

// ---- Rich text ------------------------------------------------------------------------------

std::vector<RichRun> ParseRichText(std::string_view text) {
  std::vector<RichRun> runs;
  std::vector<Rgba> colors;  // nested colour tags: the innermost wins
  std::string current;
  auto flush = [&] {
    if (current.empty()) return;
    // A run takes the colour in force now, so flush must run before the colour stack changes.
    // "a<color=#ff0000>b</color>c" gives three runs, with only b coloured.
    runs.push_back({std::move(current), colors.empty() ? std::nullopt : std::optional<Rgba>(colors.back())});
    current.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i);
      if (close != std::string_view::npos) {
        std::string_view tag = text.substr(i + 1, close - i - 1);
        // Dropped without a flush, so the text around these tags stays in one run: "a<b>b</b>"
        // gives "ab".
        if (tag == "b" || tag == "/b" || tag == "i" || tag == "/i") {
          i = close + 1;
          continue;
        }
        // With no colour open, the closing tag falls through and is shown as text.
        if (tag == "/color" && !colors.empty()) {
          flush();
          colors.pop_back();
          i = close + 1;
          continue;
        }
        // FromHex takes the '#' itself, and only one: "color=##..." stays text.
        engine::Color c;
        if (tag.rfind("color=#", 0) == 0 && engine::Color::FromHex(std::string(tag.substr(6)), c)) {
          flush();
          colors.push_back(Rgba{c.r, c.g, c.b, c.a});
          i = close + 1;
          continue;
        }
      }
    }
    // Only this one character is copied, not the whole unknown tag, so a real tag behind a stray
    // "<" is still found: in "1 < 2 <b>x", the b tag is dropped.
    current.push_back(text[i]);
    ++i;
  }
  // Emits the tail; a colour left open applies up to the end of the text.
  flush();
  return runs;
}

// ---- Panel ----------------------------------------------------------------------------------

Panel::~Panel() {
  // A child may outlive the panel through another shared_ptr, and its raw parent pointer would
  // then dangle.
  for (auto& child : children_) child->parent_ = nullptr;
}

void Panel::AddChild(std::shared_ptr<Widget> child) {
  if (!child || child.get() == this || IsSelfOrDescendantOf(*child)) return;  // no cycles
  auto keep = child;  // survives removal from its old container
  // Keeps a widget in one container at most. Adding a child this panel already has moves it to the
  // end.
  keep->RemoveFromParent();
  keep->parent_ = this;
  children_.push_back(std::move(keep));
}

bool Panel::RemoveChild(const Widget& child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
  if (it == children_.end()) return false;
  auto keep = std::move(*it);  // destroyed after the vector is consistent again
  children_.erase(it);
  keep->parent_ = nullptr;
  return true;
}

void Panel::ClearChildren() {
  // The children are released when the local goes out of scope, after the list is empty and their
  // parent pointers are cleared.
  auto old = std::move(children_);
  children_.clear();
  for (auto& c : old) c->parent_ = nullptr;
}

}  // namespace strata::ui
