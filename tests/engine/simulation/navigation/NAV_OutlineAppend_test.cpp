// Outlines appended from runs of vertices of other navigation meshes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/simulation/navigation/detail/NAV_OutlineAppend.h"

namespace {

// A source mesh of n vertices: vertex i at (i, 0, 0), its vector (0, i, 0).
struct OutlineSource {
    // Starts as empty arrays, so the index of each pushed element equals its vertex number.
    NAV_st_OutlineMesh mesh{};
    explicit OutlineSource(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            const MATH_st_Vector v{float(i), 0, 0};
            const MATH_st_Vector d{0, float(i), 0};
            BAS_fn_ulPushValue(&mesh.stVertices, &v);
            BAS_fn_ulPushValue(&mesh.stVectors, &d);
        }
    }
    // The mesh owns its arrays and runs only point at it, so a source must outlive the append
    // calls that use its runs.
    ~OutlineSource() { NAV_fn_vFreeOutlineMesh(&mesh); }
};

TEST(NavigationOutlineAppend, RunsGiveTheirVerticesAndVectors) {
    OutlineSource src(6);
    const MATH_st_Vector start{0, 0, 100}, end{0, 0, 200};
    struct Case {
        const char* name;
        uint16_t first, last;
        std::vector<float> vertexX;
        // The run's own start and end vectors take the place of the source's at its first and last
        // vertex: run 1 to 4 gives 100, 2, 3, 200. A run of one vertex takes the start vector
        // alone, hence 100 and no 200.
        std::vector<float> vectorYZ;   // y of a source vector, or z of the run's own
    } const cases[] = {
        {"one vertex", 2, 2, {2}, {100}},
        {"two vertices", 2, 3, {2, 3}, {100, 200}},
        {"four vertices", 1, 4, {1, 2, 3, 4}, {100, 2, 3, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NAV_st_OutlineMesh target{};
        const MATH_st_Vector before{-1, -1, -1};
        // With one vertex and one vector already in the target, the new outline has to begin at
        // index 1, so an append that assumed an empty target would show.
        BAS_fn_ulPushValue(&target.stVertices, &before);
        BAS_fn_ulPushValue(&target.stVectors, &before);
        const NAV_st_OutlineRun run{&src.mesh, c.first, c.last, start, end};
        const NAV_st_OutlineRunGroup group{&run, 1};
        ASSERT_TRUE(NAV_fn_bAppendOutline(&group, 1, &target));
        ASSERT_EQ(target.stVertices.m_ulCount, 1 + c.vertexX.size());
        ASSERT_EQ(target.stVectors.m_ulCount, 1 + c.vectorYZ.size());
        for (size_t i = 0; i < c.vertexX.size(); ++i)
            EXPECT_EQ(BAS_fn_pGetElement(&target.stVertices, uint32_t(1 + i))->x, c.vertexX[i]);
        for (size_t i = 0; i < c.vectorYZ.size(); ++i) {
            const MATH_st_Vector* v = BAS_fn_pGetElement(&target.stVectors, uint32_t(1 + i));
            // Each expected vector has either y or z at zero, so the sum identifies it: source
            // vector 2 is (0, 2, 0) and gives 2, the start vector (0, 0, 100) gives 100.
            EXPECT_EQ(v->y + v->z, c.vectorYZ[i]) << i;
        }
        ASSERT_EQ(target.stOutlineLengths.m_ulCount, 1u);
        EXPECT_EQ(*BAS_fn_pGetElement(&target.stOutlineLengths, 0), c.vertexX.size());
        ASSERT_EQ(target.stOutlines.m_ulCount, 1u);
        EXPECT_EQ(BAS_fn_pGetElement(&target.stOutlines, 0)->ulFirstVertex, 1u);
        EXPECT_EQ(BAS_fn_pGetElement(&target.stOutlines, 0)->ulVertexCount, c.vertexX.size());
        NAV_fn_vFreeOutlineMesh(&target);
    }
}

TEST(NavigationOutlineAppend, GroupsJoinIntoOneOutline) {
    OutlineSource a(3), b(5);
    // Both ends of a run are inclusive: 0 to 1 and 2 to 2 give three vertices, 1 to 4 of the other
    // mesh gives four, seven in all.
    const NAV_st_OutlineRun runsA[] = {{&a.mesh, 0, 1, {}, {}}, {&a.mesh, 2, 2, {}, {}}};
    const NAV_st_OutlineRun runsB[] = {{&b.mesh, 1, 4, {}, {}}};
    const NAV_st_OutlineRunGroup groups[] = {{runsA, 2}, {runsB, 1}};
    NAV_st_OutlineMesh target{};
    ASSERT_TRUE(NAV_fn_bAppendOutline(groups, 2, &target));
    EXPECT_EQ(target.stVertices.m_ulCount, 7u);
    EXPECT_EQ(target.stVectors.m_ulCount, 7u);
    EXPECT_EQ(*BAS_fn_pGetElement(&target.stOutlineLengths, 0), 7u);
    // A second append to the same target makes a second outline, which begins behind the seven
    // vertices of the first.
    ASSERT_TRUE(NAV_fn_bAppendOutline(groups + 1, 1, &target));
    EXPECT_EQ(BAS_fn_pGetElement(&target.stOutlines, 1)->ulFirstVertex, 7u);
    NAV_fn_vFreeOutlineMesh(&target);
}

TEST(NavigationOutlineAppend, RunsOutsideTheirSourceAreRefused) {
    OutlineSource src(4);
    struct Case {
        const char* name;
        // The source has vertices 0 to 3, so a last index of 4 is the first one out of range, and
        // 65535 is the largest the type holds.
        uint16_t first, last;
    } const cases[] = {{"last below first", 3, 1}, {"last beyond the source", 2, 4}, {"far beyond", 0, 65535}};
    DBG_fn_vSetErrorsQuiet(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NAV_st_OutlineMesh target{};
        // The valid run comes before the bad one, so the zero counts below show that a refused
        // group leaves nothing behind, not even the vertices of its good runs.
        const NAV_st_OutlineRun runs[] = {{&src.mesh, 0, 1, {}, {}}, {&src.mesh, c.first, c.last, {}, {}}};
        const NAV_st_OutlineRunGroup group{runs, 2};
        EXPECT_FALSE(NAV_fn_bAppendOutline(&group, 1, &target));
        EXPECT_EQ(target.stVertices.m_ulCount, 0u) << "nothing appended";
        EXPECT_EQ(target.stOutlineLengths.m_ulCount, 0u);
        NAV_fn_vFreeOutlineMesh(&target);
    }
    DBG_fn_vSetErrorsQuiet(false);
}

}  // namespace
