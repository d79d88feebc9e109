/*
 * Opens bigfile entries as records split into a key list and a data part, and notes how much of
 * each a reader consumed. LOA_fn_oOpenRecord checks the index and type before reading;
 * LOA_fn_oRecordOfBytes starts from bytes already in memory, and both end in bSplit. Consumption
 * reports funnel into LOA_fn_vEntryReadAs, which updates the thread's current account and does
 * nothing when none is set.
 */
#include "engine/foundation/bigfile/detail/LOA_Record.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/bigfile/detail/BIG_Bigfile.h"
#include "engine/foundation/bigfile/detail/LOA_ReadAccount.h"

#include <algorithm>

namespace {

// The entry the loader builds on this thread, and what its reader consumed.
thread_local LOA_st_ReadAccount* t_account = nullptr;

}  // namespace

// Hands back the previous account so that a nested build can restore it afterwards; null turns
// reporting off.
LOA_st_ReadAccount* LOA_fn_pstSetReadAccount(LOA_st_ReadAccount* pstAccount) {
    LOA_st_ReadAccount* old = t_account;
    t_account = pstAccount;
    return old;
}

LOA_cl_Record LOA_fn_oOpenRecord(int32_t lEntry, uint16_t uwType, const char* szWhat, LOA_tdeRecordOpen eOpen) {
    LOA_cl_Record rec;
    // Both readers start out failed, so an early return cannot leave one that looks readable;
    // bSplit replaces them.
    rec.m_oKeys.fail();
    rec.m_oData.fail();
    rec.m_lEntry = lEntry;
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!r || lEntry < 0 || static_cast<uint32_t>(lEntry) >= r->m_ulEntryCount) {
        DBG_fn_vError("%s: entry %d is not in the bigfile\n", szWhat, lEntry);
        return rec;
    }
    const BIG_st_Entry& entry = r->m_pstEntries[lEntry];
    rec.m_ulKey = entry.m_ulKey;
    rec.m_uwType = BIG_fn_uwTypeAtIndex(r, entry.m_ucTypeIndex);
    // Bytes handed over for the entry (a deferred load, a fuzz target's)
    // are of the type whoever handed them over read them as.
    const bool handedOver = r->m_pvHandedOverData || r->m_ulHandedOverSize;
    // BIG_k_NoType on either side passes: the caller takes any type, or the entry's type is not in
    // the registration list.
    if (uwType != BIG_k_NoType && rec.m_uwType != BIG_k_NoType && rec.m_uwType != uwType && !handedOver) {
        DBG_fn_vError("%s: key %08X is a record of type 0x%04X, not 0x%04X\n", szWhat, rec.m_ulKey, rec.m_uwType,
                      uwType);
        return rec;
    }

    uint32_t size = 0;
    void* data = BIG_fn_pvReadEntry(lEntry, &size);
    if (!data || size == 0) {
        rec.m_bEmpty = true;
        return rec;
    }
    // Entry data is valid only until another read is issued, so a caller that reads on while using
    // the record needs the copy.
    if (eOpen == LOA_k_RecordCopy) {
        const auto* p = static_cast<const uint8_t*>(data);
        rec.m_aucCopy.assign(p, p + size);
        rec.m_pucBytes = rec.m_aucCopy.data();
    } else {
        rec.m_pucBytes = static_cast<const uint8_t*>(data);
    }
    rec.m_ulSize = size;
    if (!rec.bSplit(szWhat)) return rec;
    if (eOpen == LOA_k_RecordCursors && !BIG_fn_bSetCursors(r, data, size)) {
        rec.m_oKeys.fail();
        rec.m_oData.fail();
        rec.m_bOk = false;
    }
    return rec;
}

// With 20 bytes and a key count of 2, m_oKeys covers bytes 4 to 11 and m_oData bytes 12 to 19.
bool LOA_cl_Record::bSplit(const char* szWhat) {
    ByteReader all(m_pucBytes, m_ulSize);
    if (!all.skipKeyList(&m_ulKeyCount)) {
        DBG_fn_vError("%s: the record cannot hold its list of %u keys (the key list runs past its %u bytes)\n", szWhat,
                      m_ulKeyCount, m_ulSize);
        return false;
    }
    m_oKeys = ByteReader(m_pucBytes + 4, size_t(m_ulKeyCount) * 4);
    m_oData = ByteReader(all.cursor(), all.remaining());
    m_bOk = true;
    return true;
}

// The bytes are not copied, so they must outlive the record.
LOA_cl_Record LOA_fn_oRecordOfBytes(const void* pvData, uint32_t ulSize, const char* szWhat) {
    LOA_cl_Record rec;
    rec.m_oKeys.fail();
    rec.m_oData.fail();
    if (!pvData || ulSize == 0) {
        rec.m_bEmpty = true;
        return rec;
    }
    rec.m_pucBytes = static_cast<const uint8_t*>(pvData);
    rec.m_ulSize = ulSize;
    rec.bSplit(szWhat);
    return rec;
}

void LOA_fn_vEntryReadAs(int32_t lEntry, uint32_t ulKeyCount, size_t ulDataSize, uint32_t ulKeysRead,
                         size_t ulDataBytesRead) {
    LOA_st_ReadAccount* a = t_account;
    if (!a || lEntry < 0 || lEntry != a->m_lEntry) return;
    // Clamping keeps the unsigned subtraction from wrapping: 5 keys read of 3 leaves 0.
    const uint32_t keysLeft = ulKeyCount - std::min(ulKeysRead, ulKeyCount);
    const size_t dataLeft = ulDataSize - std::min(ulDataBytesRead, ulDataSize);
    // A reader that says it twice (a record read in two steps) is judged by
    // the furthest it came.
    if (a->m_ulReports == 0 || keysLeft < a->m_ulKeysLeft) a->m_ulKeysLeft = keysLeft;
    // Keys and data keep separate minimums: reports leaving 2 keys and 0 bytes, then 0 keys and 16
    // bytes, end as 0 and 0.
    if (a->m_ulReports == 0 || dataLeft < a->m_ulDataLeft) a->m_ulDataLeft = dataLeft;
    ++a->m_ulReports;
}

// Takes no entry number, so it marks whichever account is current.
void LOA_fn_vNothingToBuild() {
    if (LOA_st_ReadAccount* a = t_account) a->m_bNothingToBuild = true;
}

void LOA_fn_vRecordReadAs(const LOA_cl_Record& roRecord, size_t ulDataBytesRead, uint32_t ulKeysRead) {
    if (!roRecord.ok()) return;
    LOA_fn_vEntryReadAs(roRecord.entry(), roRecord.keyCount(), roRecord.data().size(), ulKeysRead, ulDataBytesRead);
}

void LOA_fn_vRecordRead(const LOA_cl_Record& roRecord) {
    // A reader that ran past an end failed and said so: nothing is left there.
    const ByteReader& data = roRecord.data();
    const ByteReader& keys = roRecord.keys();
    // Key offsets count bytes after the count word, so offset 12 means 3 keys.
    LOA_fn_vRecordReadAs(roRecord, data.ok() ? data.offset() : data.size(),
                         keys.ok() ? uint32_t(keys.offset() / 4) : roRecord.keyCount());
}
