// The strc program: its commands, options and exit codes.
#include <cstdlib>
#include <string>

#include "engine/text/STR_Blob.h"
#include "tests/kit/TextKit.h"
#include "tests/kit/Kit.h"

namespace {

class StrcProgramTest : public textkit::TextFolderTest {
protected:
    static int run(const std::string& arguments) {
        std::string command = kit::BuildPath(KOLM_STRC_PROGRAM) + " " + arguments + " 2>strc.log";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(StrcProgramTest, CompilesAndConverts) {
    writeFile("ids.h", "#define TITLE 4\n");
    writeFile("strings.txt", "[Strings]\nTITLE = \"Valdren\"\n2 = \"two\"\n");
    EXPECT_EQ(run("compile -h ids.h strings.txt table.str"), 0) << readFile("strc.log");
    STR_st_Blob* blob = STR_fn_poOpenBlob("table.str", STR_k_MemoryMode);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(std::u16string(STR_fn_szGetString(blob, 4)), u"Valdren");
    STR_fn_vCloseBlob(blob);

    EXPECT_EQ(run("convert table.str back.txt"), 0) << readFile("strc.log");
    EXPECT_EQ(readFile("back.txt"), "[Strings]\n4 = \"Valdren\"\n2 = \"two\"\n");
    // A header is replaced only with -o; the refusal is explained.
    EXPECT_EQ(run("convert -h ids.h table.str back.txt"), 1);
    EXPECT_NE(readFile("strc.log").find("error: BLOB file has string ID data, and string ID file already exists."),
              std::string::npos);
    EXPECT_EQ(run("convert -o -h ids.h -u table.str wide.txt"), 1);  // 2 has no symbol
    EXPECT_NE(readFile("strc.log").find("Getting symbol info of ID 2 failed."), std::string::npos);

    writeFile("bad.txt", "[Strings]\n5 = \"x\n");
    EXPECT_EQ(run("compile bad.txt bad.str"), 1);
    EXPECT_NE(readFile("strc.log").find("error: line 2:Terminating double quotation is missing."), std::string::npos);
    EXPECT_EQ(run("compile"), 2);
    EXPECT_EQ(run("explode a b"), 2);
}

}  // namespace
