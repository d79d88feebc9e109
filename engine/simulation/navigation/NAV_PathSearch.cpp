#include "engine/simulation/navigation/detail/NAV_PathSearch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_SightGrid.h"
#include "engine/simulation/navigation/detail/NAV_Synchro.h"
#include "engine/simulation/navigation/detail/NAV_Ways.h"
#include "engine/simulation/navigation/detail/NAV_WorldQueries.h"
#include "engine/foundation/records/object/OBJ_Records.h"

uint8_t NAV_g_ucTimeSlicing = 1;

namespace {

float Distance(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

NAV_st_Navshape* ConnectorOf(OBJ_cl_GameObject* o) { return NAV_fn_poGetObjectNavshape(o); }

// The object at the other end of a connector from the given end object.
OBJ_cl_GameObject* FarEnd(const NAV_st_Navshape* connector, OBJ_cl_GameObject* near) {
    const uint32_t count = connector->m_stElements.m_ulCount;
    if (count == 0) return nullptr;
    OBJ_cl_GameObject* first = BAS_fn_pGetElement(&connector->m_stElements, 0)->poAnchor;
    return first == near ? BAS_fn_pGetElement(&connector->m_stElements, count - 1)->poAnchor : first;
}

NAV_st_Network* CurrentNetworkOf(OBJ_cl_GameObject* o) {
    const NAV_st_NavObject* nav = NAV_fn_pstNavObjectOf(o);
    return nav ? NAV_fn_pstGetNavshapeNetwork(nav->m_pstCurrentNavshape) : nullptr;
}

float NodeF(const NAV_st_PathSearch* s, uint16_t index) {
    const NAV_st_SearchNode* n = BAS_fn_pGetElement(&s->stNodes, index);
    return n->fG + n->fH;
}

uint16_t& OpenAt(NAV_st_PathSearch* s, uint32_t position) { return *BAS_fn_pGetElement(&s->stOpen, position); }

void SwapOpen(NAV_st_PathSearch* s, uint32_t a, uint32_t b) {
    const uint16_t na = OpenAt(s, a), nb = OpenAt(s, b);
    OpenAt(s, a) = nb;
    OpenAt(s, b) = na;
    BAS_fn_pGetElement(&s->stNodes, nb)->uwOpenPosition = static_cast<uint16_t>(a);
    BAS_fn_pGetElement(&s->stNodes, na)->uwOpenPosition = static_cast<uint16_t>(b);
}

// Every open node's position, written after the moves that left them out.
void WriteOpenPositions(NAV_st_PathSearch* s) {
    if (!s->ucOpenPositionsStale) return;
    const uint16_t* open = BAS_fn_pGetData(&s->stOpen);
    NAV_st_SearchNode* nodes = BAS_fn_pGetData(&s->stNodes);
    for (uint32_t i = 0; i < s->stOpen.m_ulCount; ++i) nodes[open[i]].uwOpenPosition = static_cast<uint16_t>(i);
    s->ucOpenPositionsStale = 0;
}

// The f of every open entry, in the open list's order, for the searches
// of where an entry goes: read from one short array rather than from the
// nodes. Made anew at every call from outside (which may have edited the
// nodes or the list) and kept in step by every change of the list, while
// the list is sorted (without a cost that is not a number).
// The changes a call's expansions make to the open list, merged into it
// when the call ends (or sooner, when the list itself is needed): an
// expansion offers hundreds of way points, and moving each changed entry
// on its own shifted the list every time. The list is sorted by f, largest
// first; among equal f, an entry that came in (a new or reopened node) goes
// behind every equal already there, and an entry whose f went down goes
// before every equal. So each changed node gets a rank: counting up from 1
// as entries come in, down from -1 as f goes down, the entries left as they
// were standing at 0 between, and the merge by f and rank gives the list
// that moving them one by one gave. Meanwhile the changed entries wait in a
// heap on the same order, and each step takes the best of the heap's top
// and the list's last entry: the one the merged list would end with.
// Used only while the list is known to be sorted and its positions right
// (checked at each call from outside); searches run one per thread at a
// time, so the scratch is the thread's.
struct OpenBatch {
    const NAV_st_PathSearch* pstChecked = nullptr;  // the search whose list was found sound
    const NAV_st_PathSearch* pstActive = nullptr;   // the search whose expansions gather changes
    std::vector<int32_t> rank;                      // per node, while marked
    std::vector<uint32_t> mark;                     // per node: the batch that changed it
    uint32_t ulBatch = 0;
    int32_t lIn = 0, lDown = 0;
    uint32_t ulStartCount = 0;  // open entries when the batch began
    struct Item {
        float fCost;
        int32_t lRank;
        uint16_t uwNode;
    };
    // The changes, a heap whose top is the entry the merged list would end
    // with; an item is current while its node's rank is still its own.
    std::vector<Item> waiting;
    std::vector<Item> items;  // the current changes in the order they go in
    std::vector<Item> sorted;  // scratch of their sort
};
thread_local OpenBatch t_batch;

// The merged list puts `a` nearer its end (taken sooner) than `b`: a smaller
// f, or among equal f a larger rank. The heap's order (its top the largest).
struct TakenLater {
    bool operator()(const OpenBatch::Item& a, const OpenBatch::Item& b) const {
        // Without branches: which side wins is as good as random.
        return (a.fCost > b.fCost) | ((a.fCost == b.fCost) & (a.lRank < b.lRank));
    }
};

bool Current(const OpenBatch::Item& item) {
    return t_batch.mark[item.uwNode] == t_batch.ulBatch && t_batch.rank[item.uwNode] == item.lRank;
}

// The list is sorted by f without a NaN, and every node whose position
// says open stands at that position: the batch may then work out the
// order without walking it entry by entry.
bool OpenListSound(NAV_st_PathSearch* s) {
    const uint32_t count = s->stOpen.m_ulCount, nodeCount = s->stNodes.m_ulCount;
    const uint16_t* open = BAS_fn_pGetData(&s->stOpen);
    const float* costs = BAS_fn_pGetData(&s->stOpenCosts);
    const NAV_st_SearchNode* nodes = BAS_fn_pGetData(&s->stNodes);
    for (uint32_t i = 0; i < count; ++i) {
        if (open[i] >= nodeCount || nodes[open[i]].uwOpenPosition != i || std::isnan(costs[i])) return false;
        if (i > 0 && costs[i - 1] < costs[i]) return false;
    }
    uint32_t openNodes = 0;
    for (uint32_t i = 0; i < nodeCount; ++i) openNodes += nodes[i].uwOpenPosition != NAV_k_NoNode;
    return openNodes == count;
}

void PrepareOpenCosts(NAV_st_PathSearch* s) {
    if (t_batch.pstChecked == s) t_batch.pstChecked = nullptr;
    if (s->ucUnorderedCosts) return;
    const uint32_t count = s->stOpen.m_ulCount;
    if (s->stOpenCosts.m_ulCapacity < count) BAS_fn_vSetCapacity(&s->stOpenCosts, count + 64);
    s->stOpenCosts.m_ulCount = count;
    const uint16_t* open = BAS_fn_pGetData(&s->stOpen);
    float* costs = BAS_fn_pGetData(&s->stOpenCosts);
    for (uint32_t i = 0; i < count; ++i) costs[i] = NodeF(s, open[i]);
    if (!s->ucOpenPositionsStale && OpenListSound(s)) t_batch.pstChecked = s;
}

// Changes of the search are gathered from now on when its list is sound.
void BeginBatch(NAV_st_PathSearch* s) {
    // A short list is quicker to keep in order entry by entry.
    constexpr uint32_t kShortList = 256;
    if (t_batch.pstActive == s) return;
    if (t_batch.pstChecked != s || s->ucUnorderedCosts || s->stOpen.m_ulCount < kShortList) return;
    t_batch.pstActive = s;
    t_batch.waiting.clear();
    t_batch.lIn = t_batch.lDown = 0;
    t_batch.ulStartCount = s->stOpen.m_ulCount;
    if (++t_batch.ulBatch == 0) {  // the marks wrapped: none may look current
        std::fill(t_batch.mark.begin(), t_batch.mark.end(), 0u);
        t_batch.ulBatch = 1;
    }
}

// The node's place in the order changed: it came in, or its f went down.
void BatchChange(const NAV_st_PathSearch* s, uint32_t node, bool cameIn) {
    if (t_batch.mark.size() <= node) {
        t_batch.mark.resize(node + 1024, 0u);
        t_batch.rank.resize(node + 1024, 0);
    }
    t_batch.mark[node] = t_batch.ulBatch;
    const int32_t rank = cameIn ? ++t_batch.lIn : --t_batch.lDown;
    t_batch.rank[node] = rank;
    const NAV_st_SearchNode* n = BAS_fn_pGetElement(&s->stNodes, node);
    t_batch.waiting.push_back({n->fG + n->fH, rank, static_cast<uint16_t>(node)});
    std::push_heap(t_batch.waiting.begin(), t_batch.waiting.end(), TakenLater{});
}

// Sorts the items by f, largest first, then rank, smallest first. No two
// items share a rank, and the ranks lie between the batch's lowest and
// highest: the items are first laid out by rank in one pass, then sorted
// by f alone, keeping that order among equal f, a byte at a time (a call's
// changes run to thousands, and a sort by comparisons then cost more than
// the search).
void SortItems(std::vector<OpenBatch::Item>& items, int32_t lowestRank, int32_t highestRank) {
    struct Keyed {
        uint32_t key;
        uint32_t ulItem;
    };
    static thread_local std::vector<Keyed> a, b;
    static thread_local std::vector<uint32_t> byRank;
    const size_t count = items.size();
    if (count == 0) return;
    byRank.assign(size_t(highestRank - lowestRank) + 1, 0u);
    for (size_t i = 0; i < count; ++i) byRank[size_t(items[i].lRank - lowestRank)] = uint32_t(i) + 1;
    a.resize(count);
    b.resize(count);
    uint32_t differ = 0;
    size_t placed = 0;
    for (const uint32_t slot : byRank) {
        if (!slot) continue;
        // No f is a NaN here; + 0.0f makes a -0 the +0 it equals.
        const float f = items[slot - 1].fCost + 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        const uint32_t ordered = (bits & 0x80000000u) ? ~bits : bits ^ 0x80000000u;  // ascending as f
        a[placed] = {~ordered, slot - 1};
        differ |= a[placed].key ^ a[0].key;
        ++placed;
    }
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        if (!((differ >> shift) & 0xFF)) continue;  // every key has the same byte there
        uint32_t start[257] = {};
        for (size_t i = 0; i < count; ++i) ++start[((a[i].key >> shift) & 0xFF) + 1];
        for (uint32_t d = 0; d < 256; ++d) start[d + 1] += start[d];
        for (size_t i = 0; i < count; ++i) b[start[(a[i].key >> shift) & 0xFF]++] = a[i];
        a.swap(b);
    }
    std::vector<OpenBatch::Item>& sorted = t_batch.sorted;
    sorted.resize(count);
    for (size_t i = 0; i < count; ++i) sorted[i] = items[a[i].ulItem];
    items.swap(sorted);
}

// The gathered changes go into the list: the changed entries leave it, and
// come back in by f, largest first, and rank.
void EndBatch(NAV_st_PathSearch* s) {
    if (t_batch.pstActive != s) return;
    t_batch.pstActive = nullptr;
    std::vector<OpenBatch::Item>& items = t_batch.items;
    items.clear();
    for (const OpenBatch::Item& item : t_batch.waiting)
        if (Current(item)) items.push_back(item);
    t_batch.waiting.clear();
    // Entries whose f went down stand in the list still, left behind by their move.
    const bool someWentDown = t_batch.lDown != 0;
    if (items.empty() && !someWentDown) return;
    SortItems(items, std::min(t_batch.lDown, 0), std::max(t_batch.lIn, 0));
    // The entries that stay, packed to the front.
    uint16_t* open = BAS_fn_pGetData(&s->stOpen);
    float* costs = BAS_fn_pGetData(&s->stOpenCosts);
    uint32_t kept = s->stOpen.m_ulCount;
    if (someWentDown) {
        kept = 0;
        const uint32_t* mark = t_batch.mark.data();
        const uint32_t batch = t_batch.ulBatch, marked = static_cast<uint32_t>(t_batch.mark.size());
        for (uint32_t i = 0; i < s->stOpen.m_ulCount; ++i) {
            const uint16_t n = open[i];
            open[kept] = n;
            costs[kept] = costs[i];
            kept += !(n < marked && mark[n] == batch);
        }
    }
    const uint32_t total = kept + static_cast<uint32_t>(items.size());
    s->stOpen.m_ulCount = s->stOpenCosts.m_ulCount = kept;
    NAV_fn_vEnsureArray<NAV_k_Bytes2>(&s->stOpen, total);
    NAV_fn_vEnsureArray<NAV_k_Bytes4>(&s->stOpenCosts, total);
    s->stOpen.m_ulCount = s->stOpenCosts.m_ulCount = total;
    open = BAS_fn_pGetData(&s->stOpen);
    costs = BAS_fn_pGetData(&s->stOpenCosts);
    // Merged from the back: a changed entry goes behind a kept one of its
    // f when it came in, before it when its f went down.
    // The choice is made without a branch: which side goes next is as
    // good as random.
    uint32_t i = kept, j = static_cast<uint32_t>(items.size()), w = total;
    while (j > 0 && i > 0) {
        const OpenBatch::Item& c = items[j - 1];
        const float k = costs[i - 1];
        const bool keptNext = k < c.fCost || (k == c.fCost && c.lRank < 0);
        --w;
        open[w] = keptNext ? open[i - 1] : c.uwNode;
        costs[w] = keptNext ? k : c.fCost;
        i -= keptNext;
        j -= !keptNext;
    }
    for (; j > 0; --j) {
        --w;
        open[w] = items[j - 1].uwNode;
        costs[w] = items[j - 1].fCost;
    }
    s->ucOpenPositionsStale = 1;
}

// The list's last entries that a change of this batch left behind go: the
// last one is then the node's own, or the list is empty.
void DropLeftBehind(NAV_st_PathSearch* s) {
    const uint16_t* open = BAS_fn_pGetData(&s->stOpen);
    const uint32_t* mark = t_batch.mark.data();
    const uint32_t batch = t_batch.ulBatch, marked = static_cast<uint32_t>(t_batch.mark.size());
    uint32_t count = s->stOpen.m_ulCount;
    while (count > 0 && open[count - 1] < marked && mark[open[count - 1]] == batch) --count;
    s->stOpen.m_ulCount = s->stOpenCosts.m_ulCount = count;
}

// Takes the best open node, the list's last once the changes are merged;
// false when none is open. While the batch gathers, the list ends with an
// entry of its own node or is empty and the heap merged (so the list's
// count says whether any node is open).
bool TakeBest(NAV_st_PathSearch* s, uint16_t* node) {
    if (t_batch.pstActive != s) {
        if (s->stOpen.m_ulCount == 0) return false;
        *node = *BAS_fn_pGetElement(&s->stOpen, s->stOpen.m_ulCount - 1);
        --s->stOpen.m_ulCount;
        if (s->stOpenCosts.m_ulCount) --s->stOpenCosts.m_ulCount;
        return true;
    }
    DropLeftBehind(s);
    std::vector<OpenBatch::Item>& waiting = t_batch.waiting;
    while (!waiting.empty() && !Current(waiting.front())) {
        std::pop_heap(waiting.begin(), waiting.end(), TakenLater{});
        waiting.pop_back();
    }
    const uint32_t count = s->stOpen.m_ulCount;
    if (count == 0 && waiting.empty()) return false;
    bool fromHeap = count == 0;
    if (!fromHeap && !waiting.empty()) {
        const OpenBatch::Item& top = waiting.front();
        const float last = *BAS_fn_pGetElement(&s->stOpenCosts, count - 1);
        fromHeap = top.fCost < last || (top.fCost == last && top.lRank > 0);
    }
    if (fromHeap) {
        *node = waiting.front().uwNode;
        std::pop_heap(waiting.begin(), waiting.end(), TakenLater{});
        waiting.pop_back();
        // Its rank stays: no other item carries it, and the entry it left
        // behind in the list (if any) still goes.
    } else {
        *node = *BAS_fn_pGetElement(&s->stOpen, count - 1);
        s->stOpen.m_ulCount = s->stOpenCosts.m_ulCount = count - 1;
    }
    DropLeftBehind(s);
    if (s->stOpen.m_ulCount == 0) {
        // The list ran out before the heap: the rest goes in now.
        EndBatch(s);
        BeginBatch(s);
    }
    return true;
}

void PushOpen(NAV_st_PathSearch* s, uint16_t node) {
    NAV_fn_pPushValue<NAV_k_Bytes2>(&s->stOpen, node);
    if (!s->ucUnorderedCosts) NAV_fn_pPushValue<NAV_k_Bytes4>(&s->stOpenCosts, 0.0f);  // set by MoveInOpen
}

void ClearOpen(NAV_st_PathSearch* s) {
    BAS_fn_vClearArray(&s->stOpen);
    BAS_fn_vClearArray(&s->stOpenCosts);
}

// The first index in [lo, hi) whose cost does not pass, the costs passing
// up to some index and failing after it: halving without branches.
template <class Pass>
uint32_t FirstFailing(const float* costs, uint32_t lo, uint32_t hi, Pass pass) {
    if (lo >= hi) return lo;
    const float* base = costs + lo;
    uint32_t length = hi - lo;
    while (length > 1) {
        const uint32_t half = length / 2;
        base = pass(base[half - 1]) ? base + half : base;
        length -= half;
    }
    return static_cast<uint32_t>(base - costs) + (pass(*base) ? 1u : 0u);
}

// Where an open node stands in the open list. While positions wait to be
// written the list is sorted by f, largest first, so the node lies among
// the entries of its own f: found by halving, then a walk over its equals.
uint32_t OpenPositionOf(NAV_st_PathSearch* s, uint16_t node, float f) {
    if (!s->ucOpenPositionsStale) return BAS_fn_pGetElement(&s->stNodes, node)->uwOpenPosition;
    const uint16_t* open = BAS_fn_pGetData(&s->stOpen);
    const float* costs = BAS_fn_pGetData(&s->stOpenCosts);
    const uint32_t count = s->stOpen.m_ulCount;
    for (uint32_t i = FirstFailing(costs, 0, count, [f](float c) { return c > f; }); i < count && !(costs[i] < f); ++i)
        if (open[i] == node) return i;
    // Not reached while the list is sorted; the full walk keeps it exact.
    for (uint32_t i = 0; i < count; ++i)
        if (open[i] == node) return i;
    return count;
}

// The node at `at` of the open list moves to where its f now belongs, as a
// walk of swaps with its neighbours would take it: towards the front past
// every smaller f, else towards the end past every larger one. The rest of
// the list is sorted, largest f first, so both ends of the walk are found
// by halving, and the entries between shift by one. Their open positions
// are written once the step is over (WriteOpenPositions): rewriting every
// entry behind the node at each offer cost more than the search itself.
void MoveInOpen(NAV_st_PathSearch* s, uint32_t at, float f) {
    uint16_t* open = BAS_fn_pGetData(&s->stOpen);
    float* costs = BAS_fn_pGetData(&s->stOpenCosts);
    const uint32_t count = s->stOpen.m_ulCount;
    const uint16_t node = open[at];
    costs[at] = f;
    uint32_t to = at;
    if (at > 0 && costs[at - 1] < f) {
        // Front: the first entry before `at` with a smaller f.
        to = FirstFailing(costs, 0, at - 1, [f](float c) { return !(c < f); });
        std::memmove(open + to + 1, open + to, (at - to) * sizeof(uint16_t));
        std::memmove(costs + to + 1, costs + to, (at - to) * sizeof(float));
    } else {
        // End: the last entry after `at` with a larger f. A cheaper way
        // mostly moves a node a few places: steps doubling from `at` first.
        uint32_t lo = at + 1, hi = count;
        for (uint32_t step = 1; lo < hi; step *= 2) {
            const uint32_t probe = std::min(lo + step - 1, hi - 1);
            if (!(costs[probe] > f)) {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
        to = FirstFailing(costs, lo, hi, [f](float c) { return c > f; }) - 1;
        if (to == at) return;
        std::memmove(open + at, open + at + 1, (to - at) * sizeof(uint16_t));
        std::memmove(costs + at, costs + at + 1, (to - at) * sizeof(float));
    }
    open[to] = node;
    costs[to] = f;
    s->ucOpenPositionsStale = 1;
}

// NAV_fn_bSamePlace, with the way points (most offers) compared in line.
inline bool SamePlace(const NAV_st_Place* a, const NAV_st_Place* b) {
    if (a->ulKind != b->ulKind) return false;
    if (a->ulKind == NAV_k_PlaceWayPoint)
        return a->pstNetwork == b->pstNetwork && a->ulCorner == b->ulCorner && a->ucSide == b->ucSide;
    return NAV_fn_bSamePlace(a, b);
}

// A place's hash: what NAV_fn_bSamePlace compares, less the pointers (a
// relocation moves them), so that the same places always share a hash.
uint32_t PlaceHash(const NAV_st_Place* p) {
    uint32_t h = p->ulKind * 0x9E3779B1u;
    auto mix = [&h](uint32_t v) {
        h = (h ^ v) * 0x85EBCA6Bu;
        h ^= h >> 13;
    };
    switch (p->ulKind) {
        case NAV_k_PlacePoint: {
            uint32_t words[3];
            static_assert(sizeof words == sizeof(MATH_st_Vector));
            std::memcpy(words, &p->stPosition, sizeof words);
            for (uint32_t w : words) mix(w);
            break;
        }
        case NAV_k_PlaceWayPoint:
            mix(p->ulCorner);
            mix(p->ucSide);
            break;
        default:
            break;
    }
    return h ^ (h >> 16);
}

// A way point's direct slot: its corner and side; none for the other
// places, a side past 3 or a corner past the bound (those go to the hash).
constexpr uint32_t kNoWaySlot = 0xFFFFFFFFu;
constexpr uint32_t kMaxWayCorners = 1u << 16;  // running corner indices are 16 bits

inline uint32_t WaySlot(const NAV_st_Place* p) {
    if (p->ulKind != NAV_k_PlaceWayPoint || p->ucSide >= 4 || p->ulCorner >= kMaxWayCorners) return kNoWaySlot;
    return p->ulCorner * 4 + p->ucSide;
}

void HashNode(NAV_st_PathSearch* s, uint32_t node) {
    const uint32_t mask = s->stNodeTable.m_ulCount - 1;
    uint32_t slot = PlaceHash(&BAS_fn_pGetElement(&s->stNodes, node)->stPlace) & mask;
    while (*BAS_fn_pGetElement(&s->stNodeTable, slot)) slot = (slot + 1) & mask;
    *BAS_fn_pGetElement(&s->stNodeTable, slot) = static_cast<uint16_t>(node + 1);
}

// The node takes its direct slot when it has one still free, else goes
// into the hash: each slot keeps the first node of its corner and side.
void IndexNode(NAV_st_PathSearch* s, uint32_t node) {
    const uint32_t slot = WaySlot(&BAS_fn_pGetElement(&s->stNodes, node)->stPlace);
    if (slot != kNoWaySlot) {
        BAS_st_Array<uint16_t>& ways = s->stWayPointNodes;
        if (slot >= ways.m_ulCount) {
            const uint32_t had = ways.m_ulCount;
            BAS_fn_vSetCount(&ways, std::min(std::max(slot + 1, 2 * had), 4 * kMaxWayCorners));
            std::memset(BAS_fn_pGetData(&ways) + had, 0, (ways.m_ulCount - had) * sizeof(uint16_t));
        }
        uint16_t& entry = *BAS_fn_pGetElement(&ways, slot);
        if (!entry) {
            entry = static_cast<uint16_t>(node + 1);
            return;
        }
    }
    HashNode(s, node);
}

// Brings the tables up to the node list: every node indexed, at most half
// the hash's slots taken. Nodes are only ever appended or all cleared.
void IndexNewNodes(NAV_st_PathSearch* s);

inline void SyncNodeTable(NAV_st_PathSearch* s) {
    const uint32_t nodes = s->stNodes.m_ulCount;
    if (nodes == s->ulIndexedNodes && s->stNodeTable.m_ulCount) return;
    // Mostly one node came since the last look, and the hash has room for it.
    if (nodes == s->ulIndexedNodes + 1 && s->stNodeTable.m_ulCount >= 2 * (nodes + 1)) {
        IndexNode(s, nodes - 1);
        s->ulIndexedNodes = nodes;
        return;
    }
    IndexNewNodes(s);
}

// The node holds its own direct slot.
bool OwnsWaySlot(const NAV_st_PathSearch* s, uint32_t node) {
    const uint32_t slot = WaySlot(&BAS_fn_pGetElement(&s->stNodes, node)->stPlace);
    return slot != kNoWaySlot && slot < s->stWayPointNodes.m_ulCount &&
           *BAS_fn_pGetElement(&s->stWayPointNodes, slot) == node + 1;
}

void IndexNewNodes(NAV_st_PathSearch* s) {
    const uint32_t nodes = s->stNodes.m_ulCount;
    uint32_t size = s->stNodeTable.m_ulCount;
    // Nodes cleared, or no hash yet: every node is indexed anew.
    const bool cleared = nodes < s->ulIndexedNodes || size == 0;
    if (cleared || size < 2 * (nodes + 1)) {
        if (size < 64) size = 64;
        while (size < 2 * (nodes + 1)) size *= 2;
        BAS_fn_vSetCount(&s->stNodeTable, size);
        std::memset(BAS_fn_pGetData(&s->stNodeTable), 0, size * sizeof(uint16_t));
        if (cleared) {
            if (s->stWayPointNodes.m_ulCount)
                std::memset(BAS_fn_pGetData(&s->stWayPointNodes), 0, s->stWayPointNodes.m_ulCount * sizeof(uint16_t));
            s->ulIndexedNodes = 0;
        } else {
            // A larger hash: the direct slots stay as they are (each still
            // the first node of its corner and side), and the nodes that
            // went to the hash go in again in the order they were made.
            for (uint32_t i = 0; i < s->ulIndexedNodes; ++i)
                if (!OwnsWaySlot(s, i)) HashNode(s, i);
        }
    }
    for (uint32_t i = s->ulIndexedNodes; i < nodes; ++i) IndexNode(s, i);
    s->ulIndexedNodes = nodes;
}

// The node of the place: the first one, in the order they were made, that
// is the same place; the node count when there is none.
uint32_t FindNode(NAV_st_PathSearch* s, const NAV_st_Place* place) {
    SyncNodeTable(s);
    const uint32_t way = WaySlot(place);
    if (way != kNoWaySlot) {
        // A free slot: no node has the corner and side, in any network.
        if (way >= s->stWayPointNodes.m_ulCount) return s->stNodes.m_ulCount;
        const uint16_t entry = *BAS_fn_pGetElement(&s->stWayPointNodes, way);
        if (!entry) return s->stNodes.m_ulCount;
        if (SamePlace(&BAS_fn_pGetElement(&s->stNodes, entry - 1u)->stPlace, place)) return entry - 1u;
        // The slot's node is of another network: the place's node, if any, is in the hash.
    }
    const uint32_t mask = s->stNodeTable.m_ulCount - 1;
    // Slots of one hash are taken in the order their nodes were made, and
    // none is ever freed: the probe meets the same places in that order.
    for (uint32_t slot = PlaceHash(place) & mask;; slot = (slot + 1) & mask) {
        const uint16_t entry = *BAS_fn_pGetElement(&s->stNodeTable, slot);
        if (!entry) return s->stNodes.m_ulCount;
        if (SamePlace(&BAS_fn_pGetElement(&s->stNodes, entry - 1u)->stPlace, place)) return entry - 1u;
    }
}

}  // namespace

namespace {

// The offer of a place of cost g to node `index` (the node count for a new
// one), the list kept in order entry by entry.
void RelaxInList(NAV_st_PathSearch* s, const NAV_st_Place* place, uint32_t index, float g);

// The cost of the way to the place through the current node.
inline float CostThroughCurrent(const NAV_st_SearchNode* current, float distance) {
    float g = current->fG + distance;
    if (current->stPlace.ulKind == NAV_k_PlaceConnector) g += current->stPlace.fExtraCost;
    return g;
}

// The offer of the place at cost g (CostThroughCurrent of its distance from
// the current node's position).
void RelaxAt(NAV_st_PathSearch* s, const NAV_st_Place* place, float g) {
    // What the offer needs of the current node, read before a new node may
    // move the node list.
    const NAV_st_SearchNode* current = BAS_fn_pGetElement(&s->stNodes, s->uwCurrentNode);
    if (current->uwParent != NAV_k_NoNode &&
        SamePlace(place, &BAS_fn_pGetElement(&s->stNodes, current->uwParent)->stPlace))
        return;
    const uint32_t index = FindNode(s, place);
    if (t_batch.pstActive != s) {
        RelaxInList(s, place, index, g);
        return;
    }
    // The node of the goal keeps the open position it was last given when
    // it is taken from the list, so its offers go through the list itself.
    if (!NAV_fn_bIsGoalPlace(place, &s->stGoal)) {
        const bool isNew = index == s->stNodes.m_ulCount;
        NAV_st_SearchNode* n = nullptr;
        float h;
        if (isNew) {
            if (s->stNodes.m_ulCount >= NAV_k_MaxSearchNodes) {
                s->ucOutOfNodes = 1;
                return;
            }
            h = NAV_fn_fHeuristic(place, &s->stGoal);
        } else {
            n = BAS_fn_pGetElement(&s->stNodes, index);
            if (!(g < n->fG)) return;
            h = n->fH;
        }
        const float f = g + h;
        if (!std::isnan(f)) {
            bool cameIn = true, moved = true;
            if (isNew) {
                n = NAV_fn_pPushRecord<NAV_k_SearchNodeBytes>(&s->stNodes);
                n->fH = h;
            } else if (n->uwOpenPosition != NAV_k_NoNode) {
                // Still open: its order changes only when its f went down.
                cameIn = false;
                moved = f < n->fG + n->fH;
            }
            n->stPlace = *place;
            n->fG = g;
            n->uwParent = s->uwCurrentNode;
            // As the list would have it before the move; written when the call ends.
            if (cameIn)
                n->uwOpenPosition = static_cast<uint16_t>(
                    std::min<uint32_t>(t_batch.ulStartCount + uint32_t(t_batch.lIn), NAV_k_NoNode - 1u));
            s->ucOpenPositionsStale = 1;
            if (moved) BatchChange(s, index, cameIn);
            return;
        }
        // A cost that is not a number: the list can no longer be merged
        // (and the batch does not begin again).
    }
    EndBatch(s);
    RelaxInList(s, place, index, g);
    BeginBatch(s);
}

void Relax(NAV_st_PathSearch* s, const NAV_st_Place* place) {
    const NAV_st_SearchNode* current = BAS_fn_pGetElement(&s->stNodes, s->uwCurrentNode);
    RelaxAt(s, place, CostThroughCurrent(current, Distance(place->stPosition, current->stPlace.stPosition)));
}

void RelaxInList(NAV_st_PathSearch* s, const NAV_st_Place* place, uint32_t index, float g) {
    if (index == s->stNodes.m_ulCount) {
        if (s->stNodes.m_ulCount >= NAV_k_MaxSearchNodes) {
            s->ucOutOfNodes = 1;
            return;
        }
        NAV_st_SearchNode* n = NAV_fn_pPushRecord<NAV_k_SearchNodeBytes>(&s->stNodes);
        n->stPlace = *place;
        n->fH = NAV_fn_fHeuristic(place, &s->stGoal);
        n->uwOpenPosition = static_cast<uint16_t>(s->stOpen.m_ulCount);
        PushOpen(s, static_cast<uint16_t>(index));
    } else {
        NAV_st_SearchNode* n = BAS_fn_pGetElement(&s->stNodes, index);
        if (!(g < n->fG)) return;
        n->stPlace = *place;
        if (n->uwOpenPosition != NAV_k_NoNode) {
            n->uwOpenPosition = static_cast<uint16_t>(OpenPositionOf(s, static_cast<uint16_t>(index), n->fG + n->fH));
        } else {
            n->uwOpenPosition = static_cast<uint16_t>(s->stOpen.m_ulCount);
            PushOpen(s, static_cast<uint16_t>(index));
        }
    }
    NAV_st_SearchNode* n = BAS_fn_pGetElement(&s->stNodes, index);
    n->fG = g;
    n->uwParent = s->uwCurrentNode;
    const float f = g + n->fH;
    if (std::isnan(f)) s->ucUnorderedCosts = 1;
    const uint32_t at = n->uwOpenPosition;
    if (s->ucUnorderedCosts) {
        WriteOpenPositions(s);
        // A cost that compares with nothing leaves the list unsorted: only
        // the neighbour-by-neighbour walk then says where the node goes.
        uint32_t to = at;
        while (to > 0 && NodeF(s, OpenAt(s, to - 1)) < f) {
            SwapOpen(s, to - 1, to);
            --to;
        }
        while (to + 1 < s->stOpen.m_ulCount && NodeF(s, OpenAt(s, to + 1)) > f) {
            SwapOpen(s, to, to + 1);
            ++to;
        }
        return;
    }
    MoveInOpen(s, at, f);
}

// A call from outside ends: the list may be edited before the next one.
void EndCall(NAV_st_PathSearch* s) {
    EndBatch(s);
    WriteOpenPositions(s);
    t_batch.pstChecked = nullptr;
}

}  // namespace

void NAV_fn_vRelaxNeighbour(NAV_st_PathSearch* s, const NAV_st_Place* place) {
    PrepareOpenCosts(s);
    Relax(s, place);
    EndCall(s);
}

namespace {

// In fixed steps the slice is a number of candidates per frame, so that
// where a search is interrupted does not depend on the machine's speed.
std::atomic<uint32_t> s_ulSliceFrame{0};
std::atomic<uint32_t> s_ulSliceWork{0};

bool TimeIsUp(const NAV_st_PathSearch* s) {
    if (!NAV_g_ucTimeSlicing || !s->ucInterruptible || !TIM_g_pstTimer) return false;
    if (TIM_fn_bFixedStep()) {
        const uint32_t frame = TIM_g_pstTimer->m_ulFrameCounter;
        if (s_ulSliceFrame.exchange(frame) != frame) s_ulSliceWork.store(0);
        return s_ulSliceWork.fetch_add(1) + 1 > NAV_k_FixedSliceWork;
    }
    return TIM_fn_dSecondsSinceFrameStart() > NAV_k_TimeSlice;
}

void FinishExpansion(NAV_st_PathSearch* s) {
    s->ucResumePending = 0;
    s->ulResumeNetwork = s->ulResumeSet = s->ulResumeEntry = 0;
}

void Interrupt(NAV_st_PathSearch* s, const NAV_st_Place* place, uint32_t network, uint32_t set, uint32_t entry) {
    s->ucInterrupted = 1;
    s->stSavedPlace = *place;
    s->ulResumeNetwork = network;
    s->ulResumeSet = set;
    s->ulResumeEntry = entry;
    s->pstOwner->ucResumePending = 1;
}

// The sight data kept between searches: a way point's view of a set is
// worked out once while the set stays as it was. Searches run on the
// Pathfind task, one at a time; a search that finds the shared data in use
// (searches run on threads of their own) uses data of its own.
NAV_cl_SightGrids* g_pSharedSight = nullptr;
std::atomic<bool> g_bSharedSightBusy{false};

// The sight data of one run of a search.
class SightLease {
public:
    explicit SightLease(NAV_st_PathSearch* s) {
        if (!g_bSharedSightBusy.exchange(true, std::memory_order_acquire)) {
            if (!g_pSharedSight) g_pSharedSight = new NAV_cl_SightGrids();
            m_pGrids = g_pSharedSight;
            m_bShared = true;
        } else {
            if (!s->pstSightGrids) s->pstSightGrids = new NAV_cl_SightGrids();
            m_pGrids = s->pstSightGrids;
        }
        m_pGrids->Begin();
    }
    ~SightLease() {
        if (m_bShared) g_bSharedSightBusy.store(false, std::memory_order_release);
    }
    SightLease(const SightLease&) = delete;
    SightLease& operator=(const SightLease&) = delete;
    NAV_cl_SightGrids& Grids() const { return *m_pGrids; }

private:
    NAV_cl_SightGrids* m_pGrids = nullptr;
    bool m_bShared = false;
};

// The segment crosses a contour of one of the network's element sets
// (NAV_fn_bSegmentBlockedByContours), through the sets' sight data.
bool BlockedByContours(NAV_cl_SightGrids& grids, const NAV_st_Network* n, const MATH_st_Vector& from,
                       const MATH_st_Vector& to) {
    const BAS_st_Array<NAV_st_ContourSet>* sets = NAV_fn_pstElementSets(n);
    for (uint32_t i = 0; sets && i < sets->m_ulCount; ++i)
        if (grids.SegmentCrosses(BAS_fn_pGetElement(sets, i), from, to)) return true;
    return false;
}

// The time slice can end an expansion in this step.
bool TimeCanRunOut(const NAV_st_PathSearch* s) { return NAV_g_ucTimeSlicing && s->ucInterruptible && TIM_g_pstTimer; }

// The way point has a node already, and the offer of cost g is no cheaper
// than the node's way: the offer would change nothing. Most offers of a
// large set end here, without the place made or the node looked up by it
// (Relax answers every other case, the same way).
inline bool NoCheaperWay(NAV_st_PathSearch* s, const NAV_st_Network* n, uint32_t corner, uint8_t side, float g) {
    NAV_st_Place probe;
    probe.ulKind = NAV_k_PlaceWayPoint;
    probe.ulCorner = corner;
    probe.ucSide = side;
    const uint32_t slot = WaySlot(&probe);
    if (slot == kNoWaySlot) return false;
    SyncNodeTable(s);
    if (slot >= s->stWayPointNodes.m_ulCount) return false;
    const uint16_t entry = *BAS_fn_pGetElement(&s->stWayPointNodes, slot);
    if (!entry) return false;
    const NAV_st_SearchNode* node = BAS_fn_pGetElement(&s->stNodes, entry - 1u);
    const NAV_st_Place& known = node->stPlace;
    if (known.ulKind != NAV_k_PlaceWayPoint || known.pstNetwork != n || known.ulCorner != corner || known.ucSide != side)
        return false;
    return !(g < node->fG);
}

// The offer of a corner's way point (at `at`) at cost g.
void OfferWayPoint(NAV_st_PathSearch* s, NAV_st_Network* n, uint32_t index, uint8_t side, const MATH_st_Vector& at,
                   float g) {
    NAV_st_Place p{};
    p.ulKind = NAV_k_PlaceWayPoint;
    p.pstNetwork = n;
    p.stPosition = at;
    p.ucSide = side;
    p.ulCorner = index;
    RelaxAt(s, &p, g);
}

// Step 4: the way points visible from the place, over the networks of the
// route, from the given indices on.
void ScanWayPoints(NAV_st_PathSearch* s, NAV_cl_SightGrids& grids, const NAV_st_Place* place, uint32_t firstNetwork,
                   uint32_t firstSet, uint32_t firstEntry) {
    NAV_st_Network* e = NAV_fn_pstPlaceNetwork(place);
    const MATH_st_Vector from = NAV_fn_stPlacePosition(place);
    BAS_st_Array<NAV_st_EdgePair> edges{};
    BAS_st_Array<NAV_st_Network*> networks{};
    if (NAV_fn_bEdgesBetween(&edges, s->stGoal.pstTargetNetwork, e))
        NAV_fn_vBuildBorders(&networks, &edges);
    else
        NAV_fn_pPushValue<NAV_k_Bytes4>(&networks, e);
    BAS_fn_vFreeArray(&edges);
    bool interrupted = false;
    for (uint32_t ni = firstNetwork; ni < networks.m_ulCount && !interrupted; ++ni) {
        NAV_st_Network* n = *BAS_fn_pGetElement(&networks, ni);
        const BAS_st_Array<NAV_st_ContourSet>* sets = NAV_fn_pstElementSets(n);
        const uint32_t setCount = sets ? sets->m_ulCount : 0;
        // The corners of the network's first navshape (mostly all of them)
        // have their running index at their place in its chain.
        const NAV_st_Navshape* firstShape = n->m_stListedNavshapes.m_ulCount
                                                ? *BAS_fn_pGetElement(&n->m_stListedNavshapes, 0)
                                                : nullptr;
        const NAV_st_NavshapeCorner* firstCorner = firstShape ? BAS_fn_pGetData(&firstShape->m_stElements) : nullptr;
        const uint32_t firstCount = firstShape ? firstShape->m_stElements.m_ulCount & 0xFFFF : 0;
        for (uint32_t si = ni == firstNetwork ? firstSet : 0; si < setCount && !interrupted; ++si) {
            const NAV_st_ContourSet* set = BAS_fn_pGetElement(sets, si);
            const bool resumed = ni == firstNetwork && si == firstSet;
            const uint32_t first = resumed ? firstEntry : 0;
            // The distance of an offer is from the current node's position:
            // the place's own, but for a connector, whose ways go on from
            // its far end.
            const MATH_st_Vector origin = s->uwCurrentNode < s->stNodes.m_ulCount
                                              ? BAS_fn_pGetElement(&s->stNodes, s->uwCurrentNode)->stPlace.stPosition
                                              : from;
            auto offerAt = [s, n, firstCorner, firstCount](const NAV_st_OutlineEntry* entry,
                                                           NAV_st_NavshapeCorner* corner, float distance) {
                const uint32_t index = firstCorner && corner >= firstCorner && corner < firstCorner + firstCount
                                           ? static_cast<uint32_t>(corner - firstCorner) & 0xFFFF
                                           : NAV_fn_uwGetIndexOfElement(n, corner);
                const float g = CostThroughCurrent(BAS_fn_pGetElement(&s->stNodes, s->uwCurrentNode), distance);
                if (NoCheaperWay(s, n, index, entry->ucKind, g)) return;
                OfferWayPoint(s, n, index, entry->ucKind, corner->astWayPoints[entry->ucKind], g);
            };
            auto offer = [&offerAt, &origin](const NAV_st_OutlineEntry* entry, NAV_st_NavshapeCorner* corner) {
                offerAt(entry, corner, Distance(corner->astWayPoints[entry->ucKind], origin));
            };
            // Without subnavshape edges every crossing blocks: what a place
            // sees of the set is the set's own affair, worked out once (by
            // the set's grid when it has one) with the distances to what it
            // sees, and kept with the set's sight data for every later
            // expansion from there: for good from a way point, and among
            // the last few from any other place (a start, a connector's end).
            const bool keep = n->m_stSubnavshapeEdges.m_ulCount == 0;
            const NAV_cl_SightGrids::View* seen = keep ? grids.Kept(set, from) : nullptr;
            if (keep && !seen) {
                std::vector<uint32_t>& visible = grids.visible;
                visible.clear();
                NAV_cl_SightGrid* grid = grids.For(set);
                if (!grid || !grid->Visible(from, 0, &visible)) {
                    const NAV_cl_SegmentTests tests(n, static_cast<int32_t>(si), &from);
                    for (uint32_t ei = 0; ei < set->stEntries.m_ulCount; ++ei) {
                        const NAV_st_OutlineEntry* entry = BAS_fn_pGetElement(&set->stEntries, ei);
                        if (entry->ucKind >= 3 || !entry->ulValue) continue;
                        auto* corner = reinterpret_cast<NAV_st_NavshapeCorner*>(entry->ulValue);
                        if (!tests.Blocked(&corner->astWayPoints[entry->ucKind])) visible.push_back(ei);
                    }
                }
                std::vector<float>& distances = grids.visibleDistances;
                std::vector<MATH_st_Vector>& wayPoints = grids.visibleWayPoints;
                distances.clear();
                wayPoints.clear();
                for (const uint32_t ei : visible) {
                    const NAV_st_OutlineEntry* entry = BAS_fn_pGetElement(&set->stEntries, ei);
                    auto* corner = reinterpret_cast<NAV_st_NavshapeCorner*>(entry->ulValue);
                    wayPoints.push_back(corner->astWayPoints[entry->ucKind]);
                    distances.push_back(Distance(wayPoints.back(), from));
                }
                grids.Keep(set, from, visible, distances, wayPoints, place->ulKind == NAV_k_PlaceWayPoint);
                seen = grids.Kept(set, from);
                if (!seen) {  // past the bound of what is kept
                    grids.scratchView.entries.swap(visible);
                    grids.scratchView.distances.swap(distances);
                    grids.scratchView.wayPoints.swap(wayPoints);
                    seen = &grids.scratchView;
                }
            }
            if (seen) {
                const std::vector<uint32_t>& entries = seen->entries;
                // The kept distances are from the place's position: they
                // serve while it is the current node's, bit for bit.
                const bool distancesServe = seen->distances.size() == entries.size() &&
                                            seen->wayPoints.size() == entries.size() &&
                                            std::memcmp(&from, &origin, sizeof(MATH_st_Vector)) == 0;
                const float* distances = distancesServe ? seen->distances.data() : nullptr;
                const auto begin = std::lower_bound(entries.begin(), entries.end(), first);
                const NAV_st_OutlineEntry* setEntries = BAS_fn_pGetData(&set->stEntries);
                if (distances && s->uwCurrentNode < s->stNodes.m_ulCount && !TimeCanRunOut(s)) {
                    // Each entry's way slot (running corner index and side)
                    // is worked out once per view, while the network's first
                    // navshape stays where it was, and its way point is
                    // kept with the view: an offer reads neither the entry
                    // nor its corner unless the slot is not known.
                    const std::array<uintptr_t, 3> tagKey{reinterpret_cast<uintptr_t>(n),
                                                          reinterpret_cast<uintptr_t>(firstCorner), firstCount};
                    const std::vector<uint32_t>* slots = &seen->tags;
                    if (seen->tags.size() != entries.size() || seen->tagKey != tagKey) {
                        std::vector<uint32_t>& made = grids.visible;  // free again: the view is made
                        made.clear();
                        for (const uint32_t ei : entries) {
                            const NAV_st_OutlineEntry* entry = &setEntries[ei];
                            const auto* corner = reinterpret_cast<const NAV_st_NavshapeCorner*>(entry->ulValue);
                            made.push_back(firstCorner && corner >= firstCorner && corner < firstCorner + firstCount
                                               ? (static_cast<uint32_t>(corner - firstCorner) & 0xFFFF) * 4 +
                                                     entry->ucKind
                                               : kNoWaySlot);
                        }
                        grids.Tag(set, from, made, tagKey);
                        slots = seen->tags.size() == entries.size() ? &seen->tags : &made;
                    }
                    const NAV_st_SearchNode* current = BAS_fn_pGetElement(&s->stNodes, s->uwCurrentNode);
                    const float currentG = current->fG;
                    const float extra = current->stPlace.fExtraCost;
                    const bool connector = current->stPlace.ulKind == NAV_k_PlaceConnector;
                    for (size_t k = size_t(begin - entries.begin()); k < entries.size(); ++k) {
                        const uint32_t slot = (*slots)[k];
                        if (slot == kNoWaySlot) {
                            const NAV_st_OutlineEntry* entry = &setEntries[entries[k]];
                            offerAt(entry, reinterpret_cast<NAV_st_NavshapeCorner*>(entry->ulValue), distances[k]);
                            continue;
                        }
                        // CostThroughCurrent, the current node unchanged by the offers.
                        float g = currentG + distances[k];
                        if (connector) g += extra;
                        if (NoCheaperWay(s, n, slot >> 2, static_cast<uint8_t>(slot & 3), g)) continue;
                        OfferWayPoint(s, n, slot >> 2, static_cast<uint8_t>(slot & 3), seen->wayPoints[k], g);
                    }
                    continue;
                }
                if (!TimeCanRunOut(s)) {
                    for (auto it = begin; it != entries.end(); ++it) {
                        const NAV_st_OutlineEntry* entry = &setEntries[*it];
                        auto* corner = reinterpret_cast<NAV_st_NavshapeCorner*>(entry->ulValue);
                        if (distances)
                            offerAt(entry, corner, distances[it - entries.begin()]);
                        else
                            offer(entry, corner);
                    }
                    continue;
                }
                // The clock is read after every candidate, as the plain scan does.
                auto next = begin;
                for (uint32_t ei = first; ei < set->stEntries.m_ulCount; ++ei) {
                    const NAV_st_OutlineEntry* entry = BAS_fn_pGetElement(&set->stEntries, ei);
                    if (entry->ucKind >= 3) continue;
                    auto* corner = reinterpret_cast<NAV_st_NavshapeCorner*>(entry->ulValue);
                    if (!corner) continue;
                    if (next != entries.end() && *next == ei) {
                        if (distances)
                            offerAt(entry, corner, distances[next - entries.begin()]);
                        else
                            offer(entry, corner);
                        ++next;
                    }
                    if (TimeIsUp(s)) {
                        Interrupt(s, place, ni, si, ei + 1);
                        interrupted = true;
                        break;
                    }
                }
                continue;
            }
            // Every way point of the set is tested from the same place: the
            // set's edges are sorted once by their directions from it.
            const NAV_cl_SegmentTests tests(n, static_cast<int32_t>(si), &from);
            for (uint32_t ei = first; ei < set->stEntries.m_ulCount; ++ei) {
                const NAV_st_OutlineEntry* entry = BAS_fn_pGetElement(&set->stEntries, ei);
                if (entry->ucKind >= 3) continue;
                auto* corner = reinterpret_cast<NAV_st_NavshapeCorner*>(entry->ulValue);
                if (!corner) continue;
                if (!tests.Blocked(&corner->astWayPoints[entry->ucKind])) offer(entry, corner);
                if (TimeIsUp(s)) {
                    Interrupt(s, place, ni, si, ei + 1);
                    interrupted = true;
                    break;
                }
            }
        }
        if (!interrupted && TimeIsUp(s) && ni + 1 < networks.m_ulCount) {
            Interrupt(s, place, ni + 1, 0, 0);
            interrupted = true;
        }
    }
    BAS_fn_vFreeArray(&networks);
    if (!interrupted) FinishExpansion(s);
}

void ExpandNode(NAV_st_PathSearch* s, NAV_cl_SightGrids& grids, const NAV_st_Place* place) {
    NAV_st_Network* e = NAV_fn_pstPlaceNetwork(place);
    const MATH_st_Vector from = NAV_fn_stPlacePosition(place);
    const NAV_st_Goal& goal = s->stGoal;
    NAV_st_Place goalPlace{};
    goalPlace.ulKind = NAV_k_PlacePoint;
    goalPlace.pstNetwork = goal.pstTargetNetwork;
    goalPlace.stPosition = goal.stTarget;
    // 1 and 2: the goal in sight, and the connectors of another network.
    if (e == goal.pstTargetNetwork) {
        if (!BlockedByContours(grids, e, from, goal.stProjectedTarget)) {
            Relax(s, &goalPlace);
            FinishExpansion(s);
            return;
        }
    } else {
        BAS_st_Array<NAV_st_EdgePair> edges{};
        if (NAV_fn_bEdgesBetween(&edges, goal.pstTargetNetwork, e) &&
            !NAV_fn_bIsSegmentBlocked(e, &from, &goal.stProjectedTarget, -1))
            Relax(s, &goalPlace);
        BAS_fn_vFreeArray(&edges);
        bool someNotOffered = false;
        for (uint32_t i = 0; e && i < e->m_stObjectsInside.m_ulCount; ++i) {
            OBJ_cl_GameObject* o = *BAS_fn_pGetElement(&e->m_stObjectsInside, i);
            if (o->m_ucKind != OBJ_k_Kind_NetworkElement) continue;
            const NAV_st_Navshape* c = ConnectorOf(o);
            if (!c || !(c->m_uwFlags & NAV_k_NavshapeEndPoint) || !(c->m_ulWorkTypeMask & 1)) continue;
            const MATH_st_Vector at = NAV_fn_stObjectPosition(o);
            const MATH_st_Vector near = NAV_fn_stProjectPointOnShape(e, &at);
            NAV_st_Place p{};
            if (NAV_fn_bSegmentBlockedByContours(e, &from, &near) || !NAV_fn_bMakeConnectorPlace(o, &near, &p)) {
                someNotOffered = true;
                continue;
            }
            Relax(s, &p);
        }
        if (!someNotOffered) {
            FinishExpansion(s);
            return;
        }
    }
    // 3: the links of the place's corner.
    NAV_st_NavshapeCorner* corner = nullptr;
    if (place->ulKind == NAV_k_PlaceWayPoint) {
        corner = NAV_fn_pGetElementByIndex(place->pstNetwork, place->ulCorner);
    } else if (place->ulKind == NAV_k_PlaceConnector) {
        NAV_st_Navshape* c = ConnectorOf(place->poConnector);
        OBJ_cl_GameObject* far = c ? FarEnd(c, place->poConnector) : nullptr;
        for (uint32_t i = 0; far && i < c->m_stElements.m_ulCount && !corner; ++i)
            if (BAS_fn_pGetElement(&c->m_stElements, i)->poAnchor == far)
                corner = BAS_fn_pGetElement(&c->m_stElements, i);
    }
    if (corner && place->ucSide < 3) {
        bool found = false;
        const BAS_st_Array<NAV_st_NavshapeLink>& links = corner->astLinks[place->ucSide];
        for (uint32_t i = 0; i < links.m_ulCount; ++i) {
            const NAV_st_NavshapeLink link = *BAS_fn_pGetElement(&links, i);
            if (!link.pstTarget || !link.ucEnabled) continue;
            if (link.ucListKind == NAV_k_ConnectorLinkKind) {
                if (!(link.pstTarget->m_ulWorkTypeMask & 1)) continue;
                found = true;
                const NAV_st_NavshapeCorner* end = NAV_fn_pstGetCorner(link.pstTarget, link.ulTargetCorner);
                NAV_st_Place p{};
                if (end && end->poAnchor && (end->poAnchor->m_ulIdentity & OBJ_k_Id_NavObject) &&
                    NAV_fn_bMakeConnectorPlace(end->poAnchor, &link.stPosition, &p))
                    Relax(s, &p);
            } else {
                NAV_st_Place p{};
                p.ulKind = NAV_k_PlaceWayPoint;
                p.pstNetwork = NAV_fn_pstGetNavshapeNetwork(link.pstTarget);
                p.stPosition = link.stPosition;
                p.ucSide = link.ucListKind;
                p.ulCorner = link.ulTargetCorner;
                Relax(s, &p);
                found = true;
            }
        }
        if (found) {
            FinishExpansion(s);
            return;
        }
    }
    ScanWayPoints(s, grids, place, 0, 0, 0);
}

}  // namespace

MATH_st_Vector NAV_fn_stPlacePosition(const NAV_st_Place* p) {
    return p->ulKind == NAV_k_PlaceConnector ? p->stFarEnd : p->stPosition;
}

NAV_st_Network* NAV_fn_pstPlaceNetwork(const NAV_st_Place* p) {
    return p->ulKind == NAV_k_PlaceConnector ? p->pstFarNetwork : p->pstNetwork;
}

bool NAV_fn_bSamePlace(const NAV_st_Place* a, const NAV_st_Place* b) {
    if (a->ulKind != b->ulKind) return false;
    switch (a->ulKind) {
        case NAV_k_PlacePoint:
            return a->pstNetwork == b->pstNetwork &&
                   std::memcmp(&a->stPosition, &b->stPosition, sizeof(MATH_st_Vector)) == 0;
        case NAV_k_PlaceWayPoint:
            return a->pstNetwork == b->pstNetwork && a->ulCorner == b->ulCorner && a->ucSide == b->ucSide;
        case NAV_k_PlaceConnector: {
            const NAV_st_Navshape* ca = ConnectorOf(a->poConnector);
            return ca && ca == ConnectorOf(b->poConnector);
        }
        default:
            return false;
    }
}

bool NAV_fn_bIsGoalPlace(const NAV_st_Place* p, const NAV_st_Goal* goal) {
    if (p->ulKind != NAV_k_PlacePoint && p->ulKind != NAV_k_PlaceWayPoint) return false;
    return std::fabs(p->stPosition.x - goal->stTarget.x) <= 0.0001f &&
           std::fabs(p->stPosition.y - goal->stTarget.y) <= 0.0001f &&
           std::fabs(p->stPosition.z - goal->stTarget.z) <= 0.0001f;
}

float NAV_fn_fHeuristic(const NAV_st_Place* p, const NAV_st_Goal* goal) {
    float h = Distance(p->stPosition, goal->stProjectedTarget);
    if (p->ulKind == NAV_k_PlaceConnector) h += p->fExtraCost;
    return h;
}

uint32_t NAV_fn_ulGetSearchState(const NAV_st_NavObject* n) {
    const NAV_st_PathSearch* s = n ? n->m_pstPathSearch : nullptr;
    if (!s) return NAV_k_PathNone;
    if (s->uwFoundNode != NAV_k_NoNode) return NAV_k_PathFound;
    if (s->stOpen.m_ulCount || s->uwExpandingNode != NAV_k_NoNode) return NAV_k_PathSearching;
    return NAV_k_PathNone;
}

void NAV_fn_vStoreSearchState(NAV_st_NavObject* n) {
    if (n) n->m_ulPathState = NAV_fn_ulGetSearchState(n);
}

NAV_st_PathSearch* NAV_fn_pstNewPathSearch() {
    auto* s = static_cast<NAV_st_PathSearch*>(MEM_fn_pvAlloc(sizeof(NAV_st_PathSearch)));
    std::memset(static_cast<void*>(s), 0, sizeof(*s));
    s->pstOwner = s;
    s->uwFoundNode = s->uwCurrentNode = s->uwExpandingNode = NAV_k_NoNode;
    s->ucInterruptible = 1;
    s->fHalfRadius = 0.05f;
    return s;
}

void NAV_fn_vFreePathSearch(NAV_st_PathSearch* s) {
    if (!s) return;
    BAS_fn_vFreeArray(&s->stOpen);
    BAS_fn_vFreeArray(&s->stOpenCosts);
    BAS_fn_vFreeArray(&s->stNodes);
    BAS_fn_vFreeArray(&s->stNodeTable);
    BAS_fn_vFreeArray(&s->stWayPointNodes);
    delete s->pstSightGrids;
    MEM_fn_vFree(s);
}

void NAV_fn_vClearPath(NAV_st_NavObject* n) {
    if (!n) return;
    n->m_ulStepCount = 0;
    if (n->m_pstPathSearch) {
        n->m_ulPathState = NAV_k_PathSearching;
        NAV_fn_vFreePathSearch(n->m_pstPathSearch);
        n->m_pstPathSearch = nullptr;
    }
    BAS_fn_vFreeArray(&n->m_stWayPoints);
}

void NAV_fn_vInitPathSearch(NAV_st_PathSearch* s, const NAV_st_Place* start, const NAV_st_Goal* goal) {
    s->stStart = *start;
    s->stGoal = *goal;
    s->pstOwner = s;
    s->uwFoundNode = s->uwExpandingNode = NAV_k_NoNode;
    s->uwCurrentNode = NAV_k_NoNode;
    s->ucInterruptible = 1;
    s->ucInterrupted = 0;
    s->ucOutOfNodes = 0;
    s->ucOpenPositionsStale = 0;
    s->ucUnorderedCosts = std::isnan(NAV_fn_fHeuristic(start, goal)) ? 1 : 0;
    BAS_fn_vClearArray(&s->stNodes);
    ClearOpen(s);
    BAS_fn_vClearArray(&s->stNodeTable);
    BAS_fn_vClearArray(&s->stWayPointNodes);
    s->ulIndexedNodes = 0;
    NAV_st_SearchNode* n = NAV_fn_pPushRecord<NAV_k_SearchNodeBytes>(&s->stNodes);
    n->stPlace = *start;
    n->fG = 0.0f;
    n->fH = NAV_fn_fHeuristic(start, goal);
    n->uwParent = NAV_k_NoNode;
    n->uwOpenPosition = 0;
    NAV_fn_pPushValue<NAV_k_Bytes2>(&s->stOpen, uint16_t{0});
}

namespace {

void Step(NAV_st_PathSearch* s, NAV_cl_SightGrids& grids) {
    s->ucInterruptible = 1;
    s->ucInterrupted = 0;
    s->uwExpandingNode = NAV_k_NoNode;
    if (s->pstOwner->ucResumePending) {
        s->uwExpandingNode = s->uwCurrentNode;
        s->pstOwner->ucResumePending = 0;
        const NAV_st_Place place = s->stSavedPlace;
        BeginBatch(s);
        ScanWayPoints(s, grids, &place, s->ulResumeNetwork, s->ulResumeSet, s->ulResumeEntry);
    } else {
        uint16_t best;
        if (!TakeBest(s, &best)) return;
        s->uwCurrentNode = best;
        NAV_st_SearchNode* current = BAS_fn_pGetElement(&s->stNodes, s->uwCurrentNode);
        if (NAV_fn_bIsGoalPlace(&current->stPlace, &s->stGoal)) {
            s->uwFoundNode = s->uwCurrentNode;
            EndBatch(s);
            WriteOpenPositions(s);
            ClearOpen(s);
            return;
        }
        current->uwOpenPosition = NAV_k_NoNode;
        s->uwExpandingNode = s->uwCurrentNode;
        const NAV_st_Place place = current->stPlace;
        BeginBatch(s);
        ExpandNode(s, grids, &place);
    }
    if (!s->ucInterrupted) s->uwExpandingNode = NAV_k_NoNode;
    // A search that would need more nodes than its indices can name fails.
    if (s->ucOutOfNodes) {
        EndBatch(s);
        WriteOpenPositions(s);
        ClearOpen(s);
        s->uwExpandingNode = NAV_k_NoNode;
        FinishExpansion(s);
    }
}

}  // namespace

void NAV_fn_vReleaseSightData() {
    if (g_bSharedSightBusy.exchange(true, std::memory_order_acquire)) return;  // a search still runs
    delete g_pSharedSight;
    g_pSharedSight = nullptr;
    g_bSharedSightBusy.store(false, std::memory_order_release);
}

void NAV_fn_vStepPathSearch(NAV_st_PathSearch* s) {
    const SightLease sight(s);
    PrepareOpenCosts(s);
    Step(s, sight.Grids());
    EndCall(s);
}

bool NAV_fn_bMakeConnectorPlace(OBJ_cl_GameObject* o, const MATH_st_Vector* near, NAV_st_Place* p) {
    NAV_st_Navshape* c = ConnectorOf(o);
    if (!c || c->m_stElements.m_ulCount == 0) return false;
    OBJ_cl_GameObject* far = FarEnd(c, o);
    NAV_st_Network* farNetwork = CurrentNetworkOf(far);
    if (!farNetwork) return false;
    std::memset(static_cast<void*>(p), 0, sizeof(*p));
    p->ulKind = NAV_k_PlaceConnector;
    p->pstNetwork = CurrentNetworkOf(o);
    p->stPosition = *near;
    p->ucSide = 1;
    p->poConnector = o;
    p->pstFarNetwork = farNetwork;
    const MATH_st_Vector farAt = NAV_fn_stObjectPosition(far);
    p->stFarEnd = NAV_fn_stProjectPointOnShape(farNetwork, &farAt);
    for (uint32_t i = 1; i < c->m_stElements.m_ulCount; ++i)
        p->fExtraCost += Distance(NAV_fn_stCornerPosition(BAS_fn_pGetElement(&c->m_stElements, i - 1)),
                                  NAV_fn_stCornerPosition(BAS_fn_pGetElement(&c->m_stElements, i)));
    return true;
}

void NAV_fn_vRequestPath(NAV_st_NavObject* n, const MATH_st_Vector* start, const MATH_st_Vector* target) {
    if (!n || !start || !target) return;
    NAV_fn_vClearPath(n);
    NAV_fn_vStoreSearchState(n);
    n->m_stStart = *start;
    n->m_stTarget = *target;
    const uint16_t mask = n->m_uwTypeMask;
    MATH_st_Vector from = *start;
    uint8_t tooClose = 1;
    NAV_st_Navshape* startShape = NAV_fn_poFindNetworkAtPosition(start, mask, 1);
    if (!startShape) startShape = NAV_fn_poFindNearestNetwork(start, &from, mask, 0.0001f, &tooClose);
    if (!startShape) return;
    NAV_st_PathSearch* s = NAV_fn_pstNewPathSearch();
    n->m_pstPathSearch = s;
    s->fHalfRadius = 0.5f * n->m_fRadius;
    s->pstObstacleCircles = &n->m_stObstacleCircles;
    n->m_ulFramesWaited = 0;
    NAV_st_Place startPlace{};
    startPlace.ulKind = NAV_k_PlacePoint;
    startPlace.pstNetwork = NAV_fn_pstGetNavshapeNetwork(startShape);
    startPlace.stPosition = NAV_fn_stProjectPointOnShape(startPlace.pstNetwork, &from);
    MATH_st_Vector to = *target;
    NAV_st_Navshape* targetShape = NAV_fn_poFindNetworkAtPosition(target, mask, 1);
    if (!targetShape) {
        tooClose = 1;
        targetShape = NAV_fn_poFindNearestNetwork(target, &to, mask, s->fHalfRadius, &tooClose);
        if (tooClose) {
            DBG_fn_vTrace("Pathfind: failed: Target Pos(%f,%f,%f) is too close the navshape\n", double(target->x),
                          double(target->y), double(target->z));
            return;
        }
        DBG_fn_vTrace("Pathfind: Target Pos(%f,%f,%f) was not in a navshape, moved to (%f,%f,%f), dist=%f\n",
                      double(target->x), double(target->y), double(target->z), double(to.x), double(to.y), double(to.z),
                      double(Distance(*target, to)));
        if (!targetShape) return;
    }
    NAV_st_Network* targetNetwork = NAV_fn_pstGetNavshapeNetwork(targetShape);
    ++NAV_g_ulRequestCounter;
    if (!NAV_fn_bNetworksConnected(targetNetwork, startPlace.pstNetwork)) return;
    NAV_st_Goal goal{};
    goal.stProjectedTarget = NAV_fn_stProjectPointOnShape(targetNetwork, &to);
    goal.stTarget = to;
    goal.pstTargetNetwork = targetNetwork;
    NAV_fn_vInitPathSearch(s, &startPlace, &goal);
    NAV_fn_vStoreSearchState(n);
    BAS_fn_vClearArray(&n->m_stWayPoints);
}

uint32_t NAV_fn_ulRunPathSearch(NAV_st_NavObject* n) {
    if (!n) return 0;
    const uint32_t budget = n->m_ucStepBudget >= 2 ? n->m_ucStepBudget : 10;
    if (NAV_fn_ulGetSearchState(n) != NAV_k_PathSearching) return 0;
    uint32_t counted = 0;
    std::optional<SightLease> sight;
    if (n->m_pstPathSearch) {
        sight.emplace(n->m_pstPathSearch);
        PrepareOpenCosts(n->m_pstPathSearch);
    }
    for (uint32_t i = 0; i < budget; ++i) {
        if (n->m_pstPathSearch) Step(n->m_pstPathSearch, sight->Grids());
        ++n->m_ulStepCount;
        if (NAV_fn_ulGetSearchState(n) != NAV_k_PathSearching || NAV_fn_bSynchroFlag()) break;
        ++counted;
    }
    if (n->m_pstPathSearch) EndCall(n->m_pstPathSearch);
    const uint32_t state = NAV_fn_ulGetSearchState(n);
    if (state == NAV_k_PathSearching) return counted;
    if (state == NAV_k_PathFound) {
        NAV_fn_vBuildWayPoints(n->m_pstPathSearch, &n->m_stWayPoints);
        n->m_ucStepBudget = 1;
    } else {
        const NAV_st_PathSearch* s = n->m_pstPathSearch;
        DBG_fn_vTrace("Path finding failed (A* failed), Start Pos=%f,%f,%f  End Pos=%f,%f,%f\n",
                      double(s->stStart.stPosition.x), double(s->stStart.stPosition.y), double(s->stStart.stPosition.z),
                      double(s->stGoal.stTarget.x), double(s->stGoal.stTarget.y), double(s->stGoal.stTarget.z));
        BAS_fn_vClearArray(&n->m_stWayPoints);
    }
    NAV_fn_vStoreSearchState(n);
    BAS_fn_vClearArray(&n->m_stObstacleCircles);
    n->m_ucPathChanged = 1;
    n->m_ucSearchDone = 0;
    return counted;
}

namespace {
void RelocatePlace(NAV_st_Place* p) {
    MEM_fn_vRelocate(p->pstNetwork);
    if (p->ulKind == NAV_k_PlaceConnector) {
        MEM_fn_vRelocate(p->pstFarNetwork);
        MEM_fn_vRelocate(p->poConnector);
    }
}
}  // namespace

void NAV_fn_vRelocatePathSearch(NAV_st_PathSearch* s) {
    if (!s || !MEM_fn_bBeginRelocation(s)) return;
    MEM_fn_vRelocate(s->pstOwner);
    RelocatePlace(&s->stStart);
    MEM_fn_vRelocate(s->stGoal.pstTargetNetwork);
    MEM_fn_vRelocate(s->pstObstacleCircles);
    BAS_fn_vRelocateArrayData(&s->stOpen);
    BAS_fn_vRelocateArrayData(&s->stOpenCosts);
    BAS_fn_vRelocateArrayData(&s->stNodes);
    BAS_fn_vRelocateArrayData(&s->stNodeTable);
    BAS_fn_vRelocateArrayData(&s->stWayPointNodes);
    for (uint32_t i = 0; i < s->stNodes.m_ulCount; ++i) RelocatePlace(&BAS_fn_pGetElement(&s->stNodes, i)->stPlace);
    RelocatePlace(&s->stSavedPlace);
}
