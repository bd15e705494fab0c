// Renders UTF-8 text with a fill colour and an outline into an RGBA image, through SDL2_ttf.
// Serves LabelCache (and through it the text layers); needs no window or GL context.
// Main thread only; owns its fonts.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "render/render_types.h"

typedef struct _TTF_Font TTF_Font;

namespace strata::render {

enum class TextAlign { Left, Center, Right };

struct TextStyle {
  int fontSize = 32;          // points at 72 dpi, i.e. about pixels of em height; 1..kMaxFontSize
  Color fill{1, 1, 1, 1};
  Color outline{0, 0, 0, 1};
  float outlineWidth = 0;     // pixels around each glyph; 0 = no outline pass
  TextAlign align = TextAlign::Left;  // of the lines of multi-line text within the block
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

inline constexpr int kMaxFontSize = 512;
inline constexpr int kMaxOutlineWidth = 64;
// Caps what a long text file can make us allocate: longer text is cut, larger images refused.
inline constexpr size_t kMaxTextBytes = 64 * 1024;
inline constexpr int kMaxTextImageSide = 8192;

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The default font, else DejaVuSans.ttf, else any .ttf under /usr/share/fonts; an error that
// says what was searched when there is none.
base::Result<std::string> ResolveFontPath(std::string_view preferred = kDefaultFontPath);

class TextRasterizer {
 public:
  // An empty path resolves the default font.
  static base::Result<std::unique_ptr<TextRasterizer>> Create(std::string fontPath = "");
  ~TextRasterizer();
  TextRasterizer(const TextRasterizer&) = delete;
  TextRasterizer& operator=(const TextRasterizer&) = delete;

  // Lines split at '\n'; the image is as wide as the widest line plus the outline on both
  // sides and one line skip per line tall. Empty text gives an empty image. Straight alpha:
  // the outline is drawn under the fill and each pixel is fill over outline.
  base::Result<Image> Rasterize(std::string_view utf8, const TextStyle& style);

  const std::string& FontPath() const { return fontPath_; }

 private:
  explicit TextRasterizer(std::string fontPath) : fontPath_(std::move(fontPath)) {}
  // One font object per (size, outline): SDL_ttf drops its glyph cache when the outline
  // changes, so sharing one object would re-render every glyph on every pass.
  TTF_Font* Font(int size, int outline);

  std::string fontPath_;
  std::map<std::pair<int, int>, TTF_Font*> fonts_;
};

}  // namespace strata::render
