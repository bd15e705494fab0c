// Building the GL backend's shader programs from GLSL bodies.
// Needs a current GL context.
#pragma once

#include "base/result.h"

namespace strata::render {

// Compiles and links, with the shared vertex stage unless another is given; the error holds
// the driver's log.
base::Result<unsigned> LinkProgram(const char* fragmentBody, const char* vertexBody = nullptr);

}  // namespace strata::render
