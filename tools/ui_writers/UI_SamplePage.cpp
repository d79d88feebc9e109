// The sample bigfile's UI package: the menu, whose main page "SamplePage"
// the walkers push on display stack 0 when they arrive, holding besides the
// menu's widgets an image of the first sample texture, a bordered rectangle
// and a caption in the shared bitmap font.
#include "tools/ui_writers/UI_FontWriter.h"
#include "tools/ui_writers/UI_PackageWriter.h"

namespace uiwrite {

Package SamplePage() {
    Package p = Menu("sample", kSamplePageName, false);
    Area& page = p.areas.front();
    // The material's file name is the texture record's key in hexadecimal.
    p.materials = {Material{"picture", "00100050", {0, 0, 1, 1}}};
    Element image;
    image.widgetClass = "Image";
    image.name = "picture";
    image.widget.material = Ref{true, NameId("picture"), ""};
    image.keyframes[0].state.word = 0x1;
    image.keyframes[0].state.rect[0] = 520;
    image.keyframes[0].state.rect[1] = 584;
    image.keyframes[0].state.rect[2] = 40;
    image.keyframes[0].state.rect[3] = 104;
    Element shape;
    shape.widgetClass = "RectShape";
    shape.name = "panel";
    // A translucent band along the bottom of the 640 by 480 display.
    shape.keyframes[0].state.word = 0x1;
    shape.keyframes[0].state.colour = 0x80204060u;
    for (uint32_t& corner : shape.keyframes[0].state.corners) corner = 0x80204060u;
    shape.keyframes[0].state.rect[0] = 40;
    shape.keyframes[0].state.rect[1] = 600;
    shape.keyframes[0].state.rect[2] = 400;
    shape.keyframes[0].state.rect[3] = 460;
    shape.widget.outline = true;
    shape.keyframes[0].state.outlineWeight = 2;
    shape.keyframes[0].state.outlineColour = 0xFFFFFFFFu;
    Element caption;
    caption.widgetClass = "Text";
    caption.name = kSampleCaptionName;
    caption.widget.text = u"Kolm sample menu";
    caption.widget.family = Ref{true, NameId("regular"), ""};
    State& text = caption.keyframes[0].state;
    text.word = 0x1;
    text.rect[0] = 60;
    text.rect[1] = 580;
    text.rect[2] = 416;
    text.rect[3] = 446;
    text.fontSize = 16;
    text.leading = 16;
    page.elements.push_back(image);
    page.elements.push_back(shape);
    page.elements.push_back(caption);
    // The shared bitmap font (its file name is its record's key) and the
    // family that names it.
    p.sharedFonts = {SharedFont{"PixmapFont", kSampleFontName, "001000E1"}};
    p.families = {FontFamily{"regular", kSampleFontName, ""}};
    return p;
}

FontFile SampleFont() {
    FontFile f = AsciiFont(kSampleFontName, "001000E2", 256, 128, 16, 12);
    f.version = 160;
    return f;
}

}  // namespace uiwrite
