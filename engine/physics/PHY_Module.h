#pragma once
// Physics entries of the engine's module start and stop: the command queue
// with the scene, the joint-set module and the Verlet soft objects.
#include <cstdint>

// The command queue, then the scene (PHY_Scene.h).
void PHY_fn_vCreateCommandQueue();
void PHY_fn_vInitJointModule();
void PHY_fn_vCloseJointModule();

// The Verlet work area (engine heap), kept by the engine's module start.
struct VRL_st_WorkArea {
    uint32_t m_ulUsed;
};
VRL_st_WorkArea* VRL_fn_pNewWorkArea();
void VRL_fn_vReleaseWorkArea(VRL_st_WorkArea* pstArea);
// The Verlet soft-object pool (128 entries) and its links.
void VRL_fn_vInitPool();
void VRL_fn_vInitLinks();
