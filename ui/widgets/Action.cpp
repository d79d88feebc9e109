/*
 * Runs the actions attached to interface objects and makes them by kind. A caller passes an event
 * number to its executer, which looks up that event's list of byte indexes, turns them into
 * actions, asks the veto hook of its own kind and then runs what is left. The executer owns its
 * actions and keeps the event lists in step with them when actions are inserted, removed or
 * swapped. Event lists exist after Initialize, so that call comes before an action is tied to an
 * event. The built-in kinds read their arguments from their user data and act on areas or on the
 * main page stack.
 */
#include "ui/widgets/detail/Action.h"

#include <algorithm>

#include "engine/foundation/debug/DBG.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/PageStack.h"
#include "ui/widgets/detail/RunCounts.h"

namespace quarn {

QUARN_DEFINE_SINGLETON(ActionServer)

QUARN_DEFINE_TYPE_INFO(Action, UserData)
QUARN_DEFINE_TYPE_INFO(ActionContinue, Action)
QUARN_DEFINE_TYPE_INFO(ActionGotoFrameIndex, Action)
QUARN_DEFINE_TYPE_INFO(ActionGotoKeyFrame, Action)
QUARN_DEFINE_TYPE_INFO(ActionPopPage, Action)
QUARN_DEFINE_TYPE_INFO(ActionPushPage, Action)
QUARN_DEFINE_TYPE_INFO(ActionStop, Action)

QUARN_DEFINE_ROOT_TYPE_INFO(ActionExecuter)
MemoryPool<ActionExecuter> ActionExecuter::s_Pool(1, 0, nullptr);
QUARN_DEFINE_TYPE_INFO(ActionExecuterEvent, ActionExecuter)
MemoryPool<ActionExecuterEvent> ActionExecuterEvent::s_Pool(1, 0, nullptr);
// Type information and pool belong together for these kinds, so a new executer kind needs one line
// here, after its base.
#define QUARN_DEFINE_EXECUTER(Class, Base) \
    QUARN_DEFINE_TYPE_INFO(Class, Base)    \
    MemoryPool<Class> Class::s_Pool(1, 0, nullptr);
QUARN_DEFINE_EXECUTER(ActionExecuterInputable, ActionExecuterEvent)
QUARN_DEFINE_EXECUTER(ActionExecuterFocusable, ActionExecuterInputable)
QUARN_DEFINE_EXECUTER(ActionExecuterEditbox, ActionExecuterFocusable)
QUARN_DEFINE_EXECUTER(ActionExecuterListbox, ActionExecuterFocusable)
QUARN_DEFINE_EXECUTER(ActionExecuterPageInstance, ActionExecuterFocusable)
QUARN_DEFINE_EXECUTER(ActionExecuterSlider, ActionExecuterFocusable)
QUARN_DEFINE_EXECUTER(ActionExecuterPage, ActionExecuterInputable)
#undef QUARN_DEFINE_EXECUTER

MemoryPool<ActionCaller> ActionCaller::s_Pool(1, 0, nullptr);
ActionServer* ActionServer::s_pInstance = nullptr;
// The initializer makes this a definition: a specialised static member written without one would
// merely be declared, and linking would fail.
template <>
MemoryPool<PooledVector<uint8_t>> PooledVector<uint8_t>::s_Pool(1, 0, nullptr);

// --- actions -----------------------------------------------------------------

void Action::CopyFrom(const EngineObject& source) {
    // A source that is no Action still passes on its user data; the enabled flag and the kind then
    // keep the values they had.
    UserData::CopyFrom(source);
    if (const Acceptor* same = source.CastTo(&Action::s_TypeInfo)) {
        m_ucEnabled = static_cast<const Action*>(same)->m_ucEnabled;
        m_Kind = static_cast<const Action*>(same)->m_Kind;
    }
}

namespace {

// Two separate ranges of kinds, both ends included. ByteAt calls GetWord for these kinds and
// refuses the others.
bool IsWordSizedKind(uint32_t kind) { return (kind >= Variant::kUnsigned && kind <= Variant::kWideChar) || (kind >= Variant::kWord11 && kind <= Variant::kWord15); }

// Goes through the virtual type information, so a log line names the derived kind and not plain
// Action.
const char* ActionKindName(const Action& action) { return action.GetTypeInfo()->GetName(); }

// Null for a null object as well as for one that is no Area, so callers test a single pointer
// after resolving a link.
Area* ActionAreaOf(NamedObject* object) { return object ? static_cast<Area*>(object->CastTo(&Area::s_TypeInfo)) : nullptr; }

}  // namespace

// A package stores an action's arguments as tagged values: reading one by
// position through its own kind keeps an integer from being taken for a
// link pointer (or a link for a flag).
bool Action::LinkAt(uint32_t position, const FullLink*& link) const {
    // The range test comes first, so a position past the end gives null here and is reported as
    // "missing" rather than read.
    const Variant* value = position < GetUserDataCount() ? &GetUserDataItem(position)->m_Value : nullptr;
    if (!value || !Variant::IsLinkKind(value->GetKind())) {
        DBG_fn_vError("quarn: %s %08x does nothing: argument %u is %s, not a link\n", ActionKindName(*this),
                      GetId().m_uiValue, position, value ? "of another kind" : "missing");
        return false;
    }
    // A true result vouches for the kind of the value. Callers still test the pointer itself
    // before they resolve it.
    link = value->GetLink();
    return true;
}

bool Action::ByteAt(uint32_t position, uint8_t& byte) const {
    const Variant* value = position < GetUserDataCount() ? &GetUserDataItem(position)->m_Value : nullptr;
    if (!value || !IsWordSizedKind(value->GetKind())) {
        DBG_fn_vError("quarn: %s %08x does nothing: argument %u is %s, not a number\n", ActionKindName(*this),
                      GetId().m_uiValue, position, value ? "of another kind" : "missing");
        return false;
    }
    // The low eight bits are kept: 1 stays 1, 256 becomes 0 and 511 becomes 255. Callers wanting a
    // signed level cast the byte again, so 255 then reads as -1.
    byte = static_cast<uint8_t>(value->GetWord() & 0xFFu);
    return true;
}

bool ActionContinue::Execute(EventParams*) {
    NamedObject* target = nullptr;
    // This argument is found by its name, unlike those of Stop, PushPage and PopPage, which go by
    // position.
    if (!GetUserDataArea("Area to start", target)) return false;
    if (Area* area = ActionAreaOf(target)) area->SetPlaying(true, false);
    return false;
}

bool ActionStop::Execute(EventParams* params) {
    const FullLink* link = nullptr;
    if (!LinkAt(0, link)) return false;
    Area* area = link ? ActionAreaOf(link->ResolveArea()) : nullptr;
    if (!area) return false;
    area->SetPlaying(false, false);
    // When a keyframe triggered the stop, the area is put back on that keyframe's start time, so
    // it rests there even if playback had already run past it. Outside a keyframe the time is -1
    // and the area stays where it stopped.
    if (params && params->m_iKeyframeTime >= 0) area->SetTime(static_cast<uint32_t>(params->m_iKeyframeTime), false, false);
    return false;
}

bool ActionPushPage::Execute(EventParams*) {
    const FullLink* link = nullptr;
    uint8_t exclusive = 0, level = 0, focus = 0;
    // Arguments are read in stored order and the first bad one ends the chain, so one message is
    // logged and the page stack has not been touched yet.
    if (!LinkAt(0, link) || !ByteAt(1, exclusive) || !ByteAt(2, level) || !ByteAt(3, focus)) return false;
    Area* area = link ? ActionAreaOf(link->ResolveArea()) : nullptr;
    // The link may well lead to an area that is not a page; the second cast turns that into null
    // and the push is dropped.
    auto* page = area ? static_cast<Page*>(area->CastTo(&Page::s_TypeInfo)) : nullptr;
    PageStack* main = PageStack::GetMainStack();
    if (!page || !main) return false;
    main->PushPage(page, exclusive, static_cast<int8_t>(level));
    // Focus is reset after the push, for the input slots that the main stack reports as active at
    // that moment.
    if (focus) page->ResetFocus(main->GetActiveSlotMask());
    return false;
}

bool ActionPopPage::Execute(EventParams*) {
    uint8_t level = 0;
    if (!ByteAt(0, level)) return false;
    // The level is made signed just as in PushPage, so the byte 255 means level -1 in both and a
    // matching pair addresses the same level.
    if (PageStack* main = PageStack::GetMainStack()) main->PopPage(0, static_cast<int8_t>(level));
    return false;
}

bool ActionGotoFrameIndex::Execute(EventParams* params) {
    NamedObject* target = nullptr;
    GetUserDataArea("Area", target);
    Area* area = ActionAreaOf(target);
    int32_t frame = 0;
    GetUserDataInt("Frame", frame);
    if (!area) return false;
    const int32_t duration = area->GetFrameDuration();
    // Asks whether the keyframe running this action lies on the target frame itself. At 40 ms a
    // frame, a keyframe at 200 ms is frame 5, so a jump to frame 5 from there would land on its
    // own trigger. Testing the duration first also keeps the division from dividing by zero.
    if (params && duration > 0 && params->m_iKeyframeTime / duration == frame) {
        NamedObject* owner = GetOwner();
        auto* element = owner ? static_cast<Element*>(owner->CastTo(&Element::s_TypeInfo)) : nullptr;
        // Playback stops when the owner is an element of the area being moved. A jump aimed at a
        // different area leaves that area's playing state alone.
        if (element && area->GetElementIndex(element) >= 0) area->SetPlaying(false, false);
    }
    // Frames become milliseconds by the area's own frame duration: frame 5 at 40 ms gives 200. The
    // time is set even when the area was stopped just above.
    area->SetTime(static_cast<uint32_t>(duration) * static_cast<uint32_t>(frame), true, false);
    return false;
}

bool ActionGotoKeyFrame::Execute(EventParams* params) {
    const FullLink* link = nullptr;
    if (!LinkAt(0, link) || !link) return false;
    Area* area = ActionAreaOf(link->ResolveArea());
    NamedObject* keyObject = link->ResolveKeyframe();
    auto* keyframe = keyObject ? static_cast<Keyframe*>(keyObject->CastTo(&Keyframe::s_TypeInfo)) : nullptr;
    // Both ends are needed: the area to move and the keyframe that says where to. A link that
    // resolves to one of them alone does nothing.
    if (!area || !keyframe) return false;
    // The stop test as the kind has it: it asks for the owner to be the
    // link's element, which the loader never makes it.
    NamedObject* elementObject = link->ResolveElement();
    if (params && params->m_iKeyframeTime >= 0 && elementObject && elementObject == GetOwner()) {
        auto* element = static_cast<Element*>(elementObject->CastTo(&Element::s_TypeInfo));
        const int32_t current = element ? element->GetCurrentKeyframe() : -1;
        // The index is checked against the keyframe count before the access, and frame numbers are
        // compared rather than pointers, so a different keyframe on the same frame counts as a
        // match.
        if (current >= 0 && static_cast<uint32_t>(current) < element->GetKeyframeCount() &&
            element->m_Keyframes[static_cast<size_t>(current)]->GetFrameIndex() == keyframe->GetFrameIndex()) {
            area->SetPlaying(false, false);
            // Unlike ActionGotoFrameIndex, this leaves without setting the time once it has
            // stopped the area.
            return false;
        }
    }
    const int32_t frame = keyframe->GetFrameIndex();
    // The keyframe's frame number is scaled by the area's frame duration: frame 12 at 40 ms is 480
    // ms.
    area->SetTime(static_cast<uint32_t>(static_cast<int32_t>(area->GetFrameDuration()) * frame), true, false);
    return false;
}

// --- action server -------------------------------------------------------------

void ActionServer::RegisterDefaultActions() {
    // Matches the six registrations below; raise it when adding a kind.
    Reserve(6);
    RegisterAction("Stop", []() -> Action* { return new ActionStop(); });
    RegisterAction("Continue", []() -> Action* { return new ActionContinue(); });
    RegisterAction("PushPage", []() -> Action* { return new ActionPushPage(); });
    RegisterAction("PopPage", []() -> Action* { return new ActionPopPage(); });
    RegisterAction("GotoFrameIndex", []() -> Action* { return new ActionGotoFrameIndex(); });
    // The string is what gets hashed and looked up, not the class name, and here the two differ in
    // the case of one letter. Changing a string changes the Id under which the kind is found.
    RegisterAction("GotoKeyframe", []() -> Action* { return new ActionGotoKeyFrame(); });
}

// Appends without looking for an existing entry. FindEntry returns the first match, so the earlier
// of two registrations under one name stays in force.
void ActionServer::RegisterAction(const char* name, ActionCreator creator) {
    m_Entries.push_back(Entry{HashName(name), creator});
}

int32_t ActionServer::FindEntry(Id id) const {
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].m_Id == id) return static_cast<int32_t>(i);
    return -1;
}

Action* ActionServer::CreateActionById(Id id) const {
    const int32_t entry = FindEntry(id);
    // An unknown Id, or an entry without a creator, gives a plain Action, whose Execute does
    // nothing. Callers thus get an object to fill and insert either way.
    Action* action = entry >= 0 && m_Entries[static_cast<size_t>(entry)].m_pfnCreate
                         ? m_Entries[static_cast<size_t>(entry)].m_pfnCreate()
                         : new Action();
    // The requested Id is kept even on the plain fallback, so the action still tells which kind
    // was asked for.
    if (action) action->m_Kind = id;
    return action;
}

// --- executers --------------------------------------------------------------------

ActionExecuter::~ActionExecuter() {
    // The executer owns what is in its list at this point. An action taken out earlier through
    // RemoveAction is no longer covered.
    for (Action* action : m_Actions) delete action;
}

ActionExecuter* ActionExecuter::CastTo(const TypeInfo* type) {
    // The chain of first bases, as Acceptor::CastTo walks it.
    const TypeInfo* mine = GetTypeInfo();
    // Accepts the executer's own class and its first bases: an edit box executer passes as
    // ActionExecuterEvent, a plain ActionExecuter does not.
    return mine && mine->HasOnPrimaryChain(type) ? this : nullptr;
}

int32_t ActionExecuter::FindKeyIndex(const Action* action) const {
    for (size_t i = 0; i < m_Actions.size(); ++i)
        if (m_Actions[i] == action) return static_cast<int32_t>(i);
    return -1;
}

// The event list is ignored at this level; ActionExecuterEvent uses it. On false the action was
// not taken over and still belongs to the caller.
bool ActionExecuter::InsertAction(Action* action, const std::vector<int32_t>*, int32_t index) {
    if (!action) return false;
    // Event lists hold byte indexes: a 256th action could not be named.
    if (m_Actions.size() >= kMaxActions) {
        DBG_fn_vError("quarn: an executer holds at most %u actions; action %08x refused\n", kMaxActions,
                      action->GetId().m_uiValue);
        return false;
    }
    // With three actions, indexes -1 and 3 append, 1 inserts before the second action, and 4 is
    // refused.
    if (index < 0 || static_cast<size_t>(index) == m_Actions.size()) {
        m_Actions.push_back(action);
    } else if (static_cast<size_t>(index) < m_Actions.size()) {
        m_Actions.insert(m_Actions.begin() + index, action);
    } else {
        return false;
    }
    return true;
}

void ActionExecuter::RemoveAction(Action* action) {
    auto at = std::find(m_Actions.begin(), m_Actions.end(), action);
    // Unlinks without deleting, so ownership goes back to the caller.
    if (at != m_Actions.end()) m_Actions.erase(at);
}

void ActionExecuter::SwapActions(Action* a, Action* b) {
    const int32_t ia = FindKeyIndex(a);
    const int32_t ib = FindKeyIndex(b);
    // Both must be in this list; otherwise the order stays as it was.
    if (ia < 0 || ib < 0) return;
    std::swap(m_Actions[static_cast<size_t>(ia)], m_Actions[static_cast<size_t>(ib)]);
}

void ActionExecuter::Run(Action* action, EventParams* params) {
    // ExecuteAll and ExecuteEvent both run their actions through here, which keeps this count
    // complete for the two.
    ++UIRunCounts::Get().m_uiActionsRun;
    action->Execute(params);
}

bool ActionExecuter::ExecuteAll(EventParams* params) {
    // The count is taken once, so actions appended during the run wait for the next one. The
    // second test in the loop covers a list that became shorter meanwhile. No veto hook is asked
    // on this path, only the enabled flag.
    const size_t count = m_Actions.size();
    for (size_t i = 0; i < count && i < m_Actions.size(); ++i)
        if (m_Actions[i] && m_Actions[i]->IsEnabled()) Run(m_Actions[i], params);
    return false;
}

ActionExecuterEvent::~ActionExecuterEvent() {
    // Frees the index lists; the base destructor runs afterwards and deletes the actions they
    // refer to.
    for (ActionIndexList* list : m_EventLists) delete list;
}

void ActionExecuterEvent::Initialize() {
    for (ActionIndexList* list : m_EventLists) delete list;
    m_EventLists.clear();
    // GetEventCount is virtual, which is why this is not constructor work: there the call would
    // give the count of the class under construction, not of the derived kind. Until the lists
    // exist, adding an action to an event silently does nothing.
    const uint32_t count = GetEventCount();
    m_EventLists.reserve(count);
    for (uint32_t i = 0; i < count; ++i) m_EventLists.push_back(new ActionIndexList());
}

bool ActionExecuterEvent::InsertAction(Action* action, const std::vector<int32_t>* events, int32_t index) {
    if (!ActionExecuter::InsertAction(action, nullptr, index)) return false;
    // Entries at or above the new index move up by one so that they still name the same actions:
    // inserting at 1 turns {0, 2} into {0, 3}. An appended action has the highest index, so
    // nothing moves.
    const int32_t added = FindKeyIndex(action);
    for (ActionIndexList* list : m_EventLists)
        for (uint8_t& entry : *list)
            if (entry >= added) ++entry;
    // Done after the shift, otherwise the entries added here would be moved as well. Events past
    // the lists are ignored by AddIndexToEvent.
    if (events)
        for (int32_t event : *events)
            if (event >= 0) AddActionToEvent(static_cast<uint32_t>(event), action);
    return true;
}

void ActionExecuterEvent::RemoveAction(Action* action) {
    // The index has to be read while the action is still in the list, since the entries to drop
    // and to lower are found by it. Removing action 1 turns {0, 1, 1, 3} into {0, 2}.
    const int32_t removed = FindKeyIndex(action);
    if (removed < 0) return;
    for (ActionIndexList* list : m_EventLists)
        for (size_t i = list->size(); i-- > 0;)
            if ((*list)[i] == removed) list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
    ActionExecuter::RemoveAction(action);
    for (ActionIndexList* list : m_EventLists)
        for (uint8_t& entry : *list)
            if (entry > removed) --entry;
}

void ActionExecuterEvent::SwapActions(Action* a, Action* b) {
    const int32_t ia = FindKeyIndex(a);
    const int32_t ib = FindKeyIndex(b);
    if (ia < 0 || ib < 0) return;
    for (ActionIndexList* list : m_EventLists) {
        const auto lastOf = [list](int32_t index) {
            for (size_t i = list->size(); i-- > 0;)
                if ((*list)[i] == index) return static_cast<int64_t>(i);
            return int64_t{-1};
        };
        const int64_t pa = lastOf(ia);
        const int64_t pb = lastOf(ib);
        // A list naming one of the two gets the other index, so it follows its action to the new
        // place: {0} becomes {2} when actions 0 and 2 swap. A list naming both, such as {0, 2}, is
        // left alone; it still runs both, now in the opposite order.
        if (pa >= 0 && pb < 0) (*list)[static_cast<size_t>(pa)] = static_cast<uint8_t>(ib);
        if (pb >= 0 && pa < 0) (*list)[static_cast<size_t>(pb)] = static_cast<uint8_t>(ia);
    }
    ActionExecuter::SwapActions(a, b);
}

bool ActionExecuterEvent::ExecuteEvent(uint32_t event, EventParams* params) {
    // An object whose stored executer kind lacks the event runs nothing.
    if (event >= GetEventCount() || event >= m_EventLists.size()) return false;
    const ActionIndexList& list = *m_EventLists[event];
    // As in ExecuteAll, entries added during the run do not lengthen it.
    const size_t count = list.size();
    // The entry is read anew at each step: an action may change the list.
    for (size_t i = 0; i < count && i < list.size(); ++i) {
        const uint8_t index = list[i];
        // Checked against the action list as well, because an action run earlier in this loop may
        // have removed others.
        Action* action = index < m_Actions.size() ? m_Actions[index] : nullptr;
        // The veto hook is asked for enabled actions alone, right before the run, and a true
        // answer skips that action without ending the loop.
        if (action && action->IsEnabled() && !IsVetoed(action, event, params)) Run(action, params);
    }
    return false;
}

void ActionExecuterEvent::AddActionToEvent(uint32_t event, Action* action) {
    AddIndexToEvent(event, FindKeyIndex(action));
}

void ActionExecuterEvent::AddIndexToEvent(uint32_t event, int32_t index) {
    if (event >= m_EventLists.size() || index < 0 || static_cast<size_t>(index) >= m_Actions.size()) return;
    ActionIndexList& list = *m_EventLists[event];
    // Finds the place after the last entry not greater than the index, so the list stays
    // ascending: adding 2 to {0, 2, 5} gives {0, 2, 2, 5}. Duplicates are allowed, and an action
    // listed twice runs twice.
    auto at = list.begin();
    while (at != list.end() && *at <= index) ++at;
    list.insert(at, static_cast<uint8_t>(index));
}

void ActionExecuterEvent::RemoveActionFromEvent(uint32_t event, Action* action) {
    const int32_t index = FindKeyIndex(action);
    if (event >= m_EventLists.size() || index < 0) return;
    ActionIndexList& list = *m_EventLists[event];
    // Takes out one entry, the first; a duplicate stays. The action itself remains in the
    // executer, unlike with RemoveAction.
    auto at = std::find(list.begin(), list.end(), static_cast<uint8_t>(index));
    if (at != list.end()) list.erase(at);
}

// The position counts within the event's list and is not an action index, so this can pick out one
// particular duplicate.
void ActionExecuterEvent::RemoveEventEntry(uint32_t event, uint32_t position) {
    if (event >= m_EventLists.size() || position >= m_EventLists[event]->size()) return;
    m_EventLists[event]->erase(m_EventLists[event]->begin() + position);
}

uint32_t ActionExecuterEvent::GetEventActionCount(uint32_t event) const {
    return event < m_EventLists.size() ? static_cast<uint32_t>(m_EventLists[event]->size()) : 0;
}

// Position comes first and event second, the reverse of RemoveEventEntry; both are plain integers,
// so a mix-up compiles.
int32_t ActionExecuterEvent::GetEventActionIndex(uint32_t position, uint32_t event) const {
    if (event >= m_EventLists.size() || position >= m_EventLists[event]->size()) return -1;
    return (*m_EventLists[event])[position];
}

Action* ActionExecuterEvent::GetEventAction(uint32_t position, uint32_t event) const {
    const int32_t index = GetEventActionIndex(position, event);
    return index >= 0 ? GetAction(static_cast<uint32_t>(index)) : nullptr;
}

void ActionExecuterEvent::ReserveEventList(uint32_t event, uint32_t count) {
    // Sets capacity and adds no entries. The cap limits the memory that a large count can ask for.
    if (event < m_EventLists.size()) m_EventLists[event]->reserve(std::min<uint32_t>(count, kMaxActions));
}

// The veto of each kind: the events a kind adds ask their own hook, the
// others go to the base kind.
namespace {
// An event may run without parameters, so the hooks must be ready for a null record here.
const ButtonEvent* VetoButtonOf(EventParams* p) { return p ? p->m_pButtonEvent : nullptr; }
const PointerEvent* VetoPointerOf(EventParams* p) { return p ? p->m_pPointerEvent : nullptr; }
}  // namespace

// True means the action does not run. Numbers that no kind claims end at the default and are not
// vetoed.
bool ActionExecuterEvent::IsVetoed(Action* action, uint32_t event, EventParams*) const {
    switch (event) {
        case 0: return action->VetoLoaded();
        case 1: return action->VetoBeforeDraw();
        case 2: return action->VetoAfterDraw();
        default: return false;
    }
}

// Numbers go on where the base kind ends, and they index the event lists too, so a new event must
// fit the count its class reports.
bool ActionExecuterInputable::IsVetoed(Action* action, uint32_t event, EventParams* p) const {
    switch (event) {
        case 3: return action->VetoButtonDown(VetoButtonOf(p));
        case 4: return action->VetoButtonUp(VetoButtonOf(p));
        case 5: return action->VetoPointerDown(VetoPointerOf(p));
        case 6: return action->VetoPointerUp(VetoPointerOf(p));
        case 7: return action->VetoPointerOther(VetoPointerOf(p));
        case 8: return action->VetoPointerMove(VetoPointerOf(p));
        case 9: return action->VetoPointerEnter(VetoPointerOf(p));
        case 10: return action->VetoPointerLeave(VetoPointerOf(p));
        default: return ActionExecuterEvent::IsVetoed(action, event, p);
    }
}

bool ActionExecuterFocusable::IsVetoed(Action* action, uint32_t event, EventParams* p) const {
    switch (event) {
        case 11: return action->VetoFocusGained();
        case 12: return action->VetoFocusLost();
        case 13: return action->VetoValidate();
        case 14: return action->VetoCancel();
        default: return ActionExecuterInputable::IsVetoed(action, event, p);
    }
}

// This kind derives from the inputable one, not the focusable one, so 11 to 14 are page events
// here and focus events there. An event number has a meaning only together with the executer's
// kind.
bool ActionExecuterPage::IsVetoed(Action* action, uint32_t event, EventParams* p) const {
    switch (event) {
        case 11: return action->VetoPageActivated();
        case 12: return action->VetoPageDeactivated();
        case 13: return action->VetoPageCovered(p ? p->m_pOtherPage : nullptr);
        case 14: return action->VetoPageUncovered(p ? p->m_pOtherPage : nullptr);
        case 15: return action->VetoPageTick(p ? p->m_uiStepMs : 0);
        default: return ActionExecuterInputable::IsVetoed(action, event, p);
    }
}

bool ActionExecuterPageInstance::IsVetoed(Action* action, uint32_t event, EventParams* p) const {
    // The hook gets the address of the answer field, so that it can write its answer into the
    // caller's record. Without a record there is no place for one and it gets null.
    if (event == 15)
        return p ? action->VetoFocusQuery(p->m_uiInputSlot, p->m_pNestedInstance, p->m_pPageInstance,
                                          &p->m_pFocusAnswer)
                 : action->VetoFocusQuery(0, nullptr, nullptr, nullptr);
    return ActionExecuterFocusable::IsVetoed(action, event, p);
}

bool ActionExecuterSlider::IsVetoed(Action* action, uint32_t event, EventParams* p) const {
    if (event == 15) return action->VetoValueChanged(VetoButtonOf(p), VetoPointerOf(p));
    return ActionExecuterFocusable::IsVetoed(action, event, p);
}

bool ActionExecuterEditbox::IsVetoed(Action* action, uint32_t event, EventParams* p) const {
    if (event == 15) return action->VetoTextChanged(VetoButtonOf(p), VetoPointerOf(p));
    if (event == 16) return action->VetoCaretMoved(VetoButtonOf(p), VetoPointerOf(p));
    return ActionExecuterFocusable::IsVetoed(action, event, p);
}

// Shares the numbers 15 and 16 with the edit box kind but asks different hooks for them.
bool ActionExecuterListbox::IsVetoed(Action* action, uint32_t event, EventParams* p) const {
    if (event == 15) return action->VetoSelectionChanged(VetoButtonOf(p), VetoPointerOf(p));
    if (event == 16) return action->VetoHoverChanged(VetoButtonOf(p), VetoPointerOf(p));
    return ActionExecuterFocusable::IsVetoed(action, event, p);
}

// --- callers -----------------------------------------------------------------------

bool ActionCaller::ExecuteEvent(uint32_t event, EventParams* params) {
    // A plain executer keeps no event lists, so the cast yields null and the call reports false,
    // as it does without an executer.
    auto* events = m_pExecuter ? static_cast<ActionExecuterEvent*>(m_pExecuter->CastTo(&ActionExecuterEvent::s_TypeInfo))
                               : nullptr;
    // What a run reports of its edit boxes: the two events of their own
    // (15 text changed, 16 cursor moved), whether or not an action waits.
    if ((event == 15 || event == 16) && events && events->CastTo(&ActionExecuterEditbox::s_TypeInfo))
        ++UIRunCounts::Get().m_uiEditBoxEvents;
    return events ? events->ExecuteEvent(event, params) : false;
}

bool ActionCaller::InsertAction(Action* action, const std::vector<int32_t>* events, int32_t index) {
    // Without an executer the result is false and the action still belongs to the caller.
    return m_pExecuter ? m_pExecuter->InsertAction(action, events, index) : false;
}

void ActionCaller::RemoveAction(Action* action) {
    if (m_pExecuter) m_pExecuter->RemoveAction(action);
}

void ActionCaller::SwapActions(Action* a, Action* b) {
    if (m_pExecuter) m_pExecuter->SwapActions(a, b);
}

void ActionCaller::SetActionsOwner(NamedObject* owner) {
    if (!m_pExecuter) return;
    // Reaches the actions present now; one inserted later needs this call again. The two Goto
    // kinds read the owner for their stop tests.
    for (Action* action : m_pExecuter->m_Actions)
        if (action) action->m_pOwner = owner;
}

}  // namespace quarn
