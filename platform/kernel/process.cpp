// The program's path, process snapshots over /proc and the game-rights
// service.
#include "platform/kernel/detail/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/detail/library_internal.h"
#include "platform/kernel/detail/process_testing.h"

// Answers Win32 and COM calls about processes from /proc, mixed with invented processes and
// outcomes that tests choose. One State behind one mutex holds the fakes, the switches and the
// counts; the public calls consult it and the process_testing functions set or read it. A snapshot
// copies the process list into an object behind a handle, which Walk then steps through, and
// OpenProcess stores a path behind a handle for QueryFullProcessImageNameA. CoInitialize has to
// succeed before CoCreateInstance hands out a GameRights object, which looks up the chosen rights
// at each VerifyAccess call.
const CLSID CLSID_GameExplorer = {0x9A5EA990, 0x3034, 0x4D6F, {0x91, 0x28, 0x01, 0xF3, 0xC6, 0x10, 0x22, 0xBC}};
const IID IID_IGameExplorer = {0xE7B2FB72, 0xD728, 0x49B3, {0xA5, 0xF2, 0x18, 0xEB, 0xF5, 0xF1, 0x34, 0x9E}};

namespace {

// An empty fullPath makes OpenProcess place the process in the program's own folder. With
// anotherUser set the process is still listed in snapshots, but opening it is denied.
struct FakeProcess {
    DWORD id;
    std::string exeFile;
    std::string fullPath;
    bool anotherUser;
};

// The mutex is not recursive: code that holds it must not call a function here that locks it
// again.
struct State {
    std::mutex lock;
    std::vector<FakeProcess> fakes;
    // Far above the process ids Linux hands out, so a fake id does not collide with a real one.
    DWORD nextFakeId = 0x7FFF0000u;
    bool onlyFakes = false;
    bool failNextSnapshot = false;
    size_t openSnapshots = 0;
    std::string moduleFileName;
    process_testing::Rights rights = process_testing::Rights::Allowed;
    bool failCoInitialize = false;
    std::string lastVerifiedPath;
    int comInits = 0;
    int liveObjects = 0;
    int liveStrings = 0;
};

// Never deleted, so handles and objects released during static destruction still find their
// counters.
State& S() {
    static State* state = new State;
    return *state;
}

std::string BaseName(const std::string& path) {
    size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ReadLink(const std::string& path) {
    std::vector<char> buffer(4096);
    // readlink writes no terminator, so the string is built from the returned length. A target
    // longer than 4095 bytes is cut short.
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (n <= 0) return std::string();
    return std::string(buffer.data(), static_cast<size_t>(n));
}

// The full path of a process's executable ("" when it cannot be read); an
// executable replaced while it runs (a rebuild) keeps its path.
std::string ExePathOf(const std::string& pid) {
    std::string exe = ReadLink("/proc/" + pid + "/exe");
    const std::string deleted = " (deleted)";
    // Linux appends this suffix to the link once the file is unlinked: "/opt/game (deleted)"
    // becomes "/opt/game". The size test comes first, as the subtraction would wrap on a shorter
    // string.
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        exe.resize(exe.size() - deleted.size());
    return exe;
}

// The executable's file name of a process, "" when the process is gone.
std::string ExeFileOf(const std::string& pid) {
    // The sources are tried from best to worst. The exe link can be unreadable for another user's
    // process, and kernel threads have an empty command line, which leaves comm, where the kernel
    // cuts long names.
    const std::string exe = ExePathOf(pid);
    if (!exe.empty()) return BaseName(exe);
    std::ifstream cmdline("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string first;
    // Arguments in cmdline are separated by NUL bytes, so reading up to the first one yields the
    // program's own name argument.
    if (cmdline && std::getline(cmdline, first, '\0') && !first.empty()) return BaseName(first);
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    if (comm && std::getline(comm, name)) return name;
    return std::string();
}

// A process that ends while it is being listed makes reads of its /proc
// files fail (ESRCH): it then has no parent, as one that is already gone.
DWORD ParentOf(const std::string& pid) {
    const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return 0;
    const std::string text(buffer, static_cast<size_t>(n));
    // The name in parentheses may itself hold spaces or ")", so parsing starts after the last one:
    // "42 (a) b) S 7" gives state S and parent 7.
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    char state = 0;
    unsigned long parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %lu", &state, &parent) != 2) return 0;
    return static_cast<DWORD>(parent);
}

// The entries are fixed when the snapshot is made, so later changes to processes or fakes do not
// show in it. next is the index of the entry to hand out next.
struct Snapshot {
    std::vector<PROCESSENTRY32> entries;
    size_t next = 0;
};

// This function is passed both when the handle is registered and when Walk looks it up; the two
// places must keep naming the same one.
void CloseSnapshot(void* object) {
    delete static_cast<Snapshot*>(object);
    std::lock_guard<std::mutex> lock(S().lock);
    S().openSnapshots--;
}

// The structure starts zeroed and at most MAX_PATH - 1 characters are copied, so a longer name is
// cut but stays terminated. Thread count and base priority are fixed values, not read from the
// process.
PROCESSENTRY32 Entry(DWORD id, DWORD parent, const std::string& exeFile) {
    PROCESSENTRY32 e{};
    e.dwSize = sizeof(PROCESSENTRY32);
    e.th32ProcessID = id;
    e.cntThreads = 1;
    e.th32ParentProcessID = parent;
    e.pcPriClassBase = 8;
    std::strncpy(e.szExeFile, exeFile.c_str(), MAX_PATH - 1);
    return e;
}

// The caller must set dwSize before each call. A failed size check leaves the position alone, so
// the walk can go on with a corrected structure.
BOOL Walk(HANDLE hSnapshot, LPPROCESSENTRY32 lppe, bool first) {
    auto* snapshot = static_cast<Snapshot*>(KERNEL_HandleObject(hSnapshot, CloseSnapshot));
    if (!snapshot) return FALSE;
    if (!lppe || lppe->dwSize < sizeof(PROCESSENTRY32)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    // Rewinding lets the same snapshot be walked more than once.
    if (first) snapshot->next = 0;
    if (snapshot->next >= snapshot->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    // The copy below overwrites dwSize, so the caller's value is kept and put back; it may be
    // larger than this structure.
    DWORD size = lppe->dwSize;
    *lppe = snapshot->entries[snapshot->next++];
    lppe->dwSize = size;
    return TRUE;
}

// ---- The game-rights service -----------------------------------------------------------------

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Units below 0x100 become one byte and others a question mark: 0x41 gives "A", 0x20AC gives "?".
// Null gives an empty string.
std::string Narrow(const OLECHAR* text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 0x100 ? static_cast<char>(*text) : '?';
    return out;
}

// Starts with one reference, which belongs to the caller of CoCreateInstance, and deletes itself
// when the last one is released.
class GameRights final : public IGameExplorer {
public:
    ULONG_PTR AddRef() override { return ++refs_; }
    ULONG_PTR Release() override {
        // The new count is kept in a local because refs_ no longer exists after the delete.
        ULONG_PTR left = --refs_;
        if (left == 0) {
            {
                std::lock_guard<std::mutex> lock(S().lock);
                S().liveObjects--;
            }
            delete this;
        }
        return left;
    }
    HRESULT VerifyAccess(BSTR bstrGDFBinaryPath, BOOL* pfHasAccess) override {
        if (!pfHasAccess) return E_POINTER;
        std::lock_guard<std::mutex> lock(S().lock);
        // Recorded before the outcome is chosen, so tests see the path even when the call is set
        // to fail.
        S().lastVerifiedPath = Narrow(bstrGDFBinaryPath);
        switch (S().rights) {
            // The caller's result is left unwritten here; only the S_OK cases fill it in.
            case process_testing::Rights::CallFails: return E_FAIL;
            case process_testing::Rights::Denied: *pfHasAccess = FALSE; return S_OK;
            // Also reached with NotInstalled, when the rights were changed after the object had
            // been created.
            default: *pfHasAccess = TRUE; return S_OK;
        }
    }

private:
    std::atomic<ULONG_PTR> refs_{1};
};

}  // namespace

// ---- The program ----------------------------------------------------------------------

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    // Only the address matters: it is a unique, non-null value that stands for the program itself.
    static char module;
    if (lpModuleName) return nullptr;
    return reinterpret_cast<HMODULE>(&module);
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    if (hModule && hModule != GetModuleHandleA(nullptr)) {
        if (!library_detail::ModulePath(hModule, path)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    } else {
        {
            std::lock_guard<std::mutex> lock(S().lock);
            // A path set by a test wins over the real one. It is copied under the lock, and the
            // link is read after the lock is released.
            path = S().moduleFileName;
        }
        if (path.empty()) path = ReadLink("/proc/self/exe");
    }
    if (path.empty() || !lpFilename || nSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // "/opt/game" needs nSize 10. With nSize 5 the buffer gets "/opt" and a terminator, and 5 is
    // returned; a complete copy returns less than nSize, so the two can be told apart.
    if (path.size() + 1 > nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

// The path must exist and is handed back unchanged, with no expansion. For a path of 9 characters
// the result is 9 when it was copied, or 10, the size needed with the terminator, when the buffer
// is missing or too small.
DWORD GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath, DWORD cchBuffer) {
    if (!lpszShortPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (GetFileAttributesA(lpszShortPath) == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    size_t n = std::strlen(lpszShortPath);
    if (!lpszLongPath || n + 1 > cchBuffer) return static_cast<DWORD>(n + 1);
    // memmove, because the caller may pass the same buffer as input and output.
    std::memmove(lpszLongPath, lpszShortPath, n + 1);
    return static_cast<DWORD>(n);
}

// ---- Running processes ----------------------------------------------------------------

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
    if (!(dwFlags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    auto* snapshot = new Snapshot;
    bool onlyFakes;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        // The switch clears itself, so just one snapshot fails and the next works again.
        if (S().failNextSnapshot) {
            S().failNextSnapshot = false;
            delete snapshot;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return INVALID_HANDLE_VALUE;
        }
        // Copied out so that the slow walk over /proc runs without the lock.
        onlyFakes = S().onlyFakes;
    }
    if (!onlyFakes) {
        if (DIR* proc = ::opendir("/proc")) {
            while (dirent* d = ::readdir(proc)) {
                const char* name = d->d_name;
                // Only entries made wholly of digits are processes; /proc also holds names such as
                // "meminfo" and "self".
                if (!*name || std::strspn(name, "0123456789") != std::strlen(name)) continue;
                std::string exe = ExeFileOf(name);
                if (exe.empty()) continue;  // ended meanwhile
                snapshot->entries.push_back(
                    Entry(static_cast<DWORD>(std::strtoul(name, nullptr, 10)), ParentOf(name), exe));
            }
            ::closedir(proc);
        }
    }
    std::lock_guard<std::mutex> lock(S().lock);
    // Fakes follow the real processes and all get parent 1.
    for (const FakeProcess& f : S().fakes) snapshot->entries.push_back(Entry(f.id, 1, f.exeFile));
    S().openSnapshots++;
    return KERNEL_RegisterHandle(snapshot, CloseSnapshot);
}

BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) { return Walk(hSnapshot, lppe, true); }
BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) { return Walk(hSnapshot, lppe, false); }

// ---- One process ----------------------------------------------------------------------

namespace {

// The path is settled when the process is opened, so it can still be queried after the process has
// ended.
struct OpenedProcess {
    std::string path;
};

void CloseProcess(void* object) { delete static_cast<OpenedProcess*>(object); }

}  // namespace

// The requested access and the inherit flag are ignored. Fakes are searched first, and /proc is
// consulted only if no fake has the id.
HANDLE OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
    std::string path;
    bool found = false, anotherUser = false;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        for (const FakeProcess& f : S().fakes) {
            if (f.id != dwProcessId) continue;
            found = true;
            anotherUser = f.anotherUser;
            path = f.fullPath;
            // With the program at "/opt/game/run", a fake named "helper" gets "/opt/game/helper".
            // The link is read directly here because GetModuleFileNameA would lock the mutex
            // already held.
            if (path.empty()) {
                std::string self = S().moduleFileName.empty() ? ReadLink("/proc/self/exe") : S().moduleFileName;
                const size_t cut = self.find_last_of('/');
                path = (cut == std::string::npos ? std::string() : self.substr(0, cut + 1)) + f.exeFile;
            }
        }
    }
    if (!found) {
        const std::string pid = std::to_string(dwProcessId);
        struct stat st;
        // One stat tells both whether the process exists and, through the owner of its directory,
        // which user it runs as.
        if (::stat(("/proc/" + pid).c_str(), &st) != 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        anotherUser = st.st_uid != ::geteuid();
        if (!anotherUser) path = ExePathOf(pid);
        if (!anotherUser && path.empty()) {  // ended meanwhile
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    if (anotherUser) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return KERNEL_RegisterHandle(new OpenedProcess{path}, CloseProcess);
}

BOOL QueryFullProcessImageNameA(HANDLE hProcess, DWORD, LPSTR lpExeName, LPDWORD lpdwSize) {
    auto* process = static_cast<OpenedProcess*>(KERNEL_HandleObject(hProcess, CloseProcess));
    if (!process) return FALSE;
    if (!lpExeName || !lpdwSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // On entry the size is the buffer's capacity including the terminator; on success it becomes
    // the length without it. When the buffer is too small the size is left as it was.
    if (process->path.size() + 1 > *lpdwSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpExeName, process->path.c_str(), process->path.size() + 1);
    *lpdwSize = static_cast<DWORD>(process->path.size());
    return TRUE;
}

// ---- COM ----------------------------------------------------------------------------------

HRESULT CoInitialize(LPVOID) {
    // S_FALSE still counts as success and must be balanced by CoUninitialize; a forced failure
    // does not raise the count. The count is shared by all threads.
    std::lock_guard<std::mutex> lock(S().lock);
    if (S().failCoInitialize) return E_FAIL;
    return S().comInits++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    std::lock_guard<std::mutex> lock(S().lock);
    // Surplus calls are ignored, so the count cannot go below zero and spoil the next
    // CoInitialize.
    if (S().comInits > 0) S().comInits--;
}

HRESULT CoCreateInstance(const CLSID& rclsid, void*, DWORD, const IID& riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The caller's pointer is already null by now, so each failure below leaves it null. The
    // checks run in order: initialisation, then class, then interface.
    std::lock_guard<std::mutex> lock(S().lock);
    if (S().comInits == 0) return static_cast<HRESULT>(0x800401F0u);  // CO_E_NOTINITIALIZED
    if (!SameGuid(rclsid, CLSID_GameExplorer) || S().rights == process_testing::Rights::NotInstalled)
        return REGDB_E_CLASSNOTREG;
    if (!SameGuid(riid, IID_IGameExplorer)) return E_NOINTERFACE;
    *ppv = static_cast<IGameExplorer*>(new GameRights);
    S().liveObjects++;
    return S_OK;
}

// The result is the start of a new[] block with its terminator, so it has to be released through
// SysFreeString, which also lowers the live count.
BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    size_t n = 0;
    while (psz[n]) ++n;
    auto* copy = new OLECHAR[n + 1];
    std::memcpy(copy, psz, (n + 1) * sizeof(OLECHAR));
    std::lock_guard<std::mutex> lock(S().lock);
    S().liveStrings++;
    return copy;
}

void SysFreeString(BSTR bstrString) {
    if (!bstrString) return;
    delete[] bstrString;
    std::lock_guard<std::mutex> lock(S().lock);
    S().liveStrings--;
}

// ---- Test side ----------------------------------------------------------------------------------

namespace process_testing {

DWORD AddFakeProcess(const std::string& exeFile, const std::string& fullPath, bool anotherUser) {
    std::lock_guard<std::mutex> lock(S().lock);
    // Ids keep rising even after the fakes are cleared or reset, so an old id does not come to
    // mean a new process.
    DWORD id = S().nextFakeId++;
    S().fakes.push_back(FakeProcess{id, exeFile, fullPath, anotherUser});
    return id;
}

void ClearFakeProcesses() {
    std::lock_guard<std::mutex> lock(S().lock);
    S().fakes.clear();
}

void UseOnlyFakeProcesses(bool on) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().onlyFakes = on;
}

void FailNextSnapshot() {
    std::lock_guard<std::mutex> lock(S().lock);
    S().failNextSnapshot = true;
}

size_t OpenSnapshotCount() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().openSnapshots;
}

// An empty path brings back the real executable's path.
void SetModuleFileName(const std::string& path) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().moduleFileName = path;
}

void SetRights(Rights rights) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().rights = rights;
}

void FailCoInitialize(bool on) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().failCoInitialize = on;
}

std::string LastVerifiedPath() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().lastVerifiedPath;
}

int ComInitCount() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().comInits;
}

int LiveServiceObjects() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().liveObjects;
}

int LiveStrings() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().liveStrings;
}

// The counts of open snapshots, live objects and live strings are kept, because whatever is still
// held lowers them when it is released later. Clearing them would drive them off by that amount.
void Reset() {
    std::lock_guard<std::mutex> lock(S().lock);
    S().fakes.clear();
    S().onlyFakes = false;
    S().failNextSnapshot = false;
    S().moduleFileName.clear();
    S().rights = Rights::Allowed;
    S().failCoInitialize = false;
    S().lastVerifiedPath.clear();
    // Drops initialisations left over from a test, so the next CoInitialize reports S_OK again.
    S().comInits = 0;
}

}  // namespace process_testing
