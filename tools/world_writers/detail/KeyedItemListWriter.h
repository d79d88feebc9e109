#pragma once
// Writer of a keyed item list (type 0xDF4), the mirror of its loader: the
// item keys go into the entry's key list and, after the two counts, into the
// data the loader reads them from.
#include <cstdint>
#include <vector>

#include "tools/bigfile/BigfileBuilder.h"

namespace worldwriters {

constexpr uint16_t kKeyedItemListType = 0xDF4;

struct KeyedItemList {
    uint16_t secondCount = 0;
    std::vector<uint32_t> itemKeys;
};
bigbuild::Entry keyedItemListEntry(uint32_t key, const KeyedItemList& list);

}  // namespace worldwriters
