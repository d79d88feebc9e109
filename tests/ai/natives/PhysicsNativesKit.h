#pragma once
// Shared by the tests of the physics natives: the AI engine records around
// the physics scene of the physics kit, a current object with a started
// dynamics record, and short names for argument and command words.
#include <gtest/gtest.h>

#include <vector>

#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/simulation/physics/PHY.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tests/kit/NativeKit.h"

namespace physnatkit {

using nativekit::Call;
using physkit::DynObject;
using physkit::Recorded;
using Words = std::vector<PHY_tdul_Word>;

inline AI_Word F(float f) { return AI_fn_ulFloatWord(f); }
inline PHY_tdul_Word W(float f) { return PHY_fn_ulWordOfFloat(f); }
inline AI_Word P(const void* p) { return AI_fn_ulPointerWord(p); }

// A configuration of n bodies with the flags given (bits 2 and 3: the pose source).
inline dynwrite::Config Bodies(std::vector<uint8_t> flags) {
    dynwrite::Config c;
    for (uint8_t f : flags) c.bodies.push_back(dynwrite::body(f));
    return c;
}

class PhysicsNatives : public physkit::SceneTest {
protected:
    void SetUp() override {
        physkit::SceneTest::SetUp();
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
    }
    void TearDown() override {
        AI_fn_vFreeHandleTable();
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
        AI_fn_vFreeTempStringPool();
        physkit::SceneTest::TearDown();
    }
    void Use(DynObject& o) {
        physkit::StartDynamics(o);
        AI_g_pstEngine->m_pstCurrentObject = &o.object;
    }
    static PHY_tdul_Word A(const DynObject& o, uint32_t i) { return PHY_fn_ulWordOfPointer(o.actor(i)); }
    static PHY_tdul_Word R(const DynObject& o, uint32_t i) { return PHY_fn_ulWordOfPointer(o.body(i)); }
};

}  // namespace physnatkit
