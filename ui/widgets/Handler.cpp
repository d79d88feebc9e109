/*
 * Defines the type info of the handler classes and asks a list of handlers to choose a focus.
 */
#include "ui/widgets/detail/Handler.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(Handler, EngineObject)
QUARN_DEFINE_TYPE_INFO(AreaHandler, Handler)
QUARN_DEFINE_TYPE_INFO(PageHandler, AreaHandler)
QUARN_DEFINE_TYPE_INFO(DrawHandler, Handler)
QUARN_DEFINE_TYPE_INFO(EventHandler, Handler)

void ReleaseEventHandlerRef(RefPtr<EventHandler>& reference) { reference = nullptr; }
void ReleaseDrawHandlerRef(RefPtr<DrawHandler>& reference) { reference = nullptr; }

// Asks from front to back and stops at the first enabled handler that answers true. A missing
// list, or none that accepts, gives false and leaves the choice to the caller.
bool DispatchChooseFocus(const HandlerList<EventHandler>* list, uint8_t slot, PageInstance* instance,
                         Focusable* focusable, Widget* widget, Focusable** chosen) {
    if (!list) return false;
    for (const RefPtr<EventHandler>& entry : *list)
        if (entry && entry->IsEnabled() && entry->OnChooseFocus(slot, instance, focusable, widget, chosen)) return true;
    return false;
}

}  // namespace quarn
