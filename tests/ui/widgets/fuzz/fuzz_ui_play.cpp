// Any bytes loaded as a package, optionally followed by an input script
// after the marker "#SCRIPT\n" (the script reader is fuzzed with it). When
// the package loads, the engine's main page stack is played for 30 frames
// through the recording drawing classes: the package's Loaded actions may
// push pages, an empty stack gets the first page (without one, the first
// area is ticked and drawn alone), and each frame's script events go before
// its tick. List boxes of the stack's pages without items get twelve, as the
// engine's list-box command would add them. Every frame must leave the
// drawing stacks balanced.
#include <algorithm>
#include <string_view>
#include <vector>

#include "tests/kit/FuzzKit.h"
#include "tests/kit/UiWidgetsKit.h"
#include "tests/ui/load/LoadKit.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/PageStack.h"
#include "ui/widgets/detail/Widget.h"

namespace {

constexpr std::string_view kMarker = "#SCRIPT\n";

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

class ScriptKeys : public quarn::KeyMapper {
public:
    bool MatchesButtonAction(int32_t action, const quarn::ButtonEvent* event) override {
        return event && uiwrite::MatchesButtonKey(action, event->m_uiCode);
    }
    bool MatchesListBoxAction(int32_t action, const quarn::ButtonEvent* event) override {
        return event && uiwrite::MatchesListKey(action, event->m_uiCode);
    }
    bool MatchesSliderAction(int32_t action, const quarn::ButtonEvent* event) override {
        return event && uiwrite::MatchesListKey(action, event->m_uiCode);
    }
};

void FillListBoxes(const quarn::PageStack& stack) {
    for (uint32_t i = 0; i < stack.GetPageCount(); ++i)
        for (quarn::Element* element : stack.GetPage(i)->m_Elements) {
            quarn::Widget* widget = element->GetWidget();
            auto* list = widget ? static_cast<quarn::ListBox*>(widget->CastTo(&quarn::ListBox::s_TypeInfo)) : nullptr;
            if (!list || list->GetItemCount() != 0) continue;
            for (const char16_t* text : {u"item 1", u"item 2", u"item 3", u"item 4", u"item 5", u"item 6", u"item 7",
                                         u"item 8", u"item 9", u"item 10", u"item 11", u"item 12"})
                list->AddItem(text);
        }
}

void Dispatch(quarn::PageStack& stack, const uiwrite::ScriptEvent& event) {
    using Kind = uiwrite::ScriptEvent::Kind;
    quarn::ButtonEvent button;
    button.m_uiCode = event.code;
    button.m_ucSlot = 0;
    const quarn::PointerEvent pointer{event.kind == Kind::kMove ? 0u : 1u, event.x, event.y, 0, 0};
    switch (event.kind) {
        case Kind::kKeyDown: stack.DispatchButtonDown(button); break;
        case Kind::kKeyUp: stack.DispatchButtonUp(button); break;
        case Kind::kMove: stack.DispatchPointerMove(pointer); break;
        case Kind::kPress: stack.DispatchPointerDown(pointer); break;
        case Kind::kRelease: stack.DispatchPointerUp(pointer); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t marker = input.rfind(kMarker);
    const size_t packageSize = marker == std::string_view::npos ? size : marker;
    std::vector<uiwrite::ScriptEvent> script;
    if (marker != std::string_view::npos) {
        uint32_t line = 0;
        std::string reason;
        const bool parsed = uiwrite::ParseScript(input.substr(marker + kMarker.size()), script, line, reason);
        if (!parsed && (line == 0 || reason.empty())) __builtin_trap();
        if (!parsed) script.clear();
    }
    std::stable_sort(script.begin(), script.end(),
                     [](const uiwrite::ScriptEvent& a, const uiwrite::ScriptEvent& b) { return a.frame < b.frame; });

    loadkit::Framework framework;
    int32_t code = -1;
    quarn::Package* package = framework.Load("fuzz.qrb", std::vector<uint8_t>(data, data + packageSize), &code);
    if ((package != nullptr) != (code == 0)) __builtin_trap();
    if (!package) return 0;
    quarn::PageStack* stack = quarn::PageStack::GetMainStack();
    if (!stack) __builtin_trap();
    if (stack->IsEmpty())
        for (quarn::Area* area : package->m_Areas)
            if (auto* page = static_cast<quarn::Page*>(area->CastTo(&quarn::Page::s_TypeInfo))) {
                stack->PushPage(page, 1, 0);
                page->ResetFocus(stack->GetActiveSlotMask());
                break;
            }
    quarn::Area* alone = stack->IsEmpty() ? FirstPage(*package) : nullptr;
    if (stack->IsEmpty() && !alone) return 0;
    FillListBoxes(*stack);
    stack->SetPointerSlot(0, true);

    uiwidgetskit::InstalledInterpolator interpolator;
    uiwidgetskit::RecordingRender render;
    uiwidgetskit::RecordingMatrixStack matrices;
    ScriptKeys keys;
    quarn::KeyMapper* previousKeys = quarn::KeyMapper::Get();
    quarn::KeyMapper::SetInstance(&keys);
    quarn::DisplayStack& display = *quarn::DisplayStack::Get();
    quarn::RefPtr<CountingDrawHandler> handler(new CountingDrawHandler());
    for (quarn::Area* area : package->m_Areas) area->AddElementDrawHandler(handler.Get());
    size_t next = 0;
    for (uint32_t frame = 0; frame < 30; ++frame) {
        for (; next < script.size() && script[next].frame <= frame; ++next)
            if (script[next].frame == frame && !stack->IsEmpty()) Dispatch(*stack, script[next]);
        if (alone) {
            alone->Tick(16);
            display.ResetBlending();
            display.SetDisplaySize(package->GetDisplayWidth(), package->GetDisplayHeight());
            render.BeginFrame();
            render.BeginPage();
            alone->Draw();
            render.EndPage();
            render.EndFrame();
        } else {
            stack->Tick(16);
            stack->Draw();
        }
        if (matrices.m_iDepth != 0 || display.GetColorDepth() != 0 || display.GetBlendingDepth() != 0 ||
            display.GetTextOverrideDepth() != 0 || display.GetMaterialOverrideDepth() != 0)
            __builtin_trap();
        // The recordings would grow without end over long inputs.
        render.Clear();
        matrices.Clear();
    }
    for (quarn::Area* area : package->m_Areas) area->ClearElementDrawHandlers();
    quarn::KeyMapper::SetInstance(previousKeys);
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
    // The menu, with scripts of keys, moves and presses.
    const std::vector<uint8_t> menu = uiwrite::Write(uiwrite::Menu());
    seeds.push_back(menu);
    for (std::string_view script :
         {std::string_view("0 key down down\n1 key down up\n2 key validate down\n3 key validate up\n"
                           "8 key validate down\n9 key validate up\n# back out\n12 key cancel down\n"),
          std::string_view("0 move 50 45\n1 press 50 45\n2 release 50 45\n3 move 250 85\n4 press 250 85\n"
                           "5 move 600 400\n6 release 600 400\n7 key right down\n8 key left down\n"),
          std::string_view("0 key home down\n0 key end up\n1 press -32768 32767\n2 release 0 0\n"),
          std::string_view("3 key sideways down\n"),
          // Right to the slider, along it and down into the list and through it.
          std::string_view("0 key right down\n1 key right up\n2 key right down\n3 key right up\n4 key right down\n"
                           "5 key home down\n6 key end down\n7 key down down\n8 key down down\n9 key end down\n"
                           "10 key validate down\n11 key down down\n12 key validate up\n13 key up down\n"),
          // A knob drag off the slider, clicks on its ends and the track, and
          // a press on a row released on another.
          std::string_view("0 move 65 215\n1 press 65 215\n2 move 150 300\n3 move 300 215\n4 release 300 215\n"
                           "5 move 50 215\n6 press 50 215\n7 release 50 215\n8 move 270 215\n9 press 270 215\n"
                           "10 release 270 215\n11 move 90 285\n12 press 90 285\n13 move 90 330\n"
                           "14 release 90 330\n15 move 90 260\n16 press 90 260\n17 release 90 260\n"
                           "18 move 90 400\n19 press 90 400\n20 release 90 400\n")}) {
        std::vector<uint8_t> seed = menu;
        seed.insert(seed.end(), kMarker.begin(), kMarker.end());
        seed.insert(seed.end(), script.begin(), script.end());
        seeds.push_back(seed);
    }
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
    // A page shown inside itself by a page instance whose link lost its
    // duplicate flag, played with keys and a click.
    uiwrite::Element inset = Instance("inset", "loop");
    inset.widgetClass = "PageInstance";
    inset.widget.navigation = {{255, 3, uiwrite::NameId("inset")}};
    uiwrite::Area loop = Page("loop", {inset});
    loop.focus = {{255, uiwrite::NameId("inset")}};
    std::vector<uint8_t> looped = uiwrite::Write(Named({loop}));
    const std::string_view keys = "0 key right down\n1 key right up\n2 press 5 5\n3 release 5 5\n";
    looped.insert(looped.end(), kMarker.begin(), kMarker.end());
    looped.insert(looped.end(), keys.begin(), keys.end());
    seeds.push_back(looped);
    return seeds;
}
