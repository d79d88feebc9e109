// The save list, save names and paths, atomic save writes, the save reader's
// checks, and the operations with fixed answers.
#include <chrono>
#include <thread>

#include "platform/kernel/kernel_api.h"
#include "tests/engine/game/saveload/SaveTestKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"

namespace {

using savekit::ReadAll;
using savekit::WriteAll;
namespace fs = std::filesystem;

// Drives the save manager against a real folder and compares its return codes, its list in memory
// and the bytes on disk. Writing needs an enumeration first; the image then goes to a temporary
// name and is renamed into place, and reading takes a list index, not a name. To show what a read
// restored, tests save one value in a game-state word, change the live word and look at which
// value remains. Failures come from hand-made images and from scripted file operations. The
// compaction check runs in a child process, where the manager is relocated and then used again.
class ManagerTest : public savekit::SaveFixture {};

std::u16string MgrRepeat(char16_t c, size_t n) { return std::u16string(n, c); }

// The bytes of a save file for a name, with the area's bytes given.
std::string MgrSaveImage(const std::u16string& name, uint32_t dataSize = SAL_k_SaveDataSize) {
    // The layout is a 32-bit byte count of the name with its terminator, the UTF-16 name, the
    // 16-bit terminator, a 32-bit data size and then the area. For "ab" the count is 6, the
    // characters fill bytes 4 to 7, the terminator is at 8 and the data size at 10. Tests that
    // patch single bytes rely on these positions.
    std::string s;
    // Shifting the value out byte by byte makes the image little-endian whatever machine runs the
    // test.
    auto put32 = [&s](uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    };
    put32(static_cast<uint32_t>(name.size() * 2 + 2));
    for (char16_t c : name) {
        s.push_back(static_cast<char>(c & 0xFF));
        s.push_back(static_cast<char>(c >> 8));
    }
    s.append(2, '\0');
    put32(dataSize);
    std::string area(SAL_k_SaveDataSize, '\0');
    // Every 16-bit offset in the table at 32768 becomes 0xFFFF, while the rest of the area stays
    // zero. The damaged-file test shows that an offset past the variables makes a read fail, so
    // the table can't hold arbitrary values.
    for (uint32_t i = 0; i < AI_k_GameStateIds; ++i) area[32768 + 2 * i] = area[32768 + 2 * i + 1] = '\xFF';
    s += area;
    return s;
}

TEST_F(ManagerTest, NameLengthsAndFileSize) {
    auto* m = manager();
    ASSERT_EQ(m->EnumerateSaves(), 0);
    EXPECT_EQ(m->GetSaveCount(), 0);
    struct Case {
        size_t chars;
        int32_t result;
        uintmax_t size;
    };
    // One character takes 4 + (2 + 2) + 4 + 573442 = 573454 bytes. With 63 characters the name and
    // its terminator take 128 bytes, the longest accepted; 64 characters would need 130 and are
    // refused. A size of 0 marks the case where no file may appear.
    const Case cases[] = {{1, 0, 573454}, {63, 0, 8 + 128 + 573442}, {64, SAL_k_BadName, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        const std::u16string name = MgrRepeat(u'n', c.chars);
        EXPECT_EQ(m->WriteSave(name.c_str(), 0, 0, 0), c.result);
        const fs::path file = folder() / (std::string(c.chars, 'n') + ".KPX");
        EXPECT_EQ(fs::exists(file), c.size != 0);
        if (c.size) {
            EXPECT_EQ(fs::file_size(file), c.size);
        }
    }
    // The refused third name must not have entered the list, so two entries remain from three
    // writes.
    EXPECT_EQ(m->GetSaveCount(), 2);
    EXPECT_EQ(files(), (std::vector<std::string>{"n.KPX", std::string(63, 'n') + ".KPX"}));
}

TEST_F(ManagerTest, UnsafeNamesAreRefusedAndValidNamesKeepTheLowByteMapping) {
    auto* m = manager();
    m->EnumerateSaves();
    // File names are made from the low byte of each character, so the last two entries look
    // harmless until narrowed: U+0100 gives a zero byte and U+015C gives 0x5C, a backslash. The
    // literal before "evil" is split because the hex escape would otherwise swallow the letter e
    // as a further digit.
    const std::u16string refused[] = {u"",       u"a\\b",  u"a/b",  u"c:x",     u"..",
                                      u".",      u"a\x01", u"\x7F", u"x\x0100y", u"\x015C" u"evil"};
    for (const std::u16string& name : refused) {
        EXPECT_EQ(m->WriteSave(name.c_str(), 0, 0, 0), SAL_k_BadName);
        EXPECT_EQ(m->GetSaveCount(), 0);
    }
    EXPECT_TRUE(files().empty());
    // Had the narrowed backslash been taken as a separator, the file could have landed in the root
    // above the save folder, which files() would not show.
    EXPECT_FALSE(fs::exists(root / "evil.KPX"));
    // U+0161 narrows to 'a', as the files of earlier saves were named.
    EXPECT_EQ(m->WriteSave(u"\x0161-b.c", 0, 0, 0), 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"a-b.c.KPX"}));
    // The list keeps the full 16-bit name although the file name was narrowed, so a lookup must
    // use the name that was written.
    EXPECT_EQ(m->FindSave(u"\x0161-b.c"), 0);
    EXPECT_EQ(m->FindSave(u"a-b.c"), -1);  // names compare exactly
}

TEST_F(ManagerTest, WritingAndDeletingAllNeedTheEnumeration) {
    auto* m = manager();
    // No enumeration has run here, so the manager can't know what the folder holds; both
    // operations refuse and touch nothing.
    EXPECT_EQ(m->WriteSave(u"x", 0, 0, 0), SAL_k_NotEnumerated);
    EXPECT_EQ(m->DeleteAllSaves(), SAL_k_NotEnumerated);
    EXPECT_TRUE(files().empty());
}

TEST_F(ManagerTest, EnumerationRebuildsTheListFromTheFolder) {
    auto* m = manager();
    m->EnumerateSaves();
    ASSERT_EQ(m->WriteSave(u"one", 0, 0, 0), 0);
    ASSERT_EQ(m->WriteSave(u"two", 0, 0, 0), 0);
    // Files that are no save of a usable name are left out.
    std::string tooLong = MgrSaveImage(u"x");
    // The count's low byte goes from 4 to 130, one character more than the 128 bytes that the
    // longest name needs.
    tooLong[0] = static_cast<char>(130);
    WriteAll(folder() / "long.KPX", tooLong);
    std::string noTerminator = MgrSaveImage(u"ab");
    noTerminator[8] = 'c';  // the terminator's place holds a character
    WriteAll(folder() / "open.KPX", noTerminator);
    WriteAll(folder() / "escape.KPX", MgrSaveImage(u"..\\..\\outside"));
    // Two bytes are too few even for the name's 32-bit count.
    WriteAll(folder() / "short.KPX", std::string("\x04\x00", 2));
    WriteAll(folder() / "copy.KPX", MgrSaveImage(u"one"));  // a second file of a listed name
    // The second pass shows that the list is rebuilt and not appended to: the count stays 2
    // instead of growing to 4.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(m->EnumerateSaves(), 0);
        EXPECT_EQ(m->GetSaveCount(), 2);
    }
    EXPECT_GE(m->FindSave(u"one"), 0);
    EXPECT_GE(m->FindSave(u"two"), 0);
    EXPECT_TRUE(m->SaveExists(u"two"));
    EXPECT_FALSE(m->SaveExists(u"three"));
    // Forgetting the saves empties the list and also takes back the enumerated state, so the next
    // write is refused just as it is on a new manager.
    m->ForgetSaves();
    EXPECT_EQ(m->GetSaveCount(), 0);
    EXPECT_EQ(m->WriteSave(u"three", 0, 0, 0), SAL_k_NotEnumerated);
}

TEST_F(ManagerTest, WritingAListedNameReplacesItsFileAndKeepsOneEntry) {
    auto* m = manager();
    m->EnumerateSaves();
    AI_fn_vWriteGameStateWord(7, 111);
    ASSERT_EQ(m->WriteSave(u"slot", 0, 0, 0), 0);
    AI_fn_vWriteGameStateWord(7, 222);
    ASSERT_EQ(m->WriteSave(u"slot", 0, 0, 0), 0);
    EXPECT_EQ(m->GetSaveCount(), 1);
    EXPECT_EQ(files(), (std::vector<std::string>{"slot.KPX"}));
    // The live word gets a third value, so the 222 read back can only come from the second save:
    // 111 would mean the old file survived, and 333 that nothing was restored.
    AI_fn_vWriteGameStateWord(7, 333);
    ASSERT_EQ(m->ReadSave(0, 0, 0, SAL_k_RestoreGameState), 0);
    EXPECT_EQ(AI_fn_ulReadGameStateWord(7), 222u);
}

TEST_F(ManagerTest, IndexesOutOfRangeAreAnswered) {
    auto* m = manager();
    m->EnumerateSaves();
    ASSERT_EQ(m->WriteSave(u"only", 0, 0, 0), 0);
    // With one save listed the valid range is 0 to 0, so 1 is the first index past the end.
    for (int32_t index : {-1, 1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(m->ReadSave(index, 0, 0, 3), SAL_k_BadIndex);
        EXPECT_EQ(m->StartLoad(index, 0, 0, 3), SAL_k_BadIndex);
        EXPECT_EQ(m->DeleteSave(index), SAL_k_BadIndex);
        EXPECT_EQ(m->StartDelete(index), SAL_k_BadIndex);
        EXPECT_EQ(m->GetSaveName(index), nullptr);
        // The name getter answers a bad index with null, but the two text getters return an
        // allocated empty string. The caller owns that string and must free it in either case.
        for (char16_t* text : {m->GetSaveDateText(index), m->GetSaveTimeText(index)}) {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text[0], 0);
            MEM_fn_vFree(text);
        }
    }
    EXPECT_EQ(m->GetSaveCount(), 1);
    char16_t* date = m->GetSaveDateText(0);
    char16_t* time = m->GetSaveTimeText(0);
    EXPECT_NE(date[0], 0);
    EXPECT_NE(time[0], 0);
    MEM_fn_vFree(date);
    MEM_fn_vFree(time);
}

TEST_F(ManagerTest, DeletingMovesTheLastNameIntoThePlace) {
    auto* m = manager();
    m->EnumerateSaves();
    // The order of writing is the order in the list, which gives a, b, c at 0, 1, 2.
    for (const char16_t* name : {u"a", u"b", u"c"}) ASSERT_EQ(m->StartWrite(name, 0, 0, 0), 0);
    // Removing index 0 moves the last name, c, into the gap and leaves b at 1. An index held
    // across a delete may therefore mean another save afterwards.
    EXPECT_EQ(m->DeleteSave(0), 0);
    EXPECT_EQ(m->GetSaveCount(), 2);
    EXPECT_EQ(std::u16string(m->GetSaveName(0)), u"c");
    EXPECT_EQ(std::u16string(m->GetSaveName(1)), u"b");
    EXPECT_EQ(files(), (std::vector<std::string>{"b.KPX", "c.KPX"}));
    EXPECT_EQ(m->DeleteAllSaves(), 0);
    EXPECT_EQ(m->GetSaveCount(), 0);
    EXPECT_TRUE(files().empty());
}

TEST_F(ManagerTest, AFailureAtAnyStepLeavesNoFileAndNoName) {
    auto* m = manager();
    m->EnumerateSaves();
    ASSERT_EQ(m->WriteSave(u"kept", 0, 0, 0), 0);
    const std::string before = ReadAll(folder() / "kept.KPX");
    using file_testing::FileOp;
    struct Case {
        const char* what;
        file_testing::FailureScript script;
        // The text is matched as part of an error line. It shows that the error of the failed step
        // itself is reported, and not one left by the cleanup that follows.
        const char* said;  // the end of the error line: the failed step's own error
    };
    // The cases follow the order of a write: create the temporary file, write it, flush it, rename
    // it. In the short write 1000 bytes are accepted, and the message has to give that count.
    const Case cases[] = {
        {"create",
         {FileOp::Create, ".tmp", 0, false, 0xFFFFFFFFu, ERROR_ACCESS_DENIED},
         "(error 5: access denied, or a folder of that name is in the way); any earlier save of that name is kept"},
        {"create on a read-only file system",
         {FileOp::Create, ".tmp", 0, false, 0xFFFFFFFFu, ERROR_WRITE_PROTECT},
         "(error 19: the file system is read-only); any earlier save of that name is kept"},
        {"write",
         {FileOp::Write, ".tmp", 0, false, 0xFFFFFFFFu, ERROR_HANDLE_DISK_FULL},
         "(error 39: the disk is full); any earlier save of that name is kept"},
        {"short write", {FileOp::Write, ".tmp", 0, false, 1000, ERROR_HANDLE_DISK_FULL}, "(only 1000 of its "},
        {"flush",
         {FileOp::Flush, ".tmp", 0, false, 0xFFFFFFFFu, ERROR_WRITE_FAULT},
         "(error 29); any earlier save of that name is kept"},
        {"rename", {FileOp::Move, ".tmp", 0, false, 0xFFFFFFFFu, ERROR_ACCESS_DENIED}, "(error 5: access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name must leave neither file nor list entry, while a listed name must keep its old
        // file byte for byte. The same expectations therefore serve both.
        for (const char16_t* name : {u"fresh", u"kept"}) {
            // Scripts and their count are cleared before each write, so the single injected
            // failure expected below belongs to this write alone.
            file_testing::ClearFailureScripts();
            file_testing::ScriptFailure(c.script);
            AI_fn_vWriteGameStateWord(3, 99);
            kit::DbgCapture capture;
            EXPECT_EQ(m->WriteSave(name, 0, 0, 0), SAL_k_Failed);
            EXPECT_TRUE(capture.contains(DBG_k_Error, c.said));
            EXPECT_EQ(file_testing::FailuresInjected(), 1u);
            EXPECT_EQ(files(), (std::vector<std::string>{"kept.KPX"}));
            EXPECT_EQ(m->GetSaveCount(), 1);
            EXPECT_EQ(ReadAll(folder() / "kept.KPX"), before);
        }
    }
}

// A folder where the save goes: the write fails, says why in words a user
// can act on, names the path with the system's separators, and leaves the
// folder and what it holds alone.
TEST_F(ManagerTest, AFolderWhereTheSaveGoesIsSaidAndLeftAlone) {
    auto* m = manager();
    m->EnumerateSaves();
    fs::create_directories(folder() / "blocked.KPX");
    // A file inside the folder lets the test notice if the save emptied or replaced the folder to
    // make room.
    WriteAll(folder() / "blocked.KPX" / "mine.txt", "the user's");
    kit::DbgCapture capture;
    EXPECT_EQ(m->WriteSave(u"blocked", 0, 0, 0), SAL_k_Failed);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "save: \"" + (folder() / "blocked.KPX").string() +
                                                  "\" could not be written (error 5: access denied, or a folder of "
                                                  "that name is in the way); any earlier save of that name is kept"))
        << testing::PrintToString(capture.lines(DBG_k_Error));
    EXPECT_TRUE(ReadAll(folder() / "blocked.KPX" / "mine.txt") == "the user's");
    // The rename is what fails here, after the temporary file was written, so the failed save has
    // to remove that file itself.
    EXPECT_FALSE(fs::exists(folder() / "blocked.KPX.tmp"));
}

// A file left at the temporary name is replaced, never written through: a
// link there to a file of the user's leaves that file alone, and the save
// that takes its place is a file of its own.
TEST_F(ManagerTest, WhatSitsAtTheTemporaryNameIsReplacedNotWrittenThrough) {
    auto* m = manager();
    m->EnumerateSaves();
    const fs::path mine = folder().parent_path() / "Mine.txt";
    WriteAll(mine, "the user's own file");
    // The link points from the temporary name to the user's file. Opening it for writing without
    // removing it first would truncate the target.
    fs::create_symlink(mine, folder() / "slot.KPX.tmp");
    ASSERT_EQ(m->WriteSave(u"slot", 0, 0, 0), 0);
    EXPECT_TRUE(ReadAll(mine) == "the user's own file") << "the link's target was written";
    // This has to be asked separately, because file_size follows links and would report the
    // target's size. The size below is two 4-byte fields plus 10 bytes for "slot" and its
    // terminator, then the area.
    EXPECT_FALSE(fs::is_symlink(folder() / "slot.KPX"));
    EXPECT_EQ(fs::file_size(folder() / "slot.KPX"), 8 + 10 + SAL_k_SaveDataSize);
    EXPECT_EQ(files(), (std::vector<std::string>{"slot.KPX"}));
    // A file a stopped run left there is replaced as well.
    WriteAll(folder() / "slot.KPX.tmp", "half a save");
    ASSERT_EQ(m->WriteSave(u"slot", 0, 0, 0), 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"slot.KPX"}));
    EXPECT_TRUE(ReadAll(mine) == "the user's own file") << "the link's target was written";
    fs::remove(mine);
}

// Another program saving the same name in the same folder holds the
// folder while its temporary file is written and renamed: this save waits,
// leaves that file alone, and then replaces the other's save with a whole
// file of its own.
TEST_F(ManagerTest, ASaveWaitsForAnotherProgramSavingInTheFolder) {
    auto* m = manager();
    m->EnumerateSaves();
    const fs::path temporary = folder() / "slot.KPX.tmp";
    // The test plays the other program by taking the folder's lock itself, and it holds the lock
    // until the other's save has been renamed into place.
    const int other = PATH_LockFolder(folder().string().c_str());
    ASSERT_GE(other, 0);
    WriteAll(temporary, "the other program's save, half written");
    int32_t result = -1;
    std::thread saving([&] { result = m->WriteSave(u"slot", 0, 0, 0); });
    // The pause gives a save that does not wait enough time to overwrite the temporary file. If
    // the thread starts late the check still passes, so a slow machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(ReadAll(temporary) == "the other program's save, half written")
        << "the save took the other program's temporary file";
    std::error_code ignored;  // gone when the save took it: the check above has failed already
    // The error code overload doesn't throw. An exception here would destroy a thread that is
    // still joinable, which ends the process. The rename comes before the unlock, as a real writer
    // would do it.
    fs::rename(temporary, folder() / "slot.KPX", ignored);
    PATH_UnlockFolder(other);
    // The join must come before result is read, since the other thread writes it without any other
    // synchronisation.
    saving.join();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(fs::file_size(folder() / "slot.KPX"), 8 + 10 + SAL_k_SaveDataSize);
    EXPECT_EQ(files(), (std::vector<std::string>{"slot.KPX"}));
}

// The run's counts (the program's closing report) follow the saves written
// and read back whole; a failed write or read leaves them as they were.
TEST_F(ManagerTest, TheRunCountsFollowWholeWritesAndReads) {
    // The counts are global and outlive a manager, so they are cleared to keep earlier tests out
    // of the figures.
    SAL_g_stRunCounts = {};
    auto* m = manager();
    m->EnumerateSaves();
    ASSERT_EQ(m->WriteSave(u"A", 0, 0, 0), 0);
    EXPECT_STREQ(SAL_g_stRunCounts.m_szWritten, "A");
    EXPECT_EQ(SAL_g_stRunCounts.m_ulBytesWritten, 573454u);
    EXPECT_EQ(SAL_g_stRunCounts.m_ulBytesRead, 0u);
    ASSERT_EQ(m->ReadSave(m->FindSave(u"A"), 0, 0, 0), 0);
    EXPECT_STREQ(SAL_g_stRunCounts.m_szRead, "A");
    EXPECT_EQ(SAL_g_stRunCounts.m_ulBytesRead, 573454u);

    // The failure applies to one rename: the write of the same name further down succeeds without
    // the script being cleared.
    file_testing::ScriptFailure({file_testing::FileOp::Move, ".tmp", 0, false, 0xFFFFFFFFu, ERROR_ACCESS_DENIED});
    EXPECT_EQ(m->WriteSave(u"Sample", 0, 0, 0), SAL_k_Failed);
    EXPECT_STREQ(SAL_g_stRunCounts.m_szWritten, "A");
    EXPECT_EQ(SAL_g_stRunCounts.m_ulBytesWritten, 573454u);
    // The save stays listed, but its file now holds five bytes. The read fails, and the byte count
    // of the last whole read must remain.
    WriteAll(folder() / "A.KPX", "short");
    EXPECT_EQ(m->ReadSave(m->FindSave(u"A"), 0, 0, 0), SAL_k_Failed);
    EXPECT_EQ(SAL_g_stRunCounts.m_ulBytesRead, 573454u);

    ASSERT_EQ(m->WriteSave(u"Sample", 0, 0, 0), 0);
    EXPECT_STREQ(SAL_g_stRunCounts.m_szWritten, "Sample");
    // The figure is that of the last save and not a sum: "Sample" has five characters more than
    // "A", which gives 573454 + 10 = 573464.
    EXPECT_EQ(SAL_g_stRunCounts.m_ulBytesWritten, 573464u);
    EXPECT_STREQ(SAL_g_stRunCounts.m_szRead, "A");
}

TEST_F(ManagerTest, AListedSaveThatCannotBeOpenedRestoresNothing) {
    auto* m = manager();
    m->EnumerateSaves();
    AI_fn_vWriteGameStateWord(1, 5);
    ASSERT_EQ(m->WriteSave(u"gone", 0, 0, 0), 0);
    // The file goes away behind the manager's back. The list still has the name, so index 0 is
    // valid and the failure comes from opening the file, not from the index.
    fs::remove(folder() / "gone.KPX");
    AI_fn_vWriteGameStateWord(1, 6);
    EXPECT_EQ(m->ReadSave(0, 0, 0, 3), SAL_k_Failed);
    EXPECT_EQ(AI_fn_ulReadGameStateWord(1), 6u);
}

TEST_F(ManagerTest, DamagedSaveFilesRestoreNothing) {
    auto* m = manager();
    m->EnumerateSaves();
    AI_fn_vWriteGameStateWord(1, 5);
    ASSERT_EQ(m->WriteSave(u"s", 0, 0, 0), 0);
    const fs::path file = folder() / "s.KPX";
    const std::string good = ReadAll(file);
    auto put32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", good.substr(0, good.size() - 1)});
    // For the one-character name "s" the name ends at byte 8 and the area starts at 12, so 10
    // bytes stop in the middle of the data size.
    cases.push_back({"header only", good.substr(0, 10)});
    cases.push_back({"empty", ""});
    cases.push_back({"one byte more", good + "x"});
    std::string s = good;
    put32(s, 8, SAL_k_SaveDataSize - 1);
    cases.push_back({"data size", s});
    s = good;
    put32(s, 0, 130);
    cases.push_back({"name of 130 bytes", s});
    s = good;
    // The count still says 4 bytes, but the only character is now zero, so the text ends before
    // the place its count gives.
    s[4] = 0;  // a terminator before the name's end
    cases.push_back({"early terminator", s});
    s = good;
    // The area starts at 12 and the table of 16-bit offsets at 32768 within it, so byte 10 of the
    // table is entry 5. The two bytes make it 0x8000.
    s[12 + 32768 + 10] = '\x00';
    s[12 + 32768 + 11] = '\x80';  // an offset past the variables
    cases.push_back({"game-state offset", s});
    s = good;
    put32(s, 12 + SAL_k_SnapshotAt, 1);  // one object whose record passes the area
    put32(s, 12 + SAL_k_SnapshotAt + 4, 0x1000);
    s[12 + SAL_k_SnapshotAt + 8] = 1;
    put32(s, 12 + SAL_k_SnapshotAt + 9, 0x2000);
    s[12 + SAL_k_SnapshotAt + 13] = 1;
    put32(s, 12 + SAL_k_SnapshotAt + 17, 7);
    put32(s, 12 + SAL_k_SnapshotAt + 21, 0x7FFFFFF0u);
    cases.push_back({"snapshot past its area", s});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(file, c.bytes);
        // The file holds 5 and the live word is set to 6 before each read. Finding 6 afterwards
        // shows that a read checks the contents before it applies any of them.
        AI_fn_vWriteGameStateWord(1, 6);
        EXPECT_EQ(m->ReadSave(0, 0, 0, 3), SAL_k_Failed);
        EXPECT_EQ(AI_fn_ulReadGameStateWord(1), 6u);
    }
    // The undamaged bytes go back and are read the same way, which proves that the refusals above
    // came from the damage and not from the setup.
    WriteAll(file, good);
    EXPECT_EQ(m->ReadSave(0, 0, 0, 3), 0);
    EXPECT_EQ(AI_fn_ulReadGameStateWord(1), 5u);
}

TEST_F(ManagerTest, SaveTextsAndDataSize) {
    auto* m = manager();
    const std::u16string ok30 = MgrRepeat(u'a', 30), long31 = MgrRepeat(u'a', 31);
    const std::u16string ok254 = MgrRepeat(u'b', 254), long255 = MgrRepeat(u'b', 255);
    const std::u16string ok126 = MgrRepeat(u'c', 126), long127 = MgrRepeat(u'c', 127);
    struct Case {
        const std::u16string *t0, *t1, *t2, *t3;
        int32_t result;
    };
    // Each row shortens one more text to its limit of 30, 30, 254 or 126 characters. The answer
    // names the first text that is too long, from -70 to -73, although later ones are too long as
    // well.
    const Case cases[] = {
        {&long31, &long31, &long255, &long127, -70}, {&ok30, &long31, &long255, &long127, -71},
        {&ok30, &ok30, &long255, &long127, -72},     {&ok30, &ok30, &ok254, &long127, -73},
        {&ok30, &ok30, &ok254, &ok126, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m->SetSaveTexts(c.t0->c_str(), c.t1->c_str(), c.t2->c_str(), c.t3->c_str()), c.result);
    EXPECT_EQ(std::u16string(m->m_awcText3), ok126);
    // The first text would fit, but the third is refused. The lengths are checked before anything
    // is stored, so the earlier first text must still be there.
    EXPECT_EQ(m->SetSaveTexts(u"x", u"", long255.c_str(), u""), -72);
    EXPECT_EQ(std::u16string(m->m_awcText0), ok30);  // nothing stored

    EXPECT_EQ(m->SetDataSize(573442), 0);
    // One byte more than the area holds is answered with the negated limit, and the size set
    // before stays in force.
    EXPECT_EQ(m->SetDataSize(573443), -573442);
    EXPECT_EQ(m->GetDataSize(), 573442);
}

TEST_F(ManagerTest, OperationsWithFixedAnswers) {
    SAL_cl_BaseSaveAndLoadManager* m = manager();
    m->Fixed10(1, 2);
    m->Fixed11(1, 2);
    EXPECT_EQ(m->Fixed12(1, 2)[0], 0);
    EXPECT_EQ(m->Fixed13(1, 2), 0);
    EXPECT_FALSE(m->Fixed23(1));
    const int32_t fixed[] = {m->Fixed26(), m->Fixed27(), m->Fixed28(), m->Fixed29(), m->Fixed30(),
                             m->Fixed38(5), m->Fixed39(), m->Fixed41()};
    EXPECT_EQ(std::vector<int32_t>(std::begin(fixed), std::end(fixed)),
              (std::vector<int32_t>{1, 0, 50000, 50000, 50000, 0, 0, 4096}));
    EXPECT_EQ(m->Fixed31(10), 274u);
    EXPECT_EQ(m->m_lCurrentProfile, -1);
    EXPECT_NE(m->m_apProfiles[0], nullptr);
    EXPECT_EQ(m->m_apProfiles[1], nullptr);
    for (char16_t* text : {m->GetCurrentDateText(), m->GetCurrentTimeText()}) {
        EXPECT_NE(text[0], 0);
        MEM_fn_vFree(text);
    }
}

TEST_F(ManagerTest, NamesAsFileNames) {
    struct Case {
        const char* in;
        const char* out;
    };
    const std::string longName(100, 'u');
    // A null, empty or ".." name becomes "Player"; separators, colons and control characters
    // become underscores. A null expected text stands for the name cut from 100 to 80 characters.
    const Case cases[] = {{nullptr, "Player"}, {"", "Player"},         {"..", "Player"},
                          {"a/b", "a_b"},      {"x:y\\z", "x_y_z"},   {"Ann Lee-2.b", "Ann Lee-2.b"},
                          {"\x01\x7f", "__"},  {longName.c_str(), nullptr}};
    for (const Case& c : cases) {
        char out[SAL_k_UserNameChars + 1];
        SAL_fn_vSafeUserName(c.in, out);
        EXPECT_EQ(std::string(out), c.out ? c.out : std::string(80, 'u'));
    }
    ::setenv("USERNAME", "../../etc", 1);
    // The variable is set before the profile is created, because the profile takes its user name
    // from it. The dots stay, but without separators the name can't leave the folder.
    EXPECT_EQ(std::string(profile()->m_szUserName), ".._.._etc");
}

}  // namespace

namespace {

bool SalCompactAndCheck() {
    // The hole is taken before the manager exists, so that the blocks allocated afterwards can be
    // moved by the compaction.
    void* hole = compactionkit::takeCompactionHole();
    SAL_fn_vCreateManager();
    auto* m = static_cast<w32::SAL_cl_SaveAndLoadManager*>(SAL_g_pSaveAndLoadManager);
    m->EnumerateSaves();
    for (const char16_t* name : {u"first", u"second", u"third"}) KIT_CHECK(m->WriteSave(name, 0, 0, 0) == 0);
    // These addresses serve for comparison only. After the compaction the manager must be fetched
    // again from its global pointer, since the old one no longer points to it.
    const void* oldManager = m;
    const void* oldProfile = m->m_apProfiles[0];
    const void* oldName = m->GetSaveName(1);
    compactionkit::compactThroughHole(hole, [](uint32_t) { SAL_fn_vRelocateManager(); });
    m = static_cast<w32::SAL_cl_SaveAndLoadManager*>(SAL_g_pSaveAndLoadManager);
    KIT_CHECK(m != oldManager, "the manager moved");
    // The profile is a large block the heap maps on its own: it stays.
    KIT_CHECK(m->m_apProfiles[0] == oldProfile);
    KIT_CHECK(m->GetSaveName(1) != oldName, "the names moved");
    KIT_CHECK(m->GetSaveCount() == 3);
    KIT_CHECK(m->FindSave(u"second") == 1);
    char user[SAL_k_UserNameChars + 1];
    m->m_apProfiles[0]->GetUserName(user);
    KIT_CHECK(std::string(user) == "tester");
    KIT_CHECK(m->m_apProfiles[0]->SetAchievement(1));
    KIT_CHECK(m->m_apProfiles[0]->GetAchievement(1, true) == 1);
    // Reading the third save uses the moved list and the relocated manager together, down to the
    // file on disk.
    KIT_CHECK(m->ReadSave(2, 0, 0, 3) == 0);
    MEM_g_stServices = MEM_k_stDefaultServices;
    SAL_fn_vDeleteManager();
    // The child's own folder: its fixture's tear-down never runs.
    std::error_code ignored;
    fs::remove_all(fs::path(std::getenv("KOLM_DOCUMENTS")).parent_path(), ignored);
    return compactionkit::checksHeld();
}

TEST_F(ManagerTest, TheManagerItsProfileAndItsNamesFollowACompaction) {
    // The check replaces process-wide state such as the memory services, so a child runs it and
    // the other tests keep their own heap.
    KIT_EXPECT_PASSES_IN_CHILD(SalCompactAndCheck);
}

}  // namespace

namespace {

TEST_F(ManagerTest, TheDateOfASaveNamedWithPatternCharactersIsItsOwn) {
    auto* m = manager();
    m->EnumerateSaves();
    ASSERT_EQ(m->WriteSave(u"a?", 0, 0, 0), 0);
    // "ab.KPX" matches the pattern "a?.KPX" too; it is not the save's file.
    savekit::WriteAll(folder() / "ab.KPX", "not a save");
    // With the save's own file gone, a lookup that treats the name as a pattern would find the
    // other file and return its date. An exact lookup finds nothing and gives an empty text.
    fs::remove(folder() / "a?.KPX");
    char16_t* date = m->GetSaveDateText(0);
    EXPECT_EQ(date[0], 0);
    MEM_fn_vFree(date);
}

}  // namespace
