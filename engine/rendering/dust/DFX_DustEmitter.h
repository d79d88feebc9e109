#pragma once
// Dust emitter records: the per-object component that drives an object's dust
// effect over time. Two timed values (a ramp between two times, or a curve)
// are evaluated at the emitter's running time and blended with a random
// weight drawn once per record; the blend is the current value the dust
// effect reads.
#include <cstdint>

#include "engine/foundation/math/CRV.h"

class ByteReader;
struct MATH_st_Matrix;

enum DFX_en_TimedKind : uint32_t {
    DFX_k_TimedRamp = 0,
    DFX_k_TimedRampToo = 1,  // read and evaluated as a ramp as well
    DFX_k_TimedCurve = 2,
};

struct DFX_st_TimedValue {
    CRV_st_Value m_stCurve;   // kind 2
    uint32_t m_ulKind;        // 0 or 1: ramp; 2: curve; other: always 0
    float m_fRampStart;
    float m_fRampEnd;
    float m_fValueBefore;     // up to the ramp start
    float m_fValueAfter;      // from the ramp end on
};

struct DFX_st_DustEmitter {
    uint32_t m_ulMode;        // read by the dust effect
    float m_fActiveStart;
    float m_fActiveEnd;       // the dust task raises it to start + 0.1 whenever start >= end
    DFX_st_TimedValue m_stValueA;
    DFX_st_TimedValue m_stValueB;
    uint8_t m_ucLoop;         // 1: the running time wraps at the end time
    float m_fTime;            // running time in seconds
    float m_fCurrentValue;    // blend of the last update
    float m_fBlend;           // random weight in [0, 1]; negative: not drawn yet
    float m_fEffectParameter1;
    float m_fEffectParameter2;
    uint32_t m_ulExtra;       // from stream version 1 on
    // Written by the dust task from the owning object before each update: the
    // object's world matrix (a pointer-sized word where the stored form had 32 bits).
    MATH_st_Matrix* m_pstOwnerMatrix;
};

// A force field is this record on an object whose identity holds both 0x40
// and 0x100, read through the particle advance's names:
//   kind            m_ulMode (0 radial, 1 cone, 2 directional)
//   inner radius    m_fActiveStart (where the push starts to fall off)
//   outer radius    m_fActiveEnd (where it reaches 0; kept 0.1 above the inner)
//   strength        m_fCurrentValue (the blend of the two timed values)
//   cone cosine     m_fEffectParameter2 (kind 1: half angle around the matrix's second row)
//   matrix          m_pstOwnerMatrix (centre: its translation; axis: its second row)
using DFX_st_ForceField = DFX_st_DustEmitter;

// A time value that never ends (a curve).
constexpr float DFX_k_NoEnd = 1e20f;

DFX_st_DustEmitter* DFX_fn_pstNewDustEmitter();
// The defaults: mode 0, active 0.0 .. 10.0, both values ramps from 0.0 to
// 10.0 over 0.0 .. 1.0 with constant curves of 10.0, blend -1.0.
void DFX_fn_vInitDustEmitter(DFX_st_DustEmitter* emitter);
// Frees both curves' data and the record (null does nothing).
void DFX_fn_vFreeDustEmitter(DFX_st_DustEmitter* emitter);
// Copies the stored description: mode, active times, loop, both timed values
// and both effect parameters. The running state (time, current value, blend)
// and the extra and owner values stay the destination's.
void DFX_fn_vCopyDustEmitter(const DFX_st_DustEmitter* source, DFX_st_DustEmitter* destination);
void DFX_fn_vCopyTimedValue(const DFX_st_TimedValue* source, DFX_st_TimedValue* destination);
// Reads the stored form into a record that holds its defaults. False, with a
// message, when the data is cut short or a curve is bad: the record then
// holds its defaults again and nothing it held is leaked.
bool DFX_fn_bReadDustEmitter(DFX_st_DustEmitter* emitter, ByteReader& reader);
// Relocation step: the data of both curves and the owner's matrix follow a
// compaction.
void DFX_fn_vRelocateDustEmitter(DFX_st_DustEmitter* emitter);

// At the record's running time. A ramp whose start is not before its end is
// made to end 0.1 after its start, in the stored value too.
float DFX_fn_fEvaluateTimedValue(DFX_st_TimedValue* value, const DFX_st_DustEmitter* emitter);
// A ramp's end (after the same correction), DFX_k_NoEnd for a curve, 0 for
// another kind.
float DFX_fn_fTimedValueEnd(DFX_st_TimedValue* value);
// The smaller of the two values' ends.
float DFX_fn_fDustEmitterEnd(DFX_st_DustEmitter* emitter);
// One frame: draws the blend once, blends both values at the current time,
// advances the time, then wraps (loop) or drops to 0 past the end.
void DFX_fn_vUpdateDustEmitter(DFX_st_DustEmitter* emitter, float frameTime);
