// The native table: registration, shared ids, id blocks and lookups.
#include "ai/natives/AI_Natives.h"
#include "tests/ai/runtime/InterpreterKit.h"
#include "tests/kit/Kit.h"
#include "tests/ai/NativeListKit.h"

namespace {

// The tests make an engine record from a list of id and function pairs, then check which table
// slots are set, which domain an id belongs to and what a failed lookup reports. Registration
// takes place inside AI_fn_pNewEngineRecord, so the list must be chosen before that call. The list
// is global, so the tests that choose one set it back to an empty one at the end. First and Second
// exist to be told apart by address.
AI_Word First(const AI_Word*) { return 1; }
AI_Word Second(const AI_Word*) { return 2; }

TEST(AiNativeTable, LibraryRegistrationSharesIdsAndLeavesTheEdgesEmpty) {
    AI_g_stNativeServices.m_pfnNativeList = &AI_fn_pNativeLibrary;
    AI_st_Engine* e = AI_fn_pNewEngineRecord();
    EXPECT_NE(e->m_apfnNatives[0x17], nullptr);
    EXPECT_EQ(e->m_apfnNatives[0x17], e->m_apfnNatives[0x46B]);
    for (uint32_t id = 0; id <= 9; ++id) EXPECT_EQ(e->m_apfnNatives[id], nullptr) << id;
    for (uint32_t id = 0xD43; id < AI_k_NativeTableSize; ++id) EXPECT_EQ(e->m_apfnNatives[id], nullptr) << id;
    size_t count;
    const AI_st_NativePair* pairs = AI_fn_pNativeLibrary(&count);
    // Walking the library's own list means that a native added under an id outside the domain
    // blocks, or under an id already taken by another function, fails here.
    for (size_t i = 0; i < count; ++i) {
        EXPECT_NE(AI_fn_szNativeDomain(pairs[i].m_uwId), nullptr) << pairs[i].m_uwId;
        EXPECT_EQ(e->m_apfnNatives[pairs[i].m_uwId], pairs[i].m_pfnNative);
    }
    EXPECT_EQ(e->m_pulStackEnd - e->m_pulStackBase, ptrdiff_t(AI_k_ValueStackWords));
    EXPECT_EQ(e->m_pulStackTop, e->m_pulStackBase);
    AI_fn_vDeleteEngineRecord(e);
    nativelist::Set(nullptr, 0);
}

TEST(AiNativeTable, IdBlocksNameTheDomains) {
    struct Case {
        uint32_t id;
        const char* tag;
    };
    // Many cases are neighbours on two sides of a block edge, such as 0x46A and 0x46B, or 0x780
    // and 0x781. A null tag marks an id that belongs to no domain.
    const Case cases[] = {{0x0A, "DBG"}, {0x27, "DBG"}, {0x46B, "DBG"}, {0x46A, "WOR"}, {0x781, "ARR"},
                          {0x780, "MATH"}, {0x2BC, "SND"}, {0xD42, "SND"}, {0x28, "AI"}, {0xCF8, "UI"},
                          {0x4BA, "STR"}, {0x4B9, "PAR"}, {0x09, nullptr}, {0xD43, nullptr}, {0x4A, nullptr}};
    for (const Case& c : cases) {
        const char* tag = AI_fn_szNativeDomain(c.id);
        if (!c.tag) {
            EXPECT_EQ(tag, nullptr) << c.id;
        } else {
            EXPECT_STREQ(tag, c.tag) << c.id;
        }
    }
}

TEST(AiNativeTable, BadPairsAreRefusedAndUnregisteredIdsReported) {
    // The second pair repeats an id with another function, and the first must stay. The third has
    // an id that is refused, the fourth no function.
    const AI_st_NativePair pairs[] = {{0x100, First}, {0x100, Second}, {0xD80, First}, {0x101, nullptr}};
    nativelist::Set(pairs, 4);
    kit::DbgCapture capture;
    AI_st_Engine* e = AI_fn_pNewEngineRecord();
    EXPECT_TRUE(capture.contains(DBG_k_Error, "0x100 is registered twice"));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "0xD80 cannot be registered"));
    EXPECT_EQ(e->m_apfnNatives[0x100], First);
    EXPECT_EQ(AI_fn_pfnNative(e, 0x100), First);
    capture.clear();
    EXPECT_EQ(AI_fn_pfnNative(e, 0x2BD), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "0x2BD (SND) has no function"));
    EXPECT_EQ(AI_fn_pfnNative(e, 0xFFFF), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "outside the native table"));
    AI_fn_vDeleteEngineRecord(e);
    nativelist::Set(nullptr, 0);
}

TEST(AiNativeTable, StopIfRunningTrackActsOnTheTopLevelTrackOnly) {
    AI_st_Engine* e = AI_fn_pNewEngineRecord();
    e->m_ucTopTrack = 3;
    // Track 2 is not the top track 3, so nothing changes. The two calls for track 3 leave the flag
    // at 1 but count twice.
    AI_fn_vStopIfRunningTrack(e, 2);
    EXPECT_EQ(e->m_ucStopped, 0);
    EXPECT_EQ(e->m_ulStopCount, 0u);
    AI_fn_vStopIfRunningTrack(e, 3);
    AI_fn_vStopIfRunningTrack(e, 3);
    EXPECT_EQ(e->m_ucStopped, 1);
    EXPECT_EQ(e->m_ulStopCount, 2u);
    AI_fn_vDeleteEngineRecord(e);
}

}  // namespace
