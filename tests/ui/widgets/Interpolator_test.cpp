// The interpolator's curves and value rules, and the keyframe's two
// properties over its frame word.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/kit/UiWidgetsKit.h"
#include "ui/core/Core.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Interpolator.h"

namespace {

using quarn::InterpolationContext;

TEST(Interpolator, TablesHoldTheCurvesSampledOneStepShortOfOne) {
    uiwidgetskit::InstalledInterpolator interpolator;
    ASSERT_EQ(interpolator->GetTableSize(), 300u);
    EXPECT_EQ(interpolator->GetTable(0), nullptr);
    const float* linear = interpolator->GetTable(1);
    const float* ease6 = interpolator->GetTable(6);
    ASSERT_NE(linear, nullptr);
    EXPECT_FLOAT_EQ(linear[299], 299.0f / 300.0f);
    EXPECT_FLOAT_EQ(interpolator->GetTable(4)[150], static_cast<float>(std::sin(150 * (1.570796326794895 / 300))));
    EXPECT_NEAR(ease6[0], 0.0000056f, 0.0000005f);
    EXPECT_GT(ease6[0], 0.0f);
    EXPECT_EQ(ease6[299], 1.0f);
}

TEST(Interpolator, ValuesByTypeAndKind) {
    uiwidgetskit::InstalledInterpolator installed;
    const quarn::Interpolator& interpolator = *installed;
    // Step holds the start value up to the end.
    EXPECT_EQ(interpolator.InterpolateFloat(3.0f, 9.0f, {0.999f, 0}), 3.0f);
    // Linear truncates towards zero.
    EXPECT_EQ(interpolator.InterpolateShort(0, 100, {0.999f, 1}), 99);
    // Table curves read entry trunc(t * 299): 149 of (i/300)^2 at t = 0.5.
    EXPECT_NEAR(interpolator.InterpolateFloat(0.0f, 1.0f, {0.5f, 2}), 0.246678f, 1e-6f);
    EXPECT_NEAR(interpolator.InterpolateFloat(0.0f, 1.0f, {0.0f, 6}), 0.0000056f, 0.0000005f);
    EXPECT_EQ(interpolator.InterpolateFloat(0.0f, 1.0f, {1.0f, 6}), 1.0f);
    EXPECT_EQ(interpolator.InterpolateUByte(0, 255, {0.5f, 1}), 127);
    EXPECT_EQ(interpolator.InterpolateByte(100, -100, {0.5f, 1}), 0);
    EXPECT_EQ(quarn::InterpolateScreenColor(uiwidgetskit::rgba(0, 0, 0, 255), uiwidgetskit::rgba(255, 255, 255, 255),
                                            {0.5f, 1}),
              uiwidgetskit::rgba(127, 127, 127, 255));
    // A 16-bit sum wraps to the width of the type.
    EXPECT_EQ(interpolator.InterpolateShort(-32768, 32767, {0.5f, 1}), -1);
}

TEST(Interpolator, TypesWithoutACurveActAsStep) {
    uiwidgetskit::InstalledInterpolator installed;
    for (int32_t type : {7, 9, -8, -1, 1000}) {
        for (float t : {0.0f, 0.5f, 0.999f}) {
            const InterpolationContext context{t, type};
            EXPECT_EQ(installed->InterpolateFloat(10.0f, 20.0f, context), 10.0f) << type;
            EXPECT_EQ(installed->InterpolateShort(10, 20, context), 10) << type;
            EXPECT_EQ(installed->InterpolateUByte(10, 20, context), 10) << type;
        }
    }
    // A fraction outside [0, 1] reads the nearest end of a table.
    EXPECT_EQ(installed->InterpolateFloat(0.0f, 1.0f, {7.0f, 6}), 1.0f);
    EXPECT_EQ(installed->InterpolateFloat(0.0f, 1.0f, {-3.0f, 2}), 0.0f);
    EXPECT_EQ(installed->InterpolateShort(5, 9, {NAN, 3}), 5);
    // A linear fraction far outside [0, 1] wraps like any sum, without overflow.
    // (16383 * 131079.99f is 2147483392 in single precision: past the 32-bit
    // range once 16384 is added.)
    EXPECT_EQ(installed->InterpolateShort(16384, 32767, {131079.99f, 1}), 16128);
    EXPECT_EQ(installed->InterpolateShort(0, 1, {NAN, 1}), 0);
}

// Two floats further apart than a float holds: b - a is infinite, which a
// factor of 0 would turn into NaN and any other factor into an infinity.
TEST(Interpolator, FloatsFurtherApartThanAFloatHoldsBlendBetweenThem) {
    uiwidgetskit::InstalledInterpolator installed;
    const float low = -3.0e38f, high = 3.0e38f;
    const struct {
        float t;
        int32_t type;
        float from, to, expected;
    } cases[] = {
        {0.5f, 7, low, high, low},    // no curve: a step
        {0.5f, -8, high, low, high},  // no curve, the other way
        {0.5f, 0, low, high, low},
        {0.0f, 2, low, high, low},     // the curve's first entry is 0
        {0.5f, 1, low, high, 0.0f},    // half way
        {0.25f, 1, high, low, 1.5e38f},
        {1.0f, 6, low, high, high},    // the circular ease-in's last entry is 1
    };
    for (const auto& c : cases) {
        const float value = installed->InterpolateFloat(c.from, c.to, {c.t, c.type});
        EXPECT_FALSE(std::isnan(value)) << c.type << " at " << c.t;
        EXPECT_FLOAT_EQ(value, c.expected) << c.type << " at " << c.t;
    }
}

TEST(Interpolator, WithoutAnInstalledInterpolatorBlendsAreSteps) {
    ASSERT_EQ(quarn::Interpolator::Get(), nullptr);
    EXPECT_EQ(quarn::InterpolateShort(0, 100, {0.5f, 1}), 0);
    EXPECT_EQ(quarn::InterpolateFloat(2.0f, 4.0f, {0.5f, 1}), 2.0f);
}

TEST(Keyframe, FrameIndexAndInterpolationTypeAreSignedFieldsOfTheFrameWord) {
    quarn::CompleteRegistration();
    quarn::Keyframe keyframe(new quarn::RectState());
    const quarn::PropertyKey frameKey(quarn::PropertyId::FRAME_INDEX);
    const quarn::PropertyKey typeKey(quarn::PropertyId::INTERPOLATION_TYPE);
    struct Case {
        int set, read;
    };
    for (const Case c : {Case{4096, 0}, Case{2048, -2048}, Case{2047, 2047}, Case{-1, -1}, Case{10, 10}}) {
        keyframe.SetProperty(frameKey, uiwidgetskit::value(c.set).Get());
        EXPECT_EQ(keyframe.GetIntProperty(frameKey), c.read) << c.set;
        EXPECT_EQ(keyframe.GetFrameIndex(), c.read) << c.set;
    }
    keyframe.SetProperty(frameKey, nullptr);
    EXPECT_EQ(keyframe.GetFrameIndex(), 0);

    using T = quarn::Interpolation::TType;
    for (const Case c : {Case{9, -7}, Case{6, 6}, Case{7, 7}, Case{8, -8}, Case{16, 0}}) {
        keyframe.SetProperty(typeKey, uiwidgetskit::value(static_cast<T>(c.set)).Get());
        EXPECT_EQ(keyframe.GetInterpolationType(), c.read) << c.set;
        auto value = keyframe.GetProperty(typeKey);
        const auto* typed = quarn::TypeCast<T>(value.Get());
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(static_cast<int>(typed->m_Value), c.read) << c.set;
    }
    // A value without a type stores 7; the frame index is untouched.
    keyframe.SetProperty(frameKey, uiwidgetskit::value(12).Get());
    keyframe.SetProperty(typeKey, nullptr);
    EXPECT_EQ(keyframe.GetInterpolationType(), 7);
    EXPECT_EQ(keyframe.GetFrameIndex(), 12);
}

}  // namespace
