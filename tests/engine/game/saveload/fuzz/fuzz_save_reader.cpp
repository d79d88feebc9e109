// The save reader on any file: the header checks, the game-state checks and
// the snapshot walk, and the snapshot reader on any area.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/saveload/detail/SAL_Manager.h"
#include "engine/game/saveload/detail/SAL_SaveFile.h"
#include "tests/kit/FuzzKit.h"

namespace {

// The set-up runs once, on the first call, and later inputs reuse the manager. The environment is
// set before the manager is created, and the returned path is the save folder under that documents
// folder.
std::filesystem::path FuzzSaveFolder() {
    static const std::filesystem::path folder = [] {
        const auto docs = std::filesystem::temp_directory_path() /
                          ("kolm-fuzz-save-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(docs);
        ::setenv("KOLM_DOCUMENTS", docs.string().c_str(), 1);
        ::setenv("USERNAME", "fuzz", 1);
        // Damaged input is the normal case here, so error reports are silenced.
        DBG_fn_vSetErrorsQuiet(true);
        AI_g_pstGameState = AI_fn_pNewGameStateBlock();
        SAL_fn_vCreateManager();
        std::atexit([] { SAL_fn_vDeleteManager(); });
        return docs / "Morvane" / "Valdren" / "SaveGame";
    }();
    return folder;
}

// Builds a well-formed save as a starting point for mutation: the name header, the data size, and
// a data area holding a snapshot. Getting these right lets mutated inputs pass the first checks
// and reach the deeper ones.
std::vector<uint8_t> FuzzSave(const std::u16string& name, uint32_t objects) {
    std::vector<uint8_t> s;
    auto put32 = [&s](uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The size counts UTF-16 bytes and the terminator: "slot" gives 4 * 2 + 2 = 10.
    put32(static_cast<uint32_t>(name.size() * 2 + 2));
    for (char16_t c : name) {
        s.push_back(static_cast<uint8_t>(c));
        s.push_back(static_cast<uint8_t>(c >> 8));
    }
    s.push_back(0);
    s.push_back(0);
    put32(SAL_k_SaveDataSize);
    const size_t area = s.size();
    s.resize(area + SAL_k_SaveDataSize, 0);
    for (uint32_t i = 0; i < AI_k_GameStateIds; ++i) s[area + 32768 + 2 * i] = s[area + 32768 + 2 * i + 1] = 0xFF;
    // Objects with one model and one block each.
    uint8_t* p = s.data() + area + SAL_k_SnapshotAt;
    // Unlike put32, which appends, this writes in place and moves p. The vector is not resized
    // after p is taken, so p stays valid.
    auto at32 = [&p](uint32_t v) {
        for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
    };
    // The count takes 4 bytes and each object 25, so three objects fill 79 bytes.
    at32(objects);
    for (uint32_t o = 0; o < objects; ++o) {
        at32(0x1000 + o);
        *p++ = 1;
        at32(0x2000);
        *p++ = 1, *p++ = 0, *p++ = 0, *p++ = 0;
        at32(7);
        at32(4);
        at32(0x12345678);
    }
    return s;
}

}  // namespace

// The seeds are a save with an empty snapshot, one with three objects, and a file that ends right
// after its name, before the data size.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    return {FuzzSave(u"a", 0), FuzzSave(u"slot", 3), {4, 0, 0, 0, 'x', 0, 0, 0}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path folder = FuzzSaveFolder();
    // The folder is made anew for each input, because the end of the previous run deleted it.
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "f.KPX", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                            static_cast<std::streamsize>(size));
    SAL_cl_BaseSaveAndLoadManager* m = SAL_g_pSaveAndLoadManager;
    m->EnumerateSaves();
    // Flag value 3 restores the game state and the snapshot, so one read goes through both paths.
    for (int32_t i = 0; i < m->GetSaveCount(); ++i) m->ReadSave(i, 0, 0, 3);
    // Nothing stays behind the input (the folder comes back for the next).
    std::error_code ignored;
    // Three steps up from SaveGame lead to the temporary documents folder, so the whole tree goes.
    // Errors are ignored and do not end the run.
    std::filesystem::remove_all(folder.parent_path().parent_path().parent_path(), ignored);

    // The same bytes as a snapshot area.
    std::vector<uint8_t> area(SAL_k_SnapshotBytes, 0);
    // The snapshot reader is given no length, so the input is copied into an area of full size:
    // short input is padded with zeros and long input is cut.
    if (size) std::memcpy(area.data(), data, size < area.size() ? size : area.size());
    const uint32_t used = SAL_fn_ulGetSnapshotSize(area.data(), SAL_k_SnapshotBytes);
    // A size beyond the limit breaks the function's contract without necessarily crashing, so the
    // abort makes the fuzzer record it.
    if (used > SAL_k_SnapshotBytes) std::abort();
    SAL_fn_vReadWorldSnapshot(area.data());
    return 0;
}
