// The relocation steps of sequence lists, collision-object records, lights,
// visuals, effect sets and the broad phase, run by a real heap compaction.
//
// A compaction moves every block of the process's engine heap, so each run
// happens in a child process (a death test that exits 0 when every check
// passed).
#include <gtest/gtest.h>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "engine/game/sequences/SEQ.h"
#include "tests/kit/CompactionKit.h"

namespace {

// What the relocate-all callback walks: the records and the blocks they
// point to, as a holder of each would translate them.
OBJ_st_SequenceList* g_pstList;
SEQ_st_Sequence* g_apstSequences[2];
OBJ_st_CollisionObject* g_pstCollision;
LIG_st_Light* g_apstLights[2];
MATH_st_Matrix* g_pstLightMatrix;
GFX_st_Visual* g_pstVisual;
GFX_st_EffectSet* g_pstEffectSet;
COL_st_SweepAndPrune* g_pstSap;

// Translates the holder's own pointer first, through the reference, so that the record's step gets
// the new address and can then correct the pointers inside the record. The step is skipped when
// MEM_fn_bShouldFollow refuses the translated pointer.
template <class T> void Step(T*& field, void (*step)(T*)) {
    MEM_fn_vRelocate(field);
    if (MEM_fn_bShouldFollow(field)) step(field);
}

// Blocks before the compaction, and where the relocation table says they went.
enum { k_List, k_Sequence0, k_Entries, k_Model, k_Light0, k_Matrix, k_Visual, k_Lights, k_Set, k_Keys, k_SapEntries, k_Count };
// Both arrays are indexed by the enum above. The old addresses are written before the compaction
// and the new ones during it, so the checks afterwards compare pointers with the table's own
// answers.
const void* g_apvOld[k_Count];
char* g_apcNew[k_Count];

// Called back by the compaction. It first looks up the new address of each recorded block,
// independently of the steps under test, and then runs those steps the way real holders would.
void RelocateAll(uint32_t) {
    for (int i = 0; i < k_Count; ++i) g_apcNew[i] = static_cast<char*>(MEM_fn_pvRelocatedAddress(g_apvOld[i]));
    // The sequences are held by the list; the test keeps its own copies too.
    for (SEQ_st_Sequence*& s : g_apstSequences) MEM_fn_vRelocate(s);
    // The matrix holds no pointers, so it needs no step. The lights, the visual and the effect set
    // each keep their own copy of this address, and each has to translate that copy in its own
    // step.
    MEM_fn_vRelocate(g_pstLightMatrix);
    Step(g_pstList, OBJ_fn_vRelocateSequenceList);
    Step(g_pstCollision, OBJ_fn_vRelocateCollisionObject);
    for (LIG_st_Light*& l : g_apstLights) Step(l, LIG_fn_vRelocateLight);
    Step(g_pstVisual, GFX_fn_vRelocateVisual);
    Step(g_pstEffectSet, GFX_fn_vRelocateFxSet);
    Step(g_pstSap, COL_fn_vRelocateSweepAndPrune);
}

bool CompactAndCheck() {
    // Taken before the test allocates its blocks and handed to compactThroughHole later; the
    // checks then expect each recorded block to have moved.
    void* hole = compactionkit::takeCompactionHole();

    for (SEQ_st_Sequence*& s : g_apstSequences) {
        s = SEQ_fn_pstNewSequence();
        s->m_uwReferenceCount = 1;
    }
    g_apstSequences[1]->m_fLength = 7.5f;
    g_pstList = OBJ_fn_pstNewSequenceList();
    for (SEQ_st_Sequence* s : g_apstSequences) OBJ_fn_vAddSequence(g_pstList, s);
    // Handles equal indices, so reading index 39 after the move must give handle 39 if the entry
    // block was followed correctly.
    for (uint32_t i = 0; i < 40; ++i) {
        OBJ_st_SequenceEntry e{};
        e.ulHandle = i;
        e.fTime = 0.5f;
        OBJ_fn_vPushSequenceEntry(g_pstList, &e);
    }
    OBJ_fn_vSetSequenceFlag(g_pstList, 9);

    COL_st_CollisionModel* model = COL_fn_pstNewCollisionModel(4);
    // The test's own reference. Setting the model on the collision object adds another, which
    // makes the 2 expected after the compaction.
    model->m_uwReferenceCount = 1;
    g_pstCollision = OBJ_fn_pstNewCollisionObject();
    OBJ_fn_vSetCollisionObjectModel(g_pstCollision, model);

    g_pstLightMatrix = static_cast<MATH_st_Matrix*>(MEM_fn_pvAlloc(sizeof(MATH_st_Matrix)));
    *g_pstLightMatrix = MATH_g_stIdentityMatrix;
    g_pstLightMatrix->T = {1, 2, 3};
    for (LIG_st_Light*& l : g_apstLights) {
        l = LIG_fn_pstCreateLight();
        l->m_ucKind = 1;
        l->m_uwFlags = LIG_k_FlagTouchesVisuals;
        l->m_pstMatrix = g_pstLightMatrix;
    }
    auto* fakeObjects = reinterpret_cast<OBJ_cl_GameObject*>(0x10000);   // outside the heap: not followed
    // The five made-up addresses are stored and compared but not dereferenced by the test. They
    // must come out of the relocation unchanged.
    for (uintptr_t i = 0; i < 5; ++i) LIG_fn_vAddLitObject(g_apstLights[0], fakeObjects + i);

    g_pstVisual = GFX_fn_pstCreateVisual();
    // One matrix block is now shared by both lights and the visual, and below by the effect set,
    // so one missed translation leaves that holder disagreeing with the others.
    g_pstVisual->m_pvTransform = g_pstLightMatrix;
    for (LIG_st_Light* l : g_apstLights) GFX_fn_vAddVisualLight(g_pstVisual, l, nullptr);
    g_pstEffectSet = GFX_fn_pstCreateEffectSet(3);
    for (LIG_st_Light* l : g_apstLights) GFX_fn_vAddEffectLink(g_pstEffectSet, l);
    GFX_fn_vBindFxSetGlobal(g_pstEffectSet, g_pstLightMatrix);

    g_pstSap = COL_fn_poCreateSweepAndPrune();
    // The pair table has to exist before byte 3 can be written and before its address is recorded.
    COL_fn_vGrowSweepPairTable(g_pstSap);
    g_pstSap->m_pucPairTable[3] = 0x70;
    g_pstSap->m_astEntries[0].uwSlot = 77;

    // Addresses are recorded only after everything is built, because pushing entries, adding
    // lights or growing a table may replace a data block.
    g_apvOld[k_List] = g_pstList;
    g_apvOld[k_Sequence0] = g_apstSequences[0];
    g_apvOld[k_Entries] = g_pstList->stEntries.m_pvData;
    g_apvOld[k_Model] = model;
    g_apvOld[k_Light0] = g_apstLights[0];
    g_apvOld[k_Matrix] = g_pstLightMatrix;
    g_apvOld[k_Visual] = g_pstVisual;
    g_apvOld[k_Lights] = g_pstVisual->m_pstLights;
    g_apvOld[k_Set] = g_pstEffectSet;
    g_apvOld[k_Keys] = g_pstEffectSet->m_stKeys.m_pvData;
    // Despite the index name, this is the address of the pair table. The entries are covered only
    // by the slot value 77.
    g_apvOld[k_SapEntries] = g_pstSap->m_pucPairTable;

    compactionkit::compactThroughHole(hole, RelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;

    for (int i = 0; i < k_Count; ++i) KIT_CHECK(g_apcNew[i] != nullptr);   // every block moved
    KIT_CHECK(reinterpret_cast<char*>(g_pstList) == g_apcNew[k_List]);
    KIT_CHECK(OBJ_fn_pstGetSequence(g_pstList, 0) == reinterpret_cast<SEQ_st_Sequence*>(g_apcNew[k_Sequence0]));
    // The second sequence's old address is not recorded, so the list is compared with the test's
    // own pointer, which RelocateAll translated separately.
    KIT_CHECK(OBJ_fn_pstGetSequence(g_pstList, 1) == g_apstSequences[1]);
    KIT_CHECK(OBJ_fn_pstGetSequence(g_pstList, 1)->m_fLength == 7.5f);
    KIT_CHECK(g_pstList->stEntries.m_pvData == g_apcNew[k_Entries]);
    KIT_CHECK(OBJ_fn_ulGetSequenceEntryCount(g_pstList) == 40u);
    KIT_CHECK(OBJ_fn_pstGetSequenceEntry(g_pstList, 39)->ulHandle == 39u);
    KIT_CHECK(OBJ_fn_bTestSequenceFlag(g_pstList, 9));

    KIT_CHECK(reinterpret_cast<char*>(g_pstCollision->pstModel) == g_apcNew[k_Model]);
    KIT_CHECK(g_pstCollision->pstModel->m_uwEntryCount == 4);
    // Moving a holder neither takes nor drops a reference: still one from the test and one from
    // the collision object.
    KIT_CHECK(g_pstCollision->pstModel->m_uwReferenceCount == 2);

    auto* newMatrix = reinterpret_cast<MATH_st_Matrix*>(g_apcNew[k_Matrix]);
    KIT_CHECK(reinterpret_cast<char*>(g_apstLights[0]) == g_apcNew[k_Light0]);
    for (LIG_st_Light* l : g_apstLights) KIT_CHECK(l->m_pstMatrix == newMatrix);
    KIT_CHECK(g_apstLights[0]->m_pstMatrix->T.z == 3.0f);
    KIT_CHECK(g_apstLights[0]->m_stObjects.m_ulCount == 5u);
    // Element 4 is the last of the five addresses outside the heap. Adding a block's displacement
    // to it by mistake would show here.
    KIT_CHECK(*BAS_fn_pGetElement(&g_apstLights[0]->m_stObjects, 4) == fakeObjects + 4);

    KIT_CHECK(reinterpret_cast<char*>(g_pstVisual) == g_apcNew[k_Visual]);
    KIT_CHECK(g_pstVisual->m_pvTransform == newMatrix);
    KIT_CHECK(reinterpret_cast<char*>(g_pstVisual->m_pstLights) == g_apcNew[k_Lights]);
    // The lights are looked up by their new addresses, so this holds only if the pointers stored
    // in the visual's list were translated as well as the list block itself.
    for (LIG_st_Light* l : g_apstLights) KIT_CHECK(GFX_fn_bVisualHasLight(g_pstVisual, l));

    KIT_CHECK(reinterpret_cast<char*>(g_pstEffectSet) == g_apcNew[k_Set]);
    KIT_CHECK(g_pstEffectSet->m_stKeys.m_pvData == g_apcNew[k_Keys]);
    KIT_CHECK(g_pstEffectSet->m_pvBinding == newMatrix);
    for (LIG_st_Light* l : g_apstLights) KIT_CHECK(GFX_fn_bFxSetHasKey(g_pstEffectSet, l));
    // Index 2 is the last of the three components. The test never wrote this factor, so 1.0 is the
    // value from creation, carried over by the move.
    KIT_CHECK(g_pstEffectSet->m_pstComponents[2].m_fFadeFactor == 1.0f);

    KIT_CHECK(reinterpret_cast<char*>(g_pstSap->m_pucPairTable) == g_apcNew[k_SapEntries]);
    KIT_CHECK(g_pstSap->m_astEntries[0].uwSlot == 77);
    // The marked byte and an untouched zero byte together show that the contents arrived at the
    // right offset.
    KIT_CHECK(g_pstSap->m_pucPairTable[3] == 0x70 && g_pstSap->m_pucPairTable[0] == 0);
    return compactionkit::checksHeld();
}

TEST(ObjectRecordRelocation, CompactionTranslatesSequenceListsLightsVisualsEffectSetsAndTheBroadPhase) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck);
}

}  // namespace
