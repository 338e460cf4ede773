// texture - see texture.h.
#include "gl/texture.h"

#include <algorithm>
#include <cstdint>

#include "gl/extensions.h"
#include "gl/gl.h"

namespace drux {

GLint SizedInternalFormat(GLenum format) {
  switch (format) {
    case GL_ALPHA:
      return GL_ALPHA8;
    case GL_RGB:
      return GL_RGB8;
    case GL_RGBA:
      return GL_RGBA8;
    case GL_LUMINANCE:
      return GL_LUMINANCE8;
    case GL_LUMINANCE_ALPHA:
      return GL_LUMINANCE8_ALPHA8;
    default:
      // Any format not listed yields 0, which is then passed on as the internal format.
      return 0;
  }
}

int BytesPerComponent(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
      return 1;
    case GL_INT:
    case GL_FLOAT:
      return 4;
    default:
      return 0;
  }
}

int ComponentsPerPixel(GLenum format) {
  switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
      return 1;
    case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB:
      return 3;
    case GL_RGBA:
      return 4;
    default:
      return 0;
  }
}

void UploadTexture(GLuint texture, int width, int height, GLenum format, GLenum type, bool mipmap,
                   GLint filter, const void* pixels, float anisotropy, GLenum bindTarget,
                   GLenum imageTarget) {
  glBindTexture(bindTarget, texture);
  glTexParameteri(bindTarget, GL_TEXTURE_MAG_FILTER, filter);
  const KGLCapabilities& caps = GLCapabilities();
  if (caps.anisotropic) {
    // For example, a request of 16 with a maximum of 8 gives 8, and a request of 0 gives 1.
    float clamped = std::max(1.0f, std::min(anisotropy, caps.maxAnisotropy));
    glTexParameterf(bindTarget, GL_TEXTURE_MAX_ANISOTROPY_EXT, clamped);
  }
  if (mipmap) {
    glTexParameteri(bindTarget, GL_TEXTURE_MIN_FILTER,
                    filter == GL_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    // With no pixels, automatic generation is turned on now so that later writes to level 0
    // rebuild the chain.
    if (pixels == nullptr) glTexParameteri(bindTarget, GL_GENERATE_MIPMAP, GL_TRUE);
  } else {
    glTexParameteri(bindTarget, GL_TEXTURE_MIN_FILTER, filter);
  }
  // Without pixels or with an empty size, only the parameters are set and level 0 stays undefined.
  if (pixels == nullptr || width <= 0 || height <= 0) return;

  // Level 0 is allocated with no data; the rows then arrive one by one below.
  glTexImage2D(imageTarget, 0, SizedInternalFormat(format), width, height, 0, format, type,
               nullptr);
  // Bytes per source row. For example, GL_RGB with GL_UNSIGNED_BYTE and width 10 gives 3 * 1 * 10
  // = 30.
  const size_t stride = static_cast<size_t>(ComponentsPerPixel(format)) *
                        static_cast<size_t>(BytesPerComponent(type)) * static_cast<size_t>(width);
  GLint oldAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows are packed with no padding
  const auto* bytes = static_cast<const uint8_t*>(pixels);
  for (int i = 0; i < height; ++i) {
    // Switching generation on before the last row builds the chain once, from the full image.
    if (mipmap && i == height - 1) glTexParameteri(bindTarget, GL_GENERATE_MIPMAP, GL_TRUE);
    // Each source row is sent as its own one-pixel-high sub-image, starting stride * i bytes into
    // pixels.
    glTexSubImage2D(imageTarget, 0, 0, height - 1 - i, width, 1, format, type,
                    bytes + stride * static_cast<size_t>(i));
  }
  // Restores the caller's unpack alignment so that later uploads elsewhere see it unchanged.
  glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
}

GLuint CreateTexture2D(int width, int height, GLenum format, GLenum type, bool mipmap, GLint filter,
                       const void* pixels, float anisotropy) {
  GLuint texture = 0;
  // Nothing here deletes this name; it belongs to the caller, and it is both bound and defined as
  // GL_TEXTURE_2D.
  glGenTextures(1, &texture);
  UploadTexture(texture, width, height, format, type, mipmap, filter, pixels, anisotropy,
                GL_TEXTURE_2D, GL_TEXTURE_2D);
  return texture;
}

}  // namespace drux
