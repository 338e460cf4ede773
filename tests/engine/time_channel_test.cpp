// Time channels and keyframe interpolation. Expected values worked out by hand from the rules
// (linear runs from base/start; truncation toward zero for integers and colour bytes).
#include <gtest/gtest.h>

#include <bit>

#include "engine/time_channel.h"

namespace drux {
namespace {

// Channel state is global, so each test starts from a reset.
class Channels : public ::testing::Test {
 protected:
  void SetUp() override { ResetTimeChannels(); }
};

TEST_F(Channels, RunsTowardTarget) {
  struct Case {
    float speed, at, expect;
  };
  // Channel 3 starts at 0 at time 5 and moves speed units per second toward 10. At speed 1, time 7
  // gives 2, and time 15 or 20 stops at 10. At speed 2, time 7 gives 4.
  const Case cases[] = {{1, 7, 2}, {1, 15, 10}, {1, 20, 10}, {2, 10, 10}, {2, 7, 4}};
  for (const Case& c : cases) {
    ResetTimeChannels();
    SetTarget(3, 10);
    SetSpeed(3, c.speed);
    SetCurrent(3, 0, 5);
    AdvanceChannels(c.at);
    EXPECT_FLOAT_EQ(ChannelTime(3), c.expect) << "speed " << c.speed << " at " << c.at;
  }
}

TEST_F(Channels, NegativeTargetIsZeroAndRunGoesDown) {
  SetCurrent(4, 0, 5);
  TimeChannel(4).current = 4;
  // A negative target is stored as 0, and a channel above its target runs downward.
  SetTarget(4, -1);
  EXPECT_EQ(TimeChannel(4).target, 0.0f);
  AdvanceChannels(6);
  EXPECT_EQ(ChannelTime(4), 0.0f);
}

TEST_F(Channels, SnapsWithinTolerance) {
  SetTarget(2, 1.0f);
  // A current value within a small tolerance of the target snaps to it exactly.
  TimeChannel(2).current = 1.00005f;
  AdvanceChannels(100);
  EXPECT_EQ(ChannelTime(2), 1.0f);
}

TEST_F(Channels, ChannelZeroNeverMovesAndBadIndicesReadIt) {
  // Channel 0 stays at 0 whatever is set. Indices outside the table (-7, 5000) read channel 0 and
  // the default 30 fps, while 1024 is still a valid channel.
  SetTarget(0, 5);
  SetCurrent(0, 3, 0);
  AdvanceChannels(10);
  EXPECT_EQ(ChannelTime(0), 0.0f);
  EXPECT_EQ(ChannelTime(-7), 0.0f);
  EXPECT_EQ(ChannelTime(5000), 0.0f);
  EXPECT_EQ(ChannelFps(99999), 30.0f);
  SetCurrent(1024, 2, 0);
  EXPECT_EQ(ChannelTime(1024), 2.0f);
}

// Builds a one-parameter track in slot 0 with the given parameter type, track kind and keys.
KParamDesc Track(int8_t type, int8_t kind, std::vector<KKey> keys) {
  KParamDesc d;
  d.type = type;
  d.slot = 0;
  d.trackKind = kind;
  d.keys = std::move(keys);
  return d;
}

uint32_t Interp(const KParamDesc& d, float t) {
  // Slots are prefilled with a marker so that a case that writes nothing can be told apart.
  uint32_t slots[3] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
  InterpolateTrack(d, t, 30, slots);
  return slots[0];
}

TEST(Keyframes, IntegerTrack) {
  const KParamDesc d = Track(kParamInt, kTrackInt, {{0, {0}}, {30, {100}}});
  struct Case {
    float t;
    int32_t expect;
  };
  // Time is in seconds and keys are in frames at 30 fps: 0.5 s is frame 15, giving 50. Times past
  // the last key hold 100, and times before the first hold 0.
  for (Case c : {Case{0.5f, 50}, Case{1, 100}, Case{3, 100}, Case{0, 0}, Case{-2, 0}}) {
    EXPECT_EQ(static_cast<int32_t>(Interp(d, c.t)), c.expect) << c.t;
  }
  const KParamDesc small = Track(kParamInt, kTrackInt, {{0, {0}}, {30, {10}}});
  // 0.55 s is frame 16.5, so the value is 10 * 16.5 / 30 = 5.5, truncated to 5.
  EXPECT_EQ(Interp(small, 0.55f), 5u);  // 5.5 truncated
}

TEST(Keyframes, IntegerExtremesDoNotOverflow) {
  const KParamDesc d =
      Track(kParamInt, kTrackInt, {{0, {static_cast<uint32_t>(INT32_MIN)}}, {30, {INT32_MAX}}});
  // -2147483648 + trunc(4294967295 * 0.5f): the float product is 2147483648.
  EXPECT_EQ(static_cast<int32_t>(Interp(d, 0.5f)), 0);
}

TEST(Keyframes, ExactKeyTimeGivesKeyValue) {
  // 0.5 s is frame 15, exactly the middle key, so it gives 40. 0.75 s is frame 22.5, halfway from
  // 15 to 30, so 40 + 60 * 0.5 = 70.
  const KParamDesc d = Track(kParamInt, kTrackInt, {{0, {0}}, {15, {40}}, {30, {100}}});
  EXPECT_EQ(Interp(d, 0.5f), 40u);
  EXPECT_EQ(Interp(d, 0.75f), 70u);
}

TEST(Keyframes, FloatAndVectorTracks) {
  const KParamDesc f =
      Track(kParamFloat, kTrackFloat,
            {{0, {std::bit_cast<uint32_t>(1.0f)}}, {30, {std::bit_cast<uint32_t>(3.0f)}}});
  // 0.25 s is frame 7.5 of 30, so 1 + 2 * 0.25 = 1.5.
  EXPECT_EQ(std::bit_cast<float>(Interp(f, 0.25f)), 1.5f);

  const uint32_t one = std::bit_cast<uint32_t>(1.0f), two = std::bit_cast<uint32_t>(2.0f);
  const uint32_t four = std::bit_cast<uint32_t>(4.0f), zero = 0;
  const KParamDesc v =
      Track(kParamVector, kTrackVector, {{0, {zero, one, two}}, {60, {two, one, four}}});
  uint32_t slots[3];
  // 1 s is frame 30 of 60, halfway, and each component is interpolated alone: 0 to 2 gives 1, 1 to
  // 1 gives 1, 2 to 4 gives 3.
  InterpolateTrack(v, 1.0f, 30, slots);
  EXPECT_EQ(std::bit_cast<float>(slots[0]), 1.0f);
  EXPECT_EQ(std::bit_cast<float>(slots[1]), 1.0f);
  EXPECT_EQ(std::bit_cast<float>(slots[2]), 3.0f);
}

TEST(Keyframes, ColourTrackPerByte) {
  const KParamDesc c = Track(kParamColor, kTrackColor, {{0, {0xFF000000u}}, {30, {0xFFFFFFFFu}}});
  // The top byte stays 0xFF, and each lower byte goes from 0 to 255, so halfway is 127.5,
  // truncated to 0x7F.
  EXPECT_EQ(Interp(c, 0.5f), 0xFF7F7F7Fu);
  const KParamDesc down =
      Track(kParamColor, kTrackColor, {{0, {0x00FF8000u}}, {30, {0x80000080u}}});
  // alpha 0->128: 64; red 255->0: 255-127.5 -> 255 + trunc(-127.5) = 128; green 128->0: 64;
  // blue 0->128: 64
  EXPECT_EQ(Interp(down, 0.5f), 0x40804040u);
}

TEST(Keyframes, MismatchedOrUnknownKindsWriteNothing) {
  // A vector track on an int parameter, or an unknown track kind (7), leaves the slot holding the
  // marker.
  const KParamDesc vecOnInt = Track(kParamInt, kTrackVector, {{0, {1, 2, 3}}});
  EXPECT_EQ(Interp(vecOnInt, 0), 0xDEADBEEFu);
  const KParamDesc unknown = Track(kParamInt, 7, {{0, {1}}});
  EXPECT_EQ(Interp(unknown, 0), 0xDEADBEEFu);
}

TEST(Keyframes, ZeroFrameRateHoldsPreviousKey) {
  const KParamDesc d = Track(kParamInt, kTrackInt, {{0, {10}}, {30, {20}}});
  uint32_t slot = 0;
  // With a frame rate of 0 the track holds the earlier key's value (10) instead of interpolating.
  InterpolateTrack(d, 0.5f, 0.0f, &slot);
  EXPECT_EQ(slot, 10u);
}

}  // namespace
}  // namespace drux
