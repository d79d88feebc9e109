#include "ui/text/TextCommand.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(TextCommand, EngineObject)
QUARN_DEFINE_TYPE_INFO(TextObjectCommand, TextCommand)
QUARN_DEFINE_TYPE_INFO(TextPropertyCommand, TextCommand)
#define QUARN_DEFINE_TEXT_COMMAND(Class, Base) \
    QUARN_DEFINE_TYPE_INFO(Class, Base)        \
    MemoryPool<Class> Class::s_Pool(1, 0, nullptr);
QUARN_DEFINE_TEXT_COMMAND(AreaInstanceTextCommand, TextObjectCommand)
QUARN_DEFINE_TEXT_COMMAND(TextStringTextCommand, TextObjectCommand)
QUARN_DEFINE_TEXT_COMMAND(BoldTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(ColorTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(FontHeightTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(FontTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(InterpolationTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(ItalicTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(OffsetXTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(OffsetYTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(OpacityShadowTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(OpacityTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(ShadowColorTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(ShadowOffsetXTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(ShadowOffsetYTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(TrackingTextCommand, TextPropertyCommand)
QUARN_DEFINE_TEXT_COMMAND(UnderlineTextCommand, TextPropertyCommand)
#undef QUARN_DEFINE_TEXT_COMMAND

}  // namespace quarn
