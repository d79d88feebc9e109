#pragma once
// What the UI did since the counts were last reset: what a run reports of
// its menus. One record for the program; the UI runs on one thread.
#include <cstdint>

namespace quarn {

struct UIRunCounts {
    uint32_t m_uiPagesPushed = 0;
    uint32_t m_uiPagesPopped = 0;
    uint32_t m_uiTicks = 0;            // ticks of stacks that held a page
    uint32_t m_uiDispatches = 0;       // input events offered to a stack
    uint32_t m_uiDispatchesTaken = 0;  // ... and consumed by a page
    uint32_t m_uiFocusChanges = 0;     // focus paths applied
    uint32_t m_uiValidations = 0;
    uint32_t m_uiCancels = 0;
    uint32_t m_uiActionsRun = 0;
    uint32_t m_uiSliderChanges = 0;         // integer value changes reported by sliders
    uint32_t m_uiListSelectionChanges = 0;  // SelectionChanged events of list boxes
    uint32_t m_uiKeyDispatches = 0;         // key events offered to a stack ...
    uint32_t m_uiKeysTaken = 0;             // ... and consumed by a page
    uint32_t m_uiEditBoxEvents = 0;         // text-changed and cursor-moved events of edit boxes
    uint32_t m_uiStringLookups = 0;         // string-table lookups by external id ...
    uint32_t m_uiStringsFound = 0;          // ... that found a string

    static UIRunCounts& Get() { return s_Counts; }
    static void Reset() { s_Counts = UIRunCounts(); }

private:
    static UIRunCounts s_Counts;
};

}  // namespace quarn
