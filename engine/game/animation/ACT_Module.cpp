#include "engine/game/animation/detail/ACT_Module.h"

#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_ActionBank.h"
#include "engine/game/animation/detail/ACT_AnimGroup.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Binding.h"
#include "engine/game/animation/detail/ACT_FrameManager.h"
#include "engine/game/animation/detail/ACT_Graph.h"
#include "engine/foundation/bigfile/BIG.h"

// Start: the loaders of sets, lists and banks (animations are bound earlier,
// by the animation-request start), then the channel edit buffer, the
// channel-set pool, the graph tables (cleared once, keeping cache entry 0) and
// the manager with its graph.
void ACT_fn_vInitModule() {
    LOA_fn_lRegisterLoader(ACT_k_AnimSetType, ACT_fn_pLoadAnimSet);
    LOA_fn_lRegisterLoader(ACT_k_AnimSetListType, ACT_fn_pLoadAnimSetList);
    LOA_fn_lRegisterLoader(ACT_k_ActionBankType, ACT_fn_pLoadActionBank);
    ACT_g_pstChannelEditBuffer = static_cast<ACT_st_ChannelBlock*>(MEM_fn_pvAlloc(sizeof(ACT_st_ChannelBlock)));
    ACT_fn_vLayoutFullChannelBlock(ACT_g_pstChannelEditBuffer);
    ACT_fn_vFillChannelValues(ACT_g_pstChannelEditBuffer, 1.0f);
    ACT_g_stChannelEdit = {0, 0, 0};
    ACT_g_pstChannelPool = ACT_fn_pNewChannelPool();
    ACT_g_pstResourceTable = ACT_fn_pNewResourceTable();
    ACT_fn_vClearNodeTables(ACT_g_pstResourceTable, true, false);
    ACT_g_pstManager = ACT_fn_pNewManager();
    // The animation frame's batches, made once and reused every frame.
    ACT_g_pstFrameManager = ACT_fn_poCreateFrameManager();
}

// Stop: the groups and the frame's batches, then the manager (its graph
// released, every table cleared), the tables, the pool and the edit buffer;
// each global back to null.
void ACT_fn_vResetModule() {
    ACT_fn_vClearAnimGroups();
    ACT_fn_vDeleteFrameManager(ACT_g_pstFrameManager);
    ACT_g_pstFrameManager = nullptr;
    ACT_fn_vDeleteManager(ACT_g_pstManager);
    ACT_g_pstManager = nullptr;
    ACT_fn_vDeleteResourceTable(ACT_g_pstResourceTable);
    ACT_g_pstResourceTable = nullptr;
    if (ACT_g_pstChannelPool) MEM_fn_vFree(ACT_g_pstChannelPool);
    ACT_g_pstChannelPool = nullptr;
    if (ACT_g_pstChannelEditBuffer) MEM_fn_vFree(ACT_g_pstChannelEditBuffer);
    ACT_g_pstChannelEditBuffer = nullptr;
    ACT_fn_vFlushPendingSetChanges();
}

void ACT_fn_vRelocateModule() {
    ACT_fn_vRelocateGraphModule();
    ACT_fn_vRelocatePendingSetChanges();
    MEM_fn_vRelocate(ACT_g_pstFrameManager);
    if (MEM_fn_bShouldFollow(ACT_g_pstFrameManager)) ACT_fn_vRelocateFrameManager(ACT_g_pstFrameManager);
    ACT_fn_vRelocateAnimGroups();
}

