/*
 * Turns UTF-8 text into a straight-alpha RGBA image by having SDL_ttf render each line in white
 * and keeping just its alpha as a coverage mask. Rasterize first renders and measures the lines,
 * then allocates the block and blends the masks into it in the style's colours, the outline mask
 * beneath the fill. Fonts are opened on demand and cached per size and outline until the
 * rasterizer is destroyed. Create has to bring SDL_ttf up before any font opens.
 */
#include "render/text_rasterizer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/log.h"

namespace strata::render {
namespace {

namespace fs = std::filesystem;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Coverage (0..255) of a rendered line, row-major.
struct Coverage {
  int width = 0, height = 0;
  std::vector<uint8_t> alpha;
};

base::Result<Coverage> RenderCoverage(TTF_Font* font, const std::string& line) {
  Coverage cov;
  // SDL_ttf reports zero-width text as an error, so a blank line returns an empty mask here
  // instead of failing the whole text.
  if (line.empty()) return cov;
  SurfacePtr rendered(TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255}));
  if (!rendered) return base::Fail(std::string("Text rendering failed: ") + TTF_GetError());
  SurfacePtr rgba(SDL_ConvertSurfaceFormat(rendered.get(), SDL_PIXELFORMAT_RGBA32, 0));
  if (!rgba) return base::Fail(std::string("Text surface conversion failed: ") + SDL_GetError());
  cov.width = rgba->w;
  cov.height = rgba->h;
  cov.alpha.resize(static_cast<size_t>(cov.width) * cov.height);
  SDL_LockSurface(rgba.get());
  for (int y = 0; y < cov.height; ++y) {
    // Rows are stepped by pitch, as SDL may pad them beyond width * 4 bytes. RGBA32 fixes the byte
    // order on either endianness, so alpha is byte 3.
    const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
    for (int x = 0; x < cov.width; ++x) cov.alpha[static_cast<size_t>(y) * cov.width + x] = row[x * 4 + 3];
  }
  SDL_UnlockSurface(rgba.get());
  return cov;
}

// Straight-alpha "over" of colour c with alpha a onto a pixel.
void BlendOver(uint8_t* px, const Color& c, float a) {
  if (a <= 0) return;
  float da = px[3] / 255.0f;
  float outA = a + da * (1 - a);
  auto channel = [&](int i, float src) {
    float dst = px[i] / 255.0f;
    // Dividing by outA keeps the stored colour unpremultiplied. White at a = 0.5 over opaque black
    // gives outA = 1 and v = 0.5, stored as 128; over a fully transparent pixel v is simply src,
    // so edge pixels keep the pure colour.
    float v = outA > 0 ? (src * a + dst * da * (1 - a)) / outA : 0;
    px[i] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  channel(0, c.r);
  channel(1, c.g);
  channel(2, c.b);
  px[3] = static_cast<uint8_t>(std::lround(std::clamp(outA, 0.0f, 1.0f) * 255));
}

// Keeps blank lines, including the one after a final newline: "a\r\nb\n" gives "a", "b" and "".
// Empty text gives one empty line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Cuts at most kMaxTextBytes without splitting a UTF-8 sequence.
std::string_view CapText(std::string_view text) {
  if (text.size() <= kMaxTextBytes) return text;
  // text[n] is the first byte to be dropped and exists because the text is longer than the cap. If
  // it is a continuation byte, n steps back to the lead byte: a three-byte character starting at
  // 65535 is dropped whole, leaving 65535 bytes.
  size_t n = kMaxTextBytes;
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

}  // namespace

base::Result<std::string> ResolveFontPath(std::string_view preferred) {
  std::error_code ec;
  if (!preferred.empty() && fs::is_regular_file(fs::path(preferred), ec)) return std::string(preferred);
  const fs::path root = "/usr/share/fonts";
  std::string anyTtf;
  // With the error_code overloads a missing or unreadable directory ends the walk instead of
  // throwing, and a fallback found by then is still used.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const fs::path& p = it->path();
    if (p.filename() == "DejaVuSans.ttf") return p.string();
    if (anyTtf.empty() && p.extension() == ".ttf") anyTtf = p.string();
  }
  if (!anyTtf.empty()) return anyTtf;
  return base::Fail(fmt::format("No font found: {} is missing and /usr/share/fonts holds no .ttf file",
                                preferred.empty() ? std::string_view(kDefaultFontPath) : preferred));
}

base::Result<std::unique_ptr<TextRasterizer>> TextRasterizer::Create(std::string fontPath) {
  auto path = ResolveFontPath(fontPath.empty() ? std::string_view(kDefaultFontPath) : std::string_view(fontPath));
  if (!path) return base::Fail(path.error());
  if (TTF_Init() != 0) return base::Fail(std::string("SDL_ttf: ") + TTF_GetError());
  // Built only after TTF_Init succeeded, because the destructor calls TTF_Quit; this also balances
  // the count when the font check below fails.
  std::unique_ptr<TextRasterizer> r(new TextRasterizer(*path));
  // Open once now, so a damaged font file is reported here and not at the first label.
  if (!r->Font(32, 0)) return base::Fail(fmt::format("Cannot open font {}: {}", *path, TTF_GetError()));
  return r;
}

TextRasterizer::~TextRasterizer() {
  // Fonts must be closed while SDL_ttf is still initialised, so this comes before TTF_Quit.
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
  fonts_.clear();
  TTF_Quit();
}

// The cache keeps ownership, so callers must not close the result. A failed open returns null and
// is not cached, so the next call tries again.
TTF_Font* TextRasterizer::Font(int size, int outline) {
  auto key = std::make_pair(size, outline);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(fontPath_.c_str(), size);
  if (!font) return nullptr;
  TTF_SetFontOutline(font, outline);
  TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  fonts_.emplace(key, font);
  return font;
}

base::Result<Image> TextRasterizer::Rasterize(std::string_view utf8, const TextStyle& style) {
  if (style.fontSize < 1 || style.fontSize > kMaxFontSize) {
    return base::Fail(fmt::format("Font size {} is out of range", style.fontSize));
  }
  Image image;
  utf8 = CapText(utf8);
  if (utf8.empty()) return image;
  // Rounded to whole pixels, then clamped: 0.4 gives no outline pass, 1.5 gives 2, and a negative
  // width counts as 0.
  const int outline = std::clamp(static_cast<int>(std::lround(style.outlineWidth)), 0, kMaxOutlineWidth);
  TTF_Font* fill = Font(style.fontSize, 0);
  TTF_Font* stroke = outline > 0 ? Font(style.fontSize, outline) : nullptr;
  if (!fill || (outline > 0 && !stroke)) return base::Fail(std::string("Cannot open font: ") + TTF_GetError());

  struct Line {
    Coverage fill, stroke;
    int width = 0;
  };
  std::vector<std::string> texts = SplitLines(utf8);
  std::vector<Line> lines(texts.size());
  const int skip = TTF_FontLineSkip(fill);
  int blockWidth = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    auto f = RenderCoverage(fill, texts[i]);
    if (!f) return base::Fail(f.error());
    lines[i].fill = std::move(*f);
    if (stroke) {
      auto s = RenderCoverage(stroke, texts[i]);
      if (!s) return base::Fail(s.error());
      lines[i].stroke = std::move(*s);
    }
    lines[i].width = std::max(lines[i].fill.width + 2 * outline, lines[i].stroke.width);
    // Without this a blank line would be 2 * outline wide, and outlined text made only of newlines
    // would yield a transparent picture instead of an empty image. The line still takes up its
    // height.
    if (lines[i].fill.width == 0) lines[i].width = 0;
    blockWidth = std::max(blockWidth, lines[i].width);
  }
  const int blockHeight = skip * static_cast<int>(lines.size()) + 2 * outline;
  if (blockWidth == 0) return image;
  // Checked before the pixel buffer is allocated, so the side limit bounds its size.
  if (blockWidth > kMaxTextImageSide || blockHeight > kMaxTextImageSide) {
    return base::Fail(fmt::format("Text image {}x{} is too large", blockWidth, blockHeight));
  }
  image.width = blockWidth;
  image.height = blockHeight;
  image.rgba.assign(static_cast<size_t>(blockWidth) * blockHeight * 4, 0);

  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.width == 0) continue;
    const float alignFactor = style.align == TextAlign::Left ? 0.0f : style.align == TextAlign::Center ? 0.5f : 1.0f;
    const int x0 = static_cast<int>(std::lround((blockWidth - line.width) * alignFactor));
    const int y0 = static_cast<int>(i) * skip;
    // SDL_ttf's outlined glyphs are the plain ones grown by `outline` on every side.
    auto paint = [&](const Coverage& cov, int dx, int dy, const Color& color) {
      for (int y = 0; y < cov.height; ++y) {
        int ty = y0 + dy + y;
        // A mask can be taller than the line skip, so rows of the last line may fall below the
        // block; they are clipped rather than written past the buffer.
        if (ty < 0 || ty >= image.height) continue;
        for (int x = 0; x < cov.width; ++x) {
          int tx = x0 + dx + x;
          if (tx < 0 || tx >= image.width) continue;
          uint8_t a = cov.alpha[static_cast<size_t>(y) * cov.width + x];
          if (a) BlendOver(image.Pixel(tx, ty), color, color.a * (a / 255.0f));
        }
      }
    };
    if (stroke) paint(line.stroke, 0, 0, style.outline);
    paint(line.fill, outline, outline, style.fill);
  }
  return image;
}

}  // namespace strata::render
