// Any bytes loaded as a package; when they load, the first page (the first
// area without one) is ticked and drawn for 30 frames through the recording
// drawing classes. Every frame must leave the drawing stacks balanced.
#include <vector>

#include "tests/kit/FuzzKit.h"
#include "tests/kit/UiWidgetsKit.h"
#include "tests/ui/load/LoadKit.h"
#include "tools/ui_writers/UI_PackageWriter.h"
#include "ui/widgets/Area.h"

namespace {

quarn::Area* FirstPage(const quarn::Package& package) {
    for (quarn::Area* area : package.m_Areas)
        if (area->CastTo(&quarn::Page::s_TypeInfo)) return area;
    return package.m_Areas.empty() ? nullptr : package.m_Areas.front();
}

class CountingDrawHandler : public quarn::DrawHandler {
public:
    bool OnBeforeDraw(quarn::Element*) override { return ++m_uiDraws == 0; }
    uint64_t m_uiDraws = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loadkit::Framework framework;
    int32_t code = -1;
    quarn::Package* package = framework.Load("fuzz.qrb", std::vector<uint8_t>(data, data + size), &code);
    if ((package != nullptr) != (code == 0)) __builtin_trap();
    quarn::Area* page = package ? FirstPage(*package) : nullptr;
    if (!page) return 0;
    uiwidgetskit::InstalledInterpolator interpolator;
    uiwidgetskit::RecordingRender render;
    uiwidgetskit::RecordingMatrixStack matrices;
    quarn::DisplayStack& display = *quarn::DisplayStack::Get();
    quarn::RefPtr<CountingDrawHandler> handler(new CountingDrawHandler());
    page->AddElementDrawHandler(handler.Get());
    for (int frame = 0; frame < 30; ++frame) {
        page->Tick(16);
        display.ResetBlending();
        display.SetDisplaySize(package->GetDisplayWidth(), package->GetDisplayHeight());
        render.BeginFrame();
        render.BeginPage();
        page->Draw();
        render.EndPage();
        render.EndFrame();
        if (matrices.m_iDepth != 0 || display.GetColorDepth() != 0 || display.GetBlendingDepth() != 0 ||
            display.GetTextOverrideDepth() != 0 || display.GetMaterialOverrideDepth() != 0)
            __builtin_trap();
        // The recordings would grow without end over long inputs.
        render.Clear();
        matrices.Clear();
    }
    page->ClearElementDrawHandlers();
    return 0;
}

namespace {

uiwrite::Element Instance(const std::string& name, const std::string& shown) {
    uiwrite::Element element;
    element.widgetClass = "AutonomousAreaInstance";
    element.name = name;
    element.widget.hasLink = {true};
    uiwrite::AreaLink link;
    link.packageId = uiwrite::NameId("play");
    link.hasArea = true;
    link.areaId = uiwrite::NameId(shown);
    element.widget.links = {link};
    return element;
}

uiwrite::Package Named(std::vector<uiwrite::Area> areas) {
    uiwrite::Package package;
    package.name = "play";
    package.areas = std::move(areas);
    return package;
}

uiwrite::Area Page(const std::string& name, std::vector<uiwrite::Element> elements, uint32_t rate = 25) {
    uiwrite::Area area;
    area.cls = "Page";
    area.name = name;
    area.rate = rate;
    area.elements = std::move(elements);
    return area;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds = {uiwrite::Write(uiwrite::Sample())};
    // Keyframe words at the edges of their fields: frames -1, -2048 and 2047,
    // interpolation types 7, 9 and 15.
    uiwrite::Element extreme;
    extreme.keyframes.clear();
    for (uint32_t word : {0xFFFu, 0x800u, 0x7FFu, 0u}) {
        uiwrite::Keyframe k;
        k.frame = word;
        k.interpolation = word == 0 ? 15 : (word == 0x800u ? 9 : 7);
        extreme.keyframes.push_back(k);
    }
    seeds.push_back(uiwrite::Write(Named({Page("extreme", {extreme})})));
    // Frame rates that would leave no frame duration, and the slowest one.
    for (uint32_t rate : {0u, 1001u, 65535u, 1u})
        seeds.push_back(uiwrite::Write(Named({Page("rate", {uiwrite::Element{}}, rate)})));
    // An area shown inside itself, directly and through another area.
    seeds.push_back(uiwrite::Write(Named({Page("self", {uiwrite::Element{}, Instance("again", "self")})})));
    uiwrite::Area other = Page("other", {Instance("back", "first")});
    other.cls = "Area";
    seeds.push_back(
        uiwrite::Write(Named({Page("first", {uiwrite::Element{}, Instance("there", "other")}), other})));
    return seeds;
}
