// RandomTextDisplay: the lines of a text resource packaged with the program, shown one at a
// time at a random size, scale and place for a fixed time, for as long as the component lives.
// A scene component that nothing else calls; the scene sets the text template (a plain text
// label on a layout rectangle) and the parent of the texts. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/layout.h"
#include "engine/scene.h"

namespace strata::visuals {

class RandomTextDisplay : public engine::Component {
  STRATA_COMPONENT(RandomTextDisplay)
 public:
  std::string textFilePath = "Text/TextFile";
  engine::Ref<engine::GameObject> textPrefab;
  engine::Ref<engine::Canvas> canvas;
  float minSize = 20;
  float maxSize = 100;
  float minScale = 0.5f;
  float maxScale = 2;
  float minX = -500;
  float maxX = 500;
  float minY = -300;
  float maxY = 300;
  float displayDuration = 5;
  engine::Ref<engine::GameObject> _targetLayer;

  void Start() override;
  const engine::FieldTable& Fields() const override;

  const std::vector<std::string>& Texts() const { return texts; }
  // The text shown now; none between texts, before the first and after the routine ended.
  engine::GameObject* Shown() const { return textObject_.get(); }

  // The entries of a resource's text: pieces between line feeds, trimmed of white space at both
  // ends, blank ones left out, repeats kept.
  static std::vector<std::string> SplitLines(std::string_view text);

 private:
  void LoadTexts();
  engine::Routine DisplayRandomTexts();

  std::vector<std::string> texts;
  engine::Ref<engine::GameObject> textObject_;
};

}  // namespace strata::visuals
