// overlay - see overlay.h.
#include "gl/overlay.h"

#include "gl/gl.h"
#include "gl/matrix_scope.h"
#include "gl/queries.h"

namespace drux {

void BeginOverlay2D(bool keepAspect) {
  double sx = 1, sy = 1;
  if (keepAspect) {
    int w = 0, h = 0;
    GetViewportSize(w, h);
    // A zero or negative side leaves both extents at 1, which avoids dividing by zero.
    if (h > 0 && w > 0) {
      // For example, 800x600 gives sx = 800 / 600 = 1.333 and sy = 1, and 600x800 gives sy =
      // 1.333. A square viewport takes the else branch with sy = 1.
      if (h < w) {
        sx = static_cast<double>(w) / h;
      } else {
        sy = static_cast<double>(h) / w;
      }
    }
  }
  PushOrthoProjection(-sx, sx, -sy, sy, -1, 10);
}

void EndOverlay2D() {
  PopProjection();
}

void DrawQuad(const KVector3 corners[4]) {
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) glVertex3f(corners[i].x, corners[i].y, corners[i].z);
  glEnd();
}

void DrawTexturedQuad(const KVector3 corners[4], const float uvs[8]) {
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  for (int i = 0; i < 4; ++i) {
    glTexCoord2f(uvs[2 * i], uvs[2 * i + 1]);
    glVertex3f(corners[i].x, corners[i].y, corners[i].z);
  }
  glEnd();
}

void DrawScreenQuad(float width, float height, bool flipV) {
  float a = width / height;
  const KVector3 corners[4] = {{-a, -1, 0}, {a, -1, 0}, {a, 1, 0}, {-a, 1, 0}};
  // The straight layout puts v = 0 on the bottom corners (y = -1); the flipped one swaps v so v =
  // 1 is at the bottom.
  const float straight[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  const float flipped[8] = {0, 1, 1, 1, 1, 0, 0, 0};
  DrawTexturedQuad(corners, flipV ? flipped : straight);
}

void DrawUnitScreenQuad(bool flipV) {
  // With width = height = 1, a = 1 and the corners span [-1, 1] on both axes.
  DrawScreenQuad(1, 1, flipV);
}

}  // namespace drux
