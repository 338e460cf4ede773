// math - vectors, the 3x4 transform and the scalar helpers every operator shares.
//
// Everything is single precision unless a function says otherwise; angles from operator
// parameters are degrees, converted with kDegToRad (pi/180 rounded to a single). Built with
// -ffp-contract=off so that every product and sum rounds as written.
#pragma once

#include <cstdint>

namespace drux {

inline constexpr float kDegToRad = 0.017453292f;

struct KVector3 {
  float x = 0, y = 0, z = 0;

  friend KVector3 operator-(const KVector3& a, const KVector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
  }
  friend KVector3 operator+(const KVector3& a, const KVector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
  }
  friend KVector3 operator*(const KVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(const KVector3&, const KVector3&) = default;
};

// Four floats; colours use it as r, g, b, a and directions leave w at 0.
struct KVector4 {
  float x = 0, y = 0, z = 0, w = 0;

  void Set(float nx, float ny, float nz) { x = nx, y = ny, z = nz; }
  void Set(float nx, float ny, float nz, float nw) { x = nx, y = ny, z = nz, w = nw; }
  // r = bits 16-23, g = bits 8-15, b = bits 0-7, each times 1/255; w is left alone.
  void SetColor(uint32_t argb);
  float Length() const;
  // A zero vector becomes (1, 0, 0); w is left alone.
  void Normalize();
  void NormalizeUnchecked();
  float Dot(const KVector4& o) const { return x * o.x + y * o.y + z * o.z; }

  friend KVector4 operator+(const KVector4& a, const KVector4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
  }
  friend KVector4 operator-(const KVector4& a, const KVector4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
  }
  friend KVector4 operator*(const KVector4& a, float s) {
    return {a.x * s, a.y * s, a.z * s, a.w * s};
  }
  friend bool operator==(const KVector4&, const KVector4&) = default;
};

// KVector3 helpers for mesh code.
float Dot(const KVector3& a, const KVector3& b);
KVector3 Cross(const KVector3& a, const KVector3& b);
float Length(const KVector3& a);
KVector3 Normalized(const KVector3& a);  // a zero vector becomes (1, 0, 0)

KVector4 Mul(const KVector4& a, const KVector4& b);  // component-wise
KVector4 Reciprocal(const KVector4& a);              // component-wise 1/x
KVector4 Lerp(const KVector4& a, const KVector4& b, float t);

// Axis-aligned box as (min, max), empty until the first point is added.
struct KBox {
  KVector4 min{3.402823466e+38f, 3.402823466e+38f, 3.402823466e+38f, 0};
  KVector4 max{-3.402823466e+38f, -3.402823466e+38f, -3.402823466e+38f, 0};
};

// Twelve floats: columns 0-2, 3-5, 6-8 of the linear part, then the translation 9-11.
struct KMatrix34 {
  float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

  static KMatrix34 Identity() { return {}; }
  static KMatrix34 Translation(float x, float y, float z);
  // Rotation by an angle in degrees about the unit axis (x, y, z).
  static KMatrix34 Rotation(float degrees, float x, float y, float z);
  static KMatrix34 Lerp(const KMatrix34& a, const KMatrix34& b, float t);
  KMatrix34 Inverse() const;
  bool IsIdentity() const;
  // Column-major 4x4 for OpenGL.
  void ToGL(float out[16]) const;

  friend bool operator==(const KMatrix34&, const KMatrix34&) = default;
};

// a applied to a point (with the translation) or to a direction (without it).
KVector3 TransformPoint(const KMatrix34& a, const KVector3& p);
KVector3 TransformVector(const KMatrix34& a, const KVector3& v);
// a * b: b applied first, then a.
KMatrix34 Multiply(const KMatrix34& a, const KMatrix34& b);
// R = Rz(z) * Ry(y) * Rx(x) from Euler angles in degrees.
KMatrix34 EulerRotation(const KVector3& degrees);
KMatrix34 EulerRotationRadians(float x, float y, float z);
KMatrix34 ScaleMatrix(const KVector3& s);

float lerp(float a, float b, float t);
int clampInt(int value, int lo, int hi);  // lo wins when hi < lo
float logBase(float a, float b);
float roundUp(float x);  // nearbyint(x + 0.5), ties to even
float floorF(float x);
float frac(float x);
int64_t bitmapSide(int size);  // 2^(size + 4)
int octaveShift(int side);     // trunc(log2(512 / side))
// Smallest power of two not below max(a, b); 0 when that is <= 0. Exact for every size
// (2^62 for anything above 2^62, the largest power of two an int64_t holds).
int64_t powerOfTwoAtLeast(int64_t a, int64_t b);
KVector4 directionFromAngles(float azimuthDeg, float elevationDeg);

struct KHsv {
  float h, s, v;
};
struct KRgb {
  float r, g, b;
};
KHsv rgbToHsv(float r, float g, float b);
KRgb hsvToRgb(float h, float s, float v);

}  // namespace drux
