/*
 * Helpers for placing, hit-testing and drawing widgets and the areas they show. Position supplies
 * the offset that ToPlacement adds to a point and BeginDraw translates by, and Coordinate clamps
 * the results that must fit 16 bits. BeginDraw and EndDraw bracket a widget's drawing on the
 * shared matrix and display stacks, so they must be called in pairs. GotoButtonState records a
 * button's time in a clock, and DrawArea puts such a clock's time back into the area before
 * drawing it.
 */
#include "ui/widgets/detail/WidgetParts.h"

#include <cfloat>
#include <cmath>

#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/Link.h"
#include "ui/widgets/detail/State.h"
#include "ui/widgets/detail/Widget.h"

namespace quarn::parts {

namespace {
bool Differs(double value, double from) { return std::fabs(value - from) > static_cast<double>(FLT_EPSILON); }
}  // namespace

int16_t Coordinate(int64_t value) {
    if (value < INT16_MIN) return INT16_MIN;
    if (value > INT16_MAX) return INT16_MAX;
    return static_cast<int16_t>(value);
}

// The size is read before any edge is overwritten. Each edge is clamped on its own, so a rectangle
// pushed past the range shrinks: left 32760 with width 100 gives right 32767.
void MoveTo(Rect& rect, int32_t left, int32_t top) {
    const int32_t width = rect.m_sRight - rect.m_sLeft;
    const int32_t height = rect.m_sBottom - rect.m_sTop;
    rect.m_sLeft = Coordinate(left);
    rect.m_sTop = Coordinate(top);
    rect.m_sRight = Coordinate(int64_t{left} + width);
    rect.m_sBottom = Coordinate(int64_t{top} + height);
}

// All four edges count as inside, so a rectangle from 0 to 100 spans 101 positions.
bool Contains(const Rect& rect, Vector2D<short> point) {
    return point.x >= rect.m_sLeft && point.x <= rect.m_sRight && point.y >= rect.m_sTop && point.y <= rect.m_sBottom;
}

Vector2D<short> Position(const Widget& widget) {
    Vector2D<short> position{0, 0};
    if (const State* state = widget.GetCurrentState()) state->GetPosition(position);
    return position;
}

Vector2D<short> ToPlacement(const Widget& widget, Vector2D<short> point) {
    if (const State* state = widget.GetCurrentState()) state->FromParent(point);
    const Vector2D<short> position = Position(widget);
    return {Coordinate(int64_t{point.x} + position.x), Coordinate(int64_t{point.y} + position.y)};
}

void BeginDraw(const Widget& widget) {
    MatrixStack& matrices = MatrixStack::Use();
    const State* state = widget.GetCurrentState();
    const Vector2D<short> position = Position(widget);
    matrices.Push();
    matrices.Translate(position.x, position.y, 0.0f);
    if (const Acceptor* turned = state ? state->CastTo(&RotationState::s_TypeInfo) : nullptr) {
        const auto* rotation = static_cast<const RotationState*>(turned);
        if (Differs(rotation->m_fRotation, 0.0))
            matrices.Rotate(rotation->m_Origin.x, rotation->m_Origin.y, 0.0f, rotation->m_fRotation);
    }
    if (const Acceptor* scaled = state ? state->CastTo(&ScaleState::s_TypeInfo) : nullptr) {
        const auto* scale = static_cast<const ScaleState*>(scaled);
        if (Differs(scale->m_Scale.x, 1.0) || Differs(scale->m_Scale.y, 1.0))
            matrices.Scale(scale->m_Scale.x, scale->m_Scale.y, 1.0f);
    }
    // A widget without a state still pushes a colour, opaque white, because EndDraw pops one
    // regardless.
    if (DisplayStack* display = DisplayStack::Get())
        display->PushColor(state ? state->m_UniformColor : ScreenColor(0xFFFFFFFFu));
}

void EndDraw() {
    if (DisplayStack* display = DisplayStack::Get()) display->PopColor();
    MatrixStack::Use().Pop();
}

void DrawArea(Area& area, const AreaTimeState& clock, int32_t left, int32_t top) {
    MatrixStack& matrices = MatrixStack::Use();
    DisplayStack* display = DisplayStack::Get();
    area.SetTime(clock.m_uiTime, false, false);
    matrices.Push();
    matrices.Translate(static_cast<float>(left), static_cast<float>(top), 0.0f);
    if (display) display->PushBlending();
    area.Draw();
    if (display) display->PopBlending();
    matrices.Pop();
}

// Returns false with the clock untouched when the link has no area or the area is not a Button.
// The timeline restarts only under a self-timed strategy; GotoState's own answer is ignored, so
// the clock is refreshed even if the time did not move.
bool GotoButtonState(const AreaLink& link, uint32_t state, AreaTimeState& clock) {
    Area* area = link.GetArea();
    auto* button = area ? static_cast<Button*>(area->CastTo(&Button::s_TypeInfo)) : nullptr;
    if (!button) return false;
    const TimingStrategy* strategy = link.GetTimingStrategy();
    button->GotoState(state, true, strategy && strategy->IsSelfTimed());
    clock.m_uiTime = button->GetTime();
    clock.m_iFrame = button->GetFrame();
    clock.m_uiPlaying = button->IsPlaying() ? 1u : 0u;
    return true;
}

}  // namespace quarn::parts
