// One UI frame's work, step by step, against plain code doing the same:
// (a) ticking an area of 1,000 images, each between two linear keyframes,
//     against a loop blending the same fields of 1,000 plain records;
// (b) a POSITION write through an element (its widget's state takes it and
//     the widget marks its override bits) against a std::unordered_map of
//     std::function setters writing the same field and mask;
// (c) an element draw walking 8 draw handlers against a loop calling 8
//     std::function hooks before and 8 after;
// (d) a page stack's tick of one page holding the same 1,000 images (its
//     tick copy, the page's cursor, tick event and handler walk on top of the
//     area's tick) against the plain loop of (a).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "ui/core/Core.h"
#include "ui/widgets/Widgets.h"

namespace {

constexpr int kElements = 1000;
constexpr uint32_t kEndFrame = 1000;  // the second keyframe, at 100 s
// Lies below the second keyframe's 100 s, so the blend always works between two keyframes: t peaks
// near 90000 / 100000 = 0.9.
constexpr uint32_t kWrapTime = 90000;

// Builds a 20 by 20 rectangle, stored as left, right, top, bottom. The shade goes into the lowest
// colour byte under full alpha: 200 gives 0xFF0000C8.
quarn::ImageState* Image(int16_t x, uint8_t shade) {
    auto* state = new quarn::ImageState();
    state->m_uiStateWord = 0xFFFFFFFFu;
    state->m_Rect = {x, static_cast<int16_t>(x + 20), 0, 20};
    state->m_UniformColor = quarn::ScreenColor(0xFF000000u | shade);
    state->m_fRotation = x;
    for (quarn::ScreenColor& c : state->m_aColors) c = quarn::ScreenColor(0xFF000000u | shade);
    return state;
}

quarn::Keyframe* Keyframe(uint32_t frame, quarn::State* state) {
    auto* k = new quarn::Keyframe(state);
    // The frame number has 12 bits, so 4095 is the largest that fits; a higher one would be cut by
    // the mask. Frame 1000 gives 0x3E8 | 0x1000 = 0x13E8.
    k->m_uiFrameWord = (frame & 0xFFFu) | (1u << 12);  // linear
    return k;
}

// Gives each image a current state separate from its two keyframe states, and inserts the
// keyframes in rising frame order.
void FillImages(quarn::Area& area) {
    for (int i = 0; i < kElements; ++i) {
        auto* e = new quarn::Element();
        auto* image = new quarn::Image();
        image->SetCurrentState(Image(0, 0));
        e->SetWidget(image);
        e->InsertKeyframe(Keyframe(0, Image(static_cast<int16_t>(i % 50), 0)));
        // Image 73 starts at x = 73 % 50 = 23 and ends at 423, with its shade going from 0 to 200.
        // BM_PlainBlendLoop uses the same formulas, so change both together.
        e->InsertKeyframe(Keyframe(kEndFrame, Image(static_cast<int16_t>(i % 50 + 400), 200)));
        area.AddElement(e);
    }
}

// Members are destroyed in reverse order, so the stack goes before the page pushed on it, and the
// area and page go before the display and interpolator.
struct Frame {
    quarn::Interpolator interpolator{300};
    quarn::DisplayStack display;
    quarn::Area area;
    quarn::Page page;
    quarn::PageStack stack{1, 1};
    Frame() {
        quarn::CompleteRegistration();
        // The global instances point at members of this object, so it has to outlive every tick;
        // GetFrame keeps it in a static.
        quarn::Interpolator::SetInstance(&interpolator);
        quarn::DisplayStack::SetInstance(&display);
        area.ClearStaticBoundingBox();
        FillImages(area);
        // The page gets images of its own, so ticking the area does not advance them.
        FillImages(page);
        stack.PushPage(&page, 1, 0);
    }
};

Frame& GetFrame() {
    static Frame s_Frame;
    return s_Frame;
}

void BM_AreaTick(benchmark::State& state) {
    Frame& f = GetFrame();
    // The fixture outlives the call, and the library may run a benchmark function several times,
    // so the clock is set back to 0 for each run.
    f.area.SetTime(0, false, false);
    for (auto _ : state) {
        f.area.Tick(16);
        // Jumps back before the last keyframe is reached, as the plain loop does with its own
        // time.
        if (f.area.GetTime() > kWrapTime) f.area.SetTime(0, false, false);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}

// --- (d) a page stack's tick ----------------------------------------------------------

void BM_PageStackTick(benchmark::State& state) {
    Frame& f = GetFrame();
    f.page.SetTime(0, false, false);
    for (auto _ : state) {
        f.stack.Tick(16);
        if (f.page.GetTime() > kWrapTime) f.page.SetTime(0, false, false);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}

// The fields an image state blends, as a plain record.
struct PlainImage {
    int16_t rect[4];
    float rotation;
    int16_t origin[2];
    uint8_t color[4];
    float region[4];
    uint8_t corners[4][4];
    uint8_t shadow[4];
    int8_t shadowOffset[2];
};

// The records lie inline in one vector with no pointers to follow, which makes this a baseline of
// blending cost alone: 37 values for each element.
struct PlainElement {
    PlainImage current, from, to;
    uint32_t startMs, endMs;
};

// Mirrors Image() for the rectangle, rotation and shade. Fields not set here stay zero through the
// value initialisation.
PlainImage Plain(int16_t x, uint8_t shade) {
    PlainImage p{};
    p.rect[0] = x;
    p.rect[1] = static_cast<int16_t>(x + 20);
    p.rect[3] = 20;
    p.rotation = x;
    p.origin[0] = p.origin[1] = 10;
    p.color[0] = shade;
    p.color[3] = 255;
    p.region[2] = p.region[3] = 1.0f;
    for (auto& c : p.corners) c[0] = shade, c[3] = 255;
    for (uint8_t& c : p.shadow) c = 255;
    return p;
}

// The blend of a linear interpolation: the difference scaled, truncated, added.
template <class I>
inline I Lerp(I a, I b, float t) {
    // Small integer types are promoted to int before the subtraction, so b may be less than a.
    // With a = 23, b = 423 and t = 0.004, the difference 400 * 0.004 = 1.6 is cut to 1, giving 24.
    return static_cast<I>(a + static_cast<int32_t>((b - a) * t));
}
// For two floats this overload wins over the template, which would cut the fraction off the
// difference.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

void BM_PlainBlendLoop(benchmark::State& state) {
    std::vector<PlainElement> elements(kElements);
    for (int i = 0; i < kElements; ++i) {
        elements[i].from = Plain(static_cast<int16_t>(i % 50), 0);
        elements[i].to = Plain(static_cast<int16_t>(i % 50 + 400), 200);
        elements[i].startMs = 0;
        // A frame lasts 100 ms, so frame 1000 ends at 100000 ms.
        elements[i].endMs = kEndFrame * 100;
    }
    uint32_t time = 0;
    for (auto _ : state) {
        time += 16;
        if (time > kWrapTime) time = 0;
        for (PlainElement& e : elements) {
            // startMs is 0 and endMs is larger, so the unsigned subtraction cannot wrap and the
            // divisor is not zero.
            const float t = static_cast<float>(time - e.startMs) / static_cast<float>(e.endMs - e.startMs);
            PlainImage& c = e.current;
            const PlainImage& a = e.from;
            const PlainImage& b = e.to;
            for (int k = 0; k < 4; ++k) c.rect[k] = Lerp(a.rect[k], b.rect[k], t);
            c.rotation = Lerp(a.rotation, b.rotation, t);
            for (int k = 0; k < 2; ++k) c.origin[k] = Lerp(a.origin[k], b.origin[k], t);
            for (int k = 0; k < 4; ++k) c.color[k] = Lerp(a.color[k], b.color[k], t);
            for (int k = 0; k < 4; ++k) c.region[k] = Lerp(a.region[k], b.region[k], t);
            for (int n = 0; n < 4; ++n)
                for (int k = 0; k < 4; ++k) c.corners[n][k] = Lerp(a.corners[n][k], b.corners[n][k], t);
            for (int k = 0; k < 4; ++k) c.shadow[k] = Lerp(a.shadow[k], b.shadow[k], t);
            for (int k = 0; k < 2; ++k) c.shadowOffset[k] = Lerp(a.shadowOffset[k], b.shadowOffset[k], t);
        }
        // Together with the clobber below, keeps the compiler from removing blends whose results
        // nobody reads.
        benchmark::DoNotOptimize(elements.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}

// --- (b) a property write ------------------------------------------------------------

void BM_ElementPositionWrite(benchmark::State& state) {
    quarn::CompleteRegistration();
    quarn::Element element;
    auto* image = new quarn::Image();
    image->SetCurrentState(Image(0, 0));
    element.SetWidget(image);
    const quarn::PropertyKey key(quarn::PropertyId::POSITION);
    // One value object is allocated before the loop and changed in place through typed, so no
    // allocation is timed.
    quarn::RefPtr<quarn::AnonymousType> value(new quarn::SpecificType<quarn::Vector2D<short>>({5, 7}));
    auto* typed = static_cast<quarn::SpecificType<quarn::Vector2D<short>>*>(value.Get());
    short x = 0;
    for (auto _ : state) {
        // A new x each time makes every write a real change. The counter wraps from 32767 to
        // -32768.
        typed->m_Value.x = ++x;
        element.SetProperty(key, value.Get(), 1);
    }
    benchmark::DoNotOptimize(static_cast<quarn::RectState*>(image->GetCurrentState())->m_Rect);
    benchmark::DoNotOptimize(image->m_uiOverrideMask);
}

struct PlainWidget {
    int16_t rect[4] = {0, 20, 0, 20};
    uint32_t overrideMask = 0;
};

void BM_MapOfFunctionsWrite(benchmark::State& state) {
    std::unordered_map<uint32_t, std::function<void(PlainWidget&, const void*)>> setters;
    const uint32_t bits = quarn::GetPropertyMask(quarn::PropertyId::POSITION, -1);
    // A few neighbours, as a widget's table holds several keys.
    for (uint32_t id = 1; id < 40; id += 3) setters[id] = [](PlainWidget&, const void*) {};
    setters[quarn::PropertyId::POSITION] = [bits](PlainWidget& w, const void* v) {
        const auto& p = *static_cast<const quarn::Vector2D<short>*>(v);
        // Width and height are read before the corner moves, since they come from the old edges.
        // {0, 20, 0, 20} moved to (6, 7) becomes {6, 26, 7, 27}.
        const int16_t width = static_cast<int16_t>(w.rect[1] - w.rect[0]);
        const int16_t height = static_cast<int16_t>(w.rect[3] - w.rect[2]);
        w.rect[0] = p.x;
        w.rect[2] = p.y;
        w.rect[1] = static_cast<int16_t>(p.x + width);
        w.rect[3] = static_cast<int16_t>(p.y + height);
        w.overrideMask |= bits;
    };
    PlainWidget widget;
    quarn::Vector2D<short> value{5, 7};
    const uint32_t id = quarn::PropertyId::POSITION;
    for (auto _ : state) {
        ++value.x;
        auto it = setters.find(id);
        if (it != setters.end()) it->second(widget, &value);
        benchmark::DoNotOptimize(widget);
    }
}

// --- (c) an element draw with 8 draw handlers ---------------------------------------

class CountingHandler : public quarn::DrawHandler {
public:
    // The comparison is false until the 64-bit counter wraps, so no handler returns true, while
    // the result still depends on the count.
    bool OnBeforeDraw(quarn::Element*) override { return ++m_uiCount == 0; }
    bool OnAfterDraw(quarn::Element*) override { return ++m_uiCount == 0; }
    uint64_t m_uiCount = 0;
};

void BM_ElementDrawHandlers(benchmark::State& state) {
    quarn::CompleteRegistration();
    quarn::DisplayStack display;
    quarn::DisplayStack::SetInstance(&display);
    quarn::Element element;
    element.SetWidget(new quarn::Placeholder());
    element.InsertKeyframe(Keyframe(0, new quarn::PosState()));
    element.SetCurrentKeyframe(0);
    // These references keep the handlers alive so that a count can be read after the loop.
    std::vector<quarn::RefPtr<CountingHandler>> handlers;
    for (int i = 0; i < 8; ++i) {
        handlers.emplace_back(new CountingHandler());
        element.AddDrawHandler(handlers.back().Get());
    }
    for (auto _ : state) element.Draw();
    benchmark::DoNotOptimize(handlers[0]->m_uiCount);
    // The vector of references is destroyed before the element, so the element lets go of the
    // handlers while they still exist.
    element.ClearDrawHandlers();
    // The display is a local, so the global instance must stop pointing at it before the function
    // returns.
    quarn::DisplayStack::SetInstance(nullptr);
}

void BM_FunctionHooks(benchmark::State& state) {
    uint64_t count = 0;
    std::vector<std::function<bool(void*)>> before, after;
    for (int i = 0; i < 8; ++i) {
        before.emplace_back([&count](void*) { return ++count == 0; });
        after.emplace_back([&count](void*) { return ++count == 0; });
    }
    int element = 0;
    for (auto _ : state) {
        // Walks from the last hook to the first. The test comes before the decrement, so index 0
        // is visited and an empty vector ends at once. A hook returning true would stop the walk.
        for (size_t i = before.size(); i-- > 0;)
            if (before[i](&element)) break;
        for (size_t i = after.size(); i-- > 0;)
            if (after[i](&element)) break;
    }
    benchmark::DoNotOptimize(count);
}

BENCHMARK(BM_AreaTick);
BENCHMARK(BM_PlainBlendLoop);
BENCHMARK(BM_PageStackTick);
BENCHMARK(BM_ElementPositionWrite);
BENCHMARK(BM_MapOfFunctionsWrite);
BENCHMARK(BM_ElementDrawHandlers);
BENCHMARK(BM_FunctionHooks);

}  // namespace

int main(int argc, char** argv) {
    // The strings must match the registered function names. BM_PlainBlendLoop serves as the
    // baseline of two rows, as both ticks blend 1,000 images.
    return RunBenchmarksWithRatios(argc, argv,
                                   {
                                       {"UI area tick, 1,000 images", "BM_AreaTick", "BM_PlainBlendLoop"},
                                       {"UI POSITION write through an element", "BM_ElementPositionWrite",
                                        "BM_MapOfFunctionsWrite"},
                                       {"UI element draw, 8 draw handlers", "BM_ElementDrawHandlers",
                                        "BM_FunctionHooks"},
                                       {"UI page stack tick, one page of 1,000 images", "BM_PageStackTick",
                                        "BM_PlainBlendLoop"},
                                   });
}
