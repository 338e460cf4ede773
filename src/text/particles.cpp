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

// One step of the attractor for (x, y, z). T is float, or a vector of floats that runs the same
// operations on several particles at once: lane by lane the arithmetic is the same, in the same
// order (no contraction into fused multiply-adds), so the points come out bit for bit as one at
// a time.
template <typename T>
__attribute__((always_inline)) inline void AttractorStep(T& x, T& y, T& z) {
  const T nx = x + (-10.0f * x + 10.0f * y) * 0.0001f;
  const T ny = y + (28.0f * x - y - x * z) * 0.0001f;
  const T nz = z + (-2.0f * z + x * y) * 0.0001f;
  x = nx;
  y = ny;
  z = nz;
}

// 100 attractor steps for the B points from `i` on, N registers of V side by side: each step is
// a chain of dependent operations per particle, so several independent chains keep the vector
// units busy. Leaves `i` at the first particle not stepped.
template <typename V, int N>
__attribute__((always_inline)) inline void AttractorGroups(KParticleSlot& slot, int& i, int count) {
  constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(float));
  constexpr int kLanes = kWidth * N;
  for (; i + kLanes <= count; i += kLanes) {
    V x[N], y[N], z[N];
    for (int n = 0; n < N; ++n)
      for (int l = 0; l < kWidth; ++l) {
        const float* p = slot.b[static_cast<size_t>(i + n * kWidth + l)].position;
        x[n][l] = p[0], y[n][l] = p[1], z[n][l] = p[2];
      }
    for (int k = 0; k < 100; ++k)
      for (int n = 0; n < N; ++n) AttractorStep(x[n], y[n], z[n]);
    for (int n = 0; n < N; ++n)
      for (int l = 0; l < kWidth; ++l) {
        float* p = slot.b[static_cast<size_t>(i + n * kWidth + l)].position;
        p[0] = x[n][l], p[1] = y[n][l], p[2] = z[n][l];
      }
  }
}

// The last particles, fewer than a group: one register at a time, with lanes beyond the count at
// the origin (a fixed point: nothing but zeros is computed there) and left unstored.
template <typename V>
__attribute__((always_inline)) inline void AttractorTail(KParticleSlot& slot, int i, int count) {
  constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(float));
  for (; i < count; i += kWidth) {
    const int used = std::min(kWidth, count - i);
    V x{}, y{}, z{};
    for (int l = 0; l < used; ++l) {
      const float* p = slot.b[static_cast<size_t>(i + l)].position;
      x[l] = p[0], y[l] = p[1], z[l] = p[2];
    }
    for (int k = 0; k < 100; ++k) AttractorStep(x, y, z);
    for (int l = 0; l < used; ++l) {
      float* p = slot.b[static_cast<size_t>(i + l)].position;
      p[0] = x[l], p[1] = y[l], p[2] = z[l];
    }
  }
}

typedef float KFloat4 __attribute__((vector_size(16)));
typedef float KFloat8 __attribute__((vector_size(32)));
typedef float KFloat16 __attribute__((vector_size(64)));

// One particle at a time: the plain step every build must equal.
void AttractorScalar(KParticleSlot& slot, int count) {
  for (int i = 0; i < count; ++i) {
    float* p = slot.b[static_cast<size_t>(i)].position;
    for (int k = 0; k < 100; ++k) AttractorStep(p[0], p[1], p[2]);
  }
}

// One build per instruction set, with as many chains as its registers hold without spilling.
// Elsewhere than x86-64 the generic vectors map onto whatever the processor has.
#if defined(__x86_64__) && defined(__GNUC__)
#define DRUX_X86_TARGETS 1
__attribute__((target("avx512f"))) void AttractorAvx512(KParticleSlot& slot, int count) {
  int i = 0;
  AttractorGroups<KFloat16, 4>(slot, i, count);
  AttractorTail<KFloat16>(slot, i, count);
}

__attribute__((target("avx2"))) void AttractorAvx2(KParticleSlot& slot, int count) {
  int i = 0;
  AttractorGroups<KFloat8, 4>(slot, i, count);
  AttractorTail<KFloat8>(slot, i, count);
}
#endif

void AttractorSse2(KParticleSlot& slot, int count) {
  int i = 0;
  AttractorGroups<KFloat4, 4>(slot, i, count);
  AttractorTail<KFloat4>(slot, i, count);
}

void AttractorWith(KParticleStepKind kind, KParticleSlot& slot, int count) {
  switch (kind) {
#ifdef DRUX_X86_TARGETS
    case KParticleStepKind::kAvx512:
      AttractorAvx512(slot, count);
      break;
    case KParticleStepKind::kAvx2:
      AttractorAvx2(slot, count);
      break;
#else
    case KParticleStepKind::kAvx512:
    case KParticleStepKind::kAvx2:
#endif
    case KParticleStepKind::kSse2:
      AttractorSse2(slot, count);
      break;
    case KParticleStepKind::kScalar:
      AttractorScalar(slot, count);
      break;
  }
}

}  // namespace

bool ParticleStepSupported(KParticleStepKind kind) {
#ifdef DRUX_X86_TARGETS
  switch (kind) {
    case KParticleStepKind::kAvx512:
      return __builtin_cpu_supports("avx512f");
    case KParticleStepKind::kAvx2:
      return __builtin_cpu_supports("avx2");
    default:
      return true;
  }
#else
  return kind == KParticleStepKind::kScalar || kind == KParticleStepKind::kSse2;
#endif
}

KParticleStepKind FastestParticleStep() {
  static const KParticleStepKind fastest = [] {
    for (KParticleStepKind k : {KParticleStepKind::kAvx512, KParticleStepKind::kAvx2})
      if (ParticleStepSupported(k)) return k;
    return KParticleStepKind::kSse2;
  }();
  return fastest;
}

void StepParticles(KParticleSlot& slot, int count) {
  StepParticlesWith(FastestParticleStep(), slot, count);
}

void StepParticlesWith(KParticleStepKind kind, KParticleSlot& slot, int count) {
  count = std::clamp(count, 0, kParticleCapacity);
  AttractorWith(kind, slot, count);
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
