// shadow_volume - stencil shadow volumes of meshes, the darkening of shadowed pixels and the
// scissor rectangle that confines one light's shadow work.
//
// Each KObject keeps one KShadowVolume per light index 0..7. A volume is a triangle list of
// homogeneous points (w = 1 on the object, w = 0 extruded to infinity): the silhouette quads of
// every instance come first, the light and dark caps after them, so a depth-pass draw uses the
// first `silhouetteEnd` vertices and a capped (depth-fail) draw all `end` of them.
//
// The build is plain CPU work and can be run without a GL context (BuildShadowVolume,
// ShadowVolumeCapped); drawing, darkening and the scissor need the rendering thread's context.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/math.h"

namespace drux {

class KLight;
class KObject;

inline constexpr int kShadowLightCount = 8;

struct KShadowVolume {
  std::vector<KVector4> vertices;  // x y z w per vertex
  KVector4 lightPosition;          // the light position of the last build
  int32_t drawCount = 0;           // vertices the next draw uses; the write position while building
  int32_t silhouetteEnd = 0;       // end of the silhouette quads of the last instance built
  int32_t end = 0;                 // total vertex count
  bool capped = false;             // draw with caps and depth-fail counting
  // Set for every light whenever the object changes; cleared when this light's volume is
  // rebuilt. One flag on the object would let only the first light drawn after a move rebuild.
  bool dirty = true;
};

// The per-object set, one volume per light index.
struct KShadowVolumeSet {
  std::array<KShadowVolume, kShadowLightCount> volumes;
};

// Rebuilds `volume` for `light` when the light moved or the volume is dirty. Builds the
// object's topology when it has none. Returns whether a build ran (it may still produce no
// volume: an open mesh, or a point light whose range ends before the object).
bool BuildShadowVolume(KShadowVolume& volume, KObject& object, const KLight& light);

// The capping decision for the eye, from the volume's stored light position: true when the eye
// may lie inside the volume (depth-fail counting with caps needed).
bool ShadowVolumeCapped(const KShadowVolume& volume, const KObject& object, const KVector4& eye);

// Full-screen darkening of the pixels whose stencil is not 0, black with alpha = opacity.
void DarkenShadows(float opacity);

// Confines the next shadow passes of a positioned light to the screen rectangle of its range
// (scissor test enabled). Returns true when shadows must be drawn (with or without a scissor),
// false when the light's range lies wholly off screen. The caller disables the scissor test
// after DarkenShadows.
bool SetLightScissor(const KLight& light, const KVector4& eye, bool showRectangle);

}  // namespace drux
