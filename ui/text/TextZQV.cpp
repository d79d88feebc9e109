#include "ui/text/detail/TextZQV.h"

namespace quarn {

// Constructed before any package loads; the binding's package loader sizes
// and switches it.
MemoryPool<TextZQV> TextZQV::s_Pool(1, 0, nullptr);

void TextZQV::Draw() {
    if (m_ulPendingPosition) {
        if (m_pCurrentState)
            m_pCurrentState->SetPosition(
                {static_cast<short>(m_lPositionX), static_cast<short>(m_lPositionY)});
        m_ulPendingPosition = 0;
    }
    Text::Draw();
}

}  // namespace quarn
