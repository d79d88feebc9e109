// Paths written the engine's way, folders, file operations and finding files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/kernel/detail/file_internal.h"
#include "platform/kernel/detail/file_testing.h"

using namespace file_detail;

namespace {

// Turns engine paths, with backslashes and letter case that may differ from the disk, into native
// ones and carries out Win32-style folder, file and find calls on POSIX. PATH_NativePath is the
// common first step: it looks each component up on disk, so its answer holds only for the moment
// of the call. PATH_CanWriteFile is different and takes a path that is already native. Failures
// travel from errno through errnoToError to SetLastError, so errno has to be read before another
// system call changes it. A search reads its whole folder at the start into a FindObject, which
// later calls step through until the handle is closed.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only A to Z are folded, so bytes outside ASCII, such as those of UTF-8 letters, must match
// exactly.
bool equalsNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool lessNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = lowerAscii(a[i]), y = lowerAscii(b[i]);
        // Compared as unsigned, so that bytes above 0x7F sort after ASCII whether or not char is
        // signed.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    // A name that is the start of another comes first: "map" before "map2".
    if (a.size() != b.size()) return a.size() < b.size();
    // Names that differ only in case fall back to byte order, "README" before "readme", so the
    // sorted result does not depend on the order the folder was read in.
    return a < b;
}

// lstat does not follow links, so a link whose target is gone still counts as a name that is
// there.
bool exists(const std::string& native) {
    struct stat st;
    return ::lstat(native.c_str(), &st) == 0;
}

// The name in folder `dir` that matches `component` without regard to case:
// the exact spelling when it exists, else the first match in byte order.
bool findComponent(const std::string& dir, const std::string& component, std::string& found) {
    // An empty dir stands for the current folder, and the result stays relative.
    std::string exact = dir.empty() ? component : (dir.back() == '/' ? dir + component : dir + "/" + component);
    if (exists(exact)) {
        found = component;
        return true;
    }
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool any = false;
    while (struct dirent* e = ::readdir(d)) {
        if (!equalsNoCase(component, e->d_name)) continue;
        // readdir has no fixed order, so the smallest spelling is kept: asked for "data" with
        // "Data" and "DATA" on disk, the answer is "DATA" every time.
        if (!any || std::strcmp(e->d_name, found.c_str()) < 0) found = e->d_name;
        any = true;
    }
    ::closedir(d);
    return any;
}

// "a/b" gives "a", "/a" gives "/" and "a" gives ".". A trailing slash is not skipped: "a/b/" gives
// "a/b".
std::string parentOf(const std::string& native) {
    size_t slash = native.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return native.substr(0, slash);
}

// Matches a find pattern ("*" any run, "?" one character) without regard to case.
bool matchPattern(const char* pattern, const char* name) {
    // Matches names without a dot as well, which the general matching below would refuse.
    if (std::strcmp(pattern, "*.*") == 0) return true;
    // The place after the last star and the name position it was tried at. On a mismatch the star
    // takes one more character and matching resumes there. With "*.ini" and "a.b.ini", the first
    // dot matches but "b" is not "i", so the star grows until it covers "a.b".
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starP = ++pattern;
            starN = name;
        } else if (*pattern == '?' || (*pattern && lowerAscii(*pattern) == lowerAscii(*name))) {
            ++pattern;
            ++name;
        } else if (starP) {
            pattern = starP;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The name is used up; what is left of the pattern may only have been stars, or the name is
    // too short.
    return *pattern == 0;
}

// The result of one search, filled completely before the handle is given out, so changes in the
// folder do not disturb the walk. `next` is the index of the entry FindNextFileA returns next.
struct FindObject {
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

// Registered with each find handle, and passed again when a handle is looked up. It owns the
// deletion of the FindObject and balances the countOpen(+1) of FindFirstFileA.
void closeFind(void* object) {
    delete static_cast<FindObject*>(object);
    countOpen(-1);
}

}  // namespace

namespace file_detail {

DWORD errnoToError(int err, const std::string& nativePath) {
    switch (err) {
    // POSIX has one error for both cases, so the disk is asked again: with "saves/a.dat" missing,
    // an existing "saves" gives ERROR_FILE_NOT_FOUND, a missing one ERROR_PATH_NOT_FOUND.
    case ENOENT: return exists(parentOf(nativePath)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC: return ERROR_HANDLE_DISK_FULL;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EIO: return ERROR_READ_FAULT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_ACCESS_DENIED;  // EACCES, EPERM, EISDIR, ...
    }
}

// Returns FALSE so that a caller can set the error and leave in one statement.
BOOL failWith(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Counts 100 ns steps from 1601. The start of 1970 becomes 116444736000000000, and 250 ns add 2
// steps, the rest being cut off. Times before 1601 become 0, since the result is unsigned.
uint64_t fileTimeFromTimespec(const struct timespec& ts) {
    constexpr int64_t k_SecondsFrom1601To1970 = 11644473600LL;
    int64_t seconds = static_cast<int64_t>(ts.tv_sec) + k_SecondsFrom1601To1970;
    if (seconds < 0) return 0;
    return static_cast<uint64_t>(seconds) * 10000000u + static_cast<uint64_t>(ts.tv_nsec) / 100u;
}

DWORD attributesOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means that no write bit is set for owner, group or others: mode 0444 is read-only,
    // 0644 is normal. It does not tell whether this process may write.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_NORMAL;
}

}  // namespace file_detail

// Builds the path one component at a time, each looked up in the folder resolved so far. With
// "data/maps" on disk, "Data\Maps\New.txt" becomes "data/maps/New.txt": the missing last name
// keeps its spelling, as needed for a file about to be created. Null gives an empty string.
std::string PATH_NativePath(const char* path) {
    if (!path) return {};
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    bool absolute = !s.empty() && s[0] == '/';
    bool trailing = !s.empty() && s.back() == '/';

    std::string result = absolute ? "/" : "";
    bool resolving = true;  // false once a component does not exist
    size_t pos = 0;
    while (pos < s.size()) {
        size_t end = s.find('/', pos);
        if (end == std::string::npos) end = s.size();
        std::string component = s.substr(pos, end - pos);
        pos = end + 1;
        // Repeated separators and the leading one yield empty components, which are dropped.
        if (component.empty()) continue;
        // "." and ".." are kept as written and not looked up. After the first missing component no
        // more lookups are made, as nothing below it can exist.
        if (resolving && component != "." && component != "..") {
            std::string found;
            if (findComponent(result, component, found))
                component = found;
            else
                resolving = false;
        }
        if (!result.empty() && result.back() != '/') result += '/';
        result += component;
    }
    if (trailing && !result.empty() && result.back() != '/') result += '/';
    if (result.empty() && !s.empty()) result = ".";
    return result;
}

// Judges the text alone, without looking at the disk: the name must be relative and have no ".."
// component. "maps/a.txt" passes, "maps/../a.txt" does not.
bool PATH_IsContainedName(const char* name) {
    if (!name || !*name) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (std::strchr(name, ':')) return false;  // drive letters and streams
    const char* p = name;
    while (*p) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        size_t n = static_cast<size_t>(end - p);
        // Only a component of exactly two dots is refused; "a..b" and "..." pass.
        if (n == 2 && p[0] == '.' && p[1] == '.') return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

namespace {

// The system's reason, as a message goes on: "read-only file system".
std::string Reason(int error) {
    std::string text = std::strerror(error);
    // The first letter is lowered unless a second capital follows, which keeps an abbreviation in
    // capitals intact.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

}  // namespace

// Tests without creating or opening anything. `why` must not be null; it is empty on success and
// otherwise holds a phrase for a message.
bool PATH_CanWriteFile(const char* nativePath, std::string* why) {
    why->clear();
    if (!nativePath || !*nativePath) {
        *why = "an empty path";
        return false;
    }
    struct stat st {};
    if (::stat(nativePath, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *why = "a folder";
            return false;
        }
        if (::access(nativePath, W_OK) != 0) {
            *why = Reason(errno);
            return false;
        }
        return true;
    }
    // The file does not exist yet, so its folder decides: "a.txt" is checked against ".", "/a.txt"
    // against "/".
    std::string folder(nativePath);
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = "its folder \"" + folder + (::stat(folder.c_str(), &st) == 0 ? "\" is a file" : "\" does not exist");
        return false;
    }
    // Making a new entry in a folder needs both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        *why = "its folder \"" + folder + "\" cannot be written in: " + Reason(errno);
        return false;
    }
    return true;
}

// Returns the open descriptor as the token for PATH_UnlockFolder, or -1. The folder must already
// exist; it is not created here.
int PATH_LockFolder(const char* path, uint32_t ulWaitMs) {
    if (!path || !*path) return -1;
    const std::string native = PATH_NativePath(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    // flock belongs to the open folder, not to the process: two holders in
    // one process exclude each other as two programs do. The wait is
    // bounded: a holder that never lets go (a program stopped in a
    // debugger) must not stop this one for good, nor keep a stop signal
    // from being seen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ulWaitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Only a lock held elsewhere is worth waiting for; another error ends the attempt at once.
        // With a wait of 0 the deadline has passed by the first refusal, so the lock is tried just
        // once.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return fd;
}

void PATH_UnlockFolder(int token) {
    // Lets the -1 of a failed PATH_LockFolder be passed in. The unlock comes before the close
    // because a descriptor inherited through fork would otherwise keep the lock alive.
    if (token < 0) return;
    ::flock(token, LOCK_UN);
    ::close(token);
}

std::FILE* CRT_fopen(const char* path, const char* mode) {
    if (!path || !mode) {
        // Failure is reported through errno, as fopen does, and not through SetLastError.
        errno = EINVAL;
        return nullptr;
    }
    std::string native = PATH_NativePath(path);
    return std::fopen(native.c_str(), mode);
}

// ---- Folders and file operations ------------------------------------------------------

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    if (!lpPathName) return failWith(ERROR_INVALID_PARAMETER);
    std::string native = PATH_NativePath(lpPathName);
    // Makes one level only, so the parent must exist. The process's umask takes bits away from
    // 0777.
    if (::mkdir(native.c_str(), 0777) != 0) {
        int err = errno;
        // An existing name is handled here because errnoToError would give ERROR_FILE_EXISTS for
        // it.
        return failWith(err == EEXIST ? ERROR_ALREADY_EXISTS : errnoToError(err, native));
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
    if (!lpPathName) return failWith(ERROR_INVALID_PARAMETER);
    std::string native = PATH_NativePath(lpPathName);
    if (::rmdir(native.c_str()) != 0) return failWith(errnoToError(errno, native));
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string native = PATH_NativePath(lpFileName);
    struct stat st;
    // stat follows links, so a link is described by its target, and a dangling one reads as not
    // found.
    if (::stat(native.c_str(), &st) != 0) {
        SetLastError(errnoToError(errno, native));
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributesOf(st);
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    if (!lpFileName) return failWith(ERROR_INVALID_PARAMETER);
    file_testing::FailureScript script;
    // A scripted failure is taken before the disk is touched and is looked up by the path as the
    // caller wrote it.
    if (takeScriptedFailure(file_testing::FileOp::Delete, lpFileName, &script)) return failWith(script.error);
    std::string native = PATH_NativePath(lpFileName);
    struct stat st;
    // lstat keeps a link to a folder apart from the folder itself: the link can be deleted here,
    // the folder cannot.
    if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return failWith(ERROR_ACCESS_DENIED);
    if (::unlink(native.c_str()) != 0) return failWith(errnoToError(errno, native));
    return TRUE;
}

// A rename; an existing target is replaced only when asked (atomically),
// else the move is refused.
static BOOL movePath(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, bool bReplace) {
    if (!lpExistingFileName || !lpNewFileName) return failWith(ERROR_INVALID_PARAMETER);
    file_testing::FailureScript script;
    if (takeScriptedFailure(file_testing::FileOp::Move, lpExistingFileName, &script)) return failWith(script.error);
    std::string from = PATH_NativePath(lpExistingFileName);
    std::string to = PATH_NativePath(lpNewFileName);
    struct stat st;
    // Checking the source first settles who is to blame later: once it is known to exist, ENOENT
    // from a rename is put down to the target's folder.
    if (::lstat(from.c_str(), &st) != 0) return failWith(errnoToError(errno, from));
    if (bReplace) {
        if (::lstat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return failWith(ERROR_ACCESS_DENIED);
        // rename() replaces the target atomically.
        if (::rename(from.c_str(), to.c_str()) != 0) return failWith(errnoToError(errno, errno == ENOENT ? to : from));
        return TRUE;
    }
    // Never replaces: a rename onto an existing name is refused atomically
    // where the file system can, else after a look.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
    int err = errno;
    // These mean that the file system or the kernel does not know RENAME_NOREPLACE. EINVAL also
    // comes from moving a folder into itself; the plain rename then fails the same way and its
    // error is reported.
    if (err == EINVAL || err == ENOSYS) {
        if (::lstat(to.c_str(), &st) == 0) return failWith(ERROR_ALREADY_EXISTS);
        if (::rename(from.c_str(), to.c_str()) == 0) return TRUE;
        err = errno;
    }
    if (err == EEXIST) return failWith(ERROR_ALREADY_EXISTS);
    return failWith(errnoToError(err, err == ENOENT ? to : from));
}

BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    return movePath(lpExistingFileName, lpNewFileName, false);
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    // Only the replace bit is looked at; other flags have no effect.
    return movePath(lpExistingFileName, lpNewFileName, (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0);
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    if (!lpExistingFileName || !lpNewFileName) return failWith(ERROR_INVALID_PARAMETER);
    std::string from = PATH_NativePath(lpExistingFileName);
    std::string to = PATH_NativePath(lpNewFileName);
    // Only a file is copied. The opens do not wait: a named pipe at either
    // end would wait for its other end for ever, and a device such as
    // /dev/zero would be copied until the disk is full.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return failWith(errnoToError(errno, from));
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return failWith(ERROR_ACCESS_DENIED);
    }
    // O_EXCL makes the check and the creation one step, so a file that appears in between is not
    // overwritten. Without it an existing target is emptied at the open.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (bFailIfExists ? O_EXCL : O_TRUNC);
    int out = ::open(to.c_str(), flags, 0666);
    if (out < 0) {
        // Translated before the close below, which could change errno.
        DWORD error = errnoToError(errno, to);
        ::close(in);
        return failWith(error);
    }
    char buffer[65536];
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) { error = ERROR_READ_FAULT; break; }
        if (n == 0) break;
        // A write may take less than it is given: if 4096 of 65536 bytes go out, the next round
        // starts at 4096 with 61440 left.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) { error = errnoToError(errno, to); break; }
            done += w;
        }
        // The break above leaves only the write loop; this one ends the copy.
        if (error != ERROR_SUCCESS) break;
    }
    ::close(in);
    // Some file systems report a failed write only at the close. An earlier error is kept, being
    // the first cause.
    if (::close(out) != 0 && error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
    if (error != ERROR_SUCCESS) {
        ::unlink(to.c_str());  // no half copy is left behind
        return failWith(error);
    }
    return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE) {
            SetLastError(errnoToError(errno, "."));
            return 0;
        }
        cwd.resize(cwd.size() * 2);
    }
    size_t n = std::strlen(cwd.data());
    // The two returns differ in meaning: too small a buffer gives the size needed with the
    // terminator, success gives the length without it. For "/home" a buffer of 5 returns 6, a
    // buffer of 6 returns 5.
    if (!lpBuffer || n + 1 > nBufferLength) return static_cast<DWORD>(n + 1);
    std::memcpy(lpBuffer, cwd.data(), n + 1);
    return static_cast<DWORD>(n);
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
    if (!lpPathName) return failWith(ERROR_INVALID_PARAMETER);
    std::string native = PATH_NativePath(lpPathName);
    // Changes the folder for the whole process, so relative paths in later calls start from here.
    if (::chdir(native.c_str()) != 0) return failWith(errnoToError(errno, native));
    return TRUE;
}

// ---- The user's folders -----------------------------------------------------------------

namespace {

// Works upward until a folder exists, then creates on the way back: with only "/a" there, "/a/b/c"
// makes "/a/b" and then "/a/b/c". A file in the way gives false.
bool makeFolders(const std::string& native) {
    struct stat st;
    if (::stat(native.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = parentOf(native);
    if (parent != native && parent != "." && parent != "/" && !makeFolders(parent)) return false;
    // EEXIST counts as success, since another program may have made the folder after the check
    // above.
    return ::mkdir(native.c_str(), 0777) == 0 || errno == EEXIST;
}

}  // namespace

// KOLM_DOCUMENTS takes precedence over HOME, and a variable set to nothing counts as unset. The
// folder need not exist. With neither variable the result is empty, which SHGetFolderPathA treats
// as failure.
std::string PATH_DocumentsFolder() {
    std::string folder;
    if (const char* documents = std::getenv("KOLM_DOCUMENTS"); documents && *documents) {
        folder = documents;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = std::string(home) + "/Documents";
    } else {
        return std::string();
    }
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return PATH_NativePath(folder.c_str());
}

HRESULT SHGetFolderPathA(void*, int csidl, HANDLE, DWORD, LPSTR pszPath) {
    if (!pszPath) return FILE_k_ShellFail;
    // Cleared first, so that each failure below leaves an empty string in the caller's buffer.
    pszPath[0] = 0;
    // The low byte names the folder; the flags, such as CSIDL_FLAG_CREATE, lie above it.
    if ((csidl & 0xFF) != CSIDL_PERSONAL) return FILE_k_ShellFail;
    const std::string native = PATH_DocumentsFolder();
    if (native.empty()) return FILE_k_ShellFail;
    struct stat st;
    bool present = ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!present && (csidl & CSIDL_FLAG_CREATE)) present = makeFolders(native);
    // A path of MAX_PATH characters would leave no room for the terminator.
    if (!present || native.size() >= MAX_PATH) return FILE_k_ShellFail;
    std::memcpy(pszPath, native.c_str(), native.size() + 1);
    return 0;
}

// ---- Finding files -------------------------------------------------------------------------

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string s(lpFileName);
    // Either separator splits the path: "save\*.sav" searches "save\" for "*.sav". Wildcards work
    // only in the last part; the folder is taken literally.
    size_t sep = s.find_last_of("/\\");
    std::string folder = sep == std::string::npos ? std::string(".") : s.substr(0, sep + 1);
    std::string pattern = sep == std::string::npos ? s : s.substr(sep + 1);
    std::string nativeFolder = PATH_NativePath(folder.c_str());
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    DIR* d = ::opendir(nativeFolder.c_str());
    if (!d) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d))
        if (std::strlen(e->d_name) < MAX_PATH && matchPattern(pattern.c_str(), e->d_name)) names.push_back(e->d_name);
    ::closedir(d);
    if (names.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Sorted so that a search gives the same order whatever order readdir delivers.
    std::sort(names.begin(), names.end(), lessNoCase);

    auto* find = new FindObject;
    for (const std::string& name : names) {
        WIN32_FIND_DATAA data{};
        std::string full = nativeFolder.back() == '/' ? nativeFolder + name : nativeFolder + "/" + name;
        struct stat st;
        if (::stat(full.c_str(), &st) != 0) continue;  // vanished or a dangling link
        data.dwFileAttributes = attributesOf(st);
        data.ftCreationTime = toFileTime(fileTimeFromTimespec(st.st_ctim));
        data.ftLastAccessTime = toFileTime(fileTimeFromTimespec(st.st_atim));
        data.ftLastWriteTime = toFileTime(fileTimeFromTimespec(st.st_mtim));
        // Folders keep the size of 0 that the initialisation gave them.
        if (!S_ISDIR(st.st_mode)) {
            uint64_t size = static_cast<uint64_t>(st.st_size);
            // The 64-bit size is split in two halves: 5368709120 bytes give 1 high and 1073741824
            // low.
            data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
            data.nFileSizeLow = static_cast<DWORD>(size);
        }
        std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
        find->entries.push_back(data);
    }
    // Names did match, but none could be examined, so the search ends as if nothing had been
    // found.
    if (find->entries.empty()) {
        delete find;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = find->entries[0];
    // Entry 0 has just been handed out, so FindNextFileA goes on with entry 1.
    find->next = 1;
    countOpen(+1);
    return KERNEL_RegisterHandle(find, closeFind);
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    auto* find = static_cast<FindObject*>(KERNEL_HandleObject(hFindFile, closeFind));
    if (!find || !lpFindFileData) return failWith(ERROR_INVALID_HANDLE);
    // The position stays at the end, so further calls give the same answer. The handle remains
    // open until FindClose.
    if (find->next >= find->entries.size()) return failWith(ERROR_NO_MORE_FILES);
    *lpFindFileData = find->entries[find->next++];
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
    // The lookup with closeFind comes first, so a handle it does not accept is refused here and
    // never reaches CloseHandle.
    if (!KERNEL_HandleObject(hFindFile, closeFind)) return failWith(ERROR_INVALID_HANDLE);
    return CloseHandle(hFindFile);
}
