/*
 * Builds byte images of sound records in memory and returns each as a fresh vector. A zeroed
 * header block from eventBlock or resourceHeader is filled by byte offset through Block::word,
 * then eventBody or resourceBody joins its data behind it. The result, like that of projectBody,
 * is a body that bao can wrap with its type. packageFile copies whole records unchanged behind an
 * index of their ids and sizes.
 */
#include "tools/soundcore_writers/SoundCoreWriter.h"

#include "engine/foundation/base/ByteStream.h"

namespace sndcorewrite {

// Stores the value low byte first. The at() call throws std::out_of_range past the end, so the
// block keeps the size it was made with. Returning the block lets calls be chained.
Block& Block::word(uint32_t offset, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    return *this;
}

std::vector<uint8_t> bao(uint32_t type, const std::vector<uint8_t>& body) {
    ByteWriter w;
    w.zeros(32);
    w.u32(type);
    w.bytes(body.data(), body.size());
    return w.take();
}

Block eventBlock(uint32_t kind) {
    Block b(100);
    b.word(4, kind);
    return b;
}

std::vector<uint8_t> eventBody(const Block& block, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out = block.bytes;
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Block resourceHeader(uint32_t id, uint32_t kind) {
    Block b(128);
    b.word(0, id).word(4, kind);
    return b;
}

std::vector<uint8_t> resourceBody(const Block& header, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out = header.bytes;
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// An empty bucket is just its zero entry count, so the table is 256 * 4 = 1024 bytes.
std::vector<uint8_t> emptySndToc() { return std::vector<uint8_t>(256 * 4, 0); }

std::vector<uint8_t> sndToc(const std::vector<TocEntry>& entries, int32_t (*keyOf)(const char*)) {
    std::vector<std::vector<const TocEntry*>> buckets(256);
    for (const TocEntry& e : entries) {
        const int32_t key = keyOf(e.name.c_str());
        // An entry whose key lies outside 0 to 255 is left out of the table. Entries sharing a key
        // keep their input order.
        if (key >= 0 && key < 256) buckets[size_t(key)].push_back(&e);
    }
    ByteWriter w;
    for (const auto& bucket : buckets) {
        w.u32(static_cast<uint32_t>(bucket.size()));
        for (const TocEntry* e : bucket) {
            // The name field is always 40 bytes: a longer name is cut, a shorter one zero-filled,
            // and one of exactly 40 bytes has no terminating zero.
            const std::string name = e->name.substr(0, 40);
            w.bytes(name.data(), name.size());
            w.zeros(40 - name.size());
            w.u32(e->flag);
        }
    }
    return w.take();
}

std::vector<uint8_t> projectBody(Project p) {
    if (p.autoToc) {
        // Taken before the append, so it points at the table's first byte: 10 bytes of data give
        // offset 10 and size 1024. The project is a by-value copy, so the caller's data does not
        // grow.
        p.tocOffset = static_cast<uint32_t>(p.data.size());
        std::vector<uint8_t> toc = emptySndToc();
        p.tocSize = static_cast<uint32_t>(toc.size());
        p.data.insert(p.data.end(), toc.begin(), toc.end());
    }
    // Must follow the append above so that the size includes the table, 1034 in the same example.
    if (p.autoDataSize) p.dataSize = static_cast<uint32_t>(p.data.size());
    ByteWriter w;
    w.u32(p.version);
    w.u32(p.nameLength);
    std::string mode = p.mode.substr(0, 128);
    w.bytes(mode.data(), mode.size());
    w.zeros(128 - mode.size());
    w.u32(p.localised);
    w.u32(p.settingA);
    w.u32(p.settingB);
    w.f32(p.obstruction);
    for (uint32_t v : p.settingC) w.u32(v);
    w.u32(348);  // the data follows the description
    w.u32(p.dataSize);
    w.u32(p.settingD);
    for (const Project::List& l : p.lists) {
        w.u32(l.offset);
        w.u32(l.count);
    }
    w.u32(p.tocSize);
    w.u32(p.tocOffset);
    w.u32(p.rendererCount);
    for (uint32_t v : p.renderer) w.u32(v);
    for (uint32_t v : p.defaults) w.u32(v);
    for (uint32_t v : p.companions) w.u32(v);
    for (float f : p.rollOff) w.f32(f);
    w.u32(p.eventNames);
    // The key fills bytes 332 to 347, which makes the data start at the 348 stored above. Adding
    // or resizing a field before it breaks that offset.
    w.bytes(p.key, sizeof p.key);
    w.bytes(p.data.data(), p.data.size());
    return w.take();
}

std::vector<uint8_t> packageFile(const Package& p) {
    ByteWriter w;
    w.u8(0);
    w.u8(p.major);
    w.u8(p.minor);
    w.u8(0);
    const uint32_t indexSize = p.autoIndexSize ? static_cast<uint32_t>(p.objects.size() * 8) : p.indexSize;
    w.u32(indexSize);
    w.zeros(56);
    ByteWriter index;
    for (const Package::Object& o : p.objects) {
        index.u32(o.id);
        index.u32(static_cast<uint32_t>(o.record.size()));
    }
    std::vector<uint8_t> indexBytes = index.take();
    // Pads or cuts the index to the stored size, so the records start at 64 + indexSize even when
    // the caller sets it. With two objects and a size of 8, only the first index entry remains,
    // yet both records are written.
    indexBytes.resize(indexSize, 0);
    w.bytes(indexBytes.data(), indexBytes.size());
    for (const Package::Object& o : p.objects) w.bytes(o.record.data(), o.record.size());
    ByteWriter names;
    std::vector<uint32_t> offsets;
    for (const Package::Streamed& s : p.streamed) {
        // Taken before the name is added, so it counts from the start of the name block.
        offsets.push_back(static_cast<uint32_t>(names.size()));
        names.cstr(s.file);
    }
    w.u32(static_cast<uint32_t>(p.streamed.size()));
    w.u32(static_cast<uint32_t>(names.size()));
    w.bytes(names.bytes().data(), names.size());
    for (size_t i = 0; i < p.streamed.size(); ++i) {
        w.u32(p.streamed[i].id);
        w.u32(offsets[i]);
        w.u32(p.streamed[i].position);
        w.u32(p.streamed[i].word);
    }
    ByteWriter nested;
    for (const std::string& n : p.nested) nested.cstr(n);
    w.u32(static_cast<uint32_t>(p.nested.size()));
    w.u32(static_cast<uint32_t>(nested.size()));
    w.bytes(nested.bytes().data(), nested.size());
    return w.take();
}

std::vector<uint8_t> words(const std::vector<uint32_t>& values) {
    ByteWriter w;
    for (uint32_t v : values) w.u32(v);
    return w.take();
}

}  // namespace sndcorewrite
