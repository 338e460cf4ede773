// texture - KTexture, a GL texture with the sampling state that goes with it, and
// KTextureProxy, the eight texture slots that materials and shaders bind to units 0..7.
//
// A KTexture is the output of every GL texture operator. Several records may share one GL
// texture name (GL Texture fed by a texture, GL SetTransform, SelectGLTex): they share one
// counter, and only the last release deletes the name. Render targets and video sources hang
// off the same record (surfaces, video) and are filled by their own files.
//
// GL work needs a current context; every function that touches GL calls InitGLExtensions
// first. Nothing here is thread-safe: textures live on the rendering thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/output.h"
#include "foundation/math.h"
#include "gl/gl.h"

namespace drux {

class KAVI;            // video source (video texture operator)
class KRenderSurface;  // colour or depth surface of a render target

// Wrap mode index -> GL enum: 0 GL_CLAMP, 1 GL_CLAMP_TO_EDGE, 2 GL_CLAMP_TO_BORDER, 3 GL_REPEAT,
// 4 GL_MIRRORED_REPEAT. Indices outside 0..4 are limited first.
GLenum WrapModeEnum(int index);
// Environment mode index -> GL enum: 0 GL_REPLACE, 1 GL_MODULATE, 2 GL_ADD, 3 GL_BLEND, 4 GL_DECAL.
GLenum EnvModeEnum(int index);
// The anisotropy amount an upload asks for at `level` (0..4) given the driver's maximum.
float AnisotropyAmount(int level, float maximum);
// The texture matrix of the atlas rule: transform with element 0 divided by atlasX, element 4 by
// atlasY and the cell's offset added to the translation (identity rules as in KTexture::bind).
KMatrix34 AtlasMatrix(const KMatrix34& transform, int atlasX, int atlasY, int atlasIndex);
// Float RGBA (first row at the top) -> 8-bit RGBA in GL row order (first row at the bottom):
// each value clamped to [0, 1], times 255, rounded to nearest. `out` holds width * height * 4.
void FloatRGBAToBytesGLOrder(const float* pixels, int width, int height, uint8_t* out);

// The eye position cube maps turn toward (written by the camera operators).
KVector3& CameraPositionForTextures();
// GL_MAX_TEXTURE_SIZE, read once with the first context (0 before one exists).
int MaxTextureSize();

class KTexture : public KOutputObject {
 public:
  KTexture();
  ~KTexture() override;
  KTexture(const KTexture&) = delete;
  KTexture& operator=(const KTexture&) = delete;

  int envMode = 1;
  int mappingChannel = 1;
  bool valid = false;
  int wrapS = 3, wrapT = 3;
  int width = 0, height = 0;
  GLenum target = GL_TEXTURE_2D;
  GLenum pixelType = GL_UNSIGNED_BYTE;
  bool hdr = false;
  bool eyeSpace = false;
  bool renderTargetOwned = false;
  bool ownsName = true;
  KMatrix34 transform;
  int atlasX = 1, atlasY = 1;
  int atlasIndex = 0;
  bool mipmap = false;
  bool linear = true;
  int anisotropyLevel = 0;
  KVector4 borderColor;
  KVector4 blendColor;
  KVector3 cubePosition;
  GLuint glName = 0;
  std::shared_ptr<KAVI> video;  // shared by the records that share the GL name
  std::vector<std::shared_ptr<KRenderSurface>> surfaces;
  std::shared_ptr<int> shareCount;  // further records sharing glName

  // Copies every field of `other` and joins its share count (releasing this record's texture
  // first).
  void shareFrom(const KTexture& other);
  // Leaves the share group; the last member deletes the GL texture (unless a render target owns
  // it) and the video source. Afterwards the record is empty (valid false, glName 0).
  void release();

  void upload2D(int w, int h, GLenum format, GLenum type, bool mipmaps, bool linearFilter,
                const void* pixels, int anisotropy, bool isHdr);
  // Float RGBA bitmap pixels (first row at the top): converted to 8 bits in one pass, one upload.
  void uploadBitmap(const float* pixels, int side, bool mipmaps, bool linearFilter, int anisotropy,
                    bool isHdr);
  // Six float RGBA faces of side x side in the order +X, -X, +Y, -Y, +Z, -Z. The faces are read,
  // never modified.
  void uploadCube(int side, bool mipmaps, bool linearFilter, const float* const faces[6],
                  int anisotropy);

  void setTransform(const KVector3& position, const KVector3& rotation, const KVector3& scale);
  void drawFullQuad(bool keepAspect);

  void bind(int unit);
  void unbind(int unit);

 private:
  bool pushedMatrix_ = false;  // bind pushed the texture matrix; unbind pops it
};

class KTextureProxy {
 public:
  virtual ~KTextureProxy() = default;
  KTexture* textures[8] = {};

  void setTexture(KTexture* texture, int slot);  // slots outside 0..7 are ignored
  virtual void copyFrom(const KTextureProxy& other);
  void bindAll();
  void unbindAll();
  // Slots whose texture is valid, rising; with uvOnly only those with mappingChannel > 0 that
  // are not cube maps. Returns the count written to `slots` (room for 8).
  int activeSlots(int slots[8], bool uvOnly) const;
};

// The factory of output kind 1: fresh KTexture records; a replaced record leaves its share group.
KOutputFactory& TextureFactoryInstance();

// "GL CubeMap" on six bitmap inputs, read from ExecContext like a routine (texture_ops.cpp). The
// class's routine, ExecGLCubeMap, also renders one from a scene and is the render subsystem's.
void CubeMapFromBitmaps();

}  // namespace drux
