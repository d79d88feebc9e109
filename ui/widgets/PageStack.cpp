#include "ui/widgets/PageStack.h"

namespace quarn {

PageStack::PageStack(uint8_t restartFlag, uint8_t displayFlag)
    : m_ucDisplayFlag(displayFlag), m_ucRestartFlag(restartFlag) {
    m_Entries.reserve(10);
}

void PageStack::PushPage(Page* page, uint8_t exclusive, int8_t level) {
    uint32_t n = GetPageCount();
    while (n > 0 && m_Entries[n - 1].m_cLevel > level) --n;
    const uint8_t isExclusive = (exclusive != 0 || m_Entries.empty()) ? 1 : 0;
    m_Entries.insert(m_Entries.begin() + n, PageStackEntry{page, isExclusive, level});
    // A page inserted at or below the first active one leaves it where it is.
    if (isExclusive && n > m_uiFirstActive) m_uiFirstActive = n;
}

void PageStack::PopPage(uint8_t all, int8_t level) {
    bool removed = false;
    for (;;) {
        uint32_t i = GetPageCount();
        while (i > 0 && m_Entries[i - 1].m_cLevel > level) --i;
        // Once a page has gone the first active index is recomputed even when
        // the walk runs out: it may lie past the pages left.
        if (i == 0) {
            if (!removed) return;
            break;
        }
        --i;
        removed = true;
        const bool exclusive = m_Entries[i].m_ucExclusive != 0;
        m_Entries.erase(m_Entries.begin() + i);
        if (exclusive || !all) break;
    }
    RecomputeFirstActive();
}

void PageStack::RecomputeFirstActive() {
    m_uiFirstActive = 0;
    for (uint32_t i = GetPageCount(); i > 0; --i) {
        if (m_Entries[i - 1].m_ucExclusive) {
            m_uiFirstActive = i - 1;
            return;
        }
    }
}

}  // namespace quarn
