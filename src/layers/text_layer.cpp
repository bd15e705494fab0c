/*
 * Drives a timed refresh of text labels kept in a container under a depth plane. InitLayer clamps
 * the settings, loads lines from the chosen source, makes sure of the container and calls
 * UpdateTextObjectCount, which creates the labels and fills them through PlayText. From then on
 * the CycleTexts routine advances a nanosecond clock, calls PlayText when the interval has passed
 * and draws the next interval. Enabling and disabling the layer start and stop that routine. The
 * line list ties the two sides together: the routine ends when it is empty, and LoadTexts can
 * start it again.
 */
#include "layers/text_layer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "base/log.h"
#include "engine/random.h"
#include "layers/depth_planes.h"
#include "layers/text_backends.h"
#include "layers/text_sources.h"

namespace strata::layers {

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::TextLabel;
using engine::Vec2;

constexpr Vec2 kReferenceCanvas{1920, 1080};
constexpr Vec2 kBuiltInTextSize{400, 100};

// Seconds written as a float, as nanoseconds of the decimal the float was written from (0.3f is
// 0.300000011...; rounding that up by 12 ns would cost a whole frame at 0.3 s).
engine::Nanos FloatSeconds(float seconds) {
  // Without a precision, to_chars writes the shortest decimal that reads back as the same float,
  // so 0.3f becomes 0.3 and is parsed again as the double 0.3. If the write fails, the widened
  // float is used as it is.
  char buf[64];
  auto written = std::to_chars(buf, buf + sizeof buf, seconds);
  double exact = seconds;
  if (written.ec == std::errc()) std::from_chars(buf, written.ptr, exact);
  return engine::Seconds(exact);
}

// Snaps a channel to the nearest of the 256 levels of an 8-bit colour: 0.5 * 255 = 127.5 rounds to
// 128, giving 128 / 255, about 0.502. Negative input gives 0 and anything above 1 gives 1.
float Quantize8(float channel) {
  if (!(channel >= 0)) return 0;  // NaN too
  return std::round(std::min(channel, 1.0f) * 255.0f) / 255.0f;
}

engine::Color Outline8(const engine::Color& c) {
  return {Quantize8(c.r), Quantize8(c.g), Quantize8(c.b), Quantize8(c.a)};
}

bool Alive(const GameObject* o) { return o && !o->BeingDestroyed(); }

}  // namespace

const engine::FieldTable& TextLayer::Fields() const {
  using engine::Persist;
  // Built once, on the first call. Each Range belongs to the Field just before it, so the order of
  // the chain matters. _currentLine and _currentFile have no range, since their limits depend on
  // the loaded lists; GetLine clamps the one and ReadFileIntoLines checks the other before
  // indexing.
  static const engine::FieldTable table =
      engine::FieldTableBuilder<TextLayer>()
          .Inherit(BaseFields())
          .Field("_textObjectPrefab", &TextLayer::_textObjectPrefab)
          .Field("_textInputType", &TextLayer::_textInputType)
          .Field("_textPresentationType", &TextLayer::_textPresentationType)
          .Field("_lineOrder", &TextLayer::_lineOrder)
          .Field("_path", &TextLayer::_path)
          .Field("_inputText", &TextLayer::_inputText)
          .Field("_depthPos", &TextLayer::_depthPos)
          .Field("_concurrentTexts", &TextLayer::_concurrentTexts)
          .Range(0, kMaxConcurrentTexts)
          .Field("_minDuration", &TextLayer::_minDuration)
          .Range(0, kMaxDuration)
          .Field("_maxDuration", &TextLayer::_maxDuration)
          .Range(0, kMaxDuration)
          .Field("_minOpacity", &TextLayer::_minOpacity)
          .Range(0, 1)
          .Field("_maxOpacity", &TextLayer::_maxOpacity)
          .Range(0, 1)
          .Field("_textColor", &TextLayer::_textColor)
          .Range(0, 1)
          .Field("_outlineColor", &TextLayer::_outlineColor)
          .Range(0, 1)
          .Field("minX", &TextLayer::minX)
          .Field("maxX", &TextLayer::maxX)
          .Field("minY", &TextLayer::minY)
          .Field("maxY", &TextLayer::maxY)
          .Field("minWidth", &TextLayer::minWidth)
          .Field("maxWidth", &TextLayer::maxWidth)
          .Field("minHeight", &TextLayer::minHeight)
          .Field("maxHeight", &TextLayer::maxHeight)
          .Field("_timeSinceLastCycle", &TextLayer::_timeSinceLastCycle)
          .Range(0, kMaxElapsed)
          .Field("_timeNextCycle", &TextLayer::_timeNextCycle)
          .Range(0, kMaxDuration)
          .Field("_fileList", &TextLayer::_fileList)
          .Field("_linesList", &TextLayer::_linesList)
          .Field("_textContainer", &TextLayer::_textContainer)
          .Field("_currentLine", &TextLayer::_currentLine)
          .Field("_currentFile", &TextLayer::_currentFile)
          .Field("_maxAttempts", &TextLayer::_maxAttempts, Persist::SceneOnly)
          .Range(0, 1000)
          .Build();
  return table;
}

// ---- lifecycle ------------------------------------------------------------------------------

void TextLayer::Awake() {
  // A copy arrives with its source's container link; that container is not ours.
  if (!HasContainer()) _textContainer.reset();
}

void TextLayer::Start() {
  _layerType = LayerTypes::Texts;
  InitLayer();
  SetLayerEnabled(false);
}

void TextLayer::OnLayerEnabled() {
  base::LogInfo("Text Layer Enabled");
  startingRefresh_ = true;
  if (HasContainer()) {
    _textContainer->SetActive(true);
    // OnLayerDisabled destroys the text objects but keeps the container and the lines, so enabling
    // again only has to make new objects; the source is not read again.
    if (_textObjects.empty()) UpdateTextObjectCount();
  } else {
    InitLayer();
  }
  startingRefresh_ = false;
  StartRefreshRoutine();
}

void TextLayer::OnLayerDisabled() {
  base::LogInfo("Text Layer Disabled");
  if (HasContainer()) _textContainer->SetActive(false);
  StopRoutine(refreshRoutine_);
  refreshRoutine_ = {};
  CleanupTextObjects();
}

void TextLayer::StartCycle() {
  base::LogInfo("Text Layer StartCoroutine");
  if (_isCycling) return;
  _isCycling = true;
  startingRefresh_ = true;
  if (!HasContainer()) InitLayer();
  startingRefresh_ = false;
  StartRefreshRoutine();
}

void TextLayer::StopCycle() {
  base::LogInfo("Text Layer StopCoroutine");
  if (!_isCycling) return;
  StopRoutine(refreshRoutine_);
  refreshRoutine_ = {};
  CleanupTextObjects();
  _isCycling = false;
}

void TextLayer::OnLayerDestroyed() {
  // Routines stop first, so no refresh step can run against the objects destroyed below. The
  // container is destroyed while ownContainer_ still names it, because HasContainer compares
  // against that reference.
  StopAllRoutines();
  CleanupTextObjects();
  if (HasContainer()) GetScene().Destroy(_textContainer.get());
  _textContainer.reset();
  ownContainer_.reset();
}

// ---- set-up ---------------------------------------------------------------------------------

bool TextLayer::HasContainer() const {
  // _textContainer is a public, stored field that can hold a link from elsewhere, so it counts
  // only when it names the live object this layer built itself. Where the two differ, InitLayer
  // builds a new container.
  auto* own = ownContainer_.get();
  return Alive(own) && _textContainer == own;
}

bool TextLayer::BuildContainer() {
  GameObject* plane = DepthPlanes::Find(GetScene(), _depthPos);
  if (!plane) return false;
  auto* container = GetScene().CreateObject("[TextLayer]" + _layerName, plane);
  auto* rt = container->AddComponent<RectTransform>();
  rt->Stretch();
  rt->localScale = {1, 1, 1};
  ownContainer_ = engine::Ref<GameObject>(container);
  _textContainer = ownContainer_;
  return true;
}

// Loading comes before the text objects are made, because UpdateTextObjectCount fills the new
// labels through PlayText straight away and they would otherwise miss the new lines.
void TextLayer::InitLayer() {
  ClampSettings();
  LoadTexts();
  // Without a container there is nowhere to put text objects, and asking for them again would
  // come straight back here: say so once and leave the layer without texts.
  if (!HasContainer() && !BuildContainer()) {
    base::LogError("Text layer '" + _layerName + "' has no container: depth plane " +
                   std::string(EnumInfoFor(_depthPos).NameOf(static_cast<int>(_depthPos))) +
                   " is missing; its texts are not shown");
    return;
  }
  UpdateTextObjectCount();
  if (!_layerEnabled && HasContainer()) _textContainer->SetActive(false);
}

void TextLayer::ClampSettings() {
  // Positions and sizes have no declared range: only a value that is no number is replaced.
  ClampToDeclaredRanges();
}

// ---- lines ----------------------------------------------------------------------------------

bool TextLayer::isTextFormat(const std::string& path) { return text::IsTextFormat(path); }

void TextLayer::LoadTexts() {
  LoadLines();
  // The refresh routine ends when it finds no lines; an enabled layer that gains some (a panel
  // edit, a load) takes it up again, unless the enable that is running starts it anyway.
  if (_layerEnabled && !startingRefresh_ && !_linesList.empty() && _textInputType != TextInputType::None &&
      !IsRefreshing())
    StartRefreshRoutine();
}

// Both lists are emptied first, so a source that yields nothing leaves no lines, which CycleTexts
// takes as its signal to end. _currentLine is kept, so a reload goes on from the same position as
// far as the new list reaches.
void TextLayer::LoadLines() {
  _fileList.clear();
  _linesList.clear();
  switch (_textInputType) {
    case TextInputType::TextArea: {
      if (_inputText.empty()) {
        base::LogWarning("Text area is empty");
        return;
      }
      auto split = text::SplitTextArea(_inputText);
      if (split.truncated)
        base::LogWarning("Text area holds more than " + std::to_string(text::kMaxLines) + " lines; the rest is left out");
      _linesList = std::move(split.lines);
      base::LogInfo(fmt::format("Loaded {0} lines from text area", _linesList.size()));
      return;
    }
    case TextInputType::RandomFileInFolder: {
      auto listed = text::ListFolderFiles(_path);
      if (listed)
        for (auto& file : *listed)
          if (isTextFormat(file)) _fileList.push_back(std::move(file));
      if (_fileList.empty()) base::LogError("No Text Files found in the folder or path specified.");
      // With an empty list the index drawn here does not matter, since ReadFileIntoLines tests for
      // an empty list before using it.
      _currentFile = Rng().Below(static_cast<int>(_fileList.size()));
      ReadFileIntoLines();
      return;
    }
    case TextInputType::SpecificFile:
      _fileList.push_back(_path);
      _currentFile = 0;
      ReadFileIntoLines();
      return;
    case TextInputType::None:
      return;
  }
}

// Replaces the lines with those of the file at _currentFile. An index out of range, a wrong file
// ending, a missing file and a failed read all leave the list empty and log a warning.
void TextLayer::ReadFileIntoLines() {
  _linesList.clear();
  if (_fileList.empty() || _currentFile < 0 || static_cast<size_t>(_currentFile) >= _fileList.size()) {
    base::LogWarning("No files available to read.");
    return;
  }
  const std::string& path = _fileList[static_cast<size_t>(_currentFile)];
  std::error_code ec;
  if (isTextFormat(path) && std::filesystem::is_regular_file(path, ec)) {
    auto read = text::ReadFileLines(path);
    if (read) {
      if (read->truncated)
        base::LogWarning("Text file " + path + " holds more than " + std::to_string(text::kMaxLines) +
                         " lines; the rest is left out");
      _linesList = std::move(read->lines);
    } else {
      base::LogWarning("Cannot read text file: " + read.error());
    }
  }
  if (_linesList.empty()) base::LogWarning("No Text Lines found in this file.");
}

// Returns one line and moves _currentLine on, except in random order, which leaves it alone. When
// a file source has no lines, the file is tried once more; a text area has no file to try. The
// result is empty when there is still nothing, or when the chosen line of the file is blank.
std::string TextLayer::GetLine() {
  if (_linesList.empty() && _textInputType != TextInputType::TextArea) ReadFileIntoLines();
  if (_linesList.empty()) return {};
  int n = static_cast<int>(_linesList.size());
  switch (_lineOrder) {
    case TextLinesOrder::Ascending: {
      int cur = std::clamp(_currentLine, 0, n - 1);
      _currentLine = cur + 1 >= n ? 0 : cur + 1;
      return _linesList[static_cast<size_t>(cur)];
    }
    case TextLinesOrder::Decending: {
      int cur = std::clamp(_currentLine, 0, n - 1);
      _currentLine = cur - 1 < 0 ? n - 1 : cur - 1;
      return _linesList[static_cast<size_t>(cur)];
    }
    case TextLinesOrder::Random:
    default:
      return _linesList[static_cast<size_t>(Rng().Below(n))];
  }
}

// ---- text objects ---------------------------------------------------------------------------

engine::GameObject* TextLayer::TextContainer() const { return HasContainer() ? _textContainer.get() : nullptr; }

std::vector<engine::GameObject*> TextLayer::TextObjects() const {
  std::vector<GameObject*> out;
  for (auto& ref : _textObjects)
    if (auto* o = ref.get(); Alive(o)) out.push_back(o);
  return out;
}

bool TextLayer::IsRefreshing() const { return IsRoutineRunning(refreshRoutine_); }

GameObject* TextLayer::MakeTextObject(GameObject& container) {
  GameObject* prefab = _textObjectPrefab.get();
  GameObject* obj = nullptr;
  if (prefab && prefab->GetComponent<TextLabel>()) {
    obj = GetScene().Instantiate(*prefab, &container);
  } else {
    // A template lost from a file or never linked: a plain centred label keeps the layer usable.
    obj = GetScene().CreateObject("TextObject", &container);
    auto* rt = obj->AddComponent<RectTransform>();
    rt->sizeDelta = kBuiltInTextSize;
    // The layer's outline width (0.2) is a share of the text's size, as on the program's template.
    obj->AddComponent<TextLabel>()->outlineMeasure = engine::OutlineMeasure::FontSize;
  }
  // SetTextObjectSize and SetTextObjectLocation use the RectTransform without a null test, so a
  // template that lacks one gets it here.
  if (!obj->GetComponent<RectTransform>()) obj->AddComponent<RectTransform>();
  return obj;
}

void TextLayer::UpdateTextObjectCount() {
  if (!HasContainer()) {
    // InitLayer comes back here only once it has a container, so this cannot loop.
    InitLayer();
    return;
  }
  // Must come before the loop: it holds _concurrentTexts to its declared range, so a count of 5000
  // from a file makes 300 objects.
  ClampSettings();
  CleanupTextObjects();
  if (_concurrentTexts > 0 && !(_textObjectPrefab && _textObjectPrefab->GetComponent<TextLabel>()))
    base::LogWarning("Text layer '" + _layerName +
                     "' has no usable text object template; using the built-in one");
  engine::Color outline = Outline8(_outlineColor);
  for (int i = 0; i < _concurrentTexts; ++i) {
    GameObject* obj = MakeTextObject(*_textContainer);
    auto* label = obj->GetComponent<TextLabel>();
    label->color = _textColor;
    label->outlineColor = outline;
    label->outlineWidth = kOutlineWidth;
    label->SetEnabled(true);
    _textObjects.emplace_back(obj);
  }
  PlayText();
}

void TextLayer::CleanupTextObjects() {
  for (auto& ref : _textObjects)
    if (auto* o = ref.get(); Alive(o)) GetScene().Destroy(o);
  _textObjects.clear();
}

// Recolours the existing labels in place, so their text, size and position stay. Writing whole
// colours also sets the alpha to that of the settings; UpdateOpacity is what puts a random opacity
// back.
void TextLayer::UpdateTextColors() {
  ClampSettings();
  engine::Color outline = Outline8(_outlineColor);
  for (auto* obj : TextObjects()) {
    if (auto* label = obj->GetComponent<TextLabel>()) {
      label->color = _textColor;
      label->outlineColor = outline;
      label->outlineWidth = kOutlineWidth;
      label->SetEnabled(true);
    }
  }
}

void TextLayer::UpdateOpacityAll() {
  if (_textPresentationType == TextPresentType::TextToSpeech) return;
  ClampSettings();
  for (auto* obj : TextObjects()) UpdateOpacity(*obj);
}

void TextLayer::UpdateDepth(DepthPosition pos) {
  // Stored before the early returns, so a layer that has no container yet builds it under the new
  // plane later.
  _depthPos = pos;
  if (!HasContainer()) return;
  GameObject* plane = DepthPlanes::Find(GetScene(), pos);
  if (!plane) return;  // the settings manager logged which plane is missing
  GameObject* container = _textContainer.get();
  engine::SetParent(*container, plane, /*keepPlacement=*/true);
}

void TextLayer::ResetDurationValues() {
  ClampSettings();
  _timeNextCycle = Rng().Range(_minDuration, _maxDuration);
  _timeSinceLastCycle = 0;
  sinceNanos_ = 0;
  sinceMirror_ = 0;
}

// ---- refresh --------------------------------------------------------------------------------

void TextLayer::PlayText() {
  ClampSettings();
  if (_textInputType == TextInputType::None || _textObjects.empty()) return;
  if (_textPresentationType == TextPresentType::TextToSpeech) {
    SpeakNextLine();
    return;
  }
  // Rectangles of the previous refresh are forgotten, so a text only has to avoid those placed
  // earlier in this one.
  _occupiedSpaces.clear();
  auto objects = _textObjects;  // a hook below may not shorten the list under us
  for (auto& ref : objects) {
    GameObject* obj = ref.get();
    if (!Alive(obj)) continue;
    // The order matters: the location step reads the size and measures the text that the two steps
    // before it set.
    SetTextObjectSize(*obj);
    SetTextObjectValue(*obj, GetLine());
    SetTextObjectLocation(*obj);
    UpdateOpacity(*obj);
  }
}

void TextLayer::SpeakNextLine() {
  // The text objects keep what they show; one line per refresh goes to the speaker, which
  // plays through the mixer, so the listener applies the global volume and mute.
  auto* speaker = GetScene().Backends().Find<TextSpeaker>();
  // Tested before GetLine, so a scene without a speaker does not use up lines.
  if (!speaker) return;
  std::string line = GetLine();
  if (!line.empty()) speaker->Speak(line, 1.0f);
}

engine::Vec2 TextLayer::ContainerSize() const {
  if (!HasContainer()) return kReferenceCanvas;
  auto r = WorldRect(*_textContainer);
  return {r.width, r.height};
}

void TextLayer::SetTextObjectSize(GameObject& textObject) {
  float w = Rng().Range(minWidth, maxWidth);
  float h = Rng().Range(minHeight, maxHeight);
  auto* rt = textObject.GetComponent<RectTransform>();
  // The size beyond the anchors' span, so a template anchored over an area gets this size too.
  Vec2 parent = ContainerSize();
  // Where the anchors coincide, sizeDelta is simply the size. With anchors at 0 and 1, a container
  // 1920 wide and w = 500, it becomes 500 - 1920 = -1420, and the rectangle still ends up 500
  // wide.
  rt->sizeDelta = {w - (rt->anchorMax.x - rt->anchorMin.x) * parent.x,
                   h - (rt->anchorMax.y - rt->anchorMin.y) * parent.y};
}

void TextLayer::SetTextObjectValue(GameObject& textObject, const std::string& value) {
  if (auto* label = textObject.GetComponent<TextLabel>()) label->text = value;
}

void TextLayer::SetTextObjectLocation(GameObject& textObject) {
  auto* rt = textObject.GetComponent<RectTransform>();
  switch (_textPresentationType) {
    case TextPresentType::Center:
      rt->anchoredPosition = {0, 0};
      return;
    case TextPresentType::RandomizedLocation:
    case TextPresentType::RandomizedLocationAvoidCenter: {
      Vec2 parent = ContainerSize();
      // Reverses the subtraction in SetTextObjectSize to get the full width back: 1 * 1920 +
      // (-1420) = 500.
      float w = (rt->anchorMax.x - rt->anchorMin.x) * parent.x + rt->sizeDelta.x;
      float h = (rt->anchorMax.y - rt->anchorMin.y) * parent.y + rt->sizeDelta.y;
      // The label draws its text centred and unclipped, so text wider or taller than the
      // rectangle spills over it: the footprint is whichever is larger in each direction.
      auto* label = textObject.GetComponent<TextLabel>();
      if (auto* measurer = GetScene().Backends().Find<TextMeasurer>(); measurer && label && !label->text.empty()) {
        Vec2 m = measurer->Measure(label->text, label->fontSize, label->OutlineCanvasUnits());
        // Each axis is widened on its own, and an infinite or NaN measurement is ignored. A
        // rectangle 300 wide whose text measures 420 is placed as 420 wide, while the label's
        // sizeDelta stays as it was.
        if (std::isfinite(m.x)) w = std::max(w, m.x);
        if (std::isfinite(m.y)) h = std::max(h, m.y);
      }
      std::optional<text::Rect2> blocked;
      if (_textPresentationType == TextPresentType::RandomizedLocationAvoidCenter)
        blocked = text::CentralZone(parent.x, parent.y);
      auto draw = [this] {
        float x = Rng().Range(minX, maxX);
        float y = Rng().Range(minY, maxY);
        return Vec2{x, y};
      };
      rt->anchoredPosition = text::PlaceWithoutOverlap(w, h, _maxAttempts, _occupiedSpaces, blocked, draw).position;
      return;
    }
    case TextPresentType::TextToSpeech:
      return;
  }
}

void TextLayer::UpdateOpacity(GameObject& textObject) {
  // One draw serves both text and outline, so they fade together. Only the outline's alpha is
  // snapped to 8-bit levels, matching what Outline8 does to its colour.
  float a = Rng().Range(_minOpacity, _maxOpacity);
  if (auto* label = textObject.GetComponent<TextLabel>()) {
    label->color = label->color.WithAlpha(a);
    label->outlineColor = label->outlineColor.WithAlpha(Quantize8(a));
  }
}

void TextLayer::StartRefreshRoutine() {
  // Stopping the old routine first keeps two of them from advancing the same clock, which would
  // shorten the intervals.
  StopRoutine(refreshRoutine_);
  refreshRoutine_ = StartRoutine(CycleTexts(), "CycleTexts");
}

// Takes one step per frame until the layer is disabled, its source is None or its lines are gone.
// The first delta is rounded to whole microseconds, so a 20 ms frame given as 0.02f counts as
// exactly 20,000,000 ns.
engine::Routine TextLayer::CycleTexts() {
  auto& scene = GetScene();
  // The first step adds the frame it starts in; later steps the frames in between exactly.
  engine::Nanos delta = std::llround(static_cast<double>(scene.DeltaTime()) * 1e6) * 1000;
  engine::Nanos lastFrame = scene.FrameTime();
  while (true) {
    ClampSettings();
    if (!_layerEnabled || _textInputType == TextInputType::None || _linesList.empty()) co_return;
    // The field and its mirror differ when something other than this step wrote the field, such as
    // a load that sets it to 2 while the mirror holds 1.5; the clock then goes on from 2 s.
    // Otherwise the nanosecond count carries on and the float's rounding does not enter it.
    if (!(_timeSinceLastCycle == sinceMirror_)) sinceNanos_ = FloatSeconds(_timeSinceLastCycle);
    sinceNanos_ += delta;
    _timeSinceLastCycle = sinceMirror_ = static_cast<float>(engine::ToSeconds(sinceNanos_));
    // With a 0.3 s interval and 20 ms frames, the 15th step reaches exactly 300,000,000 ns and
    // refreshes. ResetDurationValues restarts from 0 and drops any overshoot, so one long frame
    // causes one refresh, not several.
    if (sinceNanos_ >= FloatSeconds(_timeNextCycle)) {
      PlayText();
      ResetDurationValues();
    }
    co_await engine::NextFrame();
    delta = scene.FrameTime() - lastFrame;
    lastFrame = scene.FrameTime();
  }
}

}  // namespace strata::layers
