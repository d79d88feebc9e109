// A small playable menu: a root area whose Loaded event pushes page "main",
// buttons linked in a ring, a check box, two radio buttons, a page shown
// inside the page, a looping rectangle, a panel pushed by "options" and
// popped by its "back" button, a cursor, and a horizontal slider "volume"
// that scrolls the list box "levels".
#include "tools/ui_writers/detail/UI_PackageWriter.h"

namespace uiwrite {

namespace {

Item MenuInt(const std::string& name, uint32_t value) {
    Item item;
    item.name = name;
    item.kind = 2;
    item.word = value;
    return item;
}

Item MenuAreaItem(const std::string& pkg, const std::string& name, const std::string& area) {
    Item item;
    item.name = name;
    item.kind = 17;
    item.link = {"Area", {NameId(pkg), NameId(area)}};
    return item;
}

// PushPage of the page: exclusive, level 0, with its default focus.
Action MenuPushPage(const std::string& pkg, const std::string& page) {
    return Action{"PushPage", "push " + page,
                  {MenuAreaItem(pkg, "page", page), MenuInt("exclusive", 1), MenuInt("level", 0),
                   MenuInt("focus", 1)}};
}

AreaLink MenuLinkTo(const std::string& pkg, const std::string& area, bool duplicate = false) {
    AreaLink link;
    link.packageId = NameId(pkg);
    link.hasArea = true;
    link.areaId = NameId(area);
    link.duplicate = duplicate;
    return link;
}

// One keyframe holding the widget at (x, y).
Keyframe MenuAt(int16_t x, int16_t y) {
    Keyframe keyframe;
    keyframe.name = "at";
    keyframe.state.word = 0xF06;
    keyframe.state.x = x;
    keyframe.state.y = y;
    return keyframe;
}

// A focusable showing the area through an instance widget of the class.
Element MenuInstance(const std::string& pkg, const std::string& widget, const std::string& name,
                     const std::string& area, int16_t x, int16_t y, bool duplicate = false) {
    Element element;
    element.widgetClass = widget;
    element.name = name;
    element.keyframes = {MenuAt(x, y)};
    element.widget.hasLink = {true};
    element.widget.links = {MenuLinkTo(pkg, area, duplicate)};
    return element;
}

// The focusable's event executer running one action on an event.
void MenuOnEvent(Element& element, uint32_t event, const Action& action) {
    element.hasCaller = true;
    element.caller.cls = "ActionExecuterFocusable";
    element.caller.actions = {action};
    element.caller.events.assign(event + 1, {});
    element.caller.events[event] = {0};
}

// A rectangle whose colour changes at each of the frames.
Element MenuFace(const std::vector<uint32_t>& frames) {
    Element face;
    face.widgetClass = "RectShape";
    face.name = "face";
    face.keyframes.clear();
    uint32_t colour = 0xFF202020u;
    for (uint32_t frame : frames) {
        Keyframe keyframe;
        keyframe.name = "state " + std::to_string(frame);
        keyframe.frame = frame;
        keyframe.state.word = 0x1;
        keyframe.state.colour = colour;
        keyframe.state.rect[1] = 100;
        keyframe.state.rect[3] = 30;
        colour += 0x00202020u;
        face.keyframes.push_back(keyframe);
    }
    return face;
}

// A button area of the size, its face changing colour with each state.
Area MenuButtonArea(const std::string& name, int16_t width, int16_t height) {
    Area area;
    area.cls = "Button";
    area.name = name;
    area.rate = 10;
    area.frames = {0, 10, 20, 30, 40, 50};
    area.rect[1] = width;
    area.rect[3] = height;
    area.elements = {MenuFace(area.frames)};
    return area;
}

// The slider "volume" (0..10, horizontal, ascending) over its four button
// areas, and the list box "levels" of four rows that it scrolls.
Element MenuSlider(const std::string& pkg) {
    Element volume;
    volume.widgetClass = "Slider";
    volume.name = "volume";
    volume.keyframes = {MenuAt(40, 200)};
    volume.widget.minimum = 0;
    volume.widget.maximum = 10;
    volume.widget.hasLink = {true, true, true, true};
    volume.widget.links = {MenuLinkTo(pkg, "slider end"), MenuLinkTo(pkg, "slider end"),
                           MenuLinkTo(pkg, "slider knob"), MenuLinkTo(pkg, "slider track")};
    return volume;
}

Element MenuList(const std::string& pkg) {
    Element levels;
    levels.widgetClass = "ListBox";
    levels.name = "levels";
    levels.keyframes = {MenuAt(40, 250)};
    levels.widget.maxItems = 4;
    levels.widget.hasSlider = true;
    levels.widget.sliderId = NameId("volume");
    levels.widget.hasLink = {true, true, true};
    levels.widget.links = {MenuLinkTo(pkg, "level row"), MenuLinkTo(pkg, "level end"),
                           MenuLinkTo(pkg, "level end")};
    return levels;
}

Area MenuPage(const std::string& name, std::vector<Element> elements) {
    Area page;
    page.cls = "Page";
    page.name = name;
    page.rate = 10;
    page.elements = std::move(elements);
    page.singleSelection = true;
    return page;
}

}  // namespace

Package Menu() { return Menu("menu", "main", true); }

Package Menu(const std::string& pkg, const std::string& mainPage, bool root) {
    Package p;
    p.name = pkg;

    // Loaded (event 0) of the root area pushes the main page with its focus.
    if (root) {
        Area area;
        area.name = "root";
        area.hasCaller = true;
        area.caller.cls = "ActionExecuterEvent";
        area.caller.actions = {MenuPushPage(pkg, mainPage)};
        area.caller.events = {{0}};
        p.areas.push_back(area);
    }

    Element start = MenuInstance(pkg, "ButtonInstance", "start", "button", 40, 40);
    Element options = MenuInstance(pkg, "ButtonInstance", "options", "button", 40, 80);
    Element quit = MenuInstance(pkg, "ButtonInstance", "quit", "button", 40, 120);
    // A ring downwards and upwards, for every slot.
    start.navigation = {{255, 1, NameId("options")}, {255, 0, NameId("quit")}};
    options.navigation = {{255, 1, NameId("quit")}, {255, 0, NameId("start")}};
    quit.navigation = {{255, 1, NameId("start")}, {255, 0, NameId("options")}};
    MenuOnEvent(options, 13, MenuPushPage(pkg, "panel"));
    Element check = MenuInstance(pkg, "CheckBoxInstance", "sound", "checkbox", 200, 40);
    Element left = MenuInstance(pkg, "RadioButtonInstance", "easy", "checkbox", 200, 80);
    Element right = MenuInstance(pkg, "RadioButtonInstance", "hard", "checkbox", 320, 80);
    left.navigation = {{255, 3, NameId("hard")}};
    right.navigation = {{255, 2, NameId("easy")}};
    Element embed = MenuInstance(pkg, "PageInstance", "inset", "inner", 200, 160, true);
    embed.widget.navigation = {{255, 3, NameId("first")}};
    // A rectangle that loops: its keyframe at frame 2 sends the page back
    // to frame 0.
    Element spinner;
    spinner.widgetClass = "RectShape";
    spinner.name = "spinner";
    Keyframe from = spinner.keyframes[0];
    from.name = "from";
    from.state.word = 0x1;
    from.state.colour = 0xFF0000FFu;
    Keyframe to = from;
    to.name = "to";
    to.frame = 2;
    to.state.colour = 0xFFFF0000u;
    to.hasCaller = true;
    to.caller.cls = "ActionExecuter";
    to.caller.actions = {Action{"GotoFrameIndex", "loop", {MenuAreaItem(pkg, "Area", mainPage), MenuInt("Frame", 0)}}};
    spinner.keyframes = {from, to};
    Element volume = MenuSlider(pkg);
    Element levels = MenuList(pkg);
    start.navigation.push_back({255, 3, NameId("volume")});
    volume.navigation = {{255, 2, NameId("start")}, {255, 1, NameId("levels")}};
    levels.navigation = {{255, 0, NameId("volume")}};
    Area main = MenuPage(mainPage, {start, options, quit, check, left, right, embed, spinner, volume, levels});
    main.focus = {{0, NameId("start")}};
    main.rect[1] = 640;
    main.rect[3] = 480;
    p.areas.push_back(main);

    Element first = MenuInstance(pkg, "ButtonInstance", "first", "button", 0, 0);
    Element second = MenuInstance(pkg, "ButtonInstance", "second", "button", 120, 0);
    first.navigation = {{255, 3, NameId("second")}};
    second.navigation = {{255, 2, NameId("first")}};
    p.areas.push_back(MenuPage("inner", {first, second}));

    Element back = MenuInstance(pkg, "ButtonInstance", "back", "button", 40, 300);
    MenuOnEvent(back, 13, Action{"PopPage", "pop", {MenuInt("level", 0)}});
    Area panel = MenuPage("panel", {back});
    panel.focus = {{255, NameId("back")}};
    p.areas.push_back(panel);

    Area button;
    button.cls = "Button";
    button.name = "button";
    button.rate = 10;
    button.frames = {0, 10, 20, 30, 40, 50};
    button.rect[1] = 100;
    button.rect[3] = 30;
    button.elements = {MenuFace(button.frames)};
    p.areas.push_back(button);

    Area box;
    box.cls = "CheckBox";
    box.name = "checkbox";
    box.rate = 10;
    for (uint32_t i = 0; i < 12; ++i) box.frames.push_back(10 * i);
    box.rect[1] = 100;
    box.rect[3] = 30;
    box.elements = {MenuFace(box.frames)};
    p.areas.push_back(box);

    p.areas.push_back(MenuButtonArea("slider end", 20, 30));
    p.areas.push_back(MenuButtonArea("slider knob", 20, 30));
    p.areas.push_back(MenuButtonArea("slider track", 200, 30));
    p.areas.push_back(MenuButtonArea("level row", 100, 30));
    p.areas.push_back(MenuButtonArea("level end", 100, 20));

    Area pointer;
    pointer.cls = "Cursor";
    pointer.name = "pointer";
    pointer.hotX = 2;
    pointer.hotY = 2;
    Element arrow;
    arrow.widgetClass = "RectShape";
    arrow.name = "arrow";
    pointer.elements = {arrow};
    p.areas.push_back(pointer);
    return p;
}

}  // namespace uiwrite
