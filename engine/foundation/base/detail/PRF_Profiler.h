#pragma once
// Scope profiler: time-stamp-counter ticks accumulated per named scope. A
// table is a fixed block that a caller keeps on its stack for one run and
// brackets its passes with begin and end calls.
//
// A scope is the pair (key, depth): the key is the address of the scope's
// name (compared by identity, not by text), the depth the nesting depth at
// which it was opened.
#include <cstdint>

constexpr uint32_t PRF_k_MaxScopes = 1024;

struct PRF_st_ScopeEntry {
    uint64_t m_ullStartTick;
    uint64_t m_ullAccumulatedTicks;
    const char* m_szKey;
    int32_t m_lDepth;
};

struct PRF_st_ScopeTable {
    uint32_t m_ulCount;  // entries in use
    int32_t m_lDepth;    // current nesting depth
    PRF_st_ScopeEntry m_astEntries[PRF_k_MaxScopes];
};

void PRF_fn_vInitScopeTable(PRF_st_ScopeTable* pstTable);
// Starts timing (key, depth). A new scope takes the next entry; with the
// table full it is ignored. Re-opening a scope keeps what it accumulated.
void PRF_fn_vBeginScope(PRF_st_ScopeTable* pstTable, const char* szKey);
// Adds the ticks since the start to (key, depth); nothing when never begun.
void PRF_fn_vEndScope(PRF_st_ScopeTable* pstTable, const char* szKey);
// As begin, then one level deeper.
void PRF_fn_vBeginNestedScope(PRF_st_ScopeTable* pstTable, const char* szKey);
// One level up, then as end.
void PRF_fn_vEndNestedScope(PRF_st_ScopeTable* pstTable, const char* szKey);
