#pragma once
// The keyframe states of the text widgets: the scrolling offsets every text
// has, the look of a plain text, and the command list of a rich text.
#include <cstdint>
#include <vector>

#include "ui/core/Core.h"
#include "ui/text/detail/TextCommand.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

// The bits of a state's channel mask (and of the fixed mask) that the text
// states add to the rectangle state's.
namespace TextChannel {
enum : uint32_t {
    kAbsoluteOffsetY = 1u << 18,
    kRelativeOffsetY = 1u << 19,
    kFontSize = 1u << 20,
    kLeading = 1u << 21,
    kTracking = 1u << 22,
    kShadowColor = 1u << 27,
    kShadowOffsetX = 1u << 28,
    kShadowOffsetY = 1u << 29,
};
}  // namespace TextChannel

// No Accept of its own: an object of exactly this class is visited as a
// RectState.
class TextBaseState : public RectState {
    QUARN_TYPE_INFO_PROPERTIES(TextBaseState, RectState)

public:
    static MemoryPool<TextBaseState> s_Pool;
    QUARN_POOLED_OPERATORS(TextBaseState)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    // The two text offsets after the rectangle-state values.
    void CopyFrom(const EngineObject& source) override;
    void Reset() override;
    // The rectangle's channels, then relative and absolute offset Y.
    void Interpolate(const KeyframeBlend& blend) override;

    float m_fRelativeOffsetY = 0.0f;  // in units of the text height
    int16_t m_iAbsoluteOffsetY = 0;   // pixels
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
    void Reset() override;
    // The text-base part, then font size, shadow colour, the shadow offsets,
    // leading and tracking.
    void Interpolate(const KeyframeBlend& blend) override;

    int16_t m_iLeading;
    int16_t m_iTracking = 0;
    float m_fFontSize = 10.0f;
    ScreenColor m_ShadowColor{0xFFFFFFFFu};
    Vector2D<int8_t> m_ShadowOffset{0, 0};
};

// Owns its commands, in text order.
class RichTextState : public TextBaseState {
    QUARN_TYPE_INFO(RichTextState, TextBaseState)

public:
    static MemoryPool<RichTextState> s_Pool;
    QUARN_POOLED_OPERATORS(RichTextState)

    enum Flags : uint8_t { kHasInterpolationCommand = 1 };

    RichTextState() = default;
    RichTextState(const RichTextState&) = delete;
    RichTextState& operator=(const RichTextState&) = delete;
    // Deletes the commands.
    ~RichTextState() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The text-base values; then the command list is made to match the
    // other's position by position: a command of the same class copies the
    // other's, one of another class is replaced by a new one of the other's
    // class, extra ones are deleted.
    void CopyFrom(const EngineObject& source) override;
    // The text-base reset, then every property command's.
    void Reset() override;
    bool HasSpecialInterpolation() const override { return (m_ucFlags & kHasInterpolationCommand) != 0; }
    // The commands interpolate pairwise, up to the shorter of the two ends'
    // lists; one params record serves the walk.
    void Interpolate(const KeyframeBlend& blend) override;

    uint32_t GetCommandCount() const { return static_cast<uint32_t>(m_Commands.size()); }
    TextCommand* GetCommand(uint32_t index) const { return index < m_Commands.size() ? m_Commands[index] : nullptr; }
    // Takes ownership.
    void AddCommand(TextCommand* command);

    std::vector<TextCommand*, Allocator<TextCommand*>> m_Commands;
    uint8_t m_ucFlags = 0;
};

}  // namespace quarn
