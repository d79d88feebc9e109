#pragma once
// AI instances: the behaviour a game object carries. An instance names up to
// eight models (its model slots), keeps one variable block per slot with the
// slot's override table of initial values, runs up to sixteen tracks (each a
// procedure of one of its models) and holds three wait cells for the tracks
// that wait.
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
struct AI_st_KeyCursor;
struct AI_st_Model;
struct AI_st_OverrideTable;
struct WOR_cl_World;

constexpr uint32_t AI_k_MaxModelSlots = 8;
constexpr uint32_t AI_k_MaxTracks = 16;
constexpr uint32_t AI_k_RecordTracks = 14;      // tracks of an instance read from an object record
constexpr uint32_t AI_k_ModelListSize = 32;
constexpr uint32_t AI_k_WaitCellCount = 3;
constexpr uint8_t AI_k_NoSlot = 0xFF;
constexpr uint8_t AI_k_NoCell = 0xF;
constexpr uint16_t AI_k_NoReceiver = 0xFFFF;
constexpr uint8_t AI_k_InstanceFirstFrameDone = 0x1;
constexpr uint8_t AI_k_InstanceVariablesSet = 0x2;

// The state of a track's pending wait, in the layout of its wait primitive
// (AI_st_Wait*State in platform/aimodule/aimodule.h). The widest state, the
// object-sound wait's, names an object by pointer: 24 bytes on this build,
// where the stored programs count two 32-bit words.
constexpr uint32_t AI_k_WaitCellWords = 6;
struct alignas(8) AI_st_WaitCell {
    uint32_t m_aulWords[AI_k_WaitCellWords];
};

// One track (8 bytes).
struct AI_st_TrackSlot {
    uint8_t m_ucModel;         // bits 0-3 model slot; bits 4-7 state kept for the AI module, 0xF none
    uint8_t m_ucProcedure;     // current procedure index
    uint8_t m_ucInitial;       // initial procedure index, restored by a reset
    uint8_t m_ucWait;          // bits 0-3 wait cell (0xF none); bits 4-6 period exponent (signed); bit 7 first call
    int16_t m_wPendingWait;    // index in the wait-primitive table; -1 none
    uint16_t m_uwResumeOffset; // in 32-bit words from the start of the procedure
};
static_assert(sizeof(AI_st_TrackSlot) == 8, "a track slot is 8 bytes");

inline uint8_t AI_fn_ucTrackModelSlot(const AI_st_TrackSlot* t) { return t->m_ucModel & 0x0F; }
inline uint8_t AI_fn_ucTrackCell(const AI_st_TrackSlot* t) { return t->m_ucWait & 0x0F; }
inline int32_t AI_fn_lTrackPeriod(const AI_st_TrackSlot* t) {
    const int32_t e = (t->m_ucWait >> 4) & 7;
    return e >= 4 ? e - 8 : e;
}
inline void AI_fn_vSetTrackCell(AI_st_TrackSlot* t, uint8_t cell) {
    t->m_ucWait = static_cast<uint8_t>((t->m_ucWait & 0xF0) | (cell & 0x0F));
}

struct AI_st_Instance {
    uint8_t m_ucTrackCount;
    uint8_t m_ucModelSlotCount;
    // The used-track and running-track masks. The object module knows them
    // as its two track counts (0: no active track), hence the second names.
    union { uint16_t m_uwUsedTracks; uint16_t m_uwTrackCount; };
    union { uint16_t m_uwRunningTracks; uint16_t m_uwTrackCount2; };
    uint8_t m_ucPriority;      // the AI pass runs objects in falling priority
    uint8_t m_ucPhase;         // spreads periodic work over frames
    WOR_cl_World* m_pstWorld;  // the world that loaded the object
    uint32_t m_ulModelListCount;
    uintptr_t m_aulModelList[AI_k_ModelListSize];   // model address | slot in the low 4 bits
    AI_st_Model* m_apstModels[AI_k_MaxModelSlots];
    uint8_t* m_apucBlocks[AI_k_MaxModelSlots];
    uint32_t m_aulBlockSizes[AI_k_MaxModelSlots];
    AI_st_OverrideTable* m_apstOverrides[AI_k_MaxModelSlots];
    AI_st_WaitCell m_astWaitCells[AI_k_WaitCellCount];
    void* m_pvReaction;        // the object's record in the reaction table; null none
    uint16_t m_uwPendingEvents;
    uint16_t m_uwReceiverHead;
    uint8_t m_ucFirstFrameCount;
    uint8_t m_ucStateBits;
    AI_st_TrackSlot* m_pstTracks;   // m_ucTrackCount slots, in the same allocation

    // A plain variable block with the initial values a reset copies into it,
    // for instances made without models (AI_fn_pstNewInstance).
    uint32_t m_ulVariableSize;
    uint8_t* m_pucVariables;
    uint8_t* m_pucInitialValues;
};

// Override-table marker of a slot whose table is still to come with the
// instance data record.
extern AI_st_OverrideTable* const AI_k_PendingOverrides;
// Phase given to the next new instance (0 at program start, 97 more each time).
extern uint8_t AI_g_ucNextPhase;

AI_st_Instance* AI_fn_pNewInstance(uint8_t ucTrackCount);
// The instance of a game-object record at the data cursor, keys from the
// record's key list; null (with a message) when it is damaged.
AI_st_Instance* AI_fn_pReadInstance(ByteReader& data, AI_st_KeyCursor& keys, WOR_cl_World* pstWorld);
// Bigfile loader of type 1334 (user value: the instance).
void* AI_fn_pLoadInstanceData(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Reads the override tables of the slots marked pending; the result is the
// instance's override-table array, or null when the record is damaged.
AI_st_OverrideTable** AI_fn_ppReadInstanceData(ByteReader& data, AI_st_KeyCursor& keys, AI_st_Instance* pstInstance);
// The models-loaded step (a load-group function; argument 0 the instance,
// argument 1 the instance data key).
void AI_fn_vInstanceModelsLoaded(uintptr_t ulInstance, uintptr_t ulDataKey, uintptr_t, uintptr_t);

uint8_t AI_fn_ucAddModel(AI_st_Instance* pstInstance, AI_st_Model* pstModel, bool bInitialise);
void AI_fn_vRemoveModel(AI_st_Instance* pstInstance, uint8_t ucSlot);
void AI_fn_vSwapModelSlots(AI_st_Instance* pstInstance, uint8_t a, uint8_t b);
uint8_t AI_fn_ucModelSlot(const AI_st_Instance* pstInstance, const AI_st_Model* pstModel);
// The model slot that the model of a bigfile key has in the instance: the
// slot whose model is that model or derives from it (through the model list);
// 0xFF when the key names no loaded model or the instance lacks it.
uint8_t AI_fn_ucFindModelSlot(const AI_st_Instance* pstInstance, uint32_t ulKey);
void AI_fn_vRebuildModelList(AI_st_Instance* pstInstance);
void AI_fn_vResizeInstanceBlock(AI_st_Instance* pstInstance, uint8_t ucSlot, int32_t lSize);
AI_st_WaitCell* AI_fn_pGetWaitCell(AI_st_Instance* pstInstance, uint8_t ucTrack);
void AI_fn_vResetTracks(AI_st_Instance* pstInstance);
void AI_fn_vResetInstanceVariables(AI_st_Instance* pstInstance, uint32_t ulLevel);
void AI_fn_vClearInstanceLinks(AI_st_Instance* pstInstance);
AI_st_Instance* AI_fn_pDuplicateInstance(const AI_st_Instance* pstInstance);
// Remapping list: references equal to paOld[i] become paNew[i].
struct AI_st_RemapList {
    uint32_t m_ulCount;
    void* const* m_ppvNew;
    void* const* m_ppvOld;
};
void AI_fn_vCopyInstance(AI_st_Instance* pstDestination, const AI_st_Instance* pstSource,
                         const AI_st_RemapList* pstRemap);
void AI_fn_vDeleteInstance(AI_st_Instance* pstInstance);
// Grows the instance by one track slot, in place (every instance has room
// for sixteen); an instance of sixteen tracks stays as it is. The instance.
AI_st_Instance* AI_fn_pGrowTracks(AI_st_Instance* pstInstance);
void AI_fn_vInsertTrack(AI_st_Instance* pstInstance, uint8_t ucTrack);
void AI_fn_vRelocateInstance(AI_st_Instance* pstInstance);

// ---- For the object module -----------------------------------------------------------
// An instance without models or tracks and with a plain variable block.
AI_st_Instance* AI_fn_pstNewInstance(uint32_t ulVariableSize);
// Copies the source's state (masks, tracks, models and variables) into the
// destination. References among the members of a group are not translated.
void AI_fn_vCopyInstanceState(AI_st_Instance* pstDestination, const AI_st_Instance* pstSource, const void* pvGroup);
