/*
 * Runs the checks made before the program starts, that this user has no other copy running and has
 * the right to play, against a process list, a rights service and message boxes the tests control.
 * ENG_fn_bRunStartupChecks goes through both checks, while some tests call
 * ENG_fn_bCheckSingleInstance or ENG_fn_bCheckRights alone. A false answer ends the start, and the
 * number of copies found stays in ENG_g_lSingleInstanceCount. A refusal leaves one recorded
 * message box, but an unreadable process list leaves none. The fakes keep their state between
 * calls, so tests that loop over cases clear or set it again for each case.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <string>

#include "engine/program/exe/detail/ENG_Startup.h"
#include "engine/foundation/text/TXT.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/window/window_testing.h"
#include "tests/engine/program/exe/ShellKit.h"

using shellkit::ShellTest;

namespace {

// Hides the machine's real processes and makes the program pass for Kolm.exe in the scratch
// program folder. A listed process has to match that path, not just the name, to count as a copy.
class StartupTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        process_testing::UseOnlyFakeProcesses(true);
        process_testing::SetModuleFileName(program_ + "/Kolm.exe");
    }
    void SetLanguage(const char* code) { WriteFile("Valdren.ini", std::string("[Language]\nLanguage=") + code + "\n"); }
};

TEST_F(StartupTest, TheChecksRunFromTheProgramFolder) {
    // Starting from the root gives the folder comparison below its meaning: only the checks can
    // have moved the process to program_.
    ASSERT_EQ(chdir("/"), 0);
    process_testing::AddFakeProcess("Kolm.exe");  // this copy
    EXPECT_TRUE(ENG_fn_bRunStartupChecks());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(std::string(cwd), program_);
    EXPECT_EQ(ENG_g_lSingleInstanceCount, 1);
    EXPECT_TRUE(window_testing::MessageBoxes().empty());
    // A recorded path shows that the run went on to the rights check once the single copy was
    // accepted.
    EXPECT_EQ(process_testing::LastVerifiedPath(), "..\\Support\\Vista\\GDFValdren.dll");
    // COM, the service objects and the strings used to ask for the rights must all be given back
    // by the time the checks return.
    EXPECT_EQ(process_testing::ComInitCount(), 0);
    EXPECT_EQ(process_testing::LiveServiceObjects(), 0);
    EXPECT_EQ(process_testing::LiveStrings(), 0);
}

TEST_F(StartupTest, ASecondCopyIsFoundByItsExactExecutableName) {
    process_testing::AddFakeProcess("Kolm.exe");
    process_testing::AddFakeProcess("kolm.exe");  // another program for a case-sensitive system
    process_testing::AddFakeProcess("Kolm.exe.bak");
    // A copy of the program in another folder (a test's or CI's own copy), and
    // the same file run by another user: neither is this user's second start.
    process_testing::AddFakeProcess("Kolm.exe", "/elsewhere/Kolm.exe");
    process_testing::AddFakeProcess("Kolm.exe", program_ + "/Kolm.exe", true);
    // Of the five entries only the first matches in name, folder and user, so the count is 1 and
    // the start is allowed.
    EXPECT_TRUE(ENG_fn_bCheckSingleInstance("Kolm.exe", 1));
    EXPECT_EQ(ENG_g_lSingleInstanceCount, 1);
    EXPECT_TRUE(window_testing::MessageBoxes().empty());

    // A second full match brings the count to 2, which refuses the start with a single message.
    process_testing::AddFakeProcess("Kolm.exe");
    EXPECT_FALSE(ENG_fn_bCheckSingleInstance("Kolm.exe", 1));
    EXPECT_EQ(ENG_g_lSingleInstanceCount, 2);
    auto boxes = window_testing::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].caption, "Valdren");
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_EQ(boxes[0].text, "Valdren cannot start because another user is already running the game.");
    // Covers both calls above: the accepted and the refused one must each have closed their
    // process snapshot.
    EXPECT_EQ(process_testing::OpenSnapshotCount(), 0u);
}

// The count comes from children that run a copy of /bin/sleep. The test process itself runs from
// another file, so it adds nothing: one child from the copy gives 1, two give 2.
TEST_F(StartupTest, ASecondRealProcessOfTheSameExecutableIsFound) {
    // Real processes of a program with a name no other test uses.
    process_testing::UseOnlyFakeProcesses(false);
    const std::string name = "kolm-copy-" + std::to_string(getpid());
    const std::string copy = program_ + "/" + name;
    // The same name in another folder: a copy, which never counts.
    const std::string other = program_ + "/Other/" + name;
    std::filesystem::create_directories(program_ + "/Other");
    for (const std::string& path : {copy, other}) {
        std::filesystem::copy_file("/bin/sleep", path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    process_testing::SetModuleFileName(copy);  // this program is the copy
    auto start = [](const std::string& path) {
        pid_t child = fork();
        // The child becomes the copy only through execl. If that fails, _exit ends it at once,
        // without running the test program's own exit handlers a second time.
        if (child == 0) {
            execl(path.c_str(), path.c_str(), "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    };
    // A forked child is listed under the copy's name only after its execl, so the count is polled,
    // up to 200 times 10 ms, about 2 seconds. Running out of time is not reported here; the count
    // checks after the call fail instead.
    auto waitUntilListed = [&name](int count) {
        for (int i = 0; i < 200; ++i) {
            ENG_fn_bCheckSingleInstance(name.c_str(), 1);
            if (ENG_g_lSingleInstanceCount >= count) return;
            usleep(10000);
        }
    };
    pid_t elsewhere = start(other);
    pid_t first = start(copy);
    ASSERT_GT(elsewhere, 0);
    ASSERT_GT(first, 0);
    waitUntilListed(1);
    usleep(50000);  // time for the other folder's copy to be listed too
    // Two children are running by now, yet the one in the Other folder leaves the count at 1.
    EXPECT_TRUE(ENG_fn_bCheckSingleInstance(name.c_str(), 1));
    EXPECT_EQ(ENG_g_lSingleInstanceCount, 1);
    pid_t second = start(copy);
    ASSERT_GT(second, 0);
    waitUntilListed(2);
    EXPECT_FALSE(ENG_fn_bCheckSingleInstance(name.c_str(), 1));
    EXPECT_EQ(ENG_g_lSingleInstanceCount, 2);
    // Each child would sleep for 30 seconds, so it is killed, and waitpid then collects it so that
    // no dead entry stays in the process list.
    for (pid_t child : {elsewhere, first, second}) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

// Without a process list the number of copies is unknown, and the start is refused rather than
// allowed.
TEST_F(StartupTest, AFailedProcessListEndsTheProgramWithoutAMessage) {
    process_testing::FailNextSnapshot();
    EXPECT_FALSE(ENG_fn_bRunStartupChecks());
    EXPECT_TRUE(window_testing::MessageBoxes().empty());
}

TEST_F(StartupTest, TheRightsCheckRefusesOnlyAUserTheServiceRefuses) {
    struct Case {
        process_testing::Rights rights;
        bool failCom;
        bool allowed;
    };
    // A service that answers with a failed call refuses just like a denial. One that cannot be
    // reached at all lets the user in, which is why Denied passes once COM fails to start.
    const Case cases[] = {
        {process_testing::Rights::Allowed, false, true},
        {process_testing::Rights::Denied, false, false},
        {process_testing::Rights::CallFails, false, false},
        {process_testing::Rights::NotInstalled, false, true},  // no service: no check
        {process_testing::Rights::Denied, true, true},         // no COM: no check
    };
    for (const Case& c : cases) {
        window_testing::ClearMessageBoxes();
        process_testing::SetRights(c.rights);
        process_testing::FailCoInitialize(c.failCom);
        EXPECT_EQ(ENG_fn_bCheckRights(1), c.allowed) << static_cast<int>(c.rights);
        auto boxes = window_testing::MessageBoxes();
        ASSERT_EQ(boxes.size(), c.allowed ? 0u : 1u);
        if (!c.allowed) {
            EXPECT_EQ(boxes[0].text, "Current user does not have the permission level to play this game.");
            EXPECT_EQ(boxes[0].caption, "Valdren");
        }
        // Checked for each case, because the early ways out, such as a failed call, must clean up
        // as fully as the normal one.
        EXPECT_EQ(process_testing::ComInitCount(), 0);
        EXPECT_EQ(process_testing::LiveServiceObjects(), 0);
        EXPECT_EQ(process_testing::LiveStrings(), 0);
    }
}

TEST_F(StartupTest, RefusalsAreToldInTheLanguageOfValdrenIni) {
    struct Case {
        const char* code;
        const char* secondCopy;
        const char* noRights;
    };
    // Accented letters are single bytes here, such as \xe9 for é. Some literals are cut after the
    // escape because a hex escape takes in every hex digit that follows: \xfc joined to "ber"
    // would be read as \xfcbe. The code jp has no text of its own and expects the English one.
    const Case cases[] = {
        {"fr", "Impossible de d\xe9" "marrer le jeu car un autre utilisateur l'a d\xe9" "j\xe0 lanc\xe9.",
         "L'utilisateur actuel n'est pas autoris??jouer ?ce jeu."},
        {"de", "Valdren kann nicht gestartet werden, weil ein anderer Benutzer das Spiel bereits ausf\xfc" "hrt.",
         "Der angemeldete Benutzer verf\xfc" "gt nicht \xfc" "ber die erforderlichen Rechte, um dieses Spiel zu spielen."},
        {"it", "Non \xe8 possibile avviare Valdren perch\xe9 \xe8 gi\xe0 in uso da un altro utente.",
         "L'utente in  uso non hai i permessi necessari per giocare a questo gioco."},
        {"es", "No se puede iniciar Valdren porque otro usuario est\xe1 ejecutando el juego.",
         "El usuario actual no tiene nivel de permiso para jugar a este juego."},
        {"us", "Valdren cannot start because another user is already running the game.",
         "Current user does not have the permission level to play this game."},
        {"jp", "Valdren cannot start because another user is already running the game.",
         "Current user does not have the permission level to play this game."},
    };
    for (const Case& c : cases) {
        SetLanguage(c.code);
        // Drops the language of the previous case, so that the code just written to the ini
        // decides the texts.
        LOC_fn_vResetLanguage();
        window_testing::ClearMessageBoxes();
        process_testing::ClearFakeProcesses();
        process_testing::AddFakeProcess("Kolm.exe");
        process_testing::AddFakeProcess("Kolm.exe");
        EXPECT_FALSE(ENG_fn_bRunStartupChecks()) << c.code;

        // With one copy left and the rights denied, the second run can only be refused by the
        // rights check.
        process_testing::ClearFakeProcesses();
        process_testing::AddFakeProcess("Kolm.exe");
        process_testing::SetRights(process_testing::Rights::Denied);
        EXPECT_FALSE(ENG_fn_bRunStartupChecks()) << c.code;
        // Put back for the next language, whose first run must be refused for the second copy
        // alone.
        process_testing::SetRights(process_testing::Rights::Allowed);

        auto boxes = window_testing::MessageBoxes();
        // Two refused runs give two boxes, so each run stops at its first refusal and speaks once.
        ASSERT_EQ(boxes.size(), 2u) << c.code;
        EXPECT_EQ(boxes[0].text, c.secondCopy) << c.code;
        EXPECT_EQ(boxes[1].text, c.noRights) << c.code;
        EXPECT_EQ(boxes[1].caption, "Valdren");
    }
}

}  // namespace
