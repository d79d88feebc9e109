/*
 * Compares the engine's CRC-32 with known values and with zlib on random buffers, whose sizes lie
 * mostly around small powers of two.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "engine/foundation/base/detail/BAS_CRC32.h"
#include "tests/kit/Kit.h"

namespace {

class CRC32 : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the tests call the checksum without any set-up
    // of their own.
    static void SetUpTestSuite() { BAS_fn_vInitCRC32(); }
};

TEST_F(CRC32, CheckValueAndEmptyInput) {
    EXPECT_EQ(BAS_fn_ulCRC32(9, "123456789"), 0xCBF43926u);
    EXPECT_EQ(BAS_fn_ulCRC32(0, nullptr), 0u);
    // A lone zero byte still changes the checksum, unlike empty input.
    EXPECT_EQ(BAS_fn_ulCRC32(1, "\0"), 0xD202EF8Du);
}

TEST_F(CRC32, EqualsZlibOnRandomBuffers) {
    auto& rng = kit::rng();
    for (uint32_t size : {1u, 2u, 3u, 7u, 8u, 15u, 16u, 255u, 256u, 1000u, 4096u, 65537u}) {
        std::vector<unsigned char> data(size);
        for (auto& b : data) b = static_cast<unsigned char>(rng());
        const uLong expected = crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(size));
        EXPECT_EQ(BAS_fn_ulCRC32(size, data.data()), expected) << "size " << size;
    }
}

}  // namespace
