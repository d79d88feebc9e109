// Actors and their mass, forces, velocities and sleep; materials.
#include <algorithm>
#include <cmath>

#include "platform/physx/detail/physx_internal.h"

namespace physx_layer {

namespace {

// A float, so the volumes below carry about seven digits of pi even though they are summed in
// double.
constexpr NxReal kPi = 3.14159265358979323846f;

}  // namespace

// Works out one shape's mass and the diagonal of its inertia along the actor's axes, taken about
// the shape's own origin; ComputeMass adds the part due to the shape's offset. A density above 0
// from the caller overrides the shape's own mass and density.
void ShapeMass(const ShapeCore& shape, NxReal density, NxReal& mass, NxVec3& inertia) {
    double volume = 0;
    NxVec3 unit;  // inertia per unit mass
    switch (shape.type) {
        case NX_SHAPE_SPHERE: {
            const double r = shape.radius;
            volume = 4.0 / 3.0 * kPi * r * r * r;
            // A solid ball has 2/5·r² per unit mass, so radius 2 gives 1.6 on each axis.
            const NxReal i = static_cast<NxReal>(0.4 * r * r);
            unit.set(i, i, i);
            break;
        }
        case NX_SHAPE_BOX: {
            // The dimensions are half extents, hence the 8 in the volume and the division by 3.
            // With h = (1, 1, 1) the volume is 8 and each unit inertia is 2/3.
            const NxVec3 h = shape.dimensions;
            volume = 8.0 * h.x * h.y * h.z;
            unit.set((h.y * h.y + h.z * h.z) / 3, (h.x * h.x + h.z * h.z) / 3, (h.x * h.x + h.y * h.y) / 3);
            break;
        }
        case NX_SHAPE_CAPSULE: {
            // A cylinder of the height between the centres and two half balls.
            const double r = shape.radius, h = shape.height;
            const double vc = kPi * r * r * h, vs = 4.0 / 3.0 * kPi * r * r * r;
            volume = vc + vs;
            // A capsule of zero radius has no volume; skipping it avoids dividing by zero and
            // leaves the inertia at zero.
            if (volume > 0) {
                const double mc = vc / volume, ms = vs / volume;
                // The capsule's long axis is its local y. The volume shares mc and ms weight the
                // cylinder and the ball part; with r = 1 and h = 2 they are 0.6 and 0.4, so iy =
                // 0.3 + 0.16 = 0.46.
                const double iy = mc * r * r / 2 + ms * 0.4 * r * r;
                // Across the axis, each half ball is shifted to its end of the cylinder, which
                // adds h²/4 + 3hr/8 to its 0.4·r². With r = 1 and h = 2, ix = 0.35 + 0.86 = 1.21,
                // used for both x and z.
                const double ix = mc * (3 * r * r + h * h) / 12 +
                                  ms * (0.4 * r * r + h * h / 4 + 3.0 * h * r / 8);
                unit.set(static_cast<NxReal>(ix), static_cast<NxReal>(iy), static_cast<NxReal>(ix));
            }
            break;
        }
        case NX_SHAPE_CONVEX: {
            // The hull's volume from its outward faces; inertia as its bounding box's.
            const ConvexMeshImpl& hull = *shape.convexMesh;
            double sum = 0;
            // Written as i + 2 < size so that an empty index list ends the loop at once; size - 2
            // would wrap round, being unsigned.
            for (size_t i = 0; i + 2 < hull.indices.size(); i += 3) {
                const NxVec3 &a = hull.vertices[hull.indices[i]], &b = hull.vertices[hull.indices[i + 1]],
                             &c = hull.vertices[hull.indices[i + 2]];
                // Each triangle and the origin span a tetrahedron whose signed volume is a·(b×c) /
                // 6. Parts outside the hull cancel out, provided the triangles all wind the same
                // way.
                sum += a.dot(b.cross(c));
            }
            volume = std::fabs(sum) / 6;
            const NxVec3 h = (hull.bounds.max - hull.bounds.min) * 0.5f;
            unit.set((h.y * h.y + h.z * h.z) / 3, (h.x * h.x + h.z * h.z) / 3, (h.x * h.x + h.y * h.y) / 3);
            break;
        }
        // Other shape types have no volume, so they weigh nothing unless shape.mass applies below,
        // and their inertia stays zero either way.
        default:
            break;
    }
    // The caller's density comes first, then the shape's own mass, then the shape's density. For a
    // volume of 8 and a shape mass of 5, density 0 gives 5 and density 2 gives 16.
    mass = shape.mass > 0 && density <= 0 ? shape.mass : static_cast<NxReal>(volume * (density > 0 ? density : shape.density));
    // The shape's rotation turns its tensor; the diagonal in the actor's frame is kept.
    NxVec3 diag;
    for (int axis = 0; axis < 3; ++axis) {
        NxReal sum = 0;
        // This is the diagonal of R·I·R^T. For a quarter turn about z the first row is (0, -1, 0),
        // so the actor's x takes the shape's y value.
        for (int k = 0; k < 3; ++k) sum += shape.localPose.M.m[axis][k] * shape.localPose.M.m[axis][k] * unit[k];
        diag[axis] = sum;
    }
    inertia = diag * mass;
}

// ---- Actors ---------------------------------------------------------------------------------------------------
Actor::Actor(Scene* owner, const NxActorDesc& desc)
    : scene(owner), body(desc.body != nullptr), actorFlags(desc.flags), group(desc.group),
      serial(owner->NextSerial()) {
    userData = desc.userData;
    motion.pose = desc.globalPose;
    label = MakeLabel(this, "actor");
    // A descriptor without a body makes a static actor; the fields set here then keep their
    // starting values.
    if (body) {
        const NxBodyDesc& b = *desc.body;
        bodyFlags = b.flags;
        motion.linear = b.linearVelocity;
        motion.angular = b.angularVelocity;
        motion.wakeCounter = b.wakeUpCounter;
        linearDamping = b.linearDamping;
        angularDamping = b.angularDamping;
        maxAngularVelocity = b.maxAngularVelocity;
        sleepLinear = b.sleepLinearVelocity;
        sleepAngular = b.sleepAngularVelocity;
        solverIterations = b.solverIterationCount;
    }
    for (NxU32 i = 0; i < desc.shapes.size(); ++i) {
        ShapeCore* shape = MakeShape(this, *desc.shapes[i]);
        // A shape that can't be made is left out of both lists, so shapes[i] and shapeList[i] keep
        // meaning the same shape. releaseShape relies on that.
        if (!shape) continue;
        shapes.push_back(shape);
        shapeList.push_back(shape->Interface());
    }
    // Has to follow the shape loop, since ComputeMass reads the finished shapes list.
    if (body) {
        const NxBodyDesc& b = *desc.body;
        // A given mass wins over the density. Its tensor and centre of mass are taken from the
        // descriptor too.
        if (b.mass > 0) {
            mass = b.mass;
            inertia = b.massSpaceInertia;
            cmassLocal = b.massLocalPose.t;
            // A zero tensor asks for one to be worked out, by spreading the given mass over the
            // shapes.
            if (inertia.magnitudeSquared() == 0) {
                ComputeMass(0, b.mass);
                // ComputeMass has just moved the centre of mass to that of the shapes, so the
                // descriptor's own is put back.
                cmassLocal = b.massLocalPose.t;
            }
        } else {
            // If no shape has any mass, ComputeMass answers false and the mass fields keep their
            // starting values.
            ComputeMass(desc.density, 0);
        }
    }
    LiveCount()++;
}

Actor::~Actor() {
    // The actor owns its shapes, and destroying them here also ends the interfaces that shapeList
    // points to.
    for (ShapeCore* shape : shapes) DestroyShape(shape);
    DropLabel(this);
    LiveCount()--;
}

NxScene& Actor::getScene() const { return *scene; }
bool Actor::isDynamic() const { return body; }

void Actor::raiseActorFlag(NxActorFlag flag) {
    // The pattern of the setters in this file: log the call, then hand the change to the scene as
    // a lambda. The arguments are captured by value, so the lambda doesn't depend on the caller's
    // variables still being there when it runs.
    LogCall(scene, "NxActor::raiseActorFlag", P(this), flag);
    scene->Change([this, flag] {
        actorFlags |= flag;
        ShapesChanged();
    });
}
void Actor::clearActorFlag(NxActorFlag flag) {
    LogCall(scene, "NxActor::clearActorFlag", P(this), flag);
    scene->Change([this, flag] {
        actorFlags &= ~static_cast<NxU32>(flag);
        ShapesChanged();
    });
}
bool Actor::readActorFlag(NxActorFlag flag) const { return (actorFlags & flag) != 0; }

void Actor::raiseBodyFlag(NxBodyFlag flag) {
    LogCall(scene, "NxActor::raiseBodyFlag", P(this), flag);
    // A static actor has no body flags, so the call is logged and otherwise ignored.
    if (!body) return;
    scene->Change([this, flag] {
        // Read before the flag goes in, so that only the change to kinematic clears the
        // velocities; raising another flag on a body that is already kinematic leaves them alone.
        const bool wasKinematic = IsKinematic();
        bodyFlags |= flag;
        if (!wasKinematic && IsKinematic()) motion.linear = motion.angular = NxVec3();
        ShapesChanged();
    });
}
void Actor::clearBodyFlag(NxBodyFlag flag) {
    LogCall(scene, "NxActor::clearBodyFlag", P(this), flag);
    if (!body) return;
    scene->Change([this, flag] {
        bodyFlags &= ~static_cast<NxU32>(flag);
        // A body that stops being kinematic drops its target, so an old one can't come back into
        // force if it turns kinematic again.
        if (!IsKinematic()) hasTarget = false;
        ShapesChanged();
    });
}
bool Actor::readBodyFlag(NxBodyFlag flag) const { return body && (bodyFlags & flag) != 0; }

void Actor::setGroup(NxActorGroup value) {
    LogCall(scene, "NxActor::setGroup", P(this), value);
    scene->Change([this, value] { group = value; });
}
NxActorGroup Actor::getGroup() const { return group; }

NxShape* Actor::createShape(const NxShapeDesc& desc) {
    LogCall(scene, "NxActor::createShape", P(this), desc.getType(), desc.localPose, desc.shapeFlags, desc.group,
            desc.materialIndex);
    if (PHYSX_FAILS("NxActor::createShape")) return nullptr;
    // Checked before anything is built, so a rejected descriptor is reported and leaves the actor
    // unchanged.
    if (const char* problem = CheckShapeDesc(desc, body)) {
        Report(NXE_INVALID_PARAMETER, std::string("NxActor::createShape: ") + problem);
        return nullptr;
    }
    // Built outside the scene change so that its interface can be returned to the caller; only
    // joining the lists goes through Change.
    ShapeCore* shape = MakeShape(this, desc);
    if (!shape) return nullptr;
    scene->Change([this, shape] {
        shapes.push_back(shape);
        shapeList.push_back(shape->Interface());
        ShapesChanged();
    });
    return shape->Interface();
}

void Actor::releaseShape(NxShape& nxShape) {
    auto* shape = dynamic_cast<ShapeCore*>(&nxShape);
    LogCall(scene, "NxActor::releaseShape", P(this), P(&nxShape));
    // A shape of another actor, or an interface that isn't a ShapeCore, is ignored without a
    // report.
    if (!shape || shape->actor != this) return;
    scene->Change([this, shape] {
        // Looked up again by pointer value inside the change, so releasing the same shape twice
        // finds nothing the second time instead of destroying it again.
        const auto found = std::find(shapes.begin(), shapes.end(), shape);
        if (found == shapes.end()) return;
        // This must come before shapes.erase, which makes `found` invalid; the index computed from
        // it picks the matching entry in shapeList.
        shapeList.erase(shapeList.begin() + (found - shapes.begin()));
        shapes.erase(found);
        // The scene lets go of the shape while it still exists; DestroyShape has to come after.
        scene->ForgetShape(shape);
        DestroyShape(shape);
        // A body keeps its mass when its last shape goes.
        ShapesChanged();
    });
}

NxU32 Actor::getNbShapes() const { return static_cast<NxU32>(shapes.size()); }
// Null when there are no shapes. The array is the actor's own, so the pointer can go stale as soon
// as a shape is added or released.
NxShape* const* Actor::getShapes() const { return shapeList.empty() ? nullptr : shapeList.data(); }

void Actor::ShapesChanged() {
    // The closing step for changes to shapes, flags, mass, inertia or centre of mass: they rebuild
    // the actor in the world, while pose, velocity and sleep changes use the lighter-named
    // WorldSyncActor. An actor outside the scene skips the world part.
    scene->TreeChanged();
    if (inScene) WorldRebuildActor(*scene->world, this);
}

// ---- Pose -------------------------------------------------------------------------------------------------------
void Actor::setGlobalPose(const NxMat34& pose) {
    LogCall(scene, "NxActor::setGlobalPose", P(this), pose);
    scene->Change([this, pose] {
        motion.pose = pose;
        // Drops a waiting kinematic target, which could otherwise still move the actor away from
        // the pose just set.
        hasTarget = false;
        scene->TreeChanged();
        if (inScene) WorldSyncActor(*scene->world, this);
    });
}
void Actor::setGlobalPosition(const NxVec3& position) {
    LogCall(scene, "NxActor::setGlobalPosition", P(this), position);
    scene->Change([this, position] {
        // Only the translation changes; the rotation stays as it is when the lambda runs.
        motion.pose.t = position;
        hasTarget = false;
        scene->TreeChanged();
        if (inScene) WorldSyncActor(*scene->world, this);
    });
}
void Actor::setGlobalOrientation(const NxMat33& orientation) {
    LogCall(scene, "NxActor::setGlobalOrientation", P(this), orientation);
    scene->Change([this, orientation] {
        motion.pose.M = orientation;
        hasTarget = false;
        scene->TreeChanged();
        if (inScene) WorldSyncActor(*scene->world, this);
    });
}
void Actor::setGlobalOrientationQuat(const NxQuat& orientation) {
    LogCall(scene, "NxActor::setGlobalOrientationQuat", P(this), orientation);
    scene->Change([this, orientation] {
        // fromQuat doesn't normalise, so a quaternion that isn't of unit length would put a
        // distorted matrix into the pose.
        motion.pose.M.fromQuat(orientation);
        hasTarget = false;
        scene->TreeChanged();
        if (inScene) WorldSyncActor(*scene->world, this);
    });
}
NxMat34 Actor::getGlobalPose() const { return motion.pose; }
NxVec3 Actor::getGlobalPosition() const { return motion.pose.t; }
NxMat33 Actor::getGlobalOrientation() const { return motion.pose.M; }
NxQuat Actor::getGlobalOrientationQuat() const {
    NxQuat q;
    // Worked out from the matrix on each call, so the sign may differ from the quaternion that was
    // set, though the rotation is the same.
    motion.pose.M.toQuat(q);
    return q;
}

void Actor::moveGlobalPose(const NxMat34& pose) {
    LogCall(scene, "NxActor::moveGlobalPose", P(this), pose);
    // Tested at the time of the call, before the change is handed over. The method only stores a
    // target; the pose itself isn't touched here.
    if (!IsKinematic()) {
        Report(NXE_INVALID_OPERATION, "NxActor::moveGlobalPose: only kinematic bodies have targets");
        return;
    }
    scene->Change([this, pose] {
        target = pose;
        hasTarget = true;
    });
}
void Actor::moveGlobalPosition(const NxVec3& position) {
    LogCall(scene, "NxActor::moveGlobalPosition", P(this), position);
    if (!IsKinematic()) {
        Report(NXE_INVALID_OPERATION, "NxActor::moveGlobalPosition: only kinematic bodies have targets");
        return;
    }
    scene->Change([this, position] {
        // With no target waiting, the current pose supplies the rotation. With one waiting, only
        // its position is replaced, so moveGlobalPosition followed by moveGlobalOrientation builds
        // a single target holding both.
        if (!hasTarget) target = motion.pose;
        target.t = position;
        hasTarget = true;
    });
}
void Actor::moveGlobalOrientation(const NxMat33& orientation) {
    LogCall(scene, "NxActor::moveGlobalOrientation", P(this), orientation);
    if (!IsKinematic()) {
        Report(NXE_INVALID_OPERATION, "NxActor::moveGlobalOrientation: only kinematic bodies have targets");
        return;
    }
    scene->Change([this, orientation] {
        // As in moveGlobalPosition: the position comes from the waiting target, or from the
        // current pose if there is none.
        if (!hasTarget) target = motion.pose;
        target.M = orientation;
        hasTarget = true;
    });
}
void Actor::moveGlobalOrientationQuat(const NxQuat& orientation) {
    NxMat33 m;
    m.fromQuat(orientation);
    moveGlobalOrientation(m);
}

// ---- Mass ----------------------------------------------------------------------------------------------------------
void Actor::setMass(NxReal value) {
    LogCall(scene, "NxActor::setMass", P(this), value);
    if (!body) return;
    // Written as !(value > 0) so that a NaN is rejected too; value <= 0 would be false for it.
    // std::isfinite stops infinity.
    if (!(value > 0) || !std::isfinite(value)) {
        Report(NXE_INVALID_PARAMETER, "NxActor::setMass: the mass must be positive and finite");
        return;
    }
    scene->Change([this, value] {
        // The inertia tensor isn't scaled along with the mass; updateMassFromShapes sets both
        // together.
        mass = value;
        ShapesChanged();
    });
}
NxReal Actor::getMass() const { return mass; }
void Actor::setMassSpaceInertiaTensor(const NxVec3& value) {
    LogCall(scene, "NxActor::setMassSpaceInertiaTensor", P(this), value);
    if (!body) return;
    scene->Change([this, value] {
        // Stored unchecked. WorldInverseInertiaTimes treats a component that isn't above 0 as an
        // axis that can't be turned.
        inertia = value;
        ShapesChanged();
    });
}
NxVec3 Actor::getMassSpaceInertiaTensor() const { return inertia; }

bool Actor::updateMassFromShapes(NxReal density, NxReal totalMass) {
    LogCall(scene, "NxActor::updateMassFromShapes", P(this), density, totalMass);
    if (!body) return false;
    // Finds out beforehand whether there is any mass to work with, so the result can be returned
    // without waiting for the change, and a false answer leaves the old mass in place.
    bool any = totalMass > 0;
    for (const ShapeCore* shape : shapes) {
        NxReal m;
        NxVec3 i;
        ShapeMass(*shape, density, m, i);
        any = any || m > 0;
    }
    if (!any) return false;
    scene->Change([this, density, totalMass] {
        ComputeMass(density, totalMass);
        ShapesChanged();
    });
    return true;
}

bool Actor::ComputeMass(NxReal density, NxReal totalMass) {
    // The first pass collects each shape's mass and the weighted sum of positions, the second
    // builds the tensor about the centre they give. Masses 1 at x = 0 and 3 at x = 4 make a total
    // of 4 and a centre at x = 3.
    NxReal total = 0;
    NxVec3 centre;
    std::vector<std::pair<NxReal, NxVec3>> masses;
    for (const ShapeCore* shape : shapes) {
        NxReal m;
        NxVec3 i;
        ShapeMass(*shape, density, m, i);
        masses.push_back({m, i});
        total += m;
        centre += shape->localPose.t * m;
    }
    // Also true if the total is NaN. Without a totalMass to fall back on, nothing is changed and
    // the answer is false.
    if (!(total > 0)) {
        if (!(totalMass > 0)) return false;
        // No volume to spread the mass over: a point mass at the origin.
        mass = totalMass;
        inertia.set(totalMass, totalMass, totalMass);
        cmassLocal = NxVec3();
        return true;
    }
    centre *= 1.0f / total;
    NxVec3 tensor;
    for (size_t k = 0; k < shapes.size(); ++k) {
        // Parallel axis rule: a shape away from the common centre adds its mass times the squared
        // distance from each axis. In the example above, offsets -3 and 1 add 9·1 + 1·3 = 12 to y
        // and z. masses[k] belongs to shapes[k], as both follow the same order.
        const NxVec3 d = shapes[k]->localPose.t - centre;
        const NxReal m = masses[k].first;
        tensor += masses[k].second + NxVec3(d.y * d.y + d.z * d.z, d.x * d.x + d.z * d.z, d.x * d.x + d.y * d.y) * m;
    }
    // Inertia grows in step with mass, so one factor serves both: shapes weighing 4 with a
    // totalMass of 10 give 2.5, and a tensor entry of 12 becomes 30. The centre needs no scaling.
    const NxReal scale = totalMass > 0 ? totalMass / total : 1.0f;
    mass = total * scale;
    inertia = tensor * scale;
    cmassLocal = centre;
    return true;
}

void Actor::setCMassOffsetLocalPosition(const NxVec3& position) {
    LogCall(scene, "NxActor::setCMassOffsetLocalPosition", P(this), position);
    if (!body) return;
    scene->Change([this, position] {
        // Only the centre moves; the inertia tensor keeps its values.
        cmassLocal = position;
        ShapesChanged();
    });
}
void Actor::setCMassOffsetGlobalPosition(const NxVec3& position) {
    LogCall(scene, "NxActor::setCMassOffsetGlobalPosition", P(this), position);
    if (!body) return;
    scene->Change([this, position] {
        // Turned into actor space with the pose at the time the change runs, so the centre then
        // travels with the actor.
        cmassLocal = motion.pose.multiplyByInverseRT(position);
        ShapesChanged();
    });
}
NxVec3 Actor::getCMassLocalPosition() const { return cmassLocal; }
NxVec3 Actor::getCMassGlobalPosition() const { return motion.pose * cmassLocal; }

NxVec3 Actor::WorldInertiaTimes(const NxVec3& w) const {
    // The tensor is a diagonal in the actor's frame, so the vector is turned into that frame,
    // scaled per axis and turned back; no world tensor has to be kept.
    const NxVec3 local = motion.pose.M.multiplyByTranspose(w);
    return motion.pose.M * NxVec3(local.x * inertia.x, local.y * inertia.y, local.z * inertia.z);
}
NxVec3 Actor::WorldInverseInertiaTimes(const NxVec3& t) const {
    const NxVec3 local = motion.pose.M.multiplyByTranspose(t);
    // An axis with no inertia gets 0 instead of a division by zero, so a torque about it has no
    // effect.
    auto inv = [](NxReal i) { return i > 0 ? 1.0f / i : 0.0f; };
    return motion.pose.M * NxVec3(local.x * inv(inertia.x), local.y * inv(inertia.y), local.z * inv(inertia.z));
}

// ---- Forces ------------------------------------------------------------------------------------------------------------
void Actor::ApplyForce(const NxVec3& value, const NxVec3* point, NxForceMode mode, bool wakeup, bool isTorque) {
    // All the addForce and addTorque variants end here with the value and the point in world
    // space. Actors that fail IsFree are left alone without a report.
    if (!IsFree()) return;
    // The point is copied into the lambda, not its pointer, because some callers pass the address
    // of a local variable that is gone once they return.
    scene->Change([this, value, hasPoint = point != nullptr, at = point ? *point : NxVec3(), mode, wakeup, isTorque] {
        NxVec3 linear = isTorque ? NxVec3() : value;
        // A push away from the centre of mass also turns the body: a force of 3 along y applied 2
        // along x from the centre gives a torque of 6 about z.
        NxVec3 angular = isTorque ? value : (hasPoint ? (at - getCMassGlobalPosition()).cross(value) : NxVec3());
        switch (mode) {
            case NX_FORCE:
                // Added to running totals, so several calls before a step sum up; the velocity
                // isn't changed here.
                force += linear;
                torque += angular;
                break;
            case NX_ACCELERATION:
                // Scaled by mass and inertia to turn accelerations into a force and a torque,
                // which then join the same totals.
                force += linear * mass;
                torque += WorldInertiaTimes(angular);
                break;
            case NX_IMPULSE:
            case NX_SMOOTH_IMPULSE:
                // Impulses change the velocity right here: an impulse of 6 on a mass of 2 adds 3.
                // The smooth mode is handled the same way. A mass of 0 skips the linear part.
                if (mass > 0) motion.linear += linear * (1.0f / mass);
                motion.angular += WorldInverseInertiaTimes(angular);
                break;
            case NX_VELOCITY_CHANGE:
            case NX_SMOOTH_VELOCITY_CHANGE:
                motion.linear += linear;
                // For a torque the value is the change in spin itself. For an off-centre push it
                // is offset × velocity change, so the mass turns it into an angular impulse before
                // the inverse inertia is applied.
                motion.angular += isTorque ? angular : WorldInverseInertiaTimes(angular * mass);
                break;
        }
        // Without wakeup the sleep state isn't touched, even though the totals or velocities above
        // have changed.
        if (wakeup) SetAwake(0.4f);
        if (inScene) WorldSyncActor(*scene->world, this);
    });
}

void Actor::addForce(const NxVec3& f, NxForceMode mode, bool wakeup) {
    LogCall(scene, "NxActor::addForce", P(this), f, mode, wakeup);
    ApplyForce(f, nullptr, mode, wakeup, false);
}
void Actor::addLocalForce(const NxVec3& f, NxForceMode mode, bool wakeup) {
    LogCall(scene, "NxActor::addLocalForce", P(this), f, mode, wakeup);
    // Turned by the rotation alone, as a force is a direction and mustn't pick up the translation.
    // This uses the pose at the time of the call.
    ApplyForce(motion.pose.M * f, nullptr, mode, wakeup, false);
}
void Actor::addForceAtPos(const NxVec3& f, const NxVec3& pos, NxForceMode mode, bool wakeup) {
    LogCall(scene, "NxActor::addForceAtPos", P(this), f, pos, mode, wakeup);
    ApplyForce(f, &pos, mode, wakeup, false);
}
void Actor::addForceAtLocalPos(const NxVec3& f, const NxVec3& pos, NxForceMode mode, bool wakeup) {
    LogCall(scene, "NxActor::addForceAtLocalPos", P(this), f, pos, mode, wakeup);
    // A position needs the full transform, translation included, unlike the force, which is
    // already in world space here.
    const NxVec3 world = motion.pose * pos;
    ApplyForce(f, &world, mode, wakeup, false);
}
void Actor::addLocalForceAtPos(const NxVec3& f, const NxVec3& pos, NxForceMode mode, bool wakeup) {
    LogCall(scene, "NxActor::addLocalForceAtPos", P(this), f, pos, mode, wakeup);
    // Mixed spaces: the force is in the actor's frame, the position in the world's.
    ApplyForce(motion.pose.M * f, &pos, mode, wakeup, false);
}
void Actor::addLocalForceAtLocalPos(const NxVec3& f, const NxVec3& pos, NxForceMode mode, bool wakeup) {
    LogCall(scene, "NxActor::addLocalForceAtLocalPos", P(this), f, pos, mode, wakeup);
    const NxVec3 world = motion.pose * pos;
    ApplyForce(motion.pose.M * f, &world, mode, wakeup, false);
}
void Actor::addTorque(const NxVec3& t, NxForceMode mode, bool wakeup) {
    LogCall(scene, "NxActor::addTorque", P(this), t, mode, wakeup);
    ApplyForce(t, nullptr, mode, wakeup, true);
}
void Actor::addLocalTorque(const NxVec3& t, NxForceMode mode, bool wakeup) {
    LogCall(scene, "NxActor::addLocalTorque", P(this), t, mode, wakeup);
    ApplyForce(motion.pose.M * t, nullptr, mode, wakeup, true);
}

// ---- Velocities and damping -------------------------------------------------------------------------------------------
void Actor::setLinearDamping(NxReal value) {
    LogCall(scene, "NxActor::setLinearDamping", P(this), value);
    scene->Change([this, value] { linearDamping = value; });
}
NxReal Actor::getLinearDamping() const { return linearDamping; }
void Actor::setAngularDamping(NxReal value) {
    LogCall(scene, "NxActor::setAngularDamping", P(this), value);
    scene->Change([this, value] { angularDamping = value; });
}
NxReal Actor::getAngularDamping() const { return angularDamping; }
void Actor::setMaxAngularVelocity(NxReal value) {
    LogCall(scene, "NxActor::setMaxAngularVelocity", P(this), value);
    scene->Change([this, value] { maxAngularVelocity = value; });
}
NxReal Actor::getMaxAngularVelocity() const {
    // A negative value means the actor has none of its own, so the SDK parameter is read on each
    // call and later changes to it show up here.
    return maxAngularVelocity >= 0 ? maxAngularVelocity : scene->sdk->getParameter(NX_MAX_ANGULAR_VELOCITY);
}
void Actor::setLinearVelocity(const NxVec3& velocity) {
    LogCall(scene, "NxActor::setLinearVelocity", P(this), velocity);
    if (!IsFree()) return;
    scene->Change([this, velocity] {
        motion.linear = velocity;
        // Setting a velocity wakes the body, even when the velocity is zero.
        SetAwake(0.4f);
        if (inScene) WorldSyncActor(*scene->world, this);
    });
}
NxVec3 Actor::getLinearVelocity() const { return motion.linear; }
void Actor::setAngularVelocity(const NxVec3& velocity) {
    LogCall(scene, "NxActor::setAngularVelocity", P(this), velocity);
    if (!IsFree()) return;
    scene->Change([this, velocity] {
        motion.angular = velocity;
        SetAwake(0.4f);
        if (inScene) WorldSyncActor(*scene->world, this);
    });
}
NxVec3 Actor::getAngularVelocity() const { return motion.angular; }
NxVec3 Actor::getPointVelocity(const NxVec3& worldPoint) const {
    // The spin adds angular × offset from the centre of mass, not from the actor's origin: 2 about
    // z at a point 1 along x adds 2 along y.
    return motion.linear + motion.angular.cross(worldPoint - getCMassGlobalPosition());
}
NxVec3 Actor::getLocalPointVelocity(const NxVec3& localPoint) const {
    return getPointVelocity(motion.pose * localPoint);
}
NxReal Actor::computeKineticEnergy() const {
    if (!body) return 0;
    // Half m·v² plus half w·(I·w), so the spin's share depends on the axis it turns about. A
    // static actor answers 0.
    return 0.5f * mass * motion.linear.magnitudeSquared() + 0.5f * motion.angular.dot(WorldInertiaTimes(motion.angular));
}

// ---- Sleep ---------------------------------------------------------------------------------------------------------------
void Actor::SetAwake(NxReal counter) {
    // Changes the fields only. Callers run it inside scene->Change and call WorldSyncActor
    // afterwards.
    motion.sleeping = false;
    motion.wakeCounter = counter;
}

void Actor::wakeUp(NxReal counter) {
    LogCall(scene, "NxActor::wakeUp", P(this), counter);
    if (!body) return;
    scene->Change([this, counter] {
        SetAwake(counter);
        if (inScene) WorldSyncActor(*scene->world, this);
    });
}
void Actor::putToSleep() {
    LogCall(scene, "NxActor::putToSleep", P(this));
    if (!body) return;
    scene->Change([this] {
        motion.sleeping = true;
        motion.wakeCounter = 0;
        // Velocities and summed forces are cleared along with the sleep flag, so nothing from
        // before is left to act when the body wakes.
        motion.linear = motion.angular = NxVec3();
        force = torque = NxVec3();
        if (inScene) WorldSyncActor(*scene->world, this);
    });
}
bool Actor::isSleeping() const { return body && motion.sleeping; }
void Actor::setSleepLinearVelocity(NxReal threshold) {
    LogCall(scene, "NxActor::setSleepLinearVelocity", P(this), threshold);
    scene->Change([this, threshold] { sleepLinear = threshold; });
}
NxReal Actor::getSleepLinearVelocity() const {
    // The SDK parameter holds a squared speed, hence the root: 0.04 there gives 0.2 here. A
    // threshold below 0 selects this default, as with the angular one.
    return sleepLinear >= 0 ? sleepLinear : std::sqrt(scene->sdk->getParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED));
}
void Actor::setSleepAngularVelocity(NxReal threshold) {
    LogCall(scene, "NxActor::setSleepAngularVelocity", P(this), threshold);
    scene->Change([this, threshold] { sleepAngular = threshold; });
}
NxReal Actor::getSleepAngularVelocity() const {
    return sleepAngular >= 0 ? sleepAngular : std::sqrt(scene->sdk->getParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED));
}

// ---- Materials ------------------------------------------------------------------------------------------------------------
Material::Material(Scene* owner, NxMaterialIndex materialIndex, const NxMaterialDesc& materialDesc)
    : scene(owner), index(materialIndex) {
    desc = materialDesc;
    // The descriptor's spring pointer leads to the caller's memory, so the spring is copied into
    // the material and the stored pointer cleared.
    desc.spring = nullptr;
    if (materialDesc.spring) {
        spring = *materialDesc.spring;
        hasSpring = true;
    }
    label = MakeLabel(this, "material");
    LiveCount()++;
}
Material::~Material() {
    DropLabel(this);
    LiveCount()--;
}

NxMaterialIndex Material::getMaterialIndex() { return index; }
void Material::loadFromDesc(const NxMaterialDesc& d) {
    LogCall(scene, "NxMaterial::loadFromDesc", P(this), d.dynamicFriction, d.staticFriction, d.restitution);
    // The spring is copied as the lambda is made, since d.spring may no longer point to anything
    // valid by the time the change runs.
    scene->Change([this, d, s = d.spring ? *d.spring : NxSpringDesc(), has = d.spring != nullptr] {
        desc = d;
        desc.spring = nullptr;
        spring = s;
        // The descriptor replaces everything, so one without a spring takes away the spring the
        // material had.
        hasSpring = has;
    });
}
void Material::saveToDesc(NxMaterialDesc& d) const {
    d = desc;
    d.spring = nullptr;  // the spring is read with getSpring
}

// Each use defines a logged setter and a plain getter for one field of desc. #Set turns the
// setter's name into text, so the log entry reads, for example, NxMaterial::setFlags. Values are
// stored unchecked.
#define KOLM_PHYSX_MATERIAL_FIELD(Set, Get, Type, field)                       \
    void Material::Set(Type value) {                                           \
        LogCall(scene, "NxMaterial::" #Set, P(this), value);                   \
        scene->Change([this, value] { desc.field = value; });                  \
    }                                                                          \
    Type Material::Get() const { return desc.field; }
KOLM_PHYSX_MATERIAL_FIELD(setDynamicFriction, getDynamicFriction, NxReal, dynamicFriction)
KOLM_PHYSX_MATERIAL_FIELD(setStaticFriction, getStaticFriction, NxReal, staticFriction)
KOLM_PHYSX_MATERIAL_FIELD(setRestitution, getRestitution, NxReal, restitution)
KOLM_PHYSX_MATERIAL_FIELD(setDynamicFrictionV, getDynamicFrictionV, NxReal, dynamicFrictionV)
KOLM_PHYSX_MATERIAL_FIELD(setStaticFrictionV, getStaticFrictionV, NxReal, staticFrictionV)
KOLM_PHYSX_MATERIAL_FIELD(setFlags, getFlags, NxU32, flags)
KOLM_PHYSX_MATERIAL_FIELD(setFrictionCombineMode, getFrictionCombineMode, NxCombineMode, frictionCombineMode)
KOLM_PHYSX_MATERIAL_FIELD(setRestitutionCombineMode, getRestitutionCombineMode, NxCombineMode, restitutionCombineMode)
#undef KOLM_PHYSX_MATERIAL_FIELD

void Material::setDirOfAnisotropy(const NxVec3& dir) {
    LogCall(scene, "NxMaterial::setDirOfAnisotropy", P(this), dir);
    scene->Change([this, dir] { desc.dirOfAnisotropy = dir; });
}
NxVec3 Material::getDirOfAnisotropy() const { return desc.dirOfAnisotropy; }
void Material::setSpring(const NxSpringDesc& s) {
    LogCall(scene, "NxMaterial::setSpring", P(this), s.spring, s.damper, s.targetValue);
    scene->Change([this, s] {
        spring = s;
        // Turns the spring on even if its values are all zero; of the methods here, loadFromDesc
        // without a spring is the one that turns it off.
        hasSpring = true;
    });
}
bool Material::getSpring(NxSpringDesc& s) const {
    // When there is no spring, s keeps whatever the caller had in it, so check the answer before
    // using it.
    if (hasSpring) s = spring;
    return hasSpring;
}

}  // namespace physx_layer
