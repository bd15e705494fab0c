// A Renderer that draws nothing and records every frame and draw item, for headless tests of
// the engine and the subsystems. Textures keep their pixels in memory, so uploads, copies and
// ReadPixels of textures behave as on the GPU. Main thread only.
#pragma once

#include <vector>

#include "render/renderer.h"

namespace strata::render {

class NullRenderer : public Renderer {
 public:
  struct Frame {
    int width = 0, height = 0;
    Color background;
    std::vector<QuadItem> quads;
    std::vector<LineItem> lines;
    // Submission order over both kinds: true for a quad, false for a line.
    std::vector<bool> order;
    double time = 0;
    bool ended = false;
  };

  NullRenderer() = default;
  ~NullRenderer() override;

  base::Status Upload(TextureId texture, const uint8_t* rgba, int width, int height) override;
  TextureId CopyTexture(TextureId source, int width = 0, int height = 0) override;
  // A texture's pixels; for the frame, an image of the frame's size filled with its
  // background (nothing is rasterised).
  base::Result<Image> ReadPixels(TextureId source = kFrameBuffer) override;

  void BeginFrame(int width, int height, Color background) override;
  void DrawQuad(const QuadItem& quad) override;
  void DrawLine(const LineItem& line) override;
  void EndFrame() override;

  // Every frame begun so far, oldest first.
  const std::vector<Frame>& Frames() const { return frames_; }
  // The frame begun last; an empty frame before the first BeginFrame.
  const Frame& LastFrame() const;
  // Items given while no frame was open (a caller's mistake tests may want to see).
  int DroppedItems() const { return droppedItems_; }
  // Keep only the last frame, so long-running tests stay small.
  void ClearFrames();

 protected:
  void FreeTexture(TextureRecord& record) override;

 private:
  TextureId Create(int width, int height, bool renderTexture) override;
  Frame* OpenFrame();

  std::vector<Frame> frames_;
  int droppedItems_ = 0;
};

}  // namespace strata::render
