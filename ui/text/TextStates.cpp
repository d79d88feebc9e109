#include "ui/text/TextStates.h"

#include "ui/core/FieldProperty.h"
#include "ui/core/Services.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(TextBaseState, RectState)
QUARN_DEFINE_TYPE_INFO(TextState, TextBaseState)
QUARN_DEFINE_TYPE_INFO(RichTextState, TextBaseState)
MemoryPool<TextBaseState> TextBaseState::s_Pool(1, 0, nullptr);
MemoryPool<TextState> TextState::s_Pool(1, 0, nullptr);
MemoryPool<RichTextState> RichTextState::s_Pool(1, 0, nullptr);
int16_t TextState::DefaultLeading = 10;

namespace {
using P = PropertyId;

const FieldProperty<TextBaseState, float>
    kRelativeOffset(P::TEXT_RELATIVE_OFFSET_Y, 3,
                    &TextBaseState::m_fRelativeOffsetY);
const FieldProperty<TextBaseState, int>
    kAbsoluteOffset(P::TEXT_ABSOLUTE_OFFSET_Y, 3,
                    &TextBaseState::m_iAbsoluteOffsetY);
const Property *const s_apTextBaseState[] = {nullptr, &kRelativeOffset,
                                             &kAbsoluteOffset};
MapPropertySet s_TextBaseStateSet(s_apTextBaseState, 3);

const FieldProperty<TextState, int> kLeading(P::TEXT_LEADING, 3,
                                             &TextState::m_iLeading);
const FieldProperty<TextState, int> kTracking(P::TEXT_TRACKING, 3,
                                              &TextState::m_iTracking);
const FieldProperty<TextState, float> kFontSize(P::FONT_SIZE, 3,
                                                &TextState::m_fFontSize);
const FieldProperty<TextState, ScreenColor>
    kTextShadowColor(P::SHADOW_COLOR, 3, &TextState::m_ShadowColor);
const FieldProperty<TextState, Vector2D<short>>
    kTextShadowOffset(P::SHADOW_OFFSET, 3, &TextState::m_ShadowOffset);
const Property *const s_apTextState[] = {nullptr,           &kLeading,
                                         &kTracking,        &kFontSize,
                                         &kTextShadowColor, &kTextShadowOffset};
MapPropertySet s_TextStateSet(s_apTextState, 6);
} // namespace

PropertySet *TextBaseState::ObjectTypeInfo::GetPropertySet() const {
  return &s_TextBaseStateSet;
}
PropertySet *TextState::ObjectTypeInfo::GetPropertySet() const {
  return &s_TextStateSet;
}

RichTextState::~RichTextState() {
  for (TextCommand *command : m_Commands)
    delete command;
}

void TextBaseState::CopyFrom(const EngineObject &source) {
  RectState::CopyFrom(source);
  if (const Acceptor *same = source.CastTo(&TextBaseState::s_TypeInfo)) {
    const auto &other = static_cast<const TextBaseState &>(*same);
    m_fRelativeOffsetY = other.m_fRelativeOffsetY;
    m_iAbsoluteOffsetY = other.m_iAbsoluteOffsetY;
  }
}

void TextState::CopyFrom(const EngineObject &source) {
  TextBaseState::CopyFrom(source);
  if (const Acceptor *same = source.CastTo(&TextState::s_TypeInfo)) {
    const auto &other = static_cast<const TextState &>(*same);
    m_ShadowColor = other.m_ShadowColor;
    m_fFontSize = other.m_fFontSize;
    m_ShadowOffset = other.m_ShadowOffset;
    m_iLeading = other.m_iLeading;
    m_iTracking = other.m_iTracking;
  }
}

void RichTextState::CopyFrom(const EngineObject &source) {
  TextBaseState::CopyFrom(source);
  const Acceptor *same = source.CastTo(&RichTextState::s_TypeInfo);
  if (!same || same == this)
    return;
  const auto &other = static_cast<const RichTextState &>(*same);
  size_t written = 0;
  for (const TextCommand *from : other.m_Commands) {
    TextCommand *into =
        written < m_Commands.size() ? m_Commands[written] : nullptr;
    if (!into || into->GetTypeInfo() != from->GetTypeInfo()) {
      TextCommand *made = CreateTextCommandThroughFactory(from->GetTypeInfo());
      if (!made)
        continue; // a command the factory cannot make is left out
      if (into) {
        delete into;
        m_Commands[written] = made;
      } else {
        m_Commands.push_back(made);
      }
      into = made;
    }
    into->CopyFrom(*from);
    ++written;
  }
  while (m_Commands.size() > written) {
    delete m_Commands.back();
    m_Commands.pop_back();
  }
}

} // namespace quarn
