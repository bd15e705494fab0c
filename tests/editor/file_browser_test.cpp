// The in-app file browser without drawing: what a folder lists under each pick mode, where the
// dialog goes (parent, typed path, unreadable folder), what a submit picks, and the dialog's
// keys and callbacks through the widget queue.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "editor/file_browser.h"
#include "fixtures/scene_fixture.h"

namespace strata::editor {
namespace {

namespace fs = std::filesystem;
using engine::PickMode;

class FileBrowserModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::canonical(temp.path()).string();
    for (const char* d : {"media", "Beach", "alpha", ".config"}) fs::create_directories(fs::path(root) / d);
    for (const char* f : {"b.png", "A.txt", "zeta.mp3", ".hidden"}) std::ofstream(fs::path(root) / f) << "x";
    std::ofstream(fs::path(root) / "media" / "clip.mp4") << "x";
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : model.Entries()) out.push_back(e.folder ? e.name + "/" : e.name);
    return out;
  }
  void Open(PickMode mode, std::string folder = {}, std::string fileName = {}) {
    engine::FileDialogRequest r;
    r.pickMode = mode;
    r.initialFolder = folder.empty() ? root : folder;
    r.initialFileName = std::move(fileName);
    model.Open(r);
    model.WaitForListing();
  }
  std::string P(const std::string& rel) const { return (fs::path(root) / rel).string(); }

  testing::TempDir temp;
  std::string root;
  FileBrowserModel model{"/"};
};

TEST_F(FileBrowserModelTest, ListsFoldersFirstSortedWithoutCaseAndFiltersByPickMode) {
  struct Row {
    PickMode mode;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {PickMode::Files, {"alpha/", "Beach/", "media/", "A.txt", "b.png", "zeta.mp3"}},
      {PickMode::Folders, {"alpha/", "Beach/", "media/"}},
      {PickMode::FilesAndFolders, {"alpha/", "Beach/", "media/", "A.txt", "b.png", "zeta.mp3"}},
  };
  for (const auto& row : rows) {
    Open(row.mode);
    EXPECT_EQ(model.Folder(), root);
    EXPECT_EQ(Names(), row.expected) << static_cast<int>(row.mode);
    EXPECT_EQ(*model.Labels(), row.expected);
  }
  model.SetShowHidden(true);
  EXPECT_EQ(Names(), (std::vector<std::string>{".config/", "alpha/", "Beach/", "media/", ".hidden", "A.txt", "b.png",
                                               "zeta.mp3"}));
}

TEST_F(FileBrowserModelTest, GoesToParentTypedPathsAndFallsBackForAMissingFolder) {
  Open(PickMode::Files, P("media"));
  EXPECT_EQ(Names(), std::vector<std::string>{"clip.mp4"});
  model.GoToParent();
  model.WaitForListing();
  EXPECT_EQ(model.Folder(), root);
  ASSERT_GE(model.Selected(), 0);  // the folder just left
  EXPECT_EQ(model.Entries()[size_t(model.Selected())].name, "media");

  model.GoTo(P("media/clip.mp4"));  // a file: its folder, with it selected
  model.WaitForListing();
  EXPECT_EQ(model.Folder(), P("media"));
  EXPECT_EQ(model.FileName(), "clip.mp4");
  model.GoTo("..");  // relative to the folder shown
  model.WaitForListing();
  EXPECT_EQ(model.Folder(), root);
  model.GoTo(P("nowhere"));
  EXPECT_EQ(model.Folder(), root);
  EXPECT_NE(model.Message().find("no folder"), std::string::npos);

  FileBrowserModel withFallback(P("alpha"));
  engine::FileDialogRequest r;
  r.initialFolder = P("gone/away");
  withFallback.Open(r);
  withFallback.WaitForListing();
  EXPECT_EQ(withFallback.Folder(), P("alpha"));
}

TEST_F(FileBrowserModelTest, AnUnreadableFolderShowsAMessageAndLetsTheUserGoBack) {
  fs::create_directories(P("locked/inner"));
  const std::string locked = P("locked");
  // The file system's own refusal, also when the tests run as root.
  FileBrowserModel refusing("/", [&](const std::string& folder, std::vector<FileEntry>& out, const std::atomic<bool>& c) {
    if (folder == locked) return std::make_error_code(std::errc::permission_denied);
    return ReadFolderEntries(folder, out, c);
  });
  engine::FileDialogRequest r;
  r.pickMode = PickMode::Folders;
  r.initialFolder = locked;
  refusing.Open(r);
  refusing.WaitForListing();
  EXPECT_EQ(refusing.Folder(), locked);
  EXPECT_TRUE(refusing.Entries().empty());
  EXPECT_NE(refusing.Message().find("cannot be read"), std::string::npos) << refusing.Message();
  refusing.GoToParent();
  refusing.WaitForListing();
  EXPECT_EQ(refusing.Folder(), root);
  EXPECT_TRUE(refusing.Message().empty());
  EXPECT_EQ(refusing.Entries().size(), 4u);
}

TEST_F(FileBrowserModelTest, SubmitPicksWhatTheModeAllows) {
  const std::string hint = "Select A Folder of Images, Videos, or Audio Files";
  struct Row {
    const char* name;
    PickMode mode;
    std::string select;   // entry to select first, if any
    std::string typed;    // file-name box text after that, if any
    std::string picked;   // relative path; empty when nothing is picked
    std::string folderAfter;
  };
  const Row rows[] = {
      {"folder mode, nothing selected: the folder shown", PickMode::Folders, "", "", ".", "."},
      {"folder mode, a folder selected", PickMode::Folders, "Beach", "", "Beach", "."},
      {"files mode, a file selected", PickMode::Files, "b.png", "", "b.png", "."},
      {"files mode, nothing selected: nothing", PickMode::Files, "", "", "", "."},
      {"files mode, a typed folder name opens it", PickMode::Files, "", "media", "", "media"},
      {"files mode, a typed file name", PickMode::Files, "", "A.txt", "A.txt", "."},
      {"folder mode refuses a typed file", PickMode::Folders, "", "A.txt", "", "."},
      {"both, a file selected", PickMode::FilesAndFolders, "zeta.mp3", "", "zeta.mp3", "."},
      {"both, nothing selected: the folder shown", PickMode::FilesAndFolders, "", "", ".", "."},
      {"a typed name that does not exist", PickMode::FilesAndFolders, "", "nope", "", "."},
  };
  for (const auto& row : rows) {
    Open(row.mode, root, hint);
    if (!row.select.empty()) {
      for (size_t i = 0; i < model.Entries().size(); ++i)
        if (model.Entries()[i].name == row.select) model.Select(int(i));
    }
    if (!row.typed.empty()) model.SetFileName(row.typed);
    auto picked = model.Submit();
    model.WaitForListing();
    if (row.picked.empty()) {
      EXPECT_FALSE(picked) << row.name;
    } else {
      ASSERT_TRUE(picked) << row.name;
      EXPECT_EQ(*picked, std::vector<std::string>{row.picked == "." ? root : P(row.picked)}) << row.name;
    }
    EXPECT_EQ(model.Folder(), row.folderAfter == "." ? root : P(row.folderAfter)) << row.name;
  }
}

TEST_F(FileBrowserModelTest, SaveDialogJoinsTheTypedNameAndActivateOpensFolders) {
  engine::FileDialogRequest r;
  r.save = true;
  r.initialFolder = root;
  r.initialFileName = "save_file.es3";
  model.Open(r);
  model.WaitForListing();
  EXPECT_EQ(model.FileName(), "save_file.es3");
  EXPECT_EQ(model.Submit(), std::vector<std::string>{P("save_file.es3")});
  model.SetFileName("");
  EXPECT_FALSE(model.Submit());

  Open(PickMode::Files);
  EXPECT_FALSE(model.Activate(2));  // media/
  model.WaitForListing();
  EXPECT_EQ(model.Folder(), P("media"));
  EXPECT_EQ(model.Activate(0), std::vector<std::string>{P("media/clip.mp4")});
}

TEST_F(FileBrowserModelTest, ListsAHundredThousandEntriesOffTheMainThread) {
  // A reader that makes the entries up (and waits to be let go) stands in for a huge folder,
  // so the test does not load the machine's file system.
  const std::string big = P("big");
  fs::create_directories(big);
  std::promise<void> letGo;
  std::shared_future<void> gate = letGo.get_future().share();
  FileBrowserModel huge("/", [&, gate](const std::string& folder, std::vector<FileEntry>& out, const std::atomic<bool>& c) {
    if (folder != big) return ReadFolderEntries(folder, out, c);
    gate.wait();
    for (int i = 99999; i >= 0; --i) out.push_back({"f" + std::to_string(i), i % 10 == 0});
    return std::error_code();
  });
  engine::FileDialogRequest r;
  r.initialFolder = big;
  huge.Open(r);
  // Open only starts the worker: the folder shown is the new one, still empty, and stays so
  // while frames poll.
  EXPECT_EQ(huge.Folder(), big);
  EXPECT_TRUE(huge.IsListing());
  EXPECT_FALSE(huge.Poll());
  EXPECT_TRUE(huge.Entries().empty());
  letGo.set_value();
  huge.WaitForListing();
  ASSERT_EQ(huge.Entries().size(), 100000u);
  EXPECT_EQ(huge.Labels()->size(), 100000u);
  EXPECT_EQ(huge.Entries()[0].name, "f0");  // folders first: f0, f10, f100, ...
  EXPECT_TRUE(huge.Entries()[0].folder);
  EXPECT_EQ(huge.Entries()[1].name, "f10");
  EXPECT_EQ(huge.Entries()[10000].name, "f1");  // then the files
  EXPECT_FALSE(huge.Entries()[10000].folder);
  // Going elsewhere while a listing runs: the old one never shows.
  huge.GoTo(big);
  huge.GoTo(root);
  huge.WaitForListing();
  EXPECT_EQ(huge.Folder(), root);
  EXPECT_EQ(huge.Entries().size(), 7u);  // big/ too
}

// The dialog over the model, driven as the drawer would drive it: user actions are posted to
// the tree and run on dispatch; callbacks come from there, never from Show.
class FileBrowserDialogTest : public FileBrowserModelTest {
 protected:
  void ShowFolders() {
    engine::FileDialogRequest r;
    r.pickMode = PickMode::Folders;
    r.initialFolder = root;
    r.initialFileName = "Select A Folder of Images, Videos, or Audio Files";
    r.title = "Select";
    r.buttonText = "Select";
    browser.Show(r, [this](std::vector<std::string> p) { picked.push_back(p.at(0)); }, [this] { ++cancels; });
    browser.Model().WaitForListing();
    browser.Sync();
  }
  void Key(ui::NavKey key) {
    browser.Tree().Post(browser.Tree().RootPtr(), [this, key](ui::Widget&) { browser.Tree().OnNavKey.Raise(key); });
    browser.DispatchQueued();
    browser.Model().WaitForListing();
    browser.Sync();
  }
  FileBrowser browser{"/"};
  std::vector<std::string> picked;
  int cancels = 0;
};

TEST_F(FileBrowserDialogTest, KeyboardWalksTheListAndPicksThroughTheQueue) {
  ShowFolders();
  EXPECT_TRUE(browser.IsOpen());
  EXPECT_EQ(browser.fileName->Text(), "Select A Folder of Images, Videos, or Audio Files");
  EXPECT_EQ(browser.path->Text(), root);
  EXPECT_EQ(browser.list->Count(), 3u);
  Key(ui::NavKey::Down);
  Key(ui::NavKey::Down);
  EXPECT_EQ(browser.list->Selected(), 1);
  EXPECT_EQ(browser.fileName->Text(), "Beach");
  Key(ui::NavKey::Enter);  // opens Beach
  EXPECT_EQ(browser.path->Text(), P("Beach"));
  Key(ui::NavKey::Backspace);  // back up, Beach selected
  EXPECT_EQ(browser.path->Text(), root);
  EXPECT_TRUE(picked.empty());
  browser.Tree().Post(browser.submit, [](ui::Widget& w) { static_cast<ui::Button&>(w).UserClick(); });
  EXPECT_TRUE(picked.empty());
  browser.DispatchQueued();
  EXPECT_EQ(picked, std::vector<std::string>{P("Beach")});
  EXPECT_FALSE(browser.IsOpen());
  EXPECT_EQ(cancels, 0);
}

TEST_F(FileBrowserDialogTest, EscapeCancelsAndASecondShowCancelsTheFirst) {
  ShowFolders();
  Key(ui::NavKey::Escape);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(browser.IsOpen());
  ShowFolders();
  ShowFolders();
  EXPECT_EQ(cancels, 1);  // not inside Show
  browser.DispatchQueued();
  EXPECT_EQ(cancels, 2);
  EXPECT_TRUE(browser.IsOpen());
  // A typed path, submitted with Enter in the path box.
  browser.path->UserEdit(P("media"));
  browser.Tree().Post(browser.path, [](ui::Widget& w) { static_cast<ui::InputField&>(w).UserSubmit(); });
  browser.DispatchQueued();
  browser.Model().WaitForListing();
  browser.Sync();
  EXPECT_EQ(browser.Model().Folder(), P("media"));
  // A callback that opens the next dialog finds the browser ready for it.
  engine::FileDialogRequest r;
  r.initialFolder = root;
  r.pickMode = PickMode::Folders;
  browser.Show(r, [&](std::vector<std::string>) { browser.Show(r, [](auto) {}, [] {}); }, [] {});
  Key(ui::NavKey::Enter);
  EXPECT_TRUE(browser.IsOpen());
}

}  // namespace
}  // namespace strata::editor
