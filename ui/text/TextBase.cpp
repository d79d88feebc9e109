/*
 * Chooses the string a text widget shows, keeps its alignment, flags and layout cache, and drives
 * drawing and box fitting through the passes of the derived class. Draw takes the string from
 * GetShownString and either hands it straight to DrawText, or measures it, reads the slider and
 * gives DrawLines one vertical offset. FitBoxToText works the other way round: it measures through
 * ComputeFittedBox and writes the result into the rectangles of the states. Setters that change
 * the string, the flags or the horizontal alignment reset the layout cache, and a new setter of
 * that kind has to do the same.
 */
#include "ui/text/detail/TextBase.h"

#include <cfloat>
#include <cmath>

#include "engine/foundation/debug/DBG.h"
#include "ui/core/Core.h"
#include "ui/text/detail/StringTable.h"
#include "ui/text/detail/TextStates.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(TextBase, IScrollable)
MemoryPool<TextBase> TextBase::s_Pool(1, 0, nullptr);

namespace {
using P = PropertyId;

const TypedProperty<TextBase> kTextString(P::STRING, 1, &TextBase::GetStringProperty, &TextBase::SetStringProperty);
const TypedProperty<TextBase> kTextStringId(P::STRING_RESOURCE_ID, 0, &TextBase::GetStringIdProperty,
                                            &TextBase::SetStringIdProperty);
const TypedProperty<TextBase> kAlignX(P::ALIGNMENT_HORIZONTAL, 0, &TextBase::GetAlignXProperty,
                                      &TextBase::SetAlignXProperty);
const TypedProperty<TextBase> kAlignY(P::ALIGNMENT_VERTICAL, 0, &TextBase::GetAlignYProperty,
                                      &TextBase::SetAlignYProperty);
// Unqualified, kWrap here would mean this property object; the TextBase:: prefix is what reaches
// the flag bit.
const TypedProperty<TextBase> kWrap(P::TEXT_WRAP, 0, &TextBase::GetFlagProperty<TextBase::kWrap>,
                                    &TextBase::SetFlagProperty<TextBase::kWrap>);
const TypedProperty<TextBase> kClip(P::TEXT_CLIP, 0, &TextBase::GetFlagProperty<TextBase::kClip>,
                                    &TextBase::SetFlagProperty<TextBase::kClip>);
const TypedProperty<TextBase> kEllipsis(P::TEXT_ELLIPSIS, 0, &TextBase::GetFlagProperty<TextBase::kEllipsis>,
                                        &TextBase::SetFlagProperty<TextBase::kEllipsis>);
const TypedProperty<TextBase> kFitBox(P::TEXT_FIT_BBOX, 0, &TextBase::GetFlagProperty<TextBase::kFitBox>,
                                      &TextBase::SetFlagProperty<TextBase::kFitBox>);
const TypedProperty<IScrollable> kTextSlider(P::SLIDER_OBJECT, 0, &IScrollable::GetSliderProperty,
                                             &IScrollable::SetSliderProperty);
const Property* const s_apTextBase[] = {nullptr, &kTextString, &kTextStringId, &kAlignX, &kAlignY,
                                        &kWrap,  &kClip,       &kEllipsis,     &kFitBox, &kTextSlider};
// The count includes the null first entry, so it is nine properties plus one and must grow with
// the table.
MapPropertySet s_TextBaseSet(s_apTextBase, 10);

// A 3-bit field read as a signed number (4..7 are -4..-1).
int32_t SignedField(uint32_t bits) {
    bits &= 7u;
    return bits >= 4u ? static_cast<int32_t>(bits) - 8 : static_cast<int32_t>(bits);
}

// The vertical offset of a block h high in a box a high: 0 at the top,
// half the room (truncated toward zero) in the middle, all of it at the
// bottom.
int32_t VerticalAlignOffset(int32_t alignmentY, int32_t height, int32_t boxHeight) {
    // In a box 100 high, a block of 40 gets 0, 30 or 60. A block taller than the box gets a
    // negative offset: 130 in the middle of 100 gives -15.
    if (alignmentY == 0) return 0;
    if (alignmentY == 1) return (boxHeight - height) / 2;
    // Values other than 0 and 1 end here, negative ones included.
    return boxHeight - height;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int16_t RoundHalfAway(float value) { return static_cast<int16_t>(std::lround(value)); }
}  // namespace

PropertySet* TextBase::ObjectTypeInfo::GetPropertySet() const { return &s_TextBaseSet; }

// --- the string shown ---------------------------------------------------------

const WString& TextBase::GetOwnOrResourceString() const {
    // A resolved resource wins over the text's own string, even when the resource's text is empty.
    return m_pStringResource ? m_pStringResource->GetText() : m_String;
}

// Returns a reference, not a copy: the string belongs to the display stack, the resource or this
// widget. The cache pointer is set on both paths.
const WString& TextBase::GetShownString(int16_t** cache) {
    if (DisplayStack* display = DisplayStack::Get())
        if (const void* label = display->GetTextOverride()) {
            // An override may bring its own layout values, so that they stay apart from those of
            // the widget's string; without a companion the widget's cache is used.
            auto* companion = static_cast<TextLayoutCache*>(const_cast<void*>(display->GetTextOverrideCompanion()));
            *cache = companion ? companion->m_asValues : m_asLayoutCache;
            // The override is an untyped pointer, so whoever sets it must have stored the address
            // of a WString.
            return *static_cast<const WString*>(label);
        }
    *cache = m_asLayoutCache;
    return GetOwnOrResourceString();
}

// With resolve false the id is stored and nothing else is looked up: the text goes on showing its
// present resource or string.
void TextBase::SetStringId(const StringResourceExternalId& id, bool resolve) {
    m_StringId = id;
    if (resolve) ResolveString(m_StringId);
    ResetLayoutCache();
}

// The own string is cleared whatever the lookup gives, so a null result leaves the text empty.
void TextBase::ResolveString(const StringResourceExternalId& id) {
    m_pStringResource = FindStringResourceThroughFactory(id);
    m_String.clear();
    ResetLayoutCache();
}

// Leaves m_String alone, so the text falls back to its own string.
int32_t TextBase::ClearStringId() {
    m_StringId = StringResourceExternalId{};
    m_pStringResource = nullptr;
    ResetLayoutCache();
    return 0;
}

// Measures the string that Draw would show, a display stack override included.
void TextBase::ComputeBounds(Rect& bounds, State* state) {
    int16_t* cache = nullptr;
    const WString& shown = GetShownString(&cache);
    ComputeTextBounds(shown, bounds, cache, state);
}

// --- alignment and flags ----------------------------------------------------------

int32_t TextBase::GetAlignmentX() const { return SignedField(m_uiAlignment); }
int32_t TextBase::GetAlignmentY() const { return SignedField(m_uiAlignment >> 3); }

void TextBase::SetAlignmentX(int32_t value) {
    m_uiAlignment = (m_uiAlignment & ~7u) | (static_cast<uint32_t>(value) & 7u);
    ResetLayoutCache();
}

// The field sits in bits 3 to 5, so 2 is stored as 16 and the horizontal bits stay as they are.
void TextBase::SetAlignmentY(int32_t value) {
    m_uiAlignment = (m_uiAlignment & ~(7u << 3)) | ((static_cast<uint32_t>(value) & 7u) << 3);
}

void TextBase::SetFlag(uint8_t flag, bool on) {
    m_ucFlags = static_cast<uint8_t>(on ? m_ucFlags | flag : m_ucFlags & ~flag);
    ResetLayoutCache();
}

// A null state means the current one. The result is null when there is no state or it is of
// another kind, so callers test it.
TextBaseState* TextBase::GetTextBaseState(State* state) const {
    State* s = state ? state : m_pCurrentState;
    Acceptor* cast = s ? s->CastTo(&TextBaseState::s_TypeInfo) : nullptr;
    return static_cast<TextBaseState*>(cast);
}

// --- scroll bar -------------------------------------------------------------------------

void TextBase::SetSlider(Focusable* element) {
    if (element) {
        Widget* widget = element->GetWidget();
        if (!widget || !widget->CastTo(&Slider::s_TypeInfo)) {
            // The element comes from a package id: one that names anything but a
            // slider would be scrolled as a slider.
            DBG_fn_vError(
                "quarn: a text's scroll bar must be a slider element; "
                "the element 0x%08X is not attached\n",
                static_cast<unsigned>(element->GetId()));
            return;
        }
    }
    IScrollable::SetSlider(element);
    if (element) return;
    // Reached when the slider is unlinked. Draw adds this offset to the scroll position, so a
    // leftover value would keep the text shifted with no slider to move it back.
    if (TextBaseState* state = GetTextBaseState(nullptr)) state->m_fRelativeOffsetY = 0.0f;
}

void TextBase::UpdateSliderRange() {
    if (Slider* slider = GetSliderWidget()) slider->SetRange(0, 1000);
}

// Returns the slider's place as a fraction of 1000, rounded to a whole step first: 250.7 becomes
// 251 and gives 0.251. It also sets the slider's range as a side effect, so each draw that gets
// here brings the range up to date with the string.
float TextBase::GetScrollPosition(const WString& string, int16_t* cache) {
    Slider* slider = GetSliderWidget();
    if (!slider) return 0.0f;
    if (TestOverflow(string, cache)) {
        slider->SetRange(0, 1000);
        return std::trunc(slider->GetValue() + 0.5f) / 1000.0f;
    }
    // The text fits, so the slider gets an empty range and whatever value it holds is ignored.
    slider->SetRange(0, 0);
    return 0.0f;
}

// --- copy -------------------------------------------------------------------------------

void TextBase::CopyFrom(const EngineObject& source) {
    Widget::CopyFrom(source);
    if (const Acceptor* same = source.CastTo(&TextBase::s_TypeInfo)) {
        const auto& other = static_cast<const TextBase&>(*same);
        m_String = other.m_String;
        m_uiAlignment = other.m_uiAlignment;
        // Takes the four settings from the source but keeps this text's own overflow bit, which
        // describes its own last layout. With own flags 0x11 and source flags 0x06 the result is
        // 0x16.
        m_ucFlags = static_cast<uint8_t>((m_ucFlags & kOverflow) | (other.m_ucFlags & 0x0Fu));
        m_SliderId = other.m_SliderId;
        m_pStringResource = other.m_pStringResource;
        m_StringId = other.m_StringId;
    }
    // Reset even when the source was no text, since the widget part copied above may have changed
    // too.
    ResetLayoutCache();
}

// --- draw -------------------------------------------------------------------------------

void TextBase::Draw() {
    if (!CanDraw()) return;
    TextBaseState* state = GetTextBaseState(nullptr);
    RectState* rect =
        m_pCurrentState ? static_cast<RectState*>(m_pCurrentState->CastTo(&RectState::s_TypeInfo)) : nullptr;
    const Rect box = rect ? rect->m_Rect : Rect{0, 0, 0, 0};
    const bool moved = box.m_sLeft != 0 || box.m_sTop != 0;
    const bool rotated = rect && std::fabs(rect->m_fRotation) > FLT_EPSILON;
    MatrixStack& matrices = MatrixStack::Use();
    // The same condition guards the Pop at the end; the two must stay alike or the matrix stack
    // gets out of balance.
    if (moved || rotated) {
        matrices.Push();
        if (moved) matrices.Translate(box.m_sLeft, box.m_sTop, 0.0f);
        // The turn comes after the move because the origin counts from the box's corner, not from
        // the screen's.
        if (rotated) matrices.Rotate(rect->m_Origin.x, rect->m_Origin.y, 0.0f, rect->m_fRotation);
    }

    int16_t* cache = nullptr;
    const WString& shown = GetShownString(&cache);
    int16_t localCache[3] = {-1, -1, -1};
    const bool formats = !HasFlag(kFitBox) && (HasFlag(kWrap) || HasFlag(kEllipsis));
    // The formatted string differs from the shown one, so its measures go to a local cache and do
    // not overwrite those of the widget.
    if (formats) cache = localCache;

    const float relative = state ? state->m_fRelativeOffsetY : 0.0f;
    // The simple path serves a text that sits at the top, has no relative offset and no slider;
    // anything else needs its height first.
    const bool offsetPath = GetAlignmentY() != 0 || std::fabs(relative) > FLT_EPSILON || m_pSlider != nullptr;
    if (!offsetPath) {
        DrawText(shown);
    } else {
        WString formatted;
        const WString* drawn = &shown;
        int32_t height;
        if (formats) {
            // FormatText rewrites its argument, and the shown string may belong to a resource or
            // the display stack, so it works on a copy.
            formatted = shown;
            height = FormatText(formatted);
            drawn = &formatted;
        } else {
            height = GetTextHeight(shown, nullptr);
        }
        const float position = GetScrollPosition(*drawn, cache);
        const int32_t boxHeight = box.m_sBottom - box.m_sTop;
        float amount;
        if (std::fabs(position) > FLT_EPSILON) {
            // Scrolling moves the text through the part of it that does not fit.
            const float k = position + relative;
            // This is k * (height - boxHeight). A text 300 high in a box of 100 with k at 0.5
            // gives 150 - 50 = 100, half of the 200 that do not fit.
            amount = k * static_cast<float>(height) + static_cast<float>(box.m_sTop - box.m_sBottom) * k;
        } else {
            // Without a slider position the relative offset is a share of the whole text height:
            // 0.25 of 200 plus an absolute offset of 5 gives 55.
            amount = relative * static_cast<float>(height) + static_cast<float>(state ? state->m_iAbsoluteOffsetY : 0);
        }
        // The scroll position comes from outside data: an amount that is not
        // finite, or beyond any line offset, scrolls nothing.
        const float truncated = std::trunc(amount);
        // A NaN fails this comparison and so gives 0. The limit is 2^30, which keeps the cast and
        // the subtraction below within 32 bits.
        const int32_t scroll = std::fabs(truncated) < 1073741824.0f ? static_cast<int32_t>(truncated) : 0;
        // Offsets grow downwards, so subtracting the scroll moves the text up.
        const int32_t offset = VerticalAlignOffset(GetAlignmentY(), height, boxHeight) - scroll;
        DrawLines(*drawn, static_cast<int16_t>(offset));
    }

    if (moved || rotated) matrices.Pop();
}

// --- box fitting ----------------------------------------------------------------------

void TextBase::ComputeFittedBox(Rect& box, State* state) {
    // The box takes the size of the text and grows or shrinks away from the aligned edge. Without
    // a RectState the old box counts as empty at 0, 0.
    Rect bounds{0, 0, 0, 0};
    ComputeBounds(bounds, state);
    const int32_t tw = bounds.m_sRight - bounds.m_sLeft;
    const int32_t th = bounds.m_sBottom - bounds.m_sTop;
    State* s = state ? state : m_pCurrentState;
    auto* rect = s ? static_cast<RectState*>(s->CastTo(&RectState::s_TypeInfo)) : nullptr;
    const Rect r = rect ? rect->m_Rect : Rect{0, 0, 0, 0};
    const int32_t w = r.m_sRight - r.m_sLeft;
    const int32_t h = r.m_sBottom - r.m_sTop;
    const int32_t x = r.m_sLeft;
    const int32_t y = r.m_sTop;
    int32_t left, right, top, bottom;
    switch (GetAlignmentX()) {
        // Centred, the change is shared by both sides: a box at 10 that is 100 wide, with a text
        // of 160, has d = 30 and runs from -20 to 140.
        case 1: {
            const int32_t d = (tw - w) / 2;
            left = x - d;
            right = x + w + d;
            break;
        }
        case 2:
            left = x + w - tw;
            right = x + w;
            break;
        default:
            left = x;
            right = x + tw;
    }
    switch (GetAlignmentY()) {
        case 1: {
            // A smaller text gives a negative e and pulls both edges in: height 50 and text 20
            // make e = -15, so the box runs from y + 15 to y + 35.
            const int32_t e = (th - h) / 2;
            top = y - e;
            bottom = y + h + e;
            break;
        }
        case 2:
            top = y + h - th;
            bottom = y + h;
            break;
        default:
            top = y;
            bottom = y + th;
    }
    box.m_sLeft = static_cast<int16_t>(left);
    box.m_sRight = static_cast<int16_t>(right);
    box.m_sTop = static_cast<int16_t>(top);
    box.m_sBottom = static_cast<int16_t>(bottom);
}

// A given state is fitted alone; otherwise each keyframe state of the owner is, and with no
// keyframes the current state. Without an owner element nothing changes.
void TextBase::FitBoxToText(State* given, bool keepRotation) {
    Element* owner = GetOwnerElement();
    if (!owner) return;
    std::vector<State*> states;
    if (given)
        states.push_back(given);
    else if (owner->GetKeyframeCount() != 0)
        for (Keyframe* keyframe : owner->m_Keyframes) states.push_back(keyframe ? keyframe->m_pState : nullptr);
    else
        states.push_back(m_pCurrentState);

    for (State* s : states) {
        auto* rect = s ? static_cast<RectState*>(s->CastTo(&RectState::s_TypeInfo)) : nullptr;
        // Keyframes without a state were pushed as null; they and states without a rectangle are
        // passed over here.
        if (!rect) continue;
        Rect fitted{0, 0, 0, 0};
        // Measured with this state rather than the current one, since keyframes may differ in what
        // affects the layout.
        ComputeFittedBox(fitted, rect);
        const Rect old = rect->m_Rect;
        const int32_t cx = rect->m_Origin.x;
        const int32_t cy = rect->m_Origin.y;
        const int32_t width = fitted.m_sRight - fitted.m_sLeft;
        const int32_t height = fitted.m_sBottom - fitted.m_sTop;
        // The origin counts from the box's corner, so corner plus origin has to stay the same.
        // With old left 10 and origin 50, a box fitted to left -20 gets origin 80, and both sums
        // are 60.
        if (!keepRotation) {
            // The centre keeps its place on the screen.
            rect->m_Origin.x = static_cast<short>(cx + old.m_sLeft - fitted.m_sLeft);
            rect->m_Origin.y = static_cast<short>(cy + old.m_sTop - fitted.m_sTop);
            rect->m_Rect = fitted;
            continue;
        }
        const int32_t oldWidth = old.m_sRight - old.m_sLeft;
        const int32_t oldHeight = old.m_sBottom - old.m_sTop;
        // The origin keeps its share of the box: 50 in a width of 100 becomes 80 in a width of
        // 160. An old size of zero has no share to keep and gives 0 instead of a division by zero.
        const float ncx =
            oldWidth != 0 ? static_cast<float>(cx) * static_cast<float>(width) / static_cast<float>(oldWidth) : 0.0f;
        const float ncy =
            oldHeight != 0 ? static_cast<float>(cy) * static_cast<float>(height) / static_cast<float>(oldHeight) : 0.0f;
        rect->m_Origin.x = RoundHalfAway(ncx);
        rect->m_Origin.y = RoundHalfAway(ncy);
        // Move the fitted box so that, turned about its new centre, it lands
        // where the old box turned about the old centre drew the text.
        const float a = rect->m_fRotation * 0.017453292f;
        const float c = std::cos(a);
        const float sn = std::sin(a);
        auto turn = [](float x, float y, float cs, float sine, float& ox, float& oy) {
            ox = x * cs - y * sine;
            oy = x * sine + y * cs;
        };
        // p0 is the old centre on the screen, the point the old box was turned about.
        const float p0x = static_cast<float>(old.m_sLeft + cx);
        const float p0y = static_cast<float>(old.m_sTop + cy);
        float rx, ry;
        // q is where the new centre lands when the fitted box is turned about the old centre. The
        // unrounded ncx and ncy are used, so rounding happens once, at the end.
        turn(static_cast<float>(fitted.m_sLeft) + ncx - p0x, static_cast<float>(fitted.m_sTop) + ncy - p0y, c, sn, rx,
             ry);
        const float qx = p0x + rx;
        const float qy = p0y + ry;
        // The fitted corner is turned the same way, giving a, the place where it must appear.
        turn(static_cast<float>(fitted.m_sLeft) - p0x, static_cast<float>(fitted.m_sTop) - p0y, c, sn, rx, ry);
        const float ax = p0x + rx;
        const float ay = p0y + ry;
        // Turning a back about q gives the unrotated corner. Take a box 0, 0 to 100, 20 with
        // centre 50, 10, fitted to a width of 200 and turned by 90 degrees: q is 50, 60 and a is
        // 60, -40, so the new corner is -50, 50.
        turn(ax - qx, ay - qy, c, -sn, rx, ry);
        const int16_t left = RoundHalfAway(qx + rx);
        const int16_t top = RoundHalfAway(qy + ry);
        rect->m_Rect.m_sLeft = left;
        rect->m_Rect.m_sTop = top;
        // Right and bottom come from the rounded corner plus the whole-number size, so rounding
        // cannot change the width or height.
        rect->m_Rect.m_sRight = static_cast<int16_t>(left + width);
        rect->m_Rect.m_sBottom = static_cast<int16_t>(top + height);
    }
}

// --- properties -------------------------------------------------------------------------

RefPtr<AnonymousType> TextBase::GetStringProperty(AnonymousType*) {
    return new SpecificType<WString>(GetOwnOrResourceString());
}

// A value that is not a string empties the text. The reference is dropped as well, because a
// resource would otherwise hide the new string.
void TextBase::SetStringProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<WString>* typed = TypeCast<WString>(value);
    m_String = typed ? typed->m_Value : WString();
    ClearStringId();
    UpdateSliderRange();
}

RefPtr<AnonymousType> TextBase::GetStringIdProperty(AnonymousType*) {
    return new SpecificType<StringResourceExternalId>(GetStringId());
}

void TextBase::SetStringIdProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<StringResourceExternalId>* typed = TypeCast<StringResourceExternalId>(value);
    // A value of another type resolves a default id, which also clears the own string.
    ResolveString(typed ? typed->m_Value : StringResourceExternalId{});
}

RefPtr<AnonymousType> TextBase::GetAlignXProperty(AnonymousType*) {
    return new SpecificType<text::AlignmentX>(static_cast<text::AlignmentX>(GetAlignmentX()));
}

void TextBase::SetAlignXProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<text::AlignmentX>* typed = TypeCast<text::AlignmentX>(value);
    // A value of another type puts the alignment back to its unset value instead of leaving the
    // old one.
    SetAlignmentX(typed ? static_cast<int32_t>(typed->m_Value) : kUnsetAlignmentX);
}

RefPtr<AnonymousType> TextBase::GetAlignYProperty(AnonymousType*) {
    return new SpecificType<text::AlignmentY>(static_cast<text::AlignmentY>(GetAlignmentY()));
}

void TextBase::SetAlignYProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<text::AlignmentY>* typed = TypeCast<text::AlignmentY>(value);
    SetAlignmentY(typed ? static_cast<int32_t>(typed->m_Value) : kUnsetAlignmentY);
}

// The flag bit is a template argument, so one getter and one setter give the four flag properties
// a function of their own to name in the table above.
template <uint8_t Flag>
RefPtr<AnonymousType> TextBase::GetFlagProperty(AnonymousType*) {
    return new SpecificType<bool>(HasFlag(Flag));
}

template <uint8_t Flag>
void TextBase::SetFlagProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<bool>* typed = TypeCast<bool>(value);
    // A value that is no bool switches the flag off.
    SetFlag(Flag, typed && typed->m_Value);
}

}  // namespace quarn
