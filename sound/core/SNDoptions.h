#pragma once
// The sound engine's own settings file, VESK.INI in its soft directory, and
// the link to the debug library of its supervision tool: when the options
// switch the tool on, the library is loaded from the soft directory and a
// table of its 139 entry points is resolved, each missing one keeping a
// default that does nothing. Nothing in the engine calls through the table.
#include <cstddef>
#include <cstdint>

#include "platform/kernel/library.h"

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
