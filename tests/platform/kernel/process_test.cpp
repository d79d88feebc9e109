/*
 * Checks program file names, long path names, process snapshots and the COM service that answers
 * about access rights. Expected values for the running program come from Linux itself, through
 * /proc/self/exe, getpid and getppid, while process_testing supplies the fake names, processes,
 * failures and rights. Those settings outlive a single test, so the fixture resets them before and
 * after each one. Counts of open snapshots, COM starts, service objects and strings show whether
 * the calls were balanced.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/detail/process.h"
#include "platform/kernel/detail/process_testing.h"

namespace {

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override { process_testing::Reset(); }
    void TearDown() override { process_testing::Reset(); }

    // readlink writes no terminating zero, so the string is built from the length it returns. The
    // result is empty if the link cannot be read.
    static std::string SelfPath() {
        char buffer[4096];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    static std::vector<PROCESSENTRY32> Snapshot() {
        std::vector<PROCESSENTRY32> out;
        HANDLE h = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        // Returns early by hand because the ASSERT macros work only in functions that return void.
        if (h == INVALID_HANDLE_VALUE) return out;
        PROCESSENTRY32 e{};
        // The caller has to state the record size before the first call; a wrong one is refused
        // with ERROR_BAD_LENGTH.
        e.dwSize = sizeof(e);
        for (BOOL more = Process32First(h, &e); more; more = Process32Next(h, &e)) out.push_back(e);
        // The loop stops at the end of the list and on a failure alike, and only this code tells
        // them apart. It is read before CloseHandle, which might change it.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        CloseHandle(h);
        return out;
    }
};

TEST_F(ProcessTest, TheModuleFileNameIsTheExecutablesPathAndIsCutSafely) {
    const std::string self = SelfPath();
    char path[4096];
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof(path)), self.size());
    EXPECT_EQ(path, self);
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), path, sizeof(path)), self.size());

    char small[6];
    // A path that is cut answers the full buffer size, 6, and not the 5 characters kept. The sixth
    // byte holds the terminating zero, which the string comparison below depends on.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), sizeof(small));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), self.substr(0, 5));

    process_testing::SetModuleFileName("/opt/games/Kolm.exe");
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof(path)), 19u);
    EXPECT_STREQ(path, "/opt/games/Kolm.exe");
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x10), path, sizeof(path)), 0u);
}

TEST_F(ProcessTest, LongPathNamesAreThePathsOfExistingFiles) {
    const std::string self = SelfPath();
    char out[4096] = "unchanged";
    EXPECT_EQ(GetLongPathNameA(self.c_str(), out, sizeof(out)), self.size());
    EXPECT_EQ(out, self);
    // With too small a buffer the answer counts the terminating zero, so it is one more than the
    // length returned on success.
    EXPECT_EQ(GetLongPathNameA(self.c_str(), out, 4), self.size() + 1);  // size needed
    // The calls above wrote to the buffer, so the marker is put back to show that a failed call
    // leaves it alone.
    std::strcpy(out, "unchanged");
    EXPECT_EQ(GetLongPathNameA("/no/such/file.sav", out, sizeof(out)), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(out, "unchanged");
}

TEST_F(ProcessTest, SnapshotsListThisProcessAndTheFakeOnes) {
    const std::string self = SelfPath();
    // Snapshot records carry the bare file name, without its folder.
    const std::string name = self.substr(self.find_last_of('/') + 1);
    DWORD fake = process_testing::AddFakeProcess("Kolm.exe");
    bool sawSelf = false, sawFake = false;
    // Entries are picked out by process ID, since the list also holds whatever else runs on the
    // machine.
    for (const PROCESSENTRY32& e : Snapshot()) {
        if (e.th32ProcessID == static_cast<DWORD>(getpid())) {
            sawSelf = true;
            EXPECT_EQ(std::string(e.szExeFile), name);
            EXPECT_EQ(e.th32ParentProcessID, static_cast<DWORD>(getppid()));
        }
        if (e.th32ProcessID == fake) {
            sawFake = true;
            EXPECT_STREQ(e.szExeFile, "Kolm.exe");
        }
    }
    EXPECT_TRUE(sawSelf);
    EXPECT_TRUE(sawFake);

    process_testing::UseOnlyFakeProcesses(true);
    process_testing::AddFakeProcess("Other.exe");
    auto only = Snapshot();
    // The fake added before the switch still counts, so there are two, in the order they were
    // added.
    ASSERT_EQ(only.size(), 2u);
    EXPECT_STREQ(only[1].szExeFile, "Other.exe");
    EXPECT_EQ(process_testing::OpenSnapshotCount(), 0u);
}

TEST_F(ProcessTest, SnapshotFailuresAndBadRecordsAreReported) {
    process_testing::FailNextSnapshot();
    EXPECT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0), INVALID_HANDLE_VALUE);
    // The code shows that this snapshot was refused for asking for modules, apart from the failure
    // ordered above.
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

    process_testing::UseOnlyFakeProcesses(true);
    HANDLE h = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 e{};
    // Smaller than the record, so the call must refuse it before filling anything in.
    e.dwSize = 8;
    EXPECT_FALSE(Process32First(h, &e));
    EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
    // The same handle goes on working after the refused size. No fake process was added, so the
    // list is empty.
    e.dwSize = sizeof(e);
    EXPECT_FALSE(Process32First(h, &e));  // no process at all
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(Process32First(h, &e));  // closed
    EXPECT_EQ(process_testing::OpenSnapshotCount(), 0u);
}

TEST_F(ProcessTest, TheRightsServiceAnswersAsTheTestSays) {
    // One row for each answer of the service: the result of creating it, the result of
    // VerifyAccess and the access it reports. In the NotInstalled row no object is made, so its
    // last two values are not compared.
    struct Case {
        process_testing::Rights rights;
        HRESULT create;
        HRESULT verify;
        BOOL access;
    };
    const Case cases[] = {
        {process_testing::Rights::Allowed, S_OK, S_OK, TRUE},
        {process_testing::Rights::Denied, S_OK, S_OK, FALSE},
        {process_testing::Rights::CallFails, S_OK, E_FAIL, FALSE},
        {process_testing::Rights::NotInstalled, REGDB_E_CLASSNOTREG, 0, FALSE},
    };
    // Spelled out character by character, so the text does not depend on how wide OLECHAR is.
    const OLECHAR text[] = {'a', '\\', 'b', 0};
    for (const Case& c : cases) {
        process_testing::SetRights(c.rights);
        // S_OK is expected on every round because each one ends with CoUninitialize; a repeated
        // start on the same thread would answer S_FALSE.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        IGameExplorer* explorer = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer,
                                   reinterpret_cast<LPVOID*>(&explorer)),
                  c.create);
        if (explorer) {
            BSTR path = SysAllocString(text);
            // Starts as FALSE, so a failing VerifyAccess must not turn it into TRUE.
            BOOL access = FALSE;
            EXPECT_EQ(explorer->VerifyAccess(path, &access), c.verify);
            EXPECT_EQ(access, c.access);
            EXPECT_EQ(process_testing::LastVerifiedPath(), "a\\b");
            // The object has to be released before CoUninitialize shuts COM down.
            explorer->Release();
            SysFreeString(path);
        }
        CoUninitialize();
    }
    // All three counts must be back at zero after the four rounds, including the one that created
    // no object.
    EXPECT_EQ(process_testing::ComInitCount(), 0);
    EXPECT_EQ(process_testing::LiveServiceObjects(), 0);
    EXPECT_EQ(process_testing::LiveStrings(), 0);

    IGameExplorer* explorer = nullptr;
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer,
                                        reinterpret_cast<LPVOID*>(&explorer))));  // COM not started
    // A failed CoInitialize is not paired with CoUninitialize, so none follows here.
    process_testing::FailCoInitialize(true);
    EXPECT_TRUE(FAILED(CoInitialize(nullptr)));
}

}  // namespace
