// Transforms, world boxes and distance classes of game objects.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/simulation/collision2d/COL.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/game/objects/detail/OBJ_Transform.h"
#include "tests/engine/game/objects/ObjectKit.h"

namespace {

using objectkit::Objects;
using objectkit::Recipe;

// Each component is checked on its own with an absolute tolerance, since rotations and square
// roots do not give exact results. EXPECT rather than ASSERT lets the remaining components and the
// rest of the test still run after a mismatch.
void ExpectVector(const MATH_st_Vector& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Serves the checks where length matters and direction does not: a rotated direction, or a matrix
// row that has lost its scale.
float Length(const MATH_st_Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// ---- Distance classes ------------------------------------------------------------

TEST(ObjectDistanceClasses, SettersPickTheFirstClassWithinTheCoefficient) {
    Objects objects;
    OBJ_cl_GameObject* o = objects.Make(Recipe{});
    struct Case {
        float coefficient;
        uint8_t expected;
    } cases[] = {
        {1.0f, 3},  {2.0f, 7},   {5.0f, 13},   // 1/25 = 0.04: class 13 (0.02) is the first at or below
        {10.0f, 15},                           // nothing at or below 0.01
        {0.25f, 0}, {0.5f, 1},   {4.0f, 11},   {1.25f, 4},
        {0.2f, 0},                             // 25: every factor qualifies, the first wins
    };
    // A coefficient c is turned into 1/c² and compared with the factor table from class 0 upwards.
    // For c = 1 that is 1.0, which class 3 meets exactly; for c = 10 it is 0.01, which no factor
    // reaches, so the last class, 15, is used.
    for (const Case& c : cases) {
        o->m_ucDistanceClasses = 0x00;
        OBJ_fn_vSetVisibilityDistance(o, c.coefficient);
        EXPECT_EQ(o->m_ucDistanceClasses, c.expected) << "visibility, c = " << c.coefficient;
        // The low nibble is filled beforehand so that the second setter is shown to leave the
        // visibility class alone. It writes the high nibble: c = 2 picks class 7 and the byte
        // becomes 0x7F.
        o->m_ucDistanceClasses = 0x0F;
        OBJ_fn_vSetSecondDistance(o, c.coefficient);
        EXPECT_EQ(o->m_ucDistanceClasses, uint8_t((c.expected << 4) | 0x0F)) << "second, c = " << c.coefficient;
    }
}

TEST(ObjectDistanceClasses, GettersReadTheLowNibble) {
    Objects objects;
    OBJ_cl_GameObject* o = objects.Make(Recipe{});
    // The high nibble holds a different class, 15, so the getters give class 3's factor of 1.0
    // only if they mask it off.
    o->m_ucDistanceClasses = 0xF3;
    EXPECT_FLOAT_EQ(OBJ_fn_fGetVisibilityFactor(o), 1.0f);
    EXPECT_FLOAT_EQ(OBJ_fn_fGetVisibilityRangeSquared(o), 1.0f);
    EXPECT_FLOAT_EQ(OBJ_fn_fGetVisibilityRange(o), 1.0f);
    // Class 13 ties the three getters together: factor 0.02, range squared 1 / 0.02 = 50, range
    // sqrt(50) = 7.071.
    o->m_ucDistanceClasses = 0x0D;
    EXPECT_FLOAT_EQ(OBJ_fn_fGetVisibilityFactor(o), 0.02f);
    EXPECT_FLOAT_EQ(OBJ_fn_fGetVisibilityRangeSquared(o), 50.0f);
    EXPECT_NEAR(OBJ_fn_fGetVisibilityRange(o), 7.0710678f, 1e-5f);
    o->m_ucDistanceClasses = 0x02;
    EXPECT_FLOAT_EQ(OBJ_fn_fGetVisibilityRangeSquared(o), 0.5624930f);
    // The range squared is the inverse of the factor for every class.
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(OBJ_g_afDistanceFactor[k] * OBJ_g_afDistanceRangeSquared[k], 1.0f, 1e-5f) << k;
}

TEST(ObjectDistanceClasses, AutomaticClassesFollowTheBoxSize) {
    // The v notes agree with 2 * (w * d)^-0.1, d being the squared diagonal of the box: 3 / 8 =
    // 0.375 for the unit cube, 300 / 8 = 37.5 for the 10 m cube, and 300 / 675 = 0.444 with the
    // small weight. v then acts as a factor: 2.21 is above class 2's 1.78 and gives class 2, while
    // 1.39 is below that but above class 3's 1.0 and gives class 3.
    struct Case {
        const char* name;
        bool visual;
        float size;           // edge of a cube world box
        uint16_t status;
        uint32_t visualFlags;
        // Both nibbles are expected to hold the same class, so 0x22 means class 2 for visibility
        // and for the second distance.
        uint8_t expected;
    } cases[] = {
        {"unit cube, ordinary", true, 1.0f, 0, 0, 0x22},            // v = 2 * 0.375^-0.1 = 2.21
        {"10 m cube, ordinary", true, 10.0f, 0, 0, 0x33},           // v = 1.39
        {"10 m cube, static", true, 10.0f, OBJ_k_St_Static, 0, 0x22},   // weight 1/675: v = 2.17
        {"10 m cube, small weight", true, 10.0f, 0, GFX_k_VisualSmallWeight, 0x22},
        {"static box from content is not static-only", true, 10.0f, OBJ_k_St_Static | OBJ_k_St_BoxFromContent, 0, 0x33},
        {"no visual, static", false, 1.0f, OBJ_k_St_Static, 0, 0x33},
        {"no visual, ordinary", false, 1.0f, 0, 0, 0x77},
    };
    for (const Case& c : cases) {
        // A fresh set of objects for each row keeps status and visual flags from leaking into the
        // next case.
        Objects objects;
        Recipe s;
        s.position = true;
        s.visual = c.visual;
        s.worldBox = true;
        s.box = {{0, 0, 0}, {c.size, c.size, c.size}};
        OBJ_cl_GameObject* o = objects.Make(s);
        // The bits are added to those the recipe has already set. The cast is there because OR on
        // 16-bit operands yields an int.
        o->m_uwStatus = uint16_t(o->m_uwStatus | c.status);
        if (c.visual) o->m_pstVisual->m_ulFlags |= c.visualFlags;
        OBJ_fn_vSetAutoDistanceClasses(o);
        EXPECT_EQ(o->m_ucDistanceClasses, c.expected) << c.name;
    }
}

// ---- Transforms -------------------------------------------------------------------

TEST(ObjectTransform, ScalingAPositionGivesAFullMatrix) {
    Objects objects;
    Recipe s;
    s.position = true;
    s.at = {1.0f, 2.0f, 3.0f};
    OBJ_cl_GameObject* o = objects.Make(s);
    // Even a scale of 1 has to turn the position block into a full matrix, because a lone position
    // has no rows to hold a scale.
    OBJ_fn_vSetScale(o, 1.0f, 1.0f, 1.0f);
    // ASSERT stops the test here if the conversion did not happen; the row checks below would
    // otherwise read a position block as if it were a matrix.
    ASSERT_TRUE(o->m_ulIdentity & OBJ_k_Id_Matrix);
    // Fetched after the scaling, since the transform is a full matrix only from that point on.
    const MATH_st_Matrix* M = OBJ_fn_pstMatrix(o);
    ExpectVector(M->X, 1, 0, 0);
    ExpectVector(M->Y, 0, 1, 0);
    ExpectVector(M->Z, 0, 0, 1);
    ExpectVector(M->T, 1, 2, 3);
}

TEST(ObjectTransform, ScalingKeepsTheRowDirections) {
    Objects objects;
    Recipe s;
    s.matrix = true;
    OBJ_cl_GameObject* o = objects.Make(s);
    MATH_st_Matrix* M = OBJ_fn_pstMatrix(o);
    // The rows start with lengths 3, 1 and 0.5 and point along other axes. This separates setting
    // a scale from multiplying by it: X must end with length 2, not 6, and still point along Y.
    M->X = {0.0f, 3.0f, 0.0f};   // already scaled
    M->Y = {-1.0f, 0.0f, 0.0f};
    M->Z = {0.0f, 0.0f, 0.5f};
    const MATH_st_Vector scale{2.0f, 4.0f, 8.0f};
    OBJ_fn_vSetScaleVector(o, &scale);
    ExpectVector(M->X, 0, 2, 0);
    ExpectVector(M->Y, -4, 0, 0);
    ExpectVector(M->Z, 0, 0, 8);
    // The largest row length is reported, here Z's 8 out of 2, 4 and 8.
    EXPECT_FLOAT_EQ(OBJ_fn_fGetMaxScale(o), 8.0f);
    EXPECT_TRUE(MATH_fn_bMatrixHasScale(M));
    EXPECT_TRUE(OBJ_fn_bHasScaledMatrix(o));
    // A null row takes its axis rather than dividing by zero.
    M->Y = {0.0f, 0.0f, 0.0f};
    // The other two rows come down from lengths 2 and 8 to 1 in the same call, which is why the
    // matrix as a whole counts as unscaled afterwards.
    OBJ_fn_vSetScale(o, 1.0f, 1.0f, 1.0f);
    ExpectVector(M->Y, 0, 1, 0);
    EXPECT_FALSE(MATH_fn_bMatrixHasScale(M));
    EXPECT_FALSE(OBJ_fn_bHasScaledMatrix(o));
    // Without a full matrix there is no scale to have.
    M->X = {3.0f, 0.0f, 0.0f};
    // X now has length 3, so a false result shows that the identity bit is consulted and not just
    // the rows.
    o->m_ulIdentity &= ~OBJ_k_Id_Matrix;
    EXPECT_FALSE(OBJ_fn_bHasScaledMatrix(o));
    // The bit is put back so that the identity again describes the block the object really holds
    // when the test ends.
    o->m_ulIdentity |= OBJ_k_Id_Matrix;
}

TEST(ObjectTransform, ConversionsWithAndWithoutAMatrix) {
    Objects objects;
    Recipe withMatrix;
    withMatrix.matrix = true;
    withMatrix.at = {10.0f, 0.0f, 0.0f};
    OBJ_cl_GameObject* m = objects.Make(withMatrix);
    // For this object the position checks below are round trips, so they hold whether or not the
    // rotation also turns the translation.
    MATH_fn_vRotateMatrixZ(OBJ_fn_pstMatrix(m), MATH_k_Pi / 2);   // X axis -> Y axis
    Recipe positionOnly;
    positionOnly.position = true;
    positionOnly.at = {1.0f, 2.0f, 3.0f};
    OBJ_cl_GameObject* p = objects.Make(positionOnly);
    OBJ_cl_GameObject* none = objects.Make(Recipe{});

    const MATH_st_Vector local{1.0f, 0.0f, 0.0f};
    MATH_st_Vector world, back;
    // With a position alone the conversion is an addition: (1, 0, 0) + (1, 2, 3) = (2, 2, 3). The
    // inverse subtracts it again.
    OBJ_fn_vLocalToWorld(p, &local, &world);
    ExpectVector(world, 2, 2, 3);
    OBJ_fn_vWorldToLocal(p, &world, &back);
    ExpectVector(back, 1, 0, 0);
    // An object with neither matrix nor position acts as the identity, so the vector comes through
    // unchanged.
    OBJ_fn_vLocalToWorld(none, &local, &world);
    ExpectVector(world, 1, 0, 0);

    OBJ_fn_vLocalToWorld(m, &local, &world);
    OBJ_fn_vWorldToLocal(m, &world, &back);
    ExpectVector(back, 1, 0, 0);
    // The rotating conversions must leave out the translation. If the offset of 10 leaked in, the
    // length of the result would no longer be 1, which the check on world catches.
    OBJ_fn_vRotateToWorld(m, &local, &world);
    OBJ_fn_vRotateToLocal(m, &world, &back);
    ExpectVector(back, 1, 0, 0);
    EXPECT_NEAR(Length(world), 1.0f, 1e-5f);

    // Matrices: without a matrix the object's transform is its translation.
    MATH_st_Matrix in = MATH_g_stIdentityMatrix, out;
    in.T = {0.0f, 0.0f, 5.0f};
    OBJ_fn_vLocalToWorldMatrix(p, &in, &out);
    ExpectVector(out.T, 1, 2, 8);
    // Source and destination are the same matrix here, so the function must not overwrite input
    // values it still needs.
    OBJ_fn_vWorldToLocalMatrix(p, &out, &out);
    ExpectVector(out.T, 0, 0, 5);
    OBJ_fn_vLocalToWorldMatrix(m, &in, &out);
    MATH_st_Matrix roundTrip;
    OBJ_fn_vWorldToLocalMatrix(m, &out, &roundTrip);
    ExpectVector(roundTrip.T, 0, 0, 5);
    // The X row is compared as well as the translation, because a round trip could restore the
    // position and still leave the quarter turn in the rows.
    ExpectVector(roundTrip.X, 1, 0, 0);

    MATH_st_Matrix r;
    // The rotation comes back as a full matrix with a zero translation; an object with only a
    // position yields identity rows.
    OBJ_fn_vGetRotation(m, &r);
    ExpectVector(r.T, 0, 0, 0);
    OBJ_fn_vGetRotation(p, &r);
    ExpectVector(r.X, 1, 0, 0);
    MATH_st_Vector at;
    OBJ_fn_vCopyPosition(p, &at);
    ExpectVector(at, 1, 2, 3);
    // The vector still holds (1, 2, 3) from the call before, so the zeros prove that an object
    // without a transform writes the origin instead of leaving the output untouched.
    OBJ_fn_vCopyPosition(none, &at);
    ExpectVector(at, 0, 0, 0);
}

TEST(ObjectTransform, DiagonalBoxAroundThePosition) {
    Objects objects;
    Recipe s;
    s.matrix = true;
    s.at = {1.0f, 1.0f, 1.0f};
    OBJ_cl_GameObject* o = objects.Make(s);
    // The half extents are the matrix diagonal, so scaling the rows by 2, 3 and 4 gives 1 - 2 = -1
    // to 1 + 2 = 3 on x, and likewise on y and z.
    MATH_fn_vScaleRows(OBJ_fn_pstMatrix(o), 2.0f, 3.0f, 4.0f);
    GEO_st_Box box;
    OBJ_fn_vGetDiagonalBox(o, &box);
    ExpectVector(box.stMin, -1, -2, -3);
    ExpectVector(box.stMax, 3, 4, 5);
    // A position-only block holds no diagonal: the identity's (1, 1, 1) is used.
    Recipe p;
    p.position = true;
    OBJ_fn_vGetDiagonalBox(objects.Make(p), &box);
    ExpectVector(box.stMin, -1, -1, -1);
}

TEST(ObjectTransform, ScreenPositionAnchors) {
    // Anchors 0 to 8 form a 3 by 3 grid: the remainder by 3 picks the x offset and the quotient
    // the y offset, each -0.5, 0 or 0.5. Anchor 9 lies outside the grid and gets no offset.
    struct Case {
        uint8_t anchor;
        float x, y;
    } cases[] = {{0, -0.5f, -0.5f}, {1, 0.0f, -0.5f}, {2, 0.5f, -0.5f}, {3, -0.5f, 0.0f}, {4, 0.0f, 0.0f},
                 {5, 0.5f, 0.0f},   {6, -0.5f, 0.5f}, {7, 0.0f, 0.5f},  {8, 0.5f, 0.5f},  {9, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        // A new object for each anchor, so flags set by one call cannot satisfy the checks of the
        // next.
        Objects objects;
        Recipe s;
        s.matrix = true;
        s.visual = true;
        s.effectSet = true;
        OBJ_cl_GameObject* o = objects.Make(s);
        OBJ_fn_vSetScreenPosition(o, 10.0f, 20.0f, 3.0f, c.anchor);
        // Screen x goes to world x, the third argument to world y, and screen y to world z with
        // its sign turned. Anchor 0 gives (9.5, 3, -19.5).
        ExpectVector(OBJ_fn_pstMatrix(o)->T, 10.0f + c.x, 3.0f, -(20.0f + c.y));
        EXPECT_TRUE(o->m_pstVisual->m_ulFlags & GFX_k_VisualScreenPlacement);
        // Both bits of the mask must be set, not just one of them.
        EXPECT_EQ(o->m_pstExtended->pstEffectSet->m_ulFlags & 0x0A, 0x0Au);
    }
}

TEST(ObjectTransform, InitialTransformStoredAndRestored) {
    Objects objects;
    Recipe s;
    s.position = true;
    OBJ_cl_GameObject* o = objects.Make(s);
    // Give it room for the initial position by hand, as the identity change would.
    auto* block = static_cast<MATH_st_Vector*>(MEM_fn_pvRealloc(o->m_pvTransform, 2 * sizeof(MATH_st_Vector)));
    // Reallocation may move the block, so the object must be given the new pointer. Entry 0 is the
    // current position and entry 1 the initial one.
    o->m_pvTransform = block;
    block[0] = {1, 2, 3};
    block[1] = {0, 0, 0};
    // The identity bit is what says that a second vector exists. Storing without it would write
    // past the end of an ordinary position block.
    OBJ_fn_vStoreInitialTransform(o);   // without identity 0x4: nothing
    ExpectVector(block[1], 0, 0, 0);
    o->m_ulIdentity |= OBJ_k_Id_InitialTransform;
    OBJ_fn_vStoreInitialTransform(o);
    ExpectVector(block[1], 1, 2, 3);
    // The current position is changed first, so that the restored value can only have come from
    // entry 1.
    block[0] = {9, 9, 9};
    OBJ_fn_vRestoreInitialTransform(o);
    ExpectVector(block[0], 1, 2, 3);
}

TEST(ObjectTransform, OrientationOfALightKeepsItsPairsApart) {
    Objects objects;
    Recipe s;
    s.matrix = true;
    s.light = true;
    s.lightKind = 2;
    OBJ_cl_GameObject* o = objects.Make(s);
    LIG_st_Light* l = o->m_pstExtended->pstLight;
    l->m_fInnerAngle = 0.1f;
    l->m_fOuterAngle = 0.5f;
    l->m_fNear = 1.0f;
    l->m_fFar = 10.0f;
    MATH_st_Matrix M{};
    float* m = &M.X.x;
    // The order of the four updates matters, because each value is tested against its partner as
    // it stands at that moment. The far distance becomes 1 + 0.005 = 1.005 first; near then sees
    // 2.0 against 1.005, not against the old 10, and ends at 1.005 - 0.005 = 1.0.
    m[0] = 0.3f;    // below the second angle: taken
    m[10] = 0.2f;   // not above the new first angle: first + 0.005
    m[5] = 0.5f;    // not above near: near + 0.005
    m[11] = 2.0f;   // not below the new far: far - 0.005
    OBJ_fn_vSetOrientationFromMatrix(o, &M);
    EXPECT_FLOAT_EQ(l->m_fInnerAngle, 0.3f);
    EXPECT_FLOAT_EQ(l->m_fOuterAngle, 0.305f);
    EXPECT_FLOAT_EQ(l->m_fFar, 1.005f);
    EXPECT_FLOAT_EQ(l->m_fNear, 1.0f);

    l->m_ucKind = 3;   // other kinds are left alone
    // 50 lies well above near and would have been accepted for kind 2, so an unchanged far
    // distance shows that the kind stopped the update.
    m[5] = 50.0f;
    OBJ_fn_vSetOrientationFromMatrix(o, &M);
    EXPECT_FLOAT_EQ(l->m_fFar, 1.005f);
}

TEST(ObjectTransform, OrientationOfAnObjectDropsItsScale) {
    Objects objects;
    Recipe s;
    s.matrix = true;
    s.at = {4.0f, 5.0f, 6.0f};
    OBJ_cl_GameObject* o = objects.Make(s);
    MATH_fn_vScaleRows(OBJ_fn_pstMatrix(o), 3.0f, 3.0f, 3.0f);
    const MATH_st_Matrix identity = MATH_g_stIdentityMatrix;
    // The incoming matrix has unit rows and a zero translation. The scale of 3 is replaced along
    // with the rotation, while the object keeps its own position.
    OBJ_fn_vSetOrientationFromMatrix(o, &identity);
    const MATH_st_Matrix* M = OBJ_fn_pstMatrix(o);
    EXPECT_NEAR(Length(M->X), 1.0f, 1e-5f);
    ExpectVector(M->T, 4, 5, 6);
}

TEST(ObjectTransform, LevelOfDetailFactorFromTheFieldOfView) {
    Objects objects;
    Recipe s;
    s.visual = true;
    s.matrix = true;
    s.at = {0.0f, 15.0f, 0.0f};
    OBJ_cl_GameObject* o = objects.Make(s);
    // Rows change at distances 10 and 30: the camera at the origin sees the
    // object 15 away, scaled by the factor of the field of view.
    GRO_st_Model* model = GRO_fn_pstCreateModel(1, 3);
    // Appending returns the address of a raw slot, which the assignment then fills. The entries go
    // in by rising distance, one for each of the model's three rows.
    for (float d : {10.0f, 30.0f, 60.0f})
        *static_cast<GRO_st_LodEntry*>(BAS_fn_pAppendRaw(&model->m_stLodTable, sizeof(GRO_st_LodEntry))) = {d, 0.0f};
    GFX_fn_vSetVisualModel(o->m_pstVisual, model);
    const MATH_st_Vector camera{0.0f, 0.0f, 0.0f};
    struct Case {
        float fov;
        uint8_t row;
    } cases[] = {{MATH_k_Pi / 2, 1},    // tan(pi / 4) = 1: 15
                 {MATH_k_Pi / 3, 0},    // 15 x 0.577 = 8.7
                 {MATH_k_Pi * 0.9f, 2}, // 15 x 6.31 = 94.7
                 {MATH_k_Pi, 1}};       // a half-turn view stands for factor 1, not tan(pi / 2)
    // Neighbouring cases expect different rows (1, 0, 2, 1), so a level left in the visual by the
    // previous case cannot pass. 94.7 is beyond even the last distance, 60, and still gives the
    // last row.
    for (const Case& c : cases) {
        EXPECT_EQ(OBJ_fn_ucSelectLod(o, &camera, c.fov), c.row) << c.fov;
        EXPECT_EQ(o->m_pstVisual->m_ucLod, c.row) << c.fov;
    }
    EXPECT_EQ(OBJ_fn_ucSelectLod(objects.Make(Recipe{}), &camera, 1.0f), 0);   // no visual
}

// ---- World boxes --------------------------------------------------------------------

TEST(ObjectWorldBox, BoxFromContentOfAPlainObjectIsHalfAMetreAroundIt) {
    Objects objects;
    Recipe s;
    s.position = true;
    s.at = {1.0f, 2.0f, 3.0f};
    s.worldBox = true;
    OBJ_cl_GameObject* o = objects.Make(s);
    o->m_uwStatus |= OBJ_k_St_BoxFromContent;
    // Cleared so that the comparison below shows exactly which bit the update raises.
    o->m_ulChangeFlags = 0;
    OBJ_fn_vUpdateBoundingBox(o, 0);
    ExpectVector(o->m_pstBoundingVolume->stWorldBox.stMin, 0.5f, 1.5f, 2.5f);
    ExpectVector(o->m_pstBoundingVolume->stWorldBox.stMax, 1.5f, 2.5f, 3.5f);
    EXPECT_EQ(o->m_ulChangeFlags, 0x80000000u);
}

TEST(ObjectWorldBox, ContentBoxesOfModelLightAndEffectSet) {
    Objects objects;
    Recipe s;
    s.matrix = true;
    s.at = {10.0f, 0.0f, 0.0f};
    s.visual = true;
    s.worldBox = true;
    OBJ_cl_GameObject* o = objects.Make(s);
    o->m_uwStatus |= OBJ_k_St_BoxFromContent;
    // A loaded model carries no box of its own: the box is its mesh's, placed
    // by the object's matrix.
    GRO_st_Model* model = GRO_fn_pstCreateModel(1);
    GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
    // Minimum corner first, then maximum. With the object at x = 10 the mesh's -1 to 1 becomes 9
    // to 11.
    const float meshBox[6] = {-1, -2, -3, 1, 2, 3};
    std::memcpy(mesh->m_afBox, meshBox, sizeof meshBox);
    GRO_st_ModelElement element{};
    element.m_pstMesh = mesh;
    GRO_fn_vSetModelElement(model, 0, &element);
    // The model pointer is assigned directly below, without GFX_fn_vSetVisualModel, so the test
    // takes a reference by hand and gives it back after the check.
    GRO_fn_vAddModelRef(model);
    o->m_pstVisual->m_pstModel = model;
    OBJ_fn_vUpdateBoundingBox(o, 0);
    ExpectVector(o->m_pstBoundingVolume->stWorldBox.stMin, 9, -2, -3);
    ExpectVector(o->m_pstBoundingVolume->stWorldBox.stMax, 11, 2, 3);
    // Detached before the release, so the visual is not left pointing at a model that may be gone.
    o->m_pstVisual->m_pstModel = nullptr;
    GRO_fn_vReleaseModel(model);

    Recipe l;
    l.matrix = true;
    l.light = true;
    l.lightKind = LIG_k_KindPoint;   // a point light's box is its sphere's
    l.worldBox = true;
    OBJ_cl_GameObject* light = objects.Make(l);
    light->m_uwStatus |= OBJ_k_St_BoxFromContent;
    // The far distance is the radius of the sphere, so a light at the origin reaches 4 on each
    // axis.
    light->m_pstExtended->pstLight->m_fFar = 4.0f;
    OBJ_fn_vUpdateBoundingBox(light, 0);
    ExpectVector(light->m_pstBoundingVolume->stWorldBox.stMax, 4, 4, 4);

    // An effect set alone gives its own bounds only.
    Recipe e;
    e.position = true;
    e.effectSet = true;
    e.worldBox = true;
    OBJ_cl_GameObject* fx = objects.Make(e);
    fx->m_uwStatus |= OBJ_k_St_BoxFromContent;
    // The box starts at 0 on y and z, so a merge with the half-metre default would show up as -0.5
    // there.
    fx->m_pstExtended->pstEffectSet->m_stBox = {{-7, 0, 0}, {7, 1, 1}};
    OBJ_fn_vUpdateBoundingBox(fx, 0);
    ExpectVector(fx->m_pstBoundingVolume->stWorldBox.stMin, -7, 0, 0);
    ExpectVector(fx->m_pstBoundingVolume->stWorldBox.stMax, 7, 1, 1);
    // Without the content status, only a forced update merges the set's box in.
    fx->m_uwStatus &= uint16_t(~OBJ_k_St_BoxFromContent);
    // The box is set by hand to something smaller than the set's own, which tells the two updates
    // apart: the plain one leaves x at 0, the forced one extends it to -7.
    fx->m_pstBoundingVolume->stWorldBox = {{0, 0, 0}, {1, 1, 1}};
    OBJ_fn_vUpdateBoundingBox(fx, 0);
    ExpectVector(fx->m_pstBoundingVolume->stWorldBox.stMin, 0, 0, 0);
    OBJ_fn_vUpdateBoundingBox(fx, 1);
    ExpectVector(fx->m_pstBoundingVolume->stWorldBox.stMin, -7, 0, 0);
}

TEST(ObjectWorldBox, LocalBoxFollowsThePositionAndTheScale) {
    Objects objects;
    Recipe s;
    s.matrix = true;
    s.at = {5.0f, 0.0f, 0.0f};
    s.worldBox = true;
    OBJ_cl_GameObject* o = objects.Make(s);
    o->m_ulIdentity |= OBJ_k_Id_LocalBox;
    // The local box is relative to the object: at x = 5 its lower edge lands on 5 - 1 = 4, and
    // with the scale of 2 applied on 5 - 2 = 3.
    o->m_pstBoundingVolume->stLocalBox = {{-1, -1, -1}, {1, 1, 1}};
    MATH_fn_vScaleRows(OBJ_fn_pstMatrix(o), 2.0f, 2.0f, 2.0f);
    OBJ_fn_vUpdateBoundingBox(o, 0);   // without status 0x0100 the scale is ignored
    ExpectVector(o->m_pstBoundingVolume->stWorldBox.stMin, 4, -1, -1);
    o->m_uwStatus |= OBJ_k_St_ScaledLocalBox;
    OBJ_fn_vUpdateBoundingBox(o, 0);
    ExpectVector(o->m_pstBoundingVolume->stWorldBox.stMin, 3, -2, -2);
    ExpectVector(o->m_pstBoundingVolume->stWorldBox.stMax, 7, 2, 2);
}

TEST(ObjectWorldBox, FrozenBoxAndItsBroadPhaseEntryStayAsTheyWere) {
    Objects objects;
    objectkit::SweepAndPrune broadPhase;
    COL_st_SweepAndPrune* sap = broadPhase.get();
    Recipe s;
    s.position = true;
    s.visual = true;
    s.worldBox = true;
    OBJ_cl_GameObject* o = objects.Make(s);
    WOR_fn_vAddToSweepAndPrune(o);
    ASSERT_EQ(o->m_pstBoundingVolume->lBroadPhaseIndex, 0);
    // The step clears the dirty count left by the insertion, so that a later change of the count
    // must come from the box update.
    COL_fn_vSweepAndPruneStep(sap);
    ASSERT_EQ(sap->m_ulDirty, 0);

    o->m_uwStatus |= OBJ_k_St_BoxFromContent;
    o->m_pstVisual->m_ulFlags |= GFX_k_VisualBoxFrozen;
    // A box that could not come from the content, so any rebuild would be noticed. The update is
    // then forced, to show that the frozen flag outranks the force argument.
    o->m_pstBoundingVolume->stWorldBox = {{-9, -9, -9}, {9, 9, 9}};
    OBJ_fn_vUpdateBoundingBox(o, 1);
    ExpectVector(o->m_pstBoundingVolume->stWorldBox.stMin, -9, -9, -9);
    EXPECT_EQ(sap->m_ulDirty, 0);
    // The broad phase keeps its own copy of the box, so writing the object's box by hand did not
    // reach it.
    EXPECT_FLOAT_EQ(sap->m_astEntries[0].stBox.stMin.x, -0.5f);

    // Unfrozen, the box is rebuilt and the entry follows.
    o->m_pstVisual->m_ulFlags &= ~GFX_k_VisualBoxFrozen;
    OBJ_fn_vUpdateBoundingBox(o, 0);
    // The rebuilt box equals the one the entry already held, so the -0.5 alone proves nothing; the
    // dirty count shows that the entry was written again.
    EXPECT_EQ(sap->m_ulDirty, 1);
    EXPECT_FLOAT_EQ(sap->m_astEntries[0].stBox.stMin.x, -0.5f);
    // The broad phase is declared after the objects and so is destroyed before them. The entry is
    // taken out while both still exist.
    OBJ_fn_vRemoveFromSweepAndPrune(o);
}

TEST(ObjectWorldBox, BoxesOverlapAndComputeBoxRestoresTheStatus) {
    Objects objects;
    Recipe a;
    a.position = true;
    a.worldBox = true;
    Recipe b = a;
    b.at = {0.9f, 0.0f, 0.0f};
    Recipe c = a;
    c.at = {1.1f, 0.0f, 0.0f};
    OBJ_cl_GameObject* oa = objects.Make(a);
    // The boxes reach half a metre to each side: at 0.9 the neighbour starts at 0.4, inside the
    // first box's 0.5, and at 1.1 it starts at 0.6, outside.
    EXPECT_TRUE(OBJ_fn_bBoxesOverlap(oa, objects.Make(b)));
    EXPECT_FALSE(OBJ_fn_bBoxesOverlap(oa, objects.Make(c)));
    EXPECT_FALSE(OBJ_fn_bBoxesOverlap(oa, objects.Make(Recipe{})));   // no box

    const uint16_t status = oa->m_uwStatus;
    // The position is moved behind the box's back, so the box around x = 3 can only come from the
    // recomputation. The status must read the same before and after it.
    OBJ_fn_pstPositionVector(oa)->x = 3.0f;
    OBJ_fn_vComputeBox(oa);
    EXPECT_EQ(oa->m_uwStatus, status);
    ExpectVector(oa->m_pstBoundingVolume->stWorldBox.stMin, 2.5f, -0.5f, -0.5f);

    // A reset oriented box has zero extents but a usable matrix; the X row is checked to be a unit
    // axis rather than zero.
    OBJ_fn_vResetOrientedBox(oa->m_pstBoundingVolume);
    ExpectVector(oa->m_pstBoundingVolume->stOrientedBox.stExtents, 0, 0, 0);
    ExpectVector(oa->m_pstBoundingVolume->stOrientedBox.stMatrix.X, 1, 0, 0);
}

}  // namespace
