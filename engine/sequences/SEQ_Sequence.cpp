/*
 * Keeps reference-counted sequences and the play records that run them on objects. PlaySequence
 * makes a record that holds one reference on its sequence and files it in the manager's table
 * under a new handle; FindPlayRecord turns the handle back into the record, and
 * SEQ_fn_vPlaySequenceInstance marks it playing. Clear gives the references back and frees the
 * records. The one global manager must be created by SEQ_fn_vEnsureManager before the table can be
 * used.
 */
#include "engine/sequences/SEQ_Sequence.h"

#include <cstring>
#include <new>

SEQ_cl_SequenceManager* SEQ_g_poSequenceManager = nullptr;

SEQ_st_Sequence* SEQ_fn_pstNewSequence() {
    auto* sequence = static_cast<SEQ_st_Sequence*>(MEM_fn_pvAlloc(sizeof(SEQ_st_Sequence)));
    std::memset(sequence, 0, sizeof(SEQ_st_Sequence));
    return sequence;
}

// A count of 0 or 1 frees the record, so a new sequence that was never counted is freed by its
// first release.
void SEQ_fn_vReleaseSequence(SEQ_st_Sequence* pstSequence) {
    if (!pstSequence) return;
    if (pstSequence->m_uwReferenceCount > 1) {
        --pstSequence->m_uwReferenceCount;
        return;
    }
    MEM_fn_vFree(pstSequence);
}

SEQ_cl_SequenceManager::SEQ_cl_SequenceManager() : m_stTable{}, m_lNextHandle(0) {}

SEQ_cl_SequenceManager::~SEQ_cl_SequenceManager() {
    // Clear reads the table to find the records, so it must run before the array is freed.
    Clear();
    BAS_fn_vFreeArray(&m_stTable);
}

int32_t SEQ_cl_SequenceManager::PlaySequence(SEQ_st_Sequence* pstSequence, OBJ_cl_GameObject* poObject) {
    if (!pstSequence || !poObject) return -1;
    auto* record = static_cast<SEQ_st_PlayRecord*>(MEM_fn_pvAlloc(sizeof(SEQ_st_PlayRecord)));
    std::memset(record, 0, sizeof(SEQ_st_PlayRecord));
    record->m_pstSequence = pstSequence;
    // The object is stored without taking a reference on it.
    record->m_poObject = poObject;
    ++pstSequence->m_uwReferenceCount;
    // Handles count up from 0 and Clear does not reset the counter, so a handle from before a
    // Clear finds nothing afterwards.
    const SEQ_st_ManagerEntry entry{record, m_lNextHandle++};
    BAS_fn_ulPushValue(&m_stTable, &entry);
    return entry.lHandle;
}

SEQ_st_PlayRecord* SEQ_cl_SequenceManager::FindPlayRecord(int32_t lHandle) const {
    for (uint32_t i = 0; i < m_stTable.m_ulCount; ++i) {
        const SEQ_st_ManagerEntry* e = BAS_fn_pGetElement(&m_stTable, i);
        if (e->lHandle == lHandle) return e->pstRecord;
    }
    return nullptr;
}

void SEQ_cl_SequenceManager::Clear() {
    for (uint32_t i = 0; i < m_stTable.m_ulCount; ++i) {
        SEQ_st_PlayRecord* record = BAS_fn_pGetElement(&m_stTable, i)->pstRecord;
        SEQ_fn_vReleaseSequence(record->m_pstSequence);
        MEM_fn_vFree(record);
    }
    BAS_fn_vClearArray(&m_stTable);
}

void SEQ_fn_vEnsureManager() {
    if (SEQ_g_poSequenceManager) return;
    void* block = MEM_fn_pvAlloc(sizeof(SEQ_cl_SequenceManager));
    SEQ_g_poSequenceManager = new (block) SEQ_cl_SequenceManager();
}

void SEQ_fn_vDeleteManager() {
    if (!SEQ_g_poSequenceManager) return;
    // The manager was built by placement new in an engine heap block, so it is destroyed by hand
    // before the block is freed.
    SEQ_g_poSequenceManager->~SEQ_cl_SequenceManager();
    MEM_fn_vFree(SEQ_g_poSequenceManager);
    SEQ_g_poSequenceManager = nullptr;
}

int32_t SEQ_fn_lFindSequenceIndex(const SEQ_st_Sequence* pstSequence) {
    if (!pstSequence || !SEQ_g_poSequenceManager) return -1;
    const BAS_st_Array<SEQ_st_ManagerEntry>* table = &SEQ_g_poSequenceManager->m_stTable;
    for (uint32_t i = 0; i < table->m_ulCount; ++i)
        if (BAS_fn_pGetElement(table, i)->pstRecord->m_pstSequence == pstSequence) return static_cast<int32_t>(i);
    return -1;
}

void SEQ_fn_vPlaySequenceInstance(SEQ_st_PlayRecord* pstRecord, uint8_t ucMode) {
    pstRecord->m_ucMode = ucMode;
    pstRecord->m_ucPlaying = 1;
}
