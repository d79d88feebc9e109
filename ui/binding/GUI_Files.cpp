/*
 * Gives the UI framework file names that can stand for bigfile keys, and readers that copy from a
 * block of memory. The block, its size and the read position sit in one global state shared by all
 * FileReaderZQV objects, so one stream is read at a time. GUI_fn_vSetCurrentReader has to supply
 * the block before Open, which only rewinds, and Close drops it again. The load visitor at the end
 * steers pool calls for the binding's own classes to their pools and leaves the rest to its base.
 */
#include "ui/binding/detail/GUI_Files.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_Factories.h"
#include "ui/text/Texts.h"

GUI_st_ReaderState GUI_g_stCurrentReader{0xFFFFFFFFu, nullptr, 0, 0};

// Keeps the pointer as given and copies nothing, so the block has to stay alive until Close or the
// next call here. Null data forces the size to 0.
void GUI_fn_vSetCurrentReader(uint32_t ulKey, const uint8_t* pucData, uint32_t ulSize) {
    GUI_g_stCurrentReader.m_ulKey = ulKey;
    GUI_g_stCurrentReader.m_pucData = pucData;
    GUI_g_stCurrentReader.m_ulSize = pucData ? ulSize : 0;
    GUI_g_stCurrentReader.m_ulPosition = 0;
}

// The stored pointer is replaced with the result because the block may move; the position is an
// offset and stays valid.
void GUI_fn_vRelocateCurrentReader() {
    auto* data = const_cast<uint8_t*>(GUI_g_stCurrentReader.m_pucData);
    MEM_fn_vRelocate(data);
    GUI_g_stCurrentReader.m_pucData = data;
}

namespace quarn {

namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }

// The whole text as one hexadecimal number (blanks around it allowed, as
// "%8lx" writes them); false for anything else.
bool ParseHexKey(const char* text, uint32_t* key) {
    if (!text) return false;
    while (*text == ' ') ++text;
    uint64_t value = 0;
    int digits = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*text)); ++text, ++digits) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
        value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        // Tested after each digit, so the 64-bit value cannot wrap: "100000000" fails at its ninth
        // digit, while extra leading zeros pass.
        if (value > 0xFFFFFFFFu) return false;
    }
    while (*text == ' ') ++text;
    if (digits == 0 || *text != '\0') return false;
    *key = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

// ---- File name ---------------------------------------------------------------------------------

void FileNameKOLM::SetRelative(const FileName*, const char* relative) { Set(relative); }

// 0xFFFFFFFF means no key. Text made of hexadecimal digits alone counts as a key, so "face" gives
// 0xFACE; null becomes empty text without a key.
void FileNameKOLM::Set(const char* text) {
    m_Text = text ? text : "";
    uint32_t key;
    m_ulKey = ParseHexKey(text, &key) ? key : 0xFFFFFFFFu;
}

void FileNameKOLM::SetKey(uint32_t ulKey) {
    m_ulKey = ulKey;
    if (ulKey == 0xFFFFFFFFu) {
        m_Text.clear();
        return;
    }
    char text[16];
    // Pads with blanks: 0x1F becomes six blanks and "1f", which Set parses back to the same key.
    std::snprintf(text, sizeof text, "%8lx", static_cast<unsigned long>(ulKey));
    m_Text = text;
}

String FileNameKOLM::GetShownText() const {
    if (m_ulKey == 0xFFFFFFFFu) return m_Text;
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(m_ulKey));
    return text;
}

int32_t FileNameKOLM::GetKind() const {
    const BIG_st_Reader* reader = BIG_g_pstReader;
    if (m_ulKey == 0xFFFFFFFFu || !reader) return kFileKindUnknown;
    // The key must be found before its type is asked for; a missing record is of unknown kind.
    if (BIG_fn_lFindKey(reader, m_ulKey) < 0) return kFileKindUnknown;
    switch (BIG_fn_uwGetEntryType(m_ulKey)) {
        case GUI_k_TypeFont: return kFileKindFont;
        case GUI_k_TypeBinaryPackage: return kFileKindPackage;
        default: return kFileKindUnknown;
    }
}

// Two names of equal length match in either of two ways: the same but for case, or the same but
// for the slash direction. The two are not combined: "UI/a" and "ui\a" differ.
bool FileNameKOLM::Equals(const char* other) const {
    if (!other) return false;
    const size_t length = std::strlen(other);
    if (length != m_Text.size()) return false;
    bool sameIgnoringCase = true;
    for (size_t i = 0; i < length && sameIgnoringCase; ++i)
        sameIgnoringCase = std::tolower(static_cast<unsigned char>(m_Text[i])) ==
                           std::tolower(static_cast<unsigned char>(other[i]));
    if (sameIgnoringCase) return true;
    for (size_t i = 0; i < length; ++i) {
        const char a = m_Text[i];
        const char b = other[i];
        if (a != b && !(IsSlash(a) && IsSlash(b))) return false;
    }
    return true;
}

// ---- Reader ------------------------------------------------------------------------------------

FileReaderZQV::FileReaderZQV() { GUI_g_stReaderRegistry.Add(this); }

FileReaderZQV::~FileReaderZQV() { GUI_g_stReaderRegistry.Remove(this); }

uint8_t FileReaderZQV::Open(const FileName*) {
    GUI_g_stCurrentReader.m_ulPosition = 0;
    return 1;
}

void FileReaderZQV::Close() {
    GUI_g_stCurrentReader.m_ulKey = 0xFFFFFFFFu;
    GUI_g_stCurrentReader.m_ulPosition = 0;
    GUI_g_stCurrentReader.m_pucData = nullptr;
}

// Copies at most what is left: with size 10 and position 8, a count of 4 copies 2 bytes and leaves
// the position at 10. The destination is returned in each case, so the result does not tell how
// much was copied.
void* FileReaderZQV::Read(void* destination, uint32_t count) {
    GUI_st_ReaderState& state = GUI_g_stCurrentReader;
    // Also keeps the subtraction below from wrapping, as the position is under the size from here
    // on.
    if (!state.m_pucData || !destination || state.m_ulPosition >= state.m_ulSize) return destination;
    const uint32_t left = state.m_ulSize - state.m_ulPosition;
    const uint32_t n = count < left ? count : left;
    std::memcpy(destination, state.m_pucData + state.m_ulPosition, n);
    state.m_ulPosition += n;
    return destination;
}

// ---- Factories -------------------------------------------------------------------------------

FileName* FileFactoryZQV::CreateFileName(int32_t) { return new FileNameKOLM(); }

FileReader* FileFactoryZQV::CreateFileReader(int32_t) { return new FileReaderZQV(); }

// Null means the binding has no pool of its own for that class, and the callers then turn to the
// base visitor.
MemoryPoolImpl* BinaryLoadVisitorKOLM::BindingPool(PoolClass pool) {
    switch (pool) {
        case kPoolMaterial: return &MaterialZQV::s_Pool;
        case kPoolTexture: return &TextureKOLM::s_Pool;
        case kPoolImage: return &ImageZQV::s_Pool;
        case kPoolText: return &TextZQV::s_Pool;
        case kPoolRectShape: return &RectShapeZQV::s_Pool;
        default: return nullptr;
    }
}

void BinaryLoadVisitorKOLM::ReservePool(PoolClass pool, uint32_t count) {
    MemoryPoolImpl* bound = BindingPool(pool);
    if (!bound) {
        BinaryLoadVisitor::ReservePool(pool, count);
        return;
    }
    // A count of zero adds no block to a bound pool.
    if (count != 0) bound->AddBlock(count);
}

void BinaryLoadVisitorKOLM::SetPoolActive(PoolClass pool, uint8_t active) {
    if (MemoryPoolImpl* bound = BindingPool(pool))
        bound->SetActive(active);
    else
        BinaryLoadVisitor::SetPoolActive(pool, active);
}

BaseLoadVisitor* VisitorFactoryKOLM::CreateLoadVisitor(Package* package, const FileName* baseName,
                                                      PackageList* packages) {
    return new BinaryLoadVisitorKOLM(package, baseName, packages);
}

}  // namespace quarn
