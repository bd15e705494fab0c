// The drawing interface the engine and the subsystems see: textures, render textures,
// materials on named shaders, and per-frame screen-space quads and 3D lines.
// Backends: GlRenderer (OpenGL 3.3 core) and NullRenderer (records draw items for tests).
//
// Thread: main thread only, every call. Ownership: the caller owns what it creates and
// releases it; ids of released objects become unknown and are ignored (and counted).
// Units: pixels for frame and texture sizes and quad corners (origin top-left, y down);
// world units for lines; seconds for time.
//
// Alpha: colours and texture pixels are straight (not premultiplied) RGBA. Colour blends as
// src*a + dst*(1-a); destination alpha accumulates as a + dstA*(1-a), so a frame read back
// for recording or a transparent window carries the right coverage.
//
// Order: items draw in submission order, later ones on top; the caller submits the bottom
// depth plane first.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "render/render_types.h"
#include "render/resource_table.h"
#include "render/shader_catalog.h"

namespace strata::render {

class Renderer {
 public:
  virtual ~Renderer() = default;
  Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // --- Textures. Nearest sampling, clamped edges, no mip levels. ---
  // A texture of the given size (0 x 0 allowed: it draws nothing until an upload sizes it).
  // None, logged, for a negative or oversized request.
  TextureId CreateTexture(int width, int height) { return Create(width, height, false); }
  // A texture that can also be read back cheaply and take per-frame uploads (video frames).
  TextureId CreateRenderTexture(int width, int height) { return Create(width, height, true); }
  // Replaces the pixels (width*height*4 bytes, straight RGBA, top row first); the texture
  // takes the new size when it differs. Works on render textures too.
  virtual base::Status Upload(TextureId texture, const uint8_t* rgba, int width, int height) = 0;
  // Replaces the pixels with a YUV picture turned into full-range RGBA (opaque); the texture
  // takes the picture's size. The GL backend uploads the planes and converts on the GPU; the
  // base converts on the CPU (YuvToRgba) and uploads the result.
  virtual base::Status UploadYuv(TextureId texture, const YuvImage& image);
  // A new plain texture holding `source` scaled to width x height (0: the source's size).
  // None when the source is unknown or empty.
  virtual TextureId CopyTexture(TextureId source, int width = 0, int height = 0) = 0;
  // Releases once; a second release or an unknown id is ignored and counted.
  void ReleaseTexture(TextureId texture);

  TextureSize GetTextureSize(TextureId texture) const;
  // Changes whenever the texture's pixels are replaced; 0 for an unknown texture.
  uint64_t TextureVersion(TextureId texture) const;
  // The widest and tallest texture this backend makes.
  virtual int MaxTextureSide() const { return kMaxTextureSide; }
  bool IsRenderTexture(TextureId texture) const;
  int LiveTextureCount() const { return resources_.LiveTextureCount(); }
  int IgnoredReleaseCount() const { return resources_.IgnoredReleaseCount(); }

  // The frame drawn so far (kFrameBuffer; call before presenting it) or a texture, as
  // straight RGBA, top row first.
  virtual base::Result<Image> ReadPixels(TextureId source = kFrameBuffer) = 0;

  // --- Asynchronous read-back of the frame (screen recording). ---
  // Starts copying the frame drawn so far (call before presenting it) and returns without
  // waiting for the copy. False when kMaxFrameReadbacks are already in flight or there is no
  // frame. Results come out in the order they were begun.
  virtual bool BeginFrameReadback();
  // The oldest begun read-back as straight RGBA, top row first, into `out` (its storage is
  // reused). Without `wait` it never blocks: false while the oldest one is still being copied.
  // With `wait` it blocks until it is done. False when none is in flight.
  virtual bool TakeFrameReadback(Image& out, bool wait = false);
  virtual int FrameReadbacksInFlight() const { return static_cast<int>(readbacks_.size()); }
  static constexpr int kMaxFrameReadbacks = 3;

  // --- Materials on named shaders (see shader_catalog.h). ---
  // An error for an unknown shader name.
  base::Result<MaterialId> CreateMaterial(std::string_view shaderName);
  void ReleaseMaterial(MaterialId material);
  // False for an unknown material. Any property name is stored; the shader reads the ones it
  // declares.
  bool SetFloat(MaterialId material, std::string_view name, float value);
  bool SetColor(MaterialId material, std::string_view name, Color value);
  std::optional<float> GetFloat(MaterialId material, std::string_view name) const;
  // Every value the material holds; none for an unknown material.
  std::optional<MaterialProperties> GetMaterialProperties(MaterialId material) const;
  std::optional<Color> GetColor(MaterialId material, std::string_view name) const;
  std::optional<ShaderKind> MaterialShader(MaterialId material) const;
  int LiveMaterialCount() const { return resources_.LiveMaterialCount(); }

  // Seconds since the program started; animated shaders read it. Set once per frame.
  void SetTime(double seconds) { time_ = seconds; }
  double Time() const { return time_; }
  // The camera lines are projected through, until changed.
  void SetCamera(const Camera& camera) { camera_ = camera; }
  const Camera& GetCamera() const { return camera_; }

  // --- Frame. ---
  // Starts a frame of width x height pixels cleared to `background` (alpha included).
  virtual void BeginFrame(int width, int height, Color background) = 0;
  // Zero-area quads and quads on an empty or unknown texture draw nothing.
  virtual void DrawQuad(const QuadItem& quad) = 0;
  // Fewer than two points, or a line wholly behind the camera, draws nothing.
  virtual void DrawLine(const LineItem& line) = 0;
  virtual void EndFrame() = 0;

 protected:
  // Makes a texture (or a render texture) in the backend and enters it in the table.
  virtual TextureId Create(int width, int height, bool renderTexture) = 0;
  // Frees the backend's objects of a texture taken out of the table.
  virtual void FreeTexture(TextureRecord& record) = 0;

  ResourceTable resources_;
  std::deque<Image> readbacks_;  // the synchronous fallback's finished copies
  double time_ = 0;
  Camera camera_;
};

// The colour of a YUV picture, each chroma sample standing for the pixels it covers; an
// error for planes too small for the picture's size or a subsampling that is not whole.
base::Status YuvToRgba(const YuvImage& image, Image& out);

// The subsampling of a YUV picture's chroma as shifts (0: full, 1: half); none when the
// planes do not fit the picture.
struct ChromaShift {
  int x = 0, y = 0;
};
std::optional<ChromaShift> ChromaShiftOf(const YuvImage& image);

// Twice the signed area of a quad's outline; near zero means there is nothing to draw.
float QuadArea2(const QuadItem& quad);

}  // namespace strata::render
