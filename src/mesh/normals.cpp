// normals - face, vertex and corner normals, tangents and bitangents, and FlipSide.
//
// Corner values average the face values of the faces around the corner's vertex whose normals
// lie within the smoothing angle (the test of angle_test.h).
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "foundation/work_split.h"
#include "mesh/angle_test.h"
#include "mesh/face_normal.h"
#include "mesh/fan_average.h"
#include "mesh/object.h"
#include "mesh/uv_channel.h"

namespace drux {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Pieces of the loops shared out on the work pool: small enough for both cores to get several.
constexpr int64_t kFacesPerPiece = 2048;

// Averages per-face vectors into per-corner vectors (sum over the faces within the smoothing
// angle, divided by their count; not renormalised).
// Compact copies of the face normals and their lengths: the averaging visits every face around
// every corner. RecomputeNormals fills them as it computes the normals.
struct FaceNormals {
  std::vector<KVector4> normal;
  std::vector<float> len;
  std::vector<KVector4> average;  // 3 per face: the result, stored to the faces in face order
  void Resize(int32_t F) {
    normal.resize(static_cast<size_t>(F));
    len.resize(static_cast<size_t>(F));
  }
  void Gather(const KObject& m) {
    Resize(m.FaceCount());
    for (int32_t f = 0; f < m.FaceCount(); ++f) {
      const KFace& x = m.faces[f];
      normal[f] = x.normal;
      len[f] = normal[f].Length();
    }
  }
};
FaceNormals& Scratch() {
  static FaceNormals n;
  return n;
}

// Bit j of pass[i]: face j of the list passes the test against face i. A face listed twice, at a
// vertex it repeats, never counts against itself. D is the list length when known at compile
// time (the common valences, unrolled), else 0 and d says it.
template <int D, typename Within>
void PairPasses(const int32_t* around, int d, Within within, uint32_t* pass) {
  if constexpr (D > 0) d = D;
  for (int i = 0; i < d; ++i) pass[i] = 0;
  for (int i = 0; i < d; ++i) {
    const int32_t a = around[i];
    for (int j = i + 1; j < d; ++j) {
      const int32_t b = around[j];
      if (a != b && within(a, b)) pass[i] |= 1u << j, pass[j] |= 1u << i;
    }
  }
}

#if defined(__SSE2__)
template <int D>
void RunFanGroup(const KObject& m, const KAngleTest& test, const KFanArrays& a,
                 const std::vector<int32_t>& group) {
  SplitWork(static_cast<int64_t>(group.size() / 4), kFacesPerPiece / 8, [&](int64_t b, int64_t e) {
    for (size_t g = static_cast<size_t>(b) * 4; g < static_cast<size_t>(e) * 4; g += 4) {
      const int32_t* list[4];
      const uint8_t* corners[4];
      for (int q = 0; q < 4; ++q) {
        list[q] = m.VertexFaces(group[g + q]).data();
        corners[q] = m.VertexFaceCorners(group[g + q]).data();
      }
      KFanAverage::Average4<D>(test, a, &group[g], list, corners);
    }
  });
}
#endif

// Vertices by face count: full groups of four of 3 to 8 faces through the SIMD kernel, every
// other vertex through `one`.
template <typename One>
void RunFans(const KObject& m, const KAngleTest& test, const KFanArrays& a, One one) {
#if defined(__SSE2__)
  constexpr int kLow = 3, kHigh = 8;
  static std::vector<int32_t> byCount[kHigh + 1];
  for (auto& g : byCount) g.clear();
  for (int32_t v = 0; v < m.VertexCount(); ++v) {
    const int d = m.vertices[v].faceCount;
    if (d >= kLow && d <= kHigh)
      byCount[d].push_back(v);
    else
      one(v);
  }
  RunFanGroup<3>(m, test, a, byCount[3]);
  RunFanGroup<4>(m, test, a, byCount[4]);
  RunFanGroup<5>(m, test, a, byCount[5]);
  RunFanGroup<6>(m, test, a, byCount[6]);
  RunFanGroup<7>(m, test, a, byCount[7]);
  RunFanGroup<8>(m, test, a, byCount[8]);
  for (int d = kLow; d <= kHigh; ++d)
    for (size_t g = byCount[d].size() / 4 * 4; g < byCount[d].size(); ++g) one(byCount[d][g]);
#else
  (void)test, (void)a;
  for (int32_t v = 0; v < m.VertexCount(); ++v) one(v);
#endif
}

// Vertex by vertex: the faces around a vertex are tested against each other once per pair (the
// test is symmetric: the same products in the same order), then each of them sums, in the order
// of the vertex's face list, the values of the others that passed. The results go to a compact
// array first and to the face records in face order, not scattered.
// With vertexNormals (the values are the face normals), every vertex's normal is written on the
// way: the normalised sum of its faces' normals, zero for a vertex without faces.
template <typename FaceValue, typename Store>
void AverageCorners(KObject& m, FaceNormals& fn, FaceValue faceValue, Store store,
                    bool vertexNormals = false) {
  const KAngleTest test(m.smoothingAngle);
  const int32_t F = m.FaceCount(), V = m.VertexCount();
  const KVector4* normal = fn.normal.data();
  const float* len = fn.len.data();
  static std::vector<KVector4> ownValue;
  constexpr int kMaskBits = 32;
  const KVector4* value = normal;
  if constexpr (!std::is_same_v<FaceValue, std::nullptr_t>) {
    ownValue.resize(static_cast<size_t>(F));
    for (int32_t f = 0; f < F; ++f) ownValue[f] = faceValue(f);
    value = ownValue.data();
  }
  std::vector<KVector4>& average = fn.average;
  average.resize(static_cast<size_t>(F) * 3);
  // Lengths of computed normals are close to 1; ones read back from the faces may be anything,
  // and a zero or infinite product takes the test's slow path.
  bool plain = test.Exact();
  for (int32_t f = 0; f < F && plain; ++f) plain = len[f] > 0.0f && len[f] < kInfinity;
  auto exact = [&](int32_t a, int32_t b) {
    return test.WithinExact(normal[a], normal[b], len[a] * len[b]);
  };
  auto general = [&](int32_t a, int32_t b) {
    return test.Within(normal[a], normal[b], len[a] * len[b]);
  };
  auto one = [&](int32_t v) {
    uint32_t pass[kMaskBits];
    const std::span<const int32_t> around = m.VertexFaces(v);
    const uint8_t* corners = m.VertexFaceCorners(v).data();
    const int d = static_cast<int>(around.size());
    if (vertexNormals) {
      KVector4 sum;
      for (const int32_t f : around) sum = sum + normal[f];
      const float l = Length3(sum.x, sum.y, sum.z);
      if (l > 0.0f) {
        const float inv = 1.0f / l;
        sum.x *= inv, sum.y *= inv, sum.z *= inv;
      }
      m.vertices[v].normal = sum;
    }
    if (d == 0) return;
    if (d > kMaskBits) {
      for (int i = 0; i < d; ++i) {
        const int32_t fi = around[i];
        KVector4 sum = value[fi];
        float count = 1;
        for (const int32_t g : around) {
          if (g == fi || !general(fi, g)) continue;
          sum = sum + value[g];
          count += 1;
        }
        const KVector4 mean{sum.x / count, sum.y / count, sum.z / count, 0};
        average[static_cast<size_t>(fi) * 3 + corners[i]] = mean;
      }
      return;
    }
    const int32_t* list = around.data();
    if (!plain)
      PairPasses<0>(list, d, general, pass);
    else if (d == 6)
      PairPasses<6>(list, d, exact, pass);
    else if (d == 5)
      PairPasses<5>(list, d, exact, pass);
    else if (d == 4)
      PairPasses<4>(list, d, exact, pass);
    else if (d == 3)
      PairPasses<3>(list, d, exact, pass);
    else
      PairPasses<0>(list, d, exact, pass);
    for (int i = 0; i < d; ++i) {
      const int32_t fi = list[i];
      KVector4 sum = value[fi];
      float count = 1;
      for (uint32_t bits = pass[i]; bits != 0; bits &= bits - 1) {
        sum = sum + value[list[std::countr_zero(bits)]];
        count += 1;
      }
      const KVector4 mean{sum.x / count, sum.y / count, sum.z / count, 0};
      average[static_cast<size_t>(fi) * 3 + corners[i]] = mean;
    }
  };
  // Vertices with 3 to 8 faces go four at a time through the SIMD kernel, grouped by their
  // face count; the rest (and every vertex without SSE2 or with unusual lengths) one by one.
  if (!plain || !KFanAverage::Handles(test)) {
    SplitWork(V, kFacesPerPiece, [&](int64_t b, int64_t e) {
      for (int32_t v = static_cast<int32_t>(b); v < e; ++v) one(v);
    });
  } else {
    RunFans(m, test,
            {normal, len, value, average.data(), vertexNormals ? m.vertices.data() : nullptr}, one);
  }
  SplitWork(F, kFacesPerPiece, [&](int64_t b, int64_t e) {
    for (int32_t fi = static_cast<int32_t>(b); fi < e; ++fi)
      store(fi, &average[static_cast<size_t>(fi) * 3]);
  });
}

}  // namespace

void KObject::RecomputeNormals() {
  FaceNormals& fn = Scratch();
  const int32_t F = FaceCount();
  fn.Resize(F);
  // The face records take their normals here, on the way through their corners (the lighting
  // line of a record comes into the cache with its topology line).
  SplitWork(F, kFacesPerPiece, [&](int64_t begin, int64_t end) {
    for (int32_t fi = static_cast<int32_t>(begin); fi < end; ++fi) {
      KFace& f = faces[fi];
      f.normal = fn.normal[fi] =
          UnitFaceNormal(Corner(f, 0), Corner(f, 1), Corner(f, 2), fn.len[fi]);
    }
  });
  FinishNormals(false);
}

void KObject::RecomputeNormals(std::vector<KVector4>& faceNormals,
                               std::vector<float>& faceNormalLengths) {
  FaceNormals& fn = Scratch();
  fn.normal.swap(faceNormals);
  fn.len.swap(faceNormalLengths);
  FinishNormals(true);
}

void KObject::FinishNormals(bool storeFaceNormals) {
  ComputeBounds();
  shadowDirty = displayListDirty = tangentsDirty = reductionDirty = true;
  if (faces.empty()) {
    for (KVertex& v : vertices) v.normal = {};
    return;
  }
  // The vertex normals gather from each vertex's face list (in face order, a face listed once
  // per corner at the vertex: the order in which a loop over the faces would add them up) while
  // the corners are averaged, so the topology comes first; it does not depend on the normals.
  BuildTopology();
  // SmoothCornerNormals, on the normals just computed, and the vertex normals on the way.
  FaceNormals& fn = Scratch();
  AverageCorners(
      *this, fn, nullptr,
      [&](int32_t fi, const KVector4* corner) {
        KFace& f = faces[fi];
        if (storeFaceNormals) f.normal = fn.normal[fi];
        f.cornerNormal[0] = corner[0], f.cornerNormal[1] = corner[1], f.cornerNormal[2] = corner[2];
      },
      true);
}

void KObject::SmoothCornerNormals() {
  BuildTopology();
  if (faces.empty()) return;
  FaceNormals& fn = Scratch();
  fn.Gather(*this);
  AverageCorners(*this, fn, nullptr, [&](int32_t fi, const KVector4* corner) {
    for (int k = 0; k < 3; ++k) faces[fi].cornerNormal[k] = corner[k];
  });
}

void KObject::ComputeTangents(int c) {
  if (c < 0 || c >= kUVChannelCount || !uv[c]) return;
  BuildTopology();
  const KUVChannel& ch = *uv[c];
  for (int32_t fi = 0; fi < FaceCount(); ++fi) {
    KFace& f = faces[fi];
    KVector4 t[3];
    if (fi < ch.FaceCount())
      for (int k = 0; k < 3; ++k) t[k] = ch.faceUVs[fi].corner[k];
    const KVector4 e1 = Corner(f, 0) - Corner(f, 1), e2 = Corner(f, 0) - Corner(f, 2);
    f.bitangent = e1 * (t[0].x - t[2].x) - e2 * (t[0].x - t[1].x);
    f.tangent = e1 * (t[0].y - t[2].y) - e2 * (t[0].y - t[1].y);
    f.bitangent.w = f.tangent.w = 0;
    f.bitangent.Normalize();
    f.tangent.Normalize();
  }
  FaceNormals& fn = Scratch();
  fn.Gather(*this);
  AverageCorners(
      *this, fn, [&](int32_t f) { return faces[f].bitangent; },
      [&](int32_t fi, const KVector4* corner) {
        for (int k = 0; k < 3; ++k) faces[fi].cornerBitangent[k] = corner[k];
      });
  AverageCorners(
      *this, fn, [&](int32_t f) { return faces[f].tangent; },
      [&](int32_t fi, const KVector4* corner) {
        for (int k = 0; k < 3; ++k) faces[fi].cornerTangent[k] = corner[k];
      });
}

void KObject::FlipSide() {
  auto neg = [](KVector4& v) { v = {-v.x, -v.y, -v.z, v.w}; };
  for (KVertex& v : vertices) neg(v.normal);
  for (KFace& f : faces) {
    neg(f.normal);
    for (KVector4& n : f.cornerNormal) neg(n);
  }
  side = !side;
  displayListDirty = true;
}

}  // namespace drux
