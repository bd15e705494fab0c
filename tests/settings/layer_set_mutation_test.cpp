// A bounded, seeded mutation run over a valid layer-set file: whatever the bytes, the parser
// returns a value or a reason, and whatever it accepts builds without harm. It runs in every
// test pass (and under the sanitizers in CI); scripts/fuzz-layer-set runs libFuzzer for longer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "fixtures/layer_fixture.h"
#include "settings/layer_set_file.h"
#include "settings/layer_set_test_types.h"

namespace strata::testing {
namespace {

using nlohmann::json;

// Fewer rounds in the unoptimised sanitizer build keep the run at a few seconds there too.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 4000;
#else
constexpr int kRounds = 20000;
#endif

class LayerSetMutationTest : public LayerSceneFixture {
 protected:
  LayerSetMutationTest() {
    BuildScene();
    registry.Register<FakeLayer>();
    registry.Register<FakeMediaLayer>();
    registry.Register<Probe>();
    registry.Register<Peer>();
  }

  std::string ValidFile() {
    auto* a = AddLayer("A");
    auto* probe = a->Object().AddComponent<Probe>();
    auto* child = scene->CreateObject("child", &a->Object());
    auto* peer = child->AddComponent<Peer>();
    probe->target = engine::Ref<engine::GameObject>(child);
    probe->peer = engine::Ref<Peer>(peer);
    probe->words = {"x", "y"};
    auto* b = AddLayer("B", true);
    b->Object().SetActive(false);
    b->Object().AddComponent<Probe>()->shade = Shade::Light;
    auto text = settings::SerializeLayerContainer(*container);
    EXPECT_TRUE(text.ok());
    return text.ok() ? text.value() : std::string();
  }

  settings::ComponentTypeRegistry registry;
};

// Byte-level damage: what a cut download or a bad disk does.
std::string MutateBytes(std::string s, std::mt19937& rng) {
  static const char* const kTokens[] = {"{", "}", "[", "]", "\"", ",", ":", "null", "true", "1e999", "-0",
                                        "\\u0000", "\"ref\"", "\xff", "{\"ref\":1}", "\"children\":[{}],",
                                        "9223372036854775808", "\"type\":\"Probe\","};
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  switch (pick(5)) {
    case 0:
      if (!s.empty()) s[pick(s.size())] = static_cast<char>(pick(256));
      break;
    case 1:
      s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
      break;
    case 2: {
      size_t at = pick(s.size() + 1);
      s.erase(at, pick(32));
      break;
    }
    case 3: {
      size_t at = pick(s.size() + 1), len = pick(64);
      s.insert(pick(s.size() + 1), s.substr(at, len));
      break;
    }
    default:
      s.resize(pick(s.size() + 1));
  }
  return s;
}

// Structure-aware damage: well-formed JSON with a value of the wrong kind or size somewhere.
std::string MutateTree(const json& base, std::mt19937& rng) {
  json doc = base;
  std::vector<json*> nodes;
  auto collect = [&](auto&& self, json& j) -> void {
    nodes.push_back(&j);
    if (j.is_structured())
      for (auto& child : j) self(self, child);
  };
  collect(collect, doc);
  const json kValues[] = {nullptr, true, -1, 0, 7, 1e308, -1e308, 2147483648LL, -2147483649LL, 1.5,
                          "", "Light", std::string(300, 'z'), json::array(), json::object(),
                          {1, 2, 3, 4}, {{"ref", 0}}, {{"ref", 3}}, {{"ref", 99}}, {"a", "b"},
                          {{"name", "x"}, {"tag", "Manager"}, {"components", json::array()}}};
  std::uniform_int_distribution<size_t> node(0, nodes.size() - 1), value(0, std::size(kValues));
  json& target = *nodes[node(rng)];
  size_t v = value(rng);
  // The last choice copies another part of the tree in (duplicate ids, objects inside fields).
  target = v < std::size(kValues) ? kValues[v] : json(*nodes[node(rng)]);
  return doc.dump();
}

TEST_F(LayerSetMutationTest, DamagedFilesNeverCrashTheParserOrTheBuild) {
  const std::string valid = ValidFile();
  const json base = json::parse(valid);
  ASSERT_TRUE(settings::ParseLayerSet(valid, registry).ok());

  std::mt19937 rng(20240611);
  settings::LayerSetLimits limits;
  limits.maxObjects = 200;  // keeps accepted trees small so the run stays short
  int accepted = 0, refused = 0;
  for (int i = 0; i < kRounds; ++i) {
    // A third each: damaged bytes, a wrong value, a wrong value then damaged bytes.
    std::string text = i % 3 == 0 ? valid : MutateTree(base, rng);
    if (i % 3 != 1)
      for (int k = std::uniform_int_distribution<int>(1, 3)(rng); k > 0; --k) text = MutateBytes(text, rng);
    auto r = settings::ParseLayerSet(text, registry, limits);
    if (!r.ok()) {
      ++refused;
      ASSERT_FALSE(r.error().empty()) << text;
      continue;
    }
    ++accepted;
    auto* scratch = scene->CreateObject("Scratch");
    auto made = settings::InstantiateLayerSet(*r, *scene, *scratch);
    ASSERT_EQ(made.size(), r->container.children.size());
    for (auto* o : made) ASSERT_FALSE(settings::IsReservedTag(o->Tag()));
    scene->DestroyImmediate(scratch);
  }
  // Both roads must have been taken for the run to mean anything.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace strata::testing
