#pragma once
// The binding's factories and the classes they make in place of the
// framework's: materials holding an engine material, textures holding an
// engine texture record, images and rectangle shapes the engine draws, and
// bitmap fonts whose file is a bigfile record. Each bound class keeps its
// base's type record, so packages and casts see the framework class.
#include <cstdint>

#include "ui/binding/GUI_Image.h"
#include "ui/binding/GUI_Materials.h"
#include "ui/binding/GUI_RectShape.h"
#include "ui/core/Material.h"
#include "ui/package/Factory.h"
#include "ui/text/Font.h"
#include "ui/widgets/Image.h"

namespace quarn {

// A bitmap font whose file is a bigfile record. Listed in the font registry
// while it lives.
class PixmapFontZQV : public PixmapFont {
public:
    PixmapFontZQV();
    PixmapFontZQV(const PixmapFontZQV&) = delete;
    PixmapFontZQV& operator=(const PixmapFontZQV&) = delete;
    ~PixmapFontZQV() override;

    // The font loader's handler of a font record (the request the font made,
    // the bytes after the record's reference list, their number, the
    // directory entry): the font, or none. The font file is not read before
    // the UI draws through the engine: the record is refused with a message.
    static void* HandleRecord(void* request, const uint8_t* bytes, uint32_t size, int32_t entry);
};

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
