// es_immediate - immediate mode, display lists, the vertex array and bitmaps on the ES back end.
//
// glBegin/glEnd records vertices with every attribute slot set inside the pair (a slot first set
// after some vertices is filled in for those with the value current before), packs the slots
// that were set into one interleaved array at glEnd and draws it from the stream buffer; slots
// never set take the current value as a constant attribute. A display list records the same
// packed batches, uploaded once into a buffer of their own (each distinct vertex once, drawn
// through indices: a software driver shades what it fetches), and the calls between them (matrix
// operations, state, bitmaps, other lists) as replayable calls. Bitmaps (glBitmap after
// glRasterPos) become one-byte textures drawn as window-aligned quads.
//
// Sections: Recorder, Current attributes, Begin and End, Display lists, Vertex array, Raster
// position and bitmaps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "gl/es_state.h"
#include "gl/gl.h"

namespace drux::es {

namespace {

// [SECTION] Recorder

constexpr int kFatFloats = kSlotCount * 4;

struct KRecorder {
  bool inside = false;
  GLenum mode = GL_TRIANGLES;
  uint32_t touched = 0;
  int count = 0;
  std::vector<float> fat;  // kFatFloats per vertex; only touched slots are written
  float cur[kSlotCount][4];
};

KRecorder& Rec() {
  static KRecorder r;
  return r;
}

// A batch of a display list: its packed vertices, the buffer they were uploaded to and the
// values the list leaves current.
struct KListDraw {
  KBatch batch;
  std::vector<float> data;
  GLuint buffer = 0;
  GLuint indexBuffer = 0;
  float last[kSlotCount][4];
  KListDraw() = default;
  KListDraw(const KListDraw&) = delete;
  KListDraw& operator=(const KListDraw&) = delete;
  ~KListDraw() {
    if (EsApi().glDeleteBuffers == nullptr) return;
    if (buffer != 0) EsApi().glDeleteBuffers(1, &buffer);
    if (indexBuffer != 0) EsApi().glDeleteBuffers(1, &indexBuffer);
  }
};

using KList = std::vector<std::function<void()>>;

struct KLists {
  std::unordered_map<GLuint, KList> lists;
  GLuint next = 1;
  bool compiling = false;
  GLuint compilingName = 0;
  GLenum compileMode = GL_COMPILE;
  KList compiled;
  int depth = 0;  // nesting of glCallList
};

KLists& Lists() {
  static KLists l;
  return l;
}

bool ValidMode(GLenum mode) {
  return mode <= GL_POLYGON;
}

// [SECTION] Current attributes

void SetSlot(int slot, const float v[4]) {
  KRecorder& r = Rec();
  const uint32_t bit = 1u << slot;
  if (r.inside) {
    if (!(r.touched & bit)) {
      // Vertices already recorded had the value current before this one.
      for (int i = 0; i < r.count; ++i)
        std::memcpy(&r.fat[static_cast<size_t>(i) * kFatFloats + slot * 4], r.cur[slot],
                    sizeof r.cur[slot]);
      r.touched |= bit;
    }
    std::memcpy(r.cur[slot], v, sizeof r.cur[slot]);
    return;
  }
  if (Compiling()) {
    const std::array<float, 4> copy{v[0], v[1], v[2], v[3]};
    return Record([=] { SetSlot(slot, copy.data()); });
  }
  std::memcpy(State().current[slot], v, 4 * sizeof(float));
  if (slot == kColorSlot) CurrentColorChanged();
}

void EmitVertex(float x, float y, float z) {
  KRecorder& r = Rec();
  if (!r.inside) return;  // a vertex outside glBegin/glEnd is ignored, as in GL
  r.cur[kPositionSlot][0] = x, r.cur[kPositionSlot][1] = y;
  r.cur[kPositionSlot][2] = z, r.cur[kPositionSlot][3] = 1;
  const size_t need = static_cast<size_t>(r.count + 1) * kFatFloats;
  if (need > r.fat.size()) r.fat.resize(std::max(need, r.fat.size() * 2));
  float* out = &r.fat[static_cast<size_t>(r.count) * kFatFloats];
  for (uint32_t bits = r.touched; bits != 0; bits &= bits - 1) {
    const int s = __builtin_ctz(bits);
    std::memcpy(out + s * 4, r.cur[s], 4 * sizeof(float));
  }
  ++r.count;
}

// Packs the recorded vertices' touched slots into `data` for `batch`.
void Pack(const KRecorder& r, KBatch& batch, std::vector<float>& data) {
  batch.mode = r.mode;
  batch.slots = r.touched;
  batch.count = r.count;
  LayoutBatch(batch);
  data.resize(static_cast<size_t>(r.count) * batch.stride);
  for (int i = 0; i < r.count; ++i) {
    const float* in = &r.fat[static_cast<size_t>(i) * kFatFloats];
    float* out = &data[static_cast<size_t>(i) * batch.stride];
    for (uint32_t bits = r.touched; bits != 0; bits &= bits - 1) {
      const int s = __builtin_ctz(bits);
      std::memcpy(out + batch.offset[s], in + s * 4, SlotWidth(s) * sizeof(float));
    }
  }
  batch.data = data.data();
}

void ApplyLast(uint32_t touched, const float last[kSlotCount][4]) {
  KState& s = State();
  for (uint32_t bits = touched & ~1u; bits != 0; bits &= bits - 1) {
    const int slot = __builtin_ctz(bits);
    std::memcpy(s.current[slot], last[slot], 4 * sizeof(float));
  }
  if (touched & (1u << kColorSlot)) CurrentColorChanged();
}

// Uploads a list batch ready to draw: quads and polygons as triangle lists.
void UploadListDraw(KListDraw& d) {
  bool expand = false;
  const GLenum native = NativeMode(d.batch.mode, expand);
  std::vector<float> expanded;
  const float* source = d.data.data();
  int count = d.batch.count;
  if (expand) {
    const std::vector<int> order = TriangleOrder(d.batch.mode, d.batch.count);
    expanded.resize(order.size() * d.batch.stride);
    for (size_t i = 0; i < order.size(); ++i)
      std::memcpy(&expanded[i * d.batch.stride],
                  &d.data[static_cast<size_t>(order[i]) * d.batch.stride],
                  d.batch.stride * sizeof(float));
    source = expanded.data();
    count = static_cast<int>(order.size());
  }
  // Vertices equal in every bit are one; the order of first use is kept, so the driver fetches
  // them as it would the list.
  const size_t vertexFloats = static_cast<size_t>(d.batch.stride);
  const size_t vertexBytes = vertexFloats * sizeof(float);
  std::unordered_map<std::string_view, uint32_t> seen;
  std::vector<float> unique;
  std::vector<uint32_t> indices(static_cast<size_t>(count));
  for (size_t i = 0; i < indices.size(); ++i) {
    const float* v = source + i * vertexFloats;
    const auto [at, added] =
        seen.emplace(std::string_view(reinterpret_cast<const char*>(v), vertexBytes), seen.size());
    if (added) unique.insert(unique.end(), v, v + vertexFloats);
    indices[i] = at->second;
  }
  const bool indexed = unique.size() < indices.size() * vertexFloats;
  if (indexed) source = unique.data();

  KEsApi& api = EsApi();
  api.glGenBuffers(1, &d.buffer);
  api.glBindBuffer(GL_ARRAY_BUFFER, d.buffer);
  const size_t stored = indexed ? unique.size() : indices.size() * vertexFloats;
  api.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stored * sizeof(float)), source,
                   GL_STATIC_DRAW);
  if (indexed) {
    api.glGenBuffers(1, &d.indexBuffer);
    api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indexBuffer);
    // Short indices below the restart index, should a program enable restarting.
    if (seen.size() < 0xFFFF) {
      const std::vector<uint16_t> shorts(indices.begin(), indices.end());
      api.glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                       static_cast<GLsizeiptr>(shorts.size() * sizeof(uint16_t)), shorts.data(),
                       GL_STATIC_DRAW);
      d.batch.indexType = GL_UNSIGNED_SHORT;
    } else {
      api.glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                       static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                       GL_STATIC_DRAW);
      d.batch.indexType = GL_UNSIGNED_INT;
    }
  }
  d.batch.buffer = d.buffer;
  d.batch.indexBuffer = d.indexBuffer;
  d.batch.bufferMode = native;
  d.batch.bufferCount = count;
  d.batch.data = d.data.data();
}

}  // namespace

void SetGenericAttribute(GLuint index, const float value[4]) {
  if (index >= static_cast<GLuint>(kSlotCount)) return SetError(GL_INVALID_VALUE);
  SetSlot(static_cast<int>(index), value);
}

void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  const float v[4] = {r, g, b, a};
  SetSlot(kColorSlot, v);
}
void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
  glColor4f(r, g, b, 1);
}
void glColor4fv(const GLfloat* v) {
  glColor4f(v[0], v[1], v[2], v[3]);
}
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  glColor4f(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
  const float v[4] = {x, y, z, 0};
  SetSlot(kNormalSlot, v);
}
void glTexCoord2f(GLfloat s, GLfloat t) {
  const float v[4] = {s, t, 0, 1};
  SetSlot(kFirstTexSlot, v);
}
void glMultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t) {
  const int u = static_cast<int>(unit) - GL_TEXTURE0;
  if (u < 0 || u >= kUnitCount) return SetError(GL_INVALID_ENUM);
  const float v[4] = {s, t, 0, 1};
  SetSlot(kFirstTexSlot + u, v);
}
void glVertex2f(GLfloat x, GLfloat y) {
  EmitVertex(x, y, 0);
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  EmitVertex(x, y, z);
}
void glVertex3fv(const GLfloat* v) {
  EmitVertex(v[0], v[1], v[2]);
}

void glRectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) {
  glBegin(GL_POLYGON);
  glVertex2f(x1, y1);
  glVertex2f(x2, y1);
  glVertex2f(x2, y2);
  glVertex2f(x1, y2);
  glEnd();
}

// [SECTION] Begin and End

void glBegin(GLenum mode) {
  KRecorder& r = Rec();
  if (r.inside) return SetError(GL_INVALID_OPERATION);
  if (!ValidMode(mode)) return SetError(GL_INVALID_ENUM);
  r.inside = true;
  r.mode = mode;
  r.touched = 1u << kPositionSlot;
  r.count = 0;
  std::memcpy(r.cur, State().current, sizeof r.cur);
}

void glEnd() {
  KRecorder& r = Rec();
  if (!r.inside) return SetError(GL_INVALID_OPERATION);
  r.inside = false;
  if (Compiling()) {
    auto d = std::make_shared<KListDraw>();
    Pack(r, d->batch, d->data);
    std::memcpy(d->last, r.cur, sizeof d->last);
    if (d->batch.count > 0) UploadListDraw(*d);
    Record([d] {
      if (d->batch.count > 0) DrawBatch(d->batch);
      ApplyLast(d->batch.slots, d->last);
    });
    return;
  }
  static std::vector<float> data;
  KBatch batch;
  Pack(r, batch, data);
  if (batch.count > 0) DrawBatch(batch);
  ApplyLast(r.touched, r.cur);
}

// [SECTION] Display lists

bool Compiling() {
  return Lists().compiling;
}

void Record(std::function<void()> call) {
  Lists().compiled.push_back(std::move(call));
}

GLuint glGenLists(GLsizei range) {
  if (range < 0) {
    SetError(GL_INVALID_VALUE);
    return 0;
  }
  if (range == 0) return 0;
  KLists& l = Lists();
  const GLuint base = l.next;
  l.next += static_cast<GLuint>(range);
  for (GLsizei i = 0; i < range; ++i) l.lists[base + static_cast<GLuint>(i)] = {};
  return base;
}

void glNewList(GLuint list, GLenum mode) {
  KLists& l = Lists();
  if (list == 0) return SetError(GL_INVALID_VALUE);
  if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) return SetError(GL_INVALID_ENUM);
  if (l.compiling || Rec().inside) return SetError(GL_INVALID_OPERATION);
  l.compiling = true;
  l.compilingName = list;
  l.compileMode = mode;
  l.compiled.clear();
}

void glEndList() {
  KLists& l = Lists();
  if (!l.compiling) return SetError(GL_INVALID_OPERATION);
  l.compiling = false;
  KList& list = l.lists[l.compilingName];
  list = std::move(l.compiled);
  l.compiled.clear();
  if (l.next <= l.compilingName) l.next = l.compilingName + 1;
  if (l.compileMode == GL_COMPILE_AND_EXECUTE) glCallList(l.compilingName);
}

void glCallList(GLuint list) {
  KLists& l = Lists();
  if (l.compiling) return Record([=] { glCallList(list); });
  auto it = l.lists.find(list);
  if (it == l.lists.end() || l.depth >= 64) return;
  ++l.depth;
  // A copy: a call inside the list may compile or delete lists.
  const KList calls = it->second;
  for (const auto& call : calls) call();
  --l.depth;
}

void glCallLists(GLsizei n, GLenum type, const GLvoid* lists) {
  if (n < 0) return SetError(GL_INVALID_VALUE);
  const GLuint base = State().listBase;
  for (GLsizei i = 0; i < n; ++i) {
    GLuint offset = 0;
    switch (type) {
      case GL_UNSIGNED_BYTE:
        offset = static_cast<const GLubyte*>(lists)[i];
        break;
      case GL_BYTE:
        offset = static_cast<GLuint>(static_cast<const GLbyte*>(lists)[i]);
        break;
      case GL_UNSIGNED_SHORT:
        offset = static_cast<const GLushort*>(lists)[i];
        break;
      case GL_SHORT:
        offset = static_cast<GLuint>(static_cast<const GLshort*>(lists)[i]);
        break;
      case GL_UNSIGNED_INT:
      case GL_INT:
        offset = static_cast<const GLuint*>(lists)[i];
        break;
      default:
        return SetError(GL_INVALID_ENUM);
    }
    glCallList(base + offset);
  }
}

void glListBase(GLuint base) {
  State().listBase = base;
}

void glDeleteLists(GLuint list, GLsizei range) {
  if (range < 0) return SetError(GL_INVALID_VALUE);
  for (GLsizei i = 0; i < range; ++i) Lists().lists.erase(list + static_cast<GLuint>(i));
}

GLboolean glIsList(GLuint list) {
  return Lists().lists.count(list) != 0 ? GL_TRUE : GL_FALSE;
}

// [SECTION] Vertex array

void glEnableClientState(GLenum array) {
  if (array == GL_VERTEX_ARRAY) State().vertexArray.enabled = true;
}

void glDisableClientState(GLenum array) {
  if (array == GL_VERTEX_ARRAY) State().vertexArray.enabled = false;
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (size < 2 || size > 4 || stride < 0) return SetError(GL_INVALID_VALUE);
  if (type != GL_FLOAT) return SetError(GL_INVALID_ENUM);  // the player's arrays are float
  KClientArray& a = State().vertexArray;
  a.size = size, a.type = type, a.stride = stride, a.pointer = pointer;
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (!ValidMode(mode)) return SetError(GL_INVALID_ENUM);
  if (first < 0 || count < 0) return SetError(GL_INVALID_VALUE);
  const KClientArray& a = State().vertexArray;
  // Arrays in buffer objects are never given through the floor: only client memory is read.
  if (!a.enabled || a.pointer == nullptr || State().arrayBuffer != 0 || count == 0) return;
  static std::vector<float> data;
  KBatch batch;
  batch.mode = mode;
  batch.slots = 1u << kPositionSlot;
  batch.count = count;
  LayoutBatch(batch);
  const size_t step = a.stride != 0 ? static_cast<size_t>(a.stride) : a.size * sizeof(float);
  const auto* base = static_cast<const uint8_t*>(a.pointer) + step * static_cast<size_t>(first);
  if (a.size == 4 && step == 4 * sizeof(float)) {
    // Already the packed layout: streamed from where it is.
    batch.data = reinterpret_cast<const float*>(base);
    DrawBatch(batch);
    return;
  }
  data.resize(static_cast<size_t>(count) * 4);
  for (GLsizei i = 0; i < count; ++i) {
    float v[4] = {0, 0, 0, 1};
    std::memcpy(v, base + step * static_cast<size_t>(i), a.size * sizeof(float));
    std::memcpy(&data[static_cast<size_t>(i) * 4], v, sizeof v);
  }
  batch.data = data.data();
  DrawBatch(batch);
}

// [SECTION] Raster position and bitmaps

namespace {
struct KGlyphTexture {
  GLuint name = 0;
  KGlyphTexture() = default;
  KGlyphTexture(const KGlyphTexture&) = delete;
  KGlyphTexture& operator=(const KGlyphTexture&) = delete;
  ~KGlyphTexture() {
    if (name != 0 && EsApi().glDeleteTextures != nullptr) EsApi().glDeleteTextures(1, &name);
  }
};

// One byte per pixel from GL's bitmap layout (most significant bit first, rows padded to the
// unpack alignment).
std::shared_ptr<KGlyphTexture> GlyphTexture(GLsizei w, GLsizei h, const GLubyte* bits) {
  auto glyph = std::make_shared<KGlyphTexture>();
  if (w <= 0 || h <= 0 || bits == nullptr) return glyph;
  KEsApi& api = EsApi();
  GLint alignment = 4;
  api.glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  const size_t rowBytes =
      (static_cast<size_t>((w + 7) / 8) + alignment - 1) / alignment * alignment;
  std::vector<GLubyte> bytes(static_cast<size_t>(w) * h);
  for (GLsizei y = 0; y < h; ++y)
    for (GLsizei x = 0; x < w; ++x)
      bytes[static_cast<size_t>(y) * w + x] =
          (bits[y * rowBytes + x / 8] & (0x80u >> (x % 8))) ? 255 : 0;
  GLint bound = 0;
  api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  api.glGenTextures(1, &glyph->name);
  api.glBindTexture(GL_TEXTURE_2D, glyph->name);
  api.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  api.glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
  api.glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  api.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return glyph;
}

void DrawGlyph(const std::shared_ptr<KGlyphTexture>& glyph, GLsizei w, GLsizei h, GLfloat xo,
               GLfloat yo, GLfloat xm, GLfloat ym) {
  KState& s = State();
  if (!s.rasterValid) return;
  if (glyph->name != 0) {
    const int x = static_cast<int>(std::floor(s.rasterPos[0] - xo));
    const int y = static_cast<int>(std::floor(s.rasterPos[1] - yo));
    DrawBitmapQuad(glyph->name, x, y, w, h, s.rasterPos[2], s.rasterColor);
  }
  s.rasterPos[0] += xm;
  s.rasterPos[1] += ym;
}
}  // namespace

void glRasterPos3f(GLfloat x, GLfloat y, GLfloat z) {
  if (Compiling()) return Record([=] { glRasterPos3f(x, y, z); });
  KState& s = State();
  const float object[4] = {x, y, z, 1};
  float eye[4], clip[4];
  Transform4(s.modelview.Top(), object, eye);
  Transform4(s.projection.Top(), eye, clip);
  const float w = clip[3];
  s.rasterValid =
      w > 0 && std::fabs(clip[0]) <= w && std::fabs(clip[1]) <= w && std::fabs(clip[2]) <= w;
  std::memcpy(s.rasterColor, s.current[kColorSlot], sizeof s.rasterColor);
  if (!s.rasterValid) return;
  GLint vp[4] = {0, 0, 0, 0};
  EsApi().glGetIntegerv(GL_VIEWPORT, vp);
  s.rasterPos[0] = static_cast<float>(vp[0]) + (clip[0] / w + 1) * 0.5f * static_cast<float>(vp[2]);
  s.rasterPos[1] = static_cast<float>(vp[1]) + (clip[1] / w + 1) * 0.5f * static_cast<float>(vp[3]);
  s.rasterPos[2] = (clip[2] / w + 1) * 0.5f;
  s.rasterPos[3] = w;
}

void glBitmap(GLsizei w, GLsizei h, GLfloat xo, GLfloat yo, GLfloat xm, GLfloat ym,
              const GLubyte* bits) {
  if (w < 0 || h < 0) return SetError(GL_INVALID_VALUE);
  auto glyph = GlyphTexture(w, h, bits);
  if (Compiling()) return Record([=] { DrawGlyph(glyph, w, h, xo, yo, xm, ym); });
  DrawGlyph(glyph, w, h, xo, yo, xm, ym);
}

// [SECTION] Texture units

void glActiveTexture(GLenum unit) {
  const int u = static_cast<int>(unit) - GL_TEXTURE0;
  if (u < 0 || u >= kUnitCount) return SetError(GL_INVALID_ENUM);
  if (Compiling()) return Record([=] { glActiveTexture(unit); });
  State().activeUnit = u;
  EsApi().glActiveTexture(unit);
}

void glClientActiveTexture(GLenum unit) {
  const int u = static_cast<int>(unit) - GL_TEXTURE0;
  if (u < 0 || u >= kUnitCount) return SetError(GL_INVALID_ENUM);
  State().clientUnit = u;
}

}  // namespace drux::es
