// Pages: stack notifications, the per-slot focus, hover and captures, the
// input handlers that hand events to elements and carry out their focus
// requests, default focus and cursors.
#include <algorithm>

#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/PageStack.h"
#include "ui/widgets/detail/RunCounts.h"
#include "ui/widgets/detail/Widget.h"

namespace quarn {

namespace {

// Yields whatever CastTo makes of the source for C's type info. The result can be null, so callers
// must test it.
template <class C>
const C* PageSourceAs(const EngineObject& source) {
    return static_cast<const C*>(source.CastTo(&C::s_TypeInfo));
}

// A null element gives null, so loops over the element list can pass each entry in and test only
// the result.
Focusable* PageFocusableOf(Element* element) {
    return element ? static_cast<Focusable*>(element->CastTo(&Focusable::s_TypeInfo)) : nullptr;
}

// The range test comes first and keeps the shift small. With a mask of binary 0101, slot 2 shifts
// down to 1 and is active, while slot 1 shifts to binary 10, whose low bit is 0.
bool IsMainSlotActive(uint8_t slot) {
    return slot < kPlayerSlots && (PageStack::GetMainActiveSlotMask() >> slot & 1u) != 0;
}

}  // namespace

Page::Page() {
    ClearStaticBoundingBox();
    for (uint8_t slot = 0; slot < kPlayerSlots; ++slot) m_aFocus[slot].m_ucSlot = slot;
}

// Copies settings only. Who is focused, hovered or captured is left alone, since those records
// belong to the page they were made on.
void Page::CopyFrom(const EngineObject& source) {
    Area::CopyFrom(source);
    const Page* other = PageSourceAs<Page>(source);
    if (!other) return;
    m_bSingleGlobalSelection = other->m_bSingleGlobalSelection;
    m_Cursors = other->m_Cursors;
    // A loaded page has resolved its default focus already: the copy takes
    // it back as Ids, so that it resolves them among its own elements.
    if (!other->m_PendingDefaultFocus.empty()) {
        m_PendingDefaultFocus = other->m_PendingDefaultFocus;
        return;
    }
    other->m_DefaultFocus.ToPending(m_PendingDefaultFocus);
}

// The element must outlive the base class's removal, because it is cast and used afterwards. It
// leaves the default focus before ForgetFocusable runs: that call looks for a new default and
// could otherwise pick the element being removed.
bool Page::RemoveElement(Element* element) {
    if (!Area::RemoveElement(element)) return false;
    if (Focusable* focusable = PageFocusableOf(element)) {
        m_DefaultFocus.Remove(focusable);
        ForgetFocusable(focusable);
    }
    return true;
}

// --- default focus -----------------------------------------------------------

void Page::SetPendingDefaultFocus(uint8_t slot, Id id) {
    const uint32_t key = FocusKey::Of(slot, kFocusNone);
    // A key beyond the table is dropped silently, so an invalid slot changes nothing.
    if (key < FocusKey::kCount) m_PendingDefaultFocus[key] = id;
}

bool Page::ResolvePendingDefaultFocus() { return ResolveFocusLinks(m_PendingDefaultFocus, m_DefaultFocus, this); }

Focusable* Page::GetDefaultFocus(uint8_t slot) const {
    const uint32_t key = FocusKey::Of(slot, kFocusNone);
    return key < FocusKey::kCount ? m_DefaultFocus.Get(key) : nullptr;
}

void Page::SetDefaultFocus(uint8_t slot, Focusable* element, bool override) {
    const uint32_t key = FocusKey::Of(slot, kFocusNone);
    if (key < FocusKey::kCount) m_DefaultFocus.Set(key, element, override);
}

// Follows the host focusables outwards and returns the outermost page, which is this page itself
// when it has no host. The result is never null, and callers use it without a test.
Page* Page::GetRootPage() {
    Page* page = this;
    // Bounded by the number of nestings a package can hold; a host chain
    // that comes back on itself ends where it started.
    for (int guard = 0; guard < 256 && page->m_pHostFocusable; ++guard) {
        Page* outer = page->m_pHostFocusable->GetPage();
        if (!outer || outer == this) break;
        page = outer;
    }
    return page;
}

// --- handlers and events ---------------------------------------------------------

template <class Hook>
bool Page::CallPageHandlers(Hook&& hook) {
    // Runs the handlers from the last to the first. The callers in this file ignore the result, so
    // a handler's answer does not keep input from reaching the elements.
    return DispatchLastToFirst<PageHandler>(m_pHandlers, hook);
}

void Page::OnActivate() {
    m_Caller.ExecuteEvent(11, nullptr);
    CallPageHandlers([&](PageHandler& h) { return h.OnPageActivated(this); });
}

void Page::OnDeactivate() {
    // Hover and captures end before the event and the handlers run, so these find the page already
    // released.
    for (uint8_t slot = 0; slot < kPlayerSlots; ++slot) {
        if (!IsMainSlotActive(slot)) continue;
        UpdateHover({-1, -1}, slot, 0);
        ReleaseCaptures(slot, true, true);
    }
    m_Caller.ExecuteEvent(12, nullptr);
    CallPageHandlers([&](PageHandler& h) { return h.OnPageDeactivated(this); });
}

void Page::OnCovered(Page* covering) {
    m_bCovered = true;
    EventParams params;
    params.m_pOtherPage = covering;
    m_Caller.ExecuteEvent(13, &params);
    CallPageHandlers([&](PageHandler& h) { return h.OnPageCovered(this, covering); });
    // A covering page without focusables takes no input focus, so this page keeps its hover,
    // captures and focus.
    if (!covering || !covering->HasFocusables()) return;
    for (uint8_t slot = 0; slot < kPlayerSlots; ++slot) {
        if (!IsMainSlotActive(slot)) continue;
        UpdateHover({-1, -1}, slot, 0);
        ReleaseCaptures(slot, true, true);
        // The element is told to drop the focus but stays in the record. OnUncovered reads the
        // same record to give the focus back.
        if (Focusable* focused = m_aFocus[slot].m_pFocused) focused->DropFocus(slot);
    }
}

void Page::OnUncovered(Page* removed) {
    m_bCovered = false;
    EventParams params;
    params.m_pOtherPage = removed;
    m_Caller.ExecuteEvent(14, &params);
    CallPageHandlers([&](PageHandler& h) { return h.OnPageUncovered(this, removed); });
    for (uint8_t slot = 0; slot < kPlayerSlots; ++slot) {
        if (!IsMainSlotActive(slot)) continue;
        // Runs for each active slot with a recorded focus, even if the covering page had no
        // focusables and DropFocus was not called.
        if (Focusable* focused = m_aFocus[slot].m_pFocused) focused->TakeFocus(slot);
    }
}

void Page::Tick(uint32_t stepMs) {
    Area::Tick(stepMs);
    if (Cursor* cursor = GetCursor()) cursor->Tick(stepMs);
    EventParams params;
    params.m_uiStepMs = stepMs;
    m_Caller.ExecuteEvent(15, &params);
    CallPageHandlers([&](PageHandler& h) { return h.OnPageTick(this, stepMs); });
}

void Page::FireInput(uint32_t event, const ButtonEvent* button, const PointerEvent* pointer) {
    EventParams params;
    params.m_pButtonEvent = button;
    params.m_pPointerEvent = pointer;
    m_Caller.ExecuteEvent(event, &params);
}

// Guards against re-entry, per slot and per kind of input. While OnPointerMove runs for slot 0, a
// second move for slot 0 on this page is refused, but a button release still gets through. That
// matters because focus requests replay releases and moves from inside other handlers. Each
// successful Enter needs its Leave, or that kind stays blocked for the slot.
bool Page::Enter(uint8_t slot, uint8_t kind) {
    FocusRecord* record = Record(slot);
    if (!record || record->m_aucBusy[kind]) return false;
    record->m_aucBusy[kind] = 1;
    return true;
}

void Page::Leave(uint8_t slot, uint8_t kind) {
    if (FocusRecord* record = Record(slot)) record->m_aucBusy[kind] = 0;
}

// --- input -----------------------------------------------------------------------

bool Page::OnButtonDown(const ButtonEvent& event, FocusRequest& outer) {
    const uint8_t slot = event.m_ucSlot;
    if (!Enter(slot, FocusRecord::kButtonDown)) return false;
    FireInput(3, &event, nullptr);
    CallPageHandlers([&](PageHandler& h) { return h.OnButtonDown(this, event); });
    bool taken = false;
    // Read after the page handlers, which may have moved the focus. While the slot holds a press,
    // further buttons reach the page handlers but no element.
    Focusable* focused = m_aFocus[slot].m_pPressed ? nullptr : GetFocusedElement(slot);
    if (focused) {
        FocusRequest request;
        taken = focused->ButtonDown(event, request);
        // A request counts only if the element took the input; otherwise it is discarded with the
        // local variable.
        if (taken) ApplyFocusRequest(focused, request, outer, slot, &event, event.m_uiContext);
    }
    Leave(slot, FocusRecord::kButtonDown);
    return taken;
}

bool Page::OnButtonUp(const ButtonEvent& event, FocusRequest& outer) {
    const uint8_t slot = event.m_ucSlot;
    if (!Enter(slot, FocusRecord::kButtonUp)) return false;
    FireInput(4, &event, nullptr);
    CallPageHandlers([&](PageHandler& h) { return h.OnButtonUp(this, event); });
    FocusRecord& record = m_aFocus[slot];
    bool taken = false;
    // A release belongs to the press with the same code. Code 0 does not tell buttons apart, so
    // the sub code must agree too: code 5 with sub codes 1 and 2 matches, code 0 with sub codes 1
    // and 2 does not.
    const bool matches = record.m_PressEvent.m_uiCode == event.m_uiCode &&
                         (event.m_uiCode != 0 || record.m_PressEvent.m_usSubCode == event.m_usSubCode);
    // The pressed element gets the release even if the focus has moved since. Its record is not
    // cleared here: that happens in ApplyFocusRequest, when the request asks for a capture change
    // without a hold.
    if (Focusable* pressed = record.m_pPressed; pressed && matches) {
        FocusRequest request;
        // Only the cancelled flag travels inwards, so the element can tell a replayed release from
        // a real one.
        request.m_ucFlags = static_cast<uint8_t>(outer.m_ucFlags & FocusRequest::kCancelled);
        taken = pressed->ButtonUp(event, request);
        if (taken) ApplyFocusRequest(pressed, request, outer, slot, &event, event.m_uiContext);
    } else if (Focusable* focused = record.m_pFocused) {
        // With no matching press the focused element is merely notified. The input stays untaken
        // and no request is carried out.
        focused->FireButtonUp(event);
    }
    Leave(slot, FocusRecord::kButtonUp);
    return taken;
}

bool Page::OnPointerDown(const PointerEvent& event, FocusRequest& outer) {
    const uint8_t slot = event.m_ucSlot;
    if (!Enter(slot, FocusRecord::kPointerDown)) return false;
    FireInput(5, nullptr, &event);
    CallPageHandlers([&](PageHandler& h) { return h.OnPointerDown(this, event); });
    FocusRecord& record = m_aFocus[slot];
    bool taken = false;
    // The press goes to the element already hovered, with no new hit test. While a capture exists,
    // a second pointer button finds no target.
    Focusable* hovered = record.m_pPointerCapture ? nullptr : record.m_pHovered;
    // The value 8 means no slot. An element that any active slot is pressing or capturing refuses
    // a second press, so two players cannot hold it at once.
    if (hovered && FindSlotPressing(hovered) == 8 && FindSlotCapturing(hovered) == 8) {
        // The capture is set before the element is called and stays even if the element does not
        // take the press. It lasts until the same button is released or the capture is cancelled.
        record.m_pPointerCapture = hovered;
        record.m_PointerPressEvent = event;
        FocusRequest request;
        taken = hovered->PointerDown(event, request);
        if (taken) ApplyFocusRequest(hovered, request, outer, slot, nullptr, event.m_uiContext);
    }
    Leave(slot, FocusRecord::kPointerDown);
    return taken;
}

bool Page::OnPointerUp(const PointerEvent& event, FocusRequest& outer) {
    const uint8_t slot = event.m_ucSlot;
    if (!Enter(slot, FocusRecord::kPointerUp)) return false;
    FireInput(6, nullptr, &event);
    CallPageHandlers([&](PageHandler& h) { return h.OnPointerUp(this, event); });
    FocusRecord& record = m_aFocus[slot];
    bool taken = false;
    // Releasing a different button leaves the capture alone: after a press of button 1, only a
    // release of button 1 ends it.
    if (Focusable* capture = record.m_pPointerCapture;
        capture && record.m_PointerPressEvent.m_uiButton == event.m_uiButton) {
        // Cleared before the call, so that during PointerUp the element no longer counts as
        // captured and hover updates are not limited to it.
        record.m_pPointerCapture = nullptr;
        FocusRequest request;
        request.m_ucFlags = static_cast<uint8_t>(outer.m_ucFlags & FocusRequest::kCancelled);
        taken = capture->PointerUp(event, request);
        if (taken) ApplyFocusRequest(capture, request, outer, slot, nullptr, event.m_uiContext);
    }
    Leave(slot, FocusRecord::kPointerUp);
    return taken;
}

bool Page::OnPointerOther(const PointerEvent& event, FocusRequest& outer) {
    const uint8_t slot = event.m_ucSlot;
    if (!Enter(slot, FocusRecord::kPointerOther)) return false;
    FireInput(7, nullptr, &event);
    CallPageHandlers([&](PageHandler& h) { return h.OnPointerOther(this, event); });
    bool taken = false;
    if (Focusable* hovered = m_aFocus[slot].m_pHovered) {
        FocusRequest request;
        taken = hovered->PointerOther(event, request);
        if (taken) ApplyFocusRequest(hovered, request, outer, slot, nullptr, event.m_uiContext);
    }
    Leave(slot, FocusRecord::kPointerOther);
    return taken;
}

bool Page::OnPointerMove(const PointerEvent& event, FocusRequest& outer) {
    const uint8_t slot = event.m_ucSlot;
    if (!Enter(slot, FocusRecord::kPointerMove)) return false;
    FireInput(8, nullptr, &event);
    CallPageHandlers([&](PageHandler& h) { return h.OnPointerMove(this, event); });
    // Hover changes first, so an element receives its enter before the move that caused it.
    UpdateHover({event.m_sX, event.m_sY}, slot, event.m_uiContext);
    bool taken = false;
    // A captured element receives the moves wherever the pointer is, which lets a drag continue
    // outside its widget.
    Focusable* target = m_aFocus[slot].m_pPointerCapture;
    if (!target) target = TopmostFocusableAt({event.m_sX, event.m_sY}, slot);
    if (target) {
        FocusRequest request;
        taken = target->PointerMove(event, request);
        if (taken) ApplyFocusRequest(target, request, outer, slot, nullptr, event.m_uiContext);
    }
    Leave(slot, FocusRecord::kPointerMove);
    return taken;
}

bool Page::OnPointerEnter(const PointerEvent& event, FocusRequest&) {
    FireInput(9, nullptr, &event);
    CallPageHandlers([&](PageHandler& h) { return h.OnPointerEnter(this, event); });
    return false;
}

bool Page::OnPointerLeave(const PointerEvent& event, FocusRequest&) {
    FireInput(10, nullptr, &event);
    CallPageHandlers([&](PageHandler& h) { return h.OnPointerLeave(this, event); });
    // Only the hover goes. A capture stays, so the matching release can still reach the element
    // that was pressed.
    UpdateHover({-1, -1}, event.m_ucSlot, event.m_uiContext);
    return false;
}

// Carries out what an element asked for, and writes into outer what the host page has to continue.
// The order is focus, captures, replayed releases, then pointer refresh. The result is true in
// every case, even for a slot without a record.
bool Page::ApplyFocusRequest(Focusable* source, FocusRequest& request, FocusRequest& outer, uint8_t slot,
                             const ButtonEvent* buttonEvent, uint32_t context) {
    FocusRecord* record = Record(slot);
    if (!record) return true;
    // Navigation wins over a wish for focus when both flags are set. If no move is possible here,
    // the direction goes to outer, so that the host page can try it among its own elements.
    if (request.m_ucFlags & FocusRequest::kNavigate) {
        if (!MoveFocus(slot, request.m_uiDirection)) {
            outer.m_ucFlags |= FocusRequest::kNavigate;
            outer.m_uiDirection = request.m_uiDirection;
        }
    } else if ((request.m_ucFlags & FocusRequest::kFocusMe) && source && source->CanTakeFocus(slot)) {
        // The source goes in front of the chain that came from inside. If an inner page reports C
        // and its host H becomes the source one level up, the chain reads H, C: outermost first,
        // as ComputeFocusChanges expects.
        outer.m_Chain.push_back(source);
        outer.m_Chain.insert(outer.m_Chain.end(), request.m_Chain.begin(), request.m_Chain.end());
        // Only a page without a host sets the focus, because the path is complete only there.
        // Nested pages pass the wish on.
        if (!m_pHostFocusable) {
            FocusPath path;
            path.m_ucSlot = slot;
            path.m_Path.assign(outer.m_Chain.begin(), outer.m_Chain.end());
            SetFocusChain(path);
        } else {
            outer.m_ucFlags |= FocusRequest::kFocusMe;
        }
    }
    // The hold is recorded on this page and repeated in outer, so that each hosting page can
    // record its own source as pressed. ReleaseCaptures depends on this, since it starts from the
    // root's record.
    if (request.m_ucFlags & FocusRequest::kCaptureChange) {
        if (request.m_ucFlags & FocusRequest::kHold) {
            record->m_pPressed = source;
            if (buttonEvent) record->m_PressEvent = *buttonEvent;
            outer.m_ucFlags |= FocusRequest::kHold | FocusRequest::kCaptureChange;
        } else {
            record->m_pPressed = nullptr;
            outer.m_ucFlags = static_cast<uint8_t>((outer.m_ucFlags & ~FocusRequest::kHold) |
                                                   FocusRequest::kCaptureChange);
        }
    }
    Page* root = GetRootPage();
    if ((request.m_ucFlags & FocusRequest::kReplayButton) && request.m_ucButtonReleaseSlot < kPlayerSlots) {
        FocusRequest cancelled;
        cancelled.m_ucFlags = FocusRequest::kCancelled;
        // Copied because handling the release may change the record it came from. The slot is the
        // one named in the request, which may differ from the slot whose input is being handled.
        const ButtonEvent press = root->m_aFocus[request.m_ucButtonReleaseSlot].m_PressEvent;
        root->OnButtonUp(press, cancelled);
    }
    if ((request.m_ucFlags & FocusRequest::kReplayPointer) && request.m_ucPointerReleaseSlot < kPlayerSlots) {
        FocusRequest cancelled;
        cancelled.m_ucFlags = FocusRequest::kCancelled;
        const PointerEvent press = root->m_aFocus[request.m_ucPointerReleaseSlot].m_PointerPressEvent;
        root->OnPointerUp(press, cancelled);
    }
    // Comes last, so that hover is worked out from the focus and captures as they now stand.
    if (request.m_ucFlags & FocusRequest::kRefreshPointers) RefreshPointers(context);
    return true;
}

void Page::UpdateHover(Vector2D<short> position, uint8_t slot, uint32_t context) {
    FocusRecord* record = Record(slot);
    if (!record) return;
    Focusable* found = TopmostFocusableAt(position, slot);
    // During a capture the hover is either the captured element or nothing. With A captured and
    // the pointer over B, A gets a leave and B gets no enter; moving back over A enters it again.
    if (record->m_pPointerCapture && found != record->m_pPointerCapture) found = nullptr;
    // An unchanged target ends here, so enter and leave are not repeated with each move.
    if (found == record->m_pHovered) return;
    const PointerEvent event{0, position.x, position.y, slot, context};
    Focusable* old = record->m_pHovered;
    if (old) {
        FocusRequest request;
        // The old element is still recorded as hovered during its leave. The requests filled in by
        // leave and enter are not carried out.
        old->PointerLeave(event, request);
    }
    record->m_pHovered = found;
    if (found) {
        FocusRequest request;
        found->PointerEnter(event, request);
    }
}

// Ends a press or capture by replaying the stored event as a cancelled release, so elements go
// through their normal release code. It starts at the root page, whatever page it is called on.
// The stored event matches itself, so the button tests in OnButtonUp and OnPointerUp hold.
void Page::ReleaseCaptures(uint8_t slot, bool buttons, bool pointer) {
    if (slot >= kPlayerSlots) return;
    Page* root = GetRootPage();
    FocusRecord& record = root->m_aFocus[slot];
    if (buttons && record.m_pPressed) {
        FocusRequest cancelled;
        cancelled.m_ucFlags = FocusRequest::kCancelled;
        // A copy, since the record may change while the release is being handled.
        const ButtonEvent press = record.m_PressEvent;
        root->OnButtonUp(press, cancelled);
    }
    if (pointer && record.m_pPointerCapture) {
        FocusRequest cancelled;
        cancelled.m_ucFlags = FocusRequest::kCancelled;
        const PointerEvent press = record.m_PointerPressEvent;
        root->OnPointerUp(press, cancelled);
    }
}

// Repeats a move at each pointer's present position, so hover follows changes on the page while
// the pointers rest. Without a main stack nothing happens.
void Page::RefreshPointers(uint32_t context) {
    const PageStack* main = PageStack::GetMainStack();
    if (!main) return;
    Page* root = GetRootPage();
    for (uint8_t slot = 0; slot < kPlayerSlots; ++slot) {
        if (!main->IsPointerSlot(slot)) continue;
        const PointerPosition at = main->GetPointerPosition(slot);
        PointerEvent move{0, at.m_sX, at.m_sY, slot, context};
        ToPageCoordinates(move);
        FocusRequest request;
        root->OnPointerMove(move, request);
    }
}

// --- focus -----------------------------------------------------------------------

Focusable* Page::GetFocusedElement(uint8_t slot) const {
    // Without a particular slot, the first active slot whose focused element accepts any input
    // decides. If slot 0 is inactive and slot 1 qualifies, slot 1's element is returned and later
    // slots are not looked at.
    if (slot == kNoSlot) {
        for (uint8_t s = 0; s < kPlayerSlots; ++s)
            if (IsMainSlotActive(s) && AcceptsAnyInput(m_aFocus[s].m_pFocused)) return m_aFocus[s].m_pFocused;
        return nullptr;
    }
    return IsMainSlotActive(slot) ? m_aFocus[slot].m_pFocused : nullptr;
}

Focusable* Page::GetHovered(uint8_t slot) const { return IsMainSlotActive(slot) ? m_aFocus[slot].m_pHovered : nullptr; }

bool Page::SetFocus(uint8_t slot, Focusable* element) {
    if (slot == kNoSlot) {
        // The result is true here even if some slots refused the change.
        for (uint8_t s = 0; s < kPlayerSlots; ++s)
            if (IsMainSlotActive(s)) SetFocus(s, element);
        return true;
    }
    if (slot >= kPlayerSlots) return false;
    FocusPath path;
    path.m_ucSlot = slot;
    // An element that cannot take the focus becomes null, which ComputeFocusChanges rejects.
    // Passing null therefore leaves the focus where it is; ClearFocus is the way to remove it.
    path.m_Path.push_back(element && element->CanTakeFocus(slot) ? element : nullptr);
    FocusChangeList changes;
    if (!ComputeFocusChanges(path, kFocusNone, changes)) return false;
    ApplyFocusChanges(changes);
    return true;
}

// The whole list of changes is computed before any is applied, so a failure leaves the focus of
// all slots untouched.
bool Page::SetFocusChain(const FocusPath& path) {
    FocusChangeList changes;
    if (!ComputeFocusChanges(path, kFocusNone, changes)) return false;
    ApplyFocusChanges(changes);
    return true;
}

// Needs a focused element to start from. A missing neighbour puts null into the path, and the
// resulting false makes ApplyFocusRequest hand the direction outwards.
bool Page::MoveFocus(uint8_t slot, uint32_t direction) {
    if (slot >= kPlayerSlots || !m_aFocus[slot].m_pFocused) return false;
    FocusPath path;
    path.m_ucSlot = slot;
    path.m_Path.push_back(FindNeighbour(slot, m_aFocus[slot].m_pFocused, direction));
    FocusChangeList changes;
    if (!ComputeFocusChanges(path, direction, changes)) return false;
    ApplyFocusChanges(changes);
    return true;
}

// Fills changes with the path for the asking slot, followed by paths for other slots that must
// move along. A false result means there is nothing to apply: an invalid slot, an empty path, a
// path that did not resolve or a focus that is already there. The list may hold entries even then.
bool Page::ComputeFocusChanges(const FocusPath& path, uint32_t direction, FocusChangeList& changes) {
    changes.clear();
    if (path.m_ucSlot >= kPlayerSlots || path.m_Path.empty() || !path.m_Path[0]) return false;
    changes.push_back(path);
    bool unchanged = false;
    if (!changes[0].m_Path[0]->ResolveFocusPath(changes[0], 1, direction, &unchanged) || unchanged) return false;
    // Taken after resolving, so the other slots start from the full path, and as a copy, so it
    // stays valid while changes grows.
    const FocusPath asked = changes[0];
    for (uint8_t other = 0; other < kPlayerSlots; ++other) {
        if (!IsMainSlotActive(other) || other == asked.m_ucSlot || !AcceptsAnyInput(m_aFocus[other].m_pFocused))
            continue;
        // Walks from the outermost element inwards to find a page with a single selection for all
        // slots. Take the path H, C, where only C's page has that setting: a slot that also has H
        // focused is moved to C, while a slot focused on K beside H stops at the first level and
        // stays.
        for (Focusable* element : asked.m_Path) {
            if (!element) break;
            const Page* page = element->GetPage();
            if (page && page->m_bSingleGlobalSelection) {
                if (AcceptsAnyInput(element)) {
                    FocusPath copy = asked;
                    copy.m_ucSlot = other;
                    changes.push_back(copy);
                    FocusPath& added = changes.back();
                    bool same = false;
                    // If the path fails for one of the other slots, the whole change is given up,
                    // including the asking slot's. A slot that is already there is just taken off
                    // the list.
                    if (!added.m_Path[0]->ResolveFocusPath(added, 1, direction, &same)) return false;
                    if (same) changes.pop_back();
                }
                break;
            }
            // The other slot must share this element to be affected by pages further in.
            if (!page || page->GetFocus(other) != element) break;
        }
    }
    return true;
}

void Page::ApplyFocusChanges(FocusChangeList& changes) {
    for (FocusPath& path : changes) {
        if (path.m_ucSlot >= kPlayerSlots) continue;
        ++UIRunCounts::Get().m_uiFocusChanges;
        // The old path is left before the new one is entered. This also cancels a press that the
        // slot still holds.
        ClearFocus(path.m_ucSlot);
        Focusable* first = path.m_Path.empty() ? nullptr : path.m_Path[0];
        // Recorded before the element is entered, so code called from there already finds it
        // focused.
        m_aFocus[path.m_ucSlot].m_pFocused = first;
        if (first) first->EnterFocusPath(path, 0);
    }
}

// Continues a path on a nested page, with depth as the index of this page's element. For the path
// H, C, depth 1 focuses C, and depth 2 lies past the end and leaves this page with no focus.
void Page::TakeChainFocus(FocusPath& path, uint32_t depth) {
    FocusRecord* record = Record(path.m_ucSlot);
    if (!record) return;
    Focusable* element = depth < path.m_Path.size() ? path.m_Path[depth] : nullptr;
    record->m_pFocused = element;
    if (element) element->EnterFocusPath(path, depth);
}

bool Page::ClearFocus(uint8_t slot) {
    FocusRecord* record = Record(slot);
    if (!record || !record->m_pFocused) return false;
    // A held press is cancelled while its element still has the focus. The release goes through
    // the root, so hosting pages can end their part of it too.
    if (record->m_pPressed) {
        Page* root = GetRootPage();
        FocusRequest cancelled;
        cancelled.m_ucFlags = FocusRequest::kCancelled;
        const ButtonEvent press = root->m_aFocus[slot].m_PressEvent;
        root->OnButtonUp(press, cancelled);
    }
    // Read again, because handling the release may have moved or removed the focus. The result is
    // LeaveFocusPath's answer, so false does not prove that nothing was focused.
    Focusable* focused = record->m_pFocused;
    const bool left = focused ? focused->LeaveFocusPath(slot) : false;
    record->m_pFocused = nullptr;
    return left;
}

// Falls back to the first element able to take the focus. The result is also false when the target
// already has it, so false does not mean the slot is without focus.
bool Page::FocusDefault(uint8_t slot) {
    Focusable* target = GetDefaultFocus(slot);
    if (!target || !target->CanTakeFocus(slot)) target = FirstFocusableFor(slot);
    return SetFocus(slot, target);
}

// Returns the slots whose focus really changed: for a mask of binary 0101 where slot 2 fails, the
// result is binary 0001.
uint8_t Page::ResetFocus(uint8_t slotMask) {
    uint8_t done = 0;
    for (uint8_t slot = 0; slot < kPlayerSlots; ++slot)
        if ((slotMask >> slot & 1u) && FocusDefault(slot)) done = static_cast<uint8_t>(done | 1u << slot);
    return done;
}

// Removes the element from the records of all active slots. It has to run while the element is
// still alive, since leaves and cancelled releases are sent to it.
void Page::ForgetFocusable(Focusable* element) {
    if (!element) return;
    for (uint8_t slot = 0; slot < kPlayerSlots; ++slot) {
        if (!IsMainSlotActive(slot)) continue;
        FocusRecord& record = m_aFocus[slot];
        // Tries this page's default, then the root's, and clears the focus only if both fail.
        if (record.m_pFocused == element && !FocusDefault(slot) && !GetRootPage()->FocusDefault(slot))
            ClearFocus(slot);
        // The root's default may lie on this very path (nothing changed):
        // the record must not keep an element that may be gone.
        if (record.m_pFocused == element) ClearFocus(slot);
        if (record.m_pHovered == element) GetRootPage()->UpdateHover({-1, -1}, slot, 0);
        // Both answers are taken before the replay, which may change the records they are read
        // from.
        const bool pressed = record.m_pPressed == element;
        const bool captured = record.m_pPointerCapture == element;
        if (pressed || captured) ReleaseCaptures(slot, pressed, captured);
        // The replays may not reach this page (a root without the capture):
        // the records must not keep an element that may be gone.
        if (record.m_pHovered == element) record.m_pHovered = nullptr;
        if (record.m_pPressed == element) record.m_pPressed = nullptr;
        if (record.m_pPointerCapture == element) record.m_pPointerCapture = nullptr;
    }
}

void Page::SetElementEnabled(Focusable* element, bool enabled) {
    if (!element) return;
    // Forgetting comes before the flag changes, so the element gets its leave and cancelled
    // release while still enabled.
    if (!enabled) ForgetFocusable(element);
    element->SetEnabledFlag(enabled);
    // Lets a pointer already resting on the element hover over it without having to move.
    if (enabled) RefreshPointers(0);
}

bool Page::CanTakePress(const Focusable* element, const ButtonEvent* event) const {
    // Repeat counts 0 and 1 pass; from 2 on, the press comes from a held button and is refused.
    // Without an event only the captures are checked.
    if (event && event->m_uiRepeatCount > 1) return false;
    return FindSlotPressing(element) == 8 && FindSlotCapturing(element) == 8;
}

// Returns 8 if no active slot presses the element. The element must not be null, as null would
// match the first active slot that has no press.
uint8_t Page::FindSlotPressing(const Focusable* element) const {
    for (uint8_t slot = 0; slot < kPlayerSlots; ++slot)
        if (IsMainSlotActive(slot) && m_aFocus[slot].m_pPressed == element) return slot;
    return 8;
}

uint8_t Page::FindSlotCapturing(const Focusable* element) const {
    for (uint8_t slot = 0; slot < kPlayerSlots; ++slot)
        if (IsMainSlotActive(slot) && m_aFocus[slot].m_pPointerCapture == element) return slot;
    return 8;
}

Focusable* Page::FirstFocusableFor(uint8_t slot) const {
    for (Element* element : m_Elements)
        if (Focusable* focusable = PageFocusableOf(element); focusable && focusable->CanTakeFocus(slot)) return focusable;
    return nullptr;
}

Focusable* Page::TopmostFocusableAt(Vector2D<short> position, uint8_t slot) const {
    // Goes from the last element to the first, so later elements win where widgets overlap. The
    // decrement inside the test keeps the unsigned index valid: three elements give 2, 1, 0, and
    // an empty list gives no pass.
    for (size_t i = m_Elements.size(); i-- > 0;) {
        Focusable* focusable = PageFocusableOf(m_Elements[i]);
        if (!focusable || !focusable->GetWidget()) continue;
        // An element that cannot take this slot's focus does not block the point; the search goes
        // on to the elements before it.
        if (focusable->GetWidget()->ContainsPoint(position) && focusable->CanTakeFocus(slot)) return focusable;
    }
    return nullptr;
}

void Page::AddHandlerToFocusables(EventHandler* handler) {
    for (Element* element : m_Elements)
        if (Focusable* focusable = PageFocusableOf(element)) focusable->AddEventHandler(handler);
}

// Removes all handlers of these elements, not just those added through AddHandlerToFocusables.
void Page::ClearFocusableHandlers() {
    for (Element* element : m_Elements)
        if (Focusable* focusable = PageFocusableOf(element)) focusable->RemoveAllEventHandlers();
}

// --- cursors and pointers ----------------------------------------------------------

void Page::PushCursor(Cursor* cursor, bool playing) {
    if (!cursor) return;
    // The cursor starts from time 0 on each push, even if it was in use before.
    cursor->SetTime(0, true, false);
    cursor->SetPlaying(playing, false);
    m_Cursors.push_back(cursor);
}

// Hands back the cursor on top without destroying it, or null if the stack is empty.
Cursor* Page::PopCursor() {
    if (m_Cursors.empty()) return nullptr;
    Cursor* cursor = m_Cursors.back();
    m_Cursors.pop_back();
    return cursor;
}

void Page::DrawPointer(const PagePointer& pointer) {
    Cursor* cursor = GetCursor();
    if (!cursor) return;
    MatrixStack& matrices = MatrixStack::Use();
    // Push and Pop must stay paired, or the pointer's offset would carry over into later drawing.
    // The early return for a missing cursor lies before the pair.
    matrices.Push();
    matrices.Translate(static_cast<float>(pointer.m_sX), static_cast<float>(pointer.m_sY), 0.0f);
    cursor->Draw();
    matrices.Pop();
}

// Subtracts the display's offset: with an offset of 100, x = 130 becomes 30. If the owner is
// missing or is not a display configuration, the event stays unchanged.
void Page::ToPageCoordinates(PointerEvent& event) const {
    const NamedObject* owner = GetOwner();
    const DisplayConfiguration* display =
        owner ? static_cast<const DisplayConfiguration*>(owner->CastTo(&DisplayConfiguration::s_TypeInfo)) : nullptr;
    if (!display) return;
    event.m_sX = static_cast<int16_t>(event.m_sX - display->GetDisplayOffsetX());
    event.m_sY = static_cast<int16_t>(event.m_sY - display->GetDisplayOffsetY());
}

// Looks only at the page's own elements and ignores whether they can take focus at the moment.
// OnCovered uses it to decide if the page below loses its input.
bool Page::HasFocusables() const {
    for (Element* element : m_Elements)
        if (PageFocusableOf(element)) return true;
    return false;
}

}  // namespace quarn
