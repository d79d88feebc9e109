#pragma once
// Service tables in tests. A lower module that calls upward declares a table
// of function pointers that the program fills at start-up; a test installs
// the entries it needs for its own lifetime with Scoped, and the table it
// found is put back when the test ends, so tests never leak entries into
// each other. The tables as the program fills them are in
// ProgramTablesKit.h, which needs the program (engine_exe).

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

}  // namespace servicekit
