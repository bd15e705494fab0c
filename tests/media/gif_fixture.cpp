/*
 * Encodes a GifFixture into GIF bytes with giflib, whose write callback appends each chunk to the
 * vector that EncodeGif returns. The screen descriptor goes out first, then for each frame the
 * optional control block, the image descriptor and the pixel rows, because the format ties a
 * control block to the image that follows it. Palettes become temporary colour maps; giflib takes
 * its own copy, so they are freed after the call that used them.
 */
#include "media/gif_fixture.h"

#include <gif_lib.h>

#include <stdexcept>
#include <string>

namespace strata::media::fixture {
namespace {

int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  // giflib compares this count with what it asked for and treats a smaller one as a write error.
  return length;
}

ColorMapObject* MakeMap(const std::vector<Rgb>& palette) {
  if (palette.empty()) return nullptr;
  // A GIF colour table holds a power of two entries, so the size doubles from 2: three colours
  // give 4 entries, one of them filler.
  int size = 2;
  while (size < static_cast<int>(palette.size())) size *= 2;
  std::vector<GifColorType> colors(size, GifColorType{0, 0, 0});
  for (size_t i = 0; i < palette.size(); ++i) colors[i] = GifColorType{palette[i].r, palette[i].g, palette[i].b};
  return GifMakeMapObject(size, colors.data());
}

void Check(bool ok, GifFileType* gif, const char* step) {
  if (!ok) throw std::runtime_error(std::string("GIF fixture: ") + step + ": " + GifErrorString(gif->Error));
}

}  // namespace

std::vector<uint8_t> EncodeGif(const GifFixture& fixture) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  if (!gif) throw std::runtime_error("GIF fixture: EGifOpen failed");
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MakeMap(fixture.globalPalette);
  Check(EGifPutScreenDesc(gif, fixture.width, fixture.height, 8, 0, global) == GIF_OK, gif, "screen");
  GifFreeMapObject(global);
  for (const GifFixtureFrame& f : fixture.frames) {
    if (f.hasControl) {
      GraphicsControlBlock gcb{f.disposal, false, f.delayCs, f.transparentIndex};
      GifByteType ext[4];
      size_t length = EGifGCBToExtension(&gcb, ext);
      Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), ext) == GIF_OK, gif, "control");
    }
    ColorMapObject* local = MakeMap(f.localPalette);
    if (!local && gif->Image.ColorMap) {
      // giflib 5.2 drops the previous frame's local palette without freeing it when the
      // next frame has none; free it here so the sanitizer runs stay clean.
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    Check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local) == GIF_OK, gif, "image");
    GifFreeMapObject(local);
    std::vector<GifPixelType> row(f.width);
    auto putRow = [&](int y) {
      // at() throws when indices holds fewer than width * height values.
      for (int x = 0; x < f.width; ++x) row[x] = f.indices.at(static_cast<size_t>(y) * f.width + x);
      Check(EGifPutLine(gif, row.data(), f.width) == GIF_OK, gif, "line");
    };
    if (f.interlaced) {
      // With ten rows the passes write 0 8, then 4, then 2 6, then 1 3 5 7 9.
      const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < f.height; y += step[pass]) putRow(y);
    } else {
      for (int y = 0; y < f.height; ++y) putRow(y);
    }
  }
  if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error("GIF fixture: close failed");
  // Closing writes the trailer, so it can be taken off only now.
  if (!fixture.trailer && !out.empty() && out.back() == 0x3B) out.pop_back();
  return out;
}

}  // namespace strata::media::fixture
