/*
 * Binds property ids to the fields, accessors and links of the widget classes, and implements the
 * state, copying and page focus links of widgets. A widget owns one current state: keyframe blends
 * pass through it with the widget's override mask, and the base property set reaches it through
 * callbacks. A page instance collects entry links as ids and turns them into focusable elements
 * once its page is linked. Copying goes level by level, and a level that the source does not share
 * is skipped.
 */
#include "ui/widgets/detail/Widget.h"

#include "ui/core/Core.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/State.h"

namespace quarn {

// Each entry pairs a class with its direct base. The CastTo calls below rely on this chain to
// accept an object of a derived class.
QUARN_DEFINE_TYPE_INFO(Widget, EngineObject)
QUARN_DEFINE_TYPE_INFO(IScrollable, Widget)
QUARN_DEFINE_TYPE_INFO(AreaInstance, Widget)
QUARN_DEFINE_TYPE_INFO(AutonomousAreaInstance, AreaInstance)
QUARN_DEFINE_TYPE_INFO(ButtonInstance, AutonomousAreaInstance)
QUARN_DEFINE_TYPE_INFO(CheckBoxInstance, ButtonInstance)
QUARN_DEFINE_TYPE_INFO(RadioButtonInstance, CheckBoxInstance)
QUARN_DEFINE_TYPE_INFO(PageInstance, AutonomousAreaInstance)
QUARN_DEFINE_TYPE_INFO(ListBox, IScrollable)
QUARN_DEFINE_TYPE_INFO(Placeholder, Widget)
QUARN_DEFINE_TYPE_INFO(Slider, Widget)
MemoryPool<AreaInstance> AreaInstance::s_Pool(1, 0, nullptr);
MemoryPool<AutonomousAreaInstance> AutonomousAreaInstance::s_Pool(1, 0, nullptr);
MemoryPool<ButtonInstance> ButtonInstance::s_Pool(1, 0, nullptr);
MemoryPool<CheckBoxInstance> CheckBoxInstance::s_Pool(1, 0, nullptr);
MemoryPool<RadioButtonInstance> RadioButtonInstance::s_Pool(1, 0, nullptr);
MemoryPool<PageInstance> PageInstance::s_Pool(1, 0, nullptr);
MemoryPool<ListBox> ListBox::s_Pool(1, 0, nullptr);
MemoryPool<Placeholder> Placeholder::s_Pool(1, 0, nullptr);
MemoryPool<Slider> Slider::s_Pool(1, 0, nullptr);

namespace {
using P = PropertyId;

// Widget: the state holds what the widget does not declare.
const BitsProperty<Widget, bool, uint8_t> kInputState(P::INPUT_STATE, &Widget::m_ucFlags, 0, 1);
// Index 0 is a null entry and counts towards the size given to the set, hence 2 for a single
// property. A new property needs both a table entry and a higher count.
const Property* const s_apWidget[] = {nullptr, &kInputState};
// The callbacks let the set work on any widget: one finds the state that holds the remaining
// values, one records a change in the override mask, and one asks whether a property is
// overridden.
MapPropertySet s_WidgetSet(s_apWidget, 2, &Widget::CurrentStateOf, &Widget::NoteChange, &Widget::QueryOverride);

// An object property and its timing property share one link field; the last argument tells them
// apart. The same pairing is used for the links of the list box and the slider.
const LinkProperty<AreaInstance> kInstanceObject(P::INSTANCE_OBJECT, &AreaInstance::m_InstanceLink, false);
const LinkProperty<AreaInstance> kInstanceTiming(P::INSTANCE_OBJECT_TIMING, &AreaInstance::m_InstanceLink, true);
const TypedProperty<AreaInstance> s_aInstanceString(P::STRING, 1, &AreaInstance::GetStringProperty,
                                                    &AreaInstance::SetStringProperty);
const TypedProperty<AreaInstance> s_aInstanceStringId(P::STRING_RESOURCE_ID, 0, &AreaInstance::GetResourceIdProperty,
                                                      &AreaInstance::SetResourceIdProperty);
const TypedProperty<AreaInstance> s_aInstanceMaterial(P::MATERIAL_OBJECT, 0, &AreaInstance::GetMaterialProperty,
                                                      &AreaInstance::SetMaterialProperty);
const Property* const s_apAreaInstance[] = {nullptr, &kInstanceObject, &kInstanceTiming, &s_aInstanceString,
                                            &s_aInstanceStringId, &s_aInstanceMaterial};
MapPropertySet s_AreaInstanceSet(s_apAreaInstance, 6);

const TypedProperty<ListBox> kMaxItems(P::MAX_ITEMS_COUNT, 1, &ListBox::GetMaxItemsProperty,
                                       &ListBox::SetMaxItemsProperty);
// This property and the next have a getter but no setter, so they can be read and not set through
// the table.
const TypedProperty<ListBox> kVisibleItems(P::VISIBLE_ITEMS_COUNT, 0, &ListBox::GetVisibleCountProperty);
const TypedProperty<ListBox> kFirstVisible(P::FIRST_VISIBLE_ITEM, 0, &ListBox::GetFirstVisibleProperty);
const TypedProperty<ListBox> kSpacing(P::SPACING, 1, &ListBox::GetSpacingProperty, &ListBox::SetSpacingProperty);
// Bound straight to the field, so a write runs no list box code. Properties that need more than a
// plain store go through accessors.
const FieldProperty<ListBox, HeaderFooterPosition::Type> kHeaderFooter(P::HEADER_FOOTER_POSITION, 0,
                                                                       &ListBox::m_HeaderFooterPosition);
// Declared on the base class IScrollable, yet listed in the list box's table, as a ListBox is an
// IScrollable.
const TypedProperty<IScrollable> kListSlider(P::SLIDER_OBJECT, 0, &IScrollable::GetSliderProperty,
                                             &IScrollable::SetSliderProperty);
const TypedProperty<ListBox> kListOrientation(P::ORIENTATION, 0, &ListBox::GetOrientationProperty,
                                              &ListBox::SetOrientationProperty);
const FieldProperty<ListBox, bool> kWrapSelection(P::WRAP_SELECTION, 1, &ListBox::m_bWrapSelection);
const TypedProperty<ListBox> kSlideSelection(P::SLIDE_SELECTION, 1, &ListBox::GetSlideProperty,
                                             &ListBox::SetSlideProperty);
const TypedProperty<ListBox> kAutoCenter(P::AUTO_CENTER_SELECTION, 0, &ListBox::GetAutoCenterProperty,
                                         &ListBox::SetAutoCenterProperty);
const LinkProperty<ListBox> kItems(P::ITEMS_OBJECT, &ListBox::m_ItemsLink, false);
const LinkProperty<ListBox> kItemsTiming(P::ITEMS_OBJECT_TIMING, &ListBox::m_ItemsLink, true);
const LinkProperty<ListBox> kListHeader(P::HEADER_OBJECT, &ListBox::m_HeaderLink, false);
const LinkProperty<ListBox> kListHeaderTiming(P::HEADER_OBJECT_TIMING, &ListBox::m_HeaderLink, true);
const LinkProperty<ListBox> kListFooter(P::FOOTER_OBJECT, &ListBox::m_FooterLink, false);
const LinkProperty<ListBox> kListFooterTiming(P::FOOTER_OBJECT_TIMING, &ListBox::m_FooterLink, true);
const Property* const s_apListBox[] = {nullptr,         &kMaxItems,      &kVisibleItems,    &kFirstVisible,
                                       &kSpacing,       &kHeaderFooter,  &kListSlider,      &kListOrientation,
                                       &kWrapSelection, &kSlideSelection, &kAutoCenter,     &kItems,
                                       &kItemsTiming,   &kListHeader,    &kListHeaderTiming, &kListFooter,
                                       &kListFooterTiming};
// 16 properties and the null entry make 17.
MapPropertySet s_ListBoxSet(s_apListBox, 17);

// The same property id as in the list box's table, but here it is a plain field. Ids need to be
// distinct only within one class's table.
const FieldProperty<Slider, Orientation::Type> kSliderOrientation(P::ORIENTATION, 0, &Slider::m_Orientation);
const FieldProperty<Slider, Order::Type> kSliderOrder(P::ORDER, 1, &Slider::m_Order);
const FieldProperty<Slider, int> kSliderMargin(P::SLIDER_MARGIN, 1, &Slider::m_iMargin);
const TypedProperty<Slider> kRangeMin(P::RANGE_MIN, 0, &Slider::GetMinimumProperty, &Slider::SetMinimumProperty);
const TypedProperty<Slider> kRangeMax(P::RANGE_MAX, 0, &Slider::GetMaximumProperty, &Slider::SetMaximumProperty);
const FieldProperty<Slider, bool> kSnapping(P::SLIDER_SNAPPING, 1, &Slider::m_bSnapping);
const TypedProperty<Slider> kCurrentValue(P::CURRENT_VALUE, 0, &Slider::GetValueProperty, &Slider::SetValueProperty);
const LinkProperty<Slider> kSliderHeader(P::HEADER_OBJECT, &Slider::m_HeaderLink, false);
const LinkProperty<Slider> kSliderHeaderTiming(P::HEADER_OBJECT_TIMING, &Slider::m_HeaderLink, true);
const LinkProperty<Slider> kSliderFooter(P::FOOTER_OBJECT, &Slider::m_FooterLink, false);
const LinkProperty<Slider> kSliderFooterTiming(P::FOOTER_OBJECT_TIMING, &Slider::m_FooterLink, true);
const LinkProperty<Slider> kKnob(P::KNOB_OBJECT, &Slider::m_KnobLink, false);
const LinkProperty<Slider> kKnobTiming(P::KNOB_OBJECT_TIMING, &Slider::m_KnobLink, true);
const LinkProperty<Slider> kTrack(P::TRACK_OBJECT, &Slider::m_TrackLink, false);
const LinkProperty<Slider> kTrackTiming(P::TRACK_OBJECT_TIMING, &Slider::m_TrackLink, true);
const Property* const s_apSlider[] = {nullptr,        &kSliderOrientation, &kSliderOrder,        &kSliderMargin,
                                      &kRangeMin,     &kRangeMax,          &kSnapping,           &kCurrentValue,
                                      &kSliderHeader, &kSliderHeaderTiming, &kSliderFooter,      &kSliderFooterTiming,
                                      &kKnob,         &kKnobTiming,        &kTrack,              &kTrackTiming};
// 15 properties and the null entry make 16.
MapPropertySet s_SliderSet(s_apSlider, 16);
}  // namespace

// The sets are local to this source, so code elsewhere gets them through the type info of the
// class.
PropertySet* Widget::ObjectTypeInfo::GetPropertySet() const { return &s_WidgetSet; }
PropertySet* AreaInstance::ObjectTypeInfo::GetPropertySet() const { return &s_AreaInstanceSet; }
PropertySet* ListBox::ObjectTypeInfo::GetPropertySet() const { return &s_ListBoxSet; }
PropertySet* Slider::ObjectTypeInfo::GetPropertySet() const { return &s_SliderSet; }

// --- Widget --------------------------------------------------------------------

Widget::~Widget() { delete m_pCurrentState; }

void Widget::SetCurrentState(State* state) {
    // Without this test, setting the state already held would delete it and then keep the dead
    // pointer.
    if (state == m_pCurrentState) return;
    // The widget owns its state, so a state passed in must not be deleted by the caller or given
    // to a second widget.
    delete m_pCurrentState;
    m_pCurrentState = state;
    // The cached state and its property set must change along with the state, or they would refer
    // to the one just deleted.
    m_pStateOfSet = state;
    m_pStateSet = state ? state->GetPropertySet() : nullptr;
}

// Fills in the caller's rectangle. For a rectangle state, width goes into right and height into
// bottom, while left and top keep what the caller put there: a state from 10 to 50 gives right 40.
// With no state, or one of neither kind, nothing is written.
Rect& Widget::GetSize(Rect& rect) const {
    const State* state = m_pCurrentState;
    if (state && state->CastTo(&RectState::s_TypeInfo)) {
        const Rect& own = static_cast<const RectState*>(state)->m_Rect;
        rect.m_sRight = static_cast<int16_t>(own.m_sRight - own.m_sLeft);
        rect.m_sBottom = static_cast<int16_t>(own.m_sBottom - own.m_sTop);
    } else if (state && state->CastTo(&ScaleState::s_TypeInfo)) {
        // A ScaleState derives from PosState and not from RectState, so GetRect returns the
        // default Rect{} here, which overwrites all four values.
        rect = GetRect();
    }
    return rect;
}

Rect Widget::GetRect() const {
    const State* state = m_pCurrentState;
    // A missing state and a state without a rectangle both give the default Rect{}, so a caller
    // cannot tell them apart.
    return state && state->CastTo(&RectState::s_TypeInfo) ? static_cast<const RectState*>(state)->m_Rect : Rect{};
}

void Widget::ApplyKeyframe(KeyframeBlend& blend) {
    // The mask must be in the blend before Interpolate runs, as the state has no other way here to
    // learn which properties the widget overrides. It is written into the caller's blend.
    blend.m_uiOverrideMask = m_uiOverrideMask;
    if (m_pCurrentState) m_pCurrentState->Interpolate(blend);
}

// The callbacks receive a plain EngineObject, so each checks the type before casting. Null comes
// back for a null object, an object that is no widget, and a widget without a state.
EngineObject* Widget::CurrentStateOf(EngineObject* widget) {
    Acceptor* self = widget ? widget->CastTo(&Widget::s_TypeInfo) : nullptr;
    return self ? static_cast<Widget*>(self)->m_pCurrentState : nullptr;
}

void Widget::NoteChange(EngineObject* widget, const PropertyKey& key, int changeCode) {
    Acceptor* self = widget ? widget->CastTo(&Widget::s_TypeInfo) : nullptr;
    if (self) static_cast<Widget*>(self)->MarkOverride(key, changeCode);
}

int Widget::QueryOverride(EngineObject* widget, const PropertyKey& key) {
    Acceptor* self = widget ? widget->CastTo(&Widget::s_TypeInfo) : nullptr;
    if (!self) return 0;
    // A property can cover several bits of the mask; one set bit is enough to count as overridden.
    const uint32_t bits = GetPropertyMask(key.m_iId, key.m_iComponent);
    if (bits == 0) return 0;
    // 1 means overridden and 4 means not. The 0 returned above is for an object that is no widget
    // or a property without mask bits.
    return (static_cast<Widget*>(self)->m_uiOverrideMask & bits) ? 1 : 4;
}

// --- the widgets with links ------------------------------------------------------

void PageInstance::AddPendingEntryLink(uint8_t slot, uint8_t direction, Id id) {
    // Slot and direction together form one key, so a second id for the same pair replaces the
    // first. A key outside the table is dropped silently.
    const uint32_t key = FocusKey::Of(slot, direction);
    if (key < FocusKey::kCount) m_PendingEntryLinks[key] = id;
}

Focusable* PageInstance::GetEntryLink(uint8_t slot, uint8_t direction) const {
    const uint32_t key = FocusKey::Of(slot, direction);
    // Null stands both for a key out of range and for a pair that has no link.
    return key < FocusKey::kCount ? m_EntryLinks.Get(key) : nullptr;
}

void PageInstance::StoreEntryLink(uint8_t slot, uint8_t direction, Focusable* element) {
    const uint32_t key = FocusKey::Of(slot, direction);
    if (key < FocusKey::kCount) m_EntryLinks.Store(key, element);
}

void PageInstance::SetEntryLink(uint8_t slot, uint8_t direction, Focusable* element, bool override) {
    m_EntryLinks.Set(FocusKey::Of(slot, direction), element, override);
}

// Null if no area is linked yet or if the linked area is not a Page, so callers must test the
// result.
Page* PageInstance::GetPage() const {
    Area* area = m_InstanceLink.m_pTarget;
    return area ? static_cast<Page*>(area->CastTo(&Page::s_TypeInfo)) : nullptr;
}

bool PageInstance::ResolveEntryLinks() {
    // With nothing pending the answer is true even without a page. Pending ids without a page give
    // false and are kept, so resolving can be tried again after LinkPage.
    if (m_PendingEntryLinks.empty()) return true;
    const Page* page = GetPage();
    return page && ResolveFocusLinks(m_PendingEntryLinks, m_EntryLinks, page);
}

bool PageInstance::LinkPage(NamedObject* owner, Page* page) {
    // The link must be set first, because ResolveEntryLinks finds the page through it. A false
    // result speaks of the entry links only; the page stays linked.
    m_InstanceLink.SetEnds(owner, page);
    return ResolveEntryLinks();
}

// --- CopyFrom: the settings of each widget class ------------------------------

template <class C>
static const C* SameWidget(const EngineObject& source) {
    // Null if the source is neither a C nor derived from it. Each CopyFrom then skips its own
    // level: copying a Slider into an AreaInstance carries over the Widget part alone.
    return static_cast<const C*>(source.CastTo(&C::s_TypeInfo));
}

// Copies values from state to state and creates none, so nothing happens if either widget lacks a
// state. The override mask is not copied.
void Widget::CopyFrom(const EngineObject& source) {
    if (const Widget* other = SameWidget<Widget>(source))
        if (m_pCurrentState && other->m_pCurrentState) m_pCurrentState->CopyFrom(*other->m_pCurrentState);
}

// The instance link is left out, so the copy goes on showing its own area.
void AreaInstance::CopyFrom(const EngineObject& source) {
    Widget::CopyFrom(source);
    if (const AreaInstance* other = SameWidget<AreaInstance>(source)) {
        m_Text = other->m_Text;
        // The cache belongs to the text just replaced, so it must be dropped with it.
        m_TextCache.Reset();
        m_pMaterial = other->m_pMaterial;
        m_iFrameOffset = other->m_iFrameOffset;
    }
}

// Takes the settings but not the links to header, footer, knob and track.
void Slider::CopyFrom(const EngineObject& source) {
    Widget::CopyFrom(source);
    if (const Slider* other = SameWidget<Slider>(source)) {
        m_Orientation = other->m_Orientation;
        m_Order = other->m_Order;
        m_iMargin = other->m_iMargin;
        // The range and the value are stored directly, past the accessors that the property table
        // uses, so they arrive together as the source holds them.
        m_iRangeMin = other->m_iRangeMin;
        m_iRangeMax = other->m_iRangeMax;
        m_bSnapping = other->m_bSnapping;
        m_fCurrentValue = other->m_fCurrentValue;
    }
}

void PageInstance::CopyFrom(const EngineObject& source) {
    // The base levels are copied even if the source turns out not to be a page instance; just the
    // entry links are then skipped.
    AutonomousAreaInstance::CopyFrom(source);
    const PageInstance* other = SameWidget<PageInstance>(source);
    if (!other) return;
    // Resolved links point at elements of the source's page, so they are turned back into ids.
    // Either way the copy ends up with pending ids, which take effect when ResolveEntryLinks
    // matches them against its own page.
    if (!other->m_PendingEntryLinks.empty())
        m_PendingEntryLinks = other->m_PendingEntryLinks;
    else
        other->m_EntryLinks.ToPending(m_PendingEntryLinks);
}

// Tells whether a page has something to focus for the slot. An element that is a PageFocusable is
// asked for its embedded page; for null or any other element it is this instance's own page.
bool PageInstance::CanTakeFocus(uint8_t slot, Focusable* element) {
    const auto* host = element ? static_cast<const PageFocusable*>(element->CastTo(&PageFocusable::s_TypeInfo)) : nullptr;
    Page* page = host ? host->GetEmbeddedPage() : GetPage();
    // A page already walked into (shown inside itself) offers nothing more.
    if (!page || (page->m_ucBusy & Area::kFocusWalk)) return false;
    // Marks the page for as long as the search runs. If page A shows itself, a nested call that
    // reaches A finds the mark and returns false, which ends the recursion.
    Area::BusyScope walking(*page, Area::kFocusWalk);
    return page->FirstFocusableFor(slot) != nullptr;
}

}  // namespace quarn
