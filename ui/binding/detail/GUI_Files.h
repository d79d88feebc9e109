#pragma once
// Files of the UI on the bigfile: in the game the framework never opens a
// disk file. A UI package or font is a bigfile record named by its key, and
// its bytes have been read by the engine's loader before the framework is
// asked to load them; the reader serves those bytes.
#include <cstdint>

#include "ui/core/Core.h"
#include "ui/package/Packages.h"

// The record being loaded, shared by every reader: one record loads at a
// time, on the loader's callbacks.
struct GUI_st_ReaderState {
    uint32_t m_ulKey;           // -1 none
    const uint8_t* m_pucData;   // null after close
    uint32_t m_ulSize;
    uint32_t m_ulPosition;
};
extern GUI_st_ReaderState GUI_g_stCurrentReader;

// Sets the record the readers serve, from its first byte.
void GUI_fn_vSetCurrentReader(uint32_t ulKey, const uint8_t* pucData, uint32_t ulSize);
// Relocation step of the record pointer after a heap compaction.
void GUI_fn_vRelocateCurrentReader();

namespace quarn {

// A file name that carries a bigfile key, written as eight hexadecimal
// digits.
class FileNameKOLM : public FileName {
public:
    // The base is ignored: keys are not relative to anything.
    void SetRelative(const FileName* base, const char* relative) override;
    // The key is read from the text; a text that is not hexadecimal names
    // no record (-1), so that a reused name cannot load the record it named
    // before.
    void Set(const char* text) override;
    String GetText() const override { return m_Text; }
    // A key as the engine's messages write keys (8 upper-case hexadecimal
    // digits); a text that names no key as it is.
    String GetShownText() const override;
    // By the record's type: 6 a bitmap font, 2 a binary package, 0 anything
    // else, a key outside the directory or none.
    int32_t GetKind() const override;
    // Same length, and equal ignoring case or character by character with
    // either slash matching either slash.
    bool Equals(const char* other) const override;

    // -1 clears the text; any other key becomes "%8lx".
    void SetKey(uint32_t ulKey);
    uint32_t GetKey() const { return m_ulKey; }

    uint32_t m_ulKey = 0xFFFFFFFFu;
    String m_Text;
};

// Serves the current record. Listed in the reader registry while it lives.
class FileReaderZQV : public FileReader {
public:
    FileReaderZQV();
    FileReaderZQV(const FileReaderZQV&) = delete;
    FileReaderZQV& operator=(const FileReaderZQV&) = delete;
    ~FileReaderZQV() override;

    // Rewinds the current record, whatever the name.
    uint8_t Open(const FileName* name) override;
    // Forgets the current record.
    void Close() override;
    // Copies what is left of the request inside the record: never past its
    // end, nothing after close.
    void* Read(void* destination, uint32_t count) override;
    uint32_t GetSize() override { return GUI_g_stCurrentReader.m_ulSize; }

    uint32_t m_ulKey = 0xFFFFFFFFu;
    uintptr_t m_aulUnused[2] = {0, 0};
};

// The file factory while the binding engine lives: key names and readers of
// the current record.
class FileFactoryZQV : public FileFactory {
public:
    FileName* CreateFileName(int32_t kind) override;
    FileReader* CreateFileReader(int32_t mode) override;
};

// The package loader of the binding: the framework's, with the material,
// texture, image, text and rectangle-shape pools redirected to the bound
// classes' pools.
class BinaryLoadVisitorKOLM : public BinaryLoadVisitor {
public:
    using BinaryLoadVisitor::BinaryLoadVisitor;
    void ReservePool(PoolClass pool, uint32_t count) override;
    void SetPoolActive(PoolClass pool, uint8_t active) override;
    // The bound class's pool for the five classes the binding replaces,
    // else none.
    static MemoryPoolImpl* BindingPool(PoolClass pool);
};

class VisitorFactoryKOLM : public VisitorFactory {
public:
    BaseLoadVisitor* CreateLoadVisitor(Package* package, const FileName* baseName, PackageList* packages) override;
};

}  // namespace quarn
