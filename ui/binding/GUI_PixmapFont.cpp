#include "ui/binding/GUI_PixmapFont.h"

#include <cstring>

#include "engine/DBG/DBG.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_TextureHandle.h"
#include "engine/MEMory/MEM.h"
#include "engine/bigfile/BIG_Bigfile.h"
#include "engine/bigfile/LOA_Loader.h"
#include "ui/binding/GUI_EngineBinding.h"
#include "ui/binding/GUI_Factories.h"
#include "ui/binding/GUI_Files.h"
#include "ui/core/Material.h"
#include "ui/text/TextLayout.h"
#include "ui/widgets/Display.h"

namespace quarn {

namespace {

void FreeRequest(FontLoadRequest* request) {
    MEM_fn_vFree(request->m_pulKeys);
    MEM_fn_vFree(request->m_pcName);
    MEM_fn_vFree(request);
}

}  // namespace

PixmapFontZQV::PixmapFontZQV() { GUI_g_stFontRegistry.Add(this); }

PixmapFontZQV::~PixmapFontZQV() {
    GUI_g_stFontRegistry.Remove(this);
    // A record still on its way must not be read into the freed font.
    if (m_pRequest) m_pRequest->m_pFont = nullptr;
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(this, BIG_g_pstReader);
}

bool PixmapFontZQV::Load(const FileName* fileName, const char* fontName, Package* owner) {
    if (!fileName || !fontName) return false;
    m_Name = fontName;
    const auto* keyName = dynamic_cast<const FileNameKOLM*>(fileName);
    const uint32_t key = keyName ? keyName->GetKey() : 0xFFFFFFFFu;
    if (key == 0xFFFFFFFFu) {
        DBG_fn_vError("UI bitmap font \"%s\": \"%s\" names no bigfile record\n", fontName,
                      fileName->GetText().c_str());
        return false;
    }
    auto* request = static_cast<FontLoadRequest*>(MEM_fn_pvAlloc(sizeof(FontLoadRequest)));
    std::memset(request, 0, sizeof *request);
    request->m_pFont = this;
    std::strncpy(request->m_acName, fontName, sizeof request->m_acName - 1);
    request->m_pOwner = owner;
    request->m_ulKeyCount = 1;
    request->m_pulKeys = static_cast<uint32_t*>(MEM_fn_pvAlloc(sizeof(uint32_t)));
    request->m_pulKeys[0] = key;
    const size_t length = std::strlen(fontName);
    request->m_pcName = static_cast<char*>(MEM_fn_pvAlloc(static_cast<uint32_t>(length + 1)));
    std::memcpy(request->m_pcName, fontName, length + 1);
    if (m_pRequest) m_pRequest->m_pFont = nullptr;
    m_pRequest = request;
    if (LOA_fn_bRequestLoad(key, 0, reinterpret_cast<uintptr_t>(request), nullptr)) return true;
    DBG_fn_vError("UI bitmap font \"%s\": the loader refuses its record %08X\n", fontName, key);
    m_pRequest = nullptr;
    FreeRequest(request);
    return false;
}

void* PixmapFontZQV::HandleRecord(void* userValue, int32_t entry) {
    auto* request = static_cast<FontLoadRequest*>(userValue);
    if (!request) {
        DBG_fn_vError("UI bitmap font (entry %d) arrived without the request of a font\n", static_cast<int>(entry));
        return nullptr;
    }
    PixmapFontZQV* font = request->m_pFont;
    bool read = false;
    if (font) {
        font->m_pRequest = nullptr;
        // Only the bytes of this record are read: the current reader serves them.
        FileNameKOLM name;
        name.SetKey(request->m_pulKeys[0]);
        read = font->PixmapFont::Load(&name, request->m_pcName, request->m_pOwner);
        font->m_ucLoaded = read ? 1 : 0;
        if (read) ++GUI_g_stRunCounts.m_ulFonts;
    }
    FreeRequest(request);
    return read ? font : nullptr;
}

}  // namespace quarn
