/*
 * Keeps a level-ordered list of pages and passes notifications, ticks, drawing and input to them.
 * PushPage and PopPage edit the list and update m_uiFirstActive, the index from which Tick and
 * Draw work upwards. Input runs the other way, from the top page down through Walk, until a page
 * takes the event or blocks it. m_aPointers holds the last screen position and the hovered page of
 * a slot: pointer dispatch writes it, and a push or pop replays the positions through
 * MovePointersTo. The display flag gates the activation and covering calls, the restart flag the
 * rewinding of timelines.
 */
#include "ui/widgets/detail/PageStack.h"

#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/RunCounts.h"

namespace quarn {

PageStack* PageStack::s_pMainStack = nullptr;
UIRunCounts UIRunCounts::s_Counts;

PageStack::PageStack(uint8_t restartFlag, uint8_t displayFlag)
    : m_ucDisplayFlag(displayFlag), m_ucRestartFlag(restartFlag) {
    // Room for ten pages up front in both lists, so stacks up to that depth push and tick without
    // reallocating.
    m_Entries.reserve(10);
    m_TickEntries.reserve(10);
}

PointerPosition PageStack::GetPointerPosition(uint8_t slot) const {
    // A slot that is not shown reports -32768 on both axes, the lowest 16-bit coordinate, instead
    // of a stale position.
    if (!IsShownSlot(slot)) return {-32768, -32768};
    return {m_aPointers[slot].m_sX, m_aPointers[slot].m_sY};
}

void PageStack::Restart(Page* page) const {
    // With the restart flag off, a page keeps the time and play state it had when it was pushed or
    // uncovered.
    if (!m_ucRestartFlag) return;
    page->SetTime(0, false, true);
    page->SetPlaying(true, false);
}

// Replays the stored position of each shown slot as a move sent straight to one page. It bypasses
// Walk, so it changes neither the counters nor the slot's hovered page.
void PageStack::MovePointersTo(Page* page) {
    for (uint8_t slot = 0; slot < kPlayerSlots; ++slot) {
        if (!IsShownSlot(slot)) continue;
        PointerEvent move{0, m_aPointers[slot].m_sX, m_aPointers[slot].m_sY, slot, 0};
        // Stored positions are in screen coordinates, and a page expects its own, so the
        // conversion works on a fresh event for each slot.
        page->ToPageCoordinates(move);
        FocusRequest request;
        page->OnPointerMove(move, request);
    }
}

void PageStack::PushPage(Page* page, uint8_t exclusive, int8_t level) {
    if (!page) return;
    // n ends as the insertion index, above equal levels and below higher ones. With levels 0, 0, 5
    // and a new page at level 0, n stops at 2.
    uint32_t n = GetPageCount();
    while (n > 0 && m_Entries[n - 1].m_cLevel > level) --n;
    const uint8_t isExclusive = (exclusive != 0 || m_Entries.empty()) ? 1 : 0;
    if (m_ucDisplayFlag) {
        // Tells the active pages under the insertion point, topmost first, before the list
        // changes, while the indices still match. An exclusive page deactivates them; any other
        // page only covers them.
        for (uint32_t i = n; i > m_uiFirstActive; --i) {
            Page* below = m_Entries[i - 1].m_pPage;
            if (isExclusive)
                below->OnDeactivate();
            else
                below->OnCovered(page);
        }
    }
    m_Entries.insert(m_Entries.begin() + n, PageStackEntry{page, isExclusive, level});
    page->SetInStack(true);
    ++UIRunCounts::Get().m_uiPagesPushed;
    // A page inserted at or below the first active one leaves it where it is.
    if (isExclusive && n > m_uiFirstActive) m_uiFirstActive = n;
    // Activation comes after the entry is stored and m_uiFirstActive is set, so a page that
    // queries the stack from OnActivate finds itself in it.
    if (m_ucDisplayFlag) page->OnActivate();
    Restart(page);
    MovePointersTo(page);
}

// Each turn removes the topmost page within the level, clears it from the pointers and notifies
// the neighbours. Pages uncovered by an exclusive page are reactivated after the loop, once the
// first active index is known again.
void PageStack::PopPage(uint8_t all, int8_t level) {
    bool removed = false;
    bool reactivate = false;
    uint32_t exclusiveIndex = 0;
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
        // A copy, because the erase below destroys the stored entry while its page is still
        // needed.
        const PageStackEntry entry = m_Entries[i];
        m_Entries.erase(m_Entries.begin() + i);
        entry.m_pPage->SetInStack(false);
        ++UIRunCounts::Get().m_uiPagesPopped;
        for (uint8_t slot = 0; slot < kPlayerSlots; ++slot) {
            // Slots hovering the removed page get a leave event and forget it; otherwise
            // m_aPointers would keep pointing to a page no longer in the stack.
            if (!IsShownSlot(slot) || m_aPointers[slot].m_pPage != entry.m_pPage) continue;
            PointerEvent leave{0, 0, 0, slot, 0};
            entry.m_pPage->ToPageCoordinates(leave);
            FocusRequest request;
            entry.m_pPage->OnPointerLeave(leave, request);
            m_aPointers[slot].m_pPage = nullptr;
        }
        if (m_ucDisplayFlag) entry.m_pPage->OnDeactivate();
        if (entry.m_ucExclusive) {
            reactivate = true;
            // Pages from this index up lay above the exclusive page and were already active, so
            // the reactivation further down stops here.
            exclusiveIndex = i;
            break;
        }
        if (m_ucDisplayFlag) {
            // Only the pages down to the nearest exclusive one were covered by the removed page,
            // and that exclusive page is included.
            for (uint32_t k = i; k > 0; --k) {
                m_Entries[k - 1].m_pPage->OnUncovered(entry.m_pPage);
                if (m_Entries[k - 1].m_ucExclusive) break;
            }
        }
        if (!all) break;
    }
    RecomputeFirstActive();
    if (reactivate) {
        // With A exclusive, B on top of it and C exclusive at index 2, popping C moves the first
        // active index to 0, and A and B are restarted and activated. The second bound is checked
        // on every turn because OnActivate can itself change the stack.
        for (uint32_t k = m_uiFirstActive; k < exclusiveIndex && k < GetPageCount(); ++k) {
            Page* page = m_Entries[k].m_pPage;
            Restart(page);
            if (m_ucDisplayFlag) page->OnActivate();
        }
    }
    // The page now on top has to learn where the pointers are, since no real move need follow the
    // pop.
    if (!m_Entries.empty()) MovePointersTo(m_Entries.back().m_pPage);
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

void PageStack::Tick(uint32_t stepMs) {
    if (!m_Entries.empty()) ++UIRunCounts::Get().m_uiTicks;
    // The copy lives in a member so that its storage is reused from tick to tick. Pages pushed
    // during this pass are not in it and get their first step on the next call.
    m_TickEntries = m_Entries;
    const uint32_t first = m_uiFirstActive;
    // By index: a tick may push or pop pages, which changes only the entries.
    // A page popped by an earlier tick is skipped; whether it is still here
    // is asked of this stack, since another stack may hold it too.
    for (uint32_t i = first; i < m_TickEntries.size(); ++i) {
        Page* page = m_TickEntries[i].m_pPage;
        if (Holds(page)) page->Tick(stepMs);
    }
}

bool PageStack::Holds(const Page* page) const {
    for (const PageStackEntry& entry : m_Entries)
        if (entry.m_pPage == page) return true;
    return false;
}

namespace {

// Takes the display size from the configuration that owns the page. Without a display or such an
// owner, the previous size and offset stay in force.
void SetDisplayOf(DisplayStack* display, const Page* page, bool withOffset) {
    if (!display) return;
    const NamedObject* owner = page->GetOwner();
    const DisplayConfiguration* config =
        owner ? static_cast<const DisplayConfiguration*>(owner->CastTo(&DisplayConfiguration::s_TypeInfo)) : nullptr;
    if (!config) return;
    display->SetDisplaySize(static_cast<int16_t>(config->GetDisplayWidth()),
                            static_cast<int16_t>(config->GetDisplayHeight()));
    if (withOffset)
        display->SetDisplayOffset(config->GetDisplayOffsetX(), config->GetDisplayOffsetY());
    else
        display->SetDisplayOffset(0, 0);
}

}  // namespace

void PageStack::Draw() {
    DisplayStack* display = DisplayStack::Get();
    Render& render = Render::Use();
    if (display) display->ResetBlending();
    render.BeginFrame();
    // Bottom first, so that later pages are drawn over earlier ones. Pages below the first active
    // one are left out.
    for (uint32_t i = m_uiFirstActive; i < m_Entries.size(); ++i) {
        Page* page = m_Entries[i].m_pPage;
        SetDisplayOf(display, page, true);
        render.BeginPage();
        page->Draw();
        render.EndPage();
    }
    if (!m_Entries.empty()) {
        Page* top = m_Entries.back().m_pPage;
        // Pointers form a page pass of their own after all pages, so they end up on top; the
        // offset is zero for this pass.
        SetDisplayOf(display, top, false);
        render.BeginPage();
        for (uint8_t slot = 0; slot < kPlayerSlots; ++slot)
            if (IsPointerSlot(slot)) top->DrawPointer(m_aPointers[slot]);
        render.EndPage();
    }
    render.EndFrame();
}

// Counts one dispatch per event, however many pages are asked, and one taken dispatch if a page
// accepted it.
template <class Event, class Handler>
bool PageStack::Walk(const Event& event, Handler handler) {
    UIRunCounts& counts = UIRunCounts::Get();
    ++counts.m_uiDispatches;
    const bool taken = WalkPages(event, handler);
    if (taken) ++counts.m_uiDispatchesTaken;
    return taken;
}

template <class Event, class Handler>
bool PageStack::WalkPages(const Event& event, Handler& handler) {
    for (uint32_t i = GetPageCount(); i > 0; --i) {
        // Copied because the handler may push or pop pages, which can move or remove the stored
        // entry before the test below reads it.
        const PageStackEntry entry = m_Entries[i - 1];
        if (entry.m_pPage->IsVisible() && handler(entry.m_pPage, event)) return true;
        // An exclusive page, or one with focusables, ends the walk even if it declined the event
        // or is invisible. With A at the bottom, B with focusables and C without, an event C
        // declines reaches B but not A.
        if (entry.m_ucExclusive || entry.m_pPage->HasFocusables()) return false;
    }
    return false;
}

bool PageStack::DispatchButtonDown(const ButtonEvent& event) {
    if (m_Entries.empty() || !IsSlotActive(event.m_ucSlot)) return false;
    return CountKey(Walk(event, [](Page* page, const ButtonEvent& e) {
        // Every page gets a fresh request, so nothing a declining page wrote into it reaches the
        // next one.
        FocusRequest request;
        return page->OnButtonDown(e, request);
    }));
}

bool PageStack::DispatchButtonUp(const ButtonEvent& event) {
    if (m_Entries.empty() || !IsSlotActive(event.m_ucSlot)) return false;
    return CountKey(Walk(event, [](Page* page, const ButtonEvent& e) {
        FocusRequest request;
        return page->OnButtonUp(e, request);
    }));
}

// Keys are counted here on top of the general dispatch counters that Walk has already raised, so a
// key event shows up in both.
bool PageStack::CountKey(bool taken) {
    UIRunCounts& counts = UIRunCounts::Get();
    ++counts.m_uiKeyDispatches;
    if (taken) ++counts.m_uiKeysTaken;
    return taken;
}

bool PageStack::WalkPointer(const PointerEvent& event, bool (Page::*handler)(const PointerEvent&, FocusRequest&)) {
    if (m_Entries.empty() || !IsShownSlot(event.m_ucSlot)) return false;
    PagePointer& pointer = m_aPointers[event.m_ucSlot];
    // Recorded before the walk, so the position stays current even when no page takes the event.
    pointer.m_sX = event.m_sX;
    pointer.m_sY = event.m_sY;
    const bool move = handler == &Page::OnPointerMove;
    return Walk(event, [&](Page* page, const PointerEvent& screen) {
        // Converted anew for each page from the untouched screen event, since every page has its
        // own coordinates.
        PointerEvent local = screen;
        page->ToPageCoordinates(local);
        if (move) {
            const Rect rect = page->GetRect(false);
            // All four edges count as inside.
            const bool inside = rect.m_sLeft <= local.m_sX && local.m_sX <= rect.m_sRight &&
                                rect.m_sTop <= local.m_sY && local.m_sY <= rect.m_sBottom;
            if (inside && pointer.m_pPage != page) {
                if (Page* old = pointer.m_pPage) {
                    FocusRequest leave;
                    old->OnPointerLeave(local, leave);
                }
                // Set before OnPointerEnter runs, so the slot already names this page while the
                // handler executes.
                pointer.m_pPage = page;
                FocusRequest enter;
                page->OnPointerEnter(local, enter);
            } else if (!inside && pointer.m_pPage == page) {
                FocusRequest leave;
                page->OnPointerLeave(local, leave);
                pointer.m_pPage = nullptr;
            }
        }
        FocusRequest request;
        return (page->*handler)(local, request);
    });
}

bool PageStack::DispatchPointerDown(const PointerEvent& event) { return WalkPointer(event, &Page::OnPointerDown); }
bool PageStack::DispatchPointerUp(const PointerEvent& event) { return WalkPointer(event, &Page::OnPointerUp); }
bool PageStack::DispatchPointerOther(const PointerEvent& event) { return WalkPointer(event, &Page::OnPointerOther); }
bool PageStack::DispatchPointerMove(const PointerEvent& event) { return WalkPointer(event, &Page::OnPointerMove); }

// Goes directly to the hovered page instead of through Walk, so no dispatch is counted. Returns
// false when the slot hovers nothing.
bool PageStack::SendPointerLeave(const PointerEvent& event) {
    if (m_Entries.empty() || !IsShownSlot(event.m_ucSlot)) return false;
    PagePointer& pointer = m_aPointers[event.m_ucSlot];
    Page* page = pointer.m_pPage;
    if (!page) return false;
    PointerEvent local = event;
    page->ToPageCoordinates(local);
    FocusRequest request;
    const bool taken = page->OnPointerLeave(local, request);
    pointer.m_pPage = nullptr;
    return taken;
}

}  // namespace quarn
