// Sequence lists, small extension records and the sort of 16-bit values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/rendering/particles/PAR.h"
#include "tests/kit/ParticleKit.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "engine/game/sequences/SEQ.h"
#include "tests/engine/game/objects/ObjectKit.h"
#include "tests/kit/Kit.h"

namespace {

// Sequences held by the test itself (one reference each) and released at the end.
class Sequences {
public:
    // The new sequence starts with a count of 1 for the test itself, so every count checked below
    // is 1 plus the references taken by lists, clones and playing instances.
    SEQ_st_Sequence* Make(float length = 1.0f) {
        SEQ_st_Sequence* s = SEQ_fn_pstNewSequence();
        s->m_uwReferenceCount = 1;
        s->m_fLength = length;
        m_held.push_back(s);
        return s;
    }
    // Gives back only the test's own references. Lists and the manager have to let go of theirs in
    // the test body, before this runs.
    ~Sequences() {
        for (SEQ_st_Sequence* s : m_held) SEQ_fn_vReleaseSequence(s);
    }

private:
    std::vector<SEQ_st_Sequence*> m_held;
};

// Adding takes a reference (1 to 2) and freeing the list gives it back (2 to 1), so the list
// shares its sequences and the caller keeps its own reference.
TEST(SequenceList, ANewListIsEmptyAndFreeingReleasesItsSequences) {
    Sequences held;
    SEQ_st_Sequence* a = held.Make();
    OBJ_st_SequenceList* list = OBJ_fn_pstNewSequenceList();
    EXPECT_TRUE(OBJ_fn_bIsSequenceListEmpty(list));
    OBJ_fn_vAddSequence(list, a);
    EXPECT_EQ(a->m_uwReferenceCount, 2);
    EXPECT_FALSE(OBJ_fn_bIsSequenceListEmpty(list));
    OBJ_fn_vFreeSequenceList(list);
    EXPECT_EQ(a->m_uwReferenceCount, 1);
}

TEST(SequenceList, EmptinessCountsSequencesEntriesAndFlags) {
    // This list lives on the stack, so it is set up with the init function and only emptied at the
    // end; OBJ_fn_vFreeSequenceList is kept for lists that come from OBJ_fn_pstNewSequenceList.
    OBJ_st_SequenceList list;
    OBJ_fn_vInitSequenceList(&list);
    OBJ_fn_vSetSequenceFlag(&list, 4);
    EXPECT_FALSE(OBJ_fn_bIsSequenceListEmpty(&list));
    OBJ_fn_vClearSequenceFlags(&list);
    EXPECT_TRUE(OBJ_fn_bIsSequenceListEmpty(&list));
    // With no sequence and no flag left, a single entry is enough to make the list count as not
    // empty.
    OBJ_st_SequenceEntry entry{};
    OBJ_fn_vPushSequenceEntry(&list, &entry);
    EXPECT_FALSE(OBJ_fn_bIsSequenceListEmpty(&list));
    OBJ_fn_vFreeSequenceEntries(&list);
    EXPECT_TRUE(OBJ_fn_bIsSequenceListEmpty(&list));
    // Freeing the entries gives up their storage too, and does not just set the count to 0.
    EXPECT_EQ(list.stEntries.m_pvData, nullptr);
}

// The clone shares the sequences by reference but has its own copy of the entries, and it starts
// without flags. The original is cleared only after the clone is gone, which makes the counts easy
// to follow: 3 with both lists, 2 after the clone is freed, 1 after the clear.
TEST(SequenceList, CloneTakesReferencesCopiesEntriesAndDropsFlags) {
    Sequences held;
    SEQ_st_Sequence* a = held.Make(2.0f);
    SEQ_st_Sequence* b = held.Make(3.0f);
    OBJ_st_SequenceList* list = OBJ_fn_pstNewSequenceList();
    OBJ_fn_vAddSequence(list, a);
    OBJ_fn_vAddSequence(list, b);
    // The null takes a slot of its own, so the clone must report three sequences and keep the null
    // at index 2; positions in the list stay meaningful.
    OBJ_fn_vAddSequence(list, nullptr);   // a key that could not be requested
    for (uint32_t i = 0; i < 5; ++i) {
        OBJ_st_SequenceEntry e{};
        // Handle and time differ for each entry (100 to 104 and 0 to 4), so a wrong order or a
        // repeated entry in the clone would show.
        e.ulHandle = 100 + i;
        e.fTime = float(i);
        OBJ_fn_vPushSequenceEntry(list, &e);
    }
    list->ulFlags = 0x5;
    OBJ_st_SequenceList* clone = OBJ_fn_poCloneReferenceList(list);
    ASSERT_EQ(OBJ_fn_ulGetSequenceCount(clone), 3u);
    EXPECT_EQ(OBJ_fn_pstGetSequence(clone, 0), a);
    EXPECT_EQ(OBJ_fn_pstGetSequence(clone, 1), b);
    EXPECT_EQ(OBJ_fn_pstGetSequence(clone, 2), nullptr);
    EXPECT_EQ(a->m_uwReferenceCount, 3);
    EXPECT_EQ(b->m_uwReferenceCount, 3);
    ASSERT_EQ(OBJ_fn_ulGetSequenceEntryCount(clone), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(OBJ_fn_pstGetSequenceEntry(clone, i)->ulHandle, 100 + i);
        EXPECT_EQ(OBJ_fn_pstGetSequenceEntry(clone, i)->fTime, float(i));
    }
    EXPECT_EQ(clone->ulFlags, 0u);
    OBJ_fn_vFreeSequenceList(clone);
    // Clearing leaves the flags; the null slot is skipped.
    OBJ_fn_vClearSequenceList(list);
    EXPECT_EQ(list->ulFlags, 0x5u);
    EXPECT_EQ(a->m_uwReferenceCount, 1);
    EXPECT_EQ(OBJ_fn_ulGetSequenceCount(list), 0u);
    OBJ_fn_vFreeSequenceList(list);
}

TEST(SequenceList, RemovingKeepsTheOrderOfTheOthers) {
    Sequences held;
    SEQ_st_Sequence* s[3] = {held.Make(), held.Make(), held.Make()};
    OBJ_st_SequenceList* list = OBJ_fn_pstNewSequenceList();
    for (SEQ_st_Sequence* x : s) OBJ_fn_vAddSequence(list, x);
    // Removal gives back the list's reference to s[0], whose count goes from 2 to 1, and moves the
    // later ones down by one: s[1] is now at 0 and s[2] at 1.
    OBJ_fn_vRemoveSequenceAt(list, 0);
    ASSERT_EQ(OBJ_fn_ulGetSequenceCount(list), 2u);
    EXPECT_EQ(OBJ_fn_pstGetSequence(list, 0), s[1]);
    EXPECT_EQ(OBJ_fn_pstGetSequence(list, 1), s[2]);
    EXPECT_EQ(s[0]->m_uwReferenceCount, 1);
    OBJ_fn_vRemoveSequenceAt(list, 2);   // not below the count: nothing
    EXPECT_EQ(OBJ_fn_ulGetSequenceCount(list), 2u);
    OBJ_fn_vFreeSequenceList(list);
}

// A flag is a bit number, so 31 gives 0x80000000. Numbers from 32 on must be refused before the
// shift: shifting a 32-bit value by 32 is undefined and wraps round to bit 0 on some processors.
// The check that flag 0 is still clear after setting 32 would catch that.
TEST(SequenceList, FlagsZeroToThirtyOne) {
    OBJ_st_SequenceList list;
    OBJ_fn_vInitSequenceList(&list);
    OBJ_fn_vSetSequenceFlag(&list, 31);
    EXPECT_EQ(list.ulFlags, 0x80000000u);
    EXPECT_TRUE(OBJ_fn_bTestSequenceFlag(&list, 31));
    OBJ_fn_vSetSequenceFlag(&list, 32);
    OBJ_fn_vSetSequenceFlag(&list, 255);
    EXPECT_EQ(list.ulFlags, 0x80000000u);
    EXPECT_FALSE(OBJ_fn_bTestSequenceFlag(&list, 32));
    EXPECT_FALSE(OBJ_fn_bTestSequenceFlag(&list, 0));
    OBJ_fn_vSetSequenceFlag(&list, 0);
    EXPECT_TRUE(OBJ_fn_bTestSequenceFlag(&list, 0));
}

// Bit 0x200 is set while the instance plays. Bit 0x100 is set for a playing instance that runs in
// reverse, and also for one that neither plays nor has ended, whatever its direction. An ended
// instance that no longer plays gets neither bit.
TEST(SequenceList, MessageFlagsComeFromThePostingInstance) {
    objectkit::Objects objects;
    OBJ_cl_GameObject* o = objects.Make(objectkit::Recipe{});
    Sequences held;
    SEQ_st_Sequence* q = held.Make();
    SEQ_fn_vEnsureModule();
    // This first play uses up a handle, so the instance under test has a later one and a handle
    // left at zero in the entry would not pass for it.
    SEQ_g_poSequenceManager->PlaySequence(q, o);
    const uint32_t handle = SEQ_g_poSequenceManager->PlaySequence(q, o);
    SEQ_st_Instance* instance = SEQ_g_poSequenceManager->GetPlaying(handle);
    ASSERT_NE(instance, nullptr);
    struct Case {
        uint8_t playing, reverse, ended;
        uint32_t bits;
    } cases[] = {{1, 0, 0, 0x200}, {1, 1, 0, 0x300}, {1, 0, 1, 0x200}, {0, 0, 0, 0x100},
                 {0, 1, 0, 0x100}, {0, 0, 1, 0x000}, {0, 1, 1, 0x000}};
    for (const Case& c : cases) {
        instance->ucPlaying = c.playing;
        instance->ucReverse = c.reverse;
        instance->ucEnded = c.ended;
        OBJ_st_SequenceEntry e{};
        OBJ_fn_vFillSequenceMessage(&e, instance, nullptr, 0x42, 1.5f);
        // The caller's flags are kept and the state bits are added to them: 0x42 with a playing,
        // reversed instance gives 0x342.
        EXPECT_EQ(e.ulFlags, 0x42u | c.bits) << int(c.playing) << int(c.reverse) << int(c.ended);
        EXPECT_EQ(e.poTarget, o);
        EXPECT_EQ(e.ulHandle, handle);
        EXPECT_FLOAT_EQ(e.fTime, 1.5f);
    }
    // An instance the manager does not know reports no handle.
    SEQ_st_Instance loose = *instance;
    OBJ_st_SequenceEntry e{};
    OBJ_fn_vFillSequenceMessage(&e, &loose, nullptr, 0, 0.0f);
    // loose has the same contents as the registered instance, so the handle is evidently found by
    // the instance's identity in the manager and not by comparing its fields.
    EXPECT_EQ(e.ulHandle, SEQ_k_NoHandle);
    // Deleting the manager ends the playing instances and gives back their references while the
    // sequence is still held by the test.
    SEQ_fn_vDeleteManager();
}

// The list holds a, null and b. Replaying walks it in order and starts two instances on the
// object, with handles 0 and 1. The list keeps its three slots and its flag; only the entries go,
// together with their storage.
TEST(SequenceList, ReplayStartsEverySequenceForwardAndDropsTheEntries) {
    objectkit::Objects objects;
    OBJ_cl_GameObject* o = objects.Make(objectkit::Recipe{});
    Sequences held;
    SEQ_st_Sequence* a = held.Make();
    SEQ_st_Sequence* b = held.Make();
    SEQ_fn_vEnsureModule();
    OBJ_st_SequenceList* list = OBJ_fn_pstNewSequenceList();
    OBJ_fn_vAddSequence(list, a);
    OBJ_fn_vAddSequence(list, nullptr);   // the manager refuses it; skipped
    OBJ_fn_vAddSequence(list, b);
    OBJ_st_SequenceEntry e{};
    OBJ_fn_vPushSequenceEntry(list, &e);
    OBJ_fn_vSetSequenceFlag(list, 3);
    OBJ_fn_vReplaySequences(list, o);

    // The manager's table of playing instances is read directly, because replaying returns nothing
    // that could be checked.
    const BAS_st_Array<SEQ_st_PlayRecord>* table = &SEQ_g_poSequenceManager->m_stPlaying;
    ASSERT_EQ(table->m_ulCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const SEQ_st_PlayRecord* r = BAS_fn_pGetElement(table, i);
        EXPECT_EQ(r->ulHandle, i);   // the refused one consumed no handle
        EXPECT_EQ(r->pstInstance->pstSequence, i == 0 ? a : b);
        EXPECT_EQ(r->pstInstance->poTarget, o);
        EXPECT_EQ(r->pstInstance->ucReleaseWhenEnded, 1);
        EXPECT_EQ(r->pstInstance->ucPlaying, 1);
        EXPECT_EQ(r->pstInstance->ucReverse, 0);
    }
    EXPECT_EQ(OBJ_fn_ulGetSequenceEntryCount(list), 0u);
    EXPECT_EQ(list->stEntries.m_pvData, nullptr);
    EXPECT_EQ(OBJ_fn_ulGetSequenceCount(list), 3u);
    EXPECT_TRUE(OBJ_fn_bTestSequenceFlag(list, 3));
    EXPECT_EQ(a->m_uwReferenceCount, 3);   // the test, the list, the instance
    // The count of a falls in two steps, from 3 to 2 with the list and from 2 to 1 with the
    // manager and its instance.
    OBJ_fn_vFreeSequenceList(list);
    SEQ_fn_vDeleteManager();
    EXPECT_EQ(a->m_uwReferenceCount, 1);
}

// Follows one component through its life: raising a flag creates it, posting a message reuses it,
// and the reset removes it once it holds nothing more. The identity bit and the pointer in the
// extension must change together, since other code goes by the bit.
TEST(SequenceList, AtomsPostAndRaiseIntoAComponentMadeOnDemandAndDroppedWhenEmpty) {
    objectkit::Objects objects;
    OBJ_cl_GameObject* o = objects.Make(objectkit::Recipe{});
    ASSERT_EQ(o->m_ulIdentity & OBJ_k_Id_SequenceList, 0u);
    OBJ_fn_vRaiseSequenceFlag(o, 32);   // past the flag word: nothing, not even a component
    EXPECT_EQ(o->m_ulIdentity & OBJ_k_Id_SequenceList, 0u);
    OBJ_fn_vRaiseSequenceFlag(o, 4);
    ASSERT_NE(o->m_ulIdentity & OBJ_k_Id_SequenceList, 0u);
    OBJ_st_SequenceList* list = o->m_pstExtended->pstSequenceList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ulFlags, 1u << 4);
    // The flags 0x203 are given ready made and must arrive unchanged in the entry; posting does
    // not work them out, unlike OBJ_fn_vFillSequenceMessage.
    OBJ_st_SequenceMessage m{};
    m.ulHandle = 9;
    m.ulFlags = 0x203;
    OBJ_fn_vPostSequenceMessage(o, &m);
    EXPECT_EQ(o->m_pstExtended->pstSequenceList, list);   // the same component
    ASSERT_EQ(OBJ_fn_ulGetSequenceEntryCount(list), 1u);
    EXPECT_EQ(OBJ_fn_pstGetSequenceEntry(list, 0)->ulFlags, 0x203u);
    EXPECT_NE(o->m_ucRuntimeFlags & OBJ_k_Rt_SequencePlayed, 0);
    // The frame's reset clears the flags; a component that still holds a
    // message stays, an empty one goes with its identity bit.
    OBJ_fn_vResetSequenceFlags(o);
    EXPECT_EQ(list->ulFlags, 0u);
    ASSERT_NE(o->m_ulIdentity & OBJ_k_Id_SequenceList, 0u);
    // With its entries gone, the component gets a flag as its only content. The reset must clear
    // the flags before it tests for emptiness, or the component would survive this call.
    OBJ_fn_vFreeSequenceEntries(list);
    OBJ_fn_vRaiseSequenceFlag(o, 0);
    OBJ_fn_vResetSequenceFlags(o);
    EXPECT_EQ(o->m_ulIdentity & OBJ_k_Id_SequenceList, 0u);
    // Both outcomes are accepted: the extension may be dropped along with its last component, or
    // stay with a null pointer.
    EXPECT_TRUE(!o->m_pstExtended || !o->m_pstExtended->pstSequenceList);
    // Setting a component and clearing it again.
    OBJ_fn_vSetSequenceComponent(o, OBJ_fn_pstNewSequenceList());
    EXPECT_NE(o->m_ulIdentity & OBJ_k_Id_SequenceList, 0u);
    // A null component means removal: the list set above is taken away and the identity bit is
    // cleared with it.
    OBJ_fn_vSetSequenceComponent(o, nullptr);
    EXPECT_EQ(o->m_ulIdentity & OBJ_k_Id_SequenceList, 0u);
}

// ---- Game structure, collision object and model ----------------------------------------

TEST(GameStructure, CreationValuesCopyClearAndIds) {
    // A new structure has 0 in its first two values and 0xFFFF in the last two.
    OBJ_st_GameStruct* g = OBJ_fn_pstNewGameStructure();
    EXPECT_EQ(g->auwValues[0], 0);
    EXPECT_EQ(g->auwValues[1], 0);
    EXPECT_EQ(g->auwValues[2], 0xFFFF);
    EXPECT_EQ(g->auwValues[3], 0xFFFF);
    g->auwValues[0] = 1;
    g->auwValues[1] = 2;
    // One id is written to both the third and the fourth value, so the two are equal after this
    // call.
    OBJ_fn_vSetGameStructIds(g, 0x77);
    EXPECT_EQ(OBJ_fn_uwGetGameStructThird(g), 0x77);
    EXPECT_EQ(g->auwValues[3], 0x77);
    OBJ_st_GameStruct copy;
    OBJ_fn_vCopyGameStructure(&copy, g);
    // Clearing is not the same as creating: the first value stays 1 and only the second goes back
    // to 0. The copy made just before still has 2 there, so it shares nothing with the original.
    OBJ_fn_vClearGameStructure(g);
    EXPECT_EQ(g->auwValues[0], 1);
    EXPECT_EQ(g->auwValues[1], 0);
    EXPECT_EQ(copy.auwValues[1], 2);
    // Initialising an already used structure overwrites the ids as well, so the 0x77 copied
    // earlier becomes 0xFFFF again.
    OBJ_fn_vInitGameStructure(&copy);
    EXPECT_EQ(copy.auwValues[2], 0xFFFF);
    OBJ_fn_vFreeGameStructure(g);
}

// Follows the model's reference count as a collision object takes it, swaps it for another, drops
// it and is freed. The lookups in between are by index and give null for anything outside the
// model's entry table.
TEST(CollisionObject, ModelReferencesAndEntryLookups) {
    COL_st_CollisionModel* m1 = COL_fn_pstNewCollisionModel(3);
    COL_st_CollisionModel* m2 = COL_fn_pstNewCollisionModel(0);
    m1->m_uwReferenceCount = 1;   // the loader's reference
    m2->m_uwReferenceCount = 1;
    int entries[3];
    // The entries are only compared by address and never read, so plain local integers can stand
    // for them.
    for (int i = 0; i < 3; ++i) m1->m_ppvEntries[i] = &entries[i];
    m1->m_uwDefaultIndex = 2;

    OBJ_st_CollisionObject* r = OBJ_fn_pstNewCollisionObject();
    EXPECT_EQ(r->pstModel, nullptr);
    OBJ_fn_vSetCollisionObjectModel(r, m1);
    EXPECT_EQ(m1->m_uwReferenceCount, 2);
    OBJ_fn_vSetCollisionObjectModel(r, m1);   // already its model: nothing
    EXPECT_EQ(m1->m_uwReferenceCount, 2);
    EXPECT_EQ(OBJ_fn_pGetCollisionObjectModel(r), m1);
    EXPECT_EQ(OBJ_fn_pGetCollisionModelEntry(m1, 1), &entries[1]);
    // The model has three entries, so 3 is the first index outside the table.
    EXPECT_EQ(OBJ_fn_pGetCollisionModelEntry(m1, 3), nullptr);
    EXPECT_EQ(OBJ_fn_pGetCollisionModelDefaultEntry(m1), &entries[2]);
    m1->m_uwDefaultIndex = 9;   // a default past the table gives nothing
    EXPECT_EQ(OBJ_fn_pGetCollisionModelDefaultEntry(m1), nullptr);
    OBJ_fn_vSetCollisionObjectEntry(r, &entries[0]);
    EXPECT_EQ(r->pvSelectedEntry, &entries[0]);

    objectkit::Objects objects;
    OBJ_cl_GameObject* o = objects.Make(objectkit::Recipe{});
    EXPECT_EQ(OBJ_fn_pGetCollisionEntry(o, 0), nullptr);   // no record
    // The record is lent to the object by hand and still belongs to the test. It is taken out
    // again below, because the test goes on using it and frees it itself.
    o->m_pstCollisionObject = r;
    EXPECT_EQ(OBJ_fn_pGetCollisionEntry(o, 0), &entries[0]);
    EXPECT_EQ(OBJ_fn_pGetCollisionEntry(o, 3), nullptr);
    o->m_pstCollisionObject = nullptr;

    // Swapping gives back the old model and takes the new one: m1 goes from 2 to 1 and m2 from 1
    // to 2. Setting null afterwards only gives back.
    OBJ_fn_vSetCollisionObjectModel(r, m2);
    EXPECT_EQ(m1->m_uwReferenceCount, 1);
    EXPECT_EQ(m2->m_uwReferenceCount, 2);
    OBJ_fn_vSetCollisionObjectModel(r, nullptr);
    EXPECT_EQ(m2->m_uwReferenceCount, 1);
    // The model is set once more so that freeing the record has a reference to give back; m1 goes
    // to 2 here and returns to 1.
    OBJ_fn_vSetCollisionObjectModel(r, m1);
    OBJ_fn_vFreeCollisionObject(r);
    EXPECT_EQ(m1->m_uwReferenceCount, 1);
    COL_fn_vReleaseCollisionModel(m1);
    COL_fn_vReleaseCollisionModel(m2);
}

// ---- Collision info ---------------------------------------------------------------------

class CollisionInfo : public ::testing::Test {
protected:
    // Hooks the fixture's own collision info into the object's extension and sets the identity
    // bit, without which the accessors ignore it. Both scales start at 1, so a vector passes
    // through unchanged unless a test sets them.
    void SetUp() override {
        objectkit::Recipe s;
        s.overlapList = true;   // gives it an extension
        m_object = m_objects.Make(s);
        m_info = OBJ_st_CollisionInfo{};
        m_info.fScale1 = m_info.fScale2 = 1.0f;
        m_object->m_pstExtended->pstCollisionInfo = &m_info;
        m_object->m_ulIdentity |= OBJ_k_Id_CollisionInfo;
    }
    // The info is a member of the fixture, so it is unhooked before the object is destroyed; the
    // object's cleanup must not find a pointer to memory it does not own.
    void TearDown() override { m_object->m_pstExtended->pstCollisionInfo = nullptr; }
    objectkit::Objects m_objects;
    OBJ_cl_GameObject* m_object = nullptr;
    OBJ_st_CollisionInfo m_info{};
};

// The result is A times the first scale plus B times the second, shortened to length 0.4 if it is
// longer. The third case gives 0.1 * 2 = 0.2 and 0.1 * 3 = 0.3, with a squared length of 0.04 +
// 0.09 = 0.13, which is under the limit of 0.4 squared. The first is scaled by 0.4 / 5 = 0.08.
TEST_F(CollisionInfo, CombinedVectorIsTheSumCappedAtFourTenths) {
    struct Case {
        MATH_st_Vector a;
        float s1;
        MATH_st_Vector b;
        float s2;
        MATH_st_Vector combined;
    } cases[] = {
        {{3, 0, 0}, 1.0f, {0, 4, 0}, 1.0f, {0.24f, 0.32f, 0.0f}},   // length 5 -> 0.4 along (0.6, 0.8)
        {{0.1f, 0, 0}, 1.0f, {0, 0, 0}, 1.0f, {0.1f, 0.0f, 0.0f}},
        {{0.1f, 0, 0}, 2.0f, {0, 0.1f, 0}, 3.0f, {0.2f, 0.3f, 0.0f}},   // 0.13 < 0.16: kept
        {{0.4f, 0, 0}, 1.0f, {0, 0, 0}, 1.0f, {0.4f, 0.0f, 0.0f}},     // exactly 0.16: kept
    };
    for (const Case& c : cases) {
        m_info.stInputA = c.a;
        m_info.stInputB = c.b;
        m_info.fScale1 = c.s1;
        m_info.fScale2 = c.s2;
        OBJ_fn_vCombineCollisionVectors(m_object, 1);
        const MATH_st_Vector* v = OBJ_fn_pGetCollisionCombinedVector(m_object);
        EXPECT_NEAR(v->x, c.combined.x, 1e-6f);
        EXPECT_NEAR(v->y, c.combined.y, 1e-6f);
        EXPECT_NEAR(v->z, c.combined.z, 1e-6f);
        EXPECT_EQ(OBJ_fn_bGetCollisionCombineFlag(m_object), 1);
    }
    // Passing 0 switches combining off and zeroes the inputs as well as the result. The last case
    // left 0.4 in the x of input A, which must be gone.
    OBJ_fn_vCombineCollisionVectors(m_object, 0);
    EXPECT_EQ(OBJ_fn_bGetCollisionCombineFlag(m_object), 0);
    EXPECT_EQ(m_info.stCombined.x, 0.0f);
    EXPECT_EQ(m_info.stInputA.x, 0.0f);
    EXPECT_EQ(m_info.stInputB.y, 0.0f);
}

// Two separate conditions are at work. Storing succeeds if no link is held yet or the object is
// visible; reading needs bit 0 of the link flags. A refused store leaves the old link in place
// without any report.
TEST_F(CollisionInfo, LinkIsKeptUnlessVisibleAndReadOnlyWhenEnabled) {
    int first, second;
    OBJ_fn_vSetCollisionInfoLink(m_object, &first);
    EXPECT_EQ(m_info.pvLink, &first);
    EXPECT_EQ(OBJ_fn_pGetCollisionInfoLink(m_object), nullptr);   // bit 0 clear
    m_info.ucLinkFlags = 0x01;
    EXPECT_EQ(OBJ_fn_pGetCollisionInfoLink(m_object), &first);
    OBJ_fn_vSetCollisionInfoLink(m_object, &second);   // one is held, object not visible
    EXPECT_EQ(m_info.pvLink, &first);
    // With the visible bit the same call as before now replaces the held link.
    m_object->m_ucRuntimeFlags |= OBJ_k_Rt_Visible;
    OBJ_fn_vSetCollisionInfoLink(m_object, &second);
    EXPECT_EQ(m_info.pvLink, &second);

    const MATH_st_Vector v{1, 2, 3};
    OBJ_fn_vSetCollisionFirstVector(m_object, &v);
    EXPECT_EQ(OBJ_fn_pGetCollisionFirstVector(m_object)->z, 3.0f);
    // The state accessor returns the third of the state bytes.
    m_info.aucState[2] = 0x5A;
    EXPECT_EQ(OBJ_fn_ucGetCollisionStateByte(m_object), 0x5A);

    // Without identity 0x00200000 every accessor answers nothing.
    m_object->m_ulIdentity &= ~OBJ_k_Id_CollisionInfo;
    EXPECT_EQ(OBJ_fn_pGetCollisionInfoLink(m_object), nullptr);
    EXPECT_EQ(OBJ_fn_pGetCollisionFirstVector(m_object), nullptr);
    // The object is still visible, so this store would replace the link if the identity bit were
    // not tested first; the link must remain &second.
    OBJ_fn_vSetCollisionInfoLink(m_object, &first);
    OBJ_fn_vCombineCollisionVectors(m_object, 1);
    EXPECT_EQ(m_info.pvLink, &second);
}

// ---- Sorting of 16-bit values -------------------------------------------------------------

TEST(SortKeys16, AgreesWithAStableSortAcrossItsThresholds) {
    // The counts lie on and next to 60, 256 and 2048, where the method or its inner steps could
    // change, plus 0 to 3 for the shortest input and 5000 for a long one.
    const uint32_t counts[] = {0, 1, 2, 3, 58, 59, 60, 61, 255, 256, 2047, 2048, 2049, 5000};
    struct Shape {
        const char* name;
        uint16_t (*value)(uint32_t i);
    } shapes[] = {
        {"random", [](uint32_t) { return uint16_t(kit::rng()()); }},
        {"few distinct", [](uint32_t) { return uint16_t(kit::rng()() % 4 * 0x0101); }},
        {"descending", [](uint32_t i) { return uint16_t(0xFFFF - i * 7); }},
        {"ascending", [](uint32_t i) { return uint16_t(i * 3); }},
        {"low byte only", [](uint32_t) { return uint16_t(kit::rng()() & 0xFF); }},
    };
    // The shapes stress different parts of a byte-wise sort: four values with equal high and low
    // bytes give many duplicates, and a high byte that is always 0 leaves one byte with nothing to
    // order. At 5000 values the descending shape only gets down to 0xFFFF - 34993 = 30542, so it
    // does not wrap round.
    for (const Shape& shape : shapes)
        for (uint32_t n : counts) {
            std::vector<uint16_t> values(n);
            for (uint32_t i = 0; i < n; ++i) values[i] = shape.value(i);
            std::vector<uint16_t> expected = values;
            std::stable_sort(expected.begin(), expected.end());
            OBJ_fn_vSortKeys16(values.data(), n);
            // Comparing whole vectors checks the order and also that no value was lost, repeated
            // or altered.
            EXPECT_EQ(values, expected) << shape.name << ", n = " << n;
        }
}

// Calls the two sorts directly on both sides of the split at 60, so each one has to cope with the
// sizes that normally fall to the other.
TEST(SortKeys16, BothSortsGiveTheSameOrderAtTheSplit) {
    for (uint32_t n : {59u, 60u}) {
        std::vector<uint16_t> values(n);
        for (uint16_t& v : values) v = uint16_t(kit::rng()());
        // Both functions sort in place, so each gets its own copy of the same input.
        std::vector<uint16_t> exchange = values, radix = values;
        OBJ_fn_vSortByKey16(exchange.data(), n);
        OBJ_fn_vRadixSort16(radix.data(), n);
        EXPECT_EQ(exchange, radix) << n;
        EXPECT_TRUE(std::is_sorted(radix.begin(), radix.end()));
    }
}

}  // namespace

namespace {

// The component and its instance each hold a reference to the model. Changing the model must
// therefore move two references, and removing the component must give both back.
TEST(ParticleComponent, SettingAModelMovesTheReferencesAndStartsTheInstance) {
    objectkit::Objects objects;
    objectkit::Recipe s;
    s.position = true;
    OBJ_cl_GameObject* o = objects.Make(s);
    PAR_st_SystemModel* m1 = particlekit::newModel(16);
    PAR_st_SystemModel* m2 = particlekit::newModel(32);

    OBJ_fn_vStepDustParticles(o);   // no particle component: nothing
    OBJ_fn_vSetParticleSystemModel(o, m1);
    ASSERT_TRUE(o->m_ulIdentity & OBJ_k_Id_Particles);
    PAR_st_ParticleComponent* component = o->m_pstExtended->pstParticles;
    ASSERT_NE(component, nullptr);
    // Creating the component also records it in this global as the last one.
    EXPECT_EQ(OBJ_g_pstLastParticleComponent, component);
    EXPECT_EQ(component->m_pstModel, m1);
    ASSERT_NE(component->m_pstInstance, nullptr);
    EXPECT_EQ(component->m_pstInstance->m_pstModel, m1);
    EXPECT_EQ(m1->m_uwRefCount, 3);   // the test, the component, the instance
    EXPECT_EQ(component->m_pstInstance->m_lSlotCount, 16);
    EXPECT_NE(component->m_pstInstance->m_pstSlots, nullptr) << "rebuilt for the model";

    // The component and its instance are reused for the new model. m1 falls from 3 to 1, m2 rises
    // from 1 to 3, and the slots are rebuilt from 16 to 32.
    OBJ_fn_vSetParticleSystemModel(o, m2);
    EXPECT_EQ(component->m_pstModel, m2);
    EXPECT_EQ(component->m_pstInstance->m_pstModel, m2);
    EXPECT_EQ(m1->m_uwRefCount, 1);
    EXPECT_EQ(m2->m_uwRefCount, 3);
    EXPECT_EQ(component->m_pstInstance->m_lSlotCount, 32);
    OBJ_fn_vStepDustParticles(o);

    // Clearing the identity bit is what removes the component, so the component pointer must not
    // be used after this call. The count of m2 falls from 3 to 1.
    OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity & ~OBJ_k_Id_Particles);
    EXPECT_EQ(m2->m_uwRefCount, 1);
    // Only the test's own references are left, and these two calls give them back.
    PAR_fn_vReleaseSystemModel(m1);
    PAR_fn_vReleaseSystemModel(m2);
}

}  // namespace
