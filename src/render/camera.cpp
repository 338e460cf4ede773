// camera - see camera.h.
#include "render/camera.h"

#include <cmath>
#include <cstring>

#include "gl/gl.h"
#include "mesh/object.h"

namespace drux {

// [SECTION] Matrix builders

KMatrix44 PerspectiveMatrix(float fovDegrees, float aspect, float zNear, float zFar) {
  // Half the vertical field of view in radians, kept in double so the sine and cosine below lose
  // no precision before the final cast.
  const double half = fovDegrees * 0.5 * 3.14159265358979323846 / 180.0;
  const double sine = std::sin(half);
  // Near minus far, negative for the usual order; it is the divisor of elements 10 and 14, so
  // equal planes reach the identity branch instead.
  const double depth = static_cast<double>(zNear) - zFar;
  KMatrix44 m{};
  // gluPerspective leaves the matrix alone (identity here) when the formula has no value: a
  // field of view of 0 or 180 degrees, no depth range, or no width.
  if (sine == 0.0 || depth == 0.0 || aspect == 0.0f) {
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
  }
  // f is the cotangent of the half angle: 90 degrees gives half 45 and f = 1, and an aspect of 4/3
  // then gives m[0] = 0.75.
  const double f = std::cos(half) / sine;
  m[0] = static_cast<float>(f / aspect);
  m[5] = static_cast<float>(f);
  // With near 0.1 and far 200, depth is -199.9, so m[10] = 200.1 / -199.9, about -1.001, and m[14]
  // = 40 / -199.9, about -0.2001.
  m[10] = static_cast<float>((static_cast<double>(zFar) + zNear) / depth);
  m[11] = -1.0f;
  m[14] = static_cast<float>(2.0 * zFar * zNear / depth);
  return m;
}

void MakeInfinite(KMatrix44& projection, float zNear) {
  // Only elements 10 and 14 change; m[11] = -1 from PerspectiveMatrix must already be in place,
  // and near 0.1 gives m[14] of about -0.1999.
  projection[10] = -0.99902344f;
  projection[14] = -1.9990234375f * zNear;
}

namespace {
// A zero vector comes back unchanged, so a degenerate direction yields zeros rather than NaN.
KVector3 Unit(const KVector3& v) {
  const float len = Length(v);
  return len > 0.0f ? v * (1.0f / len) : v;
}
}  // namespace

KMatrix44 LookAtMatrix(const KVector3& eye, const KVector3& centre, const KVector3& up) {
  const KVector3 f = Unit(centre - eye);
  // When up is parallel to the viewing direction the cross product is zero, so s and then u are
  // zero vectors.
  const KVector3 s = Unit(Cross(f, up));
  const KVector3 u = Cross(s, f);
  KMatrix44 m{};
  m[0] = s.x, m[4] = s.y, m[8] = s.z;
  m[1] = u.x, m[5] = u.y, m[9] = u.z;
  m[2] = -f.x, m[6] = -f.y, m[10] = -f.z;
  // The third row holds -f, so its translation term is +f·eye while the other two are negated.
  m[12] = -Dot(s, eye);
  m[13] = -Dot(u, eye);
  m[14] = Dot(f, eye);
  m[15] = 1.0f;
  return m;
}

KMatrix44 Multiply44(const KMatrix44& a, const KMatrix44& b) {
  KMatrix44 r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      // Column-major indexing: a's element (row, k) sits at k * 4 + row and b's element (k, c) at
      // c * 4 + k.
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = sum;
    }
  }
  return r;
}

KMatrix44 RotationMatrix44(float degrees, float x, float y, float z) {
  const KVector3 a = Unit({x, y, z});
  const float rad = degrees * kDegToRad;
  const float c = std::cos(rad), s = std::sin(rad), t = 1.0f - c;
  KMatrix44 m{};
  m[0] = a.x * a.x * t + c, m[4] = a.x * a.y * t - a.z * s, m[8] = a.x * a.z * t + a.y * s;
  m[1] = a.y * a.x * t + a.z * s, m[5] = a.y * a.y * t + c, m[9] = a.y * a.z * t - a.x * s;
  m[2] = a.z * a.x * t - a.y * s, m[6] = a.z * a.y * t + a.x * s, m[10] = a.z * a.z * t + c;
  m[15] = 1.0f;
  return m;
}

KMatrix34 RotationFromEuler(const KVector3& degrees) {
  // Cameras and objects must turn alike for the same angles.
  return EulerRotation(degrees);
}

// [SECTION] KCamera

void KCamera::Set(const KVector3& pos, const KVector3& rotationDegrees) {
  transform = RotationFromEuler(rotationDegrees);
  // The fourth component is always 0, and ViewMatrix reads only the first three.
  position = {pos.x, pos.y, pos.z, 0.0f};
}

KMatrix44 KCamera::ProjectionMatrix(float aspectRatio) const {
  KMatrix44 p = PerspectiveMatrix(fov, aspectRatio, zNear, zFar);
  MakeInfinite(p, zNear);
  return p;
}

KMatrix44 KCamera::ViewMatrix() const {
  const KVector3 eye{position.x, position.y, position.z};
  // In the 3x4 storage, elements 3..5 are the second column (the viewing direction) and 6..8 the
  // third (up); 9..11 hold the translation, which this view ignores.
  const KVector3 dir{transform.m[3], transform.m[4], transform.m[5]};
  const KVector3 up{transform.m[6], transform.m[7], transform.m[8]};
  return LookAtMatrix(eye, eye + dir, up);
}

KMatrix44 KCamera::SliceViewMatrix(float angleDegrees) const {
  KMatrix44 t{};
  transform.ToGL(t.data());
  // The turn is multiplied on the left, so it is applied after the camera transform, about the Y
  // axis of the space that transform maps into.
  return Multiply44(RotationMatrix44(angleDegrees, 0, 1, 0), t);
}

namespace {
void LoadMatrices(const KMatrix44& projection, const KMatrix44& view) {
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection.data());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view.data());
}
}  // namespace

void KCamera::Apply() {
  // Preset to a 1x1 viewport so the aspect stays defined if the query writes nothing.
  GLint vp[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, vp);
  // A zero-height viewport (a minimised window) would divide by zero.
  aspect = vp[3] > 0 ? static_cast<float>(vp[2]) / static_cast<float>(vp[3]) : 1.0f;
  LoadMatrices(ProjectionMatrix(aspect), ViewMatrix());
}

void KCamera::ApplySlice(float angleDegrees, float aspectRatio) {
  LoadMatrices(ProjectionMatrix(aspectRatio), SliceViewMatrix(angleDegrees));
}

// [SECTION] PanCamera slices

float PanSliceFov(float fovX, int slices) {
  // For example, fovX 90 over 3 slices gives 30.5 degrees per slice.
  return fovX / static_cast<float>(slices) + 0.5f;
}

KPanSlice PanSlice(int s, int slices, float fovX, int viewportX, int viewportWidth) {
  KPanSlice r;
  if (slices < 1) return r;
  // Integer division: a width of 1000 over 3 slices gives 333 each, leaving 1 pixel at the right
  // outside every slice.
  const int w = viewportWidth / slices;
  r.x = viewportX + s * w;
  r.width = w;
  // Halves taken in float so an odd slice count stays centred on the view direction.
  r.angle = (static_cast<float>(s) - static_cast<float>(slices) * 0.5f + 0.5f) *
            (fovX / static_cast<float>(slices));
  return r;
}

// [SECTION] Camera path

namespace {
// 20 bytes of five 4-byte header fields, then the 48-byte base matrix read at offset 20.
constexpr size_t kPathHeader = 68;
constexpr size_t kPathFrame = 48;

int32_t ReadI32(std::span<const uint8_t> b, size_t at) {
  // Little-endian, whatever the host's byte order.
  uint32_t v = static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
               static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  return static_cast<int32_t>(v);
}

KMatrix34 ReadMatrix(std::span<const uint8_t> b, size_t at) {
  KMatrix34 m;
  for (int i = 0; i < 12; ++i) {
    const uint32_t bits = static_cast<uint32_t>(ReadI32(b, at + 4 * static_cast<size_t>(i)));
    // The stored bits are reinterpreted as a float, not converted from an integer.
    std::memcpy(&m.m[i], &bits, 4);
  }
  return m;
}
}  // namespace

bool CameraPathTransform(std::span<const uint8_t> bytes, float param, KMatrix34& m,
                         bool* tableBroken) {
  if (tableBroken) *tableBroken = false;
  m = KMatrix34::Identity();
  if (bytes.size() < kPathHeader) return false;
  const bool animated = ReadI32(bytes, 0) != 0;
  const int64_t frameCount = ReadI32(bytes, 4);
  const int64_t first = ReadI32(bytes, 8);
  const int64_t last = ReadI32(bytes, 12);
  m = ReadMatrix(bytes, 20);
  if (!animated) return true;

  // The per-frame table must be as long as the header says; otherwise keep the base transform.
  const int64_t stored = last - first + 1;
  // The count of frames that fit is found by division, so a huge stored count cannot overflow a
  // product; the earlier size check keeps the subtraction from wrapping.
  if (stored < 1 || static_cast<uint64_t>(stored) > (bytes.size() - kPathHeader) / kPathFrame) {
    if (tableBroken) *tableBroken = true;
    return true;
  }
  auto frameAt = [&](int64_t index) {
    return ReadMatrix(bytes, kPathHeader + kPathFrame * static_cast<size_t>(index));
  };

  int64_t frame;
  // Param is clamped to 0..frameCount-1 and truncated; t is what remains after the frame number.
  if (param > static_cast<float>(frameCount - 1)) {
    frame = frameCount - 1;
  } else if (param < 0.0f) {
    frame = 0;
  } else {
    frame = static_cast<int64_t>(param);
  }
  const float t = param - static_cast<float>(frame);

  // A param before firstFrame keeps the base transform; one after lastFrame holds the last stored
  // frame.
  if (param >= static_cast<float>(first) && param <= static_cast<float>(last)) {
    const int64_t index = frame - first;
    // frameCount may disagree with first..last; a frame outside the table keeps the base.
    if (index < 0 || index >= stored) return true;
    m = frameAt(index);
    // With first 0, last 10 and param 3.25, frame 3 is blended a quarter of the way toward frame
    // 4; at lastFrame there is no next frame and it is used as it stands.
    if (frame <= last - 1) m = KMatrix34::Lerp(m, frameAt(index + 1), t);
  } else if (param > static_cast<float>(last)) {
    m = frameAt(stored - 1);
  }
  return true;
}

}  // namespace drux
