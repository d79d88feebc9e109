#pragma once
// Action graphs: one global table of graph nodes and one of links between
// them, the cache of compiled graphs (the flattened sub-graph under one root
// as seen through one link key), the manager graph that the AI's play
// operations drive, the channel-set pool that links name by index and the
// channel edit buffer of the AI's channel natives.
//
// The tables change only in the AI task, at module start and at module reset;
// the animation workers only read them and the compiled graphs.
#include <cstdint>

#include "engine/game/animation/detail/ACT_ChannelBlock.h"
#include "engine/foundation/base/BAS.h"

struct ACT_st_AnimComponent;
struct ACT_st_GraphBinding;

constexpr uint16_t ACT_k_NoKey16 = 0xFFFF;
constexpr uint32_t ACT_k_NodeTableCapacity = 1024;
constexpr uint32_t ACT_k_LinkTableCapacity = 1024;
constexpr uint32_t ACT_k_WalkVisitedMax = 510;
constexpr uint8_t ACT_k_ClearedNode = 0xFF;
constexpr uint8_t ACT_k_LastChannelSet = 254;
constexpr uint32_t ACT_k_ChannelSetCount = 255;

// Node kinds (low four bits of the kind byte).
enum : uint8_t {
    ACT_k_NodeAnimation = 0,
    ACT_k_NodePass = 1,
    ACT_k_NodeBlend = 2,
    ACT_k_NodeOverride = 3,
    ACT_k_NodeParameter = 4,
    ACT_k_NodeEmpty = 5,
};

struct ACT_st_NodeEntry {
    uint32_t m_ulNextFree;               // while on the free list
    uint8_t m_ucKind;                    // sub-kind << 4 | kind; 0xFF cleared
    BAS_st_Array<uint16_t> m_stLinks;    // outgoing link keys, in creation order
};

struct ACT_st_LinkEntry {
    uint16_t m_uwKeyFilter;   // 0xFFFF: every view of the graph
    uint16_t m_uwChild;
    uint16_t m_uwParent;
    uint8_t m_ucChannelSet;   // 0xFF by default (set 254)
};

struct ACT_st_TableHeader {
    uint32_t m_ulCapacity;
    uint32_t m_ulFreeCount;
    uint32_t m_ulFirstFree;
};

struct ACT_st_NodeTable {
    ACT_st_TableHeader m_stHeader;
    ACT_st_NodeEntry m_astEntries[ACT_k_NodeTableCapacity];
};

struct ACT_st_LinkTable {
    ACT_st_TableHeader m_stHeader;
    ACT_st_LinkEntry m_astEntries[ACT_k_LinkTableCapacity];
};

// Operation of the traversal stream.
enum : uint16_t { ACT_k_TraverseEnter = 0, ACT_k_TraverseLeave = 1 };
struct ACT_st_TraverseStep {
    uint16_t m_uwOperation;
    uint16_t m_uwPosition;
};

struct ACT_st_CompiledGraph {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwRoot;
    uint16_t m_uwKeyFilter;
    uint16_t m_uwAnimationCount;
    uint16_t m_uwEmptyCount;
    BAS_st_Array<uint16_t> m_stNodes;                 // node keys, depth-first pre-order, each once
    BAS_st_Array<uint16_t> m_stLinks;                 // link keys in the order the walk followed them
    BAS_st_Array<uint16_t> m_stLeaves;                // node positions of the animation nodes
    BAS_st_Array<ACT_st_TraverseStep> m_stTraversal;  // enter and leave, nested
    BAS_st_Array<uint16_t> m_stPostOrder;             // node positions in finishing order
    BAS_st_Array<uint16_t> m_stFirstChild;            // per node position
    BAS_st_Array<uint16_t> m_stChildCount;            // per node position
    BAS_st_Array<uint16_t> m_stChildLink;             // link position per child slot
    BAS_st_Array<uint16_t> m_stChildNode;             // child node position per child slot
};

struct ACT_st_ResourceTable {
    ACT_st_NodeTable* m_pstNodes;
    ACT_st_LinkTable* m_pstLinks;
    BAS_st_Array<ACT_st_CompiledGraph*> m_stGraphs;  // a slot may be null
};

constexpr uint32_t ACT_k_ManagerGroups = 5;
constexpr uint32_t ACT_k_ManagerSlots = 5;

struct ACT_st_Manager {
    uint16_t m_uwGraph;                                        // compiled-graph index, 0xFFFF none
    uint16_t m_uwRoot;                                         // a parameter node
    uint16_t m_auwGroupNodes[ACT_k_ManagerGroups];             // override nodes
    uint16_t m_auwGroupLinks[ACT_k_ManagerGroups];             // root -> group
    uint16_t m_auwSlotNodes[ACT_k_ManagerGroups * ACT_k_ManagerSlots];  // animation nodes, group by group
    uint16_t m_auwSlotLinks[ACT_k_ManagerGroups * ACT_k_ManagerSlots];  // group -> slot
    void* m_pvObject;                                          // current game object, may be null
    ACT_st_AnimComponent* m_pstComponent;
    ACT_st_GraphBinding* m_pstBinding;                         // the binding inside that component
};

// Pool of 255 full channel blocks behind a header whose first byte is the
// highest valid index.
struct ACT_st_ChannelSetPool {
    alignas(16) uint8_t m_aucHeader[16];
    ACT_st_ChannelBlock m_astBlocks[ACT_k_ChannelSetCount];
};

struct ACT_st_ChannelEdit {
    uint8_t m_ucIndex;
    uint8_t m_ucEditing;
    uint8_t m_ucLocked;
};

// Module globals (null before module start and after module reset).
extern ACT_st_ResourceTable* ACT_g_pstResourceTable;
extern ACT_st_Manager* ACT_g_pstManager;
extern ACT_st_ChannelSetPool* ACT_g_pstChannelPool;
extern ACT_st_ChannelBlock* ACT_g_pstChannelEditBuffer;
extern ACT_st_ChannelEdit ACT_g_stChannelEdit;

// ---- Tables ---------------------------------------------------------------------
ACT_st_ResourceTable* ACT_fn_pNewResourceTable();
// Clears every table (releasing all graphs) and frees the record.
void ACT_fn_vDeleteResourceTable(ACT_st_ResourceTable* pstTable);
// 0xFFFF when the table is full. A sub-kind of 3 is kept for parameter nodes only.
uint16_t ACT_fn_uwAllocNode(uint8_t ucKind, uint8_t ucSubKind);
// 0xFFFF when the parent has no children by its kind, either key names no
// node, or the table is full.
uint16_t ACT_fn_uwCreateLink(uint16_t uwChild, uint16_t uwParent, uint8_t ucChannelSet, uint16_t uwKeyFilter);
uint8_t ACT_fn_ucGetNodeKind(uint16_t uwNode);      // 0xF when there is no entry
uint8_t ACT_fn_ucGetNodeSubKind(uint16_t uwNode);   // 0xF when there is no entry
// The link entry, null for a key outside the table or an empty link.
const ACT_st_LinkEntry* ACT_fn_pGetLink(uint16_t uwLink);
void ACT_fn_vClearNodeTables(ACT_st_ResourceTable* pstTable, bool bRebuildManager, bool bReleaseAll);

// ---- Walk -------------------------------------------------------------------------
struct ACT_st_WalkContext;
typedef void (*ACT_tdpfn_WalkNode)(ACT_st_WalkContext* pstWalk, uint16_t uwNode);
typedef void (*ACT_tdpfn_WalkLink)(ACT_st_WalkContext* pstWalk, uint16_t uwLink);
struct ACT_st_WalkContext {
    uint16_t m_uwKeyFilter;
    uint8_t m_ucMode;                       // 0 visiting, 1 cleaning
    ACT_tdpfn_WalkNode m_pfnEnter;
    ACT_tdpfn_WalkNode m_pfnLeave;
    ACT_tdpfn_WalkLink m_pfnBeforeLink;
    ACT_tdpfn_WalkLink m_pfnAfterLink;
    void* m_pvUser;
    uint8_t m_ucResult;
    uint8_t m_ucOverflow;                   // set when a node could not be recorded as visited
    uint16_t m_uwVisitedCount;
    uint16_t m_auwVisited[ACT_k_WalkVisitedMax];
};
// Depth-first walk from a node; any callback may be null. Returns the result
// byte the callbacks set. A walk that would pass 510 visited nodes stops
// descending and sets m_ucOverflow.
uint8_t ACT_fn_bWalkGraph(ACT_st_WalkContext* pstWalk, uint16_t uwStart);

// ---- Compiled graphs ----------------------------------------------------------
// Null when the walk overflows or the root names no node.
ACT_st_CompiledGraph* ACT_fn_pCompileGraph(uint16_t uwRoot, uint16_t uwKeyFilter);
void ACT_fn_vFreeCompiledGraph(ACT_st_CompiledGraph* pstGraph);
// Cache index with one more reference; 0xFFFF when compiling fails.
uint32_t ACT_fn_ulGetCompiledGraph(uint16_t uwRoot, uint16_t uwKeyFilter);
void ACT_fn_vReleaseCompiledGraph(uint32_t ulIndex);
// Null for an index at or beyond the cache count (or a released slot).
ACT_st_CompiledGraph* ACT_fn_pGetCompiledGraph(uint32_t ulIndex);
// Position of a key in the graph's node or link list; 0xFFFF when absent.
uint16_t ACT_fn_uwFindNodePosition(const ACT_st_CompiledGraph* pstGraph, uint16_t uwNode);
uint16_t ACT_fn_uwFindLinkPosition(const ACT_st_CompiledGraph* pstGraph, uint16_t uwLink);

// ---- Manager ------------------------------------------------------------------------
ACT_st_Manager* ACT_fn_pNewManager();
void ACT_fn_vDeleteManager(ACT_st_Manager* pstManager);
void ACT_fn_vInitManagerGraph(ACT_st_Manager* pstManager);
// Makes a component current and binds it to the manager graph when needed.
void ACT_fn_vSelectObject(ACT_st_AnimComponent* pstComponent);
// Clears the current object, component and binding.
void ACT_fn_vClearSelection();

// ---- Channel-set pool and edit buffer ------------------------------------------
ACT_st_ChannelSetPool* ACT_fn_pNewChannelPool();
void ACT_fn_vInitChannelBlocks(ACT_st_ChannelSetPool* pstPool);
ACT_st_ChannelBlock* ACT_fn_pGetPoolChannelBlock(uint32_t ulIndex);   // min(index, 254)
void ACT_fn_vBeginChannelEdit(uint32_t ulIndex);
void ACT_fn_vEndChannelEdit();
// Writes value i of the edit buffer unless it is locked; false when refused.
bool ACT_fn_bSetEditChannelValue(uint32_t ulValue, float fValue);
void ACT_fn_vLockChannelEdit(bool bLocked);

// ---- Relocation ---------------------------------------------------------------------
void ACT_fn_vRelocateResourceTable(ACT_st_ResourceTable* pstTable);
void ACT_fn_vRelocateCompiledGraph(ACT_st_CompiledGraph* pstGraph);
void ACT_fn_vRelocateManager(ACT_st_Manager* pstManager);
void ACT_fn_vRelocateChannelPool(ACT_st_ChannelSetPool* pstPool);
// The module's globals: the resource table, the manager, the pool and the edit buffer.
void ACT_fn_vRelocateGraphModule();
