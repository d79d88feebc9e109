/*
 * Provides file names with uniform separators and a reader that serves partial reads from memory.
 * A FileNameStd stores its text with backslashes only, and can build itself from another name's
 * folder plus a relative path. A FileReaderBuffered wraps and owns an inner reader: after Open,
 * the first partial Read loads the whole file into a buffer, and later ones copy from it and
 * advance m_uiPosition. The factory creates both kinds of object.
 */
#include "ui/core/detail/File.h"

#include <cstring>

#include "ui/core/detail/TextUtil.h"

namespace quarn {

QUARN_DEFINE_SINGLETON(FileFactory)
FileFactory* FileFactory::s_pInstance = nullptr;

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void ToBackslashes(String& text) {
    for (char& c : text)
        if (c == '/') c = '\\';
}

// What precedes the last separator; empty when there is none.
void CutAtLastSeparator(String& folder) {
    const int32_t p = FindLastSeparator(folder.c_str());
    folder.resize(p < 0 ? 0 : static_cast<size_t>(p));
}
}  // namespace

// --- FileNameStd -------------------------------------------------------------

void FileNameStd::Set(const char* text) {
    m_Text = text ? text : "";
    ToBackslashes(m_Text);
}

// Judged by the extension alone, ignoring case; the file itself is not looked at.
int32_t FileNameStd::GetKind() const {
    static const struct {
        const char* extension;
        int32_t kind;
    } kKinds[] = {{"qrm", kFileKindTextPackage},
                  {"qrb", kFileKindPackage},
                  {"dds", kFileKindDds},
                  {"tga", kFileKindTga},
                  {"qrf", kFileKindFont}};
    const char* extension = GetExtension(m_Text.c_str());
    for (const auto& k : kKinds)
        if (CompareNoCase(extension, k.extension) == 0) return k.kind;
    return kFileKindUnknown;
}

// Equal when the texts match without regard to case, or when they differ only in which separator
// they use. Both ways need equal lengths, which also keeps the loop inside both texts.
bool FileNameStd::Equals(const char* other) const {
    if (!other) return false;
    const size_t length = std::strlen(other);
    if (length != m_Text.size()) return false;
    if (CompareNoCase(m_Text.c_str(), other) == 0) return true;
    for (size_t i = 0; i < length; ++i) {
        const char a = m_Text[i];
        const char b = other[i];
        if (a != b && !(IsSeparator(a) && IsSeparator(b))) return false;
    }
    return true;
}

// The base's file name is cut off first, then one more folder for each leading "..": base
// "a\b\c.qrb" with "..\d.dds" goes from "a\b" to "a" and gives "a\d.dds". More ".." steps than
// folders leave the folder empty, and the rest stands alone.
void FileNameStd::SetRelative(const FileName* base, const char* relative) {
    String folder = base ? base->GetText() : String();
    CutAtLastSeparator(folder);
    String rest = relative ? relative : "";
    while (rest.size() > 2 && rest[0] == '.' && rest[1] == '.' && IsSeparator(rest[2])) {
        CutAtLastSeparator(folder);
        rest.erase(0, 3);
    }
    // The separator is added only where the rest does not bring its own.
    if (!rest.empty() && IsSeparator(rest[0]))
        m_Text = folder + rest;
    else if (!folder.empty())
        m_Text = folder + "\\" + rest;
    else
        m_Text = rest;
    ToBackslashes(m_Text);
}

// --- FileReaderBuffered ------------------------------------------------------

FileReaderBuffered::~FileReaderBuffered() {
    if (m_ucOpen) Close();
    delete m_pInner;
}

uint8_t FileReaderBuffered::Open(const FileName* name) {
    m_uiPosition = 0;
    m_uiSize = 0;
    // A caller that opens again without closing would otherwise lose the
    // buffer of the previous file.
    FreeHook(m_pBuffer);
    m_pBuffer = nullptr;
    m_ucLoaded = 0;
    m_ucOpen = m_pInner ? m_pInner->Open(name) : 0;
    return m_ucOpen;
}

void FileReaderBuffered::Close() {
    m_uiPosition = 0;
    m_uiSize = 0;
    m_ucLoaded = 0;
    m_ucOpen = 0;
    FreeHook(m_pBuffer);
    m_pBuffer = nullptr;
    if (m_pInner) m_pInner->Close();
}

uint32_t FileReaderBuffered::GetSize() {
    // Size 0 doubles as "not asked yet", so an empty file is asked for its size again on each
    // call.
    if (m_uiSize == 0 && m_pInner) m_uiSize = m_pInner->GetSize();
    return m_uiSize;
}

void* FileReaderBuffered::Read(void* destination, uint32_t count) {
    GetSize();
    if (!m_pInner) return destination;
    // A read of exactly the whole file goes straight to the inner reader, with no buffer and no
    // change of m_uiPosition.
    if (count == m_uiSize) return m_pInner->Read(destination, count);
    if (!m_ucLoaded) {
        m_pBuffer = static_cast<uint8_t*>(AllocHook(m_uiSize ? m_uiSize : 1, 0));
        m_pInner->Read(m_pBuffer, m_uiSize);
        m_ucLoaded = 1;
        m_uiPosition = 0;
    }
    if (m_uiPosition >= m_uiSize) return destination;
    // Short reads are not reported: with 100 bytes and the position at 90, a request for 20 copies
    // 10 and leaves the rest of the destination untouched.
    if (count > m_uiSize - m_uiPosition) count = m_uiSize - m_uiPosition;
    if (count) std::memcpy(destination, m_pBuffer + m_uiPosition, count);
    m_uiPosition += count;
    return destination;
}

// --- FileFactory -------------------------------------------------------------

FileReader* FileFactory::CreateBufferedReader(int32_t mode) {
    // A null inner reader is passed on as null, so callers never get a wrapper with nothing behind
    // it.
    FileReader* inner = CreateFileReader(mode);
    return inner ? new FileReaderBuffered(inner) : nullptr;
}

FileName* FileFactory::CreateFileName(int32_t) { return new FileNameStd(); }

FileReader* FileFactory::CreateFileReader(int32_t) { return nullptr; }

}  // namespace quarn
