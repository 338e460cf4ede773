// particles - KParticleObject (kind 17), a cloud of grey points that follows the Lorenz
// attractor, and the Particles operator.
//
// Positions live in four process-wide slots, each a pair of 10000-particle arrays: B runs the
// attractor, A (the drawn points) follows B on a spring. They outlive every object, so an
// animated cloud continues where it was while its operator re-executes, and several objects can
// share one slot. Start positions come from the C-runtime generator (foundation/crand.h) that
// Lua's math.random shares. The buffers are zero-filled when first made, so a slot animated
// before it was ever initialised starts from the origin (the attractor's fixed point).
#pragma once

#include <array>
#include <span>

#include "mesh/object.h"

namespace drux {

inline constexpr int kParticleSlots = 4;
inline constexpr int kParticleCapacity = 10000;

// Twelve floats: position, previous position, spring vector (A) / (0, 10000, 0) (B), strength,
// unused / 0, unused / a random value (B).
struct KParticle {
  float position[3];
  float previous[3];
  float spring[3];
  float strength;
  float spare;
  float random;
};

struct KParticleSlot {
  std::array<KParticle, kParticleCapacity> a;  // drawn points
  std::array<KParticle, kParticleCapacity> b;  // attractor points
};

// Slot 0..3 (other values are limited to that range), made zero-filled on first use.
KParticleSlot& ParticleSlot(int slot);

// Fresh start positions for the first `count` particles of a slot.
void InitialiseParticles(KParticleSlot& slot, int count);
// One simulation step of the first `count` particles: 100 attractor steps on B, then A follows.
// The instruction set picked by the processor at load time.
void StepParticles(KParticleSlot& slot, int count);

// The same step built for several instruction sets; every one gives the same points, bit for bit.
enum class KParticleStepKind { kScalar, kSse2, kAvx2, kAvx512 };
bool ParticleStepSupported(KParticleStepKind kind);
void StepParticlesWith(KParticleStepKind kind, KParticleSlot& slot, int count);

class KParticleObject : public KBaseObject {
 public:
  KParticleObject();
  KParticleObject(int count, float pointSize, int slot, bool animate);

  KVector4 unused;
  int count = 1;      // 0..10000
  int pointSize = 1;  // at least 1
  int slot = 0;       // 0..3
  bool animate = false;

  void CopyTo(KBaseObject* dst, uint32_t mask) const override;
  bool Draw(const KFrustum* frustum, int pass, bool skipMaterial, uint32_t kindFilter) override;
  void ComputeBounds() override;
  void UpdateWorldBounds(int instance) override;

 private:
  void Start();
};

}  // namespace drux
