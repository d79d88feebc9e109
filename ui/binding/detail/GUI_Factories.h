#pragma once
// The binding's factories and the classes they make in place of the
// framework's: materials holding an engine material, textures holding an
// engine texture record, images and rectangle shapes the engine draws, and
// bitmap fonts whose file is a bigfile record. Each bound class keeps its
// base's type record, so packages and casts see the framework class.
#include <cstdint>

#include "ui/binding/detail/GUI_Image.h"
#include "ui/binding/detail/GUI_Materials.h"
#include "ui/binding/detail/GUI_PixmapFont.h"
#include "ui/binding/detail/GUI_RectShape.h"
#include "ui/core/Core.h"
#include "ui/package/Packages.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

class WidgetFactoryZQV : public WidgetFactory {
public:
    Material* CreateMaterial() override { return new MaterialZQV(); }
    Texture* CreateTexture() override { return new TextureKOLM(); }
    Widget* CreateImage() override { return new ImageZQV(); }
    Widget* CreateText() override;
    Widget* CreateRectShape() override { return new RectShapeZQV(); }
};

class FontFactoryZQV : public FontFactory {
public:
    Font* CreatePixmapFont() override { return new PixmapFontZQV(); }
    Font* CreateExternalFont() override { return new ExternalFont(); }
};

}  // namespace quarn
