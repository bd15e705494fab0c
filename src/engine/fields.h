// Field tables: each component type declares its fields once (name, type, default from the
// member initialiser, declared range, saved with the layer set or only copied with the object).
// One table serves copying objects, saving and loading layer sets, and validation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/math.h"

namespace strata::engine {

class Component;
class GameObject;

// Enumerations: the member names are what users see and what files store.
struct EnumInfo {
  std::string typeName;
  std::vector<std::pair<std::string, int>> members;
  // Case-insensitive by default, as drop-down texts are parsed back.
  std::optional<int> Parse(std::string_view name, bool ignoreCase = true) const;
  // Empty when the value names no member.
  std::string_view NameOf(int value) const;
  std::vector<std::string> Names() const;
};
// Each enumeration provides `const EnumInfo& EnumInfoFor(E)` next to its declaration (found by
// argument-dependent lookup).

enum class FieldType { Bool, Int, Float, String, Enum, Color, Vec2, Vec3, StringList, ObjectLink, ComponentLink };

// Links compare by what they point at now.
struct ObjectLinkValue {
  std::weak_ptr<GameObject> target;
  friend bool operator==(const ObjectLinkValue& a, const ObjectLinkValue& b) {
    return a.target.lock() == b.target.lock();
  }
};
struct ComponentLinkValue {
  std::weak_ptr<Component> target;
  friend bool operator==(const ComponentLinkValue& a, const ComponentLinkValue& b) {
    return a.target.lock() == b.target.lock();
  }
};

using FieldValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, Color,
                                Vec2, Vec3, std::vector<std::string>, ObjectLinkValue,
                                ComponentLinkValue>;

struct FieldInfo {
  std::string name;
  FieldType type = FieldType::Int;
  bool saved = true;  // false: a scene setting, copied with the object but not written to files
  std::optional<double> min, max;  // the declared range; nothing clamps to it but validation
  const EnumInfo* enumInfo = nullptr;
  std::function<FieldValue(const Component&)> get;
  std::function<void(Component&, const FieldValue&)> set;
};

class FieldTable {
 public:
  const std::vector<FieldInfo>& Fields() const { return fields_; }
  const FieldInfo* Find(std::string_view name) const;
  void Add(FieldInfo f) { fields_.push_back(std::move(f)); }
  void Append(const FieldTable& other) {
    fields_.insert(fields_.end(), other.fields_.begin(), other.fields_.end());
  }

 private:
  std::vector<FieldInfo> fields_;
};

template <typename T>
class Ref;

enum class Persist { Saved, SceneOnly };

// Builds the table of component type C. Base-class fields come first (Inherit).
template <typename C>
class FieldTableBuilder {
 public:
  FieldTableBuilder& Inherit(const FieldTable& base) {
    table_.Append(base);
    return *this;
  }

  template <typename Owner, typename M>
  FieldTableBuilder& Field(std::string name, M Owner::*member, Persist persist = Persist::Saved) {
    static_assert(std::is_base_of_v<Owner, C>);
    FieldInfo f;
    f.name = std::move(name);
    f.saved = persist == Persist::Saved;
    Bind<Owner, M>(f, member);
    table_.Add(std::move(f));
    return *this;
  }

  // Declares the range of the field added last.
  FieldTableBuilder& Range(double lo, double hi) {
    auto& f = const_cast<FieldInfo&>(table_.Fields().back());
    f.min = lo;
    f.max = hi;
    return *this;
  }

  FieldTable Build() { return std::move(table_); }

 private:
  template <typename Owner, typename M>
  static void Bind(FieldInfo& f, M Owner::*member);

  FieldTable table_;
};

// Implementation of Bind for each supported member type.
namespace detail {
template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};
}  // namespace detail

}  // namespace strata::engine
