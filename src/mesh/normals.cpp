// normals - face, vertex and corner normals, tangents and bitangents, and FlipSide.
//
// Corner values average the face values of the faces around the corner's vertex whose normals
// lie within the smoothing angle. The angle test compares cosines against a threshold found once
// per call (the smallest cosine whose acos is within the angle), which decides exactly as the
// acos per pair does, because acos is monotonic.
#include <bit>
#include <cmath>
#include <cstdint>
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
template <typename FaceValue, typename Store>
void AverageCorners(KObject& m, FaceValue faceValue, Store store) {
  const AngleTest test(m.smoothingAngle);
  const int32_t F = m.FaceCount();
  // Compact copies: the loops below visit every face around every corner.
  static std::vector<KVector4> normal, value;
  static std::vector<float> len;
  normal.resize(static_cast<size_t>(F));
  value.resize(static_cast<size_t>(F));
  len.resize(static_cast<size_t>(F));
  for (int32_t f = 0; f < F; ++f) {
    normal[f] = m.faces[f].normal;
    len[f] = normal[f].Length();
    value[f] = faceValue(f);
  }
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
  for (KFace& f : faces) {
    const KVector4 &p0 = Corner(f, 0), &p1 = Corner(f, 1), &p2 = Corner(f, 2);
    KVector3 n =
        Cross({p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z});
    f.normal = {n.x, n.y, n.z, 0};
    f.normal.Normalize();  // a zero cross product gives (1, 0, 0)
    for (int k = 0; k < 3; ++k) {
      KVector4& vn = vertices[f.corner[k]].normal;
      vn = vn + f.normal;
    }
  }
  // A vertex used by no face has no direction; its normal stays zero.
  for (KVertex& v : vertices)
    if (v.normal.Length() > 0.0f) v.normal.NormalizeUnchecked();
  shadowDirty = displayListDirty = tangentsDirty = reductionDirty = true;
  SmoothCornerNormals();
}

void KObject::SmoothCornerNormals() {
  BuildTopology();
  if (faces.empty()) return;
  AverageCorners(
      *this, [&](int32_t f) { return faces[f].normal; },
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
  AverageCorners(
      *this, [&](int32_t f) { return faces[f].bitangent; },
      [&](int32_t f, int k, const KVector4& v) { faces[f].cornerBitangent[k] = v; });
  AverageCorners(
      *this, [&](int32_t f) { return faces[f].tangent; },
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
