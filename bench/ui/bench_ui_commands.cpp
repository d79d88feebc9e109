// A UI frame's execution of 1,000 queued commands (labels, texts and the
// restart of a page's area, queued through the engine UI calls on one
// loaded package) against the same changes made directly on the resolved
// objects: the price of the queue, its arena and the executor.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/kit/RatioReporter.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/binding/GUI.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace {

constexpr uint32_t kKey = 0x00400000;
// Must stay a multiple of 4, since each loop pass issues four commands: 1000 / 4 = 250 passes.
constexpr int kCommands = 1000;

// Describes the smallest package the commands need: a page holding a label and a text, an area for
// the label to link to, and a cursor to push.
uiwrite::Package BenchPackage() {
    uiwrite::Package p;
    p.name = "bench";
    // The link names the package itself and its area "inner", so the label needs no second
    // package.
    uiwrite::AreaLink link;
    link.packageId = uiwrite::NameId("bench");
    link.hasArea = true;
    link.areaId = uiwrite::NameId("inner");
    uiwrite::Element label;
    label.widgetClass = "AreaInstance";
    label.name = "label";
    label.widget.hasLink = {true};
    label.widget.links = {link};
    uiwrite::Element text;
    text.widgetClass = "Text";
    text.name = "text";
    uiwrite::Area main;
    main.cls = "Page";
    main.name = "main";
    main.elements = {label, text};
    uiwrite::Area inner;
    inner.name = "inner";
    inner.elements = {uiwrite::Element{}};
    uiwrite::Area pointer;
    pointer.cls = "Cursor";
    pointer.name = "pointer";
    p.areas = {main, inner, pointer};
    return p;
}

// The binding engine with the package in slot 0, for the whole program.
struct Setup {
    // The steps depend on each other: the reader must be set under kKey before the package is
    // loaded by that key, and the page's id must be known before its elements can be looked up.
    Setup() {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        GUI_fn_vInitEngineBinding(false);
        // The reader gets a bare pointer to these bytes, so they are kept in a member that lives
        // as long as the Setup.
        bytes = uiwrite::Write(BenchPackage());
        GUI_fn_vSetCurrentReader(kKey, bytes.data(), static_cast<uint32_t>(bytes.size()));
        quarn::EngineZQV::Get()->LoadPackageByKey(kKey);
        GUI_fn_lGetAreaId(0, &main, uiwrite::NameId("main"));
        GUI_fn_lGetAreaId(0, &pointer, uiwrite::NameId("pointer"));
        GUI_fn_lGetElementId(main, &label, uiwrite::NameId("label"));
        GUI_fn_lGetElementId(main, &text, uiwrite::NameId("text"));
    }
    uiwrite::Bytes bytes;
    quarn::ObjectId main = quarn::kNoObjectId, pointer = quarn::kNoObjectId, label = quarn::kNoObjectId,
                    text = quarn::kNoObjectId;
};

const Setup& Binding() {
    // Built on the first call and shared by both benchmarks, so loading happens once and outside
    // the timed loops.
    static const Setup setup;
    return setup;
}

const char16_t* const kTexts[] = {u"Start", u"Options", u"Continue the game", u"Quit"};

void BM_UICommands(benchmark::State& state) {
    const Setup& s = Binding();
    for (auto _ : state) {
        // i / 4 counts the passes, and the text runs one string ahead of the label. At i = 0 they
        // get "Start" and "Options"; at i = 12 they get "Quit" and, after wrapping, "Start".
        for (int i = 0; i < kCommands; i += 4) {
            Instance_SetLabel(s.label, kTexts[i / 4 % 4]);
            GUI_fn_bRequestTextString(s.text, kTexts[(i / 4 + 1) % 4]);
            // Each push is followed by a pop on the same page, so the two stay balanced within a
            // frame.
            GUI_fn_bRequestPushPageArea(s.main, s.pointer, 1);
            GUI_fn_bRequestPopPageArea(s.main);
        }
        // Runs inside the timed loop, so the figure covers both queuing and execution, and no
        // iteration leaves its commands for the next.
        quarn::AIRequestQueue::ExecuteAll();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
}

void BM_UICommandsDirect(benchmark::State& state) {
    const Setup& s = Binding();
    for (auto _ : state) {
        for (int i = 0; i < kCommands; i += 4) {
            // Each call resolves its ids and tests its types as the queuing
            // call does, then acts at once.
            if (quarn::Element* label = quarn::ResolveIdOfWidget(s.label, quarn::AreaInstance::s_TypeInfo))
                static_cast<quarn::AreaInstance*>(label->GetWidget())->SetText(quarn::WString(kTexts[i / 4 % 4]));
            // An id that does not resolve to a Text widget skips the change, which also makes the
            // cast below valid.
            if (quarn::Element* element = quarn::ResolveIdOfWidget(s.text, quarn::Text::s_TypeInfo)) {
                auto* text = static_cast<quarn::Text*>(element->GetWidget());
                text->m_String = kTexts[(i / 4 + 1) % 4];
                // The literal string replaces any string resource, so the id goes back to its
                // default value.
                text->m_StringId = quarn::StringResourceExternalId{};
                text->UpdateSliderRange();
                // The cached layout values belong to the previous string, so each is overwritten
                // with -1.
                for (int16_t& value : text->m_asLayoutCache) value = -1;
            }
            quarn::Page* page = quarn::ResolvePageId(s.main);
            quarn::Area* pointer = quarn::ResolveAreaId(s.pointer);
            if (page && quarn::IsKindOfType(pointer, quarn::Cursor::s_TypeInfo))
                page->PushCursor(static_cast<quarn::Cursor*>(pointer), true);
            // The page is resolved again on purpose: the queued pop is a call of its own with its
            // own id, and reusing the pointer would make this side cheaper.
            if (quarn::Page* again = quarn::ResolvePageId(s.main)) again->PopCursor();
        }
        // Makes the compiler treat the writes as observed, so they cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
}

BENCHMARK(BM_UICommands);
BENCHMARK(BM_UICommandsDirect);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"1,000 queued UI commands executed in a frame (the same calls made at once)",
         "BM_UICommands", "BM_UICommandsDirect"},
    });
}
