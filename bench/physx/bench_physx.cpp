// The physics layer against Bullet, which the benchmark links as its peer:
// - rays (closest hit, and every hit in distance order) through 10,000 mixed
//   static shapes over a 100,000-triangle terrain, against
//   btCollisionWorld::rayTest on the same geometry and against a loop that
//   runs the layer's own exact test on every shape (no scene tree; the
//   terrain's test still walks its own triangle tree);
// - capsule overlaps against that loop;
// - one 1/60 s step of 1,000 boxes resting on a plane, against a bare
//   Bullet dynamics world stepping the same boxes.
// Each query benchmark runs the same 256 rays or capsules per iteration.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "platform/physx/physx_api.h"
// The loop calls the shapes' own closed forms directly: through the public
// NxShape::raycast each test would also write a log line.

namespace {

// Builds one pseudo-random field of shapes, terrain, rays and capsules, loads it into an NxScene
// and a Bullet collision world, and times the same queries on both. TheField makes the data once,
// and OurScene and BulletField copy or point into it, so the geometry can't drift apart. While it
// creates its actors, OurScene also collects their ShapeCore pointers, which the loop benchmarks
// scan one by one. The box step benchmarks use none of this and build small worlds of their own.
// Before the timing, main counts how many rays give the same answer on both sides, which also
// builds both scenes.
constexpr int kShapes = 10000;
constexpr int kCellsX = 250, kCellsY = 200;  // 2 triangles a cell: 100,000
constexpr float kHalfSize = 100.0f;           // the field is [-100, 100]² in x and y
constexpr int kQueries = 256;
// Ray directions have unit length, so this is a true distance, and a Bullet hit fraction times
// this value can be compared with a hit distance from our scene.
constexpr float kMaxDistance = 200.0f;

// A small deterministic generator, so both sides get the same field.
class Random {
public:
    // The shift leaves the top 24 bits of the state, and dividing by 2^24 gives a value from 0 up
    // to but not including 1. A float holds 24-bit integers exactly, so nothing is rounded.
    float Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(state_ >> 40) / static_cast<float>(1 << 24);
    }
    float Between(float a, float b) { return a + (b - a) * Next(); }

private:
    // The fixed start value makes every run draw the same sequence.
    uint64_t state_ = 0x2545f4914f6cdd1dull;
};

// The field casts i % 4 to this type, which gives 2,500 shapes of each kind. A new kind needs a
// new modulus there and a case in both scene builders.
enum class Kind { Sphere, Box, Capsule, Convex };

// One record that both scene builders read. A sphere uses a, a box all three values as half
// extents, and a capsule takes a as its radius and 2 * b as its height. Convex shapes use none of
// them: both sides take the shared hull at its one size.
struct ShapeSpec {
    Kind kind;
    NxVec3 position;
    NxQuat rotation;
    float a, b, c;  // radius; half extents; radius and height; scale of the hull
};

// An icosahedron: the hull every convex shape shares (its points are its hull).
std::vector<NxVec3> HullPoints() {
    // The golden ratio. The loops below place (0, ±1, ±g) and its two rotations of the axes, 2 * 2
    // * 3 = 12 corners.
    const float g = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<NxVec3> p;
    for (float s : {-1.0f, 1.0f})
        for (float t : {-g, g}) {
            p.emplace_back(0, s, t);
            p.emplace_back(s, t, 0);
            p.emplace_back(t, 0, s);
        }
    // Halving brings the edges from length 2 to 1 and puts the corners about 0.95 from the centre,
    // a size close to that of the other shapes.
    for (NxVec3& v : p) v *= 0.5f;
    return p;
}

// Stays within 0.6 of zero, below the height of 1 at which the lowest of the long rays start.
float TerrainHeight(float x, float y) { return 0.6f * std::sin(x * 0.13f) * std::cos(y * 0.11f); }

// Bullet's mesh points straight into vertices and triangles, so these vectors must not change or
// move once a scene has been built from them.
struct Field {
    std::vector<ShapeSpec> shapes;
    std::vector<NxVec3> vertices;
    std::vector<NxU32> triangles;
    std::vector<NxRay> rays;
    std::vector<NxCapsule> capsules;
};

// The lambda runs once, on the first call. All parts draw from one generator in turn, so an extra
// draw for the shapes changes every ray and capsule after them.
const Field& TheField() {
    static const Field field = [] {
        Field f;
        Random random;
        for (int i = 0; i < kShapes; ++i) {
            ShapeSpec s;
            s.kind = static_cast<Kind>(i % 4);
            // C++ doesn't fix the order in which arguments are evaluated, so another compiler may
            // hand the draws to x, y and z differently. The comparison holds either way, because
            // both sides read this one field.
            s.position = NxVec3(random.Between(-kHalfSize, kHalfSize), random.Between(-kHalfSize, kHalfSize),
                                random.Between(2.0f, 30.0f));
            NxVec3 axis(random.Between(-1, 1), random.Between(-1, 1), random.Between(-1, 1));
            // The call returns the length before scaling. An axis of length zero has no direction,
            // so the z axis takes its place.
            if (axis.normalize() == 0) axis = NxVec3(0, 0, 1);
            s.rotation.fromAngleAxisFast(random.Between(0.0f, 3.14159f), axis);
            // All three sizes are drawn for every kind, so the sequence doesn't depend on which
            // kind a shape is.
            s.a = random.Between(0.2f, 1.0f);
            s.b = random.Between(0.2f, 1.0f);
            s.c = random.Between(0.2f, 1.0f);
            f.shapes.push_back(s);
        }
        const float dx = 2 * kHalfSize / kCellsX, dy = 2 * kHalfSize / kCellsY;
        // The bounds are inclusive: 250 by 200 cells need 251 * 201 = 50,451 vertices. They are
        // stored row by row along x, which the index formula below depends on.
        for (int j = 0; j <= kCellsY; ++j)
            for (int i = 0; i <= kCellsX; ++i) {
                const float x = -kHalfSize + i * dx, y = -kHalfSize + j * dy;
                f.vertices.emplace_back(x, y, TerrainHeight(x, y));
            }
        // Counter-clockwise seen from above: the faces look up.
        for (int j = 0; j < kCellsY; ++j)
            for (int i = 0; i < kCellsX; ++i) {
                // For the first cell the corners are 0, 1, 251 and 252, and the triangles (0, 1,
                // 252) and (0, 252, 251). The winding matters because the Bullet rays drop back
                // faces: turned round, the terrain would no longer stop rays from above.
                const NxU32 v0 = static_cast<NxU32>(j * (kCellsX + 1) + i), v1 = v0 + 1,
                            v2 = v0 + static_cast<NxU32>(kCellsX + 1), v3 = v2 + 1;
                f.triangles.insert(f.triangles.end(), {v0, v1, v3, v0, v3, v2});
            }
        // Half the rays fall steeply from above the field, half cross it low
        // and long; every ray has a unit direction.
        for (int i = 0; i < kQueries; ++i) {
            NxRay ray;
            if (i % 2 == 0) {
                ray.orig = NxVec3(random.Between(-90, 90), random.Between(-90, 90), 40.0f);
                ray.dir = NxVec3(random.Between(-0.3f, 0.3f), random.Between(-0.3f, 0.3f), -1.0f);
            } else {
                // Starts 5 units outside the field's edge and heads along x, so the ray crosses
                // nearly the whole field and passes many shapes.
                ray.orig = NxVec3(-kHalfSize - 5, random.Between(-90, 90), random.Between(1.0f, 20.0f));
                ray.dir = NxVec3(1.0f, random.Between(-0.5f, 0.5f), random.Between(-0.15f, 0.05f));
            }
            ray.dir.normalize();
            f.rays.push_back(ray);
            NxCapsule capsule;
            capsule.p0 = NxVec3(random.Between(-95, 95), random.Between(-95, 95), random.Between(0.0f, 30.0f));
            // The axis is 1.8 long, and with a cap of radius 0.5 at each end the capsule stands
            // 2.8 high.
            capsule.p1 = capsule.p0 + NxVec3(0, 0, 1.8f);
            capsule.radius = 0.5f;
            f.capsules.push_back(capsule);
        }
        return f;
    }();
    return field;
}

NxMat34 Pose(const NxVec3& position, const NxQuat& rotation) {
    NxMat34 pose;
    pose.M.fromQuat(rotation);
    pose.t = position;
    return pose;
}

// ---- Our scene ---------------------------------------------------------------------------------------------
class OurScene {
public:
    OurScene() {
        const Field& f = TheField();
        sdk_ = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
        NxSceneDesc desc;
        scene_ = sdk_->createScene(desc);
        NxInitCooking();
        // Both cooked meshes go into this one stream, so they have to be created in the order they
        // were written: the triangle mesh first, then the convex one.
        NxMemoryStream stream;
        NxTriangleMeshDesc mesh;
        mesh.numVertices = static_cast<NxU32>(f.vertices.size());
        mesh.numTriangles = static_cast<NxU32>(f.triangles.size() / 3);
        mesh.pointStrideBytes = sizeof(NxVec3);
        mesh.triangleStrideBytes = 3 * sizeof(NxU32);
        mesh.points = f.vertices.data();
        mesh.triangles = f.triangles.data();
        NxCookTriangleMesh(mesh, stream);
        const std::vector<NxVec3> hull = HullPoints();
        NxConvexMeshDesc convex;
        convex.numVertices = static_cast<NxU32>(hull.size());
        convex.pointStrideBytes = sizeof(NxVec3);
        convex.points = hull.data();
        // Only points are given and no faces, so the cooking has to work out the hull.
        convex.flags = NX_CF_COMPUTE_CONVEX;
        NxCookConvexMesh(convex, stream);
        NxCloseCooking();
        terrain_ = sdk_->createTriangleMesh(stream);
        hull_ = sdk_->createConvexMesh(stream);

        // The terrain goes in first, so it is the first entry of cores_, and the shapes follow in
        // the order of the field.
        NxTriangleMeshShapeDesc terrain;
        terrain.meshData = terrain_;
        AddStatic(terrain, NxMat34());
        for (const ShapeSpec& s : f.shapes) {
            const NxMat34 pose = Pose(s.position, s.rotation);
            switch (s.kind) {
                case Kind::Sphere: {
                    NxSphereShapeDesc d;
                    d.radius = s.a;
                    AddStatic(d, pose);
                    break;
                }
                case Kind::Box: {
                    NxBoxShapeDesc d;
                    d.dimensions = NxVec3(s.a, s.b, s.c);
                    AddStatic(d, pose);
                    break;
                }
                case Kind::Capsule: {
                    NxCapsuleShapeDesc d;
                    d.radius = s.a;
                    // The height is measured between the centres of the two caps, as in Bullet, so
                    // the whole capsule is 2 * b + 2 * a long.
                    d.height = 2 * s.b;
                    AddStatic(d, pose);
                    break;
                }
                case Kind::Convex: {
                    NxConvexShapeDesc d;
                    d.meshData = hull_;
                    AddStatic(d, pose);
                    break;
                }
            }
        }
        // Brings the query tree up to date before anything is timed.
        NxRaycastHit hit;
        scene_->raycastClosestShape(f.rays[0], NX_ALL_SHAPES, hit);
    }
    // Goes from user to used: the scene with its shapes, then the meshes those shapes refer to,
    // then the SDK that made them all.
    ~OurScene() {
        sdk_->releaseScene(*scene_);
        sdk_->releaseTriangleMesh(*terrain_);
        sdk_->releaseConvexMesh(*hull_);
        sdk_->release();
    }
    NxScene& scene() { return *scene_; }
    // The scene owns the shapes; these pointers hold only as long as it does.
    const std::vector<physx_layer::ShapeCore*>& cores() const { return cores_; }

private:
    void AddStatic(const NxShapeDesc& shape, const NxMat34& pose) {
        NxActorDesc desc;
        // The list takes pointers that aren't const, hence the cast. The callers' descriptors go
        // out of scope right after this call, so they serve only while the actor is being created.
        desc.shapes.pushBack(const_cast<NxShapeDesc*>(&shape));
        desc.globalPose = pose;
        // The descriptor has no body, which makes the actor static.
        NxActor* actor = scene_->createActor(desc);
        // The cast gives null for a shape that is not a ShapeCore. The loop benchmarks call
        // through these pointers without a test, so each actor's first shape has to be one.
        cores_.push_back(dynamic_cast<physx_layer::ShapeCore*>(actor->getShapes()[0]));
    }

    NxPhysicsSDK* sdk_ = nullptr;
    NxScene* scene_ = nullptr;
    NxTriangleMesh* terrain_ = nullptr;
    NxConvexMesh* hull_ = nullptr;
    std::vector<physx_layer::ShapeCore*> cores_;
};

OurScene& Ours() {
    static OurScene* scene = new OurScene();  // lives for the whole run
    return *scene;
}

// ---- Bullet's collision world on the same geometry ---------------------------------------------------
btVector3 Bt(const NxVec3& v) { return btVector3(v.x, v.y, v.z); }

class BulletField {
public:
    BulletField() : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &config_) {
        const Field& f = TheField();
        // Bullet keeps the pointers and doesn't copy the arrays; they stay valid because the field
        // is a static that is never changed. The cast of the vertices compiles only if btScalar is
        // the same type as the vector's x.
        mesh_ = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(f.triangles.size() / 3),
            reinterpret_cast<int*>(const_cast<NxU32*>(f.triangles.data())), static_cast<int>(3 * sizeof(NxU32)),
            static_cast<int>(f.vertices.size()), const_cast<btScalar*>(&f.vertices[0].x),
            static_cast<int>(sizeof(NxVec3)));
        Add(std::make_unique<btBvhTriangleMeshShape>(mesh_.get(), true), btTransform::getIdentity());
        const std::vector<NxVec3> hull = HullPoints();
        for (const ShapeSpec& s : f.shapes) {
            const btTransform pose(btQuaternion(s.rotation.x, s.rotation.y, s.rotation.z, s.rotation.w),
                                   Bt(s.position));
            switch (s.kind) {
                case Kind::Sphere: Add(std::make_unique<btSphereShape>(s.a), pose); break;
                case Kind::Box: Add(std::make_unique<btBoxShape>(btVector3(s.a, s.b, s.c)), pose); break;
                case Kind::Capsule: Add(std::make_unique<btCapsuleShape>(s.a, 2 * s.b), pose); break;
                case Kind::Convex: {
                    // Bullet copies the points into the shape, so the local hull vector may go
                    // when the constructor ends.
                    auto shape = std::make_unique<btConvexHullShape>(&hull[0].x, static_cast<int>(hull.size()),
                                                                     static_cast<int>(sizeof(NxVec3)));
                    shape->setMargin(0);  // the hull itself, as ours
                    Add(std::move(shape), pose);
                    break;
                }
            }
        }
        world_.updateAabbs();
    }
    // The world holds plain pointers to the objects, and objects_ is destroyed before world_, so
    // they have to be taken out first.
    ~BulletField() {
        for (auto& object : objects_) world_.removeCollisionObject(object.get());
    }
    btCollisionWorld& world() { return world_; }

private:
    // The collision object and the world keep plain pointers, while the two vectors own what they
    // point to. Moving a unique_ptr doesn't move the shape or object behind it, so the pointers
    // handed out before the move stay valid.
    void Add(std::unique_ptr<btCollisionShape> shape, const btTransform& pose) {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape.get());
        object->setWorldTransform(pose);
        world_.addCollisionObject(object.get());
        shapes_.push_back(std::move(shape));
        objects_.push_back(std::move(object));
    }

    // The declaration order matters: the world is built from the three members above it, and in
    // destruction, which runs in reverse, it goes before them.
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btCollisionWorld world_;
    std::unique_ptr<btTriangleIndexVertexArray> mesh_;
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btCollisionObject>> objects_;
};

BulletField& Peer() {
    static BulletField* field = new BulletField();
    return *field;
}

btVector3 End(const NxRay& ray) { return Bt(ray.orig + ray.dir * kMaxDistance); }

// ---- Rays ----------------------------------------------------------------------------------------------------
constexpr NxU32 kHints = NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL | NX_RAYCAST_DISTANCE;

void BM_RayClosest_Ours(benchmark::State& state) {
    NxScene& scene = Ours().scene();
    const Field& f = TheField();
    for (auto _ : state)
        for (const NxRay& ray : f.rays) {
            NxRaycastHit hit;
            // All group bits are set, so no shape is left out by its group. The returned shape is
            // handed to DoNotOptimize, or the compiler could drop the unused result.
            benchmark::DoNotOptimize(scene.raycastClosestShape(ray, NX_ALL_SHAPES, hit, 0xffffffff, kMaxDistance, kHints));
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

void BM_RayClosest_Bullet(benchmark::State& state) {
    btCollisionWorld& world = Peer().world();
    const Field& f = TheField();
    for (auto _ : state)
        for (const NxRay& ray : f.rays) {
            // A new callback for each ray, because it keeps the closest fraction found so far and
            // turns down anything farther. Reused, it would carry one ray's limit into the next.
            btCollisionWorld::ClosestRayResultCallback result(Bt(ray.orig), End(ray));
            result.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;  // single-sided, as ours
            world.rayTest(result.m_rayFromWorld, result.m_rayToWorld, result);
            benchmark::DoNotOptimize(result.m_collisionObject);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

void BM_RayClosest_Loop(benchmark::State& state) {
    const auto& cores = Ours().cores();
    const Field& f = TheField();
    for (auto _ : state)
        for (const NxRay& ray : f.rays) {
            const physx_layer::ShapeCore* best = nullptr;
            physx_layer::Hit bestHit;
            for (const physx_layer::ShapeCore* shape : cores) {
                physx_layer::Hit hit;
                // The test of best comes first because bestHit means nothing until a shape has
                // been hit. With a strict comparison, the earlier shape wins a tie.
                if (shape->Raycast(ray, kMaxDistance, hit) && (!best || hit.distance < bestHit.distance)) {
                    best = shape;
                    bestHit = hit;
                }
            }
            benchmark::DoNotOptimize(best);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

class CountHits final : public NxUserRaycastReport {
public:
    bool onHit(const NxRaycastHit& hit) override {
        last = hit.distance;
        ++count;
        // True asks for the next hit; false would end the query at the first one and leave less
        // work than the other two sides do.
        return true;
    }
    NxReal last = 0;
    size_t count = 0;
};

void BM_RayAll_Ours(benchmark::State& state) {
    NxScene& scene = Ours().scene();
    const Field& f = TheField();
    // Lives outside the loop, so count adds up over all rays and iterations. Its use after the
    // loop keeps the counting from being removed.
    CountHits report;
    for (auto _ : state)
        for (const NxRay& ray : f.rays)
            scene.raycastAllShapes(ray, report, NX_ALL_SHAPES, 0xffffffff, kMaxDistance, kHints);
    benchmark::DoNotOptimize(report.count);
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

// Bullet gives the hits unordered (and one per triangle hit); ours come in
// distance order, so the peer sorts its own.
void BM_RayAll_Bullet(benchmark::State& state) {
    btCollisionWorld& world = Peer().world();
    const Field& f = TheField();
    std::vector<int> order;
    for (auto _ : state)
        for (const NxRay& ray : f.rays) {
            btCollisionWorld::AllHitsRayResultCallback result(Bt(ray.orig), End(ray));
            result.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
            world.rayTest(result.m_rayFromWorld, result.m_rayToWorld, result);
            order.resize(static_cast<size_t>(result.m_hitFractions.size()));
            // Sorts indices rather than hits, as Bullet spreads each hit over several parallel
            // arrays. Fractions of 0.5, 0.1 and 0.3 give the order 1, 2, 0.
            for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
            std::sort(order.begin(), order.end(),
                      [&](int a, int b) { return result.m_hitFractions[a] < result.m_hitFractions[b]; });
            benchmark::DoNotOptimize(order.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

void BM_RayAll_Loop(benchmark::State& state) {
    const auto& cores = Ours().cores();
    const Field& f = TheField();
    struct Found {
        const physx_layer::ShapeCore* shape;
        physx_layer::Hit hit;
    };
    std::vector<Found> found;
    for (auto _ : state)
        for (const NxRay& ray : f.rays) {
            // Clearing keeps the capacity, so after the first rays the vector seldom has to
            // allocate within the timed loop.
            found.clear();
            for (const physx_layer::ShapeCore* shape : cores) {
                physx_layer::Hit hit;
                if (shape->Raycast(ray, kMaxDistance, hit)) found.push_back({shape, hit});
            }
            std::sort(found.begin(), found.end(),
                      [](const Found& a, const Found& b) { return a.hit.distance < b.hit.distance; });
            benchmark::DoNotOptimize(found.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

// ---- Capsule overlaps -------------------------------------------------------------------------------------
void BM_OverlapCapsule_Ours(benchmark::State& state) {
    NxScene& scene = Ours().scene();
    const Field& f = TheField();
    // The size must match the limit of 64 passed to the query, which writes the shapes it finds
    // here.
    NxShape* buffer[64];
    for (auto _ : state)
        for (const NxCapsule& capsule : f.capsules)
            benchmark::DoNotOptimize(scene.overlapCapsuleShapes(capsule, NX_ALL_SHAPES, 64, buffer, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

// Tests every capsule against all 10,001 shapes, terrain included, to show what the scene's query
// saves.
void BM_OverlapCapsule_Loop(benchmark::State& state) {
    const auto& cores = Ours().cores();
    const Field& f = TheField();
    std::vector<const physx_layer::ShapeCore*> found;
    for (auto _ : state)
        for (const NxCapsule& capsule : f.capsules) {
            found.clear();
            for (const physx_layer::ShapeCore* shape : cores)
                if (shape->OverlapsCapsule(capsule)) found.push_back(shape);
            benchmark::DoNotOptimize(found.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

// ---- The step ------------------------------------------------------------------------------------------------
constexpr int kBoxesX = 40, kBoxesY = 25;  // 1,000 boxes
constexpr float kStep = 1.0f / 60.0f;
// Half a second of simulated time, run before the timing starts, so that the contacts with the
// plane have formed and the measured steps resemble each other.
constexpr int kSettleFrames = 30;

// A grid of 40 by 25 with 2 units between centres: box 0 is at (-40, -25) and box 41 at (-38,
// -23). The boxes are 1 wide, so neighbours don't touch, and a centre at 0.5 puts each one exactly
// on the plane.
NxVec3 BoxPosition(int i) {
    return NxVec3(static_cast<float>(i % kBoxesX) * 2.0f - kBoxesX, static_cast<float>(i / kBoxesX) * 2.0f - kBoxesY,
                  0.5f);
}

// Both worlds keep every box awake (ours: sleep thresholds of 0; Bullet:
// deactivation off), so each step solves all 1,000 resting contacts.
void BM_Simulate1000Boxes_Ours(benchmark::State& state) {
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    NxSceneDesc sceneDesc;
    sceneDesc.gravity = NxVec3(0, 0, -9.81f);
    // With the longest substep equal to the frame and one iteration allowed, each simulate call
    // does a single step, like the Bullet side.
    sceneDesc.maxTimestep = kStep;
    sceneDesc.maxIter = 1;
    NxScene* scene = sdk->createScene(sceneDesc);
    NxPlaneShapeDesc plane;
    plane.normal = NxVec3(0, 0, 1);
    NxActorDesc ground;
    ground.shapes.pushBack(&plane);
    scene->createActor(ground);
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
    NxBodyDesc body;
    body.sleepLinearVelocity = 0;
    body.sleepAngularVelocity = 0;
    for (int i = 0; i < kBoxesX * kBoxesY; ++i) {
        // A new descriptor for each box, since pushBack would otherwise add one more shape to the
        // list every time. The shape and body descriptors are shared.
        NxActorDesc desc;
        desc.shapes.pushBack(&box);
        desc.body = &body;
        // A box of volume 1 at density 1 has a mass of 1, the mass the Bullet bodies are given.
        desc.density = 1;
        desc.globalPose.t = BoxPosition(i);
        scene->createActor(desc);
    }
    // simulate only starts the step. The true makes fetchResults wait for the end, so the measured
    // time covers all the work.
    auto frame = [scene] {
        scene->simulate(kStep);
        scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    };
    for (int i = 0; i < kSettleFrames; ++i) frame();
    for (auto _ : state) frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxesX * kBoxesY);
    sdk->releaseScene(*scene);
    sdk->release();
}

void BM_Simulate1000Boxes_Bullet(benchmark::State& state) {
    // The same skin as ours: Bullet's box margin follows the skin width.
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    // The SDK is created only to read this value and is released before the Bullet world is built.
    const btScalar margin = sdk->getParameter(NX_SKIN_WIDTH);
    sdk->release();
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, -9.81f));
    btStaticPlaneShape planeShape(btVector3(0, 0, 1), 0);
    // Bullet treats a mass of 0 as static, so the plane doesn't fall.
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &planeShape));
    world.addRigidBody(&ground);
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    boxShape.setMargin(margin);
    btVector3 inertia;
    // All 1,000 bodies share one shape and one mass, so the inertia is worked out once.
    boxShape.calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < kBoxesX * kBoxesY; ++i) {
        // There is no motion state, so the body takes its place from the start transform set on
        // the next line.
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
        info.m_startWorldTransform.setOrigin(Bt(BoxPosition(i)));
        auto rigid = std::make_unique<btRigidBody>(info);
        rigid->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(rigid.get());
        bodies.push_back(std::move(rigid));
    }
    // At most one substep, of exactly kStep, so every call advances the world by one whole step.
    for (int i = 0; i < kSettleFrames; ++i) world.stepSimulation(kStep, 1, kStep);
    for (auto _ : state) world.stepSimulation(kStep, 1, kStep);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxesX * kBoxesY);
    // The vector of bodies is destroyed before the world, which still holds pointers to them, so
    // each is removed first.
    for (auto& rigid : bodies) world.removeRigidBody(rigid.get());
    world.removeRigidBody(&ground);
}

BENCHMARK(BM_RayClosest_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayClosest_Bullet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayClosest_Loop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayAll_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayAll_Bullet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayAll_Loop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlapCapsule_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlapCapsule_Loop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Simulate1000Boxes_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Simulate1000Boxes_Bullet)->Unit(benchmark::kMicrosecond);

// Both sides must answer the same question: how many of the rays find their
// closest hit at the same distance in our scene and in Bullet's world. They
// differ where Bullet is approximate: its convex casts stop up to ~0.02 short
// of a hull, and rays that pass within its margin of a box or capsule count
// as hits there.
void PrintAgreement() {
    const Field& f = TheField();
    int same = 0, hits = 0;
    for (const NxRay& ray : f.rays) {
        NxRaycastHit hit;
        const bool ours = Ours().scene().raycastClosestShape(ray, NX_ALL_SHAPES, hit, 0xffffffff, kMaxDistance,
                                                              kHints) != nullptr;
        btCollisionWorld::ClosestRayResultCallback result(Bt(ray.orig), End(ray));
        result.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
        Peer().world().rayTest(result.m_rayFromWorld, result.m_rayToWorld, result);
        const bool peer = result.hasHit();
        hits += ours;
        // A ray counts as the same when both sides miss, or when both hit within 0.01. The
        // fraction runs along the 200-unit segment, so 0.25 means a distance of 50. A hit on one
        // side only is a disagreement.
        if (ours == peer && (!ours || std::fabs(hit.distance - result.m_closestHitFraction * kMaxDistance) < 1e-2f))
            ++same;
    }
    std::printf("closest hits: %d of %d rays hit; ours and Bullet agree on %d (distance within 0.01)\n", hits,
                kQueries, same);
}

}  // namespace

// The agreement check goes first; it builds both scenes, so no ray or overlap benchmark has to.
// The names in the list must match the registered functions.
int main(int argc, char** argv) {
    PrintAgreement();
    return RunBenchmarksWithRatios(
        argc, argv,
        {
            {"raycastClosestShape, 256 rays, 10k shapes + 100k tris, vs Bullet", "BM_RayClosest_Ours",
             "BM_RayClosest_Bullet"},
            {"raycastClosestShape vs a loop over every shape", "BM_RayClosest_Ours", "BM_RayClosest_Loop"},
            {"raycastAllShapes, 256 rays, vs Bullet (sorted)", "BM_RayAll_Ours", "BM_RayAll_Bullet"},
            {"raycastAllShapes vs a loop over every shape", "BM_RayAll_Ours", "BM_RayAll_Loop"},
            {"overlapCapsuleShapes, 256 capsules, vs a loop", "BM_OverlapCapsule_Ours", "BM_OverlapCapsule_Loop"},
            {"simulate 1,000 boxes on a plane vs Bullet world", "BM_Simulate1000Boxes_Ours",
             "BM_Simulate1000Boxes_Bullet"},
        });
}
