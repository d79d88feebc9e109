// Button instances: the input reactions of buttons, check boxes and radio
// buttons, and the segment of the element's look that the button plays.
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/Link.h"
#include "ui/widgets/detail/Widget.h"

namespace quarn {

namespace {

// The first four values double as the direction that OnButtonDown writes into the focus request,
// so they cannot be renumbered freely.
enum ButtonKeyAction : int32_t { kKeyUp = 0, kKeyDown = 1, kKeyLeft = 2, kKeyRight = 3, kKeyValidate = 4, kKeyCancel = 5 };

bool MatchesKey(int32_t action, const ButtonEvent& event) { return KeyMapper::Use().MatchesButtonAction(action, &event); }

}  // namespace

// Stops the playback in the step that would reach the end of the state's segment: at 1900 with a
// step of 200 and an end of 2000, the flag is cleared before the base class ticks. In the last
// segment the end equals the start time, so the first comparison fails and the state plays on.
void ButtonInstance::Tick(uint32_t time, uint32_t stepMs, bool changed) {
    const uint32_t own = m_TimeState.m_uiTime;
    if (m_TimeState.m_uiPlaying && own < m_uiStateEnd && m_uiStateEnd <= own + stepMs) m_TimeState.m_uiPlaying = 0;
    AutonomousAreaInstance::Tick(time, stepMs, changed);
}

void ButtonInstance::OnElementStateChanged(Focusable* element) {
    Area* area = GetArea();
    auto* button = area ? static_cast<Button*>(area->CastTo(&Button::s_TypeInfo)) : nullptr;
    if (!button || !element) return;
    // Only a self-timed instance asks the button to restart; otherwise the button is just set to
    // the state's start time.
    const bool restart = m_InstanceLink.m_pTimingStrategy && m_InstanceLink.m_pTimingStrategy->IsSelfTimed();
    const int state = element->GetVisualState();
    if (state < 0 || !button->GotoState(static_cast<uint32_t>(state), true, restart)) return;
    // Time, end and playing flag are read back after GotoState has moved the button, and Tick
    // works from these copies. A negative state, or one the button has no segment for, returns
    // earlier and leaves them as they were.
    m_TimeState.m_uiTime = button->GetTime();
    m_uiStateEnd = button->GetStateEndTime(button->GetTime());
    m_TimeState.m_uiPlaying = button->IsPlaying() ? 1u : 0u;
}

bool ButtonInstance::OnButtonDown(Focusable* element, const ButtonEvent& event, FocusRequest* request) {
    if (!element || !request) return false;
    // The first matching direction wins and is consumed here, so a direction key never presses the
    // element.
    for (int32_t action : {kKeyUp, kKeyDown, kKeyLeft, kKeyRight}) {
        if (!MatchesKey(action, event)) continue;
        request->m_ucFlags |= FocusRequest::kNavigate;
        request->m_uiDirection = static_cast<uint32_t>(action);
        return true;
    }
    if (!MatchesKey(kKeyValidate, event) && !MatchesKey(kKeyCancel, event)) return false;
    const Page* page = element->GetPage();
    if (page && page->CanTakePress(element, &event)) {
        // The hold lasts until OnButtonUp clears it. The cancel key presses the element just as
        // the validate key does.
        request->m_ucFlags |= FocusRequest::kCaptureChange | FocusRequest::kHold;
        element->SetPressed(event.m_ucSlot, true);
    }
    // A refused press still consumes the key.
    return true;
}

bool ButtonInstance::OnButtonUp(Focusable* element, const ButtonEvent& event, FocusRequest* request) {
    if (!element || !request) return false;
    const bool validate = MatchesKey(kKeyValidate, event);
    if (!validate && !MatchesKey(kKeyCancel, event)) return false;
    // The hold is dropped and the pressed look removed before the cancelled test, so a cancelled
    // press is still released; it only skips the action.
    request->m_ucFlags = static_cast<uint8_t>((request->m_ucFlags & ~FocusRequest::kHold) | FocusRequest::kCaptureChange);
    element->SetPressed(event.m_ucSlot, false);
    if (request->m_ucFlags & FocusRequest::kCancelled) return true;
    // A key mapped to both actions validates.
    if (validate)
        element->Validate();
    else
        element->Cancel();
    return true;
}

bool ButtonInstance::OnPointerDown(Focusable* element, const PointerEvent& event, FocusRequest*) {
    // Only bit 0 of the button mask is handled; other pointer buttons are left unconsumed.
    if (!element || !(event.m_uiButton & 1u)) return false;
    element->SetPressed(event.m_ucSlot, true);
    return true;
}

bool ButtonInstance::OnPointerUp(Focusable* element, const PointerEvent& event, FocusRequest* request) {
    if (!element || !request || !(event.m_uiButton & 1u)) return false;
    element->SetPressed(event.m_ucSlot, false);
    if (request->m_ucFlags & FocusRequest::kCancelled) return true;
    // A click counts only when the pointer is released over the element. Releasing elsewhere
    // triggers no action and asks for a pointer refresh instead.
    if (element->IsMouseOver(event.m_ucSlot)) {
        const Page* page = element->GetPage();
        // Focus is requested only when the element does not already hold it for this slot, or when
        // it has no page.
        if (!page || page->GetFocusedElement(event.m_ucSlot) != element) request->m_ucFlags |= FocusRequest::kFocusMe;
        element->Validate();
    } else {
        request->m_ucFlags |= FocusRequest::kRefreshPointers;
    }
    return true;
}

bool ButtonInstance::OnPointerEnter(Focusable* element, const PointerEvent& event, FocusRequest*) {
    if (!element) return false;
    // OnPointerUp reads this per-slot flag to decide whether a release is a click, so enter and
    // leave must both keep it current.
    element->SetMouseOver(event.m_ucSlot, true);
    return true;
}

bool ButtonInstance::OnPointerLeave(Focusable* element, const PointerEvent& event, FocusRequest*) {
    if (!element) return false;
    element->SetMouseOver(event.m_ucSlot, false);
    return true;
}

}  // namespace quarn
