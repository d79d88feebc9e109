// Argument words are AI data. A word that should name an object may name one
// that has gone, a value-stack address, a record's inside or a few bytes of
// something else; an address with a length may pass the stack's or its
// variable block's end; a material may have been freed. Each native refuses
// such a word with a message and its neutral answer, and touches nothing.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/math/CRV.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "tests/ai/NativeListKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/NativeKit.h"

namespace untrusted_words_test {

using nativekit::Call;

AI_Word P(const void* p) { return AI_fn_ulPointerWord(p); }
AI_Word F(float f) { return AI_fn_ulFloatWord(f); }
constexpr AI_Word kMinusOne = 0xFFFFFFFFu;
constexpr uint32_t kStackBytes = AI_k_ValueStackWords * sizeof(AI_Word);
// A value-stack address this many bytes before the stack's end.
AI_Word StackWord(uint32_t bytesBeforeEnd) { return AI_k_StackWordTag | (kStackBytes - bytesBeforeEnd); }

class UntrustedWords : public ::testing::Test {
protected:
    void SetUp() override {
        AI_g_stNativeServices.m_pfnNativeList = &AI_fn_pNativeLibrary;
        AI_fn_vInit();
        OBJ_fn_vInitObjectTable();
        m_savedLive = AI_g_stObjectServices.m_pfnIsLiveObject;
        AI_g_stObjectServices.m_pfnIsLiveObject = &OBJ_fn_bIsLiveObject;
        self = Live();
        AI_g_pstEngine->m_pstCurrentObject = self;
        // A few bytes of set bits on the system heap: every identity bit is
        // set, and every field past them lies outside the allocation.
        m_scrap = std::make_unique<uint8_t[]>(8);
        std::memset(m_scrap.get(), 0xFF, 8);
    }
    void TearDown() override {
        for (AI_st_Instance* a : m_instances) AI_fn_vDeleteInstance(a);
        AI_g_stObjectServices.m_pfnIsLiveObject = m_savedLive;
        AI_fn_vClose();
        OBJ_fn_vCloseObjectTable();
        nativelist::Set(nullptr, 0);
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }
    static OBJ_cl_GameObject* Live() {
        OBJ_cl_GameObject* o = OBJ_fn_poTakeSlot();
        std::memset(static_cast<void*>(o), 0, sizeof(*o));
        o->m_uwReferenceCount = 1;
        return o;
    }
    OBJ_cl_GameObject* WithAI() {
        OBJ_cl_GameObject* o = Live();
        o->m_ulIdentity = OBJ_k_Id_AIInstance;
        o->m_pstAIInstance = AI_fn_pNewInstance(1);
        m_instances.push_back(o->m_pstAIInstance);
        return o;
    }
    // Words that name no live object, each with what it is.
    std::vector<std::pair<std::string, AI_Word>> NoObjects() {
        OBJ_cl_GameObject* gone = Live();
        gone->m_ulIdentity = 0xFFFFFFFFu;
        const AI_Word goneWord = P(gone);
        OBJ_fn_vFreeSlotOfObject(gone);
        return {{"a freed object", goneWord},
                {"a few bytes of something else", P(m_scrap.get())},
                {"the inside of a live object", P(reinterpret_cast<uint8_t*>(self) + 8)},
                {"a value-stack address", StackWord(16)},
                {"a word naming no pointer", 0x7FFFFFF0u}};
    }

    OBJ_cl_GameObject* self = nullptr;
    std::unique_ptr<uint8_t[]> m_scrap;
    std::vector<AI_st_Instance*> m_instances;
    bool (*m_savedLive)(const OBJ_cl_GameObject*) = nullptr;
};

// ---- Object words ---------------------------------------------------------------------------------

TEST_F(UntrustedWords, NativesTakingAnObjectRefuseAWordThatNamesNoLiveObject) {
    int32_t eventId = 5;
    uint8_t playRecord[36] = {};
    struct Case {
        const char* name;
        std::function<AI_Word(AI_Word)> call;
        AI_Word neutral;
    };
    const std::vector<Case> cases = {
        {"EVT_Post", [](AI_Word o) { return Call(0x38A, {o, 3, 0}); }, 0},
        {"TRG_PushKind7", [](AI_Word o) { return Call(0x8DD, {o, 0, 1, 0}); }, 0},
        {"TRG_PushKind0", [](AI_Word o) { return Call(0x8E2, {o, 0, 0, 1, F(1.0f), 0}); }, 0},
        {"TRG_PushKind4", [](AI_Word o) { return Call(0x8DE, {o, 0, 0, F(1.0f), F(2.0f), 0}); }, 0},
        {"SND_PlayObjectBankEvent", [](AI_Word o) { return Call(0x2E8, {o, 0, 0, 0, 0}); }, kMinusOne},
        {"SND_PlayObjectBankEventAt", [](AI_Word o) { return Call(0x2EA, {o, 0, 0, 0, 0}); }, kMinusOne},
        {"SND_StopEvent", [&](AI_Word o) { return Call(0x2D7, {P(&eventId), F(0.0f), o}); }, 0},
        {"SND_ShareObjectBank", [](AI_Word o) { return Call(0x317, {0, o, 0}); }, 0},
        {"SND_PlayEventRecord",
         [&](AI_Word o) {
             std::memcpy(playRecord, &o, sizeof(o));
             return Call(0x2CB, {P(playRecord)});
         },
         kMinusOne},
        {"LIG_BlendEnvironment from", [](AI_Word o) { return Call(0x4FA, {o, 0, F(0.5f)}); }, 0},
        {"LIG_BlendEnvironment to", [](AI_Word o) { return Call(0x4FA, {0, o, F(0.5f)}); }, 0},
        {"LIG_CopyEnvironment", [](AI_Word o) { return Call(0x4FB, {o}); }, 0},
        {"LIG_AddLitObject", [](AI_Word o) { return Call(0x4FD, {o}); }, 0},
        {"LIG_RemoveLitObject", [](AI_Word o) { return Call(0x507, {o}); }, kMinusOne},
        {"COL_IsObjectInside", [](AI_Word o) { return Call(0x23F, {o}); }, 0},
        {"VRL_CreateBoneChain", [](AI_Word o) { return Call(0x99B, {o, 2, 0}); }, VRL_k_ListEnd},
    };
    // The current object is a light, so that the lit-object natives reach
    // their argument.
    self->m_ulIdentity = OBJ_k_Id_Light | OBJ_k_Id_Extended;
    for (const auto& [what, word] : NoObjects()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " given " + what);
            kit::DbgCapture capture;
            EXPECT_EQ(c.call(word), c.neutral);
            EXPECT_TRUE(capture.contains(DBG_k_Error, "names no live object"));
        }
    }
    // Nothing was queued for anyone.
    EXPECT_EQ(AI_g_pstEventQueue->m_ulDataWrite, 0u);
}

TEST_F(UntrustedWords, ALiveObjectStillReceivesAndZeroStaysNone) {
    OBJ_cl_GameObject* receiver = WithAI();
    kit::DbgCapture capture;
    Call(0x38A, {P(receiver), 4, 0});
    EXPECT_EQ(receiver->m_pstAIInstance->m_uwPendingEvents, 1);
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
    // 0 is AI code's "no object": the post is dropped for want of a receiver,
    // without a refusal.
    Call(0x38A, {0, 4, 0});
    EXPECT_FALSE(capture.contains(DBG_k_Error, "names no live object"));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "no receiver"));
}

// ---- Object lists -----------------------------------------------------------------------------------

// AI code's lists hold 4-byte words, wherever they lie.
TEST_F(UntrustedWords, PostToObjectsReadsItsListAsAIWords) {
    OBJ_cl_GameObject* a = WithAI();
    OBJ_cl_GameObject* b = WithAI();
    OBJ_cl_GameObject* c = WithAI();
    const AI_Word list[3] = {P(a), P(b), P(c)};
    Call(0x38B, {P(list), 3, 9, 0});
    for (OBJ_cl_GameObject* o : {a, b, c}) EXPECT_EQ(o->m_pstAIInstance->m_uwPendingEvents, 1);

    // The same list on the value stack.
    AI_Word* top = AI_g_pstEngine->m_pulStackTop;
    std::memcpy(top, list, sizeof(list));
    Call(0x38B, {P(top), 3, 9, 0});
    for (OBJ_cl_GameObject* o : {a, b, c}) EXPECT_EQ(o->m_pstAIInstance->m_uwPendingEvents, 2);

    // Three words from 8 bytes before the stack's end pass it: nobody is
    // posted to.
    std::memcpy(AI_g_pstEngine->m_pulStackEnd - 2, list, 2 * sizeof(AI_Word));
    kit::DbgCapture capture;
    Call(0x38B, {StackWord(8), 3, 9, 0});
    EXPECT_TRUE(capture.contains(DBG_k_Error, "no receiver"));
    for (OBJ_cl_GameObject* o : {a, b, c}) EXPECT_EQ(o->m_pstAIInstance->m_uwPendingEvents, 2);
}

// A word that names no live object, in a list, an array or a staged
// argument, is reported and answers as 0 (no object) would: the other
// objects of the list are still reached.
TEST_F(UntrustedWords, ObjectWordsInListsAndStagedArgumentsAnswerAsNoObject) {
    OBJ_cl_GameObject* receiver = WithAI();
    CRV_st_CurveTable* savedCurves = CRV_g_pstCurveTable;
    CRV_g_pstCurveTable = CRV_fn_pNewCurveTable();
    const AI_Handle array = AI_fn_hAllocObjectHandle(sizeof(AI_Word), 2, AI_k_TypeRef, 0, 0);
    AI_st_Array* arrayRecord = AI_fn_pObjectFromHandle(array);
    ASSERT_NE(arrayRecord, nullptr);
    AI_Word list[2] = {};
    // The list and the array hold the word under test, then the receiver.
    const auto fill = [&](AI_Word o) {
        list[0] = o;
        list[1] = P(receiver);
        AI_fn_vArraySetAt(arrayRecord, 0, o);
        AI_fn_vArraySetAt(arrayRecord, 1, P(receiver));
    };
    // Events that reach the receiver during a call.
    const auto delivered = [&](const std::function<void()>& call) {
        const uint16_t before = receiver->m_pstAIInstance->m_uwPendingEvents;
        call();
        return AI_Word(receiver->m_pstAIInstance->m_uwPendingEvents - before);
    };
    const AI_st_MenuParams& stage = AI_g_pstMenuContext->m_stStage;
    struct Case {
        const char* name;
        std::function<AI_Word(AI_Word)> call;
    };
    const std::vector<Case> cases = {
        {"EVT_PostToObjects", [&](AI_Word) { return delivered([&] { Call(0x38B, {P(list), 2, 9, 0}); }); }},
        {"EVT_PostToArray", [&](AI_Word) { return delivered([&] { Call(0x38C, {AI_Word(array), 9, 0}); }); }},
        {"MSG_Send", [&](AI_Word) { return Call(0x7D4, {3, P(list), 2, 0}); }},
        {"MSG_SendToArray", [&](AI_Word) { return Call(0x7E5, {3, AI_Word(array), 0}); }},
        {"SYS_SendMessage", [&](AI_Word) { return Call(0x6A7, {3, 1, P(list), 2}); }},
        {"MATH_CreateCurve",
         [&](AI_Word) {
             const AI_Word slot = Call(0xE1, {2, P(list), 0, 1});
             const CRV_st_KeyCurve* curve = CRV_fn_pGetTableCurve(slot & 0xFFFF);
             const AI_Word keys = curve ? curve->stKeys.m_ulCount : 0xFFu;
             Call(0xE5, {slot});
             return keys;
         }},
        {"COL_IsOverlapping", [&](AI_Word o) { return Call(0x234, {o}); }},
        {"UI_StagePointers2",
         [&](AI_Word o) {
             Call(0x57F, {P(receiver), o});
             return AI_Word(stage.m_ucObjectCount) | (stage.m_apObjects[1] ? 0x100u : 0u);
         }},
    };
    for (const auto& [what, word] : NoObjects()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " given " + what);
            kit::DbgCapture capture;
            fill(0);
            const AI_Word none = c.call(0);
            EXPECT_FALSE(capture.contains(DBG_k_Error, "names no live object"));
            fill(word);
            EXPECT_EQ(c.call(word), none);
            EXPECT_TRUE(capture.contains(DBG_k_Error, "names no live object"));
        }
    }
    // The lists did reach the live receiver.
    fill(0);
    EXPECT_EQ(cases[0].call(0), 1u);
    EXPECT_EQ(cases[5].call(0), 1u) << "the curve keeps the live object's key";
    CRV_fn_vFreeCurveTable(CRV_g_pstCurveTable);
    CRV_g_pstCurveTable = savedCurves;
}

// ---- Addresses with a length ------------------------------------------------------------------------

// A word and a length, and whether its bytes may be read.
struct WordBytesCase {
    const char* what;
    AI_Word word;
    uint64_t bytes;
    bool readable;
};

TEST_F(UntrustedWords, AnAddressKeepsItsBytesInsideTheStackOrItsVariableBlock) {
    AI_st_Instance* a = AI_fn_pstNewInstance(16);
    m_instances.push_back(a);
    AI_g_pstEngine->m_pstCurrentInstance = a;
    uint8_t* block = a->m_pucVariables;
    ASSERT_NE(block, nullptr);
    uint8_t record[64];
    const WordBytesCase cases[] = {
        {"the whole variable block", P(block), 16, true},
        {"its last word", P(block + 12), 4, true},
        {"past the block's end", P(block + 12), 8, false},
        {"a count far past the block", P(block), 4000, false},
        {"the stack's last word", StackWord(4), 4, true},
        {"past the stack's end", StackWord(4), 8, false},
        {"a huge count on the stack", StackWord(kStackBytes), uint64_t(1) << 40, false},
        {"a record whose extent is unknown", P(record), sizeof(record), true},
        {"no address", 0, 4, false},
    };
    for (const WordBytesCase& c : cases) EXPECT_EQ(AI_fn_pWordBytes(c.word, c.bytes) != nullptr, c.readable) << c.what;
}

// The runtime's close takes the records its words named with it (the object
// table, the instances, the texts): a runtime opened again finds no word of
// the last one naming anything.
TEST_F(UntrustedWords, WordsOfAClosedRuntimeNameNothing) {
    static uint8_t s_outside[64];
    const AI_Word object = P(self), outside = P(s_outside);
    ASSERT_NE(AI_fn_pWordPointer(object), nullptr);
    AI_fn_vClose();
    AI_fn_vInit();
    AI_g_pstEngine->m_pstCurrentObject = self;
    EXPECT_EQ(AI_fn_pWordPointer(object), nullptr);
    EXPECT_EQ(AI_fn_pWordPointer(outside), nullptr);
    EXPECT_EQ(AI_fn_pWordBytes(object, sizeof(MATH_st_Vector)), nullptr);
    EXPECT_EQ(AI_fn_ulPointerWordCount(), 0u);
}

// A word keeps its pointer for the whole run: one that named a record freed
// since (a mix the script released, a bank the sound engine let go) names no
// bytes, whether the freed block waits for reuse or lies in a bin; a live
// block of the engine heap keeps its bytes inside it.
TEST_F(UntrustedWords, AnAddressInTheEngineHeapNamesBytesOnlyWhileItsBlockLives) {
    auto* live = static_cast<uint8_t*>(MEM_fn_pvAlloc(64));
    auto* freedSmall = static_cast<uint8_t*>(MEM_fn_pvAlloc(24));
    auto* freedLarge = static_cast<uint8_t*>(MEM_fn_pvAlloc(4096));
    auto* after = MEM_fn_pvAlloc(64);   // keeps the freed blocks from joining the top
    const AI_Word small = P(freedSmall), large = P(freedLarge), inside = P(freedLarge + 100);
    MEM_fn_vFree(freedSmall);
    MEM_fn_vFree(freedLarge);
    SND_tdstSoundMix* mix = SND_fn_poNewSoundMix();
    mix->uwReferenceCount = 1;
    const AI_Word mixWord = P(mix);
    SND_fn_vReleaseSoundMix(mix);
    const WordBytesCase cases[] = {
        {"a live block", P(live), 64, true},
        {"a vector inside a live block", P(live + 40), sizeof(MATH_st_Vector), true},
        {"a count past a live block's end", P(live + 40), 4000, false},
        {"a small freed block", small, sizeof(MATH_st_Vector), false},
        {"a large freed block", large, sizeof(MATH_st_Vector), false},
        {"the inside of a freed block", inside, sizeof(MATH_st_Vector), false},
        {"a released sound mix", mixWord, sizeof(MATH_st_Vector), false},
    };
    for (const WordBytesCase& c : cases) EXPECT_EQ(AI_fn_pWordBytes(c.word, c.bytes) != nullptr, c.readable) << c.what;
    // The native that read a vector through a released bank's word refuses it.
    EXPECT_FALSE(AI_fn_bReadFiniteVector(mixWord, "test", &*std::make_unique<MATH_st_Vector>()));
    MEM_fn_vFree(after);
    MEM_fn_vFree(live);
}

// A value read through a word that names too few bytes is zero, not the
// bytes past the block; a result for such a word is not written at all.
TEST_F(UntrustedWords, ValuesReadAndWrittenThroughAWordKeepToItsBytes) {
    AI_st_Instance* a = AI_fn_pstNewInstance(16);
    m_instances.push_back(a);
    AI_g_pstEngine->m_pstCurrentInstance = a;
    uint8_t* block = a->m_pucVariables;
    ASSERT_NE(block, nullptr);
    const MATH_st_Vector stored{1.0f, 2.0f, 3.0f};
    std::memcpy(block, &stored, sizeof(stored));
    std::memset(block + 12, 0x7F, 4);

    MATH_st_Vector v{9.0f, 9.0f, 9.0f};
    EXPECT_TRUE(AI_fn_bReadWordValue(P(block), &v));
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_FALSE(AI_fn_bReadWordValue(P(block + 8), &v));   // 8 bytes left
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(AI_fn_stWordVector(StackWord(8)).x, 0.0f);
    EXPECT_EQ(AI_fn_stWordMatrix(0).T.z, 0.0f);

    const MATH_st_Vector result{4.0f, 5.0f, 6.0f};
    EXPECT_EQ(AI_fn_ulWriteVector(P(block + 8), result), P(block + 8));   // refused, word handed back
    uint8_t tail[4];
    std::memcpy(tail, block + 12, 4);
    EXPECT_EQ(tail[0], 0x7F);
    EXPECT_EQ(AI_fn_ulWriteWordValue(P(block + 4), result), P(block + 4));
    float written[3];
    std::memcpy(written, block + 4, sizeof(written));
    EXPECT_EQ(written[2], 6.0f);
}

// Outside an AI run there is no current object, and natives see none.
TEST_F(UntrustedWords, NoCurrentObjectWithoutTheEngine) {
    EXPECT_EQ(AI_fn_poCurrentObject(), self);
    AI_st_Engine* engine = AI_g_pstEngine;
    AI_g_pstEngine = nullptr;
    EXPECT_EQ(AI_fn_poCurrentObject(), nullptr);
    AI_g_pstEngine = engine;
}

TEST_F(UntrustedWords, SaveBlocksNearTheStacksEndAreRefused) {
    // A block of 64 bytes from 8 bytes before the end would pass it.
    AI_Word* last = AI_g_pstEngine->m_pulStackEnd - 2;
    last[0] = 0x11111111u;
    last[1] = 0x22222222u;
    kit::DbgCapture capture;
    Call(0xB2D, {7, StackWord(64), 64});   // a block that fits sets the variable
    Call(0xB2C, {7, StackWord(64), 64});
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
    Call(0xB2C, {7, StackWord(8), 64});
    EXPECT_TRUE(capture.contains(DBG_k_Error, "SAV_GetBlock"));
    EXPECT_EQ(last[0], 0x11111111u);
    EXPECT_EQ(last[1], 0x22222222u);
    capture.clear();
    Call(0xB2D, {8, StackWord(8), 64});
    EXPECT_TRUE(capture.contains(DBG_k_Error, "SAV_SetBlock"));
}

// Sorting values in place: a count past the variable block sorts nothing.
TEST_F(UntrustedWords, SortValuesKeepsToTheVariableBlock) {
    AI_st_Instance* a = AI_fn_pstNewInstance(16);
    m_instances.push_back(a);
    AI_g_pstEngine->m_pstCurrentInstance = a;
    int32_t* values = reinterpret_cast<int32_t*>(a->m_pucVariables);
    const int32_t start[4] = {4, -3, 2, 1};
    std::memcpy(values, start, sizeof(start));
    Call(0x781, {P(values), 6, 1000, 0});
    EXPECT_EQ(std::memcmp(values, start, sizeof(start)), 0) << "1000 values do not fit 16 bytes";
    Call(0x781, {P(values + 1), 6, 4, 0});
    EXPECT_EQ(std::memcmp(values, start, sizeof(start)), 0) << "4 values from the second do not fit";
    Call(0x781, {P(values), 6, 4, 0});
    const int32_t sorted[4] = {-3, 1, 2, 4};
    EXPECT_EQ(std::memcmp(values, sorted, sizeof(sorted)), 0);
}

// A list of integers searched in place: its count must fit the block.
TEST_F(UntrustedWords, FindIntSearchesNoListPastItsBlock) {
    AI_st_Instance* a = AI_fn_pstNewInstance(8);
    m_instances.push_back(a);
    AI_g_pstEngine->m_pstCurrentInstance = a;
    const int32_t values[2] = {5, 6};
    std::memcpy(a->m_pucVariables, values, sizeof(values));
    const AI_Word list = P(a->m_pucVariables);
    EXPECT_EQ(Call(0x6ED, {list, 2, 6, kMinusOne}), 1u);
    EXPECT_EQ(Call(0x6ED, {list, 3, 5, kMinusOne}), AI_k_NoHandle) << "3 values do not fit 8 bytes";
    EXPECT_EQ(Call(0x6ED, {StackWord(8), 3, 0, kMinusOne}), AI_k_NoHandle);
    EXPECT_EQ(Call(0x6ED, {list, 0, 5, kMinusOne}), AI_k_NoHandle);
}

// A send to a list longer than its variable block reaches nobody.
TEST_F(UntrustedWords, SendMessageReadsNoListPastItsBlock) {
    AI_st_Instance* a = AI_fn_pstNewInstance(8);
    m_instances.push_back(a);
    AI_g_pstEngine->m_pstCurrentInstance = a;
    std::vector<OBJ_cl_GameObject*> objects;
    AI_fn_vStorePointerWord(a->m_pucVariables, WithAI());
    AI_fn_vStorePointerWord(a->m_pucVariables + 4, WithAI());
    EXPECT_TRUE(AI_fn_bReadObjectList(P(a->m_pucVariables), 2, sizeof(AI_Word), "test", &objects));
    EXPECT_EQ(objects.size(), 2u);
    EXPECT_FALSE(AI_fn_bReadObjectList(P(a->m_pucVariables), 255, sizeof(AI_Word), "test", &objects));
    EXPECT_TRUE(objects.empty());
    Call(0x6A7, {1, 1, P(a->m_pucVariables), 255});   // refused without reading past the block
}

// ---- Materials ---------------------------------------------------------------------------------------

TEST_F(UntrustedWords, MaterialNativesRefuseAWordThatNamesNoLiveMaterial) {
    MAT_st_Material* live = MAT_fn_pCreateMaterial(1);
    MAT_st_Material* gone = MAT_fn_pCreateMaterial(1);
    const AI_Word goneWord = P(gone);
    MAT_fn_vReleaseMaterial(gone);
    EXPECT_TRUE(MAT_fn_bIsLiveMaterial(live));
    EXPECT_FALSE(MAT_fn_bIsLiveMaterial(reinterpret_cast<uint8_t*>(live) + 4));
    float matrix[16], projection[8];
    for (float& f : matrix) f = 1.0f;
    for (float& f : projection) f = 1.0f;
    const std::pair<const char*, AI_Word> words[] = {
        {"a freed material", goneWord}, {"a few bytes of something else", P(m_scrap.get())},
        {"an object", P(self)}, {"a value-stack address", StackWord(16)}};
    for (const auto& [what, word] : words) {
        SCOPED_TRACE(what);
        kit::DbgCapture capture;
        Call(0x47E, {word, F(0.5f)});
        EXPECT_EQ(Call(0x47F, {word, F(1), F(1), F(1), F(1)}), 0u);
        Call(0x489, {word, P(matrix), P(projection)});
        Call(0x481, {word});
        EXPECT_EQ(capture.lines(DBG_k_Error).size(), 4u);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "names no live material"));
    }
    // The live one takes the projection.
    kit::DbgCapture capture;
    Call(0x489, {P(live), P(matrix), P(projection)});
    EXPECT_FALSE(capture.contains(DBG_k_Error, "names no live material"));
    MAT_fn_vReleaseMaterial(live);
    EXPECT_FALSE(MAT_fn_bIsLiveMaterial(live));
}

}  // namespace untrusted_words_test
