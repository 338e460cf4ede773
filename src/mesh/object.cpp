// object - KObject: life cycle, the mesh part of the copy mask, bounds, consistency checks,
// transform overrides and atom instances.
//
// Sections: Life cycle | Copy | Bounds | Consistency | Transforms | Atom instances
#include "mesh/object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/work_split.h"
#include "mesh/diagnostics.h"
#include "mesh/reduction.h"
#include "mesh/shadow_volume.h"
#include "mesh/uv_channel.h"

namespace drux {

// [SECTION] Life cycle

KObject::KObject() {
  kind = kKindMesh;
  instances.resize(1);
}

KObject::~KObject() {
  reduction.reset();
  instances.clear();
  Release();
}

void KObject::SetAllDirty() {
  shadowDirty = displayListDirty = tangentsDirty = reductionDirty = topologyDirty = true;
}

void KObject::Release() {
  KBaseObject::Release();
  vertices.clear();
  faces.clear();
  edges.clear();
  edgePool.clear();
  facePool.clear();
  faceCornerPool.clear();
  faceSortKeys.clear();
  instanceSortKeys.clear();
  for (auto& c : uv) c.reset();
  shadowVolumes.reset();
  connectivity.reset();
  ReleaseDisplayList(displayList);
  SetAllDirty();
}

// [SECTION] Kept face arrays

namespace {
// Three: the base mesh, the one level between and the level before the last of a two-level
// Subdiv, which the copy, the first and the last level take in turn.
constexpr int kKeptFaceArrays = 3;
std::vector<KFace>* KeptFaceArrays() {
  static std::vector<KFace> kept[kKeptFaceArrays];
  return kept;
}
}  // namespace

std::vector<KFace> TakeFaceArray(size_t count) {
  std::vector<KFace>* kept = KeptFaceArrays();
  // The smallest that is large enough: shrinking an array writes nothing.
  int best = -1;
  for (int i = 0; i < kKeptFaceArrays; ++i)
    if (kept[i].size() >= count && (best < 0 || kept[i].size() < kept[best].size())) best = i;
  std::vector<KFace> out;
  if (best >= 0) {
    out.swap(kept[best]);
    out.resize(count);
  } else {
    AssignDefaultRecords(out, count);
  }
  return out;
}

void GiveFaceArray(std::vector<KFace>& faces) {
  std::vector<KFace>* kept = KeptFaceArrays();
  std::vector<KFace>* smallest = kept;
  for (int i = 1; i < kKeptFaceArrays; ++i)
    if (kept[i].size() < smallest->size()) smallest = &kept[i];
  if (faces.size() > smallest->size()) {
    smallest->swap(faces);
    faces.clear();
  }
}

// [SECTION] Copy

void KObject::CopyTo(KBaseObject* dstBase, uint32_t requested) const {
  if (!dstBase || dstBase->kind != kind) return;
  if (!CheckConsistencyQuick()) return;
  KObject& dst = *static_cast<KObject*>(dstBase);
  const uint32_t mask = ResolveCopyMask(dst, *this, requested);

  if (mask & kCopyAttributes) {
    CopyBaseAttributes(dst);
    dst.smoothingAngle = smoothingAngle;
    dst.receiveShadow = receiveShadow;
    dst.castShadow = castShadow;
    dst.polygonOffset = polygonOffset;
    dst.polygonOffsetUnits = polygonOffsetUnits;
    dst.side = side;
    dst.occlusionQuery = occlusionQuery;
    dst.screenAlign = screenAlign;
    dst.useDisplayList = useDisplayList;
    dst.depthSort = depthSort;
    // Combined, never cleared: the destination's own derived data may be stale even when the
    // source's is up to date (its geometry was not copied under this mask).
    dst.shadowDirty |= shadowDirty;
    dst.tangentsDirty |= tangentsDirty;
    dst.reductionDirty |= reductionDirty;
    dst.topologyDirty |= topologyDirty;
    dst.instances = instances;
  }
  if (mask & kCopyUV) {
    for (int i = 0; i < kUVChannelCount; ++i)
      dst.uv[i] = uv[i] ? std::make_unique<KUVChannel>(*uv[i]) : nullptr;
    dst.displayListDirty = true;
  }
  if (mask & kCopyGeometry) {
    dst.bounds = bounds;
    dst.vertices.resize(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
      KVertex& v = dst.vertices[i];
      v = KVertex{};
      v.position = vertices[i].position;
      v.normal = vertices[i].normal;
    }
    // A larger array goes to the keeper (a subdivided mesh grows back to it), and the copy takes
    // one of its own size from there; it writes every field of every record.
    if (&dst != this && dst.faces.size() > faces.size()) {
      GiveFaceArray(dst.faces);
      dst.faces = TakeFaceArray(faces.size());
    }
    dst.faces.resize(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
      const KFace& s = faces[i];
      KFace& f = dst.faces[i];
      f = KFace{};
      for (int k = 0; k < 3; ++k) {
        f.corner[k] = s.corner[k];
        f.cornerNormal[k] = s.cornerNormal[k];
        f.cornerBitangent[k] = s.cornerBitangent[k];
        f.cornerTangent[k] = s.cornerTangent[k];
      }
      f.normal = s.normal;
      f.bitangent = s.bitangent;
      f.tangent = s.tangent;
      f.smoothGroups = s.smoothGroups;
      f.materialId = s.materialId;
      f.cornerCount = 3;
    }
    dst.edges.clear();
    dst.edgePool.clear();
    dst.facePool.clear();
    dst.faceCornerPool.clear();
    dst.SetAllDirty();
  }
}

// [SECTION] Bounds

void KObject::ComputeBounds() {
  bounds.ResetLocal();
  KVector4& mn = bounds.localMin;
  KVector4& mx = bounds.localMax;
  // A later value replaces only a strictly smaller (larger) one: the box holds the first of equal
  // extremes (-0 against +0) and no NaN.
  auto grow = [](KVector4& lo, KVector4& hi, const KVector4& low, const KVector4& high) {
    if (low.x < lo.x) lo.x = low.x;
    if (low.y < lo.y) lo.y = low.y;
    if (low.z < lo.z) lo.z = low.z;
    if (high.x > hi.x) hi.x = high.x;
    if (high.y > hi.y) hi.y = high.y;
    if (high.z > hi.z) hi.z = high.z;
  };
  // Large meshes in pieces on the work pool, each from the reset box, then merged in vertex
  // order by the same rule: the box a single loop finds. A piece that did not run merges as the
  // reset box, which changes nothing.
  constexpr int64_t kGrain = 4096;
  const int64_t V = VertexCount();
  if (V <= kGrain) {
    for (const KVertex& v : vertices) grow(mn, mx, v.position, v.position);
  } else {
    const size_t pieces = static_cast<size_t>((V + kGrain - 1) / kGrain);
    std::vector<KVector4> pieceMin(pieces, mn), pieceMax(pieces, mx);
    SplitWork(V, kGrain, [&](int64_t begin, int64_t end) {
      const size_t piece = static_cast<size_t>(begin / kGrain);
      for (int64_t v = begin; v < end; ++v) {
        const KVector4& p = vertices[static_cast<size_t>(v)].position;
        grow(pieceMin[piece], pieceMax[piece], p, p);
      }
    });
    for (size_t i = 0; i < pieces; ++i) grow(mn, mx, pieceMin[i], pieceMax[i]);
  }
  if (!bounds.LocalValid()) {
    mn = {-1, -1, -1, 0};
    mx = {1, 1, 1, 0};
  }
  bounds.FinishLocal();
  UpdateWorldBounds(0);
}

void KObject::UpdateWorldBounds(int instance) {
  if (!bounds.LocalValid()) {
    ComputeBounds();  // ends by calling this again with a valid box
    return;
  }
  KVector4 mn = bounds.localMin, mx = bounds.localMax, c;
  float r = 0;
  if (instances.size() > 1 && instance >= 0 && instance < InstanceCount()) {
    TransformBox(instances[instance].transform, mn, mx, mn, mx, c, r);
  }
  TransformBox(transform.world, mn, mx, bounds.worldMin, bounds.worldMax, bounds.worldCentre,
               bounds.worldRadius);
}

// [SECTION] Consistency

bool KObject::CheckConsistencyQuick() const {
  if (VertexCount() > 2 && FaceCount() > 0 && InstanceCount() > 0) return true;
  MeshMessage("ERROR: KObject::CheckConsistencyQuick() failed.");
  return false;
}

bool KObject::CheckConsistency() {
  if (!CheckConsistencyQuick()) return false;
  auto bad = [](const KVector4& v) {
    const float c[3] = {v.x, v.y, v.z};
    bool anyFinite = false;
    for (float f : c) {
      if (std::isnan(f)) return true;
      if (std::isfinite(f)) anyFinite = true;
    }
    return !anyFinite;
  };
  for (KVertex& v : vertices) {
    v.mark = 0;
    if (bad(v.position) || bad(v.normal)) {
      MeshMessage("ERROR: KObject::CheckConsistency() failed: Vertex contains infinites or NANs.");
      return false;
    }
  }
  for (const KFace& f : faces) {
    for (int k = 0; k < 3; ++k) {
      if (f.corner[k] < 0 || f.corner[k] >= VertexCount()) {
        MeshMessage(
            "ERROR: KObject::CheckConsistency() failed: Face corner refers to a missing vertex");
        return false;
      }
      vertices[f.corner[k]].mark = 1;
    }
  }
  for (const KVertex& v : vertices) {
    if (v.mark == 0) {
      MeshMessage("ERROR: KObject::CheckConsistency() failed: Unreferenced verticies");
      break;
    }
  }
  return true;
}

// [SECTION] Transforms

void KObject::SetTransformFromFloats(const float* twelve, const KObjectTransform* base) {
  KBaseObject::SetTransformFromFloats(twelve, base);
  shadowDirty = true;
}
void KObject::SetTransformMatrix(const KMatrix34& m, const KObjectTransform* base) {
  KBaseObject::SetTransformMatrix(m, base);
  shadowDirty = true;
}
void KObject::SetTransform(const KVector3& p, const KVector3& r, const KVector3& s,
                           const KVector3& q, const KObjectTransform* base) {
  KBaseObject::SetTransform(p, r, s, q, base);
  shadowDirty = true;
}
void KObject::ApplyShake(const KVector3& p, const KVector3& r, const KVector3& s, int type, float g,
                         float v, float u) {
  KBaseObject::ApplyShake(p, r, s, type, g, v, u);
  shadowDirty = true;
}

// [SECTION] Atom instances

bool KObject::LoadAtomInstances(const char* text, int, int filter) {
  if (!text) return false;
  const size_t length = std::strlen(text);
  static const char kTag[] = "ATOM ";
  size_t count = 0;
  for (const char* p = std::strstr(text, kTag); p; p = std::strstr(p, kTag)) {
    ++count;
    // Each match moves the search six characters on, but never past the terminator.
    p += std::min<size_t>(6, length - static_cast<size_t>(p - text));
  }
  instances.assign(count > 0 ? count : 1, KInstance{});
  static const char kLetters[4] = {'C', 'O', 'H', 'N'};
  KVector3 sum;
  size_t taken = 0;
  const char* p = std::strstr(text, kTag);
  while (p) {
    const size_t at = static_cast<size_t>(p - text);
    // A record cut short by the end of the text gives no atom.
    if (length - at <= 77) break;
    float x = 0, y = 0, z = 0;
    std::sscanf(p + 30, "%f", &x);
    std::sscanf(p + 38, "%f", &y);
    std::sscanf(p + 46, "%f", &z);
    const char letter = p[77];
    const bool take = filter < 1 || letter == kLetters[(filter - 1) % 4];
    if (take && taken < instances.size()) {
      instances[taken].transform = KMatrix34::Translation(x, y, z);
      sum = sum + KVector3{x, y, z};
      ++taken;
    }
    p = std::strstr(p + 77, kTag);
  }
  const size_t n = taken > 0 ? taken : 1;
  instances.resize(n);
  const float fn = static_cast<float>(n);
  const KVector3 centre{sum.x / fn, sum.y / fn, sum.z / fn};
  for (KInstance& in : instances) {
    in.transform.m[9] -= centre.x;
    in.transform.m[10] -= centre.y;
    in.transform.m[11] -= centre.z;
  }
  return true;
}

}  // namespace drux
