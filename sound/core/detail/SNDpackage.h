#pragma once
// Packages: in the package load mode the project's atomic objects come in
// package files that carry many .bao records, a table of the streamed sound
// data kept in other files, and the names of further package files to load
// with them. A package's language-neutral part is "<name>.pk", its localised
// part "<name>.lpk", both found through the data directories.
//
// The package manager loads packages at once or on its loader thread (one
// request per second), counts their loads, holds one load of every object a
// package brought, and tells the streaming code where streamed data lives.
//
// Package file: byte 1 and 2 the engine's major and minor version; u32 at 4
// the index size S; at 64 the index {u32 id, u32 size} x S / 8; the records,
// one after the other; u32 N, u32 T, T bytes of names, N entries {u32 id,
// u32 name offset, u32 position, u32 word}; u32 M, u32 U, U bytes holding M
// further package names.
#include <cstdint>

#include "sound/system/SNDsystem.h"

// (package id, result): 1 loaded, 2 was already loaded, 0 failed.
typedef void (*SND_tdpfnPackageCallback)(int32_t lPackageId, int32_t lResult);

// Nested package files deeper than this fail their outermost file.
constexpr uint32_t SND_k_ulMaxPackageNesting = 16;

struct SND_tdstPackageManager;
SND_tdstPackageManager* SND_fn_pGetPackageManager();
// The atomic mode's start and the loader thread (started once).
bool SND_fn_bInitPackageMode();
// Unloads every package as often as it was loaded, destroys the manager
// (joining its thread) and ends the atomic mode.
bool SND_fn_bUnloadPackageMode();
// Destroys the manager (joining its thread), if there is one.
void SND_fn_vDestroyPackageManager();

int32_t SND_fn_lLoadPackage(const char* szName);
int32_t SND_fn_lLoadPackageAsync(const char* szName, SND_tdpfnPackageCallback pfnCallback);
bool SND_fn_bUnloadPackage(int32_t lPackageId);
bool SND_fn_bIsPackageLoaded(int32_t lPackageId);
void SND_fn_vUnloadAllPackages();
// The file name and position of a streamed sound data that a loaded package
// gave; empty and 0 when none did.
sndCString SND_fn_vGetPackagedResourceName(uint32_t ulId);
uint32_t SND_fn_pGetPackagedResource(uint32_t ulId);
// Language change: reads every loaded package's lpk part again.
void SND_fn_vReloadLocalisedPackages();
// Whether the loader thread runs.
bool SND_fn_bIsPackageThreadRunning();
