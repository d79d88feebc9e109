#pragma once
// Links to areas and the timing strategies that say how a linked area's clock
// follows the widget that shows it. A link names its area by {owner Id, area
// Id} tags until the link-solving pass turns them into pointers.
#include <cstdint>

#include "ui/core/Core.h"

namespace quarn {

class Area;

// The clock a user of a shared area keeps for it: its time, frame and playing
// flag (the low byte of the word).
struct AreaTimeState {
    uint32_t m_uiTime = 0;
    int32_t m_iFrame = -1;
    uint32_t m_uiPlaying = 1;
};

// How a linked area's time follows its user. Strategies hold no state: one
// object per class serves every link. Every operation needs the area set.
class TimingStrategy : public EngineObject {
    QUARN_TYPE_INFO(TimingStrategy, EngineObject)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }

    virtual void SetPlaying(Area* area, bool playing);
    // Loads the user's clock into the shared area, moves it and saves it back.
    virtual void TickInstance(AreaTimeState& state, Area* area, uint32_t time, uint32_t stepMs, bool changed);
    virtual void TickArea(Area* area, uint32_t time, uint32_t stepMs, bool changed);
    virtual void SetTime(Area* area, uint32_t time, bool update, bool propagate);
    // Whether the area runs on its own clock.
    virtual bool IsSelfTimed() const = 0;

protected:
    // The area's time, frame and playing flag into the state.
    static void Save(AreaTimeState& state, const Area* area);
};

// The head of each of the four strategy classes: one object serves every link.
#define QUARN_TIMING_STRATEGY(Class)                                          \
    QUARN_TYPE_INFO(Class, TimingStrategy)                                    \
                                                                              \
public:                                                                       \
    static Class* Instance();                                                 \
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }     \
    QUARN_ACCEPT()

// The area's clock does not move.
class NoTimingStrategy final : public TimingStrategy {
    QUARN_TIMING_STRATEGY(NoTimingStrategy)
    void SetTime(Area* area, uint32_t time, bool update, bool propagate) override;
    bool IsSelfTimed() const override { return false; }
};

// The area ticks by the steps it receives, on the user's saved clock.
class TickTimingStrategy final : public TimingStrategy {
    QUARN_TIMING_STRATEGY(TickTimingStrategy)
    void TickInstance(AreaTimeState& state, Area* area, uint32_t time, uint32_t stepMs, bool changed) override;
    void TickArea(Area* area, uint32_t time, uint32_t stepMs, bool changed) override;
    bool IsSelfTimed() const override { return true; }
};

// The area shows its user's time.
class SyncTimingStrategy final : public TimingStrategy {
    QUARN_TIMING_STRATEGY(SyncTimingStrategy)
    void SetPlaying(Area* area, bool playing) override;
    void TickInstance(AreaTimeState& state, Area* area, uint32_t time, uint32_t stepMs, bool changed) override;
    void TickArea(Area* area, uint32_t time, uint32_t stepMs, bool changed) override;
    void SetTime(Area* area, uint32_t time, bool update, bool propagate) override;
    bool IsSelfTimed() const override { return false; }
};

// The area runs on its own clock while it plays; events start and stop it.
class EventTriggeredTimingStrategy final : public TimingStrategy {
    QUARN_TIMING_STRATEGY(EventTriggeredTimingStrategy)
    void SetPlaying(Area* area, bool playing) override;
    void TickInstance(AreaTimeState& state, Area* area, uint32_t time, uint32_t stepMs, bool changed) override;
    void TickArea(Area* area, uint32_t time, uint32_t stepMs, bool changed) override;
    void SetTime(Area* area, uint32_t time, bool update, bool propagate) override;
    bool IsSelfTimed() const override { return true; }
};
#undef QUARN_TIMING_STRATEGY

class TimingStrategyManager;
QUARN_DECLARE_SINGLETON(TimingStrategyManager)

// The creators of the timing strategies by class: a class without a creator
// of its own gets its nearest base's.
class TimingStrategyManager : public Singleton<TimingStrategyManager> {
public:
    using Creator = TimingStrategy* (*)(TimingStrategyManager&);
    struct CreatorPair {
        const TypeInfo* m_pType;
        Creator m_pfnCreator;
    };

    // Registers the four strategies, in the order No, Tick, Sync, EventTriggered.
    TimingStrategyManager();
    // The strategy of the class or of its nearest base with a creator; none
    // for a class that is no strategy.
    virtual TimingStrategy* GetStrategy(const TypeInfo* type);
    Creator FindCreator(const TypeInfo* type) const { return m_Creators.Find(type); }
    void RegisterCreator(const TypeInfo& type, Creator creator) { m_Creators.Register(type, creator); }
    void RegisterCreators(const CreatorPair* pairs, uint32_t count);

    static TimingStrategyManager* Get() { return s_pInstance; }
    static void SetInstance(TimingStrategyManager* manager) { s_pInstance = manager; }

private:
    CreatorTable<Creator> m_Creators;
    static TimingStrategyManager* s_pInstance;
};

// The strategy the manager has for the class; without a manager, the
// strategy object of the class itself when it is one of the four.
TimingStrategy* FindTimingStrategy(const TypeInfo* type);

// {owner Id, area Id}; owner 0: nothing to resolve; area 0: the owner alone.
class AreaLinkTags {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~AreaLinkTags() = default;
    virtual void Accept(ConstVisitor& visitor) const { visitor.Visit(*this); }
    virtual void Accept(Visitor& visitor) { visitor.Visit(*this); }
    void Assign(const AreaLinkTags& other) {
        m_OwnerId = other.m_OwnerId;
        m_AreaId = other.m_AreaId;
    }

    Id m_OwnerId;
    Id m_AreaId;
};

class AreaLink : public EngineObject {
    QUARN_TYPE_INFO(AreaLink, EngineObject)

public:
    enum Flags : uint8_t { kDuplicate = 1, kDuplicated = 2, kCloneFocusables = 4 };

    // The no-timing strategy, empty tags, flags bits 0 to 2 clear.
    AreaLink();
    AreaLink(const AreaLink&) = delete;
    AreaLink& operator=(const AreaLink&) = delete;
    ~AreaLink() override;

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // CopyFrom(other, the other's area).
    void CopyFrom(const EngineObject& source) override;
    // The other's strategy, owner, a copy of its tags (none when it has none)
    // and flag bits 0 to 2; `area` as the linked area.
    void CopyFrom(const AreaLink& other, Area* area);
    // The strategy registered for the class. A class that names no strategy
    // leaves the strategy as it was, with a message: a link never holds none.
    void SetTimingStrategy(const TypeInfo* type);
    TimingStrategy* GetTimingStrategy() const { return m_pTimingStrategy; }
    // Stores both ends; the tags, when there are any, take their Ids (0 for null).
    void SetEnds(NamedObject* owner, Area* area);
    Area* GetArea() const { return m_pTarget; }

    TimingStrategy* m_pTimingStrategy;
    Area* m_pTarget = nullptr;
    NamedObject* m_pOwner = nullptr;  // the package that holds the area
    AreaLinkTags* m_pTags = nullptr;
    uint8_t m_ucFlags = 0;
};

}  // namespace quarn
