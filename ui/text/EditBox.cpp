#include "ui/text/EditBox.h"

#include "ui/core/FieldProperty.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(EditBox, Widget)
MemoryPool<EditBox> EditBox::s_Pool(1, 0, nullptr);

namespace {
using P = PropertyId;

const FieldProperty<EditBox, int> kStringLimit(P::STRING_LIMIT, 1,
                                               &EditBox::m_iStringLimit);
const FieldProperty<EditBox, WChar> kPassword(P::PASSWORD_CHARACTER, 1,
                                              &EditBox::m_PasswordCharacter);
const FieldProperty<EditBox, WString> kEditString(P::STRING, 0,
                                                  &EditBox::m_String);
const LinkProperty<EditBox> kEntryField(P::ENTRYFIELD_OBJECT,
                                        &EditBox::m_EntryFieldLink, false);
const LinkProperty<EditBox> kEntryFieldTiming(P::ENTRYFIELD_OBJECT_TIMING,
                                              &EditBox::m_EntryFieldLink, true);
const LinkProperty<EditBox> kCursorObject(P::CURSOR_OBJECT,
                                          &EditBox::m_CursorLink, false);
const LinkProperty<EditBox> kCursorTiming(P::CURSOR_OBJECT_TIMING,
                                          &EditBox::m_CursorLink, true);
const Property *const s_apEditBox[] = {
    nullptr,      &kStringLimit,      &kPassword,     &kEditString,
    &kEntryField, &kEntryFieldTiming, &kCursorObject, &kCursorTiming};
MapPropertySet s_EditBoxSet(s_apEditBox, 8);
} // namespace

PropertySet *EditBox::ObjectTypeInfo::GetPropertySet() const {
  return &s_EditBoxSet;
}

AreaLink *EditBox::GetAreaLink(uint32_t index) {
  AreaLink *links[] = {&m_EntryFieldLink, &m_CursorLink};
  return index < 2 ? links[index] : nullptr;
}

void EditBox::CopyFrom(const EngineObject &source) {
  Widget::CopyFrom(source);
  if (const Acceptor *same = source.CastTo(&EditBox::s_TypeInfo)) {
    const auto &other = static_cast<const EditBox &>(*same);
    m_iStringLimit = other.m_iStringLimit;
    m_PasswordCharacter = other.m_PasswordCharacter;
    m_String = other.m_String;
  }
}

} // namespace quarn
