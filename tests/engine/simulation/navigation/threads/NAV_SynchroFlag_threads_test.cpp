// The AI task sets the synchro flag on its worker while Pathfind runs path
// searches on another: the search stops at its next step.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "engine/simulation/navigation/detail/NAV_Synchro.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

void Begin(NAV_st_NavObject* nav, const navfixture::Area& area) {
    NAV_fn_vClearPath(nav);
    NAV_st_Place start{};
    start.ulKind = NAV_k_PlacePoint;
    start.pstNetwork = area.network;
    start.stPosition = {1, 1, 0};
    // The target lies in the hole: the search runs until its list is empty.
    const NAV_st_Goal goal{{5, 5, 0}, {5, 5, 0}, area.network};
    nav->m_pstPathSearch = NAV_fn_pstNewPathSearch();
    NAV_fn_vInitPathSearch(nav->m_pstPathSearch, &start, &goal);
    NAV_fn_vStoreSearchState(nav);
}

TEST(NavSynchroFlag, AFlagSetFromAnotherThreadStopsTheSearchAtItsNextStep) {
    navfixture::Area area({navfixture::OuterSquare(), navfixture::Hole()});
    NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
    nav->m_ucStepBudget = 3;
    NAV_fn_vPathfindSynchro();  // the flag clear
    Begin(nav, area);
    std::thread ai([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        NAV_fn_vSetSynchroFlag();
    });
    // Searches run, and start again when they end, until one stops early.
    for (;;) {
        const uint32_t counted = NAV_fn_ulRunPathSearch(nav);
        if (NAV_fn_ulGetSearchState(nav) != NAV_k_PathSearching) {
            Begin(nav, area);
            continue;
        }
        if (counted < 3) break;
    }
    ai.join();
    EXPECT_TRUE(NAV_fn_bSynchroFlag());
    // While it stays set, each run makes one step.
    const uint32_t steps = nav->m_ulStepCount;
    if (NAV_fn_ulGetSearchState(nav) == NAV_k_PathSearching) {
        EXPECT_EQ(NAV_fn_ulRunPathSearch(nav), 0u);
        EXPECT_EQ(nav->m_ulStepCount, steps + 1);
    }
    NAV_fn_vPathfindSynchro();
    EXPECT_FALSE(NAV_fn_bSynchroFlag());
    NAV_fn_vDeleteNavObject(nav, nullptr);
}

}  // namespace
