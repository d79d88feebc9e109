#include "ui/widgets/Area.h"

#include <algorithm>
#include <iterator>

#include "ui/core/FieldProperty.h"
#include "ui/core/TextUtil.h"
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
                                           &Area::SetFrameRateProperty, &Area::ValidateFrameRate);
const FieldProperty<Area, Rect> kStaticBox(P::STATIC_BOUNDING_BOX, 1, &Area::m_StaticBoundingBox);
// The bounding box is what the area reports, not something to set.
const FieldProperty<Area, Rect> kBox(P::BOUNDING_BOX, 0, &Area::m_Rect, true);
const FieldProperty<Area, bool> kBoxType(P::BOUNDING_BOX_TYPE, 1, &Area::m_bBoundingBoxType);
const Property* const s_apArea[] = {nullptr, &s_aAreaFrameRate, &kStaticBox, &kBox, &kBoxType};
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

int32_t Keyframe::GetFrameIndex() const {
    const int32_t index = static_cast<int32_t>(m_uiFrameWord & 0xFFFu);
    return index >= 0x800 ? index - 0x1000 : index;
}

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

void Element::CopyFrom(const EngineObject& source) {
    UserData::CopyFrom(source);
    if (const Element* other = SameElement<Element>(source)) {
        m_ucFlags = other->m_ucFlags;
        m_uiKeyframeWord = (m_uiKeyframeWord & ~0x7000u) | (other->m_uiKeyframeWord & 0x7000u);
    }
}

void Focusable::CopyFrom(const EngineObject& source) {
    Element::CopyFrom(source);
    if (const Focusable* other = SameElement<Focusable>(source)) m_InputType = other->m_InputType;
}

Keyframe* Element::FindKeyframeById(Id id) const {
    for (Keyframe* keyframe : m_Keyframes)
        if (keyframe->GetId() == id) return keyframe;
    return nullptr;
}

void Element::AddKeyframe(Keyframe* keyframe) {
    if (!keyframe) return;
    const int32_t index = keyframe->GetFrameIndex();
    auto at = m_Keyframes.begin();
    while (at != m_Keyframes.end() && (*at)->GetFrameIndex() <= index) ++at;
    m_Keyframes.insert(at, keyframe);
    keyframe->m_pOwner = this;
}

uint32_t Focusable::NeighbourKey(uint8_t slot, uint8_t direction) {
    const uint32_t s = slot == 255 ? 8u : slot;
    if (s > 8 || direction > 4) return kNeighbourKeys;
    return direction + 5u * s;
}

void Focusable::AddNeighbourId(uint8_t slot, uint8_t direction, Id id) {
    const uint32_t key = NeighbourKey(slot, direction);
    if (key < kNeighbourKeys) m_aPendingNeighbours[key] = id;
}

static Focusable* FocusableOf(Area* area, Id id) {
    Element* element = area && id ? area->FindElementById(id) : nullptr;
    return element ? static_cast<Focusable*>(element->CastTo(&Focusable::s_TypeInfo)) : nullptr;
}

void Focusable::ResolveNeighbours() {
    Area* area = m_pOwner ? static_cast<Area*>(m_pOwner->CastTo(&Area::s_TypeInfo)) : nullptr;
    for (uint32_t key = 0; key < kNeighbourKeys; ++key) {
        if (m_aPendingNeighbours[key] == 0) continue;
        m_apNeighbours[key] = FocusableOf(area, m_aPendingNeighbours[key]);
        m_aPendingNeighbours[key] = Id();
    }
}

Focusable* Focusable::GetNeighbour(uint8_t slot, uint8_t direction) const {
    const uint32_t key = NeighbourKey(slot, direction);
    return key < kNeighbourKeys ? m_apNeighbours[key] : nullptr;
}

void Page::AddFocusEntry(uint8_t slot, Id id) {
    const uint32_t key = Focusable::NeighbourKey(slot, 4);
    if (key < Focusable::kNeighbourKeys) m_aPendingFocus[key] = id;
}

bool Page::ResolveFocusIds() {
    bool all = true;
    for (uint32_t key = 0; key < Focusable::kNeighbourKeys; ++key) {
        if (m_aPendingFocus[key] == 0) continue;
        m_apFocus[key] = FocusableOf(this, m_aPendingFocus[key]);
        all = all && m_apFocus[key] != nullptr;
        m_aPendingFocus[key] = Id();
    }
    return all;
}

Focusable* Page::GetFocusEntry(uint8_t slot) const {
    const uint32_t key = Focusable::NeighbourKey(slot, 4);
    return key < Focusable::kNeighbourKeys ? m_apFocus[key] : nullptr;
}

void Area::AddElement(Element* element) {
    if (!element) return;
    m_Elements.push_back(element);
    if (!element->m_pOwner || element->m_pOwner->GetId() != m_SourceId) element->m_pOwner = this;
}

bool Area::RemoveElement(Element* element) {
    auto it = std::find(m_Elements.begin(), m_Elements.end(), element);
    if (it == m_Elements.end()) return false;
    m_Elements.erase(it);
    return true;
}

void Area::CopyFrom(const EngineObject& source) {
    UserData::CopyFrom(source);
    const Area* other = SameElement<Area>(source);
    if (!other) return;
    m_usFrameDuration = other->m_usFrameDuration;
    m_SourceId = other->m_SourceId;
    m_Rect = other->m_Rect;
    m_StaticBoundingBox = other->m_StaticBoundingBox;
    m_bBoundingBoxType = other->m_bBoundingBoxType;
    m_uiTime = other->m_uiTime;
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
    const Page* fromPage = SameElement<Page>(source);
    Page* toPage = static_cast<Page*>(CastTo(&Page::s_TypeInfo));
    if (fromPage && toPage) {
        toPage->m_bSingleGlobalSelection = fromPage->m_bSingleGlobalSelection;
        // A loaded page has resolved its focus Ids already; the copy takes them
        // back from the entries so that it resolves them among its own elements.
        for (uint32_t key = 0; key < Focusable::kNeighbourKeys; ++key) {
            const Focusable* entry = fromPage->m_apFocus[key];
            toPage->m_aPendingFocus[key] = fromPage->m_aPendingFocus[key] != 0 ? fromPage->m_aPendingFocus[key]
                                           : entry                            ? entry->GetId()
                                                                              : Id();
        }
    }
}

Element* Area::FindElementById(Id id) const {
    for (Element* element : m_Elements)
        if (element->GetId() == id) return element;
    return nullptr;
}

void Area::SetTime(uint32_t time, uint8_t, uint8_t) { m_uiTime = time; }

Element::~Element() {
    delete m_pWidget;
    for (Keyframe* keyframe : m_Keyframes) delete keyframe;
}

// --- Area ----------------------------------------------------------------------

Area::~Area() {
    for (Element* element : m_Elements) delete element;
}

RefPtr<AnonymousType> Area::GetFrameRateProperty(AnonymousType*) {
    return new SpecificType<int>(m_usFrameDuration ? 1000 / m_usFrameDuration : 0);
}

void Area::SetFrameRateProperty(AnonymousType* value, AnonymousType*) {
    const int32_t rate = *GetIntValue(value);
    if (rate > 0 && rate <= 1000) m_usFrameDuration = static_cast<uint16_t>(1000 / rate);
}

int Area::ValidateFrameRate(AnonymousType* value, AnonymousType*, uint8_t fix, AnonymousType* fallback,
                            String* messageSink) {
    const SpecificType<int>* typed = TypeCast<int>(value);
    const bool present = typed != nullptr;
    const int32_t rate = present ? typed->m_Value : 0;
    if (present && rate > 0 && rate <= 1000) {
        const int32_t adjusted = 1000 / (1000 / rate);
        if (adjusted == rate) return kValid;
        if (messageSink)
            *messageSink += FormatMessage("The current value will be adjusted to '%d' due to internal conversions!",
                                          adjusted);
        return kAdjusted;
    }
    const SpecificType<int>* fallbackValue = TypeCast<int>(fallback);
    const int32_t replacement =
        fallbackValue && fallbackValue->m_Value > 0 && fallbackValue->m_Value <= 1000 ? fallbackValue->m_Value : 10;
    if (fix && typed) const_cast<SpecificType<int>*>(typed)->m_Value = replacement;
    if (messageSink)
        *messageSink +=
            FormatMessage("The current value is outside the (0-1000] range!\nIt will be replaced with '%d'.",
                          replacement);
    return kInvalid;
}

}  // namespace quarn
