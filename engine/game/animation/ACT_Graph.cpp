#include "engine/game/animation/detail/ACT_Graph.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"

ACT_st_ResourceTable* ACT_g_pstResourceTable = nullptr;
ACT_st_Manager* ACT_g_pstManager = nullptr;
ACT_st_ChannelSetPool* ACT_g_pstChannelPool = nullptr;
ACT_st_ChannelBlock* ACT_g_pstChannelEditBuffer = nullptr;
ACT_st_ChannelEdit ACT_g_stChannelEdit = {0, 0, 0};

namespace {
void GrfResetHeader(ACT_st_TableHeader* h, uint32_t capacity) {
    h->m_ulCapacity = capacity;
    h->m_ulFreeCount = capacity;
    h->m_ulFirstFree = 0;
}

void GrfResetNodeFreeList(ACT_st_NodeTable* t) {
    GrfResetHeader(&t->m_stHeader, ACT_k_NodeTableCapacity);
    for (uint32_t i = 0; i < ACT_k_NodeTableCapacity; ++i) {
        t->m_astEntries[i].m_ulNextFree = i + 1;
        t->m_astEntries[i].m_ucKind = ACT_k_ClearedNode;
    }
}

void GrfResetLinkTable(ACT_st_LinkTable* t) {
    GrfResetHeader(&t->m_stHeader, ACT_k_LinkTableCapacity);
    for (ACT_st_LinkEntry& e : t->m_astEntries) e = {0xFFFF, 0xFFFF, 0xFFFF, 0xFF};
}

// Free link entries are those with no parent; their next-free index is kept
// apart since a link entry has no word of its own for it.
uint32_t g_aulGrfLinkNext[ACT_k_LinkTableCapacity];

const ACT_st_NodeEntry* GrfNode(uint16_t key) {
    if (!ACT_g_pstResourceTable || key >= ACT_k_NodeTableCapacity) return nullptr;
    const ACT_st_NodeEntry* e = &ACT_g_pstResourceTable->m_pstNodes->m_astEntries[key];
    return e->m_ucKind == ACT_k_ClearedNode ? nullptr : e;
}

bool GrfHasChildren(uint8_t kind) {
    kind &= 0xF;
    return kind != ACT_k_NodeAnimation && kind != ACT_k_NodeEmpty;
}

// ---- Walk ------------------------------------------------------------------------------
struct GrfWalkState {
    ACT_st_WalkContext* walk;
    uint32_t depth;
    uint32_t maxDepth;
};

bool GrfFollows(const ACT_st_WalkContext* w, const ACT_st_LinkEntry* l) {
    if (l->m_uwChild == 0xFFFF || l->m_uwParent == 0xFFFF) return false;
    return w->m_uwKeyFilter == 0xFFFF || l->m_uwKeyFilter == 0xFFFF || l->m_uwKeyFilter == w->m_uwKeyFilter;
}

void GrfVisit(GrfWalkState* st, uint16_t key) {
    ACT_st_WalkContext* w = st->walk;
    const ACT_st_NodeEntry* node = GrfNode(key);
    if (!node) return;
    for (uint32_t i = 0; i < w->m_uwVisitedCount; ++i)
        if (w->m_auwVisited[i] == key) return;
    if (w->m_uwVisitedCount >= ACT_k_WalkVisitedMax) {
        w->m_ucOverflow = 1;
        return;
    }
    w->m_auwVisited[w->m_uwVisitedCount++] = key;
    if (w->m_pfnEnter) w->m_pfnEnter(w, key);
    if (GrfHasChildren(node->m_ucKind)) {
        // The array may not move during the walk: the tables are not edited.
        const uint16_t* links = BAS_fn_pGetData(&node->m_stLinks);
        const uint32_t n = BAS_fn_ulGetCount(&node->m_stLinks);
        for (uint32_t i = 0; i < n; ++i) {
            const ACT_st_LinkEntry* l = ACT_fn_pGetLink(links[i]);
            if (!l || !GrfFollows(w, l)) continue;
            if (w->m_pfnBeforeLink) w->m_pfnBeforeLink(w, links[i]);
            ++st->depth;
            if (st->depth > st->maxDepth) st->maxDepth = st->depth;
            GrfVisit(st, l->m_uwChild);
            --st->depth;
            if (w->m_pfnAfterLink) w->m_pfnAfterLink(w, links[i]);
        }
    }
    if (w->m_pfnLeave) w->m_pfnLeave(w, key);
}

uint8_t GrfWalk(ACT_st_WalkContext* w, uint16_t start, uint32_t* pulMaxDepth) {
    w->m_ucMode = 0;
    w->m_ucOverflow = 0;
    w->m_uwVisitedCount = 0;
    GrfWalkState st{w, 0, 0};
    GrfVisit(&st, start);
    // A cleaning walk would remove exactly what the visiting walk added:
    // the list is simply emptied.
    w->m_uwVisitedCount = 0;
    if (pulMaxDepth) *pulMaxDepth = st.maxDepth;
    return w->m_ucResult;
}

// ---- Compiling ----------------------------------------------------------------------
struct GrfCount {
    uint32_t nodes, links, animations, empties, widest;
};
void GrfCountEnter(ACT_st_WalkContext* w, uint16_t key) {
    auto* c = static_cast<GrfCount*>(w->m_pvUser);
    const ACT_st_NodeEntry* node = GrfNode(key);
    ++c->nodes;
    if ((node->m_ucKind & 0xF) == ACT_k_NodeAnimation) ++c->animations;
    if ((node->m_ucKind & 0xF) == ACT_k_NodeEmpty) ++c->empties;
    if (BAS_fn_ulGetCount(&node->m_stLinks) > c->widest) c->widest = BAS_fn_ulGetCount(&node->m_stLinks);
}
void GrfCountLink(ACT_st_WalkContext* w, uint16_t) { ++static_cast<GrfCount*>(w->m_pvUser)->links; }

uint16_t GrfPositionOf(const ACT_st_CompiledGraph* g, uint16_t key) { return ACT_fn_uwFindNodePosition(g, key); }

void GrfFillEnter(ACT_st_WalkContext* w, uint16_t key) {
    auto* g = static_cast<ACT_st_CompiledGraph*>(w->m_pvUser);
    const uint16_t position = static_cast<uint16_t>(BAS_fn_ulGetCount(&g->m_stNodes));
    if ((GrfNode(key)->m_ucKind & 0xF) == ACT_k_NodeAnimation) BAS_fn_ulPushValue(&g->m_stLeaves, &position);
    const ACT_st_TraverseStep step{ACT_k_TraverseEnter, position};
    BAS_fn_ulPushValue(&g->m_stTraversal, &step);
    BAS_fn_ulPushValue(&g->m_stNodes, &key);
}
void GrfFillLeave(ACT_st_WalkContext* w, uint16_t key) {
    auto* g = static_cast<ACT_st_CompiledGraph*>(w->m_pvUser);
    const uint16_t position = GrfPositionOf(g, key);
    BAS_fn_ulPushValue(&g->m_stPostOrder, &position);
    const ACT_st_TraverseStep step{ACT_k_TraverseLeave, position};
    BAS_fn_ulPushValue(&g->m_stTraversal, &step);
}
void GrfFillLink(ACT_st_WalkContext* w, uint16_t link) {
    BAS_fn_ulPushValue(&static_cast<ACT_st_CompiledGraph*>(w->m_pvUser)->m_stLinks, &link);
}

struct GrfPlace {
    ACT_st_CompiledGraph* graph;
    uint16_t* placed;     // per node position
    uint32_t nextLink;    // link position of the link being followed
};
void GrfCountChildren(ACT_st_WalkContext* w, uint16_t link) {
    auto* p = static_cast<GrfPlace*>(w->m_pvUser);
    const uint16_t parent = GrfPositionOf(p->graph, ACT_fn_pGetLink(link)->m_uwParent);
    ++*BAS_fn_pGetElement(&p->graph->m_stChildCount, parent);
}
void GrfPlaceChild(ACT_st_WalkContext* w, uint16_t link) {
    auto* p = static_cast<GrfPlace*>(w->m_pvUser);
    ACT_st_CompiledGraph* g = p->graph;
    const ACT_st_LinkEntry* l = ACT_fn_pGetLink(link);
    const uint16_t parent = GrfPositionOf(g, l->m_uwParent);
    const uint32_t slot = *BAS_fn_pGetElement(&g->m_stFirstChild, parent) + p->placed[parent]++;
    *BAS_fn_pGetElement(&g->m_stChildLink, slot) = static_cast<uint16_t>(p->nextLink++);
    *BAS_fn_pGetElement(&g->m_stChildNode, slot) = GrfPositionOf(g, l->m_uwChild);
}

template <class T> void GrfZeroed(BAS_st_Array<T>* a, uint32_t n) {
    BAS_fn_vSetCount(a, n);
    if (n) std::memset(a->m_pvData, 0, n * sizeof(T));
}

void GrfBuildManagerNodes(ACT_st_Manager* m) {
    m->m_uwRoot = ACT_fn_uwAllocNode(ACT_k_NodeParameter, 0);
    for (uint32_t g = 0; g < ACT_k_ManagerGroups; ++g) {
        m->m_auwGroupNodes[g] = ACT_fn_uwAllocNode(ACT_k_NodeOverride, 0);
        m->m_auwGroupLinks[g] = ACT_fn_uwCreateLink(m->m_auwGroupNodes[g], m->m_uwRoot, 0xFF, 0xFFFF);
        for (uint32_t s = 0; s < ACT_k_ManagerSlots; ++s) {
            const uint32_t i = g * ACT_k_ManagerSlots + s;
            m->m_auwSlotNodes[i] = ACT_fn_uwAllocNode(ACT_k_NodeAnimation, 0);
            m->m_auwSlotLinks[i] = ACT_fn_uwCreateLink(m->m_auwSlotNodes[i], m->m_auwGroupNodes[g], 0xFF, 0xFFFF);
        }
    }
}
}  // namespace

// ---- Tables -----------------------------------------------------------------------------
ACT_st_ResourceTable* ACT_fn_pNewResourceTable() {
    auto* t = static_cast<ACT_st_ResourceTable*>(MEM_fn_pvAlloc(sizeof(ACT_st_ResourceTable)));
    t->m_pstNodes = static_cast<ACT_st_NodeTable*>(MEM_fn_pvAlloc(sizeof(ACT_st_NodeTable)));
    t->m_pstLinks = static_cast<ACT_st_LinkTable*>(MEM_fn_pvAlloc(sizeof(ACT_st_LinkTable)));
    BAS_fn_vInitArray(&t->m_stGraphs);
    for (ACT_st_NodeEntry& e : t->m_pstNodes->m_astEntries) BAS_fn_vInitArray(&e.m_stLinks);
    GrfResetNodeFreeList(t->m_pstNodes);
    GrfResetLinkTable(t->m_pstLinks);
    for (uint32_t i = 0; i < ACT_k_LinkTableCapacity; ++i) g_aulGrfLinkNext[i] = i + 1;
    return t;
}

void ACT_fn_vDeleteResourceTable(ACT_st_ResourceTable* pstTable) {
    if (!pstTable) return;
    ACT_fn_vClearNodeTables(pstTable, false, true);
    MEM_fn_vFree(pstTable->m_pstNodes);
    MEM_fn_vFree(pstTable->m_pstLinks);
    MEM_fn_vFree(pstTable);
}

uint16_t ACT_fn_uwAllocNode(uint8_t ucKind, uint8_t ucSubKind) {
    if (!ACT_g_pstResourceTable || ucKind > ACT_k_NodeEmpty) return 0xFFFF;
    ACT_st_NodeTable* t = ACT_g_pstResourceTable->m_pstNodes;
    if (t->m_stHeader.m_ulFreeCount == 0 || t->m_stHeader.m_ulFirstFree >= ACT_k_NodeTableCapacity) return 0xFFFF;
    const uint32_t key = t->m_stHeader.m_ulFirstFree;
    ACT_st_NodeEntry* e = &t->m_astEntries[key];
    t->m_stHeader.m_ulFirstFree = e->m_ulNextFree;
    --t->m_stHeader.m_ulFreeCount;
    const uint8_t sub = (ucSubKind == 3 && ucKind != ACT_k_NodeParameter) ? 0 : (ucSubKind & 0xF);
    e->m_ucKind = static_cast<uint8_t>(sub << 4 | (ucKind & 0xF));
    BAS_fn_vClearArray(&e->m_stLinks);
    return static_cast<uint16_t>(key);
}

uint16_t ACT_fn_uwCreateLink(uint16_t uwChild, uint16_t uwParent, uint8_t ucChannelSet, uint16_t uwKeyFilter) {
    const ACT_st_NodeEntry* parent = GrfNode(uwParent);
    if (!parent || !GrfNode(uwChild) || !GrfHasChildren(parent->m_ucKind)) return 0xFFFF;
    ACT_st_LinkTable* t = ACT_g_pstResourceTable->m_pstLinks;
    if (t->m_stHeader.m_ulFreeCount == 0 || t->m_stHeader.m_ulFirstFree >= ACT_k_LinkTableCapacity) return 0xFFFF;
    const uint16_t key = static_cast<uint16_t>(t->m_stHeader.m_ulFirstFree);
    t->m_stHeader.m_ulFirstFree = g_aulGrfLinkNext[key];
    --t->m_stHeader.m_ulFreeCount;
    t->m_astEntries[key] = {uwKeyFilter, uwChild, uwParent, ucChannelSet};
    BAS_fn_ulPushValue(&ACT_g_pstResourceTable->m_pstNodes->m_astEntries[uwParent].m_stLinks, &key);
    return key;
}

uint8_t ACT_fn_ucGetNodeKind(uint16_t uwNode) {
    const ACT_st_NodeEntry* e = GrfNode(uwNode);
    return e ? (e->m_ucKind & 0xF) : 0xF;
}

uint8_t ACT_fn_ucGetNodeSubKind(uint16_t uwNode) {
    const ACT_st_NodeEntry* e = GrfNode(uwNode);
    return e ? (e->m_ucKind >> 4) : 0xF;
}

const ACT_st_LinkEntry* ACT_fn_pGetLink(uint16_t uwLink) {
    if (!ACT_g_pstResourceTable || uwLink >= ACT_k_LinkTableCapacity) return nullptr;
    const ACT_st_LinkEntry* l = &ACT_g_pstResourceTable->m_pstLinks->m_astEntries[uwLink];
    return (l->m_uwChild == 0xFFFF && l->m_uwParent == 0xFFFF) ? nullptr : l;
}

void ACT_fn_vClearNodeTables(ACT_st_ResourceTable* pstTable, bool bRebuildManager, bool bReleaseAll) {
    if (!pstTable) return;
    for (ACT_st_NodeEntry& e : pstTable->m_pstNodes->m_astEntries) BAS_fn_vFreeArray(&e.m_stLinks);
    GrfResetNodeFreeList(pstTable->m_pstNodes);
    GrfResetLinkTable(pstTable->m_pstLinks);
    for (uint32_t i = 0; i < ACT_k_LinkTableCapacity; ++i) g_aulGrfLinkNext[i] = i + 1;

    BAS_st_Array<ACT_st_CompiledGraph*>* graphs = &pstTable->m_stGraphs;
    const uint32_t first = bReleaseAll ? 0 : 1;
    for (uint32_t i = first; i < BAS_fn_ulGetCount(graphs); ++i) {
        ACT_st_CompiledGraph*& g = *BAS_fn_pGetElement(graphs, i);
        if (g) ACT_fn_vFreeCompiledGraph(g);
        g = nullptr;
    }
    if (bReleaseAll) {
        BAS_fn_vFreeArray(graphs);
    } else if (BAS_fn_ulGetCount(graphs) > 1) {
        BAS_fn_vSetCount(graphs, 1);
    }
    if (bRebuildManager && ACT_g_pstManager) ACT_fn_vInitManagerGraph(ACT_g_pstManager);
}

// ---- Walk ------------------------------------------------------------------------------
uint8_t ACT_fn_bWalkGraph(ACT_st_WalkContext* pstWalk, uint16_t uwStart) { return GrfWalk(pstWalk, uwStart, nullptr); }

// ---- Compiled graphs ----------------------------------------------------------------
ACT_st_CompiledGraph* ACT_fn_pCompileGraph(uint16_t uwRoot, uint16_t uwKeyFilter) {
    if (!GrfNode(uwRoot)) return nullptr;
    // The walk context is large (its visited list): one per compile, on the heap.
    auto* w = static_cast<ACT_st_WalkContext*>(MEM_fn_pvAlloc(sizeof(ACT_st_WalkContext)));
    std::memset(w, 0, sizeof(*w));
    w->m_uwKeyFilter = uwKeyFilter;

    GrfCount count{};
    w->m_pvUser = &count;
    w->m_pfnEnter = GrfCountEnter;
    w->m_pfnBeforeLink = GrfCountLink;
    GrfWalk(w, uwRoot, nullptr);
    if (w->m_ucOverflow) {
        DBG_fn_vError("Animation graph under node %u visits more than %u nodes: not compiled\n", uwRoot,
                      ACT_k_WalkVisitedMax);
        MEM_fn_vFree(w);
        return nullptr;
    }

    auto* g = static_cast<ACT_st_CompiledGraph*>(MEM_fn_pvAlloc(sizeof(ACT_st_CompiledGraph)));
    std::memset(g, 0, sizeof(*g));
    g->m_uwRoot = uwRoot;
    g->m_uwKeyFilter = uwKeyFilter;
    g->m_uwAnimationCount = static_cast<uint16_t>(count.animations);
    g->m_uwEmptyCount = static_cast<uint16_t>(count.empties);
    BAS_fn_vSetCapacity(&g->m_stNodes, count.nodes);
    BAS_fn_vSetCapacity(&g->m_stLinks, count.links);
    BAS_fn_vSetCapacity(&g->m_stLeaves, count.animations);
    BAS_fn_vSetCapacity(&g->m_stTraversal, count.nodes * 2);
    BAS_fn_vSetCapacity(&g->m_stPostOrder, count.nodes);
    GrfZeroed(&g->m_stFirstChild, count.nodes);
    GrfZeroed(&g->m_stChildCount, count.nodes);
    GrfZeroed(&g->m_stChildLink, count.links);
    GrfZeroed(&g->m_stChildNode, count.links);

    std::memset(w, 0, sizeof(*w));
    w->m_uwKeyFilter = uwKeyFilter;
    w->m_pvUser = g;
    w->m_pfnEnter = GrfFillEnter;
    w->m_pfnLeave = GrfFillLeave;
    w->m_pfnBeforeLink = GrfFillLink;
    GrfWalk(w, uwRoot, nullptr);

    uint16_t placed[ACT_k_WalkVisitedMax] = {};
    GrfPlace place{g, placed, 0};
    std::memset(w, 0, sizeof(*w));
    w->m_uwKeyFilter = uwKeyFilter;
    w->m_pvUser = &place;
    w->m_pfnBeforeLink = GrfCountChildren;
    GrfWalk(w, uwRoot, nullptr);
    uint16_t running = 0;
    for (uint32_t p = 0; p < count.nodes; ++p) {
        *BAS_fn_pGetElement(&g->m_stFirstChild, p) = running;
        running = static_cast<uint16_t>(running + *BAS_fn_pGetElement(&g->m_stChildCount, p));
    }
    std::memset(w, 0, sizeof(*w));
    w->m_uwKeyFilter = uwKeyFilter;
    w->m_pvUser = &place;
    w->m_pfnBeforeLink = GrfPlaceChild;
    GrfWalk(w, uwRoot, nullptr);
    MEM_fn_vFree(w);
    return g;
}

void ACT_fn_vFreeCompiledGraph(ACT_st_CompiledGraph* pstGraph) {
    if (!pstGraph) return;
    BAS_fn_vFreeArray(&pstGraph->m_stNodes);
    BAS_fn_vFreeArray(&pstGraph->m_stLinks);
    BAS_fn_vFreeArray(&pstGraph->m_stLeaves);
    BAS_fn_vFreeArray(&pstGraph->m_stTraversal);
    BAS_fn_vFreeArray(&pstGraph->m_stPostOrder);
    BAS_fn_vFreeArray(&pstGraph->m_stFirstChild);
    BAS_fn_vFreeArray(&pstGraph->m_stChildCount);
    BAS_fn_vFreeArray(&pstGraph->m_stChildLink);
    BAS_fn_vFreeArray(&pstGraph->m_stChildNode);
    MEM_fn_vFree(pstGraph);
}

uint32_t ACT_fn_ulGetCompiledGraph(uint16_t uwRoot, uint16_t uwKeyFilter) {
    if (!ACT_g_pstResourceTable) return 0xFFFF;
    BAS_st_Array<ACT_st_CompiledGraph*>* graphs = &ACT_g_pstResourceTable->m_stGraphs;
    uint32_t freeSlot = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(graphs); ++i) {
        ACT_st_CompiledGraph* g = *BAS_fn_pGetElement(graphs, i);
        if (!g) {
            freeSlot = i;
            continue;
        }
        if (g->m_uwRoot == uwRoot && g->m_uwKeyFilter == uwKeyFilter) {
            ++g->m_uwReferenceCount;
            return i;
        }
    }
    ACT_st_CompiledGraph* g = ACT_fn_pCompileGraph(uwRoot, uwKeyFilter);
    if (!g) return 0xFFFF;
    g->m_uwReferenceCount = 1;
    if (freeSlot != 0xFFFFFFFFu) {
        *BAS_fn_pGetElement(graphs, freeSlot) = g;
        return freeSlot;
    }
    return BAS_fn_ulPushValue(graphs, &g);
}

void ACT_fn_vReleaseCompiledGraph(uint32_t ulIndex) {
    ACT_st_CompiledGraph* g = ACT_fn_pGetCompiledGraph(ulIndex);
    if (!g) return;
    if (g->m_uwReferenceCount <= 1) {
        *BAS_fn_pGetElement(&ACT_g_pstResourceTable->m_stGraphs, ulIndex) = nullptr;
        ACT_fn_vFreeCompiledGraph(g);
        return;
    }
    --g->m_uwReferenceCount;
}

ACT_st_CompiledGraph* ACT_fn_pGetCompiledGraph(uint32_t ulIndex) {
    if (!ACT_g_pstResourceTable || ulIndex >= BAS_fn_ulGetCount(&ACT_g_pstResourceTable->m_stGraphs)) return nullptr;
    return *BAS_fn_pGetElement(&ACT_g_pstResourceTable->m_stGraphs, ulIndex);
}

uint16_t ACT_fn_uwFindNodePosition(const ACT_st_CompiledGraph* pstGraph, uint16_t uwNode) {
    if (!pstGraph) return 0xFFFF;
    const uint16_t* keys = BAS_fn_pGetData(&pstGraph->m_stNodes);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstGraph->m_stNodes); ++i)
        if (keys[i] == uwNode) return static_cast<uint16_t>(i);
    return 0xFFFF;
}

uint16_t ACT_fn_uwFindLinkPosition(const ACT_st_CompiledGraph* pstGraph, uint16_t uwLink) {
    if (!pstGraph) return 0xFFFF;
    const uint16_t* keys = BAS_fn_pGetData(&pstGraph->m_stLinks);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstGraph->m_stLinks); ++i)
        if (keys[i] == uwLink) return static_cast<uint16_t>(i);
    return 0xFFFF;
}

// ---- Manager ------------------------------------------------------------------------
ACT_st_Manager* ACT_fn_pNewManager() {
    auto* m = static_cast<ACT_st_Manager*>(MEM_fn_pvAlloc(sizeof(ACT_st_Manager)));
    std::memset(m, 0, sizeof(*m));
    m->m_uwGraph = 0xFFFF;
    ACT_fn_vInitManagerGraph(m);
    return m;
}

void ACT_fn_vDeleteManager(ACT_st_Manager* pstManager) {
    if (!pstManager) return;
    if (pstManager->m_uwGraph != 0xFFFF) ACT_fn_vReleaseCompiledGraph(pstManager->m_uwGraph);
    if (ACT_g_pstManager == pstManager) ACT_g_pstManager = nullptr;
    ACT_fn_vClearNodeTables(ACT_g_pstResourceTable, false, true);
    MEM_fn_vFree(pstManager);
}

void ACT_fn_vInitManagerGraph(ACT_st_Manager* pstManager) {
    if (!ACT_g_pstResourceTable) {
        pstManager->m_uwRoot = 0xFFFF;
        std::memset(pstManager->m_auwGroupNodes, 0xFF, sizeof(pstManager->m_auwGroupNodes));
        std::memset(pstManager->m_auwGroupLinks, 0xFF, sizeof(pstManager->m_auwGroupLinks));
        std::memset(pstManager->m_auwSlotNodes, 0xFF, sizeof(pstManager->m_auwSlotNodes));
        std::memset(pstManager->m_auwSlotLinks, 0xFF, sizeof(pstManager->m_auwSlotLinks));
        pstManager->m_uwGraph = 0xFFFF;
        return;
    }
    GrfBuildManagerNodes(pstManager);
    const uint32_t index = ACT_fn_ulGetCompiledGraph(pstManager->m_uwRoot, 0xFFFF);
    if (pstManager->m_uwGraph != 0xFFFF && ACT_fn_pGetCompiledGraph(pstManager->m_uwGraph)) {
        ACT_fn_vReleaseCompiledGraph(index);
    } else {
        pstManager->m_uwGraph = static_cast<uint16_t>(index);
    }
}

void ACT_fn_vSelectObject(ACT_st_AnimComponent* pstComponent) {
    ACT_st_Manager* m = ACT_g_pstManager;
    if (!m) return;
    m->m_pvObject = nullptr;
    m->m_pstComponent = pstComponent;
    m->m_pstBinding = pstComponent ? &pstComponent->m_stBinding : nullptr;
    if (m->m_pstBinding && m->m_pstBinding->m_ulGraph != m->m_uwGraph)
        ACT_fn_vBindCompiledGraph(m->m_pstBinding, m->m_uwRoot, 0xFFFF);
}

void ACT_fn_vClearSelection() {
    if (!ACT_g_pstManager) return;
    ACT_g_pstManager->m_pvObject = nullptr;
    ACT_g_pstManager->m_pstComponent = nullptr;
    ACT_g_pstManager->m_pstBinding = nullptr;
}

// ---- Channel-set pool and edit buffer ------------------------------------------
ACT_st_ChannelSetPool* ACT_fn_pNewChannelPool() {
    auto* pool = static_cast<ACT_st_ChannelSetPool*>(MEM_fn_pvAlloc(sizeof(ACT_st_ChannelSetPool)));
    std::memset(pool->m_aucHeader, 0, sizeof(pool->m_aucHeader));
    pool->m_aucHeader[0] = ACT_k_LastChannelSet;
    ACT_fn_vInitChannelBlocks(pool);
    return pool;
}

void ACT_fn_vInitChannelBlocks(ACT_st_ChannelSetPool* pstPool) {
    const uint32_t last = pstPool->m_aucHeader[0] < ACT_k_ChannelSetCount ? pstPool->m_aucHeader[0]
                                                                           : ACT_k_LastChannelSet;
    for (uint32_t i = 0; i <= last; ++i) {
        ACT_fn_vLayoutFullChannelBlock(&pstPool->m_astBlocks[i]);
        ACT_fn_vFillChannelValues(&pstPool->m_astBlocks[i], 1.0f);
    }
}

ACT_st_ChannelBlock* ACT_fn_pGetPoolChannelBlock(uint32_t ulIndex) {
    if (!ACT_g_pstChannelPool) return nullptr;
    return &ACT_g_pstChannelPool->m_astBlocks[ulIndex < ACT_k_LastChannelSet ? ulIndex : ACT_k_LastChannelSet];
}

void ACT_fn_vBeginChannelEdit(uint32_t ulIndex) {
    ACT_st_ChannelBlock* pool = ACT_fn_pGetPoolChannelBlock(ulIndex);
    if (!pool || !ACT_g_pstChannelEditBuffer) return;
    ACT_g_stChannelEdit.m_ucIndex = static_cast<uint8_t>(ulIndex < 0xFF ? ulIndex : 0xFF);
    ACT_g_stChannelEdit.m_ucEditing = 1;
    ACT_fn_vCopyChannelBlockLayout(ACT_g_pstChannelEditBuffer, pool);
    ACT_fn_vCopyChannelValues(pool, ACT_g_pstChannelEditBuffer);
    ACT_g_stChannelEdit.m_ucLocked = 0;
}

void ACT_fn_vEndChannelEdit() {
    ACT_st_ChannelBlock* pool = ACT_fn_pGetPoolChannelBlock(ACT_g_stChannelEdit.m_ucIndex);
    if (!pool || !ACT_g_pstChannelEditBuffer) return;
    ACT_fn_vCopyChannelBlockLayout(pool, ACT_g_pstChannelEditBuffer);
    ACT_fn_vCopyChannelValues(ACT_g_pstChannelEditBuffer, pool);
    ACT_g_stChannelEdit.m_ucEditing = 0;
    ACT_g_stChannelEdit.m_ucLocked = 0;
    ACT_fn_vLayoutFullChannelBlock(ACT_g_pstChannelEditBuffer);
    ACT_fn_vFillChannelValues(ACT_g_pstChannelEditBuffer, 1.0f);
}

bool ACT_fn_bSetEditChannelValue(uint32_t ulValue, float fValue) {
    if (!ACT_g_pstChannelEditBuffer || ACT_g_stChannelEdit.m_ucLocked) return false;
    if (ulValue >= ACT_g_pstChannelEditBuffer->m_ulValueCount) return false;
    ACT_g_pstChannelEditBuffer->m_afValues[ulValue] = fValue;
    return true;
}

void ACT_fn_vLockChannelEdit(bool bLocked) { ACT_g_stChannelEdit.m_ucLocked = bLocked ? 1 : 0; }

// ---- Relocation ---------------------------------------------------------------------
void ACT_fn_vRelocateCompiledGraph(ACT_st_CompiledGraph* pstGraph) {
    if (!MEM_fn_bBeginRelocation(pstGraph)) return;
    BAS_fn_vRelocateArray(&pstGraph->m_stNodes);
    BAS_fn_vRelocateArray(&pstGraph->m_stLinks);
    BAS_fn_vRelocateArray(&pstGraph->m_stLeaves);
    BAS_fn_vRelocateArray(&pstGraph->m_stTraversal);
    BAS_fn_vRelocateArray(&pstGraph->m_stPostOrder);
    BAS_fn_vRelocateArray(&pstGraph->m_stFirstChild);
    BAS_fn_vRelocateArray(&pstGraph->m_stChildCount);
    BAS_fn_vRelocateArray(&pstGraph->m_stChildLink);
    BAS_fn_vRelocateArray(&pstGraph->m_stChildNode);
}

void ACT_fn_vRelocateResourceTable(ACT_st_ResourceTable* pstTable) {
    if (!pstTable || !MEM_fn_bBeginRelocation(pstTable)) return;
    MEM_fn_vRelocate(pstTable->m_pstNodes);
    MEM_fn_vRelocate(pstTable->m_pstLinks);
    BAS_fn_vRelocateArray(&pstTable->m_stGraphs);
    if (MEM_fn_bBeginRelocation(pstTable->m_pstNodes))
        for (ACT_st_NodeEntry& e : pstTable->m_pstNodes->m_astEntries)
            if (e.m_ucKind != ACT_k_ClearedNode) BAS_fn_vRelocateArray(&e.m_stLinks);
    MEM_fn_bBeginRelocation(pstTable->m_pstLinks);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstTable->m_stGraphs); ++i) {
        ACT_st_CompiledGraph* g = *BAS_fn_pGetElement(&pstTable->m_stGraphs, i);
        if (MEM_fn_bShouldFollow(g)) ACT_fn_vRelocateCompiledGraph(g);
    }
}

void ACT_fn_vRelocateManager(ACT_st_Manager* pstManager) {
    if (!pstManager || !MEM_fn_bBeginRelocation(pstManager)) return;
    MEM_fn_vRelocate(pstManager->m_pvObject);
    MEM_fn_vRelocate(pstManager->m_pstComponent);
    MEM_fn_vRelocate(pstManager->m_pstBinding);
}

void ACT_fn_vRelocateChannelPool(ACT_st_ChannelSetPool* pstPool) {
    if (!pstPool || !MEM_fn_bBeginRelocation(pstPool)) return;
    for (ACT_st_ChannelBlock& b : pstPool->m_astBlocks) ACT_fn_vRelocateChannelBlock(&b);
}

void ACT_fn_vRelocateGraphModule() {
    MEM_fn_vRelocate(ACT_g_pstResourceTable);
    if (MEM_fn_bShouldFollow(ACT_g_pstResourceTable)) ACT_fn_vRelocateResourceTable(ACT_g_pstResourceTable);
    MEM_fn_vRelocate(ACT_g_pstManager);
    if (MEM_fn_bShouldFollow(ACT_g_pstManager)) ACT_fn_vRelocateManager(ACT_g_pstManager);
    MEM_fn_vRelocate(ACT_g_pstChannelPool);
    if (MEM_fn_bShouldFollow(ACT_g_pstChannelPool)) ACT_fn_vRelocateChannelPool(ACT_g_pstChannelPool);
    MEM_fn_vRelocate(ACT_g_pstChannelEditBuffer);
    if (MEM_fn_bShouldFollow(ACT_g_pstChannelEditBuffer) && MEM_fn_bBeginRelocation(ACT_g_pstChannelEditBuffer))
        ACT_fn_vRelocateChannelBlock(ACT_g_pstChannelEditBuffer);
}
