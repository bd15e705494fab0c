/*
 * Saves a container's layers as JSON and checks what comes back when that text, or an edited form
 * of it, is loaded. Loading has two steps: ParseLayerSet or ReadLayerSetFile checks the input
 * against the type registry and limits and yields a LayerSetData, then InstantiateLayerSet builds
 * objects from it. Failures must therefore show up in the first step, while the scene is still
 * untouched. Many tests serialize a small scene, change one JSON value and load the result into a
 * fresh object, so the saved scene and the loaded one can be compared side by side.
 */
#include "settings/layer_set_file.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/files.h"
#include "fixtures/layer_fixture.h"
#include "settings/layer_set_test_types.h"

namespace strata::testing {
namespace {

using nlohmann::json;
using settings::ComponentTypeRegistry;
using settings::LayerSetLimits;

class LayerSetFileTest : public LayerSceneFixture {
 protected:
  // A component type in a file is looked up by name in this registry. A type not registered here
  // makes the load fail as an unknown component type.
  LayerSetFileTest() {
    BuildScene();
    registry.Register<FakeLayer>();
    registry.Register<FakeMediaLayer>();
    registry.Register<Probe>();
    registry.Register<Peer>();
  }

  // Layer A (active) holds a Probe whose links point inside the tree (its own inactive child,
  // Layer B's Peer) and outside it (the manager object); Layer B (inactive) links the container.
  void BuildSavedLayers() {
    layerA = AddLayer("Layer A");
    layerA->SetLayerName("Alpha");
    // The layer's own component comes first, so the Probe is components[1] in the JSON. Tests that
    // edit its fields rely on that index.
    probeA = layerA->Object().AddComponent<Probe>();
    auto* picture = scene->CreateObject("Picture", &layerA->Object());
    picture->SetTag("Picture");
    picture->SetActive(false);
    // A grandchild with its own component makes the round trip go deeper than one level.
    scene->CreateObject("Deep", picture)->AddComponent<Peer>()->value = -4;

    layerB = AddLayer("Layer B", true);
    layerB->Object().SetActive(false);
    auto* peer = layerB->Object().AddComponent<Peer>();
    peer->value = 42;
    peer->SetEnabled(false);
    probeB = layerB->Object().AddComponent<Probe>();

    // The values are picked to be hard to write and read back: a negative int, fractions without
    // an exact binary form, very small and large floats, text with quotes, line breaks and a
    // non-ASCII letter, and a list with an empty string.
    probeA->flag = true;
    probeA->count = -123456;
    probeA->level = 9;
    probeA->ratio = 0.1f;
    probeA->wide = 1.0 / 3.0;
    probeA->text = "héllo \"quoted\"\n\ttabbed";
    probeA->shade = Shade::Bright;
    probeA->tint = {0.1f, 0.25f, 1.0f, 0.3f};
    probeA->offset = {-3.5e5f, 1e-7f};
    probeA->scale = {2, 0, -1};
    probeA->words = {"one", "", "three"};
    probeA->target = engine::Ref<engine::GameObject>(picture);
    // The manager object is not under the container, so the file has nothing to name it by and the
    // link must come back null.
    probeA->outside = engine::Ref<engine::GameObject>(managerObject);
    probeA->peer = engine::Ref<Peer>(peer);
    // Set away from its default of 7, so a field that was saved by mistake would show as 99 after
    // the load.
    probeA->runtimeCounter = 99;
    // The container itself is not recreated by a load. This link has to end up on whichever object
    // the layers are loaded into.
    probeB->target = engine::Ref<engine::GameObject>(container);
    probeB->text = "b";
  }

  // The load as callers do it: nothing is made unless the whole file checks out.
  base::Result<settings::LayerSetData> LoadInto(std::string_view text, engine::GameObject& into,
                                                const LayerSetLimits& limits = {}) {
    // Parsing does all the checking, and objects are made after it succeeds. The parse result is
    // returned so that tests can read the error or the dropped tags.
    auto data = settings::ParseLayerSet(text, registry, limits);
    if (data) loaded = settings::InstantiateLayerSet(*data, *scene, into);
    return data;
  }

  // ASSERT macros need a void function, so a failure here is recorded with EXPECT and an empty
  // string goes back. json::parse then throws on that string.
  std::string Serialized() {
    auto text = settings::SerializeLayerContainer(*container);
    EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error());
    return text.ok() ? text.value() : std::string();
  }

  ComponentTypeRegistry registry;
  FakeLayer* layerA = nullptr;
  FakeLayer* layerB = nullptr;
  Probe* probeA = nullptr;
  Probe* probeB = nullptr;
  std::vector<engine::GameObject*> loaded;
};

// Walks the saved and the loaded tree side by side and checks every saved field, the defaults
// of the unsaved ones, and that links name the corresponding new objects.
class TreeComparer {
 public:
  TreeComparer(const engine::GameObject& srcContainer, const engine::GameObject& dstContainer) {
    // The two containers are paired up front, because links to the saved container must lead to
    // the new one.
    objects_[&srcContainer] = &dstContainer;
  }

  // Pairs objects and components by position. It must run over all layers before Compare, since a
  // link in one layer may lead into a later one, as probeA's peer does into Layer B.
  void Map(const engine::GameObject& src, const engine::GameObject& dst) {
    objects_[&src] = &dst;
    // Sizes are matched before indexing. Compare walks the same positions without checking again,
    // so it depends on these two checks.
    ASSERT_EQ(src.Components().size(), dst.Components().size()) << src.Name();
    for (size_t i = 0; i < src.Components().size(); ++i)
      components_[src.Components()[i].get()] = dst.Components()[i].get();
    ASSERT_EQ(src.ChildCount(), dst.ChildCount()) << src.Name();
    for (size_t i = 0; i < src.ChildCount(); ++i) Map(*src.Child(i), *dst.Child(i));
  }

  void Compare(const engine::GameObject& src, const engine::GameObject& dst) {
    SCOPED_TRACE("object " + src.Name());
    EXPECT_EQ(src.Name(), dst.Name());
    EXPECT_EQ(src.Tag(), dst.Tag());
    EXPECT_EQ(src.ActiveSelf(), dst.ActiveSelf());
    for (size_t i = 0; i < src.Components().size(); ++i) {
      const auto& s = *src.Components()[i];
      const auto& d = *dst.Components()[i];
      EXPECT_EQ(s.TypeName(), d.TypeName());
      EXPECT_EQ(s.Enabled(), d.Enabled());
      // A new component of the same type supplies the default values that unsaved fields are
      // expected to have.
      auto fresh = s.CreateSame();
      for (const auto& f : s.Fields().Fields()) {
        SCOPED_TRACE(std::string(s.TypeName()) + "." + f.name);
        // For runtimeCounter the source holds 99 and a fresh Probe holds 7. The field is not
        // saved, so the loaded Probe must hold 7.
        ExpectField(f, f.saved ? f.get(s) : f.get(*fresh), f.get(d), f.saved);
      }
    }
    for (size_t i = 0; i < src.ChildCount(); ++i) Compare(*src.Child(i), *dst.Child(i));
  }

 private:
  template <typename T>
  static const T& As(const engine::FieldValue& v) {
    return std::get<T>(v);
  }

  // Compares one field. Links cannot be compared directly, because the loaded tree has its own
  // objects; the expected target is first translated through the maps.
  void ExpectField(const engine::FieldInfo& f, const engine::FieldValue& want, const engine::FieldValue& got,
                   bool saved) {
    switch (f.type) {
      case engine::FieldType::ObjectLink: {
        // lock() gives null for an empty link or one whose target is gone.
        auto w = As<engine::ObjectLinkValue>(want).target.lock();
        auto g = As<engine::ObjectLinkValue>(got).target.lock();
        if (!saved) {
          EXPECT_EQ(w, g);
          return;
        }
        // A target without a pair lies outside the saved tree, so end() here means the loaded link
        // must be null. An empty link takes the same path.
        auto it = w ? objects_.find(w.get()) : objects_.end();
        EXPECT_EQ(g.get(), it == objects_.end() ? nullptr : it->second);
        return;
      }
      case engine::FieldType::ComponentLink: {
        auto w = As<engine::ComponentLinkValue>(want).target.lock();
        auto g = As<engine::ComponentLinkValue>(got).target.lock();
        // Components have their own map, so a link is checked down to the exact component and not
        // just the object that owns it.
        auto it = w ? components_.find(w.get()) : components_.end();
        EXPECT_EQ(g.get(), it == components_.end() ? nullptr : it->second);
        return;
      }
      default:
        // Every other alternative has ==; compare through the variant's own index.
        EXPECT_EQ(want.index(), got.index());
        // std::visit compiles the lambda for every alternative of the variant, including the two
        // link types handled above. The if constexpr leaves the comparison out for those, as they
        // cannot be compared with ==.
        std::visit(
            [&](const auto& w) {
              using W = std::decay_t<decltype(w)>;
              if constexpr (!std::is_same_v<W, engine::ObjectLinkValue> &&
                            !std::is_same_v<W, engine::ComponentLinkValue>) {
                EXPECT_TRUE(w == std::get<W>(got));
              }
            },
            want);
    }
  }

  // Keys and values are plain pointers that own nothing, so both trees must stay alive while the
  // comparer is used.
  std::unordered_map<const engine::GameObject*, const engine::GameObject*> objects_;
  std::unordered_map<const engine::Component*, const engine::Component*> components_;
};

TEST_F(LayerSetFileTest, RoundTripKeepsHierarchyFieldsAndRepointsLinks) {
  BuildSavedLayers();
  auto file = temp.path() / "Saves" / "save_file.es3";
  ASSERT_TRUE(settings::SaveLayerContainer(*container, file).ok());

  // The target already has a child, which shows whether loading appends or replaces.
  auto* target = scene->CreateObject("Target");
  scene->CreateObject("Existing", target);
  auto data = settings::ReadLayerSetFile(file, registry);
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(data->objectCount, 5u);
  auto made = settings::InstantiateLayerSet(*data, *scene, *target);

  // Two layers were made, and together with the existing child the target has three.
  ASSERT_EQ(made.size(), 2u);
  ASSERT_EQ(target->ChildCount(), 3u);
  EXPECT_EQ(target->Child(0)->Name(), "Existing");  // new layers go last, nothing replaced
  EXPECT_EQ(made[0], target->Child(1));
  EXPECT_EQ(made[1], target->Child(2));

  TreeComparer cmp(*container, *target);
  // Two loops on purpose: the maps must cover both layers before the first link is compared.
  for (size_t i = 0; i < container->ChildCount(); ++i) cmp.Map(*container->Child(i), *made[i]);
  for (size_t i = 0; i < container->ChildCount(); ++i) cmp.Compare(*container->Child(i), *made[i]);

  auto* newProbeA = made[0]->GetComponent<Probe>();
  auto* newProbeB = made[1]->GetComponent<Probe>();
  ASSERT_TRUE(newProbeA && newProbeB);
  EXPECT_EQ(newProbeA->runtimeCounter, 7) << "scene-only fields are not saved";
  EXPECT_EQ(newProbeA->outside.get(), nullptr) << "a link out of the tree is not kept";
  EXPECT_EQ(newProbeA->target.get(), made[0]->Child(0));
  EXPECT_EQ(newProbeA->peer.get(), made[1]->GetComponent<Peer>());
  // The new object in this place is Target, not the container the file was saved from.
  EXPECT_EQ(newProbeB->target.get(), target) << "a link to the saved container names the live one";
  EXPECT_EQ(made[0]->GetComponent<FakeLayer>()->GetLayerName(), "Alpha");

  // Fields were in place before the lifecycle ran; the inactive layer has not woken.
  EXPECT_EQ(newProbeA->awakeCalls, 1);
  EXPECT_EQ(newProbeA->awakeCount, -123456);
  EXPECT_EQ(newProbeA->awakeText, probeA->text);
  EXPECT_TRUE(newProbeA->awakeHadTarget);
  EXPECT_TRUE(newProbeA->awakeHadPeer);
  EXPECT_EQ(newProbeB->awakeCalls, 0);
  // Activating the layer wakes its Probe for the first time, and the Probe then finds the text
  // that was loaded earlier.
  made[1]->SetActive(true);
  EXPECT_EQ(newProbeB->awakeText, "b");
}

TEST_F(LayerSetFileTest, FileIsReadableJsonWithEnumsByName) {
  BuildSavedLayers();
  auto doc = json::parse(Serialized());
  EXPECT_EQ(doc["format"], "strata-layer-set");
  EXPECT_EQ(doc["version"], 1);
  const auto& a = doc["LayerContainer"]["children"][0];
  EXPECT_EQ(a["name"], "Layer A");
  EXPECT_EQ(a["components"][0]["type"], "FakeLayer");
  EXPECT_EQ(a["components"][0]["fields"]["_layerType"], "None");
  const auto& probe = a["components"][1]["fields"];
  EXPECT_EQ(probe["shade"], "Bright");
  // The float 0.1f widened to double would print as 0.10000000149011612. The short form still
  // reads back as the same float.
  EXPECT_EQ(probe["ratio"].dump(), "0.1") << "floats are written in their shortest form";
  EXPECT_EQ(probe["outside"], nullptr);
  // A link is written as an object with a ref holding the target's id, and a link that leaves the
  // tree is written as null.
  EXPECT_TRUE(probe["target"].contains("ref"));
  EXPECT_FALSE(probe.contains("runtimeCounter"));
}

TEST_F(LayerSetFileTest, EnumsReadByNameAnyCaseOrByMemberNumber) {
  struct Case {
    json value;
    std::optional<Shade> want;  // nullopt: the load fails
  };
  // Names match in any letter case, and whole numbers match if a member has that value: 5 is
  // Bright and 0 is Dark, but 2 falls in a gap and fails. 1.0 is refused although it equals a
  // whole number, because it is written as a fraction. Booleans and arrays fail as well.
  const Case cases[] = {
      {"Light", Shade::Light}, {"bRIGHT", Shade::Bright}, {5, Shade::Bright}, {0, Shade::Dark},
      {2, std::nullopt},       {"Dim", std::nullopt},     {1.0, std::nullopt}, {true, std::nullopt},
      {-1, std::nullopt},      {json::array(), std::nullopt},
  };
  auto* layer = AddLayer("Layer");
  layer->Object().AddComponent<Probe>();
  auto base = json::parse(Serialized());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    // Starts from an untouched copy each time, so one case's edit does not leak into the next. The
    // new target object does the same for the loaded layers.
    auto doc = base;
    doc["LayerContainer"]["children"][0]["components"][1]["fields"]["shade"] = c.value;
    auto* into = scene->CreateObject("Into");
    auto r = LoadInto(doc.dump(), *into);
    ASSERT_EQ(r.ok(), c.want.has_value()) << (r.ok() ? "" : r.error());
    if (c.want) EXPECT_EQ(into->Child(0)->GetComponent<Probe>()->shade, *c.want);
    else EXPECT_EQ(into->ChildCount(), 0u);
  }
}

TEST_F(LayerSetFileTest, NumbersAreClampedToDeclaredRanges) {
  constexpr float kFMax = FLT_MAX;
  struct Case {
    const char* field;
    json value;
    std::function<void(const Probe&)> check;
  };
  // Out-of-range numbers are pulled to the nearest limit and the load succeeds. level runs 0..10,
  // so 15 becomes 10 and -3 becomes 0. ratio and the colour channels run 0..1, so tint {1.5, -0.2,
  // 0.5, 7} becomes {1, 0, 0.5, 1}. 1e39 fits a double but not a float, so the vector takes
  // FLT_MAX with its sign. The lowest int for count and the ordinary scale must pass through
  // unchanged.
  const Case cases[] = {
      {"level", 15, [](const Probe& p) { EXPECT_EQ(p.level, 10); }},
      {"level", -3, [](const Probe& p) { EXPECT_EQ(p.level, 0); }},
      {"level", 1e300, [](const Probe& p) { EXPECT_EQ(p.level, 10); }},  // a whole number, huge
      {"count", -2147483648LL, [](const Probe& p) { EXPECT_EQ(p.count, INT32_MIN); }},
      {"ratio", 2.5, [](const Probe& p) { EXPECT_EQ(p.ratio, 1.0f); }},
      {"ratio", -1, [](const Probe& p) { EXPECT_EQ(p.ratio, 0.0f); }},
      {"wide", 1e300, [=](const Probe& p) { EXPECT_EQ(p.wide, kFMax); }},
      {"tint", {1.5, -0.2, 0.5, 7}, [](const Probe& p) { EXPECT_EQ(p.tint, (engine::Color{1, 0, 0.5f, 1})); }},
      {"offset", {1e39, -1e39}, [=](const Probe& p) { EXPECT_EQ(p.offset, (engine::Vec2{kFMax, -kFMax})); }},
      {"scale", {1, 2, 3}, [](const Probe& p) { EXPECT_EQ(p.scale, (engine::Vec3{1, 2, 3})); }},
  };
  auto* layer = AddLayer("Layer");
  layer->Object().AddComponent<Probe>();
  auto base = json::parse(Serialized());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    auto doc = base;
    doc["LayerContainer"]["children"][0]["components"][1]["fields"][c.field] = c.value;
    auto* into = scene->CreateObject("Into");
    auto r = LoadInto(doc.dump(), *into);
    ASSERT_TRUE(r.ok()) << r.error();
    // The check reads the loaded Probe and not the JSON, so it sees the value after clamping.
    c.check(*into->Child(0)->GetComponent<Probe>());
  }
}

// Every case is a bad file: the load fails with a reason and the container keeps its layers.
TEST_F(LayerSetFileTest, CraftedFilesFailBeforeAnythingIsMade) {
  auto* layer = AddLayer("Layer");
  layer->Object().AddComponent<Probe>();
  scene->CreateObject("Child", &layer->Object())->AddComponent<Peer>();
  const std::string good = Serialized();
  const json base = json::parse(good);
  // Applies one change to a fresh copy of a valid document, so that change is the single reason
  // for the load to fail.
  auto edit = [&](std::function<void(json&)> f) {
    json doc = base;
    f(doc);
    return doc.dump();
  };
  // The json& return type matters: with a plain auto return the lambda would hand back a copy and
  // the edits would be lost.
  auto layerJson = [](json& d) -> json& { return d["LayerContainer"]["children"][0]; };
  auto probeFields = [&](json& d) -> json& { return layerJson(d)["components"][1]["fields"]; };
  auto nested = [](int levels) {  // as text: building a deep tree by copies is quadratic
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      // Every level adds an object and its children array, two JSON levels for one object level.
      // That is why 70 objects reach the limit on objects, while 1000 already break the limit on
      // JSON levels.
      open += R"({"name":"n","children":[)";
      close += "]}";
    }
    return json::parse(open + R"({"name":"leaf"})" + close);
  };

  // Also built as text. Each object is tiny and they lie side by side, so the count is what gets
  // refused, not the depth.
  auto manyObjects = [](int n) {
    std::string kids;
    for (int i = 0; i < n; ++i) kids += std::string(i ? "," : "") + "{\"name\":\"x\"}";
    return R"({"format":"strata-layer-set","version":1,"LayerContainer":{"children":[)" + kids + "]}}";
  };

  struct Case {
    const char* what;
    std::string text;
    // A piece of the expected error. Checking it shows that the intended rule refused the file and
    // not some earlier one.
    const char* reason;
    LayerSetLimits limits = {};
  };
  // These two limits are tight enough to refuse the valid document itself, so the caps can be
  // tested without huge inputs.
  LayerSetLimits tiny;
  tiny.maxInputBytes = 100;
  LayerSetLimits fewValues;
  fewValues.maxJsonValues = 20;
  // The cases move from the outside in: broken text, a wrong header, then wrong types in objects
  // and fields, repeated ids and finally sizes and depths. A count of 1e12 fails, although a level
  // of 1e300 is clamped in the test above, because level has a declared range and count is held to
  // the int range. The long strings are 70 << 10, or 71680 characters.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "not valid JSON"},
      {"an HTML error page", "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>", "not valid JSON"},
      {"empty", "", "not valid JSON"},
      {"top level an array", "[1, 2]", "not a layer-set file"},
      {"wrong format", edit([](json& d) { d["format"] = "other"; }), "not a layer-set file"},
      {"newer version", edit([](json& d) { d["version"] = 2; }), "newer"},
      {"version 0", edit([](json& d) { d["version"] = 0; }), "unknown layer-set file version 0"},
      {"version -1", edit([](json& d) { d["version"] = -1; }), "unknown layer-set file version -1"},
      {"version fractional", edit([](json& d) { d["version"] = 1.5; }), "version"},
      {"version as text", edit([](json& d) { d["version"] = "1"; }), "version"},
      {"no version", edit([](json& d) { d.erase("version"); }), "version"},
      {"no LayerContainer", edit([](json& d) { d.erase("LayerContainer"); }), "LayerContainer"},
      {"unknown component type",
       edit([&](json& d) { layerJson(d)["components"][1]["type"] = "Keylogger"; }), "unknown component type"},
      {"component without type", edit([&](json& d) { layerJson(d)["components"][1].erase("type"); }),
       "without a type"},
      {"bool field as text", edit([&](json& d) { probeFields(d)["flag"] = "yes"; }), "field flag"},
      {"int field fractional", edit([&](json& d) { probeFields(d)["count"] = 2.5; }), "whole number"},
      {"int field out of int range", edit([&](json& d) { probeFields(d)["count"] = 1e12; }), "int range"},
      {"string field as number", edit([&](json& d) { probeFields(d)["text"] = 5; }), "field text"},
      {"colour of three", edit([&](json& d) { probeFields(d)["tint"] = {1, 1, 1}; }), "array of 4"},
      {"vector with text", edit([&](json& d) { probeFields(d)["offset"] = {1, "x"}; }), "number"},
      {"list with a number", edit([&](json& d) { probeFields(d)["words"] = {"a", 3}; }), "not a string"},
      {"link as a name", edit([&](json& d) { probeFields(d)["target"] = "Picture"; }), "ref"},
      {"link ref as text", edit([&](json& d) { probeFields(d)["target"] = {{"ref", "1"}}; }), "ref"},
      {"active as number", edit([&](json& d) { layerJson(d)["active"] = 1; }), "active"},
      {"name as object", edit([&](json& d) { layerJson(d)["name"] = json::object(); }), "name"},
      {"children as object", edit([&](json& d) { layerJson(d)["children"] = json::object(); }), "children"},
      {"duplicate ids", edit([&](json& d) { layerJson(d)["components"][1]["id"] = layerJson(d)["id"]; }),
       "used twice"},
      {"negative id", edit([&](json& d) { layerJson(d)["id"] = -5; }), "id"},
      {"over-long string", edit([&](json& d) { probeFields(d)["text"] = std::string(70 << 10, 'x'); }),
       "longer than"},
      {"over-long name", edit([&](json& d) { layerJson(d)["name"] = std::string(70 << 10, 'x'); }),
       "longer than"},
      {"over-long list", edit([&](json& d) { probeFields(d)["words"] = std::vector<std::string>(20000, "w"); }),
       "items"},
      {"100k objects", manyObjects(100000), "objects"},
      {"objects nested 70 deep", edit([&](json& d) { d["LayerContainer"]["children"] = {nested(70)}; }),
       "objects nested deeper"},
      {"objects nested 1000 deep", edit([&](json& d) { d["LayerContainer"]["children"] = {nested(1000)}; }),
       "JSON levels"},
      {"JSON nested 100k deep", std::string(100000, '[') + std::string(100000, ']'), "JSON levels"},
      {"over the input cap", good, "larger than", tiny},
      {"over the value cap", good, "JSON values", fewValues},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loads into the container that already holds a layer, so an object made before the failure
    // would show up as a second child.
    auto r = LoadInto(c.text, *container, c.limits);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.reason), std::string::npos) << r.error();
    ASSERT_EQ(container->ChildCount(), 1u);
    // The same object must still be there; a layer removed and built anew would keep the count at
    // 1 but not the address.
    EXPECT_EQ(container->Child(0), &layer->Object());
  }

  // Non-finite numbers cannot be written as JSON literals; they arrive as overflowing exponents
  // (the JSON reader refuses those itself) or as the tokens some writers emit.
  const std::pair<const char*, const char*> nonFinite[] = {
      {"\"ratio\": 1e400", "overflow"},         {"\"ratio\": -1e400", "overflow"},
      {"\"count\": 1e400", "overflow"},         {"\"ratio\": NaN", "not valid JSON"},
      {"\"ratio\": Infinity", "not valid JSON"}, {"\"ratio\": -nan", "not valid JSON"},
  };
  // probeFields needs a non-const document, and base is const.
  json copy = base;
  const std::string ratioText = "\"ratio\": " + probeFields(copy)["ratio"].dump();
  for (const auto& [replacement, reason] : nonFinite) {
    SCOPED_TRACE(replacement);
    // dump(1) writes a space after the colon, as ratioText does. The compact dump() has none, and
    // the search would find nothing.
    std::string text = base.dump(1);
    auto at = text.find(ratioText);
    ASSERT_NE(at, std::string::npos);
    // The swap is done in the text because a json value cannot carry 1e400, which is beyond the
    // largest double. The replacement brings its own key, so the count case takes the place of the
    // ratio entry.
    text.replace(at, ratioText.size(), replacement);
    auto r = LoadInto(text, *container);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(reason), std::string::npos) << r.error();
    EXPECT_EQ(container->ChildCount(), 1u);
  }
}

TEST_F(LayerSetFileTest, ReservedTagsAreDroppedOtherTagsKept) {
  const char* tags[] = {"Manager", "LayerContainer", "layercontainer", "LayerManagerValues", "Picture"};
  // Makes one layer per tag, in order, with one child each, so children[i] in the JSON belongs to
  // tags[i].
  for (const char* tag : tags) scene->CreateObject("inner", &AddLayer(tag)->Object());
  json doc = json::parse(Serialized());
  for (size_t i = 0; i < std::size(tags); ++i) {
    auto& layer = doc["LayerContainer"]["children"][i];
    // Tags are put into the JSON and not onto the scene objects, so the saved scene has no extra
    // tagged objects that could upset the lookups at the end.
    layer["tag"] = tags[i];
    layer["children"][0]["tag"] = tags[i];
  }
  auto* into = scene->CreateObject("Into");
  auto r = LoadInto(doc.dump(), *into);
  ASSERT_TRUE(r.ok()) << r.error();
  // Four of the five tags are reserved, "layercontainer" by ignoring case, and each sits on a
  // layer and its child: 4 x 2 = 8. The load still succeeds and reports them in droppedTags.
  EXPECT_EQ(r->droppedTags.size(), 8u);
  ASSERT_EQ(into->ChildCount(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(into->Child(i)->Tag(), "") << into->Child(i)->Name();
    EXPECT_EQ(into->Child(i)->Child(0)->Tag(), "");
  }
  EXPECT_EQ(into->Child(4)->Tag(), "Picture");
  EXPECT_EQ(into->Child(4)->Child(0)->Tag(), "Picture");
  // Lookups by tag must keep finding the scene's own objects. Had the file's tags been kept,
  // several objects would now answer to Manager or LayerContainer.
  EXPECT_EQ(scene->FindWithTag("Manager"), managerObject);
  EXPECT_EQ(scene->FindAllWithTag("LayerContainer"), std::vector<engine::GameObject*>{container});
}

TEST_F(LayerSetFileTest, ReferencesThatNameNothingInTheFileReadAsNull) {
  BuildSavedLayers();
  const json base = json::parse(Serialized());
  // Layer B's Peer is its second component. This is a component's id, used below in a link that
  // wants an object; pictureId is the reverse.
  auto peerId = base["LayerContainer"]["children"][1]["components"][1]["id"];
  auto pictureId = base["LayerContainer"]["children"][0]["children"][0]["id"];
  struct Case {
    const char* what;
    json target, peer;
  };
  // Each ref is a whole number, so the link is well formed and merely leads nowhere. That gives
  // null, while a ref of another type, such as text, fails the whole load.
  const Case cases[] = {
      {"missing ids", {{"ref", 9999}}, {{"ref", 12345}}},
      {"ids of the wrong kind", {{"ref", peerId}}, {{"ref", pictureId}}},
      {"ids beyond int or negative", {{"ref", 1000000000000000LL}}, {{"ref", -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json doc = base;
    auto& fields = doc["LayerContainer"]["children"][0]["components"][1]["fields"];
    fields["target"] = c.target;
    fields["peer"] = c.peer;
    auto* into = scene->CreateObject("Into");
    auto r = LoadInto(doc.dump(), *into);
    ASSERT_TRUE(r.ok()) << r.error();
    auto* p = into->Child(0)->GetComponent<Probe>();
    EXPECT_EQ(p->target.get(), nullptr);
    EXPECT_EQ(p->peer.get(), nullptr);
    EXPECT_EQ(p->text, probeA->text) << "the rest of the layer still loads";
  }
}

TEST_F(LayerSetFileTest, UnknownUnsavedAndMissingFieldsLeaveDefaults) {
  auto* layer = AddLayer("Layer");
  auto* probe = layer->Object().AddComponent<Probe>();
  // Both values differ from the defaults. count stays in the file and must load as 11; text is
  // erased below and must fall back to "default".
  probe->count = 11;
  probe->text = "saved";
  json doc = json::parse(Serialized());
  auto& fields = doc["LayerContainer"]["children"][0]["components"][1]["fields"];
  fields.erase("text");
  // The name is known but the field is not a saved one, so the 500 is passed over without an
  // error. noSuchField, known to no type here, is skipped in the same way.
  fields["runtimeCounter"] = 500;
  fields["noSuchField"] = {{"anything", json::array({1, 2})}};
  auto* into = scene->CreateObject("Into");
  auto r = LoadInto(doc.dump(), *into);
  ASSERT_TRUE(r.ok()) << r.error();
  auto* p = into->Child(0)->GetComponent<Probe>();
  EXPECT_EQ(p->count, 11);
  EXPECT_EQ(p->text, "default");
  EXPECT_EQ(p->runtimeCounter, 7) << "a scene-only field cannot be set from a file";
}

TEST_F(LayerSetFileTest, FailedSaveLeavesTheEarlierFile) {
  auto* layer = AddLayer("Layer");
  auto* probe = layer->Object().AddComponent<Probe>();
  auto file = temp.path() / "set.es3";
  ASSERT_TRUE(settings::SaveLayerContainer(*container, file).ok());
  std::string before = engine::ReadTextFile(file, 1 << 20).value();

  // JSON has no way to write NaN. The save must fail and name the field, and the file from the
  // first save must keep its exact text.
  probe->wide = std::numeric_limits<double>::quiet_NaN();
  auto s = settings::SaveLayerContainer(*container, file);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("wide"), std::string::npos) << s.error();
  EXPECT_EQ(engine::ReadTextFile(file, 1 << 20).value(), before);

  // Back to a valid number, so the next failure can come from the path alone.
  probe->wide = 1;
  auto blocked = temp.path() / "plain-file";
  std::ofstream(blocked) << "x";
  // The parent of this path is a regular file and not a folder, so nothing can be created below
  // it.
  EXPECT_FALSE(settings::SaveLayerContainer(*container, blocked / "set.es3").ok());
  EXPECT_EQ(engine::ReadTextFile(file, 1 << 20).value(), before);
}

TEST_F(LayerSetFileTest, ReadingAFileReportsMissingAndOversizedFiles) {
  AddLayer("Layer");
  auto file = temp.path() / "set.es3";
  ASSERT_TRUE(settings::SaveLayerContainer(*container, file).ok());
  EXPECT_TRUE(settings::ReadLayerSetFile(file, registry).ok());
  EXPECT_FALSE(settings::ReadLayerSetFile(temp.path() / "missing.es3", registry).ok());
  LayerSetLimits small;
  // 64 bytes is less than even a single saved layer takes. The same file was read without trouble
  // under the default limits just above.
  small.maxInputBytes = 64;
  auto r = settings::ReadLayerSetFile(file, registry, small);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("larger than"), std::string::npos) << r.error();
}

TEST_F(LayerSetFileTest, ObjectsBeingDestroyedAreNotSaved) {
  AddLayer("Kept");
  auto* gone = AddLayer("Gone");
  scene->Destroy(&gone->Object());
  // Serialized right after Destroy, with no scene update in between, so a layer that is on its way
  // out must already be left out of the file.
  auto doc = json::parse(Serialized());
  ASSERT_EQ(doc["LayerContainer"]["children"].size(), 1u);
  EXPECT_EQ(doc["LayerContainer"]["children"][0]["name"], "Kept");
}

}  // namespace
}  // namespace strata::testing
