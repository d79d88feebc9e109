#pragma once
// The rich text: a text whose states carry commands (fonts, colours,
// strings, styles) laid out together.
#include <cstdint>
#include <vector>

#include "ui/text/TextBase.h"

namespace quarn {

class RichText : public TextBase {
  QUARN_TYPE_INFO(RichText, TextBase)

public:
  static MemoryPool<RichText> s_Pool;
  QUARN_POOLED_OPERATORS(RichText)
  const TypeInfo *GetTypeInfo() const override { return &s_TypeInfo; }
  QUARN_ACCEPT()

  void ComputeTextBounds(const WString &string, Rect &bounds, int16_t *cache,
                         State *state) override;
  bool TestOverflow(const WString &string, int16_t *cache) override;
  bool CanDraw() override;
  void DrawLines(const WString &string, int16_t offsetY) override;
  void DrawText(const WString &string) override;
  uint16_t GetTextHeight(const WString &string, State *state) override;
  uint16_t FormatText(WString &string) override;
};

} // namespace quarn
