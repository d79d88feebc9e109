#pragma once
// The plain text as the engine binding makes it: a text whose position the
// engine calls may override until its next draw.
#include <cstdint>

#include "ui/text/detail/Text.h"

namespace quarn {

class TextZQV : public Text {
public:
    static MemoryPool<TextZQV> s_Pool;
    QUARN_POOLED_OPERATORS(TextZQV)

    // The next draw moves the current state's top-left there.
    void SetPendingPosition(int32_t x, int32_t y) {
        m_lPositionX = x;
        m_lPositionY = y;
        m_ulPendingPosition = 1;
    }
    // A waiting position moves the current state's rectangle for good
    // (its size kept), then the text draws as any other.
    void Draw() override;

    uint32_t m_ulPendingPosition = 0;
    int32_t m_lPositionX = 0;
    int32_t m_lPositionY = 0;
};

}  // namespace quarn
