/*
 * Feeds fixed bytes through a ReadFileArchive into two serializers, one that takes values in the
 * machine's byte order and one that reverses them. Over ties the three layers together and opens
 * the archive, so a test can read at once. The expected native values hold on a little-endian
 * machine. The later tests cover short reads, missing layers and who closes the reader.
 */
#include "ui/core/detail/Serializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using quarn::BinaryInvertReadSerializer;
using quarn::BinaryReadSerializer;
using quarn::ReadSerializer;

// A reader over fixed bytes that shortens reads at the end, as real readers do.
class BytesReader : public quarn::FileReader {
public:
    explicit BytesReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint8_t Open(const quarn::FileName*) override { return 1; }
    void Close() override {}
    void* Read(void* destination, uint32_t count) override {
        // m_position grows by n alone and so stays within the size, which keeps this subtraction
        // from wrapping. With 6 bytes, position 3 and a count of 5, n is 3.
        const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(m_bytes.size()) - m_position);
        std::memcpy(destination, m_bytes.data() + m_position, n);
        m_position += n;
        // The destination comes back after a short read too, so the result does not tell how many
        // bytes arrived.
        return destination;
    }
    uint32_t GetSize() override { return static_cast<uint32_t>(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_position = 0;
};

// A serializer of the given kind over the bytes.
template <class S>
struct Over {
    explicit Over(std::vector<uint8_t> bytes) : reader(std::move(bytes)), archive(nullptr, &reader) {
        archive.Open();
        serializer.m_pArchive = &archive;
    }
    // Members are built in this order and destroyed in reverse. The archive takes the reader's
    // address, so the reader comes first and outlives it.
    BytesReader reader;
    quarn::ReadFileArchive archive;
    S serializer;
};

TEST(SerializerTest, ValuesInBothByteOrders) {
    {
        Over<BinaryReadSerializer> native({0x34, 0x12});
        uint16_t value = 0;
        native.serializer.ReadUInt16(value);
        EXPECT_EQ(value, 0x1234);
        Over<BinaryInvertReadSerializer> swapping({0x34, 0x12});
        swapping.serializer.ReadUInt16(value);
        EXPECT_EQ(value, 0x3412);
    }
    {
        // 1.0f has the bit pattern 0x3F800000, so an exact comparison is right here.
        Over<BinaryReadSerializer> native({0x00, 0x00, 0x80, 0x3F});
        float value = 0;
        native.serializer.ReadFloat(value);
        EXPECT_EQ(value, 1.0f);
        Over<BinaryInvertReadSerializer> swapping({0x3F, 0x80, 0x00, 0x00});
        swapping.serializer.ReadFloat(value);
        EXPECT_EQ(value, 1.0f);
    }
    {
        Over<BinaryReadSerializer> native({0x41, 0x00, 0x42, 0x00});
        quarn::WChar text[2] = {};
        native.serializer.ReadWideChars(text, 2);
        EXPECT_EQ(text[0], u'A');
        EXPECT_EQ(text[1], u'B');
        // The swap works within each 16-bit unit: 00 41 00 42 becomes 0x0041, 0x0042. The units
        // keep their order.
        Over<BinaryInvertReadSerializer> swapping({0x00, 0x41, 0x00, 0x42});
        quarn::WChar swapped[2] = {};
        swapping.serializer.ReadWideChars(swapped, 2);
        EXPECT_EQ(swapped[0], u'A');
        EXPECT_EQ(swapped[1], u'B');
    }
    {
        Over<BinaryInvertReadSerializer> swapping({0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE});
        int32_t word = 0;
        int16_t half = 0;
        // The reads can be chained and consume in call order: four bytes for the word, then two
        // for the half.
        swapping.serializer.ReadInt32(word).ReadInt16(half);
        EXPECT_EQ(word, 0x01020304);
        EXPECT_EQ(half, -2);  // 0xFFFE
    }
}

TEST(SerializerTest, BoolsKeepTheStoredByteAndEmptyRunsTakeNothing) {
    // The flag is read into a uint8_t, which shows that the stored 2 is not turned into 1. The 7
    // after it must still be there once the two empty reads are done.
    Over<BinaryReadSerializer> over({0x02, 0x07});
    uint8_t flag = 0;
    over.serializer.ReadBool(flag);
    EXPECT_EQ(flag, 2);
    char bytes[2] = {'x', 'y'};
    quarn::WChar units[1] = {u'z'};
    over.serializer.ReadBytes(bytes, 0);
    over.serializer.ReadWideChars(units, 0);
    EXPECT_EQ(bytes[0], 'x');
    EXPECT_EQ(units[0], u'z');
    uint8_t next = 0;
    over.serializer.ReadUInt8(next);
    EXPECT_EQ(next, 7);  // nothing was consumed
    EXPECT_FALSE(over.serializer.HasError());
}

TEST(SerializerTest, AShortReadKeepsWhatArrivedAndStopsEveryLaterRead) {
    Over<BinaryReadSerializer> over({1, 2, 3, 4, 5, 6});
    uint8_t head[3];
    over.serializer.ReadBytes(head, 3);
    EXPECT_FALSE(over.serializer.HasError());

    // 0xEE does not occur in the source, so the two places the short read did not reach can be
    // recognised.
    uint8_t destination[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    over.serializer.ReadBytes(destination, 5);  // 3 left
    EXPECT_EQ(destination[0], 4);
    EXPECT_EQ(destination[1], 5);
    EXPECT_EQ(destination[2], 6);
    EXPECT_EQ(destination[3], 0xEE);
    EXPECT_EQ(destination[4], 0xEE);
    EXPECT_TRUE(over.serializer.HasError());

    // The error from the short read persists: this read leaves its destination as it was, so a
    // caller can check once after several reads.
    uint32_t later = 0xDEADBEEF;
    over.serializer.ReadUInt32(later);
    EXPECT_EQ(later, 0xDEADBEEFu);
}

TEST(SerializerTest, AnArchiveWithoutReaderOrASerializerWithoutArchiveDeliversNothing) {
    // Without an archive the read leaves 7 in place and sets the error, so the caller sees a
    // failure and not a zero.
    BinaryReadSerializer unbound;
    uint16_t value = 7;
    unbound.ReadUInt16(value);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(unbound.HasError());

    quarn::ReadFileArchive archive(nullptr, nullptr);
    EXPECT_EQ(archive.Open(), 0);
    EXPECT_EQ(archive.IsOpen(), 0);
}

// A reader that notes whether it is open.
class OpenNotingReader : public quarn::FileReader {
public:
    uint8_t Open(const quarn::FileName*) override {
        m_bOpen = true;
        return 1;
    }
    void Close() override {
        m_bOpen = false;
        ++m_iCloses;
    }
    void* Read(void* destination, uint32_t) override { return destination; }
    uint32_t GetSize() override { return 0; }
    bool m_bOpen = false;
    int m_iCloses = 0;
};

TEST(SerializerTest, AnArchiveIsOpenFromOpenToCloseAndLeavesItsReaderAlone) {
    // The reader stands outside the block because it is checked after the first archive is gone
    // and is then used by a second one.
    OpenNotingReader reader;
    {
        quarn::ReadFileArchive archive(nullptr, &reader);
        EXPECT_EQ(archive.IsOpen(), 0);
        // Closing an archive never opened still closes the reader.
        archive.Close();
        EXPECT_EQ(reader.m_iCloses, 1);
        EXPECT_EQ(archive.Open(), 1);
        EXPECT_EQ(archive.IsOpen(), 1);
        EXPECT_TRUE(reader.m_bOpen);
        archive.Close();
        EXPECT_EQ(archive.IsOpen(), 0);
        EXPECT_FALSE(reader.m_bOpen);
    }
    // Deleting an open archive does not close its reader.
    auto* archive = new quarn::ReadFileArchive(nullptr, &reader);
    archive->Open();
    delete archive;
    EXPECT_TRUE(reader.m_bOpen);
    // One close came before the first Open and one after it. The delete added none, so whoever
    // deletes an open archive still has to close the reader.
    EXPECT_EQ(reader.m_iCloses, 2);
}

}  // namespace
