// The media layer panel over a real media layer: the fill (which writes nothing), the change
// table on the manual clock (what acts at once, what from the next item), the path rule with its
// folder field, the switched-off cases, and a panel bound to another kind.
#include "editor/media_layer_values.h"

#include <gtest/gtest.h>

#include <functional>

#include "editor/folder_input_field.h"
#include "layer_panel_fixture.h"
#include "layers/media_layer.h"
#include "layers/text_layer.h"

namespace strata::editor {
namespace {

namespace fs = std::filesystem;
using layers::DepthPosition;
using layers::LayerTypes;
using layers::MediaLayer;

// Gives each test a media layer over real image files in two folders, so a change of folder can be
// seen in what the layer lists and shows.
class MediaLayerValuesTest : public testing::LayerPanelFixture {
 protected:
  void SetUp() override {
    LayerPanelFixture::SetUp();
    folderA = temp.path() / "a";
    folderB = temp.path() / "b";
    fs::create_directories(folderA);
    fs::create_directories(folderB);
    // Three files here and two in the other folder, so the length of the layer's file list tells
    // which folder it has read.
    for (const char* name : {"one.bmp", "two.bmp", "three.bmp"}) WriteBmp(folderA / name, 8, 4);
    for (const char* name : {"four.bmp", "five.bmp"}) WriteBmp(folderB / name, 4, 8);
  }
  // The path and display time are set before the first frame, so the layer starts with them. Equal
  // minimum and maximum make each picture last exactly 2 s, which the timed tests rely on.
  MediaLayer* AddMedia(bool enabled = true) {
    auto* obj = scene->CreateObject("Pictures", container);
    auto* layer = obj->AddComponent<MediaLayer>();
    layer->SetLayerName("Pictures");
    layer->_mediaPath = folderA.string();
    layer->_imageDisplayMinLength = layer->_imageDisplayMaxLength = 2;
    FirstFrame();
    // Switched only after the first frame, so a layer made with enabled off has still had its
    // start-up frame in its default state.
    layer->SetLayerEnabled(enabled);
    return layer;
  }
  // OpenFilled runs five frames of 0.05 s, so 0.25 s have passed on return: beyond the panel's 0.2
  // s wait, and already part of the current picture's 2 s.
  MediaLayerValues* OpenOn(MediaLayer* layer) { return OpenFilled<MediaLayerValues>(layer, LayerTypes::Media); }
  static int IndexOf(ui::Dropdown* list, const char* text) { return list->IndexOf(text); }

  fs::path folderA, folderB;
};

TEST_F(MediaLayerValuesTest, FillShowsTheLayerAndWritesNothing) {
  auto* layer = AddMedia();
  layer->_minOpacity = 0.3f;
  layer->_maxOpacity = 0.6f;
  layer->_imageDisplayMinLength = 4;
  layer->_imageDisplayMaxLength = 9;
  layer->_playAudio = false;
  layer->_useSpiralEffect = true;
  layer->_spiralTightness = 2.5f;
  layer->_depthPos = DepthPosition::LowerMiddle;
  layer->_videoPlayType = layers::VideoPlayType::RandomizedStart;
  // Taken after the direct field writes and before the panel opens, so a later difference can only
  // come from opening and filling the panel. The running item's clock is left out of the snapshot,
  // since the frames move it.
  const auto before = Snapshot(*layer);
  auto* panel = OpenOn(layer);
  ASSERT_TRUE(panel->Listening());
  EXPECT_EQ(Snapshot(*layer), before);
  // One line of each kind shows that the panel filled once and connected its controls once; a
  // second connection would apply each edit twice.
  EXPECT_EQ(log.Count(base::LogLevel::Info, "Updating Fields..."), 1);
  EXPECT_EQ(log.Count(base::LogLevel::Info, "Creating Event Handlers"), 1);

  EXPECT_EQ(panel->Title().Text(), "Editing Pictures [ Media Layer ]");
  EXPECT_EQ(panel->PathField()->Text(), folderA.string()) << "the fill replaces the theme folder the field wrote";
  EXPECT_EQ(panel->RowWidget<ui::Dropdown>("_depthPos")->SelectedText(), "LowerMiddle");
  EXPECT_EQ(panel->RowWidget<ui::Dropdown>("_videoPlayType")->SelectedText(), "RandomizedStart");
  EXPECT_EQ(panel->RowWidget<ui::Dropdown>("_resizeType")->SelectedText(), "Fit");
  auto* opacity = panel->RowWidget<ui::RangeSlider>("_minOpacity");
  EXPECT_FLOAT_EQ(opacity->LowValue(), 0.3f);
  EXPECT_FLOAT_EQ(opacity->HighValue(), 0.6f);
  auto* duration = panel->RowWidget<ui::RangeSlider>("_imageDisplayMinLength");
  EXPECT_FLOAT_EQ(duration->LowValue(), 4);
  EXPECT_FLOAT_EQ(duration->HighValue(), 9);
  EXPECT_FALSE(panel->RowWidget<ui::Toggle>("_playAudio")->IsOn());
  EXPECT_TRUE(panel->RowWidget<ui::Toggle>("_useSpiralEffect")->IsOn());
  EXPECT_FLOAT_EQ(panel->RowWidget<ui::Slider>("_spiralTightness")->Value(), 2.5f);
  // Files can be picked as well as folders, because the path rule turns a picked picture into its
  // folder.
  EXPECT_EQ(panel->PathSelector()->_pickMode, engine::PickMode::FilesAndFolders);

  // Bounds are the declared ranges (the display time's a usable part of it); each two-handle
  // slider says its values under it.
  struct Bounds {
    const char* field;
    float lo, hi;
  } bounds[] = {{"_minOpacity", 0, 1}, {"_imageDisplayMinLength", 0, 120}, {"_minVolume", 0, 1},
                {"_spiralStrength", 0, 10}, {"_spiralTightness", 0.1f, 10}, {"_spiralTimeScale", 0, 2}};
  // A row is either a one-handle or a two-handle slider, so both casts are tried. If neither fits,
  // lo and hi stay 0 and the check of the upper bound fails, as no expected upper bound is 0.
  for (const auto& b : bounds) {
    SCOPED_TRACE(b.field);
    ui::Widget* w = panel->RowWidget<ui::Widget>(b.field);
    float lo = 0, hi = 0;
    if (auto* r = dynamic_cast<ui::RangeSlider*>(w)) lo = r->Min(), hi = r->Max();
    if (auto* s = dynamic_cast<ui::Slider*>(w)) lo = s->Min(), hi = s->Max();
    EXPECT_FLOAT_EQ(lo, b.lo);
    EXPECT_FLOAT_EQ(hi, b.hi);
  }
  // Finds the text under a slider as the very next control in the panel, so it depends on the
  // order of the controls. Writing the bound as i + 1 < size keeps the look-ahead in range and
  // also holds for an empty list, where size - 1 would wrap round.
  auto texts = [&](const ui::Widget* slider) {
    const auto& kids = panel->Controls().Children();
    for (size_t i = 0; i + 1 < kids.size(); ++i)
      if (kids[i].get() == slider)
        if (auto* label = dynamic_cast<ui::Label*>(kids[i + 1].get())) return label->Text();
    return std::string("<none>");
  };
  // Shares are shown as percentages and times in seconds: 0.3 and 0.6 give "30% - 60%", 4 and 9
  // give "4 s - 9 s".
  EXPECT_EQ(texts(opacity), "30% - 60%");
  EXPECT_EQ(texts(duration), "4 s - 9 s");
  // This test never sets the volume, so the text shows the layer's own defaults, 0.5 and 1.
  EXPECT_EQ(texts(panel->RowWidget<ui::RangeSlider>("_minVolume")), "50% - 100%");
}

// Each row of the change table, on the manual clock: what shows at once, and what only from
// the layer's next item (the items last 2 s).
TEST_F(MediaLayerValuesTest, EachChangeActsAtOnceOrFromTheNextItem) {
  struct Case {
    const char* control;
    std::function<void(MediaLayerValues&)> act;
    std::function<bool(MediaLayer&)> seen;  // the change visible in the layer's output
    // Whether the change must show before the current item ends. From the next item on it must
    // show in either case.
    bool atOnce;
  } cases[] = {
      {"opacity", [](MediaLayerValues& p) { p.RowWidget<ui::RangeSlider>("_minOpacity")->UserSetValues(0.1f, 0.15f); },
       [](MediaLayer& l) { return l.DisplayImage()->color.a >= 0.1f && l.DisplayImage()->color.a <= 0.15f; }, true},
      {"depth",
       [](MediaLayerValues& p) {
         // The option is looked up by its text, so the case does not depend on the order of the
         // list.
         auto* list = p.RowWidget<ui::Dropdown>("_depthPos");
         list->UserChoose(list->IndexOf("Bottom"));
       },
       [this](MediaLayer& l) { return l.ImageObject()->Parent() == settings->GetDepthLayer(DepthPosition::Bottom); },
       true},
      {"resize",
       [](MediaLayerValues& p) {
         auto* list = p.RowWidget<ui::Dropdown>("_resizeType");
         list->UserChoose(list->IndexOf("Stretch"));
       },
       [](MediaLayer& l) {
         // Stretch is recognised by its anchors, which then run from one corner of the parent to
         // the opposite one.
         auto* rect = l.DisplayImage()->Object().GetComponent<engine::RectTransform>();
         return rect->anchorMin == engine::Vec2{0, 0} && rect->anchorMax == engine::Vec2{1, 1};
       },
       true},
      {"spiral switch", [](MediaLayerValues& p) { p.RowWidget<ui::Toggle>("_useSpiralEffect")->UserToggle(); },
       [](MediaLayer& l) { return l.DisplayImage()->material != 0; }, true},
      {"duration", [](MediaLayerValues& p) { p.RowWidget<ui::RangeSlider>("_imageDisplayMinLength")->UserSetValues(5, 5); },
       [](MediaLayer& l) { return l.TimeNextCycle() == 5; }, false},
      {"volume", [](MediaLayerValues& p) { p.RowWidget<ui::RangeSlider>("_minVolume")->UserSetValues(0.05f, 0.1f); },
       [](MediaLayer& l) { return l.CurrentVolume() >= 0.05f && l.CurrentVolume() <= 0.1f; }, false},
      {"sound switch", [](MediaLayerValues& p) { p.RowWidget<ui::Toggle>("_playAudio")->UserToggle(); },
       [](MediaLayer& l) { return l.GetAudioSource()->Volume() == 0; }, false},
  };
  // Each case runs on one timeline: 0.25 s for opening, 0.5 s before the change and 1.0 s after it
  // make 1.75 s, still inside the 2 s item. The ten steps of 0.1 s then lead to 2.75 s, when the
  // next item is showing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    auto* layer = AddMedia();
    auto* panel = OpenOn(layer);
    ASSERT_TRUE(layer->DisplayImage()->texture);
    StepSeconds(0.5);  // within the item's 2 s
    // Without this check a case could pass by chance. The new ranges lie apart from the old
    // values: a volume between 0.5 and 1, for instance, can never fall into 0.05..0.1.
    ASSERT_FALSE(c.seen(*layer)) << "already so before the change";
    c.act(*panel);
    EXPECT_EQ(c.seen(*layer), c.atOnce) << "right after the change";
    StepSeconds(1.0);
    EXPECT_EQ(c.seen(*layer), c.atOnce) << "later in the same item";
    for (int i = 0; i < 10; ++i) StepSeconds(0.1);  // the next item has begun
    EXPECT_TRUE(c.seen(*layer)) << "from the next item on";
    // Layer and panel both go, so the next case starts with an untouched layer and a new item
    // clock.
    scene->Destroy(&layer->Object());
    scene->Destroy(&panel->Object());
    StepSeconds(0.01);
  }
}

TEST_F(MediaLayerValuesTest, SpiralSlidersReachTheMaterialOnceItExists) {
  auto* layer = AddMedia();
  auto* panel = OpenOn(layer);
  // Never shown through the spiral: only the field changes.
  panel->RowWidget<ui::Slider>("_spiralStrength")->UserSetValue(7);
  EXPECT_FLOAT_EQ(layer->_spiralStrength, 7);
  // Moving a spiral slider must not create the material; that waits until the effect is first
  // switched on.
  EXPECT_FALSE(layer->SpiralMaterial());
  panel->RowWidget<ui::Toggle>("_useSpiralEffect")->UserToggle();
  ASSERT_TRUE(layer->SpiralMaterial());
  // The 7 was set before the material existed, so switching the effect on has to pass the stored
  // fields to the new material.
  EXPECT_EQ(renderer.GetFloat(layer->SpiralMaterial(), "_SpiralStrength"), 7.0f);
  // Now the material exists, each slider sets its property at once.
  struct Case {
    const char* field;
    const char* property;
    float value;
  } cases[] = {{"_spiralStrength", "_SpiralStrength", 2.5f},
               {"_spiralTightness", "_SpiralTightness", 6},
               {"_spiralTimeScale", "_TimeScale", 1.5f}};
  // Field and property names do not follow one pattern: _spiralTimeScale sets "_TimeScale". The
  // values lie inside the sliders' ranges, so none of them is clamped, and 2.5 differs from the 7
  // already in the material.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    panel->RowWidget<ui::Slider>(c.field)->UserSetValue(c.value);
    EXPECT_EQ(renderer.GetFloat(layer->SpiralMaterial(), c.property), c.value);
  }
}

TEST_F(MediaLayerValuesTest, PathRuleGivesTheFolderOfAnExistingFileAndKeepsEverythingElse) {
  // An existing file without an extension, which the rule leaves whole. Together with the folder
  // whose name has a dot and the missing .bmp, it shows that neither the extension nor existence
  // is enough alone: the path is shortened for an existing file that has an extension.
  WriteBmp(temp.path() / "noext", 2, 2);
  fs::create_directories(temp.path() / "dotted.folder");
  struct Case {
    std::string typed, stored;
  } cases[] = {
      {(folderB / "four.bmp").string(), folderB.string()},
      {folderB.string(), folderB.string()},
      {(temp.path() / "noext").string(), (temp.path() / "noext").string()},
      {(temp.path() / "dotted.folder").string(), (temp.path() / "dotted.folder").string()},
      {(folderB / "missing.bmp").string(), (folderB / "missing.bmp").string()},
      {"content://com.android.externalstorage.documents/tree/primary%3APictures",
       "content://com.android.externalstorage.documents/tree/primary%3APictures"},
      {"https://example.com/media/a.png", "https://example.com/media/a.png"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Called on the class, so the rule is checked without a panel or a layer.
    EXPECT_EQ(MediaLayerValues::MediaFolderFor(c.typed), c.stored);
  }
}

// The layer moves on to the files of the new folder at once; a pick in the file browser goes
// through the field, which keeps showing the picked file.
TEST_F(MediaLayerValuesTest, NewFolderFromTypingOrPickingPlaysAtOnce) {
  auto* layer = AddMedia();
  auto* panel = OpenOn(layer);
  // The layer has to be showing a picture from the first folder, or the later switch to the second
  // would prove nothing.
  ASSERT_TRUE(layer->CurrentImage().starts_with(folderA.string()));
  panel->PathField()->UserEdit(folderB.string());
  EXPECT_EQ(layer->_mediaPath, folderB.string());
  EXPECT_EQ(layer->FileList().size(), 2u);
  EXPECT_TRUE(layer->CurrentImage().starts_with(folderB.string())) << layer->CurrentImage();

  const std::string picked = (folderA / "two.bmp").string();
  panel->PathSelector()->OnChangeValue({picked});
  EXPECT_EQ(panel->PathField()->Text(), picked);
  // Field and layer differ after a pick: the field shows the file, while the layer stores its
  // folder and lists all three pictures in it, not just the picked one.
  EXPECT_EQ(layer->_mediaPath, folderA.string());
  EXPECT_EQ(layer->FileList().size(), 3u);
  EXPECT_TRUE(layer->CurrentImage().starts_with(folderA.string()));

  // A partial path lists nothing: the file list empties and the current item stays.
  const std::string shown = layer->CurrentImage();
  // The added letter makes a path that does not exist, like one caught halfway through typing.
  // Keeping the current picture avoids a blank display between keystrokes.
  panel->PathField()->UserEdit(folderA.string() + "x");
  EXPECT_TRUE(layer->FileList().empty());
  EXPECT_EQ(layer->CurrentImage(), shown);
}

TEST_F(MediaLayerValuesTest, SwitchedOffLayerTakesThePlayTypeAndMovesOnButThePathDoesNotPlay) {
  auto* layer = AddMedia(/*enabled=*/false);
  auto* panel = OpenOn(layer);
  EXPECT_FALSE(panel->EnabledSwitch().IsOn());
  const std::string before = layer->CurrentImage();
  panel->PathField()->UserEdit(folderB.string());
  // The new folder is still read while the layer is off, which is why the play type change below
  // can move on to one of its files.
  EXPECT_EQ(layer->FileList().size(), 2u);
  EXPECT_EQ(layer->CurrentImage(), before) << "a switched-off layer does not play a new folder";

  StepSeconds(0.5);
  auto* list = panel->RowWidget<ui::Dropdown>("_videoPlayType");
  list->UserChoose(list->IndexOf("FullLength"));
  EXPECT_EQ(layer->_videoPlayType, layers::VideoPlayType::FullLength);
  EXPECT_TRUE(layer->CurrentImage().starts_with(folderB.string())) << "it moved on, switched off as it is";
  // Read straight after the choice with no frame between, so the 0 comes from the restart that the
  // choice caused.
  EXPECT_EQ(layer->TimeSinceLastCycle(), 0);
  EXPECT_FALSE(layer->IsLayerEnabled());
}

TEST_F(MediaLayerValuesTest, PanelOnAnotherKindStopsAfterItsFirstLineAndAttachesNothing) {
  auto* text = scene->CreateObject("Words", container)->AddComponent<layers::TextLayer>();
  text->SetLayerName("Words");
  FirstFrame();
  const auto before = Snapshot(*text);
  // Asks for the media panel by type while the layer is a text layer, which makes the panel's cast
  // to its own layer class fail.
  auto* panel = OpenFilled<MediaLayerValues>(text, LayerTypes::Media);
  EXPECT_FALSE(panel->Listening());
  // The update logs its first line and then stops at the failed cast, so the step that connects
  // the controls is never reached.
  EXPECT_EQ(log.Count(base::LogLevel::Info, "Updating Fields..."), 1);
  EXPECT_EQ(log.Count(base::LogLevel::Info, "Creating Event Handlers"), 0);
  // The row exists even though the layer has no such field, because the rows come from the panel's
  // class. Editing it and the base switch must both leave the text layer unchanged.
  panel->RowWidget<ui::RangeSlider>("_minOpacity")->UserSetValues(0.2f, 0.3f);
  panel->EnabledSwitch().UserToggle();
  EXPECT_EQ(Snapshot(*text), before);
}

}  // namespace
}  // namespace strata::editor
