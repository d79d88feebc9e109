#pragma once
// AI models: the procedures and functions of one kind of behaviour, its
// global variables, the layout of the per-object variables, its base model
// and the models whose layouts its variables embed. Loaded from the bigfile
// (type 1312), reference counted, kept in the global model table.
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
struct AI_st_KeyCursor;
struct AI_st_VarDescriptor;
class AI_cl_DLLModel;

constexpr uint32_t AI_k_MaxModels = 4096;
constexpr uint8_t AI_k_NoProcedure = 0xFF;

constexpr uint8_t AI_k_ModelReady = 0x1;
constexpr uint8_t AI_k_ModelHasWaitingList = 0x2;
constexpr uint8_t AI_k_ModelWaitingForBase = 0x4;

constexpr uint16_t AI_k_LinkMarked = 0x2000;    // link count bit 13: cycle-release mark
constexpr uint16_t AI_k_LinkVisited = 0x4000;   // link count bit 14: visit mark of a walk
constexpr uint16_t AI_k_LinkCountMask = 0x1FFF;

constexpr uint16_t AI_k_DerivedCountMask = 0x3FFF;
constexpr uint16_t AI_k_DerivedReleased = 0x4000;  // released while derived models remain
constexpr uint16_t AI_k_DerivedBootMark = 0x8000;

// A procedure or a function. Its image is kept as 32-bit words: word 0 holds
// the frame size (low 16 bits) and the position of the reference list (high
// 16 bits), word 1 the leave-section offset of a procedure; the first node
// of a procedure is word 2 (of a function, word 1). Resource references are
// pointer-sized, so they are kept beside the image: each image word that the
// reference list names holds the index of its reference in m_ppvReferences.
// When the AI module runs the code, only the first two image words are kept.
struct AI_st_Procedure {
    uint32_t m_ulWordCount;       // words of m_pulImage
    uint32_t m_ulReferenceCount;
    void** m_ppvReferences;       // engine heap; null when none
    uint32_t* m_pulImage;         // engine heap
    // Set by the first fault of a run of this code: the same data fault is
    // then said once, not at every frame that runs it again. Atomic access
    // (frame workers run models side by side).
    uint8_t m_ucFaultReported;
};
struct AI_st_Function : AI_st_Procedure {};

inline uint16_t AI_fn_uwFrameSize(const AI_st_Procedure* p) { return static_cast<uint16_t>(p->m_pulImage[0]); }
inline uint32_t AI_fn_ulLeaveOffset(const AI_st_Procedure* p) { return p->m_ulWordCount > 1 ? p->m_pulImage[1] : 0; }

struct AI_st_Model {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucState;
    uint8_t m_ucProcedureCount;
    AI_st_Model* m_pstBase;
    AI_cl_DLLModel* m_pDLLModel;
    uint16_t m_uwLinkCount;
    uint16_t m_uwLinkedCount;
    uint16_t m_uwLinkedCapacity;
    uint16_t m_uwFunctionCount;
    uint32_t m_ulGlobalBlockSize;
    uint32_t m_ulInstanceBlockSize;
    AI_st_Procedure** m_ppstProcedures;
    AI_st_Function** m_ppstFunctions;
    uint8_t* m_pucGlobalBlock;
    AI_st_VarDescriptor* m_pstGlobalDescriptor;
    AI_st_VarDescriptor* m_pstInstanceDescriptor;
    uint16_t m_uwTableIndex;
    uint16_t m_uwDerivedState;
    // Waiting list: models whose base this is, waiting for it to be ready.
    AI_st_Model** m_ppstWaiting;
    uint32_t m_ulWaitingCount;
    uint32_t m_ulWaitingCapacity;
    uint8_t m_ucActivationProcedure;
    uint8_t m_ucFirstFrameProcedure;
    AI_st_Model** m_ppstLinked;   // m_uwLinkedCapacity entries, in the same allocation
};

extern AI_st_Model* AI_g_apstModels[AI_k_MaxModels];
extern uint32_t AI_g_ulModelCount;

// Bigfile loader of type 1312.
void* AI_fn_pLoadModel(int32_t lEntry, const LOA_st_LoadContext& roContext);
// The model record body at the data cursor with its key list: the new model,
// or null (with a message) when the record is damaged.
AI_st_Model* AI_fn_pReadModel(ByteReader& data, AI_st_KeyCursor& keys);
AI_st_Model* AI_fn_pNewModel(uint16_t uwLinkedCapacity);
void AI_fn_vSetGlobalBlockSize(AI_st_Model* pstModel, uint32_t ulSize);
// One procedure or function at the data cursor; null for size 0 and, with
// *pbDamaged set, for a damaged one.
AI_st_Procedure* AI_fn_pReadProcedure(ByteReader& data, AI_st_KeyCursor& keys, bool bFunction, bool* pbDamaged);
void AI_fn_vReleaseModel(AI_st_Model* pstModel);
// The loaded model of a bigfile key: the loader's record of that key when it
// is a model of the model table; null for -1, a key that is not loaded or a
// record of another type.
AI_st_Model* AI_fn_pFindModelByKey(uint32_t ulKey);
uint8_t* AI_fn_pGlobalVariableAddress(AI_st_Model* pstModel, uint32_t ulOffset);
void AI_fn_vResetModelVariables(uint32_t ulLevel);
// The base-arrival step (a load-group function; argument 0 is the model).
void AI_fn_vBaseModelArrived(uintptr_t ulModel, uintptr_t, uintptr_t, uintptr_t);
bool AI_fn_bHasFirstFrameProcedure(const AI_st_Model* pstModel);
// Relocation step of every model of the table (base models first).
void AI_fn_vRelocateModels();
// Relocation step of one model (its base model first); once per pass.
void AI_fn_vRelocateModel(AI_st_Model* pstModel);
