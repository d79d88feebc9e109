#pragma once
// The effect particle emitter: the light particle system of effect sets. Its
// particles are packed records in one flat buffer, written once at the spawn;
// afterwards only position, velocity and age change, and colour and size are
// interpolated from the stored keys when the particles are drawn.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct PAR_st_EffectParticleParams;

// Emitter flags.
constexpr uint16_t PAR_k_EmitEmitting = 1u << 0;
constexpr uint16_t PAR_k_EmitKeptEmitting = 1u << 1;
constexpr uint16_t PAR_k_EmitWind = 1u << 2;
constexpr uint16_t PAR_k_EmitStarted = 1u << 3;
constexpr uint16_t PAR_k_EmitFrameBits = (1u << 4) | (1u << 5);
constexpr uint16_t PAR_k_EmitDrag = 1u << 6;
constexpr uint16_t PAR_k_EmitParentMatrix = 1u << 7;
constexpr uint16_t PAR_k_EmitRandomAccel = 1u << 8;
constexpr uint16_t PAR_k_EmitLocalSpace = 1u << 9;
constexpr uint16_t PAR_k_EmitHasDuration = 1u << 10;
constexpr uint16_t PAR_k_EmitDurationElapsed = 1u << 11;
constexpr uint16_t PAR_k_EmitOverridden = 1u << 12;
constexpr uint16_t PAR_k_EmitSpin = 1u << 13;

// Record sizes by layout.
constexpr uint32_t PAR_k_RecordBytes64 = 64;
constexpr uint32_t PAR_k_RecordBytes80 = 80;
constexpr uint32_t PAR_k_RecordBytes96 = 96;

struct PAR_st_EffectEmitter {
    PAR_st_EffectParticleParams* m_pstParams;  // one reference
    uint32_t m_ulBufferBytes;
    uint16_t m_uwLiveCount;
    uint16_t m_uwBudget;
    uint16_t m_uwCapacity;
    uint16_t m_uwFlags;
    void* m_pvBuffer;
    float m_fStep;
    float m_fAge;
    float m_fEmitCredit;
    float m_fWindowStart;
    float m_fWindowEnd;
    int16_t m_sDrawIndex;
    uint8_t m_ucRenderKind;
    uint8_t m_bVisible;
    float m_fScale;                   // draw density in (0, 1]
    MATH_st_Matrix m_stMatrix;        // row Y the emission axis, row T the position
    MATH_st_Vector m_stWind;
    void* m_pstParentMatrix;          // matrix (flag bit 7) or position, or null
    float m_fLifetime;
    float m_fDuration;
    float m_fSpeed;
    float m_fRate;
    float m_fPeriod;
    float m_fWindowLength;
    float m_fSizeScale;
    float m_fAlpha;
    int32_t m_lWantedCapacity;
    BAS_st_Array<MATH_st_Vector> m_stPoints;
};

// ---- Shared state of the emitters ----------------------------------------------------
// The view the effect sets are drawn from, stored by "Special FX" each frame.
extern const MATH_st_Matrix* PAR_g_pstEffectViewMatrix;
void PAR_fn_vSetEffectViewMatrix(const MATH_st_Matrix* pstView);
// The camera basis of the last visible update: the view's first three rows
// (fourth component 0), a fourth row (0, 0, 0, 1), and the up axis.
extern float PAR_g_aafCameraBasis[4][4];
extern MATH_st_Vector PAR_g_stCameraUp;
// The four-lane generator of the shape samples: each lane
// x = (x * 241 + 1997) mod 65536, value x / 65535.
extern float PAR_g_afShapeRandom[4];
void PAR_fn_vResetShapeRandom();
void PAR_fn_vNextShapeRandom(float* pafOut);
// The box-emission row counter (0 after loading) and its selection rows.
extern uint32_t PAR_g_ulBoxCounter;
extern uint32_t PAR_g_aulBoxRows[3];
void PAR_fn_vBuildBoxRows(const float* pafExtents);

// ---- Life cycle ---------------------------------------------------------------------------
PAR_st_EffectEmitter* PAR_fn_pstNewEffectEmitter();
void PAR_fn_vInitEffectEmitter(PAR_st_EffectEmitter* e);
void PAR_fn_vDeleteEffectEmitter(PAR_st_EffectEmitter* e);
// Takes the parameter record (a reference of its own; the old one released).
void PAR_fn_vSetEffectParams(PAR_st_EffectEmitter* e, PAR_st_EffectParticleParams* p);
void PAR_fn_vCopyEffectEmitter(PAR_st_EffectEmitter* e, const PAR_st_EffectEmitter* t);
// The particle buffer for the wanted capacity and render kind; false only
// when the allocation fails.
bool PAR_fn_bReserveVertexData(PAR_st_EffectEmitter* e);
void PAR_fn_vFreeEffectBuffer(PAR_st_EffectEmitter* e);
void PAR_fn_vSuspendEffectEmitter(PAR_st_EffectEmitter* e);
void PAR_fn_vResumeEffectEmitter(PAR_st_EffectEmitter* e);
void PAR_fn_vStartEffectEmitter(PAR_st_EffectEmitter* e);
// Turns emission on for a new cycle: buffer reserved, budget and first
// window from the parameters. False when the buffer cannot be had.
bool PAR_fn_bRestartEffectEmitter(PAR_st_EffectEmitter* e);
void PAR_fn_vStopEffectEmitter(PAR_st_EffectEmitter* e);
void PAR_fn_vKillEffectEmitter(PAR_st_EffectEmitter* e);
inline bool PAR_fn_bEffectEmitterIdle(const PAR_st_EffectEmitter* e) {
    return e->m_uwBudget == 0 && e->m_uwLiveCount == 0;
}
void PAR_fn_vUpdateEffectEmitter(PAR_st_EffectEmitter* e, float fStep, bool bVisible, bool bFreeze);
// Spawns what the credit, window and budget allow.
void PAR_fn_vEmitEffectParticles(PAR_st_EffectEmitter* e);

// ---- Samples -----------------------------------------------------------------------------
// A start position in emitter space.
void PAR_fn_vSampleEffectPosition(const PAR_st_EffectEmitter* e, MATH_st_Vector* pstOut);
// The velocity of a particle starting at the world position.
void PAR_fn_vSampleEffectVelocity(const PAR_st_EffectEmitter* e, const MATH_st_Vector* pstPosition,
                                  MATH_st_Vector* pstOut);
void PAR_fn_vSampleCone(const MATH_st_Vector* pstAxis, float fHalfAngle, MATH_st_Vector* pstOut);
void PAR_fn_vBuildEffectPoints(PAR_st_EffectEmitter* e);
void PAR_fn_vNearestPointOnLine(const MATH_st_Vector* pstAxis, const MATH_st_Vector* pstOrigin, MATH_st_Vector* pstOut,
                                const MATH_st_Vector* pstPoint);

// ---- Overrides -------------------------------------------------------------------------
void PAR_fn_vSetEffectSpeed(PAR_st_EffectEmitter* e, float f);
void PAR_fn_vSetEffectRate(PAR_st_EffectEmitter* e, float f);
void PAR_fn_vSetEffectPeriod(PAR_st_EffectEmitter* e, float f);
void PAR_fn_vSetEffectWindowLength(PAR_st_EffectEmitter* e, float f);
void PAR_fn_vSetEffectAlpha(PAR_st_EffectEmitter* e, float f);
void PAR_fn_vSetEffectSizeScale(PAR_st_EffectEmitter* e, float f);
void PAR_fn_vSetEffectCapacity(PAR_st_EffectEmitter* e, int32_t lCapacity);
void PAR_fn_vSetEffectDuration(PAR_st_EffectEmitter* e, float f);
void PAR_fn_vSetEffectLifetime(PAR_st_EffectEmitter* e, float f);

// ---- Queries ---------------------------------------------------------------------------
// The parameters' box through the emitter matrix (and the parent for a
// local-space emitter): minimum x, y, z, maximum x, y, z.
void PAR_fn_vGetEffectEmitterBounds(const PAR_st_EffectEmitter* e, float* pafBox);
float PAR_fn_fEffectEmitterDistanceSq(const MATH_st_Vector* pstPoint, const PAR_st_EffectEmitter* e);
// w, h, 1/w, 1/h, rate, 1/(w h), w h, w h - 1.
void PAR_fn_vMakeAtlasInfo(float* pafOut, const PAR_st_EffectParticleParams* p);
// 127 + round(value * 127 / range), halves away from zero, kept in a byte.
int32_t PAR_fn_lEncodeCode(float fValue, float fRange);
// The record size of the emitter's buffer (0 for a kind without one).
uint32_t PAR_fn_ulEffectRecordBytes(const PAR_st_EffectEmitter* e);

void PAR_fn_vRelocateEffectEmitter(PAR_st_EffectEmitter* e);
