#pragma once
// The string tables that packages carry, and their strings.
#include <cstdint>
#include <vector>

#include "ui/core/Memory.h"
#include "ui/core/Object.h"
#include "ui/core/String.h"
#include "ui/core/Values.h"
#include "ui/core/Visitor.h"

namespace quarn {

// One string of a table: {string id, text}.
class StringResource : public EngineObject {
  QUARN_TYPE_INFO(StringResource, EngineObject)

public:
  static MemoryPool<StringResource> s_Pool;
  QUARN_POOLED_OPERATORS(StringResource)
  const TypeInfo *GetTypeInfo() const override { return &s_TypeInfo; }
  QUARN_ACCEPT()

  uint32_t m_uiId = 0;
  WString m_Text;
};

// A package's strings, in file order; owns them.
class StringTable : public EngineObject {
  QUARN_TYPE_INFO(StringTable, EngineObject)

public:
  StringTable() = default;
  StringTable(const StringTable &) = delete;
  StringTable &operator=(const StringTable &) = delete;
  ~StringTable() override;
  const TypeInfo *GetTypeInfo() const override { return &s_TypeInfo; }
  QUARN_ACCEPT()

  uint32_t GetId() const { return m_uiId; }
  // The first resource with the id, or null.
  StringResource *FindString(uint32_t id) const;
  void AddResource(StringResource *resource) {
    m_Resources.push_back(resource);
  }

  uint32_t m_uiId = 0;
  std::vector<StringResource *, Allocator<StringResource *>> m_Resources;
};

} // namespace quarn
