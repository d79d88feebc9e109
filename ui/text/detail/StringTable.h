#pragma once
// The string table a package may carry: the localised texts its text widgets
// show through a two-part id {table key, string id}.
#include <cstdint>
#include <vector>

#include "ui/core/Core.h"

namespace quarn {

// What a string resource holds besides its id.
struct StringResourceProperties {
    WString m_Text;
};

// One string of a table: its id (unique within the table by convention
// only: the first match wins) and its text.
class StringResource : public EngineObject {
    QUARN_TYPE_INFO(StringResource, EngineObject)

public:
    static MemoryPool<StringResource> s_Pool;
    QUARN_POOLED_OPERATORS(StringResource)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    const WString& GetText() const { return m_Properties.m_Text; }
    void SetText(const WString& text) { m_Properties.m_Text = text; }

    StringResourceProperties m_Properties;
    uint32_t m_uiId = 0;
};

// A package's strings, in file order; owns them.
class StringTable : public EngineObject {
    QUARN_TYPE_INFO(StringTable, EngineObject)

public:
    StringTable() = default;
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;
    // Deletes every resource.
    ~StringTable() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // The first resource in table order with the id, or null.
    StringResource* Find(uint32_t id) const;
    // Appends; the table takes ownership.
    void Add(StringResource* resource);
    uint32_t GetCount() const { return static_cast<uint32_t>(m_Resources.size()); }
    StringResource* GetAt(uint32_t index) const { return index < m_Resources.size() ? m_Resources[index] : nullptr; }
    uint32_t GetKey() const { return m_uiKey; }

    std::vector<StringResource*, Allocator<StringResource*>> m_Resources;
    uint32_t m_uiKey = 0;  // compared with the first half of an external id
};

}  // namespace quarn
