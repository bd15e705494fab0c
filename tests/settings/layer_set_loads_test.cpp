// Saving and loading layer sets through the buttons, the start-up demo load, and remote theme
// packages over a loopback server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <fstream>

#include "engine/file_dialog.h"
#include "fixtures/layer_fixture.h"
#include "fixtures/media_files.h"
#include "layers/media_layer.h"
#include "layers/text_layer.h"
#include "net/http_client.h"
#include "render/null_renderer.h"
#include "settings/layer_set_loads.h"
#include "settings/save_load_button.h"
#include "support/loopback_server.h"

namespace strata::settings {
namespace {

namespace fs = std::filesystem;

// Answers every dialog with the next scripted paths (an empty list cancels).
class ScriptedDialog : public engine::FileDialog {
 public:
  // The answer is given inside this call, so a click on a button has run its whole dialog callback
  // by the time Click returns. Tests rely on that when they check results without stepping a
  // frame.
  void Show(const engine::FileDialogRequest& request, std::function<void(std::vector<std::string>)> onSuccess,
            std::function<void()> onCancel) override {
    requests.push_back(request);
    // A script that has run out cancels just like an empty list does, but only the empty list has
    // an entry to remove. The entry goes before onCancel runs, so a dialog opened from the
    // callback would get the next answer.
    if (answers.empty() || answers.front().empty()) {
      if (!answers.empty()) answers.erase(answers.begin());
      onCancel();
      return;
    }
    // The paths are copied because erase destroys the front entry, and erased before the callback
    // so that a nested dialog does not receive the same answer again.
    auto paths = answers.front();
    answers.erase(answers.begin());
    onSuccess(paths);
  }
  std::vector<std::vector<std::string>> answers;
  std::vector<engine::FileDialogRequest> requests;
};

class LayerSetLoadsTest : public strata::testing::LayerSceneFixture {
 protected:
  // The backends and the theme_folder preference are put in place before BuildScene, so they are
  // already there for whatever the scene's components look up while it is built. The buttons come
  // last because they are created in the finished scene.
  void SetUp() override {
    scene->Backends().Provide<render::Renderer>(&renderer);
    scene->Backends().Provide<engine::FileDialog>(&dialog);
    scene->Backends().Provide<net::HttpClient>(&http);
    themes = temp.path() / "Themes";
    prefs.SetString("theme_folder", themes.string());
    fs::create_directories(themes / "Forest" / "Images");
    fs::create_directories(themes / "Saves");
    // This is the one image in the theme. The file count for the default folder and the non-empty
    // file list after a demo load both rest on it.
    strata::testing::WritePng(themes / "Forest" / "Images" / "a.png", 8, 8);
    BuildScene();
    scene->FindWithTag("MainCanvas")->AddComponent<engine::Canvas>();
    saveButton = AddButton(true);
    loadButton = AddButton(false);
  }
  SaveLoadButton* AddButton(bool save) {
    auto* obj = scene->CreateObject(save ? "Save" : "Load");
    obj->AddComponent<engine::Button>();
    auto* b = obj->AddComponent<SaveLoadButton>();
    b->_isSave = save;
    return b;
  }
  layers::MediaLayer* AddMediaLayer(const std::string& name, const fs::path& folder) {
    auto* obj = scene->CreateObject(name, container);
    auto* layer = obj->AddComponent<layers::MediaLayer>();
    obj->AddComponent<playback::VideoPlayer>();
    obj->AddComponent<playback::AudioSource>();
    layer->SetLayerName(name);
    layer->_mediaPath = folder.string();
    return layer;
  }
  // Names come in child order, which lets a test check the order of a loaded set along with its
  // contents. Children without a layer component are skipped.
  std::vector<std::string> LayerNames() {
    std::vector<std::string> out;
    for (auto& c : container->Children())
      if (auto* l = c->GetComponent<layers::BaseLayer>()) out.push_back(l->GetLayerName());
    return out;
  }
  void Click(SaveLoadButton* b) { b->Object().GetComponent<engine::Button>()->Click(); }
  // The client is polled before the scene steps, so whatever a reply changes is visible to that
  // same step.
  void Frame(double dt = 0.01) {
    http.Poll();
    StepSeconds(dt);
  }
  // Runs frames until the predicate holds or one of two limits is reached: maxSeconds on the scene
  // clock, realMs on the wall clock. The second stops a test from hanging if the scene clock
  // stands still. A predicate that returns false turns this into a plain wait: 2.0 seconds at the
  // default step of 0.01 is about 200 frames.
  template <typename F>
  bool FramesUntil(F done, double maxSeconds = 10, int realMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    double until = Now() + maxSeconds;
    while (!done() && Now() < until && std::chrono::steady_clock::now() < end) {
      // Server replies take real time while Frame moves the scene clock by a fixed step, so each
      // round gives the network up to a millisecond. Without it the scene time could run out
      // before a reply arrives.
      http.WaitForActivity(std::chrono::milliseconds(1));
      Frame();
    }
    return done();
  }

  render::NullRenderer renderer;
  ScriptedDialog dialog;
  net::HttpClient http;
  fs::path themes;
  // Both buttons belong to the scene they were created in. A test that replaces the scene must not
  // use them afterwards.
  SaveLoadButton* saveButton = nullptr;
  SaveLoadButton* loadButton = nullptr;
};

// The fields set here are compared again after the load, so each needs a value that a freshly made
// layer would not show by chance. The web layer is there because its address must pass through the
// path conversion unchanged.
TEST_F(LayerSetLoadsTest, SaveAndLoadGiveTheSameLayersWithAbsoluteFolders) {
  auto* media = AddMediaLayer("Forest", themes / "Forest" / "Images");
  media->_depthPos = layers::DepthPosition::Bottom;
  media->_minOpacity = 0.25f;
  media->_spiralStrength = 4;
  media->_resizeType = layers::ResizeType::Fill;
  auto* webLayer = AddMediaLayer("Web", "https://x.test/media");
  auto* textObj = scene->CreateObject("Words", container);
  auto* text = textObj->AddComponent<layers::TextLayer>();
  text->SetLayerName("Words");
  FirstFrame();
  // Switched off before the save so that the last enabled check shows the load turning the layer
  // on, not the file restoring an enabled state.
  media->SetLayerEnabled(false);
  auto file = themes / "Saves" / "set.es3";
  dialog.answers = {{file.string()}};
  Click(saveButton);
  EXPECT_EQ(dialog.requests.back().title, "Save Layers");
  EXPECT_EQ(dialog.requests.back().initialFileName, "save_file.es3");
  ASSERT_TRUE(fs::exists(file));
  // The save makes the folders relative for the file, so the live layer would be left with a path
  // that leads nowhere if they were not turned back.
  EXPECT_EQ(media->_mediaPath, (themes / "Forest" / "Images").string()) << "absolute again after the save";
  EXPECT_EQ(prefs.GetString("last_save_path"), (themes / "Saves").string());
  std::ifstream in(file);
  std::string json((std::istreambuf_iterator<char>(in)), {});
  // The quotes are part of the search, so the whole stored string has to match. From Saves, one
  // step up reaches the theme folder: Themes/Saves/set.es3 and Themes/Forest/Images give
  // ../Forest/Images.
  EXPECT_NE(json.find("\"../Forest/Images\""), std::string::npos) << "stored relative to the file";
  EXPECT_NE(json.find("\"https://x.test/media\""), std::string::npos);

  // Move the set together with its folders: the folders are found in their new place.
  auto moved = temp.path() / "Moved";
  fs::create_directories(moved);
  // After the rename the original absolute folder no longer exists, so a load that resolved
  // against the old place would give a different path from the one expected below.
  fs::rename(themes, moved / "Themes");
  auto movedFile = moved / "Themes" / "Saves" / "set.es3";
  // With this layer gone, its return between the other two must come from the file and not from
  // what was left in the container.
  scene->Destroy(&webLayer->Object());
  Frame();
  dialog.answers = {{movedFile.string()}};
  Click(loadButton);
  EXPECT_EQ(dialog.requests.back().title, "Select Save File");
  EXPECT_TRUE(container->Children().empty()) << "cleared at once";
  // The old layers go during the click and the new ones arrive some frames later, so the test has
  // to wait for the container to fill again.
  FramesUntil([&] { return !container->Children().empty(); });
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Forest", "Web", "Words"}));
  auto* loaded = container->Child(0)->GetComponent<layers::MediaLayer>();
  EXPECT_EQ(loaded->_mediaPath, (moved / "Themes" / "Forest" / "Images").string());
  EXPECT_EQ(loaded->_depthPos, layers::DepthPosition::Bottom);
  EXPECT_FLOAT_EQ(loaded->_minOpacity, 0.25f);
  EXPECT_FLOAT_EQ(loaded->_spiralStrength, 4);
  EXPECT_EQ(loaded->_resizeType, layers::ResizeType::Fill);
  EXPECT_EQ(container->Child(1)->GetComponent<layers::MediaLayer>()->_mediaPath, "https://x.test/media");
  // Two seconds reach past 1.4 s, when the first layer of a user load is switched on.
  FramesUntil([] { return false; }, 2.0);
  EXPECT_TRUE(loaded->IsLayerEnabled()) << "a layer saved switched off comes back on";
  EXPECT_EQ(prefs.GetString("last_load_path"), (moved / "Themes" / "Saves").string());
}

// Every saved field of a layer kind, read generically through its field table (links aside).
std::map<std::string, engine::FieldValue> SavedValues(const engine::Component& c) {
  // Links refer to particular objects, so those of a copy differ from those of the original even
  // after a correct load. The map is keyed by field name, which allows two layers to be compared
  // in one step.
  std::map<std::string, engine::FieldValue> out;
  for (const auto& f : c.Fields().Fields())
    if (f.saved && f.type != engine::FieldType::ObjectLink && f.type != engine::FieldType::ComponentLink)
      out[f.name] = f.get(c);
  return out;
}

// The values are set and compared through the field tables, so a saved field added later to one of
// these two kinds is covered without a change here. The file functions are called directly,
// without buttons or timers.
TEST_F(LayerSetLoadsTest, EverySavedFieldOfEveryKindComesBack) {
  auto* media = AddMediaLayer("M", themes / "Forest" / "Images");
  auto* textObj = scene->CreateObject("T", container);
  auto* text = textObj->AddComponent<layers::TextLayer>();
  // Give every saved field a value other than its default: booleans flipped, numbers moved
  // inside their declared range, enums to their last member, strings and lists filled.
  for (engine::Component* c : {static_cast<engine::Component*>(media), static_cast<engine::Component*>(text)}) {
    for (const auto& f : c->Fields().Fields()) {
      if (!f.saved) continue;
      // The value is a copy that holds one type at a time, so one of the branches below changes it
      // at most. Link fields match none of them and are written back as they were.
      auto v = f.get(*c);
      if (auto* b = std::get_if<bool>(&v)) v = !*b;
      // A bounded number takes a third of the sum of its bounds: 0 and 1 give about 0.33, off both
      // the ends and the middle. The lower bound is read whenever an upper one exists, so a field
      // must declare both. An unbounded number moves by 1.5.
      if (auto* d = std::get_if<double>(&v)) v = f.max ? (*f.min + *f.max) / 3 : *d + 1.5;
      if (auto* i = std::get_if<std::int64_t>(&v)) {
        // An enum takes a listed member because adding a number could give a value that names
        // none. Other integers take the middle of their range, so 0 to 10 gives 5, or move up by 3
        // when no maximum is declared.
        if (f.enumInfo) v = static_cast<std::int64_t>(f.enumInfo->members.back().second);
        else v = f.max ? static_cast<std::int64_t>((*f.min + *f.max) / 2) : *i + 3;
      }
      // The media path is left out because an added letter would name a folder that does not
      // exist.
      if (auto* str = std::get_if<std::string>(&v)) v = f.name == "_mediaPath" ? *str : *str + "x";
      if (auto* list = std::get_if<std::vector<std::string>>(&v)) list->push_back("line");
      if (auto* col = std::get_if<engine::Color>(&v)) *col = {0.2f, 0.4f, 0.6f, 0.8f};
      f.set(*c, v);
    }
  }
  // The path must be settled before the values are recorded, since the reloaded layer is converted
  // back to this absolute folder before the comparison.
  media->_mediaPath = (themes / "Forest" / "Images").string();
  auto before = std::make_pair(SavedValues(*media), SavedValues(*text));
  auto file = themes / "Saves" / "kinds.es3";
  // Relative, write, absolute is the order a save needs: the file holds folders relative to
  // itself, and the live layers end with usable paths again.
  ConvertMediaFoldersToRelative(*container, file.string());
  ASSERT_TRUE(SaveLayerContainer(*container, file).ok());
  ConvertMediaFoldersToAbsolute(*container, file.string());
  auto data = ReadLayerSetFile(file, LayerSetTypes());
  ASSERT_TRUE(data) << data.error();
  // A separate parent keeps the copies apart from the originals, which stay in the container. The
  // result lists the new objects in saved order, so the media layer is first and the text layer
  // second.
  auto* target = scene->CreateObject("Target");
  auto made = InstantiateLayerSet(*data, *scene, *target);
  ASSERT_EQ(made.size(), 2u);
  auto* m2 = made[0]->GetComponent<layers::MediaLayer>();
  // The stored folder is still relative at this point, so it has to be resolved against the file
  // it was read from before the fields can match.
  m2->ConvertToAbsolutePaths(file.string());
  auto m1Values = before.first;
  m1Values["_currentImage"] = std::string();  // a folder made relative saves no current item
  EXPECT_EQ(SavedValues(*m2), m1Values);
  EXPECT_EQ(SavedValues(*made[1]->GetComponent<layers::TextLayer>()), before.second);
}

TEST_F(LayerSetLoadsTest, UserLoadTimeline) {
  AddMediaLayer("One", themes / "Forest" / "Images");
  AddMediaLayer("Two", themes / "Forest" / "Images");
  AddMediaLayer("Three", themes / "Forest" / "Images");
  FirstFrame();
  auto file = themes / "Saves" / "three.es3";
  // One answer for each click below: the first names the file to write, the second the same file
  // to read.
  dialog.answers = {{file.string()}, {file.string()}};
  Click(saveButton);
  Click(loadButton);
  double t0 = Now();
  std::vector<std::pair<double, std::string>> events;
  bool loaded = false;
  // Starting from off means that a layer already enabled when it arrives would be recorded as an
  // extra event at 0.2 s and break the expected list.
  std::vector<bool> on(3, false);
  while (Now() - t0 < 2.0) {
    Frame();
    double t = Now() - t0;
    // The load click has emptied the container, so a count of three can only mean that the new set
    // has arrived.
    if (!loaded && container->ChildCount() == 3) {
      loaded = true;
      events.emplace_back(t, "loaded");
    }
    // Nothing is read before the load, because the container has no children to index until then.
    for (size_t i = 0; loaded && i < 3; ++i) {
      bool now = container->Child(i)->GetComponent<layers::BaseLayer>()->IsLayerEnabled();
      if (now != on[i]) events.emplace_back(t, (now ? "on" : "off") + std::to_string(i));
      on[i] = now;
    }
  }
  // Loaded at 0.2 s and kept off until the enable-all sequence (started at 1.2 s) switches them
  // on, from 1.4 s: nothing of them shows or plays before.
  std::vector<std::pair<double, std::string>> expected = {
      {0.2, "loaded"}, {1.4, "on0"}, {1.5, "on1"}, {1.6, "on2"}};
  // The sizes must agree before the loop, which indexes the expected list by the position of the
  // recorded event.
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_NEAR(events[i].first, expected[i].first, 1e-6) << events[i].second;
    EXPECT_EQ(events[i].second, expected[i].second);
  }
}

// Each case fails in a different way: not JSON at all, JSON cut off inside a string, valid JSON
// without the format and version fields, and no bytes. The file must be read and accepted before
// the present layers are cleared.
TEST_F(LayerSetLoadsTest, ABadFileLeavesTheCurrentLayersUntouched) {
  AddMediaLayer("Mine", themes / "Forest" / "Images");
  FirstFrame();
  struct Case {
    const char* what;
    std::string contents;
  } cases[] = {
      {"html error page", "<html><body>404 Not Found</body></html>"},
      {"truncated", R"({"format":"strata-layer-set","version":1,"LayerContainer":{"id":0,"name":"L)"},
      {"foreign envelope", R"({"LayerContainer":{}})"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = themes / "Saves" / "bad.es3";
    strata::testing::WriteBytes(file, c.contents);
    // Clearing the log ties the count of one to this case, as the cases share a file name and so
    // produce the same message.
    log.Clear();
    dialog.answers = {{file.string()}};
    Click(loadButton);
    // A good file would have replaced the layers after 0.2 s, so this wait would reveal a late
    // clear or a partial load.
    FramesUntil([] { return false; }, 1.5);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(log.Count(base::LogLevel::Error, "Could not load layer set '" + file.string() + "'"), 1);
  }
  // A cancelled dialog changes nothing either.
  dialog.answers = {{}};
  // The cancel is answered inside the click, so the names can be checked without running a frame.
  Click(loadButton);
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Mine"}));
}

TEST_F(LayerSetLoadsTest, LocalDemoTimelineAndFoldersRelativeToTheDemo) {
  AddMediaLayer("Demo A", themes / "Forest" / "Images");
  AddMediaLayer("Demo B", themes / "Forest" / "Images");
  FirstFrame();
  auto demo = themes / "Saves" / "demo.es3";
  // The folders are left relative on these layers, since the layers are cleared right after the
  // file is written.
  ConvertMediaFoldersToRelative(*container, demo.string());
  ASSERT_TRUE(SaveLayerContainer(*container, demo).ok());
  ClearLayers(*scene, container);
  // One layer to begin with keeps the three stages apart by count: one before, none after the
  // clear, two after the load.
  AddMediaLayer("Before", themes / "Forest" / "Images");
  settings->StartDemoLoad();
  double t0 = Now();
  // Minus one marks a moment not seen yet. Real times are above zero because they are taken after
  // a frame has run.
  double cleared = -1, loaded = -1, off = -1, on0 = -1, on1 = -1;
  while (Now() - t0 < 6.5) {
    Frame();
    double t = Now() - t0;
    if (cleared < 0 && container->ChildCount() == 0) cleared = t;
    if (loaded < 0 && container->ChildCount() == 2) loaded = t;
    if (loaded >= 0) {
      auto* a = container->Child(0)->GetComponent<layers::BaseLayer>();
      auto* b = container->Child(1)->GetComponent<layers::BaseLayer>();
      // Off has to be seen before an on time is accepted. A layer that showed at once would leave
      // these times unset or early and fail the checks below.
      if (off < 0 && !a->IsLayerEnabled()) off = t;
      if (off >= 0 && on0 < 0 && a->IsLayerEnabled()) on0 = t;
      if (off >= 0 && on1 < 0 && b->IsLayerEnabled()) on1 = t;
    }
  }
  // The tolerance is far smaller than the 0.01 s frame, so a step that happens even one frame
  // early or late fails.
  EXPECT_NEAR(cleared, 5.0, 1e-6);
  EXPECT_NEAR(loaded, 5.2, 1e-6);
  EXPECT_NEAR(off, 5.2, 1e-6);  // off from the load on, not shown before its switch-on
  EXPECT_NEAR(on0, 5.9, 1e-6);
  EXPECT_NEAR(on1, 6.0, 1e-6);
  EXPECT_TRUE(log.Contains(base::LogLevel::Info, "Loading local demo file: " + demo.string()));
  EXPECT_EQ(container->Child(0)->GetComponent<layers::MediaLayer>()->_mediaPath,
            (themes / "Forest" / "Images").string());
  // A non-empty list shows that the resolved folder was really read, not just that its path looks
  // right.
  EXPECT_FALSE(container->Child(0)->GetComponent<layers::MediaLayer>()->FileList().empty());
}

TEST_F(LayerSetLoadsTest, NoDemoLeavesTheLayersAndSaysWhere) {
  AddMediaLayer("Kept", themes / "Forest" / "Images");
  FirstFrame();
  settings->StartDemoLoad();
  // With a demo present the layers would be cleared at 5.0 s, so the wait runs past that moment to
  // show that a missing file prevents the clear.
  FramesUntil([] { return false; }, 5.5);
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Kept"}));
  EXPECT_TRUE(log.Contains(base::LogLevel::Info, "Local demo file not found: " + (themes / "Saves" / "demo.es3").string()));
}

// An address ending in .qvtheme is the index itself, and its base is everything up to the last
// slash. Other addresses count as folders and get index.qvtheme added, without doubling a slash
// already there. The ending is matched by case, so forest.QVTHEME counts as a folder. A name
// without a slash has an empty base.
TEST(ThemeAddressTest, IndexAndBaseAddresses) {
  struct Case {
    const char* url;
    const char* index;
    const char* base;
  } cases[] = {
      {"https://h.test/pack", "https://h.test/pack/index.qvtheme", "https://h.test/pack/"},
      {"https://h.test/pack/", "https://h.test/pack/index.qvtheme", "https://h.test/pack/"},
      {"https://h.test/pack/index.qvtheme", "https://h.test/pack/index.qvtheme", "https://h.test/pack/"},
      {"https://h.test/p/forest.qvtheme", "https://h.test/p/forest.qvtheme", "https://h.test/p/"},
      {"https://h.test/p/forest.QVTHEME", "https://h.test/p/forest.QVTHEME/index.qvtheme",
       "https://h.test/p/forest.QVTHEME/"},
      {"plain.qvtheme", "plain.qvtheme", ""},
  };
  for (const auto& c : cases) {
    auto a = ThemePackageAddresses(c.url);
    EXPECT_EQ(a.index, c.index) << c.url;
    EXPECT_EQ(a.base, c.base) << c.url;
  }
}

TEST(ThemeIndexTest, ParsesCategoriesInOrderAndSkipsBadEntries) {
  base::Log::Get().SetConsole(false);
  base::CaptureSink log;
  // The keys differ in case on purpose, as in BASEURL, fileName and URL, and must still be found.
  // Zeta stands before Alpha so that sorting the categories would show.
  auto p = ParseThemePackage(R"json({"BASEURL":"x","categories":{"Zeta":[{"filename":"a.png","url":"https://h/a.png"}],
      "Alpha":[{"fileName":"b.mp4","URL":"http://h/b.mp4"},{"filename":"c.png"},{"filename":"d.png","url":"file:///etc/passwd"},
               {"filename":"e.png","url":"javascript:alert(1)"}]}})json");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->baseUrl, "x");
  ASSERT_EQ(p->categories.size(), 2u);
  EXPECT_EQ(p->categories[0].first, "Zeta");
  EXPECT_EQ(p->categories[1].first, "Alpha");
  ASSERT_EQ(p->categories[1].second.size(), 1u);
  EXPECT_EQ(p->categories[1].second[0].url, "http://h/b.mp4");
  // The three are c.png, which has no address, and d.png and e.png, whose addresses are neither
  // http nor https. Skipping an entry leaves the rest of its category in place.
  EXPECT_EQ(log.Count(base::LogLevel::Warning, "Skipping"), 3);
  // The index must be an object whose categories are an object of lists. The fifth text has a list
  // where the object belongs, the sixth an object where a list belongs.
  for (const char* bad : {"", "null", "[]", "{}", R"({"categories":[]})", R"({"categories":{"x":{}}})", "not json"})
    EXPECT_FALSE(ParseThemePackage(bad).ok()) << bad;
  EXPECT_TRUE(ParseThemePackage(R"({"categories":{}})").ok()) << "an empty package loads";
}

TEST_F(LayerSetLoadsTest, LocalThemeListAndFiles) {
  // This is a second folder beside Saves only on a file system that tells upper from lower case,
  // which the expected list depends on.
  fs::create_directories(themes / "saves");
  fs::create_directories(themes / "Saves2");
  fs::create_directories(themes / "Forest" / "Videos");
  strata::testing::WriteBytes(themes / "Forest" / "Videos" / "v.mp4", "x");
  strata::testing::WriteBytes(themes / "Forest" / "top.png", "x");
  auto list = SettingsManager::GetThemeList();
  // Directories are listed in no fixed order, so the names are sorted first. Byte order puts
  // capitals ahead, hence "Saves2" before "saves".
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"Forest", "Saves2", "saves"})) << "only exactly \"Saves\" is left out";
  EXPECT_TRUE(settings->ThemeExists("Forest"));
  EXPECT_FALSE(settings->ThemeExists("Saves"));
  EXPECT_FALSE(settings->ThemeExists(""));
  EXPECT_EQ(settings->GetThemeFiles("Forest", "").size(), 1u) << "Images by default";
  EXPECT_EQ(settings->GetThemeFiles("Forest", "Videos").size(), 1u);
  EXPECT_EQ(settings->GetThemeFiles("Forest", "None").size(), 1u) << "files directly in the theme folder";
  // With a theme selected, two empty arguments fall back to that theme and to its Images folder.
  settings->_theme = "Forest";
  EXPECT_EQ(settings->GetThemeDir("", ""), themes.string() + "/Forest/Images");
  // Case is ignored both in the file's extension and in the type name. A gif belongs to its own
  // type and not to images, and the singular "audio" matches nothing here although "Audios" does.
  struct Type {
    const char* file;
    const char* type;
    bool ok;
  } types[] = {{"A.PNG", "images", true}, {"a.gif", "Images", false}, {"a.gif", "gifs", true},
               {"a.webm", "videos", true}, {"a.flac", "audio", false}, {"a.flac", "Audios", true}};
  for (auto t : types) EXPECT_EQ(SettingsManager::IsFileOfType(t.file, t.type), t.ok) << t.file << " " << t.type;
}

class RemoteThemeTest : public LayerSetLoadsTest {
 protected:
  // The routes are registered before the server starts. Each path stands for one outcome, so a
  // test picks its case through the address alone.
  void SetUp() override {
    LayerSetLoadsTest::SetUp();
    auto& s = server.Server();
    s.Get("/ok/index.qvtheme", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(R"({"categories":{"Sky":[{"filename":"s.png","url":"https://h/s.png"}],"Sea":[]}})", "application/json");
    });
    s.Get("/empty/index.qvtheme", [](const httplib::Request&, httplib::Response& r) { r.set_content("", "text/plain"); });
    s.Get("/html/index.qvtheme", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("<html>login</html>", "text/html");
    });
    s.Get("/nocat/index.qvtheme", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(R"({"baseUrl":"x"})", "application/json");
    });
    // 100 KB nested 50,000 levels deep: enough to overflow a recursive parser's stack.
    s.Get("/deep/index.qvtheme", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(R"({"categories":)" + std::string(50000, '[') + std::string(50000, ']') + "}",
                    "application/json");
    });
    // The control characters are sent as JSON escapes, so they appear only once the text has been
    // parsed. The ftp address makes the single entry invalid, which is why the category is logged
    // with no files.
    s.Get("/controls/index.qvtheme", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("{\"categories\":{\"Sky\\u001b[2J\\nforged\":[{\"filename\":\"x\\u001b\",\"url\":\"ftp://h/x\"}]}}",
                    "application/json");
    });
    // Five times 2^20 is 5,242,880 bytes. The expected message is a failed download and not a
    // failed parse, so the size has to be refused before parsing.
    s.Get("/huge/index.qvtheme", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(std::string(5u << 20, ' '), "application/json");
    });
    s.Get("/slow/index.qvtheme", [this](const httplib::Request&, httplib::Response& r) {
      server.SleepUnlessStopping(std::chrono::milliseconds(300));
      r.set_content(R"({"categories":{"Late":[]}})", "application/json");
    });
    // The text is read when the request arrives, so a test can fill it after SetUp. Handlers run
    // on the server's own threads, so it must be set before the theme address is.
    s.Get("/ok/Saves/demo.es3", [this](const httplib::Request&, httplib::Response& r) {
      r.set_content(remoteDemo, "application/octet-stream");
    });
    ASSERT_TRUE(server.Start());
  }
  strata::test::LoopbackServer server;
  std::string remoteDemo;
};

TEST_F(RemoteThemeTest, EveryDownloadOutcomeRaisesTheEventOnce) {
  FirstFrame();
  struct Case {
    std::string path;
    bool loaded;
    const char* logged;
  } cases[] = {
      {"/ok", true, "Theme package loaded from"},
      {"/missing", false, "Failed to download theme package: "},
      {"/empty", false, "Failed to parse theme package: "},
      {"/html", false, "Failed to parse theme package: "},
      {"/nocat", false, "Failed to parse theme package: "},
      {"/huge", false, "Failed to download theme package: "},
      {"/deep", false, "Failed to parse theme package: the index is nested deeper than"},
      {"/controls", true, "Category: Sky?[2J?forged, Files: 0"},
      {"/slow", true, "Theme package loaded from"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    log.Clear();
    int raised = 0;
    // The handler refers to a local of this round, so it is removed at the end of the round,
    // before that local goes away.
    int id = settings->OnThemePackageLoaded.Subscribe([&] { ++raised; });
    settings->SetThemeUrl(server.Url(c.path));
    ASSERT_TRUE(FramesUntil([&] { return raised > 0; }));
    // The wait above ends at the first event. These further frames give a second one the chance to
    // show up in the count.
    FramesUntil([] { return false; }, 0.1);
    EXPECT_EQ(raised, 1);
    // The missing package follows a good one, so a failed download must also drop the package that
    // was loaded before it.
    EXPECT_EQ(settings->IsRemoteTheme(), c.loaded);
    EXPECT_TRUE(log.Contains(c.loaded ? base::LogLevel::Info : base::LogLevel::Error, c.logged));
    for (const auto& line : log.Lines()) {
      EXPECT_EQ(line.text.find_first_of("\x1b\n"), std::string::npos) << "control character logged";
    }
    settings->OnThemePackageLoaded.Unsubscribe(id);
  }
  // Refused connection: a port with nothing listening.
  log.Clear();
  settings->SetThemeUrl("http://127.0.0.1:1/pack");
  ASSERT_TRUE(FramesUntil([&] { return log.Contains(base::LogLevel::Error, "Failed to download theme package: "); }));
  EXPECT_FALSE(settings->IsRemoteTheme());
}

// The address is stored: a hostile index must be refused again at the next start, not kill it.
TEST_F(RemoteThemeTest, DeepIndexIsRefusedAgainAfterARestart) {
  // The address is written straight to the preferences, as a previous run would have left it, so
  // it is the start-up itself that requests the index.
  prefs.SetString("theme_url", server.Url("/deep"));
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    log.Clear();
    // A new scene over the same preferences acts as the restart. The current scene and the client
    // have to be set again because they belonged to the old one.
    scene = std::make_unique<engine::Scene>("Viewer", Services());
    engine::Scene::SetCurrent(scene.get());
    scene->Backends().Provide<net::HttpClient>(&http);
    BuildScene();
    FirstFrame();
    ASSERT_TRUE(FramesUntil([&] { return log.Contains(base::LogLevel::Error, "nested deeper than"); }));
    EXPECT_EQ(log.Count(base::LogLevel::Error, "Failed to parse theme package"), 1);
    EXPECT_FALSE(settings->IsRemoteTheme());
    // The refusal leaves the stored address alone, which is what makes the second round meet the
    // same index again.
    EXPECT_EQ(prefs.GetString("theme_url"), server.Url("/deep"));
  }
}

TEST_F(RemoteThemeTest, RemoteDemoComesFromThePackageAndAFailedDownloadKeepsTheLayers) {
  AddMediaLayer("Remote", "https://h.test/m");
  FirstFrame();
  // The set is turned into text while its layer still exists, and the container is then refilled
  // with a different one. A change of name is therefore proof that the remote set was loaded.
  remoteDemo = *SerializeLayerContainer(*container);
  ClearLayers(*scene, container);
  AddMediaLayer("Mine", themes / "Forest" / "Images");
  // A local demo exists too: with a package loaded the remote one wins.
  ASSERT_TRUE(SaveLayerContainer(*container, themes / "Saves" / "demo.es3").ok());
  std::string withUser = server.Url("/ok");
  withUser.replace(withUser.find("127.0.0.1"), 0, "user:secret@");
  settings->SetThemeUrl(withUser);
  ASSERT_TRUE(FramesUntil([&] { return settings->IsRemoteTheme(); }));
  FramesUntil([&] { return LayerNames() == std::vector<std::string>{"Remote"}; }, 7);
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Remote"}));
  // The list now comes from the package's categories in index order, and the local Forest folder
  // is not in it.
  EXPECT_EQ(SettingsManager::GetThemeList(), (std::vector<std::string>{"Sky", "Sea"}));
  EXPECT_TRUE(settings->ThemeExists("anything"));
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;

  // A failed download: the local demo does not replace the layers the user has.
  settings->SetThemeUrl(server.Url("/missing"));
  // Six seconds go past the 5.0 s at which a demo load would clear the container.
  FramesUntil([] { return false; }, 6);
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Remote"}));
  EXPECT_TRUE(log.Contains(base::LogLevel::Info, "Keeping the current layers"));
}

// A server may point its layers at the web and into the theme folder, never at other local
// files: those fields are dropped with a warning and the rest of the set plays.
TEST_F(RemoteThemeTest, RemoteLayerSetCannotNameLocalFilesOutsideTheThemeFolder) {
  auto elsewhere = temp.path() / "Elsewhere";
  fs::create_directories(elsewhere);
  // The link lies inside the theme folder but leads out of it, so a comparison of path texts would
  // accept it. The path has to be resolved first.
  fs::create_directory_symlink(elsewhere, themes / "Forest" / "Escape");
  struct Case {
    const char* layer;
    std::string path;
    std::string kept;  // empty: dropped
  } cases[] = {
      {"Web", "https://h.test/m", "https://h.test/m"},
      {"Inside", (themes / "Forest" / "Images").string(), (themes / "Forest" / "Images").string()},
      {"Relative", "Forest/Images", (themes / "Forest" / "Images").string()},
      {"System", "/etc", ""},
      {"Home", elsewhere.string(), ""},
      {"DotDot", (themes / "Forest" / ".." / ".." / "Elsewhere").string(), ""},
      {"Symlink", (themes / "Forest" / "Escape").string(), ""},
      {"FileScheme", "file:///etc", ""},
  };
  for (const auto& c : cases) AddMediaLayer(c.layer, c.path);
  auto* textObject = scene->CreateObject("Secrets", container);
  auto* text = textObject->AddComponent<layers::TextLayer>();
  text->SetLayerName("Secrets");
  text->_textInputType = layers::TextInputType::SpecificFile;
  text->_path = "/etc/passwd";
  FirstFrame();
  // The folders are not made relative here, so each path reaches the loader exactly as the table
  // has it.
  remoteDemo = *SerializeLayerContainer(*container);
  ClearLayers(*scene, container);
  FramesUntil([] { return false; }, 0.1);
  // Warnings logged while these layers were set up would otherwise be counted as coming from the
  // remote load.
  log.Clear();

  settings->SetThemeUrl(server.Url("/ok"));
  ASSERT_TRUE(FramesUntil([&] { return settings->IsRemoteTheme(); }));
  // Eight table rows and the text layer make nine. Waiting for the full number also shows that a
  // refused path costs the layer its field and not its place in the set.
  ASSERT_TRUE(FramesUntil([&] { return LayerNames().size() == std::size(cases) + 1; }, 7));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    layers::MediaLayer* media = nullptr;
    for (auto* m : container->GetComponentsInChildren<layers::MediaLayer>(true))
      if (m->GetLayerName() == c.layer) media = m;
    ASSERT_NE(media, nullptr);
    // Comparing as paths goes by their parts, so a repeated slash makes no difference. A dropped
    // field equals the empty path.
    EXPECT_EQ(fs::path(media->_mediaPath), fs::path(c.kept));
    // The closing quote is part of the search, so a longer layer name cannot match by its
    // beginning. Accepted paths must log no such warning.
    EXPECT_EQ(log.Contains(base::LogLevel::Warning, std::string("Layer '") + c.layer + "'"), c.kept.empty());
  }
  auto texts = container->GetComponentsInChildren<layers::TextLayer>(true);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->_path, "");
  EXPECT_TRUE(log.Contains(base::LogLevel::Warning, "Layer 'Secrets'"));
}

// The second address is set before a frame has run, so the first request is still open when it is
// replaced.
TEST_F(RemoteThemeTest, TheNewestRequestWins) {
  FirstFrame();
  settings->SetThemeUrl(server.Url("/slow"));
  settings->SetThemeUrl(server.Url("/ok"));
  FramesUntil([] { return false; }, 1);
  EXPECT_EQ(SettingsManager::GetThemeList(), (std::vector<std::string>{"Sky", "Sea"})) << "the slow reply never lands";
  // One second is well short of the five after which a demo load acts, so its routine is still
  // waiting and can be counted. A second one would mean that the replaced request had started its
  // own.
  EXPECT_EQ(scene->Routines().CountFor(settings), 1u) << "one demo load waits";
}

}  // namespace
}  // namespace strata::settings
