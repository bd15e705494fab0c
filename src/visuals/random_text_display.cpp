/*
 * Shows one randomly chosen line of a text resource at a time, at a random size, scale and
 * position, replacing it after displayDuration seconds. Start loads the resource, splits it into
 * trimmed, non-empty lines and, if there are any, starts the routine that loops over them. The
 * routine clones textPrefab for each text and keeps a handle to the clone in textObject_ until the
 * wait is over. It has no normal end: it returns only when a clone or its label cannot be had.
 */
#include "visuals/random_text_display.h"

#include <cmath>

#include "base/log.h"
#include "engine/random.h"
#include "engine/resources.h"

namespace strata::visuals {

namespace {

// Length of the white-space character at the start of `s` (ASCII and the Unicode spaces, UTF-8
// encoded), 0 when it starts with something else.
size_t SpaceAtStart(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  auto starts = [&](std::string_view p) { return s.starts_with(p) ? p.size() : 0; };
  // At most one of the two prefixes can match, so the sum is the matching length or 0.
  if (size_t n = starts("\xC2\x85") + starts("\xC2\xA0")) return n;               // NEL, no-break space
  if (size_t n = starts("\xE1\x9A\x80") + starts("\xE3\x80\x80")) return n;       // ogham, ideographic
  if (s.size() >= 3 && c == 0xE2) {
    unsigned char b1 = static_cast<unsigned char>(s[1]), b2 = static_cast<unsigned char>(s[2]);
    // Covers U+2000 to U+200A, the line and paragraph separators and U+202F; the zero-width space
    // U+200B (last byte 0x8B) is not trimmed.
    if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
    if (b1 == 0x81 && b2 == 0x9F) return 3;
  }
  return 0;
}

size_t SpaceAtEnd(std::string_view s) {
  if (s.empty()) return 0;
  // The suffix must be exactly one whole space character, so trimming never cuts into a multi-byte
  // letter: "à" (C3 A0) ends in the same byte as a no-break space (C2 A0) but matches at no
  // length.
  for (size_t len : {size_t{1}, size_t{2}, size_t{3}})
    if (s.size() >= len && SpaceAtStart(s.substr(s.size() - len)) == len) return len;
  return 0;
}

// The result points into the caller's text, so it must not outlive it; SplitLines copies each
// piece.
std::string_view Trim(std::string_view s) {
  while (size_t n = SpaceAtStart(s)) s.remove_prefix(n);
  while (size_t n = SpaceAtEnd(s)) s.remove_suffix(n);
  return s;
}

}  // namespace

const engine::FieldTable& RandomTextDisplay::Fields() const {
  using engine::Persist;
  // Built on the first call and shared by all instances; it holds member pointers, not values.
  static const engine::FieldTable table =
      engine::FieldTableBuilder<RandomTextDisplay>()
          .Field("textFilePath", &RandomTextDisplay::textFilePath, Persist::SceneOnly)
          .Field("textPrefab", &RandomTextDisplay::textPrefab, Persist::SceneOnly)
          .Field("canvas", &RandomTextDisplay::canvas, Persist::SceneOnly)
          .Field("minSize", &RandomTextDisplay::minSize, Persist::SceneOnly)
          .Field("maxSize", &RandomTextDisplay::maxSize, Persist::SceneOnly)
          .Field("minScale", &RandomTextDisplay::minScale, Persist::SceneOnly)
          .Field("maxScale", &RandomTextDisplay::maxScale, Persist::SceneOnly)
          .Field("minX", &RandomTextDisplay::minX, Persist::SceneOnly)
          .Field("maxX", &RandomTextDisplay::maxX, Persist::SceneOnly)
          .Field("minY", &RandomTextDisplay::minY, Persist::SceneOnly)
          .Field("maxY", &RandomTextDisplay::maxY, Persist::SceneOnly)
          .Field("displayDuration", &RandomTextDisplay::displayDuration, Persist::SceneOnly)
          .Field("_targetLayer", &RandomTextDisplay::_targetLayer, Persist::SceneOnly)
          .Build();
  return table;
}

std::vector<std::string> RandomTextDisplay::SplitLines(std::string_view text) {
  std::vector<std::string> out;
  size_t from = 0;
  // With "a\r\n\n b" (6 bytes), from goes 0, 3, 4, 7 and the result is "a", "b": the carriage
  // return is trimmed and the blank line skipped. When from equals the size, substr gives an empty
  // piece, which is dropped.
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = Trim(text.substr(from, end - from));
    if (!piece.empty()) out.emplace_back(piece);
    from = end + 1;
  }
  return out;
}

void RandomTextDisplay::Start() {
  LoadTexts();
  // The routine indexes texts without checking for an empty list, so it must not start with one.
  if (texts.empty()) {
    base::LogError("No texts found in the specified file or file path is incorrect.");
    return;
  }
  StartRoutine(DisplayRandomTexts());
}

void RandomTextDisplay::LoadTexts() {
  auto text = engine::LoadTextResource(GetScene().Paths(), textFilePath);
  if (!text) {
    base::LogError("Text file not found or path is incorrect.");
    return;
  }
  texts = SplitLines(*text);
}

engine::Routine RandomTextDisplay::DisplayRandomTexts() {
  auto& scene = GetScene();
  auto& random = scene.GetRandom();
  while (true) {
    engine::GameObject* copy = nullptr;
    // An unset prefab leaves copy null and ends the routine through the same branch as a missing
    // label.
    if (auto* prefab = textPrefab.get()) copy = scene.Instantiate(*prefab, _targetLayer.get());
    auto* label = copy ? copy->GetComponent<engine::PlainTextLabel>() : nullptr;
    if (!label) {
      // The copy stays where it is; no text follows.
      base::LogError("TextPrefab does not have a Text component.");
      co_return;
    }
    textObject_ = copy;
    label->text = texts[static_cast<size_t>(random.Below(static_cast<int>(texts.size())))];
    // Truncation drops the fraction, so a draw of 39.9 gives size 39.
    label->fontSize = static_cast<int>(std::trunc(random.Range(minSize, maxSize)));
    // One factor serves all three axes, which keeps the text's proportions. Scale and position are
    // drawn even without a RectTransform, so each pass makes the same draws.
    float s = random.Range(minScale, maxScale);
    float x = random.Range(minX, maxX);
    float y = random.Range(minY, maxY);
    if (auto* rt = copy->GetComponent<engine::RectTransform>()) {
      rt->localScale = {s, s, s};
      rt->anchoredPosition = {x, y};
    }
    // The loop's only suspension: the old copy's Destroy and the next Instantiate run in the same
    // resumption.
    co_await engine::WaitSeconds(displayDuration);
    // Held by a handle across the wait: the scene may have destroyed it meanwhile.
    if (auto* shown = textObject_.get()) scene.Destroy(shown);
    textObject_.reset();
  }
}

}  // namespace strata::visuals
