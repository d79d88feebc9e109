// The character library: controllers that slide through a scene in three
// passes of exact sweeps (up, sideways, down), each owning a kinematic actor
// of its size.
#include <algorithm>
#include <cmath>

#include "platform/physx/detail/physx_internal.h"

namespace physx_layer {

namespace {

// An axis value other than X or Z, NX_Y included, falls to the y direction.
NxVec3 UpVector(NxHeightFieldAxis axis) {
    switch (axis) {
        case NX_X: return {1, 0, 0};
        case NX_Z: return {0, 0, 1};
        default: return {0, 1, 0};
    }
}

// Turns a capsule's local y axis onto the up direction.
NxMat33 UpFrame(NxHeightFieldAxis axis) {
    NxMat33 m;
    if (axis == NX_Z) {
        // The middle column is where local y ends up: (0, 1, 0) becomes (0, 0, 1) here and (1, 0,
        // 0) in the x case. Both matrices are proper rotations, so nothing is mirrored.
        const float rows[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
        m.setRowMajor(rows);
    } else if (axis == NX_X) {
        const float rows[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
        m.setRowMajor(rows);
    }
    return m;
}

// Sweeps and actor poses work in float, while the controller's own position keeps its wider type;
// narrow only for a query, and don't store the result back as the position.
NxVec3 ToVec(const NxExtendedVec3& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// Declared early because Touch asks who owns an actor, while the lookup itself needs the complete
// class.
class ControllerCore;
ControllerCore* OwnerOf(const Actor* actor);

// The movement logic and state shared by both controller kinds. A derived class supplies its
// public interface and the volume to sweep.
class ControllerCore {
public:
    // The descriptor is copied as its base type, so the box extents or the capsule's radius and
    // height are cut off here; the derived constructors store those themselves.
    ControllerCore(ControllerManager::Impl* owner, Scene* scene, const NxControllerDesc& desc)
        : manager(owner), scene(scene), desc(desc) {
        position = desc.position;
        up = UpVector(desc.upDirection);
        stepOffset = desc.stepOffset;
        LiveCount()++;
    }
    virtual ~ControllerCore() { LiveCount()--; }
    virtual NxController* Interface() = 0;
    virtual Volume Shape(const NxVec3& centre) const = 0;

    // One pass: sweeps by `motion`, moves to the contact (keeping the skin)
    // and reports a shape touched for the first time in this move.
    bool Pass(const NxVec3& motion, SweepHit& hit) {
        const NxVec3 centre = ToVec(position);
        // A null mask tells the sweep that the caller gave none, which is different from passing
        // an empty one.
        if (!SweepScene(*scene, Shape(centre), motion, desc.skinWidth, activeGroups, maskGiven ? &mask : nullptr,
                        actor, hit)) {
            // With nothing in the way the whole motion is taken. Callers read `hit` only after a
            // true result.
            Advance(motion);
            return false;
        }
        // hit.t is a fraction of the motion, not a distance: a motion of 2 with t = 0.25 advances
        // by 0.5.
        Advance(motion * hit.t);
        Touch(hit);
        return true;
    }
    void Advance(const NxVec3& by) {
        position.x += by.x;
        position.y += by.y;
        position.z += by.z;
    }
    void Touch(const SweepHit& hit) {
        // Sliding often meets the same shape in several passes, so shapes already seen in this
        // move are dropped before the callback is reached.
        if (std::find(touched.begin(), touched.end(), hit.shape) != touched.end()) return;
        touched.push_back(hit.shape);
        if (!desc.callback) return;
        // A shape on another controller's actor is reported as a controller hit and not as a shape
        // hit as well. OwnerOf has released its own lock before the callback runs.
        if (ControllerCore* other = OwnerOf(hit.shape->actor)) {
            NxControllersHit report;
            report.controller = Interface();
            report.other = other->Interface();
            desc.callback->onControllerHit(report);
            return;
        }
        NxControllerShapeHit report;
        report.controller = Interface();
        report.shape = const_cast<ShapeCore*>(hit.shape)->Interface();
        report.worldPos = NxExtendedVec3(hit.point.x, hit.point.y, hit.point.z);
        report.worldNormal = hit.normal;
        report.id = 0;
        // Direction and length describe the whole displacement asked of Move, not the single pass
        // that found the contact.
        report.dir = moveDir;
        report.length = moveLength;
        desc.callback->onShapeHit(report);
    }

    void Move(const NxVec3& displacement, NxU32 groups, NxF32 minDistance, NxU32& flags, NxF32 sharp,
              const NxGroupsMask* groupsMask) {
        // The filters are kept in members so that Pass can use them; the mask is copied, so the
        // caller's pointer isn't held after the call.
        activeGroups = groups;
        maskGiven = groupsMask != nullptr;
        if (groupsMask) mask = *groupsMask;
        sharpness = sharp;
        // Cleared once per move and not between the two walks below, so a shape reported in the
        // first walk isn't reported again in the second.
        touched.clear();
        moveDir = displacement;
        // normalize() changes moveDir in place and returns the old length, which is why the passes
        // are given the untouched `displacement`.
        moveLength = moveDir.normalize();
        const NxExtendedVec3 start = position;
        bool steepLanding = false;
        flags = Passes(displacement, minDistance, stepOffset, steepLanding);
        if (steepLanding) {
            // The step offset carried it onto a slope too steep to stand on:
            // walk again without it, so that the slope is a wall.
            position = start;
            // The position was rewound first, and the flags are replaced, not merged, so contacts
            // of the abandoned walk don't show in the result.
            flags = Passes(displacement, minDistance, 0, steepLanding);
        }
        collisionFlags = flags;
    }

    // Splits the displacement into a part along `up` and a part across it, then runs the three
    // passes. With up = y, displacement (3, -1, 0), offset 0.5 and nothing in the way: rise 0.5,
    // side (3, 0, 0), fall 1 + 0.5 = 1.5, which nets the -1 asked for.
    NxU32 Passes(const NxVec3& displacement, NxF32 minDistance, NxReal offset, bool& steepLanding) {
        NxU32 flags = 0;
        steepLanding = false;
        const NxReal upPart = displacement.dot(up);
        NxVec3 side = displacement - up * upPart;
        // A purely vertical move gets no step offset, so standing still or falling doesn't hop up
        // first.
        const bool sideways = side.magnitude() > 0;
        // Up: the rise asked for, plus the step offset when walking.
        const NxReal asked = std::max(0.0f, upPart);
        const NxReal rise = asked + (sideways ? offset : 0.0f);
        NxReal added = 0;
        // The test against zero is still needed when minDistance is 0, as it keeps an empty motion
        // from being swept.
        if (rise >= minDistance && rise > 0) {
            SweepHit hit;
            const NxVec3 before = ToVec(position);
            if (Pass(up * rise, hit)) flags |= NXCC_COLLISION_UP;
            // Measured from the distance really travelled, since a ceiling can cut the rise short:
            // asked 0, offset 0.5, blocked after 0.2 gives 0.2. If even the asked rise isn't
            // reached, the result is 0, and the down pass has nothing extra to take back.
            added = std::max(0.0f, (ToVec(position) - before).dot(up) - asked);
        }
        // Sideways: slide along what is touched, at most four contacts.
        for (int contact = 0; contact < 4 && side.magnitude() >= minDistance && side.magnitude() > 0; ++contact) {
            SweepHit hit;
            if (!Pass(side, hit)) break;
            flags |= NXCC_COLLISION_SIDES;
            // The part of the motion not yet used: a side of 2 stopped at t = 0.25 leaves 1.5 to
            // redirect.
            NxVec3 rest = side * (1 - hit.t);
            // For a unit normal this is the cosine of the slope angle, so slopeLimit is compared
            // as a cosine: 0.707 accepts slopes up to about 45 degrees, and a larger limit is
            // stricter.
            const NxReal rising = hit.normal.dot(up);
            if (rising >= desc.slopeLimit) {
                // A walkable slope: along its surface.
                rest -= hit.normal * rest.dot(hit.normal);
            } else {
                // A wall: along it, across the up direction only.
                NxVec3 across = hit.normal - up * rising;
                // Flattening the normal keeps a steep face from lifting the controller: normal
                // (-0.8, 0.6, 0) counts as (-1, 0, 0), so a rest of (1, 0, 1) becomes (0, 0, 1). A
                // vertical normal has no flat part, and the check skips it.
                if (across.normalize() > 0) rest -= across * rest.dot(across);
                // An earlier walkable slope may have tilted the motion upwards; that climb is
                // dropped at a wall, while a downward part is kept.
                rest -= up * std::max(0.0f, rest.dot(up));
            }
            side = rest;
        }
        // Down: the fall asked for, plus what the up pass added.
        const NxReal fall = std::max(0.0f, -upPart) + added;
        if (fall >= minDistance && fall > 0) {
            SweepHit hit;
            if (Pass(up * -fall, hit)) {
                flags |= NXCC_COLLISION_DOWN;
                // Only a landing after a real step rise counts, so falling onto a steep slope
                // doesn't trigger the second walk in Move.
                steepLanding = added > 0 && hit.normal.dot(up) < desc.slopeLimit;
            }
        }
        return flags;
    }

    ControllerManager::Impl* manager;
    Scene* scene;
    // Slope limit, skin width and callback are read from here throughout. Its position and step
    // offset stay at their creation values; the members below hold the current ones.
    NxControllerDesc desc;
    // The authoritative position. The actor catches up only in updateControllers.
    NxExtendedVec3 position;
    NxVec3 up;
    NxReal stepOffset;
    // Null until createController fills it in, hence the checks before use. The scene releases it,
    // not this class.
    Actor* actor = nullptr;
    NxU32 activeGroups = 0xffffffff;
    NxGroupsMask mask;
    bool maskGiven = false;
    NxReal sharpness = 1;
    NxU32 collisionFlags = 0;
    // Compared by address only, to spot repeats within one move.
    std::vector<const ShapeCore*> touched;
    NxVec3 moveDir;
    NxReal moveLength = 0;
    std::string label;
};

// Implements the calls common to both public interfaces once, on top of ControllerCore. Iface is
// the box or the capsule interface.
template <class Iface>
class ControllerCommon : public Iface, public ControllerCore {
public:
    using ControllerCore::ControllerCore;
    NxController* Interface() override { return this; }
    // With two base classes the subobjects have different addresses. Casting to NxController gives
    // the log the same pointer that createController hands out.
    const void* Self() const { return static_cast<const NxController*>(this); }
    void move(const NxVec3& displacement, NxU32 groups, NxF32 minDistance, NxU32& flags, NxF32 sharp,
              const NxGroupsMask* groupsMask) override {
        LogCall(scene, "NxController::move", Self(), displacement, groups, minDistance, sharp,
                groupsMask ? *groupsMask : NxGroupsMask());
        Move(displacement, groups, minDistance, flags, sharp, groupsMask);
    }
    // Places the controller directly, with no sweep and no contact reports; the actor stays where
    // it was until updateControllers.
    bool setPosition(const NxExtendedVec3& p) override {
        LogCall(scene, "NxController::setPosition", Self(), p);
        position = p;
        return true;
    }
    const NxExtendedVec3& getPosition() const override { return position; }
    NxActor* getActor() const override { return actor; }
    void setStepOffset(NxF32 offset) override {
        LogCall(scene, "NxController::setStepOffset", Self(), offset);
        stepOffset = offset;
    }
    // Only logged, as there is no cached geometry to discard: Pass queries the scene anew.
    void reportSceneChanged() override { LogCall(scene, "NxController::reportSceneChanged", Self()); }
    NxControllerType getType() override { return desc.getType(); }
};

class BoxController final : public ControllerCommon<NxBoxController> {
public:
    BoxController(ControllerManager::Impl* owner, Scene* s, const NxBoxControllerDesc& d)
        : ControllerCommon(owner, s, d), extents(d.extents) {}
    Volume Shape(const NxVec3& centre) const override {
        Volume v;
        v.box = true;
        v.centre = centre;
        v.half = extents;
        return v;
    }
    const NxVec3& getExtents() const override { return extents; }
    // The negated test also rejects NaN. On success the box changes about its centre with no
    // overlap test, and the actor's shape is resized to match, so that others' sweeps and this
    // controller's own agree on its size.
    bool setExtents(const NxVec3& e) override {
        LogCall(scene, "NxBoxController::setExtents", Self(), e);
        if (!(e.x > 0 && e.y > 0 && e.z > 0)) return false;
        extents = e;
        if (actor && actor->getNbShapes() > 0)
            if (NxBoxShape* box = actor->getShapes()[0]->isBox()) box->setDimensions(e);
        return true;
    }
    NxVec3 extents;
};

class CapsuleController final : public ControllerCommon<NxCapsuleController> {
public:
    CapsuleController(ControllerManager::Impl* owner, Scene* s, const NxCapsuleControllerDesc& d)
        : ControllerCommon(owner, s, d), radius(d.radius), height(d.height) {}
    // Height is the distance between the end sphere centres, so the full length is height + 2 *
    // radius: height 2 and radius 0.5 span 3 along `up`.
    Volume Shape(const NxVec3& centre) const override {
        Volume v;
        v.p0 = centre - up * (height * 0.5f);
        v.p1 = centre + up * (height * 0.5f);
        v.radius = radius;
        v.centre = centre;
        return v;
    }
    NxF32 getRadius() const override { return radius; }
    bool setRadius(NxF32 r) override {
        LogCall(scene, "NxCapsuleController::setRadius", Self(), r);
        if (!(r > 0)) return false;
        radius = r;
        Resize();
        return true;
    }
    NxF32 getHeight() const override { return height; }
    bool setHeight(NxF32 h) override {
        LogCall(scene, "NxCapsuleController::setHeight", Self(), h);
        if (!(h > 0)) return false;
        height = h;
        Resize();
        return true;
    }
    // Keeps the actor's first shape, the one made in createController, equal to the size used for
    // sweeping.
    void Resize() {
        if (actor && actor->getNbShapes() > 0)
            if (NxCapsuleShape* capsule = actor->getShapes()[0]->isCapsule()) capsule->setDimensions(radius, height);
    }
    NxF32 radius, height;
};

// Every live controller, so that a hit on a controller's actor reaches
// onControllerHit. Guarded by the log's lock.
std::vector<ControllerCore*>& AllControllers() {
    // Allocated on first use and not deleted, so it stays usable for controllers destroyed during
    // static teardown.
    static std::vector<ControllerCore*>* all = new std::vector<ControllerCore*>();
    return *all;
}

ControllerCore* OwnerOf(const Actor* actor) {
    std::lock_guard<std::recursive_mutex> guard(LogMutex());
    for (ControllerCore* controller : AllControllers())
        if (controller->actor == actor) return controller;
    return nullptr;
}

// The caller must already have taken the controller out of the manager's lists. It leaves the
// global list first, so that OwnerOf can't return it while it is being torn down.
void DestroyController(ControllerCore* controller) {
    {
        std::lock_guard<std::recursive_mutex> guard(LogMutex());
        auto& all = AllControllers();
        all.erase(std::remove(all.begin(), all.end(), controller), all.end());
    }
    // The actor goes with its scene when that was released first.
    Sdk* sdk = CurrentSdk();
    // The stored scene pointer may be stale, so it is only compared with the SDK's live scenes and
    // not followed until a match is found. Without an SDK, the scene counts as gone.
    const bool sceneAlive =
        sdk && std::find(sdk->scenes.begin(), sdk->scenes.end(), controller->scene) != sdk->scenes.end();
    if (controller->actor && sceneAlive) controller->scene->releaseActor(*controller->actor);
    // Must come before the memory is freed, since the label is dropped by the interface's address.
    DropLabel(controller->Interface());
    // The stored descriptor type picks the concrete class, matching the type that Make was given.
    if (controller->desc.getType() == NX_CONTROLLER_BOX)
        Destroy(static_cast<BoxController*>(controller));
    else
        Destroy(static_cast<CapsuleController*>(controller));
}

}  // namespace

}  // namespace physx_layer

// Parallel lists: index i in both refers to the same controller, so add and remove in both
// together.
struct ControllerManager::Impl {
    std::vector<physx_layer::ControllerCore*> controllers;
    std::vector<NxController*> interfaces;
};

using namespace physx_layer;

ControllerManager::ControllerManager() : impl_(new Impl()) {}

ControllerManager::~ControllerManager() {
    // Needs impl_ still in place, as the lists live there.
    purgeControllers();
    delete impl_;
}

NxController* ControllerManager::createController(NxScene* nxScene, const NxControllerDesc& desc) {
    auto* scene = static_cast<Scene*>(nxScene);
    LogCall(scene, "ControllerManager::createController", P(scene), static_cast<NxI32>(desc.getType()),
            desc.position, static_cast<NxI32>(desc.upDirection), desc.slopeLimit, desc.skinWidth, desc.stepOffset);
    if (PHYSX_FAILS("ControllerManager::createController") || !scene) return nullptr;
    ControllerCore* controller = nullptr;
    NxActorDesc actorDesc;
    NxBodyDesc body;
    // Kinematic, so that the actor follows the positions it is given instead of being pushed by
    // forces and contacts.
    body.flags |= NX_BF_KINEMATIC;
    actorDesc.body = &body;
    actorDesc.density = 1;
    actorDesc.globalPose.t = ToVec(desc.position);
    // Both shape descriptors live outside the branches because actorDesc stores pointers to them
    // and to `body`, which must last until createActor.
    NxBoxShapeDesc box;
    NxCapsuleShapeDesc capsule;
    if (desc.getType() == NX_CONTROLLER_BOX) {
        const auto& boxDesc = static_cast<const NxBoxControllerDesc&>(desc);
        if (!(boxDesc.extents.x > 0 && boxDesc.extents.y > 0 && boxDesc.extents.z > 0)) {
            Report(NXE_INVALID_PARAMETER, "ControllerManager::createController: box extents must be above 0");
            return nullptr;
        }
        box.dimensions = boxDesc.extents;
        actorDesc.shapes.pushBack(&box);
        controller = Make<BoxController>(impl_, scene, boxDesc);
    } else {
        const auto& capsuleDesc = static_cast<const NxCapsuleControllerDesc&>(desc);
        if (!(capsuleDesc.radius > 0 && capsuleDesc.height > 0)) {
            Report(NXE_INVALID_PARAMETER, "ControllerManager::createController: radius and height must be above 0");
            return nullptr;
        }
        capsule.radius = capsuleDesc.radius;
        capsule.height = capsuleDesc.height;
        // The capsule shape lies along its local y axis; this turns it to match the segment that
        // CapsuleController::Shape builds along `up`.
        capsule.localPose.M = UpFrame(desc.upDirection);
        actorDesc.shapes.pushBack(&capsule);
        controller = Make<CapsuleController>(impl_, scene, capsuleDesc);
    }
    if (!controller) return nullptr;
    controller->label = MakeLabel(controller->Interface(), "controller");
    controller->Interface()->userData = desc.userData;
    controller->actor = static_cast<Actor*>(scene->createActor(actorDesc));
    {
        std::lock_guard<std::recursive_mutex> guard(LogMutex());
        // Registered once the actor is set, as OwnerOf finds controllers by that pointer.
        AllControllers().push_back(controller);
    }
    impl_->controllers.push_back(controller);
    impl_->interfaces.push_back(controller->Interface());
    return controller->Interface();
}

// A controller that isn't in this manager's list is ignored. Removing shifts later entries down,
// so indices given to getController earlier may then name another controller.
void ControllerManager::releaseController(NxController& nxController) {
    LogCall(nullptr, "ControllerManager::releaseController", P(&nxController));
    for (size_t i = 0; i < impl_->controllers.size(); ++i) {
        if (impl_->interfaces[i] != &nxController) continue;
        ControllerCore* controller = impl_->controllers[i];
        impl_->controllers.erase(impl_->controllers.begin() + static_cast<std::ptrdiff_t>(i));
        impl_->interfaces.erase(impl_->interfaces.begin() + static_cast<std::ptrdiff_t>(i));
        DestroyController(controller);
        return;
    }
}

void ControllerManager::purgeControllers() {
    LogCall(nullptr, "ControllerManager::purgeControllers");
    while (!impl_->controllers.empty()) {
        ControllerCore* controller = impl_->controllers.back();
        // Removed from both lists before it is destroyed, so they don't hold a dangling pointer
        // meanwhile.
        impl_->controllers.pop_back();
        impl_->interfaces.pop_back();
        DestroyController(controller);
    }
}

// Hands the positions reached by move or setPosition to the kinematic actors. Until this runs, the
// scene holds the actors at their former places.
void ControllerManager::updateControllers() {
    LogCall(nullptr, "ControllerManager::updateControllers");
    for (ControllerCore* controller : impl_->controllers)
        if (controller->actor) controller->actor->moveGlobalPosition(ToVec(controller->position));
}

NxU32 ControllerManager::getNbControllers() const { return static_cast<NxU32>(impl_->controllers.size()); }

NxController* ControllerManager::getController(NxU32 index) {
    return index < impl_->interfaces.size() ? impl_->interfaces[index] : nullptr;
}

namespace physx_testing {

NxControllerDesc const* ControllerDescriptor(NxController* controller) {
    // A cross-cast between sibling bases, which needs the run-time type; it gives null for a null
    // controller. The returned descriptor lives as long as the controller.
    auto* core = dynamic_cast<physx_layer::ControllerCore*>(controller);
    return core ? &core->desc : nullptr;
}

// Gives the value passed to the latest move, 1 before the first one, or 0 when there is no
// controller.
NxReal ControllerSharpness(NxController* controller) {
    auto* core = dynamic_cast<physx_layer::ControllerCore*>(controller);
    return core ? core->sharpness : 0;
}

}  // namespace physx_testing
