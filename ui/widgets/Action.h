#pragma once
// Actions and the executers that run them: an object with behaviour (area,
// element, keyframe) holds an action caller, whose executer keeps the
// actions and, for the event executers, one list of action indexes per event.
// Executers form a type tree of their own, outside the Acceptor tree.
#include <cstdint>
#include <vector>

#include "ui/core/Memory.h"
#include "ui/core/Singleton.h"
#include "ui/core/TypeInfo.h"
#include "ui/core/UserData.h"
#include "ui/core/Visitor.h"

namespace quarn {

// The parameters of an action event. A blank record has every field 0 or
// null but `m_iKeyframeTime`, which is -1 except while a keyframe's actions
// run: then it is the keyframe's start time in ms.
struct EventParams {
    int32_t m_iKeyframeTime = -1;
};

class Action : public UserData {
    QUARN_TYPE_INFO(Action, UserData)
    QUARN_HOOK_OPERATORS()

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // Once per action after its package loaded; nothing in the framework's actions.
    virtual void PostLoad() {}
    // What the action does when its event runs; the result is not used.
    // Nothing in a plain action; the action kinds bring their behaviour.
    virtual bool Execute(EventParams*) { return false; }
    // The Id and the enabled flag.
    void CopyFrom(const EngineObject& source) override;

    uint8_t m_ucEnabled = 1;
    // The key of the kind the action server made it for; copies are made
    // for the same kind.
    Id m_Kind;
};

#define QUARN_ACTION(Class)                                                   \
    class Class : public Action {                                             \
        QUARN_TYPE_INFO(Class, Action)                                        \
                                                                              \
    public:                                                                   \
        const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; } \
    };
QUARN_ACTION(ActionContinue)
QUARN_ACTION(ActionGotoFrameIndex)
QUARN_ACTION(ActionGotoKeyFrame)
QUARN_ACTION(ActionPopPage)
QUARN_ACTION(ActionPushPage)
QUARN_ACTION(ActionStop)
#undef QUARN_ACTION

class ActionServer;
QUARN_DECLARE_SINGLETON(ActionServer)

// Makes actions by kind: the Id of the kind's name selects a creator; a kind
// without one gives a plain Action, which does nothing when run.
class ActionServer : public Singleton<ActionServer> {
public:
    using Creator = Action* (*)();

    // The built-in kinds: "Stop", "Continue", "PushPage", "PopPage",
    // "GotoFrameIndex", "GotoKeyframe".
    void RegisterBuiltInActions();
    void Register(Id key, Creator creator);
    Action* CreateAction(Id key) const;
    uint32_t GetCreatorCount() const { return static_cast<uint32_t>(m_Creators.size()); }

    static ActionServer* Get() { return s_pInstance; }
    static void SetInstance(ActionServer* server) { s_pInstance = server; }

private:
    struct Entry {
        Id m_Key;
        Creator m_pfnCreate;
    };
    std::vector<Entry, Allocator<Entry>> m_Creators;
    static ActionServer* s_pInstance;
};

// A list of an event executer (the indexes of one event's actions); the
// lists come from a pool of their own.
template <class T>
class PooledVector : public std::vector<T, Allocator<T>> {
public:
    static MemoryPool<PooledVector> s_Pool;
    QUARN_POOLED_OPERATORS(PooledVector)
};
// The one list kind in use; its pool is defined in Action.cpp.
template <>
MemoryPool<PooledVector<uint8_t>> PooledVector<uint8_t>::s_Pool;

class ActionExecuter {
    QUARN_ROOT_TYPE_INFO(ActionExecuter)

public:
    static MemoryPool<ActionExecuter> s_Pool;
    QUARN_POOLED_OPERATORS(ActionExecuter)

    ActionExecuter() = default;
    ActionExecuter(const ActionExecuter&) = delete;
    ActionExecuter& operator=(const ActionExecuter&) = delete;
    virtual const TypeInfo* GetTypeInfo() const { return &s_TypeInfo; }
    // This executer when its class is the type or derives from it.
    virtual ActionExecuter* CastTo(const TypeInfo* type);
    virtual const ActionExecuter* CastTo(const TypeInfo* type) const {
        return const_cast<ActionExecuter*>(this)->CastTo(type);
    }
    // Deletes the actions.
    virtual ~ActionExecuter();
    virtual void Accept(ConstVisitor& visitor) const { visitor.Visit(*this); }
    virtual void Accept(Visitor& visitor) { visitor.Visit(*this); }
    // Nothing for a plain executer; an event executer makes one empty list
    // per event of its class.
    virtual void Reset() {}
    void AppendAction(Action* action) { m_Actions.push_back(action); }
    // Every enabled action, in list order (the count read once); false.
    virtual bool ExecuteAll(EventParams* params);
    // The action's index in the list; -1 when absent.
    int32_t FindKeyIndex(const Action* action) const;

    std::vector<Action*, Allocator<Action*>> m_Actions;
};

class ActionExecuterEvent : public ActionExecuter {
    QUARN_TYPE_INFO_BODY(ActionExecuterEvent, ActionExecuter::ObjectTypeInfo, )

public:
    static MemoryPool<ActionExecuterEvent> s_Pool;
    QUARN_POOLED_OPERATORS(ActionExecuterEvent)

    ActionExecuterEvent() = default;
    // Deletes the event lists.
    ~ActionExecuterEvent() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    void Accept(ConstVisitor& visitor) const override { visitor.Visit(*this); }
    void Accept(Visitor& visitor) override { visitor.Visit(*this); }
    // Drops the lists and makes GetEventCount() empty ones.
    void Reset() override;
    // The number of events of the executer's class.
    virtual uint32_t GetEventCount() const { return 3; }
    // Inserts the index before the first stored index greater than it, so
    // equal indexes keep their insertion order; nothing for an event past
    // the lists.
    virtual void AddActionToEvent(uint32_t event, uint8_t index);
    // Runs the enabled actions listed for the event, in list order; false.
    virtual bool ExecuteEvent(uint32_t event, EventParams* params);

    // Per event, the indexes of its actions in ascending order.
    std::vector<PooledVector<uint8_t>*, Allocator<PooledVector<uint8_t>*>> m_EventLists;
};

#define QUARN_EXECUTER(Class, Base, Events)                                            \
    class Class : public Base {                                                        \
        QUARN_TYPE_INFO_BODY(Class, Base::ObjectTypeInfo, )                            \
                                                                                       \
    public:                                                                            \
        static MemoryPool<Class> s_Pool;                                               \
        QUARN_POOLED_OPERATORS(Class)                                                  \
        const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }          \
        void Accept(ConstVisitor& visitor) const override { visitor.Visit(*this); }    \
        void Accept(Visitor& visitor) override { visitor.Visit(*this); }               \
        uint32_t GetEventCount() const override { return Events; }                     \
    };
QUARN_EXECUTER(ActionExecuterInputable, ActionExecuterEvent, 11)
QUARN_EXECUTER(ActionExecuterFocusable, ActionExecuterInputable, 15)
QUARN_EXECUTER(ActionExecuterEditbox, ActionExecuterFocusable, 17)
QUARN_EXECUTER(ActionExecuterListbox, ActionExecuterFocusable, 17)
QUARN_EXECUTER(ActionExecuterPageInstance, ActionExecuterFocusable, 16)
QUARN_EXECUTER(ActionExecuterSlider, ActionExecuterFocusable, 16)
QUARN_EXECUTER(ActionExecuterPage, ActionExecuterInputable, 16)
#undef QUARN_EXECUTER

// The behaviour part of areas, elements and keyframes: owns its executer.
class ActionCaller {
public:
    static MemoryPool<ActionCaller> s_Pool;
    QUARN_POOLED_OPERATORS(ActionCaller)

    ActionCaller() = default;
    ActionCaller(const ActionCaller&) = delete;
    ActionCaller& operator=(const ActionCaller&) = delete;
    virtual ~ActionCaller() { delete m_pExecuter; }
    virtual void Accept(ConstVisitor& visitor) const { visitor.Visit(*this); }
    virtual void Accept(Visitor& visitor) { visitor.Visit(*this); }
    // The event's actions when the executer keeps events; false and nothing
    // run otherwise.
    bool ExecuteEvent(uint32_t event, EventParams* params);
    // All the executer's actions; false without executer.
    bool ExecuteAll(EventParams* params) { return m_pExecuter ? m_pExecuter->ExecuteAll(params) : false; }

    ActionExecuter* m_pExecuter = nullptr;
};

}  // namespace quarn
