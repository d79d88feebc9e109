#pragma once
// The loader: turns bigfile keys into records in memory.
//
// Each subsystem registers a handler for the resource types it owns (all
// registrations happen before the bigfile directory is read: the directory
// keeps, per entry, the position of its type in the registration list).
// Anyone then asks for a key with LOA_fn_bRequestLoad and receives the
// record's address at once when it is loaded, or later, when its bytes have
// been read in the background and the type's handler has built it. Requests
// can be gathered into groups whose function runs when the last of them is
// done; hooks run when a whole batch of loading is finished.
//
// Main thread only (start-up, LOA_fn_vFlush, the per-frame pass), except
// LOA_fn_vEndExternalWork, which the sound thread calls.
//
// Records requested with flag 2 begin with a 16-bit reference count: each
// such request adds 1; the owner's release subtracts 1 and at 0 frees the
// record and calls LOA_fn_bForgetAddress so that the key loads again.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/bigfile/detail/LOA_LoadContext.h"

struct BIG_st_Reader;

typedef uint32_t BIG_Key;

// record = handler(entry index, what the request says)
typedef void* (*LOA_tdpfn_Loader)(int32_t lEntry, const LOA_st_LoadContext& roContext);
// function(argument 0, argument 1, argument 2, argument 3)
typedef void (*LOA_tdpfn_GroupFunction)(uintptr_t ulArg0, uintptr_t ulArg1, uintptr_t ulArg2, uintptr_t ulArg3);
typedef void (*LOA_tdpfn_FinishedHook)();
// The number of outside jobs the hook starts.
typedef int32_t (*LOA_tdpfn_PendingWorkHook)();
// Called with the record each time a request of the type delivers it.
typedef void (*LOA_tdpfn_AfterLoad)(void* pvRecord, int32_t lEntry, uintptr_t ulUser);

constexpr uint16_t LOA_k_NoType = 0xFFFF;
constexpr uint32_t LOA_k_RegistryBuckets = 64;
constexpr uint32_t LOA_k_RegistrySlots = 8;
constexpr uint32_t LOA_k_MaxRegistrations = 255;   // type index 255 means none
constexpr uint8_t LOA_k_NoTypeIndex = 255;
constexpr uint32_t LOA_k_RequestCount = 32768;
constexpr uint32_t LOA_k_GroupCount = 24576;
constexpr uint32_t LOA_k_DeferredReserve = 128;
constexpr uint16_t LOA_k_TypeTexture = 20705;
constexpr uint16_t LOA_k_TypeMesh = 13928;
constexpr uint32_t LOA_k_MaxLinks = 32;          // link entries one request may follow
constexpr double LOA_k_NothingPending = 1000000000.0;
constexpr float LOA_k_BudgetStart = 0.002f;       // seconds of a pass always spent building
constexpr float LOA_k_BudgetEnd = 0.016f;         // seconds a pass should not pass
constexpr uint32_t LOA_k_MaxDeferredBytes = 2097152;
constexpr float LOA_k_MeshCostPerByte = 8.3466880e-08f;
constexpr float LOA_k_TextureCostPerByte = 5.6122392e-08f;

// Request flags.
constexpr uint16_t LOA_k_AddReference = 0x0002;   // the caller's only flag
constexpr uint16_t LOA_k_SizeQueued = 0x0100;
constexpr uint16_t LOA_k_SizeReady = 0x0200;
constexpr uint16_t LOA_k_DataQueued = 0x0400;
constexpr uint16_t LOA_k_DataReady = 0x0800;
constexpr uint16_t LOA_k_Free = 0x1000;
constexpr uint16_t LOA_k_Withdrawn = 0x2000;      // its owner gave it up; completes with nothing
constexpr uint16_t LOA_k_ReadFailed = 0x4000;     // its read failed; completes with null

struct LOA_st_RegistrySlot {
    LOA_tdpfn_Loader m_pfnHandler;
    uint16_t m_uwType;
};

struct LOA_st_AfterLoadSlot {
    LOA_tdpfn_AfterLoad m_pfnHandler;
    uint16_t m_uwType;
};

struct LOA_st_Request {
    int32_t m_lEntry;        // on the free list: the next free request
    uint32_t m_ulSize;
    uintptr_t m_ulUser;
    void** m_ppvResult;
    int16_t m_wGroup;        // -1 = none
    uint16_t m_uwFlags;
    uint8_t m_ucLinks;       // link entries followed so far (a cycle stops at LOA_k_MaxLinks)
    uint16_t m_uwType;       // the type the asker stores it as; LOA_k_NoType takes any
    uint32_t m_ulOwner;      // the owner current when it was made (0: none)
};

struct LOA_st_Group {
    LOA_tdpfn_GroupFunction m_pfnFunction;
    int32_t m_lPending;      // on the free list: the next free group
    uintptr_t m_aulArgs[4];
    uint32_t m_ulOwner;      // the owner current when it was opened (0: none)
};

struct LOA_st_Deferred {
    int32_t m_lEntry;
    uint32_t m_ulSize;
    uintptr_t m_ulUser;
    void** m_ppvResult;
    int16_t m_wGroup;
    uint16_t m_uwFlags;
    void* m_pvData;          // copy of the entry data (engine heap), or null
    uint32_t m_ulDataSize;
    float m_fCost;           // estimated seconds to build
    uint32_t m_ulOwner;      // the owner of the request it was made from
};

struct LOA_st_Loader {
    BIG_st_Reader* m_pstReader;
    int32_t m_lCompletionId;
    uint8_t m_bInCallback;
    LOA_st_RegistrySlot m_astRegistry[LOA_k_RegistryBuckets][LOA_k_RegistrySlots];
    LOA_st_AfterLoadSlot m_astAfterLoad[LOA_k_RegistryBuckets][LOA_k_RegistrySlots];
    uint16_t m_auwRegistered[256];
    uint32_t m_ulRegisteredCount;
    uint32_t m_ulPendingCount;
    int32_t m_lFreeRequest;
    LOA_st_Request m_astRequests[LOA_k_RequestCount];
    uint32_t m_ulReadyCount;
    BAS_st_Array<LOA_tdpfn_FinishedHook> m_stFinishedHooks;
    BAS_st_Array<LOA_tdpfn_PendingWorkHook> m_stPendingWorkHooks;
    std::atomic<int32_t> m_lOutstandingWork;  // also lowered by the sound thread
    std::atomic<uint8_t> m_bFinishedDue;      // the sound thread ended the last job
    LOA_st_Group* m_pstCurrentGroup;
    int32_t m_lAttachCount;
    uint32_t m_ulGroupCount;
    int32_t m_lFreeGroup;
    LOA_st_Group m_astGroups[LOA_k_GroupCount];
    BAS_st_Array<LOA_st_Deferred> m_stDeferred;
    uint32_t m_ulDeferredBytes;
    double m_dPassStart;
    uint32_t m_ulCurrentOwner;   // the owner new requests and groups take (0: none)
    uint32_t m_ulLastOwner;      // the last owner given out
};

extern LOA_st_Loader* LOA_g_pstLoader;

// ---- Context ---------------------------------------------------------------------
// Creates the read scheduler, the loader, the bigfile reader and an empty
// alternatives table, and links the reader into the loader.
void LOA_fn_vCreateContext();
// Frees the loader (with its deferred data), the reader, the read scheduler
// and the alternatives table, and clears their globals.
void LOA_fn_vDestroyContext();

// ---- Type registry ------------------------------------------------------------------
// Registers a handler; the result is the type index (its position in the
// registration list), or -1 when the bucket or the list is full.
int32_t LOA_fn_lRegisterLoader(uint16_t uwType, LOA_tdpfn_Loader pfnHandler);
LOA_tdpfn_Loader LOA_fn_pfnFindLoader(const LOA_st_Loader* pstLoader, uint16_t uwType);
// Binds an after-load handler to a type (first free slot of its bucket).
void LOA_fn_vRegisterAfterLoad(uint16_t uwType, LOA_tdpfn_AfterLoad pfnHandler);
// ---- Requests --------------------------------------------------------------------------
// Asks for a key; false when the key is -1, absent from the directory, or its
// read cannot be queued (the result pointer then receives null).
bool LOA_fn_bRequestLoad(BIG_Key ulKey, uint16_t uwFlags, uintptr_t ulUser, void** ppvResult);
// The same for a caller that stores the record as type uwType: a key whose
// record is of another type gives a message naming the key, its type and
// uwType, and null, with no reference taken and nothing built for it. When
// the directory tells the type at once the answer is false; a key that is a
// link to another entry is checked when the link has been followed, and its
// result then receives null.
bool LOA_fn_bRequestLoadAs(BIG_Key ulKey, uint16_t uwType, uint16_t uwFlags, uintptr_t ulUser, void** ppvResult);
// Whether the directory holds the key as a record of type uwType, for a
// caller that asks for it only then. An absent key, an entry without data
// or a record of another type is named as a request for it would be (once
// per key), and the answer is false; -1 is false without a word.
bool LOA_fn_bKeyIsOfType(BIG_Key ulKey, uint16_t uwType);
// The same for a caller whose slot takes any of ulCount types: a key of one
// of them is asked for as its own type, a key of another type is refused as
// above (the message names the first). A link is followed and taken
// untyped, as LOA_fn_bRequestLoad takes it.
bool LOA_fn_bRequestLoadAsOneOf(BIG_Key ulKey, const uint16_t* puwTypes, uint32_t ulCount, uint16_t uwFlags,
                                uintptr_t ulUser, void** ppvResult);
// Opens a group that the next n requests join, whatever their outcome; its
// function runs once, when the last of them is done (at once when n is 0).
void LOA_fn_vSetGroupCallback(int32_t lCount, LOA_tdpfn_GroupFunction pfnFunction, uintptr_t ulArg0,
                              uintptr_t ulArg1, uintptr_t ulArg2, uintptr_t ulArg3);
// The same for callers that pass one argument and an extra value: function(argument, extra, 0, 0).
// The result is the group, or null when the function already ran (n = 0).
LOA_st_Group* LOA_fn_pOpenLoadGroup(LOA_tdpfn_GroupFunction pfnFunction, uintptr_t ulArgument, int32_t lCount,
                                    uintptr_t ulExtra);

// The same with four arguments, in the order (function, count, arguments).
void LOA_fn_vOpenLoadGroup(LOA_tdpfn_GroupFunction pfnFunction, int32_t lCount, uintptr_t ulArg0, uintptr_t ulArg1,
                           uintptr_t ulArg2, uintptr_t ulArg3);
// A callback for the one request that follows: function(argument, 0, 0, 0)
// once it has delivered (a group of one).
inline void LOA_fn_vPushLoadCallback(LOA_tdpfn_GroupFunction pfnFunction, uintptr_t ulArgument) {
    LOA_fn_vSetGroupCallback(1, pfnFunction, ulArgument, 0, 0, 0);
}

// ---- Owners ------------------------------------------------------------------------------
// Whoever builds something that requests will deliver into (a record whose
// reader asks for the records it refers to) can take those requests back
// when it gives the thing up half-built. Between LOA_fn_stBeginOwner and
// LOA_fn_vEndOwner every request made and group opened carries the owner's
// tag; LOA_fn_ulWithdrawOwner then withdraws all that are still pending.
// What runs meanwhile on behalf of others keeps their tags: a record built
// in the scope (its handler's requests are nobody's), a group's function
// (its group's owner's) and an after-load handler (its request's owner's).
struct LOA_st_OwnerScope {
    uint32_t m_ulOwner;      // the tag (never 0)
    uint32_t m_ulOuter;      // the owner current before, current again at the end
};
// A new tag, current until the matching end (scopes nest).
LOA_st_OwnerScope LOA_fn_stBeginOwner();
void LOA_fn_vEndOwner(const LOA_st_OwnerScope& roScope);
// Withdraws what the owner still has pending: its requests deliver nothing
// (no result written, no reference taken, no handler run for them; one whose
// read is in flight ends when the read comes back), its records put off for
// a later pass deliver nowhere, and its groups' functions never run (a group
// still taking requests is closed). Safe at any point, from inside a record
// handler too. The result is the number of requests, records and groups
// withdrawn.
uint32_t LOA_fn_ulWithdrawOwner(uint32_t ulOwner);

// ---- Driving -----------------------------------------------------------------------------
void LOA_fn_vProcessRequests(LOA_st_Loader* pstLoader, bool bIssue);
// Runs passes while requests are pending, records are deferred or outside
// work is outstanding.
void LOA_fn_vFlush();
// Whether anything is left to do (requests, deferred records, outside work).
bool LOA_fn_bBusy();

// ---- Hooks ----------------------------------------------------------------------------------
// Finished hooks run when all loading is finished; each is added once.
void LOA_fn_vAddFinishedHook(LOA_tdpfn_FinishedHook pfnHook);
void LOA_fn_vAddEndOfLoadCallback(LOA_tdpfn_FinishedHook pfnHook);
// Pending-work hooks are asked, when the loader runs dry, how many outside
// jobs they start; each is added once.
void LOA_fn_vAddPendingWorkHook(LOA_tdpfn_PendingWorkHook pfnHook);
// One outside job ended (any thread). The finished hooks run on the main
// thread, in the next loader pass, when the last job has ended.
void LOA_fn_vEndExternalWork();

// ---- Start-up ----------------------------------------------------------------------------------
// After the directory: when key 0x1000 is in it, loads it and installs it as
// the table of alternative locations.
void LOA_fn_vLoadAlternatives();

// ---- Callbacks and steps --------------------------------------------------------------------
// The read scheduler's completion callback of the loader (user value: request index).
void LOA_fn_vOnReadDone(void* pvData, uint32_t ulPosition, uint32_t ulLength, uintptr_t ulUser);
void LOA_fn_vRelocate();
// A block that requests deliver into moved to pvNew (a resized array): every
// request and deferred record whose result lies in the ulSize bytes at pvOld
// delivers at the same offset of pvNew instead, never into the freed block.
// With pvNew null the block is going away: those requests deliver nowhere
// and take no reference.
void LOA_fn_vMoveResultAddresses(const void* pvOld, size_t ulSize, void* pvNew);
