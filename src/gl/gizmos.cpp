// gizmos - see gizmos.h. Quadrics come from GLU.
#include "gl/gizmos.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "gl/matrix_scope.h"
#include "gl/overlay.h"

namespace drux {

namespace {

GLUquadric* Quadric() {
  // One for the process: a quadric holds no GL objects, so it outlives any context.
  static GLUquadric* quadric = gluNewQuadric();
  return quadric;
}

void SkyFace() {
  const KPushMatrix keep;
  glTranslatef(0, 0, 1);
  DrawUnitScreenQuad(false);
}

}  // namespace

void DrawSkyCube() {
  const KPushMatrix keep;
  for (int i = 0; i < 4; ++i) {
    glRotatef(90, 1, 0, 0);
    SkyFace();
  }
  glRotatef(90, 0, 1, 0);
  SkyFace();
  glRotatef(180, 0, 1, 0);
  SkyFace();
}

void DrawGizmoSphere() {
  gluSphere(Quadric(), 0.5, 24, 24);
}

void DrawGizmoCylinder() {
  const KPushMatrix keep;
  glTranslatef(0, 0, -0.5f);
  gluCylinder(Quadric(), 1, 1, 1, 12, 1);
}

void DrawGizmoLine(const KVector3& a, const KVector3& b) {
  glBegin(GL_LINES);
  glVertex3f(a.x, a.y, a.z);
  glVertex3f(b.x, b.y, b.z);
  glEnd();
}

}  // namespace drux
