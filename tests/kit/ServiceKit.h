#pragma once
// Service tables in tests. A lower module that calls upward declares a table
// of function pointers that the program fills at start-up, and a default
// table (X_k_stDefault...Services) whose entries do nothing, which the live
// table holds before start-up and after shutdown. A test starts from that
// default table with Scoped: the module's defaults, with the entries the test
// gives over them, for the test's lifetime; the table it found is put back
// when the test ends, so tests never leak entries into each other and no
// entry is ever empty. The tables as the program fills them are in
// ProgramTablesKit.h, which needs the program (engine_exe).
#include <cstddef>
#include <cstring>

namespace servicekit {

// The default table with every entry that `entries` fills put over it (an
// entry left empty there stays the default one).
template <class Table>
Table Over(const Table& defaults, const Table& entries) {
    using Entry = void (*)();
    static_assert(sizeof(Table) % sizeof(Entry) == 0, "a service table holds only entries");
    Table t = defaults;
    for (std::size_t at = 0; at < sizeof(Table); at += sizeof(Entry)) {
        Entry e = nullptr;
        std::memcpy(&e, reinterpret_cast<const char*>(&entries) + at, sizeof(e));
        if (e) std::memcpy(reinterpret_cast<char*>(&t) + at, &e, sizeof(e));
    }
    return t;
}

template <class Table>
class Scoped {
public:
    // The module's default table alone, or with the test's entries over it.
    Scoped(Table& table, const Table& defaults, const Table& entries = Table{})
        : m_table(table), m_saved(table) {
        m_table = Over(defaults, entries);
    }
    ~Scoped() { m_table = m_saved; }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    Table& m_table;
    Table m_saved;
};

}  // namespace servicekit
