/*
 * Advances the clocks of linked areas and binds each link to the strategy object that does it. A
 * link points to one strategy, and TickInstance is given one AreaTimeState per showing of an area.
 * The tick and sync strategies load that state into the area, move the area and save the result,
 * so several showings can share one area; the event-triggered one lets the area's own clock lead
 * and only saves. Strategies are found by type, through the installed manager or, when none is
 * installed, by comparing type addresses. The manager's constructor registers creators that return
 * the same static objects as that comparison. A link owns its tags but not its strategy, target or
 * owner.
 */
#include "ui/widgets/detail/Link.h"

#include "engine/foundation/debug/DBG.h"
#include "ui/widgets/detail/Area.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(TimingStrategy, EngineObject)
QUARN_DEFINE_TYPE_INFO(NoTimingStrategy, TimingStrategy)
QUARN_DEFINE_TYPE_INFO(TickTimingStrategy, TimingStrategy)
QUARN_DEFINE_TYPE_INFO(SyncTimingStrategy, TimingStrategy)
QUARN_DEFINE_TYPE_INFO(EventTriggeredTimingStrategy, TimingStrategy)
QUARN_DEFINE_TYPE_INFO(AreaLink, EngineObject)

TimingStrategyManager* TimingStrategyManager::s_pInstance = nullptr;

// --- the strategies ----------------------------------------------------------------

void TimingStrategy::SetPlaying(Area*, bool) {}
void TimingStrategy::TickInstance(AreaTimeState&, Area*, uint32_t, uint32_t, bool) {}
void TimingStrategy::TickArea(Area*, uint32_t, uint32_t, bool) {}
void TimingStrategy::SetTime(Area*, uint32_t, bool, bool) {}

// Only the low byte of m_uiPlaying is the playing flag; the upper 24 bits are kept. For example
// 0x1201 saved from a stopped area becomes 0x1200.
void TimingStrategy::Save(AreaTimeState& state, const Area* area) {
    state.m_uiTime = area->GetTime();
    state.m_iFrame = area->GetFrame();
    state.m_uiPlaying = (state.m_uiPlaying & ~0xFFu) | (area->IsPlaying() ? 1u : 0u);
}

// Built on the first call and returned to each later caller, so links may hold the pointer but
// must not delete it.
NoTimingStrategy* NoTimingStrategy::Instance() {
    static NoTimingStrategy strategy;
    return &strategy;
}
TickTimingStrategy* TickTimingStrategy::Instance() {
    static TickTimingStrategy strategy;
    return &strategy;
}
SyncTimingStrategy* SyncTimingStrategy::Instance() {
    static SyncTimingStrategy strategy;
    return &strategy;
}
EventTriggeredTimingStrategy* EventTriggeredTimingStrategy::Instance() {
    static EventTriggeredTimingStrategy strategy;
    return &strategy;
}

// Without propagate the area keeps its present time.
void NoTimingStrategy::SetTime(Area* area, uint32_t time, bool update, bool propagate) {
    if (propagate) area->SetTime(time, update, propagate);
}

void TickTimingStrategy::TickInstance(AreaTimeState& state, Area* area, uint32_t, uint32_t stepMs, bool changed) {
    // The parent's time is not used: the instance's own clock moves by the step.
    area->SetPlaying((state.m_uiPlaying & 0xFFu) != 0, false);
    // The state is loaded before the tick because a shared area may still hold the time of another
    // showing.
    area->SetTime(state.m_uiTime, changed, false);
    area->SetFrame(state.m_iFrame);
    area->Tick(stepMs);
    // Without this save the next tick would load the old time again and the showing would stand
    // still.
    Save(state, area);
}

void TickTimingStrategy::TickArea(Area* area, uint32_t, uint32_t stepMs, bool) { area->Tick(stepMs); }

void SyncTimingStrategy::SetPlaying(Area* area, bool playing) { area->SetPlaying(playing, false); }

// The time comes from the caller, so the stored m_uiTime is not read, only overwritten by Save.
// The playing flag and the frame still come from the state.
void SyncTimingStrategy::TickInstance(AreaTimeState& state, Area* area, uint32_t time, uint32_t, bool changed) {
    area->SetPlaying((state.m_uiPlaying & 0xFFu) != 0, false);
    area->SetFrame(state.m_iFrame);
    area->SetTime(time, changed, false);
    Save(state, area);
}

// The given time is assigned rather than added to, so the step plays no part.
void SyncTimingStrategy::TickArea(Area* area, uint32_t time, uint32_t, bool changed) {
    area->SetTime(time, changed, false);
}

void SyncTimingStrategy::SetTime(Area* area, uint32_t time, bool update, bool propagate) {
    area->SetTime(time, update, propagate);
}

void EventTriggeredTimingStrategy::SetPlaying(Area* area, bool playing) { area->SetPlaying(playing, false); }

// A stopped area is not ticked, but its clock is still saved, so the state always mirrors the
// area.
void EventTriggeredTimingStrategy::TickInstance(AreaTimeState& state, Area* area, uint32_t, uint32_t stepMs, bool) {
    // Not loaded first: the area runs on its own clock, started and stopped by events.
    if (area->IsPlaying()) area->Tick(stepMs);
    Save(state, area);
}

void EventTriggeredTimingStrategy::TickArea(Area* area, uint32_t, uint32_t stepMs, bool) { area->Tick(stepMs); }

void EventTriggeredTimingStrategy::SetTime(Area* area, uint32_t time, bool update, bool propagate) {
    if (propagate) area->SetTime(time, update, propagate);
}

// --- the manager ---------------------------------------------------------------------

TimingStrategyManager::TimingStrategyManager() {
    // The lambdas capture nothing, which lets them convert to plain function pointers.
    const CreatorPair pairs[] = {
        {&NoTimingStrategy::s_TypeInfo,
         [](TimingStrategyManager&) -> TimingStrategy* { return NoTimingStrategy::Instance(); }},
        {&TickTimingStrategy::s_TypeInfo,
         [](TimingStrategyManager&) -> TimingStrategy* { return TickTimingStrategy::Instance(); }},
        {&SyncTimingStrategy::s_TypeInfo,
         [](TimingStrategyManager&) -> TimingStrategy* { return SyncTimingStrategy::Instance(); }},
        {&EventTriggeredTimingStrategy::s_TypeInfo,
         [](TimingStrategyManager&) -> TimingStrategy* { return EventTriggeredTimingStrategy::Instance(); }},
    };
    // The count must match the table: a larger one reads past its end, a smaller one leaves types
    // unregistered.
    RegisterCreators(pairs, 4);
}

// Pairs without a type are skipped, since RegisterCreator is given a reference and a null type
// cannot be dereferenced.
void TimingStrategyManager::RegisterCreators(const CreatorPair* pairs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (pairs[i].m_pType) RegisterCreator(*pairs[i].m_pType, pairs[i].m_pfnCreator);
}

// Gives null for a null type and for a type without a creator; callers must check.
TimingStrategy* TimingStrategyManager::GetStrategy(const TypeInfo* type) {
    const Creator creator = type ? FindCreator(type) : nullptr;
    return creator ? creator(*this) : nullptr;
}

// An installed manager has the last word, even when it answers null. The comparisons below match
// exact types only, so a class derived from one of the four finds nothing there.
TimingStrategy* FindTimingStrategy(const TypeInfo* type) {
    if (TimingStrategyManager* manager = TimingStrategyManager::Get()) return manager->GetStrategy(type);
    if (!type) return nullptr;
    if (type == &NoTimingStrategy::s_TypeInfo) return NoTimingStrategy::Instance();
    if (type == &TickTimingStrategy::s_TypeInfo) return TickTimingStrategy::Instance();
    if (type == &SyncTimingStrategy::s_TypeInfo) return SyncTimingStrategy::Instance();
    if (type == &EventTriggeredTimingStrategy::s_TypeInfo) return EventTriggeredTimingStrategy::Instance();
    return nullptr;
}

// --- links ---------------------------------------------------------------------------

AreaLink::AreaLink() : m_pTimingStrategy(NoTimingStrategy::Instance()), m_pTags(new AreaLinkTags()) {
    // The static object set above stays in place when the lookup finds nothing, so a new link has
    // a strategy in either case.
    if (TimingStrategy* registered = FindTimingStrategy(&NoTimingStrategy::s_TypeInfo)) m_pTimingStrategy = registered;
}

AreaLink::~AreaLink() { delete m_pTags; }

void AreaLink::SetTimingStrategy(const TypeInfo* type) {
    TimingStrategy* strategy = FindTimingStrategy(type);
    if (!strategy) {
        // A null type ends here too and is logged as "(none)".
        DBG_fn_vError("quarn: \"%s\" names no timing strategy; the link keeps its strategy\n",
                      type ? type->GetName() : "(none)");
        return;
    }
    m_pTimingStrategy = strategy;
}

// Keeps the Ids in the tags in step with the pointers; a null end gets a default Id. A link may
// have no tags after copying from one without, and then only the pointers change.
void AreaLink::SetEnds(NamedObject* owner, Area* area) {
    m_pOwner = owner;
    m_pTarget = area;
    if (!m_pTags) return;
    m_pTags->m_OwnerId = owner ? owner->GetId() : Id();
    m_pTags->m_AreaId = area ? area->GetId() : Id();
}

// A source that is not an AreaLink leaves this link unchanged.
void AreaLink::CopyFrom(const EngineObject& source) {
    if (const Acceptor* same = source.CastTo(&AreaLink::s_TypeInfo)) {
        const auto& other = static_cast<const AreaLink&>(*same);
        CopyFrom(other, other.m_pTarget);
    }
}

// The tags are copied into an object of this link's own, because each link deletes its tags. A
// source without a strategy leaves the present one in place.
void AreaLink::CopyFrom(const AreaLink& other, Area* area) {
    if (other.m_pTimingStrategy) m_pTimingStrategy = other.m_pTimingStrategy;
    m_pOwner = other.m_pOwner;
    m_pTarget = area;
    if (other.m_pTags) {
        if (!m_pTags) m_pTags = new AreaLinkTags();
        m_pTags->Assign(*other.m_pTags);
    } else {
        delete m_pTags;
        m_pTags = nullptr;
    }
    // Only bits 0 to 2 are taken over: own flags 0xF9 and other flags 0x06 give 0xFE.
    m_ucFlags = static_cast<uint8_t>((m_ucFlags & ~7u) | (other.m_ucFlags & 7u));
}

}  // namespace quarn
