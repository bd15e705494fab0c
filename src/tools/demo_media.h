// The demo theme's media, drawn and encoded by our own code: pictures (PNG and JPEG through
// SDL2_image), an animated GIF (giflib), an animated WebP (libwebp's animation encoder), a WAV
// tone, a text file, and a short video through the `ffmpeg` command. Serves demo_theme.cpp.
//
// Every writer is deterministic (fixed seeds, no clock) and writes to a temporary name in the
// target folder before renaming, so an interrupted run never leaves a half file under the final
// name. Any thread, no shared state; all sizes are in pixels, durations in seconds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace strata::tools::demo {

// 8-bit RGBA, rows top to bottom, no padding: the canvas the picture writers draw on.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  Canvas(int w, int h);
  // Blends a straight-alpha colour over the pixel (x, y); outside the canvas does nothing.
  void Blend(int x, int y, float r, float g, float b, float a);
};

struct Rgb {
  float r, g, b;  // 0..1
};

// Painters.
void FillVerticalGradient(Canvas& canvas, Rgb top, Rgb bottom);
void FillDiagonalGradient(Canvas& canvas, Rgb from, Rgb to);
void FillRadialGradient(Canvas& canvas, float cx, float cy, Rgb inner, Rgb outer);
// A disc with a soft edge `feather` pixels wide, blended at `alpha`.
void DrawSoftDisc(Canvas& canvas, float cx, float cy, float radius, float feather, Rgb colour, float alpha);
void DrawSoftRing(Canvas& canvas, float cx, float cy, float radius, float width, Rgb colour, float alpha);
// Low-amplitude value noise from a fixed seed, so gradients do not band in JPEG and PNG.
void AddGrain(Canvas& canvas, std::uint32_t seed, float amount);

base::Status WritePng(const Canvas& canvas, const std::filesystem::path& file);
base::Status WriteJpeg(const Canvas& canvas, const std::filesystem::path& file, int quality);

// An animated GIF of `frames` whole-canvas frames, `delayCs` hundredths of a second each, looping
// for ever. Colours are quantised to a fixed 6x7x6 cube, which suits the soft demo colours.
base::Status WriteAnimatedGif(const std::vector<Canvas>& frames, int delayCs, const std::filesystem::path& file);
// An animated, lossy WebP with alpha; `frameMs` milliseconds per frame, looping for ever.
base::Status WriteAnimatedWebp(const std::vector<Canvas>& frames, int frameMs, const std::filesystem::path& file);

// A 16-bit PCM WAV of a soft chord: `frequencies` in Hz summed at equal weight, slow fade in and
// out, a slight stereo detune. `seconds` > 0.
base::Status WriteChordWav(const std::filesystem::path& file, const std::vector<double>& frequencies, double seconds,
                           int sampleRate = 44100);

// A 16-bit mono PCM WAV of a short percussive click: a tone at `frequency` Hz with its octave,
// a 1 ms attack and an exponential fall over `seconds`, peaking at `peak` (0..1).
base::Status WriteClickWav(const std::filesystem::path& file, double frequency, double seconds, double peak,
                           int sampleRate = 48000);

base::Status WriteTextFile(const std::filesystem::path& file, const std::string& text);

// How the video is made: the program looked up on PATH, and a time limit for it.
struct VideoJob {
  std::string ffmpegProgram = "ffmpeg";
  double seconds = 5;
  int width = 640;
  int height = 360;
  double timeoutSeconds = 60;
};
// Runs ffmpeg (no shell) to make an H.264 + AAC mp4 of soft moving gradients with a chord. Fails
// when the program is missing, exits with an error or runs past the time limit; no file is left
// under `file` then.
base::Status WriteVideo(const VideoJob& job, const std::filesystem::path& file);

}  // namespace strata::tools::demo
