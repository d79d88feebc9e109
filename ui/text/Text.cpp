#include "ui/text/Text.h"

#include "ui/core/FieldProperty.h"
#include "ui/text/Font.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(Text, TextBase)
MemoryPool<Text> Text::s_Pool(1, 0, nullptr);

namespace {
using P = PropertyId;

const ObjectFieldProperty<Text, FontFamily> kFontObject(P::FONT_OBJECT, 0,
                                                        &Text::m_pFontFamily);
const FieldProperty<Text, BlendingMode> kTextBlending(P::BLENDING_MODE, 1,
                                                      &Text::m_BlendingMode);
const FieldProperty<Text, bool> kTextAlphaFirst(P::ALPHA_BLEND_FIRST, 1,
                                                &Text::m_bAlphaBlendFirst);
const FieldProperty<Text, bool> kBold(P::TEXT_BOLD, 0, &Text::m_bBold);
const FieldProperty<Text, bool> kUnderline(P::TEXT_UNDERLINE, 0,
                                           &Text::m_bUnderline);
const FieldProperty<Text, bool> kItalic(P::TEXT_ITALIC, 0, &Text::m_bItalic);
const Property *const s_apText[] = {
    nullptr, &kFontObject, &kTextBlending, &kTextAlphaFirst,
    &kBold,  &kUnderline,  &kItalic};
MapPropertySet s_TextSet(s_apText, 7);
} // namespace

PropertySet *Text::ObjectTypeInfo::GetPropertySet() const { return &s_TextSet; }

void Text::CopyFrom(const EngineObject &source) {
  TextBase::CopyFrom(source);
  if (const Acceptor *same = source.CastTo(&Text::s_TypeInfo)) {
    const auto &other = static_cast<const Text &>(*same);
    m_pFontFamily = other.m_pFontFamily;
    m_BlendingMode = other.m_BlendingMode;
    m_bAlphaBlendFirst = other.m_bAlphaBlendFirst;
    m_bBold = other.m_bBold;
    m_bUnderline = other.m_bUnderline;
    m_bItalic = other.m_bItalic;
    for (int16_t &value : m_asLayoutCache)
      value = -1;
  }
}

// Until the text layout lands the passes measure and draw nothing.
void Text::ComputeTextBounds(const WString &, Rect &bounds, int16_t *,
                             State *) {
  bounds.m_sRight = bounds.m_sLeft;
  bounds.m_sBottom = bounds.m_sTop;
}
bool Text::TestOverflow(const WString &, int16_t *) { return false; }
bool Text::CanDraw() { return false; }
void Text::DrawLines(const WString &, int16_t) {}
void Text::DrawText(const WString &) {}
uint16_t Text::GetTextHeight(const WString &, State *) { return 0; }
uint16_t Text::FormatText(WString &) { return 0; }

} // namespace quarn
