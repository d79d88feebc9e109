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
#include <utility>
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

// ---- Resource records of every playable kind --------------------------------------------------
// Each answers a resource body (the 128-byte disk header, then its data) as
// the resource layer's loader reads it; child and part fields hold atomic
// resource ids, which the core replaces by object-table indexes. All list
// offsets count from the start of the data.
//
//   common        0 id, 4 kind, 8 volume offset (16.16 dB; a sample keeps
//                 it at 20), 16 the localised word
//   1 sample      the renderer's disk words (0 id, 4 kind, 16 data offset
//                 in the sound data, 20 volume, 28 sound data id, 40
//                 streamed, 48 software mixing, 52 looping, 56 notification,
//                 64 notification value, 68 channels, 72 rate, 76 bytes per
//                 second, 80/84 attack frames/bytes, 88/92 loop frames/bytes,
//                 112 3D kind, 120 own entries, 124 voice limit); the data
//                 starts with {codec, marker table offset, marker count,
//                 effects flag}, then the marker pairs {name offset, time}
//                 and their names
//   2 sequence    24 a word not read, 28 loop flag, 32 loop start, 36 loop
//                 end, 40 loop count (0 for ever), 44 child count, 48 length
//                 (f32 seconds), 52 a further word, 56 the child list offset
//                 (one id per child)
//   3 switch      20 choice list offset, 24 choice count, 32 variable id, 36
//                 default value (-1 none), 40 continuous flag; choices
//                 {child, value}
//   4 random      24 nothing weight (16.16 fraction), 28 nothing may repeat,
//                 32 shuffle, 52 child list offset, 56 child count; children
//                 {child, weight 16.16, may repeat, 0}
//   5 theme       20 plays-once word (0 loops), 28/32 transition fade time
//                 (16.16 s, -1.0 for the default) and curve, 36/40 restore
//                 time and curve, 44 length (f32), 48 loop start index, 52
//                 outro offset (-1 none), 56 loop count (0 for ever), 60
//                 transition kind, 64 track mask, 68 immediate fade, 72
//                 notification flag, 76 part list offset, 80 part count, 84
//                 notification value; parts {part, group flags (1 opens, 2
//                 closes), repeat count, position number, 0}
//   6 multitrack  the block's own words (20 hardware, 24 looping, 28
//                 notification, 32 effects, 36 notification value, 40 track
//                 count, 44 channel id, 48 sound data descriptor, 84/88
//                 marker table, 92 track table offset); the descriptor names
//                 sound data ids: at 52 the resident data when 48 is 0, else
//                 at 56 the streamed data and, when 52 is not 0, at 60 its
//                 resident head
//   7 multilayer  20 layer table offset, 24 layer count; layers {child,
//                 curve count, curve table offset, switch bit (-1 none),
//                 sense (1 plays while clear), 0, 0}; curves {kind (0 volume,
//                 1 pitch, 2 pan), parameter id, point count, points offset,
//                 0, 0}; points {x, y} as f32
//   8 silence     20 length (f32 seconds)
//   9 synthesis   the synthesis copy's words (see the voice layer)
struct SampleRecord {
    uint32_t id = 0;
    int32_t volume = 0;
    uint32_t soundData = 0;  // the sound data object's id
    uint32_t dataOffset = 0;
    uint32_t channels = 1, rate = 44100;
    uint32_t attackBytes = 0, loopBytes = 0;
    // Coded data (IMA ADPCM, Ogg Vorbis) gives its decoded frames and its
    // coded bytes a second; 0 counts both from the bytes as 16-bit PCM.
    uint32_t attackFrames = 0, byteRate = 0;
    bool looping = false, software = true, streamed = false;
    bool notification = false;
    uint32_t notificationValue = 0;
    uint32_t kind3D = 7;
    uint32_t codec = 1;
    bool effects = false;
    struct Marker {
        std::string name;
        float time;
    };
    std::vector<Marker> markers;
};
std::vector<uint8_t> sampleBody(const SampleRecord& r);

struct SequenceRecord {
    uint32_t id = 0;
    int32_t volume = 0;
    bool loop = false;
    uint32_t loopStart = 0, loopEnd = 0, loopCount = 0;
    float length = 0.0f;
    std::vector<uint32_t> children;
};
std::vector<uint8_t> sequenceBody(const SequenceRecord& r);

struct SwitchRecord {
    uint32_t id = 0;
    int32_t volume = 0;
    uint32_t variable = 0;
    int32_t defaultValue = -1;
    bool continuous = false;
    struct Choice {
        uint32_t child;
        int32_t value;
    };
    std::vector<Choice> choices;
};
std::vector<uint8_t> switchBody(const SwitchRecord& r);

struct RandomRecord {
    uint32_t id = 0;
    int32_t volume = 0;
    float nothingWeight = 0.0f;
    bool nothingMayRepeat = false, shuffle = false;
    struct Child {
        uint32_t child;
        float weight;
        bool mayRepeat = false;
    };
    std::vector<Child> children;
};
std::vector<uint8_t> randomBody(const RandomRecord& r);

struct MultiLayerRecord {
    uint32_t id = 0;
    int32_t volume = 0;
    struct Curve {
        uint32_t kind = 0, parameter = 0;
        std::vector<std::pair<float, float>> points;
    };
    struct Layer {
        uint32_t child = 0;
        int32_t switchBit = -1;
        uint32_t sense = 1;
        std::vector<Curve> curves;
    };
    std::vector<Layer> layers;
};
std::vector<uint8_t> multiLayerBody(const MultiLayerRecord& r);

struct ThemeRecord {
    uint32_t id = 0;
    int32_t volume = 0;
    bool playsOnce = false;
    float fadeTime = 0.0f, restoreTime = 0.0f;  // seconds; -1.0 takes the default
    uint32_t fadeCurve = 0, restoreCurve = 0;
    float length = 0.0f;
    uint32_t loopStart = 0, loopCount = 1;
    uint32_t transitionKind = 0, trackMask = 0;
    bool immediateFade = false;
    bool notification = false;
    uint32_t notificationValue = 0;
    struct Part {
        uint32_t part;
        uint32_t groupFlags = 0, repeat = 1, position = 0;
    };
    std::vector<Part> parts;
    uint32_t outro = 0;  // 0: none
};
std::vector<uint8_t> themeBody(const ThemeRecord& r);

// A silence of the given length.
std::vector<uint8_t> silenceBody(uint32_t id, float seconds, int32_t volume = 0);

// Little-endian words, for list data.
std::vector<uint8_t> words(const std::vector<uint32_t>& values);

}  // namespace sndcorewrite
