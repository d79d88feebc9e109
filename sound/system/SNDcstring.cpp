/*
 * Implements a zero-terminated string class whose buffer lives on the sound heap, plus a decimal
 * parser. A null m_szText stands for the empty string, and m_ulCapacity counts bytes including the
 * terminator. Assign, append and format calls get room through reserve, which only grows the
 * buffer; Shrink and SetLength fit it exactly. When memory runs out, the assign and append
 * functions return with the old text still set. The length is not stored but measured on each
 * call.
 */
#include "sound/system/detail/SNDcstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sound/include/SNDinclude.h"

namespace {

constexpr int32_t k_lInvalidArg = static_cast<int32_t>(0x80070057);
const char k_szEmpty[] = "";

}  // namespace

const sndCString& sndCString::Empty() {
    static const sndCString s_oEmpty;
    return s_oEmpty;
}

void sndCString::Release() {
    SND_fn_vFreeSnd(m_szText);
    m_szText = nullptr;
    m_ulCapacity = 0;
}

const char* sndCString::GetString() const { return m_szText ? m_szText : k_szEmpty; }

uint32_t sndCString::GetLength() const { return m_szText ? static_cast<uint32_t>(std::strlen(m_szText)) : 0; }

// Sets the members only after the allocation succeeded. A first buffer is terminated at once, so
// it reads as an empty string.
bool sndCString::reserve(uint32_t ulCapacity) {
    if (m_ulCapacity >= ulCapacity) return true;
    char* szNew = static_cast<char*>(SND_fn_pvReallocSnd(m_szText, ulCapacity, 4, 0, 0, __FILE__, __LINE__));
    if (!szNew) return false;
    if (!m_szText) szNew[0] = 0;
    m_szText = szNew;
    m_ulCapacity = ulCapacity;
    return true;
}

void sndCString::AssignN(const char* szText, uint32_t ulCount) {
    if (ulCount == 0) {
        Release();
        return;
    }
    // A source shorter than ulCount is refused and the old text stays.
    if (!szText || strnlen(szText, ulCount) < ulCount) return;
    if (szText == m_szText) {
        // Assigning the string's own start just cuts it off at ulCount.
        m_szText[ulCount] = 0;
        return;
    }
    if (!reserve(ulCount + 1)) return;
    // The source may lie inside this buffer. Such a slice plus its terminator already fits, so
    // reserve does not move the block, and memmove copes with the overlap: taking 3 characters
    // from offset 2 of "abcdef" gives "cde".
    std::memmove(m_szText, szText, ulCount);
    m_szText[ulCount] = 0;
}

void sndCString::AssignText(const char* szText) {
    if (!szText) {
        Release();
        return;
    }
    AssignN(szText, static_cast<uint32_t>(std::strlen(szText)));
}

void sndCString::Assign(const sndCString& other) {
    if (this == &other) return;
    if (other.IsEmpty()) {
        Release();
        return;
    }
    AssignN(other.m_szText, other.GetLength());
}

int32_t sndCString::Format(const char* szFormat, ...) {
    if (!szFormat) return k_lInvalidArg;
    va_list args;
    va_start(args, szFormat);
    va_list measure;
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // real one.
    va_copy(measure, args);
    int lLength = std::vsnprintf(nullptr, 0, szFormat, measure);
    va_end(measure);
    if (lLength < 0) {
        va_end(args);
        return k_lInvalidArg;
    }
    if (reserve(static_cast<uint32_t>(lLength) + 1)) std::vsnprintf(m_szText, m_ulCapacity, szFormat, args);
    va_end(args);
    return 0;
}

void sndCString::AppendN(const char* szText, uint32_t ulCount) {
    if (!szText || strnlen(szText, ulCount) < ulCount || ulCount == 0) return;
    uint32_t ulLength = GetLength();
    if (szText >= m_szText && m_szText && szText < m_szText + m_ulCapacity) {
        // Appending a slice of itself: copy it out before the block moves.
        sndCString oCopy(szText, ulCount);
        // The copy has a buffer of its own, so this call does not come back into this branch. If
        // the copy got no memory, its null text makes the call do nothing.
        AppendN(oCopy.m_szText, ulCount);
        return;
    }
    if (!reserve(ulLength + ulCount + 1)) return;
    std::memcpy(m_szText + ulLength, szText, ulCount);
    m_szText[ulLength + ulCount] = 0;
}

void sndCString::Append(const char* szText) {
    if (szText) AppendN(szText, static_cast<uint32_t>(std::strlen(szText)));
}

void sndCString::Append(const sndCString& other) { AppendN(other.m_szText, other.GetLength()); }

// A zero character adds nothing, since AppendN finds the source shorter than one character.
void sndCString::Append(char c) {
    char sz[2] = {c, 0};
    AppendN(sz, 1);
}

sndCString sndCString::operator+(const sndCString& other) const {
    sndCString oResult(*this);
    oResult.Append(other);
    return oResult;
}

sndCString sndCString::operator+(char c) const {
    sndCString oResult(*this);
    oResult.Append(c);
    return oResult;
}

// An unset string sorts before any set one, and two unset strings are equal.
int32_t sndCString::CompareNoCase(const char* szText) const {
    if (!m_szText) return szText ? -1 : 0;
    if (!szText) return 1;
    return SND_fn_lStriCmp(m_szText, szText);
}

int32_t sndCString::CompareNoCase(const sndCString& other) const { return CompareNoCase(other.m_szText); }

// Tells only equal (0) from different (1) and gives no order. A null on either side counts as
// different, even when both are null.
int32_t sndCString::Compare(const char* szText) const {
    if (!m_szText || !szText) return 1;
    return std::strcmp(m_szText, szText) == 0 ? 0 : 1;
}

int32_t sndCString::Compare(const sndCString& other) const { return Compare(other.m_szText); }

// Goes through GetString, so an unset string ranks the same as an empty one.
bool sndCString::operator<(const sndCString& other) const {
    return std::strcmp(GetString(), other.GetString()) < 0;  // strcmp compares as unsigned char
}

// Changes only A to Z; accented and other bytes stay as they are.
void sndCString::MakeLower() {
    for (char* p = m_szText; p && *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

void sndCString::MakeUpper() {
    for (char* p = m_szText; p && *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

void sndCString::TrimLeft() {
    if (!m_szText) return;
    uint32_t ulSkip = 0;
    while (m_szText[ulSkip] == ' ') ++ulSkip;
    // The extra byte moves the terminator along; for a string of spaces it is all that moves.
    std::memmove(m_szText, m_szText + ulSkip, std::strlen(m_szText + ulSkip) + 1);
}

void sndCString::TrimRight() {
    if (!m_szText) return;
    uint32_t ulLength = GetLength();
    while (ulLength > 0 && m_szText[ulLength - 1] == ' ') --ulLength;
    m_szText[ulLength] = 0;
}

// Works in place, as the write position never gets ahead of the read position.
void sndCString::RemoveSpaces() {
    if (!m_szText) return;
    char* pOut = m_szText;
    for (const char* p = m_szText; *p; ++p)
        if (*p != ' ') *pOut++ = *p;
    *pOut = 0;
}

void sndCString::Shrink() {
    if (!m_szText) return;
    uint32_t ulSize = GetLength() + 1;
    if (ulSize == m_ulCapacity) return;
    char* szNew = static_cast<char*>(SND_fn_pvReallocSnd(m_szText, ulSize, 4, 0, 0, __FILE__, __LINE__));
    if (!szNew) return;
    m_szText = szNew;
    m_ulCapacity = ulSize;
}

int32_t sndCString::Find(char c, uint32_t ulStart) const {
    uint32_t ulLength = GetLength();
    if (ulStart > ulLength || !m_szText) return -1;
    const char* p = std::strchr(m_szText + ulStart, c);
    // strchr also finds the terminator, so a search for the zero character is turned into -1 here.
    return (p && c) ? static_cast<int32_t>(p - m_szText) : -1;
}

// An empty search text matches right at ulStart, even at the end of the string.
int32_t sndCString::Find(const char* szText, uint32_t ulStart) const {
    uint32_t ulLength = GetLength();
    if (!szText || ulStart > ulLength || !m_szText) return -1;
    const char* p = std::strstr(m_szText + ulStart, szText);
    return p ? static_cast<int32_t>(p - m_szText) : -1;
}

sndCString sndCString::Left(uint32_t ulCount) const {
    uint32_t ulLength = GetLength();
    return ulCount >= ulLength ? *this : sndCString(m_szText, ulCount);
}

sndCString sndCString::Mid(uint32_t ulStart, uint32_t ulCount) const {
    uint32_t ulLength = GetLength();
    if (ulStart >= ulLength) return sndCString();
    // Compares with the remaining length because ulStart + ulCount could wrap around. On "abcdef",
    // start 4 and count 10 give "ef".
    if (ulCount > ulLength - ulStart) ulCount = ulLength - ulStart;
    return sndCString(m_szText + ulStart, ulCount);
}

// Makes the buffer exactly ulLength + 1 bytes and returns it for direct writing, or null without
// memory. The pointer holds until a later call reallocates or frees the buffer. Only a first
// buffer is zeroed; when an existing one grows, the bytes after the old terminator are not set.
char* sndCString::SetLength(uint32_t ulLength) {
    if (m_ulCapacity != ulLength + 1) {
        bool bFresh = !m_szText;
        char* szNew = static_cast<char*>(SND_fn_pvReallocSnd(m_szText, ulLength + 1, 4, 0, 0, __FILE__, __LINE__));
        if (!szNew) return nullptr;
        if (bFresh) std::memset(szNew, 0, ulLength + 1);
        m_szText = szNew;
        m_ulCapacity = ulLength + 1;
    }
    m_szText[ulLength] = 0;
    return m_szText;
}

// Reads an optional minus and then digits up to the first other character: "12ab" gives 12.
// Leading spaces or a plus sign give 0.
int32_t SND_fn_lStringToLong(const sndCString& oText) {
    const char* p = oText.GetString();
    bool bNegative = false;
    if (*p == '-') {
        bNegative = true;
        ++p;
    }
    int64_t llValue = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        llValue = llValue * 10 + (*p - '0');
        // The limit is one above INT32_MAX so that a negated value can reach INT32_MIN; a positive
        // one is lowered to INT32_MAX below.
        if (llValue > 0x80000000LL) llValue = 0x80000000LL;  // saturate rather than overflow
    }
    if (bNegative) llValue = -llValue;
    if (llValue > INT32_MAX) llValue = INT32_MAX;
    return static_cast<int32_t>(llValue);
}
