// The bigpack program: a bigfile built from a manifest and from a folder,
// listed and unpacked through the engine's reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"
#include "tools/sample/SampleData.h"

namespace {

// Runs a command through the shell and returns what it printed, stdout and stderr in one stream,
// with the exit code in status. When popen fails the output is empty and status keeps the value
// the caller gave it.
std::string runAndRead(const std::string& command, int* status) {
    std::string output;
    if (std::FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) output += buffer;
        // pclose waits for the shell to end and returns a wait status, not an exit code, so it has
        // to be decoded. WEXITSTATUS means something only after a normal exit; other endings give
        // -1, which no exit code from 0 to 255 can equal.
        const int raw = pclose(p);
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    return output;
}

TEST(BigpackProgram, BuildsAndListsEntries) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kolm-bigpack-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir / "payloads");
    bigbuild::writeFile((dir / "a.bin").string(), bigfilekit::randomBytes(3000));
    bigbuild::writeFile((dir / "b.bin").string(), bigfilekit::textBytes(5000));
    {
        std::FILE* f = std::fopen((dir / "m.txt").c_str(), "w");
        // Three lines name keys: a plain file kept in three copies, a packed file that refers to
        // two keys, and a link to that second entry. The text after # is not part of the name,
        // since the listing has to show just demo.
        std::fputs("name demo  # the header's name\nform long\n"
                   "0xA001 0x4E21 a.bin copies=3\n"
                   "0xA002 0x5000 b.bin packed keys=0xA001,7\n"
                   "link 0xA003 0xA002\n",
                   f);
        std::fclose(f);
    }
    const std::string program = kit::BuildPath(KOLM_BIGPACK_PROGRAM);
    const std::string big = (dir / "out.big").string();
    int status = -1;
    std::string out = runAndRead(program + " build " + big + " " + (dir / "m.txt").string(), &status);
    ASSERT_EQ(status, 0) << out;
    out = runAndRead(program + " list " + big, &status);
    EXPECT_EQ(status, 0) << out;
    // The manifest names three keys but the count is 4: the bigfile also holds 0x00001000 of type
    // 0x12B0, looked for below, which stands in no manifest line.
    EXPECT_NE(out.find("\"demo\", 4 entries"), std::string::npos) << out;
    // key, type, location, stored, unpacked
    EXPECT_NE(out.find("0x0000A001 0x4E21 alt 0 x3"), std::string::npos) << out;
    // a.bin has 3000 bytes and its stored size is 4 more, 3004. The dash fills the unpacked
    // column, as this entry is not packed.
    EXPECT_NE(out.find("3004          -"), std::string::npos) << out;
    EXPECT_NE(out.find("0x0000A002 0x5000"), std::string::npos) << out;
    // The line end ties the match to the last column, so the type 0x5000 on the same line cannot
    // satisfy it.
    EXPECT_NE(out.find("5000\n"), std::string::npos) << out;  // unpacked size of the packed payload
    EXPECT_NE(out.find("0x0000A003 -"), std::string::npos) << out;
    EXPECT_NE(out.find("0x00001000 0x12B0"), std::string::npos) << out;

    // A folder of KEY.TYPE[.packed] files; a bad manifest line is reported.
    bigbuild::writeFile((dir / "payloads" / "0000B001.4E21").string(), bigfilekit::textBytes(100));
    // A dash in place of the type makes an untyped entry, and the ending .packed asks for packing,
    // so the listing has to show the unpacked size 900 in its last column.
    bigbuild::writeFile((dir / "payloads" / "0000B002.-.packed").string(), bigfilekit::textBytes(900));
    // A folder has no form line as the manifest above does, so the long form is asked for on the
    // command line. The build replaces the bigfile made from the manifest.
    out = runAndRead(program + " build --long " + big + " " + (dir / "payloads").string(), &status);
    ASSERT_EQ(status, 0) << out;
    out = runAndRead(program + " list " + big, &status);
    EXPECT_NE(out.find("0x0000B001 0x4E21 0"), std::string::npos) << out;
    EXPECT_NE(out.find("900\n"), std::string::npos) << out;
    // The bytes spell 0x1 z a: the key is good, but z is neither a number nor the dash of an
    // untyped entry.
    bigbuild::writeFile((dir / "bad.txt").string(), {'0', 'x', '1', ' ', 'z', ' ', 'a', '\n'});
    out = runAndRead(program + " build " + big + " " + (dir / "bad.txt").string(), &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("bad.txt:1: bad key or type"), std::string::npos) << out;
    EXPECT_EQ(runAndRead(program + " list " + (dir / "a.bin").string() + "x", &status).empty(), false);
    EXPECT_EQ(status, 1);
    std::filesystem::remove_all(dir);
}

// A scratch folder of the test's own, removed at the end.
class BigpackFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kolm-bigpack-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        program_ = kit::BuildPath(KOLM_BIGPACK_PROGRAM);
    }
    // gtest calls this even when a fatal assertion has ended the test body early, so the folder
    // goes away then too. The error_code form of remove_all keeps a failed removal from throwing.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string run(const std::string& arguments, int* status) { return runAndRead(program_ + " " + arguments, status); }
    // Every file of a folder: name to bytes.
    static std::map<std::string, std::vector<uint8_t>> files(const std::filesystem::path& folder) {
        // A map sorts by name, so two folders compare equal whatever order the directory iterator
        // gives. Subfolders are not entered.
        std::map<std::string, std::vector<uint8_t>> out;
        for (const auto& item : std::filesystem::directory_iterator(folder)) {
            std::vector<uint8_t> bytes;
            EXPECT_TRUE(bigbuild::readFile(item.path().string(), &bytes));
            out[item.path().filename().string()] = bytes;
        }
        return out;
    }
    std::filesystem::path dir_;
    std::string program_;
};

// Typed, untyped, packed and key-referring entries come out as the folder
// form that build reads, and that folder builds the very same file again.
TEST_F(BigpackFolder, UnpackGivesTheFolderThatBuildsTheSameFile) {
    const std::filesystem::path in = dir_ / "in";
    std::filesystem::create_directories(in);
    // Six files make four entries, as a .keys file belongs to the entry whose name it shares. It
    // holds one key per line in eight hex digits: the first one lists 0000A001 and 00000007. Names
    // and key texts must already be in the exact form unpack writes, or comparing the folders
    // below would fail.
    const std::map<std::string, std::vector<uint8_t>> given = {
        {"0000A001.4E21", bigfilekit::randomBytes(3000)},
        {"0000A002.5000.packed", bigfilekit::textBytes(5000)},
        {"0000A002.5000.keys", {'0', '0', '0', '0', 'A', '0', '0', '1', '\n', '0', '0', '0', '0', '0', '0', '0', '7', '\n'}},
        {"0000A003.-", {}},
        {"0000A003.-.keys", {'0', '0', '0', '0', 'A', '0', '0', '2', '\n'}},
        {"0000A004.0001", {1, 2, 3}},
    };
    for (const auto& [name, bytes] : given) ASSERT_TRUE(bigbuild::writeFile((in / name).string(), bytes));
    int status = -1;
    const std::string first = (dir_ / "first.big").string();
    std::string out = run("build " + first + " " + in.string(), &status);
    ASSERT_EQ(status, 0) << out;

    // None of these three folders exists yet, so unpack has to make the parents as well.
    const std::filesystem::path unpacked = dir_ / "made" / "by" / "unpack";
    out = run("unpack " + first + " " + unpacked.string(), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("0000A002.5000.packed: 5000 bytes, 0000A002.5000.keys: 2 keys\n"), std::string::npos) << out;
    EXPECT_NE(out.find("4 of 4 entries written to "), std::string::npos) << out;
    EXPECT_EQ(files(unpacked), given);

    const std::string second = (dir_ / "second.big").string();
    out = run("build " + second + " " + unpacked.string(), &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(bigbuild::readFile(first, &a));
    ASSERT_TRUE(bigbuild::readFile(second, &b));
    // Byte equality asks more than equal entries: their order, the packing and the header have to
    // come out the same on each build.
    EXPECT_EQ(a, b);

    // Unpacking again over the folder writes the same files.
    out = run("unpack " + second + " " + unpacked.string(), &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(files(unpacked), given);
}

// Every record of the sample bigfile (alternative copies, the alternatives
// table, entries referring to keys) survives unpack, build, unpack.
TEST_F(BigpackFolder, TheSampleUnpacksAndBuildsBackRecordForRecord) {
    const std::string sampleBig = (dir_ / "Kolm.big").string();
    ASSERT_TRUE(bigbuild::writeFile(sampleBig, sample::bigfile()));
    int status = -1;
    std::string out = run("unpack " + sampleBig + " " + (dir_ / "one").string(), &status);
    ASSERT_EQ(status, 0) << out;
    const auto one = files(dir_ / "one");
    // Guards the comparison at the end: two empty folders would be equal too.
    EXPECT_GT(one.size(), 100u);
    out = run("build " + (dir_ / "again.big").string() + " " + (dir_ / "one").string(), &status);
    ASSERT_EQ(status, 0) << out;
    out = run("unpack " + (dir_ / "again.big").string() + " " + (dir_ / "two").string(), &status);
    ASSERT_EQ(status, 0) << out;
    // The unpacked folders are compared, not the two bigfiles, so the layout of the rebuilt file
    // may differ as long as each record keeps its name and bytes.
    EXPECT_EQ(files(dir_ / "two"), one);
}

// unpack writes only plain files inside its folder: a link in its place,
// which could lead anywhere, is refused and what it points to is untouched;
// a damaged or foreign file unpacks nothing it cannot read.
TEST_F(BigpackFolder, UnpackRefusesLinksAndDamagedFiles) {
    const std::filesystem::path in = dir_ / "in";
    std::filesystem::create_directories(in);
    ASSERT_TRUE(bigbuild::writeFile((in / "0000A001.4E21").string(), bigfilekit::randomBytes(600)));
    ASSERT_TRUE(bigbuild::writeFile((in / "0000A002.4E21").string(), bigfilekit::randomBytes(700)));
    const std::string big = (dir_ / "b.big").string();
    int status = -1;
    std::string out = run("build " + big + " " + in.string(), &status);
    ASSERT_EQ(status, 0) << out;

    const std::filesystem::path folder = dir_ / "out";
    std::filesystem::create_directories(folder);
    const std::filesystem::path outside = dir_ / "outside.txt";
    ASSERT_TRUE(bigbuild::writeFile(outside.string(), {'k', 'e', 'e', 'p'}));
    std::filesystem::create_symlink(outside, folder / "0000A001.4E21");
    out = run("unpack " + big + " " + folder.string(), &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("0000A001.4E21 exists and is not a plain file"), std::string::npos) << out;
    std::vector<uint8_t> kept;
    ASSERT_TRUE(bigbuild::readFile(outside.string(), &kept));
    EXPECT_EQ(kept, (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // One refused entry turns the exit code to 1 but does not stop the rest.
    EXPECT_EQ(std::filesystem::file_size(folder / "0000A002.4E21"), 700u) << "the other entries are written";

    // The file cut in its data: the entries it still holds come out, the
    // cut one is named as damaged.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(bigbuild::readFile(big, &bytes));
    // The cut of 100 bytes falls inside the 700 bytes of 0x0000A002, which end the file, so
    // 0x0000A001 stays whole.
    bytes.resize(bytes.size() - 100);
    ASSERT_TRUE(bigbuild::writeFile(big, bytes));
    out = run("unpack " + big + " " + (dir_ / "cut").string(), &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("entry 0x0000A002 is damaged"), std::string::npos) << out;
    out = run("unpack " + (in / "0000A001.4E21").string() + " " + (dir_ / "foreign").string(), &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("is not a usable bigfile"), std::string::npos) << out;
    // A folder where a file stands cannot be made.
    out = run("unpack " + big + " " + outside.string(), &status);
    EXPECT_EQ(status, 1) << out;
}

// A command line bigpack cannot take: its usage on stderr and exit 2.
TEST_F(BigpackFolder, BadCommandLinesExitWithTwo) {
    // Each line has a missing or unknown command, an unknown option, or the wrong number of
    // operands. The named files do not exist, yet 2 and not 1 is expected, so the command line has
    // to be judged before a file is opened.
    const char* lines[] = {
        "",
        "explode a.big",
        "list",
        "list a.big b.big",
        "unpack a.big",
        "unpack a.big f extra",
        "build out.big",
        "build --short out.big in",
        "build out.big in extra",
        "--help extra",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        int status = -1;
        const std::string out = run(line, &status);
        EXPECT_EQ(status, 2) << out;
        EXPECT_NE(out.find("usage: bigpack"), std::string::npos) << out;
    }
    for (const char* help : {"--help", "-h"}) {
        int status = -1;
        const std::string out = runAndRead(program_ + " " + help + " 2>/dev/null", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("--long  build: the long directory form"), std::string::npos) << out;
    }
}

}  // namespace
