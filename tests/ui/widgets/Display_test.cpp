// The display stack: colour products, the mask depths through the blending
// levels, the override stacks, and pushes beyond the ten levels.
#include <gtest/gtest.h>

#include "tests/kit/Kit.h"
#include "tests/kit/UiWidgetsKit.h"
#include "ui/core/Core.h"
#include "ui/widgets/detail/Display.h"

namespace {

using quarn::DisplayStack;
using uiwidgetskit::rgba;
using uiwidgetskit::str;

// Walks a DisplayStack through pushes, pops and mode changes and checks its getters and public
// fields after the steps. Colours, blending levels, text overrides and material overrides have
// separate depths, with level 0 as a base that pops leave in place. The mask tests depend on call
// order: kSetMask has to come before kUseMask, because it sets up the depth that drawing through
// the mask then reads. The closing tests turn to the global drawing interfaces, which can be
// called with nothing installed, and to the size a texture reports.
TEST(DisplayStack, StartsAt640By480WhiteNoMaskDepthOne) {
    DisplayStack display;
    EXPECT_EQ(display.GetDisplayWidth(), 640);
    EXPECT_EQ(display.GetDisplayHeight(), 480);
    EXPECT_EQ(display.GetColor(), uiwidgetskit::kWhite);
    EXPECT_EQ(display.GetMaskMode(), quarn::kNoMask);
    EXPECT_EQ(display.GetMaskDepth(), 1.0f);
    EXPECT_EQ(display.m_ucBlendingChanged, 1);
    EXPECT_EQ(display.m_iLastBlendingMode, -1);
    EXPECT_EQ(display.GetTextOverride(), nullptr);
    EXPECT_EQ(display.GetMaterialOverride(), nullptr);
}

// The expected numbers fit a channel product divided by 256 with the fraction dropped. White on
// white gives 255 * 255 / 256 = 254, and white on that gives 254 * 255 / 256 = 253, so even a
// white push darkens slightly.
TEST(DisplayStack, ColoursMultiplyPerChannelAndTruncate) {
    DisplayStack display;
    display.PushColor(uiwidgetskit::kWhite);
    EXPECT_EQ(str(display.GetColor()), "(254, 254, 254, 254)");
    display.PushColor(uiwidgetskit::kWhite);
    EXPECT_EQ(str(display.GetColor()), "(253, 253, 253, 253)");
    EXPECT_EQ(display.GetColorDepth(), 2);
    // Reading a product leaves the stack; the level above gets it on request.
    EXPECT_EQ(str(display.GetModulatedColor(rgba(128, 0, 255, 64))), "(126, 0, 252, 63)");
    EXPECT_EQ(display.GetColorDepth(), 2);
    // The result goes to index 3, one above the current depth of 2: 255 * 253 / 256 = 252.
    // GetColor still reads level 2 because the depth has not moved.
    display.ComputeModulatedColor(rgba(0, 255, 0, 255));
    EXPECT_EQ(str(display.m_aColors[3]), "(0, 252, 0, 252)");
    EXPECT_EQ(str(display.GetColor()), "(253, 253, 253, 253)");
    // Popping goes back to the colour kept at the lower level instead of dividing the product
    // again, so the truncation losses disappear and the base is exactly white.
    display.PopColor();
    display.PopColor();
    EXPECT_EQ(display.GetColor(), uiwidgetskit::kWhite);

    // Alpha 0 stays 0 for every level above it until popped.
    display.PushColor(rgba(255, 255, 255, 0));
    display.PushColor(uiwidgetskit::kWhite);
    EXPECT_EQ(uiwidgetskit::channel(display.GetColor(), 3), 0u);
    display.PopColor();
    display.PopColor();
    EXPECT_EQ(uiwidgetskit::channel(display.GetColor(), 3), 255u);
}

TEST(DisplayStack, SetMaskLowersTheDepthOnceAndUseMaskDrawsAtThePreviousDepth) {
    DisplayStack display;
    // USEMASK without a mask set at the level changes nothing.
    display.m_ucBlendingChanged = 0;
    // The changed flag starts at 1, so it was cleared by hand to let the check below prove that
    // this call left it alone. The call returns the requested mode even though the level stays at
    // kNoMask; the return value is no sign that a mask is in use.
    EXPECT_EQ(display.SetBlendingMode(quarn::kUseMask), quarn::kUseMask);
    EXPECT_EQ(display.GetMaskMode(), quarn::kNoMask);
    EXPECT_EQ(display.m_ucBlendingChanged, 0);
    EXPECT_EQ(display.SetBlendingMode(quarn::kUseMaskInverted), quarn::kUseMaskInverted);
    EXPECT_EQ(display.GetMaskMode(), quarn::kNoMask);

    // Setting the mask keeps the old depth as the previous one and lowers the current depth by one
    // step: 1.0 - 0.01 = 0.99.
    display.SetBlendingMode(quarn::kSetMask);
    EXPECT_FLOAT_EQ(display.m_fMaskDepth, 0.99f);
    EXPECT_EQ(display.m_fPreviousMaskDepth, 1.0f);
    EXPECT_FLOAT_EQ(display.GetMaskDepth(), 0.99f);
    EXPECT_EQ(display.m_ucBlendingChanged, 1);
    // The same mode again lowers nothing.
    display.SetBlendingMode(quarn::kSetMask);
    EXPECT_FLOAT_EQ(display.m_fMaskDepth, 0.99f);

    // GetMaskDepth depends on the mode: it gave 0.99 while the mask was being set and gives the
    // previous depth, 1.0, while the mask is used.
    display.SetBlendingMode(quarn::kUseMask);
    EXPECT_EQ(display.GetMaskMode(), quarn::kUseMask);
    EXPECT_EQ(display.GetMaskDepth(), 1.0f);
}

TEST(DisplayStack, PushAndPopOnAUseMaskLevelRestoreDepthAndStep) {
    DisplayStack display;
    display.SetBlendingMode(quarn::kSetMask);
    display.SetBlendingMode(quarn::kUseMask);
    // Both depths are saved before the push, because the nested level overwrites them and the pop
    // has to bring them back.
    const float depth = display.m_fMaskDepth;
    const float previous = display.m_fPreviousMaskDepth;

    // A push halves the step, 0.01 to 0.005, and carries the mode over. The nested mask then lands
    // at 1.0 - 0.005 = 0.995, between the outer mask at 0.99 and the previous depth at 1.0, so the
    // two do not share a depth.
    display.PushBlending();
    EXPECT_EQ(display.GetBlendingDepth(), 1);
    EXPECT_FLOAT_EQ(display.m_fDepthStep, 0.005f);
    EXPECT_EQ(display.GetMaskMode(), quarn::kUseMask);
    EXPECT_EQ(display.m_fMaskDepth, previous);  // the nested level works from the previous depth
    // A mask set inside lowers by the halved step.
    display.SetBlendingMode(quarn::kSetMask);
    EXPECT_FLOAT_EQ(display.GetMaskDepth(), previous - 0.005f);

    // The pop doubles the step back to 0.01 and restores the saved depth exactly, whatever mask
    // was set inside.
    display.PopBlending();
    EXPECT_EQ(display.GetBlendingDepth(), 0);
    EXPECT_FLOAT_EQ(display.m_fDepthStep, 0.01f);
    EXPECT_EQ(display.m_fMaskDepth, depth);
    EXPECT_EQ(display.GetMaskMode(), quarn::kUseMask);

    // Reset puts the depths back but not the stack depth.
    display.PushBlending();
    display.SetBlendingMode(quarn::kSetMask);
    // A reset does not stand in for a pop: the level pushed above is still there afterwards, while
    // mode, step and depths are back at their starting values.
    display.ResetBlending();
    EXPECT_EQ(display.GetBlendingDepth(), 1);
    EXPECT_EQ(display.m_fMaskDepth, 1.0f);
    EXPECT_EQ(display.m_fPreviousMaskDepth, 1.0f);
    EXPECT_EQ(display.m_fDepthStep, 0.01f);
    EXPECT_EQ(display.GetMaskMode(), quarn::kNoMask);
}

TEST(DisplayStack, OverridesStackTextsAndMaterials) {
    DisplayStack display;
    const char16_t text[] = u"over";
    int companion = 0;
    quarn::Material material;
    display.PushTextOverride(text, &companion);
    display.PushMaterialOverride(&material);
    // This compares addresses, not characters: the stack hands back the pointer it was given, so
    // the text has to outlive its override. The same goes for the companion and the material.
    EXPECT_EQ(display.GetTextOverride(), text);
    EXPECT_EQ(display.GetTextOverrideCompanion(), &companion);
    EXPECT_EQ(display.GetMaterialOverride(), &material);
    // A null override takes up a level of its own and hides the material below it, so it needs its
    // own pop.
    display.PushMaterialOverride(nullptr);
    EXPECT_EQ(display.GetMaterialOverride(), nullptr);
    display.PopMaterialOverride();
    EXPECT_EQ(display.GetMaterialOverride(), &material);
    display.PopMaterialOverride();
    display.PopTextOverride();
    EXPECT_EQ(display.GetTextOverride(), nullptr);
    EXPECT_EQ(display.GetMaterialOverrideDepth(), 0);
}

TEST(DisplayStack, PushesBeyondTheTenthLevelAreRefusedAndCountedPopsAtZeroDoNothing) {
    DisplayStack display;
    kit::DbgCapture errors;
    // Nine pushes fill levels 1 to 9 above the base. The last three of the twelve rounds are
    // refused on the four stacks, which makes 3 * 4 = 12 refusals and as many error lines.
    for (int i = 0; i < 12; ++i) {
        display.PushColor(rgba(255, 255, 255, 255));
        display.PushBlending();
        display.PushTextOverride(nullptr, nullptr);
        display.PushMaterialOverride(nullptr);
    }
    EXPECT_EQ(display.GetColorDepth(), 9);
    EXPECT_EQ(display.GetBlendingDepth(), 9);
    EXPECT_EQ(display.GetTextOverrideDepth(), 9);
    EXPECT_EQ(display.GetMaterialOverrideDepth(), 9);
    EXPECT_EQ(display.GetRefusedPushes(), 12u);
    EXPECT_EQ(errors.lines(DBG_k_Error).size(), 12u);
    EXPECT_TRUE(errors.contains(DBG_k_Error, "colour stack is full"));
    // The refused pushes' pops take their counts back first, so the
    // levels that were pushed come off in order.
    for (int i = 0; i < 3; ++i) display.PopColor();
    // Three colour pushes were refused, so these three pops only used up that count and the depth
    // is still 9.
    EXPECT_EQ(display.GetColorDepth(), 9);
    for (int i = 0; i < 12; ++i) {
        // Colours have had three of their twelve pops already and need nine more. The other stacks
        // need the full twelve: three for the refused pushes, nine for the real ones.
        if (i < 9) display.PopColor();
        display.PopBlending();
        display.PopTextOverride();
        display.PopMaterialOverride();
    }
    EXPECT_EQ(display.GetColorDepth(), 0);
    EXPECT_EQ(display.GetBlendingDepth(), 0);
    EXPECT_EQ(display.GetTextOverrideDepth(), 0);
    EXPECT_EQ(display.GetMaterialOverrideDepth(), 0);
    EXPECT_EQ(display.GetRefusedPushes(), 0u);
    // Nine halvings need exactly nine doublings. Had the pops of the refused pushes doubled the
    // step too, it would end at eight times 0.01.
    EXPECT_FLOAT_EQ(display.m_fDepthStep, 0.01f);
    // Below the base: nothing moves.
    display.PopColor();
    // At the base a blending pop must not double the step either, or it would become 0.02.
    display.PopBlending();
    EXPECT_EQ(display.GetColorDepth(), 0);
    EXPECT_FLOAT_EQ(display.m_fDepthStep, 0.01f);
    EXPECT_EQ(display.GetColor(), uiwidgetskit::kWhite);
}

TEST(DrawingInterfaces, UnsetPointersBehaveAsTheEmptyBases) {
    // The test needs an empty start: with an interface installed, the calls below would reach that
    // one. Get may return null, while Use always gives something callable here.
    ASSERT_EQ(quarn::Render::Get(), nullptr);
    ASSERT_EQ(quarn::KeyMapper::Get(), nullptr);
    quarn::Render::Use().DrawQuad();
    quarn::MatrixStack::Use().Push();
    EXPECT_FALSE(quarn::KeyMapper::Use().MatchesButtonAction(4, nullptr));
    EXPECT_FALSE(quarn::KeyMapper::Use().MatchesListBoxAction(6, nullptr));
    EXPECT_FALSE(quarn::KeyMapper::Use().MatchesSliderAction(7, nullptr));
    EXPECT_FALSE(quarn::KeyMapper::Use().MatchesEditBoxAction(1, nullptr));
    {
        // Constructing the recorder installs it and leaving the block removes it, so the pointer
        // is null again for later tests.
        uiwidgetskit::RecordingRender render;
        EXPECT_EQ(&quarn::Render::Use(), &render);
    }
    EXPECT_EQ(quarn::Render::Get(), nullptr);
}

TEST(DrawingInterfaces, TextureValidityAndSize) {
    quarn::CompleteRegistration();
    uiwidgetskit::SizedTexture flat(0, 64);
    // One zero side is enough to make the texture invalid, though its size can still be read.
    EXPECT_FALSE(flat.IsValid());
    quarn::RefPtr<quarn::AnonymousType> size = flat.GetProperty(quarn::PropertyKey(quarn::PropertyId::SIZE));
    // The size arrives as an untyped value and has to be cast to its exact type. The assertion
    // stops the test before a failed cast is dereferenced, and the RefPtr keeps the value alive
    // while the typed pointer looks into it.
    const auto* typed = quarn::TypeCast<quarn::Vector2D<short>>(size.Get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->m_Value, (quarn::Vector2D<short>{0, 64}));
    EXPECT_TRUE(uiwidgetskit::SizedTexture(1, 1).IsValid());
}

}  // namespace
