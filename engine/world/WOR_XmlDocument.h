#pragma once
// XML documents loaded from the bigfile (record type 0x61AC) and the registry
// that lists every document record in existence.
//
// A document record is a 16-bit reference count followed by the parsed tree;
// it lives on the engine heap. The registry is a growable array of record
// pointers whose order carries no meaning: a removal moves the last entry
// into the hole.
#include <cstdint>

#ifndef TIXML_USE_STL
#define TIXML_USE_STL
#endif
#include <tinyxml.h>

#include "engine/base/BAS_Array.h"
#include "engine/base/ByteStream.h"

constexpr uint16_t WOR_k_XmlDocumentType = 0x61AC;
constexpr uint32_t WOR_k_XmlDocumentsReserve = 32;

struct WOR_st_XmlDocument {
    uint16_t m_uwRefCount;
    TiXmlDocument m_oDocument;
};

extern BAS_st_Array<WOR_st_XmlDocument*> WOR_g_stXmlDocuments;

// Registry start (engine module start): empty, then room for 32 documents.
void WOR_fn_vInitXmlDocuments();
// Allocates a record on the engine heap and registers it; null (nothing
// registered) when the allocation fails. The caller constructs it.
WOR_st_XmlDocument* WOR_fn_pNewXmlDocument();
// Reference count 0 and a new empty document.
void WOR_fn_vConstructXmlDocument(WOR_st_XmlDocument* pstDocument);
// Releases one reference: nothing at 0; the record is destroyed when the
// count drops to 0.
void WOR_fn_vUnregisterXmlDocument(WOR_st_XmlDocument* pstDocument);
// Forgets the record's address in the loader, destroys the document, removes
// the record from the registry and frees it.
void WOR_fn_vDestroyXmlDocument(WOR_st_XmlDocument* pstDocument);
// Reserves registry room for n entries (0 frees the storage).
void WOR_fn_vReserveXmlDocuments(uint32_t ulCount);
// Frees the registry's storage (not the documents) and leaves it empty.
void WOR_fn_vFreeXmlDocuments();
// Relocation step of the registry.
void WOR_fn_vFixUpXmlDocuments();

// The loader's handler of type 0x61AC: record = handler(entry index, user
// value, 0, 0), registered by the engine's module start.
void* WOR_fn_pLoadXmlDocument(int32_t lEntry, uintptr_t ulUser, uintptr_t, uintptr_t);

// A registered document from an entry's data (key count, keys, then the
// text). An empty entry gives an empty document; a text that does not parse
// (or a truncated key list) gives null, with a message on the error channel,
// and leaves nothing registered.
WOR_st_XmlDocument* WOR_fn_pReadXmlDocument(ByteReader* pstEntry);
