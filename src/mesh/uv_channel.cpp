// uv_channel - KUVChannel operations, projection (box, planar, spherical, cylindrical) with seam
// repair and atlas tiling, and KObject::MapUVW.
#include "mesh/uv_channel.h"

#include <cmath>

#include "mesh/object.h"

namespace drux {

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

float Half(float a) {
  return (a + 1.0f) / 2.0f;
}

float ClampedAcos(float c) {
  // Normalising can leave |c| a rounding step above 1.
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  return std::acos(c);
}
}  // namespace

// A depth of 0 gives tileSize 1, which leaves ProjectUVs' atlas step off; depth 2 gives tileSize
// 0.25 and 4 tiles per row.
KUVChannel::KUVChannel(int32_t type_, const KVector3& pos, const KVector3& rot, const KVector3& scl,
                       int depth, int page_, bool flipU_, bool flipV_, bool cap_,
                       const KVector3& tile_)
    : position{pos.x, pos.y, pos.z, 0},
      rotation{rot.x, rot.y, rot.z, 0},
      scale{scl.x, scl.y, scl.z, 0},
      type(type_),
      page(page_),
      flipU(flipU_),
      flipV(flipV_),
      cap(cap_),
      tile{tile_.x, tile_.y, tile_.z, 0} {
  tileSize = std::pow(0.5f, static_cast<float>(depth));
  tilesPerRow = static_cast<int32_t>(1.0f / tileSize);
  mapping = Multiply(ScaleMatrix(scl),
                     Multiply(KMatrix34::Translation(pos.x, pos.y, pos.z), EulerRotation(rot)));
}

// Appends n default face records; zero or a negative n changes nothing.
void KUVChannel::ExtendUVs(int64_t n) {
  if (n <= 0) return;
  faceUVs.resize(faceUVs.size() + static_cast<size_t>(n), KFaceUV{});
}

// Does nothing when either channel has no faces. For example, a 3-face source and n = 7 append
// faces 0, 1, 2, 0, 1, 2, 0.
void KUVChannel::AppendUVs(const KUVChannel& other, int64_t n) {
  if (faceUVs.empty() || other.faceUVs.empty()) return;
  const std::vector<KFaceUV> source = other.faceUVs;  // `other` may be this channel
  const int64_t count = static_cast<int64_t>(source.size());
  // A negative n appends the source once.
  if (n < 0) n = count;
  faceUVs.reserve(faceUVs.size() + static_cast<size_t>(n));
  // The first n faces when n is below the count; otherwise whole repetitions, the last cut.
  for (int64_t i = 0; i < n; ++i) faceUVs.push_back(source[static_cast<size_t>(i % count)]);
}

// Returns 0..2 for a dominant +x, +y or +z of the mapped vector and 3..5 for -x, -y or -z. A tie
// between x and y goes to x, and z wins only when strictly larger; for example (0.2, -0.9, 0.3)
// gives 4.
int KUVChannel::DominantAxis(const KVector4& n) const {
  const KVector3 m = TransformPoint(mapping, {n.x, n.y, n.z});
  const float a[3] = {m.x, m.y, m.z};
  int i = std::fabs(a[0]) < std::fabs(a[1]) ? 1 : 0;
  if (std::fabs(a[2]) > std::fabs(a[i])) i = 2;
  return a[i] < 0 ? i + 3 : i;
}

// u and v come back in x and y, with a depth-like value in z. pole marks a corner without a
// longitude of its own, or one mapped flat.
KVector4 KUVChannel::MapPoint(const KVector4& n, const KVector4& p, bool& pole) const {
  KVector3 q = TransformPoint(mapping, {p.x, p.y, p.z});
  pole = false;
  switch (type) {
    case kUVPlanar:
      // q.x and q.y from -1..1 map to 0..1.
      return {(q.x + 1.0f) / 2.0f, (q.y + 1.0f) / 2.0f, q.z + 0.5f, 0};
    case kUVSpherical: {
      const float d = Length(q);
      if (d != 0.0f) q = {q.x / d, q.y / d, q.z / d};
      float a;
      // On the axis atan2 has no meaningful angle, so the corner takes its u from its neighbours
      // in ProjectUVs.
      if (std::fabs(q.x) < 0.0001f && std::fabs(q.y) < 0.0001f) {
        a = 0;
        pole = true;
      } else {
        a = std::atan2(q.y, q.x);
      }
      // An angle of -pi gives u 0 and 0 gives 0.5; z = 1 gives v 0 and z = -1 gives v 1.
      return {(a + kPi) / kTwoPi, ClampedAcos(q.z) / kPi, d, 0};
    }
    case kUVCylindrical: {
      // Every corner of a face is passed the same face normal, so a capped face flags all three
      // corners, and ProjectUVs then skips its seam repair.
      if (cap) {
        const int axis = DominantAxis(n);
        if (axis == 2 || axis == 5) {
          pole = true;
          return {(q.x + 1.0f) / 2.0f, (q.y + 1.0f) / 2.0f, q.z / 2.0f, 0};
        }
      }
      const float d = std::sqrt(q.x * q.x + q.y * q.y);
      // A point on the axis takes the middle of the seam range.
      const float u = d < 0.0001f ? 0.5f : (std::atan2(q.y / d, q.x / d) + kPi) / kTwoPi;
      return {u, q.z + 0.5f, d, 0};
    }
    default:
      break;
  }
  // Box faces are flagged too, but ProjectUVs repairs seams only for spherical and cylindrical
  // maps.
  pole = true;
  // Each case maps the two axes across the dominant one; the -x, +y and -z cases take 1 - Half for
  // u.
  switch (DominantAxis(n)) {
    case 0:
      return {Half(q.y), Half(q.z), Half(q.x), 0};
    case 1:
      return {1.0f - Half(q.x), Half(q.z), Half(q.y), 0};
    case 2:
      return {Half(q.x), Half(q.y), Half(q.z), 0};
    case 3:
      return {1.0f - Half(q.y), Half(q.z), Half(q.x), 0};
    case 4:
      return {Half(q.x), Half(q.z), Half(q.y), 0};
    default:
      return {1.0f - Half(q.x), Half(q.y), Half(q.z), 0};
  }
}

void KUVChannel::ProjectUVs(const KObject& mesh) {
  if (mesh.faces.empty()) return;
  // Earlier UVs are replaced by one record per face; a mesh without faces leaves them as they
  // were.
  faceUVs.assign(mesh.faces.size(), KFaceUV{});
  const bool seams = type == kUVSpherical || type == kUVCylindrical;
  for (size_t fi = 0; fi < mesh.faces.size(); ++fi) {
    const KFace& f = mesh.faces[fi];
    KVector4 c[3];
    bool pole[3];
    for (int k = 0; k < 3; ++k) c[k] = MapPoint(f.normal, mesh.Corner(f, k), pole[k]);
    if (seams && !(type == kUVCylindrical && pole[0])) {
      // A face straddling the u = 0/1 seam: move its high side down by one.
      bool marked[3] = {false, false, false};
      static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
      for (const auto& pr : kPairs) {
        const int a = pr[0], b = pr[1];
        // For u = 0.95, 0.05, 0.1, corner 0 is marked twice and becomes -0.05.
        if (std::fabs(c[a].x - c[b].x) > 0.5f) marked[c[a].x > c[b].x ? a : b] = true;
      }
      for (int k = 0; k < 3; ++k)
        if (marked[k]) c[k].x -= 1.0f;
      // A pole has no longitude of its own: take the mean of the other two corners.
      for (int k = 0; k < 3; ++k)
        if (pole[k]) c[k].x = (c[(k + 1) % 3].x + c[(k + 2) % 3].x) * 0.5f;
    }
    for (int k = 0; k < 3; ++k) {
      KVector4& t = c[k];
      if (flipU) t.x = 1.0f - t.x;
      if (flipV) t.y = 1.0f - t.y;
      t = {t.x * tile.x, t.y * tile.y, t.z * tile.z, 0};
      // Coordinates are scaled into one tile, clamped inside it, and moved to the page's cell;
      // tileSize 0.25 with page 6 lands in column 2, row 1, an offset of (0.5, 0.25).
      if (tileSize < 1.0f) {
        t = {t.x * tileSize, t.y * tileSize, t.z * tileSize, 0};
        t.x = std::fmin(std::fmax(t.x, 0.0f), tileSize);
        t.y = std::fmin(std::fmax(t.y, 0.0f), tileSize);
        const int32_t perRow = tilesPerRow > 0 ? tilesPerRow : 1;
        t.x += static_cast<float>(page % perRow) * tileSize;
        t.y += static_cast<float>(page / perRow) * tileSize;
      }
    }
    for (int k = 0; k < 3; ++k) faceUVs[fi].corner[k] = c[k];
  }
}

void KObject::MapUVW(const UVWParams& p) {
  if (!CheckConsistencyQuick()) return;
  // Channels are numbered from 1, so 0 or below maps to slot 0 and anything above 8 to slot 7.
  int idx = p.channel - 1;
  idx = idx < 0 ? 0 : (idx > 7 ? 7 : idx);
  uv[idx].reset();
  currentUVChannel = idx;
  uv[idx] = std::make_unique<KUVChannel>(p.type, p.position, p.rotation, p.scale, p.depth, p.page,
                                         p.flipU, p.flipV, p.cap, p.tile);
  uv[idx]->ProjectUVs(*this);
  // Only a shader that reads tangents from this slot needs them rebuilt.
  if (shader && shader->TangentChannel() == idx) tangentsDirty = true;
  displayListDirty = true;
}

}  // namespace drux
