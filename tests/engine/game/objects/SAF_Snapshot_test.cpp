// The frame's safe-data snapshot: what is stored once, what a copy points
// to, what drawing carries back, and what a frame that asks for more than
// the arena, the stored-object list or the light slots gets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/SAF_FrameBuffer.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/kit/ServiceKit.h"

namespace {

// The snapshot's messages, counted.
struct SnapErrors {
    // Other channels and other modules' messages are ignored. The user pointer is the counter of
    // the SnapErrors that installed the sink.
    static void Sink(DBG_en_Channel channel, const char* line, void* user) {
        if (channel == DBG_k_Error && std::strstr(line, "Safe data")) ++*static_cast<int*>(user);
    }
    // The sink keeps the address of count, so the object must stay where it is until its
    // destructor has put the previous sink back. A test declares it before the Store whose
    // messages it counts.
    SnapErrors() {
        DBG_fn_vSetErrorsQuiet(true);
        previous = DBG_fn_pSetSink(&Sink, &count);
    }
    ~SnapErrors() {
        DBG_fn_pSetSink(previous, nullptr);
        DBG_fn_vSetErrorsQuiet(false);
    }
    int count = 0;
    DBG_tdpfn_Sink previous = nullptr;
};

// An object made by hand with the parts the store reads: a matrix, a world
// box, and on demand a visual, an effect set or a light.
struct SnapObject {
    OBJ_cl_GameObject o{};
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    OBJ_st_BoundingVolume volume{};
    GFX_st_Visual visual{};
    OBJ_st_Extended extended{};
    GFX_st_EffectSet set{};
    LIG_st_Light light{};
    std::vector<void*> litVisuals, litObjects;

    // The object points into this same struct, so a SnapObject must not be copied or moved. The
    // box reaches one unit to each side: x = 4 gives 3 to 5. The extended record is attached at
    // once, but its identity bit is set only with an effect set or a light.
    explicit SnapObject(float x) {
        o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_WorldBox;
        o.m_ulSafeDataEntry = SAF_k_NoEntry;
        matrix.T = {x, 0.0f, 0.0f};
        o.m_pvTransform = &matrix;
        volume.stWorldBox = {{x - 1.0f, -1.0f, -1.0f}, {x + 1.0f, 1.0f, 1.0f}};
        o.m_pstBoundingVolume = &volume;
        o.m_pstExtended = &extended;
    }
    SnapObject& WithVisual() {
        o.m_ulIdentity |= OBJ_k_Id_Visual;
        visual.m_pvTransform = &matrix;
        o.m_pstVisual = &visual;
        return *this;
    }
    SnapObject& WithEffectSet() {
        o.m_ulIdentity |= OBJ_k_Id_EffectSet | OBJ_k_Id_Extended;
        extended.pstEffectSet = &set;
        return *this;
    }
    SnapObject& AsLight(uint16_t slot) {
        // Replaces the identity instead of adding to it, so the world box and a visual set earlier
        // are dropped. To get a light with a visual, call WithVisual afterwards.
        o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Light | OBJ_k_Id_Extended;
        light.m_uwSlotId = slot;
        light.m_pstMatrix = &matrix;
        extended.pstLight = &light;
        return *this;
    }
    // The light keeps a list of the objects it lights.
    void Lights(SnapObject& lit) {
        light.m_uwFlags |= LIG_k_FlagKeepsObjects;
        litVisuals.push_back(&lit.visual);
        litObjects.push_back(&lit.o);
        // push_back may move the array, so the data pointer is taken anew after each call. The two
        // lists run in parallel: entry i of one is the visual of the object at entry i of the
        // other.
        light.m_stVisuals.m_pvData = litVisuals.data();
        light.m_stVisuals.m_ulCount = light.m_stVisuals.m_ulCapacity = uint32_t(litVisuals.size());
        light.m_stPartners.m_pvData = litObjects.data();
        light.m_stPartners.m_ulCount = light.m_stPartners.m_ulCapacity = uint32_t(litObjects.size());
    }
};

// A world record holding only what the store reads: the lights table, the
// visible sections, viewports and draw commands.
class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        SAF_fn_vCreateBuffer();
        SAF_fn_vResetBuffer();
        // Zeroed memory without a constructor call: each table or pointer that a test does not
        // fill reads as empty or null.
        world = static_cast<WOR_cl_World*>(std::calloc(1, sizeof(WOR_cl_World)));
    }
    void TearDown() override {
        // The word is a global, so a test that ended as a reading thread would pass that state on
        // to the next one.
        SAF_g_lThreadReadsSafeData = 0;
        SAF_fn_vDestroyBuffer();
        std::free(world);
    }
    SnapObject& Make(float x) { return objects.emplace_back(x); }
    // Sections: lights (category 2), then visible sections 0, 1 and 2.
    void Tables(std::vector<SnapObject*> lights, std::vector<SnapObject*> visuals, std::vector<SnapObject*> effects,
                std::vector<SnapObject*> particles = {}) {
        block.clear();
        auto fill = [&](WOR_st_Buckets& b, uint32_t bucket, const std::vector<SnapObject*>& list) {
            // The sections follow one another in one shared block. One light, two visuals and one
            // effect start at 0, 1 and 3, and an empty particle section at 4.
            b.aulStart[bucket] = uint32_t(block.size());
            b.aulCount[bucket] = uint32_t(list.size());
            for (SnapObject* s : list) block.push_back(&s->o);
        };
        block.reserve(lights.size() + visuals.size() + effects.size() + particles.size());
        fill(world->m_stCategoryBuckets, WOR_k_CatLights, lights);
        fill(world->m_stVisibleBuckets, WOR_k_VisVisuals, visuals);
        fill(world->m_stVisibleBuckets, WOR_k_VisEffects, effects);
        fill(world->m_stVisibleBuckets, WOR_k_VisParticles, particles);
        // Taken after the filling is done, so that the address is the final one. Both bucket
        // tables index the same block.
        world->m_stCategoryBuckets.ppoBlock = block.data();
        world->m_stVisibleBuckets.ppoBlock = block.data();
    }
    void Store() {
        // The word is -1 for the store itself and 0 afterwards. A test that wants to read the
        // copies as drawing does must set it to -1 again after each Store.
        SAF_g_lThreadReadsSafeData = -1;
        SAF_fn_vStoreSafeData(world);
        SAF_g_lThreadReadsSafeData = 0;
    }
    uint32_t StoredCount() const { return SAF_g_pstBuffer->stObjects.ulCount; }

    WOR_cl_World* world = nullptr;
    // A deque keeps its elements in place as it grows, which the pointers inside each SnapObject
    // and the references the tests hold depend on.
    std::deque<SnapObject> objects;
    std::vector<OBJ_cl_GameObject*> block;
    // The light table's snapshot reaches the record through the program's table.
    servicekit::Scoped<LIG_st_Services> safeServices{
        LIG_g_stServices, LIG_k_stDefaultServices,
        {nullptr, nullptr, &SAF_fn_pvReserve, &SAF_fn_pvHandleAddress, &SAF_fn_pstGetLightCopy, &GFX_fn_bIsStoringSafeData}};
};

TEST_F(Snapshot, AnObjectFoundAgainIsStoredOnceAndKeepsItsFirstHandle) {
    SnapObject& light = Make(0.0f).AsLight(3);
    SnapObject& twice = Make(1.0f).WithVisual().WithEffectSet();
    // The light is visible too; the other object is in sections 0 and 1.
    Tables({&light}, {&twice, &light}, {&twice});
    Store();
    // Four section entries name two objects, so two are stored.
    EXPECT_EQ(StoredCount(), 2u);
    const uint32_t first = twice.o.m_ulSafeDataEntry;
    ASSERT_NE(first, SAF_k_NoEntry);
    SAF_fn_bStoreObjectOnce(&twice.o);
    EXPECT_EQ(twice.o.m_ulSafeDataEntry, first);
    EXPECT_EQ(StoredCount(), 2u);
    // The light's copy is in its slot; the slots below it read none.
    EXPECT_EQ(SAF_g_pstBuffer->stLights.ulCount, 4u);
    // The table reaches up to the highest stored slot, 3, which makes four entries. Slots 0 to 2
    // have no light and must say so.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(SAF_g_pstBuffer->stLights.pulSlots[i], SAF_k_NoEntry);
    LIG_st_Light* copy = SAF_fn_pstGetLightCopy(&light.light);
    ASSERT_NE(copy, nullptr);
    // The copy is placed by the matrix in the light's own entry, so later movement of the live
    // light does not reach it.
    EXPECT_EQ(copy->m_pstMatrix, &SAF_fn_pstGetObjectEntry(&light.o)->stMatrix);
}

TEST_F(Snapshot, ALitObjectOutsideTheVisibleSectionsIsStoredWithItsLight) {
    SnapObject& light = Make(0.0f).AsLight(0);
    SnapObject& lit = Make(5.0f).WithVisual();
    SnapObject& seen = Make(6.0f).WithVisual();
    light.Lights(lit);
    // The lit object is left out of the sections on purpose: the light's own list is the only way
    // to it.
    Tables({&light}, {&seen}, {});
    Store();
    SAF_st_Entry* e = SAF_fn_pstGetObjectEntry(&lit.o);
    ASSERT_NE(e, nullptr);
    const LIG_st_Light* copy = SAF_fn_pstGetLightCopy(&light.light);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->m_stVisuals.m_ulCount, 1u);
    // The copy's lists lie in the arena: the visual entry is the lit object's
    // visual copy, the object entry stays the live object.
    EXPECT_NE(copy->m_stVisuals.m_pvData, light.litVisuals.data());
    // Drawing follows this pointer straight to the frozen visual, without going through the lit
    // object.
    EXPECT_EQ(static_cast<void**>(copy->m_stVisuals.m_pvData)[0], SAF_fn_pstEntryVisual(e));
    EXPECT_EQ(static_cast<void**>(copy->m_stPartners.m_pvData)[0], &lit.o);
    EXPECT_FLOAT_EQ(e->stMatrix.T.x, 5.0f);
}

TEST_F(Snapshot, AVisualsLightListKeepsOnlyLightsWithCopies) {
    struct Case {
        const char* what;
        std::vector<int> slots;   // the lights' slot ids; 400 is never stored
        bool nullList;
        uint8_t keptCount;
    };
    const Case cases[] = {
        {"all stored", {0, 1, 2}, false, 3},
        {"the middle one has no copy", {0, 400, 2}, false, 2},
        {"none has a copy", {400, 400}, false, 0},
        {"a count with no list", {0, 1}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so each starts from an empty buffer before its objects are
        // replaced.
        SAF_fn_vResetBuffer();
        objects.clear();
        std::vector<SnapObject*> stored;
        std::vector<GFX_st_VisualLight> list;
        for (int slot : c.slots) {
            SnapObject& l = Make(0.0f).AsLight(uint16_t(slot));
            // A light with slot 400 stays out of the lights section, so the visual's list names a
            // light without a copy.
            if (slot < 256) stored.push_back(&l);
            list.push_back({1.0f, &l.light});
        }
        SnapObject& o = Make(1.0f).WithVisual();
        o.visual.m_ucLightCount = uint8_t(list.size());
        o.visual.m_pstLights = c.nullList ? nullptr : list.data();
        // A value that fits no list, so the check below shows that the copy's signature was worked
        // out again.
        o.visual.m_ulLightSignature = 0x1234;
        Tables(stored, {&o}, {});
        Store();
        const GFX_st_Visual* copy = SAF_fn_pstEntryVisual(SAF_fn_pstGetObjectEntry(&o.o));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->m_ucLightCount, c.keptCount);
        uint32_t signature = 0;
        for (uint8_t i = 0; i < copy->m_ucLightCount; ++i) {
            // Looking up the copy of a copy gives the same pointer back, so the equality shows
            // that the entry already names a copy and not the live light.
            EXPECT_EQ(copy->m_pstLights[i].pstLight, SAF_fn_pstGetLightCopy(copy->m_pstLights[i].pstLight));
            // The signature is the exclusive-or of the low 32 bits of the kept copies' addresses.
            // With nothing kept it is 0.
            signature ^= uint32_t(reinterpret_cast<uintptr_t>(copy->m_pstLights[i].pstLight));
        }
        if (!c.nullList) {
            EXPECT_EQ(copy->m_ulLightSignature, signature);
        }
        // The live visual keeps its own list.
        EXPECT_EQ(o.visual.m_ucLightCount, list.size());
    }
}

TEST_F(Snapshot, TheVisualCopyIsPlacedByTheEntryAndOwnsItsInstanceArrays) {
    SnapObject& o = Make(2.0f).WithVisual();
    // Position-only is set although the object has a matrix, so the copy has a flag to clear once
    // it is placed by the entry's full matrix.
    o.visual.m_ulFlags = GFX_k_VisualPositionOnly | GFX_k_VisualInstance;
    GFX_st_VisualInstance instance{};
    MATH_st_Matrix bones[3] = {MATH_g_stIdentityMatrix, MATH_g_stIdentityMatrix, MATH_g_stIdentityMatrix};
    GFX_st_InstanceEntry entries[2] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
    instance.m_ucBoneCount = 3;
    instance.m_pstBones = bones;
    // Two entries are in use out of a stated capacity of eight, while the array behind them has
    // just two.
    instance.m_ucEntriesUsed = 2;
    instance.m_ucEntryCapacity = 8;
    instance.m_pstEntries = entries;
    instance.m_ulFlags = GFX_k_InstanceSkinningForm;
    o.visual.m_pstInstance = &instance;
    Tables({}, {&o}, {});
    Store();
    SAF_st_Entry* e = SAF_fn_pstGetObjectEntry(&o.o);
    GFX_st_Visual* copy = SAF_fn_pstEntryVisual(e);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_ulFlags & GFX_k_VisualPositionOnly, 0u);
    EXPECT_EQ(copy->m_pvTransform, &e->stMatrix);
    EXPECT_EQ(copy->m_pvBoundingVolume, &e->stBox);
    ASSERT_NE(copy->m_pstInstance, &instance);
    EXPECT_NE(copy->m_pstInstance->m_pstBones, bones);
    // Packed offsets advance in steps of four bytes, so a 16-byte boundary for the bones has to be
    // asked for separately.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy->m_pstInstance->m_pstBones) % 16, 0u);
    // The last field of the second entry, which shows that both used entries were copied.
    EXPECT_EQ(copy->m_pstInstance->m_pstEntries[1].uwValue, 10);
    // The next frame's drawing reads copies of the moved instance, not these.
    bones[0].T = {9.0f, 9.0f, 9.0f};
    EXPECT_FLOAT_EQ(copy->m_pstInstance->m_pstBones[0].T.x, 0.0f);
    // Without an instance record the copy has none either.
    SnapObject& bare = Make(3.0f).WithVisual();
    // The flag claims an instance that is not there. The copy must drop the flag along with the
    // null pointer, so that drawing does not follow it.
    bare.visual.m_ulFlags = GFX_k_VisualInstance;
    Tables({}, {&bare}, {});
    Store();
    const GFX_st_Visual* bareCopy = SAF_fn_pstEntryVisual(SAF_fn_pstGetObjectEntry(&bare.o));
    ASSERT_NE(bareCopy, nullptr);
    EXPECT_EQ(bareCopy->m_pstInstance, nullptr);
    EXPECT_EQ(bareCopy->m_ulFlags & GFX_k_VisualInstance, 0u);
}

TEST_F(Snapshot, TheViewCopyHasItsOwnCameraAndPixelFactor) {
    struct Case {
        const char* what;
        uint8_t orthographic;
        float expected;
    };
    const float fov = 1.2f;
    // The view's height is 720 x 0.5 = 360 and half of that is 180, so the perspective factor is
    // tan(0.3) / 180, about 0.0017. An orthographic camera gets 1 whatever its field of view.
    const Case cases[] = {
        {"perspective", 0, std::tan(0.25f * fov) / (720.0f * 0.5f * 0.5f)},
        {"orthographic", 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFX_st_Camera camera{};
        camera.m_uwReferenceCount = 1;
        camera.m_ucOrthographic = c.orthographic;
        camera.m_stMatrix = MATH_g_stIdentityMatrix;
        camera.m_pstMatrix = &camera.m_stMatrix;
        camera.m_fFieldOfView = fov;
        GFX_st_View view{};
        view.m_pstCamera = &camera;
        view.m_uwHeight = 720;
        view.m_fHeight = 0.5f;
        // Storing gives a handle, not an address. It has to be turned into a pointer, together
        // with the size expected there, before the copy can be read.
        auto* copy = static_cast<GFX_st_View*>(SAF_fn_pvHandleAddress(SAF_fn_ulStoreView(&view), sizeof(GFX_st_View)));
        ASSERT_NE(copy, nullptr);
        EXPECT_FLOAT_EQ(copy->m_fPixelScale, c.expected);
        ASSERT_NE(copy->m_pstCamera, &camera);
        EXPECT_NE(copy->m_pstCamera->m_pstMatrix, &camera.m_stMatrix);
        // The copy takes no reference to the live camera, so nothing has to be given back when the
        // arena is reset.
        EXPECT_EQ(camera.m_uwReferenceCount, 1);
    }
}

TEST_F(Snapshot, ADrawnCameraGoesBackToItsLiveCamera) {
    struct Case {
        const char* what;
        float k, nearPlane, farPlane, limit;
        float expectFar, expectLimit;
    };
    // In the second case K x far is 0.001 x 1000 = 1, below the near plane of 5. The far plane
    // then becomes 2100, which comes from neither camera, and the limit still drops to 1. In the
    // third, 0.5 x 1000 = 500 becomes the far plane and also caps the limit of 1500.
    const Case cases[] = {
        {"K = 1 leaves the planes", 1.0f, 0.25f, 2100.0f, 1500.0f, 2100.0f, 1500.0f},
        {"K x far not above near", 0.001f, 5.0f, 1000.0f, 1500.0f, 2100.0f, 1.0f},
        {"K scales far and limits the limit", 0.5f, 0.25f, 1000.0f, 1500.0f, 500.0f, 500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFX_st_Camera live{}, copy{};
        MATH_st_Matrix liveMatrix = MATH_g_stIdentityMatrix, copyMatrix = MATH_g_stIdentityMatrix;
        copyMatrix.T = {1.0f, 2.0f, 3.0f};
        live.m_pstMatrix = &liveMatrix;
        copy.m_pstMatrix = &copyMatrix;
        copy.m_fNear = c.nearPlane;
        copy.m_fFar = c.farPlane;
        copy.m_fFarLimit = c.limit;
        copy.m_fFieldOfView = 0.9f;
        SAF_fn_vCarryBackCamera(&live, &copy, c.k);
        EXPECT_FLOAT_EQ(live.m_fNear, c.nearPlane);
        EXPECT_FLOAT_EQ(live.m_fFar, c.expectFar);
        EXPECT_FLOAT_EQ(live.m_fFarLimit, c.expectLimit);
        EXPECT_FLOAT_EQ(live.m_fFieldOfView, 0.9f);
        // The position arrives in the live camera's own matrix; the values are copied and the
        // pointer is not replaced.
        EXPECT_FLOAT_EQ(liveMatrix.T.z, 3.0f);
    }
}

TEST_F(Snapshot, DrawCommandsTakeTheViewCopyOfTheirViewportInBothReferences) {
    GFX_st_Camera camera{};
    camera.m_stMatrix = MATH_g_stIdentityMatrix;
    camera.m_pstMatrix = &camera.m_stMatrix;
    GFX_st_View own{}, foreign{};
    own.m_pstCamera = &camera;
    // Only the first view is among the viewports. The foreign one gets no copy, so commands that
    // name it must keep the live pointer.
    std::vector<WOR_st_ViewportEntry> viewports = {{&own, nullptr}};
    world->mst_Viewports.m_pvData = viewports.data();
    world->mst_Viewports.m_ulCount = world->mst_Viewports.m_ulCapacity = 1;
    std::vector<GFX_st_DrawCommand> commands(2);
    // The frame-end command carries its view twice; the other, a foreign view
    // and a plain word.
    commands[0].aulArguments[0] = commands[0].aulArguments[1] = reinterpret_cast<uintptr_t>(&own);
    commands[1].aulArguments[0] = reinterpret_cast<uintptr_t>(&foreign);
    // An argument that is not the address of a stored view has to pass through unchanged.
    commands[1].aulArguments[1] = 0x80000000u;
    world->m_stDrawCommands.m_pvData = commands.data();
    world->m_stDrawCommands.m_ulCount = world->m_stDrawCommands.m_ulCapacity = 2;
    Tables({}, {}, {});
    Store();
    // The world copy is handed out only to a thread that reads the safe data, and Store has set
    // the word back to 0.
    SAF_g_lThreadReadsSafeData = -1;
    WOR_cl_World* copy = SAF_fn_poGetWorldCopy();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, world);
    const auto* pairs = static_cast<WOR_st_ViewportEntry*>(copy->mst_Viewports.m_pvData);
    const auto* drawn = static_cast<GFX_st_DrawCommand*>(copy->m_stDrawCommands.m_pvData);
    ASSERT_NE(pairs[0].pstView, &own);
    EXPECT_EQ(GFX_fn_pGetDrawCommandView(&drawn[0]), pairs[0].pstView);
    EXPECT_EQ(drawn[0].aulArguments[1], reinterpret_cast<uintptr_t>(pairs[0].pstView));
    EXPECT_EQ(GFX_fn_pGetDrawCommandView(&drawn[1]), &foreign);
    EXPECT_EQ(drawn[1].aulArguments[1], 0x80000000u);
    // The live world's commands are untouched.
    EXPECT_EQ(GFX_fn_pGetDrawCommandView(&commands[0]), &own);
    SAF_g_lThreadReadsSafeData = 0;
    EXPECT_EQ(SAF_fn_poGetWorldCopy(), nullptr);   // a thread that does not read copies
}

TEST_F(Snapshot, TheGenerationWrapsAfter2048Resets) {
    const uint32_t start = SAF_g_pstBuffer->stArena.m_ulPacked & SAF_k_GenerationMask;
    // One full round of the counter brings the starting value back; the single reset after it must
    // then move on.
    for (uint32_t i = 0; i < SAF_k_GenerationCount; ++i) SAF_fn_vResetBuffer();
    EXPECT_EQ(SAF_g_pstBuffer->stArena.m_ulPacked & SAF_k_GenerationMask, start);
    SAF_fn_vResetBuffer();
    EXPECT_NE(SAF_g_pstBuffer->stArena.m_ulPacked & SAF_k_GenerationMask, start);
    // The 2048 generations take eleven bits, and wrapping must not carry into the top bit of the
    // word.
    EXPECT_EQ(SAF_g_pstBuffer->stArena.m_ulPacked & 0x80000000u, 0u);
}

TEST_F(Snapshot, AHandleOfAnEarlierFrameNamesNothing) {
    SnapObject& o = Make(1.0f).WithVisual();
    Tables({}, {&o}, {});
    Store();
    ASSERT_NE(SAF_fn_pstGetObjectEntry(&o.o), nullptr);
    // A frame whose Draw never ended: the handle is stale after the reset,
    // and the next store gives the object a new one.
    const uint32_t old = o.o.m_ulSafeDataEntry;
    SAF_fn_vResetBuffer();
    // The object still carries the old handle, but the arena has moved on to another generation,
    // so the lookup refuses it instead of reading reused memory.
    EXPECT_EQ(SAF_fn_pstGetObjectEntry(&o.o), nullptr);
    Store();
    // The generation is part of the handle, so the two differ even if the object lands at the same
    // offset in both frames.
    EXPECT_NE(o.o.m_ulSafeDataEntry, old);
    EXPECT_NE(SAF_fn_pstGetObjectEntry(&o.o), nullptr);
}

TEST_F(Snapshot, AFrameBeyondTheLimitsStaysWithinThem) {
    struct Case {
        const char* what;
        uint32_t objects;
        uint8_t bones;           // per visual instance
        uint32_t expectStored;   // 0: fewer than asked, not counted exactly
    };
    // The first case runs out of places in the stored-object list. The second asks for 150 x 255 =
    // 38,250 bone matrices and fills the arena first, at a count that depends on the sizes of the
    // records.
    const Case cases[] = {
        {"3,000 objects", 3000, 0, SAF_k_StoredObjectCapacity},
        {"visuals larger than the arena", 150, 255, 0},
    };
    // All instances share this one array. The store only reads it, and it is the separate copies
    // that use up the arena.
    std::vector<MATH_st_Matrix> bones(255, MATH_g_stIdentityMatrix);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnapErrors errors;
        SAF_fn_vResetBuffer();
        objects.clear();
        std::vector<SnapObject*> visible;
        // Sized once at the start, so that the addresses given to the visuals stay valid.
        std::vector<GFX_st_VisualInstance> instances(c.objects);
        for (uint32_t i = 0; i < c.objects; ++i) {
            SnapObject& o = Make(float(i)).WithVisual();
            if (c.bones) {
                instances[i].m_ucBoneCount = c.bones;
                instances[i].m_pstBones = bones.data();
                instances[i].m_ulFlags = GFX_k_InstanceSkinningForm;
                o.visual.m_ulFlags |= GFX_k_VisualInstance;
                o.visual.m_pstInstance = &instances[i];
            }
            visible.push_back(&o);
        }
        Tables({}, visible, {});
        Store();
        uint32_t stored = 0;
        for (SnapObject* o : visible) {
            // An object that found no room keeps no handle. It must not be left with one that
            // leads to half a copy.
            if (o->o.m_ulSafeDataEntry == SAF_k_NoEntry) continue;
            ++stored;
            // Every copy that was kept is whole.
            const GFX_st_Visual* v = SAF_fn_pstEntryVisual(SAF_fn_pstGetObjectEntry(&o->o));
            ASSERT_NE(v, nullptr);
            if (c.bones) {
                EXPECT_NE(v->m_pstInstance->m_pstBones, nullptr);
            }
        }
        if (c.expectStored) {
            EXPECT_EQ(stored, c.expectStored);
        }
        EXPECT_LT(stored, c.objects);
        // The list and the handles agree: no object is listed without a handle, and none has a
        // handle without being listed.
        EXPECT_EQ(stored, StoredCount());
        EXPECT_LE(SAF_g_pstBuffer->stArena.m_ulPacked & SAF_k_EntryOffsetMask, SAF_k_EntryOffsetMask);
        EXPECT_EQ(errors.count, 1);   // one message for the frame
        // The world and its views still find room only if there is any; the
        // end of Draw clears every handle that was given.
        SAF_fn_vEndDraw();
        for (SnapObject* o : visible) EXPECT_EQ(o->o.m_ulSafeDataEntry, SAF_k_NoEntry);
    }
}

TEST_F(Snapshot, ALightSlotBeyondTheTableIsLeftOut) {
    SnapErrors errors;
    SnapObject& far = Make(0.0f).AsLight(300);
    // Slot 255 is the last one the table can hold, so it is stored and the count becomes 255 + 1 =
    // 256. Slot 300 gets no entry, no copy and one message.
    SnapObject& kept = Make(0.0f).AsLight(255);
    Tables({&far, &kept}, {}, {});
    Store();
    EXPECT_EQ(far.o.m_ulSafeDataEntry, SAF_k_NoEntry);
    EXPECT_NE(kept.o.m_ulSafeDataEntry, SAF_k_NoEntry);
    EXPECT_EQ(SAF_g_pstBuffer->stLights.ulCount, 256u);
    EXPECT_EQ(SAF_fn_pstGetLightCopy(&far.light), nullptr);
    EXPECT_EQ(errors.count, 1);
}

TEST_F(Snapshot, DrawingCarriesItsResultsBackAndTheEndClearsTheHandles) {
    SnapObject& o = Make(1.0f).WithVisual().WithEffectSet();
    o.visual.m_uwDrawWord = 1;
    o.visual.m_ucScreenSize = 2;
    // The object is in two sections, so the same entry carries both the visual and the effect set
    // back.
    Tables({}, {&o}, {&o});
    Store();
    SAF_st_Entry* e = SAF_fn_pstGetObjectEntry(&o.o);
    ASSERT_NE(e, nullptr);
    // These writes stand in for drawing: they change the copies, and the live object must not see
    // them until the write-back.
    SAF_fn_pstEntryVisual(e)->m_uwDrawWord = 0x77;
    SAF_fn_pstEntryVisual(e)->m_ucScreenSize = 99;
    SAF_fn_pstEntryEffectSet(e)->m_ulFlags |= GFX_k_FxRestarted;
    // A thread that does not read copies changes nothing.
    SAF_fn_vWriteBackAfterDraw(world);
    EXPECT_EQ(o.visual.m_uwDrawWord, 1);
    SAF_g_lThreadReadsSafeData = -1;
    SAF_fn_vWriteBackAfterDraw(world);
    EXPECT_EQ(o.visual.m_uwDrawWord, 0x77);
    EXPECT_EQ(o.visual.m_ucScreenSize, 99);
    EXPECT_TRUE(o.set.m_ulFlags & GFX_k_FxRestarted);
    // The copy's bit as it was stored: the drawing changed nothing, so the
    // live bit (set since the store) stays.
    SAF_fn_pstEntryEffectSet(e)->m_ulFlags &= ~GFX_k_FxRestarted;
    SAF_fn_vWriteBackAfterDraw(world);
    EXPECT_TRUE(o.set.m_ulFlags & GFX_k_FxRestarted);
    // Read before the end of Draw, which records this frame's use as the peak.
    const uint32_t used = SAF_g_pstBuffer->stArena.m_ulPacked & SAF_k_EntryOffsetMask;
    SAF_fn_vEndDraw();
    EXPECT_EQ(o.o.m_ulSafeDataEntry, SAF_k_NoEntry);
    EXPECT_EQ(SAF_g_pstBuffer->ulPeak, used);
    // One object, although two sections named it.
    EXPECT_EQ(SAF_g_pstBuffer->ulMostObjects, 1u);
}

TEST_F(Snapshot, AccessorsFollowTheThreadsWord) {
    SnapObject& o = Make(4.0f).WithVisual().WithEffectSet();
    Tables({}, {&o}, {});
    Store();
    // Moved after the store, so 9 marks the live matrix and 4 the copy in the checks below.
    o.matrix.T.x = 9.0f;   // the frame moves on
    EXPECT_EQ(SAF_fn_pstGetObjectVisual(&o.o), &o.visual);
    EXPECT_EQ(SAF_fn_pstGetObjectEffectSet(&o.o), &o.set);
    EXPECT_FLOAT_EQ(SAF_fn_pstGetObjectPosition(&o.o)->x, 9.0f);
    SAF_g_lThreadReadsSafeData = -1;
    SAF_st_Entry* e = SAF_fn_pstGetObjectEntry(&o.o);
    EXPECT_EQ(SAF_fn_pstGetObjectVisual(&o.o), SAF_fn_pstEntryVisual(e));
    EXPECT_EQ(SAF_fn_pstGetObjectEffectSet(&o.o), SAF_fn_pstEntryEffectSet(e));
    EXPECT_EQ(SAF_fn_pstGetObjectBox(&o.o), &e->stBox);
    EXPECT_FLOAT_EQ(SAF_fn_pstGetObjectMatrix(&o.o)->T.x, 4.0f);
    // The stored box is that of the old position: 4 - 1 = 3.
    EXPECT_FLOAT_EQ(SAF_fn_pstGetObjectBox(&o.o)->stMin.x, 3.0f);
}

TEST_F(Snapshot, TheViewCopyTakesTheOneShotRequestAndAMarkedPostProcessBlock) {
    GFX_st_Camera camera{};
    camera.m_stMatrix = MATH_g_stIdentityMatrix;
    camera.m_pstMatrix = &camera.m_stMatrix;
    GFX_st_PostProcessBlock* block = GFX_fn_pstCreatePostProcessBlock();
    GFX_st_View view{};
    view.m_pstCamera = &camera;
    view.m_pstPostProcess = block;
    view.m_ulRenderFlags = 0x7;   // bits 0 and 2 set by a draw request, bit 1 by the curves
    auto* copy = static_cast<GFX_st_View*>(SAF_fn_pvHandleAddress(SAF_fn_ulStoreView(&view), sizeof(GFX_st_View)));
    ASSERT_NE(copy, nullptr);
    // The request is seen once, by the copy.
    EXPECT_EQ(copy->m_ulRenderFlags, 0x7u);
    // Storing clears bit 2 in the live view and leaves bits 0 and 1, so 0x7 becomes 0x3 while the
    // copy keeps the full 0x7.
    EXPECT_EQ(view.m_ulRenderFlags, 0x3u);
    // The live view points at its newest copy. That copy lies in the arena, so the pointer is good
    // only until the next reset, and the store after it sets it again.
    EXPECT_EQ(view.m_pstSafeCopy, copy);
    ASSERT_NE(copy->m_pstPostProcess, block);
    const GFX_st_PostProcessBlock* drawn = copy->m_pstPostProcess;
    EXPECT_EQ(drawn->m_ucSafeCopy, 1);
    // The mark is put on each of the five parameter sets as well as on the block, so a set can be
    // recognised as a copy by itself.
    for (const GFX_st_PostProcessParams* set :
         {&drawn->m_stCurrent, &drawn->m_stSource, &drawn->m_stTarget, &drawn->m_stFadeOut, &drawn->m_stNeutral})
        EXPECT_TRUE(set->m_ulFlags & 0x40000000u);
    // The live block is not marked; a later frame's store sees no request.
    EXPECT_EQ(block->m_ucSafeCopy, 0);
    EXPECT_FALSE(block->m_stCurrent.m_ulFlags & 0x40000000u);
    EXPECT_FALSE(block->m_stNeutral.m_ulFlags & 0x40000000u);
    SAF_fn_vResetBuffer();
    auto* next = static_cast<GFX_st_View*>(SAF_fn_pvHandleAddress(SAF_fn_ulStoreView(&view), sizeof(GFX_st_View)));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->m_ulRenderFlags, 0x3u);
    EXPECT_EQ(view.m_pstSafeCopy, next);
    GFX_fn_vDestroyPostProcessBlock(block);
}

// Lights registered with the renderer's table, stored as the world's lights
// unless asked otherwise; released again at the end.
struct SnapRegistered {
    std::vector<SnapObject*> lights;
    // The renderer's table outlives the test. Being a local of the test, this is destroyed before
    // the fixture's objects, so the lights it names still exist.
    ~SnapRegistered() {
        for (SnapObject* l : lights) LIG_fn_vReleaseLight(&l->light);
    }
    SnapObject& Add(SnapObject& l) {
        // The light starts without a slot and registration assigns one, so m_uwSlotId is worth
        // reading only after the next call.
        l.AsLight(LIG_k_NoSlot);
        LIG_fn_vRegisterLight(&l.light);
        lights.push_back(&l);
        return l;
    }
};

TEST_F(Snapshot, TheRenderersLightTableReadsTheCopiesWhileTheLiveLightsChange) {
    SnapRegistered registered;
    SnapObject& a = registered.Add(Make(1.0f));
    SnapObject& b = registered.Add(Make(2.0f));
    SnapObject& unseen = registered.Add(Make(3.0f));   // registered, but not among the world's lights
    a.light.m_fInfluenceRange = 10.0f;
    Tables({&a, &b}, {}, {});
    Store();
    const uint16_t slotA = a.light.m_uwSlotId;
    // From here on 20 marks the live light and 10 the stored copy.
    a.light.m_fInfluenceRange = 20.0f;   // the frame moves on after the store
    // A thread that does not read the safe data sees the live table.
    EXPECT_EQ(LIG_fn_pstGetRegisteredLight(slotA), &a.light);
    SAF_g_lThreadReadsSafeData = -1;
    LIG_st_Light* drawn = LIG_fn_pstGetRegisteredLight(slotA);
    ASSERT_NE(drawn, nullptr);
    EXPECT_NE(drawn, &a.light);
    EXPECT_EQ(drawn, SAF_fn_pstGetLightCopy(&a.light));
    EXPECT_FLOAT_EQ(drawn->m_fInfluenceRange, 10.0f);
    EXPECT_EQ(LIG_fn_pstGetRegisteredLight(b.light.m_uwSlotId), SAF_fn_pstGetLightCopy(&b.light));
    // No copy, no light: drawing never meets a live one.
    EXPECT_EQ(LIG_fn_pstGetRegisteredLight(unseen.light.m_uwSlotId), nullptr);
    const LIG_st_LightTableSnapshot* snapshot = LIG_fn_pstGetLightTableSnapshot();
    ASSERT_NE(snapshot, nullptr);
    // The unseen light's slot lies inside the snapshot, so the null above came from its missing
    // copy and not from the end of the table.
    EXPECT_GT(snapshot->m_ulCount, unseen.light.m_uwSlotId);
    // The count itself is the first slot past the end and has to answer null too.
    EXPECT_EQ(LIG_fn_pstGetRegisteredLight(uint16_t(snapshot->m_ulCount)), nullptr);
    // The next frame's reset leaves no snapshot to read until the next store.
    SAF_fn_vResetBuffer();
    // The thread still counts as a reader here, so it gets null and does not fall back to the live
    // light.
    EXPECT_EQ(LIG_fn_pstGetRegisteredLight(slotA), nullptr);
    Store();
    // Store has left the word at 0, and without this line the checks would read the live table.
    SAF_g_lThreadReadsSafeData = -1;
    ASSERT_NE(LIG_fn_pstGetRegisteredLight(slotA), nullptr);
    EXPECT_FLOAT_EQ(LIG_fn_pstGetRegisteredLight(slotA)->m_fInfluenceRange, 20.0f);
}

TEST_F(Snapshot, DrawingReadsTheSharedParametersOfTheStore) {
    for (int i = 0; i < 6; ++i) GFX_g_stSharedParams.m_afValues[i] = float(i + 1);
    Tables({}, {}, {});
    Store();
    // Drawing must still see 6 in the last place, the value at the time of the store.
    GFX_g_stSharedParams.m_afValues[5] = 60.0f;   // written after the store
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(GFX_g_stDrawnSharedParams.m_afValues[i], float(i + 1));
    // Both blocks are globals, so they are cleared again for the tests that follow.
    GFX_g_stSharedParams = {};
    GFX_g_stDrawnSharedParams = {};
}

TEST_F(Snapshot, TheShellDisplacementReachesTheRendererOnlyAtTheStore) {
    // What the renderer holds before the test and must hold again after it.
    const float start[3] = {0.025f, 0.05f, 0.025f};
    const float set[3] = {0.3f, -0.5f, 0.1f};
    GFX_fn_vSetShellDisplacement(set);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(GDRV_g_afShellDisplacement[i], start[i]) << "before the store";
    Tables({}, {}, {});
    Store();
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(GDRV_g_afShellDisplacement[i], set[i]);
    // Setting alone does not reach the renderer, so putting the start value back takes the store
    // step as well.
    GFX_fn_vSetShellDisplacement(start);
    GFX_fn_vStoreShellDisplacement();
}

// A vegetation set of one field (and a null entry) whose graphic object has
// a layer batch lit by the given lights and one without lights.
struct SnapVegetation {
    GRO_st_VegetationBatch lit{}, dark{};
    std::vector<LIG_st_Light*> lights;
    // The lists point at members of this same struct, so a SnapVegetation must not be copied.
    std::vector<GRO_st_VegetationBatch*> elements{&lit, &dark};
    GRO_st_VegetationObject graphic{};
    VGT_st_Field field{};
    // The null entry comes first, so the store has to step over it to reach the real field.
    std::vector<VGT_st_Field*> fields{nullptr, &field};
    VGT_st_FieldSet set{};

    explicit SnapVegetation(std::vector<LIG_st_Light*> layerLights) : lights(std::move(layerLights)) {
        lit.m_stLights.m_pvData = lights.data();
        lit.m_stLights.m_ulCount = lit.m_stLights.m_ulCapacity = uint32_t(lights.size());
        graphic.m_stBatches.m_pvData = elements.data();
        graphic.m_stBatches.m_ulCount = graphic.m_stBatches.m_ulCapacity = uint32_t(elements.size());
        field.m_pstGraphicObject = &graphic;
        set.m_stFields.m_pvData = fields.data();
        set.m_stFields.m_ulCount = set.m_stFields.m_ulCapacity = uint32_t(fields.size());
    }
};

TEST_F(Snapshot, VegetationLayersDrawWithTheCopiesOfTheirLights) {
    SnapObject& first = Make(0.0f).AsLight(0);
    SnapObject& unstored = Make(0.0f).AsLight(1);
    SnapObject& last = Make(0.0f).AsLight(2);
    first.light.m_fInfluenceRange = 5.0f;
    SnapVegetation vegetation({&first.light, &unstored.light, &last.light});
    // Not a list of lights at all: following it would be an error, so the store has to replace it
    // for a batch without lights too.
    vegetation.dark.m_ppstDrawLights = reinterpret_cast<LIG_st_Light**>(&vegetation);   // last frame's, stale
    vegetation.dark.m_ulDrawLightCount = 3;
    world->m_pstVegetationSet = &vegetation.set;
    Tables({&first, &last}, {}, {});
    Store();
    first.light.m_fInfluenceRange = 6.0f;
    const GRO_st_VegetationBatch& lit = vegetation.lit;
    // Three lights with the middle one missing from the world's lights give two, in their old
    // order and without a gap.
    ASSERT_EQ(lit.m_ulDrawLightCount, 2u);
    EXPECT_EQ(lit.m_ppstDrawLights[0], SAF_fn_pstGetLightCopy(&first.light));
    EXPECT_EQ(lit.m_ppstDrawLights[1], SAF_fn_pstGetLightCopy(&last.light));
    EXPECT_FLOAT_EQ(lit.m_ppstDrawLights[0]->m_fInfluenceRange, 5.0f);
    // The list lies in the arena; the batch's own list is unchanged.
    const uint8_t* arena = SAF_g_pstBuffer->stArena.m_pucBase;
    const auto* list = reinterpret_cast<const uint8_t*>(lit.m_ppstDrawLights);
    // The list lives as long as the frame's arena, so the batch must get a new one at each store.
    EXPECT_TRUE(list >= arena && list < arena + SAF_k_ArenaBytes);
    EXPECT_EQ(lit.m_stLights.m_ulCount, 3u);
    EXPECT_EQ(vegetation.lights[1], &unstored.light);
    EXPECT_EQ(vegetation.dark.m_ppstDrawLights, nullptr);
    EXPECT_EQ(vegetation.dark.m_ulDrawLightCount, 0u);
    // The set is a local of this test, so the world lets go of it before it is destroyed.
    world->m_pstVegetationSet = nullptr;
}

TEST_F(Snapshot, AFullArenaLeavesDrawingWithoutLightTableOrLayerLights) {
    SnapErrors errors;
    SnapRegistered registered;
    SnapObject& light = registered.Add(Make(0.0f));
    SnapVegetation vegetation({&light.light});
    world->m_pstVegetationSet = &vegetation.set;
    // Everything but the last 8 bytes is taken before the store.
    const uint32_t free = SAF_k_ArenaBytes - (SAF_g_pstBuffer->stArena.m_ulPacked & SAF_k_EntryOffsetMask);
    std::vector<uint8_t> filler(free - 8);
    // Taking all but 8 bytes leaves too little for the light table or a layer's list, while the
    // arena is not yet completely full.
    ASSERT_NE(SAF_fn_pvCopyArray(free - 8, filler.data()), nullptr);
    Tables({}, {}, {});
    Store();
    // The failed reservation is kept as the no-entry value, so a reader finds no table instead of
    // the one from an earlier frame.
    EXPECT_EQ(LIG_g_ulLightTableSnapshot, SAF_k_NoEntry);
    SAF_g_lThreadReadsSafeData = -1;
    EXPECT_EQ(LIG_fn_pstGetLightTableSnapshot(), nullptr);
    EXPECT_EQ(LIG_fn_pstGetRegisteredLight(light.light.m_uwSlotId), nullptr);
    SAF_g_lThreadReadsSafeData = 0;
    // The layer draws without lights; it is not given the live ones in their place.
    EXPECT_EQ(vegetation.lit.m_ulDrawLightCount, 0u);
    EXPECT_EQ(vegetation.lit.m_ppstDrawLights, nullptr);
    EXPECT_EQ(errors.count, 1);   // one message for the frame
    EXPECT_LT(SAF_g_pstBuffer->stArena.m_ulPacked & SAF_k_EntryOffsetMask, SAF_k_ArenaBytes);
    world->m_pstVegetationSet = nullptr;
}

TEST(SafeDataWord, PackedOffsetsCarryTheirTopBits) {
    struct Case {
        uint32_t word, size, advanced, rewound;
    };
    // The low 20 bits are the offset, the 12 above them are carried along, and sizes round up to a
    // multiple of four. In the first row 5 counts as 8, so 0x08 becomes 0x10 or 0x00 under the
    // same 0xABC. In the second, going back 4 from offset 0 wraps to 0xFFFFC without borrowing
    // from the top bits.
    const Case cases[] = {
        {0xABC00008u, 5, 0xABC00010u, 0xABC00000u},
        {0x00100000u, 4, 0x00100004u, 0x001FFFFCu},
        {0xFFF00000u, 0, 0xFFF00000u, 0xFFF00000u},
        {0x000FFFFCu, 4, 0x00000000u, 0x000FFFF8u},   // the offset wraps inside its bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(GFX_fn_ulAdvancePackedOffset(c.word, c.size), c.advanced);
        EXPECT_EQ(GFX_fn_ulRewindPackedOffset(c.word, c.size), c.rewound);
    }
    uint8_t block[64] = {};
    GFX_st_PackedBuffer buffer{block, 0x7FF00000u};
    GFX_fn_vAdvanceBufferOffset(&buffer, 9);
    // 9 bytes round up to 12, which is 0xC, and the top bits 0x7FF stay.
    EXPECT_EQ(buffer.m_ulPacked, 0x7FF0000Cu);
    EXPECT_EQ(GFX_fn_pvPackedOffsetAddress(buffer.m_ulPacked, &buffer), block + 12);
    GFX_fn_vSetBufferOffset(&buffer, 0x00100020u);
    // Only the low 20 bits count for the address: 0x20 is 32, whatever stands above them.
    EXPECT_EQ(GFX_fn_pvPackedOffsetAddress(buffer.m_ulPacked, &buffer), block + 32);
}

}  // namespace
