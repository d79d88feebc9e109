// The graphics natives of the video settings, the gamma ramp and the screen
// fade, the renderer's colour slots, vectors and wave set, and the
// post-processing of the first active view (GFX). The setting natives only
// change the driver's fields: nothing reaches the user's ini file before
// 0xD30. Without a driver, an active view or a renderer context the natives
// do nothing and give their neutral values.
#include "ai/natives/AI_Natives.h"

#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/detail/AI_NativesGFX.h"
#include "ai/natives/detail/AI_NativesMATH.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX_Effects.h"

namespace {

// The settings are a member of the driver object, so this pointer lives only as long as the driver
// does. Each native fetches it anew and must test it for null before use.
GDRV_st_VideoSettings* gfxVideoSettings() { return GDRV_g_pstDriver ? &GDRV_g_pstDriver->m_stVideoSettings : nullptr; }
// The argument is a mask, not a bit number. It is merged into or cleared from the flag word, so
// the other flags keep their state.
void gfxSettingsSetFlag(uint32_t bit, bool on) {
    if (GDRV_st_VideoSettings* s = gfxVideoSettings()) s->m_ulFlags = on ? s->m_ulFlags | bit : s->m_ulFlags & ~bit;
}
// A missing driver reads as a clear flag. A caller for which a clear flag means yes has to test
// for the driver itself, as GFX_IsFullScreen does.
bool gfxSettingsFlag(uint32_t bit) {
    const GDRV_st_VideoSettings* s = gfxVideoSettings();
    return s && (s->m_ulFlags & bit);
}

// The ramp goes to the device at once; the settings keep what the user
// chose, which is what 0xD30 saves.
void gfxSettingsApplyGamma(float gamma, float contrast, float luminance) {
    GDRV_cl_Driver* d = GDRV_g_pstDriver;
    // Both the driver and its device must exist before the ramp is computed; otherwise nothing
    // changes, the stored settings included.
    if (!d || !d->m_pstDevice) return;
    // The ramp's computation records its values as the user's settings:
    // those stay as they were.
    GDRV_st_VideoSettings& s = d->m_stVideoSettings;
    const float kept[3] = {s.m_fGamma, s.m_fContrast, s.m_fLuminance};
    GDRV_fn_vComputeGammaRamp(d, gamma, contrast, luminance, 0);
    // Put back only after the computation, which overwrites these fields. With a stored gamma of
    // 1.2, a script's 2.0 goes into the ramp and the field reads 1.2 again afterwards.
    s.m_fGamma = kept[0];
    s.m_fContrast = kept[1];
    s.m_fLuminance = kept[2];
}

// Fills the array with one word per entry; the current index is the result.
template <class Entry, class Word>
AI_Word gfxSettingsModesInto(AI_Word handle, const BAS_st_Array<Entry>* list, Word word, uint32_t current) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(handle);
    // A handle that names no array only skips the filling; the caller still gets the current
    // index.
    if (a) {
        // Cleared before the list is looked at, so without a driver the script finds an empty
        // array and not the entries of an earlier call.
        AI_fn_vArrayClear(a);
        // Each entry is written at the array's current count, which appends it. As the array
        // starts empty, entry i of the list lands at index i, and the returned index can be used
        // on the array directly.
        for (uint32_t i = 0; list && i < list->m_ulCount; ++i)
            AI_fn_vArraySetAt(a, a->m_lCount, word(*BAS_fn_pGetElement(list, i)));
    }
    return current;
}

// ---- Post-processing ----------------------------------------------------------------------
GFX_st_PostProcessBlock* gfxSettingsBlock() {
    // Two things can be missing here, the active view and its block, and both come out as null, so
    // callers need a single test.
    const GFX_st_View* v = gfxn::FirstActiveView();
    return v ? v->m_pstPostProcess : nullptr;
}
// The key is looked up among the registered models, not among the running instances.
GFX_st_PostProcessEntry* gfxSettingsModel(AI_Word key) {
    GFX_st_PostProcessBlock* b = gfxSettingsBlock();
    return b ? GFX_fn_pstFindPostProcessModel(b, key) : nullptr;
}
// The lowest group of a mask, GFX_k_PostProcessGroupCount when it names none.
uint32_t gfxSettingsLowestGroup(uint32_t mask) {
    // Bits are tried from 0 upwards, so a mask of 12 (bits 2 and 3) gives group 2. Bits at or past
    // the group count are never looked at: a mask holding only such bits counts as empty, and
    // callers must check for the count before using the result as an index.
    for (uint32_t i = 0; i < GFX_k_PostProcessGroupCount; ++i)
        if (mask & (1u << i)) return i;
    return GFX_k_PostProcessGroupCount;
}
// A new private working copy: one reference, marked as such.
GFX_st_PostProcessParams* gfxSettingsWorkingCopy(const GFX_st_PostProcessParams* source) {
    // A null source asks for a set with the default values, which is how both callers in this file
    // use it.
    GFX_st_PostProcessParams* set = GFX_fn_pstNewPostProcessParams(source);
    if (!set) return nullptr;
    // This reference belongs to whoever receives the set: GFX_StartPostProcessing releases it once
    // the instance is added, while GFX_ResetPostProcessParams leaves it with the model's entry.
    GFX_fn_vAddRefPostProcessParams(set);
    set->m_ulFlags |= GFX_k_PostProcessWorkingCopy;
    return set;
}

}  // namespace

// ---- Video settings -----------------------------------------------------------------------

AI_Word AI_Function_GFX_GetDisplayModes(const AI_Word* args) {
    const GDRV_st_VideoSettings* s = gfxVideoSettings();
    // Each mode is packed into one word, width in the low 16 bits and height in the high 16. 1920
    // x 1080 becomes 0x04380780, since 1080 is 0x438 and 1920 is 0x780.
    return gfxSettingsModesInto(
        args[0], s ? &s->m_stResolutions : nullptr,
        [](const GDRV_st_Resolution& r) { return AI_Word(r.uwWidth) | (AI_Word(r.uwHeight) << 16); },
        s ? GDRV_fn_ulResolutionIndex(s) : 0);
}

AI_Word AI_Function_GFX_GetSecondModes(const AI_Word* args) {
    const GDRV_st_VideoSettings* s = gfxVideoSettings();
    // The array receives the multisample types as they are, while the result is a position in that
    // list, not a type and not the number of entries.
    return gfxSettingsModesInto(
        args[0], s ? &s->m_stMultisampleTypes : nullptr, [](uint32_t t) { return AI_Word(t); },
        s ? GDRV_fn_ulMultisampleIndex(s) : 0);
}

AI_Word AI_Function_GFX_SetSecondModeIndex(const AI_Word* args) {
    // Only the low five bits count, so the index passed on lies between 0 and 31; an argument of
    // 33 arrives as 1.
    if (GDRV_st_VideoSettings* s = gfxVideoSettings()) GDRV_fn_vSetMultisampleIndex(s, args[0] & 0x1F);
    return 0;
}

AI_Word AI_Function_GFX_SetResolution(const AI_Word* args) {
    if (GDRV_st_VideoSettings* s = gfxVideoSettings()) {
        // Both sizes are cut to 16 bits and stored without a check against the list of display
        // modes, so a script should pass a pair it got from GFX_GetDisplayModes.
        s->m_uwWidth = static_cast<uint16_t>(args[0]);
        s->m_uwHeight = static_cast<uint16_t>(args[1]);
    }
    return 0;
}

AI_Word AI_Function_GFX_SetFsaaMode(const AI_Word* args) {
    // The whole word is stored as given, with no range check and without going through the list of
    // types as GFX_SetSecondModeIndex does.
    if (GDRV_st_VideoSettings* s = gfxVideoSettings()) s->m_ulMultisampleMode = args[0];
    return 0;
}

AI_Word AI_Function_GFX_SetFullScreen(const AI_Word* args) {
    // The flag is kept the other way round: it is set for a window and clear for full screen. Only
    // the low byte of the argument is tested, so 256 counts as 0 and selects a window.
    gfxSettingsSetFlag(GDRV_C_VideoWindowed, uint8_t(args[0]) == 0);
    return 0;
}

AI_Word AI_Function_GFX_IsFullScreen(const AI_Word*) {
    // The driver is tested apart from the flag, because gfxSettingsFlag also gives false without a
    // driver, and that would read as full screen here.
    return gfxVideoSettings() && !gfxSettingsFlag(GDRV_C_VideoWindowed);
}

// Before the driver exists the applied switch itself is set, which the
// driver takes over when it opens.
AI_Word AI_Function_GFX_SetHDR(const AI_Word* args) {
    // Only the low byte decides, so a word such as 256 switches HDR off.
    GFX_fn_vSetUseHDR(uint8_t(args[0]) != 0);
    return 0;
}

AI_Word AI_Function_GFX_SetHDRB(const AI_Word* args) { return AI_Function_GFX_SetHDR(args); }

// Reads the global switch and therefore answers without a driver as well. GFX_IsHDR reads the flag
// in the settings instead, so the two need not agree.
AI_Word AI_Function_GFX_IsHDRApplied(const AI_Word*) { return GDRV_g_bUseHDR ? 1 : 0; }

AI_Word AI_Function_GFX_IsHDR(const AI_Word*) { return gfxSettingsFlag(GDRV_C_VideoUseHDR) ? 1 : 0; }

AI_Word AI_Function_GFX_SetShadows(const AI_Word* args) {
    // Bit 0 alone decides: 1 and 3 switch shadows on, 0 and 2 switch them off.
    GFX_fn_vSetShadows(args[0] & 1);
    return 0;
}

AI_Word AI_Function_GFX_AreShadowsOn(const AI_Word*) { return gfxSettingsFlag(GDRV_C_VideoDisplayShadow) ? 1 : 0; }

AI_Word AI_Function_GFX_SetLowerTextureRes(const AI_Word* args) {
    // Here any bit of the word counts, unlike in GFX_SetShadows: an argument of 2 switches the
    // lower resolution on.
    GFX_fn_vSetLowerTextureRes(args[0] != 0);
    return 0;
}

AI_Word AI_Function_GFX_IsLowerTextureRes(const AI_Word*) {
    return gfxSettingsFlag(GDRV_C_VideoLowerTextureRes) ? 1 : 0;
}

AI_Word AI_Function_GFX_SetFarClipCoef(const AI_Word* args) {
    // Stored exactly as the script gives it; no range is enforced here.
    if (GDRV_st_VideoSettings* s = gfxVideoSettings()) s->m_fFarClipCoef = AI_fn_fWordFloat(args[0]);
    return 0;
}

AI_Word AI_Function_GFX_GetFarClipCoef(const AI_Word*) {
    const GDRV_st_VideoSettings* s = gfxVideoSettings();
    // 0.0 stands for a missing driver, and a script cannot tell it from a stored coefficient of
    // zero.
    return AI_fn_ulFloatWord(s ? s->m_fFarClipCoef : 0.0f);
}

AI_Word AI_Function_GFX_GetGamma(const AI_Word*) { return AI_fn_ulFloatWord(GFX_fn_fGetGamma()); }
AI_Word AI_Function_GFX_GetContrast(const AI_Word*) { return AI_fn_ulFloatWord(GFX_fn_fGetContrast()); }
AI_Word AI_Function_GFX_GetLuminance(const AI_Word*) { return AI_fn_ulFloatWord(GFX_fn_fGetLuminance()); }
AI_Word AI_Function_GFX_GetVendor(const AI_Word*) { return GFX_fn_ulGetGpuVendor(); }

AI_Word AI_Function_GFX_SaveVideoSettings(const AI_Word*) {
    if (const GDRV_st_VideoSettings* s = gfxVideoSettings()) GDRV_fn_vSaveVideoSettings(s);
    return 0;
}

// Read into the fields only: neither applied nor saved.
AI_Word AI_Function_GFX_LoadDefaultVideoSettings(const AI_Word*) {
    if (GDRV_st_VideoSettings* s = gfxVideoSettings()) GDRV_fn_vLoadDefaultVideoSettings(s);
    return 0;
}

AI_Word AI_Function_GFX_SetGamma(const AI_Word* args) {
    // Contrast 1 and luminance 0 are passed every time, so a call after GFX_SetGammaRamp does not
    // keep that call's contrast and luminance.
    gfxSettingsApplyGamma(AI_fn_fWordFloat(args[0]), 1.0f, 0.0f);
    return 0;
}

AI_Word AI_Function_GFX_SetGammaRamp(const AI_Word* args) {
    gfxSettingsApplyGamma(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]));
    return 0;
}

AI_Word AI_Function_GFX_GetEmptyStringA(const AI_Word*) { return AI_fn_ulPointerWord(AI_fn_szEmptyText()); }
AI_Word AI_Function_GFX_GetEmptyStringB(const AI_Word*) { return AI_fn_ulPointerWord(AI_fn_szEmptyText()); }
AI_Word AI_Function_GFX_Stub0BFE(const AI_Word*) { return 0; }
AI_Word AI_Function_GFX_Stub0BFF(const AI_Word*) { return 0; }
AI_Word AI_Function_GFX_Stub0C00(const AI_Word*) { return 0; }
AI_Word AI_Function_GFX_Stub0C03(const AI_Word*) { return 0; }
AI_Word AI_Function_GFX_Stub0C04(const AI_Word*) { return 0; }

// ---- Fade, colour slots, vectors and waves --------------------------------------------------

// Colour, direction, fade time, hold time.
AI_Word AI_Function_GFX_StartScreenFade(const AI_Word* args) {
    // The direction is cut to a byte, the same way GFX_IsScreenFading cuts its argument before
    // comparing, so a script can pass the same word to both.
    if (GDRV_cl_Driver* d = GDRV_g_pstDriver)
        GDRV_fn_vStartScreenFade(&d->m_stScreenFade, args[0], static_cast<uint8_t>(args[1]), AI_fn_fWordFloat(args[2]),
                                 AI_fn_fWordFloat(args[3]));
    return 0;
}

AI_Word AI_Function_GFX_ShortenScreenFade(const AI_Word* args) {
    if (GDRV_cl_Driver* d = GDRV_g_pstDriver)
        GDRV_fn_vShortenScreenFade(&d->m_stScreenFade, AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_GFX_IsScreenFading(const AI_Word* args) {
    const GDRV_cl_Driver* d = GDRV_g_pstDriver;
    if (!d) return 0;
    const GDRV_st_ScreenFade& f = d->m_stScreenFade;
    // The direction has to match and some hold or fade level has to be left. Levels of 0.5 and 0
    // answer 1 for the right direction; once both are 0 the answer is 0, though the direction byte
    // may still match.
    return f.m_ucDirection == static_cast<uint8_t>(args[0]) && f.m_fHoldLevel + f.m_fFadeLevel > 0.0f ? 1 : 0;
}

AI_Word AI_Function_GFX_SetColorSlot(const AI_Word* args) {
    const uint8_t slot = static_cast<uint8_t>(args[0]);
    // The range is tested after the cut to a byte, so 258 is taken as slot 2. Slot 0 and slots
    // above 3 are ignored.
    if (slot >= 1 && slot <= 3) GFX_fn_vSetColorSlot(slot, args[1]);
    return 0;
}

AI_Word AI_Function_GFX_SetGlobalVectorA(const AI_Word* args) {
    // An argument that holds no vector ends the call here, so no made-up value reaches the
    // renderer.
    if (!mathn::HasVector(args[0])) return 0;
    const MATH_st_Vector v = AI_fn_stWordVector(args[0]);
    const float values[3] = {v.x, v.y, v.z};
    // One renderer function takes both vectors: this native fills the first argument,
    // GFX_SetGlobalVectorB the second, and each passes null for the other.
    GFX_fn_vSetParticleVectors(values, nullptr);
    return 0;
}

AI_Word AI_Function_GFX_SetGlobalVectorB(const AI_Word* args) {
    if (!mathn::HasVector(args[0])) return 0;
    const MATH_st_Vector v = AI_fn_stWordVector(args[0]);
    const float values[3] = {v.x, v.y, v.z};
    GFX_fn_vSetParticleVectors(nullptr, values);
    return 0;
}

AI_Word AI_Function_GFX_BeginWaves(const AI_Word*) {
    GFX_fn_vBeginWaveSet();
    return 0;
}

AI_Word AI_Function_GFX_AddWave(const AI_Word* args) {
    // The script's memory is checked for the size of GDRV_st_Wave, but the copy below takes
    // GDRV_C_WaveWords words. The two sizes must stay equal, or the copy would go past the checked
    // bytes or leave out part of the wave.
    const void* wave = AI_fn_pWordBytes(args[0], sizeof(GDRV_st_Wave));
    if (!wave) return 0;
    uint32_t words[GDRV_C_WaveWords];
    // Copied bytewise because a script's address need not be aligned for words; the renderer then
    // gets a local array and not the script's memory.
    std::memcpy(words, wave, sizeof words);
    GFX_fn_vAddWave(words);
    return 0;
}

AI_Word AI_Function_GFX_EndWaves(const AI_Word*) {
    GFX_fn_vEndWaveSet();
    return 0;
}

// Result buffer, position, angle, vertical scale.
AI_Word AI_Function_GFX_GetWaveOffset(const AI_Word* args) {
    // The position is copied before the result buffer is written, so a script may pass the same
    // vector for both.
    const MATH_st_Vector p = AI_fn_stWordVector(args[1]);
    MATH_st_Vector out;
    GDRV_fn_vGetWaveOffset(&p, &out, AI_fn_fWordFloat(args[2]), AI_fn_fWordFloat(args[3]));
    return AI_fn_ulWriteVector(args[0], out);
}

// In matrix, out matrix, a word not read, width, length, angle, vertical
// scale: the out matrix sits on the waves.
AI_Word AI_Function_GFX_GetWaveMatrix(const AI_Word* args) {
    auto* out = static_cast<MATH_st_Matrix*>(AI_fn_pWordBytes(args[1], sizeof(MATH_st_Matrix)));
    // Both addresses must cover a whole matrix before anything is read or written; if either does
    // not, the out matrix stays as it was.
    if (!out || !AI_fn_pWordBytes(args[0], sizeof(MATH_st_Matrix))) return 0;
    // Taken by value, so the in and out arguments may name the same matrix.
    const MATH_st_Matrix in = AI_fn_stWordMatrix(args[0]);
    GFX_fn_vFitMatrixToWaves(&in, out, AI_fn_fWordFloat(args[3]), AI_fn_fWordFloat(args[4]), AI_fn_fWordFloat(args[5]),
                             AI_fn_fWordFloat(args[6]));
    return 0;
}

AI_Word AI_Function_GFX_Stub0C1C(const AI_Word*) { return 0; }
AI_Word AI_Function_GFX_Stub0C1D(const AI_Word*) { return 0; }

// ---- Post-processing of the first active view ---------------------------------------------------

// Starts an instance of the registered model: a copy of the model's set (or
// of the defaults) joins the running instances and the block moves towards
// it over the fade time. The answer is the new instance's index; for a key
// no model has, the index the search reached (the model count), nothing
// started.
AI_Word AI_Function_GFX_StartPostProcessing(const AI_Word* args) {
    GFX_st_PostProcessBlock* b = gfxSettingsBlock();
    if (!b) return 0;
    // Declared outside the loop because it is also the answer for an unknown key: with three
    // models and no match it ends at 3. The helper gfxSettingsModel would give only the entry, not
    // this index.
    uint32_t reached = 0;
    GFX_st_PostProcessEntry* model = nullptr;
    for (; reached < b->m_stModels.m_ulCount; ++reached) {
        GFX_st_PostProcessEntry* e = BAS_fn_pGetElement(&b->m_stModels, reached);
        if (e->m_ulFirstKey == args[0]) {
            model = e;
            break;
        }
    }
    if (!model) return reached;
    // The instance's source: the model's own set, or a fresh default set.
    GFX_st_PostProcessParams* source = model->m_pstWorkingCopy ? model->m_pstWorkingCopy : model->m_pstSource;
    // Made only when the model has neither a working copy nor a source set; otherwise this stays
    // null and nothing extra is allocated.
    GFX_st_PostProcessParams* defaults = source ? nullptr : gfxSettingsWorkingCopy(nullptr);
    GFX_fn_vAddPostProcessInstance(b, source ? source : defaults, args[0], 0);
    // Gives up this function's own reference, and must come after the add, which still reads the
    // set. For a model with a set of its own the pointer is null, and the release has to accept
    // that.
    GFX_fn_vReleasePostProcessParams(defaults);
    // The new instance is the last in the list: added to two running ones, it makes the count 3
    // and its index 2. This relies on the add having appended an entry.
    const GFX_st_PostProcessEntry* started = BAS_fn_pGetElement(&b->m_stInstances, b->m_stInstances.m_ulCount - 1);
    // The transition aims at the instance's own working copy and not at the model's set, so the
    // instance must already be in the list.
    GFX_fn_vStartPostProcessTransition(b, started->m_pstWorkingCopy, AI_fn_fWordFloat(args[1]));
    return b->m_stInstances.m_ulCount - 1;
}

// Registers a model over a copy of the set; its number, or -1 for no set.
AI_Word AI_Function_GFX_AddPostProcessParams(const AI_Word* args) {
    GFX_st_PostProcessBlock* b = gfxSettingsBlock();
    auto* set = static_cast<GFX_st_PostProcessParams*>(AI_fn_pWordBytes(args[0], sizeof(GFX_st_PostProcessParams)));
    // A missing block and an unreadable set give the same -1, which the script sees as a word with
    // all bits set.
    if (!b || !set) return AI_Word(-1);
    // The model keeps a heap copy: the address may be an AI variable, which
    // a reference count must never free.
    GFX_st_PostProcessParams* copy = GFX_fn_pstNewPostProcessParams(set);
    return copy ? AI_Word(GFX_fn_lAddPostProcessModel(b, copy)) : AI_Word(-1);
}

AI_Word AI_Function_GFX_StopPostProcessing(const AI_Word* args) {
    // The key and the 0 after it are the same pair that GFX_StartPostProcessing passes when it
    // adds an instance. The last value is the fade time.
    if (GFX_st_PostProcessBlock* b = gfxSettingsBlock())
        GFX_fn_vStopPostProcessInstance(b, args[0], 0, AI_fn_fWordFloat(args[1]));
    return 0;
}

// The model's working copy is replaced by a fresh default set, which is
// the answer (null without the model).
AI_Word AI_Function_GFX_ResetPostProcessParams(const AI_Word* args) {
    GFX_st_PostProcessEntry* e = gfxSettingsModel(args[0]);
    if (!e) return 0;
    GFX_st_PostProcessParams* fresh = gfxSettingsWorkingCopy(nullptr);
    // The new set is made before the old one is touched, so when it cannot be made the model keeps
    // its working copy and the script gets null.
    if (!fresh) return 0;
    // The entry's reference to the old set ends here. A pointer that an earlier call gave to a
    // script must not be used any more after this.
    GFX_fn_vReleasePostProcessParams(e->m_pstWorkingCopy);
    e->m_pstWorkingCopy = fresh;
    // The script receives the address without a reference of its own; the set belongs to the
    // model's entry.
    return AI_fn_ulPointerWord(fresh);
}

AI_Word AI_Function_GFX_SetPostProcessParam(const AI_Word* args) {
    if (GFX_st_PostProcessEntry* e = gfxSettingsModel(args[0]))
        GFX_fn_vSetPostProcessEntryParam(e, args[1], AI_fn_fWordFloat(args[2]));
    return 0;
}

AI_Word AI_Function_GFX_SetPostProcessIntParam(const AI_Word* args) {
    // The script's word is read as signed, so 0xFFFFFFFF is stored as -1.
    if (GFX_st_PostProcessEntry* e = gfxSettingsModel(args[0]))
        GFX_fn_vSetPostProcessEntryIntParam(e, args[1], static_cast<int32_t>(args[2]));
    return 0;
}

AI_Word AI_Function_GFX_FindPostProcess(const AI_Word* args) {
    GFX_st_PostProcessEntry* e = gfxSettingsModel(args[0]);
    // The answer is the address of the model's entry, not of its parameter set, which is what
    // GFX_ResetPostProcessParams gives.
    return e ? AI_fn_ulPointerWord(e) : 0;
}

AI_Word AI_Function_GFX_GetPostProcessParam(const AI_Word* args) {
    const GFX_st_PostProcessEntry* e = gfxSettingsModel(args[0]);
    // An unknown key gives 0.0, which looks the same as a parameter whose value is zero.
    return AI_fn_ulFloatWord(e ? GFX_fn_fGetPostProcessEntryParam(e, args[1]) : 0.0f);
}

AI_Word AI_Function_GFX_GetPostProcessIntParam(const AI_Word* args) {
    const GFX_st_PostProcessEntry* e = gfxSettingsModel(args[0]);
    return e ? AI_Word(GFX_fn_lGetPostProcessEntryIntParam(e, args[1])) : 0;
}

// No parameter is a vector: the zero vector for every id (15 included, for
// which the result buffer would otherwise keep whatever it held).
AI_Word AI_Function_GFX_GetPostProcessVector(const AI_Word* args) {
    return AI_fn_ulWriteVector(args[0], {0.0f, 0.0f, 0.0f});
}

AI_Word AI_Function_GFX_GetBlockVector(const AI_Word* args) {
    // The result buffer comes first, so the parameter id is args[1]; it is not read, because the
    // answer is the same for each id.
    return AI_fn_ulWriteVector(args[0], {0.0f, 0.0f, 0.0f});
}

AI_Word AI_Function_GFX_SetBlockParam(const AI_Word* args) {
    GFX_st_PostProcessBlock* b = gfxSettingsBlock();
    if (!b) return 0;
    // The value goes into the current set and into both ends of the transition. Written to the
    // current set alone, it could be replaced by the next step of a running transition; with the
    // same value at both ends, a blend between them has nothing to change.
    for (GFX_st_PostProcessParams* set : {&b->m_stCurrent, &b->m_stSource, &b->m_stTarget})
        GFX_fn_vSetPostProcessParam(set, args[0], AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_GFX_SetBlockIntParam(const AI_Word* args) {
    GFX_st_PostProcessBlock* b = gfxSettingsBlock();
    if (!b) return 0;
    // The same three sets as in GFX_SetBlockParam, for the same reason, with the word read as
    // signed.
    for (GFX_st_PostProcessParams* set : {&b->m_stCurrent, &b->m_stSource, &b->m_stTarget})
        GFX_fn_vSetPostProcessIntParam(set, args[0], static_cast<int32_t>(args[1]));
    return 0;
}

AI_Word AI_Function_GFX_GetBlockParam(const AI_Word* args) {
    const GFX_st_PostProcessBlock* b = gfxSettingsBlock();
    // Read from the current set, so during a transition the script sees the value of the moment
    // and not the one aimed at.
    return AI_fn_ulFloatWord(b ? GFX_fn_fGetPostProcessParam(&b->m_stCurrent, args[0]) : 0.0f);
}

AI_Word AI_Function_GFX_GetBlockIntParam(const AI_Word* args) {
    const GFX_st_PostProcessBlock* b = gfxSettingsBlock();
    return b ? AI_Word(GFX_fn_lGetPostProcessIntParam(&b->m_stCurrent, args[0])) : 0;
}

AI_Word AI_Function_GFX_GetGroupRemaining(const AI_Word* args) {
    const GFX_st_PostProcessBlock* b = gfxSettingsBlock();
    const uint32_t g = gfxSettingsLowestGroup(args[0]);
    // -1 means that there is no block or that the mask names no group, which keeps it apart from
    // 0, the answer for a finished transition.
    if (!b || g >= GFX_k_PostProcessGroupCount) return AI_fn_ulFloatWord(-1.0f);
    // A duration of 2.0 with 0.5 elapsed leaves 1.5. When the elapsed time has run past the end,
    // 2.5 of 2.0, the difference of -0.5 is held at 0.
    const float remaining = b->m_afDuration[g] - b->m_afElapsed[g];
    return AI_fn_ulFloatWord(remaining > 0.0f ? remaining : 0.0f);
}

AI_Word AI_Function_GFX_SetGroupTime(const AI_Word* args) {
    GFX_st_PostProcessBlock* b = gfxSettingsBlock();
    if (!b) return 0;
    const float time = AI_fn_fWordFloat(args[1]);
    // Handles every group in the mask, while the getters take the lowest one only. The new
    // duration is the given time plus what was left: with duration 4, elapsed 1 and a time of 2 it
    // becomes 2 + 3 = 5. The elapsed time is not changed, so GFX_GetGroupRemaining then gives 4.
    for (uint32_t g = 0; g < GFX_k_PostProcessGroupCount; ++g)
        if (args[0] & (1u << g)) b->m_afDuration[g] = time + (b->m_afDuration[g] - b->m_afElapsed[g]);
    return 0;
}

// Registered under two numbers, 0xBF8 and 0xBF9, so a change here affects both.
AI_Word AI_Function_GFX_GetGroupProgress(const AI_Word* args) {
    const GFX_st_PostProcessBlock* b = gfxSettingsBlock();
    const uint32_t g = gfxSettingsLowestGroup(args[0]);
    if (!b || g >= GFX_k_PostProcessGroupCount) return AI_fn_ulFloatWord(-1.0f);
    // A group without a duration counts as finished; answering here also avoids a division by zero
    // below.
    if (b->m_afDuration[g] == 0.0f) return AI_fn_ulFloatWord(1.0f);
    // The fraction of the duration that has passed: 0.5 of 2.0 gives 0.25. Elapsed time beyond the
    // duration is held at 1.
    const float progress = b->m_afElapsed[g] / b->m_afDuration[g];
    return AI_fn_ulFloatWord(progress < 1.0f ? progress : 1.0f);
}

// Whether the group is switched on in the block's current set.
AI_Word AI_Function_GFX_GetGroupValue(const AI_Word* args) {
    const GFX_st_PostProcessBlock* b = gfxSettingsBlock();
    // The argument is a group number here, not a mask as in the other group natives. The range
    // test must come before the shift, which is undefined for a count of 32 or more. Group 3
    // becomes the mask 8.
    if (!b || args[0] >= GFX_k_PostProcessGroupCount) return 0;
    return GFX_fn_bTestPostProcessEnabledGroups(&b->m_stCurrent, 1u << args[0]) ? 1 : 0;
}

AI_Word AI_Function_GFX_SetPostProcessStep(const AI_Word* args) {
    // One more than the argument is stored, so 0 stores 1 and 5 stores 6. The largest word wraps
    // round to 0.
    if (GFX_st_PostProcessBlock* b = gfxSettingsBlock()) b->m_ulFrameCountdown = args[0] + 1;
    return 0;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesGFX_Settings(size_t* pCount) {
    // Static, because the caller keeps using the table after this function returns. Each entry
    // ties a script number to its function and a signature, the result before the colon and the
    // arguments after it. For a vector result the buffer takes args[0], so the listed arguments
    // start at args[1]: GFX_GetWaveOffset, "V:pff", reads its three from args[1] to args[3]. A
    // signature must therefore change together with the words its function reads.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x7CF, GFX_SetGamma, "n:f"),
        AI_NATIVE(0x802, GFX_SetSecondModeIndex, "n:i"),
        AI_NATIVE(0x807, GFX_SetColorSlot, "n:ii"),
        AI_NATIVE(0x808, GFX_StartScreenFade, "n:iiff"),
        AI_NATIVE(0x809, GFX_ShortenScreenFade, "n:ff"),
        AI_NATIVE(0x80E, GFX_SetGlobalVectorA, "n:p"),
        AI_NATIVE(0x812, GFX_AddPostProcessParams, "i:p"),
        AI_NATIVE(0x813, GFX_StartPostProcessing, "i:if"),
        AI_NATIVE(0x814, GFX_StopPostProcessing, "n:if"),
        AI_NATIVE(0x815, GFX_SetPostProcessParam, "n:iif"),
        AI_NATIVE(0xBEA, GFX_SetPostProcessIntParam, "n:iii"),
        AI_NATIVE(0xBEB, GFX_FindPostProcess, "p:i"),
        AI_NATIVE(0xBEC, GFX_GetPostProcessParam, "f:ii"),
        AI_NATIVE(0xBED, GFX_GetPostProcessIntParam, "i:ii"),
        AI_NATIVE(0xBEE, GFX_GetPostProcessVector, "V:ii"),
        AI_NATIVE(0xBEF, GFX_SetBlockParam, "n:if"),
        AI_NATIVE(0xBF0, GFX_SetBlockIntParam, "n:ii"),
        AI_NATIVE(0xBF2, GFX_GetBlockParam, "f:i"),
        AI_NATIVE(0xBF3, GFX_GetBlockIntParam, "i:i"),
        AI_NATIVE(0xBF4, GFX_GetBlockVector, "V:i"),
        AI_NATIVE(0xBF5, GFX_ResetPostProcessParams, "p:i"),
        AI_NATIVE(0xBF6, GFX_GetGroupRemaining, "f:i"),
        AI_NATIVE(0xBF7, GFX_SetGroupTime, "n:if"),
        AI_NATIVE(0xBF8, GFX_GetGroupProgress, "f:i"),
        AI_NATIVE(0xBF9, GFX_GetGroupProgress, "f:i"),
        AI_NATIVE(0xBFA, GFX_GetGroupValue, "i:i"),
        AI_NATIVE(0xBFD, GFX_SetGammaRamp, "n:fff"),
        AI_NATIVE(0xBFE, GFX_Stub0BFE, "n:"),
        AI_NATIVE(0xBFF, GFX_Stub0BFF, "n:"),
        AI_NATIVE(0xC00, GFX_Stub0C00, "n:"),
        AI_NATIVE(0xC01, GFX_GetEmptyStringA, "s:"),
        AI_NATIVE(0xC02, GFX_GetEmptyStringB, "s:"),
        AI_NATIVE(0xC03, GFX_Stub0C03, "n:"),
        AI_NATIVE(0xC04, GFX_Stub0C04, "n:"),
        AI_NATIVE(0xC06, GFX_SetFsaaMode, "n:i"),
        AI_NATIVE(0xC07, GFX_GetSecondModes, "c:i"),
        AI_NATIVE(0xC08, GFX_SetResolution, "n:ii"),
        AI_NATIVE(0xC09, GFX_GetDisplayModes, "c:i"),
        AI_NATIVE(0xC0A, GFX_SetFullScreen, "n:i"),
        AI_NATIVE(0xC0B, GFX_IsFullScreen, "b:"),
        AI_NATIVE(0xC0C, GFX_SetHDR, "n:i"),
        AI_NATIVE(0xC0D, GFX_IsHDRApplied, "b:"),
        AI_NATIVE(0xC0E, GFX_SetShadows, "n:i"),
        AI_NATIVE(0xC0F, GFX_AreShadowsOn, "b:"),
        AI_NATIVE(0xC10, GFX_SetFarClipCoef, "n:f"),
        AI_NATIVE(0xC11, GFX_GetFarClipCoef, "f:"),
        AI_NATIVE(0xC12, GFX_GetGamma, "f:"),
        AI_NATIVE(0xC13, GFX_GetContrast, "f:"),
        AI_NATIVE(0xC14, GFX_GetLuminance, "f:"),
        AI_NATIVE(0xC15, GFX_GetWaveMatrix, "n:pppffff"),
        AI_NATIVE(0xC16, GFX_SetPostProcessStep, "n:i"),
        AI_NATIVE(0xC17, GFX_GetWaveOffset, "V:pff"),
        AI_NATIVE(0xC18, GFX_BeginWaves, "n:"),
        AI_NATIVE(0xC19, GFX_EndWaves, "n:"),
        AI_NATIVE(0xC1A, GFX_AddWave, "n:p"),
        AI_NATIVE(0xC1B, GFX_SetGlobalVectorB, "n:p"),
        AI_NATIVE(0xC1C, GFX_Stub0C1C, "n:"),
        AI_NATIVE(0xC1D, GFX_Stub0C1D, "n:"),
        AI_NATIVE(0xD2A, GFX_SetLowerTextureRes, "n:i"),
        AI_NATIVE(0xD2B, GFX_IsLowerTextureRes, "b:"),
        AI_NATIVE(0xD2C, GFX_SetHDRB, "n:i"),
        AI_NATIVE(0xD2D, GFX_IsHDR, "b:"),
        AI_NATIVE(0xD2E, GFX_IsScreenFading, "b:i"),
        AI_NATIVE(0xD2F, GFX_GetVendor, "i:"),
        AI_NATIVE(0xD30, GFX_SaveVideoSettings, "n:"),
        AI_NATIVE(0xD31, GFX_LoadDefaultVideoSettings, "n:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
