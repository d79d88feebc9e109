/*
 * Turns described sound objects into records made of a key list and a body. References to other
 * objects mostly go to the key list, not the body, in the order in which the writers come to them,
 * so moving a push changes which reference a reader would take. The writers given both a byte
 * writer and a key list append to each, which lets a bank collect the keys of all its events.
 * Flags and type bytes decide which later fields exist, and counts can often be forced to differ
 * from the lists.
 */
#include "tools/sound_writers/detail/SoundRecordWriter.h"

namespace sndrecords {

std::vector<uint8_t> recordBytes(const Record& record) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(record.keys.size()));
    for (uint32_t k : record.keys) w.u32(k);
    w.bytes(record.body.data(), record.body.size());
    return w.take();
}

void writeManagerData(ByteWriter& w, const ManagerData& d) {
    // A forced count of 0 or more wins, a negative one takes the list's size. The result is cut to
    // one byte, and the lists below are written in full whatever it says.
    const auto count = [](int forced, size_t n) { return static_cast<uint8_t>(forced >= 0 ? forced : int(n)); };
    w.u8(d.format);
    w.u8(count(d.typeCount, d.types.size()));
    w.u8(count(d.lineCount, d.lines.size()));
    // The count is one higher than the number of channels written: the fifteen of the sample data
    // give 16.
    w.u8(count(d.channelCount, d.channels.size() + 1));
    for (const VolumeLine& l : d.lines) {
        w.cstr(l.name);
        w.f32(l.level);
        w.i32(l.id);
    }
    for (const SoundType& t : d.types) {
        w.cstr(t.name);
        w.f32(t.level);
        w.u8(t.line);
        w.u32(t.word);
        w.u8(t.noObject);
        // These two bytes exist for every type or for none, since the format byte covers the whole
        // table.
        if (d.format & 0x04) w.u8(t.rollOff);
        if (d.format & 0x08) w.u8(t.byte3);
    }
    for (const Channel& c : d.channels) {
        w.cstr(c.name);
        w.u8(c.maxPlaying);
        w.u8(c.byte2);
        w.u8(c.byte4);
    }
    if (d.format & 0x01)
        for (float f : d.rollOff) w.f32(f);
    if (d.format & 0x02) {
        w.cstr(d.title1);
        w.cstr(d.title2);
    }
    if (d.format & 0x80) {
        w.f32(d.nearDistance);
        w.f32(d.farDistance);
        // The block has 32 names whatever the list holds. With three categories given, index 3 is
        // written as "C3"; names past the 32nd are left out.
        for (size_t i = 0; i < 32; ++i) w.cstr(i < d.categories.size() ? d.categories[i] : "C" + std::to_string(i));
        w.u32(d.options);
    }
    // The words follow as one run after the other tables, type by type and with no count of their
    // own.
    if (d.options & 0x01)
        for (const SoundType& t : d.types)
            for (uint32_t word : t.words) w.u32(word);
    if (d.options & 0x02)
        for (size_t i = 0; i < 32; ++i) {
            // Places past the end of the list become zero numbers and an empty name, which keeps
            // the table at 32 entries.
            const Environment e = i < d.environments.size() ? d.environments[i] : Environment{0, 0, ""};
            w.u32(e.effect);
            w.u32(e.priority);
            w.cstr(e.name);
        }
}

Record managerRecord(const ManagerData& data) {
    ByteWriter w;
    writeManagerData(w, data);
    return Record{{}, w.take()};
}

ManagerData sampleManagerData(uint32_t lines, uint32_t types) {
    ManagerData d;
    // The bits add up to 0x85: a roll-off byte per type, the roll-off values, and the block with
    // distances, categories and options.
    d.format = 0x80 | 0x04 | 0x01;
    d.rollOff = {1.0f, 2.0f, 3.0f, 4.0f};
    for (uint32_t i = 0; i < lines; ++i) d.lines.push_back({"Line " + std::to_string(i), -1.0f * i, -1});
    for (uint32_t i = 0; i < types; ++i) {
        SoundType t;
        t.name = i == 0 ? "Video" : i == 39 ? "Talk" : "Type " + std::to_string(i);
        t.level = -0.5f * static_cast<float>(i % 7);
        t.line = static_cast<uint8_t>(lines ? i % lines : 0);
        t.rollOff = static_cast<uint8_t>(i % 2);
        d.types.push_back(t);
    }
    for (uint32_t i = 1; i < 16; ++i) d.channels.push_back({"Channel " + std::to_string(i), 2, 0, 0});
    d.nearDistance = 5.0f;
    d.farDistance = 25.0f;
    return d;
}

Record soundRecord(const SoundRecord& r) {
    ByteWriter w;
    // Below 0x10000 each id in the list, and the event id after it, is followed by 16 zero bytes.
    const bool old = r.versionFlags < 0x10000;
    w.u32(r.versionFlags);
    w.bytes(r.bytes.data(), 4);
    // This key is part of the body and does not enter the record's key list.
    if (r.bytes[3] & 0x02) w.u32(r.bankKey);
    w.f32(r.param6);
    w.f32(r.angle);
    w.u32(r.idCount >= 0 ? static_cast<uint32_t>(r.idCount) : static_cast<uint32_t>(r.ids.size()));
    w.f32(r.param5);
    w.f32(r.param4);
    for (int32_t id : r.ids) {
        w.i32(id);
        if (old) w.zeros(16);
    }
    w.i32(r.eventId);
    if (old) w.zeros(16);
    w.u8(r.soundType);
    w.u8(r.listMode);
    w.f32(r.param3);
    w.f32(r.param2);
    w.u32(r.param1);
    if (r.versionFlags & 0x01) {
        w.f32(r.volumeOffset);
        w.u8(r.kind);
    }
    return Record{{}, w.take()};
}

// Writes one event to the body and appends its references to the shared key list. The version
// words decide how far the event goes, and each early return ends it at that point with no filler,
// so the next event starts right there.
void writeEventRecord(ByteWriter& w, std::vector<uint32_t>& keys, const EventRecord& e) {
    w.u8(e.place);
    w.cstr(e.name);
    w.i32(e.id);
    w.zeros(16);
    w.u8(e.soundType);
    w.u8(e.channel);
    // The major number fills the upper half: major 1 with minor 2 gives 0x00010002.
    w.u32(static_cast<uint32_t>(e.major) << 16 | e.minor);
    if (e.major == 0) {
        w.zeros(4);
        // The key leaves no trace in the body; the zeros on both sides of it form one run of 18
        // bytes.
        keys.push_back(e.oldKey);
        w.zeros(4 + 1 + 1 + 4 + 4);
    } else if (e.major != 1) {
        return;
    }
    if (e.minor != 2) return;
    w.u32(e.flags);
    w.f32(e.range);
    w.u8(e.linked);
    if (!e.linked) return;
    w.u8(e.linkedMode);
    if (e.linkedMode != 0) return;
    // Only the number is forced; all the object keys are still appended.
    w.u32(e.objectCount >= 0 ? static_cast<uint32_t>(e.objectCount) : static_cast<uint32_t>(e.objectKeys.size()));
    keys.insert(keys.end(), e.objectKeys.begin(), e.objectKeys.end());
}

Record bankRecord(const Bank& b) {
    Record r;
    ByteWriter w;
    w.u8(b.flags);
    w.u32(b.id);
    w.zeros(4);
    w.f32(b.radius);
    w.zeros(5);
    // The count has one byte, so a bank can describe at most 255 events.
    w.u8(static_cast<uint8_t>(b.events.size()));
    for (const EventRecord& e : b.events) writeEventRecord(w, r.keys, e);
    r.body = w.take();
    return r;
}

Bank sampleBank(int32_t firstId, uint32_t count, uint8_t flags) {
    Bank b;
    b.flags = flags;
    for (uint32_t i = 0; i < count; ++i) {
        EventRecord e;
        e.place = static_cast<uint8_t>(i);
        // Ids run upwards from the first: 100 with a count of 3 gives 100, 101 and 102, and the
        // names follow the ids.
        e.id = firstId + static_cast<int32_t>(i);
        e.name = "event " + std::to_string(e.id);
        e.soundType = 1;
        b.events.push_back(e);
    }
    return b;
}

Record mixRecord(const Mix& m) {
    ByteWriter w;
    w.u8(static_cast<uint8_t>(m.parameterCount >= 0 ? m.parameterCount : int(m.parameters.size())));
    w.u8(static_cast<uint8_t>(m.offsetCount >= 0 ? m.offsetCount : int(m.offsets.size())));
    for (float f : m.parameters) w.f32(f);
    for (float f : m.offsets) w.f32(f);
    w.u8(m.priority);
    w.zeros(4);
    w.u8(m.flags);
    if (m.flags & 0x01) w.u8(m.extra);
    return Record{{}, w.take()};
}

Record bankEventActionRecord(const BankEventAction& a) {
    ByteWriter w;
    w.u8(a.flags);
    w.u8(a.type);
    w.u8(a.trigger);
    w.u8(a.eventIndex);
    w.f32(a.delay);
    if (a.type == 3) w.u8(a.useCaller);
    if (a.flags & 0x40) w.u32(a.bankSlot);
    return Record{{a.objectKey}, w.take()};
}

Record mixActionRecord(const MixAction& a) {
    ByteWriter w;
    w.u8(a.flags);
    w.u8(a.type);
    w.u8(a.trigger);
    w.u8(a.fadeCurve);
    w.u8(a.releaseCurve);
    w.f32(a.fadeTime);
    w.f32(a.releaseFadeTime);
    w.f32(a.duration);
    return Record{{a.mixKey}, w.take()};
}

Record volumetricActionRecord(const VolumetricAction& a) {
    Record r;
    r.keys.push_back(a.objectKey);
    ByteWriter w;
    w.u8(a.flags);
    w.u8(a.type);
    w.u8(a.trigger);
    w.f32(a.override1);
    w.f32(a.override2);
    w.u32(a.override3);
    w.u8(a.mask);
    // Types other than 5 write no sub-version and keep 2, so they get all the fields at the end.
    // For type 5 the given number decides: 0 ends the body after it, 1 adds one float, 2 or more
    // adds the fade time and curve too.
    uint32_t subVersion = 2;
    if (a.type == 2) {
        for (float f : a.override456) w.f32(f);
    } else if (a.type == 5) {
        for (float f : a.override456) w.f32(f);
        r.keys.push_back(a.recordKey);
        w.u32(a.subVersion);
        subVersion = a.subVersion;
    }
    if (subVersion >= 1) w.f32(a.override7);
    if (subVersion >= 2) {
        w.f32(a.fadeTime);
        w.u8(a.fadeCurve);
    }
    r.body = w.take();
    return r;
}

Record soundSetRecord(const std::vector<uint32_t>& actionKeys, int count) {
    ByteWriter w;
    // A forced count changes this byte alone, since the key list is passed on whole.
    w.u8(static_cast<uint8_t>(count >= 0 ? count : int(actionKeys.size())));
    return Record{actionKeys, w.take()};
}

void writeComponent(ByteWriter& w, std::vector<uint32_t>& keys, const Component& c) {
    w.f32(c.distance1);
    w.f32(c.distance2);
    w.f32(c.volume);
    w.u32(c.flags);
    if (c.flags & 0x40) {
        // Twenty keys are pushed only when the upper half of the flags is exactly 1: 0x00010040
        // gives 20, 0x00020040 gives 10. Missing keys are filled with kNoKey and surplus ones
        // dropped, so the keys after them keep their places.
        const size_t n = (c.flags >> 16) == 1 ? 20 : 10;
        for (size_t i = 0; i < n; ++i) keys.push_back(i < c.bankKeys.size() ? c.bankKeys[i] : kNoKey);
    } else {
        keys.push_back(c.bankKey);
    }
    // Bit 0x08 has two meanings, so a copy is changed after the original was written. With 0x02
    // set it adds a shape key and is then cleared, which skips the action below: 0x0A pushes the
    // record and shape keys, 0x08 alone writes the action kind and pushes the action key.
    uint32_t flags = c.flags;
    if (flags & 0x02) {
        keys.push_back(c.recordKey);
        if (flags & 0x08) {
            keys.push_back(c.shapeKey);
            flags &= ~0x08u;
        }
    }
    if (flags & 0x08) {
        w.u8(c.actionKind);
        keys.push_back(c.actionKey);
    }
    if (flags & 0x80) {
        w.f32(c.rollOff[0]);
        w.f32(c.rollOff[1]);
        // The last two values are swapped in the body: 1, 2, 3, 4 is written as 1, 2, 4, 3.
        w.f32(c.rollOff[3]);
        w.f32(c.rollOff[2]);
        w.u8(c.useDefaultRollOff);
    }
}

}  // namespace sndrecords
