// The identity-0x40 component is the object's dust emitter record: adding
// the bit makes one with the emitter's defaults, a copy of the object takes
// the description but not the running state, a reset to defaults frees the
// curves it held, and removing the bit frees the record.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/dust/DFX_DustEmitter.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"

namespace {

class DustComponent : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
    }
    void TearDown() override {
        for (OBJ_cl_GameObject* o : m_objects) OBJ_fn_vReleaseGameObject(o, 0);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }
    OBJ_cl_GameObject* WithDust() {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vAddReference(o);
        OBJ_fn_vChangeIdentityFlags(o, OBJ_k_Id_Extended | OBJ_k_Id_ViewComponent);
        m_objects.push_back(o);
        return o;
    }
    static GFX_st_ViewComponent* Dust(const OBJ_cl_GameObject* o) {
        return o->m_pstExtended ? o->m_pstExtended->pstView : nullptr;
    }
    std::vector<OBJ_cl_GameObject*> m_objects;
};

TEST_F(DustComponent, TheBitMakesAnEmitterThatRunsFromItsDefaults) {
    OBJ_cl_GameObject* o = WithDust();
    GFX_st_ViewComponent* d = Dust(o);
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->m_fActiveEnd, 10.0f);
    EXPECT_FLOAT_EQ(d->m_fBlend, -1.0f);
    struct Step {
        float frameTime;
        float value;   // the value at the time before the step, or 0 past the end
    } steps[] = {{0.5f, 0.0f}, {0.5f, 5.0f}, {0.5f, 0.0f}};   // the last passes the end without loop: 0
    for (const Step& s : steps) {
        DFX_fn_vUpdateDustEmitter(d, s.frameTime);
        EXPECT_NEAR(d->m_fCurrentValue, s.value, 1e-5f) << "after " << s.frameTime;
    }
    OBJ_fn_vChangeIdentityFlags(o, OBJ_k_Id_Extended);
    EXPECT_EQ(Dust(o), nullptr);
}

TEST_F(DustComponent, ACopyTakesTheDescriptionAndKeepsItsOwnRunningState) {
    OBJ_cl_GameObject* source = WithDust();
    GFX_st_ViewComponent* s = Dust(source);
    s->m_ucLoop = 1;
    s->m_fEffectParameter1 = 2.5f;
    s->m_stValueA.m_fValueAfter = 4.0f;
    CRV_fn_vSetKind(&s->m_stValueB.m_stCurve, CRV_k_PointSet);   // curve data of its own
    DFX_fn_vUpdateDustEmitter(s, 0.25f);
    ASSERT_GE(s->m_fBlend, 0.0f);

    OBJ_cl_GameObject* copy = WithDust();
    OBJ_fn_vCopyGameObject(copy, source);
    GFX_st_ViewComponent* d = Dust(copy);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d, s);
    EXPECT_EQ(d->m_ucLoop, 1);
    EXPECT_FLOAT_EQ(d->m_fEffectParameter1, 2.5f);
    EXPECT_FLOAT_EQ(d->m_stValueA.m_fValueAfter, 4.0f);
    EXPECT_EQ(d->m_stValueB.m_stCurve.ucKind, CRV_k_PointSet);
    EXPECT_FLOAT_EQ(d->m_fBlend, -1.0f);   // drawn again for the copy
    EXPECT_FLOAT_EQ(d->m_fTime, 0.0f);

    // Back to the defaults: the point set the source held goes, constants come.
    GFX_fn_vInitViewComponent(s);
    EXPECT_EQ(s->m_stValueB.m_stCurve.ucKind, CRV_k_Constant);
    EXPECT_EQ(s->m_ucLoop, 0);
}

}  // namespace
