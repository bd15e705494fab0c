// The media layer's rules that need no scene: which files are media, GIF frame delays, the
// resize geometry, the media folder in relative and absolute form, and animated-WebP sniffing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math.h"
#include "layers/layer_types.h"

namespace strata::layers::media_rules {

// Endings: still images and WebP in any letter case; GIF, video and audio only in lower case.
bool IsImageFormat(const std::string& path);
bool IsWebPFormat(const std::string& path);
bool IsAnimatedFormat(const std::string& path);
bool IsVideoFormat(const std::string& path);
bool IsAudioFormat(const std::string& path);
// A still image, GIF, video or audio file: what a folder listing keeps.
bool IsMediaFile(const std::string& path);
bool IsSAFContentUri(const std::string& path);
// A regular file at `path` (never throws).
bool FileExists(const std::string& path);

// GIF frame delays, from the decoder's whole milliseconds (0: the file gives none).
struct FrameDelay {
  float frameDelay = 0;
  bool hasCustomDelay = false;
};
inline constexpr float kDefaultFrameDelay = 0.1f;
inline constexpr float kMinFrameDelay = 0.02f;
inline constexpr float kMaxFrameDelay = 0.5f;
inline constexpr float kBrowserSpeedMultiplier = 0.1f;
std::vector<FrameDelay> FrameDelays(const std::vector<int>& delaysMs);
// The GIF routine's own delay when no frame has one: by frame count.
float RoutineDelay(size_t frameCount);
// Width and height after the downscale to `maxSize` (unchanged when it fits or maxSize <= 0).
std::pair<int, int> DownscaledSize(int width, int height, int maxSize);

// The picture's layout for a resize type against a W x H canvas, for a w x h texture.
struct PictureLayout {
  bool stretch = false;         // fill the parent: anchors (0,0)-(1,1), zero offsets
  engine::Vec2 size;            // centred, anchored at (0,0) with pivot (0.5,0.5)
};
// None when there is nothing to lay out: an unknown resize type, or a size of 0 anywhere
// (which would divide by zero).
std::optional<PictureLayout> ComputeLayout(ResizeType type, float canvasW, float canvasH, int texW, int texH);

// The relative form of `toPath` seen from the folder `fromPath`, computed lexically on
// normalised paths. Web addresses and content URIs come back unchanged; so does anything that
// is not an absolute path, with the reason in `error`.
std::string MakeRelativePath(const std::string& fromPath, const std::string& toPath, std::string* error);
// A relative media folder made absolute against the folder of the layer-set file.
std::string MakeAbsolutePath(const std::string& saveFilePath, const std::string& mediaPath);

// "ANIM" anywhere at a position p < size - 4 (the chunk structure is not parsed).
bool IsAnimatedWebP(std::span<const std::uint8_t> data);

}  // namespace strata::layers::media_rules
