// The retained widget model the editor builds its panels from: each widget holds its value and
// its listeners, and ImGui only draws it (widget_tree.h). Main thread only.
//
// Notification rules, the same for every widget:
// - User*() stands for a user action (tap, drag, type, choose): the widget sets its value first,
//   then notifies, so listeners read the new value.
// - Set*() by code notifies the value listeners when the value actually changes, as panel fills
//   expect (a fill may notify a control's own listeners; the panel attaches its own afterwards).
// - Set*WithoutNotify() by code never notifies.
// - Toggle is the exception: SetIsOn() by code never notifies; only a tap does.
// Ownership: widgets live in shared_ptrs held by their parent container; keep a weak_ptr as a
// handle across frames, it reads as expired once the widget is gone.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event.h"

namespace strata::ui {

// Screen rectangle in ImGui display units (window pixels, origin top-left).
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool Contains(float px, float py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  bool Empty() const { return width <= 0 || height <= 0; }
};

class Panel;
class WidgetTree;
struct DrawContext;

class Widget : public std::enable_shared_from_this<Widget> {
 public:
  explicit Widget(std::string label) : label_(std::move(label)) {}
  virtual ~Widget() = default;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  // The text drawn beside the control, also its identity among its siblings for ImGui.
  const std::string& Label() const { return label_; }
  void SetLabel(std::string label) { label_ = std::move(label); }

  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  // Visible itself and every container above it visible.
  bool IsVisibleInHierarchy() const;

  Panel* Parent() const { return parent_; }
  // Detaches this widget from its container; the container's reference goes, so a handle reads
  // as gone unless someone else still holds the widget.
  void RemoveFromParent();
  // True for this widget itself and for everything below it.
  bool IsSelfOrDescendantOf(const Widget& ancestor) const;

  // Layout hints for the drawer: width in pixels (0 = ImGui's default) and whether the widget
  // sits on the same line as the one before it.
  float Width() const { return width_; }
  void SetWidth(float pixels) { width_ = pixels; }
  bool SameLine() const { return sameLine_; }
  void SetSameLine(bool sameLine) { sameLine_ = sameLine; }

  // Where the widget was drawn in the last frame; empty when it was not drawn.
  const Rect& LastRect() const { return lastRect_; }
  bool IsHovered() const { return hovered_; }

  // Pointer enter/leave, raised after drawing like every user action.
  engine::Event<> OnPointerEnter;
  engine::Event<> OnPointerExit;

  // Called by the tree while an ImGui frame is open; posts user actions, never applies them.
  virtual void Draw(DrawContext& ctx) = 0;

 protected:
  friend class Panel;
  friend class WidgetTree;
  friend struct DrawContext;
  // Records the last drawn item's rectangle and hover state (ImGui side).
  void RecordItem(DrawContext& ctx);

  std::string label_;
  bool visible_ = true;
  Panel* parent_ = nullptr;  // owner; cleared when detached
  float width_ = 0;
  bool sameLine_ = false;
  Rect lastRect_;
  bool hovered_ = false;
  bool drawn_ = false;  // drawn in the frame being drawn
};

class Button : public Widget {
 public:
  using Widget::Widget;
  engine::Event<> OnClick;
  void UserClick() { OnClick.Raise(); }
  void Draw(DrawContext& ctx) override;
};

// On/off switch. A panel's switches start ON.
class Toggle : public Widget {
 public:
  explicit Toggle(std::string label, bool isOn = true) : Widget(std::move(label)), isOn_(isOn) {}
  bool IsOn() const { return isOn_; }
  // By code: moves the switch and notifies nobody.
  void SetIsOn(bool isOn) { isOn_ = isOn; }
  // A tap: flips first, then notifies with the new position.
  void UserToggle();
  engine::Event<bool> OnValueChanged;
  void Draw(DrawContext& ctx) override;

 private:
  bool isOn_;
};

class Slider : public Widget {
 public:
  Slider(std::string label, float min, float max, bool wholeNumbers = false);
  float Min() const { return min_; }
  float Max() const { return max_; }
  bool WholeNumbers() const { return wholeNumbers_; }
  // A reversed range is put in order; the value is brought inside without notifying.
  void SetRange(float min, float max);
  void SetWholeNumbers(bool wholeNumbers);
  float Value() const { return value_; }
  // Clamped to the range (rounded when whole numbers); notifies when the value changed.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  void UserSetValue(float value) { SetValue(value); }
  engine::Event<float> OnValueChanged;
  void Draw(DrawContext& ctx) override;

 private:
  float Constrain(float value) const;
  float min_, max_;
  bool wholeNumbers_;
  float value_;
};

// Two handles over one range. The low value stays within [min, high] and the high value within
// [low, max]; a new slider stands at low = min, high = max, so a fill that sets the low value
// first and the high value second always lands where asked (for low <= high inside the range).
class RangeSlider : public Widget {
 public:
  RangeSlider(std::string label, float min, float max, bool wholeNumbers = false);
  float Min() const { return min_; }
  float Max() const { return max_; }
  bool WholeNumbers() const { return wholeNumbers_; }
  // A reversed range is put in order; both values are brought inside without notifying.
  void SetRange(float min, float max);
  float LowValue() const { return low_; }
  float HighValue() const { return high_; }
  // Each notifies (low, high) when its value changed.
  void SetLowValue(float value);
  void SetHighValue(float value);
  void SetLowValueWithoutNotify(float value);
  void SetHighValueWithoutNotify(float value);
  // A drag of either handle, or both at once: applied as one change, one notification. The pair
  // is put in order first, so a handle dragged past the other one meets it.
  void UserSetValues(float low, float high);
  engine::Event<float, float> OnValueChanged;
  void Draw(DrawContext& ctx) override;

 private:
  float Snap(float value) const;
  bool ApplyLow(float value);
  bool ApplyHigh(float value);
  float min_, max_;
  bool wholeNumbers_;
  float low_, high_;
  int dragHandle_ = 0;  // while the user drags: 1 the low handle, 2 the high one
};

enum class ContentType { Any, Integer, Decimal };

// Culture-independent number parsing for text fields ("1.5", never "1,5"); the whole text must
// be the number (surrounding blanks allowed). nullopt for anything else, out-of-range included.
std::optional<int> ParseInt(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);
// Shortest text that reads back as the same float ("0.5", "440", "-1.25").
std::string FormatFloat(float value);

// A text input of any length (0 as the character limit means none). Setting the text by code
// while the user is editing it shows the new text: the edit in progress is dropped.
class InputField : public Widget {
 public:
  explicit InputField(std::string label, ContentType type = ContentType::Any);
  const std::string& Text() const { return text_; }
  ContentType Type() const { return type_; }
  size_t CharacterLimit() const { return characterLimit_; }
  // 0 removes the limit; a text longer than a new limit is cut.
  void SetCharacterLimit(size_t limit);
  bool Multiline() const { return multiline_; }
  void SetMultiline(bool multiline) { multiline_ = multiline; }
  // By code: the text is taken as given (no filter); notifies OnValueChanged when it changed.
  void SetText(std::string text);
  void SetTextWithoutNotify(std::string text);
  // An edit by the user: characters the content type refuses are dropped and the text is cut to
  // the limit; notifies OnValueChanged when the result differs.
  void UserEdit(std::string_view text);
  // The user left the field (Enter, click elsewhere): OnEndEdit with the current text.
  void UserEndEdit() { OnEndEdit.Raise(text_); }
  // The user selected the field (tap or click into it): OnSelect with the current text.
  void UserSelect() { OnSelect.Raise(text_); }
  // The user pressed Enter in a single-line field: OnSubmit with the current text (before
  // OnEndEdit, which follows as the field lets go of the keyboard).
  void UserSubmit() { OnSubmit.Raise(text_); }
  // Whether the content type accepts `c` at position `pos` of `current` (ImGui's filter too).
  bool AcceptsChar(char c, size_t pos, std::string_view current) const;
  // Keyboard focus as of the last frame drawn.
  bool HasFocus() const { return focused_; }

  engine::Event<const std::string&> OnValueChanged;
  engine::Event<const std::string&> OnEndEdit;
  engine::Event<const std::string&> OnSelect;
  engine::Event<const std::string&> OnSubmit;
  void Draw(DrawContext& ctx) override;

 private:
  friend class WidgetTree;
  std::string Filter(std::string_view text) const;
  std::string text_;
  ContentType type_;
  size_t characterLimit_ = 0;
  bool multiline_ = false;
  bool focused_ = false;
  bool setByCode_ = false;  // the text changed by code since the last draw
};

// Index of the name equal to `text` ignoring ASCII letter case; nullopt when none is. The way
// panels read an enumeration back from an option text.
std::optional<size_t> MatchNameIgnoreCase(std::string_view text, std::span<const std::string_view> names);
template <typename Enum>
std::optional<Enum> ParseEnumName(std::string_view text, std::span<const std::string_view> names) {
  auto index = MatchNameIgnoreCase(text, names);
  if (!index) return std::nullopt;
  return static_cast<Enum>(*index);
}

// A drop-down list of texts. The value is the selected index; -1 selects nothing (shown empty).
class Dropdown : public Widget {
 public:
  using Widget::Widget;
  const std::vector<std::string>& Options() const { return options_; }
  // Replaces every option; the value becomes 0 (-1 when the list is empty) without notifying.
  void SetOptions(std::vector<std::string> options);
  int Value() const { return value_; }
  // An index outside the options becomes -1. SetValue notifies when the value changed.
  void SetValue(int index);
  void SetValueWithoutNotify(int index);
  // The user picked an option; choosing the one already selected notifies nobody.
  void UserChoose(int index) { SetValue(index); }
  // Position of the first option equal to `text`, compared exactly; -1 when none is.
  int IndexOf(std::string_view text) const;
  // The selected option's text; empty when nothing is selected.
  std::string SelectedText() const;
  engine::Event<int> OnValueChanged;
  void Draw(DrawContext& ctx) override;

 private:
  int Normalize(int index) const;
  std::vector<std::string> options_;
  int value_ = -1;
};

// Straight RGBA, each channel 0 to 1.
struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Rgba&) const = default;
};

class ColorPicker : public Widget {
 public:
  explicit ColorPicker(std::string label, Rgba color = {}) : Widget(std::move(label)), color_(Clamp(color)) {}
  const Rgba& Color() const { return color_; }
  void SetColor(Rgba color);
  void SetColorWithoutNotify(Rgba color) { color_ = Clamp(color); }
  // The user's choice in the HSV picker is always opaque.
  void UserSetColor(Rgba color) {
    color.a = 1;
    SetColor(color);
  }
  engine::Event<const Rgba&> OnValueChanged;
  // A tap on the swatch, which opens the picker at the colour shown (raised after drawing).
  void UserOpen() { OnOpen.Raise(); }
  engine::Event<> OnOpen;
  // Drawn as a swatch; a click opens a hue-wheel picker with HSV fields beside it.
  void Draw(DrawContext& ctx) override;
  static Rgba Clamp(Rgba color);

 private:
  Rgba color_;
};

// A coloured square that shows a colour and can be clicked (to open a picker, say).
class ColorSwatch : public Widget {
 public:
  explicit ColorSwatch(std::string label, Rgba color = {}) : Widget(std::move(label)), color_(color) {}
  const Rgba& Color() const { return color_; }
  void SetColor(Rgba color) { color_ = ColorPicker::Clamp(color); }
  float Size() const { return size_; }
  void SetSize(float pixels) { size_ = pixels; }
  engine::Event<> OnClick;
  void UserClick() { OnClick.Raise(); }
  void Draw(DrawContext& ctx) override;

 private:
  Rgba color_;
  float size_ = 20;
};

class Label : public Widget {
 public:
  explicit Label(std::string text) : Widget(std::move(text)) {}
  const std::string& Text() const { return label_; }
  void SetText(std::string text) { label_ = std::move(text); }
  bool Wrap() const { return wrap_; }
  void SetWrap(bool wrap) { wrap_ = wrap; }
  void Draw(DrawContext& ctx) override;

 private:
  bool wrap_ = false;
};

// Text with colour tags, as the system's rich-text labels write it: "<color=#rrggbb>" (or
// #rrggbbaa) up to "</color>"; "<b>", "<i>" and their ends are dropped (there is one face);
// anything else is shown as written.
struct RichRun {
  std::string text;
  std::optional<Rgba> color;
};
std::vector<RichRun> ParseRichText(std::string_view text);

class RichLabel : public Label {
 public:
  using Label::Label;
  void Draw(DrawContext& ctx) override;
};

// A picture already on the GPU: an OpenGL texture name and the size to draw it at (pixels).
// 0 draws an empty space of that size. The texture belongs to the caller.
class Image : public Widget {
 public:
  explicit Image(std::string label, unsigned texture = 0, float width = 0, float height = 0)
      : Widget(std::move(label)), texture_(texture), imageWidth_(width), imageHeight_(height) {}
  unsigned Texture() const { return texture_; }
  void SetTexture(unsigned texture, float width, float height) {
    texture_ = texture;
    imageWidth_ = width;
    imageHeight_ = height;
  }
  void Draw(DrawContext& ctx) override;

 private:
  unsigned texture_;
  float imageWidth_, imageHeight_;
};

// A tool tip's text, drawn while visible in a small window of its own just below its anchor (or
// at the pointer without one), over everything and without moving any other widget.
class TipBox : public Widget {
 public:
  using Widget::Widget;
  void SetAnchor(std::weak_ptr<Widget> anchor) { anchor_ = std::move(anchor); }
  void Draw(DrawContext& ctx) override;

 private:
  std::weak_ptr<Widget> anchor_;
};

// A container drawn as a vertical group; hiding it hides everything below it.
class Panel : public Widget {
 public:
  using Widget::Widget;
  ~Panel() override;
  // Appends `child` as the last child, taking it from any container it was in. Returns it typed.
  template <typename W>
  std::shared_ptr<W> Add(std::shared_ptr<W> child) {
    AddChild(child);
    return child;
  }
  template <typename W, typename... Args>
  std::shared_ptr<W> Make(Args&&... args) {
    return Add(std::make_shared<W>(std::forward<Args>(args)...));
  }
  void AddChild(std::shared_ptr<Widget> child);
  // Detaches `child` when it is a direct child; false otherwise.
  bool RemoveChild(const Widget& child);
  void ClearChildren();
  const std::vector<std::shared_ptr<Widget>>& Children() const { return children_; }
  // Whether the title line is drawn above the children.
  bool ShowsTitle() const { return showTitle_; }
  void SetShowTitle(bool show) { showTitle_ = show; }
  void Draw(DrawContext& ctx) override;

 protected:
  void DrawChildren(DrawContext& ctx);
  std::vector<std::shared_ptr<Widget>> children_;
  bool showTitle_ = false;
};

// A long list of one-line texts (a folder's entries), drawn only where it is in view so a list
// of any length costs the same per frame. The texts are shared, not copied, between the owner
// and the widget. The selected index is -1 when nothing is selected.
class ListView : public Widget {
 public:
  using Items = std::shared_ptr<const std::vector<std::string>>;
  explicit ListView(std::string label, float heightPixels = 240) : Widget(std::move(label)), height_(heightPixels) {}
  const Items& GetItems() const { return items_; }
  size_t Count() const { return items_ ? items_->size() : 0; }
  // Replaces the texts; the selection becomes -1 and the view scrolls to the top.
  void SetItems(Items items);
  int Selected() const { return selected_; }
  // By code, without notifying; the view scrolls so the selection is in sight.
  void SetSelected(int index);
  float Height() const { return height_; }
  void SetHeight(float pixels) { height_ = pixels; }
  // A click on a row: selects it, then OnSelect. A double click: OnActivate after the select.
  void UserSelect(int index);
  void UserActivate(int index);
  engine::Event<int> OnSelect;
  engine::Event<int> OnActivate;
  void Draw(DrawContext& ctx) override;

 private:
  Items items_;
  int selected_ = -1;
  float height_;
  bool scrollToSelected_ = false;
  bool scrollToTop_ = false;
};

// A panel whose children scroll inside a region of fixed height.
class ScrollList : public Panel {
 public:
  explicit ScrollList(std::string label, float heightPixels = 200) : Panel(std::move(label)), height_(heightPixels) {}
  float Height() const { return height_; }
  void SetHeight(float pixels) { height_ = pixels; }
  void Draw(DrawContext& ctx) override;

 private:
  float height_;
};

}  // namespace strata::ui
