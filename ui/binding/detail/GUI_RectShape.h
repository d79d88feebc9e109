#pragma once
// Rectangle shapes that the engine draws: a fill, a border of four bars or
// both, in flat colours, optionally rotated, as untextured quads of the UI
// quad batch's coloured batch.
#include "ui/widgets/Widgets.h"

namespace quarn {

class RectShapeZQV : public RectShape {
public:
    static MemoryPool<RectShapeZQV> s_Pool;
    QUARN_POOLED_OPERATORS(RectShapeZQV)

    // The fill quad when filled, the four border bars when outlined: the
    // top and bottom bars outside the rectangle, the left and right ones
    // inside it. Nothing when neither visible part has a non-zero alpha.
    void Draw() override;
};

}  // namespace quarn
