/*
 * Keeps a table of watches on game objects and runs an AI procedure when a watch's condition
 * holds. Parameters are first staged by kind, then adding an entry copies them into a run of slots
 * from a shared pool and empties the stage. The update walks the table from the newest entry down
 * and makes each one current in turn; the parameter, result and state accessors work on that
 * current entry, so conditions and procedures need no arguments. Once the walk is over, posted
 * sequence events are sent as AI messages or played as sounds. The state lives in one global
 * context, and removals during the walk must keep its current index and pointer right.
 */
#include "ai/runtime/AI_MenuContext.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "ai/runtime/detail/AI_MenuFire.h"
#include "ai/runtime/detail/AI_Message.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

AI_st_MenuContext* AI_g_pstMenuContext = nullptr;
AI_st_MenuCounts AI_g_stMenuCounts = {};
namespace {
// Without the object module an actor has no event list (its mark stays).
int32_t AI_fn_lNoSequenceEvents(OBJ_cl_GameObject*) { return -1; }
// Without the animation module no value falls below a limit.
float AI_fn_fNoAnimationValue(const ACT_st_AnimComponent*) { return std::numeric_limits<float>::infinity(); }

// Builds the table at compile time: the macro list fills each field with its default, then the two
// services whose neutral answer is a particular value get their own functions.
constexpr AI_st_MenuServices AI_fn_stDefaultMenuServices() {
    AI_st_MenuServices t = {AI_MENU_SERVICES(ENG_SERVICE_DEFAULT, AI_st_MenuServices)};
    t.m_pfnSequenceEventCount = &AI_fn_lNoSequenceEvents;
    t.m_pfnAnimationValue = &AI_fn_fNoAnimationValue;
    return t;
}
}  // namespace

extern constexpr AI_st_MenuServices AI_k_stDefaultMenuServices = AI_fn_stDefaultMenuServices();
// constinit makes this a compile-time copy, so code that runs in static constructors already finds
// the defaults here and not null pointers.
constinit AI_st_MenuServices AI_g_stMenuServices = AI_k_stDefaultMenuServices;
int32_t AI_g_lSequenceEventIndex = -1;
OBJ_cl_GameObject* AI_g_pSequenceEventActor = nullptr;

namespace {

constexpr float kMaxFrameTime = 0.2f;
constexpr uint32_t kSequenceTable = 7;
constexpr uint32_t kMessageLimit = 1000;
// A sound-event atom's description goes to message 0 as a 16-byte value.
constexpr uint32_t kSoundDescriptionSize = 16;

AI_st_MenuContext* Ctx() { return AI_g_pstMenuContext; }

// One byte holds two counts: 0x21 means 1 vector (low half) and 2 extra words (high half).
uint32_t VectorCount(uint8_t packed) { return packed & 0x0F; }
uint32_t ExtraCount(uint8_t packed) { return packed >> 4; }

// The number of pool slots an entry's parameters take, with three slots for a vector. 2 integers,
// 1 float, 1 object and a packed count of 0x21 give 2 + 1 + 1 + 3 + 2 = 9. The state slot is not
// part of the run and is freed separately.
uint32_t RunLength(const AI_st_MenuEntry& e) {
    return uint32_t(e.m_ucIntCount) + e.m_ucFloatCount + e.m_ucObjectCount + 3 * VectorCount(e.m_ucPackedCount) +
           ExtraCount(e.m_ucPackedCount);
}

// Going through uint32_t avoids sign extension: -1 is stored as 0xFFFFFFFF with the upper half of
// a 64-bit slot clear, and SlotInt turns it back into -1.
uintptr_t IntSlot(int32_t v) { return static_cast<uintptr_t>(static_cast<uint32_t>(v)); }
int32_t SlotInt(uintptr_t s) { return static_cast<int32_t>(static_cast<uint32_t>(s)); }
// Keeps the float's bit pattern, not its numeric value, so fractions and negative values come back
// unchanged.
uintptr_t FloatSlot(float f) { return static_cast<uintptr_t>(std::bit_cast<uint32_t>(f)); }
float SlotFloat(uintptr_t s) { return std::bit_cast<float>(static_cast<uint32_t>(s)); }

bool BitSet(const AI_st_MenuContext* c, uint32_t i) { return (c->m_aulSlotMap[i / 32] >> (i % 32)) & 1u; }
void SetBits(AI_st_MenuContext* c, uint32_t first, uint32_t n, bool on) {
    for (uint32_t i = first; i < first + n; ++i) {
        const uint32_t bit = 1u << (i % 32);
        if (on) c->m_aulSlotMap[i / 32] |= bit;
        else c->m_aulSlotMap[i / 32] &= ~bit;
    }
}

// The first run of n clear bits below `mark`, scanning upwards from bit 0.
bool FirstFit(const AI_st_MenuContext* c, uint32_t mark, uint32_t n, uint32_t* pulFirst) {
    // Counts the clear bits directly before i, carried across word borders, so a free run begins
    // at i - run. With n = 2, mark = 5 and the lowest word 0b10011, the two set bits move i to 2,
    // two clear bits follow, and the result is 2.
    uint32_t run = 0;
    for (uint32_t i = 0; i < mark;) {
        const uint32_t shift = i % 32;
        // A step stops at the end of the word or at the mark, whichever comes first; bits past
        // either must not be counted.
        const uint32_t span = std::min(32 - shift, mark - i);
        const uint32_t bits = c->m_aulSlotMap[i / 32] >> shift;
        if (bits & 1u) {
            run = 0;
            // The whole block of set bits is skipped at once. Any shorter free run before it has
            // been given up by resetting run.
            i += std::min<uint32_t>(static_cast<uint32_t>(std::countr_one(bits)), span);
            continue;
        }
        // countr_zero gives 32 for a word with no set bits left, which the span cuts down to the
        // bits that really belong to this step.
        const uint32_t clear = std::min<uint32_t>(static_cast<uint32_t>(std::countr_zero(bits)), span);
        if (run + clear >= n) {
            *pulFirst = i - run;
            return true;
        }
        run += clear;
        i += clear;
    }
    return false;
}

// The count is one more than the position of the last value that is not the
// absent one; the first value always counts.
template <class T, size_t N>
uint8_t StagedCount(const T (&values)[N], T absent) {
    // Only trailing absent values are dropped: 5, -1, 7, -1, -1, -1 counts 3, and the -1 in the
    // middle is kept as a value.
    uint8_t n = N;
    while (n > 1 && values[n - 1] == absent) --n;
    return n;
}

// The counts alone decide what is staged, so the old values can stay in the arrays.
void ClearStage(AI_st_MenuContext* c) {
    c->m_stStage.m_ucIntCount = 0;
    c->m_stStage.m_ucFloatCount = 0;
    c->m_stStage.m_ucObjectCount = 0;
    c->m_stStage.m_ucPackedCount = 0;
}

// This record stands in when no entry is current. Its zero counts make the parameter readers
// return their absent values, and its id and condition of 0xFFFFFFFF read as -1.
void SetNoEntry(AI_st_MenuContext* c) {
    AI_st_MenuEntry& n = c->m_stNoEntry;
    std::memset(&n, 0, sizeof(n));
    n.m_ulCondition = 0xFFFFFFFFu;
    n.m_pOwner = nullptr;
    n.m_wFires = -1;
    n.m_fLifetime = -1.0f;
    n.m_ulId = 0xFFFFFFFFu;
}

void PointAtNoEntry(AI_st_MenuContext* c) {
    c->m_pstCurrentEntry = &c->m_stNoEntry;
    c->m_lCurrentIndex = -1;
}

const AI_st_MenuEntry* Current() {
    AI_st_MenuContext* c = Ctx();
    return c ? c->m_pstCurrentEntry : nullptr;
}

// Slot of parameter k of a kind, or null when absent.
const uintptr_t* ParamSlot(const AI_st_MenuEntry* e, uint32_t offset) {
    // Makes no check of its own: callers first compare their index with the entry's count, and a
    // non-null entry from Current() implies that the context exists.
    return &Ctx()->m_aulSlots[e->m_uwFirstSlot + offset];
}

}  // namespace

float AI_fn_fMenuFrameTime() {
    if (!TIM_g_pstTimer) return 0.0f;
    const float dt = TIM_g_pstTimer->m_fRawFrameDelta;
    return dt > kMaxFrameTime ? kMaxFrameTime : dt;
}

// ---- Life cycle ------------------------------------------------------------------------

AI_st_MenuContext* AI_fn_pNewMenuContext() {
    // MEM_fn_pvAlloc takes the allocation mutex.
    auto* c = static_cast<AI_st_MenuContext*>(MEM_fn_pvAlloc(sizeof(AI_st_MenuContext)));
    // Init does not touch the entry records or the slot values, so they get their zeros here.
    std::memset(c, 0, sizeof(*c));
    AI_fn_vInitMenuContext(c);
    return c;
}

void AI_fn_vFreeMenuContext(AI_st_MenuContext* pstContext) {
    if (pstContext) MEM_fn_vFree(pstContext);
}

// Also serves to restart a context in use: a zero entry count and an empty slot map drop the old
// entries without visiting them. Ids start at 1 again, so an id kept from before has no meaning
// afterwards.
void AI_fn_vInitMenuContext(AI_st_MenuContext* c) {
    if (!c) return;
    SetNoEntry(c);
    PointAtNoEntry(c);
    c->m_lEntryCount = 0;
    c->m_lNextId = 1;
    ClearStage(c);
    std::memset(&c->m_stResults, 0, sizeof(c->m_stResults));
    c->m_ucInterruptedProcedure = 0;
    c->m_ucRequestedProcedure = AI_k_MenuNoProcedure;
    AI_fn_vClearMenuContextSlots(c);
    AI_fn_vFillConditionTable(c);
}

void AI_fn_vReinitMenuContext() { AI_fn_vInitMenuContext(Ctx()); }

void AI_fn_vFillConditionTable(AI_st_MenuContext* c) {
    // Ids that the list does not name must stay null, because adding an entry tests for null to
    // refuse a condition without a function.
    std::memset(c->m_apfnConditions, 0, sizeof(c->m_apfnConditions));
    uint32_t count = 0;
    const AI_st_MenuConditionPair* list = AI_fn_pMenuConditionList(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (list[i].m_ulId < AI_k_MenuConditionCount) c->m_apfnConditions[list[i].m_ulId] = list[i].m_pfnCondition;
}

// Passes the context's object pointers and its pointer to the current entry to the memory module
// for relocation. A new pointer field in the context, the stage, the results or an entry has to be
// added here too.
void AI_fn_vRelocateMenuContext(AI_st_MenuContext* c) {
    if (!c || !MEM_fn_bBeginRelocation(c)) return;
    for (uint32_t i = 0; i < c->m_stStage.m_ucObjectCount && i < AI_k_MenuStageScalars; ++i)
        MEM_fn_vRelocate(c->m_stStage.m_apObjects[i]);
    for (uint32_t i = 0; i < c->m_stResults.m_ucObjectCount && i < AI_k_MenuResultObjects; ++i)
        MEM_fn_vRelocate(c->m_stResults.m_apObjects[i]);
    for (int32_t i = 0; i < c->m_lEntryCount; ++i) {
        AI_st_MenuEntry& e = c->m_astEntries[i];
        MEM_fn_vRelocate(e.m_pOwner);
        // Objects follow the integers and floats in a run: with first slot 10, 2 integers and 1
        // float they start at slot 13. The other slots hold plain numbers and must not be treated
        // as pointers.
        const uint32_t first = e.m_uwFirstSlot + e.m_ucIntCount + e.m_ucFloatCount;
        for (uint32_t k = 0; k < e.m_ucObjectCount && first + k < AI_k_MenuSlotCount; ++k)
            MEM_fn_vRelocatePointer(reinterpret_cast<void**>(&c->m_aulSlots[first + k]));
    }
    // This pointer leads into the context itself, either to the entry array or to the no-entry
    // record.
    MEM_fn_vRelocate(c->m_pstCurrentEntry);
    MEM_fn_vRelocate(c->m_stNoEntry.m_pOwner);
}

void AI_fn_vClearMenuRequests(AI_st_MenuContext* c) {
    if (!c) return;
    const AI_st_MenuParams& s = c->m_stStage;
    if (s.m_ucIntCount | s.m_ucFloatCount | s.m_ucObjectCount | s.m_ucPackedCount) ClearStage(c);
}

// ---- Staging -------------------------------------------------------------------------------

void AI_fn_vStageMenuInts(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    if (!Ctx()) return;
    AI_st_MenuParams& s = Ctx()->m_stStage;
    const int32_t v[AI_k_MenuStageScalars] = {a, b, c, d, e, f};
    std::memcpy(s.m_alInts, v, sizeof(v));
    // Dropping trailing -1 values loses nothing, since AI_fn_lMenuInt returns -1 for an index past
    // the count. Floats with -1 and objects with null work the same way.
    s.m_ucIntCount = StagedCount(v, -1);
}

void AI_fn_vStageMenuFloats(float a, float b, float c, float d, float e, float f) {
    if (!Ctx()) return;
    AI_st_MenuParams& s = Ctx()->m_stStage;
    const float v[AI_k_MenuStageScalars] = {a, b, c, d, e, f};
    std::memcpy(s.m_afFloats, v, sizeof(v));
    s.m_ucFloatCount = StagedCount(v, -1.0f);
}

void AI_fn_vStageMenuObjects(OBJ_cl_GameObject* a, OBJ_cl_GameObject* b, OBJ_cl_GameObject* c,
                             OBJ_cl_GameObject* d, OBJ_cl_GameObject* e, OBJ_cl_GameObject* f) {
    if (!Ctx()) return;
    AI_st_MenuParams& s = Ctx()->m_stStage;
    OBJ_cl_GameObject* const v[AI_k_MenuStageScalars] = {a, b, c, d, e, f};
    for (uint32_t i = 0; i < AI_k_MenuStageScalars; ++i) s.m_apObjects[i] = v[i];
    s.m_ucObjectCount = StagedCount(v, static_cast<OBJ_cl_GameObject*>(nullptr));
}

// A null vector before the last given one is stored as three zeros, and so is a null first vector,
// which still counts. Trailing nulls after the first are not counted and read back as null.
void AI_fn_vStageMenuVectors(const float* a, const float* b, const float* c, const float* d) {
    if (!Ctx()) return;
    AI_st_MenuParams& s = Ctx()->m_stStage;
    const float* const v[AI_k_MenuStageVectors] = {a, b, c, d};
    for (uint32_t i = 0; i < AI_k_MenuStageVectors; ++i) {
        if (v[i]) std::memcpy(s.m_aafVectors[i], v[i], sizeof(s.m_aafVectors[i]));
        else std::memset(s.m_aafVectors[i], 0, sizeof(s.m_aafVectors[i]));
    }
    const uint8_t n = StagedCount(v, static_cast<const float*>(nullptr));
    // Replaces only the low half, so vectors and extras can be staged in either order.
    s.m_ucPackedCount = static_cast<uint8_t>((s.m_ucPackedCount & 0xF0) | n);
}

void AI_fn_vStageMenuExtras(uint32_t a, uint32_t b) {
    if (!Ctx()) return;
    AI_st_MenuParams& s = Ctx()->m_stStage;
    s.m_aulExtras[0] = a;
    s.m_aulExtras[1] = b;
    // A zero second word is not counted, but AI_fn_ulMenuExtra returns 0 for it all the same. The
    // first word counts even when it is zero.
    const uint8_t n = b != 0 ? 2 : 1;
    s.m_ucPackedCount = static_cast<uint8_t>((s.m_ucPackedCount & 0x0F) | (n << 4));
}

// ---- Entries ---------------------------------------------------------------------------------

int32_t AI_fn_lAddMenuEntry(OBJ_cl_GameObject* pOwner, uint8_t ucTrack, uint8_t ucProcedure, uint32_t ulCondition,
                            float fLifetime, int16_t wFires, uint8_t ucFlags) {
    AI_st_MenuContext* c = Ctx();
    if (!c) return -1;
    // The update calls the condition of every entry: an id without one
    // would be a call through null.
    if (ulCondition >= AI_k_MenuConditionCount || !c->m_apfnConditions[ulCondition]) {
        DBG_fn_vError("AI menu: condition %u has no function; the watch is refused\n", ulCondition);
        return -1;
    }
    if (c->m_lEntryCount >= int32_t(AI_k_MenuEntryCount)) return -1;
    const AI_st_MenuParams& s = c->m_stStage;
    const uint32_t ints = s.m_ucIntCount, floats = s.m_ucFloatCount, objects = s.m_ucObjectCount;
    const uint32_t vectors = VectorCount(s.m_ucPackedCount), extras = ExtraCount(s.m_ucPackedCount);
    // Must agree with RunLength, which works out from the entry's counts how many slots to free on
    // removal.
    const uint32_t n = ints + floats + objects + 3 * vectors + extras;
    uint16_t first = 0;
    uintptr_t* run = nullptr;
    // The slots are taken before the entry is written, so running out of room leaves the table and
    // the stage as they were. With n = 0 run stays null, and none of the copy loops below uses it.
    if (n > 0) {
        run = AI_fn_lAllocMenuContextSlots(c, n, &first);
        if (!run) return -1;
    }
    AI_st_MenuEntry& e = c->m_astEntries[c->m_lEntryCount];
    // Records are reused after removals; clearing this one resets the skip count and the state
    // count left by an earlier entry.
    std::memset(&e, 0, sizeof(e));
    e.m_ulCondition = ulCondition;
    e.m_pOwner = pOwner;
    e.m_ucTrack = ucTrack;
    e.m_ucProcedure = ucProcedure;
    e.m_wFires = wFires;
    e.m_fLifetime = fLifetime;
    e.m_uwFirstSlot = first;
    e.m_ucIntCount = s.m_ucIntCount;
    e.m_ucFloatCount = s.m_ucFloatCount;
    e.m_ucObjectCount = s.m_ucObjectCount;
    e.m_ucPackedCount = s.m_ucPackedCount;
    e.m_ucFlags = ucFlags;
    // Ids grow and entries are appended at the end, so the table stays sorted by id, which the
    // search in AI_fn_bRemoveMenuEntryById depends on.
    e.m_ulId = static_cast<uint32_t>(c->m_lNextId++);
    // The order integers, floats, objects, vectors, extras is the layout from which the readers
    // and the relocation compute their offsets; a change here must be made there as well.
    uint32_t at = 0;
    for (uint32_t i = 0; i < ints; ++i) run[at++] = IntSlot(s.m_alInts[i]);
    for (uint32_t i = 0; i < floats; ++i) run[at++] = FloatSlot(s.m_afFloats[i]);
    for (uint32_t i = 0; i < objects; ++i) run[at++] = reinterpret_cast<uintptr_t>(s.m_apObjects[i]);
    // A vector's three floats lie packed at the start of its three slots, so
    // that readers get a plain pointer to x, y, z.
    for (uint32_t i = 0; i < vectors; ++i, at += 3) {
        std::memset(&run[at], 0, 3 * sizeof(uintptr_t));
        std::memcpy(&run[at], s.m_aafVectors[i], sizeof(s.m_aafVectors[i]));
    }
    for (uint32_t i = 0; i < extras; ++i) run[at++] = s.m_aulExtras[i];
    // An entry added by a procedure during the update lands above the downward walk, so it is
    // first evaluated in the next update.
    ++c->m_lEntryCount;
    ClearStage(c);
    ++AI_g_stMenuCounts.m_ulAdded;
    return static_cast<int32_t>(e.m_ulId);
}

bool AI_fn_bRemoveMenuEntryById(int32_t lId) {
    AI_st_MenuContext* c = Ctx();
    if (!c) return false;
    const uint32_t id = static_cast<uint32_t>(lId);
    // Entries up to lo have smaller ids, those from hi on have ids equal or greater, and -1 and
    // the count serve as outer bounds. With ids 3, 5, 9 and 5 wanted, hi goes from 3 to 1, lo
    // becomes 0, and hi = 1 is the match.
    int32_t lo = -1, hi = c->m_lEntryCount;
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) >> 1;
        if (c->m_astEntries[mid].m_ulId < id) lo = mid;
        else hi = mid;
    }
    if (hi >= c->m_lEntryCount || c->m_astEntries[hi].m_ulId != id) return false;
    AI_fn_vRemoveMenuEntryAt(c, hi);
    return true;
}

void AI_fn_vRemoveMenuEntriesOfOwner(OBJ_cl_GameObject* pOwner) {
    AI_st_MenuContext* c = Ctx();
    if (!c) return;
    for (int32_t i = 0; i < c->m_lEntryCount;) {
        // A removal moves the next entry into place i, so i advances only when nothing was
        // removed. A null owner matches the entries that have none.
        if (c->m_astEntries[i].m_pOwner == pOwner) AI_fn_vRemoveMenuEntryAt(c, i);
        else ++i;
    }
}

void AI_fn_vPurgeMenuEntriesOfLeavingObjects() {
    AI_st_MenuContext* c = Ctx();
    if (!c || c->m_lEntryCount == 0) return;
    // The marks are cleared in a second pass because an object may own several entries: clearing
    // at the first would hide the others from the test. An owner listed twice does no harm.
    BAS_st_Array<OBJ_cl_GameObject*> owners = {};
    BAS_fn_vReserveAtLeast(&owners, static_cast<uint32_t>(c->m_lEntryCount));
    for (int32_t i = 0; i < c->m_lEntryCount;) {
        OBJ_cl_GameObject* o = c->m_astEntries[i].m_pOwner;
        if (o && (o->m_ucRuntimeFlags & OBJ_k_Rt_Detached)) {
            BAS_fn_ulPushValue(&owners, &o);
            AI_fn_vRemoveMenuEntryAt(c, i);
        } else {
            ++i;
        }
    }
    for (uint32_t i = 0; i < owners.m_ulCount; ++i)
        (*BAS_fn_pGetElement(&owners, i))->m_ucRuntimeFlags &= static_cast<uint8_t>(~OBJ_k_Rt_Detached);
    BAS_fn_vFreeArray(&owners);
}

// Frees the entry's slots and closes the gap, keeping the order of ids. Pointers to entries at or
// above this index then refer to a different record, so callers must compare ids before they go on
// using one.
void AI_fn_vRemoveMenuEntryAt(AI_st_MenuContext* c, int32_t lIndex) {
    if (!c || lIndex < 0 || lIndex >= c->m_lEntryCount) return;
    AI_st_MenuEntry& e = c->m_astEntries[lIndex];
    const uint32_t n = RunLength(e);
    if (n) AI_fn_vFreeMenuContextSlots(c, e.m_uwFirstSlot, n);
    if (e.m_ucStateCount) AI_fn_vFreeMenuContextSlots(c, e.m_uwStateSlot, 1);
    // Entries below the current one shift it down by one place, so index and pointer follow. When
    // the current entry itself goes, the index stays and now names the entry that came after it,
    // which the downward walk has already handled.
    if (lIndex < c->m_lCurrentIndex) {
        --c->m_lCurrentIndex;
        --c->m_pstCurrentEntry;
    }
    --c->m_lEntryCount;
    ++AI_g_stMenuCounts.m_ulRemoved;
    if (c->m_lEntryCount > 0) {
        // The count is already reduced, so the difference is the number of entries behind the gap:
        // removing index 1 of 5 moves 4 - 1 = 3 records.
        std::memmove(&c->m_astEntries[lIndex], &c->m_astEntries[lIndex + 1],
                     size_t(c->m_lEntryCount - lIndex) * sizeof(AI_st_MenuEntry));
    } else {
        c->m_pstCurrentEntry = &c->m_stNoEntry;
    }
}

// During an update this sets the current index to -1, which the walk notices and ends on.
void AI_fn_vClearMenuEntries(AI_st_MenuContext* c) {
    if (!c) return;
    AI_fn_vClearMenuContextSlots(c);
    c->m_lEntryCount = 0;
    PointAtNoEntry(c);
}

void AI_fn_vClearMenuContextSlots(AI_st_MenuContext* c) {
    if (!c) return;
    // Slot values are left as they are, so newly allocated slots may hold old contents until their
    // user writes them.
    std::memset(c->m_aulSlotMap, 0, sizeof(c->m_aulSlotMap));
    c->m_lHighWater = 0;
}

// ---- Slot pool ---------------------------------------------------------------------------------

uintptr_t* AI_fn_lAllocMenuContextSlots(AI_st_MenuContext* c, uint32_t n, uint16_t* puwFirst) {
    if (!c || n == 0 || n > AI_k_MenuSlotCount) return nullptr;
    uint32_t first = 0;
    const uint32_t mark = static_cast<uint32_t>(c->m_lHighWater);
    // Normally slots are taken straight from the mark, without a search. At mark 2040 a request
    // for 10 would reach 2050, past 2048, so the holes below 2040 are searched and the 8 slots
    // above are left.
    if (mark + n <= AI_k_MenuSlotCount) {
        first = mark;
        c->m_lHighWater = static_cast<int32_t>(mark + n);
    } else {
        // First fit below the mark, a word's worth of bits at a step; the
        // room above the mark is not joined to a free run below it.
        if (!FirstFit(c, mark, n, &first)) return nullptr;
    }
    SetBits(c, first, n, true);
    if (puwFirst) *puwFirst = static_cast<uint16_t>(first);
    return &c->m_aulSlots[first];
}

void AI_fn_vFreeMenuContextSlots(AI_st_MenuContext* c, uint32_t first, uint32_t n) {
    if (!c || first >= AI_k_MenuSlotCount || n == 0) return;
    if (n > AI_k_MenuSlotCount - first) n = AI_k_MenuSlotCount - first;
    SetBits(c, first, n, false);
    // The mark falls only when the topmost run is freed, and then it also passes over holes freed
    // earlier. With runs 0-3, 4-5 and 6-9, freeing 4-5 leaves the mark at 10; freeing 6-9 lowers
    // it to 6 and the loop takes it on to 4.
    if (first + n == static_cast<uint32_t>(c->m_lHighWater)) {
        c->m_lHighWater -= static_cast<int32_t>(n);
        while (c->m_lHighWater > 0 && !BitSet(c, static_cast<uint32_t>(c->m_lHighWater - 1))) --c->m_lHighWater;
    }
}

// ---- Current entry ------------------------------------------------------------------------------

int32_t AI_fn_lMenuInt(uint32_t k) {
    const AI_st_MenuEntry* e = Current();
    if (!e || k >= e->m_ucIntCount) return -1;
    return SlotInt(*ParamSlot(e, k));
}

float AI_fn_fMenuFloat(uint32_t k) {
    const AI_st_MenuEntry* e = Current();
    if (!e || k >= e->m_ucFloatCount) return -1.0f;
    return SlotFloat(*ParamSlot(e, e->m_ucIntCount + k));
}

OBJ_cl_GameObject* AI_fn_pMenuObject(uint32_t k) {
    const AI_st_MenuEntry* e = Current();
    if (!e || k >= e->m_ucObjectCount) return nullptr;
    return reinterpret_cast<OBJ_cl_GameObject*>(*ParamSlot(e, e->m_ucIntCount + e->m_ucFloatCount + k));
}

const float* AI_fn_pMenuVector(uint32_t k) {
    const AI_st_MenuEntry* e = Current();
    if (!e || k >= VectorCount(e->m_ucPackedCount)) return nullptr;
    // With 2 integers, 1 float and 1 object, vector 1 starts at offset 4 + 3 = 7.
    const uintptr_t* slot = ParamSlot(e, uint32_t(e->m_ucIntCount) + e->m_ucFloatCount + e->m_ucObjectCount + 3 * k);
    // Points into the pool and not to a copy, so it holds only as long as the entry keeps its
    // slots.
    return reinterpret_cast<const float*>(slot);
}

uint32_t AI_fn_ulMenuExtra(uint32_t k) {
    const AI_st_MenuEntry* e = Current();
    if (!e || k >= ExtraCount(e->m_ucPackedCount)) return 0;
    const uint32_t at = uint32_t(e->m_ucIntCount) + e->m_ucFloatCount + e->m_ucObjectCount +
                        3 * VectorCount(e->m_ucPackedCount) + k;
    return static_cast<uint32_t>(*ParamSlot(e, at));
}

int32_t AI_fn_lMenuEntryId() {
    const AI_st_MenuEntry* e = Current();
    return e ? static_cast<int32_t>(e->m_ulId) : -1;
}
int32_t AI_fn_lMenuConditionId() {
    const AI_st_MenuEntry* e = Current();
    return e ? static_cast<int32_t>(e->m_ulCondition) : -1;
}
OBJ_cl_GameObject* AI_fn_pMenuOwner() {
    const AI_st_MenuEntry* e = Current();
    return e ? e->m_pOwner : nullptr;
}
uint8_t AI_fn_ucMenuIntCount() { return Current() ? Current()->m_ucIntCount : 0; }
uint8_t AI_fn_ucMenuFloatCount() { return Current() ? Current()->m_ucFloatCount : 0; }
uint8_t AI_fn_ucMenuObjectCount() { return Current() ? Current()->m_ucObjectCount : 0; }
uint8_t AI_fn_ucMenuVectorCount() { return Current() ? uint8_t(VectorCount(Current()->m_ucPackedCount)) : 0; }
uint8_t AI_fn_ucMenuExtraCount() { return Current() ? uint8_t(ExtraCount(Current()->m_ucPackedCount)) : 0; }
uint8_t AI_fn_ucMenuInterruptedProcedure() { return Ctx() ? Ctx()->m_ucInterruptedProcedure : 0; }

int32_t AI_fn_lMenuResultInt(uint32_t k) {
    AI_st_MenuContext* c = Ctx();
    // The update zeroes the counts before each condition it calls, so values left by an earlier
    // one read as -1 here.
    return c && k < c->m_stResults.m_ucIntCount && k < AI_k_MenuResultInts ? c->m_stResults.m_alInts[k] : -1;
}
float AI_fn_fMenuResultFloat(uint32_t k) {
    AI_st_MenuContext* c = Ctx();
    return c && k < c->m_stResults.m_ucFloatCount && k < AI_k_MenuResultFloats ? c->m_stResults.m_afFloats[k] : -1.0f;
}
OBJ_cl_GameObject* AI_fn_pMenuResultObject(uint32_t k) {
    AI_st_MenuContext* c = Ctx();
    return c && k < c->m_stResults.m_ucObjectCount && k < AI_k_MenuResultObjects ? c->m_stResults.m_apObjects[k]
                                                                                  : nullptr;
}
const float* AI_fn_pMenuResultVector(uint32_t k) {
    AI_st_MenuContext* c = Ctx();
    return c && k < c->m_stResults.m_ucVectorCount && k < AI_k_MenuResultVectors ? c->m_stResults.m_aafVectors[k]
                                                                                  : nullptr;
}

// The count is a byte: it covers every value written as long as k + 1 fits.
void AI_fn_vSetMenuResultInt(uint32_t k, int32_t lValue) {
    AI_st_MenuContext* c = Ctx();
    if (!c || k >= AI_k_MenuResultInts) return;
    c->m_stResults.m_alInts[k] = lValue;
    // The count follows the latest write, so results are to be set in ascending order: writing 0,
    // 1, 2 gives a count of 3.
    c->m_stResults.m_ucIntCount = static_cast<uint8_t>(k + 1);
}

void AI_fn_vSetMenuResultObject(uint32_t k, OBJ_cl_GameObject* pValue) {
    AI_st_MenuContext* c = Ctx();
    if (!c || k >= AI_k_MenuResultObjects) return;
    c->m_stResults.m_apObjects[k] = pValue;
    c->m_stResults.m_ucObjectCount = static_cast<uint8_t>(k + 1);
}

// Gives the current entry one slot that lasts from frame to frame until the entry is removed.
// Repeated calls keep the slot and its value. When the pool has no room nothing is set, and the
// state readers return -1.
void AI_fn_vAllocMenuStateSlot() {
    AI_st_MenuContext* c = Ctx();
    if (!c || c->m_lCurrentIndex < 0) return;
    AI_st_MenuEntry* e = c->m_pstCurrentEntry;
    if (e->m_ucStateCount) return;
    uint16_t slot = 0;
    if (!AI_fn_lAllocMenuContextSlots(c, 1, &slot)) return;
    // The pool does not clear slots, so the state would otherwise start with whatever the last
    // user left.
    c->m_aulSlots[slot] = 0;
    e->m_uwStateSlot = slot;
    e->m_ucStateCount = 1;
}

bool AI_fn_bHasMenuStateSlot() { return Current() && Current()->m_ucStateCount != 0; }

// Integer and float state share the same slot as raw bits, so a value must be read back as the
// kind that was written.
int32_t AI_fn_lMenuStateInt() {
    return AI_fn_bHasMenuStateSlot() ? SlotInt(Ctx()->m_aulSlots[Current()->m_uwStateSlot]) : -1;
}
float AI_fn_fMenuStateFloat() {
    return AI_fn_bHasMenuStateSlot() ? SlotFloat(Ctx()->m_aulSlots[Current()->m_uwStateSlot]) : -1.0f;
}
void AI_fn_vSetMenuStateInt(int32_t lValue) {
    if (AI_fn_bHasMenuStateSlot()) Ctx()->m_aulSlots[Current()->m_uwStateSlot] = IntSlot(lValue);
}
void AI_fn_vSetMenuStateFloat(float fValue) {
    if (AI_fn_bHasMenuStateSlot()) Ctx()->m_aulSlots[Current()->m_uwStateSlot] = FloatSlot(fValue);
}

// ---- Update ---------------------------------------------------------------------------------

namespace {

// The context's index after a call moved it. Out of line, so that the
// compiler keeps the walk's unmoved index instead of reading it back.
[[gnu::noinline]] int32_t MovedIndex(const AI_st_MenuContext* c) { return c->m_lCurrentIndex; }

// Runs the fired entry's procedure and applies a change of procedure that it
// asked for on its own track.
void Fire(AI_st_MenuContext* c, const AI_st_MenuEntry& e) {
    uint8_t held = 0;
    // A watch that cannot fire now keeps its fire count and is tested again in a later update.
    if (!AI_fn_bMenuCanFire(e.m_pOwner, e.m_ucTrack, &held)) return;
    // Copies are needed because e refers to a place in the table: once the procedure adds or
    // removes entries, another entry may lie there.
    const uint32_t id = e.m_ulId;
    OBJ_cl_GameObject* owner = e.m_pOwner;
    const uint8_t track = e.m_ucTrack;
    // Reset before the run, so that only a request made by this procedure is applied after it.
    c->m_ucRequestedProcedure = AI_k_MenuNoProcedure;
    c->m_ucInterruptedProcedure = held;
    ++AI_g_stMenuCounts.m_ulFired;
    AI_fn_vMenuRunProcedure(owner, track, e.m_ucProcedure);
    if (c->m_ucRequestedProcedure != AI_k_MenuNoProcedure)
        AI_fn_vApplyRequestedProcedure(owner, track, c->m_ucRequestedProcedure);
    // The procedure may have removed its own entry (or others below it).
    if (c->m_lCurrentIndex < c->m_lEntryCount && c->m_pstCurrentEntry->m_ulId == id) {
        // The id shows that this is still the same entry. The index test is needed too, because
        // removing the last entry leaves its old record, id included, behind the end of the table.
        AI_st_MenuEntry* cur = c->m_pstCurrentEntry;
        // A count of 2 becomes 1 at the first fire and 0 at the second, which removes the entry.
        // Counts of 0 or less are not touched and never run out.
        if (cur->m_wFires > 0 && --cur->m_wFires == 0) AI_fn_vRemoveMenuEntryAt(c, c->m_lCurrentIndex);
    }
}

}  // namespace

void AI_fn_vUpdateMenuContext() {
    AI_st_MenuContext* c = Ctx();
    if (!c) return;
    const AI_st_MenuServices& s = AI_g_stMenuServices;
    const float dt = AI_fn_fMenuFrameTime();
    AI_fn_vSetEngineBusy(1);
    // The walk keeps its index in a register and stores it in the context for
    // what it calls; a call that moved it (a removal below the current entry,
    // a clear) is seen by comparing, so the index does not go through memory
    // on every step.
    int32_t i = c->m_lEntryCount - 1;
    c->m_lCurrentIndex = i;
    c->m_pstCurrentEntry = i >= 0 ? &c->m_astEntries[i] : &c->m_stNoEntry;
    while (i >= 0) {
        AI_st_MenuEntry* e = &c->m_astEntries[i];
        OBJ_cl_GameObject* o = e->m_pOwner;
        // An entry without an owner gets no flags, so it is evaluated only with
        // AI_k_MenuEvenInactive set.
        const uint8_t flags = o ? o->m_ucRuntimeFlags : 0;
        if (!(e->m_ucFlags & AI_k_MenuKeepOnDeletion) && (flags & OBJ_k_Rt_DeleteRequested)) {
            // Walking downwards makes this simple: only entries already handled move into the gap,
            // and the step to i - 1 skips none.
            AI_fn_vRemoveMenuEntryAt(c, i);
        } else {
            const uint32_t id = e->m_ulId;
            // Skips that many updates without calling the condition. The lifetime below still
            // runs, as it does for an inactive owner.
            if (e->m_uwSkip > 0) {
                --e->m_uwSkip;
            } else if ((e->m_ucFlags & AI_k_MenuEvenInactive) || (flags & OBJ_k_Rt_Active)) {
                // Clears just the four count bytes, which must therefore stay the first four bytes
                // of AI_st_MenuResults. The large value arrays are left alone.
                std::memset(&c->m_stResults, 0, 4);
                const AI_tdpfnMenuCondition test =
                    e->m_ulCondition < AI_k_MenuConditionCount ? c->m_apfnConditions[e->m_ulCondition] : nullptr;
                if (test && test()) Fire(c, *e);
                // The procedure may have removed entries below this one or cleared the table; the
                // index must be right again before the lifetime check uses it.
                if (__builtin_expect(c->m_lCurrentIndex != i, 0)) i = MovedIndex(c);
            }
            // Lifetime, while the entry is still where it was.
            if (i < c->m_lEntryCount && i >= 0 && c->m_pstCurrentEntry->m_ulId == id) {
                AI_st_MenuEntry* cur = c->m_pstCurrentEntry;
                // Time is taken off after the condition was tested. At 0.2 s a frame, 0.5 goes to
                // about 0.3, then 0.1, and the third update removes the entry. Removal happens in
                // the same step because a value of 0 or less left in the table would mean no
                // limit.
                if (cur->m_fLifetime > 0.0f) {
                    cur->m_fLifetime -= dt;
                    if (cur->m_fLifetime <= 0.0f) AI_fn_vRemoveMenuEntryAt(c, i);
                }
            }
        }
        if (__builtin_expect(c->m_lCurrentIndex != i, 0)) i = MovedIndex(c);
        --i;
        c->m_lCurrentIndex = i;
        c->m_pstCurrentEntry = i >= 0 ? &c->m_astEntries[i] : &c->m_stNoEntry;
    }
    // Done before the events go out, so message handlers that ask for the current entry get the
    // no-entry record.
    PointAtNoEntry(c);
    AI_fn_vDeliverSequenceEvents();
    // Reset only after the walk, which has by then dropped the entries of owners marked for
    // deletion unless they are flagged to be kept.
    if (uint8_t* pending = s.m_pfnObjectDeletionPending()) *pending = 0;
    AI_fn_vSetEngineBusy(0);
}

// ---- Sequence events ---------------------------------------------------------------------------

namespace {

void DeliverOne(OBJ_cl_GameObject* o, void*) { AI_fn_vDeliverObjectSequenceEvents(o); }

void SendToActor(uint32_t message, OBJ_cl_GameObject* actor, int32_t index) {
    // Set before the message goes out, because handlers read the index and the actor while it is
    // handled. Only the actor is reset afterwards, so it is the actor that tells whether an event
    // is being handled.
    AI_g_lSequenceEventIndex = index;
    AI_g_pSequenceEventActor = actor;
    OBJ_cl_GameObject* const list[1] = {actor};
    AI_fn_lSendMessageToObjects(message, actor, list, 1, false);
    AI_g_pSequenceEventActor = nullptr;
    ++AI_g_stMenuCounts.m_ulDelivered;
}

// Ids of 1000 and above are not looked up and count as having no parameters, which makes the
// delivery pass over the event.
uint32_t ParamCount(uint32_t message) {
    return message < kMessageLimit ? AI_fn_ulMessageParamCount(message) : 0;
}

}  // namespace

void AI_fn_vDeliverSequenceEvents() {
    AI_g_stMenuServices.m_pfnForEachObjectInTable(kSequenceTable, &DeliverOne, nullptr);
}

void AI_fn_vDeliverObjectSequenceEvents(OBJ_cl_GameObject* a) {
    const AI_st_MenuServices& s = AI_g_stMenuServices;
    if (!a || !(a->m_ucRuntimeFlags & OBJ_k_Rt_SequencePlayed) || !(a->m_ulIdentity & OBJ_k_Id_SequenceList)) return;
    // Without an event list the mark stays.
    const int32_t count = s.m_pfnSequenceEventCount(a);
    // The mark survives this return, so the object is asked again at the next delivery. A count of
    // 0 goes on instead, and the empty list is released and the mark cleared.
    if (count < 0) return;
    AI_st_MenuSequenceEvent ev = {};
    for (uint32_t k = 0; k < uint32_t(count) && s.m_pfnSequenceEvent(a, k, &ev); ++k) {
        if (ev.m_ucKind == 0) {
            OBJ_cl_GameObject* q = ev.m_pParamObject;
            // An event passed over here is not kept for later: the whole list is released after
            // the loop.
            if (!q || !(q->m_ulIdentity & OBJ_k_Id_AIInstance) || ParamCount(ev.m_ulMessage) == 0) continue;
            uint32_t size = 0;
            void* variables = AI_fn_pFirstModelVariables(q, &size);
            if (!variables) continue;
            // The parameter object only supplies the data, the variables of its first model; the
            // message itself goes to the actor a.
            AI_fn_vSetMessageParam(ev.m_ulMessage, 1, variables, size);
            SendToActor(ev.m_ulMessage, a, static_cast<int32_t>(k));
        } else if (a->m_ulIdentity & OBJ_k_Id_AIInstance) {
            // For an actor with an AI instance a sound event becomes message 0, leaving the
            // reaction to its AI; other actors have the sound played directly.
            if (ParamCount(0) == 0) continue;
            AI_fn_vSetMessageParam(0, 1, ev.m_pvSoundDescription, kSoundDescriptionSize);
            SendToActor(0, a, static_cast<int32_t>(k));
        } else {
            s.m_pfnPlaySoundEventAtom(a, ev.m_pAtom);
            ++AI_g_stMenuCounts.m_ulDelivered;
        }
    }
    // Releasing the list and clearing the mark together keep the same events from being delivered
    // again in the next update.
    s.m_pfnReleaseSequenceEvents(a);
    a->m_ucRuntimeFlags &= static_cast<uint8_t>(~OBJ_k_Rt_SequencePlayed);
}
