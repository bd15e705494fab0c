/*
 * Looks up enum members and fields by name, records field defaults, and brings a component's
 * numbers back into their declared ranges. ClampToDeclaredRanges walks the field table, reads each
 * value through its accessor and decides on a correction, with FixFloat and FallbackOf doing so
 * for floats and colour channels. It writes back only what changed and reports each correction as
 * text. Defaults come from CaptureDefaults, so that has to run earlier for a non-finite number to
 * return to its real default instead of 0.
 */
#include "engine/fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "engine/scene.h"

namespace strata::engine {

namespace {
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // The size test comes first because this form of std::equal takes the length from a alone and
  // would read past a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, which a plain char
           // above 127 can be, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::optional<int> EnumInfo::Parse(std::string_view name, bool ignoreCase) const {
  for (const auto& [n, v] : members)
    if (ignoreCase ? EqualsIgnoreCase(n, name) : n == name) return v;
  return std::nullopt;
}

// The view points into the member's own string, so it must not outlive this EnumInfo or a change
// to its members.
std::string_view EnumInfo::NameOf(int value) const {
  for (const auto& [n, v] : members)
    if (v == value) return n;
  return {};
}

std::vector<std::string> EnumInfo::Names() const {
  std::vector<std::string> out;
  for (const auto& m : members) out.push_back(m.first);
  return out;
}

// The first match wins, so an inherited field hides a later one of the same name. The pointer goes
// stale when Add or Append makes the vector grow.
const FieldInfo* FieldTable::Find(std::string_view name) const {
  for (const auto& f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

void FieldTable::CaptureDefaults(const Component& fresh) {
  for (auto& f : fields_)
    if (f.get) f.defaultValue = f.get(fresh);
}

namespace {

bool Wanted(const FieldInfo& f, std::initializer_list<std::string_view> only) {
  // An empty list means every field; a listed name that the table lacks is simply ignored.
  if (only.size() == 0) return true;
  return std::find(only.begin(), only.end(), f.name) != only.end();
}

std::string RangeText(const FieldInfo& f, bool asFloat) {
  if (!f.min || !f.max) return {};
  // Narrowing to float keeps the text short: a bound given as 0.1f is held as 0.10000000149011612
  // but prints as 0.1.
  if (asFloat) return fmt::format("{} to {}", static_cast<float>(*f.min), static_cast<float>(*f.max));
  return fmt::format("{} to {}", *f.min, *f.max);
}

// One float (a field or a colour channel). The limits in the field's own precision: 0.01 as a
// float is just below the double 0.01. Returns the corrected value, or nothing when it was fine.
std::optional<float> FixFloat(const FieldInfo& f, float value, float fallback) {
  // Tested before the range, so fields without one are corrected too. std::clamp would hand a NaN
  // straight back and turn an infinity into a limit.
  if (!std::isfinite(value)) return fallback;
  if (!f.min || !f.max) return std::nullopt;
  const float lo = static_cast<float>(*f.min), hi = static_cast<float>(*f.max);
  if (value >= lo && value <= hi) return std::nullopt;
  return std::clamp(value, lo, hi);
}

// The default, kept inside the range (a table may declare a range its default misses).
float FallbackOf(const FieldInfo& f, double def) {
  float d = static_cast<float>(def);
  // The fallback must itself be finite, or the correction would write another bad number. With the
  // range 0 to 1, a default of 5 gives 1.
  if (!std::isfinite(d)) d = 0;
  if (!f.min || !f.max) return d;
  return std::clamp(d, static_cast<float>(*f.min), static_cast<float>(*f.max));
}

}  // namespace

std::vector<FieldCorrection> ClampToDeclaredRanges(Component& component,
                                                   std::initializer_list<std::string_view> only) {
  std::vector<FieldCorrection> out;
  for (const auto& f : component.Fields().Fields()) {
    if (!Wanted(f, only) || !f.get || !f.set) continue;
    switch (f.type) {
      case FieldType::Float: {
        const FieldValue now = f.get(component);
        const auto* v = std::get_if<double>(&now);
        // A value of an unexpected kind leaves only the switch; the loop goes on with the next
        // field.
        if (!v) break;
        const auto* d = std::get_if<double>(&f.defaultValue);
        const float value = static_cast<float>(*v);
        if (auto fixed = FixFloat(f, value, FallbackOf(f, d ? *d : 0.0))) {
          f.set(component, FieldValue(static_cast<double>(*fixed)));
          out.push_back({f.name, fmt::format("{}", value), fmt::format("{}", *fixed),
                         std::isfinite(value) ? RangeText(f, true) : std::string()});
        }
        break;
      }
      case FieldType::Int: {
        if (!f.min || !f.max) break;
        const FieldValue now = f.get(component);
        const auto* v = std::get_if<std::int64_t>(&now);
        if (!v) break;
        // Limits round inward to whole numbers: 0.5 to 3.5 allows 1 to 3. The range must contain a
        // whole number, as std::clamp needs lo not above hi.
        const auto lo = static_cast<std::int64_t>(std::ceil(*f.min));
        const auto hi = static_cast<std::int64_t>(std::floor(*f.max));
        if (*v >= lo && *v <= hi) break;
        const std::int64_t fixed = std::clamp(*v, lo, hi);
        f.set(component, FieldValue(fixed));
        out.push_back({f.name, fmt::format("{}", *v), fmt::format("{}", fixed), RangeText(f, false)});
        break;
      }
      case FieldType::Color: {
        if (!f.min || !f.max) break;
        const FieldValue now = f.get(component);
        const auto* c = std::get_if<Color>(&now);
        if (!c) break;
        const auto* def = std::get_if<Color>(&f.defaultValue);
        // Corrections go into a copy, so the report below can still show the old colour.
        Color fixed = *c;
        const Color fallback = def ? *def : Color{};
        float* ch[] = {&fixed.r, &fixed.g, &fixed.b, &fixed.a};
        const float fb[] = {fallback.r, fallback.g, fallback.b, fallback.a};
        bool changed = false;
        // Each channel is judged alone. With the range 0 to 1 and a default blue of 0.3, (1.5,
        // 0.2, NaN, 1) becomes (1, 0.2, 0.3, 1), written and reported once.
        for (int i = 0; i < 4; ++i)
          if (auto x = FixFloat(f, *ch[i], FallbackOf(f, fb[i]))) {
            *ch[i] = *x;
            changed = true;
          }
        if (!changed) break;
        f.set(component, FieldValue(fixed));
        out.push_back({f.name, fmt::format("({}, {}, {}, {})", c->r, c->g, c->b, c->a),
                       fmt::format("({}, {}, {}, {})", fixed.r, fixed.g, fixed.b, fixed.a), RangeText(f, true)});
        break;
      }
      default:
        break;
    }
  }
  return out;
}

}  // namespace strata::engine
