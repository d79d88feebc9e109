// The navigation-object section of a game-object record: its length
// follows its flags, and a section cut short changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_NavObjectRecord.h"
#include "tools/nav_writers/NavWriters.h"

namespace {

// Writes navigation-object settings to a data stream and a separate key table, then reads them
// into a new object, passes over them, or loads them as a registered object. The checks compare
// the fields and also how far both streams moved, since a reader that stops early or late would
// leave the next section misaligned. One test cuts the data at each shorter length to see that a
// failed read leaves the object as it was made; the last follows loaded settings through reset and
// clone.
struct NavRecordSection {
    std::vector<uint8_t> data;
    std::vector<uint8_t> keys;   // little-endian keys, one more after the section's
};

NavRecordSection NavRecordWrite(const navwrite::NavObjectSettings& s) {
    ByteWriter w;
    std::vector<uint32_t> keys;
    // The writer appends the section's own keys to the list, so the marker pushed after it sits
    // just where a reader that took the right number of keys stands.
    navwrite::writeNavObject(w, keys, s);
    keys.push_back(0xC0FFEE);   // the next section's key
    ByteWriter k;
    for (uint32_t key : keys) k.u32(key);
    return {w.take(), k.take()};
}

TEST(NavObjectRecord, TheFlagsSayWhichFieldsFollow) {
    const struct {
        const char* what;
        navwrite::NavObjectSettings in;
        // Flags and value take 8 bytes; the type mask with the byte adds 4, and the slot mask with
        // its reserved word another 4, so everything makes 16. A key lives in the key table and
        // adds nothing here.
        size_t bytes;
        uint32_t nextKey;
        uint32_t loadedFlags;
        float value;
        uint16_t typeMask, slotMask;
        uint8_t byte;
    } cases[] = {
        {"flags and value only", {0x123, 1.5f}, 8, 0xC0FFEE, 0x123, 1.5f, 1, 0, 0},
        {"a negative value is stored without its sign", {0, -2.0f, true, 8, 0x45}, 12, 0xC0FFEE, 0, 2.0f, 8, 0, 0x45},
        {"a type mask of 0 is stored as 1", {0, 0, true, 0, 3}, 12, 0xC0FFEE, 0, 0, 1, 0, 3},
        {"the slot mask and a reserved word", {0x3FFFFFFF, 0, false, 1, 0, true, 0x12}, 12, 0xC0FFEE, 0x3FFFFFFF, 0, 1,
         0x12, 0},
        {"a key of the section is passed over", {7, 0, false, 1, 0, false, 0, true, 0x5555}, 8, 0xC0FFEE, 7, 0, 1, 0, 0},
        {"everything", {1, 4.0f, true, 2, 9, true, 0x8001}, 16, 0xC0FFEE, 1, 4.0f, 2, 0x8001, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NavRecordSection section = NavRecordWrite(c.in);
        EXPECT_EQ(section.data.size(), c.bytes);
        NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
        ByteReader data(section.data.data(), section.data.size()), keys(section.keys.data(), section.keys.size());
        ASSERT_TRUE(NAV_fn_vReadNavObject(nav, data, keys));
        EXPECT_EQ(data.remaining(), 0u);
        // Getting the marker shows that exactly the section's keys were consumed: none, or 0x5555
        // where the section has one.
        EXPECT_EQ(keys.u32(), c.nextKey);
        EXPECT_EQ(nav->m_ulLoadedFlags, c.loadedFlags);
        // The working flags gain the first-update bit, while the loaded flags stay as stored for a
        // later reset.
        EXPECT_EQ(nav->m_ulFlags, c.loadedFlags | NAV_k_NavFirstUpdatePending);
        EXPECT_EQ(nav->m_fValue, c.value);
        EXPECT_EQ(nav->m_fLoadedValue, c.value);
        EXPECT_EQ(nav->m_uwTypeMask, c.typeMask);
        EXPECT_EQ(nav->m_uwSlotMask, c.slotMask);
        EXPECT_EQ(nav->m_ucByte, c.byte);
        EXPECT_EQ(nav->m_ucLoadedByte, c.byte);
        // Skipping reads as far.
        ByteReader skipData(section.data.data(), section.data.size()), skipKeys(section.keys.data(), section.keys.size());
        EXPECT_TRUE(NAV_fn_vSkipNavObject(skipData, skipKeys));
        EXPECT_EQ(skipData.offset(), section.data.size());
        EXPECT_EQ(skipKeys.u32(), c.nextKey);
        NAV_fn_vDeleteNavObject(nav, nullptr);
    }
}

TEST(NavObjectRecord, ASectionCutShortChangesNothing) {
    std::string errors;
    DBG_tdpfn_Sink previous = DBG_fn_pSetSink(
        [](DBG_en_Channel, const char* line, void* user) { *static_cast<std::string*>(user) += line; }, &errors);
    DBG_fn_vSetErrorsQuiet(true);
    navwrite::NavObjectSettings full{1, 4.0f, true, 2, 9, true, 0x8001};
    NavRecordSection section = NavRecordWrite(full);
    // The full section is 16 bytes, so the cuts run from 0 to 15 and fall inside fields as well as
    // between them.
    for (size_t cut = 0; cut < section.data.size(); ++cut) {
        SCOPED_TRACE(cut);
        NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
        ByteReader data(section.data.data(), cut), keys(section.keys.data(), section.keys.size());
        EXPECT_FALSE(NAV_fn_vReadNavObject(nav, data, keys));
        EXPECT_EQ(nav->m_ulLoadedFlags, 0x00FFFFFFu) << "as made";
        EXPECT_EQ(nav->m_uwTypeMask, 1);
        EXPECT_EQ(nav->m_uwSlotMask, 0);
        NAV_fn_vDeleteNavObject(nav, nullptr);
        // Fresh readers, because the failed read may have advanced the first pair.
        ByteReader data2(section.data.data(), cut), keys2(section.keys.data(), section.keys.size());
        // Counted after the delete above, so that only the load can change the number.
        const uint32_t before = NAV_fn_ulGetNavObjectCount();
        EXPECT_EQ(NAV_fn_poLoadNavObject(data2, keys2), nullptr);
        EXPECT_EQ(NAV_fn_ulGetNavObjectCount(), before) << "nothing half-made is registered";
    }
    // A key table too short for the section's key.
    const NavRecordSection keyed = NavRecordWrite({7, 0, false, 1, 0, false, 0, true, 0x5555});
    // All 8 data bytes are there but the key reader has length 0, so the failure can come only
    // from the key.
    ByteReader data(keyed.data.data(), keyed.data.size()), noKeys(keyed.keys.data(), 0);
    EXPECT_FALSE(NAV_fn_vSkipNavObject(data, noKeys));
    EXPECT_NE(errors.find("cut short"), std::string::npos);
    DBG_fn_vSetErrorsQuiet(false);
    // The sink writes into the local string, so it has to be replaced before that string goes out
    // of scope.
    DBG_fn_pSetSink(previous, nullptr);
}

TEST(NavObjectRecord, ALoadedObjectStartsWithTheDefaultStepBudget) {
    const NavRecordSection section = NavRecordWrite({5, 1.0f, true, 4, 1});
    ByteReader data(section.data.data(), section.data.size()), keys(section.keys.data(), section.keys.size());
    NAV_st_NavObject* nav = NAV_fn_poLoadNavObject(data, keys);
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->m_ucStepBudget, 1);
    EXPECT_EQ(nav->m_uwTypeMask, 4);
    EXPECT_EQ(nav->m_ulFlags, 5u | NAV_k_NavFirstUpdatePending);
    // A reset gives the loaded settings back with both pending bits.
    nav->m_ulFlags = 0;
    // Values unlike the loaded ones, so that 1.0 and 1 after the reset can come only from the
    // loaded copies.
    nav->m_fValue = 9;
    nav->m_ucByte = 7;
    NAV_fn_vResetNavObject(nav);
    EXPECT_EQ(nav->m_ulFlags, 5u | NAV_k_NavFirstUpdatePending | NAV_k_NavUpdatePending);
    EXPECT_EQ(nav->m_fValue, 1.0f);
    EXPECT_EQ(nav->m_ucByte, 1);
    // A clone keeps the settings, not the path.
    NAV_st_NavObject* clone = NAV_fn_poCloneNavObject(nav);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_uwTypeMask, 4);
    EXPECT_EQ(clone->m_ulLoadedFlags, 5u);
    EXPECT_EQ(clone->m_ucStepBudget, 1);
    EXPECT_EQ(clone->m_ulPathState, NAV_k_PathNone);
    NAV_fn_vDeleteNavObject(clone, nullptr);
    NAV_fn_vDeleteNavObject(nav, nullptr);
}

}  // namespace
