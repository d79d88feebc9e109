#pragma once
// The service tables of the modules that call upward (the object module's
// world services, navigation's world services, the AI runtime's object
// services), filled in one place when the program starts and cleared when
// it stops. Each entry names its table and field so that a missing one can
// be reported by name.

#include <cstdint>

struct ENG_st_ServiceEntry {
    const char* m_szTable;
    const char* m_szEntry;
    void (*m_pfnFill)();       // writes the entry
    void (*m_pfnClear)();      // empties it
    bool (*m_pfnIsFilled)();   // whether the table holds it now
    // The table the entry lies in (its global and size) and the entry's
    // offset in it: the check reads every pointer of every table through
    // these, listed or not.
    void* m_pvTable;
    uint32_t m_ulTableSize;
    uint32_t m_ulOffset;
    // An entry whose provider is not in the program yet: the check leaves
    // it out (and says nothing) until it is.
    bool m_bPending;
};

// Every entry the program fills, in table order; the list ends with a null
// table name.
extern ENG_st_ServiceEntry ENG_g_astServiceEntries[];

// Fills every table, then checks each entry: a missing one is reported
// ("Service table <table>: entry <entry> is missing") and the answer is
// false, and start-up must not go on.
bool ENG_fn_bFillServiceTables();
// True when every pointer of every table the list names is filled (pending
// entries aside); reports each missing one, by its listed name or, for a
// pointer no entry lists, as "entry at byte <offset>".
bool ENG_fn_bCheckServiceTables();
void ENG_fn_vClearServiceTables();
