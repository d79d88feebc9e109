/*
 * Builds the entry in one pass: the first count is the number of item keys cut to 16 bits, the
 * second is the caller's, as given.
 */
#include "tools/world_writers/detail/KeyedItemListWriter.h"

#include "engine/foundation/base/ByteStream.h"

namespace worldwriters {

bigbuild::Entry keyedItemListEntry(uint32_t key, const KeyedItemList& list) {
    ByteWriter d;
    d.u16(static_cast<uint16_t>(list.itemKeys.size()));
    d.u16(list.secondCount);
    for (uint32_t k : list.itemKeys) d.u32(k);
    bigbuild::Entry e;
    e.key = key;
    e.type = kKeyedItemListType;
    e.keys = list.itemKeys;
    e.payload = d.take();
    return e;
}

}  // namespace worldwriters
