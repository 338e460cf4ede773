// embedded_mesh - readers and writers of the embedded mesh formats (see embedded_mesh.h).
//
// Sections: Byte reader | Frames | Simple variant | Full variant | Transform animation | Encoders
#include "mesh/embedded_mesh.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "mesh/object.h"
#include "mesh/uv_channel.h"

namespace drux {

// [SECTION] Byte reader

namespace {

// A bounds-checked view over the input bytes: any read that would run past the end yields 0
// instead of failing. Each loader therefore checks section sizes with Has before trusting a count.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> d) : d_(d) {}
  uint64_t size() const { return d_.size(); }
  // True when n bytes are present at `at`; 64-bit throughout so no count can wrap.
  bool Has(uint64_t at, uint64_t n) const { return at <= d_.size() && d_.size() - at >= n; }
  // Bytes are copied as stored in the host's byte order, with no swapping.
  int32_t I32(uint64_t at) const {
    int32_t v = 0;
    if (Has(at, 4)) std::memcpy(&v, d_.data() + at, 4);
    return v;
  }
  float F32(uint64_t at) const {
    float v = 0;
    if (Has(at, 4)) std::memcpy(&v, d_.data() + at, 4);
    return v;
  }
  int16_t I16(uint64_t at) const {
    int16_t v = 0;
    if (Has(at, 2)) std::memcpy(&v, d_.data() + at, 2);
    return v;
  }
  // Reads 12 consecutive floats, the stored 3x4 matrix layout used by every variant.
  void Matrix(uint64_t at, float out[12]) const {
    for (int i = 0; i < 12; ++i) out[i] = F32(at + 4 * static_cast<uint64_t>(i));
  }

 private:
  std::span<const uint8_t> d_;
};

// One face is three corner indices, a smoothing group and a material id, all i32: 20 bytes.
constexpr uint64_t kFaceRecord = 20;

// Faces of five i32 each; a face with a corner outside 0..V-1 is dropped.
void ReadFaces(const Reader& r, uint64_t at, int64_t F, int64_t V, KObject& m,
               std::vector<int64_t>* kept) {
  m.faces.clear();
  m.faces.reserve(static_cast<size_t>(F));
  for (int64_t i = 0; i < F; ++i) {
    // Offsets are computed in 64 bits from the source face index, so the record position ignores
    // faces dropped before it.
    const uint64_t o = at + static_cast<uint64_t>(i) * kFaceRecord;
    KFace f;
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      f.corner[k] = r.I32(o + 4 * static_cast<uint64_t>(k));
      if (f.corner[k] < 0 || f.corner[k] >= V) ok = false;
    }
    // A dropped face leaves no gap in m.faces. kept records the source index of each kept face, so
    // that normals and UVs stored per source face can be matched later.
    if (!ok) continue;
    f.smoothGroups = r.I32(o + 12);
    f.materialId = r.I32(o + 16);
    f.cornerCount = 3;
    m.faces.push_back(f);
    if (kept) kept->push_back(i);
  }
}

}  // namespace

// [SECTION] Frames

KFramePick PickFrame(float t, int32_t frameCount, int32_t first, int32_t last) {
  KFramePick p;
  // The count comes from first/last, in 64 bits. When last < first, the pick is returned as
  // constructed.
  const int64_t frames = static_cast<int64_t>(last) - first + 1;
  if (frames <= 0) return p;
  float e;
  // In 64 bits: a stored count or last frame of -2147483648 must not overflow.
  const int64_t lastIndex = static_cast<int64_t>(frameCount) - 1;
  // t is clamped to 0..frameCount-1 and truncated to a whole frame e; the fraction is what t
  // exceeds e by.
  if (t > static_cast<float>(lastIndex))
    e = static_cast<float>(lastIndex);
  else if (t < 0)
    e = 0;
  else
    e = std::trunc(t);
  p.fraction = t - e;
  // Indices are clamped to the frames present: the frame count and the first/last range are
  // stored separately and need not agree.
  auto clampFrame = [&](int64_t i) { return i < 0 ? 0 : (i >= frames ? frames - 1 : i); };
  // Inside first..last, frame e blends toward e+1 unless e is the last frame. For example, with
  // first 0, last 9 and t 3.25, frames 3 and 4 blend at 0.25, while t 9.0 gives frame 9 alone.
  if (static_cast<float>(first) <= t && t <= static_cast<float>(last)) {
    const int64_t ei = static_cast<int64_t>(e) - first;
    p.a = clampFrame(ei);
    if (e <= static_cast<float>(static_cast<int64_t>(last) - 1)) {
      p.mode = KFramePick::kBlend;
      p.b = clampFrame(ei + 1);
    } else {
      p.mode = KFramePick::kSingle;
    }
  } else if (t > static_cast<float>(last)) {
    p.mode = KFramePick::kSingle;
    p.a = frames - 1;
  }
  return p;
}

// [SECTION] Simple variant

bool LoadSimpleMesh(KObject& m, std::span<const uint8_t> data) {
  if (data.size() < kEmbeddedMeshMinimum) return false;
  const Reader r(data);
  // The mesh's material and shader are released before parsing.
  m.Release();
  float xf[12];
  // Layout: V at 16, F at 20, the matrix at 24..71, K at 72, then either packed data from 80 or
  // raw coordinates from 76.
  r.Matrix(24, xf);
  m.SetTransformFromFloats(xf, nullptr);
  const int64_t V = r.I32(16), F = r.I32(20), K = r.I32(72);
  if (V < 0 || F < 0) return false;
  std::vector<float> coords;
  uint64_t facesAt;
  // Packed data holds exactly 3V coordinates: one stored value plus K differences. For example,
  // V=2 gives K=5, six coordinates, differences at 88..97 and faces from 98.
  if (K + 1 == 3 * V) {
    // Packed: a first coordinate, a step, then K 16-bit differences.
    if (!r.Has(88, static_cast<uint64_t>(K) * 2)) return false;
    coords.resize(static_cast<size_t>(K) + 1);
    coords[0] = r.F32(80);
    const float d = r.F32(84);
    // Each 16-bit difference is scaled by the step and added to the previous decoded coordinate,
    // so values are rebuilt cumulatively.
    for (int64_t i = 1; i <= K; ++i)
      coords[i] =
          static_cast<float>(r.I16(88 + 2 * static_cast<uint64_t>(i - 1))) * d + coords[i - 1];
    facesAt = 88 + static_cast<uint64_t>(K) * 2;
  } else {
    if (!r.Has(76, static_cast<uint64_t>(V) * 12)) return false;
    coords.resize(static_cast<size_t>(V) * 3);
    for (int64_t i = 0; i < 3 * V; ++i) coords[i] = r.F32(76 + 4 * static_cast<uint64_t>(i));
    facesAt = 76 + static_cast<uint64_t>(V) * 12;
  }
  // The whole face table must be present before any vertex is written. A truncated file therefore
  // leaves the vertices and faces as they were.
  if (!r.Has(facesAt, static_cast<uint64_t>(F) * kFaceRecord)) return false;
  m.vertices.resize(static_cast<size_t>(V));
  for (int64_t i = 0; i < V; ++i)
    m.vertices[i].position = {coords[3 * i], coords[3 * i + 1], coords[3 * i + 2], 1};
  ReadFaces(r, facesAt, F, V, m, nullptr);
  // All derived data is marked dirty, since positions and faces were replaced.
  m.SetAllDirty();
  return true;
}

// [SECTION] Full variant

bool LoadFullMesh(KObject& m, std::span<const uint8_t> data, float t) {
  if (data.size() < kEmbeddedMeshMinimum) return false;
  const Reader r(data);
  m.Release();
  // Every failure path releases the mesh again before reporting false.
  auto fail = [&] {
    m.Release();
    return false;
  };
  // Layout: the animation flags at 4 and 8, frame count/first/last at 20..28, the base matrix at
  // 36..83, V at 84, F at 88, then positions from 92.
  const bool hasTA = r.I32(4) != 0, hasVA = r.I32(8) != 0;
  const int32_t frameCount = r.I32(20), first = r.I32(24), last = r.I32(28);
  float base[12];
  r.Matrix(36, base);
  m.SetTransformFromFloats(base, nullptr);
  const int64_t V = r.I32(84), F = r.I32(88);
  if (V < 0 || F < 0) return fail();

  uint64_t at = 92;
  const uint64_t posAt = at;
  if (!r.Has(at, static_cast<uint64_t>(V) * 12)) return fail();
  at += static_cast<uint64_t>(V) * 12;
  const uint64_t facesAt = at;
  if (!r.Has(at, static_cast<uint64_t>(F) * kFaceRecord)) return fail();
  at += static_cast<uint64_t>(F) * kFaceRecord;
  const uint64_t normalsAt = at;
  // Each face then has a corner-normal record. UV blocks use the same 36-byte size.
  const uint64_t perFace = 36;  // three corners of three floats
  if (!r.Has(at, static_cast<uint64_t>(F) * perFace)) return fail();
  at += static_cast<uint64_t>(F) * perFace;

  struct Block {
    int32_t channel;
    uint64_t at;
  };
  std::vector<Block> blocks;
  if (!r.Has(at, 4)) return fail();
  // A nonzero flag is followed by a block count N. Each block is a channel index plus one 36-byte
  // record per source face.
  if (r.I32(at) != 0) {
    at += 4;
    if (!r.Has(at, 4)) return fail();
    const int64_t N = r.I32(at);
    at += 4;
    if (N < 0) return fail();
    for (int64_t i = 0; i < N; ++i) {
      if (!r.Has(at, 4 + static_cast<uint64_t>(F) * perFace)) return fail();
      blocks.push_back({r.I32(at), at + 4});
      at += 4 + static_cast<uint64_t>(F) * perFace;
    }
  } else {
    at += 4;
  }
  // Two more optional sections follow, each flagged by an i32. Their 40 and 52 bytes are skipped
  // unread.
  for (uint64_t skip : {uint64_t{40}, uint64_t{52}}) {
    if (!r.Has(at, 4)) return fail();
    const bool flag = r.I32(at) != 0;
    at += 4;
    if (flag) {
      if (!r.Has(at, skip)) return fail();
      at += skip;
    }
  }
  const int64_t frames = static_cast<int64_t>(last) - first + 1;
  uint64_t taAt = 0, vaAt = 0;
  // Transform frames are 48 bytes each, one matrix per frame from first to last. The vertex frames
  // follow them, V·12 bytes per frame.
  if (hasTA && frames > 0) {
    if (!r.Has(at, static_cast<uint64_t>(frames) * 48)) return fail();
    taAt = at;
    at += static_cast<uint64_t>(frames) * 48;
  }
  if (hasVA && frames > 0) {
    if (!r.Has(at, static_cast<uint64_t>(frames) * static_cast<uint64_t>(V) * 12)) return fail();
    vaAt = at;
  }

  const KFramePick pick = PickFrame(t, frameCount, first, last);
  // A transform frame replaces the base matrix read earlier. A blend interpolates the two matrices
  // element by element at the pick's fraction.
  if (hasTA && frames > 0 && pick.mode != KFramePick::kBase) {
    float a[12], b[12];
    r.Matrix(taAt + static_cast<uint64_t>(pick.a) * 48, a);
    KMatrix34 ma, mb;
    std::memcpy(ma.m, a, sizeof a);
    if (pick.mode == KFramePick::kBlend) {
      r.Matrix(taAt + static_cast<uint64_t>(pick.b) * 48, b);
      std::memcpy(mb.m, b, sizeof b);
      ma = KMatrix34::Lerp(ma, mb, pick.fraction);
    }
    m.SetTransformMatrix(ma, nullptr);
  }

  m.vertices.resize(static_cast<size_t>(V));
  uint64_t src = posAt, srcB = 0;
  bool blend = false;
  if (hasVA) {
    // Display lists are turned off for vertex-animated meshes, because a compiled list would keep
    // the frame it was built from.
    m.useDisplayList = false;
    // Without a usable frame, positions come from the base block at 92.
    if (frames > 0 && pick.mode != KFramePick::kBase) {
      const uint64_t frameBytes = static_cast<uint64_t>(V) * 12;
      src = vaAt + static_cast<uint64_t>(pick.a) * frameBytes;
      if (pick.mode == KFramePick::kBlend) {
        blend = true;
        srcB = vaAt + static_cast<uint64_t>(pick.b) * frameBytes;
      }
    }
  }
  for (int64_t i = 0; i < V; ++i) {
    float p[3];
    for (int c = 0; c < 3; ++c) {
      const uint64_t o = static_cast<uint64_t>(i) * 12 + 4 * static_cast<uint64_t>(c);
      p[c] = r.F32(src + o);
      // Blending moves each coordinate from frame a toward frame b by the pick's fraction.
      if (blend) p[c] = p[c] + (r.F32(srcB + o) - p[c]) * pick.fraction;
    }
    m.vertices[i].position = {p[0], p[1], p[2], 1};
  }

  std::vector<int64_t> kept;
  ReadFaces(r, facesAt, F, V, m, &kept);
  // Normals are read by each kept face's source index, so they stay aligned after faces are
  // dropped.
  for (size_t j = 0; j < kept.size(); ++j) {
    const uint64_t o = normalsAt + static_cast<uint64_t>(kept[j]) * perFace;
    for (int k = 0; k < 3; ++k) {
      const uint64_t c = o + 12 * static_cast<uint64_t>(k);
      m.faces[j].cornerNormal[k] = {r.F32(c), r.F32(c + 4), r.F32(c + 8), 0};
    }
  }
  for (const Block& b : blocks) {
    // There are eight slots; any other channel index is rejected.
    if (b.channel < 0 || b.channel >= kUVChannelCount) continue;
    auto ch = std::make_unique<KUVChannel>();
    // A channel holds one entry per kept face, matching m.faces, so Draw's FaceCount check passes
    // for it.
    ch->faceUVs.resize(kept.size());
    for (size_t j = 0; j < kept.size(); ++j) {
      const uint64_t o = b.at + static_cast<uint64_t>(kept[j]) * perFace;
      for (int k = 0; k < 3; ++k) {
        const uint64_t c = o + 12 * static_cast<uint64_t>(k);
        ch->faceUVs[j].corner[k] = {r.F32(c), r.F32(c + 4), r.F32(c + 8), 0};
      }
    }
    // A later block with the same channel index replaces an earlier one.
    m.uv[b.channel] = std::move(ch);
  }
  m.SetAllDirty();
  // Bounds are recomputed here, unlike in the simple variant.
  m.ComputeBounds();
  return true;
}

// [SECTION] Transform animation

bool ReadTransformAnimation(std::span<const uint8_t> data, float t, KMatrix34& out) {
  const Reader r(data);
  // Layout: the flag at 0, frame count/first/last at 4..12, the base matrix at 20..67, then
  // 48-byte frames from 68. Fewer than 68 bytes is the only failure.
  if (!r.Has(0, 68)) return false;
  r.Matrix(20, out.m);
  // A zero flag means the matrix is static, and the base matrix is the result.
  if (r.I32(0) == 0) return true;
  const int32_t frameCount = r.I32(4), first = r.I32(8), last = r.I32(12);
  const KFramePick pick = PickFrame(t, frameCount, first, last);
  if (pick.mode == KFramePick::kBase) return true;
  const uint64_t frames = static_cast<uint64_t>(static_cast<int64_t>(last) - first + 1);
  if (!r.Has(68, frames * 48)) return true;  // frames missing: the base transform stays
  KMatrix34 a, b;
  // The frame indices come from PickFrame, so they lie inside the frames checked by Has above.
  r.Matrix(68 + static_cast<uint64_t>(pick.a) * 48, a.m);
  if (pick.mode == KFramePick::kBlend) {
    r.Matrix(68 + static_cast<uint64_t>(pick.b) * 48, b.m);
    a = KMatrix34::Lerp(a, b, pick.fraction);
  }
  out = a;
  return true;
}

// [SECTION] Encoders

namespace {
void PutI32(std::vector<uint8_t>& o, int32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  o.insert(o.end(), b, b + 4);
}
void PutF32(std::vector<uint8_t>& o, float v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  o.insert(o.end(), b, b + 4);
}
// Each face is written as the 20-byte record read by ReadFaces.
void PutFaces(std::vector<uint8_t>& o, const KMeshSource& m) {
  for (const auto& f : m.faces) {
    for (int k = 0; k < 3; ++k) PutI32(o, f.corner[k]);
    PutI32(o, f.smoothGroups);
    PutI32(o, f.materialId);
  }
}
// Output is zero-padded up to kEmbeddedMeshMinimum so that the loaders' size check accepts it.
void PadTo(std::vector<uint8_t>& o, size_t n) {
  if (o.size() < n) o.resize(n, 0);
}
}  // namespace

std::vector<uint8_t> EncodeSimpleMesh(const KMeshSource& m, bool packed) {
  std::vector<uint8_t> o;
  const int32_t V = static_cast<int32_t>(m.positions.size());
  // The i32 at 0 and the zeros up to 16 are not read by LoadSimpleMesh.
  PutI32(o, 1);
  o.resize(16, 0);
  PutI32(o, V);
  PutI32(o, static_cast<int32_t>(m.faces.size()));
  for (float f : m.transform.m) PutF32(o, f);
  std::vector<float> c;
  for (const KVector3& p : m.positions) c.insert(c.end(), {p.x, p.y, p.z});
  if (packed && V > 0) {
    // K = 3V-1 makes the loader's K+1 == 3V test choose the packed branch.
    const int32_t K = 3 * V - 1;
    PutI32(o, K);
    PutI32(o, 0);  // offset 76 is not read
    // One step for all differences, chosen so that the largest fits in 16 bits; each value is
    // quantised against the running decoded value so errors do not accumulate.
    float maxDiff = 0;
    for (size_t i = 1; i < c.size(); ++i) maxDiff = std::fmax(maxDiff, std::fabs(c[i] - c[i - 1]));
    // The step maps the largest difference to 16000, which leaves headroom inside the 16-bit
    // range. For example, coordinates 0, 1.6, 0.8 give a step of 0.0001 and differences of 16000
    // and -8000.
    const float d = maxDiff > 0 ? maxDiff / 16000.0f : 1.0f;
    PutF32(o, c[0]);
    PutF32(o, d);
    float prev = c[0];
    for (size_t i = 1; i < c.size(); ++i) {
      float q = std::nearbyint((c[i] - prev) / d);
      // The running value can drift from the raw differences, so the quotient is clamped to the
      // int16 range before the cast.
      q = std::fmin(std::fmax(q, -32768.0f), 32767.0f);
      const int16_t s = static_cast<int16_t>(q);
      uint8_t b[2];
      std::memcpy(b, &s, 2);
      o.insert(o.end(), b, b + 2);
      // prev follows exactly what the loader will decode, so rounding in one step is corrected in
      // the next.
      prev = static_cast<float>(s) * d + prev;
    }
  } else {
    PutI32(o, 0);  // no packing: K + 1 != 3V for V > 0
    for (float f : c) PutF32(o, f);
  }
  PutFaces(o, m);
  PadTo(o, kEmbeddedMeshMinimum);
  return o;
}

std::vector<uint8_t> EncodeFullMesh(const KMeshSource& m) {
  // LoadFullMesh never reads the first four bytes, nor the zeros at 12, 16 and 32.
  std::vector<uint8_t> o{'=', '=', '=', '='};
  PutI32(o, 0);  // no transform animation
  PutI32(o, 0);  // no vertex animation
  PutI32(o, 0);
  PutI32(o, 0);
  PutI32(o, 1);  // frame count
  PutI32(o, 0);  // first frame
  PutI32(o, 0);  // last frame
  PutI32(o, 0);
  for (float f : m.transform.m) PutF32(o, f);
  PutI32(o, static_cast<int32_t>(m.positions.size()));
  PutI32(o, static_cast<int32_t>(m.faces.size()));
  for (const KVector3& p : m.positions) {
    PutF32(o, p.x);
    PutF32(o, p.y);
    PutF32(o, p.z);
  }
  PutFaces(o, m);
  // Three corner normals per face, written in face order, form the 36-byte records the loader
  // indexes by face.
  for (const auto& f : m.faces)
    for (const KVector3& n : f.normal) {
      PutF32(o, n.x);
      PutF32(o, n.y);
      PutF32(o, n.z);
    }
  // The UV flag is followed by a count of 1 and channel 0, then one 36-byte record per face.
  PutI32(o, m.hasUV ? 1 : 0);
  if (m.hasUV) {
    PutI32(o, 1);
    PutI32(o, 0);  // channel index 0
    for (const auto& f : m.faces)
      for (const KVector3& t : f.uv) {
        PutF32(o, t.x);
        PutF32(o, t.y);
        PutF32(o, t.z);
      }
  }
  // These two zeros clear the flags of the two optional sections the loader skips.
  PutI32(o, 0);
  PutI32(o, 0);
  PadTo(o, kEmbeddedMeshMinimum);
  return o;
}

}  // namespace drux
