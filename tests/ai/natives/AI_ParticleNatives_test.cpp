// The particle natives of the current object: a burst of its particle system
// at the object's matrix, scaled by the level of detail the forced refresh
// selects, and nothing for an object without a particle system; sub-systems
// reached by a path, the sample lifetime, the dust settings of views and the
// spawn light.
#include <gtest/gtest.h>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/ParticleKit.h"
#include "tests/kit/WorldKit.h"

namespace {

// Calls the particle natives by number on a hand-built object and reads the results from the
// particle system, view or global they change. The base fixture links engine record, object,
// extension and component, and the object's identity bits must match those pointers, because the
// natives go by the bits. The derived fixture adds a handle table and two child systems, so that
// byte-array paths can name them. The burst counter and the bursting object are globals: tests
// compare the counter with a value read beforehand, and the fixture clears the object pointer
// before and after each test.
constexpr uint16_t kEmitBurst = 0x4B6;

class ParticleNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        model = particlekit::newModel(64, 5);   // bursts of exactly 5
        component = particlekit::newComponent(model);
        matrix = MATH_g_stIdentityMatrix;
        matrix.T = {3.0f, -2.0f, 1.0f};
        // The bits must agree with the pointers below: Matrix says m_pvTransform is a full matrix,
        // Extended and Particles open the way to the component.
        object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Particles;
        object.m_pvTransform = &matrix;
        object.m_pstExtended = &extended;
        extended.pstParticles = component;
        e->m_pstCurrentObject = &object;
        PAR_g_poBurstingObject = nullptr;
    }
    // The component goes before the model because its system instance was built from that model.
    void TearDown() override {
        PAR_fn_vDeleteParticleComponent(component);
        PAR_fn_vReleaseSystemModel(model);
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
        PAR_g_poBurstingObject = nullptr;
    }
    PAR_cl_ParticleSystemInstance* system() const { return component->m_pstInstance; }

    AI_st_Engine* e = nullptr;
    PAR_st_SystemModel* model = nullptr;
    PAR_st_ParticleComponent* component = nullptr;
    MATH_st_Matrix matrix{};
    OBJ_cl_GameObject object{};
    OBJ_st_Extended extended{};
};

TEST_F(ParticleNativesTest, BurstSpawnsAtTheObjectsMatrixAndIsCounted) {
    // A point emitter: every particle starts at the emission point.
    for (int k = 0; k < 4; ++k) system()->m_stShapeMin[k] = system()->m_stShapeMax[k] = 0.0f;
    system()->m_fRadiusMin = system()->m_fRadiusMax = 0.0f;
    // The counter is global and keeps its value between tests, so only the difference is compared.
    const uint32_t bursts = PAR_g_ulBurstCount.load();
    EXPECT_EQ(nativekit::Call(kEmitBurst), 0u);
    EXPECT_EQ(system()->m_lLiveCount, 5);
    EXPECT_EQ(PAR_g_ulBurstCount.load(), bursts + 1);
    EXPECT_EQ(PAR_g_poBurstingObject.load(), &object);
    for (int32_t s = 0; s < system()->m_lSlotCount; ++s) {
        const PAR_st_ParticleSlot& slot = system()->m_pstSlots[s];
        if (!(slot.m_ucFlags & PAR_k_SlotLive)) continue;
        EXPECT_NEAR(slot.m_stPosition[0], 3.0f, 1e-4f);
        EXPECT_NEAR(slot.m_stPosition[1], -2.0f, 1e-4f);
    }
}

// An object with a position only bursts at that position, unturned.
TEST_F(ParticleNativesTest, APositionOnlyObjectBurstsAtItsPosition) {
    for (int k = 0; k < 4; ++k) system()->m_stShapeMin[k] = system()->m_stShapeMax[k] = 0.0f;
    system()->m_fRadiusMin = system()->m_fRadiusMax = 0.0f;
    MATH_st_Vector position{-5.0f, 6.0f, 7.0f};
    // Without the Matrix bit m_pvTransform is read as a bare position; leaving the bit on would
    // make the native read a matrix past the end of this vector.
    object.m_ulIdentity &= ~OBJ_k_Id_Matrix;
    object.m_pvTransform = &position;
    nativekit::Call(kEmitBurst);
    ASSERT_EQ(system()->m_lLiveCount, 5);
    for (int32_t s = 0; s < system()->m_lSlotCount; ++s) {
        const PAR_st_ParticleSlot& slot = system()->m_pstSlots[s];
        if (!(slot.m_ucFlags & PAR_k_SlotLive)) continue;
        EXPECT_NEAR(slot.m_stPosition[0], -5.0f, 1e-4f);
        EXPECT_NEAR(slot.m_stPosition[2], 7.0f, 1e-4f);
        EXPECT_EQ(slot.m_stSpawnFrame.X.x, 1.0f);
        EXPECT_EQ(slot.m_stSpawnFrame.Y.y, 1.0f);
        EXPECT_EQ(slot.m_stSpawnFrame.Tw, 1.0f);
    }
}

TEST_F(ParticleNativesTest, BurstTakesTheLevelOfDetailOfTheForcedRefresh) {
    // The refresh selects the LOD from the distance at once, even on a frame
    // the system's countdown would skip.
    model->m_astLod[0] = {1u, 0.0f, 0.4f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    system()->m_ucRefreshCountdown = 3;
    // -1 is no LOD index, so reading 0 afterwards shows that a level was chosen during this call,
    // though the countdown stood at 3.
    system()->m_lLod = -1;
    nativekit::Call(kEmitBurst);
    EXPECT_EQ(system()->m_lLod, 0);
    EXPECT_EQ(system()->m_lLiveCount, 2);   // trunc(5 x 0.4)
}

TEST_F(ParticleNativesTest, WithoutAParticleSystemNothingHappens) {
    struct Case {
        const char* what;
        bool current;
        OBJ_fl_Identity identity;
        bool component;
    } cases[] = {
        {"no current object", false, OBJ_k_Id_Extended | OBJ_k_Id_Particles, true},
        {"no particle identity", true, OBJ_k_Id_Extended, true},
        {"no extension", true, OBJ_k_Id_Particles, true},
        {"no component", true, OBJ_k_Id_Extended | OBJ_k_Id_Particles, false},
    };
    const uint32_t bursts = PAR_g_ulBurstCount.load();
    // Each case breaks one link of the chain from engine record to object, identity bits,
    // extension and component; the rest stays whole.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        e->m_pstCurrentObject = k.current ? &object : nullptr;
        object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | k.identity;
        object.m_pstExtended = (k.identity & OBJ_k_Id_Extended) ? &extended : nullptr;
        extended.pstParticles = k.component ? component : nullptr;
        EXPECT_EQ(nativekit::Call(kEmitBurst), 0u);
        EXPECT_EQ(system()->m_lLiveCount, 0);
        EXPECT_EQ(PAR_g_ulBurstCount.load(), bursts);
        EXPECT_EQ(PAR_g_poBurstingObject.load(), nullptr);
    }
    extended.pstParticles = component;
}

// ---- Sub-systems by path --------------------------------------------------------------------

class ParticlePathTest : public ParticleNativesTest {
protected:
    // The base runs first because the children hang on its model and system. PAR_fn_vSyncChildren
    // then gives the system its child instances, which child() reads.
    void SetUp() override {
        ParticleNativesTest::SetUp();
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
        for (PAR_st_SystemModel*& c : children) c = particlekit::newModel(16, 3);
        PAR_fn_vSetChildModel(model, 0, children[0]);
        PAR_fn_vSetChildModel(model, 1, children[1]);
        PAR_fn_vSyncChildren(system());
    }
    // The handle table goes first, with the path arrays in it. The child models are released last,
    // after the component and the parent model that refer to them.
    void TearDown() override {
        AI_fn_vFreeHandleTable();
        ParticleNativesTest::TearDown();
        for (PAR_st_SystemModel* c : children) PAR_fn_vReleaseSystemModel(c);
    }
    // Builds a byte array behind a handle, the form in which the natives take a path. An empty
    // list gives an array of count 0, which is not the same as no array.
    static AI_Word Path(std::initializer_list<uint8_t> bytes) {
        const AI_Handle h = AI_fn_hAllocObjectHandle(1, int32_t(bytes.size()), AI_k_TypeU8, 0, 0);
        AI_st_Array* a = AI_fn_pObjectFromHandle(h);
        EXPECT_NE(a, nullptr);
        a->m_lCount = int32_t(bytes.size());
        size_t i = 0;
        for (uint8_t b : bytes) a->m_pucData[i++] = b;
        return h;
    }
    PAR_cl_ParticleSystemInstance* child(uint32_t i) const { return system()->m_apstChildren[i]->m_pstInstance; }

    PAR_st_SystemModel* children[2] = {};
};

// The bytes 0 and 17 both count as 1 and reach slot 0, while 3 names slot 2, which is empty. Each
// further byte goes one level down, so {1, 1} asks for a child of child 0 and finds none.
TEST_F(ParticlePathTest, EachByteSelectsASlotAndAMissingSlotNamesNothing) {
    constexpr uint16_t kSetSystemValue1 = 0xA61, kIsDeadAt = 0xA5D;
    struct Case {
        const char* what;
        AI_Word path;
        int32_t slot;   // -1 the object's system, -2 nothing
    } cases[] = {
        {"no array: the object's system", AI_Word(-1), -1},
        {"empty path", Path({}), -1},
        {"byte 0 counts as 1", Path({0}), 0},
        {"byte 1", Path({1}), 0},
        {"byte 2", Path({2}), 1},
        {"byte 17 counts as 1", Path({17}), 0},
        {"slot 2 holds nothing", Path({3}), -2},
        {"nothing below a child", Path({1, 1}), -2},
    };
    // The value changes from case to case and the three scales return to 1 first, so a leftover
    // from an earlier case cannot pass for a hit.
    float value = 2.0f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PAR_cl_ParticleSystemInstance* targets[] = {system(), child(0), child(1)};
        for (PAR_cl_ParticleSystemInstance* t : targets) t->m_fSizeScale = 1.0f;
        nativekit::Call(kSetSystemValue1, {k.path, AI_fn_ulFloatWord(value)});
        // t - 1 maps the targets to the slot codes: the system is -1, child 0 is 0, child 1 is 1.
        // A slot of -2 matches none, so all three scales must remain 1.
        for (int32_t t = 0; t < 3; ++t) EXPECT_EQ(targets[t]->m_fSizeScale, t - 1 == k.slot ? value : 1.0f) << t;
        // No burst has run, so a named system is dead, and a path to nothing gives the same
        // answer.
        EXPECT_EQ(nativekit::Call(kIsDeadAt, {k.path}), 1u);
        value += 1.0f;
    }
}

TEST_F(ParticlePathTest, BurstsKillsAndTheDeadQueriesFollowThePath) {
    constexpr uint16_t kEmitSubBurst = 0x4B8, kEmitBurstAt = 0xA5E, kEmitChildBurst = 0xA68, kIsChildDead = 0x4B9,
                       kIsDead = 0x4B5, kIsDeadAt = 0xA5D, kKillAt = 0xA67, kChildCount = 0x4B7;
    EXPECT_EQ(nativekit::Call(kChildCount), 2u);
    EXPECT_EQ(nativekit::Call(kIsDead), 1u);
    const uint32_t bursts = PAR_g_ulBurstCount.load();
    // This native takes a slot index from 0, unlike a path byte, so 1 is the second child. Its
    // model bursts 3 at a time.
    nativekit::Call(kEmitSubBurst, {1});
    EXPECT_EQ(child(1)->m_lLiveCount, 3);
    EXPECT_EQ(system()->m_lLiveCount, 0);
    EXPECT_EQ(nativekit::Call(kIsChildDead, {1}), 0u);
    EXPECT_EQ(nativekit::Call(kIsChildDead, {0}), 1u);
    EXPECT_EQ(nativekit::Call(kIsChildDead, {16}), 1u);
    EXPECT_EQ(nativekit::Call(kIsDead), 0u) << "a sub-system lives";
    nativekit::Call(kEmitBurstAt, {Path({1})});
    EXPECT_EQ(child(0)->m_lLiveCount, 3);
    nativekit::Call(kEmitSubBurst, {16});   // no slot 16: nothing
    // The empty path picks the object's own system as parent and 0 is the slot below it, so child
    // 0 gets its second burst, 3 + 3 = 6.
    nativekit::Call(kEmitChildBurst, {Path({}), 0});
    EXPECT_EQ(child(0)->m_lLiveCount, 6);
    // Three of the four burst calls reached a system; the one for slot 16 is not counted. The
    // bursting object is the game object, also for a child's burst.
    EXPECT_EQ(PAR_g_ulBurstCount.load(), bursts + 3);
    EXPECT_EQ(PAR_g_poBurstingObject.load(), &object);
    nativekit::Call(kKillAt, {Path({2})});
    EXPECT_EQ(child(1)->m_lLiveCount, 0);
    EXPECT_EQ(nativekit::Call(kIsDeadAt, {Path({2})}), 1u);
    EXPECT_EQ(nativekit::Call(kIsDeadAt, {Path({1})}), 0u);
}

TEST_F(ParticlePathTest, ValuesVectorsModesAndColoursLandOnTheSystem) {
    const MATH_st_Vector a{1, 2, 3}, b{4, 5, 6};
    const AI_Word wa = AI_fn_ulPointerWord(&a), wb = AI_fn_ulPointerWord(&b);
    PAR_cl_ParticleSystemInstance* s = child(1);
    const AI_Word path = Path({2});
    nativekit::Call(0xA60, {path, 2, 9});
    EXPECT_EQ(s->m_ulRate, 2u);
    EXPECT_EQ(s->m_ulBurstMax, 9u);
    nativekit::Call(0xA7A, {path, AI_fn_ulFloatWord(0.5f)});
    nativekit::Call(0xA6B, {path, AI_fn_ulFloatWord(0.25f)});
    EXPECT_EQ(s->m_fLifeScale, 0.5f);
    EXPECT_EQ(s->m_fAlphaScale, 0.25f);
    nativekit::Call(0xA5F, {path, wa, wb});
    EXPECT_EQ(s->m_afStartVelocityMin[2], 3.0f);
    EXPECT_EQ(s->m_afStartVelocityMax[0], 4.0f);
    // Passing b before a tells the targets apart: the first vector becomes the offset, the second
    // the axis.
    nativekit::Call(0xA69, {path, wb, wa});
    EXPECT_EQ(s->m_stEmitterOffset[1], 5.0f);
    EXPECT_EQ(s->m_stEmitAxis[1], 2.0f);
    nativekit::Call(0xA66, {path, wa});
    EXPECT_EQ(s->m_stEmitterOffset[1], 2.0f);
    // Mode 0 takes its pair the other way round.
    nativekit::Call(0xA63, {path, wa, wb});
    EXPECT_EQ(s->m_ulShapeKind, 0u);
    EXPECT_EQ(s->m_stShapeMin[0], 4.0f);
    EXPECT_EQ(s->m_stShapeMax[0], 1.0f);
    nativekit::Call(0xA65, {path, wa, wb});
    EXPECT_EQ(s->m_ulShapeKind, 1u);
    EXPECT_EQ(s->m_stShapeMin[0], 1.0f);
    nativekit::Call(0xA64, {path, AI_fn_ulFloatWord(0.5f), AI_fn_ulFloatWord(2.0f)});
    EXPECT_EQ(s->m_ulShapeKind, 2u);
    EXPECT_EQ(s->m_fRadiusMax, 2.0f);
    nativekit::Call(0xA62, {path, AI_fn_ulFloatWord(1.0f), AI_fn_ulFloatWord(3.0f)});
    EXPECT_EQ(s->m_ulShapeKind, 3u);
    EXPECT_EQ(s->m_fRadiusMin, 1.0f);
    // An unreadable vector changes nothing.
    nativekit::Call(0xA66, {path, 0});
    EXPECT_EQ(s->m_stEmitterOffset[1], 2.0f);

    // 0xA6A takes one pointer to this block, path word first, so the order and width of the fields
    // must stay as they are.
    struct {
        AI_Word path;
        uint32_t start, end;
        float startIntensity, endIntensity;
    } colours{path, 0x80FF0000u, 0xFF00FF00u, 0.5f, 2.0f};
    s->m_bColourOverride = 0;
    nativekit::Call(0xA6A, {AI_fn_ulPointerWord(&colours)});
    EXPECT_EQ(s->m_bColourOverride, 1);
    // The colour words hold alpha in the top byte, then red and green. Intensity scales the colour
    // but not alpha: red 0xFF x 0.5 gives 0.5, green 0xFF x 2 gives 2, and alpha 0x80 stays 128 /
    // 255.
    EXPECT_FLOAT_EQ(s->m_afColourA[0], 0.5f);
    EXPECT_FLOAT_EQ(s->m_afColourA[3], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(s->m_afColourB[1], 2.0f);
    EXPECT_FLOAT_EQ(s->m_afColourB[3], 1.0f);
}

// ---- Sample lifetime ------------------------------------------------------------------------

TEST_F(ParticleNativesTest, SampleLifetimeStepsUntilTheParticleComesDownToTheLimit) {
    constexpr uint16_t kSample = 0xA5B, kSampleChild = 0xA5C;
    // A point emitter whose particles fall at 10 units a second from the
    // object's height, 1.
    for (int k = 0; k < 4; ++k) system()->m_stShapeMin[k] = system()->m_stShapeMax[k] = 0.0f;
    system()->m_fRadiusMin = system()->m_fRadiusMax = 0.0f;
    particlekit::setTable(model, 8, 0.0f, 0.0f, -10.0f);
    particlekit::setTable(model, 9, 0.0f, 0.0f, -10.0f);
    struct Case {
        float limit;
        bool steps;
    } cases[] = {{1.0f, false}, {5.0f, false}, {0.0f, true}, {0.5f, true}};
    // A limit at or above the starting height of 1 ends the sample before its first step.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.limit);
        // The marker -7 stays only if no step ran, which tells a 0 answered without stepping from
        // a 0 found by stepping.
        system()->m_fSimStep = -7.0f;   // what a step would write
        const float t = AI_fn_fWordFloat(nativekit::Call(kSample, {AI_fn_ulFloatWord(k.limit)}));
        if (!k.steps) {
            EXPECT_EQ(t, 0.0f);
            EXPECT_EQ(system()->m_fSimStep, -7.0f) << "the system was not stepped";
            continue;
        }
        const float fall = 1.0f - k.limit;
        // For limit 0 the fall of 1 at speed 10 takes 0.1 s. The particle is only looked at after
        // a step, so the answer may come late, and 0.099 to 0.17 passes.
        EXPECT_GE(t, fall / 10.0f - 0.001f);
        EXPECT_LE(t, fall / 10.0f + 0.07f);
        EXPECT_EQ(system()->m_pstSimMatrix, nullptr) << "no pointer to the native's matrix is kept";
    }
    EXPECT_EQ(system()->m_lLiveCount, 0) << "the sample is no particle of the system";
    EXPECT_EQ(AI_fn_fWordFloat(nativekit::Call(kSampleChild, {0, AI_fn_ulFloatWord(0.0f)})), 0.0f) << "no child 0";
    EXPECT_EQ(AI_fn_fWordFloat(nativekit::Call(kSampleChild, {16, AI_fn_ulFloatWord(0.0f)})), 0.0f);
    object.m_ulIdentity &= ~OBJ_k_Id_Particles;
    EXPECT_EQ(AI_fn_fWordFloat(nativekit::Call(kSample, {AI_fn_ulFloatWord(0.0f)})), 0.0f);
}

// ---- Views and the spawn light ------------------------------------------------------------

TEST_F(ParticleNativesTest, DustSettingsGoToTheViewOfTheIndexOnly) {
    // The kit brings its own current world, so the old pointer is kept here and put back after the
    // kit is destroyed at the end of the block.
    WOR_cl_World* saved = WOR_g_pstCurrentWorld;
    {
        worldkit::World kit;   // one view
        GFX_st_View* view = kit.view;
        nativekit::Call(0xA72, {0, 0x1234});
        nativekit::Call(0xA73, {0, 1});
        nativekit::Call(0xA79, {0, 1, AI_fn_ulFloatWord(1.0f), AI_fn_ulFloatWord(2.0f), AI_fn_ulFloatWord(3.0f)});
        nativekit::Call(0xA77, {0});
        EXPECT_EQ(view->m_stDust.m_ulWord, 0x1234u);
        EXPECT_EQ(view->m_stDust.m_ulFlags, GFX_k_ViewDustOn | GFX_k_ViewDustVector);
        EXPECT_EQ(view->m_stDust.m_stVector.z, 3.0f);
        EXPECT_EQ(view->m_stDust.m_ucReset, 1);
        // 0x100 cut to a byte is 0, so the switch goes off; 0xA79 with 0 then drops the vector
        // flag, which leaves no flag set.
        nativekit::Call(0xA73, {0, 0x100});   // a byte: 0
        nativekit::Call(0xA79, {0, 0, 0, 0, 0});
        EXPECT_EQ(view->m_stDust.m_ulFlags, 0u);
        // Index 1 and 255 name no view of a world with one; the index is a byte.
        for (AI_Word index : {1u, 255u, 0x101u}) {
            nativekit::Call(0xA72, {index, 7});
            nativekit::Call(0xA79, {index, 1, 0, 0, 0});
        }
        EXPECT_EQ(view->m_stDust.m_ulWord, 0x1234u);
        EXPECT_EQ(view->m_stDust.m_ulFlags, 0u);
        WOR_g_pstCurrentWorld = nullptr;
        nativekit::Call(0xA77, {0});   // no world: nothing
    }
    WOR_g_pstCurrentWorld = saved;
    // 0xA6D writes a global record instead of a view, so it needs no kit world. 0x1FF keeps its
    // low byte, 0xFF.
    nativekit::Call(0xA6D, {0x1FF, 0xBEEF});
    EXPECT_EQ(AI_g_stDustSettings.m_ucByte, 0xFF);
    EXPECT_EQ(AI_g_stDustSettings.m_ulWord, 0xBEEFu);
}

TEST_F(ParticleNativesTest, TheSpawnLightIsALightObjectsLightAndMatrixOrNothing) {
    WOR_cl_World* saved = WOR_g_pstCurrentWorld;
    {
        worldkit::World kit(false);
        OBJ_cl_GameObject* lamp = kit.Make(1.0f);
        MATH_st_Matrix lampMatrix = MATH_g_stIdentityMatrix;
        OBJ_st_Extended lampExtended{};
        LIG_st_Light* light = LIG_fn_pstCreateLight();
        lampExtended.pstLight = light;
        // The kit's own position block is set aside, because the lamp borrows a matrix on this
        // stack frame; it goes back before the kit is destroyed.
        void* position = lamp->m_pvTransform;
        lamp->m_pvTransform = &lampMatrix;
        lamp->m_pstExtended = &lampExtended;
        lamp->m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Light;
        nativekit::Call(0xA74, {AI_fn_ulPointerWord(lamp)});
        EXPECT_EQ(PAR_g_pvScriptLight, light);
        EXPECT_EQ(PAR_g_pstScriptLightMatrix, &lampMatrix);
        // The light and matrix pointers are still in place, yet both globals are cleared together:
        // the bit decides.
        lamp->m_ulIdentity &= ~OBJ_k_Id_Light;
        nativekit::Call(0xA74, {AI_fn_ulPointerWord(lamp)});
        EXPECT_EQ(PAR_g_pvScriptLight, nullptr);
        EXPECT_EQ(PAR_g_pstScriptLightMatrix, nullptr);
        nativekit::Call(0xA74, {AI_fn_ulPointerWord(lamp)});
        nativekit::Call(0xA74, {0});
        EXPECT_EQ(PAR_g_pvScriptLight, nullptr);
        // The lamp lets go of the local matrix and extension here, since they end before the kit
        // that owns the lamp.
        lamp->m_pvTransform = position;
        lamp->m_pstExtended = nullptr;
        lamp->m_ulIdentity = OBJ_k_Id_Position;
        LIG_fn_vDestroyLight(light);
    }
    WOR_g_pstCurrentWorld = saved;
}

}  // namespace
