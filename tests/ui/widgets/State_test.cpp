// Widget states: construction and Reset values, the channel-by-channel
// blend, the local transform and the properties with their undefined values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

#include "tests/kit/UiWidgetsKit.h"
#include "ui/core/Core.h"
#include "ui/widgets/detail/State.h"

namespace {

using quarn::PropertyId;
using quarn::PropertyKey;
using quarn::Vector2D;
using uiwidgetskit::rect;
using uiwidgetskit::rgba;
using Point = Vector2D<short>;
namespace Ch = quarn::StateChannel;

// Exercises state objects directly, with no widget or area around them: a test fills states,
// transforms points through them, blends two of them into a third or writes properties, then reads
// the fields back. Each blend goes from a from-state and a to-state, bundled with a fraction, a
// curve type and an override mask, into a separate current state. The fixture completes the
// registration and holds the interpolator that blends read their curves from. That interpolator is
// shared state: the one test that takes it away must put it back.
class StateTest : public ::testing::Test {
protected:
    // m_Interpolator is a member, so it is constructed before this body runs.
    StateTest() { quarn::CompleteRegistration(); }
    uiwidgetskit::InstalledInterpolator m_Interpolator;
};

// The state rewrites the point it is given. Taking p by value keeps the caller's point intact and
// lets an expectation be written as one expression.
Point ToParent(const quarn::State& state, Point p) {
    state.ToParent(p);
    return p;
}
Point FromParent(const quarn::State& state, Point p) {
    state.FromParent(p);
    return p;
}

// Default values are checked on new objects first, so that the Reset checks below can compare
// against the same numbers.
TEST_F(StateTest, ConstructionAndResetValues) {
    quarn::RectShapeState shape;
    EXPECT_EQ(shape.m_uiStateWord, 0u);
    EXPECT_EQ(shape.m_fRotation, 0.0f);
    // The rotation origin is the centre of the default 20 x 20 rect.
    EXPECT_EQ(shape.m_Origin, (Point{10, 10}));
    EXPECT_EQ(shape.m_Rect, rect(0, 20, 0, 20));
    EXPECT_EQ(shape.m_ucOutlineWeight, 1);
    EXPECT_EQ(shape.m_ShadowOffset, (Vector2D<int8_t>{0, 0}));
    quarn::ImageState image;
    EXPECT_EQ(image.GetUScale(), 1.0f);
    EXPECT_EQ(image.GetVScale(), 1.0f);
    EXPECT_EQ(image.GetUOffset(), 0.0f);
    EXPECT_EQ(image.m_aColors[2], uiwidgetskit::kWhite);
    quarn::ScaleState scale;
    EXPECT_EQ(scale.m_Scale, (Vector2D<float>{1.0f, 1.0f}));
    EXPECT_EQ(scale.m_Position, (Point{0, 0}));
    EXPECT_FALSE(scale.HasSpecialInterpolation());

    // Reset restores every level's values, the channel mask included.
    shape.m_uiStateWord = 0xFFFFFFFFu;
    // Each field checked after Reset is first moved off its default. A Reset that skipped one
    // level of the class hierarchy would leave that level's odd value behind.
    shape.m_UniformColor = rgba(1, 2, 3, 4);
    shape.m_fRotation = 45.0f;
    shape.m_Origin = {1, 1};
    shape.m_Rect = rect(5, 6, 7, 8);
    shape.m_ucOutlineWeight = 9;
    shape.m_aColors[3] = rgba(0, 0, 0, 0);
    shape.m_ShadowOffset = {3, 4};
    shape.Reset();
    quarn::RectShapeState fresh;
    fresh.m_uiStateWord = 1;  // CopyFrom below must bring the 0 back
    fresh.CopyFrom(shape);
    // Passes when Reset cleared the mask and CopyFrom carried the cleared mask over the 1 set
    // above.
    EXPECT_EQ(fresh.m_uiStateWord, 0u);
    EXPECT_EQ(shape.m_UniformColor, uiwidgetskit::kWhite);
    EXPECT_EQ(shape.m_fRotation, 0.0f);
    EXPECT_EQ(shape.m_Origin, (Point{10, 10}));
    EXPECT_EQ(shape.m_Rect, rect(0, 20, 0, 20));
    EXPECT_EQ(shape.m_ucOutlineWeight, 1);
    EXPECT_EQ(shape.m_aColors[3], uiwidgetskit::kWhite);
    EXPECT_EQ(shape.m_ShadowOffset, (Vector2D<int8_t>{0, 0}));
}

// Forward and backward transforms are checked in pairs: the result of ToParent, fed to FromParent,
// has to give back the starting point.
TEST_F(StateTest, TransformsToAndFromTheParent) {
    quarn::RectState r;
    r.m_Rect = rect(5, 25, 7, 27);
    // Without rotation only the left top is added: (20, 20) + (5, 7) = (25, 27).
    EXPECT_EQ(ToParent(r, {20, 20}), (Point{25, 27}));
    EXPECT_EQ(FromParent(r, {25, 27}), (Point{20, 20}));
    Point position;
    r.GetPosition(position);
    EXPECT_EQ(position, (Point{5, 7}));
    // Moving keeps the 20 x 20 size, so the right becomes -3 + 20 = 17 and the bottom 4 + 20 = 24.
    r.SetPosition({-3, 4});
    EXPECT_EQ(r.m_Rect, rect(-3, 17, 4, 24));

    // 90 degrees about (10, 10) turns x towards y, then adds (left, top).
    quarn::RectState turned;
    turned.m_fRotation = 90.0f;
    // (20, 10) lies (10, 0) from the origin. The turn makes that (0, 10), which added back to the
    // origin gives (10, 20); the rect's left top is still (0, 0).
    EXPECT_EQ(ToParent(turned, {20, 10}), (Point{10, 20}));
    EXPECT_EQ(FromParent(turned, {10, 20}), (Point{20, 10}));
    turned.m_Rect = rect(100, 120, 50, 70);
    // The same turned point (10, 20) plus the new left top (100, 50). The offset comes after the
    // turn, otherwise it would be rotated as well.
    EXPECT_EQ(ToParent(turned, {20, 10}), (Point{110, 70}));
    EXPECT_EQ(FromParent(turned, {110, 70}), (Point{20, 10}));

    // A rotation of exactly 0 leaves the point.
    quarn::RotationState still;
    EXPECT_EQ(ToParent(still, {-7, 300}), (Point{-7, 300}));
    EXPECT_EQ(FromParent(still, {-7, 300}), (Point{-7, 300}));

    // Scale, then position; back, a near-zero scale gives 0.
    quarn::ScaleState scale;
    scale.m_Scale = {0.0f, 2.0f};
    scale.m_Position = {3, 4};
    // x is 5 * 0 + 3 = 3 and y is 5 * 2 + 4 = 14.
    EXPECT_EQ(ToParent(scale, {5, 5}), (Point{3, 14}));
    // Going back would divide 40 - 3 by a scale of 0; the axis gives 0 instead. The y axis is
    // unaffected: (14 - 4) / 2 = 5.
    EXPECT_EQ(FromParent(scale, {40, 14}).x, 0);
    EXPECT_EQ(FromParent(scale, {40, 14}).y, 5);
    // A negative distance over the zero scale gives 0 too, so the sign of the difference does not
    // matter.
    EXPECT_EQ(FromParent(scale, {-1000, 0}).x, 0);

    // A rotation the package left undefined (NaN) must not reach an
    // undefined conversion.
    quarn::PosState undefined;
    undefined.SetProperty(PropertyKey(PropertyId::ROTATION), nullptr);
    Point p{1, 2};
    // No result is expected here, as a NaN angle has no meaningful point. The test asks that both
    // calls complete.
    undefined.ToParent(p);
    undefined.FromParent(p);
}

// Three masks decide a channel: the override mask wins, then the to-state's mask, and the
// from-state's mask plays no part.
TEST_F(StateTest, BlendsEachChannelByTheToStatesMaskUnlessOverridden) {
    auto* from = uiwidgetskit::rectState<quarn::RectShapeState>(rect(0, 20, 0, 20));
    auto* to = uiwidgetskit::rectState<quarn::RectShapeState>(rect(100, 120, 40, 60));
    // The owners delete both states at the end of the test, while from and to stay usable with
    // their full type.
    std::unique_ptr<quarn::State> owned[] = {std::unique_ptr<quarn::State>(from), std::unique_ptr<quarn::State>(to)};
    from->m_UniformColor = rgba(0, 0, 0, 255);
    to->m_UniformColor = rgba(255, 255, 255, 255);
    from->m_ucOutlineWeight = 0;
    to->m_ucOutlineWeight = 200;
    // The distance of -200 does not fit a signed byte, so the x channel also shows that the blend
    // works in a wider type.
    from->m_ShadowOffset = {100, 0};
    to->m_ShadowOffset = {-100, 8};
    from->m_fRotation = 10.0f;
    to->m_fRotation = 30.0f;

    struct Case {
        const char* what;
        uint32_t toMask;
        uint32_t overrideMask;
        quarn::ScreenColor color;
    };
    // A colour that neither end nor their midpoint has, so finding it afterwards means the channel
    // was not written.
    const quarn::ScreenColor kept = rgba(9, 9, 9, 9);
    // Half of 255 is 127.5 and is cut to 127; alpha is 255 at both ends and stays.
    for (const Case& c : {Case{"to-mask has colour", Ch::kColor, 0, rgba(127, 127, 127, 255)},
                          Case{"override keeps", Ch::kColor, Ch::kColor, kept},
                          Case{"to-mask lacks colour", 0, 0, rgba(0, 0, 0, 255)}}) {
        // A new current state per case, so that the colour written by one case cannot pass for the
        // kept colour of the next.
        quarn::RectShapeState current;
        current.m_UniformColor = kept;
        to->m_uiStateWord = c.toMask;
        current.Interpolate(uiwidgetskit::blend(from, to, 0.5f, 1, c.overrideMask));
        EXPECT_EQ(current.m_UniformColor, c.color) << c.what;
    }

    // Every channel of the shape: moved when the to-mask has it, the from
    // value otherwise, kept when overridden; the from-state's mask is not read.
    from->m_uiStateWord = 0xFFFFFFFFu;
    to->m_uiStateWord = Ch::kRectLeft | Ch::kRectTop | Ch::kOutlineWeight | Ch::kShadowOffsetX | Ch::kRotation;
    quarn::RectShapeState current;
    // -1 marks edges that the blend did not touch.
    current.m_Rect = rect(-1, -1, -1, -1);
    current.Interpolate(uiwidgetskit::blend(from, to, 0.5f, 1, Ch::kRectTop));
    // Left has its bit and goes halfway from 0 to 100. Right and bottom lack theirs and take the
    // from value 20. Top has its bit but is overridden, so the marker stays.
    EXPECT_EQ(current.m_Rect, rect(50, 20, -1, 20));
    EXPECT_EQ(current.m_ucOutlineWeight, 100);
    // x is the midpoint of 100 and -100. y has no bit and takes the from value 0, where a blend
    // would have given 4.
    EXPECT_EQ(current.m_ShadowOffset, (Vector2D<int8_t>{0, 0}));
    EXPECT_FLOAT_EQ(current.m_fRotation, 20.0f);
    EXPECT_EQ(current.m_Origin, (Point{10, 10}));

    // Type 0 gives the from-values, whatever the masks.
    current.Interpolate(uiwidgetskit::blend(from, to, 0.9f, 0));
    EXPECT_EQ(current.m_Rect, rect(0, 20, 0, 20));

    // Ends of another class move nothing of this class.
    quarn::PosState otherFrom, otherTo;
    // With each bit set in this mask, only the class of the ends can hold the rect back.
    otherTo.m_uiStateWord = 0xFFFFFFFFu;
    current.Interpolate(uiwidgetskit::blend(&otherFrom, &otherTo, 0.5f, 1));
    EXPECT_EQ(current.m_Rect, rect(0, 20, 0, 20));
}

// Flags cannot be blended halfway, so they are copied from the from-state, and a flag set in the
// to-state alone does not show.
TEST_F(StateTest, ImageStatesTakeTheirFlagsFromTheFromState) {
    quarn::ImageState from, to, current;
    from.m_bFlipX = true;
    from.m_bActualSize = true;
    to.m_bFlipY = true;
    to.m_uiStateWord = Ch::kUScale | Ch::kVOffset | Ch::kColor2 | Ch::kShadowOffsetY;
    // Offsets of 1 and scales of 3, against the default offsets of 0 and scales of 1.
    to.m_TextureRegion = {1.0f, 1.0f, 3.0f, 3.0f};
    to.m_aColors[2] = rgba(0, 0, 0, 0);
    to.m_ShadowOffset = {0, -100};
    current.Interpolate(uiwidgetskit::blend(&from, &to, 0.5f, 1, 0));
    EXPECT_TRUE(current.m_bFlipX);
    EXPECT_FALSE(current.m_bFlipY);
    EXPECT_TRUE(current.m_bActualSize);
    // Halfway from 1 to 3. The v scale and u offset lack their bits and keep the from values 1 and
    // 0, while the v offset reaches 0.5.
    EXPECT_EQ(current.GetUScale(), 2.0f);
    EXPECT_EQ(current.GetVScale(), 1.0f);
    EXPECT_EQ(current.GetUOffset(), 0.0f);
    EXPECT_EQ(current.GetVOffset(), 0.5f);
    // The step of -127.5 is cut to -127 before it is added to 255, giving 128. Going up from 0 the
    // same cut gives 127, so the two directions differ by one.
    EXPECT_EQ(current.m_aColors[2], rgba(128, 128, 128, 128));
    EXPECT_EQ(current.m_ShadowOffset, (Vector2D<int8_t>{0, -50}));
}

// A state blend reads the curve once for all its channels: each channel must
// still come out as the interpolator's own blend of that channel would, for
// table curves, step curves and values whose sums wrap, and as the from-value
// when no interpolator is installed.
TEST_F(StateTest, EveryChannelOfABlendIsTheInterpolatorsBlendOfThatChannel) {
    quarn::RectShapeState from, to;
    from.m_UniformColor = rgba(0, 10, 200, 255);
    to.m_UniformColor = rgba(255, 0, 20, 3);
    from.m_fRotation = -10.0f;
    to.m_fRotation = 350.0f;
    // The x distance is 65535, more than a short can hold; the shadow offset below does the same
    // to a signed byte with -128 to 127.
    from.m_Origin = {-32768, 5};
    to.m_Origin = {32767, -7};
    from.m_Rect = rect(0, 20, 0, 20);
    to.m_Rect = rect(-300, 900, 17, -4);
    from.m_ucOutlineWeight = 3;
    to.m_ucOutlineWeight = 250;
    from.m_OutlineColor = rgba(1, 2, 3, 4);
    to.m_OutlineColor = rgba(250, 128, 0, 255);
    from.m_aColors[1] = rgba(255, 255, 255, 0);
    to.m_aColors[1] = rgba(0, 1, 2, 255);
    from.m_ShadowOffset = {-128, 100};
    to.m_ShadowOffset = {127, -100};
    // With all bits set no channel falls back to its from value through the mask, so a difference
    // comes from the blend itself.
    to.m_uiStateWord = 0xFFFFFFFFu;

    // Blends the whole state and, with the same fraction and type, blends single values through
    // the free functions, then compares the two. It returns the blended state so that a caller can
    // also check it against fixed numbers.
    const auto check = [&](const quarn::InterpolationContext& c, const char* what) {
        quarn::RectShapeState current;
        current.Interpolate(uiwidgetskit::blend(&from, &to, c.t, c.type));
        EXPECT_EQ(current.m_UniformColor, quarn::InterpolateScreenColor(from.m_UniformColor, to.m_UniformColor, c))
            << what;
        // Bit for bit: a NaN fraction gives the same NaN.
        EXPECT_EQ(std::bit_cast<uint32_t>(current.m_fRotation),
                  std::bit_cast<uint32_t>(quarn::InterpolateFloat(from.m_fRotation, to.m_fRotation, c)))
            << what;
        EXPECT_EQ(current.m_Origin.x, quarn::InterpolateShort(from.m_Origin.x, to.m_Origin.x, c)) << what;
        EXPECT_EQ(current.m_Origin.y, quarn::InterpolateShort(from.m_Origin.y, to.m_Origin.y, c)) << what;
        // The numbers are the edges of the two rects set above, from first and to second.
        EXPECT_EQ(current.m_Rect.m_sLeft, quarn::InterpolateShort(0, -300, c)) << what;
        EXPECT_EQ(current.m_Rect.m_sRight, quarn::InterpolateShort(20, 900, c)) << what;
        EXPECT_EQ(current.m_Rect.m_sBottom, quarn::InterpolateShort(20, -4, c)) << what;
        EXPECT_EQ(current.m_ucOutlineWeight, quarn::InterpolateUByte(3, 250, c)) << what;
        EXPECT_EQ(current.m_OutlineColor, quarn::InterpolateScreenColor(from.m_OutlineColor, to.m_OutlineColor, c))
            << what;
        EXPECT_EQ(current.m_aColors[1], quarn::InterpolateScreenColor(from.m_aColors[1], to.m_aColors[1], c))
            << what;
        EXPECT_EQ(current.m_ShadowOffset.x, quarn::InterpolateByte(-128, 127, c)) << what;
        EXPECT_EQ(current.m_ShadowOffset.y, quarn::InterpolateByte(100, -100, c)) << what;
        return current;
    };
    // Nine types times six fractions, with a negative type and a NaN fraction among them. The
    // expected values come from the interpolator, so none of these combinations needs a number
    // written down.
    for (int32_t type : {0, 1, 2, 3, 4, 5, 6, 7, -8})
        for (float t : {0.0f, 0.3f, 0.5f, 0.999f, 1.0f, NAN}) check({t, type}, "installed");
    // A table curve moves a colour (sine entry 149 is 0.7034): the checks
    // above are not steps in disguise.
    EXPECT_EQ(check({0.5f, 4}, "sine").m_UniformColor, rgba(179, 3, 74, 78));

    // The free functions lose the instance too, so both sides of the comparison run without one.
    // Type 1 at 0.5 would otherwise give midpoints.
    quarn::Interpolator::SetInstance(nullptr);
    const quarn::RectShapeState stepped = check({0.5f, 1}, "none installed");
    // Restored before the last expectations. The check uses expectations that do not leave the
    // test, so a mismatch above cannot skip this line.
    quarn::Interpolator::SetInstance(&*m_Interpolator);
    EXPECT_EQ(stepped.m_Rect, from.m_Rect);
    EXPECT_EQ(stepped.m_OutlineColor, from.m_OutlineColor);
}

TEST_F(StateTest, PropertiesAndTheirUndefinedValues) {
    quarn::RectState r;
    r.m_Rect = rect(5, 25, 7, 27);
    // SIZE keeps the left top and moves the other corner: 5 + 30 = 35 and 7 + 40 = 47. POSITION
    // below keeps the size and moves both corners.
    r.SetProperty(PropertyKey(PropertyId::SIZE), uiwidgetskit::value(Point{30, 40}).Get());
    EXPECT_EQ(r.m_Rect, rect(5, 35, 7, 47));
    r.SetProperty(PropertyKey(PropertyId::POSITION), uiwidgetskit::value(Point{0, 0}).Get());
    EXPECT_EQ(r.m_Rect, rect(0, 30, 0, 40));

    quarn::RectShapeState shape;
    const PropertyKey offset(PropertyId::SHADOW_OFFSET);
    const PropertyKey weight(PropertyId::OUTLINE_WEIGHT);
    // The offset is stored in signed bytes: 300 wraps to 300 - 256 = 44, while -2 fits.
    shape.SetProperty(offset, uiwidgetskit::value(Point{300, -2}).Get());
    EXPECT_EQ(shape.m_ShadowOffset, (Vector2D<int8_t>{44, -2}));
    auto read = shape.GetProperty(offset);
    // The property is read as a point of shorts although the field holds bytes, so it returns the
    // wrapped 44 and not the 300 written.
    EXPECT_EQ(quarn::TypeCast<Point>(read.Get())->m_Value, (Point{44, -2}));
    // Null writes an undefined value instead of leaving the field alone. For a point of shorts the
    // scale state below shows -32768, whose low byte is 0.
    shape.SetProperty(offset, nullptr);
    EXPECT_EQ(shape.m_ShadowOffset, (Vector2D<int8_t>{0, 0}));
    // One unsigned byte holds the weight: 257 - 256 = 1. The 200 written next reads back as 200,
    // not as a negative number.
    shape.SetProperty(weight, uiwidgetskit::value(257).Get());
    EXPECT_EQ(shape.m_ucOutlineWeight, 1);
    shape.SetProperty(weight, uiwidgetskit::value(200).Get());
    EXPECT_EQ(shape.GetIntProperty(weight), 200);
    shape.SetProperty(weight, nullptr);
    EXPECT_EQ(shape.m_ucOutlineWeight, 0);

    quarn::ImageState image;
    // Wraps from below: -129 + 256 = 127.
    image.SetProperty(PropertyKey(PropertyId::SHADOW_OFFSET), uiwidgetskit::value(Point{-129, 127}).Get());
    EXPECT_EQ(image.m_ShadowOffset, (Vector2D<int8_t>{127, 127}));
    image.SetProperty(PropertyKey(PropertyId::COLOR_1), nullptr);
    EXPECT_EQ(image.m_aColors[1], uiwidgetskit::kWhite);
    // Undefined floats are NaN, so they have to be tested with isnan, as a NaN compares unequal
    // even to itself.
    image.SetProperty(PropertyKey(PropertyId::TEXTURE_REGION), nullptr);
    EXPECT_TRUE(std::isnan(image.GetUScale()));

    quarn::ScaleState scale;
    scale.SetProperty(PropertyKey(PropertyId::POSITION), nullptr);
    EXPECT_EQ(scale.m_Position, (Point{-32768, -32768}));
    scale.SetProperty(PropertyKey(PropertyId::SCALE), nullptr);
    EXPECT_TRUE(std::isnan(scale.m_Scale.x));
}

// Two property values alike: equal, or both floats (or float records) with
// the same bits, as an undefined NaN never equals itself.
bool SameValue(const quarn::AnonymousType* a, const quarn::AnonymousType* b) {
    // With a null on either side, only two nulls are alike.
    if (!a || !b) return a == b;
    if (a->Equals(b)) return true;
    // Comes before the bit comparison, so that values of different types are not matched by their
    // bytes.
    if (a->GetTypeInfo() != b->GetTypeInfo()) return false;
    // The casts give null for a value of another type, and the null test then turns that pair into
    // false.
    auto sameBits = [&](auto* x, auto* y) {
        return x && y && std::memcmp(&x->m_Value, &y->m_Value, sizeof x->m_Value) == 0;
    };
    return sameBits(quarn::TypeCast<float>(a), quarn::TypeCast<float>(b)) ||
           sameBits(quarn::TypeCast<Vector2D<float>>(a), quarn::TypeCast<Vector2D<float>>(b)) ||
           sameBits(quarn::TypeCast<quarn::Region>(a), quarn::TypeCast<quarn::Region>(b));
}

// A widget writes to its state through the state's own set, whose
// declarations then skip their class test: for every state class, every id
// its set declares and values of every kind (none and other types included),
// that write must leave the state as the checked write does.
TEST_F(StateTest, WritesOnTheStatesOwnSetMatchTheCheckedWrites) {
    // Several values do not fit the smaller fields, such as 257 for a byte weight or 300 for a
    // signed byte offset. Both ways of writing must then narrow alike, not just agree on values
    // that fit.
    const quarn::RefPtr<quarn::AnonymousType> values[] = {
        nullptr,
        uiwidgetskit::value(257),
        uiwidgetskit::value(-3),
        uiwidgetskit::value(0.75f),
        uiwidgetskit::value(Point{300, -2}),
        uiwidgetskit::value(Vector2D<float>{0.5f, 2.0f}),
        uiwidgetskit::value(rgba(16, 32, 64, 128)),
        uiwidgetskit::value(quarn::Region{0.25f, 0.0f, 0.75f, 0.5f}),
        uiwidgetskit::value(true),
    };
    // Takes a factory instead of an object because each id and value pair needs two untouched
    // states of the same class.
    auto check = [&](auto make, const char* name) {
        const auto probe = make();
        const quarn::PropertySet* set = probe->GetPropertySet();
        int declared = 0;
        for (int32_t id = set->NextId(0); id < quarn::kPropertyIdCount; id = set->NextId(id), ++declared) {
            const quarn::Property* declaration = set->Find(PropertyKey(id));
            for (size_t v = 0; v < std::size(values); ++v) {
                // One state takes the checked write, the other the unchecked one. Both start from
                // the defaults, so no earlier write can hide or cause a difference.
                const auto checked = make();
                const auto holder = make();
                declaration->Set(checked.get(), values[v].Get(), nullptr);
                // SetOnHolder may be given only an object of the class the set belongs to. That
                // holds here because the set came from a probe made by the same factory.
                declaration->SetOnHolder(holder.get(), values[v].Get(), nullptr);
                // Reads back all ids the set declares, not just the one written, so a write that
                // lands in a neighbouring field is noticed.
                for (int32_t read = set->NextId(0); read < quarn::kPropertyIdCount; read = set->NextId(read))
                    EXPECT_TRUE(SameValue(checked->GetProperty(PropertyKey(read)).Get(),
                                          holder->GetProperty(PropertyKey(read)).Get()))
                        << name << ": id " << id << ", value " << v << ", read back " << read;
            }
        }
        // Guards against a set that declares next to nothing, for which the loop would pass
        // without comparing much.
        EXPECT_GT(declared, 1) << name;
    };
    check([] { return std::make_unique<quarn::RotationState>(); }, "rotation");
    check([] { return std::make_unique<quarn::PosState>(); }, "position");
    check([] { return std::make_unique<quarn::ScaleState>(); }, "scale");
    check([] { return std::make_unique<quarn::RectState>(); }, "rectangle");
    check([] { return std::make_unique<quarn::ImageState>(); }, "image");
    check([] { return std::make_unique<quarn::RectShapeState>(); }, "shape");
}

}  // namespace
