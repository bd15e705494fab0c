// Still pictures through SDL2_image, converted to tight RGBA rows.
#include "media/still_image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "media/gif_stream.h"
#include "media/webp_image.h"

namespace strata::media {
namespace {

// Turns encoded picture bytes into tightly packed RGBA and reads files under a size cap.
// DecodeStillImage sniffs the format first. GIF and WebP leave at once for their own decoders,
// while the rest have their size peeked from the header, go through a typed SDL2_image reader, are
// measured again, and are converted and copied row by row. Each failure returns a base::Fail with
// a message, and the smart pointers release SDL's surfaces and stream on those early returns. The
// Peek helpers and Sniff only look at the bytes and keep no state.
struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct RwDeleter {
  void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RwPtr = std::unique_ptr<SDL_RWops, RwDeleter>;

// The length test must come first, or `text.end() - suffix.size()` would point before the text.
// The casts matter because std::tolower is undefined for negative char values.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// These four do no bounds checks, so the caller must have tested the length. Bytes 01 02 give 258
// from Be16 and 513 from Le16.
uint32_t Be16(std::span<const uint8_t> b, size_t at) { return (uint32_t{b[at]} << 8) | b[at + 1]; }
uint32_t Be32(std::span<const uint8_t> b, size_t at) { return (Be16(b, at) << 16) | Be16(b, at + 2); }
uint32_t Le16(std::span<const uint8_t> b, size_t at) { return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8); }
uint32_t Le32(std::span<const uint8_t> b, size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }

struct Dimensions {
  int64_t width;
  int64_t height;
};

// Walks the marker segments until a frame header gives the size. The stored length counts its own
// two bytes but not the marker, so a segment at 2 with length 16 puts the next marker at 2 + 2 +
// 16 = 20. Each pass moves forward at least one byte, so damaged lengths cannot loop forever.
std::optional<Dimensions> PeekJpeg(std::span<const uint8_t> b) {
  size_t at = 2;  // past the start-of-image marker
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length field
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // scan data before any frame header
    uint32_t length = Be16(b, at + 2);
    // C4, C8 and CC lie inside the frame header range but do not start a frame, so reading a size
    // from them would give nonsense.
    bool isFrameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (isFrameHeader) {
      if (at + 9 > b.size()) return std::nullopt;
      // Height is stored before width, after the marker, the length and one precision byte.
      return Dimensions{Be16(b, at + 7), Be16(b, at + 5)};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

// The picture's size as its header states it, for the formats whose header is simple
// enough to read here; nullopt when unknown (the decoded size is checked afterwards).
std::optional<Dimensions> PeekDimensions(std::span<const uint8_t> b, bool isTga) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (isTga) {
    if (b.size() < 18) return std::nullopt;
    return Dimensions{Le16(b, 12), Le16(b, 14)};
  }
  if (b.size() >= 24 && std::memcmp(b.data(), kPng, sizeof kPng) == 0) {
    return Dimensions{Be32(b, 16), Be32(b, 20)};
  }
  if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
    // A 12-byte info header is the old BMP kind with 16-bit sides; the larger ones hold 32-bit
    // signed sides.
    if (Le32(b, 14) == 12) return Dimensions{Le16(b, 18), Le16(b, 20)};
    auto width = static_cast<int32_t>(Le32(b, 18));
    auto height = static_cast<int32_t>(Le32(b, 22));  // negative for top-down rows
    // Widened before std::abs, since the lowest int32_t has no positive counterpart in 32 bits. A
    // height of -480 gives 480.
    return Dimensions{std::abs(int64_t{width}), std::abs(int64_t{height})};
  }
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) return PeekJpeg(b);
  return std::nullopt;
}

std::string SdlErrorOr(const char* fallback) {
  const char* text = SDL_GetError();
  return (text && *text) ? std::string(text) : std::string(fallback);
}

// Dividing instead of multiplying keeps two huge header values from overflowing. With a cap of 100
// and height 30 the quotient is 3, so width 3 passes (90 pixels) and width 4 fails (120). The zero
// test before it also protects the division.
base::Status CheckSize(int64_t width, int64_t height, int64_t maxPixels) {
  if (width <= 0 || height <= 0) return base::Fail(fmt::format("picture has no pixels ({}x{})", width, height));
  if (width > maxPixels / height) {
    return base::Fail(fmt::format("picture too large: {}x{} exceeds the cap of {} pixels", width, height, maxPixels));
  }
  return base::Ok{};
}

// What the bytes say they are. The file's name only decides for TGA, which has no magic.
enum class Format { Unknown, Png, Jpeg, Bmp, Tiff, Gif, Webp, Tga };

Format Sniff(std::span<const uint8_t> b, bool tgaName) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto starts = [&](const void* magic, size_t n, size_t at = 0) {
    return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
  };
  if (starts(kPng, sizeof kPng)) return Format::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Format::Jpeg;
  if (starts("GIF8", 4)) return Format::Gif;
  // RIFF is a container shared with other kinds of file, so the tag at offset 8 has to match too.
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return Format::Webp;
  if (starts("BM", 2)) return Format::Bmp;
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return Format::Tiff;
  return tgaName ? Format::Tga : Format::Unknown;
}

// The first frame of a GIF, composed by our own decoder: damaged GIFs must never reach a
// reader we do not control.
base::Result<Image> DecodeGifFirstFrame(std::span<const uint8_t> bytes, int64_t maxPixels) {
  GifLimits limits;
  // The lower cap wins: with the default `maxPixels` of 268,435,456, GIFs still stop at their own
  // 67,108,864.
  limits.maxCanvasPixels = std::min(limits.maxCanvasPixels, maxPixels);
  // A GIF canvas is often far larger than what its frames draw on; shown as a still picture
  // it is composed as small as a GIF item would be.
  limits.maxOutputPixels = kMaxGifStillPixels;
  auto stream = GifStream::Open(std::vector<uint8_t>(bytes.begin(), bytes.end()), limits);
  if (!stream) return base::Fail(stream.error());
  auto first = stream->Next();
  if (!first) return base::Fail(first.error());
  // An empty optional is a valid end of file for the stream, but a still picture needs one frame,
  // so it becomes an error here.
  if (!first->has_value()) return base::Fail("GIF has no frames");
  return std::move((*first)->image);
}

}  // namespace

base::Result<Image> DecodeStillImage(std::span<const uint8_t> bytes, std::string_view nameHint,
                                     int64_t maxPixels) {
  if (bytes.empty()) return base::Fail("empty picture data");
  // SDL's memory stream takes its size as an int, so this keeps the cast below from changing the
  // value.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return base::Fail("picture data too large");
  const Format format = Sniff(bytes, EndsWithNoCase(nameHint, ".tga"));
  switch (format) {
    case Format::Unknown: return base::Fail("unknown picture format");
    case Format::Gif: return DecodeGifFirstFrame(bytes, maxPixels);
    case Format::Webp: return DecodeWebpFirstFrame(bytes, maxPixels);
    default: break;
  }
  // TIFF, and headers the peek cannot follow, give nullopt and go on to the decoder; their size is
  // tested once decoded.
  if (auto dims = PeekDimensions(bytes, format == Format::Tga)) {
    if (auto ok = CheckSize(dims->width, dims->height, maxPixels); !ok) return base::Fail(ok.error());
  }

  // The stream reads straight from `bytes` without copying, so it must not outlive them. The typed
  // readers leave it open and `rw` closes it.
  RwPtr rw(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())));
  if (!rw) return base::Fail("cannot read picture data: " + SdlErrorOr("no memory stream"));
  // SDL keeps its last error text until it is replaced, so without this a reader that fails
  // silently would be reported with an older message.
  SDL_ClearError();
  // Only the typed readers: the sniffing loader would also take formats we do not list.
  SDL_Surface* raw = nullptr;
  switch (format) {
    case Format::Png: raw = IMG_LoadPNG_RW(rw.get()); break;
    case Format::Jpeg: raw = IMG_LoadJPG_RW(rw.get()); break;
    case Format::Bmp: raw = IMG_LoadBMP_RW(rw.get()); break;
    case Format::Tiff: raw = IMG_LoadTIF_RW(rw.get()); break;
    case Format::Tga: raw = IMG_LoadTGA_RW(rw.get()); break;
    default: break;
  }
  SurfacePtr loaded(raw);
  if (!loaded) return base::Fail("cannot decode picture: " + SdlErrorOr("unknown or damaged format"));
  if (auto ok = CheckSize(loaded->w, loaded->h, maxPixels); !ok) return base::Fail(ok.error());

  // RGBA32 means the bytes R, G, B, A in memory order on any endianness, which is the layout Image
  // promises.
  SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
  if (!rgba) return base::Fail("cannot convert picture to RGBA: " + SdlErrorOr("conversion failed"));
  // Dropped before the output buffer is allocated, so no more than two uncompressed copies exist
  // at once.
  loaded.reset();

  Image image;
  image.width = rgba->w;
  image.height = rgba->h;
  const size_t rowBytes = static_cast<size_t>(image.width) * 4;
  image.rgba.resize(rowBytes * static_cast<size_t>(image.height));
  if (SDL_MUSTLOCK(rgba.get()) && SDL_LockSurface(rgba.get()) != 0) {
    return base::Fail("cannot lock picture surface: " + SdlErrorOr("lock failed"));
  }
  const auto* src = static_cast<const uint8_t*>(rgba->pixels);
  for (int y = 0; y < image.height; ++y) {
    // SDL may pad its rows, so `pitch` can exceed `rowBytes` and one big copy could shift the
    // picture. A 3-pixel row copies 12 bytes, whatever the pitch.
    std::memcpy(image.rgba.data() + rowBytes * y, src + static_cast<size_t>(rgba->pitch) * y, rowBytes);
  }
  if (SDL_MUSTLOCK(rgba.get())) SDL_UnlockSurface(rgba.get());
  return image;
}

base::Result<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path, size_t capBytes) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return base::Fail(fmt::format("file not found: {}", path.string()));
  if (!std::filesystem::is_regular_file(status)) return base::Fail(fmt::format("not a regular file: {}", path.string()));
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Fail(fmt::format("cannot open file: {}", path.string()));
  // The size is taken from the open file, so a file swapped after the status test is still capped.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return base::Fail(fmt::format("cannot read file size: {}", path.string()));
  if (static_cast<uint64_t>(size) > capBytes) {
    return base::Fail(fmt::format("file too large: {} is {} bytes, the cap is {}", path.string(), size, capBytes));
  }
  in.seekg(0, std::ios::beg);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // An empty file skips the read and gives an empty vector, not an error. A file that shrank after
  // it was measured makes the read fall short and fail.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    return base::Fail(fmt::format("cannot read file: {}", path.string()));
  }
  return bytes;
}

}  // namespace strata::media
