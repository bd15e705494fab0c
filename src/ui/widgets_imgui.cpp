// ImGui drawing of the widget model. Every Draw reads the widget's value into a local copy,
// lets ImGui edit the copy and posts the result as a user action; nothing is applied while the
// frame is being drawn.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/widget_tree.h"
#include "ui/widgets.h"

namespace strata::ui {

namespace {

// ImGui wants a non-empty label for an id; the widget's own id is pushed around each draw.
const char* LabelOr(const std::string& label, const char* fallback) {
  // Only an empty label gets the fallback. A fallback that starts with "##" gives ImGui an id but
  // shows no text, so an unlabelled button is drawn blank.
  return label.empty() ? fallback : label.c_str();
}

// Visits the widget first and then, for a Panel, its children depth first. Hidden widgets are
// visited too, which the reset and the hover sweep in WidgetTree::Draw depend on.
template <typename Fn>
void ForEachWidget(Widget& w, const Fn& fn) {
  fn(w);
  if (auto* panel = dynamic_cast<Panel*>(&w))
    for (auto& child : panel->Children()) ForEachWidget(*child, fn);
}

}  // namespace

// Must run right after the ImGui item it describes, because ImGui's item queries refer to the last
// item submitted. It marks the widget as drawn, stores its rectangle and turns a change of hover
// into one enter or exit action.
void Widget::RecordItem(DrawContext& ctx) {
  drawn_ = true;
  ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  // ImGui gives two corners while Rect holds a position and a size: corners (10, 20) and (110, 44)
  // become {10, 20, 100, 24}.
  lastRect_ = {min.x, min.y, max.x - min.x, max.y - min.y};
  // The flag keeps hover reporting alive while another item is held, for instance when a drag that
  // began elsewhere passes over this widget.
  bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // Events go out only on a change, so a pointer resting on the widget raises enter once and not
  // on every frame.
  if (hovered == hovered_) return;
  hovered_ = hovered;
  if (hovered) {
    ctx.Post(*this, [](Widget& w) { w.OnPointerEnter.Raise(); });
  } else {
    ctx.Post(*this, [](Widget& w) { w.OnPointerExit.Raise(); });
  }
}

void Button::Draw(DrawContext& ctx) {
  bool clicked = ImGui::Button(LabelOr(label_, "##button"), ImVec2(width_, 0));
  RecordItem(ctx);
  // The action gets the widget back as a Widget&. The static_cast holds because the action is
  // posted for this very object, whose type is known here.
  if (clicked) ctx.Post(*this, [](Widget& w) { static_cast<Button&>(w).UserClick(); });
}

// Drawn as a switch (a pill with a knob) rather than a check box: the panels show on/off states.
void Toggle::Draw(DrawContext& ctx) {
  const float height = ImGui::GetFrameHeight();
  // With a frame height of 20 the pill is 36 wide and the knob radius is 8. The knob centre then
  // sits 10 from the left edge when off and 26 when on, leaving a 2 pixel rim on either side.
  const float width = height * 1.8f;
  ImVec2 pos = ImGui::GetCursorScreenPos();
  bool clicked = ImGui::InvisibleButton("##switch", ImVec2(width, height));
  // Read before the label is submitted; after that, the item queries would describe the text
  // instead of the switch.
  bool hovered = ImGui::IsItemHovered();
  RecordItem(ctx);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImU32 track = ImGui::GetColorU32(isOn_ ? (hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button)
                                         : (hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg));
  draw->AddRectFilled(pos, ImVec2(pos.x + width, pos.y + height), track, height * 0.5f);
  float radius = height * 0.5f - 2.0f;
  float knobX = isOn_ ? pos.x + width - radius - 2.0f : pos.x + radius + 2.0f;
  draw->AddCircleFilled(ImVec2(knobX, pos.y + height * 0.5f), radius, ImGui::GetColorU32(ImGuiCol_Text));
  if (!label_.empty()) {
    // The text belongs to the widget's rectangle; only the switch itself takes the tap.
    ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label_.c_str());
    // Only the width grows, from the left edge of the switch to the right edge of the text. Hover
    // was already decided by RecordItem, on the switch alone.
    lastRect_.width = ImGui::GetItemRectMax().x - pos.x;
  }
  if (clicked) ctx.Post(*this, [](Widget& w) { static_cast<Toggle&>(w).UserToggle(); });
}

void Slider::Draw(DrawContext& ctx) {
  if (width_ > 0) ImGui::SetNextItemWidth(width_);
  bool changed = false;
  // Starts as the current value, so the widget's own value_ is untouched by the edit and changes
  // only through UserSetValue.
  float posted = value_;
  if (wholeNumbers_) {
    int v = static_cast<int>(value_);
    // The limits are rounded inwards so that a whole number can't leave the real range: 0.5 to 3.7
    // offers 1 to 3. AlwaysClamp applies the limits to typed input as well as to dragging.
    changed = ImGui::SliderInt(LabelOr(label_, "##slider"), &v, static_cast<int>(std::ceil(min_)),
                               static_cast<int>(std::floor(max_)), "%d", ImGuiSliderFlags_AlwaysClamp);
    posted = static_cast<float>(v);
  } else {
    changed = ImGui::SliderFloat(LabelOr(label_, "##slider"), &posted, min_, max_, "%.2f", ImGuiSliderFlags_AlwaysClamp);
  }
  RecordItem(ctx);
  if (changed) ctx.Post(*this, [posted](Widget& w) { static_cast<Slider&>(w).UserSetValue(posted); });
}

// Two knobs on one track, the span between them filled. A press takes the nearer knob (on a
// tie, the one on the side of the press) and drags it; it stops where it meets the other one.
void RangeSlider::Draw(DrawContext& ctx) {
  const float height = ImGui::GetFrameHeight();
  const float width = width_ > 0 ? width_ : ImGui::CalcItemWidth();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // ImGui supplies only the hit area and the press state here; the track, knobs and value mapping
  // are all done by hand below.
  ImGui::InvisibleButton("##range", ImVec2(width, height));
  const bool hovered = ImGui::IsItemHovered(), active = ImGui::IsItemActive();
  RecordItem(ctx);
  const float radius = height * 0.5f - 2.0f;
  // The ends of travel are inset so that a knob at min_ or max_ stays within the item. At height
  // 20 and width 220 the centres run from pos.x + 10 to pos.x + 210.
  const float x0 = pos.x + radius + 2.0f, x1 = pos.x + width - radius - 2.0f;
  const float span = max_ - min_;
  // With those numbers and a range of 0 to 100, value 25 lands at pos.x + 60, and toValue maps
  // that x back to 25. An empty range or a track too narrow for travel falls back to the low end,
  // which avoids dividing by zero.
  auto toX = [&](float v) { return span > 0 ? x0 + (v - min_) / span * (x1 - x0) : x0; };
  auto toValue = [&](float x) { return x1 > x0 ? min_ + std::clamp((x - x0) / (x1 - x0), 0.0f, 1.0f) * span : min_; };
  const float mouseX = ImGui::GetIO().MousePos.x;
  // The knob is chosen once, at the press, and kept in dragHandle_ for later frames. Choosing
  // again during the drag could switch knobs as they come close.
  if (ImGui::IsItemActivated()) {
    const float dLow = std::fabs(mouseX - toX(low_)), dHigh = std::fabs(mouseX - toX(high_));
    // 1 is the low knob, 2 the high one, 0 none. If both sit on the same value the distances tie,
    // and a press to their right takes the high knob, so a closed range can be opened in either
    // direction.
    dragHandle_ = dLow < dHigh ? 1 : dHigh < dLow ? 2 : (mouseX > toX(high_) ? 2 : 1);
  }
  if (!active) dragHandle_ = 0;
  if (dragHandle_ != 0) {
    const float v = Snap(toValue(mouseX));
    // The dragged end is limited by the other: with low 20 and high 60, dragging the low knob to
    // 75 yields 60. This keeps lo <= hi in what is posted.
    const float lo = dragHandle_ == 1 ? std::min(v, high_) : low_;
    const float hi = dragHandle_ == 2 ? std::max(v, low_) : high_;
    // Holding a knob still posts nothing; an action goes out only when the snapped value differs
    // from the current one.
    if (lo != low_ || hi != high_)
      ctx.Post(*this, [lo, hi](Widget& w) { static_cast<RangeSlider&>(w).UserSetValues(lo, hi); });
  }
  // Drawn from low_ and high_ as they stand, so a move made in this frame shows once the posted
  // action has been applied.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float cy = pos.y + height * 0.5f;
  draw->AddRectFilled(ImVec2(pos.x, cy - 3), ImVec2(pos.x + width, cy + 3),
                      ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg), 3.0f);
  draw->AddRectFilled(ImVec2(toX(low_), cy - 3), ImVec2(toX(high_), cy + 3), ImGui::GetColorU32(ImGuiCol_SliderGrab));
  for (int handle = 1; handle <= 2; ++handle) {
    const ImU32 knob = ImGui::GetColorU32(dragHandle_ == handle ? ImGuiCol_SliderGrabActive : ImGuiCol_Text);
    draw->AddCircleFilled(ImVec2(toX(handle == 1 ? low_ : high_), cy), radius, knob);
  }
  // The rfind call is a "starts with" test. ImGui hides text after "##" in its own widgets, but
  // TextUnformatted would print it, so such id-only labels are skipped here.
  if (!label_.empty() && label_.rfind("##", 0) != 0) {
    ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label_.c_str());
    lastRect_.width = ImGui::GetItemRectMax().x - pos.x;
  }
}

namespace {

// ImGui calls this for each character about to be inserted; returning 1 drops the character and 0
// keeps it. Characters beyond ASCII pass only for ContentType::Any, which also means the narrowing
// to char below loses nothing.
int FilterChar(ImGuiInputTextCallbackData* data) {
  auto* field = static_cast<const InputField*>(data->UserData);
  if (data->EventChar > 0x7f) return field->Type() == ContentType::Any ? 0 : 1;
  // Position is unknown here; the edit is filtered again, in full, when it is applied.
  return field->AcceptsChar(static_cast<char>(data->EventChar), 0, {}) ? 0 : 1;
}

}  // namespace

void InputField::Draw(DrawContext& ctx) {
  if (width_ > 0) ImGui::SetNextItemWidth(width_);
  const char* label = LabelOr(label_, "##input");
  // Computed with the same label and in the same id scope as the input call below; otherwise it
  // wouldn't match the id ImGui holds as active.
  const ImGuiID id = ImGui::GetID(label);
  // ImGui edits its own copy of an active field's text and would write it back over a text set
  // by code; letting go of the field first makes the new text the one shown.
  if (setByCode_ && ImGui::GetActiveID() == id) ImGui::ClearActiveID();
  setByCode_ = false;
  // Sampled after the release above and before the input call, so a field let go because of a text
  // set by code is not taken for one the user submitted.
  const bool wasActive = ImGui::GetActiveID() == id;
  std::string edited = text_;
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackCharFilter;
  bool changed = multiline_ ? ImGui::InputTextMultiline(label, &edited, ImVec2(width_, 0), flags, FilterChar, this)
                            : ImGui::InputText(label, &edited, flags, FilterChar, this);
  RecordItem(ctx);
  bool activated = ImGui::IsItemActivated();
  bool deactivated = ImGui::IsItemDeactivated();
  focused_ = ImGui::IsItemActive();
  // Enter makes a single-line field give up focus, so a submit is a field that was active, no
  // longer is, and had Enter pressed in this frame. Leaving by a click elsewhere ends the edit
  // without submitting. A multi-line field never submits, as Enter is a line break there.
  const bool submitted = !multiline_ && wasActive && !focused_ &&
                         (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                          ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false));
  // Tells PostNavKeys, which runs after the widgets are drawn, to leave the editing keys to this
  // field.
  if (focused_) ctx.tree.textFocus_ = true;
  // The posts below follow the order select, edit, submit, end. If several fall in one frame, the
  // new text is posted ahead of the submit that needs it.
  if (activated) ctx.Post(*this, [](Widget& w) { static_cast<InputField&>(w).UserSelect(); });
  if (changed) {
    ctx.Post(*this, [edited = std::move(edited)](Widget& w) { static_cast<InputField&>(w).UserEdit(edited); });
  }
  if (submitted) ctx.Post(*this, [](Widget& w) { static_cast<InputField&>(w).UserSubmit(); });
  if (deactivated) ctx.Post(*this, [](Widget& w) { static_cast<InputField&>(w).UserEndEdit(); });
}

void Dropdown::Draw(DrawContext& ctx) {
  if (width_ > 0) ImGui::SetNextItemWidth(width_);
  std::string preview = SelectedText();
  bool open = ImGui::BeginCombo(LabelOr(label_, "##dropdown"), preview.c_str());
  if (!open) {
    RecordItem(ctx);
    return;
  }
  // Recorded before the options, since each Selectable becomes the last item in its turn and would
  // replace the rectangle.
  RecordItem(ctx);
  for (size_t i = 0; i < options_.size(); ++i) {
    bool selected = static_cast<int>(i) == value_;
    // The index serves as id, so two options with the same text remain separate entries.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(options_[i].c_str(), selected)) {
      int index = static_cast<int>(i);
      ctx.Post(*this, [index](Widget& w) { static_cast<Dropdown&>(w).UserChoose(index); });
    }
    // Gives the current choice the default focus when the list opens.
    if (selected) ImGui::SetItemDefaultFocus();
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

void ColorPicker::Draw(DrawContext& ctx) {
  const ImVec4 shown(color_.r, color_.g, color_.b, 1);
  const bool clicked = ImGui::ColorButton(LabelOr(label_, "##color"), shown, ImGuiColorEditFlags_NoAlpha,
                                          ImVec2(ImGui::GetFrameHeight() * 1.5f, ImGui::GetFrameHeight()));
  // Recorded before the label is added, so the widget's rectangle and hover cover the color button
  // alone.
  RecordItem(ctx);
  if (!label_.empty() && label_.rfind("##", 0) != 0) {
    ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label_.c_str());
  }
  if (clicked) {
    // OpenPopup only marks the popup as open; BeginPopup below must use the same name in the same
    // id scope, and keeps returning true in later frames until the popup closes.
    ImGui::OpenPopup("##picker");
    ctx.Post(*this, [](Widget& w) { static_cast<ColorPicker&>(w).UserOpen(); });
  }
  if (ImGui::BeginPopup("##picker")) {
    // Reloaded from color_ on each frame. The picker edits this array and the result comes back
    // through UserSetColor, always with alpha 1.
    float c[3] = {color_.r, color_.g, color_.b};
    const ImGuiColorEditFlags flags = ImGuiColorEditFlags_PickerHueWheel | ImGuiColorEditFlags_NoAlpha |
                                      ImGuiColorEditFlags_DisplayHSV | ImGuiColorEditFlags_InputRGB;
    if (ImGui::ColorPicker3("##hsv", c, flags)) {
      Rgba posted{c[0], c[1], c[2], 1};
      ctx.Post(*this, [posted](Widget& w) { static_cast<ColorPicker&>(w).UserSetColor(posted); });
    }
    ImGui::EndPopup();
  }
}

void RichLabel::Draw(DrawContext& ctx) {
  // The group makes all runs count as one item, so RecordItem gets a rectangle around the whole
  // text instead of the last run.
  ImGui::BeginGroup();
  bool first = true;
  for (const auto& run : ParseRichText(label_)) {
    // Zero spacing joins the runs without a gap, as they are pieces of one text.
    if (!first) ImGui::SameLine(0, 0);
    first = false;
    if (run.color) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(run.color->r, run.color->g, run.color->b, run.color->a));
    ImGui::TextUnformatted(run.text.c_str());
    if (run.color) ImGui::PopStyleColor();
  }
  // Text that parses to no runs still submits an empty item, so the group isn't left without
  // content.
  if (first) ImGui::TextUnformatted("");
  ImGui::EndGroup();
  RecordItem(ctx);
}

void Image::Draw(DrawContext& ctx) {
  const ImVec2 size(imageWidth_, imageHeight_);
  if (texture_ != 0) {
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture_)), size);
  } else {
    // Without a texture the same space is still reserved, so the layout doesn't jump when one
    // arrives, and the widget still has a rectangle and hover.
    ImGui::Dummy(size);
  }
  RecordItem(ctx);
}

void TipBox::Draw(DrawContext&) {
  auto anchor = anchor_.lock();
  // The anchor is held weakly and may be gone, or may have no rectangle because it hasn't been
  // drawn in this frame. ImGui then places the tooltip itself; otherwise it goes 4 pixels below
  // the anchor.
  if (anchor && !anchor->LastRect().Empty()) {
    const Rect& r = anchor->LastRect();
    ImGui::SetNextWindowPos(ImVec2(r.x, r.y + r.height + 4));
  }
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(label_.c_str());
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  ImGui::EndTooltip();
  // Set directly instead of through RecordItem: the box is a window of its own, and no enter or
  // exit is posted for it.
  drawn_ = true;
  lastRect_ = {pos.x, pos.y, size.x, size.y};
}

void ColorSwatch::Draw(DrawContext& ctx) {
  bool clicked = ImGui::ColorButton(LabelOr(label_, "##swatch"), ImVec4(color_.r, color_.g, color_.b, color_.a),
                                    ImGuiColorEditFlags_AlphaPreview, ImVec2(size_, size_));
  RecordItem(ctx);
  if (clicked) ctx.Post(*this, [](Widget& w) { static_cast<ColorSwatch&>(w).UserClick(); });
}

void Label::Draw(DrawContext& ctx) {
  if (wrap_) {
    // The label is passed as an argument, not as the format, so a "%" in it is printed as it
    // stands.
    ImGui::TextWrapped("%s", label_.c_str());
  } else {
    ImGui::TextUnformatted(label_.c_str());
  }
  RecordItem(ctx);
}

void ListView::Draw(DrawContext& ctx) {
  ImGui::BeginChild("##list", ImVec2(width_, height_), true);
  const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
  if (scrollToTop_) ImGui::SetScrollY(0);
  // Scrolls just far enough to show the row. With rows of 20, a view of 100 and the scroll at 0,
  // row 10 starts at 200 and ends at 220, so the scroll becomes 120 and the row is the last in
  // view.
  if (scrollToSelected_ && selected_ >= 0) {
    const float y = static_cast<float>(selected_) * rowHeight;
    const float top = ImGui::GetScrollY(), view = ImGui::GetWindowHeight() - 2 * ImGui::GetStyle().WindowPadding.y;
    if (y < top) ImGui::SetScrollY(y);
    else if (y + rowHeight > top + view) ImGui::SetScrollY(y + rowHeight - view);
  }
  // Both requests are one-shot; left set, they would undo the user's scrolling on every frame.
  scrollToTop_ = scrollToSelected_ = false;
  // Only the rows in view are submitted: a folder of a hundred thousand entries draws as fast as
  // one of ten.
  ImGuiListClipper clipper;
  // The clipper works out the visible range from one fixed row height, so rows must all be that
  // tall. The scroll sum above relies on the same height.
  clipper.Begin(static_cast<int>(Count()), rowHeight);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      ImGui::PushID(i);
      if (ImGui::Selectable((*items_)[static_cast<size_t>(i)].c_str(), i == selected_,
                            ImGuiSelectableFlags_AllowDoubleClick)) {
        ctx.Post(*this, [i](Widget& w) { static_cast<ListView&>(w).UserSelect(i); });
        // A double click posts the selection first and the activation after it, both for the same
        // row.
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
          ctx.Post(*this, [i](Widget& w) { static_cast<ListView&>(w).UserActivate(i); });
      }
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  // After EndChild the last item is the child window itself, so the rectangle is the list's frame
  // and not a row.
  RecordItem(ctx);
}

void Panel::DrawChildren(DrawContext& ctx) {
  // A copy: drawing never changes the children, but a widget's Draw must not be able to
  // invalidate the loop either.
  auto children = children_;
  for (auto& child : children) {
    // A skipped child, and everything below it, keeps drawn_ false from the reset in
    // WidgetTree::Draw; that is how the final sweep finds widgets that vanished under the pointer.
    if (!child->IsVisible()) continue;
    if (child->SameLine()) ImGui::SameLine();
    // The address makes ids unique among siblings, so two buttons with the same label, or the
    // fixed "##switch", don't clash.
    ImGui::PushID(child.get());
    child->Draw(ctx);
    ImGui::PopID();
  }
}

void Panel::Draw(DrawContext& ctx) {
  ImGui::BeginGroup();
  if (showTitle_) {
    ImGui::TextUnformatted(label_.c_str());
    ImGui::Separator();
  }
  DrawChildren(ctx);
  ImGui::EndGroup();
  RecordItem(ctx);
}

void ScrollList::Draw(DrawContext& ctx) {
  if (showTitle_) ImGui::TextUnformatted(label_.c_str());
  ImGui::BeginChild("##scroll", ImVec2(width_, height_), true);
  DrawChildren(ctx);
  // EndChild is due whatever BeginChild returned, so the result isn't checked.
  ImGui::EndChild();
  RecordItem(ctx);
}

void WidgetTree::PostNavKeys(DrawContext& ctx) {
  if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) return;
  auto pressed = [](ImGuiKey key, bool repeat) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat); };
  // The key is posted against the root widget, but the action raises the tree's own event through
  // the captured pointer, so the tree must still exist when it runs.
  auto post = [&](NavKey key) { ctx.Post(*root_, [this, key](Widget&) { OnNavKey.Raise(key); }); };
  // Escape is handled ahead of the text field test, so it gets through while typing too, and it is
  // then the only key reported for the frame.
  if (pressed(ImGuiKey_Escape, false)) {
    post(NavKey::Escape);
    return;
  }
  // Keys that edit text stay with a text field, also in the frame its Enter lets go of it.
  if (textFocus_ || ImGui::GetIO().WantTextInput) return;
  if (pressed(ImGuiKey_UpArrow, true)) post(NavKey::Up);
  if (pressed(ImGuiKey_DownArrow, true)) post(NavKey::Down);
  if (pressed(ImGuiKey_Enter, false) || pressed(ImGuiKey_KeyPadEnter, false)) post(NavKey::Enter);
  if (pressed(ImGuiKey_Backspace, true)) post(NavKey::Backspace);
}

void WidgetTree::Draw(const Rect& region) {
  ImGuiContext* imgui = ImGui::GetCurrentContext();
  // Refuses to draw without an ImGui context, outside a frame, from within another Draw of this
  // tree, or while its actions are being dispatched.
  if (!imgui || !imgui->WithinFrameScope || drawing_ || dispatching_) return;
  drawing_ = true;
  region_ = region;
  textFocus_ = false;
  // Clears the per-frame results before drawing. hovered_ is deliberately kept, since RecordItem
  // and the sweep at the end compare against the previous frame.
  ForEachWidget(*root_, [](Widget& w) {
    w.drawn_ = false;
    w.lastRect_ = {};
    if (auto* field = dynamic_cast<InputField*>(&w)) field->focused_ = false;
  });

  DrawContext ctx{*this};
  ImGui::SetNextWindowPos(ImVec2(region.x, region.y));
  ImGui::SetNextWindowSize(ImVec2(region.width, region.height));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  auto drawRoot = [&] {
    ImGui::PushID(root_.get());
    root_->Draw(ctx);
    ImGui::PopID();
    // Has to follow root_->Draw, whose RecordItem stores the smaller rectangle of the drawn
    // content.
    root_->lastRect_ = region;  // the whole region belongs to the tree for hit tests
  };
  if (modal_) {
    if (root_->IsVisible()) {
      // A modal popup must be opened once before it can begin; the check avoids reopening it on
      // each frame. EndPopup is called only if the begin succeeded.
      if (!ImGui::IsPopupOpen(windowName_.c_str())) ImGui::OpenPopup(windowName_.c_str());
      if (ImGui::BeginPopupModal(windowName_.c_str(), nullptr, flags)) {
        drawRoot();
        PostNavKeys(ctx);
        ImGui::EndPopup();
      }
    }
  } else {
    // Unlike the popup, Begin needs its End even when it returns false, for example for a
    // collapsed or fully clipped window.
    if (ImGui::Begin(windowName_.c_str(), nullptr, flags) && root_->IsVisible()) drawRoot();
    ImGui::End();
  }

  // Whatever was hovered and is no longer drawn (hidden, or its panel closed) has been left.
  ForEachWidget(*root_, [&](Widget& w) {
    if (w.hovered_ && !w.drawn_) {
      w.hovered_ = false;
      ctx.Post(w, [](Widget& x) { x.OnPointerExit.Raise(); });
    }
  });
  drawing_ = false;
}

}  // namespace strata::ui
