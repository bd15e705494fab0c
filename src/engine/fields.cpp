#include "engine/fields.h"

#include <algorithm>
#include <cctype>

namespace strata::engine {

namespace {
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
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

const FieldInfo* FieldTable::Find(std::string_view name) const {
  for (const auto& f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace strata::engine
