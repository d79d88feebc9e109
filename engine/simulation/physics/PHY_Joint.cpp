// Joint records and the joint set-up of dynamics configurations.
#include "engine/simulation/physics/detail/PHY_Joint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_DynamicsModel.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "platform/physx/physx_api.h"

namespace {

// Frame rows shorter than this count as having no length when PHY_fn_poSetUpJoint checks a
// definition.
constexpr float joint_kSmallLength = 2.2759717e-07f;

// Builds the descriptor that fits the type and lets the shared lambda fill in the common part. The
// user pointer becomes the joint's userData, which is how the layer's joint leads back to its
// record. A null actor attaches that side to the world.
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
    case NX_JOINT_SPHERICAL: {
        NxSphericalJointDesc d;
        // Both limits are on from the start, because PHY_fn_vSetJointLimits writes only their
        // values and leaves the flags alone.
        d.flags = NX_SJF_TWIST_LIMIT_ENABLED | NX_SJF_SWING_LIMIT_ENABLED;
        return fill(d);
    }
    case NX_JOINT_POINT_ON_LINE: { NxPointOnLineJointDesc d; return fill(d); }
    case NX_JOINT_POINT_IN_PLANE: { NxPointInPlaneJointDesc d; return fill(d); }
    case NX_JOINT_DISTANCE: {
        NxDistanceJointDesc d;
        // As with the spherical joint, the limit flags are set here once and later limit changes
        // touch only the distances.
        d.flags = NX_DJF_MIN_DISTANCE_ENABLED | NX_DJF_MAX_DISTANCE_ENABLED;
        return fill(d);
    }
    case NX_JOINT_FIXED: { NxFixedJointDesc d; return fill(d); }
    case NX_JOINT_D6: { NxD6JointDesc d; return fill(d); }
    default: return nullptr;
    }
}

// The gate for nearly every accessor below: a null record, a dropped one and one whose joint was
// refused all give null, and the caller then does nothing or returns a neutral value.
NxJoint* joint_Live(const PHY_st_JointRecord* r) { return r && !r->m_ucReleased ? r->m_poJoint : nullptr; }

float joint_Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

constexpr float joint_kDegToRad = 0.0174533f;
constexpr float joint_kLeastLimit = 0.0001f;

bool joint_Sliding(int32_t type) {
    return type == NX_JOINT_PRISMATIC || type == NX_JOINT_CYLINDRICAL || type == NX_JOINT_POINT_ON_LINE;
}

// Null has two meanings here: the record has no live joint, or its type was given no effector.
// Callers that need to tell them apart ask joint_Live first.
NxSpringAndDamperEffector* joint_Effector(const PHY_st_JointRecord* r) {
    return joint_Live(r) ? static_cast<NxSpringAndDamperEffector*>(r->m_pvEffector) : nullptr;
}

// Spring values of the three types that keep one spring, read, changed and
// written back whole.
template <class Change> void joint_EditSpring(NxJoint* j, Change change) {
    // For any other joint type the change is not called at all, so setters built on this quietly
    // do nothing there.
    if (NxRevoluteJoint* r = j->isRevoluteJoint()) {
        NxSpringDesc spring;
        r->getSpring(spring);
        change(spring);
        r->setSpring(spring);
    } else if (NxSphericalJoint* s = j->isSphericalJoint()) {
        NxSphericalJointDesc d;
        s->saveToDesc(d);
        change(d.twistSpring);
        s->loadFromDesc(d);
    } else if (NxDistanceJoint* t = j->isDistanceJoint()) {
        NxDistanceJointDesc d;
        t->saveToDesc(d);
        change(d.spring);
        t->loadFromDesc(d);
    }
}

// The members stand in the argument order of getLinearSpring and setLinearSpring. The effector has
// no call for a single value, so an edit reads them all, changes some and writes them all back.
struct joint_Spring {
    NxReal compressDist, relaxed, stretchDist, compressForce, stretchForce;
};
struct joint_Damper {
    NxReal compressVel, stretchVel, compressForce, stretchForce;
};
template <class Change> void joint_EditEffectorSpring(NxSpringAndDamperEffector* e, Change change) {
    joint_Spring v{};
    e->getLinearSpring(v.compressDist, v.relaxed, v.stretchDist, v.compressForce, v.stretchForce);
    change(v);
    e->setLinearSpring(v.compressDist, v.relaxed, v.stretchDist, v.compressForce, v.stretchForce);
}
template <class Change> void joint_EditEffectorDamper(NxSpringAndDamperEffector* e, Change change) {
    joint_Damper v{};
    e->getLinearDamper(v.compressVel, v.stretchVel, v.compressForce, v.stretchForce);
    change(v);
    e->setLinearDamper(v.compressVel, v.stretchVel, v.compressForce, v.stretchForce);
}

}  // namespace

PHY_st_Pool* PHY_fn_pstNewJointPool() { return PHY_fn_pstNewPool(PHY_k_JointPoolSize, sizeof(PHY_st_JointRecord)); }

PHY_st_JointRecord* PHY_fn_poCreateJoint(PHY_st_Scene* scene, int32_t type, PHY_st_ActorRecord* first,
                                         PHY_st_ActorRecord* second) {
    return PHY_fn_poAllocJoint(scene, type, first, second);
}

// Joins the first two bodies of the list in the global scene; further ones are ignored.
PHY_st_JointRecord* PHY_fn_poCreateJointOnFirstBodies(PHY_st_ActorRecord* const* bodies, uint32_t count,
                                                      int32_t type) {
    if (!bodies || count < 2) return nullptr;
    return PHY_fn_poAllocJoint(PHY_g_pstScene, type, bodies[0], bodies[1]);
}

PHY_st_JointRecord* PHY_fn_poAllocJoint(PHY_st_Scene* scene, int32_t type, PHY_st_ActorRecord* first,
                                        PHY_st_ActorRecord* second) {
    // Checked before a pool entry is taken, so a refused type costs nothing. Pulleys lie inside
    // the range but have no case in joint_Make.
    if (!scene || !scene->m_poScene || type < 0 || type > NX_JOINT_D6 || type == NX_JOINT_PULLEY) return nullptr;
    NxActor* a = first ? first->m_poActor : nullptr;
    NxActor* b = second ? second->m_poActor : nullptr;
    // One missing actor is allowed and means the world; two would leave nothing to hold.
    if (!a && !b) return nullptr;
    auto* r = static_cast<PHY_st_JointRecord*>(PHY_fn_pvTakePoolEntry(scene->m_pstJointPool));
    if (!r) return nullptr;
    // A pool entry may carry the values of an earlier joint, and a stale m_ucReleased or
    // m_pvEffector would mislead joint_Live and PHY_fn_vDropJoint.
    std::memset(static_cast<void*>(r), 0, sizeof(*r));
    r->m_ucType = static_cast<uint8_t>(type);
    MATH_fn_vSetIdentity(&r->m_stRelativePose);
    r->m_poJoint = joint_Make(scene->m_poScene, type, a, b, r);
    // The caller still gets a record, marked released, so a non-null result does not prove there
    // is a joint. Such a record still occupies its pool entry and has to go through
    // PHY_fn_vReleaseJoint.
    if (!r->m_poJoint) {
        DBG_fn_vError("PHY: the physics layer refused a joint; the record holds none\n");
        r->m_ucReleased = 1;
        return r;
    }
    if (type == NX_JOINT_FIXED) {
        // The read-back keeps the second body at this offset from the first.
        MATH_st_Vector p1{0.0f, 0.0f, 0.0f}, p2{0.0f, 0.0f, 0.0f};
        PHY_fn_vGetActorWorldPosition(first, &p1);
        PHY_fn_vGetActorWorldPosition(second, &p2);
        r->m_ucRelativePose = 1;
        // The offset is in world axes: bodies at (1, 0, 0) and (4, 2, 0) give (3, 2, 0).
        r->m_stRelativePose.T = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    }
    // These types get a separate effector to act as their spring and damper, which is why most
    // spring functions below branch on joint_Effector.
    if (joint_Sliding(type)) {
        // Attached at the origin with every value 0: it acts once set.
        NxSpringAndDamperEffectorDesc d;
        d.body1 = a;
        d.body2 = b;
        r->m_pvEffector = scene->m_poScene->createSpringAndDamperEffector(d);
    }
    return r;
}

// The joint is dropped before the entry goes back, so no layer object still points at an entry
// that can be handed out again.
void PHY_fn_vReleaseJoint(PHY_st_JointRecord* r) {
    if (!r) return;
    PHY_fn_vDropJoint(r);
    if (PHY_g_pstScene) PHY_fn_vReturnPoolEntry(PHY_g_pstScene->m_pstJointPool, r);
}

PHY_st_JointRecord* PHY_fn_poJointByIndex(uint32_t index) {
    PHY_st_Pool* pool = PHY_g_pstScene ? PHY_g_pstScene->m_pstJointPool : nullptr;
    // Only the capacity is checked, so the entry returned may be one that is not in use.
    if (!pool || index >= pool->m_uwCapacity) return nullptr;
    return static_cast<PHY_st_JointRecord*>(PHY_fn_pvPoolPayload(pool, static_cast<uint16_t>(index)));
}

uint32_t PHY_fn_ulJointIndex(const PHY_st_JointRecord* r) {
    return PHY_fn_uwPoolIndex(PHY_g_pstScene ? PHY_g_pstScene->m_pstJointPool : nullptr, r);
}

uint16_t PHY_fn_uwJointPoolFreeCount() {
    const PHY_st_Pool* pool = PHY_g_pstScene ? PHY_g_pstScene->m_pstJointPool : nullptr;
    return pool ? pool->m_uwFreeCount : 0;
}

// Must run after a record has moved: the layer's joint holds the record's address in userData and
// would otherwise keep the old one.
void PHY_fn_vRelocateJointBackPointer(PHY_st_JointRecord* r) {
    if (NxJoint* j = joint_Live(r)) j->userData = r;
}

void PHY_fn_vRelocateJointPool(PHY_st_Pool* pool) {
    if (!pool) return;
    for (uint32_t i = 0; i < pool->m_uwCapacity; ++i)
        PHY_fn_vRelocateJointBackPointer(
            static_cast<PHY_st_JointRecord*>(PHY_fn_pvPoolPayload(pool, static_cast<uint16_t>(i))));
}

// Lets go of the layer objects but keeps the record in its pool. A second call is harmless, since
// the pointers are cleared and the record is marked released.
void PHY_fn_vDropJoint(PHY_st_JointRecord* r) {
    if (!r) return;
    if (NxJoint* j = joint_Live(r)) {
        // A release that waits for the flush must not lead a break report
        // to the record, which may be freed by then.
        j->userData = nullptr;
        PHY_fn_vReleaseLayerJoint(PHY_g_pstCommandQueue, j, r->m_pvEffector);
    } else if (r->m_pvEffector) {
        // A joint the layer broke keeps its effector until now.
        PHY_fn_vReleaseLayerJoint(PHY_g_pstCommandQueue, nullptr, r->m_pvEffector);
    }
    r->m_poJoint = nullptr;
    r->m_pvEffector = nullptr;
    r->m_ucReleased = 1;
}

bool PHY_fn_bJointLinks(const PHY_st_JointRecord* r, const PHY_st_ActorRecord* body) {
    if (!r || r->m_ucReleased || !r->m_poJoint || !body || !body->m_poActor) return false;
    NxActor* a[2] = {nullptr, nullptr};
    // The layer is asked for the actors because the record does not keep them.
    r->m_poJoint->getActors(&a[0], &a[1]);
    return a[0] == body->m_poActor || a[1] == body->m_poActor;
}

void PHY_fn_vSetJointMaxForce(PHY_st_JointRecord* r, float value) {
    NxJoint* j = joint_Live(r);
    if (!j) return;
    NxReal force, torque;
    j->getBreakable(force, torque);
    // Zero or less means unbreakable and becomes FLT_MAX. The layer sets both thresholds in one
    // call, so the torque is read first and passed back unchanged.
    j->setBreakable(value > 0.0f ? value : FLT_MAX, torque);
}

void PHY_fn_vSetJointMaxTorque(PHY_st_JointRecord* r, float value) {
    NxJoint* j = joint_Live(r);
    if (!j) return;
    NxReal force, torque;
    j->getBreakable(force, torque);
    j->setBreakable(force, value > 0.0f ? value : FLT_MAX);
}

// Which components count depends on the type: x is the hinge or twist angle and y the swing, all
// in degrees, while z is a length for distance, sliding and fixed joints. Other types ignore the
// call.
void PHY_fn_vSetJointLimits(PHY_st_JointRecord* r, const MATH_st_Vector* lo, const MATH_st_Vector* hi) {
    NxJoint* j = joint_Live(r);
    if (!j || !lo || !hi) return;
    if (NxRevoluteJoint* rev = j->isRevoluteJoint()) {
        NxJointLimitPairDesc pair;
        pair.low.value = lo->x * joint_kDegToRad;
        // A high below the low is raised to it: 30 and 10 become 30 and 30 degrees, about 0.5236
        // radians each.
        pair.high.value = std::max(lo->x, hi->x) * joint_kDegToRad;
        rev->setLimits(pair);
    } else if (NxSphericalJoint* sph = j->isSphericalJoint()) {
        NxSphericalJointDesc d;
        sph->saveToDesc(d);
        d.twistLimit.low.value = lo->x * joint_kDegToRad;
        d.twistLimit.high.value = hi->x * joint_kDegToRad;
        // The swing limit is a single cone angle, so the larger y is taken and never less than 0:
        // -20 and 45 give 45 degrees.
        d.swingLimit.value = std::max({lo->y, hi->y, 0.0f}) * joint_kDegToRad;
        sph->loadFromDesc(d);
    } else if (NxDistanceJoint* dis = j->isDistanceJoint()) {
        NxDistanceJointDesc d;
        dis->saveToDesc(d);
        d.minDistance = std::max(lo->z, 0.0f);
        // Compared with the minimum as clamped: a negative low would
        // otherwise let a negative maximum through, below the minimum.
        d.maxDistance = std::max(hi->z, d.minDistance);
        dis->loadFromDesc(d);
    } else if (joint_Sliding(j->getType()) || j->getType() == NX_JOINT_FIXED) {
        // Two planes across the axis. The old planes go first: left in place
        // they would keep holding the joint to the limits it had before.
        const NxVec3 p = j->getGlobalAnchor();
        const NxVec3 axis = j->getGlobalAxis();
        // Each plane is kept at least 0.0001 away from the anchor on its own side, so the limit
        // point always lies between them. Limits of 0 and 0 thus leave a gap of 0.0002, and a
        // positive low limit ends up at -0.0001.
        const float top = std::max(hi->z, joint_kLeastLimit);
        const float bottom = std::min(lo->z, -joint_kLeastLimit);
        j->purgeLimitPlanes();
        // The limit point has to be set before the planes: the layer ignores a plane whose normal
        // points away from that point when it is added. For the same reason the two normals below
        // face each other.
        j->setLimitPoint(p, true);
        j->addLimitPlane(-axis, p + axis * top);
        j->addLimitPlane(axis, p + axis * bottom);
        if (NxSpringAndDamperEffector* e = joint_Effector(r)) {
            NxActor* a[2] = {nullptr, nullptr};
            j->getActors(&a[0], &a[1]);
            // The first body is held at the lower plane and the second at the anchor. The
            // effector's points therefore depend on the limits and are set again with each change:
            // a low of -2 puts them 2 apart along the axis.
            e->setBodies(a[0], p + axis * bottom, a[1], p);
        }
    }
}

void PHY_fn_vSetJointSpringEnabled(PHY_st_JointRecord* r, bool on) {
    NxJoint* j = joint_Live(r);
    if (!j) return;
    if (NxSpringAndDamperEffector* e = joint_Effector(r)) {
        // An effector has no on switch. Turning it off clears its forces, and turning it on is
        // left to the setters that give it forces again.
        if (!on) {
            e->setLinearSpring(0.0f, 0.0f, FLT_MAX, 0.0f, 0.0f);
            e->setLinearDamper(0.0f, 0.0f, 0.0f, 0.0f);
        }
        return;
    }
    // The other types keep their spring values and only flip a flag, so values set earlier return
    // when the spring is enabled again.
    auto flag = [on](NxU32 flags, NxU32 bit) { return on ? flags | bit : flags & ~bit; };
    if (NxRevoluteJoint* rev = j->isRevoluteJoint()) {
        rev->setFlags(flag(rev->getFlags(), NX_RJF_SPRING_ENABLED));
    } else if (NxSphericalJoint* sph = j->isSphericalJoint()) {
        NxSphericalJointDesc d;
        sph->saveToDesc(d);
        d.flags = flag(d.flags, NX_SJF_TWIST_SPRING_ENABLED);
        sph->loadFromDesc(d);
    } else if (NxDistanceJoint* dis = j->isDistanceJoint()) {
        NxDistanceJointDesc d;
        dis->saveToDesc(d);
        d.flags = flag(d.flags, NX_DJF_SPRING_ENABLED);
        dis->loadFromDesc(d);
    }
}

void PHY_fn_vSetJointSpringTargetDeg(PHY_st_JointRecord* r, const MATH_st_Vector* v) {
    NxJoint* j = joint_Live(r);
    if (!j || !v) return;
    if (NxSpringAndDamperEffector* e = joint_Effector(r)) {
        // The effector takes all three components as distances: fully compressed, relaxed and
        // fully stretched. The other types have one target and use only y.
        joint_EditEffectorSpring(e, [v](joint_Spring& s) {
            s.compressDist = v->x;
            s.relaxed = v->y;
            s.stretchDist = v->z;
        });
        return;
    }
    // A distance joint's target is a length, the others' an angle.
    const float target = j->isDistanceJoint() ? v->y : v->y * joint_kDegToRad;
    joint_EditSpring(j, [target](NxSpringDesc& s) { s.targetValue = target; });
}

// Acts only on sliding joints, the ones with an effector; the single spring of the other types has
// no compression side of its own.
void PHY_fn_vSetJointSpringCompressForce(PHY_st_JointRecord* r, float value) {
    if (NxSpringAndDamperEffector* e = joint_Effector(r))
        joint_EditEffectorSpring(e, [value](joint_Spring& s) { s.compressForce = value; });
}

void PHY_fn_vSetJointDamperCompressForce(PHY_st_JointRecord* r, float value) {
    if (NxSpringAndDamperEffector* e = joint_Effector(r))
        joint_EditEffectorDamper(e, [value](joint_Damper& d) { d.compressForce = value; });
}

// Despite the name no motor is driven: the value becomes the effector's stretch force, or the
// spring stiffness of a revolute, spherical or distance joint. PHY_fn_fGetJointSpringStiffness
// reads the same value back.
void PHY_fn_vSetJointMotorVelocity(PHY_st_JointRecord* r, float value) {
    NxJoint* j = joint_Live(r);
    if (!j) return;
    if (NxSpringAndDamperEffector* e = joint_Effector(r))
        joint_EditEffectorSpring(e, [value](joint_Spring& s) { s.stretchForce = value; });
    else
        joint_EditSpring(j, [value](NxSpringDesc& s) { s.spring = value; });
}

// The damping counterpart of the function above: the effector's stretch-side damper force, or the
// damper of the one spring.
void PHY_fn_vSetJointDamping(PHY_st_JointRecord* r, float value) {
    NxJoint* j = joint_Live(r);
    if (!j) return;
    if (NxSpringAndDamperEffector* e = joint_Effector(r))
        joint_EditEffectorDamper(e, [value](joint_Damper& d) { d.stretchForce = value; });
    else
        joint_EditSpring(j, [value](NxSpringDesc& s) { s.damper = value; });
}

// x and z are the speeds for compression and stretch; y is not used. Joints without an effector
// ignore the call.
void PHY_fn_vSetJointDamperSaturation(PHY_st_JointRecord* r, const MATH_st_Vector* v) {
    NxSpringAndDamperEffector* e = joint_Effector(r);
    if (!e || !v) return;
    joint_EditEffectorDamper(e, [v](joint_Damper& d) {
        d.compressVel = v->x;
        d.stretchVel = v->z;
    });
}

void PHY_fn_vRebuildJointFromVectors(PHY_st_JointRecord* r, const MATH_st_Vector* low, const MATH_st_Vector* high) {
    PHY_fn_vSetJointLimits(r, low, high);
}

void PHY_fn_vRebuildJointFromVectorB(PHY_st_JointRecord* r, const MATH_st_Vector* axis, float value) {
    if (!joint_Live(r) || !axis || !std::isfinite(value)) return;
    // The axis goes first because the limit planes of a sliding joint are built from the axis the
    // joint has at that moment. A zero vector keeps the present axis.
    if (axis->x * axis->x + axis->y * axis->y + axis->z * axis->z > 0.0f) PHY_fn_vSetJointGlobalAxis(r, axis);
    const float v = std::fabs(value);
    // The limits are symmetric whatever the sign: -30 gives -30 to 30. All components carry the
    // value, so each type finds it in the one it reads, as degrees or as a length.
    const MATH_st_Vector low{-v, -v, -v}, high{v, v, v};
    PHY_fn_vSetJointLimits(r, &low, &high);
}

// The value ends up as damping, not as stiffness.
void PHY_fn_vSetJointSpringValue(PHY_st_JointRecord* r, float value) { PHY_fn_vSetJointDamping(r, value); }

void PHY_fn_vSetJointEffectorDamper(PHY_st_JointRecord* r, float compress, float stretch) {
    const MATH_st_Vector v{compress, 0.0f, stretch};
    PHY_fn_vSetJointDamperSaturation(r, &v);
}

void PHY_fn_vSetJointSettingA(PHY_st_JointRecord* r, float value) { PHY_fn_vSetJointSpringCompressForce(r, value); }
void PHY_fn_vSetJointSettingB(PHY_st_JointRecord* r, float value) { PHY_fn_vSetJointDamperCompressForce(r, value); }

// Turns a joint definition into a live joint: pick the bodies, create the record, place anchor and
// axis, then apply limits, break thresholds and spring values. The result may be a record whose
// joint was refused; the setters then pass over it and it is returned all the same.
PHY_st_JointRecord* PHY_fn_poSetUpJoint(PHY_st_DynamicsConfig* c, uint32_t index, PHY_st_DynamicsState* s,
                                        OBJ_cl_GameObject* o) {
    PHY_st_JointDef* q = PHY_fn_pstGetJointDef(c, index);
    if (!q || !s) return nullptr;
    const int32_t type = PHY_fn_lJointKindToType(q->m_ucKind);
    const uint32_t n = c->m_ucBodyCount;
    // An index outside the body count, or a state without bodies, gives null, which stands for the
    // world. If both ends come out null, the allocation refuses the joint.
    PHY_st_ActorRecord* first = s->m_ppstBodies && q->m_ucFirstBody < n ? s->m_ppstBodies[q->m_ucFirstBody] : nullptr;
    PHY_st_ActorRecord* second =
        s->m_ppstBodies && q->m_ucSecondBody < n ? s->m_ppstBodies[q->m_ucSecondBody] : nullptr;
    PHY_st_JointRecord* r = PHY_fn_poCreateJoint(PHY_g_pstScene, type, first, second);
    if (!r) return nullptr;
    r->m_ucIndex = static_cast<uint8_t>(index);

    // The anchor bone belongs to the skeleton side: the anchor starts at the
    // object's position.
    MATH_st_Vector anchor{0.0f, 0.0f, 0.0f};
    // Without an object or a transform the anchor starts at the world origin. The matrix is
    // preferred when the identity bits offer both.
    if (o && o->m_pvTransform) {
        if (o->m_ulIdentity & OBJ_k_Id_Matrix) anchor = OBJ_fn_pstMatrix(o)->T;
        else if (o->m_ulIdentity & OBJ_k_Id_Position) anchor = *OBJ_fn_pstPositionVector(o);
    }
    // A frame with a row of no length cannot be orthonormalised: the
    // definition takes the default frame for good.
    if (joint_Length(q->m_afFrame[0]) < joint_kSmallLength || joint_Length(q->m_afFrame[1]) < joint_kSmallLength ||
        joint_Length(q->m_afFrame[2]) < joint_kSmallLength) {
        // These rows are already orthonormal and right-handed: the joint axis, row X, points along
        // world Z.
        static constexpr float rows[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
        std::memcpy(q->m_afFrame, rows, sizeof(rows));
    }
    MATH_st_Matrix frame = MATH_g_stIdentityMatrix;
    frame.X = {q->m_afFrame[0][0], q->m_afFrame[0][1], q->m_afFrame[0][2]};
    frame.Y = {q->m_afFrame[1][0], q->m_afFrame[1][1], q->m_afFrame[1][2]};
    frame.Z = {q->m_afFrame[2][0], q->m_afFrame[2][1], q->m_afFrame[2][2]};
    MATH_fn_vOrthonormalizeMatrix(&frame);
    const float* off = q->m_afAnchorOffset;
    // The offset is given along the frame's axes and turned into world axes here. With the default
    // frame (1, 2, 3) adds (-3, 2, 1).
    anchor.x += off[0] * frame.X.x + off[1] * frame.Y.x + off[2] * frame.Z.x;
    anchor.y += off[0] * frame.X.y + off[1] * frame.Y.y + off[2] * frame.Z.y;
    anchor.z += off[0] * frame.X.z + off[1] * frame.Y.z + off[2] * frame.Z.z;
    // Anchor and axis must be in place before the limits are applied below, as the planes of
    // sliding and fixed joints are computed from them.
    if (NxJoint* j = joint_Live(r)) {
        j->setGlobalAnchor(NxVec3(anchor.x, anchor.y, anchor.z));
        j->setGlobalAxis(NxVec3(frame.X.x, frame.X.y, frame.X.z));
    }
    MATH_st_Vector low{0.0f, 0.0f, 0.0f}, high{0.0f, 0.0f, 0.0f};
    // A fixed joint keeps zero limits whatever its definition says, which PHY_fn_vSetJointLimits
    // turns into the narrowest pair of planes.
    if (type != NX_JOINT_FIXED) {
        PHY_fn_vGetJointVector(q, PHY_k_JointLowLimit, &low);
        PHY_fn_vGetJointVector(q, PHY_k_JointHighLimit, &high);
    }
    PHY_fn_vSetJointLimits(r, &low, &high);
    PHY_fn_vSetJointMaxForce(r, PHY_fn_fGetJointHalf(q, PHY_k_JointBreakForce));
    PHY_fn_vSetJointMaxTorque(r, PHY_fn_fGetJointHalf(q, PHY_k_JointBreakTorque));
    const float spring = PHY_fn_fGetJointHalf(q, PHY_k_JointSpring);
    const float motor = PHY_fn_fGetJointHalf(q, PHY_k_JointMotorVelocity);
    const float damper = PHY_fn_fGetJointHalf(q, PHY_k_JointDamper);
    const float damping = PHY_fn_fGetJointHalf(q, PHY_k_JointDamping);
    // One positive value is enough to switch the spring on. Otherwise the stored angles and
    // saturation are not even read.
    if (spring <= 0.0f && motor <= 0.0f && damper <= 0.0f && damping <= 0.0f) {
        PHY_fn_vSetJointSpringEnabled(r, false);
        return r;
    }
    // Enabling comes before the values. On a sliding joint it changes nothing, and the forces
    // written next are what make the effector act.
    PHY_fn_vSetJointSpringEnabled(r, true);
    PHY_fn_vSetJointSpringCompressForce(r, spring);
    PHY_fn_vSetJointMotorVelocity(r, motor);
    PHY_fn_vSetJointDamperCompressForce(r, damper);
    PHY_fn_vSetJointDamping(r, damping);
    MATH_st_Vector angles, saturation;
    PHY_fn_vGetJointVector(q, PHY_k_JointSpringAngles, &angles);
    PHY_fn_vGetJointVector(q, PHY_k_JointDamperSaturation, &saturation);
    PHY_fn_vSetJointSpringTargetDeg(r, &angles);
    PHY_fn_vSetJointDamperSaturation(r, &saturation);
    return r;
}

void PHY_fn_vRebuildJoint(PHY_st_DynamicsConfig* c, uint32_t index, PHY_st_DynamicsState* s,
                          OBJ_cl_GameObject* o) {
    if (!c || !s || !s->m_ppvJoints || index >= c->m_ucJointCount) return;
    // The old joint goes first, so its pool entry is free before the new one asks for an entry. If
    // set-up fails, the slot holds null rather than the released record.
    PHY_fn_vReleaseJoint(static_cast<PHY_st_JointRecord*>(s->m_ppvJoints[index]));
    s->m_ppvJoints[index] = PHY_fn_poSetUpJoint(c, index, s, o);
}

void PHY_fn_vRelocateJoint(void** slot) {
    // The slot must hold the new address before the back pointer is written, since that address is
    // what goes into userData.
    MEM_fn_vRelocatePointer(slot);
    PHY_fn_vRelocateJointBackPointer(static_cast<PHY_st_JointRecord*>(*slot));
}

// ---- Geometry and queries ---------------------------------------------------------------------------------
namespace {

// A rounded constant, like its counterpart: their product is about 1.0000008, so an angle set in
// degrees reads back close to the original but not bit for bit equal.
constexpr float joint_kRadToDeg = 57.2958f;

MATH_st_Vector joint_Vec(const NxVec3& v) { return {v.x, v.y, v.z}; }

PHY_st_ActorRecord* joint_End(PHY_st_JointRecord* r, int end) {
    NxJoint* j = joint_Live(r);
    if (!j) return nullptr;
    NxActor* a[2] = {nullptr, nullptr};
    j->getActors(&a[0], &a[1]);
    // A side attached to the world has no actor and so gives null, just like a record without a
    // live joint.
    return a[end] ? static_cast<PHY_st_ActorRecord*>(a[end]->userData) : nullptr;
}

// The offsets at which a sliding joint's limit planes cut its axis line,
// smaller first.
bool joint_PlaneOffsets(NxJoint* j, float* lower, float* upper) {
    const NxVec3 p = j->getGlobalAnchor();
    const NxVec3 axis = j->getGlobalAxis();
    bool any = false;
    // The iterator belongs to the joint, so a walk left unfinished earlier would make this one
    // start in the middle.
    j->resetLimitPlaneIterator();
    while (j->hasMoreLimitPlanes()) {
        NxVec3 n;
        NxReal d = 0;
        if (!j->getNextLimitPlane(n, d)) break;
        const float nd = n.x * axis.x + n.y * axis.y + n.z * axis.z;
        // A plane parallel to the axis never cuts it, and the division below would fail.
        if (nd == 0.0f) continue;
        // Solves n·(p + t·axis) + d = 0 for t. With p at the origin, axis (0, 0, 1) and a plane of
        // normal (0, 0, -1) and d = 2, nd is -1 and t is 2.
        const float t = -(d + n.x * p.x + n.y * p.y + n.z * p.z) / nd;
        if (!any) {
            *lower = *upper = t;
            any = true;
        } else {
            *lower = std::min(*lower, t);
            *upper = std::max(*upper, t);
        }
    }
    // False means no plane cuts the axis, and the outputs are then left as the caller set them.
    return any;
}

}  // namespace

void PHY_fn_vSetJointGlobalAnchor(PHY_st_JointRecord* r, const MATH_st_Vector* v) {
    if (NxJoint* j = joint_Live(r); j && v) j->setGlobalAnchor(NxVec3(v->x, v->y, v->z));
}
void PHY_fn_vGetJointGlobalAnchor(PHY_st_JointRecord* r, MATH_st_Vector* out) {
    if (NxJoint* j = joint_Live(r); j && out) *out = joint_Vec(j->getGlobalAnchor());
}
// Limit planes added earlier are not rebuilt here, nor when the anchor is moved; set the limits
// again afterwards for a sliding or fixed joint.
void PHY_fn_vSetJointGlobalAxis(PHY_st_JointRecord* r, const MATH_st_Vector* v) {
    if (NxJoint* j = joint_Live(r); j && v) j->setGlobalAxis(NxVec3(v->x, v->y, v->z));
}
void PHY_fn_vGetJointGlobalAxis(PHY_st_JointRecord* r, MATH_st_Vector* out) {
    if (NxJoint* j = joint_Live(r); j && out) *out = joint_Vec(j->getGlobalAxis());
}

void PHY_fn_vSetJointSwingAxis(PHY_st_JointRecord* r, const MATH_st_Vector* v) {
    NxJoint* j = joint_Live(r);
    NxSphericalJoint* s = j ? j->isSphericalJoint() : nullptr;
    // Only spherical joints have a swing axis. The descriptor is loaded back whole so that limits
    // and spring survive the change.
    if (!s || !v) return;
    NxSphericalJointDesc d;
    s->saveToDesc(d);
    d.swingAxis = NxVec3(v->x, v->y, v->z);
    s->loadFromDesc(d);
}

uint32_t PHY_fn_ulGetJointType(PHY_st_JointRecord* r) {
    NxJoint* j = joint_Live(r);
    // The all-ones value marks a record without a live joint, because 0 is within the range of
    // types the allocation accepts.
    return j ? static_cast<uint32_t>(j->getType()) : 0xFFFFFFFFu;
}

PHY_st_ActorRecord* PHY_fn_poGetJointFirstActorRecord(PHY_st_JointRecord* r) { return joint_End(r, 0); }
PHY_st_ActorRecord* PHY_fn_poGetJointSecondActorRecord(PHY_st_JointRecord* r) { return joint_End(r, 1); }

// Uses the same components and units as PHY_fn_vSetJointLimits. The outputs stay untouched for a
// dead joint and for types without limits here, so callers should preset them.
void PHY_fn_vGetJointLimits(PHY_st_JointRecord* r, MATH_st_Vector* lo, MATH_st_Vector* hi) {
    NxJoint* j = joint_Live(r);
    if (!j || !lo || !hi) return;
    if (NxRevoluteJoint* rev = j->isRevoluteJoint()) {
        NxJointLimitPairDesc pair;
        rev->getLimits(pair);
        *lo = {pair.low.value * joint_kRadToDeg, 0, 0};
        *hi = {pair.high.value * joint_kRadToDeg, 0, 0};
    } else if (NxSphericalJoint* sph = j->isSphericalJoint()) {
        NxSphericalJointDesc d;
        sph->saveToDesc(d);
        *lo = {d.twistLimit.low.value * joint_kRadToDeg, 0, 0};
        *hi = {d.twistLimit.high.value * joint_kRadToDeg, d.swingLimit.value * joint_kRadToDeg, 0};
    } else if (NxDistanceJoint* dis = j->isDistanceJoint()) {
        NxDistanceJointDesc d;
        dis->saveToDesc(d);
        *lo = {0, 0, d.minDistance};
        *hi = {0, 0, d.maxDistance};
    } else if (j->getType() == NX_JOINT_FIXED) {
        *lo = *hi = {0, 0, 0};
    } else if (joint_Sliding(j->getType())) {
        // Stays 0 and 0 if the joint has no limit planes, so that answer does not prove a limit
        // was set. Offsets are measured from the present anchor.
        float a = 0, b = 0;
        joint_PlaneOffsets(j, &a, &b);
        *lo = {0, 0, a};
        *hi = {0, 0, b};
    }
}

bool PHY_fn_bGetJointSpringEnabled(PHY_st_JointRecord* r) {
    NxJoint* j = joint_Live(r);
    if (!j) return false;
    if (NxSpringAndDamperEffector* e = joint_Effector(r)) {
        joint_Spring s{};
        joint_Damper d{};
        e->getLinearSpring(s.compressDist, s.relaxed, s.stretchDist, s.compressForce, s.stretchForce);
        e->getLinearDamper(d.compressVel, d.stretchVel, d.compressForce, d.stretchForce);
        // With no flag to ask, any force that is not zero counts as enabled. A sliding joint that
        // was only switched on still reads false until a force is set.
        return s.compressForce != 0.0f || s.stretchForce != 0.0f || d.compressForce != 0.0f || d.stretchForce != 0.0f;
    }
    if (NxRevoluteJoint* rev = j->isRevoluteJoint()) return (rev->getFlags() & NX_RJF_SPRING_ENABLED) != 0;
    if (NxSphericalJoint* sph = j->isSphericalJoint()) {
        NxSphericalJointDesc d;
        sph->saveToDesc(d);
        return (d.flags & NX_SJF_TWIST_SPRING_ENABLED) != 0;
    }
    if (NxDistanceJoint* dis = j->isDistanceJoint()) {
        NxDistanceJointDesc d;
        dis->saveToDesc(d);
        return (d.flags & NX_DJF_SPRING_ENABLED) != 0;
    }
    return false;
}

namespace {

// The one spring of revolute, spherical (twist) and distance joints, read.
bool joint_ReadSpring(NxJoint* j, NxSpringDesc* out) {
    if (NxRevoluteJoint* rev = j->isRevoluteJoint()) {
        rev->getSpring(*out);
        return true;
    }
    if (NxSphericalJoint* sph = j->isSphericalJoint()) {
        NxSphericalJointDesc d;
        sph->saveToDesc(d);
        *out = d.twistSpring;
        return true;
    }
    if (NxDistanceJoint* dis = j->isDistanceJoint()) {
        NxDistanceJointDesc d;
        dis->saveToDesc(d);
        *out = d.spring;
        return true;
    }
    // Types without a spring leave the output as it was; callers have to test the result before
    // using it.
    return false;
}

}  // namespace

void PHY_fn_vGetJointSpringVector(PHY_st_JointRecord* r, MATH_st_Vector* out) {
    NxJoint* j = joint_Live(r);
    if (!j || !out) return;
    if (NxSpringAndDamperEffector* e = joint_Effector(r)) {
        joint_Spring s{};
        e->getLinearSpring(s.compressDist, s.relaxed, s.stretchDist, s.compressForce, s.stretchForce);
        *out = {s.compressDist, s.relaxed, s.stretchDist};
        return;
    }
    NxSpringDesc spring;
    if (!joint_ReadSpring(j, &spring)) return;
    MATH_st_Vector lo{0, 0, 0}, hi{0, 0, 0};
    // These types keep no compressed or stretched distance, so their limits fill the outer
    // components around the target. The units follow the type: lengths for a distance joint,
    // degrees for the others.
    PHY_fn_vGetJointLimits(r, &lo, &hi);
    if (j->isDistanceJoint()) *out = {lo.z, spring.targetValue, hi.z};
    else *out = {lo.x, spring.targetValue * joint_kRadToDeg, hi.x};
}

void PHY_fn_vGetJointDamperVector(PHY_st_JointRecord* r, MATH_st_Vector* out) {
    NxJoint* j = joint_Live(r);
    if (!j || !out) return;
    if (NxSpringAndDamperEffector* e = joint_Effector(r)) {
        joint_Damper d{};
        e->getLinearDamper(d.compressVel, d.stretchVel, d.compressForce, d.stretchForce);
        out->y = d.compressVel;
        out->z = d.stretchVel;
        return;
    }
    // Without an effector there are no damper speeds to report, so the caller gets the spring
    // vector instead.
    PHY_fn_vGetJointSpringVector(r, out);
}

float PHY_fn_fGetJointSpringCompressForce(PHY_st_JointRecord* r) {
    if (NxSpringAndDamperEffector* e = joint_Effector(r)) {
        joint_Spring s{};
        e->getLinearSpring(s.compressDist, s.relaxed, s.stretchDist, s.compressForce, s.stretchForce);
        return s.compressForce;
    }
    // Zero may also mean that the joint has no effector, not just that the force is zero.
    return 0.0f;
}

float PHY_fn_fGetJointDamperCompressForce(PHY_st_JointRecord* r) {
    if (NxSpringAndDamperEffector* e = joint_Effector(r)) {
        joint_Damper d{};
        e->getLinearDamper(d.compressVel, d.stretchVel, d.compressForce, d.stretchForce);
        return d.compressForce;
    }
    return 0.0f;
}

float PHY_fn_fGetJointSpringStiffness(PHY_st_JointRecord* r) {
    NxJoint* j = joint_Live(r);
    if (!j) return 0.0f;
    if (NxSpringAndDamperEffector* e = joint_Effector(r)) {
        joint_Spring s{};
        e->getLinearSpring(s.compressDist, s.relaxed, s.stretchDist, s.compressForce, s.stretchForce);
        // The stretch force stands in for stiffness on sliding joints, matching where
        // PHY_fn_vSetJointMotorVelocity writes.
        return s.stretchForce;
    }
    NxSpringDesc spring;
    return joint_ReadSpring(j, &spring) ? spring.spring : 0.0f;
}

float PHY_fn_fGetJointDamping(PHY_st_JointRecord* r) {
    NxJoint* j = joint_Live(r);
    if (!j) return 0.0f;
    if (NxSpringAndDamperEffector* e = joint_Effector(r)) {
        joint_Damper d{};
        e->getLinearDamper(d.compressVel, d.stretchVel, d.compressForce, d.stretchForce);
        // The same value that PHY_fn_vSetJointDamping writes; the compression side has its own
        // getter above.
        return d.stretchForce;
    }
    NxSpringDesc spring;
    return joint_ReadSpring(j, &spring) ? spring.damper : 0.0f;
}
