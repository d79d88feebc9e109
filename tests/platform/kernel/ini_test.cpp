// The ini profile functions, case by case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/detail/ini.h"

namespace fs = std::filesystem;

namespace {

const char* const k_Ini =
    "; settings\r\n"
    "[General]\r\n"
    "Width = 1280\r\n"
    "Name=  \"quoted value\"  \r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "Spaces =   padded   \r\n"
    "NoEquals\r\n"
    "Width=640\r\n"
    "  [ general ]  \r\n"
    "Width=999\r\n"
    "Other=only in the second\r\n"
    "[Numbers]\r\n"
    "Hex=0x1F\r\n"
    "Neg=-5\r\n"
    "Lead=12abc\r\n"
    "Word=abc\r\n"
    "Big=4294967297\r\n"
    "Plus=+7\r\n"
    "Oct=0o17\r\n"
    "Bin=0b101\r\n"
    "Blank=\r\n"
    "Space= 42\r\n"
    "Quoted=\"12\"\r\n"
    "Zero=0\r\n";

class IniTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "kolm-ini-XXXXXX";
        std::string base = (fs::temp_directory_path() / name).string();
        m_root = fs::path(::mkdtemp(base.data()));
        m_path = (m_root / "Kolm.ini").string();
        write(k_Ini);
    }
    void TearDown() override { fs::remove_all(m_root); }
    void write(const std::string& text) const { std::ofstream(m_path, std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path m_root;
    std::string m_path;
};

TEST_F(IniTest, ReadsStringsWithWindowsSemantics) {
    struct Case {
        const char* section;
        const char* key;
        const char* fallback;
        DWORD size;
        const char* expected;
        DWORD result;
    } cases[] = {
        {"General", "Width", "x", 64, "1280", 4},
        {"GENERAL", "width", "x", 64, "1280", 4},      // names without regard to case
        {"General", " Width ", "x", 64, "1280", 4},    // the key asked for is trimmed too
        {"General", "Other", "x", 64, "x", 1},         // only the first section of a name counts
        {"General", "Name", "x", 64, "quoted value", 12},
        {"General", "Single", "x", 64, "x", 1},
        {"General", "Half", "x", 64, "\"open", 5},     // unmatched quote kept
        {"General", "Empty", "x", 64, "", 0},          // present but empty: not the default
        {"General", "Spaces", "x", 64, "padded", 6},
        {"General", "NoEquals", "dflt", 64, "dflt", 4},
        {"General", "Missing", "dflt  ", 64, "dflt", 4},  // default's trailing blanks trimmed
        {"General", "Missing", nullptr, 64, "", 0},
        {"Absent", "Width", "dflt", 64, "dflt", 4},
        {"General", "Width", "x", 3, "12", 2},         // cut to nSize - 1
        {"General", "Width", "x", 1, "", 0},
        {"General", "Missing", "abcdef", 4, "abc", 3},
        {"Numbers", "Quoted", "x", 64, "12", 2},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        DWORD n = GetPrivateProfileStringA(c.section, c.key, c.fallback, buffer, c.size, m_path.c_str());
        EXPECT_EQ(n, c.result) << c.section << "/" << c.key << " size " << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.section << "/" << c.key << " size " << c.size;
    }
    char untouched[4] = "abc";
    EXPECT_EQ(GetPrivateProfileStringA("General", "Width", "", untouched, 0, m_path.c_str()), 0u);
    EXPECT_STREQ(untouched, "abc");
    char buffer[16];
    std::string missing = (m_root / "none.ini").string();
    EXPECT_EQ(GetPrivateProfileStringA("General", "Width", "dflt", buffer, 16, missing.c_str()), 4u);
    EXPECT_STREQ(buffer, "dflt");
}

TEST_F(IniTest, ReadsNumbersAsWindowsDoes) {
    struct Case {
        const char* key;
        int fallback;
        UINT expected;
    } cases[] = {
        {"Hex", 9, 31},       {"Neg", 9, static_cast<UINT>(-5)}, {"Lead", 9, 12}, {"Word", 9, 0},
        {"Big", 9, 1},        {"Plus", 9, 7},                    {"Oct", 9, 15},  {"Bin", 9, 5},
        {"Blank", 9, 9},      {"Missing", -3, static_cast<UINT>(-3)}, {"Space", 9, 42}, {"Quoted", 9, 12},
        {"Zero", 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileIntA("numbers", c.key, c.fallback, m_path.c_str()), c.expected) << c.key;
}

TEST_F(IniTest, WritesKeepEveryOtherLine) {
    write("; keep me\n[Video]\nWidth=1280\n\n[Sound]\nFolder=sound\n");
    struct Step {
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } steps[] = {
        {"VIDEO", "width", "1920", "; keep me\n[Video]\nWidth=1920\n\n[Sound]\nFolder=sound\n"},
        {"Video", "Height", "1080", "; keep me\n[Video]\nWidth=1920\nHeight=1080\n\n[Sound]\nFolder=sound\n"},
        {"Input", "Pad", "1",
         "; keep me\n[Video]\nWidth=1920\nHeight=1080\n\n[Sound]\nFolder=sound\n[Input]\nPad=1\n"},
        {"Video", "Width", nullptr, "; keep me\n[Video]\nHeight=1080\n\n[Sound]\nFolder=sound\n[Input]\nPad=1\n"},
        {"Sound", nullptr, nullptr, "; keep me\n[Video]\nHeight=1080\n\n[Input]\nPad=1\n"},
        {"Absent", "Key", nullptr, "; keep me\n[Video]\nHeight=1080\n\n[Input]\nPad=1\n"},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(WritePrivateProfileStringA(s.section, s.key, s.value, m_path.c_str()));
        EXPECT_EQ(read(), s.after) << s.section << "/" << (s.key ? s.key : "(section)");
    }
    char buffer[16];
    GetPrivateProfileStringA("video", "HEIGHT", "", buffer, 16, m_path.c_str());
    EXPECT_STREQ(buffer, "1080");
}

TEST_F(IniTest, LinesMayEndInCarriageReturnAlone) {
    // Every key of the fixture reads the same from the file with CR LF line
    // ends as from the same file with CR alone, or with a mix.
    const char* const keys[][2] = {
        {"General", "Width"}, {"General", "Name"},  {"General", "Half"},  {"General", "Empty"},
        {"General", "Spaces"}, {"General", "NoEquals"}, {"General", "Other"}, {"Numbers", "Hex"},
        {"Numbers", "Zero"},  {"Numbers", "Missing"},
    };
    std::string crlf = k_Ini;
    std::string cr, mixed;
    for (size_t i = 0, line = 0; i < crlf.size(); ++i) {
        if (crlf[i] == '\r') continue;
        cr += crlf[i] == '\n' ? "\r" : std::string(1, crlf[i]);
        if (crlf[i] == '\n') mixed += ++line % 3 == 0 ? "\r" : (line % 3 == 1 ? "\n" : "\r\n");
        else mixed += crlf[i];
    }
    for (const auto& key : keys) {
        char expected[64], fromCr[64], fromMixed[64];
        write(crlf);
        DWORD n = GetPrivateProfileStringA(key[0], key[1], "dflt", expected, 64, m_path.c_str());
        write(cr);
        EXPECT_EQ(GetPrivateProfileStringA(key[0], key[1], "dflt", fromCr, 64, m_path.c_str()), n) << key[1];
        EXPECT_STREQ(fromCr, expected) << key[1];
        write(mixed);
        EXPECT_EQ(GetPrivateProfileStringA(key[0], key[1], "dflt", fromMixed, 64, m_path.c_str()), n) << key[1];
        EXPECT_STREQ(fromMixed, expected) << key[1];
    }
    // A CR-only file is written back with CR line ends.
    write("[Video]\rWidth=1280\r[Sound]\rOn=1\r");
    EXPECT_TRUE(WritePrivateProfileStringA("Video", "Height", "720", m_path.c_str()));
    EXPECT_EQ(read(), "[Video]\rWidth=1280\rHeight=720\r[Sound]\rOn=1\r");
    EXPECT_EQ(GetPrivateProfileIntA("sound", "on", 0, m_path.c_str()), 1u);
}

TEST_F(IniTest, ANewSectionFollowsTheLastLineDirectly) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"[A]\r\nx=1\r\n", "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        {"[A]\r\nx=1", "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},          // no line end after the last line
        {"[A]\nx=1\n\n", "[A]\nx=1\n\n[B]\nk=v\n"},                // the file's own blank line stays
        {"[A]\rx=1\r", "[A]\rx=1\r[B]\rk=v\r"},
        {"; only a comment\n", "; only a comment\n[B]\nk=v\n"},
        {"", "[B]\r\nk=v\r\n"},
    };
    for (const Case& c : cases) {
        write(c.before);
        EXPECT_TRUE(WritePrivateProfileStringA("B", "k", "v", m_path.c_str()));
        EXPECT_EQ(read(), c.after) << c.before;
    }
}

TEST_F(IniTest, WriteCreatesTheFileWithWindowsLineEnds) {
    std::string path = (m_root / "Valdren.ini").string();
    EXPECT_TRUE(WritePrivateProfileStringA("VideoSettings", "Windowed", "1", path.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("VideoSettings", "Gamma", "1.0", path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "[VideoSettings]\r\nWindowed=1\r\nGamma=1.0\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("videosettings", "windowed", 0, path.c_str()), 1u);
    // A file with CR LF line ends keeps them.
    EXPECT_TRUE(WritePrivateProfileStringA("General", "Width", "800", m_path.c_str()));
    EXPECT_NE(read().find("Width=800\r\nName="), std::string::npos);
    std::string missingFolder = (m_root / "no" / "x.ini").string();
    EXPECT_FALSE(WritePrivateProfileStringA("A", "B", "C", missingFolder.c_str()));
}

// The file is replaced only by a whole new text: a write that fails half way
// (here the file size limit, as a full disk would) leaves the user's
// settings as they were and no file beside them.
TEST_F(IniTest, AWriteThatFailsLeavesTheFileAsItWas) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldAction = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 64;  // shorter than the file
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const BOOL written = WritePrivateProfileStringA("General", "Width", "1920", m_path.c_str());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, oldAction);
    EXPECT_FALSE(written);
    EXPECT_EQ(read(), k_Ini);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), 1) << "a file left beside";
    // And a write that can be made still is.
    EXPECT_TRUE(WritePrivateProfileStringA("General", "Width", "1920", m_path.c_str()));
    EXPECT_NE(read().find("Width=1920\r\n"), std::string::npos);
}

// A named pipe in the file's place reads as a missing file and is not
// written: neither call waits for the pipe's other end.
TEST_F(IniTest, APipeInTheFilesPlaceIsNoFile) {
    const std::string pipe = (m_root / "Pipe.ini").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    // Should a write reach the pipe, it fails rather than ending the test.
    const auto oldAction = std::signal(SIGPIPE, SIG_IGN);
    auto calls = std::async(std::launch::async, [&pipe] {
        char value[32] = "unchanged";
        GetPrivateProfileStringA("General", "Width", "640", value, sizeof value, pipe.c_str());
        const BOOL written = WritePrivateProfileStringA("General", "Width", "800", pipe.c_str());
        return std::make_pair(std::string(value), written);
    });
    if (calls.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Free the waiting call with the pipe's other end, then fail.
        do {
            const int other = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
            if (other >= 0) ::close(other);
        } while (calls.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
        std::signal(SIGPIPE, oldAction);
        FAIL() << "a call waited for the pipe's other end";
    }
    std::signal(SIGPIPE, oldAction);
    const auto [value, written] = calls.get();
    EXPECT_EQ(value, "640");
    EXPECT_FALSE(written);
    struct stat st {};
    ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}


// Parsed files are kept between calls, but a change made on disk by another
// program between two reads is always seen: in place or by a new file, with
// the same size, with its time set back to what it was, or within the file
// system's time tick of the first read.
TEST_F(IniTest, AChangeOnDiskBetweenTwoReadsIsSeen) {
    const auto setTimes = [this](timespec modified) {
        const timespec times[2] = {modified, modified};
        ASSERT_EQ(::utimensat(AT_FDCWD, m_path.c_str(), times, 0), 0);
    };
    const timespec old{::time(nullptr) - 3600, 0};
    const auto readK = [this] {
        char value[32];
        GetPrivateProfileStringA("S", "k", "none", value, sizeof value, m_path.c_str());
        return std::string(value);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* expected;
    } cases[] = {
        {"rewritten in place, same size, time set back", [&] { write("[S]\nk=2\n"); setTimes(old); }, "2"},
        {"rewritten in place, same size", [&] { write("[S]\nk=2\n"); }, "2"},
        {"replaced by another file, same size and time",
         [&] {
             const std::string other = m_path + ".new";
             std::ofstream(other, std::ios::binary) << "[S]\nk=3\n";
             const timespec times[2] = {old, old};
             ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
             ASSERT_EQ(::rename(other.c_str(), m_path.c_str()), 0);
         },
         "3"},
        {"longer", [&] { write("[S]\nk=longer\n"); }, "longer"},
        {"removed", [&] { fs::remove(m_path); }, "none"},
    };
    for (const Case& c : cases) {
        write("[S]\nk=1\n");
        setTimes(old);  // old enough for its parsed copy to be kept
        EXPECT_EQ(readK(), "1") << c.what;
        EXPECT_EQ(readK(), "1") << c.what;
        c.change();
        EXPECT_EQ(readK(), c.expected) << c.what;
    }
    // A file changed just now, and changed again at once with the same size
    // (most likely within the same time tick of the file system).
    for (int i = 0; i < 20; ++i) {
        write("[S]\nk=" + std::to_string(i % 10) + "\n");
        EXPECT_EQ(readK(), std::to_string(i % 10));
    }
}

// A write goes to the file as it is on disk, not to an older parsed copy; and
// what it wrote reads back as the file does, a value with line ends in it too.
TEST_F(IniTest, AWriteStartsFromTheFileOnDisk) {
    write("[S]\nk=1\n");
    char value[32];
    GetPrivateProfileStringA("S", "k", "", value, sizeof value, m_path.c_str());
    EXPECT_STREQ(value, "1");
    write("[S]\nk=1\nother=5\n");  // another program adds a key
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "2", m_path.c_str()));
    EXPECT_EQ(read(), "[S]\nk=2\nother=5\n");
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "x\n[T]\nt=7", m_path.c_str()));
    EXPECT_EQ(GetPrivateProfileIntA("T", "t", 0, m_path.c_str()), 7u);
    GetPrivateProfileStringA("S", "k", "", value, sizeof value, m_path.c_str());
    EXPECT_STREQ(value, "x");
    // A write that fails leaves no parsed copy of what it meant to write.
    ASSERT_EQ(::chmod(m_root.c_str(), 0500), 0);
    ASSERT_EQ(::chmod(m_path.c_str(), 0400), 0);
    const bool root = ::geteuid() == 0;
    const BOOL written = WritePrivateProfileStringA("S", "k", "9", m_path.c_str());
    ::chmod(m_root.c_str(), 0700);
    if (!root) {
        EXPECT_FALSE(written);
        GetPrivateProfileStringA("S", "k", "", value, sizeof value, m_path.c_str());
        EXPECT_STREQ(value, "x");
    }
}

// Readers on several threads while one thread writes: every read gives a
// value the file held whole.
TEST_F(IniTest, ReadsWhileAnotherThreadWrites) {
    write("[S]\nk=0\n");
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::atomic<int> bad{0};
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!done) {
                const UINT v = GetPrivateProfileIntA("S", "k", 999, m_path.c_str());
                if (v > 50) ++bad;
            }
        });
    for (int i = 1; i <= 50; ++i) EXPECT_TRUE(WritePrivateProfileStringA("S", "k", std::to_string(i).c_str(), m_path.c_str()));
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 0, m_path.c_str()), 50u);
}

}  // namespace
