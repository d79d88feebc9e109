#pragma once
// Force fields: a game object's dynamics slot holds either a dynamics
// object (kind byte 0) or a force component (kind byte 1) that refers to a
// shared force-field record and keeps its own elapsed time. The record says
// how the force depends on where a point lies relative to the object that
// carries the field (uniform, radial, cone or box) and how it fades over
// the field's duration, along an optional envelope curve.
//
// A record is a dynamics zone of bigfile type 0x40C5. Stored form (the
// entry's data: u32 key count n, n keys, then the body), little-endian: u8
// kind (0 uniform, 1 radial, 2 cone, 3 box), u32 word 0, u32 word 1, u16
// duration and u16 strength (IEEE halves), then by kind: radial
// inner and outer radius (2 f32); cone inner and outer radius, inner and
// outer angle in radians (4 f32); box inner and outer half extents (6 f32);
// uniform nothing. The first key of the key list names the envelope curve
// (0 or 0xFFFFFFFF: none).
#include <cstdint>

#include "engine/foundation/math/MATH.h"
#include "engine/foundation/bigfile/BIG.h"

struct CRV_st_Record;

constexpr uint16_t PHY_k_DynamicsZoneType = 0x40C5;
constexpr uint8_t PHY_k_ForceUniform = 0;
constexpr uint8_t PHY_k_ForceRadial = 1;
constexpr uint8_t PHY_k_ForceCone = 2;
constexpr uint8_t PHY_k_ForceBox = 3;
constexpr uint8_t PHY_k_ForceNoKind = 255;
constexpr uint8_t PHY_k_DynamicsForceField = 1;   // kind byte of the force component

struct PHY_st_ForceField {
    uint16_t m_uwReferenceCount;      // components holding the record
    uint8_t m_ucKind;
    uint8_t m_ucByte;                 // 0
    int32_t m_alWords[2];             // read from the record; -1 in a new record
    uint16_t m_uwDurationHalf;        // seconds, binary16
    uint16_t m_uwStrengthHalf;        // binary16
    CRV_st_Record* m_pstCurve;        // envelope; null for none (not owned)
    // Kind parameters: radial {inner, outer}; cone {inner, outer radius,
    // inner, outer angle}; box {inner x, y, z, outer x, y, z}.
    float m_afParameters[6];
};

// The force component of a dynamics slot.
struct PHY_st_ForceInstance {
    uint8_t m_ucKind;                 // 1
    float m_fElapsed;                 // seconds
    PHY_st_ForceField* m_pstField;    // one reference held
};

// ---- Records ----------------------------------------------------------------------------------------------
// Reference count 0, words -1, duration and strength 0, no curve, kind
// 255, parameters 0.
void PHY_fn_vInitForceField(PHY_st_ForceField* field);
// New records of each kind (engine heap), and their in-place forms.
PHY_st_ForceField* PHY_fn_pstNewUniformField();
PHY_st_ForceField* PHY_fn_pstNewRadialField();
PHY_st_ForceField* PHY_fn_pstNewConeField();
PHY_st_ForceField* PHY_fn_pstNewBoxField();
void PHY_fn_vInitUniformField(PHY_st_ForceField* field);
void PHY_fn_vInitRadialField(PHY_st_ForceField* field);
void PHY_fn_vInitConeField(PHY_st_ForceField* field);
void PHY_fn_vInitBoxField(PHY_st_ForceField* field);
// Count - 1; at 0 the loader forgets the record's address and it is freed.
void PHY_fn_vReleaseForceField(PHY_st_ForceField* field);

void PHY_fn_vSetForceKind(PHY_st_ForceField* field, uint8_t kind);
void PHY_fn_vSetForceStrength(PHY_st_ForceField* field, float strength);
void PHY_fn_vSetForceDuration(PHY_st_ForceField* field, float duration);
void PHY_fn_vSetForceCurve(PHY_st_ForceField* field, CRV_st_Record* curve);
void PHY_fn_vSetForceWords(PHY_st_ForceField* field, int32_t word0, int32_t word1);
float PHY_fn_fGetForceStrength(const PHY_st_ForceField* field);
float PHY_fn_fGetForceDuration(const PHY_st_ForceField* field);
CRV_st_Record* PHY_fn_pGetForceCurve(const PHY_st_ForceField* field);
void PHY_fn_vSetRadialField(PHY_st_ForceField* field, float inner, float outer);
void PHY_fn_vSetConeField(PHY_st_ForceField* field, float innerRadius, float outerRadius, float innerAngle,
                          float outerAngle);
void PHY_fn_vSetBoxFieldInner(PHY_st_ForceField* field, const MATH_st_Vector* halfExtents);
void PHY_fn_vSetBoxFieldOuter(PHY_st_ForceField* field, const MATH_st_Vector* halfExtents);
// Zeroes kind parameter i (0 to 5).
void PHY_fn_vClearForceParameter(PHY_st_ForceField* field, uint32_t index);

// ---- Components -------------------------------------------------------------------------------------------
// {1, 0, field}, one reference more on the field (none for a null field).
PHY_st_ForceInstance* PHY_fn_pstNewForceInstance(PHY_st_ForceField* field);
// Releases the field, then frees the component.
void PHY_fn_vDeleteForceInstance(PHY_st_ForceInstance* instance);
void PHY_fn_vResetForceTime(PHY_st_ForceInstance* instance);
// elapsed += frame time, then (with a field) at most the duration.
void PHY_fn_vAdvanceForceTime(PHY_st_ForceInstance* instance, float frameTime);

// ---- Evaluation -------------------------------------------------------------------------------------------
// With D the duration and e the elapsed time: no field 0; e >= D: no curve
// 0, a constant curve its constant, else the curve at 1; e < D, t = e / D:
// no curve 1 - t, a constant curve its constant, else the curve at t.
float PHY_fn_fForceEnvelope(const PHY_st_ForceInstance* instance);
// The envelope times the field's force, or zero.
void PHY_fn_vGetForceAtPoint(const PHY_st_ForceInstance* instance, const MATH_st_Vector* point,
                             const MATH_st_Matrix* carrier, MATH_st_Vector* out);
// The field's force by kind, without the envelope. The carrier's second row
// is the field's axis (not normalised for the uniform field).
void PHY_fn_vFieldForce(const PHY_st_ForceField* field, const MATH_st_Vector* point, const MATH_st_Matrix* carrier,
                        MATH_st_Vector* out);
// Weights: 1 inside the inner bound, 0 at or past the outer, linear between.
float PHY_fn_fRadialWeight(const PHY_st_ForceField* field, float distance);
float PHY_fn_fConeWeight(const PHY_st_ForceField* field, const MATH_st_Vector* direction, const MATH_st_Vector* axis);
// The point in the carrier's frame: 1 inside the inner box, 0 outside the
// outer box, and between them 1 - f, f the largest of the per-axis
// fractions (|L| - inner) / (outer - inner) clamped to 0..1.
float PHY_fn_fBoxWeight(const PHY_st_ForceField* field, const MATH_st_Vector* point, const MATH_st_Matrix* carrier);

// ---- Loading and relocation -------------------------------------------------------------------------------
// The loader of force-field records (type 0x40C5; the user value is the
// loading world): a record with reference count 0, or null with a message
// for an entry without data, a kind above 3 or a body that runs past the
// entry. The envelope curve is requested by key, the world as user value.
void* PHY_fn_pLoadDynamicsZone(int32_t entry, const LOA_st_LoadContext& roContext);
// The same loader under the name the force-field side calls it by.
void* PHY_fn_poLoadForceField(int32_t entry, const LOA_st_LoadContext& roContext);
// The record's payload after the key list; the curve key is returned, not
// requested. Null, with a message, for bad data.
PHY_st_ForceField* PHY_fn_pstReadForceField(const void* body, uint32_t size);
// A field reference that moved (values up to 8192 are keys and stay) and
// the record's curve pointer.
void PHY_fn_vRelocateForceRef(PHY_st_ForceField** field);
// A component: its field reference.
void PHY_fn_vRelocateForceInstance(PHY_st_ForceInstance* instance);
