// DynamicDropdown's option table and theme refreshes, and FolderInputField's set-up, dialog
// request and picks with their preferences, on the manual clock with a scripted file dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/dynamic_dropdown.h"
#include "editor/folder_input_field.h"
#include "fixtures/layer_fixture.h"

namespace strata::editor {
namespace {

namespace fs = std::filesystem;

// Remembers each request and its success callback; the test answers for the user.
class ScriptedDialog : public engine::FileDialog {
 public:
  // The cancel callback is dropped, so a test here can answer only with a pick.
  void Show(const engine::FileDialogRequest& r, std::function<void(std::vector<std::string>)> onSuccess,
            std::function<void()>) override {
    requests.push_back(r);
    // Each request replaces the callback of the one before. The callback is not used up by a call,
    // so a test may answer the same request more than once.
    success = std::move(onSuccess);
  }
  std::vector<engine::FileDialogRequest> requests;
  // Empty until the first Show; calling it before then throws std::bad_function_call.
  std::function<void(std::vector<std::string>)> success;
};

class EditorFieldsTest : public testing::LayerSceneFixture {
 protected:
  // The folders and the preference are in place before the scene is built, so components that
  // start in a later frame find them.
  void SetUp() override {
    themes = fs::path(temp.path()) / "themes";
    // "Saves" is there to be left out: the theme list is expected to offer only Beach and Calm.
    for (const char* d : {"Calm", "Saves", "Beach"}) fs::create_directories(themes / d);
    prefs.SetString("theme_folder", themes.string());
    BuildScene();
    // The scene gets a pointer only; the fixture keeps the dialog and reads the requests from it.
    scene->Backends().Provide<engine::FileDialog>(&dialog);
  }
  // The fields are set after the component is added but before a frame has run, so the dropdown
  // finds them when it starts.
  DynamicDropdown* AddDropdown(DropdownTypes type, std::shared_ptr<ui::Dropdown> list) {
    auto* d = scene->CreateObject("Dropdown")->AddComponent<DynamicDropdown>();
    d->_dropdownType = type;
    d->_dropdown = list;
    return d;
  }
  // Used where options come from a folder on disk, whose listing order is not fixed.
  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  fs::path themes;
  ScriptedDialog dialog;
};

TEST_F(EditorFieldsTest, EveryDropdownTypeOffersItsOptionsInOrder) {
  struct Row {
    // A plain int, so that the table can also hold 9 and -1, which must give an empty list.
    int type;
    std::vector<std::string> options;
  };
  const std::vector<Row> rows = {
      {1, {"Top", "UpperMiddle", "Middle", "LowerMiddle", "Bottom"}},
      {2, {"Images", "Videos", "Audios", "None"}},
      {3, {"Stretch", "Fit", "Fill", "ActualSize"}},
      {4, {"FullLength", "RandomizedStart", "FromStart"}},
      {5, {"None", "SpecificFile", "RandomFileInFolder", "TextArea"}},
      {6, {"RandomizedLocation", "RandomizedLocationAvoidCenter", "Center", "TextToSpeech"}},
      {7, {"Random", "Ascending", "Decending"}},
      {8, {"Sine", "Square", "Triangle", "Sawtooth", "Noise", "Custom", "File"}},
      {9, {}},
      {-1, {}},
  };
  std::vector<std::shared_ptr<ui::Dropdown>> lists;
  for (const auto& row : rows) {
    lists.push_back(std::make_shared<ui::Dropdown>("list"));
    // Filling must replace what is there: the rows for 9 and -1 pass only if "stale" is cleared as
    // well.
    lists.back()->SetOptions({"stale"});
    AddDropdown(static_cast<DropdownTypes>(row.type), lists.back());
  }
  FirstFrame();
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(lists[i]->Options(), rows[i].options) << rows[i].type;
  // A name in lower case is accepted and gives 7, the value whose options above are Random,
  // Ascending and Decending.
  EXPECT_EQ(EnumInfoFor(DropdownTypes{}).Parse("textlinesorder"), 7);
}

TEST_F(EditorFieldsTest, ThemeListFollowsPackageLoadsUntilDestroyed) {
  auto list = std::make_shared<ui::Dropdown>("themes");
  auto* dropdown = AddDropdown(DropdownTypes::ThemeList, list);
  FirstFrame();
  EXPECT_EQ(Sorted(list->Options()), (std::vector<std::string>{"Beach", "Calm"}));

  settings::ThemePackage package;
  package.categories = {{"Forest", {}}, {"Rain", {}}};
  // The package is set before the event is raised, because the refill reads it then. Its
  // categories keep the package's order, so this result is compared unsorted.
  settings->SetRemoteTheme(package);
  settings->OnThemePackageLoaded.Raise();
  EXPECT_EQ(list->Options(), (std::vector<std::string>{"Forest", "Rain"}));
  // With the remote theme cleared, the next refill goes back to the folder names on disk.
  settings->ClearThemeUrl();
  settings->OnThemePackageLoaded.Raise();
  EXPECT_EQ(Sorted(list->Options()), (std::vector<std::string>{"Beach", "Calm"}));

  // A theme folder that is gone: the refill leaves the options as they were.
  settings->SetFullPath((themes / "gone").string());
  settings->OnThemePackageLoaded.Raise();
  EXPECT_EQ(Sorted(list->Options()), (std::vector<std::string>{"Beach", "Calm"}));
  // The folder is made valid again so that the last check means something: a dropdown still
  // listening would now overwrite "kept" with Beach and Calm.
  settings->SetFullPath(themes.string());

  scene->Destroy(&dropdown->Object());
  // Destruction is completed by a step, so the event must not be raised before it.
  StepSeconds(0.01);
  list->SetOptions({"kept"});
  settings->OnThemePackageLoaded.Raise();
  EXPECT_EQ(list->Options(), std::vector<std::string>{"kept"});
}

TEST_F(EditorFieldsTest, TeardownAfterTheSettingsManagerWentCreatesNone) {
  auto list = std::make_shared<ui::Dropdown>("themes");
  auto* dropdown = AddDropdown(DropdownTypes::ThemeList, list);
  FirstFrame();
  scene->Destroy(managerObject);
  StepSeconds(0.01);
  // Without this the checks at the end would prove nothing, as a manager found there could be the
  // first one.
  ASSERT_EQ(scene->FindObjectOfType<settings::SettingsManager>(), nullptr);
  scene->Destroy(&dropdown->Object());
  StepSeconds(0.01);
  EXPECT_EQ(scene->FindObjectOfType<settings::SettingsManager>(), nullptr);
  // Looked up by name too, which would catch an object made without its component.
  EXPECT_EQ(scene->Find("SettingsManager"), nullptr);
}

TEST_F(EditorFieldsTest, FolderFieldShowsTheThemeFolderAndStoresTheParentOfEachPick) {
  auto input = std::make_shared<ui::InputField>("path");
  std::vector<std::string> changes;
  // Subscribed before the first frame, so the text set at start is recorded too, and exactly once.
  input->OnValueChanged.Subscribe([&](const std::string& t) { changes.push_back(t); });
  auto* field = scene->CreateObject("Folder")->AddComponent<FolderInputField>();
  field->_textField = input;
  // With this set, a pick also goes to the "theme_folder" preference and to the settings' full
  // path, both checked below.
  field->_updateThemeFolder = true;
  FirstFrame();
  EXPECT_EQ(input->Text(), themes.string());
  EXPECT_EQ(changes, std::vector<std::string>{themes.string()});
  EXPECT_EQ(prefs.GetString("last_browser_path"), settings::FilePathUtil::DataPath());

  // A stale starting folder opens at the application data path.
  prefs.SetString("last_browser_path", (themes / "gone").string());
  fs::create_directories(settings::FilePathUtil::DataPath());
  input->UserSelect();
  ASSERT_EQ(dialog.requests.size(), 1u);
  // Refers into the vector, so it must not be used after the next request, which may move the
  // elements.
  const auto& r = dialog.requests[0];
  EXPECT_EQ(r.initialFolder, settings::FilePathUtil::DataPath());
  EXPECT_EQ(r.pickMode, engine::PickMode::Folders);
  EXPECT_FALSE(r.multiple);
  EXPECT_EQ(r.initialFileName, "Select A Folder of Images, Videos, or Audio Files");
  EXPECT_EQ(r.title, "Select");
  EXPECT_EQ(r.buttonText, "Select");

  const fs::path beach = fs::path(temp.path()) / "Media" / "Beach";
  fs::create_directories(beach);
  // One pick changes two preferences, the browser path and the theme folder, yet is expected to
  // save once.
  const int saves = prefs.SaveCount();
  dialog.success({beach.string(), "/second/is/ignored"});
  EXPECT_EQ(input->Text(), beach.string());
  EXPECT_EQ(changes.back(), beach.string());
  EXPECT_EQ(field->_currentPath, beach.string());
  // For a pick of Media/Beach, Media is stored, so the next dialog opens where the picked folder's
  // neighbours are.
  EXPECT_EQ(prefs.GetString("last_browser_path"), beach.parent_path().string());
  EXPECT_EQ(prefs.SaveCount(), saves + 1);
  EXPECT_EQ(prefs.GetString("theme_folder"), beach.string());
  EXPECT_EQ(settings->GetFullPath(), beach.string());

  // The next dialog opens in Media; a pick whose folder does not exist leaves it there.
  input->UserSelect();
  EXPECT_EQ(dialog.requests.back().initialFolder, beach.parent_path().string());
  dialog.success({"content://media/external/1"});
  EXPECT_EQ(prefs.GetString("last_browser_path"), beach.parent_path().string());
  EXPECT_EQ(input->Text(), "content://media/external/1");
  const size_t before = changes.size();
  // An empty pick must not even notify; the count of changes shows this where the text alone would
  // not.
  dialog.success({});
  EXPECT_EQ(changes.size(), before);
}

TEST_F(EditorFieldsTest, APickAfterTheFieldWentDoesNothing) {
  auto input = std::make_shared<ui::InputField>("path");
  auto* field = scene->CreateObject("Folder")->AddComponent<FolderInputField>();
  field->_textField = input;
  // The field listens to the input only once it has started, so the select below needs this frame.
  FirstFrame();
  input->UserSelect();
  // The field goes while its request is still open. The test shares ownership of the input, so its
  // text can still be read afterwards.
  scene->Destroy(&field->Object());
  StepSeconds(0.01);
  // Runs the callback the destroyed field handed out; the text must stay the theme folder shown at
  // start.
  dialog.success({themes.string() + "/Calm"});
  EXPECT_EQ(input->Text(), themes.string());
  input->UserSelect();  // no longer listened to
  EXPECT_EQ(dialog.requests.size(), 1u);
}

}  // namespace
}  // namespace strata::editor
