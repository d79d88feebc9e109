// The physics scene: start, release, reset, close and the frame step.
#include "engine/simulation/physics/detail/PHY_Scene.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "engine/simulation/physics/detail/PHY_Half.h"
#include "engine/simulation/physics/detail/PHY_Joint.h"
#include "engine/simulation/physics/detail/PHY_Reports.h"
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"
#include "engine/simulation/physics/detail/RAG_Ragdoll.h"
#include "engine/simulation/physics/detail/VRL_Pool.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

PHY_st_Scene* PHY_g_pstScene;
NxPhysicsSDK* PHY_g_poPhysicsSDK;
NxUserAllocator* PHY_g_poAllocator;
// Handed to the SDK in PHY_fn_vInitPhysics, so a change takes effect at the next start or reset,
// not in the running scene.
bool PHY_g_bContinuousCD = true;
uint32_t PHY_g_ulMaxSubSteps = 3;
// extern gives the constant external linkage, which a constexpr at namespace scope would otherwise
// lack. Together with constinit on the next line, it ensures the service table is filled before
// any dynamic initializer can call through it.
extern constexpr PHY_st_WorldServices PHY_k_stDefaultWorldServices = {PHY_WORLD_SERVICES(ENG_SERVICE_DEFAULT, PHY_st_WorldServices)};
constinit PHY_st_WorldServices PHY_g_stWorldServices = PHY_k_stDefaultWorldServices;

namespace {

constexpr float kSceneMaxStep = 1.0f / 60.0f;
// Step lengths below this, negative ones included, are stored as 0 by the setters.
constexpr float kSceneStepFloor = 1e-6f;

// Entries start after the header, aligned as the heap's blocks are.
constexpr size_t kScenePoolHeader = (sizeof(PHY_st_Pool) + 15) & ~size_t{15};

// Address of an entry, links included. The index is not checked here, so callers must pass one
// below the capacity. With entries of 32 bytes, index 3 starts 96 bytes after the header.
uint8_t* SceneEntry(PHY_st_Pool* pool, uint16_t index) {
    return reinterpret_cast<uint8_t*>(pool) + kScenePoolHeader + static_cast<size_t>(index) * pool->m_ulEntrySize;
}
PHY_st_PoolLinks* SceneLinks(PHY_st_Pool* pool, uint16_t index) {
    return reinterpret_cast<PHY_st_PoolLinks*>(SceneEntry(pool, index));
}
// Payloads start after the links, aligned for pointers.
constexpr uint32_t kScenePayloadOffset = 8;

// A scene block can exist without an SDK scene when creation failed, so both are tested before
// stepping.
bool SceneReady() { return PHY_g_pstScene && PHY_g_pstScene->m_poScene; }

// Creates an SDK material for each enabled world material and records in the contact report which
// world index each one came from. The contact report must therefore exist before this runs.
void SceneMakeMaterials(PHY_st_Scene* s) {
    PHY_st_WorldMaterial* const* list = nullptr;
    const uint16_t count = PHY_g_stWorldServices.m_pfnWorldMaterials(&list);
    uint32_t made = 0;
    for (uint16_t i = 0; list && i < count; ++i) {
        const PHY_st_WorldMaterial* m = list[i];
        if (!m || m->m_ucDisabled) continue;
        NxMaterialDesc d;
        // The SDK accepts dynamic friction only from 0 to 1, so a value of 1.4 is lowered to 1 to
        // keep the material from being refused.
        d.dynamicFriction = m->m_fDynamicFriction > 1.0f ? 1.0f : m->m_fDynamicFriction;
        d.staticFriction = m->m_fStaticFriction;
        d.restitution = PHY_fn_fHalfToFloat(m->m_uwRestitutionHalf);
        d.dynamicFrictionV = m->m_fDynamicFrictionV;
        d.staticFrictionV = m->m_fStaticFrictionV;
        d.dirOfAnisotropy = NxVec3(m->m_afDirOfAnisotropy[0], m->m_afDirOfAnisotropy[1], m->m_afDirOfAnisotropy[2]);
        if (d.dirOfAnisotropy.x != 0.0f || d.dirOfAnisotropy.y != 0.0f || d.dirOfAnisotropy.z != 0.0f)
            d.flags |= NX_MF_ANISOTROPIC;
        // The mode comes from a parameter record: one the scene does not know
        // combines by the average, as a material without one does.
        if (m->m_ulFrictionCombineMode <= NX_CM_MAX) {
            d.frictionCombineMode = static_cast<NxCombineMode>(m->m_ulFrictionCombineMode);
        } else {
            DBG_fn_vError("PHY: physics material %u has friction combine mode %u; the average is used\n",
                          static_cast<unsigned>(i), static_cast<unsigned>(m->m_ulFrictionCombineMode));
            d.frictionCombineMode = NX_CM_AVERAGE;
        }
        d.restitutionCombineMode = NX_CM_AVERAGE;
        // The descriptor only points at the spring, so the spring has to stay in scope until
        // createMaterial returns. With both stiffness and damping at 0 no spring is attached.
        NxSpringDesc spring{m->m_fSpring, m->m_fDamper, m->m_fSpringTarget};
        if (m->m_fSpring != 0.0f || m->m_fDamper != 0.0f) d.spring = &spring;
        // A material the layer refuses takes no report-table entry.
        if (!s->m_poScene->createMaterial(d)) {
            DBG_fn_vError("PHY: physics material %u was refused\n", static_cast<unsigned>(i));
            continue;
        }
        // The SDK's default material holds index 0, so created ones count from 1. If world
        // materials 0 and 2 are made and 1 is disabled, map entry 1 holds 0 and entry 2 holds 2.
        // The count must follow the SDK's numbering, which is why refused materials skip it.
        // Materials from the 256th on exist but get no entry.
        if (++made < 256) s->m_poContactReport->m_auwMaterialMap[made] = i;
    }
}

// Adds an endless floor facing up the z axis. The actor descriptor gets no body, which makes the
// actor static.
void SceneGroundPlane(PHY_st_Scene* s) {
    NxPlaneShapeDesc plane;
    plane.normal = NxVec3(0, 0, 1);
    plane.d = PHY_k_GroundPlaneDistance;
    NxActorDesc actor;
    actor.shapes.pushBack(&plane);
    NxActor* ground = s->m_poScene->createActor(actor);
    s->m_ucShapesChanged = 1;
    // Group 1 against group 2 has pair reports enabled, so a body with a contact level also
    // reports touching the ground.
    if (ground) ground->setGroup(1);
    else DBG_fn_vError("PHY: the ground plane was refused\n");
}

}  // namespace

// ---- Pools --------------------------------------------------------------------------------------------
PHY_st_Pool* PHY_fn_pstNewPool(uint16_t capacity, uint32_t payloadSize) {
    // The payload is rounded up to a multiple of 8 behind the links: 20 bytes become 24, and the
    // entry 32.
    const uint32_t entry = kScenePayloadOffset + ((payloadSize + 7u) & ~7u);
    const size_t bytes = kScenePoolHeader + static_cast<size_t>(capacity) * entry;
    auto* pool = static_cast<PHY_st_Pool*>(MEM_fn_pvAlloc(static_cast<uint32_t>(bytes)));
    std::memset(static_cast<void*>(pool), 0, bytes);
    pool->m_uwCapacity = capacity;
    pool->m_uwFreeCount = capacity;
    pool->m_ulEntrySize = entry;
    pool->m_uwFreeHead = capacity ? 0 : PHY_k_PoolNone;
    pool->m_uwUsedHead = PHY_k_PoolNone;
    for (uint32_t i = 0; i < capacity; ++i) {
        PHY_st_PoolLinks* l = SceneLinks(pool, static_cast<uint16_t>(i));
        // At first all entries form one free list in index order. With a capacity of 3 the next
        // links are 1, 2, none and the previous links none, 0, 1.
        l->m_uwNext = i + 1 < capacity ? static_cast<uint16_t>(i + 1) : PHY_k_PoolNone;
        l->m_uwPrevious = i ? static_cast<uint16_t>(i - 1) : PHY_k_PoolNone;
    }
    return pool;
}

void* PHY_fn_pvPoolPayload(PHY_st_Pool* pool, uint16_t index) {
    // Only the range is checked: a free entry's payload address is returned as well.
    if (!pool || index >= pool->m_uwCapacity) return nullptr;
    return SceneEntry(pool, index) + kScenePayloadOffset;
}

// Inverse of PHY_fn_pvPoolPayload, used to check that a pointer really is the start of a payload
// in this pool. With entries of 32 bytes, offset 64 gives index 2, while offset 70 gives none.
uint16_t PHY_fn_uwPoolIndex(const PHY_st_Pool* pool, const void* payload) {
    if (!pool || !payload) return PHY_k_PoolNone;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(pool) + kScenePoolHeader + kScenePayloadOffset;
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    // Tested before the subtraction, since a negative difference would turn into a huge size_t.
    if (p < base) return PHY_k_PoolNone;
    const size_t off = static_cast<size_t>(p - base);
    if (off % pool->m_ulEntrySize || off / pool->m_ulEntrySize >= pool->m_uwCapacity) return PHY_k_PoolNone;
    return static_cast<uint16_t>(off / pool->m_ulEntrySize);
}

// Moves the head of the free list to the head of the used list and returns its payload, or null
// when the pool is exhausted. The payload is not cleared, so a reused entry still holds its former
// contents and the caller has to initialize it.
void* PHY_fn_pvTakePoolEntry(PHY_st_Pool* pool) {
    if (!pool || pool->m_uwFreeHead == PHY_k_PoolNone) return nullptr;
    const uint16_t i = pool->m_uwFreeHead;
    PHY_st_PoolLinks* l = SceneLinks(pool, i);
    pool->m_uwFreeHead = l->m_uwNext;
    if (l->m_uwNext != PHY_k_PoolNone) SceneLinks(pool, l->m_uwNext)->m_uwPrevious = PHY_k_PoolNone;
    --pool->m_uwFreeCount;
    l->m_uwPrevious = PHY_k_PoolNone;
    l->m_uwNext = pool->m_uwUsedHead;
    if (pool->m_uwUsedHead != PHY_k_PoolNone) SceneLinks(pool, pool->m_uwUsedHead)->m_uwPrevious = i;
    pool->m_uwUsedHead = i;
    return SceneEntry(pool, i) + kScenePayloadOffset;
}

// Puts an entry back on the free list, where the next take will find it first. A foreign pointer
// or a second return is logged and ignored, since relinking such an entry would corrupt both
// lists. The check costs a walk over the free entries.
void PHY_fn_vReturnPoolEntry(PHY_st_Pool* pool, void* payload) {
    const uint16_t i = PHY_fn_uwPoolIndex(pool, payload);
    if (i == PHY_k_PoolNone) {
        if (payload) DBG_fn_vError("PHY: a record given back to a pool it is not from\n");
        return;
    }
    // A free entry is on the free list: walk it to refuse a second return.
    for (uint16_t f = pool->m_uwFreeHead; f != PHY_k_PoolNone; f = SceneLinks(pool, f)->m_uwNext)
        if (f == i) {
            DBG_fn_vError("PHY: a pool record given back twice\n");
            return;
        }
    PHY_st_PoolLinks* l = SceneLinks(pool, i);
    // An entry without a previous link is the used head, so the head itself moves on.
    if (l->m_uwPrevious != PHY_k_PoolNone) SceneLinks(pool, l->m_uwPrevious)->m_uwNext = l->m_uwNext;
    else pool->m_uwUsedHead = l->m_uwNext;
    if (l->m_uwNext != PHY_k_PoolNone) SceneLinks(pool, l->m_uwNext)->m_uwPrevious = l->m_uwPrevious;
    ++pool->m_uwFreeCount;
    l->m_uwPrevious = PHY_k_PoolNone;
    l->m_uwNext = pool->m_uwFreeHead;
    if (pool->m_uwFreeHead != PHY_k_PoolNone) SceneLinks(pool, pool->m_uwFreeHead)->m_uwPrevious = i;
    pool->m_uwFreeHead = i;
}

// ---- Start, release, reset, close ---------------------------------------------------------------------
const NxBounds3* PHY_fn_pGetWorldBounds() {
    static NxBounds3 s_stSceneWorldBounds;
    WOR_cl_World* w = PHY_g_stWorldServices.m_pfnCurrentWorld();
    if (!w || !BIG_g_pstReader) return nullptr;
    const int32_t e = BIG_fn_lFindAddress(BIG_g_pstReader, w);
    if (e < 0 || static_cast<uint32_t>(e) >= BIG_g_pstReader->m_ulEntryCount) return nullptr;
    if (BIG_g_pstReader->m_pstEntries[e].m_ulKey == 0xFFFFFFFFu) return nullptr;
    s_stSceneWorldBounds.set(NxVec3(-9000, -9000, -998), NxVec3(9000, 9000, 999));
    return &s_stSceneWorldBounds;
}

// Fills an empty scene block: SDK if needed, scene, reports, ground, materials, then the pools. A
// failure returns early and leaves the later members as they were, so the block must come in
// zeroed or released for the null tests elsewhere to hold.
void PHY_fn_vInitPhysics(PHY_st_Scene* s) {
    if (!s) return;
    const float raw = TIM_g_pstTimer ? TIM_g_pstTimer->m_fRawFrameDelta : 0.0f;
    // A long frame counts as 0.2 seconds at most, so 0.5 becomes 0.2. A NaN delta fails the
    // comparison and also gives 0.2.
    s->m_fLastFrameTime = raw < 0.2f ? raw : 0.2f;
    s->m_ucFetchPending = 0;
    s->m_ucControllersCollide = 1;
    s->m_ucShapesChanged = 0;
    s->m_ucSceneChanged = 0;
    s->m_fNominalStep = kSceneMaxStep;
    s->m_fLongStepLength = 0.035f;

    // The SDK, its allocator and the cooking library outlive a scene: a reset reuses them and
    // PHY_fn_vClosePhysics ends them. If creation failed, the next reset tries again with the same
    // allocator.
    if (!PHY_g_poPhysicsSDK) {
        if (!PHY_g_poAllocator) PHY_g_poAllocator = PHY_fn_poNewAllocator();
        NxPhysicsSDKDesc desc;
        desc.hwPageSize = 65536;
        desc.hwMaxPages = 256;
        desc.hwConvexMax = 2048;
        desc.flags = 0;
        PHY_g_poPhysicsSDK = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, PHY_g_poAllocator, nullptr, desc, nullptr);
        if (!PHY_g_poPhysicsSDK) {
            DBG_fn_vError("PHY: the physics SDK could not be created; the engine runs without physics\n");
            return;
        }
        NxInitCooking(PHY_g_poAllocator, nullptr);
    }
    NxPhysicsSDK* sdk = PHY_g_poPhysicsSDK;
    sdk->setParameter(NX_SKIN_WIDTH, 0.005f);
    sdk->setParameter(NX_BOUNCE_THRESHOLD, -1.0f);
    sdk->setParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED, 0.1f);
    sdk->setParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED, 0.1f);
    sdk->setParameter(NX_DYN_FRICT_SCALING, 1.0f);
    sdk->setParameter(NX_STA_FRICT_SCALING, 1.0f);
    sdk->setParameter(NX_CONTINUOUS_CD, PHY_g_bContinuousCD ? 1.0f : 0.0f);
    sdk->setParameter(NX_ADAPTIVE_FORCE, 0.0f);

    NxSceneDesc desc;
    desc.gravity = NxVec3(0, 0, PHY_k_Gravity);
    desc.maxTimestep = kSceneMaxStep;
    desc.maxIter = 8;
    desc.timeStepMethod = NX_TIMESTEP_FIXED;
    // The descriptor keeps only a pointer to the bounds, so this copy is declared outside the
    // block and lives until createScene has returned.
    NxBounds3 bounds;
    if (const NxBounds3* b = PHY_fn_pGetWorldBounds()) {
        bounds = *b;
        desc.maxBounds = &bounds;
    }
    desc.simType = NX_SIMULATION_SW;
    desc.flags = 0x40;
    s->m_poScene = sdk->createScene(desc);
    if (!s->m_poScene) {
        DBG_fn_vError("PHY: the physics scene could not be created; the engine runs without physics\n");
        return;
    }
    NxScene* scene = s->m_poScene;
    // With zero constants the two OR steps pass each mask through unchanged. The swapped AND then
    // matches words 0 and 1 of one mask with words 2 and 3 of the other, and a pair passes when a
    // bit remains. The ray queries rely on this when they put their groups in bits2 and bits3.
    scene->setFilterOps(NX_FILTEROP_OR, NX_FILTEROP_OR, NX_FILTEROP_SWAP_AND);
    scene->setFilterBool(true);
    const NxGroupsMask zero;
    scene->setFilterConstant0(zero);
    scene->setFilterConstant1(zero);
    // Index 0 is the SDK's default material, the one PHY_fn_fGetSceneSetting reads back.
    if (NxMaterial* m = scene->getMaterialFromIndex(0)) {
        m->setStaticFriction(0.5f);
        m->setDynamicFriction(0.5f);
        m->setRestitution(0.0f);
        m->setFrictionCombineMode(NX_CM_MULTIPLY);
    }
    void* block = MEM_fn_pvAlloc(sizeof(PHY_cl_ContactReport));
    // Must come before SceneMakeMaterials, which writes the material map inside this object.
    s->m_poContactReport = new (block) PHY_cl_ContactReport();
    scene->setUserContactReport(s->m_poContactReport);
    scene->setUserTriggerReport(PHY_fn_poTriggerReport());
    scene->setUserNotify(PHY_fn_poUserNotifyReport());
    // Reports are enabled for pairs with at least one actor in group 2, the group
    // PHY_fn_vSetContactLevel assigns. Two actors of group 1 get no flags here.
    scene->setActorGroupPairFlags(1, 2, 14);
    scene->setActorGroupPairFlags(2, 2, 14);
    SceneGroundPlane(s);
    SceneMakeMaterials(s);

    const PHY_tdul_Word gravity[4] = {PHY_fn_ulWordOfPointer(s), PHY_fn_ulWordOfFloat(0.0f),
                                      PHY_fn_ulWordOfFloat(0.0f), PHY_fn_ulWordOfFloat(PHY_k_Gravity)};
    // Uses the command queue, which is why PHY_fn_vCreateCommandQueue allocates the queue before
    // it initializes a scene.
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, PHY_k_CommandSetGravity, gravity, sizeof(gravity));

    s->m_pstActorPool = PHY_fn_pstNewPool(PHY_k_ActorPoolSize, sizeof(PHY_st_ActorRecord));
    s->m_pstShapeInstancePool = PHY_fn_pstNewPool(PHY_k_ShapeInstancePoolSize, sizeof(PHY_st_ShapeInstance));
    s->m_pstJointPool = PHY_fn_pstNewJointPool();
    s->m_ulControllerCount = 0;
    s->m_pstControllers = nullptr;
    PHY_fn_vEmptyQueryReports();
}

// Empties a scene block without freeing the block itself. Pointers are nulled as they go, so the
// block can be initialized again and a half-built scene can be released too.
void PHY_fn_vReleaseScene(PHY_st_Scene* s) {
    if (!s) return;
    // Pending commands hold raw pointers to actors and joints, so they run while those still
    // exist.
    PHY_fn_vFlushCommands();
    PHY_fn_vPurgeControllers();
    if (s->m_pstControllers) MEM_fn_vFree(s->m_pstControllers);
    s->m_pstControllers = nullptr;
    s->m_ulControllerCount = 0;
    if (s->m_poContactReport) {
        s->m_poContactReport->~PHY_cl_ContactReport();
        MEM_fn_vFree(s->m_poContactReport);
        s->m_poContactReport = nullptr;
    }
    if (s->m_poScene && PHY_g_poPhysicsSDK) PHY_g_poPhysicsSDK->releaseScene(*s->m_poScene);
    s->m_poScene = nullptr;
    s->m_ucFetchPending = 0;
    // The pools go after the SDK scene, whose actors and shapes point into them through userData.
    if (s->m_pstActorPool) MEM_fn_vFree(s->m_pstActorPool);
    if (s->m_pstShapeInstancePool) MEM_fn_vFree(s->m_pstShapeInstancePool);
    s->m_pstActorPool = s->m_pstShapeInstancePool = nullptr;
    if (s->m_pstJointPool) MEM_fn_vFree(s->m_pstJointPool);
    s->m_pstJointPool = nullptr;
    PHY_fn_vFreeQueryReports();
}

void PHY_fn_vCreateCommandQueue() {
    PHY_fn_vAllocCommandQueue();
    if (PHY_g_pstScene) return;
    auto* s = static_cast<PHY_st_Scene*>(MEM_fn_pvAlloc(sizeof(PHY_st_Scene)));
    // Zeroing lets PHY_fn_vReleaseScene and the frame tasks recognize what a failed start did not
    // create.
    std::memset(static_cast<void*>(s), 0, sizeof(*s));
    PHY_g_pstScene = s;
    PHY_fn_vInitPhysics(s);
}

// Rebuilds the physics for a new world inside the same scene block, so PHY_g_pstScene keeps its
// value. Without a scene it becomes a first start.
void PHY_fn_vResetPhysics() {
    PHY_st_Scene* s = PHY_g_pstScene;
    if (!s) {
        PHY_fn_vCreateCommandQueue();
        return;
    }
    // A running simulation is waited for before anything it uses is released.
    if (s->m_ucFetchPending && s->m_poScene) s->m_poScene->fetchResults(NX_RIGID_BODY_FINISHED, true, nullptr);
    s->m_ucFetchPending = 0;
    // The Verlet objects go with the world, their link actors before the scene.
    VRL_fn_vResetPool();
    VRL_fn_vClearObjects();
    PHY_fn_vReleaseScene(s);
    // The materials change with the world.
    PHY_fn_vClearMaterialIndexCache();
    RAG_fn_vClearTemplateTable();
    PHY_fn_vInitPhysics(s);
}

// Tears down in reverse order of dependence. The scene goes before the SDK, and the allocator last
// of the three, because the SDK's memory came from it. The command queue is freed after the scene,
// since releasing the scene still flushes it.
void PHY_fn_vClosePhysics() {
    if (PHY_st_Scene* s = PHY_g_pstScene) {
        if (PHY_g_poPhysicsSDK) NxCloseCooking();
        PHY_fn_vReleaseScene(s);
        if (PHY_g_poPhysicsSDK) PHY_g_poPhysicsSDK->release();
        PHY_g_poPhysicsSDK = nullptr;
        MEM_fn_vFree(s);
        PHY_g_pstScene = nullptr;
        PHY_fn_vDeleteAllocator(PHY_g_poAllocator);
        PHY_g_poAllocator = nullptr;
    }
    if (PHY_st_CommandQueue* q = PHY_g_pstCommandQueue) {
        PHY_fn_vFreeCommandWords(q);
        MEM_fn_vFree(q);
        PHY_g_pstCommandQueue = nullptr;
    }
}

// ---- Settings --------------------------------------------------------------------------------------------
void PHY_fn_vSetMaxSubSteps(uint32_t count) {
    // Values outside 1 to 10 are ignored and the former count stays.
    if (count >= 1 && count <= 10) PHY_g_ulMaxSubSteps = count;
}
void PHY_fn_vSetLongStepLength(float length) {
    // Without a scene the value is dropped, and a reset returns it to the default set in
    // PHY_fn_vInitPhysics.
    if (PHY_g_pstScene) PHY_g_pstScene->m_fLongStepLength = length < kSceneStepFloor ? 0.0f : length;
}
void PHY_fn_vSetNominalStep(float step) {
    if (PHY_g_pstScene) PHY_g_pstScene->m_fNominalStep = step < kSceneStepFloor ? 0.0f : step;
}
uint32_t PHY_fn_ulGetMaxSubSteps() { return PHY_g_ulMaxSubSteps; }

void PHY_fn_vGetSceneGravity(MATH_st_Vector* out) {
    NxVec3 g(0.0f, 0.0f, 0.0f);
    if (PHY_g_pstScene && PHY_g_pstScene->m_poScene) PHY_g_pstScene->m_poScene->getGravity(g);
    *out = {g.x, g.y, g.z};
}

// Reads the default material: 0 is restitution, 1 dynamic friction and 2 static friction. Another
// index, or no scene, gives 0.
float PHY_fn_fGetSceneSetting(uint32_t index) {
    NxScene* scene = PHY_g_pstScene ? PHY_g_pstScene->m_poScene : nullptr;
    const NxMaterial* m = scene ? scene->getMaterialFromIndex(0) : nullptr;
    if (!m) return 0.0f;
    switch (index) {
    case 0: return m->getRestitution();
    case 1: return m->getDynamicFriction();
    case 2: return m->getStaticFriction();
    default: return 0.0f;
    }
}

// ---- The frame step ------------------------------------------------------------------------------------
float PHY_fn_fFrameStep() {
    if (!TIM_g_pstTimer) return 0.0f;
    const float raw = TIM_g_pstTimer->m_fRawFrameDelta;
    // The cap applies before the time scale: a raw delta of 0.5 at scale 0.5 gives 0.1, while at
    // scale 2 it gives 0.4.
    return (raw < 0.2f ? raw : 0.2f) * TIM_g_pstTimer->m_fTimeScale;
}

// Starts a simulation step and returns without waiting for its result; PHY_fn_vFetchAfterAiTask
// collects it later.
void PHY_fn_vSimulate(float step) {
    if (!SceneReady()) return;
    PHY_st_Scene* s = PHY_g_pstScene;
    const float scale = TIM_g_pstTimer ? TIM_g_pstTimer->m_fTimeScale : 1.0f;
    // Long steps are cut into fixed substeps, short ones run as variable steps. With a limit of
    // 0.035 and scale 1, a step of 0.05 uses fixed substeps of 0.035, and one of 0.016 a variable
    // timing of 0.016.
    if (step >= s->m_fLongStepLength)
        s->m_poScene->setTiming(s->m_fLongStepLength * scale, PHY_g_ulMaxSubSteps, NX_TIMESTEP_FIXED);
    else
        s->m_poScene->setTiming(step * scale, PHY_g_ulMaxSubSteps, NX_TIMESTEP_VARIABLE);
    s->m_poScene->simulate(step);
    // Marks that a result is owed, so that the fetch and the reset know to wait for it.
    s->m_ucFetchPending = 1;
    s->m_poScene->flushStream();
    s->m_poScene->readProfileData(true);
}

void PHY_fn_vUpdateTask() {
    PHY_st_Scene* s = PHY_g_pstScene;
    if (!SceneReady() || !s->m_ucShapesChanged) return;
    const MATH_st_Vector origin{0, 0, 0}, up{0, 0, 1};
    // The answer is discarded and the flag cleared afterwards, so a batch of shape changes costs
    // one cast, not one per change.
    PHY_fn_bRaycastAny(&origin, &up, 0);
    s->m_ucShapesChanged = 0;
}

// Moves the controllers, then switches the command queue to recording and saves the former mode.
// PHY_fn_vEndRecording or PHY_fn_vFetchAfterAiTask must restore it before this runs again, or the
// saved mode would itself become recording.
void PHY_fn_vSimulateTask() {
    PHY_fn_vMoveControllers(PHY_fn_fFrameStep());
    if (PHY_g_pstScene) PHY_g_pstScene->m_ucSceneChanged = 0;
    if (PHY_st_CommandQueue* q = PHY_g_pstCommandQueue) {
        q->m_ucSavedRecord = q->m_ucRecord;
        q->m_ucRecord = 1;
    }
}

void PHY_fn_vEndRecording() {
    // The mode is restored before the flush, so the queue is already back in its former mode while
    // the stored commands run.
    if (PHY_st_CommandQueue* q = PHY_g_pstCommandQueue) q->m_ucRecord = q->m_ucSavedRecord;
    PHY_fn_vFlushCommands();
}

void PHY_fn_vFetchAfterAiTask() {
    const float step = PHY_fn_fFrameStep();
    if (PHY_st_CommandQueue* q = PHY_g_pstCommandQueue) q->m_ucRecord = q->m_ucSavedRecord;
    PHY_st_Scene* s = PHY_g_pstScene;
    // Blocks until the step is finished. The controllers and the recorded commands come after it,
    // so they work on a scene that is no longer simulating.
    if (s && s->m_ucFetchPending && s->m_poScene) s->m_poScene->fetchResults(NX_RIGID_BODY_FINISHED, true, nullptr);
    if (s) s->m_ucFetchPending = 0;
    PHY_fn_vStepControllers(step);
    PHY_fn_vFlushCommands();
    if (s) s->m_fLastFrameTime = step;
}

// ---- Relocation -------------------------------------------------------------------------------------------
void PHY_fn_vRelocatePhysics() {
    // The ragdoll template table lives from the module start, scene or not.
    RAG_fn_vRelocateTemplateTable();
    // The global pointer is updated first, because everything below is reached through it.
    MEM_fn_vRelocate(PHY_g_pstScene);
    if (PHY_st_Scene* s = PHY_g_pstScene; s && MEM_fn_bBeginRelocation(s)) {
        MEM_fn_vRelocate(s->m_poContactReport);
        MEM_fn_vRelocate(s->m_pstActorPool);
        MEM_fn_vRelocate(s->m_pstShapeInstancePool);
        MEM_fn_vRelocate(s->m_pstJointPool);
        // Needs the pool's new address, so it follows the relocation of the pointer itself.
        PHY_fn_vRelocateJointPool(s->m_pstJointPool);
        MEM_fn_vRelocate(s->m_pstControllers);
        if (PHY_st_Pool* pool = s->m_pstActorPool) {
            // Only used entries hold live records. The walk works on the moved block because the
            // links are indices.
            for (uint16_t i = pool->m_uwUsedHead; i != PHY_k_PoolNone; i = SceneLinks(pool, i)->m_uwNext) {
                auto* r = static_cast<PHY_st_ActorRecord*>(PHY_fn_pvPoolPayload(pool, i));
                MEM_fn_vRelocate(r->m_poOwner);
                // The SDK actor keeps the record's raw address and does not move with it, so it is
                // pointed at the new place.
                if (r->m_poActor) r->m_poActor->userData = r;
            }
        }
        if (PHY_st_Pool* pool = s->m_pstShapeInstancePool) {
            for (uint16_t i = pool->m_uwUsedHead; i != PHY_k_PoolNone; i = SceneLinks(pool, i)->m_uwNext) {
                PHY_fn_vRelocateShapeInstance(static_cast<PHY_st_ShapeInstance*>(PHY_fn_pvPoolPayload(pool, i)));
            }
        }
        // The SDK also holds the address of the contact report, which lives in a movable block.
        // The trigger and notify reports are static objects and need no such step.
        if (s->m_poScene && s->m_poContactReport) s->m_poScene->setUserContactReport(s->m_poContactReport);
        if (s->m_pstControllers)
            for (uint32_t i = 0; i < s->m_ulControllerCount; ++i) MEM_fn_vRelocate(s->m_pstControllers[i].m_poOwner);
        PHY_fn_vRelocateControllerTable();
    }
    MEM_fn_vRelocate(PHY_g_pstCommandQueue);
    PHY_fn_vRelocateCommandQueue(PHY_g_pstCommandQueue);
    PHY_fn_vRelocateQueryReports();
}
