// Package files on any bytes: written to a data directory and loaded as a
// package with an empty localised part, then unloaded. A refused file keeps
// nothing, an accepted one gives everything back: the table ends empty.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sound/core/detail/SNDcoreservices.h"
#include "sound/core/detail/SNDdirectories.h"
#include "sound/core/detail/SNDobjectmanager.h"
#include "sound/core/detail/SNDpackage.h"
#include "sound/core/detail/SNDproject.h"
#include "sound/include/SNDinclude.h"
#include "tests/kit/FuzzKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace {

namespace fs = std::filesystem;
namespace w = sndcorewrite;

// Answers true without starting anything, so project setup can go on without a real voice manager.
bool initVoices(const SND_tdstRendererDesc*) { return true; }
int32_t voicesReady() { return 1; }

// The path is built on the first call, inside setUp and before std::atexit is called. Exit work
// runs in reverse order, so the handler that removes the folder still finds the path alive.
fs::path& folder() {
    static fs::path s_folder;
    return s_folder;
}

// The stream closes when it goes out of scope, so the bytes are on disk before the caller loads
// the file. Truncation keeps the tail of a longer earlier input out of a shorter one.
void write(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void setUp() {
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    SND_g_stCoreServices.m_pfnInitVoiceManager = &initVoices;
    SND_g_stCoreServices.m_pfnIsVoiceManagerReady = &voicesReady;
    SND_fn_bInitStreamAsyncSnd(1);
    SND_fn_bInitSndToc();
    // Body and description are static because the project stays loaded for the whole run and its
    // relocated pointers lead into these bytes.
    static std::vector<uint8_t> s_body = w::projectBody(w::Project{});
    static _tdstProjectDesc s_desc;
    SND_fn_bReadProjectDesc(s_body.data(), s_body.size(), &s_desc);
    SND_LoadProject(&s_desc, s_body.data() + SND_k_ulProjectDescDiskSize,
                    static_cast<uint32_t>(s_body.size() - SND_k_ulProjectDescDiskSize));
    SND_fn_lInitProject(&s_desc);
    // A random suffix keeps fuzzing processes that run side by side from overwriting one another's
    // f.pk.
    folder() = fs::temp_directory_path() / ("kolm_fuzz_packages_" + std::to_string(std::random_device{}()));
    fs::create_directories(folder());
    SND_fn_vSetMasterDirectory((folder().string() + "/").c_str());
    const std::vector<uint8_t> empty = w::packageFile(w::Package{});
    // The localised part that goes with f.pk. It is written once and stays empty, so only f.pk
    // changes between inputs.
    write(folder() / "f.lpk", empty.data(), empty.size());
    write(folder() / "n.pk", empty.data(), empty.size());
    std::atexit([] { fs::remove_all(folder()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    write(folder() / "f.pk", data, size);
    const int32_t lId = SND_fn_lLoadPackage("f");
    // A negative id means the file was refused and there is nothing to unload. An accepted package
    // must also agree to be unloaded.
    if (lId >= 0 && !SND_fn_bUnloadPackage(lId)) std::abort();
    if (SND_ObjectManagerBase::GetInstance()->GetLiveCount() != 0) std::abort();
    // The streamed seed gives this id the name a.bin, so a name that outlives its package shows up
    // here.
    if (!SND_fn_vGetPackagedResourceName(0x50000001).IsEmpty()) std::abort();
    return 0;
}

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    w::Package objects;
    objects.objects = {{0x30000001, w::bao(w::kSoundData, {1, 2})}, {0x30000002, w::bao(w::kSoundData, {3})}};
    w::Package streamed;
    streamed.streamed = {{0x50000001, "a.bin", 4, 0}, {0x50000002, "b.bin", 8, 1}};
    w::Package nested;
    // Nests the empty n.pk and then f.pk, the name the input itself is written under, so this
    // package also names itself.
    nested.nested = {"n.pk", "f.pk"};
    return {w::packageFile(w::Package{}), w::packageFile(objects), w::packageFile(streamed), w::packageFile(nested)};
}
