// Actor records: creation, release, pose reads and the command wrappers.
#include "engine/simulation/physics/detail/PHY_Actor.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"

namespace {

using Word = PHY_tdul_Word;

// The body's placeholder sphere: a body cannot be made without a shape, so
// it gets this one and loses it at once.
constexpr uint32_t kActPlaceholderRadiusBits = 0x3BFED369;

Word ActF(float f) { return PHY_fn_ulWordOfFloat(f); }

// `count` is in words, while the queue is told a size in bytes.
void ActPush(uint32_t id, const Word* words, uint32_t count) {
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, id, words, count * static_cast<uint32_t>(sizeof(Word)));
}

// Null both for a missing record and for one whose actor is gone; the wrappers below then drop
// their command silently. PHY_fn_vQueueActorRelease clears the pointer, so nothing more can be
// queued for a released actor through its record.
NxActor* ActLive(const PHY_st_ActorRecord* record) { return record ? record->m_poActor : nullptr; }

void ActPushVector(PHY_st_ActorRecord* record, uint32_t id, const MATH_st_Vector* v) {
    NxActor* a = ActLive(record);
    if (!a || !v) return;
    const Word w[4] = {PHY_fn_ulWordOfPointer(a), ActF(v->x), ActF(v->y), ActF(v->z)};
    ActPush(id, w, 4);
}

// Forces: vector then mode (29, 30, 35, 36).
void ActPushForce(PHY_st_ActorRecord* record, uint32_t id, const MATH_st_Vector* v, uint32_t mode) {
    NxActor* a = ActLive(record);
    if (!a || !v) return;
    const Word w[5] = {PHY_fn_ulWordOfPointer(a), ActF(v->x), ActF(v->y), ActF(v->z), mode};
    ActPush(id, w, 5);
}

void ActPushForceAtPos(PHY_st_ActorRecord* record, uint32_t id, const MATH_st_Vector* f, const MATH_st_Vector* p,
                       uint32_t mode) {
    NxActor* a = ActLive(record);
    if (!a || !f || !p) return;
    // Eight words: actor, force, point, mode. Forces and impulses share the same ids and differ in
    // the mode word alone.
    const Word w[8] = {PHY_fn_ulWordOfPointer(a), ActF(f->x), ActF(f->y), ActF(f->z),
                       ActF(p->x),                ActF(p->y), ActF(p->z), mode};
    ActPush(id, w, 8);
}

// 31 world force at world position, 32 at local position, 33 local force at
// world position, 34 at local position.
uint32_t ActForceAtPosId(bool localForce, bool localPosition) {
    // Depends on the four ids being consecutive: a local force at a world position is 31 + 2 = 33.
    return 31u + (localForce ? 2u : 0u) + (localPosition ? 1u : 0u);
}

void ActPushFlag(PHY_st_ActorRecord* record, uint32_t id, uint32_t flag) {
    NxActor* a = ActLive(record);
    if (!a) return;
    const Word w[2] = {PHY_fn_ulWordOfPointer(a), flag};
    ActPush(id, w, 2);
}

// The rotation rows of an engine matrix in the layer's row-major order.
void ActRotationWords(const MATH_st_Matrix* m, Word* out) {
    // The engine keeps each axis in a row of four floats, so this copy transposes: row 0 of the
    // output is e[0], e[4], e[8]. PHY_fn_vMatrixToPose swaps in the same way. The two must stay in
    // step, or a queued rotation would turn opposite to the one given at creation.
    const float* e = MATH_fn_pfMatrix(m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * r + c] = ActF(e[4 * c + r]);
}

PHY_st_Pool* ActPool() { return PHY_g_pstScene ? PHY_g_pstScene->m_pstActorPool : nullptr; }

}  // namespace

void PHY_fn_vMatrixToPose(const MATH_st_Matrix* matrix, NxMat34* pose) {
    // Identity first, so a null matrix puts the actor unrotated at the origin.
    pose->id();
    if (!matrix) return;
    // Scale is not taken out here, so the matrix should already have axis rows of unit length.
    const float* e = MATH_fn_pfMatrix(matrix);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) pose->M.m[c][r] = e[4 * r + c];
    pose->t = NxVec3(e[12], e[13], e[14]);
}

void PHY_fn_vPoseToMatrix(const NxMat34* pose, MATH_st_Matrix* matrix) {
    float* e = MATH_fn_pfMatrix(matrix);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) e[4 * r + c] = pose->M.m[c][r];
        // With e[15] below this fills the fourth column with 0, 0, 0, 1, so `matrix` may come in
        // uninitialised.
        e[4 * r + 3] = 0.0f;
    }
    e[12] = pose->t.x;
    e[13] = pose->t.y;
    e[14] = pose->t.z;
    e[15] = 1.0f;
}

PHY_st_ActorRecord* PHY_fn_pTakeActorRecord() {
    PHY_st_Pool* pool = ActPool();
    auto* r = pool ? static_cast<PHY_st_ActorRecord*>(PHY_fn_pvTakePoolEntry(pool)) : nullptr;
    if (!r) return nullptr;
    // Entries go back to the pool and are used again, so old values are overwritten here. A fresh
    // record has no owner, and PHY_fn_vReleaseActor ignores records without one, so m_poOwner must
    // be set before that call can work.
    r->m_poActor = nullptr;
    r->m_poOwner = nullptr;
    r->m_fPushValue = PHY_k_ActorPushValue;
    r->m_ulPushFrame = 0;
    r->m_ucIndex = PHY_k_NoIndex;
    r->m_ucFlags = 0;
    return r;
}

void PHY_fn_vCreateActorFromShape(PHY_st_ActorRecord* record, NxShapeDesc* shape, bool dynamic,
                                  const MATH_st_Matrix* pose) {
    PHY_st_Scene* s = PHY_g_pstScene;
    if (!record || !shape || !s || !s->m_poScene) return;
    shape->shapeFlags &= ~static_cast<NxU32>(NX_SF_VISUALIZATION);
    NxActorDesc desc;
    desc.shapes.pushBack(shape);
    PHY_fn_vMatrixToPose(pose, &desc.globalPose);
    // Declared outside the branch because desc.body points at it until createActor returns.
    NxBodyDesc body;
    // A mesh stays static even when `dynamic` is set, and then marks the scene as changed like
    // other static actors.
    const bool withBody = dynamic && shape->getType() != NX_SHAPE_MESH;
    if (withBody) desc.body = &body;
    else s->m_ucSceneChanged = 1;
    NxActor* actor = s->m_poScene->createActor(desc);
    record->m_poActor = actor;
    record->m_ucIndex = PHY_k_NoIndex;
    record->m_poOwner = nullptr;
    if (!actor) return;
    s->m_ucShapesChanged = 1;
    actor->setGroup(1);
    // Back link from the layer's actor to its record, so the record must keep its address while
    // the link is in use.
    actor->userData = record;
    // New bodies start kinematic: forces do not move them until PHY_fn_vQueueActorKinematic is
    // called with false.
    if (withBody) actor->raiseBodyFlag(NX_BF_KINEMATIC);
}

namespace {
// A record whose actor the layer refused goes straight back to the pool.
PHY_st_ActorRecord* ActKeepOrReturn(PHY_st_ActorRecord* r) {
    // When null comes back the record already belongs to the pool again, so callers must not touch
    // their old pointer.
    if (r->m_poActor) return r;
    DBG_fn_vError("PHY: the physics layer refused an actor; the body is skipped\n");
    PHY_fn_vReturnPoolEntry(ActPool(), r);
    return nullptr;
}
}  // namespace

PHY_st_ActorRecord* PHY_fn_pNewBodyActor(const MATH_st_Matrix* pose) {
    PHY_st_ActorRecord* r = PHY_fn_pTakeActorRecord();
    if (!r) return nullptr;
    NxSphereShapeDesc sphere;
    float radius;
    // Copies the bit pattern as it is; a plain assignment would convert the integer's value
    // instead.
    std::memcpy(&radius, &kActPlaceholderRadiusBits, sizeof(radius));
    sphere.radius = radius;
    PHY_fn_vCreateActorFromShape(r, &sphere, true, pose);
    if (!ActKeepOrReturn(r)) return nullptr;
    // The count is checked because getShapes()[0] needs at least one entry. The body is left
    // without the placeholder, ready for its real shapes.
    if (r->m_poActor->getNbShapes() > 0) r->m_poActor->releaseShape(*r->m_poActor->getShapes()[0]);
    return r;
}

PHY_st_ActorRecord* PHY_fn_pNewShapeActor(PHY_st_Scene* scene, NxShapeDesc* shape, const MATH_st_Matrix* pose) {
    // The record pool and the creating scene are both reached through PHY_g_pstScene, so a
    // different scene is refused.
    if (!scene || scene != PHY_g_pstScene || !shape) return nullptr;
    PHY_st_ActorRecord* r = PHY_fn_pTakeActorRecord();
    if (!r) return nullptr;
    PHY_fn_vCreateActorFromShape(r, shape, false, pose);
    return ActKeepOrReturn(r);
}

PHY_st_ActorRecord* PHY_fn_pWrapActor(NxActor* actor) {
    if (!actor) return nullptr;
    PHY_st_ActorRecord* r = PHY_fn_pTakeActorRecord();
    // On failure the actor has not been touched and stays with the caller.
    if (!r) return nullptr;
    r->m_poActor = actor;
    actor->setGroup(1);
    actor->userData = r;
    return r;
}

void PHY_fn_vReleaseActor(PHY_st_ActorRecord* record) {
    if (!record || !record->m_poOwner) return;
    // Must be asked before the release is queued, because that call clears m_poActor.
    if (record->m_poActor && !record->m_poActor->isDynamic() && PHY_g_pstScene) PHY_g_pstScene->m_ucSceneChanged = 1;
    PHY_fn_vQueueActorRelease(record);
    if (PHY_st_Pool* pool = ActPool()) PHY_fn_vReturnPoolEntry(pool, record);
}

// ---- Reads ---------------------------------------------------------------------------------------------------
void PHY_fn_vGetActorOrientation(const PHY_st_ActorRecord* record, MATH_st_Matrix* out) {
    NxMat34 pose;
    pose.id();
    if (NxActor* a = ActLive(record)) pose.M = a->getGlobalOrientation();
    PHY_fn_vPoseToMatrix(&pose, out);
}

void PHY_fn_vGetActorPosition(const PHY_st_ActorRecord* record, MATH_st_Matrix* out) {
    NxMat34 pose;
    pose.id();
    if (NxActor* a = ActLive(record)) {
        pose.M = a->getGlobalOrientation();
        // A static actor reports no translation, as callers expect of it.
        if (a->isDynamic()) pose.t = a->getGlobalPosition();
    }
    PHY_fn_vPoseToMatrix(&pose, out);
}

void PHY_fn_vGetActorWorldPosition(const PHY_st_ActorRecord* record, MATH_st_Vector* out) {
    NxActor* a = ActLive(record);
    const NxVec3 p = a && a->isDynamic() ? a->getGlobalPosition() : NxVec3();
    *out = MATH_st_Vector{p.x, p.y, p.z};
}

void PHY_fn_vGetActorLinearVelocity(const PHY_st_ActorRecord* record, MATH_st_Vector* out) {
    NxActor* a = ActLive(record);
    const NxVec3 v = a && a->isDynamic() ? a->getLinearVelocity() : NxVec3();
    *out = MATH_st_Vector{v.x, v.y, v.z};
}

bool PHY_fn_bActorMoving(const PHY_st_ActorRecord* record) {
    MATH_st_Vector v;
    PHY_fn_vGetActorLinearVelocity(record, &v);
    if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) return true;
    NxActor* a = ActLive(record);
    if (!a || !a->isDynamic()) return false;
    // Reached only with zero linear velocity, so a body spinning on the spot still counts as
    // moving. The comparisons are exact, with no tolerance for slight drift.
    const NxVec3 w = a->getAngularVelocity();
    return w.x != 0.0f || w.y != 0.0f || w.z != 0.0f;
}

// ---- Command wrappers ----------------------------------------------------------------------------------------
void PHY_fn_vQueueActorRelease(PHY_st_ActorRecord* record) {
    NxActor* a = ActLive(record);
    if (!a) return;
    const Word w[1] = {PHY_fn_ulWordOfPointer(a)};
    ActPush(18, w, 1);
    // Saved before the fields are cleared, since the reset of the owner's collision info below
    // needs it.
    OBJ_cl_GameObject* owner = record->m_poOwner;
    record->m_poActor = nullptr;
    record->m_poOwner = nullptr;
    if (owner && (owner->m_ulIdentity & OBJ_k_Id_CollisionInfo) && (owner->m_ulIdentity & OBJ_k_Id_Extended) &&
        owner->m_pstExtended && owner->m_pstExtended->pstCollisionInfo) {
        OBJ_st_CollisionInfo* events = owner->m_pstExtended->pstCollisionInfo;
        // Of the impact counters only the first is reset; the others keep their values.
        events->ucLinkFlags = 0;
        events->auwCounters[0] = 0;
    }
}

void PHY_fn_vQueueActorPosition(PHY_st_ActorRecord* record, const MATH_st_Vector* position) {
    // The read functions ask the actor itself, so a queued position shows up in
    // PHY_fn_vGetActorWorldPosition only once the command has been carried out.
    ActPushVector(record, 19, position);
}

void PHY_fn_vQueueActorOrientation(PHY_st_ActorRecord* record, const MATH_st_Matrix* rotation) {
    NxActor* a = ActLive(record);
    if (!a || !rotation) return;
    Word w[10] = {PHY_fn_ulWordOfPointer(a)};
    ActRotationWords(rotation, w + 1);
    ActPush(20, w, 10);
}

void PHY_fn_vQueueActorPose(PHY_st_ActorRecord* record, const MATH_st_Matrix* pose) {
    NxActor* a = ActLive(record);
    if (!a || !pose) return;
    Word w[13] = {PHY_fn_ulWordOfPointer(a)};
    ActRotationWords(pose, w + 1);
    const float* e = MATH_fn_pfMatrix(pose);
    // The rotation fills words 1 to 9 and the translation words 10 to 12, so one command carries
    // the whole pose.
    w[10] = ActF(e[12]);
    w[11] = ActF(e[13]);
    w[12] = ActF(e[14]);
    ActPush(22, w, 13);
}

void PHY_fn_vQueueScaledActorVector(PHY_st_ActorRecord* record, float magnitude, const MATH_st_Vector* vector) {
    NxActor* a = ActLive(record);
    if (!a || !vector) return;
    // The vector is sent already multiplied, with the magnitude beside it: 2 and (0, 3, 0) become
    // 2, 0, 6, 0 after the actor word.
    const Word w[5] = {PHY_fn_ulWordOfPointer(a), ActF(magnitude), ActF(magnitude * vector->x),
                       ActF(magnitude * vector->y), ActF(magnitude * vector->z)};
    ActPush(26, w, 5);
}

void PHY_fn_vQueueActorMassOffsetGlobal(PHY_st_ActorRecord* record, const MATH_st_Vector* offset) {
    ActPushVector(record, 27, offset);
}
void PHY_fn_vQueueActorMassOffsetLocal(PHY_st_ActorRecord* record, const MATH_st_Vector* offset) {
    ActPushVector(record, 28, offset);
}
void PHY_fn_vQueueActorForce(PHY_st_ActorRecord* record, const MATH_st_Vector* force) {
    ActPushForce(record, 29, force, NX_FORCE);
}

void PHY_fn_vQueueActorForceAtPos(PHY_st_ActorRecord* record, const MATH_st_Vector* force,
                                  const MATH_st_Vector* position, bool localForce, bool localPosition) {
    ActPushForceAtPos(record, ActForceAtPosId(localForce, localPosition), force, position, NX_FORCE);
}

void PHY_fn_vQueueActorImpulseAtPos(PHY_st_ActorRecord* record, const MATH_st_Vector* impulse,
                                    const MATH_st_Vector* position, bool localForce, bool localPosition) {
    ActPushForceAtPos(record, ActForceAtPosId(localForce, localPosition), impulse, position, NX_IMPULSE);
}

void PHY_fn_vQueueActorImpulse(PHY_st_ActorRecord* record, const MATH_st_Vector* impulse, bool local, bool torque) {
    if (torque) {
        ActPushForce(record, local ? 36 : 35, impulse, NX_IMPULSE);
        return;
    }
    const MATH_st_Vector centre{0.0f, 0.0f, 0.0f};
    // Zero as a local position is the actor's own origin; with ids 31 and 33 it would mean the
    // world origin. If the centre of mass is offset from the actor's origin, the impulse can also
    // add spin.
    ActPushForceAtPos(record, local ? 34 : 32, impulse, &centre, NX_IMPULSE);
}

void PHY_fn_vQueueActorTorque(PHY_st_ActorRecord* record, const MATH_st_Vector* torque) {
    ActPushForce(record, 35, torque, NX_FORCE);
}

void PHY_fn_vQueueActorGravity(PHY_st_ActorRecord* record, bool on) {
    // The flag disables gravity, so the sense is reversed: `on` clears it with 42 and off raises
    // it with 41.
    ActPushFlag(record, on ? 42 : 41, NX_BF_DISABLE_GRAVITY);
}

void PHY_fn_vQueueActorFreezeRotation(PHY_st_ActorRecord* record, bool freeze) {
    // One command per axis. The flag for z is not sent and keeps its state.
    ActPushFlag(record, freeze ? 41 : 42, NX_BF_FROZEN_ROT_X);
    ActPushFlag(record, freeze ? 41 : 42, NX_BF_FROZEN_ROT_Y);
}

void PHY_fn_vQueueActorKinematic(PHY_st_ActorRecord* record, bool kinematic) {
    ActPushFlag(record, kinematic ? 41 : 42, NX_BF_KINEMATIC);
}

void PHY_fn_vQueueActorResponse(PHY_st_ActorRecord* record, bool disable) {
    // 43 and 44 raise and clear actor flags as 41 and 42 do for body flags, so each id pair must
    // go with its own kind of flag.
    ActPushFlag(record, disable ? 43 : 44, NX_AF_DISABLE_RESPONSE);
}

void PHY_fn_vQueueActorLinearVelocity(PHY_st_ActorRecord* record, const MATH_st_Vector* velocity) {
    ActPushVector(record, 50, velocity);
}
void PHY_fn_vQueueActorAngularVelocity(PHY_st_ActorRecord* record, const MATH_st_Vector* velocity) {
    // Ids 50 and 51 carry the same four words, so the id alone tells a spin from a linear
    // velocity.
    ActPushVector(record, 51, velocity);
}
