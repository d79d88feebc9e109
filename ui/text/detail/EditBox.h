#pragma once
// The edit box: the single-line text entry widget of a focusable element.
// It owns the edited text, an optional password mask as long as the text,
// the text held when the element gained the focus (restored by cancel), and
// the extract that chooses which part of the text the entry field shows
// and where the cursor is. It draws two linked areas: the entry field,
// whose first plain text shows the visible part, and the cursor.
#include <cstdint>
#include <vector>

#include "ui/core/Core.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

class Font;
class Text;

// Which part [start, end) of a display string fits a visible width, and the
// cursor in it. All indices are 16-bit; widths are those of the font scaled
// with the tracking between characters.
class EditTextExtract {
public:
    EditTextExtract() = default;
    virtual ~EditTextExtract() = default;

    void SetString(const WString* string) { m_pString = string; }
    uint16_t Length() const { return m_pString ? static_cast<uint16_t>(m_pString->size()) : 0; }
    // The width in whole pixels of the characters [from, from + count).
    int32_t MeasureRun(uint16_t from, uint16_t count) const;
    // Going back from n: the first index whose run up to n fits; `room` says
    // whether the run stayed strictly narrower than the visible width.
    uint16_t FitBack(uint16_t n, bool* room = nullptr) const;
    // Going forward from a: one past the last character that fits.
    uint16_t FitForward(uint16_t a, bool* room = nullptr) const;

    void ResetToEnd();
    void AfterInsert();
    void AfterDeleteAtCursor();
    void AfterEraseBeforeCursor();
    bool MoveRight();
    bool MoveLeft();
    bool Home();
    bool End();
    // Starts with a pending reset to the end; [start, end) of the display
    // string, clamped to it.
    void BuildVisibleString(WString& out);
    uint16_t GetCursorInVisible() const { return static_cast<uint16_t>(m_usCursor - m_usStart); }
    void SetCursorInVisible(uint16_t n) { m_usCursor = static_cast<uint16_t>(m_usStart + n); }

    uint16_t m_usStart = 0;
    uint16_t m_usEnd = 0;
    uint16_t m_usCursor = 0;
    int32_t m_iVisibleWidth = 0;
    const WString* m_pString = nullptr;
    float m_fScale = 1.0f;
    float m_fTracking = 0.0f;
    const Font* m_pFont = nullptr;
    bool m_bResetPending = false;
    int32_t m_iAlignment = 0;

private:
    // Moves the view, when an edit left the cursor outside it, so that the
    // cursor is inside [start, end] again.
    void ShowCursor();
};

// The edit box's own settings: the string limit (0 none) and the password
// character (0 none).
struct EditBoxProperties {
    uint16_t m_usStringLimit = 0;
    uint16_t m_usPasswordCharacter = 0;
};

class EditBox : public Widget {
    QUARN_TYPE_INFO_PROPERTIES(EditBox, Widget)

public:
    static MemoryPool<EditBox> s_Pool;
    QUARN_POOLED_OPERATORS(EditBox)

    // Events of the element's executer.
    static constexpr uint32_t kEventTextChanged = 15;
    static constexpr uint32_t kEventCursorMoved = 16;
    // Typing stops there, whatever the limit.
    static constexpr uint32_t kMaxLength = 65535;
    enum Flags : uint8_t { kBackupValid = 1, kHadFocus = 2 };

    EditBox();
    EditBox(const EditBox&) = delete;
    EditBox& operator=(const EditBox&) = delete;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The current state, the limit and the password character.
    void CopyFrom(const EngineObject& source) override;
    uint32_t GetAreaLinkCount() const override { return 2; }
    // Entry field, cursor.
    AreaLink* GetAreaLink(uint32_t index) override;

    void Draw() override;
    // The entry field's rectangle moved to the origin; empty without one.
    Rect GetRect() const override;
    void Tick(uint32_t time, uint32_t stepMs, bool changed) override;
    bool OnButtonDown(Focusable* element, const ButtonEvent& event, FocusRequest* request) override;
    bool OnPointerDown(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    bool OnPointerUp(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    bool OnPointerEnter(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    bool OnPointerLeave(Focusable* element, const PointerEvent& event, FocusRequest* request) override;
    // The element's look, focus and backup follow at once.
    void OnElementStateChanged(Focusable* element) override;

    // The entry field's button plays the element's look; the cursor restarts
    // and plays while focused; the text is backed up on focus gain and
    // committed (event 13) on focus loss. Run every tick.
    void UpdateFrame(Focusable* element);

    // Cut to the limit; the mask follows; the next build shows the end.
    void SetText(const WString& text);
    const WString& GetText() const { return m_Text; }
    // Non-zero: the text shows as that many of the character.
    void SetPasswordCharacter(uint16_t character);
    uint16_t GetPasswordCharacter() const { return m_Properties.m_usPasswordCharacter; }
    void SetStringLimit(uint16_t limit) { m_Properties.m_usStringLimit = limit; }
    uint16_t GetStringLimit() const { return m_Properties.m_usStringLimit; }
    const WString& GetDisplayString() const { return *m_pDisplay; }
    // The first plain text of the entry field; none without one.
    Text* FindTextChild() const;
    // Font, scale, visible width, alignment and tracking from the text child.
    void ConfigureExtract();
    EditTextExtract& GetExtract() { return m_Extract; }

    // The property table's accessors.
    RefPtr<AnonymousType> GetLimitProperty(AnonymousType* qualifier);
    void SetLimitProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetPasswordProperty(AnonymousType* qualifier);
    void SetPasswordProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetStringProperty(AnonymousType* qualifier);
    void SetStringProperty(AnonymousType* value, AnonymousType* qualifier);

    EditBoxProperties m_Properties;
    EditTextExtract m_Extract;
    AreaTimeState m_EntryClock{0, -1, 1};
    uint32_t m_uiStateEnd = 0;
    AreaLink m_EntryFieldLink;
    AreaLink m_CursorLink;
    WString m_Text;
    WString m_Backup;
    WString m_Mask;
    const WString* m_pDisplay = &m_Text;
    uint8_t m_ucEditFlags = 0;

private:
    // The mask as long as the text again when something left it shorter or
    // longer (a password character stored without a rebuild).
    void SyncMask();
    void RaiseEvent(Focusable* element, uint32_t event, const ButtonEvent* button, const PointerEvent* pointer);
};

}  // namespace quarn
