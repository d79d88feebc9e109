// String-table reader and the string module's message channel.
#include "engine/foundation/text/detail/STR_Blob.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"
#include "platform/kernel/kernel_api.h"

namespace {

// Lookups that fail share this single terminator, so a caller gets a readable text without testing
// for null. It is static storage and must not be freed.
const char16_t k_EmptyText[1] = {0};

// Atomic because one thread may install a receiver while another sends a message. It starts null,
// and messages are dropped until a receiver is set.
std::atomic<STR_tdpfn_MessageCallback> g_pfnMessageCallback{nullptr};

// The block begins with the section size, so the count sits at byte 4. It leaves out the end
// marker, which is why the entry array holds one more entry than this number.
uint32_t entryCount(const STR_st_Blob* blob) { return ByteReader(blob->pucBlock + 4, 4).u32(); }

uint16_t entryId(const STR_st_Blob* blob, uint32_t index) {
    return ByteReader(blob->pucEntries + STR_k_StringEntrySize * index, 2).u16();
}

// The result counts 16-bit units from pwcText, not bytes. Entries are 6 bytes long, so the field
// of entry 3 starts at byte 20 and that of entry 4 at byte 26: it has no 4-byte alignment, hence
// the ByteReader instead of a cast.
uint32_t entryOffset(const STR_st_Blob* blob, uint32_t index) {
    return ByteReader(blob->pucEntries + STR_k_StringEntrySize * index + 2, 4).u32();
}

// The index of an identifier among the first N entries, or -1. Identifier 0
// stands for "no key" and is never found.
int64_t findEntry(const STR_st_Blob* blob, uint16_t id) {
    if (!blob || id == 0) return -1;
    // Binary search over [lo, hi), which depends on ascending identifiers. Starting hi at the
    // count keeps the end marker out of the search. With identifiers 5, 9, 12 and a search for 12,
    // mid is 1 (9 is too small), lo becomes 2, and entry 2 matches.
    uint32_t lo = 0, hi = entryCount(blob);
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint16_t at = entryId(blob, mid);
        if (at == id) return mid;
        if (at < id) lo = mid + 1;
        else hi = mid;
    }
    return -1;
}

// Shared failure exit of the open function. The caller passes just what it still owns: the file
// until it has been closed, the block once it has been allocated, null for the rest. Passing an
// already closed file would close it twice.
STR_st_Blob* refuse(std::FILE* file, void* block, const char* path, const char* why) {
    if (file) std::fclose(file);
    std::free(block);
    DBG_fn_vError("String table \"%s\" is damaged: %s.", path, why);
    return nullptr;
}

}  // namespace

STR_st_Blob* STR_fn_poOpenBlob(const char* szPath, int32_t lMode) {
    if (!szPath || lMode != STR_k_MemoryMode) return nullptr;
    std::FILE* file = CRT_fopen(szPath, "rb");
    if (!file) return nullptr;  // a missing table is an ordinary case for the text system

    // The whole length first: no size read from the file is trusted beyond it.
    if (std::fseek(file, 0, SEEK_END) != 0) return refuse(file, nullptr, szPath, "it cannot be read");
    long fileLength = std::ftell(file);
    if (fileLength < 0 || std::fseek(file, 0, SEEK_SET) != 0) return refuse(file, nullptr, szPath, "it cannot be read");
    uint64_t length = static_cast<uint64_t>(fileLength);

    uint8_t head[16];
    if (std::fread(head, 1, sizeof head, file) != sizeof head) return refuse(file, nullptr, szPath, "short header");
    ByteReader header(head, sizeof head);
    uint32_t magic = header.u32();
    uint32_t headerSize = header.u32();
    if (magic != STR_k_Magic) return refuse(file, nullptr, szPath, "not a string table");
    // The sum is made in 64 bits so that a huge header size cannot wrap round. Passing this test
    // also keeps length - headerSize below from going negative.
    if (headerSize < sizeof head || uint64_t(headerSize) + 8 > length)
        return refuse(file, nullptr, szPath, "short header");
    // Skips whatever the header holds beyond the 16 bytes read: a 28-byte header means 12 more.
    // The string section is taken to start right there; the offsets stored in the header are not
    // consulted.
    if (std::fseek(file, static_cast<long>(headerSize - sizeof head), SEEK_CUR) != 0)
        return refuse(file, nullptr, szPath, "short header");

    uint8_t sectionHead[8];
    if (std::fread(sectionHead, 1, sizeof sectionHead, file) != sizeof sectionHead)
        return refuse(file, nullptr, szPath, "short string section");
    ByteReader section(sectionHead, sizeof sectionHead);
    uint32_t size = section.u32();
    uint32_t count = section.u32();
    // Byte position where the texts begin: 8 bytes of size and count, then count + 1 entries. Two
    // strings give 8 + 6 * 3 = 26, so the smallest accepted section is 28 bytes.
    uint64_t entriesEnd = 8 + uint64_t(STR_k_StringEntrySize) * (uint64_t(count) + 1);
    if (size > length - headerSize) return refuse(file, nullptr, szPath, "string section past the end of the file");
    // Room for the entries and at least the end marker's empty text.
    if (uint64_t(size) < entriesEnd + 2 || (size - entriesEnd) % 2 != 0)
        return refuse(file, nullptr, szPath, "string section too small for its count");

    auto* block = static_cast<uint8_t*>(std::malloc(size));
    if (!block) return refuse(file, nullptr, szPath, "no memory for its strings");
    // The section's size includes these 8 bytes, which have already left the file. Putting them
    // back at the front lets entryCount find the count at byte 4, and leaves size - 8 bytes to
    // read.
    std::memcpy(block, sectionHead, sizeof sectionHead);
    if (std::fread(block + 8, 1, size - 8, file) != size - 8) return refuse(file, block, szPath, "short string section");
    std::fclose(file);

    // Every text must start inside the text area and the area must end in a
    // 0 unit, so that no lookup reads past the block.
    uint64_t units = (size - entriesEnd) / 2;
    ByteReader entries(block + 8, static_cast<size_t>(entriesEnd - 8));
    // The bound is inclusive so that the end marker's offset is checked too.
    for (uint64_t i = 0; i <= count; ++i) {
        entries.u16();
        if (entries.u32() >= units) return refuse(nullptr, block, szPath, "text offset past the end of its section");
    }
    if (ByteReader(block + size - 2, 2).u16() != 0) return refuse(nullptr, block, szPath, "unterminated text");

    auto* blob = static_cast<STR_st_Blob*>(std::malloc(sizeof(STR_st_Blob)));
    if (!blob) return refuse(nullptr, block, szPath, "no memory for its strings");
    // The blob now owns the block. The other two pointers point into it and are not freed on their
    // own. The text area starts at an even byte, 8 plus a multiple of 6, so it can be read as
    // char16_t in place.
    blob->pucBlock = block;
    blob->pucEntries = block + 8;
    blob->pwcText = reinterpret_cast<const char16_t*>(block + entriesEnd);
    return blob;
}

// The text is not copied: the pointer leads into the table's block and dies with
// STR_fn_vCloseBlob.
const char16_t* STR_fn_szGetString(const STR_st_Blob* poBlob, uint16_t uwId) {
    int64_t index = findEntry(poBlob, uwId);
    if (index < 0) return k_EmptyText;
    return poBlob->pwcText + entryOffset(poBlob, static_cast<uint32_t>(index));
}

bool STR_fn_bHasString(const STR_st_Blob* poBlob, uint16_t uwId) { return findEntry(poBlob, uwId) >= 0; }

int32_t STR_fn_lGetStringCount(const STR_st_Blob* poBlob) {
    if (!poBlob) return -1;
    return static_cast<int32_t>(entryCount(poBlob));
}

int32_t STR_fn_lGetStringIdAt(const STR_st_Blob* poBlob, int32_t lIndex) {
    if (!poBlob || lIndex < 0 || static_cast<uint32_t>(lIndex) > entryCount(poBlob)) return -1;
    return entryId(poBlob, static_cast<uint32_t>(lIndex));
}

const char16_t* STR_fn_szGetStringAt(const STR_st_Blob* poBlob, int32_t lIndex) {
    if (!poBlob || lIndex < 0 || static_cast<uint32_t>(lIndex) >= entryCount(poBlob)) return k_EmptyText;
    return poBlob->pwcText + entryOffset(poBlob, static_cast<uint32_t>(lIndex));
}

// The null answer lets a caller close the table and clear its pointer in one assignment.
STR_st_Blob* STR_fn_vCloseBlob(STR_st_Blob* poBlob) {
    if (poBlob) {
        std::free(poBlob->pucBlock);
        std::free(poBlob);
    }
    return nullptr;
}

void STR_fn_vSetMessageCallback(STR_tdpfn_MessageCallback pfnCallback) { g_pfnMessageCallback.store(pfnCallback); }

void STR_fn_vMessage(int32_t lLevel, const char* szFormat, ...) {
    // Loaded once, so that a receiver removed between the test and the call cannot turn the call
    // into one through null.
    STR_tdpfn_MessageCallback callback = g_pfnMessageCallback.load();
    if (!callback) return;
    va_list args;
    va_start(args, szFormat);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It uses up its argument list, so it works on a copy and leaves
    // args for the second pass.
    int n = std::vsnprintf(nullptr, 0, szFormat, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The extra one makes room for the terminator, which lands on the string's own. When
    // formatting fails, n is negative and the receiver still gets an empty text.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, szFormat, args);
    va_end(args);
    callback(text.c_str(), lLevel);
}
