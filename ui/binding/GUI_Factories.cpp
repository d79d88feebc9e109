#include "ui/binding/detail/GUI_Factories.h"

#include "engine/foundation/debug/DBG.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/text/Texts.h"

namespace quarn {

// Constructed before any package loads, switched on and sized by the
// binding's package loader.
MemoryPool<TextureKOLM> TextureKOLM::s_Pool(0, 0, nullptr);
MemoryPool<ImageZQV> ImageZQV::s_Pool(1, 0, nullptr);
MemoryPool<RectShapeZQV> RectShapeZQV::s_Pool(1, 0, nullptr);

Widget* WidgetFactoryZQV::CreateText() { return new TextZQV(); }

}  // namespace quarn
