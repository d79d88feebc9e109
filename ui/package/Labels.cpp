/*
 * Maps the type infos of widgets, fonts, timing strategies, handlers and text commands to fixed
 * text labels, in five separate constant tables. The code is data only: a row holds the address of
 * a class's static type info and a string literal. Because only the address is taken, a row does
 * not depend on that type info having been constructed yet during static initialization.
 */
#include "ui/package/detail/Labels.h"

#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

// The label is not always the class name in capitals: ListBox goes by LIST. The array bound is
// written out, so a surplus row does not compile; raise the 14 together with a new row.
const TypeLabel WidgetTypeLabels[14] = {
    {&AreaInstance::s_TypeInfo, "AREAINST"},
    {&AutonomousAreaInstance::s_TypeInfo, "AUTONOMOUSAREAINST"},
    {&PageInstance::s_TypeInfo, "PAGEINST"},
    {&ButtonInstance::s_TypeInfo, "BUTTONINST"},
    {&CheckBoxInstance::s_TypeInfo, "CHECKBOXINST"},
    {&RadioButtonInstance::s_TypeInfo, "RADIOBUTTONINST"},
    {&Image::s_TypeInfo, "IMAGE"},
    {&RectShape::s_TypeInfo, "RECTSHAPE"},
    {&Text::s_TypeInfo, "TEXT"},
    {&EditBox::s_TypeInfo, "EDITBOX"},
    {&ListBox::s_TypeInfo, "LIST"},
    {&Placeholder::s_TypeInfo, "PLACEHOLDER"},
    {&Slider::s_TypeInfo, "SLIDER"},
    {&RichText::s_TypeInfo, "RICHTEXT"},
};

const TypeLabel FontTypeLabels[2] = {
    {&PixmapFont::s_TypeInfo, "Pixmap"},
    {&ExternalFont::s_TypeInfo, "External"},
};

// Unlike in the other tables, the labels here contain spaces, so they must be handled as whole
// strings.
const TypeLabel TimingStrategyTypeLabels[4] = {
    {&NoTimingStrategy::s_TypeInfo, "No time change"},
    {&TickTimingStrategy::s_TypeInfo, "Independent time"},
    {&SyncTimingStrategy::s_TypeInfo, "Synchronized with page"},
    {&EventTriggeredTimingStrategy::s_TypeInfo, "Event triggered"},
};

const TypeLabel HandlerTypeLabels[8] = {
    {&Handler::s_TypeInfo, "HANDLER"},
    {&DrawHandler::s_TypeInfo, "DRAW_HANDLER"},
    {&AreaHandler::s_TypeInfo, "AREA_HANDLER"},
    {&PageHandler::s_TypeInfo, "PAGE_HANDLER"},
    {&EventHandler::s_TypeInfo, "EVENT_HANDLER"},
    {&TextScrollerDrawHandler::s_TypeInfo, "TEXTSCROLLER_DRAW_HANDLER"},
    {&TextScrollerEventHandler::s_TypeInfo, "TEXTSCROLLER_EVENT_HANDLER"},
    {&TextScrollerPageHandler::s_TypeInfo, "TEXTSCROLLER_PAGE_HANDLER"},
};

// A label is the class name without its TextCommand ending, so TextStringTextCommand becomes
// TextString.
const TypeLabel TextCommandTypeLabels[17] = {
    {&FontTextCommand::s_TypeInfo, "Font"},
    {&ColorTextCommand::s_TypeInfo, "Color"},
    {&OpacityShadowTextCommand::s_TypeInfo, "OpacityShadow"},
    {&OpacityTextCommand::s_TypeInfo, "Opacity"},
    {&BoldTextCommand::s_TypeInfo, "Bold"},
    {&ItalicTextCommand::s_TypeInfo, "Italic"},
    {&UnderlineTextCommand::s_TypeInfo, "Underline"},
    {&TextStringTextCommand::s_TypeInfo, "TextString"},
    {&FontHeightTextCommand::s_TypeInfo, "FontHeight"},
    {&ShadowColorTextCommand::s_TypeInfo, "ShadowColor"},
    {&ShadowOffsetXTextCommand::s_TypeInfo, "ShadowOffsetX"},
    {&ShadowOffsetYTextCommand::s_TypeInfo, "ShadowOffsetY"},
    {&OffsetXTextCommand::s_TypeInfo, "OffsetX"},
    {&OffsetYTextCommand::s_TypeInfo, "OffsetY"},
    {&TrackingTextCommand::s_TypeInfo, "Tracking"},
    {&AreaInstanceTextCommand::s_TypeInfo, "AreaInstance"},
    {&InterpolationTextCommand::s_TypeInfo, "Interpolation"},
};

}  // namespace quarn
