// TextLayer: the layer kind that keeps a number of text labels visible on a depth plane and
// refreshes them together after a random interval: new size, next line, new place, new opacity.
// Lines come from a text area, one text file, or a random text file of a folder. Driven by the
// layer manager (SetLayerEnabled), the text layer panel and layer-set loads. Main thread only.
//
// Owns its container ("[TextLayer]<name>" under a depth plane) and the text objects in it; a
// copy of the layer builds its own. Values that a file or a panel could push out of range are
// clamped before use (durations and opacities to their declared ranges, at most
// kMaxConcurrentTexts text objects), so no value allocates without bound or stops the refresh.
#pragma once

#include <string>
#include <vector>

#include "engine/layout.h"
#include "engine/scene.h"
#include "layers/base_layer.h"
#include "layers/text_placement.h"

namespace strata::layers {

class TextLayer : public BaseLayer {
  STRATA_COMPONENT(TextLayer)
 public:
  static constexpr int kMaxConcurrentTexts = 300;
  static constexpr float kMaxDuration = 120;
  // Only the lower end of the elapsed time matters: a large one just refreshes at once.
  static constexpr float kMaxElapsed = 1e9f;
  static constexpr float kOutlineWidth = 0.2f;

  // Loads the lines, builds the container when missing, rebuilds the text objects and hides the
  // container of a disabled layer. Logs an error and stops when no container can be built.
  void InitLayer();
  // Refills _fileList and _linesList from the source chosen by _textInputType.
  void LoadTexts();
  // One refresh of every text object (in TextToSpeech mode: one line to the speaker instead).
  void PlayText();
  // Destroys the text objects and makes _concurrentTexts new ones, then refreshes.
  void UpdateTextObjectCount();
  void CleanupTextObjects();
  void UpdateTextColors();
  void UpdateOpacityAll();
  // Moves the container under the plane of `pos`, keeping the screen area it covers.
  void UpdateDepth(DepthPosition pos);
  void ResetDurationValues();

  // Read access for the panel and tests.
  engine::GameObject* TextContainer() const;
  std::vector<engine::GameObject*> TextObjects() const;
  const std::vector<std::string>& LinesList() const { return _linesList; }
  const std::vector<std::string>& FileList() const { return _fileList; }
  const std::vector<text::Rect2>& OccupiedSpaces() const { return _occupiedSpaces; }
  bool IsRefreshing() const;

  // Editable settings (the panel writes them directly, files restore them).
  engine::Ref<engine::GameObject> _textObjectPrefab;
  TextInputType _textInputType = TextInputType::None;
  TextPresentType _textPresentationType = TextPresentType::RandomizedLocation;
  TextLinesOrder _lineOrder = TextLinesOrder::Random;
  std::string _path;
  std::string _inputText;
  DepthPosition _depthPos = DepthPosition::Top;
  int _concurrentTexts = 3;
  float _minDuration = 0.5f, _maxDuration = 5;
  float _minOpacity = 0.1f, _maxOpacity = 1;
  engine::Color _textColor{0, 0, 0, 0};
  engine::Color _outlineColor{0, 0, 0, 0};
  float minX = -800, maxX = 800, minY = -800, maxY = 800;
  float minWidth = 75, maxWidth = 2000;
  float minHeight = 20, maxHeight = 500;
  float _timeSinceLastCycle = 0;
  float _timeNextCycle = 0;
  std::vector<std::string> _fileList;
  std::vector<std::string> _linesList;
  engine::Ref<engine::GameObject> _textContainer;
  int _currentLine = 0;
  int _currentFile = 0;
  int _maxAttempts = 50;

  const engine::FieldTable& Fields() const override;
  void Awake() override;
  void Start() override;

 protected:
  void StartCycle() override;
  void StopCycle() override;
  void OnLayerEnabled() override;
  void OnLayerDisabled() override;
  void OnLayerDestroyed() override;

 private:
  void LoadLines();
  void ReadFileIntoLines();
  static bool isTextFormat(const std::string& path);
  std::string GetLine();
  void SetTextObjectSize(engine::GameObject& textObject);
  void SetTextObjectValue(engine::GameObject& textObject, const std::string& value);
  void SetTextObjectLocation(engine::GameObject& textObject);
  void UpdateOpacity(engine::GameObject& textObject);
  engine::Routine CycleTexts();

  bool HasContainer() const;
  bool BuildContainer();
  engine::GameObject* MakeTextObject(engine::GameObject& container);
  void StartRefreshRoutine();
  void ClampSettings();
  void SpeakNextLine();
  engine::Vec2 ContainerSize() const;
  engine::Random& Rng() const { return GetScene().GetRandom(); }

  std::vector<engine::Ref<engine::GameObject>> _textObjects;
  std::vector<text::Rect2> _occupiedSpaces;
  // The container this layer built: a copied or loaded link to another layer's container is
  // never treated as this layer's own.
  engine::Ref<engine::GameObject> ownContainer_;
  engine::RoutineHandle refreshRoutine_;
  bool startingRefresh_ = false;  // inside an enable or StartCycle, which start the routine last
  // The refresh clock in nanoseconds, so intervals land on frames exactly; _timeSinceLastCycle
  // mirrors it, and a write to the field from outside is picked up.
  engine::Nanos sinceNanos_ = 0;
  float sinceMirror_ = 0;
};

}  // namespace strata::layers
