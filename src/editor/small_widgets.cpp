/*
 * Small components that each attach behaviour to widgets made elsewhere: a link button, a button
 * that opens a group, a delayed tooltip and the amount text of a range slider. They hold their
 * widgets weakly and lock them at each use, so a widget may go first. Their handlers capture an
 * engine::Ref and test it before calling back, and OnDestroy unsubscribes from widgets that still
 * exist.
 */
#include "editor/small_widgets.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "base/log.h"
#include "engine/input.h"
#include "os/analytics.h"
#include "os/url_opener.h"

namespace strata::editor {

// ---- ButtonLink -----------------------------------------------------------------------------

void ButtonLink::OpenLink(std::string url) {
  // The click is reported before the opener is looked up, so it counts even where no link can be
  // opened.
  auto& backends = GetScene().Backends();
  // Before consent the service drops the event itself.
  if (auto* analytics = backends.Find<os::Analytics>()) analytics->Event("ButtonLink_Click", {{"url", url}});
  auto* opener = backends.Find<os::UrlOpener>();
  if (!opener) {
    base::LogError("No way to open links here");
    return;
  }
  // The opener checks the address (http and https only) and logs a refusal.
  (void)opener->Open(url);
}

void ButtonLink::Bind(const std::shared_ptr<ui::Button>& button, std::string url) {
  // Drops the earlier subscription first, so binding again never leaves two links on one button.
  // Binding null therefore just unbinds.
  OnDestroy();
  if (!button) return;
  engine::Ref<ButtonLink> self(this);
  bound_ = button;
  subscription_ = button->OnClick.Subscribe([self, url = std::move(url)] {
    if (self) self->OpenLink(url);
  });
}

void ButtonLink::OnDestroy() {
  if (auto button = bound_.lock()) button->OnClick.Unsubscribe(subscription_);
  // With the link cleared, a second call finds no button and does not unsubscribe twice.
  bound_.reset();
}

// ---- MultiButton ----------------------------------------------------------------------------

void MultiButton::Start() {
  if (auto group = buttonGroup.lock()) group->SetVisible(false);
  if (auto button = mainButton.lock()) {
    engine::Ref<MultiButton> self(this);
    subscription_ = button->OnClick.Subscribe([self] {
      if (self) self->ToggleButtonGroup();
    });
  }
}

void MultiButton::OnDestroy() {
  if (auto button = mainButton.lock()) button->OnClick.Unsubscribe(subscription_);
}

// Opens the group, and further clicks leave it open; closing is left to Update.
void MultiButton::ToggleButtonGroup() {
  base::LogInfo("Main Button Clicked");
  isExpanded = true;
  if (auto group = buttonGroup.lock()) group->SetVisible(true);
}

void MultiButton::Update() {
  // Only a new press outside the component's own element closes the group, so pressing the main
  // button or an entry inside that element keeps it open.
  if (!isExpanded || !GetScene().GetInput().GetPointerDown() || IsPointerOverUI()) return;
  isExpanded = false;
  if (auto group = buttonGroup.lock()) group->SetVisible(false);
}

namespace {

// Whether a widget at or below `w`, drawn in the last frame, covers the point.
bool DrawnAt(const ui::Widget& w, float x, float y) {
  if (!w.IsVisible()) return false;
  // A panel's own rectangle is enough; its children are searched after it because one may reach
  // beyond that rectangle. A hidden panel has already ended the search, children included.
  if (w.LastRect().Contains(x, y)) return true;
  if (auto* panel = dynamic_cast<const ui::Panel*>(&w))
    for (const auto& child : panel->Children())
      if (DrawnAt(*child, x, y)) return true;
  return false;
}

}  // namespace

// The area tested is ownElement if linked, else the panel around the main button, else the button
// alone.
bool MultiButton::IsPointerOverUI() const {
  std::shared_ptr<ui::Widget> own = ownElement.lock();
  if (!own) {
    auto button = mainButton.lock();
    if (button && button->Parent()) own = button->Parent()->shared_from_this();
    else own = button;
  }
  // With no visible area the answer is false, so any press closes an open group.
  if (!own || !own->IsVisibleInHierarchy()) return false;
  const auto& input = GetScene().GetInput();
  return DrawnAt(*own, input.PointerX(), input.PointerY());
}

// ---- ToolTip --------------------------------------------------------------------------------

void ToolTip::Start() {
  if (auto tip = gmo_toolTip.lock()) tip->SetVisible(false);
  if (auto target = element.lock()) {
    engine::Ref<ToolTip> self(this);
    enterSubscription_ = target->OnPointerEnter.Subscribe([self] {
      if (self) self->OnPointerEnter();
    });
    exitSubscription_ = target->OnPointerExit.Subscribe([self] {
      if (self) self->OnPointerExit();
    });
  }
}

void ToolTip::OnDestroy() {
  if (auto target = element.lock()) {
    target->OnPointerEnter.Unsubscribe(enterSubscription_);
    target->OnPointerExit.Unsubscribe(exitSubscription_);
  }
}

void ToolTip::OnPointerEnter() {
  if (auto tip = gmo_toolTip.lock()) tip->SetVisible(true);
}

// The tip stays up after the pointer leaves, until the routine has waited timeToHideTooltip
// seconds.
void ToolTip::OnPointerExit() {
  if (!gmo_toolTip.expired()) StartRoutine(DoTooltipFade());
}

engine::Routine ToolTip::DoTooltipFade() {
  if (gmo_toolTip.expired()) co_return;
  co_await engine::WaitSeconds(timeToHideTooltip);
  // Locked again because the tip may have been destroyed during the wait.
  if (auto tip = gmo_toolTip.lock()) tip->SetVisible(false);
}

// ---- RangeSliderAmountText ------------------------------------------------------------------

std::string RangeSliderAmountText::FormatAmount(float value, bool percentage, bool wholeNumber,
                                                const std::string& suffix) {
  // Scaling comes before any rounding, so as a whole percentage 0.375 becomes 37.5 and then 37.
  if (percentage) value *= 100.0f;
  // Must precede the integer cast below, which has no defined result for NaN and which clamp would
  // not stop.
  if (std::isnan(value)) value = 0;
  if (wholeNumber) {
    // Cut toward zero; beyond the 32-bit range the number stops at its end rather than wrapping.
    const double cut = std::trunc(static_cast<double>(value));
    // A double holds both 32-bit limits exactly, which a float does not for the upper one.
    const double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    return fmt::format("{}{}", static_cast<std::int32_t>(std::clamp(cut, lo, hi)), suffix);
  }
  // Two decimals, a half to the even neighbour (the default rounding mode of nearbyint).
  const double rounded = std::nearbyint(static_cast<double>(value) * 100.0) / 100.0;
  // At two decimals 0.125 becomes 12.5, rounds to 12 and prints 0.12. Infinity skips the fixed
  // format.
  std::string number = std::isfinite(rounded) ? fmt::format("{:.2f}", rounded) : fmt::format("{}", rounded);
  // Only text with a decimal point is trimmed, so 2.50 becomes 2.5 and 3.00 becomes 3.
  if (number.find('.') != std::string::npos) {
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
  }
  // A small negative such as -0.001 rounds to minus zero and would otherwise show its sign.
  if (number == "-0") number = "0";
  return number + suffix;
}

void RangeSliderAmountText::Start() {
  auto s = slider.lock();
  if (!s) return;
  engine::Ref<RangeSliderAmountText> self(this);
  subscription_ = s->OnValueChanged.Subscribe([self](float low, float high) {
    if (self) self->SetAmountText(low, high);
  });
  // Fills the label once by hand, since the subscription only brings later changes.
  SetAmountText(s->LowValue(), s->HighValue());
}

void RangeSliderAmountText::OnDestroy() {
  if (auto s = slider.lock()) s->OnValueChanged.Unsubscribe(subscription_);
}

// Both ends share one format and each carries the suffix, so 0.25 and 0.5 as percentages with
// suffix % read 25% - 50%.
void RangeSliderAmountText::SetAmountText(float value, float value2) {
  auto label = text.lock();
  if (!label) return;
  label->SetText(FormatAmount(value, percentage, WholeNumber, Suffix) + " - " +
                 FormatAmount(value2, percentage, WholeNumber, Suffix));
}

}  // namespace strata::editor
