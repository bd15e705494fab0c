// GIF decoding with giflib's record-by-record reader, composed onto our own canvas.
// Only the canvas, one saved rectangle (for "restore to previous") and one line of
// indices live here; giflib keeps a small descriptor per frame but no pixels.
#include "media/gif_stream.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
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

// The composed picture's size: the canvas scaled down, aspect kept, to the output limits.
std::pair<int, int> FitOutput(int width, int height, const GifLimits& limits) {
  double scale = 1;
  if (limits.maxOutputSide > 0)
    scale = std::min({scale, static_cast<double>(limits.maxOutputSide) / width,
                      static_cast<double>(limits.maxOutputSide) / height});
  if (limits.maxOutputPixels > 0)
    scale = std::min(scale, std::sqrt(static_cast<double>(limits.maxOutputPixels) / (static_cast<double>(width) * height)));
  if (scale >= 1) return {width, height};
  return {std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale))};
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
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  size_t readPos = 0;
  GifFileType* gif = nullptr;
  GifLimits limits;
  int canvasWidth = 0;  // as the file states it
  int canvasHeight = 0;
  int width = 0;  // of the composed picture
  int height = 0;
  size_t canvasBytes = 0;
  std::vector<uint8_t> canvas;
  // Scaled output only: the canvas column each picture column shows, and the picture row
  // that shows each canvas row (-1: none).
  bool scaled = false;
  std::vector<int> sourceColumn;
  std::vector<int> pictureRow;

  GraphicsControlBlock pendingControl = NoControlBlock();  // applies to the next image only
  int lastDisposal = DISPOSAL_UNSPECIFIED;                  // of the frame handed out last
  Rect lastRect;                                            // its rectangle on the picture
  std::vector<uint8_t> savedRect;                           // picture under lastRect before it was drawn
  std::vector<GifPixelType> line;

  const std::atomic<bool>* cancel = nullptr;
  int framesOut = 0;
  int64_t bytesOut = 0;
  bool ended = false;
  std::string error;  // sticky once set

  using FrameResult = base::Result<std::optional<int>>;

  ~State() {
    if (gif) {
      int ignored = 0;
      DGifCloseFile(gif, &ignored);
    }
  }

  static int Read(GifFileType* file, GifByteType* out, int length) {
    auto* self = static_cast<State*>(file->UserData);
    size_t left = self->bytes->size() - self->readPos;
    size_t n = std::min(left, static_cast<size_t>(std::max(length, 0)));
    if (n > 0) std::memcpy(out, self->bytes->data() + self->readPos, n);
    self->readPos += n;
    return static_cast<int>(n);
  }

  void SetUpOutput() {
    auto [w, h] = FitOutput(canvasWidth, canvasHeight, limits);
    width = w;
    height = h;
    canvasBytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    canvas.assign(canvasBytes, 0);
    scaled = w != canvasWidth || h != canvasHeight;
    if (!scaled) return;
    // Each picture pixel shows the canvas pixel under its centre.
    sourceColumn.resize(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
      sourceColumn[x] = static_cast<int>((int64_t{2} * x + 1) * canvasWidth / (int64_t{2} * w));
    pictureRow.assign(static_cast<size_t>(canvasHeight), -1);
    for (int y = 0; y < h; ++y)
      pictureRow[static_cast<size_t>((int64_t{2} * y + 1) * canvasHeight / (int64_t{2} * h))] = y;
  }

  // The picture rectangle of a clipped canvas rectangle: the picture pixels whose canvas
  // pixel lies inside it.
  Rect ToPicture(const Rect& r) const {
    if (!scaled || r.Empty()) return r;
    auto firstAtOrPast = [](int64_t source, int64_t sourceSize, int64_t size) {
      // Smallest p with (2p + 1) * sourceSize / (2 size) >= source.
      int64_t p = (source * 2 * size - sourceSize) / (2 * sourceSize);
      p = std::max<int64_t>(p - 1, 0);
      while (p < size && (2 * p + 1) * sourceSize / (2 * size) < source) ++p;
      return static_cast<int>(p);
    };
    Rect out{firstAtOrPast(r.left, canvasWidth, width), firstAtOrPast(r.top, canvasHeight, height),
             firstAtOrPast(r.right, canvasWidth, width), firstAtOrPast(r.bottom, canvasHeight, height)};
    return out.Empty() ? Rect{} : out;
  }

  FrameResult Fail(std::string message) {
    error = std::move(message);
    return base::Fail(error);
  }
  FrameResult FailGiflib(const char* step) {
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

  // Reads past the code blocks of an image whose pixels are not wanted.
  bool SkipImageData() {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block) {
      if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
  }

  // Reads one image. `skip`: only its records; else it is composed onto the canvas.
  FrameResult ReadImage(bool skip, int64_t* rectPixels) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return FailGiflib("image descriptor");
    const GifImageDesc& desc = gif->Image;
    const int frameIndex = framesOut;
    const int64_t area = int64_t{desc.Width} * desc.Height;
    if (area > limits.maxCanvasPixels) {
      return Fail(fmt::format("GIF frame {} too large: {}x{} exceeds the cap of {} pixels", frameIndex, desc.Width,
                              desc.Height, limits.maxCanvasPixels));
    }
    // A rectangle reaching past the canvas is decoded whole though only part of it shows,
    // so the budget is charged for the larger of the two; that bounds decoding time too.
    const int64_t charge = 4 * std::max(static_cast<int64_t>(canvasBytes / 4), area);
    if (bytesOut + charge > limits.maxTotalBytes) {
      return Fail(fmt::format("GIF has too many frames: frame {} would pass the cap of {} bytes of frames",
                              frameIndex, limits.maxTotalBytes));
    }
    const GraphicsControlBlock control = pendingControl;
    pendingControl = NoControlBlock();
    const int delayMs = control.DelayTime > 0 ? control.DelayTime * 10 : 0;
    if (skip) {
      if (!SkipImageData()) return FailGiflib("image data");
      ++framesOut;
      bytesOut += charge;
      if (rectPixels) *rectPixels = area;
      return std::optional<int>(delayMs);
    }
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return Fail(fmt::format("GIF frame {} has no colour table", frameIndex));

    // Indices past the palette, and the transparent one, leave the canvas as it is.
    std::array<uint32_t, 256> colors{};
    std::array<uint8_t, 256> drawn{};
    const int colorCount = std::clamp(map->ColorCount, 0, 256);
    for (int i = 0; i < colorCount; ++i) {
      const uint8_t rgba[4] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue, 255};
      std::memcpy(&colors[i], rgba, 4);
      drawn[i] = 1;
    }
    if (control.TransparentColor >= 0 && control.TransparentColor < 256) drawn[control.TransparentColor] = 0;
    const bool everyIndexDrawn = std::all_of(drawn.begin(), drawn.end(), [](uint8_t d) { return d != 0; });

    DisposeLast();
    Rect source{std::min(desc.Left, canvasWidth), std::min(desc.Top, canvasHeight),
                std::min(desc.Left + desc.Width, canvasWidth), std::min(desc.Top + desc.Height, canvasHeight)};
    if (source.Empty()) source = Rect{};
    const Rect rect = ToPicture(source);
    if (control.DisposalMode == DISPOSE_PREVIOUS) CopyRect(rect, savedRect);

    if (desc.Width <= 0 || desc.Height <= 0) {
      // No pixels to read, but the (empty) raster blocks must still be skipped.
      if (!SkipImageData()) return FailGiflib("image data");
    } else {
      line.resize(static_cast<size_t>(desc.Width));
      static constexpr int kInterlacedStart[] = {0, 4, 2, 1};
      static constexpr int kInterlacedStep[] = {8, 8, 4, 2};
      const int passes = desc.Interlace ? 4 : 1;
      const int drawCount = rect.right - rect.left;
      // Unscaled, picture column x shows line index drawLeft + x; scaled, sourceColumn says.
      const int drawLeft = scaled ? -desc.Left : rect.left - desc.Left;
      for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kInterlacedStart[pass] : 0;
        const int step = desc.Interlace ? kInterlacedStep[pass] : 1;
        for (int row = start; row < desc.Height; row += step) {
          if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return FailGiflib("image data");
          if (cancel && cancel->load(std::memory_order_relaxed)) return Fail("GIF decoding cancelled");
          const int y = desc.Top + row;
          if (y >= canvasHeight || drawCount <= 0) continue;
          const int py = scaled ? pictureRow[static_cast<size_t>(y)] : y;
          if (py < 0) continue;
          uint8_t* out = canvas.data() + (static_cast<size_t>(py) * width + rect.left) * 4;
          const GifPixelType* in = line.data() + drawLeft;
          if (scaled) {
            const int* columns = sourceColumn.data() + rect.left;
            for (int x = 0; x < drawCount; ++x) {
              const uint8_t index = in[columns[x]];
              if (drawn[index]) std::memcpy(out + x * 4, &colors[index], 4);
            }
          } else if (everyIndexDrawn) {
            for (int x = 0; x < drawCount; ++x) std::memcpy(out + x * 4, &colors[in[x]], 4);
          } else {
            for (int x = 0; x < drawCount; ++x) {
              const uint8_t index = in[x];
              if (drawn[index]) std::memcpy(out + x * 4, &colors[index], 4);
            }
          }
        }
      }
    }

    lastDisposal = control.DisposalMode;
    lastRect = rect;
    ++framesOut;
    bytesOut += charge;
    return std::optional<int>(delayMs);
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

  FrameResult Advance(bool skip, int64_t* rectPixels = nullptr) {
    if (!error.empty()) return base::Fail(error);
    if (ended) return std::optional<int>();
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
        // Some encoders leave out the closing trailer; a file that stops cleanly after a
        // whole frame has lost nothing, so it ends there.
        if (framesOut > 0 && readPos == bytes->size() && gif->Error == D_GIF_ERR_READ_FAILED) {
          ended = true;
          return std::optional<int>();
        }
        return FailGiflib("record type");
      }
      switch (type) {
        case IMAGE_DESC_RECORD_TYPE:
          return ReadImage(skip, rectPixels);
        case EXTENSION_RECORD_TYPE:
          if (auto ok = ReadExtension(); !ok) return FailGiflib(ok.error().c_str());
          break;
        case TERMINATE_RECORD_TYPE:
          ended = true;
          return std::optional<int>();
        default:
          return Fail("GIF data damaged: unexpected record");
      }
    }
  }

  FrameResult NextInto(Image& out) {
    auto delay = Advance(false);
    if (!delay || !delay->has_value()) return delay;
    out.width = width;
    out.height = height;
    out.rgba.resize(canvasBytes);
    std::memcpy(out.rgba.data(), canvas.data(), canvasBytes);
    return delay;
  }
};

GifStream::GifStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
GifStream::GifStream(GifStream&&) noexcept = default;
GifStream& GifStream::operator=(GifStream&&) noexcept = default;
GifStream::~GifStream() = default;

int GifStream::Width() const { return state_->width; }
int GifStream::Height() const { return state_->height; }
int GifStream::CanvasWidth() const { return state_->canvasWidth; }
int GifStream::CanvasHeight() const { return state_->canvasHeight; }

base::Result<std::optional<GifFrameImage>> GifStream::Next() {
  GifFrameImage frame;
  auto delay = state_->NextInto(frame.image);
  if (!delay) return base::Fail(delay.error());
  if (!delay->has_value()) return std::optional<GifFrameImage>();
  frame.delayMs = **delay;
  return std::optional<GifFrameImage>(std::move(frame));
}

base::Result<std::optional<int>> GifStream::NextInto(Image& out) { return state_->NextInto(out); }

void GifStream::SetCancel(const std::atomic<bool>* cancel) { state_->cancel = cancel; }

base::Result<std::optional<GifFrameInfo>> GifStream::Skip() {
  int64_t area = 0;
  auto delay = state_->Advance(true, &area);
  if (!delay) return base::Fail(delay.error());
  if (!delay->has_value()) return std::optional<GifFrameInfo>();
  return std::optional<GifFrameInfo>(GifFrameInfo{**delay, area});
}

base::Result<GifStream> GifStream::Open(std::vector<uint8_t> bytes, const GifLimits& limits) {
  return Open(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), limits);
}

base::Result<GifStream> GifStream::Open(std::shared_ptr<const std::vector<uint8_t>> shared, const GifLimits& limits) {
  if (!shared) return base::Fail("cannot open GIF: no data");
  const std::vector<uint8_t>& bytes = *shared;
  if (bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF", 3) == 0 && std::memcmp(bytes.data() + 3, "87a", 3) != 0 &&
      std::memcmp(bytes.data() + 3, "89a", 3) != 0) {
    return base::Fail(fmt::format("unsupported GIF version \"{}\"", Escaped(bytes.data() + 3, 3)));
  }
  auto state = std::make_unique<State>();
  state->bytes = std::move(shared);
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
  state->canvasWidth = static_cast<int>(width);
  state->canvasHeight = static_cast<int>(height);
  auto [outW, outH] = FitOutput(state->canvasWidth, state->canvasHeight, limits);
  if (int64_t{outW} * outH * 4 > limits.maxTotalBytes) {
    return base::Fail(fmt::format("GIF canvas too large: one {}x{} frame passes the cap of {} bytes of frames", outW,
                                  outH, limits.maxTotalBytes));
  }
  state->SetUpOutput();
  return GifStream(std::move(state));
}

}  // namespace strata::media
