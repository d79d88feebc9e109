#pragma once
// The process layer: the program's own path, long path names, the list of
// running processes (the tool-help snapshot) and the check that the current
// user may play (the game-rights service reached through COM).
//
// Paths are Linux paths, as GetCurrentDirectoryA gives them: folders are
// separated by "/". Callers that cut a path at its last folder separator
// accept "/" as well as "\".
//
// Tests set what the layer answers through platform/kernel/process_testing.h.
#include "platform/kernel/detail/com.h"
#include "platform/kernel/detail/file.h"

// ---- The program ----------------------------------------------------------------------
// NULL: the program's own module (a fixed handle); any other name: NULL.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// hModule NULL or GetModuleHandleA(NULL): the full path of the running
// executable; a library loaded by LoadLibraryA (platform/kernel/detail/library.h):
// the full path it was loaded from. Answers its length; when nSize is too
// small the path is cut to nSize - 1 characters and terminated, and the
// answer is nSize with ERROR_INSUFFICIENT_BUFFER. Any other module: 0 with
// ERROR_INVALID_HANDLE.
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// There are no short names here: the path of an existing file or folder comes
// back as given. Answers the length copied; the size needed (with the
// terminator) when cchBuffer is too small; 0 with ERROR_FILE_NOT_FOUND when
// nothing exists at the path (the buffer is left alone).
DWORD GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath, DWORD cchBuffer);

// ---- Running processes ----------------------------------------------------------------
constexpr DWORD TH32CS_SNAPHEAPLIST = 0x00000001u;
constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002u;
constexpr DWORD TH32CS_SNAPTHREAD = 0x00000004u;
constexpr DWORD TH32CS_SNAPMODULE = 0x00000008u;
constexpr DWORD ERROR_BAD_LENGTH = 24;

struct PROCESSENTRY32 {
    DWORD dwSize;  // the caller sets sizeof(PROCESSENTRY32)
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    CHAR szExeFile[MAX_PATH];  // the executable's file name, without folder
};
typedef PROCESSENTRY32* LPPROCESSENTRY32;

// TH32CS_SNAPPROCESS: the processes running now (from /proc, plus the
// test's fake ones). A process's file name is that of its executable; when
// that cannot be read (another user's process), the first word of its
// command line without folder. Closed with CloseHandle. Other kinds:
// INVALID_HANDLE_VALUE with ERROR_NOT_SUPPORTED.
HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
// FALSE with ERROR_BAD_LENGTH when dwSize is too small, ERROR_NO_MORE_FILES
// past the last process.
BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);

// ---- One process ----------------------------------------------------------------------
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000u;
// A handle on a running process for asking its executable's path. As for a
// user without administrator rights, a process of another user cannot be
// opened (ERROR_ACCESS_DENIED); a process that is not there answers
// ERROR_INVALID_PARAMETER. Closed with CloseHandle.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// The full path of the process's executable as it was when the handle was
// opened (dwFlags 0). *lpdwSize: the buffer's size in, the length copied
// out; too small: FALSE with ERROR_INSUFFICIENT_BUFFER.
BOOL QueryFullProcessImageNameA(HANDLE hProcess, DWORD dwFlags, LPSTR lpExeName, LPDWORD lpdwSize);

// ---- COM, as far as the rights check goes ----------------------------------------------
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// {9A5EA990-3034-4D6F-9128-01F3C61022BC} and {E7B2FB72-D728-49B3-A5F2-18EBF5F1349E}.
extern const CLSID CLSID_GameExplorer;
extern const IID IID_IGameExplorer;

// The game-rights service: VerifyAccess tells whether the current user may
// play the game described by a game definition file.
struct IGameExplorer {
    virtual ULONG_PTR AddRef() = 0;
    virtual ULONG_PTR Release() = 0;
    virtual HRESULT VerifyAccess(BSTR bstrGDFBinaryPath, BOOL* pfHasAccess) = 0;

protected:
    ~IGameExplorer() = default;
};

// Answers S_OK, or S_FALSE when the thread was already initialised (every
// success needs its CoUninitialize); a test can make it fail.
HRESULT CoInitialize(LPVOID pvReserved);
void CoUninitialize();
// Only the game-rights service is known: another class answers
// REGDB_E_CLASSNOTREG, another interface E_NOINTERFACE; a test can take the
// service away ("not installed").
HRESULT CoCreateInstance(const CLSID& rclsid, void* pUnkOuter, DWORD dwClsContext, const IID& riid, LPVOID* ppv);
BSTR SysAllocString(const OLECHAR* psz);
void SysFreeString(BSTR bstrString);
