#include "ui/binding/GUI_EngineBinding.h"

#include "engine/DBG/DBG.h"
#include "engine/bigfile/LOA_Loader.h"

GUI_cl_EngineObject* GUI_g_poEngineObject = nullptr;
BAS_st_Array<void*> GUI_g_stImageRenderTextures{};
BAS_st_Array<void*> GUI_g_stMaterials{};
BAS_st_Array<void*> GUI_g_stWorkArrayA{};
BAS_st_Array<void*> GUI_g_stWorkArrayB{};
BAS_st_Array<uint8_t> GUI_g_stRequestBuffer{};

GUI_cl_EngineObject::~GUI_cl_EngineObject() = default;

namespace {

void* GuiBindingRefuse(const char* kind, int32_t entry) {
    DBG_fn_vError("UI %s (entry %d): UI records cannot be loaded yet; the record is ignored\n", kind,
                  static_cast<int>(entry));
    return nullptr;
}

void GuiBindingBind(uint16_t type, LOA_tdpfn_Loader loader) {
    if (!LOA_fn_pfnFindLoader(LOA_g_pstLoader, type)) LOA_fn_lRegisterLoader(type, loader);
}

}  // namespace

void GUI_fn_vInitEngineBinding(bool bRegisterLoaders) {
    if (!GUI_g_poEngineObject) GUI_g_poEngineObject = new GUI_cl_EngineObject();
    if (!bRegisterLoaders || !LOA_g_pstLoader) return;
    GuiBindingBind(GUI_k_TypePackage, GUI_fn_lLoadPackage);
    GuiBindingBind(GUI_k_TypeBinaryPackage, GUI_fn_lLoadPackage);
    GuiBindingBind(GUI_k_TypeFont, GUI_fn_lLoadFont);
}

void* GUI_fn_lLoadPackage(int32_t lEntry, uintptr_t, uintptr_t, uintptr_t) {
    return GuiBindingRefuse("package", lEntry);
}
void* GUI_fn_lLoadFont(int32_t lEntry, uintptr_t, uintptr_t, uintptr_t) {
    return GuiBindingRefuse("bitmap font", lEntry);
}

// The lists hold nothing until the UI draws: releasing them is emptying them.
void GUI_fn_vReleaseImageRenderTextures() { GUI_g_stImageRenderTextures.m_ulCount = 0; }
void GUI_fn_vFreeImageRenderTextureList() { BAS_fn_vFreeArray(&GUI_g_stImageRenderTextures); }
void GUI_fn_vReleaseMaterialList() { BAS_fn_vFreeArray(&GUI_g_stMaterials); }
void GUI_fn_vReleaseBuiltInTextures() {}
void GUI_fn_vFreeWorkArrayA() { BAS_fn_vFreeArray(&GUI_g_stWorkArrayA); }
void GUI_fn_vFreeWorkArrayB() { BAS_fn_vFreeArray(&GUI_g_stWorkArrayB); }

void GUI_fn_vDeleteEngineObject() {
    delete GUI_g_poEngineObject;
    GUI_g_poEngineObject = nullptr;
}

void GUI_fn_vRelocateBinding() {
    BAS_fn_vRelocateArrayData(&GUI_g_stImageRenderTextures);
    BAS_fn_vRelocateArrayData(&GUI_g_stMaterials);
    BAS_fn_vRelocateArrayData(&GUI_g_stWorkArrayA);
    BAS_fn_vRelocateArrayData(&GUI_g_stWorkArrayB);
    BAS_fn_vRelocateArrayData(&GUI_g_stRequestBuffer);
}

namespace quarn {

void ReleaseAllPackages(GUI_cl_EngineObject* poEngine) {
    if (poEngine) poEngine->m_ulPackageCount = 0;
}

void AIRequestQueue::Free() { BAS_fn_vFreeArray(&GUI_g_stRequestBuffer); }

void AIRequestQueue::Reset() { BAS_fn_vClearArray(&GUI_g_stRequestBuffer); }

}  // namespace quarn
