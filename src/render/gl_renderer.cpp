/*
 * Collects the quads and lines of a frame and sends them to OpenGL together. DrawQuad and DrawLine
 * append vertices to frameVertices_ and a PendingDraw to pending_; Flush then drops hidden draws,
 * clears the frame if needed, groups translucent quads into stacks and draws the rest in the order
 * they came. Uploads, copies, read-backs and frees flush first, because queued draws refer to
 * textures by name and would otherwise show later contents. Video pictures may stay as separate
 * planes until ResolveYuv has to turn them into RGBA. Drawing is accepted between BeginFrame and
 * EndFrame.
 */
#include "render/gl_renderer.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "render/gl_frame_readback.h"
#include "render/gl_program.h"
#include "render/gl_shaders.h"
#include "render/line_mesh.h"

namespace strata::render {
namespace {

// Quads and lines arrive one at a time; this keeps the streaming buffer from growing on
// pathological lines while still taking a long spiral in one draw.
constexpr size_t kMaxLineVertices = 1 << 20;

// These textures have level 0 alone. GL's default minifying filter expects a full mipmap chain and
// would treat such a texture as incomplete, so each new texture passes through here. The texture
// is left bound to the active unit.
void SetSampling(GLuint texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

// Textures keep the picture's top row in GL row 0, so texture reads need no flip and
// v = 0 is the top of the picture.
bool AllOpaque(const uint8_t* rgba, size_t pixels) {
  // ANDing the alpha bytes finds one translucent pixel among many: 255 & 254 is 254. No pixels at
  // all count as opaque, so StoreRgba checks the size first.
  uint8_t all = 0xff;
  for (size_t i = 0; i < pixels; ++i) all &= rgba[i * 4 + 3];
  return all == 0xff;
}

// With null pixels this reserves storage whose contents are undefined until something is drawn or
// uploaded into it.
void Allocate(GLuint texture, int width, int height, const uint8_t* rgba) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

}  // namespace

GlRenderer::GlRenderer(const GlRendererOptions& options) : options_(options) {}

base::Result<std::unique_ptr<GlRenderer>> GlRenderer::Create(const GlRendererOptions& options) {
  if (!SDL_GL_GetCurrentContext()) return base::Fail("No current GL context for the renderer");
  std::unique_ptr<GlRenderer> renderer(new GlRenderer(options));
  auto status = renderer->Init();
  // A failed Init destroys the half-built renderer here; the destructor skips every GL name that
  // is still 0.
  if (!status) return base::Fail(status.error());
  return renderer;
}

base::Status GlRenderer::Init() {
  // epoxy reports the version as ten times the major number plus the minor one, so 3.3 is 33.
  if (epoxy_gl_version() < 33) return base::Fail("The GL context is older than 3.3");
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string rendererName = name ? name : "";
  // A renderer name containing one of these marks drawing on the CPU, which ColourOnCpu takes into
  // account under the Automatic setting.
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    software_ = software_ || rendererName.find(software) != std::string::npos;
  }
  if (software_ && options_.videoColour == VideoColour::Automatic) {
    base::LogInfo(fmt::format("{} draws on the CPU: video pictures drawn large are turned into colour before "
                              "they are uploaded",
                              rendererName));
  }
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  // The driver can lower the limit but not raise it above kMaxTextureSide.
  if (maxSide > 0) maxTextureSide_ = std::min(maxSide, kMaxTextureSide);

  const ShaderKind kinds[] = {ShaderKind::Default, ShaderKind::SpiralEffect, ShaderKind::LineGradient};
  for (ShaderKind kind : kinds) {
    auto linked = LinkProgram(FragmentShaderBody(kind));
    if (!linked) return base::Fail(fmt::format("{}: {}", ShaderName(kind), linked.error()));
    Program& p = programs_[static_cast<size_t>(kind)];
    p.id = *linked;
    p.viewSize = glGetUniformLocation(p.id, "u_viewSize");
    p.color = glGetUniformLocation(p.id, "u_color");
    p.texture = glGetUniformLocation(p.id, "u_texture");
    p.time = glGetUniformLocation(p.id, "u_time");
    p.swirl = glGetUniformLocation(p.id, "u_swirl");
    // The default properties supply the names to look up. A name the linked program does not use
    // gets location -1, which UseProgram skips.
    MaterialProperties defaults = DefaultProperties(kind);
    for (const auto& [name, v] : defaults.floats) p.properties[name] = glGetUniformLocation(p.id, name.c_str());
    for (const auto& [name, v] : defaults.colors) p.properties[name] = glGetUniformLocation(p.id, name.c_str());
    glUseProgram(p.id);
    if (p.texture >= 0) glUniform1i(p.texture, 0);
  }

  // Without this object PlanStacks plans no stacks and each draw goes out on its own.
  if (options_.stackLayers) layerStack_ = std::make_unique<GlLayerStack>();
  auto yuv = LinkProgram(YuvFragmentBody());
  if (!yuv) return base::Fail("yuv: " + yuv.error());
  yuv_.id = *yuv;
  yuv_.viewSize = glGetUniformLocation(yuv_.id, "u_viewSize");
  yuv_.chromaScale = glGetUniformLocation(yuv_.id, "u_chromaScale");
  yuv_.color = glGetUniformLocation(yuv_.id, "u_color");
  yuv_.interleaved = glGetUniformLocation(yuv_.id, "u_interleaved");
  yuv_.offset = glGetUniformLocation(yuv_.id, "u_offset");
  yuv_.scale = glGetUniformLocation(yuv_.id, "u_scale");
  yuv_.matrix = glGetUniformLocation(yuv_.id, "u_matrix");
  glUseProgram(yuv_.id);
  // Y, U and V sit on units 0, 1 and 2, the same order in which UseYuvProgram binds the planes.
  glUniform1i(glGetUniformLocation(yuv_.id, "u_planeY"), 0);
  glUniform1i(glGetUniformLocation(yuv_.id, "u_planeU"), 1);
  glUniform1i(glGetUniformLocation(yuv_.id, "u_planeV"), 2);

  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Attribute 0 is the position and attribute 1 the texture coordinates, two floats each, so the
  // second starts 8 bytes into a Vertex. The layer stack's vertex stage reads attribute 0 alone.
  // The vertex array remembers vbo_ for both.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(2 * sizeof(float)));

  // One white pixel stands in for a missing texture, so untextured draws can use the same shaders
  // as textured ones.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture_);
  SetSampling(whiteTexture_);
  Allocate(whiteTexture_, 1, 1, white);

  // GL holds an error until it is asked for, so one check here covers the setup calls above.
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) return base::Fail(fmt::format("GL error 0x{:x} while setting up the renderer", err));
  return base::Ok{};
}

// The order matters. FreeTexture flushes, and that flush may still draw with the programs, the
// white texture and the vertex buffer, so these go after the textures. With layerStack_ already
// gone, such a flush draws its quads one by one. The GL context must still be current.
GlRenderer::~GlRenderer() {
  readback_.reset();
  layerStack_.reset();
  resources_.ForEachTexture([this](TextureRecord& record) { FreeTexture(record); });
  for (Program& p : programs_) {
    if (p.id) glDeleteProgram(p.id);
  }
  if (yuv_.id) glDeleteProgram(yuv_.id);
  if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

TextureId GlRenderer::Create(int width, int height, bool renderTexture) {
  if (!ValidTextureSize(width, height) || width > maxTextureSide_ || height > maxTextureSide_) {
    base::LogError(fmt::format("Texture size {}x{} is out of range", width, height));
    return {};
  }
  TextureRecord record;
  record.width = width;
  record.height = height;
  record.renderTexture = renderTexture;
  glGenTextures(1, &record.glTexture);
  SetSampling(record.glTexture);
  // A texture with a zero side gets a name but no storage; DrawQuad, CopyTexture and
  // EnsureFramebuffer all turn such a record away.
  if (width > 0 && height > 0) Allocate(record.glTexture, width, height, nullptr);
  if (renderTexture && width > 0 && height > 0) EnsureFramebuffer(record);
  return resources_.AddTexture(std::move(record));
}

base::Status GlRenderer::Upload(TextureId texture, const uint8_t* rgba, int width, int height) {
  Flush();  // what was drawn before the upload shows the old pixels
  TextureRecord* record = resources_.FindTexture(texture);
  if (!record) return base::Fail("Upload to an unknown texture");
  if (!ValidTextureSize(width, height) || width > maxTextureSide_ || height > maxTextureSide_) {
    return base::Fail(fmt::format("Upload size {}x{} is out of range", width, height));
  }
  if (width > 0 && height > 0 && !rgba) return base::Fail("Upload without pixels");
  // Nothing is known about the caller's alpha, so StoreRgba scans it.
  StoreRgba(*record, rgba, width, height, std::nullopt);
  return base::Ok{};
}

// Replaces the texture's whole picture. Passing `opaque` saves the scan of the alpha when the
// caller already knows the answer; a picture with a zero side is recorded as not opaque whatever
// is passed.
void GlRenderer::StoreRgba(TextureRecord& record, const uint8_t* rgba, int width, int height,
                           std::optional<bool> opaque) {
  record.opaque = width > 0 && height > 0 &&
                  (opaque ? *opaque : AllOpaque(rgba, static_cast<size_t>(width) * height));
  ++record.version;
  // The area counts how large the present picture is shown, so it starts again with each new one.
  record.drawnArea = 0;
  // Planes still waiting for conversion belong to the picture being replaced and must not
  // overwrite this one later.
  record.yuv.pending = false;
  // Matching sizes are not enough to reuse the storage: while rgbaStale is set, the record's size
  // has already moved on and the RGBA texture still has its old one.
  if (width != record.width || height != record.height || record.rgbaStale) {
    record.rgbaStale = false;
    record.width = width;
    record.height = height;
    if (width > 0 && height > 0) {
      Allocate(record.glTexture, width, height, rgba);
    } else {
      Allocate(record.glTexture, 0, 0, nullptr);
    }
  } else if (width > 0 && height > 0) {
    glBindTexture(GL_TEXTURE_2D, record.glTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  }
}

// Under Automatic, the choice follows how the previous picture was shown, with drawnArea summed
// over all its draws since it was uploaded. A new 1920x1080 picture has 2073600 pixels, so it is
// converted on the CPU once that sum reaches 1036800. This has to be asked before the upload
// resets the area.
bool GlRenderer::ColourOnCpu(const TextureRecord& record, const YuvImage& image) const {
  switch (options_.videoColour) {
    case VideoColour::Shader: return false;
    case VideoColour::Cpu: return true;
    case VideoColour::Automatic: break;
  }
  if (!software_) return false;
  // A texture's first picture has no drawing to go by: it keeps its planes, so a layer that is
  // only ever drawn small never holds a full-size RGBA copy.
  return record.drawnArea * 2 >= static_cast<double>(image.width) * image.height;
}

base::Status GlRenderer::UploadYuv(TextureId texture, const YuvImage& image) {
  Flush();  // what was drawn before the upload shows the old picture
  TextureRecord* record = resources_.FindTexture(texture);
  if (!record) return base::Fail("Upload to an unknown texture");
  const int width = image.width, height = image.height;
  if (!ValidTextureSize(width, height) || width > maxTextureSide_ || height > maxTextureSide_) {
    return base::Fail(fmt::format("Upload size {}x{} is out of range", width, height));
  }
  auto shift = ChromaShiftOf(image);
  if (!shift) return base::Fail("YUV planes do not fit the picture");
  if (ColourOnCpu(*record, image)) {
    if (auto status = YuvToRgba(image, converted_); !status) return status;
    // YUV pictures carry no alpha, so the result is opaque without a scan.
    StoreRgba(*record, converted_.rgba.data(), width, height, true);
    ++cpuConverted_;
    return base::Ok{};
  }
  // Two planes mean Y followed by one plane of paired chroma samples; otherwise each plane has one
  // channel.
  const bool interleaved = image.planeCount == 2;
  // GL takes the row length in pixels, so a two-channel plane with an odd stride in bytes cannot
  // be described to it. Checking every plane before the record is touched keeps the old picture
  // intact when the upload fails.
  for (int p = 0; p < image.planeCount; ++p) {
    if (image.planes[p].stride % (interleaved && p == 1 ? 2 : 1) != 0) {
      return base::Fail("YUV plane rows are not whole samples");
    }
  }
  if (width != record->width || height != record->height) {
    record->width = width;
    record->height = height;
    record->rgbaStale = true;  // allocated when something needs the colour picture
  }

  // Plane rows may have any length. Under an alignment of 4, GL would step 8 bytes between rows
  // that are 5 bytes apart.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int p = 0; p < image.planeCount; ++p) {
    const YuvPlane& plane = image.planes[p];
    const int channels = interleaved && p == 1 ? 2 : 1;
    uint32_t& tex = record->glPlanes[p];
    glActiveTexture(GL_TEXTURE0 + p);
    if (!tex) {
      glGenTextures(1, &tex);
      SetSampling(tex);
    }
    glBindTexture(GL_TEXTURE_2D, tex);
    // The stride is in bytes and GL wants pixels: 1920 bytes of paired chroma are 960 pixels. This
    // lets rows with padding at the end upload without a copy.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, plane.stride / channels);
    const GLenum format = channels == 2 ? GL_RG : GL_RED;
    // Storage is made anew only when the plane's size or channel count changes; a running video of
    // one size overwrites the same textures.
    if (record->planeWidth[p] != plane.width || record->planeHeight[p] != plane.height ||
        record->planeChannels[p] != channels) {
      glTexImage2D(GL_TEXTURE_2D, 0, channels == 2 ? GL_RG8 : GL_R8, plane.width, plane.height, 0, format,
                   GL_UNSIGNED_BYTE, plane.data);
      record->planeWidth[p] = plane.width;
      record->planeHeight[p] = plane.height;
      record->planeChannels[p] = channels;
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, plane.width, plane.height, format, GL_UNSIGNED_BYTE, plane.data);
    }
  }
  // The RGBA uploads set the alignment themselves but not the row length, so a leftover value here
  // would skew their rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glActiveTexture(GL_TEXTURE0);

  YuvState& yuv = record->yuv;
  yuv.pending = true;
  yuv.interleaved = interleaved;
  yuv.bt709 = image.bt709;
  yuv.fullRange = image.fullRange;
  const YuvPlane& chroma = image.planes[1];
  // The part of the chroma plane's span that the picture really fills. A picture 5 pixels wide
  // with 3 chroma samples at a shift of 1 gives 5 / 6, since those samples span 6 pixels; with
  // even sizes the value is normally 1.
  yuv.chromaScaleX = static_cast<float>(width) / static_cast<float>(chroma.width << shift->x);
  yuv.chromaScaleY = static_cast<float>(height) / static_cast<float>(chroma.height << shift->y);
  record->opaque = true;
  ++record->version;
  record->drawnArea = 0;
  return base::Ok{};
}

void GlRenderer::UseYuvProgram(const YuvState& yuv, const unsigned* planes, float viewWidth, float viewHeight,
                               Color color) {
  // The shares of red and blue in luma; green gets the rest so that the three add up to 1. For
  // BT.709 green is 1 - 0.2126 - 0.0722 = 0.7152, and the matrix below then adds 2 * (1 - 0.2126)
  // = 1.5748 times Cr to red.
  const float kr = yuv.bt709 ? 0.2126f : 0.299f, kb = yuv.bt709 ? 0.0722f : 0.114f;
  const float kg = 1 - kr - kb;
  // Columns: what Y, Cb and Cr add to red, green and blue.
  const float matrix[9] = {1, 1, 1, 0, -2 * kb * (1 - kb) / kg, 2 * (1 - kb), 2 * (1 - kr), -2 * kr * (1 - kr) / kg, 0};
  glUseProgram(yuv_.id);
  glUniform2f(yuv_.viewSize, viewWidth, viewHeight);
  glUniform4f(yuv_.color, color.r, color.g, color.b, color.a);
  glUniform2f(yuv_.chromaScale, yuv.chromaScaleX, yuv.chromaScaleY);
  glUniform1i(yuv_.interleaved, yuv.interleaved ? 1 : 0);
  if (yuv.fullRange) {
    glUniform3f(yuv_.offset, 0, 128 / 255.0f, 128 / 255.0f);
    glUniform3f(yuv_.scale, 1, 1, 1);
  } else {
    // Limited range puts black at 16 and white at 235. Subtracting the offset and multiplying by
    // the scale stretches that to 0 and 1: (235 - 16) / 255 * 255 / 219 = 1. Chroma is centred on
    // 128 and spans 224 steps.
    glUniform3f(yuv_.offset, 16 / 255.0f, 128 / 255.0f, 128 / 255.0f);
    glUniform3f(yuv_.scale, 255 / 219.0f, 255 / 224.0f, 255 / 224.0f);
  }
  glUniformMatrix3fv(yuv_.matrix, 1, GL_FALSE, matrix);
  for (int p = 0; p < 3; ++p) {
    glActiveTexture(GL_TEXTURE0 + p);
    // The interleaved layout has no third plane: the shader does not read it.
    glBindTexture(GL_TEXTURE_2D, planes[p] ? planes[p] : whiteTexture_);
  }
  glActiveTexture(GL_TEXTURE0);
}

// Turns the pending planes into the texture's RGBA, for everything that needs the colour
// picture itself (materials, copies, read-back). Plain drawing samples the planes instead.
bool GlRenderer::ResolveYuv(TextureRecord& record) {
  if (!record.yuv.pending) return true;
  Flush();  // the pass takes the vertex buffer
  // An upload of planes in a new size put off allocating the RGBA storage. It has to exist before
  // the frame buffer is checked, because an attachment of the wrong size would receive the
  // picture.
  if (record.rgbaStale) {
    Allocate(record.glTexture, record.width, record.height, nullptr);
    record.rgbaStale = false;
  }
  if (!EnsureFramebuffer(record)) return false;
  // Cleared once the target is known to be usable; after a failure above, the planes stay pending
  // and a later call tries again.
  record.yuv.pending = false;
  const float w = static_cast<float>(record.width), h = static_cast<float>(record.height);
  UseYuvProgram(record.yuv, record.glPlanes, w, h, Color{});
  glBindFramebuffer(GL_FRAMEBUFFER, record.glFramebuffer);
  glViewport(0, 0, record.width, record.height);
  // The pass must replace what the target holds, which may be undefined or an earlier picture,
  // rather than mix with it.
  glDisable(GL_BLEND);
  // The vertex stage puts y = 0 at the top of the view, which in a frame buffer is the last
  // row; the target keeps the picture's top row first, so v runs the other way.
  const Vertex quad[6] = {{0, 0, 0, 1}, {w, 0, 1, 1}, {w, h, 1, 0}, {0, 0, 0, 1}, {w, h, 1, 0}, {0, h, 0, 0}};
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // This overwrites the shared vertex buffer, which is harmless after the flush because Flush
  // uploads all of its vertices again.
  glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  // Back to the frame being drawn, as BeginFrame left it.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, frameWidth_, frameHeight_);
  glEnable(GL_BLEND);
  return true;
}

// Gives the texture a frame buffer on first use and reports whether it can be used. Later uploads
// can change the texture's storage under the same name, so completeness is checked on every call.
// Frame buffer 0 is bound on return: callers bind glFramebuffer again themselves.
bool GlRenderer::EnsureFramebuffer(TextureRecord& record) {
  if (record.width == 0 || record.height == 0) return false;
  if (!record.glFramebuffer) {
    glGenFramebuffers(1, &record.glFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, record.glFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record.glTexture, 0);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, record.glFramebuffer);
  }
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) base::LogError("A texture cannot be bound as a frame buffer");
  return complete;
}

TextureId GlRenderer::CopyTexture(TextureId source, int width, int height) {
  Flush();
  TextureRecord* src = resources_.FindTexture(source);
  if (!src || src->width == 0 || src->height == 0) return {};
  if (!ResolveYuv(*src)) return {};
  // A size of zero or less means the source's own size, for each side separately.
  if (width <= 0) width = src->width;
  if (height <= 0) height = src->height;
  const int srcWidth = src->width, srcHeight = src->height;
  if (!EnsureFramebuffer(*src)) return {};
  const GLuint srcFbo = src->glFramebuffer;  // `src` may move when the copy is added
  const bool srcOpaque = src->opaque;
  TextureId copy = Create(width, height, false);
  TextureRecord* dst = resources_.FindTexture(copy);
  if (!dst || !EnsureFramebuffer(*dst)) {
    ReleaseTexture(copy);
    return {};
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, srcFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst->glFramebuffer);
  // At equal sizes nearest sampling copies each pixel exactly; linear sampling is for scaling.
  const bool sameSize = width == srcWidth && height == srcHeight;
  glBlitFramebuffer(0, 0, srcWidth, srcHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                    sameSize ? GL_NEAREST : GL_LINEAR);
  // Binding GL_FRAMEBUFFER resets the read and the draw binding together.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The blit bypasses StoreRgba, so the flag has to be carried over by hand. It survives scaling,
  // because a blend of opaque pixels is opaque.
  dst->opaque = srcOpaque;
  // A copy is a plain texture: it needs no frame buffer of its own afterwards.
  glDeleteFramebuffers(1, &dst->glFramebuffer);
  dst->glFramebuffer = 0;
  return copy;
}

base::Result<Image> GlRenderer::ReadPixels(TextureId source) {
  // Besides sending out the queued draws, this clears a frame nothing has been drawn to yet, so
  // the read shows its background.
  Flush();
  Image image;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (source == kFrameBuffer) {
    if (frameWidth_ <= 0 || frameHeight_ <= 0) return base::Fail("No frame to read");
    image.width = frameWidth_;
    image.height = frameHeight_;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    // GL's frame rows run bottom-up; callers get the top row first.
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> row(rowBytes);
    // Swaps rows from the outside in. With a height of 5, rows 0 and 4 and then 1 and 3 change
    // places, and the middle row stays.
    for (int y = 0; y < image.height / 2; ++y) {
      uint8_t* a = &image.rgba[y * rowBytes];
      uint8_t* b = &image.rgba[(image.height - 1 - y) * rowBytes];
      std::memcpy(row.data(), a, rowBytes);
      std::memcpy(a, b, rowBytes);
      std::memcpy(b, row.data(), rowBytes);
    }
    return image;
  }
  TextureRecord* record = resources_.FindTexture(source);
  if (!record) return base::Fail("ReadPixels of an unknown texture");
  image.width = record->width;
  image.height = record->height;
  // A texture without pixels reads back as an empty image, not as an error.
  if (image.Empty()) return image;
  if (!ResolveYuv(*record) || !EnsureFramebuffer(*record)) {
    return base::Fail("ReadPixels: the texture cannot be read back");
  }
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, record->glFramebuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  // No rows are turned here: textures already keep the picture's top row first.
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  // The read buffer is a setting of the bound frame buffer, so frame buffer 0 must be bound again
  // before GL_BACK is chosen.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  return image;
}

void GlRenderer::FreeTexture(TextureRecord& record) {
  Flush();  // a kept draw may still sample it
  for (uint32_t& plane : record.glPlanes) {
    if (plane) glDeleteTextures(1, &plane);
    plane = 0;
  }
  if (record.glFramebuffer) glDeleteFramebuffers(1, &record.glFramebuffer);
  if (record.glTexture) glDeleteTextures(1, &record.glTexture);
  // Zeroed names make a second call on the same record delete nothing.
  record.glFramebuffer = 0;
  record.glTexture = 0;
}

void GlRenderer::BeginFrame(int width, int height, Color background) {
  // A negative size becomes 0, and a frame with a zero side ignores its draws.
  frameWidth_ = std::max(width, 0);
  frameHeight_ = std::max(height, 0);
  inFrame_ = true;
  drawCalls_ = blendedDraws_ = hiddenDraws_ = stackedDraws_ = 0;
  // Draws left from a frame that was not ended are dropped here.
  pending_.clear();
  frameVertices_.clear();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, frameWidth_, frameHeight_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  // Colours are straight alpha, while the frame's alpha adds up as coverage: half over half gives
  // 0.5 + 0.5 * 0.5 = 0.75. With the colour's source factor it would come out as 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Cleared when the first draws go out, unless an opaque quad covers the whole frame.
  background_ = background;
  clearPending_ = true;
}

// Makes the draw's program current and fills in its uniforms except the colour and texture, which
// Flush sets. A location of -1 means that this shader has no such uniform.
const GlRenderer::Program& GlRenderer::UseProgram(const PendingDraw& draw) {
  Program& p = programs_[static_cast<size_t>(draw.shader)];
  glUseProgram(p.id);
  if (p.viewSize >= 0) glUniform2f(p.viewSize, static_cast<float>(frameWidth_), static_cast<float>(frameHeight_));
  if (p.time >= 0) glUniform1f(p.time, draw.time);
  if (p.swirl >= 0) {
    const SwirlConstants k = SwirlOf(draw);
    glUniform3f(p.swirl, k.turn, k.tightness, k.edge);
  }
  // Every declared property is written on every draw, so one material's values never leak
  // into the next draw with the same program.
  MaterialProperties defaults;
  const MaterialProperties& props = PropertiesOf(draw, defaults);
  for (const auto& [name, value] : props.floats) {
    auto it = p.properties.find(name);
    if (it != p.properties.end() && it->second >= 0) glUniform1f(it->second, value);
  }
  for (const auto& [name, value] : props.colors) {
    auto it = p.properties.find(name);
    if (it != p.properties.end() && it->second >= 0) glUniform4f(it->second, value.r, value.g, value.b, value.a);
  }
  return p;
}

// Queues everything from `first` to the end of frameVertices_ as one draw. The caller appends the
// vertices beforehand, and at least one, because the bounds start from the vertex at `first`. The
// shader comes from the material, or from `fallback` when the material is not found.
void GlRenderer::Submit(size_t first, MaterialId material, ShaderKind fallback, Color color, unsigned texture,
                        bool opaque, bool upright) {
  PendingDraw d;
  d.first = first;
  d.count = frameVertices_.size() - first;
  const MaterialRecord* record = resources_.FindMaterial(material);
  d.shader = record ? record->shader : fallback;
  if (record) d.properties = record->properties;
  d.color = color;
  d.texture = texture;
  // The time is kept with the draw, so a later flush does not change what it shows.
  d.time = static_cast<float>(time_);
  d.minX = d.maxX = frameVertices_[first].x;
  d.minY = d.maxY = frameVertices_[first].y;
  for (size_t i = first; i < frameVertices_.size(); ++i) {
    d.minX = std::min(d.minX, frameVertices_[i].x);
    d.maxX = std::max(d.maxX, frameVertices_[i].x);
    d.minY = std::min(d.minY, frameVertices_[i].y);
    d.maxY = std::max(d.maxY, frameVertices_[i].y);
  }
  d.opaque = opaque;
  // Hiding is judged by bounds. A tilted quad does not paint the corners of its bounds, so it may
  // be opaque and still hide nothing.
  d.hides = opaque && upright;
  pending_.push_back(std::move(d));
}

// Clears at most once per frame, at the first flush, so a flush in mid-frame does not wipe what is
// already drawn. When an opaque quad covers the whole frame, the clear is skipped and cleared_
// records that.
void GlRenderer::Clear(bool covered) {
  if (!clearPending_) return;
  clearPending_ = false;
  cleared_ = !covered;
  if (covered) return;
  glClearColor(background_.r, background_.g, background_.b, background_.a);
  glClear(GL_COLOR_BUFFER_BIT);
}

// A stack takes consecutive shown quads while each still covers at least half of their
// joint rectangle, so the one pass does little work outside them.
void GlRenderer::PlanStacks() {
  stacks_.clear();
  skipped_.assign(pending_.size(), false);
  if (!layerStack_) return;
  struct Rect {
    float minX, minY, maxX, maxY;
    float Area() const { return (maxX - minX) * (maxY - minY); }
  };
  // Only shown draws that DrawQuad marked as stackable can start a stack.
  for (size_t i = 0; i < pending_.size();) {
    if (hidden_[i] || !pending_[i].stackable) {
      ++i;
      continue;
    }
    Stack stack;
    stack.members.push_back(i);
    Rect joint{pending_[i].minX, pending_[i].minY, pending_[i].maxX, pending_[i].maxY};
    size_t next = i + 1;
    for (; next < pending_.size() && stack.members.size() < GlLayerStack::kMaxLayers; ++next) {
      // A hidden draw leaves no pixels, so the stack can reach across it; a shown draw that cannot
      // be stacked ends the run, because later layers must stay above it.
      if (hidden_[next]) continue;
      const PendingDraw& d = pending_[next];
      if (!d.stackable) break;
      const Rect grown{std::min(joint.minX, d.minX), std::min(joint.minY, d.minY), std::max(joint.maxX, d.maxX),
                       std::max(joint.maxY, d.maxY)};
      bool fits = d.area * 2 >= grown.Area();
      // Every member is tested again, since growing the joint rectangle can make an earlier one
      // too small. In a joint area of 10000, a member of 6000 passes with 12000 and one of 4000
      // fails with 8000.
      for (size_t m : stack.members) fits = fits && pending_[m].area * 2 >= grown.Area();
      if (!fits) break;
      joint = grown;
      stack.members.push_back(next);
    }
    if (stack.members.size() >= 2) {
      // The stack's rectangle goes after all existing vertices, so the `first` of every queued
      // draw stays right. Its texture coordinates are zero because the stack's shader works them
      // out from the position.
      stack.first = frameVertices_.size();
      const Vertex tl{joint.minX, joint.minY, 0, 0}, tr{joint.maxX, joint.minY, 0, 0};
      const Vertex br{joint.maxX, joint.maxY, 0, 0}, bl{joint.minX, joint.maxY, 0, 0};
      frameVertices_.insert(frameVertices_.end(), {tl, tr, br, tl, br, bl});
      stacks_.push_back(std::move(stack));
    }
    // The draw that ended the run is looked at again, as the possible start of the next stack.
    i = std::max(next, i + 1);
  }
}

// The result may refer to `defaults`, so the caller's object has to live as long as the reference
// is used.
const MaterialProperties& GlRenderer::PropertiesOf(const PendingDraw& d, MaterialProperties& defaults) {
  if (d.properties) return *d.properties;
  defaults = DefaultProperties(d.shader);
  return defaults;
}

SwirlConstants GlRenderer::SwirlOf(const PendingDraw& d) {
  MaterialProperties defaults;
  const MaterialProperties& values = PropertiesOf(d, defaults);
  // A property the material does not list counts as 0.
  auto value = [&](const char* name) {
    auto it = values.floats.find(name);
    return it != values.floats.end() ? it->second : 0.0f;
  };
  return SwirlConstantsFor(value("_SpiralStrength"), value("_SpiralTightness"), value("_TimeScale"), d.time);
}

// The bounds can stand for the corners because stackable quads are upright; DrawQuad has already
// put any mirroring into u0 to v1.
StackLayer GlRenderer::LayerOf(const PendingDraw& d) const {
  StackLayer layer;
  layer.minX = d.minX;
  layer.minY = d.minY;
  layer.maxX = d.maxX;
  layer.maxY = d.maxY;
  layer.u0 = d.u0;
  layer.v0 = d.v0;
  layer.u1 = d.u1;
  layer.v1 = d.v1;
  layer.color = d.color;
  layer.texture = d.texture ? d.texture : whiteTexture_;
  if (d.shader == ShaderKind::SpiralEffect) layer.swirl = SwirlOf(d);
  return layer;
}

void GlRenderer::Flush() {
  // A flush without draws still owes the frame its background.
  if (pending_.empty()) {
    Clear(false);
    return;
  }
  // From the top down: a draw lies hidden when its bounds are inside an opaque rectangle
  // drawn after it, or outside the frame. A few of the largest rectangles are enough.
  struct Box {
    float minX, minY, maxX, maxY;
  };
  // The limit keeps the test at eight comparisons or fewer for each draw, however many opaque
  // quads there are.
  constexpr size_t kMaxHiders = 8;
  std::vector<Box> hiders;
  hidden_.assign(pending_.size(), false);
  const auto w = static_cast<float>(frameWidth_), h = static_cast<float>(frameHeight_);
  // The decrement sits in the condition because i is unsigned: the loop visits size - 1 down to 0
  // and stops without wrapping.
  for (size_t i = pending_.size(); i-- > 0;) {
    const PendingDraw& d = pending_[i];
    // A draw that merely touches the frame's edge from outside counts as hidden too.
    if (d.maxX <= 0 || d.maxY <= 0 || d.minX >= w || d.minY >= h) {
      hidden_[i] = true;
      continue;
    }
    // Only what shows inside the frame needs hiding.
    const Box seen{std::max(d.minX, 0.f), std::max(d.minY, 0.f), std::min(d.maxX, w), std::min(d.maxY, h)};
    for (const Box& b : hiders)
      if (seen.minX >= b.minX && seen.minY >= b.minY && seen.maxX <= b.maxX && seen.maxY <= b.maxY) {
        hidden_[i] = true;
        break;
      }
    // A hidden draw adds nothing as a hider, since its visible part already lies inside a kept
    // box.
    if (hidden_[i] || !d.hides) continue;
    if (hiders.size() < kMaxHiders) {
      hiders.push_back(seen);
    } else {
      auto area = [](const Box& b) { return (b.maxX - b.minX) * (b.maxY - b.minY); };
      auto smallest = std::min_element(hiders.begin(), hiders.end(),
                                       [&](const Box& a, const Box& b) { return area(a) < area(b); });
      // With the list full, a larger box takes the place of the smallest, as it is likely to hide
      // more.
      if (area(*smallest) < area(seen)) *smallest = seen;
    }
  }
  bool covered = false;
  // A single box has to cover the frame; two halves side by side do not count, and the frame is
  // then cleared as usual.
  for (const Box& b : hiders) covered = covered || (b.minX <= 0 && b.minY <= 0 && b.maxX >= w && b.maxY >= h);
  Clear(covered);
  // Planning reads hidden_ and appends the stacks' vertices, so it comes after the hiding pass and
  // before the upload.
  PlanStacks();
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Respecifying the whole buffer lets the driver hand out new storage, so it need not wait for
  // earlier draws that still read the old contents.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frameVertices_.size() * sizeof(Vertex)),
               frameVertices_.data(), GL_STREAM_DRAW);
  glActiveTexture(GL_TEXTURE0);
  bool blending = true;
  glEnable(GL_BLEND);
  // Tracks the blend switch so that GL is called only when it changes; `blending` has to match the
  // real state at all times.
  auto setBlending = [&](bool on) {
    if (blending == on) return;
    blending = on;
    if (on)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
  };
  size_t nextStack = 0;
  std::vector<StackLayer> layers;
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (hidden_[i]) {
      ++hiddenDraws_;
      continue;
    }
    const PendingDraw& d = pending_[i];
    // Shown draws alone count, members of a stack included. A picture that is fully covered
    // therefore does not push its next upload towards conversion on the CPU.
    if (d.source) {
      if (TextureRecord* shown = resources_.FindTexture(d.source)) shown->drawnArea += d.area;
    }
    // Stacks were planned in drawing order, so one running index finds the next one. Its first
    // member was not hidden, so the loop is sure to reach it.
    if (nextStack < stacks_.size() && stacks_[nextStack].members.front() == i) {
      const Stack& stack = stacks_[nextStack];
      layers.clear();
      for (size_t m : stack.members) layers.push_back(LayerOf(pending_[m]));
      setBlending(true);
      // The whole stack can be drawn at its first member's turn because every shown draw up to its
      // last member belongs to it.
      if (layerStack_->Draw(layers, static_cast<int>(stack.first), frameWidth_, frameHeight_)) {
        ++drawCalls_;
        ++blendedDraws_;
        stackedDraws_ += static_cast<int>(stack.members.size());
        for (size_t m : stack.members) skipped_[m] = true;
        ++nextStack;
        continue;
      }
      ++nextStack;  // drawn one by one instead
    }
    // A member of a stack that has been drawn already; its picture is in the frame.
    if (skipped_[i]) continue;
    setBlending(!d.opaque);
    if (d.yuv) {
      UseYuvProgram(*d.yuv, d.planes, static_cast<float>(frameWidth_), static_cast<float>(frameHeight_), d.color);
    } else {
      const Program& p = UseProgram(d);
      if (p.color >= 0) glUniform4f(p.color, d.color.r, d.color.g, d.color.b, d.color.a);
      glBindTexture(GL_TEXTURE_2D, d.texture ? d.texture : whiteTexture_);
    }
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(d.first), static_cast<GLsizei>(d.count));
    ++drawCalls_;
    if (blending) ++blendedDraws_;
  }
  // Code outside this function expects blending to be on, as BeginFrame left it.
  if (!blending) glEnable(GL_BLEND);
  // Draws and vertices are emptied together, since each draw indexes into frameVertices_ and the
  // next batch starts at 0.
  pending_.clear();
  stacks_.clear();
  frameVertices_.clear();
}

void GlRenderer::DrawQuad(const QuadItem& quad) {
  if (!inFrame_ || frameWidth_ == 0 || frameHeight_ == 0) return;
  // Twice the quad's area. The sign depends on the corners' direction, and a mirrored quad must
  // still be drawn.
  const float area2 = std::fabs(QuadArea2(quad));
  if (area2 < 1e-6f) return;
  unsigned texture = 0;
  // Any material rules out opaque drawing, whatever the colour's alpha.
  bool opaque = quad.color.a >= 1 && !quad.material;
  const TextureRecord* yuvSource = nullptr;
  if (quad.texture) {
    TextureRecord* record = resources_.FindTexture(quad.texture);
    // A quad whose texture is gone or empty is left out, not drawn white.
    if (!record || record->width == 0 || record->height == 0) return;
    if (record->yuv.pending) {
      const MaterialRecord* material = resources_.FindMaterial(quad.material);
      // A plain draw of a picture shown small samples the planes directly: no full-size
      // conversion.
      // A picture drawn about as large as it is (or larger) is converted once instead: plain
      // draws of the RGBA are cheaper than sampling planes where the display outpaces the
      // video.
      const bool small = area2 < static_cast<float>(record->width) * record->height;
      // Because area2 is twice the area, small means less than half the picture's pixels. A
      // 1920x1080 picture shown at 1280x720 gives 1843200 against 2073600 and samples its planes.
      // A material with another shader needs the RGBA at any size.
      if ((!material || material->shader == ShaderKind::Default) && small) {
        yuvSource = record;
      } else if (!ResolveYuv(*record)) {
        return;
      }
    }
    texture = record->glTexture;
    opaque = opaque && record->opaque;
  }
  const UvRect& uv = quad.uv;
  const Vec2* c = quad.corners;
  // Upright rectangles only: their bounds are what they cover.
  const bool upright = c[0].y == c[1].y && c[1].x == c[2].x && c[2].y == c[3].y && c[3].x == c[0].x;
  const Vertex tl{c[0].x, c[0].y, uv.u0, uv.v0}, tr{c[1].x, c[1].y, uv.u1, uv.v0};
  const Vertex br{c[2].x, c[2].y, uv.u1, uv.v1}, bl{c[3].x, c[3].y, uv.u0, uv.v1};
  // Taken after ResolveYuv, which may flush and empty frameVertices_; an index from before that
  // could point past the vertices added next.
  const size_t first = frameVertices_.size();
  // Two triangles that share the diagonal from top left to bottom right.
  frameVertices_.insert(frameVertices_.end(), {tl, tr, br, tl, br, bl});
  Submit(first, quad.material, ShaderKind::Default, quad.color, texture, opaque, upright);
  PendingDraw& submitted = pending_.back();
  submitted.source = quad.texture;
  // The full area of the quad, including any part outside the frame.
  submitted.area = 0.5f * area2;
  // Opaque quads stay out: drawn without blending they are cheap already, and what they
  // cover is left out.
  if (upright && !opaque && !yuvSource &&
      (submitted.shader == ShaderKind::Default || submitted.shader == ShaderKind::SpiralEffect)) {
    submitted.stackable = true;
    // A mirrored rectangle starts its picture at the other edge.
    const bool flipX = c[0].x > c[1].x, flipY = c[0].y > c[3].y;
    // The layer's coordinates belong to its smallest and largest x and y. With the left corner at
    // x = 300, the right one at 100 and u from 0 to 1, x = 100 shows u = 1, so u0 becomes 1 and u1
    // becomes 0.
    submitted.u0 = flipX ? uv.u1 : uv.u0;
    submitted.u1 = flipX ? uv.u0 : uv.u1;
    submitted.v0 = flipY ? uv.v1 : uv.v0;
    submitted.v1 = flipY ? uv.v0 : uv.v1;
  }
  if (yuvSource) {
    PendingDraw& d = pending_.back();
    // The draw holds the conversion settings and plane names itself, and Flush needs nothing else
    // to draw from the planes. Uploading to the texture or freeing it flushes first, so the names
    // still mean this picture when they are used.
    d.yuv = yuvSource->yuv;
    for (int p = 0; p < 3; ++p) d.planes[p] = yuvSource->glPlanes[p];
  }
}

void GlRenderer::DrawLine(const LineItem& line) {
  if (!inFrame_ || frameWidth_ == 0 || frameHeight_ == 0) return;
  std::vector<LineVertex> mesh = BuildLineMesh(line, camera_, frameWidth_, frameHeight_);
  // A line that yields more than 1048576 vertices is left out entirely, not cut short.
  if (mesh.empty() || mesh.size() > kMaxLineVertices) return;
  const size_t first = frameVertices_.size();
  frameVertices_.reserve(first + mesh.size());
  // The mesh's coordinate runs along u, while v stays at the middle.
  for (const LineVertex& v : mesh) frameVertices_.push_back({v.x, v.y, v.coord, 0.5f});
  // No material: a plain line of its colour, through the line shader's white defaults.
  Submit(first, line.material, ShaderKind::LineGradient, line.color, 0, false, false);
}

// The flush comes before inFrame_ is cleared and also gives a frame without draws its background.
// glFlush hands the commands to the driver without waiting for them to finish.
void GlRenderer::EndFrame() {
  Flush();
  inFrame_ = false;
  glFlush();
}

}  // namespace strata::render
