#include "engine/program/exe/detail/ENG_Startup.h"

#include <cstring>

#include "engine/foundation/text/TXT.h"
#include "platform/kernel/kernel_api.h"
#include "platform/window/window.h"

int32_t ENG_g_lSingleInstanceCount = 0;

namespace {

constexpr const char* kCaption = "Valdren";
// The game definition file the rights service checks against.
constexpr const char* kGameDefinitionPath = "..\\Support\\Vista\\GDFValdren.dll";

struct RefusalTexts {
    const char* secondCopy;
    const char* noRights;
};

// Windows-1252 bytes, as the message boxes show them.
constexpr RefusalTexts kEnglish = {
    "Valdren cannot start because another user is already running the game.",
    "Current user does not have the permission level to play this game."};
constexpr RefusalTexts kFrench = {
    "Impossible de d\xe9" "marrer le jeu car un autre utilisateur l'a d\xe9" "j\xe0" " lanc\xe9" ".",
    "L'utilisateur actuel n'est pas autoris??jouer ?ce jeu."};
constexpr RefusalTexts kGerman = {
    "Valdren kann nicht gestartet werden, weil ein anderer Benutzer das Spiel bereits ausf\xfc" "hrt.",
    "Der angemeldete Benutzer verf\xfc" "gt nicht \xfc" "ber die erforderlichen Rechte, um dieses Spiel zu spielen."};
constexpr RefusalTexts kItalian = {
    "Non \xe8" " possibile avviare Valdren perch\xe9" " \xe8" " gi\xe0" " in uso da un altro utente.",
    "L'utente in  uso non hai i permessi necessari per giocare a questo gioco."};
constexpr RefusalTexts kSpanish = {
    "No se puede iniciar Valdren porque otro usuario est\xe1" " ejecutando el juego.",
    "El usuario actual no tiene nivel de permiso para jugar a este juego."};

void Refuse(int32_t language, ENG_te_Refusal refusal) {
    MessageBoxA(nullptr, ENG_fn_szRefusalMessage(language, refusal), kCaption, MB_OK);
}

// The position after the last folder separator ("/" on this system, "\" in
// paths written the engine's way).
size_t FileNameStart(const char* path) {
    size_t start = 0;
    for (size_t i = 0; path[i]; ++i) {
        if (path[i] == '/' || path[i] == '\\') start = i + 1;
    }
    return start;
}

// Whether a process of the current user runs the executable at path: one
// that cannot be opened (another user's, or gone) does not count.
bool RunsThisFile(DWORD processId, const char* path) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return false;
    char image[1024] = {};
    DWORD size = sizeof(image);
    const bool same = QueryFullProcessImageNameA(process, 0, image, &size) && std::strcmp(image, path) == 0;
    CloseHandle(process);
    return same;
}

}  // namespace

const char* ENG_fn_szRefusalMessage(int32_t lLanguage, ENG_te_Refusal eRefusal) {
    const RefusalTexts* texts = &kEnglish;
    switch (lLanguage) {
        case LOC_k_German: texts = &kGerman; break;
        case LOC_k_French: texts = &kFrench; break;
        case LOC_k_Spanish: texts = &kSpanish; break;
        case LOC_k_Italian: texts = &kItalian; break;
        default: break;
    }
    return eRefusal == ENG_k_RefusalNoRights ? texts->noRights : texts->secondCopy;
}

void ENG_fn_vEnterProgramFolder(char* szExeFile, uint32_t ulSize) {
    char path[512] = {};
    GetModuleFileNameA(nullptr, path, sizeof(path));
    size_t start = FileNameStart(path);
    if (szExeFile && ulSize > 0) {
        size_t n = std::strlen(path + start);
        if (n > ulSize - 1) n = ulSize - 1;
        std::memcpy(szExeFile, path + start, n);
        szExeFile[n] = '\0';
    }
    if (start == 0) return;
    path[start] = '\0';
    SetCurrentDirectoryA(path);
}

bool ENG_fn_bCheckSingleInstance(const char* szExeFile, int32_t lLanguage) {
    ENG_g_lSingleInstanceCount = 0;
    char self[1024] = {};
    GetModuleFileNameA(nullptr, self, sizeof(self));
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (std::strcmp(entry.szExeFile, szExeFile) != 0 || !RunsThisFile(entry.th32ProcessID, self)) continue;
        if (++ENG_g_lSingleInstanceCount >= 2) {
            CloseHandle(snapshot);
            Refuse(lLanguage, ENG_k_RefusalSecondCopy);
            return false;
        }
    }
    CloseHandle(snapshot);
    return true;
}

bool ENG_fn_bCheckRights(int32_t lLanguage) {
    if (FAILED(CoInitialize(nullptr))) return true;
    IGameExplorer* explorer = nullptr;
    if (FAILED(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer,
                                reinterpret_cast<LPVOID*>(&explorer))) ||
        !explorer) {
        CoUninitialize();
        return true;
    }
    OLECHAR wide[64] = {};
    for (size_t i = 0; kGameDefinitionPath[i] && i + 1 < sizeof(wide) / sizeof(wide[0]); ++i)
        wide[i] = static_cast<unsigned char>(kGameDefinitionPath[i]);
    BSTR path = SysAllocString(wide);
    BOOL hasAccess = FALSE;
    HRESULT result = explorer->VerifyAccess(path, &hasAccess);
    explorer->Release();
    SysFreeString(path);
    if (FAILED(result) || !hasAccess) {
        Refuse(lLanguage, ENG_k_RefusalNoRights);
        CoUninitialize();
        return false;
    }
    CoUninitialize();
    return true;
}

bool ENG_fn_bRunStartupChecks() {
    char exeFile[512];
    ENG_fn_vEnterProgramFolder(exeFile, sizeof(exeFile));
    const int32_t language = LOC_fn_lGetLanguage();
    return ENG_fn_bCheckSingleInstance(exeFile, language) && ENG_fn_bCheckRights(language);
}
