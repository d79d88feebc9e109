#pragma once
// The sound project: the description the designer's tool exports (global
// settings, the lists the event and voice layers need, the SndToc, the
// renderer description and the load mode), its relocation and checks, the
// initialisation in its fixed order, the project state and load mode, the
// per-mode lookups and the project's unloading.
//
// The stored description is 348 bytes of little-endian words followed by
// variable data; offsets and counts into that data are read once, checked
// against the data's size, and kept beside the pointers they become.
#include <cstddef>
#include <cstdint>

#include "platform/kernel/kernel_api.h"
#include "sound/core/detail/SNDobjectmanager.h"

constexpr uint32_t SND_k_ulProjectDescDiskSize = 348;
constexpr uint32_t SND_k_ulProjectVersion = (27u << 16) + 2u;
constexpr HRESULT SND_k_hrAccessDenied = static_cast<HRESULT>(0x80070005u);

// One list of the variable data: its stored offset and count, and once
// relocated the address of its first record and the bytes from there to the
// data's end (null and 0 for an empty list).
struct SND_tdstProjectList {
    uint32_t ulOffset;
    uint32_t ulCount;
    uint8_t* pucData;
    uint32_t ulAvailable;
};

struct SND_tdstRendererPart {
    uint32_t ulOffset;
    uint32_t ulSize;
    uint8_t* pucData;
};

// The renderer description: a count and, when it is 2, two parts.
struct SND_tdstRendererDesc {
    uint32_t ulCount;
    SND_tdstRendererPart a_stParts[2];
};

enum SND_eDataLoadMode : int32_t {
    SND_k_eLoadBank = 0,
    SND_k_eLoadMap = 1,
    SND_k_eLoadAtomic = 2,
    SND_k_eLoadPackage = 3,
};

struct _tdstProjectDesc {
    uint32_t ulVersion;                 // 0
    uint32_t ulNameLength;              // 4
    char acLoadMode[128];               // 8, not necessarily terminated
    uint32_t ulLocalised;               // 136
    uint32_t ulSettingA;                // 140
    uint32_t ulSettingB;                // 144
    float fObstructionFactor;           // 148
    uint32_t a_ulSettingC[8];           // 152
    uint32_t ulDataOffset;              // 184
    uint32_t ulDataSize;                // 188
    uint32_t ulSettingD;                // 192
    SND_tdstProjectList stListA;        // 196: 112-byte records
    SND_tdstProjectList stListB;        // 204: 40-byte records
    SND_tdstProjectList stListC;        // 212: named records
    SND_tdstProjectList stSoundTextures;  // 220: 20-byte records
    SND_tdstProjectList stBankSets;     // 228: 48-byte records, each a bank list at 40/44
    uint32_t ulSndTocSize;              // 236
    uint32_t ulSndTocOffset;            // 240
    const uint8_t* pucSndToc;
    SND_tdstRendererDesc stRenderer;    // 244
    uint32_t a_ulDefault[6];            // 264
    uint32_t a_ulCompanion[6];          // 288
    float a_fRollOff[4];                // 312
    uint32_t ulEventNameSupport;        // 328
    uint8_t a_ucKey[16];                // 332
};

// Reads the 348 stored bytes; false when they are not all there.
bool SND_fn_bReadProjectDesc(const uint8_t* pucBytes, size_t ulSize, _tdstProjectDesc* pDesc);
// Relocates the description against its variable data (ulDataSize bytes):
// 0, or E_FAIL when the SndToc size is 0 or a range leaves the data.
HRESULT SND_LoadProject(_tdstProjectDesc* pDesc, uint8_t* pucData, uint32_t ulDataSize);
bool SND_fn_bCheckProject(const _tdstProjectDesc* pDesc);
HRESULT SND_fn_lInitProject(_tdstProjectDesc* pDesc);
bool SND_fn_bInitProjectFromHandle(const SNDObjectHandle& hProject);
bool SND_fn_bIsProjectInitialized();
// The mode when a project is initialised, else -1.
int32_t SND_fn_lGetDataLoadMode();
HRESULT SND_fn_lSetDataLoadMode(int32_t lMode);
bool SND_fn_bUnloadProject();
bool SND_fn_bLoadProjectFile(const char* szName);
const char* SND_fn_szGetProjectName();
const uint8_t* SND_fn_pGetProjectKey();
const char* SND_fn_szGetPlatformName();
bool SND_fn_bGetPlatformLetter(char* pcLetter);
// A bank-set copy that nothing reads; kept while the project lives.
uint32_t SND_fn_ulGetBankSetCount();

_tdstBlockResourceMem* SND_fn_pstGetResFromEdIdSnd(uint32_t ulEditorId);
SNDObjectHandle SND_fn_hGetSoundEventHandleFromEditorId(uint32_t ulEditorId);
SNDObjectHandle SND_fn_hGetEventHandleFromAtomicId(uint32_t ulAtomicId);
uint32_t SND_fn_ulGetEditorIdOfEvent(const SNDObjectHandle& hEvent);
uint32_t SND_fn_ulGetEditorIdFromSoundEventName(const char* szName);
SNDObjectHandle SND_fn_hGetSoundEventHandleFromSectionName(const char* szName);
uint32_t SND_fn_ulGetNumberOfEventIds();
bool SND_fn_bGetEventIds(uint32_t* pulIds, uint32_t ulSize);
// The atomic modes keep no event names or groups: all answer 0.
uint32_t SND_fn_ulGetNumberOfSoundEventGroup();
uint32_t SND_fn_ulGetListOfSoundEventGroupName(char** ppszNames);
uint32_t SND_fn_ulGetNumberOfSoundEventInGroup(const char* szGroup);
uint32_t SND_fn_ulGetListOfSoundEventNameInGroup(const char* szGroup, char** ppszNames);
bool SND_fn_bGetSoundEventNameFromEditorId(uint32_t ulEditorId, char* szName);
// Assertions of the object manager, reported with its source position.
void _vesk_snd_assert(const char* szText);
void _vesk_snd_assert_message(const char* szText, const char* szMessage);
// After a language change: reloads the localised data of the current mode.
void SND_fn_vChangeProjectLanguage();
// Sets the current language; when one was set before and the name differs,
// the project reloads its localised data.
void SND_fn_vSetCurrentLanguage(const char* szName);
