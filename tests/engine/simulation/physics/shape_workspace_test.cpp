// The collision workspace: its creation, the selection of an object's
// shapes and their copy into world space, the placement inverse without
// scale, the merge of a hit list, the impact counters and kinds, and its
// relocation by a real compaction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_ShapeWorkspace.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Exercises the collision workspace, a single global object reached through
// COL_g_pstShapeWorkspace, with hand-built shapes, hits and object records whose results can be
// worked out on paper. Tests that need the workspace hold it through a scope guard, so it is
// deleted when the test ends. A shape set passes through two steps in a fixed order: selection
// fills the list of chosen shapes, then the copy places those shapes in the workspace's own
// primitives. Merging, counting and the list queries take plain hit arrays and need no workspace.
// The relocation check reports through KIT_CHECK and a bool result instead of gtest expectations.
struct WsHolder {
    WsHolder() { COL_fn_vCreateShapeWorkspace(); }
    ~WsHolder() { COL_fn_vDeleteShapeWorkspace(); }
    // Reads the global on each use instead of keeping a copy, so it follows the current workspace.
    // Tests write w.operator->() where a function wants the raw pointer.
    COL_st_ShapeWorkspace* operator->() const { return COL_g_pstShapeWorkspace; }
};

// Builds a primitive from the leading geometry words a test cares about. It belongs to no set yet;
// the tests hand it to one with PHY_fn_vSetShape and let it go by releasing that set.
COL_st_Primitive* wsShape(uint8_t kind, std::vector<float> words, uint16_t flags) {
    COL_st_Primitive* p = COL_fn_poNewPrimitive();
    // Pads the by-value copy with zeros, so that data() really holds the COL_k_PrimGeometryWords
    // floats announced in the next call.
    words.resize(COL_k_PrimGeometryWords, 0.0f);
    COL_fn_vSetPrimitiveGeometry(p, kind, words.data(), COL_k_PrimGeometryWords);
    p->m_uwFlags = flags;
    return p;
}

// The length of want decides how many words are compared, so a short list checks just the start of
// got. The caller must pass a got with at least that many floats behind it.
void wsNear(const float* got, std::vector<float> want, const char* what) {
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " word " << i;
}

// The holder sits in an inner block, so its destructor has already run when the global is expected
// to be null.
TEST(ShapeWorkspace, CreatedOnceWithIdentityAndFreedWhole) {
    {
        WsHolder w;
        COL_st_ShapeWorkspace* first = COL_g_pstShapeWorkspace;
        ASSERT_NE(first, nullptr);
        COL_fn_vCreateShapeWorkspace();   // a second start keeps the one there
        EXPECT_EQ(COL_g_pstShapeWorkspace, first);
        EXPECT_NE(w->pstPrimitives, nullptr);
        EXPECT_NE(w->pucSecond, nullptr);
        // A byte comparison: the words beside the axes must match the identity too, and no
        // rounding is allowed.
        EXPECT_EQ(std::memcmp(&w->stMatrix, &MATH_g_stIdentityMatrix, sizeof(MATH_st_Matrix)), 0);
        EXPECT_EQ(w->ulSelectedCount, 0u);
    }
    EXPECT_EQ(COL_g_pstShapeWorkspace, nullptr);
    COL_fn_vDeleteShapeWorkspace();   // nothing left to delete
}

TEST(ShapeWorkspace, SelectsFlaggedShapesAtMostSixteen) {
    WsHolder w;
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(20);
    set->m_uwReferenceCount = 1;
    for (uint16_t slot = 0; slot < 20; ++slot) {
        if (slot == 3) continue;   // an empty slot
        const uint16_t flags = slot == 5 ? COL_k_PrimOnBone : uint16_t(COL_k_PrimInWorkspace | (slot & 1));
        // The slot number goes into the first geometry word, which lets the checks below tell
        // which slot a selected entry came from.
        PHY_fn_vSetShape(set, wsShape(COL_k_PrimPoint, {float(slot), 0, 0}, flags), slot);
    }
    EXPECT_EQ(COL_fn_ulSelectWorkspaceShapes(w.operator->(), set), 16u);
    float expectedFirst[] = {0, 1, 2, 4, 6};   // 3 empty, 5 not flagged
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w->apstSelected[i]->m_afGeometry[0], expectedFirst[i]);
    // Slots 0, 1, 2, 4 and 6 to 17 make sixteen, so the last entry is slot 17; slots 18 and 19 are
    // flagged as well but find no room.
    EXPECT_EQ(w->apstSelected[15]->m_afGeometry[0], 17.0f);
    EXPECT_EQ(COL_fn_ulSelectWorkspaceShapes(w.operator->(), nullptr), 0u);
    PHY_fn_vReleaseShapeSet(set);
}

TEST(ShapeWorkspace, InverseWithoutScale) {
    // Read first as a bare position and later as a matrix. The object keeps pointing here, so the
    // later cases just rewrite block[0] and the identity bits.
    alignas(16) MATH_st_Matrix block[2];
    OBJ_cl_GameObject o;
    std::memset(static_cast<void*>(&o), 0, sizeof(o));
    MATH_st_Matrix inverse;

    COL_fn_vGetUnscaledInverse(&o, &inverse);   // no transform at all
    EXPECT_EQ(std::memcmp(&inverse, &MATH_g_stIdentityMatrix, sizeof(inverse)), 0);

    o.m_ulIdentity = OBJ_k_Id_Position;
    o.m_pvTransform = block;
    reinterpret_cast<MATH_st_Vector*>(block)[0] = {1, 2, 3};
    COL_fn_vGetUnscaledInverse(&o, &inverse);
    // Undoing a move by (1, 2, 3) leaves the axes alone and puts the negated position in words 12
    // to 14.
    wsNear(&inverse.X.x, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}, "position only");

    // A quarter turn about z, scaled by 2, 3 and 4, at (5, 0, 0): the inverse
    // takes the world point (5, 1, 0) (one unit along the object's x) to (1, 0, 0).
    o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix;
    // Without their lengths the axes are (0, 1, 0), (-1, 0, 0) and (0, 0, 1). The point less the
    // position is (0, 1, 0), whose dot products with them are 1, 0, 0. A full inverse would also
    // undo the scale and give 0.5 for x.
    block[0] = {{0, 2, 0}, 0, {-3, 0, 0}, 0, {0, 0, 4}, 0, {5, 0, 0}, 1};
    COL_fn_vGetUnscaledInverse(&o, &inverse);
    MATH_st_Vector p{5, 1, 0}, out;
    MATH_fn_vTransformPoint(&out, &inverse, &p);
    wsNear(&out.x, {1, 0, 0}, "scaled matrix");

    // A null axis does not divide by zero.
    block[0] = {{0, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0, {5, 0, 0}, 1};
    COL_fn_vGetUnscaledInverse(&o, &inverse);
    // Asks for finite numbers and nothing more; the values for a null axis are left open.
    for (float v : {inverse.X.x, inverse.Y.y, inverse.T.x}) EXPECT_TRUE(std::isfinite(v));
}

TEST(ShapeWorkspace, CopiesShapesIntoWorldSpace) {
    WsHolder w;
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(5);
    set->m_uwReferenceCount = 1;
    COL_st_Primitive* sphere = wsShape(COL_k_PrimSphere, {1, 0, 0, 0.5f}, COL_k_PrimInWorkspace);
    COL_st_Primitive* capsule = wsShape(COL_k_PrimCapsule, {0, 0, 0, 0, 0, 2, 0.25f}, COL_k_PrimInWorkspace | COL_k_PrimOnBone);
    capsule->m_ucBone = 7;
    capsule->m_ucSecondBone = 9;
    capsule->m_afGeometry[5] = 40.0f;   // the game moved it; the copy starts from the reference
    COL_st_Primitive* box = wsShape(COL_k_PrimBox, {-1, -1, -1, 1, 1, 1}, COL_k_PrimInWorkspace);
    // An oriented box is three leading words followed by a whole matrix from word 3 on, so its
    // position starts at word 3 + 12 = 15.
    std::vector<float> oriented(COL_k_PrimGeometryWords, 0.0f);
    oriented[0] = oriented[1] = oriented[2] = 1.0f;
    MATH_st_Matrix local = MATH_g_stIdentityMatrix;
    local.T = {0, 1, 0};
    std::memcpy(oriented.data() + 3, &local, sizeof(local));
    COL_st_Primitive* obox = wsShape(COL_k_PrimOrientedBox, oriented, COL_k_PrimInWorkspace);
    COL_st_Primitive* segment = wsShape(COL_k_PrimSegment, {0, 0, 0, 1, 0, 0}, COL_k_PrimInWorkspace);
    COL_st_Primitive* shapes[] = {sphere, capsule, box, obox, segment};
    for (uint16_t i = 0; i < 5; ++i) PHY_fn_vSetShape(set, shapes[i], i);

    MATH_st_Matrix placement = MATH_g_stIdentityMatrix;
    placement.T = {10, 20, 30};
    // The copy works from the selection made here, so this call has to come first.
    ASSERT_EQ(COL_fn_ulSelectWorkspaceShapes(w.operator->(), set), 5u);
    EXPECT_EQ(COL_fn_ulCopyWorkspaceShapes(w.operator->(), &placement, 2.0f), 5u);
    const COL_st_Primitive* c = w->pstPrimitives;
    wsNear(c[0].m_afGeometry, {11, 20, 30, 1.0f}, "sphere: centre placed, radius scaled");
    // The reference end at z = 2 is used, not the live 40, giving 30 + 2 = 32. The radius stays
    // 0.25, although the same scale of 2 turned the sphere's 0.5 into 1.
    wsNear(c[1].m_afGeometry, {10, 20, 30, 10, 20, 32, 0.25f}, "bone capsule: reset, then placed");
    // In the copy the second bone number is the source's first one, 7; the source itself keeps 9,
    // as checked further down.
    EXPECT_EQ(c[1].m_ucSecondBone, 7);
    wsNear(c[2].m_afGeometry, {-1, -1, -1, 1, 1, 1}, "axis box kept");
    wsNear(c[3].m_afGeometry + 3 + 12, {10, 21, 30}, "oriented box placement multiplied");
    wsNear(c[4].m_afGeometry, {10, 20, 30, 11, 20, 30}, "segment placed");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c[i].m_uwReferenceCount, 0);
    wsNear(&w->astSphereCentres[0].x, {11, 20, 30}, "sphere scratch");
    // Segment ends are stored in pairs in copy order: the capsule takes entries 0 and 1, the
    // segment 2 and 3. The second ends are therefore at 1 and 3, whatever the index of the copied
    // shape.
    wsNear(&w->astSegmentEnds[1].x, {10, 20, 32}, "capsule end scratch");
    wsNear(&w->astSegmentEnds[3].x, {11, 20, 30}, "segment end scratch");
    // The object's own shapes are untouched.
    EXPECT_EQ(sphere->m_afGeometry[0], 1.0f);
    EXPECT_EQ(capsule->m_afGeometry[5], 40.0f);
    EXPECT_EQ(capsule->m_ucSecondBone, 9);
    PHY_fn_vReleaseShapeSet(set);
}

// Starts from a zeroed hit, so a field that no argument names holds no stray value. The trailing
// defaults let the merge cases leave out kind and strength.
COL_st_Hit wsHit(bool valid, uint8_t priority, MATH_st_Vector direction, uint8_t kind = 0, float strength = 0,
                 float second = 0) {
    COL_st_Hit h{};
    h.ucValid = valid;
    h.ucPriority = priority;
    h.stDirection = direction;
    h.ucKind = kind;
    h.fStrength = strength;
    h.fSecond = second;
    return h;
}

// Two valid hits compete when the dot product of their directions is above 0.95. The smaller
// priority number wins and a tie keeps the earlier hit. With up and nearUp the dot is 0.98, so
// priorities 5 and 2 leave the second hit valid.
TEST(ShapeWorkspace, HitsAlongNearDirectionsMergeByPriority) {
    const MATH_st_Vector up{0, 0, 1}, nearUp{0, 0.2f, 0.98f}, side{1, 0, 0};
    struct Case {
        const char* what;
        std::vector<COL_st_Hit> hits;
        std::vector<uint8_t> validAfter;
    };
    const Case cases[] = {
        {"a later hit of smaller priority wins", {wsHit(1, 5, up), wsHit(1, 2, nearUp)}, {0, 1}},
        {"a later hit of equal priority loses", {wsHit(1, 5, up), wsHit(1, 5, nearUp)}, {1, 0}},
        {"a later hit of larger priority loses", {wsHit(1, 2, up), wsHit(1, 9, up)}, {1, 0}},
        {"apart directions both stay", {wsHit(1, 5, up), wsHit(1, 2, side)}, {1, 1}},
        {"a dot of exactly 0.95 is not above it", {wsHit(1, 5, up), wsHit(1, 2, {0, 0.31224990f, 0.95f})}, {1, 1}},
        {"invalid hits take no part", {wsHit(0, 0, up), wsHit(1, 5, up)}, {0, 1}},
        {"a loser is compared no further", {wsHit(1, 5, up), wsHit(1, 2, up), wsHit(1, 9, up)}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Merging clears ucValid in place, so it runs on a copy of the constant case.
        std::vector<COL_st_Hit> hits = c.hits;
        uint32_t expected = 0;
        for (uint8_t v : c.validAfter) expected += v;
        // The result is the number of hits still valid, which is the sum of the expected flags.
        EXPECT_EQ(COL_fn_ulMergeHits(hits.data(), uint32_t(hits.size())), expected);
        for (size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].ucValid, c.validAfter[i]) << i;
    }
}

// An object whose pointers lead to the extended record and collision info inside this same struct.
// It must not be copied, since the copy's pointers would still lead into the original.
struct WsObject {
    OBJ_cl_GameObject o;
    OBJ_st_Extended e;
    OBJ_st_CollisionInfo info;
    WsObject() {
        std::memset(static_cast<void*>(&o), 0, sizeof(o));
        std::memset(static_cast<void*>(&e), 0, sizeof(e));
        std::memset(static_cast<void*>(&info), 0, sizeof(info));
        o.m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_CollisionInfo;
        o.m_pstExtended = &e;
        e.pstCollisionInfo = &info;
        // Bit 0x02 turns on the strength counters and bit 0x20 the list of kinds; the gate cases
        // below switch them one at a time.
        info.ucFlagB = 0x02 | 0x20;
        const float thresholds[] = {40, 30, 20, 10};
        std::memcpy(info.afImpactThresholds, thresholds, sizeof(thresholds));
    }
};

TEST(ShapeWorkspace, ImpactsCountByTheirStrength) {
    struct Case {
        float strength;
        uint32_t counter;
    };
    // A hit goes to the first threshold it strictly exceeds: 40 is not above 40 but is above 30,
    // hence counter 1. Whatever exceeds none lands in counter 4, and NaN does too because every
    // comparison with it is false.
    const Case cases[] = {{41, 0}, {40, 1}, {31, 1}, {30, 2}, {21, 2}, {11, 3}, {10, 4}, {-5, 4}, {NAN, 4}};
    for (const Case& c : cases) {
        WsObject w;
        // The second hit is invalid; if its strength of 1000 were counted, counter 0 would rise.
        const COL_st_Hit hits[] = {wsHit(1, 0, {}, 0, c.strength), wsHit(0, 0, {}, 0, 1000)};
        COL_fn_vCountImpacts(&w.o, hits, 2);
        for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(w.info.auwCounters[k], k == c.counter ? 1 : 0) << c.strength;
    }

    struct Gate {
        const char* what;
        OBJ_fl_Identity identity;
        uint8_t flags;
        bool counts;
        bool kinds;
    };
    const Gate gates[] = {
        {"both enabled", OBJ_k_Id_Extended | OBJ_k_Id_CollisionInfo, 0x22, true, true},
        {"counting only", OBJ_k_Id_Extended | OBJ_k_Id_CollisionInfo, 0x02, true, false},
        {"kinds only", OBJ_k_Id_Extended | OBJ_k_Id_CollisionInfo, 0x20, false, true},
        {"no identity bit", OBJ_k_Id_Extended, 0x22, false, false},
    };
    for (const Gate& g : gates) {
        SCOPED_TRACE(g.what);
        WsObject w;
        w.o.m_ulIdentity = g.identity;
        w.info.ucFlagB = g.flags;
        const COL_st_Hit hit = wsHit(1, 0, {}, 6, 100);
        COL_fn_vCountImpacts(&w.o, &hit, 1);
        EXPECT_EQ(w.info.auwCounters[0], g.counts ? 1 : 0);
        EXPECT_EQ(w.info.ucImpactKindCount, g.kinds ? 1 : 0);
    }
    // A record missing behind the identity bit is not read.
    WsObject w;
    w.e.pstCollisionInfo = nullptr;
    const COL_st_Hit hit = wsHit(1, 0, {}, 6, 100);
    // These two calls carry no expectation: returning without reading through the null pointer is
    // what is being tested.
    COL_fn_vCountImpacts(&w.o, &hit, 1);
    COL_fn_vCountImpacts(nullptr, &hit, 1);

    // A counter stops at its largest value.
    WsObject full;
    // One more would wrap a 16-bit counter round to 0.
    full.info.auwCounters[0] = 0xFFFF;
    COL_fn_vCountImpacts(&full.o, &hit, 1);
    EXPECT_EQ(full.info.auwCounters[0], 0xFFFF);
}

TEST(ShapeWorkspace, KeepsThreeDistinctKindsInArrivalOrder) {
    WsObject w;
    const COL_st_Hit hits[] = {wsHit(1, 0, {}, 4), wsHit(1, 0, {}, 4), wsHit(1, 0, {}, 2),
                               wsHit(0, 0, {}, 8), wsHit(1, 0, {}, 9), wsHit(1, 0, {}, 1)};
    // Kind 4 is stored once despite its repeat, 2 follows, the invalid 8 is skipped, and 9 takes
    // the last of the three places.
    COL_fn_vCountImpacts(&w.o, hits, 6);
    EXPECT_EQ(w.info.ucImpactKindCount, 3);
    EXPECT_EQ(w.info.aucImpactKinds[0], 4);
    EXPECT_EQ(w.info.aucImpactKinds[1], 2);
    EXPECT_EQ(w.info.aucImpactKinds[2], 9);   // the fourth kind, 1, is not remembered
}

TEST(ShapeWorkspace, HitListQueries) {
    const COL_st_Hit hits[] = {wsHit(0, 0, {}, 7, 0, 50), wsHit(1, 0, {}, 3, 0, -2), wsHit(1, 0, {}, 3, 0, 4)};
    EXPECT_EQ(COL_fn_fLargestHitValue(hits, 3), 4.0f);   // the invalid 50 is not read
    // With two hits the one valid value is -2, so the search must not start from 0. Zero is the
    // answer when no valid hit is left, as in the next line.
    EXPECT_EQ(COL_fn_fLargestHitValue(hits, 2), -2.0f);
    EXPECT_EQ(COL_fn_fLargestHitValue(hits, 1), 0.0f);
    // The kind 7 belongs to the invalid hit, so the valid ones agree on 3.
    EXPECT_FALSE(COL_fn_bHitsMixKinds(hits, 3));
    const COL_st_Hit mixed[] = {wsHit(1, 0, {}, 3), wsHit(1, 0, {}, 5)};
    EXPECT_TRUE(COL_fn_bHitsMixKinds(mixed, 2));
    EXPECT_FALSE(COL_fn_bHitsMixKinds(mixed, 1));
}

// ---- Relocation ------------------------------------------------------------------------------
const void* g_apvWsOld[3];

void WsRelocateAll(uint32_t) { COL_fn_vRelocateShapeWorkspace(); }

// The hole is taken before the workspace is created, so that compaction has room to move its three
// blocks. Marks written into both arrays beforehand show that the contents travel along.
bool WsCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    COL_fn_vCreateShapeWorkspace();
    COL_st_ShapeWorkspace* w = COL_g_pstShapeWorkspace;
    w->pstPrimitives[15].m_afGeometry[2] = 6.5f;
    w->pucSecond[447] = 0x5A;
    w->ulSelectedCount = 3;
    // Old addresses are kept for comparison; after the compaction nothing may be read through
    // them.
    g_apvWsOld[0] = w;
    g_apvWsOld[1] = w->pstPrimitives;
    g_apvWsOld[2] = w->pucSecond;
    compactionkit::compactThroughHole(hole, WsRelocateAll);
    // The local pointer is stale after the move, so it is loaded again from the global that the
    // relocation updated.
    w = COL_g_pstShapeWorkspace;
    KIT_CHECK(w != g_apvWsOld[0], "the workspace moved");
    KIT_CHECK(w->pstPrimitives != g_apvWsOld[1], "its primitives moved");
    KIT_CHECK(w->pucSecond != g_apvWsOld[2], "its second array moved");
    KIT_CHECK(w->pstPrimitives[15].m_afGeometry[2] == 6.5f);
    KIT_CHECK(w->pucSecond[447] == 0x5A);
    KIT_CHECK(w->ulSelectedCount == 0, "a selection of moved shapes is dropped");
    MEM_g_stServices = MEM_k_stDefaultServices;
    COL_fn_vDeleteShapeWorkspace();
    char message[256];
    KIT_CHECK(MEM_fn_bCheckHeap(message, sizeof(message)));
    return compactionkit::checksHeld();
}

TEST(ShapeWorkspace, CompactionMovesTheWorkspaceAndItsArrays) { KIT_EXPECT_PASSES_IN_CHILD(WsCompactAndCheck); }

}  // namespace
