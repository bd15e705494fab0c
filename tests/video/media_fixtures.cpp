/*
 * Makes the media files the tests ask for by running the ffmpeg program, and keeps them in one
 * temporary folder for the life of the process. A request by name first looks for the file there,
 * then picks the matching arguments, runs ffmpeg and returns the path, or an empty path on
 * failure. The random-bytes file is written directly and needs no ffmpeg. Other helpers extract a
 * reference frame as raw RGBA and measure how far two byte buffers differ.
 */
#include "video/media_fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

namespace strata::video::test {

// Starts the program without a shell, so arguments need no quoting, and blocks until it ends.
// Returns its exit code, or -1 for an empty list, a failed start or wait, or death by a signal.
int RunProgram(const std::vector<std::string>& args) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  // The pointers borrow from args, which outlives the call; the list must end with a null pointer.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveFfmpeg() {
  // The static runs the program once and keeps the answer for the whole process.
  static const bool have = RunProgram({"ffmpeg", "-version"}) == 0;
  return have;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "strata-video-XXXXXX").string();
  // mkdtemp replaces the X characters in place, hence the writable string. On failure path_ stays
  // empty and the destructor removes nothing.
  if (char* made = mkdtemp(pattern.data())) path_ = made;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool Ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(all) == 0;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<std::vector<uint8_t>> ReferenceFrame(const std::filesystem::path& file, int index,
                                                   const std::filesystem::path& scratchFolder) {
  auto out = scratchFolder / ("reference-" + file.stem().string() + "-" + std::to_string(index) + ".rgba");
  // The escaped comma keeps the filter parser from ending the filter there. The index counts from
  // 0.
  if (!Ffmpeg({"-i", file.string(), "-vf", "select=eq(n\\," + std::to_string(index) + ")",
               "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", out.string()})) {
    return std::nullopt;
  }
  return ReadBytes(out);
}

double MeanAbsDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Real means lie between 0 and 255, so 1e9 fails any sensible threshold when sizes differ or
  // there is nothing to compare.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / a.size();
}

}  // namespace strata::video::test

namespace strata::video::test {
namespace {

// The duration is text because it is pasted into the filter: 0.4 gives 10 frames at 25 per second.
std::vector<std::string> Testsrc(const std::string& duration) {
  return {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=" + duration,
          "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=" + duration,
          "-ac", "2", "-pix_fmt", "yuv420p"};
}

std::vector<std::string> Tone(int rate, int channels) {
  return {"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5:sample_rate=" + std::to_string(rate),
          "-ac", std::to_string(channels)};
}

// Gives everything but the output path, which Media appends last. An unknown name gives an empty
// list, which Media turns into an empty path.
std::vector<std::string> ArgsFor(const std::string& name) {
  auto join = [](std::vector<std::string> a, std::vector<std::string> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  if (name == "clip.mp4")
    return join(Testsrc("4"), {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-movflags", "+faststart"});
  if (name == "short.mp4")
    return join(Testsrc("0.4"), {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"});
  if (name == "clip_vp8.webm")
    return join(Testsrc("4"), {"-c:v", "libvpx", "-deadline", "realtime", "-c:a", "libvorbis"});
  if (name == "clip_vp9.webm")
    return join(Testsrc("4"), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"});
  if (name == "clip.ogv")
    return join(Testsrc("4"), {"-c:v", "libtheora", "-q:v", "7", "-c:a", "libvorbis"});
  if (name == "video_only.mp4")
    return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.4", "-c:v", "libx264", "-preset", "ultrafast"};
  if (name == "audio_only.mp4")
    return join(Tone(44100, 2), {"-c:a", "aac"});
  if (name == "huge_frame.avi")
    return {"-f", "lavfi", "-i", "color=size=8200x8:rate=5:duration=0.4", "-c:v", "rawvideo", "-pix_fmt", "yuv420p"};
  if (name == "tone.mp3") return join(Tone(44100, 2), {"-c:a", "libmp3lame"});
  if (name == "tone.ogg") return join(Tone(48000, 1), {"-c:a", "libvorbis"});
  if (name == "tone.flac") return join(Tone(22050, 1), {"-c:a", "flac"});
  if (name == "tone.wav") return join(Tone(16000, 2), {"-c:a", "pcm_s16le"});
  if (name == "tone.aif") return join(Tone(32000, 2), {"-c:a", "pcm_s16be", "-f", "aiff"});
  if (name == "surround.wav") return join(Tone(48000, 6), {"-c:a", "pcm_s16le"});
  if (name == "long.wav")
    return {"-f", "lavfi", "-i", "anullsrc=sample_rate=8000:channel_layout=mono", "-t", "1860", "-c:a", "pcm_u8"};
  return {};
}

}  // namespace

const std::filesystem::path& MediaFolder() {
  static TempFolder folder;
  return folder.Path();
}

std::filesystem::path Media(const std::string& name) {
  auto path = MediaFolder() / name;
  if (std::filesystem::exists(path)) return path;
  if (name == "random.mp4") {
    std::ofstream out(path, std::ios::binary);
    // A fixed seed makes the same bytes in every run; the unsigned arithmetic wraps.
    uint32_t state = 12345;
    for (int i = 0; i < 64 * 1024; ++i) {
      state = state * 1664525u + 1013904223u;
      // The top byte is used because the low bits of such a generator repeat after few steps.
      out.put(static_cast<char>(state >> 24));
    }
    return path;
  }
  auto args = ArgsFor(name);
  if (args.empty() || !HaveFfmpeg()) return {};
  args.push_back(path.string());
  if (!Ffmpeg(args)) {
    // An existing file counts as finished on the next request, so a partly written one must go.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return {};
  }
  return path;
}

}  // namespace strata::video::test
