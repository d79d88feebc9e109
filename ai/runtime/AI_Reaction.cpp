/*
 * Keeps, for objects with an AI instance, a stack of triggers that decides which procedure a track
 * runs. Registering a reaction fills one entry per kind with a track and its reaction, enter and
 * leave procedures; adding a trigger of that kind links it into the object's chain, ordered by
 * level. The head of the chain is in force: its kind picks the entry, and a change of head runs
 * leave and enter procedures around the switch. Records and triggers come from two fixed pools in
 * one shared table, linked by index, so registration must come before triggers can be added.
 */
#include "ai/runtime/detail/AI_Reaction.h"

#include <cstring>

#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Message.h"
#include "ai/runtime/detail/AI_Track.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"

AI_st_ReactionTable* AI_g_pstReactionTable = nullptr;

namespace {

// Top bit of a track's m_ucWait, set whenever the head is applied; the lower seven bits are kept.
constexpr uint8_t kReactionFirstCall = 0x80;

AI_st_ReactionTable* R() { return AI_g_pstReactionTable; }

// The instance's record when it is still the object's: a world restart
// empties the table under instances that still name their old record.
AI_st_Reaction* ValidRecord(AI_st_Instance* a) {
    // The pointer may be stale, so it must lie inside the table, be marked in use, and name an
    // object whose instance is this one. The last test catches a record since given to another
    // object.
    auto* r = a ? static_cast<AI_st_Reaction*>(a->m_pvReaction) : nullptr;
    AI_st_ReactionTable* t = AI_g_pstReactionTable;
    if (!r || !t || r < t->m_astReactions || r >= t->m_astReactions + AI_k_ReactionCount) return nullptr;
    if (!(r->m_ucFlags & 1) || !r->m_pstObject || r->m_pstObject->m_pstAIInstance != a) return nullptr;
    return r;
}

AI_st_Reaction* RecordOf(OBJ_cl_GameObject* o) { return ValidRecord(o ? o->m_pstAIInstance : nullptr); }

// An index outside the pool gives null, which is how chain walks and an exhausted free list end.
// The table itself isn't checked here, so callers test R() first.
AI_st_Trigger* T(uint16_t i) { return i < AI_k_TriggerCount ? &R()->m_astTriggers[i] : nullptr; }

// Pushes the trigger on the front of the free list. This overwrites m_uwNext, so a caller walking
// a chain must read the next index beforehand.
void FreeTrigger(uint16_t i) {
    AI_st_Trigger* t = T(i);
    if (!t) return;
    t->m_ucFlags = 0;
    t->m_uwNext = R()->m_uwFreeTrigger;
    R()->m_uwFreeTrigger = i;
}

// Runs one of the entry's procedures on its track (none for 0xFF).
void RunEntry(AI_st_Reaction* r, uint16_t trigger, uint8_t AI_st_ReactionEntry::*which) {
    AI_st_Trigger* t = T(trigger);
    if (!t || t->m_ulKind >= AI_k_ReactionKinds) return;
    const AI_st_ReactionEntry& e = r->m_astEntries[t->m_ulKind];
    AI_st_Instance* a = r->m_pstObject ? r->m_pstObject->m_pstAIInstance : nullptr;
    if (!a || e.m_ucTrack >= a->m_ucTrackCount || e.*which == AI_k_NoReactionProcedure) return;
    AI_fn_vRunTrackProcedure(a, r->m_pstObject, e.m_ucTrack, e.*which);
}

// The track named by the head's entry, or null when there is no head or the track is outside the
// instance's range.
AI_st_TrackSlot* HeadTrack(AI_st_Reaction* r) {
    AI_st_Trigger* t = T(r->m_uwHead);
    if (!t || t->m_ulKind >= AI_k_ReactionKinds) return nullptr;
    AI_st_Instance* a = r->m_pstObject ? r->m_pstObject->m_pstAIInstance : nullptr;
    const uint8_t track = r->m_astEntries[t->m_ulKind].m_ucTrack;
    return a && track < a->m_ucTrackCount ? &a->m_pstTracks[track] : nullptr;
}

// Works on the current head's track, so it must run before m_uwHead changes.
void CancelHeadWait(AI_st_Reaction* r) {
    if (AI_st_TrackSlot* ts = HeadTrack(r)) {
        AI_fn_vSetTrackCell(ts, AI_k_NoCell);
        ts->m_ucModel = static_cast<uint8_t>(ts->m_ucModel | 0xF0);
        ts->m_wPendingWait = -1;
    }
}

// The head's entry decides its track's procedure.
void ApplyHead(AI_st_Reaction* r) {
    AI_st_TrackSlot* ts = HeadTrack(r);
    if (!ts) return;
    const uint8_t reaction = r->m_astEntries[T(r->m_uwHead)->m_ulKind].m_ucReaction;
    ts->m_ucWait = static_cast<uint8_t>(ts->m_ucWait | kReactionFirstCall);
    if (reaction != AI_k_NoReactionProcedure) ts->m_ucProcedure = reaction;
}

}  // namespace

AI_st_ReactionTable* AI_fn_pNewReactionTable() {
    auto* t = static_cast<AI_st_ReactionTable*>(MEM_fn_pvAlloc(sizeof(AI_st_ReactionTable)));
    AI_fn_vInitReactionTable(t);
    return t;
}

// Zeroing marks all records free and starts both free lists at index 0. A free record keeps the
// next free index in m_ulKindMask: record 0 holds 1, record 1 holds 2, and the last holds 0xFFFF,
// which registration refuses as out of range.
void AI_fn_vInitReactionTable(AI_st_ReactionTable* t) {
    if (!t) return;
    std::memset(t, 0, sizeof(*t));
    for (uint32_t i = 0; i < AI_k_ReactionCount; ++i) {
        t->m_astReactions[i].m_ulKindMask = i + 1 < AI_k_ReactionCount ? i + 1 : 0xFFFF;
        t->m_astReactions[i].m_uwHead = AI_k_NoTrigger;
    }
    for (uint32_t i = 0; i < AI_k_TriggerCount; ++i)
        t->m_astTriggers[i].m_uwNext = static_cast<uint16_t>(i + 1 < AI_k_TriggerCount ? i + 1 : AI_k_NoTrigger);
}

void AI_fn_vFreeReactionTable() {
    if (!AI_g_pstReactionTable) return;
    MEM_fn_vFree(AI_g_pstReactionTable);
    AI_g_pstReactionTable = nullptr;
}

void AI_fn_vRelocateReactionTable(AI_st_ReactionTable* t) {
    if (!t || !MEM_fn_bBeginRelocation(t)) return;
    for (AI_st_Reaction& r : t->m_astReactions)
        if (r.m_ucFlags & 1) MEM_fn_vRelocate(r.m_pstObject);
}

// Registering a kind again replaces its entry. The track's procedure is not touched here; the new
// reaction takes effect when the head is next applied. Returns the record's index, or 0xFFFFFFFF
// on refusal.
uint32_t AI_fn_ulRegisterReaction(OBJ_cl_GameObject* o, const AI_st_Model* model, uint32_t kind, uint8_t reaction,
                                  uint8_t enter, uint8_t leave) {
    AI_st_ReactionTable* table = R();
    AI_st_Instance* a = o ? o->m_pstAIInstance : nullptr;
    if (!table || !a || kind >= AI_k_ReactionKinds) {
        DBG_fn_vError("AI: a reaction of kind %u is refused: %s\n", kind,
                      kind >= AI_k_ReactionKinds ? "the kinds are 0 to 15" : "the object has no AI instance");
        return 0xFFFFFFFFu;
    }
    AI_st_Reaction* r = ValidRecord(a);
    if (!r) {
        const uint16_t i = table->m_uwFreeReaction;
        if (i >= AI_k_ReactionCount) {
            DBG_fn_vError("AI: a reaction is refused: all 1000 reaction records are in use\n");
            return 0xFFFFFFFFu;
        }
        r = &table->m_astReactions[i];
        // The free link must be read before the memset, since it shares m_ulKindMask with the kind
        // bits. Kind 3 later sets bit 0x8 there.
        table->m_uwFreeReaction = static_cast<uint16_t>(r->m_ulKindMask);
        std::memset(r, 0, sizeof(*r));
        r->m_ucFlags = 1;
        r->m_pstObject = o;
        r->m_uwHead = AI_k_NoTrigger;
        a->m_pvReaction = r;
    }
    r->m_astEntries[kind] = {AI_fn_ucModelTrack(a, model), reaction, enter, leave};
    r->m_ulKindMask |= 1u << kind;
    return static_cast<uint32_t>(r - table->m_astReactions);
}

// Returns the trigger's index, or -1 on refusal. A chain holds at most one level 0 trigger, at its
// end: adding another reuses it, so m_ucStacked doesn't grow.
int32_t AI_fn_lAddTrigger(OBJ_cl_GameObject* o, uint32_t kind, uint8_t level, const AI_st_TriggerParams* params,
                          uint16_t id) {
    AI_st_ReactionTable* table = R();
    AI_st_Reaction* r = table ? RecordOf(o) : nullptr;
    if (!r || kind >= AI_k_ReactionKinds) {
        DBG_fn_vError("AI: a trigger of kind %u is refused: %s\n", kind,
                      r ? "the kinds are 0 to 15" : "the object has no reaction record");
        return -1;
    }
    uint16_t base = AI_k_NoTrigger;
    if (level == 0)
        for (uint16_t i = r->m_uwHead; T(i); i = T(i)->m_uwNext)
            if (T(i)->m_ucLevel == 0) {
                base = i;
                break;
            }
    uint16_t i = base;
    if (i == AI_k_NoTrigger) {
        i = table->m_uwFreeTrigger;
        if (!T(i)) {
            DBG_fn_vError("AI: a trigger is refused: all 1000 triggers are in use\n");
            return -1;
        }
        table->m_uwFreeTrigger = T(i)->m_uwNext;
        ++r->m_ucStacked;
    } else {
        // The base is reused in place: out of the chain, to be linked again.
        if (base == r->m_uwHead) {
            // Leave runs while the trigger still holds its old kind, which is overwritten below.
            RunEntry(r, base, &AI_st_ReactionEntry::m_ucLeave);
            r->m_uwHead = T(base)->m_uwNext;
        } else {
            for (uint16_t k = r->m_uwHead; T(k); k = T(k)->m_uwNext)
                if (T(k)->m_uwNext == base) {
                    T(k)->m_uwNext = T(base)->m_uwNext;
                    break;
                }
        }
    }
    AI_st_Trigger* t = T(i);
    t->m_ucLevel = level;
    t->m_uwId = id;
    t->m_ulKind = kind;
    t->m_ucFlags = 1;
    // A reused trigger still holds its former parameters, so they are cleared when none are given.
    if (params) t->m_stParams = *params;
    else t->m_stParams = {};
    // Higher levels nearer the head; a new trigger goes above those of its level.
    if (!T(r->m_uwHead) || T(r->m_uwHead)->m_ucLevel <= level) {
        const uint16_t old = r->m_uwHead;
        if (T(old) && base != i) RunEntry(r, old, &AI_st_ReactionEntry::m_ucLeave);
        if (T(old)) CancelHeadWait(r);
        t->m_uwNext = old;
        r->m_uwHead = i;
        RunEntry(r, i, &AI_st_ReactionEntry::m_ucEnter);
    } else {
        // Stops at the last trigger with a higher level. With levels 5, 3, 0, a new 3 goes between
        // the 5 and the old 3; a new 5 would have become the head above.
        uint16_t k = r->m_uwHead;
        while (T(T(k)->m_uwNext) && T(T(k)->m_uwNext)->m_ucLevel > level) k = T(k)->m_uwNext;
        t->m_uwNext = T(k)->m_uwNext;
        T(k)->m_uwNext = i;
    }
    ApplyHead(r);
    return i;
}

// A level 0 head, or one with nothing beneath it, stays. Its wait is still cancelled and its
// reaction applied again.
void AI_fn_vPopTrigger(OBJ_cl_GameObject* o) {
    AI_st_Reaction* r = R() ? RecordOf(o) : nullptr;
    if (!r || !T(r->m_uwHead)) return;
    CancelHeadWait(r);
    const uint16_t head = r->m_uwHead;
    if (T(head)->m_ucLevel > 0 && T(T(head)->m_uwNext)) {
        RunEntry(r, head, &AI_st_ReactionEntry::m_ucLeave);
        --r->m_ucStacked;
        r->m_uwHead = T(head)->m_uwNext;
        RunEntry(r, r->m_uwHead, &AI_st_ReactionEntry::m_ucEnter);
        FreeTrigger(head);
    }
    ApplyHead(r);
}

const AI_st_Reaction* AI_fn_pstGetReaction(OBJ_cl_GameObject* o) { return R() ? RecordOf(o) : nullptr; }

const AI_st_Trigger* AI_fn_pstGetTrigger(uint16_t i) { return R() ? T(i) : nullptr; }

// Drops what lies above the level 0 trigger. Without one, nothing is freed and the head is only
// applied again.
void AI_fn_vClearStackedTriggers(OBJ_cl_GameObject* o) {
    AI_st_Reaction* r = R() ? RecordOf(o) : nullptr;
    if (!r || !T(r->m_uwHead)) return;
    CancelHeadWait(r);
    const uint16_t head = r->m_uwHead;
    uint16_t base = head;
    while (T(base) && T(base)->m_ucLevel > 0) base = T(base)->m_uwNext;
    if (base != head && T(base)) {
        // Only the head's leave runs: triggers beneath it were left when covered, or were inserted
        // below the head and never entered.
        RunEntry(r, head, &AI_st_ReactionEntry::m_ucLeave);
        for (uint16_t k = head; k != base;) {
            const uint16_t next = T(k)->m_uwNext;
            FreeTrigger(k);
            k = next;
        }
        r->m_uwHead = base;
        r->m_ucStacked = 1;
        RunEntry(r, base, &AI_st_ReactionEntry::m_ucEnter);
    }
    ApplyHead(r);
}

// Runs the head's leave procedure only if its track's bit is set in m_uwRunningTracks, and leaves
// the chain as it is.
void AI_fn_vRunEndProcedures(OBJ_cl_GameObject* o) {
    AI_st_Reaction* r = R() ? RecordOf(o) : nullptr;
    if (!r || !T(r->m_uwHead)) return;
    const AI_st_Trigger* head = T(r->m_uwHead);
    if (head->m_ulKind >= AI_k_ReactionKinds) return;
    const uint8_t track = r->m_astEntries[head->m_ulKind].m_ucTrack;
    const AI_st_Instance* a = o->m_pstAIInstance;
    if (track >= 16 || !(a->m_uwRunningTracks & (1u << track))) return;
    RunEntry(r, r->m_uwHead, &AI_st_ReactionEntry::m_ucLeave);
}

// Returns 0 when the id is the head's, 1 when it lies deeper, and 3 when it or the record is not
// found. The count bounds the walk even if the links form a loop.
int32_t AI_fn_lFindTrigger(OBJ_cl_GameObject* o, uint16_t id) {
    AI_st_Reaction* r = R() ? RecordOf(o) : nullptr;
    if (!r) return 3;
    uint32_t n = 0;
    for (uint16_t k = r->m_uwHead; T(k) && n < AI_k_TriggerCount; k = T(k)->m_uwNext, ++n)
        if (T(k)->m_uwId == id) return k == r->m_uwHead ? 0 : 1;
    return 3;
}

// Runs no leave procedures. The instance's pointer is cleared even when its record is no longer
// valid, but only after ValidRecord has read it.
void AI_fn_vReleaseReactionRecord(AI_st_Instance* a) {
    AI_st_ReactionTable* table = R();
    AI_st_Reaction* r = ValidRecord(a);
    if (a) a->m_pvReaction = nullptr;
    if (!table || !r) return;
    // Every trigger of the chain goes back, not only the first.
    uint32_t n = 0;
    for (uint16_t k = r->m_uwHead; T(k) && n < AI_k_TriggerCount; ++n) {
        const uint16_t next = T(k)->m_uwNext;
        FreeTrigger(k);
        k = next;
    }
    // Clears the in-use bit and the object before the record goes to the front of the free list;
    // the link is written afterwards because the memset would erase it.
    std::memset(r, 0, sizeof(*r));
    r->m_uwHead = AI_k_NoTrigger;
    r->m_ulKindMask = table->m_uwFreeReaction;
    table->m_uwFreeReaction = static_cast<uint16_t>(r - table->m_astReactions);
}
