#pragma once
// Data directories and the SndToc. Every data file the sound engine opens is
// named relative to the game's directories: the partial directories in the
// order they were added, then the master directory, each also with the
// current language's sub-directory; the first existing file wins.
//
// The lists have a small lock of their own, held only while they are read or
// changed (never while a file is tested), so resolutions on the package
// loader thread and the stream sources may run while the game changes them.
// The setters also hold the sound mutex, which is always taken first.
#include <cstddef>
#include <cstdint>

class sndCString;

// Room for a directory or a resolved path: 255 characters and the terminator.
constexpr size_t SND_k_ulMaxDataPath = 256;

void SND_fn_vSetMasterDirectory(const char* szPath);
bool SND_fn_bGetMasterDirectory(char* szBuffer, size_t ulSize);
void SND_fn_vAddPartialDirectory(const char* szPath);
void SND_fn_vRemovePartialDirectory(const char* szPath);
bool SND_fn_bGetOnePartialDirectory(uint32_t ulIndex, char* szBuffer, size_t ulSize);
// The partial directories plus one (the master).
uint32_t SND_fn_ulGetNumberOfPartialDirectory();
void SND_fn_vPurgeAllDirectories();
const char* SND_fn_szGetSoftDirectory();
void SND_fn_vSetSoftDirectory(const char* szPath);
void SND_fn_vSetCurrentLangDirectory(const char* szName);
sndCString SND_fn_csGetCurrentLangDirectory();
bool SND_fn_bIsDataDirectory(const char* szPath);

// The first existing candidate, or the bare name with a report when none
// exists or one does not fit.
void SND_fn_vResolveFileName(const char* szName, char* szBuffer, size_t ulSize);
void SND_fn_vResolveFileNameNoLanguage(const char* szName, char* szBuffer, size_t ulSize);
// The first partial directory whose file exists, else the master directory's
// path whether it exists or not; false only when a path does not fit.
bool SND_fn_bFindDataFile(const char* szName, char* szBuffer, size_t ulSize, bool bWithLanguage);
bool SND_fn_bBuildDataPath(const char* szDirectory, const char* szName, char* szBuffer, size_t ulSize,
                           bool bWithLanguage);
bool SND_fn_bFileNameExist(const char* szName);
bool SND_fn_bLoadDataInMem(void* pvBuffer, uint32_t ulSize, const char* szFileName, uint32_t ulOffset);
void SND_fn_vDesInitSndData();

// ---- SndToc ----------------------------------------------------------------------------------
// 0 to 255, or -1 for no name or a character above 0x7F.
int32_t SND_fn_lGenerateSndTocKey(const char* szName);
// 0 no table or no key; 1 found with its flag set, 2 found with its flag
// clear, 3 not found.
int32_t SND_fn_lFindInSndToc(const char* szName);
bool SND_fn_bInitSndToc();
// Reads the 256 buckets of a SndToc block of the given size; false (nothing
// kept) when the table was not initialised or a bucket runs past the block.
bool SND_fn_bLoadSndToc(const void* pvBlock, uint32_t ulSize);
void SND_fn_vFreeSndToc();
void SND_fn_vDesInitSndToc();
