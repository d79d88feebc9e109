#include "ui/text/RichText.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(RichText, TextBase)
MemoryPool<RichText> RichText::s_Pool(1, 0, nullptr);

// Until the text layout lands the passes measure and draw nothing.
void RichText::ComputeTextBounds(const WString &, Rect &bounds, int16_t *,
                                 State *) {
  bounds.m_sRight = bounds.m_sLeft;
  bounds.m_sBottom = bounds.m_sTop;
}
bool RichText::TestOverflow(const WString &, int16_t *) { return false; }
bool RichText::CanDraw() { return false; }
void RichText::DrawLines(const WString &, int16_t) {}
void RichText::DrawText(const WString &) {}
uint16_t RichText::GetTextHeight(const WString &, State *) { return 0; }
uint16_t RichText::FormatText(WString &) { return 0; }

} // namespace quarn
