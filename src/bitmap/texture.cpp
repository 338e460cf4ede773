// texture - KTexture (share group, uploads, binding) and KTextureProxy; see texture.h.
//
// Sections: [Tables and limits] [Pixel conversion] [Sharing] [Uploads] [Transform and quad]
// [Binding] [Proxy] [Output factory]
//
// Bitmaps are converted to 8 bits on the CPU and sent with one glTexImage2D: the texture's
// storage is 8 bits per channel anyway, and converting here keeps upstream bitmaps untouched
// (cube faces used to be clamped in place, which corrupted what other consumers read).
#include "bitmap/texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/matrix_scope.h"
#include "gl/overlay.h"
#include "gl/state.h"
#include "gl/texture.h"

namespace drux {

// [SECTION] Tables and limits ----------------------------------------------------------------

namespace {

constexpr GLenum kWrapModes[5] = {GL_CLAMP, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER, GL_REPEAT,
                                  GL_MIRRORED_REPEAT};
constexpr GLenum kEnvModes[5] = {GL_REPLACE, GL_MODULATE, GL_ADD, GL_BLEND, GL_DECAL};
constexpr GLenum kCubeFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                  GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                  GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};

struct KTextureLimits {
  bool read = false;
  int maxTextureSize = 0;
  bool generateMipmap = false;  // glGenerateMipmap may be called
};

// Read once, the first time a context exists; before that nothing is cached.
const KTextureLimits& Limits() {
  static KTextureLimits limits;
  if (!limits.read && GLInitialised()) {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    limits.maxTextureSize = size;
    // glGenerateMipmap is core in OpenGL ES 3.
    limits.generateMipmap = UsingES() || IsExtensionSupported("GL_ARB_framebuffer_object") ||
                            IsExtensionSupported("GL_EXT_framebuffer_object");
    limits.read = true;
  }
  return limits;
}

void ActivateUnit(int unit) {
  const GLenum u = GL_TEXTURE0 + static_cast<GLenum>(unit);
  if (glActiveTextureARB) {
    glActiveTextureARB(u);
  } else {
    glActiveTexture(u);
  }
}

void SetAnisotropy(GLenum target, float amount) {
  const KGLCapabilities& caps = GLCapabilities();
  if (!caps.anisotropic) return;
  glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                  std::max(1.0f, std::min(amount, caps.maxAnisotropy)));
}

// Filters of a fresh upload; bind sets them again from the record.
void SetFilters(GLenum target, bool mipmaps, bool linearFilter) {
  const GLint mag = linearFilter ? GL_LINEAR : GL_NEAREST;
  const GLint min =
      !mipmaps ? mag : (linearFilter ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
}

// Without glGenerateMipmap the chain is built by the driver as the image arrives.
void PrepareMipmaps(GLenum target, bool mipmaps) {
  if (mipmaps && !Limits().generateMipmap) glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
}
void FinishMipmaps(GLenum target, bool mipmaps) {
  if (mipmaps && Limits().generateMipmap) glGenerateMipmap(target);
}

}  // namespace

GLenum WrapModeEnum(int index) {
  return kWrapModes[std::clamp(index, 0, 4)];
}

GLenum EnvModeEnum(int index) {
  return kEnvModes[std::clamp(index, 0, 4)];
}

float AnisotropyAmount(int level, float maximum) {
  switch (std::clamp(level, 0, 4)) {
    case 1:
      return maximum <= 2.0f ? maximum : 2.0f;
    case 2:
      return maximum * 0.25f;
    case 3:
      return maximum * 0.5f;
    case 4:
      return maximum;
    default:
      return 0.0f;
  }
}

KMatrix34 AtlasMatrix(const KMatrix34& transform, int atlasX, int atlasY, int atlasIndex) {
  KMatrix34 m = transform;
  if (atlasX <= 0 || atlasY <= 0) return m;
  if (atlasX > 1) m.m[0] /= static_cast<float>(atlasX);
  if (atlasY > 1) m.m[4] /= static_cast<float>(atlasY);
  if (atlasX > 1 || atlasY > 1) {
    // Cells count row by row from the top-left; GL's t runs upward, hence 1 - row - one cell.
    const float column = static_cast<float>(atlasIndex % atlasX);
    const float row = static_cast<float>(atlasIndex / atlasX);
    m.m[9] += column / static_cast<float>(atlasX);
    m.m[10] += 1.0f - row / static_cast<float>(atlasY) - 1.0f / static_cast<float>(atlasY);
  }
  return m;
}

int MaxTextureSize() {
  return Limits().maxTextureSize;
}

KVector3& CameraPositionForTextures() {
  static KVector3 eye;
  return eye;
}

// [SECTION] Pixel conversion -----------------------------------------------------------------

namespace {

// NaN fails both comparisons and becomes 0, so the cast below never sees it.
inline uint8_t UnitToByte(float v) {
  const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  return static_cast<uint8_t>(c * 255.0f + 0.5f);
}

void ConvertRow(const float* in, int64_t floats, uint8_t* out) {
  int64_t i = 0;
#ifdef __SSE2__
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  // max(v, 0) yields 0 for NaN (the second operand wins), as UnitToByte does.
  auto convert = [&](const float* p) {
    __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), zero), one);
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
  };
  for (; i + 16 <= floats; i += 16) {
    const __m128i a = _mm_packs_epi32(convert(in + i), convert(in + i + 4));
    const __m128i b = _mm_packs_epi32(convert(in + i + 8), convert(in + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < floats; ++i) out[i] = UnitToByte(in[i]);
}

}  // namespace

void FloatRGBAToBytesGLOrder(const float* pixels, int width, int height, uint8_t* out) {
  if (pixels == nullptr || out == nullptr || width <= 0 || height <= 0) return;
  const int64_t rowFloats = static_cast<int64_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    ConvertRow(pixels + rowFloats * y, rowFloats, out + rowFloats * (height - 1 - y));
  }
}

// [SECTION] Sharing --------------------------------------------------------------------------

KTexture::KTexture() : shareCount(std::make_shared<int>(0)) {
  // The limits are read with the first context; a record made before one exists reads later.
  Limits();
}

KTexture::~KTexture() {
  release();
}

void KTexture::shareFrom(const KTexture& other) {
  if (&other == this) return;
  std::shared_ptr<int> group = other.shareCount;  // kept even if this record held the last ref
  release();
  envMode = other.envMode;
  mappingChannel = other.mappingChannel;
  valid = other.valid;
  wrapS = other.wrapS, wrapT = other.wrapT;
  width = other.width, height = other.height;
  target = other.target;
  pixelType = other.pixelType;
  hdr = other.hdr;
  eyeSpace = other.eyeSpace;
  renderTargetOwned = other.renderTargetOwned;
  ownsName = other.ownsName;
  transform = other.transform;
  atlasX = other.atlasX, atlasY = other.atlasY;
  atlasIndex = other.atlasIndex;
  mipmap = other.mipmap;
  linear = other.linear;
  anisotropyLevel = other.anisotropyLevel;
  borderColor = other.borderColor;
  blendColor = other.blendColor;
  cubePosition = other.cubePosition;
  glName = other.glName;
  video = other.video;
  surfaces = other.surfaces;
  if (!group) group = std::make_shared<int>(0);
  ++*group;
  shareCount = std::move(group);
}

void KTexture::release() {
  if (shareCount && *shareCount > 0) {
    --*shareCount;
  } else {
    if (glName != 0 && !renderTargetOwned) glDeleteTextures(1, &glName);
    video.reset();
  }
  // Whatever happened to the group, this record leaves it and starts a group of its own.
  shareCount = std::make_shared<int>(0);
  glName = 0;
  video.reset();
  valid = false;
  surfaces.clear();
  pushedMatrix_ = false;
}

// [SECTION] Uploads --------------------------------------------------------------------------

void KTexture::upload2D(int w, int h, GLenum format, GLenum type, bool mipmaps, bool linearFilter,
                        const void* pixels, int anisotropy, bool isHdr) {
  InitGLExtensions();
  release();
  width = w, height = h;
  target = GL_TEXTURE_2D;
  pixelType = type;
  valid = true;
  mipmap = mipmaps;
  linear = linearFilter;
  anisotropyLevel = anisotropy;
  hdr = isHdr;
  glName = CreateTexture2D(w, h, format, type, mipmaps, linearFilter ? GL_LINEAR : GL_NEAREST,
                           pixels, AnisotropyAmount(anisotropy, GLCapabilities().maxAnisotropy));
}

void KTexture::uploadBitmap(const float* pixels, int side, bool mipmaps, bool linearFilter,
                            int anisotropy, bool isHdr) {
  InitGLExtensions();
  release();
  if (pixels == nullptr || side <= 0) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(side) * static_cast<size_t>(side) * 4);
  FloatRGBAToBytesGLOrder(pixels, side, side, bytes.data());

  width = height = side;
  target = GL_TEXTURE_2D;
  pixelType = GL_UNSIGNED_BYTE;  // what the texture holds; the bitmap's floats are gone
  valid = true;
  mipmap = mipmaps;
  linear = linearFilter;
  anisotropyLevel = anisotropy;
  hdr = isHdr;

  glGenTextures(1, &glName);
  glBindTexture(GL_TEXTURE_2D, glName);
  SetFilters(GL_TEXTURE_2D, mipmaps, linearFilter);
  SetAnisotropy(GL_TEXTURE_2D, AnisotropyAmount(anisotropy, GLCapabilities().maxAnisotropy));
  PrepareMipmaps(GL_TEXTURE_2D, mipmaps);
  GLint oldAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
  FinishMipmaps(GL_TEXTURE_2D, mipmaps);
}

void KTexture::uploadCube(int side, bool mipmaps, bool linearFilter, const float* const faces[6],
                          int anisotropy) {
  InitGLExtensions();
  release();
  if (side <= 0) return;
  for (int k = 0; k < 6; ++k)
    if (faces[k] == nullptr) return;

  width = height = side;
  target = GL_TEXTURE_CUBE_MAP;
  pixelType = GL_UNSIGNED_BYTE;
  valid = true;
  mipmap = mipmaps;
  linear = linearFilter;
  anisotropyLevel = anisotropy;

  glGenTextures(1, &glName);
  glBindTexture(GL_TEXTURE_CUBE_MAP, glName);
  SetFilters(GL_TEXTURE_CUBE_MAP, mipmaps, linearFilter);
  // Cube maps take the level itself as the amount (2D uploads go through the table).
  SetAnisotropy(GL_TEXTURE_CUBE_MAP, static_cast<float>(anisotropy));
  PrepareMipmaps(GL_TEXTURE_CUBE_MAP, mipmaps);
  GLint oldAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The conversion clamps into this buffer: the faces belong to upstream operators.
  std::vector<uint8_t> bytes(static_cast<size_t>(side) * static_cast<size_t>(side) * 4);
  for (int k = 0; k < 6; ++k) {
    FloatRGBAToBytesGLOrder(faces[k], side, side, bytes.data());
    glTexImage2D(kCubeFaces[k], 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 bytes.data());
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
  FinishMipmaps(GL_TEXTURE_CUBE_MAP, mipmaps);
}

// [SECTION] Transform and quad ---------------------------------------------------------------

void KTexture::setTransform(const KVector3& position, const KVector3& rotation,
                            const KVector3& scale) {
  transform = Multiply(KMatrix34::Translation(position.x, position.y, position.z),
                       Multiply(EulerRotation(rotation), ScaleMatrix(scale)));
}

void KTexture::drawFullQuad(bool keepAspect) {
  InitGLExtensions();
  const KOverlay2D overlay(keepAspect);
  const KPushMatrix keep;
  glLoadIdentity();
  const bool sized = keepAspect && width > 0 && height > 0;
  DrawScreenQuad(sized ? static_cast<float>(width) : 1.0f,
                 sized ? static_cast<float>(height) : 1.0f, false);
}

// [SECTION] Binding --------------------------------------------------------------------------

void KTexture::bind(int unit) {
  if (!valid) return;
  InitGLExtensions();
  envMode = std::clamp(envMode, 0, 4);
  wrapS = std::clamp(wrapS, 0, 4);
  wrapT = std::clamp(wrapT, 0, 4);

  ActivateUnit(unit);
  glBindTexture(target, glName);
  glEnable(target);

  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(kEnvModes[envMode]));
  const float env[4] = {blendColor.x, blendColor.y, blendColor.z, blendColor.w};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);

  const bool cube = target == GL_TEXTURE_CUBE_MAP;
  SetTexGenMode(cube ? 2 : (mappingChannel == 0 ? 1 : 0));
  SetTextureMatrixFromModelview(eyeSpace);

  glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(kWrapModes[wrapS]));
  glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(kWrapModes[wrapT]));
  const float border[4] = {borderColor.x, borderColor.y, borderColor.z, borderColor.w};
  glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);

  SetFilters(target, mipmap, linear);

  pushedMatrix_ = false;
  if (!transform.IsIdentity() || atlasX > 1 || atlasY > 1 || cube) {
    const KMatrix34 m = AtlasMatrix(transform, atlasX, atlasY, atlasIndex);
    const KMatrixModeScope keepMode;
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    pushedMatrix_ = true;
    if (!m.IsIdentity()) {
      float gl[16];
      m.ToGL(gl);
      glMultMatrixf(gl);
    }
    if (cube) {
      // Turn the lookup toward the eye. The dot products are clamped: a unit vector may come
      // out a hair longer than 1, and acos would give NaN and an unusable matrix.
      const KVector3 d = CameraPositionForTextures() - cubePosition;
      const KVector3 q = Normalized(d);
      const float toY = std::acos(std::clamp(q.y, -1.0f, 1.0f)) / kDegToRad;
      const float toZ = std::acos(std::clamp(q.z, -1.0f, 1.0f)) / kDegToRad;
      glRotatef(q.x < 0.0f ? -toY : toY, 0.0f, 0.0f, 1.0f);
      glRotatef(toZ, 1.0f, 0.0f, 0.0f);
    }
  }
}

void KTexture::unbind(int unit) {
  if (!valid) return;
  InitGLExtensions();
  ActivateUnit(unit);
  if (pushedMatrix_) {
    const KMatrixModeScope keepMode;
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    pushedMatrix_ = false;
  }
  glDisable(target);
  SetTexGenMode(0);
}

// [SECTION] Proxy ----------------------------------------------------------------------------

void KTextureProxy::setTexture(KTexture* texture, int slot) {
  if (slot < 0 || slot > 7) return;
  textures[slot] = texture;
}

void KTextureProxy::copyFrom(const KTextureProxy& other) {
  std::copy(std::begin(other.textures), std::end(other.textures), std::begin(textures));
}

void KTextureProxy::bindAll() {
  for (int i = 0; i < 8; ++i)
    if (textures[i]) textures[i]->bind(i);
}

void KTextureProxy::unbindAll() {
  for (int i = 7; i >= 0; --i)
    if (textures[i]) textures[i]->unbind(i);
}

int KTextureProxy::activeSlots(int slots[8], bool uvOnly) const {
  int count = 0;
  for (int i = 0; i < 8; ++i) {
    const KTexture* t = textures[i];
    if (t == nullptr || !t->valid) continue;
    if (uvOnly && (t->mappingChannel <= 0 || t->target == GL_TEXTURE_CUBE_MAP)) continue;
    slots[count++] = i;
  }
  return count;
}

// [SECTION] Output factory -------------------------------------------------------------------

namespace {
// Replacing an output destroys the old record, whose destructor leaves its share group.
class KTextureFactory : public KOutputFactory {
 public:
  std::unique_ptr<KOutputObject> Create() override { return std::make_unique<KTexture>(); }
};
}  // namespace

KOutputFactory& TextureFactoryInstance() {
  static KTextureFactory factory;
  return factory;
}

}  // namespace drux
