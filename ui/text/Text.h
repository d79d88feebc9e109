/*
 * Declares the plain text widget, which supplies the measuring, formatting and drawing passes that
 * TextBase calls. Font, blending mode and style switches are held once for the widget, not per run
 * of characters.
 */
#pragma once
// Texts: the plain text widget; the other text widgets, their states and
// the string tables come with it.
#include <cstdint>

#include "ui/text/EditBox.h"
#include "ui/text/RichText.h"
#include "ui/text/StringTable.h"
#include "ui/text/TextBase.h"
#include "ui/text/TextCommand.h"
#include "ui/text/TextStates.h"

namespace quarn {

class FontFamily;

class Text : public TextBase {
  QUARN_TYPE_INFO_PROPERTIES(Text, TextBase)

public:
  static MemoryPool<Text> s_Pool;
  QUARN_POOLED_OPERATORS(Text)
  const TypeInfo *GetTypeInfo() const override { return &s_TypeInfo; }
  QUARN_ACCEPT()
  void CopyFrom(const EngineObject &source) override;

  void ComputeTextBounds(const WString &string, Rect &bounds, int16_t *cache,
                         State *state) override;
  // The answer decides whether TextBase gives a linked slider its 0..1000 range or an empty one.
  bool TestOverflow(const WString &string, int16_t *cache) override;
  bool CanDraw() override;
  void DrawLines(const WString &string, int16_t offsetY) override;
  void DrawText(const WString &string) override;
  uint16_t GetTextHeight(const WString &string, State *state) override;
  // Rewrites the string in place and returns its height, so TextBase::Draw passes a copy.
  uint16_t FormatText(WString &string) override;

  FontFamily *m_pFontFamily = nullptr;
  BlendingMode m_BlendingMode{};
  bool m_bAlphaBlendFirst = false;
  bool m_bBold = false;
  bool m_bUnderline = false;
  bool m_bItalic = false;
};

} // namespace quarn
