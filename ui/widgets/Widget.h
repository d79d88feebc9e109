#pragma once
// Widgets: what an element shows. A widget has a current state, which holds
// the properties the widget's own set does not declare; setting such a
// property through the widget marks it in the widget's override mask.
#include <cstdint>

#include "ui/core/Material.h"
#include "ui/core/Memory.h"
#include "ui/core/Object.h"
#include "ui/core/Property.h"
#include "ui/core/String.h"
#include "ui/core/Values.h"
#include "ui/core/Visitor.h"
#include "ui/widgets/Area.h"
#include "ui/widgets/Link.h"

namespace quarn {

class Element;
class State;
struct KeyframeBlend;

class Widget : public EngineObject {
    QUARN_TYPE_INFO_PROPERTIES(Widget, EngineObject)

public:
    Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    // Deletes the current state.
    ~Widget() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    State* GetCurrentState() const { return m_pCurrentState; }
    // The other widget's current-state values and override mask; each widget
    // class adds its own settings (its embedded area links are the caller's).
    void CopyFrom(const EngineObject& source) override;
    // Replaces (and deletes) the current state.
    void SetCurrentState(State* state);
    Element* GetOwnerElement() const { return m_pOwner; }

    // Draws the widget through the Render and the matrix stack; plain widgets
    // draw nothing.
    virtual void Draw() {}
    // Writes the width and height into right and bottom of the caller's
    // (zeroed) rect: from a RectState's rectangle, else GetRect for a
    // ScaleState; other states leave the rect.
    virtual Rect& GetSize(Rect& rect) const;
    // The rectangle the current state keeps (a RectState's); else empty.
    virtual Rect GetRect() const;
    // The widget's override mask goes into the blend, then the current state
    // interpolates.
    virtual void ApplyKeyframe(KeyframeBlend& blend);

    // The widget adopts the focusable's focus and enabled state; nothing in
    // plain widgets.
    virtual void UpdateFromFocusable(Focusable*) {}

    // The area links the widget holds.
    virtual uint32_t GetAreaLinkCount() const { return 0; }
    virtual AreaLink* GetAreaLink(uint32_t) { return nullptr; }

    // The hooks of the widget's property set.
    static EngineObject* CurrentStateOf(EngineObject* widget);
    static void NoteChange(EngineObject* widget, const PropertyKey& key, int changeCode);
    static int QueryOverride(EngineObject* widget, const PropertyKey& key);

    Element* m_pOwner = nullptr;
    State* m_pCurrentState = nullptr;
    uint32_t m_uiOverrideMask = 0;
    bool m_bInputState = false;
};

class IScrollable : public Widget {
    QUARN_TYPE_INFO(IScrollable, Widget)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }

    Id GetSliderId() const { return m_SliderId; }
    void SetSliderId(Id id) { m_SliderId = id; }

    Id m_SliderId;
    Element* m_pSlider = nullptr;  // the element that holds the slider
};

class AreaInstance : public Widget {
    QUARN_TYPE_INFO_PROPERTIES(AreaInstance, Widget)

public:
    static MemoryPool<AreaInstance> s_Pool;
    QUARN_POOLED_OPERATORS(AreaInstance)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    void CopyFrom(const EngineObject& source) override;
    uint32_t GetAreaLinkCount() const override { return 1; }
    AreaLink* GetAreaLink(uint32_t index) override { return index == 0 ? &m_InstanceLink : nullptr; }

    AreaLink m_InstanceLink;
    int32_t m_iFrameOffset = 0;  // the instance's time runs this many frames ahead of its area's
    WString m_String;
    StringResourceExternalId m_StringId;
    Material* m_pMaterial = nullptr;
};

#define QUARN_INSTANCE_WIDGET(Class, Base)                                    \
    class Class : public Base {                                               \
        QUARN_TYPE_INFO(Class, Base)                                          \
                                                                              \
    public:                                                                   \
        static MemoryPool<Class> s_Pool;                                      \
        QUARN_POOLED_OPERATORS(Class)                                         \
        const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; } \
        QUARN_ACCEPT()                                                        \
    };
QUARN_INSTANCE_WIDGET(AutonomousAreaInstance, AreaInstance)
QUARN_INSTANCE_WIDGET(ButtonInstance, AutonomousAreaInstance)
QUARN_INSTANCE_WIDGET(CheckBoxInstance, ButtonInstance)
QUARN_INSTANCE_WIDGET(RadioButtonInstance, CheckBoxInstance)
#undef QUARN_INSTANCE_WIDGET

class PageInstance : public AutonomousAreaInstance {
    QUARN_TYPE_INFO(PageInstance, AutonomousAreaInstance)

public:
    static MemoryPool<PageInstance> s_Pool;
    QUARN_POOLED_OPERATORS(PageInstance)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // The instance's own navigation map, kept like a focusable's.
    void AddNeighbourId(uint8_t slot, uint8_t direction, Id id);
    // The page the instance link shows, or none.
    Page* GetPage() const;
    // As the page's, looked up in the page shown; false when any is missing
    // (or no page is shown while entries wait).
    bool ResolveFocusIds();

    Id m_aPendingNeighbours[Focusable::kNeighbourKeys] = {};
};

class ListBox : public IScrollable {
    QUARN_TYPE_INFO_PROPERTIES(ListBox, IScrollable)

public:
    static MemoryPool<ListBox> s_Pool;
    QUARN_POOLED_OPERATORS(ListBox)

    // The widget factory passes 0, 1, 0.
    ListBox(uint8_t flag0 = 0, uint8_t flag1 = 1, uint8_t flag2 = 0)
        : m_aucConstructionFlags{flag0, flag1, flag2} {}
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    void CopyFrom(const EngineObject& source) override;
    uint32_t GetAreaLinkCount() const override { return 3; }
    // Items, header, footer.
    AreaLink* GetAreaLink(uint32_t index) override;

    uint8_t m_aucConstructionFlags[3];
    int m_iMaxItems = 0;
    int m_iVisibleItems = 0;
    int m_iFirstVisibleItem = 0;
    int m_iSpacing = 0;
    HeaderFooterPosition::Type m_HeaderFooterPosition{};
    Orientation::Type m_Orientation{};
    bool m_bWrapSelection = false;
    bool m_bSlideSelection = false;
    bool m_bAutoCenterSelection = false;
    AreaLink m_ItemsLink;
    AreaLink m_HeaderLink;
    AreaLink m_FooterLink;
};

class Placeholder : public Widget {
    QUARN_TYPE_INFO(Placeholder, Widget)

public:
    static MemoryPool<Placeholder> s_Pool;
    QUARN_POOLED_OPERATORS(Placeholder)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
};

class Slider : public Widget {
    QUARN_TYPE_INFO_PROPERTIES(Slider, Widget)

public:
    static MemoryPool<Slider> s_Pool;
    QUARN_POOLED_OPERATORS(Slider)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    void CopyFrom(const EngineObject& source) override;
    uint32_t GetAreaLinkCount() const override { return 4; }
    // Header, footer, knob, track.
    AreaLink* GetAreaLink(uint32_t index) override;
    // Both bounds; the current value is clamped into them.
    void SetRange(int minimum, int maximum);

    Orientation::Type m_Orientation{};
    Order::Type m_Order{};
    int m_iMargin = 0;
    int m_iRangeMin = 0;
    int m_iRangeMax = 100;
    bool m_bSnapping = false;
    float m_fCurrentValue = 0.0f;
    AreaLink m_HeaderLink;
    AreaLink m_FooterLink;
    AreaLink m_KnobLink;
    AreaLink m_TrackLink;
};

// The target area (or, `timing` set, the timing strategy) of an area link
// embedded in the widget, as an EngineObject*.
template <class C>
class LinkProperty final : public Property {
public:
    constexpr LinkProperty(uint32_t id, AreaLink C::*link, bool timing) : m_uiId(id), m_pLink(link), m_bTiming(timing) {}
    uint32_t GetId() const override { return m_uiId; }
    uint32_t GetFlags() const override { return 0; }
    void Set(EngineObject* object, AnonymousType* value, AnonymousType*) const override;
    RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType*) const override;
    int Validate(EngineObject*, AnonymousType*, AnonymousType*, uint8_t, AnonymousType*, String*) const override {
        return kValid;
    }
    uint32_t GetCapabilities() const override { return kHasGetter | kHasSetter; }

private:
    static C* Target(EngineObject* object) {
        return object ? static_cast<C*>(object->CastTo(&C::s_TypeInfo)) : nullptr;
    }
    uint32_t m_uiId;
    AreaLink C::*m_pLink;
    bool m_bTiming;
};

template <class C>
void LinkProperty<C>::Set(EngineObject* object, AnonymousType* value, AnonymousType*) const {
    C* target = Target(object);
    if (!target) return;
    AreaLink& link = target->*m_pLink;
    EngineObject* given = GetEngineObjectValue(value);
    if (m_bTiming)
        link.m_pTimingStrategy = given ? static_cast<TimingStrategy*>(given->CastTo(&TimingStrategy::s_TypeInfo)) : nullptr;
    else
        link.m_pTarget = given ? static_cast<Area*>(given->CastTo(&Area::s_TypeInfo)) : nullptr;
}

template <class C>
RefPtr<AnonymousType> LinkProperty<C>::Get(EngineObject* object, AnonymousType*) const {
    C* target = Target(object);
    if (!target) return nullptr;
    const AreaLink& link = target->*m_pLink;
    EngineObject* value = m_bTiming ? static_cast<EngineObject*>(link.m_pTimingStrategy)
                                    : static_cast<EngineObject*>(link.m_pTarget);
    return new SpecificType<EngineObject*>(value);
}

}  // namespace quarn
