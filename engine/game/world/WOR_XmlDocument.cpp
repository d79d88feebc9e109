// The XML document records and their registry.
#include "engine/game/world/detail/WOR_XmlDocument.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "platform/kernel/kernel_api.h"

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

void freeRecord(void* p) {
    WaitForSingleObject(MEM_g_hAllocationMutex, INFINITE);
    MEM_fn_vFreeNoLock(p);
    ReleaseMutex(MEM_g_hAllocationMutex);
}

// The nodes and attributes of the live documents, by address, and what each
// document put there. Trees live on the C++ heap and never move, so a
// compaction leaves these addresses alone. Documents are read by the loader
// while the frame threads' natives ask. Made on first use and never
// destroyed, so that a document destroyed late in the program's exit still
// finds it.
struct XmlPlace {
    const TiXmlDocument* m_poDocument;
    bool m_bAttribute;
};
struct XmlPlaces {
    std::mutex m_mutex;
    std::unordered_map<const void*, XmlPlace> m_places;
    std::unordered_map<const TiXmlDocument*, std::vector<const void*>> m_trees;
};

XmlPlaces& places() {
    static XmlPlaces* const s_places = new XmlPlaces;
    return *s_places;
}

void forgetTreeLocked(XmlPlaces& all, const TiXmlDocument* document) {
    const auto tree = all.m_trees.find(document);
    if (tree == all.m_trees.end()) return;
    for (const void* address : tree->second) {
        const auto place = all.m_places.find(address);
        if (place != all.m_places.end() && place->second.m_poDocument == document) all.m_places.erase(place);
    }
    all.m_trees.erase(tree);
}

void forgetTree(const TiXmlDocument* document) {
    XmlPlaces& all = places();
    std::lock_guard<std::mutex> lock(all.m_mutex);
    forgetTreeLocked(all, document);
}

// Walked with a list of its own: a tree filled another way than by the
// reader may nest deeper than the stack would take.
void noteTree(const TiXmlDocument* document) {
    if (!document) return;
    XmlPlaces& all = places();
    std::lock_guard<std::mutex> lock(all.m_mutex);
    forgetTreeLocked(all, document);
    std::vector<const void*>& tree = all.m_trees[document];
    std::vector<const TiXmlNode*> pending{document};
    while (!pending.empty()) {
        const TiXmlNode* node = pending.back();
        pending.pop_back();
        tree.push_back(node);
        all.m_places[node] = {document, false};
        if (const TiXmlElement* element = node->ToElement()) {
            for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
                tree.push_back(a);
                all.m_places[a] = {document, true};
            }
        }
        for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) pending.push_back(child);
    }
}

bool isLivePlace(const void* address, bool attribute) {
    if (!address) return false;
    XmlPlaces& all = places();
    std::lock_guard<std::mutex> lock(all.m_mutex);
    const auto place = all.m_places.find(address);
    return place != all.m_places.end() && place->second.m_bAttribute == attribute;
}

}  // namespace

void WOR_fn_vInitXmlDocuments() {
    BAS_fn_vInitArray(&WOR_g_stXmlDocuments);
    WOR_fn_vReserveXmlDocuments(WOR_k_XmlDocumentsReserve);
}

WOR_st_XmlDocument* WOR_fn_pNewXmlDocument() {
    auto* document = static_cast<WOR_st_XmlDocument*>(allocRecord());
    if (!document) return nullptr;
    BAS_fn_ulPushValue(&WOR_g_stXmlDocuments, &document);
    return document;
}

void WOR_fn_vConstructXmlDocument(WOR_st_XmlDocument* pstDocument) {
    pstDocument->m_uwRefCount = 0;
    pstDocument->m_poDocument = new TiXmlDocument();
    noteTree(pstDocument->m_poDocument);
}

void WOR_fn_vUnregisterXmlDocument(WOR_st_XmlDocument* pstDocument) {
    if (pstDocument->m_uwRefCount == 0) return;
    if (--pstDocument->m_uwRefCount == 0) WOR_fn_vDestroyXmlDocument(pstDocument);
}

void WOR_fn_vDestroyXmlDocument(WOR_st_XmlDocument* pstDocument) {
    if (BIG_g_pstReader) {
        const int32_t entry = BIG_fn_lFindAddress(BIG_g_pstReader, pstDocument);
        if (entry >= 0) LOA_fn_bClearEntryAddress(entry, BIG_g_pstReader);
    }
    forgetTree(pstDocument->m_poDocument);
    delete pstDocument->m_poDocument;
    pstDocument->m_poDocument = nullptr;
    BAS_fn_ulFindAndSwapRemove(&WOR_g_stXmlDocuments, &pstDocument);
    freeRecord(pstDocument);
}

void WOR_fn_vReserveXmlDocuments(uint32_t ulCount) { BAS_fn_vSetCapacity(&WOR_g_stXmlDocuments, ulCount); }

void WOR_fn_vFreeXmlDocuments() { BAS_fn_vFreeArray(&WOR_g_stXmlDocuments); }

void WOR_fn_vFixUpXmlDocuments() {
    BAS_fn_vRelocateArrayData(&WOR_g_stXmlDocuments);
    const uint32_t count = BAS_fn_ulGetCount(&WOR_g_stXmlDocuments);
    for (uint32_t i = 0; i < count; ++i) {
        WOR_st_XmlDocument** document = BAS_fn_pGetElement(&WOR_g_stXmlDocuments, i);
        MEM_fn_vRelocate(*document);
        if (MEM_fn_bShouldFollow(*document)) MEM_fn_bBeginRelocation(*document);
    }
}

void WOR_fn_vReadXmlNode(ByteReader* pstIn, TiXmlNode* pstParent, uint32_t ulDepth) {
    const uint16_t children = pstIn->u16();
    if (!pstIn->ok()) return;
    if (children == WOR_k_XmlTextNode) {
        const std::string text = pstIn->cstr();
        if (pstIn->ok()) pstParent->LinkEndChild(new TiXmlText(text));
        return;
    }
    if (ulDepth >= WOR_k_XmlMaxDepth) {
        pstIn->fail();
        return;
    }
    const std::string name = pstIn->cstr();
    const uint8_t attributes = pstIn->u8();
    if (!pstIn->ok()) return;
    // Built apart and linked only when whole, so that a failed read leaves
    // the parent as it was.
    auto* element = new TiXmlElement(name);
    for (uint32_t i = 0; i < attributes && pstIn->ok(); ++i) {
        const std::string attribute = pstIn->cstr();
        const std::string value = pstIn->cstr();
        // An attribute without a name has no place in the tree (TinyXML
        // would take it for the one it is adding next): it is passed over.
        if (pstIn->ok() && !attribute.empty()) element->SetAttribute(attribute, value);
    }
    for (uint32_t i = 0; i < children && pstIn->ok(); ++i) WOR_fn_vReadXmlNode(pstIn, element, ulDepth + 1);
    if (!pstIn->ok()) {
        delete element;
        return;
    }
    pstParent->LinkEndChild(element);
}

bool WOR_fn_bReadXml(WOR_st_XmlDocument* pstDocument, ByteReader* pstIn) {
    // The old tree's nodes go before it is cleared; the new tree is noted
    // on every way out, an empty one included.
    forgetTree(pstDocument->m_poDocument);
    struct NoteOnExit {
        const TiXmlDocument* m_poDocument;
        ~NoteOnExit() { noteTree(m_poDocument); }
    } note{pstDocument->m_poDocument};
    pstDocument->m_poDocument->Clear();
    const size_t size = pstIn->remaining();
    if (size == 0) return true;
    if (size < 4) {
        DBG_fn_vError("XML document: a record of %zu bytes is too short for its header", size);
        return false;
    }
    const uint16_t version = pstIn->u16();
    pstIn->skip(2);
    if (version > WOR_k_XmlLastVersion) {
        DBG_fn_vError("XML document: version %u is not known (at most %u)", unsigned(version),
                      unsigned(WOR_k_XmlLastVersion));
        return false;
    }
    WOR_fn_vReadXmlNode(pstIn, pstDocument->m_poDocument, 0);
    if (!pstIn->ok()) {
        pstDocument->m_poDocument->Clear();
        DBG_fn_vError("XML document: a node runs past the %zu-byte record or nests deeper than %u levels", size,
                      unsigned(WOR_k_XmlMaxDepth));
        return false;
    }
    return true;
}

WOR_st_XmlDocument* WOR_fn_pReadXmlDocument(LOA_cl_Record& roRecord) {
    if (!roRecord.ok() && !roRecord.empty()) return nullptr;
    ByteReader nothing;
    ByteReader* pstEntry = roRecord.ok() ? &roRecord.data() : &nothing;

    WOR_st_XmlDocument* document = WOR_fn_pNewXmlDocument();
    if (!document) {
        DBG_fn_vError("XML document: out of engine memory for the record");
        return nullptr;
    }
    WOR_fn_vConstructXmlDocument(document);
    if (!WOR_fn_bReadXml(document, pstEntry)) {
        WOR_fn_vDestroyXmlDocument(document);
        return nullptr;
    }
    return document;
}

void* WOR_fn_pLoadXmlDocument(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, WOR_k_XmlDocumentType, "XML document", LOA_k_RecordView);
    return WOR_fn_pReadXmlDocument(record);
}

void WOR_fn_vNoteXmlTree(const WOR_st_XmlDocument* pstDocument) {
    if (pstDocument) noteTree(pstDocument->m_poDocument);
}

bool WOR_fn_bIsLiveXmlNode(const void* pvAddress) { return isLivePlace(pvAddress, false); }
bool WOR_fn_bIsLiveXmlAttribute(const void* pvAddress) { return isLivePlace(pvAddress, true); }
