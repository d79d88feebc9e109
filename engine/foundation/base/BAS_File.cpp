// The engine's folders and its synchronous file calls.
#include "engine/foundation/base/detail/BAS_File.h"

#include <cstring>

namespace {

// Appends a text to a MAX_PATH buffer, cutting it to fit.
void append(char* szPath, const char* szText) {
    size_t used = std::strlen(szPath);
    // One byte is kept for the terminator, so a path that already has MAX_PATH - 1 characters
    // gains nothing.
    size_t room = MAX_PATH - 1 - (used < MAX_PATH - 1 ? used : MAX_PATH - 1);
    size_t n = std::strlen(szText);
    if (n > room) n = room;
    std::memcpy(szPath + used, szText, n);
    szPath[used + n] = 0;
}

}  // namespace

char* BAS_fn_szGetShaderFolder(char* szOut) {
    // A negative result means the personal folder could not be had, and the current directory
    // stands in. If that fails too, the path starts at the backslash appended below. szOut must
    // hold MAX_PATH characters.
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, szOut) < 0) {
        if (GetCurrentDirectoryA(MAX_PATH, szOut) == 0 || szOut[0] == 0) szOut[0] = 0;
    }
    append(szOut, "\\Morvane\\Valdren\\Shaders");
    return szOut;
}

void BAS_fn_vGetFolder(char* szOut, uint32_t ulKind) {
    szOut[0] = 0;
    if (ulKind == BAS_k_FolderShaders) {
        BAS_fn_szGetShaderFolder(szOut);
    } else {
        DWORD n = GetCurrentDirectoryA(MAX_PATH, szOut);
        if (n == 0 || n >= MAX_PATH) szOut[0] = 0;  // a folder too long for the buffer is left empty
    }
    // The closing backslash lets a file or folder name be appended directly; an empty folder gives
    // just the backslash.
    append(szOut, "\\");
}

void BAS_fn_vAppendLanguageFolder(char* szPath) {
    append(szPath, "Language");
    append(szPath, "\\");
}

bool FIL_fn_bReadFile(HANDLE hFile, void* pvBuffer, uint32_t ulCount, uint32_t* pulDone) {
    DWORD done = 0;
    BOOL ok = ReadFile(hFile, pvBuffer, ulCount, &done, nullptr);
    // The count is reported on failure too. A read at the end of a file succeeds with 0 bytes, so
    // success alone does not mean the buffer was filled.
    if (pulDone) *pulDone = done;
    return ok != FALSE;
}

bool FIL_fn_bWriteFile(HANDLE hFile, const void* pvBuffer, uint32_t ulCount, uint32_t* pulDone) {
    DWORD done = 0;
    BOOL ok = WriteFile(hFile, pvBuffer, ulCount, &done, nullptr);
    if (pulDone) *pulDone = done;
    return ok != FALSE;
}

int64_t FIL_fn_llSeekFile(HANDLE hFile, int64_t llDistance, uint32_t ulMoveMethod) {
    // SetFilePointer takes the distance as two 32-bit halves and writes the new position's upper
    // half back into high. A distance of 0x100000010 goes in as high 1 and low 0x10.
    LONG high = static_cast<LONG>(llDistance >> 32);
    DWORD low = SetFilePointer(hFile, static_cast<LONG>(static_cast<uint32_t>(llDistance)), &high, ulMoveMethod);
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
}
