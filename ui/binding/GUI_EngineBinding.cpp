#include "ui/binding/GUI_EngineBinding.h"

#include "engine/DBG/DBG.h"
#include "engine/bigfile/LOA_Loader.h"
#include "ui/binding/GUI_Commands.h"
#include "ui/binding/GUI_UIEventList.h"

GUI_cl_EngineObject* GUI_g_poEngineObject = nullptr;
BAS_st_Array<void*> GUI_g_stImageRenderTextures{};
BAS_st_Array<void*> GUI_g_stMaterials{};
BAS_st_Array<void*> GUI_g_stWorkArrayA{};
BAS_st_Array<void*> GUI_g_stWorkArrayB{};

GUI_cl_EngineObject::~GUI_cl_EngineObject() {
    quarn::ClearPageStacks(-1, this);
    BAS_fn_vFreeArray(&m_stPreservedInputStacks);
    BAS_fn_vFreeArray(&m_stPreservedDisplayStacks);
}

quarn::PageStack* GUI_cl_EngineObject::GetDisplayStack(int32_t lIndex) {
    switch (lIndex) {
        // The framework engine's main stack while one is running.
        case 0: return quarn::PageStack::GetMainStack() ? quarn::PageStack::GetMainStack() : &m_oDisplayStack0;
        case 1: return &m_oDisplayStack1;
        case 2: return &m_oDisplayStack2;
        default: return nullptr;
    }
}

quarn::PageStack* GUI_cl_EngineObject::GetInputStack(int32_t lIndex) {
    switch (lIndex) {
        case 0: return &m_oInputStack0;
        case 1: return &m_oInputStack1;
        case 2: return &m_oInputStack2;
        default: return nullptr;
    }
}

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
    GUI_g_stUIEventList.Clear();
    GUI_fn_vInitCommandQueue();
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
    GUI_g_stUIEventList.Free();
    delete GUI_g_poEngineObject;
    GUI_g_poEngineObject = nullptr;
}

void GUI_fn_vRelocateBinding() {
    BAS_fn_vRelocateArrayData(&GUI_g_stImageRenderTextures);
    BAS_fn_vRelocateArrayData(&GUI_g_stMaterials);
    BAS_fn_vRelocateArrayData(&GUI_g_stWorkArrayA);
    BAS_fn_vRelocateArrayData(&GUI_g_stWorkArrayB);
    GUI_fn_vRelocateCommandQueue();
    GUI_g_stUIEventList.Relocate();
    // The preserved lists lie in the engine heap as well, though the engine
    // object does not.
    if (GUI_cl_EngineObject* engine = GUI_g_poEngineObject) {
        BAS_fn_vRelocateArrayData(&engine->m_stPreservedInputStacks);
        BAS_fn_vRelocateArrayData(&engine->m_stPreservedDisplayStacks);
    }
}

namespace quarn {

void ReleaseAllPackages(GUI_cl_EngineObject* poEngine) {
    if (poEngine) poEngine->m_ulPackageCount = 0;
}

namespace {

// The clears pop at level 0 until no page at or below it is left; pages
// pushed above level 0 are then taken from the top, so that the stack ends
// empty.
void EmptyStack(PageStack* stack) {
    if (!stack) return;
    for (uint32_t count = stack->GetPageCount(); count != 0; count = stack->GetPageCount()) {
        stack->PopPage(0, 0);
        if (stack->GetPageCount() == count) stack->PopPage(0, INT8_MAX);
    }
}

bool ListHolds(const BAS_st_Array<int32_t>* list, int32_t id) {
    uint32_t index;
    return BAS_fn_bFindValue(list, &id, &index);
}

}  // namespace

void ClearPageStacks(int32_t lStack, GUI_cl_EngineObject* poEngine) {
    GUI_g_stUIEventList.Clear();
    if (!poEngine) return;
    if (lStack == -1) {
        for (int32_t i = 0; i < 3; ++i) EmptyStack(poEngine->GetDisplayStack(i));
        for (int32_t i = 0; i < 3; ++i) EmptyStack(poEngine->GetInputStack(i));
        return;
    }
    EmptyStack(poEngine->GetDisplayStack(lStack));
    EmptyStack(poEngine->GetInputStack(lStack));
}

void ResetPageStacks(GUI_cl_EngineObject* poEngine) {
    GUI_g_stUIEventList.Clear();
    if (!poEngine) return;
    const BAS_st_Array<int32_t>* display = &poEngine->m_stPreservedDisplayStacks;
    if (!ListHolds(display, -1))
        for (int32_t i = 0; i < 3; ++i)
            if (!ListHolds(display, i)) EmptyStack(poEngine->GetDisplayStack(i));
    const BAS_st_Array<int32_t>* input = &poEngine->m_stPreservedInputStacks;
    if (!ListHolds(input, -1))
        for (int32_t i = 0; i < 3; ++i)
            if (!ListHolds(input, i)) EmptyStack(poEngine->GetInputStack(i));
}

}  // namespace quarn

void GUI_fn_vDrawPageStacks(uint32_t, uint32_t, uint32_t, uint32_t) {}
