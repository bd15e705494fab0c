// The key-value preference store: strings, ints and floats in one JSON file under the user's
// config folder. Reads never fail (a missing or mistyped key yields the default). Set keeps the
// value in memory; Save writes the file (temporary name, then rename). Main thread only.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace strata::engine {

class Preferences {
 public:
  // An empty path keeps everything in memory (tests).
  explicit Preferences(std::filesystem::path file = {});
  ~Preferences();  // saves when there are unsaved changes (a clean exit)

  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  std::string GetString(const std::string& key, const std::string& def = {}) const;
  int GetInt(const std::string& key, int def = 0) const;
  float GetFloat(const std::string& key, float def = 0.0f) const;
  bool HasKey(const std::string& key) const;

  void SetString(const std::string& key, const std::string& value);
  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  void DeleteKey(const std::string& key);

  // Writes to disk now. Returns false (and logs) when the file cannot be written.
  bool Save();
  bool Dirty() const { return dirty_; }
  int SaveCount() const { return saves_; }
  const std::filesystem::path& File() const { return file_; }

 private:
  void Load();
  std::filesystem::path file_;
  nlohmann::json values_ = nlohmann::json::object();
  bool dirty_ = false;
  // A damaged file that could not be moved aside: never saved over.
  bool keepFile_ = false;
  int saves_ = 0;
};

}  // namespace strata::engine
