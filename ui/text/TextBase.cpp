#include "ui/text/TextBase.h"

#include <cmath>

#include "ui/core/FieldProperty.h"
#include "ui/core/Services.h"
#include "ui/text/TextLayout.h"
#include "ui/text/TextStates.h"
#include "ui/widgets/Display.h"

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

const WString &TextBase::GetShownString() const {
  // A list-box row or an area instance pushes what its texts show instead.
  if (const DisplayStack *display = DisplayStack::Get())
    if (const void *shown = display->GetTextOverride())
      return *static_cast<const WString *>(shown);
  if (m_StringId.m_uiTableKey != 0 || m_StringId.m_uiStringId != 0)
    if (const WString *resource = FindStringThroughFactory(m_StringId))
      return *resource;
  return m_String;
}

void TextBase::Draw() {
  if (!CanDraw())
    return;
  Acceptor *cast = m_pCurrentState
                       ? m_pCurrentState->CastTo(&TextBaseState::s_TypeInfo)
                       : nullptr;
  const auto *state = static_cast<TextBaseState *>(cast);
  const Rect box = state ? state->m_Rect : Rect{0, 0, 0, 0};
  // The passes draw from the top of the display: the box is moved there.
  const bool moved = box.m_sLeft != 0 || box.m_sTop != 0;
  MatrixStack &matrices = MatrixStack::Use();
  if (moved) {
    matrices.Push();
    matrices.Translate(box.m_sLeft, box.m_sTop, 0.0f);
  }
  const WString &shown = GetShownString();
  const float relative = state ? state->m_fRelativeOffsetY : 0.0f;
  const auto alignY = static_cast<int32_t>((m_uiAlignment >> 3) & 7u);
  if (alignY == text::kAlignTop && std::fabs(relative) <= 1.1920929e-7f) {
    DrawText(shown);
  } else {
    // Placed in the box: the height decides the offset, and under wrap or
    // ellipsis the height is that of the broken (or shortened) copy drawn.
    const bool formatted =
        (m_ucFlags & (kWrap | kEllipsis)) != 0 && (m_ucFlags & kFitBox) == 0;
    WString copy;
    uint16_t height;
    if (formatted) {
      copy = shown;
      height = FormatText(copy);
    } else {
      height = GetTextHeight(shown, nullptr);
    }
    const auto boxHeight = static_cast<int16_t>(box.m_sBottom - box.m_sTop);
    const float amount =
        relative * height + static_cast<float>(state ? state->m_iAbsoluteOffsetY : 0);
    // An offset no position can hold is pinned, not wrapped (or undefined).
    const float pinned = std::isnan(amount) ? 0.0f
                         : std::fmax(-65536.0f, std::fmin(65536.0f, amount));
    const auto offset = static_cast<int16_t>(
        static_cast<int16_t>(text::GetAlignOffset(
            alignY, static_cast<int16_t>(height), boxHeight)) -
        static_cast<int32_t>(pinned));
    DrawLines(formatted ? copy : shown, offset);
  }
  if (moved)
    matrices.Pop();
}

void TextBase::CopyFrom(const EngineObject &source) {
  Widget::CopyFrom(source);
  if (const Acceptor *same = source.CastTo(&TextBase::s_TypeInfo)) {
    const auto &other = static_cast<const TextBase &>(*same);
    m_SliderId = other.m_SliderId;
    m_String = other.m_String;
    m_StringId = other.m_StringId;
    m_uiAlignment = other.m_uiAlignment;
    m_ucFlags = static_cast<uint8_t>((m_ucFlags & kOverflow) |
                                     (other.m_ucFlags & ~kOverflow));
  }
  ResetLayoutCache();
}

} // namespace quarn
