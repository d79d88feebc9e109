// A package that uses every record family of the format.
#include "tools/ui_writers/detail/UI_PackageWriter.h"

namespace uiwrite {

namespace {

// Kind 2 makes the writer take the value from word as four bytes.
Item IntItem(const std::string& name, uint32_t value) {
    Item item;
    item.name = name;
    item.kind = 2;
    item.word = value;
    return item;
}

// One entry for each payload form that Items can write. A kind has to be paired with the field
// that Items reads for it, since the other fields are ignored.
std::vector<Item> EveryKind() {
    std::vector<Item> items;
    items.push_back(IntItem("count", 7));
    Item real;
    real.name = "speed";
    real.kind = 7;
    real.real = 1.5f;
    items.push_back(real);
    Item flag;
    flag.name = "visible";
    flag.kind = 12;
    // Kind 12 shares the word field with kind 2 but goes out as a single byte.
    flag.word = 1;
    items.push_back(flag);
    Item text;
    text.name = "caption";
    text.kind = 16;
    text.text = "hello";
    items.push_back(text);
    Item area;
    area.name = "target";
    area.kind = 17;
    // The ids form a path from the package down to the target, so the links below grow by one id
    // per level: two for an area, three for an element, four for a keyframe.
    area.link = {"Area", {NameId("sample"), NameId("menu")}};
    items.push_back(area);
    // Copying the area entry is just a start; name, kind and link are all replaced.
    Item element = area;
    element.name = "button";
    element.kind = 18;
    element.link = {"Element", {NameId("sample"), NameId("menu"), NameId("title")}};
    items.push_back(element);
    Item keyframe;
    keyframe.name = "start";
    keyframe.kind = 21;
    // Names the first keyframe that Make gives the "title" element of the "menu" page.
    keyframe.link = {"Keyframe", {NameId("sample"), NameId("menu"), NameId("title"), NameId("first")}};
    items.push_back(keyframe);
    Item string;
    string.name = "label";
    string.kind = 19;
    // Table 5 and string 1 match the string table that Sample defines, where the text is "Once
    // upon a time".
    string.table = 5;
    string.string = 1;
    items.push_back(string);
    Item pointer;
    pointer.name = "host";
    // This kind has no payload, so the entry ends after its name and kind.
    pointer.kind = 20;
    items.push_back(pointer);
    return items;
}

// The same three actions and three lists serve whichever class is passed in. It should be one of
// the event-carrying classes, because Caller drops the lists for plain ActionExecuter.
Executer Events(const std::string& cls) {
    Executer executer;
    executer.cls = cls;
    executer.actions = {Action{"Stop", "stop", {}}, Action{"PushPage", "push", {IntItem("page", 1)}},
                        Action{"Unknown", "plain", {}}};
    // Written as the words 3, 2, 2, 0, 0, 1, 1: the number of lists, then each list behind its
    // length. The entries stay within 0 to 2, the positions of the three actions, and the empty
    // middle list covers the zero-length case.
    executer.events = {{2, 0}, {}, {1}};
    return executer;
}

// Builds an element with two keyframes at frames 0 and 10. Callers rely on keyframes[0] being the
// first one when they add commands or an executer to it.
Element Make(const std::string& widget, const std::string& name) {
    Element element;
    element.widgetClass = widget;
    element.name = name;
    Keyframe first;
    first.name = "first";
    first.frame = 0;
    Keyframe second;
    second.name = "second";
    second.frame = 10;
    second.interpolation = 1;
    // The second keyframe moves the widget: its position channels are set.
    second.state.word = 0xF06;
    // Position is set both as x and in the rectangle because StateRecord writes one or the other,
    // depending on the widget's state class.
    second.state.x = 40;
    second.state.rect[0] = 40;
    second.state.rect[1] = 60;
    element.keyframes = {first, second};
    return element;
}

// The ids are hashes of the names given to the package and its areas. Nothing checks that the area
// exists, so renaming an area here means changing the calls that link to it.
AreaLink LinkTo(const std::string& area, bool duplicate = false) {
    AreaLink link;
    link.packageId = NameId("sample");
    link.hasArea = true;
    link.areaId = NameId(area);
    link.duplicate = duplicate;
    return link;
}

}  // namespace

Package Sample() {
    Package p;
    p.name = "sample";
    p.items = EveryKind();
    p.width = 800;
    p.height = 600;
    // The second material has no file, so it adds nothing when Finish derives the number of
    // textures.
    p.materials = {Material{"backdrop", "backdrop.dds", {0, 0, 1, 1}}, Material{"plain", "", {0, 0, 0.5f, 0.5f}}};
    // The numbers 12 and 0 don't reach the output, since Finish writes them for ExternalFont
    // alone.
    p.fonts = {PackageFont{"PixmapFont", "body", "main", 12, 0}};
    p.sharedFonts = {SharedFont{"PixmapFont", "main", "fonts\\main.qrf"}, SharedFont{"PixmapFont", "title", "fonts\\none.qrf"}};
    // The font is not empty, so the empty package name is still written, as a zero length.
    p.families = {FontFamily{"regular", "main", ""}};

    Area menu;
    menu.cls = "Page";
    menu.name = "menu";
    menu.items = {IntItem("order", 1)};
    menu.hasCaller = true;
    menu.caller = Events("ActionExecuterPage");
    menu.rect[1] = 800;
    menu.rect[3] = 600;

    Element title = Make("Text", "title");
    title.widget.text = u"Title";
    title.widget.family = Ref{true, NameId("regular"), ""};
    title.widget.bold = true;
    title.hasCaller = true;
    title.caller = Events("ActionExecuterEvent");
    // A keyframe may have its own executer beside the element's. This one is the plain class,
    // which ends after its actions and has no event lists.
    title.keyframes[0].hasCaller = true;
    title.keyframes[0].caller.cls = "ActionExecuter";
    title.keyframes[0].caller.actions = {Action{"Continue", "go", {}}};
    menu.elements.push_back(title);

    Element rich = Make("RichText", "story");
    // Takes the text from string 1 of table 5, which is the other branch of the text record; the
    // title above carries its text inline.
    rich.widget.useStringId = true;
    rich.widget.tableId = 5;
    rich.widget.stringId = 1;
    // One command for each of the 17 classes. Filling every field the same way is harmless because
    // CommandRecord picks by class: value 3 becomes 03 00 00 for a colour, 03 00 for tracking and
    // 03 for bold.
    for (const char* cls : {"FontTextCommand", "ColorTextCommand", "OpacityShadowTextCommand", "OpacityTextCommand",
                            "BoldTextCommand", "ItalicTextCommand", "UnderlineTextCommand", "TextStringTextCommand",
                            "FontHeightTextCommand", "ShadowColorTextCommand", "ShadowOffsetXTextCommand",
                            "ShadowOffsetYTextCommand", "OffsetXTextCommand", "OffsetYTextCommand",
                            "TrackingTextCommand", "AreaInstanceTextCommand", "InterpolationTextCommand"}) {
        TextCommand command;
        command.cls = cls;
        command.value = 3;
        command.real = 2.0f;
        command.family = Ref{true, NameId("regular"), ""};
        command.hasLink = true;
        command.link = LinkTo("icon");
        // Only the first keyframe gets commands, so the second writes a command count of zero.
        rich.keyframes[0].state.commands.push_back(command);
    }
    menu.elements.push_back(rich);

    Element image = Make("Image", "picture");
    image.widget.material = Ref{true, NameId("backdrop"), ""};
    menu.elements.push_back(image);
    menu.elements.push_back(Make("RectShape", "frame"));
    menu.elements.push_back(Make("Placeholder", "spot"));

    Element ok = Make("ButtonInstance", "ok");
    ok.widget.hasLink = {true};
    ok.widget.links = {LinkTo("button")};
    // The target is an element added further down. That works because it is a hash of the name and
    // not a position. "cancel" points back here in the same way.
    ok.navigation = {Navigation{0, 1, NameId("cancel")}};
    ok.inputType = 0;
    ok.hasCaller = true;
    ok.caller = Events("ActionExecuterFocusable");
    menu.elements.push_back(ok);
    Element cancel = Make("CheckBoxInstance", "cancel");
    cancel.widget.hasLink = {true};
    cancel.widget.links = {LinkTo("check")};
    cancel.navigation = {Navigation{0, 0, NameId("ok")}};
    menu.elements.push_back(cancel);
    Element radio = Make("RadioButtonInstance", "radio");
    radio.widget.hasLink = {true};
    // Shares the "check" area with the check box above; nothing ties an area to one instance.
    radio.widget.links = {LinkTo("check")};
    menu.elements.push_back(radio);
    Element sub = Make("PageInstance", "sub");
    sub.widget.hasLink = {true};
    sub.widget.links = {LinkTo("icon")};
    // Set on the widget and not on the element, so it is written inside the widget record, and the
    // element's own navigation follows as an empty list.
    sub.widget.navigation = {Navigation{255, 2, NameId("ok")}};
    sub.hasCaller = true;
    sub.caller = Events("ActionExecuterPageInstance");
    menu.elements.push_back(sub);
    Element instance = Make("AreaInstance", "badge");
    instance.widget.label = u"badge";
    instance.widget.hasLink = {true};
    instance.widget.links = {LinkTo("icon")};
    instance.widget.frameOffset = 2;
    menu.elements.push_back(instance);
    // No link is given, so its single link slot is written as absent.
    menu.elements.push_back(Make("AutonomousAreaInstance", "spinner"));

    Element list = Make("ListBox", "list");
    list.widget.maxItems = 4;
    list.widget.hasSlider = true;
    // Must be the name of the Slider element added further down.
    list.widget.sliderId = NameId("scroll");
    list.widget.hasLink = {true, true, false};
    // The empty AreaLink fills the third slot, which its flag marks as absent. The first link is
    // the one in this sample with duplicate set.
    list.widget.links = {LinkTo("icon", true), LinkTo("icon"), AreaLink{}};
    list.hasCaller = true;
    list.caller = Events("ActionExecuterListbox");
    menu.elements.push_back(list);
    Element edit = Make("EditBox", "name");
    edit.widget.stringLimit = 16;
    edit.widget.hasPassword = true;
    edit.widget.hasLink = {true, true};
    edit.widget.links = {LinkTo("icon"), LinkTo("pointer")};
    edit.hasCaller = true;
    edit.caller = Events("ActionExecuterEditbox");
    menu.elements.push_back(edit);
    Element scroll = Make("Slider", "scroll");
    scroll.widget.minimum = 0;
    scroll.widget.maximum = 10;
    scroll.widget.hasLink = {true, false, true, true};
    // The filler at index 1 keeps links and flags in step; without it the later links would move
    // down one slot and the last would be written as absent.
    scroll.widget.links = {LinkTo("icon"), AreaLink{}, LinkTo("icon"), LinkTo("icon")};
    scroll.hasCaller = true;
    scroll.caller = Events("ActionExecuterSlider");
    menu.elements.push_back(scroll);
    // Pairs of slot and element id, both naming elements of this page.
    menu.focus = {{0, NameId("ok")}, {255, NameId("list")}};
    menu.singleSelection = true;
    // Stores a copy, so later changes to menu would not reach the package.
    p.areas.push_back(menu);

    Area button;
    button.cls = "Button";
    button.name = "button";
    // Exactly the six values a Button writes, so nothing is padded or dropped; the CheckBox below
    // has its twelve.
    button.frames = {0, 1, 2, 3, 4, 5};
    button.elements.push_back(Make("Image", "face"));
    button.hasCaller = true;
    button.caller = Events("ActionExecuterInputable");
    p.areas.push_back(button);
    Area check;
    check.cls = "CheckBox";
    check.name = "check";
    check.frames = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    check.elements.push_back(Make("RectShape", "box"));
    p.areas.push_back(check);
    Area pointer;
    pointer.cls = "Cursor";
    pointer.name = "pointer";
    pointer.hotX = 5;
    // A negative value exercises the signed case and is written as FD FF.
    pointer.hotY = -3;
    pointer.elements.push_back(Make("Image", "arrow"));
    p.areas.push_back(pointer);
    Area icon;
    // cls is left at its default here. Most links in the page lead to this area.
    icon.name = "icon";
    icon.rate = 30;
    icon.start = 2;
    icon.elements.push_back(Make("Image", "glyph"));
    p.areas.push_back(icon);

    p.hasStrings = true;
    p.stringTableId = 5;
    // The second string is empty and is stored as its id and a zero length.
    p.strings = {String{1, u"Once upon a time"}, String{2, u""}};
    p.hasGenerics = true;
    p.genericTableName = "objects";
    // The names label the entries, while the link alone decides the target: three ids lead to an
    // element, two to an area.
    p.generics = {GenericObject{"title", {"Element", {NameId("sample"), NameId("menu"), NameId("title")}}},
                  GenericObject{"menu", {"Area", {NameId("sample"), NameId("menu")}}}};
    // Written as plain text at the very end of the body, whereas the "picture" image refers to the
    // same material by hash.
    p.packageMaterial = "backdrop";
    return p;
}

}  // namespace uiwrite
