/*
 * Lays out and draws a text set in one font from one text state. Measure condenses the given or
 * current state into line height, gap, scale, tracking and box, and the bounds, height, formatting
 * and drawing methods start from it. DrawText picks a line drawer by flag: the plain and wrapped
 * ones run WalkLines, which steps down the display line by line, while the ellipsis one draws a
 * single line. FormatText changes the caller's string, whereas drawing changes only a copy. The
 * line drawers leave their overflow result in m_ucFlags.
 */
#include "ui/text/detail/Text.h"

#include <algorithm>
#include <cmath>

#include "ui/core/Core.h"
#include "ui/text/detail/Font.h"
#include "ui/text/detail/TextLayout.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(Text, TextBase)
MemoryPool<Text> Text::s_Pool(1, 0, nullptr);

namespace {
using P = PropertyId;

// Goes through accessors because the setter has to check the type of the object it is given; the
// other properties are read and written straight in their fields.
const TypedProperty<Text> kFontObject(P::FONT_OBJECT, 0, &Text::GetFontProperty, &Text::SetFontProperty);
const FieldProperty<Text, BlendingMode> kTextBlending(P::BLENDING_MODE, 1, &Text::m_BlendingMode);
const FieldProperty<Text, bool> kTextAlphaFirst(P::ALPHA_BLEND_FIRST, 1, &Text::m_bAlphaBlendFirst);
const FieldProperty<Text, bool> kBold(P::TEXT_BOLD, 0, &Text::m_bBold);
const FieldProperty<Text, bool> kUnderline(P::TEXT_UNDERLINE, 0, &Text::m_bUnderline);
const FieldProperty<Text, bool> kItalic(P::TEXT_ITALIC, 0, &Text::m_bItalic);
const Property* const s_apText[] = {nullptr, &kFontObject, &kTextBlending, &kTextAlphaFirst,
                                    &kBold,  &kUnderline,  &kItalic};
// The count includes the null first slot, 1 + 6 = 7, and has to change together with the array.
MapPropertySet s_TextSet(s_apText, 7);

// The length is capped before the cast, so passes that index with 16 bits stop at kMaxTextLength
// and ignore the rest of a longer string.
int16_t Length(const WString& string) {
    return static_cast<int16_t>(std::min<size_t>(string.size(), text::kMaxTextLength));
}

// Truncation toward zero into a 16-bit value; what no 16-bit value holds
// is pinned to the nearest one rather than wrapped.
int16_t Trunc16(float value) {
    // std::clamp hands a NaN back unchanged, and converting one to an integer is undefined, so it
    // leaves here. Otherwise 40000.0 gives 32767 and -3.7 gives -3.
    if (std::isnan(value)) return 0;
    return static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

// What every pass derives from a state. A state that is no text state
// (none should reach a text) reads as an empty box with no leading.
struct Metrics {
    const TextState* state = nullptr;
    Font* font = nullptr;
    uint16_t lineHeight = 0;
    // Added to lineHeight this gives the pitch from one line to the next; it is negative when the
    // leading is smaller than the font size.
    int16_t lineGap = 0;
    int16_t leading = 0;
    // Multiplies the font's character widths; tracking is added per character without this factor.
    float scale = 1.0f;
    float tracking = 0.0f;
    Rect box{0, 0, 0, 0};
    int16_t boxWidth = 0;
    int16_t boxHeight = 0;
};

Metrics Measure(const Text& text, State* given) {
    Metrics m;
    State* state = given ? given : text.GetCurrentState();
    Acceptor* cast = state ? state->CastTo(&TextState::s_TypeInfo) : nullptr;
    m.state = static_cast<const TextState*>(cast);
    // Set before the state check, so a font can come back without a state. Callers that read
    // m.state must therefore test it separately from m.font.
    m.font = text.GetFont();
    if (!m.state) return m;
    const float size = m.state->m_fFontSize;
    m.lineHeight = m.font ? text::GetFontHeight(m.font, size) : 0;
    m.leading = static_cast<int16_t>(m.state->m_iLeading);
    // The size loses its fraction first: leading 24 and size 20.7 give a gap of 24 - 20 = 4.
    m.lineGap = static_cast<int16_t>(m.leading - Trunc16(size));
    m.scale = text::GetFontScale(m.font, size);
    m.tracking = text::GetTrackingWidth(m.font, size, static_cast<int16_t>(m.state->m_iTracking));
    m.box = m.state->m_Rect;
    m.boxWidth = static_cast<int16_t>(m.box.m_sRight - m.box.m_sLeft);
    m.boxHeight = static_cast<int16_t>(m.box.m_sBottom - m.box.m_sTop);
    return m;
}

int32_t DisplayHeight() {
    const DisplayStack* display = DisplayStack::Get();
    return display ? display->GetDisplayHeight() : 480;
}

// Horizontal alignment is the low three bits, so a word of 10 (binary 001010) gives 2; the
// vertical field above it is masked off.
text::AlignmentX AlignX(uint32_t alignment) { return static_cast<text::AlignmentX>(alignment & 7u); }

}  // namespace

PropertySet* Text::ObjectTypeInfo::GetPropertySet() const { return &s_TextSet; }

RefPtr<AnonymousType> Text::GetFontProperty(AnonymousType*) { return new SpecificType<EngineObject*>(m_pFontFamily); }

// A value without an object, or with one that is no FontFamily, hands null to SetFontFamily
// instead of casting blindly to the wrong type.
void Text::SetFontProperty(AnonymousType* value, AnonymousType*) {
    EngineObject* given = GetEngineObjectValue(value);
    Acceptor* family = given ? given->CastTo(&FontFamily::s_TypeInfo) : nullptr;
    SetFontFamily(static_cast<FontFamily*>(family));
}

// Looked up through the family on each call, so a font changed in the family shows at the next
// measure or draw. Callers must expect null.
Font* Text::GetFont() const { return m_pFontFamily ? m_pFontFamily->m_pFont : nullptr; }

// The family is shared with the source, not cloned. A source that is no Text contributes only what
// the base class copies.
void Text::CopyFrom(const EngineObject& source) {
    TextBase::CopyFrom(source);
    if (const Acceptor* same = source.CastTo(&Text::s_TypeInfo)) {
        const auto& other = static_cast<const Text&>(*same);
        m_pFontFamily = other.m_pFontFamily;
        m_BlendingMode = other.m_BlendingMode;
        m_bAlphaBlendFirst = other.m_bAlphaBlendFirst;
        m_bBold = other.m_bBold;
        m_bUnderline = other.m_bUnderline;
        m_bItalic = other.m_bItalic;
    }
}

float Text::GetScale(State* state) { return Measure(*this, state).scale; }
float Text::GetTracking(State* state) { return Measure(*this, state).tracking; }

bool Text::CanDraw() { return GetFont() != nullptr; }

// Grows the right edge to the widest line and sets the bottom from the line count. Only a line
// feed starts a new line here, and lines are counted by leading, not by the pitch that FormatText
// uses.
void Text::ComputeTextBounds(const WString& string, Rect& bounds, int16_t*, State* state) {
    const Metrics m = Measure(*this, state);
    if (!m.font) {
        bounds.m_sRight = bounds.m_sLeft;
        bounds.m_sBottom = bounds.m_sTop;
        return;
    }
    // A line feed is counted in the line it starts, but has no width.
    int32_t characters = 0, advances = 0, lines = 1;
    auto closeLine = [&] {
        // With tracking 1, scale 1 and advances of 10, "ab", line feed, "cd" gives 2 + 20 = 22 for
        // the first line and 3 + 20 = 23 for the second, whose count includes the line feed.
        const int16_t width =
            Trunc16(static_cast<float>(characters) * m.tracking + static_cast<float>(advances) * m.scale);
        // The incoming right edge takes part in the maximum, so bounds that are already wider than
        // the text keep their width.
        bounds.m_sRight = std::max<int16_t>(bounds.m_sRight, static_cast<int16_t>(bounds.m_sLeft + width));
    };
    const int16_t length = Length(string);
    for (int16_t i = 0; i < length; ++i) {
        const WChar c = string[static_cast<size_t>(i)];
        if (c == text::kLineFeed) {
            closeLine();
            ++lines;
            characters = 1;
            advances = 0;
            continue;
        }
        ++characters;
        advances += m.font->GetCharWidth(c);
    }
    // The last line has no line feed after it, so it is closed here; an empty string still counts
    // as one line.
    closeLine();
    bounds.m_sBottom = static_cast<int16_t>(lines * m.leading + bounds.m_sTop);
}

// Tests height only, one leading per line, and stops at the first line that does not fit. With
// leading 20 and a box 50 high the sums are 20, 40 and 60, so a third line overflows; a sum equal
// to the box height still fits.
bool Text::TestOverflow(const WString& string, int16_t*) {
    const Metrics m = Measure(*this, nullptr);
    // Every control character ends a line, and so does the end.
    int32_t sum = 0;
    for (size_t i = 0;; ++i) {
        // The end reads as a zero character, so the last line is added like the others and the
        // loop is sure to finish; a zero inside the string ends the test early.
        const WChar c = i < string.size() ? string[i] : WChar(0);
        if (c >= 32) continue;
        sum += m.leading;
        if (m.boxHeight < sum) return true;
        if (c == 0) return false;
    }
}

uint16_t Text::GetTextHeight(const WString& string, State* state) {
    const Metrics m = Measure(*this, state);
    const int32_t lines = text::CountLines(string);
    // The gap lies only between lines: three lines of height 22 with gap 4 take 66 + 8 = 74.
    return static_cast<uint16_t>(m.lineHeight * lines + m.lineGap * (lines - 1));
}

// Writes soft breaks or the ellipsis into the caller's string and returns the height. Each line
// counts a full pitch, gap included, so three lines of 22 + 4 give 78 where GetTextHeight gives
// 74. Without a font the string stays as it is and only its existing lines count.
uint16_t Text::FormatText(WString& string) {
    const Metrics m = Measure(*this, nullptr);
    const int32_t pitch = m.lineHeight + m.lineGap;
    if (!m.font) return static_cast<uint16_t>(pitch * text::CountLines(string));
    if (!(m_ucFlags & kEllipsis))
        return static_cast<uint16_t>(pitch * CountWrappedLines(string, *m.font, m.scale, m.tracking));
    // With an ellipsis the height is that of one line, whatever the string holds.
    int16_t index = 0;
    text::ApplyEllipsis(string, *m.font, m.scale, m.tracking, static_cast<float>(m.boxWidth), index, Length(string));
    return static_cast<uint16_t>(pitch);
}

int16_t Text::CountWrappedLines(WString& string, Font& font, float scale, float tracking) {
    const float width = static_cast<float>(Measure(*this, nullptr).boxWidth);
    int16_t position = 0, count = 0;
    // Each call moves past one line (a break always lies after the line's
    // first character), and the string may grow by a soft break.
    while (position < Length(string)) {
        // A fresh state for each line keeps a break opportunity of the previous line from being
        // used again.
        text::WrapState state;
        const int16_t start = position;
        text::WrapRun(string, state, font, scale, tracking, width, true, start, position, Length(string));
        // Without progress the loop would never end, so a call that does not move the position
        // stops the count.
        if (position <= start) break;
        ++count;
    }
    return count;
}

int16_t Text::GetFirstLineOffset(const WString& string, State* state) {
    const Metrics m = Measure(*this, state);
    if (!m.font) return 0;
    const int16_t characters = text::CountPrintable(string, 0);
    // Tracking counts only between characters: five characters with tracking 2 and a scaled width
    // of 40 make 4 * 2 + 40 = 48.
    const float width = static_cast<float>(characters - 1) * m.tracking +
                        static_cast<float>(m.font->GetTextWidth(string.c_str())) * m.scale;
    return static_cast<int16_t>(text::GetAlignOffset(AlignX(m_uiAlignment), width, m.boxWidth));
}

// Fills the style and two parameter sets that differ only in colour, so text and shadow are drawn
// with the same scale, tracking and flags.
void Text::PrepareDraw(text::TextStyle& style, text::FontDrawParams& main, text::FontDrawParams& shadow, float scale,
                       float tracking) const {
    const auto* state = Measure(*this, nullptr).state;
    // The state's own colours: the font multiplies by the display stack's
    // colour when it draws.
    const ScreenColor colour = state ? state->m_UniformColor : ScreenColor(0xFFFFFFFFu);
    const ScreenColor shadowColour = state ? state->m_ShadowColor : ScreenColor(0xFFFFFFFFu);
    // Reset comes first, since the attribute bits below are OR-ed in and the state's fields are
    // set only when there is a state.
    style.Reset();
    style.m_pFont = m_pFontFamily;
    if (m_bBold) style.m_ucAttributes |= text::TextStyle::kBold;
    if (m_bUnderline) style.m_ucAttributes |= text::TextStyle::kUnderline;
    if (m_bItalic) style.m_ucAttributes |= text::TextStyle::kItalic;
    style.m_Color = colour;
    style.m_ShadowColor = shadowColour;
    if (state) {
        style.m_cShadowOffsetX = static_cast<int8_t>(state->m_ShadowOffset.x);
        style.m_cShadowOffsetY = static_cast<int8_t>(state->m_ShadowOffset.y);
        style.m_wTracking = static_cast<int16_t>(state->m_iTracking);
        style.m_fFontHeight = state->m_fFontSize;
    }
    // Derived from the finished style, so this has to follow the attribute, colour and shadow
    // assignments.
    const uint8_t flags = text::GetDrawFlags(style);
    main = {scale, colour, tracking, flags};
    shadow = {scale, shadowColour, tracking, flags};
}

void Text::DrawText(const WString& string) {
    Font* font = GetFont();
    if (!font) return;
    const Metrics m = Measure(*this, nullptr);
    text::TextStyle style;
    text::FontDrawParams main, shadow;
    PrepareDraw(style, main, shadow, m.scale, m.tracking);
    // Negated because WalkLines subtracts the offset: with display height 480, line height 22 and
    // an absolute offset of 10, the first line lies at 480 - 22 + 10 = 468.
    const int16_t offset = static_cast<int16_t>(m.state ? -m.state->m_iAbsoluteOffsetY : 0);
    // The order of the tests sets the priority: fitting the box rules out wrapping and ellipsis,
    // and wrapping wins over ellipsis.
    if (m_ucFlags & kFitBox)
        DrawLineRange(string, style, *font, m.scale, m.tracking, main, shadow, offset);
    else if (m_ucFlags & kWrap)
        DrawLinesWrapped(string, style, *font, m.scale, m.tracking, main, shadow, offset);
    else if (m_ucFlags & kEllipsis)
        DrawLinesEllipsis(string, style, *font, m.scale, m.tracking, main, shadow, offset);
    else
        DrawLineRange(string, style, *font, m.scale, m.tracking, main, shadow, offset);
}

// Ignores the wrap and ellipsis flags and takes the offset from the caller in place of the state's
// own.
void Text::DrawLines(const WString& string, int16_t offsetY) {
    Font* font = GetFont();
    if (!font) return;
    const Metrics m = Measure(*this, nullptr);
    text::TextStyle style;
    text::FontDrawParams main, shadow;
    PrepareDraw(style, main, shadow, m.scale, m.tracking);
    DrawLineRange(string, style, *font, m.scale, m.tracking, main, shadow, offsetY);
}

namespace {

// The walk the three line drawers share: y from the first line's position
// down one pitch per line; `wrap` breaks each line before it is measured.
template <class BeforeLine>
int16_t WalkLines(Text& text, const WString& string, const text::TextStyle& style, Font& font, float scale,
                  float tracking, const text::FontDrawParams& main, const text::FontDrawParams& shadow, int16_t offsetY,
                  bool measure, BeforeLine beforeLine) {
    const Metrics m = Measure(text, nullptr);
    const auto alignment = AlignX(text.m_uiAlignment);
    const bool clip = (text.m_ucFlags & TextBase::kClip) != 0;
    const bool fit = (text.m_ucFlags & TextBase::kFitBox) != 0;
    const int32_t height = DisplayHeight();
    // Vertical positions grow upwards from the bottom of the display, so the first line sits one
    // line height below the top and later lines have smaller values.
    int32_t y = height - m.lineHeight - offsetY;
    int16_t start = 0;
    for (;;) {
        // May insert a break into the string that `string` refers to, so it has to run before the
        // line is tested, measured and counted.
        beforeLine(start);
        bool more = false;
        const bool visible = text::IsLineVisible(string, static_cast<int16_t>(y), clip, fit, m.box.m_sTop,
                                                 m.box.m_sBottom, static_cast<int16_t>(m.lineHeight), start, more);
        // `more` starts false, so the walk goes on only if IsLineVisible sets it. Leaving here
        // keeps y at the line that was not reached.
        if (!more) break;
        int16_t width = 0, count = 0;
        uint16_t spaceExtra = 0;
        // A hidden line needs no width, but its characters are still counted, because the start of
        // the next line depends on them.
        if (measure && visible)
            text::MeasureRun(string, font, scale, tracking, alignment == text::kAlignJustify, m.boxWidth, width, count,
                             spaceExtra, start, start, Length(string));
        else
            count = text::CountPrintable(string, start);
        if (visible) {
            const auto x = static_cast<int16_t>(text::GetAlignOffset(alignment, static_cast<float>(width), m.boxWidth));
            text::DrawRun(string, font, style, main, shadow, static_cast<uintptr_t>(text.m_BlendingMode),
                          text.m_bAlphaBlendFirst, x, static_cast<int16_t>(y), spaceExtra, start,
                          static_cast<int16_t>(start + count));
        }
        y -= m.lineGap + m.lineHeight;
        // Skips the character that ended the line: "abc", line feed, "de" goes from start 0 with
        // count 3 to start 4. The sum is kept in 32 bits so that the limit is checked before it is
        // narrowed.
        const int32_t next = start + count + 1;
        if (next > text::kMaxTextLength) break;
        start = static_cast<int16_t>(next);
    }
    // Overflowing: the next line would begin below the box.
    const bool overflow = y < height + m.box.m_sTop - m.box.m_sBottom + m.lineHeight;
    // Written on every walk, so a result from an earlier draw does not linger; the other flag bits
    // are kept.
    text.m_ucFlags =
        static_cast<uint8_t>(overflow ? text.m_ucFlags | TextBase::kOverflow : text.m_ucFlags & ~TextBase::kOverflow);
    return Trunc16(static_cast<float>(y));
}

}  // namespace

int16_t Text::DrawLineRange(const WString& string, const text::TextStyle& style, Font& font, float scale,
                            float tracking, const text::FontDrawParams& main, const text::FontDrawParams& shadow,
                            int16_t offsetY) {
    const auto alignment = AlignX(m_uiAlignment);
    // Left alignment needs no line width. A justified text that fits its box is not measured
    // either, so its spaces get no extra width.
    const bool measure = alignment == text::kAlignCenter || alignment == text::kAlignRight ||
                         (alignment == text::kAlignJustify && !(m_ucFlags & kFitBox));
    return WalkLines(*this, string, style, font, scale, tracking, main, shadow, offsetY, measure, [](int16_t) {});
}

int16_t Text::DrawLinesWrapped(const WString& string, const text::TextStyle& style, Font& font, float scale,
                               float tracking, const text::FontDrawParams& main, const text::FontDrawParams& shadow,
                               int16_t offsetY) {
    // The callback breaks this copy while WalkLines reads it by reference, so each new break is
    // seen at once and the caller's string is untouched.
    WString copy = string;
    const float width = static_cast<float>(Measure(*this, nullptr).boxWidth);
    return WalkLines(*this, copy, style, font, scale, tracking, main, shadow, offsetY,
                     AlignX(m_uiAlignment) != text::kAlignLeft, [&](int16_t start) {
                         // WalkLines also calls this once the text is used up: "abc" is followed
                         // by start 4, past its length of 3.
                         if (start >= Length(copy)) return;
                         text::WrapState state;
                         int16_t index = start;
                         text::WrapRun(copy, state, font, scale, tracking, width, true, start, index, Length(copy));
                     });
}

// Draws one line at most and returns the position for a line after it, or the line's own position
// when it is not visible.
int16_t Text::DrawLinesEllipsis(const WString& string, const text::TextStyle& style, Font& font, float scale,
                                float tracking, const text::FontDrawParams& main, const text::FontDrawParams& shadow,
                                int16_t offsetY) {
    const Metrics m = Measure(*this, nullptr);
    const auto alignment = AlignX(m_uiAlignment);
    WString copy = string;
    const int32_t y = DisplayHeight() - m.lineHeight - offsetY;
    bool more = false;
    const bool visible =
        text::IsLineVisible(copy, static_cast<int16_t>(y), (m_ucFlags & kClip) != 0, (m_ucFlags & kFitBox) != 0,
                            m.box.m_sTop, m.box.m_sBottom, static_cast<int16_t>(m.lineHeight), 0, more);
    if (!visible) {
        m_ucFlags |= kOverflow;
        return Trunc16(static_cast<float>(y));
    }
    m_ucFlags &= static_cast<uint8_t>(~kOverflow);
    int16_t index = 0;
    // Has to precede the measuring, so that alignment uses the width of the shortened line.
    text::ApplyEllipsis(copy, font, scale, tracking, static_cast<float>(m.boxWidth), index, Length(copy));
    int16_t width = 0, count = 0;
    uint16_t spaceExtra = 0;
    if (alignment != text::kAlignLeft)
        text::MeasureRun(copy, font, scale, tracking, alignment == text::kAlignJustify, m.boxWidth, width, count,
                         spaceExtra, 0, 0, Length(copy));
    else
        count = text::CountPrintable(copy, 0);
    const auto x = static_cast<int16_t>(text::GetAlignOffset(alignment, static_cast<float>(width), m.boxWidth));
    text::DrawRun(copy, font, style, main, shadow, static_cast<uintptr_t>(m_BlendingMode), m_bAlphaBlendFirst, x,
                  static_cast<int16_t>(y), spaceExtra, 0, count);
    return Trunc16(static_cast<float>(y - m.lineGap - m.lineHeight));
}

}  // namespace quarn
