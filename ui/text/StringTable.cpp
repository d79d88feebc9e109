/*
 * Owns its resources from Add until the destructor deletes them. Add drops null, so Find can read
 * each entry, and with a duplicate id Find returns the one added first.
 */
#include "ui/text/detail/StringTable.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(StringResource, EngineObject)
QUARN_DEFINE_TYPE_INFO(StringTable, EngineObject)
MemoryPool<StringResource> StringResource::s_Pool(1, 0, nullptr);

StringTable::~StringTable() {
    for (StringResource* resource : m_Resources) delete resource;
}

StringResource* StringTable::Find(uint32_t id) const {
    for (StringResource* resource : m_Resources)
        if (resource->m_uiId == id) return resource;
    return nullptr;
}

void StringTable::Add(StringResource* resource) {
    if (resource) m_Resources.push_back(resource);
}

}  // namespace quarn
