/*
 * Reads plain values from an archive, either in host byte order or with each multi-byte value
 * reversed. Values pass through Fetch(), which asks the archive for bytes and compares
 * GetLastReadCount() with the request. ReadFileArchive works that count out from the reader's size
 * and its own position. A failure sets m_bError, and while that is set Fetch() delivers nothing,
 * so a caller can chain reads and check for an error once at the end.
 */
#include "ui/core/detail/Serializer.h"

#include <utility>

namespace quarn {

// --- ReadFileArchive ---------------------------------------------------------

uint8_t ReadFileArchive::Open() {
    m_ucOpen = m_pReader ? m_pReader->Open(m_pName) : 0;
    // Read() counts from here, so a reopened file has to start at 0 again or its bytes would seem
    // used up.
    m_uiPosition = 0;
    return m_ucOpen;
}

void ReadFileArchive::Close() {
    if (m_pReader) m_pReader->Close();
    m_ucOpen = 0;
}

void* ReadFileArchive::Read(void* destination, uint32_t count) {
    // Reset first, so that a missing reader shows up as zero bytes read and Fetch() takes it as an
    // error.
    m_uiLastReadCount = 0;
    if (!m_pReader) return destination;
    // Readers shorten reads at the end of the file without saying so; what
    // they can deliver follows from the size and the bytes handed out.
    const uint32_t size = m_pReader->GetSize();
    // With size 10 and position 8, a request for 4 finds 2 left: the count reported is 2 and the
    // position moves to 10. The test keeps the unsigned subtraction from wrapping.
    const uint32_t left = m_uiPosition < size ? size - m_uiPosition : 0;
    void* result = m_pReader->Read(destination, count);
    m_uiLastReadCount = count < left ? count : left;
    m_uiPosition += m_uiLastReadCount;
    return result;
}

// --- ReadSerializer ----------------------------------------------------------

bool ReadSerializer::Fetch(void* destination, uint32_t count) {
    // Tested before the zero count, so an empty read after an error still answers false.
    if (m_bError || !m_pArchive) {
        m_bError = true;
        return false;
    }
    if (count == 0) return true;
    m_pArchive->Read(destination, count);
    if (m_pArchive->GetLastReadCount() < count) m_bError = true;
    return !m_bError;
}

namespace {
template <class T>
void Reverse(T& value) {
    // Swaps from both ends towards the middle: 11 22 33 44 becomes 44 33 22 11 after two swaps.
    auto* bytes = reinterpret_cast<uint8_t*>(&value);
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
}
}  // namespace

// --- BinaryReadSerializer ----------------------------------------------------

ReadSerializer& BinaryReadSerializer::ReadBool(uint8_t& value) { Fetch(&value, 1); return *this; }
ReadSerializer& BinaryReadSerializer::ReadFloat(float& value) { Fetch(&value, 4); return *this; }
ReadSerializer& BinaryReadSerializer::ReadUInt8(uint8_t& value) { Fetch(&value, 1); return *this; }
ReadSerializer& BinaryReadSerializer::ReadInt8(int8_t& value) { Fetch(&value, 1); return *this; }
ReadSerializer& BinaryReadSerializer::ReadUInt16(uint16_t& value) { Fetch(&value, 2); return *this; }
ReadSerializer& BinaryReadSerializer::ReadInt16(int16_t& value) { Fetch(&value, 2); return *this; }
ReadSerializer& BinaryReadSerializer::ReadUInt32(uint32_t& value) { Fetch(&value, 4); return *this; }
ReadSerializer& BinaryReadSerializer::ReadInt32(int32_t& value) { Fetch(&value, 4); return *this; }

void BinaryReadSerializer::ReadWideChars(WChar* destination, uint32_t count) {
    if (count) Fetch(destination, count * 2);
}

void BinaryReadSerializer::ReadBytes(void* destination, uint32_t count) {
    if (count) Fetch(destination, count);
}

// --- BinaryInvertReadSerializer ----------------------------------------------

ReadSerializer& BinaryInvertReadSerializer::ReadBool(uint8_t& value) { Fetch(&value, 1); return *this; }
ReadSerializer& BinaryInvertReadSerializer::ReadUInt8(uint8_t& value) { Fetch(&value, 1); return *this; }
ReadSerializer& BinaryInvertReadSerializer::ReadInt8(int8_t& value) { Fetch(&value, 1); return *this; }

// Only a complete value is reversed: the bytes of a short read stay where
// they arrived.
ReadSerializer& BinaryInvertReadSerializer::ReadFloat(float& value) {
    if (Fetch(&value, 4)) Reverse(value);
    return *this;
}
ReadSerializer& BinaryInvertReadSerializer::ReadUInt16(uint16_t& value) {
    if (Fetch(&value, 2)) Reverse(value);
    return *this;
}
ReadSerializer& BinaryInvertReadSerializer::ReadInt16(int16_t& value) {
    if (Fetch(&value, 2)) Reverse(value);
    return *this;
}
ReadSerializer& BinaryInvertReadSerializer::ReadUInt32(uint32_t& value) {
    if (Fetch(&value, 4)) Reverse(value);
    return *this;
}
ReadSerializer& BinaryInvertReadSerializer::ReadInt32(int32_t& value) {
    if (Fetch(&value, 4)) Reverse(value);
    return *this;
}

void BinaryInvertReadSerializer::ReadWideChars(WChar* destination, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // Starts from the old unit, so that units not reached because of an error are written back
        // unchanged.
        uint16_t unit = destination[i];
        ReadUInt16(unit);
        destination[i] = unit;
    }
}

// Raw bytes carry no unit size, so nothing is reversed here.
void BinaryInvertReadSerializer::ReadBytes(void* destination, uint32_t count) {
    if (count) Fetch(destination, count);
}

}  // namespace quarn
