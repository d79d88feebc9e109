#pragma once
// Writers of AI model records (type 1312), of the AI instance in a game-object
// record and of instance data records (type 1334): for tests, fuzz seeds and
// the sample data.
#include <cstdint>
#include <vector>

#include "tools/bigfile/BigfileBuilder.h"

namespace aiwrite {

// A record body and the keys of its key list, in the order the reader takes them.
struct Record {
    std::vector<uint8_t> body;
    std::vector<uint32_t> keys;
};

struct Variable {
    uint32_t id = 0;
    uint32_t size = 4;
    uint32_t offset = 0;
    uint32_t flags = 0;
    uint32_t steps = 0;               // flag 0x40
    uint32_t linkIndex = 0;           // flag 0x40
    uint32_t value = 0;               // flag 0x1, size <= 4, no references
    std::vector<uint8_t> bytes;       // flag 0x1, size > 4, no references
    std::vector<uint32_t> keys;       // flag 0x1 with 0x80: 1 key (size <= 4) or size / 4 keys
};

// A procedure or function image: word 0 frame size | reference-list position
// << 16, then (procedures) the leave offset, the nodes, and the reference
// list. An empty image writes "no procedure".
struct Procedure {
    std::vector<uint32_t> image;
    std::vector<uint32_t> keys;       // one per reference-list entry
};

// A procedure image with nodes starting at word 2 (word 1 for functions) and
// a reference list naming the given words.
Procedure procedure(uint16_t frameSize, uint32_t leaveOffset, const std::vector<uint32_t>& nodes,
                    const std::vector<uint16_t>& referenceWords = {}, const std::vector<uint32_t>& keys = {},
                    bool function = false);

struct Model {
    uint32_t globalSize = 0;
    uint32_t instanceSize = 0;
    std::vector<Variable> globals;
    std::vector<Variable> instance;
    std::vector<Procedure> procedures;
    std::vector<Procedure> functions;
    std::vector<uint32_t> linked;     // linked-model keys
    bool hasBase = false;
    uint32_t base = bigbuild::kNoKey;
    bool hasIndexes = false;
    uint8_t activation = 0xFF;
    uint8_t firstFrame = 0xFF;
};

Record writeModel(const Model& model);
bigbuild::Entry modelEntry(uint32_t key, const Model& model);

// The AI instance of a game-object record.
struct Instance {
    bool longForm = false;
    uint8_t slotCount = 0;
    uint8_t priority = 0;
    uint16_t trackMask = 0;           // 14 tracks
    std::vector<std::pair<uint8_t, uint8_t>> tracks;   // (model slot, initial procedure) per used track
    std::vector<uint32_t> modelKeys;
    bool hasData = false;
    uint32_t dataKey = bigbuild::kNoKey;
    uint32_t overrideMask = 0;
    uint8_t reservedBits = 0;         // short form: or-ed into byte B
};
Record writeInstance(const Instance& instance);

struct Override {
    uint32_t id = 0;
    uint32_t flags = 0;               // 0x80 references, 0x200 a 16-bit data size follows
    uint16_t dataSize = 4;
    std::vector<uint8_t> bytes;       // the data (no references)
    std::vector<uint32_t> keys;       // references
};
// Instance data: one override table per marked slot, in slot order.
Record writeInstanceData(const std::vector<std::vector<Override>>& tables);
bigbuild::Entry instanceDataEntry(uint32_t key, const Record& record);

}  // namespace aiwrite
