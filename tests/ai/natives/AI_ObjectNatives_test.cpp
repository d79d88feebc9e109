// The current-object natives called by id: flag words, transform, distance
// classes, reference objects, text visuals, objects made here and collected
// in a radius, and the neutral answers of a bare object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/game/world/WOR.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

using nativekit::Call;

// The all-ones word has several uses here: a slot number out of range, the answer of some natives
// that find nothing, and the value of an array handle not yet allocated.
constexpr AI_Word kNone = 0xFFFFFFFFu;

// Natives take and return plain words, so a float argument or result passes through these
// conversions and never through an integer cast, which would change the value.
AI_Word ObjF(float f) { return AI_fn_ulFloatWord(f); }
float ObjFloat(AI_Word w) { return AI_fn_fWordFloat(w); }
// The word stands for an address, so the variable behind it must live until the call has returned.
AI_Word ObjPtr(const void* p) { return AI_fn_ulPointerWord(p); }

// Builds the scratch area, object table, string pool, engine record and handle table anew for each
// test. The current object starts at (1, 2, 3) with a position block and nothing more, and many
// expected values below are worked out from that point.
class AiObjectNativesTest : public ::testing::Test {
protected:
    // The order matters: Make needs the object table, and the current object can be stored only
    // once the engine record exists.
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
        m_current = Make({1.0f, 2.0f, 3.0f});
        // The natives under test get no object argument; they act on this pointer. A test aims
        // them at another object by overwriting it.
        AI_g_pstEngine->m_pstCurrentObject = m_current;
    }
    void TearDown() override {
        // The global is cleared before the world is freed, so the object releases below cannot
        // reach a freed world through the object service.
        if (m_world) {
            WOR_g_pstCurrentWorld = nullptr;
            WOR_fn_vFreeWorldRecord(m_world);
        }
        for (OBJ_cl_GameObject* o : m_objects) {
            // A test may already have lost an object from the table, and such an entry must not be
            // released a second time.
            if (!OBJ_fn_bIsLiveObject(o)) continue;
            // References taken during the test may still be counted. Setting the count to one
            // makes the single release below the last one.
            o->m_uwReferenceCount = 1;
            OBJ_fn_vReleaseGameObject(o, 0);
        }
        // The tables and pools close after the object releases, because releasing an object still
        // needs them.
        AI_fn_vFreeHandleTable();
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
        AI_fn_vFreeTempStringPool();
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        BAS_fn_vFreeScratchArea();
    }

    // An object of the table at the position (a position block only).
    OBJ_cl_GameObject* Make(const MATH_st_Vector& p, OBJ_fl_Identity identity = OBJ_k_Id_Position) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        EXPECT_NE(o, nullptr);
        // The identity goes first because the change operation provides the position block that
        // the next call writes to; an object with no identity bits has a null transform.
        OBJ_fn_vChangeIdentityFlags(o, identity);
        OBJ_fn_vSetPosition(o, &p);
        m_objects.push_back(o);
        return o;
    }

    // A current world the object service names; its all-objects table holds
    // the objects given.
    WOR_cl_World* MakeWorld() {
        // Call this once per test at most, since m_world holds a single world and TearDown frees
        // just that one.
        m_world = WOR_fn_poNewWorld(0);
        WOR_g_pstCurrentWorld = m_world;
        return m_world;
    }

    static MATH_st_Vector Vector(AI_Word word) {
        MATH_st_Vector v;
        std::memcpy(&v, AI_fn_pWordPointer(word), sizeof v);
        return v;
    }
    // Calls a native with a vector result buffer first.
    MATH_st_Vector CallVector(uint32_t id, std::vector<AI_Word> words = {}) {
        // The buffer starts at -7 so that a native which returns without writing it fails the
        // checks, even those that expect a zero vector.
        m_out = {-7.0f, -7.0f, -7.0f};
        // The caller's words move up by one: CallVector(0x11F, {2}) calls the native with the
        // buffer's address and then 2.
        words.insert(words.begin(), ObjPtr(&m_out));
        Call(id, words);
        return m_out;
    }

    OBJ_cl_GameObject* m_current = nullptr;
    WOR_cl_World* m_world = nullptr;
    std::vector<OBJ_cl_GameObject*> m_objects;
    MATH_st_Vector m_out{};
    // The lambda reads the global at each call, so the service answers null until MakeWorld runs.
    // As a member it outlives TearDown, and the releases there still go through it.
    servicekit::Scoped<OBJ_st_WorldServices> m_services{OBJ_g_stWorldServices, OBJ_k_stDefaultWorldServices, OBJ_st_WorldServices{.m_pfnCurrentWorld = [] { return WOR_g_pstCurrentWorld; }}};
};

// The checks are non-fatal, so one failure still reports the other components. A NaN component
// fails too, as it is within no tolerance.
void ObjExpectVector(const MATH_st_Vector& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// ---- Flag words ----

TEST_F(AiObjectNativesTest, ControlAndUserFlagsActOnTheirBytes) {
    // The first word gives the bits and the second the mask. Only 0x08 is asked for here, yet both
    // bits of 0x18 come back set.
    Call(0xFC, {0x08, 0x08});
    EXPECT_EQ(m_current->m_ucRuntimeFlags & 0x18, 0x18) << "the deletion bit brings its deferral";
    // The query answers 1 and not the matching bit 0x10, so its result is a plain yes or no.
    EXPECT_EQ(Call(0xFD, {0x10}), 1u);
    Call(0xFC, {0x00, 0x18});
    EXPECT_EQ(m_current->m_ucRuntimeFlags & 0x18, 0);
    EXPECT_EQ(Call(0xFD, {0x18}), 0u);

    m_current->m_ucStateFlags = 0x81;
    // The new byte is the old one without the mask bits, joined with the value: 0x81 less 0x80 is
    // 0x01, and with 0x02 it is 0x03. The value is not cut to the mask, so 0x02 is set although
    // the mask leaves it out.
    Call(0x11C, {0x02, 0x80});
    EXPECT_EQ(m_current->m_ucStateFlags, 0x03);
    EXPECT_EQ(Call(0x11D, {0x80}), 0u);
    EXPECT_EQ(Call(0x11D, {0x02}), 1u);
}

TEST_F(AiObjectNativesTest, IdentityAndStatusGoThroughTheirChangeOperations) {
    Call(0xFA, {OBJ_k_Id_AIInstance, OBJ_k_Id_AIInstance});
    EXPECT_TRUE(m_current->m_ulIdentity & OBJ_k_Id_AIInstance);
    EXPECT_TRUE(m_current->m_uwStatus & OBJ_k_St_AIDriven) << "the change operation's side effect";
    EXPECT_EQ(Call(0xFB, {OBJ_k_Id_AIInstance}), 1u);
    Call(0xFA, {0, OBJ_k_Id_AIInstance});
    EXPECT_FALSE(m_current->m_ulIdentity & OBJ_k_Id_AIInstance);
    EXPECT_EQ(m_current->m_pstAIInstance, nullptr);
    EXPECT_TRUE(m_current->m_ulIdentity & OBJ_k_Id_Position) << "the bits outside the mask stay";

    // One call can set and clear: both bits are in the mask but only the first is in the value, so
    // Inactive goes on and AlwaysActive goes off.
    Call(0xFE, {OBJ_k_St_Inactive, OBJ_k_St_Inactive | OBJ_k_St_AlwaysActive});
    EXPECT_EQ(Call(0xFF, {OBJ_k_St_Inactive}), 1u);
    EXPECT_EQ(Call(0xFF, {OBJ_k_St_AlwaysActive}), 0u);
}

// ---- Transform ----

TEST_F(AiObjectNativesTest, SettingTheGroupLeadersPositionMovesEveryMemberByTheOffset) {
    OBJ_cl_GameObject* a = Make({10.0f, 0.0f, 0.0f});
    // This member has a matrix while the other has a position block alone, so the move is checked
    // on both forms of transform.
    OBJ_cl_GameObject* b = Make({0.0f, 10.0f, 0.0f}, OBJ_k_Id_Position | OBJ_k_Id_Matrix);
    OBJ_fn_vChangeIdentityFlags(m_current, m_current->m_ulIdentity | OBJ_k_Id_LinkedObjects);
    ASSERT_NE(m_current->m_pstExtended, nullptr);
    // Raw storage aligned for the record, with room for two more pointers because the group lists
    // three entries.
    alignas(OBJ_st_LinkedObjects) unsigned char block[sizeof(OBJ_st_LinkedObjects) + 2 * sizeof(void*)] = {};
    auto* group = reinterpret_cast<OBJ_st_LinkedObjects*>(block);
    group->uwObjectCount = 3;
    group->apvEntries[0] = a;
    group->apvEntries[1] = m_current;   // the leader among its members moves once
    group->apvEntries[2] = b;
    m_current->m_pstExtended->pstLinkedObjects = group;
    // A member with bodies is told it moved.
    PHY_st_ActorRecord* body = nullptr;
    PHY_st_DynamicsObject dynamics{};
    dynamics.m_ucKind = PHY_k_DynamicsRigid;
    dynamics.m_stState.m_ppstBodies = &body;
    // The bit and the pointer are set by hand, not through the change operation, because the
    // dynamics record lives on this function's stack.
    a->m_ulIdentity |= OBJ_k_Id_Dynamics;
    a->m_pstDynamics = &dynamics;

    const MATH_st_Vector to{4.0f, 4.0f, 4.0f};   // offset (3, 2, 1)
    Call(0x103, {ObjPtr(&to)});
    EXPECT_EQ(dynamics.m_stState.m_ucSnapPending, 1);
    // The stack record must be detached before TearDown releases the object, or the release would
    // follow a pointer to memory that is gone.
    a->m_ulIdentity &= ~OBJ_k_Id_Dynamics;
    a->m_pstDynamics = nullptr;
    // The leader lands on the target itself. Had its own entry in the group moved it again by (3,
    // 2, 1), it would stand at (7, 6, 5).
    ObjExpectVector(*OBJ_fn_pGetPosition(m_current), 4.0f, 4.0f, 4.0f);
    // The others keep their place relative to the leader: (10, 0, 0) plus (3, 2, 1) is (13, 2, 1),
    // and (0, 10, 0) becomes (3, 12, 1).
    ObjExpectVector(*OBJ_fn_pGetPosition(a), 13.0f, 2.0f, 1.0f);
    ObjExpectVector(*OBJ_fn_pGetPosition(b), 3.0f, 12.0f, 1.0f);
    // The group block is a local too, so the object must let go of it before it is released.
    m_current->m_pstExtended->pstLinkedObjects = nullptr;
}

TEST_F(AiObjectNativesTest, PositionMatrixAndAxesReadWhatTheTransformHolds) {
    ObjExpectVector(CallVector(0x102), 1.0f, 2.0f, 3.0f);
    // Axes need a full matrix: none yet.
    ObjExpectVector(CallVector(0x105), 0.0f, 0.0f, 0.0f);
    // A quarter turn about Z with a scale of 2 on each axis, so a native that forgets to divide
    // the scale out of an axis gives 2 where 1 is expected.
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.X = {0.0f, 2.0f, 0.0f};
    m.Y = {-2.0f, 0.0f, 0.0f};
    m.Z = {0.0f, 0.0f, 2.0f};
    m.T = {5.0f, 6.0f, 7.0f};
    // The object had only a position until now; setting a matrix gives it the matrix bit as well.
    Call(0x155, {ObjPtr(&m)});
    ASSERT_TRUE(m_current->m_ulIdentity & OBJ_k_Id_Matrix);
    ObjExpectVector(CallVector(0x105), 0.0f, 1.0f, 0.0f);
    ObjExpectVector(CallVector(0x104), -1.0f, 0.0f, 0.0f);
    ObjExpectVector(CallVector(0x149), 2.0f, 2.0f, 2.0f);
    // The vector form answers the length of each axis, while this one answers a single number for
    // the whole scale.
    EXPECT_FLOAT_EQ(ObjFloat(Call(0x145)), 2.0f);
    MATH_st_Matrix read{};
    Call(0x154, {ObjPtr(&read)});
    // The comparison is byte for byte: the matrix must be stored and read back with its scale, not
    // rebuilt from normalised axes.
    EXPECT_EQ(std::memcmp(&read, &m, sizeof m), 0);
    // A matrix that is not finite is refused.
    MATH_st_Matrix bad = m;
    // One bad component is enough to refuse the whole matrix, and the position set before stays.
    bad.T.x = NAN;
    Call(0x155, {ObjPtr(&bad)});
    ObjExpectVector(*OBJ_fn_pGetPosition(m_current), 5.0f, 6.0f, 7.0f);
}

// The up axis is taken exactly; the old axis nearer to perpendicular to it
// (X when the old Z is nearly the new up, else Z) keeps its plane.
TEST_F(AiObjectNativesTest, SetUpAxisFollowsTheBranchOfTheAxisItKeeps) {
    struct Case {
        const char* name;
        MATH_st_Vector up;
        bool keepsX;
    };
    // The first up vector normalises to about (0, 0.196, 0.981), close to the old Z, so Z cannot
    // serve as the axis to keep. The second, about (0.287, 0.958, 0), is perpendicular to Z, so Z
    // stays.
    const Case cases[] = {
        {"near Z: X kept", {0.0f, 0.2f, 1.0f}, true},
        {"near Y: Z kept", {0.3f, 1.0f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MATH_st_Matrix start = MATH_g_stIdentityMatrix;
        start.X = {3.0f, 0.0f, 0.0f};   // a scale on X survives the turn
        start.T = {1.0f, 1.0f, 1.0f};
        // Each case starts again from this matrix, since the turn of the case before has changed
        // the axes.
        Call(0x155, {ObjPtr(&start)});
        Call(0x137, {ObjPtr(&c.up)});
        const MATH_st_Matrix& m = *OBJ_fn_pstMatrix(m_current);
        MATH_st_Vector n;
        MATH_fn_vNormalize(&n, &c.up);
        ObjExpectVector(m.Y, n.x, n.y, n.z);
        ObjExpectVector(m.T, 1.0f, 1.0f, 1.0f);
        // In the second case the new direction of X is about (0.958, -0.287, 0), and its old
        // length of 3 is put back, giving about (2.87, -0.86, 0).
        EXPECT_NEAR(MATH_fn_fVectorLength(&m.X), 3.0f, 1e-5f);
        EXPECT_NEAR(MATH_fn_fDotProduct(&m.X, &m.Y), 0.0f, 1e-5f);
        EXPECT_NEAR(MATH_fn_fDotProduct(&m.Z, &m.Y), 0.0f, 1e-5f);
        if (c.keepsX) {
            EXPECT_NEAR(m.X.z, 0.0f, 1e-5f) << "new Z = X x n, so the new X stays in the old X-Y plane";
            EXPECT_GT(m.X.x, 0.0f);
        } else {
            ObjExpectVector(m.Z, 0.0f, 0.0f, 1.0f);   // new X = n x Z, so Z is kept
        }
    }
}

// ---- Bounding volume and visual ----

TEST_F(AiObjectNativesTest, BoundingVolumeNativesReadTheBoxesTheIdentityHolds) {
    // Setting the bit through the change operation also provides the bounding volume that the
    // natives read.
    OBJ_fn_vChangeIdentityFlags(m_current, m_current->m_ulIdentity | OBJ_k_Id_WorldBox);
    ASSERT_NE(m_current->m_pstBoundingVolume, nullptr);
    // Each side is 4 long, so the centre is (1, 0, -1) and the diagonal is the root of 3 x 16 =
    // 48.
    const MATH_st_Vector lo{-1.0f, -2.0f, -3.0f}, hi{3.0f, 2.0f, 1.0f};
    // Cleared first so that the exact comparison below shows just the flag raised by writing the
    // box.
    m_current->m_ulChangeFlags = 0;
    Call(0x12C, {ObjPtr(&lo), ObjPtr(&hi)});
    EXPECT_EQ(m_current->m_ulChangeFlags, 0x80000000u);
    ObjExpectVector(CallVector(0x12A), -1.0f, -2.0f, -3.0f);
    ObjExpectVector(CallVector(0x115), 1.0f, 0.0f, -1.0f);
    EXPECT_FLOAT_EQ(ObjFloat(Call(0x12D)), 4.0f);
    EXPECT_FLOAT_EQ(ObjFloat(Call(0x12F)), 4.0f);
    EXPECT_FLOAT_EQ(ObjFloat(Call(0x11B)), std::sqrt(48.0f));
    // The oriented box exists only with its own bit.
    ObjExpectVector(CallVector(0x125), 0.0f, 0.0f, 0.0f);
    OBJ_fn_vChangeIdentityFlags(m_current, m_current->m_ulIdentity | OBJ_k_Id_OrientedBox);
    GEO_st_OrientedBox& box = m_current->m_pstBoundingVolume->stOrientedBox;
    box.stMatrix = MATH_g_stIdentityMatrix;
    box.stMatrix.X = {0.0f, 1.0f, 0.0f};
    box.stMatrix.Y = {-1.0f, 0.0f, 0.0f};
    box.stMatrix.T = {0.5f, 0.5f, 0.5f};
    // These are full side lengths: 0x125 answers half of each, (1, 2, 3), while 0x127 answers the
    // whole 2.
    box.stExtents = {2.0f, 4.0f, 6.0f};
    ObjExpectVector(CallVector(0x122), 0.0f, 1.0f, 0.0f);
    ObjExpectVector(CallVector(0x123), -1.0f, 0.0f, 0.0f);
    ObjExpectVector(CallVector(0x125), 1.0f, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(ObjFloat(Call(0x127)), 2.0f);
    ObjExpectVector(CallVector(0x129), 1.5f, 2.5f, 3.5f);   // the centre offset plus the position
}

TEST_F(AiObjectNativesTest, OpacityIsClampedAndRoundedToAByte) {
    OBJ_fn_vChangeIdentityFlags(m_current, m_current->m_ulIdentity | OBJ_k_Id_Visual);
    ASSERT_NE(m_current->m_pstVisual, nullptr);
    // With the second fade at its full 255, the product checked below depends on the opacity
    // alone: 128 gives 128 x 255 = 32640. The largest, 255 x 255 = 65025, still fits in 16 bits.
    m_current->m_pstVisual->m_ucFadeB = 255;
    struct Case {
        float alpha;
        uint8_t byte;
    };
    // 0.5 x 255 = 127.5 rounds up to 128 and 0.1 x 255 = 25.5 to 26. Values outside 0 to 1 are
    // clamped, and NaN ends at 0.
    for (const Case& c : {Case{0.5f, 128}, {1.0f, 255}, {7.0f, 255}, {0.0f, 0}, {-2.0f, 0}, {NAN, 0}, {0.1f, 26}}) {
        SCOPED_TRACE(c.alpha);
        Call(0x114, {ObjF(c.alpha)});
        EXPECT_EQ(m_current->m_pstVisual->m_ucFadeA, c.byte);
        EXPECT_EQ(m_current->m_pstVisual->m_uwFadeProduct, uint16_t(c.byte * 255));
        // Reading back gives the stored byte over 255, so 0.5 returns as about 0.502.
        EXPECT_FLOAT_EQ(ObjFloat(Call(0x132)), float(c.byte) / 255.0f);
    }
}

// ---- Distance classes and reference objects ----

TEST_F(AiObjectNativesTest, DistanceClassesAreTheFirstThresholdTheDistanceReaches) {
    struct Case {
        float distance;
        uint8_t cls;
    };
    // NaN ends in the last class, 15, the same as a distance far beyond the thresholds.
    const Case cases[] = {{0.25f, 0}, {0.1f, 0}, {1.0f, 3}, {6.0f, 13}, {1e20f, 15}, {NAN, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // One byte holds two classes of four bits. For a distance of 6 it goes from 0x33 to 0xD3
        // after the first native, which writes the upper half, and to 0xDD after the second, which
        // writes the lower.
        m_current->m_ucDistanceClasses = 0x33;
        Call(0x109, {ObjF(c.distance)});
        EXPECT_EQ(m_current->m_ucDistanceClasses, uint8_t((c.cls << 4) | 3));
        Call(0x10A, {ObjF(c.distance)});
        EXPECT_EQ(m_current->m_ucDistanceClasses, uint8_t((c.cls << 4) | c.cls));
    }
}

TEST_F(AiObjectNativesTest, ReferenceObjectsOutsideTheSlotsGiveTheFarValueAndTheZeroVector) {
    WOR_cl_World* w = MakeWorld();
    // The reference stands 3 above the current object in y, so the distance is 3 and the vector,
    // which points from the current object to the reference, is (0, 3, 0).
    w->m_apoAIObjectSlots[2] = Make({1.0f, 5.0f, 3.0f});
    EXPECT_FLOAT_EQ(ObjFloat(Call(0x11E, {2})), 3.0f);
    ObjExpectVector(CallVector(0x11F, {2}), 0.0f, 3.0f, 0.0f);
    // Slot 0 counts as outside, as do 8 and the all-ones word.
    for (AI_Word slot : {AI_Word(0), AI_Word(8), kNone}) {
        SCOPED_TRACE(slot);
        EXPECT_FLOAT_EQ(ObjFloat(Call(0x11E, {slot})), 999999.0f);
        ObjExpectVector(CallVector(0x11F, {slot}), 0.0f, 0.0f, 0.0f);
    }
}

// ---- Texts ----

// Every text native gives its string back to the pool, whether or not the
// object has a visual to show it.
TEST_F(AiObjectNativesTest, TextNativesReleaseTheirStringOnEveryPath) {
    for (bool visual : {false, true}) {
        SCOPED_TRACE(visual ? "with a visual" : "without a visual");
        if (visual) OBJ_fn_vChangeIdentityFlags(m_current, m_current->m_ulIdentity | OBJ_k_Id_Visual);
        for (uint32_t id : {0x121u, 0x14Eu, 0x120u, 0x14Bu}) {
            SCOPED_TRACE(id);
            const AI_Word text = nativekit::PoolText("score");
            // The slot is looked up before the call, because the native gives the string back and
            // the text must not be used afterwards.
            const int32_t slot = AI_fn_lPoolSlotOf(AI_fn_pWordAs<char>(text));
            const AI_Word result = Call(id, {text, 0, 0xFFFFFFFFu, ObjF(1.0f), ObjF(0.0f), ObjF(0.0f)});
            // The used bits are packed 32 to a word: slot 37 would be bit 5 of word 1. A zero bit
            // means the slot is free again.
            EXPECT_EQ((AI_g_pstTempStringPool->m_stAllocator.m_aulUsed[slot / 32] >> (slot % 32)) & 1u, 0u);
            // Some of these natives make an object and return it. It joins the list so that
            // TearDown releases it; a null result adds nothing.
            if (auto* made = AI_fn_pWordAs<OBJ_cl_GameObject>(result)) m_objects.push_back(made);
        }
        for (uint32_t id : {0x147u, 0x14Fu, 0x146u, 0x14Cu}) {
            SCOPED_TRACE(id);
            // The last character does not fit in one byte, so the text needs its full 16-bit
            // units.
            const AI_Word text = nativekit::PoolWide(u"sc\u00f6re \u4e00");
            const int32_t slot = AI_fn_lPoolSlotOf(AI_fn_pWordAs<char16_t>(text));
            const AI_Word result = Call(id, {text, 0, 0xFFFFFFFFu, ObjF(1.0f), ObjF(0.0f), ObjF(0.0f)});
            EXPECT_EQ((AI_g_pstTempStringPool->m_stAllocator.m_aulUsed[slot / 32] >> (slot % 32)) & 1u, 0u);
            if (auto* made = AI_fn_pWordAs<OBJ_cl_GameObject>(result)) m_objects.push_back(made);
        }
    }
    // A word naming no text changes nothing and fails nothing.
    Call(0x121, {0, 0, 0, ObjF(1.0f)});
}

TEST_F(AiObjectNativesTest, TextIntNativesMakeAndRelabelATextObject) {
    // The counter is global and may not start at zero, so the test compares against its value
    // before the call.
    const uint32_t made = OBJ_g_stTextCounts.m_ulCreated;
    auto* o = AI_fn_pWordAs<OBJ_cl_GameObject>(Call(0x14D, {42, 0, 0xFFFFFFFFu, ObjF(1.0f), ObjF(2.0f), ObjF(3.0f)}));
    ASSERT_NE(o, nullptr);
    m_objects.push_back(o);
    EXPECT_EQ(o->m_ulIdentity & 0x20Bu, 0x20Bu);
    ASSERT_NE(o->m_pstVisual, nullptr);
    // The relabelling native works on the current object, so the new text object has to become
    // that first.
    AI_g_pstEngine->m_pstCurrentObject = o;
    // A negative number travels as its unsigned word and is read back as signed.
    Call(0x150, {AI_Word(-12345), 0, 0xFFFFFFFFu, ObjF(1.0f), ObjF(0.0f), ObjF(0.0f)});
    EXPECT_NE(o->m_pstVisual->m_pstModel, nullptr);
    EXPECT_EQ(OBJ_g_stTextCounts.m_ulCreated, made + 1) << "relabelling makes no second object";
}

// ---- Objects made here and collected ----

TEST_F(AiObjectNativesTest, CreateHerePlacesTheObjectAtTheCurrentOneInTheActiveTable) {
    MakeWorld();
    auto* o = AI_fn_pWordAs<OBJ_cl_GameObject>(Call(0x10D, {0, kNone}));
    ASSERT_NE(o, nullptr);
    m_objects.push_back(o);
    ObjExpectVector(*OBJ_fn_pGetPosition(o), 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(o->m_ucTableStates & 0x0F, WOR_k_SlotActive);
    EXPECT_TRUE(o->m_uwStatus & OBJ_k_St_CreatedForAI);
    EXPECT_FALSE(o->m_uwStatus & OBJ_k_St_AIDriven);
    EXPECT_FALSE(o->m_uwStatus & 0x60u);
    // TearDown frees the world before it releases objects, so this one must leave the world's
    // tables while they still exist.
    WOR_fn_vRemoveGameObject(o, m_world);
}

class AiCollectInRadiusTest : public AiObjectNativesTest {
protected:
    // n objects with a game structure at x = distances[i], listed in the
    // world's all-objects table in that order, plus one without.
    void Fill(const std::vector<float>& distances) {
        WOR_cl_World* w = MakeWorld();
        for (size_t i = 0; i < distances.size(); ++i) {
            OBJ_cl_GameObject* o = Make({distances[i], 0.0f, 0.0f}, OBJ_k_Id_Position | OBJ_k_Id_GameStruct);
            // The index is stored as the component's first word, so a collected value tells which
            // entry of distances it came from.
            o->m_pstExtended->pstGameStruct->auwValues[0] = uint16_t(i);
            WOR_fn_vPushPair(&w->mo_AllGameObjectTable, o, o->m_ulIdentity);
        }
        // This object sits at the centre, nearer than the others, but has no game structure. Its
        // absence from the results shows that the native filters by component and not by distance
        // alone.
        OBJ_cl_GameObject* plain = Make({0.0f, 0.0f, 0.0f});
        WOR_fn_vPushPair(&w->mo_AllGameObjectTable, plain, plain->m_ulIdentity);
        m_array = AI_fn_hAllocObjectHandle(4, 0, 0x07, 0, 0);
    }
    // Flag 1 sorts by distance, and flag 4 stores the object itself in place of the component's
    // first word. Calls within a test reuse one array.
    std::vector<uint32_t> Collect(float radius, uint32_t flags) {
        const MATH_st_Vector centre{0.0f, 0.0f, 0.0f};
        Call(0x15D, {ObjPtr(&centre), ObjF(radius), m_array, flags});
        AI_st_Array* a = AI_fn_pObjectFromHandle(m_array);
        std::vector<uint32_t> values;
        for (int32_t i = 0; i < a->m_lCount; ++i) values.push_back(AI_fn_ulArrayGetAt(a, i));
        return values;
    }
    AI_Handle m_array = kNone;
};

TEST_F(AiCollectInRadiusTest, KeepsTableOrderOrSortsByDistance) {
    // With a radius of 5 the entry at 9 drops out. Table order leaves 0, 1, 3; by distance it is 1
    // (at 1), 3 (at 2), 0 (at 3).
    Fill({3.0f, 1.0f, 9.0f, 2.0f});
    EXPECT_EQ(Collect(5.0f, 0), (std::vector<uint32_t>{0, 1, 3})) << "the component's first word, table order";
    EXPECT_EQ(Collect(5.0f, 1), (std::vector<uint32_t>{1, 3, 0}));
    const std::vector<uint32_t> objects = Collect(5.0f, 1 | 4);
    ASSERT_EQ(objects.size(), 3u);
    // The list begins with the fixture's current object, so entry 1 of the distances, the nearest,
    // is at index 2.
    EXPECT_EQ(AI_fn_pWordPointer(objects[0]), m_objects[2]);
    EXPECT_TRUE(Collect(0.5f, 0).empty()) << "the array is emptied first";
}

TEST_F(AiCollectInRadiusTest, KeepsEveryObjectBeyondTheScratchBlock) {
    std::vector<float> distances(300);
    // Distances fall from 3.00 to 0.01, so the sorted result is the table order reversed: entry
    // 299 comes first and entry 0 last.
    for (size_t i = 0; i < distances.size(); ++i) distances[i] = float(300 - i) * 0.01f;
    Fill(distances);
    const std::vector<uint32_t> all = Collect(10.0f, 1);
    ASSERT_EQ(all.size(), 300u);
    EXPECT_EQ(all.front(), 299u);
    EXPECT_EQ(all.back(), 0u);
}

// ---- A bare object: no matrix, no visual, no AI instance, no world ----

TEST_F(AiObjectNativesTest, ABareObjectGetsTheNeutralAnswers) {
    // Allocated directly because Make would give it a position block, and this test needs an
    // object with no identity bits.
    OBJ_cl_GameObject* bare = OBJ_fn_poAllocGameObject();
    ASSERT_NE(bare, nullptr);
    m_objects.push_back(bare);
    AI_g_pstEngine->m_pstCurrentObject = bare;
    struct FloatCase {
        uint32_t id;
        float value;
    };
    // Neutral does not mean zero throughout: scale and opacity answer 1, and the distance to a
    // reference object answers the far value.
    for (const FloatCase& c : {FloatCase{0x145, 1.0f}, {0x132, 1.0f}, {0x11E, 999999.0f}, {0x112, 0.0f},
                               {0x113, 0.0f}, {0x11B, 0.0f}, {0x12D, 0.0f}, {0x126, 0.0f}}) {
        SCOPED_TRACE(c.id);
        EXPECT_FLOAT_EQ(ObjFloat(Call(c.id, {0})), c.value);
    }
    struct WordCase {
        uint32_t id;
        AI_Word value;
    };
    // Three of these natives answer the all-ones word for nothing found, and the others answer 0.
    for (const WordCase& c : {WordCase{0x10B, kNone}, {0x151, kNone}, {0x133, kNone}, {0x130, 0}, {0x131, 0},
                              {0x156, 0}, {0x157, 0}, {0xFB, 0}, {0xFD, 0}, {0x11D, 0}, {0x118, 0}, {0x119, 0},
                              {0x13F, 0}, {0x152, 0}, {0x10E, 0}, {0x10C, 0}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Call(c.id, {0}), c.value);
    }
    for (uint32_t id : {0x104u, 0x105u, 0x106u, 0x12Au, 0x12Bu, 0x115u, 0x122u, 0x125u, 0x129u, 0x148u, 0x102u}) {
        SCOPED_TRACE(id);
        ObjExpectVector(CallVector(id), 0.0f, 0.0f, 0.0f);
    }
    ObjExpectVector(CallVector(0x149), 1.0f, 1.0f, 1.0f);
    MATH_st_Matrix m{};
    Call(0x154, {ObjPtr(&m)});
    EXPECT_EQ(std::memcmp(&m, &MATH_g_stIdentityMatrix, sizeof m), 0);
    // Writers that need a component leave the object as it was.
    const MATH_st_Vector lo{0.0f, 0.0f, 0.0f}, hi{1.0f, 1.0f, 1.0f};
    Call(0x12C, {ObjPtr(&lo), ObjPtr(&hi)});
    Call(0x114, {ObjF(0.5f)});
    Call(0x158, {0xFFFF, 0xFFFF});
    Call(0x111, {ObjF(1.0f), ObjF(1.0f), ObjF(1.0f), 4});
    Call(0x107, {1});
    Call(0x108, {ObjF(2.0f)});
    // The writers above must not add a component to do their work, unlike the matrix native 0x155,
    // which gives an object its matrix.
    EXPECT_EQ(bare->m_ulIdentity, 0u);
    EXPECT_EQ(bare->m_pvTransform, nullptr);
}

// Without a current object every native answers its neutral value.
TEST_F(AiObjectNativesTest, NoCurrentObjectChangesNothing) {
    AI_g_pstEngine->m_pstCurrentObject = nullptr;
    const MATH_st_Vector v{1.0f, 1.0f, 1.0f};
    // The first two words are valid vector addresses, so a native that reads its arguments before
    // checking for an object still finds real memory.
    for (uint32_t id : {0xFAu, 0xFCu, 0xFEu, 0x103u, 0x10Du, 0x10Fu, 0x137u, 0x139u, 0x144u, 0x159u}) {
        SCOPED_TRACE(id);
        Call(id, {ObjPtr(&v), ObjPtr(&v), 0, 0});
    }
    EXPECT_EQ(Call(0x100), 0u);
    // The one live object is the one SetUp made, so the creating native 0x10D has added nothing to
    // the table.
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 1u);
}

}  // namespace
