#pragma once
// Visitors that walk packages: WidgetVisitor goes from a package into its
// areas, elements and widgets (and into the generic objects), forwarding each
// area and element class to its base class's visit; BaseLoadVisitor is the
// base of the package loaders.
#include <cstdint>
#include <initializer_list>

#include "ui/core/Core.h"
#include "ui/package/detail/Package.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

class WidgetVisitor : public Visitor {
public:
    using Visitor::Visit;
    // The package's user data, its generic-object table, then its areas.
    void Visit(Package& package) override;
    // The area's user data and action caller, then its elements.
    void Visit(Area& area) override;
    void Visit(Page& page) override { Visit(static_cast<Area&>(page)); }
    void Visit(Button& button) override { Visit(static_cast<Area&>(button)); }
    void Visit(Cursor& cursor) override { Visit(static_cast<Area&>(cursor)); }
    void Visit(CheckBox& checkBox) override { Visit(static_cast<Button&>(checkBox)); }
    // The element's user data, then its widget.
    void Visit(Element& element) override;
    void Visit(Focusable& focusable) override { Visit(static_cast<Element&>(focusable)); }
    void Visit(PageFocusable& focusable) override { Visit(static_cast<Focusable&>(focusable)); }
    void Visit(Checkable& checkable) override { Visit(static_cast<Focusable&>(checkable)); }
    void Visit(Radioable& radioable) override { Visit(static_cast<Checkable&>(radioable)); }
    void Visit(GenericObjectTable& table) override;
};

class BaseLoadVisitor : public Visitor {
public:
    // The base file name is copied into a name of the visitor's own.
    BaseLoadVisitor(Package* package, const FileName* baseName, PackageList* packages);
    BaseLoadVisitor(const BaseLoadVisitor&) = delete;
    BaseLoadVisitor& operator=(const BaseLoadVisitor&) = delete;
    ~BaseLoadVisitor() override;

    using Visitor::Visit;
    // Clears both counts.
    void Visit(Package& package) override;
    // Opens the package file and reads its header: 0 or an error code.
    virtual uint32_t Open(const FileName* name) = 0;
    virtual void Close() = 0;
    // Open of `name` resolved against the base file name.
    uint32_t OpenRelative(const char* name);
    // Resolves the package's area links and checks its references to
    // objects of other packages (misses added to the unresolved count), then
    // clears area links whose target class does not fit their role (added
    // to the invalid-link count).
    void SolveLinks(Package& package);
    // A link with the duplicate flag becomes a duplication request.
    void Visit(AreaLink& link) override;
    // Makes the copies the package's requests ask for, then resolves the
    // path links and focus Ids of the package with its copies in place;
    // misses, and links left showing an area that is being copied by their
    // own run, are added to the unresolved count.
    void DuplicateAreas(Package& package);

    uint32_t m_uiUnresolvedCount = 0;
    uint32_t m_uiInvalidLinkCount = 0;
    Package* m_pPackage;
    PackageList* m_pPackages;
    FileName* m_pBaseName = nullptr;
    uint32_t m_uiResult = 0;
};

// Walks everything a package holds: each visit enters what the object
// contains and forwards to its base class's visit; area links are entered
// only as links, so every area is reached once, through the package.
class UniversalVisitor : public Visitor {
public:
    using Visitor::Visit;
    void Visit(UserData& object) override;
    void Visit(Package& package) override;
    void Visit(Text& text) override;
    void Visit(RichText& text) override { Visit(static_cast<TextBase&>(text)); }
    void Visit(ListBox& listBox) override;
    void Visit(EditBox& editBox) override;
    void Visit(Slider& slider) override;
    void Visit(AreaInstance& instance) override;
    void Visit(AutonomousAreaInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(ButtonInstance& i) override { Visit(static_cast<AutonomousAreaInstance&>(i)); }
    void Visit(PageInstance& i) override { Visit(static_cast<AutonomousAreaInstance&>(i)); }
    void Visit(CheckBoxInstance& i) override { Visit(static_cast<ButtonInstance&>(i)); }
    void Visit(RadioButtonInstance& i) override { Visit(static_cast<CheckBoxInstance&>(i)); }
    void Visit(Area& area) override;
    void Visit(Page& page) override { Visit(static_cast<Area&>(page)); }
    void Visit(Button& button) override { Visit(static_cast<Area&>(button)); }
    void Visit(CheckBox& checkBox) override { Visit(static_cast<Area&>(checkBox)); }
    void Visit(Cursor& cursor) override { Visit(static_cast<Area&>(cursor)); }
    void Visit(Element& element) override;
    void Visit(Focusable& f) override { Visit(static_cast<Element&>(f)); }
    void Visit(PageFocusable& f) override { Visit(static_cast<Focusable&>(f)); }
    void Visit(Checkable& c) override { Visit(static_cast<Focusable&>(c)); }
    void Visit(Radioable& r) override { Visit(static_cast<Checkable&>(r)); }
    void Visit(Keyframe& keyframe) override;
    void Visit(RotationState& s) override { Visit(static_cast<State&>(s)); }
    void Visit(PosState& s) override { Visit(static_cast<RotationState&>(s)); }
    void Visit(RectState& s) override { Visit(static_cast<RotationState&>(s)); }
    void Visit(ScaleState& s) override { Visit(static_cast<PosState&>(s)); }
    void Visit(TextBaseState& s) override { Visit(static_cast<RectState&>(s)); }
    void Visit(ImageState& s) override { Visit(static_cast<RectState&>(s)); }
    void Visit(RectShapeState& s) override { Visit(static_cast<RectState&>(s)); }
    void Visit(TextState& s) override { Visit(static_cast<TextBaseState&>(s)); }
    void Visit(RichTextState& state) override;
    void Visit(FontFamily& family) override { Visit(static_cast<NamedObject&>(family)); }
    void Visit(AreaInstanceTextCommand& command) override { command.m_Link.Accept(*this); }
    void Visit(StringTable& table) override;
    void Visit(Action& action) override { Visit(static_cast<UserData&>(action)); }
    void Visit(ActionCaller& caller) override;
    void Visit(ActionExecuter& executer) override;
    void Visit(ActionExecuterEvent& e) override { Visit(static_cast<ActionExecuter&>(e)); }
    void Visit(ActionExecuterInputable& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterFocusable& e) override { Visit(static_cast<ActionExecuterInputable&>(e)); }
    void Visit(ActionExecuterPage& e) override { Visit(static_cast<ActionExecuterInputable&>(e)); }
    void Visit(ActionExecuterEditbox& e) override { Visit(static_cast<ActionExecuterFocusable&>(e)); }
    void Visit(ActionExecuterListbox& e) override { Visit(static_cast<ActionExecuterFocusable&>(e)); }
    void Visit(ActionExecuterPageInstance& e) override { Visit(static_cast<ActionExecuterFocusable&>(e)); }
    void Visit(ActionExecuterSlider& e) override { Visit(static_cast<ActionExecuterFocusable&>(e)); }
    void Visit(GenericObjectTable& table) override;
    void Visit(GenericObject& object) override { object.m_Link.Accept(*this); }

private:
    void EnterLink(AreaLink& link) {
        if (link.m_pTarget) link.Accept(*this);
    }
};

// The engine's two passes after a load: with the flag set every action gets
// PostLoad; with it clear every action caller runs its event 0, the caller
// before its own actions are walked.
class PostLoadVisitor : public UniversalVisitor {
public:
    explicit PostLoadVisitor(uint8_t pass) : m_ucPass(pass) {}
    using UniversalVisitor::Visit;
    void Visit(Action& action) override;
    void Visit(ActionCaller& caller) override;

    uint8_t m_ucPass;
};

// Fits the boxes of the text elements that ask for it to their texts; the
// construction value is kept and not read.
class TextBaseBoxCompatibilityVisitor : public WidgetVisitor {
public:
    explicit TextBaseBoxCompatibilityVisitor(int32_t value) : m_iValue(value) {}
    using WidgetVisitor::Visit;
    void Visit(Element& element) override;

    int32_t m_iValue;
};

// Resolves area links by their tags and checks references into packages.
class LinkSolverVisitor : public WidgetVisitor {
public:
    LinkSolverVisitor(Package* package, const PackageList* packages) : m_pPackage(package), m_pPackages(packages) {}
    using WidgetVisitor::Visit;
    void Visit(Package& package) override;
    void Visit(Element& element) override;
    void Visit(Keyframe& keyframe) override;
    void Visit(Focusable& focusable) override;
    void Visit(PageFocusable& focusable) override { Visit(static_cast<Focusable&>(focusable)); }
    void Visit(Text& text) override;
    void Visit(RichText& text) override;
    void Visit(RichTextState& state) override;
    void Visit(FontTextCommand& command) override;
    void Visit(AreaInstanceTextCommand& command) override;
    void Visit(Image& image) override;
    void Visit(FontFamily& family) override;
    void Visit(AreaInstance& instance) override;
    void Visit(AutonomousAreaInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(PageInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(ButtonInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(CheckBoxInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(RadioButtonInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(ListBox& listBox) override;
    void Visit(EditBox& editBox) override;
    void Visit(Slider& slider) override;

    // Turns the link's tags into its owner package and target area and
    // drops the tags; a miss is counted.
    void ResolveAreaLink(AreaLink& link);

    uint32_t m_uiFailures = 0;

private:
    bool OwnedByLoaded(const NamedObject* object) const;
    Package* m_pPackage;
    const PackageList* m_pPackages;
};

// Clears area links whose target's class does not fit the link's role.
class InvalidLinkSolverVisitor : public WidgetVisitor {
public:
    using WidgetVisitor::Visit;
    void Visit(Element& element) override;
    void Visit(AreaInstance& instance) override;
    void Visit(AutonomousAreaInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(ButtonInstance& instance) override;
    void Visit(CheckBoxInstance& instance) override;
    void Visit(RadioButtonInstance& i) override { Visit(static_cast<CheckBoxInstance&>(i)); }
    void Visit(PageInstance& instance) override;
    void Visit(ListBox& listBox) override;
    void Visit(EditBox& editBox) override;
    void Visit(Slider& slider) override;

    uint32_t m_uiFailures = 0;

private:
    void Check(AreaLink& link, std::initializer_list<const TypeInfo*> allowed);
};

// Rebuilds the focus neighbours of a copy's focusables from their sources':
// each neighbour becomes the copy's focusable with the same Id.
class ElementCloningLinkVisitor : public Visitor {
public:
    ElementCloningLinkVisitor(Area* copy, Area* source) : m_pCopyArea(copy), m_pSourceArea(source) {}
    // Every element of the copy, in list order.
    void Run();
    using Visitor::Visit;
    void Visit(Focusable& focusable) override;
    void Visit(PageFocusable& f) override { Visit(static_cast<Focusable&>(f)); }
    void Visit(Checkable& c) override { Visit(static_cast<Focusable&>(c)); }
    void Visit(Radioable& r) override { Visit(static_cast<Checkable&>(r)); }

private:
    Area* m_pCopyArea;
    Area* m_pSourceArea;
};

// Resolves path links (user data, actions, generic objects) and focus Ids.
class PostDuplicationLinkSolverVisitor : public WidgetVisitor {
public:
    PostDuplicationLinkSolverVisitor(Package* package, const PackageList* packages)
        : m_Lookup(package, packages) {}
    using WidgetVisitor::Visit;
    void Visit(UserData& object) override;
    void Visit(Action& action) override { Visit(static_cast<UserData&>(action)); }
    void Visit(Element& element) override;
    void Visit(Keyframe& keyframe) override;
    void Visit(ActionCaller& caller) override;
    void Visit(ActionExecuter& executer) override;
    void Visit(ActionExecuterEvent& e) override { Visit(static_cast<ActionExecuter&>(e)); }
    void Visit(ActionExecuterInputable& e) override { Visit(static_cast<ActionExecuter&>(e)); }
    void Visit(ActionExecuterFocusable& e) override { Visit(static_cast<ActionExecuter&>(e)); }
    void Visit(ActionExecuterPage& e) override { Visit(static_cast<ActionExecuter&>(e)); }
    void Visit(ActionExecuterEditbox& e) override { Visit(static_cast<ActionExecuter&>(e)); }
    void Visit(ActionExecuterListbox& e) override { Visit(static_cast<ActionExecuter&>(e)); }
    void Visit(ActionExecuterPageInstance& e) override { Visit(static_cast<ActionExecuter&>(e)); }
    void Visit(ActionExecuterSlider& e) override { Visit(static_cast<ActionExecuter&>(e)); }
    void Visit(Focusable& focusable) override;
    void Visit(PageFocusable& focusable) override;
    void Visit(Page& page) override;
    void Visit(PageInstance& instance) override;
    void Visit(GenericObject& object) override;

    uint32_t m_uiFailures = 0;

private:
    PackageLinkLookup m_Lookup;
};

}  // namespace quarn
