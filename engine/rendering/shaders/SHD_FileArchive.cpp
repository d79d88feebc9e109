/*
 * Reads and writes nested sections of KEY=value text through a stream that is either a C file or a
 * growing memory block. For writing, the archive adds the indent and passes a printf-style format
 * to the stream, and both stream classes expand it with one shared helper. For reading, it
 * remembers where the contents of the current section begin; a lookup seeks there and scans
 * forward, so keys may come in any order. Entering a section pushes that start on a stack and
 * popping restores the parent's. The stream must outlive a writing archive, whose destructor still
 * prints the closing line.
 */
#include "engine/rendering/shaders/detail/SHD_FileArchive.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "platform/kernel/kernel_api.h"

namespace {

// Formats into the 16 KB buffer; a longer text is formatted again into a
// buffer of its own size, so that nothing is cut and nothing overruns.
template <class Sink>
void archive_vFormat(const char* szFormat, va_list args, Sink&& sink) {
    char buffer[SHD_k_FileAccessFormatSize];
    // The arguments may be walked twice, and a va_list is spent after one pass. Each pass
    // therefore works on a copy, and args itself stays unread.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, szFormat, copy);
    va_end(copy);
    if (length < 0) {
        DBG_fn_vError("[SHD archive] a value could not be formatted\n");
        return;
    }
    // vsnprintf returns the length without the terminator, so a length equal to the buffer size
    // has already lost its last character and takes the second pass.
    if (static_cast<uint32_t>(length) < sizeof buffer) {
        sink(buffer, static_cast<uint32_t>(length));
        return;
    }
    std::vector<char> large(static_cast<size_t>(length) + 1);
    va_copy(copy, args);
    std::vsnprintf(large.data(), large.size(), szFormat, copy);
    va_end(copy);
    sink(large.data(), static_cast<uint32_t>(length));
}

}  // namespace

// ---- SHD_cl_FileAccess --------------------------------------------------------------------

SHD_cl_FileAccess::~SHD_cl_FileAccess() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
}

void SHD_cl_FileAccess::vFixUp() {}

// Closes a stream that is still open, so that reopening cannot leak it. After a failed open the
// pointer is null, and the other methods do nothing or answer as for an empty file.
bool SHD_cl_FileAccess::bOpen(const char* szName, const char* szMode) {
    vClose();
    m_pFile = CRT_fopen(szName, szMode);
    return m_pFile != nullptr;
}

void SHD_cl_FileAccess::vClose() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
}

// A blank stands in for a character that cannot be read. bReadLine drops blanks, so it adds
// nothing to a line; the end itself is found with bEndOfFile.
char SHD_cl_FileAccess::cReadChar() {
    if (!m_pFile) return ' ';
    const int c = std::fgetc(m_pFile);
    return c == EOF ? ' ' : static_cast<char>(c);
}

void SHD_cl_FileAccess::vPrintV(const char* szFormat, va_list args) {
    if (!m_pFile) return;
    archive_vFormat(szFormat, args, [this](const char* text, uint32_t length) {
        std::fwrite(text, 1, length, m_pFile);
    });
}

bool SHD_cl_FileAccess::bIsOpen() const { return m_pFile != nullptr; }

// Origin 1 is the current position, 2 the end, other values the start. From the end the offset
// counts backwards, so vSeek(10, 2) lands ten bytes before the end; fseek counts forwards, hence
// the sign change.
void SHD_cl_FileAccess::vSeek(int64_t llOffset, int32_t lOrigin) {
    if (!m_pFile) return;
    const int whence = lOrigin == 1 ? SEEK_CUR : lOrigin == 2 ? SEEK_END : SEEK_SET;
    std::fseek(m_pFile, static_cast<long>(lOrigin == 2 ? -llOffset : llOffset), whence);
}

int64_t SHD_cl_FileAccess::llTell() const { return m_pFile ? std::ftell(m_pFile) : 0; }

bool SHD_cl_FileAccess::bEndOfFile() const {
    if (!m_pFile) return true;
    // feof only turns on after a read has failed; look one character ahead.
    const int c = std::fgetc(m_pFile);
    if (c == EOF) return true;
    // One character of pushback is guaranteed by the C library, so the caller finds the position
    // unchanged.
    std::ungetc(c, m_pFile);
    return false;
}

void SHD_cl_FileAccess::vPrintf(const char* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    vPrintV(szFormat, args);
    va_end(args);
}

// ---- SHD_cl_MemoryFileAccess ----------------------------------------------------------------

SHD_cl_MemoryFileAccess::~SHD_cl_MemoryFileAccess() { vFreeOwned(); }

// Frees an owned block; an attached one belongs to the caller and is merely forgotten. Either way
// the object ends up empty, which vAttach and vCreate build on.
void SHD_cl_MemoryFileAccess::vFreeOwned() {
    if (m_bOwned && m_pucData) MEM_fn_vFree(m_pucData);
    m_pucData = nullptr;
    m_bOwned = false;
    m_ulSize = m_ulCapacity = m_ulPosition = 0;
}

void SHD_cl_MemoryFileAccess::vFixUp() {
    // An attached block outside the heap lies outside the moved range and
    // stays as it is.
    MEM_fn_vRelocate(m_pucData);
}

// A memory file gets its data from vAttach or vCreate, not by name. Closing keeps the data, so
// pucGetData still works afterwards.
bool SHD_cl_MemoryFileAccess::bOpen(const char*, const char*) { return false; }
void SHD_cl_MemoryFileAccess::vClose() {}

char SHD_cl_MemoryFileAccess::cReadChar() {
    if (!m_pucData || m_ulPosition >= m_ulSize) return ' ';
    return static_cast<char>(m_pucData[m_ulPosition++]);
}

// Makes room for ullNeeded bytes, counted from the start of the block, and makes the block
// writable. Past the limit it returns false with nothing changed. The 64-bit argument keeps
// position plus length from wrapping before the check.
bool SHD_cl_MemoryFileAccess::bReserve(uint64_t ullNeeded) {
    if (ullNeeded >= 0xFFFF0000ull) {
        DBG_fn_vError("[SHD archive] the memory file cannot grow past 4 GB\n");
        return false;
    }
    if (!m_bOwned) {
        // Writing to the caller's block: continue in an owned copy.
        const uint8_t* data = m_pucData;
        const uint32_t size = m_ulSize;
        const uint32_t position = m_ulPosition;
        // The 1024 spare bytes let short texts follow without another allocation. With nothing
        // attached the size is 0 and the copy is skipped.
        uint8_t* copy = static_cast<uint8_t*>(MEM_fn_pvAlloc(size + 1024));
        if (size) std::memcpy(copy, data, size);
        m_pucData = copy;
        m_ulCapacity = size + 1024;
        m_bOwned = true;
        m_ulSize = size;
        m_ulPosition = position;
    }
    if (ullNeeded <= m_ulCapacity) return true;
    // Grows by twice the text's length (the text starts at or below the
    // size, so it then fits).
    uint64_t capacity = m_ulCapacity + 2 * (ullNeeded - m_ulPosition);
    // With capacity 1024, position 1000 and a text of 100, 1100 bytes are needed and the block
    // grows to 1024 + 2 * 100 = 1224. Where that formula would pass the limit, the exact need is
    // taken, which was checked above.
    if (capacity >= 0xFFFF0000ull) capacity = ullNeeded;
    m_pucData = static_cast<uint8_t*>(MEM_fn_pvRealloc(m_pucData, static_cast<uint32_t>(capacity)));
    m_ulCapacity = static_cast<uint32_t>(capacity);
    return true;
}

void SHD_cl_MemoryFileAccess::vPrintV(const char* szFormat, va_list args) {
    archive_vFormat(szFormat, args, [this](const char* text, uint32_t length) {
        // A refused reserve drops the whole text, so no partial line is stored.
        if (!bReserve(static_cast<uint64_t>(m_ulPosition) + length)) return;
        std::memcpy(m_pucData + m_ulPosition, text, length);
        m_ulPosition += length;
        // The end of the text becomes the end of the file: a write after seeking back cuts off
        // what followed.
        m_ulSize = m_ulPosition;
    });
}

bool SHD_cl_MemoryFileAccess::bIsOpen() const { return m_pucData != nullptr; }

// Takes the same origins as the file version but clamps the result to 0..size. bReserve counts on
// the position never lying beyond the size.
void SHD_cl_MemoryFileAccess::vSeek(int64_t llOffset, int32_t lOrigin) {
    int64_t position = lOrigin == 1 ? m_ulPosition + llOffset : lOrigin == 2 ? m_ulSize - llOffset : llOffset;
    if (position < 0) position = 0;
    if (position > m_ulSize) position = m_ulSize;
    m_ulPosition = static_cast<uint32_t>(position);
}

int64_t SHD_cl_MemoryFileAccess::llTell() const { return m_ulPosition; }
bool SHD_cl_MemoryFileAccess::bEndOfFile() const { return m_ulPosition >= m_ulSize; }

// Reads the caller's block in place, so the block must live as long as it is attached. The
// const_cast leads to no write into it, because vPrintV goes through bReserve, which first moves
// unowned data into an owned copy.
void SHD_cl_MemoryFileAccess::vAttach(const void* pvData, uint32_t ulSize) {
    vFreeOwned();
    m_pucData = static_cast<uint8_t*>(const_cast<void*>(pvData));
    m_ulSize = m_ulCapacity = ulSize;
    m_ulPosition = 0;
    m_bOwned = false;
}

void SHD_cl_MemoryFileAccess::vCreate(uint32_t ulCapacity) {
    vFreeOwned();
    // The spare bytes are added only where the sum stays below the limit; a larger request gets
    // the limit itself, so the addition cannot wrap.
    const uint32_t capacity = ulCapacity < 0xFFFF0000u - 1024 ? ulCapacity + 1024 : 0xFFFF0000u;
    m_pucData = static_cast<uint8_t*>(MEM_fn_pvAlloc(capacity));
    m_ulCapacity = capacity;
    m_ulSize = m_ulPosition = 0;
    m_bOwned = true;
}

// The pointer still belongs to this object and can go stale at the next write, vAttach, vCreate or
// destruction.
const uint8_t* SHD_cl_MemoryFileAccess::pucGetData(uint32_t* pulSize) const {
    if (pulSize) *pulSize = m_ulSize;
    return m_pucData;
}

// ---- SHD_cl_FileArchive ------------------------------------------------------------------------

SHD_cl_FileArchive::SHD_cl_FileArchive(SHD_cl_FileAccess* poAccess, bool bReading, uint32_t ulVersion)
    : m_poAccess(poAccess), m_bReading(bReading), m_ulFileVersion(ulVersion) {
    m_szIndent[0] = 0;
    if (!bReading) {
        m_poAccess->vPrintf(";Vornel Script File\n[Main_Section]\nFILE_VERSION=%lu\n",
                            static_cast<unsigned long>(ulVersion));
        return;
    }
    // When reading, the file decides the version: without a readable FILE_VERSION it stays 0,
    // whatever the caller passed.
    m_ulFileVersion = 0;
    char key[SHD_k_ArchiveLineSize];
    char value[SHD_k_ArchiveLineSize];
    bool section = false;
    m_bValid = false;
    // Passes over lines before the first section header, such as the title line the writer puts on
    // top. The name of that section is not compared.
    while (bReadLine(key, value, sizeof value, &section)) {
        if (section) {
            m_bValid = true;
            break;
        }
    }
    if (!m_bValid) {
        DBG_fn_vError("[SHD archive] no section in the text archive\n");
        return;
    }
    // The section start and m_bValid must both be set before bReadULong, which finds nothing in an
    // invalid archive.
    vSetSectionHere();
    bReadULong("FILE_VERSION", &m_ulFileVersion);
    m_poAccess->vSeek(m_llSectionPosition, 0);
}

// Ends the main section opened by the constructor. vCloseSection cannot do it, as it stops at
// depth 0, and sections still open are not closed here.
SHD_cl_FileArchive::~SHD_cl_FileArchive() {
    if (!m_bReading) m_poAccess->vPrintf("[End]\n");
}

// Returns the next non-empty line, or false at the end. szKey must hold SHD_k_ArchiveLineSize
// characters, since a key can fill a line, and ulValueSize must be at least 1. "Size = 1 2 # note"
// gives "Size" and "12", as blanks inside a value go too. A line without "=" is all key.
bool SHD_cl_FileArchive::bReadLine(char* szKey, char* szValue, uint32_t ulValueSize, bool* pbSection) {
    for (;;) {
        if (m_poAccess->bEndOfFile()) return false;
        // The line without spaces and tabs, cut at "#" and at the buffer.
        char line[SHD_k_ArchiveLineSize];
        uint32_t length = 0;
        bool comment = false;
        while (!m_poAccess->bEndOfFile()) {
            const char c = m_poAccess->cReadChar();
            if (c == '\n') break;
            if (c == ' ' || c == '\t' || c == '\r' || comment) continue;
            if (c == '#') {
                comment = true;
                continue;
            }
            if (length + 1 < sizeof line) line[length++] = c;
        }
        line[length] = 0;
        if (length == 0) continue;
        *pbSection = line[0] == '[';
        const char* equals = std::strchr(line, '=');
        const size_t keyLength = equals ? static_cast<size_t>(equals - line) : length;
        std::memcpy(szKey, line, keyLength);
        szKey[keyLength] = 0;
        const char* value = equals ? equals + 1 : "";
        std::strncpy(szValue, value, ulValueSize - 1);
        szValue[ulValueSize - 1] = 0;
        return true;
    }
}

// Looks for a direct child of the current section and leaves the stream just behind its header.
// Headers raise the depth and [End] lowers it, so equal names further down are passed over; an
// [End] at depth 0 closes the current section and ends the search.
bool SHD_cl_FileArchive::bFindSection(const char* szName) {
    if (!m_bValid || !m_bReading) return false;
    m_poAccess->vSeek(m_llSectionPosition, 0);
    char key[SHD_k_ArchiveLineSize];
    char value[8];
    bool section = false;
    uint32_t depth = 0;
    const size_t nameLength = std::strlen(szName);
    while (bReadLine(key, value, sizeof value, &section)) {
        if (!section) continue;
        if (std::strcmp(key, "[End]") == 0) {
            if (depth == 0) break;
            --depth;
            continue;
        }
        // For "Sky" the key "[Sky]" has "]" at index 4 and its end at index 5; these two tests
        // keep "[Skyline]" out.
        if (depth == 0 && std::strncmp(key + 1, szName, nameLength) == 0 && key[nameLength + 1] == ']' &&
            key[nameLength + 2] == 0)
            return true;
        ++depth;
    }
    m_poAccess->vSeek(m_llSectionPosition, 0);
    return false;
}

// Skips child sections by the same depth count as bFindSection. Of two equal keys the first wins,
// and a value too long for the buffer is cut and terminated.
bool SHD_cl_FileArchive::bFindValue(const char* szKey, char* szValue, uint32_t ulValueSize) {
    if (!m_bValid || !m_bReading || ulValueSize == 0) return false;
    m_poAccess->vSeek(m_llSectionPosition, 0);
    char key[SHD_k_ArchiveLineSize];
    char value[SHD_k_ArchiveLineSize];
    bool section = false;
    uint32_t depth = 0;
    while (bReadLine(key, value, sizeof value, &section)) {
        if (section) {
            if (std::strcmp(key, "[End]") == 0) {
                if (depth == 0) break;
                --depth;
            } else {
                ++depth;
            }
            continue;
        }
        if (depth == 0 && std::strcmp(key, szKey) == 0) {
            std::strncpy(szValue, value, ulValueSize - 1);
            szValue[ulValueSize - 1] = 0;
            return true;
        }
    }
    m_poAccess->vSeek(m_llSectionPosition, 0);
    return false;
}

bool SHD_cl_FileArchive::bPushPosition() {
    if (m_ulStackDepth >= SHD_k_ArchiveStackDepth) {
        DBG_fn_vError("[SHD archive] sections nested deeper than %u\n", SHD_k_ArchiveStackDepth);
        return false;
    }
    m_allStack[m_ulStackDepth++] = m_llSectionPosition;
    return true;
}

void SHD_cl_FileArchive::vPopPosition() {
    if (m_ulStackDepth == 0) return;
    m_llSectionPosition = m_allStack[--m_ulStackDepth];
    m_poAccess->vSeek(m_llSectionPosition, 0);
}

void SHD_cl_FileArchive::vSetSectionHere() { m_llSectionPosition = m_poAccess->llTell(); }

// A successful entry has to be undone by the caller with vPopPosition; a failed one is undone
// here. The search starts at the parent's beginning, so a repeated name enters the same first
// section again.
bool SHD_cl_FileArchive::bEnterSection(const char* szName) {
    if (!bPushPosition()) return false;
    if (!bFindSection(szName)) {
        vPopPosition();
        return false;
    }
    vSetSectionHere();
    return true;
}

namespace {

// strtol and strtoul with the whole value consumed and in range.
bool archive_bParseSigned(const char* text, int32_t* out) {
    // Without this test an empty value would pass as 0, since strtoll stops at once with the end
    // pointer on the terminator.
    if (!*text) return false;
    // strtoll sets errno on overflow but never clears it, so an older error has to be wiped first.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno || *end || value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

bool archive_bParseUnsigned(const char* text, uint64_t limit, uint32_t* out) {
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (errno || *end) return false;
    // "%lu" takes a negative number modulo 2^32, as the original did.
    if (value < 0 && value >= INT32_MIN) value += 0x100000000ll;
    // -1 arrives here as 4294967295 and passes a limit of 0xFFFFFFFF; -2147483649 was not shifted,
    // is still negative and is refused.
    if (value < 0 || static_cast<uint64_t>(value) > limit) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

bool SHD_cl_FileArchive::bReadLong(const char* szKey, int32_t* plValue) {
    char value[64];
    return bFindValue(szKey, value, sizeof value) && archive_bParseSigned(value, plValue);
}

bool SHD_cl_FileArchive::bReadInt(const char* szKey, int32_t* plValue) { return bReadLong(szKey, plValue); }

bool SHD_cl_FileArchive::bReadULong(const char* szKey, uint32_t* pulValue) {
    char value[64];
    return bFindValue(szKey, value, sizeof value) && archive_bParseUnsigned(value, 0xFFFFFFFFu, pulValue);
}

bool SHD_cl_FileArchive::bReadU32(const char* szKey, uint32_t* pulValue) { return bReadULong(szKey, pulValue); }

bool SHD_cl_FileArchive::bReadU8(const char* szKey, uint8_t* pucValue) {
    uint32_t value = 0;
    if (!bReadULong(szKey, &value)) return false;
    *pucValue = static_cast<uint8_t>(value);
    return true;
}

bool SHD_cl_FileArchive::bReadU16(const char* szKey, uint16_t* puwValue) {
    uint32_t value = 0;
    if (!bReadULong(szKey, &value)) return false;
    *puwValue = static_cast<uint16_t>(value);
    return true;
}

// Unlike the integer readers this accepts text behind the number: "1.5f" gives 1.5.
bool SHD_cl_FileArchive::bReadFloat(const char* szKey, float* pfValue) {
    char value[64];
    if (!bFindValue(szKey, value, sizeof value) || !value[0]) return false;
    char* end = nullptr;
    const float parsed = std::strtof(value, &end);
    if (end == value) return false;
    *pfValue = parsed;
    return true;
}

// A key that is present counts as success whatever its text: "True" gives true, while "1" or "yes"
// give false.
bool SHD_cl_FileArchive::bReadBool(const char* szKey, bool* pbValue) {
    char value[64];
    if (!bFindValue(szKey, value, sizeof value)) return false;
    static const char kTrue[] = "TRUE";
    bool same = std::strlen(value) == 4;
    // Clearing bit 0x20 turns a small letter into its capital: "t" is 0x74 and becomes 0x54, "T".
    for (int i = 0; same && i < 4; ++i) same = (value[i] & ~0x20) == kTrue[i];
    *pbValue = same;
    return true;
}

bool SHD_cl_FileArchive::bReadString(const char* szKey, char* szValue, uint32_t ulValueSize) {
    return bFindValue(szKey, szValue, ulValueSize);
}

// The header is written before the tab is added, so the section's keys stand one tab deeper. After
// a false return nothing was opened, and vCloseSection must not be called for it.
bool SHD_cl_FileArchive::bOpenSection(const char* szName) {
    if (m_ulDepth + 1 >= SHD_k_ArchiveStackDepth || m_ulDepth + 1 >= SHD_k_ArchiveIndentSize) {
        DBG_fn_vError("[SHD archive] section [%s] nested deeper than %u\n", szName, SHD_k_ArchiveStackDepth);
        return false;
    }
    m_poAccess->vPrintf("%s[%s]\n", m_szIndent, szName);
    m_szIndent[m_ulDepth++] = '\t';
    m_szIndent[m_ulDepth] = 0;
    return true;
}

void SHD_cl_FileArchive::vCloseSection() {
    if (m_ulDepth == 0) return;
    m_szIndent[--m_ulDepth] = 0;
    m_poAccess->vPrintf("%s[End]\n", m_szIndent);
}

void SHD_cl_FileArchive::vWriteULong(const char* szKey, uint32_t ulValue) {
    m_poAccess->vPrintf("%s%s=%lu\n", m_szIndent, szKey, static_cast<unsigned long>(ulValue));
}
void SHD_cl_FileArchive::vWriteLong(const char* szKey, int32_t lValue) {
    m_poAccess->vPrintf("%s%s=%ld\n", m_szIndent, szKey, static_cast<long>(lValue));
}
void SHD_cl_FileArchive::vWriteInt(const char* szKey, int32_t lValue) {
    m_poAccess->vPrintf("%s%s=%d\n", m_szIndent, szKey, lValue);
}
void SHD_cl_FileArchive::vWriteFloat(const char* szKey, float fValue) {
    // Six decimals are kept, so 0.0000001 is written as 0.000000 and reads back as 0.
    m_poAccess->vPrintf("%s%s=%f\n", m_szIndent, szKey, static_cast<double>(fValue));
}
void SHD_cl_FileArchive::vWriteBool(const char* szKey, bool bValue) {
    m_poAccess->vPrintf("%s%s=%s\n", m_szIndent, szKey, bValue ? "true" : "false");
}
void SHD_cl_FileArchive::vWriteString(const char* szKey, const char* szValue) {
    m_poAccess->vPrintf("%s%s=%s\n", m_szIndent, szKey, szValue);
}

void SHD_cl_FileArchive::vPrintf(const char* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    m_poAccess->vPrintV(szFormat, args);
    va_end(args);
}
