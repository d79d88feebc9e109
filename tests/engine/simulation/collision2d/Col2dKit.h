#pragma once
// What the 2D collision tests share: walls built by hand into a set, and a
// fixture that starts the module with a fixed frame time and closes it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/simulation/collision2d/detail/COL_Module.h"
#include "engine/simulation/collision2d/detail/COL_Set2D.h"
#include "engine/simulation/collision2d/detail/COL_Shape2D.h"
#include "engine/simulation/collision2d/detail/COL_SweepAndPrune.h"

namespace col2dkit {

// A compaction's relocate-all step for the module as the program's step
// follows it: the module's records, then its broad phase, which the module's
// own step leaves to the program.
inline void RelocateModule(uint32_t) {
    COL_fn_vRelocateModule2D();
    MEM_fn_vRelocate(COL_g_poSweepAndPrune);
    if (MEM_fn_bShouldFollow(COL_g_poSweepAndPrune)) COL_fn_vRelocateSweepAndPrune(COL_g_poSweepAndPrune);
}

// A wall point in set coordinates with its flag word.
struct WallPoint {
    float x, y;
    uint16_t flags;
};

// A wall of the given points put in one of the set's shape lists; its box
// is grown around the points and the set's static part is marked for rebuild.
inline COL_st_Shape* AddWall(COL_st_Set* pstSet, COL_en_ShapeList eList, const std::vector<WallPoint>& points) {
    auto* pstShape = static_cast<COL_st_Shape*>(MEM_fn_pvAlloc(sizeof(COL_st_Shape)));
    std::memset(static_cast<void*>(pstShape), 0, sizeof(*pstShape));
    pstShape->stBoxMin = {3.4e38f, 3.4e38f, 3.4e38f};
    pstShape->stBoxMax = {-3.4e38f, -3.4e38f, -3.4e38f};
    for (const WallPoint& p : points) {
        COL_st_ShapePoint point = {p.x, p.y, 0.0f, p.flags};
        BAS_fn_ulPushValue(&pstShape->stPoints, &point);
        pstShape->stBoxMin.x = std::fmin(pstShape->stBoxMin.x, p.x);
        pstShape->stBoxMin.y = std::fmin(pstShape->stBoxMin.y, p.y);
        pstShape->stBoxMax.x = std::fmax(pstShape->stBoxMax.x, p.x);
        pstShape->stBoxMax.y = std::fmax(pstShape->stBoxMax.y, p.y);
    }
    BAS_fn_ulPushValue(&pstSet->astShapes[eList], &pstShape);
    pstSet->ucStaticPartBuilt = 0;
    return pstShape;
}

// The module started on a fresh scratch area, with a 0.1 s frame on a timer
// of the test's own; the engine's timer is given back at the end.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        COL_fn_vStartModule();
        m_stTimer = {};
        m_stTimer.m_fFrameDelta = 0.1f;
        m_pstSavedTimer = TIM_g_pstTimer;
        TIM_g_pstTimer = &m_stTimer;
    }
    void TearDown() override {
        TIM_g_pstTimer = m_pstSavedTimer;
        COL_fn_vStopModule();
    }

    TIM_st_Timer m_stTimer;
    TIM_st_Timer* m_pstSavedTimer = nullptr;
};

}  // namespace col2dkit
