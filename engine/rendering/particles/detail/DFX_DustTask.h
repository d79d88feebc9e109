#pragma once
// The two frame tasks that run the particle systems of game objects.
struct PAR_cl_ParticleSystemInstance;
struct OBJ_cl_GameObject;
struct WOR_cl_World;
#include <cstdint>

// "Dust FX": refreshes the current world's views, gathers and advances its
// force fields (frame step at most 0.2 s), then refreshes, updates and
// registers for drawing the particle system of every object of the world's
// particle section; a frozen world runs only the objects that keep running.
void DFX_fn_vDustFXTask();
// "CopyDustFX": the gathered list becomes the drawn list (in order), the
// gathered list empties.
void DFX_fn_vCopyDustFX();
// Distance, visibility and level of detail of an instance tree; a system
// without a steady rate or live particles is refreshed only when forced.
void PAR_fn_vRefreshSystemVisibility(OBJ_cl_GameObject* object, WOR_cl_World* world,
                                     PAR_cl_ParticleSystemInstance* instance, bool force);

// What "Dust FX" did, for the run report: systems updated (summed), the
// most particles alive and the most force fields listed in one frame.
struct DFX_st_DustReport {
    uint32_t m_ulSystemsUpdated;
    uint32_t m_ulMostLive;
    uint32_t m_ulLastLive;
    uint32_t m_ulMostFields;
};
extern DFX_st_DustReport DFX_g_stDustReport;
