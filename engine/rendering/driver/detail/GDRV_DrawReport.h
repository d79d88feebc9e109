#pragma once
// What the vegetation, scatter, particle, effect and screen draws did over the run,
// for the program's closing report. The copy task and the Draw task each
// write their own fields; the report reads them once the frames are over.
#include <atomic>
#include <cstdint>

struct GDRV_st_DrawReport {
    std::atomic<uint32_t> m_ulVegetationBatches;          // batch copies into an instance buffer
    std::atomic<uint32_t> m_ulVegetationInstancesCopied;
    std::atomic<uint32_t> m_ulVegetationDraws;            // instanced draw calls
    std::atomic<uint32_t> m_ulScatterBillboards;
    std::atomic<uint32_t> m_ulParticleSystemsDrawn;
    std::atomic<uint32_t> m_ulEffectComponentsDrawn;
    std::atomic<uint32_t> m_ulScreenSpritesDrawn;          // sprite layers drawn
    std::atomic<uint32_t> m_ulOverlayCellsDrawn;
};
extern GDRV_st_DrawReport GDRV_g_stDrawReport;
