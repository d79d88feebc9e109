// Parameter tables, parameter records and XML documents loaded from a bigfile
// through the loader and their registered handlers.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/text/detail/PRM_Loaders.h"
#include "engine/game/world/WOR_Documents.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/param_writers/ParamWriters.h"
#include "tools/world_writers/WorldWriters.h"

namespace {

namespace pw = paramwriters;

// A record entry as the bigfile builder takes it: the body is the payload.
bigbuild::Entry recordEntry(uint32_t key, const PRM_st_Record& record) {
    ByteWriter w;
    pw::writeRecordBody(w, record);
    bigbuild::Entry e;
    e.key = key;
    e.type = PRM_k_RecordType;
    e.payload = w.take();
    return e;
}

bigbuild::Entry tableEntry(uint32_t key, const std::vector<uint32_t>& keys) {
    bigbuild::Entry e;
    e.key = key;
    e.type = PRM_k_TableType;
    e.keys = keys;
    return e;
}

// The mission document: <mission><goal/></mission>; cut short it does not
// read; an entry without a body is an empty document.
bigbuild::Entry xmlEntry(uint32_t key, bool cut, bool empty) {
    bigbuild::Entry e = xmlwriters::xmlEntry(key, xmlwriters::element("mission", {}, {xmlwriters::element("goal")}));
    if (cut) e.payload.pop_back();
    if (empty) e.payload.clear();
    return e;
}

class LoadedParameterTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();  // the read scheduler delivers from a scratch frame
        LOA_fn_vCreateContext();
        LOA_fn_lRegisterLoader(PRM_k_TableType, PRM_fn_pLoadTable);
        LOA_fn_lRegisterLoader(PRM_k_RecordType, PRM_fn_pLoadRecord);
        LOA_fn_lRegisterLoader(WOR_k_XmlDocumentType, WOR_fn_pLoadXmlDocument);
        WOR_fn_vInitXmlDocuments();
        m_path = ::testing::TempDir() + "kolm-text-params-" + std::to_string(std::random_device{}()) + ".big";
    }
    void TearDown() override {
        while (BAS_fn_ulGetCount(&WOR_g_stXmlDocuments))
            WOR_fn_vDestroyXmlDocument(*BAS_fn_pGetElement(&WOR_g_stXmlDocuments, 0));
        WOR_fn_vFreeXmlDocuments();
        LOA_fn_vDestroyContext();
        BAS_fn_vFreeScratchArea();
        std::remove(m_path.c_str());
    }
    void open(const std::vector<bigbuild::Entry>& entries) {
        ASSERT_TRUE(bigbuild::writeFile(m_path, bigbuild::build(entries).bytes));
        ASSERT_TRUE(BIG_fn_bOpenRead(m_path.c_str()));
        ASSERT_TRUE(BIG_fn_bReadDirectory());
    }
    template <class T> T* load(uint32_t key) {
        void* result = reinterpret_cast<void*>(1);
        EXPECT_TRUE(LOA_fn_bRequestLoad(key, 0, 0, &result));
        LOA_fn_vFlush();
        return static_cast<T*>(result);
    }
    std::string m_path;
};

TEST_F(LoadedParameterTest, TableLoadsItsRecordsThroughTheLoader) {
    PRM_st_RecordKind0 k0 = pw::kind0(0);
    k0.m_auwFirstHalf[0] = 0x3C00;
    k0.m_auwFirstHalf[1] = 0xC000;
    // 0x400 is in the bigfile, but it is an XML document, not a record.
    open({tableEntry(0x100, {0x201, PRM_k_NoKey, 0x202, 0x203, 0x999, 0x400}),
          recordEntry(0x201, k0.stHead),
          recordEntry(0x202, pw::kind1(5, 11).stHead),
          recordEntry(0x203, pw::kind1(5, 22).stHead),
          xmlEntry(0x400, false, false)});
    kit::DbgCapture capture;
    auto* table = load<PRM_st_Table>(0x100);
    ASSERT_NE(table, nullptr);
    // 0x999 is not in the bigfile and 0x400 is of another type: their slots stay empty.
    ASSERT_EQ(BAS_fn_ulGetCount(&table->m_stRecords), 5u);
    EXPECT_EQ(*BAS_fn_pGetElement(&table->m_stRecords, 3), nullptr);
    EXPECT_EQ(*BAS_fn_pGetElement(&table->m_stRecords, 4), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    EXPECT_EQ(BAS_fn_ulGetCount(&WOR_g_stXmlDocuments), 0u) << "the document is not loaded for the table";

    auto* first = reinterpret_cast<PRM_st_RecordKind0*>(PRM_fn_pGetRecordById(table, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_auwFirstHalf[0], 0x3C00);
    EXPECT_EQ(first->m_auwFirstHalf[1], 0xC000);
    auto* five = reinterpret_cast<PRM_st_RecordKind1*>(PRM_fn_pGetRecordById(table, 5));
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->m_ucValue, 22);  // the later record of id 5
    EXPECT_EQ(PRM_fn_pGetRecordById(table, 64), nullptr);

    // Loaded once: a second request is answered at once with the same table.
    void* again = nullptr;
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x100, 0, 0, &again));
    EXPECT_EQ(again, table);

    // The release makes the loader forget every address: the key loads anew.
    PRM_fn_vReleaseTable(table);
    EXPECT_EQ(BIG_fn_lFindAddress(BIG_g_pstReader, table), -1);
    auto* reloaded = load<PRM_st_Table>(0x100);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(PRM_fn_pGetRecordById(reloaded, 5), nullptr);
    PRM_fn_vReleaseTable(reloaded);
}

TEST_F(LoadedParameterTest, DamagedRecordsLoadAsNull) {
    bigbuild::Entry truncated = recordEntry(0x301, pw::kind0(1).stHead);
    truncated.payload.resize(truncated.payload.size() - 1);
    bigbuild::Entry unknown = recordEntry(0x302, pw::kind1(2, 1).stHead);
    unknown.payload[2] = 9;
    open({truncated, unknown, recordEntry(0x303, pw::kind1(3, 1).stHead)});
    kit::DbgCapture capture;
    EXPECT_EQ(load<PRM_st_Record>(0x301), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "truncated"));
    EXPECT_EQ(load<PRM_st_Record>(0x302), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "unknown kind 9"));
    PRM_st_Record* good = load<PRM_st_Record>(0x303);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->m_uwId, 3);
    PRM_fn_vReleaseRecord(good);
    EXPECT_EQ(BIG_fn_lFindAddress(BIG_g_pstReader, good), -1);
}

TEST_F(LoadedParameterTest, XmlDocumentsThroughTheLoader) {
    open({xmlEntry(0x401, false, false), xmlEntry(0x402, true, false), xmlEntry(0x403, false, true)});
    auto* doc = load<WOR_st_XmlDocument>(0x401);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->m_poDocument->RootElement()->Value(), "mission");
    {
        kit::DbgCapture capture;
        EXPECT_EQ(load<WOR_st_XmlDocument>(0x402), nullptr);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "XML document"));
    }
    auto* empty = load<WOR_st_XmlDocument>(0x403);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_poDocument->FirstChild(), nullptr);
    EXPECT_EQ(BAS_fn_ulGetCount(&WOR_g_stXmlDocuments), 2u);

    // Requested with flag 2 by two holders: the second release destroys it
    // and the loader forgets its address.
    void* held = nullptr;
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x401, LOA_k_AddReference, 0, &held));
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x401, LOA_k_AddReference, 0, &held));
    EXPECT_EQ(held, doc);
    EXPECT_EQ(doc->m_uwRefCount, 2);
    WOR_fn_vUnregisterXmlDocument(doc);
    EXPECT_NE(BIG_fn_lFindAddress(BIG_g_pstReader, doc), -1);
    WOR_fn_vUnregisterXmlDocument(doc);
    EXPECT_EQ(BIG_fn_lFindAddress(BIG_g_pstReader, doc), -1);
    EXPECT_EQ(BAS_fn_ulGetCount(&WOR_g_stXmlDocuments), 1u);
}

}  // namespace
