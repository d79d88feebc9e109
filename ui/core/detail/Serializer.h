#pragma once
// Reading typed values from a file: an archive turns a file name and a
// reader into raw bytes, a serializer turns bytes into flags, integers,
// floats and runs of characters. The native serializer hands the stored bytes
// over as they are (little-endian files on this machine); the inverting one
// reverses every 2- and 4-byte value and every wide character.
//
// A read the archive cannot satisfy in full (past the end of the file) keeps
// the bytes that arrived and puts the serializer in its error state; from
// then on every read delivers nothing, so that a reader of a truncated file
// can stop on HasError() instead of running on stale values.
#include <cstdint>

#include "ui/core/detail/File.h"
#include "ui/core/detail/Memory.h"
#include "ui/core/detail/String.h"

namespace quarn {

class SerializeArchive {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~SerializeArchive() = default;
    virtual uint8_t IsOpen() const = 0;
    virtual uint8_t Open() = 0;
    virtual void Close() = 0;
    // How many bytes the last Read delivered.
    virtual uint32_t GetLastReadCount() const = 0;
};

class ReadArchive : public SerializeArchive {
public:
    virtual void* Read(void* destination, uint32_t count) = 0;
};

// Owns neither the name nor the reader; destroying it does not close the reader.
class ReadFileArchive : public ReadArchive {
public:
    ReadFileArchive(const FileName* name, FileReader* reader) : m_pName(name), m_pReader(reader) {}
    uint8_t IsOpen() const override { return m_ucOpen; }
    uint8_t Open() override;
    void Close() override;
    void* Read(void* destination, uint32_t count) override;
    uint32_t GetLastReadCount() const override { return m_uiLastReadCount; }

private:
    const FileName* m_pName;
    FileReader* m_pReader;
    uint8_t m_ucOpen = 0;
    uint32_t m_uiPosition = 0;
    uint32_t m_uiLastReadCount = 0;
};

class ReadSerializer {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~ReadSerializer() = default;
    // The scalar reads answer the serializer itself, so that they chain.
    virtual ReadSerializer& ReadBool(uint8_t& value) = 0;  // the byte as stored, not turned into 0 or 1
    virtual ReadSerializer& ReadFloat(float& value) = 0;
    virtual ReadSerializer& ReadUInt8(uint8_t& value) = 0;
    virtual ReadSerializer& ReadInt8(int8_t& value) = 0;
    virtual ReadSerializer& ReadUInt16(uint16_t& value) = 0;
    virtual ReadSerializer& ReadInt16(int16_t& value) = 0;
    virtual ReadSerializer& ReadUInt32(uint32_t& value) = 0;
    virtual ReadSerializer& ReadInt32(int32_t& value) = 0;
    // Exactly `count` units, no terminating zero; nothing for 0.
    virtual void ReadWideChars(WChar* destination, uint32_t count) = 0;
    virtual void ReadBytes(void* destination, uint32_t count) = 0;

    bool HasError() const { return m_bError; }
    void ClearError() { m_bError = false; }

    // Set directly by the serializer's user; not owned.
    ReadArchive* m_pArchive = nullptr;

protected:
    // Reads `count` bytes through the archive unless in the error state;
    // false (and the error state) when fewer arrived.
    bool Fetch(void* destination, uint32_t count);

private:
    bool m_bError = false;
};

class BinaryReadSerializer : public ReadSerializer {
public:
    ReadSerializer& ReadBool(uint8_t& value) override;
    ReadSerializer& ReadFloat(float& value) override;
    ReadSerializer& ReadUInt8(uint8_t& value) override;
    ReadSerializer& ReadInt8(int8_t& value) override;
    ReadSerializer& ReadUInt16(uint16_t& value) override;
    ReadSerializer& ReadInt16(int16_t& value) override;
    ReadSerializer& ReadUInt32(uint32_t& value) override;
    ReadSerializer& ReadInt32(int32_t& value) override;
    void ReadWideChars(WChar* destination, uint32_t count) override;
    void ReadBytes(void* destination, uint32_t count) override;
};

class BinaryInvertReadSerializer : public ReadSerializer {
public:
    ReadSerializer& ReadBool(uint8_t& value) override;
    ReadSerializer& ReadFloat(float& value) override;
    ReadSerializer& ReadUInt8(uint8_t& value) override;
    ReadSerializer& ReadInt8(int8_t& value) override;
    ReadSerializer& ReadUInt16(uint16_t& value) override;
    ReadSerializer& ReadInt16(int16_t& value) override;
    ReadSerializer& ReadUInt32(uint32_t& value) override;
    ReadSerializer& ReadInt32(int32_t& value) override;
    void ReadWideChars(WChar* destination, uint32_t count) override;
    void ReadBytes(void* destination, uint32_t count) override;
};

}  // namespace quarn
