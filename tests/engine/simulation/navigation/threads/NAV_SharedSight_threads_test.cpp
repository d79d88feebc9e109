// Searches on several threads at once over one map: the sight data that
// searches keep of the map serve one search at a time, the others working
// from data of their own, and every search finds what it finds alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

struct Trip {
    MATH_st_Vector from, to;
};
const Trip kTrips[] = {{{1, 1, 0}, {197, 197, 0}}, {{1, 197, 0}, {197, 1, 0}}, {{100, 1, 0}, {101, 197, 0}}};

// The corners of the way found, and the number of nodes made.
std::vector<uint32_t> Search(NAV_st_NavObject* nav, const navfixture::Area& area, const Trip& t) {
    navfixture::StartSearch(nav, area.network, t.from, t.to);
    nav->m_ucStepBudget = 4;
    for (int frame = 0; frame < 10000 && NAV_fn_ulGetSearchState(nav) == NAV_k_PathSearching; ++frame)
        NAV_fn_ulRunPathSearch(nav);
    std::vector<uint32_t> way{nav->m_ulPathState, nav->m_pstPathSearch->stNodes.m_ulCount};
    for (uint32_t i = 0; i < nav->m_stWayPoints.m_ulCount; ++i)
        way.push_back(BAS_fn_pGetElement(&nav->m_stWayPoints, i)->ulCorner);
    return way;
}

TEST(NavSharedSight, SearchesOnSeveralThreadsFindWhatTheyFindAlone) {
    navfixture::Area area(navfixture::HoleGrid(16));  // 1,028 corners, enough for a grid
    NAV_fn_vReleaseSightData();
    std::vector<std::vector<uint32_t>> alone;
    {
        NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
        for (const Trip& t : kTrips) alone.push_back(Search(nav, area, t));
        NAV_fn_vDeleteNavObject(nav, nullptr);
    }
    ASSERT_EQ(alone[0][0], NAV_k_PathFound);
    ASSERT_GT(alone[0].size(), 4u);
    NAV_fn_vReleaseSightData();  // the threads start from nothing kept

    constexpr int kThreads = 4;
    std::vector<NAV_st_NavObject*> navs;
    for (int i = 0; i < kThreads; ++i) navs.push_back(NAV_fn_poNewNavObject());
    std::vector<std::vector<std::vector<uint32_t>>> found(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < 2; ++round)
                for (int k = 0; k < 3; ++k)
                    found[size_t(i)].push_back(Search(navs[size_t(i)], area, kTrips[(k + i) % 3]));
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(found[size_t(i)].size(), 6u);
        for (int n = 0; n < 6; ++n) EXPECT_EQ(found[size_t(i)][size_t(n)], alone[size_t((n % 3 + i) % 3)]);
        NAV_fn_vDeleteNavObject(navs[size_t(i)], nullptr);
    }
}

}  // namespace
