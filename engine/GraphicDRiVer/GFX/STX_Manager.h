#pragma once
// The texture-streaming manager's flags that the engine shell and the world
// manager set.
#include <cstdint>

struct STX_st_Manager {
    uint8_t m_ucEnabled;              // set once the project record is loaded
    uint8_t m_ucWorldLoadRequested;   // set by a world load request
    uint32_t m_ulFrameCounter;
};

extern STX_st_Manager STX_g_stManager;
