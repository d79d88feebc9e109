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
    // Bits 12-15.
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

    Widget* GetWidget() const { return m_pWidget; }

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

    InputType m_InputType{255};  // the input slot it answers, 255 any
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

    bool m_bSingleGlobalSelection = false;
};

}  // namespace quarn
