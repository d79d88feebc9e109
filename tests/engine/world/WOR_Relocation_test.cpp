// The world's relocation step, run by a real heap compaction in a child
// process.
#include <gtest/gtest.h>

#include "engine/GraphicDRiVer/GDRV/GDRV_Environment.h"
#include "tests/engine/world/WorldKit.h"
#include "tests/kit/compaction.h"

namespace {

// Kept at file scope because the relocation callback receives only a uint32_t; RelocateAll patches
// these, and CompactAndCheck reads the new addresses back from them.
WOR_cl_World* g_world;
WOR_cl_World* g_sub;
uint32_t g_visits;
WOR_st_EnvironmentHolder* g_fixedHolder;   // below the hole: it stays where it is

// Runs from inside MEM_fn_vDefragment. The root pointers are translated first, since the later
// calls walk the world records through g_world and g_sub and need their new addresses.
void RelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_world);
    MEM_fn_vRelocate(g_sub);
    MEM_fn_vRelocate(WOR_g_pstCurrentWorld);
    OBJ_fn_vRelocateAllObjects();
    WOR_fn_vRelocateRequestKeyLists();
    for (int pass = 0; pass < 2; ++pass) {   // a second visit finds the done bit
        WOR_fn_vRelocateWorld(g_world);
        ++g_visits;
    }
    WOR_fn_vRelocateWorld(g_sub);
    // Takes the address of the pointer, so the holder pointer and the environment pointer inside
    // it can each be translated, even when just one of the two blocks moves.
    WOR_fn_vRelocateEnvironmentHolder(&g_fixedHolder);
}

bool CompactAndCheck() {
    // This first compaction runs without callbacks, before the test has allocated anything that
    // would need translating.
    MEM_fn_vSetRelocationCallbacks(nullptr, nullptr, nullptr);
    MEM_fn_vDefragment();
    g_fixedHolder = static_cast<WOR_st_EnvironmentHolder*>(MEM_fn_pvAlloc(sizeof(WOR_st_EnvironmentHolder)));
    // Allocation order matters here: the holder comes before this block, while the environment and
    // the world come after it. Freeing the block later opens a 64 KiB gap that only the later
    // allocations slide into.
    void* hole = MEM_fn_pvAlloc(64 * 1024);
    g_fixedHolder->m_pstEnvironment = static_cast<GDRV_st_Environment*>(MEM_fn_pvAlloc(sizeof(GDRV_st_Environment)));
    g_fixedHolder->m_pstEnvironment->aafColours[5][3] = 0.75f;
    const void* fixedHolder = g_fixedHolder;
    const void* oldEnvironment = g_fixedHolder->m_pstEnvironment;

    worldkit::World world;
    WOR_cl_World* w = world.w;
    g_world = w;
    g_sub = WOR_fn_poNewWorld(1);
    WOR_fn_vAddLoadedSubWorld(w, g_sub);
    // The list stores the pointer value found at &g_sub, so its copy must be translated separately
    // from g_sub itself.
    BAS_fn_ulPushValue(&w->m_stIncludedWorlds, &g_sub);
    WOR_fn_vInitRequestKeyLists();
    for (uint32_t k = 0; k < 5; ++k) WOR_fn_vAppendRequestKeyA(0x100 + k);

    // Objects in every kind of table, some removed to leave holes.
    std::vector<OBJ_cl_GameObject*> objects;
    // Object 4 gets 240, the active slot and band 1; object 7 gets 0, the active slot and 0xE;
    // object 15 gets 60, the inactive slot, band 0 and the inactive status bit.
    for (int i = 0; i < 300; ++i) {
        OBJ_cl_GameObject* o = world.Make(float(i % 7) * 60.0f, i % 2 == 0);
        if (i % 5 == 0) o->m_uwStatus |= OBJ_k_St_Inactive;
        if (i % 11 == 0) o->m_uwStatus |= OBJ_k_St_NeverVisible;
        WOR_fn_vAddGameObject(w, o, i % 3 ? WOR_k_SlotActive : WOR_k_SlotInactive, uint8_t(i % 4 == 3 ? 0xE : i % 3));
        WOR_fn_vPushPair(&w->mo_AllGameObjectTable, o, o->m_ulIdentity);
        objects.push_back(o);
    }
    // Removes 0, 13, 26 and so on up to 299, 24 objects in all. Objects 1 and 2, used below for
    // the activator and the freeze list, stay in the world.
    for (int i = 0; i < 300; i += 13) WOR_fn_vRemoveGameObject(objects[size_t(i)], w);
    world.Frame();

    // A camera object bound to a second viewport, activators and the freeze list.
    OBJ_cl_GameObject* camera = world.Make(0.0f);
    // The identity bit and the block behind m_pvTransform change together: the old transform is
    // freed and a matrix takes its place.
    camera->m_ulIdentity |= OBJ_k_Id_Matrix;
    auto* m = static_cast<MATH_st_Matrix*>(MEM_fn_pvAlloc(sizeof(MATH_st_Matrix)));
    *m = MATH_g_stIdentityMatrix;
    MEM_fn_vFree(camera->m_pvTransform);
    camera->m_pvTransform = m;
    const uint8_t second = w->uc_CreateViewport(0, 0, 0.5f, 0.5f, 0, 0);
    WOR_fn_vSetViewportCamera(second, camera);
    const WOR_st_ObjectValue activator{objects[1], 12.0f};
    BAS_fn_ulPushValue(&w->m_stObjectValuesA, &activator);
    WOR_fn_vAddFreezeEntry(w, 0, objects[2], 0);
    WOR_fn_pGetEnvironmentColor(w, 2)[1] = 0.25f;

    // What every pointer should reach after the move.
    struct Snapshot {
        std::vector<void*> words;
    };
    // Walks all m_ulCount entries, holes included, so comparing two results also checks the order
    // and the position of the holes.
    auto tableWords = [](const WOR_st_ObjectTable& t, bool pairs) {
        std::vector<void*> v;
        for (uint32_t i = 0; i < t.m_ulCount; ++i)
            v.push_back(pairs ? static_cast<void*>(WOR_fn_pstPairs(&t)[i].poObject) : t.m_ppvData[i]);
        return v;
    };
    // These are copies of object addresses, so they match after the move only if the tables move
    // and the object records keep their addresses.
    const auto active = tableWords(w->mo_ActiveGameObjectTable, true);
    const auto inactive = tableWords(w->mao_InactiveGameObjectTable, false);
    const auto visible = tableWords(w->mo_VisibleGameObjectTable, true);
    const auto band1 = tableWords(w->mao_InvisibleGameObjectTable[1], false);
    const auto all = tableWords(w->mo_AllGameObjectTable, true);
    const void* oldTables[] = {w->mo_ActiveGameObjectTable.m_ppvData, w->mao_InactiveGameObjectTable.m_ppvData,
                               w->mo_VisibleGameObjectTable.m_ppvData, w->mao_InvisibleGameObjectTable[1].m_ppvData,
                               w->m_stCategoryBuckets.ppoBlock, w->mst_Viewports.m_pvData};
    const void* oldWorld = w;
    const void* oldView = world.view;
    const void* oldHolder = w->m_stSettings.pstCurrentHolder;
    const uint32_t holesActive = w->mo_ActiveGameObjectTable.m_ulHoleCount;

    // Freed only after the snapshots are taken, so that the compaction below has a gap to close.
    MEM_fn_vFree(hole);
    MEM_fn_vSetRelocationCallbacks(nullptr, RelocateAll, nullptr);
    MEM_fn_vDefragment();
    MEM_fn_vSetRelocationCallbacks(nullptr, nullptr, nullptr);
    // The local w still holds the address from before the move; g_world was translated by the
    // callback. The kit's own copy needs the same update before world.Frame() runs again.
    w = g_world;
    world.w = w;

    KIT_CHECK(w != oldWorld);   // the world record itself moved
    KIT_CHECK(g_fixedHolder == fixedHolder);
    KIT_CHECK(g_fixedHolder->m_pstEnvironment != oldEnvironment);   // translated although its holder stayed
    KIT_CHECK(g_fixedHolder->m_pstEnvironment->aafColours[5][3] == 0.75f);
    KIT_CHECK(WOR_g_pstCurrentWorld == w);
    KIT_CHECK(w->mo_ActiveGameObjectTable.m_ppvData != oldTables[0]);
    KIT_CHECK(tableWords(w->mo_ActiveGameObjectTable, true) == active);
    KIT_CHECK(tableWords(w->mao_InactiveGameObjectTable, false) == inactive);
    KIT_CHECK(tableWords(w->mo_VisibleGameObjectTable, true) == visible);   // holes kept as they were
    KIT_CHECK(tableWords(w->mao_InvisibleGameObjectTable[1], false) == band1);
    KIT_CHECK(tableWords(w->mo_AllGameObjectTable, true) == all);
    KIT_CHECK(w->mo_ActiveGameObjectTable.m_ulHoleCount == holesActive);
    KIT_CHECK(w->m_stCategoryBuckets.ppoBlock != oldTables[4]);

    GFX_st_View* view = BAS_fn_pGetElement(&w->mst_Viewports, 0)->pstView;
    KIT_CHECK(view != oldView);
    // This pointer aims inside its own view record, so it has to shift by the same distance as the
    // record.
    KIT_CHECK(view->m_stCamera.m_pstMatrix == &view->m_stCamera.m_stOwnMatrix);
    GFX_st_View* bound = BAS_fn_pGetElement(&w->mst_Viewports, second)->pstView;
    // The second viewport borrows the camera object's matrix, so the view and the object must
    // agree on its new address.
    KIT_CHECK(bound->m_stCamera.m_pstMatrix == camera->m_pvTransform);
    KIT_CHECK(BAS_fn_pGetElement(&w->mst_Viewports, second)->poCamera == camera);
    world.view = view;

    KIT_CHECK(w->m_stSettings.pstCurrentHolder != oldHolder);
    KIT_CHECK(WOR_fn_pGetEnvironmentColor(w, 2)[1] == 0.25f);
    KIT_CHECK(BAS_fn_pGetElement(&w->m_stObjectValuesA, 0)->poObject == objects[1]);
    KIT_CHECK(BAS_fn_pGetElement(&w->m_stFreezeList, 0)->poObject == objects[2]);
    KIT_CHECK(*BAS_fn_pGetElement(&w->m_stKeptSubWorlds, 0) == g_sub);
    KIT_CHECK(*BAS_fn_pGetElement(&w->m_stIncludedWorlds, 0) == g_sub);
    // Reads through the translated pointer: the 1 given to WOR_fn_poNewWorld must still be there.
    KIT_CHECK(g_sub->m_ulKind == 1);
    KIT_CHECK(WOR_g_stIncludeRequestKeys.m_ulCount == 5);
    for (uint32_t k = 0; k < 5; ++k) KIT_CHECK(*BAS_fn_pGetElement(&WOR_g_stIncludeRequestKeys, k) == 0x100 + k);
    // Reads each remaining member's transform through its object; the removed ones are skipped.
    for (OBJ_cl_GameObject* o : objects)
        if (o->m_ucWorldMember) KIT_CHECK(static_cast<MATH_st_Vector*>(o->m_pvTransform)->x == 0.0f);

    // The moved world still runs its frames and stays consistent.
    for (int f = 0; f < 20; ++f) world.Frame();
    // After the frames, holes may remain only if the read cursor stands at 0.
    KIT_CHECK(w->mo_ActiveGameObjectTable.m_ulHoleCount == 0 || w->mo_ActiveGameObjectTable.m_ulReadCursor == 0);

    WOR_fn_vFreeWorldRecord(g_sub);
    WOR_fn_vFreeGlobalLists();
    return kit::checksHeld();
}

TEST(WorldRelocation, CompactionMovesTheWorldAndEveryPointerFollows) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck);
}

}  // namespace
