#pragma once
// Paths of saved games and of the profile: the save folder under the user's
// documents folder, save names narrowed to file names, and the user name as
// a file name.
#include <cstdint>

#include "platform/kernel/kernel_api.h"

// The folder of saves and of the profile below the documents folder.
#define SAL_k_SaveSubFolder "\\Morvane\\Valdren\\SaveGame\\"
constexpr uint32_t SAL_k_UserNameChars = 80;
// The user name used when "USERNAME" is missing, empty or nothing of it is
// usable in a file name.
#define SAL_k_FallbackUserName "Player"

// The save name with each character narrowed to its low byte, into szOut
// (ulOutSize bytes with the terminator). False when the narrowed name is no
// safe file name: empty, "." or "..", or holding a separator ("\" or "/"),
// a colon or a control character (a character whose low byte is below 0x20
// or 0x7F, such as one that narrows to 0); false too when it does not fit.
bool SAL_fn_bNarrowSaveName(const char16_t* wszName, char* szOut, uint32_t ulOutSize);
// The user name reduced to a file name of at most 80 characters: letters,
// digits, spaces, '-', '_' and '.' stay, every other byte becomes '_'; an
// absent or empty name, or one of dots only, gives SAL_k_FallbackUserName.
void SAL_fn_vSafeUserName(const char* szName, char* szOut);
// The user name from "USERNAME", reduced as above (szOut: 81 bytes).
void SAL_fn_vGetUserName(char* szOut);
// The documents folder followed by SAL_k_SaveSubFolder; false when the user
// has no documents folder.
bool SAL_fn_bGetSaveFolder(char* szOut);
// Creates every folder of the path up to its last separator (those that
// exist stay).
void SAL_fn_vCreateFolders(const char* szPath);
// Length of a UTF-16 text without its terminator.
uint32_t SAL_fn_ulTextLength(const char16_t* wszText);
