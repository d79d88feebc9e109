#pragma once
// Real files for the framework when no engine serves its data: a file
// factory whose readers open names below one data folder, through the
// kernel layer's files. Names that are rooted or climb out of the folder
// ("..") are refused with a message, so that a package cannot make the
// framework read files outside its data.
#include <cstdint>

#include "ui/core/Core.h"

namespace quarn {

class RootedFileReader : public FileReader {
public:
    explicit RootedFileReader(const String& root) : m_Root(root) {}
    RootedFileReader(const RootedFileReader&) = delete;
    RootedFileReader& operator=(const RootedFileReader&) = delete;
    ~RootedFileReader() override { Close(); }

    // 0 for a name outside the root or a file that does not open.
    uint8_t Open(const FileName* name) override;
    void Close() override;
    void* Read(void* destination, uint32_t count) override;
    uint32_t GetSize() override;

private:
    String m_Root;
    void* m_hFile = nullptr;
};

class RootedFileFactory : public FileFactory {
public:
    // `root` is the data folder, written the engine's way.
    explicit RootedFileFactory(const char* root) : m_Root(root ? root : "") {}
    FileReader* CreateFileReader(int32_t mode) override;

private:
    String m_Root;
};

}  // namespace quarn
