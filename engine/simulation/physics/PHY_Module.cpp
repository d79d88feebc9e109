/*
 * Starts and stops the dynamics and VRL modules. A dynamics start registers two loaders and
 * creates the command queue and template table only when they are absent, so a repeated start
 * keeps the existing ones.
 */
#include "engine/simulation/physics/detail/PHY_Module.h"

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_DynamicsRecord.h"
#include "engine/simulation/physics/detail/PHY_ForceField.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/RAG_Ragdoll.h"

void PHY_fn_vStartDynamicsModule() {
    LOA_fn_lRegisterLoader(PHY_k_JointSetType, PHY_fn_pLoadJointSetDefinition);
    LOA_fn_lRegisterLoader(PHY_k_DynamicsZoneType, PHY_fn_pLoadDynamicsZone);
    if (!PHY_g_pstCommandQueue) PHY_fn_vCreateCommandQueue();
    // The ragdoll template table is made once and kept.
    if (!RAG_g_pstTemplateTable) RAG_fn_vAllocTemplateTable();
}

void PHY_fn_vStopDynamicsModule() {
    RAG_fn_vFreeTemplateTable();
    PHY_fn_vClosePhysics();
}

void PHY_fn_vResetForRestart() {}

// An existing pool is reused, but it is initialised and its objects are cleared on every start.
void VRL_fn_vStartModule() {
    if (!VRL_g_pstPool) VRL_g_pstPool = VRL_fn_pstNewPool();
    VRL_fn_vInitPool();
    VRL_fn_vClearObjects();
}

void VRL_fn_vStopModule() {
    if (!VRL_g_pstPool) return;
    VRL_fn_vFreePool(VRL_g_pstPool);
    // Clearing the pointer makes a second stop harmless and lets the next start create a new pool.
    VRL_g_pstPool = nullptr;
}
