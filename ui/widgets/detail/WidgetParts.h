#pragma once
// What the widgets that show linked button areas as their parts (sliders,
// list boxes) share: placing rectangles, drawing a part at its place on its
// own clock, and moving a part's button to the segment of its situation.
#include <cstdint>

#include "ui/core/Core.h"

namespace quarn {

class Area;
class AreaLink;
class Widget;
struct AreaTimeState;

namespace parts {

inline int32_t Width(const Rect& rect) { return rect.m_sRight - rect.m_sLeft; }
inline int32_t Height(const Rect& rect) { return rect.m_sBottom - rect.m_sTop; }
// Moves the rectangle so that its top-left corner is there, keeping its size.
void MoveTo(Rect& rect, int32_t left, int32_t top);
// Edges included.
bool Contains(const Rect& rect, Vector2D<short> point);
// The widget's current-state position; (0, 0) without one.
Vector2D<short> Position(const Widget& widget);
// A point of the parent's space in the space the parts are placed in: taken
// back through the state's transform, then offset by the state's position.
Vector2D<short> ToPlacement(const Widget& widget, Vector2D<short> point);
// Pushes the matrix level of the state's translation, rotation and scale and
// the colour level of its colour; EndDraw takes both off.
void BeginDraw(const Widget& widget);
void EndDraw();
// The area at the clock's time, drawn at (left, top) of the widget's space.
void DrawArea(Area& area, const AreaTimeState& clock, int32_t left, int32_t top);
// The link's area, when it is a button, plays the state's segment (restarted
// when the link's strategy runs the area on its own clock); the clock takes
// the button's time, frame and playing flag. False when nothing moved.
bool GotoButtonState(const AreaLink& link, uint32_t state, AreaTimeState& clock);
// An integer coordinate of a rectangle, saturated to 16 bits.
int16_t Coordinate(int64_t value);

}  // namespace parts
}  // namespace quarn
