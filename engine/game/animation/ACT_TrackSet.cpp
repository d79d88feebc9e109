/*
 * Sets up animation track headers, tests whether a track's channels hold still, and blends
 * weighted poses. The blending functions work on a running record: each call folds one pose's
 * share into what earlier calls left there. Two of them also add to a caller-owned length sum,
 * which keeps the size of a movement apart from the blended position.
 */
#include "engine/game/animation/detail/ACT_TrackSet.h"

#include <cmath>

#include "engine/game/animation/detail/ACT_Curve.h"

void ACT_fn_vInitTrackSet(ACT_st_AnimTrack* track, uint8_t count) {
    track->m_ulTrackId = 0;
    track->m_ucKind = 0;
    track->m_ucChannelCount = count;
}

// Tests one value read from the curve, not every key; a class other than F, V or R counts as not
// finite.
bool ACT_fn_bTrackValueIsFinite(const ACT_st_Curve* curve) {
    switch (ACT_fn_cCurveClass(ACT_fn_uwCurveKind(curve))) {
        case 'F':
            return std::isfinite(ACT_fn_fFirstFloat(curve));
        case 'V': {
            MATH_st_Vector v{0.0f, 0.0f, 0.0f};
            ACT_fn_vVectorAtCursor(curve, &v);
            return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
        }
        case 'R': {
            MATH_st_Quaternion q{0.0f, 0.0f, 0.0f, 1.0f};
            ACT_fn_vFirstRotation(curve, &q);
            return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
        }
        default:
            return false;
    }
}

// Starts from true and lets either pass veto it, so a track without channels, or with only null
// curves, is static.
bool ACT_fn_bTrackSetIsStatic(const ACT_st_AnimTrack* track) {
    bool result = true;
    const ACT_st_AnimChannel* channels = track->Channels();
    for (uint32_t i = 0; i < track->m_ucChannelCount; ++i) {
        const ACT_st_Curve* c = channels[i].m_pstCurve;
        if (!c) continue;
        switch (ACT_fn_uwCurveKind(c)) {
            case ACT_k_CurveHermite:
            case ACT_k_CurveLinearFloat:
            case ACT_k_CurveLinearVector:
            case ACT_k_CurvePackedKeys:
                // One key is enough to count as moving; kinds not listed here are left to the
                // second pass.
                if (ACT_fn_uwKeyCount(c) != 0) result = false;
                break;
            default:
                break;
        }
    }
    for (uint32_t i = 0; i < track->m_ucChannelCount; ++i) {
        const ACT_st_Curve* c = channels[i].m_pstCurve;
        if (c && !ACT_fn_bTrackValueIsFinite(c)) result = false;
    }
    return result;
}

void ACT_fn_vAccumulatePose(ACT_st_PoseRecord* sum, const ACT_st_PoseRecord* pose, float w) {
    sum->stPosition.x += pose->stPosition.x * w;
    sum->stPosition.y += pose->stPosition.y * w;
    sum->stPosition.z += pose->stPosition.z * w;
    MATH_fn_vComposeWeightedRotationSSE(&sum->stRotation, &pose->stRotation, &w);
}

// The length uses the weight's magnitude: position (3, 0, 4) at w = -0.5 adds 2.5 to lengthSum,
// while sum's x drops by 1.5.
void ACT_fn_vAccumulatePoseLength(const ACT_st_PoseRecord* pose, float w, float* lengthSum, ACT_st_PoseRecord* sum) {
    const MATH_st_Vector& p = pose->stPosition;
    *lengthSum += std::fabs(w) * std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    ACT_fn_vAccumulatePose(sum, pose, w);
}

namespace {
// The vector as a quaternion (x, y, z, 0), of length 1 unless it has none.
MATH_st_Quaternion ts_UnitDirection(const MATH_st_Vector& v, float length) {
    // A zero vector keeps the factor 1 and stays zero, since 0 / 0 would put NaN into the blend.
    const float k = length > 0.0f ? 1.0f / length : 1.0f;
    return {v.x * k, v.y * k, v.z * k, 0.0f};
}
float ts_Length(const MATH_st_Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
}  // namespace

void ACT_fn_vAccumulatePoseDirection(ACT_st_PoseRecord* pose, const ACT_st_PoseRecord* direction, float w,
                                     float* lengthSum) {
    const float directionLength = ts_Length(direction->stPosition);
    alignas(16) const MATH_st_Quaternion from = ts_UnitDirection(pose->stPosition, ts_Length(pose->stPosition));
    alignas(16) const MATH_st_Quaternion to = ts_UnitDirection(direction->stPosition, directionLength);
    alignas(16) MATH_st_Quaternion blend;
    MATH_fn_vSlerpQuaternionNoFlipSSE(&blend, &from, &to, &w);
    // Only the blended direction is stored; the pose's former length is gone and is not added to
    // lengthSum here.
    pose->stPosition = {blend.x, blend.y, blend.z};
    pose->fW = blend.w;
    *lengthSum += directionLength * w;
    MATH_fn_vComposeWeightedRotationSSE(&pose->stRotation, &direction->stRotation, &w);
}

// Needs four floats at v and a nonzero s; s = 4 multiplies each by 0.25.
void ACT_fn_vDividePose(float* v, float s) {
    const float k = 1.0f / s;
    for (int i = 0; i < 4; ++i) v[i] *= k;
}

void ACT_fn_vInitPosePosition(ACT_st_PoseRecord* record, const MATH_st_Vector* position) {
    record->stPosition = *position;
    record->fW = 0.0f;
}
