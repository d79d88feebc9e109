// The interval broad phase of a 2D collision set.
#include "engine/simulation/collision2d/detail/COL_BroadPhase2D.h"

#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/detail/COL_Shape2D.h"
#include "engine/simulation/collision2d/detail/COL_Step2D.h"

namespace {

// Sweep positions up to this many live on the stack.
constexpr uint32_t kBroadStackPositions = 1024;
// Radix buffers up to this many bytes live on the stack.
constexpr uint32_t kBroadStackSortBytes = 4096;

// Both factors are at least 0 when the intervals overlap or touch, and with each minimum at or
// below its maximum they cannot both be negative. So [0,2] and [2,5] give 0 x 5 = 0 and overlap,
// while [0,1] and [3,4] give -2 x 4 = -8 and do not.
bool BroadYOverlap(const COL_st_YInterval& a, const COL_st_YInterval& b) {
    return (a.fMax - b.fMin) * (b.fMax - a.fMin) >= 0.0f;
}

uint32_t BroadFloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// Number of static endpoints whose key is below the key (equal keys after).
uint32_t BroadStaticBelow(const COL_st_Endpoint* st, uint32_t count, uint32_t key) {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (st[mid].ulKey < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Numbers the edges of the four shape lists from 0; that entry number indexes the maxima, the Y
// intervals and the entry keys alike. The endpoint keys and maxima are left as raw float bits
// here, and BroadFindPairs makes them sortable and sorts the endpoints.
void BroadRebuildStatic(COL_st_Set* s) {
    BAS_fn_vClearArray(&s->stStaticEndpoints);
    BAS_fn_vClearArray(&s->stEntryKeys);
    BAS_fn_vClearArray(&s->stStaticMaxima);
    s->ulEdgeEntryCount = 0;
    for (uint32_t l = 0; l < 4; ++l) {
        const bool closed = l == COL_k_ClosedBackground || l == COL_k_ClosedExtra;
        const BAS_st_Array<COL_st_Shape*>& list = s->astShapes[l];
        for (uint32_t i = 0; i < list.m_ulCount; ++i) {
            const COL_st_Shape* sh = *BAS_fn_pGetElement(&list, i);
            const uint32_t n = sh->stPoints.m_ulCount;
            // A closed shape has one more edge, from its last point back to the first: four points
            // give 4 edges closed and 3 open. An empty shape gives none, and the test on n keeps n
            // - 1 from wrapping.
            const uint32_t edges = closed ? n : (n ? n - 1 : 0);
            for (uint32_t e = 0; e < edges; ++e) {
                const COL_st_ShapePoint* a = BAS_fn_pGetElement(&sh->stPoints, e);
                const COL_st_ShapePoint* b = BAS_fn_pGetElement(&sh->stPoints, (e + 1) % n);
                const float minX = a->x < b->x ? a->x : b->x;
                const float maxX = a->x < b->x ? b->x : a->x;
                const float minY = a->y < b->y ? a->y : b->y;
                const float maxY = a->y < b->y ? b->y : a->y;
                const uint32_t entry = s->ulEdgeEntryCount;
                // The margin widens only the lower end of the interval; the maximum is stored
                // unchanged.
                COL_st_Endpoint ep{BroadFloatBits(minX - COL_k_IntervalMargin), static_cast<uint16_t>(entry), COL_k_EndpointStaticStart};
                BAS_fn_ulPushValue(&s->stStaticEndpoints, &ep);
                const uint32_t maxBits = BroadFloatBits(maxX);
                BAS_fn_ulPushValue(&s->stStaticMaxima, &maxBits);
                // Grown by doubling: one exact step per edge copied the whole
                // list again for every edge of a long wall.
                if (s->stYIntervals.m_ulCount <= entry) {
                    BAS_fn_vGrowCapacity(&s->stYIntervals, entry + 1);
                    s->stYIntervals.m_ulCount = entry + 1;
                }
                *BAS_fn_pGetElement(&s->stYIntervals, entry) = {minY - COL_k_IntervalMargin, maxY};
                // List in the top 2 bits, shape in the next 14, edge in the low 16: list 2, shape
                // 3, edge 5 gives 0x80030005.
                const COL_st_EdgeKey key = (l << 30) | (i << 16) | e;
                BAS_fn_ulPushValue(&s->stEntryKeys, &key);
                ++s->ulEdgeEntryCount;
            }
        }
    }
}

// Finds the disk pairs and disk-edge pairs of n boxes that boxOf delivers by disk index. The steps
// depend on each other: edges are numbered first, disks after them, then keys are made sortable,
// sorted and swept. The edge part is kept between calls, so changed shapes are seen only once
// ucStaticPartBuilt has been cleared.
template <class BoxOf> void BroadFindPairs(COL_st_Set* s, uint32_t n, BoxOf&& boxOf) {
    BAS_fn_vClearArray(&s->stDynamicEndpoints);
    BAS_fn_vClearArray(&s->stDiskPairs);
    BAS_fn_vClearArray(&s->stDiskEdgePairs);
    const bool rebuild = !s->ucStaticPartBuilt;
    if (rebuild) BroadRebuildStatic(s);
    // Edges and disks share one numbering: entries 0 to E - 1 are edges and disk k is entry E + k.
    const uint32_t E = s->ulEdgeEntryCount;
    if (E + n > COL_k_SetEntry_Max) {
        DBG_fn_vError("2D collision: set %d has %u edges and %u disks, more than %u entries: no pairs\n", s->lSlot, E,
                      n, COL_k_SetEntry_Max);
        s->ucStaticPartBuilt = 1;
        return;
    }
    if (s->stYIntervals.m_ulCount < E + n) BAS_fn_vSetCount(&s->stYIntervals, E + n);
    // The count is set exactly, also when there are fewer disks than last time. The first E
    // intervals belong to the edges and must survive, as a call without a rebuild does not write
    // them again.
    s->stYIntervals.m_ulCount = E + n;
    for (uint32_t k = 0; k < n; ++k) {
        MATH_st_Vector mn, mx;
        boxOf(k, &mn, &mx);
        const uint16_t entry = static_cast<uint16_t>(E + k);
        COL_st_Endpoint a{BroadFloatBits(mn.x - COL_k_IntervalMargin), entry, COL_k_EndpointDynamicStart};
        COL_st_Endpoint b{BroadFloatBits(mx.x), entry, COL_k_EndpointDynamicEnd};
        BAS_fn_ulPushValue(&s->stDynamicEndpoints, &a);
        BAS_fn_ulPushValue(&s->stDynamicEndpoints, &b);
        *BAS_fn_pGetElement(&s->stYIntervals, entry) = {mn.y - COL_k_IntervalMargin, mx.y};
    }
    COL_st_Endpoint* dyn = BAS_fn_pGetData(&s->stDynamicEndpoints);
    // The endpoints were pushed with raw float bits, whose unsigned order is wrong for negative
    // values.
    for (uint32_t i = 0; i < s->stDynamicEndpoints.m_ulCount; ++i) {
        float f;
        std::memcpy(&f, &dyn[i].ulKey, sizeof(f));
        dyn[i].ulKey = COL_fn_ulSortableKey(f);
    }
    // Done only after a rebuild: kept edge keys are already sortable, and converting them a second
    // time would spoil their order.
    if (rebuild) {
        COL_st_Endpoint* st = BAS_fn_pGetData(&s->stStaticEndpoints);
        uint32_t* mx = BAS_fn_pGetData(&s->stStaticMaxima);
        for (uint32_t i = 0; i < E; ++i) {
            float f;
            std::memcpy(&f, &st[i].ulKey, sizeof(f));
            st[i].ulKey = COL_fn_ulSortableKey(f);
            std::memcpy(&f, &mx[i], sizeof(f));
            mx[i] = COL_fn_ulSortableKey(f);
        }
    }
    COL_fn_vSortEndpoints(dyn, s->stDynamicEndpoints.m_ulCount);
    if (rebuild) {
        COL_st_Endpoint* st = BAS_fn_pGetData(&s->stStaticEndpoints);
        const uint32_t* mx = BAS_fn_pGetData(&s->stStaticMaxima);
        COL_fn_vSortEndpoints(st, E);
        // End position: the first later static start at or above the edge's x maximum.
        for (uint32_t i = 0; i < E; ++i) {
            // The endpoints have been sorted but the maxima are still in entry order, so the
            // maximum is looked up by entry and not by i.
            const uint32_t max = mx[st[i].uwEntry];
            uint32_t lo = i + 1, hi = E;
            while (lo < hi) {
                const uint32_t mid = (lo + hi) / 2;
                if (st[mid].ulKey < max)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            // The position replaces the static start mark, and COL_fn_vSweepIntervals reads it
            // back from uwKind. With sorted starts 0, 1, 4, 9 an edge from 0 to 3 gets position 2,
            // the start at 4; an edge that no later start reaches gets E.
            st[i].uwKind = static_cast<uint16_t>(lo);
        }
    }
    COL_fn_vSweepIntervals(s);
    // The sweep reports entry numbers; taking E off gives disk indices again, so with 100 edges
    // entry 103 is disk 3. Edge numbers start at 0 and stay as they are.
    for (uint32_t i = 0; i < s->stDiskPairs.m_ulCount; ++i) {
        COL_st_DiskPairEntry* p = BAS_fn_pGetElement(&s->stDiskPairs, i);
        p->uwA = static_cast<uint16_t>(p->uwA - E);
        p->uwB = static_cast<uint16_t>(p->uwB - E);
    }
    for (uint32_t i = 0; i < s->stDiskEdgePairs.m_ulCount; ++i) {
        COL_st_DiskEdgePair* p = BAS_fn_pGetElement(&s->stDiskEdgePairs, i);
        p->uwDisk = static_cast<uint16_t>(p->uwDisk - E);
    }
    s->ucStaticPartBuilt = 1;
}

}  // namespace

// Maps float order to unsigned order: negative values have all bits flipped, so that larger
// magnitudes sort lower, and the others get the top bit set to lie above them. -2, -1 and 1 become
// 0x3FFFFFFF, 0x407FFFFF and 0xBF800000. Negative zero sorts just below zero.
uint32_t COL_fn_ulSortableKey(float f) {
    const uint32_t b = BroadFloatBits(f);
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

float COL_fn_fFromSortableKey(uint32_t ulKey) {
    // A set top bit marks a value that was not negative, so only that bit is removed; otherwise
    // the full flip is undone.
    const uint32_t b = (ulKey & 0x80000000u) ? (ulKey & 0x7FFFFFFFu) : ~ulKey;
    float f;
    std::memcpy(&f, &b, sizeof(f));
    return f;
}

// Sorts in place in quadratic time. Endpoints with equal keys may change their order, unlike in
// the radix sort.
void COL_fn_vExchangeSortEndpoints(COL_st_Endpoint* e, uint32_t ulCount) {
    for (uint32_t i = 0; i < ulCount; ++i)
        for (uint32_t j = i + 1; j < ulCount; ++j)
            if (e[j].ulKey < e[i].ulKey) {
                const COL_st_Endpoint t = e[i];
                e[i] = e[j];
                e[j] = t;
            }
}

// Sorts by one key byte per pass, lowest byte first, moving the endpoints between the caller's
// list and a buffer of equal size.
void COL_fn_vRadixSortEndpoints(COL_st_Endpoint* e, uint32_t ulCount) {
    if (ulCount < 2) return;
    const uint32_t bytes = ulCount * static_cast<uint32_t>(sizeof(COL_st_Endpoint));
    COL_st_Endpoint stackBuffer[kBroadStackSortBytes / sizeof(COL_st_Endpoint)];
    COL_st_Endpoint* tmp = stackBuffer;
    if (bytes > kBroadStackSortBytes) {
        tmp = static_cast<COL_st_Endpoint*>(std::malloc(bytes));
        if (!tmp) DBG_fn_vFatal("2D collision: out of memory sorting %u endpoints\n", ulCount);
    }
    COL_st_Endpoint* src = e;
    COL_st_Endpoint* dst = tmp;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        uint32_t counts[256] = {};
        for (uint32_t i = 0; i < ulCount; ++i) ++counts[(src[i].ulKey >> shift) & 0xFF];
        // Turns the counts into the first output position of each byte value: counts 3, 0, 2
        // become 0, 3, 3.
        uint32_t sum = 0;
        for (uint32_t& c : counts) {
            const uint32_t here = c;
            c = sum;
            sum += here;
        }
        // Walking the source forwards keeps endpoints with equal bytes in the order of the earlier
        // passes; the sort relies on this.
        for (uint32_t i = 0; i < ulCount; ++i) dst[counts[(src[i].ulKey >> shift) & 0xFF]++] = src[i];
        COL_st_Endpoint* t = src;
        src = dst;
        dst = t;
    }
    // Four passes: the result is back in the caller's list.
    if (tmp != stackBuffer) std::free(tmp);
}

void COL_fn_vSortEndpoints(COL_st_Endpoint* e, uint32_t ulCount) {
    if (ulCount < 2) return;
    // Short lists do not earn back the radix sort's four passes over 256 counters.
    if (ulCount < COL_k_RadixSortMin)
        COL_fn_vExchangeSortEndpoints(e, ulCount);
    else
        COL_fn_vRadixSortEndpoints(e, ulCount);
}

// Walks the sorted disk endpoints along the sorted edge starts and needs the end positions already
// in uwKind. A disk-edge pair is found by whichever of the two starts first: the edge finds disks
// starting inside it, the disk finds edges starting inside it. An edge start equal to a disk start
// counts as later, so no pair is reported twice.
void COL_fn_vSweepIntervals(COL_st_Set* s) {
    const COL_st_Endpoint* dyn = BAS_fn_pGetData(&s->stDynamicEndpoints);
    const COL_st_Endpoint* st = BAS_fn_pGetData(&s->stStaticEndpoints);
    const uint32_t* maxima = BAS_fn_pGetData(&s->stStaticMaxima);
    const COL_st_YInterval* y = BAS_fn_pGetData(&s->stYIntervals);
    const uint32_t D = s->stDynamicEndpoints.m_ulCount;
    const uint32_t S = s->stStaticEndpoints.m_ulCount;
    if (D == 0) return;
    uint32_t stackPositions[kBroadStackPositions];
    // A disk has two endpoints, so up to 512 disks fit on the stack.
    uint32_t* pos = D <= kBroadStackPositions ? stackPositions : static_cast<uint32_t*>(MEM_fn_pvAlloc(sizeof(uint32_t) * D));
    // The number of edge starts below each endpoint. It never falls as k grows, which lets the
    // walks below stop at the first position that is too high.
    for (uint32_t k = 0; k < D; ++k) pos[k] = BroadStaticBelow(st, S, dyn[k].ulKey);
    auto pushEdge = [&](uint16_t disk, uint16_t edge) {
        const COL_st_DiskEdgePair p{disk, edge};
        BAS_fn_ulPushValue(&s->stDiskEdgePairs, &p);
    };
    // Edge starts before the cursor have already looked for their disks.
    uint32_t cursor = 0;
    for (uint32_t k = 0; k < D; ++k) {
        // Edges starting before this endpoint: the disks starting inside them.
        for (uint32_t si = cursor; si < pos[k]; ++si) {
            const uint32_t endPos = st[si].uwKind;
            const uint32_t edgeMax = maxima[st[si].uwEntry];
            // The position test alone lets too much through. With starts 0, 1, 4, 9 and an edge
            // from 0 to 3, the end position is 2; a disk starting at 3.5 also has position 2 and
            // is dropped only by the comparison with the edge's maximum.
            for (uint32_t m = k; m < D && pos[m] <= endPos; ++m) {
                // The end position bounds the walk by the next static start;
                // the edge's own maximum keeps the pairs exact.
                if ((dyn[m].uwKind & 2) || dyn[m].ulKey > edgeMax) continue;
                if (BroadYOverlap(y[dyn[m].uwEntry], y[st[si].uwEntry])) pushEdge(dyn[m].uwEntry, st[si].uwEntry);
            }
        }
        if (pos[k] > cursor) cursor = pos[k];
        // A disk's end only moves the cursor on; pairs are opened from starts.
        if (dyn[k].uwKind & 2) continue;
        const uint16_t entry = dyn[k].uwEntry;
        uint32_t end = k + 1;
        for (; end < D; ++end) {
            // Reaching the disk's own end closes its interval, and every start met before it
            // overlaps in x. Disks that started earlier have already reported their pair with this
            // one.
            if (dyn[end].uwEntry == entry) break;
            if (dyn[end].uwKind & 2) continue;
            if (!BroadYOverlap(y[entry], y[dyn[end].uwEntry])) continue;
            const uint16_t other = dyn[end].uwEntry;
            // The smaller entry goes first, so a pair has the same form whichever disk starts
            // first.
            const COL_st_DiskPairEntry p{entry < other ? entry : other, entry < other ? other : entry};
            BAS_fn_ulPushValue(&s->stDiskPairs, &p);
        }
        // Edges that start from this disk's start up to, but not at, its end.
        const uint32_t endPos = end < D ? pos[end] : S;
        for (uint32_t si = pos[k]; si < endPos; ++si)
            if (BroadYOverlap(y[entry], y[st[si].uwEntry])) pushEdge(entry, st[si].uwEntry);
    }
    if (pos != stackPositions) MEM_fn_vFree(pos);
}

// pstWork must hold a box for each disk of the set, in the order of stDisks.
void COL_fn_vFindPairs(COL_st_Set* pstSet, const COL_st_DiskWork* pstWork) {
    BroadFindPairs(pstSet, pstSet->stDisks.m_ulCount, [&](uint32_t k, MATH_st_Vector* mn, MATH_st_Vector* mx) {
        *mn = pstWork[k].m_stBoxMin;
        *mx = pstWork[k].m_stBoxMax;
    });
}

// Same search with the boxes in two separate arrays, each indexed like stDisks.
void COL_fn_vFindPairsFromBoxes(COL_st_Set* pstSet, const MATH_st_Vector* pstMin, const MATH_st_Vector* pstMax) {
    BroadFindPairs(pstSet, pstSet->stDisks.m_ulCount, [&](uint32_t k, MATH_st_Vector* mn, MATH_st_Vector* mx) {
        *mn = pstMin[k];
        *mx = pstMax[k];
    });
}

// Traces the lists as the last search left them: disk endpoints, edge starts, both merged, then
// the pairs. A brace opens or closes a disk and a square bracket starts an edge.
void COL_fn_vDumpIntervals(const COL_st_Set* s) {
    const COL_st_Endpoint* dyn = BAS_fn_pGetData(&s->stDynamicEndpoints);
    const COL_st_Endpoint* st = BAS_fn_pGetData(&s->stStaticEndpoints);
    const uint32_t D = s->stDynamicEndpoints.m_ulCount;
    const uint32_t S = s->stStaticEndpoints.m_ulCount;
    for (uint32_t k = 0; k < D; ++k) DBG_fn_vTrace("%c%3u", (dyn[k].uwKind & 2) ? '}' : '{', dyn[k].uwEntry);
    DBG_fn_vTrace("\n");
    for (uint32_t i = 0; i < S; ++i) DBG_fn_vTrace("[%3u", st[i].uwEntry);
    DBG_fn_vTrace("\n");
    uint32_t si = 0;
    for (uint32_t k = 0; k < D; ++k) {
        // The same search as in the sweep, so an edge start equal to a disk endpoint is printed
        // after it. Edge starts beyond the last disk endpoint do not appear in this merged line.
        const uint32_t p = BroadStaticBelow(st, S, dyn[k].ulKey);
        for (; si < p; ++si) DBG_fn_vTrace("[%3u", st[si].uwEntry);
        DBG_fn_vTrace("%c%3u", (dyn[k].uwKind & 2) ? '}' : '{', dyn[k].uwEntry);
    }
    DBG_fn_vTrace("\n");
    for (uint32_t i = 0; i < s->stDiskPairs.m_ulCount; ++i) {
        const COL_st_DiskPairEntry* p = BAS_fn_pGetElement(&s->stDiskPairs, i);
        DBG_fn_vTrace("[ %3u, %3u ]\n", p->uwA, p->uwB);
    }
    // Printed in the same form as the disk pairs above, but here the first number is a disk and
    // the second an edge entry.
    for (uint32_t i = 0; i < s->stDiskEdgePairs.m_ulCount; ++i) {
        const COL_st_DiskEdgePair* p = BAS_fn_pGetElement(&s->stDiskEdgePairs, i);
        DBG_fn_vTrace("[ %3u, %3u ]\n", p->uwDisk, p->uwEdge);
    }
}
