/*
 * Deep-copies elements with their widgets, keyframes, states, user data and executers, and tallies
 * the same kinds of object without copying them. CloningVisitor passes results through member
 * slots: a Visit method makes an object with the Factory and leaves it in its slot, and the method
 * that called Accept then takes it over, or deletes it if the insertion is refused. Slots are
 * reused, so loops clear them before each Accept, and a slot still null afterwards means that no
 * copy was made. Links that show the source area are turned to the copied area on the way.
 * CloningCountVisitor adds to one shared counts object.
 */
#include "ui/package/detail/Cloning.h"

#include "ui/package/detail/Factory.h"

namespace quarn {

// --- CloningVisitor ------------------------------------------------------------------

Element* CloningVisitor::Clone(const Acceptor& source) {
    // Every slot is cleared first, so nothing from an earlier clone can be taken for a result of
    // this one.
    m_pElement = nullptr;
    m_pWidget = nullptr;
    m_pKeyframe = nullptr;
    m_pState = nullptr;
    m_pAction = nullptr;
    m_pLink = nullptr;
    m_pExecuter = nullptr;
    m_Value.Reset();
    source.Accept(*this);
    return m_pElement;
}

// Copies the executer of one caller to another. If the source has none, or no copy could be made,
// the destination caller keeps the executer it already has.
void CloningVisitor::CloneExecuter(ActionCaller& caller, const ActionCaller& source, NamedObject* owner) {
    if (!source.m_pExecuter) return;
    m_pExecuter = nullptr;
    source.m_pExecuter->Accept(*this);
    if (!m_pExecuter) return;
    delete caller.m_pExecuter;
    caller.m_pExecuter = m_pExecuter;
    // The Visit methods do not know who will hold the executer, so its actions get their owner
    // only here.
    for (Action* action : m_pExecuter->m_Actions) action->m_pOwner = owner;
}

void CloningVisitor::CloneAreaExecuter() { CloneExecuter(m_pCopyArea->m_Caller, m_pSourceArea->m_Caller, m_pCopyArea); }

// The type of the copy is chosen by the widget's type info, so an element without a widget yields
// null.
void CloningVisitor::Visit(const Element& source) {
    Factory* factory = Factory::Get();
    Widget* widget = source.GetWidget();
    Element* copy = factory && widget ? factory->CreateElement(widget->GetTypeInfo()) : nullptr;
    m_pElement = copy;
    if (copy) CopyElement(*copy, source);
}

void CloningVisitor::CopyElement(Element& copy, const Element& source) {
    copy.CopyFrom(source);
    CopyUserData(copy, source);
    m_pWidget = copy.GetWidget();
    // The source widget dispatches to the visit for its own type, which writes into the copy's
    // widget through m_pWidget.
    if (m_pWidget && source.GetWidget()) source.GetWidget()->Accept(*this);
    CloneExecuter(copy.m_Caller, source.m_Caller, &copy);
    for (const Keyframe* keyframe : source.m_Keyframes) {
        m_pKeyframe = nullptr;
        // Visit(Keyframe) reads m_pElement to learn the widget type, so the copy has to stand
        // there during the call. The old value is put back because it is the result that Clone
        // returns.
        Element* saved = m_pElement;
        m_pElement = &copy;
        keyframe->Accept(*this);
        m_pElement = saved;
        // A refused keyframe has no holder, so it is deleted here.
        if (m_pKeyframe && !copy.InsertKeyframe(m_pKeyframe)) delete m_pKeyframe;
    }
}

void CloningVisitor::CopyWidget(const Widget& source) {
    if (m_pWidget) m_pWidget->CopyFrom(source);
}

// Source and copy links are matched by index, which relies on both widgets listing their links in
// the same order. A source link without a target is skipped, and the copy's link stays as
// CopyWidget left it.
void CloningVisitor::CopyLinkedWidget(const Widget& source) {
    CopyWidget(source);
    if (!m_pWidget) return;
    // The links of the same roles, in the same order.
    auto& from = const_cast<Widget&>(source);
    for (uint32_t i = 0; i < from.GetAreaLinkCount(); ++i) {
        const AreaLink* link = from.GetAreaLink(i);
        if (!link || !link->m_pTarget) continue;
        m_pLink = m_pWidget->GetAreaLink(i);
        if (m_pLink) link->Accept(*this);
    }
}

void CloningVisitor::Visit(const AreaLink& source) {
    if (!m_pLink) return;
    // A link that shows the area being copied shows the copy.
    if (source.m_pTarget == m_pSourceArea) m_pLink->CopyFrom(source, m_pCopyArea);
    else m_pLink->CopyFrom(source);
}

void CloningVisitor::Visit(const Keyframe& source) {
    Factory* factory = Factory::Get();
    Widget* widget = m_pElement ? m_pElement->GetWidget() : nullptr;
    Keyframe* copy = factory && widget ? factory->CreateKeyframe(widget->GetTypeInfo()) : nullptr;
    m_pKeyframe = copy;
    if (copy) CopyKeyframe(*copy, source);
}

void CloningVisitor::CopyKeyframe(Keyframe& copy, const Keyframe& source) {
    copy.CopyFrom(source);
    // Only the low 16 bits come from the source; the high 16 bits stay as they are in the copy.
    // With 0x00050002 in the copy and 0x00090007 in the source, the result is 0x00050007.
    copy.m_uiFrameWord = (copy.m_uiFrameWord & 0xFFFF0000u) | (source.m_uiFrameWord & 0xFFFFu);
    // CopyState writes into m_pState, so it must name the copy's state before the source state is
    // visited.
    m_pState = copy.m_pState;
    if (m_pState && source.m_pState) source.m_pState->Accept(*this);
    CloneExecuter(copy.m_Caller, source.m_Caller, &copy);
}

void CloningVisitor::CopyState(const State& source) {
    if (m_pState) m_pState->CopyFrom(source);
}

void CloningVisitor::CopyUserData(UserData& destination, const UserData& source) {
    for (uint32_t i = 0; i < source.GetUserDataCount(); ++i) {
        const UserDataItem* item = source.GetUserDataItem(i);
        // m_Value carries one item from Visit(UserDataItem) to SetUserData, and is emptied on both
        // sides so that no value reaches the next key.
        m_Value.Reset();
        item->Accept(*this);
        destination.SetUserData(item->m_Key, m_Value);
        m_Value.Reset();
    }
}

void CloningVisitor::Visit(const UserDataItem& item) {
    const Variant& value = item.m_Value;
    if (!Variant::IsLinkKind(value.GetKind())) {
        m_Value.Assign(value);
        return;
    }
    // Link values get a FullLink of their own, because entry 1 may have to change for the copy. If
    // the source value holds no link, the new one stays as constructed.
    auto* link = new FullLink();
    if (const FullLink* from = value.GetLink()) link->CopyFrom(*from);
    // A link into the area being copied points into the copy.
    if (link->GetSize() > 1 && link->GetEntryId(1) == m_pSourceArea->GetId()) {
        // A resolved link is changed through the object, an unresolved one through the Id alone.
        // If the source area has Id 7, an unresolved link with 7 in entry 1 receives the Id of the
        // copied area.
        if (link->IsResolved()) link->SetEntry(1, m_pCopyArea);
        else link->SetEntryId(1, m_pCopyArea->GetId());
    }
    if (value.GetKind() == Variant::kAreaLink) m_Value.SetAreaLink(link);
    else if (value.GetKind() == Variant::kElementLink) m_Value.SetElementLink(link);
    else m_Value.SetKeyframeLink(link);
}

void CloningVisitor::Visit(const Action& source) {
    Factory* factory = Factory::Get();
    // Made for the source's kind: its Id is the action's own name, and a
    // copy made for that would lose what the action does.
    Action* copy = factory ? factory->CreateAction(source.m_Kind) : nullptr;
    m_pAction = copy;
    if (!copy) return;
    copy->CopyFrom(source);
    CopyUserData(*copy, source);
}

void CloningVisitor::Visit(const ActionExecuter& source) {
    Factory* factory = Factory::Get();
    ActionExecuter* copy = factory ? factory->CreateExecuter(source.GetTypeInfo()) : nullptr;
    m_pExecuter = copy;
    if (!copy) return;
    copy->Initialize();
    CopyActions(*copy, source);
}

void CloningVisitor::Visit(const ActionExecuterEvent& source) {
    Factory* factory = Factory::Get();
    ActionExecuter* made = factory ? factory->CreateExecuter(source.GetTypeInfo()) : nullptr;
    auto* copy = made ? static_cast<ActionExecuterEvent*>(made->CastTo(&ActionExecuterEvent::s_TypeInfo)) : nullptr;
    // An executer that is not an ActionExecuterEvent cannot take event lists, so it is discarded
    // and the slot becomes null, which makes CloneExecuter leave its caller unchanged.
    if (made && !copy) {
        delete made;
        made = nullptr;
    }
    m_pExecuter = made;
    if (!copy) return;
    copy->Initialize();
    CopyEventActions(*copy, source);
}

void CloningVisitor::CopyActions(ActionExecuter& copy, const ActionExecuter& source) {
    for (const Action* action : source.m_Actions) {
        m_pAction = nullptr;
        action->Accept(*this);
        if (m_pAction && !copy.InsertAction(m_pAction, nullptr, -1)) delete m_pAction;
    }
}

// The actions must be in the copy before the event lists are filled, since each index is checked
// against the copy's action count.
void CloningVisitor::CopyEventActions(ActionExecuterEvent& copy, const ActionExecuterEvent& source) {
    CopyActions(copy, source);
    for (uint32_t event = 0; event < source.m_EventLists.size(); ++event)
        for (uint8_t index : *source.m_EventLists[event]) {
            // Event lists hold positions in m_Actions. With three source actions, an entry of 3 is
            // out of range, gives -1 and is dropped.
            const int32_t k = index < source.m_Actions.size() ? source.FindKeyIndex(source.m_Actions[index]) : -1;
            // The copy can hold fewer actions than the source when one could not be made or
            // inserted, so the upper bound is taken from the copy.
            if (k >= 0 && static_cast<size_t>(k) < copy.m_Actions.size())
                copy.AddIndexToEvent(event, k);
        }
}

// --- CloningCountVisitor --------------------------------------------------------------

void CloningCountVisitor::VisitUserData(const UserData& object) {
    if (object.GetUserDataCount() == 0) return;
    // Raised once per object that has user data, however many items it holds; the items are
    // counted one by one below.
    ++m_pCounts->m_auiCounts[51];
    for (uint32_t i = 0; i < object.GetUserDataCount(); ++i) {
        const UserDataItem* item = object.GetUserDataItem(i);
        item->Accept(static_cast<ConstVisitor&>(*m_pCounts));
        if (const FullLink* link = item->m_Value.GetLink()) link->Accept(static_cast<ConstVisitor&>(*m_pCounts));
        else if (Variant::IsLinkKind(item->m_Value.GetKind())) ++m_pCounts->m_auiCounts[52];
    }
}

void CloningCountVisitor::CountExecuter(const ActionCaller& caller) {
    // An executer without actions adds nothing to the counts.
    if (caller.m_pExecuter && !caller.m_pExecuter->m_Actions.empty()) caller.m_pExecuter->Accept(*this);
}

void CloningCountVisitor::Visit(Area& area) {
    // The area itself is not counted here; AreaCloningCountProcess::BeginArea does that before it
    // sends this visitor.
    VisitUserData(area);
    CountExecuter(area.m_Caller);
}

void CloningCountVisitor::Visit(Element& element) {
    // The cast picks the Accept overload for const visitors, so this call counts the element
    // itself, while the Accept calls with *this walk on into its parts.
    element.Accept(static_cast<ConstVisitor&>(*m_pCounts));
    VisitUserData(element);
    CountExecuter(element.m_Caller);
    if (element.GetWidget()) element.GetWidget()->Accept(*this);
    for (Keyframe* keyframe : element.m_Keyframes) keyframe->Accept(*this);
}

void CloningCountVisitor::Visit(Keyframe& keyframe) {
    keyframe.Accept(static_cast<ConstVisitor&>(*m_pCounts));
    if (keyframe.m_pState) keyframe.m_pState->Accept(*this);
    CountExecuter(keyframe.m_Caller);
}

void CloningCountVisitor::CountWidget(Widget& widget) {
    widget.Accept(static_cast<ConstVisitor&>(*m_pCounts));
    if (widget.GetCurrentState()) widget.GetCurrentState()->Accept(*this);
}

void CloningCountVisitor::Visit(RichTextState& state) {
    state.Accept(static_cast<ConstVisitor&>(*m_pCounts));
    for (TextCommand* command : state.m_Commands) command->Accept(static_cast<ConstVisitor&>(*m_pCounts));
}

void CloningCountVisitor::Visit(ActionExecuter& executer) {
    executer.Accept(static_cast<ConstVisitor&>(*m_pCounts));
    for (Action* action : executer.m_Actions) action->Accept(*this);
}

void CloningCountVisitor::Visit(ActionExecuterEvent& executer) {
    // The base visit counts the executer and its actions, which leaves only the event lists to
    // add.
    Visit(static_cast<ActionExecuter&>(executer));
    m_pCounts->AddEventLists(executer.GetEventCount());
}

}  // namespace quarn
