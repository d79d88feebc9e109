#pragma once
// Service tables in tests. A lower module that calls upward declares a table
// of function pointers that the program fills at start-up; a test installs
// the entries it needs for its own lifetime with Scoped, and the table it
// found is put back when the test ends, so tests never leak entries into
// each other.
#include "engine/exe/ENG_Services.h"

namespace servicekit {

template <class Table>
class Scoped {
public:
    Scoped(Table& table, const Table& entries) : m_table(table), m_saved(table) { m_table = entries; }
    ~Scoped() { m_table = m_saved; }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    Table& m_table;
    Table m_saved;
};

// The tables as the program fills them at start-up (engine/exe), for tests
// that run the modules together; cleared again when it goes. A test that
// uses it links engine_exe.
class ProgramTables {
public:
    ProgramTables() { ENG_fn_bFillServiceTables(); }
    ~ProgramTables() { ENG_fn_vClearServiceTables(); }
    ProgramTables(const ProgramTables&) = delete;
    ProgramTables& operator=(const ProgramTables&) = delete;
};

}  // namespace servicekit
