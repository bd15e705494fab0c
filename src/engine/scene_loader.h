// Switching scenes by name and quitting, as components ask for them. The program provides the
// real one through the scene's backend registry; tests provide one that records the requests.
// Main thread only.
#pragma once

#include <string>
#include <vector>

namespace strata::engine {

class SceneLoader {
 public:
  virtual ~SceneLoader() = default;
  // Carried out after the current frame, never inside the caller: the running scene ends with
  // all its objects, routines and requests, then `name` is built. Within one frame the last
  // request wins.
  virtual void LoadScene(const std::string& name) = 0;
  // Ends the program after the current frame.
  virtual void Quit() = 0;
};

// Test double: remembers every request in order.
class RecordingSceneLoader final : public SceneLoader {
 public:
  void LoadScene(const std::string& name) override { loads.push_back(name); }
  void Quit() override { ++quits; }
  std::vector<std::string> loads;
  int quits = 0;
};

}  // namespace strata::engine
