// Scenes: timing and the simulate/fetch cycle, actors and materials, filter
// settings and pair flags, and the report delivery.
#include <algorithm>
#include <cmath>

#include "platform/physx/detail/physx_internal.h"

namespace physx_layer {

namespace {

// Puts the smaller value first, so a pair has one key whichever way round it is named: (7,3) and
// (3,7) both become (3,7). Setters and lookups must both go through it.
std::pair<uint64_t, uint64_t> Key(uint64_t a, uint64_t b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); }

// Returns null for a usable descriptor, otherwise a literal text for the error report. The checks
// are written as what must hold, so a NaN radius or dimension fails them too.
const char* ShapeDescProblem(const NxShapeDesc& desc) {
    switch (desc.getType()) {
        case NX_SHAPE_PLANE: {
            const auto& plane = static_cast<const NxPlaneShapeDesc&>(desc);
            return plane.normal.magnitudeSquared() > 0 ? nullptr : "a plane needs a normal";
        }
        case NX_SHAPE_SPHERE:
            return static_cast<const NxSphereShapeDesc&>(desc).radius > 0 ? nullptr : "a sphere needs a positive radius";
        case NX_SHAPE_BOX: {
            const NxVec3 d = static_cast<const NxBoxShapeDesc&>(desc).dimensions;
            // Zero is accepted here, so a flat box passes, while a sphere or capsule needs a
            // radius above zero.
            return d.x >= 0 && d.y >= 0 && d.z >= 0 ? nullptr : "box dimensions cannot be negative";
        }
        case NX_SHAPE_CAPSULE: {
            const auto& capsule = static_cast<const NxCapsuleShapeDesc&>(desc);
            return capsule.radius > 0 && capsule.height >= 0 ? nullptr : "a capsule needs a positive radius";
        }
        case NX_SHAPE_CONVEX:
            return static_cast<const NxConvexShapeDesc&>(desc).meshData ? nullptr : "a convex shape needs its mesh";
        case NX_SHAPE_MESH:
            return static_cast<const NxTriangleMeshShapeDesc&>(desc).meshData ? nullptr
                                                                                : "a triangle-mesh shape needs its mesh";
    }
    return "unknown shape type";
}

}  // namespace

// Also used by Actor::createShape.
const char* CheckShapeDesc(const NxShapeDesc& desc, bool onBody) {
    // The shape's own values are checked first, so a faulty plane on a body is reported for its
    // normal rather than for the body.
    if (const char* problem = ShapeDescProblem(desc)) return problem;
    if (onBody && desc.getType() == NX_SHAPE_PLANE) return "a plane cannot go on a body";
    if (onBody && desc.getType() == NX_SHAPE_MESH) return "a triangle mesh cannot go on a body";
    return nullptr;
}

Scene::Scene(Sdk* owner, const NxSceneDesc& sceneDesc)
    : sdk(owner), desc(sceneDesc), gravity(sceneDesc.gravity), maxTimestep(sceneDesc.maxTimestep),
      maxIter(sceneDesc.maxIter), method(sceneDesc.timeStepMethod) {
    // The caller's bounds and limits may go away after construction, so they are copied and the
    // stored descriptor is pointed at the scene's own copies.
    if (sceneDesc.maxBounds) {
        maxBounds = *sceneDesc.maxBounds;
        hasMaxBounds = true;
        desc.maxBounds = &maxBounds;
    }
    if (sceneDesc.limits) {
        limits = *sceneDesc.limits;
        hasLimits = true;
        desc.limits = &limits;
    }
    contactReport = sceneDesc.userContactReport;
    triggerReport = sceneDesc.userTriggerReport;
    notify = sceneDesc.userNotify;
    // One row of 32 bits per group, all set, so every pair of groups collides until
    // setGroupCollisionFlag clears a bit.
    std::fill(std::begin(groupCollision), std::end(groupCollision), 0xffffffffu);
    label = MakeLabel(this, "scene");
    // Slot 0 holds the default material. createMaterial starts its search at 1 and releaseMaterial
    // refuses index 0, so the slot stays filled for the scene's life.
    materials.push_back(Make<Material>(this, NxMaterialIndex{0}, NxMaterialDesc()));
    world = MakeWorld(this);
    LiveCount()++;
}

Scene::~Scene() {
    // Released while simulating: what was held still happens, so that objects
    // created in between are owned and freed like the others.
    if (simulating) {
        // Cleared before the held changes run, so that a change which itself goes through Change
        // acts at once instead of being queued again.
        simulating = false;
        std::vector<std::function<void()>> changes;
        changes.swap(held);
        for (auto& change : changes) change();
    }
    // Joints go before the actors they point at, and while the world they must be removed from
    // still exists.
    for (JointCore* joint : joints) {
        WorldRemoveJoint(*world, joint);
        DestroyJoint(joint);
    }
    joints.clear();
    for (Effector* effector : effectors) Destroy(effector);
    for (Actor* actor : actors) Destroy(actor);
    actors.clear();
    for (Material* material : materials) Destroy(material);
    world.reset();
    DropLabel(this);
    LiveCount()--;
}

NxPhysicsSDK& Scene::getPhysicsSDK() { return *sdk; }

// Gate for edits that must not disturb a running step: between simulate and fetchResults they wait
// in held, in call order, and otherwise run at once. The callable may run long after the setter
// returned, so it has to capture its arguments by value. Until it runs, getters still give the old
// state.
void Scene::Change(std::function<void()> change) {
    if (simulating)
        held.push_back(std::move(change));
    else
        change();
}

// ---- Gravity and timing --------------------------------------------------------------------------------------
void Scene::setGravity(const NxVec3& value) {
    LogCall(this, "NxScene::setGravity", static_cast<const void*>(this), value);
    Change([this, value] { gravity = value; });
}

void Scene::getGravity(NxVec3& value) { value = gravity; }

void Scene::setTiming(NxReal step, NxU32 iterations, NxTimeStepMethod timeMethod) {
    LogCall(this, "NxScene::setTiming", static_cast<const void*>(this), step, iterations, timeMethod);
    // Written as !(step > 0) so that NaN is refused as well. The check runs at the call, even if
    // the assignment itself is held back.
    if (!(step > 0) || iterations == 0 || (timeMethod != NX_TIMESTEP_FIXED && timeMethod != NX_TIMESTEP_VARIABLE)) {
        Report(NXE_INVALID_PARAMETER, "NxScene::setTiming: invalid timing ignored");
        return;
    }
    Change([this, step, iterations, timeMethod] {
        maxTimestep = step;
        maxIter = iterations;
        method = timeMethod;
    });
}

// Reports the settings in force now, which excludes a setTiming still held back. numSubSteps is
// optional and receives the count of the latest simulate.
void Scene::getTiming(NxReal& step, NxU32& iterations, NxTimeStepMethod& timeMethod, NxU32* numSubSteps) const {
    step = maxTimestep;
    iterations = maxIter;
    timeMethod = method;
    if (numSubSteps) *numSubSteps = lastSubSteps;
}

// Turns the elapsed time into a number of substeps and their length, runs them through WorldStep,
// and leaves simulating set. From then on edits are held until fetchResults publishes the outcome,
// so each call needs a matching fetchResults before the next.
void Scene::simulate(NxReal elapsedTime) {
    LogCall(this, "NxScene::simulate", static_cast<const void*>(this), elapsedTime);
    if (simulating) {
        Report(NXE_INVALID_OPERATION, "NxScene::simulate: called again before fetchResults");
        return;
    }
    // A zero, negative or non-finite time runs no substep, but it still opens a cycle that
    // fetchResults must close.
    NxU32 steps = 0;
    NxReal length = maxTimestep;
    if (elapsedTime > 0 && std::isfinite(elapsedTime)) {
        if (method == NX_TIMESTEP_FIXED) {
            // Whole steps within 1e-5 of the accumulated time run, at most
            // maxIter; the fraction left over is kept, the whole steps beyond
            // maxIter are dropped.
            accumulated += elapsedTime;
            // With maxTimestep 0.02, maxIter 8 and 0.25 accumulated, this gives 12 whole steps: 8
            // run, 4 are dropped and 0.01 is kept.
            const double whole = std::floor((static_cast<double>(accumulated) + 1e-5) / maxTimestep);
            // Capped before the cast, because converting a double outside the range of NxU32 is
            // undefined.
            const NxU32 available = static_cast<NxU32>(std::min(whole, 1e9));
            steps = std::min(available, maxIter);
            // Subtracts the available steps, not just those run, so that a long stall does not
            // leave a backlog. The clamp covers a step granted early by the tolerance: 0.019995
            // runs one step of 0.02 and would otherwise leave a negative rest.
            accumulated = std::max(0.0f, static_cast<NxReal>(accumulated - available * static_cast<double>(maxTimestep)));
        } else {
            // Enough equal steps to keep each within maxTimestep: 0.05 at 0.02 gives 3 steps of
            // about 0.0167. The 1e-9 stops a quotient just above a whole number from costing an
            // extra step.
            const double n = std::ceil(static_cast<double>(elapsedTime) / maxTimestep - 1e-9);
            steps = std::min(static_cast<NxU32>(std::max(1.0, std::min(n, 1e9))), maxIter);
            // The whole time is always covered, so once maxIter limits the count the steps grow
            // past maxTimestep: 0.5 in at most 8 steps gives 0.0625 each. Nothing is added to
            // accumulated in this mode.
            length = elapsedTime / static_cast<NxReal>(steps);
        }
    }
    lastSubSteps = steps;
    lastSubStepLength = steps ? length : 0;
    simulating = true;
    // Emptied before the step, so that DeliverReports does not repeat events of an earlier cycle.
    stepContacts.clear();
    stepTriggers.clear();
    woke.clear();
    slept.clear();
    if (steps) WorldStep(*world, length, steps);
}

// Answers from the flag alone, whatever status and block say: true from simulate until
// fetchResults has published.
bool Scene::checkResults(NxSimulationStatus status, bool block) { return simulating; }

// Closes the cycle opened by simulate, and returns false if there is none. The order matters:
// poses are published and the tree is marked stale before FindTriggers queries it, reports go out
// next, and the held changes come last so that a held release cannot remove an actor before it is
// reported.
bool Scene::fetchResults(NxSimulationStatus status, bool block, NxU32* errorState) {
    LogCall(this, "NxScene::fetchResults", static_cast<const void*>(this), static_cast<NxU32>(status), block);
    if (errorState) *errorState = 0;
    if (!simulating) return false;
    WorldPublish(*world);
    // Cleared before the reports, so a change requested from inside a callback runs at once, ahead
    // of the ones held earlier.
    simulating = false;
    TreeChanged();
    FindTriggers();
    DeliverReports();
    // Moved to a local list first, so the loop does not walk a vector that a change could add to.
    std::vector<std::function<void()>> changes;
    changes.swap(held);
    for (auto& change : changes) change();
    return true;
}

void Scene::flushStream() { LogCall(this, "NxScene::flushStream", static_cast<const void*>(this)); }

const NxProfileData* Scene::readProfileData(bool clearData) { return &profile; }

// ---- Actors -------------------------------------------------------------------------------------------------------
NxActor* Scene::createActor(const NxActorDesc& actorDesc) {
    // Builds the shape list for the log before any check has run, hence the -1 for a null entry.
    std::string shapes;
    for (NxU32 i = 0; i < actorDesc.shapes.size(); ++i) {
        if (i) shapes += " ";
        Append(shapes, actorDesc.shapes[i] ? static_cast<NxI32>(actorDesc.shapes[i]->getType()) : -1);
    }
    LogCall(this, "NxScene::createActor", static_cast<const void*>(this), actorDesc.body ? "body" : "static",
            "shapes[" + shapes + "]", actorDesc.density, actorDesc.globalPose, actorDesc.group, actorDesc.flags);
    if (PHYSX_FAILS("NxScene::createActor")) return nullptr;
    const bool onBody = actorDesc.body != nullptr;
    // An actor without shapes is accepted only as a body with a positive mass, since there is then
    // no shape to derive a mass from.
    if (actorDesc.shapes.size() == 0 && !(onBody && actorDesc.body->mass > 0)) {
        Report(NXE_INVALID_PARAMETER, onBody ? "NxScene::createActor: a body needs a shape or a positive mass"
                                             : "NxScene::createActor: a static actor needs a shape");
        return nullptr;
    }
    // All descriptors are checked before the actor is made, so a bad one leaves nothing to undo.
    for (NxU32 i = 0; i < actorDesc.shapes.size(); ++i) {
        const NxShapeDesc* shapeDesc = actorDesc.shapes[i];
        const char* problem = shapeDesc ? CheckShapeDesc(*shapeDesc, onBody) : "a null shape descriptor";
        if (problem) {
            Report(NXE_INVALID_PARAMETER, std::string("NxScene::createActor: ") + problem);
            return nullptr;
        }
    }
    // The actor is made at once and the caller gets its pointer even during a step; only joining
    // the scene is held back. Until then getNbActors does not count it and queries do not find it.
    Actor* actor = Make<Actor>(this, actorDesc);
    if (!actor) return nullptr;
    Change([this, actor] {
        // The same actors are kept twice, in the same order: actors for internal use, and
        // actorList because getActors must hand out an array of NxActor pointers.
        actors.push_back(actor);
        actorList.push_back(actor);
        actor->inScene = true;
        WorldAddActor(*world, actor);
        TreeChanged();
    });
    return actor;
}

void Scene::releaseActor(NxActor& nxActor) {
    auto* actor = static_cast<Actor*>(&nxActor);
    LogCall(this, "NxScene::releaseActor", static_cast<const void*>(this), static_cast<const void*>(actor));
    // Everything that refers to the actor is undone before Destroy, as the pair tables, the
    // joints, the world and the query tree all hold its serial or raw pointers.
    Change([this, actor] {
        const auto found = std::find(actors.begin(), actors.end(), actor);
        // A second release queued during the same step ends here: the first has already erased the
        // entry, and the search compares pointers only.
        if (found == actors.end()) return;
        actors.erase(found);
        actorList.erase(std::find(actorList.begin(), actorList.end(), actor));
        // Pair flags and trigger pairs naming the actor or its shapes go with it.
        for (auto it = actorPairFlags.begin(); it != actorPairFlags.end();)
            it = it->first.first == actor->serial || it->first.second == actor->serial ? actorPairFlags.erase(it)
                                                                                       : std::next(it);
        // Has to run while the shapes still exist, because ForgetShape reads their serials.
        for (ShapeCore* shape : actor->shapes) ForgetShape(shape);
        // Joints on the actor stop acting and forget it; the engine releases them.
        for (JointCore* joint : joints) {
            // Joints that do not touch this actor are left alone; a side may already be null from
            // an earlier release.
            if (joint->actors[0] != actor && joint->actors[1] != actor) continue;
            // The joint leaves the world while it still names both of its actors; the sides are
            // cleared afterwards.
            WorldRemoveJoint(*world, joint);
            for (Actor*& side : joint->actors)
                if (side == actor) side = nullptr;
            // Only a simulating joint becomes unbound, so a joint in another state, such as
            // broken, keeps it.
            if (joint->state == NX_JS_SIMULATING) joint->state = NX_JS_UNBOUND;
        }
        WorldRemoveActor(*world, actor);
        Destroy(actor);
        // The cached tree still holds pointers to the destroyed shapes, so it must be rebuilt
        // before the next query reads it.
        TreeChanged();
    });
}

// Drops the shape from the pair flags, on either side of the key, and from the remembered trigger
// pairs. An erased trigger pair gets no leave event, because FindTriggers can no longer find it
// among the earlier pairs.
void Scene::ForgetShape(ShapeCore* shape) {
    for (auto it = shapePairFlags.begin(); it != shapePairFlags.end();)
        it = it->first.first == shape->serial || it->first.second == shape->serial ? shapePairFlags.erase(it)
                                                                                   : std::next(it);
    for (auto it = triggerPairs.begin(); it != triggerPairs.end();)
        it = it->second.first == shape || it->second.second == shape ? triggerPairs.erase(it) : std::next(it);
}

NxU32 Scene::getNbActors() const { return static_cast<NxU32>(actors.size()); }
// Points into the scene's own array, so adding or releasing an actor can make the result stale. An
// empty scene gives null.
NxActor** Scene::getActors() { return actorList.empty() ? nullptr : actorList.data(); }

// ---- Materials ----------------------------------------------------------------------------------------------------
NxMaterial* Scene::createMaterial(const NxMaterialDesc& materialDesc) {
    LogCall(this, "NxScene::createMaterial", static_cast<const void*>(this), materialDesc.dynamicFriction,
            materialDesc.staticFriction, materialDesc.restitution, materialDesc.flags,
            materialDesc.frictionCombineMode, materialDesc.restitutionCombineMode);
    if (PHYSX_FAILS("NxScene::createMaterial")) return nullptr;
    // Friction has no upper limit here, while restitution is confined to 0 through 1, both ends
    // included.
    if (materialDesc.dynamicFriction < 0 || materialDesc.staticFriction < 0 || materialDesc.restitution < 0 ||
        materialDesc.restitution > 1) {
        Report(NXE_INVALID_PARAMETER, "NxScene::createMaterial: friction below 0 or restitution outside [0, 1]");
        return nullptr;
    }
    // The lowest free index above the default material.
    size_t index = 1;
    while (index < materials.size() && materials[index]) ++index;
    // With slots default, A, empty, B the search stops at 2; with no gap it ends at the table's
    // size and the material is appended. The highest index handed out is 0xfffe.
    if (index > 0xfffe) {
        Report(NXE_INVALID_OPERATION, "NxScene::createMaterial: every material index is in use");
        return nullptr;
    }
    // This does not go through Change, so the index can be used immediately, even during a step. A
    // slot whose release is still held back counts as taken.
    Material* material = Make<Material>(this, static_cast<NxMaterialIndex>(index), materialDesc);
    if (!material) return nullptr;
    if (index == materials.size())
        materials.push_back(material);
    else
        materials[index] = material;
    return material;
}

void Scene::releaseMaterial(NxMaterial& nxMaterial) {
    auto* material = static_cast<Material*>(&nxMaterial);
    LogCall(this, "NxScene::releaseMaterial", static_cast<const void*>(this), static_cast<const void*>(material));
    // Refused at the call rather than in the held change, so the error reaches the caller
    // directly.
    if (material->index == 0) {
        Report(NXE_INVALID_OPERATION, "NxScene::releaseMaterial: the default material stays");
        return;
    }
    Change([this, material] {
        if (material->index >= materials.size() || materials[material->index] != material) return;
        // The slot is emptied, not erased, so the other materials keep their indices. Trailing
        // empty slots are then trimmed: from default, A, B, releasing A leaves a gap, and
        // releasing B next shrinks the table to the default alone.
        materials[material->index] = nullptr;
        while (materials.size() > 1 && !materials.back()) materials.pop_back();
        Destroy(material);
    });
}

// Null stands both for an index past the end and for a slot whose material was released.
NxMaterial* Scene::getMaterialFromIndex(NxMaterialIndex index) {
    return index < materials.size() ? materials[index] : nullptr;
}

// Skips the emptied slots but includes the default material, so the count can be lower than the
// table's size.
NxU32 Scene::getNbMaterials() const {
    return static_cast<NxU32>(std::count_if(materials.begin(), materials.end(), [](Material* m) { return m; }));
}

NxMaterialIndex Scene::getHighestMaterialIndex() const { return static_cast<NxMaterialIndex>(materials.size()); }

// ---- Filtering -----------------------------------------------------------------------------------------------------
void Scene::setFilterOps(NxFilterOp op0, NxFilterOp op1, NxFilterOp op2) {
    LogCall(this, "NxScene::setFilterOps", static_cast<const void*>(this), op0, op1, op2);
    // The three operators change together in one step. The filter is shared by PairCollides,
    // QueryPasses and FindTriggers, so an edit affects contacts, masked queries and triggers
    // alike.
    Change([this, op0, op1, op2] {
        filter.op0 = op0;
        filter.op1 = op1;
        filter.op2 = op2;
    });
}
void Scene::setFilterBool(bool flag) {
    LogCall(this, "NxScene::setFilterBool", static_cast<const void*>(this), flag);
    Change([this, flag] { filter.value = flag; });
}
void Scene::setFilterConstant0(const NxGroupsMask& mask) {
    LogCall(this, "NxScene::setFilterConstant0", static_cast<const void*>(this), mask);
    Change([this, mask] { filter.k0 = mask; });
}
void Scene::setFilterConstant1(const NxGroupsMask& mask) {
    LogCall(this, "NxScene::setFilterConstant1", static_cast<const void*>(this), mask);
    Change([this, mask] { filter.k1 = mask; });
}
void Scene::getFilterOps(NxFilterOp& op0, NxFilterOp& op1, NxFilterOp& op2) const {
    op0 = filter.op0;
    op1 = filter.op1;
    op2 = filter.op2;
}
bool Scene::getFilterBool() const { return filter.value; }
NxGroupsMask Scene::getFilterConstant0() const { return filter.k0; }
NxGroupsMask Scene::getFilterConstant1() const { return filter.k1; }

void Scene::setGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2, bool enable) {
    LogCall(this, "NxScene::setGroupCollisionFlag", static_cast<const void*>(this), group1, group2, enable);
    // Each row has 32 bits, so a larger group would index past the table and shift by too much.
    if (group1 >= 32 || group2 >= 32) {
        Report(NXE_INVALID_PARAMETER, "NxScene::setGroupCollisionFlag: groups are 0 to 31");
        return;
    }
    Change([this, group1, group2, enable] {
        // The table is kept symmetric: disabling groups 2 and 5 clears bit 5 in row 2 and bit 2 in
        // row 5. PairCollides relies on this, as it looks up only one of the two directions.
        const NxU32 bit1 = 1u << group1, bit2 = 1u << group2;
        groupCollision[group1] = enable ? groupCollision[group1] | bit2 : groupCollision[group1] & ~bit2;
        groupCollision[group2] = enable ? groupCollision[group2] | bit1 : groupCollision[group2] & ~bit1;
    });
}
bool Scene::getGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2) const {
    // A group out of range collides with nothing.
    if (group1 >= 32 || group2 >= 32) return false;
    return (groupCollision[group1] >> group2) & 1u;
}

void Scene::setActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2, NxU32 flags) {
    LogCall(this, "NxScene::setActorGroupPairFlags", static_cast<const void*>(this), group1, group2, flags);
    Change([this, group1, group2, flags] { groupPairFlags[Key(group1, group2)] = flags; });
}
NxU32 Scene::getActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2) const {
    // Uses find rather than indexing, which would insert an entry; a pair that was never set reads
    // as 0.
    const auto found = groupPairFlags.find(Key(group1, group2));
    return found == groupPairFlags.end() ? 0 : found->second;
}
void Scene::setActorPairFlags(NxActor& actorA, NxActor& actorB, NxU32 flags) {
    auto* a = static_cast<Actor*>(&actorA);
    auto* b = static_cast<Actor*>(&actorB);
    LogCall(this, "NxScene::setActorPairFlags", static_cast<const void*>(this), static_cast<const void*>(a),
            static_cast<const void*>(b), flags);
    // An entry set to 0 is kept, not erased, and that differs from having none:
    // ActorPairNotifyFlags then no longer falls back to the group flags.
    Change([this, a, b, flags] { actorPairFlags[Key(a->serial, b->serial)] = flags; });
}
NxU32 Scene::getActorPairFlags(NxActor& actorA, NxActor& actorB) const {
    const auto found =
        actorPairFlags.find(Key(static_cast<Actor*>(&actorA)->serial, static_cast<Actor*>(&actorB)->serial));
    return found == actorPairFlags.end() ? 0 : found->second;
}
void Scene::setShapePairFlags(NxShape& shapeA, NxShape& shapeB, NxU32 flags) {
    auto* a = dynamic_cast<ShapeCore*>(&shapeA);
    auto* b = dynamic_cast<ShapeCore*>(&shapeB);
    LogCall(this, "NxScene::setShapePairFlags", static_cast<const void*>(this), static_cast<const void*>(&shapeA),
            static_cast<const void*>(&shapeB), flags);
    // A shape that is not a ShapeCore has no serial to file the flags under, so the call is
    // dropped after logging.
    if (!a || !b) return;
    Change([this, a, b, flags] { shapePairFlags[Key(a->serial, b->serial)] = flags; });
}
NxU32 Scene::getShapePairFlags(NxShape& shapeA, NxShape& shapeB) const {
    auto* a = dynamic_cast<ShapeCore*>(&shapeA);
    auto* b = dynamic_cast<ShapeCore*>(&shapeB);
    if (!a || !b) return 0;
    const auto found = shapePairFlags.find(Key(a->serial, b->serial));
    return found == shapePairFlags.end() ? 0 : found->second;
}

// Decides whether a query may see the shape, before any geometry is tested. ray is true for
// raycasts only, so a shape with raycasting disabled still shows up in overlap queries. A null
// mask skips the mask filter altogether.
bool Scene::QueryPasses(const ShapeCore& shape, NxShapesType kinds, NxU32 groups, const NxGroupsMask* mask,
                        bool ray) const {
    // Static or dynamic is judged by whether the actor has a body, not by the kind of shape.
    const NxU32 kind = shape.actor->body ? NX_DYNAMIC_SHAPES : NX_STATIC_SHAPES;
    if (!(kinds & kind)) return false;
    // The range check comes first because a shift by 32 or more is undefined. Example: groups 0x5
    // lets groups 0 and 2 through.
    if (shape.group >= 32 || !((groups >> shape.group) & 1u)) return false;
    if (shape.IsTrigger()) return false;
    if (ray && (shape.flags & NX_SF_DISABLE_RAYCASTING)) return false;
    if (mask && !FilterPasses(filter, shape.groupsMask, *mask)) return false;
    return true;
}

// A pair collides only if every rule agrees; one refusal from a flag, group, mask or pair entry is
// enough. The result is the same with a and b swapped as far as flags, groups and pair entries go.
bool Scene::PairCollides(const ShapeCore& a, const ShapeCore& b) const {
    if (a.actor == b.actor) return false;
    if (a.IsTrigger() || b.IsTrigger()) return false;  // triggers report, they never push
    // The flags are joined with OR, so disabling collision on either side is enough.
    if ((a.flags | b.flags) & NX_SF_DISABLE_COLLISION) return false;
    if ((a.actor->actorFlags | b.actor->actorFlags) & NX_AF_DISABLE_COLLISION) return false;
    if (!getGroupCollisionFlag(a.group, b.group)) return false;
    if (!FilterPasses(filter, a.groupsMask, b.groupsMask)) return false;
    // Both the shape pair and the actor pair can switch a contact off, and neither can switch back
    // on what an earlier rule refused.
    const auto shapePair = shapePairFlags.find(Key(a.serial, b.serial));
    if (shapePair != shapePairFlags.end() && (shapePair->second & NX_IGNORE_PAIR)) return false;
    const auto actorPair = actorPairFlags.find(Key(a.actor->serial, b.actor->serial));
    if (actorPair != actorPairFlags.end() && (actorPair->second & NX_IGNORE_PAIR)) return false;
    return true;
}

// Gives the touch events wanted for a pair. An entry for the actor pair replaces the group flags
// completely instead of adding to them, so an entry of 0 silences a pair whose groups ask for
// events.
NxU32 Scene::ActorPairNotifyFlags(const Actor& a, const Actor& b) const {
    const auto actorPair = actorPairFlags.find(Key(a.serial, b.serial));
    if (actorPair != actorPairFlags.end())
        return actorPair->second & (NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH | NX_NOTIFY_ON_TOUCH);
    return getActorGroupPairFlags(a.group, b.group) &
           (NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH | NX_NOTIFY_ON_TOUCH);
}

// ---- Reports -----------------------------------------------------------------------------------------------------
void Scene::setUserContactReport(NxUserContactReport* report) {
    LogCall(this, "NxScene::setUserContactReport", static_cast<const void*>(this), static_cast<const void*>(report));
    // If held during a step, the new report takes effect only after the deliveries of that step,
    // which still go to the old one.
    Change([this, report] { contactReport = report; });
}
NxUserContactReport* Scene::getUserContactReport() const { return contactReport; }
void Scene::setUserTriggerReport(NxUserTriggerReport* report) {
    LogCall(this, "NxScene::setUserTriggerReport", static_cast<const void*>(this), static_cast<const void*>(report));
    Change([this, report] { triggerReport = report; });
}
NxUserTriggerReport* Scene::getUserTriggerReport() const { return triggerReport; }
void Scene::setUserNotify(NxUserNotify* value) {
    LogCall(this, "NxScene::setUserNotify", static_cast<const void*>(this), static_cast<const void*>(value));
    Change([this, value] { notify = value; });
}
NxUserNotify* Scene::getUserNotify() const { return notify; }

// Finds the trigger pairs that overlap now, compares them with triggerPairs from the previous
// fetch, and queues enter, stay and leave events in stepTriggers for DeliverReports.
void Scene::FindTriggers() {
    // Every trigger shape against every shape of another actor (one of the
    // two a body), by the exact overlap tests on the published poses.
    std::map<std::pair<uint64_t, uint64_t>, std::pair<ShapeCore*, ShapeCore*>> now;
    std::vector<const ShapeCore*> candidates;
    for (Actor* actor : actors) {
        for (ShapeCore* trigger : actor->shapes) {
            if (!trigger->IsTrigger()) continue;
            // The first call after a step rebuilds the tree, since fetchResults has just marked it
            // stale.
            Candidates(trigger->WorldBounds(), candidates);
            for (const ShapeCore* found : candidates) {
                auto* other = const_cast<ShapeCore*>(found);
                // Skips shapes of the trigger's own actor and pairs in which both actors are
                // static.
                if (other->actor == actor || (!actor->body && !other->actor->body)) continue;
                if (other->IsTrigger()) continue;
                // Only the other shape's flags are looked at; a disabled collision flag on the
                // trigger does not stop it from reporting.
                if ((other->flags & NX_SF_DISABLE_COLLISION) || (other->actor->actorFlags & NX_AF_DISABLE_COLLISION))
                    continue;
                if (!getGroupCollisionFlag(trigger->group, other->group)) continue;
                if (!FilterPasses(filter, trigger->groupsMask, other->groupsMask)) continue;
                bool overlaps = false;
                // The exact tests take a sphere, capsule or box as the volume, so whichever side
                // is one of these is passed to the other side's test. A box trigger meeting a
                // sphere asks the trigger about the sphere; a hull meeting a box asks the hull
                // about the box.
                if (trigger->type == NX_SHAPE_SPHERE) {
                    const NxMat34 pose = trigger->GlobalPose();
                    overlaps = other->OverlapsSphere(NxSphere(pose.t, trigger->radius));
                } else if (trigger->type == NX_SHAPE_CAPSULE) {
                    const NxMat34 pose = trigger->GlobalPose();
                    // The capsule's axis is its local y, and height is the distance between the
                    // cap centres, without the caps. With height 2 and no rotation the segment
                    // runs from 1 below the centre to 1 above it.
                    const NxVec3 axis = pose.M * NxVec3(0, trigger->height * 0.5f, 0);
                    overlaps = other->OverlapsCapsule(NxCapsule(NxSegment(pose.t - axis, pose.t + axis), trigger->radius));
                } else if (other->type == NX_SHAPE_SPHERE) {
                    const NxMat34 pose = other->GlobalPose();
                    overlaps = trigger->OverlapsSphere(NxSphere(pose.t, other->radius));
                } else if (other->type == NX_SHAPE_CAPSULE) {
                    const NxMat34 pose = other->GlobalPose();
                    const NxVec3 axis = pose.M * NxVec3(0, other->height * 0.5f, 0);
                    overlaps = trigger->OverlapsCapsule(NxCapsule(NxSegment(pose.t - axis, pose.t + axis), other->radius));
                } else if (trigger->type == NX_SHAPE_BOX) {
                    overlaps = other->OverlapsBox(trigger->GlobalPose(), trigger->dimensions);
                } else if (other->type == NX_SHAPE_BOX) {
                    overlaps = trigger->OverlapsBox(other->GlobalPose(), other->dimensions);
                } else {
                    // Hulls and meshes against each other or planes: by their world boxes.
                    const NxBounds3 a = trigger->WorldBounds(), b = other->WorldBounds();
                    overlaps = a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
                               a.min.z <= b.max.z && b.min.z <= a.max.z;
                }
                // The key keeps trigger and other in this order instead of using Key, because the
                // roles differ.
                if (overlaps) now[{trigger->serial, other->serial}] = {trigger, other};
            }
        }
    }
    for (const auto& [key, pair] : now) {
        const bool was = triggerPairs.count(key) != 0;
        // A pair seen at the last fetch counts as a stay, a new one as an enter. The trigger
        // shape's flags choose which of these are reported.
        const NxU32 want = was ? NX_TRIGGER_ON_STAY : NX_TRIGGER_ON_ENTER;
        if (pair.first->flags & want) stepTriggers.push_back({pair.first, pair.second, want});
    }
    // Pairs remembered but no longer found have separated. Their shapes still exist, because
    // ForgetShape removes the pairs of released ones.
    for (const auto& [key, pair] : triggerPairs)
        if (!now.count(key) && (pair.first->flags & NX_TRIGGER_ON_LEAVE))
            stepTriggers.push_back({pair.first, pair.second, NX_TRIGGER_ON_LEAVE});
    // Reports in the order of actor creation.
    std::stable_sort(stepTriggers.begin(), stepTriggers.end(), [](const PendingTrigger& a, const PendingTrigger& b) {
        return a.trigger->actor->serial < b.trigger->actor->serial;
    });
    // Remembers the current pairs for the next fetch, including those not reported. Without it a
    // lasting overlap would count as an enter every time.
    triggerPairs.swap(now);
}

// Hands out the events of the step in a fixed order: wake, sleep, triggers, contacts, then joint
// breaks. A missing receiver skips its calls, but the queues are emptied all the same.
void Scene::DeliverReports() {
    auto byCreation = [](Actor* a, Actor* b) { return a->serial < b->serial; };
    std::sort(woke.begin(), woke.end(), byCreation);
    std::sort(slept.begin(), slept.end(), byCreation);
    // Copied into arrays of NxActor pointers, because an array of Actor pointers cannot be passed
    // as one.
    std::vector<NxActor*> wokeList(woke.begin(), woke.end()), sleptList(slept.begin(), slept.end());
    if (notify && !wokeList.empty()) notify->onWake(wokeList.data(), static_cast<NxU32>(wokeList.size()));
    if (notify && !sleptList.empty()) notify->onSleep(sleptList.data(), static_cast<NxU32>(sleptList.size()));
    if (triggerReport)
        for (const PendingTrigger& t : stepTriggers)
            triggerReport->onTrigger(*t.trigger->Interface(), *t.other->Interface(), static_cast<NxShapeFlag>(t.status));
    // Taken out of the scene first, so contacts queued from inside a callback wait for a later
    // delivery and do not disturb the loop.
    std::vector<PendingContact> contacts;
    contacts.swap(stepContacts);
    std::stable_sort(contacts.begin(), contacts.end(),
                     [](const PendingContact& x, const PendingContact& y) { return x.a->serial < y.a->serial; });
    // Injected contacts are added after the sort, so they follow the real ones in the order they
    // were injected.
    for (PendingContact& c : injectedContacts) contacts.push_back(std::move(c));
    injectedContacts.clear();
    if (contactReport) {
        for (PendingContact& c : contacts) {
            NxContactPair pair;
            pair.actors[0] = c.a;
            pair.actors[1] = c.b;
            // The stream points into this function's own list, so the receiver must read it during
            // the callback.
            pair.stream = c.stream.data();
            pair.sumNormalForce = c.normalForce;
            pair.sumFrictionForce = c.frictionForce;
            contactReport->onContactNotify(pair, c.events);
        }
    }
    std::vector<JointCore*> breaks;
    breaks.swap(brokenJoints);
    for (JointCore* joint : injectedBreaks) breaks.push_back(joint);
    injectedBreaks.clear();
    for (JointCore* joint : breaks) {
        // The flag makes each break count once: a joint listed in both brokenJoints and
        // injectedBreaks is reported for the first entry and skipped for the second.
        if (!joint->breakPending) continue;
        // Cleared before the callback, and also when there is no notify, so the break is not
        // offered again later.
        joint->breakPending = false;
        // Whatever the answer, the joint stays until the engine releases it.
        if (notify) notify->onJointBreak(joint->breakImpulse, *joint->Interface());
    }
    // These lists hold raw pointers, and fetchResults runs held releases right after this returns.
    woke.clear();
    slept.clear();
    stepTriggers.clear();
}

}  // namespace physx_layer

// ---- Test side ------------------------------------------------------------------------------------------------------
namespace physx_testing {

// Returns a copy, but its bounds and limits pointers, if set, lead into the scene and hold only
// while it lives.
NxSceneDesc CreatedSceneDesc(NxScene* scene) { return static_cast<physx_layer::Scene*>(scene)->desc; }
NxU32 SubStepsRun(NxScene* scene) { return static_cast<physx_layer::Scene*>(scene)->lastSubSteps; }
NxReal SubStepLength(NxScene* scene) { return static_cast<physx_layer::Scene*>(scene)->lastSubStepLength; }
// Under the fixed method this is the time left below one whole step; the variable method leaves it
// untouched.
NxReal AccumulatedTime(NxScene* scene) { return static_cast<physx_layer::Scene*>(scene)->accumulated; }

void InjectContactPair(NxScene* nxScene, NxActor* actor0, NxActor* actor1, NxU32 events,
                       const std::vector<NxU32>& stream) {
    auto* scene = static_cast<physx_layer::Scene*>(nxScene);
    // The contact only waits here; it is delivered by the next fetchResults that closes a
    // simulate, even one that ran no substep.
    physx_layer::Scene::PendingContact contact{static_cast<physx_layer::Actor*>(actor0),
                                               static_cast<physx_layer::Actor*>(actor1), events, stream, NxVec3(),
                                               NxVec3()};
    scene->injectedContacts.push_back(std::move(contact));
}

}  // namespace physx_testing
