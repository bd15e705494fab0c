// The demo theme that a fresh build plays at start: its media files and the layer set
// "Saves/demo.es3" that shows them, written into a theme folder. Serves the build-time tool
// strata_make_demo and its tests.
//
// Layout under the output root (the build folder, where the program's default theme folder is):
//   Themes/Demo/Images/  pictures (PNG, JPEG), an animated GIF, an animated WebP
//   Themes/Demo/Videos/  a short H.264 + AAC clip (only when the ffmpeg command runs)
//   Themes/Demo/Audios/  a WAV tone
//   Themes/Demo/Texts/   a text file of short lines
//   Themes/Saves/demo.es3
// The layer set stores each media folder relative to the folder of demo.es3 (as a save from the
// program does), so the theme folder can be moved as a whole.
//
// Deterministic: the same bytes on every run (fixed seeds, no clock). Blocking; call from one
// thread (it creates a scene object tree of its own that no lifecycle ever runs on).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace strata::tools {

inline constexpr std::string_view kDemoThemeName = "Demo";
inline constexpr std::string_view kDemoLayerSetName = "demo.es3";

struct DemoThemeOptions {
  // Looked up on PATH and run without a shell. When it is missing or fails, the video (and the
  // layer that would show it) is left out with a warning; everything else is still written.
  std::string ffmpegProgram = "ffmpeg";
};

struct DemoThemeResult {
  std::filesystem::path themeFolder;   // <root>/Themes
  std::filesystem::path layerSetFile;  // <root>/Themes/Saves/demo.es3
  std::vector<std::filesystem::path> mediaFiles;  // every file written besides the layer set
  bool videoMade = false;
  std::vector<std::string> warnings;  // also logged as warning lines
};

// Writes the whole demo theme below `outputRoot` (created when missing; a relative root is taken
// from the working folder). Existing files of the same names are replaced, others are left alone.
// Fails on the first file that cannot be written; the layer set is written last, so a failed
// run never leaves a layer set pointing at missing media.
base::Result<DemoThemeResult> WriteDemoTheme(const std::filesystem::path& outputRoot,
                                             const DemoThemeOptions& options = {});

// The layer set alone, for a theme folder whose "Demo" media already exist: Backdrop (Bottom),
// Pictures (Middle), Video (UpperMiddle, only when `withVideo`), Tone (sound only), Swirl
// (LowerMiddle, through the spiral effect), the text layer Lines (Top, the lines of the Texts
// file) and the quiet binaural layer Beat. `themeFolder` must be absolute.
base::Status WriteDemoLayerSet(const std::filesystem::path& themeFolder, bool withVideo);

}  // namespace strata::tools
