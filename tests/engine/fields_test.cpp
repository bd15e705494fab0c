// Field tables: defaults read from a fresh instance, and the one clamp to the declared ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/scene.h"

namespace strata::engine {
namespace {

// Infinities are treated like NaN: the field gets its default instead of the nearer bound, even
// where no range is declared.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One field for each situation the clamp must handle: a range, no range, a default outside its own
// range, an integer, and a colour whose channels are clamped one by one.
class Ranged : public Component {
  STRATA_COMPONENT(Ranged)
 public:
  float level = 0.5f;       // 0 to 1
  float free = 3;           // no range
  float offDefault = 9;     // 0 to 2: the default itself lies outside
  int count = 4;            // 2 to 8
  Color tint{0.2f, 0.4f, 0.6f, 1};  // each channel 0 to 1
  const FieldTable& Fields() const override {
    // Built once and shared by all instances, since it holds member pointers and not values. Range
    // applies to the Field named just before it, so the order of the calls matters.
    static const FieldTable table = FieldTableBuilder<Ranged>()
                                        .Field("level", &Ranged::level)
                                        .Range(0, 1)
                                        .Field("free", &Ranged::free)
                                        .Field("offDefault", &Ranged::offDefault)
                                        .Range(0, 2)
                                        .Field("count", &Ranged::count)
                                        .Range(2, 8)
                                        .Field("tint", &Ranged::tint)
                                        .Range(0, 1)
                                        .Build();
    return table;
  }
};

TEST(FieldTableTest, DefaultsComeFromTheMemberInitialisers) {
  // The reference stays valid after the temporary is gone because the table is static. Float
  // members are held as double and int members as 64-bit integers; 0.5 is exact in both float
  // types, so the comparison can be exact.
  const auto& table = Ranged().Fields();
  EXPECT_EQ(std::get<double>(table.Find("level")->defaultValue), 0.5);
  EXPECT_EQ(std::get<std::int64_t>(table.Find("count")->defaultValue), 4);
  EXPECT_EQ(std::get<Color>(table.Find("tint")->defaultValue), (Color{0.2f, 0.4f, 0.6f, 1}));
}

TEST(FieldTableTest, ClampBringsValuesIntoTheDeclaredRanges) {
  struct Case {
    const char* name;
    float level, free, offDefault;
    int count;
    Color tint;
    float wantLevel, wantFree, wantOffDefault;
    int wantCount;
    Color wantTint;
    // Names in table order, one per field: the tint case corrects three channels but lists "tint"
    // once.
    std::vector<std::string> corrected;
  };
  const Color t{0.2f, 0.4f, 0.6f, 1};
  // For offDefault, minus infinity gives 2, not 0: it is first replaced by the default 9, which is
  // then brought down to the upper bound. In the tint case the NaN channel becomes 0.6, the
  // default of that same channel.
  const Case cases[] = {
      {"inside stays", 0.25f, -7, 1, 8, t, 0.25f, -7, 1, 8, t, {}},
      {"both ends", -1, 1e30f, 5, 1, t, 0, 1e30f, 2, 2, t, {"level", "offDefault", "count"}},
      {"far above", 7, 0, 0, 1'000'000, t, 1, 0, 0, 8, t, {"level", "count"}},
      // No number: the default, kept inside the range when the default itself is not.
      {"not a number", kNaN, kInf, -kInf, 4, t, 0.5f, 3, 2, 4, t, {"level", "free", "offDefault"}},
      {"colour channels", 0.5f, 0, 0, 4, {-1, 2, kNaN, 0.5f}, 0.5f, 0, 0, 4, {0, 1, 0.6f, 0.5f}, {"tint"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ranged r;
    r.level = c.level;
    r.free = c.free;
    r.offDefault = c.offDefault;
    r.count = c.count;
    r.tint = c.tint;
    auto fixed = ClampToDeclaredRanges(r);
    EXPECT_EQ(r.level, c.wantLevel);
    EXPECT_EQ(r.free, c.wantFree);
    EXPECT_EQ(r.offDefault, c.wantOffDefault);
    EXPECT_EQ(r.count, c.wantCount);
    EXPECT_EQ(r.tint, c.wantTint);
    std::vector<std::string> names;
    for (auto& f : fixed) names.push_back(f.field);
    EXPECT_EQ(names, c.corrected);
    // Written back: a second pass finds nothing.
    EXPECT_TRUE(ClampToDeclaredRanges(r).empty());
  }
}

TEST(FieldTableTest, ClampTouchesOnlyTheNamedFields) {
  Ranged r;
  r.level = 4;
  r.count = 0;
  // level is out of range as well but isn't named, so it keeps its 4 and isn't reported.
  auto fixed = ClampToDeclaredRanges(r, {"count"});
  ASSERT_EQ(fixed.size(), 1u);
  EXPECT_EQ(fixed[0].field, "count");
  // The report holds text, and an integer field is written without decimals.
  EXPECT_EQ(fixed[0].was, "0");
  EXPECT_EQ(fixed[0].now, "2");
  EXPECT_EQ(fixed[0].range, "2 to 8");
  EXPECT_EQ(r.level, 4);
  EXPECT_EQ(r.count, 2);
}

}  // namespace
}  // namespace strata::engine
