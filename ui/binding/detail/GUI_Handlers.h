#pragma once
// The generic handlers through which the AI module learns what happened in
// the UI: each hook appends one event naming its object to the UI event list
// and consumes the notification. The binding engine keeps one of each
// family, made on first attach; the calls below hand them to the focusables
// of a page or the elements of an area, or take every handler away again.
#include <cstdint>

#include "ui/binding/detail/GUI_Commands.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

class GUI_GenericEventHandler : public EventHandler {
    QUARN_TYPE_INFO(GUI_GenericEventHandler, EventHandler)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    bool OnFocusGained(Focusable* element) override;  // posts 1
    bool OnFocusLost(Focusable* element) override;    // posts 2
    bool OnValidate(Focusable* element) override;     // activated: posts 0 with value 0
    bool OnCancel(Focusable* element) override;       // second activation: posts 3
};

class GUI_GenericDrawHandler : public DrawHandler {
    QUARN_TYPE_INFO(GUI_GenericDrawHandler, DrawHandler)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    bool OnBeforeDraw(Element* element) override;  // posts 5
    bool OnAfterDraw(Element* element) override;   // posts 6
};

class GUI_GenericPageHandler : public PageHandler {
    QUARN_TYPE_INFO(GUI_GenericPageHandler, PageHandler)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    bool OnPageActivated(Page* page) override;         // posts 7
    bool OnPageDeactivated(Page* page) override;       // posts 8
    bool OnPageCovered(Page* page, Page*) override;    // posts 9
    bool OnPageUncovered(Page* page, Page*) override;  // posts 10
    // Posts 11 with the float's bits as the value.
    virtual bool OnPageValue(Page* page, float value);
};

}  // namespace quarn

// False when the id does not resolve to an area. The event handler goes to
// every focusable element of the page, the draw handler to every element of
// the area; attaching twice adds it twice, and since the first consumes the
// notification each still posts one event.
bool GUI_fn_bAttachGenericEventHandler(quarn::ObjectId ulPage);
// Every focusable of the page drops all its event handlers, the generic one
// or not.
bool GUI_fn_bDetachEventHandlers(quarn::ObjectId ulPage);
bool GUI_fn_bAttachGenericDrawHandler(quarn::ObjectId ulArea);
bool GUI_fn_bDetachDrawHandlers(quarn::ObjectId ulArea);
// Makes the engine's page handler when it has none; the page does not get
// it.
bool GUI_fn_bAttachGenericPageHandler(quarn::ObjectId ulPage);
