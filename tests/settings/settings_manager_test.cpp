// The settings manager's single-instance rule, preference restore, volume, themes address,
// depth planes and the folder utilities.
#include <gtest/gtest.h>

#include "fixtures/layer_fixture.h"

namespace strata::settings {
namespace {

using layers::DepthPosition;

// Stored preferences are read while the settings component is created, so tests that need
// particular values write them before calling BuildScene(). Restarting within a test means a new
// scene, SetCurrent() and another BuildScene(), while the fixture's preferences carry over.
class SettingsManagerTest : public strata::testing::LayerSceneFixture {};

TEST_F(SettingsManagerTest, RestoresVolumeMuteAndThemeFolderAtCreation) {
  // hasMute separates a missing key from a stored 0; both must start unmuted. pauseWrites counts
  // writes to the listener's pause state, which Paused() alone can't show: an unneeded write of
  // false would look the same.
  struct Case {
    bool hasMute;
    int mute;
    bool muted;
    int pauseWrites;
  } cases[] = {
      {false, 0, false, 0},
      {true, 0, false, 0},
      {true, 1, true, 1},
      {true, 2, false, 0},  // only 1 means muted; the pause state is not touched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mute);
    scene = std::make_unique<engine::Scene>("Viewer", Services());
    engine::Scene::SetCurrent(scene.get());
    // Clears the listener's state and write count, so that the muted case doesn't leak into the
    // next one.
    listener = {};
    // Preferences outlive the scene, so a value stored by the previous case must go before this
    // one decides whether to set its own.
    prefs.DeleteKey("global_mute");
    if (c.hasMute) prefs.SetInt("global_mute", c.mute);
    prefs.SetFloat("global_volume", 0.25f);
    BuildScene();
    EXPECT_EQ(settings->GetGlobalMute(), c.muted);
    EXPECT_EQ(listener.Paused(), c.muted);
    EXPECT_EQ(listener.pauseWrites, c.pauseWrites);
    EXPECT_FLOAT_EQ(settings->GetGlobalVolume(), 0.25f);
    EXPECT_FLOAT_EQ(listener.Volume(), 0.25f);
  }
  // With no theme_folder set by this test, the path falls back to the local Themes folder; a
  // stored folder, as below, is used unchanged.
  EXPECT_EQ(settings->GetFullPath(), *FilePathUtil::GetLocalFolder("Themes"));
  prefs.SetString("theme_folder", "/media/themes/");
  scene = std::make_unique<engine::Scene>("Viewer", Services());
  engine::Scene::SetCurrent(scene.get());
  BuildScene();
  EXPECT_EQ(settings->GetFullPath(), "/media/themes/");
}

TEST_F(SettingsManagerTest, OnlyATaggedLaterInstanceReplacesTheFirst) {
  BuildScene();
  ASSERT_EQ(SettingsManager::GetInstance(), settings);
  auto* stray = scene->CreateObject("Stray")->AddComponent<SettingsManager>();
  EXPECT_EQ(SettingsManager::GetInstance(), settings);
  // The refusal happens while the component is being added: it is already marked here, but it
  // leaves its object only once a frame has run.
  EXPECT_TRUE(stray->BeingDestroyed());
  FirstFrame();
  EXPECT_EQ(scene->Find("Stray")->GetComponent<SettingsManager>(), nullptr) << "removed itself";

  auto* second = scene->CreateObject("Manager2");
  // The tag must be on the object before AddComponent, because the choice between the two
  // instances is made during that call. Set afterwards, the component would be treated like the
  // stray above.
  second->SetTag("Manager");
  auto* replacement = second->AddComponent<SettingsManager>();
  EXPECT_EQ(SettingsManager::GetInstance(), replacement);
  StepSeconds(0.01);
  EXPECT_EQ(managerObject->GetComponent<SettingsManager>(), nullptr);
  EXPECT_NE(scene->Find("Manager"), nullptr) << "the replaced instance's object stays";
}

// The layers find their planes through the scene, not through the settings subsystem: only the
// living instance provides them, and a destroyed one leaves the scene without.
TEST_F(SettingsManagerTest, TheLivingInstanceProvidesTheDepthPlanes) {
  BuildScene();
  // An untagged extra instance must not take over the scene's depth plane entry when it is
  // refused.
  scene->CreateObject("Stray")->AddComponent<SettingsManager>();
  EXPECT_EQ(scene->Backends().Find<layers::DepthPlanes>(), settings);
  EXPECT_EQ(layers::DepthPlanes::Find(*scene, DepthPosition::Top), settings->_layerPosiitons[4].get());
  EXPECT_EQ(layers::DepthPlanes::Find(*scene, DepthPosition::Bottom), settings->_layerPosiitons[0].get());
  scene->Destroy(managerObject);
  // The step lets the destruction run; afterwards the lookups must give null, not a pointer to the
  // dead component.
  StepSeconds(0.01);
  EXPECT_EQ(scene->Backends().Find<layers::DepthPlanes>(), nullptr);
  EXPECT_EQ(layers::DepthPlanes::Find(*scene, DepthPosition::Top), nullptr);
}

TEST_F(SettingsManagerTest, GetInstanceMakesABareOneWhenNoneLives) {
  BuildScene();
  scene->Destroy(managerObject);
  StepSeconds(0.01);
  auto* bare = SettingsManager::GetInstance();
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->LayerManager(), nullptr);
  // An instance made on demand has no planes linked, so the lookup returns null and logs the
  // element's index, which is 4 for Top.
  EXPECT_EQ(bare->GetDepthLayer(DepthPosition::Top), nullptr);
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "Depth plane 4 is not linked"));
  EXPECT_EQ(SettingsManager::GetInstance(), bare);
}

TEST_F(SettingsManagerTest, ScaledVolumeIsClamped) {
  prefs.SetFloat("global_volume", 0.8f);
  BuildScene();
  // The argument is multiplied by the stored 0.8 and the product is then clamped to 0..1: 2 gives
  // 1.6 and so 1, -1 gives -0.8 and so 0, and 0.5 gives 0.4.
  struct Case {
    float in, out;
  } cases[] = {{2, 1}, {-1, 0}, {0.5f, 0.4f}, {0, 0}};
  for (auto c : cases) EXPECT_FLOAT_EQ(SettingsManager::GetGlobalVolume(c.in), c.out) << c.in;
  settings->SetGlobalVolume(1.5f);
  EXPECT_FLOAT_EQ(settings->GetGlobalVolume(), 1.5f) << "no clamping on the setting itself";
  EXPECT_FLOAT_EQ(prefs.GetFloat("global_volume"), 1.5f);
  EXPECT_FALSE(prefs.SaveCount()) << "setting writes are not flushed";
}

TEST_F(SettingsManagerTest, MuteWritesOneOrZeroAndPausesTheListener) {
  BuildScene();
  SettingsManager::ToggleMute();
  EXPECT_TRUE(settings->GetGlobalMute());
  EXPECT_EQ(prefs.GetInt("global_mute", -1), 1);
  EXPECT_TRUE(listener.Paused());
  SettingsManager::ToggleMute();
  // The fallback of -1 tells a stored 0 from a missing key, so this shows that unmuting writes the
  // value and doesn't delete it.
  EXPECT_EQ(prefs.GetInt("global_mute", -1), 0);
  EXPECT_FALSE(listener.Paused());
}

TEST_F(SettingsManagerTest, StartDownloadsTheStoredPackageOrLoadsTheDemo) {
  BuildScene();
  FirstFrame();
  EXPECT_EQ(settings->demoLoadsStarted, 1);
  EXPECT_EQ(settings->downloadsStarted, 0);

  // Must be stored before the new scene is built. The counters checked below belong to the new
  // settings component, so they start from zero again.
  prefs.SetString("theme_url", "https://example.org/pack");
  scene = std::make_unique<engine::Scene>("Viewer", Services());
  engine::Scene::SetCurrent(scene.get());
  BuildScene();
  FirstFrame();
  EXPECT_EQ(settings->downloadsStarted, 1);
  EXPECT_EQ(settings->demoLoadsStarted, 1) << "the end of the download (at once here: no HTTP client) starts it";
  EXPECT_EQ(settings->GetThemeUrl(), "https://example.org/pack");
}

TEST_F(SettingsManagerTest, EverySetThemeUrlStartsADownloadAndClearRaisesTheEvent) {
  BuildScene();
  FirstFrame();
  int before = settings->downloadsStarted;
  settings->SetThemeUrl("https://a.example/x");
  // The same address again still counts as a second download: an unchanged value is not skipped.
  settings->SetThemeUrl("https://a.example/x");
  EXPECT_EQ(settings->downloadsStarted, before + 2);
  EXPECT_EQ(prefs.GetString("theme_url"), "https://a.example/x");

  int raised = 0;
  settings->OnThemePackageLoaded.Subscribe([&] { ++raised; });
  // Puts a remote theme in place first, so the checks after ClearThemeUrl() show that it was
  // really dropped.
  settings->SetRemoteTheme(ThemePackage{});
  EXPECT_TRUE(settings->IsRemoteTheme());
  int demos = settings->demoLoadsStarted;
  settings->ClearThemeUrl();
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(settings->IsRemoteTheme());
  EXPECT_EQ(settings->RemoteTheme(), nullptr);
  EXPECT_EQ(prefs.GetString("theme_url", "x"), "");
  EXPECT_EQ(settings->demoLoadsStarted, demos) << "no demo load";
}

TEST_F(SettingsManagerTest, DepthPlanesMapTopToTheLastElement) {
  BuildScene();
  // Position p maps to plane 4 - p, so 1 gives Plane3. The out-of-range 7 gets Plane0, the same as
  // position 4.
  struct Case {
    int pos;
    const char* plane;
  } cases[] = {{0, "Plane4"}, {1, "Plane3"}, {2, "Plane2"}, {3, "Plane1"}, {4, "Plane0"}, {7, "Plane0"}};
  for (auto c : cases)
    EXPECT_EQ(settings->GetDepthLayer(static_cast<DepthPosition>(c.pos))->Name(), c.plane) << c.pos;
  EXPECT_EQ(SettingsManager::GetLayerManager(), manager);
}

TEST(SettingsStaticsTest, PageArgumentsAndUrlDecoding) {
  using V = std::vector<std::string>;
  // The query is cut at both = and & into one flat list, names and values alternating. Empty parts
  // are kept: the three separators in the next address give four entries.
  EXPECT_EQ(SettingsManager::ArgumentsFromPageAddress("https://play.host.test/app?a=1&b=2", "host.test"),
            (V{"a", "1", "b", "2"}));
  EXPECT_EQ(SettingsManager::ArgumentsFromPageAddress("https://play.host.test/app?a=&&b", "host.test"),
            (V{"a", "", "", "b"}));
  // The host doesn't match the expected one, so the query is ignored.
  EXPECT_EQ(SettingsManager::ArgumentsFromPageAddress("https://other.test/?a=1", "host.test"), V{});
  // Decoding repeats until nothing changes: %2541 becomes %41 and then A. A percent sign without
  // two hex digits after it stays as it is.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"%2541", "A"}, {"a%20b", "a b"}, {"100%", "100%"}, {"%zz", "%zz"}, {"%25", "%"}, {"", ""}};
  for (auto c : cases) EXPECT_EQ(SettingsManager::DecodeUrlString(c.in), c.out) << c.in;
}

TEST(FilePathUtilTest, FoldersAboveTheDataPath) {
  // The data path is static state, so every check below depends on the latest SetDataPath() call.
  FilePathUtil::SetDataPath("/opt/strata/bin/strata_data");
  EXPECT_EQ(*FilePathUtil::GetLocalFolder(), "/opt/strata/bin/");
  EXPECT_EQ(*FilePathUtil::GetLocalFolder(""), "/opt/strata/bin/");
  // A named folder sits two levels above the data path, beside bin, while the call without a name
  // gives the folder one level above.
  EXPECT_EQ(*FilePathUtil::GetLocalFolder("Themes"), "/opt/strata/Themes/");
  EXPECT_EQ(*FilePathUtil::GetLocalFile("a.txt"), "/opt/strata/bin/a.txt");
  // Unlike GetLocalFolder("Themes"), a folder given with a file name stays under bin.
  EXPECT_EQ(*FilePathUtil::GetLocalFile("Saves", "demo.es3"), "/opt/strata/bin/Saves/demo.es3");
  EXPECT_EQ(*FilePathUtil::GetFilePath("x"), "/opt/strata/bin/x");
  EXPECT_EQ(FilePathUtil::GetSettingPath(), "");
  FilePathUtil::SetDataPath("/opt/strata/bin/strata_data/");
  EXPECT_EQ(*FilePathUtil::GetLocalFolder("Themes"), "/opt/strata/Themes/") << "a trailing slash changes nothing";
  FilePathUtil::SetDataPath("/top/data");
  EXPECT_EQ(*FilePathUtil::GetLocalFolder("Themes"), "/Themes/");
  // One level up is already the root, so the unnamed call still works, but a named folder needs a
  // second level and returns an error.
  FilePathUtil::SetDataPath("/data");
  EXPECT_FALSE(FilePathUtil::GetLocalFolder("Themes").ok()) << "less than two levels below the root";
  EXPECT_EQ(*FilePathUtil::GetLocalFolder(), "/");
}

}  // namespace
}  // namespace strata::settings
