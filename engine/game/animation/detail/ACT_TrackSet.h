#pragma once
// Tests on a track's channels and the pose accumulation steps of blending.
//
// The track (ACT_st_AnimTrack) is the set: its channels are the entries and
// each channel's curve is the entry's track.
#include <cstdint>

#include "engine/game/animation/detail/ACT_Animation.h"
#include "engine/foundation/math/MATH.h"

// Clears the track's id and kind and sets its channel count.
void ACT_fn_vInitTrackSet(ACT_st_AnimTrack* track, uint8_t count);
// The curve's first value is a finite number (every component of a vector or
// rotation). A curve of no known class gives false.
bool ACT_fn_bTrackValueIsFinite(const ACT_st_Curve* curve);
// True when no channel's curve moves (Hermite, linear and packed-key curves
// without keys) and every present curve's value is finite; a track without
// curves is static.
bool ACT_fn_bTrackSetIsStatic(const ACT_st_AnimTrack* track);

// A position (with a fourth word) and a rotation.
struct alignas(16) ACT_st_PoseRecord {
    MATH_st_Vector stPosition;
    float fW;
    MATH_st_Quaternion stRotation;
};
static_assert(sizeof(ACT_st_PoseRecord) == 32);

// sum position += pose position x w; the pose rotation composed into the
// sum's at weight w.
void ACT_fn_vAccumulatePose(ACT_st_PoseRecord* sum, const ACT_st_PoseRecord* pose, float w);
// length sum += |w| x the pose position's length, then as ACT_fn_vAccumulatePose.
void ACT_fn_vAccumulatePoseLength(const ACT_st_PoseRecord* pose, float w, float* lengthSum, ACT_st_PoseRecord* sum);
// Direction blending: the pose's position and the direction's are made unit
// vectors (one of length 0 stays as it is), taken as quaternions with a
// fourth component of 0 and blended at weight w without sign correction into
// the pose's position; length sum += |direction's position| x w; the
// direction's rotation is composed into the pose's at weight w.
void ACT_fn_vAccumulatePoseDirection(ACT_st_PoseRecord* pose, const ACT_st_PoseRecord* direction, float w,
                                     float* lengthSum);
// The four components times 1 / s.
void ACT_fn_vDividePose(float* vector4, float s);
// Three floats copied, the fourth word cleared.
void ACT_fn_vInitPosePosition(ACT_st_PoseRecord* record, const MATH_st_Vector* position);
