// The per-frame pass over the marks: ageing, fading and the vertices of the
// visible marks written group by group into the current buffer.
#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/game/impacts/detail/IMP_VertexCopy.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "platform/d3d9/d3d9_api.h"

namespace {

IMP_st_Impact* ImpLive(IMP_st_ImpactManager* m, uint32_t i) { return BAS_fn_pGetElement(&m->m_stImpacts, i); }

// The owner visual's world matrix: its matrix, or the identity at its position.
void ImpOwnerMatrix(const GFX_st_Visual* v, MATH_st_Matrix* out) {
    *out = MATH_g_stIdentityMatrix;
    if (!v->m_pvTransform) return;
    if (v->m_ulFlags & GFX_k_VisualPositionOnly) out->T = *static_cast<const MATH_st_Vector*>(v->m_pvTransform);
    else *out = *static_cast<const MATH_st_Matrix*>(v->m_pvTransform);
}

// A vertex of a mark kept in local space as the buffer takes it: moved by
// the frame.
inline void ImpCopyVertex(IMP_st_ImpactVertex* out, const IMP_st_ImpactVertex& in, const MATH_st_Matrix* M) {
    *out = in;
    MATH_st_Vector p{in.m_afPosition[0], in.m_afPosition[1], in.m_afPosition[2]};
    MATH_st_Vector t{in.m_afTangent[0], in.m_afTangent[1], in.m_afTangent[2]};
    MATH_st_Vector b{in.m_afBinormal[0], in.m_afBinormal[1], in.m_afBinormal[2]};
    MATH_fn_vTransformPointInPlace(M, &p);
    MATH_fn_vRotateVectorInPlace(&t, M);
    MATH_fn_vRotateVectorInPlace(&b, M);
    std::memcpy(out->m_afPosition, &p, sizeof p);
    std::memcpy(out->m_afTangent, &t, sizeof t);
    std::memcpy(out->m_afBinormal, &b, sizeof b);
}

// A mark's alpha: its owner's opacity, faded over the type's last seconds.
inline uint32_t ImpAlpha(const IMP_st_Impact* r, const IMP_st_ImpactType* type) {
    float fade = float(r->m_pstOwner->m_uwFadeProduct) * 1.53787e-05f;
    if (r->m_fLife < type->m_fFadeTime) fade *= r->m_fLife * type->m_fInvFadeTime;
    return uint32_t(fade * 255.0f);
}

// A mark kept in its owner's local space: each polygon that fits is moved
// by the owner's frame (looked up once, for the first one) and written
// at once. Gives the counts after it; kept out of line, the common walk
// keeps its counts in registers.
struct ImpCounts {
    uint32_t written, dropped;
};
[[gnu::noinline]] ImpCounts ImpWriteLocalMark(IMP_st_ImpactManager* m, const IMP_st_Impact* r,
                                              const IMP_st_ImpactType* type, IMP_st_ImpactVertex* out,
                                              ImpCounts counts) {
    uint32_t& written = counts.written;
    uint32_t& dropped = counts.dropped;
    uint32_t alpha = 0;
    bool frameKnown = false;
    MATH_st_Matrix frame;
    for (int32_t p = r->m_lFirstPolygon; p >= 0;) {
        IMP_st_ImpactPolygon* polygon = BAS_fn_pGetElement(&m->m_stPolygons, uint32_t(p));
        p = polygon->m_lNext;
        const bool quad = polygon->m_lShape == IMP_k_PolygonQuad;
        const uint32_t need = quad ? 6 : 3;
        if (written + need >= IMP_k_BufferVertices) {
            dropped += need;
            continue;
        }
        if (!frameKnown) {
            frameKnown = true;
            alpha = ImpAlpha(r, type);
            if (r->m_pvShape) PHY_fn_vGetShapePose(static_cast<const PHY_st_ActorRecord*>(r->m_pvShape), &frame);
            else ImpOwnerMatrix(r->m_pstOwner, &frame);
        }
        IMP_st_ImpactVertex* c = polygon->m_astVertices;
        imp::SetAlpha(c, quad, alpha);
        IMP_st_ImpactVertex moved[4];
        for (uint32_t k = 0; k < (quad ? 4u : 3u); ++k) ImpCopyVertex(&moved[k], c[k], &frame);
        imp::CopyPolygon(out + written, moved, quad);
        written += need;
    }
    return counts;
}

// What the walk gave a place in the buffer, copied after the walk: a whole
// mark (its polygons one after another from `at`) or, at the buffer's end,
// one polygon that still fits.
struct ImpQueued {
    int32_t polygon;
    uint32_t alpha;
    uint16_t at;
    bool wholeMark;
};

// The copy of the queued polygons: each polygon's shape and link come in
// with the lines its corners are copied from.
template <void (*WriteQuad)(IMP_st_ImpactVertex*, IMP_st_ImpactVertex*, uint32_t),
          void (*WriteTriangle)(IMP_st_ImpactVertex*, IMP_st_ImpactVertex*, uint32_t)>
[[gnu::always_inline]] inline void ImpCopyQueued(IMP_st_ImpactVertex* out, IMP_st_ImpactPolygon* polygons,
                                                 const ImpQueued* queue, uint32_t count) {
    for (uint32_t q = 0; q < count; ++q) {
        const ImpQueued& e = queue[q];
        uint32_t at = e.at;
        int32_t p = e.polygon;
        do {
            IMP_st_ImpactPolygon* polygon = polygons + p;
            if (polygon->m_lShape == IMP_k_PolygonQuad) {
                WriteQuad(out + at, polygon->m_astVertices, e.alpha);
                at += 6;
            } else {
                WriteTriangle(out + at, polygon->m_astVertices, e.alpha);
                at += 3;
            }
            p = polygon->m_lNext;
        } while (e.wholeMark && p >= 0);
    }
}

void ImpCopyQueuedSse2(IMP_st_ImpactVertex* out, IMP_st_ImpactPolygon* polygons, const ImpQueued* queue,
                       uint32_t count) {
    ImpCopyQueued<imp::WriteQuad, imp::WriteTriangle>(out, polygons, queue, count);
}

IMP_WITH_AVX2 void ImpCopyQueuedAvx2(IMP_st_ImpactVertex* out, IMP_st_ImpactPolygon* polygons,
                                     const ImpQueued* queue, uint32_t count) {
    ImpCopyQueued<imp::WriteQuadAvx2, imp::WriteTriangleAvx2>(out, polygons, queue, count);
}

// Quads in 64-byte registers; triangles keep the 32-byte form.
IMP_AVX512_QUIET_BEGIN
IMP_WITH_AVX512 void ImpCopyQueuedAvx512(IMP_st_ImpactVertex* out, IMP_st_ImpactPolygon* polygons,
                                         const ImpQueued* queue, uint32_t count) {
    ImpCopyQueued<imp::WriteQuadAvx512, imp::WriteTriangleAvx2>(out, polygons, queue, count);
}
IMP_AVX512_QUIET_END

}  // namespace

void IMP_fn_vBuildImpactVertices(float dt) {
    IMP_st_ImpactManager* m = IMP_g_pstManager;
    if (!m || m->m_bFrozen || m->m_stGroups.m_ulCount == 0) return;
    if (m->m_ulLiveEnd > m->m_stImpacts.m_ulCount) m->m_ulLiveEnd = m->m_stImpacts.m_ulCount;
    while (m->m_ulLiveEnd > 0 && !ImpLive(m, m->m_ulLiveEnd - 1)->m_pstOwner) --m->m_ulLiveEnd;
    const uint32_t buffer = m->m_ulBuffer & 1u;
    const uint32_t typeCount = m->m_stTypes.m_ulCount;
    for (uint32_t t = 0; t < typeCount; ++t) BAS_fn_pGetElement(&m->m_stTypes, t)->m_aulVertexCount[buffer] = 0;
    // A mark whose type is no longer in the table would be read past it: it
    // goes before any group reads it. The first group's walk does that on
    // its way; this loop stands in when no group is walked.
    const auto removeStale = [m, typeCount] {
        for (uint32_t i = 0; i < m->m_ulLiveEnd; ++i) {
            const IMP_st_Impact* r = ImpLive(m, i);
            if (r->m_pstOwner && uint32_t(r->m_lType) >= typeCount) IMP_fn_vRemoveImpact(m, int32_t(i));
        }
    };
    GDRV_st_BufferHandle* handle = &m->m_astVertexBuffers[buffer];
    auto* vb = static_cast<IDirect3DVertexBuffer9*>(handle->m_poBuffer);
    void* data = nullptr;
    const DWORD flags = (handle->m_ulCreationFlags & GDRV_C_BufferDynamic) ? (D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK)
                                                                             : D3DLOCK_NOSYSLOCK;
    if (!vb || FAILED(vb->Lock(0, 0, &data, flags)) || !data) {
        removeStale();
        return;
    }
    m->m_pvLocked = data;
    auto* out = static_cast<IMP_st_ImpactVertex*>(data);
    // Kept in locals while writing: the stores into the buffer could alias
    // the manager's counters and would reload them at every vertex.
    uint32_t written = 0;
    uint32_t dropped = 0;
    // The walk ages the marks, works out the alpha of each visible one and
    // gives its polygons their places in the buffer, reading only the mark
    // records; the copies follow in one tight loop. Copying during the walk
    // held the walk's dependent loads up behind the copies' stores. Places,
    // bytes and colours are those of writing each polygon as it is reached.
    ImpQueued queue[IMP_k_BufferVertices / 3];
    ImpQueued* tail = queue;
    bool walked = false;
    const float ageing = dt * (m->m_fLoad + 1.0f);
    // Removing a mark frees records but moves no table and leaves the end
    // of the live ones where it is: the walk keeps them in registers.
    IMP_st_Impact* const impacts = BAS_fn_pGetData(&m->m_stImpacts);
    const IMP_st_ImpactType* const types = BAS_fn_pGetData(&m->m_stTypes);
    IMP_st_ImpactPolygon* const polygons = BAS_fn_pGetData(&m->m_stPolygons);
    const uint32_t liveEnd = m->m_ulLiveEnd;
    for (uint32_t g = 0; g < m->m_stGroups.m_ulCount; ++g) {
        const int32_t leaderIndex = BAS_fn_pGetElement(&m->m_stGroups, g)->m_lLeader;
        IMP_st_ImpactType* leader = BAS_fn_pGetElement(&m->m_stTypes, uint32_t(leaderIndex));
        if (leader->m_ulLive == 0) continue;
        walked = true;
        const uint32_t groupStart = written;
        for (uint32_t i = 0; i < liveEnd; ++i) {
            IMP_st_Impact* r = impacts + i;
            if (!r->m_pstOwner) continue;
            // Only the first group's walk meets one: no type changes during the pass.
            if (uint32_t(r->m_lType) >= typeCount) {
                IMP_fn_vRemoveImpact(m, int32_t(i));
                continue;
            }
            const IMP_st_ImpactType* type = types + r->m_lType;
            if (type->m_lLeader != leaderIndex) continue;
            r->m_fLife -= ageing;
            if (r->m_fLife < 0.0f) {
                IMP_fn_vRemoveImpact(m, int32_t(i));
                continue;
            }
            const uint8_t seen = r->m_pstOwner->m_ucSeenCountdown;
            if (seen < 251) {
                // Out of sight: not written, and under load it ages faster.
                r->m_fLife -= dt * float(255 - seen) * m->m_fLoad * 0.007843138f;
                if (r->m_fLife < 0.0f) IMP_fn_vRemoveImpact(m, int32_t(i));
                continue;
            }
            const int32_t firstPolygon = r->m_lFirstPolygon;
            const uint32_t vertices = r->m_ulVertices;
            // Once not even a triangle fits, the rest are only counted.
            if (written + 3 >= IMP_k_BufferVertices) {
                dropped += vertices;
                continue;
            }
            if (r->m_ucFlags & IMP_k_ImpactLocal) {
                const ImpCounts after = ImpWriteLocalMark(m, r, type, out, {written, dropped});
                written = after.written;
                dropped = after.dropped;
                continue;
            }
            // Worked out before knowing that a polygon fits: it only reads.
            const uint32_t alpha = ImpAlpha(r, type);
            // The last slot of the buffer is never written. When the whole
            // mark fits, so does each of its polygons after the ones before
            // it: the mark is placed without reading them.
            if (written + vertices < IMP_k_BufferVertices) {
                if (firstPolygon >= 0) *tail++ = {firstPolygon, alpha, uint16_t(written), true};
                written += vertices;
                continue;
            }
            for (int32_t p = firstPolygon; p >= 0;) {
                const IMP_st_ImpactPolygon* polygon = polygons + p;
                const uint32_t need = polygon->m_lShape == IMP_k_PolygonQuad ? 6 : 3;
                if (written + need >= IMP_k_BufferVertices) {
                    dropped += need;
                } else {
                    *tail++ = {p, alpha, uint16_t(written), false};
                    written += need;
                }
                p = polygon->m_lNext;
            }
        }
        leader->m_aulVertexCount[buffer] += written - groupStart;
    }
    if (!walked) removeStale();
    // Asked once: the answer does not change while the program runs.
    static const auto copy = imp::Runs(imp::CopyForm::Avx512) ? ImpCopyQueuedAvx512
                             : imp::Runs(imp::CopyForm::Avx2) ? ImpCopyQueuedAvx2
                                                              : ImpCopyQueuedSse2;
    copy(out, polygons, queue, uint32_t(tail - queue));
    m->m_ulWritten = written;
    vb->Unlock();
    m->m_pvLocked = nullptr;
    if (m->m_ulWritten > IMP_g_stRunCounts.m_ulMostVertices) IMP_g_stRunCounts.m_ulMostVertices = m->m_ulWritten;
    const float live = float(m->m_ulLive) * 0.0025f;
    const float busy = (float(dropped) * float(dropped) + float(m->m_ulWritten)) * 0.0005f;
    const float load = 0.1f * (live * live + busy * busy) + 0.9f * m->m_fLoad;
    m->m_fLoad = load > IMP_k_MaxLoad ? IMP_k_MaxLoad : load;
    m->m_ulBuffer = 1u - buffer;
}
