/*
 * Holds UI events in one growing heap array: Append writes at the end and has SetCapacity enlarge
 * the storage first when it is full, while Relocate handles the array's pointer when the heap
 * moves blocks.
 */
#include "ui/binding/detail/GUI_UIEventList.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"

quarn::UIEventList GUI_g_stUIEventList{};

namespace quarn {

void UIEventList::Append(const UIEvent& event) {
    if (m_uiCapacity < m_uiCount + 1) {
        const uint32_t needed = m_uiCount + 1;
        // Past 28 bits the list stays full: the event is dropped rather than
        // the storage masked away or written past.
        if (needed > kCapacityMask) {
            DBG_fn_vError("UI event list: full at %u events; event kind %u dropped\n", m_uiCount, event.m_uiKind);
            return;
        }
        uint32_t capacity = m_uiCapacity ? m_uiCapacity * 2 : needed;
        while (capacity < needed) capacity *= 2;
        // Clamped because SetCapacity masks its argument: a doubled capacity of 2^28 would become
        // 0 there and free the list.
        SetCapacity(capacity > kCapacityMask ? kCapacityMask : capacity);
    }
    m_pEntries[m_uiCount++] = event;
}

void UIEventList::SetCapacity(uint32_t n) {
    n &= kCapacityMask;
    if (n == 0) {
        Free();
        return;
    }
    // A capacity below the count is refused, so shrinking cannot cut off stored events.
    if (n == m_uiCapacity || n < m_uiCount) return;
    m_pEntries = static_cast<UIEvent*>(MEM_fn_pvRealloc(m_pEntries, n * static_cast<uint32_t>(sizeof(UIEvent))));
    m_uiCapacity = n;
}

void UIEventList::Free() {
    if (m_pEntries) MEM_fn_vFree(m_pEntries);
    m_pEntries = nullptr;
    m_uiCapacity = 0;
    m_uiCount = 0;
}

void UIEventList::Relocate() { MEM_fn_vRelocate(m_pEntries); }

}  // namespace quarn
