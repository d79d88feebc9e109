// The language choice and each language's date, time and number forms.
#include <climits>
#include <string>

#include "engine/foundation/text/detail/LOC_Language.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/kit/TextKit.h"

namespace {

// The language choice and the time bias outlive a single test, so both are put back before and
// after each one. TearDown undoes SetUp in reverse order, with the base folder last.
class LocTest : public textkit::TextFolderTest {
protected:
    void SetUp() override {
        TextFolderTest::SetUp();
        LOC_fn_vResetLanguage();
        file_testing::SetLocalTimeBias(0);
    }
    void TearDown() override {
        file_testing::ClearLocalTimeBias();
        LOC_fn_vResetLanguage();
        TextFolderTest::TearDown();
    }
    // The reset must follow the write: the choice is kept once made, so without it the next query
    // would still answer with the earlier language.
    void useLanguage(const char* code) {
        writeFile("Valdren.ini", std::string("[Language]\r\nLanguage=") + code + "\r\n");
        LOC_fn_vResetLanguage();
    }
    // Builds a UTC time with zero seconds. The day of the week is passed as 0 because
    // SystemTimeToFileTime ignores it.
    static FILETIME at(WORD year, WORD month, WORD day, WORD hour, WORD minute) {
        SYSTEMTIME st{year, month, 0, day, hour, minute, 0, 0};
        FILETIME ft{};
        EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
        return ft;
    }
    // Keeps only the low byte of each unit, so it suits ASCII text alone; the input must end in a
    // zero.
    static std::string narrow(const char16_t* text) {
        std::string out;
        for (; *text; ++text) out += static_cast<char>(*text);
        return out;
    }
};

TEST_F(LocTest, LanguageComesFromTheIniBesideTheProgram) {
    EXPECT_EQ(LOC_fn_lGetLanguage(), LOC_k_English);  // no ini at all
    struct Case {
        const char* code;
        int32_t language;
    } cases[] = {
        {"fr", LOC_k_French}, {"de", LOC_k_German}, {"it", LOC_k_Italian}, {"es", LOC_k_Spanish},
        {"us", LOC_k_English}, {"uk", LOC_k_English}, {"en", LOC_k_English}, {"EN", LOC_k_English},
        {"en-GB", LOC_k_English}, {"FR", LOC_k_English}, {"jp", LOC_k_English}, {"", LOC_k_English},
    };
    // Codes match exactly: "FR" falls back to English where "fr" gives French. Unknown and empty
    // codes fall back too.
    for (const Case& c : cases) {
        useLanguage(c.code);
        EXPECT_EQ(LOC_fn_lGetLanguage(), c.language) << c.code;
    }
    // A Language key under another section does not count.
    writeFile("Valdren.ini", "[Other]\nLanguage=fr\n");
    LOC_fn_vResetLanguage();
    EXPECT_EQ(LOC_fn_lGetLanguage(), LOC_k_English);
}

TEST_F(LocTest, LanguageIsChosenOnce) {
    useLanguage("de");
    EXPECT_EQ(LOC_fn_lGetLanguage(), LOC_k_German);
    // No reset follows here, so the German choice must survive the changed file.
    writeFile("Valdren.ini", "[Language]\nLanguage=fr\n");  // takes effect at the next start only
    EXPECT_EQ(LOC_fn_lGetLanguage(), LOC_k_German);
    EXPECT_STREQ(LOC_k_LanguageNames[LOC_k_German], "German");
    EXPECT_STREQ(LOC_k_LanguageNames[14], "Czech");
}

// English uses a 24-hour clock with an unpadded hour, the others a 12-hour one: 0:30 becomes 12:30
// AM, 12:00 is 12:00 PM and 23:09 is 11:09 PM. Minutes keep two digits.
TEST_F(LocTest, DatesAndTimesInEachLanguage) {
    struct Case {
        const char* code;
        FILETIME when;
        const char* date;
        const char* time;
    } cases[] = {
        {"en", at(2007, 12, 31, 13, 5), "12/31/2007", "13:05"},
        {"en", at(2007, 12, 31, 0, 0), "12/31/2007", "0:00"},
        {"fr", at(2007, 12, 31, 13, 5), "31/12/2007", "1:05 PM"},
        {"de", at(2007, 12, 31, 0, 30), "31.12.2007", "12:30 AM"},
        {"de", at(2007, 1, 2, 12, 0), "2.1.2007", "12:00 PM"},
        {"es", at(2007, 12, 31, 11, 59), "31/12/2007", "11:59 AM"},
        {"it", at(2007, 12, 31, 23, 9), "31/12/2007", "11:09 PM"},
    };
    for (const Case& c : cases) {
        useLanguage(c.code);
        char16_t date[32], time[32];
        LOC_fn_vFormatFileTime(&c.when, date, time);
        EXPECT_EQ(narrow(date), c.date) << c.code;
        EXPECT_EQ(narrow(time), c.time) << c.code;
        LOC_fn_vFormatFileTime(&c.when, nullptr, time);  // either output may be left out
        EXPECT_EQ(narrow(time), c.time) << c.code;
    }
    // The local time zone applies.
    useLanguage("en");
    // The bias is in minutes and is added to UTC here: 23:30 on 31 December plus 60 gives 0:30 on
    // 1 January, so day, month and year all roll over.
    file_testing::SetLocalTimeBias(60);
    FILETIME late = at(2007, 12, 31, 23, 30);
    char16_t date[32], time[32];
    LOC_fn_vFormatFileTime(&late, date, time);
    EXPECT_EQ(narrow(date), "1/1/2008");
    EXPECT_EQ(narrow(time), "0:30");

    // A zero time gives two empty strings. The x put in first proves that both terminators are
    // really written.
    FILETIME zero{0, 0};
    date[0] = time[0] = u'x';
    LOC_fn_vFormatFileTime(&zero, date, time);
    EXPECT_EQ(date[0], 0);
    EXPECT_EQ(time[0], 0);
}

TEST_F(LocTest, GroupedNumbersInEachLanguage) {
    struct Case {
        const char* code;
        int32_t value;
        const char* text;
    } cases[] = {
        {"en", 0, "0"},          {"en", 999, "999"},           {"en", 1000, "1,000"},
        {"en", 1234, "1,234"},   {"en", -123, "-123"},         {"en", -1234, "-1,234"},
        {"en", 999999, "999,999"}, {"en", 1234567, "1,234,567"}, {"en", INT_MAX, "2,147,483,647"},
        {"en", INT_MIN, "-2,147,483,648"},
        {"fr", 1234, "1 234"},   {"de", 1234567, "1.234.567"}, {"es", -1000, "-1.000"},
        {"it", 100000, "100.000"},
    };
    for (const Case& c : cases) {
        useLanguage(c.code);
        // The longest result, for INT_MIN, has 14 characters and a terminator, so 16 is enough.
        char text[16];
        LOC_fn_vFormatGroupedInteger(c.value, text);
        EXPECT_STREQ(text, c.text) << c.code << " " << c.value;
    }
    // The separator is asked for straight after a reset, so this call has to work without an
    // earlier formatting call.
    useLanguage("fr");
    EXPECT_EQ(LOC_fn_cThousandsSeparator(), ' ');
}

}  // namespace
