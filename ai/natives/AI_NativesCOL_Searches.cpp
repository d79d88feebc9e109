// Searches into arrays and the zones of the current object (COL).
//
// The searches pick out of an AI array of candidate objects those within a
// range of an origin, optionally inside a cone and in sight, and insert or
// append them with their distance and score into three result arrays, the
// best one first. The search record comes by address and is read field by
// field as AI code stores it.
//
// The zones are the collision primitives of the current object's shape set.
// An object without one has no zones, and an index past the set names none:
// the natives then answer 255, 0, false or the zero vector, or leave their
// result buffer as it is.
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace {

MATH_st_Vector cold_Position(OBJ_cl_GameObject* o) { return *OBJ_fn_pGetPosition(o); }

MATH_st_Vector cold_Sub(const MATH_st_Vector& a, const MATH_st_Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float cold_Dot(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// ---- The search record --------------------------------------------------------------------------------
constexpr uint32_t cold_kRecordBytes = 60;
constexpr uint8_t cold_kSightFirst = 0x01;
constexpr uint8_t cold_kSightSecond = 0x02;
constexpr uint8_t cold_kSightThird = 0x04;
constexpr uint8_t cold_kSurfaceOption = 0x08;
constexpr uint8_t cold_kByDistance = 0x10;
constexpr uint8_t cold_kOwnPosition = 255;

struct cold_st_Search {
    MATH_st_Vector stOrigin;
    MATH_st_Vector stDirection;
    float fRange;
    float fSlope;
    float fRadius;
    OBJ_cl_GameObject* poSkip;
    AI_st_Array* apstArrays[4];   // candidates, objects, distances, scores
    uint8_t aucShapes[3];
    uint8_t ucFlags;
};

// Reads the record; false, with a message, when the address names no
// record, its skipped object's word names no live object or a handle names
// no array whose elements are words.
bool cold_ReadSearch(AI_Word word, cold_st_Search* out) {
    const auto* bytes = static_cast<const uint8_t*>(AI_fn_pWordBytes(word, cold_kRecordBytes));
    if (!bytes) {
        DBG_fn_vError("AI: a search without its record searches nothing\n");
        return false;
    }
    auto floatAt = [bytes](uint32_t at) {
        float f;
        std::memcpy(&f, bytes + at, sizeof(f));
        return f;
    };
    auto wordAt = [bytes](uint32_t at) {
        AI_Word w;
        std::memcpy(&w, bytes + at, sizeof(w));
        return w;
    };
    out->stOrigin = {floatAt(0), floatAt(4), floatAt(8)};
    out->stDirection = {floatAt(12), floatAt(16), floatAt(20)};
    out->fRange = floatAt(24);
    out->fSlope = floatAt(28);
    out->fRadius = floatAt(32);
    // 0 skips nobody; a word naming no live object refuses the search.
    out->poSkip = AI_fn_poWordObject(wordAt(36), "COL search's skipped object");
    if (!out->poSkip && wordAt(36)) return false;
    for (uint32_t i = 0; i < 4; ++i) {
        AI_st_Array* a = AI_fn_pObjectFromHandle(wordAt(40 + 4 * i));
        // Candidates are object words, results words or floats: an array of
        // larger elements would be read or written as something it is not.
        if (!a || a->m_uwElementSize > sizeof(AI_Word)) {
            DBG_fn_vError("AI: a search's array %u is no array of words; nothing is searched\n", i);
            return false;
        }
        out->apstArrays[i] = a;
    }
    std::memcpy(out->aucShapes, bytes + 56, 3);
    out->ucFlags = bytes[59];
    return true;
}

// Inserts the three values at the front or appends them.
void cold_Store(const cold_st_Search& s, bool first, OBJ_cl_GameObject* c, float distance, float score) {
    const AI_Word values[3] = {AI_fn_ulPointerWord(c), AI_fn_ulFloatWord(distance), AI_fn_ulFloatWord(score)};
    for (uint32_t i = 0; i < 3; ++i) {
        AI_st_Array* a = s.apstArrays[1 + i];
        AI_fn_vArrayInsertAt(a, first ? 0 : a->m_lCount, values[i]);
    }
}

// ---- Sight --------------------------------------------------------------------------------------------
// A target point of a candidate: its position for shape 255, else the
// global position of that shape of its current configuration; false when
// the candidate has no dynamics record or no such shape.
bool cold_TargetPoint(OBJ_cl_GameObject* c, uint8_t shape, MATH_st_Vector* out) {
    if (shape == cold_kOwnPosition) {
        *out = cold_Position(c);
        return true;
    }
    PHY_st_DynamicsObject* d = OBJ_fn_pGetDynamicsPointer(c);
    if (!d || d->m_ucKind != PHY_k_DynamicsRigid || shape >= PHY_fn_ucGetCurrentPartCount(d)) return false;
    const PHY_st_ShapeInstance* s = PHY_fn_poGetPartInstance(d, shape);
    if (!s) return false;
    PHY_fn_vGetShapeGlobalPosition(s, out);
    return true;
}

// One sight ray from the origin: in sight when nothing is hit, or when the
// first hit that is not see-through is the candidate.
bool cold_RayReaches(const cold_st_Search& s, OBJ_cl_GameObject* c, const MATH_st_Vector& point) {
    OBJ_cl_GameObject* excluded[1] = {s.poSkip};
    const int32_t hits = PHY_fn_lRaycastSegment(&s.stOrigin, &point, PHY_g_pstScene, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                excluded, s.poSkip ? 1 : 0, &PHY_g_stAllHits);
    if (hits <= 0) return true;
    const PHY_st_RaycastHit* h = BAS_fn_pGetData(&PHY_g_stAllHits);
    const uint32_t n = PHY_g_stAllHits.m_ulCount;
    const bool option = (s.ucFlags & cold_kSurfaceOption) != 0;
    for (uint32_t i = 0; i < n; ++i) {
        const bool self = h[i].m_poObject == c;
        if (!AI_fn_bSeeThroughSurface(h[i].m_auwSurfaceIds[0], h[i].m_auwSurfaceIds[4], option, self)) return self;
    }
    return false;
}

// Whether the candidate is in sight by one of the rays the flags allow.
// A second or third shape the candidate does not have drops that ray for
// the rest of the search.
bool cold_InSight(cold_st_Search* s, OBJ_cl_GameObject* c) {
    if (!(s->ucFlags & cold_kSightFirst)) return true;
    MATH_st_Vector points[3];
    if (!cold_TargetPoint(c, s->aucShapes[0], &points[0])) return false;
    const uint8_t bits[3] = {cold_kSightFirst, cold_kSightSecond, cold_kSightThird};
    for (uint32_t i = 1; i < 3; ++i) {
        if (!(s->ucFlags & bits[i])) continue;
        const PHY_st_DynamicsObject* d = OBJ_fn_pGetDynamicsPointer(c);
        if (!d || d->m_ucKind != PHY_k_DynamicsRigid) return false;
        // 255 names no shape here: only the first point may be the position.
        if (s->aucShapes[i] == cold_kOwnPosition || !cold_TargetPoint(c, s->aucShapes[i], &points[i]))
            s->ucFlags &= uint8_t(~bits[i]);
    }
    for (uint32_t i = 0; i < 3; ++i)
        if ((s->ucFlags & bits[i]) && cold_RayReaches(*s, c, points[i])) return true;
    return false;
}

// ---- The searches ---------------------------------------------------------------------------------------
enum class cold_en_Search { Cone, Range };

// The candidates' words are copied first: a result array may be the
// candidate array itself, and the search must not walk what it inserts.
void cold_Search(AI_Word recordWord, cold_en_Search kind, bool sight) {
    cold_st_Search s;
    if (!cold_ReadSearch(recordWord, &s)) return;
    AI_st_Array* candidates = s.apstArrays[0];
    std::vector<AI_Word> words(candidates->m_lCount > 0 ? size_t(candidates->m_lCount) : 0);
    for (size_t i = 0; i < words.size(); ++i) words[i] = AI_fn_ulArrayGetAt(candidates, int32_t(i));
    const bool byDistance = (s.ucFlags & cold_kByDistance) != 0;
    float best = byDistance ? s.fRange : s.fSlope;
    for (AI_Word word : words) {
        // A candidate that is gone is left out.
        OBJ_cl_GameObject* c = AI_fn_poWordObject(word, "COL search");
        if (!c || c == s.poSkip) continue;
        const MATH_st_Vector v = cold_Sub(cold_Position(c), s.stOrigin);
        const float d = std::sqrt(cold_Dot(v, v));
        if (!(d < s.fRange)) continue;
        float score = -1.0f;
        if (kind == cold_en_Search::Cone) {
            const float a = cold_Dot(v, s.stDirection);
            if (!(a >= 1e-6f)) continue;
            float k = 1.0f;
            if ((c->m_ulIdentity & OBJ_k_Id_Matrix) && c->m_pvTransform)
                MATH_fn_vGetMinAxisScale(OBJ_fn_pstMatrix(c), &k);
            const float m = std::sqrt(std::fabs(d * d - a * a)) - s.fRadius * k;
            if (!(m - s.fSlope * a < 0.0f)) continue;
            score = m / a;
        }
        if (sight && !cold_InSight(&s, c)) continue;
        const float value = (kind == cold_en_Search::Range || byDistance) ? d : score;
        const bool first = value < best;
        if (first) best = value;
        cold_Store(s, first, c, d, score);
    }
}

// ---- Zones ----------------------------------------------------------------------------------------------
const PHY_st_ShapeSet* cold_Zones(const OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_ShapeSet) || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended)
        return nullptr;
    return o->m_pstExtended->pstShapeSet;
}

uint32_t cold_ZoneCount() {
    const PHY_st_ShapeSet* set = cold_Zones(AI_fn_poCurrentObject());
    return set ? set->m_ucShapeCount : 0;
}

// Zone `index` of the current object; null for an empty slot or an index
// past its zones.
const COL_st_Primitive* cold_Zone(AI_Word index) {
    const PHY_st_ShapeSet* set = cold_Zones(AI_fn_poCurrentObject());
    return set && index < set->m_ucShapeCount ? PHY_fn_pstGetShape(set, index) : nullptr;
}

MATH_st_Vector cold_GeometryPoint(const COL_st_Primitive* z, uint32_t at) {
    return {z->m_afGeometry[at], z->m_afGeometry[at + 1], z->m_afGeometry[at + 2]};
}

float cold_CapsuleLength(const COL_st_Primitive* z) {
    const MATH_st_Vector d = cold_Sub(cold_GeometryPoint(z, 3), cold_GeometryPoint(z, 0));
    return std::sqrt(cold_Dot(d, d));
}

// The first zone after `start` (a 16-bit index: -1 searches from 0) that
// the test accepts; 255 when none does.
template <class Test> AI_Word cold_FindZone(AI_Word start, Test test) {
    const PHY_st_ShapeSet* set = cold_Zones(AI_fn_poCurrentObject());
    if (!set) return 255;
    for (uint32_t i = uint16_t(start + 1u); i < set->m_ucShapeCount; ++i) {
        const COL_st_Primitive* z = PHY_fn_pstGetShape(set, i);
        if (z && test(z)) return i;
    }
    return 255;
}

bool cold_ZoneContains(const COL_st_Primitive* z, const MATH_st_Vector& p) {
    const float* g = z->m_afGeometry;
    switch (z->m_ucKind) {
        case COL_k_PrimSphere: {
            const MATH_st_Vector d = cold_Sub(p, cold_GeometryPoint(z, 0));
            return cold_Dot(d, d) <= g[3] * g[3];
        }
        case COL_k_PrimBox:
            return p.x >= g[0] && p.y >= g[1] && p.z >= g[2] && p.x <= g[3] && p.y <= g[4] && p.z <= g[5];
        case COL_k_PrimOrientedBox: {
            // The zone keeps half extents; the box test takes the full size.
            GEO_st_FramedBox box;
            box.stExtents = {g[0] * 2.0f, g[1] * 2.0f, g[2] * 2.0f};
            std::memcpy(MATH_fn_pfMatrix(&box.stMatrix), g + 3, 16 * sizeof(float));
            return GEO_fn_bPointInFramedBox(&box, &p);
        }
        case COL_k_PrimCapsule: {
            const MATH_st_Vector a = cold_GeometryPoint(z, 0), b = cold_GeometryPoint(z, 3);
            return GEO_fn_fSqDistPointSegment(&a, &b, &p) <= g[6] * g[6];
        }
        default:
            return false;
    }
}

}  // namespace

AI_Word AI_Function_COL_SearchCone(const AI_Word* args) {
    cold_Search(args[0], cold_en_Search::Cone, false);
    return 0;
}

AI_Word AI_Function_COL_SearchConeInSight(const AI_Word* args) {
    cold_Search(args[0], cold_en_Search::Cone, true);
    return 0;
}

AI_Word AI_Function_COL_SearchRange(const AI_Word* args) {
    cold_Search(args[0], cold_en_Search::Range, false);
    return 0;
}

AI_Word AI_Function_COL_SearchRangeInSight(const AI_Word* args) {
    cold_Search(args[0], cold_en_Search::Range, true);
    return 0;
}

AI_Word AI_Function_COL_GetZoneCount(const AI_Word*) { return cold_ZoneCount(); }

AI_Word AI_Function_COL_IsZoneIndex(const AI_Word* args) { return args[0] < cold_ZoneCount() ? 1 : 0; }

AI_Word AI_Function_COL_FindZoneById(const AI_Word* args) {
    const uint8_t id = uint8_t(args[0]);
    return cold_FindZone(args[1], [id](const COL_st_Primitive* z) { return z->m_ucByte == id; });
}

AI_Word AI_Function_COL_FindZoneByBone(const AI_Word* args) {
    const uint8_t value = uint8_t(args[0]);
    return cold_FindZone(args[1],
                         [value](const COL_st_Primitive* z) { return z->m_ucBone == value || z->m_ucSecondBone == value; });
}

AI_Word AI_Function_COL_GetZoneKind(const AI_Word* args) {
    const COL_st_Primitive* z = cold_Zone(args[0]);
    return z ? z->m_ucKind : 255;
}

AI_Word AI_Function_COL_GetZoneId(const AI_Word* args) {
    const COL_st_Primitive* z = cold_Zone(args[0]);
    return z ? z->m_ucByte : 255;
}

AI_Word AI_Function_COL_GetZoneBone(const AI_Word* args) {
    const COL_st_Primitive* z = cold_Zone(args[0]);
    return z && (z->m_uwFlags & (COL_k_PrimTwoBones | COL_k_PrimOnBone)) ? z->m_ucBone : 255;
}

AI_Word AI_Function_COL_GetZoneSecondId(const AI_Word* args) {
    const COL_st_Primitive* z = cold_Zone(args[0]);
    return z && (z->m_uwFlags & COL_k_PrimTwoBones) ? z->m_ucSecondBone : 255;
}

// Slots past the eighth read the eighth.
AI_Word AI_Function_COL_GetZoneSurfaceWord(const AI_Word* args) {
    const COL_st_Primitive* z = cold_Zone(args[0]);
    return z ? z->m_auwSurfaceIds[args[1] < 8 ? args[1] : 7] : 0;
}

AI_Word AI_Function_COL_GetZoneRadius(const AI_Word* args) {
    const COL_st_Primitive* z = cold_Zone(args[0]);
    float r = 0.0f;
    if (z && z->m_ucKind == COL_k_PrimSphere) r = z->m_afGeometry[3];
    if (z && z->m_ucKind == COL_k_PrimCapsule) r = z->m_afGeometry[6];
    return AI_fn_ulFloatWord(r);
}

AI_Word AI_Function_COL_GetZoneLength(const AI_Word* args) {
    const COL_st_Primitive* z = cold_Zone(args[0]);
    return AI_fn_ulFloatWord(z && z->m_ucKind == COL_k_PrimCapsule ? cold_CapsuleLength(z) : 0.0f);
}

// Other kinds leave the caller's buffer as it is.
AI_Word AI_Function_COL_GetZoneSize(const AI_Word* args) {
    const COL_st_Primitive* z = cold_Zone(args[1]);
    if (z && z->m_ucKind == COL_k_PrimBox)
        return AI_fn_ulWriteWordValue(args[0], cold_Sub(cold_GeometryPoint(z, 3), cold_GeometryPoint(z, 0)));
    if (z && z->m_ucKind == COL_k_PrimOrientedBox) {
        const float* g = z->m_afGeometry;
        return AI_fn_ulWriteWordValue(args[0], MATH_st_Vector{g[0] * 2.0f, g[1] * 2.0f, g[2] * 2.0f});
    }
    return args[0];
}

// In the object's frame; a zone on a bone follows the bone's matrix when
// the object's visual has a posed skeleton.
AI_Word AI_Function_COL_GetZoneCentre(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const COL_st_Primitive* z = cold_Zone(args[1]);
    MATH_st_Vector c{0.0f, 0.0f, 0.0f};
    if (z && COL_fn_bGetShapeCenter(z, &c) && (z->m_uwFlags & COL_k_PrimOnBone) &&
        (o->m_ulIdentity & OBJ_k_Id_Visual) && o->m_pstVisual) {
        MATH_st_Matrix bone;
        if (GFX_fn_bGetObjectNodeMatrix(o->m_pstVisual, z->m_ucBone, &bone)) MATH_fn_vTransformPointInPlace(&bone, &c);
    }
    return AI_fn_ulWriteWordValue(args[0], c);
}

// which 0: the placement in the world; 1: in the object's frame; 2: the
// primitive seen from its bone, answering the bone. A capsule's matrix is
// then moved to the capsule's start.
AI_Word AI_Function_COL_GetZoneMatrix(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const uint32_t which = args[1];
    const COL_st_Primitive* z = cold_Zone(args[0]);
    const uint8_t index = uint8_t(args[0]);
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    AI_Word answer = which - 2u;
    if (which == 0 || which == 1) {
        if (z) COL_fn_vGetPrimitiveMatrix(o, index, &m);
        if (which == 0 && z) {
            MATH_st_Matrix world = MATH_g_stIdentityMatrix;
            if ((o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform) world = *OBJ_fn_pstMatrix(o);
            else world.T = cold_Position(o);
            const MATH_st_Matrix local = m;
            MATH_fn_vMulMatrixAffine(&m, &local, &world);
        }
    } else if (which == 2) {
        answer = z ? PHY_fn_ucGetPrimitiveBoneMatrix(o, index, &m) : 255;
    } else {
        return answer;
    }
    if (z && z->m_ucKind == COL_k_PrimCapsule) {
        const float half = cold_CapsuleLength(z) * 0.5f;
        m.T = {m.T.x - m.Y.x * half, m.T.y - m.Y.y * half, m.T.z - m.Y.z * half};
    }
    AI_fn_ulWriteWordValue(args[2], m);
    return answer;
}

AI_Word AI_Function_COL_FindZoneAtPoint(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const PHY_st_ShapeSet* set = cold_Zones(o);
    MATH_st_Vector world, p;
    if (!set || !AI_fn_bReadFiniteVector(args[0], "the point of a zone search", &world)) return 255;
    OBJ_fn_vWorldToLocal(o, &world, &p);
    for (uint32_t i = args[1]; i < set->m_ucShapeCount; ++i) {
        const COL_st_Primitive* z = PHY_fn_pstGetShape(set, i);
        if (z && cold_ZoneContains(z, p)) return i;
    }
    return 255;
}

const AI_st_NativePair* AI_fn_pNativesCOL_Searches(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x28A, COL_IsZoneIndex, "b:i"),
        AI_NATIVE(0x28B, COL_GetZoneKind, "c:i"),
        AI_NATIVE(0x28C, COL_GetZoneSurfaceWord, "h:ii"),
        AI_NATIVE(0x28D, COL_GetZoneRadius, "f:i"),
        AI_NATIVE(0x28E, COL_GetZoneLength, "f:i"),
        AI_NATIVE(0x28F, COL_GetZoneCentre, "V:i"),
        AI_NATIVE(0x290, COL_FindZoneById, "c:ii"),
        AI_NATIVE(0x294, COL_FindZoneAtPoint, "c:pi"),
        AI_NATIVE(0x297, COL_GetZoneCount, "c:"),
        AI_NATIVE(0x298, COL_FindZoneByBone, "c:ii"),
        AI_NATIVE(0x299, COL_GetZoneBone, "c:i"),
        AI_NATIVE(0x29A, COL_GetZoneSecondId, "c:i"),
        AI_NATIVE(0x29B, COL_GetZoneSize, "V:i"),
        AI_NATIVE(0x29C, COL_GetZoneMatrix, "i:iip"),
        AI_NATIVE(0x29D, COL_GetZoneId, "c:i"),
        AI_NATIVE(0x646, COL_SearchCone, "n:p"),
        AI_NATIVE(0x647, COL_SearchConeInSight, "n:p"),
        AI_NATIVE(0x648, COL_SearchRange, "n:p"),
        AI_NATIVE(0x649, COL_SearchRangeInSight, "n:p"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
