/*
 * Turns UI callbacks into entries of GUI_g_stUIEventList. The handler classes at the top pass a
 * kind number, the object's id and, for page values, the value's bits to Post. The functions below
 * resolve an id to an area and add the engine's handler of a family to its elements or take
 * handlers off them. EngineHandler makes a handler on first use and keeps it in an EngineZQV slot,
 * so later calls share it.
 */
#include "ui/binding/detail/GUI_Handlers.h"

#include <cstring>

#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_UIEventList.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(GUI_GenericEventHandler, EventHandler)
QUARN_DEFINE_TYPE_INFO(GUI_GenericDrawHandler, DrawHandler)
QUARN_DEFINE_TYPE_INFO(GUI_GenericPageHandler, PageHandler)

namespace {

// A null object posts id 0 rather than dropping the event. The result is true whatever was posted,
// and the callbacks below pass it on as their own.
bool Post(uint32_t kind, const NamedObject* object, uint32_t value = 0) {
    GUI_g_stUIEventList.Append(UIEvent{kind, value, object ? static_cast<uint32_t>(object->GetId()) : 0u});
    return true;
}

}  // namespace

bool GUI_GenericEventHandler::OnFocusGained(Focusable* element) { return Post(1, element); }
bool GUI_GenericEventHandler::OnFocusLost(Focusable* element) { return Post(2, element); }
bool GUI_GenericEventHandler::OnValidate(Focusable* element) { return Post(0, element); }
bool GUI_GenericEventHandler::OnCancel(Focusable* element) { return Post(3, element); }

bool GUI_GenericDrawHandler::OnBeforeDraw(Element* element) { return Post(5, element); }
bool GUI_GenericDrawHandler::OnAfterDraw(Element* element) { return Post(6, element); }

bool GUI_GenericPageHandler::OnPageActivated(Page* page) { return Post(7, page); }
bool GUI_GenericPageHandler::OnPageDeactivated(Page* page) { return Post(8, page); }
bool GUI_GenericPageHandler::OnPageCovered(Page* page, Page*) { return Post(9, page); }
bool GUI_GenericPageHandler::OnPageUncovered(Page* page, Page*) { return Post(10, page); }
bool GUI_GenericPageHandler::OnPageValue(Page* page, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Post(11, page, bits);
}

}  // namespace quarn

namespace {

using namespace quarn;

Area* HandlerArea(ObjectId id) { return id == kNoObjectId ? nullptr : ResolveAreaId(id); }

// The engine's handler of the family, made (with the engine's reference)
// when it has none. None without a binding engine.
template <class H>
H* EngineHandler(Handler* EngineZQV::*slot) {
    EngineZQV* engine = EngineZQV::Get();
    if (!engine) return nullptr;
    // A filled slot is used as it is. The cast below is unchecked, so a slot must only ever be
    // asked for with the handler class it was first filled with.
    if (!(engine->*slot)) {
        H* handler = new H();
        handler->AddRef();
        engine->*slot = handler;
    }
    return static_cast<H*>(engine->*slot);
}

}  // namespace

bool GUI_fn_bAttachGenericEventHandler(ObjectId ulPage) {
    Area* page = HandlerArea(ulPage);
    if (!page) return false;
    GUI_GenericEventHandler* handler = EngineHandler<GUI_GenericEventHandler>(&EngineZQV::m_pEventHandler);
    // Only an unresolved page gives false; without an engine nothing is attached and the call
    // still succeeds.
    if (!handler) return true;
    for (Element* element : page->m_Elements)
        if (IsKindOfType(element, Focusable::s_TypeInfo)) static_cast<Focusable*>(element)->AddEventHandler(handler);
    return true;
}

bool GUI_fn_bDetachEventHandlers(ObjectId ulPage) {
    Area* page = HandlerArea(ulPage);
    if (!page) return false;
    // No handler is named here, so the removal is not limited to the generic one.
    for (Element* element : page->m_Elements)
        if (IsKindOfType(element, Focusable::s_TypeInfo)) static_cast<Focusable*>(element)->RemoveAllEventHandlers();
    return true;
}

bool GUI_fn_bAttachGenericDrawHandler(ObjectId ulArea) {
    Area* area = HandlerArea(ulArea);
    if (!area) return false;
    GUI_GenericDrawHandler* handler = EngineHandler<GUI_GenericDrawHandler>(&EngineZQV::m_pDrawHandler);
    if (!handler) return true;
    // Any non-null element takes a draw handler; unlike the event handlers, there is no Focusable
    // test.
    for (Element* element : area->m_Elements)
        if (element) element->AddDrawHandler(handler);
    return true;
}

bool GUI_fn_bDetachDrawHandlers(ObjectId ulArea) {
    Area* area = HandlerArea(ulArea);
    if (!area) return false;
    for (Element* element : area->m_Elements)
        if (element) element->ClearDrawHandlers();
    return true;
}

bool GUI_fn_bAttachGenericPageHandler(ObjectId ulPage) {
    Area* page = HandlerArea(ulPage);
    if (!page) return false;
    // Nothing is added to the page itself: its id is only checked, and the call makes sure the
    // engine's page handler slot is filled.
    EngineHandler<GUI_GenericPageHandler>(&EngineZQV::m_pPageHandler);
    return true;
}
