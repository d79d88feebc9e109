/*
 * Reads a skeleton's joint list from a byte stream and derives from the node tree what the stream
 * does not hold. Reading checks counts, sizes and node numbers first and hangs the list on the
 * skeleton only at the end. Preparing then fills in parents, rest poses, inverse values and node
 * flags, so it needs the nodes' parents and local transforms in place. Throughout, the driven
 * entries come first, in slots 0 to the driven count, and the others follow them.
 */
#include "engine/rendering/models/detail/GRO_JointList.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/models/detail/GRO_Skeleton.h"
#include "engine/foundation/memory/MEM.h"

namespace {

constexpr float GroJointPi = 3.1415927f;

float GroJointLength(const MATH_st_Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The rest pose of an entry from its node's local transform.
void GroJointRestFromNode(GRO_st_JointEntry* e, const GRO_st_SkeletonNode& node) {
    // The rest length is the node's distance from its parent: a local position of (3, 4, 0) gives
    // 5.
    e->m_fRestLength = GroJointLength(node.m_stLocalPosition);
    e->m_stRestOrientation = node.m_stLocalRotation;
}

// A leaf is a node that no other node of the skeleton names as parent, whether or not its children
// are in the joint list.
bool GroJointIsLeaf(const GRO_st_Skeleton* s, uint8_t node) {
    for (uint32_t i = 0; i < s->m_ucNodeCount; ++i)
        if (s->pstNodes()[i].m_ucParent == node) return false;
    return true;
}

}  // namespace

bool GRO_fn_bReadJointList(GRO_st_Skeleton* pstSkeleton, ByteReader& data) {
    const uint32_t flags = data.u32();
    const uint8_t count = data.u8();
    const uint8_t driven = data.u8();
    if (!data.ok()) {
        DBG_fn_vError("skeleton: the joint list's counts are cut\n");
        return false;
    }
    // The driven count is later used as a bound into the entries, so it must not pass their
    // number.
    if (driven > count) {
        DBG_fn_vError("skeleton: the joint list drives %u of its %u entries\n", driven, count);
        return false;
    }
    if (!data.has(size_t(count) * GRO_C_JointEntryBytes)) {
        DBG_fn_vError("skeleton: %u joint entries run past the data\n", count);
        return false;
    }
    // The entries are checked before anything is allocated.
    const uint8_t* bytes = data.cursor();
    for (uint32_t i = 0; i < count; ++i) {
        // The node number is the first byte of an entry. Only the cursor is used here, so the
        // reader still stands at the first entry afterwards. The skeleton's node count must
        // already be set.
        const uint8_t node = bytes[i * GRO_C_JointEntryBytes];
        if (node >= pstSkeleton->m_ucNodeCount) {
            DBG_fn_vError("skeleton: joint entry %u names node %u of %u\n", i, node, pstSkeleton->m_ucNodeCount);
            return false;
        }
    }
    ByteReader entries = count ? data.sub(size_t(count) * GRO_C_JointEntryBytes) : ByteReader();

    uint32_t extraFlags = 0;
    uint16_t extraCount = 0;
    ByteReader extraBytes;
    // Bit 0 of the list's flags announces an extra block with flags of its own, and bit 0 of those
    // announces a 16-bit count and the entries.
    if (flags & 1) {
        extraFlags = data.u32();
        if (data.ok() && (extraFlags & 1)) {
            extraCount = data.u16();
            // A count that is itself cut fails ok() and falls through to the message below.
            if (data.ok() && !data.has(size_t(extraCount) * GRO_C_JointExtraEntryBytes)) {
                DBG_fn_vError("skeleton: %u extra joint entries run past the data\n", extraCount);
                return false;
            }
            if (extraCount) extraBytes = data.sub(size_t(extraCount) * GRO_C_JointExtraEntryBytes);
        }
        if (!data.ok()) {
            DBG_fn_vError("skeleton: the joint list's extra list is cut\n");
            return false;
        }
    }

    // Every failing return lies above this line, so a refused list leaves nothing to free and the
    // skeleton unchanged.
    auto* list = static_cast<GRO_st_JointList*>(MEM_fn_pvAlloc(sizeof(GRO_st_JointList)));
    std::memset(static_cast<void*>(list), 0, sizeof(*list));
    list->m_ucEntryCount = count;
    list->m_ucDrivenCount = driven;
    if (count) {
        list->m_pstEntries = static_cast<GRO_st_JointEntry*>(MEM_fn_pvAlloc(sizeof(GRO_st_JointEntry) * count));
        std::memset(static_cast<void*>(list->m_pstEntries), 0, sizeof(GRO_st_JointEntry) * count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        GRO_st_JointEntry& e = list->m_pstEntries[i];
        e.m_ucNode = entries.u8();
        e.m_ucFlags = entries.u8();
        e.m_ulMask = entries.u32();
        // Stored as values 1, 2, 3, 5, 6, 7, then 4.
        static constexpr int kOrder[7] = {0, 1, 2, 4, 5, 6, 3};
        for (int k : kOrder) e.m_afValues[k] = entries.f32();
        e.m_fAngleLimit = entries.f32();
        // The stored limit is read in either case to keep the reader in step. Without the flag it
        // becomes pi, whose cosine, -1, is the lowest there is.
        if (!(e.m_ucFlags & GRO_C_JointHasAngleLimit)) e.m_fAngleLimit = GroJointPi;
        // An entry is 46 bytes; the 8 after the angle limit are not read.
        entries.skip(8);
        // Identity until GRO_fn_vPrepareJointList puts the node's local rotation here.
        e.m_stRestOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    if (flags & 1) {
        // The extra list exists whenever bit 0 is set, even with no entries; its pointer is then
        // null.
        auto* extra = static_cast<GRO_st_JointExtraList*>(MEM_fn_pvAlloc(sizeof(GRO_st_JointExtraList)));
        extra->m_uwCount = extraCount;
        extra->m_pstEntries = nullptr;
        if (extraCount) {
            extra->m_pstEntries =
                static_cast<GRO_st_JointExtraEntry*>(MEM_fn_pvAlloc(sizeof(GRO_st_JointExtraEntry) * extraCount));
            for (uint32_t i = 0; i < extraCount; ++i) {
                GRO_st_JointExtraEntry& x = extra->m_pstEntries[i];
                x.m_ucFirst = extraBytes.u8();
                x.m_ucSecond = extraBytes.u8();
                x.m_fFirst = extraBytes.f32();
                x.m_fSecond = extraBytes.f32();
                x.m_ulFirst = extraBytes.u32();
                x.m_fThird = extraBytes.f32();
                x.m_ulSecond = extraBytes.u32();
            }
        }
        list->m_pstExtra = extra;
    }
    pstSkeleton->m_pstJointList = list;
    return true;
}

void GRO_fn_vPrepareJointList(GRO_st_Skeleton* pstSkeleton) {
    GRO_st_JointList* l = pstSkeleton ? pstSkeleton->m_pstJointList : nullptr;
    if (!l) return;
    GRO_st_SkeletonNode* nodes = pstSkeleton->pstNodes();
    l->m_ucCombinedFlags = 0;
    l->m_ulCombinedMasks = 0;
    // Only the entries after the driven ones count towards the combined flags and masks.
    for (uint32_t i = l->m_ucDrivenCount; i < l->m_ucEntryCount; ++i) {
        l->m_ucCombinedFlags |= l->m_pstEntries[i].m_ucFlags;
        l->m_ulCombinedMasks |= l->m_pstEntries[i].m_ulMask;
    }
    for (uint32_t i = 0; i < l->m_ucEntryCount; ++i) {
        GRO_st_JointEntry& e = l->m_pstEntries[i];
        e.m_fInverseValue1 = 1.0f / e.m_afValues[0];
        e.m_fCosAngleLimit = std::cos(e.m_fAngleLimit);
        uint8_t& f = nodes[e.m_ucNode].m_ucFlags;
        f |= GRO_C_NodeInJointList;
        // Both marks are set or cleared outright, so preparing again after a change leaves no
        // stale bit.
        f = uint8_t(i < l->m_ucDrivenCount ? (f | GRO_C_NodeDrivenJoint) : (f & ~GRO_C_NodeDrivenJoint));
        f = uint8_t(GroJointIsLeaf(pstSkeleton, e.m_ucNode) ? (f | GRO_C_NodeLeafJoint) : (f & ~GRO_C_NodeLeafJoint));
    }
    for (uint32_t i = 0; i < l->m_ucDrivenCount; ++i) {
        GRO_st_JointEntry& e = l->m_pstEntries[i];
        const GRO_st_SkeletonNode& node = nodes[e.m_ucNode];
        // A driven entry's parent is its node's parent node (not an entry).
        e.m_ucParentEntry = node.m_ucParent;
        GroJointRestFromNode(&e, node);
    }
    for (uint32_t i = l->m_ucDrivenCount; i < l->m_ucEntryCount; ++i) {
        GRO_st_JointEntry& e = l->m_pstEntries[i];
        const GRO_st_SkeletonNode& node = nodes[e.m_ucNode];
        e.m_ucParentEntry = 0;
        // Here the parent is an entry index, found only among earlier entries, driven ones
        // included. With entries for nodes 7, 2 and 3, and node 2 the parent of node 3, the third
        // entry gets 1. If no earlier entry matches, it stays 0.
        for (uint32_t k = 0; k < i; ++k)
            if (l->m_pstEntries[k].m_ucNode == node.m_ucParent) {
                e.m_ucParentEntry = uint8_t(k);
                break;
            }
        // A root has no parent to keep a distance from, so its rest pose is length 0 and no
        // rotation.
        if (node.m_ucParent == GRO_C_NoNode) {
            e.m_fRestLength = 0.0f;
            e.m_stRestOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
        } else {
            GroJointRestFromNode(&e, node);
        }
    }
}

void GRO_fn_vFreeJointList(GRO_st_Skeleton* pstSkeleton) {
    GRO_st_JointList* l = pstSkeleton ? pstSkeleton->m_pstJointList : nullptr;
    if (!l) return;
    // The inner arrays go before the structures that point to them.
    if (l->m_pstEntries) MEM_fn_vFree(l->m_pstEntries);
    if (l->m_pstExtra) {
        if (l->m_pstExtra->m_pstEntries) MEM_fn_vFree(l->m_pstExtra->m_pstEntries);
        MEM_fn_vFree(l->m_pstExtra);
    }
    MEM_fn_vFree(l);
    pstSkeleton->m_pstJointList = nullptr;
    for (uint32_t i = 0; i < pstSkeleton->m_ucNodeCount; ++i)
        pstSkeleton->pstNodes()[i].m_ucFlags &= uint8_t(~(GRO_C_NodeInJointList | GRO_C_NodeDrivenJoint));
}

void GRO_fn_vRelocateJointList(GRO_st_JointList* pstList) {
    if (!pstList || !MEM_fn_bBeginRelocation(pstList)) return;
    MEM_fn_vRelocate(pstList->m_pstEntries);
    MEM_fn_vRelocate(pstList->m_pstExtra);
    // Taken after the field has been relocated, so that the new address is the one followed.
    GRO_st_JointExtraList* x = pstList->m_pstExtra;
    if (MEM_fn_bShouldFollow(x) && MEM_fn_bBeginRelocation(x)) MEM_fn_vRelocate(x->m_pstEntries);
}
