// Paths written the engine's way, folders, file operations and finding files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/detail/file.h"
#include "platform/kernel/detail/file_internal.h"
#include "platform/kernel/detail/file_testing.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder that is the current folder while the test runs.
class FilePathTest : public ::testing::Test {
protected:
    // mkdtemp writes its random letters over the six X's in place, so it gets the writable buffer
    // of base, not the literal. The old current folder is stored before the change, since TearDown
    // has to go back to it. From here on relative names in the tests land in m_root.
    void SetUp() override {
        char name[] = "kolm-path-XXXXXX";
        std::string base = (fs::temp_directory_path() / name).string();
        m_root = fs::path(::mkdtemp(base.data()));
        m_previous = fs::current_path();
        fs::current_path(m_root);
    }
    void TearDown() override {
        // Step out before deleting: a process whose current folder is gone can no longer ask for
        // it, and the next SetUp does just that.
        fs::current_path(m_previous);
        fs::remove_all(m_root);
    }
    static void touch(const fs::path& p, const std::string& text = "x") {
        // A bare name such as "abc" has an empty parent, which is replaced by "." so that a real
        // folder is always named.
        fs::create_directories(p.parent_path().empty() ? fs::path(".") : p.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are on file when
        // touch returns.
        std::ofstream(p, std::ios::binary) << text;
    }
    fs::path m_root, m_previous;
};

// Expected spellings are those of the two files made here. For "data\\Missing\\Deeper\\New.bin"
// only Data exists, so it alone takes the spelling on disk and the other three components stay as
// asked.
TEST_F(FilePathTest, ResolvesBackslashesMixedCaseAndMissingComponents) {
    touch("Data/Language/French_PC.str");
    touch("Data/Sub/file.TXT");
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"Data\\Language\\French_PC.str", "Data/Language/French_PC.str"},
        {"data\\LANGUAGE\\french_pc.STR", "Data/Language/French_PC.str"},
        {"./DATA/sub\\FILE.txt", "./Data/Sub/file.TXT"},
        {"Data\\\\Sub\\", "Data/Sub/"},                        // empty components fold, trailing kept
        {"data\\Missing\\Deeper\\New.bin", "Data/Missing/Deeper/New.bin"},  // spelling kept past a gap
        {"DATA/sub/../language/french_pc.str", "Data/Sub/../Language/French_PC.str"},
        {"nothing", "nothing"},
    };
    for (const Case& c : cases) EXPECT_EQ(PATH_NativePath(c.path), c.expected) << c.path;

    std::string absolute = m_root.string() + "\\DATA\\sub\\file.txt";
    // The slashes of the temporary folder are turned too, so not one forward slash is left to mark
    // the path as absolute.
    for (char& ch : absolute) ch = ch == '/' ? '\\' : ch;
    EXPECT_EQ(PATH_NativePath(absolute.c_str()), (m_root / "Data/Sub/file.TXT").string());
}

TEST_F(FilePathTest, AnExactMatchWinsOverOtherCases) {
    // Three files that differ only in case can stand side by side only where the file system tells
    // case apart, so the test needs such a one.
    touch("abc", "lower");
    touch("ABC", "upper");
    touch("Abc", "mixed");
    EXPECT_EQ(PATH_NativePath("Abc"), "Abc");
    EXPECT_EQ(PATH_NativePath("ABC"), "ABC");
    // No exact match: the first in byte order, the same on every run.
    EXPECT_EQ(PATH_NativePath("aBc"), "ABC");
}

TEST_F(FilePathTest, MissingFileAndMissingFolderGiveTheirErrors) {
    touch("Here/file.txt");
    // The error tells which part is missing. Only the last component gone means file not found; a
    // gap before it means path not found, and so does a file standing where a folder is needed, as
    // in "here\\file.txt\\below".
    struct Case {
        const char* path;
        DWORD error;
    } cases[] = {
        {"here\\nofile.txt", ERROR_FILE_NOT_FOUND},
        {"nofolder\\file.txt", ERROR_PATH_NOT_FOUND},
        {"here\\file.txt\\below", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Cleared so that an error left by the case before cannot pass for this one.
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(c.path), INVALID_FILE_ATTRIBUTES) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        HANDLE h = CreateFileA(c.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    // Both checks compare the whole value, so a folder carries the directory flag alone and a
    // plain file the normal flag alone.
    EXPECT_EQ(GetFileAttributesA("HERE"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("here\\FILE.TXT"), FILE_ATTRIBUTE_NORMAL);
}

// None of these names is created, so the answer has to come from the text. "Sub/../../x" goes one
// level down and two up, ending above its folder, while "..hidden" and "name.." merely contain
// dots: only a component that is exactly ".." climbs. A colon is refused both after a drive letter
// and inside a name.
TEST(FilePath, ContainedNamesStayInTheirFolder) {
    struct Case {
        const char* name;
        bool contained;
    } cases[] = {
        {"video.bik", true},           {"Sub\\video.bik", true},     {"a/b/c.txt", true},
        {"..\\..\\etc\\passwd", false}, {"Sub/../../x", false},       {"..", false},
        {"./x", true},                 {"\\Windows\\x", false},      {"/etc/passwd", false},
        {"C:\\x", false},              {"file:stream", false},       {"", false},
        {"..hidden", true},            {"name..", true},
    };
    for (const Case& c : cases) EXPECT_EQ(PATH_IsContainedName(c.name), c.contained) << c.name;
    EXPECT_FALSE(PATH_IsContainedName(nullptr));
}

// Only a file is copied, and a copy never waits: from or to a named pipe it
// would wait for the pipe's other end for ever, and from a device such as
// /dev/zero it would run until the disk is full.
TEST_F(FilePathTest, ACopyTakesOnlyAFileAndNeverWaits) {
    touch("Kept.txt", "kept");
    ASSERT_EQ(::mkfifo("Pipe.txt", 0666), 0);
    // The link is an ordinary looking name whose target gives zeros without end, so a copy has to
    // judge what the link leads to.
    fs::create_symlink("/dev/zero", "Zero.txt");
    // Should a copy reach the pipe, it fails rather than ending the test;
    // should it read the device, it stops at a small size.
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    // By default this signal ends the process when a write passes the size limit; ignored, the
    // write just fails with an error.
    const auto oldSize = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // 1 << 20 is 1 MiB. Only the soft limit goes down; the hard one stays, which lets the test
    // raise the soft limit again without special rights.
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    struct Case {
        const char* from;
        const char* to;
        bool refused;  // refused as no file (else any failure)
    };
    for (const Case c : {Case{"Pipe.txt", "Copy1.txt", true}, Case{"Zero.txt", "Copy2.txt", true},
                         Case{"Kept.txt", "Pipe.txt", false}}) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        // The copy runs on its own thread so that this one can time it. Windows keeps the last
        // error per thread, so it is fetched in there, right after the call, and handed back with
        // the result.
        auto copy = std::async(std::launch::async, [c] {
            const BOOL copied = CopyFileA(c.from, c.to, FALSE);
            return std::make_pair(copied, GetLastError());
        });
        // Giving up on the future is no way out: one that comes from std::async waits in its
        // destructor for the task, so a stuck copy has to be brought to an end first.
        if (copy.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Free a copy waiting at the pipe; stop one reading the device.
            do {
                // Opened for both reading and writing, the pipe has its two ends at once, which
                // releases a copy blocked in open on either side. The copy may get there only
                // after one such try, hence the loop. A copy of the device needs no help, as the
                // size limit stops it.
                const int other = ::open("Pipe.txt", O_RDWR | O_NONBLOCK);
                if (other >= 0) ::close(other);
            } while (copy.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
            ADD_FAILURE() << "the copy waited or ran on";
            continue;
        }
        const auto [copied, error] = copy.get();
        EXPECT_FALSE(copied);
        if (c.refused)
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        else
            EXPECT_NE(error, static_cast<DWORD>(ERROR_SUCCESS));
        // In the third case the target is the pipe itself, which rightly still exists, so only a
        // regular file counts as a copy left behind.
        EXPECT_FALSE(fs::exists(c.to) && fs::is_regular_file(c.to)) << "no copy left";
    }
    // The limit goes back before the signal handlers, so that the default action is never in force
    // together with the small limit.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, oldSize);
    std::signal(SIGPIPE, oldPipe);
}

TEST_F(FilePathTest, FolderAndFileOperations) {
    EXPECT_TRUE(CreateDirectoryA("Morvane", nullptr));
    EXPECT_FALSE(CreateDirectoryA("MORVANE", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Just the last component is created; a missing parent is an error and is not made on the way.
    EXPECT_FALSE(CreateDirectoryA("Missing\\Valdren", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(CreateDirectoryA("morvane\\Valdren", nullptr));
    EXPECT_TRUE(fs::is_directory("Morvane/Valdren"));

    touch("Valdren.ini", "[Language]\nLanguage=fr\n");
    // TRUE as the last argument means fail if the target exists: the first copy finds none and
    // succeeds, the same call again is refused.
    EXPECT_TRUE(CopyFileA("valdren.INI", "Morvane\\Valdren\\Valdren.ini", TRUE));
    EXPECT_FALSE(CopyFileA("Valdren.ini", "Morvane\\Valdren\\Valdren.ini", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    touch("Other.ini", "other");
    EXPECT_TRUE(CopyFileA("Other.ini", "morvane\\valdren\\valdren.ini", FALSE));  // overwrites, same file
    // Read back under the exact spelling, which shows that the copy to the lower-case path went
    // into the existing file and made no second one beside it.
    std::ifstream copied("Morvane/Valdren/Valdren.ini");
    std::string text((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "other");
    EXPECT_FALSE(CopyFileA("Absent.ini", "x.ini", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_FALSE(DeleteFileA("Morvane"));  // a folder is not a file
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // This removes Other.ini through another spelling, so the next call, with the exact name,
    // finds nothing.
    EXPECT_TRUE(DeleteFileA("OTHER.INI"));
    EXPECT_FALSE(DeleteFileA("Other.ini"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilePathTest, CurrentFolder) {
    char buffer[MAX_PATH];
    std::string cwd = fs::current_path().string();
    // On success the result is the length without the terminator.
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), cwd.size());
    EXPECT_EQ(buffer, cwd);
    // Too small: the size needed, terminator included, and nothing written.
    buffer[0] = '#';
    // The size passed is one short. A folder name of 6 characters with a buffer of 6 gives 7 back,
    // where success would have given 6, so the caller can tell the two apart.
    EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(cwd.size()), buffer), cwd.size() + 1);
    EXPECT_EQ(buffer[0], '#');

    fs::create_directories("Game/Bin");
    EXPECT_TRUE(SetCurrentDirectoryA("game\\BIN"));
    EXPECT_EQ(fs::current_path(), m_root / "Game/Bin");
    EXPECT_FALSE(SetCurrentDirectoryA("nowhere"));
}

TEST_F(FilePathTest, FindsFilesByPatternWithoutRegardToCase) {
    // "d.KPXX" is there to show that the pattern has to match the whole name, and Folder.kpx that
    // folders are found like files.
    touch("SaveGame/b.KPX", "12345");
    touch("SaveGame/A.kpx");
    touch("SaveGame/c.txt");
    touch("SaveGame/d.KPXX");
    fs::create_directories("SaveGame/Folder.kpx");

    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("savegame\\*.KPX", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // FindFirstFileA already delivers the first match, so the lists start with it and the loop
    // adds the rest.
    std::vector<std::string> names{data.cFileName};
    std::vector<DWORD> attributes{data.dwFileAttributes};
    std::vector<DWORD> sizes{data.nFileSizeLow};
    while (FindNextFileA(find, &data)) {
        names.push_back(data.cFileName);
        attributes.push_back(data.dwFileAttributes);
        sizes.push_back(data.nFileSizeLow);
    }
    // Asked before FindClose, which could set an error of its own. This code tells a finished
    // search from a broken one.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    // The order disregards case as well: plain byte order would put Folder.kpx before b.KPX. The
    // indexes used below rely on it.
    EXPECT_EQ(names, (std::vector<std::string>{"A.kpx", "b.KPX", "Folder.kpx"}));
    EXPECT_EQ(attributes[2], FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(sizes[1], 5u);
    // File times count 100 ns steps from 1601, so a present-day time always reaches into the high
    // half.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);

    EXPECT_EQ(FindFirstFileA("SaveGame\\*.bin", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileA("NoFolder\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    find = FindFirstFileA("SaveGame\\?.txt", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "c.txt");
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_TRUE(FindClose(find));
    EXPECT_EQ(file_testing::OpenFileCount(), 0u);
}

// Whether another holder could take the folder's lock now: a lock of its
// own on the folder, as another process takes it, tried without waiting.
bool OtherHolderCanLock(const fs::path& folder) {
    // A flock lock belongs to the open file, not to the process, so this separate open competes
    // with a lock held by the test itself.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Closing also drops the lock if it was won, so asking leaves nothing held.
    if (fd >= 0) ::close(fd);
    return locked;
}

TEST_F(FilePathTest, AFolderLockMakesEveryOtherHolderWait) {
    fs::create_directories(m_root / "Shared");
    const int held = PATH_LockFolder("shared\\");  // found without regard to case, as paths are
    ASSERT_GE(held, 0);
    EXPECT_FALSE(OtherHolderCanLock(m_root / "Shared"));

    std::atomic<bool> taken{false};
    std::thread second([&] {
        const int token = PATH_LockFolder((m_root / "Shared").string().c_str());
        taken = token >= 0;
        PATH_UnlockFolder(token);
    });
    // Time for the second thread to reach the lock. Should it start later than that, taken is
    // still false, so a slow machine cannot make the check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(taken) << "a second holder in the process waits";
    PATH_UnlockFolder(held);
    // Joined before the checks below, so the second holder has both taken the lock and let it go.
    second.join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(OtherHolderCanLock(m_root / "Shared"));

    // A holder that never lets go costs the next one its wait, not its run.
    const int stuck = PATH_LockFolder("Shared");
    ASSERT_GE(stuck, 0);
    const auto start = std::chrono::steady_clock::now();
    // The second argument limits the wait to 50 ms; the lock is still held, so the call gives up
    // with -1, and the next line shows that it did wait that long.
    EXPECT_EQ(PATH_LockFolder("Shared", 50), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    PATH_UnlockFolder(stuck);

    EXPECT_EQ(PATH_LockFolder("Missing"), -1);
    EXPECT_EQ(PATH_LockFolder(""), -1);
    PATH_UnlockFolder(-1);  // nothing to let go
}

TEST_F(FilePathTest, DocumentsFolderComesFromTheOverrideAndIsCreated) {
    std::string documents = (m_root / "Docs" / "Mine").string();
    ::setenv("KOLM_DOCUMENTS", documents.c_str(), 1);
    char path[MAX_PATH];
    // A negative result is a failure. The buffer was never filled by the test, so the empty string
    // checked next has to come from the call.
    EXPECT_LT(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), 0);  // missing, not created
    EXPECT_EQ(path[0], 0);
    // With the create flag two levels are made at once, since neither Docs nor Mine exists yet.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), 0);
    EXPECT_EQ(path, documents);
    EXPECT_TRUE(fs::is_directory(documents));
    EXPECT_LT(SHGetFolderPathA(nullptr, 0x1A /* application data */, nullptr, SHGFP_TYPE_CURRENT, path), 0);
    ::unsetenv("KOLM_DOCUMENTS");
}

// Whether a file could be written, asked without writing it; and a read-only
// file system named as one, not as a refused right.
TEST_F(FilePathTest, CanWriteFileSaysWhyNot) {
    fs::create_directories("folder");
    std::ofstream("file") << "x";
    struct Case {
        std::string path;
        bool can;
        std::string why;
    };
    const std::string root = m_root.string();
    const Case cases[] = {
        {root + "/new.csv", true, ""},
        {root + "/file", true, ""},
        {root + "/folder", false, "a folder"},
        {root + "/missing/new.csv", false, "its folder \"" + root + "/missing\" does not exist"},
        {root + "/file/new.csv", false, "its folder \"" + root + "/file\" is a file"},
        {"", false, "an empty path"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a reason from the case before cannot show up where none
        // is expected.
        std::string why;
        EXPECT_EQ(PATH_CanWriteFile(c.path.c_str(), &why), c.can) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }
    EXPECT_FALSE(fs::exists("new.csv")) << "nothing is written";
    // The error number is passed in directly, so no read-only file system is needed to see how it
    // is translated.
    EXPECT_EQ(file_detail::errnoToError(EROFS, root + "/x"), ERROR_WRITE_PROTECT);
    EXPECT_EQ(file_detail::errnoToError(EACCES, root + "/x"), ERROR_ACCESS_DENIED);
}

}  // namespace
