// time_channel - channel table, channel runs and keyframe interpolation.
#include "engine/time_channel.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace drux {

namespace {
// The channel table. AdvanceChannels skips index 0 and the setters reject it, so channel 0 keeps
// its reset values.
KTimeChannel gChannels[kTimeChannelCount];

void AdvanceOne(KTimeChannel& c, float now) {
  // Within 0.0001 of the target the channel snaps to it. Otherwise its position is base plus or
  // minus (now - start) * speed, clamped at the target so it never overshoots. For example, base
  // 2, start 10, speed 0.5, now 14 and target 5 give 4.
  if (std::fabs(c.current - c.target) <= 0.0001f) {
    c.current = c.target;
    return;
  }
  // The run is measured from base and start, which only SetCurrent moves.
  const float travelled = (now - c.start) * c.speed;
  // The direction comes from comparing the target with current, not with base.
  if (c.target > c.current) {
    c.current = c.base + travelled;
    if (c.current > c.target) c.current = c.target;
  } else {
    c.current = c.base - travelled;
    if (c.current < c.target) c.current = c.target;
  }
}

// Each of the four bytes is blended on its own, and the int cast truncates the step toward zero.
// For example, bytes 10 and 20 with f 0.55 give 10 + 5 = 15. The 0xFF mask keeps an out-of-range
// result inside its byte.
uint32_t LerpColor(uint32_t p, uint32_t n, float f) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int pb = static_cast<int>((p >> shift) & 0xFF);
    const int nb = static_cast<int>((n >> shift) & 0xFF);
    const int v = pb + static_cast<int>(static_cast<float>(nb - pb) * f);
    out |= (static_cast<uint32_t>(v) & 0xFFu) << shift;
  }
  return out;
}

float AsFloat(uint32_t bits) {
  return std::bit_cast<float>(bits);
}
uint32_t AsBits(float f) {
  return std::bit_cast<uint32_t>(f);
}
}  // namespace

void ResetTimeChannels() {
  for (KTimeChannel& c : gChannels) c = KTimeChannel{};
}

KTimeChannel& TimeChannel(int index) {
  // Any out-of-range index falls back to channel 0 instead of reading past the table.
  return gChannels[(index >= 0 && index < kTimeChannelCount) ? index : 0];
}

void AdvanceChannels(float now) {
  for (int i = 1; i < kTimeChannelCount; ++i) AdvanceOne(gChannels[i], now);
}

// Scripts never drive channel 0: it is the fixed clock of unanimated operators.
void SetCurrent(int channel, float value, float now) {
  if (channel < 1 || channel >= kTimeChannelCount) return;
  KTimeChannel& c = gChannels[channel];
  // Moving base and start together begins a new run at now. Without that, AdvanceOne would keep
  // measuring from the previous run's origin.
  c.current = value;
  c.base = value;
  c.start = now;
}

void SetTarget(int channel, float value) {
  if (channel < 1 || channel >= kTimeChannelCount) return;
  gChannels[channel].target = value < 0 ? 0.0f : value;
}

void SetSpeed(int channel, float value) {
  if (channel < 1 || channel >= kTimeChannelCount) return;
  gChannels[channel].speed = value;
}

bool TrackFitsType(int8_t trackKind, int8_t type) {
  switch (trackKind) {
    case kTrackInt:
      return type == kParamInt || type == kParamHiddenInt;
    case kTrackFloat:
      return type == kParamFloat;
    case kTrackColor:
      return type == kParamColor;
    case kTrackVector:
      return type == kParamVector;
    default:
      return false;
  }
}

float ChannelTime(int index) {
  return TimeChannel(index).current;
}
float ChannelFps(int index) {
  return TimeChannel(index).fps;
}

void InterpolateTrack(const KParamDesc& desc, float t, float fps, uint32_t* working) {
  const auto& keys = desc.keys;
  // With no keys or a non-positive kind the slots keep whatever they held.
  if (keys.empty() || desc.trackKind <= 0) return;
  auto timeOf = [fps](const KKey& k) { return static_cast<float>(k.frame) / fps; };

  const KKey* prev = &keys.front();
  const KKey* next = &keys.front();
  bool clamped = false;
  // A t at or before the first key holds that key. A NaN t also lands here, because the comparison
  // is written as a negated greater-than.
  if (!(t > timeOf(keys.front()))) clamped = true;
  if (t > timeOf(keys.back())) {
    prev = next = &keys.back();
    clamped = true;
  }
  if (!clamped) {
    // prev ends as the last key strictly before t, and next as the first key at or after t.
    for (const KKey& k : keys) {
      if (timeOf(k) < t) {
        prev = &k;
      } else {
        next = &k;
        break;
      }
    }
  }
  float d = timeOf(*next) - timeOf(*prev);
  // Two keys on the same frame would divide by zero, so d becomes 1.
  if (d == 0) d = 1;
  const float f = (t - timeOf(*prev)) / d;
  // A zero or broken frame rate makes f meaningless; hold the previous key instead.
  if (std::isnan(f) || std::isinf(f)) clamped = true;

  if (!TrackFitsType(desc.trackKind, desc.type)) return;
  uint32_t* slot = working + desc.slot;
  switch (desc.trackKind) {
    case kTrackInt: {
      // For example, keys 10 and 20 with f 0.25 give a delta of 10 and a truncated step of 2,
      // which writes 12.
      const int32_t p = static_cast<int32_t>(prev->value[0]);
      if (clamped) {
        *slot = static_cast<uint32_t>(p);
      } else {
        // N - P in 64 bits: two extreme keys must not overflow before the product.
        const int64_t delta = static_cast<int64_t>(static_cast<int32_t>(next->value[0])) - p;
        const int64_t step = static_cast<int64_t>(static_cast<float>(delta) * f);
        *slot = static_cast<uint32_t>(static_cast<int32_t>(p + step));
      }
      break;
    }
    case kTrackFloat: {
      const float p = AsFloat(prev->value[0]);
      *slot = clamped ? prev->value[0] : AsBits(p + (AsFloat(next->value[0]) - p) * f);
      break;
    }
    case kTrackColor:
      *slot = clamped ? prev->value[0] : LerpColor(prev->value[0], next->value[0], f);
      break;
    case kTrackVector:
      // A vector parameter occupies three consecutive slots starting at desc.slot.
      for (int i = 0; i < 3; ++i) {
        const float p = AsFloat(prev->value[i]);
        slot[i] = clamped ? prev->value[i] : AsBits(p + (AsFloat(next->value[i]) - p) * f);
      }
      break;
    default:
      break;
  }
}

}  // namespace drux
