// The world restart: objects back to their loaded state, run-time objects
// out, the tables compacted with the objects' indices following, the
// modules reset only for a main world (the impact marks and pending
// materials with them), the UI requests and the vegetation's
// interactors dropped, the videos of a frozen world freed,
// the sub-worlds back to the initial set; and the key-array helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/CRV.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_Activation.h"
#include "engine/game/world/detail/WOR_MaskedLists.h"
#include "engine/game/world/detail/WOR_Restart.h"
#include "engine/game/world/detail/WOR_Viewports.h"
#include "tests/engine/game/world/HostKit.h"
#include "tests/kit/VideoKit.h"
#include "ui/binding/GUI.h"
#include "ui/widgets/Widgets.h"

namespace {

constexpr OBJ_fl_Identity k_RstPlain = OBJ_k_Id_Position | OBJ_k_Id_InitialTransform;
constexpr OBJ_fl_Identity k_RstVisual = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Visual;

class Restart : public hostkit::Worlds {
protected:
    // A loaded object of the host, active (and visible when it has a visual).
    OBJ_cl_GameObject* Loaded(OBJ_fl_Identity identity) {
        OBJ_cl_GameObject* o = Add(host, identity);
        WOR_fn_vAddGameObject(host, o, WOR_k_SlotActive, WOR_k_SlotActive);
        return o;
    }
    // An object made at run time: only the activity and visibility tables
    // hold it, with the one reference the world took.
    OBJ_cl_GameObject* RunTime(OBJ_fl_Identity identity) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(o, identity);
        OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus | OBJ_k_St_CreatedForAI));
        WOR_fn_vAddGameObject(host, o, WOR_k_SlotActive, WOR_k_SlotActive);
        return o;
    }
    static std::vector<OBJ_cl_GameObject*> ActiveObjects(WOR_cl_World* w) {
        std::vector<OBJ_cl_GameObject*> out;
        for (uint32_t i = 0; i < w->mo_ActiveGameObjectTable.m_ulCount; ++i)
            out.push_back(WOR_fn_pstPairs(&w->mo_ActiveGameObjectTable)[i].poObject);
        return out;
    }
};

TEST_F(Restart, RunTimeObjectsLeaveAndTheTablesCloseUpBehindThem) {
    host->m_ulKind = 1;   // the modules stay out of it
    OBJ_cl_GameObject* early = RunTime(k_RstVisual);
    OBJ_cl_GameObject* a = Loaded(k_RstPlain);
    OBJ_cl_GameObject* late = RunTime(k_RstPlain);
    OBJ_cl_GameObject* b = Loaded(k_RstVisual);
    ASSERT_EQ(ActiveObjects(host), (std::vector<OBJ_cl_GameObject*>{early, a, late, b}));
    const uint32_t liveBefore = OBJ_g_stObjectTable.m_ulLiveCount;

    // The loaded object moved away from where it was loaded.
    *OBJ_fn_pstInitialPositionVector(a) = MATH_st_Vector{1.0f, 2.0f, 3.0f};
    *OBJ_fn_pstPositionVector(a) = MATH_st_Vector{9.0f, 9.0f, 9.0f};

    WOR_fn_vRestartWorld(host, 0, 0);

    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, liveBefore - 2) << "both run-time objects were destroyed";
    EXPECT_EQ(ActiveObjects(host), (std::vector<OBJ_cl_GameObject*>{a, b}));
    EXPECT_EQ(host->mo_ActiveGameObjectTable.m_ulHoleCount, 0u);
    EXPECT_EQ(a->m_uwActivationIndex, 0u) << "moved down: its index follows";
    EXPECT_EQ(b->m_uwActivationIndex, 1u);
    ASSERT_EQ(host->mo_VisibleGameObjectTable.m_ulCount, 1u);
    EXPECT_EQ(WOR_fn_pstPairs(&host->mo_VisibleGameObjectTable)[0].poObject, b);
    EXPECT_EQ(b->m_uwVisibilityIndex, 0u);
    EXPECT_FLOAT_EQ(OBJ_fn_pstPositionVector(a)->x, 1.0f) << "the loaded object is back where it was loaded";
    EXPECT_EQ(hostkit::CountsOf(host).all, 2u);
}

TEST_F(Restart, TheTablesAndBucketsCarryNoHoleAfterwards) {
    host->m_ulKind = 1;
    OBJ_cl_GameObject* a = Loaded(k_RstPlain);
    // An object that left the all-objects table (a hole), and a null navshape entry.
    OBJ_cl_GameObject* left = Add(host, k_RstPlain);
    OBJ_cl_GameObject* c = Add(host, k_RstPlain);
    WOR_fn_vMarkPairFree(&host->mo_AllGameObjectTable, 1);
    OBJ_fn_vReleaseGameObject(left, 0);
    AddNavshape(host, 0);
    WOR_fn_ulPushPointer(&host->mo_NavshapeTable, nullptr);
    host->m_stCategoryBuckets.aulCount[3] = 7;
    host->m_stVisibleBuckets.aulStart[1] = 4;

    WOR_fn_vRestartWorld(host, 0, 0);

    ASSERT_EQ(host->mo_AllGameObjectTable.m_ulCount, 2u);
    EXPECT_EQ(host->mo_AllGameObjectTable.m_ulHoleCount, 0u);
    EXPECT_EQ(WOR_fn_pstPairs(&host->mo_AllGameObjectTable)[0].poObject, a);
    EXPECT_EQ(WOR_fn_pstPairs(&host->mo_AllGameObjectTable)[1].poObject, c);
    EXPECT_EQ(host->mo_NavshapeTable.m_ulCount, 1u) << "the null navshape entry is gone";
    EXPECT_EQ(host->m_stCategoryBuckets.aulCount[3], 0u);
    EXPECT_EQ(host->m_stVisibleBuckets.aulStart[1], 0u);
}

// The modules' state (the timer, the world module's flags, the animation
// channel blocks and queued requests, the outline builder, the AI's path
// curves) and the screen fade are reset for a main world only; the world's
// restart word and counters for every world.
TEST_F(Restart, OnlyAMainWorldResetsTheModules) {
    TIM_fn_vInitModule();
    ASSERT_EQ(ACT_g_pstChannelPool, nullptr);
    ASSERT_EQ(CRV_g_pstCurveTable, nullptr);
    ASSERT_EQ(ACT_g_pstRequestManager, nullptr);
    ASSERT_EQ(GEO_g_pstOutlineBuilder, nullptr);
    ACT_g_pstChannelPool = ACT_fn_pNewChannelPool();
    CRV_st_CurveTable* curves = CRV_g_pstCurveTable = CRV_fn_pNewCurveTable();
    ACT_st_AnimRequestManager* requests = ACT_g_pstRequestManager = ACT_fn_pstNewRequestManager();
    GEO_st_OutlineBuilder builder{};
    BAS_fn_vInitArray(&builder.stPoints);
    BAS_fn_vInitArray(&builder.stRecords);
    GEO_g_pstOutlineBuilder = &builder;
    auto* driver = static_cast<GDRV_cl_Driver*>(MEM_fn_pvAlloc(sizeof(GDRV_cl_Driver)));
    std::memset(static_cast<void*>(driver), 0, sizeof(GDRV_cl_Driver));
    GDRV_g_pstDriver = driver;
    // The renderer's motion history: one kept entry and its twin.
    GDRV_st_RendererContext* savedContext = GDRV_g_pstRenderer;
    GDRV_st_RendererContext context{};
    GDRV_g_pstRenderer = &context;
    std::memset(static_cast<void*>(BAS_fn_pAppend(&context.m_stRenderList)), 0, sizeof(GDRV_st_RenderListEntry));
    std::memset(static_cast<void*>(BAS_fn_pAppend(&context.m_stRenderTwins)), 0, sizeof(GDRV_st_RenderListTwin));
    struct Case {
        uint32_t kind;
        bool reset;
    };
    for (const Case c : {Case{1, false}, Case{3, false}, Case{0, true}}) {
        SCOPED_TRACE(c.kind);
        TIM_g_pstTimer->m_dGameTime = 12.5;
        TIM_g_pstTimer->m_fTimeScale = 0.25f;
        TIM_g_pstTimer->m_fAppliedTimeScale = 0.25f;
        float& channel = ACT_g_pstChannelPool->m_astBlocks[3].m_afValues[0];
        channel = 0.5f;
        if (!curves->apstSlots[7]) {
            curves->apstSlots[7] = CRV_fn_pNewKeyCurve();
            curves->apstSlots[7]->uwRefCount = 1;
            curves->uwCount = 1;
        }
        WOR_g_bObjectDeletionPending = 1;
        WOR_g_ucBucketOverlapFound = 1;
        requests->m_uwRequestCount = 3;
        requests->m_uwObjectCount = 2;
        const MATH_st_Vector point{1.0f, 2.0f, 3.0f};
        const GEO_st_OutlineRecord record{4, 5};
        BAS_fn_ulPushValue(&builder.stPoints, &point);
        BAS_fn_ulPushValue(&builder.stRecords, &record);
        const uint32_t points = builder.stPoints.m_ulCount;
        GDRV_st_ScreenFade& fade = driver->m_stScreenFade;
        fade = GDRV_st_ScreenFade{0x00123456u, 0.5f, 0.5f, 0.25f, 0.25f, 0};
        if (context.m_stRenderList.m_ulCount) BAS_fn_pGetElement(&context.m_stRenderList, 0)->m_ucKeep = 1;

        host->m_ulRestartWord = 5;
        for (uint32_t i = 0; i < WOR_k_RestartCounterCount; ++i) host->m_aulRestartCounters[i] = i + 1;

        host->m_ulKind = c.kind;
        WOR_fn_vRestartWorld(host, 0, 0);
        // The world's own restart state goes whatever its kind.
        EXPECT_EQ(host->m_ulRestartWord, 0u);
        for (uint32_t i = 0; i < WOR_k_RestartCounterCount; ++i) EXPECT_EQ(host->m_aulRestartCounters[i], 0u) << i;
        EXPECT_EQ(TIM_g_pstTimer->m_dGameTime, c.reset ? 0.0 : 12.5);
        EXPECT_EQ(WOR_g_bObjectDeletionPending, c.reset ? 0 : 1);
        EXPECT_EQ(WOR_g_ucBucketOverlapFound, c.reset ? 0 : 1);
        EXPECT_EQ(requests->m_uwRequestCount, c.reset ? 0u : 3u) << "the queued animation requests are forgotten";
        EXPECT_EQ(requests->m_uwObjectCount, c.reset ? 0u : 2u);
        EXPECT_EQ(builder.stPoints.m_ulCount, c.reset ? 0u : points) << "the outline builder is emptied";
        EXPECT_EQ(builder.stRecords.m_ulCount, c.reset ? 0u : points);
        EXPECT_EQ(fade.m_ulColour, c.reset ? 0xFF123456u : 0x00123456u) << "the screen starts covered";
        EXPECT_EQ(fade.m_fHoldLevel, c.reset ? 1.0f : 0.25f);
        EXPECT_EQ(fade.m_fFadeLevel, c.reset ? 1.0f : 0.25f);
        EXPECT_EQ(fade.m_ucDirection, c.reset ? 1 : 0);
        EXPECT_EQ(TIM_g_pstTimer->m_fTimeScale, c.reset ? 1.0f : 0.25f);
        EXPECT_EQ(TIM_g_pstTimer->m_fAppliedTimeScale, c.reset ? 1.0f : 0.25f);
        EXPECT_EQ(channel, c.reset ? 1.0f : 0.5f) << "the channel blocks are laid out again";
        EXPECT_EQ(curves->apstSlots[7] == nullptr, c.reset) << "the curve table is released";
        EXPECT_EQ(curves->uwCount, c.reset ? 0u : 1u);
        EXPECT_EQ(context.m_stRenderList.m_ulCount, c.reset ? 0u : 1u) << "the motion history is dropped";
        EXPECT_EQ(context.m_stRenderTwins.m_ulCount, c.reset ? 0u : 1u);
    }
    GDRV_fn_vFreeRenderList(&context);
    GDRV_g_pstRenderer = savedContext;
    GDRV_g_pstDriver = nullptr;
    MEM_fn_vFree(driver);
    GEO_g_pstOutlineBuilder = nullptr;
    BAS_fn_vFreeArray(&builder.stPoints);
    BAS_fn_vFreeArray(&builder.stRecords);
    ACT_fn_vFreeRequestManager(requests);
    ACT_g_pstRequestManager = nullptr;
    CRV_fn_vFreeCurveTable(curves);
    CRV_g_pstCurveTable = nullptr;
    MEM_fn_vFree(ACT_g_pstChannelPool);
    ACT_g_pstChannelPool = nullptr;
    TIM_fn_vCloseModule();
}

// A main world's restart empties the animation-group list: each group is
// dissolved (the owner loses its group bits, no component keeps a pointer to
// it) and freed. Another world's restart leaves the groups alone.
TEST_F(Restart, AMainWorldRestartDissolvesTheAnimationGroups) {
    OBJ_st_Extended ext[2];
    OBJ_cl_GameObject objects[2];
    std::memset(ext, 0, sizeof(ext));
    std::memset(static_cast<void*>(objects), 0, sizeof(objects));
    for (int i = 0; i < 2; ++i) {
        ext[i].pstAnimation = ACT_fn_pNewAnimComponent();
        objects[i].m_ulIdentity = OBJ_k_Id_Animation | OBJ_k_Id_Extended;
        objects[i].m_pstExtended = &ext[i];
    }
    constexpr uint16_t ownerBits = ACT_k_StateAlways4 | ACT_k_StateAlways5;
    for (const uint32_t kind : {1u, 0u}) {
        SCOPED_TRACE(kind);
        if (!ext[0].pstAnimation->m_pstGroup) ACT_fn_vCreateAnimGroup(&objects[0], &objects[1]);
        ASSERT_EQ(BAS_fn_ulGetCount(&ACT_g_aAnimGroups), 1u);
        host->m_ulKind = kind;
        WOR_fn_vRestartWorld(host, 0, 0);
        const bool reset = kind == 0;
        EXPECT_EQ(BAS_fn_ulGetCount(&ACT_g_aAnimGroups), reset ? 0u : 1u);
        EXPECT_EQ(ext[0].pstAnimation->m_pstGroup == nullptr, reset);
        EXPECT_EQ(ext[1].pstAnimation->m_pstGroup == nullptr, reset);
        EXPECT_EQ((ext[0].pstAnimation->m_uwStateFlags & ownerBits) == 0, reset);
    }
    // Groups can be made again afterwards.
    ACT_fn_vCreateAnimGroup(&objects[0], &objects[1]);
    EXPECT_EQ(BAS_fn_ulGetCount(&ACT_g_aAnimGroups), 1u);
    ACT_fn_vClearAnimGroups();
    ACT_fn_vDeleteAnimComponent(ext[0].pstAnimation);
    ACT_fn_vDeleteAnimComponent(ext[1].pstAnimation);
}

// A main world's restart removes every live impact mark, empties the
// pending projections and forgets the types, and empties the pending
// material releases; the impact manager stays.
TEST_F(Restart, AMainWorldRestartRemovesEveryImpactMarkAndThePendingMaterials) {
    ASSERT_EQ(IMP_g_pstManager, nullptr);
    IMP_st_ImpactManager* impacts = IMP_g_pstManager = IMP_fn_pstCreateManager();
    GFX_st_Visual* owner = GFX_fn_pstCreateVisual();
    for (uint32_t n : {1u, 2u, 5u}) {
        SCOPED_TRACE(n);
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t type = IMP_fn_lGetImpactType(impacts, nullptr, 1.0f + float(i), 0.0f, 5.0f, 1.0f, 0, 0);
            const int32_t mark = IMP_fn_lAllocImpact(impacts, owner, type, true, 0);
            const IMP_st_PendingProjection pending{nullptr, uint32_t(mark), 0, 0, 0, 1};
            BAS_fn_ulPushValue(&impacts->m_stPending, &pending);
        }
        // A run-time copy whose only reference is the pending list's.
        MAT_st_Material* pending = MAT_fn_pCreateMaterial(1);
        pending->m_ulFlags |= MAT_C_MaterialCopy;
        MAT_fn_vAddCopiedMaterial(pending);
        ASSERT_EQ(MAT_g_stCopiedMaterials.m_ulCount, 1u);
        const uint32_t live = MAT_g_ulLiveMaterials;
        host->m_ulKind = 0;
        WOR_fn_vRestartWorld(host, 0, 0);
        EXPECT_EQ(impacts->m_ulLive, 0u);
        EXPECT_EQ(owner->m_lImpactChain, -1);
        EXPECT_EQ(impacts->m_stPending.m_ulCount, 0u);
        EXPECT_EQ(impacts->m_stTypes.m_ulCount, 0u);
        EXPECT_EQ(MAT_g_stCopiedMaterials.m_ulCount, 0u);
        EXPECT_EQ(MAT_g_ulLiveMaterials, live - 1);
    }
    EXPECT_EQ(IMP_g_pstManager, impacts) << "the manager stays";
    IMP_fn_vDestroyManager(impacts);
    EXPECT_EQ(IMP_g_pstManager, nullptr);
    GFX_fn_vDestroyVisual(owner);
    MAT_fn_vFreeCopyList();
}

// Whatever its kind, a restarted world drops the UI requests the AI queued,
// and its vegetation forgets its interactors and the camera cell it saw.
TEST_F(Restart, TheUIRequestsPageStacksAndTheVegetationStartAfresh) {
    VGT_st_Field* field = VGT_fn_pstNewField();
    VGT_st_Layer* layer = VGT_fn_pstNewLayer(0);
    BAS_fn_ulPushValue(&field->m_stLayers, &layer);
    field->m_uwReferenceCount = 1;
    VGT_st_FieldSet* set = VGT_fn_pstNewFieldSet(0, 1);
    BAS_fn_ulPushValue(&set->m_stFields, &field);
    VGT_fn_vMergeFieldSet(host, set);
    VGT_fn_vReleaseFieldSet(set);
    OBJ_cl_GameObject* o = Loaded(k_RstPlain);
    GUI_fn_vInitEngineBinding(false);
    // The stacks never own their pages, but they tell them what happens.
    quarn::Page plainPage;
    quarn::Page* page = &plainPage;

    for (const uint32_t kind : {1u, 0u}) {
        SCOPED_TRACE(kind);
        host->m_ulKind = kind;
        // Queued commands and their texts are dropped unexecuted.
        for (int i = 0; i < 3; ++i) ClearStack(0);
        GUI_fn_pwArenaTake(10);
        quarn::EngineZQV::Get()->GetDisplayStack(1)->PushPage(page, 1, 0);
        quarn::EngineZQV::Get()->GetInputStack(2)->PushPage(page, 1, 0);
        BAS_fn_ulPushValue(&field->m_stCandidates, &o);
        const VGT_st_SortedInteractor sorted{1.0f, o};
        BAS_fn_ulPushValue(&field->m_stSorted, &sorted);
        BAS_fn_ulPushValue(&layer->m_stInteractors, &o);
        field->m_lPreviousCameraCell = 7;

        WOR_fn_vRestartWorld(host, 0, 0);

        EXPECT_EQ(GUI_g_stCommandQueue.m_ulCount, 0u);
        EXPECT_EQ(GUI_g_pwArenaCursor, GUI_g_awCommandArena) << "the arena is rewound";
        EXPECT_TRUE(quarn::EngineZQV::Get()->GetDisplayStack(1)->IsEmpty());
        EXPECT_TRUE(quarn::EngineZQV::Get()->GetInputStack(2)->IsEmpty());
        EXPECT_EQ(field->m_stCandidates.m_ulCount, 0u);
        EXPECT_EQ(field->m_stSorted.m_ulCount, 0u);
        EXPECT_EQ(layer->m_stInteractors.m_ulCount, 0u);
        EXPECT_EQ(field->m_lPreviousCameraCell, -1);
    }
    quarn::AIRequestQueue::Free();
    GUI_fn_vDeleteEngineObject();
}

// Restarts of frozen and running worlds, the current one, another, and
// another record under the current world's key: only a frozen world whose
// key is not the current one is thawed (at its next activation pass, every
// object with it) and queues one lift for every video, after what was
// queued before.
TEST_F(Restart, AFrozenWorldThatIsNotCurrentLiftsTheVideoSuspensionOnce) {
    enum Which { kHost, kOther, kSameKey };
    struct Case {
        uint8_t frozen;
        Which which;
        bool lifts;
    };
    for (const Case c : {Case{0, kOther, false}, Case{1, kHost, false}, Case{1, kSameKey, false},
                         Case{1, kOther, true}}) {
        SCOPED_TRACE(testing::Message() << "frozen " << int(c.frozen) << " world " << c.which);
        videokit::ManagerScope scope;
        VID_fn_vPausePlayer(7);   // queued before the restart
        WOR_cl_World* other = SubWorld(c.which == kSameKey ? host->m_ulKey : 0x300);
        WOR_cl_World* w = c.which == kHost ? host : other;
        w->m_ucFreezeMode = c.frozen;
        w->m_ulFreezeRequest = 0;
        w->m_ulFreezeMask = 0x20;
        const uint32_t kind = w->m_ulKind;
        w->m_ulKind = 1;
        WOR_fn_vRestartWorld(w, 0, 0);
        w->m_ulKind = kind;

        std::vector<VID_cl_CommandAction*> actions;
        scope.ForEachCommand([&](VID_cl_ManagerCommand* command) {
            actions.push_back(dynamic_cast<VID_cl_CommandAction*>(command));
        });
        ASSERT_EQ(actions.size(), c.lifts ? 2u : 1u);
        ASSERT_NE(actions[0], nullptr);
        EXPECT_EQ(actions[0]->m_ulHandle, 7u) << "what was queued before runs first";
        if (c.lifts) {
            ASSERT_NE(actions[1], nullptr);
            EXPECT_EQ(actions[1]->m_ulHandle, VID_k_AllVideos);
            EXPECT_EQ(actions[1]->m_ulAction, static_cast<uint32_t>(VID_k_ActionLiftSuspension));
        }
        EXPECT_EQ(w->m_ulFreezeRequest, c.lifts ? 2u : 0u) << "thawed at the next activation pass";
        EXPECT_EQ(w->m_ulFreezeMask, c.lifts ? 0xFFFFFFFFu : 0x20u) << "every object thaws with it";
        w->m_ucFreezeMode = 0;
        w->m_ulFreezeRequest = 0;
        WOR_fn_vReleaseWorldAtOnce(other, 0);
    }
}

// Sub-worlds: the world's own includes stay included, its preloaded ones stay
// loaded, other included and loaded worlds go unless they are of kind 3.
TEST_F(Restart, IncludedWorldsComeBackToTheInitialSet) {
    WOR_cl_World* kept = SubWorld(0x201);
    WOR_cl_World* stranger = SubWorld(0x202);
    WOR_cl_World* never = SubWorld(0x203);
    never->m_ulKind = 3;
    WOR_cl_World* preloaded = SubWorld(0x204);
    WOR_cl_World* extra = SubWorld(0x205);
    const uint32_t includeKey = 0x201, preloadKey = 0x204;
    WOR_fn_ulAppendKey(&host->m_stIncludeKeys, &includeKey);
    WOR_fn_ulAppendKey(&host->m_stPreloadKeys, &preloadKey);
    for (WOR_cl_World* w : {kept, stranger, never}) WOR_fn_vIncludeWorld(host, w, 0, 1);
    for (WOR_cl_World* w : {preloaded, extra}) WOR_fn_vAddLoadedSubWorld(host, w);
    // The objects of the worlds that go are destroyed with them.
    Add(stranger, k_RstPlain);
    Add(extra, k_RstPlain);
    Add(kept, k_RstPlain);
    const uint32_t liveBefore = OBJ_g_stObjectTable.m_ulLiveCount;

    WOR_fn_vRestoreIncludedWorlds(host);

    std::vector<WOR_cl_World*> included(BAS_fn_pGetData(&host->m_stIncludedWorlds),
                                        BAS_fn_pGetData(&host->m_stIncludedWorlds) + host->m_stIncludedWorlds.m_ulCount);
    std::vector<WOR_cl_World*> loaded(BAS_fn_pGetData(&host->m_stKeptSubWorlds),
                                      BAS_fn_pGetData(&host->m_stKeptSubWorlds) + host->m_stKeptSubWorlds.m_ulCount);
    EXPECT_EQ(included, (std::vector<WOR_cl_World*>{kept, never}));
    EXPECT_EQ(loaded, (std::vector<WOR_cl_World*>{preloaded}));
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, liveBefore - 2) << "the stranger and the extra world were unloaded";
}

TEST_F(Restart, NotForAWorldThatIsNotAMainWorld) {
    host->m_ulKind = 2;
    WOR_cl_World* extra = SubWorld(0x205);
    WOR_fn_vAddLoadedSubWorld(host, extra);
    WOR_fn_vRestoreIncludedWorlds(host);
    EXPECT_EQ(host->m_stKeptSubWorlds.m_ulCount, 1u);
}

// ---- Key arrays ------------------------------------------------------------------------------------
TEST(RestartKeys, AppendWriteAndCount) {
    BAS_fn_vInitScratchArea();
    BAS_st_Array<uint32_t> a, b;
    BAS_fn_vInitArray(&a);
    BAS_fn_vInitArray(&b);
    const uint32_t one = 1, two = 2, three = 3;
    WOR_fn_ulAppendKey(&a, &one);
    WOR_fn_ulAppendKey(&b, &two);
    WOR_fn_ulAppendKey(&b, &three);
    WOR_fn_vAppendKeyArray(&a, &b);
    WOR_fn_vAppendKeyArray(&a, nullptr);
    ASSERT_EQ(a.m_ulCount, 3u);
    EXPECT_EQ(*BAS_fn_pGetElement(&a, 2), 3u);

    struct Case {
        uint32_t position, count;
        std::vector<uint32_t> expected;
    };
    const uint32_t source[] = {7, 8};
    for (const Case& c : {Case{1, 1, {1, 7, 3}}, Case{2, 2, {1, 2, 7, 8}}, Case{5, 1, {1, 2, 3, 0xFFFFFFFFu, 0xFFFFFFFFu, 7}},
                          Case{0, 0, {1, 2, 3}}}) {
        BAS_st_Array<uint32_t> k;
        BAS_fn_vInitArray(&k);
        WOR_fn_vAppendKeyArray(&k, &a);
        WOR_fn_vWriteKeysAt(&k, c.position, c.count, source);
        EXPECT_EQ(std::vector<uint32_t>(BAS_fn_pGetData(&k), BAS_fn_pGetData(&k) + k.m_ulCount), c.expected)
            << "at " << c.position << " count " << c.count;
        BAS_fn_vFreeArray(&k);
    }
    WOR_fn_vSetKeyCount(&a, 1);
    EXPECT_EQ(a.m_ulCount, 1u);
    BAS_fn_vFreeArray(&a);
    BAS_fn_vFreeArray(&b);
}

}  // namespace

// ---- World-masked object lists held by a world ----------------------------------------------------
namespace {

// A list of two elements whose first holds a loaded object (one reference,
// the list's); the second has no key.
OBJ_st_MaskedObjectList* MaskedListWithObject(OBJ_cl_GameObject** object) {
    OBJ_st_MaskedObjectList* list = OBJ_fn_pNewMaskedObjectList(2);
    *object = OBJ_fn_poAllocGameObject();
    OBJ_fn_vChangeIdentityFlags(*object, k_RstPlain);
    OBJ_fn_vAddReference(*object);
    list->apoObjects[0] = *object;
    list->aulRequested[0] = 1;
    for (uint32_t& word : list->aaulMasks[0]) word = 0xFFFFFFFFu;
    list->aulKeys[0] = 0x1234;
    list->aulKeys[1] = 0xFFFFFFFFu;
    return list;
}

}  // namespace

// The world's reference goes with the world: the last one frees the list and
// its objects, another holder keeps both.
TEST_F(Restart, AReleasedWorldReleasesItsMaskedLists) {
    for (const uint16_t otherHolders : {uint16_t(0), uint16_t(1)}) {
        SCOPED_TRACE(otherHolders);
        WOR_cl_World* sub = SubWorld(0x400);
        OBJ_cl_GameObject* object = nullptr;
        OBJ_st_MaskedObjectList* list = MaskedListWithObject(&object);
        list->uwReferenceCount = otherHolders;
        WOR_fn_vAddMaskedObjectList(sub, list);
        WOR_fn_vAddMaskedObjectList(sub, list);   // once per list
        EXPECT_EQ(list->uwReferenceCount, otherHolders + 1);
        const uint32_t live = OBJ_g_stObjectTable.m_ulLiveCount;

        WOR_fn_vReleaseWorldAtOnce(sub, 0);

        if (otherHolders == 0) {
            EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, live - 1) << "the list's object went with it";
        } else {
            EXPECT_EQ(list->uwReferenceCount, 1u);
            EXPECT_EQ(list->apoObjects[0], object) << "the other holder keeps the list and its object";
            OBJ_fn_vReleaseMaskedObjectList(list);
            EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, live - 1);
        }
    }
}

// A restart keeps the world's lists and brings their objects in line with the
// world mask: an element whose mask no longer overlaps lets its object go.
TEST_F(Restart, ARestartKeepsTheMaskedListsInLineWithTheWorldMask) {
    host->m_ulKind = 1;
    OBJ_cl_GameObject* object = nullptr;
    OBJ_st_MaskedObjectList* list = MaskedListWithObject(&object);
    WOR_fn_vAddMaskedObjectList(host, list);
    for (uint32_t& word : list->aaulMasks[0]) word = 0;
    const uint32_t live = OBJ_g_stObjectTable.m_ulLiveCount;

    WOR_fn_vRestartWorld(host, 0, 0);

    ASSERT_EQ(host->m_stMaskedObjectLists.m_ulCount, 1u);
    EXPECT_EQ(list->apoObjects[0], nullptr);
    EXPECT_EQ(list->aulRequested[0], 0u);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, live - 1);
}
