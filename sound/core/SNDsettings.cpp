/*
 * Keeps one file-wide record of project-wide sound settings and answers queries about it, together
 * with fixed lookups between platform ids, names and values. Enabling must come first: it clears
 * the record, and most setters ignore their value until then. Flags beside some values tell a
 * stored zero from a value that was not given, though most getters answer 0 in both cases. The
 * sound texture queries at the end do not use the record.
 */
#include "sound/core/detail/SNDsettings.h"

#include "sound/core/detail/SNDcoreservices.h"
#include "sound/include/SNDinclude.h"

namespace {

struct Store {
    bool bEnabled;
    uint32_t ulLocalised;
    bool bLocalised;
    uint32_t ulSettingA;
    bool bSettingA;
    uint32_t ulSettingB;
    bool bSettingB;
    float fObstruction;
    bool bObstruction;
    uint32_t a_ulSettingC[8];
    bool a_bSettingC[3];
    uint32_t ulSettingD;
    uint32_t a_ulDefault[6];
    uint32_t a_ulCompanion[6];
    uint32_t ulEventNameSupport;
    uint32_t ulOverride;
};

Store g_stStore = {};

// The index is the platform id. Rows are 11 bytes because the longest name, REVOLUTION, needs 10
// characters and a terminator.
const char k_a_szPlatforms[8][11] = {"PC", "PS2", "XBOX", "GAMECUBE", "XENON", "PSP", "PS3", "REVOLUTION"};

}  // namespace

// Only the first call after a reset clears the record; calling again while enabled keeps the
// stored values. Defaults, companions, event name support and the override word can be written
// earlier, but this clearing discards them.
bool SND_fn_bEnableProjectSettings() {
    if (!g_stStore.bEnabled) {
        g_stStore = Store{};
        g_stStore.bEnabled = true;
    }
    return true;
}

void SND_fn_vResetProjectSettings() { g_stStore = Store{}; }

void SND_fn_vSetProjectLocalised(uint32_t ulValue) {
    if (!g_stStore.bEnabled) return;
    g_stStore.ulLocalised = ulValue;
    g_stStore.bLocalised = true;
}
void SND_fn_vSetProjectSettingA(uint32_t ulValue) {
    if (!g_stStore.bEnabled) return;
    g_stStore.ulSettingA = ulValue;
    g_stStore.bSettingA = true;
}
void SND_fn_vSetProjectSettingB(uint32_t ulValue) {
    if (!g_stStore.bEnabled) return;
    g_stStore.ulSettingB = ulValue;
    g_stStore.bSettingB = true;
}
void SND_fn_vSetObstructionFactor(float fValue) {
    if (!g_stStore.bEnabled) return;
    g_stStore.fObstruction = fValue;
    g_stStore.bObstruction = true;
}
// Indices 0 to 2 also record that they were given; 3 to 7 have no flag and read as 0 until set,
// because the record starts zeroed.
void SND_fn_vSetProjectSettingC(uint32_t ulIndex, uint32_t ulValue) {
    if (!g_stStore.bEnabled || ulIndex >= 8) return;
    g_stStore.a_ulSettingC[ulIndex] = ulValue;
    if (ulIndex < 3) g_stStore.a_bSettingC[ulIndex] = true;
}
void SND_fn_vSetProjectSettingD(uint32_t ulValue) {
    if (g_stStore.bEnabled) g_stStore.ulSettingD = ulValue;
}
void SND_fn_vSetProjectDefault(uint32_t ulIndex, uint32_t ulValue) {
    if (ulIndex < 6) g_stStore.a_ulDefault[ulIndex] = ulValue;
}
void SND_fn_vSetProjectDefaultCompanion(uint32_t ulIndex, uint32_t ulValue) {
    if (ulIndex < 6) g_stStore.a_ulCompanion[ulIndex] = ulValue;
}
void SND_fn_vSetEventNameSupport(uint32_t ulValue) { g_stStore.ulEventNameSupport = ulValue; }
void SND_fn_vSetProjectOverrideWord(uint32_t ulValue) { g_stStore.ulOverride = ulValue; }

uint32_t SND_fn_bIsProjectLocalised() {
    SND_ThreadSndLock oLock;
    return g_stStore.bEnabled && g_stStore.bLocalised ? g_stStore.ulLocalised : 0;
}
uint32_t SND_fn_ulGetProjectSettingA() {
    return g_stStore.bEnabled && g_stStore.bSettingA ? g_stStore.ulSettingA : 0;
}
// A non-zero override word wins over everything, even while the settings are not enabled, and
// gives -1.
int32_t SND_fn_lGetProjectSettingB() {
    if (g_stStore.ulOverride != 0) return -1;
    return g_stStore.bEnabled && g_stStore.bSettingB ? static_cast<int32_t>(g_stStore.ulSettingB) : 0;
}
float SND_fn_fGetObstructionFactor() {
    // A missing factor is reported but not fatal: the caller still gets the zeroed field, 0.0.
    if (!g_stStore.bObstruction)
        SND_fn_vDisplayError(15, "Project is too old, cannot retrieve Obstruction factor");
    return g_stStore.fObstruction;
}
uint32_t SND_fn_ulGetProjectSettingC(uint32_t ulIndex) {
    if (!g_stStore.bEnabled || ulIndex >= 8) return 0;
    if (ulIndex < 3 && !g_stStore.a_bSettingC[ulIndex]) return 0;
    return g_stStore.a_ulSettingC[ulIndex];
}
uint32_t SND_fn_ulGetProjectSettingD() {
    return g_stStore.bEnabled && g_stStore.bSettingB ? g_stStore.ulSettingD : 0;
}
uint32_t SND_fn_ulGetProjectDefault(uint32_t ulIndex) { return ulIndex < 6 ? g_stStore.a_ulDefault[ulIndex] : 0; }
uint32_t SND_fn_ulGetProjectDefaultCompanion(uint32_t ulIndex) {
    return ulIndex < 6 ? g_stStore.a_ulCompanion[ulIndex] : 0;
}
uint32_t SND_fn_ulGetEventNameSupport() { return g_stStore.ulEventNameSupport; }
uint32_t SND_fn_ulGetProjectOverrideWord() { return g_stStore.ulOverride; }

// Id 9 has a name but no table row; 8 and anything above 9 give an empty string, never null.
const char* SND_fn_szGetPlatformNameById(uint32_t ulId) {
    if (ulId < 8) return k_a_szPlatforms[ulId];
    return ulId == 9 ? "GENERIC" : "";
}

// Returns 11 for a null or unmatched name. GENERIC is not in the table, so it also gives 11 and
// does not map back to 9. The search order affects only the number of comparisons, since the names
// differ: "PSP" matches on the third try and returns 5.
int32_t SND_fn_lGetPlatformId(const char* szName) {
    static const int32_t k_a_lOrder[] = {0, 1, 5, 6, 7, 2, 3, 4};
    if (!szName) return 11;
    for (int32_t lId : k_a_lOrder)
        if (SND_fn_lStriCmp(szName, k_a_szPlatforms[lId]) == 0) return lId;
    return 11;
}

uint32_t SND_fn_ulGetPlatformValue(uint32_t ulId) {
    static const uint32_t k_a_ulValues[8] = {0, 64, 0, 32, 0, 0, 0, 32};
    return ulId < 8 ? k_a_ulValues[ulId] : 0;
}

_tdstSoundTextureList* SND_fn_pstGetSoundTextureList() {
    return SND_g_stCoreServices.m_pfnGetSoundTextureList();
}

// No textures are reported here: the count is 0, every name lookup gives -2, and the name query
// returns 0 without writing to the buffer.
int32_t SND_fn_lGetSoundTextureCount() { return 0; }
int32_t SND_fn_lGetSoundTextureId(const char*) { return -2; }
int32_t SND_fn_lGetSoundTextureName(int32_t, char*, uint32_t) { return 0; }
