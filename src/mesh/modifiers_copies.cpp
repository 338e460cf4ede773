// modifiers_copies - duplication: "Clone" (instances drawn from one mesh) and "Transform"
// (copies baked into one mesh), sharing one placement rule.
#include "engine/param_slots.h"
#include "foundation/random.h"
#include "mesh/exec_util.h"
#include "mesh/operators.h"
#include "mesh/uv_channel.h"

namespace drux {

namespace {

// Matrix composes translation, Euler rotation and scale as T·(R·S).
struct PlacementValue {
  KVector3 position, rotation, scale;
  KMatrix34 Matrix() const {
    return Multiply(KMatrix34::Translation(position.x, position.y, position.z),
                    Multiply(EulerRotation(rotation), ScaleMatrix(scale)));
  }
};

// Placement i of `count`: evenly stepped without noise, random with it.
std::vector<PlacementValue> Placements(const KBaseObject::Placement& p, int64_t count) {
  std::vector<PlacementValue> out(static_cast<size_t>(count));
  // Without noise copy i steps linearly (position·i, rotation·i, scale 1 + i·(s - 1)), so copy 0
  // is the identity; position (2, 0, 0) and scale 1.5 put copy 2 at (4, 0, 0) with scale 2.
  if (p.seed <= 0) {
    for (int64_t i = 0; i < count; ++i) {
      const float f = static_cast<float>(i);
      out[i].position = p.position * f;
      out[i].rotation = p.rotation * f;
      out[i].scale = {1.0f + f * (p.scale.x - 1.0f), 1.0f + f * (p.scale.y - 1.0f),
                      1.0f + f * (p.scale.z - 1.0f)};
    }
    return out;
  }
  KRandom rnd(static_cast<uint32_t>(p.seed));
  const float U = p.uniformness;
  for (int64_t i = 0; i < count; ++i) {
    float pi[3], rho[3], sigma[3];
    // Draws interleave per axis as position, rotation, scale, so a seed's sequence depends on this
    // order; distribution 1 draws with nextAround, any other value with nextUnit.
    for (int m = 0; m < 3; ++m) {
      if (p.distribution == 1) {
        pi[m] = rnd.nextAround(0.5f);
        rho[m] = rnd.nextAround(0.5f);
        sigma[m] = rnd.nextAround(0.0f);
      } else {
        pi[m] = static_cast<float>(rnd.nextUnit());
        rho[m] = static_cast<float>(rnd.nextUnit());
        sigma[m] = static_cast<float>(rnd.nextUnit());
      }
    }
    // 2·(draw - 0.5) maps a draw of 0.5 to no offset, 1 to the full value and 0 to its negative.
    out[i].position = {p.position.x * (2.0f * (pi[0] - 0.5f)),
                       p.position.y * (2.0f * (pi[1] - 0.5f)),
                       p.position.z * (2.0f * (pi[2] - 0.5f))};
    out[i].rotation = {p.rotation.x * (2.0f * (rho[0] - 0.5f)),
                       p.rotation.y * (2.0f * (rho[1] - 0.5f)),
                       p.rotation.z * (2.0f * (rho[2] - 0.5f))};
    KVector3 s{(p.scale.x - 1.0f) * sigma[0], (p.scale.y - 1.0f) * sigma[1],
               (p.scale.z - 1.0f) * sigma[2]};
    // U blends each axis's scale offset toward their mean: s = (0.3, 0, 0) with U = 1 becomes
    // (0.1, 0.1, 0.1), an even scale of 1.1, while U = 0 leaves the axes independent.
    const float mean = (s.x + s.y + s.z) * 0.33333334f * U;
    s = {s.x * (1.0f - U) + mean, s.y * (1.0f - U) + mean, s.z * (1.0f - U) + mean};
    out[i].scale = {s.x + 1.0f, s.y + 1.0f, s.z + 1.0f};
  }
  return out;
}

// point selects TransformPoint, otherwise TransformVector; w is carried over unchanged.
KVector4 Mapped(const KMatrix34& m, const KVector4& p, bool point) {
  const KVector3 q =
      point ? TransformPoint(m, {p.x, p.y, p.z}) : TransformVector(m, {p.x, p.y, p.z});
  return {q.x, q.y, q.z, p.w};
}

}  // namespace

// Only the instance list changes: it becomes K entries, one per placement matrix, and a negative
// count empties it.
void KObject::SetClones(const Placement& p) {
  if (!CheckConsistencyQuick()) return;
  const int64_t K = p.count < 0 ? 0 : p.count;
  if (!ArraySizeFits(K, sizeof(KInstance))) return;
  const std::vector<PlacementValue> pl = Placements(p, K);
  instances.assign(static_cast<size_t>(K), KInstance{});
  for (int64_t i = 0; i < K; ++i) instances[i].transform = pl[i].Matrix();
  shadowDirty = true;
}

void KObject::ApplyTransformCopies(const Placement& p) {
  if (!CheckConsistencyQuick()) return;
  const int64_t K = p.count < 0 ? 0 : p.count;
  const int64_t V = VertexCount(), F = FaceCount();
  if (!ArraySizeFits(K * F, sizeof(KFace)) || !ArraySizeFits(K * V, sizeof(KVertex))) return;
  std::vector<PlacementValue> pl;
  // Placements gives copy 0 the identity, so a single copy without noise uses the placement
  // itself: count 1 with position (2, 0, 0) moves the mesh by 2, while count 2 keeps the original
  // and adds a moved copy.
  if (K == 1 && p.seed <= 0)
    pl.push_back({p.position, p.rotation, p.scale});  // one copy: the placement itself
  else
    pl = Placements(p, K);

  std::vector<KVertex> nv(static_cast<size_t>(K * V));
  std::vector<KFace> nf(static_cast<size_t>(K * F));
  for (int64_t i = 0; i < K; ++i) {
    // Positions take the full matrix; corner normals, tangents and bitangents and face normals
    // take only the rotation, so scale and translation leave them unchanged.
    const KMatrix34 m = pl[i].Matrix();
    const KMatrix34 r = EulerRotation(pl[i].rotation);
    for (int64_t v = 0; v < V; ++v) {
      KVertex& d = nv[i * V + v];
      d.position = Mapped(m, vertices[v].position, true);
      d.normal = Mapped(r, vertices[v].normal, false);
    }
    for (int64_t f = 0; f < F; ++f) {
      const KFace& s = faces[f];
      KFace& d = nf[i * F + f];
      d.smoothGroups = s.smoothGroups;
      d.materialId = s.materialId;
      d.cornerCount = 3;
      for (int k = 0; k < 3; ++k) {
        // Copy i's corners index its own block of V vertices starting at i·V.
        d.corner[k] = s.corner[k] + static_cast<int32_t>(i * V);
        d.cornerNormal[k] = Mapped(r, s.cornerNormal[k], false);
        d.cornerBitangent[k] = Mapped(r, s.cornerBitangent[k], false);
        d.cornerTangent[k] = Mapped(r, s.cornerTangent[k], false);
      }
      d.normal = Mapped(r, s.normal, false);
      d.bitangent = s.bitangent;
      d.tangent = s.tangent;
    }
  }
  // Each UV channel is extended from itself by (K - 1)·F for the added copies; with K of 0 or 1
  // the channels stay as they are.
  for (auto& ch : uv)
    if (ch && K > 1) ch->AppendUVs(*ch, (K - 1) * F);
  vertices.swap(nv);
  faces.swap(nf);
  // Edges are cleared along with the replaced faces, then bounds and dirty flags follow the new
  // arrays.
  edges.clear();
  ComputeBounds();
  SetAllDirty();
}

namespace {

// Clone and Transform share one parameter layout.
namespace P = params::Clone;
namespace T = params::Transform;
// PlacementParams reads Clone's indices for both operators, so any layout difference becomes a
// compile error.
static_assert(P::kCount == T::kCount && P::kPosition == T::kPosition &&
              P::kRotation == T::kRotation && P::kScale == T::kScale && P::kNoise == T::kNoise &&
              P::kDistribution == T::kDistribution && P::kScaleUniformness == T::kScaleUniformness);

KBaseObject::Placement PlacementParams(const KExecContext& c) {
  KBaseObject::Placement p;
  p.count = c.Int(P::kCount);
  p.position = c.Vector(P::kPosition);
  p.rotation = c.Vector(P::kRotation);
  p.scale = c.Vector(P::kScale);
  // The Noise parameter is the seed; 0 or less means even stepping.
  p.seed = c.Int(P::kNoise);
  p.distribution = c.Int(P::kDistribution);
  p.uniformness = c.Float(P::kScaleUniformness);
  return p;
}

}  // namespace

void ExecClone() {
  KObjectList* out = BeginModifier(kCopyAttributes);
  if (!out) return;
  const KBaseObject::Placement p = PlacementParams(ExecContext());
  out->Broadcast([&](KBaseObject& o) { o.SetClones(p); });
}

void ExecTransform() {
  // Transform syncs with kCopyAll, where Clone uses kCopyAttributes, because it rebuilds vertices
  // and faces from those of its input.
  KObjectList* out = BeginModifier(kCopyAll);
  if (!out) return;
  const KBaseObject::Placement p = PlacementParams(ExecContext());
  out->Broadcast([&](KBaseObject& o) { o.ApplyTransformCopies(p); });
}

}  // namespace drux
