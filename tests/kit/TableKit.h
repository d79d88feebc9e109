#pragma once
// Reading a world's object tables in tests.
#include <cstdint>

#include "engine/game/world/WOR.h"

namespace tablekit {

// Live entries of a table (holes left out).
inline uint32_t Live(const WOR_st_ObjectTable& t, bool pairs) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < t.m_ulCount; ++i) {
        void* word = pairs ? static_cast<void*>(WOR_fn_pstPairs(&t)[i].poObject) : t.m_ppvData[i];
        if (!WOR_fn_bIsHole(word)) ++n;
    }
    return n;
}

}  // namespace tablekit
