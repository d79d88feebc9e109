// A bigfile from any bytes: open it, read its directory and the table of
// alternatives, then read every entry both ways and unpack what looks packed.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/detail/AIO_ReadQueue.h"
#include "engine/foundation/bigfile/detail/BIG_Bigfile.h"
#include "tests/kit/FuzzKit.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace {

// The first six sample entries cycle through these types by index modulo 3, and the reader under
// test is given the same list, so their types are registered ones.
const uint16_t kTypes[] = {0x4E21, bigbuild::kWordListType, 0x5000};
// Handed to the reader by address next to kTypes, so it has to stay equal to the number of
// elements there.
const uint32_t kTypeCount = 3;

std::string scratch() {
    // Static, so the random name is drawn once per process: each input overwrites the same file,
    // and fuzzers running side by side are unlikely to share one.
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("kolm-fuzz-bigfile-" + std::to_string(std::random_device()()) + ".big"))
            .string();
    return path;
}

std::vector<bigbuild::Entry> sampleEntries() {
    std::vector<bigbuild::Entry> entries;
    for (uint32_t i = 0; i < 6; ++i) {
        bigbuild::Entry e;
        e.key = 0x2000 + i;
        e.type = kTypes[i % 3];
        // Payload sizes are 3, 63, 123, 183, 243 and 303 bytes for i = 0 to 5. Mixing i into the
        // pattern makes entries differ in content as well as in length.
        for (uint32_t b = 0; b < 60 * i + 3; ++b) e.payload.push_back(static_cast<uint8_t>(b * 7 + i));
        e.packed = i % 2 == 1;
        e.copies = i == 4 ? 3 : 1;
        if (i == 2) e.keys = {0x2000, 0x2001};
        entries.push_back(e);
    }
    entries.push_back(bigbuild::linkEntry(0x2010, 0x2000));
    entries.push_back(bigbuild::wordListEntry(0x2011, {1, 2, 3}));
    bigbuild::Entry twenty;
    twenty.key = 0x2012;
    twenty.type = 0x5000;
    twenty.payload.assign(16, 1);
    entries.push_back(twenty);
    return entries;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // Four seeds per form, eight in all: the whole file, two damaged copies and a truncated one.
    for (bigbuild::Form form : {bigbuild::Form::Compact, bigbuild::Form::Long}) {
        bigbuild::Options options;
        options.form = form;
        options.trailerCount = form == bigbuild::Form::Long ? 1 : 0;
        bigbuild::Built built = bigbuild::build(sampleEntries(), options);
        seeds.push_back(built.bytes);
        std::vector<uint8_t> damaged = built.bytes;
        bigbuild::patchU32(damaged, built.layout.position(0x2001), 0x7FFFFFFF);  // size past the end
        seeds.push_back(damaged);
        // Starts again from the intact bytes, so that this seed carries one defect and not the
        // size damage as well.
        damaged = built.bytes;
        // Key 0x2003 comes from i = 3, an odd index, so its payload is packed. The XOR flips all
        // eight bits, so the byte is sure to change.
        damaged[built.layout.position(0x2003) + 12] ^= 0xFF;  // a broken stream
        seeds.push_back(damaged);
        seeds.emplace_back(built.bytes.begin(), built.bytes.begin() + built.bytes.size() / 2);  // truncated
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    const std::string path = scratch();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    BAS_fn_vInitScratchArea();
    // The queue object is allocated once and kept for the whole run, while its contents are
    // created and freed again for each input.
    static AIO_st_ReadQueue* queue = new AIO_st_ReadQueue;
    AIO_fn_vCreateQueue(queue);
    AIO_g_pstReadQueue = queue;
    BIG_st_Reader reader;
    BIG_fn_vInitReader(&reader);
    BIG_g_pstReader = &reader;
    BIG_fn_vSetTypeList(&reader, kTypes, &kTypeCount);
    BIG_fn_vCreateAlternatives();

    // The directory is read only when the open succeeded. If either step fails, control drops to
    // the teardown below, which runs for every input.
    if (BIG_fn_bOpenRead(path.c_str()) && BIG_fn_bReadDirectory()) {
        const int32_t table = BIG_fn_lFindKey(&reader, BIG_k_AlternativesKey);
        if (table >= 0)
            if (auto* list = static_cast<BIG_st_WordList*>(BIG_fn_pvLoadWordList(table, {}))) {
                // The table made at start-up is destroyed before its pointer is overwritten. From
                // then on the loaded list belongs to the global, and the final destroy call
                // releases it.
                BIG_fn_vDestroyAlternatives();
                BIG_g_pstAlternatives = list;
            }
        for (uint32_t i = 0; i < reader.m_ulEntryCount; ++i) {
            const int32_t index = static_cast<int32_t>(i);
            uint32_t entrySize = 0;
            if (BIG_fn_pvReadEntryWithKeys(index, &entrySize)) {
                if (BIG_fn_pvUnpackPayload()) BIG_fn_vFreeUnpacked();
                // Tried on every entry that could be read, whatever its type, so payloads that
                // were never word lists reach this parser too.
                if (auto* list = static_cast<BIG_st_WordList*>(BIG_fn_pvLoadWordList(index, {})))
                    BIG_fn_vFreeWordList(list);
                uint32_t words[8];
                // Read afresh, because the unpacking and the word list load above may have left
                // the cursors elsewhere. Asking for 40 exceeds what the array holds, 8 words or 32
                // bytes, so the call itself has to limit what it writes.
                if (BIG_fn_pvReadEntryWithKeys(index, &entrySize)) LOA_fn_vReadWordsUpTo32(40, words);
            }
            // The synchronous read hands back a block, and the cursors must be set on it before
            // unpacking, which takes no arguments and works from them.
            if (void* sync = BIG_fn_pvReadEntrySync(index, &entrySize))
                if (BIG_fn_bSetCursors(&reader, sync, entrySize) && BIG_fn_pvUnpackPayload()) BIG_fn_vFreeUnpacked();
            BIG_fn_lReadEntryWord(index, 2);
            BIG_fn_uwGetEntryType(reader.m_pstEntries[i].m_ulKey);
            BIG_fn_lNearestAlternative(BIG_fn_ulAlternativesCount(reader.m_pstEntries[i].m_ulLocation),
                                       BIG_fn_ulAlternativesIndex(reader.m_pstEntries[i].m_ulLocation), 0);
        }
    }
    BIG_fn_vCloseReader(&reader);
    BIG_fn_vFreeReader(&reader);
    BIG_fn_vDestroyAlternatives();
    // The reader is a local, so the global must not keep its address after the return.
    BIG_g_pstReader = nullptr;
    AIO_fn_vFreeQueue(queue);
    AIO_g_pstReadQueue = nullptr;
    std::remove(path.c_str());
    return 0;
}
