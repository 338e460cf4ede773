// modifiers_deform - the deformers: "Bend", "Twist", "Taper", "Displace", "Vertex Noize" and
// "Mirror". Each works in object space on the mesh's own vertices and ends by recomputing normals.
//
// Sections: Helpers | Bend, Twist, Taper | Displace, Vertex Noize | Mirror | Execute routines
#include <cmath>

#include "bitmap/bitmap.h"
#include "engine/param_slots.h"
#include "foundation/random.h"
#include "mesh/exec_util.h"
#include "mesh/operators.h"
#include "mesh/uv_channel.h"

namespace drux {

// [SECTION] Helpers

namespace {
// Returns a writable reference to the x, y or z component for axis 0, 1 or 2. Any other value
// selects z, so callers clamp with Axis first.
float& Comp(KVector4& v, int a) {
  return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}
// Read-only counterpart of the reference version, for const vectors, with the same axis choice.
float Comp(const KVector4& v, int a) {
  return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}
// Axis numbers come from project files: anything outside 0..2 is brought into range.
int Axis(int a) {
  // For example, -1 becomes 0 and 7 becomes 2.
  return a < 0 ? 0 : (a > 2 ? 2 : a);
}

// Puts the angle only in the Euler slot of the chosen axis, so the matrix is a single rotation
// about that axis.
KMatrix34 AxisRotation(int axis, float radians) {
  return EulerRotationRadians(axis == 0 ? radians : 0, axis == 1 ? radians : 0,
                              axis == 2 ? radians : 0);
}

// Only x, y and z go through the matrix. The w of the input is carried over unchanged.
KVector4 Rotated(const KMatrix34& r, const KVector4& p) {
  const KVector3 q = TransformVector(r, {p.x, p.y, p.z});
  return {q.x, q.y, q.z, p.w};
}

void EnsureBounds(KObject& m) {
  // Bounds are recomputed only when the local bounds are not valid, so the deformers read current
  // extents without a redundant pass.
  if (!m.bounds.LocalValid()) m.ComputeBounds();
}

// Truncation to an integer that saturates instead of overflowing (NaN gives 0).
int64_t SaturatingTrunc(float x) {
  // NaN is caught first because converting NaN to an integer is undefined.
  if (std::isnan(x)) return 0;
  // Floats at or beyond this magnitude would leave the int64_t range in the cast below, which is
  // also undefined, so they saturate instead.
  if (x >= 9.2e18f) return INT64_MAX;
  if (x <= -9.2e18f) return INT64_MIN;
  return static_cast<int64_t>(x);
}
}  // namespace

// [SECTION] Bend, Twist, Taper

void KObject::ApplyBend(int a, float theta) {
  if (!CheckConsistencyQuick()) return;
  a = Axis(a);
  EnsureBounds(*this);
  const float L = Comp(bounds.localMax, a) - Comp(bounds.localMin, a);
  // A zero, negative or NaN angle fails !(theta > 0), and a flat extent would divide by zero, so
  // the mesh is left untouched.
  if (!(theta > 0) || L == 0) return;
  // b and c are the other two axes in cyclic order: a=0 gives b=1 and c=2, while a=2 gives b=0 and
  // c=1. The bend rotates about c, with its pivot offset along b.
  const int b = (a + 1) % 3, c = (a + 2) % 3;
  const float minA = Comp(bounds.localMin, a);
  // The pivot sits at the low end of the bend axis and at the centre along c. Along b it is
  // shifted from the centre by a distance proportional to L/theta, so a smaller angle puts the
  // pivot farther away.
  KVector4 P = bounds.localCentre;
  Comp(P, a) = minA;
  Comp(P, b) = Comp(bounds.localCentre, b) + L * 1.0053097f / theta;
  // The pivot's w is cleared, and the offset below takes its w from the vertex instead.
  P.w = 0;
  for (KVertex& v : vertices) {
    KVector4& p = v.position;
    // phi grows linearly from 0 at the low end to theta at the high end. With theta=1, L=2 and a
    // vertex 1 above minA, phi is 0.5.
    const float phi = theta * (Comp(p, a) - minA) / L;
    // Each vertex is first flattened onto the base plane and then swung about the pivot by its own
    // angle, so every slice along the axis lands on an arc.
    Comp(p, a) = minA;
    KVector4 d = p - P;
    d.w = p.w;
    const KVector4 r = Rotated(AxisRotation(c, phi), d);
    p = {r.x + P.x, r.y + P.y, r.z + P.z, p.w};
  }
  RecomputeNormals();
}

void KObject::ApplyTwist(const KVector3& ref, int a, float theta) {
  if (!CheckConsistencyQuick()) return;
  a = Axis(a);
  EnsureBounds(*this);
  const float L = Comp(bounds.localMax, a) - Comp(bounds.localMin, a);
  // With zero extent along the axis, phi would divide by zero, so nothing is done.
  if (L == 0) return;
  const KVector4 r{ref.x, ref.y, ref.z, 0};
  for (KVertex& v : vertices) {
    KVector4& p = v.position;
    // The twist angle is proportional to the distance from the reference along the axis. A full
    // extent L gives theta; for example, L=4, theta=1 and a distance of 2 give 0.5 radians.
    const float phi = (Comp(p, a) - Comp(r, a)) / L * theta;
    if (!(phi > 0)) continue;  // on or below the reference: unchanged
    // The rotation is about the twist axis passing through ref, so points on that line stay where
    // they are.
    const KVector4 q = Rotated(AxisRotation(a, phi), p - r);
    p = {q.x + r.x, q.y + r.y, q.z + r.z, p.w};
  }
  RecomputeNormals();
}

void KObject::ApplyTaper(int a, int e, float k, float q) {
  if (!CheckConsistencyQuick()) return;
  a = Axis(a);
  EnsureBounds(*this);
  const float size = Comp(bounds.localMax, a) - Comp(bounds.localMin, a);
  if (size == 0) return;
  // The masks choose which components are scaled: a single axis, a pair, or all three. The effect
  // index is clamped to 0..5 below.
  static const KVector4 kMasks[6] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                                     {1, 1, 0, 0}, {0, 1, 1, 0}, {1, 1, 1, 0}};
  const KVector4& m = kMasks[e < 0 ? 0 : (e > 5 ? 5 : e)];
  const KVector4& O = bounds.localCentre;
  for (KVertex& v : vertices) {
    KVector4& p = v.position;
    const KVector4 d = p - O;
    // t is the signed position along the axis relative to the centre, in units of the extent. It
    // is about -0.5 at the minimum and 0.5 at the maximum.
    const float t = Comp(d, a) / size;
    // Example: k=1 and q=0 give s=0.5 at the maximum end, where masked offsets grow 1.5 times, and
    // s=-0.5 at the minimum end, where they shrink to half.
    const float s = k * t + q * (t * t);
    // Masked components are scaled about the bounds centre, and a component with mask 0 keeps its
    // offset. The taper axis itself is scaled too if its mask bit is set.
    p = {d.x * (1.0f + s * m.x) + O.x, d.y * (1.0f + s * m.y) + O.y, d.z * (1.0f + s * m.z) + O.z,
         p.w};
  }
  RecomputeNormals();
}

// [SECTION] Displace, Vertex Noize

void KObject::ApplyDisplace(float f, int direction, int n, const float* pixels, int64_t w) {
  if (!CheckConsistencyQuick()) return;
  // The channel number is 1-based. A missing channel, missing pixels or a non-positive width means
  // no displacement.
  if (n < 1 || n > kUVChannelCount || !uv[n - 1] || !pixels || w <= 0) return;
  const KUVChannel& ch = *uv[n - 1];
  // Marks are cleared so each shared vertex is moved exactly once.
  for (KVertex& v : vertices) v.mark = 0;
  static const KVector4 kDirs[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  // Direction 0 uses the vertex normal and 1 to 3 use the x, y or z axis. Out-of-range values fall
  // back to 0.
  const int dir = direction < 0 || direction > 3 ? 0 : direction;
  const float wf = static_cast<float>(w);
  // Only faces present in both the mesh and the channel are visited, so vertices reached only
  // through other faces stay in place.
  for (int32_t fi = 0; fi < FaceCount() && fi < ch.FaceCount(); ++fi) {
    const KFace& face = faces[fi];
    for (int k = 0; k < 3; ++k) {
      KVertex& v = vertices[face.corner[k]];
      if (v.mark != 0) continue;  // moved once, by the first corner that reaches it
      const KVector4& t = ch.faceUVs[fi].corner[k];
      // Wraps the coordinate into 0..w-1, and the double modulo handles negatives. With w=256 and
      // t.x=-0.25, the truncation gives -64, -64 % 256 is -64, and (-64 + 256) % 256 is 192.
      const int64_t x = ((SaturatingTrunc(wf * t.x) % w) + w) % w;
      const int64_t y = ((SaturatingTrunc(wf * t.y) % w) + w) % w;
      // The image is read as rows of w texels of four floats each, and only the first float of a
      // texel is used as the height.
      const float h = pixels[(y * w + x) * 4];
      // The normal used is the one from before this pass, since normals are recomputed only after
      // all vertices have moved.
      const KVector4 d = dir == 0 ? v.normal : kDirs[dir];
      v.position = {v.position.x + d.x * f * h, v.position.y + d.y * f * h,
                    v.position.z + d.z * f * h, v.position.w};
      v.mark = 1;
    }
  }
  RecomputeNormals();
}

void KObject::ApplyVertexNoise(int direction, int seed, const KVector3& A) {
  if (!CheckConsistencyQuick()) return;
  // A fixed seed repeats the same offsets, because the draws are consumed in vertex order.
  // Reordering the draws changes the result for saved seeds.
  KRandom rnd(static_cast<uint32_t>(seed));
  for (KVertex& v : vertices) {
    KVector4& p = v.position;
    if (direction == 1) {
      // One draw per vertex scales all three amplitudes, so the offset follows the normal per
      // component.
      const float r = rnd.nextUnitFloat();
      const KVector3 s{A.x * r, A.y * r, A.z * r};
      p = {p.x + v.normal.x * s.x, p.y + v.normal.y * s.y, p.z + v.normal.z * s.z, p.w};
    } else {
      const float r1 = rnd.nextUnitFloat();
      const float r2 = rnd.nextUnitFloat();
      const float r3 = rnd.nextUnitFloat();
      // Each draw is mapped by 2(r-0.5): a draw of 0 gives -A and a draw of 1 gives +A. The first
      // draw goes to z and the third to x.
      p = {p.x + A.x * (2.0f * (r3 - 0.5f)), p.y + A.y * (2.0f * (r2 - 0.5f)),
           p.z + A.z * (2.0f * (r1 - 0.5f)), p.w};
    }
  }
  RecomputeNormals();
}

// [SECTION] Mirror

void KObject::ApplyMirror(int a, bool connect, float o) {
  if (!CheckConsistencyQuick()) return;
  a = Axis(a);
  const int32_t V = VertexCount(), F = FaceCount();
  // The doubled face count is checked before anything is modified or allocated.
  if (!ArraySizeFits(2 * static_cast<int64_t>(F), sizeof(KFace))) return;
  for (auto& ch : uv)
    if (ch) ch->AppendUVs(*ch, -1);

  // The first V slots hold the originals and the next V hold their mirrors. Only position and
  // normal are copied, so other vertex fields start fresh.
  std::vector<KVertex> nv(static_cast<size_t>(V) * 2);
  for (int32_t i = 0; i < V; ++i) {
    nv[i].position = vertices[i].position;
    nv[i].normal = vertices[i].normal;
    nv[V + i] = nv[i];
    // new = o - old reflects across the plane at o/2. For example, o=4 and a coordinate of 1 give
    // 3; o=0 and 2 give -2.
    Comp(nv[V + i].position, a) = o - Comp(vertices[i].position, a);
  }
  std::vector<KFace> nf(static_cast<size_t>(F) * 2);
  for (int32_t j = 0; j < F; ++j) {
    const KFace& s = faces[j];
    for (KFace* f : {&nf[j], &nf[F + j]}) {
      f->smoothGroups = s.smoothGroups;
      f->materialId = s.materialId;
      f->cornerCount = 3;
    }
    for (int k = 0; k < 3; ++k) {
      nf[j].corner[k] = s.corner[k];
      nf[F + j].corner[k] = V + s.corner[k];
    }
    // Reflection reverses handedness, so swapping two corners restores the winding and keeps the
    // mirrored faces pointing outward.
    std::swap(nf[F + j].corner[1], nf[F + j].corner[2]);
    for (auto& ch : uv) {
      // Channels shorter than the doubled face list are skipped.
      if (!ch || F + j >= ch->FaceCount()) continue;
      KFaceUV& t = ch->faceUVs[F + j];
      // The mirror axis number picks which UV component is flipped by 1-c. The corners are then
      // swapped in step with the face.
      for (KVector4& c : t.corner) Comp(c, a) = 1.0f - Comp(c, a);
      std::swap(t.corner[1], t.corner[2]);
    }
  }
  if (connect) {
    // Border vertices of the unmirrored half that lie on the mirror plane are shared by the
    // mirrored faces around them. (A border elsewhere, such as the rim of an open sheet, must not
    // be joined to its mirror image: the faces would stretch across the plane.)
    topologyDirty = true;
    // Topology is built on the original half here, so border edges and face lists refer to the
    // first V vertices and F faces.
    BuildTopology();
    EnsureBounds(*this);
    const float extent = Comp(bounds.localMax, a) - Comp(bounds.localMin, a);
    // The tolerance is relative to the extent, with a floor of 1e-5 for small meshes.
    const float tolerance = 1e-5f * std::fmax(1.0f, std::fabs(extent));
    // Maps an original corner index to its position in the mirrored face after the 1-2 swap.
    static const int kAfterSwap[3] = {0, 2, 1};
    for (const KEdge& e : edges) {
      if (!(e.flags & kEdgeBorder)) continue;
      for (int32_t v : e.vertex) {
        const float p = Comp(vertices[v].position, a);
        // A vertex lies on the plane when p equals o - p, that is, when 2p is about o. With o=0,
        // p=0 passes.
        if (std::fabs((o - p) - p) > tolerance) continue;
        // For each original face g around v, the mirrored face F+g stops referencing V+v and
        // references v itself, which welds the seam.
        for (int32_t g : VertexFaces(v))
          for (int d = 0; d < 3; ++d)
            if (faces[g].corner[d] == v) nf[F + g].corner[kAfterSwap[d]] = v;
      }
    }
  }
  // The old edges describe the unmirrored mesh, so they are dropped and topology is flagged for
  // rebuilding.
  vertices.swap(nv);
  faces.swap(nf);
  edges.clear();
  topologyDirty = true;
  RecomputeNormals();
}

// [SECTION] Execute routines

void ExecBend() {
  namespace P = params::Bend;
  KObjectList* out = BeginModifier(kCopyGeometry);
  if (!out) return;
  const KExecContext& c = ExecContext();
  // The angle parameter is in tenths of a degree: 900 becomes 90 degrees, about 1.5708 radians.
  const float angle = static_cast<float>(c.Int(P::kAngle)) * 0.017453292f * 0.1f;
  out->Broadcast([&](KBaseObject& o) { o.ApplyBend(c.Int(P::kAxis), angle); });
}

void ExecTwist() {
  namespace P = params::Twist;
  KObjectList* out = BeginModifier(kCopyGeometry);
  if (!out) return;
  const KExecContext& c = ExecContext();
  const float angle = static_cast<float>(c.Int(P::kAngle)) * 0.017453292f * 0.1f;
  out->Broadcast(
      [&](KBaseObject& o) { o.ApplyTwist(c.Vector(P::kReference), c.Int(P::kAxis), angle); });
}

void ExecTaper() {
  namespace P = params::Taper;
  KObjectList* out = BeginModifier(kCopyGeometry);
  if (!out) return;
  const KExecContext& c = ExecContext();
  // Both parameters are scaled by 0.02, so 50 becomes 1.0.
  const float amount = static_cast<float>(c.Int(P::kAmount)) * 0.02f;
  const float curve = static_cast<float>(c.Int(P::kCurve)) * 0.02f;
  out->Broadcast(
      [&](KBaseObject& o) { o.ApplyTaper(c.Int(P::kAxis), c.Int(P::kEffect), amount, curve); });
}

void ExecDisplace() {
  namespace P = params::Displace;
  KObjectList* out = BeginModifier(kCopyGeometry);
  if (!out) return;
  const KExecContext& c = ExecContext();
  // Displace needs exactly two inputs and a non-null first bitmap input. Otherwise the copied
  // geometry is left as is.
  if (c.inputCount != 2 || c.bitmapInputs.empty() || !c.bitmapInputs[0]) return;
  const KBitmap& bm = *static_cast<const KBitmap*>(c.bitmapInputs[0]);
  if (bm.empty()) return;
  // The multiplier is divided by 255, so 255 gives 1.0.
  const float f = static_cast<float>(c.Int(P::kMultiplier)) * 0.003921569f;
  out->Broadcast([&](KBaseObject& o) {
    // The bitmap side is used as both width and height of the square image.
    o.ApplyDisplace(f, c.Int(P::kDirection), c.Int(P::kChannel), bm.pixels, bm.side);
  });
}

void ExecVertexNoize() {
  namespace P = params::VertexNoize;
  KObjectList* out = BeginModifier(kCopyGeometry);
  if (!out) return;
  const KExecContext& c = ExecContext();
  const float mul = static_cast<float>(c.Int(P::kMultiplier));
  // Each amplitude is div/128 times mul/16. For example, div 128 and mul 16 give 1.0.
  const KVector3 A{static_cast<float>(c.Int(P::kDivX)) / 128.0f * mul / 16.0f,
                   static_cast<float>(c.Int(P::kDivY)) / 128.0f * mul / 16.0f,
                   static_cast<float>(c.Int(P::kDivZ)) / 128.0f * mul / 16.0f};
  out->Broadcast(
      [&](KBaseObject& o) { o.ApplyVertexNoise(c.Int(P::kDirection), c.Int(P::kSeed), A); });
}

void ExecMirror() {
  namespace P = params::Mirror;
  // Unlike the other deformers here, Mirror requests kCopyAll, since it rewrites faces and UV
  // channels as well as vertices.
  KObjectList* out = BeginModifier(kCopyAll);
  if (!out) return;
  const KExecContext& c = ExecContext();
  out->Broadcast([&](KBaseObject& o) {
    o.ApplyMirror(c.Int(P::kPlane), c.Int(P::kConnect) != 0, c.Float(P::kPosition));
  });
}

}  // namespace drux
