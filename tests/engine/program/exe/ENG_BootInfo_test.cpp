// The boot-info block a restart keeps: written by AI code, formatted for the
// restart's command line and read back at start; a damaged text leaves it
// zero. And the AI's request to close the program, posted to the window.
#include <cctype>
#include <cstring>
#include <string>

#include "engine/program/exe/detail/ENG_BootInfo.h"
#include "engine/program/exe/detail/ENG_Window.h"
#include "platform/window/window.h"
#include "tests/engine/program/exe/ShellKit.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/ProgramTablesKit.h"

using shellkit::ShellTest;
using nativekit::Call;

namespace {

// Returns the block as text. The buffer has one byte more than the text for the terminator, which
// the returned length leaves out.
std::string Format(const ENG_st_BootInfo& info) {
    char text[ENG_k_BootInfoTextLength + 1];
    const size_t n = ENG_fn_ulFormatBootInfo(&info, text, sizeof(text));
    EXPECT_EQ(n, ENG_k_BootInfoTextLength);
    return std::string(text, n);
}

bool IsZero(const ENG_st_BootInfo& info) {
    static const ENG_st_BootInfo zero{};
    return std::memcmp(&info, &zero, sizeof(info)) == 0;
}

// The block is a global that outlives a test, so it is zeroed on both sides: no test starts with
// another's words, and none are left for later ones.
class BootInfoTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        std::memset(&ENG_g_stBootInfo, 0, sizeof(ENG_g_stBootInfo));
    }
    void TearDown() override {
        std::memset(&ENG_g_stBootInfo, 0, sizeof(ENG_g_stBootInfo));
        ShellTest::TearDown();
    }
};

// The block has 255 words, so 254 is the last valid index. The text is a ten-character prefix and
// two digits for each of 1020 bytes, 2050 characters in all.
TEST_F(BootInfoTest, WordsWrittenByAICodeComeBackFromTheRestartsCommandLine) {
    servicekit::ProgramTables tables;
    Call(0x35E, {0, 0x11223344u});
    Call(0x35F, {1, AI_fn_ulFloatWord(-2.5f)});
    Call(0x35E, {254, 0xFFFFFFFFu});
    Call(0x35E, {255, 7});            // past the block: nothing written
    // As a signed number this index would be -1 and pass a plain upper limit, so it is tried apart
    // from 255.
    Call(0x35E, {0xFFFFFFFFu, 7});
    EXPECT_EQ(Call(0x360, {0}), 0x11223344u);
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x361, {1})), -2.5f);
    EXPECT_EQ(Call(0x360, {255}), 0u);

    const std::string text = Format(ENG_g_stBootInfo);
    ASSERT_EQ(text.size(), 2050u);
    EXPECT_EQ(text.substr(0, 18), "/BootInfo:44332211") << "two upper-case digits per byte, in memory order";
    EXPECT_EQ(text.substr(text.size() - 8), "FFFFFFFF");

    const ENG_st_BootInfo written = ENG_g_stBootInfo;
    // Cleared so that the words compared below can only have come from the command line.
    std::memset(&ENG_g_stBootInfo, 0, sizeof(ENG_g_stBootInfo));
    Parse(("/bgl Kolm.big " + text + " /key 0x1").c_str());
    EXPECT_EQ(std::memcmp(&ENG_g_stBootInfo, &written, ENG_k_BootInfoBytes), 0);
    EXPECT_EQ(app_->m_ulStartWorldKey, 1u) << "the other options are read as before";
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x361, {1})), -2.5f);
}

TEST_F(BootInfoTest, OnlyTheWholeBlockOfHexadecimalDigitsIsRead) {
    ENG_st_BootInfo info{};
    // Gives the four bytes of a word the word's own number: word 1 is 01010101, word 254 is
    // FEFEFEFE. A shifted or swapped word would show.
    for (uint32_t w = 0; w < ENG_k_BootInfoWords; ++w) info.m_aulWords[w] = w * 0x01010101u;
    const std::string digits = Format(info).substr(10);
    std::string lower = digits;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string badDigit = digits;
    // An odd position is the second digit of a byte, here byte 500. The good digits before it must
    // not be left in the result.
    badDigit[1001] = 'G';

    struct Case {
        const char* what;
        std::string line;
        bool read;
        bool zero;
    };
    // A missing option is no error: the read succeeds with a zero block. A present but damaged one
    // fails, and the block is zero as well.
    const Case cases[] = {
        {"no option", "/bgl Kolm.big", true, true},
        {"the block", "/BootInfo:" + digits, true, false},
        {"lower-case digits", "/BootInfo:" + lower + " /bgl x", true, false},
        {"one digit short", "/BootInfo:" + digits.substr(1), false, true},
        {"a byte short", "/BootInfo:" + digits.substr(2) + " /bgl x", false, true},
        {"nothing after it", "/BootInfo:", false, true},
        {"a letter past F", "/BootInfo:" + badDigit, false, true},
    };
    for (const Case& c : cases) {
        ENG_st_BootInfo out;
        std::memset(&out, 0xAB, sizeof(out));   // whatever it held before goes
        EXPECT_EQ(ENG_fn_bReadBootInfo(c.line.c_str(), &out), c.read) << c.what;
        EXPECT_EQ(IsZero(out), c.zero) << c.what;
        if (!c.zero) EXPECT_EQ(std::memcmp(&out, &info, sizeof(info)), 0) << c.what;
    }
    // A buffer too small is cut and terminated.
    char small[16];
    // Sixteen bytes hold the ten-character prefix, five digits and the terminator; the length
    // returned is what was written, not what was needed.
    EXPECT_EQ(ENG_fn_ulFormatBootInfo(&info, small, sizeof(small)), 15u);
    EXPECT_STREQ(small, "/BootInfo:00000");
}

// The native only posts the close. The next turn still returns true while it delivers the message,
// and the one after returns false with the window gone.
TEST_F(BootInfoTest, TheQuitNativeClosesTheWindow) {
    servicekit::ProgramTables tables;
    HWND window = ENG_fn_hOpenMainWindow(app_, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    auto frame = [](ENG_st_Application*) {};
    ASSERT_TRUE(ENG_fn_bMainLoopTurn(app_, frame));
    EXPECT_NE(Call(0x35C), 0u);
    EXPECT_TRUE(ENG_fn_bMainLoopTurn(app_, frame));   // this turn's pump delivers the close
    EXPECT_FALSE(ENG_fn_bMainLoopTurn(app_, frame));
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
