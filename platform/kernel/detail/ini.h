#pragma once
// The ini profile functions, with the behaviour of their Win32 namesakes:
//
// - Section and key names are found without regard to case; the first
//   section of a name and the first key of a name in it count. Blanks around
//   names and values are trimmed, and a value enclosed in a pair of matching
//   quotes (' or ") loses them.
// - A missing file, section or key gives the default (a null default reads
//   as ""; its trailing blanks are trimmed).
// - The string read is cut to fit nSize - 1 characters and always
//   terminated; the result is the number of characters copied, without the
//   terminator (nSize - 1 when it was cut). nSize 0 copies nothing and
//   answers 0.
// - Numbers read as the Win32 function reads them: leading blanks, an
//   optional sign, "0x" for hexadecimal ("0o" octal, "0b" binary), then the
//   leading digits; anything after them is ignored, a value with no digits is
//   0, an empty value gives the default, and the result wraps to 32 bits.
// - Lines end with CR LF, LF or CR alone.
// - A write creates the file, the section (right after the file's last line,
//   with no blank line before it) and the key (at the end of its section) as
//   needed and keeps every other line as it was; lines written end as the
//   file's first line does (CR LF in a new file). A null value removes the
//   key, a null key removes the section.
//
// - A file is parsed once and kept while it stays the same on disk (device,
//   inode, size, modification and change times); a change another program
//   makes is seen at the next call, and a write updates the kept copy.
//
// A file name is a path written the engine's way (platform/kernel/detail/file.h); a name
// without a folder is taken from the current folder.
#include "platform/kernel/detail/kernel.h"

typedef unsigned int UINT;
typedef int INT;
typedef char* LPSTR;

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
