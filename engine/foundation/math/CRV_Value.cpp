// Curve values: kinds, evaluation, the stored form, copy, release and
// relocation; and the curve record.
#include "engine/foundation/math/detail/CRV_Value.h"

#include <cmath>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"

namespace {

// Reading and relocation treat everything above this as unknown, so a kind added after the track
// has to move it.
constexpr uint32_t kLastKind = CRV_k_Track;
constexpr float kTwoPi = 6.2831855f;

// These accessors only cast; the caller must have checked ucKind, as nothing here notices a
// payload of another type.
inline CRV_st_Waveform* waveform(const CRV_st_Value* v) { return static_cast<CRV_st_Waveform*>(v->pvData); }
inline CRV_st_PointSet* pointSet(const CRV_st_Value* v) { return static_cast<CRV_st_PointSet*>(v->pvData); }
inline CRV_st_KeyCurve* keyCurve(const CRV_st_Value* v) { return static_cast<CRV_st_KeyCurve*>(v->pvData); }
inline CRV_st_Track* track(const CRV_st_Value* v) { return static_cast<CRV_st_Track*>(v->pvData); }

// No constructor runs on the memory, so each caller has to set up the fields itself.
template <class T> T* allocate() { return static_cast<T*>(MEM_fn_pvAlloc(sizeof(T))); }

// Drops the payload pointer without releasing it; an owned payload must be freed before this call.
inline void setConstant(CRV_st_Value* value, float c) {
    value->pvData = nullptr;
    value->fConstant = c;
}

}  // namespace

// For fresh memory only: an existing payload would be lost. It has to run before CRV_fn_vSetKind,
// which compares and frees the old state.
void CRV_fn_vInitValue(CRV_st_Value* value) {
    value->ucKind = CRV_k_Constant;
    value->ucOwns = 1;
    value->ucFlag = 0;
    setConstant(value, 0.0f);
}

// Gives the value an empty payload of the wanted kind. If the kind already matches, the payload
// stays with its contents, so the readers and copiers of each kind must replace old contents
// themselves.
void CRV_fn_vSetKind(CRV_st_Value* value, int32_t kind) {
    if (kind == value->ucKind) return;
    // Leaves a constant 0 behind, which is why the constant and default cases below have nothing
    // to set up.
    CRV_fn_vFree(value);
    switch (kind) {
        case CRV_k_Waveform:
            value->pvData = allocate<CRV_st_Waveform>();
            *waveform(value) = {};
            break;
        case CRV_k_PointSet:
            value->pvData = allocate<CRV_st_PointSet>();
            BAS_fn_vInitArray(&pointSet(value)->stPoints);
            break;
        case CRV_k_KeyCurve: {
            // The value is the curve's one holder: its release brings the count to 0.
            CRV_st_KeyCurve* curve = CRV_fn_pNewKeyCurve();
            curve->uwRefCount = 1;
            value->pvData = curve;
            break;
        }
        case CRV_k_Track:
            value->pvData = allocate<CRV_st_Track>();
            CRV_fn_vInitTrack(track(value));
            break;
        case CRV_k_Constant:
            break;
        default:
            // An unknown kind is stored as a constant, so ucKind does not name a payload that was
            // never allocated.
            kind = CRV_k_Constant;
            break;
    }
    value->ucKind = static_cast<uint8_t>(kind);
    value->ucOwns = 1;
    value->ucFlag = 0;
}

// Releases the payload only if the value owns it; otherwise just the pointer is dropped. Either
// way the value ends as constant 0, so a second call finds nothing to release.
void CRV_fn_vFree(CRV_st_Value* value) {
    if (value->ucOwns == 1) {
        switch (value->ucKind) {
            case CRV_k_Waveform:
                MEM_fn_vFree(value->pvData);
                break;
            case CRV_k_PointSet:
                // Contents go before their holder, because the array's own pointer lies inside the
                // block freed next.
                BAS_fn_vFreeArray(&pointSet(value)->stPoints);
                MEM_fn_vFree(value->pvData);
                break;
            case CRV_k_KeyCurve:
                // Key curves are counted, so the value gives up its reference instead of freeing
                // the block directly.
                CRV_fn_vReleaseKeyCurve(keyCurve(value));
                break;
            case CRV_k_Track:
                CRV_fn_vFreeTrackKeys(track(value));
                MEM_fn_vFree(value->pvData);
                break;
            default:
                break;
        }
    }
    value->ucKind = CRV_k_Constant;
    setConstant(value, 0.0f);
}

// Point sets and tracks are copied into dst's own storage, so later changes to src do not show in
// dst. ucFlag is not carried over.
void CRV_fn_vCopy(CRV_st_Value* dst, const CRV_st_Value* src) {
    CRV_fn_vSetKind(dst, src->ucKind);
    switch (src->ucKind) {
        case CRV_k_Constant:
            setConstant(dst, src->fConstant);
            break;
        case CRV_k_Waveform:
            *waveform(dst) = *waveform(src);
            break;
        case CRV_k_PointSet:
            CRV_fn_vCopyPointSet(pointSet(dst), pointSet(src));
            break;
        case CRV_k_KeyCurve:
            CRV_fn_vCopyKeyCurve(keyCurve(dst), keyCurve(src));
            break;
        case CRV_k_Track:
            CRV_fn_vCopyTrack(track(dst), track(src));
            break;
        default:
            setConstant(dst, 0.0f);
            break;
    }
}

// ---- Stored form ------------------------------------------------------------------------

void CRV_fn_vReadWaveform(CRV_st_Waveform* w, ByteReader& reader) {
    // Five fields of four bytes. Checking them together means a truncated record leaves the
    // waveform as it was.
    if (!reader.has(20)) {
        DBG_fn_vError("Curve value: waveform truncated (%zu of 20 bytes)\n", reader.remaining());
        reader.fail();
        return;
    }
    // The shape is stored unchecked; evaluation treats an unknown one as a flat line at the
    // offset.
    w->ulShape = reader.u32();
    w->fPhase = reader.f32();
    w->fOffset = reader.f32();
    w->fAmplitude = reader.f32();
    w->fFrequency = reader.f32();
}

void CRV_fn_vReadPointSet(CRV_st_PointSet* set, ByteReader& reader) {
    BAS_fn_vFreeArray(&set->stPoints);
    uint16_t n = reader.u16();
    // Two floats per point, so 3 points need 24 bytes. The check comes before the reservation, and
    // a count of 0 passes and leaves an empty set.
    if (!reader.ok() || !reader.has(static_cast<size_t>(n) * 8)) {
        DBG_fn_vError("Curve value: point set of %u points truncated (%zu bytes left)\n", n, reader.remaining());
        reader.fail();
        return;
    }
    if (n > 0) CRV_fn_vReserveArray8(set, n);
    for (uint32_t i = 0; i < n; ++i) {
        float x = reader.f32();
        float y = reader.f32();
        CRV_fn_vPushPoint(set, x, y);
    }
}

// Reads a kind word and then that kind's payload into an initialised value. Failure shows in the
// reader, not in a return value, and leaves the value as constant 0.
void CRV_fn_vRead(CRV_st_Value* value, ByteReader& reader) {
    uint32_t kind = reader.u32();
    if (!reader.ok()) {
        DBG_fn_vError("Curve value: record truncated before its kind\n");
        CRV_fn_vFree(value);
        return;
    }
    // Must come before CRV_fn_vSetKind, which would quietly turn an unknown kind into a constant
    // and let the payload be read as a float.
    if (kind > kLastKind) {
        DBG_fn_vError("Curve value: unknown kind %u\n", kind);
        CRV_fn_vFree(value);
        reader.fail();
        return;
    }
    CRV_fn_vSetKind(value, static_cast<int32_t>(kind));
    switch (value->ucKind) {
        case CRV_k_Constant: {
            float c = reader.f32();
            if (!reader.ok()) DBG_fn_vError("Curve value: constant truncated\n");
            setConstant(value, c);
            break;
        }
        case CRV_k_Waveform:
            CRV_fn_vReadWaveform(waveform(value), reader);
            break;
        case CRV_k_PointSet:
            CRV_fn_vReadPointSet(pointSet(value), reader);
            break;
        case CRV_k_KeyCurve:
            CRV_fn_vReadKeyCurve(keyCurve(value), reader);
            break;
        case CRV_k_Track:
            CRV_fn_vReadTrack(track(value), reader);
            break;
        default:
            break;
    }
    // One place cleans up after every payload reader, so a half-filled payload does not survive a
    // failed read.
    if (!reader.ok()) CRV_fn_vFree(value);
}

// ---- Evaluation ----------------------------------------------------------------------------

float CRV_fn_fEvaluate(const CRV_st_Value* value, float t) {
    switch (value->ucKind) {
        case CRV_k_Waveform: return CRV_fn_fEvaluateWaveform(waveform(value), t);
        case CRV_k_PointSet: return CRV_fn_fEvaluatePointSet(pointSet(value), t);
        case CRV_k_KeyCurve: return CRV_fn_fEvaluateKeyCurve(keyCurve(value), t);
        // Evaluating a track updates its cached segment, even though the value is passed as const.
        case CRV_k_Track: return CRV_fn_fEvaluateTrack(track(value), t);
        default: return 0.0f;
    }
}

float CRV_fn_fEvaluateWaveform(const CRV_st_Waveform* w, float t) {
    float u = w->fFrequency * t + w->fPhase;
    float d = u - std::trunc(u);  // in (-1, 1), with the sign of u
    float f;
    switch (w->ulShape) {
        case CRV_k_WaveSine: f = std::sin(kTwoPi * d); break;
        // Over a cycle from 0 to 1 this climbs from -1 to 1 at the middle and falls back; d = 0.25
        // and d = 0.75 both give 0.
        case CRV_k_WaveTriangle: f = d < 0.5f ? 4.0f * d - 1.0f : 3.0f - 4.0f * d; break;
        case CRV_k_WaveSquare: f = d < 0.5f ? 1.0f : -1.0f; break;
        // For d from 0 to 1 the saws span 0 to 1, not -1 to 1 like the sine, so the amplitude is
        // their full height.
        case CRV_k_WaveSawUp: f = d; break;
        case CRV_k_WaveSawDown: f = 1.0f - d; break;
        case CRV_k_WaveSines125: {
            float e = kTwoPi * d;
            // The multipliers are whole numbers, so each factor ends its cycle where it began and
            // the product repeats without a jump.
            f = std::sin(e) * std::sin(2.0f * e) * std::sin(5.0f * e);
            break;
        }
        case CRV_k_WaveSines1210: {
            float e = kTwoPi * d;
            f = std::sin(e) * std::sin(2.0f * e) * std::sin(10.0f * e);
            break;
        }
        default: f = 0.0f; break;
    }
    return w->fOffset + w->fAmplitude * f;
}

// Linear between points and constant beyond both ends; the points are expected to ascend in X. An
// empty set gives 0.
float CRV_fn_fEvaluatePointSet(const CRV_st_PointSet* set, float x) {
    uint32_t n = set->stPoints.m_ulCount;
    if (n == 0) return 0.0f;
    const CRV_st_Point2* p = BAS_fn_pGetData(&set->stPoints);
    // Looks for the first point whose X is not below x. The negated comparison sends a NaN past
    // all points, so it yields the last value.
    uint32_t i = 0;
    while (i < n && !(x <= p[i].x)) ++i;
    if (i == n) return p[n - 1].y;
    if (i == 0) return p[0].y;
    const CRV_st_Point2& a = p[i - 1];
    const CRV_st_Point2& b = p[i];
    // The search leaves a.x < x <= b.x, so the divisor is not zero; two points at the same X act
    // as a step. Between (0, 0) and (4, 8), x = 1 gives 0 + 8 * 1 / 4 = 2.
    return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
}

// ---- Point-set arrays --------------------------------------------------------------------------

void CRV_fn_vReserveArray8(CRV_st_PointSet* set, uint32_t n) { BAS_fn_vSetCapacity(&set->stPoints, n); }

void CRV_fn_vPushPoint(CRV_st_PointSet* set, float x, float y) {
    CRV_st_Point2 p = {x, y};
    BAS_fn_ulPushValue(&set->stPoints, &p);
}

void CRV_fn_vCopyPointSet(CRV_st_PointSet* dst, const CRV_st_PointSet* src) {
    uint32_t n = src->stPoints.m_ulCount;
    CRV_fn_vReserveArray8(dst, n);
    // Setting the count and assigning by index replaces dst's earlier points, where pushing would
    // append behind them.
    BAS_fn_vSetCount(&dst->stPoints, n);
    for (uint32_t i = 0; i < n; ++i) *BAS_fn_pGetElement(&dst->stPoints, i) = *BAS_fn_pGetElement(&src->stPoints, i);
}

// ---- Relocation ------------------------------------------------------------------------------------

void CRV_fn_vRelocate(CRV_st_Value* value) {
    uint8_t kind = value->ucKind;
    // Constants have no payload pointer to relocate, and an unknown kind gives no clue what its
    // pointer leads to.
    if (kind < CRV_k_Waveform || kind > kLastKind) return;
    // The payload pointer comes first, because the inner pointers below are reached through it.
    MEM_fn_vRelocatePointer(&value->pvData);
    // A waveform has no inner pointers to follow. A pointer at or below the limit, null included,
    // must not be dereferenced.
    if (kind == CRV_k_Waveform || reinterpret_cast<uintptr_t>(value->pvData) <= MEM_k_SmallHandleLimit) return;
    switch (kind) {
        case CRV_k_PointSet: BAS_fn_vRelocateArray(&pointSet(value)->stPoints); break;
        case CRV_k_KeyCurve: CRV_fn_vRelocateKeyCurve(keyCurve(value)); break;
        case CRV_k_Track: CRV_fn_vRelocateTrackKeys(track(value)); break;
        default: break;
    }
}

// ---- The curve record ------------------------------------------------------------------------------

CRV_st_Record* CRV_fn_pNewRecord() {
    auto* record = allocate<CRV_st_Record>();
    // The record starts with no holder counted, unlike the key curve made in CRV_fn_vSetKind,
    // which starts at 1.
    record->uwRefCount = 0;
    CRV_fn_vInitValue(&record->stValue);
    return record;
}

// Returns a new record, or null with the reader failed; nothing stays allocated for a refused
// record.
CRV_st_Record* CRV_fn_pReadRecord(ByteReader& reader) {
    CRV_st_Record* record = CRV_fn_pNewRecord();
    CRV_fn_vRead(&record->stValue, reader);
    if (!reader.ok()) {
        DBG_fn_vError("Curve record refused\n");
        // CRV_fn_vRead has already emptied the value on failure, so this only resets it again
        // before the record goes.
        CRV_fn_vFree(&record->stValue);
        MEM_fn_vFree(record);
        return nullptr;
    }
    return record;
}

CRV_st_Record* CRV_fn_pRelocateRecord(CRV_st_Record* record) {
    // The contents are relocated only when MEM_fn_bBeginRelocation agrees; the record is returned
    // in both cases.
    if (MEM_fn_bBeginRelocation(record)) CRV_fn_vRelocate(&record->stValue);
    return record;
}

void CRV_fn_vRelocateRecordPointer(CRV_st_Record** field) {
    // The field is relocated before the test below, since that test and the call after it use the
    // new pointer.
    MEM_fn_vRelocate(*field);
    if (*field && MEM_fn_bShouldFollow(*field)) CRV_fn_pRelocateRecord(*field);
}
