// modifiers_list - list-level operators and options: "Merge", "Collapse" (with
// KObject::CollapseInto), "Mesh Options", "UVW" and "NullUV".
#include <cstring>

#include "engine/param_slots.h"
#include "mesh/exec_util.h"
#include "mesh/operators.h"
#include "mesh/uv_channel.h"

namespace drux {

// [SECTION] Merge and Collapse

void ExecMerge() {
  KObjectList* out = OutputList();
  KObjectList* in = ObjectInput(0);
  // Merge needs at least one input and a first object list. The output is then rebuilt from
  // scratch.
  if (!out || ExecContext().inputCount <= 0 || !in) return;
  out->Clear();
  // The first list is copied entirely, and later object inputs only append copies of their
  // objects.
  out->SyncFrom(*in, kCopyAll);
  // Further object inputs only: bitmap or other inputs are not object lists.
  for (size_t i = 1; i < ExecContext().objectInputs.size(); ++i)
    if (KObjectList* l = ObjectInput(i)) out->AppendCopies(*l);
}

void ExecCollapse() {
  KObjectList* out = BeginModifier(kCopyAll);
  if (!out) return;
  std::vector<const KObjectList*> others;
  // Lists from object input 1 onward are passed in input order.
  for (size_t i = 1; i < ExecContext().objectInputs.size(); ++i) others.push_back(ObjectInput(i));
  out->CollapseAll(others);
}

void KObject::CollapseInto(std::span<KObject* const> meshes) {
  if (!CheckConsistencyQuick()) return;
  int64_t vTotal = 0, fTotal = 0;
  // Totals are summed as int64_t so many int32_t counts cannot overflow before the size check.
  for (const KObject* m : meshes) vTotal += m->VertexCount(), fTotal += m->FaceCount();
  if (!ArraySizeFits(vTotal, sizeof(KVertex)) || !ArraySizeFits(fTotal, sizeof(KFace))) return;
  // A channel that this mesh lacks but another mesh has is created with one entry per current face
  // of this mesh, keeping entries aligned with faces.
  for (int c = 0; c < kUVChannelCount; ++c) {
    if (uv[c]) continue;
    for (const KObject* m : meshes)
      if (m != this && m->uv[c]) {
        uv[c] = std::make_unique<KUVChannel>();
        uv[c]->ExtendUVs(FaceCount());
        break;
      }
  }
  std::vector<KVertex> nv;
  std::vector<KFace> nf;
  nv.reserve(static_cast<size_t>(vTotal));
  nf.reserve(static_cast<size_t>(fTotal));
  for (const KObject* m : meshes) {
    // base offsets corner indices into the joined vertex list. If the first mesh has 100 vertices,
    // the second's corner 5 becomes 105.
    const int32_t base = static_cast<int32_t>(nv.size());
    for (const KVertex& v : m->vertices) {
      KVertex d;
      d.position = v.position;
      d.normal = v.normal;
      nv.push_back(d);
    }
    for (const KFace& f : m->faces) {
      // The whole face record is copied, so face and corner normals carry over. Only the topology
      // links are reset, to be rebuilt later.
      KFace d = f;
      for (int k = 0; k < 3; ++k) {
        d.corner[k] = f.corner[k] + base;
        d.neighbour[k] = d.edge[k] = -1;
      }
      nf.push_back(d);
    }
  }
  for (const KObject* m : meshes) {
    if (m == this) continue;
    for (int c = 0; c < kUVChannelCount; ++c) {
      if (!uv[c]) continue;
      const int32_t before = uv[c]->FaceCount();
      if (m->uv[c]) uv[c]->AppendUVs(*m->uv[c], -1);
      // A mesh without the channel (or with an empty one) contributes zero coordinates, so
      // every channel keeps one entry per face.
      if (uv[c]->FaceCount() == before) uv[c]->ExtendUVs(m->FaceCount());
    }
  }
  vertices.swap(nv);
  faces.swap(nf);
  edges.clear();
  // Bounds are recomputed and all caches are marked dirty. Normals are not recomputed, since the
  // copied ones still apply.
  ComputeBounds();
  SetAllDirty();
}

// [SECTION] Mesh Options

void ExecMeshOptions() {
  namespace P = params::MeshOptions;
  KObjectList* out = BeginModifier(0);
  if (!out) return;
  const KExecContext& c = ExecContext();
  // A negative angle leaves the smoothing untouched. 181 selects a full turn, and 0..180 are
  // degrees, so 90 becomes about 1.5708 radians.
  const int angle = c.Int(P::kSmoothingAngle);
  out->Broadcast([&](KBaseObject& o) {
    o.zIndex = c.Int(P::kZIndex);
    o.visible = c.Int(P::kVisibility) != 0;
    o.showBounds = c.Int(P::kShowBoundingVolumes) != 0;
    o.showNormals = c.Int(P::kShowNormals) != 0;
    // The flags above apply to any object; the rest only to meshes.
    KObject* m = o.AsMesh();
    if (!m) return;
    if (angle >= 0)
      m->smoothingAngle = angle == 181 ? 6.2831855f : static_cast<float>(angle) * 0.017453292f;
    m->receiveShadow = c.Int(P::kReceiveShadow) != 0;
    m->castShadow = c.Int(P::kCastShadow) != 0;
    m->occlusionQuery = c.Int(P::kOcclusionQuery) != 0;
    m->screenAlign = c.Int(P::kScreenAlign) != 0;
    m->depthSort = c.Int(P::kDepthSort) != 0;
    m->polygonOffset = c.Float(P::kPolygonOffset);
    m->polygonOffsetUnits = c.Float(P::kPolygonOffsetMultiplier);
    // Corner normals are re-smoothed under the new angle when the mesh is consistent.
    if (angle >= 0 && m->CheckConsistencyQuick()) {
      m->SmoothCornerNormals();
      m->displayListDirty = true;
    }
    // The side is flipped only when it differs from the parameter, so re-running keeps the same
    // side.
    if ((c.Int(P::kSide) != 0) != m->side) {
      m->FlipSide();
      m->displayListDirty = true;
    }
  });
}

// [SECTION] UVW and NullUV

void ExecUVW() {
  namespace P = params::UVW;
  KObjectList* out = BeginModifier(kCopyUV);
  if (!out) return;
  const KExecContext& c = ExecContext();
  KBaseObject::UVWParams p;
  p.type = c.Int(P::kType);
  p.channel = c.Int(P::kChannel);
  p.flipU = c.Int(P::kFlipU) > 0;
  p.flipV = c.Int(P::kFlipV) >= 1;
  p.cap = c.Int(P::kCap) > 0;
  p.depth = c.Int(P::kDepth);
  p.page = c.Int(P::kPage);
  p.position = c.Vector(P::kPosition);
  p.rotation = c.Vector(P::kRotation);
  const KVector3 s = c.Vector(P::kScale);
  // The channel stores the reciprocal scale; a zero component counts as 1.
  p.scale = {1.0f / (s.x == 0 ? 1.0f : s.x), 1.0f / (s.y == 0 ? 1.0f : s.y),
             1.0f / (s.z == 0 ? 1.0f : s.z)};
  p.tile = c.Vector(P::kTile);
  out->Broadcast([&](KBaseObject& o) {
    o.MapUVW(p);
    // Non-mesh objects get the mapping but no gizmo flag.
    if (KObject* m = o.AsMesh()) m->showUVGizmo = true;
  });
}

void ApplyNullUV(KObjectList& out, int channel, std::span<const uint8_t> block) {
  // Only the first object of the list is affected, and only if it is a mesh.
  KBaseObject* first = out.At(0);
  if (!first || !first->IsMesh()) return;
  KObject& m = *first->AsMesh();
  const int idx = channel < 0 ? 0 : (channel > 7 ? 7 : channel);
  auto ch = std::make_unique<KUVChannel>();
  ch->faceUVs.resize(m.faces.size());
  // Six floats per face; faces beyond the block keep zero coordinates.
  const size_t present = std::min(m.faces.size(), block.size() / 24);
  for (size_t i = 0; i < present; ++i) {
    float uvs[6];
    // memcpy reads the floats from the byte block without assuming any alignment.
    std::memcpy(uvs, block.data() + i * 24, sizeof uvs);
    for (int k = 0; k < 3; ++k) ch->faceUVs[i].corner[k] = {uvs[2 * k], uvs[2 * k + 1], 0, 0};
  }
  // Any channel already in this slot is replaced.
  m.uv[idx] = std::move(ch);
  m.displayListDirty = true;
}

void ExecNullUV() {
  KObjectList* out = OutputList();
  if (!out || ExecContext().inputCount <= 0 || !ObjectInput(0)) return;
  // The placeholder slot holds a number from the file, never a block: an empty output.
  out->Clear();
}

}  // namespace drux
