// The sequence natives over the sequence manager (play records by handle,
// the keyed list, actor slots, the atom list and the current message atom)
// and the event natives over the AI event queue (pushes, posts to lists and
// arrays, reads of words, vectors and records).
#include <cstring>
#include <memory>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/objects/OBJ_Components.h"
#include "tests/ai/NativeListKit.h"
#include "tests/engine/game/sequences/SeqKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/NativeKit.h"

namespace {

namespace w = seqwrite;
using nativekit::Call;

AI_Word F(float f) { return AI_fn_ulFloatWord(f); }
float AsFloat(AI_Word v) { return AI_fn_fWordFloat(v); }
AI_Word P(const void* p) { return AI_fn_ulPointerWord(p); }
constexpr AI_Word kNone = 0xFFFFFFFFu;

class SequenceNativesTest : public seqkit::Fixture {
protected:
    void SetUp() override {
        seqkit::Fixture::SetUp();
        AI_g_stNativeServices.m_pfnNativeList = &AI_fn_pNativeLibrary;
        AI_fn_vInit();
        OBJ_fn_vInitObjectTable();
        AI_g_ulFrameCounter = 0;
        // Every object a test makes counts as live.
        m_savedLive = AI_g_stObjectServices.m_pfnIsLiveObject;
        AI_g_stObjectServices.m_pfnIsLiveObject = [](const OBJ_cl_GameObject* o) { return o != nullptr; };
        m_self = Object(true);
        AI_g_pstEngine->m_pstCurrentObject = m_self;
    }
    void TearDown() override {
        for (SEQ_st_Sequence* q : m_loaded) SEQ_fn_vReleaseSequence(q);
        SEQ_g_stCurrentMessageAtom = {SEQ_k_NoCurrentAtom, nullptr};
        for (OBJ_cl_GameObject* o : m_objects) {
            if (o->m_pstAIInstance) AI_fn_vDeleteInstance(o->m_pstAIInstance);
            if (o->m_pstExtended && o->m_pstExtended->pstSequenceList)
                OBJ_fn_vFreeSequenceList(o->m_pstExtended->pstSequenceList);
        }
        AI_fn_vClose();
        OBJ_fn_vCloseObjectTable();
        AI_g_stObjectServices.m_pfnIsLiveObject = m_savedLive;
        nativelist::Set(nullptr, 0);
        seqkit::Fixture::TearDown();
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }
    // A game object of the object table, with an AI instance when asked.
    OBJ_cl_GameObject* Object(bool withAI) {
        OBJ_cl_GameObject* o = OBJ_fn_poTakeSlot();
        m_objects.push_back(o);
        std::memset(static_cast<void*>(o), 0, sizeof(*o));
        o->m_uwReferenceCount = 1;
        if (withAI) {
            o->m_ulIdentity = OBJ_k_Id_AIInstance;
            o->m_pstAIInstance = AI_fn_pNewInstance(1);
        }
        return o;
    }
    SEQ_st_Sequence* Load(const w::Sequence& s, uint32_t key = 0x100, std::vector<uint32_t> keys = {}) {
        open({seqkit::entry(key, std::move(keys), s)});
        SEQ_st_Sequence* q = load(key);
        if (q) m_loaded.push_back(q);
        return q;
    }
    static SEQ_st_Instance* Record(AI_Word handle) { return SEQ_g_poSequenceManager->GetPlaying(handle); }
    // The value-stack words from the top down to n words below it.
    static std::vector<AI_Word> Pushed(uint32_t n) {
        const AI_Word* top = AI_g_pstEngine->m_pulStackTop;
        return std::vector<AI_Word>(top - n, top);
    }

    std::vector<OBJ_cl_GameObject*> m_objects;
    std::vector<SEQ_st_Sequence*> m_loaded;
    OBJ_cl_GameObject* m_self = nullptr;
    bool (*m_savedLive)(const OBJ_cl_GameObject*) = nullptr;
};

// ---- Play records ---------------------------------------------------------------------------------

TEST_F(SequenceNativesTest, APlayedSequenceIsDrivenAndReadByItsHandle) {
    w::Sequence s = seqkit::oneTrack({w::flag(0.2f, 0.6f)}, 1, 3);
    s.length = 4.0f;
    SEQ_st_Sequence* q = Load(s);
    ASSERT_NE(q, nullptr);
    const AI_Word h = Call(0x818, {P(q)});
    ASSERT_NE(h, kNone);
    SEQ_st_Instance* r = Record(h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->poTarget, m_self) << "played on the current object";
    EXPECT_EQ(Call(0x81A, {h}), P(q));
    EXPECT_EQ(Call(0x81B, {h, 0}), P(m_self)) << "an empty actor slot plays the target";
    EXPECT_EQ(Call(0x81C, {h}), 0u) << "started stopped";
    EXPECT_FLOAT_EQ(AsFloat(Call(0x81F, {h})), 4.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(0x822, {h})), 4.0f);

    // Speed 2 halves the play length; the speed reads back.
    Call(0x821, {h, F(2.0f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(0x822, {h})), 2.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(0x820, {h})), 2.0f);
    // A speed that gives no play length is refused.
    DBG_fn_vSetErrorsQuiet(true);
    Call(0x821, {h, F(0.0f)});
    DBG_fn_vSetErrorsQuiet(false);
    EXPECT_FLOAT_EQ(r->fDuration, 2.0f);
    Call(0x823, {h, F(8.0f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(0x822, {h})), 8.0f);
    Call(0x823, {h, F(2.0f)});

    // Started forward and freed once ended; paused and resumed forward.
    Call(0x825, {h, 0, 1});
    EXPECT_EQ(Call(0x81C, {h}), 1u);
    EXPECT_EQ(r->ucReleaseWhenEnded, 1);
    Call(0x826, {h});
    EXPECT_EQ(Call(0x81C, {h}), 0u);
    Call(0x827, {h});
    EXPECT_EQ(Call(0x81C, {h}), 1u);
    EXPECT_EQ(r->ucReverse, 0);

    // Seeks by normalised time and by seconds over the play length.
    Call(0x829, {h, F(0.5f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(0x81D, {h})), 0.5f);
    EXPECT_FLOAT_EQ(AsFloat(Call(0x81E, {h})), 1.0f);
    Call(0x82A, {h, F(1.5f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(0x81D, {h})), 0.75f);
    Call(0x82C, {h, F(0.5f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(0x81D, {h})), 0.25f);
    Call(0x82B, {h, F(0.3f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(0x81D, {h})), 0.3f);
    EXPECT_FALSE(m_recorder.flags.empty()) << "a playing move lets the atoms act";

    // Skipped to the start of its direction byte 0: stopped and ended there.
    Call(0x828, {h});
    EXPECT_FLOAT_EQ(AsFloat(Call(0x81D, {h})), SEQ_k_TimeLow);
    EXPECT_EQ(Call(0x81C, {h}), 0u);
    EXPECT_EQ(r->ucEnded, 1);
    // With the direction byte set it goes to the other bound.
    Call(0x825, {h, 1, 0});
    Call(0x828, {h});
    EXPECT_FLOAT_EQ(r->fTime, SEQ_k_TimeHigh);

    Call(0x819, {h});
    EXPECT_EQ(Record(h), nullptr);
}

// A handle that names no play record changes nothing and reads neutral.
TEST_F(SequenceNativesTest, AHandleWithoutPlayRecordIsNeutral) {
    SEQ_st_Sequence* q = Load(seqkit::oneTrack({w::flag(0.0f, 1.0f)}));
    ASSERT_NE(q, nullptr);
    const AI_Word live = Call(0x818, {P(q)});
    const AI_Word stale = Call(0x818, {P(q)});
    Call(0x819, {stale});
    const SEQ_st_Instance before = *Record(live);
    for (const AI_Word h : {kNone, stale, live + 100}) {
        SCOPED_TRACE(h);
        for (const uint32_t id : {0x825u, 0x826u, 0x827u, 0x828u, 0x829u, 0x82Au, 0x82Bu, 0x82Cu, 0x821u, 0x823u, 0x819u})
            Call(id, {h, F(0.5f), 1});
        for (const uint32_t id : {0x81Au, 0x81Bu, 0x81Cu, 0x81Du, 0x81Eu, 0x81Fu, 0x820u, 0x822u})
            EXPECT_EQ(Call(id, {h, 0}), 0u) << std::hex << id;
    }
    const SEQ_st_Instance* after = Record(live);
    ASSERT_NE(after, nullptr) << "another handle's record is left alone";
    EXPECT_FLOAT_EQ(after->fTime, before.fTime);
    EXPECT_FLOAT_EQ(after->fDuration, before.fDuration);
    EXPECT_EQ(after->ucPlaying, before.ucPlaying);
    // A word that names no sequence the manager holds starts nothing.
    OBJ_cl_GameObject* notASequence = Object(false);
    DBG_fn_vSetErrorsQuiet(true);
    EXPECT_EQ(Call(0x818, {P(notASequence)}), kNone);
    EXPECT_EQ(Call(0x816, {P(notASequence)}), 0u);
    DBG_fn_vSetErrorsQuiet(false);
    EXPECT_EQ(Call(0x818, {0}), kNone);
}

// ---- Keyed sequences ------------------------------------------------------------------------------

TEST_F(SequenceNativesTest, TheKeyedListStoresReplacesAndRemovesByKey) {
    SEQ_st_Sequence* a = Load(seqkit::oneTrack({w::flag(0.0f, 1.0f)}), 0x100);
    SEQ_st_Sequence* b = Load(seqkit::oneTrack({w::flag(0.0f, 1.0f)}), 0x101);
    ASSERT_TRUE(a && b);
    const uint16_t refs = a->m_uwReferenceCount;
    EXPECT_EQ(Call(0x82D, {5, P(a)}), 0u);
    EXPECT_EQ(Call(0x82D, {6, P(b)}), 1u);
    EXPECT_EQ(a->m_uwReferenceCount, refs + 1) << "the entry holds its sequence";
    EXPECT_EQ(Call(0x82E, {5}), P(a));
    EXPECT_EQ(Call(0x82E, {0x10005}), P(a)) << "16-bit keys";
    // Sequence 0 for an absent key: nothing changes, the entry count.
    EXPECT_EQ(Call(0x82D, {7, 0}), 2u);
    EXPECT_EQ(Call(0x82E, {7}), 0u);
    // Replacing keeps the entry's place and moves the reference.
    EXPECT_EQ(Call(0x82D, {5, P(b)}), 0u);
    EXPECT_EQ(Call(0x82E, {5}), P(b));
    EXPECT_EQ(a->m_uwReferenceCount, refs);
    // Removing moves the last entry into the place.
    EXPECT_EQ(Call(0x82D, {5, 0}), 1u);
    EXPECT_EQ(Call(0x82E, {5}), 0u);
    EXPECT_EQ(SEQ_g_poSequenceManager->m_stKeyed.m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetElement(&SEQ_g_poSequenceManager->m_stKeyed, 0)->uwKey, 6);
    // The world going empties the list and drops its references.
    SEQ_g_poSequenceManager->Clear();
    EXPECT_EQ(Call(0x82E, {6}), 0u);
    EXPECT_EQ(b->m_uwReferenceCount, refs);
}

// ---- Actors and atoms -------------------------------------------------------------------------------

class SequenceAtomsTest : public SequenceNativesTest {
protected:
    // Actor 0 bound by id 7: a standard track with a message, an animation
    // stop and a sub-sequence; a flag track (bit 5) with a flag. Actor 1
    // is empty.
    SEQ_st_Sequence* LoadAtoms() {
        w::Sequence s;
        w::Actor bound;
        bound.refKind = 1;
        bound.bindingId = 7;
        w::Track standard;
        w::Atom message = w::aiMessage(0.1f, 0.4f, 11, 22);
        message.mask = 0x1234;
        standard.atoms = {message, w::stopAnim(0.2f, 0.3f, 0.5f), w::playSequence(0.5f, 0.5f, 4)};
        w::Track flags;
        flags.kind = 1;
        flags.flagBit = 5;
        flags.atoms = {w::flag(0.25f, 0.75f)};
        bound.tracks = {standard, flags};
        w::Actor empty;
        empty.tracks = {w::Track{}};
        s.actors = {bound, empty};
        return Load(s);
    }
    template <class T> static T At(const uint8_t* e, uint32_t offset) {
        T v;
        std::memcpy(&v, e + offset, sizeof v);
        return v;
    }
};

TEST_F(SequenceAtomsTest, ActorSlotsAreReadAsIdsObjectsOrEmpty) {
    SEQ_st_Sequence* q = LoadAtoms();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(Call(0x816, {P(q)}), 2u);
    struct Case {
        AI_Word slot, id, empty, object;
    };
    const Case cases[] = {{0, 7, 0, 0}, {1, 0xFFFF, 1, 0}, {2, 0xFFFF, 0, 0}, {0x100, 7, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(Call(0x817, {P(q), c.slot}), c.id);
        EXPECT_EQ(Call(0x831, {P(q), c.slot}), c.empty);
        EXPECT_EQ(Call(0x832, {P(q), c.slot}), c.object);
    }
    // A slot holding an object gives it.
    OBJ_cl_GameObject* actor = Object(false);
    (*BAS_fn_pGetElement(&q->m_stActors, 1))->ulObjectRef = reinterpret_cast<uintptr_t>(actor);
    EXPECT_EQ(Call(0x832, {P(q), 1}), P(actor));
    EXPECT_EQ(Call(0x817, {P(q), 1}), 0xFFFFu);
    (*BAS_fn_pGetElement(&q->m_stActors, 1))->ulObjectRef = 0;
}

TEST_F(SequenceAtomsTest, TheAtomListHoldsMessagesSubSequencesAndFlags) {
    SEQ_st_Sequence* q = LoadAtoms();
    ASSERT_NE(q, nullptr);
    const AI_Handle list = AI_fn_hAllocObjectHandle(36, 1, 0xFF, 0, 0);
    AI_fn_vArraySetAt(AI_fn_pObjectFromHandle(list), 0, 0);   // emptied first
    EXPECT_EQ(Call(0x830, {P(q), list}), 4u) << "every atom examined";
    AI_st_Array* a = AI_fn_pObjectFromHandle(list);
    ASSERT_EQ(a->m_lCount, 3);
    const uint8_t* message = AI_fn_pArrayElement(a, 0);
    const uint8_t* sub = AI_fn_pArrayElement(a, 1);
    const uint8_t* flag = AI_fn_pArrayElement(a, 2);
    const AI_Word actorWord = (7u << 16) | 1u;
    // Kind 0: the key word and 0 at the end.
    EXPECT_EQ(At<uint32_t>(message, 0), actorWord);
    EXPECT_EQ(At<uint32_t>(message, 4), 22u);
    EXPECT_EQ(At<uint32_t>(message, 8), 0u);
    EXPECT_FLOAT_EQ(At<float>(message, 12), 0.1f);
    EXPECT_FLOAT_EQ(At<float>(message, 16), 0.3f);
    EXPECT_EQ(message[20], 0);
    EXPECT_EQ(At<uint16_t>(message, 22), 0x1234);
    EXPECT_EQ(message[24], 0);
    EXPECT_EQ(At<uint32_t>(message, 28), 11u);
    EXPECT_EQ(At<uint32_t>(message, 32), 0u);
    // Kind 1: -1 and the key word (the sequence it plays, none here).
    EXPECT_EQ(sub[20], 1);
    EXPECT_EQ(At<uint32_t>(sub, 4), 4u);
    EXPECT_FLOAT_EQ(At<float>(sub, 16), 0.0f);
    EXPECT_EQ(At<uint32_t>(sub, 28), kNone);
    EXPECT_EQ(At<uint32_t>(sub, 32), 0u);
    // Kind 3: the flag track's byte, -1 and 0.
    EXPECT_EQ(flag[20], 3);
    EXPECT_EQ(At<uint32_t>(flag, 8), 1u);
    EXPECT_EQ(flag[24], 5);
    EXPECT_EQ(At<uint32_t>(flag, 28), kNone);
    EXPECT_EQ(At<uint32_t>(flag, 32), 0u);
    // Elements too small for an atom are refused.
    const AI_Handle small = AI_fn_hAllocObjectHandle(4, 1, 6, 0, 0);
    DBG_fn_vSetErrorsQuiet(true);
    EXPECT_EQ(Call(0x830, {P(q), small}), 0u);
    DBG_fn_vSetErrorsQuiet(false);
    AI_fn_bReleaseHandle(small);
    AI_fn_bReleaseHandle(list);

    // Message atoms by key from a start index.
    EXPECT_EQ(Call(0x834, {P(q), 11, 0}), 0u);
    EXPECT_EQ(Call(0x834, {P(q), 11, 1}), kNone);
    EXPECT_EQ(Call(0x834, {P(q), 22, 0}), kNone);
    EXPECT_EQ(Call(0x834, {P(q), 11, 100}), kNone);
}

TEST_F(SequenceAtomsTest, TheCurrentAtomRecordDescribesTheEntryBeingDelivered) {
    SEQ_st_Sequence* q = LoadAtoms();
    ASSERT_NE(q, nullptr);
    // Without a delivery: a record of zeros, pushed as 8 words.
    AI_g_bDLLLoaded = 0;
    AI_Word* top = AI_g_pstEngine->m_pulStackTop;
    EXPECT_EQ(Call(0x82F), 32u);
    EXPECT_EQ(AI_g_pstEngine->m_pulStackTop, top + 8);
    EXPECT_EQ(Pushed(8), std::vector<AI_Word>(8, 0));
    EXPECT_EQ(Call(0x835), 0u);

    // The message entry of the atom in the object's sequence component.
    OBJ_cl_GameObject* target = Object(false);
    OBJ_st_SequenceList* list = OBJ_fn_pstNewSequenceList();
    OBJ_st_SequenceEntry other{};
    OBJ_st_SequenceEntry entry{SEQ_fn_pGetAtom(q, 0), target, 42, 0.35f, 0x203};
    OBJ_fn_vPushSequenceEntry(list, &other);
    OBJ_fn_vPushSequenceEntry(list, &entry);
    OBJ_st_Extended ext{};
    ext.pstSequenceList = list;
    m_self->m_pstExtended = &ext;
    m_self->m_ulIdentity |= OBJ_k_Id_SequenceList;
    SEQ_g_stCurrentMessageAtom = {1, m_self};
    EXPECT_EQ(Call(0x82F), 32u);
    const std::vector<AI_Word> r = Pushed(8);
    EXPECT_EQ(r[0], P(target));
    EXPECT_EQ(r[1], 42u);
    EXPECT_EQ(r[2], 0u) << "track index";
    EXPECT_FLOAT_EQ(AsFloat(r[3]), 0.35f);
    EXPECT_EQ(r[4], 22u) << "value word";
    EXPECT_FLOAT_EQ(AsFloat(r[5]), 0.1f);
    EXPECT_FLOAT_EQ(AsFloat(r[6]), 0.3f);
    EXPECT_EQ(r[7], 0u | (0x02u << 8) | (0x03u << 16)) << "kind, flag word high byte then low byte, zero";
    EXPECT_EQ(Call(0x835), 1u);
    // An index past the entries gives zeros again.
    SEQ_g_stCurrentMessageAtom = {2, m_self};
    Call(0x82F);
    EXPECT_EQ(Pushed(8), std::vector<AI_Word>(8, 0));

    // The component's flag word, bit by bit.
    OBJ_fn_vSetSequenceFlag(list, 3);
    struct Case {
        AI_Word bit, set;
    };
    for (const Case& c : {Case{3, 1}, Case{4, 0}, Case{32, 0}, Case{0xFFFFFFFF, 0}})
        EXPECT_EQ(Call(0x824, {c.bit}), c.set) << c.bit;
    m_self->m_ulIdentity &= ~OBJ_k_Id_SequenceList;
    EXPECT_EQ(Call(0x824, {3}), 0u) << "no component without its identity bit";
    m_self->m_pstExtended = nullptr;
    OBJ_fn_vFreeSequenceList(list);
    AI_fn_vResetValueStack();
}

// ---- Events -----------------------------------------------------------------------------------------

TEST_F(SequenceNativesTest, PushedValuesReadBackAsPosted) {
    const MATH_st_Vector v{1.5f, -2.0f, 1e30f};
    const uint8_t record[6] = {1, 2, 3, 4, 5, 6};
    Call(0x384, {7});
    Call(0x385, {F(0.25f)});
    Call(0x386, {P(&v)});
    Call(0x387, {8});
    Call(0x388, {9});
    Call(0x389, {P(record), sizeof(record)});
    Call(0x38A, {P(m_self), 12, 1});
    EXPECT_EQ(Call(0x38D), 12u);
    EXPECT_EQ(Call(0x38F), P(m_self)) << "the sender is the current object";
    EXPECT_EQ(Call(0x390), 7u);
    EXPECT_FLOAT_EQ(AsFloat(Call(0x391)), 0.25f);
    MATH_st_Vector out{};
    EXPECT_EQ(Call(0x392, {P(&out)}), P(&out));
    EXPECT_EQ(std::memcmp(&out, &v, sizeof v), 0);
    EXPECT_EQ(Call(0x393), 8u);
    EXPECT_EQ(Call(0x394), 9u);
    AI_g_bDLLLoaded = 0;
    AI_Word* top = AI_g_pstEngine->m_pulStackTop;
    EXPECT_EQ(Call(0x395), 6u);
    EXPECT_EQ(AI_g_pstEngine->m_pulStackTop, top + 1) << "whole words of the record";
    EXPECT_EQ(std::memcmp(top, record, 4), 0);
    AI_fn_vResetValueStack();
}

// A record whose words pass the ring's end is read back whole.
TEST_F(SequenceNativesTest, ARecordWrappingTheRingReadsBackWhole) {
    AI_st_EventQueue* q = AI_g_pstEventQueue;
    q->m_ulDataWrite = AI_k_EventWords - 4;
    uint32_t record[10];
    for (uint32_t i = 0; i < 10; ++i) record[i] = 0xA0 + i;
    Call(0x389, {P(record), sizeof(record)});
    Call(0x38A, {P(m_self), 3, 0});
    ASSERT_EQ(Call(0x38D), 3u);
    AI_g_bDLLLoaded = 0;
    AI_Word* top = AI_g_pstEngine->m_pulStackTop;
    EXPECT_EQ(Call(0x395), sizeof(record));
    ASSERT_EQ(AI_g_pstEngine->m_pulStackTop, top + 10);
    EXPECT_EQ(std::memcmp(top, record, sizeof(record)), 0);
    AI_fn_vResetValueStack();
}

TEST_F(SequenceNativesTest, NextWithoutPendingEventsLeavesTheCursor) {
    Call(0x384, {5});
    Call(0x384, {6});
    Call(0x38A, {P(m_self), 1, 0});
    ASSERT_EQ(Call(0x38D), 1u);
    const uint32_t cursor = AI_g_pstEventQueue->m_ulCursor;
    const uint32_t entry = AI_g_pstEventQueue->m_ulOpenEntry;
    EXPECT_EQ(Call(0x38D), kNone);
    EXPECT_EQ(Call(0x38E, {0, 100}), kNone);
    EXPECT_EQ(AI_g_pstEventQueue->m_ulCursor, cursor);
    EXPECT_EQ(AI_g_pstEventQueue->m_ulOpenEntry, entry);
    EXPECT_EQ(Call(0x390), 5u) << "the open event reads on";
    // Without an AI instance the current object has no events.
    AI_g_pstEngine->m_pstCurrentObject = Object(false);
    EXPECT_EQ(Call(0x38D), kNone);
}

TEST_F(SequenceNativesTest, PostsToListsAndArraysReachTheirObjectsAI) {
    std::vector<OBJ_cl_GameObject*> objects;
    for (int i = 0; i < 3; ++i) objects.push_back(Object(true));
    objects.push_back(Object(false));   // no AI: left out
    // AI code's list: a 4-byte word per object.
    std::vector<AI_Word> list;
    for (OBJ_cl_GameObject* o : objects) list.push_back(P(o));
    Call(0x384, {77});
    Call(0x38B, {P(list.data()), 4, 9, 0});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(objects[i]->m_pstAIInstance->m_uwPendingEvents, 1) << i;
    AI_g_pstEngine->m_pstCurrentObject = objects[2];
    EXPECT_EQ(Call(0x38D), 9u);
    EXPECT_EQ(Call(0x390), 77u);
    // No list: no receiver, the post is dropped.
    kit::DbgCapture capture;
    Call(0x38B, {0, 4, 9, 0});
    EXPECT_TRUE(capture.contains(DBG_k_Error, "no receiver"));

    // An array of 300 objects: the first 255 receive it, the rest are
    // reported once.
    const AI_Handle h = AI_fn_hAllocObjectHandle(4, 300, 12, 0, 0);
    AI_st_Array* a = AI_fn_pObjectFromHandle(h);
    std::vector<OBJ_cl_GameObject*> many;
    for (int i = 0; i < 300; ++i) {
        many.push_back(Object(true));
        AI_fn_vArraySetAt(a, i, P(many.back()));
    }
    capture.clear();
    Call(0x38C, {h, 4, 0});
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 1u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "only the first 255"));
    uint32_t reached = 0;
    for (int i = 0; i < 300; ++i) reached += many[i]->m_pstAIInstance->m_uwPendingEvents;
    EXPECT_EQ(reached, 255u);
    EXPECT_EQ(many[254]->m_pstAIInstance->m_uwPendingEvents, 1);
    EXPECT_EQ(many[255]->m_pstAIInstance->m_uwPendingEvents, 0);
    AI_fn_bReleaseHandle(h);
}

}  // namespace
