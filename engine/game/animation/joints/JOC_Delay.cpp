/*
 * Makes a bone trail behind its animated position by mixing in the position it had after the
 * previous Apply, optionally holding the offset inside a box. Two things persist between calls:
 * that last bone position, and a short history of the object's positions from which its movement
 * is judged. Faster movement shifts the lag from its rest value toward its moving value, and the
 * controller's weight scales the result.
 */
#include "engine/game/animation/joints/detail/JOC_Delay.h"

#include "engine/foundation/math/MATH.h"

namespace {

constexpr float dly_kStill = 0.000000001f;   // squared distance under which the bone has not moved

float dly_Limit(float x, float lo, float hi) {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

}  // namespace

JOC_cl_Delay::JOC_cl_Delay()
    : m_ucBone(JOC_k_NoBone),
      m_stPrevious{0.0f, 0.0f, 0.0f},
      m_stBoxMax{0.0f, 0.0f, 1.0f},
      m_stBoxMin{0.0f, 0.0f, 1.0f},
      m_ucDelayFlags(JOC_k_DelayReset),
      m_fLagMoving(0.0f),
      m_fLagRest(0.0f),
      m_fSpeedRange(0.0f),
      m_astHistory{},
      m_ucHistoryCount(0) {}

void JOC_cl_Delay::Relocate() {}

void JOC_cl_Delay::UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) {
    JOC_cl_Controller::UpdateWeight(pstManager, fDt);
    // A value of 0 with a nonzero target is a fade-in about to start, so the controller switches
    // off only when both are zero.
    if (m_stWeight.m_fValue != 0.0f || m_stWeight.m_fTarget != 0.0f) m_ucFlags |= JOC_k_CtlEnabled;
    else m_ucFlags &= static_cast<uint8_t>(~JOC_k_CtlEnabled);
}

void JOC_cl_Delay::SetWeight(float fTargetWeight, float fBlendTime) {
    JOC_cl_Controller::SetWeight(fTargetWeight, fBlendTime);
    m_ucFlags |= JOC_k_CtlEnabled;
}

void JOC_cl_Delay::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* pstWorkspace) {
    JOC_fn_vMarkBoneUsed(pstWorkspace, m_ucBone);
}

void JOC_cl_Delay::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) {
    if (!JOC_fn_bIsBone(w, m_ucBone)) return;
    JOC_fn_bUpdateBoneMatrix(w, m_ucBone);
    MATH_st_Matrix* bone = &w->m_astModel[m_ucBone];
    const MATH_st_Vector T = bone->T;
    // After a reset the bone counts as having been here already, which makes the distance below
    // zero and keeps a stale position out of the mix.
    if (m_ucDelayFlags & JOC_k_DelayReset) {
        m_ucDelayFlags &= static_cast<uint8_t>(~JOC_k_DelayReset);
        m_stPrevious = T;
    }

    const MATH_st_Vector position = w->m_pstObjectMatrix->T;
    if (m_ucHistoryCount < JOC_k_DelayHistory) {
        m_astHistory[m_ucHistoryCount++] = position;
    } else {
        for (uint32_t i = 1; i < JOC_k_DelayHistory; ++i) m_astHistory[i - 1] = m_astHistory[i];
        m_astHistory[JOC_k_DelayHistory - 1] = position;
    }

    const float weight = Weight();
    if (weight > 0.0f) {
        MATH_st_Vector next = T;
        if (MATH_fn_fSquaredDistance(&m_stPrevious, &T) > dly_kStill) {
            // A speed range of 0 (or below) has no moving lag to reach: the
            // delay is always at rest rather than dividing by zero.
            float lag = m_fLagRest;
            if (m_fSpeedRange > 0.0f) {
                // The newest entry is the current position, so the one before it sits at count -
                // 2. With a single entry, index 0 is the current position itself and the movement
                // is 0.
                const uint32_t i = m_ucHistoryCount >= 2 ? m_ucHistoryCount - 2u : 0u;
                const float dx = position.x - m_astHistory[i].x;
                const float dy = position.y - m_astHistory[i].y;
                float s = MATH_fn_fSqrt(dx * dx + dy * dy);
                if (s > m_fSpeedRange) s = m_fSpeedRange;
                // With rest lag 0.2, moving lag 0.8 and range 10, a step of 5 gives a lag of 0.5.
                // At weight 0.5, f is then 0.25 and the bone ends a quarter of the way back to its
                // previous place.
                lag = m_fLagRest + (m_fLagMoving - m_fLagRest) * s / m_fSpeedRange;
            }
            const float f = lag * weight;
            MATH_fn_vWeightedSum(&next, &T, 1.0f - f, &m_stPrevious, f);
        }
        if (m_ucDelayFlags & JOC_k_DelayBox) {
            // The offset in the bone's frame, each axis held within the box.
            MATH_st_Vector d;
            MATH_fn_vSubVectors(&d, &next, &T);
            const float c[3] = {MATH_fn_fDotProduct(&d, &bone->X), MATH_fn_fDotProduct(&d, &bone->Y),
                                MATH_fn_fDotProduct(&d, &bone->Z)};
            const float l[3] = {dly_Limit(c[0], m_stBoxMin.x, m_stBoxMax.x), dly_Limit(c[1], m_stBoxMin.y, m_stBoxMax.y),
                                dly_Limit(c[2], m_stBoxMin.z, m_stBoxMax.z)};
            // Rebuilding just when an axis was limited keeps an offset inside the box free of
            // rounding. With X limits of -2 and 2, an offset of 5 along the bone's X becomes 2.
            if (l[0] != c[0] || l[1] != c[1] || l[2] != c[2]) {
                next = {T.x + l[0] * bone->X.x + l[1] * bone->Y.x + l[2] * bone->Z.x,
                        T.y + l[0] * bone->X.y + l[1] * bone->Y.y + l[2] * bone->Z.y,
                        T.z + l[0] * bone->X.z + l[1] * bone->Y.z + l[2] * bone->Z.z};
            }
        }
        bone->T = next;
    }
    // Stored even at weight 0, so that a later fade-in starts from the current pose. Storing the
    // lagged position makes the delay carry over from frame to frame.
    m_stPrevious = bone->T;
    JOC_fn_vMarkBoneWritten(w, m_ucBone, JOC_k_WroteTranslation);
}
