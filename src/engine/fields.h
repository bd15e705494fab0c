// Field tables: each component type declares its fields once (name, type, default, declared
// range, saved with the layer set or only copied with the object). The default is the member's
// initialiser, read into the table from a fresh instance when the table is built. One table
// serves copying objects, saving and loading layer sets, validation, clamping and the editor.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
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
  // The declared range; for a colour it bounds each channel. Loading clamps to it, and so does
  // ClampToDeclaredRanges when a component asks.
  std::optional<double> min, max;
  FieldValue defaultValue;  // a fresh instance's value; empty for abstract types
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
  // Reads every field of `fresh` as its default (inherited fields too: a kind may change them).
  void CaptureDefaults(const Component& fresh);

 private:
  std::vector<FieldInfo> fields_;
};

template <typename T>
class Ref;

// One value that ClampToDeclaredRanges brought back, as text for a log line.
struct FieldCorrection {
  std::string field;
  std::string was, now;
  std::string range;  // "lo to hi"; empty for a non-finite value of a field without a range
};

// Brings the number fields (and colour channels) of `component` back inside the ranges its table
// declares; a NaN or infinite number, which carries no intent, becomes the field's default. Only
// the named fields when `only` is not empty. Returns what it changed, in table order.
std::vector<FieldCorrection> ClampToDeclaredRanges(Component& component,
                                                   std::initializer_list<std::string_view> only = {});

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

  FieldTable Build() {
    if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>) {
      const C fresh{};
      table_.CaptureDefaults(fresh);
    }
    return std::move(table_);
  }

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
