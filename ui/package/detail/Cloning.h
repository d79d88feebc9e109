/*
 * Two sets of visits have to agree here. CloningVisitor is bound to one copy area and one source
 * area and keeps the objects it is filling in member pointers, because a visit receives just the
 * source. CloningCountVisitor walks the same kinds of object through the mutable visitor and
 * passes what it meets to an InstanceCountVisitor, whose array of totals is the result. When a
 * class or a copied part is added on one side, the other side must follow, or the totals stop
 * matching what cloning makes.
 */
#pragma once
// Cloning of area contents and the count of what cloning makes. The cloner
// reads source objects through the constant visitor and fills new ones: an
// element with its widget settings and embedded area links, its executer
// with its actions and their arguments, its keyframes with their states and
// executers, and the user data of each. The counter walks the same source
// objects and counts, per pooled class, the objects the cloner would make,
// so that the loader grows each pool once before duplication.
#include <cstdint>

#include "ui/core/Core.h"
#include "ui/package/detail/Package.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

// The short overloads bring each family of classes down to one shared routine: element classes end
// in the Element visit, states in CopyState, event executers in the ActionExecuterEvent visit. A
// class with settings of its own therefore needs them handled in the shared routine or needs an
// overload that no longer forwards.
class CloningVisitor : public ConstVisitor {
public:
    // Both pointers are stored as given, so the two areas have to outlive the visitor, and one
    // visitor serves one pair of areas.
    CloningVisitor(Area* copy, Area* source) : m_pCopyArea(copy), m_pSourceArea(source) {}

    // A new element cloned from the source element (any object whose visit
    // yields one); none when the factory makes none.
    Element* Clone(const Acceptor& source);
    // The source area's executer, cloned into the copy area's caller.
    void CloneAreaExecuter();
    // Dereferences both areas without a check, so neither constructor argument may be null when
    // this runs.
    void CloneAreaUserData() { CopyUserData(*m_pCopyArea, *m_pSourceArea); }

    // The copy must exist already: it is filled in place, and nothing is returned to tell the
    // caller about a failure.
    void CopyElement(Element& copy, const Element& source);
    void CopyKeyframe(Keyframe& copy, const Keyframe& source);
    // Links into the source area point into the copy area in the copy.
    void CopyUserData(UserData& destination, const UserData& source);
    // Has to come before CopyEventActions for the same executer. An event list that names the
    // source's third action must name the copy's third action, and that place is empty until the
    // actions have been copied.
    void CopyActions(ActionExecuter& copy, const ActionExecuter& source);
    // Event lists of the copy name the copy's own actions in the same places.
    void CopyEventActions(ActionExecuterEvent& copy, const ActionExecuterEvent& source);

    using ConstVisitor::Visit;
    void Visit(const Element& element) override;
    // The cast chooses the overload at compile time. Passing the argument uncast would select this
    // same function again and never return; the same holds for the other forwarding visits.
    void Visit(const Focusable& element) override { Visit(static_cast<const Element&>(element)); }
    void Visit(const PageFocusable& element) override { Visit(static_cast<const Element&>(element)); }
    void Visit(const Checkable& element) override { Visit(static_cast<const Element&>(element)); }
    void Visit(const Radioable& element) override { Visit(static_cast<const Element&>(element)); }
    // Widgets split into two groups. Those from Text to Placeholder take the plain path, while the
    // classes from AreaInstance to Slider also have embedded area links to copy and go through
    // CopyLinkedWidget.
    void Visit(const Text& widget) override { CopyWidget(widget); }
    void Visit(const RichText& widget) override { CopyWidget(widget); }
    void Visit(const Image& widget) override { CopyWidget(widget); }
    void Visit(const RectShape& widget) override { CopyWidget(widget); }
    void Visit(const Placeholder& widget) override { CopyWidget(widget); }
    void Visit(const AreaInstance& widget) override { CopyLinkedWidget(widget); }
    void Visit(const AutonomousAreaInstance& widget) override { CopyLinkedWidget(widget); }
    void Visit(const ButtonInstance& widget) override { CopyLinkedWidget(widget); }
    void Visit(const CheckBoxInstance& widget) override { CopyLinkedWidget(widget); }
    void Visit(const RadioButtonInstance& widget) override { CopyLinkedWidget(widget); }
    void Visit(const PageInstance& widget) override { CopyLinkedWidget(widget); }
    void Visit(const ListBox& widget) override { CopyLinkedWidget(widget); }
    void Visit(const EditBox& widget) override { CopyLinkedWidget(widget); }
    void Visit(const Slider& widget) override { CopyLinkedWidget(widget); }
    void Visit(const AreaLink& link) override;
    void Visit(const Keyframe& keyframe) override;
    // Each state overload hands over a reference to the base State, so CopyState can learn the
    // concrete class from the object alone and not from the overload that was chosen.
    void Visit(const State& state) override { CopyState(state); }
    void Visit(const RotationState& state) override { CopyState(state); }
    void Visit(const PosState& state) override { CopyState(state); }
    void Visit(const ScaleState& state) override { CopyState(state); }
    void Visit(const RectState& state) override { CopyState(state); }
    void Visit(const TextState& state) override { CopyState(state); }
    void Visit(const RichTextState& state) override { CopyState(state); }
    void Visit(const ImageState& state) override { CopyState(state); }
    void Visit(const RectShapeState& state) override { CopyState(state); }
    void Visit(const Action& action) override;
    void Visit(const ActionExecuter& executer) override;
    void Visit(const ActionExecuterEvent& executer) override;
    // The kinds of event executer share one copying routine, although InstanceCountVisitor keeps a
    // separate total for each of them, at 56 to 62.
    void Visit(const ActionExecuterInputable& e) override { Visit(static_cast<const ActionExecuterEvent&>(e)); }
    void Visit(const ActionExecuterFocusable& e) override { Visit(static_cast<const ActionExecuterEvent&>(e)); }
    void Visit(const ActionExecuterPage& e) override { Visit(static_cast<const ActionExecuterEvent&>(e)); }
    void Visit(const ActionExecuterEditbox& e) override { Visit(static_cast<const ActionExecuterEvent&>(e)); }
    void Visit(const ActionExecuterListbox& e) override { Visit(static_cast<const ActionExecuterEvent&>(e)); }
    void Visit(const ActionExecuterPageInstance& e) override { Visit(static_cast<const ActionExecuterEvent&>(e)); }
    void Visit(const ActionExecuterSlider& e) override { Visit(static_cast<const ActionExecuterEvent&>(e)); }
    void Visit(const UserDataItem& item) override;

private:
    void CopyWidget(const Widget& source);
    void CopyLinkedWidget(const Widget& source);
    void CopyState(const State& source);
    // The source executer cloned and given to the caller; its actions get the owner.
    void CloneExecuter(ActionCaller& caller, const ActionCaller& source, NamedObject* owner);

    Area* m_pCopyArea;
    Area* m_pSourceArea;
    // Working slots for the copies being filled, carried in members because a visit has no
    // parameter for its destination. There is one slot per kind, so beginning a second object of a
    // kind replaces the first; finish with a slot, or save it, before nested work reuses it.
    Element* m_pElement = nullptr;
    Widget* m_pWidget = nullptr;
    Keyframe* m_pKeyframe = nullptr;
    State* m_pState = nullptr;
    Action* m_pAction = nullptr;
    AreaLink* m_pLink = nullptr;
    ActionExecuter* m_pExecuter = nullptr;
    Variant m_Value;
};

// One counter per class-count index of the package format.
class InstanceCountVisitor : public ConstVisitor {
public:
    // Indices 0 to 62 belong to the classes listed below and 63 to event lists, so the array is
    // full. One more counted class needs a larger value here, and BinaryLoadVisitor::kClassCounts,
    // also 64, describes the same range.
    static constexpr uint32_t kCounters = 64;

    using ConstVisitor::Visit;
// QUARN_COUNT(Text, 18) becomes a Visit(const Text&) that adds one to m_auiCounts[18]. The visit
// does not descend into the object, so whoever walks the source must present contained objects
// separately.
#define QUARN_COUNT(Class, Index) \
    void Visit(const Class&) override { ++m_auiCounts[Index]; }
    // The indices follow the package format, not the class families: PageInstance is 49, away from
    // the other instances at 25 to 29. They also differ from BinaryLoadVisitor::PoolClass, where
    // kPoolArea is 2 while Area is 0 here, so neither number can stand in for the other.
    QUARN_COUNT(Area, 0)
    QUARN_COUNT(Page, 1)
    QUARN_COUNT(Button, 2)
    QUARN_COUNT(CheckBox, 3)
    QUARN_COUNT(Cursor, 4)
    QUARN_COUNT(Element, 5)
    QUARN_COUNT(Focusable, 6)
    QUARN_COUNT(Checkable, 7)
    QUARN_COUNT(Radioable, 8)
    QUARN_COUNT(RotationState, 9)
    QUARN_COUNT(PosState, 10)
    QUARN_COUNT(ScaleState, 11)
    QUARN_COUNT(RectState, 12)
    QUARN_COUNT(TextState, 13)
    QUARN_COUNT(RichTextState, 14)
    QUARN_COUNT(ImageState, 15)
    QUARN_COUNT(RectShapeState, 16)
    QUARN_COUNT(Image, 17)
    QUARN_COUNT(Text, 18)
    QUARN_COUNT(RichText, 19)
    QUARN_COUNT(RectShape, 20)
    QUARN_COUNT(EditBox, 21)
    QUARN_COUNT(ListBox, 22)
    QUARN_COUNT(Slider, 23)
    QUARN_COUNT(Placeholder, 24)
    QUARN_COUNT(AreaInstance, 25)
    QUARN_COUNT(AutonomousAreaInstance, 26)
    QUARN_COUNT(ButtonInstance, 27)
    QUARN_COUNT(CheckBoxInstance, 28)
    QUARN_COUNT(RadioButtonInstance, 29)
    QUARN_COUNT(Keyframe, 30)
    QUARN_COUNT(FontTextCommand, 31)
    QUARN_COUNT(ColorTextCommand, 32)
    QUARN_COUNT(OpacityShadowTextCommand, 33)
    QUARN_COUNT(OpacityTextCommand, 34)
    QUARN_COUNT(BoldTextCommand, 35)
    QUARN_COUNT(ItalicTextCommand, 36)
    QUARN_COUNT(UnderlineTextCommand, 37)
    QUARN_COUNT(TextStringTextCommand, 38)
    QUARN_COUNT(FontHeightTextCommand, 39)
    QUARN_COUNT(ShadowColorTextCommand, 40)
    QUARN_COUNT(ShadowOffsetXTextCommand, 41)
    QUARN_COUNT(ShadowOffsetYTextCommand, 42)
    QUARN_COUNT(OffsetXTextCommand, 43)
    QUARN_COUNT(OffsetYTextCommand, 44)
    QUARN_COUNT(TrackingTextCommand, 45)
    QUARN_COUNT(AreaInstanceTextCommand, 46)
    QUARN_COUNT(InterpolationTextCommand, 47)
    QUARN_COUNT(StringResource, 48)
    QUARN_COUNT(PageInstance, 49)
    QUARN_COUNT(PageFocusable, 50)
    QUARN_COUNT(VariantContainer, 51)
    QUARN_COUNT(FullLink, 52)
    QUARN_COUNT(UserDataItem, 53)
    QUARN_COUNT(ActionExecuter, 54)
    QUARN_COUNT(ActionExecuterEvent, 55)
    QUARN_COUNT(ActionExecuterInputable, 56)
    QUARN_COUNT(ActionExecuterFocusable, 57)
    QUARN_COUNT(ActionExecuterPage, 58)
    QUARN_COUNT(ActionExecuterEditbox, 59)
    QUARN_COUNT(ActionExecuterListbox, 60)
    QUARN_COUNT(ActionExecuterPageInstance, 61)
    QUARN_COUNT(ActionExecuterSlider, 62)
#undef QUARN_COUNT
    // Text-base states are counted as rectangle states.
    void Visit(const TextBaseState&) override { ++m_auiCounts[12]; }
    // Takes a number instead of a visit, so several lists can be entered at once: a total of 5
    // becomes 8 after AddEventLists(3).
    void AddEventLists(uint32_t count) { m_auiCounts[63] += count; }

    // Starts at zero and is only added to by this class, so a single counter can sum several
    // walks. A separate total needs a new visitor or a cleared array.
    uint32_t m_auiCounts[kCounters] = {};
};

// Walks the source objects the cloner copies and counts what it would make.
class CloningCountVisitor : public Visitor {
public:
    // The counter belongs to the caller: it must be non-null and outlive this visitor, and its
    // totals remain readable after the walk.
    explicit CloningCountVisitor(InstanceCountVisitor* counts) : m_pCounts(counts) {}
    // The container, its items and the items' links.
    void VisitUserData(const UserData& object);

    using Visitor::Visit;
    // Every area class: its user data and executer are cloned into the copy.
    void Visit(Area& area) override;
    void Visit(Page& area) override { Visit(static_cast<Area&>(area)); }
    void Visit(Button& area) override { Visit(static_cast<Area&>(area)); }
    void Visit(CheckBox& area) override { Visit(static_cast<Area&>(area)); }
    void Visit(Cursor& area) override { Visit(static_cast<Area&>(area)); }
    void Visit(Element& element) override;
    // Forwarding as Element loses nothing, since the reference still names the whole object. An
    // Accept on it dispatches by the real class, which lets a Checkable be counted at 7 and not at
    // 5.
    void Visit(Focusable& element) override { Visit(static_cast<Element&>(element)); }
    void Visit(PageFocusable& element) override { Visit(static_cast<Element&>(element)); }
    void Visit(Checkable& element) override { Visit(static_cast<Element&>(element)); }
    void Visit(Radioable& element) override { Visit(static_cast<Element&>(element)); }
    void Visit(Keyframe& keyframe) override;
    // Both of the cloner's widget groups meet in CountWidget, so what separates a linked widget
    // from a plain one has to come from the object, not from the overload.
    void Visit(Text& widget) override { CountWidget(widget); }
    void Visit(RichText& widget) override { CountWidget(widget); }
    void Visit(Image& widget) override { CountWidget(widget); }
    void Visit(RectShape& widget) override { CountWidget(widget); }
    void Visit(Placeholder& widget) override { CountWidget(widget); }
    void Visit(ListBox& widget) override { CountWidget(widget); }
    void Visit(EditBox& widget) override { CountWidget(widget); }
    void Visit(Slider& widget) override { CountWidget(widget); }
    void Visit(AreaInstance& widget) override { CountWidget(widget); }
    void Visit(AutonomousAreaInstance& widget) override { CountWidget(widget); }
    void Visit(ButtonInstance& widget) override { CountWidget(widget); }
    void Visit(CheckBoxInstance& widget) override { CountWidget(widget); }
    void Visit(RadioButtonInstance& widget) override { CountWidget(widget); }
    void Visit(PageInstance& widget) override { CountWidget(widget); }
    // Accept dispatches a second time, now on the counter, so the total depends on the real class:
    // a PosState forwarded to this visit adds one at index 10. The cast makes the choice of the
    // constant form of Accept explicit.
    void Visit(State& state) override { state.Accept(static_cast<ConstVisitor&>(*m_pCounts)); }
    void Visit(RotationState& state) override { Visit(static_cast<State&>(state)); }
    void Visit(PosState& state) override { Visit(static_cast<State&>(state)); }
    void Visit(ScaleState& state) override { Visit(static_cast<State&>(state)); }
    void Visit(RectState& state) override { Visit(static_cast<State&>(state)); }
    void Visit(TextState& state) override { Visit(static_cast<State&>(state)); }
    void Visit(ImageState& state) override { Visit(static_cast<State&>(state)); }
    void Visit(RectShapeState& state) override { Visit(static_cast<State&>(state)); }
    // Does not take the one-count path of the states above, because text commands have totals of
    // their own, at 31 to 47.
    void Visit(RichTextState& state) override;
    // No index stands for an action itself; what is counted is its user data, meaning the
    // arguments it carries.
    void Visit(Action& action) override { VisitUserData(action); }
    void Visit(ActionExecuter& executer) override;
    void Visit(ActionExecuterEvent& executer) override;
    // Event executers are gathered in one visit because their event lists need counting as well,
    // at index 63, which no class visit reaches.
    void Visit(ActionExecuterInputable& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterFocusable& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterPage& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterEditbox& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterListbox& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterPageInstance& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterSlider& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }

    InstanceCountVisitor* m_pCounts;

private:
    void CountWidget(Widget& widget);
    void CountExecuter(const ActionCaller& caller);
};

}  // namespace quarn
