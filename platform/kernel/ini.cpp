// The ini profile functions over text files. A file is parsed once and kept
// while it stays the same file on disk: every call looks at the file's
// identity (device, inode, size, times) and reads it again only when that
// changed, so a large settings file costs one read, not one per key.
#include "platform/kernel/detail/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/detail/file.h"

namespace {

std::mutex g_iniMutex;  // one call at a time, so that a write is never read half done; guards the cache too

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

struct IniFile {
    std::vector<std::string> lines;  // without their line ends
    bool present = false;
    std::string eol = "\r\n";
};

// What tells one state of a file on disk from another.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const Identity&) const = default;
};

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

Identity IdentityOf(const struct stat& st) {
    return Identity{st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

// The lines of a file's text. A line ends at CR LF, LF or CR alone; lines
// written back end as the file's first line did.
IniFile parse(const std::string& text) {
    IniFile ini;
    ini.present = true;
    bool eolSeen = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            ini.lines.push_back(text.substr(pos));
            break;
        }
        ini.lines.push_back(text.substr(pos, end - pos));
        size_t next = end + 1;
        const char* eol = "\n";
        if (text[end] == '\r') {
            eol = next < text.size() && text[next] == '\n' ? "\r\n" : "\r";
            if (eol[1]) ++next;
        }
        if (!eolSeen) ini.eol = eol;
        eolSeen = true;
        pos = next;
    }
    return ini;
}

IniFile load(const std::string& native, Identity* identity = nullptr) {
    IniFile ini;
    // Not waiting at the open: a named pipe in the file's place would wait
    // for a writer for ever. Only a file is read; anything else reads as a
    // missing file.
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ini;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ini;
    }
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    ini = parse(text);
    if (identity) *identity = IdentityOf(st);
    return ini;
}

// ---- The parsed files kept between calls ----
//
// A file's times change at the file system's tick, which can be coarse (two
// seconds on some): another program's write that keeps the size, made within
// the tick of the one read, leaves the identity as it was. So a copy read
// while the file was that young is used for no other call; the file is read
// again until its last change is older than that. A copy this process wrote
// is the file's text itself, and is kept at once.
constexpr int64_t k_TickNs = 2000000000;
// Settings files are few; past this many the least recently used goes.
constexpr size_t k_MostCachedFiles = 16;

struct Cached {
    Identity identity;
    bool trusted = false;
    uint64_t lastUse = 0;
    IniFile ini;
};

std::map<std::string, Cached> g_cache;
uint64_t g_useCount = 0;

int64_t WallClockNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

void Remember(const std::string& native, const Identity& identity, bool trusted, IniFile&& ini) {
    if (g_cache.size() >= k_MostCachedFiles && !g_cache.count(native)) {
        auto oldest = g_cache.begin();
        for (auto it = g_cache.begin(); it != g_cache.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        g_cache.erase(oldest);
    }
    Cached& entry = g_cache[native];
    entry.identity = identity;
    entry.trusted = trusted;
    entry.lastUse = ++g_useCount;
    entry.ini = std::move(ini);
}

// The parsed file, from the cache while the file on disk is the one it was
// read from, else read now (and kept). A missing file, or anything that is
// not a file, reads as an empty one that is not present. Called with the
// mutex held; the reference lasts until the next call.
IniFile& Current(const std::string& native) {
    static IniFile s_absent;
    struct stat st;
    if (::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        auto it = g_cache.find(native);
        if (it != g_cache.end() && it->second.trusted && it->second.identity == IdentityOf(st)) {
            it->second.lastUse = ++g_useCount;
            return it->second.ini;
        }
    }
    Identity identity;
    IniFile ini = load(native, &identity);
    if (!ini.present) {
        g_cache.erase(native);
        s_absent = IniFile{};
        return s_absent;
    }
    const int64_t young = WallClockNs() - k_TickNs;
    const bool trusted = identity.modifiedNs < young && identity.changedNs < young;
    Remember(native, identity, trusted, std::move(ini));
    return g_cache[native].ini;
}

// The name of a section header line, or false when the line is none.
bool sectionName(const std::string& line, std::string_view& name) {
    std::string_view s = trim(line);
    if (s.empty() || s.front() != '[') return false;
    s.remove_prefix(1);
    size_t close = s.find(']');
    name = trim(close == std::string_view::npos ? s : s.substr(0, close));
    return true;
}

// The key and value of a key line ("key = value"), or false.
bool keyLine(const std::string& line, std::string_view& key, std::string_view& value) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = trim(std::string_view(line).substr(0, eq));
    value = trim(std::string_view(line).substr(eq + 1));
    return true;
}

// [first, last) line range of the section's body; first is npos when absent.
void findSection(const IniFile& ini, std::string_view section, size_t& header, size_t& end) {
    header = std::string::npos;
    end = ini.lines.size();
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        std::string_view name;
        if (!sectionName(ini.lines[i], name)) continue;
        if (header != std::string::npos) {
            end = i;
            return;
        }
        if (equalsNoCase(name, section)) header = i;
    }
}

size_t findKey(const IniFile& ini, size_t header, size_t end, std::string_view key) {
    for (size_t i = header + 1; i < end; ++i) {
        std::string_view k, v;
        if (keyLine(ini.lines[i], k, v) && equalsNoCase(k, key)) return i;
    }
    return std::string::npos;
}

DWORD copyOut(std::string_view value, LPSTR out, DWORD nSize) {
    if (!out || nSize == 0) return 0;
    size_t n = value.size() < nSize - 1 ? value.size() : nSize - 1;
    if (n) std::memcpy(out, value.data(), n);
    out[n] = 0;
    return static_cast<DWORD>(n);
}

// The file's text: every line with the file's line end.
std::string render(const IniFile& ini) {
    std::string text;
    for (const std::string& line : ini.lines) {
        text += line;
        text += ini.eol;
    }
    return text;
}

// The new text goes to a file beside the old one, which it replaces only
// once it is written whole: a write that fails (a full disk) or a program
// that dies half way leaves the user's settings as they were.
bool save(const std::string& native, const std::string& text) {
    // A link is followed, so that the file it names is the one replaced; a
    // file that cannot be written, or that is no file, is left alone.
    std::string target = native;
    struct stat st;
    if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(native.c_str(), nullptr);
        if (!resolved) return false;
        target = resolved;
        std::free(resolved);
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;
    auto writeAll = [&text](int fd) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return ::close(fd) == 0 && done == text.size();
    };
    const std::string temporary = target + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        // A folder that takes no new file, with a file in it that may be
        // written: the file is written in place.
        if (!exists || (errno != EACCES && errno != EPERM)) return false;
        fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
        return fd >= 0 && writeAll(fd);
    }
    if (exists) ::fchmod(fd, st.st_mode & 07777);
    bool ok = writeAll(fd);
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
    std::string_view fallback = lpDefault ? std::string_view(lpDefault) : std::string_view();
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) fallback.remove_suffix(1);
    // The enumeration forms (null section or key) are not offered.
    if (!lpAppName || !lpKeyName || !lpFileName) return copyOut({}, lpReturnedString, nSize);

    std::lock_guard<std::mutex> lock(g_iniMutex);
    const IniFile& ini = Current(PATH_NativePath(lpFileName));
    size_t header, end;
    findSection(ini, lpAppName, header, end);
    if (header == std::string::npos) return copyOut(fallback, lpReturnedString, nSize);
    size_t line = findKey(ini, header, end, trim(lpKeyName));
    if (line == std::string::npos) return copyOut(fallback, lpReturnedString, nSize);
    std::string_view key, value;
    keyLine(ini.lines[line], key, value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return copyOut(value, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
    char text[32];
    if (GetPrivateProfileStringA(lpAppName, lpKeyName, "", text, sizeof text, lpFileName) == 0)
        return static_cast<UINT>(nDefault);
    const char* p = text;
    while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) base = 16, p += 2;
    else if (p[0] == '0' && (p[1] == 'o' || p[1] == 'O')) base = 8, p += 2;
    else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) base = 2, p += 2;
    UINT value = 0;
    for (;; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9') digit = static_cast<unsigned>(*p - '0');
        else if (*p >= 'a' && *p <= 'f') digit = static_cast<unsigned>(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F') digit = static_cast<unsigned>(*p - 'A' + 10);
        else break;
        if (digit >= base) break;
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName || !lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_iniMutex);
    const std::string native = PATH_NativePath(lpFileName);
    // Changed in a copy, which the cache keeps once it is written; a write
    // that fails drops the cached copy, so that the next call reads the
    // file as it was left.
    IniFile ini = Current(native);
    size_t header, end;
    findSection(ini, lpAppName, header, end);

    if (!lpKeyName) {  // remove the whole section
        if (header == std::string::npos) return TRUE;
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(header),
                        ini.lines.begin() + static_cast<std::ptrdiff_t>(end));
    } else if (header == std::string::npos) {
        if (!lpString) return TRUE;
        ini.lines.push_back(std::string("[") + lpAppName + "]");
        ini.lines.push_back(std::string(trim(lpKeyName)) + "=" + lpString);
    } else {
        size_t line = findKey(ini, header, end, trim(lpKeyName));
        if (!lpString) {
            if (line == std::string::npos) return TRUE;
            ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(line));
        } else if (line != std::string::npos) {
            std::string_view key, value;
            keyLine(ini.lines[line], key, value);
            ini.lines[line] = std::string(key) + "=" + lpString;
        } else {
            size_t at = end;  // after the section's last line that is not blank
            while (at > header + 1 && trim(ini.lines[at - 1]).empty()) --at;
            ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at),
                             std::string(trim(lpKeyName)) + "=" + lpString);
        }
    }
    const std::string text = render(ini);
    if (!save(native, text)) {
        g_cache.erase(native);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat st;
    if (::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Parsed from the text written, so that it reads as the file would
        // (a value may hold a line end of its own).
        Remember(native, IdentityOf(st), true, parse(text));
    } else {
        g_cache.erase(native);
    }
    return TRUE;
}
