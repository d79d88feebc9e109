#pragma once
// Texts: the text widgets (plain, rich, edit box), their states, and the
// string tables that packages carry.
#include <cstdint>
#include <vector>

#include "ui/core/Memory.h"
#include "ui/core/Object.h"
#include "ui/core/String.h"
#include "ui/core/Values.h"
#include "ui/core/Visitor.h"
#include "ui/text/TextCommand.h"
#include "ui/widgets/State.h"
#include "ui/widgets/Widget.h"

namespace quarn {

class FontFamily;

class TextBase : public IScrollable {
    QUARN_TYPE_INFO_PROPERTIES(TextBase, IScrollable)

public:
    static MemoryPool<TextBase> s_Pool;
    QUARN_POOLED_OPERATORS(TextBase)

    enum Flags : uint8_t { kWrap = 1, kClip = 2, kEllipsis = 4, kFitBox = 8 };

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    void CopyFrom(const EngineObject& source) override;

    // The text shows the string of the reference from then on: its own
    // string is cleared.
    virtual void SetStringReference(const StringResourceExternalId& id);
    StringResourceExternalId GetStringReference() const { return m_StringId; }
    // Fits the rectangle of the state (none: of every keyframe state of the
    // owner element) to the laid-out text. The layout comes with the text
    // layer; until then the boxes stay as loaded.
    virtual void FitBoxToText(State*, bool) {}

    // As a scrollable: the slider ranges over 0..1000 whatever the text, and
    // the text reads the slider when it draws, so ScrollTo does nothing.
    // Unlinked, the text shows from its top again.
    void SetSlider(Focusable* element) override;
    void ScrollTo(int32_t) override {}
    void UpdateSliderRange() override;

    WString m_String;
    StringResourceExternalId m_StringId;
    uint32_t m_uiAlignment = 0;  // bits 0-2 horizontal, 3-5 vertical
    uint8_t m_ucFlags = 0;
};

class Text : public TextBase {
    QUARN_TYPE_INFO_PROPERTIES(Text, TextBase)

public:
    static MemoryPool<Text> s_Pool;
    QUARN_POOLED_OPERATORS(Text)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    void CopyFrom(const EngineObject& source) override;

    // Also empties the layout cache.
    void SetStringReference(const StringResourceExternalId& id) override;

    FontFamily* m_pFontFamily = nullptr;
    BlendingMode m_BlendingMode{};
    bool m_bAlphaBlendFirst = false;
    bool m_bBold = false;
    bool m_bUnderline = false;
    bool m_bItalic = false;
    int16_t m_asLayoutCache[3] = {-1, -1, -1};
};

class RichText : public TextBase {
    QUARN_TYPE_INFO(RichText, TextBase)

public:
    static MemoryPool<RichText> s_Pool;
    QUARN_POOLED_OPERATORS(RichText)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
};

class EditBox : public Widget {
    QUARN_TYPE_INFO_PROPERTIES(EditBox, Widget)

public:
    static MemoryPool<EditBox> s_Pool;
    QUARN_POOLED_OPERATORS(EditBox)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    void CopyFrom(const EngineObject& source) override;
    uint32_t GetAreaLinkCount() const override { return 2; }
    // Entry field, cursor.
    AreaLink* GetAreaLink(uint32_t index) override;

    int m_iStringLimit = 0;
    WChar m_PasswordCharacter = 0;
    WString m_String;
    AreaLink m_EntryFieldLink;
    AreaLink m_CursorLink;
};

// No Accept of its own: an object of exactly this class is visited as a RectState.
class TextBaseState : public RectState {
    QUARN_TYPE_INFO_PROPERTIES(TextBaseState, RectState)

public:
    static MemoryPool<TextBaseState> s_Pool;
    QUARN_POOLED_OPERATORS(TextBaseState)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    // The two text offsets after the rectangle-state values.
    void CopyFrom(const EngineObject& source) override;

    float m_fRelativeOffsetY = 0.0f;
    int m_iAbsoluteOffsetY = 0;
};

class TextState : public TextBaseState {
    QUARN_TYPE_INFO_PROPERTIES(TextState, TextBaseState)

public:
    static MemoryPool<TextState> s_Pool;
    QUARN_POOLED_OPERATORS(TextState)

    // The leading of new text states; 10 from the start.
    static int16_t DefaultLeading;

    TextState() : m_iLeading(DefaultLeading) {}
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // Shadow colour, font size, shadow offsets, leading and tracking.
    void CopyFrom(const EngineObject& source) override;

    int m_iLeading;
    int m_iTracking = 0;
    float m_fFontSize = 10.0f;
    ScreenColor m_ShadowColor;
    Vector2D<short> m_ShadowOffset;
};

class RichTextState : public TextBaseState {
    QUARN_TYPE_INFO(RichTextState, TextBaseState)

public:
    static MemoryPool<RichTextState> s_Pool;
    QUARN_POOLED_OPERATORS(RichTextState)

    RichTextState() = default;
    RichTextState(const RichTextState&) = delete;
    RichTextState& operator=(const RichTextState&) = delete;
    // Deletes the commands.
    ~RichTextState() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The text-base values; then the command list is made to match the
    // other's position by position: a command of the same class is copied
    // into, one of another class replaced by a new one of the other's class,
    // extra ones deleted.
    void CopyFrom(const EngineObject& source) override;

    uint32_t GetCommandCount() const { return static_cast<uint32_t>(m_Commands.size()); }
    TextCommand* GetCommand(uint32_t index) const { return index < m_Commands.size() ? m_Commands[index] : nullptr; }
    void AppendCommand(TextCommand* command) { m_Commands.push_back(command); }

    std::vector<TextCommand*, Allocator<TextCommand*>> m_Commands;
};

// One string of a table: {string id, text}.
class StringResource : public EngineObject {
    QUARN_TYPE_INFO(StringResource, EngineObject)

public:
    static MemoryPool<StringResource> s_Pool;
    QUARN_POOLED_OPERATORS(StringResource)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    uint32_t m_uiId = 0;
    WString m_Text;
};

// A package's strings, in file order; owns them.
class StringTable : public EngineObject {
    QUARN_TYPE_INFO(StringTable, EngineObject)

public:
    StringTable() = default;
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;
    ~StringTable() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    uint32_t GetId() const { return m_uiId; }
    // The first resource with the id, or null.
    StringResource* FindString(uint32_t id) const;
    void AddResource(StringResource* resource) { m_Resources.push_back(resource); }

    uint32_t m_uiId = 0;
    std::vector<StringResource*, Allocator<StringResource*>> m_Resources;
};

}  // namespace quarn
