// The hand-over between the frame's tasks and the drawing, on real worker
// threads with the engine's own "ResetSafeData", "StoreSafeData" and "Draw"
// bodies: the store copies effect sets and visuals shallowly before the AI
// runs, so what the AI's operations free in the frame must keep its bytes
// until "Draw" has read the copies; a restart the AI makes after the store
// must survive the write-back; and the draw list's copy must give its
// material references back where no other task changes the same counts.
//
// Each operation that frees is followed by blocks of the freed sizes filled
// with 0x41, as another record would take them from the heap: a copy read
// from a freed block then shows the fill (and, where freed blocks are
// poisoned, the sanitizer reports it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/program/frame/ENG_Loop.h"
#include "engine/program/frame/detail/THR_Scheduler.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/world/WOR_Scene.h"
#include "engine/game/world/WOR.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/engine/program/frame/SchedulerKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

constexpr uint32_t kDhoFrames = 60;
constexpr uint32_t kDhoObjects = 8;
constexpr uint8_t kDhoComponents = 3;
constexpr uint8_t kDhoLayers = 3;

// What the bodies share. The AI and loader hooks run in their tasks; the
// check runs inside "Draw", as a command of the drawn list.
struct DhoState {
    WOR_cl_World* world = nullptr;
    std::vector<OBJ_cl_GameObject*> objects;
    std::vector<OBJ_cl_GameObject*> visible;
    std::vector<void*> fill;  // the AI's: blocks that took freed sizes
    std::function<void()> ai, loader, check;
    uint32_t frame = 0;              // the main thread's, between frames
    uint32_t checks = 0, wrong = 0;  // Draw's
    MAT_st_Material* material = nullptr;
};
DhoState g_dho;

// Another record takes the freed blocks: one of each size, filled.
void DhoTakeFreed(std::initializer_list<uint32_t> blockSizes) {
    for (uint32_t size : blockSizes) {
        if (!size) continue;
        void* p = MEM_fn_pvAlloc(size - 8);
        std::memset(p, 0x41, size - 8);
        g_dho.fill.push_back(p);
    }
}
uint32_t DhoBlockSize(const void* p) { return p ? MEM_fn_ulBlockSize(p) : 0; }

uint8_t DhoCheckCommand(WOR_cl_World*, GFX_st_DrawCommand*, uint8_t input) {
    ++g_dho.checks;
    if (g_dho.check) g_dho.check();
    return input;
}

int32_t DhoAI(int32_t) {
    for (void* p : g_dho.fill) MEM_fn_vFree(p);
    g_dho.fill.clear();
    if (g_dho.ai) g_dho.ai();
    return 0;
}
int32_t DhoLoader(int32_t) {
    if (g_dho.loader) g_dho.loader();
    return 0;
}

THR_tdpfn_lTaskBody EngineBody(const char* name) {
    const ENG_st_Task* table = ENG_fn_pstGetTaskTable();
    for (uint32_t i = 0; i < ENG_k_TaskCount; ++i)
        if (std::string(table[i].m_szName) == name) return table[i].m_pfnBody;
    return nullptr;
}

void DhoPushCheck() {
    GFX_st_DrawCommand* c = GFX_fn_pstPushDrawRecord(&g_dho.world->m_stDrawCommands);
    c->pfnCallback = DhoCheckCommand;
}

// Frames on the engine's graph in small: the reset and the store, the AI
// after the store, "Draw" after the AI (as "Special FX" orders it), and the
// loader after the AI, beside "Draw".
class DrawHandOver : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        g_dho = DhoState{};
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        SAF_fn_vCreateBuffer();
        g_dho.world = static_cast<WOR_cl_World*>(std::calloc(1, sizeof(WOR_cl_World)));
        m_previousWorld = WOR_g_pstCurrentWorld;
        WOR_g_pstCurrentWorld = g_dho.world;
    }
    void TearDown() override {
        for (void* p : g_dho.fill) MEM_fn_vFree(p);
        GFX_fn_vReleaseDrawListCopy();
        GFX_fn_vFreeStaleDrawRecords(g_dho.world);
        BAS_fn_vFreeArray(&g_dho.world->m_stDrawCommands);
        for (OBJ_cl_GameObject* o : g_dho.objects) OBJ_fn_vReleaseGameObject(o, 0);
        SAF_fn_vDestroyBuffer();
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        WOR_g_pstCurrentWorld = m_previousWorld;
        std::free(g_dho.world);
        g_dho = DhoState{};
    }

    OBJ_cl_GameObject* NewObject(OBJ_fl_Identity identity) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(o, identity);
        OBJ_fn_vAddReference(o);
        g_dho.objects.push_back(o);
        return o;
    }
    // The objects drawn: the visible buckets' effects section.
    void MakeVisible() {
        g_dho.visible = g_dho.objects;
        g_dho.world->m_stVisibleBuckets.ppoBlock = g_dho.visible.data();
        g_dho.world->m_stVisibleBuckets.aulCount[WOR_k_VisEffects] = uint32_t(g_dho.visible.size());
    }

    // Runs the frames; between two frames `between` runs on the main thread.
    void RunFrames(const std::function<void()>& between = {}) {
        servicekit::Scoped<LIG_st_Services> safeServices(
            LIG_g_stServices, LIG_k_stDefaultServices, {nullptr, nullptr, &SAF_fn_pvReserve, &SAF_fn_pvHandleAddress, &SAF_fn_pstGetLightCopy,
                               &GFX_fn_bIsStoringSafeData});
        THR_tdpfn_lTaskBody reset = EngineBody("ResetSafeData"), store = EngineBody("StoreSafeData"),
                            draw = EngineBody("Draw");
        ASSERT_TRUE(reset && store && draw);
        ENG_st_Task table[6] = {};
        schedulerkit::SetTask(&table[0], "ResetSafeData", reset, 0, {});
        schedulerkit::SetTask(&table[1], "StoreSafeData", store, 1, {reset});
        schedulerkit::SetTask(&table[2], "AI", DhoAI, 2, {store});
        schedulerkit::SetTask(&table[3], "Real time loading after AI", DhoLoader, 3, {DhoAI});
        schedulerkit::SetTask(&table[4], "Draw", draw, 4, {DhoAI, store});
        schedulerkit::SchedulerScope scheduler(GetParam(), true);
        ASSERT_TRUE(ENG_fn_bBuildTaskGraphFrom(table));
        for (uint32_t frame = 0; frame < kDhoFrames; ++frame) {
            g_dho.frame = frame;
            THR_fn_vDispatchFrameJobs();
            if (between) between();
        }
    }

    WOR_cl_World* m_previousWorld = nullptr;
};

// ---- Effect sets freed or reallocated by the AI after the store -------------------------------

constexpr OBJ_fl_Identity kDhoSetObject = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_EffectSet;

GFX_st_EffectSet* DhoLiveSet(OBJ_cl_GameObject* o) {
    return o->m_pstExtended ? o->m_pstExtended->pstEffectSet : nullptr;
}

// The components of the set carry the frame that made them.
void DhoMarkComponents(GFX_st_EffectSet* set, uint32_t frame) {
    if (set->m_ucComponentCount != kDhoComponents) GFX_fn_vSetEffectComponentCount(set, kDhoComponents);
    for (uint32_t i = 0; i < kDhoComponents; ++i) set->m_pstComponents[i].m_ulId = 1000u + frame;
}

// Draw: each set's copy walks to components of the frame that was stored.
void DhoCheckSets() {
    for (OBJ_cl_GameObject* o : g_dho.objects) {
        const GFX_st_EffectSet* copy = SAF_fn_pstGetObjectEffectSet(o);
        bool right =
            copy && copy != DhoLiveSet(o) && copy->m_ucComponentCount == kDhoComponents && copy->m_ppstComponents;
        for (uint32_t i = 0; right && i < kDhoComponents; ++i)
            right = copy->m_ppstComponents[i] == copy->m_pstComponents + i &&
                    copy->m_ppstComponents[i]->m_ulId == 1000u + g_dho.frame;
        if (!right) ++g_dho.wrong;
    }
}

struct SetOperation {
    const char* name;
    void (*run)(OBJ_cl_GameObject*);
};

// The effect-set bit cleared (the set destroyed) and set again.
void DhoRecreateSet(OBJ_cl_GameObject* o) {
    GFX_st_EffectSet* set = DhoLiveSet(o);
    const uint32_t sizes[3] = {DhoBlockSize(set), DhoBlockSize(set->m_pstComponents),
                               DhoBlockSize(set->m_ppstComponents)};
    OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity & ~OBJ_k_Id_EffectSet);
    DhoTakeFreed({sizes[0], sizes[1], sizes[2]});
    OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_EffectSet);
}
// The component arrays reallocated, as a restart from a larger resource does.
void DhoResizeComponents(OBJ_cl_GameObject* o) {
    GFX_st_EffectSet* set = DhoLiveSet(o);
    const uint32_t sizes[2] = {DhoBlockSize(set->m_pstComponents), DhoBlockSize(set->m_ppstComponents)};
    GFX_fn_vSetEffectComponentCount(set, 2 * kDhoComponents + 2);
    DhoTakeFreed({sizes[0], sizes[1]});
}

class DrawHandOverSets : public DrawHandOver {};

TEST_P(DrawHandOverSets, TheCopyOfASetFreedOrResizedByTheAIIsDrawnFromIntactBlocks) {
    static constexpr SetOperation kOperations[] = {
        {"the effect-set identity bit cleared and set", DhoRecreateSet},
        {"the component arrays reallocated", DhoResizeComponents},
    };
    for (const SetOperation& op : kOperations) {
        SCOPED_TRACE(op.name);
        for (uint32_t i = 0; i < kDhoObjects; ++i) DhoMarkComponents(DhoLiveSet(NewObject(kDhoSetObject)), 0);
        MakeVisible();
        DhoPushCheck();
        g_dho.check = DhoCheckSets;
        g_dho.ai = [&op] {
            for (OBJ_cl_GameObject* o : g_dho.objects) {
                op.run(o);
                DhoMarkComponents(DhoLiveSet(o), g_dho.frame + 1);
            }
        };
        RunFrames();
        EXPECT_GE(g_dho.checks, kDhoFrames - 1);
        EXPECT_EQ(g_dho.wrong, 0u);
        EXPECT_EQ(MEM_fn_ulHeldCount(), 0u) << "the hold ended with the drawing";
        TearDown();
        SetUp();
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, DrawHandOverSets, ::testing::Values(2u, 4u, 8u));

// ---- A private model freed by the AI's reset of the visual ------------------------------------

constexpr OBJ_fl_Identity kDhoVisualObject = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Visual;

class DrawHandOverModels : public DrawHandOver {};

TEST_P(DrawHandOverModels, AVisualsPrivateModelFreedByAResetIsDrawnFromIntactBlocks) {
    GRO_st_Model* shared = GRO_fn_pstCreateModel(2);
    GRO_fn_vAddModelRef(shared);
    for (uint32_t i = 0; i < kDhoObjects; ++i) {
        GFX_st_Visual* v = NewObject(kDhoVisualObject)->m_pstVisual;
        GFX_fn_vSetVisualModel(v, shared);
        GFX_fn_vMakeVisualModelPrivate(v);
        v->m_pstModel->m_stBox.stMin.x = 0.0f;
    }
    g_dho.visible = g_dho.objects;
    g_dho.world->m_stVisibleBuckets.ppoBlock = g_dho.visible.data();
    g_dho.world->m_stVisibleBuckets.aulCount[WOR_k_VisVisuals] = kDhoObjects;
    DhoPushCheck();
    g_dho.check = [shared] {
        for (OBJ_cl_GameObject* o : g_dho.objects) {
            const GFX_st_Visual* copy = SAF_fn_pstGetObjectVisual(o);
            const GRO_st_Model* m = copy ? copy->m_pstModel : nullptr;
            if (!m || copy == o->m_pstVisual || m == shared || m->m_ucElementCount != 2 ||
                m->m_stBox.stMin.x != float(g_dho.frame))
                ++g_dho.wrong;
        }
    };
    // The reset gives the private model up; the visual then takes a new one
    // for the next frame.
    g_dho.ai = [] {
        for (OBJ_cl_GameObject* o : g_dho.objects) {
            GFX_st_Visual* v = o->m_pstVisual;
            const uint32_t size = DhoBlockSize(v->m_pstModel);
            GFX_fn_vRefreshVisual(v);
            DhoTakeFreed({size});
            GFX_fn_vMakeVisualModelPrivate(v);
            v->m_pstModel->m_stBox.stMin.x = float(g_dho.frame + 1);
        }
    };
    RunFrames();
    EXPECT_GE(g_dho.checks, kDhoFrames - 1);
    EXPECT_EQ(g_dho.wrong, 0u);
    for (OBJ_cl_GameObject* o : g_dho.objects) OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity & ~OBJ_k_Id_Visual);
    GRO_fn_vReleaseModel(shared);
}

INSTANTIATE_TEST_SUITE_P(Threads, DrawHandOverModels, ::testing::Values(2u, 4u, 8u));

// ---- A screen sprite whose material the AI released -------------------------------------------

class DrawHandOverSprites : public DrawHandOver {};

TEST_P(DrawHandOverSprites, ASpritesMaterialLivesAsLongAsTheListDrawsIt) {
    const uint32_t live = MAT_g_ulLiveMaterials;
    // Frame 1's AI pushes the sprite with a material of its own, then gives
    // its own reference up; the list draws the sprite every frame after.
    g_dho.ai = [] {
        if (g_dho.frame != 1) return;
        MAT_st_Material* m = MAT_fn_pCreateMaterial(kDhoLayers);
        m->m_uwRefCount = 1;
        g_dho.material = m;
        GFX_fn_pstPushScreenSpriteCommand(g_dho.world, m, 1, 0.0f, 0.0f, 0.5f, 0.5f);
        DhoPushCheck();
        const uint32_t size = DhoBlockSize(m);
        MAT_fn_vReleaseMaterial(m);
        DhoTakeFreed({size});
    };
    g_dho.check = [] {
        // The copy's sprite command is the one before this check.
        const GFX_st_DrawCommand* first = BAS_fn_pGetElement(&SAF_fn_poGetWorldCopy()->m_stDrawCommands, 0);
        const auto* m = reinterpret_cast<const MAT_st_Material*>(first->aulArguments[0]);
        if (first->pfnCallback != GFX_fn_bScreenSpriteCommand || m != g_dho.material ||
            m->m_ucLayerCount != kDhoLayers || m->m_uwRefCount == 0)
            ++g_dho.wrong;
    };
    RunFrames();
    EXPECT_GE(g_dho.checks, kDhoFrames - 3);
    EXPECT_EQ(g_dho.wrong, 0u);
    // The list and its last copy hold the material; emptying both frees it.
    EXPECT_EQ(MAT_g_ulLiveMaterials, live + 1);
    GFX_fn_vReleaseDrawListCopy();
    GFX_fn_vFreeStaleDrawRecords(g_dho.world);
    EXPECT_EQ(MAT_g_ulLiveMaterials, live);
}

INSTANTIATE_TEST_SUITE_P(Threads, DrawHandOverSprites, ::testing::Values(2u, 4u, 8u));

// ---- A restart the AI made after the store ----------------------------------------------------

class DrawHandOverRestart : public DrawHandOver {};

TEST_P(DrawHandOverRestart, TheWriteBackKeepsARestartMadeAfterTheStore) {
    for (uint32_t i = 0; i < kDhoObjects; ++i) DhoMarkComponents(DhoLiveSet(NewObject(kDhoSetObject)), 0);
    MakeVisible();
    // Stored not restarted; the AI restarts every set, as a start of all
    // its effects does.
    g_dho.ai = [] {
        for (OBJ_cl_GameObject* o : g_dho.objects) GFX_fn_vRestartEffectSet(DhoLiveSet(o));
    };
    uint32_t erased = 0, frames = 0;
    RunFrames([&] {
        for (OBJ_cl_GameObject* o : g_dho.objects) {
            GFX_st_EffectSet* set = DhoLiveSet(o);
            if (!(set->m_ulFlags & GFX_k_FxRestarted)) ++erased;
            set->m_ulFlags &= ~GFX_k_FxRestarted;
        }
        ++frames;
    });
    EXPECT_EQ(frames, kDhoFrames);
    EXPECT_EQ(erased, 0u);
}

TEST(DrawHandOverWriteBack, OnlyWhatTheDrawingChangedOnTheCopyGoesBack) {
    OBJ_fn_vInitObjectTable();
    OBJ_fn_vInitExtendedPool();
    SAF_fn_vCreateBuffer();
    OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
    OBJ_fn_vChangeIdentityFlags(o, kDhoSetObject);
    OBJ_fn_vAddReference(o);
    GFX_st_EffectSet* set = DhoLiveSet(o);
    // {restarted at the store, on the copy after drawing, live after the
    // store, expected live after the write-back}
    struct Case {
        bool stored, drawn, live, expected;
    };
    // clang-format off
    static constexpr Case kCases[] = {
        {false, false, true, true},    // restarted after the store: kept
        {false, false, false, false},
        {true, true, false, false},    // cleared after the store: kept
        {true, true, true, true},
        {true, false, true, false},    // the drawing cleared it: goes back
        {false, true, false, true},    // the drawing set it: goes back
        {true, false, false, false},
        {false, true, true, true},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.stored << c.drawn << c.live);
        SAF_fn_vResetBuffer();
        set->m_ulFlags = c.stored ? GFX_k_FxRestarted : 0u;
        ASSERT_TRUE(SAF_fn_bStoreObjectOnce(o));
        GFX_st_EffectSet* copy = SAF_fn_pstEntryEffectSet(SAF_fn_pstGetObjectEntry(o));
        ASSERT_NE(copy, nullptr);
        copy->m_ulFlags = c.drawn ? GFX_k_FxRestarted : 0u;
        set->m_ulFlags = c.live ? GFX_k_FxRestarted : 0u;
        SAF_fn_vWriteBackObject(o, true);
        EXPECT_EQ((set->m_ulFlags & GFX_k_FxRestarted) != 0, c.expected);
        SAF_fn_vEndDraw();
    }
    OBJ_fn_vReleaseGameObject(o, 0);
    SAF_fn_vDestroyBuffer();
    OBJ_fn_vCloseExtendedPool();
    OBJ_fn_vCloseObjectTable();
}

INSTANTIATE_TEST_SUITE_P(Threads, DrawHandOverRestart, ::testing::Values(2u, 4u, 8u));

// ---- Material counts: the draw-list copy against the loader ----------------------------------

class DrawHandOverCounts : public DrawHandOver {};

// The AI appends a quad of the material every frame; the loader, beside
// "Draw", takes a reference on the same material and gives it back, as a
// request for a record already loaded does. Under ThreadSanitizer a count
// that "Draw" changes shows as a race; everywhere the count must come out
// whole.
TEST_P(DrawHandOverCounts, NoMaterialCountChangesBesideTheLoader) {
    MAT_st_Material* m = MAT_fn_pCreateMaterial(1);
    m->m_uwRefCount = 1;
    g_dho.material = m;
    g_dho.ai = [m] {
        GFX_fn_vFreeStaleDrawRecords(g_dho.world);
        auto* quad = static_cast<GFX_st_DrawQuadRecord*>(MEM_fn_pvAlloc(sizeof(GFX_st_DrawQuadRecord)));
        *quad = GFX_st_DrawQuadRecord{};
        quad->m_pstMaterial = m;
        ++m->m_uwRefCount;
        GFX_fn_pstPushObjectCallCommand(g_dho.world, nullptr, reinterpret_cast<MAT_st_Material**>(quad));
    };
    g_dho.loader = [m] {
        for (int i = 0; i < 16; ++i) {
            ++m->m_uwRefCount;
            MAT_fn_vReleaseMaterial(m);
        }
    };
    RunFrames();
    // The live list and the last copy hold one reference each.
    EXPECT_EQ(m->m_uwRefCount, 3);
    GFX_fn_vReleaseDrawListCopy();
    GFX_fn_vFreeStaleDrawRecords(g_dho.world);
    EXPECT_EQ(m->m_uwRefCount, 1);
    MAT_fn_vReleaseMaterial(m);
}

INSTANTIATE_TEST_SUITE_P(Threads, DrawHandOverCounts, ::testing::Values(2u, 4u, 8u));

}  // namespace
