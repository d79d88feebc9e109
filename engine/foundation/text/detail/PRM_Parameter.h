#pragma once
// Parameter records and parameter tables: the designers' typed tuning values.
//
// A parameter record carries a 16-bit id (below 64 to be found by id), a kind
// 0 to 7 and the payload of its kind. A parameter table lists the keys of its
// records; loading the table requests them all, and the records arrive in
// the table's list as the loader builds them. Lookups by id go through a
// 64-slot index built lazily from the list.
//
// Stored forms (entry data of the bigfile, little-endian, packed):
//   every entry: u32 count N, N u32 keys, then the body.
//   record body: u16 id, u8 kind, 4 reserved bytes, then the payload of the
//     kind (below, in file order).
//   table body: none; the keys of the head are the records' keys, 0xFFFFFFFF
//     standing for no record.
// The readers take the entry data through a ByteReader and give null, with a
// message on the error channel, for a truncated record or an unknown kind.
// The loader's handlers (PRM_fn_pLoadRecord, PRM_fn_pLoadTable) sit on top of
// them where the loader is reachable.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

constexpr uint16_t PRM_k_RecordType = 0x1DB4;  // 7604
constexpr uint16_t PRM_k_TableType = 0x1DAC;   // 7596
constexpr uint32_t PRM_k_SlotCount = 64;
constexpr uint8_t PRM_k_KindCount = 8;
constexpr uint16_t PRM_k_NoId = 0xFFFF;
constexpr uint32_t PRM_k_NoKey = 0xFFFFFFFF;
constexpr uint32_t PRM_k_ReservedBytes = 4;

// The head of every record; the payload of its kind follows.
struct PRM_st_Record {
    uint16_t m_uwId;
    uint8_t m_ucKind;
};

// Kind 0. Halves are IEEE binary16 bits, converted by their readers.
struct PRM_st_RecordKind0 {
    PRM_st_Record stHead;
    float m_afFirst[2];
    uint16_t m_auwFirstHalf[2];
    float m_afSecond[2];
    uint16_t m_auwSecondHalf[2];
    int32_t m_lFirstInteger;
    float m_afThird[5];
    int32_t m_lSecondInteger;
    float m_fLast;
};
struct PRM_st_RecordKind1 {
    PRM_st_Record stHead;
    uint8_t m_ucValue;
};
struct PRM_st_RecordKind2 {
    PRM_st_Record stHead;
    uint8_t m_aucValues[5];
};
struct PRM_st_RecordKind3 {
    PRM_st_Record stHead;
    uint64_t m_aullValues[2];
};
// Kinds 4 to 7.
struct PRM_st_RecordVector {
    PRM_st_Record stHead;
    float m_afValues[4];
    int32_t m_alValues[4];
    int16_t m_awValues[4];
    uint8_t m_aucValues[4];
    uint32_t m_ulFlags;
};

struct PRM_st_Table {
    PRM_st_Record* m_apstSlots[PRM_k_SlotCount];  // index by id; all null until first built
    BAS_st_Array<PRM_st_Record*> m_stRecords;      // one slot per valid key, in the table's key order
};

// Eight 16-bit values per element (collision meshes).
struct PRM_st_ValueElement {
    uint16_t m_auwValues[8];
};
using PRM_st_ValueArray = BAS_st_Array<PRM_st_ValueElement>;

// ---- Records ----------------------------------------------------------------------
// A zeroed record of the kind (null above 7), id PRM_k_NoId.
PRM_st_Record* PRM_fn_pCreateRecord(uint8_t ucKind);
// The record of an opened entry; null with a message when the entry is not
// ok (the opener reported it), empty or truncated, or its kind is unknown.
PRM_st_Record* PRM_fn_pReadRecord(LOA_cl_Record& roRecord);
// Frees a record without telling the loader (PRM_fn_vReleaseRecord does both).
void PRM_fn_vFreeRecord(PRM_st_Record* pstRecord);
// Whether a bit of a kind 4 to 7 record's flag word is set; a bit number of
// 32 or more tests bit 31. False for a record of another kind (or none),
// whose payload has no flag word.
bool PRM_fn_bTestBit(const PRM_st_Record* pstRecord, uint32_t ulBit);

// ---- Tables -----------------------------------------------------------------------
// An empty table: null slots, no records.
PRM_st_Table* PRM_fn_pCreateTable();
// How a table asks for the records of its keys: the shape of the loader's
// request (key, flags, user value, where to store the record).
typedef bool (*PRM_tdpfn_Request)(uint32_t ulKey, uint16_t uwFlags, uintptr_t ulUser, void** ppvResult);
// The table of an entry: one list slot per key other than PRM_k_NoKey, each
// requested through pfnRequest with flags 0, the key's position as user value
// and the slot as the place of the record. An empty entry is an empty table;
// null when the entry is not ok (the opener reported it).
PRM_st_Table* PRM_fn_pReadTable(LOA_cl_Record& roRecord, PRM_tdpfn_Request pfnRequest);
// The record of an id, or null (ids of 64 and more, records not arrived yet).
// The index is rebuilt from the list while slot 0 is empty; a later record of
// the same id replaces an earlier one.
PRM_st_Record* PRM_fn_pGetRecordById(PRM_st_Table* pstTable, uint16_t uwId);
// Frees every record of the list, the list and the table, calling
// pfnForget (when given) on each record and on the table first so that the
// loader forgets their addresses.
void PRM_fn_vFreeTable(PRM_st_Table* pstTable, bool (*pfnForget)(void* pvAddress));

// ---- Relocation -------------------------------------------------------------------
// A field that refers to a table: translated when it lies in the moved range;
// a value above 0x2000 is an address whose table is relocated.
void PRM_fn_vRelocateTableRef(PRM_st_Table** ppstTable);
void PRM_fn_vRelocateTable(PRM_st_Table* pstTable);

// ---- Value arrays -----------------------------------------------------------------
// Reads a 16-bit count n and n elements from the reader and appends them
// (capacity n, count reset first). A truncated list leaves the array empty,
// fails the reader and says so on the error channel.
void PRM_fn_vReadValueArray(PRM_st_ValueArray* pstArray, ByteReader* pstReader);
// Frees the elements and the array record (allocated alone on the engine heap).
void PRM_fn_vDeleteArray(PRM_st_ValueArray* pstArray);
void PRM_fn_vRelocateValueArray(PRM_st_ValueArray* pstArray);
