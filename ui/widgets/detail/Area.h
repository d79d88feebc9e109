#pragma once
// The layout tree: areas hold elements, an element shows one widget and
// carries keyframes, each keyframe holding a state. Pages are areas that
// take the focus, buttons and check boxes areas with state frames, cursors
// areas with a hot spot. Focusable elements take input.
#include <cstdint>
#include <vector>

#include "ui/core/Core.h"
#include "ui/widgets/detail/Action.h"
#include "ui/widgets/detail/FocusLinks.h"
#include "ui/widgets/detail/Handler.h"
#include "ui/widgets/detail/Input.h"

namespace quarn {

class Area;
class AreaInstance;
class Element;
class State;
class Widget;

class Keyframe : public NamedObject {
    QUARN_TYPE_INFO_PROPERTIES(Keyframe, NamedObject)

public:
    static MemoryPool<Keyframe> s_Pool;
    QUARN_POOLED_OPERATORS(Keyframe)

    // Holds (and owns) the state given.
    explicit Keyframe(State* state = nullptr) : m_pState(state) {}
    Keyframe(const Keyframe&) = delete;
    Keyframe& operator=(const Keyframe&) = delete;
    ~Keyframe() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // Bits 0-11 of the frame word, read as a signed 12-bit number.
    int32_t GetFrameIndex() const {
        const int32_t index = static_cast<int32_t>(m_uiFrameWord & 0xFFFu);
        return index >= 0x800 ? index - 0x1000 : index;
    }
    RefPtr<AnonymousType> GetFrameIndexProperty(AnonymousType* qualifier);
    void SetFrameIndexProperty(AnonymousType* value, AnonymousType* qualifier);
    // Bits 12-15, read as a signed 4-bit number.
    int32_t GetInterpolationType() const;
    RefPtr<AnonymousType> GetInterpolationProperty(AnonymousType* qualifier);
    void SetInterpolationProperty(AnonymousType* value, AnonymousType* qualifier);

    uint32_t m_uiFrameWord = 0;
    State* m_pState;
    ActionCaller m_Caller;
};

class Element : public UserData {
    QUARN_TYPE_INFO_PROPERTIES(Element, UserData)

public:
    static MemoryPool<Element> s_Pool;
    QUARN_POOLED_OPERATORS(Element)

    // Bit 0: ticked, timed and drawn only while set; bit 1: duplicated
    // rather than shared when the area is cloned.
    enum Flags : uint8_t { kActive = 1, kDuplicatedWithArea = 2 };
    // A keyframe index is a signed 12-bit field of the frame word.
    static constexpr uint32_t kMaxKeyframes = 2047;

    Element() = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    // Deletes the widget, the draw-handler list and the keyframes.
    ~Element() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // Id, current keyframe, blending mode, the active and duplicable bits;
    // its widget, keyframes and executer are the cloner's.
    void CopyFrom(const EngineObject& source) override;
    // What the set does: a key the class does not declare goes to the widget.
    int SetProperty(const PropertyKey& key, AnonymousType* value, int changeCode = 0) final;

    Widget* GetWidget() const { return m_pWidget; }
    // Stores the widget and becomes its owner.
    void SetWidget(Widget* widget);
    bool IsActive() const { return (m_ucFlags & kActive) != 0; }
    void SetActive(bool active) {
        m_ucFlags = static_cast<uint8_t>(active ? m_ucFlags | kActive : m_ucFlags & ~kActive);
    }

    // Inserts the keyframe before the first one with a greater frame index,
    // so equal indexes keep their insertion order; the element owns it. A
    // 2048th keyframe is refused with a message (false): its index would
    // wrap onto another keyframe.
    bool InsertKeyframe(Keyframe* keyframe);
    // Takes the keyframe out (not deleted), clearing its owner; none when absent.
    Keyframe* RemoveKeyframe(Keyframe* keyframe);
    Keyframe* FindKeyframe(int32_t frameIndex) const;
    // The first keyframe with the Id, or none.
    Keyframe* FindKeyframeById(Id id) const;
    Keyframe* FindKeyframeByName(const char* name) const;
    Keyframe* GetFirstKeyframe() const { return m_Keyframes.empty() ? nullptr : m_Keyframes.front(); }
    uint32_t GetKeyframeCount() const { return static_cast<uint32_t>(m_Keyframes.size()); }
    void ReserveKeyframes(int32_t count);

    // Bits 0-11 of the frame word (signed; -1 none) and 12-14 (signed).
    int32_t GetCurrentKeyframe() const;
    void SetCurrentKeyframe(int32_t index);
    int32_t GetBlendingMode() const;
    void SetBlendingMode(int32_t mode);

    // The last keyframe that starts at or before the time; -1 when none.
    int32_t FindKeyframeIndexAt(uint32_t time, uint16_t frameDuration) const;
    // Blends the widget between the keyframes around the time; with `fire`,
    // runs the actions of the keyframes the step passed. Nothing when the
    // time is the last one evaluated.
    void EvaluateKeyframes(uint32_t time, uint32_t stepMs, uint16_t frameDuration, bool fire);
    void FireKeyframeActions(uint32_t time, uint32_t stepMs, uint16_t frameDuration);
    void SetTime(uint32_t time, uint16_t frameDuration, bool update, bool propagate);
    void Tick(uint32_t time, uint32_t stepMs, uint16_t frameDuration, bool changed);
    // The widget under the element's blending mode, between events 1 and 2
    // and the two draw-handler walks; the widget only while the display
    // colour is not transparent.
    void Draw();

    void AddDrawHandler(DrawHandler* handler);
    // The last draw handler, out of the list (freed when emptied); none
    // without a list.
    RefPtr<DrawHandler> PopDrawHandler();
    void ClearDrawHandlers();
    uint32_t GetDrawHandlerCount() const {
        return m_pDrawHandlers ? static_cast<uint32_t>(m_pDrawHandlers->size()) : 0;
    }

    Widget* m_pWidget = nullptr;
    // The widget's own set, asked once per widget as the widget's class never
    // changes; kept with the widget it belongs to, so a widget put in place by
    // anything but SetWidget is asked anew.
    const Widget* m_pWidgetOfSet = nullptr;
    PropertySet* m_pWidgetSet = nullptr;
    // The last key written through the widget to a declaration of its
    // current state, so that writing it again (an animated position, every
    // frame) skips the element's, the widget's and the state's look-ups. The
    // route depends only on the three classes: it holds while the widget is
    // the one SetWidget kept (which forgets the route) and its state's set
    // is the one the route was found with.
    struct StateWrite {
        int32_t m_iId = 0;
        const PropertySet* m_pStateSet = nullptr;  // null: no route
        const Property* m_pDeclaration = nullptr;
        bool m_bMarksOverride = false;             // the widget set's change hook is NoteChange
    } m_StateWrite;
    std::vector<Keyframe*, Allocator<Keyframe*>> m_Keyframes;
    HandlerList<DrawHandler>* m_pDrawHandlers = nullptr;
    uint32_t m_uiLastTime = 0xFFFFFFFFu;
    uint32_t m_uiKeyframeWord = 0;
    uint8_t m_ucFlags = kActive | kDuplicatedWithArea;
    ActionCaller m_Caller;

private:
    // Keeps the route of a write that the element's set (without a change
    // hook) handed to the widget, when the widget's set hands it on to the
    // state's declaration.
    void KeepStateWrite(const PropertySet& widgetSet, const PropertyKey& key);
};

class Page;
class PageInstance;
class Cursor;

// The elements that take a slot's focus along nested pages, one per
// nesting depth: the root page's element first, the innermost last.
struct FocusPath {
    uint8_t m_ucSlot = kNoSlot;
    std::vector<Focusable*, Allocator<Focusable*>> m_Path;
};
using FocusChangeList = std::vector<FocusPath, Allocator<FocusPath>>;

// An element that can hold the focus of player slots, be pressed, hovered,
// validated and cancelled. Each focus or input change runs the element's
// actions, then its event handlers, then (for input) its widget's reaction.
class Focusable : public Element {
    QUARN_TYPE_INFO_PROPERTIES(Focusable, Element)

public:
    static MemoryPool<Focusable> s_Pool;
    QUARN_POOLED_OPERATORS(Focusable)

    enum FocusFlags : uint8_t { kEnabled = 1 };

    Focusable() = default;
    // Releases the handler references.
    ~Focusable() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The element part, the input slot and the three masks; the enabled
    // state is taken over (the widget told when it changes). Links and
    // handlers are the cloner's.
    void CopyFrom(const EngineObject& source) override;

    // Whether the owner page's default focus of the slot is this element.
    virtual bool IsDefaultFocus(uint8_t slot) const;
    // On: the page's default for the slot (overriding the slots' own when
    // the slot is 255); off: drops it when it is this element.
    virtual void SetDefaultFocus(uint8_t slot, bool on);
    virtual bool IsEnabled() const { return (m_ucFocusFlags & kEnabled) != 0; }
    // Through the owner page, which takes the focus, captures and hover
    // away first when disabling (no page: the flag alone).
    virtual void SetEnabled(bool on);

    // Masks, one bit per slot 0 to 7: a test of slot 255 asks whether any
    // slot's bit is set. Setting changes only slots 0 to 7 and tells the
    // widget when the bit changes.
    virtual void SetPressed(uint8_t slot, bool on);
    virtual bool IsPressed(uint8_t slot) const { return TestMask(m_ucPressedMask, slot); }
    virtual int GetPressedCount() const;
    virtual void SetSelected(uint8_t slot, bool on);
    virtual bool IsSelected(uint8_t slot) const { return TestMask(m_ucSelectedMask, slot); }
    virtual int GetSelectedCount() const;
    virtual void SetMouseOver(uint8_t slot, bool on);
    virtual bool IsMouseOver(uint8_t slot) const { return TestMask(m_ucMouseOverMask, slot); }
    virtual int GetMouseOverCount() const;
    // The look the widget shows: 2 disabled, 1 pressed, 5 hovered and
    // selected, 4 hovered, 3 selected, else 0.
    virtual int GetVisualState() const;

    // The selected bit and event 11 / 12; false when nothing changed.
    virtual bool TakeFocus(uint8_t slot);
    virtual bool DropFocus(uint8_t slot);
    // Event 13 / 14 while enabled; false when disabled.
    virtual bool Validate();
    virtual bool Cancel();

    // Input: the Fire operation, then the widget's reaction while the widget
    // takes input and the element can take the event's slot.
    virtual bool ButtonDown(const ButtonEvent& event, FocusRequest& request);
    virtual bool ButtonUp(const ButtonEvent& event, FocusRequest& request);
    virtual bool PointerDown(const PointerEvent& event, FocusRequest& request);
    virtual bool PointerUp(const PointerEvent& event, FocusRequest& request);
    virtual bool PointerOther(const PointerEvent& event, FocusRequest& request);
    virtual bool PointerMove(const PointerEvent& event, FocusRequest& request);
    virtual bool PointerEnter(const PointerEvent& event, FocusRequest& request);
    virtual bool PointerLeave(const PointerEvent& event, FocusRequest& request);

    // A plain element ends the path; `unchanged` tells whether it already
    // has its page's focus for the path's slot.
    virtual bool ResolveFocusPath(FocusPath& path, uint32_t depth, uint32_t direction, bool* unchanged);
    virtual void EnterFocusPath(FocusPath& path, uint32_t depth);
    virtual bool LeaveFocusPath(uint8_t slot);

    // Stores the enabled bit; the widget is told when it changes.
    void SetEnabledFlag(bool on);
    // The element serves the slot, is enabled and active, and has a widget
    // that agrees.
    bool CanTakeFocus(uint8_t slot);
    // The page that holds the element, or none.
    Page* GetPage() const;

    // Fire operations: the element's actions for the event, then the
    // enabled event handlers from the last added to the first, up to the
    // first that answers true (the answer).
    bool FireButtonDown(const ButtonEvent& event);
    bool FireButtonUp(const ButtonEvent& event);
    bool FirePointerDown(const PointerEvent& event);
    bool FirePointerUp(const PointerEvent& event);
    bool FirePointerOther(const PointerEvent& event);
    bool FirePointerMove(const PointerEvent& event);
    bool FirePointerEnter(const PointerEvent& event);
    bool FirePointerLeave(const PointerEvent& event);
    bool FireFocusGained();
    bool FireFocusLost();
    bool FireValidate();
    bool FireCancel();

    // Appends a counted reference, creating the list on first use.
    void AddEventHandler(EventHandler* handler);
    // Releases every reference and frees the list.
    void RemoveAllEventHandlers();
    uint32_t GetEventHandlerCount() const {
        return m_pEventHandlers ? static_cast<uint32_t>(m_pEventHandlers->size()) : 0;
    }
    RefPtr<EventHandler> GetEventHandler(uint32_t index) const;

    InputType GetInputType() const { return m_InputType; }
    void SetInputType(InputType type) { m_InputType = type; }

    // Neighbours by key direction + 5 x input slot, slot 255 (any) counting
    // as 8 (FocusKey). Keeps the element Id under its key until ResolveLinks; a later entry
    // with the same key replaces the earlier, and Id 0 is an explicit null.
    // A slot above 7 other than 255, or a direction above 4, names no key
    // and is dropped.
    void AddPendingLink(uint8_t slot, uint8_t direction, Id id);
    // Each pending Id becomes the focusable of the owner area with that Id
    // (null when absent or not focusable) and the pending map is emptied.
    bool ResolveLinks();
    // The slot's link in the direction, else the any-slot link, unless the
    // slot's own entry is an explicit null.
    Focusable* GetNeighbour(uint8_t slot, uint8_t direction) const;

    // Properties.
    RefPtr<AnonymousType> GetEnabledProperty(AnonymousType* qualifier);
    void SetEnabledProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetPressedProperty(AnonymousType* qualifier);
    RefPtr<AnonymousType> GetSelectedProperty(AnonymousType* qualifier);
    void SetSelectedProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetMouseOverProperty(AnonymousType* qualifier);

    HandlerList<EventHandler>* m_pEventHandlers = nullptr;
    PendingFocusLinks m_PendingLinks;
    FocusLinkMap m_Neighbours;
    InputType m_InputType{255};  // the input slot it answers, 255 any
    uint8_t m_ucPressedMask = 0;
    uint8_t m_ucSelectedMask = 0;
    uint8_t m_ucMouseOverMask = 0;
    uint8_t m_ucFocusFlags = kEnabled;

protected:
    static bool TestMask(uint8_t mask, uint8_t slot) {
        if (slot == kNoSlot) return mask != 0;
        return slot < kPlayerSlots && (mask >> slot & 1u) != 0;
    }
    void ChangeMask(uint8_t& mask, uint8_t slot, bool on);
    void StateChanged();
    // The slot of an index argument: 8 (no slot) when absent.
    static uint8_t SlotOf(AnonymousType* qualifier);
};

// The element exists and serves every slot.
bool AcceptsAnyInput(const Focusable* element);
// The first neighbour in the direction, following links from `from`, that
// can take the slot's focus; null when the walk comes back to a candidate
// it has already met.
Focusable* FindNeighbour(uint8_t slot, Focusable* from, uint32_t direction);

class Checkable : public Focusable {
    QUARN_TYPE_INFO_PROPERTIES(Checkable, Focusable)

public:
    static MemoryPool<Checkable> s_Pool;
    QUARN_POOLED_OPERATORS(Checkable)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // The unchecked look plus 6 while checked.
    int GetVisualState() const override;
    // Toggles through SetChecked, then event 13.
    bool Validate() override;
    // The widget is told when the state changes.
    virtual void SetChecked(bool on);
    bool IsChecked() const { return m_ucChecked != 0; }

    RefPtr<AnonymousType> GetCheckedProperty(AnonymousType* qualifier);
    void SetCheckedProperty(AnonymousType* value, AnonymousType* qualifier);

    uint8_t m_ucChecked = 0;
};

// A check box of a group: every radioable element reachable through links
// that pass only through radioable elements.
class Radioable : public Checkable {
    QUARN_TYPE_INFO(Radioable, Checkable)

public:
    static MemoryPool<Radioable> s_Pool;
    QUARN_POOLED_OPERATORS(Radioable)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // Checks an unchecked element (unchecking the group); false when
    // disabled or already checked.
    bool Validate() override;
    void SetChecked(bool on) override;
    // Unchecks every other radioable element of the group.
    void UncheckGroup();
};

// A focusable whose widget is a page instance: focus and input go on into
// the page it shows (the embedded page).
class PageFocusable : public Focusable {
    QUARN_TYPE_INFO(PageFocusable, Focusable)

public:
    static MemoryPool<PageFocusable> s_Pool;
    QUARN_POOLED_OPERATORS(PageFocusable)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    bool IsDefaultFocus(uint8_t slot) const override;
    // Needs an embedded page with an enabled focusable.
    bool IsEnabled() const override;
    bool IsPressed(uint8_t slot) const override;
    bool IsSelected(uint8_t slot) const override;
    bool IsMouseOver(uint8_t slot) const override;
    bool TakeFocus(uint8_t slot) override;
    bool DropFocus(uint8_t slot) override;
    bool ButtonDown(const ButtonEvent& event, FocusRequest& request) override;
    bool ButtonUp(const ButtonEvent& event, FocusRequest& request) override;
    bool PointerDown(const PointerEvent& event, FocusRequest& request) override;
    bool PointerUp(const PointerEvent& event, FocusRequest& request) override;
    bool PointerOther(const PointerEvent& event, FocusRequest& request) override;
    bool PointerMove(const PointerEvent& event, FocusRequest& request) override;
    bool PointerEnter(const PointerEvent& event, FocusRequest& request) override;
    bool PointerLeave(const PointerEvent& event, FocusRequest& request) override;
    // Extends the path with the embedded page's element for the slot.
    bool ResolveFocusPath(FocusPath& path, uint32_t depth, uint32_t direction, bool* unchanged) override;
    void EnterFocusPath(FocusPath& path, uint32_t depth) override;
    bool LeaveFocusPath(uint8_t slot) override;
    // Event 15 asks the actions, then the handlers (first added first),
    // which element of the embedded page takes the focus.
    virtual bool ChooseFocus(uint8_t slot, PageInstance* instance, Focusable* element, Focusable** chosen);

    // The page the widget shows; none without one, and none while that
    // page is already being walked into (a page shown inside itself).
    Page* GetEmbeddedPage() const;

private:
    // Whether any focusable of the embedded page passes the test.
    template <class Test>
    bool AnyInEmbedded(Test test) const;
};

// What an area instance asks of the area it shows while it draws it: the
// instance's overrides around each element.
class AreaDrawContext {
public:
    virtual ~AreaDrawContext() = default;
    virtual void EnterElement(Element* element) = 0;
    virtual void LeaveElement(Element* element) = 0;
};

class Area : public UserData {
    QUARN_TYPE_INFO_PROPERTIES(Area, UserData)

public:
    static MemoryPool<Area> s_Pool;
    QUARN_POOLED_OPERATORS(Area)

    enum Flags : uint8_t { kVisible = 1 };
    // What the area is doing now (an area instance inside it that shows it
    // again would otherwise recurse without end); kCycleReported keeps such
    // a cycle to one message.
    enum Busy : uint8_t { kTicking = 1, kTiming = 2, kDrawing = 4, kMeasuring = 8, kFocusWalk = 0x10, kCycleReported = 0x80 };
    static constexpr Rect kDefaultBox{0, 100, 0, 100};

    // Marks what the area is doing for as long as the scope lasts.
    class BusyScope {
    public:
        BusyScope(Area& area, uint8_t bit) : m_Area(area), m_ucBit(bit), m_bWasSet((area.m_ucBusy & bit) != 0) {
            m_Area.m_ucBusy = static_cast<uint8_t>(m_Area.m_ucBusy | bit);
        }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
        ~BusyScope() {
            if (!m_bWasSet) m_Area.m_ucBusy = static_cast<uint8_t>(m_Area.m_ucBusy & ~m_ucBit);
        }

    private:
        Area& m_Area;
        uint8_t m_ucBit;
        bool m_bWasSet;
    };

    // Playing, visible, time 0, frame -1, 100 ms frames, box {0, 100, 0, 100}.
    Area();
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;
    // Deletes the elements and releases the handlers.
    ~Area() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // Id, playing flag, frame duration, time, static box, visible bit and
    // source Id. Elements, handlers, executer and user data are the cloner's.
    void CopyFrom(const EngineObject& source) override;

    // Time.
    virtual void SetPlaying(bool playing, bool propagate);
    bool IsPlaying() const { return m_bPlaying; }
    // Moves the time by the step while playing; the elements are ticked
    // whether or not it plays.
    virtual void Tick(uint32_t stepMs);
    void SetTime(uint32_t time, bool update, bool propagate);
    uint32_t GetTime() const { return m_uiTime; }
    int32_t GetFrame() const { return m_iFrame; }
    void SetFrame(int32_t frame) { m_iFrame = frame; }
    // With the flag: frame = time / duration, true when it changed.
    bool UpdateFrame(bool flag);
    // 0 ms or a rate outside 1..1000 would leave a duration of 0 to divide
    // by: such a value leaves the duration as it was, with a message.
    void SetFrameDuration(uint16_t ms);
    uint16_t GetFrameDuration() const { return m_usFrameDuration; }
    void SetFrameRate(int32_t fps);
    int32_t GetFrameRate() const { return 1000 / m_usFrameDuration; }

    // Elements.
    virtual void AddElement(Element* element);
    // Before position `index` (0..count; count appends).
    virtual void InsertElement(Element* element, int32_t index);
    // Takes the element out without deleting it, clearing its owner unless
    // it has the area's source Id. False when the area does not hold it.
    virtual bool RemoveElement(Element* element);
    uint32_t GetElementCount() const { return static_cast<uint32_t>(m_Elements.size()); }
    void ReserveElements(int32_t count);
    int32_t GetElementIndex(const Element* element) const;
    // The first element with the Id, or none.
    Element* FindElementById(Id id) const;
    Element* FindElementByName(const char* name) const;
    Keyframe* FindKeyframeById(Id id) const;
    Keyframe* FindKeyframeByName(const char* name) const;
    uint32_t GetAllKeyframes(std::vector<Keyframe*>& out) const;

    // Visibility and bounds.
    void SetVisible(bool visible, bool recursive);
    bool IsVisible() const { return (m_ucFlags & kVisible) != 0; }
    const Rect& GetStaticBoundingBox() const { return m_StaticBoundingBox; }
    void SetStaticBoundingBox(const Rect& rect) { m_StaticBoundingBox = rect; }
    void ClearStaticBoundingBox() { m_StaticBoundingBox = Rect{}; }
    bool IsBoundingBoxDynamic() const { return m_StaticBoundingBox == Rect{}; }
    // The loader's name for the static box.
    void SetRect(const Rect& rect) { m_StaticBoundingBox = rect; }
    // The static box, else the union of the element widgets' quads, which
    // contains the origin unless `useSentinel` (then an area without
    // elements answers all zeros).
    Rect GetRect(bool useSentinel);
    Id GetSourceId() const { return m_SourceId; }
    void SetSourceId(Id id) { m_SourceId = id; }

    // Events 1 and 2 and the two handler walks around the elements, drawn
    // (while visible) under the static box's translation; the answer of the
    // after-draw walk. A context encloses each element's draw.
    virtual bool Draw() { return Draw(nullptr); }
    bool Draw(AreaDrawContext* context);

    // Handlers of any kind; drawing asks the area handlers among them.
    void AddHandler(Handler* handler);
    RefPtr<Handler> PopHandler();
    void ClearHandlers();
    uint32_t GetHandlerCount() const { return m_pHandlers ? static_cast<uint32_t>(m_pHandlers->size()) : 0; }
    bool CallBeforeDrawHandlers();
    bool CallAfterDrawHandlers();
    void AddElementDrawHandler(DrawHandler* handler);
    void ClearElementDrawHandlers();

    // Busy bits of an area instance's walk into this area; see Busy.
    bool IsBusy() const { return (m_ucBusy & (kTicking | kTiming | kDrawing | kMeasuring)) != 0; }
    // True once per area: the first time an instance finds it in a cycle.
    bool NoteCycle();

    // FRAME_RATE: 1000 / frame duration.
    RefPtr<AnonymousType> GetFrameRateProperty(AnonymousType* qualifier);
    void SetFrameRateProperty(AnonymousType* value, AnonymousType* qualifier);
    // Answers 0 for a rate in (0, 1000] that survives the conversion to a
    // 16-bit duration; 2 (with a message) when the conversion changes it;
    // 1 (with a message, and the value replaced when fixing) outside.
    int CheckFrameRate(AnonymousType* value, AnonymousType* qualifier, uint8_t fix, AnonymousType* fallback,
                       String* messageSink);
    RefPtr<AnonymousType> GetBoundingBoxProperty(AnonymousType* qualifier);
    RefPtr<AnonymousType> GetBoundingBoxTypeProperty(AnonymousType* qualifier);
    void SetBoundingBoxTypeProperty(AnonymousType* value, AnonymousType* qualifier);

    uint16_t m_usFrameDuration = 100;
    Rect m_StaticBoundingBox = kDefaultBox;  // all 0: the bounds come from the elements
    std::vector<Element*, Allocator<Element*>> m_Elements;
    Id m_SourceId;
    uint32_t m_uiTime = 0;
    int32_t m_iFrame = -1;
    bool m_bPlaying = true;
    uint8_t m_ucFlags = kVisible;
    uint8_t m_ucBusy = 0;
    HandlerList<Handler>* m_pHandlers = nullptr;
    ActionCaller m_Caller;
};

// An area whose timeline is cut into one segment per visual state of the
// element that shows it: the segment of state i starts at frame
// `m_StateFrames[i]` and runs to the next larger start.
class Button : public Area {
    QUARN_TYPE_INFO(Button, Area)

public:
    static MemoryPool<Button> s_Pool;
    QUARN_POOLED_OPERATORS(Button)

    // The six states start at frames 0, 10, 20, 30, 40 and 50.
    Button();
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The area's part, then the source's whole table of state frames.
    void CopyFrom(const EngineObject& source) override;
    // Starting to play starts only the elements whose animation begins
    // within the current state's segment; stopping with `propagate` stops
    // every element widget.
    void SetPlaying(bool playing, bool propagate) override;

    // Moves the time to the state's segment start (restarting the timeline
    // when it moves and `restart` is set); the answer of SetTime. A state
    // outside the table leaves the time alone and answers false.
    bool GotoState(uint32_t state, bool update, bool restart);
    // The smallest segment start later than the time; the time itself when
    // there is none.
    uint32_t GetStateEndTime(uint32_t time) const;
    uint32_t GetStateCount() const { return static_cast<uint32_t>(m_StateFrames.size()); }

    std::vector<uint32_t, Allocator<uint32_t>> m_StateFrames;
};

// A button with twelve segments: the six looks unchecked, then checked.
class CheckBox : public Button {
    QUARN_TYPE_INFO(CheckBox, Button)

public:
    static MemoryPool<CheckBox> s_Pool;
    QUARN_POOLED_OPERATORS(CheckBox)
    // Frames 60 to 110 for the checked looks.
    CheckBox();
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
};

// The pointer's hot spot, kept as the drawing offset.
struct CursorProperties {
    int16_t m_sX = 0;
    int16_t m_sY = 0;
};

// An area drawn at a pointer, shifted so that its hot spot lies on it.
class Cursor : public Area {
    QUARN_TYPE_INFO(Cursor, Area)

public:
    static MemoryPool<Cursor> s_Pool;
    QUARN_POOLED_OPERATORS(Cursor)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The area's part and the offset.
    void CopyFrom(const EngineObject& source) override;
    // The area under the offset's translation.
    bool Draw() override;

    CursorProperties m_Properties;
};

// The display values the page drawing reads: a page's owner package.
class DisplayConfiguration : public UserData {
    QUARN_TYPE_INFO(DisplayConfiguration, UserData)
    QUARN_HOOK_OPERATORS()

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    virtual uint16_t GetDisplayWidth() const = 0;
    virtual uint16_t GetDisplayHeight() const = 0;
    virtual int16_t GetDisplayOffsetX() const = 0;
    virtual int16_t GetDisplayOffsetY() const = 0;
};

// What a page keeps for one player slot: focus, hover and the captures.
struct FocusRecord {
    // Re-entrancy guards of the input handlers, one per kind.
    enum Busy : uint8_t { kButtonDown, kButtonUp, kPointerDown, kPointerUp, kPointerMove, kPointerOther, kBusyCount };
    uint8_t m_ucSlot = 0;
    Focusable* m_pFocused = nullptr;
    Focusable* m_pPressed = nullptr;  // holds the button capture
    ButtonEvent m_PressEvent;
    Focusable* m_pHovered = nullptr;
    Focusable* m_pPointerCapture = nullptr;
    PointerEvent m_PointerPressEvent;
    uint8_t m_aucBusy[kBusyCount] = {};
};

// An area that page stacks hold: a screen or a panel. It keeps each slot's
// focus, hover and captures, its default focus, cursors drawn at the
// pointers, and turns stack notifications and input into action events,
// page-handler hooks and focus changes. A page shown inside another page
// (through a page focusable, its host) hands focus changes and replayed
// releases to the outermost page, the root.
class Page : public Area {
    QUARN_TYPE_INFO_PROPERTIES(Page, Area)

public:
    static MemoryPool<Page> s_Pool;
    QUARN_POOLED_OPERATORS(Page)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // Single global selection set, no focus links, no cursors, and an
    // all-zero box: the page's bounds are its elements'.
    Page();
    // The area's part, the single-global-selection flag and the cursors; the
    // default focus comes back as pending Ids (0 for an explicit null), so
    // that the link solving after the copy finds the copy's own elements.
    void CopyFrom(const EngineObject& source) override;
    // A focusable leaves the default focus and every slot's focus, hover
    // and captures with the element.
    bool RemoveElement(Element* element) override;
    // The area, the current cursor, event 15 and the page handlers' tick.
    void Tick(uint32_t stepMs) override;

    // Default focus of a slot (255: any slot), under the key 5 x slot + 4.
    // A pending Id waits until ResolvePendingDefaultFocus; a later one for
    // the same slot replaces the earlier, and Id 0 is an explicit null.
    void SetPendingDefaultFocus(uint8_t slot, Id id);
    // Each pending Id becomes the page's focusable with that Id (null when
    // absent or not focusable) and the pending map is emptied; false when
    // any non-zero Id found no focusable.
    bool ResolvePendingDefaultFocus();
    // The slot's own default, else the any-slot default; an explicit null
    // of the slot hides the latter.
    Focusable* GetDefaultFocus(uint8_t slot) const;
    void SetDefaultFocus(uint8_t slot, Focusable* element, bool override);
    void SetHostFocusable(Focusable* focusable) { m_pHostFocusable = focusable; }
    Focusable* GetHostFocusable() const { return m_pHostFocusable; }
    // Follows the host focusables outward to a page without host.
    Page* GetRootPage();

    // Stack notifications: each runs the page's action event (11 to 14) and
    // the page handlers' hook. Deactivating and being covered by a page
    // with focusables take hover and captures away (covering also the
    // focus); being uncovered gives the focus back.
    virtual void OnActivate();
    virtual void OnDeactivate();
    virtual void OnCovered(Page* covering);
    virtual void OnUncovered(Page* removed);
    // Set by every push and cleared by every pop, counted per stack: a page
    // on a display stack and an input stack stays in a stack when one of
    // them pops it.
    bool IsInStack() const { return m_uiStacks != 0; }
    void SetInStack(bool inStack) {
        if (inStack)
            ++m_uiStacks;
        else if (m_uiStacks != 0)
            --m_uiStacks;
    }
    bool IsCovered() const { return m_bCovered; }

    // Input from the stacks (true: consumed). Each handler but enter and
    // leave refuses to run again for a slot while it runs for that slot.
    virtual bool OnButtonDown(const ButtonEvent& event, FocusRequest& outer);
    virtual bool OnButtonUp(const ButtonEvent& event, FocusRequest& outer);
    virtual bool OnPointerDown(const PointerEvent& event, FocusRequest& outer);
    virtual bool OnPointerUp(const PointerEvent& event, FocusRequest& outer);
    virtual bool OnPointerOther(const PointerEvent& event, FocusRequest& outer);
    virtual bool OnPointerMove(const PointerEvent& event, FocusRequest& outer);
    virtual bool OnPointerEnter(const PointerEvent& event, FocusRequest& outer);
    virtual bool OnPointerLeave(const PointerEvent& event, FocusRequest& outer);
    // Carries out what an element asked for; true.
    bool ApplyFocusRequest(Focusable* source, FocusRequest& request, FocusRequest& outer, uint8_t slot,
                           const ButtonEvent* buttonEvent, uint32_t context);
    // The topmost focusable under the position becomes the slot's hovered
    // element (none while another element holds the pointer).
    void UpdateHover(Vector2D<short> position, uint8_t slot, uint32_t context);
    // Replays the slot's stored presses as cancelled releases at the root.
    void ReleaseCaptures(uint8_t slot, bool buttons, bool pointer);
    // Every shown pointer of the main stack moves again over the root page.
    void RefreshPointers(uint32_t context);

    // Draws the page's cursor at the pointer; nothing without one.
    virtual void DrawPointer(const PagePointer& pointer);
    // Screen to page: less the owner package's display offset.
    void ToPageCoordinates(PointerEvent& event) const;
    // True when an element of the page takes input.
    bool HasFocusables() const;

    // Focus.
    // Slot 255: the first active slot whose focused element serves every
    // slot; else the slot's focused element while the slot is active.
    Focusable* GetFocusedElement(uint8_t slot) const;
    // The record's focused element, without any test (none above slot 7).
    Focusable* GetFocus(uint8_t slot) const { return slot < kPlayerSlots ? m_aFocus[slot].m_pFocused : nullptr; }
    const FocusRecord* GetFocusRecord(uint8_t slot) const { return slot < kPlayerSlots ? &m_aFocus[slot] : nullptr; }
    // Whether the focus changed as asked; slot 255 sets every active slot.
    // A null or refused element changes nothing.
    bool SetFocus(uint8_t slot, Focusable* element);
    bool SetFocusChain(const FocusPath& path);
    bool MoveFocus(uint8_t slot, uint32_t direction);
    void TakeChainFocus(FocusPath& path, uint32_t depth);
    // Leaves the slot's focus path (cancelling a press first); false when
    // the slot had no focus.
    bool ClearFocus(uint8_t slot);
    // The default, else the first element that can take the slot's focus.
    bool FocusDefault(uint8_t slot);
    // FocusDefault for each slot of the mask; the mask of those that took.
    uint8_t ResetFocus(uint8_t slotMask);
    bool ComputeFocusChanges(const FocusPath& path, uint32_t direction, FocusChangeList& changes);
    void ApplyFocusChanges(FocusChangeList& changes);
    // No slot keeps the element as focus, hover or capture.
    void ForgetFocusable(Focusable* element);
    void SetElementEnabled(Focusable* element, bool enabled);
    Focusable* GetHovered(uint8_t slot) const;
    // A fresh press, of an element no active slot presses or captures.
    bool CanTakePress(const Focusable* element, const ButtonEvent* event) const;
    // The first active slot pressing (capturing) the element, else 8.
    uint8_t FindSlotPressing(const Focusable* element) const;
    uint8_t FindSlotCapturing(const Focusable* element) const;
    Focusable* FirstFocusableFor(uint8_t slot) const;
    Focusable* TopmostFocusableAt(Vector2D<short> position, uint8_t slot) const;
    void AddHandlerToFocusables(EventHandler* handler);
    void ClearFocusableHandlers();

    // Cursors drawn at the pointers, not owned; the last one is current.
    // PushCursor restarts the cursor and sets it playing as asked.
    void PushCursor(Cursor* cursor, bool playing);
    // The current cursor taken off, or null without one.
    Cursor* PopCursor();
    Cursor* GetCursor() const { return m_Cursors.empty() ? nullptr : m_Cursors.back(); }

    Focusable* m_pHostFocusable = nullptr;
    uint32_t m_uiStacks = 0;  // pushes not yet popped, over all stacks
    FocusRecord m_aFocus[kPlayerSlots];
    FocusLinkMap m_DefaultFocus;
    PendingFocusLinks m_PendingDefaultFocus;
    std::vector<Cursor*, Allocator<Cursor*>> m_Cursors;
    bool m_bCovered = false;
    bool m_bSingleGlobalSelection = true;

private:
    FocusRecord* Record(uint8_t slot) { return slot < kPlayerSlots ? &m_aFocus[slot] : nullptr; }
    // Marks the handler kind busy for the slot; false when it already was.
    bool Enter(uint8_t slot, uint8_t kind);
    void Leave(uint8_t slot, uint8_t kind);
    template <class Hook>
    bool CallPageHandlers(Hook&& hook);
    void FireInput(uint32_t event, const ButtonEvent* button, const PointerEvent* pointer);
};

}  // namespace quarn
