#pragma once
// The text scroller: scrolls a text element vertically in fixed steps on a
// timer while one of two keys is held, by writing the text state's absolute
// Y offset before each draw. Page code attaches it through its three
// handlers (page tick, keys, draw). Also the command relation lookup of the
// rich-text commands: which property commands act on which object commands.
#include <cstdint>

#include "ui/core/Core.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

class Element;

class TextScroller {
public:
    enum Mode : int8_t { kStopped = 0, kBack = 1, kForward = 2 };

    TextScroller(Element* element, int32_t intervalMs, int8_t step, bool resetAtEnd)
        : m_pElement(element), m_iInterval(intervalMs), m_cStep(step), m_bResetAtEnd(resetAtEnd) {}
    virtual ~TextScroller() = default;

    void SetElement(Element* element) { m_pElement = element; }
    Element* GetElement() const { return m_pElement; }
    void SetInterval(int32_t intervalMs) { m_iInterval = intervalMs; }
    void SetStep(int8_t step) { m_cStep = step; }
    void SetResetAtEnd(bool on) { m_bResetAtEnd = on; }
    // The low 4 bits, read as a signed number: modes other than 0-2 count
    // time but move nothing.
    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_iMode; }
    int16_t GetOffset() const { return m_sOffset; }
    void Reset() {
        m_iMode = kStopped;
        m_iAccumulated = 0;
        m_sOffset = 0;
    }
    // At most one step per tick once the interval is reached; what is left
    // of the elapsed time beyond it is dropped.
    void Tick(int32_t elapsedMs);
    // Back never goes above the top (offset 0).
    void StepBack();
    // Forward only while the text overflows its box; at the end, with the
    // reset flag, the scroller stops and goes back to the top.
    void StepForward();

private:
    Element* m_pElement;
    int32_t m_iInterval;
    int32_t m_iAccumulated = 0;
    int8_t m_cStep;
    int16_t m_sOffset = 0;
    int32_t m_iMode = kStopped;
    bool m_bResetAtEnd;
};

class TextScrollerPageHandler : public PageHandler {
    QUARN_TYPE_INFO(TextScrollerPageHandler, PageHandler)

public:
    explicit TextScrollerPageHandler(TextScroller* scroller = nullptr, uint8_t enabled = 1)
        : PageHandler(enabled), m_pScroller(scroller) {}
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    // Ticks the scroller; false, so the page's other handlers still run.
    bool OnPageTick(Page* page, uint32_t stepMs) override;

    TextScroller* m_pScroller;
};

class TextScrollerEventHandler : public EventHandler {
    QUARN_TYPE_INFO(TextScrollerEventHandler, EventHandler)

public:
    explicit TextScrollerEventHandler(TextScroller* scroller = nullptr, uint32_t backCode = 0, uint32_t forwardCode = 0,
                                      uint8_t enabled = 1)
        : EventHandler(enabled), m_pScroller(scroller), m_uiBackCode(backCode), m_uiForwardCode(forwardCode) {}
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    // Either code starts the scroller its way (back tested first); another
    // key is left to the element's other handlers.
    bool OnButtonDown(Focusable* element, const ButtonEvent& event) override;
    // Either code stops the scroller whatever its mode.
    bool OnButtonUp(Focusable* element, const ButtonEvent& event) override;

    TextScroller* m_pScroller;
    uint32_t m_uiBackCode;
    uint32_t m_uiForwardCode;
};

class TextScrollerDrawHandler : public DrawHandler {
    QUARN_TYPE_INFO(TextScrollerDrawHandler, DrawHandler)

public:
    explicit TextScrollerDrawHandler(TextScroller* scroller = nullptr, uint8_t enabled = 1)
        : DrawHandler(enabled), m_pScroller(scroller) {}
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    // The scrolled text's state takes the scroller's offset; false.
    bool OnBeforeDraw(Element* element) override;

    TextScroller* m_pScroller;
};

// Whether a text property command of the first type acts on a text object
// command of the second: the relation of the command types, exact types
// only on the object side, inherited from the nearest ancestor on the
// property side. False for a type the relation does not know.
bool IsTextCommandRelated(const TypeInfo* propertyCommand, const TypeInfo* objectCommand);

}  // namespace quarn
