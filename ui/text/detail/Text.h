#pragma once
// Texts: the plain text widget; the other text widgets, their states and
// the string tables come with it.
#include <cstdint>

#include "ui/text/detail/EditBox.h"
#include "ui/text/detail/RichText.h"
#include "ui/text/detail/StringTable.h"
#include "ui/text/detail/TextBase.h"
#include "ui/text/detail/TextCommand.h"
#include "ui/text/detail/TextStates.h"

namespace quarn {

class Font;
class FontFamily;
class TextState;

namespace text {
struct TextStyle;
struct FontDrawParams;
}  // namespace text

class Text : public TextBase {
    QUARN_TYPE_INFO_PROPERTIES(Text, TextBase)

public:
    static MemoryPool<Text> s_Pool;
    QUARN_POOLED_OPERATORS(Text)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    void CopyFrom(const EngineObject& source) override;

    // The passes. A null state means the current one; the caches are not
    // read. Bounds: each line's width from its left, the leading per line
    // down from its top (nothing without a font).
    void ComputeTextBounds(const WString& string, Rect& bounds, int16_t* cache, State* state) override;
    // Whether the lines, each a leading high and ended by any control
    // character or the end, need more than the box's height.
    bool TestOverflow(const WString& string, int16_t* cache) override;
    // The family has a font.
    bool CanDraw() override;
    // The lines from offsetY below the box's top.
    void DrawLines(const WString& string, int16_t offsetY) override;
    // Wrapped, shortened with an ellipsis or as it stands, as the flags say.
    void DrawText(const WString& string) override;
    uint16_t GetTextHeight(const WString& string, State* state) override;
    // The height of the string broken at the box width, or (under the
    // ellipsis flag) of its first line shortened to fit; the string is
    // changed so.
    uint16_t FormatText(WString& string) override;

    // The line drawers: lines from the offset below the box's top, each
    // aligned in the box; the final line position. The wrapped one breaks a
    // copy at the box width; the ellipsis one draws the first line only,
    // shortened to fit.
    int16_t DrawLineRange(const WString& string, const text::TextStyle& style, Font& font, float scale, float tracking,
                          const text::FontDrawParams& main, const text::FontDrawParams& shadow, int16_t offsetY);
    int16_t DrawLinesWrapped(const WString& string, const text::TextStyle& style, Font& font, float scale,
                             float tracking, const text::FontDrawParams& main, const text::FontDrawParams& shadow,
                             int16_t offsetY);
    int16_t DrawLinesEllipsis(const WString& string, const text::TextStyle& style, Font& font, float scale,
                              float tracking, const text::FontDrawParams& main, const text::FontDrawParams& shadow,
                              int16_t offsetY);
    // Lines of the string once broken at the box width (soft breaks are
    // written into it).
    int16_t CountWrappedLines(WString& string, Font& font, float scale, float tracking);
    // Where the first line starts in the box under the horizontal alignment.
    int16_t GetFirstLineOffset(const WString& string, State* state);
    // The glyph scale and the tracking in pixels the state's font size and
    // tracking give (none: the current state).
    float GetScale(State* state);
    float GetTracking(State* state);

    FontFamily* GetFontFamily() const { return m_pFontFamily; }
    // Also empties the layout cache: the old measures were the old font's.
    void SetFontFamily(FontFamily* family) {
        m_pFontFamily = family;
        ResetLayoutCache();
    }
    Font* GetFont() const;
    // FONT_OBJECT: the family, or none for a value that is no family.
    RefPtr<AnonymousType> GetFontProperty(AnonymousType* qualifier);
    void SetFontProperty(AnonymousType* value, AnonymousType* qualifier);
    BlendingMode GetBlendingMode() const { return m_BlendingMode; }
    void SetBlendingMode(BlendingMode mode) { m_BlendingMode = mode; }
    bool GetAlphaBlendFirst() const { return m_bAlphaBlendFirst; }
    void SetAlphaBlendFirst(bool on) { m_bAlphaBlendFirst = on; }
    bool IsBold() const { return m_bBold; }
    bool IsUnderline() const { return m_bUnderline; }
    bool IsItalic() const { return m_bItalic; }

    FontFamily* m_pFontFamily = nullptr;
    BlendingMode m_BlendingMode{};
    bool m_bAlphaBlendFirst = false;
    bool m_bBold = false;
    bool m_bUnderline = false;
    bool m_bItalic = false;

private:
    // Fills the style and the two draw records from the current state.
    void PrepareDraw(text::TextStyle& style, text::FontDrawParams& main, text::FontDrawParams& shadow, float scale,
                     float tracking) const;
};

}  // namespace quarn
