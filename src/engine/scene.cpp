/*
 * Runs the object tree and the lifecycle of its components. Parents own children and objects own
 * components through shared_ptr, while the scene keeps weak pointers to components in creation
 * order. A change of active state travels down through PropagateActivation, which calls
 * RunAwakeAndEnable or OnDisable, with onEnableCalled_ keeping those two hooks paired. Destroy
 * only queues its target, and EndFrame empties the queues after starts, updates and routines.
 * Hooks may change the tree, so loops that call them work on copies, and state flags are set
 * before the hook runs.
 */
#include "engine/scene.h"

#include <algorithm>
#include <unordered_map>

#include "base/log.h"

namespace strata::engine {

namespace {
Scene* gCurrentScene = nullptr;

// The strong references keep each component alive while the caller runs hooks, even if one of them
// destroys it. Components registered meanwhile are not in this snapshot.
template <typename T>
std::vector<std::shared_ptr<T>> Locked(const std::vector<std::weak_ptr<T>>& list) {
  std::vector<std::shared_ptr<T>> out;
  out.reserve(list.size());
  for (auto& w : list)
    if (auto s = w.lock()) out.push_back(std::move(s));
  return out;
}
}  // namespace

// Component ---------------------------------------------------------------------------------

Scene& Component::GetScene() const { return object_->GetScene(); }

const FieldTable& Component::Fields() const {
  static const FieldTable kEmpty;
  return kEmpty;
}

bool Component::IsActiveAndEnabled() const {
  return enabled_ && !destroyed_ && object_ && object_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // In a scene that is not live only the flag changes; Instantiate copies it, and the copy's
  // activation obeys it.
  if (!object_ || !object_->GetScene().Live() || destroyed_) return;
  if (enabled) {
    // On an inactive object OnEnable is left to PropagateActivation. Disabling, unlike
    // deactivating the object, leaves the component's routines running.
    if (object_->ActiveInHierarchy()) object_->GetScene().RunAwakeAndEnable(*this);
  } else if (onEnableCalled_) {
    onEnableCalled_ = false;
    OnDisable();
  }
}

RoutineHandle Component::StartRoutine(Routine routine, std::string name) {
  // On refusal the Routine parameter destroys its unstarted frame, so none of the body runs. The
  // component's own enabled flag is not tested: a disabled component on an active object may start
  // routines.
  if (!object_ || destroying_ || destroyed_ || !object_->ActiveInHierarchy() ||
      !object_->GetScene().Live()) {
    base::LogWarning("Routine '" + name + "' couldn't be started because the game object '" +
                     (object_ ? object_->Name() : std::string()) + "' is inactive");
    return {};
  }
  return object_->GetScene().Routines().Start(std::move(routine), this, std::move(name));
}

void Component::StopRoutine(RoutineHandle h) {
  if (object_) object_->GetScene().Routines().Stop(h);
}
void Component::StopRoutine(std::string_view name) {
  if (object_) object_->GetScene().Routines().StopByName(this, name);
}
void Component::StopAllRoutines() {
  if (object_) object_->GetScene().Routines().StopAll(this);
}
bool Component::IsRoutineRunning(RoutineHandle h) const {
  return object_ && object_->GetScene().Routines().IsRunning(h);
}

// GameObject --------------------------------------------------------------------------------

GameObject::~GameObject() = default;

bool GameObject::ActiveInHierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->activeSelf_) return false;
  return true;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  // The state is compared before and after because under an inactive parent the flag can change
  // while both reads are false, and then no hook may run.
  bool was = ActiveInHierarchy();
  activeSelf_ = active;
  bool now = ActiveInHierarchy();
  if (was != now && scene_->Live()) PropagateActivation(now);
}

void GameObject::PropagateActivation(bool nowActive) {
  auto comps = components_;
  for (auto& c : comps) {
    if (c->destroyed_) continue;
    if (nowActive) {
      scene_->RunAwakeAndEnable(*c);
    } else {
      if (c->onEnableCalled_) {
        c->onEnableCalled_ = false;
        c->OnDisable();
      }
      // Done for disabled components too, since they can own routines.
      c->StopAllRoutines();
    }
  }
  auto kids = children_;
  // A child that is itself inactive was inactive before and stays so, and its subtree with it. The
  // parent test drops children that a hook moved elsewhere.
  for (auto& k : kids)
    if (k->activeSelf_ && k->parent_ == this) k->PropagateActivation(nowActive);
}

Component* GameObject::Attach(std::shared_ptr<Component> c) {
  c->object_ = this;
  // Set before any hook runs, because a Ref built from the raw pointer locks self_ and would
  // otherwise be empty.
  c->self_ = c;
  components_.push_back(c);
  scene_->Register(c);
  if (scene_->Live() && ActiveInHierarchy()) scene_->RunAwakeAndEnable(*c);
  return c.get();
}


int GameObject::SiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : scene_->roots_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

// The index counts positions after the object is taken out: in A, B, C, D, moving A to 2 gives B,
// C, A, D. Negative values go to the front and values past the end to the back.
void GameObject::SetSiblingIndex(int index) {
  auto& list = parent_ ? parent_->children_ : scene_->roots_;
  auto it = std::find_if(list.begin(), list.end(), [this](auto& p) { return p.get() == this; });
  if (it == list.end()) return;
  auto keep = *it;
  list.erase(it);
  size_t at = index < 0 ? 0 : std::min<size_t>(static_cast<size_t>(index), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(keep));
}

void GameObject::SetParent(GameObject* parent) {
  // Moving an object under itself or a descendant would close a loop of parents, and the walks up
  // parent_ would not end. Giving the current parent again just moves it last.
  if (parent == parent_ || parent == this || (parent && parent->IsChildOf(this))) {
    if (parent == parent_) SetAsLastSibling();
    return;
  }
  bool was = ActiveInHierarchy();
  // This reference keeps the object alive between leaving the old list and joining the new one.
  auto keep = scene_->Detach(*this);
  parent_ = parent;
  if (parent)
    parent->children_.push_back(std::move(keep));
  else
    scene_->roots_.push_back(std::move(keep));
  bool now = ActiveInHierarchy();
  if (was != now && scene_->Live()) PropagateActivation(now);
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
  for (const GameObject* o = parent_; o; o = o->parent_)
    if (o == ancestor) return true;
  return false;
}

// Scene -------------------------------------------------------------------------------------

Scene* Scene::Current() { return gCurrentScene; }
void Scene::SetCurrent(Scene* scene) { gCurrentScene = scene; }

Scene::Scene(std::string name, SceneServices services, bool live)
    : name_(std::move(name)), services_(services), live_(live) {}

Scene::~Scene() {
  // A copy, because DestroyNow erases each root from roots_.
  auto roots = roots_;
  for (auto& r : roots) DestroyNow(*r);
  roots_.clear();
  if (gCurrentScene == this) gCurrentScene = nullptr;
}

GameObject* Scene::CreateObject(std::string name, GameObject* parent) {
  std::shared_ptr<GameObject> obj(new GameObject(this, std::move(name)));
  obj->self_ = obj;
  obj->parent_ = parent;
  GameObject* raw = obj.get();
  if (parent)
    parent->children_.push_back(std::move(obj));
  else
    roots_.push_back(std::move(obj));
  return raw;
}

void Scene::Register(const std::shared_ptr<Component>& c) { components_.push_back(c); }

// Awake runs once, even for a disabled component. The conditions for OnEnable are read after
// Awake, which may have disabled, deactivated or destroyed the component. Setting each flag before
// its hook keeps a nested activation from running that hook twice.
void Scene::RunAwakeAndEnable(Component& c) {
  if (c.destroyed_ || c.destroying_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.Awake();
  }
  if (c.enabled_ && !c.onEnableCalled_ && !c.destroyed_ && c.object_->ActiveInHierarchy()) {
    c.onEnableCalled_ = true;
    c.OnEnable();
  }
}

// Copying takes two passes because a field may link to an object later in the tree, whose copy
// doesn't exist until the first pass is over.
GameObject* Scene::Instantiate(const GameObject& source, GameObject* parent) {
  std::unordered_map<const GameObject*, GameObject*> objectMap;
  std::vector<std::pair<const Component*, Component*>> componentPairs;

  // Pass 1: the copied tree with fresh components, outside any lifecycle.
  auto cloneTree = [&](auto&& self, const GameObject& src, GameObject* dstParent) -> std::shared_ptr<GameObject> {
    std::shared_ptr<GameObject> obj(new GameObject(this, src.name_));
    obj->self_ = obj;
    obj->tag_ = src.tag_;
    obj->activeSelf_ = src.activeSelf_;
    obj->parent_ = dstParent;
    objectMap[&src] = obj.get();
    for (auto& sc : src.components_) {
      if (sc->destroyed_) continue;
      auto copy = sc->CreateSame();
      copy->object_ = obj.get();
      copy->self_ = copy;
      copy->enabled_ = sc->enabled_;
      obj->components_.push_back(copy);
      Register(copy);
      componentPairs.emplace_back(sc.get(), copy.get());
    }
    for (auto& child : src.children_) obj->children_.push_back(self(self, *child, obj.get()));
    return obj;
  };
  auto root = cloneTree(cloneTree, source, parent);

  // Pass 2: fields, with links into the copied tree pointing at the copies.
  std::unordered_map<const Component*, Component*> componentMap(componentPairs.begin(),
                                                                componentPairs.end());
  for (auto& [src, dst] : componentPairs) {
    for (const auto& f : src->Fields().Fields()) {
      FieldValue v = f.get(*src);
      if (auto* ol = std::get_if<ObjectLinkValue>(&v)) {
        // The contains test comes before operator[], which would insert a null entry for a target
        // outside the tree.
        if (auto t = ol->target.lock(); t && objectMap.contains(t.get()))
          ol->target = objectMap[t.get()]->self_;
      } else if (auto* cl = std::get_if<ComponentLinkValue>(&v)) {
        if (auto t = cl->target.lock(); t && componentMap.contains(t.get()))
          cl->target = componentMap[t.get()]->self_;
      }
      f.set(*dst, v);
    }
  }

  GameObject* raw = root.get();
  if (parent)
    parent->children_.push_back(std::move(root));
  else
    roots_.push_back(std::move(root));
  // Hooks wait until fields are filled and the tree is attached, so Awake sees the copied values
  // and the final parent.
  if (live_ && raw->ActiveInHierarchy()) raw->PropagateActivation(true);
  return raw;
}

// The flag keeps a second call from queueing the object again. Only the object is marked, so its
// components still update until the end of the frame.
void Scene::Destroy(GameObject* object) {
  if (!object || object->destroying_) return;
  object->destroying_ = true;
  pendingDestroy_.push_back(object->self_);
}

void Scene::Destroy(Component* component) {
  if (!component || component->destroying_ || component->destroyed_) return;
  component->destroying_ = true;  // no Start, Update or new routine from now on
  pendingComponentDestroy_.push_back(component->self_);
}

void Scene::DestroyImmediate(GameObject* object) {
  if (object) DestroyNow(*object);
}

// Takes the object out of its owner's list but leaves parent_ as it was. The result may be the
// last strong reference, so a caller that goes on using the object must hold it.
std::shared_ptr<GameObject> Scene::Detach(GameObject& object) {
  auto& list = object.parent_ ? object.parent_->children_ : roots_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &object; });
  if (it == list.end()) return nullptr;
  auto keep = *it;
  list.erase(it);
  return keep;
}

// Works in phases over the whole subtree: for a parent P with child Q the order is P.OnDisable,
// Q.OnDisable, P.OnDestroy, Q.OnDestroy. The local lists hold every object and component until the
// end, whatever the hooks release.
void Scene::DestroyNow(GameObject& object) {
  auto keep = object.self_.lock();
  if (!keep) return;
  std::vector<std::shared_ptr<GameObject>> subtree;
  object.Walk([&](GameObject& o) { subtree.push_back(o.self_.lock()); });
  std::vector<std::shared_ptr<Component>> comps;
  for (auto& o : subtree) {
    o->destroying_ = true;
    for (auto& c : o->components_)
      if (!c->destroyed_) comps.push_back(c);
  }
  // Routines end before any component goes.
  for (auto& c : comps) scheduler_.StopAll(c.get());
  for (auto& c : comps) c->destroying_ = true;
  for (auto& c : comps) {
    if (c->onEnableCalled_) {
      c->onEnableCalled_ = false;
      c->OnDisable();
    }
  }
  for (auto& c : comps) {
    scheduler_.StopAll(c.get());  // anything OnDisable started
    // A component that never awoke gets no OnDestroy.
    if (c->awoken_) c->OnDestroy();
    c->destroyed_ = true;
  }
  // Detaching comes after the hooks, which can therefore still reach the parent.
  Detach(object);
  for (auto& o : subtree) {
    o->components_.clear();
    o->children_.clear();
  }
}

void Scene::DestroyComponentNow(Component& c) {
  if (c.destroyed_) return;
  // Erasing the component from its object's list below may drop the last other owner while c is
  // still in use.
  auto keep = c.self_.lock();
  scheduler_.StopAll(&c);
  c.destroying_ = true;
  if (c.onEnableCalled_) {
    c.onEnableCalled_ = false;
    c.OnDisable();
  }
  scheduler_.StopAll(&c);
  if (c.awoken_) c.OnDestroy();
  c.destroyed_ = true;
  auto& list = c.object_->components_;
  std::erase_if(list, [&](auto& p) { return p.get() == &c; });
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
  auto all = FindAllWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> Scene::FindAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  auto visit = [&](auto&& self, GameObject& o) -> void {
    // Returning here skips the whole subtree, so what is found is active in the hierarchy without
    // walking up from each object.
    if (!o.activeSelf_ || o.destroying_) return;
    if (o.tag_ == tag) out.push_back(&o);
    for (auto& c : o.children_) self(self, *c);
  };
  for (auto& r : roots_) visit(visit, *r);
  return out;
}

GameObject* Scene::Find(std::string_view name) const {
  GameObject* found = nullptr;
  auto visit = [&](auto&& self, GameObject& o) -> void {
    if (found || !o.activeSelf_) return;
    if (o.name_ == name) {
      found = &o;
      return;
    }
    for (auto& c : o.children_) self(self, *c);
  };
  for (auto& r : roots_) visit(visit, *r);
  return found;
}

void Scene::BeginFrame() {
  Nanos now = services_.time ? services_.time->Now() : frameTime_;
  // If the clock reads 5 s on the first frame, delta is 0 and not 5 s. A clock that steps back
  // also gives 0.
  deltaTime_ = firstFrame_ ? 0 : std::max<Nanos>(0, now - frameTime_);
  firstFrame_ = false;
  frameTime_ = now;
  // The scheduler reads this counter through a pointer; unless it advances before RunRoutines, no
  // wait begun in the previous frame can end.
  ++frameIndex_;
}

void Scene::RunStarts() {
  for (auto& c : Locked(components_)) {
    if (c->started_ || !c->awoken_ || c->destroying_ || !c->IsActiveAndEnabled()) continue;
    c->started_ = true;
    c->Start();
  }
}

void Scene::RunUpdates() {
  for (auto& c : Locked(components_)) {
    // A component added by another's Start misses that RunStarts snapshot but is in this one; the
    // started_ test holds back its Update until it has started.
    if (!c->started_ || c->destroying_ || !c->IsActiveAndEnabled()) continue;
    c->Update();
  }
}

void Scene::EndFrame() {
  // A destroy hook may destroy more; bounded so a loop of hooks cannot hang the frame.
  for (int round = 0; round < 16; ++round) {
    if (pendingDestroy_.empty() && pendingComponentDestroy_.empty()) break;
    // The queues are swapped for empty ones, so whatever hooks queue now is handled in the next
    // round. Anything left after round 16 stays queued for the next EndFrame.
    auto comps = Locked(std::exchange(pendingComponentDestroy_, {}));
    auto objs = Locked(std::exchange(pendingDestroy_, {}));
    for (auto& c : comps) DestroyComponentNow(*c);
    for (auto& o : objs) DestroyNow(*o);
  }
  std::erase_if(components_, [](auto& w) {
    auto s = w.lock();
    return !s || s->destroyed_;
  });
}

// Routines run after updates, so a condition set in Update can release a waiting routine in the
// same frame.
void Scene::Tick() {
  BeginFrame();
  RunStarts();
  RunUpdates();
  RunRoutines();
  EndFrame();
}

}  // namespace strata::engine
