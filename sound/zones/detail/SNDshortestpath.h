#pragma once
// A zone's table of shortest paths between its nodes: one entry per node pair,
// holding the next node on the way in each direction and the path length.
// A chained hash table of 311 buckets whose bucket array is allocated on the
// first insertion.
#include <cstddef>
#include <cstdint>

struct SNDShortestPathEntry {
    uint32_t ulKey;
    int32_t lNextUp;    // from the smaller id towards the larger, -2 none
    int32_t lNextDown;  // from the larger id towards the smaller, -2 none
    float fLength;
    SNDShortestPathEntry* pNext;
};

class SNDShortestPathTable {
public:
    static constexpr uint32_t k_ulBucketCount = 311;
    static constexpr int32_t k_lNoHop = -2;
    // Size of one entry in a zone description: key, up hop, down hop, length.
    static constexpr size_t k_ulRecordSize = 16;

    SNDShortestPathTable() = default;
    ~SNDShortestPathTable();
    SNDShortestPathTable(const SNDShortestPathTable&) = delete;
    SNDShortestPathTable& operator=(const SNDShortestPathTable&) = delete;

    // Node ids are packed in 16 bits: only ids 0 to 65,535 have a key.
    static bool IsValidNodeId(int32_t lId) { return lId >= 0 && lId <= 0xFFFF; }
    // Larger id OR (smaller id << 16); both ids must be valid.
    static uint32_t MakeKey(int32_t lA, int32_t lB);

    // Overwrites the entry with that key or adds one at the head of its chain.
    SNDShortestPathEntry* Insert(uint32_t ulKey, int32_t lNextUp, int32_t lNextDown, float fLength);
    // The pair's entry; none for an id without a key.
    SNDShortestPathEntry* Find(int32_t lA, int32_t lB) const;
    SNDShortestPathEntry* FindKey(uint32_t ulKey) const;
    // The next node id from `from` towards `to`; -2 when the pair has no entry.
    int32_t GetNextHop(int32_t lFrom, int32_t lTo) const;
    // Replaces only this direction's hop of an existing entry (its length is
    // kept), or adds an entry with the hop, -2 the other way and the length.
    // Nothing for from = to or an id without a key.
    void SetNextHop(int32_t lFrom, int32_t lTo, int32_t lNext, float fLength);
    bool Erase(uint32_t ulKey);
    void Clear();        // frees every entry, keeps the buckets
    void Release();      // frees every entry and the buckets

    uint32_t GetCount() const { return m_ulCount; }
    // Entries in bucket order (0 to 310, each chain from its head).
    template <class F>
    void ForEach(F&& fn) const {
        if (!m_ppBuckets) return;
        for (uint32_t b = 0; b < k_ulBucketCount; ++b)
            for (SNDShortestPathEntry* p = m_ppBuckets[b]; p; p = p->pNext) fn(*p);
    }

    // Writes every entry as a 16-byte little-endian record in bucket order;
    // returns the bytes written (0 when the capacity is too small).
    size_t WriteRecords(uint8_t* pDest, size_t ulCapacity) const;
    // Inserts ulCount 16-byte records; the caller has checked that they lie
    // inside its buffer.
    void InsertRecords(const uint8_t* pRecords, uint32_t ulCount);

private:
    SNDShortestPathEntry** m_ppBuckets = nullptr;
    uint32_t m_ulCount = 0;
};
