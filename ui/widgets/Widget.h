#pragma once
// Widgets: what an element shows. A widget has a current state, which holds
// the properties the widget's own set does not declare; setting such a
// property through the widget marks it in the widget's override mask.
#include <cstdint>
#include <vector>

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
struct FocusRequest;
struct ButtonEvent;
struct KeyframeBlend;
struct PointerEvent;

class Widget : public EngineObject {
    QUARN_TYPE_INFO_PROPERTIES(Widget, EngineObject)

public:
    enum Flags : uint8_t { kInputState = 1 };

    Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    // Deletes the current state.
    ~Widget() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    State* GetCurrentState() const { return m_pCurrentState; }
    // The other widget's current-state values; each widget class adds its
    // own settings (its embedded area links are the caller's). The override
    // mask and the flags stay.
    void CopyFrom(const EngineObject& source) override;
    // Replaces (and deletes) the current state.
    void SetCurrentState(State* state);
    Element* GetOwnerElement() const { return m_pOwner; }
    bool HasInputState() const { return (m_ucFlags & kInputState) != 0; }

    // Draws the widget through the Render and the matrix stack; plain widgets
    // (and those whose drawing comes later) draw nothing.
    virtual void Draw() {}
    // Writes the width and height into right and bottom of the caller's
    // (zeroed) rect: from a RectState's rectangle, else GetRect for a
    // ScaleState; other states leave the rect.
    virtual Rect& GetSize(Rect& rect) const;
    // The corners of the size, top-left, top-right, bottom-left,
    // bottom-right, through the state's transform.
    virtual Quad GetQuad();
    // Whether the point, taken back through the state, lies within the
    // size, edges included.
    virtual bool ContainsPoint(Vector2D<short> point);
    // The rectangle the current state keeps (a RectState's); else empty.
    virtual Rect GetRect() const;
    virtual void SetPlaying(bool, bool) {}
    virtual void Tick(uint32_t, uint32_t, bool) {}
    virtual void SetTime(uint32_t, bool, bool) {}
    // The widget's override mask goes into the blend, then the current state
    // interpolates.
    virtual void ApplyKeyframe(KeyframeBlend& blend);
    // The area links the widget holds.
    virtual uint32_t GetAreaLinkCount() const { return 0; }
    virtual const AreaLink* GetAreaLinkConst(uint32_t index) const {
        return const_cast<Widget*>(this)->GetAreaLink(index);
    }
    virtual AreaLink* GetAreaLink(uint32_t) { return nullptr; }
    virtual bool OnButtonDown(Focusable*, const ButtonEvent&, FocusRequest*) { return false; }
    virtual bool OnButtonUp(Focusable*, const ButtonEvent&, FocusRequest*) { return false; }
    virtual bool OnPointerDown(Focusable*, const PointerEvent&, FocusRequest*) { return false; }
    virtual bool OnPointerUp(Focusable*, const PointerEvent&, FocusRequest*) { return false; }
    virtual bool OnPointerOther(Focusable*, const PointerEvent&, FocusRequest*) { return false; }
    virtual bool OnPointerMove(Focusable*, const PointerEvent&, FocusRequest*) { return false; }
    virtual bool OnPointerEnter(Focusable*, const PointerEvent&, FocusRequest*) { return false; }
    virtual bool OnPointerLeave(Focusable*, const PointerEvent&, FocusRequest*) { return false; }
    // The widget adopts its focusable's enabled, pressed, selected and
    // pointer-over state; nothing in plain widgets.
    virtual void OnElementStateChanged(Focusable*) {}
    // The middle of the quad's bounds, a quarter of its height above the bottom.
    virtual Vector2D<short> GetAnchorPoint();
    virtual bool CanTakeFocus(uint8_t /*slot*/, Focusable*) { return true; }

    // What the set does: a key the class does not declare goes to the state.
    int SetProperty(const PropertyKey& key, AnonymousType* value, int changeCode = 0) final;
    // The hooks of the widget's property set.
    static EngineObject* CurrentStateOf(EngineObject* widget);
    static void NoteChange(EngineObject* widget, const PropertyKey& key, int changeCode);
    static int QueryOverride(EngineObject* widget, const PropertyKey& key);
    // The override bits of the key by the write's mode (NoteChange's work).
    void MarkOverride(const PropertyKey& key, int changeCode);

    Element* m_pOwner = nullptr;
    State* m_pCurrentState = nullptr;
    uint32_t m_uiOverrideMask = 0;
    uint8_t m_ucFlags = kInputState;
};

class Slider;

// A widget a slider can scroll: list boxes and texts. The link to the slider
// element is kept as its Id (as the package stores it) and, once resolved,
// as the element; while linked, the scrollable is registered with the
// slider widget, which calls ScrollTo whenever its integer value changes.
class IScrollable : public Widget {
    QUARN_TYPE_INFO(IScrollable, Widget)

public:
    IScrollable() = default;
    // Leaves the slider's list: the slider may outlive this widget (a list
    // box item copy released while the slider of another area stays).
    ~IScrollable() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }

    virtual Id* GetSliderId(Id* out) const {
        *out = m_SliderId;
        return out;
    }
    // Stores the Id; nothing is resolved until the area relinks.
    virtual void SetSliderId(Id id) { m_SliderId = id; }
    virtual Focusable* GetSlider() const { return m_pSlider; }
    // Detaches from the old slider (unless it is the new one), stores the
    // element and registers with its slider widget.
    virtual void SetSlider(Focusable* element);
    // The slider's integer value, handed on by the slider.
    virtual void ScrollTo(int32_t position) = 0;
    // Tells the linked slider the range the scrollable can scroll over.
    virtual void UpdateSliderRange() = 0;

    Id GetSliderId() const { return m_SliderId; }
    // The slider widget of the linked element, or none.
    Slider* GetSliderWidget() const;
    // The slider side of a link going away: forget the element without
    // calling back into the slider.
    void ForgetSlider() { m_pSlider = nullptr; }

    // SLIDER_OBJECT: the linked slider widget; set with a slider widget, the
    // link goes to the focusable that owns it (none: unlinked).
    RefPtr<AnonymousType> GetSliderProperty(AnonymousType* qualifier);
    void SetSliderProperty(AnonymousType* value, AnonymousType* qualifier);

    Id m_SliderId;
    Focusable* m_pSlider = nullptr;
};

// A text layout kept beside a displayable string: three values, -1 until computed.
struct TextLayoutCache {
    int16_t m_asValues[3] = {-1, -1, -1};
    void Reset() { m_asValues[0] = m_asValues[1] = m_asValues[2] = -1; }
};

// A widget that shows another area in its element's place, moved, turned,
// scaled and tinted by its own state, with its own texts and materials for
// the elements of that area.
class AreaInstance : public Widget, public AreaDrawContext {
    QUARN_TYPE_INFO_PROPERTIES(AreaInstance, Widget)

public:
    static MemoryPool<AreaInstance> s_Pool;
    QUARN_POOLED_OPERATORS(AreaInstance)

    struct TextOverride {
        Id m_Key;
        WString m_Text;
        TextLayoutCache m_Cache;
    };
    struct ResourceOverride {
        Id m_Key;
        const WString* m_pEntry = nullptr;
        StringResourceExternalId m_Id;
        TextLayoutCache m_Cache;
    };
    struct MaterialOverride {
        Id m_Key;
        Material* m_pMaterial = nullptr;
    };
    template <class R>
    using Overrides = std::vector<R, Allocator<R>>;

    AreaInstance() = default;
    ~AreaInstance() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The state, then the own text, material and frame offset.
    void CopyFrom(const EngineObject& source) override;
    uint32_t GetAreaLinkCount() const override { return 1; }
    AreaLink* GetAreaLink(uint32_t index) override { return index == 0 ? &m_InstanceLink : nullptr; }
    Area* GetArea() const { return m_InstanceLink.m_pTarget; }

    void Draw() override;
    Rect GetRect() const override;
    void SetPlaying(bool playing, bool propagate) override;
    void Tick(uint32_t time, uint32_t stepMs, bool changed) override;
    void SetTime(uint32_t time, bool changed, bool propagate) override;

    // The instance's own string and string resource.
    void SetText(const WString& text);
    void SetResourceId(const StringResourceExternalId& id);
    // What the instance shows of its own: the resource's text when the
    // string server knows it, else the text; none when both are empty.
    const WString* GetOwnString() const;

    // Overrides by element Id (or by element name).
    void SetTextOverride(Id key, const WString& text);
    void SetTextOverride(const char* name, const WString& text) { SetTextOverride(HashName(name), text); }
    void SetResourceOverride(Id key, const StringResourceExternalId& id);
    void SetMaterialOverride(Id key, Material* material);
    void SetMaterialOverride(const char* name, Material* material) { SetMaterialOverride(HashName(name), material); }
    void RemoveTextOverride(Id key);
    void RemoveResourceOverride(Id key);
    // The resource override's string first (when the server knows it), then
    // the text override; none when neither is set. `cache` receives the
    // record's layout cache.
    const WString* FindText(Id key, TextLayoutCache** cache) const;
    const char16_t* GetText(Id key) const;
    Material* FindMaterial(Id key) const;
    StringResourceExternalId GetResourceId(Id key) const;
    StringResourceExternalId GetResourceId() const { return m_ResourceId; }

    // The frame offset in ms; both need an instanced area.
    int32_t GetTimeOffset() const;
    void SetTimeOffset(int32_t ms);
    // The time handed to the area: shifted by the offset, unless a negative
    // offset would take it below 0.
    uint32_t OffsetTime(uint32_t time) const;

    // The instance's text and material for the element, on the display
    // stack's override stacks, and off again.
    void PushElementOverrides(const Element* element) const;
    void PopElementOverrides() const;
    void EnterElement(Element* element) override { PushElementOverrides(element); }
    void LeaveElement(Element*) override { PopElementOverrides(); }

    // Property accessors of the table.
    RefPtr<AnonymousType> GetStringProperty(AnonymousType* qualifier);
    void SetStringProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetResourceIdProperty(AnonymousType* qualifier);
    void SetResourceIdProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetMaterialProperty(AnonymousType* qualifier);
    void SetMaterialProperty(AnonymousType* value, AnonymousType* qualifier);

    WString m_Text;
    AreaLink m_InstanceLink;
    Material* m_pMaterial = nullptr;
    TextLayoutCache m_TextCache;
    Overrides<TextOverride>* m_pTextOverrides = nullptr;
    Overrides<ResourceOverride>* m_pResourceOverrides = nullptr;
    const WString* m_pResourceEntry = nullptr;
    StringResourceExternalId m_ResourceId;
    Overrides<MaterialOverride>* m_pMaterialOverrides = nullptr;
    int32_t m_iFrameOffset = 0;  // the instance's time runs this many frames ahead of its area's

protected:
    // The area when it is not busy further out in this walk (a cycle in the
    // package's instances); none, with one message per area, when it is.
    Area* EnterableArea() const;
    // Draws the area under the state's transform, blending and colour.
    void DrawArea(Area* area);
};

// An area instance with its own clock, loaded into the shared area before
// each use, so that several instances of one area stand at their own times.
class AutonomousAreaInstance : public AreaInstance {
    QUARN_TYPE_INFO(AutonomousAreaInstance, AreaInstance)

public:
    static MemoryPool<AutonomousAreaInstance> s_Pool;
    QUARN_POOLED_OPERATORS(AutonomousAreaInstance)

    // The tick timing strategy.
    AutonomousAreaInstance();
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    void Draw() override;
    Rect& GetSize(Rect& rect) const override;
    Quad GetQuad() override;
    void SetPlaying(bool playing, bool propagate) override;
    void Tick(uint32_t time, uint32_t stepMs, bool changed) override;

    // Own time / the area's frame duration (0 without area).
    int32_t GetInstanceFrame() const;
    // Own time = frame x frame duration; false without area.
    bool SetInstanceFrame(int32_t frame);

    AreaTimeState m_TimeState;

private:
    // The shared area at this instance's time, unless events drive it.
    void Align() const;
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
// The widget of a button: an autonomous instance of a Button area that
// turns its element's input into presses, validations, cancels and focus
// moves, and plays the segment of the element's look whenever it changes.
class ButtonInstance : public AutonomousAreaInstance {
    QUARN_TYPE_INFO(ButtonInstance, AutonomousAreaInstance)

public:
    static MemoryPool<ButtonInstance> s_Pool;
    QUARN_POOLED_OPERATORS(ButtonInstance)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // Stops playing on the tick that reaches the segment's end.
    void Tick(uint32_t time, uint32_t stepMs, bool changed) override;
    // Only its own ticks and state changes move a button's time.
    void SetTime(uint32_t, bool, bool) override {}
    // Navigation keys ask for a focus move; validate and cancel press the
    // element (when the page lets it) and, released, validate or cancel it.
    bool OnButtonDown(Focusable* element, const ButtonEvent& event, FocusRequest* request) override;
    bool OnButtonUp(Focusable* element, const ButtonEvent& event, FocusRequest* request) override;
    // A click: press and release of the first pointer button over the element.
    bool OnPointerDown(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    bool OnPointerUp(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    bool OnPointerEnter(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    bool OnPointerLeave(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    // Jumps to the segment of the element's look and plays it to its end.
    void OnElementStateChanged(Focusable* element) override;

    uint32_t m_uiStateEnd = 0;
};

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

    // The focusable of the embedded page that takes the focus when it
    // enters from a direction: the slot's entry, else the any slot's (255);
    // an explicit null of the slot hides the latter.
    Focusable* GetEntryLink(uint8_t slot, uint8_t direction) const;
    // As given, a null as an explicit null.
    void StoreEntryLink(uint8_t slot, uint8_t direction, Focusable* element);
    // By the link map's rules (FocusLinkMap::Set).
    void SetEntryLink(uint8_t slot, uint8_t direction, Focusable* element, bool override);
    void ClearEntryLinks() { m_EntryLinks.Clear(); }
    // Known by Id until ResolveEntryLinks; a later Id for the same key
    // replaces the earlier, and Id 0 is an explicit null.
    void AddPendingEntryLink(uint8_t slot, uint8_t direction, Id id);
    void ClearPendingEntryLinks() { m_PendingEntryLinks.clear(); }
    // The page the instance link shows, or none.
    Page* GetPage() const;
    // Looks the pending Ids up in the page shown; false when any found no
    // focusable. Without a page they stay pending (false while any waits).
    bool ResolveEntryLinks();
    // The area instance's part; the entries come back as pending Ids, so
    // that a copy resolves them in its own embedded page.
    void CopyFrom(const EngineObject& source) override;
    // Whether the embedded page has an element that can take the slot's focus.
    bool CanTakeFocus(uint8_t slot, Focusable* element) override;

    FocusLinkMap m_EntryLinks;
    PendingFocusLinks m_PendingEntryLinks;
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
    void ScrollTo(int32_t) override {}
    void UpdateSliderRange() override {}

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

// A value between a minimum and a maximum, shown as four button areas: a
// header and a footer at the two ends, a track and a knob moving along it.
// Keys, clicks and knob drags move the value; each change of its integer
// form is handed to the attached scrollables and reported as ValueChanged.
class Slider : public Widget {
    QUARN_TYPE_INFO_PROPERTIES(Slider, Widget)

public:
    static MemoryPool<Slider> s_Pool;
    QUARN_POOLED_OPERATORS(Slider)

    enum Part : int32_t { kNoPart = 0, kHeader = 1, kFooter = 2, kKnob = 3, kTrack = 4 };
    enum StateFlags : uint8_t { kSelected = 1, kActive = 2, kEndStatesPending = 4, kTrackMovesKnob = 8 };

    Slider() = default;
    // Unlinks the scrollables still attached: they must not call back into
    // a freed slider.
    ~Slider() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The state, margin, order, snapping, range, value and orientation.
    void CopyFrom(const EngineObject& source) override;
    uint32_t GetAreaLinkCount() const override { return 4; }
    // Header, footer, knob, track.
    AreaLink* GetAreaLink(uint32_t index) override;

    void Draw() override;
    // The union of the part rectangles, relative to the widget's position.
    Rect GetRect() const override;
    void Tick(uint32_t time, uint32_t stepMs, bool changed) override;
    bool OnButtonDown(Focusable* element, const ButtonEvent& event, FocusRequest* request) override;
    bool OnButtonUp(Focusable* element, const ButtonEvent& event, FocusRequest* request) override;
    bool OnPointerDown(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    bool OnPointerUp(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    bool OnPointerMove(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    bool OnPointerLeave(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    void OnElementStateChanged(Focusable* element) override;
    // The middle of the knob, a quarter of its height above its bottom.
    Vector2D<short> GetAnchorPoint() override;

    // Neither clamps to the range. A not-a-number is refused with a message.
    void SetValue(float value);
    void SetValueInt(int32_t value) { SetValue(static_cast<float>(value)); }
    // Stores both bounds and brings the value into them; an empty range
    // (maximum not above minimum) makes the slider inactive.
    void SetRange(int32_t minimum, int32_t maximum);
    void Increment();
    void Decrement();
    void AttachScrollable(IScrollable* scrollable);
    void DetachScrollable(IScrollable* scrollable);
    uint32_t GetScrollableCount() const { return static_cast<uint32_t>(m_Scrollables.size()); }
    IScrollable* GetScrollable(uint32_t index) const { return m_Scrollables[index]; }

    int32_t GetMinimum() const { return m_iRangeMin; }
    int32_t GetMaximum() const { return m_iRangeMax; }
    float GetValue() const { return m_fCurrentValue; }
    // (value + 0.5) truncated toward zero, saturated to 32 bits.
    int32_t GetRoundedValue() const;
    bool IsActive() const { return (m_ucStateFlags & kActive) != 0; }

    // Places the part rectangles from the state's position and the value.
    void Layout() const;
    // The value under a point of the parent's space (not rounded).
    float ValueAtPoint(Vector2D<short> point) const;
    // The part under a point of the parent's space; none while inactive.
    int32_t HitTest(Vector2D<short> point) const;
    // The part's button plays the segment of its situation.
    void RefreshPartState(int32_t part);
    const Rect& GetPartRect(int32_t part) const { return m_aPartRects[part - 1]; }
    const AreaTimeState& GetPartTime(int32_t part) const { return m_aPartTimes[part - 1]; }
    int32_t GetActivePart() const { return m_iActivePart; }
    int32_t GetHoveredPart(uint8_t slot) const { return slot < 8 ? m_aiHoveredParts[slot] : kNoPart; }

    // CURRENT_VALUE (read rounded), RANGE_MIN and RANGE_MAX.
    RefPtr<AnonymousType> GetValueProperty(AnonymousType* qualifier);
    void SetValueProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetMinimumProperty(AnonymousType* qualifier);
    void SetMinimumProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetMaximumProperty(AnonymousType* qualifier);
    void SetMaximumProperty(AnonymousType* value, AnonymousType* qualifier);

    Order::Type m_Order{};
    bool m_bSnapping = false;
    int32_t m_iMargin = 0;
    AreaTimeState m_aPartTimes[4];  // header, footer, knob, track
    AreaLink m_HeaderLink;
    AreaLink m_FooterLink;
    AreaLink m_KnobLink;
    AreaLink m_TrackLink;
    std::vector<IScrollable*, Allocator<IScrollable*>> m_Scrollables;  // attachment order
    int32_t m_iRangeMin = 0;
    int32_t m_iRangeMax = 10;
    float m_fCurrentValue = 0.0f;
    int32_t m_iActivePart = kNoPart;
    uint8_t m_ucPointerSlot = 8;
    uint8_t m_ucButtonSlot = 8;
    int32_t m_aiHoveredParts[8] = {};
    Orientation::Type m_Orientation{};
    mutable Rect m_aPartRects[4];  // header, footer, knob, track
    uint8_t m_ucStateFlags = kActive | kEndStatesPending | kTrackMovesKnob;

private:
    bool IsVertical() const { return static_cast<int32_t>(m_Orientation) == 1; }
    bool IsDescending() const { return static_cast<int32_t>(m_Order) == 1; }
    // The header increases the value (and the maximum lies at its end) for
    // vertical ascending and horizontal descending sliders.
    bool HeaderIncreases() const { return IsVertical() != IsDescending(); }
    // The value the range comparisons use: rounded with snapping.
    double ComparedValue() const;
    bool BelowMaximum() const { return ComparedValue() < m_iRangeMax; }
    bool AboveMinimum() const { return ComparedValue() > m_iRangeMin; }
    bool IsEndEnabled(int32_t part) const;
    AreaLink& LinkOf(int32_t part);
    // Refreshes the end parts whose enabled test may have changed.
    void RefreshEnds(bool wasBelowMax, bool wasAboveMin);
    // The point in the space of the part rectangles.
    Vector2D<short> ToPartSpace(Vector2D<short> point) const;
    void SetActivePart(Focusable* element, uint8_t slot, int32_t part, bool byButton);
    void SetHoveredPart(Focusable* element, uint8_t slot, int32_t part);
    // ValueChanged, validation and a pointer refresh when the integer value moved.
    void ReportChange(Focusable* element, int32_t before, const ButtonEvent* button, const PointerEvent* pointer,
                      FocusRequest* request);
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
    if (m_bTiming) {
        // A value without an object names no strategy either: the link keeps its own.
        link.SetTimingStrategy(given ? given->GetTypeInfo() : nullptr);
        return;
    }
    Area* area = given ? static_cast<Area*>(given->CastTo(&Area::s_TypeInfo)) : nullptr;
    link.SetEnds(area ? area->GetOwner() : nullptr, area);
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
