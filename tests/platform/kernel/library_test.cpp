// Library loading: where names are looked for, failures with their Win32
// codes, exports, references, and the test side's in-process modules.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kernel/detail/library.h"
#include "platform/kernel/detail/library_testing.h"
#include "platform/kernel/detail/process.h"
#include "platform/kernel/detail/process_testing.h"

namespace {

namespace libfs = std::filesystem;

// Built beside the test program by tests/platform/kernel/CMakeLists.txt.
const char* const k_Probe = "KolmProbe.dll";

// An empty string means the call failed, since GetModuleFileNameA answers 0 then. A null module
// asks for the path of the program itself.
std::string ModulePath(HMODULE module) {
    char buffer[4096];
    DWORD n = GetModuleFileNameA(module, buffer, sizeof buffer);
    return n ? std::string(buffer, n) : std::string();
}

// The address must be non-null and belong to a function that takes nothing and returns int,
// because the cast checks neither.
int CallAnswer(FARPROC address) { return reinterpret_cast<int (*)()>(address)(); }

// Loaded libraries belong to the whole process, so a test that leaves a reference behind would
// disturb the ones after it. Each test therefore has to free as many references as it took, and
// TearDown compares the module count with the one from SetUp.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_testing::Reset();
        process_testing::Reset();
        // Read before a test can set a fake program name, so m_program is the real folder of the
        // test program, where the probe is built.
        m_program = libfs::path(ModulePath(nullptr)).parent_path();
        char name[] = "kolm-lib-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
        // literal.
        std::string base = (libfs::temp_directory_path() / name).string();
        m_root = libfs::path(::mkdtemp(base.data()));
        m_cwd = libfs::current_path();
        m_before = library_testing::LoadedModuleCount();
    }
    void TearDown() override {
        // Counted before the resets below, so the number is the one the test itself left.
        EXPECT_EQ(library_testing::LoadedModuleCount(), m_before) << "a test left a library loaded";
        // Leave the temporary tree before remove_all deletes it, as a test may have made one of
        // its folders the current one.
        libfs::current_path(m_cwd);
        library_testing::Reset();
        process_testing::Reset();
        libfs::remove_all(m_root);
    }
    // A folder that GetModuleFileNameA(NULL) names as the program's.
    libfs::path FakeProgramFolder() {
        libfs::path folder = m_root / "game";
        libfs::create_directories(folder);
        // Only the folder is created. Kolm.exe need not exist, because the lookup takes just the
        // parent folder of this name.
        process_testing::SetModuleFileName((folder / "Kolm.exe").string());
        return folder;
    }
    // Copies from the real program folder even after FakeProgramFolder has moved the lookup.
    // copy_file throws if the target already exists.
    void CopyProbe(const libfs::path& to) const { libfs::copy_file(m_program / k_Probe, to); }

    libfs::path m_program, m_root, m_cwd;
    size_t m_before = 0;
};

TEST_F(LibraryTest, ABareNameIsFoundInTheProgramFolderInAnyCase) {
    // Tells a probe that was not built apart from a lookup that fails.
    ASSERT_TRUE(libfs::exists(m_program / k_Probe));
    HMODULE first = LoadLibraryA("KolmProbe.dll");
    ASSERT_NE(first, nullptr) << library_testing::Loads().back().detail;
    for (const char* spelling : {"KOLMPROBE.DLL", "kolmprobe.dll", "kOlMpRoBe.DlL"})
        EXPECT_EQ(LoadLibraryA(spelling), first) << spelling;
    // One load by the exact name and three by other spellings give 1 + 3 = 4 references to a
    // single module.
    EXPECT_EQ(library_testing::ReferenceCount(first), 4);
    EXPECT_EQ(ModulePath(first), (m_program / k_Probe).string());

    FARPROC answer = GetProcAddress(first, "KolmProbeAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(CallAnswer(answer), 42);
    // GetProcAddress also finds data. This address is that of an int variable, so it is read
    // through a pointer and not called.
    auto* counter = reinterpret_cast<int*>(GetProcAddress(first, "KolmProbeCounter"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(*counter, 7);

    // Each reference is freed on its own; the last unloads the library.
    for (int left = 3; left >= 0; --left) {
        EXPECT_TRUE(FreeLibrary(first));
        EXPECT_EQ(library_testing::ReferenceCount(first), left);
    }
    // The handle is dead after the fourth free. From here on it is only a number, which each call
    // has to refuse without touching the unloaded library.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetProcAddress(first, "KolmProbeAnswer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetModuleFileNameA(first, nullptr, 0), 0u);
}

TEST_F(LibraryTest, ABareNameIsNeverLookedForOnASearchPathNorInTheCurrentFolder) {
    // A library the system loader would find on its own search path.
    EXPECT_EQ(LoadLibraryA("libm.so.6"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // The record shows the one place that was tried: the program folder joined with the name as it
    // was asked for.
    EXPECT_EQ(library_testing::Loads().back().path, (m_program / "libm.so.6").string());

    // The probe in the current folder only: not found; in the program folder: found.
    libfs::path game = FakeProgramFolder();
    libfs::path elsewhere = m_root / "cwd";
    libfs::create_directories(elsewhere);
    CopyProbe(elsewhere / "Probe.dll");
    // From here the current folder holds a probe and the program folder does not, so a successful
    // load could only come from the wrong place.
    libfs::current_path(elsewhere);
    EXPECT_EQ(LoadLibraryA("Probe.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(library_testing::Loads().back().path, (game / "Probe.dll").string());

    // The file is stored in upper case and asked for in lower case, so on a file system that keeps
    // case apart the name has to be matched against the folder's entries.
    CopyProbe(game / "PROBE.DLL");
    HMODULE module = LoadLibraryA("probe.dll");
    ASSERT_NE(module, nullptr) << library_testing::Loads().back().detail;
    // The module reports the spelling on disk, not the one passed to LoadLibraryA.
    EXPECT_EQ(ModulePath(module), (game / "PROBE.DLL").string());
    // The same file named by a path, with "\" and another case, is the same module.
    EXPECT_EQ(LoadLibraryA((m_root.string() + "\\GAME\\Probe.Dll").c_str()), module);
    // A folder relative to the current folder.
    HMODULE local = LoadLibraryA(".\\..\\CWD\\probe.DLL");
    ASSERT_NE(local, nullptr);
    // Both files are copies of the same probe, but a module is told by its file and not by its
    // contents. The path went from m_root/cwd up to m_root and down again into "CWD", which
    // matched the folder cwd.
    EXPECT_NE(local, module);
    EXPECT_EQ(ModulePath(local), (elsewhere / "Probe.dll").string());
    EXPECT_TRUE(FreeLibrary(local));
    // This module was loaded twice, by bare name and by path, so it takes two frees.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LibraryTest, FailedLoadsAnswerNullWithTheirWin32Codes) {
    libfs::path game = FakeProgramFolder();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the load reads it.
    std::ofstream(game / "Text.dll") << "not a library\n";
    libfs::create_directories(game / "Folder.dll");
    struct Case {
        const char* name;
        DWORD error;
    } cases[] = {
        {nullptr, ERROR_INVALID_PARAMETER},
        {"", ERROR_INVALID_PARAMETER},
        {"sub\\", ERROR_INVALID_PARAMETER},           // a folder, no file name
        {"Missing.dll", ERROR_MOD_NOT_FOUND},
        {"/no/such/folder/Missing.dll", ERROR_MOD_NOT_FOUND},
        {"Folder.dll", ERROR_MOD_NOT_FOUND},          // a folder is no library
        {"text.DLL", ERROR_BAD_EXE_FORMAT},           // a file that is no library
    };
    for (const Case& c : cases) {
        // Neighbouring cases expect the same code, so a value left by the one before could pass
        // for this one's.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(c.name), nullptr) << (c.name ? c.name : "(null)");
        EXPECT_EQ(GetLastError(), c.error) << (c.name ? c.name : "(null)");
        // Refused names are recorded too, even null and empty ones, which is why the number of
        // records must equal the number of cases.
        library_testing::Load load = library_testing::Loads().back();
        EXPECT_EQ(load.module, nullptr);
        EXPECT_EQ(load.error, c.error);
    }
    // Relies on "text.DLL" being the last case: it is the one where a file was found and the
    // system loader turned it down.
    EXPECT_FALSE(library_testing::Loads().back().detail.empty());  // the loader's reason
    EXPECT_EQ(library_testing::Loads().size(), std::size(cases));
}

TEST_F(LibraryTest, GetProcAddressAnswersOnlyTheModulesOwnExports) {
    HMODULE module = LoadLibraryA(k_Probe);
    ASSERT_NE(module, nullptr);
    // A null module stands for the program and is a valid one to ask, so it fails with
    // ERROR_PROC_NOT_FOUND. Only the made-up handle gives ERROR_INVALID_HANDLE. A name may also be
    // a small number in place of a pointer, which must not be read as text.
    struct Case {
        HMODULE module;
        const char* name;
        DWORD error;
    } cases[] = {
        {module, "KolmProbeMissing", ERROR_PROC_NOT_FOUND},
        {module, "kolmprobeanswer", ERROR_PROC_NOT_FOUND},         // names keep their case
        {module, "malloc", ERROR_PROC_NOT_FOUND},                  // a library it depends on exports it
        {module, reinterpret_cast<LPCSTR>(6), ERROR_PROC_NOT_FOUND},  // an ordinal
        {module, nullptr, ERROR_PROC_NOT_FOUND},
        {nullptr, "KolmProbeAnswer", ERROR_PROC_NOT_FOUND},        // the program exports nothing
        {reinterpret_cast<HMODULE>(0x1230), "KolmProbeAnswer", ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        // The name is left out of the message because it may be null or an ordinal, which cannot
        // be printed as a string.
        EXPECT_EQ(GetProcAddress(c.module, c.name), nullptr) << (c.module ? "module" : "(null)");
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Unlike GetProcAddress, FreeLibrary does not take null for the program.
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(FreeLibrary(module));
}

// Each fake returns its own number, so the result of a call shows which function an export led to.
int FakeCompress() { return 5; }
int FakeCompile() { return 6; }
int FakeReplacement() { return 9; }

TEST_F(LibraryTest, InProcessModulesServeTheirExportsWhereverTheyAreAskedFor) {
    const char* const compress = "?Compress@@YA_NIIPAPAXPAIHPBXIH@Z";  // decorated names pass as they are
    // No such file exists on disk. The offer alone makes the name loadable, and it is matched
    // without regard to case.
    library_testing::OfferModule("GRZforPC.dll", {library_testing::ExportOf(compress, &FakeCompress),
                                                  library_testing::ExportOf("Compile", &FakeCompile)});
    HMODULE module = LoadLibraryA("grzforpc.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(CallAnswer(GetProcAddress(module, compress)), 5);
    EXPECT_EQ(CallAnswer(GetProcAddress(module, "Compile")), 6);
    EXPECT_EQ(GetProcAddress(module, "compile"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // With no file to supply a spelling, the path is the program folder plus the name as it was
    // requested.
    EXPECT_EQ(ModulePath(module), (m_program / "grzforpc.DLL").string());

    // With a folder: the same module, one more reference.
    EXPECT_EQ(LoadLibraryA("soft\\GRZFORPC.DLL"), module);
    // The folder "soft" does not exist either, so an offered module is matched by its file name
    // alone.
    EXPECT_EQ(library_testing::ReferenceCount(module), 2);
    std::vector<library_testing::Load> loads = library_testing::Loads();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1].name, "soft\\GRZFORPC.DLL");
    // The recorded path is still worked out as for a real file: relative to the current folder,
    // with "\" turned into "/".
    EXPECT_EQ(loads[1].path, (m_cwd / "soft/GRZFORPC.DLL").string());
    EXPECT_TRUE(loads[1].inProcess);
    EXPECT_EQ(loads[1].module, module);
    EXPECT_EQ(loads[1].error, 0u);

    // A new offer serves later loads; the loaded module keeps its exports.
    library_testing::OfferModule("GRZFORPC.DLL", {library_testing::ExportOf("Compile", &FakeReplacement)});
    HMODULE replaced = LoadLibraryA("GRZforPC.dll");
    ASSERT_NE(replaced, nullptr);
    // Two modules of one name are now loaded at once, each with its own exports and its own
    // reference count.
    EXPECT_NE(replaced, module);
    EXPECT_EQ(CallAnswer(GetProcAddress(replaced, "Compile")), 9);
    EXPECT_EQ(CallAnswer(GetProcAddress(module, "Compile")), 6);
    EXPECT_TRUE(FreeLibrary(replaced));

    // Withdrawing ends the offers but not the modules already loaded: a new load fails while the
    // old handle still answers.
    library_testing::WithdrawModules();
    EXPECT_EQ(LoadLibraryA("GRZforPC.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(CallAnswer(GetProcAddress(module, compress)), 5);
    // Two frees for the two loads of the first module; the replacement was freed on its own above.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(library_testing::ReferenceCount(module), 0);
    EXPECT_EQ(GetProcAddress(module, compress), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
