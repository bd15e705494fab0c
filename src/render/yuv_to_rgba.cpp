// YUV pictures into RGBA on the CPU, for the null backend and for software GL, where a video
// frame's colour is cheaper here than in a shader. Fixed point with 14 fraction bits, so every
// channel is within one level of the exact formulas; rows go eight pixels at a time with SSE2.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/renderer.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace strata::render {
namespace {

constexpr int kFraction = 14;
constexpr int32_t kHalf = 1 << (kFraction - 1);

// What Y, Cb and Cr add to each channel, in 8-bit levels scaled by 2^kFraction. The luma
// factor stays below 2^15, as the SSE2 multiply takes 16-bit factors.
struct Factors {
  int32_t y, yOffset, rv, gu, gv, bu;
};

Factors FactorsFor(const YuvImage& image) {
  const double kr = image.bt709 ? 0.2126 : 0.299, kb = image.bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
  const double ys = image.fullRange ? 1.0 : 255.0 / 219, cs = image.fullRange ? 1.0 : 255.0 / 224;
  const double one = 1 << kFraction;
  auto fixed = [&](double v) { return static_cast<int32_t>(std::lround(v * one)); };
  return {fixed(ys), image.fullRange ? 0 : 16, fixed(2 * (1 - kr) * cs), fixed(2 * kb * (1 - kb) / kg * cs),
          fixed(2 * kr * (1 - kr) / kg * cs), fixed(2 * (1 - kb) * cs)};
}

// The chroma part of each channel for every pixel of a row (a sample repeated over the
// pixels it covers), rounding included.
void ChromaTerms(const YuvImage& image, int chromaRow, int shiftX, const Factors& f, int32_t* r, int32_t* g,
                 int32_t* b) {
  const bool interleaved = image.planeCount == 2;
  const uint8_t* u = image.planes[1].data + static_cast<size_t>(chromaRow) * image.planes[1].stride;
  const uint8_t* v = interleaved ? u + 1 : image.planes[2].data + static_cast<size_t>(chromaRow) * image.planes[2].stride;
  const int sampleStep = interleaved ? 2 : 1, step = 1 << shiftX;
  for (int x = 0, c = 0; x < image.width; c += sampleStep) {
    const int32_t cu = u[c] - 128, cv = v[c] - 128;
    const int32_t rr = f.rv * cv + kHalf, gg = kHalf - f.gu * cu - f.gv * cv, bb = f.bu * cu + kHalf;
    for (int k = 0; k < step && x < image.width; ++k, ++x) {
      r[x] = rr;
      g[x] = gg;
      b[x] = bb;
    }
  }
}

uint8_t Level(int32_t v) {
  v >>= kFraction;
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

void LumaRow(const uint8_t* luma, const int32_t* r, const int32_t* g, const int32_t* b, uint8_t* out, int width,
             const Factors& f) {
  int x = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128(), alpha = _mm_set1_epi8(static_cast<char>(0xff));
  const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(f.yOffset));
  const __m128i scale = _mm_set1_epi32(f.y);  // (factor, 0) pairs for the multiply-add
  for (; x + 8 <= width; x += 8) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x));
    const __m128i y16 = _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), offset);
    const __m128i ylo = _mm_madd_epi16(_mm_unpacklo_epi16(y16, zero), scale);
    const __m128i yhi = _mm_madd_epi16(_mm_unpackhi_epi16(y16, zero), scale);
    auto channel = [&](const int32_t* c) {
      const __m128i lo = _mm_add_epi32(ylo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x)));
      const __m128i hi = _mm_add_epi32(yhi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x + 4)));
      // Saturating packs clamp to 0..255 on the way down.
      return _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(lo, kFraction), _mm_srai_epi32(hi, kFraction)), zero);
    };
    const __m128i rg = _mm_unpacklo_epi8(channel(r), channel(g));
    const __m128i ba = _mm_unpacklo_epi8(channel(b), alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16), _mm_unpackhi_epi16(rg, ba));
  }
#endif
  for (; x < width; ++x) {
    const int32_t yy = f.y * (luma[x] - f.yOffset);
    out[4 * x] = Level(yy + r[x]);
    out[4 * x + 1] = Level(yy + g[x]);
    out[4 * x + 2] = Level(yy + b[x]);
    out[4 * x + 3] = 255;
  }
}

}  // namespace

base::Status YuvToRgba(const YuvImage& image, Image& out) {
  auto shift = ChromaShiftOf(image);
  if (!shift) return base::Fail("YUV planes do not fit the picture");
  const Factors f = FactorsFor(image);
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  std::vector<int32_t> terms(static_cast<size_t>(image.width) * 3);
  int32_t* r = terms.data();
  int32_t* g = r + image.width;
  int32_t* b = g + image.width;
  int chromaRow = -1;
  for (int y = 0; y < image.height; ++y) {
    if ((y >> shift->y) != chromaRow) {
      chromaRow = y >> shift->y;
      ChromaTerms(image, chromaRow, shift->x, f, r, g, b);
    }
    LumaRow(image.planes[0].data + static_cast<size_t>(y) * image.planes[0].stride, r, g, b, out.Pixel(0, y),
            image.width, f);
  }
  return base::Ok{};
}

}  // namespace strata::render
