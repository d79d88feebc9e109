/*
 * Holds the value objects a rich text is built from, one small class for each kind of content or
 * style change. A macro stamps out the concrete classes under two bases, one for content and one
 * for style properties, and gives each a pool, type information and a type-checked copy. CopyFrom
 * first casts the source through the type information, so a source that fails the cast leaves the
 * target unchanged. The pools are declared here as static members, so every concrete class also
 * needs its s_Pool defined once in a source file.
 */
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

// A forward declaration is enough because FontTextCommand holds just a pointer. Copying that
// command copies the address, so both commands then refer to the same family, and nothing here
// deletes it.
class FontFamily;

// Common root, so that code can hold any command by one type and sort out the concrete class
// through GetTypeInfo.
class TextCommand : public EngineObject {
    QUARN_TYPE_INFO(TextCommand, EngineObject)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
};

// Base of the commands that stand for content: an inline area instance or a stretch of characters.
// It adds no data and declares no pool; those come with the concrete classes.
class TextObjectCommand : public TextCommand {
    QUARN_TYPE_INFO(TextObjectCommand, TextCommand)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};

// Base of the commands that carry one style value, such as bold, colour or tracking.
class TextPropertyCommand : public TextCommand {
    QUARN_TYPE_INFO(TextPropertyCommand, TextCommand)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};

// Each command copies its value (CopyFrom of a command of its class).
#define QUARN_TEXT_COMMAND(Class, Base, Fields, Copy)                          \
    class Class : public Base {                                                \
        QUARN_TYPE_INFO(Class, Base)                                           \
                                                                               \
    public:                                                                    \
        static MemoryPool<Class> s_Pool;                                       \
        QUARN_POOLED_OPERATORS(Class)                                          \
        const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }  \
        QUARN_ACCEPT()                                                         \
        void CopyFrom(const EngineObject& source) override {                   \
            if (const Acceptor* same = source.CastTo(&s_TypeInfo)) {           \
                const Class& other = static_cast<const Class&>(*same);         \
                Copy                                                           \
            }                                                                  \
        }                                                                      \
        Fields                                                                 \
    };
// The field list and the copy statements are separate macro arguments, so neither may contain a
// comma outside parentheses: "float a, b;" would be split into two arguments. That is why the two
// scales are declared one by one. The link is copied through its own CopyFrom instead of
// assignment.
QUARN_TEXT_COMMAND(AreaInstanceTextCommand, TextObjectCommand,
                   AreaLink m_Link; uint32_t m_uiValue = 1; float m_fScaleX = 1.0f; float m_fScaleY = 1.0f;
                   , m_Link.CopyFrom(other.m_Link); m_uiValue = other.m_uiValue; m_fScaleX = other.m_fScaleX;
                   m_fScaleY = other.m_fScaleY;)
// The number of characters of text the command covers.
QUARN_TEXT_COMMAND(TextStringTextCommand, TextObjectCommand, uint16_t m_usLength = 0;, m_usLength = other.m_usLength;)
QUARN_TEXT_COMMAND(BoldTextCommand, TextPropertyCommand, bool m_bValue = false;, m_bValue = other.m_bValue;)
// Bits 0-23 of the colour; applying it leaves the style's bits 24-31 alone.
QUARN_TEXT_COMMAND(ColorTextCommand, TextPropertyCommand, uint32_t m_uiColor = 0;, m_uiColor = other.m_uiColor;)
QUARN_TEXT_COMMAND(FontHeightTextCommand, TextPropertyCommand, float m_fHeight = 0.0f;, m_fHeight = other.m_fHeight;)
QUARN_TEXT_COMMAND(FontTextCommand, TextPropertyCommand, FontFamily* m_pFontFamily = nullptr;,
                   m_pFontFamily = other.m_pFontFamily;)
QUARN_TEXT_COMMAND(InterpolationTextCommand, TextPropertyCommand, uint32_t m_uiType = 0;, m_uiType = other.m_uiType;)
QUARN_TEXT_COMMAND(ItalicTextCommand, TextPropertyCommand, bool m_bValue = false;, m_bValue = other.m_bValue;)
QUARN_TEXT_COMMAND(OffsetXTextCommand, TextPropertyCommand, float m_fOffset = 0.0f;, m_fOffset = other.m_fOffset;)
QUARN_TEXT_COMMAND(OffsetYTextCommand, TextPropertyCommand, float m_fOffset = 0.0f;, m_fOffset = other.m_fOffset;)
QUARN_TEXT_COMMAND(OpacityShadowTextCommand, TextPropertyCommand, uint8_t m_ucOpacity = 0;,
                   m_ucOpacity = other.m_ucOpacity;)
QUARN_TEXT_COMMAND(OpacityTextCommand, TextPropertyCommand, uint8_t m_ucOpacity = 0;, m_ucOpacity = other.m_ucOpacity;)
QUARN_TEXT_COMMAND(ShadowColorTextCommand, TextPropertyCommand, uint32_t m_uiColor = 0;, m_uiColor = other.m_uiColor;)
QUARN_TEXT_COMMAND(ShadowOffsetXTextCommand, TextPropertyCommand, int8_t m_cOffset = 0;, m_cOffset = other.m_cOffset;)
QUARN_TEXT_COMMAND(ShadowOffsetYTextCommand, TextPropertyCommand, int8_t m_cOffset = 0;, m_cOffset = other.m_cOffset;)
QUARN_TEXT_COMMAND(TrackingTextCommand, TextPropertyCommand, int16_t m_sTracking = 0;, m_sTracking = other.m_sTracking;)
QUARN_TEXT_COMMAND(UnderlineTextCommand, TextPropertyCommand, bool m_bValue = false;, m_bValue = other.m_bValue;)
#undef QUARN_TEXT_COMMAND

}  // namespace quarn
