#pragma once
// Text commands: the runs of a rich text (font, colour, offsets, inline area
// instances, ...). The loader writes their values; each class has a pool.
#include <cstdint>

#include "ui/core/Memory.h"
#include "ui/core/Object.h"
#include "ui/core/Values.h"
#include "ui/core/Visitor.h"
#include "ui/widgets/Link.h"

namespace quarn {

class FontFamily;

class TextCommand : public EngineObject {
    QUARN_TYPE_INFO(TextCommand, EngineObject)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
};

class TextObjectCommand : public TextCommand {
    QUARN_TYPE_INFO(TextObjectCommand, TextCommand)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};

class TextPropertyCommand : public TextCommand {
    QUARN_TYPE_INFO(TextPropertyCommand, TextCommand)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};

#define QUARN_TEXT_COMMAND(Class, Base, Fields)                               \
    class Class : public Base {                                               \
        QUARN_TYPE_INFO(Class, Base)                                          \
                                                                              \
    public:                                                                   \
        static MemoryPool<Class> s_Pool;                                      \
        QUARN_POOLED_OPERATORS(Class)                                         \
        const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; } \
        QUARN_ACCEPT()                                                        \
        Fields                                                                \
    };
QUARN_TEXT_COMMAND(AreaInstanceTextCommand, TextObjectCommand, AreaLink m_Link;)
QUARN_TEXT_COMMAND(TextStringTextCommand, TextObjectCommand, )
QUARN_TEXT_COMMAND(BoldTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(ColorTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(FontHeightTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(FontTextCommand, TextPropertyCommand, FontFamily* m_pFontFamily = nullptr;)
QUARN_TEXT_COMMAND(InterpolationTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(ItalicTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(OffsetXTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(OffsetYTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(OpacityShadowTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(OpacityTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(ShadowColorTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(ShadowOffsetXTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(ShadowOffsetYTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(TrackingTextCommand, TextPropertyCommand, )
QUARN_TEXT_COMMAND(UnderlineTextCommand, TextPropertyCommand, )
#undef QUARN_TEXT_COMMAND

}  // namespace quarn
