/*
 * Grows, ages and draws ribbon trails. Pushed positions form a short history; an update places
 * cross-sections along a curve through it into the newest pool, ages the sections of all pools,
 * and writes them as triangle strips into the shared dynamic stream. Starting a trail opens a pool
 * at index 0 and moves older ones up, while purging ends emission and lets the live sections run
 * out. A trail must be initialised before it is read or copied into, because both release the
 * material it already holds.
 */
#include "engine/rendering/particles/effects/detail/TRL_Trail.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectHelpers.h"
#include "engine/rendering/particles/effects/detail/TRL_TrailBuffers.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

using par_fx::Add;
using par_fx::Dot;
using par_fx::Scale;
using par_fx::Sub;

void UnpackColour(uint32_t packed, float* out) {
    // The lowest byte comes first and the range stays 0 to 255: 0xFF804020 gives 32, 64, 128, 255.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((packed >> (8 * i)) & 0xFFu);
}

uint32_t D3DColour(const uint8_t* rgba) {
    // Alpha goes to the top byte and red above blue, so the bytes 16, 32, 64, 255 become
    // 0xFF102040.
    return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]);
}

void SetDeltas(TRL_st_History* h) {
    const MATH_st_Vector* p = h->m_astPositions;
    // These are the curve tangents at positions 0, 1 and 2. They are rebuilt from the positions
    // rather than shifted along with them, so they must be set again after every change of
    // position. The newest point has no later neighbour and takes a one-sided difference.
    h->m_astDelta[0] = Sub(p[0], p[1]);
    h->m_astDelta[1] = Scale(Sub(p[0], p[2]), 0.25f);
    h->m_astDelta[2] = Sub(p[1], p[3]);
}

// p(t) of the cubic Hermite segment from p0 (tangent m0) to p1 (tangent m1).
MATH_st_Vector Hermite(const MATH_st_Vector& p0, const MATH_st_Vector& m0, const MATH_st_Vector& p1,
                       const MATH_st_Vector& m1, float t) {
    const MATH_st_Vector d = Sub(p1, p0);
    const MATH_st_Vector c2 = Sub(Sub(Scale(d, 3.0f), Scale(m0, 2.0f)), m1);
    const MATH_st_Vector c3 = Sub(Add(m0, m1), Scale(d, 2.0f));
    // Nested evaluation of p0 + m0 t + c2 t^2 + c3 t^3. At t = 1 the tangents cancel and p0 + d
    // remains, which is p1, so neighbouring intervals meet without a gap.
    return Add(p0, Scale(Add(m0, Scale(Add(c2, Scale(c3, t)), t)), t));
}

MATH_st_Vector CurvePoint(const TRL_st_History* h, bool newest, float t) {
    // In both cases t runs from the older point to the newer one. The newest interval ends at the
    // current position; the other lies one push behind it.
    if (newest) return Hermite(h->m_astPositions[1], h->m_astDelta[1], h->m_astPositions[0], h->m_astDelta[0], t);
    return Hermite(h->m_astPositions[2], h->m_astDelta[2], h->m_astPositions[1], h->m_astDelta[1], t);
}

// The drift target of every edge by the trail's drift mode.
void DriftTargets(const TRL_st_Trail* t, const MATH_st_Vector* edges, uint32_t count, MATH_st_Vector* targets) {
    MATH_st_Vector centre{0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < count; ++i) centre = Add(centre, edges[i]);
    centre = Scale(centre, 1.0f / static_cast<float>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const MATH_st_Vector& e = edges[i];
        switch (t->m_ucDriftMode) {
        // Targets are where an edge arrives at the end of its life. Mode 1 closes the ribbon onto
        // its centre; modes 2 and 3 close it onto the last or the first edge.
        case 1: targets[i] = centre; break;
        case 2: targets[i] = edges[count - 1]; break;
        case 3: targets[i] = edges[0]; break;
        // The edge moves by its offset from the centre times the spread: an offset of 2 with a
        // spread of 0.5 ends 3 away from the centre. A negative spread pulls it inward.
        case 4: targets[i] = Add(e, Scale(Sub(e, centre), t->m_fSpread)); break;
        // Modes 5 and 6 move a single edge, by the vector between edges 0 and 1 and away from the
        // other one, so that first column ends at twice its width.
        case 5: targets[i] = i == 1 && count >= 2 ? Add(edges[1], Sub(edges[1], edges[0])) : e; break;
        case 6: targets[i] = i == 0 && count >= 2 ? Sub(edges[0], Sub(edges[1], edges[0])) : e; break;
        default: targets[i] = e; break;
        }
    }
}

void FreePoolAt(TRL_st_Trail* t, uint32_t index) {
    const uint32_t count = t->m_ucPoolCount < TRL_k_MaxPools ? t->m_ucPoolCount : TRL_k_MaxPools;
    if (index >= count) return;
    TRL_fn_vFreeSegmentPool(t->m_apstPools[index]);
    // Closing the gap keeps the pools ordered from newest to oldest. A loop that frees at an index
    // must look at the same index again, since the next pool has moved into it.
    for (uint32_t i = index; i + 1 < count; ++i) t->m_apstPools[i] = t->m_apstPools[i + 1];
    t->m_apstPools[count - 1] = nullptr;
    t->m_ucPoolCount = uint8_t(count - 1);
}

void FinishIfEmpty(TRL_st_Trail* t) {
    if (t->m_ucPoolCount) return;
    // The emitting flag has to go as well, because a trail that still carries it cannot be started
    // again.
    t->m_ucFlags = uint8_t((t->m_ucFlags & ~TRL_k_FlagEmitting) | TRL_k_FlagFinished);
    for (int16_t& w : t->m_awDrawIndex) w = -1;
}

// One column's cross-sections of one emission step.
void WriteSections(TRL_st_Trail* t, TRL_st_SegmentPool* pool, const MATH_st_Vector* edges, float age, float alpha,
                   const TRL_st_ColourRamp& ramp) {
    const uint32_t n = t->m_ucAnchorCount;
    MATH_st_Vector targets[TRL_k_MaxAnchors + 1];
    DriftTargets(t, edges, n + 1, targets);
    const uint32_t mask = pool->m_uwCapacity - 1u;
    for (uint32_t j = 0; j < n; ++j) {
        // The sections of one step take neighbouring slots, one per column. The strip writer
        // relies on this layout: row r of column j lies at head + j + r * columns.
        TRL_st_Segment* s = &pool->m_astSegments[TRL_fn_ruwPoolTail(pool) & mask];
        const float a[3] = {edges[j].x, edges[j].y, edges[j].z};
        const float b[3] = {edges[j + 1].x, edges[j + 1].y, edges[j + 1].z};
        const float ta[3] = {targets[j].x, targets[j].y, targets[j].z};
        const float tb[3] = {targets[j + 1].x, targets[j + 1].y, targets[j + 1].z};
        TRL_fn_vInitSegment(s, a, b, ta, tb, pool->m_fLength);
        // The first update gives the section the age it would have reached by the end of this
        // step, along with its colour and drift, so sections emitted together do not all look
        // equally new.
        TRL_fn_vUpdateSegment(s, age, alpha, &ramp, t->m_aafColorKeys);
        // A cross-section is never born dead: its first ageing is short of 1.
        s->m_ucActive = 1;
        TRL_fn_ruwPoolTail(pool) = uint16_t((TRL_fn_ruwPoolTail(pool) + 1u) & mask);
        ++TRL_fn_ruwPoolLive(pool);
    }
}

void Emit(TRL_st_Trail* t, float dt, float alpha, const TRL_st_ColourRamp& ramp) {
    // The cap limits how many sections one long step can ask for.
    t->m_fPending = std::fmin(t->m_fPending + dt, TRL_k_MaxPending);
    // Pending time times rate is the number of sections due; less than one whole section stays
    // pending for a later step.
    const float f = t->m_fPending * t->m_fRate;
    if (!(f >= 1.0f)) return;
    uint32_t n = static_cast<uint32_t>(std::fmin(f, 65535.0f));
    TRL_st_SegmentPool* pool = t->m_ucPoolCount ? t->m_apstPools[0] : nullptr;
    const uint32_t columns = t->m_ucAnchorCount;
    if (!pool || columns == 0) return;
    const uint32_t live = TRL_fn_ruwPoolLive(pool);
    // One slot always stays free. With capacity 128, 100 live sections and 3 columns, room is 27,
    // which allows 9 steps.
    const uint32_t room = pool->m_uwCapacity > live + 1u ? pool->m_uwCapacity - live - 1u : 0u;
    // Room is counted in steps of one cross-section per column.
    if (n > room / columns) n = room / columns;
    const bool newest = (t->m_ucFlags & TRL_k_FlagNewestInterval) != 0;
    const float pending = t->m_fPending;
    MATH_st_Vector previous = CurvePoint(&t->m_stHistory, newest, 0.0f);
    for (uint32_t k = 0; k < n; ++k) {
        // Spreads the sections evenly over the pending time. With 0.15 seconds pending at a rate
        // of 20, f is 3 and c is 0, 0.075 and 0.15, so the last section has age 0. A single
        // section goes to the newest end, which also avoids dividing by f - 1 = 0.
        const float c = n == 1 ? pending : static_cast<float>(k) * pending / (f - 1.0f);
        const float u = pending > 0.0f ? c / pending : 1.0f;
        MATH_st_Vector edges[TRL_k_MaxAnchors + 1];
        const bool fresh = TRL_fn_ruwPoolLive(pool) == 0;
        // The first section of an empty pool sits on the current positions instead of the curve,
        // so a restarted trail does not reach back to where it was before.
        edges[0] = fresh ? t->m_stHistory.m_astPositions[0] : CurvePoint(&t->m_stHistory, newest, u);
        for (uint32_t j = 0; j < columns; ++j) {
            const TRL_st_History* anchor = t->m_apvAnchors[j];
            const TRL_st_History* h = anchor ? anchor : &t->m_stHistory;
            edges[j + 1] = fresh ? h->m_astPositions[0] : CurvePoint(h, newest, u);
        }
        if (!(t->m_ucFlags & TRL_k_FlagRankV)) {
            const MATH_st_Vector d = Sub(edges[0], previous);
            // The running length is stored in the sections as their texture coordinate, which ties
            // the texture to distance travelled. It is not needed when the coordinate comes from
            // the section's rank.
            pool->m_fLength += std::sqrt(Dot(d, d));
        }
        previous = edges[0];
        WriteSections(t, pool, edges, std::fmax(pending - c, 0.0f) * t->m_fInvLifetime, alpha, ramp);
    }
    // The unused part is carried over: f = 3.5 with 3 sections at a rate of 20 leaves 0.025
    // seconds. Steps cut for lack of room stay pending too.
    t->m_fPending = (f - static_cast<float>(n)) / t->m_fRate;
}

void Age(TRL_st_Trail* t, float dt, float alpha, const TRL_st_ColourRamp& ramp) {
    for (uint32_t p = 0; p < t->m_ucPoolCount; ++p) {
        TRL_st_SegmentPool* pool = t->m_apstPools[p];
        const uint32_t mask = pool->m_uwCapacity - 1u;
        const uint32_t live = TRL_fn_ruwPoolLive(pool);
        // The step is a fraction of the lifetime. The pool's factor starts at 1 and becomes the
        // stop speed once emission ends, so a stopped trail can fade faster or slower.
        const float step = dt * pool->m_fOne * t->m_fInvLifetime;
        uint32_t dead = 0;
        for (uint32_t i = 0; i < live; ++i) {
            TRL_st_Segment* s = &pool->m_astSegments[(TRL_fn_ruwPoolHead(pool) + i) & mask];
            if (!s->m_ucActive) {
                // The head can move only over an unbroken run of dead sections; one behind a live
                // section keeps its slot until the run reaches it.
                if (i == dead) ++dead;
                continue;
            }
            // Emission has already aged this section within the same update, so its first pass
            // here only clears the mark. Ageing it again would count the step twice.
            if (s->m_ucCreated) {
                s->m_ucCreated = 0;
                continue;
            }
            TRL_fn_vUpdateSegment(s, step, alpha, &ramp, t->m_aafColorKeys);
            // The oldest die first: the ring's head moves past them.
            if (!s->m_ucActive && i == dead) ++dead;
        }
        TRL_fn_ruwPoolHead(pool) = uint16_t((TRL_fn_ruwPoolHead(pool) + dead) & mask);
        TRL_fn_ruwPoolLive(pool) = uint16_t(live - dead);
    }
    // Empty pools are kept while emission time is pending, since the next section may still go
    // into pool 0. Purging sets the pending time to 0 and so lets them be freed.
    if (t->m_fPending != 0.0f) return;
    for (uint32_t p = 0; p < t->m_ucPoolCount;) {
        if (TRL_fn_ruwPoolLive(t->m_apstPools[p]) == 0) FreePoolAt(t, p);
        else ++p;
    }
    FinishIfEmpty(t);
}

struct Vertex {
    MATH_st_Vector p;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Vertex) == TRL_k_VertexBytes, "a trail vertex is 24 bytes");

uint32_t EvenUp(uint32_t n) { return n + (n & 1u); }

}  // namespace

TRL_st_Trail* TRL_fn_pstNewTrail() {
    auto* t = static_cast<TRL_st_Trail*>(MEM_fn_pvAlloc(sizeof(TRL_st_Trail)));
    TRL_fn_vInitTrail(t);
    return t;
}

void TRL_fn_vInitTrail(TRL_st_Trail* t) {
    // Nothing held before is released, so this is for raw memory, not for a trail that still owns
    // pools or a material.
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    t->m_fIntensity = 1.0f;
    t->m_fRate = 20.0f;
    t->m_ucDriftMode = 1;
    t->m_ucRampMode = 2;
    t->m_ucAlpha = 255;
    for (int k = 0; k < 4; ++k) {
        t->m_aafColorKeys[k][0] = t->m_aafColorKeys[k][1] = t->m_aafColorKeys[k][2] = 255.0f;
        // The default ramp stays white with alpha 136 up to the third key and then fades out.
        t->m_aafColorKeys[k][3] = k < 3 ? 136.0f : 0.0f;
    }
    for (int16_t& w : t->m_awDrawIndex) w = -1;
}

bool TRL_fn_bReadTrail(TRL_st_Trail* t, ByteReader& d, ByteReader& keys, uint32_t ulVersion, TRL_tdpfn_FindAnchor pfnFind,
                       void* pvUser) {
    const uint32_t materialKey = keys.u32();
    if (t->m_pstMaterial) MAT_fn_vReleaseMaterial(t->m_pstMaterial);
    // Cleared at once so that the field never points at the released material, even if the key
    // cannot be read.
    t->m_pstMaterial = nullptr;
    // The loader may fill the field later: the field itself is handed over.
    if (keys.ok() && !LOA_fn_bRequestLoadAs(materialKey, MAT_C_TypeMaterial, LOA_k_AddReference, 0,
                                            reinterpret_cast<void**>(&t->m_pstMaterial)))
        t->m_pstMaterial = nullptr;
    float colourA[4], colourB[4];
    UnpackColour(d.u32(), colourA);
    UnpackColour(d.u32(), colourB);
    t->m_fIntensity = d.f32();
    t->m_fLifetime = d.f32();
    // Older records store no rate, and the trail keeps the one it has, 20 after initialisation.
    // The fields must be read in exactly this order, as the reader only moves forward.
    if (ulVersion >= 7) t->m_fRate = d.f32();
    const uint8_t anchors = d.u8();
    if (!d.ok()) {
        DBG_fn_vError("Trail: the record is cut short\n");
        return false;
    }
    // Nine anchor slots exist, and the ages divide by the lifetime.
    if (anchors > TRL_k_MaxAnchors) {
        DBG_fn_vError("Trail: %u anchors, more than the 9 a trail holds\n", anchors);
        return false;
    }
    // The negated test also rejects NaN, and the second test rejects infinity, whose inverse would
    // be 0 and stop all ageing.
    if (!(t->m_fLifetime > 0.0f) || !std::isfinite(t->m_fLifetime)) {
        DBG_fn_vError("Trail: a lifetime of %g is not above 0\n", double(t->m_fLifetime));
        return false;
    }
    t->m_fInvLifetime = 1.0f / t->m_fLifetime;
    t->m_ucAnchorCount = anchors;
    for (uint32_t i = 0; i < TRL_k_MaxAnchors; ++i) t->m_apvAnchors[i] = nullptr;
    for (uint32_t i = 0; i < anchors; ++i) {
        const uint32_t id = d.u32();
        // Without a finder the slot stays null, and emission then uses the trail's own history for
        // that edge.
        if (d.ok() && pfnFind) t->m_apvAnchors[i] = pfnFind(id, pvUser);
    }
    if (ulVersion >= 6) {
        t->m_ucFlags = d.u8();
        t->m_ucDriftMode = d.u8();
    } else {
        t->m_ucDriftMode = 1;
        // Before version 6 a 16-bit word held the flags, and just its bit 0x80 is carried over, as
        // bit 0. The drift mode was not stored and is set to 1.
        t->m_ucFlags = (d.u16() & 0x80u) ? 1 : 0;
    }
    t->m_fStopSpeed = d.f32();
    t->m_fSpread = d.f32();
    bool ownRamp = false;
    if (t->m_ucFlags & TRL_k_FlagOwnRamp) {
        const uint32_t word = d.u32();
        if (word & 1u) {
            ownRamp = true;
            t->m_ucRampMode = d.u8();
            t->m_ucKey1 = d.u8();
            t->m_ucKey2 = d.u8();
            for (auto& key : t->m_aafColorKeys) UnpackColour(d.u32(), key);
        }
    }
    if (!ownRamp) {
        // With both breaks at 0, any age above 0 falls into the last span, so the colour runs
        // straight from the first stored colour to the second over the whole life.
        for (int k = 0; k < 3; ++k) std::memcpy(t->m_aafColorKeys[k], colourA, sizeof colourA);
        std::memcpy(t->m_aafColorKeys[3], colourB, sizeof colourB);
        t->m_ucRampMode = 2;
        t->m_ucKey1 = t->m_ucKey2 = 0;
    }
    // The breaks are stored as bytes over the lifetime: 51 becomes 0.2.
    t->m_fKey1 = t->m_ucKey1 / 255.0f;
    t->m_fKey2 = t->m_ucKey2 / 255.0f;
    // Flags that describe state, not the stored trail, start clear.
    t->m_ucFlags &= uint8_t(~(TRL_k_FlagEmitting | TRL_k_FlagFinished));
    if (!d.ok()) {
        DBG_fn_vError("Trail: the record is cut short\n");
        return false;
    }
    return true;
}

void TRL_fn_vCopyTrail(TRL_st_Trail* target, const TRL_st_Trail* source) {
    target->m_fIntensity = source->m_fIntensity;
    target->m_fRate = source->m_fRate;
    target->m_fLifetime = source->m_fLifetime;
    target->m_fInvLifetime = source->m_fInvLifetime;
    target->m_fKey1 = source->m_fKey1;
    target->m_fKey2 = source->m_fKey2;
    target->m_ucFlags = uint8_t(source->m_ucFlags & ~TRL_k_FlagEmitting);
    target->m_ucDriftMode = source->m_ucDriftMode;
    target->m_ucRampMode = source->m_ucRampMode;
    target->m_ucAlpha = source->m_ucAlpha;
    target->m_ucKey1 = source->m_ucKey1;
    target->m_ucKey2 = source->m_ucKey2;
    std::memcpy(target->m_aafColorKeys, source->m_aafColorKeys, sizeof target->m_aafColorKeys);
    target->m_fStopSpeed = source->m_fStopSpeed;
    target->m_fSpread = source->m_fSpread;
    // The target's pools are dropped, not replaced by copies of the source's. Its anchors, history
    // and pending time are left alone.
    TRL_fn_vResetTrailPools(target);
    // The reference is added before the old one is released; if both trails share a material, its
    // count cannot fall to 0 in between.
    if (source->m_pstMaterial) ++source->m_pstMaterial->m_uwRefCount;
    if (target->m_pstMaterial) MAT_fn_vReleaseMaterial(target->m_pstMaterial);
    target->m_pstMaterial = source->m_pstMaterial;
}

void TRL_fn_vDeleteTrail(TRL_st_Trail* t) {
    if (!t) return;
    TRL_fn_vResetTrailPools(t);
    if (t->m_pstMaterial) MAT_fn_vReleaseMaterial(t->m_pstMaterial);
    MEM_fn_vFree(t);
}

void TRL_fn_vResetTrailPools(TRL_st_Trail* t) {
    for (TRL_st_SegmentPool*& p : t->m_apstPools) {
        TRL_fn_vFreeSegmentPool(p);
        p = nullptr;
    }
    t->m_ucPoolCount = 0;
    for (int16_t& w : t->m_awDrawIndex) w = -1;
}

void TRL_fn_vResetTrailHistory(TRL_st_Trail* t, const MATH_st_Vector* pstPosition) {
    // Equal positions and zero tangents shrink the curve to one point, so a trail moved to a new
    // place draws no streak from the old one.
    for (MATH_st_Vector& p : t->m_stHistory.m_astPositions) p = *pstPosition;
    for (MATH_st_Vector& d : t->m_stHistory.m_astDelta) d = {0.0f, 0.0f, 0.0f};
}

void TRL_fn_vPushTrailPosition(TRL_st_Trail* t, const MATH_st_Vector* pstPosition) {
    MATH_st_Vector* p = t->m_stHistory.m_astPositions;
    // Runs from the oldest slot down so that no position is overwritten before it has been copied.
    for (int i = 3; i > 0; --i) p[i] = p[i - 1];
    p[0] = *pstPosition;
    SetDeltas(&t->m_stHistory);
}

TRL_st_SegmentPool* TRL_fn_pstStartTrailPool(TRL_st_Trail* t) {
    if (t->m_ucFlags & TRL_k_FlagEmitting) return nullptr;
    t->m_ucFlags = uint8_t((t->m_ucFlags | TRL_k_FlagEmitting) & ~TRL_k_FlagFinished);
    // When every slot is taken, the oldest pool is given up, with any sections still alive in it.
    if (t->m_ucPoolCount == TRL_k_MaxPools) FreePoolAt(t, TRL_k_MaxPools - 1);
    // The number of sections alive at once: 2 columns, a lifetime of 1.5 and a rate of 20 give 60,
    // rounded up to a ring of 64.
    const float wanted = static_cast<float>(t->m_ucAnchorCount) * t->m_fLifetime * t->m_fRate;
    const uint32_t sections = wanted > 0.0f ? static_cast<uint32_t>(std::fmin(wanted, 65535.0f)) : 0u;
    TRL_st_SegmentPool* pool = TRL_fn_pstNewSegmentPool(sections);
    if (!pool) return nullptr;
    const uint32_t count = t->m_ucPoolCount < TRL_k_MaxPools ? t->m_ucPoolCount : TRL_k_MaxPools - 1u;
    for (uint32_t i = count; i > 0; --i) t->m_apstPools[i] = t->m_apstPools[i - 1];
    t->m_apstPools[0] = pool;
    t->m_ucPoolCount = uint8_t(count + 1);
    return pool;
}

void TRL_fn_vPurgeTrailSegments(TRL_st_Trail* t) {
    if (t->m_ucFlags & TRL_k_FlagEmitting) {
        // Must happen while pool 0 is still the one that was being filled; the factor applies from
        // the next ageing on.
        if (t->m_ucPoolCount) t->m_apstPools[0]->m_fOne = t->m_fStopSpeed;
        t->m_ucFlags &= uint8_t(~TRL_k_FlagEmitting);
        t->m_fPending = 0.0f;
    }
    for (uint32_t p = 0; p < t->m_ucPoolCount; ++p) {
        if (TRL_fn_ruwPoolLive(t->m_apstPools[p]) != 0) continue;
        while (t->m_ucPoolCount > p) FreePoolAt(t, t->m_ucPoolCount - 1u);
        break;
    }
    FinishIfEmpty(t);
}

TRL_st_ColourRamp TRL_fn_stTrailRamp(const TRL_st_Trail* t) {
    // A key span of no length has inverse 0: a fresh cross-section at age 0
    // of a ramp whose keys sit at 0 takes the key's colour, not 0 x infinity.
    auto inverse = [](float span) { return span > 0.0f ? 1.0f / span : 0.0f; };
    // Breaks at 0.2 and 0.6 give inverse spans of 5, 2.5 and 2.5.
    return {t->m_fKey1, t->m_fKey2,
            {inverse(t->m_fKey1), inverse(t->m_fKey2 - t->m_fKey1), inverse(1.0f - t->m_fKey2)}};
}

void TRL_fn_vUpdateTrail(TRL_st_Trail* t, float fStep, float fAlphaFactor, bool bSkip) {
    if (!t->m_ucPoolCount) return;
    // Draw indices refer to entries of one stream filling, so the old ones are dropped before new
    // ones are written.
    for (int16_t& w : t->m_awDrawIndex) w = -1;
    if (!bSkip) {
        const float a = static_cast<float>(t->m_ucAlpha) / 255.0f * fAlphaFactor;
        const TRL_st_ColourRamp ramp = TRL_fn_stTrailRamp(t);
        if (t->m_ucFlags & TRL_k_FlagEmitting) Emit(t, fStep, a, ramp);
        // Ageing follows emission because it clears the created marks that emission has just set.
        Age(t, fStep, a, ramp);
    }
    // A skipped update still writes its strips, with the sections unchanged, because the stream
    // needs the geometry again.
    TRL_fn_vWriteTrailStrips(t, &TRL_g_stSharedStream);
}

void TRL_fn_vWriteTrailStrips(TRL_st_Trail* t, GDRV_st_DynamicStream* s) {
    const uint32_t columns = t->m_ucAnchorCount;
    for (uint32_t p = 0; p < t->m_ucPoolCount; ++p) {
        TRL_st_SegmentPool* pool = t->m_apstPools[p];
        const uint32_t live = TRL_fn_ruwPoolLive(pool);
        const uint32_t cap = pool->m_uwCapacity;
        const uint32_t head = TRL_fn_ruwPoolHead(pool);
        uint32_t estimate = 0;
        if (live && columns) {
            // A ring that wraps is written in two runs, each made even.
            const uint32_t first = head + live > cap ? cap - head : live;
            const uint32_t rows = EvenUp(first) + EvenUp(live - first);
            // Two vertices per row plus four per column for the joins. Six live sections in 2
            // columns without a wrap need 48 * (6 + 4) = 480 bytes.
            estimate = TRL_k_VertexBytes * 2u * (rows + 2u * columns);
        }
        const uint32_t remaining = s->m_pvData && s->m_lWriteOffset >= 0 ? s->m_ulBytesAvailable : 0u;
        if (!estimate || estimate > remaining) {
            // An empty pool, or one that does not fit, still gets an entry with 0 primitives, so
            // its draw index is set and nothing is written past the buffer.
            t->m_awDrawIndex[p] = int16_t(GDRV_fn_ulAddDynamicStreamEntry(s, 0, 0, t));
            TRL_fn_ruwPoolVertices(pool) = 0;
            continue;
        }
        auto* out = reinterpret_cast<Vertex*>(static_cast<uint8_t*>(s->m_pvData) + s->m_lWriteOffset);
        uint32_t v = 0;
        const uint32_t perColumn = live / columns;
        const float d = live > 1 ? 1.0f / static_cast<float>(live - 1) : 1.0f;
        const uint32_t mask = cap - 1u;
        for (uint32_t j = 0; j < columns; ++j) {
            float rankV = 1.0f;
            for (uint32_t r = 0; r < perColumn; ++r) {
                const TRL_st_Segment& seg = pool->m_astSegments[(head + j + r * columns) & mask];
                rankV -= d;
                const float vCoord = (t->m_ucFlags & TRL_k_FlagRankV) ? rankV : seg.m_fValue;
                const uint32_t colour = D3DColour(seg.m_aucColour);
                out[v++] = {{seg.m_afFirst[0], seg.m_afFirst[1], seg.m_afFirst[2]}, colour,
                            static_cast<float>(j) / static_cast<float>(columns), vCoord};
                out[v++] = {{seg.m_afSecond[0], seg.m_afSecond[1], seg.m_afSecond[2]}, colour,
                            static_cast<float>(j + 1) / static_cast<float>(columns), vCoord};
            }
            // Degenerate joins carry one strip on to the next column.
            const TRL_st_Segment& newest = pool->m_astSegments[(head + j + (perColumn ? perColumn - 1 : 0) * columns) & mask];
            const TRL_st_Segment& next = pool->m_astSegments[(head + j + 1) & mask];
            const MATH_st_Vector b{newest.m_afSecond[0], newest.m_afSecond[1], newest.m_afSecond[2]};
            const MATH_st_Vector a{next.m_afFirst[0], next.m_afFirst[1], next.m_afFirst[2]};
            // Repeating the last point of this column and the first of the next makes triangles
            // without area, which keeps the whole pool in a single draw.
            out[v] = out[v + 1] = {b, 0u, 0.0f, 0.0f};
            out[v + 2] = out[v + 3] = {a, 0u, 0.0f, 0.0f};
            // The last column's join is written but not counted. In the example above v ends at
            // 16, yet 20 vertices are touched, which is exactly the 480 bytes estimated.
            if (j + 1 < columns) v += 4;
        }
        // A strip of v vertices has v - 2 triangles.
        const uint32_t primitives = v >= 2 ? v - 2 : 0;
        t->m_awDrawIndex[p] = int16_t(GDRV_fn_ulAddDynamicStreamEntry(s, uint32_t(s->m_lWriteOffset), primitives, t));
        TRL_fn_ruwPoolVertices(pool) = uint16_t(v);
        s->m_lWriteOffset += int32_t(TRL_k_VertexBytes * v);
        s->m_ulBytesAvailable -= TRL_k_VertexBytes * v;
    }
}

void TRL_fn_vSetTrailAlpha(TRL_st_Trail* t, float fValue) {
    const float v = fValue * 255.0f;
    // The fraction is cut off, so 0.5 gives 127. The negated test sends NaN to 0, and the range
    // checks come before the conversion, which is undefined outside the byte's range.
    t->m_ucAlpha = !(v > 0.0f) ? uint8_t(0) : v >= 255.0f ? uint8_t(255) : static_cast<uint8_t>(v);
}

float TRL_fn_fTrailDistanceSq(const TRL_st_Trail* t, const MATH_st_Vector* pstPoint) {
    const MATH_st_Vector d = Sub(*pstPoint, t->m_stHistory.m_astPositions[0]);
    // The distance is left squared, which saves a root; compare it with a squared limit.
    return Dot(d, d);
}

uint32_t TRL_fn_ulTrailLiveSections(const TRL_st_Trail* t) {
    uint32_t n = 0;
    for (uint32_t p = 0; p < t->m_ucPoolCount; ++p) n += t->m_apstPools[p]->m_auwWords[3];
    return n;
}

void TRL_fn_vRelocateTrail(TRL_st_Trail* t) {
    if (!t || !MEM_fn_bBeginRelocation(t)) return;
    for (TRL_st_SegmentPool*& p : t->m_apstPools) MEM_fn_vRelocate(p);
    for (const TRL_st_History*& a : t->m_apvAnchors) {
        // The array holds pointers to const, so the address is updated through a plain copy and
        // stored back. Only the pointer is handled here, not the history it leads to.
        auto* anchor = const_cast<TRL_st_History*>(a);
        MEM_fn_vRelocate(anchor);
        a = anchor;
    }
    MEM_fn_vRelocate(t->m_pstMaterial);
    if (t->m_pstMaterial && MEM_fn_bShouldFollow(t->m_pstMaterial)) MAT_fn_vRelocateMaterial(t->m_pstMaterial);
}
