#include "ui/widgets/Action.h"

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
template <>
MemoryPool<PooledVector<uint8_t>> PooledVector<uint8_t>::s_Pool(1, 0, nullptr);

ActionExecuterEvent::~ActionExecuterEvent() {
    for (PooledVector<uint8_t>* list : m_EventLists) delete list;
}

void ActionExecuterEvent::Reset() {
    for (PooledVector<uint8_t>* list : m_EventLists) delete list;
    m_EventLists.clear();
    const uint32_t count = GetEventCount();
    m_EventLists.reserve(count);
    for (uint32_t i = 0; i < count; ++i) m_EventLists.push_back(new PooledVector<uint8_t>());
}

void ActionExecuterEvent::AddActionToEvent(uint32_t event, uint8_t index) {
    if (event >= m_EventLists.size()) return;
    PooledVector<uint8_t>& list = *m_EventLists[event];
    auto at = list.begin();
    while (at != list.end() && *at <= index) ++at;
    list.insert(at, index);
}

bool ActionExecuterEvent::ExecuteEvent(uint32_t event, EventParams* params) {
    if (event >= m_EventLists.size()) return false;
    const PooledVector<uint8_t>& list = *m_EventLists[event];
    // The list is read anew at each step: an action may change it.
    for (size_t i = 0; i < list.size(); ++i) {
        const uint8_t index = list[i];
        if (index < m_Actions.size() && m_Actions[index]->m_ucEnabled) m_Actions[index]->Execute(params);
    }
    return false;
}

void Action::CopyFrom(const EngineObject& source) {
    UserData::CopyFrom(source);
    if (const Acceptor* same = source.CastTo(&Action::s_TypeInfo)) {
        m_ucEnabled = static_cast<const Action*>(same)->m_ucEnabled;
        m_Kind = static_cast<const Action*>(same)->m_Kind;
    }
}

int32_t ActionExecuter::FindKeyIndex(const Action* action) const {
    for (size_t i = 0; i < m_Actions.size(); ++i)
        if (m_Actions[i] == action) return static_cast<int32_t>(i);
    return -1;
}

bool ActionExecuter::ExecuteAll(EventParams* params) {
    const size_t count = m_Actions.size();
    for (size_t i = 0; i < count && i < m_Actions.size(); ++i)
        if (m_Actions[i] && m_Actions[i]->m_ucEnabled) m_Actions[i]->Execute(params);
    return false;
}

bool ActionCaller::ExecuteEvent(uint32_t event, EventParams* params) {
    auto* events = m_pExecuter ? static_cast<ActionExecuterEvent*>(m_pExecuter->CastTo(&ActionExecuterEvent::s_TypeInfo))
                               : nullptr;
    return events ? events->ExecuteEvent(event, params) : false;
}

ActionExecuter* ActionExecuter::CastTo(const TypeInfo* type) {
    // The chain of first bases, as Acceptor::CastTo walks it.
    const TypeInfo* mine = GetTypeInfo();
    return mine && mine->HasOnPrimaryChain(type) ? this : nullptr;
}

void ActionServer::RegisterBuiltInActions() {
    m_Creators.reserve(6);
    Register(HashName("Stop"), []() -> Action* { return new ActionStop(); });
    Register(HashName("Continue"), []() -> Action* { return new ActionContinue(); });
    Register(HashName("PushPage"), []() -> Action* { return new ActionPushPage(); });
    Register(HashName("PopPage"), []() -> Action* { return new ActionPopPage(); });
    Register(HashName("GotoFrameIndex"), []() -> Action* { return new ActionGotoFrameIndex(); });
    Register(HashName("GotoKeyframe"), []() -> Action* { return new ActionGotoKeyFrame(); });
}

void ActionServer::Register(Id key, Creator creator) { m_Creators.push_back(Entry{key, creator}); }

Action* ActionServer::CreateAction(Id key) const {
    Action* action = nullptr;
    for (const Entry& entry : m_Creators)
        if (entry.m_Key == key) {
            action = entry.m_pfnCreate();
            break;
        }
    if (!action) action = new Action();
    action->m_Kind = key;
    return action;
}

ActionExecuter::~ActionExecuter() {
    for (Action* action : m_Actions) delete action;
}

}  // namespace quarn
