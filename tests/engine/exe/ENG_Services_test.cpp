// The service tables the program fills for the modules that call upward:
// every entry filled at start-up and named when it is missing, a start-up
// that stops on a missing entry, and a running program in which the object
// module sees the world manager through them (unloaded worlds leave the
// world-id tables).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/DBG/DBG.h"
#include "engine/exe/ENG_Main.h"
#include "engine/exe/ENG_Services.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/world/WOR_World.h"
#include "engine/world/WOR_WorldManager.h"
#include "tests/engine/exe/EngineRunKit.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

namespace {

size_t EntryCount() {
    size_t n = 0;
    while (ENG_g_astServiceEntries[n].m_szTable) ++n;
    return n;
}

bool KeyInWorldIdTables(uint32_t key) {
    for (uint32_t i = 0; i < OBJ_g_stKeyToId.m_ulCount; ++i)
        if (OBJ_g_stKeyToId.m_pstData[i].ulKey == key) return true;
    return false;
}

TEST(ServiceTables, FillSetsEveryEntryAndClearEmptiesThem) {
    kit::DbgCapture capture;
    ASSERT_GT(EntryCount(), 0u);
    ASSERT_TRUE(ENG_fn_bFillServiceTables());
    for (size_t i = 0; i < EntryCount(); ++i) {
        if (ENG_g_astServiceEntries[i].m_bPending) continue;
        EXPECT_TRUE(ENG_g_astServiceEntries[i].m_pfnIsFilled()) << i;
    }
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
    ENG_fn_vClearServiceTables();
    for (size_t i = 0; i < EntryCount(); ++i) EXPECT_FALSE(ENG_g_astServiceEntries[i].m_pfnIsFilled()) << i;
}

// Every pointer of every table the program fills has an entry that names
// it, and every pointer is filled at start-up but those whose provider is
// still pending. A table field added without an entry fails here.
TEST(ServiceTables, EveryPointerOfEveryTableIsListedAndFilled) {
    ASSERT_TRUE(ENG_fn_bFillServiceTables());
    for (size_t t = 0; t < EntryCount(); ++t) {
        const ENG_st_ServiceEntry& table = ENG_g_astServiceEntries[t];
        ASSERT_EQ(table.m_ulTableSize % sizeof(void*), 0u) << table.m_szTable;
        for (uint32_t off = 0; off < table.m_ulTableSize; off += sizeof(void*)) {
            const ENG_st_ServiceEntry* named = nullptr;
            for (size_t i = 0; i < EntryCount(); ++i)
                if (ENG_g_astServiceEntries[i].m_pvTable == table.m_pvTable &&
                    ENG_g_astServiceEntries[i].m_ulOffset == off)
                    named = &ENG_g_astServiceEntries[i];
            ASSERT_NE(named, nullptr) << table.m_szTable << ": no entry names the pointer at byte " << off;
            EXPECT_STREQ(named->m_szTable, table.m_szTable);
            void* word = nullptr;
            std::memcpy(&word, static_cast<const char*>(table.m_pvTable) + off, sizeof(word));
            if (named->m_bPending) continue;
            EXPECT_NE(word, nullptr) << named->m_szTable << "::" << named->m_szEntry;
        }
    }
    ENG_fn_vClearServiceTables();
}

// A pointer that no entry lists is still checked: the message gives its
// place in the table.
TEST(ServiceTables, AnUnlistedEmptyPointerIsReportedByItsPlace) {
    ASSERT_TRUE(ENG_fn_bFillServiceTables());
    ENG_st_ServiceEntry* entry = nullptr;
    for (size_t i = 0; i < EntryCount() && !entry; ++i)
        if (std::string(ENG_g_astServiceEntries[i].m_szEntry) == "m_pfnIsInView") entry = &ENG_g_astServiceEntries[i];
    ASSERT_NE(entry, nullptr);
    // Unlist the entry for the length of the check: it names no pointer.
    const uint32_t offset = entry->m_ulOffset;
    entry->m_ulOffset = 0xFFFFFFF0u;
    entry->m_pfnClear();
    kit::DbgCapture capture;
    EXPECT_FALSE(ENG_fn_bCheckServiceTables());
    entry->m_ulOffset = offset;
    const std::vector<std::string> errors = capture.lines(DBG_k_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Service table ACT_st_Services: entry at byte " + std::to_string(offset) + " is missing"),
              std::string::npos)
        << errors[0];
    ENG_fn_vClearServiceTables();
}

// Each entry in turn left empty: the check fails and names that entry alone.
TEST(ServiceTables, EachMissingEntryIsReportedByName) {
    for (size_t i = 0; i < EntryCount(); ++i) {
        const ENG_st_ServiceEntry& entry = ENG_g_astServiceEntries[i];
        if (entry.m_bPending) continue;
        SCOPED_TRACE(std::string(entry.m_szTable) + "::" + entry.m_szEntry);
        ASSERT_TRUE(ENG_fn_bFillServiceTables());
        entry.m_pfnClear();
        kit::DbgCapture capture;
        EXPECT_FALSE(ENG_fn_bCheckServiceTables());
        const std::vector<std::string> errors = capture.lines(DBG_k_Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(std::string("Service table ") + entry.m_szTable + ": entry " + entry.m_szEntry +
                                 " is missing"),
                  std::string::npos)
            << errors[0];
    }
    ENG_fn_vClearServiceTables();
}

using ServiceStartTest = enginerunkit::EngineRunTest;

// A program whose start-up leaves one entry out stops before any module
// starts, naming the entry.
TEST_F(ServiceStartTest, AStartUpWithAnEntryMissingStopsNamingIt) {
    EXPECT_EXIT(
        {
            for (ENG_st_ServiceEntry* e = ENG_g_astServiceEntries; e->m_szTable; ++e)
                if (std::string(e->m_szEntry) == "m_pfnIsWorldLoaded") e->m_pfnFill = [] {};
            ENG_fn_vInitEngine(app_);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(DBG_k_FatalExitCode),
        "Service table OBJ_st_WorldServices: entry m_pfnIsWorldLoaded is missing");
}

// The sample's walker switches from the default world to the second one,
// which releases the default world: from then on the world-id tables no
// longer hold its key, because the object module asks the manager through
// the table the program filled.
TEST_F(ServiceStartTest, AnUnloadedWorldLeavesTheWorldIdTablesInARunningProgram) {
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
