#pragma once
// What the draw-list tests share: the renderer's HDR switch set, and a
// zeroed renderer context made current, for a test's lifetime.
#include <cstdint>
#include <memory>

#include "engine/rendering/driver/GDRV.h"

namespace drawlistkit {

class HdrSwitch {
public:
    explicit HdrSwitch(uint8_t on) : m_saved(GDRV_g_bUseHDR) { GDRV_g_bUseHDR = on; }
    ~HdrSwitch() { GDRV_g_bUseHDR = m_saved; }
    HdrSwitch(const HdrSwitch&) = delete;
    HdrSwitch& operator=(const HdrSwitch&) = delete;

private:
    uint8_t m_saved;
};

// A zeroed context in GDRV_g_pstRenderer; the one before comes back.
class RendererContext {
public:
    RendererContext() : m_saved(GDRV_g_pstRenderer) { GDRV_g_pstRenderer = m_context.get(); }
    ~RendererContext() { GDRV_g_pstRenderer = m_saved; }
    RendererContext(const RendererContext&) = delete;
    RendererContext& operator=(const RendererContext&) = delete;
    GDRV_st_RendererContext* operator->() const { return m_context.get(); }

private:
    std::unique_ptr<GDRV_st_RendererContext> m_context = std::make_unique<GDRV_st_RendererContext>();
    GDRV_st_RendererContext* m_saved;
};

}  // namespace drawlistkit
