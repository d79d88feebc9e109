#pragma once
// Files of the framework: a file name, a file reader and the file factory
// that makes both, so that whoever embeds the framework serves packages,
// textures and fonts from wherever its data lives. The core offers a plain
// path name (FileNameStd) and a reader that serves small reads from one
// in-memory copy of the whole file (FileReaderBuffered); it has no reader on
// real files of its own: its factory answers none.
#include <cstdint>

#include "ui/core/detail/Memory.h"
#include "ui/core/detail/Singleton.h"
#include "ui/core/detail/String.h"

namespace quarn {

// File kinds by extension.
enum FileKind : int32_t {
    kFileKindUnknown = 0,
    kFileKindTextPackage = 1,  // "qrm"
    kFileKindPackage = 2,      // "qrb"
    kFileKindDds = 3,
    kFileKindTga = 4,
    kFileKindFont = 6,  // "qrf"
};

class FileFactory;
QUARN_DECLARE_SINGLETON(FileFactory)

class FileName {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~FileName() = default;
    // The text of `relative` resolved against the folder of `base`.
    virtual void SetRelative(const FileName* base, const char* relative) = 0;
    virtual void Set(const char* text) = 0;
    virtual String GetText() const = 0;
    // The name as messages show it; the text unless the name has a form of
    // its own for people to read.
    virtual String GetShownText() const { return GetText(); }
    virtual int32_t GetKind() const = 0;
    virtual bool Equals(const char* other) const = 0;
};

// A path; "/" is kept as "\".
class FileNameStd : public FileName {
public:
    void SetRelative(const FileName* base, const char* relative) override;
    void Set(const char* text) override;
    String GetText() const override { return m_Text; }
    int32_t GetKind() const override;
    // Same length, and equal either ignoring case or position by position
    // with any two separators matching.
    bool Equals(const char* other) const override;

    String m_Text;
};

class FileReader {
    QUARN_HOOK_OPERATORS()

public:
    virtual ~FileReader() = default;
    // Non-zero on success.
    virtual uint8_t Open(const FileName* name) = 0;
    virtual void Close() = 0;
    // Copies up to `count` bytes; answers the destination.
    virtual void* Read(void* destination, uint32_t count) = 0;
    virtual uint32_t GetSize() = 0;
};

// Wraps a reader: the first partial read loads the whole file into one
// buffer and every read after it is served from memory. A read of exactly
// the whole file goes straight to the inner reader.
class FileReaderBuffered : public FileReader {
public:
    explicit FileReaderBuffered(FileReader* inner) : m_pInner(inner) {}
    FileReaderBuffered(const FileReaderBuffered&) = delete;
    FileReaderBuffered& operator=(const FileReaderBuffered&) = delete;
    ~FileReaderBuffered() override;

    uint8_t Open(const FileName* name) override;
    void Close() override;
    // Never copies past the end: a request reaching past it is shortened.
    void* Read(void* destination, uint32_t count) override;
    uint32_t GetSize() override;

    uint32_t GetPosition() const { return m_uiPosition; }
    FileReader* GetInner() const { return m_pInner; }

private:
    uint8_t* m_pBuffer = nullptr;
    uint8_t m_ucLoaded = 0;
    uint8_t m_ucOpen = 0;
    uint32_t m_uiPosition = 0;
    uint32_t m_uiSize = 0;
    FileReader* m_pInner;
};

class FileFactory : public Singleton<FileFactory> {
public:
    // A buffered reader over CreateFileReader(mode); none when that gives none.
    virtual FileReader* CreateBufferedReader(int32_t mode);
    virtual void* CreateUnused1(int32_t) { return nullptr; }
    // A FileNameStd with an empty text; the kind is only a hint.
    virtual FileName* CreateFileName(int32_t kind);
    virtual void* CreateUnused2(int32_t) { return nullptr; }
    // None in the core: the embedding supplies readers on real files.
    virtual FileReader* CreateFileReader(int32_t mode);

    static FileFactory* Get() { return s_pInstance; }
    // Sets the instance pointer; the caller keeps ownership.
    static void SetInstance(FileFactory* factory) { s_pInstance = factory; }

private:
    static FileFactory* s_pInstance;
};

}  // namespace quarn
