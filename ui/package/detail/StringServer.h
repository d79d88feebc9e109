#pragma once
// The directory of the string tables of the loaded packages: each load
// registers its package's table, each unload removes it, and texts find
// their strings by {table id, string id} through it.
#include <cstdint>
#include <vector>

#include "ui/core/Core.h"
#include "ui/text/Texts.h"

namespace quarn {

class StringServer;
QUARN_DECLARE_SINGLETON(StringServer)

class StringServer : public Singleton<StringServer> {
public:
    StringServer() = default;
    // The tables belong to their packages and are left alone.
    ~StringServer() override = default;

    // A null table is not listed.
    void AddStringTable(StringTable* table) {
        if (table) m_Tables.push_back(table);
    }
    // The first entry of the table only; nothing when absent.
    void RemoveStringTable(StringTable* table);
    // The string of the first registered table with the table id, or null:
    // a later table with the same id is never asked.
    StringResource* FindString(const StringResourceExternalId& id) const;
    uint32_t GetTableCount() const { return static_cast<uint32_t>(m_Tables.size()); }

    static StringServer* Get() { return s_pInstance; }
    static void SetInstance(StringServer* server) { s_pInstance = server; }

private:
    std::vector<StringTable*, Allocator<StringTable*>> m_Tables;
    static StringServer* s_pInstance;
};

}  // namespace quarn
