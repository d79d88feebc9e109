// The interface's one service table: the check names each entry that is
// missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"

namespace {

// Every entry filled with a function that is never called.
SND_st_Services ServicesFull() {
    // Starts from an all-null table and fills nine entries. A newly required entry must be filled
    // here too, or the test below would see a second error in each case.
    SND_st_Services t{};
    t.m_pfnGetMainWindow = []() -> HWND { return nullptr; };
    t.m_pfnReleaseObject = [](OBJ_cl_GameObject*, uint8_t) {};
    t.m_pfnGetObjectVelocity = [](OBJ_cl_GameObject*, MATH_st_Vector*) {};
    t.m_pfnGetBody = [](OBJ_cl_GameObject*, uint32_t) -> void* { return nullptr; };
    t.m_pfnGetCurrentBodies = [](OBJ_cl_GameObject*, void**, uint32_t) -> uint32_t { return 0; };
    t.m_pfnGetPrimitive = [](OBJ_cl_GameObject*, uint8_t, float*, MATH_st_Matrix*) { return false; };
    t.m_pfnGetShapeOutline = [](void*, OBJ_cl_GameObject*, float*, uint32_t, float*) -> uint32_t { return 0; };
    t.m_pfnSetVideoSoundVolume = [](float) {};
    t.m_pfnChangeIdentityFlags = [](OBJ_cl_GameObject*, uint32_t) {};
    return t;
}

TEST(SoundServices, EachRequiredEntryMissingIsNamed) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing; each one
        // clears the entry named beside it.
        void (*clear)(SND_st_Services&);
    };
    const Case cases[] = {
        {"m_pfnGetMainWindow", [](SND_st_Services& t) { t.m_pfnGetMainWindow = nullptr; }},
        {"m_pfnReleaseObject", [](SND_st_Services& t) { t.m_pfnReleaseObject = nullptr; }},
        {"m_pfnGetObjectVelocity", [](SND_st_Services& t) { t.m_pfnGetObjectVelocity = nullptr; }},
        {"m_pfnGetBody", [](SND_st_Services& t) { t.m_pfnGetBody = nullptr; }},
        {"m_pfnGetCurrentBodies", [](SND_st_Services& t) { t.m_pfnGetCurrentBodies = nullptr; }},
        {"m_pfnGetPrimitive", [](SND_st_Services& t) { t.m_pfnGetPrimitive = nullptr; }},
        {"m_pfnGetShapeOutline", [](SND_st_Services& t) { t.m_pfnGetShapeOutline = nullptr; }},
        {"m_pfnSetVideoSoundVolume", [](SND_st_Services& t) { t.m_pfnSetVideoSoundVolume = nullptr; }},
        {"m_pfnChangeIdentityFlags", [](SND_st_Services& t) { t.m_pfnChangeIdentityFlags = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh full table for each case, so that the entry cleared in one case isn't still
        // missing in the next.
        SND_st_Services t = ServicesFull();
        c.clear(t);
        // The table stays installed until the end of the iteration, so the check below runs
        // against it.
        servicekit::Scoped<SND_st_Services> installed{SND_g_stServices, SND_k_stDefaultServices, t};
        kit::DbgCapture capture;
        EXPECT_FALSE(SND_fn_bCheckServices());
        const std::vector<std::string> errors = capture.lines(DBG_k_Error);
        // One error exactly: the eight entries still filled must not be reported. The assertion
        // also protects the access to errors[0], and a failure here ends the test without trying
        // the remaining cases.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(std::string("Service table SND_st_Services: entry ") + c.name + " is missing"),
                  std::string::npos)
            << errors[0];
    }
}

TEST(SoundServices, AnEmptyTableNamesEveryRequiredEntry) {
    // Value initialisation leaves each entry null.
    servicekit::Scoped<SND_st_Services> installed{SND_g_stServices, SND_k_stDefaultServices, SND_st_Services{}};
    kit::DbgCapture capture;
    EXPECT_FALSE(SND_fn_bCheckServices());
    // Nine is the number of entries ServicesFull fills. A new required entry changes this count,
    // the case list and that function together.
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 9u);
}

}  // namespace
