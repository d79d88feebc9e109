// The XML document records and their registry.
#include "engine/world/WOR_XmlDocument.h"

#include <new>
#include <string>

#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"
#include "engine/bigfile/BIG_Bigfile.h"
#include "engine/bigfile/LOA_Loader.h"
#include "platform/kernel/kernel.h"

BAS_st_Array<WOR_st_XmlDocument*> WOR_g_stXmlDocuments{};

namespace {

// The record's block under the allocation mutex; null when the heap is out
// of memory (this allocation is allowed to fail).
void* allocRecord() {
    WaitForSingleObject(MEM_g_hAllocationMutex, INFINITE);
    void* p = MEM_fn_pvAllocNoLock(sizeof(WOR_st_XmlDocument));
    ReleaseMutex(MEM_g_hAllocationMutex);
    return p;
}

// Counterpart of allocRecord: the NoLock call leaves the locking to its caller, so the mutex is
// held around it.
void freeRecord(void* p) {
    WaitForSingleObject(MEM_g_hAllocationMutex, INFINITE);
    MEM_fn_vFreeNoLock(p);
    ReleaseMutex(MEM_g_hAllocationMutex);
}

}  // namespace

void WOR_fn_vInitXmlDocuments() {
    BAS_fn_vInitArray(&WOR_g_stXmlDocuments);
    WOR_fn_vReserveXmlDocuments(WOR_k_XmlDocumentsReserve);
}

WOR_st_XmlDocument* WOR_fn_pNewXmlDocument() {
    auto* document = static_cast<WOR_st_XmlDocument*>(allocRecord());
    if (!document) return nullptr;
    // The record is registered before it is constructed. Until WOR_fn_vConstructXmlDocument has
    // run, the registry lists a record whose document must not be used.
    BAS_fn_ulPushValue(&WOR_g_stXmlDocuments, &document);
    return document;
}

void WOR_fn_vConstructXmlDocument(WOR_st_XmlDocument* pstDocument) {
    pstDocument->m_uwRefCount = 0;
    // Placement new, because the record is raw heap memory; WOR_fn_vDestroyXmlDocument calls the
    // matching destructor by hand.
    new (&pstDocument->m_oDocument) TiXmlDocument();
}

void WOR_fn_vUnregisterXmlDocument(WOR_st_XmlDocument* pstDocument) {
    // A newly constructed document has count 0; without this test the 16-bit count would wrap to
    // 65535.
    if (pstDocument->m_uwRefCount == 0) return;
    if (--pstDocument->m_uwRefCount == 0) WOR_fn_vDestroyXmlDocument(pstDocument);
}

void WOR_fn_vDestroyXmlDocument(WOR_st_XmlDocument* pstDocument) {
    if (BIG_g_pstReader) {
        // The address is looked up while the record still exists. A negative index means there is
        // no entry to clear; a failed parse comes here before the handler has returned the record.
        const int32_t entry = BIG_fn_lFindAddress(BIG_g_pstReader, pstDocument);
        if (entry >= 0) LOA_fn_bClearEntryAddress(entry, BIG_g_pstReader);
    }
    pstDocument->m_oDocument.~TiXmlDocument();
    // The entry must leave the registry before the block is freed, because
    // WOR_fn_vFixUpXmlDocuments follows every pointer listed there.
    BAS_fn_ulFindAndSwapRemove(&WOR_g_stXmlDocuments, &pstDocument);
    freeRecord(pstDocument);
}

void WOR_fn_vReserveXmlDocuments(uint32_t ulCount) { BAS_fn_vSetCapacity(&WOR_g_stXmlDocuments, ulCount); }

void WOR_fn_vFreeXmlDocuments() { BAS_fn_vFreeArray(&WOR_g_stXmlDocuments); }

void WOR_fn_vFixUpXmlDocuments() {
    // The array's own storage comes first, since the loop reads its slots; each slot is then
    // handled before the record it points to.
    BAS_fn_vRelocateArrayData(&WOR_g_stXmlDocuments);
    const uint32_t count = BAS_fn_ulGetCount(&WOR_g_stXmlDocuments);
    for (uint32_t i = 0; i < count; ++i) {
        WOR_st_XmlDocument** document = BAS_fn_pGetElement(&WOR_g_stXmlDocuments, i);
        MEM_fn_vRelocate(*document);
        if (MEM_fn_bShouldFollow(*document)) MEM_fn_bBeginRelocation(*document);
    }
}

WOR_st_XmlDocument* WOR_fn_pReadXmlDocument(ByteReader* pstEntry) {
    size_t textSize = 0;
    const char* text = nullptr;
    if (pstEntry->size() != 0) {
        const uint32_t keyCount = pstEntry->u32();
        // Comparing against remaining / 4 keeps a huge count from overflowing a multiplication. An
        // entry of 30 bytes with 2 keys has 26 left after the count; 2 is within 26 / 4 = 6, so 8
        // bytes are skipped and 18 are text.
        if (!pstEntry->ok() || keyCount > pstEntry->remaining() / 4 || !pstEntry->skip(size_t(keyCount) * 4)) {
            DBG_fn_vError("XML document: the key list does not fit the entry");
            return nullptr;
        }
        textSize = pstEntry->remaining();
        text = reinterpret_cast<const char*>(pstEntry->view(textSize));
    }

    WOR_st_XmlDocument* document = WOR_fn_pNewXmlDocument();
    if (!document) {
        DBG_fn_vError("XML document: out of engine memory for the record");
        return nullptr;
    }
    WOR_fn_vConstructXmlDocument(document);
    // Covers an entry of zero bytes as well as one that ends right after its keys.
    if (textSize == 0) return document;

    // The stored text need not end with a zero; the parser wants one.
    const std::string copy(text, textSize);
    document->m_oDocument.Parse(copy.c_str());
    if (document->m_oDocument.Error()) {
        DBG_fn_vError("XML document: %s (row %d, column %d)", document->m_oDocument.ErrorDesc(),
                      document->m_oDocument.ErrorRow(), document->m_oDocument.ErrorCol());
        // Destroyed directly, because the count is still 0 and WOR_fn_vUnregisterXmlDocument would
        // do nothing. The message comes first, as its text is read from the document.
        WOR_fn_vDestroyXmlDocument(document);
        return nullptr;
    }
    return document;
}

void* WOR_fn_pLoadXmlDocument(int32_t lEntry, uintptr_t, uintptr_t, uintptr_t) {
    uint32_t size = 0;
    const void* data = BIG_fn_pvReadEntry(lEntry, &size);
    // A failed read becomes an entry of size 0, and so gives an empty registered document rather
    // than null.
    ByteReader entry(data, data ? size : 0);
    return WOR_fn_pReadXmlDocument(&entry);
}
