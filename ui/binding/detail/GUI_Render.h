#pragma once
// The drawing interfaces as the engine binding implements them. The bound
// widgets and fonts draw straight into the UI quad batch and read the
// current transform from the matrix stack, so the render hooks do nothing
// but forward a page's transform push and pop to the stack; generic widgets
// that still draw through the hooks draw nothing here.
#include <cstddef>
#include <cstdint>

#include "ui/widgets/Widgets.h"

namespace quarn {

class RenderKOLM : public Render {
public:
    // A page is drawn under a transform of its own.
    void BeginPage() override;
    void EndPage() override;
    // Hooks of the binding that nothing calls.
    virtual void BindingHookA(uint32_t) {}
    virtual void BindingHookB(uint32_t) {}
};

// Sixteen transforms, entry 0 the identity after construction. Push at the
// last entry and Pop at the first do nothing, so unbalanced callers cannot
// leave the stack; Rotate does nothing (the bound widgets rotate their
// corners themselves).
class MatrixStackKOLM : public MatrixStack {
public:
    static constexpr int32_t kEntries = 16;

    // The entries are read as aligned four-float vectors.
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    void GetTop(MatrixStackEntry& top) const override { top = m_astEntries[m_lTop]; }
    const MatrixStackEntry& Top() const { return m_astEntries[m_lTop]; }
    void Push() override;
    void Pop() override;
    // translation += scale * (x, y): a translation after a scale is in the
    // scaled units. z is ignored.
    void Translate(float x, float y, float z) override;
    void Scale(float x, float y, float z) override;
    void Rotate(float, float, float, float) override {}

    int32_t GetTopIndex() const { return m_lTop; }

    MatrixStackEntry m_astEntries[kEntries];
    int32_t m_lTop = 0;
};

// The top transform of the installed matrix stack; the identity without one.
MatrixStackEntry CurrentTransform();

}  // namespace quarn
