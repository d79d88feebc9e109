// The frame step of a world's visuals: every visual of its visual list fades
// and counts down by the frame time clamped to 0.2 s, unless the world is
// suspended.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/rendering/graphics/GFX.h"
#include "engine/game/world/detail/GFX_CrossViewportInfo.h"
#include "engine/foundation/records/world/WOR_Record.h"

namespace {

// The world is a zeroed buffer of the right size viewed as a WOR_cl_World. No constructor or
// destructor of that class runs, so whatever the test adds must be given back by hand. The member
// order matters: w is initialised from bytes.
struct CvWorld {
    std::unique_ptr<unsigned char[]> bytes{new unsigned char[sizeof(WOR_cl_World)]()};
    WOR_cl_World* w = reinterpret_cast<WOR_cl_World*>(bytes.get());
    GFX_st_Visual* visuals[2] = {GFX_fn_pstCreateVisual(), GFX_fn_pstCreateVisual()};
    CvWorld() {
        // The null between the two visuals checks that the step passes over an empty entry and
        // still reaches the one behind it.
        void* entries[] = {visuals[0], nullptr, visuals[1]};
        for (void* e : entries) *BAS_fn_pAppend(&w->m_stVisualList) = e;
        for (GFX_st_Visual* v : visuals) {
            v->m_ucFadeB = 0;
            v->m_ucSeenCountdown = 3;
        }
    }
    ~CvWorld() {
        // Freeing the array drops only the list's storage, so the visuals are destroyed one by
        // one.
        BAS_fn_vFreeArray(&w->m_stVisualList);
        for (GFX_st_Visual* v : visuals) GFX_fn_vDestroyVisual(v);
    }
};

TEST(CrossViewportInfo, StepsEveryVisualOfTheWorld) {
    struct Case {
        const char* what;
        uint8_t suspended;
        float frameTime;
        uint8_t fade;
        uint8_t countdown;
    };
    // The fade byte starts at 0: a step clamped to 0.2 s gives 0.2 * 255 = 51, and 0.1 s gives
    // 25.5, expected as 26.
    const Case cases[] = {
        {"a long frame counts as 0.2 s", 0, 1.0f, 51, 2},
        {"a short frame", 0, 0.1f, 26, 2},
        {"a negative frame fades nothing but still counts", 0, -1.0f, 0, 2},
        {"a suspended world is left alone", 1, 0.1f, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CvWorld world;
        world.w->m_ucFreezeMode = c.suspended;
        GFX_fn_vUpdateCrossViewportInfo(world.w, c.frameTime);
        for (GFX_st_Visual* v : world.visuals) {
            EXPECT_EQ(v->m_ucFadeB, c.fade);
            EXPECT_EQ(v->m_ucSeenCountdown, c.countdown);
        }
    }
    GFX_fn_vUpdateCrossViewportInfo(nullptr, 0.1f);   // no current world
}

}  // namespace
