// The bigpack program: a bigfile built from a manifest and from a folder,
// listed through the engine's reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"

namespace {

std::string runAndRead(const std::string& command, int* status) {
    std::string output;
    if (std::FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) output += buffer;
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
    EXPECT_NE(out.find("\"demo\", 4 entries"), std::string::npos) << out;
    // key, type, location, stored, unpacked
    EXPECT_NE(out.find("0x0000A001 0x4E21 alt 0 x3"), std::string::npos) << out;
    EXPECT_NE(out.find("3004          -"), std::string::npos) << out;
    EXPECT_NE(out.find("0x0000A002 0x5000"), std::string::npos) << out;
    EXPECT_NE(out.find("5000\n"), std::string::npos) << out;  // unpacked size of the packed payload
    EXPECT_NE(out.find("0x0000A003 -"), std::string::npos) << out;
    EXPECT_NE(out.find("0x00001000 0x12B0"), std::string::npos) << out;

    // A folder of KEY.TYPE[.packed] files; a bad manifest line is reported.
    bigbuild::writeFile((dir / "payloads" / "0000B001.4E21").string(), bigfilekit::textBytes(100));
    bigbuild::writeFile((dir / "payloads" / "0000B002.-.packed").string(), bigfilekit::textBytes(900));
    out = runAndRead(program + " build --long " + big + " " + (dir / "payloads").string(), &status);
    ASSERT_EQ(status, 0) << out;
    out = runAndRead(program + " list " + big, &status);
    EXPECT_NE(out.find("0x0000B001 0x4E21 0"), std::string::npos) << out;
    EXPECT_NE(out.find("900\n"), std::string::npos) << out;
    bigbuild::writeFile((dir / "bad.txt").string(), {'0', 'x', '1', ' ', 'z', ' ', 'a', '\n'});
    out = runAndRead(program + " build " + big + " " + (dir / "bad.txt").string(), &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("bad.txt:1: bad key or type"), std::string::npos) << out;
    EXPECT_EQ(runAndRead(program + " list " + (dir / "a.bin").string() + "x", &status).empty(), false);
    EXPECT_EQ(status, 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
