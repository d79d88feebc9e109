// The native library as a whole: every entry's id, name and signature, the
// interpreter's checks of a call against the signature, the call counts, and
// the sweep that calls every registered native through the interpreter's
// path on a bare current object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "tests/kit/Kit.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tools/ainatives/AI_NativeTool.h"

namespace {

std::vector<AI_st_NativePair> Library() {
    size_t count = 0;
    const AI_st_NativePair* pairs = AI_fn_pNativeLibrary(&count);
    return {pairs, pairs + count};
}

TEST(AiNativeLibrary, IdsNamesAndSignaturesAreWellFormed) {
    // The only names two ids share: their natives are one operation.
    const std::set<std::pair<uint32_t, uint32_t>> sharedNames = {{0xBF8, 0xBF9}, {0xCBA, 0xCC5}, {0xCE0, 0xCF8}};
    std::map<uint32_t, const AI_st_NativePair*> byId;
    std::map<std::string, uint32_t> byName;
    for (const AI_st_NativePair& p : Library()) {
        SCOPED_TRACE(::testing::Message() << "0x" << std::hex << p.m_uwId);
        EXPECT_TRUE(byId.emplace(p.m_uwId, &p).second) << "id listed twice";
        EXPECT_NE(p.m_uwId, 0x60C) << "no native is described for 0x60C";
        EXPECT_NE(AI_fn_szNativeDomain(p.m_uwId), nullptr);
        ASSERT_NE(p.m_szName, nullptr);
        ASSERT_NE(p.m_szSignature, nullptr);
        EXPECT_EQ(std::strncmp(p.m_szName, "AI_Function_", 12), 0) << p.m_szName;
        const auto [it, fresh] = byName.emplace(p.m_szName, p.m_uwId);
        if (!fresh) {
            // The list form: the pair form would hand back a reference to the temporary.
            const auto pair = std::minmax({it->second, uint32_t(p.m_uwId)});
            EXPECT_TRUE(sharedNames.count({pair.first, pair.second})) << p.m_szName << " names two ids";
        }
        char result = 0;
        uint8_t words = 0;
        EXPECT_TRUE(AI_fn_bParseNativeSignature(p.m_szSignature, &result, &words)) << p.m_szSignature;
        EXPECT_LE(words, p.m_uwId == 0xC15 ? 7 : 6) << p.m_szSignature;
    }
    // The parser refuses what no signature may say.
    for (const char* bad : {"", "i", "i;i", "q:i", "i:iq", "i:**", "n:iiiiiiii", "V:i*"}) {
        char result = 0;
        uint8_t words = 0;
        EXPECT_FALSE(AI_fn_bParseNativeSignature(bad, &result, &words)) << bad;
    }
}

// A native's result is read as its signature's result kind says: the
// animation-set flags are a plain word (always 0), which the native tool
// prints as a number; read as a wide text it would print "".
TEST(AiNativeLibrary, TheAnimationSetFlagsAreANumber) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    char id[] = "0x544";
    char* argv[] = {id};
    EXPECT_TRUE(ainatives::CallNatives(1, argv, out, err));
    std::rewind(out);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    EXPECT_STREQ(line, "0x544 0\n");
    std::fclose(out);
    std::fclose(err);
}

// A bare runtime as the native tool makes it, running node programs.
class AiNativeCallTest : public ::testing::Test {
protected:
    void SetUp() override { ainatives::OpenBareRuntime(); }
    void TearDown() override { ainatives::CloseBareRuntime(); }

    // Runs the program with a frame of eight words; true unless it stopped on a fault.
    bool Run(const AiNodeWriter& w) {
        AI_st_Engine* e = AI_g_pstEngine;
        const std::vector<uint32_t>& code = w.Words();
        e->m_pulFrameBase = e->m_pulStackBase;
        e->m_pulStackTop = e->m_pulStackBase + 8;
        e->m_ucStop = 0;
        e->m_pstCurrentObject = e->m_pstOwnerObject = ainatives::BareObject();
        const uint32_t* node = code.data();
        const uint32_t* end = node + code.size();
        AI_fn_vBeginRun(e, node, end);
        while (!e->m_ucStop && node != end) node = AI_fn_pEvaluateStatement(e, node);
        return e->m_ucFault == 0;
    }
};

constexpr uint8_t kWordResult = 0x10, kVectorResult = 0x70, kMatrixResult = 0x00;

TEST_F(AiNativeCallTest, CallsDisagreeingWithTheSignatureStopTheRun) {
    struct Case {
        const char* name;
        uint16_t id;
        uint8_t args, resultClass;
        const char* message;
    };
    const Case cases[] = {
        {"vector result from a scalar native", 0x17, 1, kVectorResult,
         "native 0x17 (AI_Function_DBG_Identity) disagrees with its signature"},
        {"matrix result from a vector native", 0x102, 0, kMatrixResult,
         "native 0x102 (AI_Function_OBJ_GetPosition) disagrees"},
        {"a word from a vector native: its buffer would be an argument", 0x102, 0, kWordResult,
         "native 0x102 (AI_Function_OBJ_GetPosition) disagrees"},
        {"four words to a two-word native", 0x44E, 4, kWordResult,
         "native 0x44E (AI_Function_WOR_LoadWorld) passes more words than its signature takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::DbgCapture capture;
        AiNodeWriter w;
        w.NativeN(c.id, c.args, c.resultClass, true);
        for (int i = 0; i < c.args; ++i) w.Int(i);
        EXPECT_FALSE(Run(w));
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message));
        EXPECT_EQ(AI_g_aulNativeCalls[c.id], 0u) << "the native was not called";
    }
    // The same natives called as their signatures say run.
    AiNodeWriter w;
    w.NativeN(0x102, 0, kVectorResult, true);
    w.NativeN(0x44E, 2, kWordResult, true);
    w.Int(-1);
    w.Int(0);
    EXPECT_TRUE(Run(w));
}

TEST_F(AiNativeCallTest, CallsAreCountedPerIdFromTheStart) {
    // A call counted before the AI starts again is forgotten.
    AiNodeWriter before;
    before.NativeN(0x12, 0, kWordResult, true);
    ASSERT_TRUE(Run(before));
    ASSERT_EQ(AI_g_aulNativeCalls[0x12], 1u);
    ainatives::CloseBareRuntime();
    ainatives::OpenBareRuntime();
    for (uint32_t id = 0; id < AI_k_NativeTableSize; ++id) ASSERT_EQ(AI_g_aulNativeCalls[id], 0u) << id;
    AiNodeWriter w;
    for (int i = 0; i < 3; ++i) {
        w.NativeN(0x17, 1, kWordResult, true);
        w.Int(i);
    }
    w.NativeN(0x46B, 1, kWordResult, true);
    w.Int(7);
    ASSERT_TRUE(Run(w));
    EXPECT_EQ(AI_g_aulNativeCalls[0x17], 3u);
    EXPECT_EQ(AI_g_aulNativeCalls[0x46B], 1u);
    EXPECT_EQ(AI_g_aulNativeCalls[0x12], 0u);
    AI_fn_vClearNativeCalls();
    EXPECT_EQ(AI_g_aulNativeCalls[0x17], 0u);
}

// Every registered native, with its argument words all zero and then with -1
// for integers, NaN for floats and null for addresses: a native checks what
// it dereferences, so none crashes, and the sanitizers see nothing.
TEST_F(AiNativeCallTest, EveryNativeSurvivesZeroAndEdgeWordsOnABareObject) {
    const AI_Word nan = AI_fn_ulFloatWord(std::nanf(""));
    size_t swept = 0;
    for (const AI_st_NativePair& p : Library()) {
        char result = 0;
        uint8_t words = 0;
        ASSERT_TRUE(AI_fn_bParseNativeSignature(p.m_szSignature, &result, &words)) << p.m_szName;
        const char* letters = std::strchr(p.m_szSignature, ':') + 1;
        const bool open = std::strcmp(letters, "*") == 0;
        const uint8_t resultClass = result == 'V' ? kVectorResult : result == 'M' ? kMatrixResult : kWordResult;
        // The interpreter passes six words at most.
        const uint8_t passed = open ? 0 : words > 6 ? 6 : words;
        for (const bool edge : {false, true}) {
            SCOPED_TRACE(::testing::Message() << p.m_szName << (edge ? " with edge words" : " with zero words"));
            AiNodeWriter w;
            w.NativeN(p.m_uwId, passed, resultClass, true);
            for (uint8_t i = 0; i < passed; ++i) {
                const char letter = letters[i];
                w.UInt(!edge ? 0u : letter == 'i' ? 0xFFFFFFFFu : letter == 'f' ? nan : 0u);
            }
            EXPECT_TRUE(Run(w));
            // The current object may have been marked for deletion: the
            // next call gets it as it is, still live.
        }
        ++swept;
    }
    EXPECT_GE(swept, 190u);
}

}  // namespace
