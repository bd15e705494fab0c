// The benchmarks' 10 s 1920x1080 30 fps H.264 clip with a sine tone, made once by the ffmpeg
// command under the test media folder. Empty when ffmpeg could not make it.
#pragma once

#include <filesystem>

#include "video/media_fixtures.h"

namespace strata::video {

inline const std::filesystem::path& Clip1080() {
  static std::filesystem::path path = [] {
    auto p = test::MediaFolder() / "bench1080.mp4";
    if (std::filesystem::exists(p)) return p;
    bool ok = test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=10",
                            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10",
                            "-ac", "2", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "veryfast",
                            "-c:a", "aac", p.string()});
    return ok ? p : std::filesystem::path();
  }();
  return path;
}

}  // namespace strata::video
