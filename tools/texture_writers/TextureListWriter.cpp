/*
 * Writes a texture list as key count, keys and a zero-filled payload, which can also be had alone.
 */
#include "tools/texture_writers/detail/TextureListWriter.h"

#include "engine/foundation/base/ByteStream.h"

namespace texwriters {

std::vector<uint8_t> writeTextureListPayload(const TextureList& list) {
    ByteWriter w;
    w.zeros(list.headerBytes);
    // Any negative count means one item per key; other values are taken as they are, even when
    // they disagree with the keys.
    const size_t items = list.items < 0 ? list.keys.size() : static_cast<size_t>(list.items);
    w.zeros(4 * items);
    return w.take();
}

std::vector<uint8_t> writeTextureListEntry(const TextureList& list) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(list.keys.size()));
    for (uint32_t key : list.keys) w.u32(key);
    const std::vector<uint8_t> payload = writeTextureListPayload(list);
    w.bytes(payload.data(), payload.size());
    return w.take();
}

}  // namespace texwriters
