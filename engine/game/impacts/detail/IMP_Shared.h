#pragma once
// Small vector steps and record accessors the module's files share; not for
// other modules.
#include <cmath>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace imp {

using V3 = MATH_st_Vector;
inline V3 Sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 Add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 Mul(const V3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(const V3& a, const V3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V3 Unit(const V3& a) {
    const float l2 = Dot(a, a);
    return l2 > 0.0f ? Mul(a, 1.0f / std::sqrt(l2)) : a;
}

// Objects that take no mark: out of the broad phase or boxed by their content.
constexpr OBJ_fl_Status kNoMarks = OBJ_k_St_OutOfBroadPhase | OBJ_k_St_BoxFromContent;

inline IMP_st_Impact* Record(IMP_st_ImpactManager* m, int32_t i) {
    return BAS_fn_pGetElement(&m->m_stImpacts, uint32_t(i));
}
inline IMP_st_ImpactPolygon* Polygon(IMP_st_ImpactManager* m, int32_t i) {
    return BAS_fn_pGetElement(&m->m_stPolygons, uint32_t(i));
}

// The leader of a record's type; null when the type is no longer in the
// table (types cleared under live marks).
inline IMP_st_ImpactType* Leader(IMP_st_ImpactManager* m, int32_t lType) {
    if (lType < 0 || uint32_t(lType) >= m->m_stTypes.m_ulCount) return nullptr;
    const int32_t leader = BAS_fn_pGetElement(&m->m_stTypes, uint32_t(lType))->m_lLeader;
    if (leader < 0 || uint32_t(leader) >= m->m_stTypes.m_ulCount) return nullptr;
    return BAS_fn_pGetElement(&m->m_stTypes, uint32_t(leader));
}

// The first element of a pool's free list (chained through m_lNext), else
// a new one at its end.
template <typename T>
inline int32_t TakeFree(BAS_st_Array<T>* pool, int32_t* freeHead) {
    const int32_t index = *freeHead;
    if (index >= 0) {
        *freeHead = BAS_fn_pGetElement(pool, uint32_t(index))->m_lNext;
        return index;
    }
    BAS_fn_pAppend(pool);
    return int32_t(pool->m_ulCount - 1);
}

// IMP_fn_lAllocImpact and IMP_fn_pstAllocPolygon, inline for the point
// adder (the exported forms call these).
inline int32_t TakeRecord(IMP_st_ImpactManager* m, GFX_st_Visual* pstOwner, int32_t lType, bool bNewKey,
                          uint8_t ucTag) {
    const int32_t index = TakeFree(&m->m_stImpacts, &m->m_lFreeImpact);
    IMP_st_Impact* r = Record(m, index);
    const int32_t head = pstOwner->m_lImpactChain;
    r->m_lPrev = -1;
    r->m_lNext = head;
    if (head >= 0 && uint32_t(head) < m->m_stImpacts.m_ulCount) Record(m, head)->m_lPrev = index;
    pstOwner->m_lImpactChain = index;
    if (bNewKey && ++m->m_ulKeyCounter == 0) m->m_ulKeyCounter = 1;
    r->m_ulKey = m->m_ulKeyCounter;
    r->m_pstOwner = pstOwner;
    r->m_lType = lType;
    r->m_fLife = BAS_fn_pGetElement(&m->m_stTypes, uint32_t(lType))->m_fLifetime;
    r->m_pvShape = nullptr;
    r->m_ucFlags = 0;
    r->m_lFirstPolygon = -1;
    r->m_ulVertices = 0;
    r->m_ucTag = ucTag;
    if (IMP_st_ImpactType* leader = Leader(m, lType)) ++leader->m_ulLive;
    ++m->m_ulLive;
    if (uint32_t(index) >= m->m_ulLiveEnd) m->m_ulLiveEnd = uint32_t(index) + 1;
    return index;
}

inline IMP_st_ImpactPolygon* TakePolygon(IMP_st_ImpactManager* m, int32_t lImpact, int32_t lShape) {
    const int32_t index = TakeFree(&m->m_stPolygons, &m->m_lFreePolygon);
    IMP_st_Impact* r = Record(m, lImpact);
    IMP_st_ImpactPolygon* p = Polygon(m, index);
    p->m_lPrev = -1;
    p->m_lNext = r->m_lFirstPolygon;
    if (r->m_lFirstPolygon >= 0) Polygon(m, r->m_lFirstPolygon)->m_lPrev = index;
    r->m_lFirstPolygon = index;
    r->m_ulVertices += lShape == IMP_k_PolygonQuad ? 6 : 3;
    p->m_lShape = lShape;
    return p;
}

}  // namespace imp
