/*
 * Breaks text into lines, measures them, and works out where runs are drawn. WrapRun writes soft
 * breaks into the string, and MeasureRun and MeasureRunSpaced later find line ends by those
 * characters or line feeds, so wrapping has to come before measuring. A line may span several runs
 * with different fonts, so widths and break opportunities are carried from call to call by the
 * caller. TextInfo combines a borrowed cursor and style with per-line fields to give positions.
 * Vertical positions grow upward from the bottom of the display, so later lines have smaller y
 * values.
 */
#include "ui/text/detail/TextLayout.h"

#include <cmath>

#include "ui/text/detail/Font.h"
#include "ui/widgets/Widgets.h"

namespace quarn {
namespace text {

namespace {

// A font's advances, through its table for the first 256 characters when it
// keeps one.
class LayoutAdvances {
public:
    // The table pointer is fetched once, which keeps the per-character lookup to a comparison and
    // an index. Font and table are borrowed, so the object must not outlive the font.
    explicit LayoutAdvances(const Font& font) : m_font(font), m_pTable(font.GetAdvanceTable()) {}
    int32_t operator()(WChar c) const { return m_pTable && c < 256 ? m_pTable[c] : m_font.GetCharWidth(c); }

private:
    const Font& m_font;
    const int16_t* m_pTable;
};

// Compares in size_t before narrowing: a size of 65,537 narrowed first would turn into 1. Loops
// bounded by this ignore any text past kMaxTextLength.
int16_t Length(const WString& text) {
    return static_cast<int16_t>(text.size() < static_cast<size_t>(kMaxTextLength) ? text.size() : kMaxTextLength);
}

// Truncation toward zero into a 16-bit position; values no position can
// hold are pinned to the nearest one instead of wrapping.
int16_t Trunc16(float value) {
    // The negated comparison is also true for NaN, which becomes 0. Otherwise 3.9 gives 3, -3.9
    // gives -3 and -40000 gives -32768.
    if (!(value > -32768.0f)) return value != value ? 0 : -32768;
    if (value > 32767.0f) return 32767;
    return static_cast<int16_t>(value);
}

int32_t DisplayHeight() {
    const DisplayStack* display = DisplayStack::Get();
    // Without a display stack a height of 480 stands in, so positions can still be computed.
    return display ? display->GetDisplayHeight() : 480;
}

// Puts a soft break at `position`: the string grows by one, unless it is
// already as long as a position can reach; then the character there is
// written over, so that no index runs past what a 16-bit position holds.
void InsertSoftBreak(WString& text, int16_t position) {
    if (text.size() >= static_cast<size_t>(kMaxTextLength)) {
        if (static_cast<size_t>(position) < text.size()) text[static_cast<size_t>(position)] = kSoftBreak;
        return;
    }
    // The position may equal the size, in which case the break is appended; it must not be larger.
    text.insert(static_cast<size_t>(position), 1, kSoftBreak);
}

}  // namespace

void TextStyle::Reset() {
    m_pFont = nullptr;
    // Clears just these three bits and keeps the other attributes. The cast is needed because ~
    // works on a promoted int.
    m_ucAttributes &= static_cast<uint8_t>(~(kBold | kUnderline | kItalic));
    m_Color = ScreenColor(0xFFFFFFFFu);
    m_ShadowColor = ScreenColor(0xFFFFFFFFu);
    m_cShadowOffsetX = 0;
    m_cShadowOffsetY = 0;
    m_wTracking = 0;
    m_fFontHeight = 10.0f;
    m_fOffsetX = 0.0f;
    m_fOffsetY = 0.0f;
    m_ulInterpolationType = 0;
    m_fScaleX = 1.0f;
    m_fScaleY = 1.0f;
}

// Two pointers are followed, and either may be null. GetFontScale and GetTrackingWidth accept the
// null result.
Font* TextStyle::GetFont() const { return m_pFont ? m_pFont->m_pFont : nullptr; }

float GetFontScale(const Font* font, float height) {
    // A font that cannot scale is used at its native size, hence 1. The zero test prevents a
    // division by zero. A native height of 30 and a wanted height of 15 give 0.5.
    if (!font || !font->IsScalable() || font->GetNativeHeight() == 0) return 1.0f;
    return height / static_cast<float>(font->GetNativeHeight());
}

// Tracking is in thousandths of the font height: 50 at height 20 adds 1 pixel per character. Fonts
// that cannot scale use their native height, whatever height was asked for.
float GetTrackingWidth(const Font* font, float height, int16_t tracking) {
    if (!font) return 0.0f;
    const float base = font->IsScalable() ? height : static_cast<float>(font->GetNativeHeight());
    return base * static_cast<float>(tracking) / 1000.0f;
}

uint16_t GetFontHeight(const Font* font, float height) {
    if (font && !font->IsScalable()) return font->GetNativeHeight();
    // Zero, negative and NaN heights all end here; a null font also comes this way and uses the
    // requested height. Fractions are dropped, so 12.7 gives 12.
    if (!(height > 0.0f)) return 0;
    return height >= 65535.0f ? 65535 : static_cast<uint16_t>(height);
}

void TextLayout::Reset() { *this = TextLayout(); }

// Style and draw flags are separate enumerations, so the bits are translated one by one and not
// passed through.
uint8_t GetDrawFlags(const TextStyle& style) {
    uint8_t flags = 0;
    if (style.m_ucAttributes & TextStyle::kBold) flags |= FontDrawParams::kBold;
    if (style.m_ucAttributes & TextStyle::kItalic) flags |= FontDrawParams::kItalic;
    if (style.m_ucAttributes & TextStyle::kUnderline) flags |= FontDrawParams::kUnderline;
    return flags;
}

// Space, comma, hyphen, full stop, slash, colon and semicolon. WrapRun breaks after such a
// character, not before it.
bool IsBreakChar(WChar ch) { return ch == 0x20 || (ch >= 0x2C && ch <= 0x2F) || ch == 0x3A || ch == 0x3B; }

int16_t CountPrintable(const WString& text, int16_t from) {
    const int16_t length = Length(text);
    int16_t i = from < 0 ? 0 : from;
    while (i < length && text[static_cast<size_t>(i)] >= 0x20) ++i;
    // Subtracts the clamped start, so a negative start does not inflate the count. A start past
    // the end gives 0.
    return static_cast<int16_t>(i - (from < 0 ? 0 : from));
}

// Empty text counts as one line, and a final line feed adds an empty one: "a\n" gives 2. Soft
// breaks are not counted.
int16_t CountLines(const WString& text) {
    const int16_t length = Length(text);
    int16_t lines = 1;
    for (int16_t i = 0; i < length; ++i)
        if (text[static_cast<size_t>(i)] == kLineFeed) ++lines;
    return lines;
}

// Both bounds are inclusive. Callers may pass a high of -1 for an empty line, which gives 0.
int16_t CountTrailingSpaces(const WString& text, int16_t low, int16_t high) {
    const int16_t length = Length(text);
    if (high >= length) high = static_cast<int16_t>(length - 1);
    int16_t count = 0;
    for (int16_t i = high; i >= low && i >= 0 && text[static_cast<size_t>(i)] == u' '; --i) ++count;
    return count;
}

// Shares the unused width among the spaces of the half-open range, leaving out those at its end.
// With an area of 100, a line width of 90 and "aa bb cc ", two of the three spaces count, so each
// gets 5.
uint16_t GetJustifySpacing(const WString& text, int16_t areaWidth, int16_t lineWidth, int16_t from, int16_t to) {
    const int16_t length = Length(text);
    if (to > length) to = length;
    if (from < 0 || from >= to || text[static_cast<size_t>(from)] == kLineFeed) return 0;
    int32_t total = 0, trailing = 0;
    for (int16_t i = from; i < to; ++i) {
        if (text[static_cast<size_t>(i)] == u' ') {
            ++total;
            ++trailing;
        } else {
            trailing = 0;
        }
    }
    // A range without spaces, or with trailing ones alone, has nothing to widen and would divide
    // by zero.
    if (total < 1 || total - trailing < 1) return 0;
    const float spacing = static_cast<float>(areaWidth - lineWidth) / static_cast<float>(total - trailing);
    // A line already wider than its area gets no extra space, not a
    // negative one read back as some 65,000 pixels.
    if (!(spacing > 0.0f)) return 0;
    return spacing >= 65535.0f ? 65535 : static_cast<uint16_t>(spacing);
}

// Adds the range to width, which holds what earlier runs of the line measured. True means the line
// is finished, by a break or the end of the text; false means the next run continues it. At a line
// feed spaceExtra keeps the value passed in.
bool MeasureRun(const WString& text, const Font& font, float scale, float tracking, bool justify, int16_t areaWidth,
                int16_t& width, int16_t& count, uint16_t& spaceExtra, int16_t lineStart, int16_t from, int16_t to) {
    const LayoutAdvances advance(font);
    const int16_t length = Length(text);
    if (to > length) to = length;
    int32_t advances = 0;
    float trackingSum = 0.0f;
    int16_t i = from < 0 ? 0 : from;
    for (; i < to; ++i) {
        const WChar c = text[static_cast<size_t>(i)];
        if (c == kLineFeed || c == kSoftBreak) {
            const int16_t trailing = CountTrailingSpaces(text, lineStart, static_cast<int16_t>(i - 1));
            if (trailing > 0) advances -= trailing * advance(u' ');
            // Every character added one tracking step, so the trailing spaces and the last visible
            // character give theirs back. For "ab" and a space with advances 10, 10 and 5, scale 1
            // and tracking 1, this is 20 + 3 - 2 = 21.
            width = Trunc16(static_cast<float>(advances) * scale + static_cast<float>(width) + trackingSum -
                            static_cast<float>(trailing + 1) * tracking);
            count = static_cast<int16_t>(i - lineStart);
            // A line ended by a line feed closes a paragraph and is not stretched; one ended by a
            // soft break is.
            if (justify && c == kSoftBreak) spaceExtra = GetJustifySpacing(text, areaWidth, width, lineStart, i);
            return true;
        }
        if (c == kCarriageReturn) continue;
        advances += advance(c);
        trackingSum += tracking;
    }
    width = Trunc16(static_cast<float>(advances) * scale + static_cast<float>(width) + trackingSum);
    count = static_cast<int16_t>(i - lineStart);
    if (i != length) return false;
    // No tracking after the last character of the text.
    width = static_cast<int16_t>(width - Trunc16(tracking));
    // The last line of the text is not stretched either.
    spaceExtra = 0;
    return true;
}

// Counterpart of MeasureRun for lines whose spaces are widened by spaceAdvance, with the same
// line-end rules and the same running width.
bool MeasureRunSpaced(const WString& text, const Font& font, float scale, float tracking, int16_t& width,
                      int16_t spaceAdvance, int16_t lineStart, int16_t from, int16_t to) {
    const LayoutAdvances advance(font);
    const int16_t length = Length(text);
    if (to > length) to = length;
    // The scaled space is cut to whole pixels before the extra is added, and the extra itself is
    // not scaled: advance 5, scale 1.5 and extra 4 give 7 + 4 = 11. Spaces are therefore summed
    // apart from the unscaled advances.
    const float spaced = static_cast<float>(spaceAdvance + Trunc16(static_cast<float>(advance(u' ')) * scale));
    int32_t advances = 0;
    float spaces = 0.0f, trackingSum = 0.0f;
    int16_t i = from < 0 ? 0 : from;
    for (; i < to; ++i) {
        const WChar c = text[static_cast<size_t>(i)];
        if (c == kLineFeed || c == kSoftBreak) {
            const int16_t trailing = CountTrailingSpaces(text, lineStart, static_cast<int16_t>(i - 1));
            width = Trunc16((spaces - spaced * static_cast<float>(trailing)) + static_cast<float>(advances) * scale +
                            static_cast<float>(width) + trackingSum - static_cast<float>(trailing + 1) * tracking);
            return true;
        }
        if (c == kCarriageReturn) continue;
        if (c == u' ')
            spaces += spaced;
        else
            advances += advance(c);
        trackingSum += tracking;
    }
    width = Trunc16(static_cast<float>(advances) * scale + static_cast<float>(width) + spaces + trackingSum);
    if (i != length) return false;
    width = static_cast<int16_t>(width - Trunc16(tracking));
    return true;
}

// Here available is the room left for this range, since advances start at zero at index. On a
// break, index is moved to the first character of the next line and the result is normally false;
// true means the range was used up. m_ucInserted records a call to InsertSoftBreak, after which
// the caller's later indices may have shifted.
bool WrapRun(WString& text, WrapState& state, const Font& font, float scale, float tracking, float available,
             bool replaceSpace, int16_t lineStart, int16_t& index, int16_t end) {
    const LayoutAdvances advance(font);
    if (!replaceSpace && state.m_ucBreakAtEnd) {
        // The opportunity that closed the previous range belongs to this item.
        state.m_wBreakItem = state.m_wItem;
        state.m_ucBreakAtEnd = 0;
    }
    const int16_t length = Length(text);
    if (end > length) end = length;
    if (index < 0) index = 0;
    int32_t advances = 0;
    const int16_t start = index;
    for (; index < end; ++index) {
        const WChar c = text[static_cast<size_t>(index)];
        if (c == kLineFeed) {
            ++index;
            return false;
        }
        if (c == kCarriageReturn) continue;
        advances += advance(c);
        // Tracking counts between characters, not after the last. With advances of 10, tracking 1
        // and 31 available, the third character needs 30 + 2 = 32 and overflows.
        if (available < static_cast<float>(index - start) * tracking + static_cast<float>(advances) * scale) {
            // A character wider than the line is never pushed alone onto the next one.
            if (index == lineStart) continue;
            const int16_t p = index;
            // The overflowing space itself becomes the break point. For "ab cd" at index 2,
            // replacing it continues at 3; keeping it puts the break at 3 and continues at 4.
            if (c == u' ') {
                if (replaceSpace) {
                    text[static_cast<size_t>(p)] = kSoftBreak;
                    index = static_cast<int16_t>(p + 1);
                } else {
                    InsertSoftBreak(text, static_cast<int16_t>(p + 1));
                    state.m_ucInserted = 1;
                    index = static_cast<int16_t>(p + 2);
                }
                return false;
            }
            // An opportunity at or before the line start belongs to an earlier line, or would
            // leave a lone character behind, so it is not used.
            if (state.m_wBreakIndex > lineStart) {
                const bool result = state.m_ucBreakAtEnd != 0;
                // Going back to the break may cross into an earlier item, so the item is restored
                // along with the index. In "one two" overflowing at "w", the break is at 3 and the
                // next line starts at 4 if the space is replaced, at 5 if not.
                state.m_wItem = state.m_wBreakItem;
                const int16_t b = state.m_wBreakIndex;
                if (replaceSpace && text[static_cast<size_t>(b)] == u' ') {
                    text[static_cast<size_t>(b)] = kSoftBreak;
                    index = static_cast<int16_t>(b + 1);
                } else {
                    InsertSoftBreak(text, static_cast<int16_t>(b + 1));
                    state.m_ucInserted = 1;
                    index = static_cast<int16_t>(b + 2);
                }
                return result;
            }
            // No opportunity since the line began: the word is cut.
            InsertSoftBreak(text, p);
            state.m_ucInserted = 1;
            // The insertion pushed the character that did not fit one place on, and the next line
            // starts with it.
            index = static_cast<int16_t>(p + 1);
            return false;
        }
        // Reached once the character has fitted, so a recorded opportunity lies within the line's
        // width. The flag notes that it closes the range, which matters to the next call.
        if (IsBreakChar(c)) {
            state.m_wBreakIndex = index;
            state.m_wBreakItem = state.m_wItem;
            state.m_ucBreakAtEnd = index == end - 1 ? 1 : 0;
        }
    }
    return true;
}

// Cuts the text where "..." still fits. With advances of 10, dots 12 wide, no tracking and 40
// available, "abc" stays whole and "abcdef" becomes "ab...". A line feed also cuts. After a cut,
// index is at the first dot and the caller's end no longer applies.
bool ApplyEllipsis(WString& text, const Font& font, float scale, float tracking, float available, int16_t& index,
                   int16_t end) {
    const LayoutAdvances advance(font);
    static const WChar kEllipsis[] = u"...";
    const float ellipsis = static_cast<float>(Trunc16(static_cast<float>(font.GetTextWidth(kEllipsis)) * scale));
    float limit = available - ellipsis;
    const int16_t length = Length(text);
    if (end > length) end = length;
    if (index < 0) index = 0;
    int32_t advances = 0;
    while (index < end) {
        const WChar c = text[static_cast<size_t>(index)];
        advances += advance(c);
        // The last character needs no room for the ellipsis.
        if (index == length - 1) limit = available;
        if (limit < static_cast<float>(index + 3) * tracking + static_cast<float>(advances) * scale ||
            c == kLineFeed) {
            text.resize(static_cast<size_t>(index));
            text += kEllipsis;
            return true;
        }
        ++index;
    }
    return true;
}

bool DrawRun(const WString& text, Font& font, const TextStyle& style, const FontDrawParams& main,
             const FontDrawParams& shadow, uintptr_t a, bool b, int16_t x, int16_t y, uint16_t spaceExtra, int16_t from,
             int16_t to) {
    const int16_t length = Length(text);
    if (to > length) to = length;
    if (from < 0) from = 0;
    const int32_t count = to > from ? to - from : 0;
    // Clamped so that a start past the end points at the terminator; the count is then zero.
    const WChar* run = text.c_str() + (from < length ? from : length);
    const float extra = static_cast<float>(spaceExtra);
    // The shadow is drawn first so that the text covers it. Since y grows upward, a positive
    // vertical offset is subtracted to move it down.
    if (style.m_cShadowOffsetX != 0 || style.m_cShadowOffsetY != 0)
        font.Draw(run, static_cast<float>(x + style.m_cShadowOffsetX), static_cast<float>(y - style.m_cShadowOffsetY),
                  shadow, a, b, extra, count);
    return font.Draw(run, static_cast<float>(x), static_cast<float>(y), main, a, b, extra, count);
}

bool IsLineVisible(const WString& text, int16_t y, bool clip, bool fit, int16_t top, int16_t bottom,
                   int16_t lineHeight, int16_t index, bool& more) {
    if (index >= Length(text)) {
        more = false;
        return false;
    }
    // With a display of 480, top 10, bottom 110 and line height 20, a clipped line is visible for
    // y from 380 to 460. Setting fit lifts the upper limit but not the lower one.
    const int32_t height = DisplayHeight();
    // Below the area: no later line can be visible.
    if (clip && y < height - bottom + top) {
        more = false;
        return false;
    }
    more = true;
    // Sticking out above the area: this line is skipped, later ones are tried.
    if (clip && !fit && y > height - lineHeight) return false;
    return true;
}

uint16_t GetAlignOffset(AlignmentX alignment, float lineWidth, int16_t areaWidth) {
    // Justified lines start at the left edge; their slack goes into the spaces instead.
    if (alignment == kAlignLeft || alignment == kAlignJustify) return 0;
    const int32_t free = areaWidth - Trunc16(lineWidth);
    return static_cast<uint16_t>(alignment == kAlignCenter ? free / 2 : free);
}

uint16_t GetAlignOffset(AlignmentX alignment, float lineWidth, int16_t areaWidth, int16_t base) {
    // The sum is cut to 16 bits, so a negative offset still works out: area 100 and width 110 give
    // 65526, and with a base of 20 the result is 10.
    return static_cast<uint16_t>(base + GetAlignOffset(alignment, lineWidth, areaWidth));
}

uint16_t GetAlignOffset(int32_t alignment, int16_t width, int16_t areaWidth) {
    if (alignment == kAlignLeft || alignment == kAlignJustify) return 0;
    const int32_t free = areaWidth - width;
    return static_cast<uint16_t>(alignment == kAlignCenter ? free / 2 : free);
}

}  // namespace text

// --- TextInfo ------------------------------------------------------------------

TextInfo::TextInfo(text::TextCursor* cursor, text::TextStyle* style) : m_pCursor(cursor), m_pStyle(style) {
    m_awRun[kResetMark] = 1;
    m_Layout.Reset();
    Reset();
}

// Cursor and style are borrowed and may be null here. The line and position methods use them
// unchecked, so both must be set before those are called.
void TextInfo::Reset() {
    if (m_pCursor) *m_pCursor = text::TextCursor();
    if (m_pStyle) m_pStyle->Reset();
    for (int16_t& field : m_awRun) field = 0;
    // Set after the loop, which would otherwise clear the mark.
    m_awRun[kResetMark] = 1;
    m_Layout.Reset();
    m_ulWord = 0;
}

void TextInfo::NewLine() {
    ++m_pCursor->m_wLineCount;
    m_pCursor->m_fX = 0.0f;
    // Uses the finished line's height, so it has to come before the loop that clears fields.
    // Leading 2 and height 18 move the cursor down by 20.
    m_pCursor->m_fY += static_cast<float>(m_Layout.m_wLeading + m_awRun[kLineHeight]);
    // Fields 0 to 6 are per line; higher ones keep their values, so the order of the field indices
    // matters.
    for (uint32_t i = 0; i <= 6; ++i) m_awRun[i] = 0;
    // The cursor index must already be at the first character of the new line.
    m_awRun[kLineStart] = m_pCursor->m_wIndex;
}

float TextInfo::GetFontScale() const { return text::GetFontScale(m_pStyle->GetFont(), m_pStyle->m_fFontHeight); }

float TextInfo::GetTrackingWidth() const {
    return text::GetTrackingWidth(m_pStyle->GetFont(), m_pStyle->m_fFontHeight, m_pStyle->m_wTracking);
}

// Signed, so a line wider than its area starts left of it: area 100 and width 120 give -10 when
// centred.
int16_t TextInfo::GetAlignOffsetX() const {
    const int16_t area = static_cast<int16_t>(m_Layout.m_Area.m_sRight - m_Layout.m_Area.m_sLeft);
    const int16_t free = static_cast<int16_t>(area - m_awRun[kLineWidth]);
    switch (m_Layout.m_eAlignX) {
        case text::kAlignLeft:
        case text::kAlignJustify:
            return 0;
        case text::kAlignCenter:
            return static_cast<int16_t>(free / 2);
        default:
            return free;
    }
}

// The result is relative to the area's left edge, which is not added. Style offset and cursor are
// summed before truncation, so 0.6 and 0.6 give 1, not 0.
int16_t TextInfo::GetRunX() const {
    return static_cast<int16_t>(GetAlignOffsetX() + text::Trunc16(m_pStyle->m_fOffsetX + m_pCursor->m_fX));
}

int16_t TextInfo::GetBaselineY(int16_t extra) const {
    const float height = static_cast<float>(text::DisplayHeight());
    const float lineHeight = m_awRun[kLineHeight];
    // With display 480, line height 20 and cursor 40, the line is at 420. A relative offset of 0.5
    // and a block of 80 lower it by (80 + 20) * 0.5 = 50, to 370. A positive absolute offset
    // raises it; extra lowers it.
    const float y = (height - lineHeight) - m_pCursor->m_fY -
                    (static_cast<float>(m_awRun[kBlockHeight]) + lineHeight) * m_Layout.m_fRelativeOffsetY +
                    static_cast<float>(m_Layout.m_wAbsoluteOffsetY) - static_cast<float>(extra);
    return text::Trunc16(y);
}

// Turns vertical alignment into a downward shift: area 200 and block 80 give 60 for the middle and
// 120 for the bottom.
int16_t TextInfo::GetAlignedBaselineY() const {
    const int16_t area = static_cast<int16_t>(m_Layout.m_Area.m_sBottom - m_Layout.m_Area.m_sTop);
    int16_t offset = 0;
    if (m_Layout.m_eAlignY == text::kAlignMiddle)
        offset = static_cast<int16_t>((area - m_awRun[kBlockHeight]) / 2);
    else if (m_Layout.m_eAlignY != text::kAlignTop)
        offset = static_cast<int16_t>(area - m_awRun[kBlockHeight]);
    return GetBaselineY(offset);
}

// Both limits are inclusive, and unlike in IsLineVisible, fit switches off both of them.
bool TextInfo::IsLineInside(int16_t y) const {
    if (!m_Layout.m_ucClip || m_Layout.m_ucFit) return true;
    const int32_t height = text::DisplayHeight();
    return y <= height - m_awRun[kLineHeight] && y >= height - (m_Layout.m_Area.m_sBottom - m_Layout.m_Area.m_sTop);
}

}  // namespace quarn
