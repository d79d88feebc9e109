// The saved-game natives (SAL), continued: save dates and times, the save
// manager's fixed answers, counts with a limit, the minimal save size and
// the save texts, the user profiles with their achievements and data blocks,
// the start-up save name and the language of the sound data. Without a
// manager, or a profile, every native answers its neutral value and still
// releases its string arguments.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/interface/input/INP.h"
#include "engine/game/saveload/SAL.h"
#include "engine/foundation/text/TXT.h"
#include "engine/game/world/WOR.h"

namespace {

// The global is read anew on each call and may be null, so each user tests the result.
SAL_cl_BaseSaveAndLoadManager* SalBManager() { return SAL_g_pSaveAndLoadManager; }

// Text natives answer with this pointer instead of a null one when they have nothing to say.
AI_Word SalBEmptyWide() { return AI_fn_ulPointerWord(AI_fn_wszEmptyText()); }

// Counts 16-bit units up to the terminator, not characters, so a surrogate pair counts as two. A
// null text has length 0.
uint32_t SalBLength(const char16_t* wszText) {
    uint32_t n = 0;
    if (wszText)
        while (wszText[n]) ++n;
    return n;
}

// A pool copy of a text the manager made on the engine heap, which is freed
// once copied.
AI_Word SalBTakeHeapText(char16_t* wszText) {
    // The function takes ownership: the caller must not touch wszText afterwards. Null is accepted
    // and gives the empty text.
    const uint32_t n = SalBLength(wszText);
    const AI_Word result = n ? AI_fn_ulReturnWideText(wszText, n) : SalBEmptyWide();
    // The free must follow the copy made above. It also runs for a text that is present but empty,
    // which would otherwise leak.
    if (wszText) MEM_fn_vFree(wszText);
    return result;
}

// The profile an argument names: 0 to 3 that slot, anything else the
// current one; null when there is none.
SAL_cl_BaseProfile* SalBProfile(AI_Word word) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    if (!m) return nullptr;
    int32_t index = static_cast<int32_t>(word);
    // Word 2 picks slot 2, while 7 or -1 falls back to the current profile. The signed cast above
    // is what lets -1 show up as negative.
    if (index < 0 || index >= static_cast<int32_t>(SAL_k_ProfileCount)) index = m->m_lCurrentProfile;
    // The second test is needed because the current profile may itself be -1, as
    // SAL_SetCurrentProfile leaves it when none is chosen.
    if (index < 0 || index >= static_cast<int32_t>(SAL_k_ProfileCount)) return nullptr;
    // The slot itself can hold null, so callers test the pointer even after a valid index.
    return m->m_apProfiles[index];
}

}  // namespace

// ---- Saves
// -----------------------------------------------------------------------------

AI_Word AI_Function_SAL_GetSaveDate(const AI_Word* args) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    // The save index goes to the manager without a range test here. The returned text is on the
    // engine heap, and SalBTakeHeapText frees it after copying.
    return m ? SalBTakeHeapText(m->GetSaveDateText(static_cast<int32_t>(args[0]))) : SalBEmptyWide();
}

AI_Word AI_Function_SAL_GetSaveTime(const AI_Word* args) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    return m ? SalBTakeHeapText(m->GetSaveTimeText(static_cast<int32_t>(args[0]))) : SalBEmptyWide();
}

AI_Word AI_Function_SAL_GetDateText(const AI_Word*) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    return m ? SalBTakeHeapText(m->GetCurrentDateText()) : SalBEmptyWide();
}

AI_Word AI_Function_SAL_GetTimeText(const AI_Word*) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    return m ? SalBTakeHeapText(m->GetCurrentTimeText()) : SalBEmptyWide();
}

// The value with the language's digit groups, or the limit and "+" once
// the value reaches it.
AI_Word AI_Function_SAL_FormatCount(const AI_Word* args) {
    const int32_t value = static_cast<int32_t>(args[0]), limit = static_cast<int32_t>(args[1]);
    // The longest 32-bit value with separators, -2,147,483,648, takes 14 characters; with "+" and
    // the terminator it needs 16 of the 20, as long as each separator is one byte.
    char text[20];
    LOC_fn_vFormatGroupedInteger(value < limit ? value : limit, text);
    // With a limit of 1000 and commas as separators, 999 gives "999", while 1000 and 1500 both
    // give "1,000+".
    if (value >= limit) std::strcat(text, "+");
    char16_t wide[20];
    uint32_t n = 0;
    // The cast through unsigned char keeps bytes above 127 positive: 0xA0 becomes 0x00A0 and not
    // 0xFFA0.
    for (; text[n]; ++n) wide[n] = static_cast<unsigned char>(text[n]);
    wide[n] = 0;
    return AI_fn_ulReturnWideText(wide, n);
}

// 0 when stored; a size past what a save holds is refused, and the answer is
// then the length of the text that explains it.
AI_Word AI_Function_SAL_SetMinimalSaveSize(const AI_Word* args) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    // With no manager the answer is 0, the same as for a stored size.
    if (!m) return 0;
    const int32_t size = static_cast<int32_t>(args[0]);
    // SetDataSize reports refusal with a negative result; anything from 0 up counts as stored.
    if (m->SetDataSize(size) >= 0) return 0;
    char text[256];
    // The sentence with two numbers of up to 11 characters each fits the 256 bytes, so the
    // returned length is that of the full text. The text stays local; AI code gets only the
    // non-zero length as the sign of refusal.
    const int length = std::snprintf(text, sizeof text,
                                     "The given minimal size (%d bytes) could not be reached, most probably "
                                     "because it "
                                     "is bigger than the maximal save size handled by Kolm (%d bytes).",
                                     size, static_cast<int32_t>(SAL_k_DataArea));
    return static_cast<AI_Word>(length);
}

AI_Word AI_Function_SAL_GetSaveFileSize(const AI_Word* args) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    if (!m) return 0;
    // The current data size is the lower bound: a request of 100 with a data size of 4096 is
    // worked out for 4096.
    const int32_t size = std::max(static_cast<int32_t>(args[0]), m->GetDataSize());
    return static_cast<AI_Word>(m->Fixed31(static_cast<uintptr_t>(size)));
}

// The four texts are stored together or not at all: the first one too long
// stops the call.
AI_Word AI_Function_SAL_SetSaveTexts(const AI_Word* args) {
    // The four wrappers are built before the manager test so that the arguments are released at
    // the end of the function on both paths. The pointers from Get() should not be relied on after
    // that.
    AI_cl_TakenWideString title(args[0]), subtitle(args[1]), details(args[2]), detailedTitle(args[3]);
    if (SAL_cl_BaseSaveAndLoadManager* m = SalBManager())
        m->SetSaveTexts(title.Get(), subtitle.Get(), details.Get(), detailedTitle.Get());
    return 0;
}

// The manager's fixed answers, by their places in its table.
AI_Word AI_Function_SAL_Query061E(const AI_Word*) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    return m ? static_cast<AI_Word>(m->Fixed26()) : 0u;
}

AI_Word AI_Function_SAL_Query061F(const AI_Word*) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    return m ? static_cast<AI_Word>(m->Fixed27()) : 0u;
}

AI_Word AI_Function_SAL_GetLimit0621(const AI_Word*) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    return m ? static_cast<AI_Word>(m->Fixed28()) : 0u;
}

AI_Word AI_Function_SAL_GetLimit0622(const AI_Word*) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    return m ? static_cast<AI_Word>(m->Fixed29()) : 0u;
}

AI_Word AI_Function_SAL_GetLimit0625(const AI_Word*) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    return m ? static_cast<AI_Word>(m->Fixed30()) : 0u;
}

// The ids do not follow the manager's numbering: 0x622 asks Fixed29, 0x623 asks Fixed41 and 0x625
// asks Fixed30. Match a change by name, not by pattern.
AI_Word AI_Function_SAL_GetLimit0623(const AI_Word*) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    return m ? static_cast<AI_Word>(m->Fixed41()) : 0u;
}

AI_Word AI_Function_SAL_Query0626(const AI_Word* args) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    // The argument is passed on as it is, and whatever Fixed23 answers is reduced to 1 or 0 to
    // suit the boolean signature.
    return m && m->Fixed23(args[0]) ? 1u : 0u;
}

// The signature promises a wide text, so this answers the empty text and not a plain 0, which AI
// code would take as a null pointer.
AI_Word AI_Function_SAL_GetText0612(const AI_Word*) { return SalBEmptyWide(); }
AI_Word AI_Function_SAL_Query0613(const AI_Word*) { return 0; }
AI_Word AI_Function_SAL_Query062A(const AI_Word*) { return 0; }
AI_Word AI_Function_SAL_Query062B(const AI_Word*) { return 0; }

AI_Word AI_Function_SAL_Stub0614(const AI_Word* args) {
    // The variable is there only for its lifetime: it takes the string argument and releases it on
    // return. Removing it as unused would leave the argument unreleased.
    AI_cl_TakenWideString text(args[1]);
    return 0;
}

AI_Word AI_Function_SAL_Stub0628(const AI_Word* args) {
    // This argument is a narrow string ("s" in the table), so it needs the narrow wrapper where
    // SAL_Stub0614 needs the wide one.
    AI_cl_TakenString text(args[1]);
    return 0;
}

AI_Word AI_Function_SAL_Stub0615(const AI_Word*) { return 0; }
AI_Word AI_Function_SAL_Stub0620(const AI_Word*) { return 0; }
AI_Word AI_Function_SAL_Stub0627(const AI_Word*) { return 0; }
AI_Word AI_Function_SAL_Stub0629(const AI_Word*) { return 0; }
AI_Word AI_Function_SAL_Stub0632(const AI_Word*) { return 0; }
AI_Word AI_Function_SAL_Stub063E(const AI_Word*) { return 0; }
AI_Word AI_Function_SAL_Stub063F(const AI_Word*) { return 0; }

// The save named with /LoadSavedGame on the command line, widened.
AI_Word AI_Function_SAL_GetStartupSaveName(const AI_Word*) {
    const char* name = ENG_g_pszSavedGameToLoad;
    if (!name || !name[0]) return SalBEmptyWide();
    const uint32_t n = static_cast<uint32_t>(std::strlen(name));
    // The pool is asked for n characters, and the loop below writes n + 1 units, the last being
    // the terminator, so the pool call has to leave room for it.
    char16_t* copy = AI_fn_wszNewPoolString(n);
    // A failed request to the pool ends in the empty text, not in an error.
    if (!copy) return SalBEmptyWide();
    for (uint32_t i = 0; i <= n; ++i) copy[i] = static_cast<unsigned char>(name[i]);
    return AI_fn_ulPointerWord(copy);
}

// ---- Profiles
// --------------------------------------------------------------------------

// 0 to 3: that profile, and the UI reads that pad; anything else: none, and
// the UI pad 255.
AI_Word AI_Function_SAL_SetCurrentProfile(const AI_Word* args) {
    const int32_t index = static_cast<int32_t>(args[0]);
    const bool valid = index >= 0 && index < static_cast<int32_t>(SAL_k_ProfileCount);
    // Index 3 makes profile 3 current; 4 or -1 stores -1, which SalBProfile then treats as no
    // profile.
    if (SAL_cl_BaseSaveAndLoadManager* m = SalBManager()) m->m_lCurrentProfile = valid ? index : -1;
    // The UI pad is set even when there is no manager, so input follows the choice without saves.
    INP_g_ucUIPad = valid ? static_cast<uint8_t>(index) : 0xFF;
    return 0;
}

AI_Word AI_Function_SAL_GetCurrentProfile(const AI_Word*) {
    SAL_cl_BaseSaveAndLoadManager* m = SalBManager();
    // Both no manager and no chosen profile answer -1, which AI code receives as the word
    // 0xFFFFFFFF.
    return static_cast<AI_Word>(m ? m->m_lCurrentProfile : -1);
}

AI_Word AI_Function_SAL_GetProfileName(const AI_Word* args) {
    SAL_cl_BaseProfile* profile = SalBProfile(args[0]);
    // The zeroed array doubles as the empty name when there is no profile. GetUserName is not told
    // the size, so it must stay within 96 bytes.
    char name[96] = {};
    if (profile) profile->GetUserName(name);
    // Cuts the name to at most 80 bytes and makes sure that strlen below finds an end.
    name[80] = 0;
    return AI_fn_ulReturnText(name, static_cast<uint32_t>(std::strlen(name)));
}

AI_Word AI_Function_SAL_IsProfileReady(const AI_Word* args) {
    SAL_cl_BaseProfile* profile = SalBProfile(args[0]);
    // The profile's number is passed on unreduced, so it may be other than 0 or 1; the signature
    // says integer, unlike that of SAL_IsProfileIdle.
    return profile ? static_cast<AI_Word>(profile->Fixed4()) : 0u;
}

AI_Word AI_Function_SAL_IsProfileIdle(const AI_Word* args) {
    SAL_cl_BaseProfile* profile = SalBProfile(args[0]);
    // A missing profile counts as idle, so AI code that waits for a write to finish does not wait
    // forever on an empty slot.
    return !profile || profile->IsWriteFinished() ? 1u : 0u;
}

AI_Word AI_Function_SAL_SetAchievement(const AI_Word* args) {
    SAL_cl_BaseProfile* profile = SalBProfile(args[0]);
    // The achievement index is checked here, before the profile sees it. A bad index, a missing
    // profile and a refusal by the profile all answer false and cannot be told apart.
    if (!profile || args[1] >= SAL_k_Achievements) return 0;
    return profile->SetAchievement(args[1]) ? 1u : 0u;
}

AI_Word AI_Function_SAL_GetAchievement(const AI_Word* args) {
    SAL_cl_BaseProfile* profile = SalBProfile(args[0]);
    if (!profile || args[1] >= SAL_k_Achievements) return 0;
    // Only the low byte of the third argument decides the flag: 1 is true, while 256 is false.
    return profile->GetAchievement(args[1], static_cast<uint8_t>(args[2]) != 0) ? 1u : 0u;
}

// In a run of seven pool slots, the room of the longest text.
AI_Word AI_Function_SAL_GetAchievementText(const AI_Word* args) {
    SAL_cl_BaseProfile* profile = SalBProfile(args[0]);
    if (!profile || args[1] >= SAL_k_Achievements || args[2] >= SAL_k_TextKinds) return SalBEmptyWide();
    char16_t text[SAL_k_TextChars] = {};
    profile->GetAchievementText(args[1], args[2], text);
    // Even if the profile fills the whole array, this end mark keeps SalBLength inside it.
    text[SAL_k_TextChars - 1] = 0;
    const uint32_t n = SalBLength(text);
    // The third argument tops the length up to 96: a text of 20 units asks for 76 more. From 96 on
    // it is 0, because the unsigned 96 - n would wrap to a huge number.
    return n ? AI_fn_ulReturnWideText(text, n, n < 96 ? 96 - n : 0) : SalBEmptyWide();
}

AI_Word AI_Function_SAL_SetProfileData(const AI_Word* args) {
    SAL_cl_BaseProfile* profile = SalBProfile(args[0]);
    const uint32_t length = args[2];
    // The length is checked first, so the memory lookup below is asked only for a bounded size.
    if (!profile || length > SAL_k_SettingsBytes) return 0;
    // A length of 0 is allowed and hands StoreSettings a null source. With any other length, a
    // source that cannot be resolved stops the call before the stored block changes.
    const void* source = length ? AI_fn_pWordBytes(args[1], length) : nullptr;
    if (length && !source) return 0;
    return profile->StoreSettings(source, length, args[3]) ? 1u : 0u;
}

AI_Word AI_Function_SAL_HasProfileData(const AI_Word* args) {
    SAL_cl_BaseProfile* profile = SalBProfile(args[0]);
    // The length is the third argument here, as in SAL_SetProfileData, so the two natives can take
    // the same argument list. The second argument is not read.
    return profile && profile->CheckSettingsLength(args[2], args[3]) ? 1u : 0u;
}

// The block's bytes go on the value stack; the answer is their count.
AI_Word AI_Function_SAL_PushProfileData(const AI_Word* args) {
    SAL_cl_BaseProfile* profile = SalBProfile(args[0]);
    // Lives past the call: with the AI module loaded the stack carries its
    // address.
    static uint8_t s_aucBlock[SAL_k_SettingsBytes];
    uint32_t length = 0;
    // The order matters: LoadSettings sets length, and only then is it tested for 0. A failed load
    // and an empty block both answer 0 and push nothing.
    if (!profile || !profile->LoadSettings(s_aucBlock, &length, args[1]) || length == 0) return 0;
    // The cap keeps the push inside s_aucBlock if the reported length is larger. The buffer is
    // shared by all profiles, so the next successful load overwrites bytes whose address is still
    // on the stack.
    return AI_fn_ulReturnPushedValue(s_aucBlock, std::min<uint32_t>(length, SAL_k_SettingsBytes));
}

// ---- The language of the sound data
// ------------------------------------------------------

namespace {

const char* SalBLanguageName() {
    const int32_t id = SND_g_lCurrentLanguageId;
    // Ids count from 1 and the upper end is included, so the name table needs an entry at index
    // LOC_k_LanguageCount.
    return id >= 1 && id <= LOC_k_LanguageCount ? LOC_k_LanguageNames[id] : "";
}

}  // namespace

// By the name's first letter only: Spanish and SChinese both give 5,
// Portuguese and Polish both 9.
AI_Word AI_Function_SAL_GetLanguageCode(const AI_Word*) {
    // The match is on capital letters: a name starting with G gives 3. A language added to the
    // name table gets the code of its first letter, even one already taken, and 0 if the letter
    // has no case here.
    switch (SalBLanguageName()[0]) {
        case 'E':
            return 1;
        case 'J':
            return 2;
        case 'G':
            return 3;
        case 'F':
            return 4;
        case 'S':
            return 5;
        case 'I':
            return 6;
        case 'K':
            return 7;
        case 'T':
            return 8;
        case 'P':
            return 9;
        default:
            return 0;
    }
}

AI_Word AI_Function_SAL_GetLanguageName(const AI_Word*) {
    const char* name = SalBLanguageName();
    char16_t wide[16];
    uint32_t n = 0;
    // Stops at 15 letters so that the terminator still fits in the 16 units; a longer name is cut,
    // not refused.
    for (; name[n] && n < 15; ++n) wide[n] = static_cast<unsigned char>(name[n]);
    wide[n] = 0;
    return n ? AI_fn_ulReturnWideText(wide, n) : SalBEmptyWide();
}

AI_Word AI_Function_SAL_Stub0B38(const AI_Word*) { return 0; }
AI_Word AI_Function_SAL_Stub0B39(const AI_Word*) { return 0; }
AI_Word AI_Function_SAL_Stub0B3A(const AI_Word*) { return 0; }

const AI_st_NativePair* AI_fn_pNativesSAL_Profiles(size_t* pCount) {
    // These ids share the 0x610 to 0x63F range with the table in AI_NativesSAL.cpp, which holds
    // 0x616 to 0x61C among others, so check both before adding one. The rows marked "*" belong to
    // functions that read no arguments. A "w" or "s" argument needs the matching wide or narrow
    // wrapper in its function.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x610, SAL_GetSaveDate, "w:i"),
        AI_NATIVE(0x611, SAL_GetSaveTime, "w:i"),
        AI_NATIVE(0x612, SAL_GetText0612, "w:ii"),
        AI_NATIVE(0x613, SAL_Query0613, "i:*"),
        AI_NATIVE(0x614, SAL_Stub0614, "n:iw"),
        AI_NATIVE(0x615, SAL_Stub0615, "n:*"),
        AI_NATIVE(0x61D, SAL_GetDateText, "w:"),
        AI_NATIVE(0x61E, SAL_Query061E, "i:"),
        AI_NATIVE(0x61F, SAL_Query061F, "i:"),
        AI_NATIVE(0x620, SAL_Stub0620, "n:*"),
        AI_NATIVE(0x621, SAL_GetLimit0621, "i:"),
        AI_NATIVE(0x622, SAL_GetLimit0622, "i:"),
        AI_NATIVE(0x623, SAL_GetLimit0623, "i:"),
        AI_NATIVE(0x624, SAL_GetTimeText, "w:"),
        AI_NATIVE(0x625, SAL_GetLimit0625, "i:"),
        AI_NATIVE(0x626, SAL_Query0626, "b:i"),
        AI_NATIVE(0x627, SAL_Stub0627, "n:*"),
        AI_NATIVE(0x628, SAL_Stub0628, "n:is"),
        AI_NATIVE(0x629, SAL_Stub0629, "n:*"),
        AI_NATIVE(0x62A, SAL_Query062A, "i:*"),
        AI_NATIVE(0x62B, SAL_Query062B, "i:*"),
        AI_NATIVE(0x62C, SAL_FormatCount, "w:ii"),
        AI_NATIVE(0x62D, SAL_SetCurrentProfile, "n:i"),
        AI_NATIVE(0x632, SAL_Stub0632, "n:*"),
        AI_NATIVE(0x633, SAL_GetCurrentProfile, "i:"),
        AI_NATIVE(0x634, SAL_GetProfileName, "s:i"),
        AI_NATIVE(0x635, SAL_IsProfileReady, "i:i"),
        AI_NATIVE(0x636, SAL_SetAchievement, "b:ii"),
        AI_NATIVE(0x637, SAL_GetAchievement, "b:iii"),
        AI_NATIVE(0x638, SAL_SetProfileData, "b:ipii"),
        AI_NATIVE(0x639, SAL_PushProfileData, "i:ii"),
        AI_NATIVE(0x63A, SAL_IsProfileIdle, "b:i"),
        AI_NATIVE(0x63B, SAL_HasProfileData, "b:iiii"),
        AI_NATIVE(0x63C, SAL_GetAchievementText, "w:iii"),
        AI_NATIVE(0x63D, SAL_GetStartupSaveName, "w:"),
        AI_NATIVE(0x63E, SAL_Stub063E, "n:*"),
        AI_NATIVE(0x63F, SAL_Stub063F, "n:*"),
        AI_NATIVE(0xB36, SAL_GetLanguageCode, "i:"),
        AI_NATIVE(0xB37, SAL_GetLanguageName, "w:"),
        AI_NATIVE(0xB38, SAL_Stub0B38, "i:"),
        AI_NATIVE(0xB39, SAL_Stub0B39, "n:"),
        AI_NATIVE(0xB3A, SAL_Stub0B3A, "i:"),
        AI_NATIVE(0xB3B, SAL_SetMinimalSaveSize, "i:i"),
        AI_NATIVE(0xB3C, SAL_GetSaveFileSize, "i:i"),
        AI_NATIVE(0xB3D, SAL_SetSaveTexts, "n:wwww"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
