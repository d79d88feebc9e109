/*
 * Turns type records into objects and decides which helper classes belong to each widget or area
 * type. The type-dispatched factories fill m_Creators with forwarders when built, and their Create
 * looks up the forwarder for a TypeInfo and calls it on the factory itself. Factory owns one
 * sub-factory of each kind and adds tables that lead from a widget or area type to its state,
 * element and executer classes. One instance is current at a time: Factory::Create installs it and
 * fills g_stFactoryServices with free functions that reach it, and Destroy takes both away.
 * Sub-factories may be null, in which case the matching calls return null.
 */
#include "ui/package/detail/Factory.h"

#include "ui/package/detail/BinaryLoadVisitor.h"

#include "engine/foundation/debug/DBG.h"
#include "ui/core/Core.h"
#include "ui/package/detail/Duplication.h"
#include "ui/package/detail/Engine.h"
#include "ui/package/detail/StringServer.h"

namespace quarn {

Factory* Factory::s_pInstance = nullptr;

// --- the type-dispatched factories ---------------------------------------------

ActionExecuterFactory::ActionExecuterFactory() {
    using F = ActionExecuterFactory;
    // Each forwarder receives the factory as an argument and captures nothing, so the table holds
    // no pointer back to this object. ActionExecuter and ActionExecuterInputable appear in neither
    // executer table of Factory, so there they are made only when CreateExecuter is asked for them
    // by type.
    m_Creators.Register(ActionExecuter::s_TypeInfo, [](F& f) { return f.CreateActionExecuter(); });
    m_Creators.Register(ActionExecuterEvent::s_TypeInfo, [](F& f) { return f.CreateActionExecuterEvent(); });
    m_Creators.Register(ActionExecuterInputable::s_TypeInfo, [](F& f) { return f.CreateActionExecuterInputable(); });
    m_Creators.Register(ActionExecuterFocusable::s_TypeInfo, [](F& f) { return f.CreateActionExecuterFocusable(); });
    m_Creators.Register(ActionExecuterPage::s_TypeInfo, [](F& f) { return f.CreateActionExecuterPage(); });
    m_Creators.Register(ActionExecuterPageInstance::s_TypeInfo,
                        [](F& f) { return f.CreateActionExecuterPageInstance(); });
    m_Creators.Register(ActionExecuterListbox::s_TypeInfo, [](F& f) { return f.CreateActionExecuterListbox(); });
    m_Creators.Register(ActionExecuterEditbox::s_TypeInfo, [](F& f) { return f.CreateActionExecuterEditbox(); });
    m_Creators.Register(ActionExecuterSlider::s_TypeInfo, [](F& f) { return f.CreateActionExecuterSlider(); });
}

// Needs the executer class itself, not a widget or area type; Factory does that translation first.
// A type without a registered forwarder gives null.
ActionExecuter* ActionExecuterFactory::Create(const TypeInfo* type) {
    auto forwarder = m_Creators.Find(type);
    return forwarder ? forwarder(*this) : nullptr;
}

StateFactory::StateFactory() {
    using F = StateFactory;
    // These six classes are exactly the values used in the state table of the Factory constructor.
    // A new state class named there must be registered here too, or the lookup succeeds and the
    // creation still returns null.
    m_Creators.Register(ImageState::s_TypeInfo, [](F& f) { return f.CreateImageState(); });
    m_Creators.Register(TextState::s_TypeInfo, [](F& f) { return f.CreateTextState(); });
    m_Creators.Register(RectShapeState::s_TypeInfo, [](F& f) { return f.CreateRectShapeState(); });
    m_Creators.Register(ScaleState::s_TypeInfo, [](F& f) { return f.CreateScaleState(); });
    m_Creators.Register(RectState::s_TypeInfo, [](F& f) { return f.CreateRectState(); });
    m_Creators.Register(RichTextState::s_TypeInfo, [](F& f) { return f.CreateRichTextState(); });
}

State* StateFactory::Create(const TypeInfo* type) {
    auto forwarder = m_Creators.Find(type);
    return forwarder ? forwarder(*this) : nullptr;
}

ElementFactory::ElementFactory() {
    using F = ElementFactory;
    // Element forwarders carry the widget as a second argument, because an element is made for a
    // widget that already exists.
    m_Creators.Register(Element::s_TypeInfo, [](F& f, Widget* w) { return f.CreateElement(w); });
    m_Creators.Register(Focusable::s_TypeInfo, [](F& f, Widget* w) { return f.CreateFocusable(w); });
    m_Creators.Register(PageFocusable::s_TypeInfo, [](F& f, Widget* w) { return f.CreatePageFocusable(w); });
    m_Creators.Register(Checkable::s_TypeInfo, [](F& f, Widget* w) { return f.CreateCheckable(w); });
    m_Creators.Register(Radioable::s_TypeInfo, [](F& f, Widget* w) { return f.CreateRadioable(w); });
}

// On an unregistered type the widget is left untouched and null is returned, so the caller still
// has to dispose of it, as Factory::CreateElement does.
Element* ElementFactory::Create(const TypeInfo* type, Widget* widget) {
    auto forwarder = m_Creators.Find(type);
    return forwarder ? forwarder(*this, widget) : nullptr;
}

// Returns the element it was given, so that making and binding can be written as one expression.
// The element must not be null, since it is dereferenced at once.
Element* ElementFactory::Bind(Element* element, Widget* widget) {
    element->SetWidget(widget);
    return element;
}

AreaFactory::AreaFactory() {
    using F = AreaFactory;
    // The same five area types are the keys of the area executer table in the Factory constructor.
    // A new area type needs an entry in both places, or CreateAreaExecuter returns null for it.
    m_Creators.Register(Area::s_TypeInfo, [](F& f) { return f.CreateArea(); });
    m_Creators.Register(Button::s_TypeInfo, [](F& f) { return f.CreateButton(); });
    m_Creators.Register(Cursor::s_TypeInfo, [](F& f) { return f.CreateCursor(); });
    m_Creators.Register(Page::s_TypeInfo, [](F& f) { return f.CreatePage(); });
    m_Creators.Register(CheckBox::s_TypeInfo, [](F& f) { return f.CreateCheckBox(); });
}

Area* AreaFactory::Create(const TypeInfo* type) {
    auto forwarder = m_Creators.Find(type);
    return forwarder ? forwarder(*this) : nullptr;
}

WidgetFactory::WidgetFactory() {
    using F = WidgetFactory;
    // These fourteen widget types are also the keys of the state, element and element executer
    // tables in the Factory constructor. A type registered only here can be made by CreateWidget,
    // but it gets a null state, and CreateElement returns null for it.
    m_Creators.Register(Image::s_TypeInfo, [](F& f) { return f.CreateImage(); });
    m_Creators.Register(Text::s_TypeInfo, [](F& f) { return f.CreateText(); });
    m_Creators.Register(RectShape::s_TypeInfo, [](F& f) { return f.CreateRectShape(); });
    m_Creators.Register(Placeholder::s_TypeInfo, [](F& f) { return f.CreatePlaceholder(); });
    m_Creators.Register(RichText::s_TypeInfo, [](F& f) { return f.CreateRichText(); });
    m_Creators.Register(ButtonInstance::s_TypeInfo, [](F& f) { return f.CreateButtonInstance(); });
    m_Creators.Register(CheckBoxInstance::s_TypeInfo, [](F& f) { return f.CreateCheckBoxInstance(); });
    m_Creators.Register(RadioButtonInstance::s_TypeInfo, [](F& f) { return f.CreateRadioButtonInstance(); });
    m_Creators.Register(AreaInstance::s_TypeInfo, [](F& f) { return f.CreateAreaInstance(); });
    m_Creators.Register(AutonomousAreaInstance::s_TypeInfo, [](F& f) { return f.CreateAutonomousAreaInstance(); });
    m_Creators.Register(PageInstance::s_TypeInfo, [](F& f) { return f.CreatePageInstance(); });
    m_Creators.Register(ListBox::s_TypeInfo, [](F& f) { return f.CreateListBox(); });
    m_Creators.Register(EditBox::s_TypeInfo, [](F& f) { return f.CreateEditBox(); });
    m_Creators.Register(Slider::s_TypeInfo, [](F& f) { return f.CreateSlider(); });
}

Widget* WidgetFactory::Create(const TypeInfo* type) {
    auto forwarder = m_Creators.Find(type);
    return forwarder ? forwarder(*this) : nullptr;
}

// Placeholder for builds that supply no texture class: it logs and returns null, and
// Factory::CreateTexture and ServiceCreateTexture pass that null on to their callers.
Texture* WidgetFactory::CreateTexture() {
    DBG_fn_vError("quarn: the widget factory has no texture class; the embedding must supply CreateTexture\n");
    return nullptr;
}

TextCommandFactory::TextCommandFactory() {
    using F = TextCommandFactory;
    // Text commands have no companion classes, so this registration is all that a new command type
    // needs in this file.
    m_Creators.Register(FontTextCommand::s_TypeInfo, [](F& f) { return f.CreateFontTextCommand(); });
    m_Creators.Register(ColorTextCommand::s_TypeInfo, [](F& f) { return f.CreateColorTextCommand(); });
    m_Creators.Register(OpacityShadowTextCommand::s_TypeInfo, [](F& f) { return f.CreateOpacityShadowTextCommand(); });
    m_Creators.Register(OpacityTextCommand::s_TypeInfo, [](F& f) { return f.CreateOpacityTextCommand(); });
    m_Creators.Register(BoldTextCommand::s_TypeInfo, [](F& f) { return f.CreateBoldTextCommand(); });
    m_Creators.Register(ItalicTextCommand::s_TypeInfo, [](F& f) { return f.CreateItalicTextCommand(); });
    m_Creators.Register(UnderlineTextCommand::s_TypeInfo, [](F& f) { return f.CreateUnderlineTextCommand(); });
    m_Creators.Register(TextStringTextCommand::s_TypeInfo, [](F& f) { return f.CreateTextStringTextCommand(); });
    m_Creators.Register(FontHeightTextCommand::s_TypeInfo, [](F& f) { return f.CreateFontHeightTextCommand(); });
    m_Creators.Register(ShadowColorTextCommand::s_TypeInfo, [](F& f) { return f.CreateShadowColorTextCommand(); });
    m_Creators.Register(ShadowOffsetXTextCommand::s_TypeInfo, [](F& f) { return f.CreateShadowOffsetXTextCommand(); });
    m_Creators.Register(ShadowOffsetYTextCommand::s_TypeInfo, [](F& f) { return f.CreateShadowOffsetYTextCommand(); });
    m_Creators.Register(OffsetXTextCommand::s_TypeInfo, [](F& f) { return f.CreateOffsetXTextCommand(); });
    m_Creators.Register(OffsetYTextCommand::s_TypeInfo, [](F& f) { return f.CreateOffsetYTextCommand(); });
    m_Creators.Register(TrackingTextCommand::s_TypeInfo, [](F& f) { return f.CreateTrackingTextCommand(); });
    m_Creators.Register(AreaInstanceTextCommand::s_TypeInfo, [](F& f) { return f.CreateAreaInstanceTextCommand(); });
    m_Creators.Register(InterpolationTextCommand::s_TypeInfo, [](F& f) { return f.CreateInterpolationTextCommand(); });
}

TextCommand* TextCommandFactory::Create(const TypeInfo* type) {
    auto forwarder = m_Creators.Find(type);
    return forwarder ? forwarder(*this) : nullptr;
}

HandlerFactory::HandlerFactory() {
    using F = HandlerFactory;
    m_Creators.Register(AreaHandler::s_TypeInfo, [](F& f) { return f.CreateAreaHandler(); });
    m_Creators.Register(DrawHandler::s_TypeInfo, [](F& f) { return f.CreateDrawHandler(); });
    m_Creators.Register(PageHandler::s_TypeInfo, [](F& f) { return f.CreatePageHandler(); });
}

// Same lookup as the other factories: the forwarder runs on this object, and an unregistered type
// gives null.
Handler* HandlerFactory::Create(const TypeInfo* type) {
    auto forwarder = m_Creators.Find(type);
    return forwarder ? forwarder(*this) : nullptr;
}

// --- the framework factory -------------------------------------------------------

namespace {
// One row of a lookup table: key is the widget or area type asked about, value is the class to
// create for it.
struct Association {
    const TypeInfo* key;
    const TypeInfo* value;
};

// The position is the type's index plus one, so a key with index 4 is stored in cell 5. If a key
// appears twice, the later row replaces the earlier one.
void Fill(TypeIndexedTable<const TypeInfo*>& table, const Association* pairs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) table.Cell(pairs[i].key->GetIndex() + 1u) = pairs[i].value;
}

// The service functions look up the current instance on each call instead of keeping a pointer, so
// they follow a replaced factory and return null when there is none.
Texture* ServiceCreateTexture() { return Factory::Get() ? Factory::Get()->CreateTexture() : nullptr; }
ReadSerializer* ServiceCreateSerializer() { return Factory::Get() ? Factory::Get()->CreateSerializer() : nullptr; }
Material* ServiceCreateMaterial() { return Factory::Get() ? Factory::Get()->CreateMaterial() : nullptr; }
TextCommand* ServiceCreateTextCommand(const TypeInfo* type) {
    return Factory::Get() ? Factory::Get()->CreateTextCommand(type) : nullptr;
}
// Hands out the address of the entry's own text, not a new string, so the caller must not delete
// it. An unknown id and an absent string server both give null.
const WString* ServiceFindString(const StringResourceExternalId& id) {
    const StringResource* entry = StringServer::Get() ? StringServer::Get()->FindString(id) : nullptr;
    return entry ? &entry->GetText() : nullptr;
}
StringResource* ServiceFindStringResource(const StringResourceExternalId& id) {
    return StringServer::Get() ? StringServer::Get()->FindString(id) : nullptr;
}
// Needs the engine as well as the manager, because the manager is given the list of loaded
// packages to work with. If either is absent, no copy is made.
AreaLink* ServiceCreateItemCopy(const AreaLink& templateLink) {
    DuplicateAreaManager* manager = DuplicateAreaManager::Get();
    Engine* engine = Engine::Get();
    if (!manager || !engine) return nullptr;
    return manager->CreateItemCopy(templateLink, engine->GetPackages());
}
// Falls back to a plain delete when the manager is gone, which is the case once the Engine
// destructor has cleared it; otherwise the manager handles the link.
void ServiceDestroyItemCopy(AreaLink* link) {
    if (DuplicateAreaManager* manager = DuplicateAreaManager::Get())
        manager->DestroyItemCopy(link);
    else
        delete link;
}
// The post-process object serves one material and is deleted right after. A kind that
// CreateLoadingPostProcess does not know leaves the material unchanged.
void ServicePostProcessMaterial(int32_t kind, Material* material) {
    LoadingPostProcess* post = Factory::Get() ? Factory::Get()->CreateLoadingPostProcess(kind) : nullptr;
    if (!post) return;
    post->Process(material);
    delete post;
}
}  // namespace

// Takes ownership of the sub-factories, which the destructor deletes. Any of them may be null,
// since the creation methods test the pointer before using it.
Factory::Factory(PackageFactory* packages, AreaFactory* areas, ElementFactory* elements, KeyframeFactory* keyframes,
                 StateFactory* states, WidgetFactory* widgets, VisitorFactory* visitors,
                 ActionExecuterFactory* executers, SerializerFactory* serializers, TextCommandFactory* textCommands,
                 StringFactory* strings, LoadingPostProcessFactory* postProcesses, HandlerFactory* handlers,
                 GenericObjectFactory* genericObjects)
    : m_pPackages(packages),
      m_pAreas(areas),
      m_pElements(elements),
      m_pKeyframes(keyframes),
      m_pStates(states),
      m_pWidgets(widgets),
      m_pVisitors(visitors),
      m_pExecuters(executers),
      m_pSerializers(serializers),
      m_pTextCommands(textCommands),
      m_pStrings(strings),
      m_pPostProcesses(postProcesses),
      m_pHandlers(handlers),
      m_pGenericObjects(genericObjects),
      m_StateTable(nullptr, 0, nullptr),
      m_ElementTable(nullptr, 0, nullptr),
      m_AreaExecuterTable(nullptr, 0, nullptr),
      m_ElementExecuterTable(nullptr, 0, nullptr) {
    // Must stay ahead of the Fill calls below, which use each key's type index as its table
    // position.
    TypeInfo::InitTypeTable();
    // The nine instance and control types share ScaleState, while Image, Text, RichText, RectShape
    // and Placeholder each have a state class of their own.
    const TypeInfo* scale = &ScaleState::s_TypeInfo;
    const Association stateClasses[] = {
        {&Image::s_TypeInfo, &ImageState::s_TypeInfo},
        {&Text::s_TypeInfo, &TextState::s_TypeInfo},
        {&RichText::s_TypeInfo, &RichTextState::s_TypeInfo},
        {&RectShape::s_TypeInfo, &RectShapeState::s_TypeInfo},
        {&Placeholder::s_TypeInfo, &RectState::s_TypeInfo},
        {&AreaInstance::s_TypeInfo, scale},
        {&AutonomousAreaInstance::s_TypeInfo, scale},
        {&ButtonInstance::s_TypeInfo, scale},
        {&CheckBoxInstance::s_TypeInfo, scale},
        {&RadioButtonInstance::s_TypeInfo, scale},
        {&PageInstance::s_TypeInfo, scale},
        {&ListBox::s_TypeInfo, scale},
        {&EditBox::s_TypeInfo, scale},
        {&Slider::s_TypeInfo, scale},
    };
    const TypeInfo* element = &Element::s_TypeInfo;
    const TypeInfo* focusable = &Focusable::s_TypeInfo;
    // Seven types use the plain Element and the rest need a focusable kind. A CheckBoxInstance,
    // for example, gets a Checkable element here, a ScaleState from the table above and an
    // ActionExecuterFocusable from the element executer table below.
    const Association elementClasses[] = {
        {&Image::s_TypeInfo, element},
        {&Text::s_TypeInfo, element},
        {&RichText::s_TypeInfo, element},
        {&RectShape::s_TypeInfo, element},
        {&Placeholder::s_TypeInfo, element},
        {&AreaInstance::s_TypeInfo, element},
        {&AutonomousAreaInstance::s_TypeInfo, element},
        {&ButtonInstance::s_TypeInfo, focusable},
        {&CheckBoxInstance::s_TypeInfo, &Checkable::s_TypeInfo},
        {&RadioButtonInstance::s_TypeInfo, &Radioable::s_TypeInfo},
        {&PageInstance::s_TypeInfo, &PageFocusable::s_TypeInfo},
        {&ListBox::s_TypeInfo, focusable},
        {&EditBox::s_TypeInfo, focusable},
        {&Slider::s_TypeInfo, focusable},
    };
    const TypeInfo* event = &ActionExecuterEvent::s_TypeInfo;
    // Keyed by area type, not by widget type. Page is the only area with an executer class of its
    // own; the other four use the event executer.
    const Association areaExecuters[] = {
        {&Area::s_TypeInfo, event},
        {&Button::s_TypeInfo, event},
        {&CheckBox::s_TypeInfo, event},
        {&Cursor::s_TypeInfo, event},
        {&Page::s_TypeInfo, &ActionExecuterPage::s_TypeInfo},
    };
    const TypeInfo* focusExecuter = &ActionExecuterFocusable::s_TypeInfo;
    // Keyed by widget type, like the state and element tables. PageInstance is the widget here and
    // Page the area above, and they lead to different executer classes.
    const Association elementExecuters[] = {
        {&Image::s_TypeInfo, event},
        {&Text::s_TypeInfo, event},
        {&RichText::s_TypeInfo, event},
        {&RectShape::s_TypeInfo, event},
        {&Placeholder::s_TypeInfo, event},
        {&AreaInstance::s_TypeInfo, event},
        {&AutonomousAreaInstance::s_TypeInfo, event},
        {&ButtonInstance::s_TypeInfo, focusExecuter},
        {&CheckBoxInstance::s_TypeInfo, focusExecuter},
        {&RadioButtonInstance::s_TypeInfo, focusExecuter},
        {&PageInstance::s_TypeInfo, &ActionExecuterPageInstance::s_TypeInfo},
        {&ListBox::s_TypeInfo, &ActionExecuterListbox::s_TypeInfo},
        {&EditBox::s_TypeInfo, &ActionExecuterEditbox::s_TypeInfo},
        {&Slider::s_TypeInfo, &ActionExecuterSlider::s_TypeInfo},
    };
    // The row count comes from the array size, so a new row needs no other edit. Only the TypeInfo
    // pointers are copied into the tables, so the arrays may go when the constructor ends.
    Fill(m_StateTable, stateClasses, sizeof stateClasses / sizeof stateClasses[0]);
    Fill(m_ElementTable, elementClasses, sizeof elementClasses / sizeof elementClasses[0]);
    Fill(m_AreaExecuterTable, areaExecuters, sizeof areaExecuters / sizeof areaExecuters[0]);
    Fill(m_ElementExecuterTable, elementExecuters, sizeof elementExecuters / sizeof elementExecuters[0]);
}

// Deleting a null pointer does nothing, so sub-factories that were not supplied need no test.
Factory::~Factory() {
    delete m_pPackages;
    delete m_pAreas;
    delete m_pElements;
    delete m_pKeyframes;
    delete m_pStates;
    delete m_pWidgets;
    delete m_pVisitors;
    delete m_pExecuters;
    delete m_pSerializers;
    delete m_pTextCommands;
    delete m_pStrings;
    delete m_pPostProcesses;
    delete m_pHandlers;
    delete m_pGenericObjects;
}

Factory* Factory::Create(PackageFactory* packages, AreaFactory* areas, ElementFactory* elements,
                         KeyframeFactory* keyframes, StateFactory* states, WidgetFactory* widgets,
                         VisitorFactory* visitors, ActionExecuterFactory* executers, SerializerFactory* serializers,
                         TextCommandFactory* textCommands, StringFactory* strings,
                         LoadingPostProcessFactory* postProcesses, HandlerFactory* handlers,
                         GenericObjectFactory* genericObjects) {
    // The old instance and its sub-factories are deleted before the new one is built, so the
    // arguments must not be sub-factories taken from the old instance.
    Destroy();
    s_pInstance = new Factory(packages, areas, elements, keyframes, states, widgets, visitors, executers, serializers,
                              textCommands, strings, postProcesses, handlers, genericObjects);
    // The functions are matched to the fields of FactoryServices by position, so a change to the
    // order there must be repeated here.
    g_stFactoryServices = FactoryServices{&ServiceCreateTexture, &ServiceCreateSerializer, &ServiceCreateMaterial,
                                          &ServiceCreateTextCommand, &ServiceFindString,
                                          &ServiceCreateItemCopy, &ServiceDestroyItemCopy,
                                          &ServicePostProcessMaterial, &ServiceFindStringResource};
    return s_pInstance;
}

// Uses the stock class for every sub-factory. Its WidgetFactory makes no textures, so an
// application that needs them calls Create with its own widget factory.
Factory* Factory::CreateDefault() {
    return Create(new PackageFactory(), new AreaFactory(), new ElementFactory(), new KeyframeFactory(),
                  new StateFactory(), new WidgetFactory(), new VisitorFactory(), new ActionExecuterFactory(),
                  new SerializerFactory(), new TextCommandFactory(), new StringFactory(),
                  new LoadingPostProcessFactory(), new HandlerFactory(), new GenericObjectFactory());
}

// Does nothing when no factory is installed, so repeated calls are fine. The services table is
// reset along with the instance, which drops the functions that Create put there.
void Factory::Destroy() {
    if (!s_pInstance) return;
    delete s_pInstance;
    s_pInstance = nullptr;
    g_stFactoryServices = FactoryServices{};
}

EngineObjectGroup* Factory::CreateEngineObjectGroup() { return new EngineObjectGroup(); }

// Lookup yields the address of a cell, or null if the type has none, hence the double pointer.
// Callers treat a null result as no companion class for this type.
const TypeInfo* Factory::Associated(const TypeIndexedTable<const TypeInfo*>& table, const TypeInfo* type) {
    const TypeInfo* const* cell = table.Lookup(type);
    return cell ? *cell : nullptr;
}

Package* Factory::CreatePackage() { return m_pPackages ? m_pPackages->CreatePackage() : nullptr; }

Area* Factory::CreateArea(const TypeInfo* type) { return m_pAreas ? m_pAreas->Create(type) : nullptr; }

Widget* Factory::CreateWidget(const TypeInfo* widgetType) {
    Widget* widget = m_pWidgets ? m_pWidgets->Create(widgetType) : nullptr;
    if (!widget) return nullptr;
    // The state is chosen by the type the new widget reports, not by the type requested. If a
    // widget sub-factory returns an object with another type record, the state follows the real
    // object.
    const TypeInfo* stateClass = Associated(m_StateTable, widget->GetTypeInfo());
    // The state is set even when it is null, so a widget whose type has no row in the table is
    // still returned, only without a state.
    widget->SetCurrentState(stateClass && m_pStates ? m_pStates->Create(stateClass) : nullptr);
    return widget;
}

// Takes the widget type and derives the element class from it. For Slider, the table gives
// Focusable, CreateWidget makes the Slider with a ScaleState, and the element factory joins the
// two.
Element* Factory::CreateElement(const TypeInfo* widgetType) {
    const TypeInfo* elementClass = Associated(m_ElementTable, widgetType);
    // Tested before the widget is made, so this return has nothing to free.
    if (!elementClass || !m_pElements) return nullptr;
    Widget* widget = CreateWidget(widgetType);
    Element* element = m_pElements->Create(elementClass, widget);
    if (!element) delete widget;  // nothing made stays behind
    return element;
}

// Takes a widget type, because a keyframe holds the kind of state its widget uses: Text leads to a
// TextState. A type without a state class still gives a keyframe, made with a null state.
Keyframe* Factory::CreateKeyframe(const TypeInfo* widgetType) {
    const TypeInfo* stateClass = Associated(m_StateTable, widgetType);
    State* state = stateClass && m_pStates ? m_pStates->Create(stateClass) : nullptr;
    if (!m_pKeyframes) {
        // Without a keyframe factory nothing would take over the state, so it is deleted here.
        delete state;
        return nullptr;
    }
    return m_pKeyframes->CreateKeyframe(state);
}

// Makes a state with no widget attached, using the same table as CreateWidget, so both yield the
// same class for the same type.
State* Factory::CreateState(const TypeInfo* widgetType) {
    const TypeInfo* stateClass = Associated(m_StateTable, widgetType);
    return stateClass && m_pStates ? m_pStates->Create(stateClass) : nullptr;
}

// Expects an executer class. The two methods below accept an area or widget type and translate it
// before calling this one.
ActionExecuter* Factory::CreateExecuter(const TypeInfo* type) {
    return m_pExecuters ? m_pExecuters->Create(type) : nullptr;
}

// Page leads to ActionExecuterPage and Button to ActionExecuterEvent; a type that is not in the
// area table gives null.
ActionExecuter* Factory::CreateAreaExecuter(const TypeInfo* areaType) {
    const TypeInfo* executerClass = Associated(m_AreaExecuterTable, areaType);
    return executerClass ? CreateExecuter(executerClass) : nullptr;
}

// Uses the widget table, so an area type such as Page finds no row here and gives null.
ActionExecuter* Factory::CreateElementExecuter(const TypeInfo* widgetType) {
    const TypeInfo* executerClass = Associated(m_ElementExecuterTable, widgetType);
    return executerClass ? CreateExecuter(executerClass) : nullptr;
}

// Materials and textures have no sub-factory of their own and come from the widget factory, so
// without one both calls return null.
Material* Factory::CreateMaterial() { return m_pWidgets ? m_pWidgets->CreateMaterial() : nullptr; }

Texture* Factory::CreateTexture() { return m_pWidgets ? m_pWidgets->CreateTexture() : nullptr; }

// Engine::LoadPackage calls this for each load, reports a null result as kNoLoadVisitor and
// deletes the visitor when the load is over.
BaseLoadVisitor* Factory::CreateLoadVisitor(Package* package, const FileName* baseName, PackageList* packages) {
    return m_pVisitors ? m_pVisitors->CreateLoadVisitor(package, baseName, packages) : nullptr;
}

TextCommand* Factory::CreateTextCommand(const TypeInfo* type) {
    return m_pTextCommands ? m_pTextCommands->Create(type) : nullptr;
}

StringTable* Factory::CreateStringTable() { return m_pStrings ? m_pStrings->CreateStringTable() : nullptr; }

StringResource* Factory::CreateStringResource() { return m_pStrings ? m_pStrings->CreateStringResource() : nullptr; }

GenericObjectTable* Factory::CreateGenericObjectTable() {
    return m_pGenericObjects ? m_pGenericObjects->CreateGenericObjectTable() : nullptr;
}

GenericObject* Factory::CreateGenericObject() {
    return m_pGenericObjects ? m_pGenericObjects->CreateGenericObject() : nullptr;
}

ReadSerializer* Factory::CreateSerializer() { return m_pSerializers ? m_pSerializers->CreateSerializer() : nullptr; }

ReadSerializer* Factory::CreateInvertSerializer() {
    return m_pSerializers ? m_pSerializers->CreateInvertSerializer() : nullptr;
}

// Kind 0 selects the material texture step and kind 1 the font texture step; any other value gives
// null. The caller owns the result, as ServicePostProcessMaterial shows by deleting it.
LoadingPostProcess* Factory::CreateLoadingPostProcess(int32_t kind) {
    if (!m_pPostProcesses) return nullptr;
    if (kind == 0) return m_pPostProcesses->CreateMaterialTexturePostProcess();
    if (kind == 1) return m_pPostProcesses->CreateFontTexturePostProcess();
    return nullptr;
}

Handler* Factory::CreateHandler(const TypeInfo* type) { return m_pHandlers ? m_pHandlers->Create(type) : nullptr; }

// Actions come from the ActionServer that the Engine constructor installs, not from a sub-factory,
// so an engine must exist first. The key is logged as eight hex digits, so 0x1A2B appears as
// 00001A2B.
Action* Factory::CreateAction(Id key) {
    ActionServer* actions = ActionServer::Get();
    if (!actions) {
        DBG_fn_vError("quarn: no action server to make the action %08X\n", static_cast<uint32_t>(key));
        return nullptr;
    }
    return actions->CreateActionById(key);
}

// Makes a binary loader for every package; Engine::LoadPackage turns text packages away before it
// gets this far. Package, base name and package list are handed on unchanged, and the caller
// deletes the visitor.
BaseLoadVisitor* VisitorFactory::CreateLoadVisitor(Package* package, const FileName* baseName,
                                                  PackageList* packages) {
    return new BinaryLoadVisitor(package, baseName, packages);
}

// Returns a new visitor that the caller must delete; the value is passed to it unchanged.
Visitor* VisitorFactory::CreateTextBaseBoxCompatibilityVisitor(int32_t value) {
    return new TextBaseBoxCompatibilityVisitor(value);
}

}  // namespace quarn
