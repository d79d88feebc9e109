#pragma once
// Writers of the sound data folder of the game sound interface: the table
// file sound.fat (bank keys to the atomic objects of each bank, a common
// list per entry and one list per language), the data file sound.bin that
// holds the objects' bytes in table order, and the folder with the project
// file beside them. Tests patch the bytes for damaged variants.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sndfat {

struct Item {
    Item() = default;
    Item(uint32_t itemId, std::vector<uint8_t> bytes, std::optional<uint32_t> at = std::nullopt,
         std::optional<uint32_t> length = std::nullopt)
        : id(itemId), data(std::move(bytes)), offset(at), size(length) {}
    uint32_t id = 0;
    std::vector<uint8_t> data;
    // Written in place of the offset and size the layout gives (damaged tables).
    std::optional<uint32_t> offset;
    std::optional<uint32_t> size;
};

struct Entry {
    uint32_t key = 0;
    std::vector<Item> common;
    // One list per language of the table, in the table's language order.
    std::vector<std::vector<Item>> languages;
};

struct Table {
    uint32_t header = 1;
    // The language ids in file order. The count written is their number
    // unless languageCount says otherwise; at least one id is always written.
    std::vector<int32_t> languageIds = {1};
    std::optional<uint32_t> languageCount;
    std::vector<Entry> entries;
};

struct Files {
    std::vector<uint8_t> fat;
    std::vector<uint8_t> bin;
};

// sound.fat and sound.bin of the table: each item's data is appended to
// sound.bin in table order (common lists first, then the language lists).
Files build(const Table& table);

// Writes sound.fat, sound.bin and, when given, the project file 40000000.bao
// into the folder (created when missing).
void writeFolder(const std::string& folder, const Files& files, const std::vector<uint8_t>& project);

}  // namespace sndfat
