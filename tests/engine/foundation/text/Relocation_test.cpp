// The relocation steps of the text system, the parameter tables, the value
// arrays and the XML document registry, run by a real heap compaction.
//
// A compaction moves every block of the process's engine heap, so each run
// happens in a child process (a death test that exits 0 when every check
// passed).
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/text/detail/PRM_Parameter.h"
#include "engine/foundation/text/detail/TXT_TextTable.h"
#include "engine/game/world/WOR_Documents.h"
#include "tests/kit/CompactionKit.h"
#include "tools/param_writers/ParamWriters.h"

namespace {

namespace pw = paramwriters;

// Delivers at once, during the table read, so the records are in the heap before the compaction.
// The id is the low six bits of the key and the value its low byte: key 0x45 gives id 5 and value
// 0x45.
bool storeRecord(uint32_t key, uint16_t, uintptr_t, void** slot) {
    const std::vector<uint8_t> bytes = pw::recordEntry(pw::kind1(uint16_t(key & 0x3F), uint8_t(key)).stHead);
    LOA_cl_Record r = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "Parameter record");
    *slot = PRM_fn_pReadRecord(r);
    return true;
}

PRM_st_Table* g_pTable;          // a field that refers to a table
PRM_st_ValueArray* g_pValues;
// Positions shared by the two address arrays below. A new block needs an entry before
// k_BlockCount, its old address stored before the compaction and a check after it.
enum { k_System, k_Default, k_Table, k_List, k_Record0, k_Record1, k_Values, k_ValueData, k_Registry, k_Doc0, k_Doc1,
       k_BlockCount };
const void* g_apvOld[k_BlockCount];
char* g_apcNew[k_BlockCount];

// Called by the compaction, while old addresses can still be translated into new ones.
void RelocateAll(uint32_t) {
    // The new addresses are noted from the saved old ones before any pointer is changed, so the
    // later checks do not rely on the steps under test.
    for (int i = 0; i < k_BlockCount; ++i) g_apcNew[i] = static_cast<char*>(MEM_fn_pvRelocatedAddress(g_apvOld[i]));
    // The pointer to the object is translated first and the object's own pointers second, since
    // the second step is handed the object through the first. The value array below follows the
    // same order.
    MEM_fn_vRelocate(TXT_g_pstTextSystem);
    TXT_fn_vRelocate(TXT_g_pstTextSystem);
    // Takes the address of the field because this step also updates the reference, not just what
    // lies inside the table.
    PRM_fn_vRelocateTableRef(&g_pTable);
    MEM_fn_vRelocate(g_pValues);
    PRM_fn_vRelocateValueArray(g_pValues);
    WOR_fn_vFixUpXmlDocuments();
}

bool CompactAndCheck() {
    // Taken before the other blocks are allocated and handed to the compaction later; the test
    // needs the gap so that each tracked block really moves.
    void* hole = compactionkit::takeCompactionHole();

    TXT_g_pstTextSystem = TXT_fn_pCreate();
    TXT_fn_vSetDefaultText();

    const std::vector<uint8_t> tableBytes = pw::tableEntry({0x45, 0x47});
    LOA_cl_Record tableRecord = LOA_fn_oRecordOfBytes(tableBytes.data(), uint32_t(tableBytes.size()), "Parameter table");
    g_pTable = PRM_fn_pReadTable(tableRecord, storeRecord);
    // The lookup also fills the slots with addresses from before the move, which the relocation
    // then has to translate.
    KIT_CHECK(PRM_fn_pGetRecordById(g_pTable, 5) != nullptr);  // the index is built before the move

    g_pValues = static_cast<PRM_st_ValueArray*>(MEM_fn_pvAlloc(sizeof(PRM_st_ValueArray)));
    BAS_fn_vInitArray(g_pValues);
    ByteWriter w;
    pw::writeValueArray(w, std::vector<PRM_st_ValueElement>(3, PRM_st_ValueElement{{1, 2, 3, 4, 5, 6, 7, 8}}));
    ByteReader valuesReader(w.bytes().data(), w.size());
    PRM_fn_vReadValueArray(g_pValues, &valuesReader);

    WOR_fn_vInitXmlDocuments();
    WOR_st_XmlDocument* docs[2];
    // A reference to the pointer, so that the new documents end up in docs and can be tracked
    // below.
    for (WOR_st_XmlDocument*& doc : docs) {
        doc = WOR_fn_pNewXmlDocument();
        WOR_fn_vConstructXmlDocument(doc);
    }
    // A mark that tells the second document from the first after the move.
    docs[1]->m_uwRefCount = 7;

    // The addresses are collected when all the blocks exist, right before the compaction; one
    // reallocated after this point would be tracked under a stale address.
    g_apvOld[k_System] = TXT_g_pstTextSystem;
    g_apvOld[k_Default] = TXT_g_pstTextSystem->m_pwcDefaultText;
    g_apvOld[k_Table] = g_pTable;
    g_apvOld[k_List] = g_pTable->m_stRecords.m_pvData;
    g_apvOld[k_Record0] = *BAS_fn_pGetElement(&g_pTable->m_stRecords, 0);
    g_apvOld[k_Record1] = *BAS_fn_pGetElement(&g_pTable->m_stRecords, 1);
    g_apvOld[k_Values] = g_pValues;
    g_apvOld[k_ValueData] = g_pValues->m_pvData;
    g_apvOld[k_Registry] = WOR_g_stXmlDocuments.m_pvData;
    g_apvOld[k_Doc0] = docs[0];
    g_apvOld[k_Doc1] = docs[1];

    compactionkit::compactThroughHole(hole, RelocateAll);

    for (int i = 0; i < k_BlockCount; ++i) KIT_CHECK(g_apcNew[i] != nullptr);  // every block moved
    KIT_CHECK(reinterpret_cast<char*>(TXT_g_pstTextSystem) == g_apcNew[k_System]);
    KIT_CHECK(reinterpret_cast<char*>(TXT_g_pstTextSystem->m_pwcDefaultText) == g_apcNew[k_Default]);
    // Compares the text as well as the address: a right pointer to badly copied contents would
    // pass the check above.
    KIT_CHECK(std::u16string(TXT_g_pstTextSystem->m_pwcDefaultText) == u"Blob Error");

    KIT_CHECK(reinterpret_cast<char*>(g_pTable) == g_apcNew[k_Table]);
    KIT_CHECK(g_pTable->m_stRecords.m_pvData == g_apcNew[k_List]);
    PRM_st_Record* r0 = *BAS_fn_pGetElement(&g_pTable->m_stRecords, 0);
    PRM_st_Record* r1 = *BAS_fn_pGetElement(&g_pTable->m_stRecords, 1);
    KIT_CHECK(reinterpret_cast<char*>(r0) == g_apcNew[k_Record0]);
    KIT_CHECK(reinterpret_cast<char*>(r1) == g_apcNew[k_Record1]);
    // The slots are read directly and before any lookup. Without an id 0 in the table a lookup
    // builds the index again, which would hide a slot left with an old address.
    KIT_CHECK(g_pTable->m_apstSlots[5] == r0);  // the slots were translated too
    KIT_CHECK(g_pTable->m_apstSlots[7] == r1);
    KIT_CHECK(PRM_fn_pGetRecordById(g_pTable, 5) == r0);
    KIT_CHECK(PRM_fn_pGetRecordById(g_pTable, 7) == r1);
    KIT_CHECK(reinterpret_cast<PRM_st_RecordKind1*>(r1)->m_ucValue == 0x47);

    KIT_CHECK(reinterpret_cast<char*>(g_pValues) == g_apcNew[k_Values]);
    KIT_CHECK(g_pValues->m_pvData == g_apcNew[k_ValueData]);
    // The last value of the last element, so the data block was copied to its end.
    KIT_CHECK(BAS_fn_pGetElement(g_pValues, 2)->m_auwValues[7] == 8);

    KIT_CHECK(WOR_g_stXmlDocuments.m_pvData == g_apcNew[k_Registry]);
    KIT_CHECK(reinterpret_cast<char*>(*BAS_fn_pGetElement(&WOR_g_stXmlDocuments, 0)) == g_apcNew[k_Doc0]);
    KIT_CHECK(reinterpret_cast<char*>(*BAS_fn_pGetElement(&WOR_g_stXmlDocuments, 1)) == g_apcNew[k_Doc1]);
    KIT_CHECK((*BAS_fn_pGetElement(&WOR_g_stXmlDocuments, 1))->m_uwRefCount == 7);

    // Puts the default memory services back before the result is returned.
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(TextRelocation, CompactionTranslatesTextSystemParameterTablesAndXmlRegistry) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck);
}

}  // namespace
