// The animation visibility test of game objects: the seen countdown's
// threshold, the shown bit, and objects without a visual.
#include <gtest/gtest.h>

#include "engine/rendering/graphics/GFX.h"
#include "engine/game/objects/detail/OBJ_AnimVisibility.h"

namespace {

// Runs a table of hand-built objects through the animation visibility test and compares each
// answer with the expected one. The cases share one visual record whose countdown is rewritten
// before every call, so a case depends on nothing left by the one before it.
struct VisibilityCase {
    const char* name;
    bool hasVisualFlag;
    bool hasVisualRecord;
    uint32_t control;
    uint8_t countdown;
    bool expected;
};

TEST(AnimationVisibility, CountdownShownBitAndVisualFlag) {
    // The countdown is read back from 255: seen 29 frames ago gives 255 - 29 = 226, the lowest
    // value here that passes, and 30 frames ago gives 225, which fails.
    const VisibilityCase cases[] = {
        {"seen 29 frames ago passes", true, true, OBJ_k_Ctl_Shown, 226, true},
        {"seen 30 frames ago fails", true, true, OBJ_k_Ctl_Shown, 225, false},
        {"just seen passes", true, true, OBJ_k_Ctl_Shown | OBJ_k_Ctl_Animated, 255, true},
        {"never seen fails", true, true, OBJ_k_Ctl_Shown, 0, false},
        {"not shown fails even when just seen", true, true, OBJ_k_Ctl_Animated, 255, false},
        {"no visual flag: shown passes whatever the visual holds", false, true, OBJ_k_Ctl_Shown, 0, true},
        {"no visual flag: not shown fails whatever the visual holds", false, true, 0, 255, false},
        {"no visual flag and no visual: shown passes", false, false, OBJ_k_Ctl_Shown, 0, true},
        {"visual flag without a visual record fails", true, false, OBJ_k_Ctl_Shown, 0, false},
    };
    GFX_st_Visual visual;
    GFX_fn_vInitVisual(&visual);
    for (const VisibilityCase& c : cases) {
        OBJ_cl_GameObject o{};
        o.m_ulIdentity = c.hasVisualFlag ? OBJ_k_Id_Visual : 0;
        // Flag and pointer are set independently, so a flag without a record must answer false.
        o.m_pstVisual = c.hasVisualRecord ? &visual : nullptr;
        o.m_ulControl = c.control;
        visual.m_ucSeenCountdown = c.countdown;
        EXPECT_EQ(OBJ_fn_bPassesAnimationVisibility(&o), c.expected) << c.name;
    }
    EXPECT_FALSE(OBJ_fn_bPassesAnimationVisibility(nullptr));
}

}  // namespace
