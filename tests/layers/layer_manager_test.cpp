// The layer registry: active list, arrow keys, caption, create/duplicate, enable-all, loads.
#include <gtest/gtest.h>

#include "fixtures/layer_fixture.h"

namespace strata::layers {
namespace {

using engine::Key;
using strata::testing::FakeLayer;
using strata::testing::FakeMediaLayer;

// Drives the layer manager through a small scene and checks its lists, active layer, index and
// caption after each action. A test builds the scene, adds layers under the container and runs the
// first frame, which registers them; switching a layer on then puts it in the active list. Key
// presses and layer switches go in through the fixture, and the results are read back from the
// manager. Time moves only when a test steps it, so fades and delayed switch-ons can be checked at
// chosen moments.
class LayerManagerTest : public strata::testing::LayerSceneFixture {
 protected:
  // Layers A, B, C under the container, started, then switched on in that order.
  void ThreeActive() {
    // A and B are made as media layers, and the static_cast of a to FakeMediaLayer in the Left and
    // Right test depends on that. C stays a text layer.
    a = AddLayer("A", true);
    b = AddLayer("B", true);
    c = AddLayer("C");
    // The manager has to start and register the layers before any is switched on; after that the
    // active list follows the order of the loop below, with A first and active.
    FirstFrame();
    for (auto* l : {a, b, c}) l->SetLayerEnabled(true);
  }
  FakeLayer *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(LayerManagerTest, StartRegistersContainerLayersAndMakesTheCaption) {
  BuildScene();
  auto* hidden = AddLayer("Hidden");
  hidden->Object().SetActive(false);
  AddLayer("Shown");
  FirstFrame();
  // Registration does not depend on the object being active: Hidden is listed, and ahead of Shown
  // because it was added first.
  EXPECT_EQ(Names(manager->AllLayers()), (std::vector<std::string>{"Hidden", "Shown"}));
  EXPECT_EQ(manager->ActiveLayer(), nullptr);
  EXPECT_EQ(manager->ActiveLayerIndex(), -1);
  ASSERT_NE(manager->Caption(), nullptr);
  auto& captionObj = manager->Caption()->Object();
  EXPECT_EQ(captionObj.Name(), "ActiveLayerText");
  EXPECT_EQ(captionObj.Parent(), ui);
  EXPECT_EQ(captionObj.SiblingIndex(), 0) << "drawn behind the UI object's other children";
  auto* rect = captionObj.GetComponent<engine::RectTransform>();
  ASSERT_NE(rect, nullptr);
  // The anchors span the top edge of the parent from left to right, so a width delta of 0 means
  // full width. The pivot at the top makes the 100 units of height hang down from that edge.
  EXPECT_EQ(rect->anchorMin, (engine::Vec2{0, 1}));
  EXPECT_EQ(rect->anchorMax, (engine::Vec2{1, 1}));
  EXPECT_EQ(rect->pivot, (engine::Vec2{0.5f, 1}));
  EXPECT_EQ(rect->sizeDelta, (engine::Vec2{0, 100}));
  EXPECT_EQ(manager->Caption()->fontSize, 72);
  EXPECT_FLOAT_EQ(CaptionAlpha(), 0.8f);
  EXPECT_EQ(CaptionText(), "");
}

TEST_F(LayerManagerTest, WithoutUiLayerTheRegistryStillWorks) {
  BuildScene(/*withUiLayer=*/false);
  ThreeActive();
  // Without a UI layer there is no caption object, so this test looks only at the active layer.
  EXPECT_EQ(manager->Caption(), nullptr);
  EXPECT_EQ(manager->ActiveLayer(), a);
  Press(Key::Down);
  EXPECT_EQ(manager->ActiveLayer(), b);
}

TEST_F(LayerManagerTest, ArrowKeysWrapAndShowTheCaption) {
  BuildScene();
  ThreeActive();
  EXPECT_EQ(manager->ActiveLayer(), a);
  EXPECT_EQ(CaptionText(), "Active Layer: A");
  struct Step {
    Key key;
    const char* active;
    int index;
  } steps[] = {
      {Key::Up, "C", 2},   // Up on the first selects the last
      {Key::Down, "A", 0}, // Down on the last selects the first
      {Key::Down, "B", 1},
      {Key::Down, "C", 2},
  };
  // The steps build on each other, starting from A at index 0, so their order in the table
  // matters.
  for (const auto& s : steps) {
    Press(s.key);
    EXPECT_EQ(manager->ActiveLayer()->GetLayerName(), s.active);
    EXPECT_EQ(manager->ActiveLayerIndex(), s.index);
    EXPECT_EQ(CaptionText(), std::string("Active Layer: ") + s.active);
    EXPECT_FLOAT_EQ(CaptionAlpha(), 0.8f);
  }
}

TEST_F(LayerManagerTest, CaptionShowsTwoSecondsThenFadesOverHalfASecond) {
  BuildScene();
  ThreeActive();
  Press(Key::Down);  // caption restarts at this frame's time
  // Taken after the press, so the times below count from the moment the caption was shown again.
  double shownAt = Now();
  RunUntil(shownAt + 1.99);
  EXPECT_FLOAT_EQ(CaptionAlpha(), 0.8f);
  // Halfway through the fade, 0.8 has dropped to about 0.4. The wide bounds allow for the length
  // of a frame.
  RunUntil(shownAt + 2.25);
  EXPECT_GT(CaptionAlpha(), 0.2f);
  EXPECT_LT(CaptionAlpha(), 0.6f);
  RunUntil(shownAt + 2.6);
  EXPECT_FLOAT_EQ(CaptionAlpha(), 0.0f);
  EXPECT_EQ(CaptionText(), "Active Layer: B") << "the text stays";
}

TEST_F(LayerManagerTest, KeysDoNothingWithoutEnabledLayers) {
  BuildScene();
  auto* m = static_cast<FakeMediaLayer*>(AddLayer("M", true));
  FirstFrame();
  // M is registered but never switched on, so there is no active layer for any key to act on.
  for (Key k : {Key::Up, Key::Down, Key::Left, Key::Right}) Press(k);
  EXPECT_EQ(manager->ActiveLayer(), nullptr);
  EXPECT_EQ(m->next + m->prev, 0);
}

TEST_F(LayerManagerTest, LeftAndRightStepOnlyMediaLayers) {
  BuildScene();
  ThreeActive();
  auto* media = static_cast<FakeMediaLayer*>(a);
  Press(Key::Right);
  Press(Key::Left);
  Press(Key::Left);
  EXPECT_EQ(media->next, 1);
  EXPECT_EQ(media->prev, 2);
  // Up and Right in one frame: the horizontal key acts on the newly selected layer (C, a text
  // layer here, which ignores it); Down and Left: Left acts on the new one (A after wrapping).
  PressTogether({Key::Up, Key::Right});
  EXPECT_EQ(manager->ActiveLayer(), c);
  // A was active when the keys went down, yet its count stays at 1: Up is handled before Right.
  EXPECT_EQ(media->next, 1);
  PressTogether({Key::Down, Key::Left, Key::Right});  // Left wins over Right
  EXPECT_EQ(manager->ActiveLayer(), a);
  EXPECT_EQ(media->prev, 3);
  EXPECT_EQ(media->next, 1);
}

TEST_F(LayerManagerTest, SwitchingLayersOffKeepsTheIndexRules) {
  BuildScene();
  ThreeActive();
  Press(Key::Up);  // C active, index 2
  // The list shrinks to B, C while the index stays at 2, now one past the end. Down then moves to
  // 3, which is beyond the list, and wraps to 0.
  a->SetLayerEnabled(false);
  EXPECT_EQ(manager->ActiveLayer(), c);
  EXPECT_EQ(manager->ActiveLayerIndex(), 2) << "the index is not adjusted";
  Press(Key::Down);
  EXPECT_EQ(manager->ActiveLayer(), b) << "wraps to index 0";
  EXPECT_EQ(manager->ActiveLayerIndex(), 0);

  // Switching the active layer off makes the first remaining entry active, not its neighbour.
  a->SetLayerEnabled(true);  // active list: B, C, A
  Press(Key::Down);          // C
  // B, A remain. A has moved into C's place, but B is chosen because it is first.
  c->SetLayerEnabled(false);
  EXPECT_EQ(manager->ActiveLayer(), b);
  EXPECT_EQ(CaptionText(), "Active Layer: B");

  // A takes over when B goes, and only the last switch-off leaves no active layer, index -1 and an
  // empty caption.
  b->SetLayerEnabled(false);
  a->SetLayerEnabled(false);
  EXPECT_EQ(manager->ActiveLayer(), nullptr);
  EXPECT_EQ(manager->ActiveLayerIndex(), -1);
  EXPECT_EQ(CaptionText(), "");
  c->SetLayerEnabled(true);
  EXPECT_EQ(manager->ActiveLayer(), c);
  EXPECT_EQ(manager->ActiveLayerIndex(), 0);
}

TEST_F(LayerManagerTest, SwitchingOnAgainRunsTheHookButKeepsTheLists) {
  BuildScene();
  ThreeActive();
  int hooks = b->enabledHooks;
  auto before = Names(manager->ActiveLayers());
  // A made-up text shows up any rewrite of the caption, even one that would put back the same
  // words.
  manager->Caption()->text = "marker";
  b->SetLayerEnabled(true);
  EXPECT_EQ(b->enabledHooks, hooks + 1);
  EXPECT_EQ(Names(manager->ActiveLayers()), before);
  EXPECT_EQ(manager->ActiveLayer(), a);
  EXPECT_EQ(CaptionText(), "marker") << "joining behind the active layer shows no caption";
}

TEST_F(LayerManagerTest, CreateLayerPicksTheTemplateByKind) {
  BuildScene();
  FirstFrame();
  struct Case {
    LayerTypes type;
    const char* templateName;
    const char* panel;
  } cases[] = {
      {LayerTypes::Media, "MediaLayer", "MediaPanel"},
      {LayerTypes::Audio, "MediaLayer", "AudioPanel"},
      {LayerTypes::Spirals, "MediaLayer", "SpiralsPanel"},
      {LayerTypes::None, "MediaLayer", "MediaPanel"},
      {LayerTypes::Texts, "TextLayer", "TextPanel"},
      {LayerTypes::Binaural, "BinauralLayer", "BinauralPanel"},
      {LayerTypes::Metronome, "MetronomeLayer", "MetronomePanel"},
  };
  for (const auto& c : cases) {
    // A created layer is registered at once, with no frame in between, and becomes the last child
    // of the container.
    auto* layer = manager->CreateLayer(c.type);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetLayerName(), "New Layer");
    EXPECT_EQ(layer->Object().Name(), c.templateName);
    EXPECT_EQ(layer->Object().Parent(), container);
    EXPECT_EQ(container->Children().back().get(), &layer->Object());
    EXPECT_EQ(manager->GetSettingsPrefab(c.type)->Name(), c.panel);
    EXPECT_TRUE(manager->ActiveLayers().empty()) << "created layers are not switched";
  }
  EXPECT_EQ(manager->AllLayers().size(), 7u);
  // Index 1 is the layer made by the second case, Audio. It needs a frame to start before its type
  // is read.
  auto* audio = manager->AllLayers()[1];
  StepSeconds(0.01);
  EXPECT_EQ(audio->GetLayerType(), LayerTypes::Media) << "an audio layer is a media layer once started";
  // A value outside the enum falls back to the media panel, as None does.
  EXPECT_EQ(manager->GetSettingsPrefab(static_cast<LayerTypes>(42))->Name(), "MediaPanel");
}

TEST_F(LayerManagerTest, CreateAndDuplicateNeedAContainerAndATemplate) {
  BuildScene();
  auto* l = AddLayer("L");
  FirstFrame();
  // The container is still active here, so the null below comes from the missing template alone.
  // The media template is left in place, so the later nulls come from the container.
  manager->_textLayerPrefab.reset();
  EXPECT_EQ(manager->CreateLayer(LayerTypes::Texts), nullptr);
  container->SetActive(false);  // a tag search no longer finds it
  EXPECT_EQ(manager->CreateLayer(LayerTypes::Media), nullptr);
  EXPECT_EQ(manager->DuplicateLayer(l), nullptr);
}

TEST_F(LayerManagerTest, DuplicatesAreNamedAfterTheirSource) {
  BuildScene();
  auto* src = AddLayer("Waves");
  FirstFrame();
  src->SetLayerEnabled(false);
  auto* copy = manager->DuplicateLayer(src);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetLayerName(), "Waves (Copy)");
  EXPECT_FALSE(copy->IsLayerEnabled()) << "keeps the source's flag";
  // The suffix is added to the source's current name with no check for an earlier one, so copying
  // a copy repeats it.
  auto* copy2 = manager->DuplicateLayer(copy);
  EXPECT_EQ(copy2->GetLayerName(), "Waves (Copy) (Copy)");
  EXPECT_EQ(container->Children().back().get(), &copy2->Object());
  EXPECT_EQ(manager->AllLayers().size(), 3u);
}

TEST_F(LayerManagerTest, EnableAllSwitchesOffThenOnOneByOne) {
  BuildScene();
  ThreeActive();
  FakeLayer* layers[] = {a, b, c};
  manager->EnableAllLayers();
  // No frame has run since the call, so the switching off happens inside EnableAllLayers itself
  // and only the switching on is delayed.
  for (auto* l : layers) EXPECT_FALSE(l->IsLayerEnabled()) << "all off at once";
  double start = Now();
  // -1 marks a layer not yet seen on, so only the first sighting is recorded.
  std::vector<double> onAt(3, -1);
  while (Now() < start + 0.7) {
    StepSeconds(0.01);
    for (int i = 0; i < 3; ++i)
      if (onAt[i] < 0 && layers[i]->IsLayerEnabled()) onAt[i] = Now() - start;
  }
  // The first layer waits 0.2 s and each further one 0.1 s more, so the third comes on at 0.2 + 2
  // * 0.1 = 0.4. The tolerance only covers rounding in the summed 0.01 s steps.
  EXPECT_NEAR(onAt[0], 0.2, 1e-9);
  EXPECT_NEAR(onAt[1], 0.3, 1e-9);
  EXPECT_NEAR(onAt[2], 0.4, 1e-9);
  EXPECT_EQ(manager->ActiveLayer(), a) << "the first switched on is the active one";
  EXPECT_EQ(Names(manager->ActiveLayers()), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(LayerManagerTest, EnableAllEndsHalfASecondAfterItsStart) {
  BuildScene();
  ThreeActive();
  manager->EnableAllLayers();
  double start = Now();
  RunUntil(start + 0.49);
  // Switching A on at 0.2 s shows the caption, whose 2.5 s run is still going. The enable-all
  // routine outlives its last switch-on at 0.4 s by another 0.1 s, and then only the fade is left.
  EXPECT_EQ(scene->Routines().CountFor(manager), 2u) << "the caption fade and enable-all";
  RunUntil(start + 0.5);
  EXPECT_EQ(scene->Routines().CountFor(manager), 1u);
}

TEST_F(LayerManagerTest, EnableAllSkipsLayersDestroyedMeanwhile) {
  BuildScene();
  ThreeActive();
  manager->EnableAllLayers();
  // The sequence is already under way when B goes, so it must notice the loss before B's turn and
  // still reach C.
  scene->Destroy(&b->Object());
  RunUntil(Now() + 0.6);
  EXPECT_EQ(Names(manager->ActiveLayers()), (std::vector<std::string>{"A", "C"}));
}

TEST_F(LayerManagerTest, ADestroyedLayerLeavesBothLists) {
  BuildScene();
  ThreeActive();
  scene->Destroy(&a->Object());
  // The destroyed layer has left the lists once this step has run.
  StepSeconds(0.01);
  EXPECT_EQ(Names(manager->AllLayers()), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(Names(manager->ActiveLayers()), (std::vector<std::string>{"B", "C"}));
  // Unlike switching off, destroying the active layer picks no successor. Down then goes from -1
  // to 0, which is B.
  EXPECT_EQ(manager->ActiveLayer(), nullptr);
  EXPECT_EQ(manager->ActiveLayerIndex(), -1);
  EXPECT_EQ(CaptionText(), "Active Layer: A") << "the caption is left as it is";
  Press(Key::Down);
  EXPECT_EQ(manager->ActiveLayer(), b);
}

TEST_F(LayerManagerTest, RegisterLoadedLayersAfterAFadeKeepsTheCaptionInvisible) {
  BuildScene();
  ThreeActive();
  // Three seconds outlast the 2 s display and the 0.5 s fade, so the caption is fully transparent
  // before the reload.
  RunUntil(Now() + 3);
  ASSERT_FLOAT_EQ(CaptionAlpha(), 0);
  manager->RegisterLoadedLayers();
  EXPECT_EQ(CaptionText(), "Active Layer: A");
  EXPECT_FLOAT_EQ(CaptionAlpha(), 0);
  // The active layer and index 0 are set while the active list is still empty, so until it is
  // filled the index must not be used to look into that list.
  EXPECT_EQ(manager->ActiveLayer(), a);
  EXPECT_EQ(manager->ActiveLayerIndex(), 0);
  EXPECT_TRUE(manager->ActiveLayers().empty()) << "the enable-all after a load fills it";
  EXPECT_EQ(manager->AllLayers().size(), 3u);
  manager->ClearAllLayers();
  EXPECT_TRUE(manager->AllLayers().empty());
  EXPECT_EQ(CaptionText(), "");
}

TEST_F(LayerManagerTest, ASecondEnableAllStopsTheFirst) {
  BuildScene();
  // These locals hide the fixture's members of the same names, which stay null in this test.
  auto* a = AddLayer("A");
  auto* b = AddLayer("B");
  FirstFrame();
  manager->EnableAllLayers();  // off now, A on at 0.2 s, B at 0.3 s
  const double t0 = Now();
  RunUntil(t0 + 0.25);
  ASSERT_TRUE(a->IsLayerEnabled());
  manager->EnableAllLayers();  // a second load: off again, A on at 0.45 s, B at 0.55 s
  EXPECT_FALSE(a->IsLayerEnabled());
  // The second call restarts the wait: 0.25 + 0.2 puts A at 0.45 s. Just before that both must be
  // off, which also rules out a leftover switch-on from the first sequence.
  RunUntil(t0 + 0.44);
  EXPECT_FALSE(a->IsLayerEnabled());
  EXPECT_FALSE(b->IsLayerEnabled()) << "the first sequence would have switched it on at 0.3 s";
  RunUntil(t0 + 0.45);
  EXPECT_TRUE(a->IsLayerEnabled());
  EXPECT_FALSE(b->IsLayerEnabled());
  RunUntil(t0 + 0.55);
  EXPECT_TRUE(b->IsLayerEnabled());
}

TEST_F(LayerManagerTest, GetAllLayersReadsTheContainersDirectChildren) {
  BuildScene();
  auto* top = AddLayer("Top");
  auto* nested = scene->CreateObject("Nested", &top->Object());
  // This layer sits one level below the container's children, so it must not be listed. The child
  // without a layer component is passed over too.
  nested->AddComponent<FakeLayer>();
  scene->CreateObject("NoLayer", container);
  AddLayer("Second");
  FirstFrame();
  EXPECT_EQ(Names(manager->GetAllLayers()), (std::vector<std::string>{"Top", "Second"}));
}

}  // namespace
}  // namespace strata::layers
