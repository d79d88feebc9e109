// Activation, visibility and the object tables of a world: the incremental
// passes at their rates, deferred deletion, the hysteresis of the visibility
// bands, bucket filling, and the tables' consistency under random traffic.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "tests/kit/Kit.h"
#include "tests/kit/WorldKit.h"

namespace {

using worldkit::ActivitySlot;
using worldkit::Live;
using worldkit::VisibilitySlot;
using worldkit::World;
// Unit of distance for the visibility tests. Objects are placed at multiples of it, so the nominal
// limits between the visible list and bands 2, 1 and 0 read as 1, 2 and 4 D.
constexpr float D = worldkit::kRange;

// Shared by every call of CountAndKeep, whose context pointer is null here, so it must be reset
// before each case.
uint32_t g_seen;
bool CountAndKeep(WOR_cl_World*, OBJ_cl_GameObject*, void*) {
    ++g_seen;
    return true;
}

// One call visits count * percent / 100 + 1 entries in whole numbers, but no more than the table
// holds. The + 1 keeps a short table moving: 10 entries at 2 percent give 0 + 1.
TEST(WorldTablePass, SliceIsCountTimesRatePlusOne) {
    struct Case {
        uint32_t count, percent, perFrame;
    };
    // Worked out: 100 at 2 percent gives 2 + 1 = 3, 100 at 34 percent gives 35, and 7 at 100
    // percent would give 8 but stops at 7.
    for (const Case c : {Case{10, 2, 1}, Case{100, 2, 3}, Case{100, 34, 35}, Case{7, 100, 7}}) {
        World world(false);
        WOR_st_ObjectTable& t = world.w->mao_InactiveGameObjectTable;
        // Pushed straight into the table rather than through WOR_fn_vAddGameObject, as only the
        // slicing is under test.
        for (uint32_t i = 0; i < c.count; ++i) WOR_fn_ulPushPointer(&t, world.Make(0.0f));
        g_seen = 0;
        WOR_fn_vRunTablePass(world.w, &t, false, false, c.percent, CountAndKeep, nullptr);
        EXPECT_EQ(g_seen, std::min(c.perFrame, c.count)) << c.count << " at " << c.percent;
        // The cursor goes on from there, and the pass wraps at the end.
        uint32_t frames = 1;
        // A read cursor of 0 means the pass has reached the end and wrapped. The 7-entry case is
        // there after the first call, so the loop does not run and frames stays 1.
        while (t.m_ulReadCursor != 0) {
            WOR_fn_vRunTablePass(world.w, &t, false, false, c.percent, CountAndKeep, nullptr);
            ++frames;
        }
        EXPECT_EQ(g_seen, c.count);
        // Count divided by slice, rounded up: 100 entries at 3 a call take (100 + 2) / 3 = 34
        // calls.
        EXPECT_EQ(frames, (c.count + c.perFrame - 1) / c.perFrame);
    }
}

TEST(WorldTablePass, HolesAreCompactedAndIndicesFollow) {
    World world(false);
    std::vector<OBJ_cl_GameObject*> objects;
    for (int i = 0; i < 10; ++i) {
        objects.push_back(world.Make(0.0f));
        WOR_fn_vAddGameObject(world.w, objects.back(), WOR_k_SlotInactive, 0);
    }
    // The bit keeps the objects in the inactive list during the pass below. Without it they would
    // be activated, and the expected count of 6 would not hold.
    for (OBJ_cl_GameObject* o : objects) o->m_uwStatus |= OBJ_k_St_Inactive;
    WOR_st_ObjectTable& t = world.w->mao_InactiveGameObjectTable;
    // A removal only turns the entry into a hole, even at the end of the table (index 9), so the
    // count stays 10 and the other objects' indices remain valid until a pass compacts the table.
    for (int i : {1, 4, 5, 9}) WOR_fn_vRemoveGameObject(objects[i], world.w);
    EXPECT_EQ(t.m_ulCount, 10u);
    EXPECT_EQ(t.m_ulHoleCount, 4u);
    WOR_fn_vComputeActivation(world.w);
    EXPECT_EQ(t.m_ulCount, 6u);
    EXPECT_EQ(t.m_ulHoleCount, 0u);
    // Compaction moves entries down, so the index kept in each object has to be rewritten with its
    // entry.
    for (uint32_t i = 0; i < t.m_ulCount; ++i) {
        auto* o = static_cast<OBJ_cl_GameObject*>(t.m_ppvData[i]);
        EXPECT_EQ(o->m_uwActivationIndex, i);
    }
    // A removal behind the write mark of an unfinished pass counts below it.
    WOR_st_ObjectTable& never = world.w->mo_NeverActiveGameObjectTable;
    std::vector<OBJ_cl_GameObject*> more;
    // These ask for the active slot, but the inactive status bit sends them to the never-active
    // list, which is why that table reaches 100.
    for (int i = 0; i < 100; ++i) {
        more.push_back(world.Make(0.0f));
        more.back()->m_uwStatus |= OBJ_k_St_Inactive;
        WOR_fn_vAddGameObject(world.w, more.back(), WOR_k_SlotActive, 0);
    }
    EXPECT_EQ(never.m_ulCount, 100u);
    WOR_fn_vRemoveGameObject(more[0], world.w);      // a hole ahead of the pass
    // The slice is 100 * 2 / 100 + 1 = 3 entries: the hole at index 0, more[1] and more[2]. The
    // two live ones are written back at 0 and 1, so the read cursor is 3 and the write mark 2.
    WOR_fn_vComputeActivation(world.w);              // never-active pass: 3 entries read
    EXPECT_EQ(never.m_ulReadCursor, 3u);
    EXPECT_EQ(never.m_ulHoleThreshold, 2u);
    EXPECT_EQ(never.m_ulHolesBelowThreshold, 0u);
    WOR_fn_vRemoveGameObject(more[1], world.w);      // now at index 0, below the mark
    EXPECT_EQ(never.m_ulHolesBelowThreshold, 1u);
    // About 97 entries remain at 3 a call, roughly 33 calls. The limit of 40 ends the test if the
    // cursor never wraps.
    for (int frame = 0; frame < 40 && never.m_ulReadCursor; ++frame) WOR_fn_vComputeActivation(world.w);
    // The first hole was squeezed out, 100 - 1 = 99. The second was made behind the write mark,
    // where this pass no longer looks, so it stays for the next one and 98 live entries remain.
    EXPECT_EQ(never.m_ulCount, 99u);
    EXPECT_EQ(never.m_ulHoleCount, 1u);
    EXPECT_EQ(Live(never, false), 98u);
}

// Follows a deferred request through its stages: the first pass only clears the deferral bit, the
// next moves the object to the delete list, and WOR_fn_vDeleteGameObjects then ends its membership
// and drops the world's reference.
TEST(WorldActivation, DeferredDeletionSurvivesOnePass) {
    World world;
    OBJ_cl_GameObject* o = world.Make(10.0f);
    WOR_fn_vAddGameObject(world.w, o, WOR_k_SlotActive, 0);
    // One reference belongs to the test and one to the activity list. With no visual there is no
    // visibility list to add a third.
    EXPECT_EQ(o->m_uwReferenceCount, 2);
    EXPECT_EQ(ActivitySlot(o), WOR_k_SlotActive);
    EXPECT_TRUE(o->m_ucRuntimeFlags & OBJ_k_Rt_Active);

    o->m_ucRuntimeFlags |= OBJ_k_Rt_DeleteRequested | OBJ_k_Rt_DeleteDeferred;
    // Cleared first, so that the 1 expected after the frame must have been set by that frame.
    WOR_g_bObjectDeletionPending = 0;
    world.Frame();
    EXPECT_EQ(o->m_ucWorldMember, 1);
    EXPECT_EQ(WOR_g_bObjectDeletionPending, 1);
    EXPECT_FALSE(o->m_ucRuntimeFlags & OBJ_k_Rt_DeleteDeferred);
    EXPECT_EQ(Live(world.w->mo_ActiveGameObjectTable, true), 1u);

    WOR_fn_vComputeActivation(world.w);
    EXPECT_EQ(Live(world.w->mo_DeleteGameObjectTable, false), 1u);
    // 0xFFFF means that the object is in no activity list. It is waiting in the delete list and
    // has not yet given up its membership.
    EXPECT_EQ(o->m_uwActivationIndex, 0xFFFF);
    WOR_fn_vDeleteGameObjects(world.w);
    EXPECT_EQ(o->m_ucWorldMember, 0);
    EXPECT_EQ(o->m_uwReferenceCount, 1);
    EXPECT_FALSE(o->m_ucRuntimeFlags & OBJ_k_Rt_Active);
    EXPECT_EQ(world.w->mo_DeleteGameObjectTable.m_ulCount, 0u);
    world.Frame();
    EXPECT_EQ(world.w->mo_ActiveGameObjectTable.m_ulCount, 0u);
}

TEST(WorldActivation, StatusChangesMoveBetweenLists) {
    World world;
    OBJ_cl_GameObject* o = world.Make(10.0f, true);
    OBJ_cl_GameObject* inactive = world.Make(10.0f);
    // Set before the object is added, because the add itself reads the status to choose the list:
    // the active slot is requested, the never-active one is given.
    inactive->m_uwStatus |= OBJ_k_St_Inactive;
    WOR_fn_vAddGameObject(world.w, o, WOR_k_SlotActive, WOR_k_SlotActive);
    WOR_fn_vAddGameObject(world.w, inactive, WOR_k_SlotActive, WOR_k_SlotActive);
    EXPECT_EQ(ActivitySlot(inactive), WOR_k_SlotNever);
    EXPECT_EQ(inactive->m_uwVisibilityIndex, 0xFFFF);   // no visual: no visibility list
    EXPECT_EQ(VisibilitySlot(o), WOR_k_SlotActive);
    // One reference for the test, one for the activity list and one for the visibility list.
    EXPECT_EQ(o->m_uwReferenceCount, 3);

    // Setting 0x0001 brings a never-active object to the active list at once.
    uint16_t previous = inactive->m_uwStatus;
    // The new status word is passed whole, and the old one must be saved beforehand because
    // WOR_fn_vChangeObjectTableState takes it as an argument. The move happens in that call,
    // without waiting for a pass.
    OBJ_fn_vChangeStatusFlags(inactive, uint16_t((previous & ~OBJ_k_St_Inactive) | OBJ_k_St_AlwaysActive));
    WOR_fn_vChangeObjectTableState(world.w, inactive, previous, 0);
    EXPECT_EQ(ActivitySlot(inactive), WOR_k_SlotActive);
    EXPECT_TRUE(inactive->m_ucRuntimeFlags & OBJ_k_Rt_Active);

    // 0x0020 on an active object: never-active list, deactivated.
    previous = o->m_uwStatus;
    OBJ_fn_vChangeStatusFlags(o, uint16_t(previous | OBJ_k_St_Inactive));
    WOR_fn_vChangeObjectTableState(world.w, o, previous, 1);
    EXPECT_EQ(ActivitySlot(o), WOR_k_SlotNever);
    EXPECT_FALSE(o->m_ucRuntimeFlags & OBJ_k_Rt_Active);
    // 0x0040: never visible, hidden, faded out.
    previous = o->m_uwStatus;
    OBJ_fn_vChangeStatusFlags(o, uint16_t(previous | OBJ_k_St_NeverVisible));
    WOR_fn_vChangeObjectTableState(world.w, o, previous, 1);
    EXPECT_EQ(VisibilitySlot(o), WOR_k_SlotNever);
    EXPECT_TRUE(o->m_pstVisual->m_ulFlags & GFX_k_VisualHidden);
    EXPECT_EQ(o->m_pstVisual->m_ucFadeB, 0);
    // Clearing both brings it back.
    previous = o->m_uwStatus;
    OBJ_fn_vChangeStatusFlags(o, uint16_t(previous & ~(OBJ_k_St_Inactive | OBJ_k_St_NeverVisible)));
    WOR_fn_vChangeObjectTableState(world.w, o, previous, 0);
    EXPECT_EQ(ActivitySlot(o), WOR_k_SlotActive);
    EXPECT_EQ(VisibilitySlot(o), WOR_k_SlotActive);
    EXPECT_FALSE(o->m_pstVisual->m_ulFlags & GFX_k_VisualHidden);
    EXPECT_EQ(o->m_pstVisual->m_ucFadeB, 255);
    // Still 3 after all the moves: going from one list to another neither gains nor loses a
    // reference.
    EXPECT_EQ(o->m_uwReferenceCount, 3);
}

// Checks the slice of the visible pass and the two ways out of the visible list: at once without a
// visual, and only after the fade has reached zero with one.
TEST(WorldVisibility, VisiblePassRunsAtAThirdAndFadingVisualsStay) {
    World world;
    std::vector<OBJ_cl_GameObject*> objects;
    // Objects without a visual leave the visible list as soon as they are out
    // of range; the effect-set bit makes them a visible kind.
    for (int i = 0; i < 100; ++i) {
        objects.push_back(world.Make(1.5f * D, false, OBJ_k_Id_EffectSet));
        WOR_fn_vAddGameObject(world.w, objects.back(), WOR_k_SlotActive, WOR_k_SlotActive);
    }
    WOR_cl_World* w = world.w;
    EXPECT_EQ(Live(w->mo_VisibleGameObjectTable, true), 100u);
    // The slice is 100 * 34 / 100 + 1 = 35 and stays so through the pass, because the table's
    // count does not shrink until the pass ends. That leaves 65, then 30, and the third call takes
    // the last 30.
    const uint32_t expected[] = {65, 30, 0};
    for (uint32_t left : expected) {
        WOR_fn_vVisibility();
        EXPECT_EQ(Live(w->mo_VisibleGameObjectTable, true), left);
        EXPECT_EQ(Live(w->mao_InvisibleGameObjectTable[2], false), 100u - left);   // 1.5 D stays in band 2
    }
    EXPECT_EQ(w->mo_VisibleGameObjectTable.m_ulCount, 0u);
    for (OBJ_cl_GameObject* o : objects) {
        EXPECT_EQ(VisibilitySlot(o), 2);
        EXPECT_FALSE(o->m_ucRuntimeFlags & (OBJ_k_Rt_Visible | OBJ_k_Rt_Visible2));
    }

    // A visual out of range gets its hidden flag and stays while it fades.
    OBJ_cl_GameObject* v = world.Make(0.5f * D, true);
    WOR_fn_vAddGameObject(w, v, WOR_k_SlotActive, WOR_k_SlotActive);
    World::MoveTo(v, 1.5f * D);
    GFX_fn_vSetVisualFade(v->m_pstVisual, 0.4f);
    // With a single entry in the table each call visits it, so the object stays because its fade
    // is still 0.4 and not because the pass missed it.
    for (int frame = 0; frame < 5; ++frame) WOR_fn_vVisibility();
    EXPECT_EQ(VisibilitySlot(v), WOR_k_SlotActive);
    EXPECT_TRUE(v->m_pstVisual->m_ulFlags & GFX_k_VisualHidden);
    // Once the fade is zero nothing holds the visual in the visible list, and it drops to band 2,
    // which covers 1.5 D.
    GFX_fn_vSetVisualFade(v->m_pstVisual, 0.0f);
    for (int frame = 0; frame < 3; ++frame) WOR_fn_vVisibility();
    EXPECT_EQ(VisibilitySlot(v), 2);
}

TEST(WorldVisibility, BandPassesRunAtTheirRates) {
    struct Case {
        uint8_t band;     // where 100 objects start
        float distance;   // in D, far enough to leave that band
        uint8_t target;   // the band they move to
        uint32_t perFrame;
    };
    // By the slice rule, 11, 6 and 3 of 100 entries match rates of 10, 5 and 2 percent. Each
    // distance lies well inside the target band, so an object that has moved is not moved on and
    // the counts add up.
    for (const Case c : {Case{2, 3.0f, 1, 11}, Case{1, 6.0f, 0, 6}, Case{0, 3.0f, 1, 3}}) {
        World world;
        for (int i = 0; i < 100; ++i)
            WOR_fn_vAddGameObject(world.w, world.Make(c.distance * D, false, OBJ_k_Id_EffectSet), WOR_k_SlotActive,
                                  c.band);
        // For band 2 the target holds 11, 22 and 33 objects after the three frames, and 67 are
        // left behind.
        for (uint32_t frame = 1; frame <= 3; ++frame) {
            WOR_fn_vVisibility();
            EXPECT_EQ(Live(world.w->mao_InvisibleGameObjectTable[c.target], false), frame * c.perFrame)
                << "band " << int(c.band) << " frame " << frame;
            EXPECT_EQ(Live(world.w->mao_InvisibleGameObjectTable[c.band], false), 100 - frame * c.perFrame);
        }
    }
}

// Band 2 is the nearest and band 0 the farthest. Each limit is shifted against the direction of
// travel, so an object hovering around a limit does not change lists back and forth.
TEST(WorldVisibility, BandsHaveHysteresis) {
    World world;
    WOR_cl_World* w = world.w;
    struct Case {
        float start;    // distance in D where the object is placed
        uint8_t band;   // band it is put in
        float moved;    // distance it is then moved to
        uint8_t after;  // band it ends in
    };
    // For example, 1.97 D is nominally band 2, but an object coming from band 1 stays there until
    // it is below 1.9 D. One coming from band 2 likewise stays at 2.05 D and leaves at 2.15 D.
    const Case cases[] = {
        {3.0f, 1, 1.97f, 1},   // moving up needs less than 1.9 D
        {3.0f, 1, 1.85f, 2},
        {1.5f, 2, 2.05f, 2},   // moving down needs more than 2.1 D
        {1.5f, 2, 2.15f, 1},
        {3.0f, 1, 4.1f, 1},
        {3.0f, 1, 4.3f, 0},
        {6.0f, 0, 3.85f, 0},   // up from band 0 below 3.8 D
        {6.0f, 0, 3.7f, 1},
        {1.5f, 2, 1.0f, 2},    // in the visible list only below 0.95 D
        {1.5f, 2, 0.9f, WOR_k_SlotActive},
    };
    std::vector<OBJ_cl_GameObject*> objects;
    for (const Case& c : cases) {
        OBJ_cl_GameObject* o = world.Make(c.start * D, false, OBJ_k_Id_EffectSet);
        WOR_fn_vAddGameObject(w, o, WOR_k_SlotActive, c.band);
        objects.push_back(o);
    }
    for (size_t i = 0; i < objects.size(); ++i) World::MoveTo(objects[i], cases[i].moved * D);
    // Far more frames than needed: no band starts with more than four objects and each call reads
    // at least one. The surplus shows that objects between the limits stay put when visited again
    // and again.
    for (int frame = 0; frame < 60; ++frame) WOR_fn_vVisibility();
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(VisibilitySlot(objects[i]), cases[i].after) << "case " << i;
}

TEST(WorldBuckets, CategoriesAndGrowthPastTheBlock) {
    World world(false);
    WOR_cl_World* w = world.w;
    // An object can fall into several categories. The dynamic one counts as dynamic and moving,
    // and the AI object with a game struct counts in both CatAI and CatAIGameStruct.
    const OBJ_fl_Identity kinds[] = {OBJ_k_Id_Dynamics, OBJ_k_Id_Light, OBJ_k_Id_AIInstance | OBJ_k_Id_GameStruct,
                                     OBJ_k_Id_AIInstance, OBJ_k_Id_ViewComponent, OBJ_k_Id_Particles};
    std::vector<OBJ_cl_GameObject*> objects;
    for (OBJ_fl_Identity k : kinds) {
        OBJ_cl_GameObject* o = world.Make(0.0f, false, k);
        WOR_fn_vAddGameObject(w, o, WOR_k_SlotActive, 0);
        objects.push_back(o);
    }
    // With this bit the object is counted in CatAIDriven instead of CatAI, so each of the two
    // holds one. The buckets take up such a change only when they are rebuilt.
    objects[3]->m_uwStatus |= OBJ_k_St_AIDriven;
    WOR_fn_vUpdateGameObjectTable(w);
    // A reference, not a copy, so the later checks see each rebuild, including a block that has
    // grown.
    const WOR_st_Buckets& b = w->m_stCategoryBuckets;
    EXPECT_EQ(b.aulCount[WOR_k_CatDynamics], 1u);
    EXPECT_EQ(b.aulCount[WOR_k_CatMovingDynamics], 1u);
    EXPECT_EQ(b.aulCount[WOR_k_CatLights], 1u);
    EXPECT_EQ(b.aulCount[WOR_k_CatAI], 1u);
    EXPECT_EQ(b.aulCount[WOR_k_CatAIDriven], 1u);
    EXPECT_EQ(b.aulCount[WOR_k_CatAIGameStruct], 1u);
    EXPECT_EQ(b.aulCount[WOR_k_CatViews], 1u);
    EXPECT_EQ(b.aulCount[WOR_k_CatParticles], 1u);
    // All categories share one block: a category's objects begin at its start offset and run for
    // its count.
    EXPECT_EQ(b.ppoBlock[b.aulStart[WOR_k_CatAIGameStruct]], objects[2]);
    EXPECT_EQ(b.ppoBlock[b.aulStart[WOR_k_CatViews]], objects[4]);
    EXPECT_EQ(b.ppoBlock[b.aulStart[WOR_k_CatParticles]], objects[5]);
    EXPECT_EQ(b.ppoBlock[b.aulStart[WOR_k_CatAIDriven]], objects[3]);

    // Frozen: AI objects that do not keep running drop out.
    w->m_ucFreezeMode = 1;
    objects[2]->m_ucStateFlags |= OBJ_k_Sf_RunsWhileFrozen;
    WOR_fn_vUpdateGameObjectTable(w);
    EXPECT_EQ(b.aulCount[WOR_k_CatAI], 1u);
    EXPECT_EQ(b.aulCount[WOR_k_CatAIDriven], 0u);
    w->m_ucFreezeMode = 0;

    // 3,000 dynamic objects fill two categories: 6,000 pointers, more than
    // the 4,096 of the block, which grows.
    std::vector<OBJ_cl_GameObject*> many;
    for (int i = 0; i < 3000; ++i) {
        OBJ_cl_GameObject* o = world.Make(0.0f, false, OBJ_k_Id_Dynamics);
        WOR_fn_vAddGameObject(w, o, WOR_k_SlotActive, 0);
        many.push_back(o);
    }
    WOR_fn_vUpdateGameObjectTable(w);
    // With the dynamic object added earlier there are 3,001 in each of two categories, 6,002
    // pointers in all.
    EXPECT_GE(b.ulCapacity, 6002u);
    EXPECT_EQ(b.aulCount[WOR_k_CatDynamics], 3001u);
    EXPECT_EQ(b.aulCount[WOR_k_CatMovingDynamics], 3001u);
    // Index 3000 is the last of 3,001 entries. The object added last is found there, so the order
    // of adding survives the growth.
    EXPECT_EQ(b.ppoBlock[b.aulStart[WOR_k_CatMovingDynamics] + 3000], many.back());
    // The lights begin right after the two dynamic categories, with no gap between them.
    EXPECT_EQ(b.aulStart[WOR_k_CatLights], 6002u);
}

TEST(WorldBuckets, VisibleBucketsAndAIPhaseOrder) {
    World world(false);
    WOR_cl_World* w = world.w;
    OBJ_cl_GameObject* visual = world.Make(0.0f, true);
    // One object of two visible kinds, which has to turn up in both the effects and the particles
    // bucket.
    OBJ_cl_GameObject* fx = world.Make(0.0f, false, OBJ_k_Id_EffectSet | OBJ_k_Id_Particles);
    WOR_fn_vAddGameObject(w, visual, WOR_k_SlotActive, WOR_k_SlotActive);
    WOR_fn_vAddGameObject(w, fx, WOR_k_SlotActive, WOR_k_SlotActive);
    WOR_fn_vUpdateVisibleTables();
    const WOR_st_Buckets& b = w->m_stVisibleBuckets;
    EXPECT_EQ(w->m_ucBucketsReady, 1);
    EXPECT_EQ(b.aulCount[WOR_k_VisVisuals], 1u);
    EXPECT_EQ(b.aulCount[WOR_k_VisEffects], 1u);
    EXPECT_EQ(b.aulCount[WOR_k_VisParticles], 1u);
    EXPECT_EQ(b.ppoBlock[b.aulStart[WOR_k_VisVisuals]], visual);
    EXPECT_EQ(b.ppoBlock[b.aulStart[WOR_k_VisParticles]], fx);

    AI_st_Instance instances[3]{};
    std::vector<OBJ_cl_GameObject*> ai;
    for (int i = 0; i < 3; ++i) {
        // Sorted by priority, higher first; the phase plays no part.
        instances[i].m_ucPriority = uint8_t(10 * (i + 1));
        instances[i].m_ucPhase = uint8_t(200 - 10 * i);
        OBJ_cl_GameObject* o = world.Make(0.0f, false, OBJ_k_Id_AIInstance);
        o->m_pstAIInstance = &instances[i];
        WOR_fn_vAddGameObject(w, o, WOR_k_SlotActive, 0);
        ai.push_back(o);
    }
    WOR_fn_vUpdateGameObjectTable(w);
    // Must follow WOR_fn_vUpdateGameObjectTable, which fills the bucket that this call sorts.
    // Priorities 10, 20 and 30 come out as ai[2], ai[1], ai[0].
    WOR_fn_vUpdateAIObjectTable(w);
    const WOR_st_Buckets& c = w->m_stCategoryBuckets;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.ppoBlock[c.aulStart[WOR_k_CatAI] + i], ai[2 - i]);
    // The instances live on the stack and are destroyed before world is, so the objects must let
    // go of them first.
    for (OBJ_cl_GameObject* o : ai) o->m_pstAIInstance = nullptr;
}

TEST(WorldFreeze, FreezeThenThaw) {
    World world(false);
    WOR_cl_World* w = world.w;
    OBJ_cl_GameObject* keeper = world.Make(0.0f, true, OBJ_k_Id_AIInstance);
    OBJ_cl_GameObject* other = world.Make(0.0f, false, OBJ_k_Id_AIInstance);
    WOR_fn_vAddGameObject(w, keeper, WOR_k_SlotActive, WOR_k_SlotActive);
    WOR_fn_vAddGameObject(w, other, WOR_k_SlotActive, 0);
    // Only records the request. The mode, the keeper's flag and the bit on its visual are in place
    // after the next WOR_fn_vComputeActivation.
    WOR_fn_vFreezeWorld(w, 1, keeper, OBJ_k_Id_AIInstance);
    EXPECT_EQ(w->m_ulFreezeRequest, 1u);
    other->m_uwStatus |= OBJ_k_St_Inactive;   // not applied while frozen
    WOR_fn_vComputeActivation(w);
    EXPECT_EQ(w->m_ucFreezeMode, 1);
    EXPECT_TRUE(keeper->m_ucStateFlags & OBJ_k_Sf_RunsWhileFrozen);
    EXPECT_TRUE(keeper->m_pstVisual->m_uwState & 0x40);
    EXPECT_EQ(ActivitySlot(other), WOR_k_SlotActive);
    WOR_fn_vUpdateGameObjectTable(w);
    // Only the keeper is counted: the other object is still in the active list but lacks the flag
    // to run while frozen.
    EXPECT_EQ(w->m_stCategoryBuckets.aulCount[WOR_k_CatAI], 1u);

    WOR_fn_vFreezeWorld(w, 0, nullptr, OBJ_k_Id_AIInstance);
    EXPECT_EQ(w->m_ulFreezeRequest, 2u);
    WOR_fn_vComputeActivation(w);
    EXPECT_EQ(w->m_ucFreezeMode, 0);
    EXPECT_FALSE(keeper->m_ucStateFlags & OBJ_k_Sf_RunsWhileFrozen);
    // The call that thaws the world also applies the status bit set during the freeze. A pass
    // moves the object to the inactive list, whereas WOR_fn_vChangeObjectTableState would choose
    // the never-active one.
    EXPECT_EQ(ActivitySlot(other), WOR_k_SlotInactive);
}

// ---- Random traffic against a model ---------------------------------------------------------------
struct Model {
    // The objects that should be in the world, tracked by the test apart from the world's own
    // tables.
    std::set<OBJ_cl_GameObject*> members;
};

// Checks every table against the objects' bytes and indices, and the members
// against the tables.
void CheckConsistency(WOR_cl_World* w, const Model& model, const std::vector<OBJ_cl_GameObject*>& all) {
    struct TableInfo {
        WOR_st_ObjectTable* t;
        // With pairs set, the entries are read through WOR_fn_pstPairs, otherwise as plain
        // pointers. The visibility flag selects which slot and index of the object must match the
        // table.
        bool pairs, visibility;
        uint8_t slot;
    };
    // The delete list is not among these, so the check must run when nothing waits there: such an
    // object has activation index 0xFFFF and would fail below.
    const TableInfo tables[] = {
        {&w->mo_ActiveGameObjectTable, true, false, WOR_k_SlotActive},
        {&w->mao_InactiveGameObjectTable, false, false, WOR_k_SlotInactive},
        {&w->mo_NeverActiveGameObjectTable, false, false, WOR_k_SlotNever},
        {&w->mo_VisibleGameObjectTable, true, true, WOR_k_SlotActive},
        {&w->mao_InvisibleGameObjectTable[0], false, true, 0},
        {&w->mao_InvisibleGameObjectTable[1], false, true, 1},
        {&w->mao_InvisibleGameObjectTable[2], false, true, 2},
        {&w->mo_NeverVisibleGameObjectTable, false, true, WOR_k_SlotNever},
    };
    uint32_t activityEntries = 0, visibilityEntries = 0;
    for (const TableInfo& ti : tables) {
        uint32_t holes = 0;
        for (uint32_t i = 0; i < ti.t->m_ulCount; ++i) {
            void* word = ti.pairs ? static_cast<void*>(WOR_fn_pstPairs(ti.t)[i].poObject) : ti.t->m_ppvData[i];
            if (WOR_fn_bIsHole(word)) {
                ++holes;
                continue;
            }
            auto* o = static_cast<OBJ_cl_GameObject*>(word);
            // Membership is tested by address before the object's fields are read, so a stale
            // entry stops the check here.
            ASSERT_TRUE(model.members.count(o)) << "a table holds an object that left the world";
            ASSERT_EQ(ti.visibility ? VisibilitySlot(o) : ActivitySlot(o), ti.slot);
            // Slot and index together name one entry, so an object cannot pass this check twice
            // within the activity tables or twice within the visibility tables.
            ASSERT_EQ(ti.visibility ? o->m_uwVisibilityIndex : o->m_uwActivationIndex, i);
            (ti.visibility ? visibilityEntries : activityEntries)++;
        }
        ASSERT_EQ(ti.t->m_ulHoleCount, holes);
        // The marks of an unfinished pass keep their order: the write mark is at or behind the
        // read cursor, which is within the count.
        ASSERT_LE(ti.t->m_ulReadCursor, ti.t->m_ulCount);
        ASSERT_LE(ti.t->m_ulHoleThreshold, ti.t->m_ulReadCursor);
    }
    uint32_t visibleKinds = 0;
    for (OBJ_cl_GameObject* o : all) {
        const bool member = model.members.count(o) != 0;
        ASSERT_EQ(o->m_ucWorldMember, member ? 1 : 0);
        if (!member) {
            ASSERT_EQ(o->m_uwReferenceCount, 1);
            continue;
        }
        ASSERT_NE(o->m_uwActivationIndex, 0xFFFF);
        ASSERT_EQ(o->m_uwReferenceCount, (o->m_ulIdentity & WOR_k_VisibleKinds) ? 3 : 2);
        ASSERT_EQ((o->m_ucRuntimeFlags & OBJ_k_Rt_Active) != 0, ActivitySlot(o) == WOR_k_SlotActive);
        if (o->m_ulIdentity & WOR_k_VisibleKinds) {
            ++visibleKinds;
            ASSERT_EQ((o->m_ucRuntimeFlags & OBJ_k_Rt_Visible2) != 0, VisibilitySlot(o) == WOR_k_SlotActive);
        }
    }
    // As no object can be counted twice, equal totals mean that each member is in exactly one
    // activity list. The next line shows the same for visible kinds and visibility lists.
    ASSERT_EQ(activityEntries, model.members.size());
    ASSERT_EQ(visibilityEntries, visibleKinds);
}

TEST(WorldTables, StayConsistentUnderRandomTraffic) {
    World world;
    WOR_cl_World* w = world.w;
    auto& rng = kit::rng();
    // One distance for each of the visible list and bands 2, 1 and 0, all clear of the hysteresis
    // zones, so the final list does not depend on where an object came from.
    const float distances[] = {0.5f, 1.5f, 3.0f, 6.0f};
    std::vector<OBJ_cl_GameObject*> all;
    for (int i = 0; i < 400; ++i) {
        const float d = distances[rng() % 4] * D;
        OBJ_cl_GameObject* o = (i % 3 == 0) ? world.Make(d) : world.Make(d, true);
        all.push_back(o);
    }
    Model model;
    // Runs a frame, then brings the model up to date: deletions take effect inside the frame, so
    // the test learns of them only from the membership byte.
    auto frame = [&] {
        world.Frame();
        // The graphics side fades hidden visuals out at once.
        for (OBJ_cl_GameObject* o : all)
            if (o->m_pstVisual && (o->m_pstVisual->m_ulFlags & GFX_k_VisualHidden)) GFX_fn_vSetVisualFade(o->m_pstVisual, 0.0f);
        for (auto it = model.members.begin(); it != model.members.end();) {
            OBJ_cl_GameObject* o = *it;
            if (o->m_ucWorldMember == 0) {
                ASSERT_TRUE(o->m_ucRuntimeFlags & OBJ_k_Rt_DeleteRequested) << "an object left without a request";
                it = model.members.erase(it);
            } else {
                ++it;
            }
        }
    };
    for (int step = 0; step < 6000; ++step) {
        OBJ_cl_GameObject* o = all[rng() % all.size()];
        const bool member = model.members.count(o) != 0;
        switch (rng() % 8) {
            case 0:
            case 1:
                if (!member) {
                    // An object that left through a deletion request still carries that bit, and
                    // would be deleted again soon after being added.
                    o->m_ucRuntimeFlags = 0;
                    // The starting list is random and often wrong for the object's distance, which
                    // leaves the passes to correct it.
                    const uint8_t visibility = uint8_t(rng() % 4 == 3 ? WOR_k_SlotActive : rng() % 3);
                    WOR_fn_vAddGameObject(w, o, rng() % 2 ? WOR_k_SlotActive : WOR_k_SlotInactive, visibility);
                    model.members.insert(o);
                }
                break;
            case 2:
                // Half of the time the object is removed at once. Otherwise it is only marked and
                // stays in the model until a frame has dropped it.
                if (member && rng() % 2) {
                    WOR_fn_vRemoveGameObject(o, w);
                    model.members.erase(o);
                } else if (member) {
                    o->m_ucRuntimeFlags |= OBJ_k_Rt_DeleteRequested;
                    if (rng() % 2) o->m_ucRuntimeFlags |= OBJ_k_Rt_DeleteDeferred;
                }
                break;
            case 3:
            case 4: {
                const uint16_t bits[] = {OBJ_k_St_Inactive, OBJ_k_St_AlwaysActive, OBJ_k_St_NeverVisible,
                                         OBJ_k_St_AlwaysVisible};
                const uint16_t previous = o->m_uwStatus;
                // Flips one bit, so opposite bits such as never and always visible can both be
                // set. An object outside the world just keeps the new status for its next add.
                OBJ_fn_vChangeStatusFlags(o, uint16_t(previous ^ bits[rng() % 4]));
                if (member) WOR_fn_vChangeObjectTableState(w, o, previous, uint8_t(rng() % 2));
                break;
            }
            case 5:
                // The tables are not told of the move; only a later visibility pass can notice it.
                World::MoveTo(o, distances[rng() % 4] * D);
                break;
            default:
                frame();
                CheckConsistency(w, model, all);
                // A failed ASSERT returns only from the helper it is in, so the loop has to stop
                // itself.
                if (HasFatalFailure()) return;
                break;
        }
    }
    // Left alone, every list settles where the objects' flags and distances say.
    for (int i = 0; i < 400; ++i) frame();
    CheckConsistency(w, model, all);
    ASSERT_FALSE(HasFatalFailure());
    // Guards against the loop below passing because hardly any members are left.
    EXPECT_GT(model.members.size(), 50u);
    for (OBJ_cl_GameObject* o : model.members) {
        EXPECT_FALSE(o->m_ucRuntimeFlags & OBJ_k_Rt_DeleteRequested);
        // The inactive bit decides alone, even when the always-active bit is set as well.
        EXPECT_EQ(ActivitySlot(o) == WOR_k_SlotActive, !(o->m_uwStatus & OBJ_k_St_Inactive));
        if (!(o->m_ulIdentity & WOR_k_VisibleKinds)) continue;
        const float d = static_cast<MATH_st_Vector*>(o->m_pvTransform)->y / D;
        // The nominal limits suffice here: 0.5 D gives the visible list, 1.5 D band 2, 3 D band 1
        // and 6 D band 0.
        uint8_t expected = d < 1.0f ? WOR_k_SlotActive : d < 2.0f ? 2 : d < 4.0f ? 1 : 0;
        // Tested first because never visible wins when both bits are set.
        if (o->m_uwStatus & OBJ_k_St_NeverVisible) expected = WOR_k_SlotNever;
        else if (o->m_uwStatus & OBJ_k_St_AlwaysVisible) expected = WOR_k_SlotActive;
        EXPECT_EQ(VisibilitySlot(o), expected) << "at " << d << " D, status " << o->m_uwStatus;
    }
    // The world's references go with the world's tables.
    for (OBJ_cl_GameObject* o : std::vector<OBJ_cl_GameObject*>(model.members.begin(), model.members.end()))
        WOR_fn_vRemoveGameObject(o, w);
    // Only the test's own reference may remain. A higher count would mean that a list kept one
    // when its object left.
    for (OBJ_cl_GameObject* o : all) EXPECT_EQ(o->m_uwReferenceCount, 1);
}

}  // namespace
