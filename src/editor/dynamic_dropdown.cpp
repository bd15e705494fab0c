#include "editor/dynamic_dropdown.h"

#include <filesystem>

#include "base/log.h"
#include "layers/layer_types.h"

namespace strata::editor {

namespace {

template <typename Enum>
std::vector<std::string> NamesOf() {
  return EnumInfoFor(Enum{}).Names();
}

}  // namespace

const engine::EnumInfo& EnumInfoFor(DropdownTypes) {
  static const engine::EnumInfo info{"DropdownTypes",
                                     {{"ThemeList", 0},
                                      {"DepthPosition", 1},
                                      {"SubFolder", 2},
                                      {"ResizeType", 3},
                                      {"VideoPlayType", 4},
                                      {"TextInputType", 5},
                                      {"TextPresentType", 6},
                                      {"TextLinesOrder", 7},
                                      {"MetronomeClickType", 8}}};
  return info;
}

std::vector<std::string> EnumOptionTexts(DropdownTypes type) {
  switch (type) {
    case DropdownTypes::DepthPosition: return NamesOf<layers::DepthPosition>();
    case DropdownTypes::SubFolder: return NamesOf<layers::SubFolders>();
    case DropdownTypes::ResizeType: return NamesOf<layers::ResizeType>();
    case DropdownTypes::VideoPlayType: return NamesOf<layers::VideoPlayType>();
    case DropdownTypes::TextInputType: return NamesOf<layers::TextInputType>();
    case DropdownTypes::TextPresentType: return NamesOf<layers::TextPresentType>();
    case DropdownTypes::TextLinesOrder: return NamesOf<layers::TextLinesOrder>();
    case DropdownTypes::MetronomeClickType: return NamesOf<layers::MetronomeClickType>();
    case DropdownTypes::ThemeList: break;
  }
  return {};
}

void DynamicDropdown::Start() {
  UpdateDropdownOptions();
  if (_dropdownType != DropdownTypes::ThemeList) return;
  auto* settings = settings::SettingsManager::GetInstance();
  if (!settings) return;
  subscribedTo_ = engine::Ref<settings::SettingsManager>(settings);
  engine::Ref<DynamicDropdown> self(this);
  subscription_ = settings->OnThemePackageLoaded.Subscribe([self] {
    if (self) self->RefreshThemeList();
  });
}

void DynamicDropdown::OnDestroy() {
  // Only the instance that was subscribed to, and only while it exists: at the end of a scene
  // the settings manager may already be gone, and asking for the single instance would make a
  // new one.
  if (auto* settings = subscribedTo_.get()) settings->OnThemePackageLoaded.Unsubscribe(subscription_);
  subscribedTo_.reset();
}

void DynamicDropdown::RefreshThemeList() {
  if (_dropdownType == DropdownTypes::ThemeList) UpdateDropdownOptions();
}

void DynamicDropdown::UpdateDropdownOptions() {
  auto dropdown = _dropdown.lock();
  if (!dropdown) return;
  std::vector<std::string> options;
  if (_dropdownType == DropdownTypes::ThemeList) {
    auto* settings = settings::SettingsManager::GetInstance();
    if (!settings) return;
    // A local theme folder that does not exist cannot be listed: the list keeps what it shows.
    std::error_code ec;
    if (!(settings->IsRemoteTheme() && settings->RemoteTheme()) &&
        !std::filesystem::is_directory(settings->GetFullPath(), ec)) {
      base::LogError("Error listing themes: no theme folder at '" + settings->GetFullPath() + "'");
      return;
    }
    options = settings::SettingsManager::GetThemeList();
  } else {
    options = EnumOptionTexts(_dropdownType);
  }
  AddDropdownOptions(*dropdown, options);
}

void DynamicDropdown::AddDropdownOptions(ui::Dropdown& dropdown, const std::vector<std::string>& options) {
  dropdown.SetOptions(options);
}

}  // namespace strata::editor
