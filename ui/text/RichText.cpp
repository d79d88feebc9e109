#include "ui/text/detail/RichText.h"

#include <algorithm>

#include "ui/text/detail/TextCommand.h"
#include "ui/text/detail/TextStates.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(RichText, TextBase)
MemoryPool<RichText> RichText::s_Pool(1, 0, nullptr);

namespace {

using text::TextCursor;
using text::TextStyle;

constexpr uint32_t kSavedRunFields = 7;  // R0 to R6

int32_t LaidOutLength(const WString& text) {
    return static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(text::kMaxTextLength)));
}

int32_t DisplayHeightForText() {
    const DisplayStack* display = DisplayStack::Get();
    return display ? display->GetDisplayHeight() : 480;
}

// A signed 3-bit field of the alignment word.
int32_t SignedField(uint32_t word, uint32_t shift) {
    const int32_t value = static_cast<int32_t>((word >> shift) & 7u);
    return value & 4 ? value - 8 : value;
}

// Bad data (a command list that never ends a line, lengths that point
// backwards) must not keep a pass going for ever: every step of a
// well-formed walk consumes a command, a character or a line, so a budget a
// few times their number is never reached by one.
class StepBudget {
public:
    StepBudget(size_t commands, const WString& text)
        : m_iLeft(8 * (static_cast<int64_t>(commands) + LaidOutLength(text) + 16)) {}
    bool Take() { return --m_iLeft >= 0; }

private:
    int64_t m_iLeft;
};

// Moves the walk to the next command: the cursor's run starts where it stands.
void StartRun(TextCursor& cursor) {
    cursor.m_wRunStart = cursor.m_wIndex;
    cursor.m_wSkipped = 0;
}

// The records of a pass that formats: the wrapping pair, the save point with
// a copy of the line's run fields, and the wrap state.
struct FormatRecords {
    TextCursor m_WrapCursor;
    TextStyle m_WrapStyle;
    TextCursor m_SaveCursor;
    TextStyle m_SaveStyle;
    int16_t m_awSavedRun[kSavedRunFields] = {};
    text::WrapState m_Wrap;

    FormatRecords() {
        m_WrapStyle.Reset();
        m_SaveStyle.Reset();
    }
};

// One line of a formatting pass: wraps `formatted` (none: no formatting) and
// measures the commands from `m` until one ends the line; the break may send
// the walk back to the command that holds the last opportunity, whose
// measure then restarts from the save point. Answers whether a command ended
// the line.
bool FormatAndMeasureLine(const std::vector<TextCommand*, Allocator<TextCommand*>>& commands, const WString& text,
                          WString* formatted, TextInfo& info, TextCursor& cursor, TextStyle& style, FormatRecords& f,
                          bool widths, size_t& m, bool& advance, StepBudget& budget) {
    int16_t* run = info.m_awRun;
    bool restore = false;
    while (m < commands.size()) {
        if (!budget.Take()) return false;
        if (formatted) {
            const bool r =
                commands[m]->Wrap(*formatted, f.m_Wrap, f.m_WrapCursor, f.m_WrapStyle, run, info.m_Layout);
            if (f.m_Wrap.m_wItem >= 0 && static_cast<size_t>(f.m_Wrap.m_wItem) < m) {
                // The break fell at an opportunity of an earlier command.
                m = static_cast<size_t>(f.m_Wrap.m_wItem);
                cursor = f.m_SaveCursor;
                style = f.m_SaveStyle;
                std::copy(f.m_awSavedRun, f.m_awSavedRun + kSavedRunFields, run);
                restore = true;
            } else if (r && (f.m_Wrap.m_wBreakIndex >= f.m_WrapCursor.m_wRunStart ||
                             static_cast<size_t>(f.m_Wrap.m_wBreakItem) == m)) {
                // The last opportunity lies in this command, or closed the
                // string before it and was handed on to this one (a break
                // there goes in at this command's start): a later break may
                // come back here, and must find this command's own start.
                f.m_SaveCursor = cursor;
                f.m_SaveStyle = style;
                std::copy(run, run + kSavedRunFields, f.m_awSavedRun);
            }
            advance = r;
        }
        const bool goesOn =
            commands[m]->Measure(text, run, cursor, style, info.m_Layout, f.m_Wrap.m_ucInserted != 0, widths, advance);
        if (restore) {
            f.m_WrapCursor = cursor;
            f.m_WrapStyle = style;
            restore = false;
        }
        if (advance) {
            ++m;
            StartRun(cursor);
            StartRun(f.m_WrapCursor);
            ++f.m_Wrap.m_wItem;
        }
        if (!goesOn) return true;
    }
    return false;
}

// Draws the commands from `d` up to the one that ended the line (`m`), which
// stays current: the next line continues inside it.
bool DrawLine(const std::vector<TextCommand*, Allocator<TextCommand*>>& commands, const WString& text,
              TextInfo& info, int16_t y, bool a, size_t& d, size_t m, bool& advance, StepBudget& budget) {
    bool more = true;
    for (size_t k = d; k <= m && d < commands.size(); ++k) {
        if (!budget.Take()) return false;
        more = commands[d]->Draw(text, info, y, a, advance);
        if (d < m) {
            ++d;
            StartRun(*info.m_pCursor);
        }
    }
    return more;
}

}  // namespace

RichTextState* RichText::GetRichState(State* state) const {
    State* chosen = state ? state : m_pCurrentState;
    return chosen ? static_cast<RichTextState*>(chosen->CastTo(&RichTextState::s_TypeInfo)) : nullptr;
}

void RichText::FillLayout(TextInfo& info, State* state) const {
    text::TextLayout& layout = info.m_Layout;
    State* chosen = state ? state : m_pCurrentState;
    if (const auto* base = chosen ? static_cast<const TextBaseState*>(chosen->CastTo(&TextBaseState::s_TypeInfo))
                                  : nullptr) {
        layout.m_Area = base->m_Rect;
        layout.m_fRelativeOffsetY = base->m_fRelativeOffsetY;
        layout.m_wAbsoluteOffsetY = base->m_iAbsoluteOffsetY;
    }
    layout.m_ucEllipsis = (m_ucFlags & kEllipsis) ? 1 : 0;
    layout.m_ucWrap = (m_ucFlags & kWrap) ? 1 : 0;
    layout.m_ucClip = (m_ucFlags & kClip) ? 1 : 0;
    layout.m_ucFit = (m_ucFlags & kFitBox) ? 1 : 0;
    layout.m_eAlignX = static_cast<text::AlignmentX>(SignedField(m_uiAlignment, 0));
    layout.m_eAlignY = static_cast<text::AlignmentY>(SignedField(m_uiAlignment, 3));
    if (GetSlider()) layout.m_eAlignY = text::kAlignTop;
}

void RichText::Tick(uint32_t time, uint32_t step, bool changed) {
    if (RichTextState* state = GetRichState(nullptr))
        for (TextCommand* command : state->m_Commands) command->Update(time, step, changed);
}

uint16_t RichText::GetTextHeight(const WString& string, State* state) {
    TextCursor cursor;
    TextStyle style;
    TextInfo info(&cursor, &style);
    FillLayout(info, state);
    RichTextState* rich = GetRichState(state);
    if (!rich) return 0;
    const auto& commands = rich->m_Commands;
    StepBudget budget(commands.size(), string);
    int32_t height = 0;
    bool advance = true;
    for (size_t c = 0; c < commands.size() && budget.Take();) {
        // Heights only: lines end at control characters.
        if (!commands[c]->Measure(string, info.m_awRun, cursor, style, info.m_Layout, false, false, advance)) {
            height += info.m_awRun[TextInfo::kLineHeight];
            info.m_awRun[TextInfo::kLineHeight] = 0;
        }
        if (advance) {
            ++c;
            StartRun(cursor);
        }
    }
    return static_cast<uint16_t>(height);
}

void RichText::ComputeTextBounds(const WString& string, Rect& bounds, int16_t*, State* state) {
    TextCursor cursor;
    TextStyle style;
    TextInfo info(&cursor, &style);
    FillLayout(info, state);
    int16_t widest = 0;
    int32_t height = 0;
    if (RichTextState* rich = GetRichState(state)) {
        const auto& commands = rich->m_Commands;
        StepBudget budget(commands.size(), string);
        int16_t* run = info.m_awRun;
        bool advance = true;
        for (size_t c = 0; c < commands.size() && budget.Take();) {
            if (!commands[c]->Measure(string, run, cursor, style, info.m_Layout, false, true, advance)) {
                widest = std::max(widest, run[TextInfo::kLineWidth]);
                height += run[TextInfo::kLineHeight];
                run[TextInfo::kLineWidth] = 0;
                run[TextInfo::kLineHeight] = 0;
            }
            if (advance) {
                ++c;
                StartRun(cursor);
            }
        }
    }
    bounds.m_sRight = static_cast<int16_t>(bounds.m_sLeft + widest);
    bounds.m_sBottom = static_cast<int16_t>(bounds.m_sTop + height);
}

bool RichText::TestOverflow(const WString& string, int16_t*) {
    TextCursor cursor;
    TextStyle style;
    TextInfo info(&cursor, &style);
    FillLayout(info, nullptr);
    RichTextState* rich = GetRichState(nullptr);
    if (!rich) return true;
    const auto& commands = rich->m_Commands;
    StepBudget budget(commands.size(), string);
    const int32_t length = LaidOutLength(string);
    bool advance = true;
    // No new line is started: the test concerns the first line's position
    // with the largest height met so far.
    for (size_t c = 0; c < commands.size() && budget.Take();) {
        commands[c]->Measure(string, info.m_awRun, cursor, style, info.m_Layout, false, false, advance);
        if (advance) ++c;
        if (!info.IsLineInside(info.GetAlignedBaselineY()) || cursor.m_wIndex >= length) return false;
    }
    return true;
}

void RichText::DrawLines(const WString& string, int16_t offsetY) {
    TextCursor drawCursor, measureCursor;
    TextStyle drawStyle, measureStyle;
    measureStyle.Reset();
    TextInfo info(&drawCursor, &drawStyle);
    FillLayout(info, nullptr);
    RichTextState* rich = GetRichState(nullptr);
    if (rich) {
        const auto& commands = rich->m_Commands;
        StepBudget budget(commands.size(), string);
        bool more = true, advance = true;
        size_t d = 0, m = 0;
        while (d < commands.size() && more && budget.Take()) {
            while (m < commands.size() && budget.Take()) {
                const bool goesOn = commands[m]->Measure(string, info.m_awRun, measureCursor, measureStyle,
                                                         info.m_Layout, false, true, advance);
                if (advance) {
                    ++m;
                    StartRun(measureCursor);
                }
                if (!goesOn) break;
            }
            const int16_t y = info.GetBaselineY(offsetY);
            more = DrawLine(commands, string, info, y, false, d, m, advance, budget);
            info.NewLine();
        }
    }
    const Rect& area = info.m_Layout.m_Area;
    const bool overflow = info.GetAlignedBaselineY() <
                          DisplayHeightForText() - (area.m_sBottom - area.m_sTop) + info.m_awRun[TextInfo::kLineHeight];
    m_ucFlags = static_cast<uint8_t>(overflow ? m_ucFlags | kOverflow : m_ucFlags & ~kOverflow);
}

void RichText::DrawText(const WString& string) {
    TextCursor drawCursor, measureCursor;
    TextStyle drawStyle, measureStyle;
    measureStyle.Reset();
    TextInfo info(&drawCursor, &drawStyle);
    FillLayout(info, nullptr);
    const text::TextLayout& layout = info.m_Layout;
    const bool formatting = !layout.m_ucFit && (layout.m_ucWrap || layout.m_ucEllipsis);
    // Formatting writes soft breaks into a copy, dropped at the end.
    WString copy;
    if (formatting) copy.assign(string, 0, static_cast<size_t>(LaidOutLength(string)));
    const WString& text = formatting ? copy : string;
    RichTextState* rich = GetRichState(nullptr);
    if (rich) {
        const auto& commands = rich->m_Commands;
        StepBudget budget(commands.size(), string);
        FormatRecords f;
        bool more = true, advance = true;
        size_t d = 0, m = 0;
        while (d < commands.size() && more && budget.Take()) {
            FormatAndMeasureLine(commands, text, formatting ? &copy : nullptr, info, measureCursor, measureStyle, f,
                                 true, m, advance, budget);
            const int16_t y = info.GetAlignedBaselineY();
            more = DrawLine(commands, text, info, y, f.m_Wrap.m_ucInserted != 0, d, m, advance, budget);
            info.NewLine();
            f.m_Wrap.m_ucInserted = 0;
        }
    }
    const Rect& area = info.m_Layout.m_Area;
    const bool overflow = info.GetAlignedBaselineY() <
                          DisplayHeightForText() - (area.m_sBottom - area.m_sTop) + info.m_awRun[TextInfo::kLineHeight];
    m_ucFlags = static_cast<uint8_t>(overflow ? m_ucFlags | kOverflow : m_ucFlags & ~kOverflow);
}

uint16_t RichText::FormatText(WString& string) {
    TextCursor cursor;
    TextStyle style;
    TextInfo info(&cursor, &style);
    FillLayout(info, nullptr);
    const text::TextLayout& layout = info.m_Layout;
    const bool widths = layout.m_eAlignX != text::kAlignLeft || layout.m_ucWrap || layout.m_ucEllipsis;
    const bool formatting = !layout.m_ucFit && (layout.m_ucWrap || layout.m_ucEllipsis);
    RichTextState* rich = GetRichState(nullptr);
    if (!rich) return 0;
    const auto& commands = rich->m_Commands;
    StepBudget budget(commands.size(), string);
    FormatRecords f;
    int32_t height = 0;
    bool goOn = true, advance = true;
    size_t m = 0;
    while (m < commands.size() && goOn && budget.Take()) {
        if (FormatAndMeasureLine(commands, string, formatting ? &string : nullptr, info, cursor, style, f, widths, m,
                                 advance, budget))
            height += info.m_awRun[TextInfo::kLineHeight];
        info.NewLine();
        f.m_Wrap.m_ucInserted = 0;
        goOn = f.m_WrapCursor.m_wIndex < LaidOutLength(string);
    }
    return static_cast<uint16_t>(height);
}

}  // namespace quarn
