// Files under a data folder, and font files opened through them.
#include <gtest/gtest.h>

#include <cstring>

#include "UiKit.h"
#include "tests/kit/Kit.h"

namespace {

// Files are written below the temporary folder of the services and opened through the file factory
// rooted there.
class RootedFilesTest : public ::testing::Test {
protected:
    uikit::Services m_services;
};

TEST_F(RootedFilesTest, ReadsFilesBelowTheRootThroughTheBufferedReader) {
    std::vector<uint8_t> bytes(100);
    // Each byte holds its own index, so a value read back tells its position in the file.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    m_services.WriteFile("ui/data.bin", bytes);

    quarn::FileFactory* files = quarn::FileFactory::Get();
    quarn::FileName* name = files->CreateFileName(1);
    name->Set("ui/data.bin");
    quarn::FileReader* reader = files->CreateBufferedReader(1);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->Open(name), 0);
    EXPECT_EQ(reader->GetSize(), 100u);
    // 95 of the 100 bytes are skipped, so the next read of 10 gets only 5: bytes 95 to 99 land in
    // tail[0] to tail[4], and tail[5] keeps its initial zero.
    uint8_t skip[95];
    reader->Read(skip, 95);
    uint8_t tail[10] = {};
    reader->Read(tail, 10);
    EXPECT_EQ(tail[4], 99);
    EXPECT_EQ(tail[5], 0);
    reader->Close();
    delete reader;
    delete name;
}

TEST_F(RootedFilesTest, NamesThatLeaveTheRootAreRefusedWithAMessage) {
    m_services.WriteFile("inside.qrb", {1, 2, 3});
    quarn::FileFactory* files = quarn::FileFactory::Get();
    quarn::FileReader* reader = files->CreateFileReader(1);
    // "ui/../../outside.qrb" goes down one folder and up two, so it ends above the root although
    // it starts inside.
    const struct {
        const char* name;
        bool opens;
    } cases[] = {
        {"inside.qrb", true}, {"..\\outside.qrb", false}, {"ui/../../outside.qrb", false},
        {"\\etc\\passwd", false}, {"/etc/passwd", false}, {"c:\\x.qrb", false}, {"", false}, {"missing.qrb", false},
    };
    for (const auto& c : cases) {
        quarn::FileNameStd name;
        name.Set(c.name);
        kit::DbgCapture capture;
        EXPECT_EQ(reader->Open(&name) != 0, c.opens) << c.name;
        const bool refused = capture.contains(DBG_k_Error, "leaves the data folder");
        // The missing file is the one failure without the message: its name stays inside the root,
        // it just does not exist.
        EXPECT_EQ(refused, !c.opens && std::strcmp(c.name, "missing.qrb") != 0) << c.name;
        // One reader serves all cases, so it is closed after each, including the failed opens.
        reader->Close();
    }
    delete reader;
}

}  // namespace
