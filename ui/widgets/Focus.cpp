// Focusable elements: the per-slot masks, the enabled state, the Fire
// operations, links and neighbour search, focus paths, check boxes, radio
// groups and the page focusable that leads into an embedded page.
#include <algorithm>
#include <bit>

#include "engine/foundation/debug/DBG.h"
#include "ui/core/Core.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/RunCounts.h"
#include "ui/widgets/detail/State.h"
#include "ui/widgets/detail/Widget.h"

namespace quarn {

namespace {
using P = PropertyId;

// This property is bound straight to the member m_InputType, while the ones below go through
// getter and setter methods.
const FieldProperty<Focusable, InputType> kControllerInput(P::CONTROLLER_INPUT, 0, &Focusable::m_InputType);
// Inside the methods of Focusable the name kEnabled means the class's own flag bit, which hides
// this property object.
const TypedProperty<Focusable> kEnabled(P::ENABLED, 0, &Focusable::GetEnabledProperty,
                                        &Focusable::SetEnabledProperty);
// No setter is passed here or for kMouseOver: the pressed and mouse-over bits change through
// SetPressed and SetMouseOver, not by writing the property.
const TypedProperty<Focusable> kPressed(P::PRESSED, 0, &Focusable::GetPressedProperty, nullptr);
const TypedProperty<Focusable> kSelected(P::SELECTED, 0, &Focusable::GetSelectedProperty,
                                         &Focusable::SetSelectedProperty);
const TypedProperty<Focusable> kMouseOver(P::MOUSE_OVER, 0, &Focusable::GetMouseOverProperty, nullptr);
// Entry 0 is deliberately null and counts towards the 6 passed below. Adding a property means
// raising that number too.
const Property* const s_apFocusable[] = {nullptr, &kControllerInput, &kEnabled, &kPressed, &kSelected, &kMouseOver};
MapPropertySet s_FocusableSet(s_apFocusable, 6);

const TypedProperty<Checkable> kChecked(P::CHECKED, 0, &Checkable::GetCheckedProperty,
                                        &Checkable::SetCheckedProperty);
const Property* const s_apCheckable[] = {nullptr, &kChecked};
MapPropertySet s_CheckableSet(s_apCheckable, 2);

// Gives null when the source is of another type, so a caller must test the result before it reads
// any field.
template <class C>
const C* FocusSourceAs(const EngineObject& source) {
    return static_cast<const C*>(source.CastTo(&C::s_TypeInfo));
}

// A value that doesn't hold a bool reads as false, so writing the wrong type to a property acts
// like writing false.
bool FocusBoolOf(AnonymousType* value) {
    const SpecificType<bool>* typed = TypeCast<bool>(value);
    return typed && typed->m_Value;
}

RefPtr<AnonymousType> FocusBoxed(bool value) { return new SpecificType<bool>(value); }

}  // namespace

PropertySet* Focusable::ObjectTypeInfo::GetPropertySet() const { return &s_FocusableSet; }
PropertySet* Checkable::ObjectTypeInfo::GetPropertySet() const { return &s_CheckableSet; }

Focusable::~Focusable() { RemoveAllEventHandlers(); }

// The masks are taken over as they are, without a notification; just a change of the enabled bit
// reports to the widget. Event handlers and links are not copied here. A source that is no
// Focusable still gets the Element part copied.
void Focusable::CopyFrom(const EngineObject& source) {
    Element::CopyFrom(source);
    const Focusable* other = FocusSourceAs<Focusable>(source);
    if (!other) return;
    m_InputType = other->m_InputType;
    m_ucPressedMask = other->m_ucPressedMask;
    m_ucSelectedMask = other->m_ucSelectedMask;
    m_ucMouseOverMask = other->m_ucMouseOverMask;
    const bool enabled = other->IsEnabled();
    // Compares with the own flag bit, the one written below, so that StateChanged runs only if the
    // bit really flips.
    if (enabled != ((m_ucFocusFlags & kEnabled) != 0)) {
        m_ucFocusFlags = static_cast<uint8_t>(enabled ? m_ucFocusFlags | kEnabled : m_ucFocusFlags & ~kEnabled);
        StateChanged();
    }
}

// The owner may also be an area that is no page, as ResolveLinks allows for. Callers must
// therefore expect null even when the element has an owner.
Page* Focusable::GetPage() const {
    NamedObject* owner = m_pOwner;
    return owner ? static_cast<Page*>(owner->CastTo(&Page::s_TypeInfo)) : nullptr;
}

// The single way by which this code tells the widget about a changed mask, enabled bit or check
// mark. An element without a widget changes silently.
void Focusable::StateChanged() {
    if (m_pWidget) m_pWidget->OnElementStateChanged(this);
}

// --- masks -----------------------------------------------------------------

void Focusable::ChangeMask(uint8_t& mask, uint8_t slot, bool on) {
    // 255 names every slot in a test but no bit of its own: setting it does
    // nothing rather than shift past the byte.
    if (slot >= kPlayerSlots) return;
    // Each slot owns one bit: with mask 1, switching slot 2 on adds bit 4 and gives 5, and
    // switching slot 0 off then leaves 4.
    const uint8_t bit = static_cast<uint8_t>(1u << slot);
    const uint8_t next = static_cast<uint8_t>(on ? mask | bit : mask & ~bit);
    // Setting a bit to the value it already has must not reach the widget as a change.
    if (next == mask) return;
    mask = next;
    StateChanged();
}

void Focusable::SetPressed(uint8_t slot, bool on) { ChangeMask(m_ucPressedMask, slot, on); }
void Focusable::SetSelected(uint8_t slot, bool on) { ChangeMask(m_ucSelectedMask, slot, on); }
void Focusable::SetMouseOver(uint8_t slot, bool on) { ChangeMask(m_ucMouseOverMask, slot, on); }
// The counts are the numbers of slots whose bit is set, so two players pressing the same element
// give 2.
int Focusable::GetPressedCount() const { return std::popcount(m_ucPressedMask); }
int Focusable::GetSelectedCount() const { return std::popcount(m_ucSelectedMask); }
int Focusable::GetMouseOverCount() const { return std::popcount(m_ucMouseOverMask); }

// The order of the tests is the priority: disabled hides all else, and pressed hides over and
// selected. The results match the values in the button and check box tables of EnumNames.cpp, for
// example 5 for OVER_SELECTED. Passing kNoSlot asks about the slots together, as one picture has
// to serve all players.
int Focusable::GetVisualState() const {
    if (!IsEnabled()) return 2;
    if (IsPressed(kNoSlot)) return 1;
    const bool over = IsMouseOver(kNoSlot);
    const bool selected = IsSelected(kNoSlot);
    if (over && selected) return 5;
    if (over) return 4;
    if (selected) return 3;
    return 0;
}

// --- enabled state and default focus ------------------------------------------

void Focusable::SetEnabledFlag(bool on) {
    // Writes just the element's own bit and tells the widget. It bypasses the page, so outside
    // code should go through SetEnabled.
    if (on == ((m_ucFocusFlags & kEnabled) != 0)) return;
    m_ucFocusFlags = static_cast<uint8_t>(on ? m_ucFocusFlags | kEnabled : m_ucFocusFlags & ~kEnabled);
    StateChanged();
}

void Focusable::SetEnabled(bool on) {
    // With a page the request goes through it, so the page can act on the change; the bit is
    // written directly only when there is no page to ask.
    if (Page* page = GetPage())
        page->SetElementEnabled(this, on);
    else
        SetEnabledFlag(on);
}

bool Focusable::IsDefaultFocus(uint8_t slot) const {
    // The page holds the default focus for each slot; the element keeps no copy. Without a page
    // the answer is false.
    const Page* page = GetPage();
    return page && page->GetDefaultFocus(slot) == this;
}

void Focusable::SetDefaultFocus(uint8_t slot, bool on) {
    Page* page = GetPage();
    if (!page) return;
    // Switching off clears the page's default only when this element is the one that holds it.
    // Otherwise the call would wipe out the default of another element.
    if (on)
        page->SetDefaultFocus(slot, this, true);
    else if (IsDefaultFocus(slot))
        page->SetDefaultFocus(slot, nullptr, true);
}

// Runs the tests from cheap to costly and leaves the last word to the widget. An element whose
// input type is 1 refuses slot 0 at once, while kNoSlot as input type lets each slot pass on to
// the other tests.
bool Focusable::CanTakeFocus(uint8_t slot) {
    if (m_InputType.m_ucValue != kNoSlot && m_InputType.m_ucValue != slot) return false;
    if (!IsEnabled() || !IsActive() || !m_pWidget) return false;
    return m_pWidget->CanTakeFocus(slot, this);
}

bool AcceptsAnyInput(const Focusable* element) { return element && element->m_InputType.m_ucValue == kNoSlot; }

// --- focus, validation and cancel ----------------------------------------------

bool Focusable::TakeFocus(uint8_t slot) {
    // An element that already has the focus fires no second gained event. The false returned here
    // can't be told from the handlers' false, so the result doesn't say whether the focus moved.
    if (IsSelected(slot)) return false;
    SetSelected(slot, true);
    return FireFocusGained();
}

bool Focusable::DropFocus(uint8_t slot) {
    // Mirrors TakeFocus: the bit is cleared before the event, so a handler that asks IsSelected
    // already sees the new state.
    if (!IsSelected(slot)) return false;
    SetSelected(slot, false);
    return FireFocusLost();
}

// A disabled element fires nothing, so its handlers aren't asked and the run counters in
// FireValidate and FireCancel stay as they are.
bool Focusable::Validate() { return IsEnabled() ? FireValidate() : false; }
bool Focusable::Cancel() { return IsEnabled() ? FireCancel() : false; }

// --- Fire operations -----------------------------------------------------------

namespace {

template <class Hook>
bool AskHandlers(const HandlerList<EventHandler>* handlers, Hook&& hook) {
    return DispatchLastToFirst<EventHandler>(handlers, hook);
}

}  // namespace

// Runs m_Caller first and then asks the handlers, whose answer is the result; what m_Caller does
// can't change that result directly. The params hold a pointer to the event of the caller, so they
// are good only during this call.
#define QUARN_FIRE_BUTTON(Name, Event, Hook)                                                        \
    bool Focusable::Name(const ButtonEvent& event) {                                                \
        EventParams params;                                                                         \
        params.m_pButtonEvent = &event;                                                             \
        m_Caller.ExecuteEvent(Event, &params);                                                      \
        return AskHandlers(m_pEventHandlers, [&](EventHandler& h) { return h.Hook(this, event); }); \
    }
#define QUARN_FIRE_POINTER(Name, Event, Hook)                                                       \
    bool Focusable::Name(const PointerEvent& event) {                                               \
        EventParams params;                                                                         \
        params.m_pPointerEvent = &event;                                                            \
        m_Caller.ExecuteEvent(Event, &params);                                                      \
        return AskHandlers(m_pEventHandlers, [&](EventHandler& h) { return h.Hook(this, event); }); \
    }
// The number in each line is the event id given to m_Caller. Ids 3 and 4 fill m_pButtonEvent and
// ids 5 to 10 fill m_pPointerEvent, so a new event has to use the macro that fits its type.
QUARN_FIRE_BUTTON(FireButtonDown, 3, OnButtonDown)
QUARN_FIRE_BUTTON(FireButtonUp, 4, OnButtonUp)
QUARN_FIRE_POINTER(FirePointerDown, 5, OnPointerDown)
QUARN_FIRE_POINTER(FirePointerUp, 6, OnPointerUp)
QUARN_FIRE_POINTER(FirePointerOther, 7, OnPointerOther)
QUARN_FIRE_POINTER(FirePointerMove, 8, OnPointerMove)
QUARN_FIRE_POINTER(FirePointerEnter, 9, OnPointerEnter)
QUARN_FIRE_POINTER(FirePointerLeave, 10, OnPointerLeave)
#undef QUARN_FIRE_BUTTON
#undef QUARN_FIRE_POINTER

bool Focusable::FireFocusGained() {
    // Focus events carry no data, hence the null params; code run for ids 11 to 14 can't expect an
    // EventParams.
    m_Caller.ExecuteEvent(11, nullptr);
    return AskHandlers(m_pEventHandlers, [&](EventHandler& h) { return h.OnFocusGained(this); });
}

bool Focusable::FireFocusLost() {
    m_Caller.ExecuteEvent(12, nullptr);
    return AskHandlers(m_pEventHandlers, [&](EventHandler& h) { return h.OnFocusLost(this); });
}

bool Focusable::FireValidate() {
    // Counted before anyone is asked, so the number covers validations that no handler accepts as
    // well.
    ++UIRunCounts::Get().m_uiValidations;
    m_Caller.ExecuteEvent(13, nullptr);
    return AskHandlers(m_pEventHandlers, [&](EventHandler& h) { return h.OnValidate(this); });
}

bool Focusable::FireCancel() {
    ++UIRunCounts::Get().m_uiCancels;
    m_Caller.ExecuteEvent(14, nullptr);
    return AskHandlers(m_pEventHandlers, [&](EventHandler& h) { return h.OnCancel(this); });
}

// --- input -------------------------------------------------------------------

#define QUARN_INPUT(Name, Event, Fire, WidgetHook)                                  \
    bool Focusable::Name(const Event& event, FocusRequest& request) {               \
        Fire(event);                                                                \
        if (!m_pWidget || !m_pWidget->HasInputState() || !CanTakeFocus(event.m_ucSlot)) \
            return false;                                                           \
        return m_pWidget->WidgetHook(this, event, &request);                        \
    }
// Each method fires its event first and ignores the answer, so handlers hear of input even on an
// element that is disabled or meant for another slot. Only then do the widget, its input state and
// CanTakeFocus decide whether the widget handles the event and may fill the request.
QUARN_INPUT(ButtonDown, ButtonEvent, FireButtonDown, OnButtonDown)
QUARN_INPUT(ButtonUp, ButtonEvent, FireButtonUp, OnButtonUp)
QUARN_INPUT(PointerDown, PointerEvent, FirePointerDown, OnPointerDown)
QUARN_INPUT(PointerUp, PointerEvent, FirePointerUp, OnPointerUp)
QUARN_INPUT(PointerOther, PointerEvent, FirePointerOther, OnPointerOther)
QUARN_INPUT(PointerMove, PointerEvent, FirePointerMove, OnPointerMove)
QUARN_INPUT(PointerEnter, PointerEvent, FirePointerEnter, OnPointerEnter)
QUARN_INPUT(PointerLeave, PointerEvent, FirePointerLeave, OnPointerLeave)
#undef QUARN_INPUT

// --- handlers ------------------------------------------------------------------

void Focusable::AddEventHandler(EventHandler* handler) { AppendHandler(m_pEventHandlers, handler); }

// Deleting the list drops its references, and a handler shared with another holder lives on.
// Resetting the pointer makes a second call harmless and lets GetEventHandler answer null.
void Focusable::RemoveAllEventHandlers() {
    delete m_pEventHandlers;
    m_pEventHandlers = nullptr;
}

// A missing list and an index past the end both give null.
RefPtr<EventHandler> Focusable::GetEventHandler(uint32_t index) const {
    if (!m_pEventHandlers || index >= m_pEventHandlers->size()) return nullptr;
    return (*m_pEventHandlers)[index];
}

// --- links ---------------------------------------------------------------------

void Focusable::AddPendingLink(uint8_t slot, uint8_t direction, Id id) {
    // Links are kept as ids until ResolveLinks, since the target may not exist yet. A key out of
    // range is dropped, and a second id for the same slot and direction replaces the first.
    const uint32_t key = FocusKey::Of(slot, direction);
    if (key < FocusKey::kCount) m_PendingLinks[key] = id;
}

bool Focusable::ResolveLinks() {
    // The result of the lookup is not passed on: an id that finds no focusable becomes a null link
    // and the answer is still true. With an owner that is no area, each pending link ends up null.
    ResolveFocusLinks(m_PendingLinks, m_Neighbours,
                      m_pOwner ? static_cast<Area*>(m_pOwner->CastTo(&Area::s_TypeInfo)) : nullptr);
    return true;
}

Focusable* Focusable::GetNeighbour(uint8_t slot, uint8_t direction) const {
    // The key is checked before the map is asked; a slot or direction out of range has no
    // neighbour.
    const uint32_t key = FocusKey::Of(slot, direction);
    return key < FocusKey::kCount ? m_Neighbours.Get(key) : nullptr;
}

// Follows the links in one direction and skips elements that can't take the focus. With A -> B ->
// C and B disabled, the call from A gives C if it can take the focus. The start is not in the list
// of met elements, so a chain that leads back to it may return the start itself.
Focusable* FindNeighbour(uint8_t slot, Focusable* from, uint32_t direction) {
    if (!from || direction > kFocusRight) return nullptr;
    const auto dir = static_cast<uint8_t>(direction);
    // A chain may loop back onto a later candidate rather than the first
    // (first -> B -> C -> B): every candidate met ends the walk, not the
    // first alone. Links stay within one page, so the list stays short.
    std::vector<Focusable*, Allocator<Focusable*>> met;
    for (Focusable* candidate = from->GetNeighbour(slot, dir); candidate;
         candidate = candidate->GetNeighbour(slot, dir)) {
        // Must come before the push_back below, or each candidate would find itself in the list
        // and end the walk at once.
        if (std::find(met.begin(), met.end(), candidate) != met.end()) return nullptr;
        if (candidate->CanTakeFocus(slot)) return candidate;
        met.push_back(candidate);
    }
    return nullptr;
}

// --- focus paths -----------------------------------------------------------------

bool Focusable::ResolveFocusPath(FocusPath& path, uint32_t, uint32_t, bool* unchanged) {
    const Page* page = GetPage();
    if (unchanged) *unchanged = page && page->GetFocus(path.m_ucSlot) == this;
    return true;
}

// The answer of the focus handlers is dropped; the path is entered whatever they say.
void Focusable::EnterFocusPath(FocusPath& path, uint32_t) { TakeFocus(path.m_ucSlot); }

bool Focusable::LeaveFocusPath(uint8_t slot) { return DropFocus(slot); }

// --- properties ------------------------------------------------------------------

uint8_t Focusable::SlotOf(AnonymousType* qualifier) {
    // Without a qualifier of type InputType the result is 8, one past the bits 0 to 7 that a mask
    // byte can hold, so it names no single bit.
    const SpecificType<InputType>* typed = TypeCast<InputType>(qualifier);
    return typed ? typed->m_Value.m_ucValue : 8;
}

RefPtr<AnonymousType> Focusable::GetEnabledProperty(AnonymousType*) { return FocusBoxed(IsEnabled()); }
void Focusable::SetEnabledProperty(AnonymousType* value, AnonymousType*) { SetEnabled(FocusBoolOf(value)); }
RefPtr<AnonymousType> Focusable::GetPressedProperty(AnonymousType* q) { return FocusBoxed(IsPressed(SlotOf(q))); }
RefPtr<AnonymousType> Focusable::GetMouseOverProperty(AnonymousType* q) { return FocusBoxed(IsMouseOver(SlotOf(q))); }
RefPtr<AnonymousType> Focusable::GetSelectedProperty(AnonymousType* q) { return FocusBoxed(IsSelected(SlotOf(q))); }

// Goes through the page instead of setting the bit, so that the page's record of the focus and the
// element's mask stay in step. Without a page the write has no effect.
void Focusable::SetSelectedProperty(AnonymousType* value, AnonymousType* qualifier) {
    Page* page = GetPage();
    if (!page) return;
    const uint8_t slot = SlotOf(qualifier);
    if (FocusBoolOf(value)) {
        page->SetFocus(slot, this);
        return;
    }
    // Writing false takes the slot's focus away when this element holds it.
    if (slot < kPlayerSlots && page->GetFocus(slot) == this) page->ClearFocus(slot);
}

// --- check boxes and radio groups ----------------------------------------------

int Checkable::GetVisualState() const {
    // Shifts the button state into the checked half of the table: a pressed element is 1, and 7
    // when it is checked too.
    const int unchecked = Focusable::GetVisualState();
    return m_ucChecked ? unchecked + 6 : unchecked;
}

void Checkable::SetChecked(bool on) {
    // Writing the same value again causes no notification.
    if (IsChecked() == on) return;
    m_ucChecked = on ? 1 : 0;
    StateChanged();
}

// The mark is flipped before the event fires, so handlers read the new state. A disabled element
// keeps its mark.
bool Checkable::Validate() {
    if (!IsEnabled()) return false;
    SetChecked(!IsChecked());
    return FireValidate();
}

RefPtr<AnonymousType> Checkable::GetCheckedProperty(AnonymousType*) { return FocusBoxed(IsChecked()); }
// Writing the property changes the mark without firing the validate event.
void Checkable::SetCheckedProperty(AnonymousType* value, AnonymousType*) { SetChecked(FocusBoolOf(value)); }

// A checked element refuses to be validated again, so choosing it twice neither clears it nor
// fires a second event. It is cleared when another element of its group is checked.
bool Radioable::Validate() {
    if (!IsEnabled() || IsChecked()) return false;
    SetChecked(true);
    return FireValidate();
}

void Radioable::SetChecked(bool on) {
    // The others are cleared first, so for a moment none in the group is checked, but never two
    // because of this call. Clearing an element leaves the rest of the group alone.
    if (on) UncheckGroup();
    Checkable::SetChecked(on);
}

void Radioable::UncheckGroup() {
    // Every radioable element reachable through radioable elements, each
    // visited once: following every chain without repeated elements reaches
    // the same set, but in time exponential in the links of a grid.
    std::vector<Radioable*, Allocator<Radioable*>> seen{this};
    // The list grows inside the loop. An index stays good when push_back moves the storage, where
    // an iterator or a range loop would not.
    for (size_t next = 0; next < seen.size(); ++next) {
        // Goes through the links of all slots and directions. Only outgoing links count: an
        // element that points here but that no link leads to isn't reached, and an element that
        // isn't radioable ends the chain.
        for (const auto& [key, target] : seen[next]->m_Neighbours.GetLinks()) {
            auto* radio = target ? static_cast<Radioable*>(target->CastTo(&Radioable::s_TypeInfo)) : nullptr;
            // The list starts with this element, so a link back to it is skipped here and its own
            // mark stays untouched.
            if (!radio || std::find(seen.begin(), seen.end(), radio) != seen.end()) continue;
            // Names the base version directly, as only the mark of this one element has to change.
            radio->Checkable::SetChecked(false);
            seen.push_back(radio);
        }
    }
}

// --- page focusable --------------------------------------------------------------

Page* PageFocusable::GetEmbeddedPage() const {
    // Looked up anew on each call, and null when the widget is no page instance. While a BusyScope
    // with kFocusWalk is open on the page the answer is null too, so callers must fetch the page
    // before they open the scope.
    const PageInstance* instance =
        m_pWidget ? static_cast<const PageInstance*>(m_pWidget->CastTo(&PageInstance::s_TypeInfo)) : nullptr;
    Page* page = instance ? instance->GetPage() : nullptr;
    // A page instance that shows a page enclosing it (its link lost the
    // duplicate flag) would lead the walk round without end: such an
    // element acts as one without embedded page.
    if (!page || page == GetPage() || (page->m_ucBusy & Area::kFocusWalk)) return nullptr;
    return page;
}

// Tells whether at least one focusable in the embedded page passes the test, stopping at the first
// that does. No embedded page counts as no match, which makes the tests built on it false.
template <class Test>
bool PageFocusable::AnyInEmbedded(Test test) const {
    Page* page = GetEmbeddedPage();
    if (!page) return false;
    Area::BusyScope walking(*page, Area::kFocusWalk);
    for (Element* element : page->m_Elements) {
        auto* focusable = element ? static_cast<Focusable*>(element->CastTo(&Focusable::s_TypeInfo)) : nullptr;
        if (focusable && test(*focusable)) return true;
    }
    return false;
}

bool PageFocusable::IsDefaultFocus(uint8_t slot) const {
    // Being the default of the outer page isn't enough: the embedded page must have a default for
    // the same slot, or the focus would have no inner element to land on.
    if (!Focusable::IsDefaultFocus(slot)) return false;
    const Page* page = GetEmbeddedPage();
    return page && page->GetDefaultFocus(slot);
}

bool PageFocusable::IsEnabled() const {
    // The own flag alone doesn't make the element enabled. If all focusables inside are disabled,
    // or there are none, it counts as disabled.
    return Focusable::IsEnabled() && AnyInEmbedded([](Focusable& f) { return f.IsEnabled(); });
}

bool PageFocusable::IsPressed(uint8_t slot) const {
    // Both levels must agree for the slot asked: with the own bit set for slot 0 and an inner
    // element pressed only by slot 1, asking for slot 0 gives false. The selected and mouse-over
    // tests below work the same way.
    return Focusable::IsPressed(slot) && AnyInEmbedded([slot](Focusable& f) { return f.IsPressed(slot); });
}

bool PageFocusable::IsSelected(uint8_t slot) const {
    return Focusable::IsSelected(slot) && AnyInEmbedded([slot](Focusable& f) { return f.IsSelected(slot); });
}

bool PageFocusable::IsMouseOver(uint8_t slot) const {
    return Focusable::IsMouseOver(slot) && AnyInEmbedded([slot](Focusable& f) { return f.IsMouseOver(slot); });
}

bool PageFocusable::TakeFocus(uint8_t slot) {
    // The own bit, not the page-wide test: the inner element takes its
    // focus only below.
    if (Focusable::IsSelected(slot)) return false;
    // The own bit comes first, then the inner element, and the own event last. An inner element
    // thus fires its gained event before this one does.
    SetSelected(slot, true);
    if (Page* page = GetEmbeddedPage()) {
        Area::BusyScope walking(*page, Area::kFocusWalk);
        if (Focusable* inner = page->GetFocus(slot)) inner->TakeFocus(slot);
    }
    return FireFocusGained();
}

bool PageFocusable::DropFocus(uint8_t slot) {
    // Tests the own bit again. The page-wide test would already be false if the inner element had
    // lost its focus first, and the own bit would then stay set.
    if (!Focusable::IsSelected(slot)) return false;
    SetSelected(slot, false);
    // Only the inner element's focus is dropped here; the page's own record is cleared by
    // LeaveFocusPath. The braces end the walk before the lost event fires.
    if (Page* page = GetEmbeddedPage()) {
        Area::BusyScope walking(*page, Area::kFocusWalk);
        if (Focusable* inner = page->GetFocus(slot)) inner->DropFocus(slot);
    }
    return FireFocusLost();
}

// Differs from Focusable::ButtonDown in its last step: the event goes into the embedded page and
// not to the widget, and the page's elements may fill the request.
bool PageFocusable::ButtonDown(const ButtonEvent& event, FocusRequest& request) {
    FireButtonDown(event);
    if (!m_pWidget || !m_pWidget->HasInputState() || !CanTakeFocus(event.m_ucSlot)) return false;
    Page* page = GetEmbeddedPage();
    if (!page) return false;
    Area::BusyScope walking(*page, Area::kFocusWalk);
    return page->OnButtonDown(event, request);
}

bool PageFocusable::ButtonUp(const ButtonEvent& event, FocusRequest& request) {
    FireButtonUp(event);
    if (!m_pWidget || !m_pWidget->HasInputState() || !CanTakeFocus(event.m_ucSlot)) return false;
    // Fetched only after the checks above, because the scope below then keeps this page from being
    // entered a second time.
    Page* page = GetEmbeddedPage();
    if (!page) return false;
    Area::BusyScope walking(*page, Area::kFocusWalk);
    return page->OnButtonUp(event, request);
}

#define QUARN_PAGE_POINTER(Name, Fire, PageHook)                                                \
    bool PageFocusable::Name(const PointerEvent& event, FocusRequest& request) {                \
        Fire(event);                                                                            \
        if (!m_pWidget || !m_pWidget->HasInputState() || !CanTakeFocus(event.m_ucSlot)) return false; \
        Page* page = GetEmbeddedPage();                                                         \
        if (!page) return false;                                                                \
        PointerEvent local = event;                                                             \
        if (const State* state = m_pWidget->GetCurrentState()) {                                \
            Vector2D<short> point{local.m_sX, local.m_sY};                                      \
            state->FromParent(point);                                                           \
            local.m_sX = point.x;                                                               \
            local.m_sY = point.y;                                                               \
        }                                                                                       \
        Area::BusyScope walking(*page, Area::kFocusWalk);                                       \
        return page->PageHook(local, request);                                                  \
    }
// These work on a copy of the event whose point is moved from the parent's space into that of the
// instance, as the inner elements are placed in the latter. The own handlers have by then seen the
// original point. Without a current state the point passes unchanged.
QUARN_PAGE_POINTER(PointerDown, FirePointerDown, OnPointerDown)
QUARN_PAGE_POINTER(PointerUp, FirePointerUp, OnPointerUp)
QUARN_PAGE_POINTER(PointerOther, FirePointerOther, OnPointerOther)
QUARN_PAGE_POINTER(PointerMove, FirePointerMove, OnPointerMove)
QUARN_PAGE_POINTER(PointerEnter, FirePointerEnter, OnPointerEnter)
QUARN_PAGE_POINTER(PointerLeave, FirePointerLeave, OnPointerLeave)
#undef QUARN_PAGE_POINTER

bool PageFocusable::ResolveFocusPath(FocusPath& path, uint32_t depth, uint32_t direction, bool* unchanged) {
    // Picks one element of the embedded page for this depth, stores it and lets it resolve the
    // next depth. The candidates are, in order, the entry already in the path, the focused
    // element, the answer of ChooseFocus, the entry link for the direction, the page's default and
    // its first focusable. False means that no element was found here or deeper; entries written
    // before that stay in the path.
    Page* page = GetEmbeddedPage();
    if (!page) return false;
    Area::BusyScope walking(*page, Area::kFocusWalk);
    const uint8_t slot = path.m_ucSlot;
    Focusable* choice = nullptr;
    if (depth < path.m_Path.size() && path.m_Path[depth] && path.m_Path[depth]->CanTakeFocus(slot)) {
        choice = path.m_Path[depth];
    } else {
        choice = page->GetFocusedElement(slot);
        // Handlers are asked only when the page has no focused element and the move has a
        // direction. They also get the focus of the root page, and its page instance if it sits on
        // one.
        if (!choice && direction != kFocusNone) {
            Page* root = GetPage() ? GetPage()->GetRootPage() : nullptr;
            Focusable* rootFocus = root ? root->GetFocus(slot) : nullptr;
            Widget* rootWidget = rootFocus ? rootFocus->GetWidget() : nullptr;
            auto* nested = rootWidget ? static_cast<PageInstance*>(rootWidget->CastTo(&PageInstance::s_TypeInfo))
                                      : nullptr;
            // A false answer counts as no choice, even if a handler wrote to the variable before
            // refusing.
            if (!ChooseFocus(slot, nested, rootFocus, &choice)) choice = nullptr;
        }
        if (!choice || !choice->CanTakeFocus(slot)) {
            choice = nullptr;
            if (direction != kFocusNone) {
                // The widget can't be null here, since GetEmbeddedPage found the page through it.
                auto* instance = static_cast<PageInstance*>(m_pWidget->CastTo(&PageInstance::s_TypeInfo));
                choice = instance ? instance->GetEntryLink(slot, static_cast<uint8_t>(direction)) : nullptr;
            }
            // Each fallback is tried only if the one before is missing or can't take the focus.
            // The result of FirstFocusableFor is checked just for null.
            if (!choice || !choice->CanTakeFocus(slot)) choice = page->GetDefaultFocus(slot);
            if (!choice || !choice->CanTakeFocus(slot)) choice = page->FirstFocusableFor(slot);
            if (!choice) return false;
        }
    }
    // Grows the path only when needed: at depth 1 a path of one entry becomes two long, and a
    // longer path keeps its deeper entries as candidates for the next calls.
    if (path.m_Path.size() < depth + 1) path.m_Path.resize(depth + 1, nullptr);
    path.m_Path[depth] = choice;
    // The walk on this page stays open during the recursion, so a page nested within itself is not
    // entered again and the depth stays finite.
    return choice->ResolveFocusPath(path, depth + 1, direction, unchanged);
}

void PageFocusable::EnterFocusPath(FocusPath& path, uint32_t depth) {
    // Has to run before the scope below: TakeFocus looks up the embedded page itself and would get
    // null while the walk is open.
    TakeFocus(path.m_ucSlot);
    if (Page* page = GetEmbeddedPage()) {
        Area::BusyScope walking(*page, Area::kFocusWalk);
        page->TakeChainFocus(path, depth + 1);
    }
}

bool PageFocusable::LeaveFocusPath(uint8_t slot) {
    // The handlers' answer is dropped; the result is that of clearing the page's focus. DropFocus
    // comes first, as it needs the page's record to find the inner element that has to lose the
    // focus.
    DropFocus(slot);
    Page* page = GetEmbeddedPage();
    if (!page) return false;
    Area::BusyScope walking(*page, Area::kFocusWalk);
    return page->ClearFocus(slot);
}

bool PageFocusable::ChooseFocus(uint8_t slot, PageInstance* instance, Focusable* element, Focusable** chosen) {
    // Code run for event 15 can settle the choice by setting m_pFocusAnswer, and the handlers are
    // then not asked. A caller that passes a null chosen learns only whether someone answered.
    EventParams params;
    params.m_uiInputSlot = slot;
    params.m_pNestedInstance = instance;
    params.m_pPageInstance = m_pWidget;
    m_Caller.ExecuteEvent(15, &params);
    if (params.m_pFocusAnswer) {
        if (chosen) *chosen = params.m_pFocusAnswer;
        return true;
    }
    return DispatchChooseFocus(m_pEventHandlers, slot, instance, element, m_pWidget, chosen);
}

}  // namespace quarn
