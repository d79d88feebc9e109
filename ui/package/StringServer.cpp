/*
 * Keeps a list of string tables and finds a string by table key and then string id, adding to the
 * run counters for each lookup and each hit.
 */
#include "ui/package/detail/StringServer.h"

#include "ui/widgets/Widgets.h"

namespace quarn {

QUARN_DEFINE_SINGLETON(StringServer)
StringServer* StringServer::s_pInstance = nullptr;

void StringServer::RemoveStringTable(StringTable* table) {
    for (auto it = m_Tables.begin(); it != m_Tables.end(); ++it)
        if (*it == table) {
            m_Tables.erase(it);
            return;
        }
}

StringResource* StringServer::FindString(const StringResourceExternalId& id) const {
    UIRunCounts& counts = UIRunCounts::Get();
    ++counts.m_uiStringLookups;
    for (StringTable* table : m_Tables) {
        if (table->GetKey() != id.m_uiTableKey) continue;
        StringResource* found = table->Find(id.m_uiStringId);
        if (found) ++counts.m_uiStringsFound;
        // The first table with the key decides: a miss there ends the search, even if a later
        // table has the same key.
        return found;
    }
    return nullptr;
}

}  // namespace quarn
