// The service tables the program fills for the modules that call upward:
// every field filled at start-up and named when it is missing, a start-up
// that stops on a missing field, and a running program in which the object
// module sees the world manager through them (unloaded worlds leave the
// world-id tables).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/program/exe/ENG_Main.h"
#include "engine/program/exe/ENG_Services.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR.h"
#include "sound/core/SNDcore.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

namespace {

// Calls fn(table, field index) for every field of every table.
template <class Fn>
void ForEachField(Fn fn) {
    for (const ENG_st_ServiceTable* t = ENG_g_astServiceTables; t->m_szTable; ++t)
        for (uint32_t i = 0; i < t->m_ulFieldCount; ++i) fn(t, i);
}

std::string FieldName(const ENG_st_ServiceTable* t, uint32_t i) {
    return std::string(t->m_szTable) + "." + t->m_pstFields[i].m_szName;
}

bool KeyInWorldIdTables(uint32_t key) {
    for (uint32_t i = 0; i < OBJ_g_stKeyToId.m_ulCount; ++i)
        if (OBJ_g_stKeyToId.m_pstData[i].ulKey == key) return true;
    return false;
}

// A field as its default table holds it.
void* DefaultField(const ENG_st_ServiceTable* t, uint32_t i) {
    void* pv = nullptr;
    std::memcpy(&pv, static_cast<const char*>(t->m_pvDefault) + t->m_pstFields[i].m_ulOffset, sizeof(pv));
    return pv;
}

// Every field is its default entry (never empty) until the program fills it.
void ExpectDefaults() {
    ForEachField([](const ENG_st_ServiceTable* t, uint32_t i) {
        EXPECT_NE(ENG_fn_pvServiceField(t, i), nullptr) << FieldName(t, i);
        EXPECT_EQ(ENG_fn_pvServiceField(t, i), DefaultField(t, i)) << FieldName(t, i);
        EXPECT_FALSE(ENG_fn_bIsServiceFieldFilled(t, i)) << FieldName(t, i);
    });
}

TEST(ServiceTables, FillSetsEveryFieldAndClearPutsBackTheDefaults) {
    kit::DbgCapture capture;
    ASSERT_NE(ENG_g_astServiceTables[0].m_szTable, nullptr);
    ExpectDefaults();
    ASSERT_TRUE(ENG_fn_bFillServiceTables());
    size_t fields = 0;
    ForEachField([&](const ENG_st_ServiceTable* t, uint32_t i) {
        ++fields;
        EXPECT_NE(ENG_fn_pvServiceField(t, i), nullptr) << FieldName(t, i);
        EXPECT_TRUE(ENG_fn_bIsServiceFieldFilled(t, i)) << FieldName(t, i);
    });
    EXPECT_GT(fields, 100u);
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
    ENG_fn_vClearServiceTables();
    ExpectDefaults();
}

// The field lists are made from the tables' own declarations: each covers
// its whole table, once, field after field.
TEST(ServiceTables, EachTablesListCoversItsWholeTable) {
    for (const ENG_st_ServiceTable* t = ENG_g_astServiceTables; t->m_szTable; ++t) {
        SCOPED_TRACE(t->m_szTable);
        EXPECT_EQ(t->m_ulSize, t->m_ulFieldCount * sizeof(void (*)()));
        for (uint32_t i = 0; i < t->m_ulFieldCount; ++i)
            EXPECT_EQ(t->m_pstFields[i].m_ulOffset, i * sizeof(void (*)())) << t->m_pstFields[i].m_szName;
    }
}

// Each field in turn left at its default entry: the check fails and names
// that field alone.
TEST(ServiceTables, EachMissingFieldIsReportedByName) {
    ForEachField([](const ENG_st_ServiceTable* t, uint32_t i) {
        SCOPED_TRACE(FieldName(t, i));
        ASSERT_TRUE(ENG_fn_bFillServiceTables());
        ENG_fn_vClearServiceField(t, i);
        kit::DbgCapture capture;
        EXPECT_FALSE(ENG_fn_bCheckServiceTables());
        const std::vector<std::string> errors = capture.lines(DBG_k_Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(std::string("Service table ") + t->m_szTable + ": entry " + t->m_pstFields[i].m_szName +
                                 " is missing"),
                  std::string::npos)
            << errors[0];
    });
    ENG_fn_vClearServiceTables();
}

using ServiceStartTest = enginerunkit::EngineRunTest;

// A program whose start-up leaves one field empty (here the sound layers'
// fill of the core's table, the one filled at run time, misses one) stops
// before any module starts, naming the field.
void (*g_pfnFillCore)() = nullptr;
TEST_F(ServiceStartTest, AStartUpWithAFieldMissingStopsNamingIt) {
    EXPECT_EXIT(
        {
            for (ENG_st_ServiceTable* t = ENG_g_astServiceTables; t->m_szTable; ++t) {
                if (std::string(t->m_szTable) != "SND_st_CoreServices") continue;
                g_pfnFillCore = t->m_pfnFill;
                t->m_pfnFill = [] {
                    g_pfnFillCore();
                    SND_g_stCoreServices.m_pfnGetVersion = SND_k_stDefaultCoreServices.m_pfnGetVersion;
                };
            }
            ENG_fn_vInitEngine(app_);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(DBG_k_FatalExitCode),
        "Service table SND_st_CoreServices: entry m_pfnGetVersion is missing");
}

// The program's own start-up on the sample: afterwards no field of any
// table is left at its default, and the shutdown puts every default back.
TEST_F(ServiceStartTest, AfterTheProgramsStartUpNoFieldIsEmpty) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(big, sample::bigfile()));
    ENG_fn_vParseCommandLine(app_, ("/bgl " + big).c_str());
    ENG_fn_vInitEngine(app_);
    ForEachField([](const ENG_st_ServiceTable* t, uint32_t i) {
        EXPECT_TRUE(ENG_fn_bIsServiceFieldFilled(t, i)) << FieldName(t, i);
    });
    ENG_fn_vRunFrame(app_);
    ENG_fn_vCloseEngine(app_);
    ExpectDefaults();
}

// The sample's walker switches from the default world to the second one,
// which releases the default world: from then on the world-id tables no
// longer hold its key, because the object module asks the manager through
// the table the program filled.
TEST_F(ServiceStartTest, AnUnloadedWorldLeavesTheWorldIdTablesInARunningProgram) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(big, sample::bigfile()));
    ENG_fn_vParseCommandLine(app_, ("/bgl " + big).c_str());
    ENG_fn_vInitEngine(app_);
    ASSERT_NE(WOR_g_pstCurrentWorld, nullptr);
    ASSERT_EQ(WOR_g_pstCurrentWorld->m_ulKey, sample::kDefaultWorldKey);
    EXPECT_TRUE(KeyInWorldIdTables(sample::kDefaultWorldKey));

    bool switched = false;
    for (uint32_t frame = 0; frame < 3 * sample::kFramesPerWorld && !switched; ++frame) {
        ENG_fn_vRunFrame(app_);
        switched = WOR_g_pstCurrentWorld && WOR_g_pstCurrentWorld->m_ulKey == sample::kSecondWorldKey &&
                   !WOR_fn_bIsWorldLoaded(sample::kDefaultWorldKey);
    }
    ASSERT_TRUE(switched) << "the run never left the default world";
    EXPECT_FALSE(KeyInWorldIdTables(sample::kDefaultWorldKey));
    EXPECT_TRUE(KeyInWorldIdTables(sample::kSecondWorldKey));
    ENG_fn_vCloseEngine(app_);
}

}  // namespace
