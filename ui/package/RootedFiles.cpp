/*
 * Reads files by name beneath a root folder: the factory hands its root to each reader, and a
 * reader holds at most one handle, which Open acquires after checking the name and Close gives
 * back.
 */
#include "ui/package/detail/RootedFiles.h"

#include "engine/foundation/debug/DBG.h"
#include "platform/kernel/kernel_api.h"

namespace quarn {

uint8_t RootedFileReader::Open(const FileName* name) {
    // Closing first lets one reader serve several files in turn, and leaves it closed when the new
    // open fails.
    Close();
    if (!name) return 0;
    const String text = name->GetText();
    if (text.empty() || !PATH_IsContainedName(text.c_str())) {
        DBG_fn_vError("quarn: the file name \"%s\" leaves the data folder; refused\n", text.c_str());
        return 0;
    }
    // With root "data" and name "a.bin" the path is "data\a.bin"; an empty root leaves the name as
    // it is.
    const String path = m_Root.empty() ? text : m_Root + "\\" + text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !file) return 0;
    m_hFile = file;
    return 1;
}

void RootedFileReader::Close() {
    if (m_hFile) CloseHandle(static_cast<HANDLE>(m_hFile));
    m_hFile = nullptr;
}

void* RootedFileReader::Read(void* destination, uint32_t count) {
    if (!m_hFile || count == 0) return destination;
    DWORD read = 0;
    ReadFile(static_cast<HANDLE>(m_hFile), destination, count, &read, nullptr);
    return destination;
}

uint32_t RootedFileReader::GetSize() {
    return m_hFile ? GetFileSize(static_cast<HANDLE>(m_hFile), nullptr) : 0;
}

FileReader* RootedFileFactory::CreateFileReader(int32_t) { return new RootedFileReader(m_Root); }

}  // namespace quarn
