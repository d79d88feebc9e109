#include "engine/program/exe/detail/ENG_Application.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/foundation/base/BAS.h"
#include "engine/program/exe/detail/ENG_BootInfo.h"
#include "engine/game/world/WOR.h"
#include "platform/kernel/kernel_api.h"

ENG_st_Application* ENG_g_pstApplication = nullptr;
uint8_t ENG_g_bQuitRequested = 0;
char ENG_g_szCommandLineCopy[ENG_k_CommandLineCopySize];
char ENG_g_szUserIniPath[ENG_k_UserIniPathSize];
int32_t ENG_g_lSimpleShaders = 0;
char ENG_g_szStartFolder[ENG_k_StartFolderSize];

namespace {

constexpr const char* kParameterIni = "./Kolm.ini";
constexpr const char* kParameterSection = "Parameter";
// A /startup option is looked for again this far after the previous one:
// "/startup 0x" and eight hexadecimal digits.
constexpr size_t kStartupStride = 19;

// Copies at most size - 1 characters of text and terminates.
void CopyCut(char* out, size_t size, const char* text, size_t length) {
    if (size == 0) return;
    if (length > size - 1) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// a followed by b, cut to size - 1 characters; false when it was cut.
bool Join(char* out, size_t size, const char* a, const char* b) {
    const size_t la = std::strlen(a), lb = std::strlen(b);
    CopyCut(out, size, a, la);
    if (la >= size) return false;
    CopyCut(out + la, size - la, b, lb);
    return la + lb < size;
}

// The text after the last folder separator ("\" or "/").
const char* FileNameOf(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    return name;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first occurrence of an option at or after from that starts a word: the
// same letters inside a path ("/games/startup/Kolm.big") are no option.
const char* FindOption(const char* commandLine, const char* from, const char* name) {
    for (const char* at = std::strstr(from, name); at; at = std::strstr(at + 1, name))
        if (at == commandLine || IsSpace(at[-1])) return at;
    return nullptr;
}

// The /bgl path: a quoted path up to its closing quote (or the end), else
// the word, cut to the record's size. A relative one is joined to the folder
// the user started in.
void ReadBigFilePath(ENG_st_Application* app, const char* commandLine) {
    if (const char* option = FindOption(commandLine, commandLine, "/bgl")) {
        const char* start = option + 4;
        while (IsSpace(*start)) ++start;
        size_t length = 0;
        if (*start == '"') {
            ++start;
            const char* end = std::strchr(start, '"');
            length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        } else {
            while (start[length] && !IsSpace(start[length])) ++length;
        }
        const std::string path(start, length);
        std::string full = path;
        if (!path.empty() && path[0] != '/' && path[0] != '\\' && ENG_g_szStartFolder[0])
            full = std::string(ENG_g_szStartFolder) + "/" + path;
        CopyCut(app->m_szBigFilePath, sizeof(app->m_szBigFilePath), full.c_str(), full.size());
        return;
    }
    char value[ENG_k_BigFilePathSize];
    GetPrivateProfileStringA(kParameterSection, "Standalone BigFile", "Kolm.big", value, sizeof(value),
                             kParameterIni);
    if (std::strstr(value, ".big")) {
        CopyCut(app->m_szBigFilePath, sizeof(app->m_szBigFilePath), value, std::strlen(value));
        return;
    }
    char folder[MAX_PATH + 1] = {};
    BAS_fn_vGetFolder(folder, BAS_k_FolderCurrent);
    Join(app->m_szBigFilePath, sizeof(app->m_szBigFilePath), folder, "Kolm.big");
}

void ReadStartupKeys(ENG_st_Application* app, const char* commandLine) {
    BIG_Key* const last = &app->m_aulStartupKeys[ENG_k_StartupKeyMax - 1];
    for (const char* option = FindOption(commandLine, commandLine, "/startup"); option;) {
        BIG_Key* slot = app->m_pulStartupKeysEnd;
        app->m_pulStartupKeysEnd = slot == last ? last : slot + 1;
        unsigned long key = 0;
        if (std::sscanf(option, "/startup 0x%lx", &key) == 1) *slot = static_cast<BIG_Key>(key);
        // Resume after the option without stepping past the end of the text.
        size_t rest = std::strlen(option);
        option = FindOption(commandLine, option + (rest < kStartupStride ? rest : kStartupStride), "/startup");
    }
}

// A saved game is a file of the user's save folder: only its bare name is
// kept, whatever folders the command line put before it.
void ReadSavedGame(const char* commandLine) {
    const char* option = FindOption(commandLine, commandLine, "/LoadSavedGame");
    if (!option) return;
    char name[ENG_k_SavedGameNameSize];
    name[0] = '\0';
    const size_t optionLength = std::strlen("/LoadSavedGame");
    if (std::strlen(option) > optionLength + 1 && option[optionLength + 1] == '"') {
        const char* start = option + optionLength + 2;
        const char* end = std::strchr(start, '"');
        size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        char path[ENG_k_SavedGamePathSize];
        CopyCut(path, sizeof(path), start, length);
        char longPath[ENG_k_SavedGamePathSize];
        DWORD got = GetLongPathNameA(path, longPath, sizeof(longPath));
        const char* full = (got > 0 && got < sizeof(longPath)) ? longPath : path;
        const char* file = FileNameOf(full);
        const char* dot = std::strchr(file, '.');
        CopyCut(name, sizeof(name), file, dot ? static_cast<size_t>(dot - file) : std::strlen(file));
    } else {
        char word[ENG_k_SavedGameNameSize];
        if (std::sscanf(option, "/LoadSavedGame %2047s", word) != 1) return;
        const char* file = FileNameOf(word);
        CopyCut(name, sizeof(name), file, std::strlen(file));
    }
    if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    WOR_fn_vSetSavedGameToLoad(name);
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A folder path as the user's system writes it, without its last separator.
std::string NativeFolder(const char* path) {
    std::string native = PATH_NativePath(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    return native;
}

// Why the documents folder cannot be used, naming it.
std::string DocumentsProblem() {
    const std::string folder = PATH_DocumentsFolder();
    if (folder.empty()) return "neither KOLM_DOCUMENTS nor HOME names one";
    const std::string named = "\"" + folder + "\" ";
    if (Exists(folder.c_str()) && !IsFolder(folder.c_str())) return named + "is a file, not a folder";
    if (folder.size() >= MAX_PATH) return named + "is too long a path";
    return named + "cannot be made (a file stands in its path, or it may not be written)";
}

}  // namespace

void* ENG_fn_pvAllocOrFault(size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) {
        std::fputs("Kolm: out of memory (the C run time's heap); the program ends\n", stderr);
        std::_Exit(1);
    }
    return block;
}

ENG_st_Application* ENG_fn_pstNewApplication() {
    return static_cast<ENG_st_Application*>(std::calloc(1, sizeof(ENG_st_Application)));
}

void ENG_fn_vDeleteApplication(ENG_st_Application* pstApplication) { std::free(pstApplication); }

void ENG_fn_vInitApplication(ENG_st_Application* app, HINSTANCE hInstance) {
    app->m_hInstance = hInstance;
    app->m_ulStartWorldKey = ENG_k_NoWorldKey;
    app->m_pulStartupKeysEnd = app->m_aulStartupKeys;
    app->m_szBigFilePath[0] = '\0';
    app->m_ucPaused = 0;
    app->m_ucNoBigFile = 0;
    app->m_ucWindowed = 0;
    app->m_ucBadWorldKey = 0;
}

uint32_t ENG_fn_ulStartupKeyCount(const ENG_st_Application* app) {
    return static_cast<uint32_t>(app->m_pulStartupKeysEnd - app->m_aulStartupKeys);
}

void ENG_fn_vCopyCommandLine(const char* szCommandLine) {
    const size_t size = ENG_k_CommandLineCopySize;
    const char* text = (szCommandLine && *szCommandLine) ? szCommandLine + 1 : "";
    CopyCut(ENG_g_szCommandLineCopy, size, text, std::strlen(text));
    char* dot = std::strrchr(ENG_g_szCommandLineCopy, '.');
    if (!dot) return;
    // "exe" and its terminator must fit: a dot too near the end of the copy
    // is left alone rather than written past.
    if (static_cast<size_t>(dot - ENG_g_szCommandLineCopy) + 1 + 4 <= size) std::strcpy(dot + 1, "exe");
}

const char* ENG_fn_szGetCommandLineCopy() { return ENG_g_szCommandLineCopy; }

void ENG_fn_vParseCommandLine(ENG_st_Application* app, const char* szCommandLine) {
    const char* commandLine = szCommandLine ? szCommandLine : "";
    ReadBigFilePath(app, commandLine);
    if (const char* option = FindOption(commandLine, commandLine, "/key")) {
        unsigned long key = 0;
        if (std::sscanf(option, "/key 0x%lx", &key) == 1) app->m_ulStartWorldKey = static_cast<BIG_Key>(key);
    }
    ReadStartupKeys(app, commandLine);
    ReadSavedGame(commandLine);
    ENG_fn_bReadBootInfo(commandLine, &ENG_g_stBootInfo);
    // /shader_file, /clean_cache, /HighDefTex, /DisplayEngineRasters,
    // /DontHaltOnAiError and /SystemStats are accepted and change nothing.
}

void ENG_fn_vReadParameterSettings() {
    char value[255];
    // Without its settings the program runs with HDR off: a copy run from
    // another folder says so, naming the file it looked for.
    if (GetPrivateProfileStringA(kParameterSection, "UseHDR", "", value, sizeof(value), kParameterIni) == 0 &&
        GetPrivateProfileStringA(kParameterSection, "SimpleShaders", "", value, sizeof(value), kParameterIni) == 0) {
        char folder[ENG_k_StartFolderSize] = {};
        const DWORD length = GetCurrentDirectoryA(sizeof(folder), folder);
        if (length == 0 || length >= sizeof(folder)) std::strcpy(folder, ".");
        DBG_fn_vError("%s/Kolm.ini: %s; the run goes without HDR and with the full shader set\n", folder,
                      IsFolder(kParameterIni) ? "a folder, not a file"
                      : Exists(kParameterIni) ? "no [Parameter] UseHDR or SimpleShaders"
                                              : "no such file");
    }
    GetPrivateProfileStringA(kParameterSection, "UseHDR", "0", value, sizeof(value), kParameterIni);
    GFX_fn_vSetUseHDR(std::atoi(value) != 0);
    GetPrivateProfileStringA(kParameterSection, "SimpleShaders", "0", value, sizeof(value), kParameterIni);
    ENG_g_lSimpleShaders = std::atoi(value);
    if (ENG_g_lSimpleShaders != 0) GFX_fn_vSetUseHDR(false);
}

void ENG_fn_vCreateUserFolders() {
    ENG_g_szUserIniPath[0] = '\0';
    char documents[MAX_PATH + 1] = {};
    // Without one the run goes on, but the user is told where its files go.
    constexpr const char* kWithoutDocuments =
        "the shader cache and the video settings are not kept, the key and pad settings go to the program's "
        "Kolm.ini, and the saves to its SavedGame folder";
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, documents) < 0) {
        DBG_fn_vError("documents folder: %s: %s\n", DocumentsProblem().c_str(), kWithoutDocuments);
        return;
    }
    // A documents path too long for the paths below leaves them all out, as
    // a missing documents folder does.
    char folder[ENG_k_UserIniPathSize];
    char path[ENG_k_UserIniPathSize];
    if (!Join(folder, sizeof(folder), documents, "\\Morvane\\Valdren\\") ||
        !Join(path, sizeof(path), folder, "SaveGame\\")) {
        DBG_fn_vError("documents folder: \"%s\" is too long a path for the files kept there: %s\n", documents,
                      kWithoutDocuments);
        return;
    }
    Join(path, sizeof(path), documents, "\\Morvane\\");
    CreateDirectoryA(path, nullptr);
    CreateDirectoryA(folder, nullptr);
    Join(ENG_g_szUserIniPath, sizeof(ENG_g_szUserIniPath), folder, "Valdren.ini");
    if (!Exists(ENG_g_szUserIniPath)) {
        char beside[MAX_PATH + 32] = {};
        BAS_fn_vGetFolder(beside, BAS_k_FolderCurrent);
        std::strcat(beside, "Valdren.ini");
        if (Exists(beside)) CopyFileA(beside, ENG_g_szUserIniPath, FALSE);
    }
    Join(path, sizeof(path), folder, "SaveGame\\");
    CreateDirectoryA(path, nullptr);
    Join(path, sizeof(path), folder, "Shaders\\");
    CreateDirectoryA(path, nullptr);
    // A file standing where a folder or the settings file goes leaves that
    // part out: the run goes on, and says which.
    if (!IsFolder(folder)) {
        DBG_fn_vError(
            "documents folder: \"%s\" cannot be made (a file stands in its path): the settings and the "
            "shader cache are not kept, and no game is saved\n",
            NativeFolder(folder).c_str());
        return;
    }
    if (IsFolder(ENG_g_szUserIniPath))
        DBG_fn_vError("settings: \"%s\" is a folder, not a file: the settings are not kept\n",
                      PATH_NativePath(ENG_g_szUserIniPath).c_str());
    Join(path, sizeof(path), folder, "SaveGame\\");
    if (!IsFolder(path))
        DBG_fn_vError("saved games: the folder \"%s\" cannot be made (a file stands in its path): no game is saved\n",
                      NativeFolder(path).c_str());
    Join(path, sizeof(path), folder, "Shaders\\");
    if (!IsFolder(path))
        DBG_fn_vError(
            "shader cache: the folder \"%s\" cannot be made (a file stands in its path): the shaders are "
            "compiled again at every start\n",
            NativeFolder(path).c_str());
}
