#pragma once
// The layout tree: areas hold elements, an element shows one widget and
// carries keyframes, each keyframe holding a state. Pages are areas that
// take the focus, buttons and check boxes areas with state frames, cursors
// areas with a hot spot. Focusable elements take input.
#include <cstdint>
#include <vector>

#include "ui/core/Memory.h"
#include "ui/core/UserData.h"
#include "ui/core/Values.h"
#include "ui/core/Visitor.h"
#include "ui/widgets/Action.h"

namespace quarn {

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
    int32_t GetFrameIndex() const;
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

    enum Flags : uint8_t { kEnabled = 1, kDuplicatedWithArea = 2 };

    Element() = default;
    // Deletes the widget and the keyframes.
    ~Element() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // Id, flags and the element's value bits; its widget, keyframes and
    // executer are the cloner's.
    void CopyFrom(const EngineObject& source) override;

    Widget* GetWidget() const { return m_pWidget; }
    // The first keyframe with the Id, or none.
    Keyframe* FindKeyframeById(Id id) const;
    // Inserts the keyframe before the first one with a greater frame index,
    // so equal indexes keep their insertion order; the element owns it.
    void AddKeyframe(Keyframe* keyframe);

    uint8_t m_ucFlags = kEnabled;
    uint32_t m_uiKeyframeWord = 0;
    Widget* m_pWidget = nullptr;
    ActionCaller m_Caller;
    std::vector<Keyframe*, Allocator<Keyframe*>> m_Keyframes;
};

class Focusable : public Element {
    QUARN_TYPE_INFO_PROPERTIES(Focusable, Element)

public:
    static MemoryPool<Focusable> s_Pool;
    QUARN_POOLED_OPERATORS(Focusable)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    void CopyFrom(const EngineObject& source) override;

    // Neighbours by key direction + 5 x input slot, slot 255 (any) counting as 8.
    static constexpr uint32_t kNeighbourKeys = 45;
    static uint32_t NeighbourKey(uint8_t slot, uint8_t direction);

    // Keeps the element Id under its key until ResolveNeighbours; a later
    // entry with the same key replaces the earlier. A slot above 7 other
    // than 255, or a direction above 4, names no key and is dropped.
    void AddNeighbourId(uint8_t slot, uint8_t direction, Id id);
    // Each pending Id becomes the focusable of the owner area with that Id
    // (none when absent or not focusable); the pending entries are dropped.
    void ResolveNeighbours();
    Focusable* GetNeighbour(uint8_t slot, uint8_t direction) const;

    InputType m_InputType{255};  // the input slot it answers, 255 any
    Id m_aPendingNeighbours[kNeighbourKeys] = {};
    Focusable* m_apNeighbours[kNeighbourKeys] = {};
    bool m_bPressed = false;
    bool m_bSelected = false;
    bool m_bMouseOver = false;
};

class Checkable : public Focusable {
    QUARN_TYPE_INFO_PROPERTIES(Checkable, Focusable)

public:
    static MemoryPool<Checkable> s_Pool;
    QUARN_POOLED_OPERATORS(Checkable)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    bool m_bChecked = false;
};

class Radioable : public Checkable {
    QUARN_TYPE_INFO(Radioable, Checkable)

public:
    static MemoryPool<Radioable> s_Pool;
    QUARN_POOLED_OPERATORS(Radioable)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
};

class PageFocusable : public Focusable {
    QUARN_TYPE_INFO(PageFocusable, Focusable)

public:
    static MemoryPool<PageFocusable> s_Pool;
    QUARN_POOLED_OPERATORS(PageFocusable)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
};

class Area : public UserData {
    QUARN_TYPE_INFO_PROPERTIES(Area, UserData)

public:
    static MemoryPool<Area> s_Pool;
    QUARN_POOLED_OPERATORS(Area)

    Area() = default;
    // Deletes the elements.
    ~Area() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // Area settings: Id, frame duration, source Id, rectangles and time,
    // and what the area's class adds (button and check-box frames, the
    // cursor's hot spot, a page's selection mode and focus Ids). Elements,
    // executer and user data are the cloner's.
    void CopyFrom(const EngineObject& source) override;
    // Appends the element; the area becomes its owner unless an owner with
    // the area's source Id holds it already.
    virtual void AddElement(Element* element);
    // Takes the element out of the list without deleting it; its owner
    // stays. False when the area does not hold it.
    bool RemoveElement(Element* element);
    // The first element with the Id, or none.
    Element* FindElementById(Id id) const;
    // Stores the time; the frame derivation and the elements' timelines
    // come with the drawing.
    void SetTime(uint32_t time, uint8_t update, uint8_t third);
    void SetRect(const Rect& rect) { m_Rect = rect; }
    // Binds every scrollable widget that names a slider element by Id to
    // the focusable element of the area with that Id (none when absent).
    void RelinkScrollElements();

    // FRAME_RATE: 1000 / frame duration.
    RefPtr<AnonymousType> GetFrameRateProperty(AnonymousType* qualifier);
    void SetFrameRateProperty(AnonymousType* value, AnonymousType* qualifier);
    // Answers 0 for a rate in (0, 1000] that survives the conversion to a
    // 16-bit duration; 2 (with a message) when the conversion changes it;
    // 1 (with a message, and the value replaced when fixing) outside.
    int ValidateFrameRate(AnonymousType* value, AnonymousType* qualifier, uint8_t fix, AnonymousType* fallback,
                          String* messageSink);

    uint16_t m_usFrameDuration = 100;
    Id m_SourceId;
    Rect m_Rect;  // all 0: the bounds come from the elements
    Rect m_StaticBoundingBox;
    bool m_bBoundingBoxType = false;
    uint32_t m_uiTime = 0;
    bool m_bPlaying = false;
    ActionCaller m_Caller;
    std::vector<Element*, Allocator<Element*>> m_Elements;
};

class Button : public Area {
    QUARN_TYPE_INFO(Button, Area)

public:
    static MemoryPool<Button> s_Pool;
    QUARN_POOLED_OPERATORS(Button)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // Start frames of the button's six states.
    uint32_t m_auiStateFrames[6] = {};
};

class CheckBox : public Button {
    QUARN_TYPE_INFO(CheckBox, Button)

public:
    static MemoryPool<CheckBox> s_Pool;
    QUARN_POOLED_OPERATORS(CheckBox)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // A check box reads its twelve state start frames here instead.
    uint32_t m_auiCheckStateFrames[12] = {};
};

// The pointer's hot spot, kept as the drawing offset.
struct CursorProperties {
    int16_t m_sX = 0;
    int16_t m_sY = 0;
};

class Cursor : public Area {
    QUARN_TYPE_INFO(Cursor, Area)

public:
    static MemoryPool<Cursor> s_Pool;
    QUARN_POOLED_OPERATORS(Cursor)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    CursorProperties m_Properties;
};

class Page : public Area {
    QUARN_TYPE_INFO_PROPERTIES(Page, Area)

public:
    static MemoryPool<Page> s_Pool;
    QUARN_POOLED_OPERATORS(Page)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // Focus entry of an input slot (255 any): kept by Id under the key
    // 5 x slot + 4 until ResolveFocusIds; a later entry replaces the earlier.
    void AddFocusEntry(uint8_t slot, Id id);
    // Pending Ids become the page's focusables (none when absent or not
    // focusable); false when any is missing.
    bool ResolveFocusIds();
    Focusable* GetFocusEntry(uint8_t slot) const;
    void SetHostFocusable(Focusable* focusable) { m_pHostFocusable = focusable; }
    Focusable* GetHostFocusable() const { return m_pHostFocusable; }

    bool m_bSingleGlobalSelection = false;
    Id m_aPendingFocus[Focusable::kNeighbourKeys] = {};
    Focusable* m_apFocus[Focusable::kNeighbourKeys] = {};
    Focusable* m_pHostFocusable = nullptr;
};

}  // namespace quarn
