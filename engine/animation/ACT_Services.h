#pragma once
// What the animation module calls in the modules above it (the sequences
// that animations name, the world manager's content mask); the program fills
// the table at start-up. A missing entry does something defined, said at
// each entry.
#include <cstdint>

struct SEQ_st_Sequence;

struct ACT_st_Services {
    // Releases an animation's event sequence. Without it the sequence is not
    // released (nothing loads one without the sequence module either).
    void (*m_pfnReleaseSequence)(SEQ_st_Sequence* pstSequence);
    // The eight words of the loaded worlds' content mask, which gates the
    // loading of an animation set's animations. Without it every set loads.
    const uint32_t* (*m_pfnWorldContentMask)();
};
extern ACT_st_Services ACT_g_stServices;
