/*
 * Walks a package's object tree to resolve its links, drop the ones that cannot hold, and run the
 * work that follows loading. BaseLoadVisitor drives it: SolveLinks turns stored Ids into pointers
 * and then checks the target types, while DuplicateAreas handles the queued copy requests and
 * afterwards resolves the links that may point into those copies. The solvers count failures
 * instead of stopping, and the driver adds them to its own totals. UniversalVisitor reaches more
 * of the package than WidgetVisitor, such as materials, fonts and strings, and is the base of the
 * post-load passes.
 */
#include "ui/package/detail/PackageVisitors.h"

#include "engine/foundation/debug/DBG.h"
#include "ui/package/detail/Duplication.h"
#include "ui/package/detail/StringServer.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

// This base walk covers user data, generic objects and areas only. Visitors that also need font
// families or keyframes add them in their own overloads, as LinkSolverVisitor does.
void WidgetVisitor::Visit(Package& package) {
    Visit(static_cast<UserData&>(package));
    if (package.m_pGenericObjectTable) package.m_pGenericObjectTable->Accept(*this);
    for (Area* area : package.m_Areas) area->Accept(*this);
}

void WidgetVisitor::Visit(Area& area) {
    Visit(static_cast<UserData&>(area));
    area.m_Caller.Accept(*this);
    for (Element* element : area.m_Elements) element->Accept(*this);
}

void WidgetVisitor::Visit(Element& element) {
    Visit(static_cast<UserData&>(element));
    if (element.m_pWidget) element.m_pWidget->Accept(*this);
}

void WidgetVisitor::Visit(GenericObjectTable& table) {
    for (GenericObject* object : table.m_Objects) object->Accept(*this);
}

BaseLoadVisitor::BaseLoadVisitor(Package* package, const FileName* baseName, PackageList* packages)
    : m_pPackage(package), m_pPackages(packages) {
    if (FileFactory* files = FileFactory::Get()) {
        m_pBaseName = files->CreateFileName(1);
        // The text is copied into a file name of its own, so the caller's baseName need not
        // outlive the visitor.
        if (m_pBaseName && baseName) m_pBaseName->Set(baseName->GetText().c_str());
    }
}

BaseLoadVisitor::~BaseLoadVisitor() { delete m_pBaseName; }

// Starts the counts afresh for a package. SolveLinks and DuplicateAreas only add to them, so this
// has to run before both.
void BaseLoadVisitor::Visit(Package&) {
    m_uiUnresolvedCount = 0;
    m_uiInvalidLinkCount = 0;
}

uint32_t BaseLoadVisitor::OpenRelative(const char* name) {
    FileFactory* files = FileFactory::Get();
    FileName* fileName = files ? files->CreateFileName(1) : nullptr;
    if (!fileName) {
        DBG_fn_vError("quarn: no file factory to name the package \"%s\"\n", name ? name : "");
        return 2;  // cannot open
    }
    // The name is taken relative to the base file, so a package can refer to another one by a path
    // that starts from its own place.
    fileName->SetRelative(m_pBaseName, name ? name : "");
    const uint32_t result = Open(fileName);
    delete fileName;
    return result;
}

void BaseLoadVisitor::SolveLinks(Package& package) {
    // LinkSolverVisitor dereferences its package list without a test, so an empty list stands in
    // when none was given.
    static const PackageList kNone;
    LinkSolverVisitor solver(&package, m_pPackages ? m_pPackages : &kNone);
    package.Accept(solver);
    m_uiUnresolvedCount += solver.m_uiFailures;
    // The type check needs the target pointers the first solver has just set, so it must come
    // second. Its failures are counted apart: the target existed but had the wrong type.
    InvalidLinkSolverVisitor invalid;
    package.Accept(invalid);
    m_uiInvalidLinkCount += invalid.m_uiFailures;
}

void BaseLoadVisitor::Visit(AreaLink& link) {
    // Only links flagged for duplication are queued; the others keep sharing the target area
    // itself. The copying happens later, in DuplicateAreas.
    if (!(link.m_ucFlags & AreaLink::kDuplicate)) return;
    if (DuplicateAreaManager* manager = DuplicateAreaManager::Get()) manager->AddRequest(&link);
}

void BaseLoadVisitor::DuplicateAreas(Package& package) {
    static const PackageList kNone;
    if (DuplicateAreaManager* manager = DuplicateAreaManager::Get()) {
        // The copies must exist before the solver below runs, since user data links, actions and
        // entry links may lead into them.
        manager->ProcessRequests(&package, false);
        // Duplication requests that form a cycle are reported together with the links that could
        // not be resolved.
        m_uiUnresolvedCount += manager->TakeCycleCount();
    }
    PostDuplicationLinkSolverVisitor solver(&package, m_pPackages ? m_pPackages : &kNone);
    package.Accept(solver);
    m_uiUnresolvedCount += solver.m_uiFailures;
}

// --- LinkSolverVisitor ---------------------------------------------------------------

void LinkSolverVisitor::ResolveAreaLink(AreaLink& link) {
    // The tags hold the Ids read for the link until they are turned into pointers; a link without
    // tags is done, so visiting it twice does no harm.
    AreaLinkTags* tags = link.m_pTags;
    if (!tags) return;  // resolved already
    Package* owner = nullptr;
    Area* area = nullptr;
    bool resolved = true;
    // An owner Id of 0 means the link is empty, which counts as resolved with both pointers null.
    // An owner without an area Id resolves to the package alone.
    if (tags->m_OwnerId != 0) {
        owner = m_pPackage && m_pPackage->GetId() == tags->m_OwnerId ? m_pPackage
                                                                       : FindPackageById(*m_pPackages, tags->m_OwnerId);
        if (!owner) {
            resolved = false;
        } else if (tags->m_AreaId != 0) {
            // When the package is found but the area is not, the link keeps its owner, has a null
            // target and counts as one failure.
            area = owner->GetAreaById(tags->m_AreaId);
            resolved = area != nullptr;
        }
    }
    link.m_pOwner = owner;
    link.m_pTarget = area;
    if (!resolved) ++m_uiFailures;
    // The tags go even after a failure, so the link is not tried again and the same failure is not
    // counted twice.
    delete tags;
    link.m_pTags = nullptr;
}

// The object's owner is read here, so callers test for null and pass a pointer to an object that
// still exists.
bool LinkSolverVisitor::OwnedByLoaded(const NamedObject* object) const {
    return FindOwnerPackage(*m_pPackages, m_pPackage, object) != nullptr;
}

void LinkSolverVisitor::Visit(Package& package) {
    WidgetVisitor::Visit(package);
    // The families are not part of the base walk but need their fonts checked as well.
    for (FontFamily* family : package.m_FontFamilies) family->Accept(*this);
}

void LinkSolverVisitor::Visit(Element& element) {
    WidgetVisitor::Visit(element);
    // Keyframes come after the widget; their states can hold text commands with links and font
    // families of their own.
    for (Keyframe* keyframe : element.m_Keyframes) keyframe->Accept(*this);
}

void LinkSolverVisitor::Visit(Keyframe& keyframe) {
    if (keyframe.m_pState) keyframe.m_pState->Accept(*this);
}

void LinkSolverVisitor::Visit(Focusable& focusable) {
    Visit(static_cast<Element&>(focusable));
    // The widget is told only after the element's walk has resolved its links, so it can react
    // with its target areas in place.
    if (focusable.GetWidget()) focusable.GetWidget()->OnElementStateChanged(&focusable);
}

void LinkSolverVisitor::Visit(Text& text) {
    // A font family that belongs to none of the loaded packages is dropped rather than kept as a
    // pointer no package here answers for.
    if (text.m_pFontFamily && !OwnedByLoaded(text.m_pFontFamily)) {
        text.m_pFontFamily = nullptr;
        // The cached layout was measured for the old font family, so its values are set to -1
        // along with the change.
        for (int16_t& value : text.m_asLayoutCache) value = -1;
        ++m_uiFailures;
    }
    const StringResourceExternalId reference = text.GetStringId();
    // Both parts must be nonzero for the text to refer to a string table; otherwise it has nothing
    // to look up and no failure is counted.
    if (reference.m_uiTableKey != 0 && reference.m_uiStringId != 0) {
        StringServer* strings = StringServer::Get();
        // The string is looked up before the text is touched, so a missing string or string server
        // leaves the text as it was and only raises the count.
        if (strings && strings->FindString(reference)) text.ResolveString(reference);
        else ++m_uiFailures;
    }
}

void LinkSolverVisitor::Visit(RichText& text) {
    if (text.GetCurrentState()) text.GetCurrentState()->Accept(*this);
}

void LinkSolverVisitor::Visit(RichTextState& state) {
    for (TextCommand* command : state.m_Commands) command->Accept(*this);
}

void LinkSolverVisitor::Visit(FontTextCommand& command) {
    if (command.m_pFontFamily && !OwnedByLoaded(command.m_pFontFamily)) {
        command.m_pFontFamily = nullptr;
        ++m_uiFailures;
    }
}

void LinkSolverVisitor::Visit(AreaInstanceTextCommand& command) { ResolveAreaLink(command.m_Link); }

void LinkSolverVisitor::Visit(Image& image) {
    if (image.m_pMaterial && !OwnedByLoaded(image.m_pMaterial)) {
        image.m_pMaterial = nullptr;
        ++m_uiFailures;
    }
}

// A package's own fonts, held under their aliases, serve its families as
// much as its shared fonts do.
static bool HoldsAlias(const Package* package, const Font* font) {
    if (!package) return false;
    for (const Package::FontAlias& alias : package->m_FontAliases)
        if (alias.m_pFont == font) return true;
    return false;
}

void LinkSolverVisitor::Visit(FontFamily& family) {
    if (!family.m_pFont) return;
    // The font may be held by another package, as a shared font or under an alias, so all loaded
    // packages are asked. The tests compare addresses only and never look into the font.
    bool held = FindHoldingPackage(*m_pPackages, m_pPackage, family.m_pFont) != nullptr || HoldsAlias(m_pPackage, family.m_pFont);
    for (const Package* package : *m_pPackages) held = held || HoldsAlias(package, family.m_pFont);
    if (!held) {
        family.m_pFont = nullptr;
        ++m_uiFailures;
    }
}

void LinkSolverVisitor::Visit(AreaInstance& instance) {
    // The link and the material are checked independently, so one instance can add two failures.
    ResolveAreaLink(instance.m_InstanceLink);
    if (instance.m_pMaterial && !OwnedByLoaded(instance.m_pMaterial)) {
        instance.m_pMaterial = nullptr;
        ++m_uiFailures;
    }
}

void LinkSolverVisitor::Visit(ListBox& listBox) {
    // Items, header and footer may each come from a different package and can fail one by one
    // without affecting the others.
    ResolveAreaLink(listBox.m_ItemsLink);
    ResolveAreaLink(listBox.m_HeaderLink);
    ResolveAreaLink(listBox.m_FooterLink);
}

void LinkSolverVisitor::Visit(EditBox& editBox) {
    ResolveAreaLink(editBox.m_EntryFieldLink);
    ResolveAreaLink(editBox.m_CursorLink);
}

void LinkSolverVisitor::Visit(Slider& slider) {
    ResolveAreaLink(slider.m_HeaderLink);
    ResolveAreaLink(slider.m_FooterLink);
    ResolveAreaLink(slider.m_KnobLink);
    ResolveAreaLink(slider.m_TrackLink);
}

// --- InvalidLinkSolverVisitor ------------------------------------------------------------

void InvalidLinkSolverVisitor::Check(AreaLink& link, std::initializer_list<const TypeInfo*> allowed) {
    // An empty link is valid; one that failed in LinkSolverVisitor has a null target too and is
    // not counted a second time here.
    if (!link.m_pTarget) return;
    const TypeInfo* type = link.m_pTarget->GetTypeInfo();
    for (const TypeInfo* admitted : allowed)
        if (type->IsKindOf(admitted)) return;
    // Owner and target are cleared together, so the link ends up empty and not half set.
    link.m_pOwner = nullptr;
    link.m_pTarget = nullptr;
    ++m_uiFailures;
}

// Goes straight to the widget, since only widget links are checked here; user data, callers and
// keyframes are passed over.
void InvalidLinkSolverVisitor::Visit(Element& element) {
    if (element.GetWidget()) element.GetWidget()->Accept(*this);
}

void InvalidLinkSolverVisitor::Visit(AreaInstance& instance) { Check(instance.m_InstanceLink, {&Area::s_TypeInfo}); }

void InvalidLinkSolverVisitor::Visit(ButtonInstance& instance) {
    // An instance of a button needs a Button as its target: a link to a plain Area would resolve
    // by Id but is emptied here.
    Check(instance.m_InstanceLink, {&Button::s_TypeInfo});
}

void InvalidLinkSolverVisitor::Visit(CheckBoxInstance& instance) {
    Check(instance.m_InstanceLink, {&CheckBox::s_TypeInfo});
}

void InvalidLinkSolverVisitor::Visit(PageInstance& instance) { Check(instance.m_InstanceLink, {&Page::s_TypeInfo}); }

void InvalidLinkSolverVisitor::Visit(ListBox& listBox) {
    // Rows may be of several kinds, and one match in the list is enough. The entry field of an
    // edit box is stricter: it takes a button or check box, but no plain area.
    Check(listBox.m_ItemsLink, {&Button::s_TypeInfo, &CheckBox::s_TypeInfo, &Area::s_TypeInfo});
    Check(listBox.m_HeaderLink, {&Area::s_TypeInfo});
    Check(listBox.m_FooterLink, {&Area::s_TypeInfo});
}

void InvalidLinkSolverVisitor::Visit(EditBox& editBox) {
    Check(editBox.m_EntryFieldLink, {&Button::s_TypeInfo, &CheckBox::s_TypeInfo});
    Check(editBox.m_CursorLink, {&Area::s_TypeInfo});
}

void InvalidLinkSolverVisitor::Visit(Slider& slider) {
    for (AreaLink* link : {&slider.m_HeaderLink, &slider.m_FooterLink, &slider.m_KnobLink, &slider.m_TrackLink})
        Check(*link, {&Area::s_TypeInfo});
}

// --- PostDuplicationLinkSolverVisitor ---------------------------------------------------------

void PostDuplicationLinkSolverVisitor::Visit(UserData& object) {
    for (uint32_t i = 0; i < object.GetUserDataCount(); ++i) {
        FullLink* link = object.GetUserDataItem(i)->m_Value.GetLink();
        // User data without a link gives null and is skipped; only a link that is present and
        // fails to resolve is counted.
        if (link && !link->Resolve(m_Lookup)) ++m_uiFailures;
    }
}

void PostDuplicationLinkSolverVisitor::Visit(Element& element) {
    Visit(static_cast<UserData&>(element));
    // Callers are followed because actions can carry links as well, which the base walk of an
    // element does not reach.
    Visit(element.m_Caller);
    if (element.GetWidget()) element.GetWidget()->Accept(*this);
    for (Keyframe* keyframe : element.m_Keyframes) keyframe->Accept(*this);
}

void PostDuplicationLinkSolverVisitor::Visit(Keyframe& keyframe) { Visit(keyframe.m_Caller); }

void PostDuplicationLinkSolverVisitor::Visit(ActionCaller& caller) {
    if (caller.m_pExecuter) caller.m_pExecuter->Accept(*this);
}

void PostDuplicationLinkSolverVisitor::Visit(ActionExecuter& executer) {
    for (Action* action : executer.m_Actions) action->Accept(*this);
}

void PostDuplicationLinkSolverVisitor::Visit(Focusable& focusable) {
    // The element's widget and links are handled first, so the state change reaches a widget that
    // is already resolved.
    Visit(static_cast<Element&>(focusable));
    if (focusable.GetWidget()) focusable.GetWidget()->OnElementStateChanged(&focusable);
}

void PostDuplicationLinkSolverVisitor::Visit(PageFocusable& focusable) {
    auto* instance = focusable.GetWidget()
                         ? static_cast<PageInstance*>(focusable.GetWidget()->CastTo(&PageInstance::s_TypeInfo))
                         : nullptr;
    // The page learns its host before the base walk enters the PageInstance and resolves its entry
    // links. An instance without a page is walked all the same.
    if (Page* page = instance ? instance->GetPage() : nullptr) page->SetHostFocusable(&focusable);
    Visit(static_cast<Focusable&>(focusable));
}

void PostDuplicationLinkSolverVisitor::Visit(Page& page) {
    WidgetVisitor::Visit(static_cast<Area&>(page));
    // The default focus waits until the page's elements have been walked, because it may name one
    // of them.
    page.ResolvePendingDefaultFocus();
}

void PostDuplicationLinkSolverVisitor::Visit(PageInstance& instance) {
    if (!instance.ResolveEntryLinks()) ++m_uiFailures;
}

void PostDuplicationLinkSolverVisitor::Visit(GenericObject& object) {
    if (!object.m_Link.Resolve(m_Lookup)) ++m_uiFailures;
}

// --- UniversalVisitor ---------------------------------------------------------------

void UniversalVisitor::Visit(UserData& object) {
    for (uint32_t i = 0; i < object.GetUserDataCount(); ++i) {
        const Variant& value = object.GetUserDataItem(i)->m_Value;
        if (FullLink* link = value.GetLink()) {
            link->Accept(*this);
        } else if (const StringResourceExternalId* id = value.GetStringId()) {
            // The value is read-only while the string visit takes a reference it could change, so
            // it works on a copy; a change made there does not reach the user data.
            StringResourceExternalId copy = *id;
            Visit(copy);
        }
    }
}

void UniversalVisitor::Visit(Package& package) {
    Visit(static_cast<UserData&>(package));
    // Materials and fonts come before the areas that use them, so a visitor has seen a resource
    // before it meets its users.
    for (Material* material : package.m_Materials) material->Accept(*this);
    for (Package::FontAlias& alias : package.m_FontAliases) alias.m_pFont->Accept(*this);
    for (RefPtr<Font>& font : package.m_SharedFonts) font->Accept(*this);
    for (FontFamily* family : package.m_FontFamilies) family->Accept(*this);
    for (Area* area : package.m_Areas) area->Accept(*this);
    if (package.m_pStringTable) package.m_pStringTable->Accept(*this);
    if (package.m_pGenericObjectTable) package.m_pGenericObjectTable->Accept(*this);
}

void UniversalVisitor::Visit(Text& text) {
    Visit(static_cast<TextBase&>(text));
    // As with user data, the visitor gets a local copy of the Id and cannot alter the text through
    // it. Texts without a complete table reference are passed over.
    StringResourceExternalId id = text.GetStringId();
    if (id.m_uiTableKey != 0 && id.m_uiStringId != 0) Visit(id);
}

void UniversalVisitor::Visit(ListBox& listBox) {
    // Widget links go through EnterLink, so whether and how a target area is entered is decided in
    // one place for all widgets.
    EnterLink(listBox.m_ItemsLink);
    EnterLink(listBox.m_HeaderLink);
    EnterLink(listBox.m_FooterLink);
}

void UniversalVisitor::Visit(EditBox& editBox) {
    EnterLink(editBox.m_EntryFieldLink);
    EnterLink(editBox.m_CursorLink);
}

void UniversalVisitor::Visit(Slider& slider) {
    EnterLink(slider.m_HeaderLink);
    EnterLink(slider.m_FooterLink);
    EnterLink(slider.m_KnobLink);
    EnterLink(slider.m_TrackLink);
}

void UniversalVisitor::Visit(AreaInstance& instance) { EnterLink(instance.m_InstanceLink); }

void UniversalVisitor::Visit(Area& area) {
    Visit(static_cast<UserData&>(area));
    Visit(area.m_Caller);
    for (Element* element : area.m_Elements) element->Accept(*this);
}

void UniversalVisitor::Visit(Element& element) {
    Visit(static_cast<UserData&>(element));
    Visit(element.m_Caller);
    // Here keyframes come before the widget, the other way round from
    // PostDuplicationLinkSolverVisitor; a visitor that depends on the order has to allow for that.
    for (Keyframe* keyframe : element.m_Keyframes) keyframe->Accept(*this);
    if (element.GetWidget()) element.GetWidget()->Accept(*this);
}

void UniversalVisitor::Visit(Keyframe& keyframe) {
    if (keyframe.m_pState) keyframe.m_pState->Accept(*this);
    Visit(keyframe.m_Caller);
}

void UniversalVisitor::Visit(RichTextState& state) {
    // The base part of the state is visited explicitly, since this overload would otherwise cover
    // the commands alone.
    Visit(static_cast<TextBaseState&>(state));
    for (TextCommand* command : state.m_Commands) command->Accept(*this);
}

void UniversalVisitor::Visit(StringTable& table) {
    for (StringResource* resource : table.m_Resources) resource->Accept(*this);
}

void UniversalVisitor::Visit(ActionCaller& caller) {
    if (caller.m_pExecuter) caller.m_pExecuter->Accept(*this);
}

void UniversalVisitor::Visit(ActionExecuter& executer) {
    for (Action* action : executer.m_Actions) action->Accept(*this);
}

void UniversalVisitor::Visit(GenericObjectTable& table) {
    for (GenericObject* object : table.m_Objects) object->Accept(*this);
}

void PostLoadVisitor::Visit(Action& action) {
    // The pass number picks the work: with 0 the callers get event 0, with any other value the
    // actions get PostLoad. Doing both takes two walks.
    if (m_ucPass) action.PostLoad();
    UniversalVisitor::Visit(action);
}

void PostLoadVisitor::Visit(ActionCaller& caller) {
    // The event fires before the walk goes down into the caller's actions.
    if (!m_ucPass) caller.ExecuteEvent(0, nullptr);
    UniversalVisitor::Visit(caller);
}

void TextBaseBoxCompatibilityVisitor::Visit(Element& element) {
    Widget* widget = element.GetWidget();
    auto* text = widget ? static_cast<TextBase*>(widget->CastTo(&TextBase::s_TypeInfo)) : nullptr;
    // Only texts flagged to fit their box are resized. The walk goes no deeper than the element's
    // own widget, so areas linked from it are not touched.
    if (text && (text->m_ucFlags & TextBase::kFitBox)) text->FitBoxToText(nullptr, true);
}

void ElementCloningLinkVisitor::Run() {
    if (!m_pCopyArea) return;
    for (Element* element : m_pCopyArea->m_Elements) element->Accept(*this);
}

void ElementCloningLinkVisitor::Visit(Focusable& focusable) {
    // Pairs a copied element with its original by Id, so the copy's elements must still carry the
    // Ids of the source area at this point.
    Element* element = m_pSourceArea ? m_pSourceArea->FindElementById(focusable.GetId()) : nullptr;
    auto* source = element ? static_cast<Focusable*>(element->CastTo(&Focusable::s_TypeInfo)) : nullptr;
    // The source's neighbours go over as pending links, not as pointers, so that ResolveLinks can
    // find the copy's own elements. Copied pointers would lead the focus back into the source
    // area.
    if (source) source->m_Neighbours.ToPending(focusable.m_PendingLinks);
    // This runs even without a matching source, so links already pending on the copy are still
    // resolved.
    focusable.ResolveLinks();
}

}  // namespace quarn
