// Scene objects, components and scenes: the stand-in for the game engine that every subsystem
// builds on. Objects have a name, a tag, an active flag, ordered children and components.
//
// Lifecycle of a component: Awake when it first is in an active hierarchy (at once when added
// to an active object); OnEnable/OnDisable as its object's active-in-hierarchy state or its own
// enabled flag change; Start once, in the frame after it was made, before its first Update;
// Update each frame while active and enabled; OnDisable then OnDestroy when destroyed.
// Deactivating an object stops the routines of its components. Destroy takes effect at the end
// of the frame; a Ref to a destroyed object reads as gone, never dangles.
//
// Tag searches and FindObjectOfType see active objects only. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/fields.h"
#include "engine/routine.h"
#include "engine/time.h"

namespace strata::engine {

class Input;
class Random;
class Preferences;
struct AppPaths;
class Scene;

// A handle that reads as gone once its target is destroyed.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT
  Ref(T* raw);            // NOLINT: defined below, needs the complete types
  T* get() const {
    auto s = p_.lock();
    return s.get();
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* raw) const { return get() == raw; }
  void reset() { p_.reset(); }
  const std::weak_ptr<T>& weak() const { return p_; }
  static Ref FromWeak(std::weak_ptr<T> w) {
    Ref r;
    r.p_ = std::move(w);
    return r;
  }

 private:
  std::weak_ptr<T> p_;
};

class Component {
 public:
  virtual ~Component() = default;
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  GameObject& Object() const { return *object_; }
  Scene& GetScene() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Active in hierarchy and enabled.
  bool IsActiveAndEnabled() const;

  virtual std::string_view TypeName() const = 0;
  virtual const FieldTable& Fields() const;
  // A fresh component of the same type with default fields (copying fills the fields).
  virtual std::shared_ptr<Component> CreateSame() const = 0;

  // Routines owned by this component; they end when it is destroyed or its object deactivated.
  // Starting one on an inactive object does nothing and logs a warning.
  RoutineHandle StartRoutine(Routine routine, std::string name = {});
  void StopRoutine(RoutineHandle h);
  void StopRoutine(std::string_view name);
  void StopAllRoutines();
  bool IsRoutineRunning(RoutineHandle h) const;

  // Lifecycle hooks.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Engine state, for the scene.
  bool Awoken() const { return awoken_; }
  bool Started() const { return started_; }
  bool BeingDestroyed() const { return destroying_; }

 private:
  friend class GameObject;
  friend class Scene;
  template <typename T>
  friend class Ref;
  GameObject* object_ = nullptr;
  std::weak_ptr<Component> self_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool onEnableCalled_ = false;
  bool started_ = false;
  bool destroying_ = false;
  bool destroyed_ = false;
};

// Inside a component class: its type name, field table hook and factory.
#define STRATA_COMPONENT(Type)                                                     \
 public:                                                                           \
  static constexpr std::string_view kTypeName = #Type;                             \
  std::string_view TypeName() const override { return kTypeName; }                 \
  std::shared_ptr<::strata::engine::Component> CreateSame() const override {       \
    return std::make_shared<Type>();                                               \
  }                                                                                \
                                                                                   \
 private:

class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  Scene& GetScene() const { return *scene_; }

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);
  bool BeingDestroyed() const { return destroying_; }

  GameObject* Parent() const { return parent_; }
  const std::vector<std::shared_ptr<GameObject>>& Children() const { return children_; }
  size_t ChildCount() const { return children_.size(); }
  GameObject* Child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling() { SetSiblingIndex(INT32_MAX); }
  // Moves this object under `parent` (nullptr: a root of its scene), as the last child.
  void SetParent(GameObject* parent);
  bool IsChildOf(const GameObject* ancestor) const;

  template <typename T, typename... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_shared<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  Component* AddComponentCopy(std::shared_ptr<Component> c) { return Attach(std::move(c)); }

  template <typename T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
    return out;
  }
  // Depth-first from this object, in child order.
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    auto all = GetComponentsInChildren<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }
  const std::vector<std::shared_ptr<Component>>& Components() const { return components_; }

  // Visits this object and its whole subtree depth-first, inactive objects included.
  template <typename F>
  void Walk(F&& f) {
    f(*this);
    auto kids = children_;
    for (auto& c : kids) c->Walk(f);
  }

 private:
  friend class Scene;
  friend class Component;
  template <typename T>
  friend class Ref;
  GameObject(Scene* scene, std::string name) : scene_(scene), name_(std::move(name)) {}
  Component* Attach(std::shared_ptr<Component> c);
  template <typename T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
    for (auto& ch : children_) ch->CollectInChildren<T>(out, includeInactive);
  }
  // Lifecycle propagation when active-in-hierarchy changes.
  void PropagateActivation(bool nowActive);

  Scene* scene_;
  std::weak_ptr<GameObject> self_;
  std::string name_;
  std::string tag_;
  bool activeSelf_ = true;
  bool destroying_ = false;
  GameObject* parent_ = nullptr;
  std::vector<std::shared_ptr<GameObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
};

// Typed service lookup: the program and tests provide backends (renderer, mixer, HTTP client)
// to a scene; components find them by type. The scene does not own them.
class ServiceRegistry {
 public:
  template <typename T>
  void Provide(T* service) {
    services_[&typeid(T)] = service;
  }
  template <typename T>
  T* Find() const {
    auto it = services_.find(&typeid(T));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second);
  }

 private:
  std::unordered_map<const std::type_info*, void*> services_;
};

struct SceneServices {
  const TimeSource* time = nullptr;
  Input* input = nullptr;
  Random* random = nullptr;
  Preferences* preferences = nullptr;
  const AppPaths* paths = nullptr;
};

class Scene {
 public:
  // A live scene runs lifecycles; a template store holds object trees that are only copied.
  Scene(std::string name, SceneServices services, bool live = true);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& Name() const { return name_; }
  bool Live() const { return live_; }

  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // Copies `source` (from any scene, a template store included) with its subtree, components
  // and their fields, as the last child of `parent` (nullptr: a root). Links inside the copied
  // tree point to the copies; links outside point where the source's point.
  GameObject* Instantiate(const GameObject& source, GameObject* parent);

  void Destroy(GameObject* object);     // at the end of the frame
  void Destroy(Component* component);   // at the end of the frame
  void DestroyImmediate(GameObject* object);

  const std::vector<std::shared_ptr<GameObject>>& Roots() const { return roots_; }
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;
  GameObject* Find(std::string_view name) const;  // active objects, by name
  template <typename T>
  T* FindObjectOfType() const {
    for (auto& r : roots_)
      if (auto* t = r->GetComponentInChildren<T>(false)) return t;
    return nullptr;
  }

  // Frame loop, in this order each frame: BeginFrame (time), Starts, Updates, routines, then the
  // caller draws, then EndFrame (destroys).
  void BeginFrame();
  void RunStarts();
  void RunUpdates();
  void RunRoutines() { scheduler_.ResumeDue(); }
  void EndFrame();
  // All of the above but drawing.
  void Tick();

  Nanos FrameTime() const { return frameTime_; }
  double FrameTimeSeconds() const { return ToSeconds(frameTime_); }
  float DeltaTime() const { return static_cast<float>(ToSeconds(deltaTime_)); }
  Nanos DeltaNanos() const { return deltaTime_; }
  std::int64_t FrameIndex() const { return frameIndex_; }

  Scheduler& Routines() { return scheduler_; }
  const SceneServices& Services() const { return services_; }
  ServiceRegistry& Backends() { return backends_; }
  Input& GetInput() const { return *services_.input; }
  Random& GetRandom() const { return *services_.random; }
  Preferences& GetPreferences() const { return *services_.preferences; }
  const AppPaths& Paths() const { return *services_.paths; }

  // The scene whose frames run now; set by the program's loop and by test fixtures.
  static Scene* Current();
  static void SetCurrent(Scene* scene);

 private:
  friend class GameObject;
  friend class Component;
  void Register(const std::shared_ptr<Component>& c);
  void RunAwakeAndEnable(Component& c);
  void DestroyNow(GameObject& object);
  void DestroyComponentNow(Component& c);
  std::shared_ptr<GameObject> Detach(GameObject& object);

  std::string name_;
  SceneServices services_;
  bool live_;
  std::int64_t frameIndex_ = 0;
  Nanos frameTime_ = 0;
  Nanos deltaTime_ = 0;
  bool firstFrame_ = true;
  Scheduler scheduler_{&frameIndex_, &frameTime_};
  ServiceRegistry backends_;
  std::vector<std::shared_ptr<GameObject>> roots_;
  std::vector<std::weak_ptr<Component>> components_;  // creation order, for Start and Update
  std::vector<std::weak_ptr<GameObject>> pendingDestroy_;
  std::vector<std::weak_ptr<Component>> pendingComponentDestroy_;
};

// Ref constructor from a raw pointer: the component or object must belong to a scene.
template <typename T>
Ref<T>::Ref(T* raw) {
  if (!raw) return;
  if constexpr (std::is_base_of_v<Component, T>) {
    p_ = std::static_pointer_cast<T>(static_cast<Component*>(raw)->self_.lock());
  } else {
    static_assert(std::is_same_v<T, GameObject>);
    p_ = raw->self_;
  }
}

// Field binding for each supported member type.
template <typename C>
template <typename Owner, typename M>
void FieldTableBuilder<C>::Bind(FieldInfo& f, M Owner::*member) {
  auto self = [member](const Component& c) -> const M& {
    return static_cast<const Owner&>(static_cast<const C&>(c)).*member;
  };
  auto mut = [member](Component& c) -> M& { return static_cast<Owner&>(static_cast<C&>(c)).*member; };
  if constexpr (std::is_same_v<M, bool>) {
    f.type = FieldType::Bool;
    f.get = [self](const Component& c) { return FieldValue(self(c)); };
    f.set = [mut](Component& c, const FieldValue& v) {
      if (auto* b = std::get_if<bool>(&v)) mut(c) = *b;
    };
  } else if constexpr (std::is_enum_v<M>) {
    f.type = FieldType::Enum;
    f.enumInfo = &EnumInfoFor(M{});
    f.get = [self](const Component& c) { return FieldValue(static_cast<std::int64_t>(self(c))); };
    f.set = [mut](Component& c, const FieldValue& v) {
      if (auto* i = std::get_if<std::int64_t>(&v)) mut(c) = static_cast<M>(*i);
    };
  } else if constexpr (std::is_integral_v<M>) {
    f.type = FieldType::Int;
    f.get = [self](const Component& c) { return FieldValue(static_cast<std::int64_t>(self(c))); };
    f.set = [mut](Component& c, const FieldValue& v) {
      if (auto* i = std::get_if<std::int64_t>(&v)) mut(c) = static_cast<M>(*i);
    };
  } else if constexpr (std::is_floating_point_v<M>) {
    f.type = FieldType::Float;
    f.get = [self](const Component& c) { return FieldValue(static_cast<double>(self(c))); };
    f.set = [mut](Component& c, const FieldValue& v) {
      if (auto* d = std::get_if<double>(&v)) mut(c) = static_cast<M>(*d);
    };
  } else if constexpr (std::is_same_v<M, std::string>) {
    f.type = FieldType::String;
    f.get = [self](const Component& c) { return FieldValue(self(c)); };
    f.set = [mut](Component& c, const FieldValue& v) {
      if (auto* s = std::get_if<std::string>(&v)) mut(c) = *s;
    };
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    f.type = FieldType::StringList;
    f.get = [self](const Component& c) { return FieldValue(self(c)); };
    f.set = [mut](Component& c, const FieldValue& v) {
      if (auto* s = std::get_if<std::vector<std::string>>(&v)) mut(c) = *s;
    };
  } else if constexpr (std::is_same_v<M, Color> || std::is_same_v<M, Vec2> ||
                       std::is_same_v<M, Vec3>) {
    f.type = std::is_same_v<M, Color> ? FieldType::Color
             : std::is_same_v<M, Vec2> ? FieldType::Vec2
                                       : FieldType::Vec3;
    f.get = [self](const Component& c) { return FieldValue(self(c)); };
    f.set = [mut](Component& c, const FieldValue& v) {
      if (auto* x = std::get_if<M>(&v)) mut(c) = *x;
    };
  } else if constexpr (std::is_same_v<M, Ref<GameObject>>) {
    f.type = FieldType::ObjectLink;
    f.get = [self](const Component& c) { return FieldValue(ObjectLinkValue{self(c).weak()}); };
    f.set = [mut](Component& c, const FieldValue& v) {
      if (auto* l = std::get_if<ObjectLinkValue>(&v)) mut(c) = Ref<GameObject>::FromWeak(l->target);
    };
  } else if constexpr (detail::IsRef<M>::value) {
    using Target = typename detail::IsRef<M>::Target;
    static_assert(std::is_base_of_v<Component, Target>);
    f.type = FieldType::ComponentLink;
    f.get = [self](const Component& c) {
      return FieldValue(ComponentLinkValue{std::weak_ptr<Component>(self(c).weak())});
    };
    f.set = [mut](Component& c, const FieldValue& v) {
      if (auto* l = std::get_if<ComponentLinkValue>(&v)) {
        auto locked = l->target.lock();
        auto typed = std::dynamic_pointer_cast<Target>(locked);
        mut(c) = M::FromWeak(typed);
      }
    };
  } else {
    static_assert(sizeof(M) == 0, "unsupported field type");
  }
}

}  // namespace strata::engine
