// Skeletons through their loader: node and entry searches, children, node
// matrices, and the records that are refused.
#include <cmath>

#include "engine/rendering/models/detail/GRO_JointList.h"
#include "engine/foundation/math/MATH.h"
#include "tests/engine/rendering/models/model/ModelKit.h"

namespace {

using modelkit::ModelTest;
namespace modw = modelwriters;

// Nodes: 0 root (id 10), 1 child of 0 (id 11), 2 root (id 12), 3 child of 0
// (id 11 again), 4 child of 1 (id 14).
modw::Skeleton skel_sample() {
    // Five nodes in a fixed shape that the later tests count on: 0 and 2 are roots, 1 and 3 hang
    // under 0, and 4 hangs under 1. Changing an id, parent or position here shifts the expected
    // numbers in nearly every test below.
    modw::Skeleton s;
    const uint32_t ids[] = {10, 11, 12, 11, 14};
    const uint8_t parents[] = {255, 0, 255, 0, 1};
    for (int i = 0; i < 5; ++i) {
        modw::SkeletonNode n;
        n.id = ids[i];
        n.parent = parents[i];
        // Flags equal the index, so the joint list test can tell which bits preparation sets and
        // which it clears.
        n.flags = uint8_t(i);
        n.position[0] = float(i + 1);
        // Element 12 comes back as the x of the bind matrix's translation, so node 2 is expected
        // to read 2.0 there.
        n.bind[12] = float(i);
        s.nodes.push_back(n);
    }
    // Node 1 turns a quarter about z.
    s.nodes[1].rotation[2] = std::sqrt(0.5f);
    // A quaternion holds the sine and cosine of half the angle: z = w = sqrt(0.5) is a half angle
    // of 45 degrees, so 90 in full.
    s.nodes[1].rotation[3] = std::sqrt(0.5f);
    modw::SkeletonEntry e;
    e.id = 100;
    e.secondId = 200;
    e.thirdId = 300;
    // Both entries share second id 200, so a search by it has to settle on the first; the first
    // and third ids are made distinct below.
    s.entries = {e, e};
    s.entries[1].id = 101;
    s.entries[1].thirdId = 301;
    modw::SkeletonPoint p;
    p.id = 55;
    // The six values are read as two vectors of three, so index 5 arrives as z of the second one.
    p.values[5] = 2.5f;
    s.points = {p};
    return s;
}

// Owns at most one loaded skeleton at a time, through the single reference that load() requests.
class SkeletonTest : public ModelTest {
protected:
    // Returns null when the loader refuses the record. The pointer is also kept for TearDown, so a
    // second load within one test needs fresh() first, or the earlier reference would be lost.
    GRO_st_Skeleton* load(const modw::Skeleton& s) {
        openModels({skeletonEntry(modelkit::kSkeletonKey, s)});
        void* result = nullptr;
        LOA_fn_bRequestLoad(modelkit::kSkeletonKey, LOA_k_AddReference, 0, &result);
        LOA_fn_vFlush();
        skeleton = static_cast<GRO_st_Skeleton*>(result);
        return skeleton;
    }
    // The skeleton goes before the base teardown, because that one compares the live skeleton
    // count with the count taken in SetUp.
    void TearDown() override {
        GRO_fn_vReleaseSkeleton(skeleton);
        ModelTest::TearDown();
    }
    // A new loader and bigfile for the next case.
    void fresh() {
        // The pointer is cleared after the teardown because gtest runs TearDown once more at the
        // end of the test, which would otherwise release the same skeleton twice. SetUp also takes
        // a new live count for the next case.
        TearDown();
        skeleton = nullptr;
        ModelTest::SetUp();
    }
    GRO_st_Skeleton* skeleton = nullptr;
};

TEST_F(SkeletonTest, ALoadedSkeletonHoldsItsNodesEntriesAndPoints) {
    GRO_st_Skeleton* s = load(skel_sample());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_uwReferenceCount, 1);
    EXPECT_EQ(s->m_ucNodeCount, 5);
    EXPECT_EQ(s->m_ucEntryCount, 2);
    ASSERT_EQ(s->m_ucPointCount, 1);
    EXPECT_EQ(s->m_pstPoints[0].m_ulId, 55u);
    EXPECT_FLOAT_EQ(s->m_pstPoints[0].m_stSecond.z, 2.5f);
    EXPECT_EQ(s->pstNodes()[3].m_ucFlags, 3);
    EXPECT_FLOAT_EQ(s->pstNodes()[3].m_fScale, 1.0f);
    EXPECT_FLOAT_EQ(s->pstNodes()[4].m_stLocalPosition.x, 5.0f);
    EXPECT_FLOAT_EQ(s->pstNodes()[2].m_stBind.T.x, 2.0f);
    EXPECT_EQ(s->m_pstJointList, nullptr);

    EXPECT_EQ(GRO_fn_ucFindSkeletonNode(s, 11), 1) << "the first occurrence";
    EXPECT_EQ(GRO_fn_ucFindSkeletonNode(s, 99), GRO_C_NoNode);
    EXPECT_EQ(GRO_fn_pstFindSkeletonNode(s, 14), &s->pstNodes()[4]);
    EXPECT_EQ(GRO_fn_ucFindSkeletonEntry(s, 101), 1);
    EXPECT_EQ(GRO_fn_ucFindSkeletonEntrySecond(s, 200), 0);
    EXPECT_EQ(GRO_fn_ucFindSkeletonEntryThird(s, 301), 1);
    // 300 exists only as a third id, so this shows that each search looks at its own id field.
    EXPECT_EQ(GRO_fn_ucFindSkeletonEntry(s, 300), GRO_C_NoEntry);
    EXPECT_EQ(GRO_fn_pstFindSkeletonEntry(s, 100), &s->m_astEntries[0]);
    // Only the count is changed; the entry with id 100 is still in the array, so the search has to
    // respect the count.
    s->m_ucEntryCount = 0;
    EXPECT_EQ(GRO_fn_ucFindSkeletonEntry(s, 100), GRO_C_NoEntry) << "no tagged entries";
}

TEST_F(SkeletonTest, ChildrenComeInAscendingOrder) {
    GRO_st_Skeleton* s = load(skel_sample());
    ASSERT_NE(s, nullptr);
    // Parent 5 is the first index past the nodes. Roots 0 and 2 store 255 as their parent, yet
    // asking for the children of 255 must not list them.
    struct Case {
        uint8_t parent;
        std::vector<uint8_t> children;
    } cases[] = {{0, {1, 3}}, {1, {4}}, {2, {}}, {4, {}}, {5, {}}, {255, {}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> got;
        // The next-child call takes neither parent nor position: it continues the walk begun by
        // the latest first-child call.
        for (uint8_t i = GRO_fn_ucFirstChild(s, c.parent); i != GRO_C_NoNode; i = GRO_fn_ucNextChild(s)) got.push_back(i);
        EXPECT_EQ(got, c.children) << int(c.parent);
        EXPECT_EQ(GRO_fn_ucNextChild(s), GRO_C_NoNode) << "stays ended";
    }
    // This form gets the previous child and the parent as arguments: after 1 under node 0 comes 3,
    // since 2 is a root.
    EXPECT_EQ(GRO_fn_ucNextChildAfter(s, 1, 0), 3);
    EXPECT_EQ(GRO_fn_ucNextChildAfter(s, 3, 0), GRO_C_NoNode);
    EXPECT_FALSE(GRO_fn_bIsLastChild(s, 1));
    EXPECT_TRUE(GRO_fn_bIsLastChild(s, 3));
    EXPECT_TRUE(GRO_fn_bIsLastChild(s, 0)) << "a root";
    EXPECT_TRUE(GRO_fn_bIsLastChild(s, 9)) << "past the count";
}

// Compares all sixteen elements with an absolute tolerance, as the rotation built from sqrt(0.5)
// is not exact in floats.
bool skel_near(const MATH_st_Matrix& a, const MATH_st_Matrix& b) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(MATH_fn_pfMatrix(&a)[i] - MATH_fn_pfMatrix(&b)[i]) > 1e-5f) return false;
    return true;
}

TEST_F(SkeletonTest, NodeMatricesChainTheLocalTransforms) {
    GRO_st_Skeleton* s = load(skel_sample());
    ASSERT_NE(s, nullptr);
    MATH_st_Matrix chain, rest, local;
    // The chain covers a node's ancestors without the node itself, which leaves nothing but the
    // identity for a root.
    GRO_fn_vGetNodeParentChain(s, 0, &chain);
    EXPECT_TRUE(skel_near(chain, MATH_g_stIdentityMatrix)) << "a root's chain";
    GRO_fn_vGetNodeRestMatrix(s, 0, &rest);
    GRO_fn_vGetNodeLocalMatrix(s, 0, &local);
    EXPECT_TRUE(skel_near(rest, local)) << "a root's rest matrix";
    // Node 4 at (5, 0, 0) in node 1, which turns a quarter about z and
    // stands at (2, 0, 0) in node 0 at (1, 0, 0): model position (1+2, 5, 0).
    GRO_fn_vGetNodeRestMatrix(s, 4, &rest);
    EXPECT_NEAR(rest.T.x, 3.0f, 1e-5f);
    EXPECT_NEAR(rest.T.y, 5.0f, 1e-5f);
    EXPECT_NEAR(rest.T.z, 0.0f, 1e-5f);
    // The ancestors of node 4 are 1 and 0, whose x positions add up to 2 + 1 = 3.
    GRO_fn_vGetNodeParentChain(s, 4, &chain);
    EXPECT_NEAR(chain.T.x, 3.0f, 1e-5f);
}

TEST(SkeletonMath, TheSseTransposeSwapsRowsAndColumns) {
    MATH_st_Matrix m, t, back;
    // The values 1, 4, 7 up to 46 all differ and are exact in floats, so a misplaced element shows
    // and plain equality is enough.
    for (int i = 0; i < 16; ++i) MATH_fn_pfMatrix(&m)[i] = float(i * 3 + 1);
    MATH_fn_vTransposeMatrixSse(&m, &t);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(MATH_fn_pfMatrix(&t)[4 * r + c], MATH_fn_pfMatrix(&m)[4 * c + r]);
    // With source and destination the same matrix, the routine must not overwrite elements it has
    // yet to read. Transposing twice has to give back the original bytes.
    back = t;
    MATH_fn_vTransposeMatrixSse(&back, &back);
    EXPECT_EQ(std::memcmp(&back, &m, sizeof(m)), 0) << "in place";
}

TEST_F(SkeletonTest, DamagedSkeletonsAreRefusedWithNothingKept) {
    // Each case spoils one thing in a new sample. With nodes 0 to 4, parent 5 is the first index
    // out of range; giving node 0 the parent 4 closes the loop 0, 4, 1, 0; and a written node
    // count of 6 claims one more than the five stored.
    struct Case {
        const char* what;
        std::function<void(modw::Skeleton&)> damage;
    } cases[] = {
        {"nine tagged entries", [](modw::Skeleton& s) { s.entries.resize(9); }},
        {"a parent at the node count", [](modw::Skeleton& s) { s.nodes[4].parent = 5; }},
        {"a parent cycle", [](modw::Skeleton& s) { s.nodes[0].parent = 4; }},
        {"a node to itself", [](modw::Skeleton& s) { s.nodes[2].parent = 2; }},
        {"a node count past the data", [](modw::Skeleton& s) { s.nodeCountWritten = 6; }},
        {"an entry count past the data", [](modw::Skeleton& s) { s.entryCountWritten = 3; }},
        {"a joint list driving more than its entries",
         [](modw::Skeleton& s) {
             // This flag puts a joint list in the record; without it the damage below would not be
             // read.
             s.extraFlags = 1;
             s.joints.entries.resize(1);
             s.joints.driven = 2;
         }},
        {"a joint naming a node past the count",
         [](modw::Skeleton& s) {
             s.extraFlags = 1;
             s.joints.entries.resize(2);
             // One past the last node, 4.
             s.joints.entries[1].node = 5;
         }},
        {"joint entries past the data",
         [](modw::Skeleton& s) {
             s.extraFlags = 1;
             s.joints.entries.resize(2);
             // The written count claims three entries where two are stored.
             s.joints.entryCountWritten = 3;
         }},
        {"extra joint entries past the data",
         [](modw::Skeleton& s) {
             s.extraFlags = 1;
             s.joints.hasExtra = true;
             s.joints.extra.resize(1);
             s.joints.extraCountWritten = 2;
         }},
    };
    // The refusals report errors that are expected here, so reporting is quiet until the loop is
    // done.
    DBG_fn_vSetErrorsQuiet(true);
    for (const Case& c : cases) {
        fresh();
        modw::Skeleton s = skel_sample();
        c.damage(s);
        EXPECT_EQ(load(s), nullptr) << c.what;
        EXPECT_EQ(GRO_g_ulLiveSkeletons, liveSkeletons) << c.what;
    }
    DBG_fn_vSetErrorsQuiet(false);
    // An undamaged sample must still load after all the refusals.
    fresh();
    modw::Skeleton cut = skel_sample();
    cut.extraFlags = 0;   // a flags word without the record reads
    EXPECT_NE(load(cut), nullptr);
}

// Joints over the sample's nodes: node 2 (a root) driven, then nodes 1 and
// 4 following it.
modw::Skeleton skel_withJoints() {
    modw::Skeleton s = skel_sample();
    s.extraFlags = 1;
    // The driven entries come first in the list, so this one count separates entry 0 from the free
    // entries 1 and 2.
    s.joints.driven = 1;
    modw::JointEntry driven;
    driven.node = 2;
    driven.angleLimit = 0.25f;   // not given: flags bit 1 clear
    modw::JointEntry first;
    first.node = 1;
    // Bit 1 makes the angle limit count, so 0.5 is kept for this entry.
    first.flags = 0x02;
    first.mask = 0x10;
    first.angleLimit = 0.5f;
    modw::JointEntry second;
    second.node = 4;
    second.flags = 0x04;
    second.mask = 0x01;
    // Its inverse, 1 / 4 = 0.25, is what the prepared entry is expected to hold.
    second.values[0] = 4.0f;
    second.values[3] = 7.0f;   // value 4, stored last
    s.joints.entries = {driven, first, second};
    s.joints.hasExtra = true;
    modw::JointExtraEntry x;
    x.first = 3;
    x.b = 1.5f;
    x.word2 = 0xC0FFEE;
    s.joints.extra = {x, x};
    return s;
}

TEST_F(SkeletonTest, AJointListIsReadAndPreparedFromTheNodes) {
    GRO_st_Skeleton* s = load(skel_withJoints());
    ASSERT_NE(s, nullptr);
    const GRO_st_JointList* l = s->m_pstJointList;
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_ucEntryCount, 3);
    EXPECT_EQ(l->m_ucDrivenCount, 1);
    EXPECT_EQ(l->m_ucCombinedFlags, 0x06) << "the free entries' flags";
    // The masks of the two free entries joined: 0x10 | 0x01 = 0x11.
    EXPECT_EQ(l->m_ulCombinedMasks, 0x11u);
    const float half = std::sqrt(0.5f);
    // Expected values by entry, not by node: entries 0, 1, 2 stand for nodes 2, 1, 4. The rest
    // length is the length of the node's local position, 3, 2 and 5. Without a given limit the
    // angle is pi, with cosine -1.
    struct Case {
        uint8_t parentEntry;
        float angle, cosine, inverse, restLength;
        MATH_st_Quaternion rest;
    } cases[] = {
        // The driven root's parent is its node's parent: none.
        {255, 3.1415927f, -1.0f, 1.0f, 3.0f, {0, 0, 0, 1}},
        // Node 1's parent node 0 is in no entry: entry 0.
        {0, 0.5f, std::cos(0.5f), 1.0f, 2.0f, {0, 0, half, half}},
        // Node 4's parent node 1 is entry 1's.
        {1, 3.1415927f, -1.0f, 0.25f, 5.0f, {0, 0, 0, 1}},
    };
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GRO_st_JointEntry& e = l->m_pstEntries[i];
        EXPECT_EQ(e.m_ucParentEntry, cases[i].parentEntry);
        EXPECT_FLOAT_EQ(e.m_fAngleLimit, cases[i].angle);
        EXPECT_NEAR(e.m_fCosAngleLimit, cases[i].cosine, 1e-6f);
        EXPECT_FLOAT_EQ(e.m_fInverseValue1, cases[i].inverse);
        EXPECT_FLOAT_EQ(e.m_fRestLength, cases[i].restLength);
        EXPECT_NEAR(e.m_stRestOrientation.z, cases[i].rest.z, 1e-6f);
        EXPECT_NEAR(e.m_stRestOrientation.w, cases[i].rest.w, 1e-6f);
    }
    EXPECT_FLOAT_EQ(l->m_pstEntries[2].m_afValues[3], 7.0f) << "value 4 is stored after value 7";
    ASSERT_NE(l->m_pstExtra, nullptr);
    ASSERT_EQ(l->m_pstExtra->m_uwCount, 2);
    // The second entry is checked because it is read correctly only if the first was consumed at
    // its full size.
    EXPECT_EQ(l->m_pstExtra->m_pstEntries[1].m_ucFirst, 3);
    EXPECT_FLOAT_EQ(l->m_pstExtra->m_pstEntries[1].m_fSecond, 1.5f);
    EXPECT_EQ(l->m_pstExtra->m_pstEntries[1].m_ulSecond, 0xC0FFEEu);

    // Node flags as loaded were their index; the list sets bit 1, bit 2 for
    // driven nodes and bit 3 for leaves; freeing it clears bits 1 and 2.
    struct Flags {
        // Node 4 loads as 0x04 and becomes 0x0A: bits 1 and 3 set, bit 2 cleared because it is not
        // driven. Node 3 is in no entry, so it gets no leaf bit, yet freeing still takes its
        // loaded bit 1: 0x03 becomes 0x01.
        uint8_t node, prepared, freed;
    } flags[] = {{0, 0, 0}, {1, 0x03, 0x01}, {2, 0x0E, 0x08}, {3, 0x03, 0x01}, {4, 0x0A, 0x08}};
    for (const Flags& f : flags) EXPECT_EQ(s->pstNodes()[f.node].m_ucFlags, f.prepared) << int(f.node);
    GRO_fn_vFreeJointList(s);
    EXPECT_EQ(s->m_pstJointList, nullptr);
    for (const Flags& f : flags) EXPECT_EQ(s->pstNodes()[f.node].m_ucFlags, f.freed) << int(f.node);
}

TEST_F(SkeletonTest, TheJointListsExtraListIsReadOnlyWhenFlagged) {
    struct Case {
        const char* what;
        bool hasExtra;
        uint32_t extraFlags;
        bool list;
        uint16_t count;
    } cases[] = {
        {"no extra list", false, 1, false, 0},
        {"an extra list without entries", true, 0, true, 0},
        {"an extra list of two", true, 1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        modw::Skeleton w = skel_withJoints();
        w.joints.hasExtra = c.hasExtra;
        // This is the joint list's own flags word, separate from the skeleton's. At 0 the list
        // exists but has no entries, even though the writer was given two.
        w.joints.extraFlags = c.extraFlags;
        GRO_st_Skeleton* s = load(w);
        ASSERT_NE(s, nullptr);
        const GRO_st_JointExtraList* x = s->m_pstJointList->m_pstExtra;
        ASSERT_EQ(x != nullptr, c.list);
        if (!x) continue;
        EXPECT_EQ(x->m_uwCount, c.count);
        EXPECT_EQ(x->m_pstEntries != nullptr, c.count != 0);
    }
}

TEST_F(SkeletonTest, EveryTruncationIsRefused) {
    // The sample with joints is used so that the cuts also fall inside the joint list and its
    // extra list.
    const std::vector<uint8_t> whole = modw::writeSkeletonData(skel_withJoints());
    DBG_fn_vSetErrorsQuiet(true);
    // Steps of 5 from 1 give lengths 1, 6, 11, 16, which meet every offset within a four-byte
    // word. The full length is never tried.
    for (size_t n = 1; n < whole.size(); n += 5) {
        fresh();
        bigbuild::Entry e;
        e.key = modelkit::kSkeletonKey;
        e.type = GRO_C_SkeletonType;
        // The entry is built by hand because skeletonEntry() would write the whole record. The
        // fixture's pointer stays null, and the teardown inside fresh() checks that the previous
        // cut left no skeleton alive.
        e.payload.assign(whole.begin(), whole.begin() + long(n));
        openModels({e});
        void* result = nullptr;
        LOA_fn_bRequestLoad(modelkit::kSkeletonKey, LOA_k_AddReference, 0, &result);
        LOA_fn_vFlush();
        EXPECT_EQ(result, nullptr) << n;
    }
    DBG_fn_vSetErrorsQuiet(false);
}

}  // namespace
