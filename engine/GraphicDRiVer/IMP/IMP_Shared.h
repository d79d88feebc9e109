#pragma once
// Small vector steps and record accessors the module's files share; not for
// other modules.
#include <cmath>

#include "engine/GraphicDRiVer/PAR/effects/IMP_ImpactManager.h"
#include "engine/math/MATH.h"
#include "engine/objects/record/OBJ_Record.h"

namespace imp {

using V3 = MATH_st_Vector;
inline V3 Sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 Add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 Mul(const V3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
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

}  // namespace imp
