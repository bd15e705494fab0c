// The small components the scene and the panel templates put on UI elements: a link button, a
// button group that expands from a main button, a tool tip that hides shortly after the pointer
// leaves, and the text of a two-handle range slider's values. Each works on widgets that its
// owner hands over before Start. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/routine.h"
#include "engine/scene.h"
#include "ui/widgets.h"

namespace strata::editor {

// Opens a web address from a button. Backends: os::Analytics and os::UrlOpener from the scene's
// registry; only http and https addresses open, started without a shell (the opener refuses and
// logs anything else).
class ButtonLink : public engine::Component {
  STRATA_COMPONENT(ButtonLink)
 public:
  // Sends "ButtonLink_Click" with "url", then opens the address.
  void OpenLink(std::string url);
  // Binds OpenLink(url) to the button's click, for as long as this component lives.
  void Bind(const std::shared_ptr<ui::Button>& button, std::string url);
  void OnDestroy() override;

 private:
  std::weak_ptr<ui::Button> bound_;
  int subscription_ = 0;
};

class MultiButton : public engine::Component {
  STRATA_COMPONENT(MultiButton)
 public:
  std::weak_ptr<ui::Widget> buttonGroup;
  std::weak_ptr<ui::Button> mainButton;
  bool isExpanded = false;
  // The widget that stands for this component's own element: a press on it or anything below it
  // counts as inside. Unset: the main button's container.
  std::weak_ptr<ui::Widget> ownElement;

  // Only expands: a click while the group is shown leaves it shown.
  void ToggleButtonGroup();

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  bool IsPointerOverUI() const;
  int subscription_ = 0;
};

class ToolTip : public engine::Component {
  STRATA_COMPONENT(ToolTip)
 public:
  // The element the pointer enters and leaves, and the tip it shows.
  std::weak_ptr<ui::Widget> element;
  std::weak_ptr<ui::Widget> gmo_toolTip;
  float timeToHideTooltip = 0.5f;

  void OnPointerEnter();
  void OnPointerExit();

  void Start() override;
  void OnDestroy() override;

 private:
  // Never cancelled: each exit hides the tip at the end of its own delay.
  engine::Routine DoTooltipFade();
  int enterSubscription_ = 0;
  int exitSubscription_ = 0;
};

class RangeSliderAmountText : public engine::Component {
  STRATA_COMPONENT(RangeSliderAmountText)
 public:
  std::weak_ptr<ui::RangeSlider> slider;
  std::string Suffix;
  bool percentage = false;
  bool WholeNumber = true;
  // The label the text goes to.
  std::weak_ptr<ui::Label> text;

  // One number as the label shows it: times 100 for a percentage; whole numbers cut toward
  // zero, otherwise rounded to two decimals (a half to the even neighbour, 0.125 gives 0.12)
  // without trailing zeros; the suffix after it.
  static std::string FormatAmount(float value, bool percentage, bool wholeNumber, const std::string& suffix);

  void Start() override;
  void OnDestroy() override;

 private:
  void SetAmountText(float value, float value2);
  int subscription_ = 0;
};

}  // namespace strata::editor
