// Key curves: stored form, tangents, arc-length parameterisation, evaluation,
// and the table of the AI's path curves.
#include "engine/foundation/math/detail/CRV_KeyCurve.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"

// Turns a row of three-float keys into a smooth curve of cubic Hermite segments and finds points
// on it by arc length. Preparation derives the tangents from the keys, then the segment lengths
// from the tangents, then the total. Evaluation turns a fraction of a segment's length into a
// position between 0 and uwSteps and computes the point there, so new keys or tangents need a new
// preparation. A segment that is not prepared yields its start key. Curves are reference counted,
// and the global table owns one reference to each curve in its slots; the functions that take a
// slot number work on that table and do nothing while it is null.
CRV_st_CurveTable* CRV_g_pstCurveTable = nullptr;

namespace {

// Chords per segment when its length is measured. This is finer than the 64 coarse chords of the
// arc search, so the stored length can slightly exceed the sum of that pass.
constexpr int kLengthChords = 128;
// The search cuts a segment into 64 coarse cells and one of those into 64 fine ones, so it
// resolves 1/4096 of the parameter range with at most 128 steps.
constexpr int kCoarseSamples = 64;
constexpr int kFineSamples = 64;
// Three 32-bit floats as readVector takes them; the size check in CRV_fn_vReadKeyCurve depends on
// the two agreeing.
constexpr size_t kStoredVectorSize = 12;

// The four inputs of one Hermite segment, borrowed from the curve. The pointers hold only until
// the curve's arrays are freed or grown.
struct Segment {
    const MATH_st_Vector* p0;
    const MATH_st_Vector* p1;
    const MATH_st_Vector* t0;
    const MATH_st_Vector* t1;

    void at(MATH_st_Vector* out, float num, float den) const { CRV_fn_vHermiteVec3(out, p0, p1, t0, t1, num, den); }
};

// Needs keys and tangents i and i + 1 to exist; nothing is checked here, so callers test the
// counts first.
inline Segment segment(const CRV_st_KeyCurve* curve, uint32_t i) {
    return {CRV_fn_pGetKey(curve, i), CRV_fn_pGetKey(curve, i + 1), CRV_fn_pGetTangent(curve, i), CRV_fn_pGetTangent(curve, i + 1)};
}

// Segment i can be evaluated: it has its two tangents and its length.
inline bool isPrepared(const CRV_st_KeyCurve* curve, uint32_t i) {
    return curve->stTangents.m_ulCount > i + 1 && curve->stLengths.m_ulCount > i;
}

inline uint32_t truncPosition(float fraction, uint16_t steps) {
    return static_cast<uint32_t>(MATH_fn_lFloatToInt(fraction * static_cast<float>(steps)));
}

// The arc parameter; *ranOut tells that neither pass found the target, in
// which case any larger fraction gives the same position.
uint32_t arcParameter(const CRV_st_KeyCurve* curve, uint32_t i, float s, bool* ranOut) {
    uint32_t n = CRV_fn_ulGetKeyCount(curve);
    // The last key starts no segment, and a curve that was not prepared has
    // nothing to measure with: position 0.
    if (i + 1 >= n || !isPrepared(curve, i)) {
        *ranOut = true;
        return 0;
    }
    *ranOut = false;
    float L = *BAS_fn_pGetElement(&curve->stLengths, i);
    // The length to cover from the start key. With a length of 8 and s = 0.25 the search looks for
    // the point 2 units along the segment.
    float target = L * s;
    const Segment seg = segment(curve, i);
    float acc = 0.0f;
    MATH_st_Vector prev = *seg.p0, point;
    int g = kCoarseSamples - 1;
    bool crossed = false;
    for (int k = 0; k < kCoarseSamples; ++k) {
        seg.at(&point, static_cast<float>(k + 1), static_cast<float>(kCoarseSamples));
        // acc is the length up to the start of cell k and w the length up to its end. acc stays
        // behind when the cell is found, because the fine pass has to resume from the start of
        // that cell.
        float w = acc + MATH_fn_fDistance(&point, &prev);
        if (w >= target) {
            // The target falls exactly on a cell boundary, so the fine pass is not needed: k = 31
            // gives 32/64, half of uwSteps.
            if (w == target) return truncPosition(static_cast<float>(k + 1) / kCoarseSamples, curve->uwSteps);
            g = k;
            crossed = true;
            break;
        }
        acc = w;
        prev = point;
    }
    constexpr float fineDen = static_cast<float>(kCoarseSamples * kFineSamples);
    // Back to the start of coarse cell g, written in fine units: g = 10 starts at 640/4096. prev
    // must be reset here, since the fine chords are measured from it.
    seg.at(&prev, static_cast<float>(kFineSamples * g), fineDen);
    int f = kFineSamples - 1;
    bool fineCrossed = false;
    for (int m = 0; m < kFineSamples; ++m) {
        seg.at(&point, static_cast<float>(kFineSamples * g + m + 1), fineDen);
        float E = acc + MATH_fn_fDistance(&point, &prev);
        if (target <= E) {
            // A target inside a fine step takes the step's lower end, and one exactly on its upper
            // end takes that end. With g = 10 and f = 20 the parameter is 660/4096, about 0.161.
            f = target == E ? m + 1 : m;
            fineCrossed = true;
            break;
        }
        acc = E;
        prev = point;
    }
    *ranOut = !crossed && !fineCrossed;
    return truncPosition(static_cast<float>(kFineSamples * g + f) / fineDen, curve->uwSteps);
}

// The point at fraction s of segment i; *sameBeyond tells that every larger
// fraction gives the same point.
void evaluateAt(const CRV_st_KeyCurve* curve, uint32_t i, MATH_st_Vector* out, float s, bool* sameBeyond) {
    uint32_t n = CRV_fn_ulGetKeyCount(curve);
    // The last key starts no segment, so asking for it gives the key itself. The index must still
    // be that of an existing key, because the key is read without a check.
    if (i + 1 >= n || !isPrepared(curve, i)) {
        *out = *CRV_fn_pGetKey(curve, i);
        *sameBeyond = true;
        return;
    }
    uint32_t e = arcParameter(curve, i, s, sameBeyond);
    // The position is a whole number of uwSteps, so evaluated points lie on a grid of that many
    // steps and close fractions can give the same point. uwSteps must not be 0, as it is the
    // divisor.
    segment(curve, i).at(out, static_cast<float>(e), static_cast<float>(curve->uwSteps));
}

// Frees the arrays alone. Keys reached through stKeyRefs belong to whoever supplied them.
void freeArrays(CRV_st_KeyCurve* curve) {
    BAS_fn_vFreeArray(&curve->stKeyRefs);
    BAS_fn_vFreeArray(&curve->stKeys);
    BAS_fn_vFreeArray(&curve->stTangents);
    BAS_fn_vFreeArray(&curve->stLengths);
}

template <class T> void copyArray(BAS_st_Array<T>* dst, const BAS_st_Array<T>* src) {
    BAS_fn_vReserveAtLeast(dst, src->m_ulCount);
    BAS_fn_vSetCount(dst, src->m_ulCount);
    // Elements are copied as raw bytes, so for key references only the pointers are duplicated and
    // both curves then share the same keys. The test keeps memcpy away from an empty array, whose
    // data pointer may be null.
    if (src->m_ulCount) std::memcpy(dst->m_pvData, src->m_pvData, src->m_ulCount * sizeof(T));
}

inline MATH_st_Vector readVector(ByteReader& reader) {
    // Separate declarations fix the reading order as x, y, z; calls placed in a function's
    // argument list would have no guaranteed order.
    float x = reader.f32(), y = reader.f32(), z = reader.f32();
    return {x, y, z};
}

}  // namespace

// ---- Life cycle and storage ------------------------------------------------------------

CRV_st_KeyCurve* CRV_fn_pNewKeyCurve() {
    auto* curve = static_cast<CRV_st_KeyCurve*>(MEM_fn_pvAlloc(sizeof(CRV_st_KeyCurve)));
    CRV_fn_vResetKeyCurve(curve);
    curve->fTotalLength = 0.0f;
    // No holder yet. CRV_fn_lAddTableCurve sets the count to 1 when the table takes the curve.
    curve->uwRefCount = 0;
    curve->ucAutoTangents = 1;
    curve->ucKeysInPlace = 0;
    curve->lTangentMode = CRV_k_TangentCentral;
    curve->fTension = curve->fContinuity = curve->fBias = 0.0f;
    return curve;
}

// Forgets the arrays without freeing them, so it suits fresh memory or a curve whose arrays have
// just been freed. The total length, reference count, flags and tangent settings are left alone.
void CRV_fn_vResetKeyCurve(CRV_st_KeyCurve* curve) {
    BAS_fn_vInitArray(&curve->stKeyRefs);
    BAS_fn_vInitArray(&curve->stKeys);
    BAS_fn_vInitArray(&curve->stTangents);
    BAS_fn_vInitArray(&curve->stLengths);
    curve->uwSteps = CRV_k_KeyCurveSteps;
}

// Replaces the curve's contents with a stored record and prepares it. The arrays are released
// before the record is checked, so a refused record leaves the curve without keys. Tension,
// continuity and bias are not part of what is read here and keep their values.
void CRV_fn_vReadKeyCurve(CRV_st_KeyCurve* curve, ByteReader& reader) {
    uint32_t n = reader.u32();
    uint8_t keysInPlace = reader.u8();
    freeArrays(curve);  // what an earlier read held is not lost
    CRV_fn_vResetKeyCurve(curve);
    uint8_t autoTangents = reader.u8();
    uint8_t mode = reader.u8();
    if (!reader.ok()) {
        DBG_fn_vError("Key curve: record truncated before its keys\n");
        return;
    }
    // A record with automatic tangents stores keys alone; otherwise all keys come first, followed
    // by as many tangents.
    size_t perKey = autoTangents ? kStoredVectorSize : 2 * kStoredVectorSize;
    // Dividing the bytes left avoids the overflow that multiplying a huge n could cause, and
    // refuses the count before any room is reserved for it. With 100 bytes left and 24 per key, 4
    // keys pass and 5 do not.
    if (n > reader.remaining() / perKey) {
        DBG_fn_vError("Key curve: %u keys do not fit in the %zu bytes left of the record\n", n, reader.remaining());
        reader.fail();
        return;
    }
    (void)keysInPlace;  // the stored form has no home for referenced keys: they are always held in place
    curve->ucKeysInPlace = 1;
    curve->ucAutoTangents = autoTangents;
    curve->lTangentMode = mode;
    BAS_fn_vSetCapacity(&curve->stKeys, n);
    for (uint32_t i = 0; i < n; ++i) {
        MATH_st_Vector key = readVector(reader);
        BAS_fn_ulPushValue(&curve->stKeys, &key);
    }
    if (!autoTangents) {
        BAS_fn_vSetCapacity(&curve->stTangents, n);
        for (uint32_t i = 0; i < n; ++i) {
            MATH_st_Vector t = readVector(reader);
            BAS_fn_ulPushValue(&curve->stTangents, &t);
        }
    }
    CRV_fn_vPrepareKeyCurve(curve);
}

// Copies the prepared tangents and lengths too, so the copy can be evaluated at once. dst must
// already be an initialised curve, since its arrays are reused and its reference count is kept.
void CRV_fn_vCopyKeyCurve(CRV_st_KeyCurve* dst, const CRV_st_KeyCurve* src) {
    copyArray(&dst->stKeyRefs, &src->stKeyRefs);
    copyArray(&dst->stKeys, &src->stKeys);
    copyArray(&dst->stTangents, &src->stTangents);
    copyArray(&dst->stLengths, &src->stLengths);
    dst->uwSteps = src->uwSteps;
    dst->fTotalLength = src->fTotalLength;
    // The reference count counts the holders of each curve: a copy keeps its own.
    dst->ucAutoTangents = src->ucAutoTangents;
    dst->ucKeysInPlace = src->ucKeysInPlace;
    dst->lTangentMode = src->lTangentMode;
    dst->fTension = src->fTension;
    dst->fContinuity = src->fContinuity;
    dst->fBias = src->fBias;
}

void CRV_fn_vReleaseKeyCurve(CRV_st_KeyCurve* curve) {
    // The count must be at least 1 on entry. It is lowered before the test, so a count of 0 would
    // wrap round and the curve would not be freed.
    if (--curve->uwRefCount != 0) return;
    freeArrays(curve);
    MEM_fn_vFree(curve);
}

// The curve pointer must already be the relocated one, because the arrays are reached through it.
// Only the key array selected by ucKeysInPlace is followed.
void CRV_fn_vRelocateKeyCurve(CRV_st_KeyCurve* curve) {
    if (curve->ucKeysInPlace) {
        BAS_fn_vRelocateArray(&curve->stKeys);
    } else if (curve->stKeyRefs.m_ulCount != 0) {
        BAS_fn_vRelocateArray(&curve->stKeyRefs);  // the block, then every key pointer
    }
    BAS_fn_vRelocateArray(&curve->stTangents);
    BAS_fn_vRelocateArray(&curve->stLengths);
}

// ---- Preparation ---------------------------------------------------------------------------

void CRV_fn_vComputeTangents(CRV_st_KeyCurve* curve) {
    // Only the value 1 asks for computed tangents; with any other value the tangents already in
    // the curve are kept.
    if (curve->ucAutoTangents != 1) return;
    BAS_fn_vFreeArray(&curve->stTangents);
    uint32_t n = CRV_fn_ulGetKeyCount(curve);
    if (n < 2) return;  // no segment to shape
    int32_t mode = curve->lTangentMode;
    // An unknown mode leaves the curve without tangents. CRV_fn_vComputeSegmentLengths then stores
    // no lengths, and evaluation falls back to the start keys.
    if (mode != CRV_k_TangentCentral && mode != CRV_k_TangentUnit && mode != CRV_k_TangentTCB) return;
    BAS_fn_vSetCapacity(&curve->stTangents, n);
    float a = 0.0f, b = 0.0f;
    if (mode == CRV_k_TangentTCB) {
        // a weights the difference to the previous key and b the one to the next. With tension,
        // continuity and bias 0 both are 0.5, the plain average; tension 1 makes both 0, so inner
        // tangents vanish.
        a = 0.5f * (1.0f - curve->fTension) * (1.0f + curve->fBias) * (1.0f - curve->fContinuity);
        b = 0.5f * (1.0f - curve->fTension) * (1.0f - curve->fBias) * (1.0f + curve->fContinuity);
    }
    for (uint32_t i = 0; i < n; ++i) {
        MATH_st_Vector t;
        // The end keys have one neighbour, so they use the single difference on that side in every
        // mode, without the a and b weights.
        if (i == 0) {
            MATH_fn_vSubVectors(&t, CRV_fn_pGetKey(curve, 1), CRV_fn_pGetKey(curve, 0));
        } else if (i == n - 1) {
            MATH_fn_vSubVectors(&t, CRV_fn_pGetKey(curve, n - 1), CRV_fn_pGetKey(curve, n - 2));
        } else {
            const MATH_st_Vector* prev = CRV_fn_pGetKey(curve, i - 1);
            const MATH_st_Vector* key = CRV_fn_pGetKey(curve, i);
            const MATH_st_Vector* next = CRV_fn_pGetKey(curve, i + 1);
            MATH_st_Vector in, out;
            MATH_fn_vSubVectors(&in, key, prev);
            MATH_fn_vSubVectors(&out, next, key);
            if (mode == CRV_k_TangentCentral) {
                // The whole span between the neighbours, not halved: keys at x = 0, 1, 4 give
                // tangents 1, 4, 3, where the weighted mode with all settings 0 gives 2 in the
                // middle.
                MATH_fn_vSubVectors(&t, next, prev);
            } else if (mode == CRV_k_TangentUnit) {
                MATH_fn_vNormalizeInPlace(&in);
                MATH_fn_vNormalizeInPlace(&out);
                MATH_fn_vAddVectors(&t, &in, &out);
            } else {
                MATH_fn_vWeightedSum(&t, &in, a, &out, b);
            }
        }
        // Covers the end tangents as well as the inner sums, so in this mode length carries no
        // meaning and only direction counts.
        if (mode == CRV_k_TangentUnit) MATH_fn_vNormalizeInPlace(&t);
        BAS_fn_ulPushValue(&curve->stTangents, &t);
    }
}

// Sums straight chords between evenly spaced parameters. Entry i belongs to the segment from key i
// to key i + 1, so n keys give n - 1 lengths.
void CRV_fn_vComputeSegmentLengths(CRV_st_KeyCurve* curve) {
    BAS_fn_vFreeArray(&curve->stLengths);
    uint32_t n = CRV_fn_ulGetKeyCount(curve);
    // Without a tangent per key the segments cannot be measured (nor evaluated).
    if (n < 2 || curve->stTangents.m_ulCount < n) return;
    BAS_fn_vSetCapacity(&curve->stLengths, n - 1);
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const Segment seg = segment(curve, i);
        MATH_st_Vector prev = *seg.p0, point;
        float sum = 0.0f;
        for (int j = 1; j <= kLengthChords; ++j) {
            seg.at(&point, static_cast<float>(j), static_cast<float>(kLengthChords));
            sum += MATH_fn_fDistance(&point, &prev);
            prev = point;
        }
        BAS_fn_ulPushValue(&curve->stLengths, &sum);
    }
}

void CRV_fn_vComputeTotalLength(CRV_st_KeyCurve* curve) {
    float total = 0.0f;
    for (uint32_t i = 0; i < curve->stLengths.m_ulCount; ++i) total += *BAS_fn_pGetElement(&curve->stLengths, i);
    curve->fTotalLength = total;
}

// The order matters: lengths are measured along the tangents, and the total is summed from the
// lengths.
void CRV_fn_vPrepareKeyCurve(CRV_st_KeyCurve* curve) {
    CRV_fn_vComputeTangents(curve);
    CRV_fn_vComputeSegmentLengths(curve);
    CRV_fn_vComputeTotalLength(curve);
}

// ---- Evaluation --------------------------------------------------------------------------------

void CRV_fn_vHermiteVec3(MATH_st_Vector* out, const MATH_st_Vector* p0, const MATH_st_Vector* p1, const MATH_st_Vector* t0,
                         const MATH_st_Vector* t1, float num, float den) {
    float u = num / den;
    auto comp = [u](float p0c, float p1c, float t0c, float t1c) {
        // Coefficients of a u^3 + b u^2 + t0 u + p0, evaluated by nested multiplication. At u = 0
        // the value is p0 with slope t0, at u = 1 it is p1 with slope t1. For p0 = 0, p1 = 1 and
        // zero tangents, a = -2 and b = 3, so u = 0.5 gives 0.5.
        float d = p1c - p0c;
        float a = t0c + t1c - 2.0f * d;
        float b = 3.0f * d - 2.0f * t0c - t1c;
        return ((a * u + b) * u + t0c) * u + p0c;
    };
    *out = {comp(p0->x, p1->x, t0->x, t1->x), comp(p0->y, p1->y, t0->y, t1->y), comp(p0->z, p1->z, t0->z, t1->z)};
}

uint32_t CRV_fn_ulArcParameter(const CRV_st_KeyCurve* curve, uint32_t i, float s) {
    bool ranOut;
    return arcParameter(curve, i, s, &ranOut);
}

MATH_st_Vector* CRV_fn_vEvaluateKeyCurveAt(const CRV_st_KeyCurve* curve, uint32_t i, MATH_st_Vector* out, float s) {
    bool sameBeyond;
    evaluateAt(curve, i, out, s, &sameBeyond);
    return out;
}

// Looks up y for a given x by testing points along the curve, not by solving for x. The fractions
// 0, 0.5 and 1 stand for a segment's start, the middle of its length and its end.
float CRV_fn_fEvaluateKeyCurve(const CRV_st_KeyCurve* curve, float x) {
    // The positions j x 0.5 for j = 0 .. 32767 of every segment are tried in
    // order. Fractions above 1 overshoot the segment's length, so once one of
    // them runs out of both search passes every larger one lands on the same
    // point: that point is tested once and the rest of the segment skipped.
    constexpr uint32_t kPositions = 32768;
    uint32_t n = CRV_fn_ulGetKeyCount(curve);
    if (n < 2) return 0.0f;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        for (uint32_t j = 0; j < kPositions; ++j) {
            MATH_st_Vector P;
            bool sameBeyond;
            evaluateAt(curve, i, &P, static_cast<float>(j) * 0.5f, &sameBeyond);
            // The first point within 0.1 of x wins and its y is returned as it is, without
            // interpolation. Where the curve passes the same x twice, the earlier segment decides.
            if (std::fabs(x - P.x) <= 0.1f) return P.y;
            if (sameBeyond) break;
        }
    }
    // No point was near enough. The result is the same as for a curve point whose y is 0.
    return 0.0f;
}

// ---- Editing -------------------------------------------------------------------------------------

void CRV_fn_vTranslateKeyCurve(const MATH_st_Vector* v, CRV_st_KeyCurve* curve) {
    MATH_st_Vector* keys = BAS_fn_pGetData(&curve->stKeys);
    for (uint32_t i = 0; i < curve->stKeys.m_ulCount; ++i) MATH_fn_vAddVector(&keys[i], v);
}

// ---- The curve table ------------------------------------------------------------------------------

CRV_st_CurveTable* CRV_fn_pNewCurveTable() {
    auto* table = static_cast<CRV_st_CurveTable*>(MEM_fn_pvAlloc(sizeof(CRV_st_CurveTable)));
    table->uwCount = 0;
    for (auto& slot : table->apstSlots) slot = nullptr;
    return table;
}

void CRV_fn_vReleaseCurveTable(CRV_st_CurveTable* table) {
    // Stops once uwCount reaches 0, so the count must match the occupied slots or later curves
    // would keep their reference. The emptied table can be filled again.
    for (uint32_t i = 0; i < CRV_k_CurveTableSlots && table->uwCount > 0; ++i) {
        if (!table->apstSlots[i]) continue;
        CRV_fn_vReleaseKeyCurve(table->apstSlots[i]);
        table->apstSlots[i] = nullptr;
        --table->uwCount;
    }
}

// Does not touch CRV_g_pstCurveTable. A caller that frees the global table must also clear that
// pointer, since the slot functions test it only for null.
void CRV_fn_vFreeCurveTable(CRV_st_CurveTable* table) {
    CRV_fn_vReleaseCurveTable(table);
    MEM_fn_vFree(table);
}

void CRV_fn_vRelocateCurveTable(CRV_st_CurveTable* table) {
    if (!MEM_fn_bBeginRelocation(table)) return;
    for (CRV_st_KeyCurve*& slot : table->apstSlots) {
        if (!slot) continue;
        // The slot is updated first, because the curve's arrays are then reached through its new
        // address. Values up to the small handle limit are not followed as pointers.
        MEM_fn_vRelocate(slot);
        if (reinterpret_cast<uintptr_t>(slot) > MEM_k_SmallHandleLimit) CRV_fn_vRelocateKeyCurve(slot);
    }
}

CRV_st_KeyCurve* CRV_fn_pGetTableCurve(uint32_t slot) {
    CRV_st_CurveTable* table = CRV_g_pstCurveTable;
    return table && slot < CRV_k_CurveTableSlots ? table->apstSlots[slot] : nullptr;
}

// Hands the curve to the first empty slot and returns its number, so the numbers of released slots
// are used again. With no table or no empty slot it returns -1 and the curve stays with the
// caller, unchanged.
int32_t CRV_fn_lAddTableCurve(CRV_st_KeyCurve* curve) {
    CRV_st_CurveTable* table = CRV_g_pstCurveTable;
    if (!table) return -1;
    for (uint32_t i = 0; i < CRV_k_CurveTableSlots; ++i) {
        if (table->apstSlots[i]) continue;
        // Set, not incremented: the table becomes the single counted holder, whatever the count
        // was before.
        curve->uwRefCount = 1;
        table->apstSlots[i] = curve;
        ++table->uwCount;
        return static_cast<int32_t>(i);
    }
    return -1;
}

bool CRV_fn_bReleaseTableCurve(uint32_t slot) {
    CRV_st_KeyCurve* curve = CRV_fn_pGetTableCurve(slot);
    if (!curve) return false;
    // The slot is cleared before the release, so the table does not keep a pointer to a curve that
    // may be freed. A curve with other holders lives on outside the table.
    CRV_g_pstCurveTable->apstSlots[slot] = nullptr;
    --CRV_g_pstCurveTable->uwCount;
    CRV_fn_vReleaseKeyCurve(curve);
    return true;
}

// Replaces the keys of a curve already in the table and prepares it again. points and tangents
// must not lie in the curve's own arrays, which are freed before they are read.
void CRV_fn_vSetTableCurveKeys(uint16_t slot, const MATH_st_Vector* points, uint16_t n, const MATH_st_Vector* tangents) {
    CRV_st_CurveTable* table = CRV_g_pstCurveTable;
    if (!table || slot >= CRV_k_CurveTableSlots || !table->apstSlots[slot]) return;
    CRV_st_KeyCurve* curve = table->apstSlots[slot];
    // The previous keys are released, not just forgotten.
    BAS_fn_vFreeArray(&curve->stKeyRefs);
    BAS_fn_vFreeArray(&curve->stKeys);
    BAS_fn_vFreeArray(&curve->stLengths);
    // Given tangents replace the previous ones instead of following them.
    if (curve->ucAutoTangents == 1 || tangents) BAS_fn_vFreeArray(&curve->stTangents);
    curve->uwSteps = CRV_k_KeyCurveSteps;
    for (uint16_t i = 0; i < n; ++i) {
        if (curve->ucKeysInPlace) {
            BAS_fn_ulPushValue(&curve->stKeys, &points[i]);
        } else {
            // Only the address is stored, so the caller's points must stay in place for as long as
            // the curve refers to them.
            MATH_st_Vector* ref = const_cast<MATH_st_Vector*>(&points[i]);
            BAS_fn_ulPushValue(&curve->stKeyRefs, &ref);
        }
    }
    if (tangents)
        for (uint16_t i = 0; i < n; ++i) BAS_fn_ulPushValue(&curve->stTangents, &tangents[i]);
    // With ucAutoTangents at 1 this computes tangents afresh, replacing those just passed in;
    // given tangents take effect only when that flag is not 1.
    CRV_fn_vPrepareKeyCurve(curve);
}
