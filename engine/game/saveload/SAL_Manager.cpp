// The save and load manager: the list of saves, their files and texts.
#include "engine/game/saveload/detail/SAL_Manager.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/game/saveload/detail/SAL_Paths.h"
#include "engine/game/saveload/detail/SAL_Profile.h"
#include "engine/game/saveload/detail/SAL_SaveFile.h"
#include "engine/foundation/text/TXT.h"

// Keeps the list of saved games and turns a save's name into a file path for the calls that date,
// read, write and delete it. A scan of the save folder fills the list with names read from inside
// the files, and the other calls address a save by its index in that list or by name. Indexes hold
// only until the list changes, since a deletion moves entries and a new scan rebuilds it. Names,
// texts and the manager itself live on the engine heap, so a compaction must pass through the
// relocation methods, from the global pointer down to the single names.
SAL_cl_BaseSaveAndLoadManager* SAL_g_pSaveAndLoadManager = nullptr;

namespace {

constexpr uint32_t k_ManagerTextChars = 32;   // date and time texts

// Returns a zeroed block of 32 characters (64 bytes) that the manager does not keep, so it is the
// caller's to free. The zero fill makes it a valid empty text when nothing is formatted into it.
char16_t* ManagerNewText() {
    auto* text = static_cast<char16_t*>(MEM_fn_pvAlloc(k_ManagerTextChars * sizeof(char16_t)));
    std::memset(text, 0, k_ManagerTextChars * sizeof(char16_t));
    return text;
}

char16_t* ManagerCopyName(const char16_t* wszName) {
    // The 1 added is the terminator, so the copy takes it over from the source: a name of 5
    // characters takes 6, or 12 bytes.
    const uint32_t n = SAL_fn_ulTextLength(wszName) + 1;
    auto* copy = static_cast<char16_t*>(MEM_fn_pvAlloc(n * sizeof(char16_t)));
    std::memcpy(copy, wszName, n * sizeof(char16_t));
    return copy;
}

// Exact comparison, in which case counts. The terminator is tested after equality, so reaching it
// means that both texts end here.
bool ManagerSameText(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (!*a) return true;
    }
}

// File names compare without regard to ASCII case, as the file layer finds them.
bool ManagerSameFileName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // Only A to Z are folded ('K', 75, becomes 'k', 107); any other byte must match exactly.
        const char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
        if (x != y) return false;
        if (!x) return true;
    }
}

// The last write of a file as UTC file time; zero when it is gone. A save's
// name may hold '*' or '?', which the search takes as patterns: only the
// file of that very name counts.
FILETIME ManagerLastWrite(const char* szPath) {
    const char* name = szPath;
    // The search reports bare file names, so only the part after the last separator can be
    // compared with them.
    for (const char* c = szPath; *c; ++c)
        if (*c == '\\' || *c == '/') name = c + 1;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(szPath, &data);
    if (find == INVALID_HANDLE_VALUE) return FILETIME{0, 0};
    FILETIME time{0, 0};
    do {
        if (ManagerSameFileName(data.cFileName, name)) {
            time = data.ftLastWriteTime;
            break;
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return time;
}

}  // namespace

// ---- The base class -----------------------------------------------------------------

void* SAL_cl_BaseSaveAndLoadManager::operator new(size_t ulSize) {
    // Objects of this class come from the engine heap, which is why their addresses can change and
    // the relocation step must follow them.
    return MEM_fn_pvAlloc(static_cast<uint32_t>(ulSize));
}
void SAL_cl_BaseSaveAndLoadManager::operator delete(void* pv) { MEM_fn_vFree(pv); }

// The profile slots start out null because the destructor and the relocation walk the whole array,
// filled or not.
SAL_cl_BaseSaveAndLoadManager::SAL_cl_BaseSaveAndLoadManager()
    : m_lCurrentProfile(-1), m_apProfiles{}, m_lDataSize(0), m_awcText0{}, m_awcText1{}, m_awcText2{}, m_awcText3{} {}

SAL_cl_BaseSaveAndLoadManager::~SAL_cl_BaseSaveAndLoadManager() {
    for (SAL_cl_BaseProfile*& profile : m_apProfiles) {
        delete profile;
        profile = nullptr;
    }
}

void SAL_cl_BaseSaveAndLoadManager::RelocateBaseFields() {
    for (SAL_cl_BaseProfile*& profile : m_apProfiles) {
        // The slot is brought up to date first; the calls after it then work on the profile's
        // current address.
        MEM_fn_vRelocate(profile);
        if (profile && MEM_fn_bShouldFollow(profile) && MEM_fn_bBeginRelocation(profile)) profile->Relocate();
    }
}

void SAL_cl_BaseSaveAndLoadManager::Relocate() { RelocateBaseFields(); }

int32_t SAL_cl_BaseSaveAndLoadManager::SetDataSize(int32_t lSize) {
    // A size that is too large is refused with the negated capacity, and the previous size stays.
    if (lSize > static_cast<int32_t>(SAL_k_DataArea)) return -static_cast<int32_t>(SAL_k_DataArea);
    m_lDataSize = lSize;
    return 0;
}

int32_t SAL_cl_BaseSaveAndLoadManager::GetDataSize() { return m_lDataSize; }

int32_t SAL_cl_BaseSaveAndLoadManager::SetSaveTexts(const char16_t* wsz0, const char16_t* wsz1, const char16_t* wsz2,
                                                    const char16_t* wsz3) {
    const char16_t* texts[4] = {wsz0, wsz1, wsz2, wsz3};
    char16_t* fields[4] = {m_awcText0, m_awcText1, m_awcText2, m_awcText3};
    // Each field keeps its terminator and one character more than the
    // longest text it takes.
    for (int i = 0; i < 4; ++i)
        if (SAL_fn_ulTextLength(texts[i]) > SAL_k_SaveTextChars[i] - 2) return SAL_k_TextTooLong0 - i;
    for (int i = 0; i < 4; ++i) {
        const uint32_t n = SAL_fn_ulTextLength(texts[i]);
        if (n) std::memcpy(fields[i], texts[i], n * sizeof(char16_t));
        fields[i][n] = 0;
    }
    return 0;
}

// ---- The manager of this platform ----------------------------------------------------------

namespace w32 {

SAL_cl_SaveAndLoadManager::SAL_cl_SaveAndLoadManager() : m_szSaveFolder{}, m_ucEnumerated(0), m_stNames{} {
    // The base constructor has already cleared the profile slots, so the profile created in here
    // stays in slot 0.
    InitSaveFolder();
}

SAL_cl_SaveAndLoadManager::~SAL_cl_SaveAndLoadManager() {
    // The names go before the array that holds their pointers. The base destructor then deletes
    // the profiles.
    ForgetSaves();
    BAS_fn_vFreeArray(&m_stNames);
}

void SAL_cl_SaveAndLoadManager::InitSaveFolder() {
    m_ucEnumerated = 0;
    BAS_fn_vInitArray(&m_stNames);
    if (!SAL_fn_bGetSaveFolder(m_szSaveFolder)) {
        const DWORD n = GetCurrentDirectoryA(MAX_PATH, m_szSaveFolder);
        // The sizeof is 12 with its terminator, so a current directory of up to 248 characters
        // fits into MAX_PATH (260). For a longer one the call returns the size it needs, which
        // also ends in the relative folder.
        if (n == 0 || n + sizeof("\\SavedGame\\") > MAX_PATH)
            std::strcpy(m_szSaveFolder, "SavedGame\\");
        else
            std::strcat(m_szSaveFolder, "\\SavedGame\\");
    }
    m_apProfiles[0] = new SAL_cl_Profile();
}

void SAL_cl_SaveAndLoadManager::Relocate() {
    RelocateBaseFields();
    // The array's block must be followed before its data pointer is fetched, or the loop would
    // walk the old place. Names hold no pointers, so nothing more is done for them once their
    // relocation has begun.
    BAS_fn_vRelocateArrayData(&m_stNames);
    char16_t** names = BAS_fn_pGetData(&m_stNames);
    for (uint32_t i = 0; i < m_stNames.m_ulCount; ++i) {
        MEM_fn_vRelocate(names[i]);
        if (names[i] && MEM_fn_bShouldFollow(names[i])) MEM_fn_bBeginRelocation(names[i]);
    }
}

// szOut must have room for MAX_PATH characters; it is untouched when the result is false.
bool SAL_cl_SaveAndLoadManager::SavePath(const char16_t* wszName, char* szOut) const {
    char narrow[SAL_k_MaxNameBytes];
    if (!SAL_fn_bNarrowSaveName(wszName, narrow, sizeof(narrow))) return false;
    // The sizeof counts the extension and the terminator, 5 in all: with a folder of 200
    // characters a name of 55 just fits, one of 56 is refused.
    if (std::strlen(m_szSaveFolder) + std::strlen(narrow) + sizeof(".KPX") > MAX_PATH) return false;
    std::strcpy(szOut, m_szSaveFolder);
    std::strcat(szOut, narrow);
    std::strcat(szOut, ".KPX");
    return true;
}

void SAL_cl_SaveAndLoadManager::AddName(const char16_t* wszName) {
    // A name already listed is not added again, so saving over an existing save keeps one entry.
    // The list owns the copy made here.
    if (FindSave(wszName) >= 0) return;
    char16_t* copy = ManagerCopyName(wszName);
    BAS_fn_ulPushValue(&m_stNames, &copy);
}

int32_t SAL_cl_SaveAndLoadManager::EnumerateSaves() {
    // The list is rebuilt: enumerating twice lists each save once.
    ForgetSaves();
    char pattern[MAX_PATH];
    if (std::strlen(m_szSaveFolder) + sizeof("*.KPX") <= MAX_PATH) {
        std::strcpy(pattern, m_szSaveFolder);
        std::strcat(pattern, "*.KPX");
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA(pattern, &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                // A continue in this do-while still evaluates the condition below, so a skipped
                // entry moves on to the next file.
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
                char path[MAX_PATH];
                if (std::strlen(m_szSaveFolder) + std::strlen(data.cFileName) + 1 > MAX_PATH) continue;
                std::strcpy(path, m_szSaveFolder);
                std::strcat(path, data.cFileName);
                // Share mode 0 asks for exclusive access: a file that is open elsewhere fails here
                // and is left out of the list.
                HANDLE file =
                    CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (file == INVALID_HANDLE_VALUE) continue;
                uint8_t count[4];
                DWORD got = 0;
                if (ReadFile(file, count, 4, &got, nullptr) && got == 4) {
                    // A save begins with the byte count of its name, low byte first, followed by
                    // the name in 16-bit characters. The last byte is widened before its shift so
                    // that it cannot run into the sign bit of an int.
                    const uint32_t n = count[0] | (count[1] << 8) | (count[2] << 16) | (uint32_t(count[3]) << 24);
                    uint8_t bytes[SAL_k_MaxNameBytes];
                    if (n >= 2 && n <= SAL_k_MaxNameBytes && n % 2 == 0 && ReadFile(file, bytes, n, &got, nullptr) &&
                        got == n) {
                        char16_t name[SAL_k_MaxNameBytes / 2];
                        for (uint32_t i = 0; i < n / 2; ++i)
                            name[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
                        // One terminator, at the end; a name that would not
                        // make a safe file name cannot be read or deleted.
                        char path2[MAX_PATH];
                        // The count includes the terminator: "AB" must come with n = 6 (2 x 2 +
                        // 2). A zero before the end gives a shorter length and the file is passed
                        // over. The path is built only to see whether the name can make one.
                        if (SAL_fn_ulTextLength(name) * 2 + 2 == n && SavePath(name, path2)) AddName(name);
                    }
                }
                CloseHandle(file);
            } while (FindNextFileA(find, &data));
            FindClose(find);
        }
    }
    // Set even when no save was found, so that an empty list still counts as enumerated.
    m_ucEnumerated = 1;
    return 0;
}

// The Start calls do their whole work before they return; none of them leaves anything running.
int32_t SAL_cl_SaveAndLoadManager::StartEnumeration() { return EnumerateSaves(); }

void SAL_cl_SaveAndLoadManager::ForgetSaves() {
    if (!m_ucEnumerated) return;
    char16_t** names = BAS_fn_pGetData(&m_stNames);
    // Only the names are freed; the array keeps its block for the next scan.
    for (uint32_t i = m_stNames.m_ulCount; i-- > 0;) MEM_fn_vFree(names[i]);
    m_stNames.m_ulCount = 0;
    m_ucEnumerated = 0;
}

int32_t SAL_cl_SaveAndLoadManager::GetSaveCount() { return static_cast<int32_t>(m_stNames.m_ulCount); }

// The pointer stays the list's own: it must not be freed, and it ends with the entry or with the
// next scan.
const char16_t* SAL_cl_SaveAndLoadManager::GetSaveName(int32_t lIndex) {
    if (lIndex < 0 || static_cast<uint32_t>(lIndex) >= m_stNames.m_ulCount) return nullptr;
    return BAS_fn_pGetData(&m_stNames)[lIndex];
}

char16_t* SAL_cl_SaveAndLoadManager::GetSaveDateText(int32_t lIndex) {
    char16_t* text = ManagerNewText();
    char path[MAX_PATH];
    const char16_t* name = GetSaveName(lIndex);
    // A bad index or an unusable name leaves the text empty; the result is still a block to free.
    if (name && SavePath(name, path)) {
        FILETIME time = ManagerLastWrite(path);
        LOC_fn_vFormatFileTime(&time, text, nullptr);
    }
    return text;
}

char16_t* SAL_cl_SaveAndLoadManager::GetSaveTimeText(int32_t lIndex) {
    char16_t* text = ManagerNewText();
    char path[MAX_PATH];
    const char16_t* name = GetSaveName(lIndex);
    if (name && SavePath(name, path)) {
        FILETIME time = ManagerLastWrite(path);
        LOC_fn_vFormatFileTime(&time, nullptr, text);
    }
    return text;
}

int32_t SAL_cl_SaveAndLoadManager::FindSave(const char16_t* wszName) {
    if (!wszName) return -1;
    char16_t** names = BAS_fn_pGetData(&m_stNames);
    for (uint32_t i = 0; i < m_stNames.m_ulCount; ++i)
        if (ManagerSameText(names[i], wszName)) return static_cast<int32_t>(i);
    return -1;
}

// Only the index and the flags are used; the two unnamed arguments exist for the interface.
int32_t SAL_cl_SaveAndLoadManager::ReadSave(int32_t lIndex, uintptr_t, uintptr_t, uint32_t ulFlags) {
    return SAL_fn_lReadSave(this, lIndex, ulFlags);
}

int32_t SAL_cl_SaveAndLoadManager::StartLoad(int32_t lIndex, uintptr_t a, uintptr_t b, uint32_t ulFlags) {
    return ReadSave(lIndex, a, b, ulFlags);
}

int32_t SAL_cl_SaveAndLoadManager::WriteSave(const char16_t* wszName, uintptr_t, uintptr_t, uintptr_t) {
    return SAL_fn_lWriteSave(this, wszName);
}

int32_t SAL_cl_SaveAndLoadManager::StartWrite(const char16_t* wszName, uintptr_t a, uintptr_t b, uintptr_t c) {
    return WriteSave(wszName, a, b, c);
}

int32_t SAL_cl_SaveAndLoadManager::DeleteSave(int32_t lIndex) {
    if (lIndex < 0 || static_cast<uint32_t>(lIndex) >= m_stNames.m_ulCount) return SAL_k_BadIndex;
    char16_t** names = BAS_fn_pGetData(&m_stNames);
    char path[MAX_PATH];
    if (SavePath(names[lIndex], path)) DeleteFileA(path);
    MEM_fn_vFree(names[lIndex]);
    // The last entry fills the gap, so order is not kept: deleting index 1 of A, B, C, D leaves A,
    // D, C. Callers must look indexes up again afterwards.
    names[lIndex] = names[m_stNames.m_ulCount - 1];
    --m_stNames.m_ulCount;
    return 0;
}

int32_t SAL_cl_SaveAndLoadManager::StartDelete(int32_t lIndex) { return DeleteSave(lIndex); }

int32_t SAL_cl_SaveAndLoadManager::DeleteAllSaves() {
    if (!m_ucEnumerated) return SAL_k_NotEnumerated;
    // Each call shortens the list by one and puts another entry at index 0, so deleting index 0 as
    // many times as there were saves empties it.
    for (uint32_t n = m_stNames.m_ulCount; n > 0; --n) DeleteSave(0);
    return 0;
}

bool SAL_cl_SaveAndLoadManager::SaveExists(const char16_t* wszName) { return FindSave(wszName) >= 0; }

char16_t* SAL_cl_SaveAndLoadManager::GetCurrentTimeText() {
    char16_t* text = ManagerNewText();
    FILETIME now;
    // System time is UTC, the same form as the files' write times, so both go through the same
    // formatter.
    GetSystemTimeAsFileTime(&now);
    LOC_fn_vFormatFileTime(&now, nullptr, text);
    return text;
}

char16_t* SAL_cl_SaveAndLoadManager::GetCurrentDateText() {
    char16_t* text = ManagerNewText();
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    LOC_fn_vFormatFileTime(&now, text, nullptr);
    return text;
}

}  // namespace w32

void SAL_fn_vCreateManager() {
    // A second call keeps the existing manager and its list.
    if (!SAL_g_pSaveAndLoadManager) SAL_g_pSaveAndLoadManager = new w32::SAL_cl_SaveAndLoadManager();
}

void SAL_fn_vDeleteManager() {
    delete SAL_g_pSaveAndLoadManager;
    // Cleared so that a later create builds a new manager instead of keeping the deleted one.
    SAL_g_pSaveAndLoadManager = nullptr;
}

void SAL_fn_vRelocateManager() {
    MEM_fn_vRelocate(SAL_g_pSaveAndLoadManager);
    // Read only after the global has been updated, so that m is the manager's current address.
    SAL_cl_BaseSaveAndLoadManager* m = SAL_g_pSaveAndLoadManager;
    if (m && MEM_fn_bShouldFollow(m) && MEM_fn_bBeginRelocation(m)) m->Relocate();
}
