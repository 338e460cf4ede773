// math - vectors, the 3x4 transform and the scalar helpers.
//
// Single precision throughout, in the order the formulas are written (the build forbids
// contraction), because bitmaps and meshes of stored projects depend on these exact roundings.
// Sizes (bitmapSide, octaveShift, powerOfTwoAtLeast) are integer computations so that they are
// exact for every input, where a logarithm in floating point would be off near powers of two.
#include "foundation/math.h"

#include <cmath>

namespace drux {

// [SECTION] KVector3 helpers

float Dot(const KVector3& a, const KVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

KVector3 Cross(const KVector3& a, const KVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const KVector3& a) {
  return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

KVector3 Normalized(const KVector3& a) {
  float len = Length(a);
  if (!(len > 0.0f)) return {1.0f, 0.0f, 0.0f};
  float inv = 1.0f / len;
  return {a.x * inv, a.y * inv, a.z * inv};
}

// [SECTION] KVector4

void KVector4::SetColor(uint32_t argb) {
  x = static_cast<float>((argb >> 16) & 0xffu) * 0.003921569f;
  y = static_cast<float>((argb >> 8) & 0xffu) * 0.003921569f;
  z = static_cast<float>(argb & 0xffu) * 0.003921569f;
}

float KVector4::Length() const {
  return std::sqrt(x * x + y * y + z * z);
}

void KVector4::Normalize() {
  float len = Length();
  // A zero (or NaN) vector has no direction; (1, 0, 0) keeps later cross products defined.
  if (!(len > 0.0f)) {
    x = 1.0f, y = 0.0f, z = 0.0f;
    return;
  }
  float inv = 1.0f / len;
  x *= inv, y *= inv, z *= inv;
}

void KVector4::NormalizeUnchecked() {
  float inv = 1.0f / Length();
  x *= inv, y *= inv, z *= inv;
}

KVector4 Mul(const KVector4& a, const KVector4& b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

KVector4 Reciprocal(const KVector4& a) {
  return {1.0f / a.x, 1.0f / a.y, 1.0f / a.z, 1.0f / a.w};
}

KVector4 Lerp(const KVector4& a, const KVector4& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
          a.w + (b.w - a.w) * t};
}

// [SECTION] KMatrix34

KMatrix34 KMatrix34::Translation(float x, float y, float z) {
  KMatrix34 r;
  r.m[9] = x, r.m[10] = y, r.m[11] = z;
  return r;
}

KMatrix34 KMatrix34::Rotation(float degrees, float x, float y, float z) {
  float angle = degrees * kDegToRad;
  float c = std::cos(angle);
  float s = std::sin(angle);
  float a = 1.0f - c;
  KMatrix34 r;
  r.m[0] = c + a * x * x;
  r.m[1] = a * x * y + s * z;
  r.m[2] = a * x * z - s * y;
  r.m[3] = a * x * y - s * z;
  r.m[4] = c + a * y * y;
  r.m[5] = a * y * z + s * x;
  r.m[6] = a * x * z + s * y;
  r.m[7] = a * y * z - s * x;
  r.m[8] = c + a * z * z;
  r.m[9] = r.m[10] = r.m[11] = 0.0f;
  return r;
}

KMatrix34 KMatrix34::Lerp(const KMatrix34& a, const KMatrix34& b, float t) {
  KMatrix34 r;
  for (int i = 0; i < 12; ++i) r.m[i] = a.m[i] + (b.m[i] - a.m[i]) * t;
  return r;
}

KMatrix34 KMatrix34::Inverse() const {
  // Columns: c0 = m[0..2], c1 = m[3..5], c2 = m[6..8]. Element (row r, column c) = m[3c + r].
  const float* a = m;
  float m00 = a[0], m10 = a[1], m20 = a[2];
  float m01 = a[3], m11 = a[4], m21 = a[5];
  float m02 = a[6], m12 = a[7], m22 = a[8];
  // Cofactors of the first row give the determinant.
  float c00 = m11 * m22 - m12 * m21;
  float c01 = m12 * m20 - m10 * m22;
  float c02 = m10 * m21 - m11 * m20;
  float det = m00 * c00 + m01 * c01 + m02 * c02;
  KMatrix34 r;
  // A singular matrix has no inverse; identity keeps callers away from infinities.
  if (det == 0.0f || !std::isfinite(det)) return r;
  float inv = 1.0f / det;
  // inverse(row r, column c) = cofactor(c, r) / det.
  float i00 = c00 * inv;
  float i01 = (m02 * m21 - m01 * m22) * inv;
  float i02 = (m01 * m12 - m02 * m11) * inv;
  float i10 = c01 * inv;
  float i11 = (m00 * m22 - m02 * m20) * inv;
  float i12 = (m02 * m10 - m00 * m12) * inv;
  float i20 = c02 * inv;
  float i21 = (m01 * m20 - m00 * m21) * inv;
  float i22 = (m00 * m11 - m01 * m10) * inv;
  r.m[0] = i00, r.m[1] = i10, r.m[2] = i20;
  r.m[3] = i01, r.m[4] = i11, r.m[5] = i21;
  r.m[6] = i02, r.m[7] = i12, r.m[8] = i22;
  float tx = a[9], ty = a[10], tz = a[11];
  r.m[9] = -(i00 * tx + i01 * ty + i02 * tz);
  r.m[10] = -(i10 * tx + i11 * ty + i12 * tz);
  r.m[11] = -(i20 * tx + i21 * ty + i22 * tz);
  return r;
}

bool KMatrix34::IsIdentity() const {
  return *this == KMatrix34{};
}

void KMatrix34::ToGL(float out[16]) const {
  out[0] = m[0], out[1] = m[1], out[2] = m[2], out[3] = 0.0f;
  out[4] = m[3], out[5] = m[4], out[6] = m[5], out[7] = 0.0f;
  out[8] = m[6], out[9] = m[7], out[10] = m[8], out[11] = 0.0f;
  out[12] = m[9], out[13] = m[10], out[14] = m[11], out[15] = 1.0f;
}

KVector3 TransformPoint(const KMatrix34& a, const KVector3& p) {
  const float* m = a.m;
  return {m[0] * p.x + m[3] * p.y + m[6] * p.z + m[9], m[1] * p.x + m[4] * p.y + m[7] * p.z + m[10],
          m[2] * p.x + m[5] * p.y + m[8] * p.z + m[11]};
}

KVector3 TransformVector(const KMatrix34& a, const KVector3& v) {
  const float* m = a.m;
  return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
          m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

KMatrix34 Multiply(const KMatrix34& a, const KMatrix34& b) {
  KMatrix34 r;
  for (int c = 0; c < 3; ++c) {
    KVector3 col = TransformVector(a, {b.m[3 * c], b.m[3 * c + 1], b.m[3 * c + 2]});
    r.m[3 * c] = col.x, r.m[3 * c + 1] = col.y, r.m[3 * c + 2] = col.z;
  }
  KVector3 t = TransformPoint(a, {b.m[9], b.m[10], b.m[11]});
  r.m[9] = t.x, r.m[10] = t.y, r.m[11] = t.z;
  return r;
}

KMatrix34 EulerRotation(const KVector3& deg) {
  return EulerRotationRadians(deg.x * kDegToRad, deg.y * kDegToRad, deg.z * kDegToRad);
}

KMatrix34 EulerRotationRadians(float x, float y, float z) {
  const float sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y);
  const float sz = std::sin(z), cz = std::cos(z);
  KMatrix34 r;
  r.m[0] = cy * cz, r.m[1] = cy * sz, r.m[2] = -sy;
  r.m[3] = sx * sy * cz - cx * sz, r.m[4] = sx * sy * sz + cx * cz, r.m[5] = sx * cy;
  r.m[6] = cx * sy * cz + sx * sz, r.m[7] = cx * sy * sz - sx * cz, r.m[8] = cx * cy;
  return r;
}

KMatrix34 ScaleMatrix(const KVector3& s) {
  KMatrix34 r;
  r.m[0] = s.x, r.m[4] = s.y, r.m[8] = s.z;
  return r;
}

// [SECTION] Scalar helpers

float lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

int clampInt(int value, int lo, int hi) {
  // Upper bound first, so lo wins when the bounds cross.
  if (value > hi) value = hi;
  if (value < lo) value = lo;
  return value;
}

float logBase(float a, float b) {
  return std::log(a) / std::log(b);
}

// nearbyint rounds in the current mode, which is round-to-nearest-even throughout the player.
float roundUp(float x) {
  return std::nearbyint(x + 0.5f);
}

float floorF(float x) {
  float r = roundUp(x);
  return r == x ? r : r - 1.0f;
}

float frac(float x) {
  return x - floorF(x);
}

int64_t bitmapSide(int size) {
  // Sizes come from 0..8 parameters; outside what 64 bits hold, clamp instead of shifting UB.
  int shift = size + 4;
  if (shift < 0) return 0;
  if (shift > 62) shift = 62;
  return int64_t{1} << shift;
}

int octaveShift(int side) {
  // trunc(log2(512 / side)) without floating point: exact for every side.
  if (side <= 0) return 0;
  int k = 0;
  if (side <= 512) {
    while ((static_cast<int64_t>(side) << (k + 1)) <= 512) ++k;
    return k;
  }
  while ((int64_t{512} << (k + 1)) <= side) ++k;
  return -k;
}

int64_t powerOfTwoAtLeast(int64_t a, int64_t b) {
  int64_t m = a > b ? a : b;
  if (m <= 0) return 0;
  // 2^63 does not fit; the largest power of two that does is the answer for anything above it.
  if (m > (int64_t{1} << 62)) return int64_t{1} << 62;
  int64_t p = 1;
  while (p < m) p <<= 1;
  return p;
}

KVector4 directionFromAngles(float azimuthDeg, float elevationDeg) {
  float a = azimuthDeg * kDegToRad;
  float e = elevationDeg * kDegToRad;
  float se = std::sin(e);
  KVector4 d{se * std::cos(a), se * std::sin(a), std::cos(e), 0.0f};
  d.Normalize();
  return d;
}

// [SECTION] Colour conversions

KHsv rgbToHsv(float r, float g, float b) {
  float mx = r, mn = r;
  if (g > mx) mx = g;
  if (b > mx) mx = b;
  if (g < mn) mn = g;
  if (b < mn) mn = b;
  KHsv out{0.0f, 0.0f, mx};
  out.s = mx != 0.0f ? (mx - mn) / mx : 0.0f;
  if (out.s == 0.0f) return out;
  float d = mx - mn;
  // Exact equalities in the order r, g, b: a tie between channels takes the first.
  if (mx == r)
    out.h = 60.0f * (g - b) / d;
  else if (mx == g)
    out.h = 120.0f + 60.0f * (b - r) / d;
  else
    out.h = 240.0f + 60.0f * (r - g) / d;
  if (out.h < 0.0f) out.h += 360.0f;
  return out;
}

KRgb hsvToRgb(float h, float s, float v) {
  if (s == 0.0f) return {v, v, v};
  float hp = h / 60.0f;
  float fl = floorF(hp);
  float f = hp - fl;
  // The sector is taken mod 6 so that h = 360 (and any whole turn, negative ones too) lands on
  // red; the conversion to int happens after the reduction so huge or non-finite h is safe.
  double sector = std::fmod(static_cast<double>(fl), 6.0);
  if (sector < 0.0) sector += 6.0;
  int i = std::isfinite(sector) ? static_cast<int>(sector) : 0;
  float p = v * (1.0f - s);
  float q = v * (1.0f - s * f);
  float t = v * (1.0f - s * (1.0f - f));
  switch (i) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

}  // namespace drux
