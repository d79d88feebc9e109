// bigpack: builds bigfiles, lists them and unpacks them through the engine's
// own reader.
//
//   bigpack list FILE
//   bigpack unpack FILE FOLDER
//   bigpack build [--long] OUT MANIFEST|FOLDER
//
// list prints one line per directory entry: key, type, location, stored size
// and unpacked size ("-" when the payload is not packed). unpack writes each
// entry's payload to FOLDER (made when missing) as KEY.TYPE (hex, "-" for no
// type), inflated and named KEY.TYPE.packed when it is packed: the folder
// form that build reads back. build takes a manifest (see
// tools/bigfile/BigfileBuilder.h) or such a folder (--long: long directory
// form, for folders).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/toolio/ToolInput.h"

namespace {

constexpr const char* kUsage =
    "usage: bigpack list FILE\n"
    "       bigpack unpack FILE FOLDER\n"
    "       bigpack build [--long] OUT MANIFEST|FOLDER\n"
    "  list    prints each directory entry of the bigfile FILE: key, type, location,\n"
    "          stored size and unpacked size (\"-\" when the payload is not packed)\n"
    "  unpack  writes each entry's payload into FOLDER (made when missing) as\n"
    "          KEY.TYPE (hexadecimal, \"-\" for no type); a packed payload is\n"
    "          inflated into KEY.TYPE.packed. build takes the folder back\n"
    "  build   writes the bigfile OUT from a manifest or from a folder of\n"
    "          KEY.TYPE[.packed] files\n"
    "  --long  build: the long directory form (folders only; a manifest says its form)\n";

int usage(const char* why = nullptr) { return toolio::usageError("bigpack", kUsage, why); }

// Whether a payload starts like a packed one: u32 size, then a zlib header.
bool looksPacked(const BIG_st_Reader* r) {
    // A zlib header has 8 (deflate) in the low four bits of its first byte, a window code up to 7
    // above it, and a 16-bit value divisible by 31: 0x789C is 31 * 996. Plain data can pass by
    // chance, so callers also require inflate to succeed. Payloads under 6 bytes fail through
    // in.ok().
    ByteReader in(r->m_pucDataCursor, r->m_ulRemaining);
    in.u32();
    const uint8_t cmf = in.u8(), flg = in.u8();
    return in.ok() && (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

// The alternatives table through the word-list handler, fed from a
// synchronous read.
void loadAlternatives(BIG_st_Reader* r) {
    // Comes before the lookup, so a bigfile without the table, or with one that cannot be read,
    // keeps what this call sets up.
    BIG_fn_vCreateAlternatives();
    const int32_t index = BIG_fn_lFindKey(r, BIG_k_AlternativesKey);
    if (index < 0) return;
    uint32_t size = 0;
    void* data = BIG_fn_pvReadEntrySync(index, &size);
    if (!data) return;
    std::vector<uint8_t> copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    // The handler is given the entry's bytes through these two reader fields, not through its
    // arguments.
    r->m_pvHandedOverData = copy.data();
    r->m_ulHandedOverSize = size;
    if (auto* list = static_cast<BIG_st_WordList*>(BIG_fn_pvLoadWordList(index, {}))) {
        // The earlier table is released before the global is pointed at the loaded one; the other
        // order would release the new list.
        BIG_fn_vDestroyAlternatives();
        BIG_g_pstAlternatives = list;
    }
    // copy ends with this function, so the reader must not go on pointing into it.
    r->m_pvHandedOverData = nullptr;
    r->m_ulHandedOverSize = 0;
}

// The bigfile opened through the engine's reader, its directory read and its
// alternatives table loaded; closed again when it goes.
class OpenBigfile {
public:
    // The constructor can return early with open still false, and callers have to test that. The
    // destructor runs in those cases too, so the reader is initialised and made the global one
    // before the first return. The file is read twice: once whole for its type ids, then through
    // the engine.
    explicit OpenBigfile(const char* path) {
        std::vector<uint8_t> bytes;
        std::string why;
        BIG_fn_vInitReader(&reader);
        BIG_g_pstReader = &reader;
        if (!toolio::readInput(path, &bytes, &why)) {
            std::fprintf(stderr, "bigpack: cannot read %s: %s\n", path, why.c_str());
            return;
        }
        // Register every type the directory names, so that the long form keeps them.
        types = bigbuild::directoryTypes(bytes);
        // An entry refers to its type by an index into this list, and one index value is set aside
        // for no type. Types past the first 255 are dropped.
        if (types.size() > 255) types.resize(255);
        typeCount = static_cast<uint32_t>(types.size());
        BIG_fn_vSetTypeList(&reader, types.data(), &typeCount);
        // The type list has to be set before the directory is read, and the directory is read only
        // if the open succeeded.
        if (!BIG_fn_bOpenSync(true, path, &reader, false) || !BIG_fn_bReadDirectory()) {
            std::fprintf(stderr, "bigpack: %s is not a usable bigfile\n", path);
            return;
        }
        // Needs the directory, because it looks the table up by its key.
        loadAlternatives(&reader);
        open = true;
    }
    ~OpenBigfile() {
        BIG_fn_vCloseReader(&reader);
        BIG_fn_vFreeReader(&reader);
        BIG_fn_vDestroyAlternatives();
        BIG_g_pstReader = nullptr;
    }
    // The global points at this object's reader, and the destructor closes it. A copy would close
    // the same reader a second time.
    OpenBigfile(const OpenBigfile&) = delete;
    OpenBigfile& operator=(const OpenBigfile&) = delete;

    // The entry's type id, or bigbuild::kNoType.
    uint16_t type(const BIG_st_Entry& e) const {
        return e.m_ucTypeIndex == BIG_k_NoTypeIndex ? bigbuild::kNoType : BIG_fn_uwTypeAtIndex(&reader, e.m_ucTypeIndex);
    }

    BIG_st_Reader reader;
    bool open = false;

private:
    // Both are handed to the reader by address, so they are members and last as long as it does.
    std::vector<uint16_t> types;
    uint32_t typeCount = 0;
};

// The payload of a packed entry inflated (the reader's cursors on the entry);
// false, quietly, when it does not inflate.
bool inflate(BIG_st_Reader* r, std::vector<uint8_t>* out) {
    // A payload that merely looks packed is expected to fail here, so the engine's errors are
    // silenced for the attempt and turned back on before returning.
    DBG_fn_vSetErrorsQuiet(true);
    const auto* data = static_cast<const uint8_t*>(BIG_fn_pvUnpackPayload());
    // The bytes are copied out before BIG_fn_vFreeUnpacked releases them; afterwards the pointer
    // is only compared with null. On failure *out keeps its contents, which unpack relies on.
    if (data) out->assign(data, data + r->m_ulUnpackedSize);
    BIG_fn_vFreeUnpacked();
    DBG_fn_vSetErrorsQuiet(false);
    return data != nullptr;
}

int list(const char* path) {
    OpenBigfile big(path);
    if (!big.open) return 1;
    BIG_st_Reader& reader = big.reader;
    int status = 0;
    std::printf("# %s: \"%s\", %u entries, data at %u\n", path, reader.m_szHeaderName, reader.m_ulEntryCount,
                reader.m_ulDataBase);
    std::printf("%-10s %-6s %-24s %10s %10s\n", "key", "type", "location", "stored", "unpacked");
    for (uint32_t i = 0; i < reader.m_ulEntryCount; ++i) {
        const BIG_st_Entry& e = reader.m_pstEntries[i];
        // stored and unpacked keep their "-" for an entry without data.
        char type[8], location[32], stored[16] = "-", unpacked[16] = "-";
        if (big.type(e) == bigbuild::kNoType)
            std::snprintf(type, sizeof type, "-");
        else
            std::snprintf(type, sizeof type, "0x%04X", big.type(e));
        if (e.m_ulLocation == BIG_k_NoData)
            std::snprintf(location, sizeof location, "none");
        else if (BIG_fn_bIsAlternatives(e.m_ulLocation))
            std::snprintf(location, sizeof location, "alt %u x%u", BIG_fn_ulAlternativesIndex(e.m_ulLocation),
                          BIG_fn_ulAlternativesCount(e.m_ulLocation));
        else
            std::snprintf(location, sizeof location, "%u", e.m_ulLocation);
        uint32_t size = 0;
        void* data = BIG_fn_pvReadEntrySync(static_cast<int32_t>(i), &size);
        if (data) {
            std::snprintf(stored, sizeof stored, "%u", size);
            std::vector<uint8_t> inflated;
            // Each test relies on the one before: looksPacked and inflate work on the cursors that
            // BIG_fn_bSetCursors places. The stored size covers the key count and keys as well,
            // the unpacked size only the payload.
            if (BIG_fn_bSetCursors(&reader, data, size) && looksPacked(&reader) && inflate(&reader, &inflated))
                std::snprintf(unpacked, sizeof unpacked, "%zu", inflated.size());
        } else if (e.m_ulLocation != BIG_k_NoData) {
            // One unreadable entry does not stop the listing, but the exit status becomes 1.
            std::snprintf(stored, sizeof stored, "damaged");
            status = 1;
        }
        std::printf("0x%08X %-6s %-24s %10s %10s\n", e.m_ulKey, type, location, stored, unpacked);
    }
    return status;
}

// Writes the bytes to the file, which must not be a link (it could lead
// out of the folder); false after a message.
bool writePayload(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    // symlink_status looks at the link itself, where status would report its target, so a link
    // that leads nowhere is refused too. A missing file passes and is created below.
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    if (std::filesystem::is_symlink(status) ||
        (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))) {
        std::fprintf(stderr, "bigpack: %s exists and is not a plain file: not overwritten\n", file.string().c_str());
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the test below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "bigpack: cannot write %s\n", file.string().c_str());
        return false;
    }
    return true;
}

int unpack(const char* path, const char* folderText) {
    const std::filesystem::path folder(folderText);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The result of create_directories is not looked at. What counts is that a folder is there
    // now, whether new or old.
    if (!std::filesystem::is_directory(folder, error)) {
        std::fprintf(stderr, "bigpack: cannot make the folder %s\n", folderText);
        return 1;
    }
    OpenBigfile big(path);
    if (!big.open) return 1;
    BIG_st_Reader& reader = big.reader;
    int status = 0;
    uint32_t written = 0;
    std::set<std::string> names;
    for (uint32_t i = 0; i < reader.m_ulEntryCount; ++i) {
        const BIG_st_Entry& e = reader.m_pstEntries[i];
        // Not counted as damage: the status stays 0, and the entry only shows as a gap between the
        // two totals at the end.
        if (e.m_ulLocation == BIG_k_NoData) continue;
        uint32_t size = 0;
        void* data = BIG_fn_pvReadEntrySync(static_cast<int32_t>(i), &size);
        if (!data || !BIG_fn_bSetCursors(&reader, data, size)) {
            std::fprintf(stderr, "bigpack: entry 0x%08X is damaged: not unpacked\n", e.m_ulKey);
            status = 1;
            continue;
        }
        // The keys the entry refers to come before its payload: they go to
        // KEY.TYPE.keys, one hexadecimal word a line.
        const uint32_t keys = static_cast<uint32_t>((reader.m_pucDataCursor - static_cast<uint8_t*>(data)) / 4 - 1);
        std::string keyText;
        // Starts after the count word. The words are written without 0x, a form that
        // buildFromFolder accepts.
        for (ByteReader words(static_cast<uint8_t*>(data) + 4, keys * 4u); words.remaining() >= 4;) {
            char word[16];
            std::snprintf(word, sizeof word, "%08X\n", words.u32());
            keyText += word;
        }
        std::vector<uint8_t> payload(reader.m_pucDataCursor, reader.m_pucDataCursor + reader.m_ulRemaining);
        // payload already holds the raw bytes, and inflate replaces them only on success. An entry
        // that looks packed but does not inflate is written as it is stored.
        const bool packed = looksPacked(&reader) && inflate(&reader, &payload);
        char base[24];
        const uint16_t type = big.type(e);
        if (type == bigbuild::kNoType)
            std::snprintf(base, sizeof base, "%08X.-", e.m_ulKey);
        else
            std::snprintf(base, sizeof base, "%08X.%04X", e.m_ulKey, type);
        const std::string name = std::string(base) + (packed ? ".packed" : "");
        // The name without ".packed" is compared, because a packed and a plain entry of the same
        // key and type would share one .keys file. The first in the directory wins.
        if (!names.insert(base).second) {
            std::fprintf(stderr, "bigpack: entry 0x%08X appears twice in the directory: its second %s not written\n",
                         e.m_ulKey, name.c_str());
            status = 1;
            continue;
        }
        // The key file is written only when there are keys, and only after the payload succeeded.
        // If it fails, the payload file stays but the entry is not counted.
        if (!writePayload(folder / name, payload) ||
            (keys && !writePayload(folder / (std::string(base) + ".keys"),
                                   std::vector<uint8_t>(keyText.begin(), keyText.end())))) {
            status = 1;
            continue;
        }
        ++written;
        std::printf("%s: %zu bytes", name.c_str(), payload.size());
        if (keys) std::printf(", %s.keys: %u key%s", base, keys, keys == 1 ? "" : "s");
        std::printf("\n");
    }
    std::printf("%u of %u entries written to %s\n", written, reader.m_ulEntryCount, folderText);
    return status;
}

int build(int argc, char** argv) {
    bigbuild::Form form = bigbuild::Form::Compact;
    std::vector<const char*> files;
    // Arguments start after the command word, and --long may stand anywhere among them. A lone "-"
    // counts as a file name.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0) {
            form = bigbuild::Form::Long;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage((std::string("unknown option ") + argv[i]).c_str());
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return usage("build takes an output and a manifest or folder");
    std::error_code ignored;
    // With an error code given, a path that does not exist simply yields false, which is the usual
    // case for a new output.
    if (std::filesystem::is_directory(files[0], ignored)) {
        std::fprintf(stderr, "bigpack: cannot write %s: it is a folder\n", files[0]);
        return 1;
    }
    bigbuild::Built built;
    std::string error;
    // Whatever is not a folder is taken as a manifest, so a missing path is reported by
    // buildFromManifest. form does not reach that branch, as the manifest sets its own.
    const bool ok = std::filesystem::is_directory(files[1], ignored) ? bigbuild::buildFromFolder(files[1], form, &built, &error)
                                                            : bigbuild::buildFromManifest(files[1], &built, &error);
    if (!ok) {
        std::fprintf(stderr, "bigpack: %s\n", error.c_str());
        return 1;
    }
    // Reached only after the whole file was built in memory, so bad input leaves an existing
    // output untouched.
    if (!bigbuild::writeFile(files[0], built.bytes)) {
        std::fprintf(stderr, "bigpack: cannot write %s\n", files[0]);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Asked first, so that a request for help is not reported as an unknown command.
    if (toolio::asksForHelp(argc, argv)) return toolio::printHelp(kUsage);
    if (argc < 2) return usage();
    const std::string command = argv[1];
    // argc counts the program name and the command too, so one operand makes 3.
    if (command == "list") return argc == 3 ? list(argv[2]) : usage("list takes one bigfile");
    if (command == "unpack") return argc == 4 ? unpack(argv[2], argv[3]) : usage("unpack takes a bigfile and a folder");
    if (command == "build") return build(argc, argv);
    return usage(("unknown command \"" + command + "\"").c_str());
}
