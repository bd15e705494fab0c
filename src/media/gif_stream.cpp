// GIF decoding with giflib's record-by-record reader, composed onto our own canvas.
// Only the canvas, one saved rectangle (for "restore to previous") and one line of
// indices live here; giflib keeps a small descriptor per frame but no pixels.
#include "media/gif_stream.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace strata::media {
namespace {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool Empty() const { return right <= left || bottom <= top; }
};

std::string GiflibError(int code) {
  const char* text = GifErrorString(code);
  return text ? std::string(text) : fmt::format("giflib error {}", code);
}

// Bytes taken from a file, fit for a log line: printable ASCII stays, the rest is \xNN.
std::string Escaped(const uint8_t* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("\\x{:02X}", c);
    }
  }
  return out;
}

GraphicsControlBlock NoControlBlock() {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.UserInputFlag = false;
  gcb.DelayTime = 0;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  return gcb;
}

}  // namespace

struct GifStream::State {
  std::vector<uint8_t> bytes;
  size_t readPos = 0;
  GifFileType* gif = nullptr;
  GifLimits limits;
  int width = 0;
  int height = 0;
  size_t canvasBytes = 0;
  std::vector<uint8_t> canvas;

  GraphicsControlBlock pendingControl = NoControlBlock();  // applies to the next image only
  int lastDisposal = DISPOSAL_UNSPECIFIED;                  // of the frame handed out last
  Rect lastRect;                                            // its rectangle, clipped
  std::vector<uint8_t> savedRect;                           // canvas under lastRect before it was drawn
  std::vector<GifPixelType> line;

  int framesOut = 0;
  int64_t bytesOut = 0;
  bool ended = false;
  std::string error;  // sticky once set

  ~State() {
    if (gif) {
      int ignored = 0;
      DGifCloseFile(gif, &ignored);
    }
  }

  static int Read(GifFileType* file, GifByteType* out, int length) {
    auto* self = static_cast<State*>(file->UserData);
    size_t left = self->bytes.size() - self->readPos;
    size_t n = std::min(left, static_cast<size_t>(std::max(length, 0)));
    if (n > 0) std::memcpy(out, self->bytes.data() + self->readPos, n);
    self->readPos += n;
    return static_cast<int>(n);
  }

  base::Result<std::optional<GifFrameImage>> Fail(std::string message) {
    error = std::move(message);
    return base::Fail(error);
  }
  base::Result<std::optional<GifFrameImage>> FailGiflib(const char* step) {
    return Fail(fmt::format("GIF data damaged or truncated ({}): {}", step, GiflibError(gif->Error)));
  }

  void CopyRect(const Rect& r, std::vector<uint8_t>& out) const {
    const size_t rowBytes = static_cast<size_t>(r.right - r.left) * 4;
    out.resize(rowBytes * static_cast<size_t>(r.bottom - r.top));
    for (int y = r.top; y < r.bottom; ++y) {
      std::memcpy(out.data() + rowBytes * (y - r.top), canvas.data() + (static_cast<size_t>(y) * width + r.left) * 4,
                  rowBytes);
    }
  }
  void PasteRect(const Rect& r, const std::vector<uint8_t>& in) {
    const size_t rowBytes = static_cast<size_t>(r.right - r.left) * 4;
    for (int y = r.top; y < r.bottom; ++y) {
      std::memcpy(canvas.data() + (static_cast<size_t>(y) * width + r.left) * 4, in.data() + rowBytes * (y - r.top),
                  rowBytes);
    }
  }
  void ClearRect(const Rect& r) {
    const size_t rowBytes = static_cast<size_t>(r.right - r.left) * 4;
    for (int y = r.top; y < r.bottom; ++y) {
      std::memset(canvas.data() + (static_cast<size_t>(y) * width + r.left) * 4, 0, rowBytes);
    }
  }

  // Undoes the last frame as its disposal asks, before the next frame is drawn.
  void DisposeLast() {
    if (lastRect.Empty()) return;
    if (lastDisposal == DISPOSE_BACKGROUND) {
      // Browsers clear to transparent rather than to the background colour; so do we.
      ClearRect(lastRect);
    } else if (lastDisposal == DISPOSE_PREVIOUS) {
      PasteRect(lastRect, savedRect);
    }
  }

  base::Result<std::optional<GifFrameImage>> ReadImage() {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return FailGiflib("image descriptor");
    const GifImageDesc& desc = gif->Image;
    const int frameIndex = framesOut;
    if (int64_t{desc.Width} * desc.Height > limits.maxCanvasPixels) {
      return Fail(fmt::format("GIF frame {} too large: {}x{} exceeds the cap of {} pixels", frameIndex, desc.Width,
                              desc.Height, limits.maxCanvasPixels));
    }
    // A rectangle reaching past the canvas is decoded whole though only part of it shows,
    // so the budget is charged for the larger of the two; that bounds decoding time too.
    const int64_t charge = 4 * std::max(static_cast<int64_t>(canvasBytes / 4), int64_t{desc.Width} * desc.Height);
    if (bytesOut + charge > limits.maxTotalBytes) {
      return Fail(fmt::format("GIF has too many frames: frame {} would pass the cap of {} bytes of frames",
                              frameIndex, limits.maxTotalBytes));
    }
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return Fail(fmt::format("GIF frame {} has no colour table", frameIndex));

    // Indices past the palette, and the transparent one, leave the canvas as it is.
    std::array<uint8_t, 256 * 4> colors{};
    std::array<uint8_t, 256> drawn{};
    const int colorCount = std::clamp(map->ColorCount, 0, 256);
    for (int i = 0; i < colorCount; ++i) {
      colors[i * 4 + 0] = map->Colors[i].Red;
      colors[i * 4 + 1] = map->Colors[i].Green;
      colors[i * 4 + 2] = map->Colors[i].Blue;
      colors[i * 4 + 3] = 255;
      drawn[i] = 1;
    }
    const GraphicsControlBlock control = pendingControl;
    pendingControl = NoControlBlock();
    if (control.TransparentColor >= 0 && control.TransparentColor < 256) drawn[control.TransparentColor] = 0;

    DisposeLast();
    Rect rect{std::min(desc.Left, width), std::min(desc.Top, height), std::min(desc.Left + desc.Width, width),
              std::min(desc.Top + desc.Height, height)};
    if (rect.Empty()) rect = Rect{};
    if (control.DisposalMode == DISPOSE_PREVIOUS) CopyRect(rect, savedRect);

    if (desc.Width <= 0 || desc.Height <= 0) {
      // No pixels to read, but the (empty) raster blocks must still be skipped.
      int codeSize = 0;
      GifByteType* block = nullptr;
      if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return FailGiflib("image data");
      while (block) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return FailGiflib("image data");
      }
    } else {
      line.resize(static_cast<size_t>(desc.Width));
      static constexpr int kInterlacedStart[] = {0, 4, 2, 1};
      static constexpr int kInterlacedStep[] = {8, 8, 4, 2};
      const int passes = desc.Interlace ? 4 : 1;
      const int drawLeft = rect.left - desc.Left;  // first index of a line that lands on the canvas
      const int drawCount = rect.right - rect.left;
      for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kInterlacedStart[pass] : 0;
        const int step = desc.Interlace ? kInterlacedStep[pass] : 1;
        for (int row = start; row < desc.Height; row += step) {
          if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return FailGiflib("image data");
          const int y = desc.Top + row;
          if (y >= height || drawCount <= 0) continue;
          uint8_t* out = canvas.data() + (static_cast<size_t>(y) * width + rect.left) * 4;
          const GifPixelType* in = line.data() + drawLeft;
          for (int x = 0; x < drawCount; ++x) {
            const uint8_t index = in[x];
            if (drawn[index]) std::memcpy(out + x * 4, &colors[index * 4], 4);
          }
        }
      }
    }

    lastDisposal = control.DisposalMode;
    lastRect = rect;
    ++framesOut;
    bytesOut += charge;
    GifFrameImage frame;
    frame.image.width = width;
    frame.image.height = height;
    frame.image.rgba = canvas;
    frame.delayMs = control.DelayTime > 0 ? control.DelayTime * 10 : 0;
    return std::optional<GifFrameImage>(std::move(frame));
  }

  base::Status ReadExtension() {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return base::Fail("extension");
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
      GraphicsControlBlock gcb = NoControlBlock();
      // A control block of the wrong length is ignored, as if the frame had none.
      if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) pendingControl = gcb;
    }
    while (block) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return base::Fail("extension");
    }
    return base::Ok{};
  }

  base::Result<std::optional<GifFrameImage>> Next() {
    if (!error.empty()) return base::Fail(error);
    if (ended) return std::optional<GifFrameImage>();
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
        // Some encoders leave out the closing trailer; a file that stops cleanly after a
        // whole frame has lost nothing, so it ends there.
        if (framesOut > 0 && readPos == bytes.size() && gif->Error == D_GIF_ERR_READ_FAILED) {
          ended = true;
          return std::optional<GifFrameImage>();
        }
        return FailGiflib("record type");
      }
      switch (type) {
        case IMAGE_DESC_RECORD_TYPE:
          return ReadImage();
        case EXTENSION_RECORD_TYPE:
          if (auto ok = ReadExtension(); !ok) return FailGiflib(ok.error().c_str());
          break;
        case TERMINATE_RECORD_TYPE:
          ended = true;
          return std::optional<GifFrameImage>();
        default:
          return Fail("GIF data damaged: unexpected record");
      }
    }
  }
};

GifStream::GifStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
GifStream::GifStream(GifStream&&) noexcept = default;
GifStream& GifStream::operator=(GifStream&&) noexcept = default;
GifStream::~GifStream() = default;

int GifStream::Width() const { return state_->width; }
int GifStream::Height() const { return state_->height; }

base::Result<std::optional<GifFrameImage>> GifStream::Next() { return state_->Next(); }

base::Result<GifStream> GifStream::Open(std::vector<uint8_t> bytes, const GifLimits& limits) {
  if (bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF", 3) == 0 && std::memcmp(bytes.data() + 3, "87a", 3) != 0 &&
      std::memcmp(bytes.data() + 3, "89a", 3) != 0) {
    return base::Fail(fmt::format("unsupported GIF version \"{}\"", Escaped(bytes.data() + 3, 3)));
  }
  auto state = std::make_unique<State>();
  state->bytes = std::move(bytes);
  state->limits = limits;
  int error = 0;
  state->gif = DGifOpen(state.get(), &State::Read, &error);
  if (!state->gif) return base::Fail("cannot open GIF: " + GiflibError(error));

  const int64_t width = state->gif->SWidth;
  const int64_t height = state->gif->SHeight;
  if (width <= 0 || height <= 0) return base::Fail(fmt::format("GIF canvas is empty ({}x{})", width, height));
  if (width * height > limits.maxCanvasPixels) {
    return base::Fail(fmt::format("GIF canvas too large: {}x{} exceeds the cap of {} pixels", width, height,
                                  limits.maxCanvasPixels));
  }
  if (width * height * 4 > limits.maxTotalBytes) {
    return base::Fail(fmt::format("GIF canvas too large: one {}x{} frame passes the cap of {} bytes of frames", width,
                                  height, limits.maxTotalBytes));
  }
  state->width = static_cast<int>(width);
  state->height = static_cast<int>(height);
  state->canvasBytes = static_cast<size_t>(width * height * 4);
  state->canvas.assign(state->canvasBytes, 0);
  return GifStream(std::move(state));
}

}  // namespace strata::media
