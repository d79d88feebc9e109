// The relocation steps of the template table (with its level models, keyed
// item lists and settings records) and of world-masked object lists, run by
// a real heap compaction (in a child process: a compaction moves every block
// of the process's engine heap).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/models/GRO.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_MaskedObjectList.h"
#include "engine/game/objects/detail/OBJ_TemplateLinks.h"
#include "engine/game/objects/detail/WOR_TemplateLinks.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Global because the relocation callback takes no context argument, yet has to rewrite this
// pointer.
OBJ_st_MaskedObjectList* g_pstList;
// One index per heap block under test, shared by the two address arrays below. A new block needs
// an entry before k_Count and an old address filled in before the compaction.
enum {
    k_Links, k_Link, k_Records, k_Entry, k_Slots, k_Variant, k_List,
    k_SecondSlots, k_ItemList, k_ItemTable, k_Item, k_Settings, k_SettingsList, k_SettingsEntry, k_Material,
    k_Count
};
const void* g_apvOld[k_Count];
char* g_apcNew[k_Count];

// Passed to the compaction as its relocation callback. It first notes the new address of each
// tracked block straight from the heap, so the later checks compare the relocation steps with an
// independent answer.
void RelocateAll(uint32_t) {
    for (int i = 0; i < k_Count; ++i) g_apcNew[i] = static_cast<char*>(MEM_fn_pvRelocatedAddress(g_apvOld[i]));
    WOR_fn_vRelocateTemplateTable();
    // The pointer to the list is translated before the list's own step runs, because that step
    // works on the list at its new place.
    MEM_fn_vRelocate(g_pstList);
    OBJ_fn_vRelocateMaskedObjectList(g_pstList);
}

// Links template, world entry, models, items, settings and a masked list by hand, leaving null
// slots beside the used ones, then compacts and walks the whole structure again.
bool CompactAndCheck() {
    OBJ_fn_vInitObjectTable();   // the table lies outside the engine heap: its objects stay
    OBJ_fn_vInitExtendedPool();
    // Taken before any of the tracked blocks is allocated, and handed to the compaction at the end
    // as the gap to close.
    void* hole = compactionkit::takeCompactionHole();

    OBJ_cl_GameObject* child = OBJ_fn_poAllocGameObject();
    OBJ_cl_GameObject* parent = OBJ_fn_poAllocGameObject();
    WOR_st_ObjectLink* link = WOR_fn_poNewLinkEntry(child);
    link->poParent = parent;
    // This value is found again in puwRecords[1] after the move, which shows that the records kept
    // their contents.
    link->uwValue = 0x5A5A;
    WOR_fn_vSetLinkVariants(link, 1, 3);
    WOR_st_WorldEntry* entry = WOR_fn_poNewWorldEntry(parent);
    // Two slots, of which index 1 is filled and index 0 stays null, so both cases pass through the
    // relocation.
    WOR_fn_vSetWorldEntrySlots(entry, 2);
    // A level model and, in the second array, a keyed item list with one item.
    GRO_st_Model* variant = GRO_fn_pstCreateModel(3);
    entry->ppvVariants[1] = variant;
    // Allocated by hand with the same two slots as the first array. The empty one is written as
    // null explicitly, since the relocation would otherwise read whatever the block held.
    entry->ppvSecondVariants = static_cast<void**>(MEM_fn_pvAlloc(2 * sizeof(void*)));
    entry->ppvSecondVariants[0] = nullptr;
    COL_st_CollisionModel* items = COL_fn_pstNewCollisionModel(2);
    void* item = MEM_fn_pvAlloc(32);
    // A fill pattern over the full 32 bytes. The check reads byte 31, the last one, so a block
    // copied short would show.
    std::memset(item, 0x22, 32);
    items->m_ppvEntries[1] = item;
    entry->ppvSecondVariants[1] = items;
    entry->ucSecondArray = 1;
    // The link's settings: one element entry holding a material.
    auto* settings = static_cast<OBJ_st_TemplateSettings*>(MEM_fn_pvAlloc(sizeof(OBJ_st_TemplateSettings)));
    // Clears the fields that this test does not set, so no stray pointer is left for the
    // relocation to follow.
    std::memset(settings, 0, sizeof(*settings));
    settings->ucElementCount = 2;
    settings->ppstEntries = static_cast<OBJ_st_TemplateSettingsEntry**>(MEM_fn_pvAlloc(2 * sizeof(void*)));
    settings->ppstEntries[0] = nullptr;
    settings->ppstEntries[1] =
        static_cast<OBJ_st_TemplateSettingsEntry*>(MEM_fn_pvAlloc(sizeof(OBJ_st_TemplateSettingsEntry)));
    settings->ppstEntries[1]->uwCount = 1;
    MAT_st_Material* material = MAT_fn_pCreateMaterial(1);
    // The settings entry is the one holder of the material, and its reference is counted by hand
    // because the pointer is stored directly.
    material->m_uwRefCount = 1;
    settings->ppstEntries[1]->pstMaterial = material;
    settings->ulWord = 0x600D;
    link->pvSettings = settings;
    g_pstList = OBJ_fn_pNewMaskedObjectList(2);
    g_pstList->apoObjects[1] = child;
    g_pstList->aulKeys[1] = 0xABCD;

    // Noted after the last allocation, when the tables have stopped growing. An address taken
    // earlier could belong to an array that was since replaced.
    g_apvOld[k_Links] = WOR_g_stTemplateTable.stLinks.m_pvData;
    g_apvOld[k_Link] = link;
    g_apvOld[k_Records] = link->puwRecords;
    g_apvOld[k_Entry] = entry;
    g_apvOld[k_Slots] = entry->ppvVariants;
    g_apvOld[k_Variant] = variant;
    g_apvOld[k_List] = g_pstList;
    g_apvOld[k_SecondSlots] = entry->ppvSecondVariants;
    g_apvOld[k_ItemList] = items;
    g_apvOld[k_ItemTable] = items->m_ppvEntries;
    g_apvOld[k_Item] = item;
    g_apvOld[k_Settings] = settings;
    g_apvOld[k_SettingsList] = settings->ppstEntries;
    g_apvOld[k_SettingsEntry] = settings->ppstEntries[1];
    g_apvOld[k_Material] = material;

    // The local pointers to tracked blocks are out of date after this call. The child and parent
    // pointers remain good because game objects lie in the object table.
    compactionkit::compactThroughHole(hole, RelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;

    for (int i = 0; i < k_Count; ++i) KIT_CHECK(g_apcNew[i] != nullptr);   // every block moved
    KIT_CHECK(WOR_g_stTemplateTable.stLinks.m_pvData == g_apcNew[k_Links]);
    // The walk starts at the global table and goes down through the pointers it finds, so a link
    // left untranslated at any step fails there instead of being hidden by a local copy.
    WOR_st_ObjectLink* l = BAS_fn_pGetData(&WOR_g_stTemplateTable.stLinks)[0];
    KIT_CHECK(reinterpret_cast<char*>(l) == g_apcNew[k_Link]);
    KIT_CHECK(l->poChild == child && l->poParent == parent);
    KIT_CHECK(reinterpret_cast<char*>(l->puwRecords) == g_apcNew[k_Records]);
    KIT_CHECK(l->puwRecords[1] == 0x5A5A);
    WOR_st_WorldEntry* e = BAS_fn_pGetData(&WOR_g_stTemplateTable.stEntries)[0];
    KIT_CHECK(reinterpret_cast<char*>(e) == g_apcNew[k_Entry]);
    KIT_CHECK(reinterpret_cast<char*>(e->ppvVariants) == g_apcNew[k_Slots]);
    // An empty slot must stay null and not be turned into an address.
    KIT_CHECK(e->ppvVariants[0] == nullptr);
    KIT_CHECK(static_cast<char*>(e->ppvVariants[1]) == g_apcNew[k_Variant]);
    // Reading the element count through the new pointer shows that the contents came along, not
    // just that the address is right.
    KIT_CHECK(static_cast<GRO_st_Model*>(e->ppvVariants[1])->m_ucElementCount == 3);
    KIT_CHECK(reinterpret_cast<char*>(e->ppvSecondVariants) == g_apcNew[k_SecondSlots]);
    KIT_CHECK(e->ppvSecondVariants[0] == nullptr);
    auto* list = static_cast<COL_st_CollisionModel*>(e->ppvSecondVariants[1]);
    KIT_CHECK(reinterpret_cast<char*>(list) == g_apcNew[k_ItemList]);
    KIT_CHECK(reinterpret_cast<char*>(list->m_ppvEntries) == g_apcNew[k_ItemTable]);
    KIT_CHECK(list->m_ppvEntries[0] == nullptr);
    KIT_CHECK(static_cast<char*>(list->m_ppvEntries[1]) == g_apcNew[k_Item]);
    KIT_CHECK(static_cast<unsigned char*>(list->m_ppvEntries[1])[31] == 0x22);
    auto* s = static_cast<OBJ_st_TemplateSettings*>(l->pvSettings);
    KIT_CHECK(reinterpret_cast<char*>(s) == g_apcNew[k_Settings]);
    KIT_CHECK(s->ulWord == 0x600Du);
    KIT_CHECK(reinterpret_cast<char*>(s->ppstEntries) == g_apcNew[k_SettingsList]);
    KIT_CHECK(s->ppstEntries[0] == nullptr);
    KIT_CHECK(reinterpret_cast<char*>(s->ppstEntries[1]) == g_apcNew[k_SettingsEntry]);
    // The deepest chain, from link to settings to list to entry to material: four pointers inside
    // moved blocks had to be rewritten for this to match.
    KIT_CHECK(reinterpret_cast<char*>(s->ppstEntries[1]->pstMaterial) == g_apcNew[k_Material]);
    KIT_CHECK(s->ppstEntries[1]->pstMaterial->m_ucLayerCount == 1);
    KIT_CHECK(reinterpret_cast<char*>(g_pstList) == g_apcNew[k_List]);
    // The object pointer is unchanged while the list around it moved, and the key beside it is
    // intact.
    KIT_CHECK(g_pstList->apoObjects[1] == child && g_pstList->aulKeys[1] == 0xABCDu);
    return compactionkit::checksHeld();
}

}  // namespace

TEST(LoaderRecordRelocation, TemplateTableAndMaskedListFollowTheirBlocks) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck);
}
