// The curve record's loader on a bigfile: the value is read after the
// record's key list, and a record whose key list does not fit is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/curves/CRV_Record.h"
#include "engine/foundation/math/detail/CRV_Value.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"
#include "tools/math_writers/MathWriters.h"

namespace mw = mathwriters;

namespace {

// Gives each test its own loader context with the curve record loader registered, and tears the
// context down afterwards. Tests then open a bigfile, request a record by key, flush, and look at
// the result.
class CurveRecordLoad : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        LOA_fn_lRegisterLoader(CRV_k_RecordType, CRV_fn_pLoadRecord);
    }
    void TearDown() override { LOA_fn_vDestroyContext(); }

    bool open(const std::vector<bigbuild::Entry>& entries) {
        // The random number keeps test processes that run side by side from using the same file.
        const std::string path =
            ::testing::TempDir() + "kolm-curve-" + std::to_string(std::random_device{}()) + ".big";
        const bool ok = bigfilekit::openBigfile(path, entries);
        // The name is deleted before any record is requested. On POSIX systems a file that is open
        // stays readable without its name, so nothing is left behind even if the test fails later.
        std::remove(path.c_str());
        return ok;
    }

    // As a member it is constructed before SetUp runs, so it also catches errors logged while the
    // file is opened.
    kit::DbgCapture m_capture;
};

bigbuild::Entry curveEntry(uint32_t key, std::vector<uint32_t> keys, std::vector<uint8_t> payload) {
    bigbuild::Entry e;
    e.key = key;
    e.type = CRV_k_RecordType;
    e.keys = std::move(keys);
    e.payload = std::move(payload);
    return e;
}

TEST_F(CurveRecordLoad, TheValueFollowsTheKeyList) {
    mw::KeyCurve curve;
    curve.keys = {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f}};
    // With and without keys before the value: the key count is never read as
    // the value's kind.
    ASSERT_TRUE(open({curveEntry(0x10, {}, mw::curveRecordConstant(2.5f)),
                      curveEntry(0x11, {0x77, 0x78}, mw::curveRecordConstant(-4.0f)),
                      curveEntry(0x12, {}, mw::curveRecordKeyCurve(curve))}));
    // The constant is compared only for constant records, so the 0.0 given for the key curve is a
    // filler.
    struct Case {
        uint32_t key;
        uint8_t kind;
        float constant;
    } cases[] = {{0x10, CRV_k_Constant, 2.5f}, {0x11, CRV_k_Constant, -4.0f}, {0x12, CRV_k_KeyCurve, 0.0f}};
    for (const Case& c : cases) {
        void* loaded = nullptr;
        ASSERT_TRUE(LOA_fn_bRequestLoad(c.key, LOA_k_AddReference, 0, &loaded)) << c.key;
        // loaded is examined only after the flush, when a queued request has been carried out.
        LOA_fn_vFlush();
        auto* record = static_cast<CRV_st_Record*>(loaded);
        ASSERT_NE(record, nullptr) << c.key;
        EXPECT_EQ(record->stValue.ucKind, c.kind) << c.key;
        if (c.kind == CRV_k_Constant) EXPECT_EQ(record->stValue.fConstant, c.constant) << c.key;
        // Gives back the reference that LOA_k_AddReference took.
        CRV_fn_vRelease(record);
    }
    EXPECT_TRUE(m_capture.lines(DBG_k_Error).empty());
}

TEST_F(CurveRecordLoad, AKeyListPastTheEndIsRefused) {
    // Starts from a valid file with one key, then overwrites the stored key count with 1000, so
    // the list would run past the end of the record.
    bigbuild::Built built = bigbuild::build({curveEntry(0x20, {0x1}, mw::curveRecordConstant(1.0f))});
    bigbuild::patchU32(built.bytes, built.layout.position(0x20) + 4, 1000);
    const std::string path = ::testing::TempDir() + "kolm-curve-" + std::to_string(std::random_device{}()) + ".big";
    ASSERT_TRUE(bigbuild::writeFile(path, built.bytes));
    ASSERT_TRUE(BIG_fn_bOpenRead(path.c_str()) && BIG_fn_bReadDirectory());
    std::remove(path.c_str());
    // A non-null start value shows that the refused load set the pointer to null rather than
    // leaving it alone.
    void* loaded = reinterpret_cast<void*>(1);
    LOA_fn_bRequestLoad(0x20, 0, 0, &loaded);
    LOA_fn_vFlush();
    EXPECT_EQ(loaded, nullptr);
    EXPECT_TRUE(m_capture.contains(DBG_k_Error, "Curve record: the record cannot hold its list of"));
}

}  // namespace
