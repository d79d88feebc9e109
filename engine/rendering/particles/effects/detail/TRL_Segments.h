#pragma once
// The ribbon trails' segment pools: a power-of-two pool (at most 512) of
// 64-byte segments, each a piece of ribbon that ages from 0 to 1, moves its
// two edge points and takes its colour from a three-span colour ramp.
#include <cstdint>

struct TRL_st_Segment {
    float m_afFirst[3];           // first edge point
    float m_fAge;                 // 0 to 1
    float m_afSecond[3];          // second edge point
    uint8_t m_aucColour[4];       // from the ramp, byte 0 from its first component
    float m_afFirstVelocity[3];
    float m_fValue;               // given at creation, the trail code's
    float m_afSecondVelocity[3];
    uint8_t m_ucActive;           // 1 active, 0 free
    uint8_t m_ucCreated;          // 1 after creation
    uint8_t m_aucUnused[2];
};
static_assert(sizeof(TRL_st_Segment) == 64, "a segment is 64 bytes");

// The pool's 32-byte header; the segments follow it.
struct TRL_st_SegmentPool {
    uint16_t m_auwWords[4];       // 0 after creation; the fourth counts the live segments
    float m_fOne;                 // 1.0
    float m_fLength;              // the trail's length, kept by the trail code
    uint16_t m_uwCapacity;
    uint8_t m_aucPad[14];
    TRL_st_Segment m_astSegments[1];  // m_uwCapacity of them
};
constexpr uint32_t TRL_k_SegmentPoolHeaderBytes = 32;
constexpr uint32_t TRL_k_SegmentPoolMax = 512;

// A colour ramp: two breakpoints t0 <= t1 and the inverse lengths of the
// three spans.
struct TRL_st_ColourRamp {
    float m_fBreak0;
    float m_fBreak1;
    float m_afInverseSpan[3];
};

// The colour scale the segment update applies: (1, 1, 1, alpha scale); the
// update overwrites the alpha each time, so two updates must not overlap.
extern float TRL_g_afColourScale[4];

// The bytes of a pool of n segments.
constexpr uint32_t TRL_fn_ulSegmentPoolBytes(uint32_t ulCount) { return TRL_k_SegmentPoolHeaderBytes + 64 * ulCount; }
// A pool of the smallest power of two not below the count, at most 512 (a
// count of 0 gives 1); every segment free.
TRL_st_SegmentPool* TRL_fn_pstNewSegmentPool(uint32_t ulCount);
// The same initialisation on an existing pool of n segments.
void TRL_fn_vResetSegmentPool(TRL_st_SegmentPool* pstPool, uint32_t ulCount);
void TRL_fn_vFreeSegmentPool(TRL_st_SegmentPool* pstPool);
TRL_st_Segment* TRL_fn_pstSegmentAt(TRL_st_SegmentPool* pstPool, uint32_t ulIndex);

// A new segment between the two points, age 0, moving towards the targets
// over one second of its life.
void TRL_fn_vInitSegment(TRL_st_Segment* pstSegment, const float afFirst[3], const float afSecond[3],
                         const float afFirstTarget[3], const float afSecondTarget[3], float fValue);
// Ages the segment by dt: at age 1 it goes free and nothing else changes;
// otherwise its colour is taken from the ramp between the four keys (alpha
// times the alpha scale) and its points move by their velocities.
void TRL_fn_vUpdateSegment(TRL_st_Segment* pstSegment, float fStep, float fAlphaScale,
                           const TRL_st_ColourRamp* pstRamp, const float aafKeys[4][4]);
