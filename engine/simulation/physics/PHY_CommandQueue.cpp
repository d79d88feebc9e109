// The physics command queue and its executor.
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"

#include <mutex>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "engine/simulation/physics/detail/PHY_Half.h"
#include "engine/simulation/physics/detail/PHY_Module.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"

// Null until PHY_fn_vAllocCommandQueue runs. While it is null, commands pushed to it execute at
// once and a flush has nothing to do.
PHY_st_CommandQueue* PHY_g_pstCommandQueue;

// Argument words per command, not counting the id in front of them. The push check, the flush and
// the relocation all step through the stream by these counts, so a changed count must match its
// pushers and its reader. Command 19, for example, fills five words of the stream: the id, the
// actor and x, y, z. PHY_fn_vPushCommand copies into a block of 17 words, the largest count here.
const uint8_t PHY_g_aucCommandWords[PHY_k_CommandCount] = {
    10, 1, 4, 8, 2,                          // 0-4 controllers
    2, 2, 2, 4, 3, 1, 2, 5, 4, 4, 17, 17, 17,  // 5-17 shape instances
    1, 4, 10, 5, 13, 2, 1, 2, 5, 4, 4,       // 18-28 actors: release, pose, mass
    5, 5, 8, 8, 8, 8, 5, 5,                  // 29-36 forces and torques
    2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4,   // 37-51 actor settings
    4, 4, 4, 2, 2, 2,                        // 52-57 scene
    5, 1, 17, 1,                             // 58-61
};

namespace {

// Appends from tasks that the frame graph lets run at once share this lock.
std::mutex s_oCmdQueueAppendLock;

using Word = PHY_tdul_Word;

float CmdF(const Word* w, int i) { return PHY_fn_fFloatOfWord(w[i]); }
NxVec3 CmdVec(const Word* w, int i) { return NxVec3(CmdF(w, i), CmdF(w, i + 1), CmdF(w, i + 2)); }
NxActor* CmdActor(const Word* w) { return PHY_fn_pPointerOfWord<NxActor>(w[0]); }
// The word holds the engine's shape record, and the layer's shape is looked up when the command
// runs. The record must therefore outlive the recorded command.
NxShape* CmdShape(const Word* w, int i = 0) {
    const PHY_st_ShapeInstance* s = PHY_fn_pPointerOfWord<PHY_st_ShapeInstance>(w[i]);
    return s ? s->m_poShape : nullptr;
}
NxActor* CmdRecordActor(const Word* w, int i) {
    const PHY_st_ActorRecord* r = PHY_fn_pPointerOfWord<PHY_st_ActorRecord>(w[i]);
    return r ? r->m_poActor : nullptr;
}
NxScene* CmdScene(const Word* w) {
    const PHY_st_Scene* s = PHY_fn_pPointerOfWord<PHY_st_Scene>(w[0]);
    return s ? s->m_poScene : nullptr;
}
// An engine matrix (rotation rows are the axes) as the layer's rotation
// (columns are the axes).
NxMat33 CmdRotation(const Word* w, int i) {
    // Engine rows are four words apart, hence the factor 4, and the indices are swapped to turn
    // rows into columns. With i = 1, row 1 and column 2, word 7 goes to m[2][1].
    NxMat33 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[c][r] = CmdF(w, i + 4 * r + c);
    return m;
}
// Forces apply to bodies that the simulation moves itself. The dynamic test comes first because a
// static actor has no body flags to read.
bool CmdFreeBody(NxActor* a) { return a && a->isDynamic() && !a->readBodyFlag(NX_BF_KINEMATIC); }
bool CmdKinematic(NxActor* a) { return a->isDynamic() && a->readBodyFlag(NX_BF_KINEMATIC); }
NxForceMode CmdMode(const Word* w, int i) { return static_cast<NxForceMode>(static_cast<uint32_t>(w[i])); }

// Commands 24 and 25 act only for an owner whose dynamics lets the mass
// follow its shapes.
bool CmdMassFollowsShapes(NxActor* a) {
    // The actor's user data leads to its record and on to the owner. A missing link counts as no,
    // and the mass is left alone.
    const PHY_st_ActorRecord* r = static_cast<const PHY_st_ActorRecord*>(a->userData);
    OBJ_cl_GameObject* o = r ? r->m_poOwner : nullptr;
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Dynamics) || !o->m_pstDynamics) return false;
    const PHY_st_DynamicsObject* d = o->m_pstDynamics;
    return d->m_ucKind == PHY_k_DynamicsRigid && (d->m_stState.m_ucFlags & PHY_k_StateMassFromShapes);
}

NxMaterial* CmdDefaultMaterial(const Word* w) {
    NxScene* s = CmdScene(w);
    // Index 0 is the scene's default material, so commands 55 to 57 affect all shapes that use it.
    return s ? s->getMaterialFromIndex(0) : nullptr;
}

void CmdSetShapePair(NxScene* scene, NxShape* a, NxShape* b, bool collide) {
    if (scene && a && b) scene->setShapePairFlags(*a, *b, collide ? 0 : NX_IGNORE_PAIR);
}

void CmdEnableActor(NxActor* a, bool enable) {
    if (enable) a->clearActorFlag(NX_AF_DISABLE_COLLISION);
    else a->raiseActorFlag(NX_AF_DISABLE_COLLISION);
    NxShape* const* shapes = a->getShapes();
    // Actor and shape flags are set together, with raycasts switched along with collisions.
    // Enabling clears the flags on all shapes of the actor, including one that command 5 had
    // disabled by itself.
    for (NxU32 i = 0; i < a->getNbShapes(); ++i) {
        shapes[i]->setFlag(NX_SF_DISABLE_COLLISION, !enable);
        shapes[i]->setFlag(NX_SF_DISABLE_RAYCASTING, !enable);
    }
}

void CmdSkeletons(NxActor* a, bool enable) {
    NxShape* const* shapes = a->getShapes();
    for (NxU32 i = 0; i < a->getNbShapes(); ++i) {
        NxShape* s = shapes[i];
        // The old skeleton goes in either case, so enabling twice does not pile them up. It is
        // detached from the shape before the SDK releases it.
        if (NxCCDSkeleton* k = s->getCCDSkeleton()) {
            s->setCCDSkeleton(nullptr);
            if (PHY_g_poPhysicsSDK) PHY_g_poPhysicsSDK->releaseCCDSkeleton(*k);
        }
        // Shapes qualify by the two lowest bits of the third mask word. Command 12 writes that
        // mask, so it has to run before this one.
        if (!enable || !PHY_g_poPhysicsSDK || !(s->getGroupsMask().bits2 & 0x3)) continue;
        // The skeleton is a single point, given as one triangle that uses vertex 0 three times. A
        // mass centre at (0, 1, 0) and a shape at (0, 3, 0) give the point (0, -2, 0).
        const NxVec3 point = a->getCMassLocalPosition() - s->getLocalPosition();
        const NxU32 triangle[3] = {0, 0, 0};
        NxSimpleTriangleMesh mesh;
        mesh.numVertices = 1;
        mesh.numTriangles = 1;
        mesh.pointStrideBytes = sizeof(NxVec3);
        mesh.triangleStrideBytes = sizeof(triangle);
        mesh.points = &point;
        mesh.triangles = triangle;
        s->setCCDSkeleton(PHY_g_poPhysicsSDK->createCCDSkeleton(mesh));
    }
}

// Command 58: the shape's own mass on top of the actor's.
void CmdAddShapeMass(const Word* w) {
    PHY_st_ActorRecord* record = PHY_fn_pPointerOfWord<PHY_st_ActorRecord>(w[1]);
    OBJ_cl_GameObject* o = PHY_fn_pPointerOfWord<OBJ_cl_GameObject>(w[2]);
    const uint32_t index = static_cast<uint32_t>(w[3]);
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended) return;
    const PHY_st_ShapeSet* set = o->m_pstExtended->pstShapeSet;
    const COL_st_Primitive* shape = set ? PHY_fn_pstGetShape(set, index) : nullptr;
    if (!shape) return;
    NxActor* actor = record ? record->m_poActor : nullptr;
    // The actor's mass is read when the command runs, so several of these add up: 10 plus a shape
    // of 2.5 gives 12.5, and the next shape starts from there. The sum also serves as all three
    // inertia components. Without an actor the pushed command carries a null pointer and CmdActor
    // drops it.
    const float m = (actor ? actor->getMass() : 0.0f) + PHY_fn_fHalfToFloat(shape->m_uwMassHalf);
    const Word args[5] = {PHY_fn_ulWordOfPointer(actor), PHY_fn_ulWordOfFloat(m), PHY_fn_ulWordOfFloat(m),
                          PHY_fn_ulWordOfFloat(m), PHY_fn_ulWordOfFloat(m)};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 26, args, sizeof(args));
}

void CmdSetContinuous(bool on) {
    // An unchanged setting does not reach the SDK. Without an SDK the global still takes the new
    // value.
    if (PHY_g_bContinuousCD == on) return;
    PHY_g_bContinuousCD = on;
    if (PHY_g_poPhysicsSDK) PHY_g_poPhysicsSDK->setParameter(NX_CONTINUOUS_CD, on ? 1.0f : 0.0f);
}

void CmdCopyMatrix(const Word* w) {
    OBJ_cl_GameObject* o = PHY_fn_pPointerOfWord<OBJ_cl_GameObject>(w[0]);
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Matrix) || !o->m_pvTransform) return;
    float* m = MATH_fn_pfMatrix(OBJ_fn_pstMatrix(o));
    // Words 1 to 16 are the matrix, which with the object in word 0 makes the 17 in the table.
    for (int i = 0; i < 16; ++i) m[i] = CmdF(w, 1 + i);
}

void CmdObjectActivated(const Word* w) {
    OBJ_cl_GameObject* o = PHY_fn_pPointerOfWord<OBJ_cl_GameObject>(w[0]);
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Dynamics) || !o->m_pstDynamics) return;
    PHY_st_DynamicsObject* d = o->m_pstDynamics;
    if (d->m_ucKind == PHY_k_DynamicsRigid) PHY_fn_vActivateDynamics(d);
    else if (d->m_ucKind == PHY_k_DynamicsSecond) d->m_fTime = 0.0f;
}

void CmdShape(uint32_t id, const Word* w) {
    NxShape* s = CmdShape(w);
    if (!s) return;
    switch (id) {
    case 5:
        // Non-zero disables here, the opposite sense of command 45, where non-zero enables.
        s->setFlag(NX_SF_DISABLE_COLLISION, (w[1] & 0xFF) != 0);
        s->setFlag(NX_SF_DISABLE_RAYCASTING, (w[1] & 0xFF) != 0);
        break;
    case 6: {
        uint32_t index = static_cast<uint32_t>(w[1]) & 0xFFFF;
        NxScene* scene = PHY_g_pstScene ? PHY_g_pstScene->m_poScene : nullptr;
        if (!scene || index >= scene->getHighestMaterialIndex()) index = 0;
        s->setMaterial(static_cast<NxMaterialIndex>(index));
        break;
    }
    case 7:
        // The cast gives null for a shape of another type, so a size command sent to the wrong
        // kind of shape changes nothing. Commands 8 and 9 work the same way.
        if (NxSphereShape* sphere = s->isSphere()) sphere->setRadius(CmdF(w, 1));
        break;
    case 8:
        if (NxBoxShape* box = s->isBox()) box->setDimensions(CmdVec(w, 1) * 2.0f);
        break;
    case 9:
        if (NxCapsuleShape* capsule = s->isCapsule()) capsule->setDimensions(CmdF(w, 1), CmdF(w, 2));
        break;
    case 10:
        s->setFlag(NX_TRIGGER_ENABLE, true);
        break;
    case 11:
        s->setGroup(static_cast<NxCollisionGroup>(w[1]));
        break;
    case 12: {
        PHY_st_ShapeInstance* instance = PHY_fn_pPointerOfWord<PHY_st_ShapeInstance>(w[0]);
        // Each 64-bit half of the mask arrives high word first but is stored low word first. A
        // first half with high word 1 and low word 2 is the value 0x100000002, giving bits0 = 2
        // and bits1 = 1. The record keeps a copy of the mask, and the collision group is derived
        // from the first half, which overrides an earlier command 11.
        const uint32_t hi0 = static_cast<uint32_t>(w[1]), lo0 = static_cast<uint32_t>(w[2]);
        const uint32_t hi1 = static_cast<uint32_t>(w[3]), lo1 = static_cast<uint32_t>(w[4]);
        instance->m_aulGroupsMask[0] = lo0;
        instance->m_aulGroupsMask[1] = hi0;
        instance->m_aulGroupsMask[2] = lo1;
        instance->m_aulGroupsMask[3] = hi1;
        NxGroupsMask mask;
        mask.bits0 = lo0;
        mask.bits1 = hi0;
        mask.bits2 = lo1;
        mask.bits3 = hi1;
        s->setGroupsMask(mask);
        s->setGroup(static_cast<NxCollisionGroup>(
            PHY_fn_ulGroupRangeField((static_cast<uint64_t>(hi0) << 32) | lo0)));
        break;
    }
    case 13: s->setGlobalPosition(CmdVec(w, 1)); break;
    case 14: s->setLocalPosition(CmdVec(w, 1)); break;
    case 15: s->setGlobalOrientation(CmdRotation(w, 1)); break;
    case 16: s->setLocalOrientation(CmdRotation(w, 1)); break;
    case 17: {
        NxMat34 pose;
        pose.M = CmdRotation(w, 1);
        // The translation is the fourth matrix row: the matrix starts at word 1 and that row
        // twelve words later, at 13.
        pose.t = CmdVec(w, 13);
        s->setGlobalPose(pose);
        break;
    }
    default: break;
    }
}

void CmdActorForce(uint32_t id, NxActor* a, const Word* w) {
    // Static and kinematic actors ignore forces. The last argument of the calls below wakes a
    // sleeping body.
    if (!CmdFreeBody(a)) return;
    const NxVec3 v = CmdVec(w, 1);
    switch (id) {
    case 29: a->addForce(v, CmdMode(w, 4), true); break;
    case 30: a->addLocalForce(v, CmdMode(w, 4), true); break;
    case 31: a->addForceAtPos(v, CmdVec(w, 4), CmdMode(w, 7), true); break;
    // Commands 32 and 34 give the point relative to the mass centre, so the centre is added to get
    // the actor-space point the layer expects. A point of (0, 0, 0) pushes through the centre and
    // causes no spin.
    case 32: a->addForceAtLocalPos(v, CmdVec(w, 4) + a->getCMassLocalPosition(), CmdMode(w, 7), true); break;
    case 33: a->addLocalForceAtPos(v, CmdVec(w, 4), CmdMode(w, 7), true); break;
    case 34: a->addLocalForceAtLocalPos(v, CmdVec(w, 4) + a->getCMassLocalPosition(), CmdMode(w, 7), true); break;
    case 35: a->addTorque(v, CmdMode(w, 4), true); break;
    case 36: a->addLocalTorque(v, CmdMode(w, 4), true); break;
    default: break;
    }
}

void CmdActor(uint32_t id, const Word* w) {
    NxActor* a = CmdActor(w);
    if (!a) return;
    switch (id) {
    case 18: {
        // The actor is released by the scene that owns it, fetched while the actor still exists.
        // No command for this actor may follow in the stream, as its pointer is dead from here on.
        NxScene& scene = a->getScene();
        scene.releaseActor(*a);
        if (PHY_g_pstScene) PHY_g_pstScene->m_ucShapesChanged = 1;
        break;
    }
    case 19:
        // A kinematic actor is moved, so that it pushes what stands in its way during the step;
        // other actors are placed directly.
        if (CmdKinematic(a)) a->moveGlobalPosition(CmdVec(w, 1));
        else a->setGlobalPosition(CmdVec(w, 1));
        break;
    case 20: {
        float rows[9];
        // Nine packed words, three to a row, already in the layer's layout; the four-word rows and
        // the swap of CmdRotation do not apply. Command 22 uses the same layout, with the position
        // behind it at words 10 to 12.
        for (int i = 0; i < 9; ++i) rows[i] = CmdF(w, 1 + i);
        NxMat33 m;
        m.setRowMajor(rows);
        a->setGlobalOrientation(m);
        break;
    }
    case 21: a->setGlobalOrientationQuat(NxQuat(CmdF(w, 1), CmdF(w, 2), CmdF(w, 3), CmdF(w, 4))); break;
    case 22: {
        float rows[9];
        for (int i = 0; i < 9; ++i) rows[i] = CmdF(w, 1 + i);
        NxMat34 pose;
        pose.M.setRowMajor(rows);
        pose.t = CmdVec(w, 10);
        if (CmdKinematic(a)) a->moveGlobalPose(pose);
        else a->setGlobalPose(pose);
        break;
    }
    case 23: a->setMaxAngularVelocity(CmdF(w, 1)); break;
    case 24:
        // Density 0 tells the layer to use the total mass instead. Command 24 keeps the present
        // mass and refreshes the inertia; command 25 brings a new mass.
        if (CmdMassFollowsShapes(a)) a->updateMassFromShapes(0, a->getMass());
        break;
    case 25:
        if (CmdMassFollowsShapes(a)) a->updateMassFromShapes(0, CmdF(w, 1));
        break;
    case 26: {
        // Any non-zero inertia component, whatever the sign of a zero.
        const NxVec3 inertia = CmdVec(w, 2);
        // An all-zero inertia keeps the present tensor, while the mass is set in either case.
        if (inertia.x != 0.0f || inertia.y != 0.0f || inertia.z != 0.0f) a->setMassSpaceInertiaTensor(inertia);
        a->setMass(CmdF(w, 1));
        break;
    }
    case 27: a->setCMassOffsetGlobalPosition(CmdVec(w, 1)); break;
    case 28: a->setCMassOffsetLocalPosition(CmdVec(w, 1)); break;
    case 37: a->setLinearDamping(CmdF(w, 1)); break;
    case 38: a->setAngularDamping(CmdF(w, 1)); break;
    case 39: a->wakeUp(0.39999998f); break;
    case 40: a->putToSleep(); break;
    case 41: a->raiseBodyFlag(static_cast<NxBodyFlag>(static_cast<uint32_t>(w[1]))); break;
    case 42: a->clearBodyFlag(static_cast<NxBodyFlag>(static_cast<uint32_t>(w[1]))); break;
    case 43: a->raiseActorFlag(static_cast<NxActorFlag>(static_cast<uint32_t>(w[1]))); break;
    case 44: a->clearActorFlag(static_cast<NxActorFlag>(static_cast<uint32_t>(w[1]))); break;
    case 47: a->setGroup(static_cast<NxActorGroup>(w[1])); break;
    case 48: a->setSleepLinearVelocity(CmdF(w, 1)); break;
    case 49: a->setSleepAngularVelocity(CmdF(w, 1)); break;
    case 50: a->setLinearVelocity(CmdVec(w, 1)); break;
    case 51: a->setAngularVelocity(CmdVec(w, 1)); break;
    default: CmdActorForce(id, a, w); break;
    }
}

void CmdScene(uint32_t id, const Word* w) {
    switch (id) {
    case 52:
        if (NxScene* s = CmdScene(w)) s->setGravity(CmdVec(w, 1));
        break;
    case 53: {
        NxScene* s = CmdScene(w);
        NxActor* a = CmdRecordActor(w, 1);
        NxActor* b = CmdRecordActor(w, 2);
        // The flags belong to pairs of shapes, so actors with 3 and 2 shapes need 6 settings.
        // Shapes added later are not covered and need the command again.
        if (!s || !a || !b) break;
        NxShape* const* sa = a->getShapes();
        NxShape* const* sb = b->getShapes();
        for (NxU32 i = 0; i < a->getNbShapes(); ++i)
            for (NxU32 j = 0; j < b->getNbShapes(); ++j) CmdSetShapePair(s, sa[i], sb[j], (w[3] & 0xFF) != 0);
        break;
    }
    case 54: CmdSetShapePair(CmdScene(w), CmdShape(w, 1), CmdShape(w, 2), (w[3] & 0xFF) != 0); break;
    case 55:
        if (NxMaterial* m = CmdDefaultMaterial(w)) m->setRestitution(CmdF(w, 1));
        break;
    case 56:
        if (NxMaterial* m = CmdDefaultMaterial(w)) m->setDynamicFriction(CmdF(w, 1));
        break;
    case 57:
        if (NxMaterial* m = CmdDefaultMaterial(w)) m->setStaticFriction(CmdF(w, 1));
        break;
    default: break;
    }
}

// The effector goes through the scene, which may be known only through the
// joint.
void CmdReleaseJointPair(NxJoint* joint, NxSpringAndDamperEffector* effector) {
    NxScene* scene = joint ? &joint->getScene() : (PHY_g_pstScene ? PHY_g_pstScene->m_poScene : nullptr);
    // The effector goes before the joint, and the scene was fetched above while the joint was
    // still there to ask.
    if (effector && scene) scene->releaseEffector(*effector);
    if (joint) joint->getScene().releaseJoint(*joint);
}

void CmdAppend(PHY_st_CommandQueue* q, uint32_t id, const void* args, uint32_t n) {
    // Held for the whole append, so the id and arguments of one command stay together when several
    // tasks record.
    std::lock_guard<std::mutex> lock(s_oCmdQueueAppendLock);
    BAS_st_Array<Word>* a = &q->m_stWords;
    if (a->m_ulCount + 1 + n > a->m_ulCapacity) {
        // Room for the id: exactly one more word; the arguments double it.
        if (a->m_ulCount + 1 > a->m_ulCapacity) BAS_fn_vSetCapacity(a, a->m_ulCount + 1);
        if (a->m_ulCount + 1 + n > a->m_ulCapacity) BAS_fn_vGrowCapacity(a, a->m_ulCount + 1 + n);
    }
    Word* at = BAS_fn_pGetElement(a, a->m_ulCount);
    at[0] = id;
    if (n) std::memcpy(at + 1, args, n * sizeof(Word));
    a->m_ulCount += 1 + n;
}

}  // namespace

void PHY_fn_vAllocCommandQueue() {
    if (PHY_g_pstCommandQueue) return;
    auto* q = static_cast<PHY_st_CommandQueue*>(MEM_fn_pvAlloc(sizeof(PHY_st_CommandQueue)));
    // Zeroed memory means empty arrays and a clear record flag, so pushes run at once until the
    // flag is set elsewhere.
    std::memset(static_cast<void*>(q), 0, sizeof(*q));
    q->m_ucRecordWhileBuilding = 1;
    PHY_g_pstCommandQueue = q;
}

uint32_t PHY_fn_vPushCommand(PHY_st_CommandQueue* queue, uint32_t id, const void* arguments, uint32_t byteSize) {
    const uint32_t n = byteSize / sizeof(Word);
    // The word count is returned on each path, also for an ignored command, so it says nothing
    // about success. An unknown id is dropped without a message, a wrong count with one.
    if (id >= PHY_k_CommandCount) return n;
    // A command with other words than its own would shift every command
    // recorded after it.
    if (n != PHY_g_aucCommandWords[id] || (n && !arguments)) {
        DBG_fn_vError("PHY: physics command %u pushed with %u words instead of %u; ignored\n", id, n,
                      PHY_g_aucCommandWords[id]);
        return n;
    }
    if (!queue || !queue->m_ucRecord) {
        // Words are copied out first: the caller's block may be unaligned.
        Word local[17] = {};
        const Word* args = static_cast<const Word*>(arguments);
        if (n <= 17 && arguments) {
            std::memcpy(local, arguments, n * sizeof(Word));
            args = local;
        }
        PHY_fn_ulExecuteCommand(id, args);
        return n;
    }
    // Recording copies the caller's bytes straight into the stream (memcpy
    // takes an unaligned block as it is).
    CmdAppend(queue, id, arguments, n);
    return n;
}

uint32_t PHY_fn_ulExecuteCommand(uint32_t id, const PHY_tdul_Word* w) {
    if (id >= PHY_k_CommandCount) return 0;
    // Without arguments nothing runs, but the count is still returned so that a caller can step
    // over the command.
    if (!w) return PHY_g_aucCommandWords[id];
    switch (id) {
    case 0: PHY_fn_vCreateControllerNow(w); break;
    case 1: PHY_fn_vReleaseControllerRecord(static_cast<uint32_t>(w[0])); break;
    case 2: {
        const MATH_st_Vector p{CmdF(w, 1), CmdF(w, 2), CmdF(w, 3)};
        PHY_fn_vSetNxControllerPosition(static_cast<uint32_t>(w[0]), &p);
        break;
    }
    case 3: PHY_fn_vResizeControllerNow(w); break;
    case 4: PHY_fn_vStoreControllerStepOffset(static_cast<uint32_t>(w[0]), CmdF(w, 1)); break;
    // Commands 45 and 46 carry an actor record, not the layer's actor, so they must be caught here
    // before the range test below sends them to CmdActor.
    case 45:
        if (NxActor* a = CmdRecordActor(w, 0)) CmdEnableActor(a, (w[1] & 0xFF) != 0);
        break;
    case 46:
        if (NxActor* a = CmdRecordActor(w, 0)) CmdSkeletons(a, (w[1] & 0xFF) != 0);
        break;
    case 58: CmdAddShapeMass(w); break;
    case 59: CmdSetContinuous((w[0] & 0xFF) != 0); break;
    case 60: CmdCopyMatrix(w); break;
    case 61: CmdObjectActivated(w); break;
    default:
        // The ranges follow the table: 5 to 17 shapes, 18 to 51 actors, 52 to 57 scene. A new id
        // has to fit its range or get a case above.
        if (id <= 17) CmdShape(id, w);
        else if (id <= 51) CmdActor(id, w);
        else CmdScene(id, w);
        break;
    }
    return PHY_g_aucCommandWords[id];
}

void PHY_fn_vReleaseLayerJoint(PHY_st_CommandQueue* queue, void* joint, void* effector) {
    if (!joint && !effector) return;
    if (!queue || !queue->m_ucRecord) {
        CmdReleaseJointPair(static_cast<NxJoint*>(joint), static_cast<NxSpringAndDamperEffector*>(effector));
        return;
    }
    // Releases have a list of their own, two words each for joint and effector, because the flush
    // handles them before the command stream. Either word may be null.
    std::lock_guard<std::mutex> lock(s_oCmdQueueAppendLock);
    BAS_st_Array<Word>* a = &queue->m_stJointReleases;
    if (a->m_ulCount + 2 > a->m_ulCapacity) BAS_fn_vGrowCapacity(a, a->m_ulCount + 2);
    *BAS_fn_pGetElement(a, a->m_ulCount++) = PHY_fn_ulWordOfPointer(joint);
    *BAS_fn_pGetElement(a, a->m_ulCount++) = PHY_fn_ulWordOfPointer(effector);
}

void PHY_fn_vQueueLayerJointRelease(PHY_st_CommandQueue* queue, void* joint) {
    // Unlike PHY_fn_vReleaseLayerJoint, this queues whatever the record flag says and does nothing
    // without a queue. The second word is null to keep the entries in pairs.
    if (!queue || !joint) return;
    std::lock_guard<std::mutex> lock(s_oCmdQueueAppendLock);
    BAS_st_Array<Word>* a = &queue->m_stJointReleases;
    if (a->m_ulCount + 2 > a->m_ulCapacity) BAS_fn_vGrowCapacity(a, a->m_ulCount + 2);
    *BAS_fn_pGetElement(a, a->m_ulCount++) = PHY_fn_ulWordOfPointer(joint);
    *BAS_fn_pGetElement(a, a->m_ulCount++) = PHY_fn_ulWordOfPointer(nullptr);
}

uint32_t PHY_fn_vFlushCommands() {
    PHY_st_CommandQueue* q = PHY_g_pstCommandQueue;
    if (!q) return 1;
    {
        // Joints first: they were let go of before anything recorded after
        // them could build on their absence.
        std::lock_guard<std::mutex> lock(s_oCmdQueueAppendLock);
        // The lock is not recursive, so nothing called while releasing may append to the queue.
        BAS_st_Array<Word>* r = &q->m_stJointReleases;
        for (uint32_t i = 0; i + 1 < r->m_ulCount; i += 2)
            CmdReleaseJointPair(PHY_fn_pPointerOfWord<NxJoint>(*BAS_fn_pGetElement(r, i)),
                                PHY_fn_pPointerOfWord<NxSpringAndDamperEffector>(*BAS_fn_pGetElement(r, i + 1)));
        r->m_ulCount = 0;
    }
    // The stream runs without the lock, because a command may push another and CmdAppend would
    // wait for it; tasks must have finished recording by now. For the seven words 39, actor, 50,
    // actor, x, y, z, the first command advances by 2 and the second by 5, which ends the loop.
    BAS_st_Array<Word>* a = &q->m_stWords;
    q->m_pulCursor = BAS_fn_pGetData(a);
    q->m_ulExecuted = 0;
    uint32_t done = 0;
    while (done < a->m_ulCount) {
        // A command that pushes runs at once (the record flag is clear by
        // now), so the stream does not move under the cursor; its words are
        // still read through the index in case it does.
        const uint32_t at = static_cast<uint32_t>(q->m_pulCursor - BAS_fn_pGetData(a));
        const uint32_t id = static_cast<uint32_t>(*BAS_fn_pGetElement(a, at));
        // The size is looked up before running, so a command cut short at the end is not executed
        // with words that were not recorded. The break also gives up the rest of the stream.
        const uint32_t want = id < PHY_k_CommandCount ? PHY_g_aucCommandWords[id] : 0;
        if (at + 1 + want > a->m_ulCount) break;   // never past the recorded words
        const uint32_t n = PHY_fn_ulExecuteCommand(id, BAS_fn_pGetElement(a, at + 1));
        ++q->m_ulExecuted;
        q->m_pulCursor = BAS_fn_pGetData(a) + at + 1 + n;
        done += n + 1;
    }
    // Resetting the count keeps the storage, so the next recording need not grow it again.
    a->m_ulCount = 0;
    q->m_pulCursor = BAS_fn_pGetData(a);
    return 1;
}

void PHY_fn_vRewindCommandQueue(PHY_st_CommandQueue* queue) {
    if (!queue) return;
    std::lock_guard<std::mutex> lock(s_oCmdQueueAppendLock);
    // Discards recorded commands without running them. Pending joint releases stay and are carried
    // out by the next flush.
    BAS_fn_vClearArray(&queue->m_stWords);
    queue->m_pulCursor = BAS_fn_pGetData(&queue->m_stWords);
}

void PHY_fn_vFreeCommandWords(PHY_st_CommandQueue* queue) {
    if (!queue) return;
    BAS_fn_vFreeArray(&queue->m_stWords);
    BAS_fn_vFreeArray(&queue->m_stJointReleases);
    // The cursor pointed into the storage just freed.
    queue->m_pulCursor = nullptr;
}

void PHY_fn_vRelocateCommandQueue(PHY_st_CommandQueue* queue) {
    if (!queue || !MEM_fn_bBeginRelocation(queue)) return;
    BAS_st_Array<Word>* a = &queue->m_stWords;
    // The cursor is turned into an offset while it and the data pointer are both old addresses;
    // afterwards it is rebuilt from the new one. A null cursor ends up at the start of the data.
    const ptrdiff_t cursor = queue->m_pulCursor ? queue->m_pulCursor - BAS_fn_pGetData(a) : 0;
    BAS_fn_vRelocateArrayData(a);
    queue->m_pulCursor = BAS_fn_pGetData(a) + cursor;
    // The joints themselves are the layer's, not on the engine heap.
    BAS_fn_vRelocateArrayData(&queue->m_stJointReleases);
    // Engine-heap pointers among the recorded arguments: shape instances,
    // actor records, objects and the scene record. The layer's own actors do
    // not live on the engine heap.
    uint32_t at = 0;
    while (at < a->m_ulCount) {
        const uint32_t id = static_cast<uint32_t>(*BAS_fn_pGetElement(a, at));
        // Without a known length the next command cannot be found, so the walk stops.
        if (id >= PHY_k_CommandCount) break;
        Word* w = BAS_fn_pGetElement(a, at + 1);
        auto fix = [w](int i) { MEM_fn_vRelocatePointer(reinterpret_cast<void**>(&w[i])); };
        // The list of words to correct must agree with what each command reads: 5 to 17 hold a
        // shape record, 45 and 46 an actor record, 60 and 61 an object. Commands 53 and 54 add two
        // records behind the scene, and 58 has its actor record and object in words 1 and 2. A new
        // command with an engine pointer needs an entry here, or it would run with the old
        // address.
        if (id >= 5 && id <= 17) fix(0);
        else if (id == 45 || id == 46 || id == 60 || id == 61) fix(0);
        else if (id >= 52 && id <= 57) {
            fix(0);
            if (id == 53 || id == 54) fix(1), fix(2);
        } else if (id == 58) fix(1), fix(2);
        at += 1 + PHY_g_aucCommandWords[id];
    }
}

PHY_st_DynamicsModel* PHY_fn_pGetCollisionDynamicsModel(const OBJ_st_CollisionObject* collisionObject) {
    // The result is the model's own pointer, not a copy, and is null when a link on the way is
    // missing.
    if (!collisionObject || !collisionObject->pstModel) return nullptr;
    return collisionObject->pstModel->m_pstDynamicsModel;
}
