#pragma once
// The rich text: a text whose look changes inside the text. Its current
// state's commands set font, colours, sizes, shadow, offsets and tracking for
// the characters after them, consume stretches of the string and place areas
// in the lines; the passes walk the commands line by line.
#include <cstdint>

#include "ui/text/detail/TextBase.h"
#include "ui/text/detail/TextLayout.h"

namespace quarn {

class RichTextState;
class TextBaseState;

class RichText : public TextBase {
    QUARN_TYPE_INFO(RichText, TextBase)

public:
    static MemoryPool<RichText> s_Pool;
    QUARN_POOLED_OPERATORS(RichText)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // Hands the tick's three values to every command of the current state.
    void Tick(uint32_t time, uint32_t step, bool changed) override;
    // A rich text's strings are its commands': an id resolves to nothing.
    void ResolveString(const StringResourceExternalId&) override {}

    // The layout of a pass: the state's rectangle and offsets (the current
    // state when null), the flags and the alignments; an attached scroll bar
    // makes the text start at the top. The leading stays 0.
    void FillLayout(TextInfo& info, State* state) const;

    // The widest line and the sum of the line heights.
    void ComputeTextBounds(const WString& string, Rect& bounds, int16_t* cache, State* state) override;
    bool TestOverflow(const WString& string, int16_t* cache) override;
    bool CanDraw() override { return true; }
    // Draws an already formatted string, every line moved down by `offsetY`.
    void DrawLines(const WString& string, int16_t offsetY) override;
    // Wraps or cuts a copy of the string as the flags say while drawing it.
    void DrawText(const WString& string) override;
    // The height of the string's lines as they stand.
    uint16_t GetTextHeight(const WString& string, State* state) override;
    // Inserts the soft breaks of wrapping, or the ellipsis, into the string
    // and answers the height of the lines that result.
    uint16_t FormatText(WString& string) override;

private:
    RichTextState* GetRichState(State* state) const;
};

}  // namespace quarn
