#pragma once
// Laying out UI text: the style of the characters being laid out, the cursor
// and parameters of one layout pass, and the string primitives that measure,
// justify, wrap, cut with an ellipsis and draw a run of characters.
//
// Horizontal positions are pixels from the left edge of the text area; the
// vertical axis points up, a line's y being the distance of its lower edge
// from the bottom of the display. Positions are 16-bit, so the primitives
// look at no more than the first kMaxTextLength characters of a string.
// Code 10 ends a line; code 1 is a soft break that wrapping inserts (or writes
// over a space); code 13 is skipped when measuring.
#include <cstdint>

#include "ui/core/Core.h"

namespace quarn {

class Font;
class FontFamily;

namespace text {

class DrawHook;

enum AlignmentX : int32_t { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2, kAlignJustify = 3 };
enum AlignmentY : int32_t { kAlignTop = 0, kAlignMiddle = 1, kAlignBottom = 2 };

constexpr int32_t kMaxTextLength = 32767;
constexpr WChar kLineFeed = 10;
constexpr WChar kCarriageReturn = 13;
constexpr WChar kSoftBreak = 1;

// How the next characters look.
struct TextStyle {
    static constexpr uint8_t kBold = 0x1;
    static constexpr uint8_t kUnderline = 0x2;
    static constexpr uint8_t kItalic = 0x4;

    // Clears bold, underline and italic (the other attribute bits stay),
    // opaque white for both colours, no shadow, no tracking, height 10.
    void Reset();
    // The family's font; none without a family or when it has none.
    Font* GetFont() const;

    FontFamily* m_pFont = nullptr;
    uint8_t m_ucAttributes = 0;
    ScreenColor m_Color{0xFFFFFFFFu};
    ScreenColor m_ShadowColor{0xFFFFFFFFu};
    int8_t m_cShadowOffsetX = 0;  // to the right
    int8_t m_cShadowOffsetY = 0;  // downwards
    int16_t m_wTracking = 0;      // thousandths of the font height, per character
    float m_fFontHeight = 10.0f;
    float m_fOffsetX = 0.0f;
    float m_fOffsetY = 0.0f;
    uint32_t m_ulInterpolationType = 0;
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;
};

// Drawn pixels per font unit: height / native height for a scalable font,
// else (and without a font) 1.
float GetFontScale(const Font* font, float height);
// Extra pixels after every character; 0 without a font.
float GetTrackingWidth(const Font* font, float height, int16_t tracking);
// Line height in pixels: the wanted height for a scalable font, else the
// font's native height.
uint16_t GetFontHeight(const Font* font, float height);

struct TextCursor {
    int16_t m_wIndex = 0;      // next character of the string
    int16_t m_wLineCount = 0;  // lines completed
    int16_t m_wRunStart = 0;   // where the current command's characters begin
    int16_t m_wSkipped = 0;    // soft breaks inserted into the current command's range
    float m_fX = 0.0f;         // pen from the start of the line
    float m_fY = 0.0f;         // from the top of the text to the top of the line
};

struct TextLayout {
    void Reset();

    Rect m_Area{0, 20, 0, 20};
    float m_fRelativeOffsetY = 0.0f;
    int16_t m_wAbsoluteOffsetY = 0;
    int16_t m_wLeading = 0;
    uint8_t m_ucEllipsis = 0;
    uint8_t m_ucWrap = 0;
    uint8_t m_ucClip = 0;
    uint8_t m_ucFit = 0;  // the box follows the text
    AlignmentX m_eAlignX = kAlignLeft;
    AlignmentY m_eAlignY = kAlignTop;
    DrawHook* m_pDrawHook = nullptr;  // told about every run drawn; none by default
};

// What a run is drawn with.
struct FontDrawParams {
    static constexpr uint8_t kBold = 0x1;
    static constexpr uint8_t kItalic = 0x2;
    static constexpr uint8_t kUnderline = 0x4;

    float m_fScale = 1.0f;
    ScreenColor m_Colour{0xFFFFFFFFu};
    float m_fTracking = 0.0f;  // pixels after every character
    uint8_t m_ucFlags = 0;
};
// The style's attribute bits in the order of the draw parameters.
uint8_t GetDrawFlags(const TextStyle& style);

// The wrapping primitive's bookkeeping across the runs of one line. Start
// it as {-1, -1, 0, 0, 0}; the caller counts `m_wItem` up per item.
struct WrapState {
    int16_t m_wBreakIndex = -1;
    int16_t m_wBreakItem = -1;
    uint8_t m_ucBreakAtEnd = 0;
    int16_t m_wItem = 0;
    uint8_t m_ucInserted = 0;
};

// Space and "," "-" "." "/" ":" ";".
bool IsBreakChar(WChar ch);
// Characters from `from` before the first code below 0x20.
int16_t CountPrintable(const WString& text, int16_t from);
int16_t CountLines(const WString& text);
// Consecutive spaces going down from `high` to `low`; 0 when high < low.
int16_t CountTrailingSpaces(const WString& text, int16_t low, int16_t high);
// Extra pixels per inner space that fill the line; 0 when the line has no
// inner space or is already wider than the area.
uint16_t GetJustifySpacing(const WString& text, int16_t areaWidth, int16_t lineWidth, int16_t from, int16_t to);
// Measures [from, to) into the line's running width; true when the line
// ended (line feed, soft break or end of the text).
bool MeasureRun(const WString& text, const Font& font, float scale, float tracking, bool justify, int16_t areaWidth,
                int16_t& width, int16_t& count, uint16_t& spaceExtra, int16_t lineStart, int16_t from, int16_t to);
// The same with every space `spaceAdvance` pixels wider, as it was drawn.
bool MeasureRunSpaced(const WString& text, const Font& font, float scale, float tracking, int16_t& width,
                      int16_t spaceAdvance, int16_t lineStart, int16_t from, int16_t to);
// Walks [index, end) against the width left on the line and breaks the line
// where it overflows; true when the run fits (or the break lies in an earlier
// item that closed with it).
bool WrapRun(WString& text, WrapState& state, const Font& font, float scale, float tracking, float available,
             bool replaceSpace, int16_t lineStart, int16_t& index, int16_t end);
// Replaces the rest of the text by "..." from the first character that
// leaves no room for it.
bool ApplyEllipsis(WString& text, const Font& font, float scale, float tracking, float available, int16_t& index,
                   int16_t end);
// Draws [from, to) with its shadow first; the font's result.
bool DrawRun(const WString& text, Font& font, const TextStyle& style, const FontDrawParams& main,
             const FontDrawParams& shadow, uintptr_t a, bool b, int16_t x, int16_t y, uint16_t spaceExtra, int16_t from,
             int16_t to);
// Whether the line at y is drawn; `more` tells whether a later line may be.
bool IsLineVisible(const WString& text, int16_t y, bool clip, bool fit, int16_t top, int16_t bottom,
                   int16_t lineHeight, int16_t index, bool& more);
// Offset of a line in its area.
uint16_t GetAlignOffset(AlignmentX alignment, float lineWidth, int16_t areaWidth);
uint16_t GetAlignOffset(AlignmentX alignment, float lineWidth, int16_t areaWidth, int16_t base);
uint16_t GetAlignOffset(int32_t alignment, int16_t width, int16_t areaWidth);

}  // namespace text

// The layout cursor of one pass: walks the text line by line.
class TextInfo {
    QUARN_HOOK_OPERATORS()

public:
    // Run fields of the line being laid out.
    enum Run : uint32_t {
        kLineStart = 0,
        kJustifyExtra = 1,
        kLineHeight = 3,
        kLineWidth = 4,
        kLineCount = 5,
        kResetMark = 7,
        kBlockHeight = 9,
        kRunFields = 10
    };

    TextInfo(text::TextCursor* cursor, text::TextStyle* style);
    TextInfo(const TextInfo&) = delete;
    TextInfo& operator=(const TextInfo&) = delete;
    virtual ~TextInfo() = default;

    void Reset();
    void NewLine();
    float GetFontScale() const;
    float GetTrackingWidth() const;
    int16_t GetAlignOffsetX() const;
    int16_t GetRunX() const;
    int16_t GetBaselineY(int16_t extra) const;
    int16_t GetAlignedBaselineY() const;
    bool IsLineInside(int16_t y) const;

    text::TextCursor* m_pCursor;
    text::TextStyle* m_pStyle;
    int16_t m_awRun[kRunFields] = {};
    text::TextLayout m_Layout;
    uint32_t m_ulWord = 0;
};

}  // namespace quarn
