/*
 * Turns a bitmap font file into glyphs, a character map and texture pages, measures and draws text
 * with them, and keeps loaded fonts in a list shared by name. A request goes to
 * FontServer::GetFont, which searches that list, then has the factory create a font and calls Load
 * on it. PixmapFont::Load opens the file, ReadBody parses it field by field by version, and
 * CreatePageMaterials then gives the pages their textures. Drawing and measuring go from character
 * through the map to a glyph, and drawing goes on from the glyph to its page. Failed parses leave
 * no glyphs and no pages behind.
 */
#include "ui/text/detail/Font.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "ui/core/Core.h"
#include "ui/text/detail/Text.h"
#include "ui/text/detail/TextLayout.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(Font, EngineObject)
QUARN_DEFINE_TYPE_INFO(GlyphFont, Font)
QUARN_DEFINE_TYPE_INFO(PixmapFont, GlyphFont)
QUARN_DEFINE_TYPE_INFO(ExternalFont, Font)
QUARN_DEFINE_TYPE_INFO(FontFamily, NamedObject)
FontServer* FontServer::s_pInstance = nullptr;

// The base class loads nothing, draws nothing and measures everything as 0, so a usable font type
// has to override these.
bool Font::Load(const FileName*, const char*, Package*) { return false; }
bool Font::Draw(const WChar*, float, float, const text::FontDrawParams&, uintptr_t, bool, float, int32_t) {
    return false;
}
int32_t Font::GetCharWidth(WChar) const { return 0; }
int32_t Font::GetTextWidth(const WChar*) const { return 0; }

// --- GlyphMap ------------------------------------------------------------------

bool GlyphMap::Set(WChar character, uint16_t index) {
    // The high byte picks the page and the low byte the slot: character 0x0141 goes to slot 0x41
    // of page 1. The reference makes the allocation below land in the table itself.
    uint16_t*& page = m_apPages[character >> 8];
    if (!page) {
        page = static_cast<uint16_t*>(AllocHook(256 * sizeof(uint16_t), 0));
        if (!page) return false;
        // A new page starts with the default index in its 256 slots, so setting one character does
        // not leave its neighbours with uninitialised indices.
        for (uint32_t i = 0; i < 256; ++i) page[i] = m_uwDefault;
    }
    page[character & 0xFF] = index;
    return true;
}

void GlyphMap::Clear() {
    // Taken by reference so that the null is written back to the table; a later Set then allocates
    // a new page instead of writing to freed memory.
    for (uint16_t*& page : m_apPages) {
        if (page) FreeHook(page);
        page = nullptr;
    }
}

// --- GlyphFont -----------------------------------------------------------------

GlyphFont::~GlyphFont() {
    if (m_pGlyphs) FreeHook(m_pGlyphs);
}

void GlyphFont::BuildAdvanceTable() {
    // Caches the advances of characters 0 to 255, with 0 where no glyph is found. Both the glyph
    // array and the map must be filled before this runs, which is why ReadFontFile calls it last.
    for (uint32_t c = 0; c < 256; ++c) {
        const Glyph* glyph = FindGlyph(static_cast<WChar>(c));
        m_awAdvances[c] = glyph ? glyph->m_wAdvance : 0;
    }
    m_bAdvancesReady = true;
}

bool GlyphFont::SetGlyphCount(uint16_t count) {
    // The cached advances describe the old glyphs, so they are marked stale before those are
    // freed. The map is cleared too, since its indices point into the old array; it has to be
    // filled after this call, not before.
    m_bAdvancesReady = false;
    if (m_pGlyphs) FreeHook(m_pGlyphs);
    m_pGlyphs = nullptr;
    m_uwGlyphCount = 0;
    m_Map.Clear();
    if (count == 0) return true;
    m_pGlyphs = static_cast<Glyph*>(AllocHook(static_cast<uint32_t>(count * sizeof(Glyph)), 0));
    // A count without its array would send every lookup past the end.
    if (!m_pGlyphs) return false;
    // AllocHook returns raw memory, so the glyphs are constructed in place. FreeHook later
    // releases it without running destructors, so Glyph must not come to own anything.
    for (uint32_t i = 0; i < count; ++i) new (&m_pGlyphs[i]) Glyph();
    m_uwGlyphCount = count;
    return true;
}

// --- PixmapFont: the font file -------------------------------------------------

namespace {

// Skips or collects `length` bytes in small steps, so that a length read from
// a damaged file costs no more than the bytes that are really there.
bool ReadCounted(ReadSerializer& in, uint32_t length, String* out) {
    char chunk[256];
    while (length > 0 && !in.HasError()) {
        // A length of 600 is read as 256, 256 and 88 bytes. When a read fails, `out` keeps the
        // earlier chunks, and callers must go by the return value.
        const uint32_t step = length < sizeof chunk ? length : static_cast<uint32_t>(sizeof chunk);
        in.ReadBytes(chunk, step);
        if (in.HasError()) return false;
        if (out) out->append(chunk, step);
        length -= step;
    }
    return !in.HasError();
}

// The page a pre-147 glyph is on: the integer part of its first coordinate.
// A value no page index can be gives a page that no font has.
uint16_t PageOfCoordinate(float u) {
    // Tested before the cast because converting an out-of-range float to an integer is undefined.
    // Written as a negated range so that NaN is caught as well. 2.25 gives page 2 and -0.5 gives
    // page 0.
    if (!(u > -1.0f && u < 65535.0f)) return 0xFFFF;
    return static_cast<uint16_t>(static_cast<int32_t>(u));
}

int32_t FormatByName(const char* name) {
    // The position in this list is the returned value, so the order has to match the kFormat
    // constants that ReadBody compares it with. Upper and lower case are treated alike.
    static const char* const kNames[] = {"TGA", "TGA32", "DXT3"};
    for (int32_t i = 0; i < 3; ++i)
        if (CompareNoCase(name, kNames[i]) == 0) return i;
    return PixmapFont::kFormatNone;
}

}  // namespace

PixmapFont::~PixmapFont() { ClearPages(); }

void PixmapFont::ClearPages() {
    // The font owns the material and the file name of its pages. The vector and m_ucPageCount are
    // reset together because Draw tests the count while GetPageMaterial tests the vector.
    for (Page& page : m_Pages) {
        delete page.m_pMaterial;
        delete page.m_pFileName;
    }
    m_Pages.clear();
    m_ucPageCount = 0;
}

Material* PixmapFont::GetPageMaterial(const Glyph& glyph) const {
    return glyph.m_uwPage < m_Pages.size() ? m_Pages[glyph.m_uwPage].m_pMaterial : nullptr;
}

bool PixmapFont::ReadFontFile(ReadSerializer& in, const FileName* fontFile) {
    // Held in a local for the whole parse, because ReadBody gets only a pointer to its characters
    // for use in error messages.
    const String fileText = fontFile ? fontFile->GetShownText() : String();
    ClearPages();
    SetGlyphCount(0);
    if (ReadBody(in, fontFile, fileText.c_str())) {
        BuildAdvanceTable();
        return true;
    }
    // ReadBody can stop halfway with glyphs or pages already stored, so both are dropped here.
    // Name, version and metrics read by then are not rolled back.
    ClearPages();
    SetGlyphCount(0);
    return false;
}

bool PixmapFont::ReadBody(ReadSerializer& in, const FileName* fontFile, const char* fileText) {
    // Reports the reason and returns false, so that a check can end the parse with a single return
    // statement.
    auto refuse = [&](const char* why) {
        DBG_fn_vError("quarn: font file \"%s\" refused: %s\n", fileText, why);
        return false;
    };
    auto truncated = [&]() { return refuse("it ends before its last field"); };

    char tag[11] = {};
    int16_t v = 0;
    uint16_t marker = 0;
    in.ReadBytes(tag, sizeof tag);
    in.ReadInt16(v).ReadUInt16(marker);
    if (in.HasError()) return truncated();
    // Ends the tag whatever its eleventh byte holds, so strcmp cannot run past the array.
    tag[sizeof tag - 1] = 0;
    if (std::strcmp(tag, "Quarn Font") != 0) return refuse("no \"Quarn Font\" tag");
    // A marker in the other byte order has its 0xAB in the low byte.
    if (marker != 0 ? (marker >> 8) != 0xAB : v >= 141) return refuse("a byte-order marker this framework does not read");
    if (v < kOldestVersion || v > kNewestVersion) return refuse("a version outside 110 to 160");
    m_sVersion = v;

    // Before version 148 the name field is 64 bytes with no length in front of it; from 148 on its
    // length comes first.
    uint16_t nameLength = 64;
    if (v >= 148) in.ReadUInt16(nameLength);
    String name;
    if (!ReadCounted(in, nameLength, &name)) return truncated();
    // The name is stored in a fixed field: it ends at its first zero.
    name.resize(std::strlen(name.c_str()));
    // Replaces the name Load was given. The material ids, and the page file names of versions 130
    // to 143, are built from this one.
    m_Name = name;
    if (v >= 143) {
        uint32_t skipped = 0;
        in.ReadUInt32(skipped);
        if (in.HasError() || !ReadCounted(in, skipped, nullptr)) return truncated();
    }
    // These values are not used, but they must be read so that the next field starts at the right
    // byte. The same holds for the other skipped fields below.
    if (v >= 145) {
        int32_t unused[5] = {64, 64, 1024, 1024, 1};
        for (int32_t& value : unused) in.ReadInt32(value);
    }
    m_ucFlag = 0;
    if (v >= 142) {
        uint8_t flag = 0;
        in.ReadBool(flag);
        m_ucFlag = flag == 1 ? 1 : 0;
    }
    in.ReadUInt8(m_ucNativeHeight);
    if (v >= 140)
        for (uint8_t& metric : m_aucMetrics) in.ReadUInt8(metric);
    if (v >= 160) {
        uint8_t flags = 0;
        in.ReadUInt8(flags);
        for (uint32_t i = 0; i < flags; ++i) {
            uint8_t skipped = 0;
            in.ReadBool(skipped);
        }
    } else {
        uint32_t skipped = 0;
        in.ReadUInt32(skipped);
    }
    // Version 110 stores no count. Its 224 glyphs are the characters 32 to 255, which the map loop
    // for that version relies on.
    uint16_t glyphCount = 224;
    if (v > 110) in.ReadUInt16(glyphCount);
    // The header reads above are checked together here, before the count is used to size an
    // allocation.
    if (in.HasError()) return truncated();

    if (!SetGlyphCount(glyphCount)) return refuse("no memory for its glyphs");
    for (uint32_t i = 0; i < glyphCount; ++i) {
        Glyph& g = *GetGlyph(i);
        in.ReadUInt16(g.m_uwCode);
        if (v >= 150) {
            uint16_t advance = 0;
            in.ReadUInt16(g.m_uwWidth).ReadUInt16(g.m_uwHeight).ReadInt16(g.m_wOffsetX).ReadInt16(g.m_wOffsetY);
            in.ReadUInt16(advance);
            // Stored unsigned but kept signed: 0xFFFF becomes an advance of -1. The 8-bit form
            // used before version 150 stays between 0 and 255.
            g.m_wAdvance = static_cast<int16_t>(advance);
        } else {
            uint8_t width = 0, height = 0, advance = 0;
            int8_t offsetX = 0, offsetY = 0;
            in.ReadUInt8(width).ReadUInt8(height).ReadInt8(offsetX).ReadInt8(offsetY).ReadUInt8(advance);
            g.m_uwWidth = width;
            g.m_uwHeight = height;
            g.m_wOffsetX = offsetX;
            g.m_wOffsetY = offsetY;
            g.m_wAdvance = advance;
        }
        in.ReadFloat(g.m_fULeft).ReadFloat(g.m_fVTop).ReadFloat(g.m_fURight).ReadFloat(g.m_fVBottom);
        if (v >= 147)
            in.ReadUInt16(g.m_uwPage);
        else
            g.m_uwPage = PageOfCoordinate(g.m_fULeft);
        if (in.HasError()) return truncated();
        // Older files keep the page in the coordinates' integer part.
        if (v < 160) {
            // On page 2 a stored coordinate of 2.25 becomes 0.25. The page is taken off all four
            // coordinates, and it must be known first, so this follows the page read.
            const float page = static_cast<float>(g.m_uwPage);
            g.m_fULeft -= page;
            g.m_fVTop -= page;
            g.m_fURight -= page;
            g.m_fVBottom -= page;
        }
    }

    GlyphMap& map = GetMap();
    if (v > 110) {
        // The map is stored as one presence byte for each block of 256 characters, followed by 256
        // indices only when that byte is not zero. Block 1, entry 0x41 is character 0x0141. Absent
        // blocks take no memory.
        for (uint32_t high = 0; high < GlyphMap::kPages; ++high) {
            int8_t present = 0;
            in.ReadInt8(present);
            if (in.HasError()) return truncated();
            if (present == 0) continue;
            for (uint32_t low = 0; low < 256; ++low) {
                uint16_t index = 0;
                in.ReadUInt16(index);
                if (in.HasError()) return truncated();
                if (!map.Set(static_cast<WChar>(high * 256 + low), index)) return refuse("no memory for its map");
            }
        }
    } else {
        // Glyph 0 is the space, so 'A' (65) maps to glyph 33.
        for (uint32_t c = 32; c < 256; ++c)
            if (!map.Set(static_cast<WChar>(c), static_cast<uint16_t>(c - 32))) return refuse("no memory for its map");
    }

    in.ReadFloat(m_fUnderlineOffset).ReadFloat(m_fUnderlineThickness);
    uint8_t pageCount = 1;
    if (v > 110) in.ReadUInt8(pageCount);
    if (in.HasError()) return truncated();
    if (pageCount == 0) return refuse("no texture pages");

    FileFactory* files = FileFactory::Get();
    // Sized before the page fields are read, so that file names created in the loop already belong
    // to m_Pages and ClearPages can free them if the file ends early.
    m_Pages.resize(pageCount);
    m_ucPageCount = pageCount;
    for (uint32_t i = 0; i < pageCount; ++i) {
        Page& page = m_Pages[i];
        // Without a file factory the name stays null, yet the loop goes on reading, because the
        // fields after it still have to be reached.
        page.m_pFileName = files ? files->CreateFileName(2) : nullptr;
        if (v >= 144) {
            uint32_t length = 0;
            in.ReadUInt32(length);
            String pageName;
            if (in.HasError() || !ReadCounted(in, length, &pageName)) return truncated();
            pageName.resize(std::strlen(pageName.c_str()));
            if (page.m_pFileName) page.m_pFileName->SetRelative(fontFile, pageName.c_str());
        }
        if (v < 146) {
            uint16_t unused[2] = {};
            in.ReadUInt16(unused[0]).ReadUInt16(unused[1]);
        }
        if (in.HasError()) return truncated();
    }
    if (v >= 130) {
        // Ten bytes are read into eleven zeroed ones, so the text is terminated even when the
        // field is full.
        char format[11] = {};
        in.ReadBytes(format, 10);
        if (in.HasError()) return truncated();
        m_lTextureFormat = FormatByName(format);
    }
    // These versions name a format but store no page file names, so the names are made up from the
    // font's own: page 1 of a DXT3 font "Menu" is "Menu 1.dds".
    if (v >= 130 && v < 144) {
        const char* extension = m_lTextureFormat == kFormatDxt3                                        ? "dds"
                                : m_lTextureFormat == kFormatTga || m_lTextureFormat == kFormatTga32 ? "tga"
                                                                                                      : "";
        for (uint32_t i = 0; i < pageCount; ++i) {
            char made[512];
            std::snprintf(made, sizeof made, "%s %u.%s", m_Name.c_str(), i, extension);
            if (m_Pages[i].m_pFileName) m_Pages[i].m_pFileName->SetRelative(fontFile, made);
        }
    }
    return true;
}

bool PixmapFont::Load(const FileName* fileName, const char* fontName, Package* owner) {
    if (!fileName || !fontName) return false;
    m_Name = fontName;
    FileFactory* files = FileFactory::Get();
    if (!files) {
        DBG_fn_vError("quarn: no file factory to open the font file \"%s\"\n", fileName->GetShownText().c_str());
        return false;
    }
    FileReader* reader = files->CreateBufferedReader(3);
    if (!reader) return false;
    bool ok = false;
    {
        // The archive works on the reader, so this block ends its life before the reader is
        // deleted. The serializer points at the archive and is deleted before the archive closes.
        ReadFileArchive archive(fileName, reader);
        if (archive.Open()) {
            if (ReadSerializer* serializer = CreateSerializerThroughFactory()) {
                serializer->m_pArchive = &archive;
                ok = ReadFontFile(*serializer, fileName);
                delete serializer;
            }
            archive.Close();
        } else {
            DBG_fn_vError("quarn: the font file \"%s\" does not open\n", fileName->GetShownText().c_str());
        }
    }
    delete reader;
    // Versions below 130 carry neither a texture format nor page file names, so they load without
    // this step.
    if (ok && m_sVersion >= 130) ok = CreatePageMaterials(fileName, owner);
    return ok;
}

bool PixmapFont::CreatePageMaterials(const FileName*, Package*) {
    MaterialManager* textures = MaterialManager::Get();
    // A page whose material or texture cannot be had does not fail the font: the loop moves on and
    // the result is still true. The id is the hash of a name such as "Menu_page0", so it depends
    // on the font name and the page number.
    for (uint32_t i = 0; i < m_Pages.size(); ++i) {
        Page& page = m_Pages[i];
        delete page.m_pMaterial;
        page.m_pMaterial = CreateMaterialThroughFactory();
        if (!page.m_pMaterial) continue;
        char name[300];
        std::snprintf(name, sizeof name, "%s_page%u", m_Name.c_str(), i);
        page.m_pMaterial->m_Id = HashName(name);
        if (textures && page.m_pFileName) {
            Texture* texture = textures->GetTexture(page.m_pFileName, true, false);
            if (texture) page.m_pMaterial->SetTexture(texture);
        }
        if (g_stFactoryServices.PostProcessMaterial) g_stFactoryServices.PostProcessMaterial(1, page.m_pMaterial);
    }
    return true;
}

// --- PixmapFont: widths and the generic draw ------------------------------------

int32_t PixmapFont::GetCharWidth(WChar character) const {
    const Glyph* glyph = FindGlyph(character);
    return glyph ? glyph->m_wAdvance : 0;
}

int32_t PixmapFont::GetTextWidth(const WChar* text) const {
    int32_t width = 0;
    if (!text) return 0;
    // Measuring ends at the first character below 32, which covers the terminator but also a line
    // break. The sum is in font units, without the scale, tracking or extra space width that Draw
    // adds.
    for (const WChar* c = text; *c >= 32; ++c)
        if (const Glyph* glyph = FindGlyph(*c)) width += glyph->m_wAdvance;
    return width;
}

bool PixmapFont::Draw(const WChar* text, float x, float y, const text::FontDrawParams& params, uintptr_t a,
                      bool alphaFirst, float spaceExtra, int32_t count) {
    (void)a;
    (void)alphaFirst;
    Render& render = Render::Use();
    DisplayStack* display = DisplayStack::Get();
    const float s = params.m_fScale;
    // `y` counts up from the bottom of the display while the corners count down from the top: with
    // a height of 600, a `y` of 100 puts the baseline at 500.
    const float baseline = static_cast<float>(display ? display->GetDisplayHeight() : 480) - y;
    const float z = display ? display->GetMaskDepth() : 1.0f;
    render.BeginWidget(&Text::s_TypeInfo);
    render.SetAddressing(0, 0);
    render.SetMaskMode(display ? display->GetMaskMode() : kNoMask);
    render.BeginPrimitives();

    const Glyph* space = FindGlyph(u' ');
    // Italic is made by moving only the top corners to the right, by a quarter of the space's
    // advance: an advance of 8 at scale 2 gives 4. A font without a space glyph is drawn upright.
    const float skew = (params.m_ucFlags & text::FontDrawParams::kItalic) && space ? space->m_wAdvance * 0.25f * s : 0.0f;
    const ScreenColor colour = display ? display->GetModulatedColor(params.m_Colour) : params.m_Colour;
    const bool bold = (params.m_ucFlags & text::FontDrawParams::kBold) != 0;

    auto quad = [&](const Glyph& g, float x0, float x1, float yt, float yb) {
        // Set for each quad because neighbouring glyphs may lie on different pages. Corners run
        // top left, top right, bottom right, bottom left, and the texture coordinates must keep
        // that order.
        render.SetMaterial(GetPageMaterial(g));
        render.SetCornerPosition(0, x0 + skew - 0.5f, yt - 0.5f, z);
        render.SetCornerPosition(1, x1 + skew - 0.5f, yt - 0.5f, z);
        render.SetCornerPosition(2, x1 - 0.5f, yb - 0.5f, z);
        render.SetCornerPosition(3, x0 - 0.5f, yb - 0.5f, z);
        render.SetCornerTexCoord(0, g.m_fULeft, g.m_fVTop);
        render.SetCornerTexCoord(1, g.m_fURight, g.m_fVTop);
        render.SetCornerTexCoord(2, g.m_fURight, g.m_fVBottom);
        render.SetCornerTexCoord(3, g.m_fULeft, g.m_fVBottom);
        for (int corner = 0; corner < 4; ++corner) render.SetCornerColor(corner, &colour);
        render.DrawQuad();
    };

    float pen = x;
    // Only `count` ends the loop, not a terminator, so the caller must pass at least that many
    // readable characters. A null text draws nothing but still reaches EndPrimitives.
    for (int32_t i = 0; text && i < count; ++i) {
        const WChar c = text[i];
        if (c == 10 || c == 13) continue;
        const Glyph* g = FindGlyph(c);
        if (!g) continue;
        // Guards only the drawing. A glyph on a page the font lacks is left out, but the pen still
        // moves past it.
        if (g->m_uwPage < m_ucPageCount) {
            // With pen 100, scale 2, x offset 1 and width 8 the quad runs from 102 to 118. With
            // baseline 500, y offset 10 and height 12 it runs from 480 down to 504.
            quad(*g, pen + s * g->m_wOffsetX, pen + s * (g->m_wOffsetX + g->m_uwWidth), baseline - s * g->m_wOffsetY,
                 baseline - s * (g->m_wOffsetY - g->m_uwHeight));
            // Bold draws the glyph a second time, shifted right and one font unit larger each way:
            // the quad above would be repeated from 103 to 121 and from 479 to 505. The advance
            // does not change.
            if (bold)
                quad(*g, pen + s * (g->m_wOffsetX + 0.5f), pen + s * (g->m_wOffsetX + g->m_uwWidth + 1.5f),
                     baseline - s * (g->m_wOffsetY + 0.5f), baseline - s * (g->m_wOffsetY - g->m_uwHeight - 0.5f));
        }
        // The advance is scaled, but tracking and the extra space width are added as given: scale
        // 2, advance 9 and tracking 1 move the pen by 19.
        pen += s * g->m_wAdvance + (c == u' ' ? spaceExtra : 0.0f) + params.m_fTracking;
    }

    if ((params.m_ucFlags & text::FontDrawParams::kUnderline) && text && count > 0) {
        render.BeginWidget(&RectShape::s_TypeInfo);
        render.SetMaterial(nullptr);
        const Glyph* first = FindGlyph(text[0]);
        const float x0 = x + s * (first ? first->m_wOffsetX : 0) - 0.5f;
        // The pen already includes the tracking after the last character, which is taken off so
        // the line ends with the text.
        const float x1 = pen - params.m_fTracking - 0.5f;
        const float y1 = baseline - s * (m_fUnderlineOffset - m_fUnderlineThickness / 2) - 0.5f;
        float y2 = baseline - s * (m_fUnderlineOffset + m_fUnderlineThickness / 2) - 0.5f;
        if (y1 - y2 < 1.0f) y2 = y1 + 1.0f;
        render.SetCornerPosition(0, x0, y1, z);
        render.SetCornerPosition(1, x1, y1, z);
        render.SetCornerPosition(2, x1, y2, z);
        render.SetCornerPosition(3, x0, y2, z);
        for (int corner = 0; corner < 4; ++corner) render.SetCornerColor(corner, &colour);
        render.DrawQuad();
    }
    render.EndPrimitives();
    return true;
}

// --- ExternalFont --------------------------------------------------------------

bool ExternalFont::Load(const FileName*, const char* fontName, Package*) {
    // Needs no file, so it succeeds with the null file name that GetFont passes when it was given
    // none.
    m_Name = fontName ? fontName : "";
    return true;
}

void ExternalFont::SetNativeHeight(uint8_t height) {
    m_ucNativeHeight = height;
    // Metrics set before this call are lost, so set the height first.
    std::memset(m_aucMetrics, 0, sizeof m_aucMetrics);
}

// --- FontFactory ---------------------------------------------------------------

FontFactory::FontFactory() {
    m_Creators.Register(PixmapFont::s_TypeInfo, [](FontFactory& f) { return f.CreatePixmapFont(); });
    m_Creators.Register(ExternalFont::s_TypeInfo, [](FontFactory& f) { return f.CreateExternalFont(); });
}

Font* FontFactory::Create(const TypeInfo* type) {
    // A type with no registered creator gives null, which GetFont passes on as a failed request.
    const Forwarder forwarder = m_Creators.Find(type);
    return forwarder ? forwarder(*this) : nullptr;
}

FontFamily* FontFactory::CreateFontFamily() { return new FontFamily(); }
Font* FontFactory::CreatePixmapFont() { return new PixmapFont(); }
Font* FontFactory::CreateExternalFont() { return nullptr; }

// --- FontServer ----------------------------------------------------------------

FontServer::~FontServer() {
    // The fonts are let go while the factory that created them still exists.
    m_Fonts.clear();
    delete m_pBaseName;
    delete m_pFactory;
}

void FontServer::SetBaseDirectory(const char* text) {
    // The text is kept even when no file name object exists yet; GetBaseFileName applies it when
    // it creates one.
    m_BaseText = text ? text : "";
    if (m_pBaseName) m_pBaseName->Set(m_BaseText.c_str());
}

FileName* FontServer::GetBaseFileName() {
    if (!m_pBaseName) {
        // Created on first use, and tried again on a later call if there was no file factory. The
        // server keeps ownership of the result.
        FileFactory* files = FileFactory::Get();
        if (!files) return nullptr;
        m_pBaseName = files->CreateFileName(3);
        if (m_pBaseName) m_pBaseName->Set(m_BaseText.c_str());
    }
    return m_pBaseName;
}

RefPtr<Font> FontServer::Find(const char* fontName) const {
    for (const RefPtr<Font>& font : m_Fonts)
        if (fontName && CompareNoCase(font->GetName().c_str(), fontName) == 0) return font;
    return nullptr;
}

RefPtr<Font> FontServer::GetFont(const char* fontName, const char* fileName, const TypeInfo* fontClass,
                                 Package* owner) {
    // A font already in the list wins by name alone: the file name, class and owner passed in are
    // then ignored. Names match without regard to case, and a null name matches none.
    if (RefPtr<Font> found = Find(fontName)) return found;
    Font* font = m_pFactory ? m_pFactory->Create(fontClass) : nullptr;
    if (!font) return nullptr;
    RefPtr<Font> held(font);
    FileFactory* files = FileFactory::Get();
    // No file name: the font is asked to load without one (only fonts that
    // need no file answer true then).
    FileName* name = files && fileName ? files->CreateFileName(3) : nullptr;
    if (name) name->SetRelative(GetBaseFileName(), fileName);
    const bool loaded = font->Load(name, fontName, owner);
    // The file name lives only for the duration of Load, so a font must not keep this pointer.
    delete name;
    if (!loaded) return nullptr;  // `held` lets the font go
    m_Fonts.push_back(held);
    return held;
}

void FontServer::ReleaseUnusedFonts() {
    for (size_t i = 0; i < m_Fonts.size();) {
        // A count of 1 means only this list still holds the font. After an erase the next font
        // moves into slot `i`, so the index advances only when a font is kept.
        if (m_Fonts[i]->GetRefCount() < 2)
            m_Fonts.erase(m_Fonts.begin() + static_cast<ptrdiff_t>(i));
        else
            ++i;
    }
}

}  // namespace quarn
