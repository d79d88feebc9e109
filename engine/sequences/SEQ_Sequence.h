#pragma once
// Sequences as the object module uses them: the loaded, reference-counted
// sequence record, and the sequence manager's table of play records by
// handle.
#include <cstdint>

#include "engine/base/BAS_Array.h"

struct OBJ_cl_GameObject;

struct SEQ_st_Sequence {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwFlags;
    uint32_t m_ulKey;
    uint32_t m_ulThirdWord;
    uint8_t m_ucFirstFlag;    // these three give a list entry's play mode
    uint8_t m_ucSecondFlag;
    uint8_t m_ucThirdFlag;
};

// A zeroed sequence (reference count 0) on the engine heap.
SEQ_st_Sequence* SEQ_fn_pstNewSequence();
// Lowers the reference count; at 0 the record is freed.
void SEQ_fn_vReleaseSequence(SEQ_st_Sequence* pstSequence);

struct SEQ_st_PlayRecord {
    SEQ_st_Sequence* m_pstSequence;   // holds one reference
    OBJ_cl_GameObject* m_poObject;
    uint8_t m_ucReplay;               // set to 1 before a replay
    uint8_t m_ucMode;
    uint8_t m_ucPlaying;
};

struct SEQ_st_ManagerEntry {
    SEQ_st_PlayRecord* pstRecord;
    int32_t lHandle;
};

class SEQ_cl_SequenceManager {
public:
    SEQ_cl_SequenceManager();
    ~SEQ_cl_SequenceManager();
    SEQ_cl_SequenceManager(const SEQ_cl_SequenceManager&) = delete;
    SEQ_cl_SequenceManager& operator=(const SEQ_cl_SequenceManager&) = delete;

    // Starts the sequence on the object: a new play record holding a
    // reference on the sequence; its handle, or -1 for a null sequence or object.
    int32_t PlaySequence(SEQ_st_Sequence* pstSequence, OBJ_cl_GameObject* poObject);
    // The play record with the handle, or null.
    SEQ_st_PlayRecord* FindPlayRecord(int32_t lHandle) const;
    // Stops every playing sequence and empties the table.
    void Clear();

    BAS_st_Array<SEQ_st_ManagerEntry> m_stTable;
    int32_t m_lNextHandle;
};

// The manager; null until SEQ_fn_vEnsureManager.
extern SEQ_cl_SequenceManager* SEQ_g_poSequenceManager;
void SEQ_fn_vEnsureManager();
void SEQ_fn_vDeleteManager();
// Index in the manager's table of the first play record of the sequence; -1
// when the sequence is null or absent, or there is no manager.
int32_t SEQ_fn_lFindSequenceIndex(const SEQ_st_Sequence* pstSequence);
// Sets the record's mode and marks it playing.
void SEQ_fn_vPlaySequenceInstance(SEQ_st_PlayRecord* pstRecord, uint8_t ucMode);
