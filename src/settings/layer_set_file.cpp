/*
 * Turns a live layer container into layer-set JSON text and builds checked layer-set data back
 * into live objects. Saving walks the tree twice, first to number objects and components and then
 * to write them, so links can be stored as ids. Loading from disk passes the text through
 * ParseLayerSet; InstantiateLayerSet then creates everything under inactive roots, sets the fields
 * once all link targets exist, and activates the roots last. The maps between ids and pointers
 * live for one save or one load only.
 */
#include "settings/layer_set_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/files.h"

namespace strata::settings {

using nlohmann::json;

void ComponentTypeRegistry::Register(std::string typeName, Factory factory) {
  factories_[std::move(typeName)] = std::move(factory);
}

const ComponentTypeRegistry::Factory* ComponentTypeRegistry::Find(std::string_view typeName) const {
  // The map's transparent comparison lets a string_view be looked up without building a
  // std::string.
  auto it = factories_.find(typeName);
  return it == factories_.end() ? nullptr : &it->second;
}

bool IsReservedTag(std::string_view tag) {
  static constexpr std::string_view kReserved[] = {"Manager", "LayerContainer", "LayerManagerValues",
                                                    "MainCanvas", "UILayer"};
  // Both sides are lowered before comparing, so "maincanvas" counts as "MainCanvas". The unsigned
  // char cast matters because tolower is undefined for negative char values, which UTF-8 bytes can
  // be.
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
  };
  std::string t = lower(tag);
  return std::any_of(std::begin(kReserved), std::end(kReserved),
                     [&](std::string_view r) { return lower(r) == t; });
}

// Save ---------------------------------------------------------------------------------------

namespace {

// Serves one save: ids start at 0 and the maps are not cleared between calls, so each save makes a
// new Writer.
class Writer {
 public:
  base::Result<json> Write(const engine::GameObject& container) {
    AssignIds(container);
    json out;
    if (!WriteObject(container, out)) return base::Fail(error_);
    return out;
  }

 private:
  static bool Skipped(const engine::GameObject& o) { return o.BeingDestroyed(); }
  static bool Skipped(const engine::Component& c) { return c.BeingDestroyed(); }

  // Ids first, so that a link may name an object written later.
  void AssignIds(const engine::GameObject& o) {
    // Returning here leaves the whole subtree without ids. WriteObject skips children by the same
    // test, and the two must stay in step because its at() lookup throws for an object that has no
    // id.
    if (Skipped(o)) return;
    // Objects and components draw from one counter, parents first: a container with two components
    // takes 0, 1 and 2, and its first child takes 3.
    objectIds_[&o] = nextId_++;
    for (const auto& c : o.Components())
      if (!Skipped(*c)) componentIds_[c.get()] = nextId_++;
    for (const auto& child : o.Children()) AssignIds(*child);
  }

  bool WriteObject(const engine::GameObject& o, json& out) {
    out = json::object();
    out["id"] = objectIds_.at(&o);
    out["name"] = o.Name();
    out["tag"] = o.Tag();
    out["active"] = o.ActiveSelf();
    json comps = json::array();
    for (const auto& c : o.Components()) {
      if (Skipped(*c)) continue;
      json jc;
      if (!WriteComponent(o, *c, jc)) return false;
      comps.push_back(std::move(jc));
    }
    out["components"] = std::move(comps);
    json kids = json::array();
    for (const auto& child : o.Children()) {
      if (Skipped(*child)) continue;
      json jk;
      if (!WriteObject(*child, jk)) return false;
      kids.push_back(std::move(jk));
    }
    out["children"] = std::move(kids);
    return true;
  }

  bool WriteComponent(const engine::GameObject& o, const engine::Component& c, json& out) {
    out = json::object();
    out["id"] = componentIds_.at(&c);
    out["type"] = std::string(c.TypeName());
    out["enabled"] = c.Enabled();
    json fields = json::object();
    for (const auto& f : c.Fields().Fields()) {
      // A field without a getter or not marked as saved is left out, and a load then keeps the
      // component's default for it.
      if (!f.saved || !f.get) continue;
      json v;
      if (!WriteValue(f, f.get(c), v)) {
        // The message is built here, where field, component and object are all known; the false
        // return then travels up through WriteObject to Write, which hands the message on.
        error_ = "field " + f.name + " of " + std::string(c.TypeName()) + " on object '" + o.Name() +
                 "' is not a finite number";
        return false;
      }
      fields[f.name] = std::move(v);
    }
    out["fields"] = std::move(fields);
    return true;
  }

  // A float member's value as the shortest text that reads back as the same float, so files say
  // 0.1 rather than 0.10000000149011612; other doubles are kept exactly.
  static double Readable(double d) {
    // Written as a negated <= so that NaN also leaves here. Larger doubles must leave before the
    // cast below, which is undefined for values outside the float range.
    if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return d;
    float f = static_cast<float>(d);
    // A double that does not survive the trip through float carries more precision than a float,
    // so it is kept unrounded.
    if (static_cast<double>(f) != d) return d;
    char buf[64];
    // Printing the float rather than the double gives the short digits: 0.1f is
    // 0.10000000149011612 as a double but prints as "0.1". Those digits are read as the double
    // 0.1, which is used only if it converts back to the same float.
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double back = 0;
    std::from_chars(buf, r.ptr, back);
    return static_cast<float>(back) == f ? back : d;
  }

  static bool Finite(std::initializer_list<float> xs) {
    return std::all_of(xs.begin(), xs.end(), [](float x) { return std::isfinite(x); });
  }

  // Returns false only for a number that is not finite. A value holding another type than the
  // field declares is written as that type's default, such as false, 0, an empty string or an
  // empty list.
  bool WriteValue(const engine::FieldInfo& f, const engine::FieldValue& value, json& out) {
    using engine::FieldType;
    switch (f.type) {
      case FieldType::Bool:
        out = std::get_if<bool>(&value) ? *std::get_if<bool>(&value) : false;
        return true;
      case FieldType::Int:
        out = std::get_if<std::int64_t>(&value) ? *std::get_if<std::int64_t>(&value) : 0;
        return true;
      case FieldType::Enum: {
        std::int64_t i = std::get_if<std::int64_t>(&value) ? *std::get_if<std::int64_t>(&value) : 0;
        // The narrowing to int serves only the name lookup; an unnamed value is written from the
        // full 64-bit number.
        std::string_view name = f.enumInfo ? f.enumInfo->NameOf(static_cast<int>(i)) : std::string_view{};
        // A value that names no member is kept as its number rather than lost.
        if (name.empty())
          out = i;
        else
          out = std::string(name);
        return true;
      }
      case FieldType::Float: {
        double d = std::get_if<double>(&value) ? *std::get_if<double>(&value) : 0.0;
        // The JSON library would write NaN or infinity as null, which is no number on reading, so
        // the save fails instead.
        if (!std::isfinite(d)) return false;
        out = Readable(d);
        return true;
      }
      case FieldType::String:
        out = std::get_if<std::string>(&value) ? *std::get_if<std::string>(&value) : std::string();
        return true;
      case FieldType::StringList: {
        out = json::array();
        if (auto* l = std::get_if<std::vector<std::string>>(&value))
          for (const auto& s : *l) out.push_back(s);
        return true;
      }
      case FieldType::Color: {
        engine::Color c = std::get_if<engine::Color>(&value) ? *std::get_if<engine::Color>(&value) : engine::Color{};
        if (!Finite({c.r, c.g, c.b, c.a})) return false;
        out = json::array({Readable(c.r), Readable(c.g), Readable(c.b), Readable(c.a)});
        return true;
      }
      case FieldType::Vec2: {
        engine::Vec2 v = std::get_if<engine::Vec2>(&value) ? *std::get_if<engine::Vec2>(&value) : engine::Vec2{};
        if (!Finite({v.x, v.y})) return false;
        out = json::array({Readable(v.x), Readable(v.y)});
        return true;
      }
      case FieldType::Vec3: {
        engine::Vec3 v = std::get_if<engine::Vec3>(&value) ? *std::get_if<engine::Vec3>(&value) : engine::Vec3{};
        if (!Finite({v.x, v.y, v.z})) return false;
        out = json::array({Readable(v.x), Readable(v.y), Readable(v.z)});
        return true;
      }
      case FieldType::ObjectLink: {
        // Stays null when the link is empty, its target is gone, or the target has no id because
        // it lies outside the saved tree or is being destroyed.
        out = nullptr;
        if (auto* l = std::get_if<engine::ObjectLinkValue>(&value))
          if (auto t = l->target.lock())
            if (auto it = objectIds_.find(t.get()); it != objectIds_.end()) out = json{{"ref", it->second}};
        return true;
      }
      case FieldType::ComponentLink: {
        // Same rule as for object links, but looked up among the component ids.
        out = nullptr;
        if (auto* l = std::get_if<engine::ComponentLinkValue>(&value))
          if (auto t = l->target.lock())
            if (auto it = componentIds_.find(t.get()); it != componentIds_.end())
              out = json{{"ref", it->second}};
        return true;
      }
    }
    out = nullptr;
    return true;
  }

  int nextId_ = 0;
  std::unordered_map<const engine::GameObject*, int> objectIds_;
  std::unordered_map<const engine::Component*, int> componentIds_;
  // Set by WriteComponent before it returns false, the one place where a failed write starts.
  std::string error_;
};

}  // namespace

base::Result<std::string> SerializeLayerContainer(const engine::GameObject& container) {
  Writer writer;
  auto tree = writer.Write(container);
  if (!tree) return base::Fail(tree.error());
  // The library's default object type sorts its keys, so "LayerContainer" comes before "format"
  // and "version" in the text, whatever the order of these assignments.
  json doc = json::object();
  doc["format"] = std::string(kLayerSetFormat);
  doc["version"] = kLayerSetVersion;
  doc[std::string(kLayerSetKey)] = std::move(tree.value());
  // Text from the scene may hold broken UTF-8 (a file name, say); replace rather than throw.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

base::Status SaveLayerContainer(const engine::GameObject& container, const std::filesystem::path& file) {
  auto text = SerializeLayerContainer(container);
  // Returns before the file is touched, so a container that cannot be serialized leaves an earlier
  // save as it was.
  if (!text) return base::Fail(text.error());
  return engine::WriteFileAtomically(file, text.value());
}

base::Result<LayerSetData> ReadLayerSetFile(const std::filesystem::path& file,
                                            const ComponentTypeRegistry& registry,
                                            const LayerSetLimits& limits) {
  auto text = engine::ReadTextFile(file, limits.maxInputBytes);
  if (!text) return base::Fail(text.error());
  return ParseLayerSet(text.value(), registry, limits);
}

// Instantiate --------------------------------------------------------------------------------

namespace {

// Working state of one load. Build must have run for every root before SetFields, since a field
// may link to an object in a later root. The entries in made point into the LayerSetData, which
// must stay alive and unchanged until SetFields is done.
struct Builder {
  engine::Scene& scene;
  std::unordered_map<int, engine::GameObject*> objects;
  std::unordered_map<int, engine::Component*> components;
  std::vector<std::pair<const LayerSetComponent*, engine::Component*>> made;

  // The subtree's root is already inactive, so nothing below wakes while it is built.
  void Build(const LayerSetObject& saved, engine::GameObject& obj) {
    // A negative id means the file gave none, so nothing can link to this object.
    if (saved.id >= 0) objects[saved.id] = &obj;
    obj.SetTag(saved.tag);
    for (const auto& sc : saved.components) {
      auto fresh = sc.factory ? sc.factory() : nullptr;
      // A component that cannot be made is left out, and links to its id end up null.
      if (!fresh) continue;
      fresh->SetEnabled(sc.enabled);
      // The returned pointer is the one to record, since fresh has been moved from.
      engine::Component* c = obj.AddComponentCopy(std::move(fresh));
      if (sc.id >= 0) components[sc.id] = c;
      made.emplace_back(&sc, c);
    }
    for (const auto& child : saved.children) {
      engine::GameObject* k = scene.CreateObject(child.name, &obj);
      // Children can take their saved flag at once because the inactive root above holds them
      // back; only the roots have to wait.
      k->SetActive(child.active);
      Build(child, *k);
    }
  }

  void SetFields() {
    for (auto& [saved, c] : made) {
      const auto& table = c->Fields();
      for (const auto& sf : saved->fields) {
        const engine::FieldInfo* f = table.Find(sf.name);
        // Names the component does not have, or has no setter for, are passed over.
        if (!f || !f->set) continue;
        if (!sf.isLink) {
          f->set(*c, sf.value);
        } else if (f->type == engine::FieldType::ObjectLink) {
          engine::ObjectLinkValue v;
          // A linkId of -1 finds nothing, as only ids from 0 up are stored, so the link is set to
          // null. An id that belongs to a component is not in this map either and also gives null.
          if (auto it = objects.find(sf.linkId); it != objects.end())
            v.target = engine::Ref<engine::GameObject>(it->second).weak();
          f->set(*c, v);
        } else {
          engine::ComponentLinkValue v;
          if (auto it = components.find(sf.linkId); it != components.end())
            v.target = engine::Ref<engine::Component>(it->second).weak();
          f->set(*c, v);
        }
      }
    }
  }
};

}  // namespace

std::vector<engine::GameObject*> InstantiateLayerSet(const LayerSetData& data, engine::Scene& scene,
                                                     engine::GameObject& container) {
  if (&container.GetScene() != &scene) return {};  // objects may only join their own scene
  Builder b{scene, {}, {}, {}};
  // Lets links to the saved container reach the live one. The container's saved components are not
  // registered, so links to them become null.
  if (data.container.id >= 0) b.objects[data.container.id] = &container;
  std::vector<engine::GameObject*> roots;
  for (const auto& saved : data.container.children) {
    engine::GameObject* root = scene.CreateObject(saved.name, &container);
    root->SetActive(false);
    b.Build(saved, *root);
    roots.push_back(root);
  }
  b.SetFields();
  // roots[i] belongs to children[i] because the loop above adds one root per child. All fields and
  // links across roots are set by now, so an Awake in the first layer can follow a link into the
  // last, though that one may still be inactive.
  for (size_t i = 0; i < roots.size(); ++i) roots[i]->SetActive(data.container.children[i].active);
  return roots;
}

}  // namespace strata::settings
