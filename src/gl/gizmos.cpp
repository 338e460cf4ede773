// gizmos - see gizmos.h. Quadrics come from GLU.
#include "gl/gizmos.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <initializer_list>

#include "gl/overlay.h"

namespace drux {

namespace {

GLUquadric* Quadric() {
  // One for the process: a quadric holds no GL objects, so it outlives any context.
  static GLUquadric* quadric = gluNewQuadric();
  return quadric;
}

void SkyFace() {
  glPushMatrix();
  glTranslatef(0, 0, 1);
  DrawUnitScreenQuad(false);
  glPopMatrix();
}

float ClampConeAngle(float degrees) {
  if (!(degrees > 0.0f)) return 0.0f;
  if (degrees >= 89.9f) return 89.9f;
  return degrees;
}

}  // namespace

void DrawSkyCube() {
  glPushMatrix();
  for (int i = 0; i < 4; ++i) {
    glRotatef(90, 1, 0, 0);
    SkyFace();
  }
  glRotatef(90, 0, 1, 0);
  SkyFace();
  glRotatef(180, 0, 1, 0);
  SkyFace();
  glPopMatrix();
}

void DrawGizmoSphere() {
  gluSphere(Quadric(), 0.5, 24, 24);
}

void DrawGizmoCylinder() {
  glPushMatrix();
  glTranslatef(0, 0, -0.5f);
  gluCylinder(Quadric(), 1, 1, 1, 12, 1);
  glPopMatrix();
}

void DrawGizmoLine(const KVector3& a, const KVector3& b) {
  glBegin(GL_LINES);
  glVertex3f(a.x, a.y, a.z);
  glVertex3f(b.x, b.y, b.z);
  glEnd();
}

void DrawGizmoStar(float size) {
  const float half = size * 0.5f;
  glPushMatrix();
  for (int round = 0; round < 4; ++round) {
    for (float angle : {0.0f, 45.0f, 90.0f, 135.0f}) {
      glPushMatrix();
      glRotatef(angle, 0, 1, 0);
      DrawGizmoLine({-half, 0, 0}, {half, 0, 0});
      glPopMatrix();
    }
    glRotatef(45, 0, 0, 1);
  }
  glPopMatrix();
}

void DrawGizmoCone(float size, float beamAngle, float cutoffAngle) {
  constexpr double kDegrees = 3.14159265358979323846 / 180.0;
  glPushMatrix();
  glScalef(0.2f * size, 0.2f * size, 0.6f * size);
  glPushMatrix();
  glTranslatef(0, 0, -0.5f);
  gluCylinder(Quadric(), 1, 1, 0.5, 12, 1);
  glPopMatrix();
  for (float angle : {beamAngle, cutoffAngle}) {
    double spread = 1.0 + 0.5 * std::tan(ClampConeAngle(angle) * kDegrees);
    gluCylinder(Quadric(), 1, spread, 0.5, 12, 1);
  }
  glPopMatrix();
}

}  // namespace drux
