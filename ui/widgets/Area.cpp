/*
 * Gives keyframes, elements and areas their property access and their copying. Static property
 * sets tie property ids to accessors; a keyframe's set passes on to its state and an element's to
 * its widget. An element's write goes through the widget's set, and when that ends in the widget's
 * current state the element remembers a direct route for the next write of the same property. The
 * route is checked again at each use, because the widget or its state may have changed in between.
 */
#include "ui/widgets/detail/Area.h"

#include <algorithm>
#include <iterator>

#include "engine/foundation/debug/DBG.h"
#include "ui/core/Core.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/State.h"
#include "ui/widgets/detail/Widget.h"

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

// Tells the set where properties go that a keyframe does not declare itself. Null for a null
// object or one of another type.
EngineObject* KeyframeState(EngineObject* object) {
    Acceptor* keyframe = object ? object->CastTo(&Keyframe::s_TypeInfo) : nullptr;
    return keyframe ? static_cast<Keyframe*>(keyframe)->m_pState : nullptr;
}

// Serves twice: as the delegate of the element set, and in Element::SetProperty to recognise a set
// that forwards to the widget.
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
// The count includes the blank first entry, so two real properties make 3. The other tables follow
// the same pattern.
MapPropertySet s_KeyframeSet(s_aKeyframe, 3, &KeyframeState);

// Nothing but the blank entry: an element declares no property of its own here and leaves them to
// its widget.
const TypedProperty<Element> s_aElement[] = {TypedProperty<Element>()};
MapPropertySet s_ElementSet(s_aElement, 1, &ElementWidget);

const TypedProperty<Area> s_aAreaFrameRate(P::FRAME_RATE, 1, &Area::GetFrameRateProperty,
                                           &Area::SetFrameRateProperty, &Area::CheckFrameRate);
const FieldProperty<Area, Rect> kStaticBox(P::STATIC_BOUNDING_BOX, 1, &Area::m_StaticBoundingBox);
// The null stands in the setter's place: this box is computed by its getter, while kStaticBox
// exposes a stored field.
const TypedProperty<Area> s_aAreaBox(P::BOUNDING_BOX, 0, &Area::GetBoundingBoxProperty, nullptr);
const TypedProperty<Area> s_aAreaBoxType(P::BOUNDING_BOX_TYPE, 1, &Area::GetBoundingBoxTypeProperty,
                                         &Area::SetBoundingBoxTypeProperty);
// A table of pointers, since field and accessor properties are different types; the leading null
// is the blank entry.
const Property* const s_apArea[] = {nullptr, &s_aAreaFrameRate, &kStaticBox, &s_aAreaBox, &s_aAreaBoxType};
MapPropertySet s_AreaSet(s_apArea, 5);

const FieldProperty<Page, bool> kSingleGlobalSelection(P::SINGLE_GLOBAL_SELECTION, 0,
                                                           &Page::m_bSingleGlobalSelection);
const Property* const s_apPage[] = {nullptr, &kSingleGlobalSelection};
MapPropertySet s_PageSet(s_apPage, 2);
}  // namespace

// The returned sets are statics of this file, so callers must not delete them.
PropertySet* Keyframe::ObjectTypeInfo::GetPropertySet() const { return &s_KeyframeSet; }
PropertySet* Element::ObjectTypeInfo::GetPropertySet() const { return &s_ElementSet; }
PropertySet* Area::ObjectTypeInfo::GetPropertySet() const { return &s_AreaSet; }
PropertySet* Page::ObjectTypeInfo::GetPropertySet() const { return &s_PageSet; }

// --- Keyframe ------------------------------------------------------------------

Keyframe::~Keyframe() { delete m_pState; }

RefPtr<AnonymousType> Keyframe::GetFrameIndexProperty(AnonymousType*) { return new SpecificType<int>(GetFrameIndex()); }

void Keyframe::SetFrameIndexProperty(AnonymousType* value, AnonymousType*) {
    // The frame index occupies the low 12 bits, so 4095 is the highest and 4097 would be stored as
    // 1.
    const uint32_t index = static_cast<uint32_t>(*GetIntValue(value)) & 0xFFFu;
    m_uiFrameWord = (m_uiFrameWord & ~0xFFFu) | index;
}

int32_t Keyframe::GetInterpolationType() const {
    const int32_t type = static_cast<int32_t>((m_uiFrameWord >> 12) & 0xFu);
    // The four bits are a signed number: 7 stays 7, 8 becomes -8 and 15 becomes -1.
    return type >= 0x8 ? type - 0x10 : type;
}

RefPtr<AnonymousType> Keyframe::GetInterpolationProperty(AnonymousType*) {
    return new SpecificType<Interpolation::TType>(static_cast<Interpolation::TType>(GetInterpolationType()));
}

void Keyframe::SetInterpolationProperty(AnonymousType* value, AnonymousType*) {
    // A value without a type stores 7, which names no curve (it acts as step).
    const SpecificType<Interpolation::TType>* typed = TypeCast<Interpolation::TType>(value);
    const uint32_t type = typed ? static_cast<uint32_t>(typed->m_Value) & 0xFu : 7u;
    // Replaces bits 12 to 15 and keeps the frame index below them: type 1 turns 0x3005 into
    // 0x1005.
    m_uiFrameWord = (m_uiFrameWord & ~0xF000u) | (type << 12);
}

// --- Element -------------------------------------------------------------------

template <class C>
static const C* SameElement(const EngineObject& source) {
    // Despite its name it serves areas too; null when the source is not of class C.
    return static_cast<const C*>(source.CastTo(&C::s_TypeInfo));
}

int Element::SetProperty(const PropertyKey& key, AnonymousType* value, int changeCode) {
    Widget* widget = m_pWidget;
    // The short route needs the same property id, the whole property (component -1) and the widget
    // for which the set was looked up.
    if (key.m_iId == m_StateWrite.m_iId && key.m_iComponent == -1 && widget && m_pWidgetOfSet == widget) {
        const PropertySet* stateSet = widget->KeptStateSet();
        // The widget may by now hold a state with a different set, and the remembered declaration
        // fits just the one it came from. On a mismatch the full route below takes over.
        if (stateSet && stateSet == m_StateWrite.m_pStateSet) {
            m_StateWrite.m_pDeclaration->SetOnHolder(widget->GetCurrentState(), value, key.m_pQualifier);
            // Does by hand the marking that the widget's change hook would otherwise do on the
            // full route.
            if (m_StateWrite.m_bMarksOverride) widget->MarkOverride(key, changeCode);
            return 1;
        }
    }
    PropertySet* set = DelegatingSet(*this, &ElementWidget, key);
    // Keys that the element's set does not forward, and elements without a widget, are handled as
    // ordinary user data.
    if (!set || !widget) return UserData::SetProperty(key, value, changeCode);
    // The widget's own SetProperty, with the set kept for it.
    PropertySet* widgetSet = m_pWidgetOfSet == widget ? m_pWidgetSet : widget->GetPropertySet();
    const int result = widget->WriteThrough(*widgetSet, key, value, changeCode);
    // The element's hook runs after a write that took effect. A direct route is kept only if there
    // is no such hook, since the short route would bypass it, and only if the write left the
    // widget in place.
    if (result != 0 && set->m_pfnChange)
        set->m_pfnChange(this, key, changeCode);
    else if (!set->m_pfnChange && m_pWidget == widget && m_pWidgetOfSet == widget)
        KeepStateWrite(*widgetSet, key);
    return result;
}

void Element::KeepStateWrite(const PropertySet& widgetSet, const PropertyKey& key) {
    // The widget's set must forward to the current state and must not declare the key itself, or
    // the direct write would miss the widget's own property.
    if (widgetSet.m_pfnDelegate != &Widget::CurrentStateOf || widgetSet.Declared(key)) return;
    // NoteChange is the one hook that the short route can stand in for; a set with a different
    // hook keeps the full route.
    if (widgetSet.m_pfnChange && widgetSet.m_pfnChange != &Widget::NoteChange) return;
    const PropertySet* stateSet = m_pWidget->KeptStateSet();
    const Property* declaration = stateSet ? stateSet->InlineDeclaration(key) : nullptr;
    if (!declaration) return;
    // Holds one property at a time, so alternating between two properties replaces the entry again
    // and again.
    m_StateWrite = {key.m_iId, stateSet, declaration, widgetSet.m_pfnChange != nullptr};
}

void Element::CopyFrom(const EngineObject& source) {
    UserData::CopyFrom(source);
    if (const Element* other = SameElement<Element>(source)) {
        // Takes the low two flag bits from the source and keeps the rest: own 0x0D with a source
        // of 0x02 gives 0x0E.
        m_ucFlags = static_cast<uint8_t>((m_ucFlags & ~3u) | (other->m_ucFlags & 3u));
        // Likewise for the low 15 bits of this word; the bits above them stay the element's own.
        m_uiKeyframeWord = (m_uiKeyframeWord & ~0x7FFFu) | (other->m_uiKeyframeWord & 0x7FFFu);
    }
}

void Area::CopyFrom(const EngineObject& source) {
    UserData::CopyFrom(source);
    const Area* other = SameElement<Area>(source);
    if (!other) return;
    SetPlaying(other->m_bPlaying, false);
    m_usFrameDuration = other->m_usFrameDuration;
    // Set after the frame duration, so that whatever the setter works out already sees the copied
    // value.
    SetTime(other->m_uiTime, false, false);
    m_StaticBoundingBox = other->m_StaticBoundingBox;
    // Visibility is the one flag taken over; the area's other flag bits stay as they are.
    m_ucFlags = static_cast<uint8_t>((m_ucFlags & ~kVisible) | (other->m_ucFlags & kVisible));
    m_SourceId = other->m_SourceId;
}

}  // namespace quarn
