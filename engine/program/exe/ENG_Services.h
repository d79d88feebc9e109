#pragma once
// The service tables of the modules that call upward, filled in one place
// when the program starts and put back to their owners' default tables (whose
// entries do nothing) when it stops (ENG_Services.cpp says how a table and its
// providers are declared). Each table is listed with its fields' names and
// offsets, made from the table's own field list, so the start-up check names
// every field still at its default entry.

#include <cstddef>
#include <cstdint>
#include <iterator>

struct ENG_st_ServiceField {
    const char* m_szName;
    uint32_t m_ulOffset;
};

struct ENG_st_ServiceTable {
    const char* m_szTable;
    void* m_pvTable;                        // the table's global
    const void* m_pvDefault;                // its default table, whose entries do nothing
    uint32_t m_ulSize;
    void (*m_pfnFill)();                    // writes every field the program provides
    const ENG_st_ServiceField* m_pstFields;   // every field of the table, in order
    uint32_t m_ulFieldCount;
};

// Every table the program fills; the list ends with a null table name.
extern ENG_st_ServiceTable ENG_g_astServiceTables[];

// Fills every table, then checks each field: a missing one (still its default
// entry, which does nothing) is reported
// ("Service table <table>: entry <field> is missing") and the answer is
// false, and start-up must not go on.
bool ENG_fn_bFillServiceTables();
// True when every field of every table is filled; reports each missing one.
bool ENG_fn_bCheckServiceTables();
// Puts every table back to its default table.
void ENG_fn_vClearServiceTables();
// Field ulField of a table as it is now; whether a provider fills it (it is
// not the default entry); and its clearing back to the default entry.
void* ENG_fn_pvServiceField(const ENG_st_ServiceTable* pstTable, uint32_t ulField);
bool ENG_fn_bIsServiceFieldFilled(const ENG_st_ServiceTable* pstTable, uint32_t ulField);
void ENG_fn_vClearServiceField(const ENG_st_ServiceTable* pstTable, uint32_t ulField);

// ---- How a fill list is made from a table's field list ----
// For a table T with field list LIST (X(T, type, field, parameters)), its
// global and a constexpr initialiser ENG_k_<T> naming the providers, used as
// TABLE callbacks over a list of such tables (ENG_Services.cpp):
// ENG_REQUIRE_PROVIDERS makes one static_assert per field, so that a field
// the initialiser leaves out does not build ("T.field has no provider");
// ENG_FIELDS makes ENG_a_<T>, the fields' names and offsets; ENG_TABLE_ROW
// makes the table's row of ENG_g_astServiceTables.
#define ENG_REQUIRE_PROVIDER(T, type, field, params) \
    static_assert(ENG_k_##T.field != nullptr, #T "." #field " has no provider");
#define ENG_REQUIRE_PROVIDERS(T, LIST, global, defaults) LIST(ENG_REQUIRE_PROVIDER, T)
#define ENG_FIELD(T, type, field, params) {#field, uint32_t(offsetof(T, field))},
#define ENG_FIELDS(T, LIST, global, defaults) constexpr ENG_st_ServiceField ENG_a_##T[] = {LIST(ENG_FIELD, T)};
#define ENG_TABLE_ROW(T, LIST, global, defaults) \
    {#T, &global, &defaults, uint32_t(sizeof(T)), [] { global = ENG_k_##T; }, ENG_a_##T, uint32_t(std::size(ENG_a_##T))},
