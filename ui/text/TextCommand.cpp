/*
 * Implements the commands that make up a formatted text: property commands change the running
 * style, object commands put a stretch of the string or an area on the line. The passes share one
 * cursor, one style and one array of line measures, so the result of a command depends on those
 * that ran before it. An object command reports through its advance argument that it is used up; a
 * string broken over several lines is visited again until then. Sync and MarkType find commands
 * that add nothing, and Interpolate fills a command from a pair of others. Cursor indices have 16
 * bits, so sums are made in 32 bits and narrowed through ToIndex.
 */
#include "ui/text/detail/TextCommand.h"

#include "ui/text/detail/TextScroller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "ui/text/detail/Font.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

// The three base classes get type information alone; the concrete commands below get a memory pool
// too.
QUARN_DEFINE_TYPE_INFO(TextCommand, EngineObject)
QUARN_DEFINE_TYPE_INFO(TextObjectCommand, TextCommand)
QUARN_DEFINE_TYPE_INFO(TextPropertyCommand, TextCommand)
#define QUARN_DEFINE_TEXT_COMMAND(Class, Base) \
    QUARN_DEFINE_TYPE_INFO(Class, Base)        \
    MemoryPool<Class> Class::s_Pool(1, 0, nullptr);
QUARN_DEFINE_TEXT_COMMAND(FontTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(ColorTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(OpacityShadowTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(OpacityTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(BoldTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(ItalicTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(UnderlineTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(TextStringTextCommand, TextObjectCommand)
QUARN_DEFINE_TEXT_COMMAND(FontHeightTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(ShadowColorTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(ShadowOffsetXTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(ShadowOffsetYTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(OffsetXTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(OffsetYTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(TrackingTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(AreaInstanceTextCommand, TextObjectCommand)
QUARN_DEFINE_TEXT_COMMAND(InterpolationTextCommand, TextPropertyCommand)
#undef QUARN_DEFINE_TEXT_COMMAND

namespace {

using text::TextCursor;
using text::TextLayout;
using text::TextStyle;
using text::WrapState;

// Slots of the line's run array. Line start plus line count is the index of the first character
// that is not on the line.
constexpr uint32_t kR0 = TextInfo::kLineStart;
constexpr uint32_t kR1 = TextInfo::kJustifyExtra;
constexpr uint32_t kR3 = TextInfo::kLineHeight;
constexpr uint32_t kR4 = TextInfo::kLineWidth;
constexpr uint32_t kR5 = TextInfo::kLineCount;

// The characters the 16-bit cursor can reach.
int32_t ReachableLength(const WString& text) {
    // Lengths are compared with this rather than size(), so characters beyond the cursor's reach
    // count as not there.
    return static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(text::kMaxTextLength)));
}

// An index computed in 32 bits, kept where a 16-bit cursor can hold it.
int16_t ToIndex(int32_t index) {
    // Clamped rather than cast: a plain cast would turn 40000 into -25536 and send the cursor
    // before the string.
    return static_cast<int16_t>(std::clamp<int32_t>(index, -32768, text::kMaxTextLength));
}

WChar At(const WString& text, int32_t index) {
    // An index outside the string reads as 0, so callers may look at the character just past a
    // run.
    return index >= 0 && index < ReachableLength(text) ? text[static_cast<size_t>(index)] : WChar(0);
}

int16_t TruncToPosition(float value) {
    // The negated comparison also catches NaN, which becomes 0. Other values are cut toward zero
    // and held at the 16-bit limits: 12.9 gives 12 and 1000000 gives 32767.
    if (!(value > -32768.0f)) return value != value ? 0 : -32768;
    if (value > 32767.0f) return 32767;
    return static_cast<int16_t>(value);
}

int32_t DisplayHeightOr480() {
    // Without a display stack the height counts as 480, so positions can still be worked out.
    const DisplayStack* display = DisplayStack::Get();
    return display ? display->GetDisplayHeight() : 480;
}

ScreenColor Modulated(ScreenColor colour) {
    const DisplayStack* display = DisplayStack::Get();
    return display ? display->GetModulatedColor(colour) : colour;
}

// The command the params name at one end, when it is of class C.
template <class C>
const C* End(const EngineObject* object) {
    // Null when there is no object or it is of another class, so callers must test before they
    // blend.
    return object ? static_cast<const C*>(object->CastTo(&C::s_TypeInfo)) : nullptr;
}

// A numeric field converted to float, interpolated and truncated back to its width.
template <class V>
V Blend(V from, V to, const InterpolationParams& params) {
    const InterpolationContext context{params.m_fT, static_cast<int32_t>(params.m_uiType)};
    // The curve is worked out in float whatever the field's type; a result of 15.5 ends up as 15
    // in a byte field.
    const float value = InterpolateFloat(static_cast<float>(from), static_cast<float>(to), context);
    if constexpr (std::is_same_v<V, float>)
        return value;
    else
        return static_cast<V>(TruncateToInt(value));
}

// Copies the from command, then, unless the type is a step, blends the
// field toward the to command's.
template <class C, class F>
void InterpolateCommand(C& self, const InterpolationParams& params, F blend) {
    // Copying first means a step, or an end of another class, leaves the from value in place. The
    // command being filled must not be the to command itself, as this copy would overwrite the
    // target before it is read.
    if (params.m_pFrom) self.CopyFrom(*params.m_pFrom);
    if (params.m_uiType == 0) return;
    const C* from = End<C>(params.m_pFrom);
    const C* to = End<C>(params.m_pTo);
    if (from && to) blend(*from, *to);
}

void SetBytes012(ScreenColor& colour, const CommandColor& value) {
    // Red is the lowest byte, then green, then blue; the top byte is kept. Red 0x11, green 0x22
    // and blue 0x33 over 0x80000000 give 0x80332211.
    colour.m_uiColor = (colour.m_uiColor & 0xFF000000u) | value.m_ucRed |
                       (static_cast<uint32_t>(value.m_ucGreen) << 8) | (static_cast<uint32_t>(value.m_ucBlue) << 16);
}
// Writes the colour into a copy and looks for a change, so the top byte has no say in the result.
bool HoldsBytes012(ScreenColor colour, const CommandColor& value) {
    ScreenColor with = colour;
    SetBytes012(with, value);
    return with.m_uiColor == colour.m_uiColor;
}
// The counterpart of SetBytes012: it writes the top byte and keeps the three colour bytes.
void SetByte3(ScreenColor& colour, uint8_t value) {
    colour.m_uiColor = (colour.m_uiColor & 0x00FFFFFFu) | (static_cast<uint32_t>(value) << 24);
}
CommandColor BlendColor(const CommandColor& from, const CommandColor& to, const InterpolationParams& params) {
    return CommandColor{Blend(from.m_ucRed, to.m_ucRed, params), Blend(from.m_ucGreen, to.m_ucGreen, params),
                        Blend(from.m_ucBlue, to.m_ucBlue, params)};
}

void SetAttribute(TextStyle& style, uint8_t bit, bool on) {
    style.m_ucAttributes = static_cast<uint8_t>(on ? style.m_ucAttributes | bit : style.m_ucAttributes & ~bit);
}

void SetFlag(TypeIndexedTable<bool>& table, const TypeInfo* type, bool value) {
    table.Cell(type->GetIndex() + 1u) = value;
}

}  // namespace

// --- The base -------------------------------------------------------------------------------

void TextCommand::Interpolate(InterpolationParams& params) {
    // The default is a step: the from command is taken whole and the to command is not looked at.
    if (params.m_pFrom) CopyFrom(*params.m_pFrom);
}

// Clears the flags of every kind of object command, then sets the command's own.
bool TextCommand::MarkType(TypeIndexedTable<bool>& table) {
    struct Clearer : TypeHierarchyWalker {
        TypeIndexedTable<bool>* m_pTable = nullptr;
        bool Visit(TypeInfo* type, TypeInfo*, int) override {
            if (type->IsKindOf(&TextObjectCommand::s_TypeInfo)) SetFlag(*m_pTable, type, false);
            return false;
        }
    } clearer;
    clearer.m_pTable = &table;
    clearer.Walk(&TextCommand::s_TypeInfo, TypeHierarchyWalker::kDerived);
    // Set after the walk, since the walk has just cleared this very flag when the command is an
    // object command.
    SetFlag(table, GetTypeInfo(), true);
    return false;
}

// An object command first clears the flags of the property kinds related to it. A property set
// again after this object then counts as new instead of as a repeat.
bool TextObjectCommand::MarkType(TypeIndexedTable<bool>& table) {
    struct Clearer : TypeHierarchyWalker {
        TypeIndexedTable<bool>* m_pTable = nullptr;
        const TypeInfo* m_pObject = nullptr;
        bool Visit(TypeInfo* type, TypeInfo*, int) override {
            if (IsTextCommandRelated(type, m_pObject)) SetFlag(*m_pTable, type, false);
            return false;
        }
    } clearer;
    clearer.m_pTable = &table;
    clearer.m_pObject = GetTypeInfo();
    clearer.Walk(&TextPropertyCommand::s_TypeInfo, TypeHierarchyWalker::kDerived);
    return TextCommand::MarkType(table);
}

bool TextPropertyCommand::MarkType(TypeIndexedTable<bool>& table) {
    // Read before the base call, which sets this flag; afterwards the answer would be true each
    // time. Of two commands of one kind with no related object between them, the first gets false
    // and the second true.
    const bool marked = *table.Lookup(GetTypeInfo());
    TextCommand::MarkType(table);
    return marked;
}

// True means the command changes nothing and can be left out. A command whose value the style
// lacks is applied at once, so the style keeps step with the commands seen so far.
bool TextPropertyCommand::Sync(TextInfo& info, bool& flag) {
    TextStyle& style = *info.m_pStyle;
    const bool holds = StyleHolds(style);
    switch (GetSyncRule()) {
        case SyncRule::kAttribute:
            if (!holds) ApplyToStyle(style);
            return holds;
        case SyncRule::kInterpolation:
            if (holds) return true;
            ApplyToStyle(style);
            // Tells the value commands that follow that the curve has changed; the next string
            // command clears the flag again.
            flag = true;
            return false;
        case SyncRule::kValue:
            break;
    }
    if (!holds) {
        ApplyToStyle(style);
        return false;
    }
    // The style holds the value already, yet after a change of curve the command still counts as
    // needed, since it may have to be blended along the new curve.
    return !flag;
}

// --- Property commands ------------------------------------------------------------------------

#define QUARN_COPY_VALUE(Class, field)                                              \
    void Class::CopyFrom(const EngineObject& source) {                              \
        if (const Acceptor* same = source.CastTo(&s_TypeInfo))                      \
            field = static_cast<const Class&>(*same).field;                         \
    }
// Each of these copies a single field, and a source of another class leaves the command as it was.
QUARN_COPY_VALUE(FontTextCommand, m_pFontFamily)
QUARN_COPY_VALUE(ColorTextCommand, m_Color)
QUARN_COPY_VALUE(OpacityShadowTextCommand, m_ucOpacity)
QUARN_COPY_VALUE(OpacityTextCommand, m_ucOpacity)
QUARN_COPY_VALUE(BoldTextCommand, m_bValue)
QUARN_COPY_VALUE(ItalicTextCommand, m_bValue)
QUARN_COPY_VALUE(UnderlineTextCommand, m_bValue)
QUARN_COPY_VALUE(FontHeightTextCommand, m_fHeight)
QUARN_COPY_VALUE(ShadowColorTextCommand, m_Color)
QUARN_COPY_VALUE(ShadowOffsetXTextCommand, m_cOffset)
QUARN_COPY_VALUE(ShadowOffsetYTextCommand, m_cOffset)
QUARN_COPY_VALUE(OffsetXTextCommand, m_fOffset)
QUARN_COPY_VALUE(OffsetYTextCommand, m_fOffset)
QUARN_COPY_VALUE(TrackingTextCommand, m_sTracking)
QUARN_COPY_VALUE(InterpolationTextCommand, m_uiType)
QUARN_COPY_VALUE(TextStringTextCommand, m_sLength)
#undef QUARN_COPY_VALUE

void FontTextCommand::Reset() { m_pFontFamily = nullptr; }
void ColorTextCommand::Reset() { m_Color = CommandColor{}; }
// Both opacities start at the top of the byte's range, while the colours, offsets and switches
// start at zero or false.
void OpacityShadowTextCommand::Reset() { m_ucOpacity = 255; }
void OpacityTextCommand::Reset() { m_ucOpacity = 255; }
void BoldTextCommand::Reset() { m_bValue = false; }
void ItalicTextCommand::Reset() { m_bValue = false; }
void UnderlineTextCommand::Reset() { m_bValue = false; }
void FontHeightTextCommand::Reset() { m_fHeight = 10.0f; }
void ShadowColorTextCommand::Reset() { m_Color = CommandColor{}; }
void ShadowOffsetXTextCommand::Reset() { m_cOffset = 0; }
void ShadowOffsetYTextCommand::Reset() { m_cOffset = 0; }
void OffsetXTextCommand::Reset() { m_fOffset = 0.0f; }
void OffsetYTextCommand::Reset() { m_fOffset = 0.0f; }
void TrackingTextCommand::Reset() { m_sTracking = 0; }
void InterpolationTextCommand::Reset() { m_uiType = 0; }

// ApplyToStyle and StyleHolds are a pair: once a command is applied, StyleHolds has to answer
// true, or Sync would treat each repeat as a change. A new command needs both to look at the same
// part of the style.
bool FontTextCommand::ApplyToStyle(TextStyle& s) {
    s.m_pFont = m_pFontFamily;
    return true;
}
// Colour and opacity share one 32-bit value but write different bytes of it, so the two commands
// can come in either order.
bool ColorTextCommand::ApplyToStyle(TextStyle& s) {
    SetBytes012(s.m_Color, m_Color);
    return true;
}
bool OpacityTextCommand::ApplyToStyle(TextStyle& s) {
    SetByte3(s.m_Color, m_ucOpacity);
    return true;
}
// As with the text's own colour, this writes the top byte and leaves the shadow's colour bytes to
// ShadowColorTextCommand.
bool OpacityShadowTextCommand::ApplyToStyle(TextStyle& s) {
    SetByte3(s.m_ShadowColor, m_ucOpacity);
    return true;
}
bool BoldTextCommand::ApplyToStyle(TextStyle& s) {
    SetAttribute(s, TextStyle::kBold, m_bValue);
    return true;
}
bool ItalicTextCommand::ApplyToStyle(TextStyle& s) {
    SetAttribute(s, TextStyle::kItalic, m_bValue);
    return true;
}
bool UnderlineTextCommand::ApplyToStyle(TextStyle& s) {
    SetAttribute(s, TextStyle::kUnderline, m_bValue);
    return true;
}
bool FontHeightTextCommand::ApplyToStyle(TextStyle& s) {
    s.m_fFontHeight = m_fHeight;
    return true;
}
bool ShadowColorTextCommand::ApplyToStyle(TextStyle& s) {
    SetBytes012(s.m_ShadowColor, m_Color);
    return true;
}
bool ShadowOffsetXTextCommand::ApplyToStyle(TextStyle& s) {
    s.m_cShadowOffsetX = m_cOffset;
    return true;
}
bool ShadowOffsetYTextCommand::ApplyToStyle(TextStyle& s) {
    s.m_cShadowOffsetY = m_cOffset;
    return true;
}
bool OffsetXTextCommand::ApplyToStyle(TextStyle& s) {
    s.m_fOffsetX = m_fOffset;
    return true;
}
bool OffsetYTextCommand::ApplyToStyle(TextStyle& s) {
    s.m_fOffsetY = m_fOffset;
    return true;
}
bool TrackingTextCommand::ApplyToStyle(TextStyle& s) {
    s.m_wTracking = m_sTracking;
    return true;
}
bool InterpolationTextCommand::ApplyToStyle(TextStyle& s) {
    s.m_ulInterpolationType = m_uiType;
    return true;
}

bool FontTextCommand::StyleHolds(const TextStyle& s) const { return s.m_pFont == m_pFontFamily; }
bool ColorTextCommand::StyleHolds(const TextStyle& s) const { return HoldsBytes012(s.m_Color, m_Color); }
bool OpacityTextCommand::StyleHolds(const TextStyle& s) const { return (s.m_Color.m_uiColor >> 24) == m_ucOpacity; }
bool OpacityShadowTextCommand::StyleHolds(const TextStyle& s) const {
    return (s.m_ShadowColor.m_uiColor >> 24) == m_ucOpacity;
}
bool BoldTextCommand::StyleHolds(const TextStyle& s) const {
    return ((s.m_ucAttributes & TextStyle::kBold) != 0) == m_bValue;
}
bool ItalicTextCommand::StyleHolds(const TextStyle& s) const {
    return ((s.m_ucAttributes & TextStyle::kItalic) != 0) == m_bValue;
}
bool UnderlineTextCommand::StyleHolds(const TextStyle& s) const {
    return ((s.m_ucAttributes & TextStyle::kUnderline) != 0) == m_bValue;
}
// An exact float comparison works here because the style's height is a copy of a command's field,
// not the result of a calculation.
bool FontHeightTextCommand::StyleHolds(const TextStyle& s) const { return s.m_fFontHeight == m_fHeight; }
bool ShadowColorTextCommand::StyleHolds(const TextStyle& s) const { return HoldsBytes012(s.m_ShadowColor, m_Color); }
bool ShadowOffsetXTextCommand::StyleHolds(const TextStyle& s) const { return s.m_cShadowOffsetX == m_cOffset; }
bool ShadowOffsetYTextCommand::StyleHolds(const TextStyle& s) const { return s.m_cShadowOffsetY == m_cOffset; }
bool OffsetXTextCommand::StyleHolds(const TextStyle& s) const { return s.m_fOffsetX == m_fOffset; }
bool OffsetYTextCommand::StyleHolds(const TextStyle& s) const { return s.m_fOffsetY == m_fOffset; }
bool TrackingTextCommand::StyleHolds(const TextStyle& s) const { return s.m_wTracking == m_sTracking; }
bool InterpolationTextCommand::StyleHolds(const TextStyle& s) const { return s.m_ulInterpolationType == m_uiType; }

// The font and the three attributes are copied whatever the curve.
void FontTextCommand::Interpolate(InterpolationParams& p) { TextCommand::Interpolate(p); }
void BoldTextCommand::Interpolate(InterpolationParams& p) { TextCommand::Interpolate(p); }
void ItalicTextCommand::Interpolate(InterpolationParams& p) { TextCommand::Interpolate(p); }
void UnderlineTextCommand::Interpolate(InterpolationParams& p) { TextCommand::Interpolate(p); }

// The three colour bytes are blended one by one; the opacity is not part of this command and has
// its own.
void ColorTextCommand::Interpolate(InterpolationParams& p) {
    InterpolateCommand(*this, p, [&](const ColorTextCommand& f, const ColorTextCommand& t) {
        m_Color = BlendColor(f.m_Color, t.m_Color, p);
    });
}
void ShadowColorTextCommand::Interpolate(InterpolationParams& p) {
    InterpolateCommand(*this, p, [&](const ShadowColorTextCommand& f, const ShadowColorTextCommand& t) {
        m_Color = BlendColor(f.m_Color, t.m_Color, p);
    });
}
void OpacityTextCommand::Interpolate(InterpolationParams& p) {
    InterpolateCommand(*this, p, [&](const OpacityTextCommand& f, const OpacityTextCommand& t) {
        m_ucOpacity = Blend(f.m_ucOpacity, t.m_ucOpacity, p);
    });
}
void OpacityShadowTextCommand::Interpolate(InterpolationParams& p) {
    InterpolateCommand(*this, p, [&](const OpacityShadowTextCommand& f, const OpacityShadowTextCommand& t) {
        m_ucOpacity = Blend(f.m_ucOpacity, t.m_ucOpacity, p);
    });
}
void FontHeightTextCommand::Interpolate(InterpolationParams& p) {
    InterpolateCommand(*this, p, [&](const FontHeightTextCommand& f, const FontHeightTextCommand& t) {
        m_fHeight = Blend(f.m_fHeight, t.m_fHeight, p);
    });
}
void ShadowOffsetXTextCommand::Interpolate(InterpolationParams& p) {
    InterpolateCommand(*this, p, [&](const ShadowOffsetXTextCommand& f, const ShadowOffsetXTextCommand& t) {
        m_cOffset = Blend(f.m_cOffset, t.m_cOffset, p);
    });
}
void ShadowOffsetYTextCommand::Interpolate(InterpolationParams& p) {
    InterpolateCommand(*this, p, [&](const ShadowOffsetYTextCommand& f, const ShadowOffsetYTextCommand& t) {
        m_cOffset = Blend(f.m_cOffset, t.m_cOffset, p);
    });
}
void OffsetXTextCommand::Interpolate(InterpolationParams& p) {
    InterpolateCommand(*this, p, [&](const OffsetXTextCommand& f, const OffsetXTextCommand& t) {
        m_fOffset = Blend(f.m_fOffset, t.m_fOffset, p);
    });
}
void OffsetYTextCommand::Interpolate(InterpolationParams& p) {
    InterpolateCommand(*this, p, [&](const OffsetYTextCommand& f, const OffsetYTextCommand& t) {
        m_fOffset = Blend(f.m_fOffset, t.m_fOffset, p);
    });
}
void TrackingTextCommand::Interpolate(InterpolationParams& p) {
    InterpolateCommand(*this, p, [&](const TrackingTextCommand& f, const TrackingTextCommand& t) {
        m_sTracking = Blend(f.m_sTracking, t.m_sTracking, p);
    });
}

// Copies nothing: it hands the to command's curve to the commands after it,
// whatever the curve was (a step included).
void InterpolationTextCommand::Interpolate(InterpolationParams& p) {
    // The change is made in the shared params, so it reaches the commands run after this one and
    // not those before. If the new curve is 0, they keep their from values; without a to command
    // of this class the curve stays.
    if (const InterpolationTextCommand* to = End<InterpolationTextCommand>(p.m_pTo)) p.m_uiType = to->m_uiType;
}

// --- The string command -------------------------------------------------------------------------

void TextStringTextCommand::Reset() { m_sLength = 0; }

// The command owns no characters, just a length within the shared string. Wrapping can insert
// breaks into that string, which moves the stretches of the commands after this one.
bool TextStringTextCommand::Wrap(WString& text, WrapState& wrap, TextCursor& cursor, TextStyle& style, int16_t* run,
                                 const TextLayout& layout) {
    const Font* font = style.GetFont();
    if (!font) {
        // Without a font nothing can be measured, so the stretch is stepped over as a whole.
        cursor.m_wIndex = ToIndex(cursor.m_wIndex + m_sLength);
        return true;
    }
    const float scale = text::GetFontScale(font, style.m_fFontHeight);
    const float tracking = text::GetTrackingWidth(font, style.m_fFontHeight, style.m_wTracking);
    if (layout.m_ucFit) return true;
    // The room left after what earlier commands put on the line: an area 200 wide with 60 used
    // leaves 140.
    const float available = static_cast<float>(layout.m_Area.m_sRight - layout.m_Area.m_sLeft - run[kR4]);
    if (layout.m_ucWrap) {
        // The end is kept to the string, as the measure keeps it: a command
        // longer than its string must not walk past it.
        const int16_t end = ToIndex(std::min(cursor.m_wRunStart + cursor.m_wSkipped + m_sLength, ReachableLength(text)));
        const bool fits =
            text::WrapRun(text, wrap, *font, scale, tracking, available, false, run[kR0], cursor.m_wIndex, end);
        // The inserted break belongs to no command's length, so it is counted apart. A stretch
        // from 0 with length 10 and one break then ends at 11.
        if (wrap.m_ucInserted) ++cursor.m_wSkipped;
        return fits;
    }
    // Reached when wrapping is off, so a text with both settings is wrapped and gets no ellipsis
    // here.
    if (layout.m_ucEllipsis) {
        const int16_t end = ToIndex(std::min(cursor.m_wRunStart + m_sLength, ReachableLength(text)));
        text::ApplyEllipsis(text, *font, scale, tracking, available, cursor.m_wIndex, end);
    }
    return true;
}

// Returns true while the line goes on and false when it has ended. With b set the widths are
// measured; otherwise the line is found by its control characters and just its height is taken.
// With a set the stretch reaches one character further, but not past the string.
bool TextStringTextCommand::Measure(const WString& text, int16_t* run, TextCursor& cursor, TextStyle& style,
                                    const TextLayout& layout, bool a, bool b, bool& advance) {
    const Font* font = style.GetFont();
    if (!font) {
        cursor.m_wIndex = ToIndex(cursor.m_wRunStart + cursor.m_wSkipped + m_sLength);
        return true;
    }
    const int32_t length = ReachableLength(text);
    const int32_t start = cursor.m_wIndex;
    const int16_t end = ToIndex(std::min(cursor.m_wRunStart + cursor.m_wSkipped + m_sLength + (a ? 1 : 0), length));
    int32_t next = 0;
    bool lineEnded = false;
    if (b) {
        const float scale = text::GetFontScale(font, style.m_fFontHeight);
        const float tracking = text::GetTrackingWidth(font, style.m_fFontHeight, style.m_wTracking);
        // The justify extra is read from the run and written back after the call, so it carries
        // over to the next command on the same line.
        uint16_t extra = static_cast<uint16_t>(run[kR1]);
        const bool ended = text::MeasureRun(text, *font, scale, tracking, layout.m_eAlignX == text::kAlignJustify,
                                            static_cast<int16_t>(layout.m_Area.m_sRight - layout.m_Area.m_sLeft),
                                            run[kR4], run[kR5], extra, run[kR0], cursor.m_wIndex, end);
        run[kR1] = static_cast<int16_t>(extra);
        // The first character that is not on the line: a line starting at 12 with 8 characters
        // gives 20.
        const int32_t i = run[kR0] + run[kR5];
        cursor.m_wIndex = ToIndex(i);
        next = i;
        lineEnded = ended || i >= length;
        // A line that stopped at a break inside the string steps over it.
        if (ended && i < length && start < end) {
            const WChar c = At(text, i);
            // A soft break was inserted and is in no command's length, so the skipped count grows
            // and next stays where it is.
            if (c == text::kSoftBreak) {
                cursor.m_wIndex = ToIndex(i + 1);
                ++cursor.m_wSkipped;
            } else if (c == text::kLineFeed) {
                // A line feed is part of the command's own length, so next moves past it. For
                // "hello" and a line feed with length 6, i is 5 and next becomes 6, which uses the
                // command up.
                cursor.m_wIndex = ToIndex(i + 1);
                next = i + 1;
            }
        }
    } else {
        // Heights only: the line ends at the first control character, or
        // where the text ends. (Taking "one past the first control
        // character" reaching the string's length for the text's end would
        // end the line in every command before the last one, so that a line
        // of several string commands counted its height once per command.)
        const int32_t printable = text::CountPrintable(text, cursor.m_wIndex);
        // One past the first control character: five printable characters from 0 give 6.
        next = start + printable + 1;
        cursor.m_wIndex = ToIndex(std::min<int32_t>(end, next));
        run[kR5] = static_cast<int16_t>(cursor.m_wIndex - run[kR0]);
        // If next lies inside the stretch, a control character was found there. With ten printable
        // characters in a stretch of ten, next is 11 and the line goes on into the next command,
        // unless the text ends here.
        lineEnded = next <= end || cursor.m_wIndex >= length;
    }
    // The command is used up once its own characters and the breaks inserted among them are
    // behind, or when the text has ended.
    advance = next - cursor.m_wRunStart >= cursor.m_wSkipped + m_sLength || next >= length;
    const int32_t height = text::GetFontHeight(font, std::trunc(style.m_fFontHeight));
    // The line is as high as its highest command, so the height can grow but not shrink; it is
    // held at 32767 to fit the slot.
    run[kR3] = static_cast<int16_t>(std::max<int32_t>(run[kR3], std::min<int32_t>(height, 32767)));
    return !lineEnded;
}

// Draws the part of the stretch that lies on this line. The return value tells whether later lines
// can still be visible, not whether something was drawn.
bool TextStringTextCommand::Draw(const WString& text, TextInfo& info, int16_t y, bool a, bool& advance) {
    TextCursor& cursor = *info.m_pCursor;
    TextStyle& style = *info.m_pStyle;
    int16_t* run = info.m_awRun;
    const TextLayout& layout = info.m_Layout;
    Font* font = style.GetFont();
    if (!font) {
        cursor.m_wIndex = ToIndex(cursor.m_wRunStart + m_sLength + (a ? 1 : 0));
        // With no font the whole stretch is stepped over and the command is reported as used up.
        advance = true;
        return true;
    }
    // The run stops at the end of the command or of the line, whichever comes first: a stretch
    // ending at 20 on a line ending at 8 is drawn up to 8.
    const int32_t runEnd = std::min(cursor.m_wRunStart + cursor.m_wSkipped + m_sLength, run[kR0] + run[kR5]);
    bool more = true;
    const bool visible = text::IsLineVisible(text, y, layout.m_ucClip, layout.m_ucFit, layout.m_Area.m_sTop,
                                             layout.m_Area.m_sBottom, run[kR3], cursor.m_wIndex, more);
    if (visible) {
        text::FontDrawParams main;
        main.m_fScale = info.GetFontScale();
        main.m_fTracking = info.GetTrackingWidth();
        main.m_ucFlags = text::GetDrawFlags(style);
        // Copied once scale, tracking and flags are filled in, so the shadow differs from the text
        // in its colour alone.
        text::FontDrawParams shadow = main;
        main.m_Colour = Modulated(style.m_Color);
        shadow.m_Colour = Modulated(style.m_ShadowColor);
        const bool hasShadow = style.m_cShadowOffsetX != 0 || style.m_cShadowOffsetY != 0;
        // The hook is called before the run is drawn, and gets a null shadow when both shadow
        // offsets are zero.
        if (layout.m_pDrawHook) layout.m_pDrawHook->OnDrawRun(main, hasShadow ? &shadow : nullptr);
        if (runEnd >= cursor.m_wIndex) {
            const int16_t from = cursor.m_wIndex;
            const int16_t to = ToIndex(runEnd);
            // Trailing spaces are left out of the drawing, but the width below is measured up to
            // the full end, so the next command on the line still starts after them.
            const int16_t trailing = text::CountTrailingSpaces(text, from, static_cast<int16_t>(to - 1));
            text::DrawRun(text, *font, style, main, shadow, 0, false, info.GetRunX(),
                          static_cast<int16_t>(y - TruncToPosition(style.m_fOffsetY)), static_cast<uint16_t>(run[kR1]), from,
                          static_cast<int16_t>(to - trailing));
            int16_t width = 0;
            text::MeasureRunSpaced(text, *font, main.m_fScale, main.m_fTracking, width, run[kR1], run[kR0], from, to);
            cursor.m_fX += static_cast<float>(width);
        }
    }
    // Outside the visibility test on purpose: a line that is not drawn still has to move the
    // cursor, or the lines after it would start at the wrong character.
    if (runEnd >= cursor.m_wIndex) {
        cursor.m_wIndex = ToIndex(runEnd);
        advance = runEnd - cursor.m_wRunStart >= m_sLength;
        const WChar c = At(text, runEnd);
        // The break at the end of the line is stepped over and not drawn. As in Measure, just the
        // soft break adds to the skipped count.
        if (runEnd < ReachableLength(text) && c == text::kLineFeed) {
            cursor.m_wIndex = ToIndex(runEnd + 1);
        } else if (runEnd < ReachableLength(text) && c == text::kSoftBreak) {
            cursor.m_wIndex = ToIndex(runEnd + 1);
            ++cursor.m_wSkipped;
        }
    }
    // Whether later lines can still be visible.
    text::IsLineVisible(text, y, layout.m_ucClip, layout.m_ucFit, layout.m_Area.m_sTop, layout.m_Area.m_sBottom,
                        run[kR3], cursor.m_wIndex, more);
    return more;
}

bool TextStringTextCommand::Skip(int16_t limit, TextInfo& info) {
    // Skipping uses the length alone, with no font or measuring. From 10 with length 5 the cursor
    // goes to 15, which answers true for a limit of 15 and false for a limit of 12.
    info.m_pCursor->m_wIndex = ToIndex(info.m_pCursor->m_wIndex + m_sLength);
    return limit >= info.m_pCursor->m_wIndex;
}

bool TextStringTextCommand::Sync(TextInfo& info, bool& flag) {
    // The curve change noted by Sync has now reached a string, so later value commands that repeat
    // the style can be left out again.
    flag = false;
    info.m_pCursor->m_wIndex = ToIndex(info.m_pCursor->m_wIndex + m_sLength);
    // A string command is never reported as redundant, since its characters have to be shown.
    return false;
}

bool TextStringTextCommand::MarkType(TypeIndexedTable<bool>& table) {
    // The flag is still set when no property or other object command came since the last string,
    // so this string directly follows another. The table is then left as it is.
    if (*table.Lookup(GetTypeInfo())) return true;
    return TextObjectCommand::MarkType(table);
}

// --- The area-instance command -------------------------------------------------------------------

void AreaInstanceTextCommand::CopyFrom(const EngineObject& source) {
    const Acceptor* same = source.CastTo(&s_TypeInfo);
    // Copying from itself is stopped before the link is copied onto itself.
    if (!same || same == this) return;
    const auto& other = static_cast<const AreaInstanceTextCommand&>(*same);
    m_Link.CopyFrom(other.m_Link);
    m_Properties = other.m_Properties;
    m_fScaleX = other.m_fScaleX;
    m_fScaleY = other.m_fScaleY;
}

// The link to the area is kept; the properties and the two scales go back to their defaults.
void AreaInstanceTextCommand::Reset() {
    m_Properties.m_uiValue = 1;
    m_fScaleX = 1.0f;
    m_fScaleY = 1.0f;
}

// Gives the area room on the line as if it were one large character. Without an area it takes none
// and is used up at once.
bool AreaInstanceTextCommand::Measure(const WString& text, int16_t* run, TextCursor& cursor, TextStyle&,
                                      const TextLayout&, bool, bool, bool& advance) {
    if (Area* area = m_Link.GetArea()) {
        // A soft break before the area ends the line: the area starts the next.
        if (cursor.m_wIndex < ReachableLength(text) && At(text, cursor.m_wIndex) == text::kSoftBreak) return false;
        const Rect rect = area->GetRect(false);
        // An area 50 wide at a scale of 1.5 adds 75 to the width of the line.
        run[kR4] = TruncToPosition(static_cast<float>(run[kR4]) +
                           std::trunc(static_cast<float>(rect.m_sRight - rect.m_sLeft) * m_fScaleX));
        const int16_t height = TruncToPosition(static_cast<float>(rect.m_sBottom - rect.m_sTop) * m_fScaleY);
        // A tall area raises the line, and text beside it keeps the larger height.
        run[kR3] = std::max(run[kR3], height);
    }
    advance = true;
    return true;
}

bool AreaInstanceTextCommand::Draw(const WString& text, TextInfo& info, int16_t y, bool, bool& advance) {
    if (Area* area = m_Link.GetArea()) {
        TextCursor& cursor = *info.m_pCursor;
        // Measure ended the line at this soft break, so the drawing has to start a new one too
        // before it places the area.
        if (cursor.m_wIndex < ReachableLength(text) && At(text, cursor.m_wIndex) == text::kSoftBreak) {
            info.NewLine();
            cursor.m_wIndex = ToIndex(cursor.m_wIndex + 1);
        }
        // Outside the text area nothing is drawn and the x position stays; the command still
        // counts as used up below.
        if (info.IsLineInside(y)) {
            MatrixStack& matrices = MatrixStack::Use();
            matrices.Push();
            // Relative to the text area like the runs of the line; y downwards.
            matrices.Translate(
                static_cast<float>(info.GetAlignOffsetX()) + cursor.m_fX + info.m_pStyle->m_fOffsetX,
                static_cast<float>(DisplayHeightOr480() - info.m_awRun[kR3] - y), 0.0f);
            // The scaling is left out when both factors are 1 to within float precision.
            const float epsilon = std::numeric_limits<float>::epsilon();
            if (std::fabs(m_fScaleX - 1.0f) > epsilon || std::fabs(m_fScaleY - 1.0f) > epsilon)
                matrices.Scale(m_fScaleX, m_fScaleY, 1.0f);
            area->Draw();
            const Rect rect = area->GetRect(false);
            // The next run on the line starts after the area's scaled width.
            cursor.m_fX += static_cast<float>(rect.m_sRight - rect.m_sLeft) * m_fScaleX;
            matrices.Pop();
        }
    }
    advance = true;
    return true;
}

void AreaInstanceTextCommand::Interpolate(InterpolationParams& p) {
    if (p.m_pFrom) CopyFrom(*p.m_pFrom);
    if (p.m_uiType == 0) return;
    const AreaInstanceTextCommand* from = End<AreaInstanceTextCommand>(p.m_pFrom);
    const AreaInstanceTextCommand* to = End<AreaInstanceTextCommand>(p.m_pTo);
    // Both ends must be area commands, or the copy of the from command stands as it is.
    if (!from || !to) return;
    if (from != this) m_Link.CopyFrom(from->m_Link);
    // Just the scales are blended; which area is shown comes from the from command for the whole
    // interval.
    m_fScaleX = Blend(from->m_fScaleX, to->m_fScaleX, p);
    m_fScaleY = Blend(from->m_fScaleY, to->m_fScaleY, p);
}

void AreaInstanceTextCommand::Update(uint32_t time, uint32_t step, bool changed) {
    Area* area = m_Link.GetArea();
    // The area is ticked through the link's timing strategy; without one, or without an area, this
    // command does not move it on.
    if (area && m_Link.GetTimingStrategy()) m_Link.GetTimingStrategy()->TickArea(area, time, step, changed);
}

}  // namespace quarn
