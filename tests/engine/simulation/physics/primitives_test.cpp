// Collision primitives: creation and copies, validity, flag changes, boxes,
// placement, volumes and every kind conversion, and the loader forgetting a
// released primitive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Half.h"
#include "tests/kit/BigfileKit.h"

namespace {

// Words the caller leaves out are padded with zeros, because the setter is handed the full
// COL_k_PrimGeometryWords count whatever the kind. The words land in both the current and the
// reference geometry, which several tests below count on. The reference count is set to 1 by hand
// since a new primitive starts at 0, so one COL_fn_vReleasePrimitive ends its life.
COL_st_Primitive* primMake(uint8_t kind, std::vector<float> words) {
    COL_st_Primitive* p = COL_fn_poNewPrimitive();
    p->m_uwReferenceCount = 1;
    words.resize(COL_k_PrimGeometryWords, 0.0f);
    COL_fn_vSetPrimitiveGeometry(p, kind, words.data(), COL_k_PrimGeometryWords);
    return p;
}

// Oriented-box words: half extents, then an identity placement at t.
std::vector<float> primOriented(MATH_st_Vector h, MATH_st_Vector t) {
    std::vector<float> w(COL_k_PrimGeometryWords, 0.0f);
    w[0] = h.x;
    w[1] = h.y;
    w[2] = h.z;
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.T = t;
    // The matrix is copied whole from word 3 on, right behind the three half extents, so t is the
    // one part of it that differs from the identity.
    std::memcpy(w.data() + 3, &m, sizeof(m));
    return w;
}

// Compares as many words as want holds and ignores the rest, so {0, 0, 0, 2} checks a sphere's
// four words, while a primOriented list checks the full geometry. A NaN in got fails, since no
// comparison with it holds.
void primExpectWords(const float* got, const std::vector<float>& want, const std::string& what) {
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << ", word " << i;
}

TEST(CollisionPrimitives, ANewPrimitiveIsKindNoneWithTheCreationValues) {
    COL_st_Primitive* p = COL_fn_poNewPrimitive();
    EXPECT_EQ(p->m_uwReferenceCount, 0);
    EXPECT_EQ(p->m_uwFlags, 0);
    EXPECT_EQ(p->m_ucKind, COL_k_PrimNone);
    EXPECT_EQ(p->m_ucByte, 0xFF);
    for (uint32_t w : p->m_aulWords) EXPECT_EQ(w, 0u);
    EXPECT_EQ(PHY_fn_fHalfToFloat(p->m_uwMassHalf), -1.0f);
    EXPECT_EQ(PHY_fn_fHalfToFloat(p->m_uwDensityHalf), 1.0f);
    // Reading the surface ids as four 32-bit integers checks 16 bytes at once: -1 means that all
    // their bits are set.
    int32_t words[4];
    std::memcpy(words, p->m_auwSurfaceIds, sizeof(words));
    for (int32_t w : words) EXPECT_EQ(w, -1);
    EXPECT_FALSE(COL_fn_bIsPrimitiveValid(p));
    MATH_st_Vector c;
    EXPECT_FALSE(COL_fn_bGetShapeCenter(p, &c));
    // The box starts with values that no empty or zeroed result would have, so a refused call that
    // still wrote to it would show.
    GEO_st_Box box{{7, 7, 7}, {8, 8, 8}};
    EXPECT_FALSE(COL_fn_bGetPrimitiveBox(p, nullptr, &box));
    EXPECT_EQ(box.stMin.x, 7.0f) << "no box is written";
    // Creation takes no reference, so the test takes one before the release that gives the
    // primitive back.
    p->m_uwReferenceCount = 1;
    COL_fn_vReleasePrimitive(p);
}

// Pins where each kind stops being valid. A box needs an extent on at least one axis, so a flat
// one passes and one with min equal to max does not. The NaN radius counts as valid: a test that
// rejects a radius at or below 0 lets NaN through, and one that demanded a radius above 0 would
// not, so rewriting the comparison the other way round changes the result.
TEST(CollisionPrimitives, ValidityByKind) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        uint8_t kind;
        std::vector<float> words;
        // The value 9 is 0x1 and 0x8 together, the two-bone state. Then the ends may coincide, as
        // long as the two bone numbers differ: 4 and 5 pass, 4 and 4 fail. The radius must still
        // not be 0.
        uint16_t flags;
        uint8_t bone, second;
        bool valid;
    };
    const Case cases[] = {
        {"point", COL_k_PrimPoint, {0, 0, 0}, 0, 255, 255, true},
        {"degenerate segment", COL_k_PrimSegment, {1, 1, 1, 1, 1, 1}, 0, 255, 255, true},
        {"sphere", COL_k_PrimSphere, {0, 0, 0, 1}, 0, 255, 255, true},
        {"sphere of radius 0", COL_k_PrimSphere, {0, 0, 0, 0}, 0, 255, 255, false},
        {"sphere of NaN radius", COL_k_PrimSphere, {0, 0, 0, nan}, 0, 255, 255, true},
        {"flat box", COL_k_PrimBox, {0, 0, 0, 1, 0, 0}, 0, 255, 255, true},
        {"null box", COL_k_PrimBox, {1, 2, 3, 1, 2, 3}, 0, 255, 255, false},
        {"oriented box", COL_k_PrimOrientedBox, primOriented({0, 0, 1}, {}), 0, 255, 255, true},
        {"null oriented box", COL_k_PrimOrientedBox, primOriented({0, 0, 0}, {}), 0, 255, 255, false},
        {"capsule", COL_k_PrimCapsule, {0, 0, 0, 0, 0, 1, 0.5f}, 0, 255, 255, true},
        {"capsule of radius 0", COL_k_PrimCapsule, {0, 0, 0, 0, 0, 1, 0}, 0, 255, 255, false},
        {"capsule with coinciding ends", COL_k_PrimCapsule, {1, 1, 1, 1, 1, 1, 0.5f}, 0, 255, 255, false},
        {"two-bone capsule, one bone", COL_k_PrimCapsule, {0, 0, 0, 0, 0, 0, 0.5f}, 9, 4, 4, false},
        {"two-bone capsule", COL_k_PrimCapsule, {0, 0, 0, 0, 0, 0, 0.5f}, 9, 4, 5, true},
        {"two-bone capsule of radius 0", COL_k_PrimCapsule, {0, 0, 0, 0, 0, 0, 0}, 9, 4, 5, false},
        {"unknown kind", 9, {1, 1, 1, 1}, 0, 255, 255, false},
    };
    for (const Case& c : cases) {
        COL_st_Primitive* p = primMake(c.kind, c.words);
        // The fields are written directly. COL_fn_vChangePrimitiveFlags would copy the first bone
        // into the second and zero the ends, and the cases could not be set up as listed.
        p->m_uwFlags = c.flags;
        p->m_ucBone = c.bone;
        p->m_ucSecondBone = c.second;
        EXPECT_EQ(COL_fn_bIsPrimitiveValid(p), c.valid) << c.what;
        COL_fn_vReleasePrimitive(p);
    }
}

// Whether the place survives depends on the target kind. Boxes and capsules made from a sphere,
// and those made from an oriented box, stay where the source was. Spheres and oriented boxes end
// up at the origin: the box from (4, 4, 4) to (6, 8, 10) keeps its half extents 1, 2, 3 but loses
// its middle at (5, 6, 7).
TEST(CollisionPrimitives, ConversionsFollowTheTableAndFillBothGeometries) {
    struct Case {
        const char* what;
        uint8_t from;
        std::vector<float> words;
        uint8_t to;
        std::vector<float> want;
    };
    // A box becomes a capsule along its longest axis, with the mean of the other two half extents
    // as radius and the ends drawn in by that radius. Half extents 4, 1, 2 give radius (1 + 2) / 2
    // = 1.5 and ends at 4 - 1.5 = 2.5 on either side along x. On a tie z goes before y and y
    // before x. In the other direction the radius is added back: ends at z 0 and 4 with radius 1
    // make a box from -1 to 5.
    const Case cases[] = {
        {"sphere of radius 2 at (1, 1, 1) to box", COL_k_PrimSphere, {1, 1, 1, 2}, COL_k_PrimBox, {-1, -1, -1, 3, 3, 3}},
        {"box to sphere", COL_k_PrimBox, {0, 0, 0, 2, 4, 6}, COL_k_PrimSphere, {0, 0, 0, 2}},
        {"oriented box to sphere", COL_k_PrimOrientedBox, primOriented({1, 2, 3}, {5, 5, 5}), COL_k_PrimSphere,
         {0, 0, 0, 2}},
        {"capsule to sphere", COL_k_PrimCapsule, {0, 0, 0, 0, 0, 4, 1}, COL_k_PrimSphere, {0, 0, 0, 2}},
        {"oriented box to box", COL_k_PrimOrientedBox, primOriented({1, 2, 3}, {10, 0, 0}), COL_k_PrimBox,
         {9, -2, -3, 11, 2, 3}},
        {"capsule to box", COL_k_PrimCapsule, {0, 0, 0, 0, 0, 4, 1}, COL_k_PrimBox, {-1, -1, -1, 1, 1, 5}},
        {"sphere to oriented box", COL_k_PrimSphere, {3, 3, 3, 2}, COL_k_PrimOrientedBox,
         primOriented({2, 2, 2}, {0, 0, 0})},
        {"box to oriented box", COL_k_PrimBox, {4, 4, 4, 6, 8, 10}, COL_k_PrimOrientedBox,
         primOriented({1, 2, 3}, {0, 0, 0})},
        {"capsule to oriented box", COL_k_PrimCapsule, {0, 0, 0, 0, 0, 4, 1}, COL_k_PrimOrientedBox,
         primOriented({1, 1, 3}, {0, 0, 0})},
        {"sphere to capsule", COL_k_PrimSphere, {1, 2, 3, 0.5f}, COL_k_PrimCapsule, {1, 2, 2.5f, 1, 2, 3.5f, 0.5f}},
        {"box to capsule along x", COL_k_PrimBox, {-4, -1, -2, 4, 1, 2}, COL_k_PrimCapsule,
         {-2.5f, 0, 0, 2.5f, 0, 0, 1.5f}},
        {"box to capsule: z wins a tie with y", COL_k_PrimBox, {-1, -2, -2, 1, 2, 2}, COL_k_PrimCapsule,
         {0, 0, -0.5f, 0, 0, 0.5f, 1.5f}},
        {"box to capsule: y wins a tie with x", COL_k_PrimBox, {-2, -2, -1, 2, 2, 1}, COL_k_PrimCapsule,
         {0, -0.5f, 0, 0, 0.5f, 0, 1.5f}},
        {"oriented box to capsule about its translation", COL_k_PrimOrientedBox, primOriented({1, 1, 3}, {0, 0, 7}),
         COL_k_PrimCapsule, {0, 0, 5, 0, 0, 9, 1}},
    };
    for (const Case& c : cases) {
        COL_st_Primitive* p = primMake(c.from, c.words);
        ASSERT_TRUE(COL_fn_bConvertPrimitive(p, c.to)) << c.what;
        EXPECT_EQ(p->m_ucKind, c.to) << c.what;
        primExpectWords(p->m_afGeometry, c.want, std::string(c.what) + " (current)");
        // The reference has to be converted too, because COL_fn_vResetPrimitive copies it back
        // over the current words. Left alone, a reset would put words of the old kind under the
        // new one.
        primExpectWords(p->m_afReferenceGeometry, c.want, std::string(c.what) + " (reference)");
        COL_fn_vReleasePrimitive(p);
    }
}

// Refused pairs are a kind to itself, a point or segment on either side, and kind none on either
// side. The call must report failure and leave the primitive as it was, not half converted.
TEST(CollisionPrimitives, ConversionsOutsideTheTableChangeNothing) {
    const struct {
        uint8_t from, to;
    } pairs[] = {{COL_k_PrimSphere, COL_k_PrimSphere},  {COL_k_PrimBox, COL_k_PrimBox},
                 {COL_k_PrimPoint, COL_k_PrimSphere},   {COL_k_PrimSegment, COL_k_PrimCapsule},
                 {COL_k_PrimPoint, COL_k_PrimPoint},    {COL_k_PrimSegment, COL_k_PrimSegment},
                 {COL_k_PrimSphere, COL_k_PrimPoint},   {COL_k_PrimCapsule, COL_k_PrimSegment},
                 {COL_k_PrimNone, COL_k_PrimBox},       {COL_k_PrimBox, COL_k_PrimNone}};
    for (const auto& pair : pairs) {
        COL_st_Primitive* p = primMake(pair.from, {1, 2, 3, 4, 5, 6, 7});
        // The two geometries are made to differ, so that a refused conversion which copied one
        // over the other would be noticed. The snapshot is taken after this change and covers the
        // whole struct.
        p->m_afReferenceGeometry[0] = 42.0f;
        const COL_st_Primitive before = *p;
        EXPECT_FALSE(COL_fn_bConvertPrimitive(p, pair.to)) << int(pair.from) << " to " << int(pair.to);
        EXPECT_EQ(std::memcmp(&before, p, sizeof(before)), 0) << int(pair.from) << " to " << int(pair.to);
        COL_fn_vReleasePrimitive(p);
    }
}

TEST(CollisionPrimitives, BoxesVolumesAndPlacement) {
    // A sphere of radius 2 at (1, 1, 1): the same box locally and placed by
    // the identity.
    COL_st_Primitive* sphere = primMake(COL_k_PrimSphere, {1, 1, 1, 2});
    GEO_st_Box box;
    ASSERT_TRUE(COL_fn_bGetPrimitiveBox(sphere, nullptr, &box));
    EXPECT_EQ(box.stMin.x, -1.0f);
    EXPECT_EQ(box.stMax.z, 3.0f);
    // The offset is added to the primitive's own place and does not replace it: -1 + 10 = 9 and 3
    // + 10 = 13 along x.
    const MATH_st_Vector offset{10, 0, 0};
    ASSERT_TRUE(COL_fn_bGetPrimitiveBox(sphere, &offset, &box));
    EXPECT_EQ(box.stMin.x, 9.0f);
    EXPECT_EQ(box.stMax.x, 13.0f);
    EXPECT_FALSE(COL_fn_bGetCapsuleWorldBox(sphere, 1.0f, &MATH_g_stIdentityMatrix, &box)) << "capsules only";

    COL_st_Primitive* capsule = primMake(COL_k_PrimCapsule, {0, 0, 0, 0, 0, 2, 0.5f});
    MATH_st_Matrix moved = MATH_g_stIdentityMatrix;
    moved.T = {0, 0, 10};
    // The scale acts on the radius alone, and the matrix moves the ends. The radius becomes 0.5 *
    // 2 = 1 and the ends go to z 10 and 12, so the box spans 9 to 13. Had the length been scaled
    // as well, the top would be at 15.
    ASSERT_TRUE(COL_fn_bGetCapsuleWorldBox(capsule, 2.0f, &moved, &box));
    EXPECT_EQ(box.stMin.z, 9.0f) << "the radius times the scale";
    EXPECT_EQ(box.stMax.z, 13.0f);

    struct Volume {
        const char* what;
        uint8_t kind;
        std::vector<float> words;
        float want;
    };
    // The capsule's volume is a sphere plus a cylinder, pi * (4/3 * r^3 + r^2 * length), where the
    // length runs between the two end points and leaves out the caps. A segment has no radius and
    // so no volume.
    const Volume volumes[] = {
        {"oriented box (1, 2, 3)", COL_k_PrimOrientedBox, primOriented({1, 2, 3}, {}), 6.0f},
        {"box 2 x 3 x 4", COL_k_PrimBox, {0, 0, 0, 2, 3, 4}, 24.0f},
        {"unit sphere", COL_k_PrimSphere, {0, 0, 0, 1}, 4.1887903f},
        {"capsule r 1, length 2", COL_k_PrimCapsule, {0, 0, 0, 0, 0, 2, 1}, 3.1415927f * (1.3333334f + 2.0f)},
        {"segment", COL_k_PrimSegment, {0, 0, 0, 1, 1, 1}, 0.0f},
    };
    for (const Volume& v : volumes) {
        COL_st_Primitive* p = primMake(v.kind, v.words);
        EXPECT_NEAR(COL_fn_fGetPrimitiveVolume(p), v.want, 1e-5f) << v.what;
        COL_fn_vReleasePrimitive(p);
    }

    // A capsule along x: its placement's y axis runs from the first point to
    // the second, at the middle.
    COL_st_Primitive* alongX = primMake(COL_k_PrimCapsule, {0, 0, 0, 4, 0, 0, 1});
    MATH_st_Matrix m;
    COL_fn_vGetPrimitiveLocalMatrix(alongX, &m);
    EXPECT_NEAR(m.Y.x, 1.0f, 1e-6f);
    EXPECT_NEAR(m.T.x, 2.0f, 1e-6f);
    // A determinant of 1 means that the three axes keep unit volume and right-handed order, so a
    // mirrored or squashed basis would fail here.
    EXPECT_NEAR(MATH_fn_fDeterminant3(&m), 1.0f, 1e-5f);
    // One along z (parallel to the reference axis) still gets a rotation.
    COL_st_Primitive* alongZ = primMake(COL_k_PrimCapsule, {0, 0, 0, 0, 0, 3, 1});
    COL_fn_vGetPrimitiveLocalMatrix(alongZ, &m);
    EXPECT_NEAR(m.Y.z, 1.0f, 1e-6f);
    // A cross product with a parallel axis is zero, so a basis built from it alone would have
    // determinant 0. The expected 1 shows that this direction gets a usable side axis.
    EXPECT_NEAR(MATH_fn_fDeterminant3(&m), 1.0f, 1e-5f);
    EXPECT_NEAR(m.T.z, 1.5f, 1e-6f);
    for (COL_st_Primitive* p : {sphere, capsule, alongX, alongZ}) COL_fn_vReleasePrimitive(p);

    MATH_st_Matrix small = MATH_g_stIdentityMatrix;
    // Small does not mean close to the identity here: the identity itself is refused for its ones
    // on the diagonal, while axes with no entry larger than 0.1 in size pass.
    EXPECT_FALSE(COL_fn_bIsSmallRotation(&small));
    small.X = {0.1f, -0.1f, 0};
    small.Y = {0, 0.05f, 0};
    small.Z = {0, 0, -0.1f};
    small.T = {100, 100, 100};
    EXPECT_TRUE(COL_fn_bIsSmallRotation(&small)) << "the translation is not looked at";
}

// Bit 0x1 stands for the second bone and cannot be set without 0x8: setting it brings 0x8 along,
// and clearing 0x8 takes 0x1 with it. On a capsule or segment, setting it also copies the first
// bone into the second and zeroes the ends. Such a capsule is not valid until its second bone gets
// another number.
TEST(CollisionPrimitives, FlagChanges) {
    struct Case {
        const char* what;
        uint8_t kind;
        uint16_t start;
        uint16_t set, clear;
        uint16_t flags;
        uint8_t second;
        bool endsZeroed;
    };
    const Case cases[] = {
        {"two bones on a capsule", COL_k_PrimCapsule, 0, 0x1, 0, 0x9, 3, true},
        {"two bones on a segment", COL_k_PrimSegment, 0x100, 0x1, 0, 0x109, 3, true},
        {"two bones on a sphere", COL_k_PrimSphere, 0, 0x1, 0, 0x9, 7, false},
        {"clearing the bone clears both", COL_k_PrimCapsule, 0x109, 0, 0x8, 0x100, 255, false},
        {"clearing the second bone", COL_k_PrimCapsule, 0x9, 0, 0x1, 0x8, 255, false},
        {"the turned bit is carried", COL_k_PrimCapsule, 0, 0x100, 0, 0x100, 7, false},
    };
    for (const Case& c : cases) {
        COL_st_Primitive* p = primMake(c.kind, {1, 2, 3, 4, 5, 6, 0.5f});
        p->m_uwFlags = c.start;
        // Bone 3 and second bone 7 differ so that the three outcomes can be told apart afterwards:
        // 3 is a copy of the first bone, 7 is untouched and 255 is cleared.
        p->m_ucBone = 3;
        p->m_ucSecondBone = 7;
        COL_fn_vChangePrimitiveFlags(p, c.set, c.clear);
        EXPECT_EQ(p->m_uwFlags, c.flags) << c.what;
        EXPECT_EQ(p->m_ucSecondBone, c.second) << c.what;
        // Word 0 belongs to the first end and word 5 to the second, and they are read from
        // different geometries, so zeroing one end or one geometry alone is caught.
        const float first = c.endsZeroed ? 0.0f : 1.0f;
        EXPECT_EQ(p->m_afGeometry[0], first) << c.what;
        EXPECT_EQ(p->m_afReferenceGeometry[5], c.endsZeroed ? 0.0f : 6.0f) << c.what;
        COL_fn_vReleasePrimitive(p);
    }
}

TEST(CollisionPrimitives, CopiesSettersDefaultsAndReset) {
    COL_st_Primitive* p = primMake(COL_k_PrimCapsule, {0, 0, 0, 0, 0, 2, 0.5f});
    p->m_uwFlags = 0x108;
    p->m_ucByte = 4;
    p->m_ucBone = 2;
    p->m_ucSecondBone = 6;
    p->m_aulWords[1] = 77;
    p->m_uwMassHalf = PHY_fn_uwFloatToHalf(3.0f);
    p->m_auwSurfaceIds[2] = 12;
    // A copy keeps the shape, flags, mass and surface ids, but nothing that ties the original to
    // its place in use: bones go back to 255, the collision words to 0, and the reference count to
    // 0, so the copy's holder takes its own reference.
    COL_st_Primitive* copy = COL_fn_poCopyPrimitive(p);
    EXPECT_EQ(copy->m_uwReferenceCount, 0);
    EXPECT_EQ(copy->m_uwFlags, 0x108);
    EXPECT_EQ(copy->m_ucByte, 4);
    EXPECT_EQ(copy->m_ucBone, 255);
    EXPECT_EQ(copy->m_ucSecondBone, 255);
    EXPECT_EQ(copy->m_aulWords[1], 0u) << "the collision words are not copied";
    EXPECT_EQ(PHY_fn_fHalfToFloat(copy->m_uwMassHalf), 3.0f);
    EXPECT_EQ(copy->m_auwSurfaceIds[2], 12);
    EXPECT_EQ(std::memcmp(copy->m_afReferenceGeometry, p->m_afReferenceGeometry, sizeof(p->m_afReferenceGeometry)), 0);
    copy->m_uwReferenceCount = 1;
    COL_fn_vReleasePrimitive(copy);

    // A setter writes one geometry; reset copies the reference back.
    const float sphere[4] = {1, 2, 3, 4};
    // The kind changes at once although the reference still holds the capsule's words. Its word 5
    // is still 2, the z of the capsule's second end.
    COL_fn_vSetPrimitiveSphere(p, COL_k_Current, sphere);
    EXPECT_EQ(p->m_ucKind, COL_k_PrimSphere);
    EXPECT_EQ(p->m_afGeometry[3], 4.0f);
    EXPECT_EQ(p->m_afReferenceGeometry[5], 2.0f) << "the reference geometry is untouched";
    const float box[6] = {-5, -5, -5, 5, 5, 5};
    // Writing the reference leaves the sphere's words in the current geometry, so the -5 found in
    // word 0 after the reset can only come from the copy.
    COL_fn_vSetPrimitiveBox(p, COL_k_Reference, box);
    COL_fn_vResetPrimitive(p);
    EXPECT_EQ(p->m_afGeometry[0], -5.0f);

    struct Default {
        uint8_t kind;
        std::vector<float> want;
    };
    const Default defaults[] = {
        {COL_k_PrimPoint, {0, 0, 0}},
        {COL_k_PrimSphere, {0, 0, 0, 9}},
        {COL_k_PrimSegment, {0, 0, 0, 0, 0, 1}},
        {COL_k_PrimCapsule, {0, 0, 0, 0, 0, 1, 9}},
        {COL_k_PrimBox, {-1, -1, -1, 1, 1, 1}},
        {COL_k_PrimOrientedBox, primOriented({1, 1, 1}, {})},
    };
    for (const Default& d : defaults) {
        // Every word starts at 9 to show which ones the default shape leaves alone. The sphere and
        // the capsule keep 9 as their radius, so the call sets positions and extents but no
        // radius.
        COL_st_Primitive* q = primMake(d.kind, std::vector<float>(COL_k_PrimGeometryWords, 9.0f));
        COL_fn_vSetPrimitiveDefaultShape(q);
        primExpectWords(q->m_afGeometry, d.want, "default of kind " + std::to_string(d.kind));
        primExpectWords(q->m_afReferenceGeometry, d.want, "default of kind " + std::to_string(d.kind));
        COL_fn_vReleasePrimitive(q);
    }
    COL_fn_vReleasePrimitive(p);

    float out[7];
    const float in[7] = {1, 0, 0, 2, 0, 0, 0.5f};
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.T = {0, 5, 0};
    // The scale multiplies the radius alone, 0.5 * 3 = 1.5. The ends go through the matrix
    // unscaled, so x stays at 1 and 2 while y becomes 5.
    COL_fn_vTransformCapsule(out, in, &m, 3.0f);
    primExpectWords(out, {1, 5, 0, 2, 5, 0, 1.5f}, "transformed capsule");
}

TEST(CollisionPrimitives, TheLoaderForgetsAReleasedPrimitive) {
    LOA_fn_vCreateContext();
    bigbuild::Entry e;
    e.key = 0x2704;
    e.type = 27118;
    e.payload = {1, 2, 3, 4};
    const std::string path = ::testing::TempDir() + "kolm-prim-" + std::to_string(std::random_device{}()) + ".big";
    ASSERT_TRUE(bigfilekit::openBigfile(path, {e}));
    // The name is deleted as soon as the file is open, so a check that fails further down leaves
    // nothing in the temporary directory. The random number keeps runs side by side from sharing a
    // name.
    std::remove(path.c_str());
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, 0x2704);
    ASSERT_GE(entry, 0);
    COL_st_Primitive* p = COL_fn_poNewPrimitive();
    // Two references separate a release that merely lowers the count from the one that ends the
    // primitive. The entry's address must survive the first and be gone after the second, or the
    // loader would go on handing out freed memory.
    p->m_uwReferenceCount = 2;
    ASSERT_TRUE(LOA_fn_bSetEntryAddress(entry, BIG_g_pstReader, p));
    COL_fn_vReleasePrimitive(p);
    EXPECT_EQ(BIG_fn_lFindAddress(BIG_g_pstReader, p), entry) << "still held once";
    COL_fn_vReleasePrimitive(p);
    // The test no longer reads through p here; it passes the old address just to look it up, and a
    // negative result means that no entry has it.
    EXPECT_LT(BIG_fn_lFindAddress(BIG_g_pstReader, p), 0);
    LOA_fn_vDestroyContext();
}

}  // namespace
