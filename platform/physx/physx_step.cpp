// The step: each scene's free bodies, kinematic bodies and static actors
// mirrored into a rigid-body world that integrates them and resolves their
// contacts. The world's own damping, sleeping and queries are not used: the
// layer applies damping, the angular speed limit and sleep itself after each
// sub-step, and answers every query on its own geometry.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include "platform/physx/detail/physx_internal.h"

namespace physx_layer {

namespace {

btVector3 ToBt(const NxVec3& v) { return {v.x, v.y, v.z}; }
NxVec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// Both matrix types are indexed by row, then column, so the elements pass over in order without a
// transpose.
btTransform ToBt(const NxMat34& pose) {
    const NxMat33& m = pose.M;
    btMatrix3x3 basis(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1],
                      m.m[2][2]);
    return btTransform(basis, ToBt(pose.t));
}

NxMat34 FromBt(const btTransform& transform) {
    NxMat34 pose;
    const btMatrix3x3& basis = transform.getBasis();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) pose.M.m[i][j] = basis[i][j];
    pose.t = FromBt(transform.getOrigin());
    return pose;
}

// Used to move between an actor's origin and its centre of mass, where Bullet keeps a body's
// origin: actor pose times Translation(cmassLocal) gives the body's transform, and
// Translation(-cmassLocal) leads back.
NxMat34 Translation(const NxVec3& t) {
    NxMat34 pose;
    pose.t = t;
    return pose;
}

// Shapes in the world carry their ShapeCore as user pointer: the pair filter
// for compound children reads it.
ShapeCore* CoreOf(const btCollisionShape* shape) {
    // Null for shapes that Leaf did not make, such as a compound or a single triangle of a mesh.
    return shape ? static_cast<ShapeCore*>(shape->getUserPointer()) : nullptr;
}

// PairAllowed lets two bodies through as soon as one pair of their shapes may collide; this
// refuses the other pairs, child by child.
bool ChildPairFilter(const btCollisionShape* a, const btCollisionShape* b) {
    ShapeCore* first = CoreOf(a);
    ShapeCore* second = CoreOf(b);
    // Without both records there is nothing to judge by, so the pair passes.
    if (!first || !second) return true;
    return first->actor->scene->PairCollides(*first, *second);
}

// With 0.2 and 0.6: min gives 0.2, multiply 0.12, max 0.6, and the default, the average, 0.4.
NxReal Combine(NxReal a, NxReal b, NxCombineMode mode) {
    switch (mode) {
        case NX_CM_MIN: return std::min(a, b);
        case NX_CM_MULTIPLY: return a * b;
        case NX_CM_MAX: return std::max(a, b);
        default: return (a + b) * 0.5f;
    }
}

// Declared ahead because its body needs WorldBody, which is defined further down.
ShapeCore* ContactShape(const btCollisionObjectWrapper* wrapper);

// Friction and restitution of a new contact by the two materials' combine
// modes (the larger mode wins), friction scaled by the SDK's scaling.
bool CombineMaterials(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                      const btCollisionObjectWrapper* b, int, int) {
    ShapeCore* sa = ContactShape(a);
    ShapeCore* sb = ContactShape(b);
    // Leaving early keeps the values Bullet has already combined from the two objects, which Add
    // set through Friction and Restitution.
    if (!sa || !sb) return false;
    Scene* scene = sa->actor->scene;
    NxMaterial* ma = scene->getMaterialFromIndex(sa->material);
    NxMaterial* mb = scene->getMaterialFromIndex(sb->material);
    // An index without a material falls back to material 0.
    if (!ma) ma = scene->getMaterialFromIndex(0);
    if (!mb) mb = scene->getMaterialFromIndex(0);
    if (!ma || !mb) return false;
    const NxCombineMode friction = std::max(ma->getFrictionCombineMode(), mb->getFrictionCombineMode());
    const NxCombineMode restitution = std::max(ma->getRestitutionCombineMode(), mb->getRestitutionCombineMode());
    // Dynamic friction is what goes into the contact, and the SDK's scaling applies to it;
    // restitution below is not scaled.
    point.m_combinedFriction = Combine(ma->getDynamicFriction(), mb->getDynamicFriction(), friction) *
                               scene->sdk->getParameter(NX_DYN_FRICT_SCALING);
    point.m_combinedRestitution = Combine(ma->getRestitution(), mb->getRestitution(), restitution);
    return true;
}

// Bullet's slerp takes the shorter way round, so a and b may have opposite signs for nearly the
// same rotation. Both must be unit quaternions.
NxQuat Slerp(const NxQuat& a, NxQuat b, NxReal t) {
    btQuaternion qa(a.x, a.y, a.z, a.w), qb(b.x, b.y, b.z, b.w);
    const btQuaternion q = qa.slerp(qb, t);
    return {q.x(), q.y(), q.z(), q.w()};
}

}  // namespace

// What the world holds for one actor. An actor with a body fills object, and compound if its
// shapes need one; a static actor fills staticParts instead. Bullet objects point back at this
// record, so it must stay at one address, which is why it lives behind a unique_ptr.
struct WorldBody {
    Actor* actor = nullptr;
    std::unique_ptr<btCollisionObject> object;  // a btRigidBody for bodies
    std::unique_ptr<btCompoundShape> compound;
    // Owns the Bullet shapes, since a compound only refers to its children. For a compound the
    // positions here equal its child indices, and the contact code relies on that.
    std::vector<std::unique_ptr<btCollisionShape>> leaves;
    std::vector<std::unique_ptr<btTriangleIndexVertexArray>> meshData;  // under triangle-mesh leaves
    std::vector<std::unique_ptr<btCollisionObject>> staticParts;  // static actors: one object per shape
    // The motion worked out by WorldStep, kept apart from the actor's until WorldPublish. It also
    // carries the sleep state and wake counter from one sub-step to the next.
    Motion pending;
    NxMat34 start;  // kinematic: the pose at the start of the simulate
    // Taken from the actor in Add; when both are false the actor is static.
    bool free = false, kinematic = false;
};

// One scene's Bullet world, with the records, constraints and touching pairs that tie it to the
// layer. The free functions below drive it: they add, remove, rebuild and sync actors and joints,
// WorldStep computes, and WorldPublish hands the results over.
class World {
public:
    explicit World(Scene* owner)
        : scene(owner), dispatcher(&config), dynamics(&dispatcher, &broadphase, &solver, &config) {
        // World gravity stays zero because WorldStep sets gravity on each free body itself, so
        // that a body can opt out.
        dynamics.setGravity(btVector3(0, 0, 0));
        dynamics.getPairCache()->setOverlapFilterCallback(&filter);
        filter.world = this;
        // One thread and fixed solver settings keep the results the same from
        // run to run.
        dynamics.getSolverInfo().m_solverMode |= SOLVER_USE_WARMSTARTING;
        dispatcher.setNearCallback(&NearPair);
        // These callbacks are globals of Bullet, shared by all worlds in the process. That works
        // because they keep no state and find the scene through the shapes they are given.
        gCompoundChildShapePairCallback = &ChildPairFilter;
        gContactAddedCallback = &CombineMaterials;
        gCompoundCompoundChildShapePairCallback = &ChildPairFilter;
    }
    // Takes the objects out of the dynamics world before any member is destroyed. Remove walks the
    // scene's joints, so the scene must still hold a valid list at this point.
    ~World() {
        for (auto& body : order) Remove(*body);
    }

    // Whether two objects may touch: some shape pair of their actors passes
    // our filter (static and kinematic pairs never touch).
    static bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b) {
        // The user pointer of an object is its WorldBody. Objects without one are refused, and so
        // are two parts of the same actor.
        auto* ba = static_cast<WorldBody*>(a->getUserPointer());
        auto* bb = static_cast<WorldBody*>(b->getUserPointer());
        if (!ba || !bb || ba == bb) return false;
        if (!ba->free && !bb->free) return false;
        // Stops at the first pair of shapes that may collide. An actor without shapes has no pair
        // and is refused.
        for (const ShapeCore* sa : ba->actor->shapes)
            for (const ShapeCore* sb : bb->actor->shapes)
                if (ba->actor->scene->PairCollides(*sa, *sb)) return true;
        return false;
    }
    struct Filter : btOverlapFilterCallback {
        World* world = nullptr;
        // Asked when the broadphase finds a new pair; NearPair puts the same question again later.
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
            return PairAllowed(static_cast<btCollisionObject*>(p0->m_clientObject),
                               static_cast<btCollisionObject*>(p1->m_clientObject));
        }
    } filter;
    // Filters change after pairs exist: every step asks again, and a refused
    // pair loses the contacts it had.
    static void NearPair(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
        auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (!PairAllowed(a, b)) {
            // The algorithm is null until the pair has been through the narrow phase, and then
            // there are no contacts to drop.
            if (pair.m_algorithm) {
                btManifoldArray manifolds;
                pair.m_algorithm->getAllContactManifolds(manifolds);
                // Without this the old points would stay in the manifold and the solver would go
                // on pushing the two apart.
                for (int i = 0; i < manifolds.size(); ++i) manifolds[i]->clearManifold();
            }
            return;
        }
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    }

    Scene* scene;
    // dynamics keeps pointers to the members above it, so they must be declared first: they are
    // then built before it and destroyed after it.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics;
    std::vector<std::unique_ptr<WorldBody>> order;  // actor creation order
    // For lookup alone. Loops that affect results go through order, since the iteration order of a
    // map keyed by pointers can differ between runs.
    std::unordered_map<Actor*, WorldBody*> byActor;
    // The constraint of each acting joint, with the forces the solver needed.
    struct Bound {
        std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
        // Bullet writes here through a raw pointer set in WorldAddJoint, so each Bound has its own
        // heap block, which does not move when the map grows.
        btJointFeedback feedback;
    };
    std::unordered_map<JointCore*, std::unique_ptr<Bound>> bound;
    // Actor pairs touching at the end of the last simulate (serials, side 0 first).
    std::map<std::pair<uint64_t, uint64_t>, std::pair<Actor*, Actor*>> touching;

    // Builds the Bullet shape for one record in that shape's own frame; the caller applies the
    // pose. The result points into the record, and for a mesh into the mesh's arrays, so both must
    // outlive it. An unlisted type gives null.
    std::unique_ptr<btCollisionShape> Leaf(const ShapeCore& shape, WorldBody& body) const {
        std::unique_ptr<btCollisionShape> leaf;
        switch (shape.type) {
            // Both sides use the same form, n·x = d, so the distance passes over unchanged.
            case NX_SHAPE_PLANE: leaf = std::make_unique<btStaticPlaneShape>(ToBt(shape.planeNormal), shape.planeD); break;
            case NX_SHAPE_SPHERE: leaf = std::make_unique<btSphereShape>(shape.radius); break;
            case NX_SHAPE_BOX: {
                auto box = std::make_unique<btBoxShape>(ToBt(shape.dimensions));
                // The margin follows the skin width but stays inside the box.
                const NxReal skin = shape.skinWidth >= 0 ? shape.skinWidth : scene->sdk->getParameter(NX_SKIN_WIDTH);
                const NxReal smallest = std::min({shape.dimensions.x, shape.dimensions.y, shape.dimensions.z});
                // With half extents (1, 1, 0.1) and a skin of 0.25 the margin is min(0.25, 0.05) =
                // 0.05.
                box->setMargin(std::max(0.0f, std::min(skin, smallest * 0.5f)));
                leaf = std::move(box);
                break;
            }
            // Bullet's capsule also lies along y and measures its height between the cap centres,
            // so no conversion is needed.
            case NX_SHAPE_CAPSULE: leaf = std::make_unique<btCapsuleShape>(shape.radius, shape.height); break;
            case NX_SHAPE_CONVEX: {
                const ConvexMeshImpl& hull = *shape.convexMesh;
                // Reads the hull's points in place by their stride, then keeps its own copy. The
                // hull needs at least one vertex, as the address of the first is taken.
                auto convex = std::make_unique<btConvexHullShape>(&hull.vertices[0].x, static_cast<int>(hull.vertices.size()),
                                                                  static_cast<int>(sizeof(NxVec3)));
                const NxReal skin = shape.skinWidth >= 0 ? shape.skinWidth : scene->sdk->getParameter(NX_SKIN_WIDTH);
                // Bullet adds this margin outside the hull's points.
                convex->setMargin(skin);
                leaf = std::move(convex);
                break;
            }
            case NX_SHAPE_MESH: {
                TriangleMeshImpl& mesh = *shape.triangleMesh;
                // Refers to the mesh's index and vertex arrays without copying them, so they must
                // not be resized or freed while the leaf exists.
                auto data = std::make_unique<btTriangleIndexVertexArray>(
                    static_cast<int>(mesh.indices.size() / 3), reinterpret_cast<int*>(mesh.indices.data()),
                    static_cast<int>(3 * sizeof(NxU32)), static_cast<int>(mesh.vertices.size()), &mesh.vertices[0].x,
                    static_cast<int>(sizeof(NxVec3)));
                leaf = std::make_unique<btBvhTriangleMeshShape>(data.get(), true);
                // The leaf reads its triangles through this object, so the body keeps it until the
                // leaf is gone.
                body.meshData.push_back(std::move(data));
                break;
            }
        }
        // Lets the pair filter, the material callback and the contact report get from a Bullet
        // shape back to the record.
        if (leaf) leaf->setUserPointer(const_cast<ShapeCore*>(&shape));
        return leaf;
    }

    // The friction of the object as a whole: the first shape's material, else material 0, else
    // 0.5. It counts for contacts that CombineMaterials leaves alone.
    static NxReal Friction(const Actor& actor) {
        const ShapeCore* first = actor.shapes.empty() ? nullptr : actor.shapes.front();
        NxMaterial* m = first ? actor.scene->getMaterialFromIndex(first->material) : nullptr;
        if (!m) m = actor.scene->getMaterialFromIndex(0);
        return m ? m->getDynamicFriction() : 0.5f;
    }
    // Found the same way as Friction, ending in 0, no bounce.
    static NxReal Restitution(const Actor& actor) {
        const ShapeCore* first = actor.shapes.empty() ? nullptr : actor.shapes.front();
        NxMaterial* m = first ? actor.scene->getMaterialFromIndex(first->material) : nullptr;
        if (!m) m = actor.scene->getMaterialFromIndex(0);
        return m ? m->getRestitution() : 0.0f;
    }

    // Builds the Bullet side of an actor into an empty record, either new or just cleared by
    // Remove; otherwise the lists would grow by a second set. A static actor gets one collision
    // object per shape, others a single rigid body about the centre of mass. Joints are not
    // restored here.
    void Add(WorldBody& body) {
        Actor* actor = body.actor;
        body.free = actor->IsFree();
        body.kinematic = actor->IsKinematic();
        body.pending = actor->motion;
        const bool collides = !(actor->actorFlags & NX_AF_DISABLE_COLLISION);
        if (!actor->body) {
            for (const ShapeCore* shape : actor->shapes) {
                auto leaf = Leaf(*shape, body);
                if (!leaf) continue;
                auto object = std::make_unique<btCollisionObject>();
                object->setCollisionShape(leaf.get());
                object->setWorldTransform(ToBt(shape->GlobalPose()));
                object->setUserPointer(&body);
                object->setFriction(Friction(*actor));
                object->setRestitution(Restitution(*actor));
                // Bullet calls the contact-added callback only if one of the two objects has this
                // flag, so without it CombineMaterials would not run.
                object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
                // With collision disabled the object is still made and kept, so that
                // WorldSyncActor can move it.
                if (collides) dynamics.addCollisionObject(object.get());
                body.leaves.push_back(std::move(leaf));
                body.staticParts.push_back(std::move(object));
            }
            return;
        }
        // Shifts shape poses from the actor's origin to the centre of mass.
        const NxMat34 toCentre = Translation(-actor->cmassLocal);
        btCollisionShape* collision = nullptr;
        // One shape at the centre of mass is the body's shape itself (the
        // world's continuous collision only sweeps convex bodies); others
        // make a compound.
        const NxMat34 single = actor->shapes.size() == 1 ? toCentre * actor->shapes[0]->localPose : NxMat34();
        // The shape's frame must match the body's to within 1e-6. Two columns are enough, since
        // they fix the third of a rotation. A shape at (0, 1, 0) on an actor with its centre of
        // mass there qualifies.
        const bool alone = actor->shapes.size() == 1 && single.t.magnitude() < 1e-6f &&
                           (single.M.getColumn(0) - NxVec3(1, 0, 0)).magnitude() < 1e-6f &&
                           (single.M.getColumn(1) - NxVec3(0, 1, 0)).magnitude() < 1e-6f;
        if (alone) {
            auto leaf = Leaf(*actor->shapes[0], body);
            collision = leaf.get();
            if (leaf) body.leaves.push_back(std::move(leaf));
        }
        // Also taken by an actor without shapes, whose empty compound still gives the rigid body a
        // shape to hold.
        if (!collision) {
            body.compound = std::make_unique<btCompoundShape>();
            for (const ShapeCore* shape : actor->shapes) {
                auto leaf = Leaf(*shape, body);
                if (!leaf) continue;
                // The child and its leaf are added together, which keeps child index and position
                // in leaves the same.
                body.compound->addChildShape(ToBt(toCentre * shape->localPose), leaf.get());
                body.leaves.push_back(std::move(leaf));
            }
            collision = body.compound.get();
        }
        // Bullet takes a body of mass zero as one that forces and contacts cannot move.
        const NxReal mass = body.kinematic ? 0.0f : actor->mass;
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, collision, ToBt(actor->inertia));
        // Zero damping, because WorldStep damps the velocities itself and they would otherwise be
        // slowed twice. With zero thresholds Bullet's own test for a resting body never succeeds,
        // which leaves falling asleep to WorldStep.
        info.m_linearDamping = 0;
        info.m_angularDamping = 0;
        info.m_linearSleepingThreshold = 0;
        info.m_angularSleepingThreshold = 0;
        info.m_friction = Friction(*actor);
        info.m_restitution = Restitution(*actor);
        info.m_startWorldTransform = ToBt(actor->motion.pose * Translation(actor->cmassLocal));
        auto rigid = std::make_unique<btRigidBody>(info);
        rigid->setUserPointer(&body);
        // Keeps Bullet from replacing the body's gravity with the world's zero when the body is
        // added.
        rigid->setFlags(rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rigid->setCollisionFlags(rigid->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        // Continuous collision: swept spheres for shapes with a skeleton.
        if (scene->sdk->getParameter(NX_CONTINUOUS_CD) != 0) {
            NxReal sweep = 0;
            for (const ShapeCore* shape : actor->shapes) {
                if (!shape->ccdSkeleton) continue;
                NxReal r = 0;
                const NxVec3* v = shape->ccdSkeleton->getVertices();
                // The radius is the distance from the shape's origin to the farthest skeleton
                // vertex; the body then uses the largest over its shapes.
                for (NxU32 i = 0; i < shape->ccdSkeleton->getVertexCount(); ++i) r = std::max(r, v[i].magnitude());
                // A skeleton without vertices, or with all of them at the origin, gives no radius,
                // so the shape's own size stands in.
                if (r <= 0) r = shape->type == NX_SHAPE_BOX ? std::min({shape->dimensions.x, shape->dimensions.y,
                                                                      shape->dimensions.z})
                                                            : shape->radius;
                sweep = std::max(sweep, r);
            }
            if (sweep > 0) {
                // Bullet sweeps the sphere only when a body moves farther than the threshold in
                // one step: with 0.3, a move of 0.2 is handled as usual.
                rigid->setCcdMotionThreshold(sweep);
                rigid->setCcdSweptSphereRadius(sweep);
            }
        }
        if (body.kinematic) {
            rigid->setCollisionFlags(rigid->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // Its motion comes from WorldStep, not from velocities, so Bullet must not put it to
            // rest for seeming still.
            rigid->setActivationState(DISABLE_DEACTIVATION);
        } else {
            // Takes over velocity and sleep from the actor, so that a rebuild neither stops a
            // moving body nor wakes a sleeping one.
            rigid->setLinearVelocity(ToBt(actor->motion.linear));
            rigid->setAngularVelocity(ToBt(actor->motion.angular));
            rigid->setActivationState(actor->motion.sleeping ? ISLAND_SLEEPING : ACTIVE_TAG);
        }
        const NxU32 frozen = actor->bodyFlags;
        // A factor of 0 removes what turns the body about that world axis, 1 leaves it alone.
        rigid->setAngularFactor(btVector3((frozen & NX_BF_FROZEN_ROT_X) ? 0 : 1, (frozen & NX_BF_FROZEN_ROT_Y) ? 0 : 1,
                                          (frozen & NX_BF_FROZEN_ROT_Z) ? 0 : 1));
        // Three cases: a colliding body with shapes joins normally; one that must not collide, or
        // has mass but no shapes, joins with group and mask 0; one with neither shapes nor mass
        // stays out of the dynamics world.
        if (collides && !actor->shapes.empty())
            dynamics.addRigidBody(rigid.get());
        else if (!actor->shapes.empty() || mass > 0)
            dynamics.addRigidBody(rigid.get(), 0, 0);  // moves, touches nothing
        body.object = std::move(rigid);
    }

    // Empties a record but leaves it usable, so that Add can fill it again. What refers to
    // something goes before what it refers to: constraints before the body, the object before its
    // shapes, the leaves before the mesh data they read.
    void Remove(WorldBody& body) {
        // A constraint holds references to its bodies. WorldRemoveJoint changes the world's bound
        // map, not the list walked here, so the loop stays valid.
        for (JointCore* joint : scene->joints)
            if (joint->actors[0] == body.actor || joint->actors[1] == body.actor) WorldRemoveJoint(*this, joint);
        for (auto& part : body.staticParts) dynamics.removeCollisionObject(part.get());
        body.staticParts.clear();
        if (body.object) {
            if (auto* rigid = btRigidBody::upcast(body.object.get()))
                dynamics.removeRigidBody(rigid);
            else
                dynamics.removeCollisionObject(body.object.get());
        }
        body.object.reset();
        body.compound.reset();
        body.leaves.clear();
        body.meshData.clear();
    }

    // Null for static actors, which have collision objects only; callers use this to skip them.
    btRigidBody* Rigid(WorldBody& body) { return body.object ? btRigidBody::upcast(body.object.get()) : nullptr; }
};

namespace {

ShapeCore* ContactShape(const btCollisionObjectWrapper* wrapper) {
    // A compound's child or a static shape carries its ShapeCore; a mesh's
    // triangle does not, and stands for its object's shape.
    if (ShapeCore* core = CoreOf(wrapper->getCollisionShape())) return core;
    auto* body = static_cast<WorldBody*>(wrapper->getCollisionObject()->getUserPointer());
    if (!body || body->actor->shapes.empty()) return nullptr;
    if (const btCollisionShape* shape = wrapper->getCollisionObject()->getCollisionShape())
        if (ShapeCore* core = CoreOf(shape)) return core;
    // Reached, for example, by a triangle of a mesh inside a compound: neither the triangle nor
    // the compound carries a record, so the first shape stands in.
    return body->actor->shapes.front();
}

}  // namespace

std::unique_ptr<World, WorldDeleter> MakeWorld(Scene* scene) {
    return std::unique_ptr<World, WorldDeleter>(new World(scene));
}

// Lives here because World is defined in this file and its destructor has to be visible where it
// is deleted.
void WorldDelete(World* world) { delete world; }

// Expects an actor that is not in the world yet. Moving the unique_ptr does not move the record,
// so the pointers taken by Add and byActor stay valid. Appending at the end keeps the creation
// order.
void WorldAddActor(World& world, Actor* actor) {
    auto body = std::make_unique<WorldBody>();
    body->actor = actor;
    world.Add(*body);
    world.byActor[actor] = body.get();
    world.order.push_back(std::move(body));
}

// An unknown actor is ignored. The pairs it was touching are erased with it, since WorldStep would
// otherwise read the dead actor when looking for ended contacts; so no end of touch is reported
// for them.
void WorldRemoveActor(World& world, Actor* actor) {
    const auto found = world.byActor.find(actor);
    if (found == world.byActor.end()) return;
    world.Remove(*found->second);
    for (auto it = world.touching.begin(); it != world.touching.end();)
        it = it->second.first == actor || it->second.second == actor ? world.touching.erase(it) : std::next(it);
    // Destroys the record. The search still reads found, so the map entry has to go last.
    world.order.erase(std::find_if(world.order.begin(), world.order.end(),
                                   [&](const std::unique_ptr<WorldBody>& b) { return b.get() == found->second; }));
    world.byActor.erase(found);
}

// Replaces the Bullet objects but keeps the record and its place in the order. The touching pairs
// stay too, so a contact that lasts through the rebuild is not reported as a new start. Remove
// took the joints off, so they are put back at the end.
void WorldRebuildActor(World& world, Actor* actor) {
    const auto found = world.byActor.find(actor);
    if (found == world.byActor.end()) return;
    world.Remove(*found->second);
    world.Add(*found->second);
    for (JointCore* joint : world.scene->joints)
        if (joint->actors[0] == actor || joint->actors[1] == actor) WorldAddJoint(world, joint);
}

namespace {

// The joint's frame on one side: x along the axis, y along the normal.
NxMat34 JointFrame(const NxJointDesc& desc, int side) {
    NxVec3 axis = desc.localAxis[side], normal = desc.localNormal[side];
    axis.normalize();
    // Removes the part of the normal that lies along the axis: with axis (1, 0, 0) the normal (1,
    // 1, 0) becomes (0, 1, 0).
    normal = normal - axis * normal.dot(axis);
    // The normal was parallel to the axis, so another perpendicular is made. The 0.9 test picks a
    // helper direction well away from the axis, so that the cross product does not vanish.
    if (normal.normalize() == 0) {
        const NxVec3 other = std::fabs(axis.x) < 0.9f ? NxVec3(1, 0, 0) : NxVec3(0, 1, 0);
        normal = axis.cross(other);
        normal.normalize();
    }
    NxMat34 frame;
    frame.M.setColumn(0, axis);
    frame.M.setColumn(1, normal);
    // Taken in this order so that the frame is right-handed and thus a proper rotation.
    frame.M.setColumn(2, axis.cross(normal));
    frame.t = desc.localAnchor[side];
    return frame;
}

constexpr btScalar kFree0 = 1, kFree1 = -1;  // a lower limit above the upper: free

// Axes 0 to 2 are shifts along the frame's x, y and z, axes 3 to 5 turns about them. Equal limits
// hold an axis at zero.
void Lock(btGeneric6DofSpring2Constraint& c, int axis) { c.setLimit(axis, 0, 0); }
void Free(btGeneric6DofSpring2Constraint& c, int axis) { c.setLimit(axis, kFree0, kFree1); }

void Spring(btGeneric6DofSpring2Constraint& c, int axis, const NxSpringDesc& spring) {
    c.enableSpring(axis, true);
    c.setStiffness(axis, spring.spring);
    c.setDamping(axis, spring.damper);
    c.setEquilibriumPoint(axis, spring.targetValue);
}

// A motion that is neither locked nor free is limited to the given range.
void SetMotion(btGeneric6DofSpring2Constraint& c, int axis, NxD6JointMotion motion, btScalar low, btScalar high) {
    if (motion == NX_D6JOINT_MOTION_LOCKED)
        Lock(c, axis);
    else if (motion == NX_D6JOINT_MOTION_FREE)
        Free(c, axis);
    else
        c.setLimit(axis, low, high);
}

// The axes each kind leaves free, and its limits and springs.
void ShapeConstraint(btGeneric6DofSpring2Constraint& c, JointCore& joint) {
    // Starts from a rigid connection and lets each kind open what it needs, so a kind without a
    // case below stays locked on all six axes.
    for (int axis = 0; axis < 6; ++axis) Lock(c, axis);
    NxJointDesc& base = joint.Base();
    switch (joint.type) {
        case NX_JOINT_REVOLUTE: {
            auto& d = static_cast<NxRevoluteJointDesc&>(base);
            // Axis 3 is the turn about the joint's axis, the one freedom of a hinge. Spring and
            // motor act on it alongside the limit.
            if (d.flags & NX_RJF_LIMIT_ENABLED)
                c.setLimit(3, d.limit.low.value, d.limit.high.value);
            else
                Free(c, 3);
            if (d.flags & NX_RJF_SPRING_ENABLED) Spring(c, 3, d.spring);
            if (d.flags & NX_RJF_MOTOR_ENABLED) {
                c.enableMotor(3, true);
                c.setTargetVelocity(3, d.motor.velTarget);
                c.setMaxMotorForce(3, d.motor.maxForce);
            }
            break;
        }
        case NX_JOINT_SPHERICAL: {
            auto& d = static_cast<NxSphericalJointDesc&>(base);
            if (d.flags & NX_SJF_TWIST_LIMIT_ENABLED)
                c.setLimit(3, d.twistLimit.low.value, d.twistLimit.high.value);
            else
                Free(c, 3);
            for (int axis : {4, 5}) {
                // The one swing value bounds both swing axes, each on its own: 0.5 allows -0.5 to
                // 0.5 about y and the same about z.
                if (d.flags & NX_SJF_SWING_LIMIT_ENABLED)
                    c.setLimit(axis, -d.swingLimit.value, d.swingLimit.value);
                else
                    Free(c, axis);
            }
            if (d.flags & NX_SJF_TWIST_SPRING_ENABLED) Spring(c, 3, d.twistSpring);
            if (d.flags & NX_SJF_SWING_SPRING_ENABLED) {
                Spring(c, 4, d.swingSpring);
                Spring(c, 5, d.swingSpring);
            }
            break;
        }
        case NX_JOINT_PRISMATIC: {
            // Along the axis, limited by the limit planes whose normals lie along it.
            btScalar low = kFree0, high = kFree1;
            if (!joint.planes.empty()) {
                // Takes the axis from side 0, or from side 1 when side 0 has no actor.
                const int side = joint.actors[0] ? 0 : 1;
                const NxMat34 frame = PoseOf(joint.actors[side]) * JointFrame(base, side);
                const NxVec3 axis = frame.M.getColumn(0);
                const NxVec3 point = joint.hasLimitPoint ? joint.limitPoint : frame.t;
                // The slider's coordinate now: side 1's anchor along the axis from side 0's.
                const NxVec3 anchor1 = PoseOf(joint.actors[1]) * base.localAnchor[1];
                const NxVec3 anchor0 = PoseOf(joint.actors[0]) * base.localAnchor[0];
                const btScalar now = (anchor1 - anchor0).dot(axis);
                bool any = false;
                btScalar lo = -BT_LARGE_FLOAT, hi = BT_LARGE_FLOAT;
                for (const LimitPlane& plane : joint.planes) {
                    const NxReal along = plane.normal.dot(axis);
                    // The slider can only be limited along its axis, so planes tilted by more than
                    // about 2.5 degrees are passed over.
                    if (std::fabs(along) < 0.999f) continue;
                    // The anchor may move while n·x + d >= 0.
                    const NxReal room = (plane.normal.dot(point) + plane.d) / along;
                    // The sign tells which end the plane bounds. With the point at x = 0, the
                    // slider at 0 and the axis along x, normal (1, 0, 0) with d = 2 has room 2 and
                    // sets lo to -2; normal (-1, 0, 0) with d = 3 has room -3 and sets hi to 3. Of
                    // several planes the tightest wins.
                    if (along > 0)
                        lo = std::max(lo, now - room);
                    else
                        hi = std::min(hi, now - room);
                    any = true;
                }
                // Without a usable plane the inverted pair stays, which leaves the axis free.
                if (any) {
                    low = lo;
                    high = hi;
                }
            }
            c.setLimit(0, low, high);
            break;
        }
        case NX_JOINT_CYLINDRICAL:
            Free(c, 0);
            Free(c, 3);
            break;
        case NX_JOINT_POINT_ON_LINE:
            Free(c, 0);
            for (int axis : {3, 4, 5}) Free(c, axis);
            break;
        // The joint's axis is the normal of the plane, so the point may shift along the other two
        // directions and turn freely.
        case NX_JOINT_POINT_IN_PLANE:
            Free(c, 1);
            Free(c, 2);
            for (int axis : {3, 4, 5}) Free(c, axis);
            break;
        case NX_JOINT_D6: {
            auto& d = static_cast<NxD6JointDesc&>(base);
            // One linear limit serves the three shifts, symmetric about zero; only the twist has
            // separate low and high ends.
            const btScalar r = d.linearLimit.value;
            SetMotion(c, 0, d.xMotion, -r, r);
            SetMotion(c, 1, d.yMotion, -r, r);
            SetMotion(c, 2, d.zMotion, -r, r);
            SetMotion(c, 3, d.twistMotion, d.twistLimit.low.value, d.twistLimit.high.value);
            SetMotion(c, 4, d.swing1Motion, -d.swing1Limit.value, d.swing1Limit.value);
            SetMotion(c, 5, d.swing2Motion, -d.swing2Limit.value, d.swing2Limit.value);
            break;
        }
        default:
            break;
    }
}

}  // namespace

void WorldAddJoint(World& world, JointCore* joint) {
    // Because of the last test a joint that already has a constraint is left as it is, so calling
    // this again does no harm. Distance joints get no constraint here.
    if (joint->state != NX_JS_SIMULATING || joint->breakPending || joint->type == NX_JOINT_DISTANCE || world.bound.count(joint)) return;
    btRigidBody* rigid[2] = {nullptr, nullptr};
    btTransform frame[2];
    for (int side = 0; side < 2; ++side) {
        Actor* actor = joint->actors[side];
        const NxMat34 local = JointFrame(joint->Base(), side);
        const auto found = actor ? world.byActor.find(actor) : world.byActor.end();
        btRigidBody* body = found != world.byActor.end() ? world.Rigid(*found->second) : nullptr;
        // A side with a rigid body gets its frame relative to the centre of mass. A static actor
        // or none becomes Bullet's fixed body, whose frame is the world, so the anchor is fixed in
        // world space at this moment.
        if (body && actor->body) {
            rigid[side] = body;
            frame[side] = ToBt(Translation(-actor->cmassLocal) * local);
        } else {
            rigid[side] = &btTypedConstraint::getFixedBody();
            frame[side] = ToBt(PoseOf(actor) * local);
        }
    }
    // Neither side can move, so there is nothing to constrain.
    if (rigid[0] == &btTypedConstraint::getFixedBody() && rigid[1] == &btTypedConstraint::getFixedBody()) return;
    auto bound = std::make_unique<World::Bound>();
    bound->constraint =
        std::make_unique<btGeneric6DofSpring2Constraint>(*rigid[0], *rigid[1], frame[0], frame[1], RO_XYZ);
    ShapeConstraint(*bound->constraint, *joint);
    // Bullet records the forces it applied only when given a place for them, and WorldStep needs
    // them to decide whether the joint breaks.
    bound->constraint->setJointFeedback(&bound->feedback);
    bound->constraint->enableFeedback(true);
    const bool collide = (joint->Base().jointFlags & NX_JF_COLLISION_ENABLED) != 0;
    // Bullet's parameter means the opposite, to disable collision between the linked bodies, hence
    // the negation.
    world.dynamics.addConstraint(bound->constraint.get(), !collide);
    // A borrowed pointer to what the map owns; WorldRemoveJoint clears it.
    joint->constraint = bound.get();
    world.bound[joint] = std::move(bound);
}

void WorldRemoveJoint(World& world, JointCore* joint) {
    const auto found = world.bound.find(joint);
    if (found == world.bound.end()) return;
    // Out of the dynamics world first, as erasing the entry frees the constraint. A joint without
    // one has already returned above.
    world.dynamics.removeConstraint(found->second->constraint.get());
    world.bound.erase(found);
    joint->constraint = nullptr;
}

// Brings the existing Bullet objects in line with the actor's pose and motion without rebuilding
// them. It does not pick up changed shapes or mass; those need WorldRebuildActor.
void WorldSyncActor(World& world, Actor* actor) {
    const auto found = world.byActor.find(actor);
    if (found == world.byActor.end()) return;
    WorldBody& body = *found->second;
    body.pending = actor->motion;
    for (size_t i = 0; i < body.staticParts.size() && i < actor->shapes.size(); ++i)
        body.staticParts[i]->setWorldTransform(ToBt(actor->shapes[i]->GlobalPose()));
    if (btRigidBody* rigid = world.Rigid(body)) {
        const btTransform transform = ToBt(actor->motion.pose * Translation(actor->cmassLocal));
        rigid->setWorldTransform(transform);
        // Bullet derives a kinematic body's velocity from the difference between this transform
        // and the current one. Setting both keeps a jump from looking like a very fast move.
        rigid->setInterpolationWorldTransform(transform);
        if (!body.kinematic) {
            rigid->setLinearVelocity(ToBt(actor->motion.linear));
            rigid->setAngularVelocity(ToBt(actor->motion.angular));
            rigid->setActivationState(actor->motion.sleeping ? ISLAND_SLEEPING : ACTIVE_TAG);
        }
    }
    // The moved objects' bounding boxes must follow, or the broadphase would go on pairing them at
    // the old place.
    if (!body.staticParts.empty() || body.object) world.dynamics.updateAabbs();
}

// Runs count sub-steps of length h. Each one drives the bodies, steps Bullet, breaks overloaded
// joints, then applies damping and sleep. Afterwards it collects the motion and the contact
// events. Poses and velocities go to pending, not to the actors, so these keep showing the old
// state until WorldPublish.
void WorldStep(World& world, NxReal h, NxU32 count) {
    Scene& scene = *world.scene;
    const NxReal sleepLinDefault = scene.sdk->getParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED);
    const NxReal sleepAngDefault = scene.sdk->getParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED);
    const NxReal bounce = scene.sdk->getParameter(NX_BOUNCE_THRESHOLD);
    // The parameter may be given as a negative velocity, while Bullet compares with a positive
    // speed: -2 becomes 2.
    world.dynamics.getSolverInfo().m_restitutionVelocityThreshold = std::fabs(bounce);
    for (auto& body : world.order) {
        body->start = body->actor->motion.pose;
        body->pending = body->actor->motion;
    }
    for (NxU32 step = 0; step < count; ++step) {
        for (auto& body : world.order) {
            Actor* actor = body->actor;
            btRigidBody* rigid = world.Rigid(*body);
            if (!rigid) continue;
            if (body->kinematic) {
                if (actor->hasTarget) {
                    // The share of the way reached at the end of this sub-step: with count 4 it is
                    // 0.25, 0.5, 0.75 and 1.
                    const NxReal t = static_cast<NxReal>(step + 1) / static_cast<NxReal>(count);
                    NxMat34 pose;
                    pose.t = body->start.t + (actor->target.t - body->start.t) * t;
                    NxQuat a, b;
                    body->start.M.toQuat(a);
                    actor->target.M.toQuat(b);
                    pose.M.fromQuat(Slerp(a, b, t));
                    // The last sub-step takes the target itself, so that rounding in the
                    // interpolation leaves no offset.
                    if (step + 1 == count) pose = actor->target;
                    // Only the current transform is set, so Bullet sees the difference as velocity
                    // and the body pushes what it meets.
                    rigid->setWorldTransform(ToBt(pose * Translation(actor->cmassLocal)));
                }
                continue;
            }
            if (!body->free || body->pending.sleeping) continue;
            // Repeated in each sub-step because Bullet clears the applied forces at the end of its
            // step. The actor's force therefore acts evenly over the whole simulate.
            rigid->setGravity((actor->bodyFlags & NX_BF_DISABLE_GRAVITY) ? btVector3(0, 0, 0) : ToBt(scene.gravity));
            rigid->applyCentralForce(ToBt(actor->force));
            rigid->applyTorque(ToBt(actor->torque));
        }
        // With zero as the maximum of sub-steps Bullet makes one step of exactly h, without saving
        // up time or interpolating.
        world.dynamics.stepSimulation(h, 0, h);
        // Joints whose holding force or torque passed their limits break.
        for (JointCore* joint : scene.joints) {
            const auto found = world.bound.find(joint);
            if (found == world.bound.end()) continue;
            const NxJointDesc& d = joint->Base();
            // Both limits at their maximum mean the joint cannot break.
            if (d.maxForce >= NX_MAX_F32 && d.maxTorque >= NX_MAX_F32) continue;
            const btJointFeedback& fb = found->second->feedback;
            // Reads the load on body B, or on A when B is just the fixed world.
            const bool onB = &found->second->constraint->getRigidBodyB() != &btTypedConstraint::getFixedBody();
            const NxReal force = (onB ? fb.m_appliedForceBodyB : fb.m_appliedForceBodyA).length();
            const NxReal torque = (onB ? fb.m_appliedTorqueBodyB : fb.m_appliedTorqueBodyA).length();
            // Either limit is enough. The break impulse is the larger value times h: a force of
            // 120 against a limit of 100 at h = 0.02 gives 2.4.
            if (force > d.maxForce || torque > d.maxTorque) {
                WorldRemoveJoint(world, joint);
                // Keeps WorldAddJoint from making the constraint again before WorldPublish marks
                // the joint as broken.
                joint->breakPending = true;
                joint->breakImpulse = std::max(force, torque) * h;
                scene.brokenJoints.push_back(joint);
            }
        }
        // Damping, the angular speed limit and sleep, after each sub-step.
        for (auto& body : world.order) {
            Actor* actor = body->actor;
            btRigidBody* rigid = world.Rigid(*body);
            if (!rigid || !body->free) continue;
            Motion& m = body->pending;
            const bool wasSleeping = m.sleeping;
            // Bullet has woken the body, for example through contact with a moving one, so the
            // layer's own state follows and the actor is noted as woken.
            if (wasSleeping && rigid->getActivationState() != ISLAND_SLEEPING) {
                m.sleeping = false;
                m.wakeCounter = 0.4f;
                scene.woke.push_back(actor);
            }
            if (m.sleeping) {
                rigid->setLinearVelocity(btVector3(0, 0, 0));
                rigid->setAngularVelocity(btVector3(0, 0, 0));
                continue;
            }
            btVector3 v = rigid->getLinearVelocity(), w = rigid->getAngularVelocity();
            // With damping 0.5 and h = 0.02 the factor is 0.99. The floor at zero matters for
            // strong damping: 100 would give -1 and turn the velocity round.
            v *= std::max(0.0f, 1.0f - actor->linearDamping * h);
            w *= std::max(0.0f, 1.0f - actor->angularDamping * h);
            const NxReal maxAng = actor->getMaxAngularVelocity();
            // A negative maximum means no limit. Scaling keeps the axis of the spin: a speed of 10
            // with a limit of 7 is multiplied by 0.7.
            if (maxAng >= 0 && w.length() > maxAng) w *= maxAng / w.length();
            rigid->setLinearVelocity(v);
            rigid->setAngularVelocity(w);
            // The actor's thresholds are speeds and get squared, while the SDK's defaults are
            // squares already; 0.15 becomes 0.0225. A negative value selects the default.
            const NxReal linLimit = actor->sleepLinear >= 0 ? actor->sleepLinear * actor->sleepLinear : sleepLinDefault;
            const NxReal angLimit =
                actor->sleepAngular >= 0 ? actor->sleepAngular * actor->sleepAngular : sleepAngDefault;
            if (v.length2() < linLimit && w.length2() < angLimit) {
                // Counts down only while both speeds are low. From 0.4 at h = 0.02 it takes 20
                // quiet sub-steps to fall asleep.
                m.wakeCounter -= h;
                // The small tolerance absorbs the rounding of repeated subtraction, which could
                // otherwise cost one more sub-step.
                if (m.wakeCounter <= 1e-6f) {
                    m.wakeCounter = 0;
                    m.sleeping = true;
                    rigid->setLinearVelocity(btVector3(0, 0, 0));
                    rigid->setAngularVelocity(btVector3(0, 0, 0));
                    rigid->setActivationState(ISLAND_SLEEPING);
                    scene.slept.push_back(actor);
                }
            } else {
                // Moving again refills the counter to 0.4, but a larger value stays.
                m.wakeCounter = std::max(m.wakeCounter, 0.4f);
            }
        }
    }
    // The results, held until the fetch.
    for (auto& body : world.order) {
        Actor* actor = body->actor;
        btRigidBody* rigid = world.Rigid(*body);
        if (!rigid) continue;
        Motion& m = body->pending;
        // Back from the centre of mass to the actor's origin, the reverse of the shift in Add.
        m.pose = FromBt(rigid->getWorldTransform()) * Translation(-actor->cmassLocal);
        if (body->kinematic) {
            if (actor->hasTarget) m.pose = actor->target;
            // The mean velocity over the whole simulate: a move of 1 in five sub-steps of 0.02
            // gives 10. With no sub-steps it avoids a division by zero.
            m.linear = count ? (m.pose.t - body->start.t) * (1.0f / (h * static_cast<NxReal>(count))) : NxVec3();
            continue;
        }
        m.linear = FromBt(rigid->getLinearVelocity());
        m.angular = FromBt(rigid->getAngularVelocity());
        // Forces last for one simulate and are cleared only now, as all the sub-steps needed them.
        actor->force = actor->torque = NxVec3();
    }
    // Contacts of the last sub-step, grouped by actor pair (side 0 the actor
    // created first) and by shape pair.
    struct PointRecord {
        ShapeCore* s0;
        ShapeCore* s1;
        // The normal points from side 0 toward side 1, whichever way Bullet had the two bodies.
        NxVec3 point, normal;
        NxReal separation, normalForce;
        NxVec3 friction;
    };
    // Keyed by serials in an ordered map, so events come out in the same order from run to run,
    // and the keys can be compared with those in touching.
    std::map<std::pair<uint64_t, uint64_t>, std::pair<std::pair<Actor*, Actor*>, std::vector<PointRecord>>> now;
    const int manifolds = world.dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* manifold = world.dispatcher.getManifoldByIndexInternal(i);
        if (manifold->getNumContacts() == 0) continue;
        auto* ba = static_cast<WorldBody*>(manifold->getBody0()->getUserPointer());
        auto* bb = static_cast<WorldBody*>(manifold->getBody1()->getUserPointer());
        if (!ba || !bb) continue;
        // Bullet may hold a pair either way round; the older actor becomes side 0.
        const bool swap = ba->actor->serial > bb->actor->serial;
        for (int p = 0; p < manifold->getNumContacts(); ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // Points farther apart than this are kept by Bullet but not solved, so they do not
            // count as contact.
            if (point.getDistance() > manifold->getContactProcessingThreshold()) continue;
            auto shapeOf = [](WorldBody* body, const btCollisionObject* object, int index) -> ShapeCore* {
                // A static part has its own leaf, and a body without a compound has a single
                // shape. For a compound the index names the child, and the range check covers
                // points whose index names none.
                if (!body->actor->body) return CoreOf(object->getCollisionShape());
                if (!body->compound) return body->actor->shapes.empty() ? nullptr : body->actor->shapes.front();
                if (index >= 0 && static_cast<size_t>(index) < body->leaves.size())
                    return CoreOf(body->leaves[static_cast<size_t>(index)].get());
                return body->actor->shapes.empty() ? nullptr : body->actor->shapes.front();
            };
            ShapeCore* sa = shapeOf(ba, manifold->getBody0(), point.m_index0);
            ShapeCore* sb = shapeOf(bb, manifold->getBody1(), point.m_index1);
            if (!sa || !sb) continue;
            // Bullet's normal points from body 1 toward body 0.
            NxVec3 normal = FromBt(point.m_normalWorldOnB);
            const NxVec3 mid = (FromBt(point.getPositionWorldOnA()) + FromBt(point.getPositionWorldOnB())) * 0.5f;
            // Dividing an impulse by the sub-step's length gives a force: 0.5 over 0.02 is 25. The
            // normal is turned round here to point from body 0 to body 1.
            PointRecord record{sa, sb, mid, -normal, point.getDistance(), point.getAppliedImpulse() / h,
                               FromBt(point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                                      point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2) *
                                   (1.0f / h)};
            if (swap) {
                std::swap(record.s0, record.s1);
                // With the sides exchanged, Bullet's own direction is already the one from side 0
                // to side 1.
                record.normal = normal;
            }
            Actor* a0 = swap ? bb->actor : ba->actor;
            Actor* a1 = swap ? ba->actor : bb->actor;
            auto& entry = now[{a0->serial, a1->serial}];
            entry.first = {a0, a1};
            entry.second.push_back(record);
        }
    }
    for (auto& [key, entry] : now) {
        Actor* a0 = entry.first.first;
        Actor* a1 = entry.first.second;
        const NxU32 want = scene.ActorPairNotifyFlags(*a0, *a1);
        NxU32 events = want & NX_NOTIFY_ON_TOUCH;
        // A start is a pair that was not touching at the end of the last simulate.
        if (!world.touching.count(key)) events |= want & NX_NOTIFY_ON_START_TOUCH;
        // Nobody wants to hear of this pair, so no stream is built; it still enters touching
        // below, which keeps a later start or end correct.
        if (!events) continue;
        // Our stream: pairs of shapes, patches of agreeing normals, points.
        Scene::PendingContact contact{a0, a1, events, {}, NxVec3(), NxVec3()};
        std::vector<NxU32>& words = contact.stream;
        auto push = [&](NxReal f) {
            NxU32 u;
            // Copies the float's bits into the word without converting the number.
            std::memcpy(&u, &f, sizeof u);
            words.push_back(u);
        };
        auto pushPointer = [&](const void* p) {
            // A pointer takes two words, low half first, whatever its size on the platform; a
            // reader has to join them in the same order.
            const uint64_t bits = reinterpret_cast<uintptr_t>(p);
            words.push_back(static_cast<NxU32>(bits));
            words.push_back(static_cast<NxU32>(bits >> 32));
        };
        std::vector<PointRecord>& points = entry.second;
        // Brings the points of one shape pair together, as the loop below needs them side by side.
        // Being stable, it keeps Bullet's order within a pair.
        std::stable_sort(points.begin(), points.end(), [](const PointRecord& x, const PointRecord& y) {
            return std::make_pair(x.s0->serial, x.s1->serial) < std::make_pair(y.s0->serial, y.s1->serial);
        });
        // The counts are not known yet, so a zero is written and raised later. Its index is kept,
        // not its address, because the vector moves as it grows. One pair with one patch and one
        // plain point takes 15 words: pair count, four for the pointers, flags, patch count, three
        // for the normal, point count, and four for position and separation.
        size_t pairCountAt = words.size();
        words.push_back(0);
        for (size_t i = 0; i < points.size();) {
            size_t j = i;
            while (j < points.size() && points[j].s0 == points[i].s0 && points[j].s1 == points[i].s1) ++j;
            // One shape asking is enough. The flags go into the stream, so that a reader knows
            // which optional words follow each point.
            const NxU32 shapeFlags = (points[i].s0->flags | points[i].s1->flags) &
                                     (NX_SF_POINT_CONTACT_FORCE | NX_SF_FEATURE_INDICES);
            pushPointer(points[i].s0->Interface());
            pushPointer(points[i].s1->Interface());
            words.push_back(shapeFlags);
            const size_t patchCountAt = words.size();
            words.push_back(0);
            // Marks the points already put into a patch, so that none is written twice.
            std::vector<bool> used(j - i, false);
            for (size_t k = i; k < j; ++k) {
                if (used[k - i]) continue;
                const NxVec3 n = points[k].normal;
                push(n.x); push(n.y); push(n.z);
                const size_t pointCountAt = words.size();
                words.push_back(0);
                for (size_t q = k; q < j; ++q) {
                    // The first unused point sets the patch's normal, and later ones join if
                    // theirs differs by at most 1e-4.
                    if (used[q - i] || (points[q].normal - n).magnitude() > 1e-4f) continue;
                    used[q - i] = true;
                    const PointRecord& r = points[q];
                    push(r.point.x); push(r.point.y); push(r.point.z);
                    push(r.separation);
                    if (shapeFlags & NX_SF_POINT_CONTACT_FORCE) push(r.normalForce);
                    if (shapeFlags & NX_SF_FEATURE_INDICES) {
                        // Two words hold the place of the feature indices, written as zero, so the
                        // layout agrees with the flags.
                        words.push_back(0);
                        words.push_back(0);
                    }
                    ++words[pointCountAt];
                    // The totals cover all shape pairs of the two actors, not just this patch.
                    contact.normalForce += r.normal * r.normalForce;
                    contact.frictionForce += r.friction;
                }
                ++words[patchCountAt];
            }
            ++words[pairCountAt];
            i = j;
        }
        scene.stepContacts.push_back(std::move(contact));
    }
    for (const auto& [key, actors] : world.touching) {
        // Still touching, so nothing has ended. What remains was touching before and no longer is.
        if (now.count(key)) continue;
        const NxU32 want = scene.ActorPairNotifyFlags(*actors.first, *actors.second);
        // The stream is a single zero, a pair count of none, so it reads like the others but holds
        // no points.
        if (want & NX_NOTIFY_ON_END_TOUCH)
            scene.stepContacts.push_back({actors.first, actors.second, NX_NOTIFY_ON_END_TOUCH, {0}, NxVec3(), NxVec3()});
    }
    // Replaced only now, since the starts and the ends above are both found by comparing with the
    // old set.
    world.touching.clear();
    for (const auto& [key, entry] : now) world.touching[key] = entry.first;
}

// Makes the results of WorldStep visible: joints that broke change state and actors get their new
// motion. Static actors have no rigid body and are passed over.
void WorldPublish(World& world) {
    for (JointCore* joint : world.scene->brokenJoints) joint->state = NX_JS_BROKEN;
    for (auto& body : world.order) {
        Actor* actor = body->actor;
        if (!world.Rigid(*body)) continue;
        actor->motion = body->pending;
        // A target serves one simulate; without a new one the kinematic body stays where it is.
        if (body->kinematic) actor->hasTarget = false;
    }
}

}  // namespace physx_layer
