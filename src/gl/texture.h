// texture - texture creation and upload: one orientation and one set of filter rules for every
// texture the operators make.
//
// Source images are stored first row at the top (bitmaps, decoded files); GL puts row 0 at the
// bottom, so UploadTexture sends source row i to texture row height - 1 - i.
#pragma once

#include "gl/gl.h"

namespace drux {

// Binds `texture`, sets filters and anisotropy (clamped to [1, maximum]) and, with pixels,
// defines level 0 of `imageTarget` and uploads the rows flipped. With mipmap the chain is
// generated once, from the complete image (or automatically later when there are no pixels).
void UploadTexture(GLuint texture, int width, int height, GLenum format, GLenum type, bool mipmap,
                   GLint filter, const void* pixels, float anisotropy, GLenum bindTarget,
                   GLenum imageTarget);

// A new texture name, uploaded as a 2D texture.
GLuint CreateTexture2D(int width, int height, GLenum format, GLenum type, bool mipmap, GLint filter,
                       const void* pixels, float anisotropy);

// GL_ALPHA -> GL_ALPHA8, GL_RGB -> GL_RGB8, GL_RGBA -> GL_RGBA8, GL_LUMINANCE -> GL_LUMINANCE8,
// GL_LUMINANCE_ALPHA -> GL_LUMINANCE8_ALPHA8, else 0.
GLint SizedInternalFormat(GLenum format);
// GL_BYTE, GL_UNSIGNED_BYTE -> 1; GL_INT, GL_FLOAT -> 4; else 0.
int BytesPerComponent(GLenum type);
// GL_ALPHA, GL_LUMINANCE 1; GL_LUMINANCE_ALPHA 2; GL_RGB 3; GL_RGBA 4; else 0.
int ComponentsPerPixel(GLenum format);

}  // namespace drux
