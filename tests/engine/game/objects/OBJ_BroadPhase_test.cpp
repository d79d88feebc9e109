// Broad-phase membership, overlap lists, light links and effect sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/simulation/collision2d/COL.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/detail/OBJ_Transform.h"
#include "tests/engine/game/objects/ObjectKit.h"
#include "tests/kit/Kit.h"

namespace {

using objectkit::Objects;
using objectkit::Recipe;

// Checks how objects enter and leave the sweep and prune, how overlapping pairs become links in an
// object's overlap list, and how links to light objects bring lights to the visual and keys to the
// effect set. Tests build objects from recipes, then either enter them and run a step or call the
// link functions directly, and read back entries, lists and reference counts. Later tests cover
// objects attached to a light, and effect sets on their own. This constant joins both key flags,
// so a light made with the defaults qualifies wherever a key is asked for.
constexpr uint16_t k_KeyFlags = LIG_k_FlagFxKey | LIG_k_FlagFxKeyAtReset;

// Holds the objects and the broad phase of one test. m_sap is borrowed from m_broadPhase and is
// valid only between SetUp and TearDown.
class BroadPhase : public ::testing::Test {
protected:
    void SetUp() override {
        m_broadPhase = std::make_unique<objectkit::SweepAndPrune>();
        m_sap = m_broadPhase->get();
    }
    void TearDown() override {
        m_objects.reset();   // leaves the structure first
        m_broadPhase.reset();
    }

    // The object can hold links and lights but is not in the broad phase yet. Tests enter it
    // themselves, or link it directly without entering it.
    OBJ_cl_GameObject* Lit(MATH_st_Vector at = {0, 0, 0}, bool effectSet = false) {
        Recipe s;
        s.matrix = true;
        s.at = at;
        s.visual = true;
        s.lit = true;
        s.effectSet = effectSet;
        s.overlapList = true;
        s.worldBox = true;
        return m_objects->Make(s);
    }
    // Has neither a visual nor the lit flag, so its own list stays empty when a lit object
    // overlaps it.
    OBJ_cl_GameObject* LightObject(MATH_st_Vector at = {0, 0, 0}, uint8_t kind = 1, uint16_t flags = k_KeyFlags) {
        Recipe s;
        s.matrix = true;
        s.at = at;
        s.light = true;
        s.lightKind = kind;
        s.lightFlags = flags;
        s.overlapList = true;
        s.worldBox = true;
        return m_objects->Make(s);
    }
    // These helpers read through m_pstExtended without a check, so they are meant for objects made
    // with a light or an overlap list.
    static LIG_st_Light* LightOf(OBJ_cl_GameObject* o) { return o->m_pstExtended->pstLight; }
    static uint16_t Count(OBJ_cl_GameObject* o) { return o->m_pstExtended->uwOverlapCount; }
    static uint16_t Capacity(OBJ_cl_GameObject* o) { return o->m_pstExtended->uwOverlapCapacity; }
    static OBJ_cl_GameObject* At(OBJ_cl_GameObject* o, int i) { return o->m_pstExtended->ppoOverlaps[i]; }
    static bool VisualHas(OBJ_cl_GameObject* o, OBJ_cl_GameObject* light) {
        return GFX_fn_bVisualHasLight(o->m_pstVisual, LightOf(light));
    }

    std::unique_ptr<Objects> m_objects = std::make_unique<Objects>();
    std::unique_ptr<objectkit::SweepAndPrune> m_broadPhase;
    COL_st_SweepAndPrune* m_sap = nullptr;
};

TEST_F(BroadPhase, EnteringAndLeavingTakesAndGivesBackAnEntryAndAReference) {
    OBJ_cl_GameObject* a = Lit();
    OBJ_cl_GameObject* b = Lit({5, 0, 0});
    WOR_fn_vAddToSweepAndPrune(a);
    WOR_fn_vAddToSweepAndPrune(b);
    EXPECT_EQ(a->m_pstBoundingVolume->lBroadPhaseIndex, 0);
    EXPECT_EQ(b->m_pstBoundingVolume->lBroadPhaseIndex, 1);
    // One reference belongs to the object's maker and one to the broad phase.
    EXPECT_EQ(a->m_uwReferenceCount, 2);
    // An entry stores the object's slot number, not a pointer; the lookup below turns entry 1 back
    // into b.
    EXPECT_EQ(m_sap->m_astEntries[1].uwSlot, uint16_t(OBJ_fn_lGetSlotOfObject(b)));
    EXPECT_EQ(m_sap->m_astEntries[1].ucWantsLinks, 1);
    EXPECT_EQ(OBJ_fn_poGetSweepEntryObject(1, m_sap->m_astEntries), b);
    WOR_fn_vAddToSweepAndPrune(a);   // already in: nothing
    EXPECT_EQ(a->m_uwReferenceCount, 2);

    OBJ_fn_vRemoveFromSweepAndPrune(a);
    EXPECT_EQ(a->m_pstBoundingVolume->lBroadPhaseIndex, -1);
    EXPECT_EQ(a->m_uwReferenceCount, 1);
    EXPECT_EQ(m_sap->m_astEntries[0].ucInUse, 0);
    // The freed entry is the next one taken.
    WOR_fn_vAddToSweepAndPrune(a);
    EXPECT_EQ(a->m_pstBoundingVolume->lBroadPhaseIndex, 0);

    // Status 0x0008 keeps an object out, and such an object is not removed either.
    OBJ_cl_GameObject* out = Lit();
    out->m_uwStatus |= OBJ_k_St_OutOfBroadPhase;
    WOR_fn_vAddToSweepAndPrune(out);
    EXPECT_EQ(out->m_pstBoundingVolume->lBroadPhaseIndex, -1);
}

TEST_F(BroadPhase, WhileDeferredInsertionsAndRemovalsWaitForTheFlush) {
    OBJ_cl_GameObject* a = Lit();
    OBJ_cl_GameObject* b = Lit({7, 0, 0});
    WOR_fn_vAddToSweepAndPrune(a);
    // Set while a is inside and b is outside, so one removal and one insertion both end up
    // waiting.
    m_sap->m_ucAddsDeferred = m_sap->m_ucRemovalsDeferred = 1;
    WOR_fn_vAddToSweepAndPrune(b);
    EXPECT_TRUE(OBJ_fn_bRemoveFromSweepAndPrune(a));   // queued
    EXPECT_EQ(b->m_pstBoundingVolume->lBroadPhaseIndex, -1);
    EXPECT_EQ(a->m_pstBoundingVolume->lBroadPhaseIndex, 0);
    // The flush handles removals before insertions: a gives back entry 0 and b takes it. In the
    // other order b would have landed in entry 1.
    COL_fn_vFlushSweepDeferred(m_sap);
    EXPECT_EQ(a->m_pstBoundingVolume->lBroadPhaseIndex, -1);
    EXPECT_EQ(b->m_pstBoundingVolume->lBroadPhaseIndex, 0);   // took a's entry, freed first
    EXPECT_EQ(m_sap->m_stPendingAdds.m_ulCount, 0u);
    // Neither flag can be negative, so a sum of 0 shows that the flush cleared both.
    EXPECT_EQ(m_sap->m_ucAddsDeferred + m_sap->m_ucRemovalsDeferred, 0);
}

TEST_F(BroadPhase, AFullStructureLeavesTheObjectOutAndSaysSo) {
    OBJ_cl_GameObject* o[3] = {Lit(), Lit(), Lit()};
    kit::DbgCapture capture;
    WOR_fn_vAddToSweepAndPrune(o[0]);
    WOR_fn_vAddToSweepAndPrune(o[1]);
    // Kept so that the faked full state can be undone below.
    const uint32_t free = m_sap->m_ulFreeIndex;
    m_sap->m_ulFreeIndex = COL_k_SweepEntryCount;   // as when every entry is in use
    WOR_fn_vAddToSweepAndPrune(o[2]);
    EXPECT_EQ(o[2]->m_pstBoundingVolume->lBroadPhaseIndex, -1);
    // A refused insertion takes no reference, otherwise the object could never get back to its
    // count of 1.
    EXPECT_EQ(o[2]->m_uwReferenceCount, 1);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "all 4096 entries are in use"));
    EXPECT_FALSE(OBJ_fn_bRemoveFromSweepAndPrune(o[2]));
    // Put back before the removals, which return entries for reuse through this index.
    m_sap->m_ulFreeIndex = free;
    for (OBJ_cl_GameObject* x : o) OBJ_fn_vRemoveFromSweepAndPrune(x);
}

TEST_F(BroadPhase, RemovalAnswersFollowTheObjectSidesRules) {
    OBJ_cl_GameObject* a = Lit();
    OBJ_cl_GameObject* b = Lit({9, 0, 0});
    EXPECT_FALSE(OBJ_fn_bRemoveFromSweepAndPrune(a)) << "an empty broad phase";
    WOR_fn_vAddToSweepAndPrune(a);
    EXPECT_FALSE(OBJ_fn_bRemoveFromSweepAndPrune(b)) << "never entered";

    a->m_uwStatus |= OBJ_k_St_OutOfBroadPhase;
    // The status bit blocks removal even though a still has its entry. Setting the bit directly
    // therefore leaves the object inside, and it must be cleared before the object can be taken
    // out.
    EXPECT_FALSE(OBJ_fn_bRemoveFromSweepAndPrune(a)) << "status 0x0008";
    EXPECT_EQ(a->m_pstBoundingVolume->lBroadPhaseIndex, 0);
    a->m_uwStatus &= uint16_t(~OBJ_k_St_OutOfBroadPhase);

    // A world's objects leaving together: queued, then removed in one pass.
    m_sap->m_ucRemovalsDeferred = 1;
    // True means the request was accepted, not that it is done: the index stays 0 until the queue
    // is flushed.
    EXPECT_TRUE(OBJ_fn_bRemoveFromSweepAndPrune(a));
    EXPECT_EQ(a->m_pstBoundingVolume->lBroadPhaseIndex, 0);
    EXPECT_EQ(m_sap->m_stPendingRemovals.m_ulCount, 1u);
    COL_fn_vFlushSweepRemovals(m_sap);
    EXPECT_EQ(a->m_pstBoundingVolume->lBroadPhaseIndex, -1);
    EXPECT_EQ(a->m_uwReferenceCount, 1);
    // The high water mark falls back to 0 once the last entry is gone, so it follows the entries
    // in use downwards too.
    EXPECT_EQ(m_sap->m_ulHighWater, 0u);
}

TEST_F(BroadPhase, TwoLitObjectsWithoutLightsKeepEmptyLists) {
    OBJ_cl_GameObject* a = Lit();
    OBJ_cl_GameObject* b = Lit({0.5f, 0, 0});
    WOR_fn_vAddToSweepAndPrune(a);
    WOR_fn_vAddToSweepAndPrune(b);
    COL_fn_vSweepAndPruneStep(m_sap);
    // Overlap and link are separate things: the pair is marked as overlapping, yet neither object
    // has a light to offer the other, so both lists stay empty.
    EXPECT_TRUE(OBJ_fn_bSweepPairOverlaps(1, m_sap->m_pucPairTable, 0));
    EXPECT_EQ(Count(a), 0);
    EXPECT_EQ(Count(b), 0);
}

TEST_F(BroadPhase, ALightOverlappingALitObjectIsStoredOnceAndLightsIt) {
    OBJ_cl_GameObject* lit = Lit();
    OBJ_cl_GameObject* light = LightObject({0.5f, 0, 0});
    WOR_fn_vAddToSweepAndPrune(lit);
    WOR_fn_vAddToSweepAndPrune(light);
    for (int i = 0; i < 3; ++i) {
        COL_fn_vSweepAndPruneStep(m_sap);
        OBJ_fn_vAddOverlapLink(lit, light);   // reported again
        // Marks the structure as changed, so the next round's step has work to do and may report
        // the pair again.
        m_sap->m_ulDirty = 1;
    }
    ASSERT_EQ(Count(lit), 1);
    EXPECT_EQ(At(lit, 0), light);
    EXPECT_TRUE(VisualHas(lit, light));
    EXPECT_EQ(Count(light), 0);   // the light object is not lit itself

    // The pair stops overlapping: the link and the light go.
    Objects::MoveBox(light, {10, 0, 0}, {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}});
    // The light's box now spans 9.5 to 10.5 on x, well clear of the object at the origin, and this
    // step turns that into a removed link.
    COL_fn_vSweepAndPruneStep(m_sap);
    EXPECT_EQ(Count(lit), 0);
    EXPECT_FALSE(VisualHas(lit, light));
}

TEST_F(BroadPhase, ALitLightObjectListsALitObjectThatHasALight) {
    OBJ_cl_GameObject* a = Lit();
    OBJ_cl_GameObject* b = Lit({0.5f, 0, 0});
    // The light is created and the identity bit written by hand, because the recipe behind Lit
    // makes no light. With both roles on both objects, each one qualifies for the other's list.
    for (OBJ_cl_GameObject* o : {a, b}) {   // both lit, both lights
        o->m_pstExtended->pstLight = LIG_fn_pstCreateLight();
        o->m_pstExtended->pstLight->m_ucKind = 1;
        o->m_ulIdentity |= OBJ_k_Id_Light;
    }
    WOR_fn_vAddToSweepAndPrune(a);
    WOR_fn_vAddToSweepAndPrune(b);
    COL_fn_vSweepAndPruneStep(m_sap);
    EXPECT_EQ(Count(a), 1);
    EXPECT_EQ(Count(b), 1);
    // Leaving the structure takes b out of a's list too.
    OBJ_fn_vRemoveFromSweepAndPrune(b);
    // Only b left the structure, yet a's list and visual are cleaned as well, so no link to a
    // departed object remains.
    EXPECT_EQ(Count(a), 0);
    EXPECT_FALSE(VisualHas(a, b));
}

TEST_F(BroadPhase, ANavigatingObjectListsTheAnchorsOfLinkedNetworkElements) {
    Recipe s;
    s.overlapList = true;
    s.worldBox = true;
    OBJ_cl_GameObject* walker = m_objects->Make(s);
    walker->m_ulIdentity |= OBJ_k_Id_NavObject;
    OBJ_cl_GameObject* anchor = m_objects->Make(s);
    OBJ_cl_GameObject* other = m_objects->Make(s);
    anchor->m_ucKind = other->m_ucKind = OBJ_k_Kind_NetworkElement;
    NAV_st_Navshape shape{};
    shape.m_uwFlags = NAV_k_NavshapeOwnsNetwork;
    // The first element names the anchor. Both objects share this shape, so the one called other
    // belongs to the same element but is not the object named here.
    const NAV_st_Element first{anchor, 0, 0, 0, 0};
    BAS_fn_ulPushValue(&shape.m_stElements, &first);
    anchor->m_pstExtended->pstNetworkElement = &shape;
    other->m_pstExtended->pstNetworkElement = &shape;   // same element, not its anchor

    // Each of the first three attempts breaks one condition: not the anchor, no network flag,
    // wrong kind. Only when all of them hold is the link made.
    OBJ_fn_vAddOverlapLink(walker, other);
    EXPECT_EQ(Count(walker), 0);
    shape.m_uwFlags = 0;   // no network
    OBJ_fn_vAddOverlapLink(walker, anchor);
    EXPECT_EQ(Count(walker), 0);
    shape.m_uwFlags = NAV_k_NavshapeOwnsNetwork;
    anchor->m_ucKind = OBJ_k_Kind_Ordinary;
    OBJ_fn_vAddOverlapLink(walker, anchor);
    EXPECT_EQ(Count(walker), 0);
    anchor->m_ucKind = OBJ_k_Kind_NetworkElement;
    OBJ_fn_vAddOverlapLink(walker, anchor);
    ASSERT_EQ(Count(walker), 1);
    EXPECT_EQ(At(walker, 0), anchor);
    OBJ_fn_vClearOverlapLinks(walker);
    walker->m_ulIdentity &= ~OBJ_k_Id_NavObject;   // the rule holds for navigating objects only
    OBJ_fn_vAddOverlapLink(walker, anchor);
    EXPECT_EQ(Count(walker), 0);

    // The shape lives on this function's stack, so the objects must let go of it before it
    // disappears, and its element array is freed by hand.
    anchor->m_pstExtended->pstNetworkElement = other->m_pstExtended->pstNetworkElement = nullptr;
    BAS_fn_vFreeArray(&shape.m_stElements);
}

TEST_F(BroadPhase, ListsGrowInStepsUpToTheirLimit) {
    struct Case {
        bool large;
        uint16_t growth, limit;
    } cases[] = {{false, 8, 255}, {true, 32, 511}};
    for (const Case& c : cases) {
        OBJ_cl_GameObject* lit = Lit();
        // Set before the first link, so the larger step applies from the first growth. The
        // starting capacity is 8 either way.
        if (c.large) lit->m_ucStateFlags |= OBJ_k_Sf_LargeOverlapList;
        uint16_t expected = 8;
        for (uint16_t n = 0; n < c.limit; ++n) {
            // A new light object each time, since a repeated one would be ignored as a duplicate
            // and the count would not rise.
            OBJ_fn_vAddOverlapLink(lit, LightObject());
            ASSERT_EQ(Count(lit), n + 1);
            // The last step is cut to the limit. Small lists go 8, 16 and so on to 248, then 256
            // is cut to 255; large ones go 8, 40 and so on to 488, then 520 is cut to 511.
            if (n + 1 > expected) expected = uint16_t(std::min<int>(expected + c.growth, c.limit));
            ASSERT_EQ(Capacity(lit), expected) << "after " << n + 1 << " links";
        }
        EXPECT_EQ(Capacity(lit), c.limit);
        OBJ_fn_vAddOverlapLink(lit, LightObject());   // one more is refused
        EXPECT_EQ(Count(lit), c.limit);
    }
}

TEST_F(BroadPhase, RemovingTheFirstOfThreeMovesTheLastIntoItsPlace) {
    OBJ_cl_GameObject* lit = Lit();
    OBJ_cl_GameObject* l[3] = {LightObject(), LightObject(), LightObject()};
    for (OBJ_cl_GameObject* x : l) OBJ_fn_vAddOverlapLink(lit, x);
    // The list l0, l1, l2 becomes l2, l1. Order is not kept, so an index found before a removal
    // may name another object after it.
    OBJ_fn_vRemoveOverlapLink(lit, l[0]);
    ASSERT_EQ(Count(lit), 2);
    EXPECT_EQ(At(lit, 0), l[2]);
    EXPECT_EQ(At(lit, 1), l[1]);
    // Index 2 is past the count but within the capacity of 8, so it can be read; the vacated slot
    // must be null.
    EXPECT_EQ(At(lit, 2), nullptr);
    EXPECT_FALSE(VisualHas(lit, l[0]));
    OBJ_fn_vRemoveOverlapLink(lit, l[0]);   // absent: nothing
    EXPECT_EQ(Count(lit), 2);
    // Removal by index also takes the light off the visual, just as removal by object does.
    OBJ_fn_vRemoveOverlapLinkAt(lit, 1);
    EXPECT_EQ(Count(lit), 1);
    EXPECT_FALSE(VisualHas(lit, l[1]));
    OBJ_fn_vRemoveOverlapLinkAt(lit, 5);   // past the count: nothing
    EXPECT_EQ(Count(lit), 1);
}

TEST_F(BroadPhase, RecomputingRebuildsFromThePairStatesAndSkipsObjectsOutside) {
    OBJ_cl_GameObject* lit = Lit({0, 0, 0}, true);
    OBJ_cl_GameObject* near = LightObject({0.5f, 0, 0});
    OBJ_cl_GameObject* far = LightObject({20, 0, 0});
    OBJ_cl_GameObject* before = LightObject({-0.5f, 0, 0});
    // Entered first, so lit gets entry 1 with overlapping partners on both sides, entry 0 and
    // entry 2. A rebuild that looked only one way would miss one of them.
    WOR_fn_vAddToSweepAndPrune(before);
    WOR_fn_vAddToSweepAndPrune(lit);
    WOR_fn_vAddToSweepAndPrune(near);
    WOR_fn_vAddToSweepAndPrune(far);
    OBJ_fn_vAddOverlapLink(lit, far);   // stale: the rebuild drops it
    OBJ_fn_vRecomputeOverlaps(lit);     // runs the pending step first
    EXPECT_EQ(m_sap->m_ulDirty, 0);
    ASSERT_EQ(Count(lit), 2);
    EXPECT_GE(OBJ_fn_lFindOverlapLink(lit, near), 0);
    EXPECT_GE(OBJ_fn_lFindOverlapLink(lit, before), 0);
    // The rebuild brings back the effect set's key along with the link.
    EXPECT_TRUE(GFX_fn_bFxSetHasKey(lit->m_pstExtended->pstEffectSet, LightOf(near)));

    // Outside the structure the list is left as it is, not cleared.
    OBJ_cl_GameObject* outside = Lit();
    OBJ_fn_vAddOverlapLink(outside, far);
    OBJ_fn_vRecomputeOverlaps(outside);
    EXPECT_EQ(Count(outside), 1);
}

TEST_F(BroadPhase, ClearingKeepsLightsOfKindThree) {
    OBJ_cl_GameObject* lit = Lit({0, 0, 0}, true);
    OBJ_cl_GameObject* all = LightObject({0, 0, 0}, LIG_k_KindLightsAll);
    OBJ_cl_GameObject* spot = LightObject({0, 0, 0}, 2);
    OBJ_fn_vAddOverlapLink(lit, all);
    OBJ_fn_vAddOverlapLink(lit, spot);
    GFX_st_EffectSet* set = lit->m_pstExtended->pstEffectSet;
    ASSERT_TRUE(VisualHas(lit, all) && VisualHas(lit, spot));
    ASSERT_TRUE(GFX_fn_bFxSetHasKey(set, LightOf(all)) && GFX_fn_bFxSetHasKey(set, LightOf(spot)));
    // Both links go, but the kind 3 light stays on the visual and keeps its key, while the other
    // light loses both.
    OBJ_fn_vClearOverlapLinks(lit);
    EXPECT_EQ(Count(lit), 0);
    EXPECT_TRUE(VisualHas(lit, all));
    EXPECT_FALSE(VisualHas(lit, spot));
    EXPECT_TRUE(GFX_fn_bFxSetHasKey(set, LightOf(all)));
    EXPECT_FALSE(GFX_fn_bFxSetHasKey(set, LightOf(spot)));
    EXPECT_EQ(Capacity(lit), 8);   // the storage is kept
    // Clearing only empties the list; this call gives the storage back and leaves a null pointer
    // with capacity 0.
    OBJ_fn_vFreeOverlapList(lit);
    EXPECT_EQ(Capacity(lit), 0);
    EXPECT_EQ(lit->m_pstExtended->ppoOverlaps, nullptr);
}

TEST_F(BroadPhase, CollectingGathersTheLightsOfTheListOnce) {
    OBJ_cl_GameObject* lit = Lit({0, 0, 0}, true);
    OBJ_cl_GameObject* keyed = LightObject();
    // Carries the key flag but not the one for resets, so collecting gives its light to the visual
    // without adding a key.
    OBJ_cl_GameObject* plain = LightObject({0, 0, 0}, 1, LIG_k_FlagFxKey);
    OBJ_cl_GameObject* all = LightObject({0, 0, 0}, LIG_k_KindLightsAll);
    lit->m_ucTableStates = 0x00;   // hidden: the links add no lights
    for (OBJ_cl_GameObject* x : {keyed, plain, all}) OBJ_fn_vAddOverlapLink(lit, x);
    EXPECT_EQ(lit->m_pstVisual->m_ucLightCount, 0u);
    OBJ_fn_vCollectOverlapLights(lit);   // run as it is shown, whatever its nibble
    EXPECT_TRUE(VisualHas(lit, keyed));
    EXPECT_TRUE(VisualHas(lit, plain));
    EXPECT_FALSE(VisualHas(lit, all));   // kind 3 is never gathered
    GFX_st_EffectSet* set = lit->m_pstExtended->pstEffectSet;
    EXPECT_TRUE(GFX_fn_bFxSetHasKey(set, LightOf(keyed)));
    EXPECT_FALSE(GFX_fn_bFxSetHasKey(set, LightOf(plain)));   // lacks 0x40
    // Collecting again must not add duplicates: the count stays at 2, for keyed and plain.
    OBJ_fn_vCollectOverlapLights(lit);
    EXPECT_EQ(lit->m_pstVisual->m_ucLightCount, 2u);
}

TEST_F(BroadPhase, LightsOfLightObjectsAreAddedAndRemovedSymmetrically) {
    OBJ_cl_GameObject* lit = Lit({0, 0, 0}, true);
    OBJ_cl_GameObject* light = LightObject();
    OBJ_fn_vAddLightOfLightObject(lit, light);
    EXPECT_TRUE(VisualHas(lit, light));
    EXPECT_TRUE(GFX_fn_bFxSetHasKey(lit->m_pstExtended->pstEffectSet, LightOf(light)));
    // The arguments are swapped compared with the add above; the pair is handled whichever object
    // comes first.
    OBJ_fn_vRemoveLightOfLightObject(light, lit);
    EXPECT_FALSE(VisualHas(lit, light));
    EXPECT_FALSE(GFX_fn_bFxSetHasKey(lit->m_pstExtended->pstEffectSet, LightOf(light)));
    EXPECT_EQ(lit->m_pstExtended->pstEffectSet->m_stKeys.m_ulCount, 0u);

    // Not lit, or hidden: nothing either way.
    lit->m_ucTableStates = 0x0E;
    // Only the low nibble of the table states is set, and that does not count as shown, so the
    // light is refused.
    OBJ_fn_vAddObjectLight(lit, LightOf(light));
    EXPECT_FALSE(VisualHas(lit, light));
}

TEST_F(BroadPhase, AttachedObjectsGetTheirLightFromTheLightListNotTheOverlap) {
    OBJ_cl_GameObject* lit = Lit({0, 0, 0}, true);
    OBJ_cl_GameObject* light = LightObject();
    OBJ_fn_vAddOverlapLink(lit, light);
    ASSERT_TRUE(VisualHas(lit, light));

    OBJ_fn_vAddLitObject(lit, light);
    // Attaching and detaching take the lit object first, while this query takes the light object
    // first.
    EXPECT_TRUE(OBJ_fn_bIsAttachedToLight(light, lit));
    EXPECT_EQ(OBJ_fn_ulCountAttachedObjects(light), 1u);
    EXPECT_EQ(OBJ_fn_lFindLitObject(LightOf(light), lit), 0);
    // The overlap had already lit the visual. Attaching takes that light out again, so the object
    // does not receive it twice, and marks both the visual and the effect set.
    EXPECT_FALSE(VisualHas(lit, light));
    EXPECT_TRUE(lit->m_pstVisual->m_uwState & GFX_k_VisualStateAttachedToLight);
    EXPECT_TRUE(lit->m_pstExtended->pstEffectSet->m_ulFlags & GFX_k_FxAttachedToLight);
    // While attached, further overlap reports bring no copy back.
    OBJ_fn_vRemoveOverlapLink(lit, light);
    OBJ_fn_vAddOverlapLink(lit, light);
    EXPECT_FALSE(VisualHas(lit, light));

    // The link added again above is still in the list, so detaching can give the light back to the
    // visual.
    OBJ_fn_lRemoveLitObject(lit, light);
    EXPECT_FALSE(OBJ_fn_bIsAttachedToLight(light, lit));
    EXPECT_TRUE(VisualHas(lit, light));   // the overlap persists
    EXPECT_FALSE(lit->m_pstVisual->m_uwState & GFX_k_VisualStateAttachedToLight);
    OBJ_fn_lRemoveLitObject(lit, light);   // not attached: nothing
    EXPECT_TRUE(VisualHas(lit, light));
}

TEST_F(BroadPhase, AttachingRefusesWhatItCannotHold) {
    OBJ_cl_GameObject* light = LightObject();
    Recipe s;
    s.visual = true;
    s.worldMember = 0;
    OBJ_cl_GameObject* homeless = m_objects->Make(s);
    // An object outside any world gets the state bit but no place in the light's list, so the bit
    // alone does not prove that an object is listed.
    OBJ_fn_vAddLitObject(homeless, light);
    EXPECT_TRUE(homeless->m_pstVisual->m_uwState & GFX_k_VisualStateAttachedToLight);
    EXPECT_EQ(OBJ_fn_ulCountAttachedObjects(light), 0u);

    OBJ_cl_GameObject* bare = m_objects->Make(Recipe{});
    OBJ_fn_vAddLitObject(bare, light);   // no visual, no effect set
    OBJ_fn_vAddLitObject(nullptr, light);
    OBJ_fn_vAddLitObject(Lit(), Lit());   // not a light object
    // None of the four attempts so far left an entry behind.
    EXPECT_EQ(OBJ_fn_ulCountAttachedObjects(light), 0u);

    OBJ_cl_GameObject* a = Lit();
    OBJ_cl_GameObject* b = Lit();
    OBJ_fn_vAddLitObject(a, light);
    OBJ_fn_vAddLitObject(b, light);
    EXPECT_EQ(OBJ_fn_ulGetLitObjectCount(LightOf(light)), 2u);
    // With a gone from index 0, b is found there instead, so a stored index does not outlive a
    // removal.
    OBJ_fn_vRemoveLitObjectAt(LightOf(light), 0);
    EXPECT_EQ(OBJ_fn_lFindLitObject(LightOf(light), b), 0);
    // Takes b off the list and clears its state bit, so the visual no longer counts as attached.
    OBJ_fn_vForgetAttachedObject(light, b);
    EXPECT_EQ(OBJ_fn_ulCountAttachedObjects(light), 0u);
    EXPECT_FALSE(b->m_pstVisual->m_uwState & GFX_k_VisualStateAttachedToLight);
    OBJ_fn_vAddLitObject(a, light);
    OBJ_fn_vFreeLitObjectList(light);
    EXPECT_EQ(LightOf(light)->m_stObjects.m_pvData, nullptr);
    // Counting still works after the storage has been freed, and gives 0.
    EXPECT_EQ(OBJ_fn_ulCountAttachedObjects(light), 0u);
}

// ---- Effect sets -----------------------------------------------------------------------

TEST_F(BroadPhase, EffectSetsAreBoundToTheTransformAndRestartedWithTheirKeys) {
    Recipe s;
    s.position = true;
    s.lit = true;
    s.worldBox = true;
    OBJ_cl_GameObject* o = m_objects->Make(s);
    // Attaching hands the set over to the object, which destroys it when another replaces it. This
    // pointer must not be used after the second attach.
    GFX_st_EffectSet* set = GFX_fn_pstCreateEffectSet(1);
    OBJ_fn_vAttachEffectSet(o, set);
    EXPECT_TRUE(o->m_ulIdentity & OBJ_k_Id_EffectSet);
    EXPECT_TRUE(o->m_ulIdentity & OBJ_k_Id_Extended);
    EXPECT_EQ(set->m_pvBoundingVolume, o->m_pstBoundingVolume);
    EXPECT_EQ(set->m_pvBinding, o->m_pvTransform);
    EXPECT_FALSE(set->m_ulFlags & GFX_k_FxWorldSpace);
    // A second set replaces the first, which is destroyed.
    GFX_st_EffectSet* second = GFX_fn_pstCreateEffectSet(1);
    OBJ_fn_vAttachEffectSet(o, second);
    EXPECT_EQ(o->m_pstExtended->pstEffectSet, second);
    OBJ_fn_vAttachEffectSet(o, second);   // the same set again is kept, not destroyed
    EXPECT_EQ(o->m_pstExtended->pstEffectSet, second);

    // The bit is written directly, so the list has to be created by hand before any link is added.
    o->m_ulIdentity |= OBJ_k_Id_OverlapList;
    OBJ_fn_vCreateOverlapList(o);
    OBJ_cl_GameObject* reset = LightObject({0, 0, 0}, 1, LIG_k_FlagFxKeyAtReset);
    OBJ_cl_GameObject* plain = LightObject({0, 0, 0}, 1, 0);
    OBJ_fn_vAddOverlapLink(o, reset);
    OBJ_fn_vAddOverlapLink(o, plain);
    // Restarting goes through the linked lights and adds keys only for those with the reset flag,
    // so plain gets none.
    OBJ_fn_vRestartEffectSetWithLights(o);
    EXPECT_EQ(second->m_ulRestartCount, 1u);
    EXPECT_TRUE(GFX_fn_bFxSetHasKey(second, LightOf(reset)));
    EXPECT_FALSE(GFX_fn_bFxSetHasKey(second, LightOf(plain)));
    OBJ_fn_vRebindEffectSet(o);
    // Rebinding restarts the set as well, which raises the count from 1 to 2.
    EXPECT_EQ(second->m_ulRestartCount, 2u);
    // Drops the components and the keys but keeps the set itself, which is still read below.
    OBJ_fn_vReleaseEffectComponents(o);
    EXPECT_EQ(second->m_ucComponentCount, 0);
    EXPECT_EQ(second->m_stKeys.m_ulCount, 0u);
}

TEST_F(BroadPhase, EffectFadeByDistance) {
    Recipe s;
    s.matrix = true;
    OBJ_cl_GameObject* o = m_objects->Make(s);
    GFX_st_EffectSet* set = GFX_fn_pstCreateEffectSet(2);
    set->m_pstComponents[0].m_ulKind = GFX_k_FxKindParticles;
    set->m_ulFlags |= GFX_k_FxFadeByDistance;
    // The expected values fit a straight line from 1 at distance 5 to 0 at distance 40: at 22.5 it
    // gives (40 - 22.5) / 35 = 0.5. Outside that range the factor is held at 1 or 0.
    struct Case {
        float d, fade;
    } cases[] = {{0.0f, 1.0f}, {5.0f, 1.0f}, {22.5f, 0.5f}, {40.0f, 0.0f}, {100.0f, 0.0f}};
    for (const Case& c : cases) {
        const MATH_st_Vector p{0, c.d, 0};
        OBJ_fn_vFadeEffectByDistance(o, &p, set);
        EXPECT_FLOAT_EQ(set->m_pstComponents[0].m_fFadeFactor, c.fade) << c.d;
        EXPECT_FLOAT_EQ(set->m_pstComponents[1].m_fFadeFactor, 1.0f);   // not a particle system
    }
    set->m_ulFlags &= ~GFX_k_FxFadeByDistance;
    // The last case left component 0 at 0, so reading 1 here shows that without the flag the call
    // restores full strength and ignores the 0.25.
    OBJ_fn_vSetEffectFade(set, 0.25f);
    EXPECT_FLOAT_EQ(set->m_pstComponents[0].m_fFadeFactor, 1.0f);
    // This set was never attached to the object, so the test has to destroy it itself.
    GFX_fn_vDestroyEffectSet(set);
}

}  // namespace
