/*
 * Simulates particle emitters on the CPU: each holds a counted reference to shared parameters, its
 * own copies of the values that may be overridden, and one buffer of packed particle records.
 * Start resets an emitter from its parameters, Restart then reserves the buffer and turns emission
 * on, and each update spends elapsed time on new records, advances the live ones and queues a
 * draw. Freeing the buffer also ends emission and drops the live particles, so code that
 * reallocates has to restore the emitting bit afterwards. The camera basis, the shape random state
 * and the box rows are globals shared by all emitters, so updates depend on running one after
 * another.
 */
#include "engine/rendering/particles/effects/detail/PAR_EffectEmitter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/rendering/particles/effects/detail/PAR_EffectDraw.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectHelpers.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectParams.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectRecords.h"
#include "engine/rendering/particles/effects/detail/PAR_StreamBuffers.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "platform/kernel/kernel_api.h"

// Borrowed, not copied, so the matrix must outlive the updates that read it. While it is null,
// RefreshCameraBasis falls back to the identity axes.
const MATH_st_Matrix* PAR_g_pstEffectViewMatrix = nullptr;
// Rewritten by each visible emitter's update, possibly in that emitter's parent frame, so it
// describes only the emitter refreshed last.
float PAR_g_aafCameraBasis[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
MATH_st_Vector PAR_g_stCameraUp{0.0f, 0.0f, 1.0f};
// Four independent generator states, each a whole number from 0 to 65535 held in a float.
// PAR_fn_vResetShapeRandom must repeat these seeds for a reset to replay the same sequence.
float PAR_g_afShapeRandom[4] = {42.0f, 119.0f, 2113.0f, 65535.0f};
uint32_t PAR_g_ulBoxCounter = 0;
uint32_t PAR_g_aulBoxRows[3] = {0, 1, 2};

namespace {

using namespace par_fx;

constexpr uint32_t kReservedPoints = 11;

// One draw of the 17-bit generator as a value in [0, 1].
float Unit17() { return static_cast<float>(MATH_fn_ulNextRandom17()) / 131071.0f; }

MATH_st_Vector EmitterPosition(const PAR_st_EffectEmitter* e) { return e->m_stMatrix.T; }

// Ends emission at once. The live count alone decides which records exist, so zeroing it discards
// them without touching the buffer.
void ClearEmission(PAR_st_EffectEmitter* e) {
    e->m_uwFlags &= ~PAR_k_EmitEmitting;
    e->m_uwBudget = 0;
    e->m_uwLiveCount = 0;
    e->m_sDrawIndex = -1;
}

// Brings the per-emitter values back to those of the parameters, which discards what the setters
// stored. It leaves the overridden bit and the duration alone; Start deals with both itself.
void CopyOverridables(PAR_st_EffectEmitter* e) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    e->m_fLifetime = p->m_fLifetime;
    e->m_fSpeed = PAR_fn_fEffectSpeed(p);
    e->m_fRate = p->m_fRate;
    e->m_fPeriod = p->m_fPeriod;
    e->m_fWindowLength = p->m_fWindowLength;
    e->m_fSizeScale = 1.0f;
    e->m_fAlpha = 1.0f;
    e->m_lWantedCapacity = p->m_uwCapacity;
}

// The camera basis of this update, in the parent's frame for a local-space
// emitter that follows a whole matrix.
void RefreshCameraBasis(const PAR_st_EffectEmitter* e) {
    const MATH_st_Matrix* view = PAR_g_pstEffectViewMatrix;
    MATH_st_Vector rows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (view) rows[0] = view->X, rows[1] = view->Y, rows[2] = view->Z;
    MATH_st_Vector up{0.0f, 0.0f, 1.0f};
    // m_pstParentMatrix points to a whole matrix only while PAR_k_EmitParentMatrix is set;
    // otherwise the same pointer is read as a bare offset vector. Both bits must be tested before
    // the cast, and an offset needs no turning of the basis.
    if ((e->m_uwFlags & PAR_k_EmitLocalSpace) && (e->m_uwFlags & PAR_k_EmitParentMatrix) && e->m_pstParentMatrix) {
        MATH_st_Matrix rotation;
        MATH_fn_vGetOrthonormalRotation(&rotation, static_cast<const MATH_st_Matrix*>(e->m_pstParentMatrix));
        for (MATH_st_Vector& r : rows) {
            MATH_st_Vector turned;
            // Local-space records live in the parent's frame, so the camera axes are turned back
            // by the parent's rotation to match them. The up vector below gets the same treatment.
            MATH_fn_vInverseRotateVector(&turned, &rotation, &r);
            r = turned;
        }
        MATH_st_Vector turned;
        MATH_fn_vInverseRotateVector(&turned, &rotation, &up);
        up = turned;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        PAR_g_aafCameraBasis[i][0] = rows[i].x;
        PAR_g_aafCameraBasis[i][1] = rows[i].y;
        PAR_g_aafCameraBasis[i][2] = rows[i].z;
        PAR_g_aafCameraBasis[i][3] = 0.0f;
    }
    PAR_g_aafCameraBasis[3][0] = PAR_g_aafCameraBasis[3][1] = PAR_g_aafCameraBasis[3][2] = 0.0f;
    PAR_g_aafCameraBasis[3][3] = 1.0f;
    PAR_g_stCameraUp = up;
}

// Chooses the routine by the same record size that emission used as its stride, so the writer and
// the advancer agree on the layout.
void AdvanceRecords(PAR_st_EffectEmitter* e) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    switch (PAR_fn_ulEffectRecordBytes(e)) {
    case PAR_k_RecordBytes64: PAR_fn_vAdvancePoints64(e); break;
    case PAR_k_RecordBytes80: PAR_fn_vAdvancePoints80(e); break;
    case PAR_k_RecordBytes96:
        PAR_fn_vAdvanceQuads96(e);
        // Orientation is advanced after the quads themselves, and only for parameters that ask for
        // oriented quads and do not forbid spin. Emitters whose spin was negligible at Start take
        // the still variant.
        if ((p->m_ulFlagsB & PAR_k_FlagBOrientedQuads) && !(p->m_ulFlagsA & PAR_k_FlagANoSpin) &&
            p->m_ucOrientationKind != 3) {
            if (e->m_uwFlags & PAR_k_EmitSpin) PAR_fn_vAdvanceSpin(e);
            else PAR_fn_vAdvanceSpinStill(e);
        }
        break;
    default: break;
    }
}

}  // namespace

void PAR_fn_vSetEffectViewMatrix(const MATH_st_Matrix* pstView) { PAR_g_pstEffectViewMatrix = pstView; }

void PAR_fn_vResetShapeRandom() {
    PAR_g_afShapeRandom[0] = 42.0f;
    PAR_g_afShapeRandom[1] = 119.0f;
    PAR_g_afShapeRandom[2] = 2113.0f;
    PAR_g_afShapeRandom[3] = 65535.0f;
}

// Steps every lane as next = (241 * state + 1997) mod 65536. From the seeds, lane 0 goes from 42
// to 12119 and returns about 0.185, while lane 3 goes from 65535 to 15795932, which wraps to 1756
// and returns about 0.027. Dividing by 65535 makes both 0 and 1 reachable.
void PAR_fn_vNextShapeRandom(float* pafOut) {
    for (uint32_t i = 0; i < 4; ++i) {
        // Every intermediate stays below 2^24, so the float arithmetic is exact.
        const float x = PAR_g_afShapeRandom[i] * 241.0f + 1997.0f;
        const float next = x - std::floor(x / 65536.0f) * 65536.0f;
        PAR_g_afShapeRandom[i] = next;
        pafOut[i] = next / 65535.0f;
    }
}

// Chooses which extents the box sampler pushes towards a face, in turn. With e[0] zero the cycle
// is 1, 2, 1, so axis 1 gets two picks in three. Only the first zero extent is looked at, so a box
// flat on two axes can still select a flat one.
void PAR_fn_vBuildBoxRows(const float* e) {
    // A flat box emits on its two real extents only.
    static constexpr uint32_t kRows[4][3] = {{1, 2, 1}, {0, 2, 0}, {0, 1, 0}, {0, 1, 2}};
    const uint32_t* rows = e[0] == 0.0f ? kRows[0] : e[1] == 0.0f ? kRows[1] : e[2] == 0.0f ? kRows[2] : kRows[3];
    for (uint32_t i = 0; i < 3; ++i) PAR_g_aulBoxRows[i] = rows[i];
}

// ---- Life cycle -----------------------------------------------------------------------------

void PAR_fn_vInitEffectEmitter(PAR_st_EffectEmitter* e) {
    // Anything the emitter already owned would be forgotten rather than released, so this is for
    // raw memory only.
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    // With this bit set, a resume that comes before any suspend or start switches emission on.
    e->m_uwFlags = PAR_k_EmitKeptEmitting;
    MATH_fn_vSetIdentity(&e->m_stMatrix);
    e->m_ucRenderKind = PAR_k_RenderPoints;
    e->m_sDrawIndex = -1;
    e->m_fScale = 1.0f;
    e->m_fSizeScale = 1.0f;
    e->m_fAlpha = 1.0f;
    BAS_fn_vInitArray(&e->m_stPoints);
    BAS_fn_vSetCapacity(&e->m_stPoints, kReservedPoints);
}

PAR_st_EffectEmitter* PAR_fn_pstNewEffectEmitter() {
    auto* e = static_cast<PAR_st_EffectEmitter*>(MEM_fn_pvAlloc(sizeof(PAR_st_EffectEmitter)));
    PAR_fn_vInitEffectEmitter(e);
    return e;
}

// Accepts null. The stream batches belonging to this emitter are removed before its memory goes,
// so none is left referring to it.
void PAR_fn_vDeleteEffectEmitter(PAR_st_EffectEmitter* e) {
    if (!e) return;
    PAR_fn_vFreeEffectBuffer(e);
    GDRV_fn_vRemoveStreamBatchesOf(&PAR_g_stEffectStreams, e);
    BAS_fn_vFreeArray(&e->m_stPoints);
    PAR_fn_vReleaseEffectParticleParams(e->m_pstParams);
    MEM_fn_vFree(e);
}

// The buffer goes first, because its record size and capacity follow from the old parameters. The
// new reference is taken before the old one is released, and setting the same pointer again
// returns early and keeps the live particles. Null unbinds the emitter.
void PAR_fn_vSetEffectParams(PAR_st_EffectEmitter* e, PAR_st_EffectParticleParams* p) {
    if (e->m_pstParams == p) return;
    PAR_fn_vFreeEffectBuffer(e);
    if (p) PAR_fn_vAddEffectParamsRef(p);
    PAR_fn_vReleaseEffectParticleParams(e->m_pstParams);
    e->m_pstParams = p;
}

// Shares the parameters of t and takes over its matrix, emission credit and a few flags, but none
// of its particles. Overridable values are read from the parameters, so overrides made on t are
// not carried over.
void PAR_fn_vCopyEffectEmitter(PAR_st_EffectEmitter* e, const PAR_st_EffectEmitter* t) {
    PAR_fn_vSetEffectParams(e, t->m_pstParams);
    e->m_uwLiveCount = 0;
    if (!e->m_pstParams) return;
    e->m_uwBudget = e->m_pstParams->m_uwCapacity;
    e->m_uwCapacity = t->m_uwCapacity;
    CopyOverridables(e);
    if (!PAR_fn_bReserveVertexData(e)) return;
    e->m_fEmitCredit = t->m_fEmitCredit;
    e->m_stMatrix = t->m_stMatrix;
    // Flags are merged after the buffer is reserved, since reserving can free an old buffer and
    // that clears the emitting bit. Dropping the started bit lets a later Start run in full on the
    // copy.
    const uint16_t kept = PAR_k_EmitEmitting | PAR_k_EmitKeptEmitting | PAR_k_EmitWind;
    e->m_uwFlags = static_cast<uint16_t>((e->m_uwFlags & ~kept & ~PAR_k_EmitStarted) | (t->m_uwFlags & kept));
}

// Gives the stride of one record, which must stay the same for as long as a buffer is filled.
// Either compact flag is enough to select the small point record, and zero marks a render kind
// that has no buffer.
uint32_t PAR_fn_ulEffectRecordBytes(const PAR_st_EffectEmitter* e) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    switch (e->m_ucRenderKind) {
    case PAR_k_RenderPoints:
        return p && ((p->m_ulFlagsA & PAR_k_FlagACompactPoints) || (p->m_ulFlagsB & PAR_k_FlagBCompactPoints))
                   ? PAR_k_RecordBytes64
                   : PAR_k_RecordBytes80;
    case PAR_k_RenderMeshes:
    case PAR_k_RenderOrientedQuads: return PAR_k_RecordBytes96;
    default: return 0;
    }
}

// Returns false only when the allocation fails; no parameters, zero capacity or a kind without
// records all count as success. An existing buffer is always replaced, so every call drops the
// live particles.
bool PAR_fn_bReserveVertexData(PAR_st_EffectEmitter* e) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    if (!p) return true;
    if (e->m_pvBuffer || e->m_uwCapacity != e->m_lWantedCapacity) {
        PAR_fn_vFreeEffectBuffer(e);
        e->m_ucRenderKind = p->m_ucRenderKind;
        const int32_t wanted = e->m_lWantedCapacity;
        // The wanted capacity is a signed 32-bit value while the live count and capacity are
        // 16-bit, so -5 becomes 0 and 70000 becomes 65535.
        e->m_uwCapacity = static_cast<uint16_t>(wanted < 0 ? 0 : wanted > 0xFFFF ? 0xFFFF : wanted);
    }
    e->m_uwLiveCount = 0;
    const uint32_t bytes = PAR_fn_ulEffectRecordBytes(e);
    if (!e->m_uwCapacity || e->m_pvBuffer || !bytes) return true;
    const uint32_t size = uint32_t(e->m_uwCapacity) * bytes;
    e->m_pvBuffer = MEM_fn_pvAlloc(size);
    if (!e->m_pvBuffer) return false;
    e->m_ulBufferBytes = size;
    return true;
}

// Clears the emitting bit but not the kept one, which is what Suspend relies on. Zeroing the
// capacity makes the next reserve see a difference from any non-zero wanted capacity and set up
// kind and size afresh.
void PAR_fn_vFreeEffectBuffer(PAR_st_EffectEmitter* e) {
    if (e->m_pvBuffer) MEM_fn_vFree(e->m_pvBuffer);
    e->m_pvBuffer = nullptr;
    e->m_ulBufferBytes = 0;
    e->m_uwFlags &= ~PAR_k_EmitEmitting;
    e->m_uwCapacity = 0;
    e->m_uwLiveCount = 0;
}

void PAR_fn_vSuspendEffectEmitter(PAR_st_EffectEmitter* e) {
    // The emitting state has to be saved before the buffer is freed, because freeing clears it.
    // Resume reads the saved bit back.
    e->m_uwFlags = static_cast<uint16_t>((e->m_uwFlags & ~PAR_k_EmitKeptEmitting) |
                                         ((e->m_uwFlags & PAR_k_EmitEmitting) ? PAR_k_EmitKeptEmitting : 0));
    PAR_fn_vFreeEffectBuffer(e);
}

// Does nothing while a buffer exists. The particles from before the suspend are gone, and if the
// reservation fails the flags stay as they are, so the call can be repeated.
void PAR_fn_vResumeEffectEmitter(PAR_st_EffectEmitter* e) {
    if (e->m_pvBuffer) return;
    if (!PAR_fn_bReserveVertexData(e)) return;
    if (e->m_uwFlags & PAR_k_EmitKeptEmitting) e->m_uwFlags |= PAR_k_EmitEmitting;
    else e->m_uwFlags &= ~PAR_k_EmitEmitting;
}

// Runs once, until Restart or a copy clears the started bit. It leaves the emitter without a
// buffer and not emitting, so Restart has to follow before updates show anything. A Start after
// that Restart runs in full again and frees the buffer.
void PAR_fn_vStartEffectEmitter(PAR_st_EffectEmitter* e) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    if ((e->m_uwFlags & PAR_k_EmitStarted) || !p) return;
    PAR_fn_vFreeEffectBuffer(e);
    CopyOverridables(e);
    e->m_fStep = e->m_fAge = e->m_fEmitCredit = 0.0f;
    e->m_fScale = 1.0f;
    e->m_uwBudget = static_cast<uint16_t>(e->m_lWantedCapacity);
    e->m_uwLiveCount = 0;
    e->m_pstParentMatrix = nullptr;
    e->m_ucRenderKind = p->m_ucRenderKind;
    e->m_fDuration = PAR_fn_fEffectDuration(p);
    uint16_t f = e->m_uwFlags;
    f &= ~(PAR_k_EmitEmitting | PAR_k_EmitKeptEmitting | PAR_k_EmitWind | PAR_k_EmitDurationElapsed |
           PAR_k_EmitOverridden | PAR_k_EmitDrag | PAR_k_EmitSpin | PAR_k_EmitLocalSpace | PAR_k_EmitRandomAccel |
           PAR_k_EmitHasDuration);
    // Magnitudes up to 0.001 count as no drag or no spin. These two bits are decided here and are
    // not refreshed by the update, unlike the local-space and random-acceleration bits.
    if (std::fabs(p->m_fDrag) > 0.001f) f |= PAR_k_EmitDrag;
    if (std::fabs(PAR_fn_fEffectSpinSpeed(p)) > 0.001f || std::fabs(PAR_fn_fEffectSpinVariation(p)) > 0.001f)
        f |= PAR_k_EmitSpin;
    if (p->m_ulFlagsA & PAR_k_FlagALocalSpace) f |= PAR_k_EmitLocalSpace;
    if (p->m_ulFlagsA & PAR_k_FlagARandomAccel) f |= PAR_k_EmitRandomAccel;
    if (e->m_fDuration > 0.0f) f |= PAR_k_EmitHasDuration;
    e->m_uwFlags = f | PAR_k_EmitStarted;
    if (p->m_ucFixedPointCount) PAR_fn_vBuildEffectPoints(e);
}

// Reserves a new buffer before setting the emitting bit, as reserving may clear it. Overrides
// survive because the values are not copied from the parameters again. With a delay of 0.5 and a
// window length of 2, emission is open from age 0.5 to 2.5.
bool PAR_fn_bRestartEffectEmitter(PAR_st_EffectEmitter* e) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    if (!p || !PAR_fn_bReserveVertexData(e)) return false;
    e->m_fEmitCredit = 0.0f;
    e->m_fStep = 0.0f;
    e->m_uwFlags = static_cast<uint16_t>((e->m_uwFlags | PAR_k_EmitEmitting) & ~PAR_k_EmitStarted);
    e->m_fAge = 0.0f;
    e->m_uwBudget = p->m_uwCapacity;
    e->m_fWindowStart = p->m_fStartDelay;
    e->m_fWindowEnd = p->m_fStartDelay + e->m_fWindowLength;
    return true;
}

// Stops new particles and lets the live ones finish. If some are still alive the emitting bit
// stays set, and PAR_fn_vEmitEffectParticles clears it once the count reaches zero. Kill drops
// them at once instead.
void PAR_fn_vStopEffectEmitter(PAR_st_EffectEmitter* e) {
    e->m_uwBudget = 0;
    if (e->m_uwLiveCount == 0) {
        e->m_uwFlags &= ~PAR_k_EmitEmitting;
        e->m_sDrawIndex = -1;
    }
}

void PAR_fn_vKillEffectEmitter(PAR_st_EffectEmitter* e) { ClearEmission(e); }

void PAR_fn_vUpdateEffectEmitter(PAR_st_EffectEmitter* e, float fStep, bool bVisible, bool bFreeze) {
    if (bFreeze) fStep = 0.0f;
    // Reset before the early return below, so an emitter that cannot update does not keep the draw
    // index of an earlier frame.
    e->m_sDrawIndex = -1;
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    if (!p || !e->m_pvBuffer) return;
    const bool visible = bVisible && e->m_fAlpha > 0.0001f;
    e->m_bVisible = visible ? 1 : 0;
    e->m_fStep = fStep;
    // The elapsed bit makes this stop happen once. The age is the one before this step, so a
    // duration of 2 ends emission in the first update that begins at age 2 or later.
    if ((e->m_uwFlags & PAR_k_EmitHasDuration) && !(e->m_uwFlags & PAR_k_EmitDurationElapsed) &&
        e->m_fDuration <= e->m_fAge) {
        e->m_uwFlags |= PAR_k_EmitDurationElapsed;
        PAR_fn_vStopEffectEmitter(e);
    }
    e->m_stWind = (e->m_uwFlags & PAR_k_EmitWind) ? WOR_g_stWindVector : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    // These two bits are read from the shared parameters on every update, so a change there
    // reaches emitters that are already running.
    uint16_t f = e->m_uwFlags & ~(PAR_k_EmitFrameBits | PAR_k_EmitRandomAccel | PAR_k_EmitLocalSpace);
    if (p->m_ulFlagsA & PAR_k_FlagARandomAccel) f |= PAR_k_EmitRandomAccel;
    if (p->m_ulFlagsA & PAR_k_FlagALocalSpace) f |= PAR_k_EmitLocalSpace;
    e->m_uwFlags = f;
    if (visible) RefreshCameraBasis(e);
    // A hidden continuous emitter may pause emission and record motion this way, but its age still
    // advances below, because only bFreeze sets the step to zero.
    const bool frozen = bFreeze || ((p->m_ulFlagsA & PAR_k_FlagAFreezeHidden) && !visible && p->m_ucContinuous);
    if ((e->m_uwFlags & PAR_k_EmitEmitting) && !frozen) {
        e->m_fEmitCredit += fStep;
        PAR_fn_vEmitEffectParticles(e);
    }
    if (!frozen && e->m_pvBuffer) AdvanceRecords(e);
    // Mesh particles are advanced like the others but are not queued here.
    if (visible && (e->m_ucRenderKind == PAR_k_RenderPoints || e->m_ucRenderKind == PAR_k_RenderOrientedQuads))
        PAR_fn_vQueueEffectDraw(e);
    // The age moves last, so the duration test and the emission window both see the age at the
    // start of the step.
    e->m_fAge += fStep;
}

void PAR_fn_vEmitEffectParticles(PAR_st_EffectEmitter* e) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    if (!p || !e->m_pvBuffer) return;
    // An emitter with no budget left stays in the emitting state until its last particle has died,
    // and only then is it cleared.
    if (e->m_uwBudget == 0) {
        if (e->m_uwLiveCount == 0) ClearEmission(e);
        return;
    }
    if (e->m_uwLiveCount >= e->m_uwCapacity) return;
    // Time spent waiting for the window must not build up credit, or the window would open with a
    // burst.
    if (e->m_fWindowStart > e->m_fAge) {
        e->m_fEmitCredit = 0.0f;
        return;
    }
    // Moves on to the next window. With a window of 0 to 1, a period of 3 and an age of 1.1, the
    // next one is 3 to 4, so nothing is emitted yet. A period shorter than the window counts as
    // the window length, which makes the windows follow on without a gap.
    if (e->m_fWindowEnd < e->m_fAge) {
        // One window step per update, however long the frame.
        const float start = e->m_fWindowStart + std::fmax(e->m_fPeriod, e->m_fWindowLength);
        e->m_fWindowStart = start;
        e->m_fWindowEnd = start + e->m_fWindowLength;
        if (start > e->m_fAge) {
            e->m_fEmitCredit = 0.0f;
            return;
        }
    }
    // Credit is unspent time in seconds of emission. At a rate of 30 and steps of 0.02 the first
    // update gives 0.6, so no particle and the credit is kept; the second gives 1.2, so one
    // particle. The cap comes before the conversion because an oversized float would not fit the
    // integer.
    const float wanted = e->m_fRate * e->m_fEmitCredit;
    uint32_t n = wanted > 0.0f ? static_cast<uint32_t>(std::fmin(wanted, 65535.0f)) : 0;
    const uint32_t room = uint32_t(e->m_uwCapacity) - e->m_uwLiveCount;
    if (n > room) n = room;
    // Once anything is emitted the whole credit is spent, including the fraction and whatever did
    // not fit in the buffer.
    if (n > 0) e->m_fEmitCredit = 0.0f;
    // The rows are global and may still describe another emitter's box, so they are rebuilt before
    // sampling.
    PAR_fn_vBuildBoxRows(p->m_afShapeExtents);
    const uint32_t bytes = PAR_fn_ulEffectRecordBytes(e);
    bool exhausted = false;
    for (uint32_t i = 0; i < n; ++i) {
        // Continuous emitters do not use up their budget, so they run until something else sets it
        // to zero.
        if (!p->m_ucContinuous) {
            if (--e->m_uwBudget == 0) {
                exhausted = true;
                break;
            }
        }
        MATH_st_Vector local;
        if (p->m_ucFixedPointCount) {
            // The stored set is rebuilt when the parameters ask for another number of points. This
            // also keeps the modulo below from dividing by zero on an empty array.
            if (e->m_stPoints.m_ulCount != p->m_ucFixedPointCount) PAR_fn_vBuildEffectPoints(e);
            local = *BAS_fn_pGetElement(&e->m_stPoints, uint32_t(CRT_rand()) % e->m_stPoints.m_ulCount);
        } else {
            PAR_fn_vSampleEffectPosition(e, &local);
        }
        MATH_st_Vector position;
        MATH_fn_vTransformPoint(&position, &e->m_stMatrix, &local);
        MATH_st_Vector velocity;
        PAR_fn_vSampleEffectVelocity(e, &position, &velocity);
        // The new record goes directly behind the live ones, so live records must stay packed at
        // the front of the buffer.
        uint8_t* record = static_cast<uint8_t*>(e->m_pvBuffer) + size_t(e->m_uwLiveCount) * bytes;
        switch (e->m_ucRenderKind) {
        case PAR_k_RenderPoints:
            if (bytes == PAR_k_RecordBytes64) PAR_fn_vWritePointRecord64(e, &position, &velocity, record);
            else PAR_fn_vWritePointRecord80(e, &position, &velocity, record);
            break;
        case PAR_k_RenderMeshes:
        case PAR_k_RenderOrientedQuads: PAR_fn_vWriteQuadRecord96(e, &position, &velocity, record); break;
        default: continue;
        }
        ++e->m_uwLiveCount;
    }
    // With the budget spent and nothing alive there is nothing to wait for, so emission ends in
    // this update rather than the next.
    if (exhausted && e->m_uwLiveCount == 0) {
        e->m_uwFlags &= ~PAR_k_EmitEmitting;
        e->m_sDrawIndex = -1;
    }
}

// ---- Samples ---------------------------------------------------------------------------------

void PAR_fn_vSampleEffectPosition(const PAR_st_EffectEmitter* e, MATH_st_Vector* pstOut) {
    const float* ext = e->m_pstParams->m_afShapeExtents;
    float r[4];
    PAR_fn_vNextShapeRandom(r);
    switch (e->m_pstParams->m_ucShapeKind) {
    case PAR_k_ShapeBox: {
        float lane[3];
        for (uint32_t i = 0; i < 3; ++i) lane[i] = ext[i] * (1.0f - 2.0f * r[i]);
        PAR_g_ulBoxCounter = (PAR_g_ulBoxCounter + 1) % 3;
        const uint32_t marked = PAR_g_aulBoxRows[PAR_g_ulBoxCounter];
        const float w = ext[3];
        // Pushes one coordinate towards its face by the weight w: 0 leaves it uniform and 1 puts
        // it on the face. With an extent of 2, w of 0.5 and a coordinate of -0.4, the magnitude is
        // 0.4 * 0.5 + 0.5 * 2 = 1.2, and the sign is kept, giving -1.2. The output swaps the last
        // two lanes, so ext[1] runs along z and ext[2] along y.
        const float magnitude = std::fabs(lane[marked]) * (1.0f - w) + w * std::fabs(ext[marked]);
        lane[marked] = ext[marked] == 0.0f ? 0.0f : std::copysign(magnitude, lane[marked]);
        *pstOut = {lane[0], lane[2], lane[1]};
        break;
    }
    // A ring around the local y axis, rising from 0 to ext[2]. With radii 1 and 3, r[3] of 0.25
    // gives a radius of 1.5. The radius is uniform by length, so points are denser per area near
    // the inner edge.
    case PAR_k_ShapeRing: {
        const float dx = 2.0f * r[0] - 1.0f, dy = 2.0f * r[1] - 1.0f;
        const float l2 = dx * dx + dy * dy;
        const float inv = l2 > 0.0f ? 1.0f / std::sqrt(l2) : 0.0f;
        const float radius = ext[0] + r[3] * (ext[1] - ext[0]);
        *pstOut = {dx * inv * radius, r[2] * ext[2], dy * inv * radius};
        break;
    }
    default: {
        // Sphere, and the hemisphere above y = 0.
        const MATH_st_Vector d =
            NormaliseOr({2.0f * r[0] - 1.0f, 2.0f * r[1] - 1.0f, 2.0f * r[2] - 1.0f}, {0.0f, 1.0f, 0.0f});
        const float radius = ext[0] + r[3] * (ext[1] - ext[0]);
        *pstOut = Scale(d, radius);
        // Mirrors the lower half upwards in the local frame, before the emitter's matrix can tilt
        // it.
        if (e->m_pstParams->m_ucShapeKind >= PAR_k_ShapeHemisphere) pstOut->y = std::fabs(pstOut->y);
        break;
    }
    }
}

// Tilts the axis by a random angle between 0 and h radians, in a random direction around it. A
// zero h returns the axis itself and draws no random numbers. The axis should have unit length for
// the result to have it too.
void PAR_fn_vSampleCone(const MATH_st_Vector* pstAxis, float h, MATH_st_Vector* pstOut) {
    const MATH_st_Vector a = *pstAxis;
    if (h == 0.0f) {
        *pstOut = a;
        return;
    }
    const MATH_st_Vector z{0.0f, 0.0f, 1.0f};
    MATH_st_Vector across = Cross(a, z);
    // The cross product with z vanishes when the axis lies along z, so x is used as the helper
    // direction there.
    if (Dot(across, across) <= 1e-12f) across = Cross(a, MATH_st_Vector{1.0f, 0.0f, 0.0f});
    const MATH_st_Vector u = NormaliseOr(across, {1.0f, 0.0f, 0.0f});
    const MATH_st_Vector v = NormaliseOr(Cross(a, u), {0.0f, 1.0f, 0.0f});
    // The angle itself is uniform, so directions gather near the axis compared with an even spread
    // over the cone's solid angle.
    const float t = Unit17() * h;
    const float f = static_cast<float>(MATH_fn_ulNextRandom17()) * 4.7937268e-05f - kPi;
    const MATH_st_Vector side = Add(Scale(u, std::cos(f)), Scale(v, std::sin(f)));
    *pstOut = Add(Scale(a, std::cos(t)), Scale(side, std::sin(t)));
}

// Expects a position already transformed by the emitter's matrix, since axis and centre are taken
// from that matrix. A speed of 5 with a variation of 2 gives an axial speed from 3 to 7. The axis
// is used at its own length, so scale in the matrix also scales this speed.
void PAR_fn_vSampleEffectVelocity(const PAR_st_EffectEmitter* e, const MATH_st_Vector* pstPosition,
                                  MATH_st_Vector* pstOut) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    const float s = e->m_fSpeed + (2.0f * Unit17() - 1.0f) * p->m_fSpeedVariation;
    const MATH_st_Vector axis = e->m_stMatrix.Y;
    const MATH_st_Vector centre = EmitterPosition(e);
    switch (p->m_ucShapeKind) {
    case PAR_k_ShapeBox: {
        // For a box the radial speed fields act as the cone angle in radians, not as a speed.
        const float h = p->m_fRadialSpeed + (2.0f * Unit17() - 1.0f) * p->m_fRadialSpeedVariation;
        MATH_st_Vector direction;
        PAR_fn_vSampleCone(&axis, h, &direction);
        *pstOut = Scale(direction, s);
        break;
    }
    case PAR_k_ShapeRing: {
        const float q = p->m_fRadialSpeed +
                        MATH_fn_fRandomRange(-p->m_fRadialSpeedVariation, p->m_fRadialSpeedVariation);
        // The projection onto the line is only correct for a unit axis. The outward direction is
        // measured from the axis line here and from the centre for the sphere shapes; a particle
        // exactly there falls back to the axis.
        const MATH_st_Vector unitAxis = NormaliseOr(axis, {0.0f, 1.0f, 0.0f});
        MATH_st_Vector nearest;
        PAR_fn_vNearestPointOnLine(&unitAxis, &centre, &nearest, pstPosition);
        const MATH_st_Vector r = NormaliseOr(Sub(*pstPosition, nearest), axis);
        *pstOut = Add(Scale(axis, s), Scale(r, q));
        break;
    }
    default: {
        const float q = p->m_fRadialSpeed + (2.0f * Unit17() - 1.0f) * p->m_fRadialSpeedVariation;
        const MATH_st_Vector r = NormaliseOr(Sub(*pstPosition, centre), axis);
        *pstOut = Add(Scale(axis, s), Scale(r, q));
        break;
    }
    }
}

// Projects the point onto the line. For a line through the origin along y, the point (3, 4, 0)
// gives (0, 4, 0).
void PAR_fn_vNearestPointOnLine(const MATH_st_Vector* pstAxis, const MATH_st_Vector* pstOrigin, MATH_st_Vector* pstOut,
                                const MATH_st_Vector* pstPoint) {
    *pstOut = Add(*pstOrigin, Scale(*pstAxis, Dot(Sub(*pstPoint, *pstOrigin), *pstAxis)));
}

void PAR_fn_vBuildEffectPoints(PAR_st_EffectEmitter* e) {
    const uint32_t n = e->m_pstParams->m_ucFixedPointCount;
    BAS_fn_vClearArray(&e->m_stPoints);
    BAS_fn_vReserveAtLeast(&e->m_stPoints, n);
    MATH_st_Vector sample;
    // Larger sets are plain random samples; only sets of up to 10 points are spread apart.
    if (n > 10) {
        for (uint32_t i = 0; i < n; ++i) {
            PAR_fn_vSampleEffectPosition(e, &sample);
            BAS_fn_ulPushValue(&e->m_stPoints, &sample);
        }
        return;
    }
    float spacing = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        PAR_fn_vSampleEffectPosition(e, &sample);
        if (i >= 2) {
            // Spread the points: a sample too close to one already kept is
            // drawn again, a few times at most.
            for (uint32_t k = 0; k < e->m_stPoints.m_ulCount; ++k) {
                const MATH_st_Vector* kept = BAS_fn_pGetElement(&e->m_stPoints, k);
                // At most five redraws for each kept point, so the loop ends even in a tiny shape.
                // A redrawn sample is not compared again with points already passed, so the
                // spacing is a tendency and not a guarantee.
                for (uint32_t tries = 0; tries < 5; ++tries) {
                    const MATH_st_Vector d = Sub(sample, *kept);
                    if (Dot(d, d) >= spacing) break;
                    PAR_fn_vSampleEffectPosition(e, &sample);
                }
            }
        }
        BAS_fn_ulPushValue(&e->m_stPoints, &sample);
        if (i == 1) {
            const MATH_st_Vector d =
                Sub(*BAS_fn_pGetElement(&e->m_stPoints, 0), *BAS_fn_pGetElement(&e->m_stPoints, 1));
            // Both sides are squared distances, so 1/16 here means a quarter of the distance
            // between the first two points. If they are 4 apart, later points aim to stay at least
            // 1 away. If the two coincide, the spacing is zero and every sample passes.
            spacing = Dot(d, d) * 0.0625f;
        }
    }
}

// ---- Overrides ---------------------------------------------------------------------------------

namespace {
// The bit is only ever set here, so returning to the parameter's value does not clear it; Start
// does. Setters pass the value itself as the reference when no parameters are bound, which leaves
// the bit unchanged.
void Override(PAR_st_EffectEmitter* e, float* field, float value, float parameter) {
    *field = value;
    if (value != parameter) e->m_uwFlags |= PAR_k_EmitOverridden;
}
}  // namespace

void PAR_fn_vSetEffectSpeed(PAR_st_EffectEmitter* e, float f) {
    Override(e, &e->m_fSpeed, f, e->m_pstParams ? PAR_fn_fEffectSpeed(e->m_pstParams) : f);
}
void PAR_fn_vSetEffectRate(PAR_st_EffectEmitter* e, float f) {
    Override(e, &e->m_fRate, f, e->m_pstParams ? e->m_pstParams->m_fRate : f);
}
void PAR_fn_vSetEffectPeriod(PAR_st_EffectEmitter* e, float f) {
    Override(e, &e->m_fPeriod, f, e->m_pstParams ? e->m_pstParams->m_fPeriod : f);
}
void PAR_fn_vSetEffectWindowLength(PAR_st_EffectEmitter* e, float f) {
    Override(e, &e->m_fWindowLength, f, e->m_pstParams ? e->m_pstParams->m_fWindowLength : f);
}
void PAR_fn_vSetEffectAlpha(PAR_st_EffectEmitter* e, float f) {
    // The comparison uses the clamped value, so 1.5 is stored as 1 and does not count as an
    // override.
    Override(e, &e->m_fAlpha, std::fmin(1.0f, std::fmax(0.0f, f)), 1.0f);
}
void PAR_fn_vSetEffectSizeScale(PAR_st_EffectEmitter* e, float f) {
    Override(e, &e->m_fSizeScale, std::fmax(0.0f, f), 1.0f);
}
void PAR_fn_vSetEffectDuration(PAR_st_EffectEmitter* e, float f) {
    Override(e, &e->m_fDuration, f, e->m_pstParams ? PAR_fn_fEffectDuration(e->m_pstParams) : f);
    if (f > 0.0f) e->m_uwFlags |= PAR_k_EmitHasDuration;
}
void PAR_fn_vSetEffectLifetime(PAR_st_EffectEmitter* e, float f) { e->m_fLifetime = f; }

void PAR_fn_vSetEffectCapacity(PAR_st_EffectEmitter* e, int32_t lCapacity) {
    e->m_lWantedCapacity = lCapacity;
    if (e->m_pstParams && lCapacity != e->m_pstParams->m_uwCapacity) {
        e->m_uwFlags |= PAR_k_EmitOverridden;
        // Reserving frees the old buffer and clears the emitting bit, so the bit is saved first
        // and put back only if there is a new buffer. The live particles are lost.
        const uint16_t emitting = e->m_uwFlags & PAR_k_EmitEmitting;
        PAR_fn_bReserveVertexData(e);
        if (e->m_pvBuffer) e->m_uwFlags |= emitting;
    }
}

// ---- Queries ----------------------------------------------------------------------------------

void PAR_fn_vGetEffectEmitterBounds(const PAR_st_EffectEmitter* e, float* pafBox) {
    MATH_st_Matrix m = e->m_stMatrix;
    if ((e->m_uwFlags & PAR_k_EmitLocalSpace) && e->m_pstParentMatrix) {
        if (e->m_uwFlags & PAR_k_EmitParentMatrix) {
            MATH_fn_vMulMatrixAffine(&m, &e->m_stMatrix, static_cast<const MATH_st_Matrix*>(e->m_pstParentMatrix));
        } else {
            const auto* offset = static_cast<const MATH_st_Vector*>(e->m_pstParentMatrix);
            m.T = Add(m.T, *offset);
        }
    }
    const float zero[6] = {0, 0, 0, 0, 0, 0};
    const float* b = e->m_pstParams ? e->m_pstParams->m_afBounds : zero;
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t corner = 0; corner < 8; ++corner) {
        // Each bit of the corner number picks the maximum on one axis: corner 5, binary 101, takes
        // b[3], b[1] and b[5].
        const MATH_st_Vector c{b[(corner & 1) ? 3 : 0], b[(corner & 2) ? 4 : 1], b[(corner & 4) ? 5 : 2]};
        MATH_st_Vector w;
        MATH_fn_vTransformPoint(&w, &m, &c);
        const float v[3] = {w.x, w.y, w.z};
        for (uint32_t i = 0; i < 3; ++i) lo[i] = std::fmin(lo[i], v[i]), hi[i] = std::fmax(hi[i], v[i]);
    }
    for (uint32_t i = 0; i < 3; ++i) pafBox[i] = lo[i], pafBox[3 + i] = hi[i];
}

// Measures to the parent's position when there is one, ignoring the emitter's own offset from it.
// The result is squared, so compare it with squared ranges.
float PAR_fn_fEffectEmitterDistanceSq(const MATH_st_Vector* pstPoint, const PAR_st_EffectEmitter* e) {
    MATH_st_Vector position = e->m_stMatrix.T;
    if (e->m_pstParentMatrix)
        position = (e->m_uwFlags & PAR_k_EmitParentMatrix) ? static_cast<const MATH_st_Matrix*>(e->m_pstParentMatrix)->T
                                                           : *static_cast<const MATH_st_Vector*>(e->m_pstParentMatrix);
    const MATH_st_Vector d = Sub(*pstPoint, position);
    return Dot(d, d);
}

// Fills eight floats with values derived from the grid. A 4 by 2 atlas gives reciprocals 0.25 and
// 0.5, then 0.125, 8 and 7 in the last three slots. Both dimensions must be non-zero.
void PAR_fn_vMakeAtlasInfo(float* o, const PAR_st_EffectParticleParams* p) {
    const float w = p->m_fAtlasWidth, h = p->m_fAtlasHeight;
    o[0] = w;
    o[1] = h;
    o[2] = 1.0f / w;
    o[3] = 1.0f / h;
    o[4] = p->m_fAtlasRate;
    o[5] = 1.0f / (w * h);
    o[6] = w * h;
    o[7] = w * h - 1.0f;
}

// Maps -fRange to 0, zero to 127 and fRange to 254, rounding halves away from zero. With a range
// of 1, 0.5 scales to 63.5 and gives 191, and -0.5 gives 63. Zero divided by a zero range is not a
// number and yields the neutral 127.
int32_t PAR_fn_lEncodeCode(float fValue, float fRange) {
    const float scaled = fValue * 127.0f / fRange;
    if (std::isnan(scaled)) return 127;
    const float rounded = scaled < 0.0f ? std::ceil(scaled - 0.5f) : std::floor(scaled + 0.5f);
    const float code = 127.0f + rounded;
    // Values past the range saturate rather than wrap into the other end.
    return code < 0.0f ? 0 : code > 255.0f ? 255 : static_cast<int32_t>(code);
}

void PAR_fn_vRelocateEffectEmitter(PAR_st_EffectEmitter* e) {
    if (!e || !MEM_fn_bBeginRelocation(e)) return;
    // The parameter pointer goes through relocation before the last call below uses it, so that
    // order must be kept.
    MEM_fn_vRelocate(e->m_pstParams);
    MEM_fn_vRelocate(e->m_pvBuffer);
    MEM_fn_vRelocate(e->m_pstParentMatrix);
    BAS_fn_vRelocateArray(&e->m_stPoints);
    PAR_fn_vRelocateEffectParticleParams(e->m_pstParams);
}
