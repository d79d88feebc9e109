#pragma once
// The sound engine's own settings file, VESK.INI in its soft directory, and
// the link to the debug library of its supervision tool: when the options
// switch the tool on, the library is loaded from the soft directory and a
// table of its 139 entry points is resolved, each missing one keeping a
// default that does nothing. Calls go through SND_fn_lCallDebugLink below;
// nothing in the engine makes them yet.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/kernel/kernel_api.h"
#include "sound/include/SNDinclude.h"

constexpr uint32_t SND_k_ulDebugLinkCount = 139;

// The key's text with the default "None"; true when the text is not "None".
// False as well when the options file's path does not fit.
bool SND_fn_bGetOptions(const char* szSection, const char* szKey, char* szBuffer, uint32_t ulSize);
void SND_fn_vSetOptions(const char* szSection, const char* szKey, const char* szValue);
HMODULE SND_fn_vGetHModuleDbg();
// Start-up: reads WACHTMONDE_ON_OFF in Options and, when it is "ON", loads
// the supervision library and fills the link table.
void SND_fn_vInitOptions();
void SND_fn_vReleaseDebugModule();
// Fills the link table once per process; later calls do nothing.
void SND_fn_vFillDebugLinkTable(HMODULE hModule);
FARPROC SND_fn_pGetDebugProcAddress(HMODULE hModule, const char* szName);

// The link table: an entry's name, its argument byte count and what it
// calls now (its default until the library provides it).
const char* SND_fn_szGetDebugLinkName(uint32_t ulIndex);
uint32_t SND_fn_ulGetDebugLinkArgumentBytes(uint32_t ulIndex);
FARPROC SND_fn_pGetDebugLinkEntry(uint32_t ulIndex);
FARPROC SND_fn_pGetDebugLinkDefault();
bool SND_fn_bIsDebugLinkTableFilled();

// ---- Call stubs ------------------------------------------------------------------------------
// The library's entry points take 32-bit words (numbers and addresses), as
// many as their argument bytes over 4; here each is passed as one
// pointer-sized word, and the answer comes back the same way.
template <typename T>
intptr_t SND_fn_lDebugLinkWord(T value) {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<intptr_t>(value);
    else return static_cast<intptr_t>(value);
}

// Calls entry ulIndex with the arguments. An entry still at its default
// answers 0 without a call, and so does a call whose argument count is not
// the entry's, which the library would read as other arguments.
template <typename... Args>
intptr_t SND_fn_lCallDebugLink(uint32_t ulIndex, Args... args) {
    static_assert(((sizeof(Args) <= sizeof(intptr_t)) && ...), "one word per argument");
    if (ulIndex >= SND_k_ulDebugLinkCount || SND_fn_ulGetDebugLinkArgumentBytes(ulIndex) != 4 * sizeof...(Args))
        return 0;
    const FARPROC pfnEntry = SND_fn_pGetDebugLinkEntry(ulIndex);
    if (pfnEntry == SND_fn_pGetDebugLinkDefault()) return 0;
    using Entry = intptr_t (*)(decltype(SND_fn_lDebugLinkWord(args))...);
    return reinterpret_cast<Entry>(pfnEntry)(SND_fn_lDebugLinkWord(args)...);
}

// The entry points that take an object handle get a copy of their own,
// made with the locked copy and released after the call; the library sees
// the handle's table index in its place.
template <typename... Args>
intptr_t SND_fn_lCallDebugLinkWithHandle(uint32_t ulIndex, const SNDObjectHandle& hObject, Args... args) {
    SNDObjectHandle hCopy(hObject);
    const intptr_t lResult = SND_fn_lCallDebugLink(ulIndex, hCopy.GetIndex(), args...);
    hCopy.Release();
    return lResult;
}
