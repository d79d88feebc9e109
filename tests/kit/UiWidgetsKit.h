#pragma once
// The drawing side of the widget tests: a Render and a MatrixStack that
// record what they are asked (and install themselves while they live), a
// texture of a given size, an installed display stack and interpolator, and
// builders of colours, states, materials and blends.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/Core.h"
#include "ui/widgets/Widgets.h"

namespace uiwidgetskit {

// Red, green, blue, alpha in memory order.
inline quarn::ScreenColor rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return quarn::ScreenColor((r & 0xFFu) | (g & 0xFFu) << 8 | (b & 0xFFu) << 16 | (a & 0xFFu) << 24);
}
inline uint32_t channel(quarn::ScreenColor color, int index) { return (color.m_uiColor >> (8 * index)) & 0xFFu; }
inline std::string str(quarn::ScreenColor color) {
    return "(" + std::to_string(channel(color, 0)) + ", " + std::to_string(channel(color, 1)) + ", " +
           std::to_string(channel(color, 2)) + ", " + std::to_string(channel(color, 3)) + ")";
}
inline const quarn::ScreenColor kWhite = rgba(255, 255, 255, 255);

// One quad as the Render saw it: the state set before it and its corners.
struct RecordedQuad {
    int32_t blending = -1;
    bool alphaBlendFirst = false;
    int32_t addressingU = -1;
    int32_t addressingV = -1;
    int32_t maskMode = -1;
    const quarn::Material* material = nullptr;
    const quarn::TypeInfo* widget = nullptr;  // the last BeginWidget's type
    float x[4] = {}, y[4] = {}, z[4] = {};
    quarn::ScreenColor colors[4];
    float u[4] = {}, v[4] = {};
    bool textured = false;  // texture coordinates were set

    // Left, right, top, bottom as the corners 0 and 2 give them.
    float left() const { return x[0]; }
    float right() const { return x[2]; }
    float top() const { return y[0]; }
    float bottom() const { return y[2]; }
};

// A Render that records every call by name (in order) and assembles quads.
// Installs itself as the framework's Render while it lives.
class RecordingRender : public quarn::Render {
public:
    RecordingRender() : m_pPrevious(quarn::Render::Get()) { quarn::Render::SetInstance(this); }
    ~RecordingRender() override { quarn::Render::SetInstance(m_pPrevious); }

    void SetMaskMode(int32_t mode) override {
        m_Calls.push_back("SetMaskMode");
        m_Pending.maskMode = mode;
    }
    void SetBlending(int32_t mode, bool alphaFirst) override {
        m_Calls.push_back("SetBlending");
        m_Pending.blending = mode;
        m_Pending.alphaBlendFirst = alphaFirst;
    }
    void SetAddressing(int32_t u, int32_t v) override {
        m_Calls.push_back("SetAddressing");
        m_Pending.addressingU = u;
        m_Pending.addressingV = v;
    }
    void BeginPrimitives() override { m_Calls.push_back("BeginPrimitives"); }
    void EndPrimitives() override { m_Calls.push_back("EndPrimitives"); }
    void BeginFrame() override { m_Calls.push_back("BeginFrame"); }
    void EndFrame() override { m_Calls.push_back("EndFrame"); }
    void BeginPage() override { m_Calls.push_back("BeginPage"); }
    void EndPage() override { m_Calls.push_back("EndPage"); }
    void SetMaterial(const quarn::Material* material) override {
        m_Calls.push_back("SetMaterial");
        m_Pending.material = material;
    }
    void DrawQuad() override {
        m_Calls.push_back("DrawQuad");
        m_Quads.push_back(m_Pending);
        m_Pending.textured = false;
    }
    void BeginWidget(const quarn::TypeInfo* type) override {
        m_Calls.push_back("BeginWidget");
        m_Pending.widget = type;
        ++m_iWidgets;
    }
    void SetCornerPosition(int corner, float x, float y, float z) override {
        m_Calls.push_back("SetCornerPosition");
        if (corner < 0 || corner > 3) return;
        m_Pending.x[corner] = x;
        m_Pending.y[corner] = y;
        m_Pending.z[corner] = z;
    }
    void SetCornerColor(int corner, const quarn::ScreenColor* color) override {
        m_Calls.push_back("SetCornerColor");
        if (corner >= 0 && corner <= 3 && color) m_Pending.colors[corner] = *color;
    }
    void SetCornerTexCoord(int corner, float u, float v) override {
        m_Calls.push_back("SetCornerTexCoord");
        if (corner < 0 || corner > 3) return;
        m_Pending.u[corner] = u;
        m_Pending.v[corner] = v;
        m_Pending.textured = true;
    }

    // The calls with the corner calls folded: "SetCornerPosition x4" reads
    // as one entry per run of equal names.
    std::vector<std::string> Folded() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < m_Calls.size();) {
            size_t j = i;
            while (j < m_Calls.size() && m_Calls[j] == m_Calls[i]) ++j;
            out.push_back(j - i > 1 ? m_Calls[i] + " x" + std::to_string(j - i) : m_Calls[i]);
            i = j;
        }
        return out;
    }
    void Clear() {
        m_Calls.clear();
        m_Quads.clear();
        m_Pending = RecordedQuad();
        m_iWidgets = 0;
    }

    std::vector<std::string> m_Calls;
    std::vector<RecordedQuad> m_Quads;
    RecordedQuad m_Pending;
    int m_iWidgets = 0;

private:
    quarn::Render* m_pPrevious;
};

// A MatrixStack that records its calls as text ("Push", "Translate 5 7 0",
// "Rotate 10 10 0 90", "Pop") and keeps the push depth. Installs itself.
class RecordingMatrixStack : public quarn::MatrixStack {
public:
    RecordingMatrixStack() : m_pPrevious(quarn::MatrixStack::Get()) { quarn::MatrixStack::SetInstance(this); }
    ~RecordingMatrixStack() override { quarn::MatrixStack::SetInstance(m_pPrevious); }

    void Push() override {
        m_Calls.push_back("Push");
        ++m_iDepth;
        ++m_iPushes;
    }
    void Pop() override {
        m_Calls.push_back("Pop");
        --m_iDepth;
        ++m_iPops;
    }
    void Translate(float x, float y, float z) override { m_Calls.push_back("Translate " + Text({x, y, z})); }
    void Scale(float x, float y, float z) override { m_Calls.push_back("Scale " + Text({x, y, z})); }
    void Rotate(float x, float y, float z, float degrees) override {
        m_Calls.push_back("Rotate " + Text({x, y, z, degrees}));
    }
    void Clear() {
        m_Calls.clear();
        m_iDepth = m_iPushes = m_iPops = 0;
    }

    std::vector<std::string> m_Calls;
    int m_iDepth = 0;
    int m_iPushes = 0;
    int m_iPops = 0;

private:
    static std::string Text(std::initializer_list<float> values) {
        std::string out;
        for (float v : values) {
            if (!out.empty()) out += ' ';
            std::string number = std::to_string(v);
            number.erase(number.find_last_not_of('0') + 1);
            if (!number.empty() && number.back() == '.') number.pop_back();
            out += number;
        }
        return out;
    }
    quarn::MatrixStack* m_pPrevious;
};

// A texture of a given size; it loads nothing.
class SizedTexture : public quarn::Texture {
public:
    SizedTexture(uint16_t width, uint16_t height) : m_usWidth(width), m_usHeight(height) {}
    bool Load(const quarn::FileName*) override { return true; }
    uint16_t GetWidth() const override { return m_usWidth; }
    uint16_t GetHeight() const override { return m_usHeight; }

    uint16_t m_usWidth;
    uint16_t m_usHeight;
};

// A material over the texture (not owned) with the region {left, top, right, bottom}.
class TestMaterial : public quarn::Material {
public:
    TestMaterial(quarn::Texture* texture, quarn::Region region) {
        SetTexture(texture);
        SetRegionRect(region);
    }
    // The texture belongs to the test.
    ~TestMaterial() override { m_pTexture = nullptr; }
};

// A framework service of class T (DisplayStack, Interpolator) installed as
// its instance while this lives; the previous one is back afterwards.
template <class T>
class Installed {
public:
    template <class... Args>
    explicit Installed(Args... args) : m_pPrevious(T::Get()), m_pService(new T(args...)) {
        T::SetInstance(m_pService);
    }
    ~Installed() {
        T::SetInstance(m_pPrevious);
        delete m_pService;
    }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
    T& operator*() const { return *m_pService; }
    T* operator->() const { return m_pService; }

private:
    T* m_pPrevious;
    T* m_pService;
};
using InstalledDisplayStack = Installed<quarn::DisplayStack>;
// The interpolator the engine binding creates has 300 entries.
using InstalledInterpolator = Installed<quarn::Interpolator>;

// Everything a widget draw reads: the type registry, a display stack, an
// interpolator and the recording Render and MatrixStack.
struct DrawSetup {
    DrawSetup() { quarn::CompleteRegistration(); }
    InstalledDisplayStack display;
    InstalledInterpolator interpolator;
    RecordingRender render;
    RecordingMatrixStack matrices;
};

// A typed value for SetProperty: value(5).Get() lives to the end of the call's
// full expression.
template <class T>
quarn::RefPtr<quarn::AnonymousType> value(const T& v) {
    return quarn::RefPtr<quarn::AnonymousType>(new quarn::SpecificType<T>(v));
}

// --- states and blends ------------------------------------------------------

inline quarn::Rect rect(int left, int right, int top, int bottom) {
    return quarn::Rect{static_cast<int16_t>(left), static_cast<int16_t>(right), static_cast<int16_t>(top),
                       static_cast<int16_t>(bottom)};
}

// A state of class S (new, the caller owns it) with the rect and channel mask.
template <class S>
S* rectState(quarn::Rect r, uint32_t mask = 0) {
    S* state = new S();
    state->m_Rect = r;
    state->m_uiStateWord = mask;
    return state;
}

inline quarn::PosState* posState(short x, short y, uint32_t mask = 0) {
    auto* state = new quarn::PosState();
    state->m_Position = {x, y};
    state->m_uiStateWord = mask;
    return state;
}

inline quarn::ScaleState* scaleState(float sx, float sy, uint32_t mask = 0) {
    auto* state = new quarn::ScaleState();
    state->m_Scale = {sx, sy};
    state->m_uiStateWord = mask;
    return state;
}

inline quarn::KeyframeBlend blend(quarn::State* from, quarn::State* to, float t, int32_t type,
                                  uint32_t overrideMask = 0) {
    quarn::KeyframeBlend b;
    b.m_fT = t;
    b.m_iInterpolationType = type;
    b.m_pFrom = from;
    b.m_pTo = to;
    b.m_uiOverrideMask = overrideMask;
    return b;
}

// --- pages, focusables and buttons ---------------------------------------------

// A page stack (both flags set) published as the main stack while this
// lives: the focus code reads its active slots.
struct MainStack {
    MainStack() : previous(quarn::PageStack::GetMainStack()) { quarn::PageStack::SetMainStack(&stack); }
    ~MainStack() { quarn::PageStack::SetMainStack(previous); }
    MainStack(const MainStack&) = delete;
    MainStack& operator=(const MainStack&) = delete;
    quarn::PageStack stack{1, 1};
    quarn::PageStack* previous;
};

// The key codes of the engine's own mapper: arrows, Home, End, Enter, Escape.
enum Key : uint32_t { kUp = 38, kDown = 40, kLeft = 37, kRight = 39, kHome = 36, kEnd = 35, kEnter = 13, kEscape = 27 };

// Answers the button, list-box and slider actions with the codes above
// (0 up, 1 down, 2 left, 3 right, 4 validate, 5 cancel for buttons); installs
// itself while it lives.
class TestKeyMapper : public quarn::KeyMapper {
public:
    TestKeyMapper() : m_pPrevious(quarn::KeyMapper::Get()) { quarn::KeyMapper::SetInstance(this); }
    ~TestKeyMapper() override { quarn::KeyMapper::SetInstance(m_pPrevious); }
    bool MatchesButtonAction(int32_t action, const quarn::ButtonEvent* event) override {
        static constexpr uint32_t kCodes[] = {kUp, kDown, kLeft, kRight, kEnter, kEscape};
        return event && action >= 0 && action < 6 && event->m_uiCode == kCodes[action];
    }
    // 0 up, 1 down, 2 left, 3 right, 4 Home, 5 End, 6 validate, 7 cancel.
    bool MatchesListBoxAction(int32_t action, const quarn::ButtonEvent* event) override {
        static constexpr uint32_t kCodes[] = {kUp, kDown, kLeft, kRight, kHome, kEnd, kEnter, kEscape};
        return event && action >= 0 && action < 8 && event->m_uiCode == kCodes[action];
    }
    bool MatchesSliderAction(int32_t action, const quarn::ButtonEvent* event) override {
        return MatchesListBoxAction(action, event);
    }

private:
    quarn::KeyMapper* m_pPrevious;
};

// What widgets with area links need: the registry and the timing strategies.
struct WidgetSetup {
    WidgetSetup() { quarn::CompleteRegistration(); }
    Installed<quarn::TimingStrategyManager> strategies;
    TestKeyMapper keys;
};

// A widget that takes input and is hit within {x, x + w} x {y, y + h}.
inline quarn::Widget* boxWidget(short x, short y, short w, short h) {
    auto* widget = new quarn::Placeholder();
    auto* state = new quarn::RectState();
    state->m_Rect = rect(x, x + w, y, y + h);
    widget->SetCurrentState(state);
    return widget;
}

inline quarn::Id idOf(const char* name) { return quarn::HashName(name); }

// A focusable of class F named `name` appended to the page, showing the
// widget (a 10 x 10 box at the origin when none).
template <class F = quarn::Focusable>
F* addFocusable(quarn::Page& page, const char* name, quarn::Widget* widget = nullptr) {
    auto* element = new F();
    element->m_Id = idOf(name);
    element->SetWidget(widget ? widget : boxWidget(0, 0, 10, 10));
    page.AddElement(element);
    return element;
}

// A link from `from` to `to` in the direction (any slot unless given).
inline void link(quarn::Focusable* from, uint8_t direction, quarn::Focusable* to, uint8_t slot = 0xFF) {
    from->m_Neighbours.Store(quarn::FocusKey::Of(slot, direction), to);
}

// A button of class I (an instance of the button area) on a focusable of
// class F, hit within the box.
template <class I = quarn::ButtonInstance, class F = quarn::Focusable>
F* addButton(quarn::Page& page, quarn::Area& buttonArea, const char* name, short x = 0, short y = 0) {
    auto* instance = new I();
    auto* state = new quarn::RectState();
    state->m_Rect = rect(x, x + 10, y, y + 10);
    instance->SetCurrentState(state);
    instance->m_InstanceLink.SetEnds(nullptr, &buttonArea);
    return addFocusable<F>(page, name, instance);
}

// A slider on a focusable of the page at (x, y), its header, footer, knob
// and track showing the given button areas (a null area: no such part).
inline quarn::Slider* addSlider(quarn::Page& page, const char* name, quarn::Area* header, quarn::Area* footer,
                                quarn::Area* knob, quarn::Area* track, short x = 0, short y = 0) {
    auto* slider = new quarn::Slider();
    slider->SetCurrentState(posState(x, y));
    slider->m_HeaderLink.SetEnds(nullptr, header);
    slider->m_FooterLink.SetEnds(nullptr, footer);
    slider->m_KnobLink.SetEnds(nullptr, knob);
    slider->m_TrackLink.SetEnds(nullptr, track);
    addFocusable(page, name, slider);
    return slider;
}

// A list box of `rows` rows on a focusable of the page at (x, y), showing
// the button areas as its rows, header and footer (null: none).
inline quarn::ListBox* addListBox(quarn::Page& page, const char* name, quarn::Area* rowArea, quarn::Area* header,
                                  quarn::Area* footer, uint8_t rows, short x = 0, short y = 0) {
    auto* list = new quarn::ListBox();
    list->SetCurrentState(posState(x, y));
    list->m_ItemsLink.SetEnds(nullptr, rowArea);
    list->m_HeaderLink.SetEnds(nullptr, header);
    list->m_FooterLink.SetEnds(nullptr, footer);
    list->SetMaxItemsCount(rows);
    addFocusable(page, name, list);
    return list;
}

// A page handler that logs its hooks as "<name> <hook>" and answers as told.
class RecordingPageHandler : public quarn::PageHandler {
public:
    RecordingPageHandler(std::vector<std::string>& log, std::string name, bool answer = false)
        : m_Log(log), m_Name(std::move(name)), m_bAnswer(answer) {}
    bool OnPageActivated(quarn::Page*) override { return Note("activated"); }
    bool OnPageDeactivated(quarn::Page*) override { return Note("deactivated"); }
    bool OnPageCovered(quarn::Page*, quarn::Page* covering) override { return Note("covered by " + NameOf(covering)); }
    bool OnPageUncovered(quarn::Page*, quarn::Page* removed) override {
        return Note("uncovered by " + NameOf(removed));
    }
    bool OnPageTick(quarn::Page*, uint32_t step) override { return Note("tick " + std::to_string(step)); }
    bool OnButtonDown(quarn::Page*, const quarn::ButtonEvent& e) override {
        return Note("button down " + std::to_string(e.m_uiCode));
    }
    bool OnButtonUp(quarn::Page*, const quarn::ButtonEvent& e) override {
        return Note("button up " + std::to_string(e.m_uiCode));
    }
    bool OnPointerDown(quarn::Page*, const quarn::PointerEvent& e) override { return Note("pointer down" + At(e)); }
    bool OnPointerUp(quarn::Page*, const quarn::PointerEvent& e) override { return Note("pointer up" + At(e)); }
    bool OnPointerMove(quarn::Page*, const quarn::PointerEvent& e) override { return Note("move" + At(e)); }
    bool OnPointerEnter(quarn::Page*, const quarn::PointerEvent& e) override { return Note("enter" + At(e)); }
    bool OnPointerLeave(quarn::Page*, const quarn::PointerEvent& e) override { return Note("leave" + At(e)); }

    // Another page by the name the test gave it (its Id is HashName of it).
    std::string NameOf(quarn::Page* page) const {
        if (!page) return "none";
        for (const std::string& name : m_Names)
            if (quarn::HashName(name.c_str()) == page->GetId()) return name;
        return std::to_string(page->GetId().m_uiValue);
    }
    std::vector<std::string> m_Names;

    std::vector<std::string>& m_Log;
    std::string m_Name;
    bool m_bAnswer;
    bool m_bSkipMoves = true;

private:
    static std::string At(const quarn::PointerEvent& e) {
        return " " + std::to_string(e.m_ucSlot) + " " + std::to_string(e.m_sX) + "," + std::to_string(e.m_sY);
    }
    bool Note(const std::string& what) {
        if (m_bSkipMoves && what.rfind("move", 0) == 0) return m_bAnswer;
        m_Log.push_back(m_Name + " " + what);
        return m_bAnswer;
    }
};

// Attaches a recording handler to the page (the page holds a reference).
inline RecordingPageHandler* recordPage(quarn::Page& page, std::vector<std::string>& log, const std::string& name) {
    auto* handler = new RecordingPageHandler(log, name);
    page.AddHandler(handler);
    return handler;
}

// An event handler that logs "<element name> <hook>" by the element's Id.
class RecordingEventHandler : public quarn::EventHandler {
public:
    explicit RecordingEventHandler(std::vector<std::string>& log, bool answer = false)
        : m_Log(log), m_bAnswer(answer) {}
    bool OnFocusGained(quarn::Focusable* f) override { return Note(f, "gained"); }
    bool OnFocusLost(quarn::Focusable* f) override { return Note(f, "lost"); }
    bool OnValidate(quarn::Focusable* f) override { return Note(f, "validate"); }
    bool OnCancel(quarn::Focusable* f) override { return Note(f, "cancel"); }
    bool OnButtonUp(quarn::Focusable* f, const quarn::ButtonEvent&) override { return Note(f, "button up"); }
    bool OnPointerEnter(quarn::Focusable* f, const quarn::PointerEvent&) override { return Note(f, "enter"); }
    bool OnPointerLeave(quarn::Focusable* f, const quarn::PointerEvent&) override { return Note(f, "leave"); }

    // Names known to the test: element Id -> name.
    std::vector<std::pair<uint32_t, std::string>> m_Names;

private:
    bool Note(quarn::Focusable* f, const char* what) {
        std::string name = std::to_string(f->GetId().m_uiValue);
        for (const auto& [id, n] : m_Names)
            if (id == f->GetId().m_uiValue) name = n;
        m_Log.push_back(name + " " + what);
        return m_bAnswer;
    }
    std::vector<std::string>& m_Log;
    bool m_bAnswer;
};

}  // namespace uiwidgetskit
