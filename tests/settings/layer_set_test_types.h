// Component types for the layer-set file tests and the fuzz target: one field of every field
// type (an enum with a gap in its values, ranges, links, one scene-only field), and a record of
// what Awake saw, so tests can tell whether fields were set before the lifecycle started.
#pragma once

#include <string>
#include <vector>

#include "engine/scene.h"
#include "settings/layer_set_file.h"

namespace strata::testing {

enum class Shade { Dark = 0, Light = 1, Bright = 5 };
inline const engine::EnumInfo& EnumInfoFor(Shade) {
  static const engine::EnumInfo info{"Shade", {{"Dark", 0}, {"Light", 1}, {"Bright", 5}}};
  return info;
}

class Peer : public engine::Component {
  STRATA_COMPONENT(Peer)
 public:
  int value = 0;
  const engine::FieldTable& Fields() const override {
    static const engine::FieldTable table = engine::FieldTableBuilder<Peer>().Field("value", &Peer::value).Build();
    return table;
  }
};

class Probe : public engine::Component {
  STRATA_COMPONENT(Probe)
 public:
  bool flag = false;
  int count = 3;
  int level = 5;       // declared 0..10
  float ratio = 0.5f;  // declared 0..1
  double wide = 0;
  std::string text = "default";
  Shade shade = Shade::Dark;
  engine::Color tint{0.5f, 0.5f, 0.5f, 1};
  engine::Vec2 offset{1, 2};
  engine::Vec3 scale{1, 1, 1};
  std::vector<std::string> words{"a"};
  engine::Ref<engine::GameObject> target;
  engine::Ref<engine::GameObject> outside;
  engine::Ref<Peer> peer;
  int runtimeCounter = 7;  // copied with the object, never saved

  // What the lifecycle saw.
  int awakeCalls = 0;
  int awakeCount = -1;
  std::string awakeText;
  bool awakeHadTarget = false;
  bool awakeHadPeer = false;

  void Awake() override {
    ++awakeCalls;
    awakeCount = count;
    awakeText = text;
    awakeHadTarget = static_cast<bool>(target);
    awakeHadPeer = static_cast<bool>(peer);
  }

  const engine::FieldTable& Fields() const override {
    static const engine::FieldTable table = engine::FieldTableBuilder<Probe>()
                                                .Field("flag", &Probe::flag)
                                                .Field("count", &Probe::count)
                                                .Field("level", &Probe::level)
                                                .Range(0, 10)
                                                .Field("ratio", &Probe::ratio)
                                                .Range(0, 1)
                                                .Field("wide", &Probe::wide)
                                                .Field("text", &Probe::text)
                                                .Field("shade", &Probe::shade)
                                                .Field("tint", &Probe::tint)
                                                .Field("offset", &Probe::offset)
                                                .Field("scale", &Probe::scale)
                                                .Field("words", &Probe::words)
                                                .Field("target", &Probe::target)
                                                .Field("outside", &Probe::outside)
                                                .Field("peer", &Probe::peer)
                                                .Field("runtimeCounter", &Probe::runtimeCounter,
                                                       engine::Persist::SceneOnly)
                                                .Build();
    return table;
  }
};

}  // namespace strata::testing
