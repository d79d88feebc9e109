#include "ui/text/Font.h"

#include <cstring>

#include "engine/DBG/DBG.h"
#include "ui/core/Serializer.h"
#include "ui/core/Services.h"
#include "ui/core/TextUtil.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(Font, EngineObject)
QUARN_DEFINE_TYPE_INFO(GlyphFont, Font)
QUARN_DEFINE_TYPE_INFO(PixmapFont, GlyphFont)
QUARN_DEFINE_TYPE_INFO(ExternalFont, Font)
QUARN_DEFINE_TYPE_INFO(FontFamily, NamedObject)
FontServer* FontServer::s_pInstance = nullptr;

bool Font::Load(const FileName*, const char*, Package*) { return false; }

// --- PixmapFont ----------------------------------------------------------------

bool PixmapFont::Load(const FileName* fileName, const char* fontName, Package*) {
    if (!fileName || !fontName) return false;
    m_Name = fontName;
    FileFactory* files = FileFactory::Get();
    if (!files) {
        DBG_fn_vError("quarn: no file factory to open the font file \"%s\"\n", fileName->GetText().c_str());
        return false;
    }
    FileReader* reader = files->CreateBufferedReader(3);
    if (!reader) return false;
    ReadFileArchive archive(fileName, reader);
    bool ok = false;
    if (archive.Open()) {
        if (ReadSerializer* serializer = CreateSerializerThroughFactory()) {
            serializer->m_pArchive = &archive;
            char tag[11] = {};
            int16_t version = 0;
            uint16_t marker = 0;
            serializer->ReadBytes(tag, sizeof tag);
            serializer->ReadInt16(version);
            serializer->ReadUInt16(marker);
            tag[sizeof tag - 1] = 0;
            // A marker in the other byte order has its 0xAB in the low byte.
            const bool markerOk = marker != 0 ? (marker >> 8) == 0xAB : version < 141;
            ok = !serializer->HasError() && std::strcmp(tag, "Quarn Font") == 0 && markerOk && version >= 110 &&
                 version <= 160;
            if (ok) m_sVersion = version;
            delete serializer;
        }
        archive.Close();
    }
    if (!ok) DBG_fn_vError("quarn: \"%s\" is not a font file this framework reads\n", fileName->GetText().c_str());
    delete reader;
    return ok;
}

// --- ExternalFont --------------------------------------------------------------

bool ExternalFont::Load(const FileName*, const char* fontName, Package*) {
    m_Name = fontName ? fontName : "";
    return true;
}

void ExternalFont::SetNativeHeight(uint8_t height) {
    m_ucNativeHeight = height;
    std::memset(m_aucMetrics, 0, sizeof m_aucMetrics);
}

// --- FontFactory ---------------------------------------------------------------

FontFactory::FontFactory() {
    m_Creators.Register(PixmapFont::s_TypeInfo, [](FontFactory& f) { return f.CreatePixmapFont(); });
    m_Creators.Register(ExternalFont::s_TypeInfo, [](FontFactory& f) { return f.CreateExternalFont(); });
}

Font* FontFactory::Create(const TypeInfo* type) {
    const Forwarder forwarder = m_Creators.Find(type);
    return forwarder ? forwarder(*this) : nullptr;
}

FontFamily* FontFactory::CreateFontFamily() { return new FontFamily(); }
Font* FontFactory::CreatePixmapFont() { return new PixmapFont(); }
Font* FontFactory::CreateExternalFont() { return nullptr; }

// --- FontServer ----------------------------------------------------------------

FontServer::~FontServer() {
    m_Fonts.clear();
    delete m_pBaseName;
    delete m_pFactory;
}

void FontServer::SetBaseFileName(const char* text) {
    m_BaseText = text ? text : "";
    if (m_pBaseName) m_pBaseName->Set(m_BaseText.c_str());
}

FileName* FontServer::GetBaseFileName() {
    if (!m_pBaseName) {
        FileFactory* files = FileFactory::Get();
        if (!files) return nullptr;
        m_pBaseName = files->CreateFileName(3);
        if (m_pBaseName) m_pBaseName->Set(m_BaseText.c_str());
    }
    return m_pBaseName;
}

RefPtr<Font> FontServer::FindFont(const char* fontName) const {
    for (const RefPtr<Font>& font : m_Fonts)
        if (fontName && CompareNoCase(font->GetName().c_str(), fontName) == 0) return font;
    return nullptr;
}

RefPtr<Font> FontServer::GetSharedFont(const TypeInfo* fontClass, const char* fontName, const char* fileName,
                                       Package* owner) {
    if (RefPtr<Font> found = FindFont(fontName)) return found;
    Font* font = m_pFactory ? m_pFactory->Create(fontClass) : nullptr;
    if (!font) return nullptr;
    RefPtr<Font> held(font);
    FileFactory* files = FileFactory::Get();
    // No file name: the font is asked to load without one (only fonts that
    // need no file answer true then).
    FileName* name = files && fileName ? files->CreateFileName(3) : nullptr;
    if (name) name->SetRelative(GetBaseFileName(), fileName);
    const bool loaded = font->Load(name, fontName, owner);
    delete name;
    if (!loaded) return nullptr;  // `held` lets the font go
    m_Fonts.push_back(held);
    return held;
}

void FontServer::ReleaseUnusedFonts() {
    for (size_t i = 0; i < m_Fonts.size();) {
        if (m_Fonts[i]->GetRefCount() <= 1)
            m_Fonts.erase(m_Fonts.begin() + static_cast<ptrdiff_t>(i));
        else
            ++i;
    }
}

}  // namespace quarn
