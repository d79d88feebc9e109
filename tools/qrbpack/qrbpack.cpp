// qrbpack: UI packages on the command line.
//   qrbpack sample OUT   writes a package that uses every record family
//   qrbpack list FILE    loads FILE through the framework engine (files
//                        served from FILE's folder) and prints its load code,
//                        then its tree; exits 0 only for code 0
//   qrbpack menu OUT     writes a playable menu package
//   qrbpack play FILE [FRAMES] [SCRIPT]
//                        loads FILE as list does, then plays the framework
//                        engine's main page stack FRAMES times (60) at 16 ms
//                        through counting drawing classes: the package's
//                        Loaded actions may push pages; an empty stack gets
//                        the first page (exclusive, level 0, default focus),
//                        the top page the first cursor area, and each frame
//                        the SCRIPT's input events of that frame before its
//                        tick. Prints what was drawn, whether every frame
//                        left the drawing stacks balanced, and what the input
//                        did. A package without pages plays its first area.
//                        Every list box of the stack's pages without items
//                        gets twelve ("item 1" to "item 12") before the run,
//                        and a third line reports the slider and list box
//                        changes when the pages hold either.
// An error the framework reports again and again (an action that does
// nothing, every frame) is printed once, and its count at the end.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "tools/toolio/ToolInput.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/core/Core.h"
#include "ui/package/Packages.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace {

// The tool decodes no image: its textures keep their file name.
class NamedTexture : public quarn::Texture {
public:
    bool Load(const quarn::FileName* name) override {
        m_Name = name ? name->GetText() : quarn::String();
        return true;
    }
    uint16_t GetWidth() const override { return 0; }
    uint16_t GetHeight() const override { return 0; }
    quarn::String m_Name;
};

class ToolWidgets : public quarn::WidgetFactory {
public:
    quarn::Texture* CreateTexture() override { return new NamedTexture(); }
};

class ToolFonts : public quarn::FontFactory {
public:
    quarn::Font* CreateExternalFont() override { return new quarn::ExternalFont(); }
};

// Counts quads and, per frame, the first translation of each widget draw.
class CountingRender : public quarn::Render {
public:
    void BeginWidget(const quarn::TypeInfo*) override {
        m_Frame.emplace_back();
        m_bAwaitingTranslation = true;
    }
    void DrawQuad() override { ++m_uiQuads; }
    // The first translation after BeginWidget is the widget's place.
    void Translated(float x, float y) {
        if (!m_bAwaitingTranslation || m_Frame.empty()) return;
        m_Frame.back() = std::make_pair(x, y);
        m_bAwaitingTranslation = false;
    }
    void StartFrame() {
        m_Frame.clear();
        m_bAwaitingTranslation = false;
    }

    using Places = std::vector<std::optional<std::pair<float, float>>>;
    Places m_Frame;
    uint64_t m_uiQuads = 0;
    bool m_bAwaitingTranslation = false;
};

// Counts pushes and pops and hands translations to the render.
class CountingMatrixStack : public quarn::MatrixStack {
public:
    explicit CountingMatrixStack(CountingRender& render) : m_Render(render) {}
    void Push() override { ++m_iDepth; }
    void Pop() override { --m_iDepth; }
    void Translate(float x, float y, float) override { m_Render.Translated(x, y); }

    CountingRender& m_Render;
    int64_t m_iDepth = 0;
};

class CountingDrawHandler : public quarn::DrawHandler {
public:
    bool OnBeforeDraw(quarn::Element*) override {
        ++m_uiDraws;
        return false;
    }
    uint64_t m_uiDraws = 0;
};

// The script's keys: the codes the script reader gives its actions.
class ToolKeyMapper : public quarn::KeyMapper {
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

constexpr const char* kUsage =
    "usage: qrbpack sample OUT\n"
    "       qrbpack menu OUT\n"
    "       qrbpack list FILE\n"
    "       qrbpack play FILE [FRAMES] [SCRIPT]\n"
    "  sample  writes a package that uses every record family to OUT\n"
    "  menu    writes a playable menu package to OUT\n"
    "  list    loads the package FILE (its files served from FILE's folder), prints its\n"
    "          load code and its tree; exits 0 only for load code 0\n"
    "  play    loads FILE and plays its main page stack (else its first area) for\n"
    "          FRAMES frames (1 to 1000000, default 60) of 16 ms, printing what was\n"
    "          drawn and what the input did\n"
    "  SCRIPT  play: input events, one a line: \"FRAME key ACTION down|up\" (ACTION: up,\n"
    "          down, left, right, validate, cancel, home, end) or \"FRAME move|press|release\n"
    "          X Y\" (the pointer); frames count from 0; lines starting with # are skipped\n";

int Usage(const char* why = nullptr) { return toolio::usageError("qrbpack", kUsage, why); }

// The framework's errors, each printed when it first comes; those that came
// again are counted, and their counts printed when the tool ends.
class ErrorCounts {
public:
    ErrorCounts() {
        DBG_fn_vSetErrorsQuiet(true);
        m_pPrevious = DBG_fn_pSetSink(&ErrorCounts::Take, this);
    }
    ~ErrorCounts() {
        DBG_fn_pSetSink(m_pPrevious, nullptr);
        DBG_fn_vSetErrorsQuiet(false);
        for (const auto& [line, count] : m_Counts)
            if (count > 1) std::fprintf(stderr, "qrbpack: %llu times in all: %s\n", count, line.c_str());
    }
    ErrorCounts(const ErrorCounts&) = delete;
    ErrorCounts& operator=(const ErrorCounts&) = delete;

private:
    static void Take(DBG_en_Channel channel, const char* text, void* user) {
        if (channel != DBG_k_Error) return;
        std::string line(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (++static_cast<ErrorCounts*>(user)->m_Counts[line] == 1) std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::map<std::string, unsigned long long> m_Counts;
    DBG_tdpfn_Sink m_pPrevious = nullptr;
};

// What a load code of the framework engine means.
const char* LoadCodeText(int32_t code) {
    switch (code) {
        case 1: return "no loader for packages";
        case 2: return "it cannot be opened as a package";
        case 3: return "the package is damaged";
        case 4: return "not a package (wrong tag)";
        case 5: return "a package version this framework cannot read";
        case 6: return "a byte-order marker this framework cannot read";
        case 7: return "a text package, which only the editor reads";
        default: return "unknown load code";
    }
}

int WritePackage(const char* out, const uiwrite::Package& package) {
    const uiwrite::Bytes bytes = uiwrite::Write(package);
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "qrbpack: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: %zu bytes\n", out, bytes.size());
    return 0;
}

std::string Narrow(const quarn::WString& text) {
    std::string out;
    for (quarn::WChar c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

const char* ClassOf(const quarn::Acceptor* object) { return object ? object->GetTypeInfo()->GetName() : "none"; }

void Print(const quarn::Package& p) {
    std::printf("package %08x display %ux%u offset %d,%d\n", p.GetId().m_uiValue, p.GetDisplayWidth(),
                p.GetDisplayHeight(), p.GetDisplayOffsetX(), p.GetDisplayOffsetY());
    for (const quarn::Material* m : p.m_Materials) {
        const auto* texture = static_cast<const NamedTexture*>(m->GetTexture());
        std::printf("material %08x texture %s%s\n", m->GetId().m_uiValue, texture ? texture->m_Name.c_str() : "none",
                    m == p.GetPackageMaterial() ? " (package material)" : "");
    }
    for (const quarn::Package::FontAlias& alias : p.m_FontAliases)
        std::printf("font %s alias %s (%s)\n", alias.m_pFont->GetName().c_str(), alias.m_Alias.c_str(),
                    ClassOf(alias.m_pFont));
    for (uint32_t i = 0; i < p.GetSharedFontCount(); ++i)
        std::printf("shared font %s\n", p.GetSharedFont(i)->GetName().c_str());
    for (const quarn::FontFamily* family : p.m_FontFamilies)
        std::printf("font family %08x font %s\n", family->GetId().m_uiValue,
                    family->m_pFont ? family->m_pFont->GetName().c_str() : "none");
    for (const quarn::Area* area : p.m_Areas) {
        std::printf("area %08x %s, %zu elements\n", area->GetId().m_uiValue, ClassOf(area), area->m_Elements.size());
        for (const quarn::Element* element : area->m_Elements)
            std::printf("  element %08x %s widget %s, %zu keyframes\n", element->GetId().m_uiValue, ClassOf(element),
                        ClassOf(element->GetWidget()), element->m_Keyframes.size());
    }
    if (const quarn::StringTable* table = p.m_pStringTable) {
        std::printf("string table %u\n", table->GetKey());
        for (const quarn::StringResource* s : table->m_Resources)
            std::printf("  string %u \"%s\"\n", s->m_uiId, Narrow(s->GetText()).c_str());
    }
    if (const quarn::GenericObjectTable* table = p.m_pGenericObjectTable)
        for (const quarn::GenericObject* object : table->m_Objects)
            std::printf("generic object %08x link of %u entries, target %s\n", object->GetId().m_uiValue,
                        object->m_Link.GetSize(), ClassOf(object->m_Link.GetLast()));
}

// The framework set up as the tool runs it: files served from the package's
// folder, the tool's texture and font classes, one engine.
class Session {
public:
    explicit Session(const std::filesystem::path& file) {
        const std::string root = file.has_parent_path() ? file.parent_path().string() : std::string(".");
        quarn::CompleteRegistration();
        quarn::Factory::Create(new quarn::PackageFactory(), new quarn::AreaFactory(), new quarn::ElementFactory(),
                               new quarn::KeyframeFactory(), new quarn::StateFactory(), new ToolWidgets(),
                               new quarn::VisitorFactory(), new quarn::ActionExecuterFactory(),
                               new quarn::SerializerFactory(), new quarn::TextCommandFactory(),
                               new quarn::StringFactory(), new quarn::LoadingPostProcessFactory(),
                               new quarn::HandlerFactory(), new quarn::GenericObjectFactory());
        m_pFiles = new quarn::RootedFileFactory(root.c_str());
        quarn::FileFactory::SetInstance(m_pFiles);
        m_pFonts = new quarn::FontServer(new ToolFonts());
        quarn::FontServer::SetInstance(m_pFonts);
        m_pEngine = new quarn::Engine();
        quarn::Engine::SetInstance(m_pEngine);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        m_pEngine->UnloadAll();
        quarn::Engine::SetInstance(nullptr);
        delete m_pEngine;
        quarn::FontServer::SetInstance(nullptr);
        delete m_pFonts;
        quarn::FileFactory::SetInstance(nullptr);
        delete m_pFiles;
        quarn::Factory::Destroy();
    }

    // Prints the load code (and why on the error stream when it is not 0).
    quarn::Package* Load(const char* path, const std::filesystem::path& file, int32_t* code) {
        quarn::FileName* name = m_pFiles->CreateFileName(1);
        name->Set(file.filename().string().c_str());
        quarn::Package* package = m_pEngine->LoadPackage(name, code);
        delete name;
        std::printf("load code %d\n", *code);
        if (*code != 0)
            std::fprintf(stderr, "qrbpack: cannot load %s: %s (load code %d)\n", path, LoadCodeText(*code), *code);
        return package;
    }

private:
    quarn::RootedFileFactory* m_pFiles;
    quarn::FontServer* m_pFonts;
    quarn::Engine* m_pEngine;
};

bool Readable(const char* path) {
    std::string why;
    if (toolio::checkInput(path, &why)) return true;
    std::fprintf(stderr, "qrbpack: cannot read %s: %s\n", path, why.c_str());
    return false;
}

int List(const char* path) {
    if (!Readable(path)) return 1;
    const std::filesystem::path file(path);
    Session session(file);
    int32_t code = 0;
    quarn::Package* package = session.Load(path, file, &code);
    if (package) Print(*package);
    return code == 0 ? 0 : 1;
}

// The first page, else the first area; none in a package without areas.
quarn::Area* FirstPage(const quarn::Package& package) {
    for (quarn::Area* area : package.m_Areas)
        if (area->CastTo(&quarn::Page::s_TypeInfo)) return area;
    return package.m_Areas.empty() ? nullptr : package.m_Areas.front();
}

bool Balanced(const CountingMatrixStack& matrices, const quarn::DisplayStack& display) {
    return matrices.m_iDepth == 0 && display.GetColorDepth() == 0 && display.GetBlendingDepth() == 0 &&
           display.GetTextOverrideDepth() == 0 && display.GetMaterialOverrideDepth() == 0;
}

// The script's events in the order they play: by frame, file order within one.
// A script is a small text: one far larger is no script.
constexpr uint64_t kScriptLimit = 64u << 20;

bool ReadScript(const char* path, std::vector<uiwrite::ScriptEvent>& events) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!toolio::readInput(path, &bytes, &why, kScriptLimit)) {
        std::fprintf(stderr, "qrbpack: cannot read the script %s: %s\n", path, why.c_str());
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    uint32_t line = 0;
    std::string reason;
    if (!uiwrite::ParseScript(text, events, line, reason)) {
        std::fprintf(stderr, "qrbpack: %s:%u: %s\n", path, line, reason.c_str());
        return false;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const uiwrite::ScriptEvent& a, const uiwrite::ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

void Dispatch(quarn::PageStack& stack, const uiwrite::ScriptEvent& event) {
    using Kind = uiwrite::ScriptEvent::Kind;
    if (event.kind == Kind::kKeyDown || event.kind == Kind::kKeyUp) {
        quarn::ButtonEvent button;
        button.m_uiCode = event.code;
        button.m_ucSlot = 0;
        if (event.kind == Kind::kKeyDown)
            stack.DispatchButtonDown(button);
        else
            stack.DispatchButtonUp(button);
        return;
    }
    const quarn::PointerEvent pointer{event.kind == Kind::kMove ? 0u : 1u, event.x, event.y, 0, 0};
    if (event.kind == Kind::kMove) stack.DispatchPointerMove(pointer);
    if (event.kind == Kind::kPress) stack.DispatchPointerDown(pointer);
    if (event.kind == Kind::kRelease) stack.DispatchPointerUp(pointer);
}

template <class C>
C* FirstOf(const quarn::Package& package) {
    for (quarn::Area* area : package.m_Areas)
        if (auto* found = static_cast<C*>(area->CastTo(&C::s_TypeInfo))) return found;
    return nullptr;
}

// The first widget of the class on the stack's pages, bottom page first.
template <class W>
W* FirstWidget(const quarn::PageStack& stack) {
    for (uint32_t i = 0; i < stack.GetPageCount(); ++i)
        for (quarn::Element* element : stack.GetPage(i)->m_Elements) {
            quarn::Widget* widget = element->GetWidget();
            if (auto* found = widget ? static_cast<W*>(widget->CastTo(&W::s_TypeInfo)) : nullptr) return found;
        }
    return nullptr;
}

// Stands in for the engine's list-box command 1: twelve items in every list
// box of the stack's pages that has none.
void FillListBoxes(const quarn::PageStack& stack) {
    for (uint32_t i = 0; i < stack.GetPageCount(); ++i)
        for (quarn::Element* element : stack.GetPage(i)->m_Elements) {
            quarn::Widget* widget = element->GetWidget();
            auto* list = widget ? static_cast<quarn::ListBox*>(widget->CastTo(&quarn::ListBox::s_TypeInfo)) : nullptr;
            if (!list || list->GetItemCount() != 0) continue;
            for (int n = 1; n <= 12; ++n) {
                const std::string text = "item " + std::to_string(n);
                list->AddItem(quarn::WString(text.begin(), text.end()));
            }
        }
}

int Play(const char* path, const char* framesText, const char* scriptPath) {
    char* end = nullptr;
    const long frames = framesText ? std::strtol(framesText, &end, 10) : 60;
    if (framesText && (!*framesText || *end != '\0' || frames < 1 || frames > 1000000))
        return Usage(("FRAMES must be a number from 1 to 1000000, not \"" + std::string(framesText) + "\"").c_str());
    // The script is read whole before anything plays: a bad line stops the run.
    std::vector<uiwrite::ScriptEvent> script;
    if (scriptPath && !ReadScript(scriptPath, script)) return 2;
    if (!Readable(path)) return 1;
    const std::filesystem::path file(path);
    Session session(file);
    ToolKeyMapper keys;
    quarn::KeyMapper::SetInstance(&keys);
    int32_t code = 0;
    quarn::Package* package = session.Load(path, file, &code);
    if (code != 0 || !package) {
        quarn::KeyMapper::SetInstance(nullptr);
        return 1;
    }
    quarn::PageStack* stack = quarn::PageStack::GetMainStack();
    if (stack && stack->IsEmpty()) {
        if (quarn::Page* first = FirstOf<quarn::Page>(*package)) {
            stack->PushPage(first, 1, 0);
            first->ResetFocus(stack->GetActiveSlotMask());
        }
    }
    const bool playStack = stack && !stack->IsEmpty();
    quarn::Area* area = playStack ? nullptr : FirstPage(*package);
    if (!playStack && !area) {
        std::fprintf(stderr, "qrbpack: %s holds no area to play\n", path);
        quarn::KeyMapper::SetInstance(nullptr);
        return 1;
    }
    if (playStack) {
        FillListBoxes(*stack);
        stack->SetPointerSlot(0, true);
        quarn::Page* top = stack->GetPage(stack->GetPageCount() - 1);
        if (quarn::Cursor* cursor = FirstOf<quarn::Cursor>(*package)) top->PushCursor(cursor, true);
    }
    quarn::UIRunCounts::Reset();

    quarn::Interpolator::SetInstance(new quarn::Interpolator(300));
    CountingRender render;
    CountingMatrixStack matrices(render);
    quarn::Render::SetInstance(&render);
    quarn::MatrixStack::SetInstance(&matrices);
    auto* handler = new CountingDrawHandler();
    quarn::RefPtr<CountingDrawHandler> hold(handler);
    for (quarn::Area* each : package->m_Areas) each->AddElementDrawHandler(handler);

    quarn::DisplayStack& display = *quarn::DisplayStack::Get();
    CountingRender::Places first;
    long unbalanced = 0;
    size_t next = 0;
    for (long frame = 1; frame <= frames; ++frame) {
        render.StartFrame();
        if (playStack) {
            for (; next < script.size() && script[next].frame < static_cast<uint32_t>(frame); ++next)
                if (script[next].frame == static_cast<uint32_t>(frame - 1)) Dispatch(*stack, script[next]);
            stack->Tick(16);
            stack->Draw();
        } else {
            area->Tick(16);
            display.ResetBlending();
            display.SetDisplaySize(package->GetDisplayWidth(), package->GetDisplayHeight());
            render.BeginFrame();
            render.BeginPage();
            area->Draw();
            render.EndPage();
            render.EndFrame();
        }
        if (frame == 1) first = render.m_Frame;
        if (!Balanced(matrices, display)) {
            unbalanced = frame;
            break;
        }
    }
    for (quarn::Area* each : package->m_Areas) each->ClearElementDrawHandlers();
    quarn::Render::SetInstance(nullptr);
    quarn::MatrixStack::SetInstance(nullptr);
    quarn::KeyMapper::SetInstance(nullptr);
    delete quarn::Interpolator::Get();
    quarn::Interpolator::SetInstance(nullptr);
    if (unbalanced) {
        std::printf("stacks unbalanced at frame %ld\n", unbalanced);
        return 1;
    }
    // A widget moved when its first translation differs between the first
    // and the last frame (widgets matched by their order in the frame).
    const CountingRender::Places& last = render.m_Frame;
    size_t moved = 0;
    for (size_t i = 0; i < std::max(first.size(), last.size()); ++i)
        if (i >= first.size() || i >= last.size() || first[i] != last[i]) ++moved;
    std::printf("play: %ld frames, %llu element draws, %llu quads, %zu widgets moved, stacks balanced\n", frames,
                static_cast<unsigned long long>(handler->m_uiDraws), static_cast<unsigned long long>(render.m_uiQuads),
                moved);
    const quarn::UIRunCounts& counts = quarn::UIRunCounts::Get();
    std::printf("input: %u events, %u taken, %u focus changes, %u validations, %u cancels, %u actions run, %u pages on "
                "the stack\n",
                counts.m_uiDispatches, counts.m_uiDispatchesTaken, counts.m_uiFocusChanges, counts.m_uiValidations,
                counts.m_uiCancels, counts.m_uiActionsRun, stack ? stack->GetPageCount() : 0u);
    const quarn::Slider* slider = playStack ? FirstWidget<quarn::Slider>(*stack) : nullptr;
    const quarn::ListBox* list = playStack ? FirstWidget<quarn::ListBox>(*stack) : nullptr;
    if (slider || list)
        std::printf("widgets: %u slider changes (value %d), %u list selection changes (selected %d of %d items)\n",
                    counts.m_uiSliderChanges, slider ? slider->GetRoundedValue() : 0, counts.m_uiListSelectionChanges,
                    list ? list->GetSelection() : -1, list ? list->GetItemCount() : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (toolio::asksForHelp(argc, argv)) return toolio::printHelp(kUsage);
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    ErrorCounts errors;
    if (command == "play") {
        if (argc < 3 || argc > 5) return Usage("play takes a package, and then frames and a script if wanted");
        return Play(argv[2], argc >= 4 ? argv[3] : nullptr, argc == 5 ? argv[4] : nullptr);
    }
    if (command != "sample" && command != "menu" && command != "list")
        return Usage(("unknown command \"" + command + "\"").c_str());
    if (argc != 3) return Usage((command + " takes one file").c_str());
    if (command == "sample") return WritePackage(argv[2], uiwrite::Sample());
    if (command == "menu") return WritePackage(argv[2], uiwrite::Menu());
    return List(argv[2]);
}
