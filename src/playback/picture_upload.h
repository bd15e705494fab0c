// A decoded video picture into a texture: RGBA as it is, YUV planes for the renderer to turn
// into colour where the texture is drawn. Header only, so code that draws video through the
// renderer without the player component (benchmarks, tests) hands pictures over the same way.
// Thread: main thread (it calls the renderer).
#pragma once

#include "base/result.h"
#include "render/renderer.h"
#include "video/picture.h"

namespace strata::playback {

// The renderer's view of a YUV or NV12 picture's planes; the pointers stay the picture's.
inline render::YuvImage YuvImageOf(const video::Picture& picture) {
  render::YuvImage image;
  image.width = picture.width;
  image.height = picture.height;
  image.planeCount = picture.planeCount;
  image.bt709 = picture.bt709;
  image.fullRange = picture.fullRange;
  for (int p = 0; p < picture.planeCount && p < 3; ++p) {
    const video::PicturePlane& plane = picture.planes[p];
    image.planes[p] = {plane.data, plane.stride, plane.width, plane.height};
  }
  return image;
}

inline base::Status UploadPicture(render::Renderer& renderer, render::TextureId texture,
                                  const video::Picture& picture) {
  if (picture.layout == video::Picture::Layout::Rgba) {
    return renderer.Upload(texture, picture.planes[0].data, picture.width, picture.height);
  }
  return renderer.UploadYuv(texture, YuvImageOf(picture));
}

}  // namespace strata::playback
