// The path natives of the current object's navigation object: a request
// waits in the synchro queue, the status is the one navigation stored.
#include <gtest/gtest.h>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Engine.h"
#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"
#include "engine/navigation/NAV_NavObject.h"
#include "engine/navigation/NAV_Synchro.h"
#include "engine/objects/record/OBJ_Record.h"
#include "tests/kit/NativeKit.h"

namespace {

class NavNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        NAV_g_stSynchroQueue.ulRequestCount = 0;
        object.m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_NavObject;
        object.m_pstExtended = &extended;
        extended.pstNavObject = NAV_fn_poNewNavObject();
        e->m_pstCurrentObject = &object;
    }
    void TearDown() override {
        NAV_g_stSynchroQueue.ulRequestCount = 0;
        NAV_fn_vDeleteNavObject(extended.pstNavObject, nullptr);
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    AI_Word Request(const MATH_st_Vector& start, const MATH_st_Vector& target) {
        return nativekit::Call(0x985, {0xDEAD, AI_fn_ulPointerWord(&start), AI_fn_ulPointerWord(&target)});
    }
    AI_Word Status() { return nativekit::Call(0x987); }

    AI_st_Engine* e = nullptr;
    OBJ_cl_GameObject object{};
    OBJ_st_Extended extended{};
};

TEST_F(NavNativesTest, ARequestIsQueuedForTheCurrentObjectsNavigationObject) {
    const MATH_st_Vector start{1, 2, 3}, target{4, 5, 6};
    EXPECT_EQ(Request(start, target), 0u);
    ASSERT_EQ(NAV_g_stSynchroQueue.ulRequestCount, 1u);
    const NAV_st_PathRequest& r = NAV_g_stSynchroQueue.astRequests[0];
    EXPECT_EQ(r.pstNavObject, extended.pstNavObject);
    EXPECT_EQ(r.stStart.z, 3.0f);
    EXPECT_EQ(r.stTarget.x, 4.0f);
}

TEST_F(NavNativesTest, TheStatusIsTheStoredState) {
    for (uint32_t state : {NAV_k_PathNone, NAV_k_PathFound, NAV_k_PathSearching}) {
        extended.pstNavObject->m_ulPathState = state;
        EXPECT_EQ(Status(), state);
    }
}

TEST_F(NavNativesTest, AnObjectWithoutANavigationObjectAsksForNothing) {
    DBG_fn_vSetErrorsQuiet(true);
    object.m_ulIdentity = OBJ_k_Id_Extended;
    EXPECT_EQ(Request({0, 0, 0}, {1, 1, 0}), 0u);
    EXPECT_EQ(NAV_g_stSynchroQueue.ulRequestCount, 0u);
    EXPECT_EQ(Status(), NAV_k_PathNone);
    e->m_pstCurrentObject = nullptr;
    EXPECT_EQ(Status(), NAV_k_PathNone);
    DBG_fn_vSetErrorsQuiet(false);
}

}  // namespace
