#include "ui/package/Engine.h"

namespace quarn {

QUARN_DEFINE_SINGLETON(Engine)
QUARN_DEFINE_SINGLETON(DuplicateAreaManager)
QUARN_DEFINE_SINGLETON(GenericObjectServer)
QUARN_DEFINE_TYPE_INFO(Engine, Singleton<Engine>)

}  // namespace quarn
