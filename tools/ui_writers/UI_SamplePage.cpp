// The sample bigfile's UI package: one page "SamplePage" holding a
// rectangle, which the walkers push on display stack 0 when they arrive.
#include "tools/ui_writers/UI_FontWriter.h"
#include "tools/ui_writers/UI_PackageWriter.h"

namespace uiwrite {

Package SamplePage() {
    Package p;
    p.name = "sample";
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
    Area page;
    page.cls = "Page";
    page.name = kSamplePageName;
    page.rate = 10;
    page.elements = {shape};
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
