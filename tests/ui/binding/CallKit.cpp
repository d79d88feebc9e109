/*
 * Describes a small UI package in memory, serialises it and loads it into the binding engine
 * without a bigfile. Sample builds the description; Load turns it into bytes, makes them the
 * current reader's data and has the engine load the package by key. The slot that Load returns
 * goes to Area, and the area id from there to ElementOf. The bytes stay in m_Files until the
 * engine is gone.
 */
#include "tests/ui/binding/CallKit.h"

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_Files.h"

namespace callkit {

namespace {

// The package id is made from "binding", the name Sample gives its package, so the link points
// back into the same package.
uiwrite::AreaLink LinkTo(const std::string& area) {
    uiwrite::AreaLink link;
    link.packageId = uiwrite::NameId("binding");
    link.hasArea = true;
    link.areaId = uiwrite::NameId(area);
    return link;
}

uiwrite::Element Widget(const std::string& cls, const std::string& name, const std::string& linked = "") {
    uiwrite::Element element;
    element.widgetClass = cls;
    element.name = name;
    if (!linked.empty()) {
        // One link flag is set and one link follows it. Sample's list box shows the rule for more
        // flags: three flags, one of them true, still go with a single link.
        element.widget.hasLink = {true};
        element.widget.links = {LinkTo(linked)};
    }
    return element;
}

// The rectangle is stored as left, right, top, bottom. With left and top unset, the shape is 100
// wide and 30 high, which the element size test reads back.
uiwrite::Element Shape(const std::string& name) {
    uiwrite::Element shape = Widget("RectShape", name);
    shape.keyframes[0].state.word = 0x1;
    shape.keyframes[0].state.rect[1] = 100;
    shape.keyframes[0].state.rect[3] = 30;
    return shape;
}

uiwrite::Area ButtonArea(const std::string& name) {
    uiwrite::Area area;
    area.cls = "Button";
    area.name = name;
    area.rate = 10;
    area.frames = {0, 10, 20, 30, 40, 50};
    area.elements = {Shape("face")};
    return area;
}

}  // namespace

// The order of areas and elements matters, as ids are built from their indexes: "row" has to stay
// area 4 and "shape" element 7 of "main" for the id test to hold.
uiwrite::Package Sample() {
    uiwrite::Package p;
    p.name = "binding";

    uiwrite::Element list = Widget("ListBox", "list");
    list.widget.hasLink = {true, false, false};
    list.widget.links = {LinkTo("row")};
    uiwrite::Element image = Widget("Image", "image");
    image.keyframes[0].state.rect[0] = 10;
    image.keyframes[0].state.rect[1] = 50;
    image.keyframes[0].state.rect[2] = 20;
    image.keyframes[0].state.rect[3] = 40;
    // The two corners get different alphas, 0x11 and 0xAA, so a test can tell that a colour change
    // kept each one.
    image.keyframes[0].state.corners[0] = 0x11223344u;
    image.keyframes[0].state.corners[3] = 0xAA000000u;
    uiwrite::Keyframe later = image.keyframes[0];
    later.name = "later";
    later.frame = 10;
    image.keyframes.push_back(later);
    uiwrite::Area main;
    main.cls = "Page";
    main.name = "main";
    main.rate = 10;
    main.elements = {list,
                     Widget("Text", "text"),
                     Widget("ButtonInstance", "ok", "button"),
                     Widget("ButtonInstance", "cancel", "button"),
                     Widget("AreaInstance", "instance", "inner"),
                     Widget("AutonomousAreaInstance", "auto", "inner"),
                     image,
                     Shape("shape")};
    p.areas.push_back(main);

    p.areas.push_back(ButtonArea("button"));
    uiwrite::Area inner;
    inner.name = "inner";
    inner.elements = {Shape("inside")};
    p.areas.push_back(inner);
    uiwrite::Area pointer;
    pointer.cls = "Cursor";
    pointer.name = "pointer";
    pointer.elements = {Shape("arrow")};
    p.areas.push_back(pointer);
    p.areas.push_back(ButtonArea("row"));
    uiwrite::Area second;
    second.cls = "Page";
    second.name = "second";
    second.elements = {Shape("back")};
    p.areas.push_back(second);
    return p;
}

Binding::Binding() {
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    GUI_fn_vInitEngineBinding(false);
}

// The members are destroyed after this body, so the reader is reset here, before m_Files frees the
// bytes it was pointed at. The engine object goes before the loader context that was created ahead
// of it.
Binding::~Binding() {
    GUI_fn_vDeleteEngineObject();
    quarn::AIRequestQueue::Free();
    GUI_fn_vSetCurrentReader(0xFFFFFFFFu, nullptr, 0);
    LOA_fn_vDestroyContext();
}

int32_t Binding::Load(const uiwrite::Package& package, uint32_t key) {
    // A list keeps its earlier elements in place when it grows, so the bytes of packages loaded
    // before stay where they are. The reader has to be set before the load, which is given just
    // the key.
    m_Files.push_back(uiwrite::Write(package));
    const uiwrite::Bytes& bytes = m_Files.back();
    GUI_fn_vSetCurrentReader(key, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return quarn::EngineZQV::Get()->LoadPackageByKey(key);
}

quarn::ObjectId Binding::Area(int32_t slot, const std::string& name) {
    quarn::ObjectId id = quarn::kNoObjectId;
    GUI_fn_lGetAreaId(slot, &id, uiwrite::NameId(name));
    return id;
}

quarn::ObjectId Binding::ElementOf(quarn::ObjectId area, const std::string& name) {
    quarn::ObjectId id = quarn::kNoObjectId;
    GUI_fn_lGetElementId(area, &id, uiwrite::NameId(name));
    return id;
}

}  // namespace callkit
