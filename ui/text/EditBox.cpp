/*
 * Lets the user edit a string in a field that may be narrower than it. The box holds the text and,
 * for passwords, a mask of repeated characters; the extract points at the displayed one and keeps
 * a window of it around the cursor. A key edit changes the text, then the mask, then has the
 * extract refit its window. ConfigureExtract takes the measures from the entry field's text child,
 * and runs before the window is built for drawing or a click. UpdateFrame, run from Tick and on
 * state changes, follows the focus to back up and commit the edit.
 */
#include "ui/text/detail/EditBox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ui/core/Core.h"
#include "ui/text/detail/Font.h"
#include "ui/text/detail/Text.h"
#include "ui/text/detail/TextLayout.h"
#include "ui/text/detail/TextStates.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(EditBox, Widget)
MemoryPool<EditBox> EditBox::s_Pool(1, 0, nullptr);

namespace {
using P = PropertyId;

const TypedProperty<EditBox> kStringLimit(P::STRING_LIMIT, 1, &EditBox::GetLimitProperty, &EditBox::SetLimitProperty);
const TypedProperty<EditBox> kPassword(P::PASSWORD_CHARACTER, 1, &EditBox::GetPasswordProperty,
                                       &EditBox::SetPasswordProperty);
const TypedProperty<EditBox> kEditString(P::STRING, 0, &EditBox::GetStringProperty, &EditBox::SetStringProperty);
// Each of the two links is exposed twice, with false for its object property and true for its
// timing property.
const LinkProperty<EditBox> kEntryField(P::ENTRYFIELD_OBJECT, &EditBox::m_EntryFieldLink, false);
const LinkProperty<EditBox> kEntryFieldTiming(P::ENTRYFIELD_OBJECT_TIMING, &EditBox::m_EntryFieldLink, true);
const LinkProperty<EditBox> kCursorObject(P::CURSOR_OBJECT, &EditBox::m_CursorLink, false);
const LinkProperty<EditBox> kCursorTiming(P::CURSOR_OBJECT_TIMING, &EditBox::m_CursorLink, true);
const Property* const s_apEditBox[] = {nullptr,      &kStringLimit,      &kPassword,     &kEditString,
                                       &kEntryField, &kEntryFieldTiming, &kCursorObject, &kCursorTiming};
// The 8 counts the table's entries, the leading null included, and has to change with the table.
MapPropertySet s_EditBoxSet(s_apEditBox, 8);

// The values are handed to the key mapper as plain numbers, so they must agree with its numbering.
// Their order is also a priority: OnButtonDown takes the first action that matches, beginning with
// kCharacter.
enum EditAction : int32_t {
    kCharacter,
    kValidate,
    kCancel,
    kLeft,
    kRight,
    kUp,
    kDown,
    kHome,
    kEnd,
    kBackspace,
    kDelete,
    kActionCount
};

enum Direction : uint32_t { kNavUp = 0, kNavDown = 1, kNavLeft = 2, kNavRight = 3 };

// Only marks the request; the caller that passed it in acts on it afterwards. Without a request
// the key simply moves no focus.
void Navigate(FocusRequest* request, uint32_t direction) {
    if (!request) return;
    request->m_ucFlags |= FocusRequest::kNavigate;
    request->m_uiDirection = direction;
}

// Whether the link's areas are started and stopped by events: the entry
// field restarts its state segment, and the cursor plays, only then.
bool IsEventTriggered(const AreaLink& link) {
    const TimingStrategy* strategy = link.GetTimingStrategy();
    return strategy && strategy->CastTo(&EventTriggeredTimingStrategy::s_TypeInfo) != nullptr;
}

// True for a difference on either side of the reference: against 1.0 a scale of 0.5 counts as well
// as 1.5. Draw uses it to skip rotations and scales that would change nothing.
bool Exceeds(float value, float reference) { return std::fabs(value - reference) > FLT_EPSILON; }

// Null both when there is no current state and when it is of another class, so callers need a
// fallback such as ConfigureExtract's size of 10.
const TextState* StateOfText(const Text& text) {
    State* state = text.GetCurrentState();
    return state ? static_cast<const TextState*>(state->CastTo(&TextState::s_TypeInfo)) : nullptr;
}

const Font* FontOfText(const Text& text) { return text.m_pFontFamily ? text.m_pFontFamily->m_pFont : nullptr; }

const RectState* RectOf(const Widget& widget) {
    State* state = widget.GetCurrentState();
    return state ? static_cast<const RectState*>(state->CastTo(&RectState::s_TypeInfo)) : nullptr;
}

// Where the text child starts a string w pixels wide in its box.
int32_t AlignOffset(const Text& text, int32_t width) {
    const RectState* rect = RectOf(text);
    const int32_t box = rect ? rect->m_Rect.m_sRight - rect->m_Rect.m_sLeft : 0;
    // For a box 100 wide and a string 40 wide, centring gives 30 and right alignment 60. A string
    // wider than the box gives a negative offset, 120 at the right giving -20, and so begins left
    // of the box.
    switch (text.GetAlignmentX()) {
        case text::kAlignCenter:
            return (box - width) / 2;
        case text::kAlignRight:
            return box - width;
        default:
            return 0;
    }
}
}  // namespace

PropertySet* EditBox::ObjectTypeInfo::GetPropertySet() const { return &s_EditBoxSet; }

// --- the extract ------------------------------------------------------------------------

int32_t EditTextExtract::MeasureRun(uint16_t from, uint16_t count) const {
    if (!m_pString || count == 0) return 0;
    float sum = 0.0f;
    const size_t length = m_pString->size();
    for (size_t i = from; i < static_cast<size_t>(from) + count && i < length; ++i)
        sum += m_pFont ? static_cast<float>(m_pFont->GetCharWidth((*m_pString)[i])) : 0.0f;
    // Rounded up so that a run is not taken to fit when it overhangs by a fraction: three
    // characters 11 wide at scale 0.5 with tracking 1 give 2 + 16.5 = 18.5, so 19 pixels.
    return static_cast<int32_t>(std::ceil(static_cast<float>(count - 1) * m_fTracking + m_fScale * sum));
}

// Finds the smallest start from which the characters up to n still fit, growing the run backwards
// one character at a time. With characters 10 wide at scale 1, no tracking and 25 visible pixels,
// n = 5 accepts 10 and 20, refuses 30 and returns 3. Here room is set because 20 < 25: it means
// unused pixels, not space for a whole character.
uint16_t EditTextExtract::FitBack(uint16_t n, bool* room) const {
    if (room) *room = false;
    if (!m_pFont || n == 0 || !m_pString) return 0;
    n = std::min<uint16_t>(n, Length());
    const int32_t visible = std::max(m_iVisibleWidth, 0);
    int32_t width = 0;
    for (int32_t i = n - 1; i >= 0; --i) {
        const int32_t next = MeasureRun(static_cast<uint16_t>(i), static_cast<uint16_t>(n - i));
        if (next > visible) {
            if (room) *room = width < visible;
            // When even the character just before n is too wide, this returns n itself, an empty
            // window.
            return static_cast<uint16_t>(i + 1);
        }
        width = next;
    }
    if (room) *room = width < visible;
    return 0;
}

// The mirror of FitBack: returns the end, exclusive, of the longest run from a that fits. With
// characters 10 wide at scale 1, no tracking and 25 visible pixels, a = 0 in a text of five
// returns 2. The result is a itself when its first character is already too wide.
uint16_t EditTextExtract::FitForward(uint16_t a, bool* room) const {
    const uint16_t length = Length();
    if (room) *room = false;
    const int32_t visible = std::max(m_iVisibleWidth, 0);
    int32_t width = 0;
    for (uint32_t i = a; i < length; ++i) {
        const int32_t next = MeasureRun(a, static_cast<uint16_t>(i - a + 1));
        if (next > visible) {
            if (room) *room = width < visible;
            return static_cast<uint16_t>(i);
        }
        width = next;
    }
    if (room) *room = width < visible;
    return length;
}

// Restores the rule that start <= cursor <= end, moving the window no more than needed: a cursor
// before it becomes the new start, one after it the new end. The cursor may equal the end, which
// is the place after the last visible character.
void EditTextExtract::ShowCursor() {
    const uint16_t length = Length();
    if (m_usCursor > length) m_usCursor = length;
    if (m_usCursor < m_usStart) {
        m_usStart = m_usCursor;
        m_usEnd = FitForward(m_usCursor);
    }
    if (m_usCursor > m_usEnd) {
        m_usEnd = m_usCursor;
        m_usStart = FitBack(m_usCursor);
    }
}

void EditTextExtract::ResetToEnd() {
    const uint16_t length = Length();
    m_usCursor = m_usEnd = length;
    m_usStart = length ? FitBack(length) : 0;
}

// Expects the character to be in the displayed string already, because the length and widths are
// read from there; the cursor is then moved past it here.
void EditTextExtract::AfterInsert() {
    const uint16_t length = Length();
    ++m_usCursor;
    if (length == 1) {
        m_usStart = 0;
        m_usEnd = 1;
    } else if ((m_usCursor != 0 && m_usCursor - 1 >= m_usEnd) || m_usCursor == length) {
        m_usEnd = m_usCursor;
        m_usStart = FitBack(m_usCursor);
    } else {
        // A wide character typed inside the view can push the cursor past
        // what still fits from the start.
        m_usEnd = FitForward(m_usStart);
        ShowCursor();
    }
}

// The cursor keeps its index, as the characters after it have moved down by one. The window is
// refilled from its start.
void EditTextExtract::AfterDeleteAtCursor() {
    const uint16_t length = Length();
    if (length == 0) {
        m_usStart = m_usEnd = m_usCursor = 0;
        return;
    }
    m_usEnd = FitForward(m_usStart);
    // Once the window reaches the end of the text, its start is pulled back so that the field
    // stays filled instead of showing a gap.
    if (m_usEnd == length) m_usStart = FitBack(m_usEnd);
    ShowCursor();
}

// Called after the character is gone from the string, with the cursor still at its old index. What
// moves depends on whether the cursor left the window and on the alignment.
void EditTextExtract::AfterEraseBeforeCursor() {
    if (m_usCursor == 0) return;
    const uint16_t length = Length();
    if (length == 0) {
        m_usStart = m_usEnd = m_usCursor = 0;
        return;
    }
    const uint16_t old = m_usCursor;
    --m_usCursor;
    if (m_usCursor < m_usStart) {
        // Starts one character before the new cursor, so that the character the next backspace
        // would remove is in view. With start and cursor at 5, the cursor becomes 4 and the start
        // 3; the first position has nothing before it and gives 0.
        m_usStart = old == 1 ? 0 : static_cast<uint16_t>(old - 2);
        m_usEnd = FitForward(m_usStart);
    } else if (m_iAlignment == 0) {
        // The view is pulled back to fill the field only when it shows the
        // end of the text: a field with room to spare in the middle of a
        // longer text would otherwise jump to its end, away from the cursor.
        bool room = false;
        m_usEnd = FitForward(m_usStart, &room);
        if (room && m_usEnd == length) m_usStart = FitBack(length);
    } else {
        bool room = false;
        // For the other alignments the end follows the erased character and the start is refitted
        // to it, which brings in earlier text. Only if pixels are left over is the end pushed
        // forward again.
        if (m_usEnd > 0) --m_usEnd;
        m_usStart = FitBack(m_usEnd, &room);
        if (room) m_usEnd = FitForward(m_usStart);
    }
    ShowCursor();
}

// False means the cursor was already at the end of the text, which the key handler turns into a
// focus move. Otherwise the window scrolls only when the cursor passes its end.
bool EditTextExtract::MoveRight() {
    if (m_usCursor >= Length()) return false;
    ++m_usCursor;
    if (m_usCursor > m_usEnd) {
        m_usEnd = m_usCursor;
        m_usStart = FitBack(m_usCursor);
    }
    return true;
}

bool EditTextExtract::MoveLeft() {
    if (m_usCursor == 0) return false;
    --m_usCursor;
    if (m_usCursor < m_usStart) {
        m_usStart = m_usCursor;
        m_usEnd = FitForward(m_usCursor);
    }
    return true;
}

// False when the cursor is already at the start or the text is empty, so that the caller raises no
// event for a key that changed nothing.
bool EditTextExtract::Home() {
    if (Length() == 0 || m_usCursor == 0) return false;
    m_usCursor = m_usStart = 0;
    m_usEnd = FitForward(0);
    return true;
}

bool EditTextExtract::End() {
    const uint16_t length = Length();
    if (length == 0 || m_usCursor == length) return false;
    m_usCursor = m_usEnd = length;
    m_usStart = FitBack(length);
    return true;
}

// The pending reset is carried out here and not in SetText, because fitting needs the font and
// width that ConfigureExtract supplies. This may therefore move the cursor, and code that needs
// the cursor's place in the window reads it afterwards.
void EditTextExtract::BuildVisibleString(WString& out) {
    if (m_bResetPending) {
        ResetToEnd();
        m_bResetPending = false;
    }
    out.clear();
    const uint16_t length = Length();
    // The end is cut to the current length, since the string may have become shorter since the
    // window was fitted.
    const uint16_t end = std::min(m_usEnd, length);
    if (m_pString && m_usStart < end) out.assign(*m_pString, m_usStart, end - m_usStart);
}

// --- the edit box -------------------------------------------------------------------------

EditBox::EditBox() { m_Extract.SetString(m_pDisplay); }

AreaLink* EditBox::GetAreaLink(uint32_t index) {
    AreaLink* links[] = {&m_EntryFieldLink, &m_CursorLink};
    return index < 2 ? links[index] : nullptr;
}

// A source that is not an EditBox gives only the base part. From an EditBox the property block
// comes too; the text being edited is not taken here.
void EditBox::CopyFrom(const EngineObject& source) {
    Widget::CopyFrom(source);
    if (const Acceptor* same = source.CastTo(&EditBox::s_TypeInfo)) {
        const auto& other = static_cast<const EditBox&>(*same);
        m_Properties = other.m_Properties;
    }
}

void EditBox::SetText(const WString& text) {
    size_t length = text.size();
    if (m_Properties.m_usStringLimit != 0) length = std::min<size_t>(length, m_Properties.m_usStringLimit);
    // The extract's indices are 16-bit: a longer text could not be reached.
    length = std::min<size_t>(length, kMaxLength);
    m_Text.assign(text, 0, length);
    // The mask is remade before the extract's indices are set, because the displayed string, whose
    // size they take, may be the mask.
    if (m_Properties.m_usPasswordCharacter != 0)
        m_Mask.assign(m_Text.size(), static_cast<WChar>(m_Properties.m_usPasswordCharacter));
    m_Extract.m_bResetPending = true;
    // Provisional values that cover the whole string; the pending reset replaces them with a
    // measured window when the visible string is next built.
    m_Extract.m_usStart = 0;
    m_Extract.m_usEnd = m_Extract.m_usCursor = static_cast<uint16_t>(m_pDisplay->size());
}

void EditBox::SetPasswordCharacter(uint16_t character) {
    m_Properties.m_usPasswordCharacter = character;
    if (character != 0) {
        m_Mask.assign(m_Text.size(), static_cast<WChar>(character));
        m_pDisplay = &m_Mask;
    } else {
        m_pDisplay = &m_Text;
    }
    // The extract keeps a pointer to one of this object's two strings, so it must be told of each
    // switch between them.
    m_Extract.SetString(m_pDisplay);
}

// The mask repeats one character, so an edit at any position needs only its length brought level
// with the text.
void EditBox::SyncMask() {
    if (m_Mask.size() != m_Text.size())
        m_Mask.assign(m_Text.size(), static_cast<WChar>(m_Properties.m_usPasswordCharacter));
}

// Looks at the entry area's own elements in list order and takes the first whose widget is a Text,
// without descending into nested areas. That child gives the font, box and alignment, and shows
// the visible string.
Text* EditBox::FindTextChild() const {
    Area* area = m_EntryFieldLink.GetArea();
    if (!area) return nullptr;
    for (Element* element : area->m_Elements) {
        Widget* widget = element ? element->GetWidget() : nullptr;
        if (Acceptor* text = widget ? widget->CastTo(&Text::s_TypeInfo) : nullptr) return static_cast<Text*>(text);
    }
    return nullptr;
}

// Without a text child the extract keeps its earlier measures. Without a font it keeps the earlier
// font and scale, while width, alignment and tracking are still renewed.
void EditBox::ConfigureExtract() {
    Text* text = FindTextChild();
    if (!text) return;
    const Font* font = FontOfText(*text);
    const TextState* state = StateOfText(*text);
    const float size = state ? state->m_fFontSize : 10.0f;
    const Rect bounds = text->GetQuad().GetBounds();
    m_Extract.m_iVisibleWidth = std::max(0, bounds.m_sRight - bounds.m_sLeft);
    if (font) {
        m_Extract.m_pFont = font;
        m_Extract.m_fScale = text::GetFontScale(font, size);
    }
    m_Extract.m_iAlignment = text->GetAlignmentX();
    m_Extract.m_fTracking = text::GetTrackingWidth(font, size, static_cast<int16_t>(state ? state->m_iTracking : 0));
}

void EditBox::RaiseEvent(Focusable* element, uint32_t event, const ButtonEvent* button, const PointerEvent* pointer) {
    if (!element) return;
    // The parameters live on the stack, so they are valid only while the event is being executed.
    EventParams params;
    params.m_pButtonEvent = button;
    params.m_pPointerEvent = pointer;
    element->m_Caller.ExecuteEvent(event, &params);
}

// --- keys -------------------------------------------------------------------------------

bool EditBox::OnButtonDown(Focusable* element, const ButtonEvent& event, FocusRequest* request) {
    // This path does not call ConfigureExtract: the window is refitted with the measures of the
    // latest draw or click. A key that matches no action ends the search at kActionCount and is
    // returned as not handled.
    KeyMapper& keys = KeyMapper::Use();
    int32_t action = 0;
    while (action < kActionCount && !keys.MatchesEditBoxAction(action, &event)) ++action;
    const bool masked = m_Properties.m_usPasswordCharacter != 0;
    const size_t cursor = std::min<size_t>(m_Extract.m_usCursor, m_Text.size());
    switch (action) {
        case kCharacter:
            if (m_Text.size() < kMaxLength &&
                (m_Properties.m_usStringLimit == 0 || m_Text.size() < m_Properties.m_usStringLimit)) {
                // The text, the mask and the extract change in this order, since the extract
                // measures the string on display. A character refused by the limit still counts as
                // handled, but changes nothing and raises no event.
                m_Text.insert(cursor, 1, static_cast<WChar>(event.m_usSubCode));
                // The mask may have been left short by a character stored without a
                // rebuild: it is remade at the text's length rather than edited.
                if (masked) SyncMask();
                m_Extract.AfterInsert();
                RaiseEvent(element, kEventTextChanged, &event, nullptr);
            }
            return true;
        case kValidate:
            // The edit is not committed here. The request asks for the focus to move down, and
            // UpdateFrame validates once the element is no longer selected.
            Navigate(request, kNavDown);
            return true;
        case kCancel:
            if (element) element->Cancel();
            SetText(m_Backup);
            // With the flag clear, a following loss of focus does not validate the cancelled edit.
            // If the element is still selected at the next UpdateFrame, the restored text becomes
            // the new backup.
            m_ucEditFlags &= static_cast<uint8_t>(~kBackupValid);
            return true;
        case kLeft:
            // A cursor already at the start of the text lets the key move the focus out of the box
            // instead.
            if (!m_Extract.MoveLeft()) {
                RaiseEvent(element, kEventCursorMoved, &event, nullptr);
                Navigate(request, kNavLeft);
            }
            return true;
        case kRight:
            if (!m_Extract.MoveRight()) {
                RaiseEvent(element, kEventCursorMoved, &event, nullptr);
                Navigate(request, kNavRight);
            }
            return true;
        case kUp:
            Navigate(request, kNavUp);
            return true;
        case kDown:
            Navigate(request, kNavDown);
            return true;
        case kHome:
            if (m_Extract.Home()) RaiseEvent(element, kEventCursorMoved, &event, nullptr);
            return true;
        case kEnd:
            if (m_Extract.End()) RaiseEvent(element, kEventCursorMoved, &event, nullptr);
            return true;
        case kBackspace:
            if (cursor > 0) {
                m_Text.erase(cursor - 1, 1);
                if (masked) SyncMask();
                m_Extract.AfterEraseBeforeCursor();
                RaiseEvent(element, kEventTextChanged, &event, nullptr);
            }
            return true;
        case kDelete:
            if (cursor < m_Text.size()) {
                m_Text.erase(cursor, 1);
                if (masked) SyncMask();
                m_Extract.AfterDeleteAtCursor();
            }
            return true;
        default:
            return false;
    }
}

// --- pointer ----------------------------------------------------------------------------

bool EditBox::OnPointerDown(Focusable* element, const PointerEvent& event, FocusRequest*) {
    if ((event.m_uiButton & 1u) == 0) return false;
    ConfigureExtract();
    Text* text = FindTextChild();
    const Font* font = text ? FontOfText(*text) : nullptr;
    if (text && font) {
        WString visible;
        m_Extract.BuildVisibleString(visible);
        // The click is brought from the parent's coordinates into the box's, then made relative to
        // where the string really starts, which is the text child's left edge plus its alignment
        // offset.
        Vector2D<short> point{event.m_sX, event.m_sY};
        if (m_pCurrentState) m_pCurrentState->FromParent(point);
        const RectState* rect = RectOf(*text);
        const float s = m_Extract.m_fScale;
        const float k = m_Extract.m_fTracking;
        const int32_t visibleWidth = m_Extract.MeasureRun(m_Extract.m_usStart, static_cast<uint16_t>(visible.size()));
        const float x =
            static_cast<float>(point.x - (rect ? rect->m_Rect.m_sLeft : 0) - AlignOffset(*text, visibleWidth));
        const uint16_t count = static_cast<uint16_t>(visible.size());
        // Counts from the start of the visible string. It stays at count, after the last visible
        // character, when the point lies beyond every midpoint or further left of the text than
        // half a space.
        uint16_t position = count;
        const float halfSpace = std::trunc(-static_cast<float>(font->GetCharWidth(u' ')) * s * 0.5f);
        if (x >= halfSpace && count > 0) {
            float sum = 0.0f;
            for (uint16_t i = 0; i < count; ++i) {
                const float width = static_cast<float>(font->GetCharWidth(visible[i]));
                // The cursor goes before the first character whose middle lies right of the point.
                // With characters 10 wide, scale 1 and no tracking, the middles are 5, 15 and 25,
                // so x = 16 gives position 2.
                if (k * static_cast<float>(i) + s * sum + s * width * 0.5f > x) {
                    position = i;
                    break;
                }
                sum += width;
            }
        }
        const uint16_t before = m_Extract.GetCursorInVisible();
        m_Extract.SetCursorInVisible(position);
        if (position != before) RaiseEvent(element, kEventCursorMoved, nullptr, &event);
    }
    if (element) element->SetPressed(event.m_ucSlot, true);
    return true;
}

bool EditBox::OnPointerUp(Focusable* element, const PointerEvent& event, FocusRequest* request) {
    if ((event.m_uiButton & 1u) == 0) return false;
    if (!element) return true;
    element->SetPressed(event.m_ucSlot, false);
    // A press counts as a click only if it was not cancelled and the pointer is still over the
    // element; otherwise only the pressed state is undone.
    if ((request && (request->m_ucFlags & FocusRequest::kCancelled)) || !element->IsMouseOver(event.m_ucSlot))
        return true;
    Page* page = element->GetPage();
    // The focus is asked for only when this slot's focused element is another one, or when the
    // element has no page to ask.
    if (request && (!page || page->GetFocusedElement(event.m_ucSlot) != element))
        request->m_ucFlags |= FocusRequest::kFocusMe;
    element->Validate();
    return true;
}

bool EditBox::OnPointerEnter(Focusable* element, const PointerEvent& event, FocusRequest*) {
    if (element) element->SetMouseOver(event.m_ucSlot, true);
    return true;
}

bool EditBox::OnPointerLeave(Focusable* element, const PointerEvent& event, FocusRequest*) {
    if (element) element->SetMouseOver(event.m_ucSlot, false);
    return true;
}

// --- frame update, tick and draw ----------------------------------------------------

void EditBox::OnElementStateChanged(Focusable* element) { UpdateFrame(element); }

// Runs on each tick as well as on state changes, so repeating it with the same state must do no
// harm; the two edit flags confine the one-time steps to the moment the focus comes or goes.
void EditBox::UpdateFrame(Focusable* element) {
    if (!element) return;
    Area* entry = m_EntryFieldLink.GetArea();
    if (auto* button = entry ? static_cast<Button*>(entry->CastTo(&Button::s_TypeInfo)) : nullptr) {
        button->GotoState(static_cast<uint32_t>(element->GetVisualState()), true, IsEventTriggered(m_EntryFieldLink));
        // The button's time and playing state are copied into the box's own clock, which Tick
        // advances and Draw puts back on the area.
        m_EntryClock.m_uiTime = button->GetTime();
        m_EntryClock.m_iFrame = button->GetFrame();
        m_EntryClock.m_uiPlaying = button->IsPlaying() ? 1u : 0u;
        m_uiStateEnd = button->GetStateEndTime(m_EntryClock.m_uiTime);
    }

    const bool focused = element->IsSelected(kNoSlot);
    if (Area* cursor = m_CursorLink.GetArea()) {
        // The cursor is rewound only on the step from unfocused to focused. The test needs the
        // flag's old value, so the flag is updated after it.
        if (focused && !(m_ucEditFlags & kHadFocus)) cursor->SetTime(0, true, false);
        cursor->SetPlaying(focused && IsEventTriggered(m_CursorLink), false);
    }
    m_ucEditFlags = static_cast<uint8_t>(focused ? m_ucEditFlags | kHadFocus : m_ucEditFlags & ~kHadFocus);

    if (focused) {
        // The backup is taken once per edit. Without this test each tick would overwrite it with
        // the half-edited text, and cancel would have nothing to go back to.
        if (!(m_ucEditFlags & kBackupValid)) {
            m_Backup = m_Text;
            m_ucEditFlags |= kBackupValid;
        }
    } else if (m_ucEditFlags & kBackupValid) {
        // Losing the focus commits the edit; cancel cleared the flag first.
        m_ucEditFlags &= static_cast<uint8_t>(~kBackupValid);
        // The flag is already clear at this point, so if validating leads back into this method,
        // it does not validate a second time.
        element->Validate();
    }
}

void EditBox::Tick(uint32_t time, uint32_t stepMs, bool changed) {
    if (Element* owner = GetOwnerElement())
        if (Acceptor* focusable = owner->CastTo(&Focusable::s_TypeInfo))
            UpdateFrame(static_cast<Focusable*>(focusable));
    if (Area* entry = m_EntryFieldLink.GetArea()) {
        // Stops the entry field in the tick that crosses the end of its state segment: at time 480
        // with the end at 500, a step of 40 reaches 520. The clock is marked as stopped before the
        // timing strategy receives it.
        if ((m_EntryClock.m_uiPlaying & 0xFFu) != 0 && m_EntryClock.m_uiTime < m_uiStateEnd &&
            m_EntryClock.m_uiTime + stepMs >= m_uiStateEnd) {
            entry->SetPlaying(false, false);
            m_EntryClock.m_uiPlaying = 0;
        }
        if (TimingStrategy* strategy = m_EntryFieldLink.GetTimingStrategy())
            strategy->TickInstance(m_EntryClock, entry, time, stepMs, changed);
    }
    if (Area* cursor = m_CursorLink.GetArea())
        if (TimingStrategy* strategy = m_CursorLink.GetTimingStrategy())
            strategy->TickArea(cursor, cursor->GetTime(), stepMs, changed);
}

// Reports the entry field's size moved to the origin, or an empty rectangle without an entry
// field.
Rect EditBox::GetRect() const {
    Area* entry = m_EntryFieldLink.GetArea();
    if (!entry) return Rect{0, 0, 0, 0};
    const Rect rect = entry->GetRect(false);
    return Rect{0, static_cast<int16_t>(rect.m_sRight - rect.m_sLeft), 0,
                static_cast<int16_t>(rect.m_sBottom - rect.m_sTop)};
}

void EditBox::Draw() {
    Area* entry = m_EntryFieldLink.GetArea();
    if (!entry) return;
    // Must come before the visible string is built, so that the window is fitted to the current
    // font and width.
    ConfigureExtract();
    entry->SetTime(m_EntryClock.m_uiTime, false, false);

    MatrixStack& matrices = MatrixStack::Use();
    DisplayStack* display = DisplayStack::Get();
    const State* state = m_pCurrentState;
    const ScreenColor color = state ? state->m_UniformColor : ScreenColor(0xFFFFFFFFu);
    // Pushes and pops on the matrix and display stacks have to balance. This level carries the
    // box's position, rotation and scale, and is popped last, after the cursor is drawn.
    matrices.Push();
    const Vector2D<short> position = parts::Position(*this);
    matrices.Translate(position.x, position.y, 0.0f);
    if (const Acceptor* turned = state ? state->CastTo(&RotationState::s_TypeInfo) : nullptr) {
        const auto* rotation = static_cast<const RotationState*>(turned);
        if (Exceeds(rotation->m_fRotation, 0.0f))
            matrices.Rotate(rotation->m_Origin.x, rotation->m_Origin.y, 0.0f, rotation->m_fRotation);
    }
    if (const Acceptor* scaled = state ? state->CastTo(&ScaleState::s_TypeInfo) : nullptr) {
        const auto* scale = static_cast<const ScaleState*>(scaled);
        if (Exceeds(scale->m_Scale.x, 1.0f) || Exceeds(scale->m_Scale.y, 1.0f))
            matrices.Scale(scale->m_Scale.x, scale->m_Scale.y, 1.0f);
    }
    if (display) {
        display->PushBlending();
        display->PushColor(color);
    }

    WString visible;
    m_Extract.BuildVisibleString(visible);
    const uint16_t cursorInVisible =
        std::min<uint16_t>(m_Extract.GetCursorInVisible(), static_cast<uint16_t>(visible.size()));
    Text* text = FindTextChild();
    TextLayoutCache cache;
    // The override hands over pointers to locals of this method, so it has to be popped before
    // they go out of scope. It is popped before the cursor area is drawn, which keeps the edited
    // string out of any text there.
    if (display) display->PushTextOverride(text ? &visible : nullptr, text ? &cache : nullptr);
    entry->Draw();
    if (display) {
        display->PopTextOverride();
        display->PopColor();
        display->PopBlending();
    }

    Area* cursor = m_CursorLink.GetArea();
    // Relies on the flag that UpdateFrame keeps, so the cursor appears once an update has seen the
    // focus. Without a text child it is drawn at the box's own origin.
    if (cursor && (m_ucEditFlags & kHadFocus)) {
        const RectState* rect = text ? RectOf(*text) : nullptr;
        if (text) {
            const Font* font = FontOfText(*text);
            const float s = m_Extract.m_fScale;
            const float k = m_Extract.m_fTracking;
            float prefix = 0.0f;
            for (uint16_t i = 0; font && i < cursorInVisible; ++i)
                prefix += static_cast<float>(font->GetCharWidth(visible[i]));
            const int32_t visibleWidth =
                m_Extract.MeasureRun(m_Extract.m_usStart, static_cast<uint16_t>(visible.size()));
            float x = std::trunc(prefix * s + static_cast<float>(AlignOffset(*text, visibleWidth)));
            const float y = std::trunc(static_cast<float>(font ? font->GetNativeHeight() : 0) * s);
            // Tracking is added for the gaps between the characters before the cursor and
            // truncated on its own. With prefix 30, scale 0.5, offset 4, tracking 1.5 and three
            // characters, x is 19 + 3 = 22.
            if (cursorInVisible > 0) x += std::trunc(k * static_cast<float>(cursorInVisible - 1));
            matrices.Push();
            if (rect) {
                matrices.Translate(rect->m_Rect.m_sLeft, rect->m_Rect.m_sTop, 0.0f);
                if (Exceeds(rect->m_fRotation, 0.0f))
                    matrices.Rotate(rect->m_Origin.x, rect->m_Origin.y, 0.0f, rect->m_fRotation);
            }
            matrices.Push();
            matrices.Translate(x, y, 0.0f);
        }
        if (display) {
            display->PushBlending();
            display->PushColor(color);
        }
        cursor->Draw();
        if (display) {
            display->PopColor();
            display->PopBlending();
        }
        // Undoes the two pushes made under the same condition: one for the text child's box, one
        // for the cursor's place in it.
        if (text) {
            matrices.Pop();
            matrices.Pop();
        }
    }
    matrices.Pop();
}

// --- properties -------------------------------------------------------------------------

RefPtr<AnonymousType> EditBox::GetLimitProperty(AnonymousType*) {
    return new SpecificType<int>(m_Properties.m_usStringLimit);
}

void EditBox::SetLimitProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<int>* typed = TypeCast<int>(value);
    // Only the low 16 bits are kept, so 70000 becomes 4464. A value of another type gives 0,
    // meaning no limit. Text already held is not shortened; the new limit applies to the next
    // SetText or typed character.
    m_Properties.m_usStringLimit = typed ? static_cast<uint16_t>(typed->m_Value & 0xFFFF) : 0;
}

RefPtr<AnonymousType> EditBox::GetPasswordProperty(AnonymousType*) {
    return new SpecificType<WChar>(static_cast<WChar>(m_Properties.m_usPasswordCharacter));
}

void EditBox::SetPasswordProperty(AnonymousType* value, AnonymousType*) {
    // Stored as it comes: the mask is brought to the text's length when it
    // is next edited.
    const SpecificType<WChar>* typed = TypeCast<WChar>(value);
    m_Properties.m_usPasswordCharacter = typed ? static_cast<uint16_t>(typed->m_Value) : 0;
}

// Gives the text itself, not the mask, whichever of the two is on display.
RefPtr<AnonymousType> EditBox::GetStringProperty(AnonymousType*) { return new SpecificType<WString>(m_Text); }

void EditBox::SetStringProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<WString>* typed = TypeCast<WString>(value);
    // A value of another type empties the box. Going through SetText applies the length limit and
    // puts the cursor at the end, without raising the text-changed event.
    SetText(typed ? typed->m_Value : WString());
}

}  // namespace quarn
