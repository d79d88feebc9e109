/*
 * Assembles a bigfile in memory: header, directory records, optional trailer records, then a data
 * area of bodies that each follow their size word. The two front ends turn a manifest or a folder
 * into a list of entries and hand it to build; on failure they return false with a message and
 * leave *out alone. build lays out the data before it writes the directory, because the records
 * need the locations. Locations count from the data base, positions from the start of the file.
 * directoryTypes reads the same record shapes back, so it has to change together with writeRecord.
 */
#include "tools/bigfile/BigfileBuilder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <zlib.h>

#include "engine/foundation/base/ByteStream.h"
#include "tools/toolio/ToolInput.h"

namespace bigbuild {

namespace {

constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kCompactRecord = 10;
constexpr uint32_t kLongRecord = 96;
constexpr uint32_t kTrailerRecord = 64;
// The counts and flags take 12 bytes, zeros fill up to 58, and 58 + 70 ends exactly at
// kHeaderSize.
constexpr uint32_t kNameOffset = 58;
constexpr uint32_t kNameBytes = 70;
constexpr size_t kMinFileSize = 257;  // the reader refuses files of 256 bytes or less

void writeRecord(ByteWriter& w, Form form, uint32_t location, uint32_t key, uint16_t type) {
    w.u32(location);
    w.u32(key);
    if (form == Form::Compact) {
        w.u16(type);
        return;
    }
    w.u32(0);
    w.u16(type);
    w.zeros(8);
    // This is byte 22 of the record. directoryTypes takes the type as absent when its low five
    // bits are zero.
    w.u8(type == kNoType ? 0 : 0x1F);
    // 23 bytes are written so far: 4 + 4 + 4 + 2 + 8 + 1.
    w.zeros(kLongRecord - 23);
}

// Base 0 takes decimal, 0x-hex and, after a leading 0, octal: "010" is 8. Trailing characters fail
// the length test, and "-1" wraps to a huge value that fails the range test. *out is set only on
// success.
bool parseNumber(const std::string& text, uint32_t* out) {
    if (text.empty()) return false;
    try {
        size_t used = 0;
        const unsigned long long v = std::stoull(text, &used, 0);
        if (used != text.size() || v > 0xFFFFFFFFull) return false;
        *out = static_cast<uint32_t>(v);
        return true;
    } catch (...) {
        return false;
    }
}

bool parseType(const std::string& text, uint16_t* out) {
    if (text == "-") {
        *out = kNoType;
        return true;
    }
    uint32_t v;
    if (!parseNumber(text, &v) || v > 0xFFFF) return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

}  // namespace

Entry linkEntry(uint32_t key, uint32_t target) {
    Entry e;
    e.key = key;
    e.type = kNoType;
    // With an empty payload the entry's data is just 8 bytes: the count 1 and the target.
    e.keys = {target};
    return e;
}

Entry wordListEntry(uint32_t key, const std::vector<uint32_t>& words) {
    Entry e;
    e.key = key;
    e.type = kWordListType;
    ByteWriter w;
    w.u32(static_cast<uint32_t>(words.size()));
    for (uint32_t word : words) w.u32(word);
    e.payload = w.take();
    return e;
}

std::vector<uint8_t> packPayload(const std::vector<uint8_t>& payload) {
    // compressBound gives room for the worst case. compress2 then overwrites bound with the real
    // length, so only that many bytes are copied below.
    uLongf bound = compressBound(static_cast<uLong>(payload.size()));
    std::vector<uint8_t> stream(bound);
    compress2(stream.data(), &bound, payload.data(), static_cast<uLong>(payload.size()), Z_DEFAULT_COMPRESSION);
    ByteWriter w;
    w.u32(static_cast<uint32_t>(payload.size()));
    w.bytes(stream.data(), bound);
    return w.take();
}

// Only the payload is packed; the key count and keys stay readable in front of it. Two keys and a
// plain payload of 5 bytes make 4 + 8 + 5 = 17 bytes.
std::vector<uint8_t> entryData(const Entry& entry) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(entry.keys.size()));
    for (uint32_t key : entry.keys) w.u32(key);
    if (entry.packed) {
        std::vector<uint8_t> packed = packPayload(entry.payload);
        w.bytes(packed.data(), packed.size());
    } else {
        w.bytes(entry.payload.data(), entry.payload.size());
    }
    return w.take();
}

// copy counts down on each match, so copy 1 skips the first body stored under the key. Entries
// that share a key share this numbering. A real position is at least 128, so 0 cannot be mistaken
// for one.
uint32_t Layout::position(uint32_t key, uint32_t copy) const {
    for (const Copy& c : copies)
        if (c.key == key && copy-- == 0) return c.position;
    return 0;
}

// Counts like position, but here 0 is also a real answer: the first body stored without a gap lies
// at location 0.
uint32_t Layout::location(uint32_t key, uint32_t copy) const {
    for (const Copy& c : copies)
        if (c.key == key && copy-- == 0) return c.location;
    return 0;
}

Built build(const std::vector<Entry>& given, const Options& options) {
    std::vector<Entry> entries = given;
    bool needTable = false, hasTable = false;
    for (const Entry& e : entries) {
        // An entry without data or with a raw location never has its record point into the table,
        // so its copies alone do not call for one.
        needTable |= e.copies > 1 && !e.noData && !e.rawLocation;
        hasTable |= e.key == kAlternativesKey;
    }
    const bool addTable = needTable && !hasTable;
    const size_t recordCount = entries.size() + (addTable ? 1 : 0);
    const uint32_t recordSize = options.form == Form::Compact ? kCompactRecord : kLongRecord;
    Built out;
    Layout& layout = out.layout;
    // The added table's record has to be counted here, or every position would be off. Three
    // compact records give 128 + 30 = 158; two long ones with one trailer give 128 + 192 + 64 =
    // 384.
    layout.dataBase = static_cast<uint32_t>(kHeaderSize + recordSize * recordCount +
                                            (options.form == Form::Long ? kTrailerRecord * options.trailerCount : 0));

    // Data area: the first copy of every entry, then the second copies, ...
    ByteWriter data;
    std::vector<std::vector<uint32_t>> locations(entries.size());
    std::vector<std::vector<uint8_t>> bodies(entries.size());
    uint32_t maxCopies = 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        bodies[i] = entryData(entries[i]);
        maxCopies = std::max(maxCopies, entries[i].copies);
    }
    // Appends one body and returns its location, which is that of the size word, after the gap.
    // Without gaps, a first body of 17 bytes lies at 0 and the next at 21.
    auto store = [&](uint32_t key, const std::vector<uint8_t>& body, uint32_t gap) {
        data.zeros(gap);
        const uint32_t location = static_cast<uint32_t>(data.size());
        data.u32(static_cast<uint32_t>(body.size()));
        data.bytes(body.data(), body.size());
        layout.copies.push_back({key, location, layout.dataBase + location, static_cast<uint32_t>(body.size())});
        return location;
    };
    // Going round by round keeps the copies of one entry apart: A with two copies and B with one
    // are stored as A, B, A. A count of 0 is treated as 1.
    for (uint32_t copy = 0; copy < maxCopies; ++copy)
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (e.noData || copy >= std::max<uint32_t>(e.copies, 1)) continue;
            locations[i].push_back(store(e.key, bodies[i], e.gapBefore));
        }

    // The alternatives table lists the copies of each multi-copy entry.
    std::vector<uint32_t> words;
    std::vector<uint32_t> locationWords(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.noData) {
            locationWords[i] = 0xFFFFFFFFu;
        } else if (e.copies > 1) {
            // The count sits from bit 20 up and the index of the first table word in the low 20
            // bits. If the first such entry has 2 copies, it gets 0xF8200000; a following one with
            // 3 gets 0xF8300002. The index is the table's size before the insert, so the insert
            // has to come after.
            locationWords[i] = 0xF8000000u | (std::min<uint32_t>(e.copies, 63) << 20) |
                               (static_cast<uint32_t>(words.size()) & 0xFFFFF);
            words.insert(words.end(), locations[i].begin(), locations[i].end());
        } else {
            locationWords[i] = locations[i].empty() ? 0xFFFFFFFFu : locations[i][0];
        }
        // Applied last so that it wins over the computed word. The body, if there is one, is still
        // stored and still appears in the layout.
        if (e.rawLocation) locationWords[i] = *e.rawLocation;
    }
    uint32_t tableLocation = 0;
    // The table goes after all the entries because its words are complete only now. Its own record
    // holds a plain location.
    if (addTable) tableLocation = store(kAlternativesKey, entryData(wordListEntry(kAlternativesKey, words)), 0);

    ByteWriter w;
    w.u16(0);
    w.u16(options.form == Form::Long ? options.trailerCount : 0);
    w.u32(static_cast<uint32_t>(recordCount));
    w.zeros(3);
    w.u8(options.form == Form::Compact ? 1 : 0);
    w.zeros(kNameOffset - 12);
    // At most 69 characters are kept, so at least one zero ends the name field.
    std::string name = options.name.substr(0, kNameBytes - 1);
    w.bytes(name.data(), name.size());
    w.zeros(kNameBytes - name.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // w begins at the start of the file, so its size is the record's file position.
        layout.records.push_back(static_cast<uint32_t>(w.size()));
        writeRecord(w, options.form, locationWords[i], entries[i].key, entries[i].type);
    }
    if (addTable) {
        layout.records.push_back(static_cast<uint32_t>(w.size()));
        writeRecord(w, options.form, tableLocation, kAlternativesKey, kWordListType);
    }
    if (options.form == Form::Long) w.zeros(size_t(kTrailerRecord) * options.trailerCount);
    // At this point w.size() equals layout.dataBase. Anything new written before the data has to
    // be added to that sum as well.
    w.bytes(data.bytes().data(), data.size());
    // The padding belongs to no entry. A compact file with one body of 8 bytes is 128 + 10 + 12 =
    // 150 bytes long and gets 107 zeros.
    if (w.size() < kMinFileSize) w.zeros(kMinFileSize - w.size());
    out.bytes = w.take();
    return out;
}

// Writes the low byte first, whatever the host's byte order. at() throws std::out_of_range for a
// place past the end.
void patchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

void patchU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    for (size_t i = 0; i < 2; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, in which the write does nothing, so that
    // case returns false here too.
    return static_cast<bool>(f);
}

bool readFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::string why;
    return toolio::readInput(path, bytes, &why);
}

std::vector<uint16_t> directoryTypes(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> types;
    ByteReader in(bytes.data(), bytes.size());
    in.skip(4);
    const uint32_t count = in.u32();
    in.skip(3);
    const bool compact = (in.u8() & 1) != 0;
    if (!in.seek(kHeaderSize)) return types;
    const uint32_t recordSize = compact ? kCompactRecord : kLongRecord;
    // The count comes from the file, so the loop also ends when no whole record is left.
    for (uint32_t i = 0; i < count && in.has(recordSize); ++i) {
        ByteReader record = in.sub(recordSize);
        // The long form has an extra word before the type. Skipping 8 bytes after the type then
        // leads to byte 22, which tells whether the type counts.
        record.skip(compact ? 8 : 12);
        uint16_t type = record.u16();
        if (!compact) {
            record.skip(8);
            if ((record.u8() & 0x1F) == 0) type = kNoType;
        }
        if (type != kNoType && type != 0 && std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    }
    return types;
}

bool buildFromManifest(const std::string& manifestPath, Built* out, std::string* error) {
    std::string why;
    if (!toolio::checkInput(manifestPath, &why)) {
        *error = "cannot read the manifest " + manifestPath + ": " + why;
        return false;
    }
    std::ifstream f(manifestPath);
    if (!f) {
        *error = "cannot open the manifest " + manifestPath;
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(manifestPath).parent_path();
    Options options;
    std::vector<Entry> entries;
    std::string line;
    int number = 0;
    while (std::getline(f, line)) {
        ++number;
        // A '#' cuts the line even inside a word, and words split at white space, so a file name
        // can contain neither.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string t; words >> t;) w.push_back(t);
        if (w.empty()) continue;
        const std::string where = manifestPath + ":" + std::to_string(number) + ": ";
        // A keyword line with the wrong number of words falls through to the later branches. "name
        // a b" is read as an entry and fails as a bad key, while "form tiny" ends as an unreadable
        // line.
        if (w[0] == "name" && w.size() == 2) {
            options.name = w[1];
        } else if (w[0] == "form" && w.size() == 2 && (w[1] == "compact" || w[1] == "long")) {
            options.form = w[1] == "compact" ? Form::Compact : Form::Long;
        } else if (w[0] == "link" && w.size() == 3) {
            uint32_t key, target;
            if (!parseNumber(w[1], &key) || !parseNumber(w[2], &target)) {
                *error = where + "bad key in a link";
                return false;
            }
            entries.push_back(linkEntry(key, target));
        } else if (w.size() >= 3) {
            Entry e;
            if (!parseNumber(w[0], &e.key) || !parseType(w[1], &e.type)) {
                *error = where + "bad key or type";
                return false;
            }
            // An absolute path replaces the folder when the two are joined.
            if (!toolio::readInput((folder / w[2]).string(), &e.payload, &why)) {
                *error = where + "cannot read " + w[2] + ": " + why;
                return false;
            }
            for (size_t i = 3; i < w.size(); ++i) {
                if (w[i] == "packed") {
                    e.packed = true;
                } else if (w[i].rfind("copies=", 0) == 0) {
                    // 63 is also the highest count that build puts into an alternatives reference.
                    if (!parseNumber(w[i].substr(7), &e.copies) || e.copies == 0 || e.copies > 63) {
                        *error = where + "copies must be 1 to 63";
                        return false;
                    }
                } else if (w[i].rfind("keys=", 0) == 0) {
                    // "keys=" alone gives no keys and a trailing comma is accepted, but an empty
                    // part in the middle, as in "1,,2", is refused as a bad key.
                    std::istringstream list(w[i].substr(5));
                    for (std::string k; std::getline(list, k, ',');) {
                        uint32_t key;
                        if (!parseNumber(k, &key)) {
                            *error = where + "bad key " + k;
                            return false;
                        }
                        e.keys.push_back(key);
                    }
                } else {
                    *error = where + "unknown option " + w[i];
                    return false;
                }
            }
            entries.push_back(std::move(e));
        } else {
            *error = where + "cannot read the line";
            return false;
        }
    }
    *out = build(entries, options);
    return true;
}

bool buildFromFolder(const std::string& folder, Form form, Built* out, std::string* error) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec))
        if (item.is_regular_file()) files.push_back(item.path());
    // A folder that cannot be opened gives an end iterator, so the loop above does nothing; ec
    // tells this from an empty folder.
    if (ec) {
        *error = "cannot list " + folder;
        return false;
    }
    // Directory iteration has no set order. Sorting gives the same folder the same layout each
    // time.
    std::sort(files.begin(), files.end());
    std::vector<Entry> entries;
    // KEY.TYPE.keys files: the keys the entry KEY.TYPE refers to.
    std::map<std::string, std::vector<uint32_t>> keyLists;
    std::vector<std::string> entryNames;
    for (const auto& file : files) {
        const std::string fileName = file.filename().string();
        std::vector<std::string> parts;
        std::istringstream name(fileName);
        for (std::string p; std::getline(name, p, '.');) parts.push_back(p);
        Entry e;
        // The prefix makes parseNumber read hexadecimal, so "1A.2B" is key 26 and type 43. A name
        // that already has 0x becomes "0x0x..." and is refused.
        if (parts.size() < 2 || parts.size() > 3 || !parseNumber("0x" + parts[0], &e.key) ||
            !parseType(parts[1] == "-" ? parts[1] : "0x" + parts[1], &e.type) ||
            (parts.size() == 3 && parts[2] != "packed" && parts[2] != "keys")) {
            *error = "not a KEY.TYPE[.packed] or KEY.TYPE.keys name: " + fileName;
            return false;
        }
        std::string why;
        std::vector<uint8_t> bytes;
        if (!toolio::readInput(file.string(), &bytes, &why)) {
            *error = "cannot read " + file.string() + ": " + why;
            return false;
        }
        // Key lists are matched by this text and not by value: "1A.2B.keys" does not belong to
        // "001A.2B".
        const std::string entryName = parts[0] + "." + parts[1];
        if (parts.size() == 3 && parts[2] == "keys") {
            std::istringstream words(std::string(bytes.begin(), bytes.end()));
            // The list is created even for an empty file, which therefore still has to name an
            // entry.
            std::vector<uint32_t>& keys = keyLists[entryName];
            for (std::string word; words >> word;) {
                uint32_t key = 0;
                if (!parseNumber(word.rfind("0x", 0) == 0 ? word : "0x" + word, &key)) {
                    *error = fileName + ": \"" + word + "\" is not a hexadecimal key";
                    return false;
                }
                keys.push_back(key);
            }
            continue;
        }
        // Key files have left the loop by now, so a third part can only be "packed". The file
        // holds the inflated payload; entryData packs it.
        e.packed = parts.size() == 3;
        e.payload = std::move(bytes);
        entries.push_back(std::move(e));
        entryNames.push_back(entryName);
    }
    // Matching waits until all files are read, as "K.T.keys" sorts before "K.T.packed". Each list
    // is used once, so if both "K.T" and "K.T.packed" exist, the first takes it. Lists left over
    // are an error.
    for (size_t i = 0; i < entries.size(); ++i) {
        auto found = keyLists.find(entryNames[i]);
        if (found == keyLists.end()) continue;
        entries[i].keys = found->second;
        keyLists.erase(found);
    }
    if (!keyLists.empty()) {
        *error = keyLists.begin()->first + ".keys names no entry of the folder";
        return false;
    }
    Options options;
    options.form = form;
    *out = build(entries, options);
    return true;
}

}  // namespace bigbuild
