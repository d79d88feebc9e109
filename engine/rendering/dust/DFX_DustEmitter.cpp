/*
 * Turns two time-dependent values into the single strength that a dust effect reads, and handles
 * the storage of the records involved. Each update evaluates both values at the running time,
 * mixes them with a weight drawn at the first update, and only then advances the time and tests it
 * against the end. Ramp bounds are corrected when they are used, so evaluating a value or asking
 * for its end may write to the record. A read frees the curves already held, so a record must be
 * initialised before it is read into.
 */
#include "engine/rendering/dust/DFX_DustEmitter.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/MATH.h"

namespace {

constexpr float kDfxRampMinimum = 0.1f;

void DfxInitTimedValue(DFX_st_TimedValue* value) {
    CRV_fn_vInitValue(&value->m_stCurve);
    CRV_fn_vSetKind(&value->m_stCurve, CRV_k_Constant);
    value->m_stCurve.fConstant = 10.0f;
    value->m_ulKind = DFX_k_TimedRamp;
    value->m_fRampStart = 0.0f;
    value->m_fRampEnd = 1.0f;
    value->m_fValueBefore = 0.0f;
    value->m_fValueAfter = 10.0f;
}

bool DfxIsRamp(uint32_t kind) { return kind == DFX_k_TimedRamp || kind == DFX_k_TimedRampToo; }

void DfxCorrectRamp(DFX_st_TimedValue* value) {
    // A ramp of 2.0 to 1.0 becomes 2.0 to 2.1, while one of 2.0 to 2.05 stays as it is. The
    // evaluation divides by this length, so equal bounds must not get through.
    if (value->m_fRampStart >= value->m_fRampEnd) value->m_fRampEnd = value->m_fRampStart + kDfxRampMinimum;
}

void DfxReadTimedValue(DFX_st_TimedValue* value, ByteReader& reader) {
    CRV_fn_vFree(&value->m_stCurve);
    CRV_fn_vRead(&value->m_stCurve, reader);
    // The kind is one byte in the stream. A value above 2 is kept as read and later evaluates to
    // 0.
    value->m_ulKind = reader.u8();
    value->m_fRampStart = reader.f32();
    value->m_fRampEnd = reader.f32();
    value->m_fValueBefore = reader.f32();
    value->m_fValueAfter = reader.f32();
}

}  // namespace

DFX_st_DustEmitter* DFX_fn_pstNewDustEmitter() {
    auto* emitter = static_cast<DFX_st_DustEmitter*>(MEM_fn_pvAlloc(sizeof(DFX_st_DustEmitter)));
    // Cleared before the defaults are set, so that the curve setup does not start from stray
    // bytes.
    std::memset(emitter, 0, sizeof(DFX_st_DustEmitter));
    DFX_fn_vInitDustEmitter(emitter);
    return emitter;
}

void DFX_fn_vInitDustEmitter(DFX_st_DustEmitter* emitter) {
    emitter->m_ulMode = 0;
    emitter->m_fActiveStart = 0.0f;
    emitter->m_fActiveEnd = 10.0f;
    DfxInitTimedValue(&emitter->m_stValueA);
    DfxInitTimedValue(&emitter->m_stValueB);
    emitter->m_ucLoop = 0;
    emitter->m_fTime = 0.0f;
    emitter->m_fCurrentValue = 0.0f;
    emitter->m_fBlend = -1.0f;
    emitter->m_fEffectParameter1 = 1.047f;
    emitter->m_fEffectParameter2 = 0.7523f;
    emitter->m_ulExtra = 0;
    emitter->m_pstOwnerMatrix = nullptr;
}

void DFX_fn_vFreeDustEmitter(DFX_st_DustEmitter* emitter) {
    if (!emitter) return;
    CRV_fn_vFree(&emitter->m_stValueA.m_stCurve);
    CRV_fn_vFree(&emitter->m_stValueB.m_stCurve);
    MEM_fn_vFree(emitter);
}

void DFX_fn_vCopyTimedValue(const DFX_st_TimedValue* source, DFX_st_TimedValue* destination) {
    if (source == destination) return;
    CRV_fn_vCopy(&destination->m_stCurve, &source->m_stCurve);
    destination->m_ulKind = source->m_ulKind;
    destination->m_fRampStart = source->m_fRampStart;
    destination->m_fRampEnd = source->m_fRampEnd;
    destination->m_fValueBefore = source->m_fValueBefore;
    destination->m_fValueAfter = source->m_fValueAfter;
}

// The blend is left out, so records copied from one description each draw their own weight and do
// not run in step. The curves are copied through the curve module, not byte by byte.
void DFX_fn_vCopyDustEmitter(const DFX_st_DustEmitter* source, DFX_st_DustEmitter* destination) {
    if (source == destination) return;
    destination->m_ulMode = source->m_ulMode;
    destination->m_fActiveStart = source->m_fActiveStart;
    destination->m_fActiveEnd = source->m_fActiveEnd;
    destination->m_ucLoop = source->m_ucLoop;
    DFX_fn_vCopyTimedValue(&source->m_stValueA, &destination->m_stValueA);
    DFX_fn_vCopyTimedValue(&source->m_stValueB, &destination->m_stValueB);
    destination->m_fEffectParameter1 = source->m_fEffectParameter1;
    destination->m_fEffectParameter2 = source->m_fEffectParameter2;
}

bool DFX_fn_bReadDustEmitter(DFX_st_DustEmitter* emitter, ByteReader& reader) {
    // A first byte of 3 or more carries the version (value - 2) and the mode
    // follows; below 3 it is the mode of a version-0 record.
    const uint8_t first = reader.u8();
    uint32_t version = 0;
    // A first byte of 3 means version 1 with the mode in the next byte; a first byte of 2 is mode
    // 2 of version 0.
    if (first >= 3) {
        version = first - 2u;
        emitter->m_ulMode = reader.u8();
    } else {
        emitter->m_ulMode = first;
    }
    emitter->m_fActiveStart = reader.f32();
    emitter->m_fActiveEnd = reader.f32();
    // Only a stored 1 turns looping on; another value, such as 2, reads as off.
    emitter->m_ucLoop = reader.u8() == 1 ? 1 : 0;
    DfxReadTimedValue(&emitter->m_stValueA, reader);
    DfxReadTimedValue(&emitter->m_stValueB, reader);
    emitter->m_ulExtra = version >= 1 ? reader.u32() : 0;
    // The reader is asked once, after the last field. Whatever was taken before a failure is
    // thrown away by the reset below.
    if (reader.ok()) return true;
    DBG_fn_vError("Dust emitter: stream of version %u cut short or holding a bad curve\n", version);
    // The curves must be freed before the defaults are set over them, or data read before the
    // failure would be lost.
    CRV_fn_vFree(&emitter->m_stValueA.m_stCurve);
    CRV_fn_vFree(&emitter->m_stValueB.m_stCurve);
    DFX_fn_vInitDustEmitter(emitter);
    return false;
}

void DFX_fn_vRelocateDustEmitter(DFX_st_DustEmitter* emitter) {
    CRV_fn_vRelocate(&emitter->m_stValueA.m_stCurve);
    CRV_fn_vRelocate(&emitter->m_stValueB.m_stCurve);
    // The owner's matrix moves with its object's transform block.
    MEM_fn_vRelocate(emitter->m_pstOwnerMatrix);
}

float DFX_fn_fEvaluateTimedValue(DFX_st_TimedValue* value, const DFX_st_DustEmitter* emitter) {
    const float t = emitter->m_fTime;
    if (DfxIsRamp(value->m_ulKind)) {
        DfxCorrectRamp(value);
        if (t <= value->m_fRampStart) return value->m_fValueBefore;
        if (t >= value->m_fRampEnd) return value->m_fValueAfter;
        // With a ramp from 1.0 to 3.0 s and values 0 to 10, t = 1.5 gives 0 + 10 * 0.5 / 2 = 2.5.
        return value->m_fValueBefore + (value->m_fValueAfter - value->m_fValueBefore) * (t - value->m_fRampStart) /
                                           (value->m_fRampEnd - value->m_fRampStart);
    }
    if (value->m_ulKind == DFX_k_TimedCurve) return CRV_fn_fValueAt(&value->m_stCurve, t);
    return 0.0f;
}

float DFX_fn_fTimedValueEnd(DFX_st_TimedValue* value) {
    if (DfxIsRamp(value->m_ulKind)) {
        DfxCorrectRamp(value);
        return value->m_fRampEnd;
    }
    return value->m_ulKind == DFX_k_TimedCurve ? DFX_k_NoEnd : 0.0f;
}

float DFX_fn_fDustEmitterEnd(DFX_st_DustEmitter* emitter) {
    const float a = DFX_fn_fTimedValueEnd(&emitter->m_stValueA);
    const float b = DFX_fn_fTimedValueEnd(&emitter->m_stValueB);
    // A ramp ending at 4.0 beside a curve ends the emitter at 4.0; two curves give 1e20, in
    // practice no end. A value of an unknown kind pulls the end down to 0.
    return a < b ? a : b;
}

void DFX_fn_vUpdateDustEmitter(DFX_st_DustEmitter* emitter, float frameTime) {
    if (emitter->m_fBlend < 0.0f) emitter->m_fBlend = MATH_fn_fTakeRandom();
    // Both values are taken before the time advances, so the first update of a new record shows
    // time 0. Weight 0 gives value A and weight 1 value B: 2 and 6 at weight 0.25 give 3.
    const float a = DFX_fn_fEvaluateTimedValue(&emitter->m_stValueA, emitter);
    const float b = DFX_fn_fEvaluateTimedValue(&emitter->m_stValueB, emitter);
    emitter->m_fTime += frameTime;
    emitter->m_fCurrentValue = a + (b - a) * emitter->m_fBlend;
    const float end = DFX_fn_fDustEmitterEnd(emitter);
    if (emitter->m_fTime > end) {
        // Subtracting the end keeps the overshoot: 4.1 with an end of 4.0 goes on from 0.1.
        // Without looping the time is not reset, so later updates also end in 0.
        if (emitter->m_ucLoop) emitter->m_fTime -= end;
        else emitter->m_fCurrentValue = 0.0f;
    }
}
