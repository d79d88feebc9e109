// Joint records and the joint set-up of dynamics configurations.
#include "engine/physics/PHY_Joint.h"

#include <cmath>
#include <cstring>

#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"
#include "engine/math/MATH_Matrix.h"
#include "engine/objects/record/OBJ_Record.h"
#include "engine/physics/PHY_DynamicsModel.h"
#include "engine/physics/PHY_DynamicsObject.h"
#include "engine/physics/PHY_Scene.h"
#include "platform/physx/physx.h"

namespace {

constexpr float joint_kSmallLength = 2.2759717e-07f;

// Each kind needs its own descriptor class, whose constructor sets the type and defaults; the
// lambda then fills the shared part through the base reference. The user data leads from the layer
// joint back to its record.
NxJoint* joint_Make(NxScene* scene, int32_t type, NxActor* a, NxActor* b, void* user) {
    auto fill = [&](NxJointDesc& d) {
        d.actor[0] = a;
        d.actor[1] = b;
        d.userData = user;
        return scene->createJoint(d);
    };
    switch (type) {
    case NX_JOINT_PRISMATIC: { NxPrismaticJointDesc d; return fill(d); }
    case NX_JOINT_REVOLUTE: { NxRevoluteJointDesc d; return fill(d); }
    case NX_JOINT_CYLINDRICAL: { NxCylindricalJointDesc d; return fill(d); }
    case NX_JOINT_SPHERICAL: { NxSphericalJointDesc d; return fill(d); }
    case NX_JOINT_POINT_ON_LINE: { NxPointOnLineJointDesc d; return fill(d); }
    case NX_JOINT_POINT_IN_PLANE: { NxPointInPlaneJointDesc d; return fill(d); }
    case NX_JOINT_DISTANCE: { NxDistanceJointDesc d; return fill(d); }
    case NX_JOINT_FIXED: { NxFixedJointDesc d; return fill(d); }
    default: return nullptr;
    }
}

// Gate for touching the layer joint: once the released flag is set, the stored pointer must not be
// followed, even if it is not null.
NxJoint* joint_Live(const PHY_st_JointRecord* r) { return r && !r->m_ucReleased ? r->m_poJoint : nullptr; }

float joint_Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

PHY_st_JointRecord* PHY_fn_poCreateJoint(PHY_st_Scene* scene, int32_t type, PHY_st_ActorRecord* first,
                                         PHY_st_ActorRecord* second) {
    if (!scene || !scene->m_poScene || type < 0 || type > NX_JOINT_FIXED || type == NX_JOINT_PULLEY) return nullptr;
    NxActor* a = first ? first->m_poActor : nullptr;
    NxActor* b = second ? second->m_poActor : nullptr;
    // A null actor stands for the world, so one missing end is allowed but two would leave nothing
    // to join.
    if (!a && !b) return nullptr;
    auto* r = static_cast<PHY_st_JointRecord*>(MEM_fn_pvAlloc(sizeof(PHY_st_JointRecord)));
    std::memset(r, 0, sizeof(*r));
    r->m_ucType = static_cast<uint8_t>(type);
    MATH_fn_vSetIdentity(&r->m_stRelativePose);
    // The record is allocated before the joint because its address becomes the joint's user data.
    r->m_poJoint = joint_Make(scene->m_poScene, type, a, b, r);
    if (!r->m_poJoint) {
        DBG_fn_vError("PHY: the physics layer refused a joint; the record holds none\n");
        // The caller still gets a record, so a non-null result does not prove that a joint exists;
        // later calls find it through joint_Live and do nothing.
        r->m_ucReleased = 1;
    }
    return r;
}

// Frees the record itself, so the caller must clear or replace its own pointer; PHY_fn_vDropJoint
// keeps the record.
void PHY_fn_vReleaseJoint(PHY_st_JointRecord* r) {
    if (!r) return;
    PHY_fn_vDropJoint(r);
    MEM_fn_vFree(r);
}

void PHY_fn_vDropJoint(PHY_st_JointRecord* r) {
    if (!r) return;
    // The joint names its own scene, so none has to be passed in. Clearing the pointer and setting
    // the flag afterwards makes a second drop harmless.
    if (NxJoint* j = joint_Live(r)) j->getScene().releaseJoint(*j);
    r->m_poJoint = nullptr;
    r->m_ucReleased = 1;
}

bool PHY_fn_bJointLinks(const PHY_st_JointRecord* r, const PHY_st_ActorRecord* body) {
    // The body's actor must be non-null, otherwise it would match a joint end that is attached to
    // the world.
    if (!r || r->m_ucReleased || !r->m_poJoint || !body || !body->m_poActor) return false;
    NxActor* a[2] = {nullptr, nullptr};
    r->m_poJoint->getActors(&a[0], &a[1]);
    return a[0] == body->m_poActor || a[1] == body->m_poActor;
}

void PHY_fn_vSetJointMaxForce(PHY_st_JointRecord* r, float value) {
    NxJoint* j = joint_Live(r);
    if (!j) return;
    NxReal force, torque;
    // The layer sets both limits in one call, so the current torque limit is read first and
    // written back unchanged.
    j->getBreakable(force, torque);
    j->setBreakable(value, torque);
}

void PHY_fn_vSetJointMaxTorque(PHY_st_JointRecord* r, float value) {
    NxJoint* j = joint_Live(r);
    if (!j) return;
    NxReal force, torque;
    // Mirror of the force setter: the force limit is read and kept while the torque limit changes.
    j->getBreakable(force, torque);
    j->setBreakable(force, value);
}

PHY_st_JointRecord* PHY_fn_poSetUpJoint(PHY_st_DynamicsConfig* c, uint32_t index, PHY_st_DynamicsState* s,
                                        OBJ_cl_GameObject* o) {
    PHY_st_JointDef* q = PHY_fn_pstGetJointDef(c, index);
    if (!q || !s) return nullptr;
    const int32_t type = PHY_fn_lJointKindToType(q->m_ucKind);
    const uint32_t n = c->m_ucBodyCount;
    // A body index at or past the body count gives null, which ties that end to the world. If both
    // ends come out null, no joint is made and the function returns null.
    PHY_st_ActorRecord* first = s->m_ppstBodies && q->m_ucFirstBody < n ? s->m_ppstBodies[q->m_ucFirstBody] : nullptr;
    PHY_st_ActorRecord* second =
        s->m_ppstBodies && q->m_ucSecondBody < n ? s->m_ppstBodies[q->m_ucSecondBody] : nullptr;
    PHY_st_JointRecord* r = PHY_fn_poCreateJoint(PHY_g_pstScene, type, first, second);
    if (!r) return nullptr;
    r->m_ucIndex = static_cast<uint8_t>(index);

    // The anchor bone belongs to the skeleton side: the anchor starts at the
    // object's position.
    MATH_st_Vector anchor{0.0f, 0.0f, 0.0f};
    if (o && o->m_pvTransform) {
        // A matrix takes precedence over a plain position; an object with neither leaves the
        // anchor at the origin.
        if (o->m_ulIdentity & OBJ_k_Id_Matrix) anchor = OBJ_fn_pstMatrix(o)->T;
        else if (o->m_ulIdentity & OBJ_k_Id_Position) anchor = *OBJ_fn_pstPositionVector(o);
    }
    // A frame with a row of no length cannot be orthonormalised: the
    // definition takes the default frame for good.
    if (joint_Length(q->m_afFrame[0]) < joint_kSmallLength || joint_Length(q->m_afFrame[1]) < joint_kSmallLength ||
        joint_Length(q->m_afFrame[2]) < joint_kSmallLength) {
        // These rows are already orthonormal, and the first one, (0, 0, 1), becomes the joint axis
        // below. They go into the definition itself, so later set-ups from it see them too.
        static constexpr float rows[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
        std::memcpy(q->m_afFrame, rows, sizeof(rows));
    }
    MATH_st_Matrix frame = MATH_g_stIdentityMatrix;
    frame.X = {q->m_afFrame[0][0], q->m_afFrame[0][1], q->m_afFrame[0][2]};
    frame.Y = {q->m_afFrame[1][0], q->m_afFrame[1][1], q->m_afFrame[1][2]};
    frame.Z = {q->m_afFrame[2][0], q->m_afFrame[2][1], q->m_afFrame[2][2]};
    MATH_fn_vOrthonormalizeMatrix(&frame);
    const float* off = q->m_afAnchorOffset;
    // The offset is measured along the frame's axes, after they have been given unit length. With
    // the default frame, an offset of (1, 2, 3) adds (-3, 2, 1) to the anchor.
    anchor.x += off[0] * frame.X.x + off[1] * frame.Y.x + off[2] * frame.Z.x;
    anchor.y += off[0] * frame.X.y + off[1] * frame.Y.y + off[2] * frame.Z.y;
    anchor.z += off[0] * frame.X.z + off[1] * frame.Y.z + off[2] * frame.Z.z;
    // A refused joint leaves a released record: this block is skipped, and the two limit setters
    // below return early as well.
    if (NxJoint* j = joint_Live(r)) {
        j->setGlobalAnchor(NxVec3(anchor.x, anchor.y, anchor.z));
        j->setGlobalAxis(NxVec3(frame.X.x, frame.X.y, frame.X.z));
    }
    PHY_fn_vSetJointMaxForce(r, PHY_fn_fGetJointHalf(q, PHY_k_JointBreakForce));
    PHY_fn_vSetJointMaxTorque(r, PHY_fn_fGetJointHalf(q, PHY_k_JointBreakTorque));
    return r;
}

void PHY_fn_vRebuildJoint(PHY_st_DynamicsConfig* c, uint32_t index, PHY_st_DynamicsState* s,
                          OBJ_cl_GameObject* o) {
    if (!c || !s || !s->m_ppvJoints || index >= c->m_ucJointCount) return;
    // The old joint goes before the new one is made, so the two never act on the bodies together.
    // An empty entry is fine, and the entry becomes null if set-up fails.
    PHY_fn_vReleaseJoint(static_cast<PHY_st_JointRecord*>(s->m_ppvJoints[index]));
    s->m_ppvJoints[index] = PHY_fn_poSetUpJoint(c, index, s, o);
}

void PHY_fn_vRelocateJoint(void** slot) {
    // The entry is updated first so that the record is read at its new address; the joint's user
    // data is a raw pointer and would otherwise keep the old one.
    MEM_fn_vRelocatePointer(slot);
    auto* r = static_cast<PHY_st_JointRecord*>(*slot);
    if (NxJoint* j = joint_Live(r)) j->userData = r;
}
