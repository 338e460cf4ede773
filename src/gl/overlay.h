// overlay - the 2D overlay projection (and its scope) and the screen and textured quads.
#pragma once

#include "foundation/math.h"

namespace drux {

// Pushes the projection and loads an orthographic [-sx, sx] x [-sy, sy] x [-1, 10]; with
// keepAspect the longer viewport side gets the larger extent. Leaves the modelview selected.
void BeginOverlay2D(bool keepAspect);
// Pops the projection; leaves the modelview selected.
void EndOverlay2D();

// BeginOverlay2D when made, EndOverlay2D when it goes.
class KOverlay2D {
 public:
  explicit KOverlay2D(bool keepAspect) { BeginOverlay2D(keepAspect); }
  ~KOverlay2D() { EndOverlay2D(); }
  KOverlay2D(const KOverlay2D&) = delete;
  KOverlay2D& operator=(const KOverlay2D&) = delete;
};

void DrawQuad(const KVector3 corners[4]);
// Normal (0, 0, 1), one texture coordinate (u, v pairs) per corner.
void DrawTexturedQuad(const KVector3 corners[4], const float uvs[8]);
// At z = 0, a = width / height: corners (-a,-1), (a,-1), (a,1), (-a,1); flipV turns v over.
void DrawScreenQuad(float width, float height, bool flipV);
// The full [-1, 1] square of every post-processing pass.
void DrawUnitScreenQuad(bool flipV);

}  // namespace drux
