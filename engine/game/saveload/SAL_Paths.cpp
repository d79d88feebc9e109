// Save folder, save file names and the user name as a file name.
#include "engine/game/saveload/detail/SAL_Paths.h"

#include <cstring>

namespace {

// Turns outside text into parts of a path. A save name is narrowed to bytes and refused when it
// does not fit the rules, while a user name is repaired one character at a time and so gives a
// usable result in any case. The save folder is the system's documents folder plus a fixed
// subfolder; that subfolder exists on disk only once SAL_fn_vCreateFolders has been given the
// path.
bool PathsIsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

uint32_t SAL_fn_ulTextLength(const char16_t* wszText) {
    uint32_t n = 0;
    if (wszText)
        while (wszText[n]) ++n;
    return n;
}

bool SAL_fn_bNarrowSaveName(const char16_t* wszName, char* szOut, uint32_t ulOutSize) {
    if (!wszName || ulOutSize == 0) return false;
    const uint32_t length = SAL_fn_ulTextLength(wszName);
    if (length == 0 || length + 1 > ulOutSize) return false;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t c = static_cast<uint8_t>(wszName[i] & 0xFF);
        // A name becomes a path: nothing in it may leave the save folder or
        // cut the path short.
        if (c < 0x20 || c == 0x7F || c == ':' || PathsIsSeparator(static_cast<char>(c))) return false;
        szOut[i] = static_cast<char>(c);
    }
    szOut[length] = 0;
    if (std::strcmp(szOut, ".") == 0 || std::strcmp(szOut, "..") == 0) return false;
    return true;
}

void SAL_fn_vSafeUserName(const char* szName, char* szOut) {
    uint32_t n = 0;
    bool onlyDots = true;
    // The name is cut at SAL_k_UserNameChars, so szOut needs that many bytes plus one for the
    // terminator.
    for (; szName && szName[n] && n < SAL_k_UserNameChars; ++n) {
        const char c = szName[n];
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                          c == '-' || c == '_' || c == '.';
        szOut[n] = keep ? c : '_';
        if (c != '.') onlyDots = false;
    }
    szOut[n] = 0;
    // A null or empty name ends with n at 0. A name such as ".." would point at a folder, so it
    // gets the fixed name too.
    if (n == 0 || onlyDots) std::strcpy(szOut, SAL_k_FallbackUserName);
}

void SAL_fn_vGetUserName(char* szOut) {
    char value[1024];
    const DWORD length = GetEnvironmentVariableA("USERNAME", value, sizeof(value));
    // Absent, or longer than any user name: the fixed name.
    SAL_fn_vSafeUserName(length > 0 && length < sizeof(value) ? value : nullptr, szOut);
}

bool SAL_fn_bGetSaveFolder(char* szOut) {
    char documents[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, documents) < 0)
        return false;
    if (std::strlen(documents) + sizeof(SAL_k_SaveSubFolder) > MAX_PATH) return false;
    std::strcpy(szOut, documents);
    std::strcat(szOut, SAL_k_SaveSubFolder);
    return true;
}

void SAL_fn_vCreateFolders(const char* szPath) {
    char prefix[MAX_PATH];
    const size_t length = std::strlen(szPath);
    if (length >= MAX_PATH) return;
    // Only text in front of a separator is created, so a file path may be passed: "C:\a\b.sav"
    // tries "C:" and "C:\a" but not "b.sav".
    for (size_t i = 1; i < length; ++i) {
        if (!PathsIsSeparator(szPath[i]) || PathsIsSeparator(szPath[i - 1])) continue;
        std::memcpy(prefix, szPath, i);
        prefix[i] = 0;
        if (GetFileAttributesA(prefix) == INVALID_FILE_ATTRIBUTES) CreateDirectoryA(prefix, nullptr);
    }
}
