// The menu context's delivery of the messages that sequence atoms post into
// game objects: AI-message atoms reach the receivers of the posting object
// through the runtime's message store, sound atoms of an object without AI
// play their event, and the emptied component goes.
#include <gtest/gtest.h>

#include <vector>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/detail/AI_Message.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/sequences/SEQ.h"
#include "tests/ai/runtime/MenuKit.h"
#include "tests/engine/game/objects/ObjectKit.h"

namespace {

using menukit::Rec;

// What a receiver's procedure saw of its delivery.
struct Delivery {
    uint8_t procedure;
    OBJ_cl_GameObject* receiver;
    OBJ_cl_GameObject* actor;
    // Place of the event in the poster's list, counted from 0.
    int32_t index;
    AI_Word param;   // argument 1 of the message, as the handler reads it
};

struct Seen {
    // Objects the replaced table walk hands out, in this order.
    std::vector<OBJ_cl_GameObject*> table;
    std::vector<Delivery> deliveries;
    std::vector<std::pair<OBJ_cl_GameObject*, SEQ_cl_Atom*>> played;
};
Seen g_seen;

// Message 5 runs procedure 3 of a receiver, message 0 procedure 4.
constexpr uint32_t kAtomMessage = 5, kSoundMessage = 0;
constexpr uint8_t kAtomHandler = 3, kSoundHandler = 4;

class SequenceDeliveryTest : public menukit::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        g_seen = Seen{};
        AI_g_pstMessageStore = static_cast<AI_st_MessageStore*>(MEM_fn_pvAlloc(sizeof(AI_st_MessageStore)));
        AI_fn_vInitMessageStore(AI_g_pstMessageStore);
        // Both messages get one argument of type 1, the slot in which the handler finds the value
        // sent with the event.
        for (uint32_t m : {kAtomMessage, kSoundMessage}) {
            AI_fn_vDeclareMessage(m);
            AI_fn_vBeginMessageDefinition(m);
            AI_fn_vAddMessageArgType(1);
            AI_fn_vEndMessageDefinition();
        }
        AI_fn_vDeclareMessage(6);   // declared without arguments: not sent
        // The event list is read and released by the object code's own functions, while the table
        // walk and the sound play are replaced by lambdas that use g_seen. They become plain
        // function pointers and so can capture nothing, which is why g_seen is global.
        AI_st_MenuServices& s = AI_g_stMenuServices;
        s.m_pfnSequenceEventCount = &OBJ_fn_lSequenceEventCount;
        s.m_pfnSequenceEvent = &OBJ_fn_bGetSequenceEvent;
        s.m_pfnReleaseSequenceEvents = &OBJ_fn_vReleaseSequenceEvents;
        s.m_pfnForEachObjectInTable = [](uint32_t table, void (*fn)(OBJ_cl_GameObject*, void*), void* user) {
            EXPECT_EQ(table, 7u);
            for (OBJ_cl_GameObject* o : g_seen.table) fn(o, user);
        };
        s.m_pfnPlaySoundEventAtom = [](OBJ_cl_GameObject* o, SEQ_cl_Atom* a) -> int32_t {
            g_seen.played.emplace_back(o, a);
            return 0;
        };
        // The procedure number tells which message is being handled: 3 stands for message 5, and
        // any other is taken as message 0. The actor and index are copied here because they
        // describe the delivery in progress; the actor is null again afterwards.
        Rec().m_fnBody = [] {
            const AI_st_Engine* e = AI_g_pstEngine;
            const uint32_t m = e->m_ucProcedureIndex == kAtomHandler ? kAtomMessage : kSoundMessage;
            const AI_st_MessageArgSlot* slot = AI_fn_pMessageArgSlot(m, 1);
            g_seen.deliveries.push_back({e->m_ucProcedureIndex, e->m_pstOwnerObject, AI_g_pSequenceEventActor,
                                         AI_g_lSequenceEventIndex, slot ? slot->m_ulValue : AI_Word(0)});
        };
    }
    void TearDown() override {
        // Frees in the reverse order of SetUp: the store was made after the base fixture's state
        // and goes before it.
        MEM_fn_vFree(AI_g_pstMessageStore);
        AI_g_pstMessageStore = nullptr;
        MenuTest::TearDown();
    }
    // Sets the identity bit together with the pointer, so the object counts as having AI in both
    // respects; DropAI undoes both.
    static void GiveAI(OBJ_cl_GameObject* o) {
        o->m_ulIdentity |= OBJ_k_Id_AIInstance;
        o->m_pstAIInstance = menukit::NewInstance();
    }
    static void DropAI(OBJ_cl_GameObject* o) {
        AI_fn_vDeleteInstance(o->m_pstAIInstance);
        o->m_pstAIInstance = nullptr;
        o->m_ulIdentity &= ~OBJ_k_Id_AIInstance;
    }
};

TEST_F(SequenceDeliveryTest, MessagesReachThePosterAndSoundsPlayOnObjectsWithoutAI) {
    objectkit::Objects objects;
    // actor has AI and posts, quiet posts without AI, target is named by the message atoms and
    // posts nothing, and untouched holds an event without the pending mark.
    OBJ_cl_GameObject* actor = objects.Make(objectkit::Recipe{});
    OBJ_cl_GameObject* quiet = objects.Make(objectkit::Recipe{});
    OBJ_cl_GameObject* target = objects.Make(objectkit::Recipe{});
    OBJ_cl_GameObject* untouched = objects.Make(objectkit::Recipe{});
    GiveAI(actor);
    GiveAI(target);
    const AI_st_Model* model = Rec().m_pstModel;
    ASSERT_GE(AI_fn_lRegisterReceiver(kAtomMessage, actor, model, kAtomHandler), 0);
    ASSERT_GE(AI_fn_lRegisterReceiver(kSoundMessage, actor, model, kSoundHandler), 0);
    // The target hears message 5 too: only the poster is sent to.
    ASSERT_GE(AI_fn_lRegisterReceiver(kAtomMessage, target, model, kAtomHandler), 0);

    auto* message = new SEQ_cl_AtomAIMessage;
    message->m_ucKind = SEQ_k_AtomAIMessage;
    message->m_ulValueA = kAtomMessage;
    message->m_poMessageObject = target;
    auto* unknown = new SEQ_cl_AtomAIMessage;   // a message without arguments is not sent
    unknown->m_ucKind = SEQ_k_AtomAIMessage;
    unknown->m_ulValueA = 6;
    unknown->m_poMessageObject = target;
    auto* sound = new SEQ_cl_AtomSoundEvent;
    sound->m_ucKind = SEQ_k_AtomSoundEvent;
    // The order fixes the indices checked below: unknown is 0, message 1 and sound 2. The unsent
    // event keeps its place, so the first delivery has index 1.
    for (SEQ_cl_Atom* a : {static_cast<SEQ_cl_Atom*>(unknown), static_cast<SEQ_cl_Atom*>(message),
                           static_cast<SEQ_cl_Atom*>(sound)}) {
        OBJ_st_SequenceMessage m{};
        m.poAtom = a;
        OBJ_fn_vPostSequenceMessage(actor, &m);
    }
    OBJ_st_SequenceMessage m{};
    m.poAtom = sound;
    OBJ_fn_vPostSequenceMessage(quiet, &m);
    // A component without the pending mark is left alone.
    OBJ_fn_vPostSequenceMessage(untouched, &m);
    // Posting sets the mark; taking it away leaves an event in the list that the delivery must
    // pass over.
    untouched->m_ucRuntimeFlags &= uint8_t(~OBJ_k_Rt_SequencePlayed);
    g_seen.table = {actor, quiet, untouched};

    // The count may already hold earlier deliveries, so the difference is compared: the message
    // and the sound sent to actor and the sound played on quiet make 3, and unknown is not
    // counted.
    const uint32_t delivered = AI_g_stMenuCounts.m_ulDelivered;
    AI_fn_vDeliverSequenceEvents();

    ASSERT_EQ(g_seen.deliveries.size(), 2u);
    const Delivery& first = g_seen.deliveries[0];
    EXPECT_EQ(first.procedure, kAtomHandler);
    EXPECT_EQ(first.receiver, actor) << "the poster's receivers only";
    EXPECT_EQ(first.actor, actor);
    EXPECT_EQ(first.index, 1);
    EXPECT_EQ(first.param, AI_fn_ulPointerWord(target->m_pstAIInstance->m_apucBlocks[0]))
        << "the argument is the message object's first model variables";
    const Delivery& second = g_seen.deliveries[1];
    EXPECT_EQ(second.procedure, kSoundHandler) << "a sound atom on an object with AI goes to message 0";
    EXPECT_EQ(second.receiver, actor);
    EXPECT_EQ(second.index, 2);
    // For a sound the argument is the atom itself, not an object's variables.
    EXPECT_EQ(second.param, AI_fn_ulPointerWord(sound));
    ASSERT_EQ(g_seen.played.size(), 1u);
    EXPECT_EQ(g_seen.played[0].first, quiet);
    EXPECT_EQ(g_seen.played[0].second, sound);
    EXPECT_EQ(AI_g_pSequenceEventActor, nullptr);
    EXPECT_EQ(AI_g_stMenuCounts.m_ulDelivered - delivered, 3u);
    for (OBJ_cl_GameObject* o : {actor, quiet}) {
        EXPECT_EQ(o->m_ulIdentity & OBJ_k_Id_SequenceList, 0u) << "the emptied component is dropped";
        EXPECT_EQ(o->m_ucRuntimeFlags & OBJ_k_Rt_SequencePlayed, 0);
    }
    EXPECT_EQ(OBJ_fn_lSequenceEventCount(untouched), 1);

    // untouched still lists the sound atom, so its component is dropped before the atom is
    // deleted.
    OBJ_fn_vSetSequenceComponent(untouched, nullptr);
    for (SEQ_cl_AtomAIMessage* a : {message, unknown}) a->m_poMessageObject = nullptr;
    delete message;
    delete unknown;
    delete sound;
    DropAI(actor);
    DropAI(target);
}

}  // namespace
