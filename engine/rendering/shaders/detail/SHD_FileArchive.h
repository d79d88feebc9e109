#pragma once
// The text archive of shader trees: a line-based file of keys, values and
// nested sections, read and written through a file access (a C run-time file
// or a memory block).
//
//   ;Vornel Script File
//   [Main_Section]
//   FILE_VERSION=1
//   [LOD_Mat000]
//   	LodDist=0.000000
//   	...
//   [End]
//   [End]
//
// Reading drops every space and tab of a line, cuts it at "#", skips empty
// lines; a line without "=" has an empty value. Searches look at depth 0 of
// the current section only. Nesting is bounded by the 1,024-entry position
// stack and the 16 KB indentation: deeper sections are refused.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

constexpr uint32_t SHD_k_FileAccessFormatSize = 16384;
constexpr uint32_t SHD_k_ArchiveStackDepth = 1024;
constexpr uint32_t SHD_k_ArchiveIndentSize = 16384;
// Characters of a read line kept after spaces and tabs are dropped.
constexpr uint32_t SHD_k_ArchiveLineSize = 2048;

// A file read and written through the C run time.
class SHD_cl_FileAccess {
public:
    SHD_cl_FileAccess() = default;
    SHD_cl_FileAccess(const SHD_cl_FileAccess&) = delete;
    SHD_cl_FileAccess& operator=(const SHD_cl_FileAccess&) = delete;
    virtual ~SHD_cl_FileAccess();
    virtual void vFixUp();
    // Closes a file that is open first. The name is written the engine's way.
    virtual bool bOpen(const char* szName, const char* szMode);
    virtual void vClose();
    // The next character; 0x20 once at the end.
    virtual char cReadChar();
    virtual void vPrintV(const char* szFormat, va_list args);
    virtual bool bIsOpen() const;
    // Origin 0 from the start, 1 from the position, 2 back from the end.
    virtual void vSeek(int64_t llOffset, int32_t lOrigin);
    virtual int64_t llTell() const;
    virtual bool bEndOfFile() const;

    void vPrintf(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));

protected:
    std::FILE* m_pFile = nullptr;
};

// A memory block read and written like a file. An owned block comes from
// the engine heap; an attached block is the caller's and is only read (a
// write first copies it into an owned block).
class SHD_cl_MemoryFileAccess : public SHD_cl_FileAccess {
public:
    SHD_cl_MemoryFileAccess() = default;
    ~SHD_cl_MemoryFileAccess() override;
    void vFixUp() override;
    bool bOpen(const char* szName, const char* szMode) override;
    void vClose() override;
    char cReadChar() override;
    void vPrintV(const char* szFormat, va_list args) override;
    bool bIsOpen() const override;
    void vSeek(int64_t llOffset, int32_t lOrigin) override;
    int64_t llTell() const override;
    bool bEndOfFile() const override;

    virtual void vAttach(const void* pvData, uint32_t ulSize);
    // An empty owned block with at least ulCapacity bytes of room.
    virtual void vCreate(uint32_t ulCapacity);
    virtual const uint8_t* pucGetData(uint32_t* pulSize) const;

private:
    void vFreeOwned();
    bool bReserve(uint64_t ullNeeded);

    uint8_t* m_pucData = nullptr;
    uint32_t m_ulSize = 0;
    uint32_t m_ulCapacity = 0;
    uint32_t m_ulPosition = 0;
    bool m_bOwned = false;
};

class SHD_cl_FileArchive {
public:
    // Write mode writes the header lines and FILE_VERSION; read mode finds
    // the first section and reads FILE_VERSION in it (bIsValid is false when
    // there is no section).
    SHD_cl_FileArchive(SHD_cl_FileAccess* poAccess, bool bReading, uint32_t ulVersion = 1);
    // Write mode: the final "[End]".
    ~SHD_cl_FileArchive();
    SHD_cl_FileArchive(const SHD_cl_FileArchive&) = delete;
    SHD_cl_FileArchive& operator=(const SHD_cl_FileArchive&) = delete;

    bool bIsValid() const { return m_bValid; }
    bool bIsReading() const { return m_bReading; }
    uint32_t ulFileVersion() const { return m_ulFileVersion; }
    SHD_cl_FileAccess* poAccess() const { return m_poAccess; }

    // ---- Reading ----
    // Searches "[szName]" at depth 0 of the current section; found: the file
    // stays after its line. Not found: back at the section's start.
    bool bFindSection(const char* szName);
    // The value of a key at depth 0 of the current section, cut to the size.
    bool bFindValue(const char* szKey, char* szValue, uint32_t ulValueSize);
    // Saves the current section's position (false when the stack is full),
    // and restores it (the file goes back there).
    bool bPushPosition();
    void vPopPosition();
    // The current section becomes the one the file stands in.
    void vSetSectionHere();
    // Push, find, make current; false (nothing pushed) when not found or too deep.
    bool bEnterSection(const char* szName);
    void vLeaveSection() { vPopPosition(); }

    // Typed readers: false, destination unchanged, when the key is missing
    // or its value does not parse.
    bool bReadLong(const char* szKey, int32_t* plValue);
    bool bReadULong(const char* szKey, uint32_t* pulValue);
    bool bReadU32(const char* szKey, uint32_t* pulValue);
    bool bReadU8(const char* szKey, uint8_t* pucValue);
    bool bReadU16(const char* szKey, uint16_t* puwValue);
    bool bReadInt(const char* szKey, int32_t* plValue);
    bool bReadFloat(const char* szKey, float* pfValue);
    bool bReadBool(const char* szKey, bool* pbValue);
    bool bReadString(const char* szKey, char* szValue, uint32_t ulValueSize);

    // ---- Writing ----
    // False, writing nothing, past the nesting bound.
    bool bOpenSection(const char* szName);
    void vCloseSection();
    void vWriteULong(const char* szKey, uint32_t ulValue);
    void vWriteU16(const char* szKey, uint16_t uwValue) { vWriteULong(szKey, uwValue); }
    void vWriteU8(const char* szKey, uint8_t ucValue) { vWriteULong(szKey, ucValue); }
    void vWriteLong(const char* szKey, int32_t lValue);
    void vWriteInt(const char* szKey, int32_t lValue);
    void vWriteFloat(const char* szKey, float fValue);
    void vWriteBool(const char* szKey, bool bValue);
    void vWriteString(const char* szKey, const char* szValue);
    // The current line prefix (one tab per open section), and a formatted
    // write through the file access, for the node parameter writers.
    const char* szPrefix() const { return m_szIndent; }
    void vPrintf(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));

    uint32_t ulDepth() const { return m_ulDepth; }

private:
    // Reads the next line into key and value; false at the end of the file.
    bool bReadLine(char* szKey, char* szValue, uint32_t ulValueSize, bool* pbSection);

    SHD_cl_FileAccess* m_poAccess;
    bool m_bReading;
    bool m_bValid = true;
    uint32_t m_ulDepth = 0;
    char m_szIndent[SHD_k_ArchiveIndentSize];
    uint32_t m_ulFileVersion;
    int64_t m_llSectionPosition = 0;
    int64_t m_allStack[SHD_k_ArchiveStackDepth];
    uint32_t m_ulStackDepth = 0;
};
