// The registry layer: keys and string values in memory.
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/kernel/detail/registry_testing.h"

namespace {

// Answers registry open, query and close calls from maps in memory, filled through SetString.
// Opening joins a root or an open handle with a path into one flat key name and gives out a number
// for it; a query goes from that number to the name, then to the values. All of it shares one
// state, and each entry point holds its lock throughout.
struct Value {
    DWORD type;
    std::string bytes;
};

struct State {
    std::mutex lock;
    std::map<std::string, std::map<std::string, Value>> keys;  // "root\path" lower-case -> values by lower-case name
    std::map<uintptr_t, std::string> open;                     // handle -> key
    // Only counts up, even across Reset, so a closed handle fails its lookup instead of reaching
    // another key.
    uintptr_t next = 0x1000;
};

State& S() {
    // Never destroyed, so calls made during exit still find a live lock and maps.
    static State* state = new State;
    return *state;
}

std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

// The full name of a key: the root's number, then the path without
// doubled or outer separators.
bool KeyName(HKEY root, const char* path, std::string* out) {
    // The caller must already hold the lock, since the handle lookup below reads shared state.
    const uintptr_t r = reinterpret_cast<uintptr_t>(root);
    std::string name;
    if (r >= 0x80000000u && r <= 0x80000002u) {
        name = std::to_string(r);
    } else {
        auto it = S().open.find(r);
        if (it == S().open.end()) return false;
        name = it->second;
    }
    std::string part;
    // The terminator is handled like a separator so that the last part is added too: root
    // 0x80000002 with "Soft\\App\" gives "2147483650\soft\app". A null path names the root or
    // handle's own key.
    for (const char* p = path ? path : "";; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!part.empty()) name += "\\" + Lower(part);
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    *out = name;
    return true;
}

}  // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, DWORD, PHKEY phkResult) {
    if (!phkResult) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    std::lock_guard<std::mutex> guard(S().lock);
    std::string name;
    if (!KeyName(hKey, lpSubKey, &name)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    // Parents are not implied: after setting a value under "a\b", opening "a" still fails.
    if (!S().keys.count(name)) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    const uintptr_t handle = S().next++;
    S().open[handle] = name;
    *phkResult = reinterpret_cast<HKEY>(handle);
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, BYTE* lpData, LPDWORD lpcbData) {
    std::lock_guard<std::mutex> guard(S().lock);
    auto open = S().open.find(reinterpret_cast<uintptr_t>(hKey));
    if (open == S().open.end()) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    const auto& values = S().keys[open->second];
    auto it = values.find(Lower(lpValueName ? lpValueName : ""));
    if (it == values.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    if (lpData && !lpcbData) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (lpType) *lpType = it->second.type;
    const DWORD size = static_cast<DWORD>(it->second.bytes.size());
    if (lpData) {
        // A stored "abc" takes 4 bytes with its terminator, so a 3-byte buffer gets no data, only
        // the needed size 4. The type has been written by then.
        if (*lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        std::memcpy(lpData, it->second.bytes.data(), size);
    }
    if (lpcbData) *lpcbData = size;
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegCloseKey(HKEY hKey) {
    std::lock_guard<std::mutex> guard(S().lock);
    return S().open.erase(reinterpret_cast<uintptr_t>(hKey)) ? static_cast<LONG>(ERROR_SUCCESS)
                                                             : static_cast<LONG>(ERROR_INVALID_HANDLE);
}

namespace registry_testing {

void SetString(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> guard(S().lock);
    std::string full;
    if (!KeyName(root, key.c_str(), &full)) return;
    // The terminator is part of the stored bytes and counts in the size queries report.
    S().keys[full][Lower(name)] = Value{REG_SZ, value + std::string(1, '\0')};
}

void Reset() {
    std::lock_guard<std::mutex> guard(S().lock);
    S().keys.clear();
    S().open.clear();
}

size_t OpenKeyCount() {
    std::lock_guard<std::mutex> guard(S().lock);
    return S().open.size();
}

}  // namespace registry_testing
