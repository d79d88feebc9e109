#pragma once
// What the run reports of its lights, shadows and static groups (the
// program's "Kolm: lights: ..." line). The light table counts the lights it
// registers; the shadow passes, the cube-map sets and the static groups add
// their own counts where they do their work.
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
    // Filled by the cube-map sets: cube textures created.
    std::atomic<uint32_t> m_ulCubeTextures;
    // Filled by the static groups: groups built and their members.
    std::atomic<uint32_t> m_ulStaticGroups;
    std::atomic<uint32_t> m_ulStaticMembers;
};
extern LIG_st_RunReport LIG_g_stRunReport;
