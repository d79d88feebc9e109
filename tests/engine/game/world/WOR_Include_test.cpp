// Sub-worlds included into a host and excluded again, objects entering and
// leaving worlds, and the world's light objects.
#include <gtest/gtest.h>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/objects/OBJ.h"
#include "tests/engine/game/world/HostKit.h"
#include "tests/kit/Kit.h"

namespace {

using hostkit::Counts;
using hostkit::CountsOf;
using hostkit::Live;

// An object of this kind has no visual, so it joins an activity table but no visibility table, and
// including its world makes it dormant.
constexpr OBJ_fl_Identity k_Plain = OBJ_k_Id_Position;
constexpr OBJ_fl_Identity k_Visual = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Visual;
// The extra bit is what lets lights for every object link to the visual; a k_Visual object without
// it is passed over.
constexpr OBJ_fl_Identity k_LitVisual = k_Visual | OBJ_k_Id_LitByLights;

// The fixture gives each test a host whose own two objects are already in its tables, so the tests
// compare counts before and after rather than absolute ones. Populate is left to the tests that
// need the full mix; the others fill a sub-world by hand.
class Include : public hostkit::Worlds {
protected:
    // A sub-world with a mix of objects, two navshapes, a value pair, a slot
    // record of its own and one it shares with the host.
    void Populate(WOR_cl_World* w) {
        // The order matters: the raised table in the first test is matched to this list by index.
        // Objects 1, 3 and 4 have visuals, 0 and 2 have a position only, and 5 is a light.
        objects = {Add(w, k_Plain), Add(w, k_Visual), Add(w, k_Plain, OBJ_k_St_Inactive),
                   Add(w, k_Visual, OBJ_k_St_NeverVisible), Add(w, k_LitVisual), AddLight(w, 1)};
        AddNavshape(w, 0);
        AddNavshape(w, NAV_k_NavshapeOwnsNetwork);
        // The pair goes into the sub-world's B list. Including the world shows up in the host's A
        // list instead, which is where the tests look for it.
        WOR_fn_vSetObjectValueB(w, 0, objects[0], 3.0f);
        own = AddSlotRecord(w, 9);
        // This adds the sub-world's reference to the host's record at index 5, so shared stands at
        // 2 before any include.
        Hold(w, shared);
    }
    void SetUp() override {
        hostkit::Worlds::SetUp();
        Add(host, k_Plain);
        Add(host, k_Visual);
        // Add alone puts an object in the all-objects table. This pass also enters the host's two
        // objects into the activity and visibility tables, so a wrong removal during an exclusion
        // would show in the counts.
        for (uint32_t i = 0; i < host->mo_AllGameObjectTable.m_ulCount; ++i) {
            OBJ_cl_GameObject* o = WOR_fn_pstPairs(&host->mo_AllGameObjectTable)[i].poObject;
            WOR_fn_vAddGameObject(host, o, WOR_k_SlotActive, WOR_k_SlotActive);
        }
        shared = AddSlotRecord(host, 5);
    }
    // Takes the counts in the order of objects, so two snapshots can be compared whole or index by
    // index. Call it only while the objects live, as it reads through their raw pointers.
    std::vector<uint16_t> References() const {
        std::vector<uint16_t> r;
        for (OBJ_cl_GameObject* o : objects) r.push_back(o->m_uwReferenceCount);
        return r;
    }

    // These pointers hold no reference of their own. Once the sub-world is released they dangle,
    // and only the size of the list may still be used.
    std::vector<OBJ_cl_GameObject*> objects;
    // Index 5, held by the host and, after Populate, by the sub-world too.
    WOR_st_SlotRecord* shared = nullptr;
    // Index 9, held by the sub-world only until an include makes the host hold it as well.
    WOR_st_SlotRecord* own = nullptr;
};

TEST_F(Include, IncludeThenExcludeRestoresEveryCount) {
    WOR_cl_World* sub = SubWorld(0x200);
    Populate(sub);
    // Both snapshots are taken after Populate and before the include, because the exclusion is
    // expected to bring back exactly this state in host and sub-world alike.
    const Counts before = CountsOf(host);
    const Counts subBefore = CountsOf(sub);
    const std::vector<uint16_t> references = References();

    // With 1 as the third argument the objects enter active; with 0 as the fourth they join the
    // activity and visibility tables rather than the all-objects table.
    WOR_fn_vIncludeWorld(host, sub, 1, 0);
    EXPECT_EQ(sub->m_ulState, uint32_t(WOR_k_StateIncluded));
    ASSERT_EQ(host->m_stIncludedWorlds.m_ulCount, 1u);
    const Counts in = CountsOf(host);
    EXPECT_EQ(in.all, before.all);                        // entered through the activity tables only
    // Each object is reset on its way in (its never-active and never-visible
    // statuses go), then objects without a component that lives (position
    // only) are made dormant.
    EXPECT_EQ(in.active, before.active + 4);
    EXPECT_EQ(in.worldLights, before.worldLights + 1);   // an active light lights the world
    // Objects 0 and 2 have only a position and go dormant, which leaves 6 - 2 = 4 for the active
    // count above. Object 2 lands here for that reason, not for its inactive status, which the
    // reset has cleared.
    EXPECT_EQ(in.neverActive, before.neverActive + 2);
    // Objects 1, 3 and 4 have visuals. Object 3 was never-visible in its own world, but the reset
    // comes first, so it counts as visible and the never-visible count stays put.
    EXPECT_EQ(in.visible, before.visible + 3);
    EXPECT_EQ(in.neverVisible, before.neverVisible);
    EXPECT_EQ(in.navshapes, before.navshapes + 2);
    // The one pair that Populate stored in the sub-world's B list arrives here.
    EXPECT_EQ(in.valuesA, before.valuesA + 1);
    EXPECT_EQ(host->m_apvSlotRecords[9], own);
    // Slot 5 is now used by two worlds, host and sub-world. The use count is what lets an
    // exclusion tell a slot to clear from one the host still needs.
    EXPECT_EQ(host->m_aucSlotUsed[5], 2);
    // The host's own reference, the sub-world's from Populate, and one more for the include: 1 + 1
    // + 1 = 3.
    EXPECT_EQ(shared->m_uwReferenceCount, 3);
    EXPECT_EQ(own->m_uwReferenceCount, 2);
    // One reference per table joined: activity, and visibility for the visible kinds.
    const uint16_t raised[] = {1, 2, 1, 2, 2, 1};
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]->m_uwReferenceCount, references[i] + raised[i]) << "object " << i;
        EXPECT_EQ(objects[i]->m_ucWorldMember, 1);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        auto* n = static_cast<NAV_st_Navshape*>(sub->mo_NavshapeTable.m_ppvData[i]);
        EXPECT_TRUE(n->m_uwFlags & NAV_k_NavshapeJoinedHost);
        // One reference from the sub-world's table and one from the host's.
        EXPECT_EQ(n->m_uwReferenceCount, 2);
    }

    // With 0 as the last argument the sub-world is not freed: it returns to the loaded state and
    // moves from the included list to the kept list.
    WOR_fn_vExcludeWorld(host, sub, 0);
    EXPECT_EQ(sub->m_ulState, uint32_t(WOR_k_StateLoaded));
    EXPECT_EQ(host->m_stIncludedWorlds.m_ulCount, 0u);
    ASSERT_EQ(host->m_stKeptSubWorlds.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&host->m_stKeptSubWorlds, 0), sub);
    EXPECT_EQ(CountsOf(host), before);
    EXPECT_EQ(CountsOf(sub), subBefore);
    EXPECT_EQ(References(), references);
    // Slot 9 was filled only by the include, so it is emptied again, while slot 5 keeps the record
    // because the host uses it itself.
    EXPECT_EQ(host->m_apvSlotRecords[9], nullptr);
    EXPECT_EQ(host->m_apvSlotRecords[5], shared);
    EXPECT_EQ(shared->m_uwReferenceCount, 2);
    EXPECT_EQ(own->m_uwReferenceCount, 1);
    for (OBJ_cl_GameObject* o : objects) {
        EXPECT_EQ(o->m_ucWorldMember, 0);
        // 0xFFFF is the index of an object that is in no such table. A stale index here would
        // point a later removal at another object's entry.
        EXPECT_EQ(o->m_uwActivationIndex, 0xFFFF);
        EXPECT_EQ(o->m_uwVisibilityIndex, 0xFFFF);
        EXPECT_TRUE(o->m_ucRuntimeFlags & OBJ_k_Rt_Detached);
    }

    // A kept sub-world can be included again; it leaves the kept list. Its
    // objects enter inactive, and the refresh activates those that may run.
    WOR_fn_vIncludeWorld(host, sub, 0, 0);
    EXPECT_EQ(host->m_stKeptSubWorlds.m_ulCount, 0u);
    // The same four objects end up active as after the first include, although this call passed 0
    // for the activity.
    EXPECT_EQ(CountsOf(host).active, before.active + 4);
    for (OBJ_cl_GameObject* o : objects) EXPECT_EQ(o->m_ucWorldMember, 1);
    // The host's release excludes it with release now.
}

TEST_F(Include, ExcludingWithReleaseNowFreesTheSubWorldAndLeavesTheHostAsBefore) {
    WOR_cl_World* sub = SubWorld(0x200);
    Populate(sub);
    const Counts before = CountsOf(host);
    WOR_fn_vIncludeWorld(host, sub, 1, 0);
    // Taken after the include, so the drop checked below is due to the exclusion and its release
    // alone.
    const uint32_t liveWithSub = OBJ_g_stObjectTable.m_ulLiveCount;
    WOR_fn_vExcludeWorld(host, sub, 1);
    EXPECT_EQ(CountsOf(host), before);
    EXPECT_EQ(host->m_stKeptSubWorlds.m_ulCount, 0u);
    // All six objects are freed, which needs both the host's table references and the sub-world's
    // own to be given back. Only the size of objects is read, since its pointers are no longer
    // valid.
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, liveWithSub - objects.size());
    EXPECT_EQ(shared->m_uwReferenceCount, 1);   // the host's own reference
}

TEST_F(Include, IncludingTwiceChangesNothingTheSecondTime) {
    WOR_cl_World* sub = SubWorld(0x200);
    Populate(sub);
    WOR_fn_vIncludeWorld(host, sub, 1, 0);
    const Counts once = CountsOf(host);
    const std::vector<uint16_t> references = References();
    // A repeat must not take a second set of references: the single exclusion that follows later
    // would not give them back, and the objects would outlive their worlds.
    WOR_fn_vIncludeWorld(host, sub, 1, 0);
    EXPECT_EQ(CountsOf(host), once);
    EXPECT_EQ(References(), references);
    EXPECT_EQ(host->m_stIncludedWorlds.m_ulCount, 1u);
}

TEST_F(Include, ExcludingAWorldThatIsNotIncludedOnlyReleasesItWhenAsked) {
    WOR_cl_World* sub = SubWorld(0x200);
    Populate(sub);
    const Counts before = CountsOf(host);
    // There is nothing to take out of the host and no release is asked for, so the call leaves
    // everything as it was.
    WOR_fn_vExcludeWorld(host, sub, 0);
    EXPECT_EQ(sub->m_ulState, uint32_t(WOR_k_StateLoaded));
    EXPECT_EQ(CountsOf(host), before);
    // Six objects of the sub-world and the two that SetUp gave the host.
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, objects.size() + 2);

    WOR_fn_vExcludeWorld(host, sub, 1);   // released at once
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 2u);
    EXPECT_EQ(shared->m_uwReferenceCount, 1);
    EXPECT_EQ(CountsOf(host), before);
}

TEST_F(Include, ExclusionTakesTheSubWorldOutOfTheHostsLinksAndKeys) {
    WOR_cl_World* sub = SubWorld(0x200);
    OBJ_cl_GameObject* mine = Add(sub, k_Visual);
    OBJ_cl_GameObject* theirs = Add(host, k_Visual);
    auto* hostLinks = COL_fn_pstNewPhysicsLinks();
    auto* subLinks = COL_fn_pstNewPhysicsLinks();
    hostLinks->m_uwReferenceCount = subLinks->m_uwReferenceCount = 1;
    // The host's links list objects of both worlds, with the sub-world's second. After the
    // exclusion only the host's object may remain, at index 0.
    for (OBJ_cl_GameObject* o : {theirs, mine}) BAS_fn_ulPushValue(&hostLinks->m_stObjects, &o);
    BAS_fn_ulPushValue(&subLinks->m_stObjects, &mine);
    host->m_pvPhysicsLinks = hostLinks;
    sub->m_pvPhysicsLinks = subLinks;
    // The host names this sub-world as its first one, so the exclusion has a key to forget.
    host->m_ulFirstSubWorldKey = 0x200;

    WOR_fn_vIncludeWorld(host, sub, 1, 0);
    // Including the world also switches on its own physics links.
    EXPECT_EQ(subLinks->m_ucEnabled, 1);
    WOR_fn_vExcludeWorld(host, sub, 1);
    ASSERT_EQ(hostLinks->m_stObjects.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&hostLinks->m_stObjects, 0), theirs);
    // The first sub-world key goes with the world, unless the host includes it by key.
    EXPECT_EQ(host->m_ulFirstSubWorldKey, 0xFFFFFFFFu);
}

TEST_F(Include, AVisualThatMustStayDrawnKeepsItsObjectInTheHost) {
    WOR_cl_World* sub = SubWorld(0x200);
    OBJ_cl_GameObject* stays = Add(sub, k_Visual);
    OBJ_cl_GameObject* goes = Add(sub, k_Visual);
    WOR_fn_vIncludeWorld(host, sub, 1, 0);
    // The bit is set on one of two otherwise equal objects, so any difference in what the
    // exclusion does to them comes from it.
    stays->m_pstVisual->m_ulFlags |= 0x80;
    const Counts in = CountsOf(host);
    WOR_fn_vExcludeWorld(host, sub, 0);
    const Counts out = CountsOf(host);
    // Two visuals came in and only one leaves, so the visible and active counts each fall by 1
    // rather than 2.
    EXPECT_EQ(out.visible, in.visible - 1);
    EXPECT_EQ(out.active, in.active - 1);
    EXPECT_NE(stays->m_uwActivationIndex, 0xFFFF);
    EXPECT_EQ(goes->m_uwActivationIndex, 0xFFFF);
    // The detached flag marks objects an exclusion has taken out, so the object that remains in
    // the host must not carry it.
    EXPECT_FALSE(stays->m_ucRuntimeFlags & OBJ_k_Rt_Detached);
}

TEST_F(Include, ReferencesOnlyJoinTheAllObjectsTableAndLeaveIt) {
    WOR_cl_World* sub = SubWorld(0x200);
    Populate(sub);
    const Counts before = CountsOf(host);
    const std::vector<uint16_t> references = References();
    // The last argument asks for references only: the objects are listed in the host's all-objects
    // table but do not become active or visible there.
    WOR_fn_vIncludeWorld(host, sub, 1, 1);
    Counts in = CountsOf(host);
    EXPECT_EQ(in.all, before.all + objects.size());
    EXPECT_EQ(in.active, before.active);
    EXPECT_EQ(in.visible, before.visible);
    // One table joined means one reference each, with or without a visual, unlike the full
    // include, where a visual costs a second one.
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i]->m_uwReferenceCount, references[i] + 1);

    WOR_fn_vExcludeWorld(host, sub, 0);
    // The exclusion is not told how the world was included, yet it must undo this form as exactly
    // as the full one.
    EXPECT_EQ(CountsOf(host), before);
    EXPECT_EQ(References(), references);
}

TEST_F(Include, ANullEntryOfTheSubWorldBecomesAHole) {
    WOR_cl_World* sub = SubWorld(0x200);
    OBJ_cl_GameObject* o = Add(sub, k_Plain);
    // The null pair follows o, so it sits at index 1 of the sub-world's own table. The include has
    // to pass over it without reading an object and mark the entry as a hole.
    WOR_fn_vPushPair(&sub->mo_AllGameObjectTable, nullptr, 0);
    WOR_fn_vIncludeWorld(host, sub, 1, 0);
    EXPECT_EQ(sub->mo_AllGameObjectTable.m_ulHoleCount, 1u);
    EXPECT_TRUE(WOR_fn_bIsHole(WOR_fn_pstPairs(&sub->mo_AllGameObjectTable)[1].poObject));
    EXPECT_EQ(o->m_ucWorldMember, 1);
    // The world id given to an object on its way in follows from its key within the sub-world,
    // here 0x200.
    EXPECT_EQ(o->m_ucWorldId, OBJ_fn_ucGetKeyId(o, 0x200));
}

TEST_F(Include, HostReleaseExcludesTheIncludedWorldsAndReleasesThem) {
    WOR_cl_World* a = SubWorld(0x200);
    WOR_cl_World* b = SubWorld(0x300);
    Add(a, k_Visual);
    Add(b, k_Plain);
    Add(b, k_Visual);
    WOR_fn_vIncludeWorld(host, a, 1, 0);
    WOR_fn_vIncludeWorld(host, b, 1, 0);
    WOR_cl_World* kept = SubWorld(0x400);
    Add(kept, k_Plain);
    // This world is loaded but never included, so the release below must also reach the host's
    // kept list.
    WOR_fn_vAddLoadedSubWorld(host, kept);
    // Two objects from SetUp, one in a, two in b and one in kept: 2 + 1 + 2 + 1 = 6.
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 6u);
    WOR_fn_vReleaseWorldAtOnce(host, 0);
    // The world this pointer named is gone, so the fixture must not be left holding it.
    host = nullptr;
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
}

// ---- Objects entering and leaving worlds --------------------------------------------------------
TEST_F(Include, AnObjectMovesFromOneWorldToAnother) {
    WOR_cl_World* other = SubWorld(0x200);
    OBJ_cl_GameObject* o = Add(host, k_Visual);
    WOR_fn_vAddGameObject(host, o, WOR_k_SlotActive, WOR_k_SlotActive);
    // One reference from Add, one for the activity table and one for the visibility table.
    EXPECT_EQ(o->m_uwReferenceCount, 3);
    // A second world does not take an object that belongs to one.
    WOR_fn_vAddGameObject(other, o, WOR_k_SlotActive, WOR_k_SlotActive);
    EXPECT_EQ(Live(other->mo_ActiveGameObjectTable, true), 0u);
    EXPECT_EQ(o->m_uwReferenceCount, 3);

    const uint32_t activeBefore = Live(host->mo_ActiveGameObjectTable, true);
    const uint32_t holesBefore = host->mo_ActiveGameObjectTable.m_ulHoleCount;
    WOR_fn_vRemoveGameObject(o, host);
    EXPECT_EQ(o->m_ucWorldMember, 0);
    // Both table references are given back and only the one from Add is left, so the object lives
    // on and can enter another world.
    EXPECT_EQ(o->m_uwReferenceCount, 1);
    EXPECT_EQ(Live(host->mo_ActiveGameObjectTable, true), activeBefore - 1);
    EXPECT_EQ(host->mo_ActiveGameObjectTable.m_ulHoleCount, holesBefore + 1);   // a hole, not a compaction

    // The object may enter now because the removal cleared its world membership. The visibility
    // argument 1 leads to the invisible table of index 1, as checked below.
    WOR_fn_vAddGameObject(other, o, WOR_k_SlotInactive, 1);
    EXPECT_EQ(o->m_ucWorldMember, 1);
    EXPECT_EQ(o->m_uwReferenceCount, 3);
    EXPECT_EQ(Live(other->mao_InactiveGameObjectTable, false), 1u);
    EXPECT_EQ(Live(other->mao_InvisibleGameObjectTable[1], false), 1u);
    // The object came from the host, so it is taken out of this world's tables before the world is
    // released. The world was never included, so the test releases it itself.
    WOR_fn_vRemoveGameObject(o, other);
    WOR_fn_vReleaseWorldAtOnce(other, 0);
}

// Adding an object directly honours its status, whereas including a whole world resets it first. A
// status of inactive or never-visible therefore overrides the slot the caller asks for.
TEST_F(Include, AnObjectEntersTheTablesItsStatusAndKindName) {
    struct Case {
        OBJ_fl_Identity identity;
        OBJ_fl_Status status;
        // What the caller asks for. The next two fields say where the object must end up.
        uint8_t activity, visibility;
        uint8_t expectActivity, expectVisibility;   // table-state nibbles; 0xFF: no visibility table
        uint16_t references;
    };
    const Case cases[] = {
        {k_Plain, 0, WOR_k_SlotActive, WOR_k_SlotActive, WOR_k_SlotActive, 0xFF, 2},
        {k_Plain, OBJ_k_St_Inactive, WOR_k_SlotActive, WOR_k_SlotActive, WOR_k_SlotNever, 0xFF, 2},
        {k_Visual, 0, WOR_k_SlotInactive, 2, WOR_k_SlotInactive, 2, 3},
        {k_Visual, OBJ_k_St_NeverVisible, WOR_k_SlotActive, WOR_k_SlotActive, WOR_k_SlotActive, WOR_k_SlotNever, 3},
        {k_Visual, 0, WOR_k_SlotActive, WOR_k_SlotActive, WOR_k_SlotActive, WOR_k_SlotActive, 3},
    };
    for (const Case& c : cases) {
        OBJ_cl_GameObject* o = Add(host, c.identity, c.status);
        WOR_fn_vAddGameObject(host, o, c.activity, c.visibility);
        // The reference count is checked only after this second call, so a table joined twice
        // would show as one reference too many.
        WOR_fn_vAddGameObject(host, o, c.activity, c.visibility);   // once only
        SCOPED_TRACE(testing::Message() << std::hex << c.identity << " status " << c.status);
        EXPECT_EQ(o->m_uwReferenceCount, c.references);
        // One byte holds both states, activity in the low four bits and visibility in the high
        // four. In the third case the high half must read 2 while the low half reads inactive.
        EXPECT_EQ(o->m_ucTableStates & 0xF, c.expectActivity);
        if (c.expectVisibility == 0xFF) {
            EXPECT_EQ(o->m_uwVisibilityIndex, 0xFFFF);
        } else {
            EXPECT_EQ(o->m_ucTableStates >> 4, c.expectVisibility);
            EXPECT_NE(o->m_uwVisibilityIndex, 0xFFFF);
        }
        // For a never-visible object, entering the world also changes the visual itself: it is
        // hidden and this fade value is set to 0.
        if (c.status & OBJ_k_St_NeverVisible) {
            EXPECT_TRUE(o->m_pstVisual->m_ulFlags & GFX_k_VisualHidden);
            EXPECT_EQ(o->m_pstVisual->m_ucFadeB, 0);
        }
        WOR_fn_vRemoveGameObject(o, host);
        EXPECT_EQ(o->m_uwReferenceCount, 1);
        EXPECT_EQ(o->m_uwActivationIndex, 0xFFFF);
        EXPECT_EQ(o->m_uwVisibilityIndex, 0xFFFF);
    }
}

// ---- Lights ----------------------------------------------------------------------------------------
TEST_F(Include, LightObjectsListHoldsAReferenceEach) {
    OBJ_cl_GameObject* light = AddLight(host, 1);
    // No world is passed, yet it is the host's list that grows. The listing raises the light's
    // count from 1 to 2.
    WOR_fn_vAddLightObject(light);
    EXPECT_EQ(host->m_stLightObjects.m_ulCount, 1u);
    EXPECT_EQ(light->m_uwReferenceCount, 2);
    WOR_fn_vRemoveLightObject(light);
    EXPECT_EQ(host->m_stLightObjects.m_ulCount, 0u);
    EXPECT_EQ(light->m_uwReferenceCount, 1);
    // An object that is not listed gives back nothing.
    WOR_fn_vRemoveLightObject(light);
    // Were the reference given back without finding the object in the list, the count would fall
    // from 1 to 0 although its world still holds it.
    EXPECT_EQ(light->m_uwReferenceCount, 1);
    // The world's release gives back what the list still holds.
    WOR_fn_vAddLightObject(light);
}

TEST_F(Include, AttachingAnAIObjectToALightListsTheLightObjectInTheCurrentWorld) {
    OBJ_cl_GameObject* light = Add(host, k_Plain | OBJ_k_Id_Light | OBJ_k_Id_Extended);
    // This object and plain differ only in the status for AI, and that alone decides whether
    // attaching them lists the light.
    OBJ_cl_GameObject* lit = Add(host, k_LitVisual, OBJ_k_St_CreatedForAI);
    OBJ_cl_GameObject* plain = Add(host, k_LitVisual);
    WOR_fn_vAddGameObject(host, lit, WOR_k_SlotActive, WOR_k_SlotActive);
    WOR_fn_vAddGameObject(host, plain, WOR_k_SlotActive, WOR_k_SlotActive);
    OBJ_fn_vAddLitObject(plain, light);
    EXPECT_EQ(host->m_stLightObjects.m_ulCount, 0u);
    OBJ_fn_vAddLitObject(lit, light);
    ASSERT_EQ(host->m_stLightObjects.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&host->m_stLightObjects, 0), light);
    // Detaching the object undoes the listing too, so the light's count returns to 1.
    OBJ_fn_lRemoveLitObject(lit, light);
    EXPECT_EQ(host->m_stLightObjects.m_ulCount, 0u);
    EXPECT_EQ(light->m_uwReferenceCount, 1);
    // Removing the lit object from the world makes the lights forget it.
    OBJ_fn_vAddLitObject(plain, light);
    // Attaching plain does not list the light, as shown above, so the test lists it by hand before
    // the object is removed.
    WOR_fn_vAddLightObject(light);
    WOR_fn_vRemoveGameObject(plain, host);
    EXPECT_FALSE(OBJ_fn_bIsAttachedToLight(light, plain));
    // The link is cleared on both sides: the light no longer knows the object, and the visual no
    // longer says it is attached.
    EXPECT_FALSE(plain->m_pstVisual->m_uwState & GFX_k_VisualStateAttachedToLight);
}

TEST_F(Include, ALightForEveryObjectEntersAndLeavesTheLitObjects) {
    OBJ_cl_GameObject* lit = Add(host, k_LitVisual);
    OBJ_cl_GameObject* unlit = Add(host, k_Visual);
    WOR_fn_vAddGameObject(host, lit, WOR_k_SlotActive, WOR_k_SlotActive);
    WOR_fn_vAddGameObject(host, unlit, WOR_k_SlotActive, WOR_k_SlotActive);
    OBJ_cl_GameObject* all = AddLight(host, LIG_k_KindLightsAll);
    LIG_st_Light* light = OBJ_fn_pstGetLight(all);

    // Registering gives the light a slot id and links it to the objects already in the world, but
    // only those whose identity has the lit bit.
    WOR_fn_vRegisterLightObject(host, all);
    EXPECT_NE(light->m_uwSlotId, LIG_k_NoSlot);
    EXPECT_EQ(LIG_fn_pstGetRegisteredLight(light->m_uwSlotId), light);
    EXPECT_TRUE(GFX_fn_bVisualHasLight(lit->m_pstVisual, light));
    EXPECT_FALSE(GFX_fn_bVisualHasLight(unlit->m_pstVisual, light));

    WOR_fn_vUnregisterLightObject(host, all);
    EXPECT_FALSE(GFX_fn_bVisualHasLight(lit->m_pstVisual, light));
    EXPECT_EQ(light->m_uwSlotId, LIG_k_NoSlot);
    // The registry is global, so a light left in it would outlast this test and its world.
    EXPECT_EQ(LIG_fn_ulRegisteredLightCount(), 0u);
}

TEST_F(Include, ALitObjectIsLinkedToTheLightsForEveryObjectOfTheActiveTable) {
    OBJ_cl_GameObject* all = AddLight(host, LIG_k_KindLightsAll);
    OBJ_cl_GameObject* spot = AddLight(host, 1);
    OBJ_cl_GameObject* lit = Add(host, k_LitVisual);
    for (OBJ_cl_GameObject* o : {all, spot, lit}) WOR_fn_vAddGameObject(host, o, WOR_k_SlotActive, WOR_k_SlotActive);
    WOR_st_Buckets& b = host->m_stCategoryBuckets;
    // An empty bucket is what triggers the rebuild. The visual's lights are cleared as well, so a
    // link found later can only come from the call under test.
    b.aulCount[2] = 0;
    GFX_fn_vClearVisualLights(lit->m_pstVisual);

    WOR_fn_vLinkObjectToLights(host, lit);
    // The empty light bucket of a main world is rebuilt from the active table.
    EXPECT_EQ(b.aulCount[2], 2u);
    EXPECT_TRUE(GFX_fn_bVisualHasLight(lit->m_pstVisual, OBJ_fn_pstGetLight(all)));
    // The bucket holds both lights, which explains its count of 2, but the kind of each is still
    // checked: a light of kind 1 is not linked to every object.
    EXPECT_FALSE(GFX_fn_bVisualHasLight(lit->m_pstVisual, OBJ_fn_pstGetLight(spot)));

    // From the filled bucket: the same answer without a rebuild.
    GFX_fn_vClearVisualLights(lit->m_pstVisual);
    // The bucket still counts 2 entries, not 4, so the filled bucket was used and nothing was
    // appended to it.
    WOR_fn_vLinkObjectToLights(host, lit);
    EXPECT_EQ(b.aulCount[2], 2u);
    EXPECT_TRUE(GFX_fn_bVisualHasLight(lit->m_pstVisual, OBJ_fn_pstGetLight(all)));
    // The search goes from the light record back to the game object that carries it, and also
    // finds lights not linked to the object above.
    EXPECT_EQ(WOR_fn_poFindLightObject(host, OBJ_fn_pstGetLight(spot)), spot);
    b.aulCount[2] = 0;
}

TEST_F(Include, RunningAIObjectsAreCollectedFromASubWorld) {
    WOR_cl_World* sub = SubWorld(0x200);
    OBJ_cl_GameObject* running = Add(sub, k_Plain | OBJ_k_Id_AIInstance);
    OBJ_cl_GameObject* idle = Add(sub, k_Plain | OBJ_k_Id_AIInstance);
    Add(sub, k_Plain);
    for (OBJ_cl_GameObject* o : {running, idle}) o->m_pstAIInstance = AI_fn_pstNewInstance(4);
    // Both objects have an instance; this track count is the only thing that makes one of them
    // running. The third object has no instance at all.
    running->m_pstAIInstance->m_uwTrackCount2 = 1;
    // The list is global and may still hold entries, and the exact count checked below needs it
    // empty.
    BAS_fn_vClearArray(&AI_g_stObjectList);
    WOR_fn_vCollectAIObjects(sub);
    ASSERT_EQ(AI_g_stObjectList.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&AI_g_stObjectList, 0), running);
    AI_fn_vFreeObjectList();
    WOR_fn_vReleaseWorldAtOnce(sub, 0);
}

TEST_F(Include, ObjectValuesAndQueries) {
    OBJ_cl_GameObject* a = Add(host, k_Plain);
    OBJ_cl_GameObject* b = Add(host, k_Plain, OBJ_k_St_Inactive);
    const uint32_t n = host->m_stObjectValuesA.m_ulCount;
    WOR_fn_vAddActivator(a);
    // Adding the same object again must not make a second entry: the count goes from n to n + 1,
    // not n + 2.
    WOR_fn_vAddActivator(a);
    ASSERT_EQ(host->m_stObjectValuesA.m_ulCount, n + 1);
    EXPECT_EQ(BAS_fn_pGetElement(&host->m_stObjectValuesA, n)->fValue, 100.0f);
    EXPECT_TRUE(WOR_fn_bRemoveObjectValue(host, a));
    // The first call removed the only entry, so this one finds nothing and reports it by returning
    // false.
    EXPECT_FALSE(WOR_fn_bRemoveObjectValue(host, a));
    EXPECT_TRUE(WOR_fn_bHasObject(host, b));
    EXPECT_TRUE(WOR_fn_bIsNotNeverActive(a));
    // The test reads the object's status, so b fails it although it was never entered into an
    // activity table.
    EXPECT_FALSE(WOR_fn_bIsNotNeverActive(b));
    NAV_st_Navshape* n1 = AddNavshape(host, 0);
    EXPECT_TRUE(WOR_fn_bHasNavshape(host, n1));
    EXPECT_TRUE(WOR_fn_bIsNavshapeReferenced(n1));
}

}  // namespace
