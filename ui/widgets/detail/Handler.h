#pragma once
// Handlers: objects that the program attaches to focusable elements,
// elements, areas and pages to be told of their events. Each hook answers
// false in the class that declares it; a derived handler overrides the hooks
// it cares about. Counted: every list that holds one holds a reference.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "ui/core/Core.h"

namespace quarn {

class Area;
class Element;
class Focusable;
class Page;
class PageInstance;
class Widget;
struct ButtonEvent;
struct PointerEvent;

class Handler : public EngineObject, public RefCounted {
    QUARN_TYPE_INFO(Handler, EngineObject)
    QUARN_HOOK_OPERATORS()

public:
    // Every handler the framework makes passes 1; a handler whose byte is 0
    // is passed over by every dispatch.
    explicit Handler(uint8_t enabled = 1) : m_ucEnabled(enabled) {}
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    bool IsEnabled() const { return m_ucEnabled != 0; }

    uint8_t m_ucEnabled;
};

class EventHandler : public Handler {
    QUARN_TYPE_INFO(EventHandler, Handler)

public:
    explicit EventHandler(uint8_t enabled = 1) : Handler(enabled) {}
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    virtual bool OnFocusGained(Focusable*) { return false; }
    virtual bool OnFocusLost(Focusable*) { return false; }
    virtual bool OnValidate(Focusable*) { return false; }
    virtual bool OnCancel(Focusable*) { return false; }
    // A handler answering true has stored the chosen element through `chosen`.
    virtual bool OnChooseFocus(uint8_t /*slot*/, PageInstance*, Focusable*, Widget*, Focusable** /*chosen*/) {
        return false;
    }
    virtual bool OnButtonDown(Focusable*, const ButtonEvent&) { return false; }
    virtual bool OnButtonUp(Focusable*, const ButtonEvent&) { return false; }
    virtual bool OnPointerDown(Focusable*, const PointerEvent&) { return false; }
    virtual bool OnPointerUp(Focusable*, const PointerEvent&) { return false; }
    virtual bool OnPointerOther(Focusable*, const PointerEvent&) { return false; }
    virtual bool OnPointerMove(Focusable*, const PointerEvent&) { return false; }
    virtual bool OnPointerEnter(Focusable*, const PointerEvent&) { return false; }
    virtual bool OnPointerLeave(Focusable*, const PointerEvent&) { return false; }
};

class AreaHandler : public Handler {
    QUARN_TYPE_INFO(AreaHandler, Handler)

public:
    explicit AreaHandler(uint8_t enabled = 1) : Handler(enabled) {}
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    virtual bool OnBeforeDraw(Area*) { return false; }
    virtual bool OnAfterDraw(Area*) { return false; }
};

class PageHandler : public AreaHandler {
    QUARN_TYPE_INFO(PageHandler, AreaHandler)

public:
    explicit PageHandler(uint8_t enabled = 1) : AreaHandler(enabled) {}
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    virtual bool OnPageActivated(Page*) { return false; }
    virtual bool OnPageDeactivated(Page*) { return false; }
    virtual bool OnPageCovered(Page*, Page* /*covering*/) { return false; }
    virtual bool OnPageUncovered(Page*, Page* /*removed*/) { return false; }
    virtual bool OnPageTick(Page*, uint32_t /*stepMs*/) { return false; }
    virtual bool OnButtonDown(Page*, const ButtonEvent&) { return false; }
    virtual bool OnButtonUp(Page*, const ButtonEvent&) { return false; }
    virtual bool OnPointerDown(Page*, const PointerEvent&) { return false; }
    virtual bool OnPointerUp(Page*, const PointerEvent&) { return false; }
    virtual bool OnPointerOther(Page*, const PointerEvent&) { return false; }
    virtual bool OnPointerMove(Page*, const PointerEvent&) { return false; }
    virtual bool OnPointerEnter(Page*, const PointerEvent&) { return false; }
    virtual bool OnPointerLeave(Page*, const PointerEvent&) { return false; }
};

class DrawHandler : public Handler {
    QUARN_TYPE_INFO(DrawHandler, Handler)

public:
    explicit DrawHandler(uint8_t enabled = 1) : Handler(enabled) {}
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    virtual bool OnBeforeDraw(Element*) { return false; }
    virtual bool OnAfterDraw(Element*) { return false; }
};

// A list of counted handler references, created by its holder on first use.
template <class H>
using HandlerList = std::vector<RefPtr<H>, Allocator<RefPtr<H>>>;

// Appends a counted reference, creating the list on first use.
template <class H>
void AppendHandler(HandlerList<H>*& list, H* handler) {
    if (!list) list = new HandlerList<H>();
    list->emplace_back(handler);
}

// The last reference, out of the list; none without a list or entry. With
// `freeEmptied` a list left empty is freed.
template <class H>
RefPtr<H> PopLastHandler(HandlerList<H>*& list, bool freeEmptied) {
    if (!list || list->empty()) return nullptr;
    RefPtr<H> last = std::move(list->back());
    list->pop_back();
    if (freeEmptied && list->empty()) {
        delete list;
        list = nullptr;
    }
    return last;
}

// Releases one reference held in an event-handler or draw-handler list.
void ReleaseEventHandlerRef(RefPtr<EventHandler>& reference);
void ReleaseDrawHandlerRef(RefPtr<DrawHandler>& reference);

// Asks `hook` of each enabled handler of kind H in the list, from the last
// attached to the first, passing over null entries and other kinds; stops at
// the first true answer, which it returns. No list: false.
template <class H, class Entry, class Hook>
bool DispatchLastToFirst(const HandlerList<Entry>* list, Hook&& hook) {
    if (!list) return false;
    for (size_t i = list->size(); i-- > 0;) {
        if (i >= list->size()) continue;  // a hook took entries out
        Entry* entry = (*list)[i].Get();
        if (!entry || !entry->IsEnabled()) continue;
        // A list of the hook's own kind needs no type test (element draws walk
        // one every frame).
        H* handler;
        if constexpr (std::is_same_v<H, Entry>)
            handler = entry;
        else
            handler = static_cast<H*>(entry->CastTo(&H::s_TypeInfo));
        if (handler && hook(*handler)) return true;
    }
    return false;
}

// The order of focus choice: first attached to last, enabled handlers only.
bool DispatchChooseFocus(const HandlerList<EventHandler>* list, uint8_t slot, PageInstance* instance,
                         Focusable* focusable, Widget* widget, Focusable** chosen);

}  // namespace quarn
