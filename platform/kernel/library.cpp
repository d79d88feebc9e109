// Library loading over dlopen, with the test side's in-process modules.
#include "platform/kernel/detail/library.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/detail/file.h"
#include "platform/kernel/detail/library_internal.h"
#include "platform/kernel/detail/library_testing.h"
#include "platform/kernel/detail/process.h"

namespace {

struct ModuleOffer {
    std::string fileName;
    std::vector<library_testing::Export> exports;
};

// A loaded library. A real one holds one dlopen reference per LoadLibraryA
// not yet freed, so the system loader's count and ours never part.
struct LoadedModule {
    void* dl = nullptr;                  // real library
    const struct link_map* map = nullptr;  // its object, to tell its own exports from its dependencies'
    std::shared_ptr<const ModuleOffer> offer;  // in-process module
    std::string path;
    int refs = 0;
};

constexpr size_t k_MaxLoadRecords = 256;

struct LibraryState {
    std::mutex lock;
    std::map<HMODULE, LoadedModule> modules;
    std::vector<std::shared_ptr<const ModuleOffer>> offers;
    std::deque<library_testing::Load> loads;
};

LibraryState& Libs() {
    static LibraryState* state = new LibraryState;
    return *state;
}

char libLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameFileName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (libLower(a[i]) != libLower(b[i])) return false;
    return true;
}

size_t lastPathSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// The folder of the running program (as GetModuleFileNameA(NULL) gives it),
// "" when it cannot be told.
std::string programFolder() {
    std::vector<char> buffer(4096);
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return std::string();
    std::string exe(buffer.data(), n);
    size_t cut = lastPathSeparator(exe);
    if (cut == std::string::npos) return std::string();
    return cut == 0 ? std::string("/") : exe.substr(0, cut);
}

// The full path of a path relative to the current folder, with its "." and
// ".." components worked out on the text, as Win32 full paths are.
std::string absolutePath(const std::string& native) {
    std::string full = native;
    if (full.empty() || full[0] != '/') {
        std::vector<char> cwd(4096);
        if (!::getcwd(cwd.data(), cwd.size())) return native;
        full = std::string(cwd.data()) + "/" + native;
    }
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= full.size()) {
        size_t end = full.find('/', pos);
        if (end == std::string::npos) end = full.size();
        std::string part = full.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? std::string("/") : out;
}

void recordLoadLocked(const library_testing::Load& load) {
    if (Libs().loads.size() >= k_MaxLoadRecords) Libs().loads.pop_front();
    Libs().loads.push_back(load);
}

void recordLoad(const library_testing::Load& load) {
    std::lock_guard<std::mutex> lock(Libs().lock);
    recordLoadLocked(load);
}

HMODULE failLoad(library_testing::Load& load, DWORD error) {
    load.error = error;
    recordLoad(load);
    SetLastError(error);
    return nullptr;
}

// A dlopen refusal of a file that exists: a library it needs cannot be
// found, or the file is no library of this system.
DWORD errorOfRefusal(const std::string& message) {
    return message.find("cannot open shared object file") != std::string::npos ? ERROR_MOD_NOT_FOUND
                                                                                : ERROR_BAD_EXE_FORMAT;
}

}  // namespace

namespace library_detail {

bool ModulePath(HMODULE module, std::string& path) {
    std::lock_guard<std::mutex> lock(Libs().lock);
    auto it = Libs().modules.find(module);
    if (it == Libs().modules.end()) return false;
    path = it->second.path;
    return true;
}

}  // namespace library_detail

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    library_testing::Load load{lpLibFileName ? lpLibFileName : "", "", nullptr, 0, false, ""};
    if (!lpLibFileName || !*lpLibFileName) return failLoad(load, ERROR_INVALID_PARAMETER);
    const std::string name(lpLibFileName);
    const size_t cut = lastPathSeparator(name);
    const std::string fileName = cut == std::string::npos ? name : name.substr(cut + 1);
    if (fileName.empty()) return failLoad(load, ERROR_INVALID_PARAMETER);

    // Where it is looked for: a bare name in the program folder only.
    if (cut == std::string::npos) {
        std::string folder = programFolder();
        if (folder.empty()) return failLoad(load, ERROR_MOD_NOT_FOUND);
        load.path = absolutePath(PATH_NativePath((folder + "/" + name).c_str()));
    } else {
        load.path = absolutePath(PATH_NativePath(lpLibFileName));
    }

    {
        std::lock_guard<std::mutex> lock(Libs().lock);
        for (const std::shared_ptr<const ModuleOffer>& offer : Libs().offers) {
            if (!sameFileName(offer->fileName, fileName)) continue;
            HMODULE handle = reinterpret_cast<HMODULE>(const_cast<ModuleOffer*>(offer.get()));
            LoadedModule& module = Libs().modules[handle];
            if (module.refs++ == 0) {
                module.offer = offer;
                module.path = load.path;
            }
            load.module = handle;
            load.inProcess = true;
            recordLoadLocked(load);
            return handle;
        }
    }

    struct stat st;
    if (::stat(load.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return failLoad(load, ERROR_MOD_NOT_FOUND);

    // The path always holds a "/", so dlopen never searches for it. Outside
    // our lock: the library's initialisers may load or free libraries too.
    void* dl = ::dlopen(load.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* message = ::dlerror();
        load.detail = message ? message : "";
        return failLoad(load, errorOfRefusal(load.detail));
    }
    struct link_map* map = nullptr;
    if (::dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0) map = nullptr;

    HMODULE handle = reinterpret_cast<HMODULE>(dl);
    {
        std::lock_guard<std::mutex> lock(Libs().lock);
        LoadedModule& module = Libs().modules[handle];
        if (module.refs++ == 0) {
            module.dl = dl;
            module.map = map;
            module.path = load.path;
        }
    }
    load.module = handle;
    recordLoad(load);
    return handle;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    void* dl = nullptr;
    const struct link_map* map = nullptr;
    {
        std::lock_guard<std::mutex> lock(Libs().lock);
        auto it = hModule ? Libs().modules.find(hModule) : Libs().modules.end();
        if (hModule && it == Libs().modules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // No library exports by ordinal, and the program exports nothing.
        if (!hModule || reinterpret_cast<uintptr_t>(lpProcName) < 0x10000u) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        if (it->second.offer) {
            for (const library_testing::Export& e : it->second.offer->exports)
                if (e.name == lpProcName) return e.address;
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        dl = it->second.dl;
        map = it->second.map;
    }
    ::dlerror();
    void* address = ::dlsym(dl, lpProcName);
    // dlsym also searches the libraries the module depends on; an export is
    // only what the module itself defines.
    Dl_info info;
    struct link_map* owner = nullptr;
    if (!address || !::dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ||
        owner != map) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE hLibModule) {
    void* dl = nullptr;
    {
        std::lock_guard<std::mutex> lock(Libs().lock);
        auto it = hLibModule ? Libs().modules.find(hLibModule) : Libs().modules.end();
        if (it == Libs().modules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        dl = it->second.dl;
        if (--it->second.refs == 0) Libs().modules.erase(it);
    }
    // Each load of a real library holds its own dlopen reference; the
    // library's finalisers run outside our lock.
    if (dl && ::dlclose(dl) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// ---- Test side ------------------------------------------------------------------------------

namespace library_testing {

void OfferModule(const std::string& fileName, const std::vector<Export>& exports) {
    auto offer = std::make_shared<const ModuleOffer>(ModuleOffer{fileName, exports});
    std::lock_guard<std::mutex> lock(Libs().lock);
    for (std::shared_ptr<const ModuleOffer>& o : Libs().offers) {
        if (sameFileName(o->fileName, fileName)) {
            o = offer;
            return;
        }
    }
    Libs().offers.push_back(offer);
}

void WithdrawModules() {
    std::lock_guard<std::mutex> lock(Libs().lock);
    Libs().offers.clear();
}

std::vector<Load> Loads() {
    std::lock_guard<std::mutex> lock(Libs().lock);
    return std::vector<Load>(Libs().loads.begin(), Libs().loads.end());
}

void ClearLoads() {
    std::lock_guard<std::mutex> lock(Libs().lock);
    Libs().loads.clear();
}

size_t LoadedModuleCount() {
    std::lock_guard<std::mutex> lock(Libs().lock);
    return Libs().modules.size();
}

int ReferenceCount(HMODULE module) {
    std::lock_guard<std::mutex> lock(Libs().lock);
    auto it = Libs().modules.find(module);
    return it == Libs().modules.end() ? 0 : it->second.refs;
}

void Reset() {
    std::lock_guard<std::mutex> lock(Libs().lock);
    Libs().offers.clear();
    Libs().loads.clear();
}

}  // namespace library_testing
