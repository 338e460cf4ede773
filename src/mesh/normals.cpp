// normals - face, vertex and corner normals, tangents and bitangents, and FlipSide.
//
// Corner values average the face values of the faces around the corner's vertex whose normals
// lie within the smoothing angle. The angle test compares cosines against a threshold found once
// per call (the smallest cosine whose acos is within the angle), which decides exactly as the
// acos per pair does, because acos is monotonic.
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "mesh/object.h"
#include "mesh/uv_channel.h"

namespace drux {

namespace {

int32_t OrderedKey(float f) {
  const int32_t i = std::bit_cast<int32_t>(f);
  return i >= 0 ? i : INT32_MIN - i;
}
float FromOrderedKey(int32_t k) {
  return std::bit_cast<float>(k >= 0 ? k : INT32_MIN - k);
}

// The angle test "AngleBetween(a, b) <= angle" as a cosine comparison.
struct AngleTest {
  explicit AngleTest(float angle) : angle_(angle) {
    int32_t lo = OrderedKey(-1.0f), hi = OrderedKey(1.0f);
    if (!(std::acos(1.0f) <= angle)) {
      none_ = true;
      return;
    }
    // Smallest cosine in [-1, 1] whose acos is within the angle.
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (std::acos(FromOrderedKey(mid)) <= angle)
        hi = mid;
      else
        lo = mid + 1;
    }
    threshold_ = FromOrderedKey(lo);
  }
  // lengthProduct = |a| * |b|, both precomputed per face.
  bool Within(const KVector4& a, const KVector4& b, float lengthProduct) const {
    if (lengthProduct == 0.0f) return 0.0f <= angle_;
    if (none_) return false;
    float c = a.Dot(b) / lengthProduct;
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    return c >= threshold_;
  }

 private:
  float angle_;
  float threshold_ = 2.0f;
  bool none_ = false;
};

// Averages per-face vectors into per-corner vectors (sum over the faces within the smoothing
// angle, divided by their count; not renormalised).
// Compact copies of the face normals and their lengths: the averaging visits every face around
// every corner. RecomputeNormals fills them as it computes the normals.
struct FaceNormals {
  std::vector<KVector4> normal;
  std::vector<float> len;
  void Resize(int32_t F) {
    normal.resize(static_cast<size_t>(F));
    len.resize(static_cast<size_t>(F));
  }
  void Gather(const KObject& m) {
    Resize(m.FaceCount());
    for (int32_t f = 0; f < m.FaceCount(); ++f) {
      normal[f] = m.faces[f].normal;
      len[f] = normal[f].Length();
    }
  }
};
FaceNormals& Scratch() {
  static FaceNormals n;
  return n;
}

// Same operations in the same order as KVector4::Length / Normalize and Cross, inlined for the
// per-face loop.
inline float Length3(float x, float y, float z) {
  return std::sqrt(x * x + y * y + z * z);
}

template <typename FaceValue, typename Store>
void AverageCorners(KObject& m, const FaceNormals& fn, FaceValue faceValue, Store store) {
  const AngleTest test(m.smoothingAngle);
  const int32_t F = m.FaceCount();
  const std::vector<KVector4>& normal = fn.normal;
  const std::vector<float>& len = fn.len;
  static std::vector<KVector4> ownValue;
  const std::vector<KVector4>* valuePtr = &normal;
  if constexpr (!std::is_same_v<FaceValue, std::nullptr_t>) {
    ownValue.resize(static_cast<size_t>(F));
    for (int32_t f = 0; f < F; ++f) ownValue[f] = faceValue(f);
    valuePtr = &ownValue;
  }
  const std::vector<KVector4>& value = *valuePtr;
  for (int32_t fi = 0; fi < F; ++fi) {
    const KFace& f = m.faces[fi];
    for (int k = 0; k < 3; ++k) {
      KVector4 sum = value[fi];
      float count = 1;
      for (int32_t g : m.VertexFaces(f.corner[k])) {
        if (g == fi) continue;
        if (test.Within(normal[fi], normal[g], len[fi] * len[g])) {
          sum = sum + value[g];
          count += 1;
        }
      }
      store(fi, k, KVector4{sum.x / count, sum.y / count, sum.z / count, 0});
    }
  }
}

}  // namespace

void KObject::RecomputeNormals() {
  ComputeBounds();
  for (KVertex& v : vertices) v.normal = {};
  FaceNormals& fn = Scratch();
  fn.Resize(FaceCount());
  for (int32_t fi = 0; fi < FaceCount(); ++fi) {
    KFace& f = faces[fi];
    const KVector4 &p0 = Corner(f, 0), &p1 = Corner(f, 1), &p2 = Corner(f, 2);
    const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
    KVector4 n{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx, 0};
    const float l = Length3(n.x, n.y, n.z);
    if (!(l > 0.0f)) {
      n = {1, 0, 0, 0};  // a zero cross product has no direction
    } else {
      const float inv = 1.0f / l;
      n.x *= inv, n.y *= inv, n.z *= inv;
    }
    f.normal = n;
    fn.normal[fi] = n;
    fn.len[fi] = Length3(n.x, n.y, n.z);
    for (int k = 0; k < 3; ++k) {
      KVector4& vn = vertices[f.corner[k]].normal;
      vn = vn + n;
    }
  }
  // A vertex used by no face has no direction; its normal stays zero.
  for (KVertex& v : vertices) {
    const float l = Length3(v.normal.x, v.normal.y, v.normal.z);
    if (l > 0.0f) {
      const float inv = 1.0f / l;
      v.normal.x *= inv, v.normal.y *= inv, v.normal.z *= inv;
    }
  }
  shadowDirty = displayListDirty = tangentsDirty = reductionDirty = true;
  // SmoothCornerNormals, on the normals just computed.
  BuildTopology();
  if (faces.empty()) return;
  AverageCorners(*this, fn, nullptr,
                 [&](int32_t f, int k, const KVector4& v) { faces[f].cornerNormal[k] = v; });
}

void KObject::SmoothCornerNormals() {
  BuildTopology();
  if (faces.empty()) return;
  FaceNormals& fn = Scratch();
  fn.Gather(*this);
  AverageCorners(*this, fn, nullptr,
                 [&](int32_t f, int k, const KVector4& v) { faces[f].cornerNormal[k] = v; });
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
      [&](int32_t f, int k, const KVector4& v) { faces[f].cornerBitangent[k] = v; });
  AverageCorners(
      *this, fn, [&](int32_t f) { return faces[f].tangent; },
      [&](int32_t f, int k, const KVector4& v) { faces[f].cornerTangent[k] = v; });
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
