#pragma once
// What the draw-list tests share: the renderer's HDR switch set for a
// test's lifetime.
#include <cstdint>

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"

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

}  // namespace drawlistkit
