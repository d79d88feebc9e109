/*
 * Packs sound data into two buffers: a table of ids, offsets and sizes, and a blob that holds the
 * item bytes end to end. The build appends to both in one pass, first the common items of each
 * entry, then one list per language and entry, so blob offsets follow the order of the table.
 * Writing the folder then stores the finished buffers on disk.
 */
#include "tools/sound_writers/detail/SoundFatWriter.h"

#include <filesystem>
#include <fstream>

#include "engine/foundation/base/ByteStream.h"

namespace sndfat {

namespace {

void fatWriteItems(ByteWriter& fat, std::vector<uint8_t>& bin, const std::vector<Item>& items) {
    for (const Item& item : items) {
        const uint32_t offset = static_cast<uint32_t>(bin.size());
        bin.insert(bin.end(), item.data.begin(), item.data.end());
        fat.u32(item.id);
        // An override changes only the number written here; the item's bytes are still appended
        // and still move later offsets. Items of 3 and 5 bytes on an empty blob get offsets 0 and
        // 3.
        fat.u32(item.offset.value_or(offset));
        fat.u32(item.size.value_or(static_cast<uint32_t>(item.data.size())));
    }
}

void fatWriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

Files build(const Table& table) {
    ByteWriter fat;
    Files files;
    fat.u32(table.header);
    const uint32_t count = table.languageCount.value_or(static_cast<uint32_t>(table.languageIds.size()));
    fat.u32(count);
    // Without language ids a single id of 1 is still written, while the count before it stays 0
    // unless overridden.
    const size_t ids = table.languageIds.empty() ? 1 : table.languageIds.size();
    for (size_t p = 0; p < ids; ++p) fat.i32(p < table.languageIds.size() ? table.languageIds[p] : 1);
    fat.u32(static_cast<uint32_t>(table.entries.size()));
    for (const Entry& entry : table.entries) {
        fat.u32(entry.key);
        fat.u32(static_cast<uint32_t>(entry.common.size()));
        fatWriteItems(fat, files.bin, entry.common);
    }
    // With a count of 0 no language lists follow.
    for (uint32_t p = 0; p < count && p < ids; ++p)
        for (const Entry& entry : table.entries) {
            // An entry with fewer lists than there are languages gets an item count of 0, so the
            // table keeps one list per entry in each language written.
            static const std::vector<Item> none;
            const std::vector<Item>& list = p < entry.languages.size() ? entry.languages[p] : none;
            fat.u32(static_cast<uint32_t>(list.size()));
            fatWriteItems(fat, files.bin, list);
        }
    files.fat = fat.take();
    return files;
}

void writeFolder(const std::string& folder, const Files& files, const std::vector<uint8_t>& project) {
    const std::filesystem::path dir(folder);
    std::filesystem::create_directories(dir);
    fatWriteFile(dir / "sound.fat", files.fat);
    fatWriteFile(dir / "sound.bin", files.bin);
    if (!project.empty()) fatWriteFile(dir / "40000000.bao", project);
}

}  // namespace sndfat
