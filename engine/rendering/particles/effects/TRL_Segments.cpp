/*
 * Holds the storage and the per-step arithmetic of trail segments. A pool is a zeroed header
 * followed by a power-of-two array of segments; a segment is filled once from two edge points and
 * their targets, then updated by fractions of its lifetime until its age reaches 1.
 */
#include "engine/rendering/particles/effects/detail/TRL_Segments.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/foundation/memory/MEM.h"

static_assert(offsetof(TRL_st_SegmentPool, m_astSegments) == TRL_k_SegmentPoolHeaderBytes,
              "the segments start 32 bytes into the pool");

float TRL_g_afColourScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};

namespace {

uint32_t SegmentPoolCapacity(uint32_t count) {
    // Callers wrap ring indices with capacity - 1, which needs a power of two; a count of 60 gives
    // 64, and 0 gives 1.
    uint32_t n = 1;
    while (n < count && n < TRL_k_SegmentPoolMax) n <<= 1;
    return n;
}

uint8_t SegmentColourByte(float value) {
    // Nearest integer, clamped; a NaN gives 0 rather than an undefined conversion.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint8_t>(std::lround(value));
}

}  // namespace

TRL_st_SegmentPool* TRL_fn_pstNewSegmentPool(uint32_t ulCount) {
    const uint32_t n = SegmentPoolCapacity(ulCount);
    auto* pool = static_cast<TRL_st_SegmentPool*>(MEM_fn_pvAlloc(TRL_fn_ulSegmentPoolBytes(n)));
    TRL_fn_vResetSegmentPool(pool, n);
    return pool;
}

void TRL_fn_vResetSegmentPool(TRL_st_SegmentPool* pstPool, uint32_t ulCount) {
    std::memset(pstPool, 0, TRL_fn_ulSegmentPoolBytes(ulCount));
    pstPool->m_fOne = 1.0f;
    pstPool->m_fLength = 0.0f;
    pstPool->m_uwCapacity = static_cast<uint16_t>(ulCount);
    // Zeroed segments are free (active 0).
}

void TRL_fn_vFreeSegmentPool(TRL_st_SegmentPool* pstPool) {
    if (pstPool) MEM_fn_vFree(pstPool);
}

TRL_st_Segment* TRL_fn_pstSegmentAt(TRL_st_SegmentPool* pstPool, uint32_t ulIndex) {
    return ulIndex < pstPool->m_uwCapacity ? &pstPool->m_astSegments[ulIndex] : nullptr;
}

void TRL_fn_vInitSegment(TRL_st_Segment* s, const float afFirst[3], const float afSecond[3],
                         const float afFirstTarget[3], const float afSecondTarget[3], float fValue) {
    for (int i = 0; i < 3; ++i) {
        s->m_afFirst[i] = afFirst[i];
        s->m_afSecond[i] = afSecond[i];
        // Velocities are per whole lifetime, not per second: an edge at 2 with target 5 gets 3 and
        // moves 0.3 in a step of 0.1.
        s->m_afFirstVelocity[i] = afFirstTarget[i] - afFirst[i];
        s->m_afSecondVelocity[i] = afSecondTarget[i] - afSecond[i];
    }
    s->m_fAge = 0.0f;
    s->m_fValue = fValue;
    s->m_ucActive = 1;
    s->m_ucCreated = 1;
}

void TRL_fn_vUpdateSegment(TRL_st_Segment* s, float fStep, float fAlphaScale, const TRL_st_ColourRamp* pstRamp,
                           const float aafKeys[4][4]) {
    s->m_fAge += fStep;
    // A dying segment returns early and keeps its last colour and position.
    if (s->m_fAge >= 1.0f) {
        s->m_ucActive = 0;
        return;
    }
    const float age = s->m_fAge;
    const float* from;
    const float* to;
    float f;
    if (age <= pstRamp->m_fBreak0) {
        f = age * pstRamp->m_afInverseSpan[0];
        from = aafKeys[0];
        to = aafKeys[1];
    } else if (age <= pstRamp->m_fBreak1) {
        // With breaks at 0.2 and 0.6, an age of 0.4 gives 0.2 * 2.5 = 0.5, halfway between keys 1
        // and 2.
        f = (age - pstRamp->m_fBreak0) * pstRamp->m_afInverseSpan[1];
        from = aafKeys[1];
        to = aafKeys[2];
    } else {
        f = (age - pstRamp->m_fBreak1) * pstRamp->m_afInverseSpan[2];
        from = aafKeys[2];
        to = aafKeys[3];
    }
    // The scale is shared by every segment, so its alpha entry must be set before the colour loop
    // reads it.
    TRL_g_afColourScale[3] = fAlphaScale;
    for (int i = 0; i < 4; ++i)
        s->m_aucColour[i] = SegmentColourByte((from[i] + (to[i] - from[i]) * f) * TRL_g_afColourScale[i]);
    for (int i = 0; i < 3; ++i) {
        s->m_afFirst[i] += s->m_afFirstVelocity[i] * fStep;
        s->m_afSecond[i] += s->m_afSecondVelocity[i] * fStep;
    }
}
