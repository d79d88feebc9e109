// Ragdolls: the template table, the ragdoll's states and its two frame steps.
#include "engine/simulation/physics/detail/RAG_Ragdoll.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_Bodies.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_ContactReport.h"
#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"
#include "platform/physx/physx_api.h"

// Ragdolls refer to templates by index into this table and not by pointer. Clearing the table
// therefore leaves live ragdolls with indexes that RAG_fn_pstGetTemplate no longer accepts.
RAG_st_TemplateTable* RAG_g_pstTemplateTable;

namespace {

constexpr uint8_t rag_kPushFlag = 0x01;   // dynamics state flag: characters push the bodies
constexpr uint32_t rag_kCommandSetMass = 25;
// The limit is compared with squared lengths, so it stands for a distance of 10000 units.
constexpr float rag_kImpulseReach = 1e8f;  // squared distance

// Answers null unless the object has a rigid dynamics record; much of the code below uses this as
// its one test for a usable object.
PHY_st_DynamicsObject* RagDynamics(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Dynamics) || !o->m_pstDynamics) return nullptr;
    return o->m_pstDynamics->m_ucKind == PHY_k_DynamicsRigid ? o->m_pstDynamics : nullptr;
}

// The active configuration of the model. Its body and part counts bound the loops over the arrays
// in the dynamics state. Null also covers a null d.
const PHY_st_DynamicsConfig* RagConfig(const PHY_st_DynamicsObject* d) {
    const PHY_st_DynamicsModel* m = d ? d->m_pstModel : nullptr;
    if (!m || !m->m_pstConfigs || d->m_stState.m_ucConfig >= m->m_ucConfigCount) return nullptr;
    return m->m_pstConfigs + d->m_stState.m_ucConfig;
}

NxScene* RagScene() { return PHY_g_pstScene ? PHY_g_pstScene->m_poScene : nullptr; }

// The actor of the object's character controller, or null.
NxActor* RagControllerActor(const PHY_st_DynamicsObject* d) {
    const PHY_st_ControllerRecord* c = d ? d->m_stState.m_pstController : nullptr;
    return c ? PHY_fn_poGetControllerActor(c->m_ulIndex) : nullptr;
}

void RagIgnorePair(NxActor* a, NxActor* b) {
    if (NxScene* s = RagScene(); s && a && b) s->setActorPairFlags(*a, *b, NX_IGNORE_PAIR);
}

MATH_st_Vector RagVec(const NxVec3& v) { return {v.x, v.y, v.z}; }

void RagShapeFrame(const PHY_st_ShapeInstance* si, MATH_st_Matrix* out) {
    const NxMat34 pose = si->m_poShape->getGlobalPose();
    PHY_fn_vPoseToMatrix(&pose, out);
}

// A bone's collision frame: its shape-set primitive placed on the bone and
// the object; a shape without a primitive of the object is where the
// dynamics side keeps it.
void RagCollisionFrame(OBJ_cl_GameObject* o, const PHY_st_ShapeInstance* si, MATH_st_Matrix* out) {
    // The identity flags are tested before the pointer is read, so an object without extended data
    // is turned away first.
    const bool hasSet = o && (o->m_ulIdentity & OBJ_k_Id_ShapeSet) && (o->m_ulIdentity & OBJ_k_Id_Extended) &&
                        o->m_pstExtended && o->m_pstExtended->pstShapeSet;
    if (hasSet && si->m_ucShapeIndex != RAG_k_None && PHY_fn_pstGetShape(o->m_pstExtended->pstShapeSet, si->m_ucShapeIndex)) {
        MATH_st_Matrix local, object;
        COL_fn_vGetPrimitiveMatrix(o, si->m_ucShapeIndex, &local);
        PHY_fn_vGetObjectMatrix(o, &object);
        MATH_fn_vMulMatrixAffine(out, &local, &object);
        // Animation matrices may carry scale, which a rigid pose cannot hold, so the axes are made
        // orthonormal again.
        MATH_fn_vOrthonormalizeMatrix(out);
        // A bone pose gone bad leaves the shape where it is.
        if (std::isfinite(out->T.x) && std::isfinite(out->T.y) && std::isfinite(out->T.z)) return;
    }
    RagShapeFrame(si, out);
}

void RagActorFrame(NxActor* a, MATH_st_Matrix* out) {
    const NxMat34 pose = a->getGlobalPose();
    PHY_fn_vPoseToMatrix(&pose, out);
}

float RagDot(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
MATH_st_Vector RagCross(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Turns a bone number into its place in m_aucBones. The same place indexes m_apstShapes,
// m_apstBodyRecords, m_apoBodies and m_astRecorded, so these arrays must keep one order. Answers
// -1 for a bone the ragdoll lacks.
int RagBoneIndex(const RAG_st_Ragdoll* r, uint8_t bone) {
    for (uint32_t i = 0; i < r->m_ucBoneCount; ++i)
        if (r->m_aucBones[i] == bone) return static_cast<int>(i);
    return -1;
}

void RagPushGroup(NxActor* a, uint32_t group) {
    if (!a) return;
    // The change goes through the command queue, so the actor's group is not altered inside this
    // call.
    const PHY_tdul_Word w[2] = {PHY_fn_ulWordOfPointer(a), group};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, PHY_k_CommandSetActorGroup, w, sizeof(w));
}

void RagPlaceObject(OBJ_cl_GameObject* o, const MATH_st_Vector& p) {
    // An object with neither a position nor a matrix is first given a position. If there is still
    // no transform after that, the move is dropped.
    if (!(o->m_ulIdentity & (OBJ_k_Id_Position | OBJ_k_Id_Matrix)))
        PHY_g_stWorldServices.m_pfnChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Position);
    if (!o->m_pvTransform) return;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) OBJ_fn_pstMatrix(o)->T = p;
    else if (o->m_ulIdentity & OBJ_k_Id_Position) *OBJ_fn_pstPositionVector(o) = p;
}

}  // namespace

// ---- Templates ---------------------------------------------------------------------------------------
void RAG_fn_vAllocTemplateTable() {
    // An existing table is reused, but the clear below empties it all the same, so every template
    // in it is lost.
    if (!RAG_g_pstTemplateTable)
        RAG_g_pstTemplateTable = static_cast<RAG_st_TemplateTable*>(MEM_fn_pvAlloc(sizeof(RAG_st_TemplateTable)));
    RAG_fn_vClearTemplateTable();
}

void RAG_fn_vClearTemplateTable() {
    if (RAG_g_pstTemplateTable)
        std::memset(static_cast<void*>(RAG_g_pstTemplateTable), 0, sizeof(RAG_st_TemplateTable));
}

void RAG_fn_vFreeTemplateTable() {
    if (RAG_g_pstTemplateTable) MEM_fn_vFree(RAG_g_pstTemplateTable);
    RAG_g_pstTemplateTable = nullptr;
}

void RAG_fn_vRelocateTemplateTable() { MEM_fn_vRelocate(RAG_g_pstTemplateTable); }

uint8_t RAG_fn_ucAllocTemplate(uint8_t partCount) {
    RAG_st_TemplateTable* t = RAG_g_pstTemplateTable;
    if (!t) return RAG_k_None;
    // A count past the part slots would let the joint pass read past them.
    if (partCount > RAG_k_Parts) {
        DBG_fn_vError("RAG: a ragdoll template of %u parts was refused (16 at most)\n", partCount);
        return RAG_k_None;
    }
    // Bit i of the mask marks slot i as taken, and the lowest free slot wins: with slots 0 and 1
    // taken the mask is 3 and slot 2 is given out. A full table answers RAG_k_None.
    for (uint8_t i = 0; i < RAG_k_Templates; ++i) {
        if (t->m_uwUsedMask & (1u << i)) continue;
        t->m_uwUsedMask = static_cast<uint16_t>(t->m_uwUsedMask | (1u << i));
        std::memset(static_cast<void*>(&t->m_astTemplates[i]), 0, sizeof(RAG_st_Template));
        t->m_astTemplates[i].m_ucPartCount = partCount;
        return i;
    }
    return RAG_k_None;
}

RAG_st_Template* RAG_fn_pstGetTemplate(uint8_t index) {
    RAG_st_TemplateTable* t = RAG_g_pstTemplateTable;
    // The range test comes before the shift, so the shift stays within the mask.
    if (!t || index >= RAG_k_Templates || !(t->m_uwUsedMask & (1u << index))) return nullptr;
    return &t->m_astTemplates[index];
}

// ---- Life ----------------------------------------------------------------------------------------------
RAG_st_Ragdoll* RAG_fn_pstCreateRagdoll(OBJ_cl_GameObject* o, uint8_t index) {
    // A full table answers 255: such an index names no template.
    if (index >= RAG_k_Templates || !RAG_fn_pstGetTemplate(index)) {
        DBG_fn_vError("RAG: no ragdoll for template %u: not a template in use\n", index);
        return nullptr;
    }
    auto* r = static_cast<RAG_st_Ragdoll*>(MEM_fn_pvAlloc(sizeof(RAG_st_Ragdoll)));
    std::memset(static_cast<void*>(r), 0, sizeof(*r));
    r->m_ucTemplate = index;
    // One byte holds two states, the requested one in the high four bits and the current one in
    // the low four. A new ragdoll thus asks to follow the animation, and the next RAG_fn_vUpdate
    // tries to grant it.
    r->m_ucState = static_cast<uint8_t>((RAG_k_Following << 4) | RAG_k_NotStarted);
    r->m_ucRootIndex = RAG_k_None;
    r->m_ucImpulseBone = RAG_k_None;
    r->m_ucRequestedRoot = RAG_k_None;
    r->m_fFrameTime = 1.0f / 30.0f;
    r->m_fRestFactor = 0.02f;
    r->m_poObject = o;
    if (PHY_st_DynamicsObject* d = RagDynamics(o)) {
        // An object has at most one ragdoll, so the former one is deleted along with its joints
        // and bodies. Pointers to it held elsewhere go stale.
        if (d->m_stState.m_pvRagdoll) RAG_fn_vDeleteRagdoll(static_cast<RAG_st_Ragdoll*>(d->m_stState.m_pvRagdoll));
        d->m_stState.m_pvRagdoll = r;
    }
    return r;
}

// Joints go before the bodies they connect. The object's pointer is cleared if it still names this
// ragdoll, so a newer one is left attached.
void RAG_fn_vDeleteRagdoll(RAG_st_Ragdoll* r) {
    if (!r) return;
    RAG_fn_vReleaseJoints(r);
    RAG_fn_vReleaseBodies(r);
    if (PHY_st_DynamicsObject* d = RagDynamics(r->m_poObject); d && d->m_stState.m_pvRagdoll == r)
        d->m_stState.m_pvRagdoll = nullptr;
    MEM_fn_vFree(r);
}

void RAG_fn_vReleaseJoints(RAG_st_Ragdoll* r) {
    const RAG_st_Template* t = RAG_g_pstTemplateTable ? &RAG_g_pstTemplateTable->m_astTemplates[r->m_ucTemplate] : nullptr;
    const uint32_t count = t ? t->m_ucPartCount : RAG_k_Parts;
    for (uint32_t i = 0; i < RAG_k_Parts; ++i) {
        if (r->m_apoJoints[i] && i < count && RagScene()) RagScene()->releaseJoint(*r->m_apoJoints[i]);
        r->m_apoJoints[i] = nullptr;
    }
    r->m_ucFlags = static_cast<uint8_t>(r->m_ucFlags & ~RAG_k_JointsBuilt);
}

void RAG_fn_vReleaseBodies(RAG_st_Ragdoll* r) {
    for (NxActor*& a : r->m_apoBodies) {
        if (!a) continue;
        // For a wrapped actor userData is its record; null means the actor was not wrapped and is
        // released straight through the scene.
        auto* record = static_cast<PHY_st_ActorRecord*>(a->userData);
        if (a->getNbShapes()) {
            NxShape* shape = a->getShapes()[0];
            auto* si = static_cast<PHY_st_ShapeInstance*>(shape->userData);
            // Both links between the shape and its instance are cut before the instance is given
            // back, so neither keeps a pointer to the other.
            shape->userData = nullptr;
            if (si) {
                // The shape goes with its actor below.
                si->m_poShape = nullptr;
                PHY_fn_vReturnShapeInstance(si);
            }
        }
        if (record) PHY_fn_vReleaseActor(record);
        else if (RagScene()) RagScene()->releaseActor(*a);
        a = nullptr;
    }
}

// ---- The two steps ------------------------------------------------------------------------------------
void RAG_fn_vUpdate(RAG_st_Ragdoll* r) {
    if (!r) return;
    const uint64_t now = TIM_g_pstTimer ? static_cast<uint64_t>(TIM_g_pstTimer->m_dGameTime * 1000.0) : 0;
    // Times are kept in whole milliseconds and the difference is turned into seconds: 1033 after
    // 1000 gives 0.033. RAG_fn_vCreateBodies divides by this value.
    r->m_fFrameTime = static_cast<float>(static_cast<int64_t>(now - r->m_ullLastUpdate)) * 0.001f;
    r->m_ullLastUpdate = now;
    // Requests to follow, settle or release are granted here. A request to simulate waits for
    // RAG_fn_vUpdateAfterFetch, which creates the bodies.
    const uint8_t requested = RAG_fn_ucRequestedState(r), current = RAG_fn_ucCurrentState(r);
    if (requested != current) {
        if (requested == RAG_k_Following) {
            // If a bone has no shape yet, the current state stays as it is and the match is tried
            // again on the next update.
            if (RAG_fn_bMatchBones(r)) r->m_ucState = static_cast<uint8_t>((r->m_ucState & 0xF0) | RAG_k_Following);
        } else if (requested == RAG_k_Settling) {
            // Settling needs simulated bodies to slow down, so from any other state the request is
            // replaced by RAG_k_NotStarted.
            if (current == RAG_k_Simulating) r->m_ucState = static_cast<uint8_t>((r->m_ucState & 0xF0) | RAG_k_Settling);
            else RAG_fn_vRequestState(r, RAG_k_NotStarted);
        } else if (requested == RAG_k_Released) {
            RAG_fn_vReleaseJoints(r);
            RAG_fn_vReleaseBodies(r);
            r->m_ucState = static_cast<uint8_t>((r->m_ucState & 0xF0) | RAG_k_Released);
        }
    }
    // The state is read again because the code above may have changed it; a fresh match then
    // follows the animation in the same frame.
    if (RAG_fn_ucCurrentState(r) == RAG_k_Following) RAG_fn_vFollowAnimation(r);
}

namespace {

// The object follows its root body, or its own bodies are steered after the
// first bone.
void RagDriveObject(RAG_st_Ragdoll* r) {
    OBJ_cl_GameObject* o = r->m_poObject;
    if (!o) return;
    // The range test also turns away RAG_k_None, the value for no root. With a root body the
    // object simply takes over its position.
    if (r->m_ucRootIndex < RAG_k_Parts && r->m_apoBodies[r->m_ucRootIndex]) {
        RagPlaceObject(o, RagVec(r->m_apoBodies[r->m_ucRootIndex]->getGlobalPosition()));
        return;
    }
    PHY_st_DynamicsObject* d = RagDynamics(o);
    const PHY_st_DynamicsConfig* c = RagConfig(d);
    // A null d gives a null c, so testing c first makes it fine to read d in the same condition.
    if (!c || !d->m_stState.m_ppstBodies || !r->m_apoBodies[0] || !o->m_pvTransform) return;
    MATH_st_Matrix bone;
    RagActorFrame(r->m_apoBodies[0], &bone);
    MATH_st_Vector op{0, 0, 0}, ay{0, 1, 0};
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) {
        op = OBJ_fn_pstMatrix(o)->T;
        ay = OBJ_fn_pstMatrix(o)->Y;
    } else if (o->m_ulIdentity & OBJ_k_Id_Position) {
        op = *OBJ_fn_pstPositionVector(o);
    }
    // The mass-weighted mean of the vertical speeds lets the bodies keep falling or rising as a
    // group while they are steered sideways. A body of mass 3 at -2 and one of mass 1 at 2 give
    // -1.
    float mass = 0, vz = 0;
    for (uint32_t i = 0; i < c->m_ucBodyCount; ++i)
        if (PHY_st_ActorRecord* b = d->m_stState.m_ppstBodies[i]; b && b->m_poActor && b->m_poActor->isDynamic()) {
            mass += b->m_poActor->getMass();
            vz += b->m_poActor->getMass() * b->m_poActor->getLinearVelocity().z;
        }
    // Drops the vertical part and scales the rest to length 1. A vector that points straight up or
    // down has no heading and gives zero, which also avoids a division by zero.
    const auto flat = [](MATH_st_Vector v) {
        const float l = std::sqrt(v.x * v.x + v.y * v.y);
        return l > 0.0f ? MATH_st_Vector{v.x / l, v.y / l, 0} : MATH_st_Vector{0, 0, 0};
    };
    const MATH_st_Vector a = flat(ay), b = flat(bone.Y);
    // Thirty times the gap is the speed that closes it in a thirtieth of a second: 0.1 units apart
    // gives 3 units per second.
    const MATH_st_Vector linear{30.0f * (bone.T.x - op.x), 30.0f * (bone.T.y - op.y), mass > 0 ? vz / mass : 0.0f};
    // This is the sine of the angle between the two flat headings, so it is 0 when they line up
    // and 1 in size at a right angle.
    const MATH_st_Vector angular{0, 0, b.x * a.y - b.y * a.x};
    for (uint32_t i = 0; i < c->m_ucBodyCount; ++i) {
        PHY_st_ActorRecord* body = d->m_stState.m_ppstBodies[i];
        // Kinematic and static bodies are passed over, since velocities do not drive them.
        if (!body || !body->m_poActor || !body->m_poActor->isDynamic() ||
            body->m_poActor->readBodyFlag(NX_BF_KINEMATIC) || (body->m_ucFlags & 4))
            continue;
        PHY_fn_vQueueActorLinearVelocity(body, &linear);
        PHY_fn_vQueueActorAngularVelocity(body, &angular);
    }
}

}  // namespace

void RAG_fn_vUpdateAfterFetch(RAG_st_Ragdoll* r) {
    if (!r) return;
    // The overlap result is kept as a flag that is refreshed on each call while the test is
    // switched on.
    if (r->m_ucFlags & RAG_k_OverlapTest) {
        if (RAG_fn_ulOverlapMask(r)) r->m_ucFlags |= RAG_k_OverlapFound;
        else r->m_ucFlags = static_cast<uint8_t>(r->m_ucFlags & ~RAG_k_OverlapFound);
    }
    // The state is read before bodies may be created at the end, so a new ragdoll is first driven
    // and clamped on the next call.
    const uint8_t current = RAG_fn_ucCurrentState(r);
    if (current == RAG_k_Simulating || current == RAG_k_Settling) {
        // The object's other modules learn that its bodies now drive it.
        if (current == RAG_k_Simulating)
            if (OBJ_st_FlagRecord* flags = OBJ_fn_pstGetFlagRecord(r->m_poObject))
                flags->ucFlags |= OBJ_k_FlagRagdollSimulating;
        RagDriveObject(r);
        // The clamp runs before the impulse, so it works on velocities that do not yet hold this
        // call's push.
        RAG_fn_vClampVelocities(r);
        RAG_fn_vApplyImpulse(r);
        // This merely asks for the release; the next RAG_fn_vUpdate removes the joints and bodies.
        if (current == RAG_k_Settling && RAG_fn_bSettle(r)) RAG_fn_vRequestState(r, RAG_k_Released);
    }
    // Joints connect bodies, so bodies come first. Both rely on the shapes RAG_fn_bMatchBones
    // collected; with no earlier match the bone count is 0 and no bodies are made.
    if (RAG_fn_ucRequestedState(r) == RAG_k_Simulating && current != RAG_k_Simulating) {
        RAG_fn_vCreateBodies(r);
        RAG_fn_vCreateJoints(r);
        r->m_ucState = static_cast<uint8_t>((r->m_ucState & 0xF0) | RAG_k_Simulating);
    }
}

// ---- Bones -----------------------------------------------------------------------------------------------
bool RAG_fn_bMatchBones(RAG_st_Ragdoll* r) {
    const RAG_st_Template* t = RAG_fn_pstGetTemplate(r->m_ucTemplate);
    PHY_st_DynamicsObject* d = RagDynamics(r->m_poObject);
    if (!t) return false;
    uint8_t list[RAG_k_Parts];
    uint32_t n = 0;
    // A bone shared by two parts is listed once. Parts with first and second bones (1, 2) and (2,
    // 3) give the list 2, 1, 3. Bones beyond RAG_k_Parts are dropped.
    const auto add = [&](uint8_t bone) {
        for (uint32_t i = 0; i < n; ++i)
            if (list[i] == bone) return;
        if (n < RAG_k_Parts) list[n++] = bone;
    };
    for (uint32_t p = 0; p < t->m_ucPartCount; ++p) {
        if (!(t->m_uwPartMask & (1u << p))) continue;
        add(t->m_astParts[p].m_ucSecondBone);
        add(t->m_astParts[p].m_ucFirstBone);
    }
    std::memcpy(r->m_aucBones, list, n);
    const PHY_st_DynamicsConfig* c = RagConfig(d);
    if (!c || !d->m_stState.m_ppstParts || !n) return false;
    PHY_st_ActorRecord* bodies[RAG_k_Parts] = {};
    PHY_st_ShapeInstance* shapes[RAG_k_Parts] = {};
    for (uint32_t i = 0; i < n; ++i) {
        // The first usable shape on the bone is taken; the test on shapes[i] ends the search.
        for (uint32_t p = 0; p < c->m_ucPartCount && !shapes[i]; ++p) {
            PHY_st_ShapeInstance* si = d->m_stState.m_ppstParts[p];
            if (si && si->m_poShape && si->m_pstActor && si->m_ucBoneIndex == list[i]) {
                shapes[i] = si;
                bodies[i] = si->m_pstActor;
            }
        }
        // One bone without a shape fails the whole match. The bone count, records and shapes are
        // stored further down, so a failed match does not replace them.
        if (!shapes[i]) return false;
    }
    r->m_ucBoneCount = static_cast<uint8_t>(n);
    std::memcpy(r->m_apstBodyRecords, bodies, sizeof(bodies));
    std::memcpy(r->m_apstShapes, shapes, sizeof(shapes));
    NxActor* controller = RagControllerActor(d);
    for (uint32_t i = 0; i < n; ++i) RagIgnorePair(bodies[i]->m_poActor, controller);
    // A requested bone can become an index once the bone list is known. The request is used up
    // either way, and a bone outside the list leaves the ragdoll without a root.
    if (r->m_ucRequestedRoot != RAG_k_None) {
        const int at = RagBoneIndex(r, r->m_ucRequestedRoot);
        r->m_ucRootIndex = at < 0 ? RAG_k_None : static_cast<uint8_t>(at);
        r->m_ucRequestedRoot = RAG_k_None;
    }
    return true;
}

void RAG_fn_vFollowAnimation(RAG_st_Ragdoll* r) {
    for (uint32_t i = 0; i < r->m_ucBoneCount; ++i) {
        PHY_st_ShapeInstance* si = r->m_apstShapes[i];
        if (!si || !si->m_poShape) continue;
        MATH_st_Matrix M;
        RagCollisionFrame(r->m_poObject, si, &M);
        PHY_st_ActorRecord* body = r->m_apstBodyRecords[i];
        // The actor is moved if this is its one shape. Moving an actor with several shapes would
        // drag the others along, so there the shape's own pose, queued below, does the work.
        if (body && body->m_poActor && body->m_poActor->getNbShapes() == 1) {
            PHY_fn_vQueueActorPose(body, &M);
            // A dynamic body would drift away from the animated pose under its old velocity, so
            // both velocities are set to zero.
            if (body->m_poActor->isDynamic() && !body->m_poActor->readBodyFlag(NX_BF_KINEMATIC)) {
                const MATH_st_Vector zero{0, 0, 0};
                PHY_fn_vQueueActorLinearVelocity(body, &zero);
                PHY_fn_vQueueActorAngularVelocity(body, &zero);
            }
        }
        PHY_fn_vQueueShapePose(si, &M);
        // RAG_fn_vCreateBodies measures from this position to find how fast the bone was moving at
        // takeover.
        r->m_astRecorded[i] = M.T;
    }
}

void RAG_fn_vCreateBodies(RAG_st_Ragdoll* r) {
    NxScene* scene = RagScene();
    OBJ_cl_GameObject* o = r->m_poObject;
    if (!scene) return;
    for (uint32_t i = 0; i < r->m_ucBoneCount; ++i) {
        PHY_st_ShapeInstance* si = r->m_apstShapes[i];
        // A slot that already has a body is skipped, so a repeated call does not create a second
        // one.
        if (!si || !si->m_poShape || r->m_apoBodies[i]) continue;
        NxSphereShapeDesc sphere;
        NxCapsuleShapeDesc capsule;
        NxShapeDesc* desc = nullptr;
        if (NxSphereShape* s = si->m_poShape->isSphere()) {
            sphere.radius = s->getRadius();
            desc = &sphere;
        } else if (NxCapsuleShape* c = si->m_poShape->isCapsule()) {
            capsule.radius = c->getRadius();
            capsule.height = c->getHeight();
            desc = &capsule;
        } else {
            // Only spheres and capsules become ragdoll bodies.
            continue;
        }
        // The shape sits at the actor's origin and the whole bone frame goes into the actor's
        // pose, so the actor's pose can later be read as the bone's.
        desc->localPose.id();
        desc->shapeFlags &= ~8u;
        NxBodyDesc body;
        NxActorDesc actor;
        actor.shapes.pushBack(desc);
        actor.body = &body;
        actor.density = 1.0f;
        MATH_st_Matrix frame;
        RagCollisionFrame(o, si, &frame);
        PHY_fn_vMatrixToPose(&frame, &actor.globalPose);
        NxActor* a = scene->createActor(actor);
        if (!a) continue;
        r->m_apoBodies[i] = a;
        if (PHY_g_pstScene) PHY_g_pstScene->m_ucSceneChanged = 1;
        if (r->m_ucFlags & RAG_k_Gravity) a->clearBodyFlag(NX_BF_DISABLE_GRAVITY);
        else a->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
        a->clearBodyFlag(NX_BF_FROZEN_ROT_X);
        a->clearBodyFlag(NX_BF_FROZEN_ROT_Y);
        a->wakeUp(0.4f);
        NxShape* shape = a->getShapes()[0];
        NxGroupsMask mask;
        mask.bits0 = 0x21;
        mask.bits1 = 0;
        mask.bits2 = 0x22;
        mask.bits3 = 0;
        shape->setGroupsMask(mask);
        shape->setGroup(static_cast<NxCollisionGroup>(PHY_fn_ulGroupRangeField(0x21)));
        PHY_st_ActorRecord* old = r->m_apstBodyRecords[i];
        // The old body is still alive here, because the dynamics state is reset after this loop.
        // Its mass replaces the one that came from density 1.
        const float mass = old && old->m_poActor && old->m_poActor->isDynamic() ? old->m_poActor->getMass() : 0.0f;
        if (mass > 0.0f) a->updateMassFromShapes(0, mass);
        NxVec3 v(0, 0, 0);
        if (r->m_fFrameTime > 0.0f) {
            const NxVec3 now = a->getGlobalPosition();
            const MATH_st_Vector& was = r->m_astRecorded[i];
            // Velocity is the distance moved since the recorded position over the frame time,
            // times the takeover factor. A move of 0.1 in 0.05 seconds at factor 1 gives 2. A
            // frame time of 0 leaves the body at rest.
            const float k = r->m_fTakeOverFactor / r->m_fFrameTime;
            v = NxVec3((now.x - was.x) * k, (now.y - was.y) * k, (now.z - was.z) * k);
        }
        a->setLinearVelocity(v);
        // The shape instance below takes its actor record from userData, so the actor is wrapped
        // first.
        if (PHY_st_ActorRecord* record = PHY_fn_pWrapActor(a)) {
            record->m_poOwner = o;
            record->m_ucIndex = old ? old->m_ucIndex : RAG_k_None;
        }
        if (PHY_st_ShapeInstance* inst = PHY_fn_pTakeShapeInstance()) {
            inst->m_poShape = shape;
            inst->m_pstActor = static_cast<PHY_st_ActorRecord*>(a->userData);
            inst->m_poObject = o;
            // The new instance keeps the old shape and bone numbers, so a lookup by bone gives the
            // same answer for the new body.
            inst->m_ucShapeIndex = si->m_ucShapeIndex;
            inst->m_ucBoneIndex = si->m_ucBoneIndex;
            shape->userData = inst;
        }
    }
    if (PHY_st_DynamicsObject* d = RagDynamics(o)) {
        // Only the bodies go back to the model: the contact collector and the
        // controller stay with the object while its ragdoll simulates.
        const PHY_st_DynamicsReports reports = d->m_stState.m_stReports;
        PHY_st_ControllerRecord* controllerRecord = d->m_stState.m_pstController;
        // With these pointers cleared the reset cannot release what they name; the saved values
        // are put back right after it.
        d->m_stState.m_stReports.m_pstFirst = d->m_stState.m_stReports.m_pstSecond = nullptr;
        d->m_stState.m_pstController = nullptr;
        PHY_fn_vResetDynamicsState(&d->m_stState, d->m_pstModel, false, false);
        d->m_stState.m_stReports = reports;
        d->m_stState.m_pstController = controllerRecord;
        d->m_stState.m_ucFlags = static_cast<uint8_t>(d->m_stState.m_ucFlags & ~rag_kPushFlag);
        // Ignored pairs belong to particular actors. The pairs set in RAG_fn_bMatchBones named the
        // old bodies, so the new ones need their own.
        NxActor* controller = RagControllerActor(d);
        for (NxActor* a : r->m_apoBodies) RagIgnorePair(a, controller);
    }
    // The records and shapes belonged to the bodies given up above, so the pointers are dropped.
    // From here on m_apoBodies stands for the bones.
    std::memset(r->m_apstBodyRecords, 0, sizeof(r->m_apstBodyRecords));
    std::memset(r->m_apstShapes, 0, sizeof(r->m_apstShapes));
}

void RAG_fn_vCreateJoints(RAG_st_Ragdoll* r) {
    NxScene* scene = RagScene();
    const RAG_st_Template* t = RAG_fn_pstGetTemplate(r->m_ucTemplate);
    if (!scene || !t) return;
    MATH_st_Matrix frames[RAG_k_Parts];
    // A frame is filled for bones that have a body; the loop below skips any part with a missing
    // body, so an unfilled frame is not read.
    for (uint32_t i = 0; i < r->m_ucBoneCount; ++i)
        if (r->m_apoBodies[i]) RagActorFrame(r->m_apoBodies[i], &frames[i]);
    for (uint32_t p = 0; p < t->m_ucPartCount; ++p) {
        r->m_afRestAngles[p] = 0.0f;
        const RAG_st_TemplatePart& part = t->m_astParts[p];
        if (!(t->m_uwPartMask & (1u << p)) || r->m_apoJoints[p]) continue;
        const int i1 = RagBoneIndex(r, part.m_ucFirstBone), i2 = RagBoneIndex(r, part.m_ucSecondBone);
        if (i1 < 0 || i2 < 0 || !r->m_apoBodies[i1] || !r->m_apoBodies[i2]) continue;
        const MATH_st_Matrix& f1 = frames[i1];
        const MATH_st_Matrix& f2 = frames[i2];
        MATH_st_Vector axis;
        // The joint axis is stored relative to the first bone and turned into world space, while
        // the anchor is the second bone's origin.
        MATH_fn_vRotateVector(&axis, &f1, &part.m_stAxis);
        const NxVec3 anchor(f2.T.x, f2.T.y, f2.T.z);
        // Fills in what both joint types share. The lambda reads the current part's indexes, axis
        // and anchor by reference.
        const auto common = [&](NxJointDesc& d) {
            d.actor[0] = r->m_apoBodies[i1];
            d.actor[1] = r->m_apoBodies[i2];
            d.maxForce = FLT_MAX;
            d.maxTorque = FLT_MAX;
            d.jointFlags = NX_JF_VISUALIZATION;
            NxGetUtilLib()->NxJointDesc_SetGlobalAnchor(d, anchor);
            NxGetUtilLib()->NxJointDesc_SetGlobalAxis(d, NxVec3(axis.x, axis.y, axis.z));
        };
        NxJoint* joint = nullptr;
        if (part.m_ucJointType == RAG_k_Revolute) {
            // The rest angle between the two bones' first axes, signed about
            // the joint axis; the limits are taken from it.
            const float la = std::sqrt(RagDot(f1.X, f1.X) * RagDot(f2.X, f2.X));
            float c = la > 0.0f ? RagDot(f1.X, f2.X) / la : 1.0f;
            // Rounding can push the cosine just past 1 or -1, where acos would return NaN.
            c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
            float h = std::acos(c);
            if (RagDot(RagCross(f1.X, f2.X), axis) < 0.0f) h = -h;
            r->m_afRestAngles[p] = h;
            NxRevoluteJointDesc d;
            common(d);
            // The template's limits are absolute angles, while the joint counts from the pose it
            // is created in, so the rest angle is subtracted. Limits of -0.5 and 1.0 with a rest
            // angle of 0.3 become -0.8 and 0.7.
            d.limit.low.value = part.m_fP0 - h;
            d.limit.high.value = part.m_fP1 - h;
            d.limit.low.restitution = d.limit.high.restitution = 0.0f;
            d.limit.low.hardness = d.limit.high.hardness = 0.5f;
            d.flags = NX_RJF_LIMIT_ENABLED;
            d.projectionDistance = 1.0f;
            // In radians, about 5 degrees.
            d.projectionAngle = 0.0872f;
            joint = scene->createJoint(d);
        } else if (part.m_ucJointType == RAG_k_Spherical) {
            NxSphericalJointDesc d;
            common(d);
            d.swingAxis = NxVec3(part.m_stSwingAxis.x, part.m_stSwingAxis.y, part.m_stSwingAxis.z);
            // The m_fP fields change meaning with the joint type. A revolute joint reads P0 and P1
            // as its low and high limits; a spherical one reads P1 as the swing limit, P2 as the
            // twist limit to both sides, and P0 and P3 as spring strengths, where 0 or less means
            // no spring.
            d.swingLimit.value = part.m_fP1;
            d.swingLimit.restitution = 0.0f;
            d.swingLimit.hardness = 0.5f;
            d.twistLimit.low.value = -part.m_fP2;
            d.twistLimit.low.restitution = 0.0f;
            d.twistLimit.low.hardness = 0.0f;
            d.twistLimit.high.value = part.m_fP2;
            d.twistLimit.high.restitution = 0.0f;
            d.twistLimit.high.hardness = 0.5f;
            d.flags = NX_SJF_TWIST_LIMIT_ENABLED | NX_SJF_SWING_LIMIT_ENABLED;
            if (part.m_fP0 > 0.0f) {
                d.swingSpring = NxSpringDesc{part.m_fP0, 1.0f, 0.0f};
                d.flags |= NX_SJF_SWING_SPRING_ENABLED;
            }
            if (part.m_fP3 > 0.0f) {
                d.twistSpring = NxSpringDesc{part.m_fP3, 1.0f, 0.0f};
                d.flags |= NX_SJF_TWIST_SPRING_ENABLED;
            }
            d.projectionDistance = 0.15f;
            d.projectionMode = NX_JPM_POINT_MINDIST;
            joint = scene->createJoint(d);
        }
        // Stays null for any other joint type or when the scene refuses the joint, so readers of
        // this array test each slot.
        r->m_apoJoints[p] = joint;
    }
    r->m_ucFlags |= RAG_k_JointsBuilt;
}

// ---- Upkeep while simulating --------------------------------------------------------------------------
void RAG_fn_vClampVelocities(RAG_st_Ragdoll* r) {
    const auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
    for (NxActor* a : r->m_apoBodies) {
        if (!a) continue;
        const NxVec3 v = a->getLinearVelocity();
        // The vertical range is uneven: a body may fall at up to 50 but rise at no more than 7. A
        // velocity of (8, 0, -60) becomes (5, 0, -50).
        const NxVec3 c(clamp(v.x, -5.0f, 5.0f), clamp(v.y, -5.0f, 5.0f), clamp(v.z, -50.0f, 7.0f));
        if (c.x != v.x || c.y != v.y || c.z != v.z) a->setLinearVelocity(c);
    }
}

void RAG_fn_vApplyImpulse(RAG_st_Ragdoll* r) {
    if (!(r->m_ucFlags & RAG_k_ImpulsePending)) return;
    // The mark is cleared before the tests, so an impulse is tried once and dropped if no body is
    // in reach.
    r->m_ucFlags = static_cast<uint8_t>(r->m_ucFlags & ~RAG_k_ImpulsePending);
    // An impulse on one of the ragdoll's own bones is left alone.
    if (r->m_ucImpulseBone != RAG_k_None && RagBoneIndex(r, r->m_ucImpulseBone) >= 0) return;
    const MATH_st_Vector& q = r->m_stImpulsePoint;
    NxActor* best = nullptr;
    // Starting from the reach makes the search and the distance limit one test; a body farther
    // away cannot become the best.
    float bestD = rag_kImpulseReach;
    for (NxActor* a : r->m_apoBodies) {
        if (!a) continue;
        const NxVec3 p = a->getGlobalPosition();
        const float d = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
        if (d < bestD) {
            bestD = d;
            best = a;
        }
    }
    // The push goes in at the given point and not at the body's centre, so it can also make the
    // body spin.
    if (best)
        best->addForceAtPos(NxVec3(r->m_stImpulse.x, r->m_stImpulse.y, r->m_stImpulse.z), NxVec3(q.x, q.y, q.z),
                            NX_IMPULSE, true);
}

// Reports true when every body is slow enough in the same call, or when there are no bodies. Slow
// bodies are damped at once, while the others are still moving.
bool RAG_fn_bSettle(RAG_st_Ragdoll* r) {
    const TIM_st_Timer* tm = TIM_g_pstTimer;
    const float delta = tm ? (tm->m_fRawFrameDelta < 0.2f ? tm->m_fRawFrameDelta : 0.2f) : 0.0f;
    // At a frame of 1/30 second, rest factor 0.02 and normal time scale the threshold is 0.02.
    // Energy over mass is half the squared speed, so a body that does not spin must be slower than
    // 0.2. Without a timer the threshold is 0 and no body passes.
    const float threshold = delta * r->m_fRestFactor * (tm ? tm->m_fTimeScale : 1.0f) * 30.0f;
    bool all = true;
    for (NxActor* a : r->m_apoBodies) {
        if (!a) continue;
        const float m = a->getMass();
        if (m > 0.0f && a->computeKineticEnergy() / m < threshold) {
            a->setLinearDamping(1.0f);
            a->setAngularDamping(1.0f);
        } else {
            all = false;
        }
    }
    if (!all) return false;
    for (NxJoint* j : r->m_apoJoints) {
        if (!j) continue;
        // Clearing the flags switches off the limits and springs from RAG_fn_vCreateJoints, so
        // they no longer pull on bodies at rest.
        if (NxSphericalJoint* s = j->isSphericalJoint()) s->setFlags(0);
        else if (NxRevoluteJoint* v = j->isRevoluteJoint()) v->setFlags(0);
    }
    return true;
}

uint32_t RAG_fn_ulOverlapMask(RAG_st_Ragdoll* r) {
    NxScene* scene = RagScene();
    const uint8_t state = RAG_fn_ucCurrentState(r);
    // Depends on the numeric order of the states: those after RAG_k_Settling are answered with 0.
    if (!scene || state > RAG_k_Settling) return 0;
    NxGroupsMask mask;
    mask.bits0 = 0;
    mask.bits1 = 0;
    mask.bits2 = 2;
    mask.bits3 = 0;
    uint32_t out = 0;
    for (uint32_t i = 0; i < RAG_k_Parts; ++i) {
        NxShape* shape = nullptr;
        // While following, the shapes tested are the object's own, matched by bone; in the other
        // states they come from the ragdoll's bodies. Bit i of the result stands for bone i in
        // both cases.
        if (state == RAG_k_Following) shape = i < r->m_ucBoneCount && r->m_apstShapes[i] ? r->m_apstShapes[i]->m_poShape : nullptr;
        else if (r->m_apoBodies[i] && r->m_apoBodies[i]->getNbShapes()) shape = r->m_apoBodies[i]->getShapes()[0];
        if (!shape) continue;
        const NxMat34 pose = shape->getGlobalPose();
        NxU32 hits = 0;
        if (NxSphereShape* s = shape->isSphere()) {
            hits = scene->overlapSphereShapes(NxSphere(pose.t, s->getRadius()), NX_ALL_SHAPES, 0, nullptr, nullptr,
                                              0xffffffff, &mask, true);
        } else if (NxCapsuleShape* c = shape->isCapsule()) {
            // The capsule's axis is its local y.
            const NxVec3 up = pose.M * NxVec3(0, c->getHeight() * 0.5f, 0);
            hits = scene->overlapCapsuleShapes(NxCapsule(NxSegment(pose.t - up, pose.t + up), c->getRadius()),
                                               NX_ALL_SHAPES, 0, nullptr, nullptr, 0xffffffff, &mask, true);
        }
        if (hits) out |= 1u << i;
    }
    return out;
}

// ---- AI requests ---------------------------------------------------------------------------------------
void RAG_fn_vSetContactCollection(RAG_st_Ragdoll* r, bool on) {
    PHY_st_DynamicsObject* d = r ? RagDynamics(r->m_poObject) : nullptr;
    if (!d) return;
    PHY_st_DynamicsReports& c = d->m_stState.m_stReports;
    // Work is done when the setting really changes, so repeated calls do not allocate or free
    // again. A contact array already present is reused.
    if (on && c.m_ucFlag != PHY_k_CollectContacts) {
        if (!c.m_pstFirst) c.m_pstFirst = PHY_fn_pNewContactArray();
        PHY_fn_vFreeCollectorExtra(&c);
        c.m_ucFlag = PHY_k_CollectContacts;
    } else if (!on && c.m_ucFlag != 0) {
        PHY_fn_vFreeContactArray(&c);
        PHY_fn_vFreeCollectorExtra(&c);
        c.m_ucFlag = 0;
    }
    // The group is sent on every call, to the object's own bodies and to the ragdoll's, so bodies
    // created since the last call are covered too.
    const uint32_t group = on ? 2 : 1;
    const PHY_st_DynamicsConfig* config = RagConfig(d);
    for (uint32_t i = 0; config && d->m_stState.m_ppstBodies && i < config->m_ucBodyCount; ++i)
        if (PHY_st_ActorRecord* b = d->m_stState.m_ppstBodies[i]) RagPushGroup(b->m_poActor, group);
    for (NxActor* a : r->m_apoBodies) RagPushGroup(a, group);
}

void RAG_fn_vSetBoneMass(RAG_st_Ragdoll* r, uint8_t bone, float mass) {
    const int i = r ? RagBoneIndex(r, bone) : -1;
    // Without a ragdoll body for the bone the request is dropped and not remembered, so it has to
    // be made while bodies exist.
    if (i < 0 || !r->m_apoBodies[i]) return;
    const PHY_tdul_Word w[2] = {PHY_fn_ulWordOfPointer(r->m_apoBodies[i]), PHY_fn_ulWordOfFloat(mass)};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, rag_kCommandSetMass, w, sizeof(w));
}

void RAG_fn_vSetTargetBone(RAG_st_Ragdoll* r, uint8_t bone) {
    if (!r) return;
    // The bone becomes the root at the next successful RAG_fn_bMatchBones. Until then there is no
    // root, and RagDriveObject takes its other branch.
    r->m_ucRequestedRoot = bone;
    r->m_ucRootIndex = RAG_k_None;
}

void RAG_fn_vSetImpulse(RAG_st_Ragdoll* r, const MATH_st_Vector* impulse, const MATH_st_Vector* point, uint8_t bone) {
    if (!r || !impulse || !point) return;
    r->m_stImpulse = *impulse;
    r->m_stImpulsePoint = *point;
    r->m_ucImpulseBone = bone;
    // One impulse is held at a time: a second call before it is applied replaces the first. It
    // waits until the ragdoll simulates or settles.
    r->m_ucFlags |= RAG_k_ImpulsePending;
}

void RAG_fn_vRagdollOperation(OBJ_cl_GameObject* o, uint32_t value) {
    PHY_st_DynamicsObject* d = RagDynamics(o);
    auto* r = d ? static_cast<RAG_st_Ragdoll*>(d->m_stState.m_pvRagdoll) : nullptr;
    // A value other than 0 asks for release, 0 for following the animation. An object without a
    // ragdoll is ignored.
    if (r) RAG_fn_vRequestState(r, value ? RAG_k_Released : RAG_k_Following);
}

void RAG_fn_vRelocateRagdoll(RAG_st_Ragdoll* r) {
    if (!r || !MEM_fn_bBeginRelocation(r)) return;
    // The record, shape and object pointers are relocated. Actors and joints were created by the
    // physics scene, and those pointers are left as they are.
    for (uint32_t i = 0; i < RAG_k_Parts; ++i) {
        MEM_fn_vRelocate(r->m_apstBodyRecords[i]);
        MEM_fn_vRelocate(r->m_apstShapes[i]);
    }
    MEM_fn_vRelocate(r->m_poObject);
}
