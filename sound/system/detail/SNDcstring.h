#pragma once
// The sound engine's string: names, paths and messages it builds. The text is
// null for the empty string and always terminated when it exists; its block
// comes from the sound memory layer with exactly the size asked for.
#include <cstddef>
#include <cstdint>

class sndCString {
public:
    sndCString() = default;
    sndCString(const char* szText) { InitFromText(szText); }  // NOLINT: implicit like a C string
    sndCString(const char* szText, uint32_t ulLength) { AssignN(szText, ulLength); }
    sndCString(const sndCString& other) { Assign(other); }
    ~sndCString() { Release(); }
    sndCString& operator=(const sndCString& other) {
        Assign(other);
        return *this;
    }
    // One shared empty string, made on first use.
    static const sndCString& Empty();

    sndCString& operator=(const char* szText) {
        AssignText(szText);
        return *this;
    }

    void InitFromText(const char* szText) { AssignText(szText); }
    void Release();

    // The text, or a shared empty text when there is none.
    const char* GetString() const;
    uint32_t GetLength() const;
    uint32_t GetCapacity() const { return m_ulCapacity; }
    bool IsEmpty() const { return GetLength() == 0; }

    // n characters of the text; n = 0 releases the text, and a null text or
    // one shorter than n changes nothing.
    void AssignN(const char* szText, uint32_t ulCount);
    // A null text releases the string.
    void AssignText(const char* szText);
    void Assign(const sndCString& other);
    // printf-style; E_INVALIDARG (the string unchanged) for a null format, else 0.
    int32_t Format(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));

    // A null text or one shorter than n changes nothing.
    void AppendN(const char* szText, uint32_t ulCount);
    void Append(const char* szText);
    void Append(const sndCString& other);
    void Append(char c);
    sndCString operator+(const sndCString& other) const;
    sndCString operator+(char c) const;

    // SND_fn_lStriCmp of the texts; no text on both sides 0, no text here -1,
    // no text there 1.
    int32_t CompareNoCase(const char* szText) const;
    int32_t CompareNoCase(const sndCString& other) const;
    // Case-sensitive: 0 when equal, 1 when different or either side is null.
    int32_t Compare(const char* szText) const;
    int32_t Compare(const sndCString& other) const;
    // Byte-wise unsigned order: the key order of maps keyed by name.
    bool operator<(const sndCString& other) const;

    void MakeLower();
    void MakeUpper();
    void TrimLeft();
    void TrimRight();
    void RemoveSpaces();
    // Reduces the block to the length plus the terminator.
    void Shrink();

    // Index of the first match at or after the position; -1 for none or for a
    // position beyond the end.
    int32_t Find(char c, uint32_t ulStart = 0) const;
    int32_t Find(const char* szText, uint32_t ulStart = 0) const;
    sndCString Left(uint32_t ulCount) const;
    sndCString Mid(uint32_t ulStart, uint32_t ulCount) const;
    // Capacity n + 1 and a terminator at n; the text for the caller to fill.
    char* SetLength(uint32_t ulLength);

private:
    bool reserve(uint32_t ulCapacity);

    char* m_szText = nullptr;
    uint32_t m_ulCapacity = 0;
};

// The decimal value of the text: an optional '-' then digits, stopping at the
// first non-digit; 0 for an empty text.
int32_t SND_fn_lStringToLong(const sndCString& oText);
