// The geometry-test natives: points, spheres, capsules, segments and
// oriented boxes passed by address, against each other and against the
// triangles of an AI vector array.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "tests/kit/NativeKit.h"

namespace {

using nativekit::Call;

// Calls the geometry natives by id and compares their answers with overlaps that can be worked out
// by hand. Shapes travel as addresses, floats as words and triangle lists as array handles, so the
// shape variables must outlive the call that reads them. Many cases come in pairs just inside and
// just outside a limit, with exact contact counting as a hit. The fixture supplies the engine
// record and the handle table; a result longer than one word is read from the engine's stack.
AI_Word GeoWord(const void* p) { return AI_fn_ulPointerWord(p); }
AI_Word GeoFloat(float f) { return AI_fn_ulFloatWord(f); }

// Keeps the identity's axes and replaces the translation, so a box placed this way stays aligned
// with the world.
MATH_st_Matrix Placed(float x, float y, float z) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.T = {x, y, z};
    return m;
}

// A quarter turn about z, then a move.
MATH_st_Matrix Turned(float x, float y, float z) {
    MATH_st_Matrix m = Placed(x, y, z);
    // The box's own x axis now points along y and its y axis along -x, so a box of size (2, 4, 6)
    // covers 4 along x and 2 along y.
    m.X = {0, 1, 0};
    m.Y = {-1, 0, 0};
    return m;
}

class GeometryNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
        AI_g_bDLLLoaded = false;
    }
    void TearDown() override {
        // The handle table goes first, while the engine record is still current; the global is
        // cleared last so that it does not keep a deleted record.
        AI_fn_vFreeHandleTable();
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    AI_Handle Vectors(const std::vector<MATH_st_Vector>& points) {
        const AI_Handle h = AI_fn_hAllocObjectHandle(sizeof(MATH_st_Vector), int32_t(points.size()), 9, 0, 0);
        AI_st_Array* a = AI_fn_pObjectFromHandle(h);
        // Storing at the index equal to the current count appends, so the points keep their order;
        // room for all of them was allocated above. An element is handed over by address.
        for (const MATH_st_Vector& p : points) AI_fn_vArraySetAt(a, a->m_lCount, GeoWord(&p));
        return h;
    }
    AI_st_Engine* e = nullptr;
};

TEST_F(GeometryNativesTest, DistancesAndPenetration) {
    // The second point lies 1 from the first along z, the third 4 from it along x.
    const MATH_st_Vector o{1, 2, 3}, p{1, 2, 4}, far{5, 2, 3};
    EXPECT_EQ(Call(0x21D, {GeoWord(&o), GeoWord(&o), GeoFloat(0.0f)}), 1u);
    EXPECT_EQ(Call(0x21D, {GeoWord(&o), GeoWord(&p), GeoFloat(1.0f)}), 1u);
    EXPECT_EQ(Call(0x21D, {GeoWord(&o), GeoWord(&p), GeoFloat(0.99f)}), 0u);
    // A comparison with NaN is false, so the test answers 0 even though the points are only 1
    // apart.
    EXPECT_EQ(Call(0x21D, {GeoWord(&o), GeoWord(&p), GeoFloat(NAN)}), 0u);
    EXPECT_EQ(Call(0x21D, {GeoWord(&o), 0, GeoFloat(5.0f)}), 0u);

    // Depth is the sum of the radii less the distance of 4: 1.5 + 2.5 gives 0, 1 + 2 gives -1 for
    // a gap, 3 + 2 gives 1.
    const auto depth = [&](const MATH_st_Vector& a, const MATH_st_Vector& b, float ra, float rb) {
        return AI_fn_fWordFloat(Call(0x3EC, {GeoWord(&a), GeoWord(&b), GeoFloat(ra), GeoFloat(rb)}));
    };
    EXPECT_EQ(depth(o, far, 1.5f, 2.5f), 0.0f);   // touching
    EXPECT_EQ(depth(o, far, 1.0f, 2.0f), -1.0f);  // apart
    EXPECT_FLOAT_EQ(depth(o, far, 3.0f, 2.0f), 1.0f);
}

TEST_F(GeometryNativesTest, ContactTimesArePushedSmallerFirst) {
    const MATH_st_Vector a{0, 0, 0}, va{10, 0, 0}, b{10, 0, 0}, still{0, 0, 0};
    // The answer 12 is the size in bytes of the result pushed on the stack: a root count and two
    // times, four bytes each.
    EXPECT_EQ(Call(0x3ED, {GeoWord(&a), GeoFloat(1.0f), GeoWord(&va), GeoWord(&b), GeoFloat(1.0f), GeoWord(&still)}),
              12u);
    struct {
        int32_t roots;
        float first, second;
    } r;
    std::memcpy(&r, e->m_pulStackTop - 3, sizeof(r));
    EXPECT_EQ(r.roots, 2);
    // The centres start 10 apart and close at 10 per unit of time, and the radii add up to 2.
    // Contact begins at (10 - 2) / 10 = 0.8 and ends at (10 + 2) / 10 = 1.2.
    EXPECT_FLOAT_EQ(r.first, 0.8f);
    EXPECT_FLOAT_EQ(r.second, 1.2f);
    // Moving apart along y never meets: no roots.
    const MATH_st_Vector up{0, 10, 0};
    Call(0x3ED, {GeoWord(&a), GeoFloat(1.0f), GeoWord(&up), GeoWord(&b), GeoFloat(1.0f), GeoWord(&still)});
    std::memcpy(&r, e->m_pulStackTop - 3, sizeof(r));
    // The distance starts at 10 and grows, so it does not come down to 2. Just the count is
    // checked, as the times have no meaning without roots.
    EXPECT_EQ(r.roots, 0);
}

TEST_F(GeometryNativesTest, OrientedBoxesBySizeAndPlacement) {
    // Sizes are full widths, so the half extents are 1, 2 and 3: placed at x = 5 the box spans 4
    // to 6 in x, -2 to 2 in y and -3 to 3 in z.
    const MATH_st_Vector size{2, 4, 6};
    const MATH_st_Matrix at = Placed(5, 0, 0), turned = Turned(5, 0, 0);
    const struct {
        MATH_st_Vector point;
        const MATH_st_Matrix* box;
        bool inside;
    } cases[] = {
        {{6, 0, 0}, &at, true},      // on a face
        {{6, 2, 3}, &at, true},      // on a corner
        {{6.01f, 0, 0}, &at, false},
        {{5, 1.9f, 0}, &at, true},
        {{5, 1.9f, 0}, &turned, false},   // the turned box is 2 wide along y
        {{7, 0.9f, 0}, &turned, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(0x21F, {GeoWord(&c.point), GeoWord(&size), GeoWord(c.box)}), c.inside ? 1u : 0u)
            << c.point.x << " " << c.point.y;

    // The first segment stops at 3.5, short of the face at 4; the second passes right through.
    const MATH_st_Vector from{0, 0, 0}, to{3.5f, 0, 0}, through{10, 0, 0};
    EXPECT_EQ(Call(0x3E8, {GeoWord(&from), GeoWord(&to), GeoWord(&size), GeoWord(&at)}), 0u);
    EXPECT_EQ(Call(0x3E8, {GeoWord(&from), GeoWord(&through), GeoWord(&size), GeoWord(&at)}), 1u);
    const float segment[6] = {5, -10, 0, 5, 10, 0};
    EXPECT_EQ(Call(0x3F9, {GeoWord(&size), GeoWord(&at), GeoWord(segment)}), 1u);

    // The centre is 0.5 away from the face at x = 4, which lies between the two radii.
    const MATH_st_Vector centre{3.5f, 0, 0};
    EXPECT_EQ(Call(0x3EF, {GeoWord(&centre), GeoFloat(0.6f), GeoWord(&size), GeoWord(&at)}), 1u);
    EXPECT_EQ(Call(0x3EF, {GeoWord(&centre), GeoFloat(0.4f), GeoWord(&size), GeoWord(&at)}), 0u);

    // The small box reaches 1 to each side: from 5.5 it overlaps the big one, from 6.5 it misses
    // the face at 6. The turned big box extends to 7 and meets it again.
    const MATH_st_Matrix near = Placed(6.5f, 0, 0), away = Placed(7.5f, 0, 0);
    const MATH_st_Vector small{2, 2, 2};
    EXPECT_EQ(Call(0x3F8, {GeoWord(&size), GeoWord(&at), GeoWord(&small), GeoWord(&near)}), 1u);
    EXPECT_EQ(Call(0x3F8, {GeoWord(&size), GeoWord(&at), GeoWord(&small), GeoWord(&away)}), 0u);
    // Turned, the big box reaches 2 along x, as far as the small one.
    EXPECT_EQ(Call(0x3F8, {GeoWord(&size), GeoWord(&turned), GeoWord(&small), GeoWord(&away)}), 1u);
}

TEST_F(GeometryNativesTest, CapsulesAndSegments) {
    // Seven floats make a capsule: the two ends of its axis, then the radius.
    const float capsule[7] = {0, 0, 0, 0, 0, 10, 1};
    const float other[7] = {1.4f, 0, 5, 1.4f, 5, 5, 0.5f};
    // The first two points lie 0.9 and 1.1 from the axis. The third is on the axis line but 1.1
    // beyond its end, past the round cap that stops at 11.
    const MATH_st_Vector in{0.9f, 0, 5}, out{1.1f, 0, 5}, end{0, 0, 11.1f};
    EXPECT_EQ(Call(0x220, {GeoWord(&in), GeoWord(capsule)}), 1u);
    EXPECT_EQ(Call(0x220, {GeoWord(&out), GeoWord(capsule)}), 0u);
    EXPECT_EQ(Call(0x220, {GeoWord(&end), GeoWord(capsule)}), 0u);
    EXPECT_EQ(Call(0x3F0, {GeoWord(&out), GeoFloat(0.2f), GeoWord(capsule)}), 1u);
    // The axes come within 1.4 against radii adding up to 1.5; the thin capsule below stands at
    // 1.6 and misses. The second word may hold anything here without changing the hit.
    EXPECT_EQ(Call(0x3FC, {GeoWord(capsule), 0xDEAD, GeoWord(other)}), 1u);
    const float thin[7] = {1.6f, 0, 5, 1.6f, 5, 5, 0.5f};
    EXPECT_EQ(Call(0x3FC, {GeoWord(capsule), 0, GeoWord(thin)}), 0u);

    const MATH_st_Vector a{-1, 0, 5}, b{1, 0, 5}, centre{0, 1, 5};
    EXPECT_EQ(Call(0x224, {GeoWord(&a), GeoWord(&b), GeoWord(&centre), GeoFloat(1.0f)}), 1u);
    EXPECT_EQ(Call(0x224, {GeoWord(&a), GeoWord(&b), GeoWord(&centre), GeoFloat(0.9f)}), 0u);
    // The first segment crosses the other at (0, 0, 5); the second runs parallel to it one unit
    // higher.
    const float crossing[6] = {0, -1, 5, 0, 1, 5}, beside[6] = {0, -1, 6, 0, 1, 6};
    EXPECT_EQ(Call(0x3E9, {GeoWord(&a), GeoWord(&b), GeoWord(crossing)}), 1u);
    EXPECT_EQ(Call(0x3E9, {GeoWord(&a), GeoWord(&b), GeoWord(beside)}), 0u);
}

// Triangles in the plane z = 0, each 10 further along x; a seventh vertex
// that makes no triangle.
TEST_F(GeometryNativesTest, TrianglesOfAnArray) {
    const AI_Handle h = Vectors({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {20, 0, 0}});
    // The sphere hangs 0.5 above the plane with radius 0.6, so it dips 0.1 below and x alone
    // selects the triangle it can hit. The last two words are the first vertex and the end of the
    // range.
    const auto sphere = [&](float x, int32_t first, int32_t end) {
        const MATH_st_Vector c{x, 0.2f, 0.5f};
        return Call(0x3F2, {GeoWord(&c), GeoFloat(0.6f), h, AI_Word(first), AI_Word(end)});
    };
    EXPECT_EQ(sphere(0.2f, 0, -1), 1u);
    EXPECT_EQ(sphere(10.2f, 0, -1), 1u);    // the second triangle, end -1: the count
    EXPECT_EQ(sphere(20.0f, 0, -1), 0u);    // the seventh vertex makes no triangle
    EXPECT_EQ(sphere(10.2f, 0, 5), 0u);     // (5 - 0) / 3: one triangle
    EXPECT_EQ(sphere(10.2f, 3, -1), 1u);
    EXPECT_EQ(sphere(0.2f, 3, -1), 0u);
    EXPECT_EQ(sphere(0.2f, 0, 8), 0u);      // an end past the count names nothing
    EXPECT_EQ(sphere(0.2f, 0xFFFF, -1), 0u);

    // Half the box is 0.5: centred at 0.4 it spans -0.1 to 0.9 and cuts the plane, at 0.6 it
    // starts at 0.1 and misses.
    const MATH_st_Vector size{1, 1, 1};
    const MATH_st_Matrix over = Placed(10.2f, 0.2f, 0.4f), above = Placed(10.2f, 0.2f, 0.6f);
    EXPECT_EQ(Call(0x3FB, {GeoWord(&size), GeoWord(&over), h, 0, AI_Word(-1)}), 1u);
    EXPECT_EQ(Call(0x3FB, {GeoWord(&size), GeoWord(&above), h, 0, AI_Word(-1)}), 0u);
    // The lower end at z = 0.5 with radius 0.6 reaches -0.1, just through the first triangle.
    const float capsule[7] = {0.2f, 0.2f, 0.5f, 0.2f, 0.2f, 3, 0.6f};
    EXPECT_EQ(Call(0x3FE, {GeoWord(capsule), 0, h, 0, AI_Word(-1)}), 1u);
    EXPECT_EQ(Call(0x3FE, {GeoWord(capsule), 0, AI_Word(12345), 0, AI_Word(-1)}), 0u);
}

TEST_F(GeometryNativesTest, EmptyTestsAnswerFalse) {
    // These ids answer 0 whatever they are given. The words 1, 2 and 3 are no usable addresses, so
    // a native that read shapes through them would show up at once.
    for (uint32_t id : {0x21Cu, 0x21Eu, 0x221u, 0x223u, 0x225u, 0x3EAu, 0x3EBu, 0x3EEu, 0x3F1u, 0x3F3u, 0x3F4u,
                        0x3F5u, 0x3F6u, 0x3F7u, 0x3FAu, 0x3FDu})
        EXPECT_EQ(Call(id, {1, 2, 3}), 0u) << std::hex << id;
}

}  // namespace
