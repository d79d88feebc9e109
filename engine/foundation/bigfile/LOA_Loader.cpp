#include "engine/foundation/bigfile/detail/LOA_Loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/detail/AIO_ReadQueue.h"
#include "engine/foundation/bigfile/detail/BIG_Bigfile.h"
#include "engine/foundation/bigfile/detail/LOA_ReadAccount.h"

LOA_st_Loader* LOA_g_pstLoader = nullptr;

namespace {

constexpr int32_t kNone = -1;

// Keys already said to be missing or of the wrong type (a key many records
// name is reported once, not once per request), and keys whose reader
// refused the record and said why (asked for again, they come back null at
// once instead of being read and refused anew). Emptied with each loader.
constexpr uint32_t kReportedKeyCount = 1024;
BIG_Key g_aulReportedKeys[kReportedKeyCount];
uint32_t g_ulReportedCount = 0;
BIG_Key g_aulRefusedKeys[kReportedKeyCount];
uint32_t g_ulRefusedCount = 0;

// The pass's clock. In fixed steps it stands still: no build is put off to a
// later pass for time, so what is delivered does not depend on the machine.
double Now() {
    if (TIM_fn_bFixedStep()) return 0.0;
    const TIM_st_Calibration* c = TIM_g_pstCalibration;
    if (!c || c->m_ulTicksPerSecond == 0) return 0.0;
    return TIM_fn_dTicksSinceCalibration(c) / static_cast<double>(c->m_ulTicksPerSecond);
}

inline uint32_t Bucket(uint16_t t) { return ((t >> 4) & 0x3Eu) ^ (t & 0x1Fu); }

inline int32_t RequestIndex(const LOA_st_Loader* L, const LOA_st_Request* r) {
    return static_cast<int32_t>(r - L->m_astRequests);
}

uint16_t TypeOfEntry(const LOA_st_Loader* L, int32_t entry) {
    const uint8_t index = L->m_pstReader->m_pstEntries[entry].m_ucTypeIndex;
    return index < L->m_ulRegisteredCount ? L->m_auwRegistered[index] : LOA_k_NoType;
}

uint32_t ReadWord(const void* data, uint32_t word) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(data) + 4 * word, 4);
    return v;
}

// True the first time a key is reported (and when the list of reported keys
// is full, so that nothing goes unsaid).
bool FirstReport(BIG_Key key) {
    for (uint32_t i = 0; i < g_ulReportedCount; ++i)
        if (g_aulReportedKeys[i] == key) return false;
    if (g_ulReportedCount < kReportedKeyCount) g_aulReportedKeys[g_ulReportedCount++] = key;
    return true;
}

bool IsRefused(BIG_Key key) {
    for (uint32_t i = 0; i < g_ulRefusedCount; ++i)
        if (g_aulRefusedKeys[i] == key) return true;
    return false;
}

// An entry the directory marks as holding no data: nothing can be read for
// it, so whatever asked for it goes without, and it is said once per key, as
// an absent key is. True for such an entry.
bool ReportedNoData(const LOA_st_Loader* L, int32_t entry, uint16_t asked) {
    const BIG_st_Entry& e = L->m_pstReader->m_pstEntries[entry];
    if (e.m_ulLocation != BIG_k_NoData) return false;
    if (FirstReport(e.m_ulKey)) {
        const uint16_t own = TypeOfEntry(L, entry);
        const uint16_t type = own != LOA_k_NoType ? own : asked;
        if (type == LOA_k_NoType)
            DBG_fn_vError("Loader: key %08X has no data in the bigfile\n", e.m_ulKey);
        else
            DBG_fn_vError("Loader: key %08X (a record of type 0x%04X) has no data in the bigfile\n", e.m_ulKey, type);
    }
    return true;
}

LOA_tdpfn_AfterLoad FindAfterLoad(const LOA_st_Loader* L, uint16_t type) {
    for (const LOA_st_AfterLoadSlot& s : L->m_astAfterLoad[Bucket(type)]) {
        if (s.m_uwType == type) return s.m_pfnHandler;
        if (s.m_uwType == 0) break;
    }
    return nullptr;
}

// Work done on behalf of an owner: the requests it makes and the groups it
// opens carry that owner's tag (0: nobody's). A record built, or a group's
// function run, while an owner reads belongs to whoever asked for it, not to
// that owner, so that withdrawing the owner never takes away what another
// record asked for.
class OnBehalfOf {
public:
    OnBehalfOf(LOA_st_Loader* L, uint32_t owner) : m_L(L), m_saved(L->m_ulCurrentOwner) { L->m_ulCurrentOwner = owner; }
    ~OnBehalfOf() { m_L->m_ulCurrentOwner = m_saved; }
    OnBehalfOf(const OnBehalfOf&) = delete;
    OnBehalfOf& operator=(const OnBehalfOf&) = delete;

private:
    LOA_st_Loader* m_L;
    uint32_t m_saved;
};

// ---- Groups ---------------------------------------------------------------------------

void FreeGroup(LOA_st_Loader* L, LOA_st_Group* g) {
    g->m_pfnFunction = nullptr;
    g->m_ulOwner = 0;
    g->m_lPending = L->m_lFreeGroup;
    L->m_lFreeGroup = static_cast<int32_t>(g - L->m_astGroups);
    --L->m_ulGroupCount;
}

void RunGroup(LOA_st_Loader* L, LOA_st_Group* g) {
    const LOA_tdpfn_GroupFunction function = g->m_pfnFunction;
    const uint32_t owner = g->m_ulOwner;
    uintptr_t args[4];
    std::memcpy(args, g->m_aulArgs, sizeof(args));
    FreeGroup(L, g);
    const uint8_t old = L->m_bInCallback;
    L->m_bInCallback = 1;
    if (function) {
        const OnBehalfOf behalf(L, owner);
        function(args[0], args[1], args[2], args[3]);
    }
    L->m_bInCallback = old;
}

void LowerGroup(LOA_st_Loader* L, int32_t group) {
    if (group < 0) return;
    LOA_st_Group* g = &L->m_astGroups[group];
    if (--g->m_lPending == 0) RunGroup(L, g);
}

// The group a new request joins (-1 when none).
int16_t AttachGroup(LOA_st_Loader* L) {
    LOA_st_Group* g = L->m_pstCurrentGroup;
    if (!g) return -1;
    if (--L->m_lAttachCount <= 0) L->m_pstCurrentGroup = nullptr;
    return static_cast<int16_t>(g - L->m_astGroups);
}

// A request that finished without being queued.
void EndForGroup(LOA_st_Loader* L) { LowerGroup(L, AttachGroup(L)); }

// ---- Batch end and hooks ----------------------------------------------------------------

void RunFinishedHooks(LOA_st_Loader* L) {
    // A hook may add hooks: read the count each turn.
    for (uint32_t i = 0; i < L->m_stFinishedHooks.m_ulCount; ++i) (*BAS_fn_pGetElement(&L->m_stFinishedHooks, i))();
}

// The flag is raised before the last outside job's count drops to zero
// (LOA_fn_vEndExternalWork), so testing the count first never takes the flag
// while a job still runs, and a pass that sees the count at zero sees it.
// The flag is read before it is taken: a flush calls this on every turn of
// its loop, and the exchange is a locked instruction.
void RunDueFinishedHooks(LOA_st_Loader* L) {
    if (L->m_lOutstandingWork.load() == 0 && L->m_bFinishedDue.load() && L->m_bFinishedDue.exchange(0))
        RunFinishedHooks(L);
}

void LOA_fn_vOnBatchEnd(LOA_st_Loader* L) {
    for (uint32_t i = 0; i < L->m_stPendingWorkHooks.m_ulCount; ++i) {
        const int32_t jobs = (*BAS_fn_pGetElement(&L->m_stPendingWorkHooks, i))();
        if (jobs > 0) L->m_lOutstandingWork += jobs;
    }
    if (L->m_lOutstandingWork.load() == 0) RunFinishedHooks(L);
}

void CheckBatchEnd(LOA_st_Loader* L) {
    if (L->m_ulPendingCount == 0 && L->m_stDeferred.m_ulCount == 0) LOA_fn_vOnBatchEnd(L);
}

// ---- Requests ------------------------------------------------------------------------------

void ReleaseRequest(LOA_st_Loader* L, LOA_st_Request* r) {
    if (r->m_uwFlags & LOA_k_DataReady) --L->m_ulReadyCount;
    r->m_uwFlags = LOA_k_Free;
    r->m_lEntry = L->m_lFreeRequest;
    L->m_lFreeRequest = RequestIndex(L, r);
    --L->m_ulPendingCount;
}

// What every finished request (or deferred record) hands over.
void Deliver(LOA_st_Loader* L, void** result, uint16_t flags, int16_t group, void* record) {
    if (result) *result = record;
    if ((flags & LOA_k_AddReference) && record) ++*static_cast<uint16_t*>(record);
    LowerGroup(L, group);
}

void Finish(LOA_st_Loader* L, LOA_st_Request* r, void* record) {
    void** result = r->m_ppvResult;
    const uint16_t flags = r->m_uwFlags;
    const int16_t group = r->m_wGroup;
    ReleaseRequest(L, r);
    Deliver(L, result, flags, group, record);
    CheckBatchEnd(L);
}

// Runs the type's handler on an entry and records what it built.
// sizeWord: the entry's size word when the request read it (an empty record
// is reported here: no reader says so), UINT32_MAX when not known.
void* Build(LOA_st_Loader* L, int32_t entry, uintptr_t user, uint32_t sizeWord = UINT32_MAX) {
    BIG_st_Reader* reader = L->m_pstReader;
    const uint16_t type = TypeOfEntry(L, entry);
    const LOA_tdpfn_Loader handler = LOA_fn_pfnFindLoader(L, type);
    void* record = nullptr;
    if (!handler) {
        DBG_fn_vError("Loader: no handler for type 0x%04X (key %08X)\n", type, reader->m_pstEntries[entry].m_ulKey);
    } else if (IsRefused(reader->m_pstEntries[entry].m_ulKey)) {
        // Refused before, with its reason: the same bytes would be refused again.
    } else {
        // What the reader says about the record names it; a reader that
        // built nothing without a word is named here, so that no record
        // goes missing from a run unsaid.
        char context[40];
        std::snprintf(context, sizeof context, "key %08X (type 0x%04X)", reader->m_pstEntries[entry].m_ulKey, type);
        const char* outer = DBG_fn_szSetRecordContext(context);
        const uint32_t errors = DBG_fn_ulErrorsOnThisThread();
        const uint8_t old = L->m_bInCallback;
        L->m_bInCallback = 1;
        LOA_st_ReadAccount account;
        account.m_lEntry = entry;
        LOA_st_ReadAccount* const outerAccount = LOA_fn_pstSetReadAccount(&account);
        {
            const OnBehalfOf behalf(L, 0);
            record = handler(entry, LOA_st_LoadContext{user});
        }
        LOA_fn_pstSetReadAccount(outerAccount);
        L->m_bInCallback = old;
        // Built with keys or payload bytes its reader never reached: the
        // record does not read as it was written (a key count one too high
        // takes a payload word for a key and shifts every field after it).
        // What was built is kept, as read, and the record named.
        if (record && account.m_ulReports > 0 && (account.m_ulKeysLeft != 0 || account.m_ulDataLeft != 0))
            DBG_fn_vError("the record does not read as it was written: %zu payload bytes and %u keys are left unread\n",
                          account.m_ulDataLeft, account.m_ulKeysLeft);
        bool refused = !record && DBG_fn_ulErrorsOnThisThread() != errors;
        // Some readers build nothing by design (their record fills another);
        // an empty record is damage all the same, and no reader says so.
        if (!record && !refused && sizeWord == 0) {
            DBG_fn_vError("the record is empty: its size word is 0\n");
            refused = true;
        } else if (!record && !refused && !account.m_bNothingToBuild &&
                   FirstReport(reader->m_pstEntries[entry].m_ulKey)) {
            // A reader that builds nothing on purpose says so; one that said
            // neither that nor why would lose the record without a word. It
            // is named once; asked again, it is read again.
            DBG_fn_vError("its reader built nothing from it and did not say why\n");
        }
        if (refused && g_ulRefusedCount < kReportedKeyCount)
            g_aulRefusedKeys[g_ulRefusedCount++] = reader->m_pstEntries[entry].m_ulKey;
        DBG_fn_szSetRecordContext(outer);
        LOA_fn_bSetEntryAddress(entry, reader, record);
    }
    reader->m_pucDataCursor = nullptr;
    reader->m_pucKeyCursor = nullptr;
    reader->m_pucPayloadStart = nullptr;
    return record;
}

void AfterLoad(LOA_st_Loader* L, int32_t entry, uintptr_t user, uint32_t owner, void* record) {
    if (!record) return;
    const LOA_tdpfn_AfterLoad handler = FindAfterLoad(L, TypeOfEntry(L, entry));
    if (!handler) return;
    const uint8_t old = L->m_bInCallback;
    L->m_bInCallback = 1;
    {
        // It acts for the request that delivered: what it asks for is that
        // request's owner's.
        const OnBehalfOf behalf(L, owner);
        handler(record, entry, user);
    }
    L->m_bInCallback = old;
}

void QueueDataRead(LOA_st_Loader* L, LOA_st_Request* r) {
    BIG_fn_vQueueDataRead(r->m_lEntry, r->m_ulSize, static_cast<uintptr_t>(RequestIndex(L, r)), L->m_lCompletionId);
}

bool LOA_fn_bDeferHeavyLoad(LOA_st_Loader* L, LOA_st_Request* r, uint16_t type);

// Whether an entry's record may go where the asker expects `expected`; a link
// (no type) is judged once it has been followed.
bool TypeFits(LOA_st_Loader* L, int32_t entry, uint16_t expected) {
    const uint16_t type = TypeOfEntry(L, entry);
    if (expected == LOA_k_NoType || type == LOA_k_NoType || type == expected) return true;
    if (FirstReport(L->m_pstReader->m_pstEntries[entry].m_ulKey))
        DBG_fn_vError("Loader: key %08X is a record of type 0x%04X, not of the type 0x%04X asked for\n",
                  L->m_pstReader->m_pstEntries[entry].m_ulKey, type, expected);
    return false;
}

void LOA_fn_vCompleteRequest(LOA_st_Loader* L, LOA_st_Request* r) {
    BIG_st_Reader* reader = L->m_pstReader;
    BIG_st_Entry& entry = reader->m_pstEntries[r->m_lEntry];
    void* record = nullptr;
    if (r->m_uwFlags & LOA_k_Withdrawn) {
        // Its owner gave it up: nothing is built for it or handed over.
        Finish(L, r, nullptr);
        return;
    }
    if (!TypeFits(L, r->m_lEntry, r->m_uwType)) {
        // Reached through a link: nothing is built or handed over.
        Finish(L, r, nullptr);
        return;
    }
    if (entry.m_pvAddress) {
        record = entry.m_pvAddress;
    } else if (r->m_uwFlags & LOA_k_ReadFailed) {
        DBG_fn_vError("Loader: key %08X could not be read\n", entry.m_ulKey);
    } else {
        const uint16_t type = TypeOfEntry(L, r->m_lEntry);
        if (type == LOA_k_NoType) {
            // An entry without type names another key: the request now
            // stands for that one.
            uint32_t size = 0;
            const void* data = BIG_fn_pvReadEntry(r->m_lEntry, &size);
            const BIG_Key target = data && size >= 8 ? ReadWord(data, 1) : BIG_k_NoKey;
            const int32_t linked = target != BIG_k_NoKey ? BIG_fn_lFindKey(reader, target) : -1;
            if (linked < 0) {
                DBG_fn_vError("Loader: key %08X has no type and names no key of the bigfile\n", entry.m_ulKey);
            } else {
                if (++r->m_ucLinks > LOA_k_MaxLinks) {
                    DBG_fn_vError("Loader: key %08X is part of a cycle of links\n", entry.m_ulKey);
                } else {
                    if (r->m_uwFlags & LOA_k_DataReady) --L->m_ulReadyCount;
                    r->m_lEntry = linked;
                    r->m_uwFlags = static_cast<uint16_t>(
                        (r->m_uwFlags & ~(LOA_k_SizeReady | LOA_k_DataQueued | LOA_k_DataReady)) | LOA_k_SizeQueued);
                    if (BIG_fn_bQueueSizeRead(linked, static_cast<uintptr_t>(RequestIndex(L, r)),
                                              L->m_lCompletionId))
                        return;
                    if (!ReportedNoData(L, linked, r->m_uwType) && TypeFits(L, linked, r->m_uwType))
                        record = Build(L, linked, r->m_ulUser);
                }
            }
        } else {
            if ((type == LOA_k_TypeTexture || type == LOA_k_TypeMesh) && LOA_fn_bDeferHeavyLoad(L, r, type)) return;
            record = Build(L, r->m_lEntry, r->m_ulUser, r->m_ulSize);
        }
    }
    AfterLoad(L, r->m_lEntry, r->m_ulUser, r->m_ulOwner, record);
    Finish(L, r, record);
}

// ---- Budget deferral -------------------------------------------------------------------------

LOA_st_Deferred* AppendDeferred(LOA_st_Loader* L, const LOA_st_Request* r) {
    LOA_st_Deferred* d = BAS_fn_pAppend(&L->m_stDeferred);
    d->m_lEntry = r->m_lEntry;
    d->m_ulSize = r->m_ulSize;
    d->m_ulUser = r->m_ulUser;
    d->m_ppvResult = r->m_ppvResult;
    d->m_wGroup = r->m_wGroup;
    d->m_uwFlags = r->m_uwFlags;
    d->m_pvData = nullptr;
    d->m_ulDataSize = 0;
    d->m_fCost = 0.0f;
    d->m_ulOwner = r->m_ulOwner;
    return d;
}

bool LOA_fn_bDeferHeavyLoad(LOA_st_Loader* L, LOA_st_Request* r, uint16_t type) {
    for (uint32_t i = 0; i < L->m_stDeferred.m_ulCount; ++i) {
        if (BAS_fn_pGetElement(&L->m_stDeferred, i)->m_lEntry == r->m_lEntry) {
            AppendDeferred(L, r);
            ReleaseRequest(L, r);
            return true;
        }
    }
    const double t = Now() - L->m_dPassStart;
    if (t < LOA_k_BudgetStart) return false;
    const uint32_t size = BIG_fn_ulReadEntrySize(r->m_lEntry, L->m_pstReader);
    if (uint64_t(L->m_ulDeferredBytes) + size > LOA_k_MaxDeferredBytes) return false;
    const float cost = static_cast<float>(size) * (type == LOA_k_TypeMesh ? LOA_k_MeshCostPerByte : LOA_k_TextureCostPerByte);
    if (t + cost < LOA_k_BudgetEnd) return false;

    uint32_t dataSize = 0;
    const void* data = BIG_fn_pvReadEntry(r->m_lEntry, &dataSize);
    LOA_st_Deferred* d = AppendDeferred(L, r);
    d->m_fCost = cost;
    if (data && dataSize) {
        d->m_pvData = MEM_fn_pvAlloc(dataSize);
        std::memcpy(d->m_pvData, data, dataSize);
        d->m_ulDataSize = dataSize;
    }
    L->m_ulDeferredBytes += d->m_ulDataSize;
    ReleaseRequest(L, r);
    CheckBatchEnd(L);
    return true;
}

void LOA_fn_vProcessDeferred(LOA_st_Loader* L) {
    BIG_st_Reader* reader = L->m_pstReader;
    while (L->m_stDeferred.m_ulCount > 0) {
        const double t = Now() - L->m_dPassStart;
        uint32_t pick = 0;
        if (t >= LOA_k_BudgetStart) {
            pick = L->m_stDeferred.m_ulCount;
            for (uint32_t i = 0; i < L->m_stDeferred.m_ulCount; ++i) {
                const LOA_st_Deferred* d = BAS_fn_pGetElement(&L->m_stDeferred, i);
                if (d->m_fCost > 0.0f && t + d->m_fCost < LOA_k_BudgetEnd) {
                    pick = i;
                    break;
                }
            }
            if (pick == L->m_stDeferred.m_ulCount) return;
        }
        const LOA_st_Deferred record = *BAS_fn_pGetElement(&L->m_stDeferred, pick);
        BAS_fn_vRemoveAtOrdered(&L->m_stDeferred, pick);

        reader->m_pvHandedOverData = record.m_pvData;
        reader->m_ulHandedOverSize = record.m_ulDataSize;
        void* built = Build(L, record.m_lEntry, record.m_ulUser, record.m_ulSize);
        reader->m_pvHandedOverData = nullptr;
        reader->m_ulHandedOverSize = 0;
        MEM_fn_vFree(record.m_pvData);
        L->m_ulDeferredBytes -= record.m_ulDataSize;

        // The later requests of the same entry were parked behind it.
        struct Parked {
            void** result;
            uintptr_t user;
            uint32_t owner;
            uint16_t flags;
            int16_t group;
        };
        AfterLoad(L, record.m_lEntry, record.m_ulUser, record.m_ulOwner, built);
        Deliver(L, record.m_ppvResult, record.m_uwFlags, record.m_wGroup, built);
        for (uint32_t i = pick; i < L->m_stDeferred.m_ulCount;) {
            const LOA_st_Deferred* d = BAS_fn_pGetElement(&L->m_stDeferred, i);
            if (d->m_lEntry != record.m_lEntry) {
                ++i;
                continue;
            }
            const Parked parked{d->m_ppvResult, d->m_ulUser, d->m_ulOwner, d->m_uwFlags, d->m_wGroup};
            BAS_fn_vRemoveAtOrdered(&L->m_stDeferred, i);
            AfterLoad(L, record.m_lEntry, parked.user, parked.owner, built);
            Deliver(L, parked.result, parked.flags, parked.group, built);
        }
        CheckBatchEnd(L);
    }
}

}  // namespace

// ---- Context -------------------------------------------------------------------------------

void LOA_fn_vCreateContext() {
    if (LOA_g_pstLoader) return;
    AIO_g_pstReadQueue = static_cast<AIO_st_ReadQueue*>(MEM_fn_pvAlloc(sizeof(AIO_st_ReadQueue)));
    AIO_fn_vCreateQueue(AIO_g_pstReadQueue);

    void* block = MEM_fn_pvAlloc(sizeof(LOA_st_Loader));
    std::memset(block, 0, sizeof(LOA_st_Loader));
    g_ulReportedCount = 0;
    g_ulRefusedCount = 0;
    LOA_st_Loader* L = new (block) LOA_st_Loader;
    L->m_lOutstandingWork.store(0);
    L->m_bFinishedDue.store(0);
    L->m_pstCurrentGroup = nullptr;
    for (uint32_t i = 0; i < LOA_k_RequestCount; ++i) {
        L->m_astRequests[i].m_lEntry = i + 1 < LOA_k_RequestCount ? static_cast<int32_t>(i + 1) : kNone;
        L->m_astRequests[i].m_uwFlags = LOA_k_Free;
        L->m_astRequests[i].m_wGroup = -1;
    }
    L->m_lFreeRequest = 0;
    for (uint32_t i = 0; i < LOA_k_GroupCount; ++i)
        L->m_astGroups[i].m_lPending = i + 1 < LOA_k_GroupCount ? static_cast<int32_t>(i + 1) : kNone;
    L->m_lFreeGroup = 0;
    BAS_fn_vSetCapacity(&L->m_stDeferred, LOA_k_DeferredReserve);
    BAS_fn_vSetCapacity(&L->m_stFinishedHooks, 1);
    BAS_fn_vSetCapacity(&L->m_stPendingWorkHooks, 1);
    L->m_dPassStart = LOA_k_NothingPending;
    LOA_g_pstLoader = L;
    L->m_lCompletionId = AIO_fn_lRegisterCallback(LOA_fn_vOnReadDone);

    BIG_g_pstReader = static_cast<BIG_st_Reader*>(MEM_fn_pvAlloc(sizeof(BIG_st_Reader)));
    BIG_fn_vInitReader(BIG_g_pstReader);
    BIG_fn_vSetTypeList(BIG_g_pstReader, L->m_auwRegistered, &L->m_ulRegisteredCount);
    BIG_fn_vCreateAlternatives();
    L->m_pstReader = BIG_g_pstReader;
}

void LOA_fn_vDestroyContext() {
    if (LOA_st_Loader* L = LOA_g_pstLoader) {
        for (uint32_t i = 0; i < L->m_stDeferred.m_ulCount; ++i) MEM_fn_vFree(BAS_fn_pGetElement(&L->m_stDeferred, i)->m_pvData);
        BAS_fn_vFreeArray(&L->m_stDeferred);
        BAS_fn_vFreeArray(&L->m_stFinishedHooks);
        BAS_fn_vFreeArray(&L->m_stPendingWorkHooks);
        L->~LOA_st_Loader();
        MEM_fn_vFree(L);
        LOA_g_pstLoader = nullptr;
    }
    if (BIG_g_pstReader) {
        // The handles close here too, so that a context can be made again
        // (tests, tools) without leaking them.
        BIG_fn_vCloseReader(BIG_g_pstReader);
        BIG_fn_vFreeReader(BIG_g_pstReader);
        MEM_fn_vFree(BIG_g_pstReader);
        BIG_g_pstReader = nullptr;
    }
    if (AIO_g_pstReadQueue) {
        AIO_fn_vFreeQueue(AIO_g_pstReadQueue);
        MEM_fn_vFree(AIO_g_pstReadQueue);
        AIO_g_pstReadQueue = nullptr;
    }
    BIG_fn_vDestroyAlternatives();
    BIG_g_pvCurrentData = nullptr;
}

// ---- Type registry -------------------------------------------------------------------------

int32_t LOA_fn_lRegisterLoader(uint16_t uwType, LOA_tdpfn_Loader pfnHandler) {
    LOA_st_Loader* L = LOA_g_pstLoader;
    if (!L || !pfnHandler || uwType == 0 || uwType == LOA_k_NoType) {
        DBG_fn_vError("Loader: registration of type 0x%04X refused\n", uwType);
        return -1;
    }
    if (L->m_ulRegisteredCount >= LOA_k_MaxRegistrations) {
        DBG_fn_vError("Loader: registration list full, type 0x%04X not registered\n", uwType);
        return -1;
    }
    for (LOA_st_RegistrySlot& s : L->m_astRegistry[Bucket(uwType)]) {
        if (s.m_pfnHandler) continue;
        s.m_pfnHandler = pfnHandler;
        s.m_uwType = uwType;
        L->m_auwRegistered[L->m_ulRegisteredCount] = uwType;
        return static_cast<int32_t>(L->m_ulRegisteredCount++);
    }
    DBG_fn_vError("Loader: registry bucket %u full, type 0x%04X not registered\n", Bucket(uwType), uwType);
    return -1;
}

LOA_tdpfn_Loader LOA_fn_pfnFindLoader(const LOA_st_Loader* pstLoader, uint16_t uwType) {
    if (!pstLoader) return nullptr;
    for (const LOA_st_RegistrySlot& s : pstLoader->m_astRegistry[Bucket(uwType)]) {
        if (s.m_uwType == uwType) return s.m_pfnHandler;
        if (s.m_uwType == 0) break;
    }
    return nullptr;
}

void LOA_fn_vRegisterAfterLoad(uint16_t uwType, LOA_tdpfn_AfterLoad pfnHandler) {
    LOA_st_Loader* L = LOA_g_pstLoader;
    if (!L || !pfnHandler || uwType == 0) return;
    for (LOA_st_AfterLoadSlot& s : L->m_astAfterLoad[Bucket(uwType)]) {
        if (s.m_pfnHandler) continue;
        s.m_pfnHandler = pfnHandler;
        s.m_uwType = uwType;
        return;
    }
    DBG_fn_vError("Loader: after-load bucket %u full, type 0x%04X not registered\n", Bucket(uwType), uwType);
}

// ---- Requests ----------------------------------------------------------------------------------

bool LOA_fn_bRequestLoad(BIG_Key ulKey, uint16_t uwFlags, uintptr_t ulUser, void** ppvResult) {
    return LOA_fn_bRequestLoadAs(ulKey, LOA_k_NoType, uwFlags, ulUser, ppvResult);
}

bool LOA_fn_bRequestLoadAsOneOf(BIG_Key ulKey, const uint16_t* puwTypes, uint32_t ulCount, uint16_t uwFlags,
                                uintptr_t ulUser, void** ppvResult) {
    LOA_st_Loader* L = LOA_g_pstLoader;
    uint16_t asked = ulCount && puwTypes ? puwTypes[0] : LOA_k_NoType;
    const int32_t entry = L && ulKey != BIG_k_NoKey ? BIG_fn_lFindKey(L->m_pstReader, ulKey) : -1;
    if (entry >= 0) {
        const uint16_t type = TypeOfEntry(L, entry);
        if (type == LOA_k_NoType || std::find(puwTypes, puwTypes + ulCount, type) != puwTypes + ulCount)
            asked = type;
    }
    return LOA_fn_bRequestLoadAs(ulKey, asked, uwFlags, ulUser, ppvResult);
}

bool LOA_fn_bKeyIsOfType(BIG_Key ulKey, uint16_t uwType) {
    LOA_st_Loader* L = LOA_g_pstLoader;
    if (!L || ulKey == BIG_k_NoKey || ulKey == 0) return false;
    const int32_t entry = BIG_fn_lFindKey(L->m_pstReader, ulKey);
    if (entry < 0) {
        if (FirstReport(ulKey))
            DBG_fn_vError("Loader: key %08X (a record of type 0x%04X) is not in the bigfile\n", ulKey, uwType);
        return false;
    }
    const uint16_t type = TypeOfEntry(L, entry);
    if (type != uwType) {
        if (FirstReport(ulKey))
            DBG_fn_vError("Loader: key %08X is a record of type 0x%04X, not of the type 0x%04X asked for\n", ulKey,
                          type, uwType);
        return false;
    }
    return !ReportedNoData(L, entry, uwType);
}

bool LOA_fn_bRequestLoadAs(BIG_Key ulKey, uint16_t uwType, uint16_t uwFlags, uintptr_t ulUser, void** ppvResult) {
    LOA_st_Loader* L = LOA_g_pstLoader;
    int32_t entry = L && ulKey != BIG_k_NoKey ? BIG_fn_lFindKey(L->m_pstReader, ulKey) : -1;
    if (entry < 0 && L && ulKey != BIG_k_NoKey && ulKey != 0 && FirstReport(ulKey)) {
        // A record naming a key its bigfile lacks: what it would have loaded
        // is missing from the run.
        if (uwType == LOA_k_NoType)
            DBG_fn_vError("Loader: key %08X is not in the bigfile\n", ulKey);
        else
            DBG_fn_vError("Loader: key %08X (a record of type 0x%04X) is not in the bigfile\n", ulKey, uwType);
    }
    if (entry >= 0 && !TypeFits(L, entry, uwType)) entry = -1;
    if (entry < 0) {
        if (ppvResult) *ppvResult = nullptr;
        if (L) EndForGroup(L);
        return false;
    }
    void* address = L->m_pstReader->m_pstEntries[entry].m_pvAddress;
    const bool afterLoad = address && FindAfterLoad(L, TypeOfEntry(L, entry));
    if (address && !afterLoad) {
        if (ppvResult) *ppvResult = address;
        if (uwFlags & LOA_k_AddReference) ++*static_cast<uint16_t*>(address);
        EndForGroup(L);
        return true;
    }
    if (L->m_lFreeRequest < 0) {
        DBG_fn_vError("Loader: %u requests pending, key %08X refused\n", L->m_ulPendingCount, ulKey);
        if (ppvResult) *ppvResult = nullptr;
        EndForGroup(L);
        return false;
    }
    const int32_t index = L->m_lFreeRequest;
    LOA_st_Request* r = &L->m_astRequests[index];
    L->m_lFreeRequest = r->m_lEntry;
    ++L->m_ulPendingCount;
    r->m_lEntry = entry;
    r->m_ulSize = 0;
    r->m_ulUser = ulUser;
    r->m_ppvResult = ppvResult;
    r->m_uwFlags = uwFlags & LOA_k_AddReference;
    r->m_ucLinks = 0;
    r->m_uwType = uwType;
    r->m_ulOwner = L->m_ulCurrentOwner;
    r->m_wGroup = AttachGroup(L);
    if (afterLoad) {
        // Loaded already: the next pass hands it over through the after-load handler.
        r->m_uwFlags |= LOA_k_DataReady;
        ++L->m_ulReadyCount;
        return true;
    }
    r->m_uwFlags |= LOA_k_SizeQueued;
    if (!BIG_fn_bQueueSizeRead(entry, static_cast<uintptr_t>(index), L->m_lCompletionId)) {
        ReportedNoData(L, entry, uwType);
        // Refused like an absent key: nothing was loaded, so no batch ends
        // here. Ending one would run the finished hooks for nothing, and
        // twice when the caller is a group function run by a delivery whose
        // own batch check follows.
        const int16_t group = r->m_wGroup;
        ReleaseRequest(L, r);
        if (ppvResult) *ppvResult = nullptr;
        LowerGroup(L, group);
        return false;
    }
    return true;
}

void LOA_fn_vSetGroupCallback(int32_t lCount, LOA_tdpfn_GroupFunction pfnFunction, uintptr_t ulArg0,
                              uintptr_t ulArg1, uintptr_t ulArg2, uintptr_t ulArg3) {
    LOA_st_Loader* L = LOA_g_pstLoader;
    if (!L) return;
    // Requests still owed to the group being replaced will never come: they
    // count as done, so that its function still runs.
    if (LOA_st_Group* old = L->m_pstCurrentGroup) {
        const int32_t owed = L->m_lAttachCount;
        L->m_pstCurrentGroup = nullptr;
        L->m_lAttachCount = 0;
        old->m_lPending -= owed - 1;
        LowerGroup(L, static_cast<int32_t>(old - L->m_astGroups));
    }
    if (lCount <= 0 || L->m_lFreeGroup < 0) {
        if (lCount > 0) DBG_fn_vError("Loader: %u groups open, a group runs at once\n", L->m_ulGroupCount);
        const uint8_t old = L->m_bInCallback;
        L->m_bInCallback = 1;
        if (pfnFunction) pfnFunction(ulArg0, ulArg1, ulArg2, ulArg3);
        L->m_bInCallback = old;
        return;
    }
    LOA_st_Group* g = &L->m_astGroups[L->m_lFreeGroup];
    L->m_lFreeGroup = g->m_lPending;
    ++L->m_ulGroupCount;
    g->m_pfnFunction = pfnFunction;
    g->m_lPending = lCount;
    g->m_aulArgs[0] = ulArg0;
    g->m_aulArgs[1] = ulArg1;
    g->m_aulArgs[2] = ulArg2;
    g->m_aulArgs[3] = ulArg3;
    g->m_ulOwner = L->m_ulCurrentOwner;
    L->m_pstCurrentGroup = g;
    L->m_lAttachCount = lCount;
}

LOA_st_Group* LOA_fn_pOpenLoadGroup(LOA_tdpfn_GroupFunction pfnFunction, uintptr_t ulArgument, int32_t lCount,
                                    uintptr_t ulExtra) {
    LOA_fn_vSetGroupCallback(lCount, pfnFunction, ulArgument, ulExtra, 0, 0);
    return LOA_g_pstLoader ? LOA_g_pstLoader->m_pstCurrentGroup : nullptr;
}

void LOA_fn_vOpenLoadGroup(LOA_tdpfn_GroupFunction pfnFunction, int32_t lCount, uintptr_t ulArg0, uintptr_t ulArg1,
                           uintptr_t ulArg2, uintptr_t ulArg3) {
    LOA_fn_vSetGroupCallback(lCount, pfnFunction, ulArg0, ulArg1, ulArg2, ulArg3);
}

// ---- Owners -----------------------------------------------------------------------------------

LOA_st_OwnerScope LOA_fn_stBeginOwner() {
    LOA_st_Loader* L = LOA_g_pstLoader;
    if (!L) return {0, 0};
    if (++L->m_ulLastOwner == 0) ++L->m_ulLastOwner;
    const LOA_st_OwnerScope scope{L->m_ulLastOwner, L->m_ulCurrentOwner};
    L->m_ulCurrentOwner = scope.m_ulOwner;
    return scope;
}

void LOA_fn_vEndOwner(const LOA_st_OwnerScope& roScope) {
    if (LOA_st_Loader* L = LOA_g_pstLoader) L->m_ulCurrentOwner = roScope.m_ulOuter;
}

uint32_t LOA_fn_ulWithdrawOwner(uint32_t ulOwner) {
    LOA_st_Loader* L = LOA_g_pstLoader;
    if (!L || ulOwner == 0) return 0;
    uint32_t withdrawn = 0;
    // A request keeps its slot until it completes: a read in flight names
    // the slot, and a slot freed now could be taken by another request
    // before that read comes back. It completes in a later pass with
    // nothing; its group is lowered then, as for any request.
    uint32_t seen = 0;
    for (uint32_t i = 0; i < LOA_k_RequestCount && seen < L->m_ulPendingCount; ++i) {
        LOA_st_Request& r = L->m_astRequests[i];
        if (r.m_uwFlags & LOA_k_Free) continue;
        ++seen;
        if (r.m_ulOwner != ulOwner || (r.m_uwFlags & LOA_k_Withdrawn)) continue;
        r.m_ppvResult = nullptr;
        r.m_ulUser = 0;
        r.m_uwFlags = static_cast<uint16_t>((r.m_uwFlags & ~LOA_k_AddReference) | LOA_k_Withdrawn);
        ++withdrawn;
    }
    // A record put off for a later pass is still built there (the requests
    // parked behind it wait for it), but delivers nowhere.
    for (uint32_t i = 0; i < L->m_stDeferred.m_ulCount; ++i) {
        LOA_st_Deferred* d = BAS_fn_pGetElement(&L->m_stDeferred, i);
        if (d->m_ulOwner != ulOwner || (d->m_uwFlags & LOA_k_Withdrawn)) continue;
        d->m_ppvResult = nullptr;
        d->m_ulUser = 0;
        d->m_uwFlags = static_cast<uint16_t>((d->m_uwFlags & ~LOA_k_AddReference) | LOA_k_Withdrawn);
        ++withdrawn;
    }
    // A group's arguments name what the owner gave up: its function must not
    // run. The group itself stays until its requests are done.
    for (LOA_st_Group& g : L->m_astGroups) {
        if (g.m_ulOwner != ulOwner || !g.m_pfnFunction) continue;
        g.m_pfnFunction = nullptr;
        std::memset(g.m_aulArgs, 0, sizeof(g.m_aulArgs));
        ++withdrawn;
    }
    // A group still taking requests takes no more: the requests it was owed
    // count as done, as when a group is replaced.
    if (LOA_st_Group* g = L->m_pstCurrentGroup; g && g->m_ulOwner == ulOwner) {
        const int32_t owed = L->m_lAttachCount;
        L->m_pstCurrentGroup = nullptr;
        L->m_lAttachCount = 0;
        g->m_lPending -= owed - 1;
        LowerGroup(L, static_cast<int32_t>(g - L->m_astGroups));
    }
    return withdrawn;
}

// ---- Read completion ---------------------------------------------------------------------------

void LOA_fn_vOnReadDone(void* pvData, uint32_t, uint32_t, uintptr_t ulUser) {
    LOA_st_Loader* L = LOA_g_pstLoader;
    if (!L || ulUser >= LOA_k_RequestCount) return;
    LOA_st_Request* r = &L->m_astRequests[ulUser];
    if (r->m_uwFlags & LOA_k_Free) return;
    const bool later = L->m_bInCallback || (L->m_pstReader && L->m_pstReader->m_ucBusy);
    if (!pvData) {
        // The read failed: the request completes with nothing.
        r->m_uwFlags = static_cast<uint16_t>((r->m_uwFlags & ~(LOA_k_SizeQueued | LOA_k_DataQueued | LOA_k_SizeReady)) |
                                             LOA_k_ReadFailed);
        if (later) {
            if (!(r->m_uwFlags & LOA_k_DataReady)) ++L->m_ulReadyCount;
            r->m_uwFlags |= LOA_k_DataReady;
        } else {
            LOA_fn_vCompleteRequest(L, r);
        }
        return;
    }
    if (r->m_uwFlags & LOA_k_SizeQueued) {
        r->m_ulSize = ReadWord(pvData, 0);
        r->m_uwFlags &= static_cast<uint16_t>(~LOA_k_SizeQueued);
        if (later) {
            r->m_uwFlags |= LOA_k_SizeReady;
            ++L->m_ulReadyCount;
        } else if (r->m_ulSize == 0 || (r->m_uwFlags & LOA_k_Withdrawn)) {
            LOA_fn_vCompleteRequest(L, r);
        } else {
            r->m_uwFlags |= LOA_k_DataQueued;
            QueueDataRead(L, r);
        }
        return;
    }
    if (later) {
        r->m_uwFlags = static_cast<uint16_t>((r->m_uwFlags & ~LOA_k_DataQueued) | LOA_k_DataReady);
        ++L->m_ulReadyCount;
    } else {
        LOA_fn_vCompleteRequest(L, r);
    }
}

// ---- Driving -----------------------------------------------------------------------------------

void LOA_fn_vProcessRequests(LOA_st_Loader* L, bool bIssue) {
    if (!L) return;
    RunDueFinishedHooks(L);
    L->m_dPassStart = Now();
    AIO_fn_vPoll();

    while (L->m_ulReadyCount > 0) {
        bool handled = false;
        uint32_t seen = 0;
        for (uint32_t i = 0; i < LOA_k_RequestCount && seen < L->m_ulPendingCount && L->m_ulReadyCount > 0; ++i) {
            LOA_st_Request* r = &L->m_astRequests[i];
            if (r->m_uwFlags & LOA_k_Free) continue;
            ++seen;
            if (r->m_uwFlags & LOA_k_SizeReady) {
                handled = true;
                r->m_uwFlags = static_cast<uint16_t>((r->m_uwFlags & ~LOA_k_SizeReady) | LOA_k_DataQueued);
                --L->m_ulReadyCount;
                if (r->m_ulSize == 0 || (r->m_uwFlags & LOA_k_Withdrawn)) {
                    LOA_fn_vCompleteRequest(L, r);
                } else {
                    QueueDataRead(L, r);
                }
            } else if (r->m_uwFlags & LOA_k_DataReady) {
                handled = true;
                LOA_fn_vCompleteRequest(L, r);
            }
        }
        if (!handled) {
            // No request waits for the pass: the count has lost track, and
            // walking again would never end.
            DBG_fn_vError("Loader: %u ready requests counted, none found\n", L->m_ulReadyCount);
            L->m_ulReadyCount = 0;
        }
    }

    if (bIssue) AIO_fn_vIssueNextRead();

    if (L->m_stDeferred.m_ulCount > 0) {
        if (L->m_ulPendingCount == 0) L->m_dPassStart = LOA_k_NothingPending;
        LOA_fn_vProcessDeferred(L);
    }
}

bool LOA_fn_bBusy() {
    const LOA_st_Loader* L = LOA_g_pstLoader;
    return L && (L->m_ulPendingCount > 0 || L->m_stDeferred.m_ulCount > 0 || L->m_lOutstandingWork.load() > 0);
}

void LOA_fn_vFlush() {
    LOA_st_Loader* L = LOA_g_pstLoader;
    if (!L) return;
    while (LOA_fn_bBusy()) LOA_fn_vProcessRequests(L, true);
    RunDueFinishedHooks(L);
}

// ---- Hooks ---------------------------------------------------------------------------------------

void LOA_fn_vAddFinishedHook(LOA_tdpfn_FinishedHook pfnHook) {
    if (LOA_g_pstLoader && pfnHook) BAS_fn_ulAddUnique(&LOA_g_pstLoader->m_stFinishedHooks, &pfnHook);
}

void LOA_fn_vAddEndOfLoadCallback(LOA_tdpfn_FinishedHook pfnHook) { LOA_fn_vAddFinishedHook(pfnHook); }

void LOA_fn_vAddPendingWorkHook(LOA_tdpfn_PendingWorkHook pfnHook) {
    if (LOA_g_pstLoader && pfnHook) BAS_fn_ulAddUnique(&LOA_g_pstLoader->m_stPendingWorkHooks, &pfnHook);
}

void LOA_fn_vEndExternalWork() {
    LOA_st_Loader* L = LOA_g_pstLoader;
    if (!L) return;
    int32_t work = L->m_lOutstandingWork.load();
    do {
        if (work <= 0) {
            DBG_fn_vError("Loader: an outside job ended that was never announced\n");
            return;
        }
        // The finished hooks change main-thread state: they run in the next
        // pass. Raised before the count can reach zero: raised after, a flush
        // that saw zero in between ended without running them.
        if (work == 1) L->m_bFinishedDue.store(1);
    } while (!L->m_lOutstandingWork.compare_exchange_weak(work, work - 1));
}

// ---- Start-up ------------------------------------------------------------------------------------

void LOA_fn_vLoadAlternatives() {
    LOA_st_Loader* L = LOA_g_pstLoader;
    if (!L || BIG_fn_lFindKey(L->m_pstReader, BIG_k_AlternativesKey) < 0) return;
    void* record = nullptr;
    // The table is read as a word list: a record of another type under its
    // key (damaged data) leaves the bigfile without alternatives.
    LOA_fn_bRequestLoadAs(BIG_k_AlternativesKey, BIG_k_WordListType, 0, 0, &record);
    LOA_fn_vFlush();
    if (!record) return;
    BIG_fn_vDestroyAlternatives();
    BIG_g_pstAlternatives = static_cast<BIG_st_WordList*>(record);
}

// ---- Relocation ------------------------------------------------------------------------------------

void LOA_fn_vMoveResultAddresses(const void* pvOld, size_t ulSize, void* pvNew) {
    LOA_st_Loader* L = LOA_g_pstLoader;
    if (!L || !pvOld || ulSize == 0) return;
    // Records are freed far more often than loads are pending.
    if (L->m_ulPendingCount == 0 && L->m_stDeferred.m_ulCount == 0) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(pvOld);
    auto move = [&](void**& result, uint16_t& flags) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(result);
        if (!result || at < start || at - start >= ulSize) return;
        if (pvNew) {
            result = reinterpret_cast<void**>(static_cast<uint8_t*>(pvNew) + (at - start));
        } else {
            // Nobody would ever give the reference back.
            result = nullptr;
            flags = static_cast<uint16_t>(flags & ~LOA_k_AddReference);
        }
    };
    for (LOA_st_Request& r : L->m_astRequests)
        if (!(r.m_uwFlags & LOA_k_Free)) move(r.m_ppvResult, r.m_uwFlags);
    for (uint32_t i = 0; i < L->m_stDeferred.m_ulCount; ++i) {
        LOA_st_Deferred* d = BAS_fn_pGetElement(&L->m_stDeferred, i);
        move(d->m_ppvResult, d->m_uwFlags);
    }
}

void LOA_fn_vRelocate() {
    MEM_fn_vRelocate(LOA_g_pstLoader);
    if (LOA_st_Loader* L = LOA_g_pstLoader; L && MEM_fn_bBeginRelocation(L)) {
        MEM_fn_vRelocate(L->m_pstReader);
        MEM_fn_vRelocate(L->m_pstCurrentGroup);
        BAS_fn_vRelocateArrayData(&L->m_stFinishedHooks);
        BAS_fn_vRelocateArrayData(&L->m_stPendingWorkHooks);
        auto relocateWord = [](uintptr_t& word) {
            void* p = reinterpret_cast<void*>(word);
            MEM_fn_vRelocatePointer(&p);
            word = reinterpret_cast<uintptr_t>(p);
        };
        for (LOA_st_Request& r : L->m_astRequests) {
            if (r.m_uwFlags & LOA_k_Free) continue;
            relocateWord(r.m_ulUser);
            MEM_fn_vRelocate(r.m_ppvResult);
            if (r.m_ppvResult) MEM_fn_vRelocatePointer(r.m_ppvResult);
        }
        for (LOA_st_Group& g : L->m_astGroups) {
            if (!g.m_pfnFunction) continue;
            for (uintptr_t& a : g.m_aulArgs) relocateWord(a);
        }
        BAS_fn_vRelocateArrayData(&L->m_stDeferred);
        for (uint32_t i = 0; i < L->m_stDeferred.m_ulCount; ++i) {
            LOA_st_Deferred* d = BAS_fn_pGetElement(&L->m_stDeferred, i);
            MEM_fn_vRelocatePointer(&d->m_pvData);
            relocateWord(d->m_ulUser);
            MEM_fn_vRelocate(d->m_ppvResult);
        }
    }
    if (BIG_g_pstReader) BIG_fn_vRelocateReader(BIG_g_pstReader);
    if (AIO_g_pstReadQueue) AIO_fn_vRelocate(&AIO_g_pstReadQueue);
    BIG_fn_vRelocateAlternatives();
}
