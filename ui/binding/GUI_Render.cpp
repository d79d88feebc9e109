/*
 * Keeps the UI transform as a stack of translation and scale entries: beginning a page copies the
 * top entry, Translate and Scale change only that copy, and ending the page uncovers the entry
 * below.
 */
#include "ui/binding/detail/GUI_Render.h"

#include <cstdlib>
#include <new>

namespace quarn {

void RenderKOLM::BeginPage() { MatrixStack::Use().Push(); }

void RenderKOLM::EndPage() { MatrixStack::Use().Pop(); }

void* MatrixStackKOLM::operator new(size_t size) {
    // aligned_alloc wants a multiple of the alignment: at 16, 40 bytes become 48.
    const size_t rounded = (size + alignof(MatrixStackKOLM) - 1) & ~(alignof(MatrixStackKOLM) - 1);
    void* block = std::aligned_alloc(alignof(MatrixStackKOLM), rounded);
    if (!block) throw std::bad_alloc();
    return block;
}

void MatrixStackKOLM::operator delete(void* pointer) { std::free(pointer); }

void MatrixStackKOLM::Push() {
    if (m_lTop >= kEntries - 1) return;
    m_astEntries[m_lTop + 1] = m_astEntries[m_lTop];
    ++m_lTop;
}

void MatrixStackKOLM::Pop() {
    if (m_lTop > 0) --m_lTop;
}

void MatrixStackKOLM::Translate(float x, float y, float) {
    MatrixStackEntry& top = m_astEntries[m_lTop];
    // The offset is taken in the current scale: at scale 2, x = 5 moves by 10.
    top.m_fTranslationX += top.m_fScaleX * x;
    top.m_fTranslationY += top.m_fScaleY * y;
}

void MatrixStackKOLM::Scale(float x, float y, float) {
    MatrixStackEntry& top = m_astEntries[m_lTop];
    top.m_fScaleX *= x;
    top.m_fScaleY *= y;
}

MatrixStackEntry CurrentTransform() {
    MatrixStackEntry top;
    MatrixStack::Use().GetTop(top);
    return top;
}

}  // namespace quarn
