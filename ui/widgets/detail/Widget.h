#pragma once
// Widgets: what an element shows. A widget has a current state, which holds
// the properties the widget's own set does not declare; setting such a
// property through the widget marks it in the widget's override mask.
#include <cstdint>
#include <vector>

#include "ui/core/Core.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Link.h"
#include "ui/widgets/detail/State.h"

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
    // In line, so that an element's write to its widget is one call less.
    [[gnu::always_inline]] int SetProperty(const PropertyKey& key, AnonymousType* value, int changeCode = 0) final {
        return WriteThrough(*GetPropertySet(), key, value, changeCode);
    }
    // SetProperty with the widget's own set given (its element keeps it).
    [[gnu::always_inline]] int WriteThrough(PropertySet& own, const PropertyKey& key, AnonymousType* value,
                                            int changeCode) {
        PropertySet* set = own.m_pfnDelegate == &CurrentStateOf && !own.Declared(key) ? &own : nullptr;
        if (!set || !m_pCurrentState) return EngineObject::SetProperty(key, value, changeCode);
        // The state's own set: its declarations need no class test on it.
        const int result = CurrentStateSet()->WriteOnHolder(key, value, changeCode, m_pCurrentState);
        if (result == 0 || !set->m_pfnChange) return result;
        if (set->m_pfnChange == &NoteChange)
            MarkOverride(key, changeCode);
        else
            set->m_pfnChange(this, key, changeCode);
        return result;
    }
    // The current state's own set when SetCurrentState put the state in
    // place (and so asked for that set); else null.
    PropertySet* KeptStateSet() const { return m_pStateOfSet == m_pCurrentState ? m_pStateSet : nullptr; }
    // The hooks of the widget's property set.
    static EngineObject* CurrentStateOf(EngineObject* widget);
    static void NoteChange(EngineObject* widget, const PropertyKey& key, int changeCode);
    static int QueryOverride(EngineObject* widget, const PropertyKey& key);
    // The override bits of the key by the write's mode (NoteChange's work).
    void MarkOverride(const PropertyKey& key, int changeCode) {
        const uint32_t bits = GetPropertyMask(key.m_iId, key.m_iComponent);
        if (changeCode == 1) m_uiOverrideMask |= bits;
        if (changeCode == 2 || changeCode == kChangeCodeReset) m_uiOverrideMask &= ~bits;
    }

    Element* m_pOwner = nullptr;
    State* m_pCurrentState = nullptr;
    uint32_t m_uiOverrideMask = 0;
    uint8_t m_ucFlags = kInputState;

private:
    // The current state's own set, asked once per state: an object's class,
    // and so its set, never changes. It is kept with the state it belongs to,
    // so a state put in place by anything but SetCurrentState is asked anew.
    PropertySet* CurrentStateSet() const {
        PropertySet* kept = KeptStateSet();
        return kept ? kept : m_pCurrentState->GetPropertySet();
    }
    const State* m_pStateOfSet = nullptr;
    PropertySet* m_pStateSet = nullptr;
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
    // Shows the page, owned by the owner, then resolves the pending entries
    // in it: false when any found no focusable.
    bool LinkPage(NamedObject* owner, Page* page);
    // The area instance's part; the entries come back as pending Ids, so
    // that a copy resolves them in its own embedded page.
    void CopyFrom(const EngineObject& source) override;
    // Whether the embedded page has an element that can take the slot's focus.
    bool CanTakeFocus(uint8_t slot, Focusable* element) override;

    FocusLinkMap m_EntryLinks;
    PendingFocusLinks m_PendingEntryLinks;
};

// A scrolling list of texts shown as rows of one button area (or, with the
// items link's duplicate flag, each item's own copy of it), with a header
// and a footer that step the selection back and forth. Items may carry cells:
// texts (and materials and colours) of named columns, shown by the row's
// elements of the column's name.
class ListBox : public IScrollable {
    QUARN_TYPE_INFO_PROPERTIES(ListBox, IScrollable)

public:
    static MemoryPool<ListBox> s_Pool;
    QUARN_POOLED_OPERATORS(ListBox)

    enum Flags : uint8_t {
        kShowSelection = 0x01,
        kShowSelectionWithoutFocus = 0x02,
        kAutoCenterSelection = 0x04,
        kFocused = 0x08,
        kHeaderFooterRefreshPending = 0x10,
        kHorizontal = 0x20,
        kEnabled = 0x40,
    };
    // Parts besides the rows.
    enum Part : int16_t { kNoPart = -1, kHeader = -2, kFooter = -3 };
    enum PressKind : uint8_t { kByKey, kByPointer };

    struct Cell {
        WString m_Text;
        TextLayoutCache m_Cache;
        Material* m_pMaterial = nullptr;  // not owned
        ScreenColor m_Colour{0};          // used while its alpha byte is not 0
    };
    using Cells = std::vector<Cell, Allocator<Cell>>;
    struct Item {
        WString m_Text;
        TextLayoutCache m_Cache;
        Cells m_Cells;
        AreaTimeState m_Time;
        uint8_t m_ucDisabled = 0;
        AreaLink* m_pLink = nullptr;  // owned: the row's own copy of the items area
        uint32_t m_uiStateEndTime = 0;
    };
    using Items = std::vector<Item, Allocator<Item>>;

    // The order Sort uses; column -1 is the item texts.
    class SortFunctor {
    public:
        virtual ~SortFunctor() = default;
        virtual void Sort(Items& items, int8_t column) = 0;
    };
    // Ascending by code units, a prefix before the longer text; not stable.
    // An item without the column's cell sorts as an empty text.
    class DefaultSortFunctor final : public SortFunctor {
    public:
        void Sort(Items& items, int8_t column) override;
    };
    static bool ItemLess(const Item& a, const Item& b) { return a.m_Text < b.m_Text; }
    static bool CellLess(const Item& a, const Item& b, int8_t column);

    // The widget factory passes 0, 1, 0.
    ListBox(uint8_t flag0 = 0, uint8_t flag1 = 1, uint8_t flag2 = 0)
        : m_aucConstructionFlags{flag0, flag1, flag2} {}
    // Releases every item's own area copy.
    ~ListBox() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The state and the settings; no items, columns, links or selection.
    void CopyFrom(const EngineObject& source) override;
    uint32_t GetAreaLinkCount() const override { return 3; }
    // Items, header, footer.
    AreaLink* GetAreaLink(uint32_t index) override;

    // Scrollable.
    void SetSlider(Focusable* element) override;
    void ScrollTo(int32_t position) override;
    void UpdateSliderRange() override;

    // Widget.
    void Draw() override;
    // The header, the row band and the footer, relative to the widget's position.
    Rect GetRect() const override;
    void Tick(uint32_t time, uint32_t stepMs, bool changed) override;
    bool OnButtonDown(Focusable* element, const ButtonEvent& event, FocusRequest* request) override;
    bool OnButtonUp(Focusable* element, const ButtonEvent& event, FocusRequest* request) override;
    bool OnPointerDown(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    bool OnPointerUp(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    bool OnPointerMove(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    bool OnPointerLeave(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    void OnElementStateChanged(Focusable* element) override;
    Vector2D<short> GetAnchorPoint() override;
    // Some item can take the selection.
    bool CanTakeFocus(uint8_t slot, Focusable* element) override;

    // Items. Operations given an index outside the items change nothing
    // (false, -1 or nothing).
    int16_t AddItem(const WString& text);
    int16_t AddItem(const WChar* text);
    // -1 when the string server has no string of that Id.
    int16_t AddItemFromStringId(const StringResourceExternalId& id);
    void RemoveItem(int16_t index);
    void ClearItems();
    int16_t FindItem(const WChar* text) const;
    void SetItemDisabled(int16_t index, bool disabled);
    bool IsItemDisabled(int16_t index) const;
    int16_t GetItemCount() const { return static_cast<int16_t>(m_Items.size()); }
    // Whether some item shows its own copy of the items area; the copies
    // released (the items stay, their rows no longer drawn).
    bool HasItemCopies() const;
    void ReleaseItemCopies();
    const Item* GetItem(int16_t index) const { return ValidIndex(index) ? &m_Items[static_cast<size_t>(index)] : nullptr; }
    void Sort(int8_t column);
    // Null returns to the default order; the functor is not owned.
    void SetSortFunctor(SortFunctor* functor) { m_pSortFunctor = functor ? functor : &m_DefaultSortFunctor; }
    SortFunctor* GetSortFunctor() const { return m_pSortFunctor == &m_DefaultSortFunctor ? nullptr : m_pSortFunctor; }

    // Columns and cells. A write to a column not below the column count is
    // refused; otherwise the item's cells first grow to the column count.
    int16_t AddColumn(const char* name);
    void ClearColumns();
    void ClearItemCells(int16_t index);
    uint32_t GetColumnCount() const { return static_cast<uint32_t>(m_Columns.size()); }
    int32_t SetCellText(int16_t row, int8_t column, const WString& text);
    int32_t SetCellText(int16_t row, int8_t column, const WChar* text);
    void SetCellColour(int16_t row, int8_t column, ScreenColor colour);
    void SetCellMaterial(int16_t row, int8_t column, Material* material);

    // Selection and scrolling.
    bool SetSelection(int16_t index, bool refresh, bool scroll);
    bool SelectPrevious();
    bool SelectNext();
    bool SelectFirst();
    bool SelectLast();
    bool SelectNearestEnabled();
    bool IsFirstSelected() const { return m_sSelected == 0; }
    bool IsLastSelected() const { return m_sSelected == GetItemCount() - 1; }
    int16_t GetSelection() const { return m_sSelected; }
    void SetFirstVisible(int16_t row);
    void ScrollToSelection();
    int16_t GetVisibleCount() const { return m_sVisibleCount; }
    int16_t GetFirstVisible() const { return m_sFirstVisible; }
    int16_t GetLastVisible() const { return static_cast<int16_t>(m_sFirstVisible + m_sVisibleCount - 1); }
    void SetSelectionDisplay(bool show, bool showWithoutFocus);
    void SetMaxItemsCount(uint8_t count);
    uint8_t GetMaxItemsCount() const { return m_ucMaxItemsCount; }
    bool IsHorizontal() const { return (m_ucFlags & kHorizontal) != 0; }
    void SetHorizontal(bool horizontal) { SetFlag(kHorizontal, horizontal); }
    bool IsAutoCenterSelection() const { return (m_ucFlags & kAutoCenterSelection) != 0; }
    void SetAutoCenterSelection(bool on) { SetFlag(kAutoCenterSelection, on); }

    // Layout, rows and hit tests.
    void UpdateLayout();
    void DrawRow(int16_t row, Vector2D<short> position);
    int16_t RowAtPoint(Vector2D<short> point) const;
    int16_t HitTest(Vector2D<short> point) const;
    Area* GetRowArea(int16_t row) const;
    void RefreshRow(int16_t row);
    void RefreshHeader();
    void RefreshFooter();
    void RefreshPart(int16_t part);
    void SetPressed(Focusable* element, uint8_t slot, int16_t part, PressKind kind);
    void SetHovered(Focusable* element, uint8_t slot, int16_t part);
    int16_t GetPressed() const { return m_sPressed; }
    int16_t GetHovered(uint8_t slot) const { return slot < 8 ? m_asHovered[slot] : int16_t{kNoPart}; }
    const Rect& GetHeaderRect() const { return m_HeaderRect; }
    const Rect& GetItemsRect() const { return m_ItemsRect; }
    const Rect& GetFooterRect() const { return m_FooterRect; }

    // Properties the table reaches through accessors.
    RefPtr<AnonymousType> GetMaxItemsProperty(AnonymousType* qualifier);
    void SetMaxItemsProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetVisibleCountProperty(AnonymousType* qualifier);
    RefPtr<AnonymousType> GetFirstVisibleProperty(AnonymousType* qualifier);
    RefPtr<AnonymousType> GetSpacingProperty(AnonymousType* qualifier);
    void SetSpacingProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetOrientationProperty(AnonymousType* qualifier);
    void SetOrientationProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetSlideProperty(AnonymousType* qualifier);
    void SetSlideProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetAutoCenterProperty(AnonymousType* qualifier);
    void SetAutoCenterProperty(AnonymousType* value, AnonymousType* qualifier);

    uint8_t m_aucConstructionFlags[3];
    uint8_t m_ucMaxItemsCount = 0;
    bool m_bWrapSelection = false;
    bool m_bSlideSelection = false;
    int8_t m_cSpacing = 0;
    AreaTimeState m_HeaderTime;
    AreaTimeState m_FooterTime;
    AreaLink m_ItemsLink;
    AreaLink m_HeaderLink;
    AreaLink m_FooterLink;
    Items m_Items;
    std::vector<Id, Allocator<Id>> m_Columns;
    Rect m_HeaderRect;
    Rect m_ItemsRect;
    Rect m_FooterRect;
    int16_t m_sVisibleCount = 0;
    int16_t m_sFirstVisible = -1;
    int16_t m_sPressed = kNoPart;
    int16_t m_sSelected = -1;
    uint8_t m_ucButtonPressSlot = 8;
    uint8_t m_ucPointerPressSlot = 8;
    int16_t m_asHovered[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    HeaderFooterPosition::Type m_HeaderFooterPosition{};
    uint8_t m_ucFlags = kShowSelection | kHeaderFooterRefreshPending | kEnabled;
    DefaultSortFunctor m_DefaultSortFunctor;
    SortFunctor* m_pSortFunctor = &m_DefaultSortFunctor;

private:
    bool ValidIndex(int32_t index) const { return index >= 0 && index < GetItemCount(); }
    void SetFlag(uint8_t flag, bool on) {
        m_ucFlags = static_cast<uint8_t>(on ? m_ucFlags | flag : m_ucFlags & ~flag);
    }
    bool Duplicates() const { return (m_ItemsLink.m_ucFlags & AreaLink::kDuplicate) != 0; }
    // The item's cell of the column, grown to the column count; none for a
    // row or column out of range.
    Cell* WritableCell(int16_t row, int8_t column);
    // Releases the item's own area copy and its link.
    void ReleaseItemCopy(Item& item);
    // Tries the candidates in order through SetSelection; whether one took.
    template <class Candidates>
    bool TryCandidates(Candidates&& candidates);
    // A point of the parent's space in the space the parts are placed in.
    Vector2D<short> ToPlacement(Vector2D<short> point) const;
    int32_t AlongAxis(const Rect& rect) const;
    // The row rectangle at the band's start.
    Rect FirstRowRect() const;
    // SelectionChanged (15) or HoverChanged (16) on the element's caller.
    void Fire(Focusable* element, uint32_t event, const ButtonEvent* button, const PointerEvent* pointer);
    void Navigate(FocusRequest* request, uint32_t direction);
    // Takes the focus, asks for the pointer refresh and the replays a
    // scroll needs, and reports the selection change.
    bool Moved(Focusable* element, const ButtonEvent& event, FocusRequest* request, int16_t firstBefore);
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
    int32_t GetHoveredPart(uint8_t slot) const { return slot < 8 ? m_aiHoveredParts[slot] : int32_t{kNoPart}; }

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
