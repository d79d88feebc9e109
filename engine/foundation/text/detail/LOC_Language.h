#pragma once
// The process's language, chosen once from "./Valdren.ini", and the date,
// time and number formats that go with it.
#include <cstdint>

#include "platform/kernel/kernel_api.h"

constexpr int32_t LOC_k_English = 1;
constexpr int32_t LOC_k_Japanese = 2;
constexpr int32_t LOC_k_German = 3;
constexpr int32_t LOC_k_French = 4;
constexpr int32_t LOC_k_Spanish = 5;
constexpr int32_t LOC_k_Italian = 6;
constexpr int32_t LOC_k_LanguageCount = 14;
// Names of the language ids 1 to 14 (entry 0 is unused); they also name the
// text table files.
extern const char* const LOC_k_LanguageNames[LOC_k_LanguageCount + 1];

// The current language: on first use read from key "Language" of section
// "Language" of "./Valdren.ini" ("us", "uk", "en" English, "fr" French, "de"
// German, "it" Italian, "es" Spanish, matched exactly); anything else is
// English. It never changes afterwards.
int32_t LOC_fn_lGetLanguage();
// Date and time of a file time in the local time zone and the language's
// forms; either output may be null. A zero file time gives empty texts.
// Outputs hold at least 32 characters.
void LOC_fn_vFormatFileTime(const FILETIME* pstFileTime, char16_t* wszDate, char16_t* wszTime);
char LOC_fn_cThousandsSeparator();
// The decimal text of a value with digit groups of three (at most 15
// characters with the terminator).
void LOC_fn_vFormatGroupedInteger(int32_t lValue, char* szOut);

// For tests: forgets the chosen language, so that the next call chooses again.
void LOC_fn_vResetLanguage();
