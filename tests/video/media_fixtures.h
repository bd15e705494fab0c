// Media files for the video tests and benchmark, made at run time with the ffmpeg command
// (started without a shell) in a temporary folder that is removed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace strata::video::test {

// Runs a program found on PATH with `args` (args[0] is the program), output discarded.
// Returns its exit status, or -1 when it could not be started.
int RunProgram(const std::vector<std::string>& args);

bool HaveFfmpeg();

// A temporary folder, removed with everything in it when this object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs "ffmpeg -y -loglevel error <args...>"; true on success.
bool Ffmpeg(const std::vector<std::string>& args);

// The RGBA pixels of frame `index` of `file` as ffmpeg decodes them, or nothing.
std::optional<std::vector<uint8_t>> ReferenceFrame(const std::filesystem::path& file, int index,
                                                   const std::filesystem::path& scratchFolder);

// Mean absolute difference per byte of two equally sized images.
double MeanAbsDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file);

// Test media by name, made on first request into one temporary folder per process.
// Empty path when ffmpeg is missing or the file could not be made. Names:
//   clip.mp4 (H.264+AAC, 320x240, 25 fps, 4 s, 1 kHz tone at 44.1 kHz stereo, faststart)
//   clip_vp8.webm (VP8+Vorbis), clip_vp9.webm (VP9+Opus), clip.ogv (Theora+Vorbis): same content
//   short.mp4 (0.4 s), audio_only.mp4 (AAC), video_only.mp4,
//   random.mp4 (random bytes), huge_frame.avi (8200x8)
//   tone.mp3 (44.1 kHz stereo), tone.ogg (48 kHz mono), tone.flac (22.05 kHz mono),
//   tone.wav (16 kHz stereo), tone.aif (32 kHz stereo), surround.wav (48 kHz, 6 channels):
//   all 1.5 s of a 440 Hz tone
//   long.wav (31 minutes of silence, 8 kHz mono, 8 bit)
std::filesystem::path Media(const std::string& name);
const std::filesystem::path& MediaFolder();

}  // namespace strata::video::test
