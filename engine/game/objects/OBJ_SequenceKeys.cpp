// Reading the sequence keys of a game-object record from the bigfile
// reader's cursors of the entry being loaded: a count byte at the data
// cursor, then that many keys at the key cursor, each requested with a
// reference so that the loaded sequence lands in its slot of the list.
#include "engine/foundation/debug/DBG.h"
#include "engine/game/sequences/SEQ.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"

namespace {

constexpr uint16_t k_RequestWithReference = 0x0002;
// Only records of the sequence type go into the slots: the list releases
// each one as a sequence.
constexpr uint16_t k_SequenceType = 0x4CB1;

// The count byte of a stored key list and the keys that the entry really
// holds for it; both cursors are left after what was taken. False when the
// reader has no entry under way.
bool TakeKeyList(uint32_t* pulCount, const uint8_t** ppucKeys) {
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!r || !r->m_pucDataCursor || !r->m_pucPayloadStart || !r->m_pucKeyCursor ||
        r->m_pucDataCursor < r->m_pucPayloadStart || r->m_pucKeyCursor > r->m_pucPayloadStart) {
        DBG_fn_vError("Game object: a sequence key list is read without an entry under way\n");
        return false;
    }
    const size_t consumed = size_t(r->m_pucDataCursor - r->m_pucPayloadStart);
    ByteReader data(r->m_pucDataCursor, consumed <= r->m_ulRemaining ? r->m_ulRemaining - consumed : 0);
    const uint32_t wanted = data.u8();
    if (!data.ok()) {
        DBG_fn_vError("bigfile \"%s\": the entry ends before its sequence key count\n", r->m_szFileName);
        return false;
    }
    r->m_pucDataCursor += data.offset();
    const uint32_t held = uint32_t((r->m_pucPayloadStart - r->m_pucKeyCursor) / 4);
    uint32_t n = wanted;
    if (n > held) {
        DBG_fn_vError("bigfile \"%s\": %u sequence keys announced, %u left in the entry\n", r->m_szFileName, wanted,
                      held);
        n = held;
    }
    *ppucKeys = r->m_pucKeyCursor;
    r->m_pucKeyCursor += size_t(n) * 4;
    *pulCount = n;
    return true;
}

}  // namespace

void OBJ_fn_vReadSequenceKeys(OBJ_st_SequenceList* pstList) {
    uint32_t n = 0;
    const uint8_t* keys = nullptr;
    if (!TakeKeyList(&n, &keys)) return;
    // A list read twice would otherwise lose the references of its first read.
    for (uint32_t i = 0; i < pstList->stSequences.m_ulCount; ++i)
        if (SEQ_st_Sequence* s = OBJ_fn_pstGetSequence(pstList, i)) SEQ_fn_vReleaseSequence(s);
    pstList->stSequences.m_ulCount = 0;
    if (n == 0) return;
    // The loader writes into the slots later: the array must not move while
    // they are pending, so it is sized once here.
    BAS_fn_vReserveAtLeast(&pstList->stSequences, n);
    BAS_fn_vSetCount(&pstList->stSequences, n);
    SEQ_st_Sequence** slots = BAS_fn_pGetData(&pstList->stSequences);
    for (uint32_t i = 0; i < n; ++i) slots[i] = nullptr;
    ByteReader in(keys, size_t(n) * 4);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t key = in.u32();
        if (BIG_fn_uwGetEntryType(key) != k_SequenceType) {
            if (key != BIG_k_NoKey) DBG_fn_vError("Game object: key %08X of its sequence list is no sequence\n", key);
            continue;
        }
        LOA_fn_bRequestLoad(key, k_RequestWithReference, 0, reinterpret_cast<void**>(&slots[i]));
    }
}

void OBJ_fn_vSkipSequenceKeys() {
    uint32_t n = 0;
    const uint8_t* keys = nullptr;
    TakeKeyList(&n, &keys);
}
