#include "ui/widgets/Area.h"

#include <algorithm>
#include <iterator>

#include "engine/DBG/DBG.h"
#include "ui/core/FieldProperty.h"
#include "ui/core/TextUtil.h"
#include "ui/widgets/Display.h"
#include "ui/widgets/State.h"
#include "ui/widgets/Widget.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(Keyframe, NamedObject)
QUARN_DEFINE_TYPE_INFO(Element, UserData)
QUARN_DEFINE_TYPE_INFO(Focusable, Element)
QUARN_DEFINE_TYPE_INFO(Checkable, Focusable)
QUARN_DEFINE_TYPE_INFO(Radioable, Checkable)
QUARN_DEFINE_TYPE_INFO(PageFocusable, Focusable)
QUARN_DEFINE_TYPE_INFO(Area, UserData)
QUARN_DEFINE_TYPE_INFO(Button, Area)
QUARN_DEFINE_TYPE_INFO(CheckBox, Button)
QUARN_DEFINE_TYPE_INFO(Cursor, Area)
QUARN_DEFINE_TYPE_INFO(Page, Area)
QUARN_DEFINE_TYPE_INFO(DisplayConfiguration, UserData)
MemoryPool<Keyframe> Keyframe::s_Pool(1, 0, nullptr);
MemoryPool<Element> Element::s_Pool(1, 0, nullptr);
MemoryPool<Focusable> Focusable::s_Pool(1, 0, nullptr);
MemoryPool<Checkable> Checkable::s_Pool(1, 0, nullptr);
MemoryPool<Radioable> Radioable::s_Pool(1, 0, nullptr);
MemoryPool<PageFocusable> PageFocusable::s_Pool(1, 0, nullptr);
MemoryPool<Area> Area::s_Pool(1, 0, nullptr);
MemoryPool<Button> Button::s_Pool(1, 0, nullptr);
MemoryPool<CheckBox> CheckBox::s_Pool(1, 0, nullptr);
MemoryPool<Cursor> Cursor::s_Pool(1, 0, nullptr);
MemoryPool<Page> Page::s_Pool(1, 0, nullptr);

namespace {
using P = PropertyId;

EngineObject* KeyframeState(EngineObject* object) {
    Acceptor* keyframe = object ? object->CastTo(&Keyframe::s_TypeInfo) : nullptr;
    return keyframe ? static_cast<Keyframe*>(keyframe)->m_pState : nullptr;
}

EngineObject* ElementWidget(EngineObject* object) {
    Acceptor* element = object ? object->CastTo(&Element::s_TypeInfo) : nullptr;
    return element ? static_cast<Element*>(element)->m_pWidget : nullptr;
}

const TypedProperty<Keyframe> s_aKeyframe[] = {
    TypedProperty<Keyframe>(),
    TypedProperty<Keyframe>(P::FRAME_INDEX, 0, &Keyframe::GetFrameIndexProperty, &Keyframe::SetFrameIndexProperty),
    TypedProperty<Keyframe>(P::INTERPOLATION_TYPE, 0, &Keyframe::GetInterpolationProperty,
                            &Keyframe::SetInterpolationProperty),
};
MapPropertySet s_KeyframeSet(s_aKeyframe, 3, &KeyframeState);

const TypedProperty<Element> s_aElement[] = {TypedProperty<Element>()};
MapPropertySet s_ElementSet(s_aElement, 1, &ElementWidget);

const FieldProperty<Focusable, InputType> kControllerInput(P::CONTROLLER_INPUT, 0, &Focusable::m_InputType);
// Enabled is bit 0 of the element's flags.
const BitsProperty<Focusable, bool, uint8_t> kEnabled(P::ENABLED, &Focusable::m_ucFlags, 0, 1);
const FieldProperty<Focusable, bool> kPressed(P::PRESSED, 0, &Focusable::m_bPressed, true);
const FieldProperty<Focusable, bool> kSelected(P::SELECTED, 0, &Focusable::m_bSelected);
const FieldProperty<Focusable, bool> kMouseOver(P::MOUSE_OVER, 0, &Focusable::m_bMouseOver, true);
const Property* const s_apFocusable[] = {nullptr, &kControllerInput, &kEnabled, &kPressed, &kSelected, &kMouseOver};
MapPropertySet s_FocusableSet(s_apFocusable, 6);

const FieldProperty<Checkable, bool> kChecked(P::CHECKED, 0, &Checkable::m_bChecked);
const Property* const s_apCheckable[] = {nullptr, &kChecked};
MapPropertySet s_CheckableSet(s_apCheckable, 2);

const TypedProperty<Area> s_aAreaFrameRate(P::FRAME_RATE, 1, &Area::GetFrameRateProperty,
                                           &Area::SetFrameRateProperty, &Area::CheckFrameRate);
const FieldProperty<Area, Rect> kStaticBox(P::STATIC_BOUNDING_BOX, 1, &Area::m_StaticBoundingBox);
const TypedProperty<Area> s_aAreaBox(P::BOUNDING_BOX, 0, &Area::GetBoundingBoxProperty, nullptr);
const TypedProperty<Area> s_aAreaBoxType(P::BOUNDING_BOX_TYPE, 1, &Area::GetBoundingBoxTypeProperty,
                                         &Area::SetBoundingBoxTypeProperty);
const Property* const s_apArea[] = {nullptr, &s_aAreaFrameRate, &kStaticBox, &s_aAreaBox, &s_aAreaBoxType};
MapPropertySet s_AreaSet(s_apArea, 5);

const FieldProperty<Page, bool> kSingleGlobalSelection(P::SINGLE_GLOBAL_SELECTION, 0,
                                                           &Page::m_bSingleGlobalSelection);
const Property* const s_apPage[] = {nullptr, &kSingleGlobalSelection};
MapPropertySet s_PageSet(s_apPage, 2);
}  // namespace

PropertySet* Keyframe::ObjectTypeInfo::GetPropertySet() const { return &s_KeyframeSet; }
PropertySet* Element::ObjectTypeInfo::GetPropertySet() const { return &s_ElementSet; }
PropertySet* Focusable::ObjectTypeInfo::GetPropertySet() const { return &s_FocusableSet; }
PropertySet* Checkable::ObjectTypeInfo::GetPropertySet() const { return &s_CheckableSet; }
PropertySet* Area::ObjectTypeInfo::GetPropertySet() const { return &s_AreaSet; }
PropertySet* Page::ObjectTypeInfo::GetPropertySet() const { return &s_PageSet; }

// --- Keyframe ------------------------------------------------------------------

Keyframe::~Keyframe() { delete m_pState; }

RefPtr<AnonymousType> Keyframe::GetFrameIndexProperty(AnonymousType*) { return new SpecificType<int>(GetFrameIndex()); }

void Keyframe::SetFrameIndexProperty(AnonymousType* value, AnonymousType*) {
    const uint32_t index = static_cast<uint32_t>(*GetIntValue(value)) & 0xFFFu;
    m_uiFrameWord = (m_uiFrameWord & ~0xFFFu) | index;
}

int32_t Keyframe::GetInterpolationType() const {
    const int32_t type = static_cast<int32_t>((m_uiFrameWord >> 12) & 0xFu);
    return type >= 0x8 ? type - 0x10 : type;
}

RefPtr<AnonymousType> Keyframe::GetInterpolationProperty(AnonymousType*) {
    return new SpecificType<Interpolation::TType>(static_cast<Interpolation::TType>(GetInterpolationType()));
}

void Keyframe::SetInterpolationProperty(AnonymousType* value, AnonymousType*) {
    // A value without a type stores 7, which names no curve (it acts as step).
    const SpecificType<Interpolation::TType>* typed = TypeCast<Interpolation::TType>(value);
    const uint32_t type = typed ? static_cast<uint32_t>(typed->m_Value) & 0xFu : 7u;
    m_uiFrameWord = (m_uiFrameWord & ~0xF000u) | (type << 12);
}

// --- Element -------------------------------------------------------------------

template <class C>
static const C* SameElement(const EngineObject& source) {
    return static_cast<const C*>(source.CastTo(&C::s_TypeInfo));
}

int Element::SetProperty(const PropertyKey& key, AnonymousType* value, int changeCode) {
    PropertySet* set = DelegatingSet(*this, &ElementWidget, key);
    if (!set || !m_pWidget) return UserData::SetProperty(key, value, changeCode);
    // The widget's own SetProperty is its set's write.
    const int result = m_pWidget->SetProperty(key, value, changeCode);
    if (result != 0 && set->m_pfnChange) set->m_pfnChange(this, key, changeCode);
    return result;
}

void Element::CopyFrom(const EngineObject& source) {
    UserData::CopyFrom(source);
    if (const Element* other = SameElement<Element>(source)) {
        m_ucFlags = static_cast<uint8_t>((m_ucFlags & ~3u) | (other->m_ucFlags & 3u));
        m_uiKeyframeWord = (m_uiKeyframeWord & ~0x7FFFu) | (other->m_uiKeyframeWord & 0x7FFFu);
    }
}

void Focusable::CopyFrom(const EngineObject& source) {
    Element::CopyFrom(source);
    if (const Focusable* other = SameElement<Focusable>(source)) m_InputType = other->m_InputType;
}

void Focusable::AddPendingLink(uint8_t slot, uint8_t direction, Id id) {
    const uint32_t key = FocusKey::Of(slot, direction);
    if (key < FocusKey::kCount) m_PendingLinks[key] = id;
}

bool Focusable::ResolveLinks() {
    ResolveFocusLinks(m_PendingLinks, m_Neighbours, m_pOwner ? static_cast<Area*>(m_pOwner->CastTo(&Area::s_TypeInfo)) : nullptr);
    return true;
}

Focusable* Focusable::GetNeighbour(uint8_t slot, uint8_t direction) const {
    const uint32_t key = FocusKey::Of(slot, direction);
    return key < FocusKey::kCount ? m_Neighbours.Get(key) : nullptr;
}

Page::Page() { ClearStaticBoundingBox(); }

bool Page::RemoveElement(Element* element) {
    if (!Area::RemoveElement(element)) return false;
    if (const auto* focusable = static_cast<const Focusable*>(element->CastTo(&Focusable::s_TypeInfo)))
        m_DefaultFocus.Remove(focusable);
    return true;
}

void Page::SetPendingDefaultFocus(uint8_t slot, Id id) {
    const uint32_t key = FocusKey::Of(slot, kFocusNone);
    if (key < FocusKey::kCount) m_PendingDefaultFocus[key] = id;
}

bool Page::ResolvePendingDefaultFocus() { return ResolveFocusLinks(m_PendingDefaultFocus, m_DefaultFocus, this); }

Focusable* Page::GetDefaultFocus(uint8_t slot) const {
    const uint32_t key = FocusKey::Of(slot, kFocusNone);
    return key < FocusKey::kCount ? m_DefaultFocus.Get(key) : nullptr;
}

void Page::SetDefaultFocus(uint8_t slot, Focusable* element, bool override) {
    m_DefaultFocus.Set(FocusKey::Of(slot, kFocusNone), element, override);
}

void Page::PushCursor(Cursor* cursor, bool playing) {
    if (!cursor) return;
    cursor->SetTime(0, true, false);
    cursor->SetPlaying(playing, false);
    m_Cursors.push_back(cursor);
}

Cursor* Page::PopCursor() {
    if (m_Cursors.empty()) return nullptr;
    Cursor* cursor = m_Cursors.back();
    m_Cursors.pop_back();
    return cursor;
}

void Page::CopyFrom(const EngineObject& source) {
    Area::CopyFrom(source);
    const Page* other = SameElement<Page>(source);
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

void Page::ToPageCoordinates(PointerEvent& event) const {
    const NamedObject* owner = GetOwner();
    const DisplayConfiguration* display =
        owner ? static_cast<const DisplayConfiguration*>(owner->CastTo(&DisplayConfiguration::s_TypeInfo)) : nullptr;
    if (!display) return;
    event.m_sX = static_cast<int16_t>(event.m_sX - display->GetDisplayOffsetX());
    event.m_sY = static_cast<int16_t>(event.m_sY - display->GetDisplayOffsetY());
}

bool Page::HasFocusables() const {
    for (const Element* element : m_Elements)
        if (element && element->CastTo(&Focusable::s_TypeInfo)) return true;
    return false;
}

void Area::CopyFrom(const EngineObject& source) {
    UserData::CopyFrom(source);
    const Area* other = SameElement<Area>(source);
    if (!other) return;
    SetPlaying(other->m_bPlaying, false);
    m_usFrameDuration = other->m_usFrameDuration;
    SetTime(other->m_uiTime, false, false);
    m_StaticBoundingBox = other->m_StaticBoundingBox;
    m_ucFlags = static_cast<uint8_t>((m_ucFlags & ~kVisible) | (other->m_ucFlags & kVisible));
    m_SourceId = other->m_SourceId;
    const Button* fromButton = SameElement<Button>(source);
    Button* toButton = static_cast<Button*>(CastTo(&Button::s_TypeInfo));
    if (fromButton && toButton) std::copy(std::begin(fromButton->m_auiStateFrames), std::end(fromButton->m_auiStateFrames), toButton->m_auiStateFrames);
    const CheckBox* fromCheck = SameElement<CheckBox>(source);
    CheckBox* toCheck = static_cast<CheckBox*>(CastTo(&CheckBox::s_TypeInfo));
    if (fromCheck && toCheck)
        std::copy(std::begin(fromCheck->m_auiCheckStateFrames), std::end(fromCheck->m_auiCheckStateFrames), toCheck->m_auiCheckStateFrames);
    const Cursor* fromCursor = SameElement<Cursor>(source);
    Cursor* toCursor = static_cast<Cursor*>(CastTo(&Cursor::s_TypeInfo));
    if (fromCursor && toCursor) toCursor->m_Properties = fromCursor->m_Properties;
}

}  // namespace quarn
