// The relocation steps of the base records, run by a real heap compaction.
//
// A compaction moves every block of the process's engine heap, including
// blocks that other tests of this program still hold, so each run happens in
// a child process (a death test that exits 0 when every check passed).
#include <gtest/gtest.h>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/detail/BAS_Array.h"
#include "engine/foundation/base/detail/BAS_FrameMessages.h"
#include "engine/foundation/base/detail/HASH_KeyTable.h"
#include "tests/kit/CompactionKit.h"

namespace {

struct Element {
    uint32_t tag;
    uint32_t key;
};
struct Holder {
    uint32_t id;
    uint32_t* pulTarget;
};

// What the relocate-all callback walks.
BAS_st_Array<uint32_t>* g_pValues;
BAS_st_Array<uint32_t*>* g_pPointers;
BAS_st_Array<Holder>* g_pHolders;
BAS_st_Array<Holder>* g_pStepped;
HASH_st_KeyTable* g_pKeyTable;
HASH_st_KeyTable* g_pAddressTable;
uint32_t g_ulSteppedCalls;

void RelocateHolder(Holder* h) {
    ++g_ulSteppedCalls;
    MEM_fn_vRelocate(h->pulTarget);
}

// Blocks of the test, before the compaction, and where the relocation table
// says they went (asked during the pass, the only time the table exists).
enum { k_Values, k_Target, k_Buckets, k_Elements, k_List, k_Messages, k_BlockCount };
const void* g_apvOld[k_BlockCount];
char* g_apcNew[k_BlockCount];

void RelocateAll(uint32_t) {
    for (int i = 0; i < k_BlockCount; ++i) g_apcNew[i] = static_cast<char*>(MEM_fn_pvRelocatedAddress(g_apvOld[i]));
    BAS_fn_vRelocateArray(g_pValues);
    BAS_fn_vRelocateArray(g_pPointers);
    BAS_fn_vRelocateArray(g_pHolders, &Holder::pulTarget);
    BAS_fn_vRelocateArray(g_pStepped, RelocateHolder);
    HASH_fn_vRelocate(g_pKeyTable, false);
    HASH_fn_vRelocate(g_pAddressTable, true);
    BAS_fn_vRelocateFrameMessages();
}

bool CompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();

    // A block the pointers refer to; it moves too.
    auto* target = static_cast<uint32_t*>(MEM_fn_pvAlloc(64));
    for (uint32_t i = 0; i < 16; ++i) target[i] = 100 + i;

    BAS_st_Array<uint32_t> values{};
    for (uint32_t v = 0; v < 300; ++v) BAS_fn_ulPushValue(&values, &v);
    BAS_st_Array<uint32_t*> pointers{};
    BAS_st_Array<Holder> holders{}, stepped{};
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t* p = &target[i];
        BAS_fn_ulPushValue(&pointers, &p);
        const Holder h{i, &target[i]};
        BAS_fn_ulPushValue(&holders, &h);
        BAS_fn_ulPushValue(&stepped, &h);
    }

    // Key tables over an element array that lives in the heap too.
    auto* elements = static_cast<Element*>(MEM_fn_pvAlloc(sizeof(Element) * 100));
    HASH_st_KeyTable keys{}, addresses{};
    HASH_fn_vCreate(&keys, 100, elements, offsetof(Element, key), sizeof(Element));
    HASH_fn_vCreate(&addresses, 100, elements, offsetof(Element, key), sizeof(Element));
    for (uint32_t i = 0; i < 100; ++i) {
        elements[i] = Element{i, 0x1000u + i * 7};
        HASH_fn_bInsertKey(&keys, elements[i].key, i);
        HASH_fn_bInsertKey(&addresses, elements[i].key, i);
    }

    BAS_fn_vCreateFrameMessages();
    BAS_fn_vAddFrameMessage(4, 0xABCD);

    g_pValues = &values;
    g_pPointers = &pointers;
    g_pHolders = &holders;
    g_pStepped = &stepped;
    g_pKeyTable = &keys;
    g_pAddressTable = &addresses;

    g_apvOld[k_Values] = values.m_pvData;
    g_apvOld[k_Target] = target;
    g_apvOld[k_Buckets] = keys.m_pstBuckets;
    g_apvOld[k_Elements] = elements;
    g_apvOld[k_List] = BAS_g_pstFrameMessages;
    g_apvOld[k_Messages] = BAS_g_pstFrameMessages->m_stMessages.m_pvData;

    compactionkit::compactThroughHole(hole, RelocateAll);

    for (int i = 0; i < k_BlockCount; ++i) KIT_CHECK(g_apcNew[i] != nullptr);  // every block moved
    KIT_CHECK(values.m_pvData == g_apcNew[k_Values]);
    for (uint32_t v = 0; v < 300; ++v) KIT_CHECK(*BAS_fn_pGetElement(&values, v) == v);

    auto* newTarget = reinterpret_cast<uint32_t*>(g_apcNew[k_Target]);
    for (uint32_t i = 0; i < 16; ++i) {
        KIT_CHECK(*BAS_fn_pGetElement(&pointers, i) == &newTarget[i]);
        KIT_CHECK(BAS_fn_pGetElement(&holders, i)->pulTarget == &newTarget[i]);
        KIT_CHECK(BAS_fn_pGetElement(&holders, i)->id == i);
        KIT_CHECK(BAS_fn_pGetElement(&stepped, i)->pulTarget == &newTarget[i]);
        KIT_CHECK(*BAS_fn_pGetElement(&holders, i)->pulTarget == 100 + i);
    }
    KIT_CHECK(g_ulSteppedCalls == 16);

    KIT_CHECK(reinterpret_cast<char*>(keys.m_pstBuckets) == g_apcNew[k_Buckets]);
    KIT_CHECK(keys.m_pvElements == g_apcNew[k_Elements]);
    KIT_CHECK(addresses.m_pvElements == keys.m_pvElements);
    for (uint32_t i = 0; i < 100; ++i) {
        KIT_CHECK(HASH_fn_lFindKey(&keys, 0x1000u + i * 7) == int32_t(i));
        KIT_CHECK(HASH_fn_lFindKey(&addresses, 0x1000u + i * 7) == -1);  // cleared for the owner to refill
    }

    KIT_CHECK(reinterpret_cast<char*>(BAS_g_pstFrameMessages) == g_apcNew[k_List]);
    KIT_CHECK(BAS_g_pstFrameMessages->m_stMessages.m_pvData == g_apcNew[k_Messages]);
    const BAS_st_FrameMessage* m = BAS_fn_pFindFrameMessage(4);
    KIT_CHECK(m && m->m_uPayload.m_ulValue == 0xABCDu);

    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(Relocation, CompactionTranslatesArraysKeyTablesAndFrameMessages) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck);
}

}  // namespace
