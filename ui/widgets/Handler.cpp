#include "ui/widgets/Handler.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(Handler, EngineObject)
QUARN_DEFINE_TYPE_INFO(AreaHandler, Handler)
QUARN_DEFINE_TYPE_INFO(PageHandler, AreaHandler)
QUARN_DEFINE_TYPE_INFO(TextScrollerPageHandler, PageHandler)
QUARN_DEFINE_TYPE_INFO(DrawHandler, Handler)
QUARN_DEFINE_TYPE_INFO(TextScrollerDrawHandler, DrawHandler)
QUARN_DEFINE_TYPE_INFO(EventHandler, Handler)
QUARN_DEFINE_TYPE_INFO(TextScrollerEventHandler, EventHandler)

}  // namespace quarn
