// The slider widget and the scrollable side of its link.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/foundation/debug/DBG.h"
#include "ui/widgets/detail/Action.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/Input.h"
#include "ui/widgets/detail/Link.h"
#include "ui/widgets/detail/Lookups.h"
#include "ui/widgets/detail/RunCounts.h"
#include "ui/widgets/detail/State.h"
#include "ui/widgets/detail/Widget.h"
#include "ui/widgets/detail/WidgetParts.h"

namespace quarn {

// --- IScrollable ----------------------------------------------------------------

IScrollable::~IScrollable() {
    // SetValue calls ScrollTo through the slider's list, so a scrollable must leave that list
    // before its memory goes away.
    if (Slider* slider = GetSliderWidget()) slider->DetachScrollable(this);
}

// The link is kept as an element, not as a widget, and is looked up again on every call. The
// result is null when there is no element, when it has no widget, or when its widget is not a
// slider.
Slider* IScrollable::GetSliderWidget() const {
    Widget* widget = m_pSlider ? m_pSlider->GetWidget() : nullptr;
    return widget ? static_cast<Slider*>(widget->CastTo(&Slider::s_TypeInfo)) : nullptr;
}

// Moves this scrollable from the old slider's list to the new one's. Null only detaches. Setting
// the same element again attaches once more, which has no effect if the slider already lists this
// scrollable.
void IScrollable::SetSlider(Focusable* element) {
    if (m_pSlider && m_pSlider != element)
        if (Slider* old = GetSliderWidget()) old->DetachScrollable(this);
    m_pSlider = element;
    if (Slider* slider = GetSliderWidget()) slider->AttachScrollable(this);
}

RefPtr<AnonymousType> IScrollable::GetSliderProperty(AnonymousType*) {
    return new SpecificType<EngineObject*>(GetSliderWidget());
}

void IScrollable::SetSliderProperty(AnonymousType* value, AnonymousType*) {
    EngineObject* given = GetEngineObjectValue(value);
    // Goes from the given object to the slider, its owner element and that element's focusable
    // side. If a step fails, SetSlider receives null and the current link is dropped.
    Acceptor* slider = given ? given->CastTo(&Slider::s_TypeInfo) : nullptr;
    Element* owner = slider ? static_cast<Slider*>(slider)->GetOwnerElement() : nullptr;
    Acceptor* focusable = owner ? owner->CastTo(&Focusable::s_TypeInfo) : nullptr;
    SetSlider(static_cast<Focusable*>(focusable));
}

bool ResolveScrollableSliders(Area& area) {
    bool result = false;
    for (Element* element : area.m_Elements) {
        Widget* widget = element->GetWidget();
        auto* scrollable = widget ? static_cast<IScrollable*>(widget->CastTo(&IScrollable::s_TypeInfo)) : nullptr;
        if (!scrollable) continue;
        Id id;
        // An empty id means no slider was named, so a link set by other means is left alone. An id
        // that is set but finds no focusable element clears the link instead.
        if (*scrollable->GetSliderId(&id) == 0) continue;
        Element* found = area.FindElementById(id);
        Acceptor* focusable = found ? found->CastTo(&Focusable::s_TypeInfo) : nullptr;
        scrollable->SetSlider(static_cast<Focusable*>(focusable));
        result = focusable != nullptr;
    }
    return result;
}

void ResolvePageFocusLinks(Page& page) {
    for (Element* element : page.m_Elements)
        if (auto* focusable = static_cast<Focusable*>(element->CastTo(&Focusable::s_TypeInfo)))
            focusable->ResolveLinks();
}

// Finds the area instance of an element's widget that was made from the source area with this id.
// Gives null if the element has no widget, and skips links without an area.
Area* FindWidgetArea(const Element& element, Id id) {
    const Widget* widget = element.GetWidget();
    const uint32_t count = widget ? widget->GetAreaLinkCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const AreaLink* link = widget->GetAreaLinkConst(i);
        Area* area = link ? link->GetArea() : nullptr;
        if (area && area->GetSourceId() == id) return area;
    }
    return nullptr;
}

// --- Slider ------------------------------------------------------------------------

namespace {

// The values are handed to KeyMapper::MatchesSliderAction as action numbers, so their order must
// match what the mapper expects.
enum SliderKey : int32_t { kUp, kDown, kLeft, kRight, kHome, kEnd, kValidate, kCancel };

bool IsSliderKey(int32_t action, const ButtonEvent& event) { return KeyMapper::Use().MatchesSliderAction(action, &event); }

int32_t Saturate(double value) {
    // Written as a negated comparison so that not-a-number, which fails every comparison, also
    // ends up at INT32_MIN. Casting it, or a value out of range, to an integer would be undefined.
    if (!(value > static_cast<double>(INT32_MIN))) return INT32_MIN;
    if (value > static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(value);
}


// Only records the wish in the request; the focus is not moved here. Directions are 0 up, 1 down,
// 2 left and 3 right, as OnButtonDown passes them.
void NavigateFocus(FocusRequest* request, uint32_t direction) {
    request->m_ucFlags |= FocusRequest::kNavigate;
    request->m_uiDirection = direction;
}

}  // namespace

Slider::~Slider() {
    // Scrollables that have since been linked to another slider are left alone. Calling
    // SetSlider(nullptr) here instead would lead back to DetachScrollable, which erases from the
    // vector being looped over.
    for (IScrollable* scrollable : m_Scrollables)
        if (scrollable->GetSliderWidget() == this) scrollable->ForgetSlider();
}

AreaLink* Slider::GetAreaLink(uint32_t index) {
    // Header, footer, knob, track: m_aPartRects and m_aPartTimes use the same order, and a part
    // number less one is the index into all three. Reordering one means reordering the others.
    AreaLink* links[] = {&m_HeaderLink, &m_FooterLink, &m_KnobLink, &m_TrackLink};
    return index < 4 ? links[index] : nullptr;
}

// The part must be one from kHeader to kTrack; for others GetAreaLink yields null, which is
// dereferenced here.
AreaLink& Slider::LinkOf(int32_t part) { return *GetAreaLink(static_cast<uint32_t>(part - 1)); }

// The half is added in double, so large float values do not lose it, and Saturate holds results
// beyond 32 bits at the limits. A value of 2.5 becomes 3.
int32_t Slider::GetRoundedValue() const { return Saturate(std::trunc(static_cast<double>(m_fCurrentValue) + 0.5)); }

// The value that is held against the range. With a maximum of 10, a value of 10.3 counts as 10
// when snapping and is left alone by SetRange; without snapping it exceeds the maximum and is
// pulled back.
double Slider::ComparedValue() const {
    return m_bSnapping ? static_cast<double>(GetRoundedValue()) : static_cast<double>(m_fCurrentValue);
}

bool Slider::IsEndEnabled(int32_t part) const {
    // One end raises the value and the other lowers it. If the header raises it, the footer gives
    // false here and is enabled only while the value is above the minimum.
    const bool increases = (part == kHeader) == HeaderIncreases();
    return increases ? BelowMaximum() : AboveMinimum();
}

void Slider::RefreshPartState(int32_t part) {
    // Anything outside header to track is ignored, so callers can pass the previous part even when
    // there was none.
    if (part < kHeader || part > kTrack) return;
    const bool active = IsActive();
    // A part counts as hovered while at least one slot is over it, so one pointer leaving does not
    // clear the look another still causes.
    const bool hovered = std::find(std::begin(m_aiHoveredParts), std::end(m_aiHoveredParts), part) !=
                         std::end(m_aiHoveredParts);
    const bool selected = (m_ucStateFlags & kSelected) != 0;
    uint32_t state = 0;
    // States are 0 idle, 1 pressed, 2 disabled, 3 selected, 4 hovered, and 5 hovered and selected;
    // 3 and 5 exist for the knob alone. Disabled wins over pressed, and pressed over hovered. The
    // two ends are also disabled when the value cannot move their way.
    if (part == kHeader || part == kFooter)
        state = !(IsEndEnabled(part) && active) ? 2 : m_iActivePart == part ? 1 : hovered ? 4 : 0;
    else if (part == kKnob)
        state = !active ? 2 : m_iActivePart == part ? 1 : hovered ? (selected ? 5 : 4) : (selected ? 3 : 0);
    else
        state = !active ? 2 : m_iActivePart == part ? 1 : hovered ? 4 : 0;
    parts::GotoButtonState(LinkOf(part), state, m_aPartTimes[part - 1]);
}

// Refreshes an end if it is at its limit now or was before the change, which covers both reaching
// and leaving the limit. Going from the maximum 10 down to 9, wasBelowMax is false, so the
// increasing end is enabled again. Callers must take both flags before they change the value or
// range.
void Slider::RefreshEnds(bool wasBelowMax, bool wasAboveMin) {
    const int32_t increasing = HeaderIncreases() ? kHeader : kFooter;
    const int32_t decreasing = increasing == kHeader ? kFooter : kHeader;
    if (!BelowMaximum() || !wasBelowMax) RefreshPartState(increasing);
    if (!AboveMinimum() || !wasAboveMin) RefreshPartState(decreasing);
}

// Stores the value without clamping it; the callers keep it within the range. The end buttons are
// refreshed on any change, the scrollables told only when the rounded value differs.
void Slider::SetValue(float value) {
    if (std::isnan(value)) {
        // Rounding a not-a-number to an integer is undefined; keep the value.
        DBG_fn_vError("quarn: a slider value must be a number; the value stays %g\n",
                      static_cast<double>(m_fCurrentValue));
        return;
    }
    if (value == m_fCurrentValue) return;
    const bool wasBelowMax = BelowMaximum();
    const bool wasAboveMin = AboveMinimum();
    const int32_t before = GetRoundedValue();
    m_fCurrentValue = value;
    RefreshEnds(wasBelowMax, wasAboveMin);
    const int32_t now = GetRoundedValue();
    // Going from 2.1 to 2.4 shifts an unsnapped knob, but both round to 2, so nothing scrolls.
    if (now == before) return;
    // By index: a scrollable may scroll back into this slider meanwhile.
    for (size_t i = 0; i < m_Scrollables.size(); ++i) m_Scrollables[i]->ScrollTo(now);
}

void Slider::SetRange(int32_t minimum, int32_t maximum) {
    const bool wasBelowMax = BelowMaximum();
    const bool wasAboveMin = AboveMinimum();
    m_iRangeMin = minimum;
    m_iRangeMax = maximum;
    // In 64 bits: the difference of two 32-bit bounds need not fit 32 bits.
    if (int64_t{maximum} - minimum > 0)
        m_ucStateFlags |= kActive;
    else
        m_ucStateFlags &= static_cast<uint8_t>(~kActive);
    // Tested after the new bounds are stored, because SetValue refreshes the ends against them.
    if (maximum < ComparedValue())
        SetValue(static_cast<float>(maximum));
    else if (ComparedValue() < minimum)
        SetValue(static_cast<float>(minimum));
    // Needed even if the value stayed put. With value 10, changing the range from 0..10 to 0..20
    // leaves the value alone, yet the increasing end has to be enabled again.
    RefreshEnds(wasBelowMax, wasAboveMin);
}

void Slider::Increment() {
    const float next = m_fCurrentValue + 1.0f;
    // The last step is shortened to land on the bound: 9.6 with a maximum of 10 becomes 10, not
    // 10.6.
    SetValue(next < static_cast<float>(m_iRangeMax) ? next : static_cast<float>(m_iRangeMax));
}

void Slider::Decrement() {
    const float next = m_fCurrentValue - 1.0f;
    SetValue(next > static_cast<float>(m_iRangeMin) ? next : static_cast<float>(m_iRangeMin));
}

// Null and scrollables already listed are ignored, so each one gets a single ScrollTo per change.
void Slider::AttachScrollable(IScrollable* scrollable) {
    if (scrollable && std::find(m_Scrollables.begin(), m_Scrollables.end(), scrollable) == m_Scrollables.end())
        m_Scrollables.push_back(scrollable);
}

void Slider::DetachScrollable(IScrollable* scrollable) {
    auto it = std::find(m_Scrollables.begin(), m_Scrollables.end(), scrollable);
    if (it != m_Scrollables.end()) m_Scrollables.erase(it);
}

// Computes the placed rectangles of the four parts into m_aPartRects, which HitTest, ValueAtPoint,
// GetRect and Draw read. HitTest and ValueAtPoint do not call it themselves, so their callers must
// do so first.
void Slider::Layout() const {
    const AreaLink* links[] = {&m_HeaderLink, &m_FooterLink, &m_KnobLink, &m_TrackLink};
    for (int i = 0; i < 4; ++i) {
        Area* area = links[i]->GetArea();
        // A part without an area gets an empty rectangle and takes up no room in the row or
        // column.
        m_aPartRects[i] = area ? area->GetRect(false) : Rect{};
    }
    Rect& header = m_aPartRects[0];
    Rect& footer = m_aPartRects[1];
    Rect& knob = m_aPartRects[2];
    Rect& track = m_aPartRects[3];
    const Vector2D<short> position = parts::Position(*this);
    const int64_t range = int64_t{m_iRangeMax} - m_iRangeMin;
    const bool vertical = IsVertical();
    // How far the knob can move: the track's length less the knob and a margin at both ends. A
    // track of 220, a knob of 20 and no margin leave 200.
    const int64_t travel = vertical ? int64_t{parts::Height(track)} - parts::Height(knob) - 2 * int64_t{m_iMargin}
                                    : int64_t{parts::Width(track)} - parts::Width(knob) - 2 * int64_t{m_iMargin};
    int64_t offset = 0;
    // An empty or reversed range would divide by zero or turn the offset around, so the knob stays
    // at offset 0. For 0..100, a value of 25 and a travel of 200, the offset is 50.
    if (range > 0) {
        // 64 bits (and a double for the float value): a wide range times the
        // travel does not fit 32.
        if (m_bSnapping)
            offset = (int64_t{GetRoundedValue()} - m_iRangeMin) * travel / range;
        else
            offset = Saturate(std::trunc((static_cast<double>(m_fCurrentValue) - m_iRangeMin) *
                                         static_cast<double>(travel) / static_cast<double>(range)));
    }
    // The offset so far counts from the left or top. A vertical ascending slider has its maximum
    // at the top, where y is smallest, so 50 of 200 becomes 150.
    if (vertical != IsDescending()) offset = travel - offset;  // vertical ascending, horizontal descending
    if (!vertical) {
        int32_t tallest = 0;
        for (const Rect& rect : m_aPartRects) tallest = std::max(tallest, parts::Height(rect));
        // Centres each part across the row on the tallest one: a height of 10 beside 20 starts 5
        // further down.
        auto top = [&](const Rect& rect) { return position.y + (tallest - parts::Height(rect)) / 2; };
        // The order matters: the track starts at the header's placed right edge, the footer at the
        // track's, and the knob is measured from the placed track. The vertical branch does the
        // same downwards.
        parts::MoveTo(header, position.x, top(header));
        parts::MoveTo(track, header.m_sRight, top(track));
        parts::MoveTo(footer, track.m_sRight, top(footer));
        parts::MoveTo(knob, parts::Coordinate(int64_t{track.m_sLeft} + m_iMargin + offset), top(knob));
    } else {
        int32_t widest = 0;
        for (const Rect& rect : m_aPartRects) widest = std::max(widest, parts::Width(rect));
        auto left = [&](const Rect& rect) { return position.x + (widest - parts::Width(rect)) / 2; };
        parts::MoveTo(header, left(header), position.y);
        parts::MoveTo(track, left(track), header.m_sBottom);
        parts::MoveTo(footer, left(footer), track.m_sBottom);
        parts::MoveTo(knob, left(knob), parts::Coordinate(int64_t{track.m_sTop} + m_iMargin + offset));
    }
}

// The inverse of Layout: finds the value whose knob would be centred on the point. It reads the
// placed knob and track, so Layout must have run. The result is neither rounded nor snapped.
float Slider::ValueAtPoint(Vector2D<short> point) const {
    const Vector2D<short> q = parts::ToPlacement(*this, point);
    const Rect& knob = m_aPartRects[2];
    const Rect& track = m_aPartRects[3];
    const bool vertical = IsVertical();
    const bool descending = IsDescending();
    const float minimum = static_cast<float>(m_iRangeMin);
    const float maximum = static_cast<float>(m_iRangeMax);
    // The knob's centre can come no closer to a track end than half the knob plus the margin. A
    // track from 0 to 220 with a knob of 20 and no margin gives centres from 10 to 210.
    const int64_t guard = (vertical ? parts::Height(knob) : parts::Width(knob)) / 2 + int64_t{m_iMargin};
    const int64_t near = (vertical ? track.m_sTop : track.m_sLeft) + guard;
    const int64_t far = (vertical ? track.m_sBottom : track.m_sRight) - guard;
    const int64_t at = vertical ? q.y : q.x;
    // The bound at the near end (left, top) and at the far end.
    const float nearBound = vertical ? (descending ? minimum : maximum) : (descending ? maximum : minimum);
    const float farBound = nearBound == minimum ? maximum : minimum;
    // Points beyond the reachable centres give the exact bound, so dragging past an end still
    // reaches it.
    if (at < near) return nearBound;
    if (at > far) return farBound;
    const int64_t length = far - near;
    if (length <= 0) {
        // No travel to divide by: the bound on the pointer's side of the track.
        const int64_t middle = vertical ? (int64_t{track.m_sTop} + track.m_sBottom) / 2
                                        : (int64_t{track.m_sLeft} + track.m_sRight) / 2;
        return at < middle ? nearBound : farBound;
    }
    const double range = static_cast<double>(int64_t{m_iRangeMax} - m_iRangeMin);
    // With centres from 10 to 210 and a range of 0..100, a point at 60 gives t = 50 * 100 / 200 =
    // 25. A horizontal ascending slider returns 25, a descending one 75.
    const double t = static_cast<double>(at - near) * range / static_cast<double>(length);
    const bool fromMinimum = vertical == descending;  // horizontal ascending, vertical descending
    return static_cast<float>(fromMinimum ? m_iRangeMin + t : range - t + m_iRangeMin);
}

int32_t Slider::HitTest(Vector2D<short> point) const {
    if (!IsActive()) return kNoPart;
    const Vector2D<short> q = parts::ToPlacement(*this, point);
    // The knob lies over the track, so it is tested first; otherwise a press on it would count as
    // a press on the track.
    for (int32_t part : {kHeader, kFooter, kKnob, kTrack})
        if (parts::Contains(m_aPartRects[part - 1], q)) return part;
    return kNoPart;
}

Rect Slider::GetRect() const {
    Layout();
    // Starts from the header and widens to enclose all four parts. Layout works in placed
    // coordinates, so the slider's position is taken off again before returning.
    Rect box = m_aPartRects[0];
    for (const Rect& rect : m_aPartRects) {
        box.m_sLeft = std::min(box.m_sLeft, rect.m_sLeft);
        box.m_sTop = std::min(box.m_sTop, rect.m_sTop);
        box.m_sRight = std::max(box.m_sRight, rect.m_sRight);
        box.m_sBottom = std::max(box.m_sBottom, rect.m_sBottom);
    }
    const Vector2D<short> position = parts::Position(*this);
    // The fields are filled in the order left, right, top, bottom.
    return Rect{parts::Coordinate(box.m_sLeft - position.x), parts::Coordinate(box.m_sRight - position.x),
                parts::Coordinate(box.m_sTop - position.y), parts::Coordinate(box.m_sBottom - position.y)};
}

Vector2D<short> Slider::GetAnchorPoint() {
    Layout();
    const Rect& knob = m_aPartRects[2];
    // The middle of the knob's width, a quarter of its height above its bottom edge. A knob at
    // left 40, 20 wide and 40 high with its bottom at 100 gives (50, 90).
    return {parts::Coordinate(knob.m_sLeft + parts::Width(knob) / 2), parts::Coordinate(knob.m_sBottom - parts::Height(knob) / 4)};
}

// Each part advances with its own entry in m_aPartTimes, so the header can play a pressed state
// while the footer stays idle. Parts without an area are skipped.
void Slider::Tick(uint32_t time, uint32_t stepMs, bool changed) {
    for (int32_t part : {kHeader, kTrack, kKnob, kFooter}) {
        AreaLink& link = LinkOf(part);
        if (Area* area = link.GetArea())
            link.GetTimingStrategy()->TickInstance(m_aPartTimes[part - 1], area, time, stepMs, changed);
    }
}

void Slider::Draw() {
    Layout();
    // A postponed refresh of both ends, done once at the next draw; the flag is then cleared so
    // later draws skip it.
    if (m_ucStateFlags & kEndStatesPending) {
        RefreshPartState(kHeader);
        RefreshPartState(kFooter);
        m_ucStateFlags &= static_cast<uint8_t>(~kEndStatesPending);
    }
    parts::BeginDraw(*this);
    const Vector2D<short> position = parts::Position(*this);
    // The track comes before the knob so that the knob is drawn over it. An inactive slider shows
    // no knob.
    for (int32_t part : {kHeader, kFooter, kTrack, kKnob}) {
        if (part == kKnob && !IsActive()) continue;
        Area* area = LinkOf(part).GetArea();
        const Rect& rect = m_aPartRects[part - 1];
        if (area) parts::DrawArea(*area, m_aPartTimes[part - 1], rect.m_sLeft - position.x, rect.m_sTop - position.y);
    }
    parts::EndDraw();
}

void Slider::ReportChange(Focusable* element, int32_t before, const ButtonEvent* button, const PointerEvent* pointer,
                          FocusRequest* request) {
    // The caller takes the rounded value before its change. Moves that leave the rounded value as
    // it was, such as small drags, raise no event and do not validate the element.
    if (GetRoundedValue() == before) return;
    ++UIRunCounts::Get().m_uiSliderChanges;
    EventParams params;
    params.m_pButtonEvent = button;
    params.m_pPointerEvent = pointer;
    // Callers pass either the button or the pointer event and null for the other, so a handler can
    // tell which kind of input made the change.
    element->m_Caller.ExecuteEvent(15, &params);
    element->Validate();
    request->m_ucFlags |= FocusRequest::kRefreshPointers;
}

void Slider::SetActivePart(Focusable* element, uint8_t slot, int32_t part, bool byButton) {
    const int32_t previous = m_iActivePart;
    // Stored before the refreshes, because RefreshPartState reads it to decide which part looks
    // pressed. The old part then drops that look and the new one takes it.
    m_iActivePart = part;
    if (previous != part) {
        RefreshPartState(previous);
        RefreshPartState(part);
    }
    (byButton ? m_ucButtonSlot : m_ucPointerSlot) = part != kNoPart ? slot : uint8_t{8};
    element->SetPressed(slot, part != kNoPart);
}

void Slider::SetHoveredPart(Focusable* element, uint8_t slot, int32_t part) {
    // Slots index an array of eight, and 8 itself is the mark for no slot, so larger numbers are
    // dropped here.
    if (slot >= 8) return;
    const int32_t previous = m_aiHoveredParts[slot];
    m_aiHoveredParts[slot] = part;
    if (previous != part) {
        RefreshPartState(previous);
        RefreshPartState(part);
    }
    element->SetMouseOver(slot, part != kNoPart);
}

// Turns slider keys into steps, jumps to an end, focus moves or a held press. A key that is none
// of these returns false, so the page can use it otherwise; a recognised key returns true even if
// the value stayed the same.
bool Slider::OnButtonDown(Focusable* element, const ButtonEvent& event, FocusRequest* request) {
    if (!element || !request) return false;
    const int32_t before = GetRoundedValue();
    const bool vertical = IsVertical();
    const bool descending = IsDescending();
    // Moves towards the maximum (or the minimum) when the value can; else the
    // key asks for a focus move in its direction.
    auto step = [&](bool up, uint32_t direction) {
        if (up && BelowMaximum())
            Increment();
        else if (!up && AboveMinimum())
            Decrement();
        else
            NavigateFocus(request, direction);
    };
    if (IsSliderKey(kUp, event)) {
        if (vertical)
            step(!descending, 0);
        else
            NavigateFocus(request, 0);
    } else if (IsSliderKey(kDown, event)) {
        if (vertical)
            step(descending, 1);
        else
            NavigateFocus(request, 1);
    } else if (IsSliderKey(kLeft, event)) {
        if (vertical)
            NavigateFocus(request, 2);
        else
            step(descending, 2);
    } else if (IsSliderKey(kRight, event)) {
        if (vertical)
            NavigateFocus(request, 3);
        else
            step(!descending, 3);
    } else if (IsSliderKey(kHome, event)) {
        // Home goes to the bound that the header steps towards, End to the footer's.
        SetValue(static_cast<float>(HeaderIncreases() ? m_iRangeMax : m_iRangeMin));
    } else if (IsSliderKey(kEnd, event)) {
        SetValue(static_cast<float>(HeaderIncreases() ? m_iRangeMin : m_iRangeMax));
    } else if (IsSliderKey(kValidate, event) || IsSliderKey(kCancel, event)) {
        const Page* page = element->GetPage();
        if (page && page->CanTakePress(element, &event)) {
            // Shows the knob as pressed and asks to hold the input; the element is validated or
            // cancelled in OnButtonUp, when the key is released.
            request->m_ucFlags |= FocusRequest::kHold | FocusRequest::kCaptureChange;
            SetActivePart(element, event.m_ucSlot, kKnob, true);
        }
    } else {
        return false;
    }
    ReportChange(element, before, &event, nullptr, request);
    return true;
}

bool Slider::OnButtonUp(Focusable* element, const ButtonEvent& event, FocusRequest* request) {
    if (!element || !request) return false;
    const bool validate = IsSliderKey(kValidate, event);
    if (!validate && !IsSliderKey(kCancel, event)) return false;
    // Gives up the hold taken on the press and flags the change of capture, whichever of the two
    // keys was released.
    request->m_ucFlags = static_cast<uint8_t>((request->m_ucFlags & ~FocusRequest::kHold) | FocusRequest::kCaptureChange);
    SetActivePart(element, event.m_ucSlot, kNoPart, true);
    // A release whose request is already cancelled only ends the pressed look and neither
    // validates nor cancels the element.
    if (!(request->m_ucFlags & FocusRequest::kCancelled)) {
        if (validate)
            element->Validate();
        else
            element->Cancel();
    }
    return true;
}

bool Slider::OnPointerDown(Focusable* element, const PointerEvent& event, FocusRequest* request) {
    if (!element || !request || !(event.m_uiButton & 1u)) return false;
    // One pointer presses the slider at a time. While a slot below 8 is stored, further presses
    // are swallowed without effect.
    if (m_ucPointerSlot < 8 || event.m_ucSlot >= 8) return true;
    Layout();
    const int32_t before = GetRoundedValue();
    // The pressed part is the one the last pointer move recorded for this slot, not a new hit
    // test, so a press relies on an earlier OnPointerMove.
    int32_t part = m_aiHoveredParts[event.m_ucSlot];
    const bool headerUp = HeaderIncreases();
    const Vector2D<short> point{event.m_sX, event.m_sY};
    if (part == kHeader) {
        headerUp ? Increment() : Decrement();
    } else if (part == kFooter) {
        headerUp ? Decrement() : Increment();
    } else if (part == kTrack && (m_ucStateFlags & kTrackMovesKnob)) {
        // The press goes on as a drag of the knob, moved under the pointer.
        SetValue(ValueAtPoint(point));
        part = kKnob;
    } else if (part == kTrack) {
        // Takes one step towards the pointer instead of jumping: with the value at 50 and a press
        // at 80, it becomes 51.
        if (m_fCurrentValue > ValueAtPoint(point))
            Decrement();
        else
            Increment();
    } else if (part == kKnob) {
        SetValue(ValueAtPoint(point));
    }
    ReportChange(element, before, nullptr, &event, request);
    // Stores the slot in m_ucPointerSlot, by which OnPointerMove recognises the drag.
    SetActivePart(element, event.m_ucSlot, part, false);
    return true;
}

bool Slider::OnPointerUp(Focusable* element, const PointerEvent& event, FocusRequest* request) {
    if (!element || !request || !(event.m_uiButton & 1u)) return false;
    // The element asks for focus only if the pointer that pressed a part is released over that
    // same part; letting go elsewhere just ends the press.
    if (!(request->m_ucFlags & FocusRequest::kCancelled) && m_iActivePart != kNoPart &&
        m_iActivePart == GetHoveredPart(event.m_ucSlot) && event.m_ucSlot == m_ucPointerSlot)
        request->m_ucFlags |= FocusRequest::kFocusMe;
    const int32_t previous = m_iActivePart;
    // Cleared before the refresh, which would otherwise still find the part active and keep its
    // pressed look.
    m_iActivePart = kNoPart;
    RefreshPartState(previous);
    m_ucPointerSlot = 8;
    element->SetPressed(event.m_ucSlot, false);
    return true;
}

bool Slider::OnPointerMove(Focusable* element, const PointerEvent& event, FocusRequest* request) {
    if (!element || !request) return false;
    Layout();
    const Vector2D<short> point{event.m_sX, event.m_sY};
    int32_t part = HitTest(point);
    if (event.m_ucSlot == m_ucPointerSlot) {
        // While a slot is pressing, it hovers either the pressed part or nothing, so dragging
        // across other parts does not highlight them. OnPointerUp compares this result with the
        // pressed part.
        if (part != m_iActivePart) part = kNoPart;
        // The drag continues even when the pointer has left the knob; ValueAtPoint holds it at the
        // bounds beyond the ends.
        if (m_iActivePart == kKnob) {
            const int32_t before = GetRoundedValue();
            SetValue(ValueAtPoint(point));
            ReportChange(element, before, nullptr, &event, request);
        }
    }
    SetHoveredPart(element, event.m_ucSlot, part);
    return true;
}

// Ends the hover only. The active part and pressing slot are untouched, so a knob drag resumes if
// the pointer returns before release.
bool Slider::OnPointerLeave(Focusable* element, const PointerEvent& event, FocusRequest*) {
    if (!element) return false;
    if (event.m_ucSlot < 8) {
        const int32_t previous = m_aiHoveredParts[event.m_ucSlot];
        m_aiHoveredParts[event.m_ucSlot] = kNoPart;
        RefreshPartState(previous);
    }
    element->SetMouseOver(event.m_ucSlot, false);
    return true;
}

void Slider::OnElementStateChanged(Focusable* element) {
    if (!element) return;
    const uint8_t before = m_ucStateFlags;
    const bool selected = element->IsSelected(0xFF);
    // Active needs both an enabled element and a range that is not empty. The subtraction is done
    // in 64 bits for the same reason as in SetRange.
    const bool active = element->IsEnabled() && int64_t{m_iRangeMax} - m_iRangeMin > 0;
    m_ucStateFlags = static_cast<uint8_t>((m_ucStateFlags & ~(kSelected | kActive)) | (selected ? kSelected : 0) |
                                          (active ? kActive : 0));
    const bool selectedChanged = ((before ^ m_ucStateFlags) & kSelected) != 0;
    if (selectedChanged) RefreshPartState(kKnob);
    // The active flag affects the look of all four parts, the selected flag only the knob's. The
    // last test avoids refreshing the knob twice when both changed.
    if ((before ^ m_ucStateFlags) & kActive) {
        RefreshPartState(kTrack);
        RefreshPartState(kHeader);
        RefreshPartState(kFooter);
        if (!selectedChanged) RefreshPartState(kKnob);
    }
}

// --- properties --------------------------------------------------------------------

RefPtr<AnonymousType> Slider::GetValueProperty(AnonymousType*) {
    // Reads back the rounded value even without snapping: an inner 2.5 is reported as 3, so the
    // property matches what the scrollables were told.
    return new SpecificType<float>(static_cast<float>(GetRoundedValue()));
}

void Slider::SetValueProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<float>* typed = TypeCast<float>(value);
    SetValue(typed ? typed->m_Value : UndefinedFloat());
}

RefPtr<AnonymousType> Slider::GetMinimumProperty(AnonymousType*) { return new SpecificType<int>(m_iRangeMin); }
RefPtr<AnonymousType> Slider::GetMaximumProperty(AnonymousType*) { return new SpecificType<int>(m_iRangeMax); }

// Goes through SetRange with the other bound unchanged, so the active flag, the value and the end
// buttons follow the new bound. A value that is not an int is set as kUndefinedInt.
void Slider::SetMinimumProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<int>* typed = TypeCast<int>(value);
    SetRange(typed ? typed->m_Value : kUndefinedInt, m_iRangeMax);
}

void Slider::SetMaximumProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<int>* typed = TypeCast<int>(value);
    SetRange(m_iRangeMin, typed ? typed->m_Value : kUndefinedInt);
}

}  // namespace quarn
