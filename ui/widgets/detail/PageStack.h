#pragma once
// A page stack: the pages shown together (a display stack) or offered input
// together (an input stack), each at a signed level, bottom first. An
// exclusive page hides the pages below it; the pages from the first active
// one to the top are the active ones: ticked, drawn and given input. The
// stack tells its pages when they become active, stop being active, are
// covered or uncovered, and keeps each player slot's pointer. It never owns
// its pages.
#include <cstdint>
#include <vector>

#include "ui/core/Core.h"
#include "ui/widgets/detail/Input.h"

namespace quarn {

class Page;

struct PageStackEntry {
    Page* m_pPage;
    uint8_t m_ucExclusive;
    int8_t m_cLevel;
};

struct PointerPosition {
    int16_t m_sX;
    int16_t m_sY;
};

class PageStack {
public:
    // Both flags as the engine passes them: restart first, display second.
    // Slot 0 alone is active; no slot shows a pointer.
    PageStack(uint8_t restartFlag, uint8_t displayFlag);

    // Inserts the page above every page of lower or equal level and below
    // those of higher level. The first page of an empty stack is exclusive
    // whatever `exclusive` says. The active pages below are deactivated
    // (exclusive push) or covered; the new page is activated, restarted and
    // given a move of every shown pointer.
    void PushPage(Page* page, uint8_t exclusive, int8_t level);
    // Removes the topmost page whose level is at most `level`; with `all`,
    // keeps removing until an exclusive page has gone or none is left at or
    // below that level. Nothing at or below the level: nothing happens.
    void PopPage(uint8_t all, int8_t level);
    // The topmost exclusive entry, or 0 when there is none.
    void RecomputeFirstActive();
    // Ticks the active pages still in a stack, over a copy of the entries
    // taken first: a page popped by an earlier page's tick is skipped.
    void Tick(uint32_t stepMs);
    // The active pages bottom-up, each at its package's display size and
    // offset, then the shown pointers over the top page.
    void Draw();

    bool IsEmpty() const { return m_Entries.empty(); }
    // Whether an entry of this stack shows the page.
    bool Holds(const Page* page) const;
    uint32_t GetPageCount() const { return static_cast<uint32_t>(m_Entries.size()); }
    // Counted from the bottom; none past the top.
    Page* GetPage(uint32_t index) const { return index < m_Entries.size() ? m_Entries[index].m_pPage : nullptr; }
    // An index below the count.
    const PageStackEntry& GetEntry(uint32_t index) const { return m_Entries[index]; }
    uint32_t GetFirstActive() const { return m_uiFirstActive; }
    uint8_t GetDisplayFlag() const { return m_ucDisplayFlag; }
    uint8_t GetRestartFlag() const { return m_ucRestartFlag; }

    // Slot masks, one bit per slot 0 to 7. A slot above 7 (the blank
    // record's 0xFF among them) has no bit: it is never active nor shows a
    // pointer, and setting it does nothing.
    bool IsSlotActive(uint8_t slot) const { return slot < kPlayerSlots && (m_ucActiveSlotMask >> slot & 1u) != 0; }
    uint8_t GetActiveSlotMask() const { return m_ucActiveSlotMask; }
    void SetSlotActive(uint8_t slot, bool on) { SetBit(m_ucActiveSlotMask, slot, on); }
    bool IsPointerSlot(uint8_t slot) const { return slot < kPlayerSlots && (m_ucPointerSlotMask >> slot & 1u) != 0; }
    uint8_t GetPointerSlotMask() const { return m_ucPointerSlotMask; }
    void SetPointerSlot(uint8_t slot, bool on) { SetBit(m_ucPointerSlotMask, slot, on); }
    // The slot's pointer when the slot is set in both masks, else
    // {-32768, -32768}.
    PointerPosition GetPointerPosition(uint8_t slot) const;
    // The slot's pointer record; none for a slot above 7.
    const PagePointer* GetPointer(uint8_t slot) const { return slot < kPlayerSlots ? &m_aPointers[slot] : nullptr; }

    // Input: each walks the pages from the top down and answers true when a
    // page consumed the event. Events of a slot not active (pointer events:
    // not set in both masks) are dropped.
    bool DispatchButtonDown(const ButtonEvent& event);
    bool DispatchButtonUp(const ButtonEvent& event);
    bool DispatchPointerDown(const PointerEvent& event);
    bool DispatchPointerUp(const PointerEvent& event);
    bool DispatchPointerOther(const PointerEvent& event);
    bool DispatchPointerMove(const PointerEvent& event);
    // Tells the page under the slot's pointer that the pointer left it.
    bool SendPointerLeave(const PointerEvent& event);

    // The framework engine's main stack (display stack 0), published by the
    // engine while it lives; none otherwise.
    static PageStack* GetMainStack() { return s_pMainStack; }
    static void SetMainStack(PageStack* stack) { s_pMainStack = stack; }
    // The main stack's active slots; slot 0 alone without a main stack.
    static uint8_t GetMainActiveSlotMask() { return s_pMainStack ? s_pMainStack->m_ucActiveSlotMask : 1u; }

private:
    static void SetBit(uint8_t& mask, uint8_t slot, bool on) {
        if (slot >= kPlayerSlots) return;
        const uint8_t bit = static_cast<uint8_t>(1u << slot);
        mask = static_cast<uint8_t>(on ? mask | bit : mask & ~bit);
    }
    bool IsShownSlot(uint8_t slot) const { return IsSlotActive(slot) && IsPointerSlot(slot); }
    // Hands each shown pointer to the page as a move.
    void MovePointersTo(Page* page);
    void Restart(Page* page) const;
    template <class Event, class Handler>
    bool Walk(const Event& event, Handler handler);
    template <class Event, class Handler>
    bool WalkPages(const Event& event, Handler& handler);
    bool WalkPointer(const PointerEvent& event, bool (Page::*handler)(const PointerEvent&, FocusRequest&));
    // Counts a key offered to this stack and whether a page took it.
    static bool CountKey(bool taken);

    std::vector<PageStackEntry, Allocator<PageStackEntry>> m_Entries;
    uint32_t m_uiFirstActive = 0;
    uint8_t m_ucDisplayFlag;
    uint8_t m_ucRestartFlag;
    uint8_t m_ucActiveSlotMask = 1;
    uint8_t m_ucPointerSlotMask = 0;
    PagePointer m_aPointers[kPlayerSlots];
    std::vector<PageStackEntry, Allocator<PageStackEntry>> m_TickEntries;

    static PageStack* s_pMainStack;
};

}  // namespace quarn
