// ParseLayerSet: checks a layer-set file into LayerSetData. Everything a file says is treated
// as hostile: sizes are capped while the JSON is parsed, before our own tree is built.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/untrusted_text.h"
#include "settings/layer_set_file.h"

namespace strata::settings {

using nlohmann::json;

namespace {

// Names from a file go into error lines: keep them short and printable.
std::string Printable(std::string_view s, std::size_t max = 40) { return base::Printable(s, max); }

// The texts carry an article where one is needed, so they fit straight after "is" or "found" in an
// error line, as in "the name is an array, not a string".
std::string_view JsonKind(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "something else";
  }
}

// A JSON number as a double, for range checks (whole numbers beyond 2^53 are far out of any
// range we accept, so the rounding does not matter).
double AsDouble(const json& v) {
  // The unsigned test must come first: is_number_integer is true for unsigned numbers too, and
  // 18446744073709551615 read as a signed 64-bit value would turn into -1.
  if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
  return v.get<double>();
}

// Holds the state of one parse. The object count, ids and error text are not reset, so a Reader
// serves a single Read call. The bool steps return false once a message is set, and their callers
// pass the failure straight up, so the first problem found is the one reported.
class Reader {
 public:
  Reader(const ComponentTypeRegistry& registry, const LayerSetLimits& limits)
      : registry_(registry), limits_(limits) {}

  base::Result<LayerSetData> Read(std::string_view text) {
    if (text.size() > limits_.maxInputBytes)
      return base::Fail("file is larger than " + std::to_string(limits_.maxInputBytes) + " bytes");
    json doc;
    // The && keeps the parse from running after a failed scan, and whichever of the two failed has
    // left its message in error_.
    if (!ScanJson(text) || !ParseJson(text, doc)) return base::Fail(error_);
    if (!doc.is_object()) return base::Fail("not a layer-set file: the top level is not a JSON object");
    auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != kLayerSetFormat)
      return base::Fail("not a layer-set file: \"format\" is not \"" + std::string(kLayerSetFormat) + "\"");
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer())
      return base::Fail("layer-set file without a version number");
    auto v = version->get<std::int64_t>();
    if (v > kLayerSetVersion)
      return base::Fail("layer-set file version " + std::to_string(v) + " is newer than this program reads (" +
                        std::to_string(kLayerSetVersion) + ")");
    if (v < 1) return base::Fail("unknown layer-set file version " + std::to_string(v));
    auto root = doc.find(kLayerSetKey);
    if (root == doc.end()) return base::Fail("no entry \"" + std::string(kLayerSetKey) + "\"");

    LayerSetData data;
    data.version = static_cast<int>(v);
    if (!ReadObject(*root, data.container, 0, std::string(kLayerSetKey))) return base::Fail(error_);
    // Must wait until the whole tree is read: a link may name an id that appears later in the
    // file, and ids_ is complete only now.
    ResolveLinks(data.container);
    data.objectCount = objectCount_;
    data.droppedTags = std::move(droppedTags_);
    return data;
  }

 private:
  // Depth and size are checked on the raw text first: the JSON reader's own callbacks cost far
  // too much on large inputs, and its tree for a hostile file could be huge or very deep.
  bool ScanJson(std::string_view text) {
    // Two JSON levels per object level (object, "children" array) and a few for a component.
    const std::size_t depthCap = 2 * limits_.maxDepth + 16;
    // values starts at 1 for the top-level value, and each opening bracket and comma adds one. For
    // [1,2,3] that makes 1 + 1 + 2 = 4, the array and its three items. An empty array counts one
    // too many, so for valid JSON the figure is never too low.
    std::size_t depth = 0, values = 1;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char ch = text[i];
      if (inString) {
        if (ch == '\\')
          ++i;
        else if (ch == '"')
          inString = false;
        continue;
      }
      switch (ch) {
        case '"': inString = true; break;
        case '[':
        case '{':
          if (++depth > depthCap) {
            error_ = "nested deeper than " + std::to_string(depthCap) + " JSON levels";
            return false;
          }
          ++values;
          break;
        case ']':
        case '}':
          // depth is unsigned and would wrap below zero on a stray closing bracket. Unbalanced
          // text is no error in this scan; the JSON parser refuses it afterwards.
          if (depth > 0) --depth;
          break;
        case ',': ++values; break;
        default: break;
      }
      if (values > limits_.maxJsonValues) {
        error_ = "more than " + std::to_string(limits_.maxJsonValues) + " JSON values";
        return false;
      }
    }
    return true;
  }

  // The last two arguments ask the library to throw on bad input and to refuse comments.
  // Exceptions end here and become error_ text. The second handler takes what is not a JSON error,
  // such as running out of memory.
  bool ParseJson(std::string_view text, json& doc) {
    try {
      doc = json::parse(text.begin(), text.end(), nullptr, true, false);
      return true;
    } catch (const json::exception& e) {
      std::string what = e.what();
      // The library starts its messages with a bracketed error name and number, and the readable
      // part follows "] ". Without that mark the whole text is used.
      auto at = what.find("] ");
      error_ = "not valid JSON: " + Printable(at == std::string::npos ? what : what.substr(at + 2), 200);
    } catch (const std::exception& e) {
      error_ = std::string("cannot read the file: ") + e.what();
    }
    return false;
  }

  bool Fail(const std::string& where, const std::string& why) {
    error_ = where + ": " + why;
    return false;
  }

  bool ReadString(const json& v, std::string& out, const std::string& where, const char* what) {
    if (!v.is_string()) return Fail(where, std::string(what) + " is " + std::string(JsonKind(v)) + ", not a string");
    const auto& s = v.get_ref<const std::string&>();
    if (s.size() > limits_.maxStringBytes)
      return Fail(where, std::string(what) + " is longer than " + std::to_string(limits_.maxStringBytes) + " bytes");
    out = s;
    return true;
  }

  // Objects and components share one id space, so an object and a component with the same id are
  // refused as duplicates. A missing or null id is allowed and leaves out as it was.
  bool ReadId(const json& j, int& out, const std::string& where) {
    auto it = j.find("id");
    if (it == j.end() || it->is_null()) return true;
    // The range is tested as a double before the narrowing cast, so 3000000000 fails here instead
    // of being cut to fit an int.
    if (!it->is_number_integer() || AsDouble(*it) < 0 || AsDouble(*it) > std::numeric_limits<int>::max())
      return Fail(where, "\"id\" is not a whole number from 0 to " + std::to_string(std::numeric_limits<int>::max()));
    out = static_cast<int>(it->get<std::int64_t>());
    if (!ids_.emplace(out, false).second) return Fail(where, "id " + std::to_string(out) + " is used twice");
    return true;
  }

  // Fills out from one JSON object and calls itself for the children. where is taken by value
  // because each level below the container adds its own name: an error in B inside A is reported
  // at the container's key followed by /'A'/'B'.
  bool ReadObject(const json& j, LayerSetObject& out, std::size_t depth, std::string where) {
    if (!j.is_object()) return Fail(where, "an object entry is " + std::string(JsonKind(j)));
    // The container is depth 0, so a maxDepth of 2 admits it and two levels below it. The limit
    // also bounds the recursion here and in ResolveLinks.
    if (depth > limits_.maxDepth)
      return Fail(where, "objects nested deeper than " + std::to_string(limits_.maxDepth) + " levels");
    if (++objectCount_ > limits_.maxObjects)
      return Fail(where, "more than " + std::to_string(limits_.maxObjects) + " objects");
    if (auto it = j.find("name"); it != j.end() && !ReadString(*it, out.name, where, "the name")) return false;
    if (depth > 0) where += "/'" + Printable(out.name) + "'";
    if (!ReadId(j, out.id, where)) return false;
    // ReadId enters an id as a component's (false); an object has to turn its entry to true, or
    // links to it would be dropped later.
    if (out.id >= 0) ids_[out.id] = true;
    if (auto it = j.find("tag"); it != j.end() && !ReadString(*it, out.tag, where, "the tag")) return false;
    // Only the container at depth 0 may keep a reserved tag. On a deeper object the tag is cleared
    // and noted in droppedTags_, and reading goes on.
    if (depth > 0 && IsReservedTag(out.tag)) {
      droppedTags_.push_back(out.tag);
      out.tag.clear();
    }
    if (auto it = j.find("active"); it != j.end()) {
      if (!it->is_boolean()) return Fail(where, "\"active\" is " + std::string(JsonKind(*it)) + ", not a boolean");
      out.active = it->get<bool>();
    }
    if (auto it = j.find("components"); it != j.end()) {
      if (!it->is_array()) return Fail(where, "\"components\" is not an array");
      if (it->size() > limits_.maxComponentsPerObject)
        return Fail(where, "more than " + std::to_string(limits_.maxComponentsPerObject) + " components");
      for (const auto& jc : *it) {
        out.components.emplace_back();
        if (!ReadComponent(jc, out.components.back(), where)) return false;
      }
    }
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) return Fail(where, "\"children\" is not an array");
      out.children.reserve(std::min(it->size(), limits_.maxObjects));
      for (const auto& jk : *it) {
        out.children.emplace_back();
        if (!ReadObject(jk, out.children.back(), depth + 1, where)) return false;
      }
    }
    return true;
  }

  // The type comes first because the factory and the field table depend on it; an unknown type
  // fails the whole file. A component without "fields" is accepted, and a saved field the file
  // does not mention gets no entry in out.fields.
  bool ReadComponent(const json& j, LayerSetComponent& out, const std::string& owner) {
    if (!j.is_object()) return Fail(owner, "a component entry is " + std::string(JsonKind(j)));
    auto type = j.find("type");
    if (type == j.end() || !type->is_string()) return Fail(owner, "a component without a type name");
    out.typeName = type->get<std::string>();
    std::string where = owner + " component " + Printable(out.typeName);
    const auto* factory = registry_.Find(out.typeName);
    if (!factory) return Fail(where, "unknown component type");
    out.factory = *factory;
    if (!ReadId(j, out.id, where)) return false;
    if (auto it = j.find("enabled"); it != j.end()) {
      if (!it->is_boolean()) return Fail(where, "\"enabled\" is not a boolean");
      out.enabled = it->get<bool>();
    }
    auto fields = j.find("fields");
    if (fields == j.end()) return true;
    if (!fields->is_object()) return Fail(where, "\"fields\" is not an object");
    const engine::FieldTable* table = TableOf(out.typeName, *factory);
    if (!table) return Fail(where, "the type's factory made nothing");
    // Walk the table, not the file: unknown and unsaved names are never looked at.
    for (const auto& f : table->Fields()) {
      if (!f.saved) continue;
      auto v = fields->find(f.name);
      if (v == fields->end()) continue;
      LayerSetField lf;
      lf.name = f.name;
      std::string why;
      if (!ReadValue(f, *v, lf, why)) return Fail(where, "field " + f.name + ": " + why);
      out.fields.push_back(std::move(lf));
    }
    return true;
  }

  // One default instance per type, kept for the parse, so its field table stays valid.
  const engine::FieldTable* TableOf(const std::string& typeName, const ComponentTypeRegistry::Factory& factory) {
    // A factory's null result is cached as well, so the factory runs once per type here. The null
    // comes back as nullptr, which ReadComponent reports.
    auto it = prototypes_.find(typeName);
    if (it == prototypes_.end()) it = prototypes_.emplace(typeName, factory()).first;
    return it->second ? &it->second->Fields() : nullptr;
  }

  static bool Number(const json& v, double& out, std::string& why) {
    if (!v.is_number()) {
      why = "expected a number, found " + std::string(JsonKind(v));
      return false;
    }
    out = AsDouble(v);
    if (!std::isfinite(out)) {
      why = "the number is not finite";
      return false;
    }
    return true;
  }

  // Each bound is optional. A value outside is pulled to the nearest bound and not refused: with
  // min 0 and max 10, 25 becomes 10.
  static double ClampDeclared(const engine::FieldInfo& f, double d) {
    if (f.min && d < *f.min) d = *f.min;
    if (f.max && d > *f.max) d = *f.max;
    return d;
  }

  // The array must have exactly n items. A bad item part way leaves the earlier ones already
  // written, so out must not be used after false.
  static bool FloatItems(const engine::FieldInfo& f, const json& v, std::size_t n, float* out, bool unit,
                         std::string& why) {
    if (!v.is_array() || v.size() != n) {
      why = "expected an array of " + std::to_string(n) + " numbers";
      return false;
    }
    constexpr double kMax = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < n; ++i) {
      double d = 0;
      if (!Number(v[i], d, why)) return false;
      // Unit items are held to 0..1 and ignore the declared bounds: 1.5 becomes 1. The others take
      // the declared bounds and then the float range, because casting a double beyond that range
      // to float is undefined.
      d = unit ? std::clamp(d, 0.0, 1.0) : std::clamp(ClampDeclared(f, d), -kMax, kMax);
      out[i] = static_cast<float>(d);
    }
    return true;
  }

  // Turns one JSON value into the type its field declares. A break from the switch means the value
  // has the wrong JSON kind and leads to the shared message at the end; the other failures set why
  // themselves and return.
  bool ReadValue(const engine::FieldInfo& f, const json& v, LayerSetField& out, std::string& why) const {
    using engine::FieldType;
    constexpr double kIntMin = std::numeric_limits<int>::min();
    constexpr double kIntMax = std::numeric_limits<int>::max();
    switch (f.type) {
      case FieldType::Bool:
        if (!v.is_boolean()) break;
        out.value = v.get<bool>();
        return true;
      case FieldType::Int: {
        double d = 0;
        if (!Number(v, d, why)) return false;
        // 3.0 counts as whole and passes, 3.5 does not. The test runs before clamping, so a
        // fraction is refused even where a bound would have replaced it.
        if (d != std::trunc(d)) {
          why = "not a whole number";
          return false;
        }
        d = ClampDeclared(f, d);
        // Clamping has already run, so 3000000000 loads as 100 in a field with max 100 and fails
        // only when no declared bound brings it into range.
        if (d < kIntMin || d > kIntMax) {
          why = "the number is out of the int range";
          return false;
        }
        out.value = static_cast<std::int64_t>(d);
        return true;
      }
      case FieldType::Float: {
        double d = 0;
        if (!Number(v, d, why)) return false;
        constexpr double kMax = std::numeric_limits<float>::max();
        out.value = std::clamp(ClampDeclared(f, d), -kMax, kMax);
        return true;
      }
      case FieldType::String: {
        if (!v.is_string()) break;
        const auto& s = v.get_ref<const std::string&>();
        if (s.size() > limits_.maxStringBytes) {
          why = "longer than " + std::to_string(limits_.maxStringBytes) + " bytes";
          return false;
        }
        out.value = s;
        return true;
      }
      case FieldType::Enum: {
        if (!f.enumInfo) {
          why = "the field's type declares no members";
          return false;
        }
        if (v.is_string()) {
          auto member = f.enumInfo->Parse(v.get_ref<const std::string&>(), true);
          if (!member) {
            why = "'" + Printable(v.get_ref<const std::string&>()) + "' is not a member of " + f.enumInfo->typeName;
            return false;
          }
          out.value = static_cast<std::int64_t>(*member);
          return true;
        }
        if (v.is_number_integer()) {
          double d = AsDouble(v);
          // The range tests come first because || stops at the first true one, which keeps the
          // cast from seeing a value an int cannot hold. An empty name means no member has this
          // number.
          if (d < kIntMin || d > kIntMax || f.enumInfo->NameOf(static_cast<int>(d)).empty()) {
            why = "the number names no member of " + f.enumInfo->typeName;
            return false;
          }
          out.value = static_cast<std::int64_t>(d);
          return true;
        }
        why = "expected a member name, found " + std::string(JsonKind(v));
        return false;
      }
      case FieldType::Color: {
        float c[4];
        if (!FloatItems(f, v, 4, c, true, why)) return false;
        out.value = engine::Color{c[0], c[1], c[2], c[3]};
        return true;
      }
      case FieldType::Vec2: {
        float c[2];
        if (!FloatItems(f, v, 2, c, false, why)) return false;
        out.value = engine::Vec2{c[0], c[1]};
        return true;
      }
      case FieldType::Vec3: {
        float c[3];
        if (!FloatItems(f, v, 3, c, false, why)) return false;
        out.value = engine::Vec3{c[0], c[1], c[2]};
        return true;
      }
      case FieldType::StringList: {
        if (!v.is_array()) break;
        if (v.size() > limits_.maxListItems) {
          why = "more than " + std::to_string(limits_.maxListItems) + " items";
          return false;
        }
        std::vector<std::string> list;
        list.reserve(v.size());
        for (const auto& item : v) {
          if (!item.is_string()) {
            why = "an item is " + std::string(JsonKind(item)) + ", not a string";
            return false;
          }
          if (item.get_ref<const std::string&>().size() > limits_.maxStringBytes) {
            why = "an item is longer than " + std::to_string(limits_.maxStringBytes) + " bytes";
            return false;
          }
          list.push_back(item.get<std::string>());
        }
        out.value = std::move(list);
        return true;
      }
      case FieldType::ObjectLink:
      case FieldType::ComponentLink: {
        out.isLink = true;
        out.type = f.type;
        if (v.is_null()) return true;
        auto ref = v.is_object() ? v.find("ref") : v.end();
        if (v.is_object() && ref != v.end() && ref->is_number_integer()) {
          double d = AsDouble(*ref);
          // A negative or too large id is read as no link, so {"ref": -5} loads, whereas {"ref":
          // 1.5} or an empty object is an error. Whether the id exists is settled later by
          // ResolveLinks.
          out.linkId = d >= 0 && d <= kIntMax ? static_cast<int>(d) : -1;
          return true;
        }
        why = "expected {\"ref\": id} or null";
        return false;
      }
    }
    // Reached through the breaks of Bool, String and StringList, which is why three wordings are
    // enough.
    why = "expected " + std::string(f.type == engine::FieldType::Bool ? "a boolean"
                                    : f.type == engine::FieldType::String ? "a string"
                                                                           : "an array of strings") +
          ", found " + std::string(JsonKind(v));
    return false;
  }

  // A reference must name an object (object links) or a component (component links) of this
  // file; anything else reads as null.
  void ResolveLinks(LayerSetObject& o) {
    for (auto& c : o.components)
      for (auto& f : c.fields) {
        if (!f.isLink || f.linkId < 0) continue;
        auto it = ids_.find(f.linkId);
        bool wantsObject = f.type == engine::FieldType::ObjectLink;
        // With object 7 and component 8, an ObjectLink to 8 finds false where true is wanted and
        // becomes -1. No error is reported for it.
        if (it == ids_.end() || it->second != wantsObject) f.linkId = -1;
      }
    for (auto& k : o.children) ResolveLinks(k);
  }

  // Both are references, so the registry and the limits must outlive the Reader; in ParseLayerSet
  // it lives only for the call.
  const ComponentTypeRegistry& registry_;
  const LayerSetLimits& limits_;
  std::string error_;
  std::size_t objectCount_ = 0;
  std::unordered_map<int, bool> ids_;  // id -> names an object (true) or a component (false)
  std::unordered_map<std::string, std::shared_ptr<engine::Component>> prototypes_;
  std::vector<std::string> droppedTags_;
};

}  // namespace

base::Result<LayerSetData> ParseLayerSet(std::string_view json, const ComponentTypeRegistry& registry,
                                         const LayerSetLimits& limits) {
  Reader reader(registry, limits);
  return reader.Read(json);
}

}  // namespace strata::settings
