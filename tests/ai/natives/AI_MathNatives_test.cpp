// The math natives: the 17-bit random generator as AI code draws from it,
// scalar and integer arithmetic at its edges, vectors, the current object's
// frame, matrices, the key-curve table, curve-valued parameters, the 3D
// tests and 2D outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/CRV.h"
#include "engine/foundation/math/MATH.h"
#include "tests/ai/natives/CurveRecordKit.h"
#include "tests/engine/game/objects/ObjectKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/NativeKit.h"

namespace mathtest {

using nativekit::Call;

// Single-precision pi. Angles in these tests are in radians, so kPi / 2 is the quarter turn that
// many of the checks use.
constexpr float kPi = 3.14159265f;

AI_Word W(const void* p) { return AI_fn_ulPointerWord(p); }
AI_Word F(float f) { return AI_fn_ulFloatWord(f); }
AI_Word I(int32_t l) { return static_cast<AI_Word>(l); }
float AsFloat(AI_Word w) { return AI_fn_fWordFloat(w); }
int32_t AsInt(AI_Word w) { return static_cast<int32_t>(w); }

// Compares component by component, so a failure names the coordinate that is off. Callers pass a
// wider tolerance where the result comes from curve evaluation or repeated averaging.
void ExpectNear(const MATH_st_Vector& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Builds a counter-clockwise turn about Z on top of the identity, so whatever is not assigned here
// keeps its identity value. For kPi / 2 the X row becomes (0, 1, 0) and the Y row (-1, 0, 0), the
// numbers that the frame and matrix tests below expect.
MATH_st_Matrix RotationZ(float angle, MATH_st_Vector at = {0.0f, 0.0f, 0.0f}) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    const float c = std::cos(angle), s = std::sin(angle);
    m.X = {c, s, 0.0f};
    m.Y = {-s, c, 0.0f};
    m.T = at;
    return m;
}

// Gives each test its own engine record, handle table, curve table and object set, and wraps the
// natives that write their result through a destination address.
class MathNativesTest : public ::testing::Test {
protected:
    // The engine record is created and installed in the global before the handle table is made.
    // The curve table and the random state are process-wide, so their current values are saved
    // here and put back in TearDown; otherwise a test that seeds the generator or fills the table
    // would affect those run after it.
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
        AI_g_bDLLLoaded = false;
        m_savedCurves = CRV_g_pstCurveTable;
        CRV_g_pstCurveTable = CRV_fn_pNewCurveTable();
        m_savedRandom = MATH_k_Random17.load();
    }
    // The test's own curve table is freed before the saved pointer overwrites the global, which is
    // the only reference to it. The objects go while the handle table and engine record still
    // exist, and the global engine pointer is cleared last so that it does not dangle.
    void TearDown() override {
        CRV_fn_vFreeCurveTable(CRV_g_pstCurveTable);
        CRV_g_pstCurveTable = m_savedCurves;
        MATH_k_Random17.store(m_savedRandom);
        m_objects.reset();
        AI_fn_vFreeHandleTable();
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    // Calls a native whose first argument is the address of a result vector, and checks that it
    // returns that same address. The -7 prefill makes a native that leaves the destination
    // untouched fail the caller's comparison, which a zero prefill would hide whenever zero is the
    // expected answer.
    MATH_st_Vector V(uint32_t id, std::vector<AI_Word> args) {
        MATH_st_Vector out{-7.0f, -7.0f, -7.0f};
        args.insert(args.begin(), W(&out));
        EXPECT_EQ(Call(id, args), args[0]);
        return out;
    }
    // The matrix counterpart of V: the destination address goes in front of the arguments. The
    // return word is not checked here, and the destination starts as all zeros.
    MATH_st_Matrix M(uint32_t id, std::vector<AI_Word> args) {
        MATH_st_Matrix out{};
        args.insert(args.begin(), W(&out));
        Call(id, args);
        return out;
    }
    // Makes an object with either a matrix or a bare position, never both. The position-only form
    // is what the fallback test needs, since such an object has no frame to rotate by.
    OBJ_cl_GameObject* Object(MATH_st_Vector at, bool matrix = true) {
        objectkit::Recipe r;
        r.matrix = matrix;
        r.position = !matrix;
        r.at = at;
        return m_objects->Make(r);
    }
    template <class T>
    AI_Handle Array(const std::vector<T>& values, uint8_t type) {
        const AI_Handle h = AI_fn_hAllocObjectHandle(sizeof(T), int32_t(values.size()), type, 0, 0);
        AI_st_Array* a = AI_fn_pObjectFromHandle(h);
        AI_fn_vArrayReserve(a, int32_t(values.size()));
        if (!values.empty()) std::memcpy(a->m_pucData, values.data(), values.size() * sizeof(T));
        a->m_lCount = int32_t(values.size());
        return h;
    }

    AI_st_Engine* e = nullptr;
    CRV_st_CurveTable* m_savedCurves = nullptr;
    uint32_t m_savedRandom = 0;
    std::unique_ptr<objectkit::Objects> m_objects = std::make_unique<objectkit::Objects>();
};

// ---- Random ----------------------------------------------------------------------------------------

TEST_F(MathNativesTest, RandomIntegersFollowTheGeneratorAndItsTwoBranches) {
    // Seeding with 42 makes the next draw 61335, so the expected numbers can be worked out by
    // hand. Both ends of the range are included: 0 to 9 is ten values, and 61335 % 10 = 5.
    Call(0xDD, {42});
    EXPECT_EQ(AsInt(Call(0xAA, {0, 9})), 5);   // first draw 61335
    // Steps the generator directly from the first draw, which shows that the native's state after
    // a draw is the draw itself and that each call advances it once.
    const uint32_t second = MATH_fn_ulRandom17Step(61335);
    EXPECT_EQ(AsInt(Call(0xAA, {0, 9})), int32_t(second % 10));
    EXPECT_EQ(second % 10, 0u);

    Call(0xDD, {42});
    // 61335 - 3 * 16382 = 12189.
    EXPECT_EQ(AsInt(Call(0xAA, {0, 16381})), 12189);   // 16382 values: the modulo
    Call(0xDD, {42});
    // With 20001 values the draw is scaled: 61335 * 20001 * 7.629453e-6 is about 9359.5, cut to
    // 9359. The modulo would have given 1332, so the two branches cannot be confused.
    EXPECT_EQ(AsInt(Call(0xAA, {0, 20000})), 9359);    // the float branch, not 61335 % 20001
    Call(0xDD, {42});
    // 61335 % 11 is 10, so the result is 5, the top of the range. A negative low end is simply
    // added after the modulo.
    EXPECT_EQ(AsInt(Call(0xAA, {I(-5), I(5)})), -5 + int32_t(61335 % 11));

    // A count that wraps to 0 (the full range, high = low - 1) scales the
    // draw instead of dividing by zero.
    for (int i = 0; i < 50; ++i) {
        // The count high - low + 1 is 2^32 here, which is 0 in 32 bits. Any integer is a valid
        // answer, so the check is only that the call returns.
        const int32_t wide = AsInt(Call(0xAA, {I(INT32_MIN), I(INT32_MAX)}));
        (void)wide;
        // 4 - 5 + 1 is 0 as well, but here the result is bounded: it has to be one of the two
        // ends.
        const int32_t crossed = AsInt(Call(0xAA, {I(5), I(4)}));
        EXPECT_TRUE(crossed == 4 || crossed == 5) << crossed;
    }
}

TEST_F(MathNativesTest, RandomFloatsStayInTheHalfOpenRange) {
    Call(0xDD, {42});
    // The factor 7.629453e-6 is about 1 / 131071, so a range 131071 wide gives back roughly the
    // draw itself, 61335.
    EXPECT_FLOAT_EQ(AsFloat(Call(0x97, {F(0.0f), F(131071.0f)})), 61335.0f * 131071.0f * 7.629453e-6f);
    // ASSERT rather than EXPECT ends the test at the first value out of range instead of reporting
    // up to 2000 failures.
    for (int i = 0; i < 2000; ++i) {
        const float r = AsFloat(Call(0x97, {F(-1.0f), F(1.0f)}));
        ASSERT_GE(r, -1.0f);
        ASSERT_LT(r, 1.0f);
    }
}

// ---- Scalars ---------------------------------------------------------------------------------------

TEST_F(MathNativesTest, FloatToIntegerConversionsRoundAndRefuseWhatDoesNotFit) {
    struct Case {
        uint32_t id;
        float x;
        int32_t expected;
    };
    // 0x96 rounds to nearest with halves going away from zero, so 2.5 gives 3 and -2.5 gives -3.
    // 0xD2 cuts toward zero, so -2.9 gives -2. NaN, the infinities and values beyond the 32-bit
    // range, such as 3e9 against a maximum of 2147483647, all answer INT32_MIN.
    const Case cases[] = {
        {0x96, 2.5f, 3},         {0x96, -2.5f, -3},           {0x96, 2.49f, 2},
        {0xD2, 2.9f, 2},         {0xD2, -2.9f, -2},           {0xD2, NAN, INT32_MIN},
        {0xD2, INFINITY, INT32_MIN}, {0xD2, -INFINITY, INT32_MIN}, {0xD2, 3e9f, INT32_MIN},
        {0x96, NAN, INT32_MIN},  {0x96, 1e10f, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(AsInt(Call(c.id, {F(c.x)})), c.expected) << std::hex << c.id << " " << c.x;
    // Integer power, base first: 2^10. An overflowing power gives the same INT32_MIN as a failed
    // conversion, not a wrapped product.
    EXPECT_EQ(AsInt(Call(0xA0, {2, 10})), 1024);
    EXPECT_EQ(AsInt(Call(0xA0, {10, 12})), INT32_MIN);   // 10^12 does not fit
    EXPECT_EQ(AsFloat(Call(0xD3, {I(-7)})), -7.0f);
}

TEST_F(MathNativesTest, IntegerNativesWrapInThirtyTwoBits) {
    struct Case {
        uint32_t id;
        std::vector<AI_Word> args;
        int32_t expected;
    };
    // 0xA8 is a mean rounded down whose sum does not overflow: INT32_MAX and 1 give 2^31 / 2 =
    // 1073741824, and -3 and -4 give -3.5, so -4. 0xAB halves toward zero instead, so -3 gives -1.
    // The others wrap: the absolute value of INT32_MIN stays INT32_MIN, twice INT32_MAX is -2,
    // 65536 squared is 2^32 and so 0, and 2000 cubed is 8e9 - 2 * 2^32 = -589934592.
    const Case cases[] = {
        {0xA8, {I(INT32_MAX), 1}, 1073741824},
        {0xA8, {I(-3), 0}, -2},
        {0xA8, {I(-3), I(-4)}, -4},
        {0xAB, {I(-3)}, -1},
        {0xAB, {3}, 1},
        {0xA6, {I(INT32_MIN)}, INT32_MIN},
        {0xA6, {I(-9)}, 9},
        {0xAC, {I(INT32_MAX)}, -2},
        {0x9E, {65536}, 0},
        {0x9F, {2000}, -589934592},   // 8e9 wrapped
        {0xA9, {I(INT32_MIN), I(INT32_MAX)}, -1},
        {0xA5, {9, 1, 5}, 5},
        {0xA5, {I(-9), 1, 5}, 1},
        {0xA7, {I(-9)}, -1},
        {0xA3, {3, I(-1), 2}, -1},
        {0xA4, {3, I(-1), 2}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(AsInt(Call(c.id, c.args)), c.expected) << std::hex << c.id;
}

TEST_F(MathNativesTest, FloatNativesAtTheirEdges) {
    struct Case {
        uint32_t id;
        std::vector<float> args;
        float expected;
    };
    // The range used by 0x773, 0x774 and 0x775, four wide. 5 lies at (5 - 2) / 4 = 0.75 of it.
    const float a = 2.0f, b = 6.0f;
    // The inverse cosine and sine clamp their argument to [-1, 1] first, so 1.5 gives 0 and not
    // NaN. 0x8E snaps to the target only within the tolerance: 4.95 is within 0.1 of 5, 4.8 is
    // not. 0x95 rounds to a multiple, halves away from zero: -5 / 2 = -2.5 becomes -3, hence -6.
    // 0x774 clamps the fraction to [0, 1], while 0x775 wraps it, so -0.25 becomes 0.75 and 1.25
    // becomes 0.25. The 0xD1 value agrees with a cubic Bezier over 0, 1, 1, 0 at 0.5: (3 + 3) / 8.
    const Case cases[] = {
        {0x7B, {1.5f}, 0.0f},
        {0x7B, {-7.0f}, kPi},
        {0x7C, {3.0f}, kPi / 2},
        {0x7C, {-3.0f}, -kPi / 2},
        {0x7D, {1.0f}, kPi / 4},
        {0x80, {-27.0f}, -3.0f},
        {0x8D, {7.0f, 1.0f, 5.0f}, 5.0f},
        {0x8D, {-7.0f, 1.0f, 5.0f}, 1.0f},
        {0x8E, {4.95f, 5.0f, 0.1f}, 5.0f},
        {0x8E, {4.8f, 5.0f, 0.1f}, 4.8f},
        {0x91, {-0.0f}, 0.0f},
        {0x95, {7.4f, 2.0f}, 8.0f},
        {0x95, {-5.0f, 2.0f}, -6.0f},
        {0x773, {5.0f, a, b}, 0.75f},
        {0x774, {9.0f, a, b}, 1.0f},
        {0x774, {1.0f, a, b}, 0.0f},
        {0x775, {a - 0.25f * (b - a), a, b}, 0.75f},
        {0x775, {b + 1.0f, a, b}, 0.25f},
        {0xD1, {0.5f, 0.0f, 1.0f, 1.0f, 0.0f}, 0.75f},
        {0xDE, {7.5f, 2.0f}, 1.5f},
    };
    for (const Case& c : cases) {
        // Each float travels as its bit pattern in a word; a plain cast to AI_Word would turn 7.5
        // into the integer 7.
        std::vector<AI_Word> words;
        for (float f : c.args) words.push_back(F(f));
        EXPECT_NEAR(AsFloat(Call(c.id, words)), c.expected, 1e-5f) << std::hex << c.id;
    }
}

TEST_F(MathNativesTest, RunningMeansOfAConstantStayOnIt) {
    // The state of a running mean is a vector: value times window (3 * 2 = 6), the last value, and
    // the window.
    MATH_st_Vector state = V(0x9D, {F(3.0f), F(2.0f)});
    ExpectNear(state, 6.0f, 3.0f, 2.0f);
    // A copy, so that the two averaging natives start from the same state and neither sees the
    // other's updates.
    MATH_st_Vector simpson = state;
    for (int i = 0; i < 20; ++i) {
        // Both natives receive the state's address, and the same state is passed back in on every
        // step. Feeding the starting value again must not make the mean drift over 20 steps.
        EXPECT_NEAR(AsFloat(Call(0x9B, {W(&state), F(3.0f), F(2.0f), F(0.1f)})), 3.0f, 1e-4f);
        EXPECT_NEAR(AsFloat(Call(0x9C, {W(&simpson), F(3.0f), F(2.0f), F(0.1f)})), 3.0f, 1e-4f);
    }
    // A step longer than the window makes the step the window.
    EXPECT_NEAR(AsFloat(Call(0x9B, {W(&state), F(5.0f), F(2.0f), F(4.0f)})), 4.0f, 1e-5f);
    // The step of 4 replaced the window of 2 in the state. With the whole window covered by one
    // step, the mean checked above is that of the last value and the new one: (3 + 5) / 2 = 4.
    EXPECT_FLOAT_EQ(state.z, 4.0f);

    const MATH_st_Vector value{1.0f, -2.0f, 5.0f}, window{1.0f, 2.0f, 3.0f};
    // The vector form keeps one running mean per component, each with its own window. The first
    // row holds value times window, component by component: 1 * 1, -2 * 2, 5 * 3. The last row
    // holds the windows.
    MATH_st_Matrix rows = M(0x772, {W(&value), W(&window)});
    ExpectNear(rows.X, 1.0f, -4.0f, 15.0f);
    ExpectNear(rows.T, 1.0f, 2.0f, 3.0f);
    for (int i = 0; i < 5; ++i) ExpectNear(V(0x771, {W(&rows), W(&value), W(&window), F(0.25f)}), 1.0f, -2.0f, 5.0f, 1e-4f);
    // Without a state there is nothing to average.
    EXPECT_EQ(AsFloat(Call(0x9B, {0, F(3.0f), F(2.0f), F(0.1f)})), 0.0f);
}

// ---- Vectors ------------------------------------------------------------------------------------------

TEST_F(MathNativesTest, VectorChoicesAndNormalisations) {
    // a and b both have length 5, which sets up the tie below. tiny is not zero but too short to
    // matter as a direction.
    const MATH_st_Vector a{3, 4, 0}, b{0, 0, 5}, zero{0, 0, 0}, tiny{1e-10f, 0, 0};
    // Equal lengths: both give the second.
    ExpectNear(V(0xBC, {W(&a), W(&b)}), 0, 0, 5);
    ExpectNear(V(0xBD, {W(&a), W(&b)}), 0, 0, 5);
    const MATH_st_Vector c{1, 0, 0};
    // Without a tie, 0xBC gives the shorter vector and 0xBD the longer; here the lengths are 1 and
    // 5.
    ExpectNear(V(0xBC, {W(&a), W(&c)}), 1, 0, 0);
    ExpectNear(V(0xBD, {W(&c), W(&a)}), 3, 4, 0);

    // 0xBE limits a length, with the bounds given by the lengths of two vectors, here 2 and 10;
    // their directions do not matter. 6 lies between and passes unchanged, 0.5 is stretched to 2,
    // and (0, 30, 40) of length 50 is divided by 5 to give (0, 6, 8).
    const MATH_st_Vector low{2, 0, 0}, high{0, 10, 0}, mid{0, 0, 6}, small{0.5f, 0, 0}, big{0, 30, 40};
    ExpectNear(V(0xBE, {W(&mid), W(&low), W(&high)}), 0, 0, 6);
    ExpectNear(V(0xBE, {W(&small), W(&low), W(&high)}), 2, 0, 0);
    ExpectNear(V(0xBE, {W(&big), W(&low), W(&high)}), 0, 6, 8);

    // A vector with no length normalises to the X axis, so callers of 0x78B get a unit vector even
    // for zero input.
    ExpectNear(V(0x78B, {W(&zero)}), 1, 0, 0);
    ExpectNear(V(0x78B, {W(&tiny)}), 1, 0, 0);
    ExpectNear(V(0x78B, {W(&a)}), 0.6f, 0.8f, 0);
    // The fallback vector is returned as given: it keeps its length of 5 and is not normalised.
    ExpectNear(V(0x78C, {W(&zero), W(&b)}), 0, 0, 5);
    MATH_st_Vector inPlace = zero;
    // 0x78E works in place and returns the length from before normalising. Unlike 0x78B it leaves
    // a zero vector at zero, so a returned 0 is how the caller can tell that there is no
    // direction.
    EXPECT_EQ(AsFloat(Call(0x78E, {W(&inPlace)})), 0.0f);
    ExpectNear(inPlace, 0, 0, 0);
    inPlace = a;
    EXPECT_FLOAT_EQ(AsFloat(Call(0x78E, {W(&inPlace)})), 5.0f);
    ExpectNear(inPlace, 0.6f, 0.8f, 0);
    // Rescales to the requested length: (3, 4, 0) has length 5, so a length of 10 doubles it.
    ExpectNear(V(0xB8, {W(&a), F(10.0f)}), 6, 8, 0);
    ExpectNear(V(0xB8, {W(&a), F(1e-7f)}), 0, 0, 0);
}

TEST_F(MathNativesTest, ProductsAnglesLinesAndPlanes) {
    const MATH_st_Vector x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, minusZ{0, 0, -1};
    ExpectNear(V(0xB2, {W(&x), W(&y)}), 0, 0, 1);
    // The angle from the first vector to the second is signed by the third: flipping that
    // reference vector from +Z to -Z flips the sign of the quarter turn.
    EXPECT_FLOAT_EQ(AsFloat(Call(0xB0, {W(&x), W(&y), W(&z)})), kPi / 2);
    EXPECT_FLOAT_EQ(AsFloat(Call(0xB0, {W(&x), W(&y), W(&minusZ)})), -kPi / 2);
    EXPECT_FLOAT_EQ(AsFloat(Call(0xAE, {W(&x), W(&y), W(&minusZ)})), -1.0f);
    // Parallel vectors have a zero cross product, so the reference direction has nothing to give a
    // sign to.
    EXPECT_EQ(AsFloat(Call(0xAE, {W(&x), W(&x), W(&z)})), 0.0f);

    // The segment from a to b covers x from 0 to 4. farEnd lies beyond b, which separates the line
    // natives from the segment ones.
    const MATH_st_Vector p{2, 3, 0}, a{0, 0, 0}, b{4, 0, 0}, farEnd{10, 1, 0};
    // To the endless line the distance is only the height, 1. To the segment the nearest point is
    // the end b, so it is sqrt(6 * 6 + 1 * 1) = sqrt(37).
    EXPECT_FLOAT_EQ(AsFloat(Call(0xC5, {W(&farEnd), W(&a), W(&b)})), 1.0f);
    EXPECT_NEAR(AsFloat(Call(0xC6, {W(&farEnd), W(&a), W(&b)})), std::sqrt(37.0f), 1e-5f);
    ExpectNear(V(0xC7, {W(&p), W(&a), W(&b)}), 2, 0, 0);
    ExpectNear(V(0xC7, {W(&p), W(&a), W(&a)}), 2, 3, 0);   // no line: the point itself
    // Projection on the segment stops at the end b, where projection on the line would have gone
    // on to (10, 0, 0).
    ExpectNear(V(0xC8, {W(&farEnd), W(&a), W(&b)}), 4, 0, 0);
    // The plane normal has length 2 on purpose. The projection has to divide by its squared
    // length: 3 * 2 / 4 = 1.5 normals, which takes off exactly the height 3.
    const MATH_st_Vector up{0, 0, 2}, above{1, 1, 3};
    ExpectNear(V(0xCE, {W(&above), W(&up)}), 1, 1, 0);
    // 0xD0 keeps the side of the plane as a sign, while 0xCF gives the bare distance.
    EXPECT_FLOAT_EQ(AsFloat(Call(0xD0, {W(&minusZ), W(&a), W(&z)})), -1.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(0xCF, {W(&minusZ), W(&a), W(&z)})), 1.0f);

    // Coefficients run from the square term down: x^2 - 3x + 2 = (x - 1)(x - 2). The return value
    // is the number of real roots, and they are written in ascending order.
    const MATH_st_Vector quad{1, -3, 2};
    float roots[2] = {0, 0};
    EXPECT_EQ(Call(0xDC, {W(&quad), W(roots)}), 2u);
    EXPECT_FLOAT_EQ(roots[0], 1.0f);
    EXPECT_FLOAT_EQ(roots[1], 2.0f);
    // x^2 + 1 has no real root, so the count is 0 and the caller must not read the roots array.
    const MATH_st_Vector none{1, 0, 1};
    EXPECT_EQ(Call(0xDC, {W(&none), W(roots)}), 0u);

    // Converts to length and two angles, then back. The X axis has length 1 and a last angle of a
    // quarter turn, and the second native must undo the first.
    const MATH_st_Vector s = V(0xD4, {W(&x)});
    ExpectNear(s, 1, 0, kPi / 2);
    ExpectNear(V(0xD5, {W(&s)}), 1, 0, 0);
}

TEST_F(MathNativesTest, RotationsAboutAxesAndALine) {
    const MATH_st_Vector x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    // Positive angles follow the right-hand rule about each axis: Y turns to Z about X, Z to X
    // about Y, and X to Y about Z. 0xE0 takes the axis as an argument and must agree with the
    // fixed Z version.
    ExpectNear(V(0xD9, {W(&y), F(kPi / 2)}), 0, 0, 1);
    ExpectNear(V(0xDA, {W(&z), F(kPi / 2)}), 1, 0, 0);
    ExpectNear(V(0xDB, {W(&x), F(kPi / 2)}), 0, 1, 0);
    ExpectNear(V(0xE0, {W(&x), W(&z), F(kPi / 2)}), 0, 1, 0);

    // About the vertical line through (1, 1, 0): the point is turned about
    // that line by hand (offset from the line, turned, put back).
    const MATH_st_Vector at{1, 1, 0}, v{3, 1, 5};
    const float angle = 0.7f;
    // The offset from the line is (2, 0), so the result lies at distance 2 from it, near (2.53,
    // 2.29). The height 5 does not change because the axis is vertical.
    const float ox = v.x - at.x, oy = v.y - at.y;
    const MATH_st_Vector expected{at.x + ox * std::cos(angle) - oy * std::sin(angle),
                                  at.y + ox * std::sin(angle) + oy * std::cos(angle), v.z};
    ExpectNear(V(0xDF, {W(&v), W(&at), W(&z), F(angle)}), expected.x, expected.y, expected.z);
}

TEST_F(MathNativesTest, PlaneVectorsAndTheirFallbacks) {
    // The heights 9 and -9 are there to be ignored. A dot product that included them would be 3 +
    // 4 - 81 = -74 instead of 7.
    const MATH_st_Vector a{3, 4, 9}, b{1, 1, -9}, fallback{0, -1, 0}, tiny{0.001f, 0, 0};
    EXPECT_FLOAT_EQ(AsFloat(Call(0x640, {W(&a), W(&b)})), -1.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(0x641, {W(&a), W(&b)})), 7.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(0x642, {W(&a), W(&b)})), std::sqrt(13.0f));
    EXPECT_FLOAT_EQ(AsFloat(Call(0x643, {W(&a)})), 5.0f);
    // The last argument is the shortest length that still counts as a direction, and the one
    // before it an optional fallback. a has plane length 5, far above 0.01, so it is normalised.
    ExpectNear(V(0x644, {W(&a), 0, F(0.01f)}), 0.6f, 0.8f, 0);
    ExpectNear(V(0x644, {W(&tiny), 0, F(0.01f)}), 1, 0, 0);
    // tiny has length 0.001, below the limit of 0.01, so the given fallback is returned instead of
    // tiny's own direction.
    ExpectNear(V(0x644, {W(&tiny), W(&fallback), F(0.01f)}), 0, -1, 0);
    // The direction runs from b to a: (3 - 1, 4 - 1) = (2, 3), divided by its length sqrt(13). Two
    // equal points have no direction and give the fallback.
    ExpectNear(V(0x645, {W(&a), W(&b), 0, F(0.01f)}), 2 / std::sqrt(13.0f), 3 / std::sqrt(13.0f), 0);
    ExpectNear(V(0x645, {W(&a), W(&a), W(&fallback), F(0.01f)}), 0, -1, 0);
}

// ---- The current object's frame -----------------------------------------------------------------------

TEST_F(MathNativesTest, ObjectFrameNativesUseTheMatrixAndBox) {
    OBJ_cl_GameObject* o = Object({1, 2, 3});
    *OBJ_fn_pstMatrix(o) = RotationZ(kPi / 2, {1, 2, 3});
    // Transforming a point and the plain direction natives keep this scale: (1, 0, 0) lands at (1,
    // 2 + 2, 3), and 0x77E answers 2. The turns about the object's own axes must not keep it, as
    // an axis of length 2 would distort the rotated vector.
    OBJ_fn_pstMatrix(o)->X = {0, 2, 0};   // a scaled X axis: the rotations normalise it
    e->m_pstCurrentObject = o;
    const MATH_st_Vector x{1, 0, 0}, y{0, 1, 0};
    ExpectNear(V(0x789, {W(&x)}), 1, 4, 3);
    ExpectNear(V(0x77D, {W(&y)}), -1, 0, 0);
    ExpectNear(V(0x77E, {W(&y)}), 2, 0, 0);
    ExpectNear(V(0xD6, {W(&x), F(kPi / 2)}), 0, 0, -1);
    ExpectNear(V(0xD8, {W(&x), F(kPi / 2)}), 0, 1, 0);

    *OBJ_fn_pstMatrix(o) = RotationZ(kPi / 2, {1, 2, 3});
    const MATH_st_Vector world{5, -1, 7};
    // The matrix was set back to a pure rotation first, because going to local space and back only
    // returns the starting point when the axes have unit length; 0x77E above multiplied by the
    // scale instead of dividing it out.
    const MATH_st_Vector local = V(0x78A, {W(&world)});
    ExpectNear(V(0x789, {W(&local)}), 5, -1, 7);

    // Box axes: none until the object has an oriented box.
    ExpectNear(V(0xCC, {W(&x)}), 1, 0, 0);
    // The volume is zeroed, then its broad-phase index is set to -1, since zero would read as
    // index 0. Only the box's matrix is filled in.
    auto* volume = static_cast<OBJ_st_BoundingVolume*>(MEM_fn_pvAlloc(sizeof(OBJ_st_BoundingVolume)));
    std::memset(volume, 0, sizeof(*volume));
    volume->lBroadPhaseIndex = -1;
    volume->stOrientedBox.stMatrix = RotationZ(kPi / 2);
    o->m_pstBoundingVolume = volume;
    // The pointer alone is not the whole set-up: the identity flags mark the object as having a
    // world box and an oriented box.
    o->m_ulIdentity |= OBJ_k_Id_WorldBox | OBJ_k_Id_OrientedBox;
    // 0xCC turns a vector by the box axes and 0xCD turns it back, so X goes to Y and Y returns to
    // X.
    ExpectNear(V(0xCC, {W(&x)}), 0, 1, 0);
    ExpectNear(V(0xCD, {W(&y)}), 1, 0, 0);
}

TEST_F(MathNativesTest, ObjectFrameNativesOnABareObjectHandTheVectorBack) {
    OBJ_cl_GameObject bare{};
    OBJ_cl_GameObject* positionOnly = Object({4, 5, 6}, false);
    const MATH_st_Vector v{1, 2, 3};
    // Three cases without a usable frame: an empty object, one with only a position, and no
    // current object at all. In each the input must be copied to the destination; V's -7 prefill
    // would expose a native that just returned early.
    for (OBJ_cl_GameObject* current : {&bare, positionOnly, static_cast<OBJ_cl_GameObject*>(nullptr)}) {
        e->m_pstCurrentObject = current;
        for (uint32_t id : {0x789u, 0x78Au, 0x77Du, 0x77Eu, 0xCCu, 0xCDu})
            ExpectNear(V(id, {W(&v)}), 1, 2, 3);
        for (uint32_t id : {0xD6u, 0xD7u, 0xD8u}) ExpectNear(V(id, {W(&v), F(1.0f)}), 1, 2, 3);
    }
}

// ---- Matrices ---------------------------------------------------------------------------------------------

TEST_F(MathNativesTest, EulerAnglesProductsAndInterpolation) {
    // quarter has (-1, 0, 0) as its Y row, the opposite sense to the Euler convention checked
    // next, so the two must not be swapped in the checks.
    const MATH_st_Matrix identity = MATH_g_stIdentityMatrix, quarter = RotationZ(kPi / 2);
    ExpectNear(V(0x780, {W(&identity)}), 0, 0, 0);
    // The quarter turn about Z of the angle convention (its Y row is +X).
    const MATH_st_Vector quarterAngles{0, 0, kPi / 2};
    const MATH_st_Matrix eulerQuarter = M(0x785, {W(&quarterAngles)});
    ExpectNear(eulerQuarter.Y, 1, 0, 0);
    ExpectNear(V(0x780, {W(&eulerQuarter)}), 0, 0, kPi / 2);
    // Three different angles of mixed sign: swapping two of them or losing a sign would not
    // survive the round trip.
    const MATH_st_Vector angles{0.3f, -0.2f, 1.1f};
    const MATH_st_Matrix fromAngles = M(0x785, {W(&angles)});
    ExpectNear(V(0x780, {W(&fromAngles)}), 0.3f, -0.2f, 1.1f);

    // A turn about Z then a move, against the move then the turn.
    MATH_st_Matrix move = MATH_g_stIdentityMatrix;
    move.T = {1, 0, 0};
    const MATH_st_Matrix composed = M(0xF2, {W(&quarter), W(&move)});   // move first, then turn
    const MATH_st_Matrix affine = M(0xF7, {W(&quarter), W(&move)});     // turn first, then move
    // When the move comes first, the turn carries its offset from (1, 0, 0) to (0, 1, 0). When the
    // turn comes first, the offset is added unturned.
    ExpectNear(composed.T, 0, 1, 0);
    ExpectNear(affine.T, 1, 0, 0);
    const MATH_st_Vector origin{0, 0, 0};
    ExpectNear(V(0x787, {W(&composed), W(&origin)}), 0, 1, 0);
    // A frame expressed relative to itself is the identity.
    const MATH_st_Matrix relative = M(0xF3, {W(&composed), W(&composed)});
    ExpectNear(relative.X, 1, 0, 0);
    ExpectNear(relative.T, 0, 0, 0);

    // Half way between two turns about Z is half the turn.
    MATH_st_Matrix from = RotationZ(0.2f, {0, 0, 0}), to = RotationZ(1.0f, {2, 4, 6});
    // The angle half way is (0.2 + 1.0) / 2 = 0.6, and the position is averaged. Averaging the
    // rows directly would fail here: two unit axes 0.8 radians apart average to a length of
    // cos(0.4), about 0.92.
    const MATH_st_Matrix half = M(0xF6, {W(&from), W(&to), F(0.5f), 0});
    const MATH_st_Matrix expected = RotationZ(0.6f);
    ExpectNear(half.X, expected.X.x, expected.X.y, expected.X.z);
    ExpectNear(half.Y, expected.Y.x, expected.Y.y, expected.Y.z);
    ExpectNear(half.T, 1, 2, 3);
    EXPECT_EQ(half.Tw, 1.0f);

    const MATH_st_Vector z{0, 0, 1};
    const MATH_st_Matrix axisAngle = M(0xF4, {W(&z), F(kPi / 2)});
    ExpectNear(axisAngle.X, 0, 1, 0);
    ExpectNear(axisAngle.T, 0, 0, 0);
    MATH_st_Matrix buffer = MATH_g_stIdentityMatrix;
    buffer.T = {7, 8, 9};
    // dir has length 3 and must come out as a unit Y row. The reference gives the Z row, and X
    // follows as Y cross Z.
    const MATH_st_Vector dir{0, 3, 0}, ref{0, 0, 1};
    EXPECT_EQ(Call(0x77F, {W(&buffer), W(&dir), W(&ref)}), W(&buffer));
    ExpectNear(buffer.Y, 0, 1, 0);
    ExpectNear(buffer.X, 1, 0, 0);
    ExpectNear(buffer.Z, 0, 0, 1);
    ExpectNear(buffer.T, 7, 8, 9);   // kept from the buffer
}

TEST_F(MathNativesTest, RowsAreReadAndWrittenInPlace) {
    // A quarter turn with an offset makes all four rows different, so a getter that reads the
    // wrong row is caught.
    MATH_st_Matrix m = RotationZ(kPi / 2, {1, 2, 3});
    ExpectNear(V(0xF1, {W(&m)}), 1, 2, 3);
    ExpectNear(V(0xF8, {W(&m)}), 0, 1, 0);
    ExpectNear(V(0x76D, {W(&m)}), 0, 1, 0);
    ExpectNear(V(0xF9, {W(&m)}), -1, 0, 0);
    ExpectNear(V(0x76C, {W(&m)}), 0, 0, 1);
    const MATH_st_Vector v{4, 5, 6};
    // The setters write into the caller's matrix, and 0xF5 returns the same address rather than a
    // copy.
    EXPECT_EQ(Call(0xF5, {W(&m), W(&v)}), W(&m));
    Call(0x76E, {W(&m), W(&v)});
    Call(0x76F, {W(&m), W(&v)});
    ExpectNear(m.T, 4, 5, 6);
    ExpectNear(m.Y, 4, 5, 6);
    ExpectNear(m.Z, 4, 5, 6);
    const MATH_st_Matrix id = M(0x770, {});
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&id, &MATH_g_stIdentityMatrix));
    // A negative X scale makes the determinant -2, a left-handed frame. The result must be
    // right-handed again, which normalising the rows alone would not achieve, and the position is
    // dropped.
    MATH_st_Matrix mirrored = MATH_g_stIdentityMatrix;
    mirrored.X = {-2, 0, 0};
    mirrored.T = {5, 5, 5};
    const MATH_st_Matrix ortho = M(0xF0, {W(&mirrored)});
    EXPECT_GT(MATH_fn_fDeterminant3(&ortho), 0.0f);
    ExpectNear(ortho.T, 0, 0, 0);
}

// ---- Key curves and parameters --------------------------------------------------------------------------

TEST_F(MathNativesTest, CurvesThroughObjectsFillTheTable) {
    OBJ_cl_GameObject* path[2] = {Object({0, 0, 0}), Object({10, 0, 0})};
    AI_Word words[2] = {W(path[0]), W(path[1])};
    // The arguments are the object count, the address of the object words, and two more words, of
    // which the last selects automatic tangents. The result is the table slot, and the first curve
    // in an empty table gets slot 0.
    const AI_Word slot = Call(0xE1, {2, W(words), 0, 1});
    ASSERT_EQ(slot, 0u);
    EXPECT_EQ(CRV_g_pstCurveTable->uwCount, 1);
    // Two keys make a single segment, number 0, of length 10. Segment 1 does not exist and has
    // length 0.
    EXPECT_NEAR(AsFloat(Call(0xE3, {slot, 0})), 10.0f, 1e-3f);
    EXPECT_EQ(AsFloat(Call(0xE3, {slot, 1})), 0.0f);
    // t outside [0, 1] gives the segment's ends; a segment past the last one is the last.
    ExpectNear(V(0xE4, {slot, 0, F(-1.0f)}), 0, 0, 0, 1e-2f);
    ExpectNear(V(0xE4, {slot, 0, F(2.0f)}), 10, 0, 0, 1e-2f);
    ExpectNear(V(0xE4, {slot, 7, F(2.0f)}), 10, 0, 0, 1e-2f);
    const MATH_st_Vector offset{0, 5, 0};
    // Moves the whole curve by an offset, so its start goes from the origin to (0, 5, 0).
    Call(0xE2, {slot, W(&offset)});
    ExpectNear(V(0xE4, {slot, 0, F(0.0f)}), 0, 5, 0, 1e-3f);

    // With flag 0 the objects' Y axes are the tangents.
    const AI_Word given = Call(0xE1, {2, W(words), 0, 0});
    ASSERT_EQ(given, 1u);
    EXPECT_EQ(CRV_g_pstCurveTable->apstSlots[1]->ucAutoTangents, 0);
    // The objects were made without a rotation, so the Y axis, and with it the tangent at the
    // second key, is (0, 1, 0).
    ExpectNear(*CRV_fn_pGetTangent(CRV_g_pstCurveTable->apstSlots[1], 1), 0, 1, 0);

    // No curve: nothing moves, 0, the zero vector, false.
    for (AI_Word none : {AI_Word(2), AI_Word(256), AI_Word(0xFFFF)}) {
        Call(0xE2, {none, W(&offset)});
        EXPECT_EQ(AsFloat(Call(0xE3, {none, 0})), 0.0f);
        ExpectNear(V(0xE4, {none, 0, F(0.5f)}), 0, 0, 0);
        EXPECT_EQ(Call(0xE5, {none}), 0u);
    }
    // Freeing answers 1 once; the second call finds the slot empty and answers 0. The other curve
    // stays, so the count is 1.
    EXPECT_EQ(Call(0xE5, {slot}), 1u);
    EXPECT_EQ(Call(0xE5, {slot}), 0u);
    EXPECT_EQ(CRV_g_pstCurveTable->uwCount, 1);
    // The freed slot is the first empty one again.
    EXPECT_EQ(Call(0xE1, {2, W(words), 0, 1}), 0u);

    // A full table answers -1 and keeps nothing of the refused curve (LeakSanitizer).
    while (CRV_g_pstCurveTable->uwCount < CRV_k_CurveTableSlots) ASSERT_LT(Call(0xE1, {2, W(words), 0, 1}), 256u);
    // Only the low 16 bits are compared, as they carry the -1.
    EXPECT_EQ(Call(0xE1, {2, W(words), 0, 1}) & 0xFFFF, 0xFFFFu);
    // Words that name no object are left out of the path.
    AI_Word mixed[3] = {W(path[0]), 0, W(&offset)};
    // The table is full, so one slot is freed first; the next curve must then land in that same
    // slot 5.
    EXPECT_EQ(Call(0xE5, {5}), 1u);
    ASSERT_EQ(Call(0xE1, {3, W(mixed), 0, 1}), 5u);
    // Of the three words only the first names an object; 0 and the address of a plain vector are
    // skipped. The single remaining key makes no segment, and evaluating it gives the zero vector.
    EXPECT_EQ(CRV_fn_ulGetKeyCount(CRV_g_pstCurveTable->apstSlots[5]), 1u);
    ExpectNear(V(0xE4, {5, 0, F(0.5f)}), 0, 0, 0);
}

TEST_F(MathNativesTest, ParametersAreConstantsOrCurves) {
    // One parameter of each kind: a constant held directly in the record, and a track with
    // separately held keys.
    CRV_st_Record* constant = CRV_fn_pNewRecord();
    constant->stValue.fConstant = 2.5f;
    CRV_st_Record* track = CRV_fn_pNewRecord();
    CRV_fn_vSetKind(&track->stValue, CRV_k_Track);
    auto* t = static_cast<CRV_st_Track*>(track->stValue.pvData);
    CRV_fn_vSetTrackKeyCount(t, 2);
    // The track runs from 0 at time 0 to 1 at time 1 with matching slopes, so its value equals its
    // time and the expected results can be read off directly.
    t->pstKeys[0] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    t->pstKeys[1] = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    // Registers both records as loaded curves; without this the natives would read their words as
    // no parameter.
    curvekit::LoadedCurves loaded{constant, track};
    ASSERT_TRUE(loaded.ok());

    // A constant ignores the time, here 9.
    EXPECT_EQ(AsFloat(Call(0xE8, {W(constant), F(9.0f)})), 2.5f);
    EXPECT_NEAR(AsFloat(Call(0xE8, {W(track), F(0.25f)})), 0.25f, 1e-5f);
    // Mixes two parameters: the constant 2.5 and the track's 0.5 at time 0.5, weighted half each,
    // give 1.5.
    EXPECT_NEAR(AsFloat(Call(0xE9, {W(constant), W(track), F(0.5f), F(0.5f)})), 1.5f, 1e-5f);
    // The inverse question: at which time between 0 and 1 does the track reach 0.6? The wider
    // tolerance allows for a searched answer.
    EXPECT_NEAR(AsFloat(Call(0xEA, {W(track), F(0.6f), F(0.0f), F(1.0f)})), 0.6f, 1e-3f);
    // Failures answer low: an empty range, a constant, no parameter.
    EXPECT_EQ(AsFloat(Call(0xEA, {W(track), F(0.6f), F(1.0f), F(0.0f)})), 1.0f);
    EXPECT_EQ(AsFloat(Call(0xEA, {W(constant), F(0.6f), F(0.25f), F(1.0f)})), 0.25f);
    EXPECT_EQ(AsFloat(Call(0xEA, {0, F(0.6f), F(0.25f), F(1.0f)})), 0.25f);
    EXPECT_EQ(AsFloat(Call(0xE8, {0, F(1.0f)})), 0.0f);

    // The track's keys are released through its value before the record that refers to them is
    // freed. The constant has no such data, so freeing the record is enough.
    CRV_fn_vFree(&track->stValue);
    MEM_fn_vFree(track);
    MEM_fn_vFree(constant);
}

// A parameter word is AI data: only a curve record the loader holds is read.
// Any other word (a record not loaded, a value-stack address, a number)
// reads as no parameter, with a message; 0 quietly.
TEST_F(MathNativesTest, ParameterWordsNamingNoLoadedCurveReadAsNone) {
    CRV_st_Record* loadedRecord = CRV_fn_pNewRecord();
    loadedRecord->stValue.fConstant = 2.5f;
    // stray is as well formed as the loaded record and differs only in not being registered. If it
    // were read by mistake, its 7.0 would show up in the results.
    CRV_st_Record* stray = CRV_fn_pNewRecord();
    stray->stValue.fConstant = 7.0f;
    curvekit::LoadedCurves loaded{loadedRecord};
    ASSERT_TRUE(loaded.ok());
    struct Case {
        const char* what;
        AI_Word word;
        bool reported;
    };
    const Case cases[] = {
        {"zero", 0, false},
        {"a record the loader does not hold", W(stray), true},
        {"a value-stack address", AI_k_StackWordTag | 8, true},
        {"a small number", 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so that a message from one word cannot satisfy the check
        // for the next.
        kit::DbgCapture capture;
        EXPECT_EQ(AsFloat(Call(0xE8, {c.word, F(1.0f)})), 0.0f);
        // An unusable parameter counts as 0 in the mix, so half of 2.5 remains: 1.25.
        EXPECT_NEAR(AsFloat(Call(0xE9, {W(loadedRecord), c.word, F(0.5f), F(0.5f)})), 1.25f, 1e-6f);
        EXPECT_EQ(AsFloat(Call(0xEA, {c.word, F(0.6f), F(0.25f), F(1.0f)})), 0.25f);
        EXPECT_EQ(capture.contains(DBG_k_Error, "names no loaded curve record"), c.reported);
    }
    // The counterpart: a loaded record gives its value and logs no error.
    kit::DbgCapture capture;
    EXPECT_EQ(AsFloat(Call(0xE8, {W(loadedRecord), F(1.0f)})), 2.5f);
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
    MEM_fn_vFree(stray);
    MEM_fn_vFree(loadedRecord);
}

// ---- 3D tests ----------------------------------------------------------------------------------------------

TEST_F(MathNativesTest, RayAgainstSphere) {
    // The sphere has radius 2 around (10, 0, 0), so it spans x from 8 to 12. The rays start before
    // it, inside it and past it, and the one along Y never comes nearer than 10.
    const MATH_st_Vector centre{10, 0, 0}, dx{1, 0, 0}, dy{0, 1, 0}, outside{0, 0, 0}, inside{9, 0, 0}, behind{20, 0, 0};
    MATH_st_Vector hit{};
    EXPECT_EQ(Call(0xE6, {W(&outside), W(&dx), W(&centre), F(2.0f), W(&hit)}), 1u);
    ExpectNear(hit, 8, 0, 0);
    EXPECT_EQ(Call(0xE6, {W(&inside), W(&dx), W(&centre), F(2.0f), W(&hit)}), 1u);
    ExpectNear(hit, 12, 0, 0);   // from inside: the exit point
    // The sphere lies behind the start, so only hits ahead along the direction count.
    EXPECT_EQ(Call(0xE6, {W(&behind), W(&dx), W(&centre), F(2.0f), W(&hit)}), 0u);
    EXPECT_EQ(Call(0xE6, {W(&outside), W(&dy), W(&centre), F(2.0f), W(&hit)}), 0u);
}

TEST_F(MathNativesTest, SegmentAgainstConvexPolygon) {
    const MATH_st_Vector square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    // The first pair crosses the square's plane inside it, the outside pair crosses the same plane
    // at (3, 1, 0), past its edge, and the segment from above to high stays over the plane from z
    // 1 to 5.
    const MATH_st_Vector above{1, 1, 1}, below{1, 1, -1}, outsideAbove{3, 1, 1}, outsideBelow{3, 1, -1}, high{1, 1, 5};
    MATH_st_Vector hit{};
    EXPECT_EQ(Call(0xE7, {W(&above), W(&below), 4, W(square), W(&hit)}), 1u);
    ExpectNear(hit, 1, 1, 0);
    EXPECT_EQ(Call(0xE7, {W(&above), W(&below), 4, W(square), 0}), 1u);   // no hit point asked for
    EXPECT_EQ(Call(0xE7, {W(&outsideAbove), W(&outsideBelow), 4, W(square), W(&hit)}), 0u);
    EXPECT_EQ(Call(0xE7, {W(&above), W(&high), 4, W(square), W(&hit)}), 0u);
    // One or two vertices make no polygon.
    EXPECT_EQ(Call(0xE7, {W(&above), W(&below), 1, W(square), W(&hit)}), 0u);
    // The segment and vertices are those of the hit above; only the vertex count has changed.
    EXPECT_EQ(Call(0xE7, {W(&above), W(&below), 2, W(square), W(&hit)}), 0u);
}

// ---- 2D outlines -------------------------------------------------------------------------------------------

TEST_F(MathNativesTest, OutlinesByAddressAndByArray) {
    // The same 4 by 4 square in both directions, so the area changes only its sign: 16
    // counter-clockwise, -16 clockwise.
    const std::vector<MATH_st_Vector> ccw = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    const std::vector<MATH_st_Vector> cw = {{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}};
    // One entry per outline, ended by a 0. The address form has no other way to know where the
    // list stops, so the 0 must be there.
    const uint16_t sizes[] = {4, 0};
    EXPECT_FLOAT_EQ(AsFloat(Call(0xEF, {W(ccw.data()), W(sizes)})), 16.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(0xEF, {W(cw.data()), W(sizes)})), -16.0f);
    // 0x776 answers whether the outline runs clockwise, which matches a negative area.
    EXPECT_EQ(Call(0x776, {W(cw.data()), W(sizes)}), 1u);
    EXPECT_EQ(Call(0x776, {W(ccw.data()), W(sizes)}), 0u);
    const MATH_st_Vector in{1, 1, 0}, out{9, 1, 0};
    EXPECT_EQ(Call(0xEB, {W(ccw.data()), W(sizes), W(&in)}), 1u);
    EXPECT_EQ(Call(0xEB, {W(ccw.data()), W(sizes), W(&out)}), 0u);
    MATH_st_Vector hit{};
    // The segment runs from (1, 1) to (9, 1) and leaves the square through its side at x = 4.
    EXPECT_EQ(Call(0xEE, {W(ccw.data()), W(sizes), W(&in), W(&out), W(&hit)}), 1u);
    ExpectNear(hit, 4, 1, 0);

    // The array form carries its own length, so the counts need no closing 0 here.
    const AI_Handle points = Array(ccw, 9), counts = Array(std::vector<uint16_t>{4}, 5);
    EXPECT_FLOAT_EQ(AsFloat(Call(0x77B, {points, counts})), 16.0f);
    EXPECT_EQ(Call(0x77C, {points, counts}), 0u);
    EXPECT_EQ(Call(0x777, {points, counts, W(&in)}), 1u);
    EXPECT_EQ(Call(0x778, {points, counts, W(&in), W(&out), W(&hit)}), 1u);
    // Sizes asking for more points than the array holds are refused.
    const AI_Handle tooMany = Array(std::vector<uint16_t>{5}, 5);
    EXPECT_EQ(AsFloat(Call(0x77B, {points, tooMany})), 0.0f);
    EXPECT_EQ(Call(0x777, {points, tooMany, W(&in)}), 0u);
    // Handles given in the wrong order: the arrays have the wrong element types for their roles,
    // and the answer is 0 instead of a misread.
    EXPECT_EQ(Call(0x777, {counts, points, W(&in)}), 0u);
}

TEST_F(MathNativesTest, CircleClippedByAnOutline) {
    // This outline is about 140 units from the circle, so nothing is cut and the whole circle
    // comes back.
    const std::vector<MATH_st_Vector> far = {{100, 100, 0}, {104, 100, 0}, {104, 104, 0}, {100, 104, 0}};
    const uint16_t sizes[] = {4, 0};
    const MATH_st_Vector centre{0, 0, 0};
    std::vector<MATH_st_Vector> outPoints(512);
    // The 9s are not valid results here, so the check for 0 in the second entry proves that the
    // list was closed by the native.
    uint16_t outSizes[3] = {9, 9, 9};
    EXPECT_EQ(Call(0xED, {W(far.data()), W(sizes), W(&centre), F(2.0f), W(outPoints.data()), W(outSizes)}), 1u);
    EXPECT_EQ(outSizes[0], 40);
    EXPECT_EQ(outSizes[1], 0);
    // An uncut circle comes back as 40 points, all at the radius from the centre.
    for (int i = 0; i < 40; ++i) EXPECT_NEAR(std::hypot(outPoints[i].x, outPoints[i].y), 2.0f, 1e-4f);

    const AI_Handle points = Array(far, 9), counts = Array(std::vector<uint16_t>{4}, 5);
    // The output arrays are resized to fit: the empty one grows to 40 points, and the counts
    // shrink from three old entries to one.
    const AI_Handle outArray = Array(std::vector<MATH_st_Vector>{}, 9);
    const AI_Handle outCounts = Array(std::vector<uint16_t>{1, 2, 3}, 5);
    EXPECT_EQ(Call(0x77A, {points, counts, W(&centre), F(2.0f), outArray, outCounts}), 1u);
    EXPECT_EQ(AI_fn_pObjectFromHandle(outArray)->m_lCount, 40);
    EXPECT_EQ(AI_fn_pObjectFromHandle(outCounts)->m_lCount, 1);
    EXPECT_EQ(AsInt(AI_fn_ulArrayGetAt(AI_fn_pObjectFromHandle(outCounts), 0)), 40);

    // A wall of the room around the centre cuts the circle.
    const std::vector<MATH_st_Vector> room = {{-1, -5, 0}, {6, -5, 0}, {6, 5, 0}, {-1, 5, 0}};
    // Only the wall at x = -1 is within the radius of 2; the others are 5 or 6 away. The part kept
    // is inside the room, so no point may lie left of that wall beyond rounding.
    EXPECT_EQ(Call(0xED, {W(room.data()), W(sizes), W(&centre), F(2.0f), W(outPoints.data()), W(outSizes)}), 1u);
    EXPECT_GT(outSizes[0], 0);
    for (int i = 0; i < outSizes[0]; ++i) EXPECT_GE(outPoints[i].x, -1.0f - 1e-4f);
}

}  // namespace mathtest
