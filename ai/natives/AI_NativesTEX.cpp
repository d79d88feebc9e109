// The texture streaming natives (TEX): the settings of the texture layer's
// streamer, and the release of streamed textures left unused. Without a
// streamer (outside the rendering layer's life) the setters do nothing and
// the getters answer 0.
#include "ai/natives/AI_Natives.h"

#include <iterator>
#include <type_traits>

#include "engine/rendering/materials/MAT.h"

namespace {

MAT_st_TextureStreamer* texnStreamer() { return MAT_g_pstDeferredRelease; }

// A setter and a getter of one field of the streamer.
template <auto Field> AI_Word texnSetField(AI_Word value) {
    if (MAT_st_TextureStreamer* s = texnStreamer()) s->*Field = static_cast<std::remove_reference_t<decltype(s->*Field)>>(value);
    return 0;
}
template <auto Field> AI_Word texnGetField() {
    const MAT_st_TextureStreamer* s = texnStreamer();
    return s ? AI_Word(s->*Field) : 0;
}

}  // namespace

AI_Word AI_Function_TEX_SetMode(const AI_Word* args) { return texnSetField<&MAT_st_TextureStreamer::m_ulMode>(args[0]); }
AI_Word AI_Function_TEX_SetEvictionAge(const AI_Word* args) {
    return texnSetField<&MAT_st_TextureStreamer::m_ulReleaseDelay>(args[0]);
}
AI_Word AI_Function_TEX_GetEvictionAge(const AI_Word*) { return texnGetField<&MAT_st_TextureStreamer::m_ulReleaseDelay>(); }
AI_Word AI_Function_TEX_SetSettingA(const AI_Word* args) {
    return texnSetField<&MAT_st_TextureStreamer::m_ulThirdSetting>(args[0]);
}
AI_Word AI_Function_TEX_GetSettingA(const AI_Word*) { return texnGetField<&MAT_st_TextureStreamer::m_ulThirdSetting>(); }
AI_Word AI_Function_TEX_SetSettingB(const AI_Word* args) {
    return texnSetField<&MAT_st_TextureStreamer::m_ulCheckInterval>(args[0]);
}
AI_Word AI_Function_TEX_GetSettingB(const AI_Word*) { return texnGetField<&MAT_st_TextureStreamer::m_ulCheckInterval>(); }
AI_Word AI_Function_TEX_SetSettingC(const AI_Word* args) {
    return texnSetField<&MAT_st_TextureStreamer::m_ulFurtherSetting>(args[0]);
}
AI_Word AI_Function_TEX_GetSettingC(const AI_Word*) { return texnGetField<&MAT_st_TextureStreamer::m_ulFurtherSetting>(); }
// 1: a layer uses its streamed texture (stamped with the frame); 0: its own.
AI_Word AI_Function_TEX_SetResolveMode(const AI_Word* args) {
    return texnSetField<&MAT_st_TextureStreamer::m_ucUseSharedTable>(args[0]);
}
AI_Word AI_Function_TEX_GetResolveMode(const AI_Word*) {
    return texnGetField<&MAT_st_TextureStreamer::m_ucUseSharedTable>();
}

// Every loaded streamed texture whose last use lies more than the eviction
// age before the current frame goes back to idle.
AI_Word AI_Function_TEX_EvictOldTextures(const AI_Word*) {
    MAT_fn_vReleaseUnusedTextures();
    return 0;
}

AI_Word AI_Function_TEX_Stub0A12(const AI_Word*) { return 0; }
AI_Word AI_Function_TEX_Stub0A13(const AI_Word*) { return 0; }
AI_Word AI_Function_TEX_Stub0A16(const AI_Word*) { return 0; }
AI_Word AI_Function_TEX_Stub0A18(const AI_Word*) { return 0; }
AI_Word AI_Function_TEX_Stub0A19(const AI_Word*) { return 0; }
AI_Word AI_Function_TEX_Stub0A1A(const AI_Word*) { return 0; }
AI_Word AI_Function_TEX_Stub0A1B(const AI_Word*) { return 0; }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesTEX(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0xA0A, TEX_SetMode, "n:i"),
        AI_NATIVE(0xA0C, TEX_SetEvictionAge, "n:i"),
        AI_NATIVE(0xA0D, TEX_GetEvictionAge, "i:"),
        AI_NATIVE(0xA0E, TEX_SetSettingC, "n:i"),
        AI_NATIVE(0xA0F, TEX_GetSettingC, "i:"),
        AI_NATIVE(0xA10, TEX_SetSettingA, "n:i"),
        AI_NATIVE(0xA11, TEX_GetSettingA, "i:"),
        AI_NATIVE(0xA12, TEX_Stub0A12, "n:"),
        AI_NATIVE(0xA13, TEX_Stub0A13, "i:"),
        AI_NATIVE(0xA14, TEX_SetResolveMode, "n:i"),
        AI_NATIVE(0xA15, TEX_GetResolveMode, "c:"),
        AI_NATIVE(0xA16, TEX_Stub0A16, "n:"),
        AI_NATIVE(0xA17, TEX_EvictOldTextures, "n:"),
        AI_NATIVE(0xA18, TEX_Stub0A18, "n:"),
        AI_NATIVE(0xA19, TEX_Stub0A19, "i:"),
        AI_NATIVE(0xA1A, TEX_Stub0A1A, "n:"),
        AI_NATIVE(0xA1B, TEX_Stub0A1B, "i:"),
        AI_NATIVE(0xA1C, TEX_SetSettingB, "n:i"),
        AI_NATIVE(0xA1D, TEX_GetSettingB, "i:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
