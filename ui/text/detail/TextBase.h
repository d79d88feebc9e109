#pragma once
// The base of every text widget: which string is shown (its own, a string
// table's by id, or a label an enclosing instance imposes), its alignment
// and flags, the scroll bar, the draw that places the text in its box, and
// the passes a derived text supplies.
#include <cstdint>
#include <vector>

#include "ui/core/Core.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

class StringResource;
class TextBaseState;

class TextBase : public IScrollable {
    QUARN_TYPE_INFO_PROPERTIES(TextBase, IScrollable)

public:
    static MemoryPool<TextBase> s_Pool;
    QUARN_POOLED_OPERATORS(TextBase)

    enum Flags : uint8_t {
        kWrap = 1,
        kClip = 2,
        kEllipsis = 4,
        kFitBox = 8,
        // Written by the derived draw passes: the text ran past its box.
        kOverflow = 16
    };
    // What a setter of an alignment stores when it receives no value: one
    // past the last enumerator.
    static constexpr int32_t kUnsetAlignmentX = 4;
    static constexpr int32_t kUnsetAlignmentY = 3;

    // Left, top, no string id, no scroll bar; the overflow bit is set until
    // a draw says otherwise.
    TextBase() = default;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The other's text, alignments, flags 0-3 (the overflow bit stays), the
    // scroll bar id and the string id with its resource. The copy is not
    // linked to the other's slider: it is linked when its area's sliders are
    // resolved, so no slider ever holds a text it does not know of.
    void CopyFrom(const EngineObject& source) override;

    void Draw() override;

    // As a scrollable: the slider ranges over 0..1000 whatever the text, and
    // the text reads the slider when it draws, so ScrollTo does nothing.
    // Unlinked, the text shows from its top again. An element whose widget
    // is not a slider is refused with a message.
    void SetSlider(Focusable* element) override;
    void ScrollTo(int32_t) override {}
    void UpdateSliderRange() override;

    // Stores the id; with `resolve`, looks it up at once.
    virtual void SetStringId(const StringResourceExternalId& id, bool resolve);
    // The string server's entry for the id becomes the string shown (none
    // when the server does not know it); the own text is emptied. The stored
    // id does not change.
    virtual void ResolveString(const StringResourceExternalId& id);
    virtual StringResourceExternalId GetStringId() const { return m_StringId; }
    // No id and no resource any more; answers 0.
    virtual int32_t ClearStringId();
    // The bounds of the string shown, as ComputeTextBounds gives them.
    virtual void ComputeBounds(Rect& bounds, State* state);

    // How a string is measured, broken into lines and drawn is the derived
    // class's: these are the passes the draw and the box fitting call. A null
    // state means the current one; the cache is a layout cache the passes
    // may ignore.
    virtual void ComputeTextBounds(const WString& string, Rect& bounds, int16_t* cache, State* state) = 0;
    virtual bool TestOverflow(const WString& string, int16_t* cache) = 0;
    virtual bool CanDraw() = 0;
    virtual void DrawLines(const WString& string, int16_t offsetY) = 0;
    virtual void DrawText(const WString& string) = 0;
    virtual uint16_t GetTextHeight(const WString& string, State* state) = 0;
    virtual uint16_t FormatText(WString& string) = 0;

    // The scroll position 0..1 the slider gives, and the slider's range set
    // to what the text needs (0..1000 when it overflows, else 0..0); 0 with
    // no slider.
    float GetScrollPosition(const WString& string, int16_t* cache);
    // The box the laid-out text needs, anchored where the state's rectangle
    // is by the alignment.
    void ComputeFittedBox(Rect& box, State* state);
    // Fits the rectangle of the state (none: of every keyframe state of the
    // owning element, or the current state without keyframes) to the text.
    // With `keepRotation` the rotation centre scales with the box and the
    // box moves so that the text lands where it was drawn before.
    virtual void FitBoxToText(State* state, bool keepRotation);

    // The string shown and its layout cache: the label on top of the display
    // stack's label stack, else the string resource's text, else the own text.
    const WString& GetShownString(int16_t** cache);
    const WString& GetOwnOrResourceString() const;
    TextBaseState* GetTextBaseState(State* state) const;

    int32_t GetAlignmentX() const;
    int32_t GetAlignmentY() const;
    void SetAlignmentX(int32_t value);
    void SetAlignmentY(int32_t value);
    bool HasFlag(uint8_t flag) const { return (m_ucFlags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on);
    void SetOverflow(bool on) { m_ucFlags = static_cast<uint8_t>(on ? m_ucFlags | kOverflow : m_ucFlags & ~kOverflow); }
    void ResetLayoutCache() { m_asLayoutCache[0] = m_asLayoutCache[1] = m_asLayoutCache[2] = -1; }

    // The property table's accessors.
    RefPtr<AnonymousType> GetStringProperty(AnonymousType* qualifier);
    void SetStringProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetStringIdProperty(AnonymousType* qualifier);
    void SetStringIdProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetAlignXProperty(AnonymousType* qualifier);
    void SetAlignXProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetAlignYProperty(AnonymousType* qualifier);
    void SetAlignYProperty(AnonymousType* value, AnonymousType* qualifier);
    template <uint8_t Flag>
    RefPtr<AnonymousType> GetFlagProperty(AnonymousType* qualifier);
    template <uint8_t Flag>
    void SetFlagProperty(AnonymousType* value, AnonymousType* qualifier);

    WString m_String;
    StringResource* m_pStringResource = nullptr;
    StringResourceExternalId m_StringId;
    uint32_t m_uiAlignment = 0;  // bits 0-2 horizontal, 3-5 vertical, signed
    uint8_t m_ucFlags = kOverflow;
    int16_t m_asLayoutCache[3] = {-1, -1, -1};
};

}  // namespace quarn
