// The world manager: the project record, the lists of loaded worlds, the
// requests scripts make during a frame with their result codes, and the
// end-of-frame steps that apply them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/OBJ.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ManagerKit.h"

namespace {

using namespace managerkit;

using Request = std::function<int32_t(uint32_t)>;

// The name does more than label a failure: the tests compare it with "load" and "include" to pick
// out the requests that answer differently, so renaming an entry changes which result is expected
// of it.
struct NamedRequest {
    const char* name;
    Request call;
};

// Brings the requests to one shape, a key in and a result code out, with the second argument of
// load and switch fixed at 0. The tests run every entry through the same keys, so a new entry has
// to give the shared answers or be left out by name in those loops.
const NamedRequest kKeyRequests[] = {
    {"load", [](uint32_t k) { return WOR_fn_lRequestLoad(k, 0); }},
    {"load status", WOR_fn_lGetLoadStatus},
    {"switch", [](uint32_t k) { return WOR_fn_lRequestSwitch(k, 0); }},
    {"unload", WOR_fn_lRequestUnload},
    {"include", WOR_fn_lRequestInclude},
    {"include status", WOR_fn_lGetIncludeStatus},
    {"exclude", WOR_fn_lRequestExclude},
};

using WorldManager = Manager;

// ---- Project record and the manager's own record ----------------------------------------------

TEST_F(WorldManager, TheDefaultManagerHasNoKeysAndAnEmptyStack) {
    // This record is never put into the global pointer, so the test has to destroy it itself.
    WOR_st_WorldManager* fresh = WOR_fn_poNewWorldManager();
    EXPECT_EQ(fresh->m_ulDefaultWorldKey, kNoKey);
    EXPECT_EQ(fresh->m_ulParamTableKey, kNoKey);
    EXPECT_EQ(fresh->m_ulPreloadKey, kNoKey);
    EXPECT_EQ(fresh->m_ulKey4, kNoKey);
    EXPECT_EQ(fresh->m_ulKey5, kNoKey);
    EXPECT_EQ(fresh->m_ulDefaultTextureKey, WOR_k_DefaultTextureKey);
    EXPECT_EQ(fresh->m_ulObjectLoadMask, 0xFFFFFFFFu);
    // The stack fills downwards: 256 means empty, and the first world pushed takes the top to 255.
    EXPECT_EQ(fresh->m_lStackTop, 256);
    EXPECT_EQ(fresh->m_lActiveCount, 0);
    EXPECT_EQ(fresh->m_bCrossWorld, 1);
    WOR_fn_vDestroyWorldManager(fresh);
}

TEST_F(WorldManager, TheProjectRecordFillsEveryFieldAndLoadsItsWorldList) {
    worldwriters::Project p;
    p.defaultWorldKey = kMainA;
    p.worldListKey = kWorldList;
    p.flags = 0x12345678;
    p.key4 = 0x44;
    p.key5 = 0x55;
    p.defaultTextureKey = 0x77;
    p.preloadKey = 0x562;
    for (uint16_t i = 0; i < 13; ++i) p.ids.push_back(uint16_t(100 + i));   // three more than fit
    Open({worldwriters::projectEntry(0x2000001, p), WorldListEntry(0x562, {kSub0})});
    WOR_g_pstWorldManager = WOR_fn_poNewWorldManager();
    ASSERT_TRUE(LOA_fn_bRequestLoad(0x2000001, LOA_k_AddReference, 0, reinterpret_cast<void**>(&WOR_g_pstWorldManager)));
    LOA_fn_vFlush();
    // The load was given the address of the global pointer, so the manager is read from there only
    // once the flush has finished the load.
    WOR_st_WorldManager* mgr = WOR_g_pstWorldManager;
    EXPECT_EQ(mgr->m_ulDefaultWorldKey, kMainA);
    EXPECT_EQ(mgr->m_ulFlags, 0x12345678u);
    EXPECT_EQ(mgr->m_ulKey4, 0x44u);
    EXPECT_EQ(mgr->m_ulKey5, 0x55u) << "the ids past the tenth are read past, not into the keys";
    EXPECT_EQ(mgr->m_ulDefaultTextureKey, 0x77u);
    // Thirteen ids, 100 to 112, are in the record and the manager has room for ten, so 100 to 109
    // are kept. The reader still has to step over 110 to 112, or the fields that follow would be
    // filled from them.
    EXPECT_EQ(mgr->m_uwIdCount, 10);
    for (uint16_t i = 0; i < 10; ++i) EXPECT_EQ(mgr->m_auwIds[i], 100 + i);
    EXPECT_EQ(mgr->m_uwReferenceCount, 1) << "the loader's reference lands on the count, not on a key";
    EXPECT_EQ(mgr->m_ulParamTableKey, kNoKey);
    ASSERT_NE(mgr->m_pstWorldList, nullptr);
    // The index counts from zero, and the answer also tells the two lists apart: kSub0 is at 2 in
    // the project's world list but at 0 in the preload list, so a preload record stored in the
    // wrong field would show here.
    EXPECT_EQ(WOR_fn_lFindWorldListIndex(kSub0), 2);
    EXPECT_EQ(WOR_fn_lFindWorldListIndex(kAbsent), -1);
    EXPECT_EQ(mgr->m_pstDefaultTexture, nullptr) << "the bigfile holds no texture 0x77";
    // The preload record is delivered after the project's handler has
    // returned: it is loaded with the project's reference and kept nowhere.
    const int32_t preload = BIG_fn_lFindKey(BIG_g_pstReader, 0x562);
    // The search gives an index into the reader's entries, so 0 is a valid find and only a
    // negative number means the key is absent.
    ASSERT_GE(preload, 0);
    const auto* preloaded = static_cast<const WOR_st_WorldKeyList*>(BIG_g_pstReader->m_pstEntries[preload].m_pvAddress);
    ASSERT_NE(preloaded, nullptr);
    EXPECT_EQ(preloaded->uwReferenceCount, 1);
}

TEST_F(WorldManager, AProjectKeyNamingARecordOfTheWrongTypeIsNotLoadedIntoItsField) {
    // The parameter table and the world list name world records.
    worldwriters::Project p;
    p.defaultWorldKey = kMainA;
    // Both keys exist in the bigfile and name worlds, so a check that the key is present is not
    // enough to refuse them; the type of the record has to be looked at before anything is
    // requested.
    p.paramTableKey = kMainB;
    p.worldListKey = kSub0;
    Open({worldwriters::projectEntry(0x2000001, p)});
    // The capture has to be in place before the load, since the errors are reported while the
    // project record is being handled.
    kit::DbgCapture capture;
    WOR_g_pstWorldManager = WOR_fn_poNewWorldManager();
    ASSERT_TRUE(LOA_fn_bRequestLoad(0x2000001, LOA_k_AddReference, 0, reinterpret_cast<void**>(&WOR_g_pstWorldManager)));
    LOA_fn_vFlush();
    EXPECT_EQ(WOR_g_pstWorldManager->m_pstParamTable, nullptr);
    EXPECT_EQ(WOR_g_pstWorldManager->m_pstWorldList, nullptr);
    EXPECT_EQ(Loaded(kMainB), nullptr) << "nothing was loaded for them";
    EXPECT_TRUE(capture.contains(DBG_k_Error, "is not a parameter table"));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "is not a world list"));
}

// A link entry passes the project's own type check: the request judges the
// record at the end of the link. A link to a world fills neither the
// parameter table nor the default texture and builds nothing; a link to a
// world list loads that list as before.
TEST_F(WorldManager, AProjectKeyLinkingToARecordOfTheWrongTypeIsNotLoadedIntoItsField) {
    worldwriters::Project p;
    p.defaultWorldKey = kMainA;
    // Keys 0x601 and 0x602 are links that both end at kMainB, a world, and 0x603 is a link that
    // ends at the world list 0x562. That list holds only kSub0, which is why the index found at
    // the end is 0 and not the 2 of the usual list.
    p.paramTableKey = 0x601;
    p.defaultTextureKey = 0x602;
    p.worldListKey = 0x603;
    Open({worldwriters::projectEntry(0x2000001, p), bigbuild::linkEntry(0x601, kMainB),
          bigbuild::linkEntry(0x602, kMainB), bigbuild::linkEntry(0x603, 0x562), WorldListEntry(0x562, {kSub0})});
    kit::DbgCapture capture;
    WOR_g_pstWorldManager = WOR_fn_poNewWorldManager();
    ASSERT_TRUE(
        LOA_fn_bRequestLoad(0x2000001, LOA_k_AddReference, 0, reinterpret_cast<void**>(&WOR_g_pstWorldManager)));
    LOA_fn_vFlush();
    WOR_st_WorldManager* mgr = WOR_g_pstWorldManager;
    EXPECT_EQ(mgr->m_pstParamTable, nullptr);
    EXPECT_EQ(mgr->m_pstDefaultTexture, nullptr);
    EXPECT_EQ(Loaded(kMainB), nullptr) << "the world the links name was not built";
    // The wording differs from that of the direct case, where the project names the field the key
    // was meant for. Here the error comes from the request, which knows only that the type does
    // not match.
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    ASSERT_NE(mgr->m_pstWorldList, nullptr) << "a link to a world list still loads it";
    EXPECT_EQ(WOR_fn_lFindWorldListIndex(kSub0), 0);
}

TEST_F(WorldManager, AProjectTooShortToNameItsDefaultWorldIsRefusedWithoutEndingTheProgram) {
    // One key, or the three key words cut short: the loader hands back the
    // manager marked, says why, and the program goes on to end its run in
    // order (the program's own test checks its exit code and report).
    for (const std::vector<uint32_t>& keys : {std::vector<uint32_t>{kMainA}, std::vector<uint32_t>{kMainA, kNoKey}}) {
        // The trace gives the number of keys, 1 or 2, so a failure tells which of the two short
        // records caused it.
        SCOPED_TRACE(keys.size());
        bigbuild::Entry project;
        project.key = 0x2000001;
        project.type = WOR_k_ProjectType;
        project.keys = keys;
        Open({project});
        kit::DbgCapture capture;
        // The return value is left unchecked on purpose of the case: what counts is the marked
        // manager behind the pointer and the error text, both read after the flush.
        LOA_fn_bRequestLoad(0x2000001, LOA_k_AddReference, 0, reinterpret_cast<void**>(&WOR_g_pstWorldManager));
        LOA_fn_vFlush();
        ASSERT_NE(WOR_g_pstWorldManager, nullptr);
        EXPECT_EQ(WOR_g_pstWorldManager->m_bNoDefaultWorld, 1);
        // The report writes the key as eight hex digits, so 0x2000001 appears with a leading zero.
        EXPECT_TRUE(capture.contains(DBG_k_Error, "key 02000001 (type 0x55C9): project: "));
        EXPECT_TRUE(capture.contains(DBG_k_Error, "no default world"));
    }
}

TEST_F(WorldManager, TheStartWorldSettlesAsLoadedAndActive) {
    Start();
    WOR_cl_World* a = WOR_g_pstCurrentWorld;
    EXPECT_EQ(a->m_ulKind, 0u);
    // The start world is current and yet has the state of a loaded world, while a world reached by
    // a switch gets WOR_k_StateCurrent. Which world is current therefore has to be read from
    // WOR_g_pstCurrentWorld and not from the state.
    EXPECT_EQ(a->m_ulState, uint32_t(WOR_k_StateLoaded));
    EXPECT_EQ(m->m_lActiveCount, 1);
    EXPECT_EQ(m->m_lStackTop, 256);
    EXPECT_TRUE(WOR_fn_bIsActiveWorld(a));
    EXPECT_TRUE(WOR_fn_bIsActiveWorldKey(kMainA));
    EXPECT_TRUE(InSet(kMainA));
    EXPECT_FALSE(InSet(kMainB));
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    EXPECT_EQ(m->m_ucLinkBuffersAllocated, 0) << "the start-up cleared the cross-world flag first";
}

// ---- Key checks and the load request -------------------------------------------------------------

TEST_F(WorldManager, EveryKeyRequestChecksTheKeyFirst) {
    // Key 0x561 is an empty world list: a key that is present but names no world, which sets the
    // type check apart from the check for a missing key.
    Start({WorldListEntry(0x561, {})});
    struct Case {
        uint32_t key;
        int32_t loadResult;   // the load request does not need a loaded world
        int32_t otherResult;
    };
    // The two result columns agree in each row because these keys fail before it matters whether a
    // world is loaded. The requests part ways only for a real world that is not loaded, which the
    // second loop covers.
    const Case cases[] = {
        {kNoKey, WOR_k_ResultNoKey, WOR_k_ResultNoKey},
        {kAbsent, WOR_k_ResultNoKey, WOR_k_ResultNoKey},
        {0x561, WOR_k_ResultNotAWorld, WOR_k_ResultNotAWorld},
    };
    for (const Case& c : cases)
        for (const NamedRequest& r : kKeyRequests)
            EXPECT_EQ(r.call(c.key), std::string(r.name) == "load" ? c.loadResult : c.otherResult)
                << r.name << " of key " << std::hex << c.key;
    // A world of the bigfile that is not loaded.
    for (const NamedRequest& r : kKeyRequests) {
        // A load of this world would be accepted and would start, which would also spoil the check
        // below that the manager is still idle.
        if (std::string(r.name) == "load") continue;
        EXPECT_EQ(r.call(kSub0), WOR_k_ResultNotLoaded) << r.name;
    }
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle)) << "no refused request changed anything";
    EXPECT_EQ(m->m_ucLoadPending, 0);
}

TEST_F(WorldManager, ALoadRunsInTheLoaderAndSettlesWhenAllLoadsAreDone) {
    // Far from the records read at start, the world's first read goes to the
    // file and completes only when the loader polls it a third time.
    m_gaps[kSub0] = 4u << 20;
    Start();
    // The script is set after the start, so that the reads of the start itself can't use it up and
    // the first read of kSub0 meets it.
    file_testing::ScriptOverlappedRead({2});
    EXPECT_EQ(WOR_fn_lRequestLoad(kSub0, 0), WOR_k_ResultOk);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestLoading));
    EXPECT_EQ(m->m_ucLoadPending, 1);
    // One load runs at a time. The answer means that another load is under way, not that this one
    // was noted: after the flush kSub1 is still not loaded, so a caller that gets this code has to
    // ask again.
    EXPECT_EQ(WOR_fn_lRequestLoad(kSub1, 0), WOR_k_ResultLoadQueued);
    LOA_fn_vFlush();

    WOR_cl_World* sub = Loaded(kSub0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Loaded(kSub1), nullptr);
    EXPECT_EQ(sub->m_ulKind, 1u);
    EXPECT_EQ(sub->m_ulState, uint32_t(WOR_k_StateLoaded));
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    EXPECT_EQ(m->m_ucLoadPending, 0);
    EXPECT_TRUE(WOR_fn_bIsActiveWorld(sub));
    EXPECT_TRUE(InSet(kSub0));
    EXPECT_EQ(WOR_fn_lGetLoadStatus(kSub0), WOR_k_ResultLoaded);
    // The find writes the position here. Only its return value matters: the current world has to
    // keep the new one in its list, or nothing would tie the sub-world's life to it.
    uint32_t index = 0;
    EXPECT_TRUE(BAS_fn_bFindValue(&WOR_g_pstCurrentWorld->m_stKeptSubWorlds, &sub, &index))
        << "a world loaded by request is kept by the current world";

    // A load the loader completes inside the request leaves nothing pending.
    file_testing::ClearReadScripts();
    EXPECT_EQ(WOR_fn_lRequestLoad(kSub1, 0), WOR_k_ResultOk);
    LOA_fn_vFlush();
    EXPECT_EQ(m->m_ucLoadPending, 0);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    // Accepted only because the load before it has gone back to idle; a pending flag left set
    // would give WOR_k_ResultLoadQueued, as it did for kSub1 above.
    EXPECT_EQ(WOR_fn_lRequestLoad(kSub2, 0), WOR_k_ResultOk);
    LOA_fn_vFlush();
    EXPECT_NE(Loaded(kSub2), nullptr);
}

TEST_F(WorldManager, ALoadOfALoadedWorldHandsTheRequestKeysToTheCurrentWorld) {
    Start();
    LoadSubWorld(kSub0);
    // The request keys are gathered before the load they belong to. Keys A end up among the
    // include keys, keys B among the preload keys, and the first key as the first sub-world key.
    // As kSub0 is loaded already, no new world is built, and the current world takes all three.
    WOR_fn_vAppendRequestKeyA(kSub1);
    WOR_fn_vAppendRequestKeyB(kSub2);
    WOR_fn_vSetRequestFirstKey(kSub1);
    EXPECT_EQ(WOR_fn_lRequestLoad(kSub0, 0), WOR_k_ResultLoaded);
    WOR_cl_World* a = WOR_g_pstCurrentWorld;
    ASSERT_EQ(a->m_stIncludeKeys.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&a->m_stIncludeKeys, 0), kSub1);
    ASSERT_EQ(a->m_stPreloadKeys.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&a->m_stPreloadKeys, 0), kSub2);
    EXPECT_EQ(a->m_ulFirstSubWorldKey, kSub1);
    // The request uses its keys up even when it loads nothing. Left waiting, they would go along
    // with the next load, whatever world that names.
    EXPECT_FALSE(WOR_fn_bRequestKeysPending());
}

TEST_F(WorldManager, ALoadTheLoaderRefusesLeavesNothingPending) {
    // A world entry without data: its read cannot be queued.
    bigbuild::Entry empty = worldwriters::worldEntry(0xC10, worldwriters::World{});
    empty.noData = true;
    Start({empty});
    // One key is left waiting so that the test can see the refused load take it away; otherwise
    // the load of kSub0 below would pick it up.
    WOR_fn_vAppendRequestKeyA(kSub1);
    EXPECT_EQ(WOR_fn_lRequestLoad(0xC10, 0), WOR_k_ResultLoadRefused);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    EXPECT_EQ(m->m_ucLoadPending, 0);
    EXPECT_FALSE(WOR_fn_bRequestKeysPending()) << "the request keys went with the refused load";
    // The key is still found and still names a world, so the answer is that it is not loaded, not
    // that there is no such key.
    EXPECT_EQ(WOR_fn_lGetLoadStatus(0xC10), WOR_k_ResultNotLoaded);
    EXPECT_EQ(WOR_fn_lRequestLoad(kSub0, 0), WOR_k_ResultOk) << "the next load is not held up";
    LOA_fn_vFlush();
    EXPECT_NE(Loaded(kSub0), nullptr);
}

TEST_F(WorldManager, ALoadAskedForOnceTheUnloadHasBegunWaitsForItsEnd) {
    Start();
    WOR_cl_World* sub = LoadSubWorld(kSub0);
    // Asked for by another record too: the unload's first step lets go of
    // one reference only, and the record stays loaded until its end.
    ASSERT_TRUE(LOA_fn_bRequestLoad(kSub0, LOA_k_AddReference, 0, nullptr));
    LOA_fn_vFlush();
    // One reference belongs to the load by request and one to the extra load above. The rest of
    // the test depends on this count: with a single reference the world would go through the
    // object and record steps instead.
    ASSERT_EQ(sub->m_uwReferenceCount, 2);
    ASSERT_EQ(WOR_fn_lRequestUnload(kSub0), WOR_k_ResultOk);
    WOR_fn_vProcessRequests();
    // One frame takes the unload from step 0 straight to 3. Steps 1 and 2, which release the
    // objects and the record in UnloadFrames, are passed over because the other reference still
    // holds the world.
    ASSERT_EQ(m->m_ulUnloadStep, 3u);
    ASSERT_EQ(Loaded(kSub0), sub);
    // Before the first step such a load simply drops the unload and answers that the world is
    // loaded. Once step 0 has run, the world has let go of things it can't take back, so the
    // request is refused and the unload goes on.
    EXPECT_EQ(WOR_fn_lRequestLoad(kSub0, 0), WOR_k_ResultUnloadPending);
    EXPECT_EQ(m->m_poUnloadWorld, sub) << "the unload that has begun is not dropped";
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestUnload));
    EXPECT_EQ(m->m_ucLoadPending, 0);
    WOR_fn_vProcessRequests();
    EXPECT_EQ(m->m_poUnloadWorld, nullptr);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    EXPECT_EQ(WOR_fn_lRequestLoad(kSub0, 0), WOR_k_ResultLoaded) << "still held by the other record";
}

TEST_F(WorldManager, AWorldWaitingInTheStackAnswersTwoUntilItsLoadsAreDone) {
    Start();
    WOR_cl_World* sub = LoadSubWorld(kSub0);
    // Back to where the loader leaves a freshly built world.
    WOR_fn_vRemoveActiveWorld(sub);
    // The state has to be set by hand: taking the world off the active list does not bring back
    // the state it had before its loads were done, and the answers below depend on that state as
    // well as on the stack.
    sub->m_ulState = WOR_k_StateCreated;
    WOR_fn_vPushLoadedWorld(sub);
    EXPECT_EQ(m->m_lStackTop, 255);
    EXPECT_TRUE(WOR_fn_bIsStackedWorld(m, sub));
    EXPECT_TRUE(WOR_fn_bIsStackedWorldKey(m, kSub0));
    EXPECT_TRUE(InSet(kSub0)) << "a stacked world counts as loaded";
    for (const NamedRequest& r : kKeyRequests) {
        if (std::string(r.name) == "include") continue;   // the include checks the world's kind first
        EXPECT_EQ(r.call(kSub0), WOR_k_ResultWaiting) << r.name;
    }
    EXPECT_EQ(WOR_fn_lRequestInclude(kSub0), WOR_k_ResultNotLoaded) << "state 2 is not a loaded world";

    // This call settles the waiting world: it moves from the stack to the active list, its state
    // becomes loaded, and the stack top goes from 255 back to 256.
    WOR_fn_vOnLoadsComplete();
    EXPECT_EQ(sub->m_ulState, uint32_t(WOR_k_StateLoaded));
    EXPECT_TRUE(WOR_fn_bIsActiveWorld(sub));
    EXPECT_EQ(m->m_lStackTop, 256);
    EXPECT_EQ(WOR_fn_lGetLoadStatus(kSub0), WOR_k_ResultLoaded);
}

// ---- Include, exclude, restart -------------------------------------------------------------------

TEST_F(WorldManager, IncludeThenExcludeWalkTheirStatesOneRequestAtATime) {
    Start();
    WOR_cl_World* sub = LoadSubWorld(kSub0);
    LoadSubWorld(kSub1);
    EXPECT_EQ(WOR_fn_lGetIncludeStatus(kSub0), WOR_k_ResultNotIncluded);
    EXPECT_EQ(WOR_fn_lRequestExclude(kSub0), WOR_k_ResultNotIncluded);
    // The same main world gets two different codes: the include says that it can't be included,
    // while the status query says what it is.
    EXPECT_EQ(WOR_fn_lRequestInclude(kMainA), WOR_k_ResultCannotInclude);
    EXPECT_EQ(WOR_fn_lGetIncludeStatus(kMainA), WOR_k_ResultMainWorld);

    EXPECT_EQ(WOR_fn_lRequestInclude(kSub0), WOR_k_ResultOk);
    // The request only marks the world and the manager. Nothing is included until
    // WOR_fn_vProcessRequests runs at the end of the frame, so everything up to that call sees the
    // state in between.
    EXPECT_EQ(sub->m_ulState, uint32_t(WOR_k_StateIncluding));
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestInclude));
    EXPECT_EQ(WOR_fn_lRequestInclude(kSub0), WOR_k_ResultOk) << "the same request again";
    // The manager has room for one include at a time. Repeating the pending one does no harm, but
    // another key is turned away and has to be asked for again later.
    EXPECT_EQ(WOR_fn_lRequestInclude(kSub1), WOR_k_ResultIncludePending);
    EXPECT_EQ(WOR_fn_lGetIncludeStatus(kSub0), WOR_k_ResultIncluding);
    EXPECT_EQ(WOR_fn_lRequestUnload(kSub0), WOR_k_ResultIncluding);
    // Restart and switch name the same situation differently, busy and waiting, so a caller can't
    // test for one code to learn that some request is running.
    EXPECT_EQ(WOR_fn_lRequestRestart(0, 0), WOR_k_ResultBusy);
    EXPECT_EQ(WOR_fn_lRequestSwitch(kMainA, 0), WOR_k_ResultWaiting) << "a request is running";

    // An include is finished in one frame; the exclude below needs two.
    WOR_fn_vProcessRequests();
    EXPECT_EQ(sub->m_ulState, uint32_t(WOR_k_StateIncluded));
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    EXPECT_EQ(m->m_poIncludeWorld, nullptr);
    EXPECT_EQ(WOR_fn_lFindIncludedWorld(WOR_g_pstCurrentWorld, kSub0), 0);
    EXPECT_EQ(WOR_fn_lGetIncludeStatus(kSub0), WOR_k_ResultIncluded);
    EXPECT_EQ(WOR_fn_lRequestInclude(kSub0), WOR_k_ResultIncluded);
    // An included world can't be unloaded directly. It has to be excluded first, which brings it
    // back to the loaded state.
    EXPECT_EQ(WOR_fn_lRequestUnload(kSub0), WOR_k_ResultIncluded);

    EXPECT_EQ(WOR_fn_lRequestExclude(kSub0), WOR_k_ResultOk);
    EXPECT_EQ(sub->m_ulState, uint32_t(WOR_k_StateExcluding));
    EXPECT_EQ(WOR_fn_lRequestExclude(kSub0), WOR_k_ResultOk) << "the same request again";
    EXPECT_EQ(WOR_fn_lGetIncludeStatus(kSub0), WOR_k_ResultExcluding);
    EXPECT_EQ(WOR_fn_lRequestInclude(kSub0), WOR_k_ResultExcluding);
    WOR_fn_vProcessRequests();   // the exclusion itself
    // The world stays in the exclude slot after the first frame, so the request still counts as
    // running and other requests are held off until the last step has cleared it.
    EXPECT_EQ(m->m_poExcludeWorld, sub);
    WOR_fn_vProcessRequests();   // its last step
    EXPECT_EQ(m->m_poExcludeWorld, nullptr);
    EXPECT_EQ(sub->m_ulState, uint32_t(WOR_k_StateLoaded));
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    // The index was 0 while the world was included; -1 means that it is no longer in the current
    // world's list.
    EXPECT_EQ(WOR_fn_lFindIncludedWorld(WOR_g_pstCurrentWorld, kSub0), -1);
    EXPECT_EQ(WOR_fn_lGetIncludeStatus(kSub0), WOR_k_ResultNotIncluded);
}

TEST_F(WorldManager, ASecondExcludeWaitsUntilThePendingOneHasEnded) {
    Start();
    WOR_cl_World* first = LoadSubWorld(kSub0);
    WOR_cl_World* second = LoadSubWorld(kSub1);
    for (uint32_t key : {kSub0, kSub1}) {
        // Each include is carried out before the next is asked for, since a second one would be
        // refused while the first is pending.
        ASSERT_EQ(WOR_fn_lRequestInclude(key), WOR_k_ResultOk);
        WOR_fn_vProcessRequests();
    }
    ASSERT_EQ(second->m_ulState, uint32_t(WOR_k_StateIncluded));
    ASSERT_EQ(WOR_fn_lRequestExclude(kSub0), WOR_k_ResultOk);
    // Refused in both frames of the first exclude, which runs on untouched.
    for (uint32_t step = 0; step < 2; ++step) {
        SCOPED_TRACE(::testing::Message() << "exclude step " << step);
        EXPECT_EQ(WOR_fn_lRequestExclude(kSub1), WOR_k_ResultWaiting);
        EXPECT_EQ(m->m_poExcludeWorld, first);
        // The first pass finds step 0, as no frame has run yet, and the second finds step 1. The
        // process call of the second pass ends the exclude, so the state is loaded right after the
        // loop.
        EXPECT_EQ(m->m_ulExcludeStep, step);
        EXPECT_EQ(second->m_ulState, uint32_t(WOR_k_StateIncluded));
        WOR_fn_vProcessRequests();
    }
    EXPECT_EQ(first->m_ulState, uint32_t(WOR_k_StateLoaded));
    EXPECT_EQ(WOR_fn_lFindIncludedWorld(WOR_g_pstCurrentWorld, kSub0), -1);
    EXPECT_EQ(WOR_fn_lRequestExclude(kSub1), WOR_k_ResultOk) << "asked again once the first has ended";
    WOR_fn_vProcessRequests();
    WOR_fn_vProcessRequests();
    EXPECT_EQ(second->m_ulState, uint32_t(WOR_k_StateLoaded));
    EXPECT_EQ(WOR_fn_lFindIncludedWorld(WOR_g_pstCurrentWorld, kSub1), -1);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
}

// The limit holds for the included list of the current world. The test fills that list by hand up
// to one short of the limit, adds the last world by a real request, and then checks that the next
// request is turned away before it changes anything.
TEST_F(WorldManager, TheSixtyFifthIncludeIsRefused) {
    Start();
    WOR_cl_World* sub = LoadSubWorld(kSub0);
    WOR_cl_World* a = WOR_g_pstCurrentWorld;
    // Sixty-four included worlds (the same record stands for each: only the
    // count is looked at before anything changes).
    for (uint32_t i = 0; i < WOR_k_MaxIncludedWorlds - 1; ++i) BAS_fn_ulPushValue(&a->m_stIncludedWorlds, &sub);
    WOR_cl_World* other = LoadSubWorld(kSub1);
    // The loop has put 63 entries in the list, so this include brings it to 64, the limit, and the
    // one for kSub2 would be number 65.
    EXPECT_EQ(WOR_fn_lRequestInclude(kSub1), WOR_k_ResultOk) << "the sixty-fourth";
    WOR_fn_vProcessRequests();
    EXPECT_EQ(other->m_ulState, uint32_t(WOR_k_StateIncluded));
    ASSERT_EQ(a->m_stIncludedWorlds.m_ulCount, WOR_k_MaxIncludedWorlds);
    LoadSubWorld(kSub2);
    // The limit is checked when the request is made, not when it is carried out, so neither the
    // include slot nor the request state is touched.
    EXPECT_EQ(WOR_fn_lRequestInclude(kSub2), WOR_k_ResultTooManyIncluded);
    EXPECT_EQ(m->m_poIncludeWorld, nullptr);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    // Only the real inclusion stays for the release.
    a->m_stIncludedWorlds.m_ulCount = 0;
    BAS_fn_ulPushValue(&a->m_stIncludedWorlds, &other);
}

TEST_F(WorldManager, ARestartWaitsForTheRunningRequestAndRunsAtTheEndOfTheFrame) {
    Start();
    LoadSubWorld(kSub0);
    ASSERT_EQ(WOR_fn_lRequestUnload(kSub0), WOR_k_ResultOk);
    EXPECT_EQ(WOR_fn_lRequestRestart(7, 1), WOR_k_ResultBusy);
    // The bound of 8 frames makes a stuck unload fail at the next check instead of looping for
    // good.
    for (int frame = 0; frame < 8 && m->m_poUnloadWorld; ++frame) WOR_fn_vProcessRequests();
    ASSERT_EQ(m->m_poUnloadWorld, nullptr);

    EXPECT_EQ(WOR_fn_lRequestRestart(7, 1), WOR_k_ResultOk);
    EXPECT_EQ(m->m_poRestartWorld, WOR_g_pstCurrentWorld);
    // The request only stores its two arguments. They have to last until the end of the frame,
    // when the restart is carried out.
    EXPECT_EQ(m->m_ulRestartArgument, 7u);
    EXPECT_EQ(m->m_ucRestartFlag, 1);
    // A second restart is refused even for the same world, where an include, exclude, unload or
    // switch asked for again is answered with WOR_k_ResultOk.
    EXPECT_EQ(WOR_fn_lRequestRestart(0, 0), WOR_k_ResultBusy);
    // The restart of a main world ends with the AI's per-world state.
    AI_g_pstListTable = AI_fn_pNewListTable();
    // Any count other than 0 would do: it is a mark that only a fresh start of the AI's table
    // takes away.
    AI_g_pstListTable->m_ulUsedWords = 5;
    WOR_fn_vProcessRequests();
    EXPECT_EQ(m->m_poRestartWorld, nullptr);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    EXPECT_EQ(AI_g_pstListTable->m_ulUsedWords, 0u) << "the AI was re-initialised";
    // The test made the table, so it frees it and clears the pointer before the fixture shuts
    // down.
    MEM_fn_vFree(AI_g_pstListTable);
    AI_g_pstListTable = nullptr;
}

// ---- Unload ----------------------------------------------------------------------------------------

TEST_F(WorldManager, UnloadRefusesTheWorldsItMustKeep) {
    Start();
    LoadSubWorld(kSub0);
    LoadSubWorld(kSub1);
    EXPECT_EQ(WOR_fn_lRequestUnload(kMainA), WOR_k_ResultIsCurrent);
    EXPECT_EQ(WOR_fn_lRequestUnload(kSub0), WOR_k_ResultOk);
    EXPECT_EQ(WOR_fn_lRequestUnload(kSub0), WOR_k_ResultOk) << "the same request again";
    // There is one unload slot, and it belongs to kSub0 until that unload ends or is dropped.
    EXPECT_EQ(WOR_fn_lRequestUnload(kSub1), WOR_k_ResultUnloadPending);
    // A world whose unload has been asked for but not begun still answers as loaded, because
    // nothing of it has been released yet.
    EXPECT_EQ(WOR_fn_lGetLoadStatus(kSub0), WOR_k_ResultLoaded);
    // Asked for again before the first step: the unload is dropped.
    EXPECT_EQ(WOR_fn_lRequestLoad(kSub0, 0), WOR_k_ResultLoaded);
    EXPECT_EQ(m->m_poUnloadWorld, nullptr);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    EXPECT_EQ(Loaded(kSub0)->m_ulState, uint32_t(WOR_k_StateLoaded));
    // Accepted now that the slot is free. No frame follows, so the fixture's shutdown starts with
    // this unload still waiting at step 0.
    EXPECT_EQ(WOR_fn_lRequestUnload(kSub1), WOR_k_ResultOk);
}

// Frames the unload of a world of n objects takes in its object step, and
// the objects each of those frames released.
std::vector<uint32_t> UnloadFrames(Manager& t, uint32_t key, uint32_t objects) {
    WOR_cl_World* w = t.LoadSubWorld(key);
    Manager::AddObjects(w, objects);
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    // From here the helper drives the unload one frame per call and checks the step number in
    // between: 0 lets go, 1 releases objects for as many frames as it needs, 2 drops the tables
    // and the record, and 3 closes the request.
    EXPECT_EQ(WOR_fn_lRequestUnload(key), WOR_k_ResultOk);
    EXPECT_EQ(w->m_ulState, uint32_t(WOR_k_StateUnloading));
    WOR_fn_vProcessRequests();   // step 0: the world lets go of everything but its objects
    EXPECT_EQ(m->m_ulUnloadStep, 1u);
    // The key is published for as long as the unload runs and goes back to kNoKey after step 3.
    // The world has already left the active list at this point, though its objects are all still
    // alive.
    EXPECT_EQ(WOR_g_ulUnloadingWorldKey, key);
    EXPECT_FALSE(WOR_fn_bIsActiveWorld(w));
    std::vector<uint32_t> released;
    for (int frame = 0; frame < 10000 && m->m_ulUnloadStep == 1; ++frame) {
        const uint32_t before = OBJ_g_stObjectTable.m_ulLiveCount;
        WOR_fn_vProcessRequests();
        // The frame that releases the last object also has to leave step 1. If it took one more
        // frame to notice that nothing is left, a 0 would be recorded here and the checks of both
        // callers would fail.
        released.push_back(before - OBJ_g_stObjectTable.m_ulLiveCount);
    }
    // Tells a finished object step from a loop that ran into its bound of 10,000 frames.
    EXPECT_EQ(m->m_ulUnloadStep, 2u);
    WOR_fn_vProcessRequests();   // step 2: the tables and the record
    EXPECT_EQ(m->m_ulUnloadStep, 3u);
    WOR_fn_vProcessRequests();   // step 3
    EXPECT_EQ(m->m_poUnloadWorld, nullptr);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    EXPECT_EQ(WOR_g_ulUnloadingWorldKey, kNoKey);
    EXPECT_EQ(WOR_fn_lGetLoadStatus(key), WOR_k_ResultNotLoaded);
    EXPECT_FALSE(Manager::InSet(key));
    return released;
}

TEST_F(WorldManager, AFastUnloadReleasesItsObjectsInOneFrame) {
    kernel_testing::FakeClockScope clock;   // no time passes while objects go
    Start();
    // The count of 25 is no multiple of 10, so the last batch is a short one. With the clock
    // standing still the time limit is never reached, and all three batches fall into one frame.
    const std::vector<uint32_t> frames = UnloadFrames(*this, kSub0, 25);
    EXPECT_EQ(frames, std::vector<uint32_t>{25}) << "three batches (10, 10, 5) within 5 ms";
}

TEST_F(WorldManager, ALargeUnloadSpreadsItsObjectsOverFramesInWholeBatches) {
    Start();
    // A counter read as one tick per microsecond: 5 ms are 5,000 ticks, less
    // than one batch of releases takes on the real counter.
    m_calibration.m_ulTicksPerMicrosecond = 1;
    m_calibration.m_ulTicksPerSecond = 1000000;
    // 300 is a multiple of 10, so even the last batch is whole and the remainder check holds for
    // each frame. With at least one batch per frame the unload takes 30 frames at most.
    const std::vector<uint32_t> frames = UnloadFrames(*this, kSub0, 300);
    // The exact number of frames depends on how fast the machine is, so the test checks only that
    // there is more than one, and then the shape of each.
    ASSERT_GT(frames.size(), 1u);
    uint32_t total = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        total += frames[i];
        EXPECT_GE(frames[i], 10u) << "frame " << i << ": at least one batch per frame";
        // The time is looked at between batches and not within one. A frame may therefore run past
        // its 5 ms, but each frame makes progress and the unload is sure to end.
        EXPECT_EQ(frames[i] % 10, 0u) << "frame " << i << ": whole batches";
    }
    EXPECT_EQ(total, 300u);
}

TEST_F(WorldManager, TheAtOnceReleaseFinishesInOneCallWhateverTheCounterSays) {
    Start();
    // The same calibration as in the test above, under which the unload by request needs several
    // frames. The release at once has to ignore the time limit altogether.
    m_calibration.m_ulTicksPerMicrosecond = 1;
    m_calibration.m_ulTicksPerSecond = 1000000;
    WOR_cl_World* w = LoadSubWorld(kSub0);
    AddObjects(w, 300);
    const uint32_t live = OBJ_g_stObjectTable.m_ulLiveCount;
    // This goes around the requests: no unload slot, no steps and no frame are involved, and the
    // world is gone when the call returns.
    WOR_fn_vReleaseWorldAtOnce(w, 0);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, live - 300);
    EXPECT_EQ(Loaded(kSub0), nullptr);
    EXPECT_FALSE(WOR_fn_bIsActiveWorldKey(kSub0));
}

// ---- Switch -------------------------------------------------------------------------------------------

class Switch : public Manager {
protected:
    void SetUp() override {
        Manager::SetUp();
        Start();
        // The main view looks through another matrix before the switch.
        m_view = GFX_fn_pCreateView();
        m_view->m_uwFlags |= 0x1;
        // The camera looks through m_elsewhere while its own matrix holds a translation of 5, 6,
        // 7. The switch therefore has two things to put right, the pointer and the contents, and a
        // test can tell if only one of them was done.
        m_view->m_pstCamera->m_pstMatrix = &m_elsewhere;
        m_view->m_pstCamera->m_stMatrix.T = {5.0f, 6.0f, 7.0f};
        WOR_g_pstCurrentWorld->uc_AddViewport(m_view);
    }
    void TearDown() override {
        // The worlds go first, because the current one still lists the view among its viewports;
        // only then is the view destroyed.
        Manager::TearDown();
        GFX_fn_vDestroyView(m_view);
    }
    WOR_cl_World* LoadNextMainWorld() {
        // The 1 asks for the next main world, where the sub-worlds are loaded with 0. The checks
        // here are EXPECT because the ASSERT macros of gtest can only be used in functions that
        // return void.
        EXPECT_EQ(WOR_fn_lRequestLoad(kMainB, 1), WOR_k_ResultOk);
        LOA_fn_vFlush();
        WOR_cl_World* b = Loaded(kMainB);
        EXPECT_NE(b, nullptr);
        EXPECT_EQ(m->m_poNextMainWorld, b);
        return b;
    }
    GFX_st_View* m_view = nullptr;
    MATH_st_Matrix m_elsewhere = MATH_g_stIdentityMatrix;
};

TEST_F(Switch, OnlyALoadedMainWorldOtherThanTheOneReleasedCanBeSwitchedTo) {
    LoadSubWorld(kSub0);
    // Sub-worlds are refused although they are loaded; only a main world can become the current
    // one.
    EXPECT_EQ(WOR_fn_lRequestSwitch(kSub0, 0), WOR_k_ResultCannotSwitch);
    // Here the target is also the world to be released, so carrying the switch out would destroy
    // the world it has just made current.
    EXPECT_EQ(WOR_fn_lRequestSwitch(kMainA, 1), WOR_k_ResultReleaseCurrent);
    EXPECT_EQ(WOR_fn_lRequestSwitch(kMainB, 0), WOR_k_ResultNotLoaded);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    EXPECT_EQ(m->m_poSwitchTarget, nullptr);
}

TEST_F(Switch, ASwitchThatReleasesTheCurrentWorldDoesSoWithinTheSwitch) {
    // The shader cache hears of the switch; its files go to a scratch folder.
    const std::string documents = ::testing::TempDir() + "kolm_wor_switch_documents";
    setenv("KOLM_DOCUMENTS", documents.c_str(), 1);
    // The folder has to be set in the environment before the shader manager is made, so that its
    // files go there from the start.
    SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
    WOR_cl_World* a = WOR_g_pstCurrentWorld;
    WOR_cl_World* b = LoadNextMainWorld();
    ASSERT_EQ(WOR_fn_lRequestSwitch(kMainB, 1), WOR_k_ResultOk);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestSwitch));
    EXPECT_EQ(b->m_ulState, uint32_t(WOR_k_StateSwitchTarget));
    EXPECT_EQ(m->m_poSwitchTarget, b);
    // The world to be released goes into the slot that unloads use, but the switch empties the
    // slot itself. This is why the unload step is still 0 and the unloading key still kNoKey
    // afterwards.
    EXPECT_EQ(m->m_poUnloadWorld, a);
    // The world has moved from the next main world slot to the target slot. Left in both, it would
    // be held in two places by the one reference its load took.
    EXPECT_EQ(m->m_poNextMainWorld, nullptr);
    EXPECT_EQ(WOR_fn_lRequestSwitch(kMainB, 1), WOR_k_ResultOk) << "the same request again";
    EXPECT_EQ(WOR_fn_lRequestUnload(kMainB), WOR_k_ResultIsSwitchTarget);
    EXPECT_EQ(WOR_fn_lRequestRestart(0, 0), WOR_k_ResultBusy);
    EXPECT_EQ(WOR_fn_lGetIncludeStatus(kMainB), WOR_k_ResultMainWorld);

    // The sixteen category clocks restart with the new world, all stopped.
    TIM_st_Timer timer{};
    // A value other than 0 in each clock, so that a clock the switch passes over is seen.
    for (float& clock : timer.m_afCategoryTime) clock = 3.5f;
    TIM_st_Timer* previousTimer = TIM_g_pstTimer;
    TIM_g_pstTimer = &timer;
    WOR_fn_vProcessRequests();
    // The timer is a local of this test, so the global pointer is put back right after the one
    // call that needs it.
    TIM_g_pstTimer = previousTimer;
    for (float clock : timer.m_afCategoryTime) EXPECT_EQ(clock, 0.0f);
    EXPECT_EQ(timer.m_ulCategoryPauseMask, 0xFFFFFFFFu);
    EXPECT_EQ(WOR_g_pstCurrentWorld, b);
    EXPECT_EQ(b->m_ulState, uint32_t(WOR_k_StateCurrent));
    EXPECT_EQ(b->m_ucStarted, 1);
    EXPECT_EQ(m->m_poSwitchTarget, nullptr);
    EXPECT_EQ(m->m_poUnloadWorld, nullptr);
    EXPECT_EQ(m->m_ulUnloadStep, 0u) << "the unload steps never ran";
    EXPECT_EQ(WOR_g_ulUnloadingWorldKey, kNoKey);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
    EXPECT_EQ(Loaded(kMainA), nullptr) << "the old world is gone";
    EXPECT_FALSE(WOR_fn_bIsActiveWorldKey(kMainA));
    EXPECT_FALSE(InSet(kMainA));
    EXPECT_TRUE(InSet(kMainB));
    EXPECT_EQ(SHD_g_pstShaderManager->m_ucWorldIndex, 1) << "the shaders of the world at slot 1 of the list";
    SHD_fn_vDestroyShaderManager(SHD_g_pstShaderManager);
    MEM_fn_vFree(SHD_g_pstShaderManager);
    // The pointer is cleared so that the shutdown does not tell a freed manager about worlds. The
    // scratch folder is removed last, once nothing uses it any more.
    SHD_g_pstShaderManager = nullptr;
    unsetenv("KOLM_DOCUMENTS");
    std::filesystem::remove_all(documents);
    // The main view went over, looking through its own identity matrix.
    ASSERT_GT(b->mst_Viewports.m_ulCount, 0u);
    EXPECT_EQ(BAS_fn_pGetElement(&b->mst_Viewports, 0)->pstView, m_view);
    // The pointer has to lead to the camera's own matrix, and that matrix has to be the identity.
    // The translation set in SetUp would show if only the pointer had been changed.
    EXPECT_EQ(m_view->m_pstCamera->m_pstMatrix, &m_view->m_pstCamera->m_stMatrix);
    EXPECT_EQ(std::memcmp(&m_view->m_pstCamera->m_stMatrix, &MATH_g_stIdentityMatrix, sizeof(MATH_st_Matrix)), 0);
}

TEST_F(Switch, ASwitchThatKeepsTheCurrentWorldLeavesItLoadedUntilShutdown) {
    WOR_cl_World* a = WOR_g_pstCurrentWorld;
    WOR_cl_World* b = LoadNextMainWorld();
    ASSERT_EQ(WOR_fn_lRequestSwitch(kMainB, 0), WOR_k_ResultOk);
    // With 0 as the second argument nothing is marked for release, so the old main world keeps its
    // place in the active list and its reference.
    EXPECT_EQ(m->m_poUnloadWorld, nullptr);
    WOR_fn_vProcessRequests();
    EXPECT_EQ(WOR_g_pstCurrentWorld, b);
    EXPECT_EQ(Loaded(kMainA), a);
    EXPECT_TRUE(WOR_fn_bIsActiveWorld(a));
    // A main world left behind is a loaded one like any other, so it needs no new load to become
    // current again.
    EXPECT_EQ(WOR_fn_lRequestSwitch(kMainA, 0), WOR_k_ResultOk) << "and it can be switched back to";
    WOR_fn_vProcessRequests();
    EXPECT_EQ(WOR_g_pstCurrentWorld, a);
    // The fixture's shutdown releases the current world; the manager takes
    // the other one with it.
}

TEST_F(Switch, AnExcludeOfAWorldTheNewMainWorldDoesNotIncludeIsRefused) {
    WOR_cl_World* a = WOR_g_pstCurrentWorld;
    WOR_cl_World* old = LoadSubWorld(kSub0);
    ASSERT_EQ(WOR_fn_lRequestInclude(kSub0), WOR_k_ResultOk);
    WOR_fn_vProcessRequests();
    LoadNextMainWorld();
    // The old main world has to stay loaded here, since it is its list that still holds kSub0 as
    // included.
    ASSERT_EQ(WOR_fn_lRequestSwitch(kMainB, 0), WOR_k_ResultOk);
    WOR_fn_vProcessRequests();
    ASSERT_NE(WOR_g_pstCurrentWorld, a);
    // Still included, by the world left behind.
    ASSERT_EQ(old->m_ulState, uint32_t(WOR_k_StateIncluded));
    // The state alone would let this exclude through. What decides is the included list of the
    // current world, and the new main world has never included kSub0.
    EXPECT_EQ(WOR_fn_lRequestExclude(kSub0), WOR_k_ResultNotIncluded);
    EXPECT_EQ(old->m_ulState, uint32_t(WOR_k_StateIncluded));
    EXPECT_EQ(m->m_poExcludeWorld, nullptr);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));

    // Asked while an exclude of the new main world's own runs: that one is kept.
    WOR_cl_World* own = LoadSubWorld(kSub1);
    ASSERT_EQ(WOR_fn_lRequestInclude(kSub1), WOR_k_ResultOk);
    WOR_fn_vProcessRequests();
    ASSERT_EQ(WOR_fn_lRequestExclude(kSub1), WOR_k_ResultOk);
    // The running request is checked before the included list: the same call that was answered
    // with WOR_k_ResultNotIncluded above now gets WOR_k_ResultWaiting, and the exclude slot keeps
    // its world.
    EXPECT_EQ(WOR_fn_lRequestExclude(kSub0), WOR_k_ResultWaiting);
    EXPECT_EQ(m->m_poExcludeWorld, own);
    WOR_fn_vProcessRequests();
    WOR_fn_vProcessRequests();
    EXPECT_EQ(own->m_ulState, uint32_t(WOR_k_StateLoaded));
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestIdle));
}

// ---- Lists and the loaded-world set ----------------------------------------------------------------

TEST_F(WorldManager, TheLoadedWorldSetSkipsWorldsLeftOutAndFillsWithoutAList) {
    Start();
    WOR_cl_World* sub = LoadSubWorld(kSub0);
    EXPECT_TRUE(InSet(kSub0));
    sub->m_ucLeftOutOfLoadedSet = 1;
    // The flag has no effect by itself. The set is worked out anew from the worlds held, so it has
    // to be recomputed after a change like this one.
    WOR_fn_vRecomputeLoadedWorldSet();
    EXPECT_FALSE(InSet(kSub0));
    EXPECT_TRUE(InSet(kMainA));

    // Without a world list every bit is set while any world is held.
    WOR_st_WorldKeyList* list = m->m_pstWorldList;
    m->m_pstWorldList = nullptr;
    // The old bits are wiped first, so that each bit found set below was set by this recompute.
    std::memset(m->m_aulLoadedWorldSet, 0, sizeof(m->m_aulLoadedWorldSet));
    WOR_fn_vRecomputeLoadedWorldSet();
    for (uint32_t word : m->m_aulLoadedWorldSet) EXPECT_EQ(word, 0xFFFFFFFFu);
    // The list is put back because the manager still owns it and has to release it at shutdown.
    m->m_pstWorldList = list;
}

TEST_F(WorldManager, TheObjectSideSeesTheManagersMasks) {
    Start();
    LoadSubWorld(kSub0);
    // The world-masked object lists test their masks against the loaded-world set.
    EXPECT_EQ(WOR_fn_pulGetLoadedWorldSet(), m->m_aulLoadedWorldSet);
    m->m_ulObjectLoadMask = 0x6;
    EXPECT_EQ(WOR_fn_ulGetObjectLoadMask(), 0x6u);
    // The loaded worlds: the current one and the sub-world just loaded.
    ASSERT_NE(WOR_g_pstCurrentWorld, nullptr);
    EXPECT_TRUE(WOR_fn_bIsWorldLoaded(WOR_g_pstCurrentWorld->m_ulKey));
    EXPECT_TRUE(WOR_fn_bIsWorldLoaded(kSub0));
    EXPECT_FALSE(WOR_fn_bIsWorldLoaded(0x7FFF0000u));
    // Without a manager every bit of both is set.
    WOR_st_WorldManager* manager = WOR_g_pstWorldManager;
    WOR_g_pstWorldManager = nullptr;
    // The null pointer stands for a set with every bit on, so whoever reads the set has to check
    // for null before testing a mask against it.
    EXPECT_EQ(WOR_fn_pulGetLoadedWorldSet(), nullptr);
    EXPECT_EQ(WOR_fn_ulGetObjectLoadMask(), 0xFFFFFFFFu);
    WOR_g_pstWorldManager = manager;
}

TEST_F(WorldManager, RemovingAnActiveWorldKeepsTheOrderOfTheOthers) {
    Start();
    WOR_cl_World* a = WOR_g_pstCurrentWorld;
    WOR_cl_World* s0 = LoadSubWorld(kSub0);
    WOR_cl_World* s1 = LoadSubWorld(kSub1);
    ASSERT_EQ(m->m_lActiveCount, 3);
    // The list goes from a, s0, s1 to a, s1, null. The gap is closed by moving the later worlds
    // up, not by putting the last one in its place, and the freed slot is cleared.
    WOR_fn_vRemoveActiveWorld(s0);
    ASSERT_EQ(m->m_lActiveCount, 2);
    EXPECT_EQ(m->m_apoWorlds[0], a);
    EXPECT_EQ(m->m_apoWorlds[1], s1);
    EXPECT_EQ(m->m_apoWorlds[2], nullptr);
    // The world leaves the loaded set as soon as it leaves the active list, even though the
    // current world still keeps it.
    EXPECT_FALSE(InSet(kSub0));
    // Back, so that the release finds it where the current world keeps it.
    m->m_apoWorlds[m->m_lActiveCount++] = s0;
}

TEST_F(WorldManager, TheExtraWorldIsHeldOnceAndReleasedWithTheManager) {
    Start();
    WOR_cl_World* sub = LoadSubWorld(kSub0);
    const uint16_t count = sub->m_uwReferenceCount;
    WOR_fn_vSetExtraWorld(m, sub);
    // Setting the same world again must not take another reference: the manager lets go of one at
    // the end, and a second would keep the world alive for good.
    WOR_fn_vSetExtraWorld(m, sub);
    EXPECT_EQ(sub->m_uwReferenceCount, count + 1);
    EXPECT_EQ(m->m_poExtraWorld, sub);
}

TEST_F(WorldManager, DestroyingTheManagerReleasesTheWorldsOnlyItHolds) {
    Start();
    // A world waiting in the stack, and a next main world nobody switched to.
    WOR_cl_World* waiting = LoadSubWorld(kSub0);
    // The current world gives the sub-world up without releasing it, so the reference taken by its
    // load now belongs to the stack alone, and only the manager can let go of it.
    BAS_fn_ulFindAndSwapRemove(&WOR_g_pstCurrentWorld->m_stKeptSubWorlds, &waiting);
    WOR_fn_vRemoveActiveWorld(waiting);
    WOR_fn_vPushLoadedWorld(waiting);
    EXPECT_EQ(WOR_fn_lRequestLoad(kMainB, 1), WOR_k_ResultOk);
    LOA_fn_vFlush();
    WOR_cl_World* next = Loaded(kMainB);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(m->m_poNextMainWorld, next);
    EXPECT_EQ(next->m_ulKind, 0u);
    // The fixture's shutdown releases the current world, then destroys the
    // manager: its leak and heap checks see anything left.
}

TEST_F(WorldManager, ANextMainWorldStillOnTheStackIsReleasedOnce) {
    Start();
    // Its load has not finished yet: it waits on the stack and is already
    // the next main world, with the one reference its load took.
    EXPECT_EQ(WOR_fn_lRequestLoad(kMainB, 1), WOR_k_ResultOk);
    LOA_fn_vFlush();
    WOR_cl_World* next = Loaded(kMainB);
    ASSERT_NE(next, nullptr);
    WOR_fn_vRemoveActiveWorld(next);
    WOR_fn_vPushLoadedWorld(next);
    // The world is now reachable in two ways, from the stack and from the next main world slot,
    // and both are cleared out when the manager is destroyed.
    ASSERT_TRUE(WOR_fn_bIsStackedWorld(m, next));
    ASSERT_EQ(m->m_poNextMainWorld, next);
    // One reference for two holders: a manager that released the world once for each of them would
    // touch it after it was gone.
    EXPECT_EQ(next->m_uwReferenceCount, 1);
    // The fixture's shutdown destroys the manager; the sanitizer and the heap
    // check see a second release.
}

TEST_F(WorldManager, LinkBuffersAreMadeOnlyWhileTheCrossWorldFlagIsOn) {
    Start();
    // The start has turned the cross-world flag off, so this call has to leave everything as it
    // is. A fresh manager has the flag on.
    WOR_fn_vSetUpLinkBuffers(m);
    EXPECT_EQ(m->m_ucLinkBuffersAllocated, 0);
    EXPECT_EQ(m->m_pstObjectLinks, nullptr);
    m->m_bCrossWorld = 1;
    WOR_fn_vSetUpLinkBuffers(m);
    EXPECT_EQ(m->m_ucLinkBuffersAllocated, 1);
    ASSERT_NE(m->m_pstObjectLinks, nullptr);
    ASSERT_NE(m->m_pstEntryLinks, nullptr);
    // The last record is looked at because a clear that stopped too early would leave it
    // undefined; it also shows that the block reaches that far.
    EXPECT_EQ(m->m_pstObjectLinks[WOR_k_LinkRecordCount - 1].pvObject, nullptr);
    WOR_fn_vReleaseLinkBuffers(m);
    EXPECT_EQ(m->m_ucLinkBuffersAllocated, 0);
    EXPECT_EQ(m->m_pstObjectLinks, nullptr);
    EXPECT_EQ(m->m_pstEntryLinks, nullptr);
}

void RelocateWorlds(uint32_t) {
    // The order matters. The loader goes first, then the manager's pointer, and only then the
    // pointers inside the manager, which are reached through its new address. The current world is
    // a global of its own and is followed separately. The argument is there only to fit the
    // callback.
    LOA_fn_vRelocate();
    MEM_fn_vRelocate(WOR_g_pstWorldManager);
    if (MEM_fn_bShouldFollow(WOR_g_pstWorldManager)) WOR_fn_vRelocateWorldManager(WOR_g_pstWorldManager);
    MEM_fn_vRelocate(WOR_g_pstCurrentWorld);
}

TEST_F(WorldManager, AfterACompactionTheManagerStillReachesEveryWorld) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The compaction moves the records of the whole heap, so it runs in a child process. With the
    // threadsafe style gtest starts the test program again for it and runs this test alone there.
    KIT_EXPECT_PASSES_IN_CHILD([this] {
        // The hole is taken before the start, so that the manager and its worlds are placed behind
        // it and have room to move down once it is given back.
        void* hole = compactionkit::takeCompactionHole();
        Start();
        LoadSubWorld(kSub0);
        m->m_bCrossWorld = 1;
        WOR_fn_vSetUpLinkBuffers(m);
        // Kept only to measure how far the manager has moved; after the compaction nothing may be
        // read through it.
        const char* oldManager = reinterpret_cast<const char*>(m);
        compactionkit::compactThroughHole(hole, RelocateWorlds);
        MEM_g_stServices = MEM_k_stDefaultServices;
        // The fixture's own pointer is not among those the relocation follows, so it has to be
        // fetched again before anything uses it.
        m = WOR_g_pstWorldManager;
        KIT_CHECK(oldManager - reinterpret_cast<const char*>(m) >= int(compactionkit::kCompactionHoleSize), "the manager moved");
        WOR_cl_World* sub = Loaded(kSub0);
        // The current world is reached here in three ways: by the manager's list, by the global
        // pointer and by the loader's entry. They have to agree, as each is followed by a
        // different step of the relocation.
        KIT_CHECK(m->m_apoWorlds[0] == WOR_g_pstCurrentWorld && m->m_apoWorlds[0] == Loaded(kMainA));
        KIT_CHECK(m->m_apoWorlds[1] == sub);
        KIT_CHECK(*BAS_fn_pGetElement(&WOR_g_pstCurrentWorld->m_stKeptSubWorlds, 0) == sub);
        KIT_CHECK(WOR_fn_lFindWorldListIndex(kSub0) == 2, "the world list followed");
        KIT_CHECK(m->m_pstObjectLinks != nullptr && m->m_pstObjectLinks[0].pvObject == nullptr);
        // The requests still work on the moved records.
        KIT_CHECK(WOR_fn_lRequestUnload(kSub0) == WOR_k_ResultOk);
        for (int frame = 0; frame < 8 && m->m_poUnloadWorld; ++frame) WOR_fn_vProcessRequests();
        KIT_CHECK(Loaded(kSub0) == nullptr);
        return true;
    });
}

TEST(WorldManagerRender, TheSeventeenSettingsWordsReachTheRenderingLayerInOrder) {
    WOR_cl_World* w = WOR_fn_poNewWorld(0);
    w->m_stSettings.ulDefaultKey = 0x100;
    // Ids and keys are counted up from different bases, so swapped or shifted words can't pass.
    // The layout is the default key in word 0 and then an id and a key for each pair: pair 3 has 4
    // in word 7 and 0x203 in word 8, and pair 7 ends at word 16.
    for (uint32_t i = 0; i < 8; ++i) w->m_stSettings.astPairs[i] = {i + 1, 0x200 + i};
    WOR_fn_vApplyWorldRenderSettings(w);
    const uint32_t* words = GFX_g_stWorldRenderSettings.aulSettings;
    EXPECT_EQ(words[0], 0x100u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(words[1 + 2 * i], i + 1) << "id of pair " << i;
        EXPECT_EQ(words[2 + 2 * i], 0x200 + i) << "key of pair " << i;
    }
    WOR_fn_vFreeWorldRecord(w);
}

// The same words are the world's fonts: the text context takes the default
// font key and the eight {id, key} slots of the world that starts, replacing
// those of the world before (empty slots included), and the text builders
// look fonts up there.
TEST(WorldManagerRender, TheStartingWorldsFontsReplaceThoseOfTheTextContext) {
    GDRV_g_pstTextContext = GDRV_fn_pstNewTextContext();
    // The order of the cases matters, since one text context lasts through all of them. The first
    // names id 7 twice, so slots must be copied by position without merging. The second fills
    // slots 1 and 7 and empties 0, 2 and 5, where anything left over would show. The last one
    // clears them all.
    struct Case {
        const char* what;
        uint32_t defaultKey;
        uint32_t ids[8];
        uint32_t keys[8];
    } cases[] = {
        {"a world with a default font and two slots", 0x600,
         {7, kNoKey, 7, kNoKey, kNoKey, 3, kNoKey, kNoKey},
         {0x610, kNoKey, 0x612, kNoKey, kNoKey, 0x615, kNoKey, kNoKey}},
        {"the next world names other fonts", 0x700,
         {kNoKey, 1, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, 2},
         {kNoKey, 0x711, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, 0x717}},
        {"a world without fonts empties the table", kNoKey,
         {kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey},
         {kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey}},
    };
    for (const Case& c : cases) {
        WOR_cl_World* w = WOR_fn_poNewWorld(0);
        w->m_stSettings.ulDefaultKey = c.defaultKey;
        for (uint32_t i = 0; i < 8; ++i) w->m_stSettings.astPairs[i] = {c.ids[i], c.keys[i]};
        WOR_fn_vApplyWorldRenderSettings(w);
        const GDRV_st_TextContext* t = GDRV_g_pstTextContext;
        EXPECT_EQ(t->m_ulDefaultFontKey, c.defaultKey) << c.what;
        for (uint32_t i = 0; i < 8; ++i) {
            // The slot holds its id as a signed number and the settings as an unsigned one, so the
            // cast compares the same 32 bits, for the empty slots as well.
            EXPECT_EQ(t->m_astSlots[i].m_lId, static_cast<int32_t>(c.ids[i])) << c.what << ", slot " << i;
            EXPECT_EQ(t->m_astSlots[i].m_ulKey, c.keys[i]) << c.what << ", slot " << i;
        }
        WOR_fn_vFreeWorldRecord(w);
    }
    GDRV_fn_vDeleteTextContext(GDRV_g_pstTextContext);
    // Besides the clean-up this sets the scene for the last part, which needs the pointer to be
    // null.
    GDRV_g_pstTextContext = nullptr;

    // Without a text context (no rendering layer) only the settings words move.
    WOR_cl_World* w = WOR_fn_poNewWorld(0);
    w->m_stSettings.ulDefaultKey = 0x800;
    WOR_fn_vApplyWorldRenderSettings(w);
    EXPECT_EQ(GFX_g_stWorldRenderSettings.aulSettings[0], 0x800u);
    WOR_fn_vFreeWorldRecord(w);
}

TEST(WorldManagerNames, AnUnknownWorldGetsItsKeyInTheName) {
    EXPECT_STREQ(WOR_fn_pszGetWorldName(0x1234ABCD), "Unknown world (0x1234ABCD)");
    const char* first = WOR_fn_pszGetWorldName(1);
    // The result is not used; the call is made for what it does to the text that first points to.
    // A caller has to use or copy a name before asking for the next one, and can't put two of them
    // into one message.
    WOR_fn_pszGetWorldName(2);
    EXPECT_STREQ(first, "Unknown world (0x00000002)") << "one static buffer";
}

}  // namespace
