// gizmos - see gizmos.h. Quadrics come from GLU on the compatibility back end; GLU draws with
// immediate mode of its own library, which the ES back end cannot see, so there the same
// quad strips are emitted here.
#include "gl/gizmos.h"

#include <GL/glu.h>

#include <cmath>

#include "gl/gl.h"
#include "gl/matrix_scope.h"
#include "gl/overlay.h"

namespace drux {

namespace {

GLUquadric* Quadric() {
  // One for the process: a quadric holds no GL objects, so it outlives any context.
  static GLUquadric* quadric = gluNewQuadric();
  return quadric;
}

// GLU's sphere and open cylinder as quad strips with outward normals, for the ES back end.
void SphereStrips(float radius, int slices, int stacks) {
  for (int j = 0; j < stacks; ++j) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= slices; ++i) {
      const double theta = 2 * M_PI * (i == slices ? 0 : i) / slices;
      for (int k : {j, j + 1}) {
        const double phi = M_PI * k / stacks;
        const auto x = static_cast<float>(std::sin(phi) * std::sin(theta));
        const auto y = static_cast<float>(std::sin(phi) * std::cos(theta));
        const auto z = static_cast<float>(std::cos(phi));
        glNormal3f(x, y, z);
        glVertex3f(x * radius, y * radius, z * radius);
      }
    }
    glEnd();
  }
}

void CylinderStrip(float radius, float height, int slices) {
  glBegin(GL_QUAD_STRIP);
  for (int i = 0; i <= slices; ++i) {
    const double theta = 2 * M_PI * (i == slices ? 0 : i) / slices;
    const auto x = static_cast<float>(std::sin(theta)), y = static_cast<float>(std::cos(theta));
    glNormal3f(x, y, 0);
    glVertex3f(x * radius, y * radius, height);
    glVertex3f(x * radius, y * radius, 0);
  }
  glEnd();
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
  if (UsingES()) return SphereStrips(0.5f, 24, 24);
  gluSphere(Quadric(), 0.5, 24, 24);
}

void DrawGizmoCylinder() {
  const KPushMatrix keep;
  glTranslatef(0, 0, -0.5f);
  if (UsingES()) return CylinderStrip(1, 1, 12);
  gluCylinder(Quadric(), 1, 1, 1, 12, 1);
}

void DrawGizmoLine(const KVector3& a, const KVector3& b) {
  glBegin(GL_LINES);
  glVertex3f(a.x, a.y, a.z);
  glVertex3f(b.x, b.y, b.z);
  glEnd();
}

}  // namespace drux
