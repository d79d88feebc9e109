/*
 * Serialises models, instances and override tables into records, each a byte body with a separate
 * list of resource keys. Both are filled in one pass, so the order in which variables, procedures
 * and links are visited fixes the order of the keys. procedure() prepares the word images that
 * writeModel() stores, and the entry functions add a key and a type.
 */
#include "tools/ai_writers/detail/AI_ModelWriter.h"

#include "engine/foundation/base/ByteStream.h"

namespace aiwrite {

namespace {

constexpr uint16_t kResModel = 1312;
constexpr uint16_t kResInstanceData = 1334;

void writeVariables(ByteWriter& w, Record& r, const std::vector<Variable>& vars) {
    w.u32(static_cast<uint32_t>(vars.size()));
    for (const Variable& v : vars) {
        w.u32(v.id);
        w.u32(v.size);
        w.u32(v.offset);
        w.u32(v.flags);
        if (v.flags & 0x40) {
            w.u32(v.steps);
            w.u32(v.linkIndex);
        }
        if (!(v.flags & 0x1)) continue;
        // With 0x80 the value goes to the key list and the body gets nothing. Otherwise a value of
        // up to 4 bytes takes a whole word, even when its size is 1.
        if (v.flags & 0x80) r.keys.insert(r.keys.end(), v.keys.begin(), v.keys.end());
        else if (v.size <= 4) w.u32(v.value);
        else w.bytes(v.bytes.data(), v.bytes.size());
    }
}

void writeProcedures(ByteWriter& w, Record& r, const std::vector<Procedure>& procs) {
    for (const Procedure& p : procs) {
        // An empty image is stored as a lone zero word, and its keys are not added.
        if (p.image.empty()) {
            w.u32(0);
            continue;
        }
        // The size is the image's bytes plus 4: five words give 24.
        w.u32(static_cast<uint32_t>(p.image.size() * 4 + 4));
        for (uint32_t word : p.image) w.u32(word);
        w.u32(0);
        r.keys.insert(r.keys.end(), p.keys.begin(), p.keys.end());
    }
}

bigbuild::Entry entryOf(uint32_t key, uint16_t type, const Record& r) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.keys = r.keys;
    e.payload = r.body;
    return e;
}

}  // namespace

// Word 0 holds the frame size in its low half and the word index of the reference list in its high
// half. With ten nodes and a leave offset the list starts at word 12, so a frame size of 0 gives
// 0x000C0000. The index must fit 16 bits.
Procedure procedure(uint16_t frameSize, uint32_t leaveOffset, const std::vector<uint32_t>& nodes,
                    const std::vector<uint16_t>& referenceWords, const std::vector<uint32_t>& keys, bool function) {
    Procedure p;
    p.image.push_back(frameSize);
    if (!function) p.image.push_back(leaveOffset);
    p.image.insert(p.image.end(), nodes.begin(), nodes.end());
    const uint32_t listPos = static_cast<uint32_t>(p.image.size());
    std::vector<uint16_t> list = referenceWords;
    list.push_back(0xFFFF);
    // References are packed two to a word, so an odd count gets a second 0xFFFF. No references
    // give 0xFFFFFFFF; a single reference 5 gives 0xFFFF0005.
    if (list.size() % 2) list.push_back(0xFFFF);
    for (size_t i = 0; i < list.size(); i += 2) p.image.push_back(list[i] | (uint32_t(list[i + 1]) << 16));
    p.image[0] |= listPos << 16;
    p.keys = keys;
    return p;
}

Record writeModel(const Model& m) {
    Record r;
    ByteWriter w;
    w.u32(m.globalSize);
    w.u32(m.instanceSize);
    w.u32(static_cast<uint32_t>(m.procedures.size()));
    w.u32(static_cast<uint32_t>(m.functions.size()));
    w.u16(static_cast<uint16_t>(m.linked.size()));
    w.u16(static_cast<uint16_t>((m.hasBase ? 1 : 0) | (m.hasIndexes ? 4 : 0)));
    // The size decides, not the list: at size 0 not even a variable count is written.
    if (m.globalSize) writeVariables(w, r, m.globals);
    if (m.instanceSize) writeVariables(w, r, m.instance);
    writeProcedures(w, r, m.procedures);
    writeProcedures(w, r, m.functions);
    r.keys.insert(r.keys.end(), m.linked.begin(), m.linked.end());
    if (m.hasBase) r.keys.push_back(m.base);
    if (m.hasIndexes) {
        w.u8(m.activation);
        w.u8(m.firstFrame);
    }
    r.body = w.take();
    return r;
}

bigbuild::Entry modelEntry(uint32_t key, const Model& model) { return entryOf(key, kResModel, writeModel(model)); }

Record writeInstance(const Instance& in) {
    Record r;
    ByteWriter w;
    if (in.longForm) {
        w.u8(static_cast<uint8_t>(in.trackMask & 0xFF));
        w.u8(0xFF);
        w.u8(in.slotCount);
        w.u8(in.priority);
        // The mask bits above the low eight share this byte with the data flag. Mask 0x103 with
        // data puts 0x03 in the first byte and 0x03 here.
        w.u8(static_cast<uint8_t>(((in.trackMask >> 8) << 1) | (in.hasData ? 1 : 0)));
    } else {
        w.u8(static_cast<uint8_t>(in.trackMask));
        // Slot count 1 and priority 3, with no data or reserved bits, give 0x61. Slot counts above
        // 15 and priorities above 3 do not fit this form.
        w.u8(static_cast<uint8_t>((in.slotCount & 0x0F) | ((in.priority & 3) << 5) |
                                            (in.hasData ? 0x80 : 0) | in.reservedBits));
    }
    for (const auto& t : in.tracks) {
        w.u8(t.first);
        w.u8(t.second);
    }
    r.keys = in.modelKeys;
    if (in.hasData) {
        r.keys.push_back(in.dataKey);
        w.u32(in.overrideMask);
        // Each of the low eight mask bits that is set reserves a kNoKey place after the data key;
        // mask 0x05 adds two.
        for (uint32_t i = 0; i < 8; ++i)
            if (in.overrideMask & (1u << i)) r.keys.push_back(bigbuild::kNoKey);
    }
    r.body = w.take();
    return r;
}

Record writeInstanceData(const std::vector<std::vector<Override>>& tables) {
    Record r;
    ByteWriter w;
    for (const auto& table : tables) {
        w.u32(static_cast<uint32_t>(table.size()));
        for (const Override& o : table) {
            w.u32(o.id);
            w.u32(o.flags);
            if (o.flags & 0x200) w.u16(o.dataSize);
            if (o.flags & 0x80) r.keys.insert(r.keys.end(), o.keys.begin(), o.keys.end());
            else w.bytes(o.bytes.data(), o.bytes.size());
        }
    }
    r.body = w.take();
    return r;
}

bigbuild::Entry instanceDataEntry(uint32_t key, const Record& record) {
    return entryOf(key, kResInstanceData, record);
}

}  // namespace aiwrite
