/*
 * Writes values and reads them back in the same order, then drives readers beyond a three-byte
 * array. A failed read yields zero, null or an empty string and marks the reader as failed.
 */
#include <gtest/gtest.h>

#include "engine/foundation/base/ByteStream.h"

TEST(ByteStream, RoundTripsLittleEndian) {
    ByteWriter w;
    w.u8(0xAB); w.u16(0x1234); w.u32(0xDEADBEEF); w.u64(0x0102030405060708ull);
    w.f32(1.5f); w.f64(-2.25); w.cstr("key");
    const auto& b = w.bytes();
    // Index 0 holds the u8, and the u16 follows without padding as 34 12.
    EXPECT_EQ(b[1], 0x34);  // low byte first
    ByteReader r(b.data(), b.size());
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.u64(), 0x0102030405060708ull);
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_EQ(r.f64(), -2.25);
    EXPECT_EQ(r.cstr(), "key");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteStream, RefusesToReadPastTheEndAndStaysFailed) {
    const uint8_t data[3] = {1, 2, 3};
    ByteReader r(data, sizeof data);
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_EQ(r.u32(), 0u);  // only one byte left
    EXPECT_FALSE(r.ok());
    // The refused u32 consumed nothing: the offset stays where the u16 left it.
    EXPECT_EQ(r.offset(), 2u);
    EXPECT_EQ(r.u8(), 0u);  // failure is sticky
    EXPECT_EQ(r.view(0), nullptr);

    ByteReader s(data, sizeof data);
    EXPECT_FALSE(s.skip(SIZE_MAX));  // a huge count read from data cannot wrap
    ByteReader t(data, sizeof data);
    EXPECT_EQ(t.cstr(), "");  // no terminator in reach
    EXPECT_FALSE(t.ok());
    ByteReader u(data, sizeof data);
    ByteReader inner = u.sub(4);
    // Asking for 4 of 3 bytes fails both the new reader and its parent.
    EXPECT_FALSE(inner.ok());
    EXPECT_FALSE(u.ok());
}
