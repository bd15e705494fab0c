// Scene objects: lifecycle order, deferred destroy, handles, tags, copies.
#include <gtest/gtest.h>

#include "engine/layout.h"
#include "fixtures/scene_fixture.h"

namespace strata::engine {
namespace {

using strata::testing::SceneFixture;

// Where the Traced components write. It is null unless a SceneTest is alive, so Say checks it
// first.
std::vector<std::string>* gTrace = nullptr;

// Writes its lifecycle callbacks to the shared trace as "label:callback". Update only counts, so
// the trace doesn't grow with each frame.
class Traced : public Component {
  STRATA_COMPONENT(Traced)
 public:
  void Awake() override { Say("Awake"); }
  void OnEnable() override { Say("OnEnable"); }
  void Start() override { Say("Start"); }
  void Update() override {
    ++updates;
    if (spawnOnUpdate) {
      // Cleared before the object is made, so one request gives one child and not one per frame.
      spawnOnUpdate = false;
      spawned = GetScene().CreateObject("spawned")->AddComponent<Traced>();
      // AddComponent has already run Awake and OnEnable by now, so those two are traced under the
      // default "t" and only later callbacks use "child".
      spawned->label = "child";
    }
  }
  void OnDisable() override { Say("OnDisable"); }
  void OnDestroy() override { Say("OnDestroy"); }
  void Say(const char* what) {
    if (gTrace) gTrace->push_back(label + ":" + what);
  }
  std::string label = "t";
  int updates = 0;
  bool spawnOnUpdate = false;
  Traced* spawned = nullptr;
};

class SceneTest : public SceneFixture {
 protected:
  SceneTest() { gTrace = &trace; }
  // This body runs before trace and the base fixture are destroyed, so a component torn down after
  // it finds null instead of writing to a dead vector.
  ~SceneTest() override { gTrace = nullptr; }
  std::vector<std::string> trace;
};

TEST_F(SceneTest, AwakeAndEnableAtOnceStartBeforeTheFirstUpdate) {
  auto* t = scene->CreateObject("a")->AddComponent<Traced>();
  EXPECT_EQ(trace, (std::vector<std::string>{"t:Awake", "t:OnEnable"}));
  EXPECT_EQ(t->updates, 0);
  FirstFrame();
  // Start and the first Update come in the same frame, in that order; Update isn't traced, which
  // leaves Start as the last entry.
  EXPECT_EQ(trace.back(), "t:Start");
  EXPECT_EQ(t->updates, 1);
}

TEST_F(SceneTest, ObjectMadeDuringAFrameStartsOnTheNext) {
  auto* t = scene->CreateObject("a")->AddComponent<Traced>();
  FirstFrame();
  t->spawnOnUpdate = true;
  // The child is made in the middle of this frame's updates. It exists afterwards but has neither
  // started nor been updated; both come with the following step.
  StepSeconds(0.01);
  ASSERT_NE(t->spawned, nullptr);
  EXPECT_FALSE(t->spawned->Started());
  EXPECT_EQ(t->spawned->updates, 0);
  StepSeconds(0.01);
  EXPECT_TRUE(t->spawned->Started());
  EXPECT_EQ(t->spawned->updates, 1);
}

TEST_F(SceneTest, InactiveObjectDefersAwakeUntilActivated) {
  auto* parent = scene->CreateObject("p");
  // The parent is switched off before the child exists, so the child is never active while the
  // component is added.
  parent->SetActive(false);
  auto* child = scene->CreateObject("c", parent);
  auto* t = child->AddComponent<Traced>();
  EXPECT_TRUE(trace.empty());
  FirstFrame();
  EXPECT_FALSE(t->Started());
  parent->SetActive(true);
  // The callbacks held back run inside SetActive, without waiting for a frame.
  EXPECT_EQ(trace, (std::vector<std::string>{"t:Awake", "t:OnEnable"}));
  parent->SetActive(false);
  EXPECT_EQ(trace.back(), "t:OnDisable");
  EXPECT_FALSE(child->ActiveInHierarchy());
  // The child's own switch was never touched; it is inactive only through its parent, and would
  // come back with it.
  EXPECT_TRUE(child->ActiveSelf());
}

TEST_F(SceneTest, DestroyTakesEffectAtTheEndOfTheFrame) {
  auto* obj = scene->CreateObject("victim");
  obj->SetTag("LayerContainer");
  auto* t = obj->AddComponent<Traced>();
  // The handles turn false when their target is gone. The raw pointers obj and t must not be used
  // after EndFrame.
  Ref<GameObject> objRef(obj);
  Ref<Traced> compRef(t);
  FirstFrame();
  trace.clear();
  scene->Destroy(obj);
  EXPECT_TRUE(objRef) << "still there until the frame ends";
  EXPECT_TRUE(trace.empty());
  scene->EndFrame();
  EXPECT_FALSE(objRef);
  EXPECT_FALSE(compRef);
  EXPECT_EQ(trace, (std::vector<std::string>{"t:OnDisable", "t:OnDestroy"}));
  EXPECT_EQ(scene->FindWithTag("LayerContainer"), nullptr);
}

TEST_F(SceneTest, TagSearchSkipsInactiveObjectsAndWalksDepthFirst) {
  auto* a = scene->CreateObject("a");
  auto* a1 = scene->CreateObject("a1", a);
  auto* b = scene->CreateObject("b");
  a1->SetTag("UILayer");
  b->SetTag("UILayer");
  // Depth first means that a's children come before the next root object, so a1 wins over b
  // although b is nearer the top.
  EXPECT_EQ(scene->FindWithTag("UILayer"), a1);
  a->SetActive(false);
  // a1 is still switched on itself, but its inactive parent takes it out of the search.
  EXPECT_EQ(scene->FindWithTag("UILayer"), b);
  std::vector<std::string> names;
  a->Walk([&](GameObject& o) { names.push_back(o.Name()); });
  EXPECT_EQ(names, (std::vector<std::string>{"a", "a1"})) << "walks include inactive objects";
}

TEST_F(SceneTest, SiblingOrderAndReparenting) {
  auto* root = scene->CreateObject("root");
  auto* x = scene->CreateObject("x", root);
  auto* y = scene->CreateObject("y", root);
  auto* z = scene->CreateObject("z");
  // A new child goes to the end of the list, so z gets index 2 after x and y.
  z->SetParent(root);
  EXPECT_EQ(z->SiblingIndex(), 2);
  z->SetAsFirstSibling();
  EXPECT_EQ(root->Child(0), z);
  EXPECT_EQ(root->Child(1), x);
  EXPECT_EQ(root->Child(2), y);
  root->SetActive(false);
  // Leaving the inactive root makes x active in the hierarchy at once, while y stays inactive with
  // its parent.
  x->SetParent(nullptr);
  EXPECT_TRUE(x->ActiveInHierarchy());
  EXPECT_FALSE(y->ActiveInHierarchy());
}

// A component with one field of each kind, and links inside and outside its object.
enum class Mode { Alpha = 0, Beta = 1 };
// The parameter has no name because only its type counts: it selects the overload for Mode.
const EnumInfo& EnumInfoFor(Mode) {
  static const EnumInfo info{"Mode", {{"Alpha", 0}, {"Beta", 1}}};
  return info;
}

class Settings : public Component {
  STRATA_COMPONENT(Settings)
 public:
  bool flag = true;
  int count = 3;
  float level = 0.5f;
  std::string text = "x";
  Mode mode = Mode::Alpha;
  Color tint;
  Ref<GameObject> inside;
  Ref<GameObject> outside;
  Ref<Settings> peer;
  int runtimeOnly = 0;  // not in the table: a copy starts from the default
  // The table decides what Instantiate copies. The links are marked SceneOnly and are still
  // copied, then pointed at the new objects where their targets were copied too.
  const FieldTable& Fields() const override {
    static const FieldTable table = FieldTableBuilder<Settings>()
                                        .Field("flag", &Settings::flag)
                                        .Field("count", &Settings::count)
                                        .Field("level", &Settings::level)
                                        .Range(0, 1)
                                        .Field("text", &Settings::text)
                                        .Field("mode", &Settings::mode)
                                        .Field("tint", &Settings::tint)
                                        .Field("inside", &Settings::inside, Persist::SceneOnly)
                                        .Field("outside", &Settings::outside, Persist::SceneOnly)
                                        .Field("peer", &Settings::peer, Persist::SceneOnly)
                                        .Build();
    return table;
  }
};

TEST_F(SceneTest, InstantiateCopiesFieldsAndRemapsInnerLinks) {
  auto* canvas = scene->CreateObject("canvas");
  auto* src = scene->CreateObject("layer");
  src->SetTag("t");
  auto* part = scene->CreateObject("part", src);
  // The part is switched off so that the copy can be checked for keeping the active state of inner
  // objects as well.
  part->SetActive(false);
  auto* s = src->AddComponent<Settings>();
  auto* partSettings = part->AddComponent<Settings>();
  s->flag = false;
  s->count = 9;
  s->level = 0.25f;
  s->text = "copied";
  s->mode = Mode::Beta;
  s->tint = {0.1f, 0.2f, 0.3f, 0.4f};
  // Three kinds of link: to an object inside the copied tree, to one outside it, and to a
  // component on an inner object.
  s->inside = Ref<GameObject>(part);
  s->outside = Ref<GameObject>(canvas);
  s->peer = Ref<Settings>(partSettings);
  // Set to something other than the default, so that the 0 expected in the copy shows the field
  // was left out.
  s->runtimeOnly = 7;

  auto* copy = scene->Instantiate(*src, canvas);
  EXPECT_EQ(copy->Parent(), canvas);
  EXPECT_EQ(canvas->Children().back().get(), copy);
  EXPECT_EQ(copy->Tag(), "t");
  auto* c = copy->GetComponent<Settings>();
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, s);
  EXPECT_FALSE(c->flag);
  EXPECT_EQ(c->count, 9);
  EXPECT_FLOAT_EQ(c->level, 0.25f);
  EXPECT_EQ(c->text, "copied");
  EXPECT_EQ(c->mode, Mode::Beta);
  EXPECT_EQ(c->tint, s->tint);
  EXPECT_EQ(c->runtimeOnly, 0);
  ASSERT_EQ(copy->ChildCount(), 1u);
  EXPECT_EQ(c->inside.get(), copy->Child(0)) << "inner links point at the copies";
  EXPECT_FALSE(copy->Child(0)->ActiveSelf());
  // A link to a component is carried over to the matching component on the copied child, not just
  // to the child object.
  EXPECT_EQ(c->peer.get(), copy->Child(0)->GetComponent<Settings>());
  EXPECT_EQ(c->outside.get(), canvas) << "outer links stay";
}

TEST_F(SceneTest, TemplatesRunNoLifecycleAndCopiesDo) {
  auto& store = Templates();
  auto* tmpl = store.CreateObject("template");
  auto* t = tmpl->AddComponent<Traced>();
  t->label = "tmpl";
  EXPECT_TRUE(trace.empty());
  // The null parent puts the copy at the top level of this scene; it no longer belongs to the
  // store that holds the template.
  auto* copy = scene->Instantiate(*tmpl, nullptr);
  EXPECT_EQ(trace, (std::vector<std::string>{"t:Awake", "t:OnEnable"}))
      << "unsaved fields (label) start from defaults";
  EXPECT_EQ(&copy->GetScene(), scene.get());
}

TEST_F(SceneTest, DestroyingAComponentLeavesItsObject) {
  auto* obj = scene->CreateObject("o");
  auto* t = obj->AddComponent<Traced>();
  FirstFrame();
  scene->Destroy(t);
  // Destroying a component waits for the end of the frame, just as it does for an object.
  scene->EndFrame();
  EXPECT_EQ(obj->GetComponent<Traced>(), nullptr);
  EXPECT_EQ(scene->Find("o"), obj);
}

}  // namespace
}  // namespace strata::engine

namespace strata::engine {
namespace {

TEST_F(SceneTest, SetParentKeepsThePlacementOnScreenWhenAsked) {
  auto* canvas = scene->CreateObject("canvas");
  // Gives exact numbers to work with: the left panel covers x 0 to 500 over the full height of
  // 500, and the right one, after its inset, measures 400 by 400.
  canvas->AddComponent<Canvas>()->rect = {0, 0, 1000, 500};
  auto* left = scene->CreateObject("left", canvas);
  auto* lr = left->AddComponent<RectTransform>();
  lr->anchorMin = {0, 0};
  lr->anchorMax = {0.5f, 1};
  lr->sizeDelta = {0, 0};
  auto* right = scene->CreateObject("right", canvas);
  auto* rr = right->AddComponent<RectTransform>();
  rr->anchorMin = {0.5f, 0};
  rr->anchorMax = {1, 1};
  rr->sizeDelta = {-100, -100};  // inset by 50 on each side
  struct Case {
    // The cases cover a fixed size at a centre anchor, a full stretch, and a stretch in width only
    // with the pivot at the top edge.
    Vec2 anchorMin, anchorMax, pivot, pos, size;
  } cases[] = {
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {100, 60}},
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}},  // stretched over the left half
      {{0, 1}, {1, 1}, {0.5f, 1}, {5, -5}, {-20, 80}},
  };
  for (const auto& c : cases) {
    auto* pic = scene->CreateObject("pic", left);
    auto* rt = pic->AddComponent<RectTransform>();
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->anchoredPosition = c.pos;
    rt->sizeDelta = c.size;
    Rect before = WorldRect(*pic);
    // Since the anchors stay, the offsets must make up for the new parent. The stretched picture
    // measures 500 by 500 on the left, so inside the 400 by 400 panel its sizeDelta has to go from
    // 0 to 100 on both axes.
    SetParent(*pic, right, /*keepPlacement=*/true);
    EXPECT_EQ(pic->Parent(), right);
    Rect after = WorldRect(*pic);
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);
    EXPECT_NEAR(after.width, before.width, 1e-3);
    EXPECT_NEAR(after.height, before.height, 1e-3);
    EXPECT_EQ(rt->anchorMin, c.anchorMin) << "anchors stay";
    // Copies of the offsets worked out for the right panel. The plain move back must leave them as
    // they are, even though the picture then lands elsewhere on the screen.
    auto offsets = std::make_pair(rt->anchoredPosition, rt->sizeDelta);
    SetParent(*pic, left, /*keepPlacement=*/false);
    EXPECT_EQ(std::make_pair(rt->anchoredPosition, rt->sizeDelta), offsets) << "a plain move keeps the offsets";
  }
}

}  // namespace
}  // namespace strata::engine
