#pragma once
// The UI events of the current frame, as the AI module reads them: focus
// changes and activations, draws, page activations and covers, keys and
// pointer presses. One global list on the engine heap, emptied at the start
// of every UI frame.
#include <cstdint>

namespace quarn {

struct UIEvent {
    uint32_t m_uiKind;
    // A float's bits for kind 11, an integer code for kinds 12 and 13.
    uint32_t m_uiValue;
    uint32_t m_uiElementId;  // 0 for input events
};

struct UIEventList {
    // Capacities are kept to 28 bits.
    static constexpr uint32_t kCapacityMask = 0x0FFFFFFFu;

    // Copies the event to the end; a full list doubles its capacity (from
    // one entry when it has none) until the event fits.
    void Append(const UIEvent& event);
    // n masked to 28 bits. 0 frees the storage; otherwise the storage takes
    // n entries when n differs from the capacity and is not below the count.
    void SetCapacity(uint32_t n);
    // Frees the storage and zeroes the list.
    void Free();
    // Empties the list and keeps its storage.
    void Clear() { m_uiCount = 0; }
    // Relocation step of the storage after a heap compaction.
    void Relocate();

    UIEvent* m_pEntries;
    uint32_t m_uiCapacity;
    uint32_t m_uiCount;
};

}  // namespace quarn

extern quarn::UIEventList GUI_g_stUIEventList;
