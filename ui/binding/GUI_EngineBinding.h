#pragma once
// The UI framework's binding to the engine, as far as the rendering layer
// starts and releases it: the UI engine object, the loaders of the three UI
// record types and the binding's lists. The UI records are refused with a
// message until the UI draws through the engine.
#include <cstdint>

#include "engine/base/BAS_Array.h"

// Two package record types and the bitmap font's.
constexpr uint16_t GUI_k_TypePackage = 13549;
constexpr uint16_t GUI_k_TypeBinaryPackage = 13538;
constexpr uint16_t GUI_k_TypeFont = 13524;

// The UI engine object: one, on the C run-time heap, deleted through its
// destructor at the rendering layer's close.
class GUI_cl_EngineObject {
public:
    virtual ~GUI_cl_EngineObject();
    uint32_t m_ulPackageCount = 0;   // UI packages loaded
};

extern GUI_cl_EngineObject* GUI_g_poEngineObject;
// The binding's lists, on the engine heap; empty until the UI draws.
extern BAS_st_Array<void*> GUI_g_stImageRenderTextures;   // render textures of UI images
extern BAS_st_Array<void*> GUI_g_stMaterials;             // materials the UI holds
extern BAS_st_Array<void*> GUI_g_stWorkArrayA;
extern BAS_st_Array<void*> GUI_g_stWorkArrayB;
extern BAS_st_Array<uint8_t> GUI_g_stRequestBuffer;       // requests for the AI

// Creates the engine object when there is none; with the flag set, binds the
// three UI record types to their loaders (once).
void GUI_fn_vInitEngineBinding(bool bRegisterLoaders);
// The package loader (both package types) and the font loader: each
// refuses its record.
void* GUI_fn_lLoadPackage(int32_t lEntry, uintptr_t ulUser, uintptr_t, uintptr_t);
void* GUI_fn_lLoadFont(int32_t lEntry, uintptr_t ulUser, uintptr_t, uintptr_t);

void GUI_fn_vReleaseImageRenderTextures();
void GUI_fn_vFreeImageRenderTextureList();
void GUI_fn_vReleaseMaterialList();
// The UI's built-in textures: none are made until the UI draws.
void GUI_fn_vReleaseBuiltInTextures();
void GUI_fn_vFreeWorkArrayA();
void GUI_fn_vFreeWorkArrayB();
// Deletes the engine object; nothing when there is none.
void GUI_fn_vDeleteEngineObject();
// Relocation step of the binding's lists.
void GUI_fn_vRelocateBinding();

namespace quarn {
// Releases every UI package the engine object holds.
void ReleaseAllPackages(GUI_cl_EngineObject* poEngine);
// The binding's request buffer.
class AIRequestQueue {
public:
    static void Free();
    // Drops every queued request: the write position goes back to the start
    // of the buffer, which keeps its storage.
    static void Reset();
};
}  // namespace quarn
