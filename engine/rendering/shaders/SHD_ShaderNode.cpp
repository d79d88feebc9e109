// The shader-node base class: links, value types and selectors, the graph
// walks, and the node memory.
#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"

#include <atomic>
#include <cstring>
#include <new>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"

// Defined with the tree record: appends a node to a tree's node array.
void SHD_fn_vAddTreeNode(SHD_st_ShaderTree* pTree, SHD_cl_ShaderNode* poNode);

thread_local uint64_t SHD_g_ulNodeWalkSteps = 0;

namespace {

// Kinds of walk that remember which nodes they reached. Each kind has its own
// stamp so that a walk started inside another (an emitter searching for a UV
// node during the early walk) does not see the outer walk's marks.
enum SHD_en_ShaderNodeWalk : uint32_t {
    kShaderNodeWalkClearBranch,
    kShaderNodeWalkMask,
    kShaderNodeWalkClearMasks,
    kShaderNodeWalkEmitEarly,
    kShaderNodeWalkFindUV,
    kShaderNodeWalkFindPixelUV,
    kShaderNodeWalkMarkBranch,
    kShaderNodeWalkEmit,
    kShaderNodeWalkKinds
};
static_assert(kShaderNodeWalkKinds == sizeof(SHD_cl_ShaderNode::m_aulWalkStamps) / sizeof(uint32_t));

std::atomic<uint32_t> s_ulShaderNodeStampCounter{0};
thread_local uint32_t t_aulShaderNodeWalkDepth[kShaderNodeWalkKinds] = {};
thread_local uint32_t t_aulShaderNodeWalkStamp[kShaderNodeWalkKinds] = {};

uint32_t ShaderNodeNewStamp() {
    uint32_t stamp;
    do stamp = s_ulShaderNodeStampCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    while (stamp == 0);
    return stamp;
}

// Entered by every node step of a walk kind: the outermost entry starts a new
// walk with a fresh stamp. first() answers whether this node is reached for
// the first time in the walk, and stamps it.
class ShaderNodeWalk {
public:
    explicit ShaderNodeWalk(SHD_en_ShaderNodeWalk kind) : m_kind(kind) {
        if (t_aulShaderNodeWalkDepth[kind]++ == 0) t_aulShaderNodeWalkStamp[kind] = ShaderNodeNewStamp();
        ++SHD_g_ulNodeWalkSteps;
    }
    ~ShaderNodeWalk() { --t_aulShaderNodeWalkDepth[m_kind]; }
    ShaderNodeWalk(const ShaderNodeWalk&) = delete;
    ShaderNodeWalk& operator=(const ShaderNodeWalk&) = delete;

    bool first(SHD_cl_ShaderNode* node) const {
        uint32_t stamp = t_aulShaderNodeWalkStamp[m_kind];
        if (node->m_aulWalkStamps[m_kind] == stamp) return false;
        node->m_aulWalkStamps[m_kind] = stamp;
        return true;
    }

private:
    SHD_en_ShaderNodeWalk m_kind;
};

constexpr char kShaderNodeNoName[] = "please generate some error here : Name not defined";

// SHD_fn_ulSelectedType: [selector][source type 0..4].
constexpr uint8_t kShaderNodeSelection[SHD_k_SelectorCount][5] = {
    {0, 0, 0, 3, 0},  // .xyzw: float4 only
    {0, 0, 2, 2, 0},  // .xyz: float3, float4
    {0, 1, 1, 1, 0},  // .xy: float2, float3, float4
    {0, 0, 0, 1, 0},  // .zw: float4 only
    {0, 4, 4, 4, 4},  // .x .. .w: any source
    {0, 4, 4, 4, 4}, {0, 4, 4, 4, 4}, {0, 4, 4, 4, 4},
};

constexpr uint32_t kShaderNodeSelectorMaps[SHD_k_SelectorCount] = {0x4321, 0x321,  0x21,   0x43,
                                                                   0x1111, 0x2222, 0x3333, 0x4444};

// Deletion: collects the nodes reachable from node's sources that are not
// collected yet, sources before the nodes they feed.
void ShaderNodeCollect(SHD_cl_ShaderNode* node, uint32_t stamp, SHD_cl_ShaderNode*& head, SHD_cl_ShaderNode*& tail) {
    ++SHD_g_ulNodeWalkSteps;
    for (uint32_t i = 0; node->m_pstInputs && i < node->m_ulInputCount; ++i) {
        SHD_cl_ShaderNode* src = node->m_pstInputs[i].poSource;
        if (!src || src->m_aulWalkStamps[kShaderNodeWalkClearBranch] == stamp) continue;
        src->m_aulWalkStamps[kShaderNodeWalkClearBranch] = stamp;
        ShaderNodeCollect(src, stamp, head, tail);
        src->m_poWalkNext = nullptr;
        if (tail)
            tail->m_poWalkNext = src;
        else
            head = src;
        tail = src;
    }
}

void ShaderNodeFree(SHD_cl_ShaderNode* node) {
    node->~SHD_cl_ShaderNode();
    MEM_fn_vFree(node);
}

}  // namespace

// ---- Types and selectors --------------------------------------------------------

uint32_t SHD_fn_ulSelectorMap(uint32_t ulSelector) {
    return ulSelector < SHD_k_SelectorCount ? kShaderNodeSelectorMaps[ulSelector] : 0;
}

uint32_t SHD_fn_ulSelectedType(uint32_t ulSourceType, uint32_t ulSelector) {
    if (ulSelector >= SHD_k_SelectorCount || ulSourceType > SHD_e_TypeFloat) return 0;
    return kShaderNodeSelection[ulSelector][ulSourceType];
}

bool SHD_fn_bTypeAccepted(uint32_t ulSelected, uint32_t ulInputType) {
    switch (ulInputType) {
        case SHD_e_TypeFloat2:
        case SHD_e_TypeFloat:
            return ulSelected >= SHD_e_TypeFloat2 && ulSelected <= SHD_e_TypeFloat;
        case SHD_e_TypeFloat3:
        case SHD_e_TypeFloat4:
            return ulSelected >= SHD_e_TypeFloat3 && ulSelected <= SHD_e_TypeFloat;
        case SHD_e_TypeReserved:
            return ulSelected == SHD_e_TypeReserved;
        default:
            return false;
    }
}

// ---- Base operations --------------------------------------------------------------

SHD_cl_ShaderNode::~SHD_cl_ShaderNode() = default;

void SHD_cl_ShaderNode::vInit(SHD_st_ShaderTree* pTree) {
    vFreeInputs();
    m_ulOutputCount = 1;
    for (uint32_t o = 0; o < SHD_k_MaxOutputs; ++o) {
        m_aulOutputTypes[o] = SHD_e_TypeUnset;
        vSetOutputDomain(SHD_e_DomainPixelValue, o);
    }
    if (pTree) SHD_fn_vAddTreeNode(pTree, this);
    vMakeOutputNames();
    m_ucBranchNode = 0;
    m_ucBranchMask = 0;
    m_ucVisited = 1;
}

void SHD_cl_ShaderNode::vDestroy() { vFreeInputs(); }

void SHD_cl_ShaderNode::vFixUp() {
    MEM_fn_vRelocate(m_pstInputs);
    for (uint32_t i = 0; m_pstInputs && i < m_ulInputCount; ++i) MEM_fn_vRelocate(m_pstInputs[i].poSource);
}

void SHD_cl_ShaderNode::vWriteParamsText(SHD_cl_ParamWriter&) const {}
void SHD_cl_ShaderNode::vReadParamsText(SHD_cl_ParamReader&, const char*) {}
bool SHD_cl_ShaderNode::bWriteParamsBinary(ByteWriter&, uint32_t) const { return true; }
bool SHD_cl_ShaderNode::bReadParamsBinary(ByteReader&, uint32_t) { return true; }

void SHD_cl_ShaderNode::vFreeInputs() {
    if (m_pstInputs) MEM_fn_vFree(m_pstInputs);
    m_pstInputs = nullptr;
    m_ulInputCount = 0;
}

void SHD_cl_ShaderNode::vDeleteSubgraph() {
    // A node feeding several inputs is reached once per link: collect the
    // reachable nodes once each (this node never), then free them, so that
    // nothing is freed twice and no freed node is looked at again.
    uint32_t stamp = ShaderNodeNewStamp();
    m_aulWalkStamps[kShaderNodeWalkClearBranch] = stamp;
    SHD_cl_ShaderNode* head = nullptr;
    SHD_cl_ShaderNode* tail = nullptr;
    ShaderNodeCollect(this, stamp, head, tail);
    while (head) {
        SHD_cl_ShaderNode* next = head->m_poWalkNext;
        head->vDestroy();
        ShaderNodeFree(head);
        head = next;
    }
    vFreeInputs();
}

uint32_t SHD_cl_ShaderNode::ulGetInputCount() const { return m_ulInputCount; }

uint32_t SHD_cl_ShaderNode::ulGetInputType(uint32_t ulInput) const {
    const SHD_st_InputLink* link = pstGetInput(ulInput);
    return link ? link->ulType : SHD_e_TypeUnset;
}

void SHD_cl_ShaderNode::vSetInputType(uint32_t ulInput, uint32_t ulType) {
    if (SHD_st_InputLink* link = pstGetInput(ulInput)) link->ulType = ulType;
}

uint32_t SHD_cl_ShaderNode::ulGetInputDomain(uint32_t ulInput) const {
    const SHD_st_InputLink* link = pstGetInput(ulInput);
    return link ? link->ulDomain : SHD_e_DomainPixelValue;
}

void SHD_cl_ShaderNode::vSetInputDomain(uint32_t ulInput, uint32_t ulDomain) {
    if (SHD_st_InputLink* link = pstGetInput(ulInput)) link->ulDomain = ulDomain;
}

uint32_t SHD_cl_ShaderNode::ulGetOutputDomain(uint32_t ulOutput) const {
    return ulOutput < SHD_k_MaxOutputs ? m_aulOutputDomains[ulOutput] : SHD_e_DomainPixelValue;
}

void SHD_cl_ShaderNode::vSetOutputDomain(uint32_t ulDomain, uint32_t ulOutput) {
    if (ulOutput < SHD_k_MaxOutputs) m_aulOutputDomains[ulOutput] = ulDomain;
}

uint32_t SHD_cl_ShaderNode::ulGetOutputType(uint32_t ulOutput, bool) const {
    return ulOutput < SHD_k_MaxOutputs ? m_aulOutputTypes[ulOutput] : SHD_e_TypeUnset;
}

void SHD_cl_ShaderNode::vSetOutputType(uint32_t ulType, uint32_t ulOutput) {
    if (ulOutput < SHD_k_MaxOutputs) m_aulOutputTypes[ulOutput] = ulType;
}

void SHD_cl_ShaderNode::vAllocInputs(uint32_t ulCount) {
    vFreeInputs();
    if (ulCount == 0) return;
    if (ulCount > SHD_k_MaxNodeInputs) {
        DBG_fn_vError("SHD: a node cannot have %u inputs\n", ulCount);
        return;
    }
    auto* links = static_cast<SHD_st_InputLink*>(MEM_fn_pvAlloc(ulCount * sizeof(SHD_st_InputLink)));
    for (uint32_t i = 0; i < ulCount; ++i) links[i] = SHD_st_InputLink{};
    m_pstInputs = links;
    m_ulInputCount = ulCount;
}

bool SHD_cl_ShaderNode::bConnect(uint32_t ulInput, SHD_cl_ShaderNode* poSource, uint32_t ulSelector,
                                 uint32_t ulOutput) {
    if (!poSource) return true;
    SHD_st_InputLink* link = pstGetInput(ulInput);
    if (!link || ulOutput >= SHD_k_MaxOutputs) return false;
    uint32_t selected = SHD_fn_ulSelectedType(poSource->ulGetOutputType(ulOutput, false), ulSelector);
    if (!SHD_fn_bTypeAccepted(selected, link->ulType)) return false;
    link->poSource = poSource;
    link->ulOutput = ulOutput;
    link->ulSelector = ulSelector;
    return true;
}

void SHD_cl_ShaderNode::vPropagateMask(SHD_st_HlslContext* pstCtx, uint32_t ulMask) {
    ShaderNodeWalk walk(kShaderNodeWalkMask);
    ulMask &= 0xF;
    // The walk is the union of what each mask bit causes, so a node reached
    // again passes on only the bits it has not passed on yet in this walk.
    if (walk.first(this)) {
        m_ucWalkMask = static_cast<uint8_t>(ulMask);
    } else {
        uint32_t fresh = ulMask & ~static_cast<uint32_t>(m_ucWalkMask);
        if (!fresh) return;
        m_ucWalkMask = static_cast<uint8_t>(m_ucWalkMask | fresh);
        ulMask = fresh;
    }
    for (uint32_t i = 0; m_pstInputs && i < m_ulInputCount; ++i) {
        const SHD_st_InputLink& link = m_pstInputs[i];
        if (!link.poSource) continue;
        uint32_t map = SHD_fn_ulSelectorMap(link.ulSelector);
        uint32_t digits = link.ulType == SHD_e_TypeFloat2   ? 2
                          : link.ulType == SHD_e_TypeFloat3 ? 3
                          : link.ulType == SHD_e_TypeFloat  ? 1
                          : link.ulType == SHD_e_TypeFloat4 ? 4
                                                            : 0;
        uint32_t sourceMask = 0;
        for (uint32_t k = 0; k < digits; ++k) {
            if (!(ulMask & (1u << k))) continue;
            uint32_t d = (map >> (4 * k)) & 0xF;
            if (d >= 1 && d <= 4) sourceMask |= 1u << (d - 1);
        }
        link.poSource->vPropagateMask(pstCtx, sourceMask);
    }
}

void SHD_cl_ShaderNode::vClearMasks() {
    ShaderNodeWalk walk(kShaderNodeWalkClearMasks);
    if (!walk.first(this)) return;
    for (uint32_t i = 0; m_pstInputs && i < m_ulInputCount; ++i)
        if (m_pstInputs[i].poSource) m_pstInputs[i].poSource->vClearMasks();
}

void SHD_cl_ShaderNode::vClearVisited() {
    if (!m_ucVisited) return;
    ++SHD_g_ulNodeWalkSteps;
    m_ucVisited = 0;
    for (uint32_t i = 0; m_pstInputs && i < m_ulInputCount; ++i)
        if (m_pstInputs[i].poSource) m_pstInputs[i].poSource->vClearVisited();
}

void SHD_cl_ShaderNode::vSetVisited() {
    if (m_ucVisited) return;
    ++SHD_g_ulNodeWalkSteps;
    m_ucVisited = 1;
    for (uint32_t i = 0; m_pstInputs && i < m_ulInputCount; ++i)
        if (m_pstInputs[i].poSource) m_pstInputs[i].poSource->vSetVisited();
}

bool SHD_cl_ShaderNode::bEmitEarly(SHD_st_HlslContext* pstCtx) {
    if (m_ucVisited) return true;
    ShaderNodeWalk walk(kShaderNodeWalkEmitEarly);
    // Reached before in this walk: that reach succeeded, or the walk would
    // have ended.
    if (!walk.first(this)) return true;
    for (uint32_t i = 0; m_pstInputs && i < m_ulInputCount; ++i)
        if (m_pstInputs[i].poSource && !m_pstInputs[i].poSource->bEmitEarly(pstCtx)) return false;
    return true;
}

bool SHD_cl_ShaderNode::bEmitInputsFirst(SHD_st_HlslContext* pstCtx, bool bDeferBranch) {
    if (m_ucVisited) return true;
    ShaderNodeWalk walk(kShaderNodeWalkEmit);
    // A node needed only inside a conditional block is passed over until the
    // block is emitted; once its inputs have been walked that way in this
    // walk, walking them again that way changes nothing.
    bool deferred = bDeferBranch && !m_ucBranchNode && m_ucBranchMask == 2;
    if (deferred && !walk.first(this)) return true;
    if (m_ucBranchNode) {
        SHD_cl_ShaderNode* cond = m_ulInputCount > 0 && m_pstInputs ? m_pstInputs[0].poSource : nullptr;
        SHD_cl_ShaderNode* body = m_ulInputCount > 1 && m_pstInputs ? m_pstInputs[1].poSource : nullptr;
        if (cond && !cond->bEmitInputsFirst(pstCtx, false)) return false;
        if (body && !body->bEmitInputsFirst(pstCtx, true)) return false;
        if (!bEmitPrologue(pstCtx)) return false;
        if (body && !body->bEmitInputsFirst(pstCtx, false)) return false;
        if (!bEmit(pstCtx)) return false;
        m_ucVisited = 1;
        return true;
    }
    for (uint32_t i = 0; m_pstInputs && i < m_ulInputCount; ++i)
        if (m_pstInputs[i].poSource && !m_pstInputs[i].poSource->bEmitInputsFirst(pstCtx, bDeferBranch)) return false;
    // Needed only inside a conditional block: emitted when the block is.
    if (deferred) return true;
    if (!bEmit(pstCtx)) return false;
    m_ucVisited = 1;
    return true;
}

SHD_cl_ShaderNode* SHD_cl_ShaderNode::poFindUVChannelNode(uint32_t ulChannel) {
    ShaderNodeWalk walk(kShaderNodeWalkFindUV);
    // Searched before in this walk and found nothing, or the walk would have
    // ended with its answer.
    if (!walk.first(this)) return nullptr;
    for (uint32_t i = 0; m_pstInputs && i < m_ulInputCount; ++i)
        if (m_pstInputs[i].poSource)
            if (SHD_cl_ShaderNode* found = m_pstInputs[i].poSource->poFindUVChannelNode(ulChannel)) return found;
    return nullptr;
}

SHD_cl_ShaderNode* SHD_cl_ShaderNode::poFindPixelUVChannelNode(uint32_t ulChannel) {
    ShaderNodeWalk walk(kShaderNodeWalkFindPixelUV);
    if (!walk.first(this)) return nullptr;
    for (uint32_t i = 0; m_pstInputs && i < m_ulInputCount; ++i)
        if (m_pstInputs[i].poSource)
            if (SHD_cl_ShaderNode* found = m_pstInputs[i].poSource->poFindPixelUVChannelNode(ulChannel)) return found;
    return nullptr;
}

bool SHD_cl_ShaderNode::bEmitPrologue(SHD_st_HlslContext*) { return true; }
int32_t SHD_cl_ShaderNode::lGetTextureStage() const { return -1; }
int32_t SHD_cl_ShaderNode::lGetUVChannel() const { return -1; }
const SHD_st_NodeDescriptor* SHD_cl_ShaderNode::pstGetDescriptor() const { return SHD_fn_pstGetNodeDescriptor(0); }
bool SHD_cl_ShaderNode::bIsRoot() const { return false; }

void SHD_cl_ShaderNode::vMakeOutputNames() {
    for (auto& name : m_aszOutputNames) {
        static_assert(sizeof(kShaderNodeNoName) <= SHD_k_OutputNameSize);
        std::memcpy(name, kShaderNodeNoName, sizeof(kShaderNodeNoName));
    }
}

uint32_t SHD_cl_ShaderNode::ulGetSize() const { return sizeof(SHD_cl_ShaderNode); }

// ---- Branch marks and the reached-twice check ----------------------------------

void SHD_cl_ShaderNode::vClearBranch() {
    ShaderNodeWalk walk(kShaderNodeWalkClearBranch);
    if (!walk.first(this)) return;
    m_ucBranchMask = 0;
    for (uint32_t i = 0; m_pstInputs && i < m_ulInputCount; ++i)
        if (m_pstInputs[i].poSource) m_pstInputs[i].poSource->vClearBranch();
}

void SHD_cl_ShaderNode::vMarkBranch(uint32_t ulMask) {
    ShaderNodeWalk walk(kShaderNodeWalkMarkBranch);
    ulMask &= 0xFF;
    m_ucBranchMask = static_cast<uint8_t>(m_ucBranchMask | ulMask);
    // Marks only add bits: a node reached again in this walk passes on only
    // the bits it has not passed on yet, which gives the marks of a walk
    // along every path.
    bool first = walk.first(this);
    if (first) {
        m_ucWalkBranchMask = static_cast<uint8_t>(ulMask);
    } else {
        uint32_t fresh = ulMask & ~static_cast<uint32_t>(m_ucWalkBranchMask);
        if (!fresh) return;
        m_ucWalkBranchMask = static_cast<uint8_t>(m_ucWalkBranchMask | fresh);
        ulMask = fresh;
    }
    if (!m_pstInputs) return;
    if (m_ucBranchNode) {
        if (m_ulInputCount > 0 && m_pstInputs[0].poSource) m_pstInputs[0].poSource->vMarkBranch(ulMask);
        // The conditional input is needed inside the block however the
        // branch node itself is reached.
        if (first && m_ulInputCount > 1 && m_pstInputs[1].poSource) m_pstInputs[1].poSource->vMarkBranch(2);
        return;
    }
    for (uint32_t i = 0; i < m_ulInputCount; ++i)
        if (m_pstInputs[i].poSource) m_pstInputs[i].poSource->vMarkBranch(ulMask);
}

bool SHD_cl_ShaderNode::bReachedTwice() {
    if (m_ucVisited) return true;
    ++SHD_g_ulNodeWalkSteps;
    m_ucVisited = 1;
    for (uint32_t i = 0; m_pstInputs && i < m_ulInputCount; ++i)
        if (m_pstInputs[i].poSource && m_pstInputs[i].poSource->bReachedTwice()) return true;
    return false;
}

// ---- Accessors -------------------------------------------------------------------

SHD_st_InputLink* SHD_cl_ShaderNode::pstGetInput(uint32_t ulInput) {
    return m_pstInputs && ulInput < m_ulInputCount ? &m_pstInputs[ulInput] : nullptr;
}

const SHD_st_InputLink* SHD_cl_ShaderNode::pstGetInput(uint32_t ulInput) const {
    return m_pstInputs && ulInput < m_ulInputCount ? &m_pstInputs[ulInput] : nullptr;
}

const char* SHD_cl_ShaderNode::szGetOutputName(uint32_t ulOutput) const {
    return ulOutput < SHD_k_MaxOutputs ? m_aszOutputNames[ulOutput] : "";
}

uint32_t SHD_cl_ShaderNode::ulGetTypeId() const { return m_ulTypeId; }

// ---- Deletion helpers ------------------------------------------------------------

void SHD_fn_vDeleteShaderNode(SHD_cl_ShaderNode* poNode) {
    if (!poNode) return;
    poNode->vDestroy();
    ShaderNodeFree(poNode);
}

void SHD_fn_vDeleteWithFirstInput(SHD_cl_ShaderNode* poNode) {
    if (!poNode) return;
    SHD_st_InputLink* first = poNode->pstGetInput(0);
    if (first && first->poSource && first->poSource != poNode) {
        SHD_cl_ShaderNode* source = first->poSource;
        first->poSource = nullptr;
        SHD_fn_vDeleteShaderNode(source);
    }
    SHD_fn_vDeleteShaderNode(poNode);
}
