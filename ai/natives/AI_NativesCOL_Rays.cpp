// The current object's collision info and collision set, tests against its
// bounding volume and overlap links, and ray casts into the physics scene
// (COL).
//
// Without a collision info (or a set) the natives change nothing and answer
// 0, false or the zero vector. The all-hit casts keep their hits, sorted by
// distance, in the physics reports' all-hit list; the nearest-hit and the
// read-back natives push 68-byte hit records from records of this module,
// which outlive the call as the pushed-value convention asks.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesPHY.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY.h"

namespace {

using namespace phyn;

// ---- The collision info --------------------------------------------------------------------
constexpr uint8_t coln_kZoneValid = 0x01;        // first flags byte
// These three bits are tested in aucState[0], the byte AI code itself can rewrite through
// COL_ChangeFlags. Clearing 0x04 there makes COL_GetFirstContact answer the zero vector even
// though the stored contact is untouched.
constexpr uint8_t coln_kFirstContact = 0x04;     // second flags byte
constexpr uint8_t coln_kSecondContact = 0x08;
constexpr uint8_t coln_kByteValue = 0x10;
// Bounds for script-supplied indexes: this one guards auwCounters, the next guards afSlopes. They
// differ, so class 4 has a counter but no angle.
constexpr uint32_t coln_kClasses = 5;
constexpr uint32_t coln_kAngles = 4;

// Both identity bits are tested before m_pstExtended is followed. The result can still be null
// when the extended block holds no collision info, so callers test it before use.
OBJ_st_CollisionInfo* coln_Info() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_CollisionInfo) || !(o->m_ulIdentity & OBJ_k_Id_Extended) ||
        !o->m_pstExtended)
        return nullptr;
    return o->m_pstExtended->pstCollisionInfo;
}

// Hands out a reference so that COL_ChangeFlags can write in place. It dereferences at once, so
// the caller must have ruled out a null info first.
uint8_t& coln_FlagsB(OBJ_st_CollisionInfo* c) { return c->aucState[0]; }
// This bit lives in ucLinkFlags, not in the byte coln_FlagsB gives. The two bytes have separate
// bit numbering, so a constant of one must not be tested against the other.
bool coln_ZoneValid(const OBJ_st_CollisionInfo* c) { return c->ucLinkFlags & coln_kZoneValid; }

// A contact record as AI code reads it: its three words, the pointer as a pointer word.
AI_Word coln_WriteContact(AI_Word out, const OBJ_st_ZoneContact* contact) {
    // The words start at zero and stay so for a null contact, which is how the contact getters
    // deliver the zero vector when their flags say there is nothing to read.
    AI_Word words[3] = {0, 0, 0};
    if (contact) {
        words[0] = contact->aulWords[0];
        words[1] = contact->aulWords[1];
        words[2] = AI_fn_ulPointerWord(contact->pvPointer);
    }
    return AI_fn_ulWriteWordValue(out, words);
}

// ---- Hit records ----------------------------------------------------------------------------
// A hit as AI code reads it: 17 words.
struct coln_st_HitRecord {
    // The field order is the layout scripts index into, so moving a field breaks them even if the
    // size stays the same. Bytes: 12 + 12 + 4 + 8 + 4 + 8 + 4 + 16 = 68, with no padding because
    // the four single bytes fill one word.
    float afImpact[3];
    float afNormal[3];
    AI_Word ulObject;
    uint32_t aulHitData[2];
    float fDistance;
    float afHitData[2];
    uint8_t ucSecondId;
    uint8_t ucHit;          // 1 for a real hit
    uint8_t aucHitData[2];
    uint16_t auwSurface[8];
};
static_assert(sizeof(coln_st_HitRecord) == 68);

struct coln_st_SphereRecord {
    AI_Word ulObject;
    uint8_t ucIndex;
    uint8_t ucPartIndex;
    uint8_t ucPrimitive;
    uint8_t ucSpare;
};
static_assert(sizeof(coln_st_SphereRecord) == 8);

// Kept apart from the read-back record so that COL_GetHit does not overwrite the last nearest hit.
// It also keeps its contents between casts, which coln_PushNearest relies on when a cast finds
// nothing.
coln_st_HitRecord coln_g_stNearest{};    // the nearest-hit buffer
coln_st_HitRecord coln_g_stReadBack{};   // the record 0x263 pushes
coln_st_SphereRecord coln_g_stSphereEntry{};
// Kept beside the list's own m_ulCount because the list belongs to the physics module. Readers
// check an index against both numbers before touching the list.
uint32_t coln_g_ulHitCount = 0;          // what the last all-hit cast answered

// Flattens a physics hit into the script layout. It returns a copy, so the pushed record no longer
// depends on the hit list, which the next all-hit cast clears.
coln_st_HitRecord coln_Record(const PHY_st_RaycastHit& h) {
    coln_st_HitRecord r{};
    std::memcpy(r.afImpact, &h.m_stImpact, sizeof(r.afImpact));
    std::memcpy(r.afNormal, &h.m_stNormal, sizeof(r.afNormal));
    r.ulObject = AI_fn_ulPointerWord(h.m_poObject);
    r.aulHitData[0] = h.m_ulFaceId;
    r.aulHitData[1] = h.m_ulInternalFaceId;
    r.fDistance = h.m_fDistance;
    r.afHitData[0] = h.m_fU;
    r.afHitData[1] = h.m_fV;
    r.ucSecondId = h.m_ucIndex;
    // Reduced to exactly 0 or 1 for scripts, while the unreduced flags byte still travels in
    // aucHitData[1].
    r.ucHit = (h.m_ucFlags & PHY_k_HitValid) ? 1 : 0;
    r.aucHitData[0] = h.m_ucPartIndex;
    r.aucHitData[1] = h.m_ucFlags;
    std::memcpy(r.auwSurface, h.m_auwSurfaceIds, sizeof(r.auwSurface));
    return r;
}

// ---- Casts ------------------------------------------------------------------------------------
constexpr uint32_t coln_kExclusionMax = 255;

// The all-hit cast with its exclusions; a segment without its two points
// casts nothing and answers 0 hits.
int32_t coln_CastAll(AI_Word startWord, AI_Word endWord, AI_Word maskA, AI_Word maskB, const AI_Word* excluded,
                     uint32_t excludedCount) {
    MATH_st_Vector start, end;
    // The list and the count are emptied before the points are read. If a point cannot be read, a
    // later COL_GetHit then finds no hit instead of one left from an earlier cast.
    BAS_fn_vClearArray(&PHY_g_stAllHits);
    coln_g_ulHitCount = 0;
    if (!AI_fn_bReadWordValue(startWord, &start) || !AI_fn_bReadWordValue(endWord, &end)) return 0;
    // The limit of 255 matches the uint8_t the count is passed as below; with 256 entries the cast
    // would wrap to 0 and exclude nothing.
    OBJ_cl_GameObject* objects[coln_kExclusionMax];
    uint32_t n = 0;
    // The limit applies to entries kept, not to words read, so skipped words use up no room.
    for (uint32_t i = 0; excluded && i < excludedCount && n < coln_kExclusionMax; ++i) {
        // 0 stays a null entry (it excludes the hits that belong to no
        // object); a word naming no live object excludes nothing.
        OBJ_cl_GameObject* o = AI_fn_poWordObject(excluded[i], "COL ray cast exclusion");
        // For the words {0, dead object, live object} the result is {null, live} with n = 2: the
        // dead one is dropped and the others close up.
        if (o || !excluded[i]) objects[n++] = o;
    }
    // This call takes the two end points, unlike the closest and any-hit casts, which take a start
    // and a difference vector.
    const int32_t hits =
        PHY_fn_lRaycastSegment(&start, &end, PHY_g_pstScene, maskA, maskB, objects, uint8_t(n), &PHY_g_stAllHits);
    // A negative answer is stored as 0 so that it cannot turn into a huge unsigned count, but the
    // caller still gets the raw value.
    coln_g_ulHitCount = hits > 0 ? uint32_t(hits) : 0;
    return hits;
}

// The exclusions an address names: `count` object words from it.
int32_t coln_CastAllList(const AI_Word* args) {
    // The count is taken as a byte, so it cannot exceed coln_kExclusionMax.
    const uint32_t count = AI_fn_ucWordByte(args[5]);
    const AI_Word* list = nullptr;
    if (args[4] && count) {
        // Resolving the whole range at once, count times the word size (3 objects are 12 bytes),
        // means the loop in coln_CastAll needs no check per word. If it fails, the cast still
        // runs, only without exclusions.
        list = static_cast<const AI_Word*>(AI_fn_pWordBytes(args[4], uint64_t(count) * sizeof(AI_Word)));
        if (!list) DBG_fn_vError("AI: a ray cast's exclusion list of %u objects cannot be read; none is excluded\n", count);
    }
    return coln_CastAll(args[0], args[1], args[2], args[3], list, list ? count : 0);
}

// The exclusions of an AI object array.
int32_t coln_CastAllArray(const AI_Word* args) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(args[4]);
    // The element size must be that of a word, or the reinterpretation below would read across
    // elements. The count must be positive before it becomes unsigned: -1 would turn into
    // 4294967295. An array failing these tests excludes nothing and the cast goes on.
    const bool words = a && a->m_uwElementSize == sizeof(AI_Word) && a->m_pucData && a->m_lCount > 0;
    const AI_Word* list = words ? reinterpret_cast<const AI_Word*>(a->m_pucData) : nullptr;
    return coln_CastAll(args[0], args[1], args[2], args[3], list, words ? uint32_t(a->m_lCount) : 0);
}

// The nearest hit of the last cast, or the buffer as it was with its
// object and hit byte cleared.
AI_Word coln_PushNearest() {
    // Element 0 is the nearest because the list is sorted by distance. In the other branch the
    // impact, normal and distance keep their earlier values, so a script must look at the hit byte
    // before using them.
    if (coln_g_ulHitCount && PHY_g_stAllHits.m_ulCount) {
        coln_g_stNearest = coln_Record(BAS_fn_pGetData(&PHY_g_stAllHits)[0]);
    } else {
        coln_g_stNearest.ulObject = 0;
        coln_g_stNearest.ucHit = 0;
    }
    return AI_fn_ulReturnPushedValue(&coln_g_stNearest, sizeof(coln_g_stNearest));
}

// The closest shape on the segment, with all groups.
PHY_st_ShapeInstance* coln_CastClosest(const AI_Word* args) {
    // Impact starts at zero so that the output below is defined even when a point cannot be read
    // and no cast takes place.
    MATH_st_Vector start, end, impact{0.0f, 0.0f, 0.0f};
    PHY_st_ShapeInstance* s = nullptr;
    if (AI_fn_bReadWordValue(args[0], &start) && AI_fn_bReadWordValue(args[1], &end)) {
        // The difference is not normalised; its length is that of the segment, which is how the
        // end point reaches the cast.
        const MATH_st_Vector d{end.x - start.x, end.y - start.y, end.z - start.z};
        s = PHY_fn_pRaycastClosest(PHY_g_pstScene, &start, &d, &impact);
    }
    // The output address is optional, 0 meaning not wanted. It is written on a miss as well, so a
    // script should judge by the returned value and not by the vector.
    if (args[3]) AI_fn_ulWriteWordValue(args[3], impact);
    return s;
}

// ---- Bounding volume --------------------------------------------------------------------------
MATH_st_Vector coln_Position(OBJ_cl_GameObject* o) {
    // An object without a position gives the origin, which cannot be told from an object really
    // standing there. COL_IsObjectInside therefore tests for a position itself before calling.
    MATH_st_Vector p{0.0f, 0.0f, 0.0f};
    if (o && (o->m_ulIdentity & OBJ_k_Id_Position) && o->m_pvTransform) OBJ_fn_vCopyPosition(o, &p);
    return p;
}

// The object's volume: an oriented box (moved by its position when it has
// one), else its axis-aligned world box. False without a bounding volume.
bool coln_Volume(OBJ_cl_GameObject* o, GEO_st_OrientedBox* box, GEO_st_Box* aabb, bool* oriented) {
    // On success just one of box and aabb is filled, and *oriented says which. The other is left
    // uninitialised, so callers must branch on the flag before reading either.
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_WorldBox) || !o->m_pstBoundingVolume) return false;
    const OBJ_st_BoundingVolume* v = o->m_pstBoundingVolume;
    *oriented = (o->m_ulIdentity & OBJ_k_Id_OrientedBox) != 0;
    if (*oriented) {
        // The caller's box is filled first and then moved, so the object's stored volume stays as
        // it was. A stored offset of (1, 0, 0) and a position of (10, 0, 5) give a centre of (11,
        // 0, 5).
        GEO_fn_vSetOrientedBox(box, &v->stOrientedBox.stMatrix, &v->stOrientedBox.stExtents);
        if (o->m_ulIdentity & OBJ_k_Id_Position) {
            const MATH_st_Vector p = coln_Position(o);
            // Only the translation is changed; the object's position adds no rotation to the
            // stored box. The axis-aligned branch adds no position, since that box is already in
            // world space.
            box->stMatrix.T = {box->stMatrix.T.x + p.x, box->stMatrix.T.y + p.y, box->stMatrix.T.z + p.z};
        }
    } else {
        *aabb = v->stWorldBox;
    }
    return true;
}

bool coln_PointInside(OBJ_cl_GameObject* o, const MATH_st_Vector& p) {
    GEO_st_OrientedBox box;
    GEO_st_Box aabb;
    bool oriented = false;
    if (!coln_Volume(o, &box, &aabb, &oriented)) return false;
    if (oriented) return GEO_fn_bPointInOrientedBox(&box, &p);
    // The bounds are inclusive: with a minimum of 0 and a maximum of 2, a coordinate of exactly 2
    // is inside.
    return aabb.stMin.x <= p.x && aabb.stMin.y <= p.y && aabb.stMin.z <= p.z && p.x <= aabb.stMax.x &&
           p.y <= aabb.stMax.y && p.z <= aabb.stMax.z;
}

bool coln_VolumesOverlap(OBJ_cl_GameObject* a, OBJ_cl_GameObject* b) {
    GEO_st_OrientedBox boxA, boxB;
    GEO_st_Box aabbA, aabbB;
    bool orientedA = false, orientedB = false;
    // If either object lacks a volume the answer is false, and both boxes are known to be filled
    // before the flags select a test.
    if (!coln_Volume(a, &boxA, &aabbA, &orientedA) || !coln_Volume(b, &boxB, &aabbB, &orientedB)) return false;
    if (orientedA && orientedB) return GEO_fn_bOrientedBoxesOverlap(&boxA, &boxB);
    // The mixed test takes the oriented box first and the axis-aligned one second, so the next
    // line swaps the objects' roles. Overlap is symmetric, so the answer does not depend on which
    // is which.
    if (orientedA) return GEO_fn_bOrientedBoxesOverlapSAT(&boxA, &aabbB);
    if (orientedB) return GEO_fn_bOrientedBoxesOverlapSAT(&boxB, &aabbA);
    // Boxes that merely touch count as overlapping: [0, 1] and [1, 2] pass on an axis because 1 <=
    // 1. One separated axis is enough to answer false.
    return aabbA.stMin.x <= aabbB.stMax.x && aabbB.stMin.x <= aabbA.stMax.x && aabbA.stMin.y <= aabbB.stMax.y &&
           aabbB.stMin.y <= aabbA.stMax.y && aabbA.stMin.z <= aabbB.stMax.z && aabbB.stMin.z <= aabbA.stMax.z;
}

// ---- The collision set ---------------------------------------------------------------------------
const COL_st_CollisionModel* coln_SetModel() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_CollisionObject) || !o->m_pstCollisionObject) return nullptr;
    const COL_st_CollisionModel* m = o->m_pstCollisionObject->pstModel;
    // A model without an entry array is treated as no set at all, so COL_FindNextSetEntry can
    // index m_ppvEntries without testing it again.
    return m && m->m_ppvEntries ? m : nullptr;
}

}  // namespace

// ---- The collision info ------------------------------------------------------------------------

AI_Word AI_Function_COL_IsZoneDataValid(const AI_Word*) {
    const OBJ_st_CollisionInfo* c = coln_Info();
    return AI_fn_ulBoolWord(c && coln_ZoneValid(c));
}

// The second argument's bits are cleared first, then the first argument's are set, so a bit named
// in both ends up set. With flags 0x0C, set 0x10 and clear 0x14, the steps give 0x08 and then
// 0x18.
AI_Word AI_Function_COL_ChangeFlags(const AI_Word* args) {
    if (OBJ_st_CollisionInfo* c = coln_Info())
        coln_FlagsB(c) = uint8_t((coln_FlagsB(c) & ~AI_fn_ucWordByte(args[1])) | AI_fn_ucWordByte(args[0]));
    return 0;
}

// Answers the matching bits themselves, not 0 or 1: flags 0x0C tested with 0x18 give 0x08. A
// script should compare with 0, not with 1.
AI_Word AI_Function_COL_TestFlags(const AI_Word* args) {
    OBJ_st_CollisionInfo* c = coln_Info();
    return c ? coln_FlagsB(c) & AI_fn_ucWordByte(args[0]) : 0;
}

// Reads a different state byte from the one COL_SetByteA writes, so a value set there does not
// come back here.
AI_Word AI_Function_COL_GetByteB(const AI_Word*) {
    const OBJ_st_CollisionInfo* c = coln_Info();
    return c ? c->aucState[2] : 0;
}

AI_Word AI_Function_COL_SetByteA(const AI_Word* args) {
    if (OBJ_st_CollisionInfo* c = coln_Info()) c->aucState[1] = AI_fn_ucWordByte(args[0]);
    return 0;
}

// A clear flag and a stored byte of 0 both answer 0; COL_TestFlags with 0x10 tells them apart.
AI_Word AI_Function_COL_GetByteValue(const AI_Word*) {
    OBJ_st_CollisionInfo* c = coln_Info();
    return c && (coln_FlagsB(c) & coln_kByteValue) ? c->ucContactByte : 0;
}

// The index is unsigned, so a negative script value becomes very large and fails the bound. The
// bound stands before the array access and must stay there.
AI_Word AI_Function_COL_HasClassValue(const AI_Word* args) {
    const OBJ_st_CollisionInfo* c = coln_Info();
    const uint32_t k = args[0];
    return AI_fn_ulBoolWord(c && coln_ZoneValid(c) && k < coln_kClasses && c->auwCounters[k] != 0);
}

// Answers 0 for invalid zone data, for an index past the classes and for a counter at 0 alike.
// COL_IsZoneDataValid separates the first case.
AI_Word AI_Function_COL_GetClassValue(const AI_Word* args) {
    const OBJ_st_CollisionInfo* c = coln_Info();
    const uint32_t k = args[0];
    return c && coln_ZoneValid(c) && k < coln_kClasses ? c->auwCounters[k] : 0;
}

// Stores the cosine of an angle given in radians, not the angle: 0 is kept as 1, and a larger
// angle up to pi gives a smaller value. Code reading afSlopes must compare cosines. The zone data
// need not be valid for this.
AI_Word AI_Function_COL_SetClassAngle(const AI_Word* args) {
    OBJ_st_CollisionInfo* c = coln_Info();
    const uint32_t k = args[0];
    if (c && k < coln_kAngles) c->afSlopes[k] = std::cos(AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_COL_GetFirstContact(const AI_Word* args) {
    OBJ_st_CollisionInfo* c = coln_Info();
    const bool valid = c && (coln_FlagsB(c) & coln_kFirstContact);
    return coln_WriteContact(args[0], valid ? &c->stFirstContact : nullptr);
}

// Stricter than the first contact, which needs only its own flag: here the flag, a nonzero contact
// value and valid zone data must all hold, or the script gets the zero vector.
AI_Word AI_Function_COL_GetSecondContact(const AI_Word* args) {
    OBJ_st_CollisionInfo* c = coln_Info();
    const bool valid =
        c && (coln_FlagsB(c) & coln_kSecondContact) && c->uwSecondContactValue != 0 && coln_ZoneValid(c);
    return coln_WriteContact(args[0], valid ? &c->stSecondContact : nullptr);
}

AI_Word AI_Function_COL_SetValueA(const AI_Word* args) {
    if (OBJ_st_CollisionInfo* c = coln_Info()) c->fScale1 = AI_fn_fWordFloat(args[0]);
    return 0;
}

AI_Word AI_Function_COL_SetValueB(const AI_Word* args) {
    if (OBJ_st_CollisionInfo* c = coln_Info()) c->fScale2 = AI_fn_fWordFloat(args[0]);
    return 0;
}

AI_Word AI_Function_COL_SetValueC(const AI_Word* args) {
    if (OBJ_st_CollisionInfo* c = coln_Info()) c->fScale3 = AI_fn_fWordFloat(args[0]);
    return 0;
}

// args[0] is the address the result goes to, not a script parameter. The zero vector is written
// when there is no info, so the destination does not keep old contents.
AI_Word AI_Function_COL_GetVectorA(const AI_Word* args) {
    const OBJ_st_CollisionInfo* c = coln_Info();
    return AI_fn_ulWriteWordValue(args[0], c ? c->stInputA : MATH_st_Vector{0.0f, 0.0f, 0.0f});
}

AI_Word AI_Function_COL_GetVectorB(const AI_Word* args) {
    const OBJ_st_CollisionInfo* c = coln_Info();
    return AI_fn_ulWriteWordValue(args[0], c ? c->stInputB : MATH_st_Vector{0.0f, 0.0f, 0.0f});
}

AI_Word AI_Function_COL_GetByteC(const AI_Word*) {
    const OBJ_st_CollisionInfo* c = coln_Info();
    return c ? c->ucImpactKindCount : 0;
}

// The bound is the size of the array, not the count COL_GetByteC answers. A script walking the
// kinds should stop at that count itself, as entries past it are still returned.
AI_Word AI_Function_COL_GetArrayByte(const AI_Word* args) {
    const OBJ_st_CollisionInfo* c = coln_Info();
    const uint8_t i = AI_fn_ucWordByte(args[0]);
    return c && i < std::size(c->aucImpactKinds) ? c->aucImpactKinds[i] : 0;
}

AI_Word AI_Function_COL_GetWord(const AI_Word*) {
    const OBJ_st_CollisionInfo* c = coln_Info();
    return c && coln_ZoneValid(c) ? AI_fn_ulPointerWord(c->pvLink) : 0;
}

AI_Word AI_Function_COL_GetVectorC(const AI_Word* args) {
    const OBJ_st_CollisionInfo* c = coln_Info();
    return AI_fn_ulWriteWordValue(args[0], c ? c->stFirstVector : MATH_st_Vector{0.0f, 0.0f, 0.0f});
}

// The vector is read into a local first, so an unreadable argument leaves the stored one
// untouched.
AI_Word AI_Function_COL_SetVectorC(const AI_Word* args) {
    OBJ_st_CollisionInfo* c = coln_Info();
    MATH_st_Vector v;
    if (c && AI_fn_bReadWordValue(args[0], &v)) c->stFirstVector = v;
    return 0;
}

// ---- The collision set -------------------------------------------------------------------------

AI_Word AI_Function_COL_GetSetEntryCount(const AI_Word*) {
    const COL_st_CollisionModel* m = coln_SetModel();
    // This count can exceed what COL_FindNextSetEntry reaches, since that search covers entries 0
    // to 254 only.
    return m ? m->m_uwEntryCount : 0;
}

// An entry's key is its first byte; -1 as the start searches from entry 0.
AI_Word AI_Function_COL_FindNextSetEntry(const AI_Word* args) {
    const COL_st_CollisionModel* m = coln_SetModel();
    // 255 means not found here. An entry index of 255 would look the same, which is why the loop
    // below stops before it.
    if (!m) return 255;
    const uint8_t key = AI_fn_ucWordByte(args[0]);
    // Only the low 16 bits count, read as signed: 0xFFFF becomes -1, and the search begins at
    // entry 0.
    const int32_t start = int16_t(uint16_t(args[1]));
    // The start is exclusive, so passing back the last answer continues the search. With keys {7,
    // 3, 7} and key 7, the starts -1, 0 and 2 answer 0, 2 and 255. A start below -1 gives a
    // negative index and ends at once with 255.
    for (int32_t i = start + 1; i >= 0 && i < m->m_uwEntryCount && i < 255; ++i) {
        const auto* entry = static_cast<const uint8_t*>(m->m_ppvEntries[i]);
        if (entry && entry[0] == key) return uint32_t(i);
    }
    return 255;
}

// ---- Bounding volume and overlaps -----------------------------------------------------------------

AI_Word AI_Function_COL_IsPointInside(const AI_Word* args) {
    MATH_st_Vector p;
    // The read comes first in the condition, so p is not used unless it was filled.
    return AI_fn_ulBoolWord(AI_fn_bReadWordValue(args[0], &p) && coln_PointInside(AI_fn_poCurrentObject(), p));
}

AI_Word AI_Function_COL_IsObjectInside(const AI_Word* args) {
    OBJ_cl_GameObject* other = AI_fn_poWordObject(args[0], "COL_IsObjectInside");
    // Only the other object's position is tested, as a single point; its own volume plays no part.
    // Without a position the answer is 0, not a test of the origin.
    if (!other || !(other->m_ulIdentity & OBJ_k_Id_Position) || !other->m_pvTransform) return 0;
    return AI_fn_ulBoolWord(coln_PointInside(AI_fn_poCurrentObject(), coln_Position(other)));
}

// True when the object is one of the current object's overlap links and the
// two volumes overlap.
AI_Word AI_Function_COL_IsOverlapping(const AI_Word* args) {
    OBJ_cl_GameObject* self = AI_fn_poCurrentObject();
    OBJ_cl_GameObject* target = AI_fn_poWordObject(args[0], "COL_IsOverlapping");
    if (!self || !target || !(self->m_ulIdentity & OBJ_k_Id_OverlapList) || !self->m_pstExtended) return 0;
    const OBJ_st_Extended* e = self->m_pstExtended;
    // The link array may be null, so it is tested along with the index. Being linked is not
    // sufficient, as coln_VolumesOverlap also fails when either object has no volume.
    for (uint16_t i = 0; e->ppoOverlaps && i < e->uwOverlapCount; ++i) {
        OBJ_cl_GameObject* linked = e->ppoOverlaps[i];
        if (linked == target && coln_VolumesOverlap(self, linked)) return 1;
    }
    return 0;
}

// ---- Rays ----------------------------------------------------------------------------------------

AI_Word AI_Function_COL_RayHitsAny(const AI_Word* args) {
    MATH_st_Vector start, end;
    if (!AI_fn_bReadWordValue(args[0], &start) || !AI_fn_bReadWordValue(args[1], &end)) return 0;
    const MATH_st_Vector d{end.x - start.x, end.y - start.y, end.z - start.z};
    return AI_fn_ulBoolWord(PHY_fn_bRaycastAny(&start, &d, 1));
}

AI_Word AI_Function_COL_RayClosestObject(const AI_Word* args) {
    const PHY_st_ShapeInstance* s = coln_CastClosest(args);
    return s ? AI_fn_ulPointerWord(s->m_poObject) : 0;
}

AI_Word AI_Function_COL_RayClosestShapeId(const AI_Word* args) {
    const PHY_st_ShapeInstance* s = coln_CastClosest(args);
    // A miss and a shape whose index is 0 answer alike; COL_RayClosestObject can tell a script
    // whether something was hit.
    return s ? s->m_ucShapeIndex : 0;
}

AI_Word AI_Function_COL_GetLastClosestShapeId(const AI_Word*) { return PHY_fn_ucLastClosestShapeIndex(); }

// The signed hit count is passed on as a word with its bits unchanged. The hits stay in the list
// for COL_GetHit until the next all-hit cast clears it.
AI_Word AI_Function_COL_RayCastAll(const AI_Word* args) { return AI_Word(coln_CastAllList(args)); }
AI_Word AI_Function_COL_RayCastAllArray(const AI_Word* args) { return AI_Word(coln_CastAllArray(args)); }

AI_Word AI_Function_COL_RayNearest(const AI_Word* args) {
    // The returned count is not needed, because coln_PushNearest reads the count the cast stored.
    // The other hits remain readable through COL_GetHit afterwards.
    coln_CastAllList(args);
    return coln_PushNearest();
}

AI_Word AI_Function_COL_RayNearestArray(const AI_Word* args) {
    coln_CastAllArray(args);
    return coln_PushNearest();
}

// An index at or past the last cast's count pushes a record with no hit.
AI_Word AI_Function_COL_GetHit(const AI_Word* args) {
    const uint32_t index = args[0];
    // The index is unsigned, so a negative one fails the first test. The second test protects the
    // read if the physics list holds fewer hits than the last cast reported.
    if (index < coln_g_ulHitCount && index < PHY_g_stAllHits.m_ulCount)
        coln_g_stReadBack = coln_Record(BAS_fn_pGetData(&PHY_g_stAllHits)[index]);
    else
        coln_g_stReadBack = coln_st_HitRecord{};
    return AI_fn_ulReturnPushedValue(&coln_g_stReadBack, sizeof(coln_g_stReadBack));
}

AI_Word AI_Function_COL_ResetSphereQuery(const AI_Word* args) {
    PHY_g_oObjectInSphereReport.m_ucAllowDuplicates = AI_fn_ucWordByte(args[4]);
    // The entries and the found total are reset together, so they agree on an empty result;
    // COL_GetSphereQueryEntry then pushes a zero record for index 0.
    BAS_fn_vClearArray(&PHY_g_oObjectInSphereReport.m_stEntries);
    PHY_g_oObjectInSphereReport.m_ulFound = 0;
    return 0;
}

AI_Word AI_Function_COL_GetSphereQueryEntry(const AI_Word* args) {
    const uint32_t index = args[0];
    const BAS_st_Array<PHY_st_SphereEntry>& list = PHY_g_oObjectInSphereReport.m_stEntries;
    // Cleared first, so an index past the list pushes an all-zero record and not the previous
    // entry. Index 0 is a normal value in its byte fields, so the object word is the one to test.
    coln_g_stSphereEntry = coln_st_SphereRecord{};
    if (index < list.m_ulCount) {
        const PHY_st_SphereEntry& e = BAS_fn_pGetData(&list)[index];
        coln_g_stSphereEntry = {AI_fn_ulPointerWord(e.m_poObject), e.m_ucIndex, e.m_ucPartIndex, e.m_ucPrimitive, 0};
    }
    return AI_fn_ulReturnPushedValue(&coln_g_stSphereEntry, sizeof(coln_g_stSphereEntry));
}

// ---- Geometry ------------------------------------------------------------------------------------

// How well a ray from the origin along the direction aims at a sphere
// within the range: (score, miss per unit of distance, 1), or (0, 0, -1)
// for a target out of range or behind. The limits come as one argument, the
// address of two floats (range, factor), as vectors do; limits that cannot be
// read count as a target out of range.
AI_Word AI_Function_COL_AimScore(const AI_Word* args) {
    MATH_st_Vector p, d, q;
    AI_fn_bReadWordValue(args[1], &p);
    AI_fn_bReadWordValue(args[2], &d);
    AI_fn_bReadWordValue(args[4], &q);
    const MATH_st_Vector none{0.0f, 0.0f, -1.0f};
    const auto* limits = static_cast<const float*>(AI_fn_pWordBlock(args[3], 2 * sizeof(float), "COL_AimScore limits"));
    if (!limits) return AI_fn_ulWriteWordValue(args[0], none);
    float range, factor;
    std::memcpy(&range, &limits[0], sizeof(range));
    std::memcpy(&factor, &limits[1], sizeof(factor));
    const float radius = AI_fn_fWordFloat(args[5]);
    const MATH_st_Vector v{q.x - p.x, q.y - p.y, q.z - p.z};
    const float n2 = v.x * v.x + v.y * v.y + v.z * v.z;
    const float n = std::sqrt(n2);
    // Written as a negation so that a NaN distance is rejected too. A target at exactly the range
    // counts as out of range.
    if (!(n < range)) return AI_fn_ulWriteWordValue(args[0], none);
    // The distance to the target measured along the ray. This holds only for a direction of unit
    // length, which the caller must supply, as nothing here normalises it.
    const float a = v.x * d.x + v.y * d.y + v.z * d.z;
    if (a < 0.0f) return AI_fn_ulWriteWordValue(args[0], none);
    // Keeps the division by a further down away from zero, for a target at the origin or square to
    // the direction. The third value is still 1, so it counts as in range.
    if (a < 1e-6f) return AI_fn_ulWriteWordValue(args[0], MATH_st_Vector{-radius, 0.0f, 1.0f});
    // By Pythagoras the root is the distance from the ray to the sphere's centre; fabs stops
    // rounding from giving the root of a tiny negative number. For v = (3, 0, 4), d = (0, 0, 1),
    // radius 1 and factor 0.5: a = 4, the root is 3, m = 2, and the result is (0, 0.5, 1). A
    // negative m means the ray passes through the sphere.
    const float m = std::sqrt(std::fabs(n2 - a * a)) - radius;
    return AI_fn_ulWriteWordValue(args[0], MATH_st_Vector{m - factor * a, m / a, 1.0f});
}

AI_Word AI_Function_COL_UtilCapsuleTest(const AI_Word* args) {
    MATH_st_Vector a, b, c, d;
    // An unreadable point answers 0 before the test is called, which a script cannot tell from a
    // test that itself answers 0.
    if (!AI_fn_bReadWordValue(args[0], &a) || !AI_fn_bReadWordValue(args[2], &b) || !AI_fn_bReadWordValue(args[3], &c) ||
        !AI_fn_bReadWordValue(args[5], &d))
        return 0;
    return AI_Word(PHY_fn_lUtilCapsuleTest(&a, AI_fn_fWordFloat(args[1]), &b, &c, AI_fn_fWordFloat(args[4]), &d));
}

// In a signature the letter before the colon is the result and those after it are the parameters.
// A V result puts its destination address in args[0] and shifts the parameters by one: in
// "V:ppppf" they are args[1] to args[5]. With other results they start at args[0]. A signature and
// its native's indexes must therefore change together.
const AI_st_NativePair* AI_fn_pNativesCOL_Rays(size_t* pCount) {
    static const AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x226, COL_ResetSphereQuery, "i:iiiii"),
        AI_NATIVE(0x227, COL_GetSphereQueryEntry, "x:i"),
        AI_NATIVE(0x22A, COL_FindNextSetEntry, "c:ii"),
        AI_NATIVE(0x22B, COL_GetByteB, "c:"),
        AI_NATIVE(0x22C, COL_SetByteA, "n:i"),
        AI_NATIVE(0x22D, COL_SetValueA, "n:f"),
        AI_NATIVE(0x22E, COL_HasClassValue, "b:i"),
        AI_NATIVE(0x22F, COL_GetClassValue, "h:i"),
        AI_NATIVE(0x230, COL_IsZoneDataValid, "b:"),
        AI_NATIVE(0x231, COL_SetClassAngle, "n:if"),
        AI_NATIVE(0x232, COL_GetFirstContact, "V:"),
        AI_NATIVE(0x233, COL_GetSecondContact, "V:"),
        AI_NATIVE(0x234, COL_IsOverlapping, "b:o"),
        AI_NATIVE(0x235, COL_ChangeFlags, "n:ii"),
        AI_NATIVE(0x236, COL_TestFlags, "c:i"),
        AI_NATIVE(0x237, COL_GetByteValue, "c:"),
        AI_NATIVE(0x23A, COL_SetValueB, "n:f"),
        AI_NATIVE(0x23B, COL_SetValueC, "n:f"),
        AI_NATIVE(0x23C, COL_GetVectorA, "V:"),
        AI_NATIVE(0x23D, COL_GetVectorB, "V:"),
        AI_NATIVE(0x23E, COL_IsPointInside, "b:p"),
        AI_NATIVE(0x23F, COL_IsObjectInside, "b:o"),
        AI_NATIVE(0x24D, COL_RayHitsAny, "b:pp"),
        AI_NATIVE(0x24E, COL_RayClosestObject, "o:ppip"),
        AI_NATIVE(0x24F, COL_RayClosestShapeId, "c:ppip"),
        AI_NATIVE(0x250, COL_GetLastClosestShapeId, "c:"),
        AI_NATIVE(0x251, COL_GetByteC, "c:"),
        AI_NATIVE(0x252, COL_GetArrayByte, "c:i"),
        AI_NATIVE(0x253, COL_GetWord, "i:"),
        AI_NATIVE(0x256, COL_GetVectorC, "V:"),
        AI_NATIVE(0x257, COL_SetVectorC, "n:p"),
        AI_NATIVE(0x25A, COL_GetSetEntryCount, "h:"),
        AI_NATIVE(0x263, COL_GetHit, "x:i"),
        AI_NATIVE(0x264, COL_UtilCapsuleTest, "i:pfppfp"),
        AI_NATIVE(0x266, COL_AimScore, "V:ppppf"),
        AI_NATIVE(0x26D, COL_RayNearestArray, "x:ppiii"),
        AI_NATIVE(0x26E, COL_RayNearest, "x:ppiipi"),
        AI_NATIVE(0x26F, COL_RayCastAllArray, "i:ppiii"),
        AI_NATIVE(0x270, COL_RayCastAll, "i:ppiipi"),
    };
    *pCount = std::size(kEntries);
    // The table is static, so the pointer stays valid after the call and the caller has nothing to
    // free.
    return kEntries;
}
