// es_textures - textures and read-back on the ES back end.
//
// Uploads are given in the formats of desktop GL (sized internal formats such as GL_RGBA8 or
// GL_LUMINANCE8, float pixels into 8-bit textures, RGB textures fed RGBA rows); they become
// formats ES 3 accepts: luminance and alpha textures one- and two-channel ones read through a
// swizzle, an RGB texture fed RGBA rows an RGBA texture whose alpha reads as one, float pixels
// converted to bytes as the driver converts them (clamped, times 255, rounded). GL_GENERATE_MIPMAP
// becomes glGenerateMipmap after each level-0 upload, GL_CLAMP clamps to the edge, and a border
// colour is kept where the driver has border clamping. Each texture's record (base format, sizes,
// the wrap modes asked for) answers what ES cannot be asked, and tells the generated programs how
// the environment combines it. glGetTexImage and float or RGB glReadPixels read through a frame
// buffer in RGBA bytes.
//
// Sections: Records, Binding, Uploads, Parameters, Read-back.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "gl/es_state.h"
#include "gl/gl.h"

namespace drux::es {

namespace {

// [SECTION] Records

struct KTextureRecord {
  GLenum base = GL_RGBA;       // GL_RGBA, GL_RGB, GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA
  GLint requested = GL_RGBA8;  // the internal format the upload asked for
  int width = 0, height = 0;
  bool autoMipmap = false;
  uint32_t cubeFaces = 0;     // faces defined at level 0
  GLenum esFormat = GL_RGBA;  // the format ES stores it in (and takes sub-images in)
  GLint wrap[2] = {GL_REPEAT, GL_REPEAT};
};

std::unordered_map<GLuint, KTextureRecord>& Records() {
  static std::unordered_map<GLuint, KTextureRecord> records;
  return records;
}

bool IsCubeFace(GLenum target) {
  return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

// The texture an upload or parameter call on `target` reaches.
GLuint BoundTo(GLenum target) {
  const KUnitState& u = State().units[State().activeUnit];
  return (target == GL_TEXTURE_CUBE_MAP || IsCubeFace(target)) ? u.boundCube : u.bound2D;
}

KTextureRecord& RecordOf(GLenum target) {
  return Records()[BoundTo(target)];
}

GLenum BaseFormat(GLint internal, GLenum format) {
  switch (internal) {
    case GL_RGBA:
    case GL_RGBA8:
    case 4:
      return GL_RGBA;
    case GL_RGB:
    case GL_RGB8:
    case 3:
      return GL_RGB;
    case GL_ALPHA:
    case GL_ALPHA8:
      return GL_ALPHA;
    case GL_LUMINANCE:
    case GL_LUMINANCE8:
    case 1:
      return GL_LUMINANCE;
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE8_ALPHA8:
    case 2:
      return GL_LUMINANCE_ALPHA;
    default:
      return format == GL_RGB ? GL_RGB : GL_RGBA;
  }
}

int Components(GLenum format) {
  switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_RED:
      return 1;
    case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB:
      return 3;
    default:
      return 4;
  }
}

// Luminance and alpha textures are stored as one- and two-channel textures read through a
// swizzle: sampled alike, and unlike ES's own luminance formats they can be rendered to, read
// back and given mipmaps.
bool Sticky(GLenum base) {
  return base == GL_ALPHA || base == GL_LUMINANCE || base == GL_LUMINANCE_ALPHA;
}

// The format ES stores a texture of `base` in when its level 0 comes in `format`: RGB textures
// fed RGBA rows are stored as RGBA.
GLenum StoredFormat(GLenum base, GLenum format) {
  if (base == GL_LUMINANCE_ALPHA) return GL_RG;
  if (Sticky(base)) return GL_RED;
  return format == GL_RGB && base == GL_RGB ? GL_RGB : GL_RGBA;
}

GLint StoredInternal(GLenum esFormat) {
  switch (esFormat) {
    case GL_RED:
      return GL_R8;
    case GL_RG:
      return GL_RG8;
    case GL_RGB:
      return GL_RGB8;
    default:
      return GL_RGBA8;
  }
}

int StoredComponents(GLenum esFormat) {
  return esFormat == GL_RED ? 1 : (esFormat == GL_RG ? 2 : Components(esFormat));
}

void SetSwizzle(GLenum target, GLenum base) {
  GLint s[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  if (base == GL_LUMINANCE) s[1] = s[2] = GL_RED, s[3] = GL_ONE;
  if (base == GL_ALPHA) s[0] = s[1] = s[2] = GL_ZERO, s[3] = GL_RED;
  if (base == GL_LUMINANCE_ALPHA) s[1] = s[2] = GL_RED, s[3] = GL_GREEN;
  if (base == GL_RGB) s[3] = GL_ONE;
  const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                           GL_TEXTURE_SWIZZLE_A};
  for (int i = 0; i < 4; ++i) EsApi().glTexParameteri(target, names[i], s[i]);
}

// The bytes of a w x h image in `esFormat` for a texture of `base`, read from `pixels` in
// `format`/`type` under the current unpack alignment and row length. Empty when the source is
// already in that layout (the caller passes it on).
std::vector<uint8_t> Convert(GLenum base, GLenum esFormat, int w, int h, GLenum format, GLenum type,
                             const void* pixels) {
  KEsApi& api = EsApi();
  if (pixels == nullptr || w <= 0 || h <= 0) return {};
  if (type == GL_UNSIGNED_BYTE && (format == esFormat || (Sticky(base) && format == base)))
    return {};
  GLint alignment = 4, rowLength = 0;
  api.glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  api.glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  const int inComponents = Components(format);
  const size_t componentBytes = type == GL_FLOAT ? 4 : 1;
  const size_t rowPixels = rowLength > 0 ? static_cast<size_t>(rowLength) : static_cast<size_t>(w);
  size_t rowBytes = rowPixels * inComponents * componentBytes;
  rowBytes = (rowBytes + alignment - 1) / alignment * alignment;
  const int outComponents = StoredComponents(esFormat);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * outComponents);
  const auto* in = static_cast<const uint8_t*>(pixels);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = in + rowBytes * static_cast<size_t>(y);
    for (int x = 0; x < w; ++x) {
      float v[4] = {0, 0, 0, 1};
      for (int c = 0; c < inComponents; ++c) {
        if (type == GL_FLOAT) {
          float f;
          std::memcpy(&f, row + (static_cast<size_t>(x) * inComponents + c) * 4, 4);
          v[c] = f;
        } else {
          v[c] = row[static_cast<size_t>(x) * inComponents + c] / 255.0f;
        }
      }
      // The source as the RGBA GL makes of it.
      if (format == GL_ALPHA) v[3] = v[0], v[0] = 0;
      if (format == GL_LUMINANCE_ALPHA) v[3] = v[1], v[1] = v[2] = v[0];
      if (format == GL_LUMINANCE) v[1] = v[2] = v[0];
      float o[4] = {v[0], v[1], v[2], v[3]};
      if (esFormat == GL_RED && base == GL_ALPHA) o[0] = v[3];
      if (esFormat == GL_RG) o[1] = v[3];
      uint8_t* dst = &out[(static_cast<size_t>(y) * w + x) * outComponents];
      for (int c = 0; c < outComponents; ++c)
        dst[c] = static_cast<uint8_t>(std::lrint(std::clamp(o[c], 0.0f, 1.0f) * 255.0f));
    }
  }
  return out;
}

void Regenerate(GLenum target, const KTextureRecord& r) {
  if (!r.autoMipmap) return;
  if (IsCubeFace(target)) {
    if (r.cubeFaces != 0x3F) return;  // a cube builds its chain once all faces are there
    EsApi().glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    return;
  }
  EsApi().glGenerateMipmap(target);
}

}  // namespace

uint32_t TextureFormatBits(GLuint texture) {
  auto it = Records().find(texture);
  const GLenum base = it == Records().end() ? GL_RGBA : it->second.base;
  switch (base) {
    case GL_RGB:
    case GL_LUMINANCE:
      return kHasColor;
    case GL_ALPHA:
      return kHasAlpha;
    default:
      return kHasColor | kHasAlpha;
  }
}

// [SECTION] Binding

void glBindTexture(GLenum target, GLuint texture) {
  if (Compiling()) return Record([=] { glBindTexture(target, texture); });
  KUnitState& u = State().units[State().activeUnit];
  if (target == GL_TEXTURE_CUBE_MAP) {
    u.boundCube = texture;
  } else if (target == GL_TEXTURE_2D) {
    u.bound2D = texture;
  }
  EsApi().glBindTexture(target, texture);
  Touch(kUnitGroup);
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
  for (GLsizei i = 0; i < n; ++i) {
    Records().erase(textures[i]);
    for (KUnitState& u : State().units) {
      if (u.bound2D == textures[i]) u.bound2D = 0;
      if (u.boundCube == textures[i]) u.boundCube = 0;
    }
  }
  EsApi().glDeleteTextures(n, textures);
}

// [SECTION] Uploads

namespace {

// Converted pixels are packed rows: while they are uploaded the caller's unpack settings (which
// describe its own layout) step aside, and come back afterwards.
class KTightUnpackScope {
 public:
  explicit KTightUnpackScope(bool active) : active_(active) {
    if (!active_) return;
    KEsApi& api = EsApi();
    api.glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment_);
    api.glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength_);
    api.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    api.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  ~KTightUnpackScope() {
    if (!active_) return;
    KEsApi& api = EsApi();
    api.glPixelStorei(GL_UNPACK_ALIGNMENT, alignment_);
    api.glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength_);
  }
  KTightUnpackScope(const KTightUnpackScope&) = delete;
  KTightUnpackScope& operator=(const KTightUnpackScope&) = delete;

 private:
  bool active_;
  GLint alignment_ = 4, rowLength_ = 0;
};

}  // namespace

void glTexImage2D(GLenum t, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels) {
  KEsApi& api = EsApi();
  if (border != 0) return SetError(GL_INVALID_VALUE);
  if (format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL) {
    api.glTexImage2D(t, level, internal == GL_DEPTH_COMPONENT32 ? GL_DEPTH_COMPONENT24 : internal,
                     w, h, 0, format,
                     format == GL_DEPTH_STENCIL ? GL_UNSIGNED_INT_24_8 : GL_UNSIGNED_INT, nullptr);
    return;
  }
  KTextureRecord& r = RecordOf(t);
  const GLenum base = BaseFormat(internal, format);
  const GLenum esFormat = StoredFormat(base, format);
  const std::vector<uint8_t> converted = Convert(base, esFormat, w, h, format, type, pixels);
  const void* data = converted.empty() ? pixels : converted.data();
  {
    const KTightUnpackScope tight(!converted.empty());
    api.glTexImage2D(t, level, StoredInternal(esFormat), w, h, 0, esFormat, GL_UNSIGNED_BYTE, data);
  }
  if (level != 0) return;
  r.base = base;
  r.esFormat = esFormat;
  r.requested = internal;
  r.width = w, r.height = h;
  SetSwizzle(IsCubeFace(t) ? GL_TEXTURE_CUBE_MAP : t, base);
  if (IsCubeFace(t)) r.cubeFaces |= 1u << (t - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
  if (pixels != nullptr) Regenerate(t, r);
}

void glTexSubImage2D(GLenum t, GLint level, GLint xo, GLint yo, GLsizei w, GLsizei h, GLenum format,
                     GLenum type, const GLvoid* pixels) {
  KEsApi& api = EsApi();
  KTextureRecord& r = RecordOf(t);
  const GLenum esFormat = r.esFormat;
  const std::vector<uint8_t> converted = Convert(r.base, esFormat, w, h, format, type, pixels);
  const void* data = converted.empty() ? pixels : converted.data();
  {
    const KTightUnpackScope tight(!converted.empty());
    api.glTexSubImage2D(t, level, xo, yo, w, h, esFormat, GL_UNSIGNED_BYTE, data);
  }
  if (level == 0) Regenerate(t, r);
}

void glCopyTexSubImage2D(GLenum t, GLint level, GLint xo, GLint yo, GLint x, GLint y, GLsizei w,
                         GLsizei h) {
  EsApi().glCopyTexSubImage2D(t, level, xo, yo, x, y, w, h);
  if (level == 0) Regenerate(t, RecordOf(t));
}

void glGenerateMipmap(GLenum target) {
  EsApi().glGenerateMipmap(target);
}

// [SECTION] Parameters

namespace {
bool BorderClampAvailable() {
  static const int available = [] {
    const auto* version = reinterpret_cast<const char*>(EsApi().glGetString(GL_VERSION));
    if (version != nullptr && std::strstr(version, "OpenGL ES 3.") != nullptr && version[12] >= '2')
      return 1;
    GLint count = 0;
    EsApi().glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
      const auto* name = reinterpret_cast<const char*>(EsApi().glGetStringi(GL_EXTENSIONS, i));
      if (name != nullptr && (std::strcmp(name, "GL_EXT_texture_border_clamp") == 0 ||
                              std::strcmp(name, "GL_OES_texture_border_clamp") == 0))
        return 1;
    }
    return 0;
  }();
  return available != 0;
}

GLint EsWrap(GLint mode) {
  if (mode == GL_CLAMP) return GL_CLAMP_TO_EDGE;
  if (mode == GL_CLAMP_TO_BORDER && !BorderClampAvailable()) return GL_CLAMP_TO_EDGE;
  return mode;
}
}  // namespace

void glTexParameterf(GLenum t, GLenum pname, GLfloat param) {
  if (pname == GL_GENERATE_MIPMAP || pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T ||
      pname == GL_TEXTURE_MIN_FILTER || pname == GL_TEXTURE_MAG_FILTER) {
    glTexParameteri(t, pname, static_cast<GLint>(param));
    return;
  }
  EsApi().glTexParameterf(t, pname, param);
}

void glTexParameteri(GLenum t, GLenum pname, GLint param) {
  KTextureRecord& r = RecordOf(t);
  switch (pname) {
    case GL_GENERATE_MIPMAP:
      r.autoMipmap = param != 0;
      return;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
      r.wrap[pname == GL_TEXTURE_WRAP_S ? 0 : 1] = param;
      EsApi().glTexParameteri(t, pname, EsWrap(param));
      return;
    case GL_TEXTURE_PRIORITY:
    case GL_DEPTH_TEXTURE_MODE:
      return;
    default:
      EsApi().glTexParameteri(t, pname, param);
  }
}

void glTexParameterfv(GLenum t, GLenum pname, const GLfloat* params) {
  if (pname == GL_TEXTURE_BORDER_COLOR) {
    if (BorderClampAvailable()) EsApi().glTexParameterfv(t, pname, params);
    return;
  }
  glTexParameterf(t, pname, params[0]);
}

void glGetTexParameteriv(GLenum t, GLenum pname, GLint* params) {
  const KTextureRecord& r = RecordOf(t);
  if (pname == GL_GENERATE_MIPMAP) {
    params[0] = r.autoMipmap ? GL_TRUE : GL_FALSE;
  } else if (pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T) {
    params[0] = r.wrap[pname == GL_TEXTURE_WRAP_S ? 0 : 1];
  } else {
    EsApi().glGetTexParameteriv(t, pname, params);
  }
}

void glGetTexParameterfv(GLenum t, GLenum pname, GLfloat* params) {
  if (pname == GL_TEXTURE_BORDER_COLOR && !BorderClampAvailable()) {
    std::fill(params, params + 4, 0.0f);
    return;
  }
  if (pname == GL_GENERATE_MIPMAP || pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T) {
    GLint v = 0;
    glGetTexParameteriv(t, pname, &v);
    params[0] = static_cast<float>(v);
    return;
  }
  EsApi().glGetTexParameterfv(t, pname, params);
}

void glGetTexLevelParameteriv(GLenum t, GLint level, GLenum pname, GLint* params) {
  auto it = Records().find(BoundTo(t));
  const bool known = it != Records().end() && it->second.width > 0;
  const KTextureRecord empty;
  const KTextureRecord& r = known ? it->second : empty;
  switch (pname) {
    case GL_TEXTURE_WIDTH:
      params[0] = known ? std::max(1, r.width >> level) : 0;
      break;
    case GL_TEXTURE_HEIGHT:
      params[0] = known ? std::max(1, r.height >> level) : 0;
      break;
    case GL_TEXTURE_INTERNAL_FORMAT:
      params[0] = known ? r.requested : 1;
      break;
    default:
      params[0] = 0;
  }
}

// [SECTION] Read-back

namespace {

// Reads `w` x `h` RGBA bytes of the read frame buffer at (x, y), rows packed.
std::vector<uint8_t> ReadRGBA(GLint x, GLint y, GLsizei w, GLsizei h) {
  KEsApi& api = EsApi();
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  GLint alignment = 4;
  api.glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  api.glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  api.glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  return rgba;
}

// Writes RGBA bytes to `pixels` in `format`/`type`, rows padded to the pack alignment.
void WriteOut(const std::vector<uint8_t>& rgba, GLsizei w, GLsizei h, GLenum format, GLenum type,
              void* pixels) {
  GLint alignment = 4;
  EsApi().glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  const int comps = Components(format);
  const size_t size = type == GL_FLOAT ? 4 : 1;
  size_t rowBytes = static_cast<size_t>(w) * comps * size;
  rowBytes = (rowBytes + alignment - 1) / alignment * alignment;
  auto* out = static_cast<uint8_t*>(pixels);
  for (GLsizei y = 0; y < h; ++y) {
    for (GLsizei x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      uint8_t v[4] = {p[0], p[1], p[2], p[3]};
      if (format == GL_ALPHA) v[0] = p[3];
      if (format == GL_LUMINANCE_ALPHA) v[1] = p[3];
      for (int c = 0; c < comps; ++c) {
        uint8_t* at =
            out + rowBytes * static_cast<size_t>(y) + (static_cast<size_t>(x) * comps + c) * size;
        if (type == GL_FLOAT) {
          const float f = v[c] / 255.0f;
          std::memcpy(at, &f, 4);
        } else {
          *at = v[c];
        }
      }
    }
  }
}

}  // namespace

void glReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                  GLvoid* pixels) {
  // Stencil and depth read-back are extensions on ES (NV_read_stencil, NV_read_depth): what the
  // driver has, it answers.
  if ((format == GL_RGBA && type == GL_UNSIGNED_BYTE) || format == GL_STENCIL_INDEX ||
      format == GL_DEPTH_COMPONENT) {
    EsApi().glReadPixels(x, y, w, h, format, type, pixels);
    return;
  }
  if (w <= 0 || h <= 0) return;
  WriteOut(ReadRGBA(x, y, w, h), w, h, format, type, pixels);
}

void glGetTexImage(GLenum t, GLint level, GLenum format, GLenum type, GLvoid* pixels) {
  KEsApi& api = EsApi();
  const GLuint texture = BoundTo(t);
  auto it = Records().find(texture);
  if (it == Records().end() || it->second.width <= 0) return;
  const KTextureRecord& r = it->second;
  const int w = std::max(1, r.width >> level), h = std::max(1, r.height >> level);
  GLint readFbo = 0;
  api.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
  GLuint fbo = 0;
  api.glGenFramebuffers(1, &fbo);
  api.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  const GLenum image = t == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : t;
  api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, image, texture, level);
  std::vector<uint8_t> rgba;
  if (api.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    rgba = ReadRGBA(0, 0, w, h);
  api.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
  api.glDeleteFramebuffers(1, &fbo);
  if (rgba.empty()) return;
  // A frame buffer read ignores the swizzle: the stored channels become what sampling sees.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    uint8_t* p = &rgba[i];
    if (r.base == GL_LUMINANCE) p[1] = p[2] = p[0], p[3] = 255;
    if (r.base == GL_ALPHA) p[3] = p[0], p[0] = p[1] = p[2] = 0;
    if (r.base == GL_LUMINANCE_ALPHA) p[3] = p[1], p[1] = p[2] = p[0];
    if (r.base == GL_RGB) p[3] = 255;
  }
  WriteOut(rgba, w, h, format, type, pixels);
}

}  // namespace drux::es
