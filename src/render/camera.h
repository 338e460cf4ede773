// camera - KCamera, its projection and view matrices, and the camera-path reader of Camera2.
//
// The matrix builders are pure functions returning column-major 4x4 arrays, so the maths is
// testable without GL; Apply and ApplySlice only load what they return.
//
// Axes: with an identity transform the camera looks along +Y with +Z up (the transform's second
// column is the viewing direction, the third the up direction). The projection is always made
// infinite after the perspective is built, so shadow volumes extruded to infinity (w = 0) stay
// inside it; zFar only shapes the discarded elements.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "foundation/math.h"

namespace drux {

using KMatrix44 = std::array<float, 16>;  // column-major, as GL loads it

// The perspective of gluPerspective (fov in degrees, vertical).
KMatrix44 PerspectiveMatrix(float fovDegrees, float aspect, float zNear, float zFar);
// Element 10 = -(1 - 2^-10), element 14 = -(2 - 2^-10) * zNear: the far plane at infinity.
void MakeInfinite(KMatrix44& projection, float zNear);
// The view of gluLookAt.
KMatrix44 LookAtMatrix(const KVector3& eye, const KVector3& centre, const KVector3& up);
// a * b, both column-major.
KMatrix44 Multiply44(const KMatrix44& a, const KMatrix44& b);
// The rotation of glRotatef: angle in degrees about the axis (x, y, z), made unit length.
KMatrix44 RotationMatrix44(float degrees, float x, float y, float z);

// The Euler rotation shared with object transforms (Rz * Ry * Rx, degrees), translation 0.
KMatrix34 RotationFromEuler(const KVector3& degrees);

struct KCamera {
  KMatrix34 transform;
  KVector4 position;
  float fov = 60;
  float aspect = 1.333f;
  float zNear = 0.1f;
  float zFar = 200;

  void Set(const KVector3& pos, const KVector3& rotationDegrees);
  // The infinite projection for the given aspect.
  KMatrix44 ProjectionMatrix(float aspectRatio) const;
  // Look-at from position along transform column 1 with transform column 2 up.
  KMatrix44 ViewMatrix() const;
  // PanCamera's view: a rotation by angle degrees about (0, 1, 0) times the 4x4 transform.
  KMatrix44 SliceViewMatrix(float angleDegrees) const;

  // Loads both matrices; aspect comes from the current viewport.
  void Apply();
  void ApplySlice(float angleDegrees, float aspectRatio);
};

// One PanCamera slice: its viewport and view angle.
struct KPanSlice {
  int x = 0;
  int width = 0;
  float angle = 0;
};
// Slice s of `slices` over a viewport of `viewportWidth` starting at `viewportX`; the slice fov is
// fovX / slices + 0.5. Slices below 1 give nothing to draw (callers check before asking).
KPanSlice PanSlice(int s, int slices, float fovX, int viewportX, int viewportWidth);
float PanSliceFov(float fovX, int slices);

// Camera2's path: M for Param, by the layout of the embedded camera path (header 68 bytes:
// animated, frameCount, firstFrame, lastFrame, unused float, base transform; then 48 bytes per
// frame of firstFrame..lastFrame when animated). Returns false, with M the identity, when the block
// is too short for its header; a per-frame table shorter than its header claims is ignored (M is
// the base transform) and `tableBroken` is set.
bool CameraPathTransform(std::span<const uint8_t> bytes, float param, KMatrix34& m,
                         bool* tableBroken = nullptr);

}  // namespace drux
