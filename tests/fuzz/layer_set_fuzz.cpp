// libFuzzer target for the layer-set file parser: any bytes either parse or fail with a reason;
// whatever parses is also built into a live scene and torn down again.
// Built by scripts/fuzz-layer-set (clang, ASan + UBSan); the bounded mutation test in
// tests/settings runs the same idea in every ordinary test pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/scene.h"
#include "settings/layer_set_file.h"
#include "settings/layer_set_test_types.h"

namespace {

const strata::settings::ComponentTypeRegistry& Registry() {
  static const auto registry = [] {
    strata::settings::ComponentTypeRegistry r;
    r.Register<strata::testing::Probe>();
    r.Register<strata::testing::Peer>();
    return r;
  }();
  return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace strata;
  settings::LayerSetLimits limits;
  limits.maxObjects = 500;  // deep inside the real caps, so each run stays fast
  auto parsed = settings::ParseLayerSet(std::string_view(reinterpret_cast<const char*>(data), size), Registry(),
                                        limits);
  if (!parsed.ok()) {
    if (parsed.error().empty()) std::abort();  // every failure must name its reason
    return 0;
  }
  engine::Scene scene("Fuzz", engine::SceneServices{});
  auto* container = scene.CreateObject("Layers");
  auto made = settings::InstantiateLayerSet(parsed.value(), scene, *container);
  if (made.size() != parsed->container.children.size()) std::abort();
  return 0;
}
