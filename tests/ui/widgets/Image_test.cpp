// Images and rectangle shapes drawn on the recording Render: the quads, their
// call order, texture coordinates, shadows, outlines and tints, the image's
// sizes and actual-size blends, and the two widgets' properties.
#include <gtest/gtest.h>

#include "tests/kit/UiWidgetsKit.h"
#include "ui/widgets/detail/Image.h"
#include "ui/widgets/detail/State.h"

namespace {

using quarn::PropertyId;
using quarn::PropertyKey;
using uiwidgetskit::rect;
using uiwidgetskit::rgba;
using Strings = std::vector<std::string>;

// Draws images and rectangle shapes against a recording render and matrix stack, then compares the
// recorded calls and quads with exact numbers. Each fixture gives its widget a state with a known
// rect and keeps a pointer to that state, so a test changes the state, draws, and reads the next
// quad. Quads are recorded relative to the translated origin, with corners numbered clockwise from
// the top left, and pile up until the render is cleared. Rects are written left, right, top,
// bottom. Properties are set through the widget, which passes on to its state what it does not
// hold itself.
class ImageTest : public ::testing::Test {
protected:
    // The region covers half of each texture side, 0.25 to 0.75 of 256 and 0 to 0.5 of 128, so its
    // pixel size is 128 by 64. The state's rect is 40 by 20 at (10, 20), which keeps the two sizes
    // easy to tell apart.
    ImageTest() : m_Texture(256, 128), m_Material(&m_Texture, {0.25f, 0.0f, 0.75f, 0.5f}) {
        m_pState = new quarn::ImageState();
        m_pState->m_Rect = rect(10, 50, 20, 40);
        m_Image.SetCurrentState(m_pState);
        m_Image.m_pMaterial = &m_Material;
    }

    uiwidgetskit::DrawSetup m_Draw;
    // Declared before the material, whose constructor takes its address, since members are built
    // in declaration order.
    uiwidgetskit::SizedTexture m_Texture;
    uiwidgetskit::TestMaterial m_Material;
    quarn::Image m_Image;
    quarn::ImageState* m_pState;
};

TEST_F(ImageTest, ANewImageHasNoMaterialAndDrawsNothing) {
    quarn::Image image;
    image.SetCurrentState(new quarn::ImageState());
    EXPECT_EQ(image.m_BlendingMode, 0);
    EXPECT_EQ(image.m_AddressingU, 2);
    EXPECT_EQ(image.m_AddressingV, 2);
    EXPECT_FALSE(image.m_bAlphaBlendFirst);
    image.Draw();
    EXPECT_TRUE(m_Draw.render.m_Calls.empty());
    EXPECT_TRUE(m_Draw.matrices.m_Calls.empty());
    EXPECT_EQ(image.GetRect(), rect(0, 0, 0, 0));

    // A material without a texture draws nothing either.
    uiwidgetskit::TestMaterial bare(nullptr, {0, 0, 1, 1});
    // The region itself is valid, so only the missing texture can stop this draw.
    image.m_pMaterial = &bare;
    image.Draw();
    EXPECT_TRUE(m_Draw.render.m_Calls.empty());
}

// Gives each setting a value of its own, so a setting that went astray shows on the quad. The
// blending, addressing and mask calls must come before BeginPrimitives, and the per-corner calls
// before DrawQuad.
TEST_F(ImageTest, OneQuadInTheDrawingOrder) {
    m_Image.m_BlendingMode = static_cast<quarn::BlendingMode>(17);
    m_Image.m_bAlphaBlendFirst = true;
    m_Image.m_AddressingU = static_cast<quarn::AddressingMode>(0);
    m_pState->m_fRotation = 90.0f;
    m_pState->m_aColors[1] = rgba(10, 20, 30, 40);
    m_Draw.display->SetBlendingMode(quarn::kSetMask);
    m_Image.Draw();
    // Folded joins a run of equal calls into one entry with its count, such as four corner
    // positions into x4.
    EXPECT_EQ(m_Draw.render.Folded(),
              (Strings{"BeginWidget", "SetBlending", "SetAddressing", "SetMaskMode", "BeginPrimitives", "SetMaterial",
                       "SetCornerPosition x4", "SetCornerColor x4", "SetCornerTexCoord x4", "DrawQuad",
                       "EndPrimitives"}));
    // The rect's left and top go into the translation, which is why the corners below run from 0
    // to 40 and 0 to 20.
    EXPECT_EQ(m_Draw.matrices.m_Calls, (Strings{"Push", "Translate 10 20 0", "Rotate 10 10 0 90", "Pop"}));
    ASSERT_EQ(m_Draw.render.m_Quads.size(), 1u);
    const uiwidgetskit::RecordedQuad& q = m_Draw.render.m_Quads[0];
    EXPECT_EQ(q.widget, &quarn::Image::s_TypeInfo);
    EXPECT_EQ(q.blending, 17);
    EXPECT_TRUE(q.alphaBlendFirst);
    EXPECT_EQ(q.addressingU, 0);
    EXPECT_EQ(q.addressingV, 2);
    EXPECT_EQ(q.maskMode, quarn::kSetMask);
    EXPECT_EQ(q.material, &m_Material);
    EXPECT_EQ(q.left(), 0.0f);
    EXPECT_EQ(q.right(), 40.0f);
    EXPECT_EQ(q.top(), 0.0f);
    EXPECT_EQ(q.bottom(), 20.0f);
    EXPECT_EQ(q.x[3], 0.0f);
    EXPECT_EQ(q.y[3], 20.0f);
    EXPECT_FLOAT_EQ(q.z[0], 0.99f);
    // Corners tinted by the display stack's white: 255 becomes 254.
    EXPECT_EQ(q.colors[0], rgba(254, 254, 254, 254));
    // The tinted values fit c * 255 / 256 rounded down: 40 gives 39.8 and so 39.
    EXPECT_EQ(q.colors[1], rgba(9, 19, 29, 39));
    // The whole region: u 0.25 to 0.75, v 0 to 0.5.
    EXPECT_EQ(q.u[0], 0.25f);
    EXPECT_EQ(q.u[1], 0.75f);
    EXPECT_EQ(q.v[2], 0.5f);
    EXPECT_EQ(q.v[1], 0.0f);
}

TEST_F(ImageTest, OffsetScaleAndFlipMapTheRegion) {
    // With the whole texture as region, u comes straight from offset and scale: 0 + 0.5 at the
    // left, 0.5 + 0.5 at the right.
    m_Material.SetRegionRect({0.0f, 0.0f, 1.0f, 1.0f});
    m_pState->m_TextureRegion = {0.5f, 0.0f, 0.5f, 1.0f};  // u offset 0.5, u scale 0.5
    m_Image.Draw();
    m_pState->m_bFlipX = true;
    m_Image.Draw();
    m_pState->m_bFlipX = false;
    m_pState->m_bFlipY = true;
    m_Image.Draw();
    ASSERT_EQ(m_Draw.render.m_Quads.size(), 3u);
    const auto& plain = m_Draw.render.m_Quads[0];
    EXPECT_EQ((std::vector<float>{plain.u[0], plain.u[1], plain.u[2], plain.u[3]}),
              (std::vector<float>{0.5f, 1.0f, 1.0f, 0.5f}));
    // Flipped: the whole region mirrored, whatever offset and scale say.
    const auto& flipX = m_Draw.render.m_Quads[1];
    EXPECT_EQ((std::vector<float>{flipX.u[0], flipX.u[1], flipX.u[2], flipX.u[3]}),
              (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
    const auto& flipY = m_Draw.render.m_Quads[2];
    EXPECT_EQ((std::vector<float>{flipY.v[0], flipY.v[1], flipY.v[2], flipY.v[3]}),
              (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f}));
}

TEST_F(ImageTest, TheShadowComesFirstUntintedInOnlyAlpha) {
    m_pState->m_ShadowOffset = {3, 4};
    m_pState->m_ShadowColor = rgba(0, 0, 0, 100);
    // The image's alpha falls from 255 to 127 under this tint, while the shadow keeps its 100.
    m_Draw.display->m_aColors[0] = rgba(255, 255, 255, 128);
    m_Image.Draw();
    ASSERT_EQ(m_Draw.render.m_Quads.size(), 2u);
    // The shadow has a matrix of its own, moved by the offset: 10 + 3 and 20 + 4.
    EXPECT_EQ(m_Draw.matrices.m_Calls,
              (Strings{"Push", "Translate 13 24 0", "Pop", "Push", "Translate 10 20 0", "Pop"}));
    const auto& shadow = m_Draw.render.m_Quads[0];
    EXPECT_EQ(shadow.blending, quarn::kBlendingModeOnlyAlpha);
    EXPECT_FALSE(shadow.alphaBlendFirst);
    for (const quarn::ScreenColor& c : shadow.colors) EXPECT_EQ(c, rgba(0, 0, 0, 100));
    EXPECT_EQ(shadow.right(), 40.0f);
    const auto& image = m_Draw.render.m_Quads[1];
    EXPECT_EQ(image.blending, 0);
    for (const quarn::ScreenColor& c : image.colors) EXPECT_EQ(c, rgba(254, 254, 254, 127));

    // The offset turns with the image, truncated: in single precision the
    // cosine of 90 degrees is just below 0, so (3, 4) becomes (-4, 2).
    m_Draw.render.Clear();
    m_Draw.matrices.Clear();
    m_pState->m_fRotation = 90.0f;
    m_Image.Draw();
    // Entry 1 follows the Push: 10 - 4 is 6 and 20 + 2 is 22.
    EXPECT_EQ(m_Draw.matrices.m_Calls.at(1), "Translate 6 22 0");
    // (0, 0) draws no shadow.
    m_Draw.render.Clear();
    m_pState->m_ShadowOffset = {0, 0};
    m_Image.Draw();
    // The shadow colour is still set; the zero offset alone turns the shadow off.
    EXPECT_EQ(m_Draw.render.m_Quads.size(), 1u);
}

TEST_F(ImageTest, SizesComeFromTheStateOrTheMaterialRegion) {
    // GetRect measures the material's region, 0.5 * 256 by 0.5 * 128; GetSize takes the state's 40
    // by 20 until the actual-size flag is set.
    EXPECT_EQ(m_Image.GetRect(), rect(0, 128, 0, 64));
    quarn::Rect size;
    EXPECT_EQ(m_Image.GetSize(size), rect(0, 40, 0, 20));
    m_pState->m_bActualSize = true;
    size = {};
    EXPECT_EQ(m_Image.GetSize(size), rect(0, 128, 0, 64));

    // The actual-size quad takes the texture's pixels of the region.
    m_Image.Draw();
    ASSERT_EQ(m_Draw.render.m_Quads.size(), 1u);
    EXPECT_EQ(m_Draw.render.m_Quads[0].right(), 128.0f);
    EXPECT_EQ(m_Draw.render.m_Quads[0].bottom(), 64.0f);

    // An override material is drawn, but the size stays the own material's.
    uiwidgetskit::SizedTexture other(16, 16);
    uiwidgetskit::TestMaterial override(&other, {0, 0, 1, 1});
    m_Draw.display->PushMaterialOverride(&override);
    m_Image.Draw();
    EXPECT_EQ(m_Draw.render.m_Quads.back().material, &override);
    EXPECT_EQ(m_Image.GetRect(), rect(0, 128, 0, 64));
    // The override is a local object, so it leaves the display before it goes out of scope.
    m_Draw.display->PopMaterialOverride();
}

// An actual-size end is blended as if its rect had the material's pixel size. At blend 0 the
// result is the from end alone: left 5 and top 7 stay, and 5 + 128 and 7 + 64 give 133 and 71. The
// state then holds a plain rect, so its own flag is cleared.
TEST_F(ImageTest, ActualSizeBlendsWithThePixelSizeAndLeavesTheKeyframes) {
    quarn::ImageState from, to;
    from.m_bActualSize = true;
    from.m_Rect = rect(5, 6, 7, 8);
    to.m_Rect = rect(100, 200, 100, 200);
    to.m_uiStateWord = 0xFFFFFFFFu;
    quarn::KeyframeBlend blend = uiwidgetskit::blend(&from, &to, 0.0f, 1);
    m_Image.m_uiOverrideMask = quarn::StateChannel::kColor;
    m_Image.ApplyKeyframe(blend);
    EXPECT_EQ(blend.m_uiOverrideMask, quarn::StateChannel::kColor);
    EXPECT_EQ(m_pState->m_Rect, rect(5, 133, 7, 71));
    EXPECT_FALSE(m_pState->m_bActualSize);
    // A later blend reads these same keyframe states, so the pixel size put in for the blend must
    // not remain in them.
    EXPECT_EQ(from.m_Rect, rect(5, 6, 7, 8));
    EXPECT_TRUE(from.m_bActualSize);
    EXPECT_EQ(to.m_Rect, rect(100, 200, 100, 200));
    EXPECT_FALSE(to.m_bActualSize);

    // Without the flag on either end the widget's blend runs alone.
    from.m_bActualSize = false;
    m_Image.ApplyKeyframe(blend);
    EXPECT_EQ(m_pState->m_Rect, rect(5, 6, 7, 8));
}

TEST_F(ImageTest, PropertiesStoreTheLowBitsAndTheUndefinedModes) {
    const PropertyKey blending(PropertyId::BLENDING_MODE);
    const PropertyKey u(PropertyId::ADDRESSING_MODE_U);
    // 0x11A keeps its low byte, 0x1A or 26; a null value stores 27, the undefined mode.
    m_Image.SetProperty(blending, uiwidgetskit::value(static_cast<quarn::BlendingMode>(0x11A)).Get());
    EXPECT_EQ(m_Image.GetBlendingModeProperty(blending), 26);
    m_Image.SetProperty(blending, nullptr);
    EXPECT_EQ(m_Image.m_BlendingMode, 27);
    // 0x13 is stored as 3, since the addressing field drops the 0x10 bit.
    m_Image.SetProperty(u, uiwidgetskit::value(static_cast<quarn::AddressingMode>(0x13)).Get());
    EXPECT_EQ(m_Image.m_AddressingU, 3);
    m_Image.SetProperty(u, nullptr);
    EXPECT_EQ(m_Image.m_AddressingU, 4);
    // Keys the image does not hold reach its state.
    m_Image.SetProperty(PropertyKey(PropertyId::TEXTURE_FLIP_Y), uiwidgetskit::value(true).Get());
    EXPECT_TRUE(m_pState->m_bFlipY);
}

class RectShapeTest : public ::testing::Test {
protected:
    RectShapeTest() {
        m_pState = new quarn::RectShapeState();
        m_pState->m_Rect = rect(30, 50, 40, 50);  // 20 x 10
        m_Shape.SetCurrentState(m_pState);
    }
    // The recorded quads as whole-number rects in drawing order, relative to the shape's
    // translation.
    std::vector<quarn::Rect> Quads() const {
        std::vector<quarn::Rect> out;
        for (const auto& q : m_Draw.render.m_Quads)
            out.push_back(rect(static_cast<int>(q.left()), static_cast<int>(q.right()), static_cast<int>(q.top()),
                               static_cast<int>(q.bottom())));
        return out;
    }

    uiwidgetskit::DrawSetup m_Draw;
    quarn::RectShape m_Shape;
    quarn::RectShapeState* m_pState;
};

TEST_F(RectShapeTest, ANewShapeFillsItsRectWithTintedCornerColours) {
    m_pState->m_aColors[2] = rgba(0, 100, 200, 255);
    m_Draw.display->SetBlendingMode(quarn::kSetMask);
    m_Draw.display->SetBlendingMode(quarn::kUseMask);
    m_Shape.Draw();
    // Unlike the image, the shape opens the primitives before its settings and sends no addressing
    // or texture coordinates.
    EXPECT_EQ(m_Draw.render.Folded(),
              (Strings{"BeginWidget", "BeginPrimitives", "SetBlending", "SetMaskMode", "SetMaterial",
                       "SetCornerPosition x4", "SetCornerColor x4", "DrawQuad", "EndPrimitives"}));
    EXPECT_EQ(m_Draw.matrices.m_Calls, (Strings{"Push", "Translate 30 40 0", "Pop"}));
    ASSERT_EQ(Quads(), (std::vector<quarn::Rect>{rect(0, 20, 0, 10)}));
    const auto& q = m_Draw.render.m_Quads[0];
    EXPECT_EQ(q.widget, &quarn::RectShape::s_TypeInfo);
    EXPECT_EQ(q.material, nullptr);
    EXPECT_EQ(q.maskMode, quarn::kUseMask);
    EXPECT_EQ(q.z[0], 1.0f);  // USEMASK draws at the previous depth
    EXPECT_EQ(q.colors[0], rgba(254, 254, 254, 254));
    EXPECT_EQ(q.colors[2], rgba(0, 99, 199, 254));

    // Neither flag: the widget bracket and nothing inside.
    m_Draw.render.Clear();
    m_Shape.m_bFilled = false;
    m_Shape.Draw();
    // Blending, mask and material belong to the fill and the outline, so a shape with neither
    // leaves them alone.
    EXPECT_EQ(m_Draw.render.m_Calls, (Strings{"BeginWidget", "BeginPrimitives", "EndPrimitives"}));
}

TEST_F(RectShapeTest, OutlineBarsLieInsideAndTheFillIsInset) {
    m_pState->m_ucOutlineWeight = 2;
    m_pState->m_OutlineColor = rgba(255, 0, 0, 255);
    m_Shape.m_BlendingMode = static_cast<quarn::BlendingMode>(5);
    m_Shape.m_bOutline = true;
    m_Shape.Draw();
    // The fill comes first, then the top, right, bottom and left bars. The side bars run only from
    // 2 to 8, so no corner pixel is covered twice. The left bar is drawn from the bottom up, hence
    // its top of 8 and bottom of 2.
    EXPECT_EQ(Quads(), (std::vector<quarn::Rect>{rect(2, 18, 2, 8), rect(0, 20, 0, 2), rect(18, 20, 2, 8),
                                                 rect(0, 20, 8, 10), rect(0, 2, 8, 2)}));
    for (const auto& q : m_Draw.render.m_Quads) EXPECT_EQ(q.blending, 5);
    EXPECT_EQ(m_Draw.render.m_Quads[1].colors[3], rgba(254, 0, 0, 254));

    // Without the outline flag the weight does nothing.
    m_Draw.render.Clear();
    m_Shape.m_bOutline = false;
    m_Shape.Draw();
    EXPECT_EQ(Quads(), (std::vector<quarn::Rect>{rect(0, 20, 0, 10)}));
}

TEST_F(RectShapeTest, ShadowsComeFirstAsAFillOrAsAnOutline) {
    m_pState->m_ShadowOffset = {2, 3};
    m_pState->m_ShadowColor = rgba(0, 0, 0, 255);
    m_Shape.m_BlendingMode = static_cast<quarn::BlendingMode>(3);
    m_Shape.Draw();
    ASSERT_EQ(Quads(), (std::vector<quarn::Rect>{rect(2, 22, 3, 13), rect(0, 20, 0, 10)}));
    EXPECT_EQ(m_Draw.render.m_Quads[0].blending, quarn::kBlendingModeOnlyAlpha);
    EXPECT_EQ(m_Draw.render.m_Quads[0].colors[0], rgba(0, 0, 0, 254));  // tinted
    EXPECT_EQ(m_Draw.render.m_Quads[1].blending, 3);

    // Outlined and not filled: the shadow is an outline in the own mode.
    m_Draw.render.Clear();
    m_Shape.m_bFilled = false;
    m_Shape.m_bOutline = true;
    m_Shape.Draw();
    // Four shadow bars and then four outline bars. The first is one pixel high, from 3 to 4, with
    // the state's weight left at its default.
    ASSERT_EQ(m_Draw.render.m_Quads.size(), 8u);
    EXPECT_EQ(Quads()[0], rect(2, 22, 3, 4));
    for (const auto& q : m_Draw.render.m_Quads) EXPECT_EQ(q.blending, 3);
}

TEST_F(RectShapeTest, BlendingModeValidationAndLowByte) {
    const PropertyKey key(PropertyId::BLENDING_MODE);
    struct Case {
        int mode, result, after;
    };
    // The highest mode accepted here is 26. For the modes past it the validation answers 1, writes
    // the message and puts 0 into the candidate itself, so the caller goes on with a valid value.
    for (const Case c : {Case{26, 0, 26}, Case{27, 1, 0}, Case{300, 1, 0}}) {
        auto candidate = uiwidgetskit::value(static_cast<quarn::BlendingMode>(c.mode));
        quarn::String message;
        EXPECT_EQ(m_Shape.ValidateProperty(key, candidate.Get(), nullptr, &message), c.result) << c.mode;
        EXPECT_EQ(message, c.result ? "The current blending mode is invalid!" : "") << c.mode;
        EXPECT_EQ(static_cast<int>(quarn::TypeCast<quarn::BlendingMode>(candidate.Get())->m_Value), c.after);
    }
    m_Shape.SetProperty(key, uiwidgetskit::value(static_cast<quarn::BlendingMode>(0x105)).Get());
    EXPECT_EQ(m_Shape.m_BlendingMode, 5);
    // Setting does not validate: null stores 27, the very mode that validation refuses.
    m_Shape.SetProperty(key, nullptr);
    EXPECT_EQ(m_Shape.m_BlendingMode, 27);

    // CopyFrom brings the state and the settings.
    quarn::RectShape copy;
    copy.SetCurrentState(new quarn::RectShapeState());
    m_Shape.m_bOutline = true;
    copy.CopyFrom(m_Shape);
    EXPECT_TRUE(copy.m_bOutline);
    EXPECT_EQ(copy.m_BlendingMode, 27);
    EXPECT_EQ(static_cast<quarn::RectShapeState*>(copy.GetCurrentState())->m_Rect, rect(30, 50, 40, 50));
}

}  // namespace
