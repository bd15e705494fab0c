// DynamicDropdown fills a drop-down list with the member names of one enumeration, or with the
// theme names, refreshed each time a theme package has loaded. The panels select by option text
// and never fill their lists themselves. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "engine/scene.h"
#include "settings/settings_manager.h"
#include "ui/widgets.h"

namespace strata::editor {

// What a DynamicDropdown offers.
enum class DropdownTypes : std::int32_t {
  ThemeList = 0,
  DepthPosition = 1,
  SubFolder = 2,
  ResizeType = 3,
  VideoPlayType = 4,
  TextInputType = 5,
  TextPresentType = 6,
  TextLinesOrder = 7,
  MetronomeClickType = 8,
};
const engine::EnumInfo& EnumInfoFor(DropdownTypes);

// The option texts of an enumeration type (1 to 8): its member names in declaration order, so
// the option at index i is the member of value i. Empty for ThemeList and for any other value.
std::vector<std::string> EnumOptionTexts(DropdownTypes type);

class DynamicDropdown : public engine::Component {
  STRATA_COMPONENT(DynamicDropdown)
 public:
  // Scene data: what the list offers, and the list (owned by its panel).
  DropdownTypes _dropdownType = DropdownTypes::ThemeList;
  std::weak_ptr<ui::Dropdown> _dropdown;

  // A theme list refills; any other type stays as it is.
  void RefreshThemeList();

  void Start() override;
  void OnDestroy() override;

 private:
  void UpdateDropdownOptions();
  static void AddDropdownOptions(ui::Dropdown& dropdown, const std::vector<std::string>& options);

  // The instance subscribed to, so that teardown never has to ask for (and create) one.
  engine::Ref<settings::SettingsManager> subscribedTo_;
  int subscription_ = 0;
};

}  // namespace strata::editor
