// base_object - KBaseObject: bounds, transforms, shake, the base part of the copy mask, the
// kind registry and the material slot hooks.
//
// Sections: Bounds | Transform helpers | Material slots | Kinds | KBaseObject
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "foundation/random.h"
#include "mesh/object.h"

namespace drux {

// [SECTION] Bounds

void KBounds::ResetLocal() {
  // The minimum is set to +kBoxLimit and the maximum to -kBoxLimit, so the box starts inverted.
  // BoxValid rejects it until every one of the six coordinates has been replaced by a real value.
  localMin = {kBoxLimit, kBoxLimit, kBoxLimit, 0};
  localMax = {-kBoxLimit, -kBoxLimit, -kBoxLimit, 0};
}

// A coordinate whose magnitude equals kBoxLimit exactly counts as never set. A box with min equal
// to max on an axis (a flat object) still passes, because each axis needs only min <= max.
bool BoxValid(const KVector4& mn, const KVector4& mx) {
  const float c[6] = {mn.x, mn.y, mn.z, mx.x, mx.y, mx.z};
  for (float v : c)
    if (std::fabs(v) == kBoxLimit) return false;
  return mn.x <= mx.x && mn.y <= mx.y && mn.z <= mx.z;
}

bool KBounds::LocalValid() const {
  return BoxValid(localMin, localMax);
}

void KBounds::FinishLocal() {
  // The centre is the midpoint and the radius is the half-diagonal. For example, min (0,0,0) and
  // max (2,2,1) give centre (1,1,0.5) and radius sqrt(1+1+0.25) = 1.5. w is cleared to match the
  // box corners, which carry w 0.
  localCentre = (localMin + localMax) * 0.5f;
  localCentre.w = 0;
  localRadius = (localMax - localCentre).Length();
}

// Each of the 8 corners is rotated with the unscaled rotation, and the rotated extent is then
// stretched per output axis by the matrix row lengths and offset by the translation in m[9..11].
// For example, a pure uniform scale of 2 maps a box of -1..1 to -2..2.
void TransformBox(const KMatrix34& m, const KVector4& mn, const KVector4& mx, KVector4& outMin,
                  KVector4& outMax, KVector4& outCentre, float& outRadius) {
  const KMatrix34 r = RotationPart(m);
  // Row lengths of the 3x3 part (row i holds m[i], m[i + 3], m[i + 6]).
  float k[3];
  for (int i = 0; i < 3; ++i)
    k[i] = std::sqrt(m.m[i] * m.m[i] + m.m[i + 3] * m.m[i + 3] + m.m[i + 6] * m.m[i + 6]);
  KVector3 a{kBoxLimit, kBoxLimit, kBoxLimit}, b{-kBoxLimit, -kBoxLimit, -kBoxLimit};
  // Bits 0, 1 and 2 of c choose max or min on x, y and z, so the loop visits all 8 corners once.
  for (int c = 0; c < 8; ++c) {
    KVector3 p{(c & 1) ? mx.x : mn.x, (c & 2) ? mx.y : mn.y, (c & 4) ? mx.z : mn.z};
    KVector3 q = TransformVector(r, p);
    a = {std::fmin(a.x, q.x), std::fmin(a.y, q.y), std::fmin(a.z, q.z)};
    b = {std::fmax(b.x, q.x), std::fmax(b.y, q.y), std::fmax(b.z, q.z)};
  }
  outMin = {a.x * k[0] + m.m[9], a.y * k[1] + m.m[10], a.z * k[2] + m.m[11], 0};
  outMax = {b.x * k[0] + m.m[9], b.y * k[1] + m.m[10], b.z * k[2] + m.m[11], 0};
  outCentre = (outMin + outMax) * 0.5f;
  outRadius = (outMax - outCentre).Length();
}

// [SECTION] Transform helpers

KMatrix34 RotationPart(const KMatrix34& m) {
  // The copy keeps the layout. The translation is zeroed and each 3x3 row is divided by its own
  // length, so only direction remains.
  KMatrix34 r = m;
  r.m[9] = r.m[10] = r.m[11] = 0;
  for (int i = 0; i < 3; ++i) {
    const float len =
        std::sqrt(m.m[i] * m.m[i] + m.m[i + 3] * m.m[i + 3] + m.m[i + 6] * m.m[i + 6]);
    // A zero scale row (a flattened object) has no direction to keep: leave the row at zero
    // instead of filling the matrix with NaN.
    if (len == 0.0f) continue;
    r.m[i] = m.m[i] / len, r.m[i + 3] = m.m[i + 3] / len, r.m[i + 6] = m.m[i + 6] / len;
  }
  return r;
}

// [SECTION] Kinds

namespace {
// A function-local static means the map exists on first use, even when RegisterObjectKind runs
// during another file's static initialisation.
std::map<uint32_t, KObjectMaker>& KindMakers() {
  static std::map<uint32_t, KObjectMaker> makers;
  return makers;
}
}  // namespace

void RegisterObjectKind(uint32_t kind, KObjectMaker maker) {
  // Registering a kind a second time replaces the earlier maker.
  KindMakers()[kind] = maker;
}

std::unique_ptr<KBaseObject> CreateObjectOfKind(uint32_t kind) {
  // The mesh kind is built directly and never goes through the registry. Any maker registered for
  // kKindMesh is therefore ignored.
  if (kind == kKindMesh) return std::make_unique<KObject>();
  auto it = KindMakers().find(kind);
  // An unknown kind, or a kind registered with an empty maker, gives nullptr rather than an
  // object.
  if (it == KindMakers().end() || !it->second) return nullptr;
  return it->second();
}

// [SECTION] KBaseObject

KBaseObject::~KBaseObject() = default;

KObject* KBaseObject::AsMesh() {
  // The cast relies only on the kind tag, so an object must carry kKindMesh only if it really is a
  // KObject.
  return kind == kKindMesh ? static_cast<KObject*>(this) : nullptr;
}

void KBaseObject::Release() {
  material.reset();
  shader.reset();
}

uint32_t KBaseObject::ResolveCopyMask(KBaseObject& dst, const KBaseObject& src,
                                      uint32_t requested) {
  // The requested mask is stored on dst. With inputChanged set, the source's own change mask is
  // OR-ed in; if both are 0, the attributes are still copied. For example, requested 0 with an
  // upstream mask of 0 resolves to kCopyAttributes.
  dst.changeMask = requested;
  uint32_t mask = dst.changeMask;
  if (dst.inputChanged) {
    // An input was re-evaluated: also copy what changed upstream.
    dst.changeMask |= src.changeMask;
    mask = dst.changeMask != 0 ? dst.changeMask : kCopyAttributes;
  }
  // A pending full copy overrides everything above once, and is cleared here so that the next call
  // falls back to the normal rules.
  if (dst.fullCopyPending) {
    mask = kCopyAll;
    dst.fullCopyPending = false;
  }
  return mask;
}

void KBaseObject::CopyBaseAttributes(KBaseObject& dst) const {
  dst.bounds = bounds;
  dst.transform = transform;
  // The destination's material is always discarded first. It is then rebuilt as a fresh KMaterial
  // filled by CopyFrom, so dst never shares the source's material object.
  dst.material.reset();
  if (material) {
    dst.material = std::make_unique<KMaterial>();
    dst.material->CopyFrom(*material);
  }
  // With no source shader, the destination's shader is dropped too, so both objects end up with
  // the same shader state.
  if (shader) {
    shader->CopyInto(dst.shader);
  } else {
    dst.shader.reset();
  }
  dst.zIndex = zIndex;
  dst.visible = visible;
  dst.showBounds = showBounds;
  dst.showNormals = showNormals;
}

void KBaseObject::CopyTo(KBaseObject* dst, uint32_t mask) const {
  // A null target or a different kind returns before ResolveCopyMask, so the target's change mask
  // and pending flags stay untouched.
  if (!dst || dst->kind != kind) return;
  const uint32_t use = ResolveCopyMask(*dst, *this, mask);
  if (use & kCopyAttributes) CopyBaseAttributes(*dst);
}

// The base object has no atom instances, so loading them always reports failure.
bool KBaseObject::LoadAtomInstances(const char*, int, int) {
  return false;
}

// Returning false tells the caller nothing was drawn; KObject overrides this with the real
// drawing.
bool KBaseObject::Draw(const KFrustum*, int, bool, uint32_t) {
  return false;
}
void KBaseObject::DrawBoundingVolume(const KBounds&, bool) {}
void KBaseObject::DrawShadowVolume(const KVector4&, const KLight*, int) {}
void KBaseObject::RenderUVLayout(int, int, float*) {}
void KBaseObject::DrawNormals() {}

// The base object keeps whatever local bounds it was given.
void KBaseObject::ComputeBounds() {}

// The instance index is unused here: every call maps the local box through transform.world.
void KBaseObject::UpdateWorldBounds(int) {
  TransformBox(transform.world, bounds.localMin, bounds.localMax, bounds.worldMin, bounds.worldMax,
               bounds.worldCentre, bounds.worldRadius);
}

void KBaseObject::SetWorldFromMatrix(const KMatrix34& m, const KObjectTransform* base) {
  transform.world = m;
  // The rotation is taken from m alone before any base is applied, so it holds no scale and no
  // translation.
  transform.rotation = RotationPart(m);
  if (base) {
    // m is multiplied first and the base's world second in Multiply. The same order is used for
    // the rotation.
    transform.world = Multiply(transform.world, base->world);
    transform.rotation = Multiply(transform.rotation, base->rotation);
  }
}

void KBaseObject::SetTransformMatrix(const KMatrix34& m, const KObjectTransform* base) {
  // The world bounds are refreshed right after the transform changes, so later culling reads boxes
  // that match it.
  SetWorldFromMatrix(m, base);
  UpdateWorldBounds(0);
}

void KBaseObject::SetTransformFromFloats(const float* twelve, const KObjectTransform* base) {
  KMatrix34 m;
  // twelve must point at 12 floats, laid out as KMatrix34::m.
  for (int i = 0; i < 12; ++i) m.m[i] = twelve[i];
  SetTransformMatrix(m, base);
}

void KBaseObject::SetTransform(const KVector3& p, const KVector3& r, const KVector3& s,
                               const KVector3& q, const KObjectTransform* base) {
  transform.pivot = {q.x, q.y, q.z, 0};
  const KMatrix34 rot = EulerRotation(r);
  // The object is scaled and rotated about the pivot q, then moved by p. For example, with
  // q=(1,0,0), p=0, scale 2 and no rotation, the point (1,0,0) stays put and (2,0,0) goes to
  // (3,0,0).
  KMatrix34 world =
      Multiply(KMatrix34::Translation(p.x + q.x, p.y + q.y, p.z + q.z),
               Multiply(rot, Multiply(ScaleMatrix(s), KMatrix34::Translation(-q.x, -q.y, -q.z))));
  transform.world = world;
  // The stored rotation is the Euler rotation alone, without scale or pivot.
  transform.rotation = rot;
  if (base) {
    transform.world = Multiply(transform.world, base->world);
    transform.rotation = Multiply(transform.rotation, base->rotation);
  }
  UpdateWorldBounds(0);
}

namespace {
// g x v as a seed: the product can exceed the integer range, so it saturates (NaN gives 0).
uint32_t SaturatedSeed(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0f) return 0x7fffffffu;
  if (x <= -2147483648.0f) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(x));
}
}  // namespace

void KBaseObject::ApplyShake(const KVector3& P, const KVector3& R, const KVector3& S, int type,
                             float g, float v, float U) {
  KVector3 vec[3];
  if (type == 0) {
    // The fixed seed makes every type 0 call draw the same u values, so the shake changes only
    // through g and v. Each component is sin(v·(1+g·u)), which lies in -1..1.
    KRandom rnd(4357);
    for (KVector3& w : vec) {
      // Draws fill z first, then y, then x.
      float* c[3] = {&w.z, &w.y, &w.x};
      for (float* f : c) {
        const float u = rnd.nextUnitFloat();
        *f = std::sin(v * (1.0f + g * u));
      }
    }
    // Only the scale vector is remapped, from -1..1 to 0..1. Position and rotation keep their
    // signed values.
    vec[2] = {(vec[2].x + 1.0f) * 0.5f, (vec[2].y + 1.0f) * 0.5f, (vec[2].z + 1.0f) * 0.5f};
  } else {
    // Type 1 draws unit values, any other type values around 0.5.
    KRandom rnd(SaturatedSeed(g * v));
    for (KVector3& w : vec) {
      float* c[3] = {&w.z, &w.y, &w.x};
      for (float* f : c) *f = type == 1 ? rnd.nextUnitFloat() : rnd.nextAround(0.5f);
    }
    // Position and rotation are remapped from 0..1 to -1..1; the scale vector is left as drawn.
    for (int i = 0; i < 2; ++i)
      vec[i] = {2.0f * vec[i].x - 1.0f, 2.0f * vec[i].y - 1.0f, 2.0f * vec[i].z - 1.0f};
  }
  KVector3 p{vec[0].x * P.x, vec[0].y * P.y, vec[0].z * P.z};
  KVector3 q{vec[1].x * R.x, vec[1].y * R.y, vec[1].z * R.z};
  KVector3 r{vec[2].x * S.x, vec[2].y * S.y, vec[2].z * S.z};
  // U blends the scale components toward their mean, and +1 makes a zero shake a unit scale. For
  // example, r=(0.2,0.4,0.6) gives (1.4,1.4,1.4) at U=1 and (1.2,1.4,1.6) at U=0.
  const float mean = (r.x + r.y + r.z) * 0.33333334f * U;
  r = {r.x * (1.0f - U) + mean + 1.0f, r.y * (1.0f - U) + mean + 1.0f,
       r.z * (1.0f - U) + mean + 1.0f};
  // The pivot is zero and there is no base, so the shake replaces the whole transform rather than
  // adding to it.
  SetTransform(p, q, r, {0, 0, 0}, nullptr);
}

// The check tells whether count elements of size bytes fit in 2^32-1 bytes. Negative counts are
// rejected; with size 12, counts up to 357913941 pass.
bool ArraySizeFits(int64_t count, size_t size) {
  if (count < 0) return false;
  return static_cast<uint64_t>(count) <= 0xffffffffull / size;
}

}  // namespace drux
