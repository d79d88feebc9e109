// The strc program: its commands, options and exit codes.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/foundation/text/TXT.h"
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
    EXPECT_NE(readFile("strc.log").find("strc: ids.h: error: BLOB file has string ID data, and string ID file "
                                        "already exists.\n"),
              std::string::npos)
        << readFile("strc.log");
    EXPECT_EQ(run("convert -o -h ids.h -u table.str wide.txt"), 1);  // 2 has no symbol
    EXPECT_NE(readFile("strc.log").find("Getting symbol info of ID 2 failed."), std::string::npos);

}

// Each message is a line of its own and names the file, and the line, it is
// about: the string file, the header, or the table a conversion reads.
TEST_F(StrcProgramTest, MessagesNameTheirFileOneALine) {
    writeFile("bad.txt", "[Strings]\n5 = \"x\n");
    EXPECT_EQ(run("compile bad.txt bad.str"), 1);
    EXPECT_EQ(readFile("strc.log"), "strc: bad.txt:2: error: Terminating double quotation is missing.\n");

    writeFile("ids.h", "#define A 1\n#define B\n#define C 3\n");
    writeFile("strings.txt", "[Strings]\nA = \"a\"\nD = \"d\"\n");
    EXPECT_EQ(run("compile -h ids.h strings.txt out.str"), 1);
    EXPECT_EQ(readFile("strc.log"), "strc: ids.h:2: error: Symbol is defined without value.\n");
    writeFile("ids.h", "#define A 1\n#define C 3\n");
    EXPECT_EQ(run("compile -h ids.h strings.txt out.str"), 1);
    EXPECT_EQ(readFile("strc.log"), "strc: strings.txt:3: error: Undefined symbol \"D\"\n");
    writeFile("strings.txt", "[Strings]\nA = \"a\"\n");
    EXPECT_EQ(run("compile -h ids.h strings.txt out.str"), 0);
    EXPECT_EQ(readFile("strc.log"), "strc: ids.h: note: Symbol \"C\" is defined, but not used.\n");

    // A damaged table: the engine's reader and the converter each say so, on
    // lines of their own.
    writeFile("damaged.str", "garbage");
    EXPECT_EQ(run("convert damaged.str back.txt"), 1);
    EXPECT_EQ(readFile("strc.log"), "String table \"damaged.str\" is damaged: short header.\n"
                                    "strc: error: Failed to open BLOB file \"damaged.str\".\n");
}

// A command line strc cannot take: a message, the usage on stderr and exit
// 2, before any file is read or written; a code page it does not know is one.
TEST_F(StrcProgramTest, BadCommandLinesExitWithTwo) {
    writeFile("strings.txt", "[Strings]\n1 = \"one\"\n");
    const struct {
        const char* arguments;
        const char* says;
    } lines[] = {
        {"", "usage: strc"},
        {"explode a b", "unknown command \"explode\""},
        {"compile", "compile takes two files"},
        {"compile strings.txt", "compile takes two files"},
        {"compile strings.txt a.str b.str", "too many files"},
        {"compile -o strings.txt a.str", "option -o is not one of compile"},
        {"convert -s a.str strings.txt", "option -s is not one of convert"},
        {"compile -x strings.txt a.str", "option -x"},
        {"compile strings.txt a.str -h", "option -h"},
        {"compile -c 1253 strings.txt a.str", "code page \"1253\" is not one of"},
        {"compile -c utf8 strings.txt a.str", "code page \"utf8\""},
        {"compile -c 65001x strings.txt a.str", "code page \"65001x\""},
        {"compile -c -1 strings.txt a.str", "code page \"-1\""},
        {"compile -c \"\" strings.txt a.str", "code page \"\""},
        {"convert -c 99999999999 a.str back.txt", "code page \"99999999999\""},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.arguments);
        EXPECT_EQ(run(line.arguments), 2);
        const std::string log = readFile("strc.log");
        EXPECT_NE(log.find(line.says), std::string::npos) << log;
        EXPECT_NE(log.find("usage: strc compile"), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists("a.str"));
    }
    // The code pages it knows are taken.
    for (const char* page : {"65001", "1252", "28591"}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(run(std::string("compile -c ") + page + " strings.txt a.str"), 0) << readFile("strc.log");
    }
}

// The example of docs/tools.md (its two indented blocks after "An example")
// compiles, and converts back to the same strings under the same symbols.
TEST_F(StrcProgramTest, TheDocumentedExampleCompiles) {
    const std::string doc = readFile(kit::SourcePath("docs/tools.md"));
    size_t at = doc.find("An example: `menu_ids.h`");
    ASSERT_NE(at, std::string::npos);
    // The next indented block from `at`, without its indent.
    const auto block = [&]() {
        std::string text;
        size_t line = doc.find("\n    ", at);
        while (line != std::string::npos && doc.compare(line, 5, "\n    ") == 0) {
            const size_t end = doc.find('\n', line + 1);
            text += doc.substr(line + 5, end - line - 5) + "\n";
            line = end;
        }
        at = line;
        return text;
    };
    const std::string header = block();
    const std::string strings = block();
    ASSERT_NE(header.find("#define IDS_TITLE"), std::string::npos) << header;
    ASSERT_NE(strings.find("[Strings]"), std::string::npos) << strings;
    writeFile("menu_ids.h", header);
    writeFile("menu.txt", strings);
    ASSERT_EQ(run("compile -h menu_ids.h menu.txt menu.str"), 0) << readFile("strc.log");
    EXPECT_EQ(readFile("strc.log"), "");
    ASSERT_EQ(run("convert -h out_ids.h menu.str out.txt"), 0) << readFile("strc.log");
    EXPECT_EQ(readFile("out.txt"), "[Strings]\n; The title of the main menu\nIDS_TITLE = \"Main menu\"\n"
                                   "IDS_QUIT = \"Quit? \"\"Yes\"\" or \"\"No\"\"\"\t; asked before leaving\n"
                                   "IDS_HELP = \"First line\\nSecond line, a backslash: \\\\\"\n");
    EXPECT_EQ(readFile("out_ids.h"), "#define IDS_TITLE 1\n#define IDS_QUIT 16\n#define IDS_HELP 17\n");
}

TEST_F(StrcProgramTest, HelpGivesTheOptionsMeanings) {
    for (const char* help : {"--help", "-h"}) {
        const std::string command = kit::BuildPath(KOLM_STRC_PROGRAM) + " " + help + " > help.txt";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string text = readFile("help.txt");
        for (const char* option : {"-u ", "-s ", "-o ", "-c codepage ", "-h header "})
            EXPECT_NE(text.find(std::string("\n  ") + option), std::string::npos) << option << "\n" << text;
    }
}

}  // namespace
