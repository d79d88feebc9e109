// Collision shapes and joints of the current object's configuration (PHY).
//
// A shape is chosen by its index in the configuration, by its shape id (the
// first shape in index order with that id) or by its second id; a joint by
// its index, and a joint once released counts as missing. Without the shape
// or the joint, setters change nothing (and post nothing) and getters answer
// 0, 255, false or the zero vector.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesPHY.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "platform/physx/physx_api.h"

namespace {

using namespace phyn;

// 255 does two jobs here. It is the answer of the body and definition index getters for a missing
// shape, and it is also the m_ucShapeIndex value that sends the surface word getter to the mesh
// instead of to a shape set's primitive.
constexpr uint8_t phyShapes_kNone = 255;
constexpr uint16_t phyShapes_kNoSurface = 0xFFFF;
const MATH_st_Vector phyShapes_kZero{0.0f, 0.0f, 0.0f};

// ---- Shapes ---------------------------------------------------------------------------------
PHY_st_ShapeInstance* phyShapes_ShapeAt(AI_Word index) {
    // The dynamics record is looked up afresh on each call, so the index is read against whatever
    // object is current now. An object without dynamics gives null, just as a missing shape does,
    // and callers need only one test.
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    return d ? PHY_fn_poGetPartInstance(d, AI_fn_ucWordByte(index)) : nullptr;
}

// The first shape in index order whose id (or second id) is `id`.
PHY_st_ShapeInstance* phyShapes_ShapeById(AI_Word id, bool second) {
    // With `second` false the match is on m_ucShapeIndex, with true on m_ucSecondIndex. If the
    // shapes carry the ids 4, 7, 7, a search for 7 returns the one at index 1 and never reaches
    // index 2, which can then only be chosen by its index. A search for 255 by shape id matches
    // the first mesh shape, since 255 is a stored value like the others.
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    if (!d) return nullptr;
    const uint8_t want = AI_fn_ucWordByte(id);
    const uint8_t n = PHY_fn_ucGetCurrentPartCount(d);
    // A byte counter is enough because the count is a byte too: at most 255 shapes, so i stops at
    // 255 without wrapping.
    for (uint8_t i = 0; i < n; ++i) {
        PHY_st_ShapeInstance* s = PHY_fn_poGetPartInstance(d, i);
        // A slot without an instance is skipped and does not end the search.
        if (s && (second ? s->m_ucSecondIndex : s->m_ucShapeIndex) == want) return s;
    }
    return nullptr;
}

// Null passes through, so a getter can hand a lookup's result straight in. The result can be null
// for a shape that was found as well, when its record holds no physics shape, so callers test it
// before use.
NxShape* phyShapes_LayerShape(const PHY_st_ShapeInstance* s) { return s ? s->m_poShape : nullptr; }

// The two mask words that a native edits: (word and not clear) or set, then
// command 12 with the whole mask.
AI_Word phyShapes_EditMask(PHY_st_ShapeInstance* s, const AI_Word* a, bool high) {
    // Callers pass their arguments from the second word on, so a[0] is the first word after the
    // shape selector. The middle two words change places on the way: 10, 11, 12, 13 from the
    // script reach the edit function as 10, 12, 11, 13. Keep that swap when changing either side.
    if (!s) return 0;
    if (high) PHY_fn_vEditShapeMaskHigh(s, a[0], a[2], a[1], a[3]);
    else PHY_fn_vEditShapeMaskLow(s, a[0], a[2], a[1], a[3]);
    return 0;
}

// `word` indexes m_aulGroupsMask without a check; the four getters below pass 0 to 3. A result of
// 0 can mean an empty mask word or a missing shape.
AI_Word phyShapes_MaskWord(AI_Word index, int word) {
    const PHY_st_ShapeInstance* s = phyShapes_ShapeAt(index);
    return s ? s->m_aulGroupsMask[word] : 0;
}

// ---- Joints ---------------------------------------------------------------------------------
PHY_st_JointRecord* phyShapes_Joint(AI_Word index) {
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    // The engine hands the joint back as an untyped pointer, hence the cast.
    auto* r = d ? static_cast<PHY_st_JointRecord*>(PHY_fn_pGetJointInstance(d, AI_fn_ucWordByte(index))) : nullptr;
    // A released joint's record can still be found at its index, so the flag has to be tested
    // here. Natives that change or read a single joint go through this function to avoid working
    // on one that is gone.
    return r && !r->m_ucReleased ? r : nullptr;
}

}  // namespace

// ---- Shapes ---------------------------------------------------------------------------------

AI_Word AI_Function_PHY_SetShapeFlag(const AI_Word* args) {
    // Only bit 0 changes and the other flags are kept: 0x06 becomes 0x07 for a nonzero argument
    // and goes back to 0x06 for zero. The record is written directly, with no command posted.
    if (PHY_st_ShapeInstance* s = phyShapes_ShapeAt(args[0]))
        s->m_ucFlags = uint8_t(args[1] ? s->m_ucFlags | 0x01 : s->m_ucFlags & ~0x01);
    return 0;
}

// Only an object whose collision primitives make its shapes switches them.
AI_Word AI_Function_PHY_SetShapeCollision(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_ShapeSet)) return 0;
    // The command's second word says "disable" while the script's argument says "enable", so it is
    // inverted: a script value of 1 posts 0, and 0 posts 1.
    if (PHY_st_ShapeInstance* s = phyShapes_ShapeById(args[0], false))
        phyn_Post(PHY_k_CommandDisableShapeCollision, {PHY_fn_ulWordOfPointer(s), args[1] ? 0u : 1u});
    return 0;
}

// The shape is chosen by index here, unlike in the collision switch above, which takes a shape id.
// The material number is reduced to a byte before it is posted.
AI_Word AI_Function_PHY_SetShapeValue6(const AI_Word* args) {
    if (PHY_st_ShapeInstance* s = phyShapes_ShapeAt(args[0]))
        phyn_Post(PHY_k_CommandSetShapeMaterial, {PHY_fn_ulWordOfPointer(s), AI_fn_ucWordByte(args[1])});
    return 0;
}

// A shape-set shape reads its primitive's surface words; a mesh shape its
// mesh's.
AI_Word AI_Function_PHY_GetShapeSurfaceWord(const AI_Word* args) {
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    const uint8_t index = AI_fn_ucWordByte(args[0]), slot = AI_fn_ucWordByte(args[1]);
    // The lookup is written out instead of calling phyShapes_ShapeAt because the dynamics record
    // and the byte index are both needed again for the material query at the end.
    const PHY_st_ShapeInstance* s = d ? PHY_fn_poGetPartInstance(d, index) : nullptr;
    if (!s) return phyShapes_kNoSurface;
    // A mesh shape has no primitive id. Its slot is passed on unclamped, and this is the only path
    // that uses the third argument.
    if (s->m_ucShapeIndex == phyShapes_kNone) return PHY_fn_uwGetMeshSurfaceWord(s, slot, args[2]);
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    // Both identity bits and the pointer are tested before the extended record is followed. If one
    // of them fails, the set is null and the answer is 0xFFFF.
    const PHY_st_ShapeSet* set = o && (o->m_ulIdentity & OBJ_k_Id_ShapeSet) && (o->m_ulIdentity & OBJ_k_Id_Extended) &&
                                         o->m_pstExtended
                                     ? o->m_pstExtended->pstShapeSet
                                     : nullptr;
    // The shape's id must also name a primitive in the set, otherwise there are no surface words
    // to read.
    if (!set || !PHY_fn_pstGetShape(set, s->m_ucShapeIndex)) return phyShapes_kNoSurface;
    // Slots above 7 read slot 7: slot 3 stays 3, while 8 and 200 both become 7. The query takes
    // the shape's index in the configuration, not its shape id.
    return PHY_fn_uwGetPartMaterialId(d, o, index, slot < 8 ? slot : 7);
}

// The first word selects the shape and a + 1 hands over the remaining four as the mask edit. The
// six setters differ only in how they find the shape and in which half of the mask they edit.
AI_Word AI_Function_PHY_SetShapeMaskLowById(const AI_Word* a) {
    return phyShapes_EditMask(phyShapes_ShapeById(a[0], false), a + 1, false);
}
AI_Word AI_Function_PHY_SetShapeMaskLowBySecondId(const AI_Word* a) {
    return phyShapes_EditMask(phyShapes_ShapeById(a[0], true), a + 1, false);
}
AI_Word AI_Function_PHY_SetShapeMaskLow(const AI_Word* a) {
    return phyShapes_EditMask(phyShapes_ShapeAt(a[0]), a + 1, false);
}
AI_Word AI_Function_PHY_SetShapeMaskHighById(const AI_Word* a) {
    return phyShapes_EditMask(phyShapes_ShapeById(a[0], false), a + 1, true);
}
AI_Word AI_Function_PHY_SetShapeMaskHighBySecondId(const AI_Word* a) {
    return phyShapes_EditMask(phyShapes_ShapeById(a[0], true), a + 1, true);
}
AI_Word AI_Function_PHY_SetShapeMaskHigh(const AI_Word* a) {
    return phyShapes_EditMask(phyShapes_ShapeAt(a[0]), a + 1, true);
}

// The four mask getters choose by index only, so a shape known by its id cannot be passed to them
// directly.
AI_Word AI_Function_PHY_GetShapeMask0(const AI_Word* a) { return phyShapes_MaskWord(a[0], 0); }
AI_Word AI_Function_PHY_GetShapeMask1(const AI_Word* a) { return phyShapes_MaskWord(a[0], 1); }
AI_Word AI_Function_PHY_GetShapeMask2(const AI_Word* a) { return phyShapes_MaskWord(a[0], 2); }
AI_Word AI_Function_PHY_GetShapeMask3(const AI_Word* a) { return phyShapes_MaskWord(a[0], 3); }

// A zero second argument looks the shape up by shape id, a nonzero one by second id. A shape that
// was found proves that the object has dynamics, so phyn_Dynamics() needs no test of its own here.
AI_Word AI_Function_PHY_GetShapeBody(const AI_Word* args) {
    const PHY_st_ShapeInstance* s = phyShapes_ShapeById(args[0], AI_fn_ucWordByte(args[1]) != 0);
    return s ? PHY_fn_ucGetPartInstanceBody(phyn_Dynamics(), s) : phyShapes_kNone;
}

AI_Word AI_Function_PHY_GetShapeDefinitionIndex(const AI_Word* args) {
    const PHY_st_ShapeInstance* s = phyShapes_ShapeById(args[0], AI_fn_ucWordByte(args[1]) != 0);
    return s ? s->m_ucPartIndex : phyShapes_kNone;
}

// The byte is only stored in the shape's record; nothing is posted to the physics side.
AI_Word AI_Function_PHY_SetShapeByte(const AI_Word* args) {
    if (PHY_st_ShapeInstance* s = phyShapes_ShapeAt(args[0])) s->m_ucUserByte = AI_fn_ucWordByte(args[1]);
    return 0;
}

// The layer takes a size only for its own kind of shape: the commands are
// posted whatever the kind.
AI_Word AI_Function_PHY_SetSphereRadius(const AI_Word* args) {
    // The radius already arrives as a float's word, so it goes into the command unconverted.
    if (PHY_st_ShapeInstance* s = phyShapes_ShapeById(args[0], false))
        phyn_Post(PHY_k_CommandSetSphereRadius, {PHY_fn_ulWordOfPointer(s), args[1]});
    return 0;
}

AI_Word AI_Function_PHY_SetBoxSize(const AI_Word* args) {
    PHY_st_ShapeInstance* s = phyShapes_ShapeById(args[0], false);
    MATH_st_Vector v;
    // If the vector cannot be read, nothing is posted, so v is never used unset.
    if (!s || !AI_fn_bReadWordValue(args[1], &v)) return 0;
    // The components are turned back into words one by one, and are sent without scaling.
    phyn_Post(PHY_k_CommandSetBoxHalfExtents, {PHY_fn_ulWordOfPointer(s), PHY_fn_ulWordOfFloat(v.x),
                                               PHY_fn_ulWordOfFloat(v.y), PHY_fn_ulWordOfFloat(v.z)});
    return 0;
}

AI_Word AI_Function_PHY_SetCapsuleSize(const AI_Word* args) {
    if (PHY_st_ShapeInstance* s = phyShapes_ShapeById(args[0], false))
        phyn_Post(PHY_k_CommandSetCapsuleSize, {PHY_fn_ulWordOfPointer(s), args[1], args[2]});
    return 0;
}

AI_Word AI_Function_PHY_GetSphereRadius(const AI_Word* args) {
    // The lookup's result is passed on untested, so PHY_fn_fGetShapeSphereRadius has to accept
    // null.
    return AI_fn_ulFloatWord(PHY_fn_fGetShapeSphereRadius(phyShapes_ShapeById(args[0], false)));
}

// Only a box shape writes the vector: the caller's vector stays as it was
// for an id naming no box.
AI_Word AI_Function_PHY_GetBoxSize(const AI_Word* args) {
    const PHY_st_ShapeInstance* s = phyShapes_ShapeById(args[0], false);
    NxShape* shape = phyShapes_LayerShape(s);
    if (!shape || !shape->isBox()) return 0;
    MATH_st_Vector v;
    PHY_fn_vGetShapeBoxDimensions(s, &v);
    AI_fn_ulWriteWordValue(args[1], v);
    return 0;
}

AI_Word AI_Function_PHY_GetCapsuleRadius(const AI_Word* args) {
    NxShape* shape = phyShapes_LayerShape(phyShapes_ShapeById(args[0], false));
    // isCapsule returns the shape as a capsule, or null for another kind, so one test covers both
    // a missing shape and a wrong one.
    NxCapsuleShape* c = shape ? shape->isCapsule() : nullptr;
    return AI_fn_ulFloatWord(c ? c->getRadius() : 0.0f);
}

AI_Word AI_Function_PHY_GetCapsuleHeight(const AI_Word* args) {
    NxShape* shape = phyShapes_LayerShape(phyShapes_ShapeById(args[0], false));
    NxCapsuleShape* c = shape ? shape->isCapsule() : nullptr;
    // PhysX measures a capsule's height between the centres of its two end caps. With radius 0.5
    // and height 1, the whole capsule is 2 long.
    return AI_fn_ulFloatWord(c ? c->getHeight() : 0.0f);
}

// ---- Joints ---------------------------------------------------------------------------------

AI_Word AI_Function_PHY_GetJointCount(const AI_Word*) {
    // Released joints that still hold a slot are part of this count, which is why the next native
    // counts them separately. With 5 joints of which 2 are released, 3 are still usable.
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    return d ? PHY_fn_ucGetCurrentJointCount(d) : 0;
}

AI_Word AI_Function_PHY_GetReleasedJointCount(const AI_Word*) {
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    if (!d) return 0;
    uint32_t released = 0;
    const uint8_t n = PHY_fn_ucGetCurrentJointCount(d);
    for (uint8_t i = 0; i < n; ++i) {
        // The records are fetched directly because phyShapes_Joint hides the released ones, which
        // are the ones wanted here. A slot without a record is not counted.
        const auto* r = static_cast<const PHY_st_JointRecord*>(PHY_fn_pGetJointInstance(d, i));
        released += r && r->m_ucReleased ? 1 : 0;
    }
    return released;
}

AI_Word AI_Function_PHY_GetJointInfo(const AI_Word* args) {
    // The vector starts at zero and is written in either case, so a missing joint overwrites the
    // caller's buffer with zeros. The returned bool tells that apart from a joint whose three
    // values are all 0.
    MATH_st_Vector info = phyShapes_kZero;
    const bool live = phyShapes_Joint(args[0]) != nullptr;
    if (live) {
        uint8_t first = 0, second = 0;
        const int32_t type = PHY_fn_lGetDynamicsJointType(phyn_Dynamics(), AI_fn_ucWordByte(args[0]), &first, &second);
        // Three integers travel as floats in one vector: type 2 with first 0 and second 3 is
        // written as (2, 0, 3).
        info = {float(type), float(first), float(second)};
    }
    AI_fn_ulWriteWordValue(args[1], info);
    return AI_fn_ulBoolWord(live);
}

AI_Word AI_Function_PHY_SetJointVectors(const AI_Word* args) {
    PHY_st_JointRecord* r = phyShapes_Joint(args[0]);
    MATH_st_Vector a, b;
    // Both vectors must be read before the joint is touched, so it is never rebuilt from one new
    // vector and one unset one.
    if (r && AI_fn_bReadWordValue(args[1], &a) && AI_fn_bReadWordValue(args[2], &b)) PHY_fn_vRebuildJointFromVectors(r, &a, &b);
    return 0;
}

AI_Word AI_Function_PHY_SetJointVectorsB(const AI_Word* args) {
    PHY_st_JointRecord* r = phyShapes_Joint(args[0]);
    MATH_st_Vector v;
    if (r && AI_fn_bReadWordValue(args[1], &v)) PHY_fn_vRebuildJointFromVectorB(r, &v, AI_fn_fWordFloat(args[2]));
    return 0;
}

AI_Word AI_Function_PHY_SetJointAxis(const AI_Word* args) {
    PHY_st_JointRecord* r = phyShapes_Joint(args[0]);
    MATH_st_Vector v;
    if (r && AI_fn_bReadWordValue(args[1], &v)) PHY_fn_vSetJointGlobalAxis(r, &v);
    return 0;
}

AI_Word AI_Function_PHY_GetJointAxis(const AI_Word* args) {
    MATH_st_Vector v = phyShapes_kZero;
    if (PHY_st_JointRecord* r = phyShapes_Joint(args[0])) PHY_fn_vGetJointGlobalAxis(r, &v);
    // The write happens with or without a joint. This differs from the box size getter, which
    // leaves the caller's vector alone when it finds no box.
    AI_fn_ulWriteWordValue(args[1], v);
    return 0;
}

AI_Word AI_Function_PHY_SetJointAnchor(const AI_Word* args) {
    PHY_st_JointRecord* r = phyShapes_Joint(args[0]);
    MATH_st_Vector v;
    if (r && AI_fn_bReadWordValue(args[1], &v)) PHY_fn_vSetJointGlobalAnchor(r, &v);
    return 0;
}

AI_Word AI_Function_PHY_GetJointAnchor(const AI_Word* args) {
    MATH_st_Vector v = phyShapes_kZero;
    if (PHY_st_JointRecord* r = phyShapes_Joint(args[0])) PHY_fn_vGetJointGlobalAnchor(r, &v);
    AI_fn_ulWriteWordValue(args[1], v);
    return 0;
}

AI_Word AI_Function_PHY_SetJointSpringEnabled(const AI_Word* args) {
    if (PHY_st_JointRecord* r = phyShapes_Joint(args[0])) PHY_fn_vSetJointSpringEnabled(r, args[1] != 0);
    return 0;
}

// The target is an angle in degrees about the spring's axis.
AI_Word AI_Function_PHY_SetJointSpringMotor(const AI_Word* args) {
    PHY_st_JointRecord* r = phyShapes_Joint(args[0]);
    if (!r) return 0;
    // The angle goes into the y component: 90 becomes (0, 90, 0).
    const MATH_st_Vector target{0.0f, AI_fn_fWordFloat(args[1]), 0.0f};
    PHY_fn_vSetJointSpringTargetDeg(r, &target);
    PHY_fn_vSetJointSpringValue(r, AI_fn_fWordFloat(args[2]));
    PHY_fn_vSetJointMotorVelocity(r, AI_fn_fWordFloat(args[3]));
    return 0;
}

AI_Word AI_Function_PHY_SetJointEffector(const AI_Word* args) {
    PHY_st_JointRecord* r = phyShapes_Joint(args[0]);
    if (!r) return 0;
    // The second and third arguments go in together, the other two one at a time. The joint is
    // checked once beforehand, so either all of these settings are passed on or none are.
    PHY_fn_vSetJointEffectorDamper(r, AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]));
    PHY_fn_vSetJointSettingA(r, AI_fn_fWordFloat(args[3]));
    PHY_fn_vSetJointSettingB(r, AI_fn_fWordFloat(args[4]));
    return 0;
}

AI_Word AI_Function_PHY_SetJointMaxForce(const AI_Word* args) {
    if (PHY_st_JointRecord* r = phyShapes_Joint(args[0])) PHY_fn_vSetJointMaxForce(r, AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_PHY_GetJointMaxForce(const AI_Word* args) {
    // The engine query takes an index and not the checked record, so the test for a live joint has
    // to come first. The max torque getter below does the same.
    const bool live = phyShapes_Joint(args[0]) != nullptr;
    return AI_fn_ulFloatWord(live ? PHY_fn_fGetDynamicsJointMaxForce(phyn_Dynamics(), AI_fn_ucWordByte(args[0]))
                                  : 0.0f);
}

AI_Word AI_Function_PHY_SetJointMaxTorque(const AI_Word* args) {
    if (PHY_st_JointRecord* r = phyShapes_Joint(args[0])) PHY_fn_vSetJointMaxTorque(r, AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_PHY_GetJointMaxTorque(const AI_Word* args) {
    const bool live = phyShapes_Joint(args[0]) != nullptr;
    return AI_fn_ulFloatWord(live ? PHY_fn_fGetDynamicsJointMaxTorque(phyn_Dynamics(), AI_fn_ucWordByte(args[0]))
                                  : 0.0f);
}

AI_Word AI_Function_PHY_ReleaseJoint(const AI_Word* args) {
    // A joint already marked as released is not found, so it is not dropped a second time.
    if (PHY_st_JointRecord* r = phyShapes_Joint(args[0])) PHY_fn_vDropJoint(r);
    return 0;
}

// Nothing is known to give these two vectors: they answer the zero vector,
// so that the caller never reads a buffer left unwritten.
AI_Word AI_Function_PHY_GetJointVectorA(const AI_Word* args) {
    // args[0] is the result buffer, as in the controller's vector getters. The script's own
    // argument is not read, so every joint index gives the same answer.
    return AI_fn_ulWriteWordValue(args[0], phyShapes_kZero);
}
AI_Word AI_Function_PHY_GetJointVectorB(const AI_Word* args) {
    return AI_fn_ulWriteWordValue(args[0], phyShapes_kZero);
}

// These two numbers are registered so that a script calling them gets 0 and changes nothing.
AI_Word AI_Function_PHY_Nothing72F(const AI_Word*) { return 0; }
AI_Word AI_Function_PHY_Nothing732(const AI_Word*) { return 0; }

const AI_st_NativePair* AI_fn_pNativesPHY_Shapes(size_t* pCount) {
    // The array is static, so the returned pointer stays valid after the call and the caller must
    // not free it. The count comes from the array itself and follows any added entry. The mask
    // getters are registered in falling order: 0x711 reads word 3 and 0x714 reads word 0. Each
    // function must match the argument string beside it, because the functions read args by
    // position without checking how many there are.
    static const AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x170, PHY_SetShapeFlag, "n:ii"),
        AI_NATIVE(0x174, PHY_SetShapeCollision, "n:ii"),
        AI_NATIVE(0x1C8, PHY_SetShapeValue6, "n:ii"),
        AI_NATIVE(0x1C9, PHY_GetShapeSurfaceWord, "i:iii"),
        AI_NATIVE(0x70B, PHY_SetShapeMaskLowById, "i:iiiii"),
        AI_NATIVE(0x70C, PHY_SetShapeMaskLowBySecondId, "i:iiiii"),
        AI_NATIVE(0x70D, PHY_SetShapeMaskLow, "i:iiiii"),
        AI_NATIVE(0x70E, PHY_SetShapeMaskHighById, "i:iiiii"),
        AI_NATIVE(0x70F, PHY_SetShapeMaskHighBySecondId, "i:iiiii"),
        AI_NATIVE(0x710, PHY_SetShapeMaskHigh, "i:iiiii"),
        AI_NATIVE(0x711, PHY_GetShapeMask3, "i:i"),
        AI_NATIVE(0x712, PHY_GetShapeMask2, "i:i"),
        AI_NATIVE(0x713, PHY_GetShapeMask1, "i:i"),
        AI_NATIVE(0x714, PHY_GetShapeMask0, "i:i"),
        AI_NATIVE(0x715, PHY_GetShapeBody, "c:ii"),
        AI_NATIVE(0x716, PHY_GetShapeDefinitionIndex, "c:ii"),
        AI_NATIVE(0x717, PHY_SetSphereRadius, "n:if"),
        AI_NATIVE(0x718, PHY_SetBoxSize, "n:ip"),
        AI_NATIVE(0x719, PHY_SetCapsuleSize, "n:iff"),
        AI_NATIVE(0x71A, PHY_GetSphereRadius, "f:i"),
        AI_NATIVE(0x71B, PHY_GetBoxSize, "n:ip"),
        AI_NATIVE(0x71C, PHY_GetCapsuleRadius, "f:i"),
        AI_NATIVE(0x71D, PHY_GetCapsuleHeight, "f:i"),
        AI_NATIVE(0x71E, PHY_GetJointCount, "c:"),
        AI_NATIVE(0x71F, PHY_SetJointVectors, "n:ipp"),
        AI_NATIVE(0x720, PHY_SetJointVectorsB, "n:ipf"),
        AI_NATIVE(0x721, PHY_SetJointAxis, "n:ip"),
        AI_NATIVE(0x722, PHY_GetJointAxis, "n:ip"),
        AI_NATIVE(0x723, PHY_SetJointAnchor, "n:ip"),
        AI_NATIVE(0x724, PHY_GetJointAnchor, "n:ip"),
        AI_NATIVE(0x725, PHY_SetJointSpringEnabled, "n:ii"),
        AI_NATIVE(0x726, PHY_SetJointSpringMotor, "n:ifff"),
        AI_NATIVE(0x727, PHY_SetJointEffector, "n:iffff"),
        AI_NATIVE(0x728, PHY_GetJointInfo, "b:ip"),
        AI_NATIVE(0x729, PHY_GetReleasedJointCount, "c:"),
        AI_NATIVE(0x72A, PHY_SetJointMaxForce, "n:if"),
        AI_NATIVE(0x72B, PHY_GetJointMaxForce, "f:i"),
        AI_NATIVE(0x72C, PHY_SetJointMaxTorque, "n:if"),
        AI_NATIVE(0x72D, PHY_GetJointMaxTorque, "f:i"),
        AI_NATIVE(0x72E, PHY_ReleaseJoint, "n:i"),
        AI_NATIVE(0x72F, PHY_Nothing72F, "n:"),
        AI_NATIVE(0x730, PHY_GetJointVectorA, "V:i"),
        AI_NATIVE(0x731, PHY_GetJointVectorB, "V:i"),
        AI_NATIVE(0x732, PHY_Nothing732, "n:"),
        AI_NATIVE(0x748, PHY_SetShapeByte, "n:ii"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
