#pragma once
// The visitor interfaces: one visit per visitable framework class, in one
// fixed order, each doing nothing in the base. A visitor that leaves a
// class's visit alone does nothing for objects of that class: falling back
// to the base class's visit and walking into children are what derived
// visitors add, by forwarding explicitly.
//
// The constant interface has one visit more than the mutable one: user-data
// containers are only ever read by visitors.
namespace quarn {

// X(Class) for every visit common to both interfaces, in declaration order;
// the container's visit of the constant interface goes between
// StringResourceExternalId and Action; the id's own visit follows StringResource.
#define QUARN_VISITS_HEAD(X)                                                                                       \
    X(NamedObject) X(UserData) X(Package) X(Widget) X(TextBase) X(Text) X(RichText) X(Image) X(RectShape)          \
    X(ListBox) X(EditBox) X(Placeholder) X(Slider) X(AreaInstance) X(AutonomousAreaInstance) X(ButtonInstance)     \
    X(CheckBoxInstance) X(RadioButtonInstance) X(PageInstance) X(Area) X(AreaLinkTags) X(Page) X(Button)           \
    X(CheckBox) X(Cursor) X(Element) X(Keyframe) X(State) X(RotationState) X(PosState) X(ScaleState) X(RectState)  \
    X(TextBaseState) X(TextState) X(RichTextState) X(ImageState) X(RectShapeState) X(Focusable) X(PageFocusable)   \
    X(Checkable) X(Radioable) X(AreaLink) X(FullLink) X(Material) X(Texture) X(AreaHandler) X(PageHandler)         \
    X(DrawHandler) X(EventHandler) X(Font) X(PixmapFont) X(ExternalFont) X(FontFamily) X(TextCommand)              \
    X(FontTextCommand) X(ColorTextCommand) X(OpacityShadowTextCommand) X(OpacityTextCommand) X(BoldTextCommand)    \
    X(ItalicTextCommand) X(UnderlineTextCommand) X(TextStringTextCommand) X(FontHeightTextCommand)                 \
    X(ShadowColorTextCommand) X(ShadowOffsetXTextCommand) X(ShadowOffsetYTextCommand) X(OffsetXTextCommand)        \
    X(OffsetYTextCommand) X(TrackingTextCommand) X(AreaInstanceTextCommand) X(InterpolationTextCommand)            \
    X(StringTable) X(StringResource)
#define QUARN_VISITS_TAIL(X)                                                                                       \
    X(Action) X(ActionCaller) X(ActionExecuter) X(ActionExecuterEvent) X(ActionExecuterInputable)                  \
    X(ActionExecuterFocusable) X(ActionExecuterPage) X(ActionExecuterEditbox) X(ActionExecuterListbox)             \
    X(ActionExecuterPageInstance) X(ActionExecuterSlider) X(UserDataItem) X(GenericObjectTable) X(GenericObject)   \
    X(TickTimingStrategy) X(NoTimingStrategy) X(EventTriggeredTimingStrategy) X(SyncTimingStrategy)

#define QUARN_VISIT_DECLARE_CLASS(Class) class Class;
QUARN_VISITS_HEAD(QUARN_VISIT_DECLARE_CLASS)
QUARN_VISITS_TAIL(QUARN_VISIT_DECLARE_CLASS)
class VariantContainer;
#undef QUARN_VISIT_DECLARE_CLASS
struct StringResourceExternalId;

class ConstVisitor {
public:
    virtual ~ConstVisitor() = default;
#define QUARN_VISIT_CONST(Class) \
    virtual void Visit(const Class&) {}
    QUARN_VISITS_HEAD(QUARN_VISIT_CONST)
    virtual void Visit(const StringResourceExternalId&) {}
    virtual void Visit(const VariantContainer&) {}
    QUARN_VISITS_TAIL(QUARN_VISIT_CONST)
#undef QUARN_VISIT_CONST
};

class Visitor {
public:
    virtual ~Visitor() = default;
#define QUARN_VISIT_MUTABLE(Class) \
    virtual void Visit(Class&) {}
    QUARN_VISITS_HEAD(QUARN_VISIT_MUTABLE)
    virtual void Visit(StringResourceExternalId&) {}
    QUARN_VISITS_TAIL(QUARN_VISIT_MUTABLE)
#undef QUARN_VISIT_MUTABLE
};

}  // namespace quarn

// The two Accept operations of a visitable class: one call of the visit for
// the class itself.
#define QUARN_ACCEPT()                                                                     \
    void Accept(::quarn::ConstVisitor& visitor) const override { visitor.Visit(*this); } \
    void Accept(::quarn::Visitor& visitor) override { visitor.Visit(*this); }
