#pragma once
// The sound engine's files and asynchronous streams.
//
// Every file the sound engine opens is named after a 32-bit identifier: the
// last twelve characters of its path are eight hexadecimal digits, a point and
// a three-letter extension ("%08x.bao"). Identifiers 0x50000000 to 0x5FFFFFFF
// name streamed sound data, which lives in real files on disk; every other
// file is served, while the game's table mode is on, out of the game's packed
// sound data (see SNDgamelink.h).
#include <cstddef>
#include <cstdint>

// A file handle: in table mode the record of the game's sound data table,
// otherwise the identifier itself; SND_k_hNoFile when no file was found.
typedef uintptr_t SND_hFile;
constexpr SND_hFile SND_k_hNoFile = static_cast<SND_hFile>(-1);

struct SND_StreamAsync;
typedef SND_StreamAsync* SND_hStream;
#define SND_k_hNoStream (reinterpret_cast<SND_hStream>(static_cast<intptr_t>(-1)))

// What a synchronisation of a stream answers.
enum SND_eStreamStatus : int32_t {
    SND_k_eStreamOk = 0,         // the bytes asked for
    SND_k_eStreamLastBytes = 1,  // the bytes asked for, and they were the last of the range
    SND_k_eStreamTooBig = 2,     // more asked than the ring holds: what was there
    SND_k_eStreamError = 3,      // the end of the range with fewer bytes, or a failed read
    SND_k_eStreamNotYet = 4,     // not enough has arrived: nothing delivered
    SND_k_eStreamInvalid = 5,    // no such stream
};

// The longest path a stream keeps, and a file path.
constexpr size_t SND_k_ulMaxStreamPath = 256;
constexpr size_t SND_k_ulMaxFilePath = 259;

extern "C" {

SND_hFile SND_fn_hOpenFileReadSnd(const char* szPath);
// Reads the count from the file's start in the shared sound data file; the
// count may run past the file into the data after it, up to the end of the
// data file (0 outside table mode, for an empty file, a closed or unknown
// handle, or a failed read).
uint32_t SND_fn_ulReadFileSnd(SND_hFile hFile, uint32_t ulCount, void* pvBuffer);
uint32_t SND_fn_ulSeekFileSnd(SND_hFile hFile, uint32_t ulPosition);
void SND_fn_vCloseFileSnd(SND_hFile hFile);
bool SND_fn_bTestFileExistSnd(const char* szPath);
uint32_t SND_fn_ulGetFileSize(SND_hFile hFile);
char SND_fn_cGetDirectorySeparator();

// One reader thread per allowed simultaneous stream; the float is not used.
bool SND_fn_bInitStreamAsyncSnd(uint32_t ulThreadCount, float fUnused = 0.0f);
void SND_fn_vDesInitStreamAsyncSnd();
void SND_fn_vEnableSmallPrefetchForRuzedUzuzir();
// bytes per second -2: a default rate. SND_k_hNoStream when the path is
// refused (too long, or leaving its folder) or the stream cannot be made.
SND_hStream SND_fn_hCreateStreamAsyncSnd(const char* szPath, int32_t lBytesPerSecond);
void SND_fn_vStartStreamAsyncSnd(SND_hStream hStream, uint64_t ullOffset, uint32_t ulCount);
SND_eStreamStatus SND_fn_eSynchStreamAsyncSnd(SND_hStream hStream, uint32_t ulWanted, void* pvDest,
                                              uint32_t* pulDelivered);
bool SND_fn_bIsLastStreamAsyncDoneSnd(SND_hStream hStream);
void SND_fn_vDestroyStreamAsyncSnd(SND_hStream hStream);

// Shows that the sound driver is used by another application, in the game's
// language, in a top-most box with Retry and Cancel; 2 when the user chose
// Retry, 3 otherwise (a headless run answers Cancel).
int32_t SND_fn_iSoundDriverBusy();

}  // extern "C"

// The identifier of a file name: the eight characters before the point of the
// last twelve; 0 when one of them is not a hexadecimal digit ('x' and 'X' are
// skipped) or the path is shorter.
uint32_t SND_fn_ulGetFileIdFromPath(const char* szPath);
inline bool SND_fn_bIsStreamedId(uint32_t ulId) { return (ulId >> 28) == 5; }
// A path the sound engine may open: not longer than the maximum and with no
// ".." component, so it cannot climb out of the folder it was built in.
bool SND_fn_bIsSafeSoundPath(const char* szPath, size_t ulMaxLength);
// Joins a file name taken from data to a sound folder: false (and nothing
// written) when the name is absolute, has a drive, "." or ".." components, or
// the result does not fit.
bool SND_fn_bMakeSoundFilePath(const char* szFolder, const char* szName, char* szOut, size_t ulSize);

// The ring size a stream of the rate gets with the current settings.
uint32_t SND_fn_ulStreamRingSize(int32_t lBytesPerSecond);
uint32_t SND_fn_ulGetStreamRingSize(SND_hStream hStream);
// Back to the settings of the program's start: multiplier 1, prefetch 0.1 s.
void SND_fn_vResetStreamSettings();
