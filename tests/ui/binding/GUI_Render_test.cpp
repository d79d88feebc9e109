// The render binding and the matrix stack: pushes and pops that cannot leave
// the sixteen entries, translations in the scaled units, and hooks that do
// nothing but forward a page's transform.
#include <gtest/gtest.h>

#include <cstdint>

#include "ui/binding/detail/GUI_Render.h"
#include "ui/core/Core.h"

namespace {

using namespace quarn;

// Allocated on the heap, so that the class's own allocation is what gives the alignment. Entry 1
// is checked as well, because it is aligned only if the size of an entry is also a multiple of 16.
TEST(MatrixStackKOLM, StartsAtTheIdentityOnSixteenAlignedEntries) {
    auto* stack = new MatrixStackKOLM();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&stack->m_astEntries[1]) % 16, 0u);
    MatrixStackEntry top;
    // A wrong value on purpose: GetTop must overwrite it with 1.
    top.m_fScaleX = 9;
    stack->GetTop(top);
    EXPECT_EQ(stack->GetTopIndex(), 0);
    EXPECT_FLOAT_EQ(top.m_fM00, 1);
    EXPECT_FLOAT_EQ(top.m_fM01, 0);
    EXPECT_FLOAT_EQ(top.m_fM11, 1);
    EXPECT_FLOAT_EQ(top.m_fScaleX, 1);
    EXPECT_FLOAT_EQ(top.m_fScaleY, 1);
    EXPECT_FLOAT_EQ(top.m_fTranslationX, 0);
    MatrixStack* base = stack;
    delete base;  // the aligned free, through the base
}

TEST(MatrixStackKOLM, PushesStopAtTheLastEntryAndPopsAtTheFirst) {
    struct Case {
        const char* what;
        int pushes;
        int pops;
        int expectedTop;
        float translationAfter;  // of the top entry after Translate(1, 0)
    };
    // Each starts from Translate(5, 0) on entry 0.
    const Case cases[] = {
        {"sixteen pushes stop at 15", 16, 0, 15, 6},
        {"twenty pushes still at 15, later translations change entry 15", 20, 0, 15, 6},
        {"a pop at 0 changes nothing", 0, 1, 0, 6},
        {"balanced pushes and pops come back to 0 untouched", 3, 3, 0, 6},
        {"pops past the pushes stop at 0", 2, 5, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatrixStackKOLM stack;
        stack.Translate(5, 0, 0);
        for (int i = 0; i < c.pushes; ++i) stack.Push();
        for (int i = 0; i < c.pops; ++i) stack.Pop();
        EXPECT_EQ(stack.GetTopIndex(), c.expectedTop);
        stack.Translate(1, 0, 0);
        EXPECT_FLOAT_EQ(stack.Top().m_fTranslationX, c.translationAfter);
    }
    // Fifteen pushes reach entry 15, the last one. The refused push leaves it on top, so both
    // translations add up there, 2 + 3 = 5, while entry 14 keeps its 0.
    MatrixStackKOLM full;
    for (int i = 0; i < 15; ++i) full.Push();
    full.Translate(2, 0, 0);
    full.Push();  // refused: entry 15 is not copied anywhere
    full.Translate(3, 0, 0);
    EXPECT_FLOAT_EQ(full.m_astEntries[15].m_fTranslationX, 5);
    EXPECT_FLOAT_EQ(full.m_astEntries[14].m_fTranslationX, 0);
}

TEST(MatrixStackKOLM, ATranslationAfterAScaleIsInTheScaledUnits) {
    MatrixStackKOLM stack;
    stack.Scale(2, 3, 100);  // z ignored
    // Each distance is multiplied by the current scale before it is added: 10 * 2 = 20 and 10 * 3
    // = 30.
    stack.Translate(10, 10, 7);
    EXPECT_FLOAT_EQ(stack.Top().m_fTranslationX, 20);
    EXPECT_FLOAT_EQ(stack.Top().m_fTranslationY, 30);
    stack.Push();
    // Scales multiply, 2 * 0.5 = 1, and the translation already made stays as it is, so the next
    // one gives 20 + 4 * 1 = 24.
    stack.Scale(0.5f, 1, 1);
    stack.Translate(4, 0, 0);
    EXPECT_FLOAT_EQ(stack.Top().m_fScaleX, 1);
    EXPECT_FLOAT_EQ(stack.Top().m_fTranslationX, 24);
    stack.Rotate(0, 0, 0, 90);  // the bound widgets rotate their corners themselves
    EXPECT_FLOAT_EQ(stack.Top().m_fM00, 1);
    EXPECT_FLOAT_EQ(stack.Top().m_fM01, 0);
    stack.Pop();
    EXPECT_FLOAT_EQ(stack.Top().m_fTranslationX, 20) << "the pushed entry's changes go with it";
}

TEST(RenderKOLM, OnlyThePagesTransformPushAndPopAct) {
    MatrixStackKOLM stack;
    MatrixStack::SetInstance(&stack);
    RenderKOLM render;
    // The calls go through the base class, as virtual calls that reach the binding's overrides.
    Render& hooks = render;
    const ScreenColor colour(0xFFFFFFFFu);
    hooks.SetMaskMode(1);
    hooks.SetBlending(5, true);
    hooks.SetAddressing(1, 2);
    hooks.BeginPrimitives();
    hooks.EndPrimitives();
    hooks.BeginFrame();
    hooks.EndFrame();
    hooks.SetMaterial(nullptr);
    hooks.DrawQuad();
    hooks.BeginWidget(nullptr);
    hooks.SetCornerPosition(0, 1, 2, 3);
    hooks.SetCornerColor(1, &colour);
    hooks.SetCornerTexCoord(2, 0.5f, 0.5f);
    render.BindingHookA(7);
    render.BindingHookB(8);
    // None of the calls above may have pushed an entry or changed the scale.
    EXPECT_EQ(stack.GetTopIndex(), 0);
    EXPECT_FLOAT_EQ(stack.Top().m_fScaleX, 1);
    hooks.BeginPage();
    EXPECT_EQ(stack.GetTopIndex(), 1);
    hooks.EndPage();
    EXPECT_EQ(stack.GetTopIndex(), 0);
    // The instance points at a local object, so it must be cleared before the test returns.
    MatrixStack::SetInstance(nullptr);
    // Without a stack the transform is the identity.
    const MatrixStackEntry identity = CurrentTransform();
    EXPECT_FLOAT_EQ(identity.m_fScaleX, 1);
    EXPECT_FLOAT_EQ(identity.m_fTranslationX, 0);
}

}  // namespace
