// Language choice and the locale's formats.
#include "engine/foundation/text/detail/LOC_Language.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/kernel/kernel_api.h"

// Settles on one of five languages and writes dates, times and grouped integers in its style. The
// choice sits in one atomic: the first query takes it from the ini file, and it stays until a
// reset. The formatters ask for it anew, so a reset shows in the next text they write. They take
// no buffer sizes, so the caller must provide enough room.
const char* const LOC_k_LanguageNames[LOC_k_LanguageCount + 1] = {
    "",       "English", "Japanese", "German", "French",  "Spanish", "Italian",  "Korean",
    "TChinese", "Portuguese", "SChinese", "Polish", "Russian", "Hungarian", "Czech"};

namespace {

// -1 means not chosen yet and makes the next query read the ini file.
std::atomic<int32_t> g_lLanguage{-1};

// Copies the terminator too, so the output needs one unit more than the text has characters. The
// cast keeps bytes from 0x80 up at 0x80 to 0xFF instead of sign-extending them.
void widen(const char* szText, char16_t* wszOut) {
    while ((*wszOut++ = static_cast<unsigned char>(*szText++)) != 0) {
    }
}

}  // namespace

int32_t LOC_fn_lGetLanguage() {
    int32_t current = g_lLanguage.load();
    // Only these four return at once. Any other stored value except -1 ends as English without a
    // look at the ini file.
    if (current == LOC_k_German || current == LOC_k_French || current == LOC_k_Spanish || current == LOC_k_Italian)
        return current;
    int32_t chosen = LOC_k_English;
    if (current == -1) {
        char value[512];
        GetPrivateProfileStringA("Language", "Language", "", value, sizeof value, "./Valdren.ini");
        static const struct {
            const char* code;
            int32_t id;
        } k_Codes[] = {{"us", LOC_k_English}, {"uk", LOC_k_English}, {"en", LOC_k_English}, {"fr", LOC_k_French},
                       {"de", LOC_k_German},  {"it", LOC_k_Italian}, {"es", LOC_k_Spanish}};
        // The comparison is case-sensitive: "de" gives German, while "DE" or a missing entry
        // leaves English.
        for (const auto& code : k_Codes)
            if (std::strcmp(value, code.code) == 0) chosen = code.id;
    }
    g_lLanguage.store(chosen);
    return chosen;
}

void LOC_fn_vResetLanguage() { g_lLanguage.store(-1); }

void LOC_fn_vFormatFileTime(const FILETIME* pstFileTime, char16_t* wszDate, char16_t* wszTime) {
    // Cleared first, so every early return leaves empty strings. Either output may be null and is
    // then skipped; a zero file time counts as no time.
    if (wszDate) wszDate[0] = 0;
    if (wszTime) wszTime[0] = 0;
    if (!pstFileTime || (pstFileTime->dwLowDateTime == 0 && pstFileTime->dwHighDateTime == 0)) return;
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(pstFileTime, &local) || !FileTimeToSystemTime(&local, &st)) return;
    int32_t language = LOC_fn_lGetLanguage();
    char text[32];
    if (wszDate) {
        if (language == LOC_k_English)
            std::snprintf(text, sizeof text, "%d/%d/%d", st.wMonth, st.wDay, st.wYear);
        else if (language == LOC_k_German)
            std::snprintf(text, sizeof text, "%d.%d.%d", st.wDay, st.wMonth, st.wYear);
        else
            std::snprintf(text, sizeof text, "%d/%d/%d", st.wDay, st.wMonth, st.wYear);
        widen(text, wszDate);
    }
    if (wszTime) {
        if (language == LOC_k_English) {
            std::snprintf(text, sizeof text, "%d:%2.2d", st.wHour, st.wMinute);
        } else {
            int hour = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
            std::snprintf(text, sizeof text, "%d:%2.2d %s", hour, st.wMinute, st.wHour < 12 ? "AM" : "PM");
        }
        widen(text, wszTime);
    }
}

char LOC_fn_cThousandsSeparator() {
    switch (LOC_fn_lGetLanguage()) {
    case LOC_k_German:
    case LOC_k_Spanish:
    case LOC_k_Italian: return '.';
    case LOC_k_French: return ' ';
    default: return ',';
    }
}

// The longest result, "-2,147,483,648", needs 15 bytes with its terminator.
void LOC_fn_vFormatGroupedInteger(int32_t lValue, char* szOut) {
    char digits[16];
    // The magnitude as unsigned, so that the smallest value has one too.
    uint32_t magnitude = lValue < 0 ? 0u - static_cast<uint32_t>(lValue) : static_cast<uint32_t>(lValue);
    int d = std::snprintf(digits, sizeof digits, "%u", magnitude);
    char separator = LOC_fn_cThousandsSeparator();
    char* out = szOut;
    if (lValue < 0) *out++ = '-';
    for (int i = 0; i < d; ++i) {
        // A separator goes in wherever a multiple of three digits remains. For 1234567, d is 7, so
        // it falls before i = 1 and i = 4: 1,234,567.
        if (i > 0 && (d - i) % 3 == 0) *out++ = separator;
        *out++ = digits[i];
    }
    *out = 0;
}
