// Messages and receivers: registration, sends whose handlers change the
// receiver list or release the message, stream arguments restored for every
// receiver, argument-slot runs, and every limit of the store refused without
// changing it.
#include "tests/ai/runtime/LoaderKit.h"

#include <cstring>
#include <functional>
#include <memory>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Message.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "ai/runtime/detail/AI_Track.h"
#include "engine/game/objects/OBJ.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tests/ai/NativeListKit.h"

using loaderkit::AILoaderTest;

namespace {

constexpr uint16_t kHook = 1, kStop = 2;
// What a handler does, by the procedure's hook number.
std::function<void(OBJ_cl_GameObject*, uint32_t)> g_hook;

// Native the test handlers call: hands g_hook the object whose procedure is running and the number
// built into the handler. Without a hook the delivery does nothing.
AI_Word Hook(const AI_Word* args) {
    if (g_hook) g_hook(AI_g_pstEngine->m_pstOwnerObject, args[0]);
    return 0;
}
// Sets the engine's stop byte, which ends the handler's run.
AI_Word Stop(const AI_Word*) {
    AI_g_pstEngine->m_ucStop = 1;
    return 0;
}
const AI_st_NativePair kNatives[] = {{kHook, &Hook}, {kStop, &Stop}};

// Builds a procedure of two native calls: kHook with one argument word, then kStop with none. The
// hook number is written right after the first call because it is that call's argument.
aiwrite::Procedure Handler(uint16_t hook) {
    AiNodeWriter w;
    w.NativeN(kHook, 1, 0x30, false);
    w.U16(hook);
    w.NativeN(kStop, 0, 0x30, false);
    return aiwrite::procedure(2, 0, w.Words());
}

class MessageTest : public AILoaderTest {
protected:
    void SetUp() override {
        AILoaderTest::SetUp();
        ASSERT_TRUE(open({}));
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        nativelist::Set(kNatives, 2);
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
        AI_g_pstMessageStore = static_cast<AI_st_MessageStore*>(MEM_fn_pvAlloc(sizeof(AI_st_MessageStore)));
        AI_fn_vInitMessageStore(AI_g_pstMessageStore);
        s = AI_g_pstMessageStore;
        g_hook = nullptr;
        aiwrite::Model m;
        // Each procedure passes its own index as the hook number, so a receiver registered with
        // procedure 2 shows up in g_hook as 2.
        m.procedures = {Handler(0), Handler(1), Handler(2)};
        const aiwrite::Record r = aiwrite::writeModel(m);
        ByteReader data(r.body.data(), r.body.size());
        ByteReader kr(r.keys.data(), r.keys.size() * 4);
        AI_st_KeyCursor keys{&kr};
        model = AI_fn_pReadModel(data, keys);
        ASSERT_NE(model, nullptr);
        for (auto& o : objects) {
            o = std::make_unique<OBJ_cl_GameObject>();
            // Zeroes what the constructor left, so the identity and the instance have to be set
            // after it.
            std::memset(static_cast<void*>(o.get()), 0, sizeof(OBJ_cl_GameObject));
            o->m_ulIdentity = OBJ_k_Id_AIInstance;
            AI_st_Instance* a = AI_fn_pNewInstance(1);
            EXPECT_EQ(AI_fn_ucAddModel(a, model, true), 0);
            // One track, in use and running model 0, is what a delivery borrows to run its
            // handler.
            a->m_uwUsedTracks = a->m_uwRunningTracks = 1;
            a->m_pstTracks[0].m_ucModel = 0;
            AI_fn_vResetTracks(a);
            o->m_pstAIInstance = a;
        }
    }
    void TearDown() override {
        g_hook = nullptr;
        // The instances go before the store, since their receiver heads are indices into it.
        for (auto& o : objects) AI_fn_vDeleteInstance(o->m_pstAIInstance);
        MEM_fn_vFree(AI_g_pstMessageStore);
        AI_g_pstMessageStore = nullptr;
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
        AI_fn_vFreeTempStringPool();
        nativelist::Set(nullptr, 0);
        AILoaderTest::TearDown();
    }
    OBJ_cl_GameObject* O(int i) { return objects[i].get(); }
    int Index(const OBJ_cl_GameObject* o) {
        for (int i = 0; i < 3; ++i)
            if (objects[i].get() == o) return i;
        return -1;
    }
    // A definition needs this order: declare, begin, the argument types from the first on, end.
    // Arguments are then addressed from 1.
    void Define(uint32_t m, std::initializer_list<uint8_t> types) {
        AI_fn_vDeclareMessage(m);
        AI_fn_vBeginMessageDefinition(m);
        for (uint8_t t : types) AI_fn_vAddMessageArgType(t);
        AI_fn_vEndMessageDefinition();
    }
    // Everything of the store but the definition in progress.
    std::vector<uint8_t> Snapshot() {
        std::vector<uint8_t> b(sizeof(AI_st_MessageStore));
        std::memcpy(b.data(), s, b.size());
        // Blanks the bytes from m_aucDefTypes up to m_aucStreams, so what lies there cannot make
        // two snapshots differ. It depends on the order of the members: a field put between these
        // two is not compared.
        const size_t at = offsetof(AI_st_MessageStore, m_aucDefTypes);
        std::memset(b.data() + at, 0, offsetof(AI_st_MessageStore, m_aucStreams) - at);
        return b;
    }
    AI_st_MessageStore* s = nullptr;
    AI_st_Model* model = nullptr;
    std::unique_ptr<OBJ_cl_GameObject> objects[3];
};

TEST_F(MessageTest, RegisteringTwiceKeepsOneReceiverAndAnUndeclaredMessageIsRefused) {
    EXPECT_EQ(AI_fn_lRegisterReceiver(7, O(0), model, 1), -1) << "not declared";
    EXPECT_EQ(s->m_uwFreeReceiver, 0);
    AI_fn_vDeclareMessage(7);
    // Records are given out from the free head, so the first receiver is record 0. The same
    // message, object and procedure again return that record and take no new one.
    const int32_t r = AI_fn_lRegisterReceiver(7, O(0), model, 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(AI_fn_lRegisterReceiver(7, O(0), model, 1), r);
    EXPECT_EQ(AI_fn_ulReceiverCount(7), 1u);
    EXPECT_EQ(O(0)->m_pstAIInstance->m_uwReceiverHead, 0);
    EXPECT_EQ(s->m_astReceivers[0].m_ucTrack, 0);
    // Another procedure is another receiver; unregistering takes only its own.
    EXPECT_EQ(AI_fn_lRegisterReceiver(7, O(0), model, 2), 1);
    EXPECT_EQ(AI_fn_lUnregisterReceiver(7, O(0), model, 1), 1) << "the count released";
    EXPECT_EQ(AI_fn_ulReceiverCount(7), 1u);
    EXPECT_EQ(AI_fn_lUnregisterReceiver(7, O(0), model, 1), 0) << "none left for that procedure";
    EXPECT_EQ(AI_fn_lUnregisterReceiver(9, O(0), model, 1), -1) << "not declared";
    // Record 1 is now the sole receiver of the instance, so its previous link is the mark for the
    // head.
    EXPECT_EQ(s->m_astReceivers[1].m_uwPreviousInInstance, AI_k_MessageHeadLink);
    EXPECT_EQ(s->m_uwFreeReceiver, 0) << "the released record is the next one given";
    // Resetting the instance releases its receivers.
    AI_fn_vResetTracks(O(0)->m_pstAIInstance);
    EXPECT_EQ(AI_fn_ulReceiverCount(7), 0u);
    EXPECT_EQ(O(0)->m_pstAIInstance->m_uwReceiverHead, AI_k_NoReceiver);
}

TEST_F(MessageTest, HandlersThatUnregisterTheNextReceiverOrReleaseTheMessageKeepTheWalkSound) {
    struct Case {
        const char* name;
        bool release;   // else unregister the next receiver
        std::vector<int> served;
    };
    // The receiver registered last is served first, so the plain order is 2, 1, 0. Unregistering
    // O(1) from the first handler leaves 2, 0. A release during the send waits until the send has
    // finished, so the three are still served.
    const Case cases[] = {{"unregister next", false, {2, 0}}, {"release", true, {2, 1, 0}}};
    for (const Case& c : cases) {
        AI_fn_vDeclareMessage(3);
        for (int i = 0; i < 3; ++i) ASSERT_GE(AI_fn_lRegisterReceiver(3, O(i), model, 1), 0);
        std::vector<int> served;
        g_hook = [&](OBJ_cl_GameObject* o, uint32_t) {
            served.push_back(Index(o));
            // Only the first handler, that of O(2), acts: O(1) is next in the walk at that moment.
            if (served.size() != 1) return;
            if (c.release) AI_fn_vReleaseMessage(3);
            else AI_fn_lUnregisterReceiver(3, O(1), model, 1);
        };
        EXPECT_EQ(AI_fn_lSendMessage(3, O(0), false), int32_t(c.served.size())) << c.name;
        EXPECT_EQ(served, c.served) << c.name;
        // -1 means that no send or delivery is in progress.
        EXPECT_EQ(s->m_cSendDepth, -1);
        EXPECT_EQ(s->m_cDeliveryDepth, -1);
        if (c.release) {
            EXPECT_EQ(s->m_astMessages[3].m_ucFlags, 0) << "released when the send finished";
            EXPECT_EQ(AI_fn_ulReceiverCount(3), 0u);
        }
        AI_fn_vReleaseMessage(3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(O(i)->m_pstAIInstance->m_uwReceiverHead, AI_k_NoReceiver);
    }
}

TEST_F(MessageTest, EveryReceiverReadsTheStreamFromItsStartAndTheSenderIsKnown) {
    Define(4, {AI_k_ArgTypeStream, 1});
    AI_st_MessageArgSlot* stream = AI_fn_pMessageArgSlot(4, 1);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->m_ucType, AI_k_ArgTypeStream + 0);
    for (int i = 0; i < 3; ++i) AI_fn_lRegisterReceiver(4, O(i), model, 2);
    AI_fn_vArgWriteWord(4, 1, 0x1111);
    AI_fn_vArgWriteWord(4, 1, 0x2222);
    std::vector<uint32_t> read;
    g_hook = [&](OBJ_cl_GameObject*, uint32_t hook) {
        EXPECT_EQ(hook, 2u);
        EXPECT_EQ(s->m_pstCurrentSender, O(1));
        // Reads one word and moves on in the stream. Were the positions not put back before each
        // receiver, the second would read 0x2222, and the 0x9999 written here would pile up behind
        // the sent words.
        read.push_back(AI_fn_ulArgReadWord(4, 1));
        AI_fn_vArgWriteWord(4, 1, 0x9999);
    };
    EXPECT_EQ(AI_fn_lSendMessage(4, O(1), false), 3);
    EXPECT_EQ(read, (std::vector<uint32_t>{0x1111, 0x1111, 0x1111}));
    EXPECT_EQ(s->m_pstCurrentSender, nullptr);
    // The list form serves only listed objects; only-flagged needs bit 0x1.
    OBJ_cl_GameObject* list[] = {O(0), O(2)};
    read.clear();
    // With O(2) alone flagged, the list of two serves 1 receiver when the flag is asked for and 2
    // otherwise; O(1), though registered, is not listed and gets nothing.
    O(2)->m_ulIdentity |= 0x1;
    EXPECT_EQ(AI_fn_lSendMessageToObjects(4, O(1), list, 2, true), 1);
    EXPECT_EQ(AI_fn_lSendMessageToObjects(4, O(1), list, 2, false), 2);
    // The procedure the track ran before the delivery is back.
    EXPECT_EQ(O(0)->m_pstAIInstance->m_pstTracks[0].m_ucProcedure, 0);
}

TEST_F(MessageTest, ReleasedRunsAreReusedFirstFitAndTheRemainderStaysARun) {
    Define(1, {1, 1, 1});
    Define(2, {1, 1, 1, 1, 1});
    EXPECT_EQ(s->m_astMessages[1].m_uwLayout, 0);
    EXPECT_EQ(s->m_astMessages[2].m_uwLayout, 3);
    EXPECT_EQ(s->m_uwFreeRun, 8);
    // The release puts the run 0-2 at the head of the free list. Message 3 takes 0-1 from it, and
    // slot 2 becomes the head with a link to 8, the start of the untouched slots.
    AI_fn_vReleaseMessage(1);
    EXPECT_EQ(s->m_uwFreeRun, 0);
    Define(3, {1, 1});
    EXPECT_EQ(s->m_astMessages[3].m_uwLayout, 0);
    EXPECT_EQ(s->m_uwFreeRun, 2) << "slot 2 is a run of its own";
    EXPECT_EQ(s->m_astArgSlots[2].m_uwLink, 8);
    // A run followed at once by the last run's head is not counted into it:
    // releasing message 2 (slots 3-7) and asking for 6 must not take 3-8.
    AI_fn_vReleaseMessage(2);
    // Six slots fit neither slot 2 nor the five of 3-7, so message 5 starts at 8; the five of
    // message 6 then fill 3-7 exactly.
    Define(5, {1, 1, 1, 1, 1, 1});
    EXPECT_EQ(s->m_astMessages[5].m_uwLayout, 8);
    Define(6, {1, 1, 1, 1, 1});
    EXPECT_EQ(s->m_astMessages[6].m_uwLayout, 3);
    // Records and stream buffers come back with their message.
    Define(7, {AI_k_ArgTypeRecord, AI_k_ArgTypeStream});
    EXPECT_EQ(s->m_uwFreeRecord, 1);
    AI_fn_vReleaseMessage(7);
    EXPECT_EQ(s->m_uwFreeRecord, 0);
    EXPECT_EQ(s->m_aucStreams[0][0], 0);
}

TEST_F(MessageTest, EveryLimitIsRefusedWithoutChangingTheStore) {
    AI_fn_vDeclareMessage(1);
    // 10,001st receiver: fill the free list's records directly.
    {
        // Marks the records below the last as taken and points the free head at the last one, so a
        // single registration fills the store.
        for (uint32_t i = 0; i < AI_k_ReceiverCount - 1; ++i) {
            AI_st_MessageReceiver& r = s->m_astReceivers[i];
            r.m_pstObject = O(2);
            r.m_uwMessage = 999;
        }
        s->m_uwFreeReceiver = AI_k_ReceiverCount - 1;
        ASSERT_EQ(AI_fn_lRegisterReceiver(1, O(0), model, 0), int32_t(AI_k_ReceiverCount - 1));
        const auto before = Snapshot();
        EXPECT_EQ(AI_fn_lRegisterReceiver(1, O(1), model, 0), -1);
        EXPECT_EQ(Snapshot(), before) << "10,001st receiver";
        AI_fn_vInitMessageStore(s);
        // Initialising the store forgot the receivers, but the instance still points to its old
        // record; the head is reset by hand.
        O(0)->m_pstAIInstance->m_uwReceiverHead = AI_k_NoReceiver;
    }
    // Runs: 125 definitions of 16 take every slot; one more finds no run.
    for (uint32_t m = 100; m < 225; ++m)
        Define(m, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(s->m_uwFreeRun, AI_k_MessageEnd);
    auto before = Snapshot();
    Define(300, {1});
    EXPECT_EQ(s->m_astMessages[300].m_uwLayout, AI_k_MessageEnd) << "no free run";
    EXPECT_EQ(s->m_ucDefining, 0);
    // Gives back 32 slots, so the definitions that follow meet the limit under test and not a lack
    // of slots.
    AI_fn_vReleaseMessage(100);
    AI_fn_vReleaseMessage(101);
    // A 17th type.
    AI_fn_vBeginMessageDefinition(301);
    for (int i = 0; i < 16; ++i) AI_fn_vAddMessageArgType(1);
    before = Snapshot();
    AI_fn_vAddMessageArgType(1);
    EXPECT_EQ(s->m_ucDefCount, 16);
    EXPECT_EQ(Snapshot(), before) << "17th type";
    AI_fn_vEndMessageDefinition();
    // A 17th stream buffer.
    AI_fn_vBeginMessageDefinition(302);
    for (int i = 0; i < 16; ++i) AI_fn_vAddMessageArgType(AI_k_ArgTypeStream);
    before = Snapshot();
    std::vector<uint8_t> streams(&s->m_aucStreams[0][0], &s->m_aucStreams[0][0] + sizeof(s->m_aucStreams));
    AI_fn_vAddMessageArgType(AI_k_ArgTypeStream);
    EXPECT_EQ(s->m_ucDefCount, 16) << "17th stream buffer";
    EXPECT_EQ(Snapshot(), before);
    // Dropping the open definition gives its buffers back.
    AI_fn_vBeginMessageDefinition(303);
    // A buffer whose first byte is 0 is free; buffer 5 was one of the sixteen taken for message
    // 302.
    EXPECT_EQ(s->m_aucStreams[5][0], 0);
    AI_fn_vEndMessageDefinition();
    // The 1001st argument record: 1000 taken, one more refused whole.
    for (uint32_t i = 0; i < AI_k_ArgRecordCount; ++i) s->m_aulArgRecords[i][0] = 0;
    s->m_uwFreeRecord = AI_k_MessageEnd;
    AI_fn_vDeclareMessage(304);
    // Taken after the declaration, which itself changes the store. The first argument would fit,
    // but the refused record takes the whole definition with it, so no slot may stay taken.
    before = Snapshot();
    AI_fn_vBeginMessageDefinition(304);
    AI_fn_vAddMessageArgType(1);
    AI_fn_vAddMessageArgType(AI_k_ArgTypeRecord);
    AI_fn_vEndMessageDefinition();
    EXPECT_EQ(s->m_astMessages[304].m_uwLayout, AI_k_MessageEnd) << "1001st record";
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(MessageTest, StreamWritesPast128BytesAndReadsPastTheWrittenAreRefused) {
    Define(9, {AI_k_ArgTypeStream, 1});
    uint8_t bytes[128] = {};
    bytes[0] = 0xAB;
    // 124 of the 128 bytes are used, so 4 are left: 5 more would end at 129 and are refused whole,
    // and the word written later ends at exactly 128.
    AI_fn_vArgWriteBytes(9, 1, bytes, 124);
    auto before = Snapshot();
    AI_fn_vArgWriteBytes(9, 1, bytes, 5);
    AI_fn_vArgWriteObjectTransform(9, 1, O(0));
    AI_fn_vArgWriteWord(9, 2, 1) /* not a stream */;
    AI_fn_vArgWriteWord(9, 3, 1) /* no such argument */;
    EXPECT_EQ(Snapshot(), before);
    AI_fn_vArgWriteWord(9, 1, 7);
    EXPECT_EQ(AI_fn_pMessageArgSlot(9, 1)->m_wWrite, 128);
    const auto* p = static_cast<const uint8_t*>(AI_fn_pArgReadBytes(9, 1, 124));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0xAB);
    EXPECT_EQ(AI_fn_ulArgReadWord(9, 1), 7u);
    before = Snapshot();
    // Both positions stand at 128 here. A refused read gives 0 and does not move the read
    // position, which the snapshot shows.
    EXPECT_EQ(AI_fn_ulArgReadWord(9, 1), 0u) << "past what was written";
    EXPECT_EQ(Snapshot(), before);
    AI_fn_vArgResetRead(9, 1);
    AI_fn_vArgResetWrite(9, 1);
    EXPECT_EQ(AI_fn_pArgReadBytes(9, 1, 1), nullptr);
    // A position leaves the rotation's 16 bytes and writes 12 after them.
    AI_fn_vArgWriteObjectPosition(9, 1, O(0));
    EXPECT_EQ(AI_fn_pMessageArgSlot(9, 1)->m_wWrite, 28);
}

TEST_F(MessageTest, The17thNestedSendOrDeliveryIsRefusedAndTheDepthsStay) {
    AI_fn_vDeclareMessage(5);
    AI_fn_lRegisterReceiver(5, O(0), model, 1);
    int deliveries = 0;
    g_hook = [&](OBJ_cl_GameObject*, uint32_t) { ++deliveries; };
    struct Case {
        int8_t send, delivery;
        int32_t result;
        int delivered;
    };
    // A depth is the index of the innermost level, so the levels are 0 to 15. From 14 one more is
    // allowed. A send at 15 is refused with -1; with the delivery depth at 15 the send itself
    // succeeds and returns 1, but the handler does not run.
    const Case cases[] = {{14, 14, 1, 1}, {15, -1, -1, 0}, {-1, 15, 1, 0}};
    for (const Case& c : cases) {
        deliveries = 0;
        s->m_cSendDepth = c.send;
        s->m_cDeliveryDepth = c.delivery;
        EXPECT_EQ(AI_fn_lSendMessage(5, O(1), false), c.result) << int(c.send) << " " << int(c.delivery);
        EXPECT_EQ(deliveries, c.delivered);
        EXPECT_EQ(s->m_cSendDepth, c.send);
        EXPECT_EQ(s->m_cDeliveryDepth, c.delivery);
    }
    s->m_cSendDepth = s->m_cDeliveryDepth = -1;
    // An undeclared message sends to nobody, whatever its zeroed entry names.
    EXPECT_EQ(AI_fn_lSendMessage(6, O(1), false), -1);
}

TEST_F(MessageTest, AChangedProcedureCancelsTheWaitAndGoesToEveryOuterLevelOfTheTrack) {
    AI_fn_vDeclareMessage(6);
    AI_fn_lRegisterReceiver(6, O(0), model, 1);
    AI_st_TrackSlot* t = &O(0)->m_pstAIInstance->m_pstTracks[0];
    t->m_wPendingWait = 3;
    t->m_ucWait = 0x01;
    uint16_t seen = 0;
    g_hook = [&](OBJ_cl_GameObject*, uint32_t) {
        // Stores for the current delivery level that the handler asks for procedure 2. The track
        // takes it over once the handler has finished, which also clears the pending wait and sets
        // the first-call bit.
        const int l = s->m_cDeliveryDepth;
        s->m_aucRequiredProcedure[l] = 2;
        s->m_aucChanged[l] = 1;
        seen = AI_fn_uwDeliveredProcedure(O(0)->m_pstAIInstance);
    };
    AI_fn_lSendMessage(6, O(1), false);
    EXPECT_EQ(seen, 0) << "the procedure the track ran";
    EXPECT_EQ(t->m_ucProcedure, 2);
    EXPECT_EQ(t->m_wPendingWait, -1);
    EXPECT_EQ(AI_fn_ucTrackCell(t), AI_k_NoCell);
    EXPECT_TRUE(t->m_ucWait & 0x80) << "first call";
    // Outside a delivery there is no interrupted procedure, and the answer is 0xFFFF.
    EXPECT_EQ(AI_fn_uwDeliveredProcedure(O(0)->m_pstAIInstance), 0xFFFF);
}

}  // namespace
