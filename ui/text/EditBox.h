#pragma once
// The edit box: a widget that takes typed characters into its string.
#include <cstdint>
#include <vector>

#include "ui/core/Memory.h"
#include "ui/core/Object.h"
#include "ui/core/String.h"
#include "ui/core/Values.h"
#include "ui/core/Visitor.h"
#include "ui/widgets/Widget.h"

namespace quarn {

class EditBox : public Widget {
  QUARN_TYPE_INFO_PROPERTIES(EditBox, Widget)

public:
  static MemoryPool<EditBox> s_Pool;
  QUARN_POOLED_OPERATORS(EditBox)
  const TypeInfo *GetTypeInfo() const override { return &s_TypeInfo; }
  QUARN_ACCEPT()
  void CopyFrom(const EngineObject &source) override;
  uint32_t GetAreaLinkCount() const override { return 2; }
  // Entry field, cursor.
  AreaLink *GetAreaLink(uint32_t index) override;

  int m_iStringLimit = 0;
  WChar m_PasswordCharacter = 0;
  WString m_String;
  AreaLink m_EntryFieldLink;
  AreaLink m_CursorLink;
};

} // namespace quarn
