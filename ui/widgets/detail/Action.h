#pragma once
// Actions and the executers that run them: an object with behaviour (area,
// element, keyframe) holds an action caller, whose executer keeps the
// actions and, for the event executers, one list of action indexes per event.
// Executers form a type tree of their own, outside the Acceptor tree.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/Core.h"

namespace quarn {

class Focusable;
class Page;
class PageInstance;
class Widget;
struct ButtonEvent;
struct PointerEvent;

// The parameters of an action event, built by the event's source for one
// event; an action must not keep it. A blank record has every field 0 or
// null but `m_iKeyframeTime`, which is -1 except while a keyframe's actions
// run: then it is the keyframe's start time in ms.
struct EventParams {
    const ButtonEvent* m_pButtonEvent = nullptr;
    const PointerEvent* m_pPointerEvent = nullptr;
    int32_t m_iKeyframeTime = -1;
    Page* m_pOtherPage = nullptr;  // covered: the page pushed above; uncovered: the one removed
    uint32_t m_uiStepMs = 0;       // a page tick's step
    // A page focusable's focus query: the slot, the page instance of the
    // element focused inside the queried page, the querying element's own
    // widget, and the answer an action may store.
    uint32_t m_uiInputSlot = 0;
    PageInstance* m_pNestedInstance = nullptr;
    Widget* m_pPageInstance = nullptr;
    Focusable* m_pFocusAnswer = nullptr;
};

// A command that a package attaches to an area, element or keyframe: its
// user-data items are its arguments. The kinds drive an area's timeline and
// the main page stack.
class Action : public UserData {
    QUARN_TYPE_INFO(Action, UserData)
    QUARN_HOOK_OPERATORS()

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // Once per action after its package loaded; nothing in the framework's actions.
    virtual void PostLoad() {}
    // What the action does when its event runs (`params` may be null); the
    // result is not used. Nothing in a plain action.
    virtual bool Execute(EventParams*) { return false; }
    // The Id and the enabled flag.
    void CopyFrom(const EngineObject& source) override;
    bool IsEnabled() const { return m_ucEnabled != 0; }

    // Veto hooks: an event executer skips the action when the hook of the
    // event it runs answers true. None vetoes in the framework's kinds.
    virtual bool VetoLoaded() { return false; }
    virtual bool VetoBeforeDraw() { return false; }
    virtual bool VetoAfterDraw() { return false; }
    virtual bool VetoPageActivated() { return false; }
    virtual bool VetoPageDeactivated() { return false; }
    virtual bool VetoPageCovered(Page*) { return false; }
    virtual bool VetoPageUncovered(Page*) { return false; }
    virtual bool VetoPageTick(uint32_t /*stepMs*/) { return false; }
    virtual bool VetoButtonDown(const ButtonEvent*) { return false; }
    virtual bool VetoButtonUp(const ButtonEvent*) { return false; }
    virtual bool VetoPointerDown(const PointerEvent*) { return false; }
    virtual bool VetoPointerUp(const PointerEvent*) { return false; }
    virtual bool VetoPointerOther(const PointerEvent*) { return false; }
    virtual bool VetoPointerMove(const PointerEvent*) { return false; }
    virtual bool VetoPointerEnter(const PointerEvent*) { return false; }
    virtual bool VetoPointerLeave(const PointerEvent*) { return false; }
    virtual bool VetoFocusGained() { return false; }
    virtual bool VetoFocusLost() { return false; }
    virtual bool VetoValidate() { return false; }
    virtual bool VetoCancel() { return false; }
    virtual bool VetoFocusQuery(uint32_t /*slot*/, PageInstance*, Widget*, Focusable** /*answer*/) { return false; }
    virtual bool VetoTextChanged(const ButtonEvent*, const PointerEvent*) { return false; }
    virtual bool VetoCaretMoved(const ButtonEvent*, const PointerEvent*) { return false; }
    virtual bool VetoValueChanged(const ButtonEvent*, const PointerEvent*) { return false; }
    virtual bool VetoSelectionChanged(const ButtonEvent*, const PointerEvent*) { return false; }
    virtual bool VetoHoverChanged(const ButtonEvent*, const PointerEvent*) { return false; }

    uint8_t m_ucEnabled = 1;
    // The key of the kind the action server made it for; copies are made
    // for the same kind.
    Id m_Kind;

protected:
    // The positional argument as a link (kinds 17, 18 and 21), or as the
    // low byte of a word-sized kind; a missing item or one of another kind
    // answers false with a message naming the action and the position.
    bool LinkAt(uint32_t position, const FullLink*& link) const;
    bool ByteAt(uint32_t position, uint8_t& value) const;
};

// Sets the area "Area to start" playing.
class ActionContinue : public Action {
    QUARN_TYPE_INFO(ActionContinue, Action)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    bool Execute(EventParams* params) override;
};

// Stops the linked area; run by a keyframe, at that keyframe's time.
class ActionStop : public Action {
    QUARN_TYPE_INFO(ActionStop, Action)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    bool Execute(EventParams* params) override;
};

// Pushes the linked page on the main stack (exclusive, level), giving it
// its default focus with the focus flag.
class ActionPushPage : public Action {
    QUARN_TYPE_INFO(ActionPushPage, Action)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    bool Execute(EventParams* params) override;
};

// Pops the main stack's topmost page at or below the level.
class ActionPopPage : public Action {
    QUARN_TYPE_INFO(ActionPopPage, Action)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    bool Execute(EventParams* params) override;
};

// Moves "Area" to frame "Frame"; stops it when the keyframe that runs the
// action lies on that frame and the action belongs to one of its elements.
class ActionGotoFrameIndex : public Action {
    QUARN_TYPE_INFO(ActionGotoFrameIndex, Action)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    bool Execute(EventParams* params) override;
};

// Moves the linked keyframe's area to that keyframe's frame.
class ActionGotoKeyFrame : public Action {
    QUARN_TYPE_INFO(ActionGotoKeyFrame, Action)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    bool Execute(EventParams* params) override;
};

class ActionServer;
QUARN_DECLARE_SINGLETON(ActionServer)

// Makes actions by kind: the Id of the kind's name selects a creator; a kind
// without one gives a plain Action, which does nothing when run.
class ActionServer : public Singleton<ActionServer> {
public:
    using ActionCreator = Action* (*)();
    struct Entry {
        Id m_Id;
        ActionCreator m_pfnCreate;
    };

    // The built-in kinds: "Stop", "Continue", "PushPage", "PopPage",
    // "GotoFrameIndex", "GotoKeyframe".
    void RegisterDefaultActions();
    // Appends; a second entry for a name is never found (the first wins).
    void RegisterAction(const char* name, ActionCreator creator);
    void Reserve(uint32_t count) { m_Entries.reserve(count); }
    // The first entry with the Id, -1 when none.
    int32_t FindEntry(Id id) const;
    // A new action of the kind, a plain Action for an unknown kind; null
    // only when the memory runs out.
    Action* CreateActionById(Id id) const;
    Action* CreateAction(const std::string& name) const { return CreateActionById(HashName(name.c_str())); }
    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_Entries.size()); }

    static ActionServer* Get() { return s_pInstance; }
    static void SetInstance(ActionServer* server) { s_pInstance = server; }

private:
    std::vector<Entry, Allocator<Entry>> m_Entries;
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
using ActionIndexList = PooledVector<uint8_t>;

// Holds an object's actions in order and runs them all at once.
class ActionExecuter {
    QUARN_ROOT_TYPE_INFO(ActionExecuter)

public:
    static MemoryPool<ActionExecuter> s_Pool;
    QUARN_POOLED_OPERATORS(ActionExecuter)
    // Action indexes are bytes.
    static constexpr uint32_t kMaxActions = 255;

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
    virtual void Initialize() {}
    // Takes the action: appended for an index below 0 or at the count,
    // else before the action at the index. Refused (false, the action the
    // caller's) past the count or beyond 255 actions, whose index would not
    // fit a byte. The plain kind ignores `events`.
    virtual bool InsertAction(Action* action, const std::vector<int32_t>* events, int32_t index);
    // Takes the first occurrence out, not deleted; nothing when absent.
    virtual void RemoveAction(Action* action);
    // Exchanges two held actions; nothing when either is not held.
    virtual void SwapActions(Action* a, Action* b);
    // Every enabled action, in list order (the count read once); false.
    virtual bool ExecuteAll(EventParams* params);
    // The action's index in the list; -1 when absent.
    int32_t FindKeyIndex(const Action* action) const;
    uint32_t GetActionCount() const { return static_cast<uint32_t>(m_Actions.size()); }
    // None past the count.
    Action* GetAction(uint32_t index) const { return index < m_Actions.size() ? m_Actions[index] : nullptr; }

    std::vector<Action*, Allocator<Action*>> m_Actions;

protected:
    static void Run(Action* action, EventParams* params);
};

// An executer that also keeps, per event number, the indexes of the actions
// that react to the event.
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
    void Initialize() override;
    // The lists keep naming the same actions across an insertion, removal
    // or swap.
    bool InsertAction(Action* action, const std::vector<int32_t>* events, int32_t index) override;
    void RemoveAction(Action* action) override;
    void SwapActions(Action* a, Action* b) override;

    // Runs the enabled, not vetoed actions listed for the event, in list
    // order; false. An event the kind does not have runs nothing.
    virtual bool ExecuteEvent(uint32_t event, EventParams* params);
    virtual void AddActionToEvent(uint32_t event, Action* action);
    // Before the first greater index, after equal ones; nothing for an
    // event or index outside the lists.
    virtual void AddIndexToEvent(uint32_t event, int32_t index);
    // The first entry naming the action.
    virtual void RemoveActionFromEvent(uint32_t event, Action* action);
    virtual void RemoveEventEntry(uint32_t event, uint32_t position);
    // The number of events of the executer's class.
    virtual uint32_t GetEventCount() const { return 3; }
    virtual uint32_t GetEventActionCount(uint32_t event) const;
    // -1 (none) outside the lists.
    virtual int32_t GetEventActionIndex(uint32_t position, uint32_t event) const;
    virtual Action* GetEventAction(uint32_t position, uint32_t event) const;
    // The action's hook for the event as this kind names it; false for an
    // event the kind does not know.
    virtual bool IsVetoed(Action* action, uint32_t event, EventParams* params) const;
    void ReserveEventList(uint32_t event, uint32_t count);

    // Per event, the indexes of its actions.
    std::vector<ActionIndexList*, Allocator<ActionIndexList*>> m_EventLists;
};

#define QUARN_EXECUTER(Class, Base, Events)                                                     \
    class Class : public Base {                                                                 \
        QUARN_TYPE_INFO_BODY(Class, Base::ObjectTypeInfo, )                                     \
                                                                                                \
    public:                                                                                     \
        static MemoryPool<Class> s_Pool;                                                        \
        QUARN_POOLED_OPERATORS(Class)                                                           \
        const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }                   \
        void Accept(ConstVisitor& visitor) const override { visitor.Visit(*this); }             \
        void Accept(Visitor& visitor) override { visitor.Visit(*this); }                        \
        uint32_t GetEventCount() const override { return Events; }                              \
        bool IsVetoed(Action* action, uint32_t event, EventParams* params) const override;      \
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
    // Stores the executer; one held already is not deleted.
    void SetExecuter(ActionExecuter* executer) { m_pExecuter = executer; }
    ActionExecuter* GetExecuter() const { return m_pExecuter; }
    // The event's actions when the executer keeps events; false and nothing
    // run otherwise.
    bool ExecuteEvent(uint32_t event, EventParams* params);
    // All the executer's actions; false without executer.
    bool ExecuteAll(EventParams* params) { return m_pExecuter ? m_pExecuter->ExecuteAll(params) : false; }
    // Forwarded to the executer; nothing (false) without one.
    bool InsertAction(Action* action, const std::vector<int32_t>* events, int32_t index);
    void RemoveAction(Action* action);
    void SwapActions(Action* a, Action* b);
    // Every action's owner becomes the object.
    void SetActionsOwner(NamedObject* owner);

    ActionExecuter* m_pExecuter = nullptr;
};

}  // namespace quarn
