#pragma once
// Engine textures behind the framework's textures, and images that the
// engine draws: one textured quad of the UI quad batch per image, tinted by
// the display stack's colour, with flips, texture-region scrolling and
// scaling, rotation and the engine calls' overrides of the current state.
#include <cstdint>

#include "ui/core/Core.h"
#include "ui/widgets/Widgets.h"

struct MAT_cl_Texture;

namespace quarn {

struct PendingTextureLoad;

class TextureKOLM : public Texture {
public:
    static MemoryPool<TextureKOLM> s_Pool;
    QUARN_POOLED_OPERATORS(TextureKOLM)

    TextureKOLM() = default;
    TextureKOLM(const TextureKOLM&) = delete;
    TextureKOLM& operator=(const TextureKOLM&) = delete;
    // Gives back the engine texture's reference.
    ~TextureKOLM() override;

    // Requests the bigfile key the file name holds, counting one more
    // reference; the record arrives in m_pEngineTexture (at once when the
    // key is loaded). False when the loader refuses the request.
    bool Load(const FileName* name) override;
    uint16_t GetWidth() const override;
    uint16_t GetHeight() const override;

    MAT_cl_Texture* m_pEngineTexture = nullptr;  // one reference; null until loaded
    PendingTextureLoad* m_pPendingLoad = nullptr;  // the load on its way, if any
};

// An image with the engine calls' overrides of its current state, applied
// by its next draw and kept in the state from then on.
class ImageZQV : public Image {
public:
    static MemoryPool<ImageZQV> s_Pool;
    QUARN_POOLED_OPERATORS(ImageZQV)

    // Bits of the pending overrides.
    static constexpr uint32_t kUScale = 0x1;
    static constexpr uint32_t kVScale = 0x2;
    static constexpr uint32_t kUOffset = 0x4;
    static constexpr uint32_t kVOffset = 0x8;
    static constexpr uint32_t kPosition = 0x30;
    static constexpr uint32_t kRotation = 0x40;
    static constexpr uint32_t kWidth = 0x80;
    static constexpr uint32_t kHeight = 0x100;

    // One textured quad in slot 0 of the quad batch, or nothing (no visible
    // corner, no material, no texture).
    void Draw() override;

    uint32_t m_ulPendingOverrides = 0;
    float m_fUScale = 1.0f;
    float m_fVScale = 1.0f;
    float m_fUOffset = 0.0f;
    float m_fVOffset = 0.0f;
    int32_t m_lPositionX = 0;
    int32_t m_lPositionY = 0;
    int32_t m_lWidth = 0;
    int32_t m_lHeight = 0;
    float m_fRotation = 0.0f;
};

// The engine texture a material shows: the last layer's texture of its
// engine material when it names one, else the texture record of its own
// texture; null when there is none.
MAT_cl_Texture* GUI_fn_pstMaterialEngineTexture(const Material* material);

}  // namespace quarn
