// Objects entering the broad phase through their identity and status
// changes, and picking up the lights that overlap them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/simulation/collision2d/COL.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/game/objects/detail/OBJ_BroadPhase.h"
#include "engine/game/objects/detail/OBJ_Transform.h"
#include "tests/engine/game/objects/ObjectKit.h"

namespace {

// Drives a lit object and a light through the object side's own identity, status and box
// functions, and checks the links that the sweep step makes and breaks between them. Make takes a
// slot, fills the fields by hand and lets the identity change create the parts, which the test
// then positions. A move shows in the links only after the box update and the sweep step have both
// run.
class BroadPhaseFlow : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        m_broadPhase = std::make_unique<objectkit::SweepAndPrune>();
        m_sap = m_broadPhase->get();
    }
    void TearDown() override {
        // Objects give up their parts and slots while the broad phase and both pools still exist;
        // the rest closes in the reverse of the SetUp order.
        for (OBJ_cl_GameObject* o : m_objects) {
            OBJ_fn_vChangeIdentityFlags(o, 0);
            OBJ_fn_vFreeSlotOfObject(o);
        }
        m_broadPhase.reset();
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
    }

    // An active, shown object at a point, with the identity given.
    OBJ_cl_GameObject* Make(OBJ_fl_Identity identity, MATH_st_Vector at) {
        OBJ_cl_GameObject* o = OBJ_fn_poTakeSlot();
        std::memset(o, 0, sizeof(*o));
        // This one reference is the test's own, so a count back at 1 shows that the broad phase
        // has dropped the one it held.
        o->m_uwReferenceCount = 1;
        o->m_uwStatus = OBJ_k_St_OutOfBroadPhase;
        o->m_ucDistanceClasses = 0x33;
        o->m_uwActivationIndex = o->m_uwVisibilityIndex = 0xFFFF;
        o->m_ulSafeDataEntry = 0xFFFFFFFFu;
        o->m_ucRuntimeFlags = OBJ_k_Rt_Active;
        o->m_ucTableStates = 0xEE;
        o->m_ucWorldMember = 1;
        m_objects.push_back(o);
        OBJ_fn_vChangeIdentityFlags(o, identity);
        OBJ_fn_pstMatrix(o)->T = at;
        return o;
    }

    std::unique_ptr<objectkit::SweepAndPrune> m_broadPhase;
    COL_st_SweepAndPrune* m_sap = nullptr;
    std::vector<OBJ_cl_GameObject*> m_objects;
};

TEST_F(BroadPhaseFlow, ALitObjectPicksUpTheLightThatComesNearAndLosesItWhenItLeaves) {
    OBJ_cl_GameObject* lit = Make(OBJ_k_Id_Matrix | OBJ_k_Id_Visual | OBJ_k_Id_LitByLights, {0, 0, 0});
    ASSERT_TRUE(lit->m_ulIdentity & OBJ_k_Id_OverlapList);   // implied by lighting a visual
    ASSERT_TRUE(lit->m_ulIdentity & OBJ_k_Id_WorldBox);
    OBJ_fn_vComputeBox(lit);
    ASSERT_GE(lit->m_pstBoundingVolume->lBroadPhaseIndex, 0);

    OBJ_cl_GameObject* light = Make(OBJ_k_Id_Matrix | OBJ_k_Id_Light | OBJ_k_Id_WorldBox, {20, 0, 0});
    LIG_st_Light* l = OBJ_fn_pstGetLight(light);
    ASSERT_NE(l, nullptr);
    l->m_ucKind = 1;
    l->m_uwFlags |= LIG_k_FlagTouchesVisuals;   // a light without flag bit 0 touches no visual
    // With a far distance of 2, a light at x = 20 reaches down to 18, clear of the object at the
    // origin; at x = 1 it reaches from -1 to 3 and covers it.
    l->m_fFar = 2.0f;
    OBJ_fn_vChangeStatusFlags(light, uint16_t(light->m_uwStatus & ~OBJ_k_St_OutOfBroadPhase));
    light->m_uwStatus |= OBJ_k_St_BoxFromContent;
    OBJ_fn_vUpdateBoundingBox(light, 0);
    ASSERT_GE(light->m_pstBoundingVolume->lBroadPhaseIndex, 0);
    COL_fn_vSweepAndPruneStep(m_sap);
    EXPECT_EQ(OBJ_fn_lFindOverlapLink(lit, light), -1);

    OBJ_fn_pstMatrix(light)->T = {1, 0, 0};
    OBJ_fn_vUpdateBoundingBox(light, 0);
    COL_fn_vSweepAndPruneStep(m_sap);
    // The result is an index into the list, so 0 is a hit on the first link and -1 means absent.
    EXPECT_EQ(OBJ_fn_lFindOverlapLink(lit, light), 0);
    EXPECT_TRUE(GFX_fn_bVisualHasLight(lit->m_pstVisual, l));

    OBJ_fn_pstMatrix(light)->T = {20, 0, 0};
    OBJ_fn_vUpdateBoundingBox(light, 0);
    COL_fn_vSweepAndPruneStep(m_sap);
    EXPECT_EQ(OBJ_fn_lFindOverlapLink(lit, light), -1);
    EXPECT_FALSE(GFX_fn_bVisualHasLight(lit->m_pstVisual, l));

    // Out of the broad phase by status: the entry and the structure's reference go.
    OBJ_fn_vChangeStatusFlags(lit, uint16_t(lit->m_uwStatus | OBJ_k_St_OutOfBroadPhase));
    EXPECT_EQ(lit->m_pstBoundingVolume->lBroadPhaseIndex, -1);
    EXPECT_EQ(lit->m_uwReferenceCount, 1);
}

}  // namespace
