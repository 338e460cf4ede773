// readback - see readback.h.
#include "gl/readback.h"

#include <cstring>

#include "gl/gl.h"

namespace drux {

KImage ReadFramebuffer(int width, int height, bool opaque) {
  KImage image;
  // A width or height of zero or less returns an image with no pixels and no size.
  if (width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 4);
  GLint oldAlignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlignment);
  // With alignment 1, rows come back exactly width * 4 bytes apart, matching the row step used
  // below. The caller's alignment is restored right after.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  glPixelStorei(GL_PACK_ALIGNMENT, oldAlignment);
  image.rgba.resize(bottomUp.size());
  const size_t row = static_cast<size_t>(width) * 4;
  // Output row y comes from GL row height - 1 - y; with height 3, row 0 is taken from the top GL
  // row 2.
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.rgba.data() + static_cast<size_t>(y) * row,
                bottomUp.data() + static_cast<size_t>(height - 1 - y) * row, row);
  }
  if (opaque) {
    // Index 3 is the first pixel's alpha, and stepping by 4 visits every alpha byte.
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  }
  return image;
}

}  // namespace drux
