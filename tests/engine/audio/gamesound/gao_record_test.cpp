// The callback manager's per-object record after its reset.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/audio/gamesound/detail/SND_GaoRecord.h"

namespace {

// The fill pattern is neither 0, 1 nor a valid initial value of the checked fields, so a field
// that the reset skips fails its check.
TEST(GaoRecord, ResetGivesTheInitialValuesWhateverTheRecordHeld) {
    SND_tdstGaoRecord record;
    // A record handed back by the pool still holds its last object's bytes.
    std::memset(static_cast<void*>(&record), 0xA5, sizeof(record));
    // A made-up address that the test only compares; no object lives there.
    auto* object = reinterpret_cast<OBJ_cl_GameObject*>(uintptr_t(0x1234560));
    SND_fn_vInitGaoRecord(&record, object);

    EXPECT_EQ(record.poObject, object);
    for (const MATH_st_Vector& v : {record.stPosition, record.stVelocity}) {
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
    // Copied out as sixteen floats so that one loop can check the matrix. The diagonal sits at 0,
    // 5, 10 and 15, the indexes divisible by 5.
    float m[16];
    std::memcpy(m, &record.stOrientation, sizeof(m));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "matrix element " << i;
    EXPECT_EQ(record.ulValue, 0u);
    for (float f : record.afValues) EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(record.ucFlag, 1);
    for (uint32_t w : record.stParameters.aulValues) EXPECT_EQ(w, 0u);
    for (uint8_t b : record.stParameters.aucFlags) EXPECT_EQ(b, 0);
    EXPECT_EQ(record.ucTag, 0);
    EXPECT_EQ(record.ucMarkerState, 0);
    EXPECT_EQ(record.ucBlockFlags, 0);
}

// Filling with 0xFF makes the pointer start non-null and the flag start at 255, so the null and
// the 1 read afterwards must have been written by the reset.
TEST(GaoRecord, ResetTakesANullObjectAndANullRecord) {
    SND_tdstGaoRecord record;
    std::memset(static_cast<void*>(&record), 0xFF, sizeof(record));
    SND_fn_vInitGaoRecord(&record, nullptr);
    EXPECT_EQ(record.poObject, nullptr);
    EXPECT_EQ(record.ucFlag, 1);
    SND_fn_vInitGaoRecord(nullptr, nullptr);   // nothing to write, no crash
}

}  // namespace
