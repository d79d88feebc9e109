#pragma once
// What the run reports of its lights, shadows and static groups (the
// program's "Kolm: lights: ..." line). The light table counts the lights it
// registers and the shadow passes count their maps; the cube textures and
// the static groups are counted by their own modules
// (LIG_fn_ulCubeTexturesCreated, GRO_fn_ulStaticGroupsBuilt).
#include <atomic>
#include <cstdint>

struct LIG_st_RunReport {
    // Registrations in the light table over the run, by the light's kind
    // (kind 0 and unknown kinds count in the total only).
    std::atomic<uint32_t> m_ulRegistered;
    std::atomic<uint32_t> m_ulPoint;
    std::atomic<uint32_t> m_ulSpot;
    std::atomic<uint32_t> m_ulDirectional;
    std::atomic<uint32_t> m_ulCubeMap;
    // Filled by the shadow passes: local shadow maps rendered, sun split renders.
    std::atomic<uint32_t> m_ulLocalShadowMaps;
    std::atomic<uint32_t> m_ulSunSplitRenders;
    // Casters drawn into the local maps and the sun splits (a static group
    // drawn through its carrier counts once).
    std::atomic<uint32_t> m_ulCasterDraws;
};
extern LIG_st_RunReport LIG_g_stRunReport;
