// A model record in the stored layout (4-byte words, a vector 3 words, a
// matrix 16, pointers one word) run by the track runner: locals, arguments
// below the return frame, vector and matrix values through a function call,
// and instance variables read and written at the offsets the record gives.
#include "tests/ai/runtime/LoaderKit.h"

#include <cstring>
#include <memory>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "ai/runtime/detail/AI_Track.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tests/ai/NativeListKit.h"

// Its own namespace: the unity build puts it beside files whose anonymous
// namespaces use the same short names.
namespace storedlayout {
namespace {

using loaderkit::AILoaderTest;

constexpr uint8_t kS32 = 6, kFloat = 8, kVec = 9, kMat = 10, kObjectRef = 12;
constexpr uint8_t kInstance = 3, kInstanceAddress = 8, kOwner = 10;

// The instance block, as the record lays it out: a reference right after
// the counter and a vector right after the reference, so that a reference
// wider than its 4 bytes would spill into the vector.
constexpr uint32_t kCounterAt = 0, kOwnerAt = 4, kVectorAt = 8, kMatrixAt = 20, kMarkerAt = 84, kBlockBytes = 88;
constexpr uint32_t kMarker = 0x5A5A5A5Au;

std::vector<uint8_t> Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

aiwrite::Variable Initial(uint32_t id, uint32_t offset, const void* value, uint32_t size) {
    aiwrite::Variable v = loaderkit::Var(id, size, offset, 0x1);
    if (size > 4) v.bytes = Bytes(value, size);
    else std::memcpy(&v.value, value, size);
    return v;
}

// Function 0, scale(v: vector, f: float): local t = f * 2; return v * t.
aiwrite::Procedure ScaleFunction() {
    const std::vector<int32_t> args = AiFrameLayout::Arguments({kVec, kFloat});
    EXPECT_EQ(args, (std::vector<int32_t>{-28, -16})) << "3 words of return frame, then f, then v's 3 words";
    AiFrameLayout frame;
    const int32_t t = frame.Local(kFloat);
    AiNodeWriter w;
    w.Assign(1, kFloat);
    w.Local(kFloat, t, true);
    w.Binary(3, kFloat, kFloat);
    w.Local(kFloat, args[1]);
    w.Float(2.0f);
    w.Return(AiFrameLayout::ArgumentWords({kVec, kFloat}), 1);
    w.Binary(3, kVec, kFloat);
    w.Local(kVec, args[0]);
    w.Local(kFloat, t);
    return aiwrite::procedure(frame.FrameWords(), 0, w.Words(), {}, {}, true);
}

// Procedure 0, every frame:
//   m = instance matrix; v = instance vector; f = 1.5;
//   v = scale(v, f); instance vector = v x m (rows X, Y, Z);
//   instance reference = owner; counter += 1; n = counter.
struct Program {
    aiwrite::Procedure procedure;
    int32_t n, v, m, f;
    uint16_t frameWords;
};

Program MainProcedure() {
    AiFrameLayout frame;
    Program p;
    p.n = frame.Local(kS32);
    p.v = frame.Local(kVec);
    p.m = frame.Local(kMat);
    p.f = frame.Local(kFloat);
    p.frameWords = frame.FrameWords();
    AiNodeWriter w;
    w.Assign(1, kMat);
    w.Local(kMat, p.m, true);
    w.Node(kMat, kInstance, kMatrixAt);
    w.Assign(1, kVec, kVec);
    w.Local(kVec, p.v, true);
    w.Node(kVec, kInstance, kVectorAt);
    w.Assign(1, kFloat);
    w.Local(kFloat, p.f, true);
    w.Float(1.5f);
    w.Assign(1, kVec, kVec);
    w.Local(kVec, p.v, true);
    w.Call(0, 2, true);
    w.Local(kVec, p.v);
    w.Local(kFloat, p.f);
    w.Assign(1, kVec, kVec);
    w.Node(kVec, kInstanceAddress, kVectorAt);
    w.Binary(3, kVec, kMat);
    w.Local(kVec, p.v);
    w.Local(kMat, p.m);
    w.Assign(1, kObjectRef);
    w.Node(kObjectRef, kInstanceAddress, kOwnerAt);
    w.Node(0, kOwner);
    w.Assign(2, kS32);
    w.Node(kS32, kInstanceAddress, kCounterAt);
    w.Int(1);
    w.Assign(1, kS32);
    w.Local(kS32, p.n, true);
    w.Node(kS32, kInstance, kCounterAt);
    w.Node(0, 25);
    p.procedure = aiwrite::procedure(p.frameWords, 0, w.Words());
    return p;
}

class StoredLayoutTest : public AILoaderTest {
protected:
    void SetUp() override {
        AILoaderTest::SetUp();
        ASSERT_TRUE(open({}));
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        nativelist::Set(nullptr, 0);
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        AI_g_ulFrameCounter = 0;
        object = std::make_unique<OBJ_cl_GameObject>();
        std::memset(static_cast<void*>(object.get()), 0, sizeof(OBJ_cl_GameObject));
        object->m_ulIdentity = OBJ_k_Id_AIInstance;
    }
    void TearDown() override {
        if (object->m_pstAIInstance) AI_fn_vDeleteInstance(object->m_pstAIInstance);
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
        AI_fn_vFreeTempStringPool();
        AILoaderTest::TearDown();
    }
    AI_st_Instance* Give(const aiwrite::Model& m) {
        AI_st_Instance* a = loaderkit::OneTrackInstance(loaderkit::ReadModel(m));
        object->m_pstAIInstance = a;
        return a;
    }
    void Frame() {
        OBJ_cl_GameObject* objects[] = {object.get()};
        AI_st_WorldTables w{nullptr, 0, objects, 1, 0, &worldFrames};
        AI_fn_vRunFrame(&w);
    }
    template <class T> static T At(const uint8_t* block, uint32_t offset) {
        T v;
        std::memcpy(&v, block + offset, sizeof v);
        return v;
    }
    AI_st_Engine* e = nullptr;
    std::unique_ptr<OBJ_cl_GameObject> object;
    uint32_t worldFrames = 0;
};

TEST_F(StoredLayoutTest, ProgramInTheStoredLayoutRunsWithItsOffsetsAndCounts) {
    const Program program = MainProcedure();
    // The writer's layout: n at 0, v at 4 (3 words), m at 16 (16 words), f
    // at 80; 21 words in all.
    EXPECT_EQ(program.n, 0);
    EXPECT_EQ(program.v, 4);
    EXPECT_EQ(program.m, 16);
    EXPECT_EQ(program.f, 80);
    EXPECT_EQ(program.frameWords, 21);

    const MATH_st_Vector start{1, 2, 3};
    // Rows X, Y, Z scale by 2; the translation is not applied to a vector.
    const MATH_st_Matrix matrix{{2, 0, 0}, 0, {0, 2, 0}, 0, {0, 0, 2}, 0, {10, 20, 30}, 1};
    aiwrite::Model m;
    m.instanceSize = kBlockBytes;
    m.instance = {loaderkit::Var(1, 4, kCounterAt, 0x1, 0), loaderkit::Var(2, 4, kOwnerAt, 0),
                  Initial(3, kVectorAt, &start, 12), Initial(4, kMatrixAt, &matrix, 64),
                  Initial(5, kMarkerAt, &kMarker, 4)};
    m.procedures = {program.procedure};
    m.functions = {ScaleFunction()};
    AI_st_Instance* a = Give(m);
    ASSERT_EQ(a->m_aulBlockSizes[0], kBlockBytes);
    const uint8_t* block = a->m_apucBlocks[0];

    // Each frame: v = v * (1.5 * 2), then x 2 by the matrix: x 6 in all.
    const float expected[3][3] = {{6, 12, 18}, {36, 72, 108}, {216, 432, 648}};
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        ASSERT_EQ(e->m_ucFault, 0) << "frame " << frame;
        EXPECT_EQ(At<int32_t>(block, kCounterAt), frame + 1);
        const MATH_st_Vector v = At<MATH_st_Vector>(block, kVectorAt);
        EXPECT_EQ(v.x, expected[frame][0]) << "frame " << frame;
        EXPECT_EQ(v.y, expected[frame][1]) << "frame " << frame;
        EXPECT_EQ(v.z, expected[frame][2]) << "frame " << frame;
        // The reference is one 4-byte word naming the owner.
        EXPECT_EQ(AI_fn_pLoadPointerWord(block + kOwnerAt), object.get());
        EXPECT_EQ(At<AI_Word>(block + kOwnerAt, 0), AI_fn_ulPointerWord(object.get()));
        EXPECT_EQ(std::memcmp(block + kMatrixAt, &matrix, 64), 0) << "the matrix is read, never written";
        EXPECT_EQ(At<uint32_t>(block, kMarkerAt), kMarker) << "nothing writes past the last variable";
    }
    EXPECT_EQ(e->m_pulStackTop, e->m_pulStackBase) << "the procedure's frame closes";
}

// Pointer words come from a table that grows with the pointers a program
// handles, not with the runs: the same program run again adds none.
TEST_F(StoredLayoutTest, RunningAgainAddsNoPointerWords) {
    const Program program = MainProcedure();
    const MATH_st_Vector start{0, 0, 0};
    const MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    aiwrite::Model m;
    m.instanceSize = kBlockBytes;
    m.instance = {Initial(3, kVectorAt, &start, 12), Initial(4, kMatrixAt, &matrix, 64)};
    m.procedures = {program.procedure};
    m.functions = {ScaleFunction()};
    Give(m);
    Frame();
    Frame();
    const uint32_t handles = AI_fn_ulPointerWordCount();
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(e->m_ucFault, 0);
    EXPECT_EQ(AI_fn_ulPointerWordCount(), handles);
}

// Stack addresses are offsets, any other pointer one handle: words compare
// equal exactly when their pointers do, and decode back.
TEST(AIPointerWords, WordsDecodeToTheirPointersAndCompareLikeThem) {
    AI_st_Engine* e = AI_fn_pNewEngineRecord();
    AI_g_pstEngine = e;
    int a = 0, b = 0;
    const AI_Word wa = AI_fn_ulPointerWord(&a);
    EXPECT_EQ(AI_fn_ulPointerWord(&a), wa);
    EXPECT_NE(AI_fn_ulPointerWord(&b), wa);
    EXPECT_EQ(AI_fn_pWordPointer(wa), &a);
    EXPECT_GE(wa, 8u) << "words below 8 are bit numbers";
    EXPECT_EQ(AI_fn_ulPointerWord(nullptr), 0u);
    EXPECT_EQ(AI_fn_pWordPointer(0), nullptr);
    // A stack address is its offset: it follows the stack and needs no entry.
    const uint32_t before = AI_fn_ulPointerWordCount();
    const AI_Word ws = AI_fn_ulPointerWord(e->m_pulStackBase + 5);
    EXPECT_EQ(ws, AI_k_StackWordTag | 20u);
    EXPECT_EQ(AI_fn_pWordPointer(ws), e->m_pulStackBase + 5);
    EXPECT_EQ(AI_fn_ulPointerWordCount(), before);
    // Words that name nothing give null, never an address outside the stack.
    EXPECT_EQ(AI_fn_pWordPointer(AI_k_StackWordTag | 0x7FFFFFF0u), nullptr);
    EXPECT_EQ(AI_fn_pWordPointer(0x7FFFFFF0u), nullptr);
    // Unaligned pointer words in a variable block.
    uint8_t block[9] = {};
    AI_fn_vStorePointerWord(block + 1, &b);
    EXPECT_EQ(AI_fn_pLoadPointerWord(block + 1), &b);
    AI_fn_vDeleteEngineRecord(e);
    AI_g_pstEngine = nullptr;
}

}  // namespace
}  // namespace storedlayout
