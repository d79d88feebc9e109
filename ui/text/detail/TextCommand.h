#pragma once
// Text commands: what a rich text's state says about its string, in text
// order. A property command changes one field of the running text style for
// everything after it; an object command consumes a stretch of the string
// (TextStringTextCommand) or places an area in the line
// (AreaInstanceTextCommand). A command keeps no position: a string command
// only knows how many characters are its own, so the string is the string
// commands' characters one after the other. Each concrete class has a pool
// that the package reader sizes.
#include <cstdint>

#include "ui/core/Core.h"
#include "ui/text/detail/TextLayout.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

class FontFamily;

// What the interpolation of a text state and of its commands receives. One
// record serves a whole command walk: an interpolation command writes its
// type into it for the commands after it.
struct InterpolationParams {
    float m_fT = 0.0f;
    uint32_t m_uiType = 0;  // 0 step, 1 linear, others eased
    const EngineObject* m_pFrom = nullptr;
    const EngineObject* m_pTo = nullptr;
    uint32_t m_uiFixedMask = 0;  // a set bit keeps that property untouched
};

namespace text {

// Told about every visible run a text command draws, with the two draw
// records (the shadow's null when the style casts none). The rich-text
// passes set none; a widget that sets one decides what it does with them.
class DrawHook {
public:
    virtual ~DrawHook() = default;
    virtual void OnDrawRun(const FontDrawParams& main, const FontDrawParams* shadow) = 0;
};

}  // namespace text

class TextCommand : public EngineObject {
    QUARN_TYPE_INFO(TextCommand, EngineObject)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    void CopyFrom(const EngineObject&) override {}

    virtual void Reset() = 0;
    // The wrapping pass: may insert soft breaks into `text` (the pass's copy).
    // False when the line breaks inside the command.
    virtual bool Wrap(WString& text, text::WrapState& wrap, text::TextCursor& cursor, text::TextStyle& style,
                      int16_t* run, const text::TextLayout& layout) = 0;
    // The measuring pass over the line's run fields. `a`: a soft break
    // inserted on this line belongs to the range; `b`: widths are wanted.
    // False when the line ended inside the command; `advance` tells whether
    // the walk moves on to the next command.
    virtual bool Measure(const WString& text, int16_t* run, text::TextCursor& cursor, text::TextStyle& style,
                         const text::TextLayout& layout, bool a, bool b, bool& advance) = 0;
    // Draws the command's part of the line at y; false when no later line
    // can be visible.
    virtual bool Draw(const WString& text, TextInfo& info, int16_t y, bool a, bool& advance) = 0;
    virtual bool Skip(int16_t limit, TextInfo& info) = 0;
    virtual bool Sync(TextInfo& info, bool& flag) = 0;
    // Marks the command's type in a table of one flag per type (see the .cpp).
    virtual bool MarkType(TypeIndexedTable<bool>& table);
    // Copies the params' from-command when there is one.
    virtual void Interpolate(InterpolationParams& params);
    // The three values of the widget's tick.
    virtual void Update(uint32_t, uint32_t, bool) {}
};

class TextObjectCommand : public TextCommand {
    QUARN_TYPE_INFO(TextObjectCommand, TextCommand)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    // Clears the flags of the property commands that act on this class.
    bool MarkType(TypeIndexedTable<bool>& table) override;
};

class TextPropertyCommand : public TextCommand {
    QUARN_TYPE_INFO(TextPropertyCommand, TextCommand)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }

    // Writes the command's value into the style; true.
    virtual bool ApplyToStyle(text::TextStyle& style) = 0;

    // Every pass applies the value to the style of its cursor-and-style pair.
    bool Wrap(WString&, text::WrapState&, text::TextCursor&, text::TextStyle& style, int16_t*,
              const text::TextLayout&) override {
        return ApplyToStyle(style);
    }
    bool Measure(const WString&, int16_t*, text::TextCursor&, text::TextStyle& style, const text::TextLayout&, bool,
                 bool, bool& advance) override {
        advance = true;
        return ApplyToStyle(style);
    }
    bool Draw(const WString&, TextInfo& info, int16_t, bool, bool& advance) override {
        advance = true;
        return ApplyToStyle(*info.m_pStyle);
    }
    bool Skip(int16_t, TextInfo& info) override { return ApplyToStyle(*info.m_pStyle); }
    bool Sync(TextInfo& info, bool& flag) override;
    bool MarkType(TypeIndexedTable<bool>& table) override;

protected:
    enum class SyncRule { kAttribute, kValue, kInterpolation };
    virtual SyncRule GetSyncRule() const { return SyncRule::kValue; }
    // Whether the style already holds the command's value.
    virtual bool StyleHolds(const text::TextStyle& style) const = 0;
};

// Red, green and blue: the opacity is a command of its own.
struct CommandColor {
    uint8_t m_ucRed = 255;
    uint8_t m_ucGreen = 255;
    uint8_t m_ucBlue = 255;
};

// The head of every concrete command: type, pool, visits and the operations
// each class gives its own value.
#define QUARN_TEXT_COMMAND_HEAD(Class, Base)                                  \
    QUARN_TYPE_INFO(Class, Base)                                              \
                                                                              \
public:                                                                       \
    static MemoryPool<Class> s_Pool;                                          \
    QUARN_POOLED_OPERATORS(Class)                                             \
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }     \
    QUARN_ACCEPT()                                                            \
    void CopyFrom(const EngineObject& source) override;                       \
    void Reset() override;

#define QUARN_PROPERTY_COMMAND(Class)                                         \
    QUARN_TEXT_COMMAND_HEAD(Class, TextPropertyCommand)                       \
    void Interpolate(InterpolationParams& params) override;                   \
    bool ApplyToStyle(text::TextStyle& style) override;                       \
                                                                              \
protected:                                                                    \
    bool StyleHolds(const text::TextStyle& style) const override;             \
                                                                              \
public:

// Every concrete command but the font command carries an empty property
// object of its own class.
#define QUARN_COMMAND_PROPERTIES(Class) \
    struct Class##Properties {};

class FontTextCommand : public TextPropertyCommand {
    QUARN_PROPERTY_COMMAND(FontTextCommand)
    FontFamily* m_pFontFamily = nullptr;  // not owned

protected:
    SyncRule GetSyncRule() const override { return SyncRule::kAttribute; }
};

QUARN_COMMAND_PROPERTIES(ColorTextCommand)
// Colour bytes 0 to 2 of the style; its opacity stays.
class ColorTextCommand : public TextPropertyCommand {
    QUARN_PROPERTY_COMMAND(ColorTextCommand)
    ColorTextCommandProperties m_Properties;
    CommandColor m_Color;
};

QUARN_COMMAND_PROPERTIES(OpacityShadowTextCommand)
class OpacityShadowTextCommand : public TextPropertyCommand {
    QUARN_PROPERTY_COMMAND(OpacityShadowTextCommand)
    OpacityShadowTextCommandProperties m_Properties;
    uint8_t m_ucOpacity = 255;
};

QUARN_COMMAND_PROPERTIES(OpacityTextCommand)
class OpacityTextCommand : public TextPropertyCommand {
    QUARN_PROPERTY_COMMAND(OpacityTextCommand)
    OpacityTextCommandProperties m_Properties;
    uint8_t m_ucOpacity = 255;
};

#define QUARN_ATTRIBUTE_COMMAND(Class)                                               \
    QUARN_COMMAND_PROPERTIES(Class)                                                  \
    class Class : public TextPropertyCommand {                                       \
        QUARN_PROPERTY_COMMAND(Class)                                                \
        Class##Properties m_Properties;                                              \
        bool m_bValue = false;                                                       \
                                                                                     \
    protected:                                                                       \
        SyncRule GetSyncRule() const override { return SyncRule::kAttribute; }       \
    };
QUARN_ATTRIBUTE_COMMAND(BoldTextCommand)
QUARN_ATTRIBUTE_COMMAND(ItalicTextCommand)
QUARN_ATTRIBUTE_COMMAND(UnderlineTextCommand)
#undef QUARN_ATTRIBUTE_COMMAND

QUARN_COMMAND_PROPERTIES(FontHeightTextCommand)
class FontHeightTextCommand : public TextPropertyCommand {
    QUARN_PROPERTY_COMMAND(FontHeightTextCommand)
    FontHeightTextCommandProperties m_Properties;
    float m_fHeight = 10.0f;
};

QUARN_COMMAND_PROPERTIES(ShadowColorTextCommand)
// Shadow colour bytes 0 to 2; the shadow's opacity stays.
class ShadowColorTextCommand : public TextPropertyCommand {
    QUARN_PROPERTY_COMMAND(ShadowColorTextCommand)
    ShadowColorTextCommandProperties m_Properties;
    CommandColor m_Color;
};

QUARN_COMMAND_PROPERTIES(ShadowOffsetXTextCommand)
class ShadowOffsetXTextCommand : public TextPropertyCommand {
    QUARN_PROPERTY_COMMAND(ShadowOffsetXTextCommand)
    ShadowOffsetXTextCommandProperties m_Properties;
    int8_t m_cOffset = 0;
};

QUARN_COMMAND_PROPERTIES(ShadowOffsetYTextCommand)
class ShadowOffsetYTextCommand : public TextPropertyCommand {
    QUARN_PROPERTY_COMMAND(ShadowOffsetYTextCommand)
    ShadowOffsetYTextCommandProperties m_Properties;
    int8_t m_cOffset = 0;
};

QUARN_COMMAND_PROPERTIES(OffsetXTextCommand)
class OffsetXTextCommand : public TextPropertyCommand {
    QUARN_PROPERTY_COMMAND(OffsetXTextCommand)
    OffsetXTextCommandProperties m_Properties;
    float m_fOffset = 0.0f;
};

QUARN_COMMAND_PROPERTIES(OffsetYTextCommand)
class OffsetYTextCommand : public TextPropertyCommand {
    QUARN_PROPERTY_COMMAND(OffsetYTextCommand)
    OffsetYTextCommandProperties m_Properties;
    float m_fOffset = 0.0f;
};

QUARN_COMMAND_PROPERTIES(TrackingTextCommand)
class TrackingTextCommand : public TextPropertyCommand {
    QUARN_PROPERTY_COMMAND(TrackingTextCommand)
    TrackingTextCommandProperties m_Properties;
    int16_t m_sTracking = 0;
};

QUARN_COMMAND_PROPERTIES(InterpolationTextCommand)
// Interpolating it sets the curve of the commands after it in the same walk.
class InterpolationTextCommand : public TextPropertyCommand {
    QUARN_PROPERTY_COMMAND(InterpolationTextCommand)
    InterpolationTextCommandProperties m_Properties;
    uint32_t m_uiType = 0;

protected:
    SyncRule GetSyncRule() const override { return SyncRule::kInterpolation; }
};
#undef QUARN_PROPERTY_COMMAND

QUARN_COMMAND_PROPERTIES(TextStringTextCommand)
// The next `m_sLength` characters of the string, plus the soft breaks that
// wrapping inserted among them.
class TextStringTextCommand : public TextObjectCommand {
    QUARN_TEXT_COMMAND_HEAD(TextStringTextCommand, TextObjectCommand)
    bool Wrap(WString& text, text::WrapState& wrap, text::TextCursor& cursor, text::TextStyle& style, int16_t* run,
              const text::TextLayout& layout) override;
    bool Measure(const WString& text, int16_t* run, text::TextCursor& cursor, text::TextStyle& style,
                 const text::TextLayout& layout, bool a, bool b, bool& advance) override;
    bool Draw(const WString& text, TextInfo& info, int16_t y, bool a, bool& advance) override;
    bool Skip(int16_t limit, TextInfo& info) override;
    bool Sync(TextInfo& info, bool& flag) override;
    bool MarkType(TypeIndexedTable<bool>& table) override;

    TextStringTextCommandProperties m_Properties;
    int16_t m_sLength = 0;
};

struct AreaInstanceTextCommandProperties {
    uint32_t m_uiValue = 1;  // carried for the package; the passes do not read it
};

// An area drawn inside the line, scaled; its link's timing strategy moves it.
class AreaInstanceTextCommand : public TextObjectCommand {
    QUARN_TEXT_COMMAND_HEAD(AreaInstanceTextCommand, TextObjectCommand)
    bool Wrap(WString&, text::WrapState&, text::TextCursor&, text::TextStyle&, int16_t*,
              const text::TextLayout&) override {
        return true;
    }
    bool Measure(const WString& text, int16_t* run, text::TextCursor& cursor, text::TextStyle& style,
                 const text::TextLayout& layout, bool a, bool b, bool& advance) override;
    bool Draw(const WString& text, TextInfo& info, int16_t y, bool a, bool& advance) override;
    bool Skip(int16_t, TextInfo&) override { return true; }
    bool Sync(TextInfo&, bool& flag) override {
        flag = false;
        return false;
    }
    void Interpolate(InterpolationParams& params) override;
    void Update(uint32_t time, uint32_t step, bool changed) override;

    AreaLink m_Link;  // owned; the area belongs to its package
    AreaInstanceTextCommandProperties m_Properties;
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;
};

#undef QUARN_COMMAND_PROPERTIES
#undef QUARN_TEXT_COMMAND_HEAD

}  // namespace quarn
