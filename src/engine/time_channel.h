// time_channel - the 1025 time channels and keyframe interpolation.
//
// Operators read their local time from a channel; channels 1..1024 move toward their targets
// every frame under the scripts' control, channel 0 is never advanced and always reads 0.
// All arithmetic is single precision.
#pragma once

#include <cstdint>

#include "engine/class_table.h"

namespace drux {

struct KTimeChannel {
  float current = 0;
  float target = 0;
  float base = 0;   // current when the present run began
  float start = 0;  // player time when the present run began
  float fps = 30;
  float speed = 1;
};

inline constexpr int kTimeChannelCount = 1025;

void ResetTimeChannels();
KTimeChannel& TimeChannel(int index);  // an index outside 0..1024 reads channel 0
void AdvanceChannels(float now);       // channels 1..1024
void SetCurrent(int channel, float value, float now);
void SetTarget(int channel, float value);  // a negative target becomes 0
void SetSpeed(int channel, float value);
float ChannelTime(int index);
float ChannelFps(int index);

// Whether a track of this kind may write a parameter of this type (an integer track also drives
// hidden integers); a mismatched track is kept but writes nothing.
bool TrackFitsType(int8_t trackKind, int8_t paramType);

// Writes the track's value at local time t into the parameter's slots of `working`.
// A track kind that does not match the parameter's type writes nothing.
void InterpolateTrack(const KParamDesc& desc, float t, float fps, uint32_t* working);

}  // namespace drux
