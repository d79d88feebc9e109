#pragma once
// The UI framework's binding to the engine, as far as the rendering layer
// starts and releases it: the UI engine object, the loaders of the three UI
// record types and the binding's lists. The UI records are refused with a
// message until the UI draws through the engine.
#include <cstdint>

#include "engine/base/BAS_Array.h"
#include "ui/widgets/PageStack.h"

// Two package record types and the bitmap font's.
constexpr uint16_t GUI_k_TypePackage = 13549;
constexpr uint16_t GUI_k_TypeBinaryPackage = 13538;
constexpr uint16_t GUI_k_TypeFont = 13524;

// The UI engine object: one, on the C run-time heap, deleted through its
// destructor at the rendering layer's close. It holds the six page stacks the
// game drives and the lists of stacks a world restart keeps.
class GUI_cl_EngineObject {
public:
    GUI_cl_EngineObject() = default;
    GUI_cl_EngineObject(const GUI_cl_EngineObject&) = delete;
    GUI_cl_EngineObject& operator=(const GUI_cl_EngineObject&) = delete;
    // Empties the page stacks and frees the preserved lists.
    virtual ~GUI_cl_EngineObject();

    // Stacks 0 to 2; none for another index.
    quarn::PageStack* GetDisplayStack(int32_t lIndex);
    quarn::PageStack* GetInputStack(int32_t lIndex);

    uint32_t m_ulPackageCount = 0;   // UI packages loaded
    // Display stack 0 is the framework engine's own (the main stack); it
    // sits here beside the others while the object stands for that engine.
    quarn::PageStack m_oDisplayStack0{1, 1};
    quarn::PageStack m_oDisplayStack1{1, 1};
    quarn::PageStack m_oDisplayStack2{1, 1};
    quarn::PageStack m_oInputStack0{1, 1};
    quarn::PageStack m_oInputStack1{1, 1};
    quarn::PageStack m_oInputStack2{1, 1};
    // Ids of the stacks a world restart leaves alone; -1 keeps all of them.
    // On the engine heap.
    BAS_st_Array<int32_t> m_stPreservedInputStacks{};
    BAS_st_Array<int32_t> m_stPreservedDisplayStacks{};
};

extern GUI_cl_EngineObject* GUI_g_poEngineObject;
// The binding's lists, on the engine heap; empty until the UI draws.
extern BAS_st_Array<void*> GUI_g_stImageRenderTextures;   // render textures of UI images
extern BAS_st_Array<void*> GUI_g_stMaterials;             // materials the UI holds
extern BAS_st_Array<void*> GUI_g_stWorkArrayA;
extern BAS_st_Array<void*> GUI_g_stWorkArrayB;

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
// Frees the UI event list, then deletes the engine object (nothing when
// there is none).
void GUI_fn_vDeleteEngineObject();
// Relocation step of the binding's lists, the UI event list and the engine
// object's preserved lists.
void GUI_fn_vRelocateBinding();

namespace quarn {
// Releases every UI package the engine object holds.
void ReleaseAllPackages(GUI_cl_EngineObject* poEngine);
// Empties the UI event list, then the page stacks of one index: -1 every
// stack, 0 to 2 display stack and input stack of that index. The preserved
// lists are not read. A stack is emptied whatever the levels of its pages.
void ClearPageStacks(int32_t lStack, GUI_cl_EngineObject* poEngine);
// Empties the UI event list, then every page stack that the preserved lists
// do not name (-1 in a list keeps all the stacks of its kind). A world
// restart calls it. Nothing but the event list without an engine object.
void ResetPageStacks(GUI_cl_EngineObject* poEngine);
}  // namespace quarn

// Draws the display page stacks into the view rectangle the renderer gives.
// The UI does not draw through the engine yet: nothing is drawn.
void GUI_fn_vDrawPageStacks(uint32_t ulWidth, uint32_t ulHeight, uint32_t ulX, uint32_t ulY);
