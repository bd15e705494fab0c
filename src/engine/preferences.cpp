#include "engine/preferences.h"

#include <system_error>

#include <fmt/format.h>

#include "base/log.h"
#include "base/move_aside.h"
#include "base/untrusted_text.h"
#include "engine/files.h"

namespace strata::engine {

namespace {
constexpr std::uintmax_t kMaxPreferenceFile = 4 * 1024 * 1024;
// Preferences are one flat object; a little room for values that are lists or objects.
constexpr int kMaxDepth = 32;
}

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) { Load(); }

Preferences::~Preferences() {
  if (dirty_) Save();
}

void Preferences::Load() {
  if (file_.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  auto size = std::filesystem::file_size(file_, ec);
  const char* problem = nullptr;
  nlohmann::json parsed;
  if (ec || size > kMaxPreferenceFile) {
    problem = "unreadable or too large";
  } else if (auto text = ReadTextFile(file_, kMaxPreferenceFile); !text) {
    problem = "unreadable";
  } else if (base::JsonNestingError(*text, kMaxDepth)) {
    problem = "nested too deep";
  } else {
    parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) problem = "not a JSON object";
  }
  if (!problem) {
    values_ = std::move(parsed);
    return;
  }
  // The next save would replace it with what little this run sets: keep the user's file.
  auto aside = base::MoveAside(file_, "damaged");
  if (aside) {
    base::LogWarning(fmt::format("Preferences file {} is {}; kept it as {} and started from defaults",
                                 file_.string(), problem, aside->string()));
  } else {
    // It stays where it is: saving over it is refused for this run.
    keepFile_ = true;
    base::LogWarning(fmt::format("Preferences file {} is {} and could not be moved aside ({}); "
                                 "started from defaults and will not save over it",
                                 file_.string(), problem, aside.error()));
  }
}

std::string Preferences::GetString(const std::string& key, const std::string& def) const {
  auto it = values_.find(key);
  return it != values_.end() && it->is_string() ? it->get<std::string>() : def;
}

int Preferences::GetInt(const std::string& key, int def) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_number_integer()) return def;
  auto v = it->get<std::int64_t>();
  if (v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<int>(v);
}

float Preferences::GetFloat(const std::string& key, float def) const {
  auto it = values_.find(key);
  return it != values_.end() && it->is_number_float() ? it->get<float>() : def;
}

bool Preferences::HasKey(const std::string& key) const { return values_.contains(key); }

void Preferences::SetString(const std::string& key, const std::string& value) {
  values_[key] = value;
  dirty_ = true;
}
void Preferences::SetInt(const std::string& key, int value) {
  values_[key] = value;
  dirty_ = true;
}
void Preferences::SetFloat(const std::string& key, float value) {
  // Stored as a JSON float even when whole, so it reads back as a float.
  values_[key] = static_cast<double>(value);
  dirty_ = true;
}
void Preferences::DeleteKey(const std::string& key) {
  values_.erase(key);
  dirty_ = true;
}

bool Preferences::Save() {
  ++saves_;
  if (file_.empty()) {
    dirty_ = false;
    return true;
  }
  if (keepFile_) {
    base::LogError("Could not save preferences: the damaged file " + file_.string() + " is kept in place");
    return false;
  }
  auto status = WriteFileAtomically(file_, values_.dump(2));
  if (!status) {
    base::LogError("Could not save preferences: " + status.error());
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace strata::engine
