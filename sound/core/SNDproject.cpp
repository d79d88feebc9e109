/*
 * Brings a sound project up from its .SP0 file, answers lookups while it lives and takes it down
 * again. The file is read whole, its description decoded and checked, offsets become pointers into
 * that copy, and SND_fn_lInitProject hands the result to the core services before the copy is
 * freed. A small state, used under the tool mutex, holds the load mode and whether the project is
 * up. The lookups and the language change go by that mode, and find none until initialisation has
 * finished.
 */
#include "sound/core/detail/SNDproject.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/base/ByteStream.h"
#include "sound/core/detail/SNDcoreservices.h"
#include "sound/core/detail/SNDdirectories.h"
#include "sound/core/detail/SNDpackage.h"
#include "sound/core/detail/SNDsettings.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

namespace {

// The project state: none, then {initialised, mode} from the first query.
struct ProjectState {
    // Tells a cleared state from a made one: state() sees false here and puts the atomic mode in
    // place of the zeroes.
    bool bExists;
    bool bInitialised;
    // Can be set before a project is up, but SND_fn_lGetDataLoadMode shows it only once
    // bInitialised is true.
    int32_t lMode;
};
ProjectState g_stState = {};

// Filled at the end of a successful SND_fn_lInitProject; unloading leaves it as it is.
uint8_t g_a_ucKey[16] = {};
// Room for the 36 characters that the first length check allows, plus the zero. It is set before
// the file is opened, so after a failed load it names the project that was asked for.
char g_acProjectName[40] = {};
// The copy of the bank-set records that the project keeps while it lives.
uint8_t* g_pucBankSets = nullptr;
// Bank-set records of 48 bytes; 0 whenever there is no copy.
uint32_t g_ulBankSetCount = 0;

const SND_st_CoreServices& services() { return SND_g_stCoreServices; }

// The state, made on first use; read and written under the tool mutex as the
// mixer side reads the mode.
ProjectState& state() {
    if (!g_stState.bExists) g_stState = ProjectState{true, false, SND_k_eLoadAtomic};
    return g_stState;
}

void destroyState() { g_stState = ProjectState{}; }

void reportProject(uint32_t ulCode, const char* szText) { SND_fn_vDisplayError(ulCode, szText); }

// Relocates one list of records of a known size: false when it leaves the data.
bool relocateList(SND_tdstProjectList& stList, uint32_t ulRecordSize, uint8_t* pucData, uint32_t ulDataSize) {
    // Cleared first, so an empty or refused list does not keep a pointer from an earlier call.
    stList.pucData = nullptr;
    stList.ulAvailable = 0;
    // An empty list is valid whatever its offset, and without data the list simply stays null.
    if (stList.ulCount == 0 || !pucData) return true;
    const uint64_t ullOffset = stList.ulOffset;
    // The product is taken in 64 bits so that a huge count cannot wrap. With 100 bytes of data and
    // an offset of 60, two records of 20 bytes just fit and three are refused. With a record size
    // of 0 only the offset is tested.
    if (ullOffset > ulDataSize ||
        static_cast<uint64_t>(stList.ulCount) * ulRecordSize > ulDataSize - ullOffset)
        return false;
    stList.pucData = pucData + stList.ulOffset;
    // Counts the bytes to the end of the whole data, not to the end of this list.
    stList.ulAvailable = ulDataSize - stList.ulOffset;
    return true;
}

// Runs before a new copy is made as well as at unload, so there is at most one copy.
void freeBankSets() {
    SND_fn_vFreeSnd(g_pucBankSets);
    g_pucBankSets = nullptr;
    g_ulBankSetCount = 0;
}

// "MAP ", "BANK", "ATOMIC", "PACKAGE" or nothing, within the 128 bytes.
int32_t modeOfName(const char (&acName)[128]) {
    // The field may use all 128 bytes without a terminator, hence the extra byte. The map name is
    // compared with its trailing blank.
    char acMode[129];
    std::memcpy(acMode, acName, 128);
    acMode[128] = 0;
    if (SND_fn_lStriCmp(acMode, "MAP ") == 0) return SND_k_eLoadMap;
    if (SND_fn_lStriCmp(acMode, "BANK") == 0) return SND_k_eLoadBank;
    if (SND_fn_lStriCmp(acMode, "ATOMIC") == 0) return SND_k_eLoadAtomic;
    if (SND_fn_lStriCmp(acMode, "PACKAGE") == 0) return SND_k_eLoadPackage;
    return -1;
}

// The -1 of a project that is not up fails this test, so the lookups refuse it together with the
// map and bank modes.
bool isAtomicMode(int32_t lMode) { return lMode == SND_k_eLoadAtomic || lMode == SND_k_eLoadPackage; }

// The mode as the lookups read it: -1 before a project is initialised.
int32_t currentMode() {
    // SND_fn_lGetDataLoadMode enters the same mutex again, so it has to be one that its owner can
    // enter twice.
    EnterCriticalSectionTool_();
    const int32_t lMode = SND_fn_lGetDataLoadMode();
    QuitCriticalSectionTool();
    return lMode;
}

}  // namespace

// ---- Description -----------------------------------------------------------------------------

bool SND_fn_bReadProjectDesc(const uint8_t* pucBytes, size_t ulSize, _tdstProjectDesc* pDesc) {
    // A null pointer is read as an empty buffer.
    ByteReader r(pucBytes, pucBytes ? ulSize : 0);
    _tdstProjectDesc& d = *pDesc;
    // The reads below follow the file's order and each moves the reader on, so a swapped, added or
    // dropped line shifts all the fields after it. The pointers are not in the file and stay null
    // until SND_LoadProject.
    d = _tdstProjectDesc{};
    d.ulVersion = r.u32();
    d.ulNameLength = r.u32();
    r.bytes(d.acLoadMode, sizeof d.acLoadMode);
    d.ulLocalised = r.u32();
    d.ulSettingA = r.u32();
    d.ulSettingB = r.u32();
    d.fObstructionFactor = r.f32();
    for (uint32_t& ul : d.a_ulSettingC) ul = r.u32();
    d.ulDataOffset = r.u32();
    d.ulDataSize = r.u32();
    d.ulSettingD = r.u32();
    for (SND_tdstProjectList* p : {&d.stListA, &d.stListB, &d.stListC, &d.stSoundTextures, &d.stBankSets}) {
        p->ulOffset = r.u32();
        p->ulCount = r.u32();
    }
    // Here the size comes before the offset, the reverse of the lists above.
    d.ulSndTocSize = r.u32();
    d.ulSndTocOffset = r.u32();
    d.stRenderer.ulCount = r.u32();
    for (SND_tdstRendererPart& stPart : d.stRenderer.a_stParts) {
        stPart.ulOffset = r.u32();
        stPart.ulSize = r.u32();
    }
    for (uint32_t& ul : d.a_ulDefault) ul = r.u32();
    for (uint32_t& ul : d.a_ulCompanion) ul = r.u32();
    for (float& f : d.a_fRollOff) f = r.f32();
    d.ulEventNameSupport = r.u32();
    r.bytes(d.a_ucKey, sizeof d.a_ucKey);
    // Besides a read without errors, the reader must stop exactly at the description's size on
    // disk, which catches a field list that no longer matches it.
    return r.ok() && r.offset() == SND_k_ulProjectDescDiskSize;
}

// Turns the offsets in the description into pointers, in place. They point into pucData, so they
// are good only as long as the caller keeps that block. Without data the lists stay null and pass,
// but a SndToc size of 0 is still refused.
HRESULT SND_LoadProject(_tdstProjectDesc* pDesc, uint8_t* pucData, uint32_t ulDataSize) {
    SND_ThreadSndLock oLock;
    _tdstProjectDesc& d = *pDesc;
    // The stored size may not claim more than the data there is.
    if (pucData && d.ulDataSize < ulDataSize) ulDataSize = d.ulDataSize;
    // With a stored size of 80 and a buffer of 100 the limit has just become 80; a stored size of
    // 120 fails here.
    const bool bDataFits = !pucData || d.ulDataSize <= ulDataSize;
    // The numbers are the record sizes in bytes. List C is given 0, so only its offset is checked
    // and its count is not measured against the data.
    bool bFits = bDataFits && relocateList(d.stListA, 112, pucData, ulDataSize) &&
                 relocateList(d.stListB, 40, pucData, ulDataSize) && relocateList(d.stListC, 0, pucData, ulDataSize) &&
                 relocateList(d.stSoundTextures, 20, pucData, ulDataSize) &&
                 relocateList(d.stBankSets, 48, pucData, ulDataSize);
    // Each bank set's own bank list (offset at 40, count at 44) must lie in the data too.
    for (uint32_t i = 0; bFits && d.stBankSets.pucData && i < d.stBankSets.ulCount; ++i) {
        const uint8_t* pucSet = d.stBankSets.pucData + i * 48;
        const uint64_t ullOffset = SND_fn_ulBlockWord(pucSet, 40);
        const uint64_t ullCount = SND_fn_ulBlockWord(pucSet, 44);
        // An empty bank list passes whatever its offset says. With 1000 bytes of data and an
        // offset of 900, two banks of 44 bytes fit into the remaining 100 and three, at 132, do
        // not.
        bFits = ullCount == 0 || (ullOffset <= ulDataSize && ullCount * 44 <= ulDataSize - ullOffset);
    }
    if (!bFits) {
        reportProject(SND_k_ulErrReadFile, "ERROR: Error reading, a list of the project lies outside its data.");
        return E_FAIL;
    }
    d.pucSndToc = nullptr;
    if (d.ulSndTocSize == 0) {
        reportProject(SND_k_ulErrReadFile, "ERROR: Error reading, Size of SndToc is 0.");
        return E_FAIL;
    }
    if (pucData) {
        if (d.ulSndTocOffset > ulDataSize || d.ulSndTocSize > ulDataSize - d.ulSndTocOffset) {
            reportProject(SND_k_ulErrReadFile, "ERROR: Error reading, the SndToc lies outside the project's data.");
            return E_FAIL;
        }
        d.pucSndToc = pucData + d.ulSndTocOffset;
    }
    // Only a count of 2 has its parts relocated; with another count their pointers stay as they
    // came. A part of size 0 is allowed and left null.
    if (d.stRenderer.ulCount == 2) {
        for (SND_tdstRendererPart& stPart : d.stRenderer.a_stParts) {
            stPart.pucData = nullptr;
            if (stPart.ulSize == 0 || !pucData) continue;
            if (stPart.ulOffset > ulDataSize || stPart.ulSize > ulDataSize - stPart.ulOffset) {
                reportProject(SND_k_ulErrReadFile, "ERROR: Error reading, the renderer description lies outside the data.");
                return E_FAIL;
            }
            stPart.pucData = pucData + stPart.ulOffset;
        }
    }
    return S_OK;
}

// Changes nothing in the description, so the file load and the initialisation can each run it;
// projects that come through a handle are checked only by the latter.
bool SND_fn_bCheckProject(const _tdstProjectDesc* pDesc) {
    if (pDesc->ulVersion != SND_k_ulProjectVersion) {
        reportProject(SND_k_ulErrReadFile, "ERROR: Obsolete project file; VESK's version and project's version doesn't match.");
        return false;
    }
    // The name length counts only when all 16 key bytes are 0xFF; a single other byte skips that
    // test.
    bool bAllFF = true;
    for (uint8_t uc : pDesc->a_ucKey) bAllFF = bAllFF && uc == 0xFF;
    if (bAllFF && pDesc->ulNameLength != 32) {
        reportProject(SND_k_ulErrReadFile,
               "ERROR: Obsolete project file; VESK's name length and project's name length doesn't match.");
        return false;
    }
    // The language must therefore be set before a localised project is loaded.
    if (pDesc->ulLocalised && SND_fn_csGetCurrentLangDirectory().IsEmpty()) {
        reportProject(SND_k_ulErrReadFile, "ERROR: This project is localised and you have not set any language.");
        return false;
    }
    return true;
}

// ---- Initialisation --------------------------------------------------------------------------

HRESULT SND_fn_lInitProject(_tdstProjectDesc* pDesc) {
    SND_ThreadSndLock oLock;
    if (SND_fn_bIsProjectInitialized()) {
        reportProject(SND_k_ulErrWarning, "Project already initialized.");
        return E_FAIL;
    }
    // Refused before any setting is passed on, so a bad description leaves the services untouched.
    if (!SND_fn_bCheckProject(pDesc)) return E_FAIL;
    const _tdstProjectDesc& d = *pDesc;
    const SND_st_CoreServices& s = services();

    SND_fn_vSetProjectLocalised(d.ulLocalised);
    SND_fn_vSetProjectSettingD(d.ulSettingD);
    s.m_pfnSetProjectListA(&d.stListA);
    s.m_pfnSetProjectListB(&d.stListB);
    s.m_pfnSetProjectListC(&d.stListC);
    s.m_pfnSetSoundTextureList(&d.stSoundTextures);
    freeBankSets();
    if (d.stBankSets.pucData) {
        // Copied because the records lie in the caller's data, which SND_fn_bLoadProjectFile frees
        // as soon as this function returns.
        g_pucBankSets = static_cast<uint8_t*>(SND_fn_pvMallocSnd(d.stBankSets.ulCount * 48u, 4, 0, 0, 0, "BankSets"));
        SND_fn_vMemCopySnd(g_pucBankSets, d.stBankSets.pucData, d.stBankSets.ulCount * 48u);
        g_ulBankSetCount = d.stBankSets.ulCount;
    }
    SND_fn_bLoadSndToc(d.pucSndToc, d.pucSndToc ? d.ulSndTocSize : 0);
    for (uint32_t i = 0; i < 8; ++i) SND_fn_vSetProjectSettingC(i, d.a_ulSettingC[i]);
    SND_fn_vSetObstructionFactor(d.fObstructionFactor);
    SND_fn_vSetProjectSettingB(d.ulSettingB);
    SND_fn_vSetProjectSettingA(d.ulSettingA);
    for (uint32_t i = 0; i < 6; ++i) SND_fn_vSetProjectDefault(i, d.a_ulDefault[i]);
    for (uint32_t i = 0; i < 6; ++i) SND_fn_vSetProjectDefaultCompanion(i, d.a_ulCompanion[i]);
    s.m_pfnSetDefaultSoundRollOff(d.a_fRollOff[0], d.a_fRollOff[1], d.a_fRollOff[2], d.a_fRollOff[3]);
    SND_fn_vSetEventNameSupport(d.ulEventNameSupport);

    if (!s.m_pfnInitVoiceManager(&d.stRenderer)) {
        destroyState();
        return E_FAIL;
    }

    // An unknown name fails the initialisation, while the map and bank names only give a warning
    // and go on.
    const int32_t lMode = modeOfName(d.acLoadMode);
    if (lMode < 0) {
        destroyState();
        return E_FAIL;
    }
    if (lMode == SND_k_eLoadMap || lMode == SND_k_eLoadBank) {
        // Only the atomic mode exists; it keeps the fresh state's mode.
        reportProject(SND_k_ulErrWarning, "Configuration allows only atomic loading mode");
    } else {
        EnterCriticalSectionTool_();
        state().lMode = lMode;
        QuitCriticalSectionTool();
    }
    // The atomic-mode initialisation runs for the refused names as well: it
    // turns the sound textures' ids into the handles that the project file's
    // load later releases as table indexes. The package mode adds its loader.
    if (lMode == SND_k_eLoadPackage) {
        // This call resolves the sound textures' handles itself before it starts the loader, so on
        // either branch they are resolved once.
        if (!SND_fn_bInitPackageMode()) {
            destroyState();
            return E_FAIL;
        }
    } else {
        s.m_pfnResolveSoundTextureHandles();
    }

    if (s.m_pfnIsVoiceManagerReady() != 1) {
        destroyState();
        return E_FAIL;
    }
    EnterCriticalSectionTool_();
    // Raised only after the last step that can fail: until then SND_fn_lGetDataLoadMode returns -1
    // and the lookups refuse to work.
    state().bInitialised = true;
    QuitCriticalSectionTool();
    std::memcpy(g_a_ucKey, d.a_ucKey, sizeof g_a_ucKey);
    return S_OK;
}

bool SND_fn_bInitProjectFromHandle(const SNDObjectHandle& hProject) {
    SND_ThreadSndLock oLock;
    // The object is used as it stands, with no relocation here, so its list pointers must already
    // be set.
    auto* pDesc = static_cast<_tdstProjectDesc*>(hProject.GetObjectPtr());
    return pDesc && SND_fn_lInitProject(pDesc) == S_OK;
}

bool SND_fn_bIsProjectInitialized() {
    SND_ThreadSndLock oLock;
    EnterCriticalSectionTool_();
    const bool b = state().bInitialised;
    QuitCriticalSectionTool();
    return b;
}

int32_t SND_fn_lGetDataLoadMode() {
    EnterCriticalSectionTool_();
    const ProjectState& st = state();
    // A mode set before the project is up does not show: the answer is -1 until then.
    const int32_t lMode = st.bInitialised ? st.lMode : -1;
    QuitCriticalSectionTool();
    return lMode;
}

// Meant for the time before a project is loaded; a project whose own name is "ATOMIC" or "PACKAGE"
// then replaces the mode set here.
HRESULT SND_fn_lSetDataLoadMode(int32_t lMode) {
    if (lMode == SND_k_eLoadBank || lMode == SND_k_eLoadMap) {
        reportProject(SND_k_ulErrWarning, "Configuration allows only atomic loading mode");
        return E_INVALIDARG;
    }
    EnterCriticalSectionTool_();
    ProjectState& st = state();
    HRESULT hr = S_OK;
    // Asking for the mode already in force succeeds even while a project is up; only a real change
    // is refused then.
    if (st.lMode == lMode) {
        hr = S_OK;
    } else if (st.bInitialised) {
        reportProject(SND_k_ulErrFatal, "Setting Data Loading Mode is only allowed before loading a sound project..");
        hr = SND_k_hrAccessDenied;
    } else {
        st.lMode = lMode;
    }
    QuitCriticalSectionTool();
    return hr;
}

bool SND_fn_bUnloadProject() {
    SND_ThreadSndLock oLock;
    const SND_st_CoreServices& s = services();
    s.m_pfnClearCurrentProjectPointer();
    if (!SND_fn_bIsProjectInitialized()) {
        // Even without a project the state is cleared, so a mode chosen earlier falls back to
        // atomic.
        destroyState();
        return false;
    }
    const SND_tdstProjectList stEmpty = {};
    s.m_pfnSetProjectListA(&stEmpty);
    s.m_pfnSetProjectListB(&stEmpty);
    s.m_pfnSetProjectListC(&stEmpty);
    s.m_pfnSetSoundTextureList(&stEmpty);
    freeBankSets();
    // Both atomic modes end with the object manager's teardown; the package
    // mode first unloads its packages and stops its loader.
    EnterCriticalSectionTool_();
    // Read before destroyState() forgets it: afterwards the state would answer atomic, and the
    // packages and their loader thread would not be taken down.
    const int32_t lMode = state().lMode;
    QuitCriticalSectionTool();
    if (lMode == SND_k_eLoadPackage) SND_fn_bUnloadPackageMode();
    else SND_ObjectManagerBase::DestroyInstance();
    destroyState();
    SND_fn_vFreeSndToc();
    s.m_pfnShutdownVoiceManager();
    return true;
}

// ---- The project file --------------------------------------------------------------------------

bool SND_fn_bLoadProjectFile(const char* szName) {
    SND_ThreadSndLock oLock;
    // A name of more than 36 characters is refused before anything changes. One of 33 to 36 is
    // stored as the project's name and then fails at the second check, which also resets the
    // state.
    if (!szName || std::strlen(szName) > 36) {
        reportProject(12, "ERROR: Project name length is too long.");
        return false;
    }
    SND_fn_vStrncpy(g_acProjectName, szName, sizeof g_acProjectName);
    // The common way out once the name is stored: it resets the state, reports and frees the file
    // copy. Exits before the copy exists pass null.
    auto fail = [](uint8_t* pucFile) {
        destroyState();
        reportProject(SND_k_ulErrWarning, "ERROR: Cannot initialize project.");
        SND_fn_vFreeSnd(pucFile);
        return false;
    };
    if (std::strlen(szName) > 32) {
        reportProject(SND_k_ulErrWarning, "ERROR: Filename is too long.");
        return fail(nullptr);
    }
    char acFileName[40];
    // At most 32 characters, the four of ".SP0" and the zero make 37, so the buffer of 40 does not
    // cut the name.
    std::snprintf(acFileName, sizeof acFileName, "%s.SP0", szName);
    char acPath[SND_k_ulMaxDataPath];
    SND_fn_vResolveFileNameNoLanguage(acFileName, acPath, sizeof acPath);
    const SND_hFile hFile = SND_fn_hOpenFileReadSnd(acPath);
    if (hFile == SND_k_hNoFile) {
        reportProject(SND_k_ulErrWarning, "ERROR: Cannot open project file.");
        return fail(nullptr);
    }
    // The file layer reads from the file's start: the whole file is read once
    // and the description and its data are taken from that copy.
    const uint32_t ulSize = SND_fn_ulGetFileSize(hFile);
    // An empty file still gets a block of one byte; nothing is read into it, and decoding a
    // description of length 0 then refuses it.
    auto* pucFile = static_cast<uint8_t*>(SND_fn_pvMallocSnd(ulSize ? ulSize : 1, 4, 0, 0, 0, "ProjectFile"));
    const uint32_t ulRead = ulSize ? SND_fn_ulReadFileSnd(hFile, ulSize, pucFile) : 0;
    SND_fn_vCloseFileSnd(hFile);
    _tdstProjectDesc stDesc;
    if (ulRead != ulSize || !SND_fn_bReadProjectDesc(pucFile, ulSize, &stDesc)) {
        reportProject(SND_k_ulErrWarning, "ERROR: Error reading, project file is corrupted.");
        return fail(pucFile);
    }
    if (!SND_fn_bCheckProject(&stDesc)) {
        reportProject(SND_k_ulErrWarning, "Invalid project descriptor.");
        return fail(pucFile);
    }
    // The offset is tested first so that the subtraction cannot wrap: in a file of 1000 bytes with
    // the data at 600, at most 400 bytes are accepted.
    if (stDesc.ulDataOffset > ulSize || stDesc.ulDataSize > ulSize - stDesc.ulDataOffset) {
        reportProject(SND_k_ulErrWarning, "ERROR: Error seeking, project file is corrupted.");
        return fail(pucFile);
    }
    // A project without data passes null, which SND_LoadProject accepts for its lists.
    uint8_t* pucData = stDesc.ulDataSize ? pucFile + stDesc.ulDataOffset : nullptr;
    // Relocation has to come before initialisation, which passes the list pointers on; the chain
    // stops at the first step that fails.
    if (!SND_fn_bCheckProject(&stDesc) || SND_LoadProject(&stDesc, pucData, stDesc.ulDataSize) != S_OK ||
        SND_fn_lInitProject(&stDesc) != S_OK)
        return fail(pucFile);
    // The sound textures' handles were taken by the resolver into the event
    // layer's copies of the records, which keep them for the project's life
    // and release them with it. The description's own records only hold the
    // words read from the file: they name no handle, so none is released here.
    SND_fn_vFreeSnd(pucFile);
    return true;
}

const char* SND_fn_szGetProjectName() { return g_acProjectName; }
const uint8_t* SND_fn_pGetProjectKey() { return g_a_ucKey; }

const char* SND_fn_szGetPlatformName() {
    SND_ThreadSndLock oLock;
    return SND_fn_szGetPlatformNameById(0);
}

bool SND_fn_bGetPlatformLetter(char* pcLetter) {
    if (pcLetter) *pcLetter = '0';
    return true;
}

uint32_t SND_fn_ulGetBankSetCount() { return g_ulBankSetCount; }

// ---- Lookups -----------------------------------------------------------------------------------

SND_tdhResourceRef SND_fn_pGetBinRes(uint32_t ulId) {
    if (!isAtomicMode(currentMode())) {
        reportProject(SND_k_ulErrWarning, "ERROR: Cannot get binary resource, load mode is not valid.");
        return SND_tdhResourceRef();
    }
    SND_ThreadSndLock oLock;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::GetInstance();
    if (!pManager) return SND_tdhResourceRef();
    SNDObjectHandle hHandle = pManager->GetHandle(ulId, 0);
    // The reference is made while the handle is still held, and only then is the handle released;
    // the other order could let the object go in between.
    SND_tdhResourceRef oRef(hHandle);
    hHandle.Release();
    return oRef;
}

SND_tdhEventRef SND_fn_pGetBinEvent(uint32_t ulId) {
    if (!isAtomicMode(currentMode())) {
        reportProject(SND_k_ulErrWarning, "ERROR: Cannot get binary event, load mode is not valid.");
        return SND_tdhEventRef();
    }
    SND_ThreadSndLock oLock;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::GetInstance();
    if (!pManager) return SND_tdhEventRef();
    SNDObjectHandle hHandle = pManager->GetHandle(ulId, 0);
    // As for resources, the reference is taken before the handle is released.
    SND_tdhEventRef oRef(hHandle);
    hHandle.Release();
    return oRef;
}

_tdstBlockResourceMem* SND_fn_pstGetResFromEdIdSnd(uint32_t ulEditorId) {
    if (!isAtomicMode(currentMode())) {
        reportProject(SND_k_ulErrWarning, "ERROR: Cannot resolve event pointer with editor Id, load mode is not valid.");
        return nullptr;
    }
    SND_ThreadSndLock oLock;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::GetInstance();
    if (!pManager) return nullptr;
    // The object's id is rebuilt from the editor part of the given id with the resource type's
    // bits added, so an id that carries another type still leads to the resource.
    SNDObjectHandle hHandle = pManager->FindHandle(SND_fn_ulGetEditorIdFromAtomicId(ulEditorId) | SND_E_ADOT_RESOURCE);
    auto* pResource = static_cast<_tdstBlockResourceMem*>(hHandle.GetObjectPtr());
    // The handle is released before the return, so the caller gets a bare pointer and no hold on
    // the resource; it is good only while something else keeps the object loaded.
    hHandle.Release();
    return pResource;
}

SNDObjectHandle SND_fn_hGetSoundEventHandleFromEditorId(uint32_t ulEditorId) {
    SND_ThreadSndLock oLock;
    // Tested before the mode, because a project that is not up has mode -1 and would otherwise be
    // reported as having an invalid load mode.
    if (!SND_fn_bIsProjectInitialized()) {
        reportProject(SND_k_ulErrWarning,
               "ERROR: Cannot resolve event pointer with editor Id, project has not been initialized yet.");
        return SNDObjectHandle();
    }
    if (!isAtomicMode(currentMode())) {
        reportProject(SND_k_ulErrWarning, "ERROR: Cannot resolve event pointer with editor Id, load mode is not valid.");
        return SNDObjectHandle();
    }
    return SND_fn_hGetAtomicEventHandleFromEditorId(ulEditorId);
}

SNDObjectHandle SND_fn_hGetEventHandleFromAtomicId(uint32_t ulAtomicId) {
    return SND_fn_hGetSoundEventHandleFromEditorId(SND_fn_ulGetEditorIdFromAtomicId(ulAtomicId));
}

uint32_t SND_fn_ulGetEditorIdOfEvent(const SNDObjectHandle& hEvent) {
    SND_ThreadSndLock oLock;
    const void* pvEvent = hEvent.GetObjectPtr();
    // All bits set stands for a handle without an object.
    return pvEvent ? SND_fn_ulBlockWord(pvEvent, SND_k_ulEventEditorId) : 0xFFFFFFFFu;
}

uint32_t SND_fn_ulGetEditorIdFromSoundEventName(const char*) {
    SND_ThreadSndLock oLock;
    // Decides only whether the warning is given; the answer is 0xFFFFFFFF either way and the name
    // is not looked at.
    if (SND_fn_ulGetEventNameSupport() == 0) {
        reportProject(SND_k_ulErrWarning, "ERROR: Check if you forget to enable the support of event name in binary !");
        return 0xFFFFFFFFu;
    }
    // The atomic modes load no event-name table.
    return 0xFFFFFFFFu;
}

SNDObjectHandle SND_fn_hGetSoundEventHandleFromSectionName(const char*) { return SNDObjectHandle(); }

uint32_t SND_fn_ulGetNumberOfEventIds() {
    if (!isAtomicMode(currentMode())) {
        reportProject(SND_k_ulErrWarning, "ERROR: Cannot resolve event pointer with editor Id, load mode is not valid.");
        return 0;
    }
    return 0;
}

// In the atomic modes it succeeds without writing to the buffer, in keeping with
// SND_fn_ulGetNumberOfEventIds, which reports 0 ids.
bool SND_fn_bGetEventIds(uint32_t*, uint32_t) {
    if (!isAtomicMode(currentMode())) {
        reportProject(SND_k_ulErrWarning, "ERROR: Cannot resolve event pointer with editor Id, load mode is not valid.");
        return false;
    }
    return true;
}

// The group and name queries here answer with nothing found and leave their output arguments
// unwritten.
uint32_t SND_fn_ulGetNumberOfSoundEventGroup() { return 0; }
uint32_t SND_fn_ulGetListOfSoundEventGroupName(char**) { return 0; }
uint32_t SND_fn_ulGetNumberOfSoundEventInGroup(const char*) { return 0; }
uint32_t SND_fn_ulGetListOfSoundEventNameInGroup(const char*, char**) { return 0; }
bool SND_fn_bGetSoundEventNameFromEditorId(uint32_t, char*) { return false; }

void _vesk_snd_assert(const char* szText) {
    _snd_assert(szText, "..\\..\\..\\common\\src\\ObjectManagerBase", 315);
}
void _vesk_snd_assert_message(const char* szText, const char* szMessage) {
    _snd_assert_message(szText, "..\\..\\..\\common\\src\\ObjectManagerBase", 322, szMessage);
}

void SND_fn_vChangeProjectLanguage() {
    SND_ThreadSndLock oLock;
    // Without a running localised project there is nothing to reload; the new language then takes
    // effect with the next load.
    if (!SND_fn_bIsProjectInitialized() || !SND_fn_bIsProjectLocalised()) return;
    const int32_t lMode = currentMode();
    if (lMode == SND_k_eLoadAtomic) SND_fn_vReloadLocalisedAtomicObjects();
    else if (lMode == SND_k_eLoadPackage) SND_fn_vReloadLocalisedPackages();
}

void SND_fn_vSetCurrentLanguage(const char* szName) {
    SND_ThreadSndLock oLock;
    const sndCString oCurrent = SND_fn_csGetCurrentLangDirectory();
    // A null name counts as the empty one. The comparison is exact, so a change of letter case
    // alone counts as a new language.
    if (std::strcmp(oCurrent.GetString(), szName ? szName : "") == 0) return;
    // Setting the first language, from "" to "English", reloads nothing; going from "English" to
    // "French" does. The directory is changed before the reload so that the files are looked for
    // under the new language.
    const bool bHadLanguage = !oCurrent.IsEmpty();
    SND_fn_vSetCurrentLangDirectory(szName);
    if (bHadLanguage) SND_fn_vChangeProjectLanguage();
}
