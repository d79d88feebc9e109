#pragma once
// Curve values: a parameter that is a constant or a function of a parameter
// (time, distance, an input value): a waveform, a point set, a key curve or a
// keyed track. And the curve record, a reference-counted bigfile resource
// holding one value.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/detail/CRV_KeyCurve.h"
#include "engine/foundation/math/detail/CRV_Track.h"

class ByteReader;

enum CRV_en_Kind : uint8_t {
    CRV_k_Constant = 0,
    CRV_k_Waveform = 1,
    CRV_k_PointSet = 2,
    CRV_k_KeyCurve = 3,
    CRV_k_Track = 4,
};

// Resource type id of the curve record.
constexpr uint16_t CRV_k_RecordType = 0x0EB2;

struct CRV_st_Value {
    uint8_t ucKind;
    uint8_t ucOwns;    // 1: the value allocated its data and frees it
    uint8_t ucFlag;    // cleared whenever the kind is set; belongs to the value's users
    union {
        float fConstant;   // kind 0
        void* pvData;      // other kinds
    };
};

enum CRV_en_WaveShape : uint32_t {
    CRV_k_WaveSine = 0,
    CRV_k_WaveTriangle = 1,
    CRV_k_WaveSquare = 2,
    CRV_k_WaveSawUp = 3,
    CRV_k_WaveSawDown = 4,
    CRV_k_WaveSines125 = 5,
    CRV_k_WaveSines1210 = 6,
};

struct CRV_st_Waveform {
    uint32_t ulShape;
    float fPhase;
    float fOffset;
    float fAmplitude;
    float fFrequency;
};

struct CRV_st_Point2 {
    float x, y;
};

// Sorted by x by whoever fills it.
struct CRV_st_PointSet {
    BAS_st_Array<CRV_st_Point2> stPoints;
};

struct CRV_st_Record {
    uint16_t uwRefCount;
    CRV_st_Value stValue;
};

void CRV_fn_vInitValue(CRV_st_Value* value);
inline int32_t CRV_fn_lGetKind(const CRV_st_Value* value) { return value->ucKind; }
// Releases the old data and allocates owned data of the new kind (nothing
// when the kind does not change); an unknown kind becomes 0.
void CRV_fn_vSetKind(CRV_st_Value* value, int32_t kind);
// Frees owned data; in every case the value becomes kind 0 with data 0.
void CRV_fn_vFree(CRV_st_Value* value);
void CRV_fn_vCopy(CRV_st_Value* dst, const CRV_st_Value* src);
// Reads a stored value. Bad data (a kind above 4, a truncated body, a bad
// count) leaves a kind-0 value, reports on the error channel and leaves the
// reader failed.
void CRV_fn_vRead(CRV_st_Value* value, ByteReader& reader);
void CRV_fn_vReadWaveform(CRV_st_Waveform* waveform, ByteReader& reader);
void CRV_fn_vReadPointSet(CRV_st_PointSet* set, ByteReader& reader);

// By kind; kind 0 gives 0.0 (use CRV_fn_fValueAt for the constant).
float CRV_fn_fEvaluate(const CRV_st_Value* value, float t);
// The accessor every user of a value calls.
inline float CRV_fn_fValueAt(const CRV_st_Value* value, float t) {
    return value->ucKind == CRV_k_Constant ? value->fConstant : CRV_fn_fEvaluate(value, t);
}
// A curve-valued parameter at x: its constant for kind 0, else the curve's
// value (the name by which the AI natives and the materials ask for it).
inline float CRV_fn_fEvaluateParameter(const CRV_st_Value* value, float x) { return CRV_fn_fValueAt(value, x); }
float CRV_fn_fEvaluateWaveform(const CRV_st_Waveform* waveform, float t);
float CRV_fn_fEvaluatePointSet(const CRV_st_PointSet* set, float x);
void CRV_fn_vRelocate(CRV_st_Value* value);

// Point-set arrays.
void CRV_fn_vReserveArray8(CRV_st_PointSet* set, uint32_t n);
void CRV_fn_vPushPoint(CRV_st_PointSet* set, float x, float y);
void CRV_fn_vCopyPointSet(CRV_st_PointSet* dst, const CRV_st_PointSet* src);

// ---- The curve record --------------------------------------------------------------
// Reference count 0, a constant 0.0.
CRV_st_Record* CRV_fn_pNewRecord();
// The record's payload (the loader has passed the entry's keys): a new record
// with reference count 0, or null (reported) when the payload is bad.
CRV_st_Record* CRV_fn_pReadRecord(ByteReader& reader);
// Loading and release of curve records by the bigfile loader: engine/curves.
CRV_st_Record* CRV_fn_pRelocateRecord(CRV_st_Record* record);
// Relocation step of a field that points to a curve record: the field
// follows the record when it moved, then the record's own step runs (not for
// null or small values).
void CRV_fn_vRelocateRecordPointer(CRV_st_Record** field);
