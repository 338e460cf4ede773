// uv_channel - KUVChannel: one texture-coordinate channel of a mesh and its projection rules.
//
// A channel stores its mapping parameters beside the per-face corner coordinates, so that
// operations which replace the face set (subdivision, reduction) can project it again.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/math.h"

namespace drux {

class KObject;

struct KFaceUV {
  KVector4 corner[3];
};

enum KUVType : int32_t { kUVBox = 0, kUVPlanar = 1, kUVSpherical = 2, kUVCylindrical = 3 };

class KUVChannel {
 public:
  // A parameterless channel: box type, identity mapping, no flips, depth 0, page 0.
  KUVChannel() = default;
  KUVChannel(int32_t type, const KVector3& position, const KVector3& rotation,
             const KVector3& scale, int depth, int page, bool flipU, bool flipV, bool cap,
             const KVector3& tile);

  KVector4 position;
  KVector4 rotation;
  KVector4 scale{1, 1, 1, 0};
  int32_t type = kUVBox;
  std::vector<KFaceUV> faceUVs;
  float tileSize = 1;
  int32_t tilesPerRow = 1;
  int32_t page = 0;
  bool flipU = false;
  bool flipV = false;
  bool cap = false;
  KVector4 tile{1, 1, 1, 0};
  KMatrix34 mapping;

  int32_t FaceCount() const { return static_cast<int32_t>(faceUVs.size()); }

  // Appends n faces of zero coordinates.
  void ExtendUVs(int64_t n);
  // Appends n faces of `other` (its whole count when n < 0), repeating it as often as needed.
  void AppendUVs(const KUVChannel& other, int64_t n);
  // Recomputes every face's coordinates from the mapping parameters.
  void ProjectUVs(const KObject& mesh);
  // (u, v, w) of a point with the face normal n; `pole` tells a point mapped without a
  // longitude (sphere poles, cylinder caps, box faces).
  KVector4 MapPoint(const KVector4& n, const KVector4& p, bool& pole) const;
  int DominantAxis(const KVector4& n) const;
};

}  // namespace drux
