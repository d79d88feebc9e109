#include "ui/widgets/Link.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(TimingStrategy, EngineObject)
QUARN_DEFINE_TYPE_INFO(NoTimingStrategy, TimingStrategy)
QUARN_DEFINE_TYPE_INFO(TickTimingStrategy, TimingStrategy)
QUARN_DEFINE_TYPE_INFO(SyncTimingStrategy, TimingStrategy)
QUARN_DEFINE_TYPE_INFO(EventTriggeredTimingStrategy, TimingStrategy)
QUARN_DEFINE_TYPE_INFO(AreaLink, EngineObject)

TimingStrategyManager* TimingStrategyManager::s_pInstance = nullptr;

TimingStrategy* TimingStrategyManager::GetNoTimingStrategy() {
    static NoTimingStrategy strategy;
    return &strategy;
}
TimingStrategy* TimingStrategyManager::GetTickTimingStrategy() {
    static TickTimingStrategy strategy;
    return &strategy;
}
TimingStrategy* TimingStrategyManager::GetSyncTimingStrategy() {
    static SyncTimingStrategy strategy;
    return &strategy;
}
TimingStrategy* TimingStrategyManager::GetEventTriggeredTimingStrategy() {
    static EventTriggeredTimingStrategy strategy;
    return &strategy;
}

TimingStrategy* TimingStrategyManager::GetStrategy(const TypeInfo* type) {
    if (!type) return nullptr;
    if (type->IsKindOf(&NoTimingStrategy::s_TypeInfo)) return GetNoTimingStrategy();
    if (type->IsKindOf(&TickTimingStrategy::s_TypeInfo)) return GetTickTimingStrategy();
    if (type->IsKindOf(&SyncTimingStrategy::s_TypeInfo)) return GetSyncTimingStrategy();
    if (type->IsKindOf(&EventTriggeredTimingStrategy::s_TypeInfo)) return GetEventTriggeredTimingStrategy();
    return nullptr;
}

void AreaLink::SetTimingStrategy(const TypeInfo* type) {
    TimingStrategyManager* manager = TimingStrategyManager::Get();
    m_pTimingStrategy = manager ? manager->GetStrategy(type) : nullptr;
}

AreaLink::AreaLink() : m_pTags(new AreaLinkTags()) {}

AreaLink::~AreaLink() { delete m_pTags; }

void AreaLink::CopyFrom(const EngineObject& source) {
    if (const Acceptor* same = source.CastTo(&AreaLink::s_TypeInfo)) {
        const auto& other = static_cast<const AreaLink&>(*same);
        CopyRetargeted(other, other.m_pTarget);
    }
}

void AreaLink::CopyRetargeted(const AreaLink& other, Area* area) {
    m_pTimingStrategy = other.m_pTimingStrategy;
    m_pPackage = other.m_pPackage;
    m_pTarget = area;
    if (other.m_pTags) {
        if (!m_pTags) m_pTags = new AreaLinkTags();
        m_pTags->m_PackageId = other.m_pTags->m_PackageId;
        m_pTags->m_AreaId = other.m_pTags->m_AreaId;
    } else {
        delete m_pTags;
        m_pTags = nullptr;
    }
    m_ucFlags = static_cast<uint8_t>((m_ucFlags & ~7u) | (other.m_ucFlags & 7u));
}

}  // namespace quarn
