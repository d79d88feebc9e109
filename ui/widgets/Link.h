#pragma once
// Links to areas and the timing strategies that say how a linked area's time
// runs. A link names its target by {package Id, area Id} tags until the
// link-solving pass turns them into pointers.
#include <cstdint>

#include "ui/core/Object.h"
#include "ui/core/Singleton.h"
#include "ui/core/Visitor.h"

namespace quarn {

class Area;
class Package;

class TimingStrategy : public EngineObject {
    QUARN_TYPE_INFO(TimingStrategy, EngineObject)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};

#define QUARN_TIMING_STRATEGY(Class)                                          \
    class Class : public TimingStrategy {                                     \
        QUARN_TYPE_INFO(Class, TimingStrategy)                                \
                                                                              \
    public:                                                                   \
        const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; } \
        QUARN_ACCEPT()                                                        \
    };
QUARN_TIMING_STRATEGY(NoTimingStrategy)
QUARN_TIMING_STRATEGY(TickTimingStrategy)
QUARN_TIMING_STRATEGY(SyncTimingStrategy)
QUARN_TIMING_STRATEGY(EventTriggeredTimingStrategy)
#undef QUARN_TIMING_STRATEGY

class TimingStrategyManager;
QUARN_DECLARE_SINGLETON(TimingStrategyManager)

// Holds one object of each timing strategy, made on first use and shared by
// every link.
class TimingStrategyManager : public Singleton<TimingStrategyManager> {
public:
    TimingStrategy* GetNoTimingStrategy();
    TimingStrategy* GetTickTimingStrategy();
    TimingStrategy* GetSyncTimingStrategy();
    TimingStrategy* GetEventTriggeredTimingStrategy();
    // The object of the class or of its nearest strategy base; none for a
    // class that is no timing strategy.
    TimingStrategy* GetStrategy(const TypeInfo* type);

    static TimingStrategyManager* Get() { return s_pInstance; }
    static void SetInstance(TimingStrategyManager* manager) { s_pInstance = manager; }

private:
    static TimingStrategyManager* s_pInstance;
};

// {package Id, area Id}; 0 means none.
class AreaLinkTags {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~AreaLinkTags() = default;
    virtual void Accept(ConstVisitor& visitor) const { visitor.Visit(*this); }
    virtual void Accept(Visitor& visitor) { visitor.Visit(*this); }

    Id m_PackageId;
    Id m_AreaId;
};

class AreaLink : public EngineObject {
    QUARN_TYPE_INFO(AreaLink, EngineObject)

public:
    enum Flags : uint8_t { kDuplicate = 1, kDuplicated = 2, kCloneFocusables = 4 };

    // Empty tags, flags bits 0 to 2 clear.
    AreaLink();
    AreaLink(const AreaLink&) = delete;
    AreaLink& operator=(const AreaLink&) = delete;
    ~AreaLink() override;

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // CopyRetargeted(other, the other's target).
    void CopyFrom(const EngineObject& source) override;
    // The manager's strategy object of the class (none without a manager or
    // for a class that is no strategy).
    void SetTimingStrategy(const TypeInfo* type);
    // The other's timing strategy, owner package, a copy of its tags (none
    // when it has none) and flag bits 0 to 2; `area` as target.
    void CopyRetargeted(const AreaLink& other, Area* area);
    // The owner package and the target area the link shows from now on.
    void SetEnds(Package* package, Area* area) {
        m_pPackage = package;
        m_pTarget = area;
    }

    TimingStrategy* m_pTimingStrategy = nullptr;
    Area* m_pTarget = nullptr;
    Package* m_pPackage = nullptr;
    AreaLinkTags* m_pTags = nullptr;
    uint8_t m_ucFlags = 0;
};

}  // namespace quarn
