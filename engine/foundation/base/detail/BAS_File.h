#pragma once
// The engine's folders (the working folder, the user's shader folder, the
// text tables' language folder) and the synchronous read, write and seek
// calls on a file handle. Paths are 8-bit, in buffers of MAX_PATH (260)
// characters; folders given out end in a backslash.
#include <cstdint>

#include "platform/kernel/kernel_api.h"

constexpr uint32_t BAS_k_FolderCurrent = 0;
constexpr uint32_t BAS_k_FolderShaders = 5;

// The user's documents folder (created when missing; the current folder when
// there is none) followed by "\Morvane\Valdren\Shaders".
char* BAS_fn_szGetShaderFolder(char* szOut);
// Kind 5: the shader folder; any other kind: the current folder. Then "\".
void BAS_fn_vGetFolder(char* szOut, uint32_t ulKind);
// Appends "Language" and "\" to the path in the buffer.
void BAS_fn_vAppendLanguageFolder(char* szPath);

// One synchronous ReadFile / WriteFile; the count transferred goes to
// pulDone when it is given. Callers treat a short transfer as a failure.
bool FIL_fn_bReadFile(HANDLE hFile, void* pvBuffer, uint32_t ulCount, uint32_t* pulDone);
bool FIL_fn_bWriteFile(HANDLE hFile, const void* pvBuffer, uint32_t ulCount, uint32_t* pulDone);
// SetFilePointer with a 64-bit distance; move method 0 from the start, 1 from
// the current position, 2 from the end. Answers the new position; its low
// half is 0xFFFFFFFF on failure.
int64_t FIL_fn_llSeekFile(HANDLE hFile, int64_t llDistance, uint32_t ulMoveMethod);
