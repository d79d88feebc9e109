#pragma once
// Fonts for the text tests: font files read from bytes in memory, a font of
// fixed advances for the layout primitives, and a Render that records the
// quads the framework's own font draw describes.
#include <cstring>
#include <vector>

#include "tools/ui_writers/UI_Writers.h"
#include "ui/core/Core.h"
#include "ui/text/detail/Font.h"
#include "ui/text/detail/Text.h"
#include "ui/text/detail/TextLayout.h"
#include "ui/widgets/Widgets.h"

namespace textkit {

// The bytes of a font file, as an archive.
class MemoryArchive : public quarn::ReadArchive {
public:
    explicit MemoryArchive(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    uint8_t IsOpen() const override { return 1; }
    uint8_t Open() override { return 1; }
    void Close() override {}
    void* Read(void* destination, uint32_t count) override {
        const size_t left = m_bytes.size() - m_at;
        m_last = static_cast<uint32_t>(count < left ? count : left);
        if (m_last) std::memcpy(destination, m_bytes.data() + m_at, m_last);
        m_at += m_last;
        return destination;
    }
    uint32_t GetLastReadCount() const override { return m_last; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
    uint32_t m_last = 0;
};

// Reads the bytes as a font file, with no file name (no page names).
inline bool ReadFont(quarn::PixmapFont& font, const std::vector<uint8_t>& bytes) {
    MemoryArchive archive(bytes);
    quarn::BinaryReadSerializer in;
    in.m_pArchive = &archive;
    return font.ReadFontFile(in, nullptr);
}

// Every character advances `advance`, a space `space`; a line feed and a
// soft break 0. Scalable, native height 10.
class FixedFont : public quarn::Font {
public:
    FixedFont(int32_t advance, int32_t space) : m_advance(advance), m_space(space) { m_ucNativeHeight = 10; }
    int32_t GetCharWidth(quarn::WChar c) const override {
        if (c < 32) return 0;
        return c == u' ' ? m_space : c == u'W' ? 3 * m_advance : m_advance;
    }
    int32_t GetTextWidth(const quarn::WChar* text) const override {
        int32_t width = 0;
        for (; text && *text >= 32; ++text) width += GetCharWidth(*text);
        return width;
    }
    bool IsScalable() const override { return m_scalable; }
    bool Draw(const quarn::WChar* text, float x, float y, const quarn::text::FontDrawParams& params, uintptr_t,
              bool, float spaceExtra, int32_t count) override {
        draws.push_back({std::u16string(text, static_cast<size_t>(count)), x, y, params.m_Colour.m_uiColor, spaceExtra});
        return true;
    }
    struct Call {
        std::u16string text;
        float x, y;
        uint32_t colour;
        float spaceExtra;
    };
    std::vector<Call> draws;
    bool m_scalable = true;

private:
    int32_t m_advance, m_space;
};

// The quads the Render hooks received.
class RecordingRender : public quarn::Render {
public:
    struct Quad {
        const quarn::TypeInfo* widget;
        const quarn::Material* material;
        float x[4], y[4], z[4], u[4], v[4];
        uint32_t colour[4];
    };
    void BeginWidget(const quarn::TypeInfo* type) override { m_widget = type; }
    void SetMaterial(const quarn::Material* material) override { m_current.material = material; }
    void SetCornerPosition(int c, float x, float y, float z) override {
        m_current.x[c] = x;
        m_current.y[c] = y;
        m_current.z[c] = z;
    }
    void SetCornerColor(int c, const quarn::ScreenColor* colour) override { m_current.colour[c] = colour->m_uiColor; }
    void SetCornerTexCoord(int c, float u, float v) override {
        m_current.u[c] = u;
        m_current.v[c] = v;
    }
    void DrawQuad() override {
        m_current.widget = m_widget;
        quads.push_back(m_current);
    }
    std::vector<Quad> quads;

private:
    const quarn::TypeInfo* m_widget = nullptr;
    Quad m_current{};
};

// A display stack and a Render installed for a test's life.
class DrawScope {
public:
    DrawScope() {
        quarn::DisplayStack::SetInstance(&display);
        quarn::Render::SetInstance(&render);
    }
    ~DrawScope() {
        quarn::Render::SetInstance(nullptr);
        quarn::DisplayStack::SetInstance(nullptr);
    }
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;
    quarn::DisplayStack display;
    RecordingRender render;
};

}  // namespace textkit
