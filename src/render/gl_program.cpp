/*
 * Compiles a vertex and a fragment body, each passed through DesktopSource first, and links them
 * into one program; when a step fails, the objects made so far are deleted and the driver's log is
 * returned as the error.
 */
#include "render/gl_program.h"

#include <epoxy/gl.h>

#include "render/gl_shaders.h"

namespace strata::render {
namespace {

base::Result<GLuint> CompileStage(GLenum stage, const std::string& source) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[1024] = {};
    // The zeroed array leaves an empty string if the driver writes no log.
    glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
    glDeleteShader(shader);
    return base::Fail(std::string("Shader compile failed: ") + log);
  }
  return shader;
}

}  // namespace

base::Result<unsigned> LinkProgram(const char* fragmentBody, const char* vertexBody) {
  auto vs = CompileStage(GL_VERTEX_SHADER, DesktopSource(vertexBody ? vertexBody : VertexShaderBody()));
  if (!vs) return base::Fail(vs.error());
  auto fs = CompileStage(GL_FRAGMENT_SHADER, DesktopSource(fragmentBody));
  if (!fs) {
    glDeleteShader(*vs);
    return base::Fail(fs.error());
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, *vs);
  glAttachShader(program, *fs);
  glLinkProgram(program);
  // GL keeps an attached shader alive until its program is deleted, so the shaders can be given up
  // here whether or not the link succeeded.
  glDeleteShader(*vs);
  glDeleteShader(*fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
    glDeleteProgram(program);
    return base::Fail(std::string("Shader link failed: ") + log);
  }
  return program;
}

}  // namespace strata::render
