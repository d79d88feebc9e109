#pragma once
// Opening a stored record for its loader.
//
// Every loaded record starts the same way: a u32 count, that many 4-byte
// keys of the records it refers to, then its own payload. LOA_fn_oOpenRecord
// reads the entry, checks that its type is the one the loader builds and
// that the key list fits, and hands back a record whose key list and payload
// are bounded readers. A loader then only reads its payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/base/ByteStream.h"

typedef uint32_t BIG_Key;

// How a record is opened.
enum LOA_tdeRecordOpen : uint32_t {
    // The readers look at the reader's buffer: good until the next read of
    // the bigfile, so only for loaders that request nothing while reading.
    LOA_k_RecordView = 0,
    // The record owns a copy of the bytes: the requests a loader makes while
    // reading may start reads that reuse the reader's buffer.
    LOA_k_RecordCopy = 1,
    // A view that also sets the bigfile reader's key and data cursors, for
    // readers that step through those.
    LOA_k_RecordCursors = 2,
};

class LOA_cl_Record {
public:
    LOA_cl_Record() = default;
    LOA_cl_Record(LOA_cl_Record&&) = default;
    LOA_cl_Record& operator=(LOA_cl_Record&&) = default;
    LOA_cl_Record(const LOA_cl_Record&) = delete;
    LOA_cl_Record& operator=(const LOA_cl_Record&) = delete;

    // Opened, of the right type, with a key list that fits.
    bool ok() const { return m_bOk; }
    // The entry had no bytes (not reported: the loader decides what no data means).
    bool empty() const { return m_bEmpty; }

    // The key list (keyCount() words) and the payload after it; both are
    // failed readers when the record is not ok().
    ByteReader& keys() { return m_oKeys; }
    ByteReader& data() { return m_oData; }
    const ByteReader& keys() const { return m_oKeys; }
    const ByteReader& data() const { return m_oData; }
    uint32_t keyCount() const { return m_ulKeyCount; }

    // The whole entry, key list included (null when empty). Bytes on a
    // record that is not ok() mean its key list did not fit them.
    const uint8_t* bytes() const { return m_pucBytes; }
    uint32_t size() const { return m_ulSize; }

    int32_t entry() const { return m_lEntry; }
    BIG_Key key() const { return m_ulKey; }
    uint16_t type() const { return m_uwType; }

private:
    friend LOA_cl_Record LOA_fn_oOpenRecord(int32_t, uint16_t, const char*, LOA_tdeRecordOpen);
    friend LOA_cl_Record LOA_fn_oRecordOfBytes(const void*, uint32_t, const char*);
    // Splits the bytes into key list and payload; false (reported) when the
    // key list runs past them.
    bool bSplit(const char* szWhat);

    std::vector<uint8_t> m_aucCopy;
    const uint8_t* m_pucBytes = nullptr;
    uint32_t m_ulSize = 0;
    ByteReader m_oKeys;
    ByteReader m_oData;
    uint32_t m_ulKeyCount = 0;
    int32_t m_lEntry = -1;
    BIG_Key m_ulKey = 0xFFFFFFFFu;
    uint16_t m_uwType = 0xFFFF;
    bool m_bOk = false;
    bool m_bEmpty = false;
};

// Opens entry lEntry of the bigfile reader for the loader of type uwType
// (0xFFFF: any type; an entry of no type, or bytes handed over for the
// entry, are taken as of that type). An entry out of range, of another type, or whose key
// list runs past its bytes gives a message starting with szWhat on the
// engine's error channel and a record that is not ok(); an entry without
// bytes gives an empty record that is not ok(), without a message.
LOA_cl_Record LOA_fn_oOpenRecord(int32_t lEntry, uint16_t uwType, const char* szWhat,
                                 LOA_tdeRecordOpen eOpen = LOA_k_RecordCopy);

// The same record over bytes the caller holds (a record a tool reads from
// its own file, or a test's): the key list checked as for an entry; the
// readers look at the caller's bytes. No entry, key or type.
LOA_cl_Record LOA_fn_oRecordOfBytes(const void* pvData, uint32_t ulSize, const char* szWhat);

// ---- What a reader consumed ----------------------------------------------------------------
// A record reads as its type was written: every key of its list and every
// payload byte, no more. Damage that leaves the record well formed shows
// there and nowhere else: a key count one too high takes the first payload
// word for a key, and every field after it reads four bytes on. A reader
// that has built its record says how far it read it; the loader, building
// that entry, names a record built with keys or payload bytes left over
// (once, with its key and type) and keeps what was built.
//
// Read through the record's own readers: their positions say it.
void LOA_fn_vRecordRead(const LOA_cl_Record& roRecord);
// Read another way (a copy, the bigfile reader's cursors, a reader of its
// own): the payload bytes and keys it consumed. Outside a loader's build of
// the record's entry, both do nothing.
void LOA_fn_vRecordReadAs(const LOA_cl_Record& roRecord, size_t ulDataBytesRead, uint32_t ulKeysRead);
// The same for a reader that no longer holds the record: the entry, its key
// count and payload size, and what was read of them.
void LOA_fn_vEntryReadAs(int32_t lEntry, uint32_t ulKeyCount, size_t ulDataSize, uint32_t ulKeysRead,
                         size_t ulDataBytesRead);
// A reader that returns null has either said why on the error channel or
// builds nothing on purpose (its record fills another, or is not wanted
// now): it says so here. A record whose reader returned null and said
// neither is named by the loader. Outside a loader's build it does nothing.
void LOA_fn_vNothingToBuild();
