// The parameter natives on the world manager's parameter table, and the
// track natives on the current object's AI instance: enabled tracks and the
// AI-stopped bit that mirrors them, periods, procedure switches (waits
// cancelled, leave sections, the stepped track's end, switches inside a
// message delivery), models added as tracks, and the scheduler request.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ai/runtime/AI_MenuContext.h"
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/foundation/text/TXT.h"
#include "engine/game/world/WOR.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/kit/AIKit.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/ServiceKit.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tools/ainatives/AI_NativeTool.h"

namespace tracknativetest {

using nativekit::Call;

// Runs the natives against a real model, written to a temporary bigfile and loaded through the
// loader, whose procedures only add to counters in the instance's block. The counters tell a test
// which procedure or leave section ran, and how often. Most track tests use Give to build an
// instance and make it current, call natives by number, then read the track slots, the masks or
// the engine record. The natives take their context from globals such as the engine record,
// message store, menu context and world manager, so tests that set these by hand put them back or
// clear them before ending.
constexpr AI_Word kNone = 255;
constexpr uint8_t kS32 = 6, kInstanceAddress = 8, kReturn = 25;

// counter += 1 at a byte offset of the instance's block; then the run stops.
void writeCount(AiNodeWriter& w, uint16_t offset) {
    // Nodes are written operator first: the assignment, its target in the instance's block, the
    // amount, then the return. The return matters, because two such runs can follow each other in
    // one procedure and the first must not go on into the second.
    w.Assign(2, kS32);
    w.Node(kS32, kInstanceAddress, offset);
    w.Int(1);
    w.Node(0, kReturn, 0);
}

// Procedure 0 counts at 0 and its leave section at 12; procedure 1 counts
// at 4; procedure 2, the start procedure, at 8.
aiwrite::Model countingModel() {
    aiwrite::Model m;
    // Four 32-bit counters at offsets 0, 4, 8 and 12 fill the 16 bytes exactly. Another counter
    // would need a larger block.
    m.instanceSize = 16;
    AiNodeWriter main;
    writeCount(main, 0);
    // This has to be taken between the two writeCount calls, when Here() stands at the end of the
    // main part and so at the start of the leave section.
    const uint32_t leave = uint32_t(2 + main.Here());
    writeCount(main, 12);
    m.procedures.push_back(aiwrite::procedure(0, leave, main.Words()));
    // The push order gives the procedure numbers: offset 4 becomes procedure 1 and offset 8
    // procedure 2. Their leave argument is 0, as they have no leave section.
    for (uint16_t offset : {4, 8}) {
        AiNodeWriter w;
        writeCount(w, offset);
        m.procedures.push_back(aiwrite::procedure(0, 0, w.Words()));
    }
    m.hasIndexes = true;
    // Procedure 2 counts at offset 8, so Counter(a, 8) tells how many times adding a model has run
    // its start procedure.
    m.activation = 2;
    return m;
}

// The service slot takes a plain function pointer, which can carry no state of its own, so the
// mode is left in a global. A test must reset it before the call it wants to observe.
uint32_t g_requestedMode = 0;
void RecordMode(uint32_t mode) { g_requestedMode = mode; }

// Each test starts with a freshly opened runtime, the loaded counting model and one object without
// an AI instance. Objects made with NewObject are listed in `objects`, and TearDown releases them,
// so tests do not release them themselves.
class TrackNatives : public ::testing::Test {
protected:
    void SetUp() override {
        ainatives::OpenBareRuntime();
        // The loader for models must be registered before the request below is flushed, or nothing
        // would turn the bigfile entry into a model.
        LOA_fn_lRegisterLoader(AI_k_ResModel, &AI_fn_pLoadModel);
        // The random number in the name keeps test processes that run at the same time from
        // writing the same file.
        m_path = ::testing::TempDir() + "kolm-tracks-" + std::to_string(std::random_device{}()) + ".big";
        ASSERT_TRUE(bigfilekit::openBigfile(m_path, {aiwrite::modelEntry(kModelKey, countingModel())}));
        void* record = nullptr;
        // The request is given the address of the local `record`, which must therefore stay in
        // scope until the flush. The model is read from it only after that.
        LOA_fn_bRequestLoad(kModelKey, LOA_k_AddReference, 0, &record);
        LOA_fn_vFlush();
        model = static_cast<AI_st_Model*>(record);
        ASSERT_NE(model, nullptr);
        e = AI_g_pstEngine;
        o = NewObject();
    }
    void TearDown() override {
        for (OBJ_cl_GameObject* x : objects) {
            // Tests may leave different reference counts behind. Setting the count to 1 makes the
            // single release below drop the last reference. Objects go first, while the models
            // their instances use and the runtime still exist.
            x->m_uwReferenceCount = 1;
            OBJ_fn_vReleaseGameObject(x, 0);
        }
        aikit::ReleaseLeftModels();
        ainatives::CloseBareRuntime();
        std::remove(m_path.c_str());
    }
    OBJ_cl_GameObject* NewObject() {
        OBJ_cl_GameObject* x = OBJ_fn_poAllocGameObject();
        objects.push_back(x);
        return x;
    }
    // The object's instance with `count` tracks, those of the mask in use,
    // running the model of slot 0 in procedure 0; the object current, owner
    // and on `track`.
    AI_st_Instance* Give(OBJ_cl_GameObject* x, uint8_t count, uint16_t used, uint8_t track = 0) {
        OBJ_fn_vChangeIdentityFlags(x, x->m_ulIdentity | OBJ_k_Id_AIInstance);
        AI_st_Instance* a = x->m_pstAIInstance = AI_fn_pNewInstance(count);
        // Slot 0 is a precondition of the helpers: Counter reads block 0, and the tracks are set
        // up below to run the model of that slot.
        EXPECT_EQ(AI_fn_ucAddModel(a, model, true), 0);
        // Both masks start equal, so every track in use is also running. Tests that need a
        // difference change one of them afterwards.
        a->m_uwUsedTracks = a->m_uwRunningTracks = used;
        AI_fn_vResetTracks(a);
        for (uint8_t t = 0; t < count; ++t) a->m_pstTracks[t].m_ucModel = 0xF0;
        MakeCurrent(x, track);
        return a;
    }
    // Object, instance and track are set together so that they cannot disagree, for the current
    // side as well as the owner. The stepped instance is cleared, so a test that wants a track to
    // count as stepped must set m_pstTopInstance after this call or after Give, which ends with
    // it.
    void MakeCurrent(OBJ_cl_GameObject* x, uint8_t track) {
        e->m_pstCurrentObject = e->m_pstOwnerObject = x;
        e->m_pstCurrentInstance = e->m_pstOwnerInstance = x->m_pstAIInstance;
        e->m_ucTrackIndex = track;
        e->m_pstTopInstance = nullptr;
        e->m_ucStopped = 0;
    }
    int32_t Counter(const AI_st_Instance* a, uint32_t offset) const {
        int32_t v = 0;
        // The block is raw bytes, so the counter is copied out rather than read through a cast
        // pointer.
        std::memcpy(&v, a->m_apucBlocks[0] + offset, sizeof(v));
        return v;
    }
    static bool Stopped(const OBJ_cl_GameObject* x) { return x->m_ucStateFlags & OBJ_k_Sf_AINoActiveTrack; }

    static constexpr uint32_t kModelKey = 0xB300;
    std::string m_path;
    AI_st_Model* model = nullptr;
    AI_st_Engine* e = nullptr;
    OBJ_cl_GameObject* o = nullptr;
    std::vector<OBJ_cl_GameObject*> objects;
};

TEST_F(TrackNatives, PeriodsCountsAndTheInstanceBytes) {
    AI_st_Instance* a = Give(o, 10, 1u << 0 | 1u << 3 | 1u << 9);
    // Frames are rounded up to a power of two and kept within 1 to 128: 5 gives 8, 9 gives 16,
    // 1000 gives 128, and 0 and -3 give 1. Exact powers such as 2 and 8 stay as they are.
    const std::pair<int32_t, AI_Word> periods[] = {{5, 8}, {0, 1}, {1, 1}, {2, 2}, {8, 8}, {9, 16},
                                                   {128, 128}, {1000, 128}, {-3, 1}};
    for (auto [frames, period] : periods) {
        Call(0x36, {3, AI_Word(frames)});
        EXPECT_EQ(Call(0x35, {3}), period) << frames;
    }
    Call(0x36, {3, 5});
    // Bits 4 to 6 hold the exponent of the period: 5 frames become 8, which is 2 to the power 3,
    // so the field reads 0x30.
    EXPECT_EQ(a->m_pstTracks[3].m_ucWait & 0x70, 3 << 4) << "class 3: every 8 frames";
    EXPECT_EQ(a->m_pstTracks[3].m_ucWait & 0x8F, 0x8F) << "the other flag bits stay";

    EXPECT_EQ(Call(0x33), 3u);
    a->m_uwRunningTracks = 1u << 3 | 1u << 12;   // 12 lies past the track count
    EXPECT_EQ(Call(0x34), 1u);
    EXPECT_EQ(Call(0x2D, {3}), 1u);
    EXPECT_EQ(Call(0x2D, {0}), 0u);
    EXPECT_EQ(Call(0x32, {9}), 1u);
    // Track 40 lies beyond the 16 bits of the mask as well as the ten tracks, and must read as not
    // in use.
    EXPECT_EQ(Call(0x32, {40}), 0u);

    a->m_pstTracks[3].m_ucProcedure = 1;
    a->m_pstTracks[3].m_ucInitial = 6;
    EXPECT_EQ(Call(0x38, {3}), 1u);
    EXPECT_EQ(Call(0x39, {3}), 6u);
    EXPECT_EQ(Call(0x38, {10}), kNone) << "past the track count";
    EXPECT_EQ(Call(0x41), 1u) << "one model slot";

    Call(0x3D, {5});
    EXPECT_EQ(Call(0x3E), 5u);
    Call(0x3D, {9});
    EXPECT_EQ(a->m_ucPriority, 5) << "a class above 7 is ignored";
    EXPECT_EQ(Call(0x42), 1u);

    // Without an instance the neutral answers.
    MakeCurrent(NewObject(), 0);
    // The new object has no instance, so MakeCurrent has stored a null one. Counts and periods
    // answer 0, while a procedure, a priority or a track answers 255, because 0 would be a valid
    // value for these.
    EXPECT_EQ(Call(0x33), 0u);
    EXPECT_EQ(Call(0x35, {0}), 0u);
    EXPECT_EQ(Call(0x38, {0}), kNone);
    EXPECT_EQ(Call(0x3E), kNone);
    EXPECT_EQ(Call(0x31, {kModelKey, 255}), kNone);
    EXPECT_EQ(Call(0x2A, {1}), 0u);
}

TEST_F(TrackNatives, TheStopBitMirrorsTheEnabledTracks) {
    // The mask puts tracks 0, 1 and 3 in use and leaves 2 free, with track 1 current. Track 2
    // shows that enabling never reaches a track that is not in use.
    AI_st_Instance* a = Give(o, 4, 0b1011, 1);
    EXPECT_EQ(Call(0x2A, {0}), 0u);
    EXPECT_EQ(a->m_uwRunningTracks, 0);
    EXPECT_TRUE(Stopped(o));
    EXPECT_EQ(Call(0x2A, {1}), 0u);
    EXPECT_EQ(a->m_uwRunningTracks, 0b1011) << "every track in use, and only those";
    EXPECT_FALSE(Stopped(o));

    Call(0x2A, {0});
    Call(0x28, {2, 1});
    EXPECT_EQ(a->m_uwRunningTracks, 0) << "track 2 is not in use";
    EXPECT_TRUE(Stopped(o));
    // Enabling adds to the running mask, limited to the used tracks. After track 1 come 2 and 3,
    // of which only 3 is in use, giving 0b1000. The next call adds track 0 for 0b1001, and 0x29
    // then adds the current track for 0b1011.
    Call(0x2B, {1});
    EXPECT_EQ(a->m_uwRunningTracks, 0b1000) << "the tracks after the current one";
    Call(0x2C, {1});
    EXPECT_EQ(a->m_uwRunningTracks, 0b1001) << "all but the current one";
    Call(0x29, {1});
    EXPECT_EQ(a->m_uwRunningTracks, 0b1011);
    // Disabling the others leaves just bit 1 of 0b1011. The object is not stopped yet, as one
    // track still runs; the bit appears when 0x29 takes that last one away.
    Call(0x2C, {0});
    EXPECT_EQ(a->m_uwRunningTracks, 0b0010);
    EXPECT_FALSE(Stopped(o));
    Call(0x29, {0});
    EXPECT_TRUE(Stopped(o));

    // An object with no track in use stays stopped when all are enabled.
    AI_st_Instance* b = Give(NewObject(), 4, 0);
    // The call succeeds with an empty used mask, so nothing starts running and the stop bit has to
    // stay set.
    EXPECT_EQ(Call(0x2A, {1}), 0u);
    EXPECT_EQ(b->m_uwRunningTracks, 0);
    EXPECT_TRUE(Stopped(e->m_pstCurrentObject));
}

TEST_F(TrackNatives, DisablingTheSteppedTrackEndsItsStep) {
    AI_st_Instance* a = Give(o, 4, 0b1111, 1);
    // The stop count is a running total in the engine record, so the test compares with its value
    // before the calls. Of the three calls below only the last may add to it.
    const uint32_t stops = e->m_ulStopCount;
    // A track counts as stepped when both the instance and the track number match these two
    // fields. The calls vary one condition at a time: another track, the same track enabled, the
    // same track disabled.
    e->m_pstTopInstance = a;
    e->m_ucTopTrack = 1;
    EXPECT_EQ(Call(0x28, {2, 0}), 0u) << "another track: the step goes on";
    EXPECT_EQ(Call(0x28, {1, 1}), 0u) << "enabling ends nothing";
    EXPECT_EQ(Call(0x28, {1, 0}), 1u);
    EXPECT_EQ(e->m_ulStopCount, stops + 1);

    // The same track of another instance is not the stepped one.
    e->m_ucStopped = 0;
    OBJ_cl_GameObject* other = NewObject();
    Give(other, 4, 0b1111, 1);
    // Give has just cleared the stepped instance, so it is set again. The current track and the
    // stepped one are now both number 1 and differ only in their instance.
    e->m_pstTopInstance = a;
    EXPECT_EQ(Call(0x29, {0}), 0u);
    MakeCurrent(o, 1);
    e->m_pstTopInstance = a;
    // The current track is 1 and the stepped one 3, so the 1 returned by 0x2A comes from switching
    // off the whole set and not from the current track.
    e->m_ucTopTrack = 3;
    EXPECT_EQ(Call(0x2A, {0}), 1u) << "all of them, the stepped one among them";
}

TEST_F(TrackNatives, SwitchingAProcedureCancelsTheWaitAndRunsTheLeaveSection) {
    AI_st_Instance* a = Give(o, 4, 0b0011, 1);
    AI_st_TrackSlot* t = &a->m_pstTracks[0];
    t->m_ucProcedure = 0;
    t->m_wPendingWait = 3;
    // The byte has three parts: the top bit for a first call, bits 4 to 6 for the period class and
    // the low four for the wait cell. The switch turns 0x21 into 0xAF: top bit set, class 2 kept,
    // cell 0x0F for none.
    t->m_ucWait = 0x21;   // period class 2, wait cell 1
    t->m_ucModel = 0x50;  // a state the AI module kept
    // The arguments are the new procedure and then the track. Track 0 is switched while track 1 is
    // current, and no track is being stepped, so the answer is 0.
    EXPECT_EQ(Call(0x3C, {1, 0}), 0u);
    EXPECT_EQ(t->m_ucProcedure, 1);
    EXPECT_EQ(t->m_wPendingWait, -1);
    EXPECT_EQ(t->m_ucWait, 0x80 | 0x20 | 0x0F) << "first call, the period kept, no wait cell";
    EXPECT_EQ(t->m_ucModel, 0xF0);
    EXPECT_EQ(Counter(a, 12), 1) << "the leave section of the procedure it left";
    EXPECT_EQ(Counter(a, 0), 0) << "and nothing else ran";
    EXPECT_EQ(Counter(a, 4), 0);

    // To a procedure the model lacks: switched, without the leave section.
    t->m_ucProcedure = 0;
    // The model has procedures 0 to 2 only. Track 0 was put back on procedure 0, which does have a
    // leave section, so the counter staying at 1 shows that the section was skipped.
    Call(0x3C, {9, 0});
    EXPECT_EQ(t->m_ucProcedure, 9);
    EXPECT_EQ(Counter(a, 12), 1);

    // 0xFE is the current track; the stepped track's step ends.
    e->m_pstTopInstance = a;
    e->m_ucTopTrack = 1;
    EXPECT_EQ(Call(0x3C, {1, 0xFE}), 1u);
    EXPECT_EQ(a->m_pstTracks[1].m_ucProcedure, 1);
    EXPECT_EQ(Call(0x3C, {1, 7}), 1u) << "a track past the count changes nothing";
}

TEST_F(TrackNatives, ASwitchOfTheTrackInAMessageHandlerGoesToTheDelivery) {
    AI_st_Instance* a = Give(o, 4, 0b0011, 1);
    AI_st_MessageStore* s = AI_g_pstMessageStore;
    ASSERT_NE(s, nullptr);
    // Depth 0 is the first delivery and indexes the arrays below. They name this instance and
    // track 1, the current track, which makes the switch one of the handler's own track.
    s->m_cDeliveryDepth = 0;
    s->m_apstDeliveryInstance[0] = a;
    s->m_aucDeliveryTrack[0] = 1;
    // The required procedure and the changed mark start at 0, so the ones found after the call can
    // only come from it.
    s->m_aucRequiredProcedure[0] = 0;
    s->m_aucChanged[0] = 0;
    a->m_pstTracks[1].m_ucProcedure = 0;
    Call(0x3C, {1, 0xFE});
    EXPECT_EQ(s->m_aucRequiredProcedure[0], 1);
    EXPECT_EQ(s->m_aucChanged[0], 1);
    EXPECT_EQ(e->m_ucStop, 1) << "the handler's run ends";
    EXPECT_EQ(a->m_pstTracks[1].m_ucProcedure, 0) << "the delivery switches the track when the handler is done";
    // The leave section has not run either: the whole switch waits for the delivery, not just the
    // procedure number.
    EXPECT_EQ(Counter(a, 12), 0);

    // Another track of the instance switches at once.
    e->m_ucStop = 0;
    Call(0x3C, {1, 0});
    EXPECT_EQ(a->m_pstTracks[0].m_ucProcedure, 1);
    // Depth -1 means no delivery is under way. Left at 0, the store would go on naming this
    // instance and track as those of a running handler.
    s->m_cDeliveryDepth = -1;
}

TEST_F(TrackNatives, ASwitchOfItsOwnTrackByAFiredWatchGoesToTheMenuContext) {
    AI_st_Instance* a = Give(o, 4, 0b0011, 1);
    // The context is created only if there is none, and `made` remembers this so that the end of
    // the test frees just the one it created.
    const bool made = AI_g_pstMenuContext == nullptr;
    if (made) AI_g_pstMenuContext = AI_fn_pNewMenuContext();
    AI_st_MenuContext* c = AI_g_pstMenuContext;
    ASSERT_NE(c, nullptr);
    AI_st_MenuEntry entry{};
    entry.m_pOwner = o;
    entry.m_ucTrack = 1;
    AI_st_MenuEntry* saved = c->m_pstCurrentEntry;
    const int32_t savedIndex = c->m_lCurrentIndex;
    // The entry is a local variable, so the context must not keep pointing at it. The saved entry
    // and index are put back before the test returns.
    c->m_pstCurrentEntry = &entry;
    c->m_lCurrentIndex = 0;
    // The value for no procedure is set first so that a request is visible, and later so that its
    // absence is.
    c->m_ucRequestedProcedure = AI_k_MenuNoProcedure;
    a->m_pstTracks[1].m_ucProcedure = 0;
    Call(0x3C, {1, 0xFE});
    EXPECT_EQ(c->m_ucRequestedProcedure, 1);
    EXPECT_EQ(e->m_ucStop, 1) << "the watch's procedure ends";
    EXPECT_EQ(a->m_pstTracks[1].m_ucProcedure, 0) << "the update switches the track after the run";

    // The watch's other tracks switch at once.
    e->m_ucStop = 0;
    c->m_ucRequestedProcedure = AI_k_MenuNoProcedure;
    // The owner is still the watch's object, but the current track is now 0 while the entry names
    // track 1. Both have to match for the request to go to the context.
    MakeCurrent(o, 0);
    Call(0x3C, {1, 0xFE});
    EXPECT_EQ(c->m_ucRequestedProcedure, AI_k_MenuNoProcedure);
    EXPECT_EQ(a->m_pstTracks[0].m_ucProcedure, 1);
    c->m_pstCurrentEntry = saved;
    c->m_lCurrentIndex = savedIndex;
    if (made) {
        AI_fn_vFreeMenuContext(c);
        AI_g_pstMenuContext = nullptr;
    }
}

TEST_F(TrackNatives, AddedModelsTakeFreeTracksAndRunTheirStartProcedure) {
    const AI_Word word = AI_fn_ulPointerWord(model);
    // Only the objects are set, as this one has no instance yet: the first call has to create it
    // and make it current. The stop bit is set by hand below to show that the new running track
    // clears it.
    e->m_pstCurrentObject = e->m_pstOwnerObject = o;
    o->m_ucStateFlags |= OBJ_k_Sf_AINoActiveTrack;

    // The arguments are the model and the wanted track, where 255 leaves the choice to the native.
    // The answer is the track taken, here the first one, 0.
    EXPECT_EQ(Call(0x30, {word, 255}), 0u);
    AI_st_Instance* a = o->m_pstAIInstance;
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(o->m_ulIdentity & OBJ_k_Id_AIInstance);
    EXPECT_EQ(e->m_pstCurrentInstance, a);
    EXPECT_EQ(a->m_ucTrackCount, 14);
    EXPECT_EQ(a->m_uwUsedTracks, 1);
    EXPECT_EQ(a->m_uwRunningTracks, 1);
    EXPECT_FALSE(Stopped(o));
    const AI_st_TrackSlot& t = a->m_pstTracks[0];
    EXPECT_EQ(t.m_ucModel, 0xF0);
    EXPECT_EQ(t.m_ucProcedure, 0);
    EXPECT_EQ(t.m_ucWait, 0x8F);
    EXPECT_EQ(t.m_wPendingWait, -1);
    EXPECT_EQ(Counter(a, 8), 1) << "the start procedure ran at once";

    EXPECT_EQ(Call(0x30, {word, 5}), 5u);
    EXPECT_EQ(a->m_ucModelSlotCount, 1) << "the same model keeps its slot";
    EXPECT_EQ(Call(0x30, {word, 200}), 13u) << "past the count: the last free track before it";
    EXPECT_EQ(Call(0x30, {word, 5}), 6u) << "the first free at or after it";
    // The search returns the first running track of the model after the given one, with 255
    // meaning from the start. Tracks 0, 5, 6 and 13 run at this point, so it finds 0, then 5 after
    // 0, and nothing after 13.
    EXPECT_EQ(Call(0x31, {kModelKey, 255}), 0u);
    EXPECT_EQ(Call(0x31, {kModelKey, 0}), 5u);
    EXPECT_EQ(Call(0x31, {kModelKey, 13}), kNone);
    EXPECT_EQ(Call(0x31, {0x7FFFFF00u, 255}), kNone) << "a key of no model";
    Call(0x28, {5, 0});
    EXPECT_EQ(Call(0x31, {kModelKey, 0}), 6u) << "only tracks that run";

    // Four of the fourteen tracks are taken, so ten more calls fill the rest and the used mask
    // becomes 0x3FFF.
    for (uint32_t i = 0; i < 10; ++i) Call(0x30, {word, 255});
    EXPECT_EQ(a->m_uwUsedTracks, 0x3FFF);
    EXPECT_EQ(Call(0x30, {word, 255}), 14u) << "all in use: the instance grows a track";
    EXPECT_EQ(o->m_pstAIInstance, a) << "in place";
    EXPECT_EQ(a->m_ucTrackCount, 15);
    EXPECT_EQ(Call(0x30, {word, 255}), 15u);
    // Fourteen tracks and the two grown ones make 16 starts, one for each added model.
    EXPECT_EQ(Counter(a, 8), 16);
    EXPECT_EQ(Call(0x30, {word, 255}), kNone) << "a seventeenth track is refused";
    EXPECT_EQ(a->m_ucTrackCount, 16);

    int notAModel = 0;
    // The pointer leads to a lone int, so the native must recognise a model without reading it as
    // one. The counter below stays at 16, which shows that the refused calls ran nothing.
    EXPECT_EQ(Call(0x30, {AI_fn_ulPointerWord(&notAModel), 255}), kNone);
    EXPECT_EQ(Call(0x30, {0, 255}), kNone);
    EXPECT_EQ(Counter(a, 8), 16);
}

TEST_F(TrackNatives, WhetherTheAICanBeDisabled) {
    const AI_Word word = AI_fn_ulPointerWord(model);
    OBJ_cl_GameObject* owner = NewObject();
    // The owner is a different object at first, so the extra condition for the owner cannot
    // influence the first two answers.
    e->m_pstOwnerObject = owner;
    e->m_pstCurrentObject = o;
    e->m_pstCurrentModel = nullptr;
    EXPECT_EQ(Call(0x2F, {word}), 0u) << "status bit 2 clear";
    o->m_uwStatus |= OBJ_k_St_CreatedForAI;
    EXPECT_EQ(Call(0x2F, {word}), 1u) << "no AI instance";
    e->m_pstOwnerObject = o;
    EXPECT_EQ(Call(0x2F, {word}), 0u) << "the owner without status bit 12";
    o->m_uwStatus |= 0x1000;
    EXPECT_EQ(Call(0x2F, {word}), 1u);

    // Give makes the object its own owner, but status bit 12 is already set, so only the tracks
    // decide now. With 0x3FFF none of the fourteen is free and the answer is 0; 0x1FFF frees track
    // 13 and the answer turns to 1.
    AI_st_Instance* a = Give(o, 14, 0x3FFF);
    e->m_pstCurrentModel = nullptr;
    EXPECT_EQ(Call(0x2F, {word}), 0u) << "all fourteen tracks in use";
    a->m_uwUsedTracks = 0x1FFF;
    EXPECT_EQ(Call(0x2F, {word}), 1u);
    e->m_pstCurrentModel = model;
    EXPECT_EQ(Call(0x2F, {word}), 0u) << "the current model is the instance's";
}

TEST_F(TrackNatives, ParameterRecordsByIdAndKind) {
    WOR_st_WorldManager* manager = WOR_fn_poNewWorldManager();
    WOR_g_pstWorldManager = manager;
    manager->m_pstParamTable = PRM_fn_pCreateTable();
    auto add = [&](uint8_t kind, uint16_t id) {
        PRM_st_Record* r = PRM_fn_pCreateRecord(kind);
        r->m_uwId = id;
        *BAS_fn_pAppend(&manager->m_pstParamTable->m_stRecords) = r;
        return r;
    };
    // The kind passed to the creation decides the record's layout, so each cast here must name the
    // struct that belongs to that kind.
    auto* k0 = reinterpret_cast<PRM_st_RecordKind0*>(add(0, 1));
    k0->m_afFirst[0] = 1.5f;
    k0->m_afFirst[1] = 2.5f;
    // The values stored as halves, 0.75, -2.0 and 0.5, have exact half-precision forms, so the
    // comparisons below can ask for equality.
    k0->m_auwFirstHalf[0] = PHY_fn_uwFloatToHalf(0.75f);
    k0->m_auwFirstHalf[1] = PHY_fn_uwFloatToHalf(-2.0f);
    k0->m_afSecond[1] = 4.0f;
    k0->m_auwSecondHalf[1] = PHY_fn_uwFloatToHalf(0.5f);
    k0->m_lFirstInteger = 0x40400000;   // the bits of 3.0f
    k0->m_afThird[4] = 9.0f;
    k0->m_fLast = -1.0f;
    auto* k2 = reinterpret_cast<PRM_st_RecordKind2*>(add(2, 2));
    std::memcpy(k2->m_aucValues, "\x01\x02\x03\x04\x05", 5);
    auto* v = reinterpret_cast<PRM_st_RecordVector*>(add(6, 3));
    const float floats[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    std::memcpy(v->m_afValues, floats, sizeof(floats));
    v->m_alValues[1] = -7;
    v->m_awValues[3] = -2;
    v->m_aucValues[3] = 200;
    v->m_ulFlags = 0x80000004u;

    EXPECT_EQ(AI_fn_fWordFloat(Call(0x356, {1})), 1.5f);
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x355, {1})), 0.75f);
    float block[16] = {};
    EXPECT_EQ(Call(0x365, {1, AI_fn_ulPointerWord(block)}), 1u);
    // The block gathers the record's fields in order: two floats and two halves of the first
    // group, the same of the second, then the integer at 8, whose bits are copied unconverted and
    // read as 3.0. The third group starts at 9, so its entry 4 lands at 13, and the last float is
    // at 15.
    const float expected[16] = {1.5f, 2.5f, 0.75f, -2.0f, 0.0f, 4.0f, 0.0f, 0.5f,
                                3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 9.0f, 0.0f, -1.0f};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], expected[i]) << i;
    uint8_t bytes[5] = {};
    EXPECT_EQ(Call(0x366, {2, AI_fn_ulPointerWord(bytes)}), 1u);
    EXPECT_EQ(std::memcmp(bytes, "\x01\x02\x03\x04\x05", 5), 0);

    EXPECT_EQ(AI_fn_fWordFloat(Call(0x359, {3, 7})), 3.0f) << "an index past 3 reads entry 3";
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x359, {3, 2})), 2.0f);
    EXPECT_EQ(Call(0x358, {3, 1}), AI_Word(-7));
    EXPECT_EQ(Call(0x354, {3, 3}), AI_Word(-2)) << "sign-extended";
    // Index 9 is held to 3 as with the floats, and 200 comes back as 200, so the bytes are not
    // sign-extended like the 16-bit values.
    EXPECT_EQ(Call(0x353, {3, 9}), 200u);
    EXPECT_EQ(Call(0x357, {3}), 0x80000004u);
    // The flags 0x80000004 have bits 2 and 31 set. Bit 40 is held to 31 and reads 1; wrapped
    // around it would be bit 8 and read 0.
    const std::pair<AI_Word, AI_Word> bits[] = {{2, 1}, {3, 0}, {31, 1}, {40, 1}, {0, 0}};
    for (auto [bit, set] : bits) EXPECT_EQ(Call(0x352, {3, bit}), set) << "bit " << bit;

    // Another kind, a missing id, an id of 64 and more: 0 and false.
    EXPECT_EQ(Call(0x357, {1}), 0u);
    EXPECT_EQ(Call(0x352, {1, 0}), 0u);
    EXPECT_EQ(Call(0x356, {3}), 0u);
    EXPECT_EQ(Call(0x365, {2, AI_fn_ulPointerWord(block)}), 0u);
    EXPECT_EQ(Call(0x366, {1, AI_fn_ulPointerWord(bytes)}), 0u);
    EXPECT_EQ(Call(0x359, {5, 0}), 0u);
    EXPECT_EQ(Call(0x357, {64}), 0u);
    EXPECT_EQ(Call(0x365, {1, 0}), 0u) << "no block to write";

    int slot = 0;
    Call(0x35B, {AI_fn_ulPointerWord(&slot)});
    EXPECT_EQ(manager->m_pvAIPointer, &slot);

    // The global is cleared before the manager is destroyed, so no native can reach a destroyed
    // one. With no manager the read must give 0 and the pointer write below must do nothing.
    WOR_g_pstWorldManager = nullptr;
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x356, {1})), 0.0f) << "no world manager";
    Call(0x35B, {0});
    WOR_fn_vDestroyWorldManager(manager);
}

TEST_F(TrackNatives, TheWorldWordAndTheSchedulerRequest) {
    // Only the frame mode service is filled in and the others stay empty, which the boot word
    // checks at the end depend on.
    servicekit::Scoped<AI_st_NativeServices> services{AI_g_stNativeServices, AI_k_stDefaultNativeServices, AI_st_NativeServices{.m_pfnRequestFrameMode = &RecordMode}};
    g_requestedMode = 0;
    Call(0x44);
    EXPECT_EQ(g_requestedMode, 3u);
    EXPECT_EQ(Call(0x3F), 0u) << "no world";
    // A zeroed block stands in for a world without running its constructor, so it goes back with
    // free and not delete. The global is restored before that, and must not point at it
    // afterwards.
    auto* world = static_cast<WOR_cl_World*>(std::calloc(1, sizeof(WOR_cl_World)));
    world->m_ulAIWord = 77;
    WOR_cl_World* previous = WOR_g_pstCurrentWorld;
    WOR_g_pstCurrentWorld = world;
    EXPECT_EQ(Call(0x3F), 77u);
    WOR_g_pstCurrentWorld = previous;
    std::free(world);
    // Without the program's services the boot words read 0.
    Call(0x35E, {3, 9});
    // The call above tried to store 9 in word 3, so reading 0 here shows that the write had no
    // effect.
    EXPECT_EQ(Call(0x360, {3}), 0u);
    EXPECT_EQ(Call(0x35C), 0u);
}

}  // namespace tracknativetest
