// A visual's fades, its one-frame step, the view flags of the last quadtree
// query, and the view selection's rule.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/rendering/graphics/detail/GFX_VisualFade.h"

namespace {

// These tests take a visual through its per-frame step and then through the choice of whether it
// is processed in a view. The first part covers the fade byte, its product with the second fade
// factor, the seen countdown and the inside and tested bits. The second part feeds hand-made
// selection inputs first to the size measure alone and then to the full rule, which turns to the
// measure only when no earlier rule has decided. The struct owns one visual for a scope, and the
// table tests make a new one for each case so that no state carries over.
struct VfadeVisual {
    GFX_st_Visual* v = GFX_fn_pstCreateVisual();
    ~VfadeVisual() { GFX_fn_vDestroyVisual(v); }
};

TEST(VisualFade, FadingInFromZeroAtAFifthOfASecondTakesFiveFrames) {
    VfadeVisual h;
    h.v->m_ucFadeA = 200;
    h.v->m_ucFadeB = 0;
    const uint8_t expected[] = {51, 102, 153, 204, 255, 255};
    for (uint8_t e : expected) {
        // A step of 0.2 moves the fade by 0.2 * 255 = 51, so the fifth frame lands on 255 and the
        // sixth shows that it holds there.
        GFX_fn_vStepVisual(h.v, 0.2f);
        EXPECT_EQ(h.v->m_ucFadeB, e);
        // The product follows the fade in the same step: 200 * 51 = 10200 after the first frame.
        // Its largest value, 255 * 255 = 65025, still fits 16 bits.
        EXPECT_EQ(h.v->m_uwFadeProduct, 200 * e);
    }
    // And back out the same way once the visual fades out.
    GFX_fn_vSetVisualFlags(h.v, h.v->m_ulFlags | GFX_k_VisualHidden);
    const uint8_t out[] = {204, 153, 102, 51, 0, 0};
    for (uint8_t e : out) {
        GFX_fn_vStepVisual(h.v, 0.2f);
        EXPECT_EQ(h.v->m_ucFadeB, e);
        EXPECT_EQ(h.v->m_uwFadeProduct, 200 * e);
    }
}

TEST(VisualFade, StaysWithinTheByteWhateverTheStep) {
    struct Case {
        const char* what;
        bool in;
        uint8_t from;
        float step;
        uint8_t expected;
    };
    // The result has to be limited before it becomes a byte, since converting a NaN or an
    // out-of-range float to an integer is undefined in C++. For example, 250 + 127.5 is cut to
    // 255, and a NaN step ends at 0. The last case moves the fade by just over half a unit and so
    // rounds up to 1.
    const Case cases[] = {
        {"in past one", true, 250, 0.5f, 255},
        {"in by a huge step", true, 0, 1e30f, 255},
        {"in by an infinite step", true, 10, INFINITY, 255},
        {"in by a negative step below 0", true, 10, -1.0f, 0},
        {"in by a NaN step", true, 100, NAN, 0},
        {"out past zero", false, 5, 0.5f, 0},
        {"out by a huge step", false, 255, 1e30f, 0},
        {"out by a negative step above one", false, 250, -2.0f, 255},
        {"in by nothing keeps the fade", true, 128, 0.0f, 128},
        {"out by nothing keeps the fade", false, 1, 0.0f, 1},
        {"rounds to the nearest step", true, 0, 0.5f / 255.0f + 1e-6f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VfadeVisual h;
        h.v->m_ucFadeB = c.from;
        if (c.in) GFX_fn_vFadeVisualIn(h.v, c.step);
        else GFX_fn_vFadeVisualOut(h.v, c.step);
        EXPECT_EQ(h.v->m_ucFadeB, c.expected);
        // The second factor is left as a new visual has it, 255, so the product is checked in
        // these cases too, even where the fade does not move.
        EXPECT_EQ(h.v->m_uwFadeProduct, 255 * c.expected);
    }
}

TEST(VisualFade, StepCountsTheSeenCountdownDownToZeroAndLeavesSettledFades) {
    VfadeVisual h;
    h.v->m_ucSeenCountdown = 2;
    h.v->m_ucFadeA = 7;
    // A recomputed product would be 7 * 255 = 1785, so the odd value shows whether the step wrote
    // to it.
    h.v->m_uwFadeProduct = 12345;   // a settled fade is not recomputed
    GFX_fn_vStepVisual(h.v, 0.1f);
    EXPECT_EQ(h.v->m_ucSeenCountdown, 1);
    GFX_fn_vStepVisual(h.v, 0.1f);
    // The third step finds the countdown already at 0. It has to stay there, as a byte taken below
    // 0 would wrap to 255.
    GFX_fn_vStepVisual(h.v, 0.1f);
    EXPECT_EQ(h.v->m_ucSeenCountdown, 0);
    EXPECT_EQ(h.v->m_ucFadeB, 255);
    EXPECT_EQ(h.v->m_uwFadeProduct, 12345);
}

TEST(VisualViewFlags, InsideOnlyWithTheTestedBitClear) {
    struct Case {
        uint16_t word;
        bool inside;
    };
    // The tested bit overrides the inside bit, and the word's other bits have no say.
    const Case cases[] = {{0, false}, {GFX_k_ViewInside, true}, {GFX_k_ViewTested, false},
                          {GFX_k_ViewInside | GFX_k_ViewTested, false}, {uint16_t(GFX_k_ViewInside | 0x0C00), true}};
    VfadeVisual h;
    for (const Case& c : cases) {
        h.v->m_uwDrawWord = c.word;
        EXPECT_EQ(GFX_fn_bIsVisualInsideView(h.v), c.inside) << std::hex << c.word;
    }
    h.v->m_uwDrawWord = uint16_t(0x0C00 | GFX_k_ViewTested | GFX_k_ViewInside);
    // Marking has to do two things, set the inside bit and clear the tested bit; with the latter
    // left set the visual would still not count as inside.
    GFX_fn_vMarkVisualInsideView(h.v);
    EXPECT_EQ(h.v->m_uwDrawWord, 0x0C00 | GFX_k_ViewInside);   // the draw word's other bits stay
    EXPECT_TRUE(GFX_fn_bIsVisualInsideView(h.v));
}

// ---- Selection ------------------------------------------------------------------------------

// Inputs whose size measure is `measure` exactly: a unit square face seen
// along x from distance 0 (L = 1), no boost, size factor 1, time factor 1,
// no weights, bias = measure.
GFX_st_ViewSelection VselInput(uint32_t measure, uint32_t age, uint32_t view = 3) {
    GFX_st_ViewSelection in{};
    in.bOwnTestPassed = true;
    in.bUseQuadTree = true;
    in.ulViewIndex = view;
    // The age word has two parts: bit 2 is a flag of its own and the counter starts at bit 3. An
    // age of 8 * 9 + 4 is counter 9 with the flag set.
    in.ulBlockAge = age;
    in.stDirection = {1.0f, 0.0f, 0.0f};
    in.stBoxSize = {0.0f, 1.0f, 1.0f};
    in.fSizeFactor = 1.0f;
    in.fTimeFactor = 1.0f;
    in.ulBias = measure;
    in.fSquaredSize = 1.0f;
    return in;
}

TEST(VisualSelection, MeasureFollowsTheSizeOfTheObjectInTheView) {
    VfadeVisual h;
    GFX_st_ViewSelection in = VselInput(0, 0);
    EXPECT_EQ(GFX_fn_lVisualSizeMeasure(h.v, &in), 0);
    in.ulBias = 12;
    EXPECT_EQ(GFX_fn_lVisualSizeMeasure(h.v, &in), 12);
    h.v->m_fLodMetric = 1.0f;   // twice as far (squared distance + 1): L halves
    EXPECT_EQ(GFX_fn_lVisualSizeMeasure(h.v, &in), 6);
    in.fSquaredSize = 0.01f;    // a size class under 0.25 counts as 0.25
    // The size class is raised to 0.25, so L = 0.25 / 2 = 0.125 and 12 * 0.125 = 1.5, which is cut
    // to 1 and not rounded to 2.
    EXPECT_EQ(GFX_fn_lVisualSizeMeasure(h.v, &in), 1);

    // area = |dx| sy sz + |dy| sx sz + |dz| sx sy = 0.5*2*3 + 1*1*3 + 0 = 6;
    // L = 6 x 100 x 1 / (3 + 1) = 150, at most 8; v = T x (c + k + 50 w2) x (L + 50 w2).
    in = VselInput(0, 0);
    in.fSizeFactor = 100.0f;
    in.stDirection = {-0.5f, 1.0f, 0.0f};
    in.stBoxSize = {1.0f, 2.0f, 3.0f};
    h.v->m_fLodMetric = 3.0f;
    in.fWeight1 = 0.001f;   // c = 0.6
    in.fTimeFactor = 5.0f;
    // L is limited from 150 to 8, which gives 5 * 0.6 * 8 = 24.
    EXPECT_EQ(GFX_fn_lVisualSizeMeasure(h.v, &in), int32_t(std::trunc(5.0f * 0.6f * 8.0f)));
    // The boost: dynamics with a current configuration add 0.6 to c (at most 1).
    in.bHasCurrentDynamics = true;
    // 0.6 + 0.6 is held at 1, so the measure rises from 24 to 40 and not to 48.
    EXPECT_EQ(GFX_fn_lVisualSizeMeasure(h.v, &in), 5 * 1 * 8);
    // Flag bit 23 refuses it; bit 24 keeps it only for an area below 6.
    h.v->m_ulFlags = GFX_k_VisualNoBoost;
    EXPECT_EQ(GFX_fn_lVisualSizeMeasure(h.v, &in), int32_t(std::trunc(5.0f * 0.6f * 8.0f)));
    h.v->m_ulFlags = GFX_k_VisualBoostSmallOnly;
    // The area is exactly 6 here, and the limit is strict, so the boost is refused and the measure
    // is back at 24.
    EXPECT_EQ(GFX_fn_lVisualSizeMeasure(h.v, &in), int32_t(std::trunc(5.0f * 0.6f * 8.0f)));
    in.stBoxSize = {1.0f, 1.0f, 1.0f};   // area 1.5: boosted, L = 1.5 x 2500 / 4 > 8
    EXPECT_EQ(GFX_fn_lVisualSizeMeasure(h.v, &in), 5 * 1 * 8);
    // Weights out of any sense give a measure, not undefined behaviour.
    in.fWeight2 = NAN;
    // A NaN has to be caught before the conversion to an integer; it comes out as 0, a measure
    // that turns the visual down.
    EXPECT_EQ(GFX_fn_lVisualSizeMeasure(h.v, &in), 0);
    in.fWeight2 = 1e30f;
    // The product is far beyond an int32. It has to end up above 21, the last measure that depends
    // on the age, so that a huge weight means the visual is processed.
    EXPECT_GT(GFX_fn_lVisualSizeMeasure(h.v, &in), 21);
}

TEST(VisualSelection, VisibleBeforeAndAgedByTheMeasure) {
    auto* object = reinterpret_cast<OBJ_cl_GameObject*>(uintptr_t(0x4000));
    for (uint32_t g = 1; g <= 30; ++g) {
        for (uint32_t s = 0; s < 2; ++s) {
            const uint32_t age = g * 8 + s * 4;
            struct Case {
                uint32_t measure;
                bool processed;
            };
            // Measures 0 and 1 are turned down at each of these ages and 22 and up pass at each.
            // Measure 12 passes when the counter divides by 12 - 10 = 2. Counters 0 and 31 have a
            // rule of their own and are left out of the loop.
            const Case cases[] = {{0, false}, {1, false}, {22, true}, {100, true}, {12, g % 2 == 0}};
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "age counter " << g << " s " << s << " measure " << c.measure);
                VfadeVisual h;
                // The processed bit starts as the opposite of what is expected, so a selection
                // that forgot to write it would fail.
                h.v->m_ulViewMask = (1u << 3) | (c.processed ? 0u : GFX_k_ViewMaskProcessed);
                h.v->m_ulBlockAge = 0xABCD;
                const GFX_st_ViewSelection in = VselInput(c.measure, age);
                EXPECT_EQ(GFX_fn_bApplyViewSelection(h.v, object, &in), c.processed);
                EXPECT_EQ((h.v->m_ulViewMask & GFX_k_ViewMaskProcessed) != 0, c.processed);
                // The block age is stored only when the visual is processed; otherwise the 0xABCD
                // put in before has to survive.
                EXPECT_EQ(h.v->m_ulBlockAge, c.processed ? age : 0xABCDu);
                EXPECT_EQ(h.v->m_poLastObject, object);
                EXPECT_TRUE(h.v->m_ulViewMask & (1u << 3));   // the renderer's bit is not the selection's
            }
        }
    }
}

TEST(VisualSelection, SmallMeasuresSpreadOverTheAges) {
    // Measures 2 to 11 turn down the ages g with (g - v) mod (13 - v) = 0
    // (unsigned) and process the others; 12 to 21 process only those with
    // g mod (v - 10) = 0.
    auto* object = reinterpret_cast<OBJ_cl_GameObject*>(uintptr_t(0x4000));
    for (uint32_t v = 2; v <= 21; ++v) {
        uint32_t processed = 0, turnedDown = 0;
        for (uint32_t g = 1; g <= 30; ++g) {
            VfadeVisual h;
            h.v->m_ulViewMask = 1u << 3;
            const GFX_st_ViewSelection in = VselInput(v, g * 8);
            // The subtraction has to stay unsigned. For measure 10 at counter 1 it wraps to
            // 4294967287, which leaves 1 when divided by 3, so the visual is processed; a signed
            // -9 would leave 0 and turn it down. Without a wrap, measure 5 at counter 13 gives 8
            // mod 8 = 0 and is turned down.
            const bool expected = v <= 11 ? (g - v) % (13 - v) != 0 : g % (v - 10) == 0;
            EXPECT_EQ(GFX_fn_bApplyViewSelection(h.v, object, &in), expected) << "measure " << v << " age " << g;
            processed += expected;
            turnedDown += !expected;
        }
        // Both answers have to occur for each measure within the 30 ages. Measure 21, the rarest
        // to pass, is processed at counters 11 and 22.
        EXPECT_GT(processed, 0u) << "measure " << v;
        EXPECT_GT(turnedDown, 0u) << "measure " << v;
    }
}

TEST(VisualSelection, TheRulesBeforeTheMeasure) {
    auto* object = reinterpret_cast<OBJ_cl_GameObject*>(uintptr_t(0x4000));
    GEO_st_Box box{};
    struct Case {
        const char* what;
        bool hasBox;
        uint16_t viewFlags;
        bool ownTest;
        bool quadTree;
        bool seenBefore;
        uint32_t age;
        bool answer;
        bool written;      // the visual's words touched at all
        bool processed;    // bit 31 afterwards
        bool ageStored;
    };
    // The cases follow the order of the rules: the visual's own test, the quadtree switch, whether
    // this view has seen it before, then the age. For a new visual, a counter of 2 with bit 2
    // clear lets it through unprocessed, while counter 1 or a set bit 2 has it processed. For a
    // seen one, 248 (counter 31) forces processing, but 252 adds bit 2 and leaves the choice to
    // the measure.
    const Case cases[] = {
        {"a box failing its own test", true, 0, false, true, true, 8 * 30, false, false, false, false},
        {"failing while cut", true, GFX_k_ViewInside | GFX_k_ViewTested, false, true, true, 8 * 30, false, false, false, false},
        {"no box needs no own test", false, 0, false, false, true, 0, true, true, true, false},
        {"inside the view needs no own test", true, GFX_k_ViewInside, false, false, true, 0, true, true, true, false},
        {"without the quadtree: processed, age kept", true, 0, true, false, false, 8 * 5, true, true, true, false},
        {"new in the view, aged block: let through", true, 0, true, true, false, 8 * 2, true, true, false, false},
        {"new in the view, young block", true, 0, true, true, false, 8 * 1, true, true, true, true},
        {"new in the view, block with bit 2", true, 0, true, true, false, 8 * 9 + 4, true, true, true, true},
        {"seen, age counter 0", true, 0, true, true, true, 4, true, true, true, true},
        {"seen, age counter 31", true, 0, true, true, true, 8 * 31, true, true, true, true},
        {"seen, age counter 31 with bit 2 goes by the measure", true, 0, true, true, true, 8 * 31 + 4, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VfadeVisual h;
        h.v->m_pvBoundingVolume = c.hasBox ? &box : nullptr;
        h.v->m_uwDrawWord = c.viewFlags;
        h.v->m_ulViewMask = (c.seenBefore ? 1u << 3 : 0u) | (c.processed ? 0u : GFX_k_ViewMaskProcessed);
        h.v->m_ulBlockAge = 0xABCD;
        // With a measure of 0 the last rule can only refuse, so each true answer in the table
        // comes from an earlier rule.
        GFX_st_ViewSelection in = VselInput(0, c.age);   // the measure turns down
        in.bOwnTestPassed = c.ownTest;
        in.bUseQuadTree = c.quadTree;
        EXPECT_EQ(GFX_fn_bApplyViewSelection(h.v, object, &in), c.answer);
        // A visual that fails its own test is left as it was, down to the last object, which stays
        // null. Once past that test the object is recorded even if the measure then turns the
        // visual down.
        EXPECT_EQ(h.v->m_poLastObject, c.written ? object : nullptr);
        if (c.written) EXPECT_EQ((h.v->m_ulViewMask & GFX_k_ViewMaskProcessed) != 0, c.processed);
        else EXPECT_EQ(h.v->m_ulViewMask & GFX_k_ViewMaskProcessed, c.processed ? 0u : GFX_k_ViewMaskProcessed);
        // Being let through is not enough to store the age: without the quadtree, or for a new
        // visual with an aged block, the old value stays.
        EXPECT_EQ(h.v->m_ulBlockAge, c.ageStored ? c.age : 0xABCDu);
    }
}

}  // namespace
