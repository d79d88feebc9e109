#pragma once
// The animation module opened over a fresh loader context, as most animation
// tests need it, and closed again in the reverse order.
#include <gtest/gtest.h>

#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_Module.h"
#include "engine/foundation/bigfile/BIG.h"

namespace animkit {

inline void OpenModule() {
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    ACT_fn_vInitModule();
}

inline void CloseModule() {
    ACT_fn_vResetModule();
    LOA_fn_vDestroyContext();
    BAS_fn_vFreeScratchArea();
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { OpenModule(); }
    void TearDown() override { CloseModule(); }
};

}  // namespace animkit
