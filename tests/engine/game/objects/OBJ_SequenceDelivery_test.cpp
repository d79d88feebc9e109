// The menu context's delivery of the messages that sequence atoms post into
// game objects: AI-message atoms reach the receivers of the posting object,
// sound atoms of an object without AI play their event, and the emptied
// component goes.
#include <gtest/gtest.h>

#include <vector>

#include "ai/runtime/AI_MenuContext.h"
#include "engine/game/objects/OBJ_Sequence.h"
#include "engine/game/sequences/SEQ_Atom.h"
#include "tests/engine/game/objects/ObjectKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

// One record per message send that the stub sees. actor and index are copied from the two delivery
// globals during the send, because they describe the event only while it is being delivered; the
// test finds the actor global null again afterwards.
struct Sent {
    uint32_t message;
    std::vector<OBJ_cl_GameObject*> receivers;
    OBJ_cl_GameObject* actor;
    int32_t index;
};

// Holds both what the stub services hand out (table, variables) and what they record. The stubs
// are lambdas without captures, turned into plain function pointers, so they can share state only
// through a global such as g_seen.
struct Seen {
    std::vector<OBJ_cl_GameObject*> table;
    std::vector<Sent> sent;
    std::vector<std::pair<uint32_t, const void*>> params;
    std::vector<std::pair<OBJ_cl_GameObject*, SEQ_cl_Atom*>> played;
    uint8_t variables[8] = {};
};
Seen g_seen;

// Mixes real and stubbed services. The first three are the real object functions, so delivery
// reads and releases the components that the test really posted into; the others are stubs that
// feed delivery from g_seen or record what it asks for.
AI_st_MenuServices DeliveryServices() {
    AI_st_MenuServices s{};
    s.m_pfnSequenceEventCount = &OBJ_fn_lSequenceEventCount;
    s.m_pfnSequenceEvent = &OBJ_fn_bGetSequenceEvent;
    s.m_pfnReleaseSequenceEvents = &OBJ_fn_vReleaseSequenceEvents;
    s.m_pfnForEachObjectInTable = [](uint32_t table, void (*fn)(OBJ_cl_GameObject*, void*), void* user) {
        EXPECT_EQ(table, 7u);
        for (OBJ_cl_GameObject* o : g_seen.table) fn(o, user);
    };
    // Message 5 and message 0 have a parameter; others none.
    s.m_pfnMessageParamCount = [](uint32_t m) -> uint32_t { return m == 5 || m == 0 ? 1 : 0; };
    // Hands out one fixed buffer for every object, so the test can tell by its address alone that
    // a message parameter was taken from the model variables.
    s.m_pfnFirstModelVariables = [](OBJ_cl_GameObject*, uint32_t* size) -> void* {
        *size = 8;
        return g_seen.variables;
    };
    s.m_pfnSetMessageParam = [](uint32_t m, uint32_t param, const void* value, uint32_t) {
        EXPECT_EQ(param, 1u);
        g_seen.params.emplace_back(m, value);
    };
    s.m_pfnSendMessageToObjects = [](uint32_t m, OBJ_cl_GameObject*, OBJ_cl_GameObject* const* list, uint8_t n,
                                     bool flagged) -> int32_t {
        EXPECT_FALSE(flagged);
        // The receivers are copied out of the pointer and count, so the record stays valid
        // whatever the caller does with its list after the send.
        g_seen.sent.push_back({m, {list, list + n}, AI_g_pSequenceEventActor, AI_g_lSequenceEventIndex});
        return 1;
    };
    s.m_pfnPlaySoundEventAtom = [](OBJ_cl_GameObject* o, SEQ_cl_Atom* a) -> int32_t {
        g_seen.played.emplace_back(o, a);
        return 0;
    };
    return s;
}

// Three objects hold posted events: actor has unknown, message and sound, quiet has sound, and
// untouched has sound without the mark. The delivered count rises by 3: message 5 and message 0
// for actor, and the sound played on quiet. The message without parameters does not count.
TEST(SequenceDelivery, MessagesReachThePosterAndSoundsPlayOnObjectsWithoutAI) {
    g_seen = Seen{};
    servicekit::Scoped<AI_st_MenuServices> services(AI_g_stMenuServices, AI_k_stDefaultMenuServices, DeliveryServices());
    objectkit::Objects objects;
    OBJ_cl_GameObject* actor = objects.Make(objectkit::Recipe{});
    OBJ_cl_GameObject* quiet = objects.Make(objectkit::Recipe{});
    OBJ_cl_GameObject* target = objects.Make(objectkit::Recipe{});
    OBJ_cl_GameObject* untouched = objects.Make(objectkit::Recipe{});
    // The AI bit decides the route of the same sound atom: on actor it becomes message 0, on quiet
    // it is played. target has the bit too, so its absence from the receivers is not due to
    // lacking AI.
    actor->m_ulIdentity |= OBJ_k_Id_AIInstance;
    target->m_ulIdentity |= OBJ_k_Id_AIInstance;

    auto* message = new SEQ_cl_AtomAIMessage;
    message->m_ucKind = SEQ_k_AtomAIMessage;
    message->m_ulValueA = 5;
    message->m_poMessageObject = target;
    auto* unknown = new SEQ_cl_AtomAIMessage;   // a message without parameters is not sent
    unknown->m_ucKind = SEQ_k_AtomAIMessage;
    unknown->m_ulValueA = 6;
    unknown->m_poMessageObject = target;
    auto* sound = new SEQ_cl_AtomSoundEvent;
    sound->m_ucKind = SEQ_k_AtomSoundEvent;
    // unknown is posted first on purpose. It takes index 0 and is skipped, so message must be
    // reported with index 1: the index is the position in the component, not a count of sends.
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
    // Posting raises the mark, so it is taken away by hand here; the component keeps its one
    // entry.
    untouched->m_ucRuntimeFlags &= uint8_t(~OBJ_k_Rt_SequencePlayed);
    g_seen.table = {actor, quiet, untouched};

    // The counter is global and may already hold earlier deliveries, so only its growth is
    // compared.
    const uint32_t delivered = AI_g_stMenuCounts.m_ulDelivered;
    AI_fn_vDeliverSequenceEvents();

    ASSERT_EQ(g_seen.sent.size(), 2u);
    EXPECT_EQ(g_seen.sent[0].message, 5u);
    EXPECT_EQ(g_seen.sent[0].receivers, std::vector<OBJ_cl_GameObject*>{actor}) << "the poster's receivers only";
    EXPECT_EQ(g_seen.sent[0].actor, actor);
    EXPECT_EQ(g_seen.sent[0].index, 1);
    EXPECT_EQ(g_seen.sent[1].message, 0u) << "a sound atom on an object with AI goes to message 0";
    ASSERT_EQ(g_seen.params.size(), 2u);
    EXPECT_EQ(g_seen.params[0].second, g_seen.variables);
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

    // The entry left in this component still points at sound, so the component is dropped before
    // the atoms are deleted below.
    OBJ_fn_vSetSequenceComponent(untouched, nullptr);
    for (SEQ_cl_AtomAIMessage* a : {message, unknown}) a->m_poMessageObject = nullptr;
    delete message;
    delete unknown;
    delete sound;
}

}  // namespace
