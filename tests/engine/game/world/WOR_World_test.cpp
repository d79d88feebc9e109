// The world record: creation, its tables' growth and holes, key and
// sub-world lists, the request key lists and the settings accessors.
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV_Shading.h"
#include "tests/kit/WorldKit.h"

namespace {

// A new world record starts with a count of 0, so whoever creates it takes the first reference
// itself or frees the record directly, as here. Key fields start at 0xFFFFFFFF instead of zero.
// Capacities of the lists are checked as lower bounds, because a reservation may be rounded up.
TEST(WorldRecord, CreationDefaults) {
    WOR_cl_World* w = WOR_fn_poNewWorld(2);
    EXPECT_EQ(w->m_uwReferenceCount, 0);
    EXPECT_EQ(w->m_ulKind, 2u);
    EXPECT_EQ(w->m_ulState, uint32_t(WOR_k_StateCreated));
    EXPECT_EQ(w->m_ulKey, 0xFFFFFFFFu);
    EXPECT_EQ(w->m_ulLoadedRecordKey, 0xFFFFFFFFu);
    EXPECT_EQ(w->m_ulFreezeMask, 0xFFFFFFFFu);
    EXPECT_EQ(w->m_ucEnvironmentByte, 0xFF);
    EXPECT_EQ(w->m_ucNavshapeAutoAssign, 1);
    EXPECT_EQ(w->m_ucViewportsChanged, 1);
    EXPECT_EQ(w->m_ulFirstSubWorldKey, 0xFFFFFFFFu);
    EXPECT_EQ(w->m_ulEnvironmentObjectKey, 0xFFFFFFFFu);
    EXPECT_GT(w->m_stWorldBox.stMin.x, w->m_stWorldBox.stMax.x);   // empty
    EXPECT_GE(w->mst_Viewports.m_ulCapacity, 8u);
    EXPECT_GE(w->m_stDrawCommands.m_ulCapacity, 64u);
    EXPECT_GE(w->m_stFreezeList.m_ulCapacity, 32u);
    EXPECT_GE(w->m_stKeptSubWorlds.m_ulCapacity, 64u);
    EXPECT_GE(w->m_stIncludeKeys.m_ulCapacity, 64u);
    EXPECT_EQ(w->mo_ActiveGameObjectTable.m_fGrowthFactor, 2.0f);
    EXPECT_EQ(w->mao_InvisibleGameObjectTable[2].m_fGrowthFactor, 2.0f);
    EXPECT_EQ(w->m_stCategoryBuckets.ulCapacity, 4096u);
    EXPECT_NE(w->m_stVisibleBuckets.ppoBlock, nullptr);
    EXPECT_EQ(w->m_stSettings.ulColor, 0xFF000000u);
    EXPECT_EQ(w->m_stSettings.afFloats[0], 12.0f);
    EXPECT_EQ(w->m_stSettings.afFloats[1], 22.0f);
    EXPECT_EQ(w->m_stSettings.ulDefaultKey, 0xFFFFFFFFu);
    ASSERT_NE(w->m_stSettings.pstDefaultHolder, nullptr);
    // The default and the current holder are two separate records, so a change to the current
    // environment leaves the default intact to be copied back. The current one already counts one
    // reference here, although the test took none.
    EXPECT_NE(w->m_stSettings.pstDefaultHolder, w->m_stSettings.pstCurrentHolder);
    EXPECT_EQ(w->m_stSettings.pstCurrentHolder->m_uwReferenceCount, 1);
    WOR_fn_vFreeWorldRecord(w);
}

TEST(WorldTables, GrowthByTheFactor) {
    struct Case {
        float growth;
        uint32_t pushes, capacity;
    };
    for (const Case c : {Case{2.0f, 1, 256}, Case{2.0f, 256, 256}, Case{2.0f, 257, 512}, Case{1.5f, 257, 384},
                         Case{1.0f, 257, 257}}) {
        // Plain pointers and pointer-identity pairs follow the same growth, since the capacity
        // counts entries, not bytes.
        for (bool pairs : {false, true}) {
            WOR_st_ObjectTable t;
            GEO_fn_vInitPointerList(&t);
            t.m_fGrowthFactor = c.growth;
            for (uint32_t i = 0; i < c.pushes; ++i) {
                // Made-up addresses 16 apart make each entry distinct without an object behind it.
                void* p = reinterpret_cast<void*>(uintptr_t(0x10000 + 16 * i));
                const uint32_t index = pairs ? WOR_fn_ulPushPairIndex(&t, p, i) : WOR_fn_ulPushPointerIndex(&t, p);
                ASSERT_EQ(index, i);
            }
            EXPECT_EQ(t.m_ulCapacity, c.capacity) << c.growth << " " << c.pushes << " pairs " << pairs;
            if (pairs) {
                // The last pair still carries the identity it was pushed with, and the first is
                // found at index 0 after the table has grown. Address 0x8 was never pushed, so the
                // search gives -1.
                EXPECT_EQ(WOR_fn_pstPairs(&t)[c.pushes - 1].ulIdentity, c.pushes - 1);
                EXPECT_EQ(WOR_fn_lFindPair(&t, reinterpret_cast<void*>(uintptr_t(0x10000))), 0);
                EXPECT_EQ(WOR_fn_lFindPair(&t, reinterpret_cast<void*>(uintptr_t(0x8))), -1);
            }
            WOR_fn_vFreeTable(&t);
        }
    }
}

TEST(WorldTables, MarkingHolesCountsBelowTheThresholdOnly) {
    WOR_st_ObjectTable t;
    GEO_fn_vInitPointerList(&t);
    void* objects[6];
    for (uintptr_t i = 0; i < 6; ++i) {
        objects[i] = reinterpret_cast<void*>(0x20000 + 32 * i);
        WOR_fn_ulPushPointer(&t, objects[i]);
    }
    // Slots 0 to 2 now lie below the threshold. Marking slot 4 raises the total alone; marking
    // slot 1 through its object's address raises both, to 2 and 1.
    t.m_ulHoleThreshold = 3;
    WOR_fn_vMarkFree(&t, 4);
    EXPECT_EQ(t.m_ulHoleCount, 1u);
    EXPECT_EQ(t.m_ulHolesBelowThreshold, 0u);
    EXPECT_TRUE(WOR_fn_bFindAndMarkFree(&t, objects[1]));
    EXPECT_EQ(t.m_ulHoleCount, 2u);
    EXPECT_EQ(t.m_ulHolesBelowThreshold, 1u);
    EXPECT_TRUE(WOR_fn_bIsHole(t.m_ppvData[1]));
    EXPECT_FALSE(WOR_fn_bFindAndMarkFree(&t, objects[1]));   // a hole no longer matches
    // A table without storage counts without writing.
    WOR_st_ObjectTable empty;
    GEO_fn_vInitPointerList(&empty);
    WOR_fn_vMarkFree(&empty, 0);
    EXPECT_EQ(empty.m_ulHoleCount, 1u);
    WOR_fn_vFreeTable(&t);
}

TEST(WorldLists, KeysSubWorldsAndRequests) {
    BAS_st_Array<uint32_t> keys{};
    // Each append returns the index of the new key, which here equals the key itself.
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(WOR_fn_ulAppendKey(&keys, &k), k);
    // Reserving zero gives up the storage even though the array still holds five keys.
    WOR_fn_vReserveKeyArray(&keys, 0);
    EXPECT_EQ(keys.m_pvData, nullptr);
    WOR_fn_vReserveKeyArray(&keys, 5);
    EXPECT_EQ(keys.m_ulCapacity, 8u);   // 5 keys rounded to 32 bytes
    WOR_fn_vReserveKeyArray(&keys, 0);

    WOR_cl_World* host = WOR_fn_poNewWorld(0);
    WOR_cl_World* sub = WOR_fn_poNewWorld(1);
    // The removal further down is given the sub-world alone, not its host, so the host is made the
    // current world first.
    WOR_g_pstCurrentWorld = host;
    // Adding the same sub-world twice leaves one entry, so a single removal is enough to empty the
    // list.
    WOR_fn_vAddLoadedSubWorld(host, sub);
    WOR_fn_vAddLoadedSubWorld(host, sub);
    EXPECT_EQ(host->m_stKeptSubWorlds.m_ulCount, 1u);
    EXPECT_FALSE(WOR_fn_bIsSubWorldHeldOnce(host, sub));   // count 0
    sub->m_uwReferenceCount = 1;
    EXPECT_TRUE(WOR_fn_bIsSubWorldHeldOnce(host, sub));
    WOR_fn_vRemoveLoadedSubWorld(sub);
    EXPECT_EQ(host->m_stKeptSubWorlds.m_ulCount, 0u);
    // The count is still 1 here, so it is the missing list entry that turns the answer to false.
    // Both the entry and the count are needed.
    EXPECT_FALSE(WOR_fn_bIsSubWorldHeldOnce(host, sub));
    WOR_fn_vFreeWorldRecord(sub);
    WOR_fn_vFreeWorldRecord(host);
    // Freeing the current world also clears the global pointer to it.
    EXPECT_EQ(WOR_g_pstCurrentWorld, nullptr);

    // The request lists are global, so they are emptied first to keep keys left by earlier tests
    // out of the pending check.
    WOR_fn_vFreeGlobalLists();
    WOR_fn_vInitRequestKeyLists();
    EXPECT_FALSE(WOR_fn_bRequestKeysPending());
    WOR_fn_vSetRequestFirstKey(0x1234);
    EXPECT_TRUE(WOR_fn_bRequestKeysPending());   // the first-world key alone
    // This drops the first-world key as well as the two lists, otherwise the next check would
    // still find something pending.
    WOR_fn_vFreeGlobalLists();
    EXPECT_FALSE(WOR_fn_bRequestKeysPending());
    // Appending works straight after the free, without a new init call. The two lists count apart:
    // key 8 gets index 0 in B although A already holds key 7.
    EXPECT_EQ(WOR_fn_vAppendRequestKeyA(7), 0u);
    EXPECT_EQ(WOR_fn_vAppendRequestKeyB(8), 0u);
    EXPECT_EQ(WOR_fn_vAppendRequestKeyB(9), 1u);
    EXPECT_TRUE(WOR_fn_bRequestKeysPending());
    WOR_fn_vFreeRequestKeyLists();
}

TEST(WorldSettings, SettingsKeysAndEnvironmentColours) {
    WOR_cl_World* w = WOR_fn_poNewWorld(0);
    WOR_g_pstCurrentWorld = w;
    // A pair holds an id and its settings key. Id 5 matches the third pair and gives 0xC0; id 9
    // matches none and falls back to the default 0xD0.
    w->m_stSettings.ulDefaultKey = 0xD0;
    w->m_stSettings.astPairs[0] = {1, 0xA0};
    w->m_stSettings.astPairs[1] = {2, 0xB0};
    w->m_stSettings.astPairs[2] = {5, 0xC0};
    EXPECT_EQ(WOR_fn_ulGetSettingsKey(w, 5), 0xC0u);
    EXPECT_EQ(WOR_fn_ulGetSettingsKey(w, 9), 0xD0u);
    EXPECT_EQ(WOR_fn_ulGetDefaultSettingsKey(w), 0xD0u);

    const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    // Passing 7 fills all six slots, whereas 2 in the call after the loop changes slot 2 alone,
    // which is why slot 1 still reads red.
    WOR_fn_vSetEnvironmentColor(red, 7);
    for (uint32_t slot = 0; slot < 6; ++slot) EXPECT_EQ(WOR_fn_pGetEnvironmentColor(w, slot)[0], 1.0f) << slot;
    WOR_fn_vSetEnvironmentColorARGB(0xFF00FF00u, 2);
    EXPECT_EQ(WOR_fn_ulGetEnvironmentColorARGB(2), 0xFF00FF00u);
    // The alpha of 0.5 comes back as 0x80, since 0.5 * 255 = 127.5 is rounded up to 128.
    EXPECT_EQ(WOR_fn_ulGetEnvironmentColorARGB(1), 0x80FF0000u);
    // A slot number out of range gives the address of slot 0, not null.
    EXPECT_EQ(WOR_fn_pGetEnvironmentColor(w, 9), WOR_fn_pGetEnvironmentColor(w, 0));

    // Copying a holder into the current one; the current one itself is left.
    WOR_fn_vCopyEnvironment(w, w->m_stSettings.pstDefaultHolder);
    EXPECT_EQ(WOR_fn_pGetEnvironmentColor(w, 2)[1], w->m_stSettings.pstDefaultHolder->m_pstEnvironment->stAmbient.m_aafColors[2][1]);
    WOR_fn_vCopyEnvironment(w, w->m_stSettings.pstCurrentHolder);

    // Without a loaded environment object the default environment comes back.
    w->m_stSettings.pstDefaultHolder->m_pstEnvironment->stAmbient.m_aafColors[4][2] = 0.125f;
    w->m_stSettings.pstDefaultHolder->m_ulKey = 0x77;
    WOR_fn_vResetCurrentEnvironment(w);
    EXPECT_EQ(WOR_fn_pGetEnvironmentColor(w, 4)[2], 0.125f);
    EXPECT_EQ(w->m_stSettings.pstCurrentHolder->m_ulKey, 0x77u);
    EXPECT_EQ(WOR_fn_ulGetWorldEnvironmentObjectKey(0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(WOR_fn_poGetWorldEnvironmentObject(0x1234), nullptr);
    int record = 0;
    WOR_fn_vSetWorldRecord(w, &record);   // not one of the loader's records
    EXPECT_EQ(w->m_pvLoadedRecord, &record);
    EXPECT_EQ(w->m_ulLoadedRecordKey, 0xFFFFFFFFu);
    WOR_fn_vFreeWorldRecord(w);
}

}  // namespace

namespace {

TEST(WorldOffset, AnObjectOfNoLoadedWorldKeepsItsPlace) {
    worldkit::World world(false);
    OBJ_cl_GameObject* o = world.Make(3.0f);
    o->m_ucWorldId = 200;   // an id no table knows
    // An unknown world id yields a zero vector, not null, so the result can be read without a
    // check and applying it leaves the height at 3.0.
    const MATH_st_Vector* offset = WOR_fn_poGetLoadedRecordByKey(o);
    EXPECT_EQ(offset->x, 0.0f);
    EXPECT_EQ(offset->y, 0.0f);
    WOR_fn_vApplyLoadedOffset(o);
    EXPECT_EQ(static_cast<MATH_st_Vector*>(o->m_pvTransform)->y, 3.0f);
}

}  // namespace
