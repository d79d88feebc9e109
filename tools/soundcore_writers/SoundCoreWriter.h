#pragma once
// Writers of the sound engine core's records, the mirror of the object
// factory's reader: a .bao record is 32 header bytes the reader ignores, the
// object type at 32, then the body.
//
//   event body     the 100-byte block (kind at 4, dependency ids at 8, 12,
//                  16, list offset and count per kind), then its data
//   resource body  the 128-byte disk header (kind at 4, ...), then its data
//   sound data     raw bytes
#include <cstdint>
#include <string>
#include <vector>

namespace sndcorewrite {

constexpr uint32_t kEvent = 0x10000000u;
constexpr uint32_t kResource = 0x20000000u;
constexpr uint32_t kSoundData = 0x30000000u;
constexpr uint32_t kProject = 0x40000000u;
constexpr uint32_t kNone = 0xFFFFFFFFu;  // a dependency id of none

// A fixed block of 32-bit words that the writer fills by byte offset.
struct Block {
    explicit Block(uint32_t size) : bytes(size, 0) {}
    Block& word(uint32_t offset, uint32_t value);
    std::vector<uint8_t> bytes;
};

// A whole .bao record of the type with the body.
std::vector<uint8_t> bao(uint32_t type, const std::vector<uint8_t>& body);

// An event body: the 100-byte block with its kind, then the data.
Block eventBlock(uint32_t kind);
std::vector<uint8_t> eventBody(const Block& block, const std::vector<uint8_t>& data = {});
// A resource body: the 128-byte disk header with its id and kind, then the data.
Block resourceHeader(uint32_t id, uint32_t kind);
std::vector<uint8_t> resourceBody(const Block& header, const std::vector<uint8_t>& data = {});

// A project description: the fields a test sets, the rest zero. The writer
// lays out the variable data as given and fills the offsets of the lists the
// caller placed in it; a SndToc of 256 empty buckets goes at its end unless
// the caller gives one.
struct Project {
    uint32_t version = (27u << 16) + 2u;
    uint32_t nameLength = 32;
    std::string mode = "ATOMIC";
    uint32_t localised = 0;
    uint32_t settingA = 0, settingB = 0, settingD = 0;
    float obstruction = 0.0f;
    uint32_t settingC[8] = {};
    struct List {
        uint32_t offset = 0, count = 0;
    };
    List lists[5];  // 196, 204, 212, 220 (sound textures), 228 (bank sets)
    bool autoToc = true;
    uint32_t tocSize = 0, tocOffset = 0;
    uint32_t rendererCount = 0;
    uint32_t renderer[4] = {};  // two {offset, size} pairs
    uint32_t defaults[6] = {}, companions[6] = {};
    float rollOff[4] = {};
    uint32_t eventNames = 0;
    uint8_t key[16] = {};
    std::vector<uint8_t> data;
    // The stored data size at 188; by default the data's own size.
    bool autoDataSize = true;
    uint32_t dataSize = 0;
};
// The 348-byte description followed by its data (offset 348).
std::vector<uint8_t> projectBody(Project project);
// 256 empty SndToc buckets.
std::vector<uint8_t> emptySndToc();
// A SndToc with the named entries {name, flag}, each in the bucket of its key.
struct TocEntry {
    std::string name;  // at most 40 bytes
    uint32_t flag = 0;
};
std::vector<uint8_t> sndToc(const std::vector<TocEntry>& entries, int32_t (*keyOf)(const char*));

// A package file: the 64-byte header (versions at 1 and 2, index size at 4),
// the index {id, size}, the records, the streamed-data table and the names
// of nested package files.
struct Package {
    uint8_t major = 27, minor = 2;
    struct Object {
        uint32_t id;
        std::vector<uint8_t> record;
    };
    std::vector<Object> objects;
    bool autoIndexSize = true;
    uint32_t indexSize = 0;  // the stored S when not automatic
    struct Streamed {
        uint32_t id;
        std::string file;
        uint32_t position = 0, word = 0;
    };
    std::vector<Streamed> streamed;
    std::vector<std::string> nested;
};
std::vector<uint8_t> packageFile(const Package& package);

// Little-endian words, for list data.
std::vector<uint8_t> words(const std::vector<uint32_t>& values);

}  // namespace sndcorewrite
