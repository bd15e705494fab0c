// The OpenGL 3.3 core Renderer backend (through libepoxy), used by the program and the
// rendered tests. Needs a current GL 3.3 core context (see GlContext) for its whole life:
// destroy it before the context.
//
// Quads and lines of a frame are kept until the frame ends (or something reads the frame, or
// changes or frees a texture): then they share one vertex buffer, an opaque quad at full
// opacity is drawn without blending, and whatever opaque quads above wholly hide is left out.
//
// Feature checklist: straight-alpha blending with accumulated destination alpha; nearest
// sampling, clamped edges, no mip levels; render textures with read-back; scaled copies
// (linear when the size changes); three named shaders; CPU-built line ribbons.
// Main thread only.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/gl_layer_stack.h"
#include "render/renderer.h"

namespace strata::render {

class GlFrameReadback;

// Where a YUV upload is turned into colour.
enum class VideoColour {
  Automatic,  // in a shader, except on a software rasterizer (see UploadYuv)
  Shader,
  Cpu,
};

struct GlRendererOptions {
  VideoColour videoColour = VideoColour::Automatic;
  // Quads stacked over the same part of the frame drawn in one pass (GlLayerStack).
  bool stackLayers = true;
};

class GlRenderer : public Renderer {
 public:
  // Fails when no GL context is current or a shader does not compile.
  static base::Result<std::unique_ptr<GlRenderer>> Create(const GlRendererOptions& options = {});
  ~GlRenderer() override;

  int MaxTextureSide() const override { return maxTextureSide_; }
  base::Status Upload(TextureId texture, const uint8_t* rgba, int width, int height) override;
  // Uploads the planes (1.5 bytes a pixel at 4:2:0). Plain draws of the texture turn them
  // into colour as they sample; anything that needs the RGBA (a material, a copy, a
  // read-back) gets it from one full-size shader pass, made when first needed.
  // On a software rasterizer the shader is the dear way: sampling planes costs about three
  // plain texture draws a pixel, and the pass about as much again, while the CPU converts a
  // picture for a quarter of one draw. There the picture is converted on the CPU and
  // uploaded as RGBA when the texture's previous picture was drawn over at least half of its
  // own size; one drawn smaller (a grid of layers, a thumbnail), hidden, or the first keeps
  // its planes, which spares the main thread the conversion and the memory of the RGBA.
  base::Status UploadYuv(TextureId texture, const YuvImage& image) override;
  // A software rasterizer (llvmpipe, softpipe) draws, not a GPU.
  bool SoftwareRasterizer() const { return software_; }
  // YUV pictures converted on the CPU so far.
  int CpuConvertedPictures() const { return cpuConverted_; }
  TextureId CopyTexture(TextureId source, int width = 0, int height = 0) override;
  base::Result<Image> ReadPixels(TextureId source = kFrameBuffer) override;
  // Through pixel buffer objects (gl_frame_readback.h).
  bool BeginFrameReadback() override;
  bool TakeFrameReadback(Image& out, bool wait = false) override;
  int FrameReadbacksInFlight() const override;

  void BeginFrame(int width, int height, Color background) override;
  void DrawQuad(const QuadItem& quad) override;
  void DrawLine(const LineItem& line) override;
  void EndFrame() override;

  // Since the last BeginFrame: draw calls issued (the benchmark reports it), of them those
  // that blended, and quads or lines left out as hidden or outside the frame.
  int DrawCallsThisFrame() const { return drawCalls_; }
  int BlendedDrawsThisFrame() const { return blendedDraws_; }
  int HiddenDrawsThisFrame() const { return hiddenDraws_; }
  // Quads of this frame drawn as part of a stack, in one pass with others.
  int StackedDrawsThisFrame() const { return stackedDraws_; }
  // False when an opaque quad covered the whole frame, so clearing it was left out.
  bool ClearedThisFrame() const { return cleared_; }

 protected:
  void FreeTexture(TextureRecord& record) override;

 private:
  struct Program {
    unsigned id = 0;
    int viewSize = -1, color = -1, texture = -1, time = -1, swirl = -1;
    std::unordered_map<std::string, int> properties;  // uniform locations by property name
  };
  struct Vertex {
    float x, y, u, v;
  };
  // A quad or line waiting for the frame's end: its vertices in frameVertices_, and all its
  // drawing needs, taken when it was submitted.
  struct PendingDraw {
    size_t first = 0, count = 0;
    ShaderKind shader = ShaderKind::Default;
    std::optional<MaterialProperties> properties;  // the material's values when submitted
    Color color;
    unsigned texture = 0;
    float time = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;  // bounds in pixels
    bool opaque = false;  // full alpha everywhere: drawn without blending
    bool hides = false;   // and an upright rectangle: nothing under it shows
    std::optional<YuvState> yuv;  // a plain draw of YUV planes, sampled as they are
    unsigned planes[3] = {0, 0, 0};
    TextureId source;  // the texture drawn, whose drawn area is counted when it shows
    float area = 0;    // pixels of the frame it covers
    // An upright quad of the plain or swirl shader: it may join a stack of quads over the
    // same part of the frame, drawn in one pass (GlLayerStack). Texture coordinates at its
    // (minX, minY) and (maxX, maxY) corners.
    bool stackable = false;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  };
  // Quads drawn as one stack: pending_ indices, bottom first, and the stack's rectangle.
  struct Stack {
    std::vector<size_t> members;
    size_t first = 0;  // its rectangle's vertices in frameVertices_
  };

  explicit GlRenderer(const GlRendererOptions& options);
  base::Status Init();
  // Replaces the texture's pixels with `rgba`, whose full alpha is known or to be checked.
  void StoreRgba(TextureRecord& record, const uint8_t* rgba, int width, int height, std::optional<bool> opaque);
  bool ColourOnCpu(const TextureRecord& record, const YuvImage& image) const;
  TextureId Create(int width, int height, bool renderTexture) override;
  bool EnsureFramebuffer(TextureRecord& record);
  void UseYuvProgram(const YuvState& yuv, const unsigned* planes, float viewWidth, float viewHeight, Color color);
  bool ResolveYuv(TextureRecord& record);
  const Program& UseProgram(const PendingDraw& draw);
  // Keeps a draw of the vertices last added to frameVertices_ (from `first` on).
  void Submit(size_t first, MaterialId material, ShaderKind fallback, Color color, unsigned texture, bool opaque,
              bool upright);
  // Draws what was submitted so far; the frame stays open.
  void Flush();
  // Runs of stackable quads (hidden ones left out) into stacks_, their rectangles appended
  // to frameVertices_.
  void PlanStacks();
  StackLayer LayerOf(const PendingDraw& d) const;
  static SwirlConstants SwirlOf(const PendingDraw& d);
  // The material's values the draw was submitted with, else its shader's defaults (kept in
  // `defaults`).
  static const MaterialProperties& PropertiesOf(const PendingDraw& d, MaterialProperties& defaults);
  // The frame's clear, once, unless `covered`.
  void Clear(bool covered);

  struct YuvProgram {
    unsigned id = 0;
    int viewSize = -1, color = -1, chromaScale = -1, interleaved = -1, offset = -1, scale = -1, matrix = -1;
  };

  GlRendererOptions options_;
  bool software_ = false;
  Image converted_;  // the last picture converted on the CPU, kept for its storage
  int cpuConverted_ = 0;
  std::array<Program, 3> programs_;
  YuvProgram yuv_;
  unsigned vao_ = 0, vbo_ = 0, whiteTexture_ = 0;
  int maxTextureSide_ = kMaxTextureSide;
  int frameWidth_ = 0, frameHeight_ = 0;
  bool inFrame_ = false;
  int drawCalls_ = 0, blendedDraws_ = 0, hiddenDraws_ = 0, stackedDraws_ = 0;
  Color background_;
  bool clearPending_ = false, cleared_ = false;
  std::vector<Vertex> frameVertices_;
  std::vector<PendingDraw> pending_;
  std::vector<bool> hidden_;
  std::vector<Stack> stacks_;
  std::vector<bool> skipped_;  // drawn within a stack
  std::unique_ptr<GlLayerStack> layerStack_;
  std::unique_ptr<GlFrameReadback> readback_;
};

}  // namespace strata::render
