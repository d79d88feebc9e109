// The seven wait primitives: their count-downs in the clamped frame time,
// the event range, triggers that go, sounds seen playing then stopped, the
// states they keep in a wait cell, and the arguments the interpreter's wait
// node stores there.
#include "tests/ai/module/ModuleKit.h"

#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/debug/DBG.h"
#include "sound/events/SND_Engine.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"

using modulekit::AIModuleTest;

namespace {

// The one object the object-table entry of some wait tests counts as live.
OBJ_cl_GameObject* g_pstLiveObject = nullptr;
// Compares addresses and never reads the object, so it can be asked about one already deleted.
// Null is refused first, since g_pstLiveObject is itself null when no object is live.
bool IsTheLiveObject(const OBJ_cl_GameObject* o) { return o && o == g_pstLiveObject; }

// The object-table entry of most wait tests: the objects they make are live.
bool EveryObjectIsLive(const OBJ_cl_GameObject* o) { return o != nullptr; }

// Gives each test its own timer and one wait cell, and calls the primitives directly on that cell.
// A test puts a state into the cell, then calls the wait as often as frames would pass; what the
// wait remembers between calls lives in the cell.
class AIWaitTest : public AIModuleTest {
protected:
    // The base set-up runs first; then the program's timer pointer is saved and aimed at the
    // fixture's zeroed timer, so a test chooses the frame time by setting one field.
    void SetUp() override {
        AIModuleTest::SetUp();
        std::memset(&m_stTimer, 0, sizeof(m_stTimer));
        m_pstSavedTimer = TIM_g_pstTimer;
        TIM_g_pstTimer = &m_stTimer;
        std::memset(&m_stCell, 0, sizeof(m_stCell));
    }
    void TearDown() override {
        TIM_g_pstTimer = m_pstSavedTimer;
        // Tests aim this pointer at an interface on their own stack, which is gone by now, so it
        // must be cleared before the next test asks whether sound is ready.
        SND_g_poInterface = nullptr;
        AIModuleTest::TearDown();
    }
    // Copies the bytes of a state over the start of the cell, as the primitives read it. T has to
    // be plain data no larger than the cell; bytes past its size keep what was there before.
    template <class T> void Put(const T& state) { std::memcpy(&m_stCell, &state, sizeof(T)); }
    // The results of a first call then of later calls until one is true (or n calls).
    std::vector<bool> Calls(AI_tdpfnWaitPrimitive wait, int n) {
        std::vector<bool> results;
        for (int i = 0; i < n; ++i) {
            // Only the first call passes true, which tells the primitive that the wait has just
            // begun. Stopping at the first true means that the length of the result is the number
            // of calls the wait took.
            results.push_back(wait(i == 0, &m_stCell));
            if (results.back()) break;
        }
        return results;
    }
    TIM_st_Timer m_stTimer;
    TIM_st_Timer* m_pstSavedTimer = nullptr;
    AI_st_WaitCell m_stCell;
    // The program's entries that the sound waits read through.
    servicekit::Scoped<AI_st_ObjectServices> m_objectServices{
        AI_g_stObjectServices, AI_k_stDefaultObjectServices,
        AI_st_ObjectServices{.m_pfnIsLiveObject = &EveryObjectIsLive,
                             .m_pfnSoundInterfaceReady = &SND_fn_bInterfaceReady,
                             .m_pfnObjectSoundRequest = &SND_fn_lGetObjectSoundRequest,
                             .m_pfnSoundRequestPlaying = &SND_fn_bIsSoundRequestPlaying}};
};

using Results = std::vector<bool>;

// Both count-downs leave the first call out: it only reports whether there is anything to wait
// for, and the later calls subtract.
TEST_F(AIWaitTest, TimeAndFramesCountDown) {
    struct Case {
        const char* what;
        int32_t milliseconds;
        float frameDelta;
        Results expected;
    };
    // With 100 ms and 50 ms frames the calls see 100, 50 and 0, so the third is over. With 500 ms
    // and a frame of 1 s, cut to 200 ms, they see 500, 300, 100 and -100, so the fourth is.
    const Case times[] = {
        {"0 ms is over at the first call", 0, 0.05f, {true}},
        {"a negative time too", -5, 0.05f, {true}},
        {"100 ms in 50 ms frames: the first call subtracts nothing", 100, 0.05f, {false, false, true}},
        {"a long frame counts 0.2 s at most", 500, 1.0f, {false, false, false, true}},
    };
    for (const Case& c : times) {
        m_stTimer.m_fRawFrameDelta = c.frameDelta;
        AI_st_WaitTimeState s{};
        s.m_lMilliseconds = c.milliseconds;
        Put(s);
        EXPECT_EQ(Calls(&AI_fn_bWaitTime, 8), c.expected) << c.what;
    }
    // A count of n is over at call n + 1: for 2 the calls see 2, 1 and 0.
    const std::pair<uint32_t, Results> frames[] = {
        {0, {true}}, {1, {false, true}}, {2, {false, false, true}},
    };
    for (const auto& [count, expected] : frames) {
        Put(AI_st_WaitFramesState{count});
        EXPECT_EQ(Calls(&AI_fn_bWaitFrames, 8), expected) << count;
    }
}

// The wait looks in the queue of the engine's current instance for a value between two signed
// bounds, both included, and leaves the event where it is.
TEST_F(AIWaitTest, EventWaitLooksForAQueuedValueInItsSignedRange) {
    AI_st_Instance* a = AI_fn_pNewInstance(1);
    AI_st_Instance* other = AI_fn_pNewInstance(1);
    // The wait takes no instance of its own; this pointer decides whose events it sees, so the
    // test switches it between the two.
    AI_g_pstEngine->m_pstCurrentInstance = a;
    AI_fn_vPostEvent(&a, 1, nullptr, 5, 100);
    AI_fn_vPostEvent(&other, 1, nullptr, 0xFFFE, 100);   // -2, for another instance
    struct Case {
        int16_t low, high;
        bool over;
    };
    // The queue of this instance holds only 5. The range 5..5 shows that both ends count, -3..0
    // would match only the other instance's -2, and 7..3 is empty although 5 lies between its
    // ends.
    const Case cases[] = {{5, 5, true}, {3, 7, true}, {6, 9, false}, {-3, 0, false}, {7, 3, false}};
    for (const Case& c : cases) {
        AI_st_WaitEventState s{};
        s.m_wLow = c.low;
        s.m_wHigh = c.high;
        Put(s);
        EXPECT_EQ(AI_fn_bWaitEvent(1, &m_stCell), c.over) << c.low << ".." << c.high;
        // A second look gives the same answer, so finding an event does not remove it, and the
        // first-call flag makes no difference here.
        EXPECT_EQ(AI_fn_bWaitEvent(0, &m_stCell), c.over) << "every call looks again";
    }
    AI_g_pstEngine->m_pstCurrentInstance = other;
    Put(AI_st_WaitEventState{-3, 0, 0, 0});
    // 0xFFFE has to be read as a signed 16-bit value: -2 lies in -3..0, whereas 65534 would lie in
    // no such range.
    EXPECT_TRUE(AI_fn_bWaitEvent(0, &m_stCell)) << "the other instance's -2";
    AI_g_pstEngine->m_pstCurrentInstance = nullptr;
    EXPECT_FALSE(AI_fn_bWaitEvent(0, &m_stCell)) << "no current instance, no event";
    AI_fn_vDeleteInstance(a);
    AI_fn_vDeleteInstance(other);
}

// Runs the same steps through slots 3 and 4, which differ in that the second state also names a
// procedure. A wait is over as soon as the object's trigger list no longer holds the id.
TEST_F(AIWaitTest, TriggerWaitsEndWhenTheTriggerIsGone) {
    ASSERT_TRUE(OpenModels({}));
    aiwrite::Model model = modulekit::ThreeProcedures();
    const aiwrite::Record record = aiwrite::writeModel(model);
    ByteReader data(record.body.data(), record.body.size());
    ByteReader kr(record.keys.data(), record.keys.size() * 4);
    AI_st_KeyCursor keys{&kr};
    AI_st_Model* m = AI_fn_pReadModel(data, keys);
    ASSERT_NE(m, nullptr);
    OBJ_cl_GameObject* o = NewObject(m, {0});
    for (int slot : {3, 4}) {
        // Writes a fresh state before each question, so no answer depends on the one before. The
        // flag is 0 throughout, as in a later frame of the wait.
        auto check = [&](uint16_t trigger) {
            if (slot == 3) {
                Put(AI_st_WaitTriggerState{o, trigger});
                return AI_fn_bWaitTriggerGone(0, &m_stCell);
            }
            Put(AI_st_WaitTriggerExState{o, 1, trigger});
            return AI_fn_bWaitTriggerGoneEx(0, &m_stCell);
        };
        EXPECT_TRUE(check(7)) << slot << ": no reaction record";
        // All bits set is the failure answer of the registration; without a reaction record the
        // triggers added next would have no place to go.
        ASSERT_NE(AI_fn_ulRegisterReaction(o, m, 1, 0, 1, 2), 0xFFFFFFFFu);
        ASSERT_GE(AI_fn_lAddTrigger(o, 1, 1, nullptr, 7), 0);
        EXPECT_FALSE(check(7)) << slot << ": the head has it";
        ASSERT_GE(AI_fn_lAddTrigger(o, 1, 2, nullptr, 8), 0);
        // Trigger 8 now stands at the head, so finding 7 requires looking past the first entry.
        EXPECT_FALSE(check(7)) << slot << ": below the head";
        EXPECT_TRUE(check(9)) << slot << ": another id";
        // Takes the record away while trigger 7 is still in it, which must end the wait. It also
        // puts the object back to having no record, as the first check of the next slot expects.
        AI_fn_vReleaseReactionRecord(o->m_pstAIInstance);
        EXPECT_TRUE(check(7)) << slot << ": the record went";
    }
    Put(AI_st_WaitTriggerState{nullptr, 7});
    EXPECT_TRUE(AI_fn_bWaitTriggerGone(0, &m_stCell)) << "no object holds no trigger";
}

// A sound wait has two ways to end: the sound was seen playing and has stopped, or it never played
// and the time ran out. While the sound plays, the time does not matter.
TEST_F(AIWaitTest, SoundWaitsEndOnceTheSoundWasSeenPlayingAndStopped) {
    m_stTimer.m_fRawFrameDelta = 0.05f;
    // Slot 6 with id -1 never plays: it ends on its time-out.
    Put(AI_st_WaitSoundRequestState{-1, {100}, 7});
    // The time-out runs like the plain time wait: 100, 50, then 0 at the third call.
    EXPECT_EQ(Calls(&AI_fn_bWaitSoundRequest, 8), (Results{false, false, true}));

    // A playing request holds the wait only while the game sound is ready.
    ASSERT_TRUE(SND_fn_bAddPlayingRequest(42));
    Put(AI_st_WaitSoundRequestState{42, {100}, 0});
    // No interface is set yet, so request 42 counts as not playing although it is in the list, and
    // the wait falls back on its time-out.
    EXPECT_EQ(Calls(&AI_fn_bWaitSoundRequest, 8), (Results{false, false, true})) << "sound not ready";
    SND_cl_VeskInterface stInterface{};
    stInterface.m_stFlags.ucEnabled = 1;
    stInterface.m_stFlags.ucStarted = 1;
    SND_g_poInterface = &stInterface;
    // The cell is filled again because the run above used up its 100 ms.
    Put(AI_st_WaitSoundRequestState{42, {100}, 0});
    // By time alone this would be over at the third call; eight calls without an end show that the
    // playing sound holds it.
    EXPECT_EQ(Calls(&AI_fn_bWaitSoundRequest, 8), (Results{false, false, false, false, false, false, false, false}))
        << "playing holds it past its time-out";
    SND_fn_vRemovePlayingRequest(42);
    // The cell is deliberately not refilled: the wait must remember from the calls above that the
    // sound was playing, and then ends at once instead of counting down.
    EXPECT_TRUE(AI_fn_bWaitSoundRequest(0, &m_stCell)) << "seen playing, now stopped";
    EXPECT_FALSE(SND_fn_bIsSoundRequestPlaying(42));

    // Slot 7: the object's sound component names its current request.
    SND_tdstObjectSoundComponent* sound = SND_fn_poNewObjectSoundComponent();
    EXPECT_EQ(sound->m_lCurrentRequest, -1);
    OBJ_st_Extended extended{};
    extended.pstSound = sound;
    OBJ_cl_GameObject object{};
    // Both flags are needed before the wait follows the extended record to the sound component; a
    // case below takes one away.
    object.m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_Sound;
    object.m_pstExtended = &extended;
    // Request 3 is never added to the list of playing requests: for this wait it is enough that
    // the component names a request other than -1.
    sound->m_lCurrentRequest = 3;
    AI_st_WaitObjectSoundState s{};
    s.m_pstObject = &object;
    s.m_lMilliseconds = 0;
    Put(s);
    EXPECT_FALSE(AI_fn_bWaitObjectSound(1, &m_stCell)) << "playing: not over, even with no time";
    EXPECT_FALSE(AI_fn_bWaitObjectSound(0, &m_stCell));
    sound->m_lCurrentRequest = -1;
    // The request is back to -1 and the cell has seen it play, so the wait is over.
    EXPECT_TRUE(AI_fn_bWaitObjectSound(0, &m_stCell));
    // Without both identity flags the component is not looked at.
    object.m_ulIdentity = OBJ_k_Id_Sound;
    sound->m_lCurrentRequest = 3;
    s.m_lMilliseconds = 100;
    Put(s);
    // The component still names request 3, but with one flag missing it is ignored and only the
    // 100 ms count.
    EXPECT_EQ(Calls(&AI_fn_bWaitObjectSound, 8), (Results{false, false, true}));
    s.m_pstObject = nullptr;
    Put(s);
    EXPECT_EQ(Calls(&AI_fn_bWaitObjectSound, 8), (Results{false, false, true})) << "no object";
    SND_fn_vDeleteObjectSoundComponent(sound);
}

// A wait keeps its object across frames; an object deleted meanwhile is no
// object to the waits that look at it again, and is not read (ASan would
// report the read of the freed record).
TEST_F(AIWaitTest, AnObjectGoneDuringAWaitCountsAsNoObject) {
    m_stTimer.m_fRawFrameDelta = 0.05f;
    SND_cl_VeskInterface stInterface{};
    stInterface.m_stFlags.ucEnabled = 1;
    stInterface.m_stFlags.ucStarted = 1;
    SND_g_poInterface = &stInterface;
    SND_tdstObjectSoundComponent* sound = SND_fn_poNewObjectSoundComponent();
    sound->m_lCurrentRequest = 3;
    OBJ_st_Extended extended{};
    extended.pstSound = sound;
    // Made on the heap so that it can really be freed in the middle of the wait; a local object
    // would stay readable and hide a stray read.
    auto* object = new OBJ_cl_GameObject{};
    object->m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_Sound;
    object->m_pstExtended = &extended;
    g_pstLiveObject = object;
    // Replaces the fixture's entry that calls every object live with one that knows a single
    // address; the sound entries stay the same.
    servicekit::Scoped<AI_st_ObjectServices> services{
        AI_g_stObjectServices, AI_k_stDefaultObjectServices,
        AI_st_ObjectServices{.m_pfnIsLiveObject = &IsTheLiveObject,
                             .m_pfnSoundInterfaceReady = &SND_fn_bInterfaceReady,
                             .m_pfnObjectSoundRequest = &SND_fn_lGetObjectSoundRequest,
                             .m_pfnSoundRequestPlaying = &SND_fn_bIsSoundRequestPlaying}};
    AI_st_WaitObjectSoundState s{};
    s.m_pstObject = object;
    s.m_lMilliseconds = 100;
    Put(s);
    EXPECT_FALSE(AI_fn_bWaitObjectSound(1, &m_stCell)) << "its sound plays: the wait holds";
    delete object;
    // Clearing the live pointer plays the part of the object table dropping its entry. The cell
    // still holds the old address, so the liveness check is all that keeps the wait from reading
    // freed memory.
    g_pstLiveObject = nullptr;
    // Over at once and not after the 100 ms: the cell remembers the sound as playing, and a gone
    // object counts as a sound that stopped.
    EXPECT_TRUE(AI_fn_bWaitObjectSound(0, &m_stCell)) << "seen playing, and the object went";
    Put(AI_st_WaitTriggerState{object, 7});
    EXPECT_TRUE(AI_fn_bWaitTriggerGone(0, &m_stCell)) << "a gone object holds no trigger";
    Put(AI_st_WaitTriggerExState{object, 1, 7});
    EXPECT_TRUE(AI_fn_bWaitTriggerGoneEx(0, &m_stCell));
    SND_fn_vDeleteObjectSoundComponent(sound);
}

// The waits reach the sound code only through the service entries. The interface is ready and both
// sounds play throughout, so a wait that runs out of time can only be due to the missing entries.
TEST_F(AIWaitTest, WithoutTheSoundEntriesNoSoundHoldsAWait) {
    m_stTimer.m_fRawFrameDelta = 0.05f;
    SND_cl_VeskInterface stInterface{};
    stInterface.m_stFlags.ucEnabled = 1;
    stInterface.m_stFlags.ucStarted = 1;
    SND_g_poInterface = &stInterface;
    ASSERT_TRUE(SND_fn_bAddPlayingRequest(42));
    SND_tdstObjectSoundComponent* sound = SND_fn_poNewObjectSoundComponent();
    sound->m_lCurrentRequest = 3;
    OBJ_st_Extended extended{};
    extended.pstSound = sound;
    OBJ_cl_GameObject object{};
    object.m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_Sound;
    object.m_pstExtended = &extended;
    {
        // A value-initialized set leaves each entry null. It lasts until the end of this block,
        // after which the fixture's entries are back for the checks below.
        servicekit::Scoped<AI_st_ObjectServices> none{AI_g_stObjectServices, AI_k_stDefaultObjectServices, AI_st_ObjectServices{}};
        Put(AI_st_WaitSoundRequestState{42, {100}, 0});
        EXPECT_EQ(Calls(&AI_fn_bWaitSoundRequest, 8), (Results{false, false, true})) << "the game sound counts as down";
        AI_st_WaitObjectSoundState s{};
        s.m_pstObject = &object;
        s.m_lMilliseconds = 100;
        Put(s);
        EXPECT_EQ(Calls(&AI_fn_bWaitObjectSound, 8), (Results{false, false, true})) << "no object's sound plays";
    }
    // With the entries the same waits are held.
    Put(AI_st_WaitSoundRequestState{42, {100}, 0});
    // Three calls are enough, since the time-out would have answered true at the third.
    EXPECT_EQ(Calls(&AI_fn_bWaitSoundRequest, 3), (Results{false, false, false}));
    // The list is shared by the whole program and outlives the test, so the id has to be taken out
    // again.
    SND_fn_vRemovePlayingRequest(42);
    SND_fn_vDeleteObjectSoundComponent(sound);
}

TEST_F(AIWaitTest, ThePlayingRequestsAreAListOfSixtyFourIds) {
    EXPECT_FALSE(SND_fn_bAddPlayingRequest(-1)) << "-1 names no request";
    EXPECT_FALSE(SND_fn_bIsSoundRequestPlaying(-1));
    // Fills each place with the ids from 0 up, so the next add has to be refused instead of
    // pushing out an older id.
    for (int32_t id = 0; id < int32_t(SND_k_PlayingRequestCount); ++id) ASSERT_TRUE(SND_fn_bAddPlayingRequest(id)) << id;
    EXPECT_FALSE(SND_fn_bAddPlayingRequest(1000)) << "the list is full";
    EXPECT_FALSE(SND_fn_bIsSoundRequestPlaying(1000));
    EXPECT_TRUE(SND_fn_bIsSoundRequestPlaying(0)) << "id 0 is a request like any other";
    SND_fn_vRemovePlayingRequest(5000);   // not playing: nothing happens
    // Empties the list for the tests that follow; the last loop then checks that no id stayed
    // behind.
    for (int32_t id = 0; id < int32_t(SND_k_PlayingRequestCount); ++id) SND_fn_vRemovePlayingRequest(id);
    for (int32_t id = 0; id < int32_t(SND_k_PlayingRequestCount); ++id) EXPECT_FALSE(SND_fn_bIsSoundRequestPlaying(id));
}

TEST_F(AIWaitTest, EveryPrimitiveGivenNoCellIsOverAtOnce) {
    for (uint32_t slot = 1; slot <= AI_k_WaitPrimitiveCount; ++slot) {
        // Goes through the engine's table, so the primitives are the ones the interpreter and the
        // module would call. Slot 0 is left out because it is empty.
        AI_tdpfnWaitPrimitive wait = AI_g_pstEngine->m_apfnWaits[slot];
        ASSERT_NE(wait, nullptr) << slot;
        // Without a cell there is no state to count in, so answering "over" keeps a track from
        // waiting for ever.
        EXPECT_TRUE(wait(1, nullptr)) << slot;
        EXPECT_TRUE(wait(0, nullptr)) << slot;
    }
}


// Checks the step between a wait node and its primitive: the node supplies plain words, and the
// store puts each one into the field the primitive will read, turning an object word into a
// pointer.
TEST_F(AIWaitTest, AWaitNodesWordsLandInTheirPrimitivesState) {
    OBJ_cl_GameObject object{};
    g_pstLiveObject = &object;
    servicekit::Scoped<AI_st_ObjectServices> live{AI_g_stObjectServices, AI_k_stDefaultObjectServices,
                                                  AI_st_ObjectServices{.m_pfnIsLiveObject = &IsTheLiveObject}};
    const AI_Word objectWord = AI_fn_ulPointerWord(&object);
    {
        const AI_Word words[] = {objectWord, 12};
        // The primitive passed in selects the layout, because the same cell holds a different
        // state for each wait.
        AI_fn_vStoreWaitArguments(&AI_fn_bWaitTriggerGone, &m_stCell, words, 2);
        AI_st_WaitTriggerState s;
        std::memcpy(&s, &m_stCell, sizeof(s));
        EXPECT_EQ(s.m_pstObject, &object) << "the pointer word becomes the object";
        EXPECT_EQ(s.m_uwTrigger, 12);
    }
    {
        const AI_Word words[] = {objectWord, 4, 13};
        AI_fn_vStoreWaitArguments(&AI_fn_bWaitTriggerGoneEx, &m_stCell, words, 3);
        AI_st_WaitTriggerExState s;
        std::memcpy(&s, &m_stCell, sizeof(s));
        EXPECT_EQ(s.m_pstObject, &object);
        EXPECT_EQ(s.m_ucProcedure, 4);
        EXPECT_EQ(s.m_uwTrigger, 13);
    }
    {
        const AI_Word words[] = {objectWord, 0, 0, 250, 0};
        AI_fn_vStoreWaitArguments(&AI_fn_bWaitObjectSound, &m_stCell, words, 5);
        AI_st_WaitObjectSoundState s;
        std::memcpy(&s, &m_stCell, sizeof(s));
        EXPECT_EQ(s.m_pstObject, &object);
        // The time is the fourth word, index 3, so the 250 must not land in one of the fields
        // before it.
        EXPECT_EQ(s.m_lMilliseconds, 250);
    }
    {
        const AI_Word words[] = {0xFFFD, 4};   // -3 .. 4
        AI_fn_vStoreWaitArguments(&AI_fn_bWaitEvent, &m_stCell, words, 2);
        AI_st_WaitEventState s;
        std::memcpy(&s, &m_stCell, sizeof(s));
        // Only the low 16 bits count and they are signed: 0xFFFD becomes -3, the lower end of a
        // range that crosses zero.
        EXPECT_EQ(s.m_wLow, -3);
        EXPECT_EQ(s.m_wHigh, 4);
    }
    {
        // More words than a cell holds are not written past it.
        const AI_Word words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        AI_fn_vStoreWaitArguments(nullptr, &m_stCell, words, 8);
        // Given no primitive, the words are stored as they come. Each word is its index plus one,
        // so the last place of the cell holds AI_k_WaitCellWords.
        EXPECT_EQ(m_stCell.m_aulWords[AI_k_WaitCellWords - 1], AI_k_WaitCellWords);
    }
}

// The object word of the three waits that hold an object is AI data: a word
// naming no live object is reported and the wait holds none (so a trigger
// wait is over and a sound wait counts down), as 0 does quietly.
TEST_F(AIWaitTest, AWaitObjectWordNamingNoLiveObjectHoldsNone) {
    OBJ_cl_GameObject live{};
    OBJ_cl_GameObject gone{};
    g_pstLiveObject = &live;
    servicekit::Scoped<AI_st_ObjectServices> services{AI_g_stObjectServices, AI_k_stDefaultObjectServices,
                                                      AI_st_ObjectServices{.m_pfnIsLiveObject = &IsTheLiveObject}};
    struct Word {
        const char* what;
        AI_Word word;
        bool reported;
    };
    // Zero is the ordinary way to name no object, so it is not reported. The other three are
    // non-zero words that lead to no live object, each of a different kind, and must raise the
    // error.
    const Word words[] = {
        {"zero", 0, false},
        {"an object not in the table", AI_fn_ulPointerWord(&gone), true},
        {"a value-stack address", AI_k_StackWordTag | 16, true},
        {"a small number", 7, true},
    };
    for (const Word& w : words) {
        SCOPED_TRACE(w.what);
        {
            // Each block has its own capture, so a message from one kind of wait cannot satisfy
            // the check of the next.
            kit::DbgCapture capture;
            const AI_Word args[] = {w.word, 12};
            AI_fn_vStoreWaitArguments(&AI_fn_bWaitTriggerGone, &m_stCell, args, 2);
            AI_st_WaitTriggerState s;
            std::memcpy(&s, &m_stCell, sizeof(s));
            EXPECT_EQ(s.m_pstObject, nullptr);
            // Refusing the object must not lose the rest: the trigger id is still stored, as are
            // the procedure's trigger and the 250 ms in the blocks below.
            EXPECT_EQ(s.m_uwTrigger, 12);
            EXPECT_TRUE(AI_fn_bWaitTriggerGone(0, &m_stCell)) << "no object holds no trigger";
            EXPECT_EQ(capture.contains(DBG_k_Error, "names no live object"), w.reported);
        }
        {
            kit::DbgCapture capture;
            const AI_Word args[] = {w.word, 4, 13};
            AI_fn_vStoreWaitArguments(&AI_fn_bWaitTriggerGoneEx, &m_stCell, args, 3);
            AI_st_WaitTriggerExState s;
            std::memcpy(&s, &m_stCell, sizeof(s));
            EXPECT_EQ(s.m_pstObject, nullptr);
            EXPECT_EQ(s.m_uwTrigger, 13);
            EXPECT_EQ(capture.contains(DBG_k_Error, "names no live object"), w.reported);
        }
        {
            kit::DbgCapture capture;
            const AI_Word args[] = {w.word, 0, 0, 250, 0};
            AI_fn_vStoreWaitArguments(&AI_fn_bWaitObjectSound, &m_stCell, args, 5);
            AI_st_WaitObjectSoundState s;
            std::memcpy(&s, &m_stCell, sizeof(s));
            EXPECT_EQ(s.m_pstObject, nullptr);
            EXPECT_EQ(s.m_lMilliseconds, 250);
            EXPECT_EQ(capture.contains(DBG_k_Error, "names no live object"), w.reported);
        }
    }
    // The live object is taken as before, without a message.
    kit::DbgCapture capture;
    const AI_Word args[] = {AI_fn_ulPointerWord(&live), 12};
    AI_fn_vStoreWaitArguments(&AI_fn_bWaitTriggerGone, &m_stCell, args, 2);
    AI_st_WaitTriggerState s;
    std::memcpy(&s, &m_stCell, sizeof(s));
    EXPECT_EQ(s.m_pstObject, &live);
    // Stricter than the checks above: no error line of whatever text may appear for a live object.
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
}

}  // namespace
