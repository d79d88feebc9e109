/*
 * Reads and writes engine options in VESK.INI and, when one of them asks for it, connects the
 * supervision library SNDdbgW.DLL through a table of function pointers. SND_fn_vInitOptions reads
 * the switch, loads the library when it is ON, and hands the module, or null, to
 * SND_fn_vFillDebugLinkTable, which looks up each listed name and stores the address in the slot
 * of the same index. A slot without an address holds a default function answering 0, so a valid
 * index gives a callable entry whether or not the library is there. Both files are looked for in
 * the soft directory as it stands at the time of the call.
 */
#include "sound/core/detail/SNDoptions.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/kernel_api.h"
#include "sound/core/detail/SNDdirectories.h"
#include "sound/include/SNDinclude.h"

namespace {

// One row per slot of the link table, matched by position alone: row i names the function stored
// in slot i, so moving a row moves the function to another index. The array has a fixed size: an
// extra row fails to compile, but a missing one compiles and leaves a null name at the end.
struct DebugLinkName {
    const char* szName;
    // Size of the arguments on the 32-bit stack, 4 bytes for each slot: 16 stands for four of
    // them, 0 for none. It must agree with the library's own declaration, since it is part of the
    // exported name and a wrong count makes the lookup miss.
    uint32_t ulBytes;
};

// The supervision library's entry points in table order, with the byte count
// of their arguments that decorates their exported names.
const DebugLinkName k_a_stDebugNames[SND_k_ulDebugLinkCount] = {
    {"_dbgSND_fn_vLaunchWachtmonde", 4},
    {"_dbgSND_fn_vKillWachtmonde", 0},
    {"_dbgSND_fn_vSetWachtmondeActive", 0},
    {"_dbgSND_fn_bIsWachtmondeActive", 0},
    {"_dbgSND_fn_vSetProjectTitleForWachtMonde", 4},
    {"_dbgSND_fn_vAddEventToObject", 16},
    {"_dbgSND_fn_vKillEventToObject2", 12},
    {"_dbgSND_fn_vAddSoundObjectType", 8},
    {"_dbgSND_fn_vSetRetInfoSoundObjectType", 4},
    {"_dbgSND_fn_vGetSoundEventDescription", 4},
    {"_dbgSND_fn_vGetSoundVolumeLine", 4},
    {"_dbgSND_fn_vGetRollOffStaticParameter", 4},
    {"_dbgSND_fn_vStopEventBeforeUnloadSound", 4},
    {"_dbgSND_fn_vStopRequestWithFade", 12},
    {"_dbgSND_fn_vStopRequest", 4},
    {"_dbgSND_fn_vPauseObjectType", 4},
    {"_dbgSND_fn_vPauseObject", 8},
    {"_dbgSND_fn_vPauseAllObjectTypesButOne", 4},
    {"_dbgSND_fn_vResumeObjectType", 4},
    {"_dbgSND_fn_vResumeObject", 8},
    {"_dbgSND_fn_vResumeAllObjectTypesButOne", 4},
    {"_dbgSND_fn_vResumeAllObjectTypes", 0},
    {"_dbgSND_fn_vPauseSoundObjectWithFade", 16},
    {"_dbgSND_fn_vResumeSoundObjectWithFade", 16},
    {"_dbgSND_fn_vPauseSoundObjectTypeWithFade", 12},
    {"_dbgSND_fn_vResumeSoundObjectTypeWithFade", 12},
    {"_dbgSND_fn_vPauseAllSoundObjectTypesWithFade", 8},
    {"_dbgSND_fn_vResumeAllSoundObjectTypesWithFade", 8},
    {"_dbgSND_fn_vPauseAllSoundObjectTypesButOneWithFade", 12},
    {"_dbgSND_fn_vResumeAllSoundObjectTypesButOneWithFade", 12},
    {"_dbgSND_fn_vKillObjectWithFade", 16},
    {"_dbgSND_fn_vKillChannel", 12},
    {"_dbgSND_fn_vKillObject", 8},
    {"_dbgSND_fn_vKillAllObjects", 4},
    {"_dbgSND_fn_vKillAllObjectsWithFade", 12},
    {"_dbgSND_fn_vChangeVolumeObject", 12},
    {"_dbgSND_fn_vChangeVolumeObjectType", 8},
    {"_dbgSND_fn_vChangeVolumeAllObjects", 8},
    {"_dbgSND_fn_vChangeVolumeAllObjectsButOne", 12},
    {"_dbgSND_fn_vChangeVolumeAllObjectTypes", 4},
    {"_dbgSND_fn_vChangeVolumeObjectTypesButOne", 8},
    {"_dbgSND_fn_vChangeVolumeObjectWithFade", 20},
    {"_dbgSND_fn_vChangeVolumeObjectTypeWithFade", 16},
    {"_dbgSND_fn_vChangeVolumeAllObjectsWithFade", 16},
    {"_dbgSND_fn_vChangeVolumeAllObjectsButOneWithFade", 20},
    {"_dbgSND_fn_vChangeVolumeAllObjectTypesWithFade", 12},
    {"_dbgSND_fn_vChangeVolumeObjectTypesButOneWithFade", 16},
    {"_dbgSND_fn_vChangeVolumeMTTChannelTrack", 20},
    {"_dbgSND_fn_vGetVolumeMTTChannelTrack", 8},
    {"_dbgSND_fn_vSetCurrentLanguage", 4},
    {"_dbgSND_fn_vSetSoundDopplerFactor", 4},
    {"_dbgSND_fn_vSetDefaultSoundRollOff", 4},
    {"_dbgSND_fn_vSendSoundRequest", 36},
    {"_dbgSND_fn_vSendSoundRequestOnChannel", 36},
    {"_dbgSND_fn_vGetLastSoundEventOfSoundObjectType", 4},
    {"_dbgSND_fn_vSetSoundEffect", 4},
    {"_dbgSND_fn_vGetLatestPlayingSoundRequest", 4},
    {"_dbgSND_fn_vGetPosSoundRequest", 4},
    {"_dbgSND_fn_vGetLengthSoundRequest", 4},
    {"_dbgSND_fn_vGetLengthSoundEvent", 4},
    {"_dbgSND_fn_vGetSoundObjectInfo", 16},
    {"_dbgSND_fn_vPauseAllObjectTypes", 0},
    {"_dbgSND_fn_vSetAudioMode", 4},
    {"_dbgSND_fn_vGetAudioMode", 0},
    {"_dbgSND_fn_vIsAudioModeSupported", 4},
    {"_dbgSND_fn_vGetVolumeSoundObject", 8},
    {"_dbgSND_fn_vGetVolumeSoundObjectType", 4},
    {"_dbgSND_fn_vSetSlowMotionFactor", 4},
    {"_dbgSND_fn_vIsSoundRequestPlaying", 4},
    {"_dbgSND_fn_vIsSoundObjectPlaying", 8},
    {"_dbgSND_fn_vGetSoundEngineVersion", 0},
    {"_dbgSND_fn_vGetMTTChannelIdFromMTTChannelName", 4},
    {"_dbgSND_fn_bAreWavPresent", 0},
    {"_dbgSND_fn_vGetNumberOfSoundEventGroup", 0},
    {"_dbgSND_fn_vGetListOfSoundEventGroupName", 4},
    {"_dbgSND_fn_vGetNumberOfSoundEventInGroup", 4},
    {"_dbgSND_fn_vGetListOfSoundEventNameInGroup", 8},
    {"_dbgSND_fn_vGetEditorIdFromSoundEventName", 4},
    {"_dbgSND_fn_vGetSoundEventNameFromEditorId", 8},
    {"_dbgSND_fn_vGetSoundEventHandleFromEditorId", 4},
    {"_dbgSND_fn_vGetProjectDataLoadMode", 0},
    {"_dbgSND_fn_vIsProjectLocalised", 0},
    {"_dbgSND_fn_vPurgeAllDirectories", 0},
    {"_dbgSND_fn_vUpdateObject", 16},
    {"_dbgSND_fn_vUpdateChan", 20},
    {"_dbgSND_fn_vSetChanActive", 16},
    {"_dbgSND_fn_vSetRetSoundChannelType", 8},
    {"_dbgSND_fn_vUpdateObjOrientation", 20},
    {"_dbgSND_fn_vGetAllEventsId", 4},
    {"_dbgSND_fn_vGetNumberOfEvents", 0},
    {"_dbgSND_fn_vUpdateObjectSynthImpactParam", 12},
    {"_dbgSND_fn_vUpdateObjectSynthRollingParam", 12},
    {"_dbgSND_fn_vUpdateObjectSynthScrapingParam", 12},
    {"_dbgSND_fn_vSetPosObject2", 12},
    {"_dbgSND_fn_vSetExtraParam", 20},
    {"_dbgSND_fn_vSetRollOffObject", 16},
    {"_dbgSND_fn_vSetSwitchObject", 16},
    {"_dbgSND_fn_vSetMultiLayerObject", 12},
    {"_dbgSND_fn_vSynchroSound", 0},
    {"_dbgSND_fn_vAddMicro", 4},
    {"_dbgSND_fn_vKillMicro", 4},
    {"_dbgSND_fn_vSetPosMicro", 8},
    {"_dbgSND_fn_vAddEventsHistoric", 12},
    {"_dbgSND_fn_vAddResourcesHistoric", 4},
    {"_dbgSND_fn_vKillVolumeLine", 4},
    {"_dbgSND_fn_vAddVolumeLine", 4},
    {"_dbgSND_fn_vSetVolumeLine", 8},
    {"_dbgSND_fn_vInitDataLoad", 4},
    {"_dbgSND_fn_vDesInitDataLoad", 0},
    {"_dbgSND_fn_vSynchroASyncLoad", 0},
    {"_dbgSND_fn_vIsAsyncLoading", 0},
    {"_dbgSND_fn_vLoadMap", 4},
    {"_dbgSND_fn_vLoadSubMap", 4},
    {"_dbgSND_fn_vUnLoadCurrentMap", 0},
    {"_dbgSND_fn_vLoadBank", 4},
    {"_dbgSND_fn_vUnLoadBank", 4},
    {"_dbgSND_fn_vLoadBankASync", 8},
    {"_dbgSND_fn_vTestLoadBank", 4},
    {"_dbgSND_fn_vUnLoadBankASync", 8},
    {"_dbgSND_fn_vTestUnLoadBank", 4},
    {"_dbgSND_fn_vLoadBankSet", 4},
    {"_dbgSND_fn_vUnLoadBankSet", 4},
    {"_dbgSND_fn_vLoadSubBankSet", 4},
    {"_dbgSND_fn_vLoadBankSetASync", 12},
    {"_dbgSND_fn_vTestLoadBankSet", 4},
    {"_dbgSND_fn_vUnLoadBankSetASync", 12},
    {"_dbgSND_fn_vTestUnLoadBankSet", 4},
    {"_dbgSND_fn_vCommitDeferredASyncBankSetCommands", 0},
    {"_dbgSND_fn_vTestBankSetExist", 4},
    {"_dbgSND_fn_vSetProcessTimeSample", 4},
    {"_dbgSND_fn_pstGetSelectedResource", 0},
    {"_dbgSND_fn_bDoesWachtmondeSelectResource", 0},
    {"_dbgSND_fn_vUpdateDBGVoices", 4},
    {"_dbgSND_fn_vUpdateToolProcessTime", 8},
    {"_dbgSND_fn_vSetRendererInfos", 4},
    {"_dbgSND_fn_vAddMultiLayerInfo", 4},
    {"_dbgSND_fn_vRemoveMultiLayerInfo", 4},
    {"_dbgSND_fn_vUpdateMultiLayerInfo", 4},
    {"_dbgSND_fn_vRefreshWachtmonde", 0},
};

// What every entry calls while the library does not provide it: nothing,
// answering 0 (the three entry points with a result answer 0 too).
intptr_t defaultEntry() { return 0; }

struct DebugLinkTable {
    FARPROC a_pfnEntries[SND_k_ulDebugLinkCount];
    // Set by the first fill, with or without a module, and not cleared afterwards.
    bool bFilled;
};

// Every entry holds its default from the start, so that nothing reached
// through the table is ever a null pointer.
DebugLinkTable makeTable() {
    // The empty braces clear bFilled; the loop then replaces the null pointers they leave in the
    // slots.
    DebugLinkTable stTable = {};
    for (FARPROC& pfn : stTable.a_pfnEntries) pfn = reinterpret_cast<FARPROC>(&defaultEntry);
    return stTable;
}

// The table is built on the first call, so it already holds its defaults even if that call comes
// from the initialisation of another global. The reference leads to the one shared copy, and fills
// write through it.
DebugLinkTable& table() {
    static DebugLinkTable s_stTable = makeTable();
    return s_stTable;
}

// Null while supervision is off, and also when the library could not be loaded.
HMODULE g_hModuleDbg = nullptr;
bool g_bSupervision = false;

// Length without the terminator, hence the + 1 on the path buffers of the callers.
constexpr size_t k_ulMaxPath = 255;

// The soft directory followed by the file name; false when it does not fit
// in 255 characters, since a cut path would name another file.
bool softPath(const char* szFile, char* szBuffer, size_t ulSize) {
    const char* szSoft = SND_fn_szGetSoftDirectory();
    const size_t ulSoft = std::strlen(szSoft);
    // A separator is added only where one is missing: "C:\snd" gives "C:\snd\VESK.INI", and
    // "C:\snd\" gives the same path. An empty directory gets none, which leaves the bare file name
    // instead of a path from the root of the drive.
    const bool bSeparator = ulSoft > 0 && szSoft[ulSoft - 1] != '\\' && szSoft[ulSoft - 1] != '/';
    const int lLength = std::snprintf(szBuffer, ulSize, "%s%s%s", szSoft, bSeparator ? "\\" : "", szFile);
    // snprintf returns the length the whole path would need, so a cut shows as a length not below
    // ulSize; a negative value is a formatting error. After false the buffer may hold a cut path
    // and must not be used.
    return lLength >= 0 && static_cast<size_t>(lLength) <= k_ulMaxPath && static_cast<size_t>(lLength) < ulSize;
}

}  // namespace

// True when the key has a value other than "None". That word is both the default for an absent key
// and a value that counts as unset, so the two cases look alike to the caller. With a usable
// buffer, szBuffer is filled on failure too. It needs at least 5 bytes, the length of "None" with
// its terminator, for the comparison to recognise an absent key.
bool SND_fn_bGetOptions(const char* szSection, const char* szKey, char* szBuffer, uint32_t ulSize) {
    if (!szBuffer || ulSize == 0) return false;
    char acPath[k_ulMaxPath + 1];
    if (!softPath("VESK.INI", acPath, sizeof acPath)) {
        SND_fn_vStrncpy(szBuffer, "None", ulSize);
        return false;
    }
    GetPrivateProfileStringA(szSection, szKey, "None", szBuffer, ulSize, acPath);
    return SND_fn_lStriCmp(szBuffer, "None") != 0;
}

// The path test comes first, so a path that does not fit writes nothing and gives the same warning
// as a refused write. A null szValue removes the key, as WritePrivateProfileStringA defines it.
void SND_fn_vSetOptions(const char* szSection, const char* szKey, const char* szValue) {
    char acPath[k_ulMaxPath + 1];
    if (!softPath("VESK.INI", acPath, sizeof acPath) || !WritePrivateProfileStringA(szSection, szKey, szValue, acPath))
        SND_fn_vDisplayError(SND_k_ulErrWarning, "Cannot change options in VESK.INI (check if file has write access).");
}

HMODULE SND_fn_vGetHModuleDbg() { return g_hModuleDbg; }

void SND_fn_vInitOptions() {
    if (!SND_fn_bTestSnd_Win32()) SND_fn_vDisplayError(4, "Windows needed");
    char acValue[256];
    // The switch follows the key at every start.
    g_bSupervision = SND_fn_bGetOptions("Options", "WACHTMONDE_ON_OFF", acValue, sizeof acValue) &&
                     SND_fn_lStriCmp(acValue, "ON") == 0;
    // Filling with a null module keeps the default in each slot and marks the table as filled, so
    // later fills leave it as it is.
    if (!g_bSupervision) {
        g_hModuleDbg = nullptr;
        SND_fn_vFillDebugLinkTable(nullptr);
        return;
    }
    char acPath[k_ulMaxPath + 1];
    // Neither a path that is too long nor a failed load stops the start: the error is displayed,
    // the module stays null, and the fill below then leaves the defaults in place.
    if (!softPath("SNDdbgW.DLL", acPath, sizeof acPath)) {
        SND_fn_vDisplayError(17, "SNDdbgW.DLL (the soft directory is too long)");
        g_hModuleDbg = nullptr;
    } else {
        g_hModuleDbg = LoadLibraryA(acPath);
        if (!g_hModuleDbg) SND_fn_vDisplayError(17, acPath);
    }
    SND_fn_vFillDebugLinkTable(g_hModuleDbg);
}

void SND_fn_vReleaseDebugModule() {
    if (g_hModuleDbg) FreeLibrary(g_hModuleDbg);
}

// Looks up one exported name and displays a warning when it is absent, so a library lacking
// several entry points gives one warning for each. The null result is not an error for the fill,
// which puts the default in its place.
FARPROC SND_fn_pGetDebugProcAddress(HMODULE hModule, const char* szName) {
    FARPROC pfn = GetProcAddress(hModule, szName);
    if (pfn) return pfn;
    // Cleared first, so the message still has a valid string if the module's file name cannot be
    // read.
    char acModule[1024] = {};
    GetModuleFileNameA(hModule, acModule, sizeof acModule);
    char acText[1200];
    // At most the first 80 characters of the module path are shown.
    std::snprintf(acText, sizeof acText, "Function cannot be loaded dynamically:\n%s\nfrom module %.80s", szName,
                  acModule);
    SND_fn_vDisplayError(SND_k_ulErrWarning, acText);
    return nullptr;
}

// Works once: the first call settles the slots and later calls return at once, whatever module
// they pass.
void SND_fn_vFillDebugLinkTable(HMODULE hModule) {
    DebugLinkTable& t = table();
    if (t.bFilled) return;
    for (uint32_t i = 0; i < SND_k_ulDebugLinkCount; ++i) {
        FARPROC pfn = nullptr;
        if (hModule) {
            char acName[96];
            // Builds the decorated name of a 32-bit stdcall export, whose leading underscore is
            // already in the list: row 0 gives "_dbgSND_fn_vLaunchWachtmonde@4". The buffer must
            // hold the longest name with its suffix, as a cut name would not be found.
            std::snprintf(acName, sizeof acName, "%s@%u", k_a_stDebugNames[i].szName, k_a_stDebugNames[i].ulBytes);
            pfn = SND_fn_pGetDebugProcAddress(hModule, acName);
        }
        t.a_pfnEntries[i] = pfn ? pfn : reinterpret_cast<FARPROC>(&defaultEntry);
    }
    t.bFilled = true;
}

// An index past the end gives an empty string, not null, so the result can be printed without a
// test.
const char* SND_fn_szGetDebugLinkName(uint32_t ulIndex) {
    return ulIndex < SND_k_ulDebugLinkCount ? k_a_stDebugNames[ulIndex].szName : "";
}
uint32_t SND_fn_ulGetDebugLinkArgumentBytes(uint32_t ulIndex) {
    return ulIndex < SND_k_ulDebugLinkCount ? k_a_stDebugNames[ulIndex].ulBytes : 0;
}
// Null means only that the index is out of range. A valid index gives the library's function or
// the default, before the first fill as well.
FARPROC SND_fn_pGetDebugLinkEntry(uint32_t ulIndex) {
    return ulIndex < SND_k_ulDebugLinkCount ? table().a_pfnEntries[ulIndex] : nullptr;
}
// Comparing a slot with this address tells whether the library provides that entry point.
FARPROC SND_fn_pGetDebugLinkDefault() { return reinterpret_cast<FARPROC>(&defaultEntry); }
// True after a fill without a module too, so it does not tell whether the library is loaded.
bool SND_fn_bIsDebugLinkTableFilled() { return table().bFilled; }
