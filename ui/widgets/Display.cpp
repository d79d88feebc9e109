#include "ui/widgets/Display.h"

namespace quarn {

QUARN_DEFINE_SINGLETON(DisplayStack)
QUARN_DEFINE_SINGLETON(MatrixStack)
QUARN_DEFINE_SINGLETON(Interpolator)
QUARN_DEFINE_SINGLETON(Render)
QUARN_DEFINE_SINGLETON(KeyMapper)
QUARN_DEFINE_SINGLETON(TimingStrategyManager)
QUARN_DEFINE_TYPE_INFO(DisplayStack, Singleton<DisplayStack>)
QUARN_DEFINE_TYPE_INFO(MatrixStack, Singleton<MatrixStack>)
DisplayStack* DisplayStack::s_pInstance = nullptr;

}  // namespace quarn
