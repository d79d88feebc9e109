#pragma once
// Writes bigfiles, the mirror of the engine's reader: both directory forms,
// entries stored at several locations (alternative copies through the table
// of key 0x1000), packed payloads (u32 unpacked size + zlib stream), untyped
// link entries and raw directory records. Tests build their fixtures with it
// and damage the result through the layout it reports.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bigbuild {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;
constexpr uint16_t kNoType = 0xFFFF;
constexpr uint32_t kAlternativesKey = 0x1000;
constexpr uint16_t kWordListType = 0x12B0;

struct Entry {
    uint32_t key = 0;
    uint16_t type = kNoType;            // kNoType: the record has no type
    std::vector<uint32_t> keys;         // keys this resource refers to
    std::vector<uint8_t> payload;       // as the loader reads it (before packing)
    bool packed = false;                // store the payload as u32 size + zlib stream
    uint32_t copies = 1;                // more than 1: alternative copies
    bool noData = false;                // location word 0xFFFFFFFF
    std::optional<uint32_t> rawLocation;  // written as is into the directory (damaged files)
    uint32_t gapBefore = 0;             // zero bytes before each copy (spreads copies apart)
};

// An untyped entry whose data names another key (the loader follows it).
Entry linkEntry(uint32_t key, uint32_t target);
// The word-list resource (type 0x12B0): u32 count, then the words.
Entry wordListEntry(uint32_t key, const std::vector<uint32_t>& words);
// The payload bytes of a packed payload: u32 unpacked size, zlib stream.
std::vector<uint8_t> packPayload(const std::vector<uint8_t>& payload);

enum class Form { Compact, Long };

struct Options {
    Form form = Form::Compact;
    std::string name = "kolm";
    uint16_t trailerCount = 0;          // long form: 64-byte records after the directory
};

struct Layout {
    uint32_t dataBase = 0;
    struct Copy {
        uint32_t key;
        uint32_t location;  // from the data base
        uint32_t position;  // file position of its size word
        uint32_t size;      // the size word
    };
    std::vector<Copy> copies;  // every stored copy, in file order
    // File position of a directory record (in the order of the entries given).
    std::vector<uint32_t> records;
    // File position of the n-th stored copy of a key (0 when there is none).
    uint32_t position(uint32_t key, uint32_t copy = 0) const;
    uint32_t location(uint32_t key, uint32_t copy = 0) const;
};

struct Built {
    std::vector<uint8_t> bytes;
    Layout layout;
};

// Builds the file; entries with several copies get an alternatives reference
// and the table of key 0x1000 is added (unless an entry with that key is
// given). Every entry keeps its place in the directory.
Built build(const std::vector<Entry>& entries, const Options& options = {});

// The bytes of an entry's data as the reader returns it: k, keys, payload.
std::vector<uint8_t> entryData(const Entry& entry);

// Damage helpers.
void patchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
void patchU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value);

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool readFile(const std::string& path, std::vector<uint8_t>* bytes);

// The type ids of a bigfile's directory records, in order of first
// appearance (what a lister registers before it reads the directory).
std::vector<uint16_t> directoryTypes(const std::vector<uint8_t>& bytes);

// Builds from a manifest, one line per entry:
//   name TEXT | form compact|long
//   KEY TYPE FILE [packed] [copies=N] [keys=K1,K2,...]
//   link KEY TARGET
// Keys and types are decimal or 0x-hex, "-" for no type; FILE is relative to
// the manifest's folder. Errors go to *error.
bool buildFromManifest(const std::string& manifestPath, Built* out, std::string* error);
// Builds from a folder of payload files named KEY.TYPE[.packed] (hex, "-"
// for no type), in name order. A file KEY.TYPE.keys holds the keys that
// entry refers to, as hexadecimal words separated by white space.
bool buildFromFolder(const std::string& folder, Form form, Built* out, std::string* error);

}  // namespace bigbuild
