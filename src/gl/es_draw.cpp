// es_draw - how the ES back end draws a batch: quads and polygons split into triangles (the last
// vertex of each polygon last, so flat shading takes the colour GL takes), polygon modes other
// than fill drawn as line or point lists of the polygons that survive culling (decided on the CPU
// from clip coordinates, since lines are never culled), vertices streamed through one buffer
// mapped without synchronisation, attributes the batch does not carry given as constants.
//
// Sections: Layout, Primitives, Stream buffer, Back end set-up, Drawing, Polygon modes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/diagnostics.h"
#include "gl/es_state.h"
#include "gl/gl.h"

namespace drux::es {

// [SECTION] Layout

void LayoutBatch(KBatch& batch) {
  int at = 0;
  for (int s = 0; s < kSlotCount; ++s) {
    if (!(batch.slots & (1u << s))) continue;
    batch.offset[s] = at;
    at += SlotWidth(s);
  }
  batch.stride = at;
}

// [SECTION] Primitives

GLenum NativeMode(GLenum mode, bool& expand) {
  expand = mode == GL_QUADS || mode == GL_QUAD_STRIP || mode == GL_POLYGON;
  return expand ? GL_TRIANGLES : mode;
}

std::vector<int> TriangleOrder(GLenum mode, int count) {
  std::vector<int> order;
  if (mode == GL_QUADS) {
    for (int q = 0; q + 3 < count; q += 4) {
      for (int k : {0, 1, 3, 1, 2, 3}) order.push_back(q + k);
    }
  } else if (mode == GL_QUAD_STRIP) {
    for (int i = 0; 2 * i + 3 < count; ++i) {
      const int a = 2 * i, b = 2 * i + 1, c = 2 * i + 3, d = 2 * i + 2;
      for (int k : {a, b, c, d, a, c}) order.push_back(k);
    }
  } else if (mode == GL_POLYGON) {
    for (int i = 1; i + 1 < count; ++i) {
      for (int k : {i, i + 1, 0}) order.push_back(k);
    }
  } else {
    for (int i = 0; i < count; ++i) order.push_back(i);
  }
  return order;
}

namespace {

// [SECTION] Stream buffer

struct KBackend {
  bool ready = false;
  GLuint vao = 0;
  GLuint stream = 0;
  size_t streamSize = 4u << 20;
  size_t streamOffset = 0;
  uint32_t enabledArrays = 0;
  GLuint boundArrayBuffer = 0;
};

KBackend& Backend() {
  static KBackend b;
  return b;
}

void BindArrayBuffer(GLuint buffer) {
  // Always set: lists upload through the same binding point.
  EsApi().glBindBuffer(GL_ARRAY_BUFFER, buffer);
  Backend().boundArrayBuffer = buffer;
}

// Copies `bytes` into the stream buffer and returns their offset; the buffer is bound.
size_t Stream(const void* data, size_t bytes) {
  KBackend& b = Backend();
  KEsApi& api = EsApi();
  BindArrayBuffer(b.stream);
  GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
  if (bytes > b.streamSize) {
    b.streamSize = std::max(bytes, b.streamSize * 2);
    api.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.streamSize), nullptr,
                     GL_STREAM_DRAW);
    b.streamOffset = 0;
  } else if (b.streamOffset + bytes > b.streamSize) {
    // Orphaning: the draws still reading the old storage keep it; new data goes to fresh storage.
    api.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.streamSize), nullptr,
                     GL_STREAM_DRAW);
    b.streamOffset = 0;
  }
  const size_t at = b.streamOffset;
  void* p = api.glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(at),
                                 static_cast<GLsizeiptr>(bytes), access);
  if (p != nullptr) {
    std::memcpy(p, data, bytes);
    api.glUnmapBuffer(GL_ARRAY_BUFFER);
  }
  b.streamOffset = (at + bytes + 63) & ~static_cast<size_t>(63);
  return at;
}

}  // namespace

// [SECTION] Back end set-up

bool InitBackend(const char** missing) {
  KBackend& b = Backend();
  if (b.ready) return true;
  if (!LoadEsApi(missing)) return false;
  KEsApi& api = EsApi();
  api.glGenVertexArrays(1, &b.vao);
  api.glBindVertexArray(b.vao);
  api.glGenBuffers(1, &b.stream);
  BindArrayBuffer(b.stream);
  api.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.streamSize), nullptr, GL_STREAM_DRAW);
  b.ready = true;
  return true;
}

namespace {

// [SECTION] Drawing

constexpr int kTrianglePiece = 3 * 128;

// Points the slots the program reads at the batch's arrays (at `base` bytes into the bound
// buffer) or gives them the current value.
void SetAttributes(uint32_t used, const KBatch& batch, size_t base) {
  KBackend& b = Backend();
  KEsApi& api = EsApi();
  const KState& s = State();
  const auto stride = static_cast<GLsizei>(batch.stride * sizeof(float));
  uint32_t arrays = 0;
  for (uint32_t bits = used; bits != 0; bits &= bits - 1) {
    const int slot = __builtin_ctz(bits);
    const auto index = static_cast<GLuint>(slot);
    if (batch.slots & (1u << slot)) {
      arrays |= 1u << slot;
      const size_t at = base + static_cast<size_t>(batch.offset[slot]) * sizeof(float);
      api.glVertexAttribPointer(index, SlotWidth(slot), GL_FLOAT, GL_FALSE, stride,
                                reinterpret_cast<const void*>(at));
    } else {
      api.glVertexAttrib4fv(index, s.current[slot]);
    }
  }
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const uint32_t bit = 1u << slot;
    if ((arrays & bit) && !(b.enabledArrays & bit)) {
      api.glEnableVertexAttribArray(static_cast<GLuint>(slot));
    } else if (!(arrays & bit) && (b.enabledArrays & bit)) {
      api.glDisableVertexAttribArray(static_cast<GLuint>(slot));
    }
  }
  b.enabledArrays = arrays;
}

}  // namespace

void DrawPrepared(const KBatch& batch, uint32_t used) {
  if (!Backend().ready && !InitBackend(nullptr)) return;
  KEsApi& api = EsApi();
  if (batch.buffer != 0) {
    BindArrayBuffer(batch.buffer);
    SetAttributes(used, batch, 0);
    if (batch.indexBuffer != 0) {
      api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batch.indexBuffer);
      api.glDrawElements(batch.bufferMode, batch.bufferCount, batch.indexType, nullptr);
    } else {
      api.glDrawArrays(batch.bufferMode, 0, batch.bufferCount);
    }
    return;
  }
  bool expand = false;
  const GLenum native = NativeMode(batch.mode, expand);
  const float* data = batch.data;
  int count = batch.count;
  static std::vector<float> expanded;
  if (expand) {
    const std::vector<int> order = TriangleOrder(batch.mode, batch.count);
    expanded.resize(order.size() * batch.stride);
    for (size_t i = 0; i < order.size(); ++i)
      std::memcpy(&expanded[i * batch.stride],
                  batch.data + static_cast<size_t>(order[i]) * batch.stride,
                  batch.stride * sizeof(float));
    data = expanded.data();
    count = static_cast<int>(order.size());
  }
  if (count == 0) return;
  const size_t at = Stream(data, static_cast<size_t>(count) * batch.stride * sizeof(float));
  SetAttributes(used, batch, at);
  if (native != GL_TRIANGLES) {
    api.glDrawArrays(native, 0, count);
    return;
  }
  // Long triangle lists go in pieces of whole triangles (the same triangles in the same order):
  // a software driver that clips a draw walks all of its vertices each time its store of clipped
  // vertices fills, which grows with the square of the draw's length (shadow volumes).
  for (int first = 0; first < count; first += kTrianglePiece)
    api.glDrawArrays(native, first, std::min(kTrianglePiece, count - first));
}

namespace {

void DrawFilled(const KBatch& batch) {
  DrawPrepared(batch, BindProgramForDraw(batch.mode == GL_POINTS));
}

// [SECTION] Polygon modes

bool PolygonPrimitive(GLenum mode) {
  return mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN ||
         mode == GL_QUADS || mode == GL_QUAD_STRIP || mode == GL_POLYGON;
}

// The polygons of a batch as lists of vertex indices, each in its own winding.
std::vector<std::vector<int>> Polygons(GLenum mode, int count) {
  std::vector<std::vector<int>> polygons;
  switch (mode) {
    case GL_TRIANGLES:
      for (int i = 0; i + 2 < count; i += 3) polygons.push_back({i, i + 1, i + 2});
      break;
    case GL_TRIANGLE_STRIP:
      for (int i = 0; i + 2 < count; ++i) {
        if (i % 2 == 0) {
          polygons.push_back({i, i + 1, i + 2});
        } else {
          polygons.push_back({i + 1, i, i + 2});
        }
      }
      break;
    case GL_TRIANGLE_FAN:
      for (int i = 1; i + 1 < count; ++i) polygons.push_back({0, i, i + 1});
      break;
    case GL_QUADS:
      for (int i = 0; i + 3 < count; i += 4) polygons.push_back({i, i + 1, i + 2, i + 3});
      break;
    case GL_QUAD_STRIP:
      for (int i = 0; 2 * i + 3 < count; ++i)
        polygons.push_back({2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2});
      break;
    default: {
      std::vector<int> all(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) all[static_cast<size_t>(i)] = i;
      if (count >= 3) polygons.push_back(std::move(all));
      break;
    }
  }
  return polygons;
}

void DrawUnfilled(const KBatch& batch) {
  const KState& s = State();
  KEsApi& api = EsApi();
  const KMat4 mvp = Multiply4(s.projection.Top(), s.modelview.Top());
  GLint frontFace = GL_CCW, cullMode = GL_BACK;
  api.glGetIntegerv(GL_FRONT_FACE, &frontFace);
  api.glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
  const bool cull = api.glIsEnabled(GL_CULL_FACE) == GL_TRUE;

  std::vector<float> clip(static_cast<size_t>(batch.count) * 4);
  for (int i = 0; i < batch.count; ++i) {
    const float* p = batch.data + static_cast<size_t>(i) * batch.stride + batch.offset[0];
    Transform4(mvp, p, &clip[static_cast<size_t>(i) * 4]);
  }
  // Twice the signed window area, from homogeneous (x, y, w): right for polygons that cross
  // the eye plane too, where dividing by w first would flip them.
  auto area = [&](const std::vector<int>& poly) {
    double sum = 0;
    const float* a = &clip[static_cast<size_t>(poly[0]) * 4];
    for (size_t k = 1; k + 1 < poly.size(); ++k) {
      const float* b = &clip[static_cast<size_t>(poly[k]) * 4];
      const float* c = &clip[static_cast<size_t>(poly[k + 1]) * 4];
      sum += static_cast<double>(a[0]) * (b[1] * c[3] - c[1] * b[3]) -
             static_cast<double>(b[0]) * (a[1] * c[3] - c[1] * a[3]) +
             static_cast<double>(c[0]) * (a[1] * b[3] - b[1] * a[3]);
    }
    return sum;
  };

  std::vector<int> fill, lines, points;
  for (const std::vector<int>& poly : Polygons(batch.mode, batch.count)) {
    const double a = area(poly);
    const bool front = (a > 0) == (frontFace == GL_CCW);
    if (cull && (cullMode == GL_FRONT_AND_BACK || (cullMode == GL_FRONT) == front)) continue;
    const GLenum mode = s.polygonMode[front ? 0 : 1];
    if (mode == GL_FILL) {
      for (size_t k = 1; k + 1 < poly.size(); ++k) {
        for (int v : {poly[k], poly[k + 1], poly[0]}) fill.push_back(v);
      }
    } else if (mode == GL_LINE) {
      for (size_t k = 0; k < poly.size(); ++k) {
        lines.push_back(poly[k]);
        lines.push_back(poly[(k + 1) % poly.size()]);
      }
    } else {
      points.insert(points.end(), poly.begin(), poly.end());
    }
  }
  auto draw = [&](const std::vector<int>& order, GLenum mode) {
    if (order.empty()) return;
    std::vector<float> data(order.size() * batch.stride);
    for (size_t i = 0; i < order.size(); ++i)
      std::memcpy(&data[i * batch.stride],
                  batch.data + static_cast<size_t>(order[i]) * batch.stride,
                  batch.stride * sizeof(float));
    KBatch part = batch;
    part.mode = mode;
    part.count = static_cast<int>(order.size());
    part.data = data.data();
    part.buffer = 0;
    part.indexBuffer = 0;
    DrawFilled(part);
  };
  draw(fill, GL_TRIANGLES);
  draw(lines, GL_LINES);
  draw(points, GL_POINTS);
}

}  // namespace

void DrawBatch(const KBatch& batch) {
  if (batch.count == 0 || (!Backend().ready && !InitBackend(nullptr))) return;
  const KState& s = State();
  if (PolygonPrimitive(batch.mode) &&
      (s.polygonMode[0] != GL_FILL || s.polygonMode[1] != GL_FILL)) {
    DrawUnfilled(batch);
    return;
  }
  DrawFilled(batch);
}

}  // namespace drux::es
