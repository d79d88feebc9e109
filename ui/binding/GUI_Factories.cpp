#include "ui/binding/GUI_Factories.h"

#include "engine/DBG/DBG.h"
#include "ui/binding/GUI_EngineBinding.h"
#include "ui/text/TextZQV.h"

namespace quarn {

// Constructed before any package loads, switched on and sized by the
// binding's package loader.
MemoryPool<MaterialZQV> MaterialZQV::s_Pool(1, 0, nullptr);
MemoryPool<TextureKOLM> TextureKOLM::s_Pool(0, 0, nullptr);
MemoryPool<ImageZQV> ImageZQV::s_Pool(1, 0, nullptr);
MemoryPool<RectShapeZQV> RectShapeZQV::s_Pool(1, 0, nullptr);

MaterialZQV::MaterialZQV() { GUI_g_stMaterialRegistry.Add(this); }

MaterialZQV::~MaterialZQV() { GUI_g_stMaterialRegistry.Remove(this); }

bool TextureKOLM::Load(const FileName*) { return false; }

Widget* WidgetFactoryZQV::CreateText() { return new TextZQV(); }

}  // namespace quarn
