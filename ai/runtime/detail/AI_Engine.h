#pragma once
// The AI engine record: the value stack that AI code passes its values on,
// the execution context that tells natives which object and instance they
// act on, and the two tables handed to the AI module at boot (natives by id,
// wait primitives by number). One record, reached through AI_g_pstEngine.
//
// A value-stack word is 32 bits (AI_Word), as in the stored node programs,
// models and instance data: frame sizes, local and argument byte offsets,
// argument counts and variable offsets are used as the files carry them, and
// a vector takes 3 words, a matrix 16. A pointer that AI code handles (the
// address of a variable, an object, a text, a record reference) is held in
// such a word as a pointer word: AI_fn_ulPointerWord gives it,
// AI_fn_pWordPointer gives the pointer back. Natives receive and return
// these words.
#include <cstddef>
#include <cstdint>

struct OBJ_cl_GameObject;
struct AI_st_Instance;
struct AI_st_Model;
struct AI_st_Procedure;
struct AI_st_Function;
struct AI_st_TrackSlot;
struct AI_st_WaitCell;

using AI_Word = uint32_t;

constexpr uint32_t AI_k_NativeTableSize = 3456;     // ids 0 to 0xD7F
constexpr uint32_t AI_k_WaitTableSize = 128;
constexpr uint32_t AI_k_ValueStackWords = 2048;
// The word array a native receives: six argument words and the hidden result
// buffer, or seven argument words for the one native that takes seven.
constexpr uint32_t AI_k_NativeMaxWords = 7;

// A native receives its argument words, first argument first (a vector or
// matrix result buffer comes first when the caller declares one), and hands
// back its result as one word; a float result is the word holding the float's
// bits (AI_fn_ulFloatWord). One signature for every native keeps the calls of
// the interpreter and of the AI module identical and well-defined.
using AI_tdpfnNative = AI_Word (*)(const AI_Word* pArgs);
// A wait primitive: called with initialise 1 when the wait node first meets it
// and 0 on each later check; true when the wait is over.
using AI_tdpfnWaitPrimitive = bool (*)(uint8_t ucInitialise, AI_st_WaitCell* pstCell);

// One native of the library: its id and function, and the name and signature
// that describe it (`<result>:<argument letters>`); lists of tests may leave
// the two texts null.
struct AI_st_NativePair {
    uint16_t m_uwId;
    AI_tdpfnNative m_pfnNative;
    const char* m_szName = nullptr;
    const char* m_szSignature = nullptr;
};

// What a call may pass and expect of a native, read from its signature: the
// result letter (0 when the native has no usable signature, which leaves its
// calls unchecked: lists of tests) and the most argument words it takes (the
// hidden result buffer not counted). Kept beside the native table, whose
// layout the AI module receives, in AI_g_astNativeInfo by id.
struct AI_st_NativeInfo {
    const char* m_szName;
    const char* m_szSignature;
    char m_cResult;
    uint8_t m_ucMaxWords;
};
extern AI_st_NativeInfo AI_g_astNativeInfo[AI_k_NativeTableSize];
// Non-empty slots of the last table filled.
extern uint32_t AI_g_ulNativeCount;
// Calls of each native by interpreted AI code, cleared when the AI starts.
extern uint32_t AI_g_aulNativeCalls[AI_k_NativeTableSize];
void AI_fn_vClearNativeCalls();
// Reads a signature `<result>:<argument letters>` (result one of n b c h i f
// s w o p V M x y; arguments i f s w o p, or `*` alone for open arguments,
// which allows the most words); false for anything else or more words than a
// native's array holds.
bool AI_fn_bParseNativeSignature(const char* szSignature, char* pcResult, uint8_t* pucMaxWords);

struct AI_st_Engine {
    // Value stack: 2048 words; top is the first free word.
    AI_Word* m_pulStackBase;
    AI_Word* m_pulStackEnd;
    AI_Word* m_pulStackTop;

    // Execution context (set by the track runner and the interpreter).
    AI_st_TrackSlot* m_pstTrackSlot;
    OBJ_cl_GameObject* m_pstOwnerObject;
    OBJ_cl_GameObject* m_pstCurrentObject;
    AI_st_Instance* m_pstCurrentInstance;
    AI_st_Instance* m_pstOwnerInstance;
    AI_st_Model* m_pstOwnerModel;
    AI_st_Model* m_pstCurrentModel;
    const AI_st_Procedure* m_pstProcedure;
    const AI_st_Function* m_pstFunction;   // null while in the procedure itself
    AI_Word* m_pulFrameBase;
    const uint32_t* m_pulCurrentNode;
    uint16_t m_uwIndex;
    int16_t m_wFunctionIndex;              // -1 when no function runs
    uint8_t m_ucTrackIndex;
    uint8_t m_ucOwnerModelSlot;            // 0xFF: the model slot of the running track
    uint8_t m_ucProcedureIndex;
    uint8_t m_ucCurrentModelSlot;          // 0xFF as above
    uint8_t m_ucBlockCount;
    uint8_t m_ucElementSize;
    uint8_t m_ucIndexed;
    uint8_t m_ucStop;

    AI_tdpfnNative m_apfnNatives[AI_k_NativeTableSize];          // AI_st_NativeTable
    AI_tdpfnWaitPrimitive m_apfnWaits[AI_k_WaitTableSize];       // AI_st_WaitTable

    AI_st_Instance* m_pstTopInstance;
    uint8_t m_ucTopTrack;
    uint8_t m_ucStopped;
    uint32_t m_ulStopCount;
    uint8_t m_ucInTrack;
    // First-frame queue of game objects {data, capacity, count}.
    OBJ_cl_GameObject** m_ppstFirstFrameData;
    uint32_t m_ulFirstFrameCapacity;
    uint32_t m_ulFirstFrameCount;
    uint8_t m_ucInFrame;

    // Guards of the interpreter against damaged model data (ours, not part of
    // the record the AI module reads): set when a run was stopped on a fault,
    // the nesting depth of node evaluation, and the nodes left to this run.
    uint8_t m_ucFault;
    uint16_t m_uwEvalDepth;
    uint32_t m_ulNodeBudget;
    // Bounds of the node program being interpreted; [null, null) accepts any
    // address (the caller vouches for the data).
    const uint32_t* m_pulCodeBegin;
    const uint32_t* m_pulCodeEnd;
    // The last instances and models that accesses through other objects
    // reached in this run: their variables are the program's too.
    AI_st_Instance* m_apstReachedInstances[4];
    AI_st_Model* m_apstReachedModels[4];
    uint8_t m_ucReachedNext;
    // Set while the menu context's update runs (nothing reads it).
    uint8_t m_ucBusy;
};

// The one engine record (null before AI start and after shutdown).
extern AI_st_Engine* AI_g_pstEngine;
// Set while the AI module is loaded and booted.
extern uint8_t AI_g_bDLLLoaded;
// AI frame counter: incremented once per AI frame step.
extern uint32_t AI_g_ulFrameCounter;

// What the runtime takes from the native library above it (ai/natives),
// filled by the program at start-up; tests hand lists of their own. The
// table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define AI_NATIVE_SERVICES(X, T)                                                \
    /* The {id, native} pairs that AI_fn_vRegisterNatives stores, and their     \
       count. Without it the native table stays empty. */                       \
    X(T, const AI_st_NativePair*, m_pfnNativeList, (size_t* pCount))          \
    /* The command line as the start-up code kept it (text after its first     \
       character). Without it the natives that read it see an empty text. */   \
    X(T, const char*, m_pfnCommandLine, ())                                    \
    /* The program's boot-info block (its 255 words), which a restart keeps.   \
       Without it the boot-info natives read 0 and write nothing. */            \
    X(T, uint32_t*, m_pfnBootInfo, ())                                          \
    /* Posts the close message to the program's window; the post's answer.    \
       Without it the quit native answers 0. */                                 \
    X(T, int32_t, m_pfnQuitApplication, ())                                     \
    /* Asks the frame scheduler for a mode in the next frame. Without it the   \
       request goes nowhere. */                                                 \
    X(T, void, m_pfnRequestFrameMode, (uint32_t ulMode))

struct AI_st_NativeServices {
#define AI_NATIVE_SERVICE_FIELD(T, type, field, params) type(*field) params;
    AI_NATIVE_SERVICES(AI_NATIVE_SERVICE_FIELD, AI_st_NativeServices)
#undef AI_NATIVE_SERVICE_FIELD
};
extern AI_st_NativeServices AI_g_stNativeServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const AI_st_NativeServices AI_k_stDefaultNativeServices;

// New record: value stack allocated, natives and the seven wait primitives
// (AI_Wait.h) filled, first-frame queue empty.
AI_st_Engine* AI_fn_pNewEngineRecord();
void AI_fn_vDeleteEngineRecord(AI_st_Engine* pstEngine);
// Clears all 3456 slots then stores every pair of the native list with its
// name and signature (AI_g_astNativeInfo); pairs with an id outside the table
// or an id already stored are refused with a message, a malformed signature
// is reported and leaves the native's calls unchecked.
void AI_fn_vRegisterNatives(AI_st_Engine* pstEngine);
// The native of an id, or null (reported on the error channel) when the id
// lies outside the table or holds no function.
AI_tdpfnNative AI_fn_pfnNative(const AI_st_Engine* pstEngine, uint32_t ulId);
// Domain tag of a native id ("DBG", "MATH", ...) from the id blocks of the
// domains, or null for an id outside every block.
const char* AI_fn_szNativeDomain(uint32_t ulId);
// Sets the stopped flag (and counts it) when the track is the top-level one.
void AI_fn_vStopIfRunningTrack(AI_st_Engine* pstEngine, uint8_t ucTrack);
void AI_fn_vRelocateEngineRecord(AI_st_Engine* pstEngine);

// ---- Pointer words ----------------------------------------------------------
// A pointer word is 0 for null; an address in the value stack is its byte
// offset there with the top bit set (it follows the stack when the stack
// moves); any other pointer gets a handle from a table of the pointers seen,
// the same handle each time, so that words can be compared for equality and
// kept in variables across frames. Handles are never below 8: a word below 8
// is a bit number, never an address. The table has no lock: it is used
// where the variable blocks it serves are, by the AI frame and by the object
// resets that the frame graph orders around it, never by two threads at once.
constexpr AI_Word AI_k_StackWordTag = 0x80000000u;   // | byte offset in the value stack
AI_Word AI_fn_ulPointerWord(const void* pvPointer);
// Null for 0, for a word that names no pointer and for a stack offset past
// the stack's end.
void* AI_fn_pWordPointer(AI_Word ulWord);
template <class T> inline T* AI_fn_pWordAs(AI_Word ulWord) { return static_cast<T*>(AI_fn_pWordPointer(ulWord)); }
// Pointer words held in memory (variables, value blocks): 4 bytes, unaligned.
void* AI_fn_pLoadPointerWord(const void* pvVariable);
void AI_fn_vStorePointerWord(void* pvVariable, const void* pvPointer);
// Relocation: every pointer of the handle table is translated once per
// compaction (AI_fn_vRelocateEngineRecord calls it).
void AI_fn_vRelocatePointerWords();
// Empties the table when the runtime closes: the records its words named
// (objects, instances, texts) go with it, and a runtime opened again starts
// with no word naming anything.
void AI_fn_vForgetPointerWords();
// Handles in use (tests).
uint32_t AI_fn_ulPointerWordCount();

// Float results and arguments travel as words holding the float's bits.
AI_Word AI_fn_ulFloatWord(float f);
float AI_fn_fWordFloat(AI_Word ulWord);
