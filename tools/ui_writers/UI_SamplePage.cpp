// The sample bigfile's UI package: the menu, whose main page "SamplePage"
// the walkers push on display stack 0 when they arrive, holding besides the
// menu's widgets an image of the first sample texture, a bordered rectangle
// and a caption in the shared bitmap font.
#include "tools/ui_writers/detail/UI_FontWriter.h"
#include "tools/ui_writers/detail/UI_PackageWriter.h"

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
    // Its text is the string table's: the table key and the string's id.
    caption.widget.useStringId = true;
    caption.widget.tableId = kSampleStringTable;
    caption.widget.stringId = kSampleCaptionString;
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
    // The title the walkers set to their world's name, and an edit box whose
    // entry field and cursor follow the page's time.
    {
        const Ref family{true, NameId("regular"), ""};
        Element title;
        title.widgetClass = "Text";
        title.name = "Title";
        title.widget.family = family;
        title.keyframes[0].state.rect[0] = 40;
        title.keyframes[0].state.rect[1] = 600;
        title.keyframes[0].state.rect[2] = 8;
        title.keyframes[0].state.rect[3] = 32;
        page.elements.push_back(title);

        AreaLink synced;
        synced.strategy = "SyncTimingStrategy";
        synced.packageId = NameId("sample");
        synced.hasArea = true;
        Element edit;
        edit.widgetClass = "EditBox";
        edit.name = "EntryBox";
        edit.widget.stringLimit = 24;
        edit.widget.hasLink = {true, true};
        edit.widget.links = {synced, synced};
        edit.widget.links[0].areaId = NameId("EntryField");
        edit.widget.links[1].areaId = NameId("EntryCursor");
        edit.keyframes[0].state.x = 40;
        edit.keyframes[0].state.y = 360;
        edit.hasCaller = true;
        edit.caller.cls = "ActionExecuterEditbox";
        page.elements.push_back(edit);

        Area field;
        field.cls = "Button";
        field.name = "EntryField";
        field.rate = 10;
        field.frames = {0, 1, 2, 3, 4, 5};
        Element box;
        box.widgetClass = "RectShape";
        box.name = "EntryFrame";
        box.widget.outline = true;
        box.keyframes[0].state.rect[1] = 240;
        box.keyframes[0].state.rect[3] = 24;
        box.keyframes[0].state.outlineWeight = 1;
        box.keyframes[0].state.outlineColour = 0xFFFFFFFFu;
        Element entry;
        entry.widgetClass = "Text";
        entry.name = "EntryText";
        entry.widget.family = family;
        entry.keyframes[0].state.rect[0] = 4;
        entry.keyframes[0].state.rect[1] = 236;
        entry.keyframes[0].state.rect[2] = 4;
        entry.keyframes[0].state.rect[3] = 20;
        field.elements = {box, entry};
        Area cursor;
        cursor.name = "EntryCursor";
        cursor.rate = 10;
        Element bar;
        bar.widgetClass = "RectShape";
        bar.name = "CursorBar";
        bar.keyframes[0].state.rect[0] = 0;
        bar.keyframes[0].state.rect[1] = 2;
        bar.keyframes[0].state.rect[2] = -12;
        bar.keyframes[0].state.rect[3] = 0;
        cursor.elements = {bar};
        p.areas.push_back(field);
        p.areas.push_back(cursor);
    }
    // Keys walk the page too: "volume" goes up to "start", "levels" right to
    // the edit box, and the edit box up to "volume" and left to "levels".
    for (Element& element : page.elements) {
        if (element.name == "volume") element.navigation.push_back({255, 0, NameId("start")});
        if (element.name == "levels") element.navigation.push_back({255, 3, NameId("EntryBox")});
        if (element.name == "EntryBox") {
            element.navigation.push_back({255, 0, NameId("volume")});
            element.navigation.push_back({255, 2, NameId("levels")});
        }
    }
    // The package's string table, whose first string the caption shows.
    p.hasStrings = true;
    p.stringTableId = kSampleStringTable;
    p.strings = {String{kSampleCaptionString, u"Kolm sample menu"}};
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
