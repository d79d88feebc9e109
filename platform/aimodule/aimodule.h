#pragma once
// The boundary between the engine and an AI module: a shared object beside
// the program that carries the game's behaviour as compiled code. The engine
// hands it, through the boot record, its native table, its wait table and
// its callback object; the module hands back its root object, which makes
// one model object per AI model it has code for.
//
// Both sides compile this header, so every layout here is fixed: the boot
// record's ten words (pointer-sized on this build), the order of the virtual
// operations of each class, the context-save record and the wait states.
// Engine records appear only as opaque pointers.
#include <cstdint>

struct OBJ_cl_GameObject;
struct AI_st_Model;
struct AI_st_WaitCell;

// The version the engine writes into boot-record word 7.
constexpr uintptr_t AI_k_DLLInterfaceVersion = 21;

// The module's export, looked up by this name with C linkage.
constexpr const char* AI_k_BootDLLName = "AI_BootDLL";

// The probe names, in the order they are looked for: debug, release, final.
constexpr const char* AI_k_DLLProbeNames[3] = {"AI_PC_D.DLL", "AI_PC_R.DLL", "AI_PC_F.DLL"};

// The boot record: lives only for the call of AI_BootDLL; the addresses in
// it stay valid for the whole run.
enum AI_en_BootWord : uint32_t {
    AI_k_BootNativeTable = 0,   // the native table: AI_tdpfnModuleNative[3456]
    AI_k_BootWaitTable = 1,     // the wait table: AI_tdpfnModuleWait[128], slots 1 to 7 filled
    AI_k_BootEngine = 2,        // the callback object, AI_cl_DLLEngineInterface*
    AI_k_BootFalse = 3,         // 0
    AI_k_BootStopped = 4,       // uint8_t*: the engine's stopped flag
    AI_k_BootFlag = 5,          // uint8_t*: cleared by the engine after every load attempt
    AI_k_BootDLLFlag = 6,       // uint8_t*: the module record's flag byte
    AI_k_BootVersion = 7,       // AI_k_DLLInterfaceVersion
    AI_k_BootHeaderText = 8,    // const char*: the bigfile header's name text ("" when none)
    AI_k_BootZero = 9,          // 0
    AI_k_BootWordCount = 10,
};
struct AI_st_BootRecord {
    uintptr_t m_aulWords[AI_k_BootWordCount];
};

// A native: its argument words in, its result word out (32-bit words; a
// pointer travels as the engine's pointer word).
using AI_tdpfnModuleNative = uint32_t (*)(const uint32_t* pArgs);
// A wait primitive: first call 1 then 0; true when the wait is over.
using AI_tdpfnModuleWait = bool (*)(uint8_t ucFirstCall, AI_st_WaitCell* pstCell);

// The module's object for one AI model.
class AI_cl_DLLModel {
public:
    virtual ~AI_cl_DLLModel() = default;
    // Runs procedure ucProcedure of a track (ucEntry 0 the main body, 1 the
    // leave section). *plState is the value the module keeps for the track
    // (-1 none); the engine stores what the call leaves there.
    virtual void Run(uint8_t ucProcedure, uint8_t ucEntry, int32_t* plState, uint8_t* pucInstanceBlock,
                     OBJ_cl_GameObject* pstOwner, bool bFresh) = 0;
    // Called once each time the model is linked.
    virtual void Bind(uint8_t* pucGlobalBlock, AI_st_Model* pstModel) = 0;
};

// The object AI_BootDLL returns.
class AI_cl_DLLRoot {
public:
    virtual ~AI_cl_DLLRoot() = default;
    // The module's object for the model of a bigfile key; null when it has
    // no code for it.
    virtual AI_cl_DLLModel* CreateModel(uint32_t ulKey) = 0;
    // Called once, before the library is freed.
    virtual void Shutdown() = 0;
    // Called at the start of every AI frame.
    virtual void BeginFrame() = 0;
};

// Where the save operations of the callback object keep a context; the
// module owns the record.
struct AI_st_ContextSave {
    OBJ_cl_GameObject* m_pstObject;
    AI_st_Model* m_pstModel;
    uint8_t m_ucTrackIndex;   // 0xFF when saved by PushCurrentContext
    uint8_t m_ucModelSlot;
};

// GetModelData's answer: the instance's variable block of the model's slot
// and the module's object of that slot's model; both null when the object's
// instance does not have the model.
struct AI_st_ModelData {
    uint8_t* m_pucBlock;
    AI_cl_DLLModel* m_pModel;
};

// The engine's callback object, in the order of its operations.
class AI_cl_DLLEngineInterface {
public:
    virtual ~AI_cl_DLLEngineInterface() = default;
    virtual OBJ_cl_GameObject* SwapCurrentObject(OBJ_cl_GameObject* pstObject) = 0;
    virtual void SetCurrentObject(OBJ_cl_GameObject* pstObject) = 0;
    virtual void PushOwnerContext(AI_st_ContextSave* pstSave, OBJ_cl_GameObject* pstObject, AI_st_Model* pstModel) = 0;
    virtual void PushOwnerModel(AI_st_ContextSave* pstSave, AI_st_Model* pstModel) = 0;
    virtual void PopOwnerContext(const AI_st_ContextSave* pstSave) = 0;
    virtual void PushCurrentContext(AI_st_ContextSave* pstSave, OBJ_cl_GameObject* pstObject,
                                    AI_st_Model* pstModel) = 0;
    virtual void PopCurrentContext(const AI_st_ContextSave* pstSave) = 0;
    virtual void NoOperation(uint32_t ulUnused) = 0;
    virtual uint32_t GetZero() = 0;
    virtual AI_st_ModelData GetModelData(OBJ_cl_GameObject* pstObject, AI_st_Model* pstModel) = 0;
    virtual AI_st_WaitCell* SetTrackWait(OBJ_cl_GameObject* pstObject, AI_st_Model* pstModel, uint16_t uwWait) = 0;
    virtual void* GetLoadedData(uint32_t ulKey) = 0;
    virtual void* PopBytes(uint32_t ulBytes) = 0;
    virtual uint32_t PopWord() = 0;
    virtual bool bEveryNFrames(uint8_t ucN) = 0;
    virtual bool bPeriodic(float fRate) = 0;
    virtual bool bFirstCall() = 0;
    virtual void ChangeProcedure(uint8_t ucProcedure) = 0;
    virtual void AssignWString(uint32_t* pulVariable, const char16_t* wszText, bool bInValueStack) = 0;
    virtual void AssignString(uint32_t* pulVariable, const char* szText, bool bInValueStack) = 0;
    virtual void AppendWString(uint32_t* pulVariable, const char16_t* wszText, bool bInValueStack) = 0;
    virtual void AppendString(uint32_t* pulVariable, const char* szText, bool bInValueStack) = 0;
    virtual void ReleaseWString(const char16_t* wszText) = 0;
    virtual void ReleaseString(const char* szText) = 0;
    virtual int32_t SetWStringSwept(const char16_t* wszText, bool bSwept) = 0;
    virtual int32_t SetStringSwept(const char* szText, bool bSwept) = 0;
    virtual bool bFalse(uint32_t ulA, uint32_t ulB, uint32_t ulC) = 0;
};

// AI_BootDLL: the boot record in, the root object out (null: no behaviour).
// A module defines it; the engine finds it by name, never links it.
using AI_tdpfnBootDLL = AI_cl_DLLRoot* (*)(const AI_st_BootRecord* pstBoot);
extern "C" AI_cl_DLLRoot* AI_BootDLL(const AI_st_BootRecord* pstBoot);

// ---- Wait states ----------------------------------------------------------------------
// What each wait primitive keeps in its track's wait cell. A time is given in
// milliseconds (an integer) and turned into float seconds in place by the
// primitive's first call. An object is a pointer, so the waits that name one
// are wider here than the two words they took in 32-bit programs; a wait
// cell holds the widest of them.
struct AI_st_WaitTimeState {         // slot 1
    union { int32_t m_lMilliseconds; float m_fSeconds; };
};
struct AI_st_WaitEventState {        // slot 2: [low, high], signed
    int16_t m_wLow;
    int16_t m_wPad;
    int16_t m_wHigh;
    int16_t m_wPad2;
};
struct AI_st_WaitTriggerState {      // slot 3
    OBJ_cl_GameObject* m_pstObject;
    uint16_t m_uwTrigger;
};
struct AI_st_WaitTriggerExState {    // slot 4
    OBJ_cl_GameObject* m_pstObject;
    uint8_t m_ucProcedure;
    uint16_t m_uwTrigger;
};
struct AI_st_WaitFramesState {       // slot 5
    uint32_t m_ulCount;
};
struct AI_st_WaitSoundRequestState { // slot 6
    int32_t m_lRequest;
    union { int32_t m_lMilliseconds; float m_fSeconds; };
    uint32_t m_ulPlayed;
};
struct AI_st_WaitObjectSoundState {  // slot 7
    OBJ_cl_GameObject* m_pstObject;
    uint32_t m_aulUnused[2];
    union { int32_t m_lMilliseconds; float m_fSeconds; };
    uint32_t m_ulPlayed;
};
