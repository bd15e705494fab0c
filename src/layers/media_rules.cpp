/*
 * Answers questions about media from the arguments alone: what kind a file name suggests, how long
 * GIF frames last, how large a picture is drawn and how its path is stored. The functions share no
 * mutable state and can be called in any order; only FileExists touches the disk. The kind tests
 * all rest on EndsWith, and IsMediaFile joins four of them.
 */
#include "layers/media_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace strata::layers::media_rules {

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  // The length test comes first because s.size() - n would wrap around for a string shorter than
  // the suffix.
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, so a byte above 127 has to pass through unsigned
  // char.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

template <size_t N>
bool EndsWithAny(const std::string& s, const char* const (&suffixes)[N]) {
  return std::any_of(std::begin(suffixes), std::end(suffixes), [&](const char* x) { return EndsWith(s, x); });
}

}  // namespace

bool IsImageFormat(const std::string& path) {
  static const char* const kEndings[] = {".jpg", ".jpeg", ".png", ".bmp", ".tif", ".tga", ".webp"};
  return EndsWithAny(Lower(path), kEndings);
}

bool IsWebPFormat(const std::string& path) { return EndsWith(Lower(path), ".webp"); }

bool IsAnimatedFormat(const std::string& path) { return EndsWith(path, ".gif"); }

bool IsVideoFormat(const std::string& path) {
  static const char* const kEndings[] = {".mp4", ".mov", ".avi", ".ogv", ".mpg", ".mpeg", ".m4v", ".webm"};
  return EndsWithAny(path, kEndings);
}

bool IsAudioFormat(const std::string& path) {
  static const char* const kEndings[] = {".mp3", ".ogg", ".wav", ".flac", ".aif"};
  return EndsWithAny(path, kEndings);
}

bool IsMediaFile(const std::string& path) {
  return IsImageFormat(path) || IsAnimatedFormat(path) || IsVideoFormat(path) || IsAudioFormat(path);
}

// Searching backwards from position 0 can only match at the start, which makes this a prefix test.
bool IsSAFContentUri(const std::string& path) { return path.rfind("content://", 0) == 0; }

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::vector<FrameDelay> FrameDelays(const std::vector<int>& delaysMs) {
  std::vector<FrameDelay> out;
  out.reserve(delaysMs.size());
  std::optional<float> remembered;
  for (int d : delaysMs) {
    FrameDelay f;
    if (d <= 0) {
      f.frameDelay = remembered.value_or(kDefaultFrameDelay);
      f.hasCustomDelay = false;
    } else {
      float seconds = static_cast<float>(d) * 0.01f * kBrowserSpeedMultiplier;
      f.frameDelay = std::clamp(seconds, kMinFrameDelay, kMaxFrameDelay);
      f.hasCustomDelay = true;
      remembered = f.frameDelay;
    }
    out.push_back(f);
  }
  // No frame had a delay, so all share one based on their number: 0.5 s for one frame, 0.25 for
  // two, 0.1 from five up.
  if (!remembered && !out.empty()) {
    float each = std::max(1.0f / (2.0f * static_cast<float>(out.size())), 0.1f);
    for (auto& f : out) f.frameDelay = each;
  }
  return out;
}

float RoutineDelay(size_t frameCount) {
  if (frameCount <= 2) return 0.5f;
  if (frameCount <= 5) return 0.2f;
  return 0.1f;
}

// The longer side becomes maxSize and the other follows the aspect ratio: 4000 x 3000 at 1024
// gives 1024 x 768.
std::pair<int, int> DownscaledSize(int width, int height, int maxSize) {
  if (maxSize <= 0 || width <= 0 || height <= 0 || (width <= maxSize && height <= maxSize)) return {width, height};
  float aspect = static_cast<float>(width) / static_cast<float>(height);
  // nearbyint rounds halves to the even neighbour under the default rounding mode.
  if (width > height)
    return {maxSize, static_cast<int>(std::nearbyint(static_cast<float>(maxSize) / aspect))};
  return {static_cast<int>(std::nearbyint(aspect * static_cast<float>(maxSize))), maxSize};
}

std::optional<PictureLayout> ComputeLayout(ResizeType type, float canvasW, float canvasH, int texW, int texH) {
  // Stretching depends on no size, so it is answered before the size checks.
  if (type == ResizeType::Stretch) return PictureLayout{true, {}};
  if (type != ResizeType::Fit && type != ResizeType::Fill && type != ResizeType::ActualSize) return std::nullopt;
  if (texW <= 0 || texH <= 0) return std::nullopt;
  if (type == ResizeType::ActualSize) return PictureLayout{false, {static_cast<float>(texW), static_cast<float>(texH)}};
  // Written as a negation so that a NaN canvas size is rejected too.
  if (!(canvasW > 0) || !(canvasH > 0)) return std::nullopt;
  float a = static_cast<float>(texW) / static_cast<float>(texH);
  float c = canvasW / canvasH;
  bool wider = a > c;
  // Fit takes the side that touches the canvas first, Fill the other one. A 1600 x 900 texture on
  // a 1000 x 1000 canvas becomes 1000 x 562.5 for Fit and about 1778 x 1000 for Fill.
  bool byWidth = type == ResizeType::Fit ? wider : !wider;
  engine::Vec2 size = byWidth ? engine::Vec2{canvasW, canvasW / a} : engine::Vec2{canvasH * a, canvasH};
  return PictureLayout{false, size};
}

std::string MakeRelativePath(const std::string& fromPath, const std::string& toPath, std::string* error) {
  namespace fs = std::filesystem;
  if (toPath.empty()) return {};
  if (toPath.rfind("http", 0) == 0 || IsSAFContentUri(toPath)) return toPath;
  fs::path from(fromPath), to(toPath);
  if (!from.is_absolute() || !to.is_absolute()) {
    if (error) *error = "'" + (to.is_absolute() ? fromPath : toPath) + "' is not an absolute path";
    return toPath;
  }
  auto rel = to.lexically_normal().lexically_relative(from.lexically_normal());
  // No lexical route exists, for instance between two drive letters; `error` is left untouched
  // here.
  if (rel.empty()) return toPath;
  return rel.string();
}

std::string MakeAbsolutePath(const std::string& saveFilePath, const std::string& mediaPath) {
  namespace fs = std::filesystem;
  if (mediaPath.empty() || IsSAFContentUri(mediaPath) || mediaPath.rfind("http", 0) == 0) return mediaPath;
  fs::path media(mediaPath);
  if (media.is_absolute()) return mediaPath;
  // saveFilePath names a file, so its last component is dropped first: "/sets/a.json" with
  // "../pics" gives "/pics".
  std::string joined = (fs::path(saveFilePath).parent_path() / media).lexically_normal().string();
  // "folder/." normalises to "folder/": keep the trailing "/" only when the stored form had one.
  if (joined.size() > 1 && joined.back() == '/' && mediaPath.back() != '/') joined.pop_back();
  return joined;
}

bool IsAnimatedWebP(std::span<const std::uint8_t> data) {
  if (data.size() <= 4) return false;
  static const std::uint8_t kAnim[] = {'A', 'N', 'I', 'M'};
  for (size_t p = 0; p + 4 < data.size(); ++p)
    if (std::memcmp(data.data() + p, kAnim, 4) == 0) return true;
  return false;
}

}  // namespace strata::layers::media_rules
