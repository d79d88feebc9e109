#pragma once
// XML documents loaded from the bigfile (record type 0x61AC) and the registry
// that lists every document record in existence.
//
// The record stores the tree as binary nodes, after the entry's key list:
// u16 version (0 or 1), two bytes, then one node. A node begins with a u16
// c: 0xFFFF makes it a text node followed by its zero-terminated text;
// otherwise it is an element with c children: its zero-terminated name, an
// attribute count (u8), that many attributes (zero-terminated name, then
// zero-terminated value), then its c child nodes. An attribute with an
// empty name is read and left out.
//
// A document record is a 16-bit reference count followed by the parsed tree;
// it lives on the engine heap. The registry is a growable array of record
// pointers whose order carries no meaning: a removal moves the last entry
// into the hole.
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

#ifndef TIXML_USE_STL
#define TIXML_USE_STL
#endif
#include <tinyxml.h>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/ByteStream.h"

constexpr uint16_t WOR_k_XmlDocumentType = 0x61AC;
constexpr uint32_t WOR_k_XmlDocumentsReserve = 32;
constexpr uint16_t WOR_k_XmlTextNode = 0xFFFF;
constexpr uint16_t WOR_k_XmlLastVersion = 1;
// Elements nested deeper than this refuse the record: the reader and the
// tree's own destruction recurse once per level, so a hostile record could
// otherwise exhaust the stack. Real documents stay far below it.
constexpr uint32_t WOR_k_XmlMaxDepth = 128;

struct WOR_st_XmlDocument {
    uint16_t m_uwRefCount;
    // The parsed tree lives off the engine heap: a compaction moves records
    // by copying their bytes, and TinyXML's objects hold pointers into
    // themselves (their strings) and back to their parents, which a byte
    // copy would leave pointing at the old place.
    TiXmlDocument* m_poDocument;
};

extern BAS_st_Array<WOR_st_XmlDocument*> WOR_g_stXmlDocuments;

// Registry start (engine module start): empty, then room for 32 documents.
void WOR_fn_vInitXmlDocuments();
// Allocates a record on the engine heap and registers it; null (nothing
// registered) when the allocation fails. The caller constructs it.
WOR_st_XmlDocument* WOR_fn_pNewXmlDocument();
// Reference count 0 and a new empty document (on the C++ heap).
void WOR_fn_vConstructXmlDocument(WOR_st_XmlDocument* pstDocument);
// Releases one reference: nothing at 0; the record is destroyed when the
// count drops to 0.
void WOR_fn_vUnregisterXmlDocument(WOR_st_XmlDocument* pstDocument);
// Forgets the record's address in the loader, deletes the document, removes
// the record from the registry and frees it.
void WOR_fn_vDestroyXmlDocument(WOR_st_XmlDocument* pstDocument);
// Reserves registry room for n entries (0 frees the storage).
void WOR_fn_vReserveXmlDocuments(uint32_t ulCount);
// Frees the registry's storage (not the documents) and leaves it empty.
void WOR_fn_vFreeXmlDocuments();
// Relocation step of the registry.
void WOR_fn_vFixUpXmlDocuments();

// The loader's handler of type 0x61AC, registered by the engine's module
// start.
void* WOR_fn_pLoadXmlDocument(int32_t lEntry, const LOA_st_LoadContext& roContext);

// A registered document from an opened entry (its payload is the node
// record). An empty entry gives an empty document; a record that does not
// read, or one that did not open (the opener reported it), gives null, with
// a message on the error channel, and leaves nothing registered.
WOR_st_XmlDocument* WOR_fn_pReadXmlDocument(LOA_cl_Record& roRecord);
// Clears the document and reads the node record that fills the rest of the
// reader into it. Nothing left gives an empty document (true); fewer than 4
// bytes, a version above 1, a node that runs past the record or elements
// nested deeper than WOR_k_XmlMaxDepth give false, the document left empty.
bool WOR_fn_bReadXml(WOR_st_XmlDocument* pstDocument, ByteReader* pstIn);
// Reads one node (and its subtree) at the cursor and links it as the last
// child of the parent; `depth` is the parent's nesting level. A node that
// cannot be read in full leaves the reader failed and nothing linked.
void WOR_fn_vReadXmlNode(ByteReader* pstIn, TiXmlNode* pstParent, uint32_t ulDepth);

// ---- Nodes and attributes of the documents -------------------------------------------
// AI code walks documents with node and attribute addresses as plain words,
// and a word may name a node of a document destroyed since, or nothing at
// all. The nodes (the document itself included) and the attributes of every
// document that is constructed and not destroyed are kept by address, so
// that such a word is told apart without being followed. A document's tree is
// taken as it stands when the document is constructed and when it is read;
// its tree is fixed after that. Code that fills a tree another way takes it
// again with WOR_fn_vNoteXmlTree.
void WOR_fn_vNoteXmlTree(const WOR_st_XmlDocument* pstDocument);
// Whether the address is a node, or an attribute, of such a document (null:
// false).
bool WOR_fn_bIsLiveXmlNode(const void* pvAddress);
bool WOR_fn_bIsLiveXmlAttribute(const void* pvAddress);
