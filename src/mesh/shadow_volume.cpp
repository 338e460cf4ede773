// shadow_volume - see shadow_volume.h.
//
// Sections: Build, Capping, Drawing, Darkening, Light scissor.
//
// Orientation: every triangle of a volume winds counter-clockwise seen from outside the volume
// (the lit faces as they are, the extruded ones reversed, the silhouette quads in between), so
// the two stencil passes of BeginShadowStencil count entries and exits correctly for both
// depth-pass and depth-fail.
#include "mesh/shadow_volume.h"

#include <algorithm>
#include <cmath>

#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/matrix_scope.h"
#include "gl/overlay.h"
#include "gl/queries.h"
#include "mesh/object.h"
#include "render/core/light.h"
#include "render/core/material.h"
#include "render/core/shadow_stencil.h"

namespace drux {

namespace {

// A stand-in for a zero component of a light direction: the light still extrudes along the
// other axes and a normalisation never divides by zero.
constexpr float kTinyComponent = 1.1754944e-37f;

KVector3 XYZ(const KVector4& v) {
  return {v.x, v.y, v.z};
}
KVector4 Point(const KVector3& v, float w) {
  return {v.x, v.y, v.z, w};
}
KVector3 WorldPosition(const KObject& o) {
  const float* m = o.transform.world.m;
  return {m[9], m[10], m[11]};
}

// Where a point on the object goes at infinity.
struct Extrusion {
  bool directional = false;
  KVector3 light;      // point lights: the light position
  KVector3 direction;  // directional lights: normalised, away from the light

  KVector4 operator()(const KVector3& p) const {
    return directional ? Point(direction, 0) : Point(p - light, 0);
  }
};

}  // namespace

// [SECTION] Build

bool BuildShadowVolume(KShadowVolume& v, KObject& object, const KLight& light) {
  v.lightPosition = light.position;
  if ((!light.moved && !v.dirty) || object.faces.empty() || object.vertices.empty()) return false;
  v.dirty = false;
  // Every exit below leaves a consistent, possibly empty volume: counts from an earlier build
  // must not survive a build that produced nothing, or a stale shadow would be drawn again.
  v.drawCount = v.silhouetteEnd = v.end = 0;

  const KVector3 o = WorldPosition(object);
  const KVector3 L = XYZ(light.position);
  Extrusion extrude;
  if (light.position.w != 0.0f) {
    const float gap = Length(o - L) - object.bounds.localRadius;
    if (gap > 0.0f && light.attenuation > 0.0f && light.Range() < gap) return true;
    extrude.light = L;
  } else {
    KVector3 d = L * -1.0f;
    if (d.x == 0.0f) d.x = kTinyComponent;
    if (d.y == 0.0f) d.y = kTinyComponent;
    if (d.z == 0.0f) d.z = kTinyComponent;
    extrude.directional = true;
    extrude.direction = Normalized(d);
  }

  if (object.edges.empty()) object.BuildTopology();
  if (!object.closed) return true;

  const size_t instanceCount = std::max<size_t>(object.instances.size(), 1);
  v.vertices.clear();
  v.vertices.reserve(object.vertices.size() * instanceCount);
  // The caps of all instances go after all silhouettes, so that a depth-pass draw (silhouettes
  // only) never picks up the light caps of earlier instances, which lie on the object's own
  // surface and would fight with it in the depth test.
  // Scratch kept between builds (volumes are built on the drawing thread only): a moving object
  // rebuilds its volumes every frame.
  static std::vector<KVector4> caps;
  static std::vector<KVector3> world;
  caps.clear();
  world.resize(object.vertices.size());
  const KMatrix34& N = object.transform.rotation;

  for (size_t i = 0; i < instanceCount; ++i) {
    const KMatrix34 M = object.instances.size() > 1
                            ? Multiply(object.transform.world, object.instances[i].transform)
                            : object.transform.world;
    for (size_t k = 0; k < world.size(); ++k)
      world[k] = TransformPoint(M, XYZ(object.vertices[k].position));

    // Positive facing: the face turns away from the light.
    for (KFace& f : object.faces) {
      const KVector3 n = TransformVector(N, XYZ(f.normal));
      f.lightFacing =
          extrude.directional ? Dot(n, extrude.direction) : Dot(n, world[f.corner[0]] - L);
    }

    for (const KEdge& e : object.edges) {
      if (e.face[0] < 0 || e.face[1] < 0) continue;
      // Lit means facing <= 0, as for the caps below. Comparing the two sides instead of
      // multiplying the facings keeps an edge between two faces on the same side out of the
      // silhouette when both face the light edge-on (facing 0) or the product underflows to 0;
      // such an edge would leave the volume open.
      const bool lit0 = object.faces[e.face[0]].lightFacing <= 0.0f;
      const bool lit1 = object.faces[e.face[1]].lightFacing <= 0.0f;
      if (lit0 == lit1) continue;
      const KVector3& a3 = world[e.vertex[0]];
      const KVector3& b3 = world[e.vertex[1]];
      const KVector4 a = Point(a3, 1), b = Point(b3, 1), A = extrude(a3), B = extrude(b3);
      // The edge runs a -> b in its first face; the quad must run it the other way round next
      // to a lit first face, and the same way next to a lit second face.
      if (lit0) {
        v.vertices.insert(v.vertices.end(), {a, A, b, b, A, B});
      } else {
        v.vertices.insert(v.vertices.end(), {a, b, A, b, B, A});
      }
    }

    for (const KFace& f : object.faces) {
      if (f.lightFacing > 0.0f) continue;
      const KVector3& p0 = world[f.corner[0]];
      const KVector3& p1 = world[f.corner[1]];
      const KVector3& p2 = world[f.corner[2]];
      caps.insert(caps.end(), {Point(p0, 1), Point(p1, 1), Point(p2, 1), extrude(p0), extrude(p2),
                               extrude(p1)});
    }
  }
  v.silhouetteEnd = static_cast<int32_t>(v.vertices.size());
  v.vertices.insert(v.vertices.end(), caps.begin(), caps.end());
  v.end = static_cast<int32_t>(v.vertices.size());
  return true;
}

// [SECTION] Capping

bool ShadowVolumeCapped(const KShadowVolume& v, const KObject& object, const KVector4& eye) {
  if (eye.w == 0.0f) return true;
  const KVector3 o = WorldPosition(object);
  const float r = object.bounds.localRadius;
  KVector3 n;  // from the light toward the object
  if (v.lightPosition.w == 0.0f) {
    // A directional light has no position to measure from: the plane faces along its rays.
    n = Normalized(XYZ(v.lightPosition) * -1.0f);
  } else {
    const KVector3 toObject = o - XYZ(v.lightPosition);
    const float d = Length(toObject);
    if (r >= d) return true;  // the light is inside the bounding sphere
    n = toObject * (1.0f / d);
  }
  const KVector3 s = o - n * r;  // the sphere's point facing the light
  return Dot(XYZ(eye) - s, n) > 0.0f;
}

// [SECTION] Drawing

void KObject::DrawShadowVolume(const KVector4& eye, const KLight* light, int lightIndex) {
  if (lightIndex < 0 || lightIndex >= kShadowLightCount || !castShadow || light == nullptr) return;
  if (!shadowVolumes) shadowVolumes = std::make_unique<KShadowVolumeSet>();
  if (shadowDirty) {
    for (KShadowVolume& each : shadowVolumes->volumes) each.dirty = true;
    shadowDirty = false;
  }
  KShadowVolume& v = shadowVolumes->volumes[static_cast<size_t>(lightIndex)];
  BuildShadowVolume(v, *this, *light);
  // Decided after the build: it reads the light position the build stored.
  v.capped = ShadowVolumeCapped(v, *this, eye);
  v.drawCount = v.capped ? v.end : v.silhouetteEnd;
  if (v.drawCount <= 2) return;

  BeginShadowStencil(true, v.capped);
  // Client-side vertices: a buffer object left bound would turn the pointer into an offset.
  if (glBindBufferARB != nullptr) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(4, GL_FLOAT, 0, v.vertices.data());
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
  glDrawArrays(GL_TRIANGLES, 0, v.drawCount);
  glStencilOp(GL_KEEP, GL_KEEP, GL_DECR_WRAP);
  glFrontFace(v.capped ? GL_CCW : GL_CW);
  glDrawArrays(GL_TRIANGLES, 0, v.drawCount);
  glDisableClientState(GL_VERTEX_ARRAY);
  EndShadowStencil(true);
}

// [SECTION] Darkening

void DarkenShadows(float opacity) {
  KMaterial m = UnlitMaterial({0, 0, 0, opacity});
  m.blend = 6;
  m.depthTest = false;
  m.depthWrite = false;
  m.Apply(0);
  BeginShadowStencil(false, false);
  const KOverlay2D overlay(false);
  // The caller's modelview (the camera's view) is still needed for the next light's volumes.
  const KPushMatrix keep;
  glLoadIdentity();
  DrawUnitScreenQuad(false);
  EndShadowStencil(false);
  m.Unapply();
}

// [SECTION] Light scissor

bool SetLightScissor(const KLight& light, const KVector4& eye, bool showRectangle) {
  if (light.position.w <= kTinyComponent || light.attenuation <= kTinyComponent ||
      !light.shadowScissor)
    return true;
  const float R = light.Range() * 0.5f;
  const KVector3 L = XYZ(light.position);
  if (Length(XYZ(eye) - L) < R) return true;

  float P[16];
  GetModelviewProjection(P);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  const float x0 = static_cast<float>(vp[0]), y0 = static_cast<float>(vp[1]);
  const float w = static_cast<float>(vp[2]), h = static_cast<float>(vp[3]);
  int left = 0, right = 0, bottom = 0, top = 0;
  for (int i = 0; i < 8; ++i) {
    const float cx = L.x + ((i & 1) ? R : -R);
    const float cy = L.y + ((i & 2) ? R : -R);
    const float cz = L.z + ((i & 4) ? R : -R);
    const float clipX = P[0] * cx + P[4] * cy + P[8] * cz + P[12];
    const float clipY = P[1] * cx + P[5] * cy + P[9] * cz + P[13];
    const float clipW = P[3] * cx + P[7] * cy + P[11] * cz + P[15];
    // A corner at or behind the eye plane has no screen position (the division would flip it
    // to the wrong side): the range cannot be bounded on screen, so the whole screen is used.
    if (clipW <= 0.0f) return true;
    const int sx = static_cast<int>(x0 + w * (clipX / clipW + 1.0f) * 0.5f);
    const int sy = static_cast<int>(y0 + h * (clipY / clipW + 1.0f) * 0.5f);
    if (i == 0 || sx < left) left = sx;
    if (i == 0 || sx > right) right = sx;
    if (i == 0 || sy < bottom) bottom = sy;
    if (i == 0 || sy > top) top = sy;
  }
  if (left > vp[0] + vp[2] || right < vp[0] || bottom > vp[1] + vp[3] || top < vp[1]) return false;
  left = std::max(left, 0);
  bottom = std::max(bottom, 0);
  right = std::min(right, vp[2]);
  top = std::min(top, vp[3]);

  if (showRectangle) {
    KMaterial m = UnlitMaterial({0.5f, 0, 0, 1});
    m.wireframe = true;
    m.depthTest = false;
    m.depthWrite = false;
    m.Apply(0);
    const KOrthoProjection pixels(x0, x0 + w, y0, y0 + h, -1, 1);
    const KPushMatrix keep;
    glLoadIdentity();
    const float l = static_cast<float>(left), r = static_cast<float>(right);
    const float b = static_cast<float>(bottom), t = static_cast<float>(top);
    const KVector3 corners[4] = {{l, b, 0}, {r, b, 0}, {r, t, 0}, {l, t, 0}};
    DrawQuad(corners);
    m.Unapply();
  }
  glScissor(left, bottom, right - left, top - bottom);
  glEnable(GL_SCISSOR_TEST);
  return true;
}

}  // namespace drux
