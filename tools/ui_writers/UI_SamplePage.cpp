// The sample bigfile's UI package: one page "SamplePage" holding an image of
// the first sample texture and a bordered rectangle, which the walkers push
// on display stack 0 when they arrive, and the shared bitmap font.
#include "tools/ui_writers/UI_FontWriter.h"
#include "tools/ui_writers/UI_PackageWriter.h"

namespace uiwrite {

Package SamplePage() {
    Package p;
    p.name = "sample";
    // The material's file name is the texture record's key in hexadecimal.
    p.materials = {Material{"picture", "00100050", {0, 0, 1, 1}}};
    Element image;
    image.widgetClass = "Image";
    image.name = "picture";
    image.widget.material = Ref{true, NameId("picture"), ""};
    image.keyframes[0].state.word = 0x1;
    image.keyframes[0].state.rect[0] = 40;
    image.keyframes[0].state.rect[1] = 104;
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
    Area page;
    page.cls = "Page";
    page.name = kSamplePageName;
    page.rate = 10;
    page.elements = {image, shape};
    // The rich text "Greeting": "Hello " in red, then "world" in red bold,
    // on the sample font family.
    {
        Element greeting;
        greeting.widgetClass = "RichText";
        greeting.name = "Greeting";
        greeting.widget.text = u"Hello world";
        State& state = greeting.keyframes[0].state;
        state.word = 0x1;
        state.rect[0] = 60;
        state.rect[1] = 400;
        state.rect[2] = 300;
        state.rect[3] = 340;
        TextCommand font;
        font.cls = "FontTextCommand";
        font.family = Ref{true, NameId("regular"), ""};
        TextCommand red;
        red.cls = "ColorTextCommand";
        red.value = 0x0000FFu;  // red, green, blue bytes
        TextCommand first;
        first.cls = "TextStringTextCommand";
        first.value = 6;
        TextCommand bold;
        bold.cls = "BoldTextCommand";
        bold.value = 1;
        TextCommand second;
        second.cls = "TextStringTextCommand";
        second.value = 5;
        state.commands = {font, red, first, bold, second};
        page.elements.push_back(greeting);
    }
    p.areas.push_back(page);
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
