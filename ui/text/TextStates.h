#pragma once
// The keyframe states of the text widgets.
#include <cstdint>
#include <vector>

#include "ui/core/Memory.h"
#include "ui/core/Object.h"
#include "ui/core/String.h"
#include "ui/core/Values.h"
#include "ui/core/Visitor.h"
#include "ui/text/TextCommand.h"
#include "ui/widgets/State.h"

namespace quarn {

// No Accept of its own: an object of exactly this class is visited as a
// RectState.
class TextBaseState : public RectState {
  QUARN_TYPE_INFO_PROPERTIES(TextBaseState, RectState)

public:
  static MemoryPool<TextBaseState> s_Pool;
  QUARN_POOLED_OPERATORS(TextBaseState)
  const TypeInfo *GetTypeInfo() const override { return &s_TypeInfo; }
  // The two text offsets after the rectangle-state values.
  void CopyFrom(const EngineObject &source) override;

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
  const TypeInfo *GetTypeInfo() const override { return &s_TypeInfo; }
  QUARN_ACCEPT()
  // Shadow colour, font size, shadow offsets, leading and tracking.
  void CopyFrom(const EngineObject &source) override;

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
  RichTextState(const RichTextState &) = delete;
  RichTextState &operator=(const RichTextState &) = delete;
  // Deletes the commands.
  ~RichTextState() override;
  const TypeInfo *GetTypeInfo() const override { return &s_TypeInfo; }
  QUARN_ACCEPT()
  // The text-base values; then the command list is made to match the
  // other's position by position: a command of the same class is copied
  // into, one of another class replaced by a new one of the other's class,
  // extra ones deleted.
  void CopyFrom(const EngineObject &source) override;

  uint32_t GetCommandCount() const {
    return static_cast<uint32_t>(m_Commands.size());
  }
  TextCommand *GetCommand(uint32_t index) const {
    return index < m_Commands.size() ? m_Commands[index] : nullptr;
  }
  void AppendCommand(TextCommand *command) { m_Commands.push_back(command); }

  std::vector<TextCommand *, Allocator<TextCommand *>> m_Commands;
};

} // namespace quarn
