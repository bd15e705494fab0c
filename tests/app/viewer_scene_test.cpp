// The "Viewer" scene as assembled for the program.
#include <gtest/gtest.h>

#include "app/viewer_scene.h"
#include "engine/audio_listener.h"
#include "engine/camera.h"
#include "engine/layout.h"
#include "fixtures/scene_fixture.h"
#include "settings/file_path_util.h"

namespace strata::app {
namespace {

class ViewerSceneTest : public strata::testing::SceneFixture {};

TEST_F(ViewerSceneTest, ObjectsCarryTheTagsTheComponentsLookFor) {
  settings::FilePathUtil::SetDataPath(paths.dataPath);
  auto v = BuildViewerScene(*scene, Templates());
  for (const char* tag : {"MainCamera", "MainCanvas", "UILayer", "LayerContainer", "Manager"})
    EXPECT_NE(scene->FindWithTag(tag), nullptr) << tag;
  EXPECT_EQ(settings::SettingsManager::GetInstance(), v.settings);
  EXPECT_EQ(v.settings->LayerManager(), v.layerManager);
  // Planes: Bottom is the canvas's first child so it is drawn first; Top is drawn last.
  EXPECT_EQ(v.settings->GetDepthLayer(layers::DepthPosition::Bottom), v.canvas->Child(0));
  EXPECT_EQ(v.settings->GetDepthLayer(layers::DepthPosition::Top), v.canvas->Child(4));
  EXPECT_EQ(v.settings->GetDepthLayer(layers::DepthPosition::Top)->Name(), "Top");
  EXPECT_EQ(v.settings->GetFullPath(), *settings::FilePathUtil::GetLocalFolder("Themes"));
  FirstFrame();
  ASSERT_NE(v.layerManager->Caption(), nullptr);
  EXPECT_EQ(&v.layerManager->Caption()->Object(), v.uiLayer->Child(0));
  EXPECT_EQ(engine::Camera::Main(*scene)->backgroundColor, kViewerBackground);
}

}  // namespace
}  // namespace strata::app
