#include "ui/text/TextBase.h"

#include "ui/core/FieldProperty.h"
#include "ui/text/TextStates.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(TextBase, IScrollable)
MemoryPool<TextBase> TextBase::s_Pool(1, 0, nullptr);

namespace {
using P = PropertyId;

const FieldProperty<TextBase, WString> kTextString(P::STRING, 1,
                                                   &TextBase::m_String);
const FieldProperty<TextBase, StringResourceExternalId>
    kTextStringId(P::STRING_RESOURCE_ID, 0, &TextBase::m_StringId);
const BitsProperty<TextBase, text::AlignmentX, uint32_t>
    kAlignX(P::ALIGNMENT_HORIZONTAL, &TextBase::m_uiAlignment, 0, 7);
const BitsProperty<TextBase, text::AlignmentY, uint32_t>
    kAlignY(P::ALIGNMENT_VERTICAL, &TextBase::m_uiAlignment, 3, 7);
const BitsProperty<TextBase, bool, uint8_t> kWrap(P::TEXT_WRAP,
                                                  &TextBase::m_ucFlags, 0, 1);
const BitsProperty<TextBase, bool, uint8_t> kClip(P::TEXT_CLIP,
                                                  &TextBase::m_ucFlags, 1, 1);
const BitsProperty<TextBase, bool, uint8_t>
    kEllipsis(P::TEXT_ELLIPSIS, &TextBase::m_ucFlags, 2, 1);
const BitsProperty<TextBase, bool, uint8_t> kFitBox(P::TEXT_FIT_BBOX,
                                                    &TextBase::m_ucFlags, 3, 1);
const TypedProperty<IScrollable> kTextSlider(P::SLIDER_OBJECT, 0,
                                             &IScrollable::GetSliderProperty,
                                             &IScrollable::SetSliderProperty);
const Property *const s_apTextBase[] = {
    nullptr, &kTextString, &kTextStringId, &kAlignX, &kAlignY,
    &kWrap,  &kClip,       &kEllipsis,     &kFitBox, &kTextSlider};
MapPropertySet s_TextBaseSet(s_apTextBase, 10);
} // namespace

PropertySet *TextBase::ObjectTypeInfo::GetPropertySet() const {
  return &s_TextBaseSet;
}

void TextBase::SetStringReference(const StringResourceExternalId &id) {
  m_StringId = id;
  m_String.clear();
}

void TextBase::SetSlider(Focusable *element) {
  IScrollable::SetSlider(element);
  if (element)
    return;
  Acceptor *state = m_pCurrentState
                        ? m_pCurrentState->CastTo(&TextBaseState::s_TypeInfo)
                        : nullptr;
  if (state)
    static_cast<TextBaseState *>(state)->m_fRelativeOffsetY = 0.0f;
}

void TextBase::UpdateSliderRange() {
  if (Slider *slider = GetSliderWidget())
    slider->SetRange(0, 1000);
}

void TextBase::CopyFrom(const EngineObject &source) {
  Widget::CopyFrom(source);
  if (const Acceptor *same = source.CastTo(&TextBase::s_TypeInfo)) {
    const auto &other = static_cast<const TextBase &>(*same);
    m_SliderId = other.m_SliderId;
    m_String = other.m_String;
    m_StringId = other.m_StringId;
    m_uiAlignment = other.m_uiAlignment;
    m_ucFlags = other.m_ucFlags;
  }
}

} // namespace quarn
