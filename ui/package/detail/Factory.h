/*
 * Object creation works in two levels. The specialised factories hold virtual creators that return
 * a newly made object and keep no record of it; those that make one of several classes also have a
 * Create that picks by type. Above them a single Factory, reached through a static pointer, owns
 * one of each specialised factory and passes requests down. Requests that name a widget or area
 * class first go through association tables that give the matching state, element or executer
 * class. Factory::Create or CreateDefault has to run before Get is of use, and Destroy ends the
 * life of the instance together with its factories.
 */
#pragma once
// Every framework object is made by a factory, so that whoever embeds the
// framework can put its own subclasses in place of the core classes. The
// framework factory owns the specialised factories, forwards each request to
// one of them and knows which element, state and executer classes go with a
// widget or area class.
#include <cstdint>

#include "ui/core/Core.h"
#include "ui/package/detail/Package.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

// A forward declaration is enough because the loader is passed here just as a pointer. Code that
// calls the loader or deletes it must include the full definition.
class BaseLoadVisitor;

// Makes the executers that run actions. Every creator returns the base ActionExecuter pointer, so
// callers do not depend on the concrete class and an override may return any subclass.
class ActionExecuterFactory {
    QUARN_HOOK_OPERATORS()

public:
    ActionExecuterFactory();
    ActionExecuterFactory(const ActionExecuterFactory&) = delete;
    ActionExecuterFactory& operator=(const ActionExecuterFactory&) = delete;
    // The type names the executer class itself. To start from an area or widget class, use
    // Factory::CreateAreaExecuter or Factory::CreateElementExecuter, which look up the executer
    // class first.
    virtual ActionExecuter* Create(const TypeInfo* type);
    // Virtual because Factory holds the specialised factories by these base types: destroying an
    // embedder's subclass through such a pointer would otherwise be undefined behaviour. The same
    // holds for the other factories here.
    virtual ~ActionExecuterFactory() = default;
    virtual ActionExecuter* CreateActionExecuter() { return new ActionExecuter(); }
    virtual ActionExecuter* CreateActionExecuterEvent() { return new ActionExecuterEvent(); }
    virtual ActionExecuter* CreateActionExecuterInputable() { return new ActionExecuterInputable(); }
    virtual ActionExecuter* CreateActionExecuterFocusable() { return new ActionExecuterFocusable(); }
    virtual ActionExecuter* CreateActionExecuterPage() { return new ActionExecuterPage(); }
    virtual ActionExecuter* CreateActionExecuterPageInstance() { return new ActionExecuterPageInstance(); }
    virtual ActionExecuter* CreateActionExecuterListbox() { return new ActionExecuterListbox(); }
    virtual ActionExecuter* CreateActionExecuterEditbox() { return new ActionExecuterEditbox(); }
    virtual ActionExecuter* CreateActionExecuterSlider() { return new ActionExecuterSlider(); }

private:
    // Entries are plain function pointers that receive the factory as an argument, so an entry can
    // call a virtual creator on it and reach an override. The table is private and has no adder: a
    // subclass replaces a core class by overriding its creator, and supports a further type by
    // overriding Create.
    CreatorTable<ActionExecuter* (*)(ActionExecuterFactory&)> m_Creators;
};

// The type given to Create is a state class, while Factory::CreateState takes a widget class and
// finds the state class in m_StateTable. Mixing up the two arguments compiles, since both are
// TypeInfo pointers.
class StateFactory {
    QUARN_HOOK_OPERATORS()

public:
    StateFactory();
    StateFactory(const StateFactory&) = delete;
    StateFactory& operator=(const StateFactory&) = delete;
    virtual State* Create(const TypeInfo* type);
    virtual ~StateFactory() = default;
    virtual State* CreateImageState() { return new ImageState(); }
    virtual State* CreateTextState() { return new TextState(); }
    virtual State* CreateRectShapeState() { return new RectShapeState(); }
    virtual State* CreateScaleState() { return new ScaleState(); }
    virtual State* CreateRectState() { return new RectState(); }
    virtual State* CreateRichTextState() { return new RichTextState(); }

private:
    CreatorTable<State* (*)(StateFactory&)> m_Creators;
};

// Each creator binds the element and the widget it shows to each other.
class ElementFactory {
    QUARN_HOOK_OPERATORS()

public:
    ElementFactory();
    ElementFactory(const ElementFactory&) = delete;
    ElementFactory& operator=(const ElementFactory&) = delete;
    // The widget is needed at creation because the creators bind the new element to it before
    // returning. It must therefore exist first, which is why Factory::CreateElement makes a widget
    // as well as an element.
    virtual Element* Create(const TypeInfo* type, Widget* widget);
    virtual ~ElementFactory() = default;
    virtual Element* CreateElement(Widget* widget) { return Bind(new Element(), widget); }
    virtual Element* CreateFocusable(Widget* widget) { return Bind(new Focusable(), widget); }
    virtual Element* CreatePageFocusable(Widget* widget) { return Bind(new PageFocusable(), widget); }
    virtual Element* CreateCheckable(Widget* widget) { return Bind(new Checkable(), widget); }
    virtual Element* CreateRadioable(Widget* widget) { return Bind(new Radioable(), widget); }

protected:
    // Protected so that a subclass can use it in its own creators. An override that returns a new
    // element without calling Bind leaves element and widget unconnected. It returns the element
    // so that a creator can make, bind and return in one expression.
    static Element* Bind(Element* element, Widget* widget);

private:
    // Unlike the tables of the other factories, the entries take the widget as a second argument,
    // so that it reaches the creator that binds it.
    CreatorTable<Element* (*)(ElementFactory&, Widget*)> m_Creators;
};

// Makes areas by area class. An area made here belongs to no package yet; Package::AttachArea puts
// one on a package's list.
class AreaFactory {
    QUARN_HOOK_OPERATORS()

public:
    AreaFactory();
    AreaFactory(const AreaFactory&) = delete;
    AreaFactory& operator=(const AreaFactory&) = delete;
    virtual Area* Create(const TypeInfo* type);
    virtual ~AreaFactory() = default;
    virtual Area* CreateArea() { return new Area(); }
    virtual Area* CreateButton() { return new Button(); }
    virtual Area* CreateCursor() { return new Cursor(); }
    virtual Area* CreatePage() { return new Page(); }
    virtual Area* CreateCheckBox() { return new CheckBox(); }

private:
    CreatorTable<Area* (*)(AreaFactory&)> m_Creators;
};

// Besides widgets, this factory makes materials and textures. Those two have creators of their own
// return types and do not fit m_Creators, whose entries return a Widget, so they are reached by
// their own methods and not through Create.
class WidgetFactory {
    QUARN_HOOK_OPERATORS()

public:
    WidgetFactory();
    WidgetFactory(const WidgetFactory&) = delete;
    WidgetFactory& operator=(const WidgetFactory&) = delete;
    virtual Widget* Create(const TypeInfo* type);
    virtual ~WidgetFactory() = default;
    virtual Material* CreateMaterial() { return new Material(); }
    // The core has no texture class: whoever embeds the framework overrides
    // this. Here: none, with a message.
    virtual Texture* CreateTexture();
    virtual Widget* CreateImage() { return new Image(); }
    virtual Widget* CreateText() { return new Text(); }
    virtual Widget* CreateRectShape() { return new RectShape(); }
    virtual Widget* CreatePlaceholder() { return new Placeholder(); }
    virtual Widget* CreateRichText() { return new RichText(); }
    virtual Widget* CreateButtonInstance() { return new ButtonInstance(); }
    virtual Widget* CreateCheckBoxInstance() { return new CheckBoxInstance(); }
    virtual Widget* CreateRadioButtonInstance() { return new RadioButtonInstance(); }
    virtual Widget* CreateAreaInstance() { return new AreaInstance(); }
    virtual Widget* CreateAutonomousAreaInstance() { return new AutonomousAreaInstance(); }
    virtual Widget* CreatePageInstance() { return new PageInstance(); }
    // The one creator in this class that passes constructor arguments. An embedder's list box that
    // should start out like the core one has to hand the same three values to its base.
    virtual Widget* CreateListBox() { return new ListBox(0, 1, 0); }
    virtual Widget* CreateEditBox() { return new EditBox(); }
    virtual Widget* CreateSlider() { return new Slider(); }

private:
    CreatorTable<Widget* (*)(WidgetFactory&)> m_Creators;
};

// Has no creator table: the two visitors need different arguments, so they cannot share one
// creator signature and are requested by method and not by type.
class VisitorFactory {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~VisitorFactory() = default;
    // The pass that fits text boxes to their texts.
    virtual Visitor* CreateTextBaseBoxCompatibilityVisitor(int32_t value);
    // A binary package loader over the package.
    virtual BaseLoadVisitor* CreateLoadVisitor(Package* package, const FileName* baseName, PackageList* packages);
};

class GenericObjectFactory {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~GenericObjectFactory() = default;
    virtual GenericObject* CreateGenericObject() { return new GenericObject(); }
    virtual GenericObjectTable* CreateGenericObjectTable() { return new GenericObjectTable(); }
};

class StringFactory {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~StringFactory() = default;
    virtual StringTable* CreateStringTable() { return new StringTable(); }
    virtual StringResource* CreateStringResource() { return new StringResource(); }
};

class KeyframeFactory {
    QUARN_HOOK_OPERATORS()

public:
    // The state comes in ready made, because this factory does not know which state class suits a
    // widget. Factory::CreateKeyframe settles that through m_StateTable before it gets here.
    virtual ~KeyframeFactory() = default;
    // The keyframe holds the state.
    virtual Keyframe* CreateKeyframe(State* state) { return new Keyframe(state); }
};

class PackageFactory {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~PackageFactory() = default;
    // An override may answer none. Engine::LoadPackage then returns none as well and leaves its
    // error code untouched, so its callers cannot rely on the code alone.
    virtual Package* CreatePackage() { return new Package(); }
};

class SerializerFactory {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~SerializerFactory() = default;
    // No archive bound: the user sets it.
    virtual ReadSerializer* CreateSerializer() { return new BinaryReadSerializer(); }
    // A second reader behind the same ReadSerializer interface, so the code that reads can be
    // given either one without changing.
    virtual ReadSerializer* CreateInvertSerializer() { return new BinaryInvertReadSerializer(); }
};

// Has seventeen command creators, the same number as the entries of TextCommandTypeLabels in
// Labels.h. When adding a command class, check that list too, or the tools have no label for it.
class TextCommandFactory {
    QUARN_HOOK_OPERATORS()

public:
    TextCommandFactory();
    TextCommandFactory(const TextCommandFactory&) = delete;
    TextCommandFactory& operator=(const TextCommandFactory&) = delete;
    virtual TextCommand* Create(const TypeInfo* type);
    virtual ~TextCommandFactory() = default;
    virtual TextCommand* CreateFontTextCommand() { return new FontTextCommand(); }
    virtual TextCommand* CreateColorTextCommand() { return new ColorTextCommand(); }
    virtual TextCommand* CreateOpacityShadowTextCommand() { return new OpacityShadowTextCommand(); }
    virtual TextCommand* CreateOpacityTextCommand() { return new OpacityTextCommand(); }
    virtual TextCommand* CreateBoldTextCommand() { return new BoldTextCommand(); }
    virtual TextCommand* CreateItalicTextCommand() { return new ItalicTextCommand(); }
    virtual TextCommand* CreateUnderlineTextCommand() { return new UnderlineTextCommand(); }
    virtual TextCommand* CreateTextStringTextCommand() { return new TextStringTextCommand(); }
    virtual TextCommand* CreateFontHeightTextCommand() { return new FontHeightTextCommand(); }
    virtual TextCommand* CreateShadowColorTextCommand() { return new ShadowColorTextCommand(); }
    virtual TextCommand* CreateShadowOffsetXTextCommand() { return new ShadowOffsetXTextCommand(); }
    virtual TextCommand* CreateShadowOffsetYTextCommand() { return new ShadowOffsetYTextCommand(); }
    virtual TextCommand* CreateOffsetXTextCommand() { return new OffsetXTextCommand(); }
    virtual TextCommand* CreateOffsetYTextCommand() { return new OffsetYTextCommand(); }
    virtual TextCommand* CreateTrackingTextCommand() { return new TrackingTextCommand(); }
    virtual TextCommand* CreateAreaInstanceTextCommand() { return new AreaInstanceTextCommand(); }
    virtual TextCommand* CreateInterpolationTextCommand() { return new InterpolationTextCommand(); }

private:
    CreatorTable<TextCommand* (*)(TextCommandFactory&)> m_Creators;
};

// A step run on a material after it loaded.
class LoadingPostProcess {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~LoadingPostProcess() = default;
    // Receives the material as a plain pointer and returns nothing, so a step changes the material
    // in place and has no result by which to report a failure.
    virtual void Process(Material* material) = 0;
};

// Both creators answer none in the core.
class LoadingPostProcessFactory {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~LoadingPostProcessFactory() = default;
    // Requested as kind 1 through Factory::CreateLoadingPostProcess, and the material texture
    // creator below as kind 0: the declaration order here is the reverse of the kind numbers.
    // Callers must accept none and go on without a step.
    virtual LoadingPostProcess* CreateFontTexturePostProcess() { return nullptr; }
    virtual LoadingPostProcess* CreateMaterialTexturePostProcess() { return nullptr; }
};

class HandlerFactory {
    QUARN_HOOK_OPERATORS()

public:
    HandlerFactory();
    HandlerFactory(const HandlerFactory&) = delete;
    HandlerFactory& operator=(const HandlerFactory&) = delete;
    virtual Handler* Create(const TypeInfo* type);
    virtual ~HandlerFactory() = default;
    // The three handler creators pass 1 to the constructor. An override that makes a subclass has
    // to supply that argument itself.
    virtual Handler* CreateAreaHandler() { return new AreaHandler(1); }
    virtual Handler* CreateDrawHandler() { return new DrawHandler(1); }
    virtual Handler* CreatePageHandler() { return new PageHandler(1); }

private:
    CreatorTable<Handler* (*)(HandlerFactory&)> m_Creators;
};

// The private constructor and the deleted copying leave the static members as the way to get an
// instance. Most creation methods are not virtual: to change what they make, pass a different
// specialised factory to Create instead of deriving from this class.
class Factory {
    QUARN_HOOK_OPERATORS()

public:
    // Takes the fourteen factories (in field order) and makes the instance;
    // fills the factory services of the layers below. A previous instance
    // is destroyed first.
    static Factory* Create(PackageFactory* packages, AreaFactory* areas, ElementFactory* elements,
                           KeyframeFactory* keyframes, StateFactory* states, WidgetFactory* widgets,
                           VisitorFactory* visitors, ActionExecuterFactory* executers, SerializerFactory* serializers,
                           TextCommandFactory* textCommands, StringFactory* strings,
                           LoadingPostProcessFactory* postProcesses, HandlerFactory* handlers,
                           GenericObjectFactory* genericObjects);
    // The fourteen core factories.
    static Factory* CreateDefault();
    // Returns the pointer as it is and creates nothing. A pointer kept from here dangles after
    // Destroy, and also after another Create, which destroys the previous instance.
    static Factory* Get() { return s_pInstance; }
    // Destroys the instance and the factories it owns; clears the services.
    static void Destroy();

    // A copy would hold the same fourteen factory pointers, and both instances would then destroy
    // them.
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;
    virtual ~Factory();
    // The one creation method that is virtual on this class itself, as none of the fourteen
    // factories has a creator for groups.
    virtual EngineObjectGroup* CreateEngineObjectGroup();

    Package* CreatePackage();
    Area* CreateArea(const TypeInfo* type);
    // The element class of the widget class, the widget with its state, the
    // element bound to it; none (and nothing made) without an element class.
    Element* CreateElement(const TypeInfo* widgetType);
    // The widget with a new state of the state class of its own type.
    Widget* CreateWidget(const TypeInfo* widgetType);
    // A keyframe holding a new state of the widget class's state class.
    Keyframe* CreateKeyframe(const TypeInfo* widgetType);
    // The argument is the widget class, not the state class. For example, a request for Image has
    // to be translated by m_StateTable into its state class before the state factory can make
    // anything.
    State* CreateState(const TypeInfo* widgetType);
    ActionExecuter* CreateExecuter(const TypeInfo* type);
    ActionExecuter* CreateAreaExecuter(const TypeInfo* areaType);
    // Keyed by the widget class that the element shows, not by the element class, like the element
    // lookup in CreateElement.
    ActionExecuter* CreateElementExecuter(const TypeInfo* widgetType);
    Material* CreateMaterial();
    // Gives none unless the widget factory in use overrides CreateTexture, so callers have to
    // check the result.
    Texture* CreateTexture();
    BaseLoadVisitor* CreateLoadVisitor(Package* package, const FileName* baseName, PackageList* packages);
    TextCommand* CreateTextCommand(const TypeInfo* type);
    StringTable* CreateStringTable();
    StringResource* CreateStringResource();
    GenericObjectTable* CreateGenericObjectTable();
    GenericObject* CreateGenericObject();
    ReadSerializer* CreateSerializer();
    ReadSerializer* CreateInvertSerializer();
    // Kind 0: material textures, 1: font textures; any other kind gives none.
    LoadingPostProcess* CreateLoadingPostProcess(int32_t kind);
    Handler* CreateHandler(const TypeInfo* type);
    // Through the action server: the kind's action, a plain one for an
    // unknown kind; none without an action server.
    Action* CreateAction(Id key);
    // The name is reduced to its Id and the spelling is lost. As an unknown kind gives a plain
    // action, a misspelt name is not answered with none: the caller gets an action, just not the
    // intended one.
    Action* CreateActionByName(const char* name) { return CreateAction(HashName(name)); }

    // The factory stays owned by this instance. Callers must not delete it or keep the pointer
    // beyond Destroy.
    WidgetFactory* GetWidgetFactory() const { return m_pWidgets; }
    VisitorFactory* GetVisitorFactory() const { return m_pVisitors; }

private:
    // The fourteen parameters all have different types, so swapped arguments do not compile. A
    // further factory needs a parameter here and in Create, a field, a default in CreateDefault
    // and its destruction.
    Factory(PackageFactory* packages, AreaFactory* areas, ElementFactory* elements, KeyframeFactory* keyframes,
            StateFactory* states, WidgetFactory* widgets, VisitorFactory* visitors, ActionExecuterFactory* executers,
            SerializerFactory* serializers, TextCommandFactory* textCommands, StringFactory* strings,
            LoadingPostProcessFactory* postProcesses, HandlerFactory* handlers, GenericObjectFactory* genericObjects);
    // The shared lookup step of the four association tables: it takes a widget or area class and
    // gives the class that goes with it. Callers must be ready for none, as CreateElement is for a
    // widget class without an element class.
    static const TypeInfo* Associated(const TypeIndexedTable<const TypeInfo*>& table, const TypeInfo* type);

    // Owning raw pointers, in the same order as the parameters of Create. What the creators return
    // is not tracked here, so destroying the factories does not destroy the objects they made.
    PackageFactory* m_pPackages;
    AreaFactory* m_pAreas;
    ElementFactory* m_pElements;
    KeyframeFactory* m_pKeyframes;
    StateFactory* m_pStates;
    WidgetFactory* m_pWidgets;
    VisitorFactory* m_pVisitors;
    ActionExecuterFactory* m_pExecuters;
    SerializerFactory* m_pSerializers;
    TextCommandFactory* m_pTextCommands;
    StringFactory* m_pStrings;
    LoadingPostProcessFactory* m_pPostProcesses;
    HandlerFactory* m_pHandlers;
    GenericObjectFactory* m_pGenericObjects;
    // State, element and element executer tables are indexed by widget class, the area executer
    // table by area class. A new widget class that is to have its own element, state and executer
    // needs an entry in each of the three widget tables, besides creators in the specialised
    // factories.
    TypeIndexedTable<const TypeInfo*> m_StateTable;
    TypeIndexedTable<const TypeInfo*> m_ElementTable;
    TypeIndexedTable<const TypeInfo*> m_AreaExecuterTable;
    TypeIndexedTable<const TypeInfo*> m_ElementExecuterTable;

    static Factory* s_pInstance;
};

}  // namespace quarn
