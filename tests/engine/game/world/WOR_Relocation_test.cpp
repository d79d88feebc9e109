// The world's relocation step, run by a real heap compaction in a child
// process.
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/rendering/streaming/STX.h"
#include "engine/game/world/detail/WOR_SlotRecord.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/WorldKit.h"

namespace {

// Builds a world that holds a record of many kinds, opens a gap low in the heap, compacts the heap
// and checks that the pointers followed their blocks. CompactAndCheck notes contents and old
// addresses, frees the gap and runs MEM_fn_vDefragment, which reaches RelocateAll through the
// memory services. The callback is handed no world, so the worlds and the holder are shared
// through these statics, and it updates them in place. Local pointers to heap blocks are stale
// after the compaction and must be taken again from the statics.
WOR_cl_World* g_world;
WOR_cl_World* g_sub;
uint32_t g_visits;
WOR_st_EnvironmentHolder* g_fixedHolder;   // below the hole: it stays where it is

// The root pointers are translated first, because the calls below reach the worlds through them.
// g_world and WOR_g_pstCurrentWorld are separate copies of one address, so each needs its own
// translation.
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
    // Takes the address of the pointer, so both the holder's own address and the environment
    // pointer inside it can be brought up to date.
    WOR_fn_vRelocateEnvironmentHolder(&g_fixedHolder);
    STX_fn_vRelocateModule();
}

bool CompactAndCheck() {
    // The first compaction runs without RelocateAll, since the statics hold no worlds yet. It
    // closes earlier gaps, so that the blocks allocated next can lie in the order holder, hole,
    // environment.
    MEM_g_stServices = MEM_k_stDefaultServices;
    MEM_fn_vDefragment();
    g_fixedHolder = static_cast<WOR_st_EnvironmentHolder*>(MEM_fn_pvAlloc(sizeof(WOR_st_EnvironmentHolder)));
    // 65536 bytes that stay allocated until the whole world is built, so that what is allocated
    // above them has somewhere to move.
    void* hole = MEM_fn_pvAlloc(64 * 1024);
    // Allocated after the hole while its holder lies before it: the environment moves and the
    // holder does not, which shows that a block at rest still gets its inner pointer translated.
    g_fixedHolder->m_pstEnvironment = static_cast<GDRV_st_Environment*>(MEM_fn_pvAlloc(sizeof(GDRV_st_Environment)));
    g_fixedHolder->m_pstEnvironment->stAmbient.m_aafColors[5][3] = 0.75f;
    const void* fixedHolder = g_fixedHolder;
    const void* oldEnvironment = g_fixedHolder->m_pstEnvironment;

    worldkit::World world;
    WOR_cl_World* w = world.w;
    g_world = w;
    g_sub = WOR_fn_poNewWorld(1);
    WOR_fn_vAddLoadedSubWorld(w, g_sub);
    // The sub-world now stands in two lists of the host, and each copy of the pointer has to be
    // translated.
    BAS_fn_ulPushValue(&w->m_stIncludedWorlds, &g_sub);
    WOR_fn_vInitRequestKeyLists();
    for (uint32_t k = 0; k < 5; ++k) WOR_fn_vAppendRequestKeyA(0x100 + k);

    // Objects in every kind of table, some removed to leave holes.
    std::vector<OBJ_cl_GameObject*> objects;
    for (int i = 0; i < 300; ++i) {
        OBJ_cl_GameObject* o = world.Make(float(i % 7) * 60.0f, i % 2 == 0);
        if (i % 5 == 0) o->m_uwStatus |= OBJ_k_St_Inactive;
        if (i % 11 == 0) o->m_uwStatus |= OBJ_k_St_NeverVisible;
        // Two objects in three go to the active slot. The visibility slot is i % 3 unless i % 4 is
        // 3: object 4 gets 1, object 5 gets 2 and object 7 gets 0xE.
        WOR_fn_vAddGameObject(w, o, i % 3 ? WOR_k_SlotActive : WOR_k_SlotInactive, uint8_t(i % 4 == 3 ? 0xE : i % 3));
        // The all-objects table is filled by a push of its own, with the identity as the second
        // half of the pair.
        WOR_fn_vPushPair(&w->mo_AllGameObjectTable, o, o->m_ulIdentity);
        objects.push_back(o);
    }
    // Takes out 24 objects: 0, 13, 26 and so on up to 299. The objects named by index further down
    // (1, 2, 5 to 7, 20 to 22, 30, 31, 40 and 41) are not multiples of 13 and so stay in the
    // world.
    for (int i = 0; i < 300; i += 13) WOR_fn_vRemoveGameObject(objects[size_t(i)], w);
    world.Frame();

    // A camera object bound to a second viewport, activators and the freeze list.
    OBJ_cl_GameObject* camera = world.Make(0.0f);
    camera->m_ulIdentity |= OBJ_k_Id_Matrix;
    // The matrix comes from the compacted heap, so the camera's transform pointer has to be
    // translated as well. The former transform is freed before the pointer to it is overwritten.
    auto* m = static_cast<MATH_st_Matrix*>(MEM_fn_pvAlloc(sizeof(MATH_st_Matrix)));
    *m = MATH_g_stIdentityMatrix;
    MEM_fn_vFree(camera->m_pvTransform);
    camera->m_pvTransform = m;
    // A viewport is remembered by index, which stays valid when the viewport array moves; a
    // pointer to the element would not.
    const uint8_t second = w->uc_CreateViewport(0, 0, 0.5f, 0.5f, 0, 0);
    WOR_fn_vSetViewportCamera(second, camera);
    const WOR_st_ObjectValue activator{objects[1], 12.0f};
    BAS_fn_ulPushValue(&w->m_stObjectValuesA, &activator);
    WOR_fn_vAddFreezeEntry(w, 0, objects[2], 0);
    WOR_fn_pGetEnvironmentColor(w, 2)[1] = 0.25f;

    // Records of the other subsystems that the world holds.
    for (uint32_t i = 0; i < 3; ++i) {
        GFX_st_DrawCommand c{};
        c.aulArguments[0] = reinterpret_cast<uintptr_t>(world.view);
        // The low bit of the object word carries a flag: command 1 stores objects[6] with the bit
        // set, commands 0 and 2 store it clear. Relocation must keep that bit and must leave the
        // plain number in argument 2 alone.
        c.aulArguments[1] = reinterpret_cast<uintptr_t>(objects[5 + i]) | (i & 1);
        c.aulArguments[2] = 0x1234 + i;
        BAS_fn_ulPushValue(&w->m_stDrawCommands, &c);
    }
    auto* navshape = static_cast<NAV_st_Navshape*>(MEM_fn_pvAlloc(sizeof(NAV_st_Navshape)));
    // Zeroing makes the element array empty before the first push.
    std::memset(static_cast<void*>(navshape), 0, sizeof(*navshape));
    navshape->m_uwReferenceCount = 1;
    navshape->m_uwTypeMask = 0x55;
    for (int i = 0; i < 3; ++i) {
        NAV_st_Element e{};
        e.poAnchor = objects[size_t(20 + i)];
        BAS_fn_ulPushValue(&navshape->m_stElements, &e);
    }
    WOR_fn_ulPushPointer(&w->mo_NavshapeTable, navshape);
    WOR_fn_ulPushPointer(&w->mo_NavshapeTable, navshape);
    WOR_fn_vMarkFree(&w->mo_NavshapeTable, 0);   // a hole before the live entry
    WOR_st_SlotRecord* slot = WOR_fn_pstNewSlotRecord(7, 2);
    slot->m_uwReferenceCount = 1;
    slot->m_apoObjects[0] = objects[30];
    slot->m_apoObjects[1] = objects[31];
    w->m_apvSlotRecords[7] = slot;
    w->m_apvSlotRecords[9] = slot;   // shared by two slots: relocated once
    COL_st_PhysicsLinks* links = COL_fn_pstNewPhysicsLinks();
    BAS_fn_ulPushValue(&links->m_stObjects, &objects[40]);
    BAS_fn_ulPushValue(&links->m_stObjects, &objects[41]);
    w->m_pvPhysicsLinks = links;
    STX_st_RevudOdoruva* superTexture = STX_fn_poCreate();
    superTexture->stMax = {4.0f, 4.0f, 1.0f};
    // An extent of 4 by 4 with cells 2 wide and deep gives 2 columns and 2 rows, so pstCells[3] is
    // the last of four cells.
    superTexture->fCellWidth = superTexture->fCellDepth = 2.0f;
    KIT_CHECK(STX_fn_bBuildTiles(superTexture, 4));
    STX_fn_ulPushArray4(&superTexture->pstCells[3].stKeys, 0xC0FFEEu);
    w->m_pvSuperTexture = superTexture;
    // Old addresses, kept only to be compared after the move and never followed. The checks use
    // them by position: 0 draw commands, 1 navshape, 2 its elements, 3 slot record, 4 links, 5
    // their objects, 6 super texture, 7 its cells.
    const void* oldRecords[] = {w->m_stDrawCommands.m_pvData, navshape, navshape->m_stElements.m_pvData, slot,
                                links, links->m_stObjects.m_pvData, superTexture, superTexture->pstCells};

    // What every pointer should reach after the move.
    struct Snapshot {
        std::vector<void*> words;
    };
    // Copies the object word of every entry up to m_ulCount, holes included, so equal lists mean
    // that the holes kept their places too. Game objects keep their addresses in a compaction,
    // which is why the words can be compared directly.
    auto tableWords = [](const WOR_st_ObjectTable& t, bool pairs) {
        std::vector<void*> v;
        for (uint32_t i = 0; i < t.m_ulCount; ++i)
            v.push_back(pairs ? static_cast<void*>(WOR_fn_pstPairs(&t)[i].poObject) : t.m_ppvData[i]);
        return v;
    };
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

    MEM_fn_vFree(hole);
    MEM_g_stServices = MEM_k_stDefaultServices;
    // The callback is installed for this one compaction; the default services return right after
    // it.
    MEM_g_stServices.m_pfnRelocateAll = RelocateAll;
    MEM_fn_vDefragment();
    MEM_g_stServices = MEM_k_stDefaultServices;
    // RelocateAll has updated g_world, but the local pointer and the kit's copy still name the old
    // address.
    w = g_world;
    world.w = w;

    KIT_CHECK(w != oldWorld);   // the world record itself moved
    KIT_CHECK(g_fixedHolder == fixedHolder);
    KIT_CHECK(g_fixedHolder->m_pstEnvironment != oldEnvironment);   // translated although its holder stayed
    KIT_CHECK(g_fixedHolder->m_pstEnvironment->stAmbient.m_aafColors[5][3] == 0.75f);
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
    // This view's camera points at the matrix inside its own record, so the pointer must move with
    // the record. The second viewport's camera points at the transform of the camera object
    // instead.
    KIT_CHECK(view->m_pstCamera->m_pstMatrix == &view->m_pstCamera->m_stMatrix);
    GFX_st_View* bound = BAS_fn_pGetElement(&w->mst_Viewports, second)->pstView;
    KIT_CHECK(bound->m_pstCamera->m_pstMatrix == camera->m_pvTransform);
    KIT_CHECK(BAS_fn_pGetElement(&w->mst_Viewports, second)->poCamera == camera);
    // The kit's view pointer is outside what RelocateAll visits and has to be replaced before the
    // next frame.
    world.view = view;

    for (uint32_t i = 0; i < 3; ++i) {
        const GFX_st_DrawCommand& c = *BAS_fn_pGetElement(&w->m_stDrawCommands, i);
        KIT_CHECK(GFX_fn_pGetDrawCommandView(&c) == view, "the command follows its view");
        KIT_CHECK(GFX_fn_pGetDrawCommandObject(&c) == objects[5 + i]);
        KIT_CHECK(GFX_fn_bGetDrawCommandFlag(&c) == ((i & 1) != 0), "the flag bit is kept");
        KIT_CHECK(c.aulArguments[2] == 0x1234 + i);
    }
    KIT_CHECK(w->m_stDrawCommands.m_pvData != oldRecords[0]);
    KIT_CHECK(WOR_fn_bIsHole(w->mo_NavshapeTable.m_ppvData[0]), "a hole stays a hole");
    auto* movedNavshape = static_cast<NAV_st_Navshape*>(w->mo_NavshapeTable.m_ppvData[1]);
    KIT_CHECK(movedNavshape != oldRecords[1]);
    KIT_CHECK(movedNavshape->m_uwTypeMask == 0x55);
    KIT_CHECK(movedNavshape->m_stElements.m_pvData != oldRecords[2]);
    KIT_CHECK(movedNavshape->m_stElements.m_ulCount == 3);
    KIT_CHECK(NAV_fn_poFirstElementObject(movedNavshape) == objects[20]);
    auto* movedSlot = static_cast<WOR_st_SlotRecord*>(w->m_apvSlotRecords[7]);
    KIT_CHECK(movedSlot != oldRecords[3]);
    KIT_CHECK(w->m_apvSlotRecords[9] == movedSlot);
    KIT_CHECK(movedSlot->m_uwIndex == 7 && movedSlot->m_uwObjectCount == 2);
    KIT_CHECK(movedSlot->m_apoObjects[0] == objects[30] && movedSlot->m_apoObjects[1] == objects[31]);
    auto* movedLinks = static_cast<COL_st_PhysicsLinks*>(w->m_pvPhysicsLinks);
    KIT_CHECK(movedLinks != oldRecords[4]);
    KIT_CHECK(movedLinks->m_stObjects.m_pvData != oldRecords[5]);
    KIT_CHECK(*BAS_fn_pGetElement(&movedLinks->m_stObjects, 1) == objects[41]);
    auto* movedTexture = static_cast<STX_st_RevudOdoruva*>(w->m_pvSuperTexture);
    KIT_CHECK(movedTexture != oldRecords[6]);
    KIT_CHECK(movedTexture->ulColumns == 2 && movedTexture->ulRows == 2);
    KIT_CHECK(movedTexture->pstCells != oldRecords[7]);
    KIT_CHECK(STX_fn_bIsLiveCell(&movedTexture->pstCells[3]));
    KIT_CHECK(*STX_fn_pArray4Element(&movedTexture->pstCells[3].stKeys, 0) == 0xC0FFEEu);

    KIT_CHECK(w->m_stSettings.pstCurrentHolder != oldHolder);
    KIT_CHECK(WOR_fn_pGetEnvironmentColor(w, 2)[1] == 0.25f);
    KIT_CHECK(BAS_fn_pGetElement(&w->m_stObjectValuesA, 0)->poObject == objects[1]);
    KIT_CHECK(BAS_fn_pGetElement(&w->m_stFreezeList, 0)->poObject == objects[2]);
    KIT_CHECK(*BAS_fn_pGetElement(&w->m_stKeptSubWorlds, 0) == g_sub);
    KIT_CHECK(*BAS_fn_pGetElement(&w->m_stIncludedWorlds, 0) == g_sub);
    // Reads the kind given to WOR_fn_poNewWorld through the translated pointer, so it shows that
    // the sub-world's contents came along.
    KIT_CHECK(g_sub->m_ulKind == 1);
    KIT_CHECK(WOR_g_stIncludeRequestKeys.m_ulCount == 5);
    for (uint32_t k = 0; k < 5; ++k) KIT_CHECK(*BAS_fn_pGetElement(&WOR_g_stIncludeRequestKeys, k) == 0x100 + k);
    // Follows each transform pointer into the moved heap, for objects that still belong to the
    // world.
    for (OBJ_cl_GameObject* o : objects)
        if (o->m_ucWorldMember) KIT_CHECK(static_cast<MATH_st_Vector*>(o->m_pvTransform)->x == 0.0f);

    // The moved world still runs its frames and stays consistent.
    for (int f = 0; f < 20; ++f) world.Frame();
    // Holes may remain after these frames only while the read cursor stands at 0.
    KIT_CHECK(w->mo_ActiveGameObjectTable.m_ulHoleCount == 0 || w->mo_ActiveGameObjectTable.m_ulReadCursor == 0);

    // The records made by hand are freed by hand, and the world's references to them are cleared
    // so that its own teardown does not meet them. The element array goes first, because its
    // descriptor lies inside the navshape.
    BAS_fn_vFreeArray(&movedNavshape->m_stElements);
    MEM_fn_vFree(movedNavshape);
    w->mo_NavshapeTable.m_ulCount = 0;
    // Slots 7 and 9 share one record, so both are cleared and the record is freed once.
    w->m_apvSlotRecords[9] = nullptr;
    MEM_fn_vFree(movedSlot);
    w->m_apvSlotRecords[7] = nullptr;
    COL_fn_vReleasePhysicsLinks(movedLinks);
    w->m_pvPhysicsLinks = nullptr;
    STX_fn_vDelete(movedTexture);
    w->m_pvSuperTexture = nullptr;
    WOR_fn_vFreeWorldRecord(g_sub);
    WOR_fn_vFreeGlobalLists();
    return compactionkit::checksHeld();
}

// The child process keeps the changed memory services, the compacted heap and the statics away
// from the other tests.
TEST(WorldRelocation, CompactionMovesTheWorldAndEveryPointerFollows) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck);
}

}  // namespace
