/*
 * Adds up time-stamp ticks per scope in a fixed-size table supplied by the caller. Beginning a
 * scope finds or adds its entry and stores a start tick; ending it adds the ticks since then, so
 * repeated runs accumulate in one entry. The table must be initialised first, and nested begins
 * and ends must pair up because they move the shared depth.
 */
#include "engine/foundation/base/detail/PRF_Profiler.h"

#include <cstring>

#include "engine/foundation/base/detail/TIM_Timer.h"

namespace {

// Newest entries first: the scope just opened is usually the one closed.
PRF_st_ScopeEntry* Find(PRF_st_ScopeTable* t, const char* key) {
    for (uint32_t i = t->m_ulCount; i-- > 0;) {
        PRF_st_ScopeEntry& e = t->m_astEntries[i];
        // The pointers are compared, not the text, so begin and end must pass the same pointer.
        // The same key at another depth is a separate entry.
        if (e.m_lDepth == t->m_lDepth && e.m_szKey == key) return &e;
    }
    return nullptr;
}

}  // namespace

void PRF_fn_vInitScopeTable(PRF_st_ScopeTable* t) {
    t->m_ulCount = 0;
    t->m_lDepth = 0;
    memset(t->m_astEntries, 0, sizeof t->m_astEntries);
}

void PRF_fn_vBeginScope(PRF_st_ScopeTable* t, const char* key) {
    PRF_st_ScopeEntry* e = Find(t, key);
    if (!e) {
        // With the table full, a new scope is not recorded; its end then finds no entry and adds
        // nothing.
        if (t->m_ulCount >= PRF_k_MaxScopes) return;
        e = &t->m_astEntries[t->m_ulCount++];
    }
    e->m_lDepth = t->m_lDepth;
    e->m_szKey = key;
    TIM_fn_vReadTSC(&e->m_ullStartTick);
}

void PRF_fn_vEndScope(PRF_st_ScopeTable* t, const char* key) {
    PRF_st_ScopeEntry* e = Find(t, key);
    if (!e) return;
    uint64_t now;
    TIM_fn_vReadTSC(&now);
    e->m_ullAccumulatedTicks += now - e->m_ullStartTick;
}

void PRF_fn_vBeginNestedScope(PRF_st_ScopeTable* t, const char* key) {
    PRF_fn_vBeginScope(t, key);
    t->m_lDepth++;
}

void PRF_fn_vEndNestedScope(PRF_st_ScopeTable* t, const char* key) {
    // The depth drops first so that the lookup runs at the depth where the scope was opened.
    t->m_lDepth--;
    PRF_fn_vEndScope(t, key);
}
