// The user profile: its file, its write completed by an alertable wait, and
// the achievement texts.
#include "engine/game/saveload/detail/SAL_Profile.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/saveload/detail/SAL_Paths.h"
#include "engine/foundation/text/TXT.h"

// Keeps achievements and settings blocks in memory and mirrors them in one file of fixed size;
// achievement texts are read once, at construction, from an .xlast file. A change packs the whole
// state into a buffer and starts an overlapped write to a ".tmp" file. ProfileWriteDone then runs
// during an alertable wait of the thread that started the write, and renames the file over the
// profile. m_hPendingWrite ties this together: while it holds a real handle, a write is under way,
// and reading, writing again and destruction wait for it first.
const char* const SAL_k_AchievementLocales[SAL_k_TextLanguages] = {
    "en-US", "ja-JP", "de-DE", "fr-FR", "es-ES", "it-IT", "ko-KR",
    "zh-CHT", "pt-PT", "?????", "pl-PL", "ru-RU", "?????", "?????"};

namespace {

constexpr size_t k_ProfileNotFound = static_cast<size_t>(-1);
// One unit of each text cell is kept for the terminator.
constexpr uint32_t k_ProfileMaxTextChars = SAL_k_TextChars - 1;

// The first place at or after `from` where the ASCII pattern appears in the
// text, never looking past its end.
size_t ProfileFind(const char16_t* t, size_t n, size_t from, const char* pattern) {
    const size_t m = std::strlen(pattern);
    // The test of from against n comes before the subtraction, which would wrap round for a start
    // past the end.
    if (m == 0 || from >= n || m > n - from) return k_ProfileNotFound;
    for (size_t i = from; i + m <= n; ++i) {
        size_t k = 0;
        while (k < m && t[i + k] == static_cast<unsigned char>(pattern[k])) ++k;
        if (k == m) return i;
    }
    return k_ProfileNotFound;
}

// The decimal number at `at` (an optional minus sign, at most nine digits);
// -1 when there is none.
long ProfileNumberAt(const char16_t* t, size_t n, size_t at) {
    bool negative = false;
    if (at < n && t[at] == u'-') {
        negative = true;
        ++at;
    }
    long value = 0;
    int digits = 0;
    // Nine digits stop at 999999999, which fits a 32-bit long; a tenth digit is left unread.
    while (at < n && digits < 9 && t[at] >= u'0' && t[at] <= u'9') {
        value = value * 10 + (t[at] - u'0');
        ++at;
        ++digits;
    }
    if (digits == 0) return -1;
    return negative ? -value : value;
}

long ProfileNumberAfter(const char16_t* t, size_t n, size_t from, const char* pattern) {
    const size_t at = ProfileFind(t, n, from, pattern);
    return at == k_ProfileNotFound ? -1 : ProfileNumberAt(t, n, at + std::strlen(pattern));
}

// The top byte is widened to unsigned before its shift, since a byte of 0x80 or more would
// otherwise run into the sign bit of an int.
uint32_t ProfileReadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

void ProfileWriteDone(DWORD dwError, DWORD dwBytes, LPOVERLAPPED pstOverlapped) {
    // WriteFileEx leaves hEvent to its caller, so WriteProfileFile uses it to hand over the
    // profile.
    auto* profile = static_cast<w32::SAL_cl_Profile*>(pstOverlapped->hEvent);
    HANDLE file = profile->m_hPendingWrite;
    char temporary[MAX_PATH + 4];
    std::snprintf(temporary, sizeof(temporary), "%s.tmp", profile->m_szProfilePath);
    // The data is flushed before the rename, so that the profile's name does not come to stand for
    // contents that have not reached the disk.
    bool ok = dwError == ERROR_SUCCESS && dwBytes == SAL_k_ProfileFileBytes && FlushFileBuffers(file);
    CloseHandle(file);
    // The profile file is replaced whole or not at all.
    if (ok) ok = MoveFileExA(temporary, profile->m_szProfilePath, MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!ok) DeleteFileA(temporary);
    // Reached on success and failure alike: WaitForWrite loops until it sees this value. A failed
    // write is therefore not reported to anyone waiting.
    profile->m_hPendingWrite = INVALID_HANDLE_VALUE;
}

}  // namespace

// ---- The base class -----------------------------------------------------------------

void* SAL_cl_BaseProfile::operator new(size_t ulSize) { return MEM_fn_pvAlloc(static_cast<uint32_t>(ulSize)); }
void SAL_cl_BaseProfile::operator delete(void* pv) { MEM_fn_vFree(pv); }
SAL_cl_BaseProfile::~SAL_cl_BaseProfile() = default;
void SAL_cl_BaseProfile::Relocate() {}
void SAL_cl_BaseProfile::Fixed6() {}

// ---- The profile of this platform --------------------------------------------------------

namespace w32 {

SAL_cl_Profile::SAL_cl_Profile() : m_szUserName{}, m_aucAchievements{}, m_szProfilePath{} {
    std::memset(m_astSettings, 0, sizeof(m_astSettings));
    std::memset(m_aucWriteBuffer, 0, sizeof(m_aucWriteBuffer));
    std::memset(&m_stOverlapped, 0, sizeof(m_stOverlapped));
    SAL_fn_vGetUserName(m_szUserName);
    char folder[MAX_PATH];
    // Using >= leaves room for the terminator when folder and user name are joined below.
    if (!SAL_fn_bGetSaveFolder(folder) || std::strlen(folder) + std::strlen(m_szUserName) >= MAX_PATH)
        std::strcpy(folder, "SavedGame\\");
    else
        SAL_fn_vCreateFolders(folder);
    std::strcpy(m_szProfilePath, folder);
    std::strcat(m_szProfilePath, m_szUserName);
    // Must be set before ReadProfileFile, which first waits for a pending write and would loop on
    // an uninitialised handle.
    m_hPendingWrite = INVALID_HANDLE_VALUE;
    m_ulOwnerThread = GetCurrentThreadId();
    LoadAchievementTexts();
    // The result is not needed: without a usable file the profile stays in the zeroed state set
    // above.
    ReadProfileFile();
}

// A running write still uses the buffer and the OVERLAPPED record inside this object, so the
// memory may not go before it completes.
SAL_cl_Profile::~SAL_cl_Profile() { WaitForWrite(); }

void SAL_cl_Profile::Relocate() {
    // The record of a write carries the profile itself.
    MEM_fn_vRelocatePointer(&m_stOverlapped.hEvent);
}

void SAL_cl_Profile::WaitForWrite() {
    while (m_hPendingWrite != INVALID_HANDLE_VALUE) SleepEx(0, TRUE);
}

void SAL_cl_Profile::GetUserName(char* szDestination) {
    std::memcpy(szDestination, m_szUserName, std::strlen(m_szUserName) + 1);
}

bool SAL_cl_Profile::IsWriteFinished() {
    if (m_hPendingWrite == INVALID_HANDLE_VALUE) return true;
    // A zero-length alertable sleep lets a completed write run its routine without blocking.
    // Polling from the thread that started the write is thus what brings it to its end.
    SleepEx(0, TRUE);
    return m_hPendingWrite == INVALID_HANDLE_VALUE;
}

bool SAL_cl_Profile::SetAchievement(uint32_t ulIndex) {
    if (ulIndex >= SAL_k_Achievements) return false;
    // The flag stays set in memory even if the write cannot be started. A true result means the
    // write was started, not that the file was replaced.
    m_aucAchievements[ulIndex] = 1;
    return WriteProfileFile();
}

uint8_t SAL_cl_Profile::GetAchievement(uint32_t ulIndex, bool bReload) {
    if (ulIndex >= SAL_k_Achievements) return 0;
    // Reloading replaces all achievements and settings in memory with those of the file, not just
    // the one asked for.
    if (bReload && !ReadProfileFile()) return 0;
    return m_aucAchievements[ulIndex];
}

void SAL_cl_Profile::GetAchievementText(uint32_t ulIndex, uint32_t ulKind, char16_t* wszDestination) {
    // Languages count from 1: language 1 reads row 0 of the texts, the "en-US" one.
    const int32_t language = LOC_fn_lGetLanguage();
    if (ulIndex >= SAL_k_Achievements || ulKind >= SAL_k_TextKinds || language < 1 ||
        language > static_cast<int32_t>(SAL_k_TextLanguages)) {
        wszDestination[0] = 0;
        return;
    }
    const char16_t* text = m_awcTexts[language - 1][ulIndex][ulKind];
    std::memcpy(wszDestination, text, (SAL_fn_ulTextLength(text) + 1) * sizeof(char16_t));
}

bool SAL_cl_Profile::StoreSettings(const void* pvSource, uint32_t ulLength, uint32_t ulBlock) {
    if (ulBlock >= SAL_k_SettingsBlocks || ulLength > SAL_k_SettingsBytes) return false;
    // Only the first ulLength bytes change. After storing 100 bytes and then 40, bytes 40 to 99
    // still hold the older data and go to the file as well; ulLength tells what counts.
    if (ulLength) std::memcpy(m_astSettings[ulBlock].aucData, pvSource, ulLength);
    m_astSettings[ulBlock].ulLength = ulLength;
    return WriteProfileFile();
}

bool SAL_cl_Profile::CheckSettingsLength(uint32_t ulLength, uint32_t ulBlock) {
    return ulBlock < SAL_k_SettingsBlocks && ReadProfileFile() && m_astSettings[ulBlock].ulLength == ulLength;
}

bool SAL_cl_Profile::LoadSettings(void* pvDestination, uint32_t* pulLength, uint32_t ulBlock) {
    if (ulBlock >= SAL_k_SettingsBlocks || !ReadProfileFile()) return false;
    *pulLength = m_astSettings[ulBlock].ulLength;
    // The destination must have room for the stored length, which can be as much as
    // SAL_k_SettingsBytes; pulLength is only an output and is not read as a capacity.
    if (*pulLength) std::memcpy(pvDestination, m_astSettings[ulBlock].aucData, *pulLength);
    return true;
}

bool SAL_cl_Profile::ReadProfileFile() {
    // A write in progress must be renamed into place first, or the older file would be read back
    // over newer values in memory.
    WaitForWrite();
    HANDLE file = CreateFileA(m_szProfilePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    DWORD got = 0;
    uint8_t image[SAL_k_ProfileFileBytes];
    const bool whole = size == SAL_k_ProfileFileBytes && high == 0 &&
                       ReadFile(file, image, SAL_k_ProfileFileBytes, &got, nullptr) && got == SAL_k_ProfileFileBytes;
    CloseHandle(file);
    // A missing or wrongly sized file leaves the values in memory untouched, unlike the bad length
    // below, which clears them.
    if (!whole) return false;
    const uint8_t* p = image + SAL_k_Achievements;
    // Every length is checked before anything is copied, so a bad last block cannot leave the
    // profile half loaded. LoadSettings relies on this bound when it copies.
    for (uint32_t b = 0; b < SAL_k_SettingsBlocks; ++b, p += SAL_k_SettingsBytes + 4) {
        if (ProfileReadU32(p + SAL_k_SettingsBytes) > SAL_k_SettingsBytes) {
            // A damaged file counts as no file: the profile is cleared.
            std::memset(m_aucAchievements, 0, sizeof(m_aucAchievements));
            std::memset(m_astSettings, 0, sizeof(m_astSettings));
            return false;
        }
    }
    for (uint32_t i = 0; i < SAL_k_Achievements; ++i) m_aucAchievements[i] = image[i] != 0;
    p = image + SAL_k_Achievements;
    for (uint32_t b = 0; b < SAL_k_SettingsBlocks; ++b, p += SAL_k_SettingsBytes + 4) {
        std::memcpy(m_astSettings[b].aucData, p, SAL_k_SettingsBytes);
        m_astSettings[b].ulLength = ProfileReadU32(p + SAL_k_SettingsBytes);
    }
    return true;
}

bool SAL_cl_Profile::WriteProfileFile() {
    // The buffer and the OVERLAPPED record belong to the earlier write until it completes; filling
    // them sooner would change data still being written.
    WaitForWrite();
    uint8_t* p = m_aucWriteBuffer;
    std::memcpy(p, m_aucAchievements, SAL_k_Achievements);
    p += SAL_k_Achievements;
    for (const SAL_st_SettingsBlock& block : m_astSettings) {
        std::memcpy(p, block.aucData, SAL_k_SettingsBytes);
        p += SAL_k_SettingsBytes;
        // Least significant byte first, as ProfileReadU32 expects: a length of 300 (0x012C) is
        // stored as 2C 01 00 00.
        for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(block.ulLength >> (8 * i));
    }
    SAL_fn_vCreateFolders(m_szProfilePath);
    std::memset(&m_stOverlapped, 0, sizeof(m_stOverlapped));
    m_stOverlapped.hEvent = this;
    char temporary[MAX_PATH + 4];
    std::snprintf(temporary, sizeof(temporary), "%s.tmp", m_szProfilePath);
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Stored before the write starts, because ProfileWriteDone takes the handle to flush and close
    // from here.
    m_hPendingWrite = file;
    // If the write does not start, no completion routine will run, so the handle and the temporary
    // file are cleaned up here.
    if (!WriteFileEx(file, m_aucWriteBuffer, SAL_k_ProfileFileBytes, &m_stOverlapped, &ProfileWriteDone)) {
        m_hPendingWrite = INVALID_HANDLE_VALUE;
        CloseHandle(file);
        DeleteFileA(temporary);
        return false;
    }
    // A frame worker (the AI task's achievements) may never wait alertably
    // again, and no other thread's wait runs its completion: the write it
    // started is finished here, or the profile's destructor would wait for
    // ever.
    if (GetCurrentThreadId() != m_ulOwnerThread) WaitForWrite();
    return true;
}

void SAL_cl_Profile::LoadAchievementTexts() {
    std::memset(m_awcTexts, 0, sizeof(m_awcTexts));
    // The folder of the bigfile, or the current one.
    char pattern[MAX_PATH];
    const char* bigfile = BIG_g_pstReader ? BIG_g_pstReader->m_szFileName : "";
    const char* slash = nullptr;
    for (const char* c = bigfile; *c && c < bigfile + BIG_k_PathChars; ++c)
        if (*c == '\\' || *c == '/') slash = c;
    // The length up to and including the last separator: "data\x.big" gives 5. Without a separator
    // it is 0, and the search runs in the current folder.
    const size_t folder = slash ? static_cast<size_t>(slash - bigfile) + 1 : 0;
    if (folder + sizeof("*.xlast") > sizeof(pattern)) return;
    std::memcpy(pattern, bigfile, folder);
    std::strcpy(pattern + folder, "*.xlast");
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) return;
    bool found = false;
    // Takes the first match that is not a directory; if several files match, the order of the
    // search decides.
    do {
        found = !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    } while (!found && FindNextFileA(find, &data));
    FindClose(find);
    if (!found || folder + std::strlen(data.cFileName) + 1 > sizeof(pattern)) return;
    std::strcpy(pattern + folder, data.cFileName);

    HANDLE file = CreateFileA(pattern, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    if (high != 0 || size == INVALID_FILE_SIZE || size < 2) {
        CloseHandle(file);
        return;
    }
    auto* bytes = static_cast<uint8_t*>(MEM_fn_pvAlloc(size));
    DWORD got = 0;
    const bool whole = ReadFile(file, bytes, size, &got, nullptr) && got == size;
    CloseHandle(file);
    if (whole) {
        // UTF-16, little-endian; an odd last byte is no character.
        const size_t units = size / 2;
        auto* text = static_cast<char16_t*>(MEM_fn_pvAlloc(static_cast<uint32_t>(units * sizeof(char16_t))));
        for (size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        ParseAchievementTexts(text, units);
        MEM_fn_vFree(text);
    }
    MEM_fn_vFree(bytes);
}

void SAL_cl_Profile::ParseAchievementTexts(const char16_t* t, size_t n) {
    static const char* const k_StringIdKeys[SAL_k_TextKinds] = {"titleStringId=\"", "descriptionStringId=\"",
                                                                "unachievedStringId=\""};
    size_t from = 1;
    for (;;) {
        const size_t at = ProfileFind(t, n, from, "Achievement clsid=\"{");
        if (at == k_ProfileNotFound) break;
        from = at + 1;
        // The search starts past the opening of clsid, whose own ending id=" would otherwise match
        // the pattern.
        const long id = ProfileNumberAfter(t, n, at + 21, "id=\"");
        if (id < 1 || id > static_cast<long>(SAL_k_Achievements)) continue;
        for (uint32_t kind = 0; kind < SAL_k_TextKinds; ++kind) {
            const long stringId = ProfileNumberAfter(t, n, at, k_StringIdKeys[kind]);
            char key[64];
            // The text entry is found by the end of its own clsid and its id: string 12 looks for
            // }" id="12" friendlyName=" from the start of the file, so entries may stand before or
            // after the achievements.
            std::snprintf(key, sizeof(key), "}\" id=\"%ld\" friendlyName=\"", stringId);
            const size_t entry = ProfileFind(t, n, 0, key);
            for (uint32_t language = 0; language < SAL_k_TextLanguages; ++language) {
                char16_t* out = m_awcTexts[language][id - 1][kind];
                out[0] = 0;
                if (entry == k_ProfileNotFound) continue;
                size_t end = ProfileFind(t, n, entry, "</LocalizedString>");
                if (end == k_ProfileNotFound) end = n;
                char open[64];
                std::snprintf(open, sizeof(open), "<Translation locale=\"%s\">", SAL_k_AchievementLocales[language]);
                const size_t translation = ProfileFind(t, n, entry, open);
                // A translation beyond the end of this entry belongs to a later string; the cell
                // then stays empty.
                if (translation == k_ProfileNotFound || translation >= end) continue;
                const size_t start = translation + std::strlen(open);
                const size_t stop = ProfileFind(t, n, start, "</Translation>");
                size_t count = stop == k_ProfileNotFound ? k_ProfileMaxTextChars : stop - start;
                if (count > k_ProfileMaxTextChars) count = k_ProfileMaxTextChars;
                // Without a closing tag the count above is the full cell size, so it is also held
                // to what remains of the text.
                if (count > n - start) count = n - start;
                std::memcpy(out, t + start, count * sizeof(char16_t));
                out[count] = 0;
            }
        }
    }
}

}  // namespace w32
