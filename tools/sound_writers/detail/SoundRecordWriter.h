#pragma once
// Writers of the game sound interface's bigfile records, the mirrors of
// their loaders: the sound manager data (19758), sound records (20179),
// banks (19915) with their event records, mixes (19896), the three sound
// actions (20112, 13968, 23184), sound sets (20097), and the sound section
// of game-object records. Each record writer answers the record's data as
// the loader reads it (the key count, the keys, then the body); tests cut or
// patch the bytes to build damaged variants.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/base/ByteStream.h"

namespace sndrecords {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;
constexpr uint16_t kManagerType = 19758;
constexpr uint16_t kSoundRecordType = 20179;
constexpr uint16_t kBankType = 19915;
constexpr uint16_t kMixType = 19896;
constexpr uint16_t kBankEventActionType = 20112;
constexpr uint16_t kMixActionType = 13968;
constexpr uint16_t kVolumetricActionType = 23184;
constexpr uint16_t kSoundSetType = 20097;

// A record as the loader reads it: its key list, then its body.
struct Record {
    std::vector<uint32_t> keys;
    std::vector<uint8_t> body;
};
std::vector<uint8_t> recordBytes(const Record& record);

// ---- Sound manager data -------------------------------------------------------------------------
struct VolumeLine {
    std::string name = "Line";
    float level = 0.0f;
    int32_t id = -1;
};
struct SoundType {
    std::string name = "Type";
    float level = 0.0f;
    uint8_t line = 0;
    uint32_t word = 0;
    uint8_t noObject = 0;
    uint8_t rollOff = 0;   // written when format bit 2
    uint8_t byte3 = 0;     // written when format bit 3
    std::array<uint32_t, 10> words{};  // written when option bit 0
};
struct Channel {
    std::string name = "Channel";
    uint8_t maxPlaying = 3;
    uint8_t byte2 = 0;
    uint8_t byte4 = 0;
};
struct Environment {
    uint32_t effect = 0;
    uint32_t priority = 0;
    std::string name = "Environment";
};
struct ManagerData {
    uint8_t format = 0;                    // F
    std::vector<VolumeLine> lines;
    std::vector<SoundType> types;
    // Channels 1 and on (channel 0 is not in the record); the count byte
    // says channels.size() + 1 unless channelCount is set.
    std::vector<Channel> channels;
    int channelCount = -1;                 // >= 0: the count byte written instead
    int lineCount = -1, typeCount = -1;    // >= 0: count bytes written instead (damaged variants)
    std::array<float, 4> rollOff{};        // F bit 0
    std::string title1, title2;            // F bit 1
    float nearDistance = 6.0f, farDistance = 20.0f;  // F bit 7
    std::vector<std::string> categories;   // F bit 7: 32 names (missing ones "C%d")
    uint32_t options = 0;                  // G, F bit 7
    std::vector<Environment> environments; // G bit 1: 32 slots (missing ones empty)
};
void writeManagerData(ByteWriter& w, const ManagerData& data);
Record managerRecord(const ManagerData& data);
// A manager record of the usual form: `lines` lines, `types` types, 15 channels.
ManagerData sampleManagerData(uint32_t lines = 3, uint32_t types = 40);

// ---- Sound records --------------------------------------------------------------------------------
struct SoundRecord {
    uint32_t versionFlags = 0x10003;
    std::array<uint8_t, 4> bytes{};        // bytes[3] bit 1: the bank key follows
    uint32_t bankKey = kNoKey;
    float param6 = 0.01f, angle = 45.0f;
    std::vector<int32_t> ids;
    int idCount = -1;                      // >= 0: the count word written instead
    float param5 = 0.1f, param4 = 0.0f;
    int32_t eventId = -1;
    uint8_t soundType = 0, listMode = 1;
    float param3 = 0.01f, param2 = 0.0f;
    uint32_t param1 = 0;
    float volumeOffset = 0.0f;             // flag bit 0
    uint8_t kind = 0;                      // flag bit 0
};
Record soundRecord(const SoundRecord& record);

// ---- Banks and their event records ----------------------------------------------------------------------
struct EventRecord {
    uint8_t place = 0;
    std::string name = "event";
    int32_t id = -1;
    uint8_t soundType = 0, channel = 0;
    uint16_t major = 1, minor = 0;
    uint32_t flags = 0;                    // version x.2
    float range = 10.0f;                   // version x.2
    uint8_t linked = 0;                    // version x.2
    uint8_t linkedMode = 0;                // when linked
    std::vector<uint32_t> objectKeys;      // when linked and mode 0
    int objectCount = -1;                  // >= 0: the count word written instead
    uint32_t oldKey = kNoKey;              // major 0: the key of the older fields
};
void writeEventRecord(ByteWriter& w, std::vector<uint32_t>& keys, const EventRecord& record);
struct Bank {
    uint8_t flags = 0;                     // bit 0 proximity; bit 4 own id
    uint32_t id = kNoKey;
    float radius = -1.0f;
    std::vector<EventRecord> events;
};
Record bankRecord(const Bank& bank);
// A bank of `count` events in places 0 to count - 1, with the editor ids
// firstId, firstId + 1, ..., on sound type 1 and channel 0.
Bank sampleBank(int32_t firstId, uint32_t count, uint8_t flags = 0);

// ---- Mixes --------------------------------------------------------------------------------------------------
struct Mix {
    std::vector<float> parameters;
    std::vector<float> offsets;
    uint8_t priority = 0;
    uint8_t flags = 0;                     // bit 0: the extra byte follows
    uint8_t extra = 0;
    int parameterCount = -1, offsetCount = -1;  // >= 0: count bytes written instead
};
Record mixRecord(const Mix& mix);

// ---- Sound actions --------------------------------------------------------------------------------------------
struct BankEventAction {
    uint8_t flags = 0;                     // bit 6: the bank slot follows
    uint8_t type = 3;
    uint8_t trigger = 0;
    uint32_t objectKey = kNoKey;
    uint8_t eventIndex = 0;
    float delay = 0.0f;
    uint8_t useCaller = 0;                 // type 3
    uint32_t bankSlot = 0;
};
Record bankEventActionRecord(const BankEventAction& action);
struct MixAction {
    uint8_t flags = 0, type = 4, trigger = 0;
    uint32_t mixKey = kNoKey;
    uint8_t fadeCurve = 0, releaseCurve = 0;
    float fadeTime = 0.0f, releaseFadeTime = 0.0f, duration = -1.0f;
};
Record mixActionRecord(const MixAction& action);
struct VolumetricAction {
    uint8_t flags = 0;
    uint8_t type = 5;                      // 2: the older form
    uint8_t trigger = 0;
    uint32_t objectKey = kNoKey;
    float override1 = 0.0f, override2 = 0.0f;
    uint32_t override3 = 0;
    uint8_t mask = 0;
    std::array<float, 3> override456{};
    uint32_t recordKey = kNoKey;           // type 5
    uint32_t subVersion = 2;               // type 5
    float override7 = 0.0f;
    float fadeTime = 0.0f;
    uint8_t fadeCurve = 0;
};
Record volumetricActionRecord(const VolumetricAction& action);

// ---- Sound sets -------------------------------------------------------------------------------------------------
// One key per place; count defaults to the number of keys.
Record soundSetRecord(const std::vector<uint32_t>& actionKeys, int count = -1);

// ---- The sound section of a game-object record -------------------------------------------------------------------
struct Component {
    float distance1 = 10.0f, distance2 = 15.0f, volume = 0.0f;
    uint32_t flags = 0;                    // high 16 bits: format version
    // Bank list (flag bit 6): 20 keys for version 1, else 10 (missing ones -1).
    std::vector<uint32_t> bankKeys;
    uint32_t bankKey = kNoKey;             // one bank without bit 6
    uint32_t recordKey = kNoKey;           // flag bit 1
    uint32_t shapeKey = kNoKey;            // flag bits 1 and 3
    uint8_t actionKind = 0;                // flag bit 3 without bit 1
    uint32_t actionKey = kNoKey;
    std::array<float, 4> rollOff{-1.0f, -1.0f, -1.0f, -1.0f};  // flag bit 7, in memory order
    uint8_t useDefaultRollOff = 1;
};
void writeComponent(ByteWriter& w, std::vector<uint32_t>& keys, const Component& component);

}  // namespace sndrecords
