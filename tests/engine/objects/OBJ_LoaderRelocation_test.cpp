// The relocation steps of the template table and of world-masked object
// lists, run by a real heap compaction (in a child process: a compaction
// moves every block of the process's engine heap).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/MEMory/MEM.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/objects/OBJ_MaskedObjectList.h"
#include "engine/objects/WOR_TemplateLinks.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Builds one object link, one world entry with a variant and one masked list, compacts the heap
// and checks that each pointer between them names the new place. The enum indexes two parallel
// arrays: CompactAndCheck fills the old addresses, and RelocateAll, called during the compaction,
// looks up the new ones. The checks then compare the corrected pointers with those looked-up
// addresses.
OBJ_st_MaskedObjectList* g_pstList;
enum { k_Links, k_Link, k_Records, k_Entry, k_Slots, k_Variant, k_List, k_Count };
const void* g_apvOld[k_Count];
char* g_apcNew[k_Count];

void RelocateAll(uint32_t) {
    // The new addresses are looked up from the saved old ones, so they do not depend on the
    // relocation steps being tested.
    for (int i = 0; i < k_Count; ++i) g_apcNew[i] = static_cast<char*>(MEM_fn_pvRelocatedAddress(g_apvOld[i]));
    WOR_fn_vRelocateTemplateTable();
    // The list pointer is corrected first, as the next step reads the list through it.
    MEM_fn_vRelocate(g_pstList);
    OBJ_fn_vRelocateMaskedObjectList(g_pstList);
}

bool CompactAndCheck() {
    OBJ_fn_vInitObjectTable();   // the table lies outside the engine heap: its objects stay
    OBJ_fn_vInitExtendedPool();
    void* hole = compactionkit::takeCompactionHole();

    OBJ_cl_GameObject* child = OBJ_fn_poAllocGameObject();
    OBJ_cl_GameObject* parent = OBJ_fn_poAllocGameObject();
    WOR_st_ObjectLink* link = WOR_fn_poNewLinkEntry(child);
    link->poParent = parent;
    link->uwValue = 0x5A5A;
    WOR_fn_vSetLinkVariants(link, 1, 3);
    WOR_st_WorldEntry* entry = WOR_fn_poNewWorldEntry(parent);
    WOR_fn_vSetWorldEntrySlots(entry, 2);
    void* variant = MEM_fn_pvAlloc(64);
    // A known fill lets the check of byte 63, the last of the 64, show that the contents moved
    // too.
    std::memset(variant, 0x11, 64);
    entry->ppvVariants[1] = variant;
    g_pstList = OBJ_fn_pNewMaskedObjectList(2);
    g_pstList->apoObjects[1] = child;
    g_pstList->aulKeys[1] = 0xABCD;

    // The addresses are noted once everything is allocated and linked, so they are the ones in
    // force when the compaction starts.
    g_apvOld[k_Links] = WOR_g_stTemplateTable.stLinks.m_pvData;
    g_apvOld[k_Link] = link;
    g_apvOld[k_Records] = link->puwRecords;
    g_apvOld[k_Entry] = entry;
    g_apvOld[k_Slots] = entry->ppvVariants;
    g_apvOld[k_Variant] = variant;
    g_apvOld[k_List] = g_pstList;

    compactionkit::compactThroughHole(hole, RelocateAll);
    MEM_fn_vSetRelocationCallbacks(nullptr, nullptr, nullptr);

    // A null here would mean a block stayed where it was, and the comparisons below would prove
    // nothing about it.
    for (int i = 0; i < k_Count; ++i) KIT_CHECK(g_apcNew[i] != nullptr);   // every block moved
    KIT_CHECK(WOR_g_stTemplateTable.stLinks.m_pvData == g_apcNew[k_Links]);
    // Read afresh from the table, since the local link still holds the old address.
    WOR_st_ObjectLink* l = BAS_fn_pGetData(&WOR_g_stTemplateTable.stLinks)[0];
    KIT_CHECK(reinterpret_cast<char*>(l) == g_apcNew[k_Link]);
    KIT_CHECK(l->poChild == child && l->poParent == parent);
    KIT_CHECK(reinterpret_cast<char*>(l->puwRecords) == g_apcNew[k_Records]);
    KIT_CHECK(l->puwRecords[1] == 0x5A5A);
    WOR_st_WorldEntry* e = BAS_fn_pGetData(&WOR_g_stTemplateTable.stEntries)[0];
    KIT_CHECK(reinterpret_cast<char*>(e) == g_apcNew[k_Entry]);
    KIT_CHECK(reinterpret_cast<char*>(e->ppvVariants) == g_apcNew[k_Slots]);
    // Slot 0 was never given a variant; relocation must leave its null alone.
    KIT_CHECK(e->ppvVariants[0] == nullptr);
    KIT_CHECK(static_cast<char*>(e->ppvVariants[1]) == g_apcNew[k_Variant]);
    KIT_CHECK(static_cast<unsigned char*>(e->ppvVariants[1])[63] == 0x11);
    KIT_CHECK(reinterpret_cast<char*>(g_pstList) == g_apcNew[k_List]);
    KIT_CHECK(g_pstList->apoObjects[1] == child && g_pstList->aulKeys[1] == 0xABCDu);
    return compactionkit::checksHeld();
}

}  // namespace

TEST(LoaderRecordRelocation, TemplateTableAndMaskedListFollowTheirBlocks) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck);
}
