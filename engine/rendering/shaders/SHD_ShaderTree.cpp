/*
 * Reads shader trees from a binary or a text form, keeps the node array they live in and derives
 * flags from their nodes. Both readers run the same path: check the header, make a zeroed array,
 * create each node and store its links as numbers, then let tree_bResolve refuse cycles and turn
 * the numbers into pointers. A refusal after the array is made goes through tree_vDiscard and
 * leaves the tree empty. The rest adds, removes, finds, moves and frees nodes, scans them for
 * colours, deformations and used resources, and relocates the tree's pointers.
 */
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/shaders/detail/SHD_FileArchive.h"
#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"

namespace {

// While a tree is read, each link holds its source as index plus one in the
// pointer field; these turn it back and forth.
uint32_t tree_ulLinkIndex(const SHD_st_InputLink& link) {
    // Source node 4 is held as 5, and 0 means unconnected. The narrowing loses nothing, because
    // the stored value came from a uint32_t in tree_poIndexAsSource.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(link.poSource));
}
// The result is a number in a pointer's clothes: it must not be dereferenced before tree_bResolve
// has replaced it.
SHD_cl_ShaderNode* tree_poIndexAsSource(uint32_t ulIndexPlusOne) {
    return reinterpret_cast<SHD_cl_ShaderNode*>(static_cast<uintptr_t>(ulIndexPlusOne));
}

// Whether, in a graph of ulCount nodes whose edges are given by
// source(i, k) (index plus one, 0 none, for input k of node i), a node can
// reach itself. Iterative, so a long chain costs no stack.
template <class InputCount, class Source>
bool tree_bHasCycle(uint32_t ulCount, InputCount&& inputCount, Source&& source) {
    if (ulCount == 0) return false;
    // 0 unvisited, 1 on the current path, 2 done.
    auto* state = static_cast<uint8_t*>(MEM_fn_pvAlloc(ulCount));
    std::memset(state, 0, ulCount);
    struct Frame {
        uint32_t ulNode;
        uint32_t ulNext;
    };
    // One frame per node is enough: a node is pushed only in state 0 and leaves that state at
    // once, so none is pushed twice. The array therefore never grows, and the reference to the top
    // frame stays valid.
    auto* stack = static_cast<Frame*>(MEM_fn_pvAlloc(ulCount * sizeof(Frame)));
    bool cycle = false;
    for (uint32_t start = 0; start < ulCount && !cycle; ++start) {
        // Each unvisited node starts a walk of its own, so that cycles in parts the root doesn't
        // reach are found as well.
        if (state[start]) continue;
        uint32_t depth = 0;
        stack[depth++] = {start, 0};
        state[start] = 1;
        while (depth && !cycle) {
            Frame& top = stack[depth - 1];
            if (top.ulNext >= inputCount(top.ulNode)) {
                state[top.ulNode] = 2;
                --depth;
                continue;
            }
            // The input counter moves on before any push, so that a node whose source is finished
            // resumes at its next input. Taking the same input again would never end the loop.
            const uint32_t next = source(top.ulNode, top.ulNext++);
            if (next == 0 || next > ulCount) continue;
            const uint32_t index = next - 1;
            // Only a source still on the current path closes a loop. With node 0 reading node 1
            // and node 1 reading node 0, the walk marks both 1, then finds node 0 in state 1. A
            // node shared by two readers is in state 2 when met the second time, which is no
            // cycle.
            if (state[index] == 1) {
                cycle = true;
            } else if (state[index] == 0) {
                state[index] = 1;
                stack[depth++] = {index, 0};
            }
        }
    }
    MEM_fn_vFree(stack);
    MEM_fn_vFree(state);
    return cycle;
}

// Accepts null, so that a cycle check can pass over empty slots of the node array.
uint32_t tree_ulInputCount(const SHD_cl_ShaderNode* node) { return node ? node->m_ulInputCount : 0; }

// A tree read so far with its links still as indexes: clears them and frees
// everything, leaving the tree empty.
void tree_vDiscard(SHD_st_ShaderTree* tree) {
    for (uint32_t i = 0; i < tree->m_uiNbNodes; ++i) {
        SHD_cl_ShaderNode* node = tree->m_ppoNodes ? tree->m_ppoNodes[i] : nullptr;
        if (!node) continue;
        // The links hold indexes here, not addresses, so they are zeroed before the nodes are
        // deleted: nothing run by the deletion can then follow one. Slots not read yet are null
        // and are skipped above.
        for (uint32_t k = 0; k < node->m_ulInputCount; ++k) node->m_pstInputs[k].poSource = nullptr;
    }
    tree->m_poRoot = nullptr;
    SHD_fn_vFreeShaderTreeNodes(tree);
}

// Checks and resolves a tree whose nodes are all read and whose links hold
// indexes: no cycle, then pointers and the root.
bool tree_bResolve(SHD_st_ShaderTree* tree, uint32_t ulRootPlusOne, const char* szForm) {
    // Needs every slot filled and every link at most the node count, which the readers and
    // tree_bStoreLink see to. The cycle check is the only way to fail and comes before the first
    // link is changed, so after a failure all links are still indexes, as tree_vDiscard expects.
    SHD_cl_ShaderNode** nodes = tree->m_ppoNodes;
    const bool cycle = tree_bHasCycle(
        tree->m_uiNbNodes, [nodes](uint32_t i) { return tree_ulInputCount(nodes[i]); },
        [nodes](uint32_t i, uint32_t k) { return tree_ulLinkIndex(nodes[i]->m_pstInputs[k]); });
    if (cycle) {
        DBG_fn_vError("[SHD tree] %s tree refused: a node can reach itself through its inputs\n", szForm);
        return false;
    }
    for (uint32_t i = 0; i < tree->m_uiNbNodes; ++i) {
        SHD_cl_ShaderNode* node = nodes[i];
        for (uint32_t k = 0; k < node->m_ulInputCount; ++k) {
            const uint32_t index = tree_ulLinkIndex(node->m_pstInputs[k]);
            // A stored 3 becomes nodes[2], and 0 becomes null.
            node->m_pstInputs[k].poSource = index ? nodes[index - 1] : nullptr;
        }
    }
    tree->m_poRoot = ulRootPlusOne ? nodes[ulRootPlusOne - 1] : nullptr;
    return true;
}

// Starts a read: any nodes the tree held are freed, the array made.
void tree_vAllocNodes(SHD_st_ShaderTree* tree, uint32_t ulCount) {
    SHD_fn_vFreeShaderTreeNodes(tree);
    // The extra slot keeps the allocation from being empty for a tree of no nodes. The array is
    // zeroed and the full count set at once, so a read that stops halfway can be discarded by
    // walking all slots and skipping the null ones.
    tree->m_ppoNodes = static_cast<SHD_cl_ShaderNode**>(MEM_fn_pvAlloc((ulCount + 1) * sizeof(SHD_cl_ShaderNode*)));
    std::memset(tree->m_ppoNodes, 0, (ulCount + 1) * sizeof(SHD_cl_ShaderNode*));
    tree->m_uiNbNodes = ulCount;
}

// Stores one link as read; false (with a message) when a value is out of range.
bool tree_bStoreLink(SHD_cl_ShaderNode* node, uint32_t k, uint32_t source, uint32_t output, uint32_t swizzle,
                     uint32_t count, uint32_t nodeIndex, const char* form) {
    // The limit itself is allowed, since the value is an index plus one: in a tree of 5 nodes, 5
    // names the last node and 6 is refused. A source may come later in the array than its reader,
    // which is why pointers have to wait for tree_bResolve.
    if (source > count) {
        DBG_fn_vError("[SHD tree] %s tree refused: node %u input %u names node %u of %u\n", form, nodeIndex, k, source,
                      count);
        return false;
    }
    if (swizzle > SHD_k_MaxSwizzle) {
        DBG_fn_vError("[SHD tree] %s tree refused: node %u input %u has swizzle %u\n", form, nodeIndex, k, swizzle);
        return false;
    }
    // Output names and types exist for four outputs only.
    if (output >= SHD_k_MaxOutputs) {
        DBG_fn_vError("[SHD tree] %s tree refused: node %u input %u reads output %u\n", form, nodeIndex, k, output);
        return false;
    }
    // The caller must keep k below the node's input count: the binary reader checks its link count
    // first, and the text reader loops over the inputs the node has.
    SHD_st_InputLink* link = node->pstGetInput(k);
    link->poSource = tree_poIndexAsSource(source);
    link->ulOutput = output;
    link->ulSelector = swizzle;
    return true;
}

}  // namespace

// ---- Binary form ------------------------------------------------------------------------------

bool SHD_fn_bReadShaderTree(SHD_st_ShaderTree* pstTree, ByteReader& roData, uint8_t ucFormat) {
    const uint32_t version = roData.u32();
    uint32_t treeVersion = pstTree->mui_ThisVersionNumber;
    // Data of version 257 or lower has no word for the tree version, so the number already in the
    // tree stands. Reading the word regardless would shift the flags, count and root that follow.
    if (version > 257) treeVersion = roData.u32();
    uint32_t flags = roData.u32();
    const uint32_t count = roData.u32();
    const uint32_t rootPlusOne = roData.u32();
    if (!roData.ok()) {
        DBG_fn_vError("[SHD tree] binary tree refused: its header lies past the data\n");
        return false;
    }
    // A node record takes at least 12 bytes (name length, name end, input count).
    if (count > SHD_k_MaxTreeNodes || count > roData.remaining() / 12) {
        DBG_fn_vError("[SHD tree] binary tree refused: %u nodes (at most %u, and what the data holds)\n", count,
                      SHD_k_MaxTreeNodes);
        return false;
    }
    if (rootPlusOne > count) {
        DBG_fn_vError("[SHD tree] binary tree refused: root index %u of %u nodes\n", rootPlusOne, count);
        return false;
    }
    // The refusals above leave the tree's former nodes in place. From here on they are gone, and
    // each failure has to call tree_vDiscard. The flags stay in a local until the end, because
    // this call zeroes those of the tree.
    tree_vAllocNodes(pstTree, count);
    pstTree->mui_ThisVersionNumber = treeVersion;
    // Decides the size of a link record: three words (source, output, swizzle) with the flag, two
    // without it, where output 0 is assumed.
    const bool outputNumbers = (flags & SHD_k_TreeOutputNumbers) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = roData.u32();
        if (!roData.ok() || length > SHD_k_MaxTypeNameLength) {
            DBG_fn_vError("[SHD tree] binary tree refused: node %u has a type name of %u bytes\n", i, length);
            tree_vDiscard(pstTree);
            return false;
        }
        const uint8_t* name = roData.view(length);
        // The zero after the name, then up to the next multiple of 4.
        roData.skip(1);
        // Pads by the offset in the reader, not by the name's length. A 5-byte name starting at
        // offset 4 ends at 9, its zero takes the offset to 10, and 10 & 3 is 2, so 2 more bytes
        // are skipped to reach 12. At a multiple of 4 nothing is skipped.
        if (roData.ok() && (roData.offset() & 3)) roData.skip(4 - (roData.offset() & 3));
        if (!roData.ok()) {
            DBG_fn_vError("[SHD tree] binary tree refused: the type name of node %u lies past the data\n", i);
            tree_vDiscard(pstTree);
            return false;
        }
        // The length goes along because the zero after the name was skipped without checking that
        // it is one.
        const int32_t type = SHD_fn_lFindNodeType(reinterpret_cast<const char*>(name), length);
        if (type < 0) {
            // The name as printable text, cut, for the message.
            char shown[65];
            const uint32_t shownLength = std::min<uint32_t>(length, 64);
            for (uint32_t c = 0; c < shownLength; ++c) shown[c] = name[c] >= 0x20 && name[c] < 0x7F ? name[c] : '?';
            shown[shownLength] = 0;
            DBG_fn_vError("[SHD tree] binary tree refused: node %u has the unknown type \"%s\"\n", i, shown);
            tree_vDiscard(pstTree);
            return false;
        }
        SHD_cl_ShaderNode* node = SHD_fn_poCreateShaderNode(static_cast<uint32_t>(type), nullptr);
        // Stored as soon as it exists, so that tree_vDiscard frees it if a later step fails. The
        // array already has its final size, so SHD_fn_vAddTreeNode, which appends, isn't used.
        pstTree->m_ppoNodes[i] = node;
        // Set from the node itself, so the flag holds even when the stored flags lack it.
        if (type == eSID_ProjectiveTex) flags |= SHD_k_TreeProjectiveTex;
        // Fewer links than inputs are accepted, and the inputs left over stay as the node was
        // created. More are refused, as they would be stored past the node's inputs.
        const uint32_t links = roData.u32();
        if (!roData.ok() || links > node->ulGetInputCount()) {
            DBG_fn_vError("[SHD tree] binary tree refused: node %u (%s) has %u links for %u inputs\n", i,
                          SHD_fn_pstGetNodeDescriptor(static_cast<uint32_t>(type))->szEnumName, links,
                          node->ulGetInputCount());
            tree_vDiscard(pstTree);
            return false;
        }
        for (uint32_t k = 0; k < links; ++k) {
            const uint32_t source = roData.u32();
            const uint32_t output = outputNumbers ? roData.u32() : 0;
            const uint32_t swizzle = roData.u32();
            if (!roData.ok()) {
                DBG_fn_vError("[SHD tree] binary tree refused: the links of node %u lie past the data\n", i);
                tree_vDiscard(pstTree);
                return false;
            }
            if (!tree_bStoreLink(node, k, source, output, swizzle, count, i, "binary")) {
                tree_vDiscard(pstTree);
                return false;
            }
        }
        if (!node->bReadParamsBinary(roData, ucFormat) || !roData.ok()) {
            DBG_fn_vError("[SHD tree] binary tree refused: the parameters of node %u (%s) lie past the data or are "
                          "out of range\n",
                          i, SHD_fn_pstGetNodeDescriptor(static_cast<uint32_t>(type))->szEnumName);
            tree_vDiscard(pstTree);
            return false;
        }
        if (!node->bParamsInRange()) {
            DBG_fn_vError("[SHD tree] binary tree refused: node %u uses a texture stage or UV channel above %u\n", i,
                          SHD_k_StageCount - 1);
            tree_vDiscard(pstTree);
            return false;
        }
    }
    // Written only after the loop, as nodes may have added SHD_k_TreeProjectiveTex to the flags on
    // the way.
    pstTree->m_uiFlags = flags;
    if (!tree_bResolve(pstTree, rootPlusOne, "binary")) {
        tree_vDiscard(pstTree);
        return false;
    }
    return true;
}

// ---- Text form ----------------------------------------------------------------------------------

bool SHD_fn_bReadShaderTreeText(SHD_st_ShaderTree* pstTree, SHD_cl_FileArchive& roArchive) {
    // Each return after this one has to pop the position again. The refusals before the loop do so
    // themselves, and the rest share the pop after it.
    if (!roArchive.bPushPosition()) return false;
    // The tree's own values serve as the starting point for the reads below. The flags must be
    // copied now, because tree_vAllocNodes zeroes them.
    uint32_t flags = pstTree->m_uiFlags;
    uint32_t version = pstTree->mui_ThisVersionNumber;
    uint32_t count = 0;
    int32_t rootPlusOne = 0;
    roArchive.bReadU32("m_uiFlags", &flags);
    roArchive.bReadU32("mui_ThisVersionNumber", &version);
    roArchive.bReadU32("m_uiNbNodes", &count);
    roArchive.bReadInt("m_pShaderTree", &rootPlusOne);
    if (count > SHD_k_MaxTreeNodes) {
        DBG_fn_vError("[SHD tree] text tree refused: %u nodes (at most %u)\n", count, SHD_k_MaxTreeNodes);
        roArchive.vPopPosition();
        return false;
    }
    // The root is read signed, so a negative value is caught before the cast. 0 is allowed and
    // gives a tree without a root.
    if (rootPlusOne < 0 || static_cast<uint32_t>(rootPlusOne) > count) {
        DBG_fn_vError("[SHD tree] text tree refused: root index %d of %u nodes\n", rootPlusOne, count);
        roArchive.vPopPosition();
        return false;
    }
    tree_vAllocNodes(pstTree, count);
    pstTree->mui_ThisVersionNumber = version;
    const bool outputNumbers = (flags & SHD_k_TreeOutputNumbers) != 0;
    bool allFound = true;
    bool refused = false;
    char name[32];
    for (uint32_t i = 0; i < count && !refused; ++i) {
        // Sections are named by number, such as Node000012. The buffer is used again for the input
        // names, which is fine once the node's section has been entered.
        std::snprintf(name, sizeof name, "Node%06u", i);
        // A missing node fails the tree, whose nodes are then all freed:
        // looking for the others would change nothing.
        if (!roArchive.bEnterSection(name)) {
            allFound = false;
            break;
        }
        char typeName[SHD_k_MaxTypeNameLength + 1] = "";
        roArchive.bReadString("m_ShaderIDName", typeName, sizeof typeName);
        const int32_t type = SHD_fn_lFindNodeType(typeName);
        if (type < 0) {
            DBG_fn_vError("[SHD tree] text tree refused: node %u has the unknown type \"%.64s\"\n", i, typeName);
            refused = true;
            // The break skips the vLeaveSection at the end of the loop body, so the node's section
            // is left here.
            roArchive.vLeaveSection();
            break;
        }
        SHD_cl_ShaderNode* node = SHD_fn_poCreateShaderNode(static_cast<uint32_t>(type), nullptr);
        pstTree->m_ppoNodes[i] = node;
        if (type == eSID_ProjectiveTex) flags |= SHD_k_TreeProjectiveTex;
        for (uint32_t k = 0; k < node->ulGetInputCount() && !refused; ++k) {
            std::snprintf(name, sizeof name, "Input%06u", k);
            // A missing input section is no error, unlike a missing node: the input stays as the
            // node was created, and the loop goes on with the next one.
            if (!roArchive.bEnterSection(name)) continue;
            int32_t source = 0;
            int32_t output = 0;
            int32_t swizzle = 0;
            roArchive.bReadInt("InputNodePlusOne", &source);
            if (outputNumbers) roArchive.bReadInt("InputNodeOutputNum", &output);
            roArchive.bReadInt("swizzle", &swizzle);
            // Negative values are as far out of range as large ones.
            if (!tree_bStoreLink(node, k, static_cast<uint32_t>(source), static_cast<uint32_t>(output),
                                 static_cast<uint32_t>(swizzle), count, i, "text"))
                refused = true;
            // Left even when the link was refused, so that entering and leaving stay paired. The
            // refused flag ends both loops.
            roArchive.vLeaveSection();
        }
        // The section is optional, and without it the node keeps the parameters it was created
        // with. vReadParamsText returns nothing, so bad stages and channels are caught by the
        // range check that follows.
        if (!refused && roArchive.bEnterSection("NodeSpecific")) {
            SHD_cl_ArchiveParamReader reader(roArchive);
            node->vReadParamsText(reader, "NodeSpecific");
            roArchive.vLeaveSection();
        }
        if (!refused && !node->bParamsInRange()) {
            DBG_fn_vError("[SHD tree] text tree refused: node %u uses a texture stage or UV channel above %u\n", i,
                          SHD_k_StageCount - 1);
            refused = true;
        }
        roArchive.vLeaveSection();
    }
    roArchive.vPopPosition();
    // Other refusals have printed their own message by now. Only a missing node section still
    // needs one.
    if (!refused && !allFound)
        DBG_fn_vError("[SHD tree] text tree refused: a node section of its %u nodes is missing\n", count);
    // A tree with a node missing keeps no nodes: its links could name it.
    if (refused || !allFound) {
        tree_vDiscard(pstTree);
        return false;
    }
    pstTree->m_uiFlags = flags;
    if (!tree_bResolve(pstTree, static_cast<uint32_t>(rootPlusOne), "text")) {
        tree_vDiscard(pstTree);
        return false;
    }
    // Follows the root's links, so it has to come after tree_bResolve has made them pointers.
    SHD_fn_vUpdateTreeFlags(pstTree);
    return true;
}

// ---- The node array ------------------------------------------------------------------------------

void SHD_fn_vAddTreeNode(SHD_st_ShaderTree* pstTree, SHD_cl_ShaderNode* poNode) {
    // Grows the array by one slot, which may move it: a copy of m_ppoNodes kept from before the
    // call can be stale. The node must not be null and belongs to the tree from now on, since
    // SHD_fn_vFreeShaderTreeNodes deletes it.
    pstTree->m_ppoNodes = static_cast<SHD_cl_ShaderNode**>(
        MEM_fn_pvRealloc(pstTree->m_ppoNodes, (pstTree->m_uiNbNodes + 1) * sizeof(SHD_cl_ShaderNode*)));
    pstTree->m_ppoNodes[pstTree->m_uiNbNodes++] = poNode;
    if (poNode->ulGetTypeId() == eSID_ProjectiveTex) pstTree->m_uiFlags |= SHD_k_TreeProjectiveTex;
}

// Takes the node out without deleting it, so the caller has to see to it afterwards. Links to it,
// its own links and the root are cleared first, so that neither side keeps a pointer to a node
// that may be freed.
void SHD_fn_vRemoveTreeNode(SHD_st_ShaderTree* pstTree, SHD_cl_ShaderNode* poNode) {
    for (uint32_t i = 0; i < pstTree->m_uiNbNodes; ++i) {
        SHD_cl_ShaderNode* node = pstTree->m_ppoNodes[i];
        if (!node) continue;
        for (uint32_t k = 0; k < node->m_ulInputCount; ++k)
            if (node->m_pstInputs[k].poSource == poNode) node->m_pstInputs[k].poSource = nullptr;
    }
    for (uint32_t k = 0; k < poNode->m_ulInputCount; ++k) poNode->m_pstInputs[k].poSource = nullptr;
    if (pstTree->m_poRoot == poNode) pstTree->m_poRoot = nullptr;
    for (uint32_t i = 0; i < pstTree->m_uiNbNodes; ++i) {
        if (pstTree->m_ppoNodes[i] != poNode) continue;
        // Closes the gap and keeps the order: taking index 1 out of 5 nodes moves 3 pointers.
        // Later nodes drop by one, so numbers obtained earlier from SHD_fn_ulTreeNodeIndex no
        // longer fit them.
        std::memmove(pstTree->m_ppoNodes + i, pstTree->m_ppoNodes + i + 1,
                     (pstTree->m_uiNbNodes - i - 1) * sizeof(SHD_cl_ShaderNode*));
        --pstTree->m_uiNbNodes;
        return;
    }
}

// Returns the first match in array order, whether or not the root reaches it, and null if there is
// none.
SHD_cl_ShaderNode* SHD_fn_poFindTreeNodeByType(const SHD_st_ShaderTree* pstTree, uint32_t ulTypeId) {
    for (uint32_t i = 0; i < pstTree->m_uiNbNodes; ++i)
        if (pstTree->m_ppoNodes[i] && pstTree->m_ppoNodes[i]->ulGetTypeId() == ulTypeId) return pstTree->m_ppoNodes[i];
    return nullptr;
}

// Gives the index plus one, the same form as the links and root of a stored tree, which leaves 0
// free for a node that isn't in the tree.
uint32_t SHD_fn_ulTreeNodeIndex(const SHD_st_ShaderTree* pstTree, const SHD_cl_ShaderNode* poNode) {
    for (uint32_t i = 0; i < pstTree->m_uiNbNodes; ++i)
        if (pstTree->m_ppoNodes[i] == poNode) return i + 1;
    return 0;
}

// Deletes the nodes through the array, not through their links, so nodes the root doesn't reach go
// too. Resetting the pointer and the count makes a second call harmless. Every pointer to one of
// the nodes held elsewhere is dead afterwards.
void SHD_fn_vFreeShaderTreeNodes(SHD_st_ShaderTree* pstTree) {
    if (pstTree->m_ppoNodes) {
        for (uint32_t i = 0; i < pstTree->m_uiNbNodes; ++i) SHD_fn_vDeleteShaderNode(pstTree->m_ppoNodes[i]);
        MEM_fn_vFree(pstTree->m_ppoNodes);
    }
    pstTree->m_ppoNodes = nullptr;
    pstTree->m_poRoot = nullptr;
    pstTree->m_uiNbNodes = 0;
    pstTree->m_uiFlags = 0;
    pstTree->m_aulWords[0] = 0;
}

// Moves the array, count and root without copying a node, and empties the source so that the nodes
// aren't freed twice. Taking a tree from itself has to return early, as the free would destroy
// what is to be moved. The flags aren't carried over: the destination's stay at the 0 set by the
// free.
void SHD_fn_vTakeShaderTreeNodes(SHD_st_ShaderTree* pstDestination, SHD_st_ShaderTree* pstSource) {
    if (pstDestination == pstSource) return;
    SHD_fn_vFreeShaderTreeNodes(pstDestination);
    pstDestination->m_ppoNodes = pstSource->m_ppoNodes;
    pstDestination->m_uiNbNodes = pstSource->m_uiNbNodes;
    pstDestination->m_poRoot = pstSource->m_poRoot;
    pstSource->m_ppoNodes = nullptr;
    pstSource->m_uiNbNodes = 0;
    pstSource->m_poRoot = nullptr;
}

// ---- Derived flags -----------------------------------------------------------------------------------

namespace {

// Reads a colour node's parameters through its own text writer, so that the
// scan needs nothing of the class but what every node offers.
class TreeColorCapture : public SHD_cl_ParamWriter {
public:
    // Matches keys by their text and puts them in slots 0 to 4 in the order of the list. Other
    // keys are ignored, as are values of the other kinds below.
    void vWriteFloat(const char* szKey, float fValue) override {
        static const char* const kKeys[5] = {"fR", "fG", "fB", "fA", "fI"};
        for (int i = 0; i < 5; ++i)
            if (std::strcmp(szKey, kKeys[i]) == 0) m_afValues[i] = fValue;
    }
    void vWriteUnsigned(const char*, uint32_t) override {}
    void vWriteSigned(const char*, int32_t) override {}
    void vWriteName(const char*, const char*) override {}
    // What a key that is never written counts as: 0 for the first four, but 1 for fI, because the
    // scan multiplies by it.
    float m_afValues[5] = {0, 0, 0, 0, 1};
};

// SHD_k_NodeTypeCount is the answer for no root, an input number the root doesn't have, or an
// unconnected input. Callers compare with it instead of testing each case.
uint32_t tree_ulSourceType(const SHD_cl_ShaderNode* root, uint32_t input) {
    if (!root || input >= root->m_ulInputCount) return SHD_k_NodeTypeCount;
    const SHD_cl_ShaderNode* source = root->m_pstInputs[input].poSource;
    return source ? source->ulGetTypeId() : SHD_k_NodeTypeCount;
}

}  // namespace

// Looks at every node of the array, connected or not. If several nodes have the same colour type,
// the last in the array decides. A colour whose type is absent keeps its old values, so its flag
// has to be tested before it is used.
void SHD_fn_vScanMaterialColors(SHD_st_ShaderTree* pstTree) {
    pstTree->m_uiFlags &= ~(SHD_k_TreeDiffuseColor | SHD_k_TreeEmissiveColor | SHD_k_TreeSpecularColor);
    for (uint32_t i = 0; i < pstTree->m_uiNbNodes; ++i) {
        SHD_cl_ShaderNode* node = pstTree->m_ppoNodes[i];
        if (!node) continue;
        float* colour = nullptr;
        switch (node->ulGetTypeId()) {
            case eSID_MaterialColor_Emissive:
                pstTree->m_uiFlags |= SHD_k_TreeEmissiveColor;
                colour = pstTree->m_afEmissive;
                break;
            case eSID_MaterialColor_Diffuse:
                pstTree->m_uiFlags |= SHD_k_TreeDiffuseColor;
                colour = pstTree->m_afDiffuse;
                break;
            case eSID_MaterialColor_Specular:
                pstTree->m_uiFlags |= SHD_k_TreeSpecularColor;
                colour = pstTree->m_afSpecular;
                break;
            default:
                continue;
        }
        // Made anew for each node, so that a key one node doesn't write can't take its value from
        // the node before.
        TreeColorCapture capture;
        node->vWriteParamsText(capture);
        // The first three values are scaled by fI and the fourth is not: fR 0.5 with fI 2 gives
        // 1.0, while an fA of 0.5 stays 0.5.
        for (int c = 0; c < 3; ++c) colour[c] = capture.m_afValues[c] * capture.m_afValues[4];
        colour[3] = capture.m_afValues[3];
    }
}

// Must be run again after the root or its deformation inputs change, as nothing here tracks them.
// Both inputs count for the connected flag, but only the first one decides the kind of
// deformation.
void SHD_fn_vUpdateTreeFlags(SHD_st_ShaderTree* pstTree) {
    const uint32_t deformation = tree_ulSourceType(pstTree->m_poRoot, SHD_k_RootDeformationInput);
    const uint32_t second = tree_ulSourceType(pstTree->m_poRoot, SHD_k_RootSecondDeformationInput);
    SHD_st_ShaderTreeSet* set = pstTree->m_pstOwner;
    // Only the first tree of a set writes the set's format. Other trees, and a tree without an
    // owner, update just their own flag below.
    if (set && pstTree == &set->m_astTrees[0]) {
        if (deformation != SHD_k_NodeTypeCount || second != SHD_k_NodeTypeCount)
            set->m_ulFormat |= SHD_k_SetDeformationConnected;
        else
            set->m_ulFormat &= ~SHD_k_SetDeformationConnected;
        // All three kinds are cleared before at most one is set, so a deformation that has been
        // replaced leaves no flag behind.
        set->m_ulFormat &= ~(SHD_k_SetSineDeformation | SHD_k_SetSineDeformationUV2 | SHD_k_SetEasyMorph);
        if (deformation == eSID_SinusFX || deformation == eSID_SinusFXNoNormal)
            set->m_ulFormat |= SHD_k_SetSineDeformation;
        else if (deformation == eSID_SinusFX_UV2)
            set->m_ulFormat |= SHD_k_SetSineDeformationUV2;
        else if (deformation == eSID_EasyMorph)
            set->m_ulFormat |= SHD_k_SetEasyMorph;
    }
    if (deformation == eSID_SinusFX || deformation == eSID_SinusFXNoNormal)
        pstTree->m_uiFlags |= SHD_k_TreeSineDeformation;
    else
        pstTree->m_uiFlags &= ~SHD_k_TreeSineDeformation;
}

// Walks from a node through its inputs and notes the texture stages and UV channels in use. The
// marks must be cleared beforehand, since a node still marked is skipped together with all it
// reads, and they are left set at the end. Marking before the recursion makes shared nodes count
// once and lets even a cycle end. A negative stage or channel notes nothing.
void SHD_fn_vMarkUsedResources(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode) {
    if (!poNode || poNode->m_ucVisited) return;
    poNode->m_ucVisited = 1;
    const int32_t stage = poNode->lGetTextureStage();
    if (stage >= 0 && static_cast<uint32_t>(stage) < SHD_k_StageCount) pstCtx->aucStageUsed[stage] = 1;
    const int32_t channel = poNode->lGetUVChannel();
    if (channel >= 0 && static_cast<uint32_t>(channel) < SHD_k_UVChannelCount) pstCtx->aucUVDeclared[channel] = 1;
    for (uint32_t k = 0; k < poNode->m_ulInputCount; ++k)
        SHD_fn_vMarkUsedResources(pstCtx, poNode->m_pstInputs[k].poSource);
}

bool SHD_fn_bTreeHasCycle(const SHD_st_ShaderTree* pstTree) {
    const uint32_t count = pstTree->m_uiNbNodes;
    if (count == 0) return false;
    // Node addresses sorted with their indexes, to turn each source into an
    // index; a source outside the tree ends its path.
    struct Entry {
        const SHD_cl_ShaderNode* poNode;
        uint32_t ulIndex;
    };
    // The table lets each link be looked up by binary search instead of a walk over the whole
    // array.
    auto* sorted = static_cast<Entry*>(MEM_fn_pvAlloc(count * sizeof(Entry)));
    for (uint32_t i = 0; i < count; ++i) sorted[i] = {pstTree->m_ppoNodes[i], i};
    std::sort(sorted, sorted + count, [](const Entry& a, const Entry& b) { return a.poNode < b.poNode; });
    SHD_cl_ShaderNode* const* nodes = pstTree->m_ppoNodes;
    const bool cycle = tree_bHasCycle(
        count, [nodes](uint32_t i) { return tree_ulInputCount(nodes[i]); },
        [nodes, sorted, count](uint32_t i, uint32_t k) -> uint32_t {
            const SHD_cl_ShaderNode* source = nodes[i]->m_pstInputs[k].poSource;
            if (!source) return 0;
            const Entry* found = std::lower_bound(sorted, sorted + count, source,
                                                  [](const Entry& e, const SHD_cl_ShaderNode* n) { return e.poNode < n; });
            // lower_bound returns the first entry not below the address, which for a node outside
            // the tree is some other node or the end. Both tests are needed before its index is
            // used. The plus one gives the form tree_bHasCycle expects.
            return found != sorted + count && found->poNode == source ? found->ulIndex + 1 : 0;
        });
    MEM_fn_vFree(sorted);
    return cycle;
}

// Clears the marks of the whole array before asking the root. SHD_fn_vMarkUsedResources uses the
// same marks, so the two must not be interleaved. Without a root the answer is false, though the
// marks are cleared all the same.
bool SHD_fn_bTreeReachedTwice(SHD_st_ShaderTree* pstTree) {
    for (uint32_t i = 0; i < pstTree->m_uiNbNodes; ++i)
        if (pstTree->m_ppoNodes[i]) pstTree->m_ppoNodes[i]->m_ucVisited = 0;
    return pstTree->m_poRoot && pstTree->m_poRoot->bReachedTwice();
}

// The order matters: the array pointer is relocated before its slots are read, and each slot
// before its node is touched, since the old addresses can't be followed. The root pointer is only
// relocated here; vFixUp is called for nodes through the array.
void SHD_fn_vRelocateShaderTree(SHD_st_ShaderTree* pstTree) {
    MEM_fn_vRelocate(pstTree->m_pstOwner);
    MEM_fn_vRelocate(pstTree->m_poRoot);
    MEM_fn_vRelocate(pstTree->m_ppoNodes);
    if (!pstTree->m_ppoNodes) return;
    for (uint32_t i = 0; i < pstTree->m_uiNbNodes; ++i) {
        MEM_fn_vRelocate(pstTree->m_ppoNodes[i]);
        SHD_cl_ShaderNode* node = pstTree->m_ppoNodes[i];
        if (MEM_fn_bShouldFollow(node) && MEM_fn_bBeginRelocation(node)) node->vFixUp();
    }
}

// ---- Parameters through an archive --------------------------------------------------------------------

void SHD_cl_ArchiveParamWriter::vWriteFloat(const char* szKey, float fValue) { m_roArchive.vWriteFloat(szKey, fValue); }
void SHD_cl_ArchiveParamWriter::vWriteUnsigned(const char* szKey, uint32_t ulValue) {
    m_roArchive.vWriteULong(szKey, ulValue);
}
void SHD_cl_ArchiveParamWriter::vWriteSigned(const char* szKey, int32_t lValue) { m_roArchive.vWriteInt(szKey, lValue); }
void SHD_cl_ArchiveParamWriter::vWriteName(const char* szKey, const char* szValue) {
    m_roArchive.vWriteString(szKey, szValue);
}

bool SHD_cl_ArchiveParamReader::bReadFloat(const char* szKey, float* pfOut) { return m_roArchive.bReadFloat(szKey, pfOut); }
bool SHD_cl_ArchiveParamReader::bReadUnsigned(const char* szKey, uint32_t* pulOut) {
    return m_roArchive.bReadULong(szKey, pulOut);
}
bool SHD_cl_ArchiveParamReader::bReadSigned(const char* szKey, int32_t* plOut) { return m_roArchive.bReadInt(szKey, plOut); }
bool SHD_cl_ArchiveParamReader::bReadName(const char* szKey, char* szOut, size_t ulCapacity) {
    // With no capacity there is no room even for the closing zero.
    if (ulCapacity == 0) return false;
    // The archive takes a 32-bit size, so larger capacities are capped. A plain cast would turn
    // 0x100000000 into 0.
    return m_roArchive.bReadString(szKey, szOut, static_cast<uint32_t>(ulCapacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : ulCapacity));
}
