#pragma once
// A page stack: the pages shown together (a display stack) or offered input
// together (an input stack), each at a signed level, bottom first. An
// exclusive page hides the pages below it; the pages from the first active
// one to the top are the active ones. The stack never owns its pages.
//
// Only the ordering is here: the pages' notifications, timeline restarts,
// ticks, drawing and pointer routing come with the pages' run-time.
#include <cstdint>
#include <vector>

#include "ui/core/Memory.h"

namespace quarn {

class Page;

struct PageStackEntry {
    Page* m_pPage;
    uint8_t m_ucExclusive;
    int8_t m_cLevel;
};

class PageStack {
public:
    // Both flags as the engine passes them: restart first, display second.
    PageStack(uint8_t restartFlag, uint8_t displayFlag);

    // Inserts the page above every page of lower or equal level and below
    // those of higher level. The first page of an empty stack is exclusive
    // whatever `exclusive` says.
    void PushPage(Page* page, uint8_t exclusive, int8_t level);
    // Removes the topmost page whose level is at most `level`; with `all`,
    // keeps removing until an exclusive page has gone or none is left at or
    // below that level. Nothing at or below the level: nothing happens.
    void PopPage(uint8_t all, int8_t level);
    // The topmost exclusive entry, or 0 when there is none.
    void RecomputeFirstActive();

    bool IsEmpty() const { return m_Entries.empty(); }
    uint32_t GetPageCount() const { return static_cast<uint32_t>(m_Entries.size()); }
    // Counted from the bottom; none past the top.
    Page* GetPage(uint32_t index) const { return index < m_Entries.size() ? m_Entries[index].m_pPage : nullptr; }
    // An index below the count.
    const PageStackEntry& GetEntry(uint32_t index) const { return m_Entries[index]; }
    uint32_t GetFirstActive() const { return m_uiFirstActive; }
    uint8_t GetDisplayFlag() const { return m_ucDisplayFlag; }
    uint8_t GetRestartFlag() const { return m_ucRestartFlag; }

private:
    std::vector<PageStackEntry, Allocator<PageStackEntry>> m_Entries;
    uint32_t m_uiFirstActive = 0;
    uint8_t m_ucDisplayFlag;
    uint8_t m_ucRestartFlag;
};

}  // namespace quarn
