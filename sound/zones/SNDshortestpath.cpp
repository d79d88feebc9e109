/*
 * Keeps, for pairs of node ids, the next node to take in each direction and one length, in a hash
 * table with chained buckets. Both orders of a pair share one entry, so SetNextHop and GetNextHop
 * compare the two ids to choose which of its two hops to use. The bucket array is allocated by the
 * first Insert, and lookups on a table without it find nothing. WriteRecords and InsertRecords
 * carry the entries to and from a flat byte form.
 */
#include "sound/zones/detail/SNDshortestpath.h"

#include <new>

#include "sound/include/SNDinclude.h"

namespace {

uint32_t spathReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void spathWriteU32(uint8_t* p, uint32_t ul) {
    p[0] = uint8_t(ul);
    p[1] = uint8_t(ul >> 8);
    p[2] = uint8_t(ul >> 16);
    p[3] = uint8_t(ul >> 24);
}

uint32_t spathFloatBits(float f) {
    uint32_t ul;
    __builtin_memcpy(&ul, &f, 4);
    return ul;
}

float spathBitsFloat(uint32_t ul) {
    float f;
    __builtin_memcpy(&f, &ul, 4);
    return f;
}

}  // namespace

SNDShortestPathTable::~SNDShortestPathTable() { Release(); }

// The larger id goes into the low half and the smaller into the high half, so the order of the
// arguments does not matter: (3, 7) and (7, 3) both give 0x00030007. Ids are cut to 16 bits, which
// is why Find and SetNextHop check them first.
uint32_t SNDShortestPathTable::MakeKey(int32_t lA, int32_t lB) {
    const uint32_t ulMax = uint32_t(lA > lB ? lA : lB) & 0xFFFFu;
    const uint32_t ulMin = uint32_t(lA > lB ? lB : lA) & 0xFFFFu;
    return ulMax | (ulMin << 16);
}

SNDShortestPathEntry* SNDShortestPathTable::FindKey(uint32_t ulKey) const {
    if (!m_ppBuckets) return nullptr;
    for (SNDShortestPathEntry* p = m_ppBuckets[ulKey % k_ulBucketCount]; p; p = p->pNext)
        if (p->ulKey == ulKey) return p;
    return nullptr;
}

SNDShortestPathEntry* SNDShortestPathTable::Find(int32_t lA, int32_t lB) const {
    if (!IsValidNodeId(lA) || !IsValidNodeId(lB)) return nullptr;
    return FindKey(MakeKey(lA, lB));
}

// An existing key is overwritten in place, so a pair never has two entries and the count stays
// right.
SNDShortestPathEntry* SNDShortestPathTable::Insert(uint32_t ulKey, int32_t lNextUp, int32_t lNextDown, float fLength) {
    if (SNDShortestPathEntry* p = FindKey(ulKey)) {
        p->lNextUp = lNextUp;
        p->lNextDown = lNextDown;
        p->fLength = fLength;
        return p;
    }
    if (!m_ppBuckets) {
        m_ppBuckets = static_cast<SNDShortestPathEntry**>(
            SND_fn_pvMallocSnd(k_ulBucketCount * sizeof(SNDShortestPathEntry*), 8));
        for (uint32_t b = 0; b < k_ulBucketCount; ++b) m_ppBuckets[b] = nullptr;
    }
    SNDShortestPathEntry*& rHead = m_ppBuckets[ulKey % k_ulBucketCount];
    // The entry takes the old head as its pNext before rHead, a reference into the bucket array,
    // is moved to it.
    auto* p = new (SND_fn_pvMallocSnd(sizeof(SNDShortestPathEntry), 8))
        SNDShortestPathEntry{ulKey, lNextUp, lNextDown, fLength, rHead};
    rHead = p;
    ++m_ulCount;
    return p;
}

int32_t SNDShortestPathTable::GetNextHop(int32_t lFrom, int32_t lTo) const {
    const SNDShortestPathEntry* p = Find(lFrom, lTo);
    if (!p) return k_lNoHop;
    return lTo < lFrom ? p->lNextDown : p->lNextUp;
}

void SNDShortestPathTable::SetNextHop(int32_t lFrom, int32_t lTo, int32_t lNext, float fLength) {
    if (lFrom == lTo || !IsValidNodeId(lFrom) || !IsValidNodeId(lTo)) return;
    const bool bDown = lTo < lFrom;
    // For a known pair just this direction's hop changes; the other hop and the stored length
    // stay. After SetNextHop(3, 7, 5, f) the entry has lNextUp 5 and no down hop, and
    // SetNextHop(7, 3, 6, f) then fills lNextDown with 6.
    if (SNDShortestPathEntry* p = Find(lFrom, lTo)) {
        (bDown ? p->lNextDown : p->lNextUp) = lNext;
        return;
    }
    Insert(MakeKey(lFrom, lTo), bDown ? k_lNoHop : lNext, bDown ? lNext : k_lNoHop, fLength);
}

bool SNDShortestPathTable::Erase(uint32_t ulKey) {
    if (!m_ppBuckets) return false;
    // Walking the links rather than the entries lets the head of a bucket be unlinked in the same
    // way as a later entry.
    for (SNDShortestPathEntry** pp = &m_ppBuckets[ulKey % k_ulBucketCount]; *pp; pp = &(*pp)->pNext) {
        if ((*pp)->ulKey != ulKey) continue;
        SNDShortestPathEntry* p = *pp;
        *pp = p->pNext;
        SND_fn_vFreeSnd(p);
        --m_ulCount;
        return true;
    }
    return false;
}

// Keeps the bucket array for further inserts; Release gives that up too.
void SNDShortestPathTable::Clear() {
    if (m_ppBuckets) {
        for (uint32_t b = 0; b < k_ulBucketCount; ++b) {
            for (SNDShortestPathEntry* p = m_ppBuckets[b]; p;) {
                SNDShortestPathEntry* pNext = p->pNext;
                SND_fn_vFreeSnd(p);
                p = pNext;
            }
            m_ppBuckets[b] = nullptr;
        }
    }
    m_ulCount = 0;
}

void SNDShortestPathTable::Release() {
    Clear();
    SND_fn_vFreeSnd(m_ppBuckets);
    m_ppBuckets = nullptr;
}

size_t SNDShortestPathTable::WriteRecords(uint8_t* pDest, size_t ulCapacity) const {
    const size_t ulSize = size_t(m_ulCount) * k_ulRecordSize;
    // The size is checked before the first byte is written, so a short buffer stays untouched. An
    // empty table also returns 0.
    if (ulSize > ulCapacity || (!pDest && ulSize)) return 0;
    uint8_t* p = pDest;
    ForEach([&](const SNDShortestPathEntry& e) {
        // Values go out byte by byte, lowest first, so the layout does not depend on the machine's
        // byte order.
        spathWriteU32(p, e.ulKey);
        spathWriteU32(p + 4, uint32_t(e.lNextUp));
        spathWriteU32(p + 8, uint32_t(e.lNextDown));
        spathWriteU32(p + 12, spathFloatBits(e.fLength));
        p += k_ulRecordSize;
    });
    return ulSize;
}

void SNDShortestPathTable::InsertRecords(const uint8_t* pRecords, uint32_t ulCount) {
    for (uint32_t i = 0; i < ulCount; ++i) {
        const uint8_t* p = pRecords + size_t(i) * k_ulRecordSize;
        Insert(spathReadU32(p), int32_t(spathReadU32(p + 4)), int32_t(spathReadU32(p + 8)),
               spathBitsFloat(spathReadU32(p + 12)));
    }
}
