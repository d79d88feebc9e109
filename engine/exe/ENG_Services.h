#pragma once
// The service tables of the modules that call upward, filled in one place
// when the program starts and cleared when it stops (ENG_Services.cpp says
// how a table and its providers are declared). Each table is listed with its
// fields' names and offsets, made from the table's own field list, so the
// start-up check names every field that is empty.

#include <cstdint>

struct ENG_st_ServiceField {
    const char* m_szName;
    uint32_t m_ulOffset;
};

struct ENG_st_ServiceTable {
    const char* m_szTable;
    void* m_pvTable;                        // the table's global
    uint32_t m_ulSize;
    void (*m_pfnFill)();                    // writes every field the program provides
    const ENG_st_ServiceField* m_pstFields;   // every field of the table, in order
    uint32_t m_ulFieldCount;
};

// Every table the program fills; the list ends with a null table name.
extern ENG_st_ServiceTable ENG_g_astServiceTables[];

// Fills every table, then checks each field: a missing one is reported
// ("Service table <table>: entry <field> is missing") and the answer is
// false, and start-up must not go on.
bool ENG_fn_bFillServiceTables();
// True when every field of every table is filled; reports each missing one.
bool ENG_fn_bCheckServiceTables();
void ENG_fn_vClearServiceTables();
// Field ulField of a table as it is now (null when empty), and its clearing.
void* ENG_fn_pvServiceField(const ENG_st_ServiceTable* pstTable, uint32_t ulField);
void ENG_fn_vClearServiceField(const ENG_st_ServiceTable* pstTable, uint32_t ulField);
