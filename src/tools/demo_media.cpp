/*
 * Paints pictures, animations, sounds and a video clip from formulas and writes them out as media
 * files. The painters change a Canvas of RGBA bytes in place, and the encoders only read it. Still
 * pictures and the video are written under a sibling name and renamed by Publish, while GIF, WebP,
 * WAV and text bytes are complete in memory before engine::WriteFileAtomically gets them. The
 * gradients overwrite the whole canvas with opaque pixels, so they must come before discs, rings
 * and grain. Writers report failure through base::Status and share no changing state.
 */
#include "tools/demo_media.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <thread>

#include "engine/files.h"

// POSIX leaves this declaration to the program. WriteVideo passes it on so that the child process
// inherits the environment.
extern char** environ;

namespace strata::tools::demo {

namespace fs = std::filesystem;

namespace {

constexpr float kPi = 3.14159265358979f;

// Clamping comes before the conversion so that a value outside 0 to 1 cannot wrap: 1.2 gives 255,
// and 0.5 gives 127.5, rounded to 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Gives a at t = 0 and b at t = 1. It does not clamp, so callers keep t within 0 to 1.
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Replaces the pixel and makes it opaque, without a bounds check; the callers loop inside the
// canvas. With a width of 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
void SetPixel(Canvas& c, int x, int y, Rgb colour) {
  auto* p = &c.rgba[(static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)) * 4];
  p[0] = ToByte(colour.r);
  p[1] = ToByte(colour.g);
  p[2] = ToByte(colour.b);
  p[3] = 255;
}

// A sibling name for the bytes under construction; the rename makes them appear at once.
fs::path PartName(const fs::path& file) { return fs::path(file.string() + ".part"); }

// The part file lies in the target's folder, so the rename stays within one directory. If it
// fails, the part file is removed and a file already at the target is left as it was.
base::Status Publish(const fs::path& part, const fs::path& file) {
  std::error_code ec;
  fs::rename(part, file, ec);
  if (ec) {
    fs::remove(part, ec);
    return base::Fail(fmt::format("cannot rename to {}: {}", file.string(), ec.message()));
  }
  return base::Ok{};
}

// Frees only the surface: SDL does not own pixels passed to SDL_CreateRGBSurfaceWithFormatFrom, so
// the canvas keeps its buffer.
struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// The surface points into the canvas, which must outlive it and keep its size. Rows have no
// padding, hence a pitch of width * 4, and RGBA32 means the byte order R, G, B, A on any machine.
// The result is null if SDL fails.
std::unique_ptr<SDL_Surface, SurfaceFree> WrapCanvas(const Canvas& canvas) {
  // SDL only reads the pixels while saving; the const_cast never leads to a write.
  return std::unique_ptr<SDL_Surface, SurfaceFree>(SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(canvas.rgba.data()), canvas.width, canvas.height, 32, canvas.width * 4,
      SDL_PIXELFORMAT_RGBA32));
}

// Shared by PNG and JPEG: save gets the surface and the part path and returns 0 on success, as the
// SDL_image savers do. The target name is touched only by Publish, after a complete save.
template <typename SaveFn>
base::Status SaveSurface(const Canvas& canvas, const fs::path& file, const char* what, SaveFn save) {
  auto surface = WrapCanvas(canvas);
  if (!surface) return base::Fail(fmt::format("{}: cannot wrap the picture: {}", what, SDL_GetError()));
  auto part = PartName(file);
  if (save(surface.get(), part.c_str()) != 0) {
    std::error_code ec;
    fs::remove(part, ec);
    return base::Fail(fmt::format("{}: cannot write {}: {}", what, file.string(), IMG_GetError()));
  }
  return Publish(part, file);
}

// A small integer hash: the grain must be the same on every run and every machine.
std::uint32_t Hash(std::uint32_t x) {
  // These steps can be undone one by one, since the multipliers are odd, so different inputs give
  // different results. Zero stays zero, and the unsigned products wrap by definition.
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// GIF palette: a 6 x 7 x 6 colour cube (252 entries), padded to 256 with black.
constexpr int kCubeR = 6, kCubeG = 7, kCubeB = 6;

// The dither, between 0 and 1, decides whether a value between two levels goes down or up. Value
// 128 on six levels scales to about 2.51, so a dither of 0.03 gives level 2 and 0.97 gives level
// 3. The largest index is 5 * 42 + 6 * 6 + 5 = 251, below the padding. Alpha is ignored.
std::uint8_t CubeIndex(const std::uint8_t* rgb, float dither) {
  auto level = [dither](std::uint8_t v, int levels) {
    float scaled = v / 255.0f * static_cast<float>(levels - 1) + dither;
    return std::clamp(static_cast<int>(std::floor(scaled)), 0, levels - 1);
  };
  return static_cast<std::uint8_t>(level(rgb[0], kCubeR) * kCubeG * kCubeB + level(rgb[1], kCubeG) * kCubeB +
                                   level(rgb[2], kCubeB));
}

// The output callback for giflib: UserData is the vector passed to EGifOpen. Returning the full
// length tells the library that all bytes were taken.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Writes the low byte first whatever the host's byte order: 44100 is 0xAC44 and becomes 44 AC 00
// 00 in four bytes. At most four bytes may be asked for, because a shift by 32 is undefined.
void PutLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The 44-byte header of a 16-bit PCM WAV file of `frames` frames, with room reserved for them.
std::string WavHeader(std::uint16_t channels, int sampleRate, std::uint32_t frames) {
  // The caller must append exactly this many frames, as the sizes are written before the samples.
  // One second of stereo at 44100 Hz has 4 bytes per frame and 176400 data bytes. The limits on
  // length and rate in the two WAV writers keep these 32-bit products from overflowing.
  const std::uint32_t frameBytes = 2u * channels;
  const std::uint32_t dataBytes = frames * frameBytes;
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's header make 36.
  PutLe(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);  // PCM
  PutLe(out, channels, 2);
  PutLe(out, static_cast<std::uint32_t>(sampleRate), 4);
  PutLe(out, static_cast<std::uint32_t>(sampleRate) * frameBytes, 4);
  PutLe(out, frameBytes, 2);
  PutLe(out, 16, 2);
  out += "data";
  PutLe(out, dataBytes, 4);
  return out;
}

}  // namespace

// Canvas and painters -------------------------------------------------------------------------

Canvas::Canvas(int w, int h)
    : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}

// Pixels outside the canvas are ignored, so shapes may hang over the edge.
void Canvas::Blend(int x, int y, float r, float g, float b, float a) {
  if (x < 0 || y < 0 || x >= width || y >= height || a <= 0) return;
  a = std::min(a, 1.0f);
  auto* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  // Straight alpha "over": the shape pictures keep their transparency for the layers below.
  float da = p[3] / 255.0f;
  // White at 0.5 over opaque black gives oa = 1 and a channel of 0.5, stored as 128. Over an empty
  // pixel da is 0, so oa is 0.5 and the division by oa restores full white instead of darkening
  // it.
  float oa = a + da * (1 - a);
  auto channel = [&](std::uint8_t dst, float src) {
    return oa > 0 ? (src * a + dst / 255.0f * da * (1 - a)) / oa : 0.0f;
  };
  p[0] = ToByte(channel(p[0], r));
  p[1] = ToByte(channel(p[1], g));
  p[2] = ToByte(channel(p[2], b));
  p[3] = ToByte(oa);
}

void FillVerticalGradient(Canvas& canvas, Rgb top, Rgb bottom) {
  for (int y = 0; y < canvas.height; ++y) {
    // The last row reaches t = 1 exactly; a canvas one row high would divide by zero, so it takes
    // the top colour.
    float t = canvas.height > 1 ? static_cast<float>(y) / static_cast<float>(canvas.height - 1) : 0;
    // Smoothstep keeps the middle of the sky soft rather than linear.
    Rgb c = Mix(top, bottom, t * t * (3 - 2 * t));
    for (int x = 0; x < canvas.width; ++x) SetPixel(canvas, x, y, c);
  }
}

void FillDiagonalGradient(Canvas& canvas, Rgb from, Rgb to) {
  // The largest x + y is (width - 1) + (height - 1), so the far corner gets exactly the second
  // colour. A single pixel has a span of 0 and takes the first.
  float span = static_cast<float>(canvas.width + canvas.height - 2);
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x)
      SetPixel(canvas, x, y, Mix(from, to, span > 0 ? static_cast<float>(x + y) / span : 0));
}

void FillRadialGradient(Canvas& canvas, float cx, float cy, Rgb inner, Rgb outer) {
  // On an 800 x 600 canvas the diagonal is 1000 and maxDist 600. From a centre at (400, 300) the
  // corner (0, 0) is 500 away and gets 0.83 of the way to outer; a centre placed off to one side
  // reaches the full outer colour.
  float maxDist = std::hypot(static_cast<float>(canvas.width), static_cast<float>(canvas.height)) * 0.6f;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) / maxDist;
      SetPixel(canvas, x, y, Mix(inner, outer, std::clamp(d, 0.0f, 1.0f)));
    }
}

void DrawSoftDisc(Canvas& canvas, float cx, float cy, float radius, float feather, Rgb colour, float alpha) {
  // The minimum keeps the division below away from zero and leaves an edge at least one pixel
  // wide, which smooths the outline.
  feather = std::max(feather, 0.5f);
  // Only the square around the disc is visited; the loops clip it to the canvas.
  int x0 = static_cast<int>(std::floor(cx - radius - feather)), x1 = static_cast<int>(std::ceil(cx + radius + feather));
  int y0 = static_cast<int>(std::floor(cy - radius - feather)), y1 = static_cast<int>(std::ceil(cy + radius + feather));
  for (int y = std::max(y0, 0); y <= std::min(y1, canvas.height - 1); ++y)
    for (int x = std::max(x0, 0); x <= std::min(x1, canvas.width - 1); ++x) {
      // Distances are measured from the middle of the pixel, hence the added half.
      float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
      // Cover is 1 up to radius - feather, one half at the radius and 0 from radius + feather on.
      // With radius 10 and feather 2, a distance of 9 gives (12 - 9) / 4 = 0.75.
      float cover = std::clamp((radius + feather - d) / (2 * feather), 0.0f, 1.0f);
      canvas.Blend(x, y, colour.r, colour.g, colour.b, cover * alpha);
    }
}

// The width reaches to both sides of the radius, so the ring spans twice that, and it must be
// above zero because the distance is divided by it. Squaring the cover narrows the bright line:
// with width 4, a pixel 2 away has cover 0.5 and is drawn at 0.25 of alpha.
void DrawSoftRing(Canvas& canvas, float cx, float cy, float radius, float width, Rgb colour, float alpha) {
  float reach = radius + width;
  for (int y = std::max(static_cast<int>(cy - reach), 0); y <= std::min(static_cast<int>(cy + reach), canvas.height - 1); ++y)
    for (int x = std::max(static_cast<int>(cx - reach), 0); x <= std::min(static_cast<int>(cx + reach), canvas.width - 1); ++x) {
      float d = std::fabs(std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy) - radius);
      float cover = std::clamp(1 - d / width, 0.0f, 1.0f);
      canvas.Blend(x, y, colour.r, colour.g, colour.b, cover * cover * alpha);
    }
}

void AddGrain(Canvas& canvas, std::uint32_t seed, float amount) {
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      // The position is hashed before the seed is mixed in, so neighbouring pixels get unrelated
      // values and another seed gives another pattern. The row factor gives distinct numbers to
      // all pixels while the width is at most 7919.
      std::uint32_t h = Hash(seed ^ Hash(static_cast<std::uint32_t>(y) * 7919u + static_cast<std::uint32_t>(x)));
      // The low 16 bits become a shift between -amount and +amount of full scale: an amount of
      // 0.02 moves a channel by at most 5.1. The three colours share the shift, so the grain
      // changes brightness, and alpha stays untouched.
      float n = (static_cast<float>(h & 0xFFFF) / 65535.0f - 0.5f) * 2 * amount * 255.0f;
      auto* p = &canvas.rgba[(static_cast<size_t>(y) * static_cast<size_t>(canvas.width) + static_cast<size_t>(x)) * 4];
      // Clamped before the narrowing cast, or a bright pixel pushed past 255 would wrap to black.
      for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(std::clamp(std::lround(p[i] + n), 0L, 255L));
    }
}

// Encoders ------------------------------------------------------------------------------------

base::Status WritePng(const Canvas& canvas, const fs::path& file) {
  return SaveSurface(canvas, file, "PNG", [](SDL_Surface* s, const char* path) { return IMG_SavePNG(s, path); });
}

// JPEG has no alpha channel, so transparency left in the canvas is lost.
base::Status WriteJpeg(const Canvas& canvas, const fs::path& file, int quality) {
  return SaveSurface(canvas, file, "JPEG",
                     [quality](SDL_Surface* s, const char* path) { return IMG_SaveJPG(s, path, quality); });
}

// The delay is in hundredths of a second, the unit GIF stores. All frames must match the size of
// the first, and nothing reaches the disk until the encoder has closed without error.
base::Status WriteAnimatedGif(const std::vector<Canvas>& frames, int delayCs, const fs::path& file) {
  if (frames.empty()) return base::Fail("GIF: no frames");
  const int w = frames[0].width, h = frames[0].height;
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  if (!gif) return base::Fail(fmt::format("GIF: cannot start the encoder: {}", GifErrorString(error)));
  // Selects GIF89a, the version that defines the extensions used for looping and frame delays.
  EGifSetGifVersion(gif, true);

  std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
  // The numbering must stay the same as in CubeIndex, or pixels would show other colours. Red
  // level 3, for example, is 3 * 255 / 5 = 153.
  for (int r = 0; r < kCubeR; ++r)
    for (int g = 0; g < kCubeG; ++g)
      for (int b = 0; b < kCubeB; ++b)
        colours[static_cast<size_t>(r * kCubeG * kCubeB + g * kCubeB + b)] = GifColorType{
            static_cast<GifByteType>(r * 255 / (kCubeR - 1)), static_cast<GifByteType>(g * 255 / (kCubeG - 1)),
            static_cast<GifByteType>(b * 255 / (kCubeB - 1))};
  ColorMapObject* palette = GifMakeMapObject(256, colours.data());
  bool ok = palette && EGifPutScreenDesc(gif, w, h, 8, 0, palette) == GIF_OK;
  // The encoder made its own copy of the map, so this one can go at once, whether or not the call
  // worked.
  GifFreeMapObject(palette);

  // Loop for ever: the application extension every viewer understands.
  static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // Sub-block number 1, then the repeat count as two bytes, low byte first; a count of 0 means no
  // end.
  static const GifByteType kLoop[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, sizeof kNetscape, kNetscape) == GIF_OK &&
       EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;

  // A 4x4 ordered dither spreads the cube's steps over the soft gradients.
  static const float kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  std::vector<GifPixelType> row(static_cast<size_t>(w));
  for (const Canvas& frame : frames) {
    if (!ok) break;
    if (frame.width != w || frame.height != h) {
      EGifCloseFile(gif, &error);
      return base::Fail("GIF: frames differ in size");
    }
    GraphicsControlBlock gcb{DISPOSE_BACKGROUND, false, delayCs, NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    size_t length = EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), ext) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto* p = &frame.rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        // The added half centres the 16 thresholds, which run from 0.03 to 0.97, and the mask
        // repeats the pattern every four pixels in both directions.
        row[static_cast<size_t>(x)] = CubeIndex(p, (kBayer[y & 3][x & 3] + 0.5f) / 16.0f);
      }
      ok = EGifPutLine(gif, row.data(), w) == GIF_OK;
    }
  }
  if (!ok) {
    // The error text is fetched first because EGifCloseFile frees gif.
    std::string why = GifErrorString(gif->Error);
    EGifCloseFile(gif, &error);
    return base::Fail("GIF: encoding failed: " + why);
  }
  // Closing writes the trailer byte, so the vector holds a complete file only after this call.
  if (EGifCloseFile(gif, &error) != GIF_OK) return base::Fail(fmt::format("GIF: close failed: {}", GifErrorString(error)));
  return engine::WriteFileAtomically(file, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

base::Status WriteAnimatedWebp(const std::vector<Canvas>& frames, int frameMs, const fs::path& file) {
  if (frames.empty()) return base::Fail("WebP: no frames");
  const int w = frames[0].width, h = frames[0].height;
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) return base::Fail("WebP: library version mismatch");
  // A count of 0 repeats the animation without end.
  options.anim_params.loop_count = 0;
  struct EncoderFree {
    void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
  };
  std::unique_ptr<WebPAnimEncoder, EncoderFree> encoder(WebPAnimEncoderNew(w, h, &options));
  if (!encoder) return base::Fail("WebP: cannot start the encoder");
  WebPConfig config;
  if (!WebPConfigInit(&config)) return base::Fail("WebP: library version mismatch");
  config.quality = 80;
  config.method = 3;
  int timestamp = 0;
  for (const Canvas& frame : frames) {
    if (frame.width != w || frame.height != h) return base::Fail("WebP: frames differ in size");
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return base::Fail("WebP: library version mismatch");
    // Import fills the ARGB buffer, the form the animation encoder works on.
    picture.use_argb = 1;
    picture.width = w;
    picture.height = h;
    bool ok = WebPPictureImportRGBA(&picture, frame.rgba.data(), w * 4) &&
              WebPAnimEncoderAdd(encoder.get(), &picture, timestamp, &config);
    // Freed before the result is tested, so a failed frame releases its pixels as well.
    WebPPictureFree(&picture);
    if (!ok) return base::Fail(std::string("WebP: adding a frame failed: ") + WebPAnimEncoderGetError(encoder.get()));
    // Timestamps are start times in milliseconds: three frames of 40 ms start at 0, 40 and 80, and
    // the closing call passes 120.
    timestamp += frameMs;
  }
  // The closing timestamp gives the last frame its duration.
  if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr))
    return base::Fail(std::string("WebP: closing failed: ") + WebPAnimEncoderGetError(encoder.get()));
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder.get(), &data))
    return base::Fail(std::string("WebP: assembling failed: ") + WebPAnimEncoderGetError(encoder.get()));
  auto status =
      engine::WriteFileAtomically(file, std::string_view(reinterpret_cast<const char*>(data.bytes), data.size));
  // The assembled bytes belong to this function and must be released after the write, whatever its
  // status.
  WebPDataClear(&data);
  return status;
}

// Sound and text ------------------------------------------------------------------------------

base::Status WriteChordWav(const fs::path& file, const std::vector<double>& frequencies, double seconds, int sampleRate) {
  // Written as !(seconds > 0) so that NaN is refused too, which seconds <= 0 would let through.
  if (frequencies.empty() || !(seconds > 0) || seconds > 60 || sampleRate < 8000 || sampleRate > 192000)
    return base::Fail("WAV: bad tone parameters");
  const auto frames = static_cast<std::uint32_t>(seconds * sampleRate);
  std::string out = WavHeader(2, sampleRate, frames);

  // A quarter of the length at most, so the two fades cannot meet: 4 s gives 0.8 s and 2 s gives
  // 0.5 s.
  const double fade = std::min(0.8, seconds / 4);
  // The sines add up to at most their number, so the sum peaks at 0.45 of full scale however many
  // tones are given, and the 16-bit conversion cannot overflow.
  const double weight = 0.45 / static_cast<double>(frequencies.size());
  for (std::uint32_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / sampleRate;
    // Rises over the first fade, stays at 1 and falls over the last; the next line rounds off both
    // corners.
    double envelope = std::min({1.0, t / fade, (seconds - t) / fade});
    envelope = envelope * envelope * (3 - 2 * envelope);
    // A slow swell keeps the tone gentle rather than static.
    envelope *= 0.85 + 0.15 * std::sin(2 * M_PI * 0.5 * t);
    double left = 0, right = 0;
    for (double f : frequencies) {
      left += std::sin(2 * M_PI * f * t);
      // The right channel is 0.3 % higher, so 440 Hz stands against 441.32 Hz and the two drift
      // slowly apart, which widens the sound.
      right += std::sin(2 * M_PI * (f * 1.003) * t);
    }
    // Left goes before right, the order of a stereo frame. The cast through int16 keeps the two's
    // complement bits of negative samples.
    PutLe(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(left * weight * envelope * 32767))), 2);
    PutLe(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(right * weight * envelope * 32767))), 2);
  }
  return engine::WriteFileAtomically(file, out);
}

base::Status WriteClickWav(const fs::path& file, double frequency, double seconds, double peak, int sampleRate) {
  if (!(frequency > 0) || !(seconds > 0) || seconds > 2 || !(peak > 0) || peak > 1 || sampleRate < 8000 ||
      sampleRate > 192000)
    return base::Fail("WAV: bad click parameters");
  const auto frames = static_cast<std::uint32_t>(seconds * sampleRate);
  std::string out = WavHeader(1, sampleRate, frames);
  // One millisecond of rise from zero, so the clip does not start with a jump.
  const double attack = 0.001;
  for (std::uint32_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / sampleRate;
    // Falls to about 1 % by the end, so the clip ends without a step.
    double envelope = std::min(1.0, t / attack) * std::exp(-4.6 * t / seconds) * (1 - t / seconds);
    // The shares 0.7 and 0.3 add up to 1, and peak is at most 1, so the sample stays within 16
    // bits. The second partial lies an octave above the first.
    double v = 0.7 * std::sin(2 * M_PI * frequency * t) + 0.3 * std::sin(2 * M_PI * 2 * frequency * t);
    PutLe(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * envelope * peak * 32767))), 2);
  }
  return engine::WriteFileAtomically(file, out);
}

base::Status WriteTextFile(const fs::path& file, const std::string& text) {
  return engine::WriteFileAtomically(file, text);
}

// Video -----------------------------------------------------------------------------------------

base::Status WriteVideo(const VideoJob& job, const fs::path& file) {
  // One text serves both sources, so picture and sound get the same length.
  const std::string seconds = fmt::format("{}", job.seconds);
  const std::string video = fmt::format(
      "gradients=size={}x{}:rate=25:duration={}:speed=0.02:seed=11:n=4:"
      "c0=0x264653:c1=0x2a9d8f:c2=0xe9c46a:c3=0xe76f51",
      job.width, job.height, seconds);
  // Two soft partials with a fade at each end; commas inside the expression are escaped for
  // the filter parser (no shell is involved).
  const std::string audio = fmt::format(
      "aevalsrc=(0.22*sin(2*PI*220*t)+0.14*sin(2*PI*330*t)+0.08*sin(2*PI*440*t))"
      "*min(1\\,t/0.6)*min(1\\,({0}-t)/0.6):s=44100:c=stereo:d={0}",
      seconds);
  const fs::path part = PartName(file);
  // The explicit mp4 format is needed because the part name's ending tells ffmpeg nothing, and
  // "-y" lets it overwrite a part file left by an earlier run.
  std::vector<std::string> args = {job.ffmpegProgram, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "lavfi", "-i", video, "-f", "lavfi", "-i", audio,
                                   "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                                   "-c:a", "aac", "-b:a", "96k", "-shortest",
                                   // Same bytes on every run: no version strings, no dates.
                                   "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
                                   "-map_metadata", "-1", "-movflags", "+faststart", "-f", "mp4", part.string()};
  // These pointers refer into the strings of args, which must not change until the spawn call has
  // returned. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With no input and its standard output discarded, the child cannot read from or print into the
  // caller's streams; its error output is still inherited.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // The name is looked up in PATH unless it contains a slash. Errors come back as the return value
  // and not through errno.
  int rc = posix_spawnp(&pid, job.ffmpegProgram.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return base::Fail(fmt::format("cannot run '{}': {}", job.ffmpegProgram, std::strerror(rc)));

  auto cleanup = [&part] {
    std::error_code ec;
    fs::remove(part, ec);
  };
  // The steady clock is used because a change of the system time would otherwise shorten or
  // stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(job.timeoutSeconds);
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child runs, so the loop looks about every 10 ms. The exit is
    // tested before the deadline, so a child found finished at the last moment still counts; an
    // interrupted call is simply tried again.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      cleanup();
      return base::Fail(fmt::format("waiting for '{}' failed: {}", job.ffmpegProgram, std::strerror(errno)));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Waiting without WNOHANG collects the killed child, which would otherwise stay as a zombie,
      // and makes sure it has stopped writing before the part file is removed.
      waitpid(pid, &status, 0);
      cleanup();
      return base::Fail(fmt::format("'{}' did not finish within {} s", job.ffmpegProgram, job.timeoutSeconds));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Only a normal exit with status 0 leads to the rename; a child ended by a signal counts as
  // failed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    cleanup();
    // posix_spawnp may report a missing program only through the child's exit status 127.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
      return base::Fail(fmt::format("cannot run '{}': not found", job.ffmpegProgram));
    return base::Fail(fmt::format("'{}' failed (status {})", job.ffmpegProgram, status));
  }
  return Publish(part, file);
}

}  // namespace strata::tools::demo
