/*
 * Loads skeletons from binary records, shares them by reference count and answers questions about
 * their nodes. A load checks the counts and parent links of the record first, then creates one
 * block holding the skeleton and its nodes, and a second block for the points, and fills both in
 * record order. Nodes name their parent by 8-bit index, with GRO_C_NoNode marking a root, and the
 * searches, the child iteration and the matrix walks all rest on that index. The child iteration
 * keeps its place in thread-local state, so GRO_fn_ucFirstChild has to come before
 * GRO_fn_ucNextChild on the same thread.
 */
#include "engine/rendering/models/detail/GRO_Skeleton.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/models/detail/GRO_JointList.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

uint32_t GRO_g_ulLiveSkeletons = 0;

namespace {

// These are sizes in the record, not in memory, and must match the reads in GRO_fn_lLoadSkeleton.
// A node, for instance, is 4 (id) + 4 (single bytes) + 12 (position) + 16 (skipped) + 16
// (rotation) + 16 (skipped) + 128 (two matrices) = 196 bytes.
constexpr uint32_t GroSkelEntryBytes = 48;
constexpr uint32_t GroSkelNodeBytes = 196;
constexpr uint32_t GroSkelPointBytes = 28;

// The child iteration: the parent being iterated and the current index,
// both 255 when idle. Frame tasks walk skeletons on several threads at once,
// so each thread keeps its own.
struct GroSkelChildCursor {
    uint8_t m_ucParent = GRO_C_NoNode;
    uint8_t m_ucIndex = GRO_C_NoNode;
};
thread_local GroSkelChildCursor t_stGroSkelCursor;

MATH_st_Vector GroSkelVector(ByteReader& r) {
    MATH_st_Vector v;
    v.x = r.f32();
    v.y = r.f32();
    v.z = r.f32();
    return v;
}

void GroSkelMatrix(ByteReader& r, MATH_st_Matrix* m) {
    float* f = MATH_fn_pfMatrix(m);
    for (int i = 0; i < 16; ++i) f[i] = r.f32();
}

// The macro returns from the function that uses it, so anything already allocated must be released
// before it. Its first argument has to be a string literal, because it is joined to the prefix at
// compile time.
#define GRO_SKEL_REFUSE(...)                                           \
    do {                                                               \
        DBG_fn_vError("skeleton: the record is refused: " __VA_ARGS__); \
        return nullptr;                                                \
    } while (0)

}  // namespace

// Only the header is cleared: the nodes behind it and the points come back with undefined
// contents, and the caller must fill them. The reference count starts at zero.
GRO_st_Skeleton* GRO_fn_pstCreateSkeleton(uint8_t ucNodeCount, uint8_t ucEntryCount, uint8_t ucPointCount) {
    const uint32_t size = uint32_t(sizeof(GRO_st_Skeleton) + sizeof(GRO_st_SkeletonNode) * ucNodeCount);
    auto* s = static_cast<GRO_st_Skeleton*>(MEM_fn_pvAlloc(size));
    std::memset(static_cast<void*>(s), 0, sizeof(GRO_st_Skeleton));
    s->m_ucNodeCount = ucNodeCount;
    s->m_ucEntryCount = ucEntryCount;
    s->m_ucPointCount = ucPointCount;
    if (ucPointCount) {
        s->m_pstPoints = static_cast<GRO_st_SkeletonPoint*>(MEM_fn_pvAlloc(sizeof(GRO_st_SkeletonPoint) * ucPointCount));
    }
    ++GRO_g_ulLiveSkeletons;
    return s;
}

// Returns null for a record that cannot be opened, is empty or is refused. A loaded skeleton comes
// back with no reference counted, so the first user adds its own.
void* GRO_fn_lLoadSkeleton(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, GRO_C_SkeletonType, "skeleton", LOA_k_RecordView);
    if (!record.ok()) return nullptr;
    ByteReader& data = record.data();
    if (data.remaining() == 0) return nullptr;

    // First the counts are checked against the bytes and the parents against
    // the nodes, so that a damaged record allocates nothing.
    const uint8_t a = data.u8(), n = data.u8(), c = data.u8();
    // The third byte holds two things: the low seven bits count the points, and the top bit
    // announces a 4-byte word after them. 0x83 therefore means 3 points and the extra word.
    const uint8_t points = c & 0x7F;
    if (!data.ok()) GRO_SKEL_REFUSE("its counts are cut\n");
    if (a > GRO_C_SkeletonMaxEntries) GRO_SKEL_REFUSE("%u tagged entries (at most 8)\n", a);
    // With 1 entry, 2 nodes, 1 point and the extra word this is 48 + 392 + 28 + 4 = 472 bytes. The
    // joint list is not part of the sum.
    const size_t body = size_t(a) * GroSkelEntryBytes + size_t(n) * GroSkelNodeBytes + size_t(points) * GroSkelPointBytes +
                        ((c & 0x80) ? 4 : 0);
    if (!data.has(body)) GRO_SKEL_REFUSE("%u nodes run past its data\n", n);
    uint8_t parents[256];
    // The parents are peeked at through a plain pointer, leaving the reader in place for the full
    // read further down. Offset 4 is where the parent byte follows the id.
    const uint8_t* nodeBytes = data.cursor() + size_t(a) * GroSkelEntryBytes;
    for (uint32_t i = 0; i < n; ++i) {
        parents[i] = nodeBytes[i * GroSkelNodeBytes + 4];
        if (parents[i] != GRO_C_NoNode && parents[i] >= n) GRO_SKEL_REFUSE("node %u has parent %u\n", i, parents[i]);
    }
    // Without a cycle a chain of parents ends within n steps. With two nodes that name each other,
    // the walk is still inside the table after three steps and the record is refused. The range
    // check above must have passed for all nodes first, since each parent is used here as an
    // index.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t p = parents[i], steps = 0;
        while (p != GRO_C_NoNode && steps <= n) {
            p = parents[p];
            ++steps;
        }
        if (p != GRO_C_NoNode) GRO_SKEL_REFUSE("the parents of node %u form a cycle\n", i);
    }

    GRO_st_Skeleton* s = GRO_fn_pstCreateSkeleton(n, a, points);
    for (uint32_t i = 0; i < a; ++i) {
        GRO_st_SkeletonEntry& e = s->m_astEntries[i];
        e.m_ulId = data.u32();
        e.m_ulSecondId = data.u32();
        e.m_ulThirdId = data.u32();
        for (MATH_st_Vector& v : e.m_astVectors) v = GroSkelVector(data);
    }
    for (uint32_t i = 0; i < n; ++i) {
        GRO_st_SkeletonNode& node = s->pstNodes()[i];
        // The block arrives uncleared from GRO_fn_pstCreateSkeleton, and the record does not
        // supply every field.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.m_ulId = data.u32();
        node.m_ucParent = data.u8();
        node.m_ucByte1 = data.u8();
        node.m_ucByte2 = data.u8();
        node.m_ucFlags = data.u8();
        node.m_stLocalPosition = GroSkelVector(data);
        // The skipped bytes keep the reader aligned with the record; without them the rotation and
        // both matrices would be read from the wrong place.
        data.skip(16);
        node.m_stLocalRotation.x = data.f32();
        node.m_stLocalRotation.y = data.f32();
        node.m_stLocalRotation.z = data.f32();
        node.m_stLocalRotation.w = data.f32();
        data.skip(16);
        GroSkelMatrix(data, &node.m_stBind);
        GroSkelMatrix(data, &node.m_stInverseBind);
        node.m_fScale = 1.0f;
    }
    for (uint32_t i = 0; i < points; ++i) {
        GRO_st_SkeletonPoint& p = s->m_pstPoints[i];
        p.m_ulId = data.u32();
        p.m_stFirst = GroSkelVector(data);
        p.m_stSecond = GroSkelVector(data);
    }
    // The word is read only when the top bit promised it, and only its lowest bit decides whether
    // a joint list follows.
    if ((c & 0x80) && (data.u32() & 1)) {
        // The joint list checks its own counts; a damaged one refuses the
        // whole skeleton, which takes back what was made for it.
        if (!GRO_fn_bReadJointList(s, data)) {
            GRO_fn_vDestroySkeleton(s);
            GRO_SKEL_REFUSE("its joint list is damaged\n");
        }
        GRO_fn_vPrepareJointList(s);
    }
    LOA_fn_vRecordRead(record);
    return s;
}

// Frees at once, whatever the reference count says; shared holders go through
// GRO_fn_vReleaseSkeleton. The joint list is freed through the skeleton, so the skeleton's own
// block goes last.
void GRO_fn_vDestroySkeleton(GRO_st_Skeleton* pstSkeleton) {
    if (!pstSkeleton) return;
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstSkeleton, BIG_g_pstReader);
    if (pstSkeleton->m_ucPointCount && pstSkeleton->m_pstPoints) MEM_fn_vFree(pstSkeleton->m_pstPoints);
    GRO_fn_vFreeJointList(pstSkeleton);
    MEM_fn_vFree(pstSkeleton);
    --GRO_g_ulLiveSkeletons;
}

void GRO_fn_vAddSkeletonRef(GRO_st_Skeleton* pstSkeleton) {
    if (pstSkeleton) ++pstSkeleton->m_uwReferenceCount;
}

// A count of 0 and a count of 1 both destroy, so a skeleton nobody has referenced yet is also
// freed by a single release.
void GRO_fn_vReleaseSkeleton(GRO_st_Skeleton* pstSkeleton) {
    if (!pstSkeleton) return;
    if (pstSkeleton->m_uwReferenceCount > 1) {
        --pstSkeleton->m_uwReferenceCount;
        return;
    }
    GRO_fn_vDestroySkeleton(pstSkeleton);
}

// Each pointer field is translated before it is followed. The nodes name their parents by index,
// so those links hold at any address.
void GRO_fn_vRelocateSkeleton(GRO_st_Skeleton* pstSkeleton) {
    if (!pstSkeleton || !MEM_fn_bBeginRelocation(pstSkeleton)) return;
    MEM_fn_vRelocate(pstSkeleton->m_pstPoints);
    MEM_fn_vRelocate(pstSkeleton->m_pstJointList);
    if (MEM_fn_bShouldFollow(pstSkeleton->m_pstJointList)) GRO_fn_vRelocateJointList(pstSkeleton->m_pstJointList);
}

void GRO_fn_vRelocateSkeletonRef(GRO_st_Skeleton** ppstField) {
    MEM_fn_vRelocate(*ppstField);
    if (MEM_fn_bShouldFollow(*ppstField)) GRO_fn_vRelocateSkeleton(*ppstField);
}

// ---- Searches --------------------------------------------------------------------------------

uint8_t GRO_fn_ucFindSkeletonNode(const GRO_st_Skeleton* pstSkeleton, uint32_t ulId) {
    // The first match wins when ids repeat. An index is at most 254, so a found node cannot be
    // confused with GRO_C_NoNode.
    for (uint32_t i = 0; i < pstSkeleton->m_ucNodeCount; ++i)
        if (pstSkeleton->pstNodes()[i].m_ulId == ulId) return static_cast<uint8_t>(i);
    return GRO_C_NoNode;
}

GRO_st_SkeletonNode* GRO_fn_pstFindSkeletonNode(GRO_st_Skeleton* pstSkeleton, uint32_t ulId) {
    const uint8_t i = GRO_fn_ucFindSkeletonNode(pstSkeleton, ulId);
    return i == GRO_C_NoNode ? nullptr : &pstSkeleton->pstNodes()[i];
}

namespace {
// The member pointer selects which of the three ids is compared. The count is clamped because
// GRO_fn_pstCreateSkeleton accepts any entry count, while the array has room for
// GRO_C_SkeletonMaxEntries.
uint8_t GroSkelFindEntry(const GRO_st_Skeleton* s, uint32_t id, uint32_t GRO_st_SkeletonEntry::*field) {
    const uint32_t n = s->m_ucEntryCount < GRO_C_SkeletonMaxEntries ? s->m_ucEntryCount : GRO_C_SkeletonMaxEntries;
    for (uint32_t i = 0; i < n; ++i)
        if (s->m_astEntries[i].*field == id) return static_cast<uint8_t>(i);
    return GRO_C_NoEntry;
}
}  // namespace

uint8_t GRO_fn_ucFindSkeletonEntry(const GRO_st_Skeleton* pstSkeleton, uint32_t ulId) {
    return GroSkelFindEntry(pstSkeleton, ulId, &GRO_st_SkeletonEntry::m_ulId);
}
uint8_t GRO_fn_ucFindSkeletonEntrySecond(const GRO_st_Skeleton* pstSkeleton, uint32_t ulId) {
    return GroSkelFindEntry(pstSkeleton, ulId, &GRO_st_SkeletonEntry::m_ulSecondId);
}
uint8_t GRO_fn_ucFindSkeletonEntryThird(const GRO_st_Skeleton* pstSkeleton, uint32_t ulId) {
    return GroSkelFindEntry(pstSkeleton, ulId, &GRO_st_SkeletonEntry::m_ulThirdId);
}
GRO_st_SkeletonEntry* GRO_fn_pstFindSkeletonEntry(GRO_st_Skeleton* pstSkeleton, uint32_t ulId) {
    const uint8_t i = GRO_fn_ucFindSkeletonEntry(pstSkeleton, ulId);
    return i == GRO_C_NoEntry ? nullptr : &pstSkeleton->m_astEntries[i];
}

// ---- Children --------------------------------------------------------------------------------

uint8_t GRO_fn_ucNextChildAfter(const GRO_st_Skeleton* pstSkeleton, uint8_t ucStart, uint8_t ucParent) {
    // The sum is made in 32 bits, so a start of 255 gives 256 and ends the search instead of
    // wrapping to node 0.
    for (uint32_t i = uint32_t(ucStart) + 1; i < pstSkeleton->m_ucNodeCount; ++i)
        if (pstSkeleton->pstNodes()[i].m_ucParent == ucParent) return static_cast<uint8_t>(i);
    return GRO_C_NoNode;
}

// The cursor is reset before anything can fail, so an unsuccessful call leaves the iteration idle.
// GRO_C_NoNode is not accepted as a parent, so roots cannot be listed this way.
uint8_t GRO_fn_ucFirstChild(const GRO_st_Skeleton* pstSkeleton, uint8_t ucParent) {
    GroSkelChildCursor& c = t_stGroSkelCursor;
    c.m_ucParent = ucParent;
    c.m_ucIndex = GRO_C_NoNode;
    if (ucParent >= pstSkeleton->m_ucNodeCount) return GRO_C_NoNode;
    for (uint32_t i = 0; i < pstSkeleton->m_ucNodeCount; ++i)
        if (pstSkeleton->pstNodes()[i].m_ucParent == ucParent) {
            c.m_ucIndex = static_cast<uint8_t>(i);
            return c.m_ucIndex;
        }
    return GRO_C_NoNode;
}

// The cursor does not remember the skeleton: pass the one given to GRO_fn_ucFirstChild, and start
// no other iteration on this thread in between. With parents {255, 0, 0}, the children of node 0
// come as 1, 2, then GRO_C_NoNode, which repeats until a new start.
uint8_t GRO_fn_ucNextChild(const GRO_st_Skeleton* pstSkeleton) {
    GroSkelChildCursor& c = t_stGroSkelCursor;
    if (c.m_ucIndex == GRO_C_NoNode || c.m_ucParent >= pstSkeleton->m_ucNodeCount) return GRO_C_NoNode;
    c.m_ucIndex = GRO_fn_ucNextChildAfter(pstSkeleton, c.m_ucIndex, c.m_ucParent);
    return c.m_ucIndex;
}

// Roots and indices out of range count as last.
bool GRO_fn_bIsLastChild(const GRO_st_Skeleton* pstSkeleton, uint8_t ucNode) {
    if (ucNode >= pstSkeleton->m_ucNodeCount) return true;
    const uint8_t parent = pstSkeleton->pstNodes()[ucNode].m_ucParent;
    if (parent == GRO_C_NoNode) return true;
    return GRO_fn_ucNextChildAfter(pstSkeleton, ucNode, parent) == GRO_C_NoNode;
}

// ---- Nodes -----------------------------------------------------------------------------------

void GRO_fn_vCopySkeletonNode(GRO_st_Skeleton* pstSkeleton, uint8_t ucIndex, const GRO_st_SkeletonNode* pstSource) {
    // The parent index is copied along unchecked, so this can change the hierarchy.
    if (ucIndex < pstSkeleton->m_ucNodeCount) pstSkeleton->pstNodes()[ucIndex] = *pstSource;
}

// Built from local rotation and position alone; m_fScale takes no part. An index out of range
// gives identity.
void GRO_fn_vGetNodeLocalMatrix(const GRO_st_Skeleton* pstSkeleton, uint8_t ucNode, MATH_st_Matrix* pstOut) {
    if (ucNode >= pstSkeleton->m_ucNodeCount) {
        MATH_fn_vSetIdentity(pstOut);
        return;
    }
    const GRO_st_SkeletonNode& n = pstSkeleton->pstNodes()[ucNode];
    MATH_fn_vQuaternionToMatrix(pstOut, &n.m_stLocalRotation, 1);
    pstOut->T = n.m_stLocalPosition;
    pstOut->Tw = 1.0f;
}

// Combines the local matrices of the ancestors, nearest first, and leaves out the node's own. A
// root gets identity.
void GRO_fn_vGetNodeParentChain(const GRO_st_Skeleton* pstSkeleton, uint8_t ucNode, MATH_st_Matrix* pstOut) {
    MATH_fn_vSetIdentity(pstOut);
    if (ucNode >= pstSkeleton->m_ucNodeCount) return;
    uint8_t p = pstSkeleton->pstNodes()[ucNode].m_ucParent;
    // A hand-built skeleton may hold a cycle: the walk stops after as many
    // steps as there are nodes.
    for (uint32_t steps = 0; p < pstSkeleton->m_ucNodeCount && steps < pstSkeleton->m_ucNodeCount; ++steps) {
        MATH_st_Matrix local, product;
        GRO_fn_vGetNodeLocalMatrix(pstSkeleton, p, &local);
        MATH_fn_vMulMatrix(&product, pstOut, &local);
        *pstOut = product;
        p = pstSkeleton->pstNodes()[p].m_ucParent;
    }
}

// For node 2 under 1 under 0, the operands are local 2, then the chain of local 1 and local 0, in
// the same order the chain itself uses.
void GRO_fn_vGetNodeRestMatrix(const GRO_st_Skeleton* pstSkeleton, uint8_t ucNode, MATH_st_Matrix* pstOut) {
    MATH_st_Matrix local, chain;
    GRO_fn_vGetNodeLocalMatrix(pstSkeleton, ucNode, &local);
    GRO_fn_vGetNodeParentChain(pstSkeleton, ucNode, &chain);
    MATH_fn_vMulMatrix(pstOut, &local, &chain);
}
