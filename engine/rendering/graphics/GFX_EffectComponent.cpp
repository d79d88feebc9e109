/*
 * Builds, copies, loads, places and runs single effect components, each a record whose kind
 * decides what its payload pointer holds: a particle emitter, a light, a motion history or a
 * ribbon trail. The request calls only set bits; GFX_fn_vUpdateEffectComponent acts on them,
 * places a running component on its bound parent and moves the payload on. Kind and payload must
 * change together, since the casts rely on the kind. The bound parent is likewise untyped, with a
 * flag telling a matrix from a position. The live payload count and the effect counters are
 * globals shared by all components.
 */
#include "engine/rendering/graphics/detail/GFX_EffectComponent.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/foundation/memory/MEM.h"

// Counts emitters, trails and motion histories. Lights are left out both when made and when freed,
// so the two sides stay in balance.
uint32_t GFX_g_ulLiveEffectPayloads = 0;
GFX_st_EffectCounters GFX_g_stEffectCounters{};

namespace {

// The rows are the x, y and z axes and the position. This is a quarter turn about x: the y axis
// points along the parent's z, the z axis along its negative y.
constexpr float kFxcDefaultOffset[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}};

// Makes an empty payload for the kind, or null for a kind without one. Only the motion history
// goes on to the plain zeroed block, which is why FxcFreePayload returns it with MEM_fn_vFree.
void* FxcNewPayload(uint32_t kind) {
    uint32_t size = 0;
    switch (kind) {
    case GFX_k_FxKindParticles: ++GFX_g_ulLiveEffectPayloads; return PAR_fn_pstNewEffectEmitter();
    case GFX_k_FxKindMotion: size = sizeof(GFX_st_MotionHistory); break;
    case GFX_k_FxKindTrail: ++GFX_g_ulLiveEffectPayloads; return TRL_fn_pstNewTrail();
    case GFX_k_FxKindLight: return LIG_fn_pstCreateLight();
    default: return nullptr;
    }
    void* p = MEM_fn_pvAlloc(size);
    std::memset(p, 0, size);
    ++GFX_g_ulLiveEffectPayloads;
    return p;
}

// The kind must be the one the payload was made with, as it picks the release call. Null is
// accepted and leaves the live count alone.
void FxcFreePayload(uint32_t kind, void* payload) {
    if (!payload) return;
    if (kind == GFX_k_FxKindLight) {
        LIG_fn_vDestroyLight(static_cast<LIG_st_Light*>(payload));
        return;
    }
    if (kind == GFX_k_FxKindParticles) PAR_fn_vDeleteEffectEmitter(static_cast<PAR_st_EffectEmitter*>(payload));
    else if (kind == GFX_k_FxKindTrail) TRL_fn_vDeleteTrail(static_cast<TRL_st_Trail*>(payload));
    else MEM_fn_vFree(payload);
    --GFX_g_ulLiveEffectPayloads;
}

// Copies the template's payload into the destination's record of the same kind.
void FxcCopyPayload(uint32_t kind, void* dest, const void* source) {
    // Either side may be missing, which copies nothing. Kinds without a case below, the motion
    // history among them, are left as they are.
    if (!dest || !source) return;
    switch (kind) {
    case GFX_k_FxKindLight:
        LIG_fn_vCopyLight(static_cast<LIG_st_Light*>(dest), static_cast<const LIG_st_Light*>(source), nullptr);
        break;
    case GFX_k_FxKindParticles:
        // The particle buffer is the copy's own; the parameters are shared.
        PAR_fn_vCopyEffectEmitter(static_cast<PAR_st_EffectEmitter*>(dest), static_cast<const PAR_st_EffectEmitter*>(source));
        break;
    case GFX_k_FxKindTrail:
        // The anchors name components of the template's set: the set copying
        // the template points them at its own.
        TRL_fn_vCopyTrail(static_cast<TRL_st_Trail*>(dest), static_cast<const TRL_st_Trail*>(source));
        break;
    default: break;
    }
}

MATH_st_Vector FxcCross(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float FxcDot(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Rotates v about the unit axis k by the angle a.
MATH_st_Vector FxcRotate(const MATH_st_Vector& v, const MATH_st_Vector& k, float a) {
    // Rodrigues' formula: v cos a + (k x v) sin a + k (k . v)(1 - cos a). For k = (0, 0, 1), v =
    // (1, 0, 0) and a quarter turn, kv is 0 and k x v is (0, 1, 0), which is the result.
    const float c = std::cos(a), s = std::sin(a), kv = FxcDot(k, v) * (1.0f - c);
    const MATH_st_Vector kxv = FxcCross(k, v);
    return {v.x * c + kxv.x * s + k.x * kv, v.y * c + kxv.y * s + k.y * kv, v.z * c + kxv.z * s + k.z * kv};
}

// The older stored form: a position and a direction that becomes the y row,
// the x and z rows turning with it.
void FxcApplyDirection(GFX_st_EffectComponent* c, const MATH_st_Vector& d) {
    // Finds the shortest turn from the present y row to d and applies it to the x and z rows, so
    // the three keep their angles to each other. From the default y row (0, 0, 1), d = (1, 0, 0)
    // gives the axis (0, 1, 0) and a quarter turn, which takes the x row to (0, 0, -1).
    const MATH_st_Vector y{c->m_aafOffset[1][0], c->m_aafOffset[1][1], c->m_aafOffset[1][2]};
    // The test that follows is written as a negated comparison so that NaN lengths are caught
    // along with zero.
    const float dl = std::sqrt(FxcDot(d, d)), yl = std::sqrt(FxcDot(y, y));
    // A zero or non-finite direction names no direction: the rows stay.
    if (!(dl > 0.0f) || !std::isfinite(dl) || !(yl > 0.0f)) return;
    // Rounding can push the quotient slightly past 1, where acos gives NaN; the clamp prevents
    // that.
    const float cosA = std::fmax(-1.0f, std::fmin(1.0f, FxcDot(y, d) / (dl * yl)));
    const float a = std::acos(cosA);
    // A direction that already agrees leaves all three rows as they are, the y row included.
    if (!(std::fabs(a) > 1e-6f)) return;
    MATH_st_Vector k = FxcCross(y, d);
    float kl = std::sqrt(FxcDot(k, k));
    if (!(kl > 1e-12f)) {
        // Exactly opposite: any axis across y turns it; the x row is one.
        k = {c->m_aafOffset[0][0], c->m_aafOffset[0][1], c->m_aafOffset[0][2]};
        kl = std::sqrt(FxcDot(k, k));
        if (!(kl > 0.0f)) return;
    }
    k = {k.x / kl, k.y / kl, k.z / kl};
    // Only x and z are rotated. The y row takes d itself below, so rounding in the turn does not
    // reach it and it keeps d's length.
    for (int row : {0, 2}) {
        const MATH_st_Vector v{c->m_aafOffset[row][0], c->m_aafOffset[row][1], c->m_aafOffset[row][2]};
        const MATH_st_Vector r = FxcRotate(v, k, a);
        c->m_aafOffset[row][0] = r.x;
        c->m_aafOffset[row][1] = r.y;
        c->m_aafOffset[row][2] = r.z;
    }
    c->m_aafOffset[1][0] = d.x;
    c->m_aafOffset[1][1] = d.y;
    c->m_aafOffset[1][2] = d.z;
}

}  // namespace

// For fresh memory only: the record is zeroed without releasing anything, so a payload it still
// held would be lost.
void GFX_fn_vInitEffectComponent(GFX_st_EffectComponent* c) {
    std::memset(c, 0, sizeof(*c));
    c->m_ulFlags = GFX_k_FxCompInitialFlags;
    c->m_lExtra = -1;
    std::memcpy(c->m_aafOffset, kFxcDefaultOffset, sizeof(kFxcDefaultOffset));
    c->m_afScale[0] = c->m_afScale[1] = c->m_afScale[2] = 1.0f;
    c->m_fFadeFactor = 1.0f;
}

// Pointer and kind are cleared along with the release, so a second call finds null and no later
// cast reaches the freed block.
void GFX_fn_vDestroyEffectComponentPayload(GFX_st_EffectComponent* c) {
    FxcFreePayload(c->m_ulKind, c->m_pvPayload);
    c->m_pvPayload = nullptr;
    c->m_ulKind = GFX_k_FxKindNone;
}

// The component's own pointers are moved first, because the payload's inner pointers are reached
// through the new address. MEM_fn_bShouldFollow decides whether the payload's inside is handled
// from here.
void GFX_fn_vRelocateEffectComponent(GFX_st_EffectComponent* c) {
    MEM_fn_vRelocate(c->m_pvBound);
    MEM_fn_vRelocate(c->m_pvPayload);
    if (!c->m_pvPayload || !MEM_fn_bShouldFollow(c->m_pvPayload)) return;
    switch (c->m_ulKind) {
    case GFX_k_FxKindLight: LIG_fn_vRelocateLight(static_cast<LIG_st_Light*>(c->m_pvPayload)); break;
    case GFX_k_FxKindParticles: PAR_fn_vRelocateEffectEmitter(static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload)); break;
    case GFX_k_FxKindTrail: TRL_fn_vRelocateTrail(static_cast<TRL_st_Trail*>(c->m_pvPayload)); break;
    default: break;
    }
}

// Makes d a copy of t with a payload of its own. A payload of the same kind is reused, one of
// another kind is replaced, and a motion history is always dropped and made afresh, so the copy
// starts with an empty path. d must be initialised beforehand, since its old kind and payload are
// read.
void GFX_fn_vCopyEffectComponent(GFX_st_EffectComponent* d, const GFX_st_EffectComponent* t) {
    const uint32_t oldKind = d->m_ulKind;
    void* payload = d->m_pvPayload;
    if (oldKind != t->m_ulKind || oldKind == GFX_k_FxKindMotion) {
        FxcFreePayload(oldKind, payload);
        payload = nullptr;
    }
    // This overwrites d's payload pointer with the template's. The local variable keeps d's own
    // until it is written back at the end; without that, both records would own one block.
    std::memcpy(static_cast<void*>(d), t, sizeof(*d));
    if (!payload && t->m_pvPayload) payload = FxcNewPayload(t->m_ulKind);
    if (t->m_ulKind != GFX_k_FxKindMotion) FxcCopyPayload(t->m_ulKind, payload, t->m_pvPayload);
    d->m_pvPayload = payload;
}

namespace {

// Carries the components read so far through TRL_fn_bReadTrail's user pointer to FxcFindAnchor.
struct FxcReadComponents {
    const GFX_st_EffectComponent* m_pstFirst;
    uint32_t m_ulCount;
};

// Searches by id; the first match wins if ids repeat, and a match of a kind without a path gives
// null, just like no match. An anchor must therefore already be in the array when the trail naming
// it is read.
const TRL_st_History* FxcFindAnchor(uint32_t id, void* user) {
    const auto* read = static_cast<const FxcReadComponents*>(user);
    for (uint32_t i = 0; i < read->m_ulCount; ++i)
        if (read->m_pstFirst[i].m_ulId == id) return GFX_fn_pstComponentHistory(&read->m_pstFirst[i]);
    return nullptr;
}

}  // namespace

// Gives the path another trail can anchor to: a motion component's whole payload, or the history
// inside a trail. The cast needs both types to share one layout, so a change to the fields of one
// must be made in the other; the assertion compares sizes only.
const TRL_st_History* GFX_fn_pstComponentHistory(const GFX_st_EffectComponent* c) {
    static_assert(sizeof(GFX_st_MotionHistory) == sizeof(TRL_st_History), "a motion history is a trail's path");
    if (!c->m_pvPayload) return nullptr;
    if (c->m_ulKind == GFX_k_FxKindMotion) return reinterpret_cast<const TRL_st_History*>(c->m_pvPayload);
    if (c->m_ulKind == GFX_k_FxKindTrail) return &static_cast<const TRL_st_Trail*>(c->m_pvPayload)->m_stHistory;
    return nullptr;
}

// Reads one component in stream order, where the version decides which fields are present; a read
// moved or left out would shift all that follow. c must be initialised, since fields an old
// version lacks keep their values, and must hold no payload, since the new pointer simply replaces
// the old. On failure the half-read payload is released and never attached to c.
bool GFX_fn_bReadEffectComponent(GFX_st_EffectComponent* c, ByteReader& data, uint32_t ulVersion, ByteReader* pstKeys,
                                 const GFX_st_EffectComponent* pstRead, uint32_t ulReadCount) {
    const uint32_t kind = data.u32();
    const uint32_t id = data.u32();
    if (ulVersion >= 4) {
        for (auto& row : c->m_aafOffset)
            for (float& f : row) f = data.f32();
    } else {
        // Braced initialisers are evaluated left to right, so x, y and z leave the stream in that
        // order; function arguments would not promise this.
        const MATH_st_Vector p{data.f32(), data.f32(), data.f32()};
        const MATH_st_Vector d{data.f32(), data.f32(), data.f32()};
        // Only a complete pair is applied, so a stream cut here does not turn the rows by partly
        // read values.
        if (data.ok()) {
            c->m_aafOffset[3][0] = p.x;
            c->m_aafOffset[3][1] = p.y;
            c->m_aafOffset[3][2] = p.z;
            FxcApplyDirection(c, d);
        }
    }
    for (float& f : c->m_afScale) f = data.f32();
    // The start switch and event masks exist from version 1, the extra value from version 3. A
    // version 2 record thus leaves m_lExtra at the -1 set by initialisation.
    if (ulVersion >= 1) {
        GFX_fn_vSetEffectStartAutomatically(c, data.u8() != 0);
        c->m_ulStartEvents = data.u32();
        c->m_ulStopEvents = data.u32();
    }
    if (ulVersion >= 3) c->m_lExtra = data.i32();
    // One check covers the fixed part of the record, before a payload is made, so there is nothing
    // to release on this path.
    if (!data.ok()) {
        DBG_fn_vError("Effect: a component record is cut short\n");
        return false;
    }
    c->m_ulId = id;
    c->m_ulTriggeredStart = c->m_ulTriggeredStop = 0;
    switch (kind) {
    case GFX_k_FxKindLight: {
        // The light format follows. A light read short of its keys or its
        // fix-ups still serves, partly filled; a light whose bytes are cut,
        // or of a version the reader does not know, leaves the rest of the
        // stream unknown and refuses the resource.
        const uint8_t lightVersion = data.has(2) ? data.cursor()[1] : 0xFF;
        // The light reader takes the key stream by reference, so an empty reader fills in when the
        // caller passes none; the last argument tells it which case applies.
        ByteReader none;
        auto* light = static_cast<LIG_st_Light*>(FxcNewPayload(kind));
        const bool read = LIG_fn_bReadLight(light, data, pstKeys ? *pstKeys : none, pstKeys != nullptr);
        // The version was peeked from the second byte before the read moved the cursor, and is
        // 0xFF when fewer than 2 bytes were left.
        if (!read && (!data.ok() || lightVersion > LIG_k_LastLightVersion)) {
            LIG_fn_vDestroyLight(light);
            DBG_fn_vError("Effect: the light of a component cannot be read\n");
            return false;
        }
        c->m_ulKind = kind;
        c->m_pvPayload = light;
        return true;
    }
    case GFX_k_FxKindParticles: {
        ByteReader none;
        auto* emitter = static_cast<PAR_st_EffectEmitter*>(FxcNewPayload(kind));
        PAR_st_EffectParticleParams* params = PAR_fn_pstNewEffectParticleParams();
        // The emitter receives its parameters before they are read, so the failure path has just
        // the emitter to release.
        PAR_fn_vSetEffectParams(emitter, params);
        if (!PAR_fn_bReadEffectParticleParams(params, data, pstKeys ? *pstKeys : none)) {
            FxcFreePayload(kind, emitter);
            DBG_fn_vError("Effect: the particle parameters of a component cannot be read\n");
            return false;
        }
        // The reader's no-spin bit is settled again: only oriented quads
        // without spin values keep it.
        params->m_ulFlagsA &= ~PAR_k_FlagANoSpin;
        if (params->m_ucRenderKind == PAR_k_RenderOrientedQuads) PAR_fn_vFinishEffectParticleParams(params);
        c->m_ulKind = kind;
        c->m_pvPayload = emitter;
        return true;
    }
    case GFX_k_FxKindTrail: {
        ByteReader none;
        auto* trail = static_cast<TRL_st_Trail*>(FxcNewPayload(kind));
        // A null array is given a count of 0, so FxcFindAnchor's loop never touches it.
        FxcReadComponents read{pstRead, pstRead ? ulReadCount : 0u};
        if (!TRL_fn_bReadTrail(trail, data, pstKeys ? *pstKeys : none, ulVersion, FxcFindAnchor, &read)) {
            FxcFreePayload(kind, trail);
            DBG_fn_vError("Effect: the ribbon trail of a component cannot be read\n");
            return false;
        }
        c->m_ulKind = kind;
        c->m_pvPayload = trail;
        return true;
    }
    case GFX_k_FxKindMotion:
        c->m_ulKind = kind;
        c->m_pvPayload = FxcNewPayload(kind);
        return true;
    default:
        c->m_ulKind = kind;   // no payload: skipped by every kind-dependent step
        return true;
    }
}

// One frame step: automatic start, pending requests, then the kind's own update. Requests come
// before placing, so a component started now is placed in the same frame. The range test relies on
// the order of the kind values.
void GFX_fn_vUpdateEffectComponent(GFX_st_EffectComponent* c, float fFrameTime, float fStrength, GEO_st_Box* pstBox,
                                   bool bVisible, bool bSetBit4) {
    if (c->m_ulKind < GFX_k_FxKindParticles || c->m_ulKind > GFX_k_FxKindTrail) return;
    // The second bit makes this a one-time start: a component stopped later is not started again
    // by itself. GFX_fn_vStartEffectComponent clears the bit for a new run.
    if ((c->m_ulFlags & GFX_k_FxCompStartAutomatically) && !(c->m_ulFlags & GFX_k_FxCompAutoStarted)) {
        c->m_ulFlags |= GFX_k_FxCompAutoStarted;
        GFX_fn_vSetEffectComponentRunning(c, true);
    }
    GFX_fn_vProcessEffectRequests(c);
    if (c->m_ulKind == GFX_k_FxKindParticles) {
        auto* e = static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload);
        // An emitter with nothing left to spawn or show rests.
        if (!e || PAR_fn_bEffectEmitterIdle(e)) {
            c->m_ulFlags &= ~GFX_k_FxCompRunning;
            return;
        }
        // A stopped emitter is still updated below so that its live particles can age, but it is
        // no longer placed and keeps its last matrix.
        if (c->m_ulFlags & GFX_k_FxCompRunning) GFX_fn_vPlaceEffectComponent(c, pstBox);
        const bool visible = bVisible || (c->m_ulFlags & GFX_k_FxCompAlwaysVisible);
        PAR_fn_vUpdateEffectEmitter(e, fFrameTime, visible, bSetBit4);
        ++GFX_g_stEffectCounters.m_ulEmittersUpdated;
        GFX_g_stEffectCounters.m_ulFrameParticles += e->m_uwLiveCount;
        // A budget of 0 only ends the running state; later frames go on updating the emitter until
        // it counts as idle.
        if (e->m_uwBudget == 0) c->m_ulFlags &= ~GFX_k_FxCompRunning;
        return;
    }
    if (c->m_ulKind == GFX_k_FxKindTrail) {
        auto* t = static_cast<TRL_st_Trail*>(c->m_pvPayload);
        // A finished trail stays put until it is started again.
        if (!t || (t->m_ucFlags & TRL_k_FlagFinished)) return;
        if (c->m_ulFlags & GFX_k_FxCompRunning) GFX_fn_vPlaceEffectComponent(c, pstBox);
        // Runs for a stopped trail as well, so that the sections already laid can fade after
        // placing has ended.
        TRL_fn_vUpdateTrail(t, fFrameTime, fStrength, bSetBit4);
        GFX_g_stEffectCounters.m_ulFrameTrailSections += TRL_fn_ulTrailLiveSections(t);
        return;
    }
    // A running component follows what it is bound to before its payload
    // moves on; lights are placed by their owner.
    if (!(c->m_ulFlags & GFX_k_FxCompRunning) || c->m_ulKind == GFX_k_FxKindLight) return;
    // A running motion history gains one point here per update.
    GFX_fn_vPlaceEffectComponent(c, pstBox);
}

// GFX_k_FxCompWorld tells whether m_pvBound is a matrix or a bare position, so pointer and bit
// must be set together, as the two parent setters do. With a matrix the offset is measured along
// the parent's rows: T = (10, 0, 0), X = (0, 1, 0) and an offset of (2, 0, 0) give (10, 2, 0).
MATH_st_Vector GFX_fn_stEffectComponentPosition(const GFX_st_EffectComponent* c) {
    const MATH_st_Vector o{c->m_aafOffset[3][0], c->m_aafOffset[3][1], c->m_aafOffset[3][2]};
    if (!c->m_pvBound) return o;
    if (c->m_ulFlags & GFX_k_FxCompWorld) {
        const auto* m = static_cast<const MATH_st_Matrix*>(c->m_pvBound);
        return {m->T.x + o.x * m->X.x + o.y * m->Y.x + o.z * m->Z.x, m->T.y + o.x * m->X.y + o.y * m->Y.y + o.z * m->Z.y,
                m->T.z + o.x * m->X.z + o.y * m->Y.z + o.z * m->Z.z};
    }
    const auto* p = static_cast<const MATH_st_Vector*>(c->m_pvBound);
    return {p->x + o.x, p->y + o.y, p->z + o.z};
}

// Splits a matrix into unit rows and their lengths: the row (0, 3, 4) is stored as (0, 0.6, 0.8)
// with scale 5. GFX_fn_vGetEffectComponentMatrix multiplies the two together again.
void GFX_fn_vSetEffectOffset(GFX_st_EffectComponent* c, const MATH_st_Matrix* pstMatrix) {
    const float* m = MATH_fn_pfMatrix(pstMatrix);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) c->m_aafOffset[r][k] = m[4 * r + k];
    for (int r = 0; r < 3; ++r) {
        float* row = c->m_aafOffset[r];
        const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        c->m_afScale[r] = length;
        // A row of almost no length keeps its values, since the division could give huge or
        // infinite numbers.
        if (length > 1e-9f)
            for (int k = 0; k < 3; ++k) row[k] /= length;
    }
}

namespace {

// Leaves m_afScale out, so the component's scale does not reach the emitter's matrix.
MATH_st_Matrix FxcOffsetMatrix(const GFX_st_EffectComponent* c) {
    MATH_st_Matrix m;
    std::memcpy(&m, c->m_aafOffset, sizeof m);
    return m;
}

// The emitter follows the component: its matrix is the offset placed on the
// parent, or the offset alone for local-space emitters, whose particles the
// shader carries along with the parent.
void FxcPlaceEmitter(GFX_st_EffectComponent* c, PAR_st_EffectEmitter* e) {
    // Static because the emitter keeps a pointer to it after this call has returned.
    static const MATH_st_Vector kZero{0.0f, 0.0f, 0.0f};
    const MATH_st_Matrix offset = FxcOffsetMatrix(c);
    const bool parentMatrix = (c->m_ulFlags & GFX_k_FxCompWorld) != 0;
    // The flag says whether m_pstParentMatrix points at a matrix or a position, so it is settled
    // anew together with the pointer.
    e->m_uwFlags &= ~PAR_k_EmitParentMatrix;
    // Fixed placement takes the offset as the final matrix. The bound parent is ignored, and an
    // identity matrix or zero position takes its place so that the parent adds nothing.
    if (c->m_ulFlags & GFX_k_FxCompOffsetAsIs) {
        e->m_stMatrix = offset;
        e->m_pstParentMatrix = parentMatrix ? const_cast<MATH_st_Matrix*>(&MATH_g_stIdentityMatrix)
                                            : static_cast<void*>(const_cast<MATH_st_Vector*>(&kZero));
        if (parentMatrix) e->m_uwFlags |= PAR_k_EmitParentMatrix;
        return;
    }
    const bool local = e->m_pstParams && (e->m_pstParams->m_ulFlagsA & PAR_k_FlagALocalSpace);
    e->m_pstParentMatrix = c->m_pvBound;
    if (parentMatrix && c->m_pvBound) e->m_uwFlags |= PAR_k_EmitParentMatrix;
    if (local || !c->m_pvBound) {
        e->m_stMatrix = offset;
        return;
    }
    if (parentMatrix) {
        // The offset is the left factor, so it is read in the parent's space. Normalising the rows
        // afterwards keeps a scaled parent from stretching the emitter's axes.
        MATH_fn_vMulMatrixAffine(&e->m_stMatrix, &offset, static_cast<const MATH_st_Matrix*>(c->m_pvBound));
        MATH_fn_vNormalizeMatrixRows(&e->m_stMatrix);
    } else {
        const auto* p = static_cast<const MATH_st_Vector*>(c->m_pvBound);
        e->m_stMatrix = offset;
        e->m_stMatrix.T = {offset.T.x + p->x, offset.T.y + p->y, offset.T.z + p->z};
    }
}

}  // namespace

// Gives the payload the component's current position and grows the box, if there is one, by that
// single point. Particles leave early: their emitter takes a whole matrix, and the box stays
// untouched.
void GFX_fn_vPlaceEffectComponent(GFX_st_EffectComponent* c, GEO_st_Box* pstBox) {
    if (!c->m_pvPayload) return;
    if (c->m_ulKind == GFX_k_FxKindParticles) {
        FxcPlaceEmitter(c, static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload));
        return;
    }
    const MATH_st_Vector p = GFX_fn_stEffectComponentPosition(c);
    switch (c->m_ulKind) {
    case GFX_k_FxKindMotion: GFX_fn_vPushMotionPoint(static_cast<GFX_st_MotionHistory*>(c->m_pvPayload), &p); break;
    case GFX_k_FxKindLight: {
        auto* l = static_cast<LIG_st_Light*>(c->m_pvPayload);
        // Only the translation is written, so the light keeps the direction held in its matrix.
        if (l->m_pstMatrix) l->m_pstMatrix->T = p;
        break;
    }
    case GFX_k_FxKindTrail: TRL_fn_vPushTrailPosition(static_cast<TRL_st_Trail*>(c->m_pvPayload), &p); break;
    default: break;
    }
    if (c->m_ulKind >= GFX_k_FxKindParticles && c->m_ulKind <= GFX_k_FxKindTrail && pstBox)
        GFX_fn_vExtendFxBoxByPoint(&p, pstBox);
}

// Tells whether the component has nothing left to do. A light is never idle, a motion history
// always is, and a missing emitter or trail counts as finished.
bool GFX_fn_bEffectComponentIdle(const GFX_st_EffectComponent* c) {
    switch (c->m_ulKind) {
    case GFX_k_FxKindParticles:
        return !c->m_pvPayload || PAR_fn_bEffectEmitterIdle(static_cast<const PAR_st_EffectEmitter*>(c->m_pvPayload));
    case GFX_k_FxKindLight: return false;
    case GFX_k_FxKindMotion: return true;
    case GFX_k_FxKindTrail:
        return !c->m_pvPayload || (static_cast<const TRL_st_Trail*>(c->m_pvPayload)->m_ucFlags & TRL_k_FlagFinished);
    default: return true;
    }
}

// Ends a component at once, where stopping lets its output fade. The trail is marked finished by
// hand, so that updates skip it until it is started again.
void GFX_fn_vKillEffectComponent(GFX_st_EffectComponent* c) {
    if (!c->m_pvPayload) {
        c->m_ulFlags &= ~GFX_k_FxCompRunning;
        return;
    }
    if (c->m_ulKind == GFX_k_FxKindParticles) {
        PAR_fn_vKillEffectEmitter(static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload));
    } else if (c->m_ulKind == GFX_k_FxKindTrail) {
        auto* t = static_cast<TRL_st_Trail*>(c->m_pvPayload);
        TRL_fn_vResetTrailPools(t);
        t->m_fPending = 0.0f;
        t->m_ucFlags = uint8_t((t->m_ucFlags & ~TRL_k_FlagEmitting) | TRL_k_FlagFinished);
    }
    c->m_ulFlags &= ~GFX_k_FxCompRunning;
}

// Acts only on a change of state, so starting a running component neither restarts its emitter nor
// wipes its path.
void GFX_fn_vSetEffectComponentRunning(GFX_st_EffectComponent* c, bool bOn) {
    if (((c->m_ulFlags & GFX_k_FxCompRunning) != 0) == bOn) return;
    if (bOn) {
        const MATH_st_Vector p = GFX_fn_stEffectComponentPosition(c);
        if (c->m_ulKind == GFX_k_FxKindParticles && c->m_pvPayload) {
            auto* e = static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload);
            PAR_fn_vStartEffectEmitter(e);
            PAR_fn_bRestartEffectEmitter(e);
        } else if (c->m_ulKind == GFX_k_FxKindMotion && c->m_pvPayload) {
            // The whole path is filled with the present position, so that nothing stretches back
            // to where the component last stopped. The trail below is treated likewise.
            GFX_fn_vResetEffectPointRecord(static_cast<GFX_st_MotionHistory*>(c->m_pvPayload), &p);
        } else if (c->m_ulKind == GFX_k_FxKindTrail && c->m_pvPayload) {
            auto* t = static_cast<TRL_st_Trail*>(c->m_pvPayload);
            TRL_fn_vResetTrailHistory(t, &p);
            TRL_fn_pstStartTrailPool(t);
        }
        c->m_ulFlags |= GFX_k_FxCompRunning;
    } else {
        // Stopping lets what was emitted live on: an emitter keeps its live
        // particles and a trail its segments until they fade.
        if (c->m_ulKind == GFX_k_FxKindParticles && c->m_pvPayload)
            PAR_fn_vStopEffectEmitter(static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload));
        if (c->m_ulKind == GFX_k_FxKindTrail && c->m_pvPayload)
            TRL_fn_vPurgeTrailSegments(static_cast<TRL_st_Trail*>(c->m_pvPayload));
        c->m_ulFlags &= ~GFX_k_FxCompRunning;
    }
}

// Prepares c for a new run with the template's offset, scale and events, while it keeps its own
// payload and bound parent. The running bit ends up clear: the component begins through a request,
// an event or its automatic start at the next update.
void GFX_fn_vStartEffectComponent(GFX_st_EffectComponent* c, const GFX_st_EffectComponent* t) {
    std::memcpy(c->m_aafOffset, t->m_aafOffset, sizeof(c->m_aafOffset));
    std::memcpy(c->m_afScale, t->m_afScale, sizeof(c->m_afScale));
    // The auto-started bit must go as well, or a component used again would not start by itself a
    // second time.
    c->m_ulFlags &= ~(GFX_k_FxCompRunning | GFX_k_FxCompStartAutomatically | GFX_k_FxCompOffsetAsIs |
                      GFX_k_FxCompAutoStarted);
    c->m_ulFlags |= t->m_ulFlags & GFX_k_FxCompStartAutomatically;
    c->m_ulStartEvents = t->m_ulStartEvents;
    c->m_ulStopEvents = t->m_ulStopEvents;
    c->m_ulTriggeredStart = c->m_ulTriggeredStop = 0;
    if (!c->m_pvPayload) return;
    switch (c->m_ulKind) {
    case GFX_k_FxKindParticles: {
        auto* e = static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload);
        PAR_fn_vStartEffectEmitter(e);
        // Without a parent the emitter is left for the first running update to place.
        if (c->m_pvBound) GFX_fn_vPlaceEffectComponent(c, nullptr);
        break;
    }
    case GFX_k_FxKindMotion: {
        const MATH_st_Vector p = GFX_fn_stEffectComponentPosition(c);
        GFX_fn_vResetEffectPointRecord(static_cast<GFX_st_MotionHistory*>(c->m_pvPayload), &p);
        break;
    }
    case GFX_k_FxKindTrail: {
        const MATH_st_Vector p = GFX_fn_stEffectComponentPosition(c);
        auto* trail = static_cast<TRL_st_Trail*>(c->m_pvPayload);
        // Sections of the previous run are dropped here, before the path is filled with the new
        // position.
        TRL_fn_vResetTrailPools(trail);
        TRL_fn_vResetTrailHistory(trail, &p);
        break;
    }
    default: break;
    }
}

// Only sets a bit, so several calls before the next GFX_fn_vProcessEffectRequests count as one. A
// stop or kill already waiting stays, and wins because it is handled after the start.
void GFX_fn_vRequestEffectStart(GFX_st_EffectComponent* c) { c->m_ulFlags |= GFX_k_FxCompStartRequested; }

// Cancels a start still waiting, so the component is not started merely to be stopped in the same
// step. A start requested afterwards does not cancel the stop.
void GFX_fn_vRequestEffectStop(GFX_st_EffectComponent* c) {
    c->m_ulFlags = (c->m_ulFlags & ~GFX_k_FxCompStartRequested) | GFX_k_FxCompStopRequested;
}

void GFX_fn_vRequestEffectKill(GFX_st_EffectComponent* c) {
    c->m_ulFlags = (c->m_ulFlags & ~GFX_k_FxCompStartRequested) | GFX_k_FxCompKillRequested;
}

// Replaces these bits instead of merging them: one that is clear in the source is cleared in the
// target too. Other flags, such as visibility and parent type, stay the target's own.
void GFX_fn_vCopyEffectRequests(const GFX_st_EffectComponent* from, GFX_st_EffectComponent* to) {
    constexpr uint32_t kCopied = GFX_k_FxCompRunning | GFX_k_FxCompAutoStarted | GFX_k_FxCompRequests;
    to->m_ulFlags = (to->m_ulFlags & ~kCopied) | (from->m_ulFlags & kCopied);
}

// Handles start, then stop, then kill, so with all three waiting the component ends up killed.
// Each bit is cleared as it is taken up, so a request acts once.
void GFX_fn_vProcessEffectRequests(GFX_st_EffectComponent* c) {
    if (c->m_ulFlags & GFX_k_FxCompStartRequested) {
        c->m_ulFlags &= ~GFX_k_FxCompStartRequested;
        // Counted before the call below sets the running bit; asking a running component to start
        // is not a new start.
        if (!(c->m_ulFlags & GFX_k_FxCompRunning)) ++GFX_g_stEffectCounters.m_ulStartedOnRequest;
        GFX_fn_vSetEffectComponentRunning(c, true);
    }
    if (c->m_ulFlags & GFX_k_FxCompStopRequested) {
        c->m_ulFlags &= ~GFX_k_FxCompStopRequested;
        // What was emitted lives on: the emitter only stops spawning, the
        // trail stops laying cross-sections.
        if ((c->m_ulFlags & GFX_k_FxCompRunning) && c->m_pvPayload) {
            if (c->m_ulKind == GFX_k_FxKindParticles)
                PAR_fn_vStopEffectEmitter(static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload));
            else if (c->m_ulKind == GFX_k_FxKindTrail)
                TRL_fn_vPurgeTrailSegments(static_cast<TRL_st_Trail*>(c->m_pvPayload));
        }
        c->m_ulFlags &= ~GFX_k_FxCompRunning;
    }
    if (c->m_ulFlags & GFX_k_FxCompKillRequested) {
        c->m_ulFlags &= ~GFX_k_FxCompKillRequested;
        GFX_fn_vKillEffectComponent(c);
    }
}

// Turns the event number into a mask bit: event 5 tests 1 << 5 = 32. Numbers from 32 up are
// refused, because shifting a 32-bit value that far is undefined. Each event acts once per mask
// until the triggered masks are cleared, so one listed for both starts the emitter when first
// raised and stops it when raised again.
void GFX_fn_vRaiseEffectEvent(GFX_st_EffectComponent* c, uint32_t ulEvent) {
    if (c->m_ulKind != GFX_k_FxKindParticles || ulEvent >= 32) return;
    const uint32_t bit = 1u << ulEvent;
    if ((c->m_ulStartEvents & bit) && !(c->m_ulTriggeredStart & bit)) {
        GFX_fn_vRequestEffectStart(c);
        c->m_ulTriggeredStart |= bit;
    } else if ((c->m_ulStopEvents & bit) && !(c->m_ulTriggeredStop & bit)) {
        GFX_fn_vRequestEffectStop(c);
        c->m_ulTriggeredStop |= bit;
    }
}

namespace {

void FxcSetFlag(GFX_st_EffectComponent* c, uint32_t flag, bool bOn) {
    if (bOn) c->m_ulFlags |= flag;
    else c->m_ulFlags &= ~flag;
}

}  // namespace

void GFX_fn_vSetEffectAlwaysVisible(GFX_st_EffectComponent* c, bool bOn) { FxcSetFlag(c, GFX_k_FxCompAlwaysVisible, bOn); }
void GFX_fn_vSetEffectStartAutomatically(GFX_st_EffectComponent* c, bool bOn) {
    FxcSetFlag(c, GFX_k_FxCompStartAutomatically, bOn);
}
void GFX_fn_vSetEffectFixedPlacement(GFX_st_EffectComponent* c, bool bOn) { FxcSetFlag(c, GFX_k_FxCompOffsetAsIs, bOn); }

// Keeps the pointer, not a copy: the matrix must outlive the binding, and changes to it move the
// component at its next placing.
void GFX_fn_vSetEffectParentMatrix(GFX_st_EffectComponent* c, const MATH_st_Matrix* pstMatrix) {
    c->m_pvBound = const_cast<MATH_st_Matrix*>(pstMatrix);
    c->m_ulFlags |= GFX_k_FxCompWorld;
}

// Clearing the bit makes readers take the pointer as a position; left set, it would have them read
// a whole matrix from one vector. The position must outlive the binding.
void GFX_fn_vSetEffectParentPosition(GFX_st_EffectComponent* c, const MATH_st_Vector* pstPosition) {
    c->m_pvBound = const_cast<MATH_st_Vector*>(pstPosition);
    c->m_ulFlags &= ~GFX_k_FxCompWorld;
}

// Equal positions with zero step and tangents describe a point at rest, so the path begins without
// a jump or a direction.
void GFX_fn_vResetEffectPointRecord(GFX_st_MotionHistory* pstRecord, const MATH_st_Vector* pstPoint) {
    for (MATH_st_Vector& p : pstRecord->m_astPositions) p = *pstPoint;
    pstRecord->m_stStep = {0.0f, 0.0f, 0.0f};
    for (MATH_st_Vector& t : pstRecord->m_astTangents) t = {0.0f, 0.0f, 0.0f};
}

// The box can only grow, so it must hold valid or inverted limits beforehand. fmin and fmax return
// the other operand for NaN, so a NaN coordinate leaves its limits unchanged.
void GFX_fn_vExtendFxBoxByPoint(const MATH_st_Vector* pstPoint, GEO_st_Box* pstBox) {
    pstBox->stMin.x = std::fmin(pstBox->stMin.x, pstPoint->x);
    pstBox->stMin.y = std::fmin(pstBox->stMin.y, pstPoint->y);
    pstBox->stMin.z = std::fmin(pstBox->stMin.z, pstPoint->z);
    pstBox->stMax.x = std::fmax(pstBox->stMax.x, pstPoint->x);
    pstBox->stMax.y = std::fmax(pstBox->stMax.y, pstPoint->y);
    pstBox->stMax.z = std::fmax(pstBox->stMax.z, pstPoint->z);
}

// Each output row gathers one matrix column, with the translation in fourth place: T = (5, 6, 7)
// lands in pafOut[3], [7] and [11]. The matrix's last column is dropped, and pafOut needs room for
// 12 floats.
void GFX_fn_vTransposeAffine3x4(const MATH_st_Matrix* pstMatrix, float* pafOut) {
    const float* m = MATH_fn_pfMatrix(pstMatrix);
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t r = 0; r < 4; ++r) pafOut[4 * i + r] = m[4 * r + i];
}

// Uploads the parent's frame for local-space emitters, whose matrix FxcPlaceEmitter leaves without
// the parent. Other components, and a null c, get the identity, which also replaces a frame left
// by an earlier draw. The conditions here must stay in step with that function.
void GFX_fn_vSetEffectShaderFrame(const GFX_st_EffectComponent* c) {
    MATH_st_Matrix frame = MATH_g_stIdentityMatrix;
    const auto* emitter = c && c->m_ulKind == GFX_k_FxKindParticles
                              ? static_cast<const PAR_st_EffectEmitter*>(c->m_pvPayload) : nullptr;
    const PAR_st_EffectParticleParams* p = emitter ? emitter->m_pstParams : nullptr;
    if (p && (p->m_ulFlagsA & PAR_k_FlagALocalSpace) && !(c->m_ulFlags & GFX_k_FxCompOffsetAsIs) && c->m_pvBound) {
        if (c->m_ulFlags & GFX_k_FxCompWorld) frame = *static_cast<const MATH_st_Matrix*>(c->m_pvBound);
        else frame.T = *static_cast<const MATH_st_Vector*>(c->m_pvBound);
    }
    float rows[12];
    GFX_fn_vTransposeAffine3x4(&frame, rows);
    GDRV_cl_Driver* d = GDRV_g_pstDriver;
    // The 12 floats fill three registers of four.
    if (d && d->m_pstDevice) GDRV_fn_vSetVertexShaderConstantF(d, GFX_k_EffectFrameRegister, rows, 3);
}

// Lights and motion histories ignore the value.
void GFX_fn_vSetEffectComponentAlpha(GFX_st_EffectComponent* c, float fValue) {
    if (!c->m_pvPayload) return;
    if (c->m_ulKind == GFX_k_FxKindParticles) PAR_fn_vSetEffectAlpha(static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload), fValue);
    else if (c->m_ulKind == GFX_k_FxKindTrail) TRL_fn_vSetTrailAlpha(static_cast<TRL_st_Trail*>(c->m_pvPayload), fValue);
}

// Whatever is not an emitter with a payload answers 1, a factor that changes nothing.
float GFX_fn_fGetEffectComponentAlpha(const GFX_st_EffectComponent* c) {
    if (c->m_ulKind != GFX_k_FxKindParticles || !c->m_pvPayload) return 1.0f;
    return static_cast<const PAR_st_EffectEmitter*>(c->m_pvPayload)->m_fAlpha;
}

void GFX_fn_vSetEffectComponentDensity(GFX_st_EffectComponent* c, float fValue) {
    if (c->m_ulKind != GFX_k_FxKindParticles || !c->m_pvPayload) return;
    // The draw count copes with any value: at most every live particle, none
    // at or below 1e-6.
    static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload)->m_fScale = fValue;
}

// An emitter carries the mark in its parameters, a trail in its own flags; other kinds never
// distort.
bool GFX_fn_bEffectComponentDistorts(const GFX_st_EffectComponent* c) {
    if (!c->m_pvPayload) return false;
    if (c->m_ulKind == GFX_k_FxKindParticles) {
        const PAR_st_EffectParticleParams* p = static_cast<const PAR_st_EffectEmitter*>(c->m_pvPayload)->m_pstParams;
        return p && (p->m_ulFlagsA & PAR_k_FlagADistortion);
    }
    if (c->m_ulKind == GFX_k_FxKindTrail) return (static_cast<const TRL_st_Trail*>(c->m_pvPayload)->m_ucFlags & (1u << 5)) != 0;
    return false;
}

// Asks whether there is something to show now, while GFX_fn_bEffectComponentIdle asks whether the
// work is over; an emitter between two spawns can be neither active nor idle. Lights count as
// active even without a payload.
bool GFX_fn_bEffectComponentActive(const GFX_st_EffectComponent* c) {
    switch (c->m_ulKind) {
        case GFX_k_FxKindParticles:
            return c->m_pvPayload && static_cast<const PAR_st_EffectEmitter*>(c->m_pvPayload)->m_uwLiveCount > 0;
        case GFX_k_FxKindTrail:
            return c->m_pvPayload && TRL_fn_ulTrailLiveSections(static_cast<const TRL_st_Trail*>(c->m_pvPayload)) > 0;
        case GFX_k_FxKindMotion: return false;
        default: return true;
    }
}

// Lights, motion histories and components without a payload report 0, as if they lay at the point
// itself. Note that the two calls take their arguments in opposite order.
float GFX_fn_fEffectComponentDistanceSq(const MATH_st_Vector* pstPoint, const GFX_st_EffectComponent* c) {
    if (!c->m_pvPayload) return 0.0f;
    if (c->m_ulKind == GFX_k_FxKindParticles)
        return PAR_fn_fEffectEmitterDistanceSq(pstPoint, static_cast<const PAR_st_EffectEmitter*>(c->m_pvPayload));
    if (c->m_ulKind == GFX_k_FxKindTrail)
        return TRL_fn_fTrailDistanceSq(static_cast<const TRL_st_Trail*>(c->m_pvPayload), pstPoint);
    return 0.0f;
}

// The scale is the left factor, so it stretches the offset's axis rows and leaves the translation
// alone: scale 2 on the row (0, 0, 1) gives (0, 0, 2). The parent is not included.
void GFX_fn_vGetEffectComponentMatrix(MATH_st_Matrix* pstOut, const GFX_st_EffectComponent* c) {
    MATH_st_Matrix offset, scale = MATH_g_stIdentityMatrix;
    std::memcpy(&offset, c->m_aafOffset, sizeof offset);
    scale.X.x = c->m_afScale[0];
    scale.Y.y = c->m_afScale[1];
    scale.Z.z = c->m_afScale[2];
    MATH_fn_vMulMatrixAffine(pstOut, &scale, &offset);
}

// Stores the y row as given, neither normalising it nor turning the x and z rows as
// FxcApplyDirection does.
void GFX_fn_vSetEffectComponentAxis(const MATH_st_Vector* pstAxis, GFX_st_EffectComponent* c) {
    c->m_aafOffset[1][0] = pstAxis->x;
    c->m_aafOffset[1][1] = pstAxis->y;
    c->m_aafOffset[1][2] = pstAxis->z;
}

// Replaces the box instead of extending it. Trails, motion histories and components without a
// payload or parameters leave it untouched, so the caller must fill it beforehand.
void GFX_fn_vGetEffectComponentBounds(const GFX_st_EffectComponent* c, GEO_st_Box* pstBox) {
    if (!c->m_pvPayload) return;
    if (c->m_ulKind == GFX_k_FxKindParticles) {
        const auto* e = static_cast<const PAR_st_EffectEmitter*>(c->m_pvPayload);
        if (!e->m_pstParams) return;
        float box[6];
        PAR_fn_vGetEffectEmitterBounds(e, box);
        // The six floats are the three minima followed by the three maxima.
        pstBox->stMin = {box[0], box[1], box[2]};
        pstBox->stMax = {box[3], box[4], box[5]};
    } else if (c->m_ulKind == GFX_k_FxKindLight) {
        LIG_fn_vComputeLightBoundsOwn(static_cast<const LIG_st_Light*>(c->m_pvPayload), pstBox);
    }
}
