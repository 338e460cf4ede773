// particles - slot buffers, the attractor and follower step, KParticleObject and the Particles
// operator (see particles.h).
#include "text/particles.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/crand.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/matrix_scope.h"
#include "mesh/object_draw.h"
#include "mesh/object_list.h"
#include "text/operators.h"

namespace drux {

KParticleSlot& ParticleSlot(int slot) {
  static std::array<std::unique_ptr<KParticleSlot>, kParticleSlots> slots;
  auto& s = slots[static_cast<size_t>(std::clamp(slot, 0, kParticleSlots - 1))];
  if (!s) s = std::make_unique<KParticleSlot>();  // value-initialised: zero-filled
  return *s;
}

void InitialiseParticles(KParticleSlot& slot, int count) {
  count = std::clamp(count, 0, kParticleCapacity);
  for (int i = 0; i < count; ++i) {
    KParticle& b = slot.b[static_cast<size_t>(i)];
    KParticle& a = slot.a[static_cast<size_t>(i)];
    for (float& p : b.position) p = static_cast<float>(CRand()) / 635.0f;
    for (int k = 0; k < 3; ++k) {
      b.previous[k] = b.position[k];
      a.position[k] = a.previous[k] = b.position[k];
    }
    b.spring[0] = 0;
    b.spring[1] = 10000.0f;
    b.spring[2] = 0;
    b.strength = 100000000.0f;
    b.spare = 0;
    b.random = static_cast<float>(CRand()) / 65635.0f;
  }
}

namespace {

// 100 steps of the attractor from (x, y, z). T is float, or a vector of floats that runs the same
// operations on several particles at once: lane by lane the arithmetic is the same, in the same
// order (no contraction into fused multiply-adds), so the points come out bit for bit as one at
// a time.
template <typename T>
__attribute__((always_inline)) inline void AttractorSteps(T& x, T& y, T& z) {
  for (int k = 0; k < 100; ++k) {
    const T nx = x + (-10.0f * x + 10.0f * y) * 0.0001f;
    const T ny = y + (28.0f * x - y - x * z) * 0.0001f;
    const T nz = z + (-2.0f * z + x * y) * 0.0001f;
    x = nx;
    y = ny;
    z = nz;
  }
}

constexpr int kLanes = 16;
typedef float KLanes __attribute__((vector_size(kLanes * sizeof(float))));

}  // namespace

// Built twice, for AVX2 and for any x86-64, and picked by the processor at load time: the wider
// registers take the sixteen particles in half the instructions, with the same operations.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void StepParticles(KParticleSlot& slot, int count) {
  count = std::clamp(count, 0, kParticleCapacity);
  // The attractor is a chain of dependent operations per particle: sixteen particles side by side
  // keep the vector units busy (most of a frame's main-thread time went here).
  int i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    KLanes x, y, z;
    for (int l = 0; l < kLanes; ++l) {
      const float* p = slot.b[static_cast<size_t>(i + l)].position;
      x[l] = p[0], y[l] = p[1], z[l] = p[2];
    }
    AttractorSteps(x, y, z);
    for (int l = 0; l < kLanes; ++l) {
      float* p = slot.b[static_cast<size_t>(i + l)].position;
      p[0] = x[l], p[1] = y[l], p[2] = z[l];
    }
  }
  for (; i < count; ++i) {
    float* p = slot.b[static_cast<size_t>(i)].position;
    AttractorSteps(p[0], p[1], p[2]);
  }
  for (int i = 0; i < count; ++i) {
    KParticle& a = slot.a[static_cast<size_t>(i)];
    const KParticle& b = slot.b[static_cast<size_t>(i)];
    a.strength = b.strength;
    const float s = a.strength * 0.0001f * 0.0001f;
    for (int k = 0; k < 3; ++k) {
      a.spring[k] = (a.position[k] - b.position[k]) * -0.01f;
      const float v = a.position[k] - a.previous[k];
      a.previous[k] = a.position[k];
      a.position[k] = a.position[k] + v + a.spring[k] * s;
    }
  }
}

KParticleObject::KParticleObject() {
  kind = kKindParticles;
  Start();
}

KParticleObject::KParticleObject(int n, float size, int s, bool anim) {
  kind = kKindParticles;
  count = std::clamp(n, 0, kParticleCapacity);
  // Truncated as the operator always did (2.7 draws size 2); a point is at least one pixel.
  pointSize = std::isfinite(size) ? std::max(1, static_cast<int>(std::min(size, 1024.0f))) : 1;
  slot = std::clamp(s, 0, kParticleSlots - 1);
  animate = anim;
  Start();
}

void KParticleObject::Start() {
  // An animated cloud continues from whatever its slot holds.
  if (!animate) InitialiseParticles(ParticleSlot(slot), count);
  ComputeBounds();
  UpdateWorldBounds(0);
}

void KParticleObject::CopyTo(KBaseObject* dst, uint32_t mask) const {
  if (dst == nullptr || dst->kind != kind) return;
  auto* d = static_cast<KParticleObject*>(dst);
  const uint32_t use = ResolveCopyMask(*d, *this, mask);
  if (use & kCopyAttributes) CopyBaseAttributes(*d);
  d->count = count;
  d->pointSize = pointSize;
  d->slot = slot;
  d->animate = animate;
}

void KParticleObject::ComputeBounds() {
  bounds.localMin = {-1000, -1000, -1000, 0};
  bounds.localMax = {1000, 1000, 1000, 0};
  bounds.FinishLocal();
}

void KParticleObject::UpdateWorldBounds(int) {
  ComputeBounds();
  KBaseObject::UpdateWorldBounds(0);
}

bool KParticleObject::Draw(const KFrustum*, int pass, bool skipMaterial, uint32_t) {
  if (!visible) return false;
  InitGLExtensions();
  if (showBounds) DrawWorldBox(bounds);
  const KAppliedMaterial applied =
      skipMaterial ? KAppliedMaterial::kNone : ApplyObjectMaterial(*this, pass);
  {
    const KPushMatrix placed(transform.world);
    glPointSize(static_cast<float>(pointSize));
    KParticleSlot& buffers = ParticleSlot(slot);
    if (animate) StepParticles(buffers, count);
    const KPushMatrix scaled;
    glScalef(0.1f, 0.1f, 0.1f);
    glColor4f(0.2f, 0.2f, 0.2f, 1);
    glBegin(GL_POINTS);
    for (int i = 0; i < count; ++i) glVertex3fv(buffers.a[static_cast<size_t>(i)].position);
    glEnd();
  }
  UnapplyObjectMaterial(*this, applied);
  return true;
}

void ExecParticles() {
  namespace P = params::Particles;
  KExecContext& c = ExecContext();
  auto* out = static_cast<KObjectList*>(c.outputObjects);
  if (out == nullptr) return;
  auto object = std::make_unique<KParticleObject>(c.Int(P::kCount), c.Float(P::kPointSize),
                                                  c.Int(P::kSlot), c.Int(P::kAnimate) != 0);
  out->Clear();
  out->Append(std::move(object));
}

}  // namespace drux
